// The symbol generator classes and the factory function SymbolGenerator.
#include "core/symbol_generator.hpp"

#include "python/declare.hpp"
#include "python/kinds.hpp"

namespace tarvok::python {

namespace {

template <class M, class C>
void DeclareGeneratorClass(py::module_& module, const std::string& name) {
    using G = SymbolGenerator2<M, C>;
    py::class_<G>(module, name.c_str())
        .def(py::init<>())
        .def(py::init<uint32_t>())
        .def("scalar", &G::scalar);
}

}  // namespace

void DeclareSymbolGenerator(py::module_& module, const std::string& stem) {
    DeclareGeneratorClass<Binary, double>(module, "Binary" + stem);
    DeclareGeneratorClass<Binary, int>(module, "BinaryInt" + stem);
    DeclareGeneratorClass<Ising, double>(module, "Ising" + stem);
    DeclareGeneratorClass<Ising, int>(module, "IsingInt" + stem);

    auto make = [](const py::object& designator, uint32_t start) {
        auto kind = KindFromName(DesignatorName(designator));
        if (!kind) throw std::runtime_error("invalid polynomial type");
        return Dispatch(*kind, [&](auto tag) {
            using T = decltype(tag);
            return py::cast(SymbolGenerator2<typename T::Monomial, typename T::Coef>(start));
        });
    };
    module.def(stem.c_str(), [make](const py::object& designator) { return make(designator, 0); });
    module.def(stem.c_str(), [make](const py::object& designator, int32_t start) {
        // A negative start would hand out indices from the top of the index
        // space; refused like the class constructors refuse it.
        if (start < 0) throw std::invalid_argument("start index must not be negative");
        return make(designator, static_cast<uint32_t>(start));
    });
}

}  // namespace tarvok::python
