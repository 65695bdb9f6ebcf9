// The one binding template of the array classes: the array of a kind (level
// 0) and its three view levels share `DefineArrayMethods<P, Level>`.
//
// What the level changes: only the array has constructors and a writable
// `shape`; `T`, `transpose`, `view`, slicing and iteration give the next level
// (the deepest level copies, or refuses `view`); in-place operators change the
// array and return a copy of it, while on a view they change the viewed
// elements and return a new view over them. Every result that refers into
// `self` keeps `self` alive.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "array/array_ops.hpp"
#include "array/array_text.hpp"
#include "array/strided_array_impl.hpp"
#include "python/array_convert.hpp"
#include "python/declare.hpp"
#include "python/folds.hpp"

namespace tarvok::python {

namespace py = pybind11;

template <class P>
struct ArrayKind {
    using C = typename P::Coef;
    static constexpr bool is_int = std::is_same_v<C, int>;
    static constexpr bool is_binary = P::is_binary;
};

// ---- argument helpers ------------------------------------------------------------

template <class Seq>
ArrayShape ArgsToShape(const Seq& items) {
    ArrayShape shape;
    for (py::handle item : items) shape.push_back(py::cast<std::size_t>(item));
    ShapeSize(shape);
    return shape;
}

template <class Seq>
std::vector<int32_t> ArgsToAxes(const Seq& items) {
    std::vector<int32_t> axes;
    for (py::handle item : items) axes.push_back(py::cast<int32_t>(item));
    return axes;
}

// A Python object that owns a reference to element storage; attached to the
// element objects handed out in place, so that their memory outlives any
// change of the array's storage.
template <class P>
py::object StorageKeeper(const std::shared_ptr<typename StridedArray<P>::Storage>& storage) {
    using S = std::shared_ptr<typename StridedArray<P>::Storage>;
    auto* held = new S(storage);
    return py::capsule(held, [](void* p) { delete static_cast<S*>(p); });
}

// The polynomial at a storage position, as a Python object that refers to the
// element in place and keeps both `owner` and the storage alive.
template <class P>
py::object ElementReference(const StridedArray<P>& a, std::ptrdiff_t pos, py::handle owner) {
    py::object obj = py::cast(&a.at_offset(pos), py::return_value_policy::reference);
    py::detail::keep_alive_impl(obj, owner);
    py::detail::keep_alive_impl(obj, StorageKeeper<P>(a.storage()));
    return obj;
}

template <class P>
typename P::Coef ScalarValue(const StridedArray<P>& a) {
    if (a.size() != 1) throw std::bad_cast();
    const P& e = a.at_offset(a.offset());
    if (!e.IsNumber()) throw std::bad_cast();
    return e.constant();
}

// Evaluation of every element, with `default` for variables that the
// solution does not cover.
template <class P, class ValueOf>
py::array ElementValues(const StridedArray<P>& a, ValueOf&& value_of) {
    using C = typename P::Coef;
    std::vector<C> values;
    values.reserve(a.size());
    a.ForEach([&](const P& e) {
        C sum = C(0);
        for (const auto& [m, c] : e.terms) {
            uint32_t product = 1;
            for (uint32_t i : m) product *= static_cast<uint32_t>(value_of(i));
            if constexpr (std::is_same_v<C, int>) {
                sum = coef::Add(sum, coef::Mul(c, static_cast<int>(product)));
            } else {
                sum += c * static_cast<double>(static_cast<int>(product));
            }
        }
        values.push_back(sum);
    });
    return OwningNumpy(std::move(values), a.shape());
}

// ---- element operations ----------------------------------------------------------------

// The element operations of the operators; the integer kinds keep their kind
// under division (each quotient truncated back, as the converting assignment
// does).
template <class P>
struct ElementOps {
    static P Add(const P& e, const P& x) { return e + x; }
    static P Sub(const P& e, const P& x) { return e - x; }
    static P RSub(const P& e, const P& x) { return (e * -1) + x; }
    static P Mul(const P& e, const P& x) { return e * x; }
    static P Div(const P& e, double d) {
        if constexpr (ArrayKind<P>::is_int) {
            P r;
            r = e / d;
            return r;
        } else {
            return e / d;
        }
    }
    static P And(const P& e, const P& x) { return e * x; }
    static P Or(const P& e, const P& x) { return e | x; }
    static P Xor(const P& e, const P& x) { return e ^ x; }
};

template <class P, int Level>
struct ArrayBinding {
    using Self = PolyArrayLevel<P, Level>;
    using Array = PolyArray<P>;
    using A = StridedArray<P>;
    using C = typename P::Coef;
    static constexpr bool deepest = Level == 3;
    static constexpr bool is_int = ArrayKind<P>::is_int;
    static constexpr bool is_binary = ArrayKind<P>::is_binary;

    // The next view level over a window; the deepest level has none.
    static py::object NextLevel(A window) {
        if constexpr (deepest) {
            (void)window;
            throw std::runtime_error("Nested array view too deep");
        } else {
            return py::cast(PolyArrayLevel<P, Level + 1>(std::move(window)));
        }
    }

    // T and transpose: the next level, or a copy at the deepest level.
    static py::object Rearranged(A window) {
        if constexpr (deepest) {
            return py::cast(Array(window.Copy()));
        } else {
            return NextLevel(std::move(window));
        }
    }

    static P Element(const A& a, const std::vector<std::ptrdiff_t>& ints) {
        std::ptrdiff_t pos = a.offset();
        for (std::size_t k = 0; k < ints.size(); ++k) pos += ints[k] * a.strides()[k];
        return a.at_offset(pos);
    }

    // ---- indexing ---------------------------------------------------------------------

    template <std::size_t R>
    static py::object GetItemInts(const A& a, const std::array<int32_t, R>& idx) {
        if (a.ndim() < R)
            throw std::out_of_range("IndexError: too many indices for array: array is " + std::to_string(a.ndim()) +
                                    "-dimensional, but " + std::to_string(R) + " were indexed");
        std::vector<SliceSpec> slices;
        std::vector<std::ptrdiff_t> ints;
        for (std::size_t k = 0; k < R; ++k) {
            SliceSpec s;
            s.kind = SliceSpec::Kind::Index;
            s.index = detail::CheckedIndex(idx[k], k, a.shape()[k]);
            ints.push_back(s.index);
            slices.push_back(s);
        }
        if (a.ndim() == R) return py::cast(Element(a, ints));
        return NextLevel(a.Sliced(slices));
    }

    static py::object GetItem(const A& a, const IndexSpec& spec) {
        if (spec.ints.size() == a.ndim()) return py::cast(Element(a, spec.ints));
        return NextLevel(a.Sliced(spec.slices));
    }

    static py::object SetItemFromPoly(const A& a, const IndexSpec& spec, const P& value) {
        if (spec.ints.size() == a.ndim()) {
            std::ptrdiff_t pos = a.offset();
            for (std::size_t k = 0; k < spec.ints.size(); ++k) pos += spec.ints[k] * a.strides()[k];
            a.at_offset(pos) = value;
            return py::cast(P(a.at_offset(pos)));
        }
        A region = a.Sliced(spec.slices);
        region.ForEach([&](P& e) { e = value; });
        if constexpr (deepest) {
            return py::none();
        } else {
            return NextLevel(std::move(region));
        }
    }

    static py::object SetItemFromArray(const A& a, const IndexSpec& spec, const A& value) {
        A region = a.Sliced(spec.slices);
        AssignBroadcast(region, value);
        if constexpr (deepest) {
            return py::none();
        } else {
            return NextLevel(std::move(region));
        }
    }

    static void CheckKeyCount(const A& a, std::size_t entries) {
        if (entries > a.ndim()) throw std::out_of_range("the number of arguments exceeds the dimension of array");
    }

    // ---- operators -----------------------------------------------------------------------

    // The result of an in-place operator: the array is changed and a copy of
    // it returned; a view's elements are changed and a new view over them
    // returned.
    static py::object InPlace(py::handle self_obj, A&& result) {
        Self& self = self_obj.cast<Self&>();
        StoreResult<P>(self, std::move(result), Level == 0);
        if constexpr (Level == 0) {
            return py::cast(Array(self.Copy()));
        } else {
            py::object view = py::cast(Self(static_cast<const A&>(self)));
            py::detail::keep_alive_impl(view, self_obj);
            return view;
        }
    }

    template <class Op>
    static A WithPoly(const A& a, const P& x, Op op) {
        return Map<P>(a, [&](const P& e) { return op(e, x); });
    }
    template <class Op>
    static A WithArray(const A& a, const A& b, Op op) {
        return Zip<P>(a, b, [&](const P& e, const P& f) { return op(e, f); });
    }
};

template <class P, int Level>
void DefineArrayMethods(py::module_& module, py::class_<PolyArrayLevel<P, Level>>& cls);

template <class M, class C>
void DeclarePolyArrays(py::module_& module, py::module_& constraint, const std::string& name);

}  // namespace tarvok::python
