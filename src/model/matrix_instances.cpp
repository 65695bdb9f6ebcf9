// The one place where the matrix kinds are compiled.
#define TARVOK_INSTANTIATE_MATRIX
#include "model/matrix.hpp"

namespace tarvok {
template class TriangularMatrix<Binary, double>;
template class TriangularMatrix<Binary, int>;
template class TriangularMatrix<Ising, double>;
template class TriangularMatrix<Ising, int>;
}  // namespace tarvok
