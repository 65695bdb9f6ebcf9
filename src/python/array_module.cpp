// The array declaration step: per kind the array classes with their list
// forms, then the symbol generators and decode_solution.
#include "python/declare.hpp"

namespace tarvok::python {

namespace {

// One kind's array step. Its list forms follow the kind's array classes in
// the overload order of the folds.
template <class M, class C>
void DeclarePolyArrays(py::module_& module, py::module_& /*constraint*/,
                       const std::string& /*name*/) {
    DeclareListForms<M, C>(module);
}

}  // namespace

void DeclareArray(py::module_& module, py::module_& constraint, const std::string& stem) {
    DeclarePolyArrays<Binary, double>(module, constraint, "BinaryPoly" + stem);
    DeclarePolyArrays<Binary, int>(module, constraint, "BinaryIntPoly" + stem);
    DeclarePolyArrays<Ising, double>(module, constraint, "IsingPoly" + stem);
    DeclarePolyArrays<Ising, int>(module, constraint, "IsingIntPoly" + stem);
    DeclareSymbolGenerator(module, "SymbolGenerator");
    DeclareDecodeSolution(module);
}

}  // namespace tarvok::python
