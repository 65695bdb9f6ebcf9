// Degree reduction to quadratic polynomials.
//
// Exact results are pinned by tables of small cases (auxiliary numbering,
// coefficients, penalty weights, the substitution table afterwards). The law
// every reducer must keep, that the minimum over the auxiliary variables equals
// the input at every assignment of the input variables, is checked by brute
// force over all assignments for every method, kind and many random inputs.
#include "model/quadratizer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/poly.hpp"
#include "test_support.hpp"

namespace {

using tarvok::Binary;
using tarvok::BinaryIntPoly;
using tarvok::BinaryPoly;
using tarvok::Ising;
using tarvok::IsingIntPoly;
using tarvok::IsingPoly;
using tarvok::Quadratizer;
using tarvok::VariablePair;
using Method = tarvok::QuadratizationMethod;
using Indices = std::vector<uint32_t>;

// Every method value, the two unnamed ones included (4 has no Python name,
// the others fall back to the default reducer).
const std::vector<Method> kAllMethods{
    Method::ISHIKAWA_KZFD,     Method::SUBSTITUTION,   Method::SUBSTITUTION_KZFD, Method::ISHIKAWA,
    Method::SUBSTITUTION_FIFO, static_cast<Method>(9), static_cast<Method>(-3)};

// ---------------------------------------------------------------- building

struct Term {
    Indices vars;
    double coef;
};
using Terms = std::vector<Term>;

template <class P>
P Make(const Terms& terms) {
    P p;
    for (const auto& t : terms)
        p.Accumulate(typename P::Monomial(t.vars.begin(), t.vars.end()),
                     static_cast<typename P::Coef>(t.coef));
    return p;
}

Terms Join(std::initializer_list<Terms> parts) {
    Terms out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Terms Singles(const Indices& v, double c) {
    Terms out;
    for (uint32_t i : v) out.push_back({{i}, c});
    return out;
}

Terms Pairs(const Indices& v, double c) {
    Terms out;
    for (std::size_t i = 0; i < v.size(); ++i)
        for (std::size_t j = i + 1; j < v.size(); ++j) out.push_back({{v[i], v[j]}, c});
    return out;
}

// Each variable of v times y.
Terms Cross(const Indices& v, uint32_t y, double c) {
    Terms out;
    for (uint32_t i : v) out.push_back({{i, y}, c});
    return out;
}

Terms Scaled(Terms terms, double factor) {
    for (auto& t : terms) t.coef *= factor;
    return terms;
}

Indices Range(uint32_t first, uint32_t last) {
    Indices v;
    for (uint32_t i = first; i < last; ++i) v.push_back(i);
    return v;
}

template <class P>
void ExpectSamePoly(const P& actual, const P& expected) {
    EXPECT_TRUE(actual.Equals(expected))
        << "actual:   " << Text(actual) << "\nexpected: " << Text(expected);
    EXPECT_EQ(actual.symbol, P().symbol);
}

std::map<VariablePair, uint32_t> TableOf(const Quadratizer& q) {
    return {q.substitution_table.begin(), q.substitution_table.end()};
}

// Restores the process-wide multiplier even when an assertion fails.
struct MultiplierGuard {
    double saved = Quadratizer::substituion_multiplier;
    ~MultiplierGuard() { Quadratizer::substituion_multiplier = saved; }
};

// ---------------------------------------------------------------- brute force

// Value of a variable for a bit of an assignment: 0/1 or -1/+1.
template <class P>
constexpr int Low() {
    return P::is_binary ? 0 : -1;
}
template <class P>
int ValueOf(uint64_t assignment, uint32_t index) {
    return (assignment >> index) & 1 ? 1 : Low<P>();
}

template <class P>
using Acc = std::conditional_t<P::is_int, long long, double>;

template <class P>
Acc<P> EvaluateInputs(const P& p, uint64_t assignment) {
    Acc<P> sum = 0;
    for (const auto& [m, c] : p.terms) {
        Acc<P> t = c;
        for (uint32_t i : m) t *= ValueOf<P>(assignment, i);
        sum += t;
    }
    return sum;
}

// For every assignment of the input variables 0 .. inputs-1, the minimum of
// `reduced` over every assignment of its auxiliary variables (the indices from
// `inputs` up to `total`) must equal the value of `original`. The auxiliaries
// are walked in Gray-code order on the quadratic restriction, so all 2^aux
// assignments are visited at O(aux) each.
template <class P>
void ExpectMinimumLaw(const P& original, const P& reduced, uint32_t inputs, uint32_t total) {
    ASSERT_LE(reduced.Degree(), 2) << Text(reduced);
    ASSERT_LE(inputs, 16u);
    for (const auto& entry : original.terms)
        for (uint32_t i : entry.first) ASSERT_LT(i, inputs);
    // Auxiliaries of earlier reductions that this one does not use play no part.
    std::map<uint32_t, uint32_t> slot;
    for (const auto& entry : reduced.terms) {
        for (uint32_t i : entry.first) {
            ASSERT_LT(i, total) << Text(reduced);
            if (i >= inputs) slot.emplace(i, 0);
        }
    }
    ASSERT_LE(slot.size(), 22u);
    uint32_t aux = 0;
    for (auto& entry : slot) entry.second = aux++;

    using A = Acc<P>;
    const int low = Low<P>();
    int failures = 0;
    for (uint64_t in = 0; in < (uint64_t{1} << inputs); ++in) {
        A constant = 0;
        std::vector<A> linear(aux, 0);
        std::vector<A> quad(std::size_t{aux} * aux, 0);
        for (const auto& [m, c] : reduced.terms) {
            A t = c;
            uint32_t a[2] = {0, 0};
            std::size_t k = 0;
            for (uint32_t i : m) {
                if (i < inputs) {
                    t *= ValueOf<P>(in, i);
                } else {
                    a[k++] = slot[i];
                }
            }
            if (k == 0) constant += t;
            if (k == 1) linear[a[0]] += t;
            if (k == 2) {
                quad[a[0] * aux + a[1]] += t;
                quad[a[1] * aux + a[0]] += t;
            }
        }
        std::vector<int> v(aux, low);
        A current = constant;
        for (uint32_t i = 0; i < aux; ++i) {
            current += linear[i] * low;
            for (uint32_t j = i + 1; j < aux; ++j) current += quad[i * aux + j] * low * low;
        }
        A best = current;
        for (uint64_t step = 1; step < (uint64_t{1} << aux); ++step) {
            const auto b = static_cast<uint32_t>(__builtin_ctzll(step));
            const int next = v[b] == low ? 1 : low;
            A field = linear[b];
            for (uint32_t j = 0; j < aux; ++j)
                if (j != b) field += quad[b * aux + j] * v[j];
            current += field * (next - v[b]);
            v[b] = next;
            best = std::min(best, current);
        }
        const A want = EvaluateInputs(original, in);
        const bool ok =
            std::is_same_v<A, long long> ? best == want : std::fabs(double(best - want)) <= 1e-9;
        if (!ok && failures++ < 3)
            ADD_FAILURE() << "assignment " << in << ": min " << best << ", input " << want
                          << "\nreduced: " << Text(reduced);
    }
}

// Quadratizes with a fresh quadratizer whose counter starts at `inputs`.
template <class P>
std::pair<P, Quadratizer> Reduce(const P& p, Method method, uint32_t inputs) {
    Quadratizer q;
    q.method = method;
    q.variable_count = inputs;
    P r = q.Quadratize(p);
    return {std::move(r), std::move(q)};
}

// A nonzero coefficient: small integers, or reals of magnitude 0.1 to 3.
template <class P>
typename P::Coef RandomCoef(std::mt19937& rng) {
    if constexpr (P::is_int) {
        const int v = std::uniform_int_distribution<int>(1, 4)(rng);
        return std::uniform_int_distribution<int>(0, 1)(rng) ? v : -v;
    } else {
        const double v = std::uniform_real_distribution<double>(0.1, 3.0)(rng);
        return std::uniform_int_distribution<int>(0, 1)(rng) ? v : -v;
    }
}

// Constant, linear and quadratic terms plus `high` terms of degree
// lo..hi on distinct variables of 0..n-1.
template <class P>
P RandomPoly(std::mt19937& rng, uint32_t n, int high, uint32_t lo, uint32_t hi) {
    P p;
    Indices all = Range(0, n);
    p.Accumulate(typename P::Monomial(), RandomCoef<P>(rng));
    auto add = [&](uint32_t degree) {
        std::shuffle(all.begin(), all.end(), rng);
        p.Accumulate(typename P::Monomial(all.begin(), all.begin() + degree), RandomCoef<P>(rng));
    };
    for (int i = 0; i < 2; ++i) add(1);
    for (int i = 0; i < 3; ++i) add(2);
    for (int i = 0; i < high; ++i) add(std::uniform_int_distribution<uint32_t>(lo, hi)(rng));
    return p;
}

std::string MethodName(Method m) { return std::to_string(static_cast<int32_t>(m)); }


template <class P>
class QuadratizerAllKinds : public ::testing::Test {};
TYPED_TEST_SUITE(QuadratizerAllKinds, AllKinds, KindNames);

template <class P>
class QuadratizerBinary : public ::testing::Test {};
TYPED_TEST_SUITE(QuadratizerBinary, BinaryKinds, KindNames);

template <class P>
class QuadratizerIsing : public ::testing::Test {};
TYPED_TEST_SUITE(QuadratizerIsing, IsingKinds, KindNames);

// ================================================================= state

TEST(QuadratizerState, DefaultsAndAllocation) {
    static_assert(Method::DEFAULT == Method::ISHIKAWA_KZFD);
    static_assert(static_cast<int32_t>(Method::SUBSTITUTION_FIFO) == 4);
    Quadratizer q;
    EXPECT_EQ(q.method, Method::DEFAULT);
    EXPECT_EQ(q.variable_count, 0u);
    EXPECT_TRUE(q.logical_index.empty());
    EXPECT_TRUE(q.substitution_table.empty());
    EXPECT_EQ(q.AllocateVariable(), 0u);
    EXPECT_EQ(q.AllocateVariable(), 1u);
    EXPECT_EQ(q.variable_count, 2u);
    EXPECT_DOUBLE_EQ(Quadratizer::substituion_multiplier, 1.01);
    EXPECT_GE((Quadratizer::Scratch<Binary, double>().capacity()), 256u);
    EXPECT_GE((Quadratizer::Scratch<Ising, int>().capacity()), 256u);
}

// Degree two or less passes through every method unchanged (with an empty
// table), drops the input's letter and allocates nothing.
TYPED_TEST(QuadratizerAllKinds, LowDegreeAndEmptyPassThrough) {
    using P = TypeParam;
    P low = Make<P>({{{}, 2}, {{0}, -1}, {{3}, 4}, {{0, 1}, 3}, {{1, 2}, -5}});
    low.symbol = 'z';
    for (const P& input : {P(), low}) {
        for (Method method : kAllMethods) {
            SCOPED_TRACE("method " + MethodName(method));
            auto [result, q] = Reduce(input, method, 4);
            ExpectSamePoly(result, input);
            EXPECT_EQ(q.variable_count, 4u);
            EXPECT_TRUE(q.substitution_table.empty());
        }
    }
}

// ================================================================= binary tables

struct PenaltySpec {
    uint32_t i, j, y;
    double bound;  // weight: bound * 1.01 (real) or the bound truncated (int, small bounds)
};

enum KindSet { kRealOnly, kIntOnly, kBothKinds };

struct BinaryCase {
    std::string name;
    Method method;
    uint32_t count_before;
    std::vector<std::pair<VariablePair, uint32_t>> table_before;
    Terms input;
    Terms expected;
    std::vector<PenaltySpec> penalties;
    uint32_t count_after;
    std::vector<std::pair<VariablePair, uint32_t>> table_after;
    KindSet kinds = kBothKinds;
};

// Failure messages name the row instead of dumping its bytes.
void PrintTo(const BinaryCase& c, std::ostream* os) { *os << c.name; }

template <class P>
void RunBinaryCase(const BinaryCase& c) {
    SCOPED_TRACE(KindInfo<P>::name);
    Quadratizer q;
    q.method = c.method;
    q.variable_count = c.count_before;
    for (const auto& [pair, y] : c.table_before) q.substitution_table.emplace(pair, y);
    const P input = Make<P>(c.input);
    const P before = input;
    const P result = q.Quadratize(input);

    P expected = Make<P>(c.expected);
    for (const auto& pen : c.penalties) {
        const double w = P::is_int ? pen.bound : pen.bound * 1.01;
        expected += Make<P>(Scaled(
            {{{pen.i, pen.j}, 1}, {{pen.i, pen.y}, -2}, {{pen.j, pen.y}, -2}, {{pen.y}, 3}}, w));
    }
    ExpectSamePoly(result, expected);
    EXPECT_EQ(q.variable_count, c.count_after);
    EXPECT_EQ(TableOf(q),
              (std::map<VariablePair, uint32_t>(c.table_after.begin(), c.table_after.end())));
    EXPECT_TRUE(input.Equals(before));
}

class QuadratizerBinaryCase : public ::testing::TestWithParam<BinaryCase> {};

TEST_P(QuadratizerBinaryCase, ExactResult) {
    const auto& c = GetParam();
    if (c.kinds != kIntOnly) RunBinaryCase<BinaryPoly>(c);
    if (c.kinds != kRealOnly) RunBinaryCase<BinaryIntPoly>(c);
}

const Indices k012{0, 1, 2};

INSTANTIATE_TEST_SUITE_P(
    Quadratizer, QuadratizerBinaryCase,
    ::testing::Values(
        // ---- Ishikawa / KZFD
        BinaryCase{"NegativeCubic",
                   Method::DEFAULT,
                   3,
                   {},
                   {{k012, -1}},
                   Join({{{{3}, 2}}, Cross(k012, 3, -1)}),
                   {},
                   4,
                   {}},
        BinaryCase{"PositiveCubic",
                   Method::DEFAULT,
                   3,
                   {},
                   {{k012, 1}},
                   Join({Pairs(k012, 1), {{{3}, 1}}, Cross(k012, 3, -1)}),
                   {},
                   4,
                   {}},
        BinaryCase{"PositiveCubicScaled",
                   Method::DEFAULT,
                   3,
                   {},
                   {{k012, 3}},
                   Join({Pairs(k012, 3), {{{3}, 3}}, Cross(k012, 3, -3)}),
                   {},
                   4,
                   {}},
        BinaryCase{"NegativeCubicAtFive",
                   Method::DEFAULT,
                   5,
                   {},
                   {{k012, -2}},
                   Join({{{{5}, 4}}, Cross(k012, 5, -2)}),
                   {},
                   6,
                   {}},
        BinaryCase{"RealCubic",
                   Method::DEFAULT,
                   3,
                   {},
                   {{k012, 2.5}},
                   Join({Pairs(k012, 2.5), {{{3}, 2.5}}, Cross(k012, 3, -2.5)}),
                   {},
                   4,
                   {},
                   kRealOnly},
        BinaryCase{"QuarticAtTen",
                   Method::DEFAULT,
                   10,
                   {},
                   {{Range(0, 4), 2}},
                   Join({Pairs(Range(0, 4), 2), {{{10}, 6}}, Cross(Range(0, 4), 10, -4)}),
                   {},
                   11,
                   {}},
        BinaryCase{"NegativeQuartic",
                   Method::DEFAULT,
                   4,
                   {},
                   {{Range(0, 4), -3}},
                   Join({{{{4}, 9}}, Cross(Range(0, 4), 4, -3)}),
                   {},
                   5,
                   {}},
        BinaryCase{"Quintic",
                   Method::DEFAULT,
                   5,
                   {},
                   {{Range(0, 5), 3}},
                   Join({Pairs(Range(0, 5), 3),
                         {{{5}, 9}, {{6}, 9}},
                         Cross(Range(0, 5), 5, -6),
                         Cross(Range(0, 5), 6, -3)}),
                   {},
                   7,
                   {}},
        BinaryCase{"Sextic",
                   Method::ISHIKAWA,
                   6,
                   {},
                   {{Range(0, 6), 2}},
                   Join({Pairs(Range(0, 6), 2),
                         {{{6}, 6}, {{7}, 14}},
                         Cross(Range(0, 6), 6, -4),
                         Cross(Range(0, 6), 7, -4)}),
                   {},
                   8,
                   {}},
        BinaryCase{"NegativeSextic",
                   Method::DEFAULT,
                   6,
                   {},
                   {{Range(0, 6), -2}},
                   Join({{{{6}, 10}}, Cross(Range(0, 6), 6, -2)}),
                   {},
                   7,
                   {}},
        BinaryCase{"SepticGeneralLoop",
                   Method::DEFAULT,
                   7,
                   {},
                   {{Range(0, 7), 1}},
                   Join({Pairs(Range(0, 7), 1),
                         {{{7}, 3}, {{8}, 7}, {{9}, 5}},
                         Cross(Range(0, 7), 7, -2),
                         Cross(Range(0, 7), 8, -2),
                         Cross(Range(0, 7), 9, -1)}),
                   {},
                   10,
                   {}},
        BinaryCase{"OcticGeneralLoop",
                   Method::DEFAULT,
                   8,
                   {},
                   {{Range(0, 8), 1}},
                   Join({Pairs(Range(0, 8), 1),
                         {{{8}, 3}, {{9}, 7}, {{10}, 11}},
                         Cross(Range(0, 8), 8, -2),
                         Cross(Range(0, 8), 9, -2),
                         Cross(Range(0, 8), 10, -2)}),
                   {},
                   11,
                   {}},
        BinaryCase{"NegativeNonicGeneralLoop",
                   Method::DEFAULT,
                   9,
                   {},
                   {{Range(0, 9), -1}},
                   Join({{{{9}, 8}}, Cross(Range(0, 9), 9, -1)}),
                   {},
                   10,
                   {}},
        BinaryCase{"ReducedPairCancelsInputPair",
                   Method::DEFAULT,
                   3,
                   {},
                   {{k012, 1}, {{0, 1}, -1}},
                   Join({{{{0, 2}, 1}, {{1, 2}, 1}, {{3}, 1}}, Cross(k012, 3, -1)}),
                   {},
                   4,
                   {}},
        // 32-bit products wrap: (1 - 3) * -2147483647 = 2^32 - 2 becomes -2.
        BinaryCase{"IntegerProductsWrap",
                   Method::DEFAULT,
                   3,
                   {},
                   {{k012, -2147483647}},
                   Join({{{{3}, -2}}, Cross(k012, 3, -2147483647)}),
                   {},
                   4,
                   {},
                   kIntOnly},
        // ---- substitution
        BinaryCase{"SubstitutedCubic",
                   Method::SUBSTITUTION,
                   3,
                   {},
                   {{k012, 1}},
                   {{{2, 3}, 1}},
                   {{0, 1, 3, 1}},
                   4,
                   {{{0, 1}, 3}}},
        BinaryCase{"SubstitutedNegativeCubic",
                   Method::SUBSTITUTION,
                   3,
                   {},
                   {{k012, -2}},
                   {{{2, 3}, -2}},
                   {{0, 1, 3, 2}},
                   4,
                   {{{0, 1}, 3}}},
        BinaryCase{"SubstitutionKZFDNegativeCubic",
                   Method::SUBSTITUTION_KZFD,
                   3,
                   {},
                   {{k012, -2}},
                   Join({{{{3}, 4}}, Cross(k012, 3, -2)}),
                   {},
                   4,
                   {}},
        BinaryCase{"SubstitutedQuartic",
                   Method::SUBSTITUTION,
                   4,
                   {},
                   {{Range(0, 4), 1}},
                   {{{4, 5}, 1}},
                   {{0, 1, 4, 1}, {2, 3, 5, 1}},
                   6,
                   {{{0, 1}, 4}, {{2, 3}, 5}}},
        BinaryCase{"FifoQuartic",
                   Method::SUBSTITUTION_FIFO,
                   4,
                   {},
                   {{Range(0, 4), 1}},
                   {{{4, 5}, 1}},
                   {{0, 1, 4, 1}, {2, 3, 5, 1}},
                   6,
                   {{{0, 1}, 4}, {{2, 3}, 5}}},
        BinaryCase{"SubstitutedQuintic",
                   Method::SUBSTITUTION,
                   5,
                   {},
                   {{Range(0, 5), 1}},
                   {{{6, 7}, 1}},
                   {{0, 1, 5, 1}, {2, 3, 6, 1}, {4, 5, 7, 1}},
                   8,
                   {{{0, 1}, 5}, {{2, 3}, 6}, {{4, 5}, 7}}},
        BinaryCase{"FifoQuintic",
                   Method::SUBSTITUTION_FIFO,
                   5,
                   {},
                   {{Range(0, 5), 1}},
                   {{{6, 7}, 1}},
                   {{0, 1, 5, 1}, {2, 3, 6, 1}, {4, 5, 7, 1}},
                   8,
                   {{{0, 1}, 5}, {{2, 3}, 6}, {{4, 5}, 7}}},
        BinaryCase{"SubstitutionReusesKnownPair",
                   Method::SUBSTITUTION,
                   5,
                   {{{2, 3}, 4}},
                   {{{1, 2, 3}, 1}},
                   {{{1, 4}, 1}},
                   {{2, 3, 4, 1}},
                   5,
                   {{{2, 3}, 4}}},
        BinaryCase{"FifoPairsTheHeadOnly",
                   Method::SUBSTITUTION_FIFO,
                   5,
                   {{{2, 3}, 4}},
                   {{{1, 2, 3}, 1}},
                   {{{3, 5}, 1}},
                   {{1, 2, 5, 1}},
                   6,
                   {{{2, 3}, 4}, {{1, 2}, 5}}},
        // Queue 4 5 7 6 after reusing (2, 3) -> 6: the pair (7, 6) keeps queue order.
        BinaryCase{"FifoKeyKeepsQueueOrder",
                   Method::SUBSTITUTION_FIFO,
                   7,
                   {{{2, 3}, 6}},
                   {{Range(0, 6), 1}},
                   {{{8, 9}, 1}},
                   {{0, 1, 7, 1}, {2, 3, 6, 1}, {4, 5, 8, 1}, {7, 6, 9, 1}},
                   10,
                   {{{2, 3}, 6}, {{0, 1}, 7}, {{4, 5}, 8}, {{7, 6}, 9}}},
        BinaryCase{"SubstitutionReusesNestedPairs",
                   Method::SUBSTITUTION,
                   6,
                   {{{0, 1}, 4}, {{2, 4}, 5}},
                   {{Range(0, 4), 1}},
                   {{{3, 5}, 1}},
                   {{0, 1, 4, 1}, {2, 4, 5, 1}},
                   6,
                   {{{0, 1}, 4}, {{2, 4}, 5}}},
        // Bounds: positive 1, negative -1, so one penalty of weight 1 (x1.01).
        BinaryCase{"TermsShareOnePairAndPenalty",
                   Method::SUBSTITUTION,
                   4,
                   {},
                   {{k012, 1}, {{0, 1, 3}, -1}},
                   {{{2, 4}, 1}, {{3, 4}, -1}},
                   {{0, 1, 4, 1}},
                   5,
                   {{{0, 1}, 4}}},
        BinaryCase{"KnownPairMakesQuadraticLinear",
                   Method::SUBSTITUTION,
                   6,
                   {{{0, 1}, 5}},
                   {{{0, 1}, 3}, {{2}, 1}},
                   {{{5}, 3}, {{2}, 1}},
                   {{0, 1, 5, 3}},
                   6,
                   {{{0, 1}, 5}}},
        BinaryCase{"KnownPairLinearUnderKZFDPositive",
                   Method::SUBSTITUTION_KZFD,
                   6,
                   {{{0, 1}, 5}},
                   {{{0, 1}, 3}, {{2}, 1}},
                   {{{5}, 3}, {{2}, 1}},
                   {{0, 1, 5, 3}},
                   6,
                   {{{0, 1}, 5}}},
        BinaryCase{"KnownPairKeptUnderKZFDNegative",
                   Method::SUBSTITUTION_KZFD,
                   6,
                   {{{0, 1}, 5}},
                   {{{0, 1}, -3}, {{2}, 1}},
                   {{{0, 1}, -3}, {{2}, 1}},
                   {},
                   6,
                   {{{0, 1}, 5}}},
        BinaryCase{"KnownPairKeptUnderFifo",
                   Method::SUBSTITUTION_FIFO,
                   6,
                   {{{0, 1}, 5}},
                   {{{0, 1}, 3}, {{2}, 1}},
                   {{{0, 1}, 3}, {{2}, 1}},
                   {},
                   6,
                   {{{0, 1}, 5}}}),
    [](const auto& info) { return info.param.name; });

// Values 3 and anything unnamed reduce exactly as the default.
TYPED_TEST(QuadratizerBinary, IshikawaAliasesMatchDefault) {
    using P = TypeParam;
    std::mt19937 rng(7);
    for (int seed = 0; seed < 5; ++seed) {
        const P input = RandomPoly<P>(rng, 8, 4, 3, 8);
        const auto [reference, q0] = Reduce(input, Method::DEFAULT, 8);
        for (Method method : {Method::ISHIKAWA, static_cast<Method>(5), static_cast<Method>(-1),
                              static_cast<Method>(INT32_MAX)}) {
            SCOPED_TRACE("method " + MethodName(method));
            const auto [result, q] = Reduce(input, method, 8);
            ExpectSamePoly(result, reference);
            EXPECT_EQ(q.variable_count, q0.variable_count);
        }
    }
}

// Auxiliaries follow the visiting order of the input's terms.
TYPED_TEST(QuadratizerBinary, AuxiliariesFollowTermOrder) {
    using P = TypeParam;
    const P input = Make<P>({{{0, 1, 2}, 1}, {{1, 2, 3}, 1}});
    auto [result, q] = Reduce(input, Method::DEFAULT, 4);
    EXPECT_EQ(q.variable_count, 6u);
    uint32_t expected_aux = 4;
    for (const auto& [m, c] : input.terms) {
        const auto it = result.find(Binary{m[0], expected_aux});
        ASSERT_NE(it, result.end()) << Text(result);
        EXPECT_EQ(it->second, -1);
        ++expected_aux;
    }
}

// Bound times multiplier; integer weights truncate, and a positive bound never
// gets weight 0.
struct MultiplierCase {
    std::string name;
    double multiplier;
    double coef;  // of x0 x1 x2; the bound is its magnitude
    double real_weight;
    int int_weight;
};

void PrintTo(const MultiplierCase& c, std::ostream* os) { *os << c.name; }

class QuadratizerMultiplier : public ::testing::TestWithParam<MultiplierCase> {};

template <class P>
void RunMultiplierCase(const MultiplierCase& c, double weight) {
    SCOPED_TRACE(KindInfo<P>::name);
    MultiplierGuard guard;
    Quadratizer::SetSubstituionMultiplier(c.multiplier);
    EXPECT_EQ(Quadratizer::GetSubstituionMultiplier(), c.multiplier);
    const auto [result, q] = Reduce(Make<P>({{k012, c.coef}}), Method::SUBSTITUTION, 3);
    const P expected = Make<P>(Join(
        {{{{2, 3}, c.coef}}, Scaled({{{0, 1}, 1}, {{0, 3}, -2}, {{1, 3}, -2}, {{3}, 3}}, weight)}));
    ExpectSamePoly(result, expected);
}

TEST_P(QuadratizerMultiplier, WeightsPenalty) {
    const auto& c = GetParam();
    RunMultiplierCase<BinaryPoly>(c, c.real_weight);
    RunMultiplierCase<BinaryIntPoly>(c, c.int_weight);
}

INSTANTIATE_TEST_SUITE_P(Quadratizer, QuadratizerMultiplier,
                         ::testing::Values(MultiplierCase{"Default", 1.01, 3, 3.03, 3},
                                           MultiplierCase{"DefaultNegative", 1.01, -2, 2.02, 2},
                                           MultiplierCase{"HalfRaisedToOne", 0.5, 1, 0.5, 1},
                                           MultiplierCase{"HalfTruncates", 0.5, 3, 1.5, 1},
                                           MultiplierCase{"ZeroDropsRealPenalty", 0, 1, 0, 1},
                                           MultiplierCase{"Double", 2, -3, 6, 6},
                                           MultiplierCase{"Large", 100, 7, 700, 700}),
                         [](const auto& info) { return info.param.name; });

// One table for several polynomials: a pair substituted in the first is
// reused in the second, and each carries its own penalty.
TYPED_TEST(QuadratizerBinary, SharedTableAcrossPolynomials) {
    using P = TypeParam;
    for (Method method : {Method::SUBSTITUTION, Method::SUBSTITUTION_FIFO}) {
        SCOPED_TRACE("method " + MethodName(method));
        Quadratizer q;
        q.method = method;
        q.variable_count = 4;
        const P first = Make<P>({{k012, 1}});
        const P second = Make<P>({{{0, 1, 3}, -2}, {{1, 3}, 1}});
        const P r1 = q.Quadratize(first);
        EXPECT_EQ(q.variable_count, 5u);
        const P r2 = q.Quadratize(second);
        EXPECT_EQ(q.variable_count, 5u);
        EXPECT_EQ(TableOf(q), (std::map<VariablePair, uint32_t>{{{0, 1}, 4}}));
        const double w = P::is_int ? 2 : 2.02;
        ExpectSamePoly(
            r2, Make<P>(Join({{{{3, 4}, -2}, {{1, 3}, 1}},
                              Scaled({{{0, 1}, 1}, {{0, 4}, -2}, {{1, 4}, -2}, {{4}, 3}}, w)})));
        P sum_in = first;
        sum_in += second;
        P sum_out = r1;
        sum_out += r2;
        ExpectMinimumLaw(sum_in, sum_out, 4, q.variable_count);
    }
}

// ================================================================= binary brute force

TYPED_TEST(QuadratizerBinary, SingleTermsEveryMethod) {
    using P = TypeParam;
    for (uint32_t d = 3; d <= 10; ++d) {
        for (double c : {2.0, -3.0}) {
            const P input = Make<P>({{Range(0, d), c}});
            for (Method method : kAllMethods) {
                SCOPED_TRACE("degree " + std::to_string(d) + " coef " + std::to_string(c) +
                             " method " + MethodName(method));
                const auto [result, q] = Reduce(input, method, d);
                ExpectMinimumLaw(input, result, d, q.variable_count);
            }
        }
    }
}

TYPED_TEST(QuadratizerBinary, RandomPolynomialsEveryMethod) {
    using P = TypeParam;
    std::mt19937 rng(2024);
    for (int seed = 0; seed < 12; ++seed) {
        const P input = RandomPoly<P>(rng, 8, 3, 3, 6);
        for (Method method : kAllMethods) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " method " + MethodName(method));
            const auto [result, q] = Reduce(input, method, 8);
            ExpectMinimumLaw(input, result, 8, q.variable_count);
        }
    }
}

// Cubic and quartic terms over ten variables, integer-valued coefficients of
// both signs, so that reductions of different terms meet on shared pairs.
template <class P>
void CheckRandomCubicQuartic(uint32_t seed) {
    using IntPoly = tarvok::Poly<typename P::Monomial, int>;
    std::mt19937 rng(seed);
    for (int round = 0; round < 10; ++round) {
        const P input(RandomPoly<IntPoly>(rng, 10, 4, 3, 4));
        for (Method method : kAllMethods) {
            SCOPED_TRACE("round " + std::to_string(round) + " method " + MethodName(method));
            const auto [result, q] = Reduce(input, method, 10);
            ExpectMinimumLaw(input, result, 10, q.variable_count);
        }
    }
}

TYPED_TEST(QuadratizerBinary, RandomCubicQuarticTenVariables) {
    CheckRandomCubicQuartic<TypeParam>(31);
}

// Terms of degree 7 to 9 run the general loops; cubic and quartic companions
// share variables with them so that contributions merge.
TYPED_TEST(QuadratizerBinary, RandomHighDegreeEveryMethod) {
    using P = TypeParam;
    std::mt19937 rng(99);
    for (int seed = 0; seed < 6; ++seed) {
        P input = RandomPoly<P>(rng, 9, 1, 7, 9);
        input += RandomPoly<P>(rng, 9, 1, 3, 4);
        for (Method method : kAllMethods) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " method " + MethodName(method));
            const auto [result, q] = Reduce(input, method, 9);
            ExpectMinimumLaw(input, result, 9, q.variable_count);
        }
    }
}

// Reductions on top of a table that earlier polynomials filled: reused and
// nested pairs must still be tied to their products by this call's penalties.
TYPED_TEST(QuadratizerBinary, RandomSequenceSharesOneTable) {
    using P = TypeParam;
    std::mt19937 rng(5);
    for (Method method :
         {Method::SUBSTITUTION, Method::SUBSTITUTION_KZFD, Method::SUBSTITUTION_FIFO}) {
        for (int seed = 0; seed < 4; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " method " + MethodName(method));
            Quadratizer q;
            q.method = method;
            q.variable_count = 7;
            for (int round = 0; round < 3; ++round) {
                const P input = RandomPoly<P>(rng, 7, 2, 3, 6);
                const P result = q.Quadratize(input);
                ExpectMinimumLaw(input, result, 7, q.variable_count);
            }
        }
    }
}

// With the multiplier at 0 a real reduction keeps no penalty, so a wrong
// auxiliary value can undercut the input.
TEST(QuadratizerMultiplierZero, RealPenaltiesVanish) {
    MultiplierGuard guard;
    Quadratizer::substituion_multiplier = 0;
    const BinaryPoly input = Make<BinaryPoly>({{k012, -1}});
    const auto [result, q] = Reduce(input, Method::SUBSTITUTION, 3);
    ExpectSamePoly(result, Make<BinaryPoly>({{{2, 3}, -1}}));
}

// ================================================================= Ising tables

struct IsingCase {
    std::string name;
    uint32_t count_before;
    Terms input;
    Terms expected;
    uint32_t count_after;
    KindSet kinds = kBothKinds;
};

void PrintTo(const IsingCase& c, std::ostream* os) { *os << c.name; }

template <class P>
void RunIsingCase(const IsingCase& c) {
    SCOPED_TRACE(KindInfo<P>::name);
    const P input = Make<P>(c.input);
    for (Method method : kAllMethods) {
        SCOPED_TRACE("method " + MethodName(method));
        Quadratizer q;
        q.method = method;
        q.variable_count = c.count_before;
        ExpectSamePoly(q.Quadratize(input), Make<P>(c.expected));
        EXPECT_EQ(q.variable_count, c.count_after);
        EXPECT_TRUE(q.substitution_table.empty());
    }
}

class QuadratizerIsingCase : public ::testing::TestWithParam<IsingCase> {};

TEST_P(QuadratizerIsingCase, ExactResultUnderEveryMethod) {
    const auto& c = GetParam();
    if (c.kinds != kIntOnly) RunIsingCase<IsingPoly>(c);
    if (c.kinds != kRealOnly) RunIsingCase<IsingIntPoly>(c);
}

const Indices kSeptic{2, 5, 11, 12, 20, 31, 40};

const Terms kCubicUp =
    Join({{{{}, 3}, {{3}, -2}}, Singles(k012, 1), Pairs(k012, 1), Cross(k012, 3, -2)});
const Terms kQuarticDown = Join({{{{}, 9}, {{4}, -4}, {{5}, 4}},
                                 Pairs(Range(0, 4), 1),
                                 Cross(Range(0, 4), 4, -2),
                                 Cross(Range(0, 4), 5, -2)});

INSTANTIATE_TEST_SUITE_P(
    Quadratizer, QuadratizerIsingCase,
    ::testing::Values(
        IsingCase{"CubicPositive", 3, {{k012, 1}}, kCubicUp, 4},
        IsingCase{
            "CubicNegative",
            3,
            {{k012, -1}},
            Join({{{{}, 3}, {{3}, 2}}, Singles(k012, -1), Pairs(k012, 1), Cross(k012, 3, -2)}),
            4},
        IsingCase{"QuarticPositiveNoAuxiliaryLinear",
                  4,
                  {{Range(0, 4), 1}},
                  Join({{{{}, 3}}, Pairs(Range(0, 4), 1), Cross(Range(0, 4), 4, -2)}),
                  5},
        IsingCase{"QuarticNegative", 4, {{Range(0, 4), -1}}, kQuarticDown, 6},
        IsingCase{"RealCubic", 3, {{k012, 2.5}}, Scaled(kCubicUp, 2.5), 4, kRealOnly},
        IsingCase{"RealQuartic", 4, {{Range(0, 4), -0.5}}, Scaled(kQuarticDown, 0.5), 6, kRealOnly},
        IsingCase{"CubicAtTwelve",
                  12,
                  {{{2, 7, 9}, 5}},
                  Join({{{{}, 15}, {{12}, -10}},
                        Singles({2, 7, 9}, 5),
                        Cross({2, 7, 9}, 12, -10),
                        Pairs({2, 7, 9}, 5)}),
                  13},
        IsingCase{"QuarticAtTen",
                  10,
                  {{Range(0, 4), -4}},
                  Join({{{{}, 36}, {{10}, -16}, {{11}, 16}},
                        Cross(Range(0, 4), 10, -8),
                        Cross(Range(0, 4), 11, -8),
                        Pairs(Range(0, 4), 4)}),
                  12},
        IsingCase{"QuarticOneAuxiliary",
                  4,
                  {{Range(0, 4), 3}},
                  Join({{{{}, 9}}, Cross(Range(0, 4), 4, -6), Pairs(Range(0, 4), 3)}),
                  5},
        IsingCase{"SexticMiddleAuxiliaryNoLinear",
                  6,
                  {{Range(0, 6), -1}},
                  Join({{{{}, 20}, {{6}, -8}, {{8}, 8}},
                        Cross(Range(0, 6), 6, -2),
                        Cross(Range(0, 6), 7, -2),
                        Cross(Range(0, 6), 8, -2),
                        Pairs(Range(0, 6), 1)}),
                  9},
        IsingCase{"SexticTwoAuxiliaries",
                  6,
                  {{Range(0, 6), 2}},
                  Join({{{{}, 20}, {{6}, -8}, {{7}, 8}},
                        Cross(Range(0, 6), 6, -4),
                        Cross(Range(0, 6), 7, -4),
                        Pairs(Range(0, 6), 2)}),
                  8},
        IsingCase{"QuinticNegative",
                  6,
                  {{Range(1, 6), -3}},
                  Join({{{{}, 30}, {{6}, -6}, {{7}, 18}},
                        Singles(Range(1, 6), -3),
                        Cross(Range(1, 6), 6, -6),
                        Cross(Range(1, 6), 7, -6),
                        Pairs(Range(1, 6), 3)}),
                  8},
        IsingCase{"SepticPositive",
                  50,
                  {{kSeptic, 3}},
                  Join({{{{}, 63}, {{50}, -30}, {{51}, -6}, {{52}, 18}},
                        Singles(kSeptic, 3),
                        Pairs(kSeptic, 3),
                        Cross(kSeptic, 50, -6),
                        Cross(kSeptic, 51, -6),
                        Cross(kSeptic, 52, -6)}),
                  53},
        IsingCase{"SepticNegative",
                  50,
                  {{kSeptic, -2}},
                  Join({{{{}, 42}, {{50}, -12}, {{51}, 4}, {{52}, 20}},
                        Singles(kSeptic, -2),
                        Pairs(kSeptic, 2),
                        Cross(kSeptic, 50, -4),
                        Cross(kSeptic, 51, -4),
                        Cross(kSeptic, 52, -4)}),
                  53},
        IsingCase{"OcticMiddleAuxiliaryNoLinear",
                  8,
                  {{Range(0, 8), 5}},
                  Join({{{{}, 105}, {{8}, -40}, {{10}, 40}},
                        Pairs(Range(0, 8), 5),
                        Cross(Range(0, 8), 8, -10),
                        Cross(Range(0, 8), 9, -10),
                        Cross(Range(0, 8), 10, -10)}),
                  11},
        IsingCase{"MergesWithLowDegreeTerms",
                  12,
                  {{{}, -15}, {{2, 7}, 2}, {{2, 7, 9}, 5}},
                  Join({{{{2, 7}, 2}, {{12}, -10}},
                        Singles({2, 7, 9}, 5),
                        Cross({2, 7, 9}, 12, -10),
                        Pairs({2, 7, 9}, 5)}),
                  13},
        IsingCase{"ReducedPairCancelsInputPair",
                  3,
                  {{{0, 1}, -1}, {k012, 1}},
                  Join({{{{}, 3}, {{3}, -2}, {{0, 2}, 1}, {{1, 2}, 1}},
                        Singles(k012, 1),
                        Cross(k012, 3, -2)}),
                  4}),
    [](const auto& info) { return info.param.name; });

// ================================================================= Ising brute force

// Degrees 3 to 12, both signs: auxiliary count and constant from the
// reduction's table, and the minimum law over all spin assignments.
TYPED_TEST(QuadratizerIsing, SingleTermsDegreesThreeToTwelve) {
    using P = TypeParam;
    // Index d - 3: case "even up" (odd degree, positive; even degree, negative),
    // then the other case.
    const int aux_even_up[] = {1, 2, 2, 3, 3, 4, 4, 5, 5, 6};
    const int const_even_up[] = {3, 9, 10, 20, 21, 35, 36, 54, 55, 77};
    const int aux_odd_up[] = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5};
    const int const_odd_up[] = {3, 3, 10, 10, 21, 21, 36, 36, 55, 55};
    for (uint32_t d = 3; d <= 12; ++d) {
        for (double c : {3.0, -3.0}) {
            SCOPED_TRACE("degree " + std::to_string(d) + " coef " + std::to_string(c));
            const bool even_up = d % 2 == 1 ? c > 0 : c < 0;
            const P input = Make<P>({{Range(0, d), c}});
            const auto [result, q] = Reduce(input, Method::DEFAULT, d);
            EXPECT_EQ(q.variable_count, d + (even_up ? aux_even_up : aux_odd_up)[d - 3]);
            EXPECT_EQ(result.constant(), 3 * (even_up ? const_even_up : const_odd_up)[d - 3]);
            ExpectMinimumLaw(input, result, d, q.variable_count);
        }
    }
}

TYPED_TEST(QuadratizerIsing, RandomCubicQuarticTenVariables) {
    CheckRandomCubicQuartic<TypeParam>(37);
}

TYPED_TEST(QuadratizerIsing, RandomPolynomialsSameUnderEveryMethod) {
    using P = TypeParam;
    std::mt19937 rng(11);
    for (int seed = 0; seed < 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        P input = RandomPoly<P>(rng, 8, 3, 3, 6);
        input += RandomPoly<P>(rng, 8, 1, 7, 8);
        Quadratizer direct;
        direct.variable_count = 8;
        const P reference = Quadratizer::QuadratizeIsing(input, direct);
        ExpectMinimumLaw(input, reference, 8, direct.variable_count);
        for (Method method : kAllMethods) {
            SCOPED_TRACE("method " + MethodName(method));
            const auto [result, q] = Reduce(input, method, 8);
            ExpectSamePoly(result, reference);
            EXPECT_EQ(q.variable_count, direct.variable_count);
        }
    }
}

}  // namespace
