// Declarations of the module-level folds. Each declaration appends an overload
// after those that the name already has, so the order of the calls here and of
// the declaration steps fixes which overload a call reaches.
#include <pybind11/stl.h>

#include "python/folds.hpp"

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
        "sum_poly", [](const std::vector<P>& list) { return FoldList<SumFold>(list); },
        py::arg("list"));
    module.def(
        "pair_sum", [](const std::vector<P>& list) { return PairSumList(list); }, py::arg("list"));
    module.def(
        "product", [](const std::vector<P>& list) { return FoldList<ProductFold>(list); },
        py::arg("list"));
    if constexpr (M::domain == Domain::Binary) {
        module.def(
            "union", [](const std::vector<P>& list) { return FoldList<UnionFold>(list); },
            py::arg("list"));
        module.def(
            "intersection",
            [](const std::vector<P>& list) { return FoldList<IntersectionFold>(list); },
            py::arg("list"));
        module.def(
            "symmetric_difference",
            [](const std::vector<P>& list) { return FoldList<SymmetricDifferenceFold>(list); },
            py::arg("list"));
    }
}

template void DeclareListForms<Binary, double>(py::module_&);
template void DeclareListForms<Binary, int>(py::module_&);
template void DeclareListForms<Ising, double>(py::module_&);
template void DeclareListForms<Ising, int>(py::module_&);

}  // namespace tarvok::python
