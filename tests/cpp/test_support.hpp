// Shared helpers of the C++ tests: the kind groups of typed suites, readable
// names of the four polynomial kinds (a failure names the kind, not a gtest
// type index), the text form of a value, and a check of an exception's type
// and message.
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <sstream>
#include <string>
#include <type_traits>

#include "core/poly.hpp"

// The kind groups of the typed suites.
using AllKinds = ::testing::Types<tarvok::BinaryPoly, tarvok::BinaryIntPoly, tarvok::IsingPoly, tarvok::IsingIntPoly>;
using RealKinds = ::testing::Types<tarvok::BinaryPoly, tarvok::IsingPoly>;
using IntKinds = ::testing::Types<tarvok::BinaryIntPoly, tarvok::IsingIntPoly>;
using BinaryKinds = ::testing::Types<tarvok::BinaryPoly, tarvok::BinaryIntPoly>;
using IsingKinds = ::testing::Types<tarvok::IsingPoly, tarvok::IsingIntPoly>;

template <class P>
struct KindInfo {
    static constexpr bool is_int = std::is_same_v<typename P::Coef, int>;
    static constexpr const char* name = P::is_binary ? (is_int ? "BinaryIntPoly" : "BinaryPoly")
                                                     : (is_int ? "IsingIntPoly" : "IsingPoly");
    static constexpr char letter = P::is_binary ? 'q' : 's';
};

struct KindNames {
    template <class P>
    static std::string GetName(int) {
        return KindInfo<P>::name;
    }
};

template <class P>
std::string Text(const P& p) {
    std::ostringstream os;
    os << p;
    return os.str();
}

// Runs f and checks the exception type and its message.
template <class E, class F>
void ExpectThrowMessage(F&& f, const std::string& message) {
    try {
        f();
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const E& e) {
        EXPECT_EQ(std::string(e.what()), message);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "other exception: " << e.what() << ", expected: " << message;
    }
}
