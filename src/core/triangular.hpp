// Quadratic binary polynomial to an upper-triangular QUBO matrix and a constant.
#pragma once

#include <utility>

#include "core/poly.hpp"
#include "model/qubo_matrix.hpp"

namespace tarvok {

// Resizes `matrix` to n x n and adds every term into it: x_i x_j (i < j) at
// (i, j), x_i on the diagonal, the constant apart. A term of degree three or
// more, or a variable index of n or more, is refused.
template <class C>
std::pair<QuboMatrix<C>, C> PolyToTriangularMatrix(const Poly<Binary, C>& poly, std::size_t n,
                                                   QuboMatrix<C> matrix = QuboMatrix<C>()) {
    if (matrix.size() != n) matrix.resize(n);
    C constant = C(0);
    for (const auto& [m, c] : poly.terms) {
        switch (m.degree()) {
            case 0:
                constant = coef::Add(constant, c);
                break;
            case 1:
            case 2: {
                const std::size_t i = m[0];
                const std::size_t j = m.back();
                if (j >= n) throw std::out_of_range("variable index out of range of the matrix");
                C& cell = matrix.at(i, j);
                cell = coef::Add(cell, c);
                break;
            }
            default:
                throw std::invalid_argument("argument poly must be quadratic equation");
        }
    }
    return {matrix, constant};
}

// The size that the matrix clients use: largest variable index plus one.
template <class C>
std::pair<QuboMatrix<C>, C> PolyToTriangularMatrix(const Poly<Binary, C>& poly) {
    return PolyToTriangularMatrix(poly, static_cast<std::size_t>(poly.MaxIndex()) + 1);
}

}  // namespace tarvok
