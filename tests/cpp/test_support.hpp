// Readable names of the four polynomial kinds for typed test suites, so that
// a failure names the kind rather than a gtest type index.
#pragma once

#include <string>
#include <type_traits>

#include "core/poly.hpp"

template <class P>
struct KindInfo {
    static constexpr bool is_int = std::is_same_v<typename P::Coef, int>;
    static constexpr const char* name = P::is_binary ? (is_int ? "BinaryIntPoly" : "BinaryPoly")
                                                     : (is_int ? "IsingIntPoly" : "IsingPoly");
};

struct KindNames {
    template <class P>
    static std::string GetName(int) {
        return KindInfo<P>::name;
    }
};
