// The quadratic-model class of one kind.
#include "python/declare.hpp"
#include "python/declare_model.hpp"

namespace tarvok::python {

template void DeclareQuadraticModelKind<Ising, int>(py::module_&, const std::string&);

}  // namespace tarvok::python
