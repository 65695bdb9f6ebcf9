// The interpreter must be the Python version the module was compiled for.
#pragma once

#include <cstring>

namespace tarvok::python {

// True when `runtime` (the interpreter's version string) begins with
// `compiled` ("3.11") followed by a non-digit or the end of the string.
inline bool InterpreterVersionMatches(const char* compiled, const char* runtime) {
    const std::size_t n = std::strlen(compiled);
    if (std::strncmp(runtime, compiled, n) != 0) return false;
    const char next = runtime[n];
    return !(next >= '0' && next <= '9');
}

}  // namespace tarvok::python
