// The array declaration step: per kind the array classes with their
// module-level overloads and list forms, then einsum, the symbol generators
// and decode_solution.
#include <pybind11/pybind11.h>

#include "python/declare.hpp"

namespace tarvok::python {

void DeclareArray(py::module_& module, py::module_& constraint, const std::string& stem) {
    module.attr("MAX_VIEW_NEST_DEPTH") = 3;
    DeclarePolyArrays<Binary, double>(module, constraint, "BinaryPoly" + stem);
    DeclarePolyArrays<Binary, int>(module, constraint, "BinaryIntPoly" + stem);
    DeclarePolyArrays<Ising, double>(module, constraint, "IsingPoly" + stem);
    DeclarePolyArrays<Ising, int>(module, constraint, "IsingIntPoly" + stem);
    DeclareEinsum(module);
    module.attr("newaxis") = py::none();
    DeclareSymbolGenerator(module, "SymbolGenerator");
    DeclareDecodeSolution(module);
}

}  // namespace tarvok::python
