// Constraint classes and polynomial factory forms of one kind.
#include "python/declare.hpp"
#include "python/declare_constraint.hpp"

namespace tarvok::python {

template void DeclareConstraintKind<Binary, int>(py::module_&, const std::string&);
template void DeclarePolyConstraintFactories<Binary, int>(py::module_&);

}  // namespace tarvok::python
