// Module entry: checks the interpreter version, creates the module and its
// submodules, and runs the declaration steps in their fixed order. The order
// matters: later steps append overloads to functions that earlier steps
// created (sum_poly, replace_all, ...), and pybind11 tries overloads in
// registration order.
#include <Python.h>
#include <pybind11/pybind11.h>

#include "client/python/property_binding.hpp"
#include "python/declare.hpp"
#include "python/version_check.hpp"

namespace py = pybind11;

namespace tarvok::python {

void DeclarePoly(py::module_& module, const std::string& stem) {
    DeclarePolyClass<Binary, double>(module, "Binary" + stem);
    DeclarePolyClass<Binary, int>(module, "BinaryInt" + stem);
    DeclarePolyClass<Ising, double>(module, "Ising" + stem);
    DeclarePolyClass<Ising, int>(module, "IsingInt" + stem);
    DeclareListFunctions(module);
}

namespace {

void RegisterExceptionTranslators() {
    // The other standard errors map by the binding layer's own rules.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const DivisionByZero& e) {
            PyErr_SetString(PyExc_ZeroDivisionError, e.what());
        }
    });
}

void InitModule(py::module_& m) {
    RegisterExceptionTranslators();
    // Warnings of code that knows no Python (the client framework) become
    // Python warnings.
    client::python::InstallPythonWarningSink();
    m.attr("__version__") = "0.11.1";
    py::module_ constraint = m.def_submodule("constraint");
    py::module_ client = m.def_submodule("client");

    DeclarePoly(m, "Poly");
    DeclareConstraint(m, constraint, "Constraint");
    DeclareQuadraticModel(m, "QuadraticModel");
    DeclareSolver(m, "Solver");
    DeclareMatrix(m, "Matrix");
    DeclareArray(m, constraint, "Array");
    DeclareKestranyClient(client, "KestranyClient");
    py::module_ ocean = client.def_submodule("ocean");
    (void)ocean;
    loader::DeclareLoaders(m);
}

}  // namespace
}  // namespace tarvok::python

extern "C" PYBIND11_EXPORT PyObject* PyInit_morvane() {
    static const char* const compiled =
        PYBIND11_TOSTRING(PY_MAJOR_VERSION) "." PYBIND11_TOSTRING(PY_MINOR_VERSION);
    const char* runtime = Py_GetVersion();
    if (!tarvok::python::InterpreterVersionMatches(compiled, runtime)) {
        PyErr_Format(
            PyExc_ImportError,
            "Python version mismatch: module was compiled for Python %s, but the interpreter "
            "version is incompatible: %s.",
            compiled, runtime);
        return nullptr;
    }
    static PyModuleDef definition;
    py::module_ m;
    try {
        pybind11::detail::get_internals();
        m = py::module_::create_extension_module("morvane", nullptr, &definition);
    } catch (py::error_already_set& e) {
        e.restore();
        return nullptr;
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_ImportError, e.what());
        return nullptr;
    }
    try {
        tarvok::python::InitModule(m);
        return m.ptr();
    }
    PYBIND11_CATCH_INIT_EXCEPTIONS
}
