// libFuzzer target: both readers on arbitrary bytes. Every input must end in
// a model or in one of the readers' exceptions, never in a crash.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>

#include "loader/readers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto formulation = static_cast<InequalityFormulation>(data[0] % 9);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::cerr.setstate(std::ios::badbit);  // the LP error report
    try {
        tarvok::loader::lp::ReadText(text, "fuzz", formulation,
                                     tarvok::QuadratizationMethod::DEFAULT);
    } catch (const std::exception&) {
    }
    try {
        std::istringstream in(text);
        // Declared counts are bounded so that a short input cannot ask for gigabytes.
        tarvok::loader::qplib::ReadStream(in, formulation, tarvok::QuadratizationMethod::DEFAULT,
                                          1000);
    } catch (const std::exception&) {
    }
    return 0;
}
