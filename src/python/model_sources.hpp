// Building quadratic models from an objective and constraint sources: the
// shared steps of the model constructors and of the `+` operators of
// polynomials, matrices, constraints, terms and term lists.
#pragma once

#include <deque>
#include <memory>
#include <type_traits>
#include <utility>

#include "constraint/constraint.hpp"
#include "constraint/term_list.hpp"
#include "core/poly.hpp"
#include "model/matrix.hpp"
#include "model/quadratic_model.hpp"

namespace tarvok::python {

// ---- sources of a model ------------------------------------------------------------

template <class T>
struct SourceCoef;
template <class M, class C>
struct SourceCoef<Constraint<M, C>> {
    using Coef = C;
    using Weight = C;
};
template <class M, class C, class W>
struct SourceCoef<ConstraintTerm<M, C, W>> {
    using Coef = C;
    using Weight = W;
};
template <class M, class C>
struct SourceCoef<SharedTermList<M, C>> {
    using Coef = C;
    using Weight = C;
};

// The term list of a model from one constraint, term or list.
template <class M, class CC, class W, class Source>
std::deque<ConstraintTerm<M, CC, W>> TermsOf(const Source& source) {
    using T = ConstraintTerm<M, CC, W>;
    std::deque<T> terms;
    if constexpr (std::is_same_v<Source, SharedTermList<M, CC>>) {
        for (const auto& cell : source.items)
            terms.emplace_back(cell->constraint(), static_cast<W>(cell->weight()));
    } else if constexpr (std::is_same_v<Source, Constraint<M, CC>>) {
        terms.emplace_back(source, W(1));
    } else {
        terms.emplace_back(source.constraint(), static_cast<W>(source.weight()));
    }
    return terms;
}

template <class M, class OC, class Source>
auto ModelFromPoly(const Poly<M, OC>& poly, const Source& source, QuadratizationMethod method) {
    using CC = typename SourceCoef<Source>::Coef;
    using W = std::conditional_t<std::is_same_v<Source, Constraint<M, CC>>, MixedCoef<OC, CC>,
                                 typename SourceCoef<Source>::Weight>;
    return QuadraticModel<M, OC, CC, W>(poly, TermsOf<M, CC, W>(source), method);
}

template <class M, class OC, class Source>
auto ModelFromMatrix(const MatrixOf<M, OC>& matrix, OC constant, const Source& source,
                     QuadratizationMethod method) {
    using CC = typename SourceCoef<Source>::Coef;
    using W = std::conditional_t<std::is_same_v<Source, Constraint<M, CC>>, MixedCoef<OC, CC>,
                                 typename SourceCoef<Source>::Weight>;
    return QuadraticModel<M, OC, CC, W>(matrix, constant, TermsOf<M, CC, W>(source), method);
}

// Brings any instantiation to the uniform model of coefficient R.
template <class R, class M, class OC, class CC, class W>
UniformModel<M, R> ToUniform(QuadraticModel<M, OC, CC, W>&& model) {
    if constexpr (std::is_same_v<QuadraticModel<M, OC, CC, W>, UniformModel<M, R>>) {
        return std::move(model);
    } else {
        return UniformModel<M, R>(std::move(model));
    }
}

// ---- sums that make a model ----------------------------------------------------------
//
// An objective plus a constraint, term or list: every operand is brought to
// the real kind when either is real, and the model is built with the default
// method, the source's terms in order.

template <class R, class M, class C>
Poly<M, R> PolyAs(const Poly<M, C>& p) {
    if constexpr (std::is_same_v<R, C>) {
        return p;
    } else {
        return Poly<M, R>(p);
    }
}

template <class R, class M, class C>
MatrixOf<M, R> MatrixAs(const MatrixOf<M, C>& m) {
    if constexpr (std::is_same_v<R, C>) {
        return m;
    } else {
        return MatrixOf<M, R>(m);
    }
}

// A constraint or term of the other coefficient type, converted; one of the
// same type as it is.
template <class R, class M, class C>
Constraint<M, R> ConvertConstraint(const Constraint<M, C>& c) {
    if constexpr (std::is_same_v<R, C>) {
        return c;
    } else {
        return Constraint<M, R>(c);
    }
}

template <class R, class M, class C>
TermOf<M, R> ConvertTerm(const TermOf<M, C>& t) {
    if constexpr (std::is_same_v<R, C>) {
        return t;
    } else {
        return TermOf<M, R>(t);
    }
}

template <class R, class M, class C>
std::deque<ConstraintTerm<M, R, R>> TermsAs(const Constraint<M, C>& c) {
    std::deque<ConstraintTerm<M, R, R>> terms;
    terms.emplace_back(ConvertConstraint<R>(c), R(1));
    return terms;
}
template <class R, class M, class C>
std::deque<ConstraintTerm<M, R, R>> TermsAs(const ConstraintTerm<M, C, C>& t) {
    return {ConvertTerm<R>(t)};
}
template <class R, class M, class C>
std::deque<ConstraintTerm<M, R, R>> TermsAs(const SharedTermList<M, C>& l) {
    std::deque<ConstraintTerm<M, R, R>> terms;
    for (const auto& cell : l.items) terms.push_back(ConvertTerm<R>(*cell));
    return terms;
}

template <class T>
struct SourceKind;
template <class M, class C>
struct SourceKind<Constraint<M, C>> {
    using Coef = C;
};
template <class M, class C, class W>
struct SourceKind<ConstraintTerm<M, C, W>> {
    using Coef = C;
};
template <class M, class C>
struct SourceKind<SharedTermList<M, C>> {
    using Coef = C;
};

template <class M, class C, class Source>
auto SumToModel(const Poly<M, C>& poly, const Source& source) {
    using R = MixedCoef<C, typename SourceKind<Source>::Coef>;
    return UniformModel<M, R>(PolyAs<R>(poly), TermsAs<R>(source), QuadratizationMethod::DEFAULT);
}

template <class M, class C, class Source>
auto SumToModel(const TriangularMatrix<M, C>& matrix, const Source& source) {
    using R = MixedCoef<C, typename SourceKind<Source>::Coef>;
    return UniformModel<M, R>(MatrixAs<R, M>(matrix), R(0), TermsAs<R>(source),
                              QuadratizationMethod::DEFAULT);
}

}  // namespace tarvok::python
