// The four polynomial kinds as seen from Python, and the single place where a
// run-time kind designation (a class name prefix, the class of an object)
// becomes a compile-time kind.
//
// Every fold, generator and dispatcher asks `KindFromName` or `KindOfInstance`
// and then `Dispatch`es to a generic lambda that receives a `KindTag<M, C>`.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/poly.hpp"

namespace tarvok::python {

namespace py = pybind11;

enum class Kind { Binary, BinaryInt, Ising, IsingInt };

template <class M, class C>
struct KindTag {
    using Monomial = M;
    using Coef = C;
    using PolyType = Poly<M, C>;
};

// Python class-name prefix of each kind ("Binary" + "Poly" = "BinaryPoly").
template <class M, class C>
constexpr const char* KindPrefix() {
    if constexpr (M::domain == Domain::Binary) {
        return std::is_same_v<C, int> ? "BinaryInt" : "Binary";
    } else {
        return std::is_same_v<C, int> ? "IsingInt" : "Ising";
    }
}

// Which kinds a function knows: the set operations know the binary kinds only.
enum class KindSet { All, BinaryOnly };

// Calls f with the tag of the kind. With KindSet::BinaryOnly only the binary
// kinds are instantiated; the caller has already refused the Ising kinds.
template <KindSet S = KindSet::All, class F>
decltype(auto) Dispatch(Kind kind, F&& f) {
    if constexpr (S == KindSet::BinaryOnly) {
        if (kind == Kind::BinaryInt) return f(KindTag<Binary, int>{});
        return f(KindTag<Binary, double>{});
    } else {
        switch (kind) {
            case Kind::Binary:
                return f(KindTag<Binary, double>{});
            case Kind::BinaryInt:
                return f(KindTag<Binary, int>{});
            case Kind::Ising:
                return f(KindTag<Ising, double>{});
            default:
                return f(KindTag<Ising, int>{});
        }
    }
}

// The first of the prefixes "BinaryInt", "Binary", "IsingInt", "Ising" with
// which the name begins, tested in this order and case-sensitively.
inline std::optional<Kind> KindFromName(std::string_view name, KindSet set = KindSet::All) {
    auto starts = [&](std::string_view prefix) { return name.substr(0, prefix.size()) == prefix; };
    if (starts("BinaryInt")) return Kind::BinaryInt;
    if (starts("Binary")) return Kind::Binary;
    if (set == KindSet::BinaryOnly) return std::nullopt;
    if (starts("IsingInt")) return Kind::IsingInt;
    if (starts("Ising")) return Kind::Ising;
    return std::nullopt;
}

// The kind of a polynomial object, tested in the order BinaryPoly, IsingPoly,
// BinaryIntPoly, IsingIntPoly (subclass instances count).
inline std::optional<Kind> KindOfInstance(py::handle obj, KindSet set = KindSet::All) {
    if (py::isinstance<BinaryPoly>(obj)) return Kind::Binary;
    if (set == KindSet::All && py::isinstance<IsingPoly>(obj)) return Kind::Ising;
    if (py::isinstance<BinaryIntPoly>(obj)) return Kind::BinaryInt;
    if (set == KindSet::All && py::isinstance<IsingIntPoly>(obj)) return Kind::IsingInt;
    return std::nullopt;
}

// The `__name__` of a kind designator: a str is taken as the name itself.
inline std::string DesignatorName(py::handle obj) {
    if (py::isinstance<py::str>(obj)) return obj.cast<std::string>();
    return py::getattr(obj, "__name__").cast<std::string>();
}

}  // namespace tarvok::python
