// Python values to arrays of polynomials and back: nested sequences, numpy
// arrays, index keys, numpy exports.
#pragma once

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "array/strided_array.hpp"
#include "core/poly.hpp"

namespace tarvok::python {

namespace py = pybind11;

// ---- numbers into coefficients ---------------------------------------------

// The constant polynomial of a number. Integer kinds take a real value
// truncated toward zero, and refuse a value without a 32-bit integer rather
// than keeping its low bits.
template <class P, class T>
P ConstantPoly(T value) {
    using C = typename P::Coef;
    P p;
    if constexpr (std::is_same_v<C, double>) {
        p.AddConstant(static_cast<double>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        p.AddConstant(coef::TruncateToInt(static_cast<double>(value)));
    } else if constexpr (std::is_same_v<T, bool>) {
        p.AddConstant(value ? 1 : 0);
    } else {
        if (value < static_cast<T>(0) ? static_cast<int64_t>(value) < std::numeric_limits<int32_t>::min()
                                      : static_cast<uint64_t>(value) > uint64_t(std::numeric_limits<int32_t>::max()))
            throw std::overflow_error("value out of range of a 32-bit integer");
        p.AddConstant(static_cast<int>(value));
    }
    return p;
}

inline std::string PyStr(py::handle item) { return py::str(item).cast<std::string>(); }

// ---- nested sequences -----------------------------------------------------------

// Reads nested iterables depth first. Every sequence at one depth must hold
// as many items as the first one met there, and every leaf must lie at the
// same depth: a ragged input is refused instead of being flattened. str and
// bytes items are leaves (a one-character string would iterate to itself).
template <class T>
class NestedReader {
public:
    static constexpr std::size_t kMaxDepth = 64;

    template <class Leaf>
    StridedArray<T> Read(py::handle obj, Leaf&& leaf) {
        ReadLevel(obj, 0, leaf);
        ArrayShape shape;
        for (const auto& c : counts_) shape.push_back(c.value_or(0));
        return StridedArray<T>(std::move(shape), std::move(values_));
    }

private:
    std::vector<T> values_;
    std::vector<std::optional<std::size_t>> counts_;  // items per sequence, by depth
    std::optional<std::size_t> leaf_depth_;

    static bool IsIterable(py::handle item) {
        if (PyUnicode_Check(item.ptr()) || PyBytes_Check(item.ptr())) return false;
        PyObject* it = PyObject_GetIter(item.ptr());
        if (!it) {
            PyErr_Clear();
            return false;
        }
        Py_DECREF(it);
        return true;
    }

    static void Ragged() {
        throw std::invalid_argument(
            "setting an array element with a sequence: the nested sequences have an inhomogeneous shape");
    }

    template <class Leaf>
    void ReadLevel(py::handle obj, std::size_t depth, Leaf& leaf) {
        if (depth >= kMaxDepth)
            throw std::invalid_argument("nested sequences deeper than 64 levels (a list that contains itself?)");
        if (leaf_depth_ && depth >= *leaf_depth_) Ragged();
        std::size_t count = 0;
        for (py::handle item : py::reinterpret_borrow<py::iterable>(obj)) {
            if (IsIterable(item)) {
                ReadLevel(item, depth + 1, leaf);
            } else {
                if (!leaf_depth_) leaf_depth_ = depth + 1;
                if (*leaf_depth_ != depth + 1) Ragged();
                values_.push_back(leaf(item));
            }
            ++count;
        }
        if (counts_.size() <= depth) counts_.resize(depth + 1);
        if (!counts_[depth]) {
            counts_[depth] = count;
        } else if (*counts_[depth] != count) {
            Ragged();
        }
        // A sequence that holds only empty sequences fixes where leaves would be.
        if (count == 0 && leaf_depth_ && *leaf_depth_ != depth + 1) Ragged();
    }
};

// ---- numpy arrays -----------------------------------------------------------------

// Calls f(value) for the elements of a numpy array in row-major index order,
// following the array's own strides.
template <class T, class F>
void ForEachNumpyElement(const py::array_t<T, py::array::forcecast>& array, F&& f) {
    const py::buffer_info info = array.request();
    const auto* base = static_cast<const char*>(info.ptr);
    const std::size_t n = static_cast<std::size_t>(info.ndim);
    if (info.size == 0) return;
    std::vector<py::ssize_t> index(n, 0);
    const char* p = base;
    for (py::ssize_t k = 0; k < info.size; ++k) {
        f(*reinterpret_cast<const T*>(p));
        for (std::size_t a = n; a-- > 0;) {
            if (++index[a] < info.shape[a]) {
                p += info.strides[a];
                break;
            }
            index[a] = 0;
            p -= info.strides[a] * (info.shape[a] - 1);
        }
    }
}

template <class T>
ArrayShape NumpyShape(const py::array& a) {
    ArrayShape shape;
    for (py::ssize_t k = 0; k < a.ndim(); ++k) shape.push_back(static_cast<std::size_t>(a.shape(k)));
    return shape;
}

// A numpy array of one of the eleven numeric element types, tested in this
// order, into an array of constant polynomials; nothing when the dtype is
// another one.
template <class P>
std::optional<StridedArray<P>> NumpyToPolyArray(py::handle obj) {
    if (!py::isinstance<py::array>(obj)) return std::nullopt;
    std::optional<StridedArray<P>> result;
    auto convert = [&](auto tag) -> bool {
        using T = decltype(tag);
        if (!py::array_t<T>::check_(obj)) return false;
        auto array = py::array_t<T, py::array::forcecast>::ensure(obj);
        if (!array) throw py::error_already_set();
        std::vector<P> elements;
        elements.reserve(static_cast<std::size_t>(array.size()));
        ForEachNumpyElement<T>(array, [&](T v) { elements.push_back(ConstantPoly<P>(v)); });
        result.emplace(NumpyShape<T>(array), std::move(elements));
        return true;
    };
    convert(double{}) || convert(int64_t{}) || convert(float{}) || convert(uint64_t{}) || convert(bool{}) ||
        convert(int8_t{}) || convert(int16_t{}) || convert(int32_t{}) || convert(uint8_t{}) ||
        convert(uint16_t{}) || convert(uint32_t{});
    return result;
}

// Any Python value into a new array of the kind: an array of the kind is
// copied, a numeric numpy array converted, anything else read as nested
// sequences of polynomials and numbers.
template <class P>
StridedArray<P> ArrayFromPyObject(py::handle obj) {
    if (py::isinstance<PolyArray<P>>(obj)) return obj.cast<const PolyArray<P>&>().Copy();
    if (auto converted = NumpyToPolyArray<P>(obj)) return std::move(*converted);
    return NestedReader<P>().Read(obj, [](py::handle item) -> P {
        if (py::isinstance<P>(item)) return item.cast<P>();
        if (PyFloat_Check(item.ptr())) return ConstantPoly<P>(item.cast<double>());
        if (PyLong_Check(item.ptr()) && !PyBool_Check(item.ptr())) return ConstantPoly<P>(py::cast<int32_t>(item));
        throw std::invalid_argument("Cannot cast an element of list to Poly: " + PyStr(item));
    });
}

// Nested sequences of numbers (the divisors of the division operators).
inline StridedArray<double> NumberArrayFromIterable(py::handle obj) {
    return NestedReader<double>().Read(obj, [](py::handle item) -> double {
        PyObject* f = PyNumber_Float(item.ptr());
        if (!f) {
            PyErr_Clear();
            throw std::invalid_argument("Cannot cast an element of list to double: " + PyStr(item));
        }
        const double v = PyFloat_AsDouble(f);
        Py_DECREF(f);
        return v;
    });
}

// ---- numpy results ----------------------------------------------------------------

// A numpy array over a buffer that a capsule owns; the values are moved in.
template <class T>
py::array_t<T> OwningNumpy(std::vector<T>&& values, const ArrayShape& shape) {
    auto* owned = new std::vector<T>(std::move(values));
    py::capsule release(owned, [](void* p) { delete static_cast<std::vector<T>*>(p); });
    std::vector<py::ssize_t> dims(shape.begin(), shape.end());
    return py::array_t<T>(dims, owned->data(), release);
}

inline py::array BoolArrayToNumpy(const StridedArray<uint8_t>& a) {
    auto* owned = new std::vector<uint8_t>(a.Elements());
    py::capsule release(owned, [](void* p) { delete static_cast<std::vector<uint8_t>*>(p); });
    std::vector<py::ssize_t> dims(a.shape().begin(), a.shape().end());
    return py::array(py::dtype::of<bool>(), dims, {}, owned->data(), release);
}

// ---- index keys -----------------------------------------------------------------------

struct IndexSpec {
    std::vector<std::ptrdiff_t> ints;
    std::vector<SliceSpec> slices;
};

namespace detail {

inline std::string TooManyIndices(std::size_t ndim, std::size_t m) {
    return "too many indices for array: array is " + std::to_string(ndim) + "-dimensional, but " +
           std::to_string(m) + " were indexed";
}

inline std::ptrdiff_t CheckedIndex(int32_t v, std::size_t axis, std::size_t size) {
    int64_t adjusted = v < 0 ? int64_t(v) + int64_t(size) : v;
    if (adjusted < 0 || adjusted >= int64_t(size))
        throw std::out_of_range("index " + std::to_string(v) + " is out of bounds for axis " + std::to_string(axis) +
                                " with size " + std::to_string(size));
    return static_cast<std::ptrdiff_t>(adjusted);
}

inline SliceSpec ParseSlice(py::handle obj) {
    auto component = [&](const char* name) -> std::optional<int32_t> {
        py::object v = obj.attr(name);
        if (v.is_none()) return std::nullopt;
        return py::cast<int32_t>(v);
    };
    SliceSpec s;
    s.start = component("start");
    s.stop = component("stop");
    auto step = component("step");
    if (step && *step == 0) throw std::invalid_argument("slice step cannot be zero");
    if (!s.start && !s.stop && !step) {
        s.kind = SliceSpec::Kind::All;
    } else {
        s.kind = SliceSpec::Kind::Range;
        s.step = step.value_or(1);
    }
    return s;
}

// One entry of a key on axis k; the errors other than the index ones become
// "Invalid index/slice".
inline void ParseEntry(py::handle entry, const ArrayShape& shape, std::size_t& k, std::size_t ellipsis_axes,
                       IndexSpec& spec) {
    try {
        if (Py_TYPE(entry.ptr()) == &PySlice_Type) {
            spec.slices.push_back(ParseSlice(entry));
            ++k;
        } else if (entry.ptr() == Py_Ellipsis) {
            SliceSpec s;
            s.kind = SliceSpec::Kind::Ellipsis;
            spec.slices.push_back(s);
            k += ellipsis_axes;
        } else if (entry.is_none()) {
            SliceSpec s;
            s.kind = SliceSpec::Kind::NewAxis;
            spec.slices.push_back(s);
        } else {
            const int32_t v = py::cast<int32_t>(entry);
            SliceSpec s;
            s.kind = SliceSpec::Kind::Index;
            s.index = CheckedIndex(v, k, shape[k]);
            spec.ints.push_back(s.index);
            spec.slices.push_back(s);
            ++k;
        }
    } catch (const std::out_of_range&) {
        throw;
    } catch (const std::invalid_argument&) {
        throw;
    } catch (...) {
        throw std::invalid_argument("Invalid index/slice");
    }
}

}  // namespace detail

// numpy's basic indexing: integers, slices, one Ellipsis, None.
inline IndexSpec ParseIndexTuple(const py::tuple& key, const ArrayShape& shape) {
    std::size_t counted = 0;
    bool ellipsis = false;
    for (py::handle entry : key) {
        if (entry.ptr() == Py_Ellipsis) {
            if (ellipsis) throw std::out_of_range("an index can only have a single ellipsis ('...')");
            ellipsis = true;
        } else if (!entry.is_none()) {
            ++counted;
        }
    }
    if (counted > shape.size()) throw std::out_of_range(detail::TooManyIndices(shape.size(), counted));
    IndexSpec spec;
    spec.ints.reserve(key.size());
    spec.slices.reserve(key.size());
    std::size_t k = 0;
    for (py::handle entry : key) detail::ParseEntry(entry, shape, k, shape.size() - counted, spec);
    return spec;
}

inline IndexSpec ParseIndexTuple(py::handle key, const ArrayShape& shape) {
    const bool counted = !(key.is_none() || key.ptr() == Py_Ellipsis);
    if (counted && shape.empty()) throw std::out_of_range(detail::TooManyIndices(0, 1));
    IndexSpec spec;
    std::size_t k = 0;
    detail::ParseEntry(key, shape, k, shape.size() - (counted ? 1 : 0), spec);
    return spec;
}

}  // namespace tarvok::python
