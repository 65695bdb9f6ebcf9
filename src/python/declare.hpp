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

}  // namespace tarvok::python
