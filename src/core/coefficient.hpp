// Coefficient rules shared by every polynomial kind: the zero tolerance, and
// 32-bit integer arithmetic that wraps around instead of overflowing (signed
// overflow would be undefined behaviour; users rely on well-defined results).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace tarvok {

constexpr double kTolerance = 1e-10;

// Integer floor division by zero. The binding layer reports it as
// ZeroDivisionError.
struct DivisionByZero : std::domain_error {
    DivisionByZero() : std::domain_error("integer division or modulo by zero") {}
};

// Real coefficients within 1e-10 of zero count as zero (a NaN does not);
// integer coefficients only when they are 0.
inline bool IsZero(double v) noexcept { return std::fabs(v) <= kTolerance; }
inline bool IsZero(int v) noexcept { return v == 0; }

inline bool NearlyEqual(double a, double b) noexcept { return std::fabs(a - b) <= kTolerance; }
inline bool NearlyEqual(int a, int b) noexcept { return a == b; }

namespace coef {

inline int Wrap(uint32_t v) noexcept { return static_cast<int>(v); }

inline double Add(double a, double b) noexcept { return a + b; }
inline int Add(int a, int b) noexcept {
    return Wrap(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline double Mul(double a, double b) noexcept { return a * b; }
inline int Mul(int a, int b) noexcept {
    return Wrap(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

inline double Neg(double a) noexcept { return -a; }
inline int Neg(int a) noexcept { return Wrap(0u - static_cast<uint32_t>(a)); }

// Quotient truncated toward zero; INT_MIN / -1 wraps to INT_MIN.
inline int FloorDiv(int a, int d) {
    if (d == 0) throw DivisionByZero();
    if (d == -1) return Neg(a);
    return a / d;
}

// A real value truncated toward zero into a 32-bit integer. Values that have
// no such integer are refused rather than cast with undefined behaviour.
inline int TruncateToInt(double v) {
    if (std::isnan(v)) throw std::invalid_argument("cannot convert float NaN to integer");
    if (std::isinf(v)) throw std::overflow_error("cannot convert float infinity to integer");
    const double t = std::trunc(v);
    if (t < -2147483648.0 || t > 2147483647.0)
        throw std::overflow_error("value out of range of a 32-bit integer");
    return static_cast<int>(t);
}

// Conversion into the coefficient type C: exact for int to double, truncating
// and checked for double to int.
template <class C, class V>
C To(V v) {
    if constexpr (std::is_same_v<C, V>) {
        return v;
    } else if constexpr (std::is_same_v<C, double>) {
        return static_cast<double>(v);
    } else if constexpr (std::is_same_v<V, bool>) {
        return v ? 1 : 0;
    } else {
        return TruncateToInt(static_cast<double>(v));
    }
}

}  // namespace coef

// Product coefficient type of a C coefficient with an S scalar: a real scalar
// makes the result real, an integer scalar keeps the kind.
template <class C, class S>
using ScaledCoef = std::conditional_t<std::is_same_v<S, double>, double, C>;

}  // namespace tarvok
