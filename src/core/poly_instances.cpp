// The one place where the polynomial kinds are compiled.
#define TARVOK_INSTANTIATE_POLY
#include "core/poly.hpp"

namespace tarvok {
template class Poly<Binary, double>;
template class Poly<Binary, int>;
template class Poly<Ising, double>;
template class Poly<Ising, int>;
}  // namespace tarvok
