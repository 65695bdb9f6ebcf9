// The BinaryMatrix class and its convert_to_matrix overloads; one unit per kind keeps
// the build parallel.
#include "python/declare_matrix.hpp"

namespace tarvok::python {
template void DeclareMatrixClass<Binary, double>(py::class_<TriangularMatrix<Binary, double>>&,
                                                 client::DocstringTable&);
template void DeclareConvertToMatrix<Binary, double>(py::module_&, client::DocstringTable&);
}  // namespace tarvok::python
