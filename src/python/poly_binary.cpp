// The BinaryPoly class; one unit per kind keeps the build parallel.
#include "python/declare_poly.hpp"

namespace tarvok::python {
template void DeclarePolyClass<Binary, double>(py::module_&, const std::string&);
}  // namespace tarvok::python
