// The symbol generator classes and the factory function SymbolGenerator.
#include "array/symbol_array.hpp"
#include "core/symbol_generator.hpp"

#include "python/declare.hpp"
#include "python/kinds.hpp"

#include <pybind11/stl.h>

namespace tarvok::python {

namespace {

// Axis sizes: every item a non-negative integer, converted before any index
// is used.
template <class Seq>
ArrayShape ShapeFromItems(const Seq& items) {
    ArrayShape shape;
    for (py::handle item : items) shape.push_back(py::cast<std::size_t>(item));
    return shape;
}

template <class M, class C>
void DeclareGeneratorClass(py::module_& module, const std::string& name) {
    using G = SymbolGenerator2<M, C>;
    using P = Poly<M, C>;
    py::class_<G>(module, name.c_str())
        .def(py::init<>())
        .def(py::init<uint32_t>())
        .def(
            "array",
            [](G& g, const py::tuple& shape) { return PolyArray<P>(SymbolArray(g, ShapeFromItems(shape))); },
            py::arg("shape"))
        .def("array", [](G& g, const py::args& shape) { return PolyArray<P>(SymbolArray(g, ShapeFromItems(shape))); })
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

    // An array of fresh variables, without a generator to keep.
    auto generate = [](const py::object& designator, uint32_t start, const ArrayShape& shape) -> py::object {
        const std::string name = DesignatorName(designator);
        auto kind = KindFromName(name);
        if (!kind) throw std::invalid_argument("Invalid PolyType name: " + name);
        return Dispatch(*kind, [&](auto tag) {
            using T = decltype(tag);
            SymbolGenerator2<typename T::Monomial, typename T::Coef> g(start);
            return py::cast(PolyArray<typename T::PolyType>(SymbolArray(g, shape)));
        });
    };
    module.def(
        "gen_symbols",
        [generate](const py::object& poly_type, int32_t start, const py::tuple& shape) {
            if (shape.empty()) throw std::invalid_argument("no shape is given");
            if (start <= 0) throw std::invalid_argument("start index must be positive");
            return generate(poly_type, static_cast<uint32_t>(start), ShapeFromItems(shape));
        },
        py::arg("PolyType"), py::arg("start"), py::arg("shape"));
    module.def("gen_symbols", [generate](const py::object& poly_type, const py::args& shape) {
        if (shape.empty()) throw std::invalid_argument("no argument");
        return generate(poly_type, 0, ShapeFromItems(shape));
    });
}

}  // namespace tarvok::python
