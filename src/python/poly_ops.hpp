// Operations of the polynomial classes whose result kind depends on the
// operand: sums, differences and products with terms and dict polynomials.
// A result is integer only when both sides are integer; it keeps the receiver's
// letter when it starts as a copy of the receiver of the same kind.
#pragma once

#include <pybind11/pybind11.h>

#include <variant>

#include "core/poly.hpp"
#include "python/poly_caster.hpp"

namespace tarvok::python {

namespace py = pybind11;

// The receiver brought to coefficient type R: a copy (letter kept) when the
// type is unchanged, otherwise the real conversion (default letter).
template <class R, class M, class C>
Poly<M, R> Promote(const Poly<M, C>& p) {
    if constexpr (std::is_same_v<R, C>) {
        return p;
    } else {
        return Poly<M, R>(p);
    }
}

// p + t (p - t when negate): a fresh polynomial with the receiver's terms,
// then the term.
template <class M, class C>
py::object SumWithTerm(const Poly<M, C>& p, const Term<M>& t, bool negate = false) {
    auto build = [&](auto tag) {
        using R = std::remove_pointer_t<decltype(tag)>;
        Poly<M, R> r;
        r.reserve(p.size() + 1);
        for (const auto& [m, c] : p.terms) r.Accumulate(m, static_cast<R>(c));
        AddTermTo(r, t, negate);
        return py::cast(std::move(r));
    };
    if (t.is_int) return build(static_cast<MixedCoef<C, int>*>(nullptr));
    return build(static_cast<double*>(nullptr));
}

// t - p: the receiver negated, then the term.
template <class M, class C>
py::object TermMinus(const Term<M>& t, const Poly<M, C>& p) {
    auto build = [&](auto tag) {
        using R = std::remove_pointer_t<decltype(tag)>;
        Poly<M, R> r = Promote<R>(p);
        r.Negate();
        AddTermTo(r, t);
        return py::cast(std::move(r));
    };
    if (t.is_int) return build(static_cast<MixedCoef<C, int>*>(nullptr));
    return build(static_cast<double*>(nullptr));
}

// p * t: every term of p times the term, products that count as zero left out.
template <class M, class C>
py::object ProductWithTerm(const Poly<M, C>& p, const Term<M>& t) {
    auto build = [&](auto tag) {
        using R = std::remove_pointer_t<decltype(tag)>;
        const R factor =
            std::is_same_v<R, int> ? static_cast<R>(t.int_value) : static_cast<R>(t.Real());
        Poly<M, R> r;
        for (const auto& [m, c] : p.terms) {
            const R v = coef::Mul(static_cast<R>(c), factor);
            if (IsZero(v)) continue;
            r.Accumulate(m * t.monomial, v);
        }
        return py::cast(std::move(r));
    };
    if (t.is_int) return build(static_cast<MixedCoef<C, int>*>(nullptr));
    return build(static_cast<double*>(nullptr));
}

// x - p for a polynomial x: the receiver negated, then x added.
template <class M, class C, class C2>
Poly<M, MixedCoef<C, C2>> PolyMinus(const Poly<M, C2>& x, const Poly<M, C>& p) {
    using R = MixedCoef<C, C2>;
    Poly<M, R> r = Promote<R>(p);
    r.Negate();
    for (const auto& [m, c] : x.terms) r.Accumulate(m, static_cast<R>(c));
    return r;
}

}  // namespace tarvok::python
