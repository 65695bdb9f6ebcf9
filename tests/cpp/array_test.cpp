// The strided array core: windows share storage, slicing follows numpy, the
// shape operations refuse what would reach outside the storage.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "array/array_ops.hpp"
#include "array/array_text.hpp"
#include "array/einsum.hpp"
#include "array/strided_array_impl.hpp"
#include "core/poly.hpp"

using namespace tarvok;

namespace {

using IntArray = StridedArray<int>;

IntArray Iota(ArrayShape shape) {
    std::vector<int> values(ShapeSize(shape));
    std::iota(values.begin(), values.end(), 0);
    return IntArray(std::move(shape), std::move(values));
}

SliceSpec Range(std::optional<int32_t> start, std::optional<int32_t> stop, int32_t step = 1) {
    SliceSpec s;
    s.kind = SliceSpec::Kind::Range;
    s.start = start;
    s.stop = stop;
    s.step = step;
    return s;
}

SliceSpec Index(std::ptrdiff_t i) {
    SliceSpec s;
    s.kind = SliceSpec::Kind::Index;
    s.index = i;
    return s;
}

template <class T>
std::vector<T> Values(const StridedArray<T>& a) {
    return a.Elements();
}

BinaryPoly Var(uint32_t i) { return BinaryPoly().AddTerm(Binary::Single(i)); }

}  // namespace

TEST(StridedArray, RowMajorStridesHaveZeroOnUnitAxes) {
    EXPECT_EQ(RowMajorStrides({2, 3, 4}), (ArrayStrides{12, 4, 1}));
    EXPECT_EQ(RowMajorStrides({2, 1, 3}), (ArrayStrides{3, 0, 1}));
    EXPECT_EQ(RowMajorStrides({0, 3}), (ArrayStrides{3, 1}));
    EXPECT_EQ(IntArray().size(), 1u);
}

TEST(StridedArray, ShapeSizeRefusesOverflow) {
    EXPECT_THROW(ShapeSize({std::size_t(1) << 40, std::size_t(1) << 40}), std::invalid_argument);
    EXPECT_EQ(ShapeSize({0, std::size_t(1) << 62, 8}), 0u);
}

struct SliceCase {
    std::string name;
    std::size_t size;
    SliceSpec slice;
    std::vector<int> expected;
};

class Slicing : public ::testing::TestWithParam<SliceCase> {};

TEST_P(Slicing, FollowsNumpy) {
    const auto& c = GetParam();
    EXPECT_EQ(Values(Iota({c.size}).Sliced({c.slice})), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Slicing,
    ::testing::Values(SliceCase{"Forward", 10, Range(2, 5), {2, 3, 4}},
                      SliceCase{"Stepped", 10, Range(1, std::nullopt, 3), {1, 4, 7}},
                      SliceCase{"EmptyForward", 10, Range(5, 2), {}},
                      SliceCase{"EmptyBackward", 10, Range(2, 5, -1), {}},
                      SliceCase{"Backward", 4, Range(-1, 0, -1), {3, 2, 1}},
                      SliceCase{"BackwardPastStart", 4, Range(-1, -5, -1), {3, 2, 1, 0}},
                      SliceCase{"Reversed", 4, Range(std::nullopt, std::nullopt, -1), {3, 2, 1, 0}},
                      SliceCase{"ClippedStop", 4, Range(1, 100), {1, 2, 3}},
                      SliceCase{"NegativeStart", 4, Range(-2, std::nullopt), {2, 3}},
                      SliceCase{"StartBeyondEnd", 4, Range(10, std::nullopt, -2), {3, 1}}),
    [](const auto& info) { return info.param.name; });

TEST(StridedArray, WindowsShareElementsWithTheirArray) {
    IntArray a = Iota({2, 3});
    const IntArray row = a.Sliced({Index(1)});
    EXPECT_EQ(Values(row), (std::vector<int>{3, 4, 5}));
    row.ForEach([](int& v) { v *= 10; });
    EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 2, 30, 40, 50}));
    const IntArray column = a.Transposed().Sliced({Index(2)});
    EXPECT_EQ(Values(column), (std::vector<int>{2, 50}));
}

TEST(StridedArray, WindowOutlivesReplacedStorage) {
    IntArray a = Iota({3});
    const IntArray view = a.Sliced({Range(0, 2)});
    a.Replace(Iota({5}));
    EXPECT_EQ(Values(view), (std::vector<int>{0, 1}));
    EXPECT_EQ(a.size(), 5u);
}

TEST(StridedArray, NewAxisAndEllipsis) {
    const IntArray a = Iota({2, 3});
    SliceSpec newaxis;
    newaxis.kind = SliceSpec::Kind::NewAxis;
    SliceSpec ellipsis;
    ellipsis.kind = SliceSpec::Kind::Ellipsis;
    EXPECT_EQ(a.Sliced({newaxis, Index(0)}).shape(), (ArrayShape{1, 3}));
    EXPECT_EQ(Values(a.Sliced({ellipsis, Index(1)})), (std::vector<int>{1, 4}));
}

TEST(StridedArray, TransposeChecksThePermutation) {
    const IntArray a = Iota({2, 3, 4});
    const IntArray t = a.Transposed({1, 0, 2});
    EXPECT_EQ(t.shape(), (ArrayShape{3, 2, 4}));
    EXPECT_EQ(t.strides(), (ArrayStrides{4, 12, 1}));
    EXPECT_THROW(a.Transposed({0, 1}), std::runtime_error);
    EXPECT_THROW(a.Transposed({0, 3, 1}), std::runtime_error);
    EXPECT_THROW(a.Transposed({-1, 0, 1}), std::runtime_error);
    // A repeated axis would address elements outside the storage.
    EXPECT_THROW(a.Transposed({0, 0, 1}), std::runtime_error);
}

TEST(StridedArray, ReshapeRules) {
    auto message = [](std::vector<int32_t> extents) {
        IntArray a = Iota({2, 3});
        try {
            a.Reshape(extents);
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("ok ") + std::to_string(a.shape()[0]);
    };
    EXPECT_EQ(message({3, -1}), "ok 3");
    EXPECT_EQ(message({4}), "Negative axis size cannot be inferred. Shape mismatch.");
    EXPECT_EQ(message({3}), "Cannot reshape with incorrect number of elements. Do you mean to resize?");
    EXPECT_EQ(message({-1, -1}), "Cannot reshape: only one extent may be -1 and no other extent may be negative.");
    EXPECT_EQ(message({-2, 3}), "Cannot reshape: only one extent may be -1 and no other extent may be negative.");
    EXPECT_EQ(message({-1, 0}), "Cannot reshape: an extent -1 cannot be inferred beside an extent 0.");
    EXPECT_EQ(message({65536, 65536, 65536}), "Negative axis size cannot be inferred. Shape mismatch.");
}

TEST(StridedArray, DiagonalAndItsRefusals) {
    const IntArray a = Iota({3, 3});
    EXPECT_EQ(Values(a.Diagonal(0, 0, 1)), (std::vector<int>{0, 4, 8}));
    EXPECT_EQ(Values(a.Diagonal(1, 0, 1)), (std::vector<int>{1, 5}));
    EXPECT_EQ(Values(a.Diagonal(-1, 0, 1)), (std::vector<int>{3, 7}));
    EXPECT_TRUE(a.Diagonal(3, 0, 1).empty());
    EXPECT_EQ(Iota({2, 3, 4}).Diagonal(0, 2, 0).shape(), (ArrayShape{3, 2}));
    EXPECT_THROW(a.Diagonal(0, 0, 0), std::runtime_error);
    EXPECT_THROW(a.Diagonal(0, 0, 2), std::runtime_error);
    EXPECT_THROW(Iota({3}).Diagonal(0, 0, 1), std::runtime_error);
}

TEST(StridedArray, Roll) {
    EXPECT_EQ(Values(Iota({4}).Roll(1)), (std::vector<int>{3, 0, 1, 2}));
    EXPECT_EQ(Values(Iota({4}).Roll(-1)), (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(Values(Iota({2, 2}).Roll(1, 0)), (std::vector<int>{2, 3, 0, 1}));
    EXPECT_EQ(Values(Iota({2, 2}).Roll(3, -1)), (std::vector<int>{1, 0, 3, 2}));
    EXPECT_THROW(Iota({2, 2}).Roll(1, 2), std::runtime_error);
    EXPECT_EQ(Iota({2, 0}).Roll(1, 1).shape(), (ArrayShape{2, 0}));
    EXPECT_EQ(Iota({0}).Roll(5).shape(), (ArrayShape{0}));
}

TEST(Broadcasting, ShapesAndAssignment) {
    EXPECT_EQ(BroadcastShapes({2, 1}, {3}), (ArrayShape{2, 3}));
    EXPECT_EQ(BroadcastShapes({1}, {0}), (ArrayShape{0}));
    EXPECT_THROW(BroadcastShapes({2}, {3}), std::runtime_error);

    IntArray a = Iota({4});
    // Overlapping source and target: the source is read first.
    AssignBroadcast(a.Sliced({Range(1, std::nullopt)}), a.Sliced({Range(std::nullopt, 3)}));
    EXPECT_EQ(Values(a), (std::vector<int>{0, 0, 1, 2}));
    IntArray grid = Iota({2, 3});
    EXPECT_THROW(AssignBroadcast(grid.Sliced({Index(0)}), Iota({2, 3})), std::runtime_error);
    EXPECT_THROW(AssignBroadcast(Iota({2, 1}).Sliced({}), Iota({2, 3})), std::runtime_error);
}

TEST(Sums, AlongAxesInOrder) {
    StridedArray<BinaryPoly> a({2, 3});
    uint32_t k = 0;
    a.ForEach([&](BinaryPoly& p) { p = Var(k++); });
    EXPECT_EQ(SumAll(a).size(), 6u);
    const auto rows = SumAxes(a, {1});
    ASSERT_EQ(rows.shape(), (ArrayShape{2}));
    EXPECT_TRUE(rows.at_offset(0) == Var(0) + Var(1) + Var(2));
    const auto all = SumAxes(a, {0, 1});
    EXPECT_EQ(all.ndim(), 0u);
    EXPECT_TRUE(all.at_offset(0) == SumAll(a));
    EXPECT_EQ(SumAxes(StridedArray<BinaryPoly>({2, 0}), {1}).shape(), (ArrayShape{2}));
}

TEST(Einsum, MatrixProductAndErrorOrder) {
    StridedArray<BinaryPoly> a({2, 3}), b({3, 4});
    uint32_t k = 0;
    a.ForEach([&](BinaryPoly& p) { p = Var(k++); });
    b.ForEach([&](BinaryPoly& p) { p = BinaryPoly(double(k++)); });
    const auto r = Einsum<BinaryPoly>("ij,jk->ik", {&a, &b});
    ASSERT_EQ(r.shape(), (ArrayShape{2, 4}));
    // Element (1, 2) = sum_j a[1][j] * b[j][2].
    BinaryPoly expected;
    for (std::ptrdiff_t j = 0; j < 3; ++j) expected += a.at_offset(3 + j) * b.at_offset(j * 4 + 2);
    EXPECT_TRUE(r.at_offset(6) == expected);

    auto message = [&](const std::string& subscripts, std::vector<const StridedArray<BinaryPoly>*> ops) {
        try {
            Einsum<BinaryPoly>(subscripts, ops);
        } catch (const std::invalid_argument& e) {
            return std::string(e.what());
        }
        return std::string("ok");
    };
    EXPECT_EQ(message("ij->ii", {&a}), "einstein sum subscripts string includes output subscript 'i' multiple times");
    const StridedArray<BinaryPoly> square({3, 3});
    EXPECT_EQ(message("ij,.jk->ik", {&square, &square}),
              "dimension of array does not match the number of indices in equation");
    EXPECT_EQ(message("ii", {&a}), "operands could not be broadcast together with remapped shapes");
    EXPECT_EQ(message("ij,jk", {&a}),
              "fewer operands provided to einstein sum function than specified in the subscripts string");
    EXPECT_EQ(message("ij", {&a, &b}),
              "more operands provided to einstein sum function than specified in the subscripts string");
    EXPECT_EQ(Einsum<BinaryPoly>("ij->ijk", {&a}).shape(), (ArrayShape{2, 3, 0}));
}

TEST(Einsum, GeneralAndSingleTermPathsAgree) {
    // Elements with several terms take the general product; the result must
    // equal the product written out.
    StridedArray<BinaryPoly> a({2}), b({2});
    a.at_offset(0) = Var(0) + Var(1);
    a.at_offset(1) = Var(2) * 2.0 + 1.0;
    b.at_offset(0) = Var(1);
    b.at_offset(1) = Var(3);
    const auto r = Einsum<BinaryPoly>("i,i", {&a, &b});
    EXPECT_TRUE(r.at_offset(0) == a.at_offset(0) * b.at_offset(0) + a.at_offset(1) * b.at_offset(1));
}

TEST(ArrayText, LayoutAndSummary) {
    StridedArray<BinaryPoly> a({2, 2});
    uint32_t k = 0;
    a.ForEach([&](BinaryPoly& p) { p = Var(k++); });
    EXPECT_EQ(ArrayText(a), "[[q_0, q_1],\n [q_2, q_3]]");
    StridedArray<BinaryPoly> b({2});
    b.at_offset(0) = Var(0);
    b.at_offset(1) = Var(1) * 2.0;
    EXPECT_EQ(ArrayText(b), "[  q_0, 2 q_1]");
    EXPECT_EQ(ArrayText(StridedArray<BinaryPoly>({2, 0})), "[]");
    StridedArray<BinaryPoly> big({1001});
    double v = 0;
    big.ForEach([&](BinaryPoly& p) { p = BinaryPoly(v++); });
    EXPECT_EQ(ArrayText(big), "[   0,    1,    2, ...,  998,  999, 1000]");
}
