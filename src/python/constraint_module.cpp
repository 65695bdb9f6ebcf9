// The constraint declaration step: the formulation enum, the four kinds'
// constraint classes, then the polynomial forms of the factory functions.
#include <pybind11/pybind11.h>

#include <string>

#include "constraint/factories.hpp"
#include "python/declare.hpp"

namespace tarvok::python {

namespace {

void DeclareInequalityFormulation(py::module_& module) {
    py::enum_<InequalityFormulation>(module, "InequalityFormulation")
        .value("Unary", InequalityFormulation::Unary)
        .value("Binary", InequalityFormulation::Binary)
        .value("InverseBinary", InequalityFormulation::InverseBinary)
        .value("Linear", InequalityFormulation::Linear)
        .value("InverseLinear", InequalityFormulation::InverseLinear)
        .value("Relaxation", InequalityFormulation::Relaxation)
        .value("RelaxationLinear", InequalityFormulation::RelaxationLinear)
        .value("RelaxationQuadra", InequalityFormulation::RelaxationQuadra)
        .value("Default", InequalityFormulation::Default)
        .export_values();
    // The second name is the same class object, not a copy.
    module.attr("IntegerEncodingMethod") = module.attr("InequalityFormulation");
}

}  // namespace

void DeclareConstraint(py::module_& module, py::module_& constraint, const std::string& suffix) {
    DeclareInequalityFormulation(module);
    DeclareConstraintKind<Binary, double>(module, "Binary" + suffix);
    DeclareConstraintKind<Binary, int>(module, "BinaryInt" + suffix);
    DeclareConstraintKind<Ising, double>(module, "Ising" + suffix);
    DeclareConstraintKind<Ising, int>(module, "IsingInt" + suffix);
    DeclarePolyConstraintFactories<Binary, double>(constraint);
    DeclarePolyConstraintFactories<Binary, int>(constraint);
    DeclarePolyConstraintFactories<Ising, double>(constraint);
    DeclarePolyConstraintFactories<Ising, int>(constraint);
}

}  // namespace tarvok::python
