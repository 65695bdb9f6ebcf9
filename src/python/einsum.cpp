// einsum over arrays of polynomials, also the last overload of sum_poly.
#include "array/einsum.hpp"

#include <memory>
#include <optional>

#include "python/array_convert.hpp"
#include "python/declare.hpp"
#include "python/kinds.hpp"

namespace tarvok::python {

namespace {

template <class P>
bool IsArrayOfKind(py::handle obj) {
    return py::isinstance<PolyArray<P>>(obj) || py::isinstance<PolyArrayView1<P>>(obj) ||
           py::isinstance<PolyArrayView2<P>>(obj) || py::isinstance<PolyArrayView3<P>>(obj);
}

// The kind is the first of BinaryPoly, IsingPoly, BinaryIntPoly, IsingIntPoly
// of which some operand is an array or a view.
std::optional<Kind> EinsumKind(const py::args& operands) {
    for (Kind kind : {Kind::Binary, Kind::Ising, Kind::BinaryInt, Kind::IsingInt}) {
        const bool found = Dispatch(kind, [&](auto tag) {
            using P = typename decltype(tag)::PolyType;
            for (py::handle o : operands)
                if (IsArrayOfKind<P>(o)) return true;
            return false;
        });
        if (found) return kind;
    }
    return std::nullopt;
}

template <class P>
StridedArray<P> OperandArray(py::handle obj) {
    if (py::isinstance<PolyArrayView1<P>>(obj)) return obj.cast<const PolyArrayView1<P>&>();
    if (py::isinstance<PolyArrayView2<P>>(obj)) return obj.cast<const PolyArrayView2<P>&>();
    if (py::isinstance<PolyArrayView3<P>>(obj)) return obj.cast<const PolyArrayView3<P>&>();
    return ArrayFromPyObject<P>(obj);
}

py::object EinsumEntry(const std::string& subscripts, const py::args& operands) {
    auto kind = EinsumKind(operands);
    if (!kind) throw std::runtime_error("operand is not polynomial array. Maybe numpy einsum should be called.");
    return Dispatch(*kind, [&](auto tag) -> py::object {
        using P = typename decltype(tag)::PolyType;
        // Arrays of the kind are read in place; views are read through their
        // windows; anything else iterable is converted once.
        std::vector<StridedArray<P>> held;
        held.reserve(operands.size());
        for (py::handle o : operands) {
            if (py::isinstance<PolyArray<P>>(o)) {
                held.push_back(o.cast<const PolyArray<P>&>());
                continue;
            }
            PyObject* it = PyObject_GetIter(o.ptr());
            if (!it) {
                PyErr_Clear();
                throw std::invalid_argument("operand is not iterable object");
            }
            Py_DECREF(it);
            held.push_back(OperandArray<P>(o));
        }
        std::vector<const StridedArray<P>*> pointers;
        for (const auto& a : held) pointers.push_back(&a);
        StridedArray<P> result = Einsum<P>(subscripts, pointers);
        if (result.ndim() == 0) return py::cast(std::move(result.at_offset(result.offset())));
        return py::cast(PolyArray<P>(std::move(result)));
    });
}

}  // namespace

void DeclareEinsum(py::module_& module) {
    module.def("einsum", &EinsumEntry);
    module.def("sum_poly", &EinsumEntry);
}

}  // namespace tarvok::python
