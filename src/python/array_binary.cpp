// The BinaryPolyArray class family; one unit per kind keeps the build parallel.
#include "python/declare_array_impl.hpp"

namespace tarvok::python {
template void DeclarePolyArrays<Binary, double>(py::module_&, py::module_&, const std::string&);
}  // namespace tarvok::python
