// The factory functions of the `constraint` submodule, registered once per
// `poly` argument type: the four polynomial kinds, then every array and view
// class, chained as overloads of the same six names.
#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <utility>

#include "constraint/factories.hpp"

namespace tarvok::python {

namespace py = pybind11;
using constraint::CoefOf;
using constraint::ConstraintOf;

// ---- factory functions of the constraint submodule ------------------------------

// The keyword form of `penalty`: the first bound given decides the condition.
template <class C>
std::optional<Condition<C>> ConditionFromKeywords(const std::optional<C>& eq,
                                                  const std::optional<C>& le,
                                                  const std::optional<C>& ge,
                                                  const std::optional<C>& lt,
                                                  const std::optional<C>& gt, bool warn) {
    const std::optional<C>* bounds[] = {&eq, &le, &ge, &lt, &gt};
    for (int32_t kind = 0; kind < 5; ++kind) {
        const auto& bound = *bounds[kind];
        if (!bound) continue;
        constraint::CheckNotNaN(*bound);
        if (warn && (kind == kGreaterEqual || kind == kGreater)) {
            if (PyErr_WarnEx(PyExc_DeprecationWarning,
                             "Using the keyword argument `ge` or `gt` on `penalty` function will "
                             "cause an unintended result. \nUse penalty(-f, le=-t) instead of "
                             "penalty(f, ge=t).",
                             1) != 0)
                throw py::error_already_set();
        }
        return Condition<C>{kind, *bound};
    }
    return std::nullopt;
}

template <class P>
ConstraintOf<P> PenaltyWithKeywords(P poly, const std::optional<CoefOf<P>>& eq,
                                    const std::optional<CoefOf<P>>& le,
                                    const std::optional<CoefOf<P>>& ge,
                                    const std::optional<CoefOf<P>>& lt,
                                    const std::optional<CoefOf<P>>& gt, const std::string& label,
                                    bool warn) {
    const auto condition = ConditionFromKeywords(eq, le, ge, lt, gt, warn);
    if (!condition) return constraint::Penalty(std::move(poly), label);
    return constraint::Penalty(std::move(poly), *condition, label);
}

// Registers the seven factory overloads for one `poly` argument type. `Sum`
// turns the argument into the polynomial (identity for a polynomial, the sum
// of the elements for an array); `polynomial_form` selects the polynomial
// variant (ratio parameter, DeprecationWarning of the keyword form).
template <class P, class Arg, class Sum>
void DeclareConstraintFactories(py::module_& submodule, Sum sum, bool polynomial_form) {
    using C = CoefOf<P>;
    using Opt = std::optional<C>;
    const py::none none;
    submodule.def(
        "penalty", [sum](const Arg& a, const std::string& label) {
            return constraint::Penalty(P(sum(a)), label);
        },
        py::arg("poly"), py::arg("label") = "");
    submodule.def(
        "penalty",
        [sum, polynomial_form](const Arg& a, const Opt& eq, const Opt& le, const Opt& ge,
                               const Opt& lt, const Opt& gt, const std::string& label) {
            return PenaltyWithKeywords(P(sum(a)), eq, le, ge, lt, gt, label, polynomial_form);
        },
        py::arg("poly"), py::arg("eq") = none, py::arg("le") = none, py::arg("ge") = none,
        py::arg("lt") = none, py::arg("gt") = none, py::arg("label") = "");
    submodule.def(
        "equal_to",
        [sum](const Arg& a, C eq, const std::string& label) {
            return constraint::EqualTo(P(sum(a)), eq, label);
        },
        py::arg("poly"), py::arg("eq"), py::arg("label") = "");
    submodule.def(
        "one_hot",
        [sum](const Arg& a, const std::string& label) {
            return constraint::EqualTo(P(sum(a)), C(1), label);
        },
        py::arg("poly"), py::arg("label") = "");
    if (polynomial_form) {
        submodule.def(
            "less_equal",
            [sum](const Arg& a, C le, const std::string& label, InequalityFormulation method,
                  double ratio) {
                return constraint::DispatchLessEqual(P(sum(a)), le, label, method, ratio);
            },
            py::arg("poly"), py::arg("le"), py::arg("label") = "",
            py::arg("method") = InequalityFormulation::Default, py::arg("ratio") = 0.5);
        submodule.def(
            "greater_equal",
            [sum](const Arg& a, C ge, const std::string& label, InequalityFormulation method,
                  double ratio) {
                return constraint::DispatchGreaterEqual(P(sum(a)), ge, label, method, ratio);
            },
            py::arg("poly"), py::arg("ge"), py::arg("label") = "",
            py::arg("method") = InequalityFormulation::Default, py::arg("ratio") = 0.5);
    } else {
        submodule.def(
            "less_equal",
            [sum](const Arg& a, C le, const std::string& label, InequalityFormulation method) {
                return constraint::DispatchLessEqual(P(sum(a)), le, label, method, 0.5);
            },
            py::arg("poly"), py::arg("le"), py::arg("label") = "",
            py::arg("method") = InequalityFormulation::Default);
        submodule.def(
            "greater_equal",
            [sum](const Arg& a, C ge, const std::string& label, InequalityFormulation method) {
                return constraint::DispatchGreaterEqual(P(sum(a)), ge, label, method, 0.5);
            },
            py::arg("poly"), py::arg("ge"), py::arg("label") = "",
            py::arg("method") = InequalityFormulation::Default);
    }
    submodule.def(
        "clamp",
        [sum](const Arg& a, C ge, C le, const std::string& label, InequalityFormulation method) {
            return constraint::DispatchClamp(P(sum(a)), ge, le, label, method);
        },
        py::arg("poly"), py::arg("ge"), py::arg("le"), py::arg("label") = "",
        py::arg("method") = InequalityFormulation::Default);
}

}  // namespace tarvok::python
