// Slack encodings of an integer range [lo, hi].
//
// Each encoding is an empty value type whose Encode(lo, hi, q) returns a linear
// polynomial S over fresh binary variables, drawn from the model's Quadratizer
// in a fixed order, that takes exactly the integers lo..hi over all
// assignments of those variables. The inequality factories square P - S, so the
// minimum over the slack is zero exactly where P is one of those integers.
// Encodings are templates over the slack polynomial type (real or integer
// coefficients over binary variables); the variable order and coefficients are
// the same for every type.
#pragma once

#include <cmath>
#include <cstdint>
#include <tuple>
#include <utility>

#include "core/poly.hpp"
#include "model/quadratizer.hpp"

namespace tarvok::range_poly {

namespace detail {

// Adds c times a freshly drawn variable.
template <class P>
void AddFresh(P& s, typename P::Coef c, Quadratizer& q) {
    s.Accumulate(P::Monomial::Single(q.AllocateVariable()), c);
}

template <class P>
P Constant(int value) {
    P s;
    s.AddConstant(value);
    return s;
}

// hi minus an expansion of [0, hi - lo]: negate it in place, add hi.
template <class P>
P CountDown(int hi, P&& expansion) {
    expansion.Negate();
    expansion.AddConstant(hi);
    return std::move(expansion);
}

// Index of the highest set bit (0 for 0 and 1).
inline int FloorLog2(uint32_t n) noexcept {
    int m = 0;
    while (n > 1) {
        n >>= 1;
        ++m;
    }
    return m;
}

inline int32_t FloorSqrt(int32_t w) noexcept {
    return static_cast<int32_t>(std::floor(std::sqrt(static_cast<double>(w))));
}

}  // namespace detail

// Remainder policies: how the part of a range beyond the main block is covered.
struct Recur {};
// One variable of coefficient t - a, plus the constant a.
template <class R>
struct Monomial {};
// At most two variables, plus the constant a.
template <class R>
struct Binomial {};

// One variable per unit of the range.
struct UnaryEncoding {
    template <class P>
    P Encode(int lo, int hi, Quadratizer& q) const {
        P s = detail::Constant<P>(lo);
        if (lo < hi) {
            const int64_t width = static_cast<int64_t>(hi) - lo;
            for (int64_t i = 0; i < width; ++i) detail::AddFresh(s, typename P::Coef(1), q);
        }
        return s;
    }
};

// Powers of two 1, 2, ..., 2^(m-1), then one remainder variable.
template <class R>
struct BinaryEncoding;

template <>
struct BinaryEncoding<Monomial<Recur>> {
    template <class P>
    P Encode(int lo, int hi, Quadratizer& q) const {
        if (hi == lo) return detail::Constant<P>(lo);
        auto [block, covered] = EncodePowerBlock<P>(lo, hi, q);
        block += EncodeRemainder<P>(lo, hi - covered, q);
        return std::move(block);
    }

    template <class P>
    std::pair<P, int> EncodePowerBlock(int lo, int hi, Quadratizer& q) const {
        const uint32_t n = static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo) + 1u;
        const int m = detail::FloorLog2(n);
        P block;
        typename P::Coef c(1);
        for (int k = 0; k < m; ++k) {
            detail::AddFresh(block, c, q);
            c = c * 2;
        }
        const int covered = static_cast<int>((uint32_t{1} << m) - 1u);
        return {std::move(block), covered};
    }

    template <class P>
    P EncodeRemainder(int lo, int top, Quadratizer& q) const {
        if (top - lo == 0) return detail::Constant<P>(lo);
        P s;
        detail::AddFresh(s, static_cast<typename P::Coef>(top - lo), q);
        s += EncodeRemainder<P>(lo, lo, q);
        return s;
    }
};

// The binary expansion counted down from the top of the range.
template <class R>
struct InvBinaryEncoding;

template <>
struct InvBinaryEncoding<Monomial<Recur>> {
    template <class P>
    P Encode(int lo, int hi, Quadratizer& q) const {
        if (hi - lo == 0) return detail::Constant<P>(lo);
        return detail::CountDown<P>(
            hi, BinaryEncoding<Monomial<Recur>>().Encode<P>(0, hi - lo, q));
    }
};

// Pairs of variables with coefficients 1..d-1 and one of d cover [0, d*d];
// at most two more variables cover the rest.
template <class R>
struct Linear;

template <>
struct Linear<Binomial<Recur>> {
    template <class P>
    P Encode(int lo, int hi, Quadratizer& q) const {
        if (lo == hi) return detail::Constant<P>(lo);
        auto [block, covered] = EncodeSquareBlock<P>(lo, hi, q);
        block += EncodeRemainder<P>(lo, hi - covered, q);
        return std::move(block);
    }

    template <class P>
    std::pair<P, int> EncodeSquareBlock(int lo, int hi, Quadratizer& q) const {
        using Coef = typename P::Coef;
        const int32_t d = detail::FloorSqrt(hi - lo);
        P block;
        Coef c(1);
        for (int32_t i = 1; i < d; ++i) {
            const uint32_t x = q.AllocateVariable();
            const uint32_t y = q.AllocateVariable();
            block.Accumulate(P::Monomial::Single(x), c);
            block.Accumulate(P::Monomial::Single(y), c);
            c = c + Coef(1);
        }
        detail::AddFresh(block, c, q);
        return {std::move(block), d * d};
    }

    template <class P>
    P EncodeRemainder(int lo, int top, Quadratizer& q) const {
        using Coef = typename P::Coef;
        const int r = top - lo;
        if (r == 0) return detail::Constant<P>(lo);
        P s;
        if (r == 1) {
            detail::AddFresh(s, Coef(1), q);
        } else {
            const uint32_t x = q.AllocateVariable();
            const uint32_t y = q.AllocateVariable();
            const int e = r / 2;
            s.Accumulate(P::Monomial::Single(x), static_cast<Coef>(e));
            s.Accumulate(P::Monomial::Single(y), static_cast<Coef>(r - e));
        }
        s += EncodeRemainder<P>(lo, lo, q);
        return s;
    }
};

// The linear expansion counted down from the top of the range.
template <class R>
struct InvLinear;

template <>
struct InvLinear<Binomial<Recur>> {
    template <class P>
    P Encode(int lo, int hi, Quadratizer& q) const {
        const int w = hi - lo;
        if (w == 0) return detail::Constant<P>(lo);
        return detail::CountDown<P>(hi, Linear<Binomial<Recur>>().Encode<P>(0, w, q));
    }
};

// The cheapest of unary, linear and binary for the width of the range: the
// fewest fresh variables, ties to unary, then linear. With `Inverse` the
// chosen expansion is counted down from the top of the range.
template <bool Inverse>
struct AutoSelectedEncoding {
    enum Choice : int32_t { kUnary = 0, kLinear = 1, kBinary = 2 };

    static Choice Choose(uint32_t width) noexcept {
        if (width == 0) return kUnary;
        const uint32_t unary = width;
        const int32_t f = detail::FloorSqrt(static_cast<int32_t>(width));
        const int32_t r = static_cast<int32_t>(width) - f * f;
        const uint32_t linear = static_cast<uint32_t>(2 * f - 1 + (r == 0 ? 0 : (r == 1 ? 1 : 2)));
        const int k = detail::FloorLog2(width + 1u);
        const uint32_t binary =
            static_cast<uint32_t>(k) + (((width + 1u) == (uint32_t{1} << k)) ? 0u : 1u);
        std::pair<uint32_t, int32_t> best{unary, kUnary};
        best = std::min(best, std::pair<uint32_t, int32_t>{linear, kLinear});
        best = std::min(best, std::pair<uint32_t, int32_t>{binary, kBinary});
        return static_cast<Choice>(best.second);
    }

    template <class P>
    P Encode(int lo, int hi, Quadratizer& q) const {
        const uint32_t width = static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo);
        const Choice choice = Choose(width);
        if constexpr (Inverse) {
            if (width == 0) return detail::Constant<P>(lo);
            const int w = static_cast<int>(width);
            return detail::CountDown<P>(hi, EncodeWith<P>(choice, 0, w, q));
        } else {
            return EncodeWith<P>(choice, lo, hi, q);
        }
    }

private:
    template <class P>
    static P EncodeWith(Choice choice, int lo, int hi, Quadratizer& q) {
        switch (choice) {
            case kUnary: return UnaryEncoding().Encode<P>(lo, hi, q);
            case kLinear: return Linear<Binomial<Recur>>().Encode<P>(lo, hi, q);
            default: return BinaryEncoding<Monomial<Recur>>().Encode<P>(lo, hi, q);
        }
    }
};

}  // namespace tarvok::range_poly
