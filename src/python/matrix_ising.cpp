// The IsingMatrix class and its convert_to_matrix overloads; one unit per kind keeps
// the build parallel.
#include "python/declare_matrix.hpp"

namespace tarvok::python {
template void DeclareMatrixClass<Ising, double>(py::class_<TriangularMatrix<Ising, double>>&,
                                                client::DocstringTable&);
template void DeclareConvertToMatrix<Ising, double>(py::module_&, client::DocstringTable&);
}  // namespace tarvok::python
