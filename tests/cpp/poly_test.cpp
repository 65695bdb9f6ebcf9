// The polynomial value type over its four kinds: term storage and the zero
// tolerance, arithmetic, conversions, logical operators, text form, evaluation
// and substitution, change of variables and the symbol generator.
//
// Behaviour shared by the kinds runs as typed tests over the kind lists below;
// what differs per kind sits in KindInfo.
#include "core/poly.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <ios>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/coefficient.hpp"
#include "core/symbol_generator.hpp"
#include "test_support.hpp"

namespace {

using tarvok::Binary;
using tarvok::BinaryIntPoly;
using tarvok::BinaryPoly;
using tarvok::Ising;
using tarvok::IsingIntPoly;
using tarvok::IsingPoly;
using Indices = std::vector<uint32_t>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------- kinds


// ---------------------------------------------------------------- helpers

template <class P>
using Table = std::map<Indices, typename P::Coef>;

template <class P>
typename P::Monomial Key(const Indices& v) {
    return typename P::Monomial(v.begin(), v.end());
}

// Builds a polynomial term by term with the accumulate step.
template <class P>
P Make(std::initializer_list<std::pair<Indices, typename P::Coef>> terms, char symbol = 0) {
    P p;
    for (const auto& [v, c] : terms) p.Accumulate(Key<P>(v), c);
    if (symbol != 0) p.symbol = symbol;
    return p;
}

template <class P>
Table<P> Terms(const P& p) {
    Table<P> out;
    for (const auto& [m, c] : p.terms) out.emplace(Indices(m.begin(), m.end()), c);
    return out;
}


// Every assignment of `n` variables to the given values, in counting order.
std::vector<std::vector<int>> Assignments(std::size_t n, const std::vector<int>& values) {
    std::vector<std::vector<int>> out{{}};
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<std::vector<int>> next;
        for (const auto& a : out) {
            for (int v : values) {
                auto b = a;
                b.push_back(v);
                next.push_back(b);
            }
        }
        out = std::move(next);
    }
    return out;
}

// The values a variable of the kind's domain takes.
template <class P>
std::vector<int> DomainValues() {
    return P::is_binary ? std::vector<int>{0, 1} : std::vector<int>{-1, 1};
}

// Restores the Ising print symbol even when an assertion fails.
struct IsingSymbolGuard {
    char saved = Ising::print_symbol;
    ~IsingSymbolGuard() { Ising::print_symbol = saved; }
};

template <class P>
class PolyKinds : public ::testing::Test {};
TYPED_TEST_SUITE(PolyKinds, AllKinds, KindNames);

template <class P>
class RealPoly : public ::testing::Test {};
TYPED_TEST_SUITE(RealPoly, RealKinds, KindNames);

template <class P>
class IntPoly : public ::testing::Test {};
TYPED_TEST_SUITE(IntPoly, IntKinds, KindNames);

template <class P>
class BinaryLogic : public ::testing::Test {};
TYPED_TEST_SUITE(BinaryLogic, BinaryKinds, KindNames);

// ================================================================= storage

TEST(Tolerance, CountsAsZero) {
    const std::vector<std::pair<double, bool>> cases{
        {0.0, true},   {-0.0, true},          {1e-10, true},          {-1e-10, true},
        {9e-11, true}, {1.000001e-10, false}, {-1.000001e-10, false}, {1.5e-10, false},
        {1.0, false},  {kNaN, false},         {kInf, false},          {-kInf, false}};
    for (const auto& [v, zero] : cases) EXPECT_EQ(tarvok::IsZero(v), zero) << v;
    EXPECT_TRUE(tarvok::IsZero(0));
    EXPECT_FALSE(tarvok::IsZero(1));
    EXPECT_FALSE(tarvok::IsZero(-1));
    EXPECT_FALSE(tarvok::IsZero(INT_MIN));
}

TYPED_TEST(PolyKinds, AccumulateCancelsAndNeverStoresZero) {
    using P = TypeParam;
    P p;
    p.Accumulate(Key<P>({1, 2}), 5);
    EXPECT_EQ(Terms(p), (Table<P>{{{1, 2}, 5}}));
    p.Accumulate(Key<P>({1, 2}), -5);
    EXPECT_TRUE(p.empty());

    p.Accumulate(Key<P>({3}), 0);
    p.Accumulate(Key<P>({}), 0);
    EXPECT_TRUE(p.empty());

    p.Accumulate(Key<P>({}), 3);
    p.Accumulate(Key<P>({0, 1, 2, 3, 4, 5}), 2);
    p.Accumulate(Key<P>({}), -3);
    EXPECT_EQ(Terms(p), (Table<P>{{{0, 1, 2, 3, 4, 5}, 2}}));
}

TYPED_TEST(RealPoly, AccumulateAppliesTheTolerance) {
    using P = TypeParam;
    const auto x = Key<P>({1});

    P p;
    p.Accumulate(x, 1e-10);
    p.Accumulate(x, -0.0);
    EXPECT_TRUE(p.empty());
    p.Accumulate(x, 1.5e-10);
    EXPECT_EQ(Terms(p), (Table<P>{{{1}, 1.5e-10}}));

    // A negligible value is skipped, not added.
    P two = Make<P>({{{1}, 2.0}});
    two.Accumulate(x, 1e-10);
    EXPECT_EQ(two.find(x)->second, 2.0);

    P near = Make<P>({{{1}, -1.0 + 5e-11}});
    ASSERT_EQ(near.size(), 1u);
    near.Accumulate(x, 1.0);
    EXPECT_TRUE(near.empty());
}

TYPED_TEST(RealPoly, NaNCoefficientIsKeptAndNeverEqual) {
    using P = TypeParam;
    P p = Make<P>({{{0}, kNaN}});
    ASSERT_EQ(p.size(), 1u);
    p.Accumulate(Key<P>({0}), 1.0);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_TRUE(std::isnan(p.find(Key<P>({0}))->second));
    EXPECT_FALSE(p == p);
    EXPECT_TRUE(p != p);
    EXPECT_FALSE((p == kNaN));
}

TYPED_TEST(RealPoly, IntegerPolynomialAddsIntoReal) {
    using P = TypeParam;
    using IntP = typename P::Traits::Int;
    P p = Make<P>({{{0}, -2.0}, {{1}, 0.5}}, 'y');
    p += Make<IntP>({{{0}, 2}, {{}, 3}});
    EXPECT_EQ(Terms(p), (Table<P>{{{1}, 0.5}, {{}, 3.0}}));
    EXPECT_EQ(p.symbol, 'y');
}

TYPED_TEST(PolyKinds, SelfAdditionDoublesAndKeepsLetter) {
    using P = TypeParam;
    P p = Make<P>({{{0}, 3}, {{0, 1}, -2}, {{}, 1}, {{0, 1, 2, 3, 4}, 7}}, 'y');
    p += p;
    EXPECT_EQ(Terms(p), (Table<P>{{{0}, 6}, {{0, 1}, -4}, {{}, 2}, {{0, 1, 2, 3, 4}, 14}}));
    EXPECT_EQ(p.symbol, 'y');
}

TYPED_TEST(PolyKinds, PlusAssignKeepsTheTargetLetter) {
    using P = TypeParam;
    P a = Make<P>({{{0}, 1}}, 'a');
    a += Make<P>({{{1}, 2}}, 'b');
    EXPECT_EQ(Terms(a), (Table<P>{{{0}, 1}, {{1}, 2}}));
    EXPECT_EQ(a.symbol, 'a');
}

TYPED_TEST(PolyKinds, ConstructionFromPairsAccumulatesInOrder) {
    using P = TypeParam;
    using Pairs = std::vector<std::pair<typename P::Monomial, typename P::Coef>>;
    const P one(Pairs{{Key<P>({}), 0}, {Key<P>({1}), 2}});
    EXPECT_EQ(Terms(one), (Table<P>{{{1}, 2}}));
    EXPECT_EQ(one.symbol, KindInfo<P>::letter);

    const P none(Pairs{{Key<P>({1}), 2}, {Key<P>({1}), -2}});
    EXPECT_TRUE(none.empty());
}

TYPED_TEST(PolyKinds, ConstructionFromTermMapDropsZeroEntries) {
    using P = TypeParam;
    typename P::TermMap raw;
    raw.emplace(Key<P>({0}), 0);
    raw.emplace(Key<P>({1}), 4);
    raw.emplace(Key<P>({}), -1);
    const P p(std::move(raw));
    EXPECT_EQ(Terms(p), (Table<P>{{{1}, 4}, {{}, -1}}));
    EXPECT_EQ(p.symbol, KindInfo<P>::letter);
}

TYPED_TEST(PolyKinds, NewPolynomialsTakeTheKindLetter) {
    using P = TypeParam;
    constexpr char letter = KindInfo<P>::letter;
    EXPECT_EQ(P().symbol, letter);
    EXPECT_EQ(P(3).symbol, letter);
    EXPECT_EQ(P::Zero.symbol, letter);
    EXPECT_EQ(P::One.symbol, letter);

    const P source = Make<P>({{{0}, 1}}, 'y');
    EXPECT_EQ(P(source).symbol, 'y');
    P assigned;
    assigned = source;
    EXPECT_EQ(assigned.symbol, 'y');
}

TEST(DefaultLetter, IsingKindsFollowTheCurrentPrintSymbol) {
    IsingSymbolGuard guard;
    Ising::print_symbol = 'z';
    EXPECT_EQ(IsingPoly().symbol, 'z');
    EXPECT_EQ(IsingIntPoly().symbol, 'z');
    EXPECT_EQ(BinaryPoly().symbol, 'q');
    const IsingIntPoly s = Make<IsingIntPoly>({{{0, 1}, 2}}, 'y');
    EXPECT_EQ(s.Replace({{1, 1}}).symbol, 'z');
    EXPECT_EQ((s * s).symbol, 'z');
    EXPECT_EQ(Make<BinaryPoly>({{{0}, 1.0}}).ChangeDomain(true).symbol, 'z');
}

TYPED_TEST(PolyKinds, ZeroAndOneAreSharedConstants) {
    using P = TypeParam;
    EXPECT_EQ(&P::Zero, &P::Zero);
    EXPECT_EQ(&P::One, &P::One);
    EXPECT_TRUE(P::Zero.empty());
    EXPECT_EQ(Terms(P::One), (Table<P>{{{}, 1}}));
}

TYPED_TEST(PolyKinds, CopyMoveAndAssignment) {
    using P = TypeParam;
    const P source = Make<P>({{{0}, 2}, {{0, 1, 2, 3, 4, 5}, -3}, {{}, 1}}, 'y');
    const Table<P> terms = Terms(source);

    P moved_from(source);
    P moved(std::move(moved_from));
    EXPECT_EQ(Terms(moved), terms);
    EXPECT_EQ(moved.symbol, 'y');
    EXPECT_TRUE(moved_from.empty());

    P move_assigned = Make<P>({{{9}, 9}});
    P donor(source);
    move_assigned = std::move(donor);
    EXPECT_EQ(Terms(move_assigned), terms);
    EXPECT_EQ(move_assigned.symbol, 'y');
    EXPECT_TRUE(donor.empty());

    static_assert(std::is_nothrow_move_constructible_v<P>);
    static_assert(std::is_nothrow_move_assignable_v<P>);

    P self(source);
    const P& alias = self;
    self = alias;
    EXPECT_EQ(Terms(self), terms);

    P cleared(source);
    cleared = P();
    EXPECT_TRUE(cleared.empty());
}

TYPED_TEST(PolyKinds, EqualityComparesTermsNotLetters) {
    using P = TypeParam;
    const P a = Make<P>({{{1}, 1}, {{}, 2}}, 'a');
    const P b = Make<P>({{{}, 2}, {{1}, 1}}, 'b');
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    EXPECT_FALSE(a == Make<P>({{{1}, 1}}));
    EXPECT_FALSE(a == Make<P>({{{1}, 1}, {{}, 3}}));
    EXPECT_FALSE(a == Make<P>({{{2}, 1}, {{}, 2}}));
    EXPECT_FALSE(Make<P>({{{1}, 1}}) == a);
    EXPECT_TRUE(P() == P());
}

TYPED_TEST(RealPoly, EqualityUsesTheTolerance) {
    using P = TypeParam;
    const P a = Make<P>({{{1}, 1.0}});
    EXPECT_TRUE(a == Make<P>({{{1}, 1.0 + 5e-11}}));
    EXPECT_TRUE(Make<P>({{{1}, 1.0 + 5e-11}}) == a);
    EXPECT_FALSE(a == Make<P>({{{1}, 1.0 + 2e-10}}));
    EXPECT_FALSE(a == Make<P>({{{1}, 1.0}, {{2}, 1e-9}}));
}

TYPED_TEST(PolyKinds, ComparisonWithANumber) {
    using P = TypeParam;
    EXPECT_TRUE((P() == 0.0));
    EXPECT_FALSE((P() == 1.0));
    EXPECT_TRUE((P(3) == 3.0));
    EXPECT_FALSE((P(3) == 0.0));
    EXPECT_FALSE((P(3) == 3.5));
    const P x = Make<P>({{{1}, 1}});
    for (double v : {0.0, 1.0}) EXPECT_FALSE((x == v)) << v;
    EXPECT_FALSE((Make<P>({{{1}, 1}, {{}, 3}}) == 3.0));
}

TYPED_TEST(RealPoly, ComparisonWithANumberUsesTheTolerance) {
    using P = TypeParam;
    EXPECT_TRUE((P() == 5e-11));
    EXPECT_TRUE((P() == 1e-10));
    EXPECT_TRUE((P(3.0) == 3.0 + 5e-11));
    EXPECT_FALSE((P(3.0) == 3.0 + 2e-10));
}

// ================================================================= arithmetic

TEST(ConstantPolynomial, NumberConversionPerKind) {
    EXPECT_EQ(Terms(BinaryIntPoly(2.9)), (Table<BinaryIntPoly>{{{}, 2}}));
    EXPECT_EQ(Terms(BinaryIntPoly(-2.9)), (Table<BinaryIntPoly>{{{}, -2}}));
    EXPECT_TRUE(BinaryIntPoly(0.9).empty());
    EXPECT_TRUE(BinaryIntPoly(-0.9).empty());
    EXPECT_EQ(Terms(BinaryIntPoly(true)), (Table<BinaryIntPoly>{{{}, 1}}));
    EXPECT_TRUE(BinaryIntPoly(false).empty());
    EXPECT_EQ(Terms(IsingIntPoly(-2.9)), (Table<IsingIntPoly>{{{}, -2}}));
    EXPECT_TRUE(IsingPoly(5e-11).empty());
    EXPECT_EQ(Terms(IsingPoly(-7)), (Table<IsingPoly>{{{}, -7.0}}));
    EXPECT_EQ(Terms(BinaryPoly(true)), (Table<BinaryPoly>{{{}, 1.0}}));
    EXPECT_EQ(Terms(BinaryPoly(2.5)), (Table<BinaryPoly>{{{}, 2.5}}));
}

TYPED_TEST(IntPoly, ConstantFromUnrepresentableRealIsRefused) {
    using P = TypeParam;
    EXPECT_THROW((void)P(kNaN), std::invalid_argument);
    for (double v : {kInf, -kInf, 2147483648.0, -2147483649.0}) {
        EXPECT_THROW((void)P(v), std::overflow_error) << v;
    }
    EXPECT_EQ(Terms(P(2147483647.9)), (Table<P>{{{}, INT_MAX}}));
    EXPECT_EQ(Terms(P(-2147483648.9)), (Table<P>{{{}, INT_MIN}}));
}

TYPED_TEST(PolyKinds, AddingNumbers) {
    using P = TypeParam;
    P p = Make<P>({{{0}, 2}, {{}, 5}}, 'y');
    EXPECT_EQ(p.constant(), 5);
    EXPECT_EQ(P().constant(), 0);

    const P q = p + 3;
    EXPECT_EQ(Terms(q), (Table<P>{{{0}, 2}, {{}, 8}}));
    EXPECT_EQ(q.symbol, 'y');
    EXPECT_EQ(Terms(p), (Table<P>{{{0}, 2}, {{}, 5}}));

    p.AddConstant(-5);
    EXPECT_EQ(Terms(p), (Table<P>{{{0}, 2}}));
    EXPECT_EQ(p.constant(), 0);
    p.AddConstant(0);
    EXPECT_EQ(Terms(p), (Table<P>{{{0}, 2}}));
}

TYPED_TEST(RealPoly, AddingANegligibleNumberChangesNothing) {
    using P = TypeParam;
    P p(5.0);
    p.AddConstant(1e-11);
    EXPECT_EQ(p.constant(), 5.0);
    P empty;
    empty.AddConstant(1e-11);
    EXPECT_TRUE(empty.empty());
}

TYPED_TEST(PolyKinds, NumberMinusPolynomialKeepsTheLetter) {
    using P = TypeParam;
    const P p = Make<P>({{{0}, 2}, {{}, 1}, {{0, 1}, -3}}, 'y');
    const Table<P> expected{{{0}, -2}, {{0, 1}, 3}};

    const P lvalue = (1 - p);
    EXPECT_EQ(Terms(lvalue), expected);
    EXPECT_EQ(lvalue.symbol, 'y');
    EXPECT_EQ(Terms(p), (Table<P>{{{0}, 2}, {{}, 1}, {{0, 1}, -3}}));

    const P rvalue = (1 - P(p));
    EXPECT_EQ(Terms(rvalue), expected);
    EXPECT_EQ(rvalue.symbol, 'y');
}

TYPED_TEST(PolyKinds, SumTakesTheDefaultLetter) {
    using P = TypeParam;
    const P a = Make<P>({{{0}, 2}, {{1}, 1}}, 'a');
    const P b = Make<P>({{{1}, 1}, {{}, 3}, {{0}, -2}}, 'b');
    const P sum = a + b;
    EXPECT_EQ(Terms(sum), (Table<P>{{{1}, 2}, {{}, 3}}));
    EXPECT_EQ(sum.symbol, KindInfo<P>::letter);
}

TYPED_TEST(PolyKinds, DifferenceTakesTheRightOperandsLetter) {
    using P = TypeParam;
    const P a = Make<P>({{{0}, 2}, {{1}, 1}}, 'a');
    const P b = Make<P>({{{1}, 1}, {{}, 3}}, 'b');
    const Table<P> expected{{{0}, 2}, {{}, -3}};

    const P d = a - b;
    EXPECT_EQ(Terms(d), expected);
    EXPECT_EQ(d.symbol, 'b');

    const P from_temporary = a - P(b);
    EXPECT_EQ(Terms(from_temporary), expected);
    EXPECT_EQ(from_temporary.symbol, 'b');

    P in_place(a);
    in_place -= b;
    EXPECT_EQ(Terms(in_place), expected);
    EXPECT_EQ(in_place.symbol, 'a');

    EXPECT_TRUE((a - a).empty());
    P self(a);
    self -= self;
    EXPECT_TRUE(self.empty());
    EXPECT_EQ(self.symbol, 'a');
}

TEST(MixedCoefficients, SumsDifferencesAndProductsAreReal) {
    const BinaryIntPoly i = Make<BinaryIntPoly>({{{0}, 3}, {{}, 1}});
    const BinaryPoly r = Make<BinaryPoly>({{{0}, 0.5}, {{1}, 2.0}});

    const auto sum = i + r;
    static_assert(std::is_same_v<decltype(sum), const BinaryPoly>);
    EXPECT_EQ(Terms(sum), (Table<BinaryPoly>{{{0}, 3.5}, {{1}, 2.0}, {{}, 1.0}}));

    const auto left_int = i - r;
    static_assert(std::is_same_v<decltype(left_int), const BinaryPoly>);
    EXPECT_EQ(Terms(left_int), (Table<BinaryPoly>{{{0}, 2.5}, {{1}, -2.0}, {{}, 1.0}}));
    const auto right_int = r - i;
    static_assert(std::is_same_v<decltype(right_int), const BinaryPoly>);
    EXPECT_EQ(Terms(right_int), (Table<BinaryPoly>{{{0}, -2.5}, {{1}, 2.0}, {{}, -1.0}}));

    const auto product = i * r;
    static_assert(std::is_same_v<decltype(product), const BinaryPoly>);
    EXPECT_EQ(Terms(product), (Table<BinaryPoly>{{{0}, 2.0}, {{0, 1}, 6.0}, {{1}, 2.0}}));
}

// ---------------------------------------------------------------- scalar products

TYPED_TEST(PolyKinds, NegligibleFactorGivesEmptyResultWithDefaultLetter) {
    using P = TypeParam;
    using Real = typename P::Traits::Real;
    const P p = Make<P>({{{0}, 3}, {{}, 1}}, 'y');
    for (double f : {0.0, -0.0, 1e-10, -1e-10, kNaN}) {
        SCOPED_TRACE(f);
        const auto r = (p * f);
        static_assert(std::is_same_v<std::decay_t<decltype(r)>, Real>);
        EXPECT_TRUE(r.empty());
        EXPECT_EQ(r.symbol, KindInfo<P>::letter);
    }
    const auto r = (p * 0);
    static_assert(std::is_same_v<std::decay_t<decltype(r)>, P>);
    EXPECT_TRUE(r.empty());
    EXPECT_EQ(r.symbol, KindInfo<P>::letter);
    EXPECT_TRUE((P() * 2).empty());
}

TYPED_TEST(PolyKinds, ScalarProductResultKinds) {
    using P = TypeParam;
    using Real = typename P::Traits::Real;
    const P p = Make<P>({{{0}, 3}, {{0, 1}, -2}}, 'y');

    const auto by_int = (p * 2);
    static_assert(std::is_same_v<std::decay_t<decltype(by_int)>, P>);
    EXPECT_EQ(Terms(by_int), (Table<P>{{{0}, 6}, {{0, 1}, -4}}));
    EXPECT_EQ(by_int.symbol, KindInfo<P>::letter);

    const auto by_real = (p * 0.5);
    static_assert(std::is_same_v<std::decay_t<decltype(by_real)>, Real>);
    EXPECT_EQ(Terms(by_real), (Table<Real>{{{0}, 1.5}, {{0, 1}, -1.0}}));
    EXPECT_EQ(by_real.symbol, KindInfo<P>::letter);

    EXPECT_EQ(Terms(p), (Table<P>{{{0}, 3}, {{0, 1}, -2}}));
}

TYPED_TEST(RealPoly, ScalarProductLeavesOutProductsThatCountAsZero) {
    using P = TypeParam;
    const P p = Make<P>({{{0}, 1.0}, {{1}, 0.5}});
    EXPECT_EQ(Terms((p * 1.5e-10)), (Table<P>{{{0}, 1.5e-10}}));
    EXPECT_TRUE((Make<P>({{{0}, 1e-6}}) * 1e-5).empty());
}

TYPED_TEST(RealPoly, InPlaceScalarProductSkipsTheZeroTest) {
    using P = TypeParam;
    P tiny = Make<P>({{{0}, 1e-6}, {{1}, 1.0}}, 'y');
    tiny *= 1e-5;
    ASSERT_EQ(tiny.size(), 2u);
    EXPECT_DOUBLE_EQ(tiny.find(Key<P>({0}))->second, 1e-11);
    EXPECT_DOUBLE_EQ(tiny.find(Key<P>({1}))->second, 1e-5);
    EXPECT_EQ(tiny.symbol, 'y');

    P nan = Make<P>({{{0}, 2.0}, {{}, -1.0}});
    nan *= kNaN;
    ASSERT_EQ(nan.size(), 2u);
    for (const auto& [m, c] : nan.terms) EXPECT_TRUE(std::isnan(c));

    for (double f : {0.0, 1e-10, -1e-10}) {
        SCOPED_TRACE(f);
        P p = Make<P>({{{0}, 2.0}, {{}, -1.0}}, 'y');
        p *= f;
        EXPECT_TRUE(p.empty());
        EXPECT_EQ(p.symbol, 'y');
    }
}

TYPED_TEST(IntPoly, InPlaceScalarProduct) {
    using P = TypeParam;
    P p = Make<P>({{{0}, 3}, {{}, -1}}, 'y');
    p *= -2;
    EXPECT_EQ(Terms(p), (Table<P>{{{0}, -6}, {{}, 2}}));
    EXPECT_EQ(p.symbol, 'y');
    p *= 0;
    EXPECT_TRUE(p.empty());
    EXPECT_EQ(p.symbol, 'y');
}

// ---------------------------------------------------------------- division

TYPED_TEST(PolyKinds, DivisionIsAlwaysReal) {
    using P = TypeParam;
    using Real = typename P::Traits::Real;
    const P p = Make<P>({{{0}, 3}, {{1}, -2}, {{2}, 1}}, 'y');

    const auto half = (p / 2.0);
    static_assert(std::is_same_v<std::decay_t<decltype(half)>, Real>);
    EXPECT_EQ(Terms(half), (Table<Real>{{{0}, 1.5}, {{1}, -1.0}, {{2}, 0.5}}));
    EXPECT_EQ(half.symbol, KindInfo<P>::letter);

    // Quotients that count as zero are left out.
    EXPECT_EQ(Terms((p / 1.5e10)), (Table<Real>{{{0}, 3.0 / 1.5e10}, {{1}, -2.0 / 1.5e10}}));

    const auto by_zero = (p / 0.0);
    EXPECT_EQ(Terms(by_zero), (Table<Real>{{{0}, kInf}, {{1}, -kInf}, {{2}, kInf}}));

    const auto by_nan = (p / kNaN);
    ASSERT_EQ(by_nan.size(), 3u);
    for (const auto& [m, c] : by_nan.terms) EXPECT_TRUE(std::isnan(c));
}

TYPED_TEST(RealPoly, InPlaceDivisionErasesVanishingTermsAndDividesTheRestOnce) {
    using P = TypeParam;
    // Many sizes and erasure patterns, so that erasures shift entries of the
    // open-addressing map across the end of its bucket array too.
    for (uint32_t n = 1; n <= 200; ++n) {
        for (uint32_t period = 2; period <= 4; ++period) {
            P p;
            p.symbol = 'y';
            Table<P> expected;
            for (uint32_t i = 0; i < n; ++i) {
                const auto key = i % 5 == 4 ? Key<P>({i, i + 1000}) : Key<P>({i});
                if (i % period == 0) {
                    p.Accumulate(key, 5e-8);
                } else {
                    p.Accumulate(key, i + 1.0);
                    expected.emplace(Indices(key.begin(), key.end()), (i + 1.0) / 1000.0);
                }
            }
            (p /= 1000.0);
            ASSERT_EQ(Terms(p), expected) << n << " terms, every " << period << "th vanishing";
            EXPECT_EQ(p.symbol, 'y');
        }
    }

    P by_zero = Make<P>({{{0}, 2.0}, {{1}, -2.0}});
    (by_zero /= 0.0);
    EXPECT_EQ(Terms(by_zero), (Table<P>{{{0}, kInf}, {{1}, -kInf}}));
}

TYPED_TEST(IntPoly, FloorDivTruncatesTowardZero) {
    using P = TypeParam;
    struct Case {
        int c, d, quotient;  // quotient 0: the term is left out
    };
    const Case cases[] = {{7, 2, 3},
                          {-7, 2, -3},
                          {1, 2, 0},
                          {-1, 2, 0},
                          {7, -2, -3},
                          {-7, -2, 3},
                          {6, 3, 2},
                          {INT_MAX, -1, -INT_MAX},
                          {INT_MIN, -1, INT_MIN},
                          {INT_MIN, 1, INT_MIN},
                          {INT_MIN, 2, INT_MIN / 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.c) + " / " + std::to_string(c.d));
        // The constant d always divides to 1 and stays.
        const P p = Make<P>({{{0}, c.c}, {{}, c.d}}, 'y');
        const P r = FloorDiv(p, c.d);
        Table<P> expected{{{}, 1}};
        if (c.quotient != 0) expected.emplace(Indices{0}, c.quotient);
        EXPECT_EQ(Terms(r), expected);
        EXPECT_EQ(r.symbol, KindInfo<P>::letter);
    }
}

TYPED_TEST(IntPoly, FloorDivByZeroThrows) {
    using P = TypeParam;
    const P p = Make<P>({{{0}, 7}});
    ExpectThrowMessage<tarvok::DivisionByZero>([&] { (void)FloorDiv(p, 0); },
                                               "integer division or modulo by zero");
    EXPECT_THROW((void)FloorDiv(P(), 0), tarvok::DivisionByZero);
    EXPECT_THROW((void)tarvok::coef::FloorDiv(5, 0), tarvok::DivisionByZero);
    EXPECT_EQ(Terms(p), (Table<P>{{{0}, 7}}));
}

// ---------------------------------------------------------------- products and powers

TYPED_TEST(PolyKinds, ProductFollowsTheVariableDomain) {
    using P = TypeParam;
    const P x_plus_1 = Make<P>({{{0}, 1}, {{}, 1}}, 'a');
    const P x_minus_1 = Make<P>({{{0}, 1}, {{}, -1}}, 'b');
    const P product = x_plus_1 * x_minus_1;
    if constexpr (P::is_binary) {
        EXPECT_EQ(Terms(product), (Table<P>{{{0}, 1}, {{}, -1}}));  // x x = x
    } else {
        EXPECT_TRUE(product.empty());  // s s = 1
    }
    EXPECT_EQ(product.symbol, KindInfo<P>::letter);
    EXPECT_TRUE((P() * x_plus_1).empty());
    EXPECT_TRUE((x_plus_1 * P()).empty());

    const P a = Make<P>({{{0, 1}, 2}, {{2}, 3}});
    const P b = Make<P>({{{1, 2}, -1}, {{}, 2}});
    if constexpr (P::is_binary) {
        EXPECT_EQ(Terms(a * b), (Table<P>{{{0, 1, 2}, -2}, {{0, 1}, 4}, {{1, 2}, -3}, {{2}, 6}}));
    } else {
        EXPECT_EQ(Terms(a * b), (Table<P>{{{0, 2}, -2}, {{0, 1}, 4}, {{1}, -3}, {{2}, 6}}));
    }
}

TYPED_TEST(RealPoly, ProductLeavesOutPairsThatCountAsZero) {
    using P = TypeParam;
    const P a = Make<P>({{{0}, 1e-6}, {{1}, 1.0}});
    const P b = Make<P>({{{2}, 1e-5}, {{}, 1.0}});
    EXPECT_EQ(Terms(a * b), (Table<P>{{{0}, 1e-6}, {{1, 2}, 1e-5}, {{1}, 1.0}}));
}

TYPED_TEST(PolyKinds, InPlaceProductReadsTheUnchangedOperand) {
    using P = TypeParam;
    P p = Make<P>({{{0}, 1}, {{}, 1}}, 'y');
    p *= p;
    if constexpr (P::is_binary) {
        EXPECT_EQ(Terms(p), (Table<P>{{{0}, 3}, {{}, 1}}));
    } else {
        EXPECT_EQ(Terms(p), (Table<P>{{{0}, 2}, {{}, 2}}));
    }
    EXPECT_EQ(p.symbol, 'y');
}

TYPED_TEST(PolyKinds, Power) {
    using P = TypeParam;
    const P p = Make<P>({{{0}, 1}, {{1}, 1}}, 'y');

    for (const P& base : {p, P()}) {
        const P zeroth = pow(base, 0);
        EXPECT_EQ(Terms(zeroth), (Table<P>{{{}, 1}}));
        EXPECT_EQ(zeroth.symbol, KindInfo<P>::letter);
    }

    const P first = pow(p, 1);
    EXPECT_EQ(Terms(first), Terms(p));
    EXPECT_EQ(first.symbol, 'y');

    const P third = pow(p, 3);
    if constexpr (P::is_binary) {
        EXPECT_EQ(Terms(third), (Table<P>{{{0}, 1}, {{1}, 1}, {{0, 1}, 6}}));
    } else {
        EXPECT_EQ(Terms(third), (Table<P>{{{0}, 4}, {{1}, 4}}));
    }
    EXPECT_EQ(third.symbol, 'y');
    EXPECT_TRUE(pow(P(), 4).empty());
}

// ================================================================= 32-bit wraparound

TEST(IntegerArithmetic, WrapsAround) {
    using namespace tarvok::coef;
    EXPECT_EQ(Add(INT_MAX, 1), INT_MIN);
    EXPECT_EQ(Add(INT_MIN, -1), INT_MAX);
    EXPECT_EQ(Mul(65536, 65536), 0);
    EXPECT_EQ(Mul(INT_MAX, 2), -2);
    EXPECT_EQ(Mul(INT_MIN, -1), INT_MIN);
    EXPECT_EQ(Neg(INT_MIN), INT_MIN);
    EXPECT_EQ(Neg(INT_MAX), -INT_MAX);
    EXPECT_EQ(FloorDiv(INT_MIN, -1), INT_MIN);
}

TYPED_TEST(IntPoly, CoefficientsWrapAround) {
    using P = TypeParam;
    P p = Make<P>({{{0}, INT_MAX}});
    p.Accumulate(Key<P>({0}), 1);
    EXPECT_EQ(Terms(p), (Table<P>{{{0}, INT_MIN}}));

    P c(INT_MAX);
    c.AddConstant(1);
    EXPECT_EQ(c.constant(), INT_MIN);

    EXPECT_EQ(Terms(Make<P>({{{1}, INT_MAX}}) + Make<P>({{{1}, INT_MAX}})), (Table<P>{{{1}, -2}}));
    EXPECT_EQ(Terms(-Make<P>({{{1}, INT_MIN}})), (Table<P>{{{1}, INT_MIN}}));
    EXPECT_EQ(Terms((0 - Make<P>({{{1}, INT_MIN}}))), (Table<P>{{{1}, INT_MIN}}));

    // Products that wrap to 0 leave nothing behind.
    const P big = Make<P>({{{0}, 65536}, {{1}, 1}});
    EXPECT_EQ(Terms(big * Make<P>({{{2}, 65536}})), (Table<P>{{{1, 2}, 65536}}));
    EXPECT_EQ(Terms((big * 65536)), (Table<P>{{{1}, 65536}}));
    EXPECT_TRUE(pow(Make<P>({{{0}, 65536}}), 2).empty());
}

TYPED_TEST(IntPoly, InPlaceProductThatWrapsToZeroStoresNoZero) {
    using P = TypeParam;
    for (uint32_t n = 1; n <= 200; ++n) {
        for (uint32_t period = 2; period <= 4; ++period) {
            P p;
            Table<P> expected;
            for (uint32_t i = 0; i < n; ++i) {
                const auto key = i % 5 == 4 ? Key<P>({i, i + 1000}) : Key<P>({i});
                if (i % period == 0) {
                    p.Accumulate(key, 65536);  // 2^32 wraps to 0
                } else {
                    p.Accumulate(key, static_cast<int>(i) + 1);
                    expected.emplace(Indices(key.begin(), key.end()),
                                     (static_cast<int>(i) + 1) * 65536);
                }
            }
            p *= 65536;
            ASSERT_EQ(Terms(p), expected) << n << " terms, every " << period << "th wrapping";
        }
    }
}

// ================================================================= conversions

TYPED_TEST(RealPoly, ToIntPolyTruncatesTowardZero) {
    using P = TypeParam;
    using IntP = typename P::Traits::Int;
    const P p = Make<P>({{{0}, 0.7}, {{1}, 2.9}, {{2}, -2.9}, {{}, -0.2}, {{0, 1}, -7.0}}, 'y');
    const IntP r = p.ToIntPoly();
    EXPECT_EQ(Terms(r), (Table<IntP>{{{1}, 2}, {{2}, -2}, {{0, 1}, -7}}));
    EXPECT_EQ(r.symbol, KindInfo<IntP>::letter);
    EXPECT_TRUE(P().ToIntPoly().empty());
}

TYPED_TEST(RealPoly, ToIntPolyRefusesUnrepresentableCoefficients) {
    using P = TypeParam;
    EXPECT_THROW((void)Make<P>({{{0}, 1.0}, {{1}, kNaN}}).ToIntPoly(), std::invalid_argument);
    for (double bad : {kInf, -kInf, 2147483648.0, -2147483649.0, 1e300}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW((void)Make<P>({{{0}, 1.0}, {{1}, bad}}).ToIntPoly(), std::overflow_error);
    }
    EXPECT_EQ(Terms(Make<P>({{{1}, 2147483647.5}, {{2}, -2147483648.5}}).ToIntPoly()),
              (Table<typename P::Traits::Int>{{{1}, INT_MAX}, {{2}, INT_MIN}}));
}

TEST(TruncateToInt, RangeAndRefusals) {
    using tarvok::coef::TruncateToInt;
    const std::vector<std::pair<double, int>> ok{{2.9, 2},
                                                 {-2.9, -2},
                                                 {0.7, 0},
                                                 {-0.0, 0},
                                                 {2147483647.0, INT_MAX},
                                                 {2147483647.99, INT_MAX},
                                                 {-2147483648.0, INT_MIN},
                                                 {-2147483648.99, INT_MIN}};
    for (const auto& [v, t] : ok) EXPECT_EQ(TruncateToInt(v), t) << v;
    EXPECT_THROW(TruncateToInt(kNaN), std::invalid_argument);
    for (double v : {kInf, -kInf, 2147483648.0, -2147483649.0, 4294967296.0, -1e20}) {
        EXPECT_THROW(TruncateToInt(v), std::overflow_error) << v;
    }
}

TYPED_TEST(IntPoly, IntegerToRealConversion) {
    using P = TypeParam;
    using Real = typename P::Traits::Real;
    const P p = Make<P>({{{0, 1}, 3}, {{}, -1}, {{2}, INT_MIN}}, 'y');
    const Real r(p);
    EXPECT_EQ(Terms(r), (Table<Real>{{{0, 1}, 3.0}, {{}, -1.0}, {{2}, -2147483648.0}}));
    EXPECT_EQ(r.symbol, KindInfo<Real>::letter);
    EXPECT_TRUE(Real(P()).empty());
}

TYPED_TEST(IntPoly, ConvertingAssignmentReplacesTermsAndKeepsTheLetter) {
    using P = TypeParam;
    using Real = typename P::Traits::Real;
    P target = Make<P>({{{5}, 9}, {{}, 4}}, 'y');
    target = Make<Real>({{{0}, 0.7}, {{1}, 2.9}, {{2}, -2.9}, {{}, -0.2}}, 'z');
    EXPECT_EQ(Terms(target), (Table<P>{{{1}, 2}, {{2}, -2}}));
    EXPECT_EQ(target.symbol, 'y');

    target = Real();
    EXPECT_TRUE(target.empty());
    EXPECT_THROW(target = Make<Real>({{{0}, kNaN}}), std::invalid_argument);
    EXPECT_THROW(target = Make<Real>({{{0}, 1e10}}), std::overflow_error);
}

// ================================================================= logical operators

TYPED_TEST(BinaryLogic, Identities) {
    using P = TypeParam;
    const P x = Make<P>({{{0}, 1}});
    const P one(1);
    EXPECT_EQ(Terms((x | x)), Terms(x));
    EXPECT_TRUE((x ^ x).empty());
    EXPECT_EQ(Terms((1 - (1 - x))), Terms(x));
    EXPECT_EQ(Terms((one | x)), (Table<P>{{{}, 1}}));
    EXPECT_EQ(Terms((one ^ x)), (Table<P>{{{}, 1}, {{0}, -1}}));

    const P a = Make<P>({{{0, 1}, 2}, {{2}, -1}, {{}, 3}}, 'y');
    for (const P& r : {(P() | a), (P() ^ a), (a | P()), (a ^ P())}) {
        EXPECT_EQ(Terms(r), Terms(a));
        EXPECT_EQ(r.symbol, 'q');
    }
}

TYPED_TEST(BinaryLogic, TextForms) {
    using P = TypeParam;
    const P x = Make<P>({{{0}, 1}});
    const P y = Make<P>({{{1}, 1}});
    EXPECT_EQ(Text((x | y)), "- q_0 q_1 + q_0 + q_1");
    EXPECT_EQ(Text((x ^ y)), "- 2 q_0 q_1 + q_0 + q_1");
    EXPECT_EQ(Text((1 - x)), "- q_0 + 1");
}

TYPED_TEST(BinaryLogic, Letters) {
    using P = TypeParam;
    const P a = Make<P>({{{0}, 1}}, 'a');
    const P b = Make<P>({{{1}, 1}}, 'b');
    EXPECT_EQ((a | b).symbol, 'q');
    EXPECT_EQ((a ^ b).symbol, 'q');
    EXPECT_EQ((1 - a).symbol, 'a');
    P or_target(a);
    (or_target |= b);
    EXPECT_EQ(or_target.symbol, 'a');
    P xor_target(a);
    (xor_target ^= b);
    EXPECT_EQ(xor_target.symbol, 'a');
}

TYPED_TEST(BinaryLogic, InPlaceFormsReadTheValueBeforeTheChange) {
    using P = TypeParam;
    P a = Make<P>({{{0}, 1}});
    (a |= a);
    EXPECT_EQ(Terms(a), (Table<P>{{{0}, 1}}));
    P b = Make<P>({{{0}, 1}});
    (b ^= b);
    EXPECT_TRUE(b.empty());
}

// Checked against the truth tables at every 0/1 assignment; the in-place forms
// must reach the same polynomial as the plain ones.
TYPED_TEST(BinaryLogic, TruthTables) {
    using P = TypeParam;
    const P x0 = Make<P>({{{0}, 1}});
    const P x1 = Make<P>({{{1}, 1}});
    const P x2 = Make<P>({{{2}, 1}});
    const std::vector<P> operands{P(), P(1), x0, x0 * x1, (x1 | x2), (1 - (x0 ^ x2))};
    const auto assignments = Assignments(3, {0, 1});
    for (std::size_t i = 0; i < operands.size(); ++i) {
        for (std::size_t j = 0; j < operands.size(); ++j) {
            SCOPED_TRACE(Text(operands[i]) + " with " + Text(operands[j]));
            const P& a = operands[i];
            const P& b = operands[j];
            const P o = (a | b), x = (a ^ b), n = (1 - a);
            P oa(a), xa(a);
            (oa |= b);
            (xa ^= b);
            EXPECT_TRUE(oa == o);
            EXPECT_TRUE(xa == x);
            for (const auto& v : assignments) {
                const bool va = a.Evaluate(v) != 0, vb = b.Evaluate(v) != 0;
                EXPECT_EQ(o.Evaluate(v), (va || vb) ? 1 : 0);
                EXPECT_EQ(x.Evaluate(v), (va != vb) ? 1 : 0);
                EXPECT_EQ(n.Evaluate(v), va ? 0 : 1);
            }
        }
    }
}

TEST(BinaryLogicReal, SumsWithinToleranceAreRemoved) {
    // 1.5e-10 + 1.4 - 1.5e-10 * 1.4: the x0 coefficient ends at -6e-11.
    const BinaryPoly a = Make<BinaryPoly>({{{0}, 1.5e-10}});
    const BinaryPoly r = (a | BinaryPoly(1.4));
    EXPECT_EQ(Terms(r), (Table<BinaryPoly>{{{}, 1.4}}));
}

// ================================================================= text form

struct TextCase {
    const char* name;
    std::function<std::string()> render;
    const char* expected;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class PolyText : public ::testing::TestWithParam<TextCase> {};

TEST_P(PolyText, Renders) { EXPECT_EQ(GetParam().render(), GetParam().expected); }

template <class P>
std::function<std::string()> Render(
    std::initializer_list<std::pair<Indices, typename P::Coef>> terms, char symbol = 0) {
    const P p = Make<P>(terms, symbol);
    return [p] { return Text(p); };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PolyText,
    ::testing::Values(
        TextCase{"EmptyBinary", Render<BinaryPoly>({}), "0"},
        TextCase{"EmptyBinaryInt", Render<BinaryIntPoly>({}), "0"},
        TextCase{"EmptyIsing", Render<IsingPoly>({}), "0"},
        TextCase{"EmptyIsingInt", Render<IsingIntPoly>({}), "0"},
        TextCase{"RealConstant", Render<BinaryPoly>({{{}, -2.5}}), "-2.5"},
        TextCase{"IntConstantOne", Render<BinaryIntPoly>({{{}, 1}}), "1"},
        TextCase{"IsingConstantMinusOne", Render<IsingPoly>({{{}, -1.0}}), "-1"},
        TextCase{"IntConstantMin", Render<IsingIntPoly>({{{}, INT_MIN}}), "-2147483648"},
        TextCase{"ConstantAfterVariable", Render<BinaryPoly>({{{0}, 1.0}, {{}, -2.5}}), "q_0 - 2.5"},
        TextCase{"ConstantOneAfterVariable", Render<BinaryIntPoly>({{{0}, 1}, {{}, 1}}), "q_0 + 1"},
        TextCase{"ConstantMinusOneAfterVariable", Render<BinaryPoly>({{{0}, 1.0}, {{}, -1.0}}),
                 "q_0 - 1"},
        TextCase{"NearOneConstant", Render<BinaryPoly>({{{0}, 1.0}, {{}, 1.00000000001}}),
                 "q_0 + 1"},
        TextCase{"NearMinusOneConstant", Render<BinaryPoly>({{{0}, 1.0}, {{}, -1.00000000001}}),
                 "q_0 - 1"},
        TextCase{"LeadingMinusVariable", Render<BinaryPoly>({{{3}, -1.0}}), "- q_3"},
        TextCase{"LeadingNegativeCoefficient", Render<BinaryPoly>({{{0, 1}, -4.0}, {{2}, 1.0}}),
                 "- 4 q_0 q_1 + q_2"},
        TextCase{"NearOneCoefficient", Render<BinaryPoly>({{{0}, 1.00000000001}}), "q_0"},
        TextCase{"NearMinusOneCoefficient", Render<BinaryPoly>({{{0}, -1.00000000001}}), "- q_0"},
        TextCase{"IntegralReal", Render<BinaryPoly>({{{0}, 2.0}}), "2 q_0"},
        TextCase{"Fraction", Render<BinaryPoly>({{{0}, 0.5}}), "0.5 q_0"},
        TextCase{"SixSignificantDigits", Render<BinaryPoly>({{{10}, 1234567.0}, {{2}, 0.00001}}),
                 "1e-05 q_2 + 1.23457e+06 q_10"},
        TextCase{"HundredThousand", Render<BinaryPoly>({{{0}, 100000.0}}), "100000 q_0"},
        TextCase{"Million", Render<BinaryPoly>({{{0}, 1000000.0}}), "1e+06 q_0"},
        TextCase{"IntAllDigits", Render<BinaryIntPoly>({{{0}, 1234567}}), "1234567 q_0"},
        TextCase{"IntMinCoefficient", Render<IsingIntPoly>({{{0}, INT_MIN}, {{}, 1}}),
                 "- 2147483648 s_0 + 1"},
        TextCase{"NumericIndexOrder", Render<BinaryPoly>({{{10}, 1.0}, {{2}, 1.0}}), "q_2 + q_10"},
        TextCase{"UnsignedIndexOrder",
                 Render<BinaryIntPoly>({{{4294967295u}, 1}, {{5}, 1}, {{2147483648u}, 1}}),
                 "q_5 + q_2147483648 + q_4294967295"},
        TextCase{"KeyOrder",
                 Render<BinaryPoly>(
                     {{{}, 1.0}, {{3}, 1.0}, {{1, 2}, 1.0}, {{0, 5}, 1.0}, {{0, 1, 2}, 1.0}}),
                 "q_0 q_1 q_2 + q_0 q_5 + q_1 q_2 + q_3 + 1"},
        TextCase{"WorkedBinary",
                 Render<BinaryPoly>({{{}, 3.0}, {{0}, -1.0}, {{1}, 0.5}, {{0, 2}, 2.0}}),
                 "2 q_0 q_2 - q_0 + 0.5 q_1 + 3"},
        TextCase{"WorkedIsingInt", Render<IsingIntPoly>({{{}, -1}, {{2}, 1}, {{0, 1}, -3}}),
                 "- 3 s_0 s_1 + s_2 - 1"},
        TextCase{"OwnLetter", Render<BinaryPoly>({{{0, 1}, 1.0}}, 'y'), "y_0 y_1"},
        TextCase{"LargeIndices", Render<IsingPoly>({{{4294967295u, 0, 7, 3, 1}, 2.0}}),
                 "2 s_0 s_1 s_3 s_7 s_4294967295"},
        TextCase{"StoredNegligibleCoefficient",
                 [] {
                     // The in-place scalar product may leave a coefficient that
                     // counts as zero; it writes nothing, its separator still goes out.
                     BinaryPoly p = Make<BinaryPoly>({{{0}, 1.0}, {{1}, 1e-6}});
                     p *= 1e-5;
                     return Text(p);
                 },
                 "1e-05 q_0 + "}),
    [](const auto& info) { return std::string(info.param.name); });

// Enough terms to take the sort off its small-range path; an entry compared
// with itself must not be taken for a duplicated key.
TEST(PolyTextOrder, ManyTerms) {
    BinaryPoly p;
    std::string quadratic, linear;
    for (uint32_t i = 0; i < 60; ++i) {
        p.Accumulate(Binary::Single(i), 1.0);
        linear += " + q_" + std::to_string(i);
    }
    for (uint32_t i = 0; i < 30; ++i) {
        p.Accumulate(Binary{i, i + 1}, 2.0);
        quadratic +=
            (i == 0 ? "2 q_" : " + 2 q_") + std::to_string(i) + " q_" + std::to_string(i + 1);
    }
    p.AddConstant(3.0);
    EXPECT_EQ(Text(p), quadratic + linear + " + 3");
}

TEST(PolyTextSymbols, PrintingLeavesThePrintSymbolsAlone) {
    const BinaryPoly p = Make<BinaryPoly>({{{0, 1}, 1.0}}, 'y');
    EXPECT_EQ(Text(p), "y_0 y_1");
    std::ostringstream monomial;
    monomial << Binary{0, 1};
    EXPECT_EQ(monomial.str(), "x_0 x_1");

    const IsingPoly z = Make<IsingPoly>({{{0}, 2.0}, {{}, 1.0}}, 'z');
    EXPECT_EQ(Text(z), "2 z_0 + 1");
    EXPECT_EQ(Ising::print_symbol, 's');
    EXPECT_EQ(IsingPoly().symbol, 's');
}

TEST(PolyTextSymbols, UsesTheStreamsNumberFormatButDecimalIndices) {
    std::ostringstream os;
    os << std::hex;
    os << Make<IsingIntPoly>({{{10}, 26}, {{}, 255}});
    EXPECT_EQ(os.str(), "1a s_10 + ff");
    EXPECT_TRUE(os.flags() & std::ios::hex);

    std::ostringstream precise;
    precise.precision(3);
    precise << Make<BinaryPoly>({{{12}, 3.14159}});
    EXPECT_EQ(precise.str(), "3.14 q_12");
    EXPECT_EQ(precise.precision(), 3);
}

// ================================================================= evaluation

TYPED_TEST(PolyKinds, EvaluateEdgeCases) {
    using P = TypeParam;
    EXPECT_EQ(P().Evaluate({}), 0);
    EXPECT_EQ(P().Evaluate({1, 1, 1}), 0);
    EXPECT_EQ(P(3).Evaluate({}), 3);

    const P q5 = Make<P>({{{5}, 1}});
    ExpectThrowMessage<std::out_of_range>(
        [&] {
            (void)q5.Evaluate({1, 1, 1, 1, 1});
        },
        "list size is too small");
    EXPECT_EQ(q5.Evaluate({0, 0, 0, 0, 0, 7}), 7);
    ExpectThrowMessage<std::out_of_range>(
        [&] {
            (void)Make<P>({{{3}, 2}}).Evaluate({1, 1});
        },
        "list size is too small");

    // Values are multiplied as they come, whatever the domain.
    EXPECT_EQ(Make<P>({{{0, 1}, 2}}).Evaluate({3, 4}), 24);
    EXPECT_EQ(Make<P>({{{0}, 3}, {{1}, -3}}).Evaluate({1, 1}), 0);
}

TYPED_TEST(PolyKinds, EvaluateMultipliesValuesIn32Bits) {
    using P = TypeParam;
    const P p = Make<P>({{{0, 1}, 1}});
    EXPECT_EQ(p.Evaluate({65536, 65536}), 0);
    EXPECT_EQ(p.Evaluate({65536, 32768}), INT_MIN);
}

TEST(Evaluate, ResultTypes) {
    const auto ising = Make<IsingPoly>({{{0, 1}, 1.0}}).Evaluate({-1, 1});
    static_assert(std::is_same_v<decltype(ising), const double>);
    EXPECT_EQ(ising, -1.0);
    const auto binary_int = Make<BinaryIntPoly>({{{0}, 3}, {{1}, -3}}).Evaluate({1, 1});
    static_assert(std::is_same_v<decltype(binary_int), const int>);
    EXPECT_EQ(binary_int, 0);
    EXPECT_EQ(Make<BinaryPoly>({{{0}, 0.25}, {{}, 0.5}}).Evaluate({1}), 0.75);
}

TYPED_TEST(IntPoly, EvaluateSumWrapsAround) {
    using P = TypeParam;
    EXPECT_EQ(Make<P>({{{0}, INT_MAX}, {{}, 1}}).Evaluate({1}), INT_MIN);
    EXPECT_EQ(Make<P>({{{0}, INT_MAX}}).Evaluate({2}), -2);
}

// ================================================================= substitution

TYPED_TEST(PolyKinds, ReplaceMergesAndCancels) {
    using P = TypeParam;
    const P p = Make<P>({{{0, 1}, 1}, {{1}, 1}}, 'y');
    const P zero = p.Replace({{0, 0}});
    EXPECT_EQ(Terms(zero), (Table<P>{{{1}, 1}}));
    EXPECT_EQ(zero.symbol, KindInfo<P>::letter);
    EXPECT_EQ(Terms(p.Replace({{0, 1}})), (Table<P>{{{1}, 2}}));
    EXPECT_TRUE(p.Replace({{0, -1}}).empty());

    EXPECT_EQ(Terms(Make<P>({{{0, 1}, 2}, {{0}, 3}}).Replace({{1, 1}})), (Table<P>{{{0}, 5}}));
    EXPECT_TRUE(Make<P>({{{0, 1}, 2}, {{0}, -2}}).Replace({{1, 1}}).empty());
    EXPECT_EQ(Terms(p), (Table<P>{{{0, 1}, 1}, {{1}, 1}}));
}

TYPED_TEST(PolyKinds, ReplaceEdgeCases) {
    using P = TypeParam;
    const P p = Make<P>({{{0, 1}, 2}, {{2}, -3}, {{}, 1}}, 'y');

    const P same = p.Replace({});
    EXPECT_EQ(Terms(same), Terms(p));
    EXPECT_EQ(same.symbol, KindInfo<P>::letter);

    EXPECT_EQ(Terms(p.Replace({{7, 0}, {4294967295u, 5}})), Terms(p));

    EXPECT_EQ(Terms(p.Replace({{0, 2}, {1, 3}, {2, -1}})), (Table<P>{{{}, 16}}));
    EXPECT_TRUE(p.Replace({{0, 1}, {1, 1}, {2, 1}}).empty());  // 2 - 3 + 1

    // Keys built from the kept indices must be found like any other key.
    const P wide = Make<P>({{{0, 1, 2, 3, 4, 5}, 3}, {{0, 1, 3, 4, 5}, 1}});
    const P r = wide.Replace({{2, 2}});
    EXPECT_TRUE(r == Make<P>({{{0, 1, 3, 4, 5}, 7}}));
    EXPECT_NE(r.find(Key<P>({5, 4, 3, 1, 0})), r.end());
}

// Replacing some variables and then evaluating must agree with evaluating at
// once, over values outside the domain too.
TYPED_TEST(PolyKinds, ReplaceAgreesWithEvaluate) {
    using P = TypeParam;
    const P p = Make<P>(
        {{{0, 1, 2, 3}, 2}, {{0, 2}, -3}, {{1, 3}, 5}, {{2}, 7}, {{}, -4}, {{0, 1, 2, 3, 4}, 1}});
    for (const auto& v : Assignments(5, {-1, 0, 1, 2})) {
        const auto full = p.Evaluate(v);
        tarvok::IndexValueMap all, some;
        for (uint32_t i = 0; i < 5; ++i) all.emplace(i, v[i]);
        some.emplace(0, v[0]);
        some.emplace(3, v[3]);
        const P constant = p.Replace(all);
        ASSERT_TRUE(constant.IsNumber());
        EXPECT_EQ(constant.constant(), full);
        EXPECT_EQ(p.Replace(some).Evaluate(v), full);
    }
}

// ================================================================= change of variables

using DoubleTerms = std::map<Indices, double>;

template <class P>
DoubleTerms AsDouble(const P& p) {
    DoubleTerms out;
    for (const auto& [m, c] : p.terms) out.emplace(Indices(m.begin(), m.end()), c);
    return out;
}

struct ChangeCase {
    const char* name;
    std::function<DoubleTerms()> convert;
    DoubleTerms expected;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class ChangeDomain : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangeDomain, Expands) { EXPECT_EQ(GetParam().convert(), GetParam().expected); }

template <class P>
std::function<DoubleTerms()> Convert(
    std::initializer_list<std::pair<Indices, typename P::Coef>> terms, bool ascending) {
    const P p = Make<P>(terms);
    return [p, ascending] { return AsDouble(p.ChangeDomain(ascending)); };
}

DoubleTerms DegreeFiveExpansion(bool ascending) {
    DoubleTerms out;
    for (uint32_t mask = 0; mask < 32; ++mask) {
        Indices subset;
        for (uint32_t bit = 0; bit < 5; ++bit)
            if (mask & (1u << bit)) subset.push_back(bit);
        out.emplace(subset, !ascending && subset.size() % 2 == 1 ? -1.0 : 1.0);
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangeDomain,
    ::testing::Values(
        ChangeCase{"CubicToIsingAscending",
                   Convert<BinaryPoly>({{{0, 1, 2}, 8.0}}, true),
                   {{{}, 1},
                    {{0}, 1},
                    {{1}, 1},
                    {{2}, 1},
                    {{0, 1}, 1},
                    {{0, 2}, 1},
                    {{1, 2}, 1},
                    {{0, 1, 2}, 1}}},
        ChangeCase{"CubicToIsingDescending",
                   Convert<BinaryPoly>({{{0, 1, 2}, 8.0}}, false),
                   {{{}, 1},
                    {{0}, -1},
                    {{1}, -1},
                    {{2}, -1},
                    {{0, 1}, 1},
                    {{0, 2}, 1},
                    {{1, 2}, 1},
                    {{0, 1, 2}, -1}}},
        ChangeCase{"CubicToBinaryAscending",
                   Convert<IsingPoly>({{{0, 1, 2}, 1.0}}, true),
                   {{{0, 1, 2}, 8},
                    {{0, 1}, -4},
                    {{0, 2}, -4},
                    {{1, 2}, -4},
                    {{0}, 2},
                    {{1}, 2},
                    {{2}, 2},
                    {{}, -1}}},
        ChangeCase{"CubicToBinaryDescending",
                   Convert<IsingPoly>({{{0, 1, 2}, 1.0}}, false),
                   {{{0, 1, 2}, -8},
                    {{0, 1}, 4},
                    {{0, 2}, 4},
                    {{1, 2}, 4},
                    {{0}, -2},
                    {{1}, -2},
                    {{2}, -2},
                    {{}, 1}}},
        ChangeCase{"LinearToIsingAscending",
                   Convert<BinaryPoly>({{{0}, 2.0}, {{}, 3.0}}, true),
                   {{{0}, 1}, {{}, 4}}},
        ChangeCase{"LinearToIsingDescending",
                   Convert<BinaryPoly>({{{0}, 2.0}, {{}, 3.0}}, false),
                   {{{0}, -1}, {{}, 4}}},
        ChangeCase{"IntToIsing",
                   Convert<BinaryIntPoly>({{{0, 1}, 3}}, true),
                   {{{0, 1}, 0.75}, {{0}, 0.75}, {{1}, 0.75}, {{}, 0.75}}},
        ChangeCase{
            "IntLinearToIsing", Convert<BinaryIntPoly>({{{0}, 1}}, true), {{{0}, 0.5}, {{}, 0.5}}},
        ChangeCase{"IsingIntAscending",
                   Convert<IsingIntPoly>({{{0, 1}, 3}}, true),
                   {{{0, 1}, 12}, {{0}, -6}, {{1}, -6}, {{}, 3}}},
        ChangeCase{"IsingIntDescending",
                   Convert<IsingIntPoly>({{{0, 1}, 3}}, false),
                   {{{0, 1}, 12}, {{0}, -6}, {{1}, -6}, {{}, 3}}},
        ChangeCase{"CancellingTerms",
                   Convert<BinaryPoly>({{{0, 1}, 1.0}, {{0}, -0.5}, {{1}, -0.5}}, true),
                   {{{0, 1}, 0.25}, {{}, -0.25}}},
        ChangeCase{"QuadraticToIsing",
                   Convert<BinaryPoly>({{{0, 1}, 1.0}}, true),
                   {{{0, 1}, 0.25}, {{0}, 0.25}, {{1}, 0.25}, {{}, 0.25}}},
        ChangeCase{
            "LinearIsingAscending", Convert<IsingPoly>({{{0}, 1.0}}, true), {{{0}, 2}, {{}, -1}}},
        ChangeCase{
            "LinearIsingDescending", Convert<IsingPoly>({{{0}, 1.0}}, false), {{{0}, -2}, {{}, 1}}},
        ChangeCase{"QuadraticIsingAscending",
                   Convert<IsingPoly>({{{0, 1}, 1.0}}, true),
                   {{{0, 1}, 4}, {{0}, -2}, {{1}, -2}, {{}, 1}}},
        ChangeCase{"QuadraticIsingDescending",
                   Convert<IsingPoly>({{{0, 1}, 1.0}}, false),
                   {{{0, 1}, 4}, {{0}, -2}, {{1}, -2}, {{}, 1}}},
        ChangeCase{"NegligibleTerm", Convert<BinaryPoly>({{{0, 1}, 3e-10}}, true), {}},
        ChangeCase{"DegreeFiveAscending", Convert<BinaryPoly>({{{0, 1, 2, 3, 4}, 32.0}}, true),
                   DegreeFiveExpansion(true)},
        ChangeCase{"DegreeFiveDescending", Convert<BinaryPoly>({{{0, 1, 2, 3, 4}, 32.0}}, false),
                   DegreeFiveExpansion(false)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChangeDomainKinds, ResultKinds) {
    static_assert(std::is_same_v<decltype(BinaryPoly().ChangeDomain(true)), IsingPoly>);
    static_assert(std::is_same_v<decltype(BinaryIntPoly().ChangeDomain(true)), IsingPoly>);
    static_assert(std::is_same_v<decltype(IsingPoly().ChangeDomain(true)), BinaryPoly>);
    static_assert(std::is_same_v<decltype(IsingIntPoly().ChangeDomain(true)), BinaryIntPoly>);
}

TYPED_TEST(PolyKinds, ChangeDomainOfEmptyAndConstant) {
    using P = TypeParam;
    using R = typename P::Traits::Changed;
    for (bool ascending : {true, false}) {
        SCOPED_TRACE(ascending);
        const R empty = Make<P>({}, 'y').ChangeDomain(ascending);
        EXPECT_TRUE(empty.empty());
        EXPECT_EQ(empty.symbol, KindInfo<R>::letter);

        const R five = Make<P>({{{}, 5}}, 'y').ChangeDomain(ascending);
        EXPECT_EQ(AsDouble(five), (DoubleTerms{{{}, 5.0}}));
        EXPECT_EQ(five.symbol, KindInfo<R>::letter);
    }
}

// The converted polynomial takes the same value at every pair of
// corresponding assignments.
TYPED_TEST(PolyKinds, ChangeDomainPreservesValues) {
    using P = TypeParam;
    const P p =
        Make<P>({{{0, 1, 2, 3}, 5}, {{0, 2, 3}, -3}, {{1, 2}, 2}, {{3}, -7}, {{0}, 1}, {{}, 4}});
    for (bool ascending : {true, false}) {
        const auto q = p.ChangeDomain(ascending);
        using Q = std::decay_t<decltype(q)>;
        for (const auto& v : Assignments(4, DomainValues<P>())) {
            std::vector<int> w;
            for (int value : v) {
                if constexpr (P::is_binary) {
                    w.push_back(ascending ? 2 * value - 1 : 1 - 2 * value);  // s of x
                } else {
                    w.push_back(ascending ? (value + 1) / 2 : (1 - value) / 2);  // x of s
                }
            }
            static_assert(Q::is_binary != P::is_binary);
            EXPECT_NEAR(static_cast<double>(q.Evaluate(w)), static_cast<double>(p.Evaluate(v)),
                        1e-9)
                << ::testing::PrintToString(v) << " ascending " << ascending;
        }
    }
}

TYPED_TEST(PolyKinds, ChangeDomainRoundTrips) {
    using P = TypeParam;
    const P p = Make<P>({{{0, 1, 2}, 3}, {{1, 2}, -2}, {{0}, 1}, {{}, 6}});
    for (bool ascending : {true, false}) {
        const auto back = p.ChangeDomain(ascending).ChangeDomain(ascending);
        EXPECT_TRUE(p.Equals(back)) << ascending;
    }
    // The two correspondences are not inverse to each other: x0 comes back as
    // 1 - x0, s0 as -s0.
    const P x = Make<P>({{{0}, 1}});
    const auto other = x.ChangeDomain(true).ChangeDomain(false);
    if constexpr (P::is_binary) {
        EXPECT_EQ(AsDouble(other), (DoubleTerms{{{0}, -1.0}, {{}, 1.0}}));
    } else {
        EXPECT_EQ(AsDouble(other), (DoubleTerms{{{0}, -1.0}}));
    }
}

TEST(ChangeDomainLetters, SourceLetterIsNotCarriedOver) {
    EXPECT_EQ(Make<BinaryPoly>({{{0}, 1.0}}, 'y').ChangeDomain(true).symbol, 's');
    EXPECT_EQ(Make<IsingPoly>({{{0}, 1.0}}, 'y').ChangeDomain(true).symbol, 'q');
    EXPECT_EQ(Make<IsingIntPoly>({{{0}, 1}}, 'y').ChangeDomain(false).symbol, 'q');
}

TEST(ChangeDomainNaN, SpreadsToEveryExpansionTerm) {
    const IsingPoly r = Make<BinaryPoly>({{{0, 1}, kNaN}}).ChangeDomain(true);
    ASSERT_EQ(r.size(), 4u);
    for (const auto& [m, c] : r.terms) EXPECT_TRUE(std::isnan(c));
}

TYPED_TEST(PolyKinds, ChangeDomainRefusesDegreeThirtyTwo) {
    using P = TypeParam;
    Indices wide;
    for (uint32_t i = 0; i < 32; ++i) wide.push_back(i);
    const P p = Make<P>({{wide, 1}, {{0}, 1}});
    EXPECT_THROW((void)p.ChangeDomain(true), std::length_error);
    EXPECT_THROW((void)p.ChangeDomain(false), std::length_error);
    EXPECT_EQ(p.size(), 2u);
}

TEST(ChangeDomainWrap, IsingIntCoefficientsWrapAround) {
    // 4 * 2^30 wraps to 0 and is dropped; -2 * 2^30 is INT_MIN.
    const BinaryIntPoly r = Make<IsingIntPoly>({{{0, 1}, 1 << 30}}).ChangeDomain(true);
    EXPECT_EQ(Terms(r), (Table<BinaryIntPoly>{{{0}, INT_MIN}, {{1}, INT_MIN}, {{}, 1 << 30}}));
}

// ================================================================= symbol generator

TYPED_TEST(PolyKinds, SymbolGeneratorHandsOutConsecutiveVariables) {
    using P = TypeParam;
    using Generator = tarvok::SymbolGenerator2<typename P::Monomial, typename P::Coef>;
    Generator g;
    for (uint32_t i = 0; i < 3; ++i) {
        const P v = g.scalar();
        EXPECT_EQ(Terms(v), (Table<P>{{{i}, 1}}));
        EXPECT_EQ(v.symbol, KindInfo<P>::letter);
    }
    EXPECT_EQ(g.next_index(), 3u);

    Generator from5(5);
    EXPECT_EQ(Terms(from5.scalar()), (Table<P>{{{5}, 1}}));

    // A generator is a plain value: its copy hands out the same indices.
    Generator copy = from5;
    EXPECT_EQ(Terms(copy.scalar()), (Table<P>{{{6}, 1}}));
    EXPECT_EQ(Terms(from5.scalar()), (Table<P>{{{6}, 1}}));
}

TYPED_TEST(PolyKinds, SymbolGeneratorStopsAfterTheLastIndex) {
    using P = TypeParam;
    tarvok::SymbolGenerator2<typename P::Monomial, typename P::Coef> g(4294967295u);
    EXPECT_EQ(Terms(g.scalar()), (Table<P>{{{4294967295u}, 1}}));
    EXPECT_THROW(g.scalar(), std::overflow_error);
    EXPECT_THROW(g.scalar(), std::overflow_error);
    EXPECT_EQ(g.next_index(), 4294967296u);
}

TEST(SymbolGeneratorTake, ReservesRangesWithinTheIndexSpace) {
    tarvok::SymbolGenerator2<Binary, double> g(4294967290u);
    EXPECT_EQ(g.Take(0), 4294967290u);
    EXPECT_EQ(g.Take(4), 4294967290u);
    EXPECT_THROW(g.Take(3), std::overflow_error);
    EXPECT_EQ(g.next_index(), 4294967294u);
    EXPECT_EQ(g.Take(2), 4294967294u);
    EXPECT_THROW(g.Take(1), std::overflow_error);
}

TYPED_TEST(PolyKinds, AddTermAddsOne) {
    using P = TypeParam;
    P p = Make<P>({{{3}, -1}, {{1}, 2}});
    P& returned = p.AddTerm(Key<P>({3}));
    EXPECT_EQ(&returned, &p);
    EXPECT_EQ(Terms(p), (Table<P>{{{1}, 2}}));
    p.AddTerm(Key<P>({3}));
    p.AddTerm(Key<P>({1}));
    EXPECT_EQ(Terms(p), (Table<P>{{{1}, 3}, {{3}, 1}}));
}

TYPED_TEST(RealPoly, AddTermRemovesASumWithinTolerance) {
    using P = TypeParam;
    P p = Make<P>({{{3}, -1.00000000005}});
    p.AddTerm(Key<P>({3}));
    EXPECT_TRUE(p.empty());
}

}  // namespace
