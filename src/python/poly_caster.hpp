// Conversion of loosely typed Python values into polynomial terms: a number,
// a sequence such as [i, j, c] or [[i, j], c], and dicts {(i, j): c, k: d}.
//
// Three coefficient readers exist:
//  - Real: any value with a real conversion (constructors and equality of the
//    real kinds);
//  - Int: a 32-bit integer, floats refused (the integer kinds' own reader);
//  - Mixed: an `int` value gives an integer term, anything else a real one
//    (the arithmetic operators, whose result kind follows the operand).
#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

#include "core/poly.hpp"

namespace tarvok::python {

namespace py = pybind11;

enum class CoefReader { Real, Int, Mixed };

inline const char* const kTermCastMessage = "Unable to cast Python object to Poly term";

// One monomial with an integer or a real coefficient.
template <class M>
struct Term {
    M monomial;
    bool is_int = false;
    int int_value = 0;
    double real_value = 0.0;

    double Real() const { return is_int ? static_cast<double>(int_value) : real_value; }
};

template <class M>
class TermCaster {
public:
    using T = Term<M>;

    // A term from one Python object (a number or a sequence).
    static T Load(py::handle obj, CoefReader reader) {
        if (!IsSequence(obj)) return WithCoefficient(M(), obj, reader);
        const Py_ssize_t n = Length(obj);
        if (n == 0) throw std::invalid_argument("");
        if (n == 1) return WithCoefficient(M(), Item(obj, 0), reader);
        if (n == 2) {
            py::object first = Item(obj, 0);
            M monomial = IsSequence(first) ? (reader == CoefReader::Mixed ? IndicesOneByOne(first)
                                                                          : IndicesAsWhole(first))
                                           : M::Single(Index(first));
            return WithCoefficient(std::move(monomial), Item(obj, 1), reader);
        }
        std::vector<uint32_t> indices;
        indices.reserve(static_cast<std::size_t>(n - 1));
        for (Py_ssize_t i = 0; i + 1 < n; ++i) indices.push_back(Index(Item(obj, i)));
        return WithCoefficient(M(indices.begin(), indices.end()), Item(obj, n - 1), reader);
    }

    // A term from one dict item: an int key is one variable, a tuple key a
    // product (the empty tuple the constant); any other key is refused.
    static T LoadItem(py::handle key, py::handle value, CoefReader reader) {
        return WithCoefficient(KeyMonomial(key), value, reader);
    }

    static M KeyMonomial(py::handle key) {
        if (PyTuple_Check(key.ptr())) {
            auto tuple = py::reinterpret_borrow<py::tuple>(key);
            std::vector<uint32_t> indices;
            indices.reserve(tuple.size());
            for (py::handle item : tuple) indices.push_back(Index(item));
            return M(indices.begin(), indices.end());
        }
        if (PyLong_Check(key.ptr())) return M::Single(Index(key));
        throw std::invalid_argument("");
    }

    // Sequences in the sense of the term forms: lists, tuples, ranges, str,
    // bytes, numpy arrays; not dicts or sets.
    static bool IsSequence(py::handle obj) { return PySequence_Check(obj.ptr()) != 0; }

    static uint32_t Index(py::handle obj) { return py::cast<uint32_t>(obj); }

private:
    static Py_ssize_t Length(py::handle obj) {
        const Py_ssize_t n = PySequence_Size(obj.ptr());
        if (n < 0) throw py::error_already_set();
        return n;
    }

    static py::object Item(py::handle obj, Py_ssize_t i) {
        PyObject* item = PySequence_GetItem(obj.ptr(), i);
        if (!item) throw py::error_already_set();
        return py::reinterpret_steal<py::object>(item);
    }

    // The index list of [[i, j], c], converted as a whole (str and bytes
    // refused).
    static M IndicesAsWhole(py::handle obj) {
        auto indices = py::cast<std::vector<uint32_t>>(obj);
        return M(indices.begin(), indices.end());
    }

    // The same, element by element (bytes give their byte values).
    static M IndicesOneByOne(py::handle obj) {
        const Py_ssize_t n = Length(obj);
        std::vector<uint32_t> indices;
        indices.reserve(static_cast<std::size_t>(n));
        for (Py_ssize_t i = 0; i < n; ++i) indices.push_back(Index(Item(obj, i)));
        return M(indices.begin(), indices.end());
    }

    static T WithCoefficient(M monomial, py::handle value, CoefReader reader) {
        T t;
        t.monomial = std::move(monomial);
        const bool as_int =
            reader == CoefReader::Int || (reader == CoefReader::Mixed && PyLong_Check(value.ptr()));
        try {
            if (as_int) {
                t.is_int = true;
                t.int_value = py::cast<int>(value);
            } else {
                t.real_value = py::cast<double>(value);
            }
        } catch (const py::cast_error&) {
            throw std::runtime_error(kTermCastMessage);
        } catch (const py::error_already_set&) {
            throw std::runtime_error(kTermCastMessage);
        }
        return t;
    }
};

// Adds a term (or its negation) to a polynomial of coefficient type C by the
// kind's rule. A real polynomial negates in real arithmetic, so that the
// integer -2147483648 is subtracted exactly.
template <class M, class C>
void AddTermTo(Poly<M, C>& p, const Term<M>& t, bool negate = false) {
    if constexpr (std::is_same_v<C, int>) {
        p.Accumulate(t.monomial, negate ? coef::Neg(t.int_value) : t.int_value);
    } else {
        p.Accumulate(t.monomial, negate ? -t.Real() : t.Real());
    }
}

// A polynomial of the kind's own reader from positional constructor
// arguments: each dict contributes its items, each other argument one term.
template <class M, class C>
Poly<M, C> PolyFromArgs(const py::args& args) {
    const CoefReader reader = std::is_same_v<C, int> ? CoefReader::Int : CoefReader::Real;
    Poly<M, C> p;
    for (py::handle arg : args) {
        if (PyDict_Check(arg.ptr())) {
            for (auto item : py::reinterpret_borrow<py::dict>(arg))
                AddTermTo(p, TermCaster<M>::LoadItem(item.first, item.second, reader));
        } else {
            AddTermTo(p, TermCaster<M>::Load(arg, reader));
        }
    }
    return p;
}

// The kind's own dict reader (equality with a dict).
template <class M, class C>
Poly<M, C> SameKindFromDict(const py::dict& dict) {
    const CoefReader reader = std::is_same_v<C, int> ? CoefReader::Int : CoefReader::Real;
    Poly<M, C> p;
    for (auto item : dict) AddTermTo(p, TermCaster<M>::LoadItem(item.first, item.second, reader));
    return p;
}

// The mixed dict reader: an integer polynomial while every value is an int,
// a real one from the first other value on.
template <class M>
using DictPoly = std::variant<Poly<M, int>, Poly<M, double>>;

template <class M>
DictPoly<M> FromDict(const py::dict& dict) {
    Poly<M, int> ints;
    std::optional<Poly<M, double>> reals;
    for (auto item : dict) {
        const Term<M> t = TermCaster<M>::LoadItem(item.first, item.second, CoefReader::Mixed);
        if (!reals && !t.is_int) reals.emplace(ints);
        if (reals) {
            reals->Accumulate(t.monomial, t.Real());
        } else {
            ints.Accumulate(t.monomial, t.int_value);
        }
    }
    if (reals) return std::move(*reals);
    return ints;
}

}  // namespace tarvok::python
