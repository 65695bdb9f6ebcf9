// Packed upper-triangular QUBO and Ising matrices of real and integer
// elements: storage, element rules, arithmetic, conversions and energies, and
// the step from a quadratic polynomial to such a matrix plus a constant. The
// shared behaviour runs as one typed suite over the four kinds.
#include "model/matrix.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/poly.hpp"

namespace {

using tarvok::Binary;
using tarvok::BinaryIntPoly;
using tarvok::BinaryPoly;
using tarvok::Ising;
using tarvok::IsingIntPoly;
using tarvok::IsingMatrix;
using tarvok::IsingPoly;
using tarvok::PolyToTriangularMatrix;
using tarvok::QuboMatrix;
using tarvok::TriangularMatrix;
using Indices = std::vector<uint32_t>;

template <class P>
P Make(std::initializer_list<std::pair<Indices, typename P::Coef>> terms) {
    P p;
    for (const auto& [v, c] : terms) p.Accumulate(Binary(v.begin(), v.end()), c);
    return p;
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

// ================================================================= the four kinds

template <class Matrix>
class AllKinds : public ::testing::Test {
public:
    using M = typename Matrix::Kind;
    using T = typename Matrix::value_type;
    using P = tarvok::Poly<M, T>;
    static constexpr bool is_int = Matrix::is_int;
    static constexpr bool is_binary = Matrix::is_binary;

    // The 3 x 3 example of the docstrings: (0,1) = 1, (0,2) = 2, (1,2) = 3.
    static Matrix Example() {
        Matrix m(3);
        m.at(0, 1) = T(1);
        m.at(0, 2) = T(2);
        m.at(1, 2) = T(3);
        return m;
    }

    static std::string Text(const Matrix& m) {
        std::ostringstream os;
        os << m;
        return os.str();
    }

    // Every assignment of n variables in the kind's domain: 0/1 or -1/+1.
    static std::vector<std::vector<int>> Assignments(std::size_t n) {
        std::vector<std::vector<int>> all;
        for (std::size_t bits = 0; bits < (std::size_t(1) << n); ++bits) {
            std::vector<int> v(n);
            for (std::size_t k = 0; k < n; ++k) {
                const bool one = (bits >> k) & 1;
                v[k] = is_binary ? (one ? 1 : 0) : (one ? 1 : -1);
            }
            all.push_back(v);
        }
        return all;
    }

    static std::vector<std::vector<int>> Binary01(std::size_t n) {
        std::vector<std::vector<int>> all;
        for (std::size_t bits = 0; bits < (std::size_t(1) << n); ++bits) {
            std::vector<int> v(n);
            for (std::size_t k = 0; k < n; ++k) v[k] = (bits >> k) & 1;
            all.push_back(v);
        }
        return all;
    }

    static std::vector<T> AsElements(const std::vector<int>& v) {
        return std::vector<T>(v.begin(), v.end());
    }
};

using Kinds =
    ::testing::Types<QuboMatrix<double>, QuboMatrix<int>, IsingMatrix<double>, IsingMatrix<int>>;
struct MatrixKindNames {
    template <class Matrix>
    static std::string GetName(int) {
        const bool binary = Matrix::is_binary;
        const bool integer = Matrix::is_int;
        return std::string(binary ? "Binary" : "Ising") + (integer ? "Int" : "");
    }
};
TYPED_TEST_SUITE(AllKinds, Kinds, MatrixKindNames);

TYPED_TEST(AllKinds, ZeroMatrixAndPackedLayout) {
    using T = typename TestFixture::T;
    TypeParam m(4);
    EXPECT_EQ(m.size(), 4u);
    EXPECT_EQ(m.data(), std::vector<T>(10, T(0)));
    m.at(1, 3) = T(7);
    EXPECT_EQ(m.data()[1 * (2 * 4 - 1 + 1) / 2 + 2], T(7));
    EXPECT_TRUE(TypeParam(0).data().empty());
}

TYPED_TEST(AllKinds, SizesWhosePackedLengthOverflowsAreRefused) {
    const std::size_t max = std::numeric_limits<std::size_t>::max();
    for (std::size_t n : {max, max / 2, std::size_t(1) << 32, std::size_t(1) << 40}) {
        SCOPED_TRACE(n);
        ExpectThrowMessage<std::length_error>([n] { TypeParam m(n); }, "matrix size is too large");
        ExpectThrowMessage<std::length_error>(
            [n] { (void)TypeParam::FromFlat(n, std::vector<double>{1.0}); },
            "matrix size is too large");
    }
    TypeParam m = TestFixture::Example();
    ExpectThrowMessage<std::length_error>([&] { m.resize(max); }, "matrix size is too large");
    EXPECT_EQ(m, TestFixture::Example());
}

TYPED_TEST(AllKinds, FoldedElementAccess) {
    using T = typename TestFixture::T;
    TypeParam m(3);
    m.Element(2, 0) = T(5);
    EXPECT_EQ(m.Element(0, 2), T(5));
    EXPECT_EQ(m.at(0, 2), T(5));
    m.Element(0, 2) = T(1);
    m.Element(2, 0) = T(2);
    EXPECT_EQ(m.at(0, 2), T(2));
    EXPECT_EQ(m(2, 0), T(0));  // the square read: 0 below the diagonal
    EXPECT_EQ(m(0, 2), T(2));
}

TYPED_TEST(AllKinds, IndexAtOrPastTheSizeIsRefusedWithoutTouchingStorage) {
    using T = typename TestFixture::T;
    TypeParam m = TestFixture::Example();
    const TypeParam& read = m;
    const std::size_t max = std::numeric_limits<std::size_t>::max();
    const std::vector<std::pair<std::size_t, std::size_t>> bad{
        {3, 0}, {0, 3}, {3, 3}, {2, 7}, {max, 0}, {0, max}, {max, max}};
    for (const auto& [i, j] : bad) {
        SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
        const std::string message = "matrix index (" + std::to_string(i) + ", " +
                                    std::to_string(j) + ") is out of range for size 3";
        ExpectThrowMessage<std::out_of_range>([&] { m.Element(i, j) = T(9); }, message);
        ExpectThrowMessage<std::out_of_range>([&] { (void)read.Element(i, j); }, message);
        EXPECT_THROW((void)read(i, j), std::out_of_range);
    }
    EXPECT_EQ(m, TestFixture::Example());
    ExpectThrowMessage<std::out_of_range>([] { (void)TypeParam(0).Element(0, 0); },
                                          "matrix index (0, 0) is out of range for size 0");
}

TYPED_TEST(AllKinds, FlatConstruction) {
    using T = typename TestFixture::T;
    // Square: the values below the diagonal (3, 6, 7) play no part.
    const auto square = TypeParam::FromFlat(3, std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(square.data(), (std::vector<T>{0, 1, 2, 4, 5, 8}));
    const auto packed = TypeParam::FromFlat(3, std::vector<int>{1, 2, 3, 4, 5, 6});
    EXPECT_EQ(packed.data(), (std::vector<T>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(TypeParam::FromFlat(1, std::vector<double>{5}).data(), std::vector<T>{5});
    EXPECT_EQ(TypeParam::FromFlat(0, std::vector<double>{}).size(), 0u);
    for (std::size_t length : {0u, 1u, 5u, 7u, 10u}) {
        SCOPED_TRACE(length);
        ExpectThrowMessage<std::invalid_argument>(
            [length] { (void)TypeParam::FromFlat(3, std::vector<double>(length, 1.0)); },
            "matrix size is not the same");
    }
    ExpectThrowMessage<std::invalid_argument>(
        [] { (void)TypeParam::FromFlat(0, std::vector<double>{1.0}); },
        "matrix size is not the same");
}

TYPED_TEST(AllKinds, RowConstruction) {
    using T = typename TestFixture::T;
    using Rows = std::vector<std::vector<double>>;
    const auto triangle = TypeParam::FromRows(Rows{{1, 2, 3}, {4, 5}, {6}});
    const auto square = TypeParam::FromRows(Rows{{1, 2, 3}, {9, 4, 5}, {9, 9, 6}});
    EXPECT_EQ(triangle.data(), (std::vector<T>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(square, triangle);
    EXPECT_EQ(TypeParam::FromRows(Rows{}).size(), 0u);
    for (const Rows& rows : {Rows{{1, 2, 3}, {4, 5}, {6, 7}}, Rows{{1}, {2, 3}}, Rows{{1.0}, {2.0}},
                             Rows{{1, 2}, {3, 4, 5}}, Rows{{}}}) {
        ExpectThrowMessage<std::invalid_argument>([&] { (void)TypeParam::FromRows(rows); },
                                                  "matrix size is not the same");
    }
}

TYPED_TEST(AllKinds, ResizeKeepsTheLeadingBlock) {
    using T = typename TestFixture::T;
    TypeParam m(2);
    m.at(0, 1) = T(1);
    m.resize(3);
    EXPECT_EQ(m.data(), (std::vector<T>{0, 1, 0, 0, 0, 0}));
    m.at(2, 2) = T(4);
    m.resize(1);
    EXPECT_EQ(m.data(), (std::vector<T>{0}));
    m.resize(0);
    EXPECT_EQ(TestFixture::Text(m), "[]");
}

TYPED_TEST(AllKinds, Equality) {
    using T = typename TestFixture::T;
    EXPECT_NE(TypeParam(2), TypeParam(3));
    EXPECT_EQ(TypeParam(0), TypeParam(0));
    TypeParam a = TestFixture::Example(), b = TestFixture::Example();
    EXPECT_EQ(a, b);
    b.at(2, 2) = T(1);
    EXPECT_NE(a, b);
    // Against the other element type, within the tolerance.
    using Other = TriangularMatrix<typename TestFixture::M,
                                   std::conditional_t<TestFixture::is_int, double, int>>;
    const Other converted(a);
    EXPECT_TRUE(a == converted);
    if constexpr (!TestFixture::is_int) {
        TypeParam c(1), d(1);
        d.at(0, 0) = 1e-10;
        EXPECT_NE(c, d);
        d.at(0, 0) = 5e-11;
        EXPECT_EQ(c, d);
        d.at(0, 0) = std::nan("");
        EXPECT_EQ(c, d);  // a NaN never makes a difference
    }
}

TYPED_TEST(AllKinds, SumAndDifferenceKeepTheLeftSize) {
    using T = typename TestFixture::T;
    TypeParam big(3), small(2);
    for (T& e : big.data()) e = T(1);
    for (T& e : small.data()) e = T(10);
    const TypeParam sum = big + small;
    EXPECT_EQ(sum.data(), (std::vector<T>{11, 11, 1, 11, 1, 1}));
    const TypeParam cut = small + big;
    EXPECT_EQ(cut.data(), (std::vector<T>{11, 11, 11}));
    EXPECT_EQ((big - small).data(), (std::vector<T>{-9, -9, 1, -9, 1, 1}));
    TypeParam self = big;
    self -= self;
    EXPECT_EQ(self.data(), std::vector<T>(6, T(0)));
    self = big;
    self += self;
    EXPECT_EQ(self.data(), std::vector<T>(6, T(2)));
}

TYPED_TEST(AllKinds, ScalarProducts) {
    using T = typename TestFixture::T;
    const TypeParam m = TestFixture::Example();
    const auto doubled = m * 2;
    static_assert(std::is_same_v<std::decay_t<decltype(doubled)>, TypeParam>);
    EXPECT_EQ(doubled.data(), (std::vector<T>{0, 2, 4, 0, 6, 0}));
    EXPECT_EQ(2 * m, doubled);
    const auto halved = m * 0.5;
    static_assert(std::is_same_v<typename std::decay_t<decltype(halved)>::value_type, double>);
    EXPECT_EQ(halved.data(), (std::vector<double>{0, 0.5, 1, 0, 1.5, 0}));
    const auto divided = m / 4.0;
    EXPECT_EQ(divided.data(), (std::vector<double>{0, 0.25, 0.5, 0, 0.75, 0}));
    const auto by_zero = m / 0.0;
    EXPECT_TRUE(std::isnan(by_zero.data()[0]));
    EXPECT_TRUE(std::isinf(by_zero.data()[1]));
}

TYPED_TEST(AllKinds, ToPolyHasOneTermPerNonzeroElement) {
    using P = typename TestFixture::P;
    using T = typename TestFixture::T;
    using M = typename TestFixture::M;
    TypeParam m = TestFixture::Example();
    m.at(1, 1) = T(-4);
    const P p = m.ToPoly();
    P expected;
    expected.Accumulate(M{0, 1}, T(1));
    expected.Accumulate(M{0, 2}, T(2));
    expected.Accumulate(M{1, 2}, T(3));
    expected.Accumulate(M::Single(1), T(-4));
    EXPECT_EQ(p, expected);
    EXPECT_EQ(p.terms.size(), 4u);
    EXPECT_EQ(p.constant(), T(0));
    EXPECT_TRUE(TypeParam(3).ToPoly().terms.empty());
}

// The matrix is the polynomial: its value at every assignment of the kind's
// domain is the polynomial's, and so is the value of its other form plus the
// constant (for the integer QUBO form only when nothing is truncated).
TYPED_TEST(AllKinds, EvaluateAgreesWithThePolynomialAndTheOtherForm) {
    using T = typename TestFixture::T;
    TypeParam m(4);
    int k = 0;
    for (T& e : m.data()) e = T(((k++ * 7) % 11 - 5) * 4);
    const auto p = m.ToPoly();
    for (const auto& v : TestFixture::Assignments(4)) {
        EXPECT_EQ(m.Evaluate(TestFixture::AsElements(v)), p.Evaluate(v));
    }
    for (bool ascending : {true, false}) {
        SCOPED_TRACE(ascending);
        if constexpr (TestFixture::is_binary) {
            const auto [J, c] = m.ToIsingMatrix(ascending);
            for (const auto& x : TestFixture::Assignments(4)) {
                std::vector<int> s(x.size());
                for (std::size_t i = 0; i < x.size(); ++i)
                    s[i] = ascending ? 2 * x[i] - 1 : 1 - 2 * x[i];
                EXPECT_EQ(m.Evaluate(TestFixture::AsElements(x)),
                          J.Evaluate(TestFixture::AsElements(s)) + c);
            }
            const auto [back, c2] = J.ToBinaryMatrix(ascending);
            EXPECT_EQ(back, m);
            EXPECT_EQ(c + c2, T(0));
        } else {
            const auto [Q, c] = m.ToBinaryMatrix(ascending);
            for (const auto& x : TestFixture::Binary01(4)) {
                std::vector<int> s(x.size());
                for (std::size_t i = 0; i < x.size(); ++i)
                    s[i] = ascending ? 2 * x[i] - 1 : 1 - 2 * x[i];
                EXPECT_EQ(m.Evaluate(TestFixture::AsElements(s)),
                          Q.Evaluate(TestFixture::AsElements(x)) + c);
            }
        }
    }
}

TYPED_TEST(AllKinds, ConversionToTheOwnFormIsAnEqualCopy) {
    using T = typename TestFixture::T;
    const TypeParam m = TestFixture::Example();
    for (bool ascending : {true, false}) {
        if constexpr (TestFixture::is_binary) {
            const auto [same, c] = m.ToBinaryMatrix(ascending);
            EXPECT_EQ(same, m);
            EXPECT_EQ(c, T(0));
        } else {
            const auto [same, c] = m.ToIsingMatrix(ascending);
            EXPECT_EQ(same, m);
            EXPECT_EQ(c, T(0));
        }
    }
}

TYPED_TEST(AllKinds, EvaluateUsesTheLeadingBlock) {
    using T = typename TestFixture::T;
    const TypeParam m = TestFixture::Example();
    const T zero = T(0);
    EXPECT_EQ(m.Evaluate(std::vector<T>{}), zero);
    EXPECT_EQ(TypeParam(0).Evaluate(std::vector<T>{1, 1}), zero);
    EXPECT_EQ(m.Evaluate(std::vector<T>{0, 1, 1}), T(3));
    EXPECT_EQ(m.Evaluate(std::vector<T>{0, 1, 1, 5, 9}), T(3));
    EXPECT_EQ(m.Evaluate(std::vector<T>{1, 1}), T(1));
    if constexpr (TestFixture::is_binary) {
        EXPECT_EQ(m.Evaluate(std::vector<T>{1, 1, 1}), T(6));
    } else {
        EXPECT_EQ(m.Evaluate(std::vector<T>{1, -1, 1}), T(-2));
        TypeParam j(1);
        j.at(0, 0) = T(5);
        EXPECT_EQ(j.Evaluate(std::vector<T>{1}), T(5));
        EXPECT_EQ(j.Evaluate(std::vector<T>{-1}), T(-5));
        EXPECT_EQ(j.Evaluate(std::vector<T>{0}), T(-5));  // 0 contributes -J_ii
    }
}

TYPED_TEST(AllKinds, TextForm) {
    using T = typename TestFixture::T;
    EXPECT_EQ(TestFixture::Text(TypeParam(0)), "[]");
    EXPECT_EQ(TestFixture::Text(TestFixture::Example()), "[[0, 1, 2],\n [0, 0, 3],\n [0, 0, 0]]");
    TypeParam one(1);
    one.at(0, 0) = T(-3);
    EXPECT_EQ(TestFixture::Text(one), "[[-3]]");
}

TYPED_TEST(AllKinds, PolynomialToMatrix) {
    using P = typename TestFixture::P;
    using T = typename TestFixture::T;
    using M = typename TestFixture::M;
    P p;
    p.Accumulate(M{0, 1}, T(1));
    p.Accumulate(M::Single(1), T(2));
    p.AddConstant(T(-3));
    const auto [m, c] = PolyToTriangularMatrix(p);
    EXPECT_EQ(m.size(), 2u);
    EXPECT_EQ(m.data(), (std::vector<T>{0, 1, 2}));
    EXPECT_EQ(c, T(-3));
    const auto [padded, c2] = PolyToTriangularMatrix(p, 4);
    EXPECT_EQ(padded.size(), 4u);
    EXPECT_EQ(padded.ToPoly() + c2, p);
    ExpectThrowMessage<std::invalid_argument>(
        [&] { (void)PolyToTriangularMatrix(p, 1); },
        "matrix size 1 is too small for variable index 1 of the polynomial");
    P spread;
    spread.Accumulate(M::Single(9), T(1));
    spread.Accumulate(M{2, 5}, T(1));
    ExpectThrowMessage<std::invalid_argument>(
        [&] { (void)PolyToTriangularMatrix(spread, 3); },
        "matrix size 3 is too small for variable index 9 of the polynomial");
    const auto [constant_only, c3] = PolyToTriangularMatrix(P(T(5)), 0);
    EXPECT_EQ(constant_only.size(), 0u);
    EXPECT_EQ(c3, T(5));
    P cubic;
    cubic.Accumulate(M{0, 1, 2}, T(1));
    ExpectThrowMessage<std::invalid_argument>([&] { (void)PolyToTriangularMatrix(cubic, 3); },
                                              "argument poly must be quadratic equation");
}

// ================================================================= kind differences

TEST(RealMatrix, TextFormWritesSixSignificantDigits) {
    const std::vector<std::pair<double, std::string>> cases{{0.0, "0"},
                                                            {0.75, "0.75"},
                                                            {1.0 / 3, "0.333333"},
                                                            {123456.0, "123456"},
                                                            {1234567.0, "1.23457e+06"},
                                                            {0.0001, "0.0001"},
                                                            {1e-05, "1e-05"},
                                                            {-3.0, "-3"},
                                                            {INFINITY, "inf"},
                                                            {-INFINITY, "-inf"},
                                                            {std::nan(""), "nan"},
                                                            {-std::nan(""), "nan"}};
    for (const auto& [value, text] : cases) {
        QuboMatrix<double> m(1);
        m.at(0, 0) = value;
        std::ostringstream os;
        os << m;
        EXPECT_EQ(os.str(), "[[" + text + "]]") << value;
    }
    QuboMatrix<double> zeros(2);
    std::ostringstream os;
    os << zeros / 0.0;
    EXPECT_EQ(os.str(), "[[nan, nan],\n [0, nan]]");
}

TEST(IntegerMatrix, ArithmeticWrapsAround) {
    QuboMatrix<int> a(1), b(1);
    a.at(0, 0) = INT_MAX;
    b.at(0, 0) = 1;
    EXPECT_EQ((a + b).at(0, 0), INT_MIN);
    EXPECT_EQ((a * 2).at(0, 0), -2);
    IsingMatrix<int> j(1);
    j.at(0, 0) = INT_MIN;
    EXPECT_EQ((j - IsingMatrix<int>(j * -1)).at(0, 0), 0);
}

TEST(IntegerMatrix, FloorDivisionTruncatesTowardZero) {
    QuboMatrix<int> m(2);
    m.at(0, 0) = -3;
    m.at(0, 1) = 3;
    m.at(1, 1) = 7;
    EXPECT_EQ(FloorDiv(m, 2).data(), (std::vector<int>{-1, 1, 3}));
    EXPECT_EQ(FloorDiv(m, -2).data(), (std::vector<int>{1, -1, -3}));
    m.FloorDivide(2);
    EXPECT_EQ(m.data(), (std::vector<int>{-1, 1, 3}));
}

TEST(IntegerMatrix, FloorDivisionByZeroOrOverflowIsRefusedBeforeAnyChange) {
    IsingMatrix<int> m(2);
    m.at(0, 0) = 5;
    m.at(1, 1) = INT_MIN;
    const IsingMatrix<int> before = m;
    ExpectThrowMessage<tarvok::DivisionByZero>([&] { m.FloorDivide(0); },
                                               "integer division or modulo by zero");
    ExpectThrowMessage<tarvok::DivisionByZero>([&] { (void)FloorDiv(m, 0); },
                                               "integer division or modulo by zero");
    ExpectThrowMessage<std::overflow_error>([&] { m.FloorDivide(-1); },
                                            "integer division overflow");
    EXPECT_EQ(m, before);
    m.at(1, 1) = 4;
    EXPECT_EQ(FloorDiv(m, -1).data(), (std::vector<int>{-5, 0, -4}));
}

TEST(IntegerMatrix, RealToIntegerTruncatesAndMapsTheUnrepresentable) {
    QuboMatrix<double> r(2);
    r.at(0, 0) = 2.9;
    r.at(0, 1) = -2.9;
    r.at(1, 1) = std::nan("");
    const QuboMatrix<int> i(r);
    EXPECT_EQ(i.data(), (std::vector<int>{2, -2, INT_MIN}));
    r.at(1, 1) = 3e9;
    EXPECT_EQ(QuboMatrix<int>(r).data()[2], INT_MIN);
    QuboMatrix<int> target(3);
    ExpectThrowMessage<std::invalid_argument>([&] { target.Assign(r); },
                                              "matrix size is not the same");
}

TEST(IntegerMatrix, QuboToIsingTruncatesEachQuotient) {
    QuboMatrix<int> q(2);
    q.at(0, 1) = 3;
    auto [zero, c0] = q.ToIsingMatrix(true);
    EXPECT_EQ(zero.data(), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(c0, 0);
    q.at(0, 0) = -3;
    auto [j, c] = q.ToIsingMatrix(true);
    EXPECT_EQ(j.data(), (std::vector<int>{-1, 0, 0}));
    EXPECT_EQ(c, -1);
    QuboMatrix<int> even(2);
    even.at(0, 0) = 2;
    even.at(0, 1) = 4;
    even.at(1, 1) = 6;
    auto [up, cu] = even.ToIsingMatrix(true);
    EXPECT_EQ(up.data(), (std::vector<int>{2, 1, 4}));
    EXPECT_EQ(cu, 5);
    auto [down, cd] = even.ToIsingMatrix(false);
    EXPECT_EQ(down.data(), (std::vector<int>{-2, 1, -4}));
    EXPECT_EQ(cd, 5);
}

TEST(RealMatrix, QuboToIsingOfTheDocstringExample) {
    QuboMatrix<double> q(3);
    q.at(0, 1) = 1;
    q.at(0, 2) = 2;
    q.at(1, 2) = 3;
    auto [j, c] = q.ToIsingMatrix(true);
    EXPECT_EQ(j.data(), (std::vector<double>{0.75, 0.25, 0.5, 1, 0.75, 1.25}));
    EXPECT_EQ(c, 1.5);
    auto [down, cd] = q.ToIsingMatrix(false);
    EXPECT_EQ(down.data(), (std::vector<double>{-0.75, 0.25, 0.5, -1, 0.75, -1.25}));
    EXPECT_EQ(cd, 1.5);
    auto [back, cb] = j.ToBinaryMatrix(true);
    EXPECT_EQ(back, q);
    EXPECT_EQ(cb, -1.5);
}

TEST(RealMatrix, IsingToQuboOfTheDocstringExample) {
    IsingMatrix<double> j(2);
    j.at(0, 0) = 1;
    j.at(0, 1) = 2;
    j.at(1, 1) = 3;
    auto [up, cu] = j.ToBinaryMatrix(true);
    EXPECT_EQ(up.data(), (std::vector<double>{-2, 8, 2}));
    EXPECT_EQ(cu, -2.0);
    auto [down, cd] = j.ToBinaryMatrix(false);
    EXPECT_EQ(down.data(), (std::vector<double>{-6, 8, -10}));
    EXPECT_EQ(cd, 6.0);
    IsingMatrix<double> e(2);
    e.at(0, 0) = 0.5;
    e.at(0, 1) = 1;
    EXPECT_EQ(e.Evaluate(std::vector<double>{1, -1}), -0.5);
}

TEST(RealMatrix, NegligibleElementsGiveNoTerm) {
    QuboMatrix<double> m(2);
    m.at(0, 0) = 1e-10;
    m.at(0, 1) = -1e-10;
    m.at(1, 1) = 2e-10;
    EXPECT_EQ(m.ToPoly().terms.size(), 1u);
    IsingMatrix<int> i(1);
    EXPECT_TRUE(i.ToPoly().terms.empty());
}

}  // namespace
