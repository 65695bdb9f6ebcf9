// The IsingPoly class; one unit per kind keeps the build parallel.
#include "python/declare_poly.hpp"

namespace tarvok::python {
template void DeclarePolyClass<Ising, double>(py::module_&, const std::string&);
}  // namespace tarvok::python
