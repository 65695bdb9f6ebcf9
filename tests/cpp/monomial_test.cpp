// Monomial keys: normalisation per domain, the pinned hash values, products,
// equality and the inline/heap storage switch at four indices.
#include "core/monomial.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ios>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/poly.hpp"  // monomial text form

namespace {

using tarvok::Binary;
using tarvok::Ising;
using Indices = std::vector<uint32_t>;

constexpr uint32_t kMaxIndex = 4294967295u;

template <class M>
Indices IndicesOf(const M& m) {
    return Indices(m.begin(), m.end());
}

template <class M>
M From(const Indices& v) {
    return M(v.begin(), v.end());
}

// The hash written out from its definition, independent of the helpers in
// monomial.hpp, so that any ascending list can be checked.
uint64_t ReferenceHash(const Indices& ascending) {
    uint64_t h = 0;
    for (uint32_t i : ascending) {
        uint64_t m = static_cast<uint64_t>(i) * 0xff51afd7ed558ccdULL;
        m ^= m >> 33;
        h ^= (h << 6) + (h >> 2) + 0x9e3779b9ULL + m;
    }
    return h;
}

template <class M>
void ExpectMonomial(const M& m, const Indices& expected) {
    EXPECT_EQ(IndicesOf(m), expected);
    EXPECT_EQ(m.degree(), expected.size());
    EXPECT_EQ(m.empty(), expected.empty());
    EXPECT_EQ(m.hash(), ReferenceHash(expected));
    EXPECT_EQ(std::hash<M>()(m), m.hash());
    EXPECT_EQ(m, From<M>(expected));
}

// ---------------------------------------------------------------- construction

struct NormaliseCase {
    const char* name;
    Indices input;
    Indices binary;
    Indices ising;
};

void PrintTo(const NormaliseCase& c, std::ostream* os) { *os << c.name; }

class MonomialNormalise : public ::testing::TestWithParam<NormaliseCase> {};

TEST_P(MonomialNormalise, AbsorbsOrCancelsRepeats) {
    const auto& c = GetParam();
    ExpectMonomial(From<Binary>(c.input), c.binary);
    ExpectMonomial(From<Ising>(c.input), c.ising);

    // The order in which the indices come does not matter.
    const Indices reversed(c.input.rbegin(), c.input.rend());
    EXPECT_EQ(From<Binary>(reversed), From<Binary>(c.input));
    EXPECT_EQ(From<Binary>(reversed).hash(), From<Binary>(c.input).hash());
    EXPECT_EQ(From<Ising>(reversed), From<Ising>(c.input));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MonomialNormalise,
    ::testing::Values(
        NormaliseCase{"Empty", {}, {}, {}},
        NormaliseCase{"RepeatAroundOther", {3, 1, 3}, {1, 3}, {1}},
        NormaliseCase{"Pair", {2, 2}, {2}, {}}, NormaliseCase{"Triple", {5, 5, 5}, {5}, {5}},
        NormaliseCase{"Quadruple", {5, 5, 5, 5}, {5}, {}},
        NormaliseCase{"OddRunInTheMiddle", {2, 1, 2, 3, 2}, {1, 2, 3}, {1, 2, 3}},
        NormaliseCase{"UnsignedOrder",
                      {kMaxIndex, 0, 2147483648u},
                      {0, 2147483648u, kMaxIndex},
                      {0, 2147483648u, kMaxIndex}},
        NormaliseCase{"FiveDistinct", {9, 4, 7, 0, 2}, {0, 2, 4, 7, 9}, {0, 2, 4, 7, 9}},
        NormaliseCase{"HeapInputShrinksInline", {4, 1, 3, 2, 1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, {5}},
        NormaliseCase{
            "HeapInputCancelsAll", {6, 7, 8, 9, 10, 10, 9, 8, 7, 6}, {6, 7, 8, 9, 10}, {}},
        NormaliseCase{"HeapInputStaysHeap",
                      {11, 3, 8, 1, 6, 3, 0, 9},
                      {0, 1, 3, 6, 8, 9, 11},
                      {0, 1, 6, 8, 9, 11}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MonomialConstruction, SignedIndicesAreTakenAsTheirBitPatterns) {
    const std::vector<int> signed_indices{-1, 3, 0, -2147483648};
    const Binary b(signed_indices.begin(), signed_indices.end());
    ExpectMonomial(b, {0, 3, 2147483648u, kMaxIndex});
}

TEST(MonomialConstruction, SingleAndFromSortedMatchTheGeneralConstruction) {
    for (uint32_t index : {0u, 1u, 4u, 2147483648u, kMaxIndex}) {
        SCOPED_TRACE(index);
        ExpectMonomial(Binary::Single(index), {index});
        ExpectMonomial(Ising::Single(index), {index});
    }
    for (const Indices& v :
         {Indices{}, Indices{2, 9}, Indices{0, 1, 2, 3}, Indices{0, 1, 2, 3, 4, 5}}) {
        ExpectMonomial(Binary::FromSorted(v.begin(), v.end()), v);
        ExpectMonomial(Ising::FromSorted(v.begin(), v.end()), v);
    }
}

// ---------------------------------------------------------------- hash

struct HashCase {
    Indices indices;
    uint64_t hash;
};

void PrintTo(const HashCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.indices); }

class MonomialHashValue : public ::testing::TestWithParam<HashCase> {};

TEST_P(MonomialHashValue, IsPinned) {
    const auto& c = GetParam();
    const Binary b = From<Binary>(c.indices);
    const Ising s = From<Ising>(c.indices);
    EXPECT_EQ(b.hash(), c.hash);
    EXPECT_EQ(s.hash(), c.hash);
    EXPECT_EQ(std::hash<Binary>()(b), c.hash);
    EXPECT_EQ(std::hash<Ising>()(s), c.hash);
}

INSTANTIATE_TEST_SUITE_P(Values, MonomialHashValue,
                         ::testing::Values(HashCase{{}, 0}, HashCase{{0}, 0x9e3779b9ULL},
                                           HashCase{{1}, 0xff51afd83134d4dfULL},
                                           HashCase{{0, 1}, 0xff51afff78965834ULL},
                                           HashCase{{1, 2}, 0xedb26e6aac804822ULL},
                                           HashCase{{kMaxIndex}, 0xee03dcf603e31702ULL}));

// ---------------------------------------------------------------- product

struct ProductCase {
    const char* name;
    Indices a;
    Indices b;
    Indices binary;
    Indices ising;
};

void PrintTo(const ProductCase& c, std::ostream* os) { *os << c.name; }

class MonomialProduct : public ::testing::TestWithParam<ProductCase> {};

TEST_P(MonomialProduct, UnionForBinarySymmetricDifferenceForIsing) {
    const auto& c = GetParam();
    const Binary ba = From<Binary>(c.a), bb = From<Binary>(c.b);
    const Ising sa = From<Ising>(c.a), sb = From<Ising>(c.b);
    ExpectMonomial(ba * bb, c.binary);
    ExpectMonomial(bb * ba, c.binary);
    ExpectMonomial(sa * sb, c.ising);
    ExpectMonomial(sb * sa, c.ising);
    // Operands are left alone.
    EXPECT_EQ(IndicesOf(ba), c.a);
    EXPECT_EQ(IndicesOf(sb), c.b);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MonomialProduct,
    ::testing::Values(
        ProductCase{"Overlapping", {0, 1}, {1, 2}, {0, 1, 2}, {0, 2}},
        ProductCase{"WithItself", {0, 1}, {0, 1}, {0, 1}, {}},
        ProductCase{"WithConstant", {3, 7}, {}, {3, 7}, {3, 7}},
        ProductCase{"ConstantWithConstant", {}, {}, {}, {}},
        ProductCase{"Disjoint", {0, 2}, {1, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}},
        ProductCase{"UnsignedOrder",
                    {kMaxIndex},
                    {0, 2147483648u},
                    {0, 2147483648u, kMaxIndex},
                    {0, 2147483648u, kMaxIndex}},
        ProductCase{
            "GrowsOntoTheHeap", {0, 2, 4}, {1, 3, 5}, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}},
        ProductCase{"HeapOperandsShrinkInline",
                    {0, 1, 2, 3, 4},
                    {2, 3, 4, 5, 6},
                    {0, 1, 2, 3, 4, 5, 6},
                    {0, 1, 5, 6}},
        ProductCase{"HeapOperandsCancelAll",
                    {1, 2, 3, 4, 5, 6},
                    {1, 2, 3, 4, 5, 6},
                    {1, 2, 3, 4, 5, 6},
                    {}},
        ProductCase{"HeapOperandsStayHeap",
                    {0, 1, 2, 3, 4, 5},
                    {5, 6, 7, 8, 9, 10},
                    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                    {0, 1, 2, 3, 4, 6, 7, 8, 9, 10}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- equality

TEST(MonomialEquality, DifferentIndexListsAreUnequal) {
    const std::vector<std::pair<Indices, Indices>> pairs{{{1, 2}, {1, 3}},
                                                         {{1}, {1, 2}},
                                                         {{}, {0}},
                                                         {{0, 1, 2, 3, 4}, {0, 1, 2, 3, 5}},
                                                         {{0, 1, 2, 3}, {0, 1, 2, 3, 4}},
                                                         {{kMaxIndex}, {0}}};
    for (const auto& [a, b] : pairs) {
        SCOPED_TRACE(::testing::PrintToString(a) + " vs " + ::testing::PrintToString(b));
        EXPECT_FALSE(From<Binary>(a) == From<Binary>(b));
        EXPECT_TRUE(From<Binary>(a) != From<Binary>(b));
        EXPECT_FALSE(From<Ising>(a) == From<Ising>(b));
    }
}

TEST(MonomialEquality, InputsThatNormaliseAlikeAreEqual) {
    EXPECT_EQ(From<Binary>({2, 1, 2, 1}), From<Binary>({1, 2}));
    EXPECT_EQ(From<Binary>({2, 1, 2, 1}).hash(), From<Binary>({1, 2}).hash());
    EXPECT_EQ(From<Ising>({4, 1, 4, 2, 2}), From<Ising>({1}));
    EXPECT_EQ(From<Ising>({4, 1, 4, 2, 2}).hash(), From<Ising>({1}).hash());
    EXPECT_EQ(From<Ising>({7, 7, 7, 7, 7, 7}), Ising());
    EXPECT_EQ(From<Ising>({7, 7, 7, 7, 7, 7}).hash(), 0u);
}

TEST(MonomialContains, FindsExactlyItsIndices) {
    const Binary m{1, 5, 9, 12, kMaxIndex};
    for (uint32_t i : {1u, 5u, 9u, 12u, kMaxIndex}) EXPECT_TRUE(m.Contains(i)) << i;
    for (uint32_t i : {0u, 4u, 6u, 13u, kMaxIndex - 1}) EXPECT_FALSE(m.Contains(i)) << i;
    EXPECT_FALSE(Ising().Contains(0));
}

// ---------------------------------------------------------------- storage

// Copies and moves across the inline/heap boundary, in both directions; the
// sanitizer build turns a wrong ownership transfer into a failure here.
TEST(MonomialStorage, CopyAndMoveAcrossInlineAndHeapForms) {
    std::vector<Indices> lists;
    for (uint32_t n = 0; n <= 8; ++n) {
        Indices v;
        for (uint32_t i = 0; i < n; ++i) v.push_back(3 * i + 1);
        lists.push_back(v);
    }
    for (const Indices& a : lists) {
        for (const Indices& b : lists) {
            SCOPED_TRACE(::testing::PrintToString(a) + " onto " + ::testing::PrintToString(b));
            const Binary source = From<Binary>(a);

            Binary copied(source);
            ExpectMonomial(copied, a);

            Binary copy_assigned = From<Binary>(b);
            copy_assigned = source;
            ExpectMonomial(copy_assigned, a);
            ExpectMonomial(source, a);

            Binary moved_from = From<Binary>(a);
            Binary moved(std::move(moved_from));
            ExpectMonomial(moved, a);

            Binary move_assigned = From<Binary>(b);
            Binary donor = From<Binary>(a);
            move_assigned = std::move(donor);
            ExpectMonomial(move_assigned, a);
        }
        Binary self = From<Binary>(a);
        const Binary& alias = self;
        self = alias;
        ExpectMonomial(self, a);
    }
}

// ---------------------------------------------------------------- text form

TEST(MonomialText, WritesPrintSymbolAndDecimalIndicesWhateverTheStream) {
    std::ostringstream plain;
    plain << Binary{17, 0, 2} << '|' << Ising{17, 0, 2} << '|' << Binary{} << '|'
          << Ising{kMaxIndex};
    EXPECT_EQ(plain.str(), "x_0 x_2 x_17|s_0 s_2 s_17||s_4294967295");

    std::ostringstream hex;
    hex << std::hex << std::showbase << std::uppercase << Binary{10, 255};
    EXPECT_EQ(hex.str(), "x_10 x_255");
}

}  // namespace
