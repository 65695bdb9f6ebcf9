// The one binding template of the four polynomial classes.
//
// Overload order is behaviour: pybind11 tries the overloads of a name in
// registration order, first without implicit conversions and then with them,
// so each name below registers its overloads exactly in the documented order.
// What differs between the kinds is read from `PolyBinding<M, C>`:
//  - the partner class (the other coefficient type of the same variables);
//  - the "own" scalar type, whose in-place operators change the receiver,
//    while the other scalar type yields a new object of the real kind;
//  - whether the int overloads refuse the partner class (integer kinds: a
//    constant real polynomial must not be truncated through `__index__`);
//  - the logical operators (binary kinds only) and floor division (integer
//    kinds only; the real kinds declare it and refuse).
#pragma once

#include <pybind11/operators.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <sstream>
#include <string>
#include <typeinfo>
#include <variant>
#include <vector>

#include "client/docstring_table.hpp"
#include "core/evaluate.hpp"
#include "core/poly.hpp"
#include "model/matrix.hpp"
#include "python/kinds.hpp"
#include "python/model_sources.hpp"
#include "python/poly_caster.hpp"
#include "python/poly_ops.hpp"

namespace tarvok::python {

namespace py = pybind11;

// An int operand that refuses instances of `Refused` (void: refuses nothing).
template <class Refused>
struct IntOperand {
    int value = 0;
};

}  // namespace tarvok::python

namespace pybind11::detail {
template <class Refused>
struct type_caster<tarvok::python::IntOperand<Refused>> {
    PYBIND11_TYPE_CASTER(tarvok::python::IntOperand<Refused>, const_name("int"));
    bool load(handle src, bool convert) {
        if constexpr (!std::is_void_v<Refused>) {
            if (isinstance<Refused>(src)) return false;
        }
        make_caster<int> inner;
        if (!inner.load(src, convert)) return false;
        value.value = cast_op<int>(inner);
        return true;
    }
};
}  // namespace pybind11::detail

namespace tarvok::python {

template <class M, class C>
struct PolyBinding {
    using P = Poly<M, C>;
    static constexpr bool is_int = std::is_same_v<C, int>;
    static constexpr bool is_binary = M::domain == Domain::Binary;
    using Real = Poly<M, double>;
    using PartnerCoef = std::conditional_t<is_int, double, int>;
    using Partner = Poly<M, PartnerCoef>;
    // The scalar type whose in-place operators change the receiver.
    using OwnScalar = C;
    using OtherScalar = PartnerCoef;
    using Int = IntOperand<std::conditional_t<is_int, Partner, void>>;
};

// Text form as Python sees it. The symbol is a Latin-1 character, so the text
// is decoded as Latin-1, like the `symbol` property.
template <class M, class C>
py::str PolyText(const Poly<M, C>& p) {
    std::ostringstream os;
    os << p;
    const std::string s = os.str();
    PyObject* text = PyUnicode_DecodeLatin1(s.data(), static_cast<Py_ssize_t>(s.size()), nullptr);
    if (!text) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(text);
}

// A constant polynomial as a number; anything else is no number.
template <class M, class C>
C NumberValue(const Poly<M, C>& p) {
    if (!p.IsNumber()) throw std::bad_cast();
    return p.constant();
}

template <class M, class C>
int IntValue(const Poly<M, C>& p) {
    return coef::To<int>(NumberValue(p));
}

template <class M, class C, class IndexOf>
Poly<M, C> Renumbered(const Poly<M, C>& p, IndexOf&& index_of) {
    Poly<M, C> r;
    std::vector<uint32_t> indices;
    for (const auto& [m, c] : p.terms) {
        indices.clear();
        for (uint32_t index : m) indices.push_back(index_of(index));
        r.Accumulate(M(indices.begin(), indices.end()), c);
    }
    return r;
}

using IndexMap = std::unordered_map<uint32_t, uint32_t>;
using ValueMap = std::unordered_map<uint32_t, int>;

inline IndexValueMap ToIndexValueMap(const ValueMap& values) {
    IndexValueMap r;
    r.reserve(values.size());
    for (const auto& [k, v] : values) r.emplace(k, v);
    return r;
}

inline int CallForInt(const py::function& f, uint32_t index) { return py::cast<int>(f(index)); }

template <class M, class C>
void DeclarePolyClass(py::module_& module, const std::string& name) {
    using B = PolyBinding<M, C>;
    using P = typename B::P;
    using Real = typename B::Real;
    using Partner = typename B::Partner;
    using Own = typename B::OwnScalar;
    using Other = typename B::OtherScalar;
    using Int = typename B::Int;
    constexpr bool is_int = B::is_int;

    client::DocstringTable docs;
    for (const char* key :
         {"__init__",     "symbol",           "__eq__",      "__ne__",       "__add__",
          "__radd__",     "__sub__",          "__rsub__",    "__pos__",      "__neg__",
          "__mul__",      "__rmul__",         "__truediv__", "__floordiv__", "__pow__",
          "__iadd__",     "__isub__",         "__imul__",    "__itruediv__", "__ifloordiv__",
          "__ipow__",     "change_variables", "count",       "is_number",    "is_linear",
          "is_quadratic", "degree",           "to_Ising",    "to_Binary",    "replace_all",
          "replace",      "__repr__",         "__str__",     "__int__",      "__index__",
          "__float__"})
        docs.Add(key, "", "no docstring");
    docs.Add("__class__", "no docstring");
    client::DocstringTable module_docs;
    module_docs.Add("replace_all", "no docstring");
    auto doc = [&docs](const char* key) { return docs.Lookup(key); };

    py::class_<P> cls(module, name.c_str());

    // A number added to a copy of the receiver: the receiver's kind for its own
    // scalar type (and for ints on the real kinds), the real kind for a real
    // number on an integer kind.
    auto add_scalar = [](const P& p, auto value) {
        using S = decltype(value);
        if constexpr (std::is_same_v<S, int> || !is_int) {
            P r(p);
            r.AddConstant(value);
            return r;
        } else {
            Real r(p);
            r.AddConstant(value);
            return r;
        }
    };
    auto scaled = [](const P& p, auto value) { return p * value; };

    // ---- construction and symbol ------------------------------------------
    cls.def(py::init<>(), doc("__init__").c_str())
        .def(py::init<const P&>(), doc("__init__").c_str())
        .def(py::init([](const py::args& args) { return PolyFromArgs<M, C>(args); }),
             doc("__init__").c_str());
    {
        const std::string symbol_doc = doc("symbol");
        cls.def_property(
            "symbol", [](const P& p) { return p.symbol; }, [](P& p, char c) { p.symbol = c; },
            symbol_doc.c_str());
    }

    // Registers the overloads of one operator in the given order; only the
    // first carries the docstring.
    auto def_ops = [&](const char* op, auto&&... fns) {
        (cls.def(op, std::forward<decltype(fns)>(fns), py::is_operator(), doc(op).c_str()), ...);
    };

    // ---- equality -----------------------------------------------------------
    auto eq_object = [](const P& p, const py::handle& other) {
        const auto t = TermCaster<M>::Load(other, is_int ? CoefReader::Int : CoefReader::Real);
        if (p.empty()) return is_int ? t.int_value == 0 : IsZero(t.Real());
        if (p.size() != 1) return false;
        const auto& [m, c] = *p.begin();
        if constexpr (is_int) {
            return m == t.monomial && c == t.int_value;
        } else {
            return m == t.monomial && c == t.Real();
        }
    };
    for (bool negate : {false, true}) {
        def_ops(
            negate ? "__ne__" : "__eq__",
            [negate](const P& a, const P& b) { return a.Equals(b) != negate; },
            [negate](const P& a, double x) { return (a == x) != negate; },
            [negate](const P& a, Int k) { return (a == static_cast<double>(k.value)) != negate; },
            [negate](const P& a, const Partner& b) { return a.Equals(b) != negate; },
            [negate](const P& a, const py::dict& d) {
                return a.Equals(SameKindFromDict<M, C>(d)) != negate;
            },
            [negate, eq_object](const P& a, const py::object& o) {
                return eq_object(a, o) != negate;
            });
    }

    // ---- operands shared by the plain and the in-place operators -------------
    auto plus_partner = [](const P& a, const Partner& b) { return a + b; };
    auto plus_dict = [](const P& a, const py::dict& d) {
        return std::visit([&](const auto& x) { return py::cast(a + x); }, FromDict<M>(d));
    };
    auto plus_object = [](const P& a, const py::object& o) {
        return SumWithTerm(a, TermCaster<M>::Load(o, CoefReader::Mixed));
    };
    // Constraint sources make a model; the real kind wins when either side is real.
    using OwnCon = Constraint<M, C>;
    using OtherCon = Constraint<M, typename B::PartnerCoef>;
    using OwnTerm = TermOf<M, C>;
    using OtherTerm = TermOf<M, typename B::PartnerCoef>;
    using OwnList = SharedTermList<M, C>;
    using OtherList = SharedTermList<M, typename B::PartnerCoef>;
    auto model_of = [](const P& a, const auto& source) { return SumToModel(a, source); };
    auto minus_partner = [](const P& a, const Partner& b) { return a - b; };
    auto minus_dict = [](const P& a, const py::dict& d) {
        return std::visit([&](const auto& x) { return py::cast(a - x); }, FromDict<M>(d));
    };
    auto minus_object = [](const P& a, const py::object& o) {
        return SumWithTerm(a, TermCaster<M>::Load(o, CoefReader::Mixed), /*negate=*/true);
    };
    auto times_partner = [](const P& a, const Partner& b) { return a * b; };
    auto times_dict = [](const P& a, const py::dict& d) {
        return std::visit([&](const auto& x) { return py::cast(a * x); }, FromDict<M>(d));
    };
    auto times_object = [](const P& a, const py::object& o) {
        return ProductWithTerm(a, TermCaster<M>::Load(o, CoefReader::Mixed));
    };
    // p - k: the negation of an integer is taken in real arithmetic for the
    // real kinds, so that -2147483648 is subtracted exactly.
    auto minus_int = [](const P& a, int k) {
        P r(a);
        if constexpr (is_int) {
            r.AddConstant(coef::Neg(k));
        } else {
            r.AddConstant(-static_cast<double>(k));
        }
        return r;
    };

    // ---- addition and subtraction -------------------------------------------
    def_ops(
        "__add__", [](const P& a, const P& b) { return a + b; },
        [add_scalar](const P& a, double x) { return add_scalar(a, x); },
        [](const P& a, Int k) { return a + k.value; }, plus_partner,
        [model_of](const P& a, const OwnCon& c) { return model_of(a, c); },
        [model_of](const P& a, const OtherCon& c) { return model_of(a, c); },
        [model_of](const P& a, const OwnTerm& t) { return model_of(a, t); },
        [model_of](const P& a, const OtherTerm& t) { return model_of(a, t); },
        [model_of](const P& a, const OwnList& l) { return model_of(a, l); },
        [model_of](const P& a, const OtherList& l) { return model_of(a, l); }, plus_dict,
        plus_object);
    def_ops(
        "__radd__", [add_scalar](const P& a, double x) { return add_scalar(a, x); },
        [](const P& a, int k) { return a + k; },
        [model_of](const P& a, const OwnList& l) { return model_of(a, l); },
        [model_of](const P& a, const OtherList& l) { return model_of(a, l); },
        [](const P& a, const py::dict& d) {
            return std::visit([&](const auto& x) { return py::cast(x + a); }, FromDict<M>(d));
        },
        plus_object);
    def_ops(
        "__sub__", [](const P& a, const P& b) { return a - b; },
        [add_scalar](const P& a, double x) { return add_scalar(a, -x); },
        [minus_int](const P& a, Int k) { return minus_int(a, k.value); }, minus_partner, minus_dict,
        minus_object);
    def_ops(
        "__rsub__",
        [](const P& a, double x) {
            Poly<M, double> r = Promote<double>(a);
            r.Negate();
            r.AddConstant(x);
            return r;
        },
        [](const P& a, int k) {
            P r(a);
            r.Negate();
            r.AddConstant(k);
            return r;
        },
        [](const P& a, const py::dict& d) {
            return std::visit([&](const auto& x) { return py::cast(PolyMinus(x, a)); },
                              FromDict<M>(d));
        },
        [](const P& a, const py::object& o) {
            return TermMinus(TermCaster<M>::Load(o, CoefReader::Mixed), a);
        });

    // ---- sign, products, division, power --------------------------------------
    def_ops("__pos__", [](P& a) -> P& { return a; });
    def_ops("__neg__", [](const P& a) { return -a; });
    def_ops(
        "__mul__", [](const P& a, const P& b) { return a * b; },
        [scaled](const P& a, double x) { return scaled(a, x); },
        [scaled](const P& a, Int k) { return scaled(a, k.value); }, times_partner, times_dict,
        times_object);
    def_ops(
        "__rmul__", [scaled](const P& a, double x) { return scaled(a, x); },
        [scaled](const P& a, int k) { return scaled(a, k); },
        [](const P& a, const py::dict& d) {
            return std::visit([&](const auto& x) { return py::cast(x * a); }, FromDict<M>(d));
        },
        times_object);
    def_ops("__truediv__", [](const P& a, double d) { return a / d; });
    def_ops("__floordiv__", [](const P& a, int d) -> std::conditional_t<is_int, P, void> {
        if constexpr (is_int) {
            return FloorDiv(a, d);
        } else {
            throw std::runtime_error("not implemented");
        }
    });
    auto checked_exponent = [](int n) {
        if (n < 0) throw std::invalid_argument("exponent value must be greater than or equal to 0");
        return static_cast<uint64_t>(n);
    };
    def_ops("__pow__",
            [checked_exponent](const P& a, int n) { return pow(a, checked_exponent(n)); });

    // ---- in-place arithmetic ---------------------------------------------------
    // Same object: the receiver changes and is returned. New object: the value of
    // the plain operator. Changed copy: the receiver changes and a copy returns.
    // The receiver's own scalar type comes first and changes the receiver: for
    // the real kinds the float overload, for the integer kinds the int overload.
    auto own_then_other = [](auto own_fn, auto other_fn) {
        if constexpr (is_int) {
            return std::make_pair([own_fn](P& a, Int k) -> P& { return own_fn(a, k.value); },
                                  other_fn);
        } else {
            return std::make_pair(own_fn,
                                  [other_fn](const P& a, Int k) { return other_fn(a, k.value); });
        }
    };
    auto iadd_scalars =
        own_then_other([](P& a, Own x) -> P& { return a.AddConstant(x); },
                       [add_scalar](const P& a, Other x) { return add_scalar(a, x); });
    auto isub_scalars =
        own_then_other([](P& a, Own x) -> P& { return a.AddConstant(coef::Neg(x)); },
                       [add_scalar, minus_int](const P& a, Other x) {
                           if constexpr (is_int) {
                               return add_scalar(a, -x);
                           } else {
                               return minus_int(a, x);
                           }
                       });
    auto imul_scalars = own_then_other([](P& a, Own x) -> P& { return a *= x; },
                                       [scaled](const P& a, Other x) { return scaled(a, x); });

    def_ops(
        "__iadd__", [](P& a, const P& b) -> P& { return a += b; }, iadd_scalars.first,
        iadd_scalars.second, plus_partner,
        [model_of](const P& a, const OwnCon& c) { return model_of(a, c); },
        [model_of](const P& a, const OwnList& l) { return model_of(a, l); }, plus_dict,
        plus_object);
    def_ops(
        "__isub__", [](P& a, const P& b) -> P& { return a -= b; }, isub_scalars.first,
        isub_scalars.second, minus_partner, minus_dict, minus_object);
    def_ops(
        "__imul__", [](P& a, const P& b) -> P& { return a *= b; }, imul_scalars.first,
        imul_scalars.second, times_partner, times_dict, times_object);
    def_ops("__itruediv__", [](P& a, double d) {
        if constexpr (is_int) {
            return a / d;  // new real object, receiver untouched
        } else {
            a /= d;
            return P(a);
        }
    });
    def_ops("__ifloordiv__", [](P& a, int d) -> std::conditional_t<is_int, P, void> {
        if constexpr (is_int) {
            // Computed apart, so a zero divisor leaves the receiver as it was;
            // the receiver keeps its letter.
            a.terms = std::move(FloorDiv(a, d).terms);
            return P(a);
        } else {
            throw std::runtime_error("not implemented");
        }
    });
    def_ops("__ipow__", [checked_exponent](P& a, int n) {
        P r = pow(a, checked_exponent(n));
        a = std::move(r);
        return P(a);
    });

    // ---- logical operators (binary kinds) --------------------------------------
    if constexpr (B::is_binary) {
        auto and_bool = [](const P& a, bool b) { return b ? P(a) : P(); };
        auto or_bool = [](const P& a, bool b) { return b ? P(1) : P(a); };
        auto xor_bool = [](const P& a, bool b) { return b ? C(1) - a : P(a); };
        def_ops(
            "__and__", [](const P& a, const P& b) { return a * b; }, and_bool);
        def_ops("__rand__", and_bool);
        def_ops(
            "__or__", [](const P& a, const P& b) { return a | b; }, or_bool);
        def_ops("__ror__", or_bool);
        def_ops(
            "__xor__", [](const P& a, const P& b) { return a ^ b; }, xor_bool);
        def_ops("__rxor__", xor_bool);
        def_ops(
            "__iand__", [](P& a, const P& b) -> P& { return a *= b; },
            [](P& a, bool b) -> P& {
                if (!b) a = P();
                return a;
            });
        def_ops(
            "__ior__", [](P& a, const P& b) -> P& { return a |= b; },
            [](P& a, bool b) -> P& {
                if (b) a = P(1);
                return a;
            });
        def_ops(
            "__ixor__", [](P& a, const P& b) -> P& { return a ^= b; },
            [](P& a, bool b) -> P& {
                if (b) a = C(1) - std::move(a);
                return a;
            });
        def_ops("__invert__", [](const P& a) { return C(1) - a; });
    }

    // ---- renumbering, evaluation and substitution --------------------------------
    cls.def(
           "change_variables",
           [](const P& a, const IndexMap& map) {
               return Renumbered(a, [&](uint32_t i) {
                   auto it = map.find(i);
                   return it == map.end() ? i : it->second;
               });
           },
           doc("change_variables").c_str())
        .def(
            "change_variables",
            [](const P& a, const std::vector<uint32_t>& list) {
                return Renumbered(a, [&](uint32_t i) {
                    if (i >= list.size()) throw std::out_of_range("list size is too small");
                    return list[i];
                });
            },
            doc("change_variables").c_str())
        .def(
            "change_variables",
            [](const P& a, const py::function& f) {
                const P snapshot(a);  // the callable may change the receiver
                return Renumbered(snapshot, [&](uint32_t i) { return py::cast<uint32_t>(f(i)); });
            },
            doc("change_variables").c_str());

    cls.def(
           "count", [](const P& a) { return a.size(); }, doc("count").c_str())
        .def(
            "is_number", [](const P& a) { return a.IsNumber(); }, doc("is_number").c_str())
        .def(
            "is_linear", [](const P& a) { return a.Degree() <= 1; }, doc("is_linear").c_str())
        .def(
            "is_quadratic", [](const P& a) { return a.Degree() <= 2; }, doc("is_quadratic").c_str())
        .def(
            "degree", [](const P& a) { return a.Degree(); }, doc("degree").c_str())
        .def(
            "constant", [](const P& a) { return a.constant(); }, doc("constant").c_str())
        .def(
            "max_index", [](const P& a) { return a.MaxIndex(); }, doc("max_index").c_str());
    // The matrix of the polynomial's kind, sized by its largest variable index.
    cls.def(
        "to_Matrix", [](const P& a) { return PolyToTriangularMatrix(a); }, doc("to_Matrix").c_str());

    cls.def(
           "to_Ising",
           [](const P& a, bool ascending) -> IsingPoly {
               if constexpr (B::is_binary) {
                   return a.ToIsing(ascending);
               } else if constexpr (is_int) {
                   return IsingPoly(a);
               } else {
                   return a;
               }
           },
           py::arg("ascending") = true, doc("to_Ising").c_str())
        .def(
            "to_Binary",
            [](const P& a, bool ascending) -> Poly<Binary, C> {
                if constexpr (B::is_binary) {
                    return a;
                } else {
                    return a.ToBinary(ascending);
                }
            },
            py::arg("ascending") = true, doc("to_Binary").c_str());

    auto decode_list = [](const P& a, const std::vector<int>& values, int fallback) {
        return EvaluateWithValues(a,
                            [&](uint32_t i) { return i < values.size() ? values[i] : fallback; });
    };
    auto decode_dict = [](const P& a, const ValueMap& values, int fallback) {
        return EvaluateWithValues(a, [&](uint32_t i) {
            auto it = values.find(i);
            return it == values.end() ? fallback : it->second;
        });
    };
    auto decode_call = [](const P& a, const py::function& f) {
        const P snapshot(a);  // the callable may change the receiver
        return EvaluateWithValues(snapshot, [&](uint32_t i) { return CallForInt(f, i); });
    };
    for (const char* method : {"decode", "replace_all"}) {
        cls.def(method, decode_list, py::arg("list"), py::arg("default") = 1, doc(method).c_str())
            .def(method, decode_dict, py::arg("dict"), py::arg("default") = 1, doc(method).c_str())
            .def(method, decode_call, doc(method).c_str());
        if (std::string(method) == "decode") {
            cls.def(
                "decode",
                [](const P& a, const ValueMap& values, py::none) -> py::object {
                    P r = a.Replace(ToIndexValueMap(values));
                    if (r.IsNumber()) return py::cast(r.constant());
                    return py::cast(std::move(r));
                },
                py::arg("dict"), py::arg("default"), doc("decode").c_str());
        }
    }
    cls.def(
        "replace",
        [](const P& a, const ValueMap& values) { return a.Replace(ToIndexValueMap(values)); },
        py::arg("dict"), doc("replace").c_str());

    // ---- text, numbers, dict -------------------------------------------------------
    cls.def("__repr__", &PolyText<M, C>, doc("__repr__").c_str())
        .def("__str__", &PolyText<M, C>, doc("__str__").c_str())
        .def("__int__", &IntValue<M, C>, doc("__int__").c_str())
        .def("__index__", &IntValue<M, C>, doc("__index__").c_str())
        .def(
            "__float__", [](const P& a) { return static_cast<double>(NumberValue(a)); },
            doc("__float__").c_str())
        .def("asdict", [](const P& a) {
            py::dict d;
            for (const auto& [m, c] : a.terms) {
                py::tuple key(m.size());
                for (std::size_t i = 0; i < m.size(); ++i) key[i] = py::int_(m[i]);
                d[key] = py::cast(c);
            }
            return d;
        });

    cls.attr("__doc__") = docs.Lookup("__class__");
    cls.attr("__array_priority__") = 10;

    // ---- module function replace_all: every variable must be covered ---------------
    module.def(
        "replace_all",
        [](const P& a, const std::vector<int>& values) { return a.Evaluate(values); },
        module_docs.Lookup("replace_all").c_str());
    module.def("replace_all", [](const P& a, const ValueMap& values) {
        return EvaluateWithValues(a, [&](uint32_t i) {
            auto it = values.find(i);
            if (it == values.end()) throw std::out_of_range("unordered_map::at: key not found");
            return it->second;
        });
    });
    module.def("replace_all", [](const P& a, const py::function& f) {
        const P snapshot(a);
        return EvaluateWithValues(snapshot, [&](uint32_t i) { return CallForInt(f, i); });
    });
}

}  // namespace tarvok::python
