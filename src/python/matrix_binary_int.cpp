// The BinaryIntMatrix class and its convert_to_matrix overloads; one unit per kind keeps
// the build parallel.
#include "python/declare_matrix.hpp"

namespace tarvok::python {
template void DeclareMatrixClass<Binary, int>(py::class_<TriangularMatrix<Binary, int>>&,
                                              client::DocstringTable&);
template void DeclareConvertToMatrix<Binary, int>(py::module_&, client::DocstringTable&);
}  // namespace tarvok::python
