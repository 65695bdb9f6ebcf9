// Packed upper-triangular QUBO matrices and the step from a quadratic binary
// polynomial to such a matrix plus a constant.
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/poly.hpp"
#include "model/matrix.hpp"

namespace {

using tarvok::Binary;
using tarvok::BinaryIntPoly;
using tarvok::BinaryPoly;
using tarvok::PolyToTriangularMatrix;
using tarvok::QuboMatrix;
using Indices = std::vector<uint32_t>;

template <class P>
P Make(std::initializer_list<std::pair<Indices, typename P::Coef>> terms) {
    P p;
    for (const auto& [v, c] : terms) p.Accumulate(Binary(v.begin(), v.end()), c);
    return p;
}

template <class E, class F>
void ExpectThrowMessage(F&& f, const std::string& message) {
    try {
        f();
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const E& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

// ================================================================= QuboMatrix

TEST(QuboMatrix, Construction) {
    const QuboMatrix<double> empty;
    EXPECT_EQ(empty.size1(), 0u);
    EXPECT_EQ(empty.size2(), 0u);
    EXPECT_TRUE(empty.data().empty());

    const QuboMatrix<int> four(4);
    EXPECT_EQ(four.size1(), 4u);
    EXPECT_EQ(four.size2(), 4u);
    EXPECT_EQ(four.data(), std::vector<int>(10, 0));
}

// Elements written through at(i, j) land in row-by-row packed order, at
// i*(2n - i + 1)/2 + (j - i).
TEST(QuboMatrix, PackedRowByRow) {
    for (std::size_t n : {1u, 2u, 3u, 6u}) {
        SCOPED_TRACE(n);
        QuboMatrix<int> m(n);
        std::vector<int> expected;
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = i; j < n; ++j) {
                const int value = static_cast<int>(100 * i + j + 1);
                m.at(i, j) = value;
                expected.push_back(value);
                EXPECT_EQ(m.data()[i * (2 * n - i + 1) / 2 + (j - i)], value);
            }
        }
        EXPECT_EQ(m.data(), expected);
        const QuboMatrix<int>& read = m;
        EXPECT_EQ(read.at(n - 1, n - 1), static_cast<int>(100 * (n - 1) + n));
    }
}

TEST(QuboMatrix, AccessOutsideTheUpperTriangleIsRefused) {
    QuboMatrix<double> m(3);
    const QuboMatrix<double>& read = m;
    const std::vector<std::pair<std::size_t, std::size_t>> bad{
        {1, 0}, {2, 0}, {2, 1}, {0, 3}, {2, 3}, {3, 3}, {5, 2}, {0, SIZE_MAX}};
    for (const auto& cell : bad) {
        const std::size_t i = cell.first, j = cell.second;
        SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
        ExpectThrowMessage<std::out_of_range>([&] { m.at(i, j) = 1.0; }, "bad index");
        ExpectThrowMessage<std::out_of_range>([&] { (void)read.at(i, j); }, "bad index");
    }
    EXPECT_EQ(m.data(), std::vector<double>(6, 0.0));
    EXPECT_THROW((void)QuboMatrix<int>().at(0, 0), std::out_of_range);
}

TEST(QuboMatrix, ResizeKeepsTheCommonEntries) {
    QuboMatrix<int> m(2);
    m.at(0, 0) = 1;
    m.at(0, 1) = 2;
    m.at(1, 1) = 3;

    m.resize(3);
    EXPECT_EQ(m.size1(), 3u);
    EXPECT_EQ(m.data(), (std::vector<int>{1, 2, 0, 3, 0, 0}));

    m.at(2, 2) = 9;
    m.at(1, 2) = 8;
    m.resize(2);
    EXPECT_EQ(m.size2(), 2u);
    EXPECT_EQ(m.data(), (std::vector<int>{1, 2, 3}));

    m.resize(0);
    EXPECT_TRUE(m.data().empty());
}

TEST(QuboMatrix, PackedLength) {
    const std::vector<std::pair<std::size_t, std::size_t>> ok{
        {0, 0}, {1, 1}, {2, 3}, {4, 10}, {5, 15}};
    for (const auto& [n, length] : ok) EXPECT_EQ(QuboMatrix<int>::PackedLength(n), length) << n;
    const std::size_t max = std::numeric_limits<std::size_t>::max();
    for (std::size_t n : {max, max - 1, max / 2, std::size_t(1) << (sizeof(std::size_t) * 4 + 1)}) {
        EXPECT_THROW((void)QuboMatrix<int>::PackedLength(n), std::length_error) << n;
    }
}

TEST(QuboMatrix, IntegerToReal) {
    QuboMatrix<int> source(2);
    source.at(0, 0) = 1;
    source.at(0, 1) = 2;
    source.at(1, 1) = -3;
    const QuboMatrix<double> real(source);
    EXPECT_EQ(real.size1(), 2u);
    EXPECT_EQ(real.size2(), 2u);
    EXPECT_EQ(real.data(), (std::vector<double>{1.0, 2.0, -3.0}));

    const QuboMatrix<double> none{QuboMatrix<int>()};
    EXPECT_EQ(none.size1(), 0u);
    EXPECT_TRUE(none.data().empty());

    QuboMatrix<int> extremes(1);
    extremes.at(0, 0) = INT_MIN;
    EXPECT_EQ(QuboMatrix<double>(extremes).data(), (std::vector<double>{-2147483648.0}));
}

// ================================================================= PolyToTriangularMatrix

TEST(PolyToTriangularMatrix, QuadraticPolynomial) {
    const BinaryPoly p = Make<BinaryPoly>({{{0, 2}, 2.0}, {{1}, -1.0}, {{2}, 3.0}, {{}, 5.0}});
    const auto [matrix, constant] = PolyToTriangularMatrix(p, 3);
    EXPECT_EQ(matrix.size1(), 3u);
    // Rows (0, 0, 2), (-1, 0), (3).
    EXPECT_EQ(matrix.data(), (std::vector<double>{0, 0, 2, -1, 0, 3}));
    EXPECT_EQ(constant, 5.0);
}

TEST(PolyToTriangularMatrix, EdgeCases) {
    {
        const auto [matrix, constant] = PolyToTriangularMatrix(BinaryPoly(), 1);
        EXPECT_EQ(matrix.data(), (std::vector<double>{0.0}));
        EXPECT_EQ(constant, 0.0);
    }
    {
        const auto [matrix, constant] = PolyToTriangularMatrix(BinaryPoly(7.0), 2);
        EXPECT_EQ(matrix.data(), (std::vector<double>(3, 0.0)));
        EXPECT_EQ(constant, 7.0);
    }
    {
        const auto [matrix, constant] = PolyToTriangularMatrix(Make<BinaryPoly>({{{1}, 4.0}}), 2);
        EXPECT_EQ(matrix.data(), (std::vector<double>{0, 0, 4}));
        EXPECT_EQ(constant, 0.0);
    }
}

TEST(PolyToTriangularMatrix, IntegerPolynomialGivesIntegerMatrix) {
    const BinaryIntPoly p = Make<BinaryIntPoly>({{{0, 1}, -3}, {{1}, 2}, {{}, 4}});
    const auto result = PolyToTriangularMatrix(p, 2);
    static_assert(std::is_same_v<std::decay_t<decltype(result.first)>, QuboMatrix<int>>);
    static_assert(std::is_same_v<std::decay_t<decltype(result.second)>, int>);
    EXPECT_EQ(result.first.data(), (std::vector<int>{0, -3, 2}));
    EXPECT_EQ(result.second, 4);
}

TEST(PolyToTriangularMatrix, CubicTermIsRefused) {
    BinaryPoly p;
    for (uint32_t i = 0; i < 20; ++i) {
        p.Accumulate(Binary{i, i + 1}, 1.0);
        p.Accumulate(Binary{i}, -1.0);
    }
    p.AddConstant(2.0);
    p.Accumulate(Binary{3, 7, 11}, 0.5);
    ExpectThrowMessage<std::invalid_argument>([&] { (void)PolyToTriangularMatrix(p, 21); },
                                              "argument poly must be quadratic equation");
    ExpectThrowMessage<std::invalid_argument>(
        [] {
            (void)PolyToTriangularMatrix(Make<BinaryIntPoly>({{{0, 1, 2, 3, 4}, 1}}), 5);
        },
        "argument poly must be quadratic equation");
}

TEST(PolyToTriangularMatrix, IndexOutsideTheMatrixIsRefused) {
    const std::vector<BinaryPoly> polys{Make<BinaryPoly>({{{2}, 1.0}}),
                                        Make<BinaryPoly>({{{0, 2}, 1.0}}),
                                        Make<BinaryPoly>({{{0, 4294967295u}, 1.0}})};
    for (const auto& p : polys) {
        EXPECT_THROW((void)PolyToTriangularMatrix(p, 2), std::invalid_argument);
    }
    EXPECT_THROW((void)PolyToTriangularMatrix(Make<BinaryPoly>({{{0}, 1.0}}), 0),
                 std::invalid_argument);
}

TEST(PolyToTriangularMatrix, AddsIntoTheWorkingMatrix) {
    QuboMatrix<double> working(2);
    working.at(0, 0) = 1.0;
    working.at(0, 1) = 2.0;
    working.at(1, 1) = 3.0;
    const BinaryPoly p = Make<BinaryPoly>({{{0}, 1.0}, {{1, 2}, 1.0}});
    const auto [matrix, constant] = PolyToTriangularMatrix(p, 3, working);
    EXPECT_EQ(matrix.data(), (std::vector<double>{2, 2, 0, 3, 1, 0}));
    EXPECT_EQ(constant, 0.0);
}

TEST(PolyToTriangularMatrix, IntegerCellsWrapAround) {
    QuboMatrix<int> working(1);
    working.at(0, 0) = INT_MAX;
    const auto [matrix, constant] =
        PolyToTriangularMatrix(Make<BinaryIntPoly>({{{0}, 1}, {{}, INT_MIN}}), 1, working);
    EXPECT_EQ(matrix.data(), (std::vector<int>{INT_MIN}));
    EXPECT_EQ(constant, INT_MIN);
}

TEST(PolyToTriangularMatrix, DefaultSizeIsLargestIndexPlusOne) {
    const auto [matrix, constant] = PolyToTriangularMatrix(Make<BinaryPoly>({{{1, 4}, 2.0}}));
    EXPECT_EQ(matrix.size1(), 5u);
    EXPECT_EQ(matrix.at(1, 4), 2.0);

    const auto [number_matrix, number] = PolyToTriangularMatrix(BinaryIntPoly(6));
    EXPECT_EQ(number_matrix.size1(), 1u);
    EXPECT_EQ(number_matrix.data(), (std::vector<int>{0}));
    EXPECT_EQ(number, 6);
}

}  // namespace
