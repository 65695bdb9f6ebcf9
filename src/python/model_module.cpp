// The quadratic-model declaration step: the method enum, then the four model
// classes.
#include <pybind11/pybind11.h>

#include <string>

#include "model/quadratizer.hpp"
#include "python/declare.hpp"

namespace tarvok::python {

void DeclareQuadraticModel(py::module_& module, const std::string& stem) {
    // Not exported: the names live on the enum class only.
    py::enum_<QuadratizationMethod>(module, "QuadratizationMethod")
        .value("ISHIKAWA", QuadratizationMethod::ISHIKAWA)
        .value("ISHIKAWA_KZFD", QuadratizationMethod::ISHIKAWA_KZFD)
        .value("SUBSTITUTION", QuadratizationMethod::SUBSTITUTION)
        .value("SUBSTITUTION_KZFD", QuadratizationMethod::SUBSTITUTION_KZFD)
        .value("DEFAULT", QuadratizationMethod::DEFAULT);
    DeclareQuadraticModelKind<Binary, double>(module, "Binary" + stem);
    DeclareQuadraticModelKind<Binary, int>(module, "BinaryInt" + stem);
    DeclareQuadraticModelKind<Ising, double>(module, "Ising" + stem);
    DeclareQuadraticModelKind<Ising, int>(module, "IsingInt" + stem);
}

}  // namespace tarvok::python
