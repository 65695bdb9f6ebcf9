// The declaration steps that module initialisation runs, in its order.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "core/poly.hpp"

namespace tarvok::python {

namespace py = pybind11;

void DeclarePoly(py::module_& module, const std::string& stem);

// Steps of the polynomial declaration: one class per kind, then the range and
// iterable forms of the six folds (four overloads each).
template <class M, class C>
void DeclarePolyClass(py::module_& module, const std::string& name);
void DeclareListFunctions(py::module_& module);

void DeclareConstraint(py::module_& module, py::module_& constraint, const std::string& suffix);

// One kind's constraint, term-reference, term and term-list classes, and the
// kind's polynomial forms of the constraint factory functions.
template <class M, class C>
void DeclareConstraintKind(py::module_& module, const std::string& stem);
template <class M, class C>
void DeclarePolyConstraintFactories(py::module_& constraint);

// The quadratization-method enum and the four quadratic-model classes.
void DeclareQuadraticModel(py::module_& module, const std::string& stem);
template <class M, class C>
void DeclareQuadraticModelKind(py::module_& module, const std::string& name);

// The class `Solver` over every client type, then its result classes.
void DeclareSolver(py::module_& module, const std::string& name);

// The four matrix classes (stem + suffix) and convert_to_matrix; the per-kind
// parts of the step are one unit each.
void DeclareMatrix(py::module_& module, const std::string& suffix);

void DeclareArray(py::module_& module, py::module_& constraint, const std::string& stem);

// One kind's array class and its three view classes, their module-level
// overloads and the kind's list forms.
template <class M, class C>
void DeclarePolyArrays(py::module_& module, py::module_& constraint, const std::string& name);

// Steps of the array declaration.
void DeclareEinsum(py::module_& module);
void DeclareSymbolGenerator(py::module_& module, const std::string& stem);
void DeclareDecodeSolution(py::module_& module);

// The list forms of one kind's folds (three, or six for the binary kinds).
template <class M, class C>
void DeclareListForms(py::module_& module);

// The annealing-service client's classes in the `client` submodule; the first
// client declaration, so `ClientSolution` carries its docstrings.
void DeclareKestranyClient(py::module_& client_module, const std::string& stem);

}  // namespace tarvok::python

namespace tarvok::loader {

// load_lp, save_lp, load_qplib and save_qplib; the last declaration step.
void DeclareLoaders(pybind11::module_& module);

}  // namespace tarvok::loader
