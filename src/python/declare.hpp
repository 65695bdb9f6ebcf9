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

void DeclareArray(py::module_& module, py::module_& constraint, const std::string& stem);

// Steps of the array declaration.
void DeclareSymbolGenerator(py::module_& module, const std::string& stem);
void DeclareDecodeSolution(py::module_& module);

// The list forms of one kind's folds (three, or six for the binary kinds).
template <class M, class C>
void DeclareListForms(py::module_& module);

}  // namespace tarvok::python
