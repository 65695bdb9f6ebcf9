// The IsingIntMatrix class and its convert_to_matrix overloads; one unit per kind keeps
// the build parallel.
#include "python/declare_matrix.hpp"

namespace tarvok::python {
template void DeclareMatrixClass<Ising, int>(py::class_<TriangularMatrix<Ising, int>>&,
                                             client::DocstringTable&);
template void DeclareConvertToMatrix<Ising, int>(py::module_&, client::DocstringTable&);
}  // namespace tarvok::python
