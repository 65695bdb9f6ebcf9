// The one binding template of the four matrix classes BinaryMatrix,
// BinaryIntMatrix, IsingMatrix and IsingIntMatrix, and of the per-kind
// overloads of convert_to_matrix.
//
// Overload order is behaviour: pybind11 tries the overloads of a name in
// registration order, first without implicit conversions and then with them,
// so every name registers its overloads in the documented order. What differs
// between the kinds is read from `MatrixBinding<M, T>`:
//  - the partner class (the same kind with the other element type) and the
//    real class that mixed results take;
//  - which operators exist and which refuse ("not implemented"): integer
//    classes floor-divide and refuse in-place operations that need real
//    elements, real classes the reverse;
//  - which nested-list comparison comes first (the class's own element type);
//  - whether the conversion to the class's own form hands out the receiver
//    itself (QUBO classes) or a copy (Ising classes).
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "client/docstring_table.hpp"
#include "model/matrix.hpp"
#include "python/kinds.hpp"

namespace tarvok::python {

namespace py = pybind11;

template <class M, class T>
struct MatrixBinding {
    using Matrix = TriangularMatrix<M, T>;
    static constexpr bool is_int = std::is_same_v<T, int>;
    static constexpr bool is_binary = M::domain == Domain::Binary;
    using PartnerElement = std::conditional_t<is_int, double, int>;
    using Partner = TriangularMatrix<M, PartnerElement>;
    using Real = TriangularMatrix<M, double>;
    // A QUBO matrix asked for its QUBO form hands out the receiver itself, so
    // the caller may go on changing it; an Ising matrix asked for its Ising
    // form hands out an independent copy.
    static constexpr bool own_form_is_receiver = is_binary;
};

// Docstring key of a method of one kind; every text of the matrix table is
// stored under such a key.
template <class M, class T>
std::string MatrixDocKey(const std::string& name) {
    return name + "/" + KindPrefix<M, T>();
}

template <class V>
struct TypeTag {
    using type = V;
};

// The numpy element types, in the order in which every numpy overload family
// is registered.
template <class F>
void ForEachNumpyType(F&& f) {
    f(TypeTag<int8_t>{});
    f(TypeTag<int16_t>{});
    f(TypeTag<int32_t>{});
    f(TypeTag<int64_t>{});
    f(TypeTag<uint8_t>{});
    f(TypeTag<uint16_t>{});
    f(TypeTag<uint32_t>{});
    f(TypeTag<uint64_t>{});
    f(TypeTag<float>{});
    f(TypeTag<double>{});
}

// ---- numpy and sequence input as runs of values --------------------------------

// The elements of a one-dimensional array in index order, whatever its strides.
template <class V>
struct NdarrayRun {
    const char* base;
    py::ssize_t stride;
    std::size_t length;
    std::size_t size() const { return length; }
    V operator[](std::size_t k) const {
        V v;
        std::memcpy(&v, base + static_cast<py::ssize_t>(k) * stride, sizeof(V));
        return v;
    }
};

template <class V>
struct NdarrayRows {
    const char* base;
    py::ssize_t row_stride;
    py::ssize_t column_stride;
    std::size_t rows;
    std::size_t columns;
    std::size_t size() const { return rows; }
    NdarrayRun<V> operator[](std::size_t r) const {
        return {base + static_cast<py::ssize_t>(r) * row_stride, column_stride, columns};
    }
};

template <class V, int Flags>
NdarrayRun<V> GetNdarrayView1D(const py::array_t<V, Flags>& a) {
    if (a.ndim() != 1) throw std::runtime_error("Number of dimensions must be one");
    return {reinterpret_cast<const char*>(a.data()), a.strides(0),
            static_cast<std::size_t>(a.shape(0))};
}

template <class V, int Flags>
NdarrayRows<V> GetNdarrayView2D(const py::array_t<V, Flags>& a) {
    if (a.ndim() != 2) throw std::runtime_error("Number of dimensions must be two");
    return {reinterpret_cast<const char*>(a.data()), a.strides(0), a.strides(1),
            static_cast<std::size_t>(a.shape(0)), static_cast<std::size_t>(a.shape(1))};
}

// The binding layer's cast error, in the wording the module's users know (this
// pybind11 release words it differently).
inline constexpr const char* kCastMessage =
    "Unable to cast Python instance to C++ type (compile in debug mode for details)";

// One Python object as V, implicit conversion allowed.
template <class V>
V CastItem(py::handle item) {
    py::detail::make_caster<V> caster;
    if (!caster.load(item, true)) throw py::cast_error(kCastMessage);
    return py::detail::cast_op<V>(std::move(caster));
}

// Items of a Python sequence, fetched and converted to real numbers only when
// read; an item without a real value raises the binding layer's cast error.
struct SequenceRun {
    py::sequence items;
    std::size_t size() const { return items.size(); }
    double operator[](std::size_t k) const {
        const py::object item = items[k];
        return CastItem<double>(item);
    }
};

// Rows of a Python sequence, each fetched (and checked to be a sequence) when
// read.
struct SequenceRows {
    py::sequence items;
    std::size_t size() const { return items.size(); }
    SequenceRun operator[](std::size_t k) const { return {py::sequence(items[k])}; }
};

// ---- assignments for evaluate --------------------------------------------------

// The argument of the numpy overloads of `evaluate`. Without conversion it is an
// array of exactly its element type. With conversion (reached only by what no
// overload takes as it is) numpy would force-cast the object, which
// would truncate fractions and wrap large integers without a word. So:
//  - a flat list or tuple of numbers (one that mixes integers and floats, or
//    holds integers beyond 32 bits) is kept as it is, and its values are
//    checked and taken exactly (AssignmentValues);
//  - anything else is force-cast as before, and `changed` records whether the
//    cast altered a value, which the body then refuses (after the dimension
//    check, whose error comes first).
template <class V>
struct EvaluateArgument {
    py::object array;
    py::object listed;
    bool changed = false;
};

inline constexpr const char* kChangedValuesMessage =
    "evaluate: the values would change in the conversion to the element type that takes them; "
    "give a list of numbers or a numpy array of one of the ten element types";

// Whether the force-cast array `cast` holds other values than `source`. Only
// numbers (and objects, compared one by one) can hold the same values; text
// and other kinds of data count as changed.
inline bool CastChangedValues(py::handle source, const py::object& cast) {
    try {
        const py::module_ numpy = py::module_::import("numpy");
        const py::object original = numpy.attr("asarray")(source);
        const auto kind = original.attr("dtype").attr("kind").cast<std::string>();
        if (kind.empty() || std::string("biufcO").find(kind[0]) == std::string::npos) return true;
        return !numpy.attr("array_equal")(original, cast).cast<bool>();
    } catch (const py::error_already_set&) {
        return true;
    }
}

inline bool IsNumberItem(PyObject* item) {
    if (PyFloat_Check(item) || PyLong_Check(item)) return true;
    if (PySequence_Check(item) || PyUnicode_Check(item) || PyBytes_Check(item)) return false;
    const PyNumberMethods* number = Py_TYPE(item)->tp_as_number;
    return number && (number->nb_index || number->nb_float);
}

inline bool IsFlatNumberList(py::handle src) {
    if (!PyList_Check(src.ptr()) && !PyTuple_Check(src.ptr())) return false;
    for (py::handle item : py::reinterpret_borrow<py::sequence>(src))
        if (!IsNumberItem(item.ptr())) return false;
    return true;
}

}  // namespace tarvok::python

namespace pybind11::detail {
template <class V>
struct type_caster<tarvok::python::EvaluateArgument<V>> {
    PYBIND11_TYPE_CASTER(tarvok::python::EvaluateArgument<V>, handle_type_name<array_t<V>>::name);
    bool load(handle src, bool convert) {
        if (!convert) {
            if (!array_t<V>::check_(src)) return false;
        } else if (tarvok::python::IsFlatNumberList(src)) {
            value.listed = reinterpret_borrow<object>(src);
            return true;
        }
        value.array = array_t<V>::ensure(src);
        if (!value.array) return false;
        value.changed = convert && tarvok::python::CastChangedValues(src, value.array);
        return true;
    }
};
}  // namespace pybind11::detail

namespace tarvok::python {

// The values of a list as the matrix's element type.
//  - A list of floats (all_floats): a real matrix takes them as they are; an
//    integer matrix truncates them toward zero, as its List[float] overload
//    does (NaN, infinities and values out of range give INT_MIN).
//  - A list that mixes integers and floats: its values were not meant as one
//    kind of number, so none may change. Whole numbers are taken exactly (an
//    integer matrix needs them within 32 bits); a fraction among integers is
//    refused rather than truncated.
template <class T>
std::vector<T> AssignmentValues(const std::vector<double>& values, bool all_floats) {
    std::vector<T> r;
    r.reserve(values.size());
    for (double v : values) {
        if (!all_floats) {
            const bool whole = std::isfinite(v) && std::trunc(v) == v;
            if constexpr (std::is_same_v<T, int>) {
                if (!(whole && v >= -2147483648.0 && v <= 2147483647.0))
                    throw std::invalid_argument(
                        "list values must be 32-bit integers unless all of them are floats");
            } else {
                if (!whole)
                    throw std::invalid_argument(
                        "list values must be integers unless all of them are floats");
            }
        }
        r.push_back(CellCast<T>(v));
    }
    return r;
}

// The items of a flat list of numbers as reals, and whether none of them is
// of an integer type.
inline std::pair<std::vector<double>, bool> ListNumbers(py::handle list) {
    std::vector<double> values;
    values.reserve(py::len(list));
    bool all_floats = true;
    for (py::handle item : py::reinterpret_borrow<py::sequence>(list)) {
        const PyNumberMethods* number = Py_TYPE(item.ptr())->tp_as_number;
        if (PyLong_Check(item.ptr()) || (number && number->nb_index)) all_floats = false;
        const double v = PyFloat_AsDouble(item.ptr());
        if (v == -1.0 && PyErr_Occurred()) throw py::error_already_set();
        values.push_back(v);
    }
    return {std::move(values), all_floats};
}

template <class M, class T, class V>
T EvaluateArray(const TriangularMatrix<M, T>& m, const EvaluateArgument<V>& x) {
    if (x.listed) {
        const auto [values, all_floats] = ListNumbers(x.listed);
        return m.Evaluate(AssignmentValues<T>(values, all_floats));
    }
    const auto run = GetNdarrayView1D(py::reinterpret_borrow<py::array_t<V>>(x.array));
    if (x.changed) throw std::invalid_argument(kChangedValuesMessage);
    std::vector<T> values(run.size());
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = CellCast<T>(run[k]);
    return m.Evaluate(values);
}

// ---- element access ---------------------------------------------------------------

inline std::pair<std::size_t, std::size_t> IndexPair(const py::tuple& key) {
    if (key.size() != 2) throw std::runtime_error("tuple size error");
    const auto i = CastItem<std::size_t>(key[0]);
    const auto j = CastItem<std::size_t>(key[1]);
    return {i, j};
}

template <class M, class T>
std::string MatrixText(const TriangularMatrix<M, T>& m) {
    std::ostringstream os;
    os << m;
    return os.str();
}

template <class M, class T>
py::array_t<double> MatrixToNumpy(const TriangularMatrix<M, T>& m) {
    const auto n = static_cast<py::ssize_t>(m.size());
    py::array_t<double> a(std::vector<py::ssize_t>{n, n});
    auto out = a.template mutable_unchecked<2>();
    for (py::ssize_t i = 0; i < n; ++i)
        for (py::ssize_t j = 0; j < n; ++j)
            out(i, j) = j < i ? 0.0 : static_cast<double>(m.at(i, j));
    return a;
}

// The pair of the conversion to `Target`'s form; see own_form_is_receiver.
template <class Target, class M, class T>
auto MatrixInForm(TriangularMatrix<M, T>& m, bool ascending) {
    if constexpr (std::is_same_v<Target, M> && MatrixBinding<M, T>::own_form_is_receiver) {
        return std::pair<TriangularMatrix<M, T>&, T>(m, T(0));
    } else if constexpr (std::is_same_v<Target, Binary>) {
        return m.ToBinaryMatrix(ascending);
    } else {
        return m.ToIsingMatrix(ascending);
    }
}

template <class M, class T>
void DeclareMatrixClass(py::class_<TriangularMatrix<M, T>>& cls, client::DocstringTable& docs) {
    using B = MatrixBinding<M, T>;
    using Matrix = typename B::Matrix;
    using Partner = typename B::Partner;
    constexpr bool is_int = B::is_int;
    using PartnerElement = typename B::PartnerElement;
    auto doc = [&docs](const char* name) { return docs.Lookup(MatrixDocKey<M, T>(name)); };
    // A refused overload is chosen when its argument matches, so the operator
    // does not fall through to NotImplemented.
    auto refuse = [] { throw std::runtime_error("not implemented"); };

    cls.attr("__doc__") = doc("__class__");

    // ---- construction -----------------------------------------------------------
    {
        py::options options;
        options.disable_function_signatures();
        cls.def(py::init([](std::size_t n) { return Matrix(n); }), py::arg("size"),
                doc("__init__").c_str());
        cls.def(py::init([](const Matrix& m) { return Matrix(m); }));
        cls.def(py::init([](const Partner& m) { return Matrix(m); }));
        ForEachNumpyType([&](auto tag) {
            using V = typename decltype(tag)::type;
            cls.def(py::init([](std::size_t n, const py::array_t<V>& a) {
                return Matrix::FromFlat(n, GetNdarrayView1D(a));
            }));
        });
        ForEachNumpyType([&](auto tag) {
            using V = typename decltype(tag)::type;
            cls.def(py::init([](const py::array_t<V, py::array::c_style>& a) {
                return Matrix::FromRows(GetNdarrayView2D(a));
            }));
        });
        cls.def(py::init([](std::size_t n, const std::vector<T>& values) {
            return Matrix::FromFlat(n, values);
        }));
        cls.def(py::init(
            [](const std::vector<std::vector<T>>& rows) { return Matrix::FromRows(rows); }));
        cls.def(py::init([](std::size_t n, const py::sequence& values) {
            return Matrix::FromFlat(n, SequenceRun{values});
        }));
        cls.def(py::init(
            [](const py::sequence& rows) { return Matrix::FromRows(SequenceRows{rows}); }));
    }

    // ---- comparison ---------------------------------------------------------------
    for (bool negate : {false, true}) {
        const char* name = negate ? "__ne__" : "__eq__";
        auto def = [&](auto&& fn) {
            cls.def(name, std::forward<decltype(fn)>(fn), py::is_operator(), doc(name).c_str());
        };
        def([negate](const Matrix& a, const Matrix& b) { return (a == b) != negate; });
        def([negate](const Matrix& a, const Partner& b) { return (a == b) != negate; });
        ForEachNumpyType([&](auto tag) {
            using V = typename decltype(tag)::type;
            def([negate](const Matrix& a, const py::array_t<V, py::array::c_style>& x) {
                return a.EqualsRows(GetNdarrayView2D(x)) != negate;
            });
        });
        auto rows_of = [&](auto tag) {
            using V = typename decltype(tag)::type;
            def([negate](const Matrix& a, const std::vector<std::vector<V>>& rows) {
                return a.EqualsRows(rows) != negate;
            });
        };
        rows_of(TypeTag<T>{});
        rows_of(TypeTag<PartnerElement>{});
        def([negate](const Matrix& a, const py::sequence& rows) {
            return a.EqualsRows(SequenceRows{rows}) != negate;
        });
    }

    // ---- arithmetic ---------------------------------------------------------------
    auto op = [&](const char* name, auto&& fn, bool with_doc = true) {
        if (with_doc) {
            cls.def(name, std::forward<decltype(fn)>(fn), py::is_operator(), doc(name).c_str());
        } else {
            cls.def(name, std::forward<decltype(fn)>(fn), py::is_operator());
        }
    };
    op("__add__", [](const Matrix& a, const Matrix& b) { return a + b; });
    op("__add__", [](const Matrix& a, const Partner& b) { return a + b; });
    op("__sub__", [](const Matrix& a, const Matrix& b) { return a - b; });
    op("__sub__", [](const Matrix& a, const Partner& b) { return a - b; });
    for (const char* name : {"__mul__", "__rmul__"}) {
        op(
            name, [](const Matrix& a, double x) { return a * x; }, false);
        op(name, [](const Matrix& a, int k) { return a * k; });
    }
    op("__truediv__", [](const Matrix& a, double x) { return a / x; });
    op("__floordiv__",
       [refuse](const Matrix& a, int k) -> std::conditional_t<is_int, Matrix, void> {
           if constexpr (is_int) {
               return FloorDiv(a, k);
           } else {
               (void)a, (void)k;
               refuse();
           }
       });
    op("__iadd__", [](Matrix& a, const Matrix& b) -> Matrix& { return a += b; });
    op("__iadd__",
       [refuse](Matrix& a, const Partner& b) -> std::conditional_t<is_int, void, Matrix&> {
           if constexpr (is_int) {
               (void)a, (void)b;
               refuse();
           } else {
               return a += b;
           }
       });
    op("__isub__", [](Matrix& a, const Matrix& b) -> Matrix& { return a -= b; });
    op("__isub__",
       [refuse](Matrix& a, const Partner& b) -> std::conditional_t<is_int, void, Matrix&> {
           if constexpr (is_int) {
               (void)a, (void)b;
               refuse();
           } else {
               return a -= b;
           }
       });
    op("__imul__", [](Matrix& a, int k) -> Matrix& { return a *= k; });
    op("__imul__", [refuse](Matrix& a, double x) -> std::conditional_t<is_int, void, Matrix&> {
        if constexpr (is_int) {
            (void)a, (void)x;
            refuse();
        } else {
            return a *= x;
        }
    });
    op("__itruediv__", [refuse](Matrix& a, double x) -> std::conditional_t<is_int, void, Matrix&> {
        if constexpr (is_int) {
            (void)a, (void)x;
            refuse();
        } else {
            return a /= x;
        }
    });
    op("__ifloordiv__", [refuse](Matrix& a, int k) -> std::conditional_t<is_int, Matrix&, void> {
        if constexpr (is_int) {
            return a.FloorDivide(k);
        } else {
            (void)a, (void)k;
            refuse();
        }
    });

    // ---- elements and size --------------------------------------------------------
    cls.def(
        "__setitem__",
        [](Matrix& m, const py::tuple& key, T value) {
            const auto [i, j] = IndexPair(key);
            m.Element(i, j) = value;
        },
        doc("__setitem__").c_str());
    cls.def(
        "__getitem__",
        [](const Matrix& m, const py::tuple& key) {
            const auto [i, j] = IndexPair(key);
            return m.Element(i, j);
        },
        doc("__getitem__").c_str());
    cls.def(
        "size", [](const Matrix& m) { return m.size(); }, doc("size").c_str());
    cls.def(
        "resize", [](Matrix& m, std::size_t n) { m.resize(n); }, py::arg("size"),
        doc("resize").c_str());

    // ---- conversions and text -------------------------------------------------------
    cls.def(
        "to_Poly", [](const Matrix& m) { return m.ToPoly(); }, doc("to_Poly").c_str());
    cls.def(
        "to_IsingMatrix",
        [](Matrix& m, bool ascending) { return MatrixInForm<Ising>(m, ascending); },
        py::arg("ascending") = true, doc("to_IsingMatrix").c_str());
    cls.def(
        "to_BinaryMatrix",
        [](Matrix& m, bool ascending) { return MatrixInForm<Binary>(m, ascending); },
        py::arg("ascending") = true, doc("to_BinaryMatrix").c_str());
    cls.def("to_numpy", &MatrixToNumpy<M, T>, doc("to_numpy").c_str());
    cls.def("__repr__", &MatrixText<M, T>, doc("__repr__").c_str());
    cls.def("__str__", &MatrixText<M, T>, doc("__str__").c_str());

    // ---- evaluation -------------------------------------------------------------------
    {
        py::options options;
        options.disable_function_signatures();
        ForEachNumpyType([&](auto tag) {
            using V = typename decltype(tag)::type;
            cls.def(
                "evaluate",
                [](const Matrix& m, const EvaluateArgument<V>& x) { return EvaluateArray(m, x); },
                py::arg("object"), doc("evaluate").c_str());
        });
        cls.def(
            "evaluate", [](const Matrix& m, const std::vector<int>& x) { return m.Evaluate(x); },
            py::arg("object"), doc("evaluate").c_str());
        cls.def(
            "evaluate",
            [](const Matrix& m, const std::vector<double>& x) {
                return m.Evaluate(AssignmentValues<T>(x, true));
            },
            py::arg("object"), doc("evaluate").c_str());
    }
}

// The two overloads of convert_to_matrix for one polynomial kind: with a size,
// and with the size taken from the polynomial.
template <class M, class C>
void DeclareConvertToMatrix(py::module_& module, client::DocstringTable& docs) {
    py::options options;
    options.disable_function_signatures();
    module.def(
        "convert_to_matrix",
        [](const Poly<M, C>& poly, std::size_t size) { return PolyToTriangularMatrix(poly, size); },
        py::arg("poly"), py::arg("size"), docs.Lookup("convert_to_matrix").c_str());
    module.def(
        "convert_to_matrix", [](const Poly<M, C>& poly) { return PolyToTriangularMatrix(poly); },
        py::arg("poly"), docs.Lookup("convert_to_matrix").c_str());
}

}  // namespace tarvok::python
