// Out-of-line members of TriangularMatrix. Included by matrix.hpp; the four
// kinds are instantiated once in matrix_instances.cpp and declared extern
// below, so the binding units do not compile these bodies again.
#pragma once

#include <algorithm>
#include <ostream>
#include <string>

namespace tarvok {

template <class M, class T>
template <class Run>
TriangularMatrix<M, T> TriangularMatrix<M, T>::FromFlat(std::size_t n, const Run& values) {
    const std::size_t packed = PackedLength(n);
    const std::size_t length = values.size();
    // n*n computed without overflow: a square of 2^32 or more values cannot
    // be given at all.
    const bool square = n <= 0xFFFFFFFFu && n * n == length;
    if (!square && length != packed) throw std::invalid_argument("matrix size is not the same");
    // The lengths are checked before the storage is made, so a size that the
    // values do not fit is refused without allocating for it.
    TriangularMatrix r(n);
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i; j < n; ++j, ++k)
            r.data_[k] = CellCast<T>(values[square ? i * n + j : k]);
    }
    return r;
}

template <class M, class T>
template <class Rows>
TriangularMatrix<M, T> TriangularMatrix<M, T>::FromRows(const Rows& rows) {
    const std::size_t n = rows.size();
    PackedLength(n);
    bool square = true;
    for (std::size_t i = 0; i < n && square; ++i) square = rows[i].size() == n;
    if (!square) {
        for (std::size_t i = 0; i < n; ++i)
            if (rows[i].size() != n - i) throw std::invalid_argument("matrix size is not the same");
    }
    TriangularMatrix r(n);
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto row = rows[i];
        for (std::size_t j = i; j < n; ++j) r.data_[k++] = CellCast<T>(row[square ? j : j - i]);
    }
    return r;
}

template <class M, class T>
template <class Rows>
bool TriangularMatrix<M, T>::EqualsRows(const Rows& rows) const {
    if (rows.size() != n_) return false;
    for (std::size_t i = 0; i < n_; ++i) {
        const auto row = rows[i];
        if (row.size() != n_) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (!CellIsZero(row[j])) return false;
        for (std::size_t j = i; j < n_; ++j)
            if (!CellMatches(data_[Offset(i, j)], row[j])) return false;
    }
    return true;
}

template <class M, class T>
void TriangularMatrix<M, T>::resize(std::size_t n) {
    if (n == n_) return;
    TriangularMatrix fresh(n);
    const std::size_t keep = std::min(n, n_);
    for (std::size_t i = 0; i < keep; ++i)
        for (std::size_t j = i; j < keep; ++j)
            fresh.data_[fresh.Offset(i, j)] = data_[Offset(i, j)];
    *this = std::move(fresh);
}

template <class M, class T>
Poly<M, T> TriangularMatrix<M, T>::ToPoly() const {
    PolyType p;
    std::size_t count = 0;
    for (T e : data_) count += IsZero(e) ? 0 : 1;
    p.reserve(count);
    std::size_t k = 0;
    for (std::size_t i = 0; i < n_; ++i) {
        const auto vi = static_cast<uint32_t>(i);
        for (std::size_t j = i; j < n_; ++j) {
            const T e = data_[k++];
            if (IsZero(e)) continue;
            if (j == i) {
                p.Accumulate(M::Single(vi), e);
            } else {
                const uint32_t pair[2] = {vi, static_cast<uint32_t>(j)};
                p.Accumulate(M::FromSorted(pair, pair + 2), e);
            }
        }
    }
    return p;
}

// x = (1 + s)/2 (ascending) or (1 - s)/2 turns Q_ii x_i into +-Q_ii/2 s_i
// + Q_ii/2 and Q_ij x_i x_j into Q_ij/4 (s_i s_j +- s_i +- s_j + 1).
template <class M, class T>
std::pair<IsingMatrix<T>, T> TriangularMatrix<M, T>::ToIsingMatrix(bool ascending) const {
    if constexpr (!is_binary) {
        return {*this, T(0)};
    } else {
        IsingMatrix<T> J(n_);
        T c = T(0);
        auto signed_add = [ascending](T& target, T v) {
            target = coef::Add(target, ascending ? v : coef::Neg(v));
        };
        std::size_t k = 0;
        for (std::size_t i = 0; i < n_; ++i) {
            const T d = data_[k++] / T(2);
            c = coef::Add(c, d);
            signed_add(J.at(i, i), d);
            for (std::size_t j = i + 1; j < n_; ++j) {
                const T g = data_[k++] / T(4);
                T& coupling = J.at(i, j);
                coupling = coef::Add(coupling, g);
                signed_add(J.at(i, i), g);
                signed_add(J.at(j, j), g);
                c = coef::Add(c, g);
            }
        }
        return {std::move(J), c};
    }
}

// s = 2x - 1 (ascending) or 1 - 2x turns J_ii s_i into +-2 J_ii x_i -+ J_ii and
// J_ij s_i s_j into J_ij (4 x_i x_j - 2 x_i - 2 x_j + 1).
template <class M, class T>
std::pair<QuboMatrix<T>, T> TriangularMatrix<M, T>::ToBinaryMatrix(bool ascending) const {
    if constexpr (is_binary) {
        return {*this, T(0)};
    } else {
        QuboMatrix<T> Q(n_);
        T c = T(0);
        const T two = T(2), four = T(4);
        std::size_t k = 0;
        for (std::size_t i = 0; i < n_; ++i) {
            const T h = data_[k++];
            T& diagonal = Q.at(i, i);
            if (ascending) {
                diagonal = coef::Add(diagonal, coef::Mul(two, h));
                c = coef::Add(c, coef::Neg(h));
            } else {
                diagonal = coef::Add(diagonal, coef::Neg(coef::Mul(two, h)));
                c = coef::Add(c, h);
            }
            for (std::size_t j = i + 1; j < n_; ++j) {
                const T g = data_[k++];
                T& product = Q.at(i, j);
                product = coef::Add(product, coef::Mul(four, g));
                const T minus_2g = coef::Neg(coef::Mul(two, g));
                Q.at(i, i) = coef::Add(Q.at(i, i), minus_2g);
                Q.at(j, j) = coef::Add(Q.at(j, j), minus_2g);
                c = coef::Add(c, g);
            }
        }
        return {std::move(Q), c};
    }
}

template <class M, class T>
T TriangularMatrix<M, T>::Evaluate(const std::vector<T>& values) const {
    const std::size_t m = std::min(n_, values.size());
    T total = T(0);
    for (std::size_t i = 0; i < m; ++i) {
        const T* row = data_.data() + Offset(i, i);
        T sum = T(0);
        for (std::size_t j = i; j < m; ++j) sum = coef::Add(sum, coef::Mul(row[j - i], values[j]));
        total = coef::Add(total, coef::Mul(values[i], sum));
    }
    if constexpr (!is_binary) {
        // s^T J s counts J_ii s_i^2; the energy has J_ii s_i instead.
        T correction = T(0);
        for (std::size_t i = 0; i < m; ++i) {
            const T shifted = coef::Add(values[i], coef::Neg(T(1)));
            correction = coef::Add(correction, coef::Mul(shifted, data_[Offset(i, i)]));
        }
        total = coef::Add(total, correction);
    }
    return total;
}

template <class M, class T>
std::ostream& operator<<(std::ostream& os, const TriangularMatrix<M, T>& m) {
    const std::size_t n = m.size();
    if (n == 0) return os << "[]";
    os << '[';
    for (std::size_t i = 0; i < n; ++i) {
        os << (i == 0 ? "[" : " [");
        for (std::size_t j = 0; j < n; ++j) {
            if (j > 0) os << ", ";
            if (j < i) {
                os << 0;
            } else if (const T e = m.at(i, j); e != e) {
                os << "nan";  // whatever its sign bit, which the stream would show as -nan
            } else {
                os << e;
            }
        }
        os << (i + 1 == n ? "]" : "],\n");
    }
    return os << ']';
}

template <class M, class C>
std::pair<TriangularMatrix<M, C>, C> PolyToTriangularMatrix(const Poly<M, C>& poly, std::size_t n,
                                                            TriangularMatrix<M, C> matrix) {
    // Checked before anything is added, so the error does not depend on the
    // order of the terms.
    for (const auto& entry : poly.terms)
        if (entry.first.degree() > 2)
            throw std::invalid_argument("argument poly must be quadratic equation");
    // The largest index is named, so the message does not depend on the order
    // of the terms either.
    bool has_variable = false;
    uint32_t largest = 0;
    for (const auto& entry : poly.terms) {
        if (entry.first.empty()) continue;
        has_variable = true;
        largest = std::max(largest, entry.first.back());
    }
    if (has_variable && largest >= n)
        throw std::invalid_argument("matrix size " + std::to_string(n) +
                                    " is too small for variable index " + std::to_string(largest) +
                                    " of the polynomial");
    if (matrix.size() != n) matrix.resize(n);
    C constant = C(0);
    for (const auto& [m, c] : poly.terms) {
        if (m.empty()) {
            constant = coef::Add(constant, c);
        } else {
            C& cell = matrix.at(m[0], m.back());
            cell = coef::Add(cell, c);
        }
    }
    return {std::move(matrix), constant};
}

#ifndef TARVOK_INSTANTIATE_MATRIX
extern template class TriangularMatrix<Binary, double>;
extern template class TriangularMatrix<Binary, int>;
extern template class TriangularMatrix<Ising, double>;
extern template class TriangularMatrix<Ising, int>;
#endif

}  // namespace tarvok
