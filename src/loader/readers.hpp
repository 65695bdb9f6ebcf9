// Reader entries below the file level, for the fuzz target and the tests.
#pragma once

#include <istream>
#include <string>

#include "loader/loader.hpp"

namespace tarvok::loader::lp {

LoadResult ReadFile(const std::string& path, InequalityFormulation formulation,
                    QuadratizationMethod method);
// `source` is the name that error positions quote.
LoadResult ReadText(const std::string& text, const std::string& source,
                    InequalityFormulation formulation, QuadratizationMethod method);

}  // namespace tarvok::loader::lp

namespace tarvok::loader::qplib {

// `max_count` bounds every count and index the file declares; the files that
// callers hand in are trusted, the fuzz target's are not.
LoadResult ReadStream(std::istream& in, InequalityFormulation formulation,
                      QuadratizationMethod method, uint64_t max_count = UINT64_MAX);

}  // namespace tarvok::loader::qplib
