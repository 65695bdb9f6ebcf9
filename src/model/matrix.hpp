// Upper-triangular coefficient matrices of quadratic models: QUBO matrices over
// binary variables and Ising matrices over spins, with real or 32-bit integer
// elements.
//
// One template over the variable kind and the element type; the aliases
// QuboMatrix<T> and IsingMatrix<T> name its two kinds. Only the upper
// triangle is stored, packed row by row: element (i, j), i <= j < n, lies at
// i*(2n - i + 1)/2 + (j - i). The kinds differ only in what the elements mean:
// the monomials of the polynomial form, the value of an assignment (the Ising
// energy adds a diagonal correction) and the direction of the change of
// variables.
//
// Every index and size a caller gives is checked, so nothing is ever read or
// written outside the storage. Integer elements compute in 32-bit
// two's-complement arithmetic that wraps around (see coefficient.hpp).
#pragma once

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/coefficient.hpp"
#include "core/poly.hpp"

namespace tarvok {

template <class M, class T>
class TriangularMatrix;

template <class T>
using QuboMatrix = TriangularMatrix<Binary, T>;
template <class T>
using IsingMatrix = TriangularMatrix<Ising, T>;
// The matrix form of a polynomial kind.
template <class M, class C>
using MatrixOf = TriangularMatrix<M, C>;

// ---- element rules ---------------------------------------------------------------

// A value of any numeric type as an element. Into an integer element, integers
// keep their low 32 bits and reals are truncated toward zero; a real without a
// 32-bit integer (NaN, infinities, out of range) becomes INT_MIN, the value
// the hardware conversion gives, instead of a conversion with undefined
// behaviour.
template <class T, class V>
T CellCast(V v) noexcept {
    if constexpr (std::is_same_v<T, double>) {
        return static_cast<double>(v);
    } else if constexpr (std::is_same_v<V, bool>) {
        return v ? 1 : 0;
    } else if constexpr (std::is_integral_v<V>) {
        return coef::Wrap(static_cast<uint32_t>(v));
    } else {
        const double d = static_cast<double>(v);
        if (!(d > -2147483649.0 && d < 2147483648.0)) return INT_MIN;
        return static_cast<int>(d);
    }
}

// Whether an input value below the diagonal counts as zero: integers exactly,
// reals within the tolerance, a float32 value in its own precision.
template <class V>
bool CellIsZero(V x) noexcept {
    if constexpr (std::is_same_v<V, float>) {
        return !(std::fabs(x) > static_cast<float>(kTolerance));
    } else if constexpr (std::is_floating_point_v<V>) {
        return !(std::fabs(x) > kTolerance);
    } else {
        return x == 0;
    }
}

// Whether an input value matches element m. Integer elements against integer
// input compare exactly under the usual conversions of the two types (so the
// element -1 matches the uint32 value 4294967295); integer elements against
// float32 input compare in single precision; every other pair within the
// tolerance in double precision. A NaN never makes a mismatch.
template <class T, class V>
bool CellMatches(T m, V x) noexcept {
    if constexpr (std::is_same_v<T, int> && std::is_integral_v<V>) {
        if constexpr (sizeof(V) < sizeof(int)) {
            return static_cast<int>(x) == m;
        } else {
            return x == static_cast<V>(m);
        }
    } else if constexpr (std::is_same_v<T, int> && std::is_same_v<V, float>) {
        return !(std::fabs(x - static_cast<float>(m)) > static_cast<float>(kTolerance));
    } else {
        return !(std::fabs(static_cast<double>(x) - static_cast<double>(m)) > kTolerance);
    }
}

// ---- the matrix ------------------------------------------------------------------

template <class M, class T>
class TriangularMatrix {
    static_assert(std::is_same_v<T, double> || std::is_same_v<T, int>,
                  "matrix elements are double or int");

public:
    using Kind = M;
    using value_type = T;
    using PolyType = Poly<M, T>;
    static constexpr bool is_binary = M::domain == Domain::Binary;
    static constexpr bool is_int = std::is_same_v<T, int>;

    TriangularMatrix() = default;
    // The zero matrix of size n.
    explicit TriangularMatrix(std::size_t n) : n_(n), data_(PackedLength(n), T(0)) {}

    // The other element type, element by element: int to double exactly,
    // double to int by CellCast.
    template <class U, class = std::enable_if_t<!std::is_same_v<U, T>>>
    explicit TriangularMatrix(const TriangularMatrix<M, U>& source)
        : TriangularMatrix(source.size()) {
        Assign(source);
    }

    // Element-wise assignment from a matrix of the other element type.
    template <class U>
    TriangularMatrix& Assign(const TriangularMatrix<M, U>& source) {
        if (n_ != source.size1() || n_ != source.size2())
            throw std::invalid_argument("matrix size is not the same");
        for (std::size_t k = 0; k < data_.size(); ++k) data_[k] = CellCast<T>(source.data()[k]);
        return *this;
    }

    // From a flat run of values (size() and operator[]): the full n x n square
    // row by row (n*n values, tested first) or the packed upper triangle
    // (n(n+1)/2 values). Values below the diagonal of the square are never
    // read, so a lazy run never fetches them.
    template <class Run>
    static TriangularMatrix FromFlat(std::size_t n, const Run& values);

    // From a run of rows: every row n long (the square; values left of the
    // diagonal never read) or rows n, n-1, ..., 1 long (the triangle); n is
    // the number of rows.
    template <class Rows>
    static TriangularMatrix FromRows(const Rows& rows);

    // ---- size and storage ------------------------------------------------------

    std::size_t size() const noexcept { return n_; }
    std::size_t size1() const noexcept { return n_; }
    std::size_t size2() const noexcept { return n_; }

    // Keeps the elements that both sizes hold; new elements are 0. The new
    // storage is made first, so a failure leaves the matrix as it was.
    void resize(std::size_t n);

    const std::vector<T>& data() const noexcept { return data_; }
    std::vector<T>& data() noexcept { return data_; }

    // The stored element (i, j), i <= j < n; any other position is refused.
    T& at(std::size_t i, std::size_t j) {
        CheckStored(i, j);
        return data_[Offset(i, j)];
    }
    const T& at(std::size_t i, std::size_t j) const {
        CheckStored(i, j);
        return data_[Offset(i, j)];
    }

    // Any position of the square: 0 below the diagonal.
    T operator()(std::size_t i, std::size_t j) const {
        if (i >= n_ || j >= n_) throw std::out_of_range("bad index");
        return j < i ? T(0) : data_[Offset(i, j)];
    }

    // The matrix read as symmetric: (i, j) and (j, i) name the one stored
    // element. Both indices must be below the size.
    T& Element(std::size_t i, std::size_t j) {
        CheckIndex(i, j);
        return i <= j ? data_[Offset(i, j)] : data_[Offset(j, i)];
    }
    T Element(std::size_t i, std::size_t j) const {
        CheckIndex(i, j);
        return i <= j ? data_[Offset(i, j)] : data_[Offset(j, i)];
    }

    // n(n+1)/2, refused when the elements of that many cannot be addressed.
    static std::size_t PackedLength(std::size_t n) {
        const std::size_t a = n % 2 == 0 ? n / 2 : n;
        const std::size_t b = n % 2 == 0 ? n + 1 : n / 2 + 1;
        const std::size_t limit = std::vector<T>().max_size();
        if (n == std::numeric_limits<std::size_t>::max() || (a != 0 && b > limit / a))
            throw std::length_error("matrix size is too large");
        return a * b;
    }

    // ---- comparison -------------------------------------------------------------

    // Against rows of input values (an array, nested lists, a sequence): equal
    // when there are n rows of n values each, zeros left of the diagonal and
    // the elements from it on. Stops at the first difference, so a lazy run
    // never fetches what lies after it.
    template <class Rows>
    bool EqualsRows(const Rows& rows) const;

    // ---- arithmetic ---------------------------------------------------------------

    // Sum and difference keep this matrix's size: the other operand's elements
    // count where they lie within its own size, 0 elsewhere. An integer
    // operand joins a real matrix; the reverse needs a real result.
    template <class U>
    TriangularMatrix& operator+=(const TriangularMatrix<M, U>& other) {
        return Combine(other, [](T a, T b) { return coef::Add(a, b); });
    }
    template <class U>
    TriangularMatrix& operator-=(const TriangularMatrix<M, U>& other) {
        return Combine(other, [](T a, T b) { return coef::Add(a, coef::Neg(b)); });
    }

    // Every stored element times the factor; a real matrix takes an integer
    // factor as a real one.
    template <class S, class = std::enable_if_t<std::is_arithmetic_v<S>>>
    TriangularMatrix& operator*=(S factor) {
        static_assert(!is_int || std::is_integral_v<S>, "a real factor needs a real matrix");
        const T f = static_cast<T>(factor);
        for (T& e : data_) e = coef::Mul(e, f);
        return *this;
    }

    // IEEE division: a zero divisor gives infinities and NaN.
    template <class Q = T>
    TriangularMatrix& operator/=(double divisor) {
        static_assert(std::is_same_v<Q, double>, "true division needs a real matrix");
        for (T& e : data_) e /= divisor;
        return *this;
    }

    // Integer quotients truncated toward zero. A zero divisor and a quotient
    // without a 32-bit integer (INT_MIN / -1) are refused before any element
    // changes.
    template <class Q = T>
    TriangularMatrix& FloorDivide(int divisor) {
        static_assert(std::is_same_v<Q, int>, "floor division needs an integer matrix");
        if (divisor == 0) throw DivisionByZero();
        if (divisor == -1) {
            for (int e : data_)
                if (e == INT_MIN) throw std::overflow_error("integer division overflow");
        }
        for (int& e : data_) e /= divisor;
        return *this;
    }

    // ---- conversions ----------------------------------------------------------------

    // One term per element that does not count as zero: x_i for (i, i), x_i x_j
    // for (i, j); no constant.
    PolyType ToPoly() const;

    // The model in the other form with its constant. ascending: s = 2x - 1,
    // else s = 1 - 2x. Integer QUBO to Ising divides every element (by 2 on
    // the diagonal, by 4 above it) with truncation before it adds anything.
    // Asked for its own form a matrix gives a copy and 0.
    std::pair<QuboMatrix<T>, T> ToBinaryMatrix(bool ascending) const;
    std::pair<IsingMatrix<T>, T> ToIsingMatrix(bool ascending) const;

    // ---- evaluation -----------------------------------------------------------------

    // The model's value at the given values of variables 0, 1, ...: q^T Q q for
    // the QUBO form; s^T J s - Tr J + s^T diag J, the Ising energy, for the
    // Ising form. Only the first min(n, L) variables take part, and values are
    // not tested to be 0/1 or -1/+1.
    T Evaluate(const std::vector<T>& values) const;
    // A real matrix at integer values.
    template <class Q = T, class = std::enable_if_t<std::is_same_v<Q, double>>>
    double Evaluate(const std::vector<int>& values) const {
        return Evaluate(std::vector<double>(values.begin(), values.end()));
    }

private:
    std::size_t n_ = 0;
    std::vector<T> data_;

    std::size_t Offset(std::size_t i, std::size_t j) const noexcept {
        return i * (2 * n_ - i + 1) / 2 + (j - i);
    }
    void CheckStored(std::size_t i, std::size_t j) const {
        if (j < i || j >= n_) throw std::out_of_range("bad index");
    }
    void CheckIndex(std::size_t i, std::size_t j) const {
        if (i >= n_ || j >= n_) throw std::out_of_range(IndexMessage(i, j, n_));
    }
    static std::string IndexMessage(std::size_t i, std::size_t j, std::size_t n) {
        return "matrix index (" + std::to_string(i) + ", " + std::to_string(j) +
               ") is out of range for size " + std::to_string(n);
    }

    template <class U, class F>
    TriangularMatrix& Combine(const TriangularMatrix<M, U>& other, F&& op) {
        static_assert(std::is_same_v<U, T> || !is_int, "a real operand needs a real matrix");
        const std::size_t common = std::min(n_, other.size());
        for (std::size_t i = 0; i < common; ++i)
            for (std::size_t j = i; j < common; ++j) {
                T& e = data_[Offset(i, j)];
                e = op(e, static_cast<T>(other.at(i, j)));
            }
        return *this;
    }
};

// ---- operators -----------------------------------------------------------------------

// A matrix with the element type of a mixed result: a copy, or a converted copy.
template <class R, class M, class T>
TriangularMatrix<M, R> ElementsAs(const TriangularMatrix<M, T>& m) {
    if constexpr (std::is_same_v<R, T>) {
        return m;
    } else {
        return TriangularMatrix<M, R>(m);
    }
}

// Exact for two integer matrices; otherwise the elements differ where
// |a - b| >= 1e-10 (a NaN never differs).
template <class M, class A, class B>
bool operator==(const TriangularMatrix<M, A>& a, const TriangularMatrix<M, B>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.data().size(); ++k) {
        if constexpr (std::is_same_v<A, int> && std::is_same_v<B, int>) {
            if (a.data()[k] != b.data()[k]) return false;
        } else {
            const double d = static_cast<double>(a.data()[k]) - static_cast<double>(b.data()[k]);
            if (std::fabs(d) >= kTolerance) return false;
        }
    }
    return true;
}
template <class M, class A, class B>
bool operator!=(const TriangularMatrix<M, A>& a, const TriangularMatrix<M, B>& b) {
    return !(a == b);
}

// New matrices of the left operand's size; real when either operand is.
template <class M, class A, class B>
TriangularMatrix<M, MixedCoef<A, B>> operator+(const TriangularMatrix<M, A>& a,
                                               const TriangularMatrix<M, B>& b) {
    auto r = ElementsAs<MixedCoef<A, B>>(a);
    r += b;
    return r;
}
template <class M, class A, class B>
TriangularMatrix<M, MixedCoef<A, B>> operator-(const TriangularMatrix<M, A>& a,
                                               const TriangularMatrix<M, B>& b) {
    auto r = ElementsAs<MixedCoef<A, B>>(a);
    r -= b;
    return r;
}

// A real factor makes the result real; an integer factor keeps the element type.
template <class M, class T, class S, class = std::enable_if_t<std::is_arithmetic_v<S>>>
TriangularMatrix<M, ScaledCoef<T, S>> operator*(const TriangularMatrix<M, T>& m, S factor) {
    using R = ScaledCoef<T, S>;
    auto r = ElementsAs<R>(m);
    r *= static_cast<R>(factor);
    return r;
}
template <class M, class T, class S, class = std::enable_if_t<std::is_arithmetic_v<S>>>
TriangularMatrix<M, ScaledCoef<T, S>> operator*(S factor, const TriangularMatrix<M, T>& m) {
    return m * factor;
}
template <class M, class T>
TriangularMatrix<M, double> operator/(const TriangularMatrix<M, T>& m, double divisor) {
    auto r = ElementsAs<double>(m);
    r /= divisor;
    return r;
}
template <class M>
TriangularMatrix<M, int> FloorDiv(const TriangularMatrix<M, int>& m, int divisor) {
    TriangularMatrix<M, int> r(m);
    r.FloorDivide(divisor);
    return r;
}

// Rows of n values, 0 below the diagonal, "[]" for the empty matrix; numbers
// as the stream writes them.
template <class M, class T>
std::ostream& operator<<(std::ostream& os, const TriangularMatrix<M, T>& m);

// ---- polynomial to matrix --------------------------------------------------------------

// The n x n matrix of a polynomial of degree at most two and its constant:
// x_i x_j (i < j) at (i, j), x_i at (i, i). The terms are added into `matrix`
// (resized to n first), so a caller can add a polynomial onto a matrix. A term
// of degree three or more, or a variable index of n or more, is refused.
template <class M, class C>
std::pair<TriangularMatrix<M, C>, C> PolyToTriangularMatrix(
    const Poly<M, C>& poly, std::size_t n,
    TriangularMatrix<M, C> matrix = TriangularMatrix<M, C>());

// The size taken from the polynomial: largest variable index plus one (1 when
// it has no variable).
template <class M, class C>
std::pair<TriangularMatrix<M, C>, C> PolyToTriangularMatrix(const Poly<M, C>& poly) {
    return PolyToTriangularMatrix(poly, static_cast<std::size_t>(poly.MaxIndex()) + 1);
}

}  // namespace tarvok

#include "model/matrix_impl.hpp"
