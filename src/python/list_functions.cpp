// Declarations of the module-level folds. Each declaration appends an overload
// after those that the name already has, so the order of the calls here and of
// the declaration steps fixes which overload a call reaches.
#include <pybind11/stl.h>

#include "python/folds.hpp"

#include "array/strided_array.hpp"

namespace tarvok::python {

// The argument of a list form: a sequence of polynomials of one kind. Arrays
// and views are sequences too, but they have their own overloads: an empty
// array of another kind must not be taken here as an empty list, and reading
// a view as a list must not leak its indexing errors.
template <class P>
struct PolyList {
    std::vector<P> items;
};

namespace detail {

template <class M, class C, int... L>
bool IsArrayOfKind(py::handle obj, std::integer_sequence<int, L...>) {
    return (py::isinstance<PolyArrayLevel<Poly<M, C>, L>>(obj) || ...);
}

inline bool IsAnyPolyArray(py::handle obj) {
    const auto levels = std::integer_sequence<int, 0, 1, 2, 3>{};
    return IsArrayOfKind<Binary, double>(obj, levels) || IsArrayOfKind<Binary, int>(obj, levels) ||
           IsArrayOfKind<Ising, double>(obj, levels) || IsArrayOfKind<Ising, int>(obj, levels);
}

}  // namespace detail

}  // namespace tarvok::python

namespace pybind11::detail {
template <class P>
struct type_caster<tarvok::python::PolyList<P>> {
    using Items = std::vector<P>;
    PYBIND11_TYPE_CASTER(tarvok::python::PolyList<P>, make_caster<Items>::name);
    bool load(handle src, bool convert) {
        if (tarvok::python::detail::IsAnyPolyArray(src)) return false;
        make_caster<Items> items;
        try {
            if (!items.load(src, convert)) return false;
        } catch (const error_already_set&) {
            return false;
        }
        value.items = cast_op<Items&&>(std::move(items));
        return true;
    }
};
}  // namespace pybind11::detail

namespace tarvok::python {

namespace {

template <class Fold>
void DeclareCallableForms(py::module_& module, const char* name) {
    module.def(
        name,
        [](int32_t stop, const py::function& func) { return FoldRange<Fold>(0, stop, 1, func); },
        py::arg("stop"), py::arg("func"));
    module.def(
        name,
        [](int32_t start, int32_t stop, const py::function& func) {
            return FoldRange<Fold>(start, stop, 1, func);
        },
        py::arg("start"), py::arg("stop"), py::arg("func"));
    module.def(
        name,
        [](int32_t start, int32_t stop, int32_t step, const py::function& func) {
            return FoldRange<Fold>(start, stop, step, func);
        },
        py::arg("start"), py::arg("stop"), py::arg("step"), py::arg("func"));
    module.def(
        name,
        [](const py::iterable& iterable, const py::function& func) {
            return FoldIterable<Fold>(iterable, func);
        },
        py::arg("iterable"), py::arg("func"));
}

void DeclarePairSumForms(py::module_& module) {
    module.def(
        "pair_sum",
        [](int32_t stop, const py::function& func) { return PairSumRange(0, stop, 1, func); },
        py::arg("stop"), py::arg("func"));
    module.def(
        "pair_sum",
        [](int32_t start, int32_t stop, const py::function& func) {
            return PairSumRange(start, stop, 1, func);
        },
        py::arg("start"), py::arg("stop"), py::arg("func"));
    module.def(
        "pair_sum",
        [](int32_t start, int32_t stop, int32_t step, const py::function& func) {
            return PairSumRange(start, stop, step, func);
        },
        py::arg("start"), py::arg("stop"), py::arg("step"), py::arg("func"));
    module.def(
        "pair_sum",
        [](const py::iterable& iterable, const py::function& func) {
            return PairSumIterable(iterable, func);
        },
        py::arg("iterable"), py::arg("func"));
}

}  // namespace

void DeclareListFunctions(py::module_& module) {
    DeclareCallableForms<SumFold>(module, "sum_poly");
    DeclarePairSumForms(module);
    DeclareCallableForms<ProductFold>(module, "product");
    DeclareCallableForms<UnionFold>(module, "union");
    DeclareCallableForms<IntersectionFold>(module, "intersection");
    DeclareCallableForms<SymmetricDifferenceFold>(module, "symmetric_difference");
}

template <class M, class C>
void DeclareListForms(py::module_& module) {
    using P = Poly<M, C>;
    module.def(
        "sum_poly", [](const PolyList<P>& list) { return FoldList<SumFold>(list.items); },
        py::arg("list"));
    module.def(
        "pair_sum", [](const PolyList<P>& list) { return PairSumList(list.items); }, py::arg("list"));
    module.def(
        "product", [](const PolyList<P>& list) { return FoldList<ProductFold>(list.items); },
        py::arg("list"));
    if constexpr (M::domain == Domain::Binary) {
        module.def(
            "union", [](const PolyList<P>& list) { return FoldList<UnionFold>(list.items); },
            py::arg("list"));
        module.def(
            "intersection",
            [](const PolyList<P>& list) { return FoldList<IntersectionFold>(list.items); },
            py::arg("list"));
        module.def(
            "symmetric_difference",
            [](const PolyList<P>& list) { return FoldList<SymmetricDifferenceFold>(list.items); },
            py::arg("list"));
    }
}

template void DeclareListForms<Binary, double>(py::module_&);
template void DeclareListForms<Binary, int>(py::module_&);
template void DeclareListForms<Ising, double>(py::module_&);
template void DeclareListForms<Ising, int>(py::module_&);

}  // namespace tarvok::python
