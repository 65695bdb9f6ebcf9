// Constraint factories: penalty, equal_to, less_equal, greater_equal, clamp.
//
// Every inequality goes the same road. A front computes the polynomial's
// expected range, checks the caller's bounds against it and narrows them to a
// range [lo, hi] with two flags telling which side can never be violated; the
// bound skeleton `ClampImpl` then picks the case (always satisfied, equality,
// product form, slack form) and builds the constraint. The encoding type only
// matters inside the slack penalty; the relaxations replace the skeleton's last
// layer. Penalty generators capture numbers and the empty encoding value only:
// they run later, once per model, on the polynomial the model hands them.
//
// Kind differences (how the expected range is computed, how bounds become
// integers) sit in `ConstraintKindTraits`; the algorithms are written once.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "constraint/constraint.hpp"
#include "constraint/range_encoding.hpp"
#include "core/poly.hpp"
#include "model/quadratizer.hpp"

// How an inequality becomes a penalty; values outside 0..8 can arrive from
// Python and select the automatic encoding.
enum class InequalityFormulation : int32_t {
    Unary = 0,
    Binary = 1,
    InverseBinary = 2,
    Linear = 3,
    InverseLinear = 4,
    Relaxation = 5,
    RelaxationLinear = 6,
    RelaxationQuadra = 7,
    Default = 8,
};

namespace tarvok::constraint {

struct LinearPenaltyRelaxationTag {};
struct QuadraticPenaltyRelaxationTag {};

inline constexpr const char* kOutOfRange = "second argument must be in expected range";
inline constexpr const char* kBelowMinimum =
    "second argument must NOT be less than expected minimum value";
inline constexpr const char* kAboveMaximum =
    "second argument must NOT be greater than expected maximum value";
inline constexpr const char* kClampOrder = "third argument must NOT be less than second one";
inline constexpr const char* kClampBelowMinimum =
    "third argument must NOT be less than expected minimum value";
inline constexpr const char* kNaNBound = "bound must be a number, not NaN";
inline constexpr const char* kBoundOutOfIntRange = "bound is outside the 32-bit integer range";

template <class M, class C>
struct ConstraintKindTraits {
    using PolyType = Poly<M, C>;
    static constexpr bool is_ising = M::domain == Domain::Ising;
    // The Ising kinds encode inequalities with spin slack only.
    static constexpr bool has_relaxations = !is_ising;

    // Bounds that the value can never leave: the constant term plus the
    // negative (minimum) or positive (maximum) coefficients of the other terms
    // for 0/1 variables, minus or plus every magnitude for -1/+1 variables.
    static std::pair<C, C> ExpectedRange(const PolyType& p) {
        C lo(0);
        C hi(0);
        for (const auto& [m, c] : p.terms) {
            if (m.empty()) {
                lo = coef::Add(lo, c);
                hi = coef::Add(hi, c);
            } else if constexpr (is_ising) {
                const C magnitude = c < C(0) ? coef::Neg(c) : c;
                lo = coef::Add(lo, coef::Neg(magnitude));
                hi = coef::Add(hi, magnitude);
            } else if (c > C(0)) {
                hi = coef::Add(hi, c);
            } else {
                lo = coef::Add(lo, c);
            }
        }
        return {lo, hi};
    }
};

template <class P>
using CoefOf = typename P::Coef;
template <class P>
using ConstraintOf = Constraint<typename P::Monomial, typename P::Coef>;

// ---- integer ranges of the slack penalties ------------------------------------

// The integers that lie in a real range [lo, hi]. A lower bound is rounded up
// and an upper bound down, so that no value outside the range gets a zero
// penalty; a bound within rounding noise of an integer counts as that integer.
struct IntegerRange {
    int lo = 0;
    int hi = 0;
    bool empty = false;  // no integer lies in the range
};

inline double RoundingSlack(double x) noexcept { return kTolerance * std::max(1.0, std::fabs(x)); }

// Widths and, for spin slack, the doubled bounds must stay 32-bit.
inline IntegerRange CheckedRange(int64_t lo, int64_t hi, bool spins) {
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    const int64_t limit = spins ? kMax / 2 : kMax;
    if (lo < -limit - 1 || lo > limit || hi < -limit - 1 || hi > limit ||
        (lo <= hi && hi - lo > kMax))
        throw std::invalid_argument(kBoundOutOfIntRange);
    return IntegerRange{static_cast<int>(lo), static_cast<int>(hi), lo > hi};
}

inline IntegerRange IntegersIn(double lo, double hi, bool spins = false) {
    const double l = std::ceil(lo - RoundingSlack(lo));
    const double h = std::floor(hi + RoundingSlack(hi));
    constexpr double kLimit = 4611686018427387904.0;  // 2^62: anything wider is refused below
    if (!(std::fabs(l) < kLimit && std::fabs(h) < kLimit))
        throw std::invalid_argument(kBoundOutOfIntRange);
    return CheckedRange(static_cast<int64_t>(l), static_cast<int64_t>(h), spins);
}

inline IntegerRange IntegersIn(int lo, int hi, bool spins = false) {
    return CheckedRange(lo, hi, spins);
}

inline void CheckNotNaN(double v) {
    if (std::isnan(v)) throw std::invalid_argument(kNaNBound);
}
inline void CheckNotNaN(int) noexcept {}

// ---- penalty generators ----------------------------------------------------

template <class P>
struct EmptyPenalty {
    P operator()(const P&, Quadratizer&) const { return P(); }
};

template <class P>
struct QuadratizeItself {
    P operator()(const P& p, Quadratizer& q) const { return q.Quadratize(p); }
};

// p - v: zero on the polynomial's minimum when v is that minimum.
template <class P>
struct LinearEqualityPenalty {
    CoefOf<P> value;
    P operator()(const P& p, Quadratizer& q) const { return q.Quadratize(p - value); }
};

template <class P>
struct SquaredEqualityPenalty {
    CoefOf<P> value;
    P operator()(const P& p, Quadratizer& q) const {
        const P d = p - value;
        return q.Quadratize(d * d);
    }
};

// (p - lo)(p - hi): zero at both ends of a range of width 1.
template <class P>
struct ProductPenalty {
    CoefOf<P> lo;
    CoefOf<P> hi;
    P operator()(const P& p, Quadratizer& q) const { return q.Quadratize((p - lo) * (p - hi)); }
};

// (p - S)^2 with S taking exactly the integers of [lo, hi], or for spins
// (2p - S)^2 with S taking the even integers 2lo..2hi; slack drawn anew from
// the Quadratizer at every call.
template <class P, class Enc>
struct SlackPenalty {
    using C = CoefOf<P>;
    C lo;
    C hi;
    Enc encoding;

    P operator()(const P& p, Quadratizer& q) const {
        constexpr bool spins = P::Monomial::domain == Domain::Ising;
        const IntegerRange range = IntegersIn(lo, hi, spins);
        P slack;
        if constexpr (spins) {
            if (range.empty) {
                // No integer in range: aim at its middle, which keeps the
                // penalty of every integer value positive.
                if constexpr (std::is_same_v<C, double>) slack.AddConstant(lo + hi);
            } else {
                slack.AddConstant(range.lo + range.hi);
                for (int i = range.lo; i < range.hi; ++i)
                    slack.Accumulate(P::Monomial::Single(q.AllocateVariable()), C(1));
            }
            const P d = p * 2 - std::move(slack);
            return q.Quadratize(d * d);
        } else {
            if (range.empty) {
                if constexpr (std::is_same_v<C, double>) slack.AddConstant((lo + hi) / 2);
            } else {
                slack = encoding.template Encode<P>(range.lo, range.hi, q);
            }
            const P d = p - std::move(slack);
            return q.Quadratize(d * d);
        }
    }
};

// (p - lower) / (upper - lower): 0 at the minimum, 1 at the bound. Integer
// kinds divide every coefficient on its own, truncating toward zero.
template <class P>
struct LinearRelaxationPenalty {
    CoefOf<P> lower;
    CoefOf<P> upper;
    P operator()(const P& p, Quadratizer& q) const {
        P t = p - lower;
        if constexpr (std::is_same_v<CoefOf<P>, double>) {
            t /= upper - lower;
        } else {
            t = FloorDiv(t, upper - lower);
        }
        return q.Quadratize(t);
    }
};

// (p - target)^2.
template <class P>
struct SquaredRelaxationPenalty {
    CoefOf<P> target;
    P operator()(const P& p, Quadratizer& q) const {
        const P a = p - target;
        return q.Quadratize(a * a);
    }
};

// ---- evaluation functions ----------------------------------------------------

template <class C>
struct AlwaysTrue {
    bool operator()(C) const noexcept { return true; }
};

template <class C>
struct InsideRange {
    C lo;
    C hi;
    bool operator()(C v) const noexcept {
        if constexpr (std::is_same_v<C, double>) {
            return lo - kTolerance <= v && v <= hi + kTolerance;
        } else {
            return lo <= v && v <= hi;
        }
    }
};

// ---- string functions --------------------------------------------------------

template <class P>
struct BoundText {
    const char* separator;
    CoefOf<P> bound;
    std::string operator()(const P& p) const {
        std::ostringstream os;
        os << p << separator << bound;
        return os.str();
    }
};

template <class P>
struct RangeText {
    CoefOf<P> ge;
    CoefOf<P> le;
    std::string operator()(const P& p) const {
        std::ostringstream os;
        os << ge << " <= " << p << " <= " << le;
        return os.str();
    }
};

// A lower-bound relaxation holds -P; it prints P again.
template <class P>
struct NegatedBoundText {
    CoefOf<P> ge;
    std::string operator()(const P& q) const {
        std::ostringstream os;
        os << -q << " >= " << ge;
        return os.str();
    }
};

// ---- constraint builders -------------------------------------------------------

template <class P>
ConstraintOf<P> Penalty(P&& poly, const std::string& label) {
    return ConstraintOf<P>(std::move(poly), QuadratizeItself<P>{}, label);
}

template <class P>
ConstraintOf<P> Penalty(P&& poly, const Condition<CoefOf<P>>& condition,
                        const std::string& label) {
    return ConstraintOf<P>(std::move(poly), QuadratizeItself<P>{}, condition, label);
}

template <class P>
typename ConstraintOf<P>::PenaltyFunc EqualityPenalty(CoefOf<P> value, bool at_minimum) {
    if (at_minimum) return LinearEqualityPenalty<P>{value};
    return SquaredEqualityPenalty<P>{value};
}

// Equality at a value: the linear penalty when the value is the polynomial's
// minimum (the polynomial cannot go below it), the squared one otherwise.
template <class P>
ConstraintOf<P> EqualToImpl(P&& poly, CoefOf<P> value, bool at_minimum, const std::string& label) {
    return ConstraintOf<P>(std::move(poly), EqualityPenalty<P>(value, at_minimum),
                           Condition<CoefOf<P>>{kEqual, value}, label);
}

template <class P, class S>
ConstraintOf<P> EqualToImpl(P&& poly, CoefOf<P> value, bool at_minimum, S strfn,
                            const std::string& label) {
    return ConstraintOf<P>(std::move(poly), EqualityPenalty<P>(value, at_minimum),
                           std::move(strfn), Condition<CoefOf<P>>{kEqual, value}, label);
}

template <class P, class S>
ConstraintOf<P> AlwaysSatisfied(P&& poly, S strfn, const std::string& label) {
    return ConstraintOf<P>(std::move(poly), EmptyPenalty<P>{}, std::move(strfn),
                           AlwaysTrue<CoefOf<P>>{}, label);
}

template <class P>
ConstraintOf<P> EqualTo(const P& poly, CoefOf<P> value, const std::string& label) {
    CheckNotNaN(value);
    using Traits = ConstraintKindTraits<typename P::Monomial, CoefOf<P>>;
    const auto [lo, hi] = Traits::ExpectedRange(poly);
    if (value < lo || value > hi) throw std::invalid_argument(kOutOfRange);
    return EqualToImpl(P(poly), value, value <= lo, label);
}

// The bound skeleton. `lo` and `hi` lie inside the expected range; a natural
// bound coincides with the expected minimum or maximum.
template <class P, class S, class Enc>
ConstraintOf<P> ClampImpl(const P& poly, CoefOf<P> lo, CoefOf<P> hi, bool lower_natural,
                          bool upper_natural, S strfn, const std::string& label, Enc encoding) {
    using C = CoefOf<P>;
    P copy(poly);
    if (lower_natural && upper_natural) return AlwaysSatisfied(std::move(copy), strfn, label);
    if (lo == hi) return EqualToImpl(std::move(copy), lo, lower_natural, std::move(strfn), label);

    typename ConstraintOf<P>::PenaltyFunc generator;
    if (hi - lo == C(1)) {
        generator = ProductPenalty<P>{lo, hi};
    } else {
        // Refuse bounds that the slack cannot represent now, not in a model.
        IntegersIn(lo, hi, P::Monomial::domain == Domain::Ising);
        generator = SlackPenalty<P, Enc>{lo, hi, encoding};
    }
    if (lower_natural != upper_natural) {
        const Condition<C> condition{lower_natural ? kLessEqual : kGreaterEqual,
                                     lower_natural ? hi : lo};
        return ConstraintOf<P>(std::move(copy), std::move(generator), std::move(strfn), condition,
                               label);
    }
    return ConstraintOf<P>(std::move(copy), std::move(generator), std::move(strfn),
                           InsideRange<C>{lo, hi}, label);
}

// ---- relaxations ---------------------------------------------------------------

// Upper bound `upper` relaxed into a scaled copy of the polynomial.
template <class P, class S>
ConstraintOf<P> LinearPenaltyRelaxationImpl(P&& poly, CoefOf<P> lower, CoefOf<P> upper, S strfn,
                                            const std::string& label) {
    return ConstraintOf<P>(std::move(poly), LinearRelaxationPenalty<P>{lower, upper},
                           std::move(strfn), Condition<CoefOf<P>>{kLessEqual, upper}, label);
}

// Upper bound `upper` relaxed into the squared distance to `target`.
template <class P, class S>
ConstraintOf<P> QuadraticPenaltyRelaxationImpl(P&& poly, CoefOf<P> target, CoefOf<P> upper,
                                               S strfn, const std::string& label) {
    return ConstraintOf<P>(std::move(poly), SquaredRelaxationPenalty<P>{target},
                           std::move(strfn), Condition<CoefOf<P>>{kLessEqual, upper}, label);
}

inline constexpr const char* kNaNRatio = "ratio must be a number, not NaN";
inline constexpr const char* kNoIsingRelaxation =
    "RelaxationMethod is not implemented for Ising polynomials";

inline double ClampRatio(double ratio) {
    if (std::isnan(ratio)) throw std::invalid_argument(kNaNRatio);
    if (ratio < 0) return 0;
    return std::min(0.98, ratio);
}

// The point between `lo` and `hi` that the ratio selects; integer kinds
// truncate it toward zero.
template <class C>
C RelaxationTarget(C lo, C hi, double ratio) {
    const double r = ClampRatio(ratio);
    const double t = (1 - r) * static_cast<double>(lo) + r * static_cast<double>(hi);
    if constexpr (std::is_same_v<C, double>) {
        return t;
    } else {
        return coef::TruncateToInt(t);
    }
}

// ---- fronts ----------------------------------------------------------------------

template <class P>
std::pair<CoefOf<P>, CoefOf<P>> RangeOf(const P& poly) {
    return ConstraintKindTraits<typename P::Monomial, CoefOf<P>>::ExpectedRange(poly);
}

template <class P, class Enc>
ConstraintOf<P> LessEqual(const P& poly, CoefOf<P> le, const std::string& label, Enc encoding) {
    const auto [lo, hi_max] = RangeOf(poly);
    if (le < lo) throw std::invalid_argument(kBelowMinimum);
    const CoefOf<P> hi = hi_max < le ? hi_max : le;
    return ClampImpl(poly, lo, hi, true, hi_max == hi, BoundText<P>{" <= ", le}, label, encoding);
}

template <class P>
ConstraintOf<P> LessEqual(const P& poly, CoefOf<P> le, const std::string& label,
                          LinearPenaltyRelaxationTag) {
    const auto [lo, hi_max] = RangeOf(poly);
    if (le < lo) throw std::invalid_argument(kBelowMinimum);
    const CoefOf<P> hi = hi_max < le ? hi_max : le;
    const BoundText<P> text{" <= ", le};
    if (NearlyEqual(hi_max, hi)) return AlwaysSatisfied(P(poly), text, label);
    if (NearlyEqual(hi, lo)) return EqualToImpl(P(poly), hi, true, text, label);
    return LinearPenaltyRelaxationImpl(P(poly), lo, hi, text, label);
}

template <class P>
ConstraintOf<P> LessEqual(const P& poly, CoefOf<P> le, const std::string& label,
                          QuadraticPenaltyRelaxationTag, double ratio) {
    const auto [lo, hi_max] = RangeOf(poly);
    if (le < lo) throw std::invalid_argument(kBelowMinimum);
    const CoefOf<P> hi = hi_max < le ? hi_max : le;
    const BoundText<P> text{" <= ", le};
    if (NearlyEqual(hi_max, hi)) return AlwaysSatisfied(P(poly), text, label);
    if (NearlyEqual(hi, lo)) return EqualToImpl(P(poly), lo, true, text, label);
    return QuadraticPenaltyRelaxationImpl(P(poly), RelaxationTarget(lo, hi, ratio), hi, text,
                                          label);
}

template <class P, class Enc>
ConstraintOf<P> GreaterEqual(const P& poly, CoefOf<P> ge, const std::string& label,
                             Enc encoding) {
    const auto [lo_min, hi] = RangeOf(poly);
    if (ge > hi) throw std::invalid_argument(kAboveMaximum);
    const CoefOf<P> lo = lo_min > ge ? lo_min : ge;
    return ClampImpl(poly, lo, hi, lo_min == lo, true, BoundText<P>{" >= ", ge}, label, encoding);
}

// A lower bound relaxed: the constraint holds -P under the upper bound -ge.
template <class P, class Build>
ConstraintOf<P> GreaterEqualRelaxed(const P& poly, CoefOf<P> ge, const std::string& label,
                                    Build build) {
    const auto [m, M] = RangeOf(poly);
    if (ge > M) throw std::invalid_argument(kAboveMaximum);
    P negated = -poly;
    const CoefOf<P> lo = m > ge ? m : ge;
    const NegatedBoundText<P> text{ge};
    if (NearlyEqual(m, lo)) return AlwaysSatisfied(std::move(negated), text, label);
    return build(std::move(negated), m, M, lo, text);
}

template <class P>
ConstraintOf<P> GreaterEqual(const P& poly, CoefOf<P> ge, const std::string& label,
                             LinearPenaltyRelaxationTag) {
    return GreaterEqualRelaxed(
        poly, ge, label, [&](P&& q, auto, auto M, auto lo, const NegatedBoundText<P>& text) {
            if (NearlyEqual(M, lo))
                return EqualToImpl(std::move(q), coef::Neg(lo), true, text, label);
            return LinearPenaltyRelaxationImpl(std::move(q), coef::Neg(M), coef::Neg(ge), text,
                                               label);
        });
}

template <class P>
ConstraintOf<P> GreaterEqual(const P& poly, CoefOf<P> ge, const std::string& label,
                             QuadraticPenaltyRelaxationTag, double ratio) {
    return GreaterEqualRelaxed(
        poly, ge, label, [&](P&& q, auto, auto M, auto lo, const NegatedBoundText<P>& text) {
            if (NearlyEqual(M, lo))
                return EqualToImpl(std::move(q), coef::Neg(M), true, text, label);
            return QuadraticPenaltyRelaxationImpl(
                std::move(q), RelaxationTarget(coef::Neg(M), coef::Neg(ge), ratio), coef::Neg(ge),
                text, label);
        });
}

template <class P, class Enc>
ConstraintOf<P> Clamp(const P& poly, CoefOf<P> ge, CoefOf<P> le, const std::string& label,
                      Enc encoding) {
    const auto [m, M] = RangeOf(poly);
    if (ge > le) throw std::invalid_argument(kClampOrder);
    if (le < m) throw std::invalid_argument(kClampBelowMinimum);
    if (ge > M) throw std::invalid_argument(kAboveMaximum);
    const CoefOf<P> lo = m > ge ? m : ge;
    const CoefOf<P> hi = M < le ? M : le;
    return ClampImpl(poly, lo, hi, m == lo, M == hi, RangeText<P>{ge, le}, label, encoding);
}

// ---- dispatchers -------------------------------------------------------------------

// Calls `f` with the encoding value that a formulation names; relaxation
// values reach it only where a factory has no relaxation of its own.
template <class F>
decltype(auto) WithEncoding(InequalityFormulation method, F&& f) {
    namespace rp = range_poly;
    switch (method) {
        case InequalityFormulation::Unary: return f(rp::UnaryEncoding{});
        case InequalityFormulation::Binary:
            return f(rp::BinaryEncoding<rp::Monomial<rp::Recur>>{});
        case InequalityFormulation::InverseBinary:
            return f(rp::InvBinaryEncoding<rp::Monomial<rp::Recur>>{});
        case InequalityFormulation::Linear: return f(rp::Linear<rp::Binomial<rp::Recur>>{});
        case InequalityFormulation::InverseLinear:
            return f(rp::InvLinear<rp::Binomial<rp::Recur>>{});
        default: return f(rp::AutoSelectedEncoding<false>{});
    }
}

template <class P>
bool HasProductTerm(const P& poly) {
    for (const auto& entry : poly.terms)
        if (entry.first.degree() >= 2) return true;
    return false;
}

template <class P>
constexpr bool kHasRelaxations =
    ConstraintKindTraits<typename P::Monomial, CoefOf<P>>::has_relaxations;

inline bool IsRelaxation(InequalityFormulation method) noexcept {
    return method == InequalityFormulation::Relaxation ||
           method == InequalityFormulation::RelaxationLinear ||
           method == InequalityFormulation::RelaxationQuadra;
}

template <class P>
ConstraintOf<P> DispatchLessEqual(const P& poly, CoefOf<P> le, const std::string& label,
                                  InequalityFormulation method, double ratio) {
    CheckNotNaN(le);
    if constexpr (!kHasRelaxations<P>) {
        if (IsRelaxation(method)) {
            if (le < RangeOf(poly).first) throw std::invalid_argument(kBelowMinimum);
            throw std::runtime_error(kNoIsingRelaxation);
        }
    } else {
        switch (method) {
            case InequalityFormulation::Relaxation:
                if (HasProductTerm(poly))
                    return LessEqual(poly, le, label, LinearPenaltyRelaxationTag{});
                return LessEqual(poly, le, label, QuadraticPenaltyRelaxationTag{}, ratio);
            case InequalityFormulation::RelaxationLinear:
                return LessEqual(poly, le, label, LinearPenaltyRelaxationTag{});
            case InequalityFormulation::RelaxationQuadra:
                return LessEqual(poly, le, label, QuadraticPenaltyRelaxationTag{}, ratio);
            default:
                break;
        }
    }
    return WithEncoding(method, [&](auto enc) { return LessEqual(poly, le, label, enc); });
}

template <class P>
ConstraintOf<P> DispatchGreaterEqual(const P& poly, CoefOf<P> ge, const std::string& label,
                                     InequalityFormulation method, double ratio) {
    CheckNotNaN(ge);
    if constexpr (!kHasRelaxations<P>) {
        if (IsRelaxation(method)) {
            if (ge > RangeOf(poly).second) throw std::invalid_argument(kAboveMaximum);
            throw std::runtime_error(kNoIsingRelaxation);
        }
    } else {
        switch (method) {
            case InequalityFormulation::Relaxation:
                if (HasProductTerm(poly))
                    return GreaterEqual(poly, ge, label, LinearPenaltyRelaxationTag{});
                return GreaterEqual(poly, ge, label, QuadraticPenaltyRelaxationTag{}, ratio);
            case InequalityFormulation::RelaxationLinear:
                return GreaterEqual(poly, ge, label, LinearPenaltyRelaxationTag{});
            case InequalityFormulation::RelaxationQuadra:
                return GreaterEqual(poly, ge, label, QuadraticPenaltyRelaxationTag{}, ratio);
            default:
                break;
        }
    }
    return WithEncoding(method, [&](auto enc) { return GreaterEqual(poly, ge, label, enc); });
}

template <class P>
ConstraintOf<P> DispatchClamp(const P& poly, CoefOf<P> ge, CoefOf<P> le, const std::string& label,
                              InequalityFormulation method) {
    CheckNotNaN(ge);
    CheckNotNaN(le);
    return WithEncoding(method, [&](auto enc) { return Clamp(poly, ge, le, label, enc); });
}

}  // namespace tarvok::constraint
