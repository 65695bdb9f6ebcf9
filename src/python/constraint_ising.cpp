// Constraint classes and polynomial factory forms of one kind.
#include "python/declare.hpp"
#include "python/declare_constraint.hpp"

namespace tarvok::python {

template void DeclareConstraintKind<Ising, double>(py::module_&, const std::string&);
template void DeclarePolyConstraintFactories<Ising, double>(py::module_&);

}  // namespace tarvok::python
