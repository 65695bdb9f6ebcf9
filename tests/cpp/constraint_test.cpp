// The constraint engine: slack encodings, the bound skeleton and its fronts,
// the relaxations, publication of penalties, conditions and conversions.
//
// The main oracle is brute force: for a built constraint, the penalty
// minimised over every added variable must be zero exactly on the assignments
// that satisfy the bounds, and the constraint's own test must agree. Exact
// tables pin what the law cannot see: variable numbering, coefficients,
// texts, conditions and messages.
#include "constraint/constraint.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "constraint/factories.hpp"
#include "constraint/range_encoding.hpp"
#include "core/poly.hpp"
#include "test_support.hpp"
#include "model/quadratizer.hpp"

namespace {

using tarvok::Binary;
using tarvok::BinaryIntPoly;
using tarvok::BinaryPoly;
using tarvok::Condition;
using tarvok::Constraint;
using tarvok::Ising;
using tarvok::IsingIntPoly;
using tarvok::IsingPoly;
using tarvok::Quadratizer;
using tarvok::constraint::ConstraintOf;
using Method = tarvok::QuadratizationMethod;
using Form = InequalityFormulation;
using Indices = std::vector<uint32_t>;
namespace rp = tarvok::range_poly;
namespace tc = tarvok::constraint;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---------------------------------------------------------------- kinds


template <class P>
constexpr bool kIsIsing = !P::is_binary;
template <class P>
constexpr bool kIsReal = std::is_same_v<typename P::Coef, double>;

// ---------------------------------------------------------------- helpers

template <class P>
typename P::Monomial Key(const Indices& v) {
    return typename P::Monomial(v.begin(), v.end());
}

template <class P>
P Make(std::initializer_list<std::pair<Indices, typename P::Coef>> terms) {
    P p;
    for (const auto& [v, c] : terms) p.Accumulate(Key<P>(v), c);
    return p;
}

// x_first + ... + x_(first + n - 1).
template <class P>
P SumOf(uint32_t n, uint32_t first = 0) {
    P p;
    for (uint32_t i = 0; i < n; ++i) p.Accumulate(P::Monomial::Single(first + i), 1);
    return p;
}

// A linear polynomial: constant plus (index, coefficient) terms.
template <class P>
P Lin(double constant, std::initializer_list<std::pair<uint32_t, double>> terms) {
    P p;
    p.AddConstant(static_cast<typename P::Coef>(constant));
    for (const auto& [i, c] : terms)
        p.Accumulate(P::Monomial::Single(i), static_cast<typename P::Coef>(c));
    return p;
}

template <class P>
P Square(const P& p) {
    return p * p;
}

using Table = std::map<Indices, double>;

template <class P>
Table Terms(const P& p) {
    Table out;
    for (const auto& [m, c] : p.terms) out.emplace(Indices(m.begin(), m.end()), c);
    return out;
}

std::string Show(const Table& t) {
    std::ostringstream os;
    os << '{';
    for (const auto& [v, c] : t) {
        os << " [";
        for (std::size_t i = 0; i < v.size(); ++i) os << (i ? "," : "") << v[i];
        os << "]:" << c;
    }
    os << " }";
    return os.str();
}

// Same terms, coefficients within 1e-9.
::testing::AssertionResult SameTerms(const Table& actual, const Table& expected) {
    bool same = actual.size() == expected.size();
    for (auto a = actual.begin(), e = expected.begin(); same && a != actual.end(); ++a, ++e)
        same = a->first == e->first && std::fabs(a->second - e->second) <= 1e-9;
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "actual " << Show(actual) << "\nexpected " << Show(expected);
}

template <class P, class Q>
::testing::AssertionResult SamePoly(const P& actual, const Q& expected) {
    return SameTerms(Terms(actual), Terms(expected));
}


// Runs a constraint's generator as a model would: variables 0..n-1 are taken,
// the counter stands at `counter`.
template <class P>
P RunPenalty(const ConstraintOf<P>& c, uint32_t counter, Quadratizer* out = nullptr,
             Method method = Method::DEFAULT) {
    Quadratizer q;
    q.method = method;
    q.variable_count = counter;
    P penalty = c.penalty_func(c.poly, q);
    if (out != nullptr) *out = q;
    return penalty;
}

// ---------------------------------------------------------------- brute force

// A polynomial as (variable mask, coefficient) pairs for fast evaluation. Bit
// i of an assignment is variable i: 0/1 for binary variables, -1/+1 for spins.
struct Flat {
    std::vector<std::pair<uint32_t, double>> terms;
    bool spins = false;

    double operator()(uint32_t x) const {
        double s = 0;
        if (spins) {
            for (const auto& [mask, c] : terms)
                s += (__builtin_popcount(mask & ~x) & 1) ? -c : c;
        } else {
            for (const auto& [mask, c] : terms)
                if ((x & mask) == mask) s += c;
        }
        return s;
    }
};

template <class P>
Flat Flatten(const P& p) {
    Flat f;
    f.spins = kIsIsing<P>;
    for (const auto& [m, c] : p.terms) {
        uint32_t mask = 0;
        for (uint32_t i : m) mask |= 1u << i;
        f.terms.emplace_back(mask, static_cast<double>(c));
    }
    return f;
}

// Least value over the variables of `free_mask` (bits above the input bits)
// at a fixed assignment x of the other variables. Added variables that share
// no term with each other enter linearly once the rest is fixed, so each of
// them is minimised on its own; the others are enumerated.
class Minimiser {
public:
    Minimiser(const Flat& f, uint32_t n, uint32_t total) : f_(f) {
        // Latest drawn first: reduction auxiliaries are drawn after the slack.
        for (uint32_t i = total; i-- > n;) {
            const uint32_t bit = 1u << i;
            bool alone = true;
            for (const auto& [mask, c] : f.terms)
                if ((mask & bit) && (mask & independent_)) alone = false;
            if (alone) {
                independent_ |= bit;
            } else {
                enumerated_.push_back(bit);
            }
        }
    }

    std::size_t enumerated() const { return enumerated_.size(); }

    double Least(uint32_t x) const {
        double best = std::numeric_limits<double>::infinity();
        for (uint32_t k = 0; k < (1u << enumerated_.size()); ++k) {
            uint32_t a = x;
            for (std::size_t j = 0; j < enumerated_.size(); ++j)
                if ((k >> j) & 1u) a |= enumerated_[j];
            best = std::min(best, Value(a));
        }
        return best;
    }

private:
    // Value at `a` (independent bits 0) with every independent variable chosen best.
    double Value(uint32_t a) const {
        double s = 0;
        double slope[32] = {};
        for (const auto& [mask, c] : f_.terms) {
            const uint32_t own = mask & independent_;
            const uint32_t rest = mask & ~independent_;
            double v;
            if (f_.spins) {
                v = (__builtin_popcount(rest & ~a) & 1) ? -c : c;
            } else {
                v = (a & rest) == rest ? c : 0.0;
            }
            if (own == 0) {
                s += v;
            } else {
                slope[__builtin_ctz(own)] += v;
            }
        }
        for (uint32_t bits = independent_; bits != 0; bits &= bits - 1) {
            const double g = slope[__builtin_ctz(bits)];
            s += f_.spins ? -std::fabs(g) : std::min(0.0, g);
        }
        return s;
    }

    const Flat& f_;
    uint32_t independent_ = 0;
    std::vector<uint32_t> enumerated_;
};

// Keeps each brute force well under a second.
constexpr uint32_t kMaxEnumerated = 18;

// The penalty law: over the variables the generator adds, the least penalty is
// 0 exactly where `truth` holds for the value of the polynomial (negative is
// allowed there only for a width-one product with non-integral bounds), and
// the constraint's own test agrees with `truth` everywhere.
template <class P>
void ExpectPenaltyLaw(const ConstraintOf<P>& con, uint32_t n, Method method,
                      const std::function<bool(double)>& truth, bool may_dip,
                      const std::string& what) {
    Quadratizer q;
    q.method = method;
    q.variable_count = n;
    const P penalty = con.penalty_func(con.poly, q);
    const uint32_t total = q.variable_count;
    ASSERT_LE(total, 31u) << what;
    ASSERT_LE(penalty.Degree(), 2) << what;
    if (penalty.Degree() > 0) {
        ASSERT_LT(penalty.MaxIndex(), total) << what;
    }
    const Flat fp = Flatten(penalty);
    const Flat fx = Flatten(con.poly);
    const Minimiser least(fp, n, total);
    ASSERT_LE(n + least.enumerated(), kMaxEnumerated) << what;
    for (uint32_t x = 0; x < (1u << n); ++x) {
        const double v = fx(x);
        const double best = least.Least(x);
        if (total <= 12) {
            // The closed-form minimisation against plain enumeration.
            double plain = std::numeric_limits<double>::infinity();
            for (uint32_t a = 0; a < (1u << (total - n)); ++a)
                plain = std::min(plain, fp(x | (a << n)));
            ASSERT_NEAR(best, plain, 1e-9) << what;
        }
        const bool t = truth(v);
        const bool e = con.eval_func(static_cast<typename P::Coef>(v));
        const bool zero_ok = may_dip ? best <= 1e-9 : std::fabs(best) <= 1e-9;
        const bool ok = e == t && (t ? zero_ok : best > 1e-9) && (may_dip || best >= -1e-9);
        if (!ok) {
            ADD_FAILURE() << what << "\n  assignment " << x << " value " << v << " truth " << t
                          << " eval " << e << " least penalty " << best << "\n  penalty "
                          << Text(penalty);
            return;
        }
    }
}

// ---------------------------------------------------------------- encodings

// A slack as (constant, coefficients in index order from `first`).
struct Slack {
    double constant;
    std::vector<double> coefficients;
};

template <class P>
::testing::AssertionResult IsSlack(const P& s, uint32_t first, const Slack& expected) {
    Table want;
    if (expected.constant != 0) want[{}] = expected.constant;
    for (std::size_t i = 0; i < expected.coefficients.size(); ++i)
        want[{first + static_cast<uint32_t>(i)}] = expected.coefficients[i];
    return SameTerms(Terms(s), want);
}

// Every value of a linear slack over its variables, sorted, without repeats.
template <class P>
std::vector<long long> SlackValues(const P& s, uint32_t first, uint32_t count) {
    std::vector<long long> values;
    for (uint32_t a = 0; a < (1u << count); ++a) {
        double v = 0;
        for (const auto& [m, c] : s.terms) {
            if (m.empty()) {
                v += c;
            } else if ((a >> (m[0] - first)) & 1u) {
                v += c;
            }
        }
        values.push_back(std::llround(v));
    }
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

std::vector<long long> Range(long long lo, long long hi) {
    std::vector<long long> r;
    for (long long v = lo; v <= hi; ++v) r.push_back(v);
    return r;
}

// Coefficients in drawing order by width, from the encodings' definitions.
const std::vector<std::vector<double>> kBinaryByWidth{
    {},           {1},          {1, 1},       {1, 2},       {1, 2, 1},    {1, 2, 2},
    {1, 2, 3},    {1, 2, 4},    {1, 2, 4, 1}, {1, 2, 4, 2}, {1, 2, 4, 3}, {1, 2, 4, 4},
    {1, 2, 4, 5}, {1, 2, 4, 6}, {1, 2, 4, 7}, {1, 2, 4, 8}, {1, 2, 4, 8, 1}};
const std::vector<std::vector<double>> kLinearByWidth{{},
                                                      {1},
                                                      {1, 1},
                                                      {1, 1, 1},
                                                      {1, 1, 2},
                                                      {1, 1, 2, 1},
                                                      {1, 1, 2, 1, 1},
                                                      {1, 1, 2, 1, 2},
                                                      {1, 1, 2, 2, 2},
                                                      {1, 1, 2, 2, 3},
                                                      {1, 1, 2, 2, 3, 1},
                                                      {1, 1, 2, 2, 3, 1, 1},
                                                      {1, 1, 2, 2, 3, 1, 2},
                                                      {1, 1, 2, 2, 3, 2, 2},
                                                      {1, 1, 2, 2, 3, 2, 3},
                                                      {1, 1, 2, 2, 3, 3, 3},
                                                      {1, 1, 2, 2, 3, 3, 4}};

std::vector<double> Ones(int n) { return std::vector<double>(n, 1.0); }
std::vector<double> Negated(std::vector<double> v) {
    for (double& c : v) c = -c;
    return v;
}

// Auto choice for widths 0..16: unary, binary for 3, linear for 4, binary after.
std::vector<double> AutoByWidth(int w) {
    if (w <= 2) return Ones(w);
    if (w == 4) return kLinearByWidth[4];
    return kBinaryByWidth[w];
}

template <class P>
class EncodingTables : public ::testing::Test {};
TYPED_TEST_SUITE(EncodingTables, BinaryKinds, KindNames);

// Each encoding for widths 0..16, at several lower bounds and counters: the
// exact slack, its value set, and the counter advance.
TYPED_TEST(EncodingTables, ExactSlackForEveryWidth) {
    using P = TypeParam;
    struct Row {
        const char* name;
        std::function<P(int, int, Quadratizer&)> encode;
        std::function<Slack(int lo, int hi)> expect;
    };
    const std::vector<Row> rows{
        {"unary", [](int lo, int hi, Quadratizer& q) { return rp::UnaryEncoding().Encode<P>(lo, hi, q); },
         [](int lo, int hi) { return Slack{double(lo), Ones(hi - lo)}; }},
        {"binary",
         [](int lo, int hi, Quadratizer& q) {
             return rp::BinaryEncoding<rp::Monomial<rp::Recur>>().Encode<P>(lo, hi, q);
         },
         [](int lo, int hi) { return Slack{double(lo), kBinaryByWidth[hi - lo]}; }},
        {"inverse binary",
         [](int lo, int hi, Quadratizer& q) {
             return rp::InvBinaryEncoding<rp::Monomial<rp::Recur>>().Encode<P>(lo, hi, q);
         },
         [](int lo, int hi) {
             return hi == lo ? Slack{double(lo), {}}
                             : Slack{double(hi), Negated(kBinaryByWidth[hi - lo])};
         }},
        {"linear",
         [](int lo, int hi, Quadratizer& q) {
             return rp::Linear<rp::Binomial<rp::Recur>>().Encode<P>(lo, hi, q);
         },
         [](int lo, int hi) { return Slack{double(lo), kLinearByWidth[hi - lo]}; }},
        {"inverse linear",
         [](int lo, int hi, Quadratizer& q) {
             return rp::InvLinear<rp::Binomial<rp::Recur>>().Encode<P>(lo, hi, q);
         },
         [](int lo, int hi) {
             return hi == lo ? Slack{double(lo), {}}
                             : Slack{double(hi), Negated(kLinearByWidth[hi - lo])};
         }},
        {"auto",
         [](int lo, int hi, Quadratizer& q) {
             return rp::AutoSelectedEncoding<false>().Encode<P>(lo, hi, q);
         },
         [](int lo, int hi) { return Slack{double(lo), AutoByWidth(hi - lo)}; }},
        {"auto inverse",
         [](int lo, int hi, Quadratizer& q) {
             return rp::AutoSelectedEncoding<true>().Encode<P>(lo, hi, q);
         },
         [](int lo, int hi) {
             return hi == lo ? Slack{double(lo), {}}
                             : Slack{double(hi), Negated(AutoByWidth(hi - lo))};
         }},
    };
    for (const Row& row : rows) {
        for (int lo : {0, 3, -2, -16}) {
            for (uint32_t counter : {0u, 5u}) {
                for (int w = 0; w <= 16; ++w) {
                    const int hi = lo + w;
                    Quadratizer q;
                    q.variable_count = counter;
                    const P s = row.encode(lo, hi, q);
                    const Slack want = row.expect(lo, hi);
                    const std::string what = std::string(row.name) + " [" + std::to_string(lo) +
                                             ", " + std::to_string(hi) + "] from " +
                                             std::to_string(counter);
                    EXPECT_TRUE(IsSlack(s, counter, want)) << what;
                    const auto drawn = static_cast<uint32_t>(want.coefficients.size());
                    EXPECT_EQ(q.variable_count, counter + drawn) << what;
                    EXPECT_EQ(SlackValues(s, counter, drawn), Range(lo, hi)) << what;
                }
            }
        }
    }
}

// The worked examples, counted from a counter that is not 0.
TYPED_TEST(EncodingTables, WorkedExamples) {
    using P = TypeParam;
    using Bin = rp::BinaryEncoding<rp::Monomial<rp::Recur>>;
    using InvBin = rp::InvBinaryEncoding<rp::Monomial<rp::Recur>>;
    using Lin = rp::Linear<rp::Binomial<rp::Recur>>;
    using InvLin = rp::InvLinear<rp::Binomial<rp::Recur>>;
    using Auto = rp::AutoSelectedEncoding<false>;
    struct Row {
        const char* what;
        std::function<P(Quadratizer&)> encode;
        uint32_t counter;
        Slack want;
    };
    const std::vector<Row> rows{
        {"unary [0,3]", [](Quadratizer& q) { return rp::UnaryEncoding().Encode<P>(0, 3, q); }, 5,
         {0, {1, 1, 1}}},
        {"unary [2,4]", [](Quadratizer& q) { return rp::UnaryEncoding().Encode<P>(2, 4, q); }, 0,
         {2, {1, 1}}},
        {"unary [4,4]", [](Quadratizer& q) { return rp::UnaryEncoding().Encode<P>(4, 4, q); }, 9,
         {4, {}}},
        {"binary [0,10]", [](Quadratizer& q) { return Bin().Encode<P>(0, 10, q); }, 7,
         {0, {1, 2, 4, 3}}},
        {"binary [-3,2]", [](Quadratizer& q) { return Bin().Encode<P>(-3, 2, q); }, 1,
         {-3, {1, 2, 2}}},
        {"binary [2,13]", [](Quadratizer& q) { return Bin().Encode<P>(2, 13, q); }, 3,
         {2, {1, 2, 4, 4}}},
        {"binary [0,100]", [](Quadratizer& q) { return Bin().Encode<P>(0, 100, q); }, 2,
         {0, {1, 2, 4, 8, 16, 32, 37}}},
        {"inverse binary [0,10]", [](Quadratizer& q) { return InvBin().Encode<P>(0, 10, q); }, 4,
         {10, {-1, -2, -4, -3}}},
        {"inverse binary [-3,0]", [](Quadratizer& q) { return InvBin().Encode<P>(-3, 0, q); }, 0,
         {0, {-1, -2}}},
        {"inverse binary [-3,2]", [](Quadratizer& q) { return InvBin().Encode<P>(-3, 2, q); }, 0,
         {2, {-1, -2, -2}}},
        {"inverse binary [0,100]", [](Quadratizer& q) { return InvBin().Encode<P>(0, 100, q); }, 0,
         {100, {-1, -2, -4, -8, -16, -32, -37}}},
        {"linear [-3,4]", [](Quadratizer& q) { return Lin().Encode<P>(-3, 4, q); }, 0,
         {-3, {1, 1, 2, 1, 2}}},
        {"linear [0,10]", [](Quadratizer& q) { return Lin().Encode<P>(0, 10, q); }, 6,
         {0, {1, 1, 2, 2, 3, 1}}},
        {"linear [1,7]", [](Quadratizer& q) { return Lin().Encode<P>(1, 7, q); }, 8,
         {1, {1, 1, 2, 1, 1}}},
        {"linear [0,17]", [](Quadratizer& q) { return Lin().Encode<P>(0, 17, q); }, 0,
         {0, {1, 1, 2, 2, 3, 3, 4, 1}}},
        {"linear [0,24]", [](Quadratizer& q) { return Lin().Encode<P>(0, 24, q); }, 0,
         {0, {1, 1, 2, 2, 3, 3, 4, 4, 4}}},
        {"inverse linear [0,5]", [](Quadratizer& q) { return InvLin().Encode<P>(0, 5, q); }, 0,
         {5, {-1, -1, -2, -1}}},
        {"inverse linear [2,7]", [](Quadratizer& q) { return InvLin().Encode<P>(2, 7, q); }, 0,
         {7, {-1, -1, -2, -1}}},
        {"inverse linear [-3,4]", [](Quadratizer& q) { return InvLin().Encode<P>(-3, 4, q); }, 0,
         {4, {-1, -1, -2, -1, -2}}},
        {"inverse linear [-4,0]", [](Quadratizer& q) { return InvLin().Encode<P>(-4, 0, q); }, 0,
         {0, {-1, -1, -2}}},
        {"inverse linear [-5,-2]", [](Quadratizer& q) { return InvLin().Encode<P>(-5, -2, q); },
         0, {-2, {-1, -1, -1}}},
        {"inverse linear [1,8]", [](Quadratizer& q) { return InvLin().Encode<P>(1, 8, q); }, 10,
         {8, {-1, -1, -2, -1, -2}}},
        {"inverse linear [0,14]", [](Quadratizer& q) { return InvLin().Encode<P>(0, 14, q); }, 0,
         {14, {-1, -1, -2, -2, -3, -2, -3}}},
        {"auto [5,7]", [](Quadratizer& q) { return Auto().Encode<P>(5, 7, q); }, 3,
         {5, {1, 1}}},
        {"auto [2,5]", [](Quadratizer& q) { return Auto().Encode<P>(2, 5, q); }, 0,
         {2, {1, 2}}},
        {"auto [-3,1]", [](Quadratizer& q) { return Auto().Encode<P>(-3, 1, q); }, 0,
         {-3, {1, 1, 2}}},
        {"auto [100,104]", [](Quadratizer& q) { return Auto().Encode<P>(100, 104, q); }, 0,
         {100, {1, 1, 2}}},
        {"auto [3,8]", [](Quadratizer& q) { return Auto().Encode<P>(3, 8, q); }, 0,
         {3, {1, 2, 2}}},
        {"auto [0,100]", [](Quadratizer& q) { return Auto().Encode<P>(0, 100, q); }, 11,
         {0, {1, 2, 4, 8, 16, 32, 37}}},
        {"auto inverse [0,2]",
         [](Quadratizer& q) { return rp::AutoSelectedEncoding<true>().Encode<P>(0, 2, q); }, 0,
         {2, {-1, -1}}},
        {"auto inverse [1,11]",
         [](Quadratizer& q) { return rp::AutoSelectedEncoding<true>().Encode<P>(1, 11, q); }, 0,
         {11, {-1, -2, -4, -3}}},
        {"auto inverse [3,3]",
         [](Quadratizer& q) { return rp::AutoSelectedEncoding<true>().Encode<P>(3, 3, q); }, 2,
         {3, {}}},
    };
    for (const Row& row : rows) {
        Quadratizer q;
        q.variable_count = row.counter;
        const P s = row.encode(q);
        EXPECT_TRUE(IsSlack(s, row.counter, row.want)) << row.what;
        EXPECT_EQ(q.variable_count, row.counter + row.want.coefficients.size()) << row.what;
    }
}

// Encoders draw anew on every call: a second call with the same Quadratizer
// gets the next indices, with the same coefficients.
TYPED_TEST(EncodingTables, SecondCallDrawsFreshVariables) {
    using P = TypeParam;
    Quadratizer q;
    q.variable_count = 2;
    const P first = rp::BinaryEncoding<rp::Monomial<rp::Recur>>().Encode<P>(1, 8, q);
    const P second = rp::BinaryEncoding<rp::Monomial<rp::Recur>>().Encode<P>(1, 8, q);
    EXPECT_TRUE(IsSlack(first, 2, {1, {1, 2, 4}}));
    EXPECT_TRUE(IsSlack(second, 5, {1, {1, 2, 4}}));
    EXPECT_EQ(q.variable_count, 8u);
}

// The widest range the slack accepts: 31 power variables, no remainder.
TYPED_TEST(EncodingTables, WidestBinaryRange) {
    using P = TypeParam;
    std::vector<double> powers;
    for (int k = 0; k < 31; ++k) powers.push_back(std::ldexp(1.0, k));
    for (int lo : {0, -1, INT_MIN}) {
        Quadratizer q;
        const int hi = static_cast<int>(static_cast<int64_t>(lo) + INT_MAX);
        const P s = rp::BinaryEncoding<rp::Monomial<rp::Recur>>().Encode<P>(lo, hi, q);
        EXPECT_TRUE(IsSlack(s, 0, {double(lo), powers})) << lo;
        EXPECT_EQ(q.variable_count, 31u);
    }
}

// Counts of the three candidates, written from their closed forms.
struct Counts {
    uint32_t unary;
    uint32_t linear;
    uint32_t binary;
};
Counts CountsFor(uint32_t w) {
    if (w == 0) return {0, 0, 0};
    uint32_t f = 0;
    while ((f + 1) * (f + 1) <= w) ++f;
    const uint32_t r = w - f * f;
    uint32_t bits = 0;
    while ((uint64_t{1} << bits) < uint64_t{w} + 1) ++bits;
    return {w, 2 * f - 1 + (r == 0 ? 0 : r == 1 ? 1 : 2), bits};
}

TEST(EncodingAuto, ChoiceTable) {
    using Auto = rp::AutoSelectedEncoding<false>;
    const std::vector<std::pair<uint32_t, Auto::Choice>> table{
        {0, Auto::kUnary},    {1, Auto::kUnary},    {2, Auto::kUnary},   {3, Auto::kBinary},
        {4, Auto::kLinear},   {5, Auto::kBinary},   {7, Auto::kBinary},  {8, Auto::kBinary},
        {9, Auto::kBinary},   {10, Auto::kBinary},  {15, Auto::kBinary}, {16, Auto::kBinary},
        {100, Auto::kBinary}, {1000, Auto::kBinary}};
    for (const auto& [w, choice] : table) EXPECT_EQ(Auto::Choose(w), choice) << w;
}

// Over many widths the choice is the least (count, kind) pair, and the
// chosen encoder draws exactly that count.
TEST(EncodingAuto, ChoiceIsTheCheapestAndDrawsItsCount) {
    using Auto = rp::AutoSelectedEncoding<false>;
    std::vector<uint32_t> widths;
    for (uint32_t w = 0; w <= 1100; ++w) widths.push_back(w);
    for (uint32_t w : {65535u, 65536u, 1u << 20, (1u << 20) + 1, 2147483647u}) widths.push_back(w);
    for (uint32_t w : widths) {
        const Counts c = CountsFor(w);
        const auto best = std::min({std::make_pair(c.unary, 0), std::make_pair(c.linear, 1),
                                    std::make_pair(c.binary, 2)});
        ASSERT_EQ(static_cast<int>(Auto::Choose(w)), best.second) << w;
        if (w <= 1100) {
            Quadratizer q;
            rp::AutoSelectedEncoding<false>().Encode<BinaryPoly>(7, 7 + static_cast<int>(w), q);
            ASSERT_EQ(q.variable_count, best.first) << w;
            Quadratizer qi;
            rp::AutoSelectedEncoding<true>().Encode<BinaryIntPoly>(-7, -7 + static_cast<int>(w),
                                                                   qi);
            ASSERT_EQ(qi.variable_count, best.first) << w;
        }
    }
}


// ---------------------------------------------------------------- penalty law

// A polynomial over variables 0..n-1 as distinct (sorted indices, coefficient)
// terms, so its expected range can be worked out here independently.
struct PolySpec {
    uint32_t n;
    std::vector<std::pair<Indices, int>> terms;
};

template <class P>
P Build(const PolySpec& spec) {
    P p;
    for (const auto& [v, c] : spec.terms) p.Accumulate(Key<P>(v), static_cast<typename P::Coef>(c));
    return p;
}

// Binary variables: constant plus the negative (positive) coefficients; spins:
// constant minus (plus) every magnitude.
std::pair<int, int> RangeOfSpec(const PolySpec& spec, bool spins) {
    int lo = 0;
    int hi = 0;
    for (const auto& [v, c] : spec.terms) {
        if (v.empty()) {
            lo += c;
            hi += c;
        } else if (spins) {
            lo -= std::abs(c);
            hi += std::abs(c);
        } else {
            (c > 0 ? hi : lo) += c;
        }
    }
    return {lo, hi};
}

// Fixed shapes (empty, constant, ranges wider than the values) and seeded
// random ones: small integer coefficients, degree two, a few cubic.
std::vector<PolySpec> LawPolys(bool spins) {
    std::vector<PolySpec> out{
        {1, {}},
        {2, {{{}, 2}}},
        {2, {{{0}, 1}, {{0, 1}, -1}}},
        {3, {{{0, 1}, 1}, {{1, 2}, 1}, {{0, 2}, 1}}},
        {3, {{{0, 1, 2}, spins ? 1 : 2}, {{0}, -1}, {{2}, 1}}},
        {3, {{{0, 1, 2}, -1}, {{1}, 1}}},
        {4, {{{0}, 1}, {{1}, 1}, {{2}, 1}, {{3}, 1}}},
    };
    std::mt19937 gen(spins ? 20240611u : 20240610u);
    auto pick = [&](std::vector<int> values) {
        return values[std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(gen)];
    };
    for (int k = 0; k < 7; ++k) {
        PolySpec spec;
        spec.n = static_cast<uint32_t>(spins ? pick({2, 3, 4}) : pick({2, 3, 4, 5}));
        std::map<Indices, int> terms;
        const int constant = pick({-1, 0, 0, 1, 2});
        if (constant != 0) terms[{}] = constant;
        for (uint32_t i = 0; i < spec.n; ++i)
            if (pick({0, 1, 1})) terms[{i}] = spins ? pick({-1, 1, 1, 2}) : pick({-2, -1, 1, 1, 2});
        const int quadratic = spins ? pick({0, 1}) : pick({0, 1, 2});
        for (int j = 0; j < quadratic; ++j) {
            const uint32_t a = static_cast<uint32_t>(pick({0, 1}));
            terms[{a, a + 1}] = pick({-1, 1});
        }
        spec.terms.assign(terms.begin(), terms.end());
        out.push_back(spec);
    }
    return out;
}

std::string Describe(const PolySpec& spec) { return Show(Table(spec.terms.begin(), spec.terms.end())); }

const std::vector<Form> kEncodingForms{Form::Unary,         Form::Binary, Form::InverseBinary,
                                       Form::Linear,        Form::InverseLinear,
                                       Form::Default,       static_cast<Form>(42),
                                       static_cast<Form>(-1)};
const std::vector<Form> kClampForms{Form::Unary,       Form::Binary,
                                    Form::InverseBinary, Form::Linear,
                                    Form::InverseLinear, Form::Relaxation,
                                    Form::RelaxationLinear, Form::RelaxationQuadra,
                                    Form::Default,     static_cast<Form>(42)};
const std::vector<Method> kReducers{Method::ISHIKAWA_KZFD, Method::SUBSTITUTION,
                                    Method::SUBSTITUTION_KZFD, Method::ISHIKAWA,
                                    Method::SUBSTITUTION_FIFO};

// Bounds around an expected range [m, M]: every integer from m - 1 to M + 1,
// and for the real kinds halves, thirds and values within the tolerance.
template <class P>
std::vector<double> BoundsAround(int m, int M) {
    std::vector<double> b;
    for (int v = m - 1; v <= M + 1; ++v) b.push_back(v);
    if constexpr (kIsReal<P>) {
        for (double v : {m - 0.5, m + 0.5, M - 0.5, M + 0.5, m + 1.3, M - 1.7, m + 1e-11,
                         M - 1e-11, m - 1e-11, M + 1e-11})
            b.push_back(v);
    }
    return b;
}

template <class P>
std::vector<std::pair<double, double>> ClampBoundsAround(int m, int M) {
    const int mid = (m + M) / 2;
    std::vector<std::pair<double, double>> b;
    for (double ge : {m - 1, m, m + 1, mid, M - 1, M})
        for (double le : {m, m + 1, mid, M - 1, M, M + 1}) b.emplace_back(ge, le);
    b.emplace_back(M + 1, m - 1);
    b.emplace_back(m - 2, m - 1);
    if constexpr (kIsReal<P>) {
        for (auto pair : std::vector<std::pair<double, double>>{{m + 0.5, m + 1.5},
                                                                {m + 0.2, m + 0.4},
                                                                {m + 0.6, m + 1.4},
                                                                {m + 0.5, M - 0.5},
                                                                {m - 0.5, mid + 0.5},
                                                                {mid - 0.5, M + 0.5},
                                                                {m + 1e-11, M - 1e-11}})
            b.push_back(pair);
    }
    return b;
}

template <class P>
class ConstraintLaw : public ::testing::Test {
protected:
    using C = typename P::Coef;
    static constexpr double kTol = kIsReal<P> ? 1e-10 : 0.0;

    // Builds with `make`, or checks that the bounds are refused when they lie
    // outside the expected range; then the penalty law for `truth`.
    template <class Make>
    void Check(const PolySpec& spec, double ge, double le, bool refused, Make make,
               const std::string& what, std::size_t& counter) {
        const Method reducer = kReducers[counter++ % kReducers.size()];
        if (refused) {
            EXPECT_THROW(make(), std::invalid_argument) << what;
            return;
        }
        ConstraintOf<P> con = make();
        const auto [m, M] = RangeOfSpec(spec, kIsIsing<P>);
        const double lo = std::max<double>(m, ge);
        const double hi = std::min<double>(M, le);
        const bool natural = lo == m && hi == M;
        const bool may_dip = !natural && hi - lo == 1.0 && lo != std::floor(lo);
        auto truth = [ge, le](double v) { return v >= ge - kTol && v <= le + kTol; };
        ExpectPenaltyLaw<P>(con, spec.n, reducer, truth, may_dip,
                            what + " reducer " + std::to_string(static_cast<int>(reducer)));
    }
};
TYPED_TEST_SUITE(ConstraintLaw, AllKinds, KindNames);

TYPED_TEST(ConstraintLaw, LessEqualPenaltyIsZeroExactlyWhereSatisfied) {
    using P = TypeParam;
    std::size_t counter = 0;
    for (const PolySpec& spec : LawPolys(kIsIsing<P>)) {
        const P poly = Build<P>(spec);
        const auto [m, M] = RangeOfSpec(spec, kIsIsing<P>);
        for (double le : BoundsAround<P>(m, M)) {
            for (Form form : kEncodingForms) {
                const std::string what = "less_equal " + Describe(spec) + " le " +
                                         std::to_string(le) + " form " +
                                         std::to_string(static_cast<int>(form));
                this->Check(
                    spec, -std::numeric_limits<double>::infinity(), le, le < m,
                    [&] {
                        return tc::DispatchLessEqual(poly, static_cast<typename P::Coef>(le), "",
                                                     form, 0.5);
                    },
                    what, counter);
                if (this->HasFatalFailure()) return;
            }
        }
    }
}

TYPED_TEST(ConstraintLaw, GreaterEqualPenaltyIsZeroExactlyWhereSatisfied) {
    using P = TypeParam;
    std::size_t counter = 0;
    for (const PolySpec& spec : LawPolys(kIsIsing<P>)) {
        const P poly = Build<P>(spec);
        const auto [m, M] = RangeOfSpec(spec, kIsIsing<P>);
        for (double ge : BoundsAround<P>(m, M)) {
            for (Form form : kEncodingForms) {
                const std::string what = "greater_equal " + Describe(spec) + " ge " +
                                         std::to_string(ge) + " form " +
                                         std::to_string(static_cast<int>(form));
                this->Check(
                    spec, ge, std::numeric_limits<double>::infinity(), ge > M,
                    [&] {
                        return tc::DispatchGreaterEqual(poly, static_cast<typename P::Coef>(ge),
                                                        "", form, 0.5);
                    },
                    what, counter);
                if (this->HasFatalFailure()) return;
            }
        }
    }
}

TYPED_TEST(ConstraintLaw, ClampPenaltyIsZeroExactlyWhereSatisfied) {
    using P = TypeParam;
    std::size_t counter = 0;
    for (const PolySpec& spec : LawPolys(kIsIsing<P>)) {
        const P poly = Build<P>(spec);
        const auto [m, M] = RangeOfSpec(spec, kIsIsing<P>);
        for (const auto& [ge, le] : ClampBoundsAround<P>(m, M)) {
            for (Form form : kClampForms) {
                const std::string what = "clamp " + Describe(spec) + " ge " + std::to_string(ge) +
                                         " le " + std::to_string(le) + " form " +
                                         std::to_string(static_cast<int>(form));
                const bool refused = ge > le || le < m || ge > M;
                this->Check(
                    spec, ge, le, refused,
                    [&] {
                        return tc::DispatchClamp(poly, static_cast<typename P::Coef>(ge),
                                                 static_cast<typename P::Coef>(le), "", form);
                    },
                    what, counter);
                if (this->HasFatalFailure()) return;
            }
        }
    }
}

}  // namespace
