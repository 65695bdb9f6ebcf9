// Python classes of the constraint model: for each kind a constraint class, a
// term-reference class, a term class and a term-list class, declared by one
// template over the kind.
//
// Kind differences live in `ConstraintBinding`: a real kind takes its integer
// partner's operands by converting them; an integer kind meeting a real
// operand converts itself and answers with the real kind. Which in-place
// operator returns the object itself and which a new copy follows the fixed
// table of each class and is spelled out where the operator is registered.
//
// Term objects share their storage cell with the list they came from (see
// term_list.hpp), term references keep the storage of the model that made them
// alive, so no object handed to Python can point at freed or moved storage.
#pragma once

#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "client/docstring_table.hpp"
#include "constraint/constraint.hpp"
#include "constraint/factories.hpp"
#include "constraint/term_list.hpp"
#include "core/evaluate.hpp"
#include "core/poly.hpp"
#include "python/constraint_factories.hpp"
#include "python/kinds.hpp"
#include "python/model_sources.hpp"

namespace tarvok::python {

namespace py = pybind11;
using constraint::CoefOf;
using constraint::ConstraintOf;

template <class M, class C>
struct ConstraintBinding {
    static constexpr bool is_int = std::is_same_v<C, int>;
    using Partner = std::conditional_t<is_int, double, int>;
    using PolyType = Poly<M, C>;
    using Self = Constraint<M, C>;
    using Term = TermOf<M, C>;
    using Ref = ConstraintTermRef<M, C, C>;
    using List = SharedTermList<M, C>;
    using PartnerConstraint = Constraint<M, Partner>;
    using PartnerTerm = TermOf<M, Partner>;
    using PartnerList = SharedTermList<M, Partner>;
    using RealConstraint = Constraint<M, double>;
    using RealTerm = TermOf<M, double>;
    using RealList = SharedTermList<M, double>;
};

// ---- combination rules ----------------------------------------------------

template <class T>
struct OperandInfo;
template <class M, class C>
struct OperandInfo<Constraint<M, C>> {
    using Monomial = M;
    using Coef = C;
    static std::size_t Count(const Constraint<M, C>&) { return 1; }
};
template <class M, class C, class W>
struct OperandInfo<ConstraintTerm<M, C, W>> {
    using Monomial = M;
    using Coef = C;
    static std::size_t Count(const ConstraintTerm<M, C, W>&) { return 1; }
};
template <class M, class C>
struct OperandInfo<SharedTermList<M, C>> {
    using Monomial = M;
    using Coef = C;
    static std::size_t Count(const SharedTermList<M, C>& l) { return l.size(); }
};

// Appends an operand's terms: a constraint as weight 1, a term as a copy, a
// list as copies in order (only the terms it held before the call, so a list
// appended to itself doubles).
template <class R, class M, class C>
void PutTerms(SharedTermList<M, R>& out, const Constraint<M, C>& c) {
    out.Append(TermOf<M, R>(ConvertConstraint<R>(c), R(1)));
}
template <class R, class M, class C>
void PutTerms(SharedTermList<M, R>& out, const TermOf<M, C>& t) {
    out.Append(ConvertTerm<R>(t));
}
template <class R, class M, class C>
void PutTerms(SharedTermList<M, R>& out, const SharedTermList<M, C>& l) {
    const std::size_t n = l.items.size();
    for (std::size_t i = 0; i < n; ++i) out.Append(ConvertTerm<R>(*l.items[i]));
}

// A new list: the left operand's terms, then the right operand's; real when
// either operand is real.
template <class A, class B>
auto Concat(const A& a, const B& b) {
    using M = typename OperandInfo<A>::Monomial;
    using R = MixedCoef<typename OperandInfo<A>::Coef, typename OperandInfo<B>::Coef>;
    SharedTermList<M, R> out;
    out.reserve(OperandInfo<A>::Count(a) + OperandInfo<B>::Count(b));
    PutTerms<R>(out, a);
    PutTerms<R>(out, b);
    return out;
}

inline void CheckZeroStart(int value) {
    if (value != 0) throw std::invalid_argument("unsupported operand type(s) for +: 'int'");
}

[[noreturn]] inline void NotImplemented() { throw std::runtime_error("not implemented"); }

template <class W>
std::string TermText(const std::string& constraint_text, W weight) {
    std::ostringstream os;
    os << "(" << constraint_text << ", " << weight << ")";
    return os.str();
}

// The sequence protocol of the term lists, with the behaviour and texts of
// the binding layer's standard vector binding. Elements come out as term
// objects sharing the stored cell; everything put in is copied.
template <class M, class C>
void DeclareTermListProtocol(py::class_<SharedTermList<M, C>, std::shared_ptr<SharedTermList<M, C>>>& cl) {
    using List = SharedTermList<M, C>;
    using Term = TermOf<M, C>;
    using Cell = typename List::Cell;
    using Diff = std::ptrdiff_t;

    auto wrap = [](Diff i, std::size_t n) {
        if (i < 0) i += static_cast<Diff>(n);
        if (i < 0 || static_cast<std::size_t>(i) >= n) throw py::index_error();
        return static_cast<std::size_t>(i);
    };
    auto slice_of = [](const py::slice& s, std::size_t n) {
        std::size_t start = 0, stop = 0, step = 0, length = 0;
        if (!s.compute(n, &start, &stop, &step, &length)) throw py::error_already_set();
        return std::array<std::size_t, 3>{start, step, length};
    };

    cl.def(py::init<>());
    cl.def(py::init<const List&>(), "Copy constructor");
    cl.def(
        "append", [](List& l, const Term& t) { l.Append(t); }, py::arg("x"),
        "Add an item to the end of the list");
    cl.def(py::init([](const py::iterable& it) {
        auto l = std::make_shared<List>();
        for (py::handle h : it) l->Append(h.cast<const Term&>());
        return l;
    }));
    cl.def(
        "clear", [](List& l) { l.items.clear(); }, "Clear the contents");
    cl.def(
        "extend", [](List& l, const List& src) { PutTerms<C>(l, src); }, py::arg("L"),
        "Extend the list by appending all the items in the given list");
    cl.def(
        "extend",
        [](List& l, const py::iterable& it) {
            const std::size_t old_size = l.items.size();
            try {
                for (py::handle h : it) l.Append(h.cast<const Term&>());
            } catch (const py::cast_error&) {
                l.items.resize(old_size);
                throw;
            }
        },
        py::arg("L"), "Extend the list by appending all the items in the given list");
    cl.def(
        "insert",
        [](List& l, Diff i, const Term& t) {
            if (i < 0) i += static_cast<Diff>(l.items.size());
            if (i < 0 || static_cast<std::size_t>(i) > l.items.size()) throw py::index_error();
            l.items.insert(l.items.begin() + i, std::make_shared<Term>(t));
        },
        py::arg("i"), py::arg("x"), "Insert an item at a given position.");
    cl.def(
        "pop",
        [](List& l) {
            if (l.items.empty()) throw py::index_error();
            Cell cell = std::move(l.items.back());
            l.items.pop_back();
            return cell;
        },
        "Remove and return the last item");
    cl.def(
        "pop",
        [wrap](List& l, Diff i) {
            const std::size_t k = wrap(i, l.items.size());
            Cell cell = l.items[k];
            l.items.erase(l.items.begin() + static_cast<Diff>(k));
            return cell;
        },
        py::arg("i"), "Remove and return the item at index ``i``");
    // Assignment writes into the stored cell, as an element view sees it.
    cl.def("__setitem__", [wrap](List& l, Diff i, const Term& t) {
        const std::size_t k = wrap(i, l.items.size());
        if (l.items[k].get() != &t) *l.items[k] = t;
    });
    cl.def(
        "__getitem__",
        [slice_of](const List& l, const py::slice& s) {
            const auto [start, step, length] = slice_of(s, l.items.size());
            List r;
            r.reserve(length);
            for (std::size_t i = 0, k = start; i < length; ++i, k += step) r.Append(*l.items[k]);
            return r;
        },
        py::arg("s"), "Retrieve list elements using a slice object");
    cl.def(
        "__setitem__",
        [slice_of](List& l, const py::slice& s, const List& value) {
            const auto [start, step, length] = slice_of(s, l.items.size());
            if (length != value.items.size())
                throw std::runtime_error(
                    "Left and right hand size of slice assignment have different sizes!");
            const List copy(value);  // the source may be this very list
            for (std::size_t i = 0, k = start; i < length; ++i, k += step)
                *l.items[k] = *copy.items[i];
        },
        "Assign list elements using a slice object");
    cl.def(
        "__delitem__",
        [wrap](List& l, Diff i) {
            const std::size_t k = wrap(i, l.items.size());
            l.items.erase(l.items.begin() + static_cast<Diff>(k));
        },
        "Delete the list elements at index ``i``");
    cl.def(
        "__delitem__",
        [slice_of](List& l, const py::slice& s) {
            auto [start, step, length] = slice_of(s, l.items.size());
            // Marked first and removed in one pass, so that any step,
            // negative ones included, removes exactly the selected elements.
            std::vector<bool> doomed(l.items.size(), false);
            for (std::size_t i = 0; i < length; ++i)
                doomed[static_cast<std::size_t>(static_cast<Diff>(start) +
                                                static_cast<Diff>(i) * static_cast<Diff>(step))] =
                    true;
            std::size_t kept = 0;
            for (std::size_t i = 0; i < l.items.size(); ++i)
                if (!doomed[i]) l.items[kept++] = std::move(l.items[i]);
            l.items.resize(kept);
        },
        "Delete list elements using a slice object");
    cl.def(
        "__getitem__",
        [wrap](const List& l, Diff i) { return l.items[wrap(i, l.items.size())]; },
        py::keep_alive<0, 1>());
    // The iterator keeps the list and a position, not a storage iterator, so
    // that changing the list while iterating never walks freed storage: like a
    // Python list's iterator, it yields what then stands at the next position.
    struct Iterator {
        std::shared_ptr<List> list;
        std::size_t next = 0;
    };
    if (!py::detail::get_type_info(typeid(Iterator), false)) {
        py::class_<Iterator>(py::handle(), "iterator", py::module_local())
            .def("__iter__", [](Iterator& it) -> Iterator& { return it; })
            .def("__next__", [](Iterator& it) {
                if (!it.list || it.next >= it.list->items.size()) {
                    it.list.reset();
                    throw py::stop_iteration();
                }
                return it.list->items[it.next++];
            });
    }
    cl.def("__iter__", [](const std::shared_ptr<List>& l) { return Iterator{l, 0}; });
    cl.def(
        "__bool__", [](const List& l) { return !l.items.empty(); },
        "Check whether the list is nonempty");
    cl.def("__len__", [](const List& l) { return l.items.size(); });
}

// ---- declaration -----------------------------------------------------------

template <class M, class C>
void DeclareConstraintClasses(py::module_& module, const std::string& stem) {
    using B = ConstraintBinding<M, C>;
    using P = typename B::PolyType;
    using Self = typename B::Self;
    using Term = typename B::Term;
    using Ref = typename B::Ref;
    using List = typename B::List;
    using PartnerConstraint = typename B::PartnerConstraint;
    using PartnerTerm = typename B::PartnerTerm;
    using PartnerList = typename B::PartnerList;
    using RealTerm = typename B::RealTerm;
    using RealList = typename B::RealList;
    using PartnerPoly = Poly<M, typename B::Partner>;
    using Mat = MatrixOf<M, C>;
    using PartnerMat = MatrixOf<M, typename B::Partner>;
    using TermHolder = std::shared_ptr<Term>;
    using ListHolder = std::shared_ptr<List>;
    constexpr bool is_int = B::is_int;

    client::DocstringTable constraint_docs;
    client::DocstringTable ref_docs;
    client::DocstringTable term_docs;
    client::DocstringTable list_docs;

    py::class_<Self> cls(module, stem.c_str());
    auto cdoc = [&](const char* name) { return constraint_docs.Lookup(name); };
    auto def_ops = [](auto& target, client::DocstringTable& docs, const char* op, auto&&... fns) {
        (target.def(op, std::forward<decltype(fns)>(fns), py::is_operator(),
                    docs.Lookup(op).c_str()),
         ...);
    };
    auto def_plain = [](auto& target, client::DocstringTable& docs, const char* op,
                        auto&&... fns) {
        (target.def(op, std::forward<decltype(fns)>(fns), docs.Lookup(op).c_str()), ...);
    };

    // ---- the constraint class -------------------------------------------------
    cls.def(py::init<>(), cdoc("__init__").c_str());
    cls.def(py::init<const Self&>(), cdoc("__init__").c_str());
    {
        const std::string label_doc = cdoc("label");
        cls.def_property_readonly(
            "label", [](const Self& c) { return c.label; }, label_doc.c_str());
        const std::string penalty_doc = cdoc("penalty");
        cls.def_property_readonly(
            "penalty",
            [](Self& c) { return P(c.Penalty()); },
            penalty_doc.c_str());
    }
    def_plain(
        cls, constraint_docs, "is_satisfied",
        [](const Self& c, const std::vector<int>& values) {
            return c.IsSatisfiedBy(c.poly.Evaluate(values));
        },
        [](const Self& c, const std::unordered_map<int, int>& values) {
            return c.IsSatisfiedBy(EvaluateWithValues(c.poly, [&](uint32_t i) {
                auto it = values.find(static_cast<int>(i));
                if (it == values.end())
                    throw std::out_of_range("unordered_map::at: key not found");
                return it->second;
            }));
        },
        [](const Self& c, const py::function& f) {
            return c.IsSatisfiedBy(EvaluateWithValues(
                c.poly, [&](uint32_t i) { return py::cast<int>(f(i)); }));
        });
    def_ops(
        cls, constraint_docs, "__add__", [](const Self& a, const Self& b) { return Concat(a, b); },
        [](const Self& a, const PartnerConstraint& b) { return Concat(a, b); },
        [](const Self& a, const Term& b) { return Concat(a, b); },
        [](const Self& a, const PartnerTerm& b) { return Concat(a, b); },
        [](const Self& a, const List& b) { return Concat(b, a); },
        [](const Self& a, const PartnerList& b) { return Concat(b, a); },
        [](const Self& a, const P& p) { return SumToModel(p, a); },
        [](const Self& a, const PartnerPoly& p) { return SumToModel(p, a); },
        [](const Self& a, const Mat& x) { return SumToModel(x, a); },
        [](const Self& a, const PartnerMat& x) { return SumToModel(x, a); });
    def_ops(
        cls, constraint_docs, "__radd__", [](const Self& a, const Mat& x) { return SumToModel(x, a); },
        [](const Self& a, const PartnerMat& x) { return SumToModel(x, a); });
    def_ops(cls, constraint_docs, "__radd__", [](const Self& a, int zero) {
        CheckZeroStart(zero);
        return Term(a, C(1));
    });
    if constexpr (is_int) {
        def_ops(
            cls, constraint_docs, "__mul__",
            [](const Self& a, double w) { return RealTerm(ConvertConstraint<double>(a), w); },
            [](const Self& a, int w) { return Term(a, w); });
        def_ops(
            cls, constraint_docs, "__rmul__",
            [](const Self& a, double w) { return RealTerm(ConvertConstraint<double>(a), w); },
            [](const Self& a, int w) { return Term(a, w); });
        def_ops(cls, constraint_docs, "__truediv__", [](const Self& a, double d) {
            return RealTerm(ConvertConstraint<double>(a), 1.0 / d);
        });
        def_plain(cls, constraint_docs, "__floordiv__",
                  [](const Self& a, int d) { return Term(a, coef::FloorDiv(1, d)); });
    } else {
        def_ops(
            cls, constraint_docs, "__mul__", [](const Self& a, double w) { return Term(a, w); },
            [](const Self& a, int w) { return Term(a, static_cast<double>(w)); });
        def_ops(
            cls, constraint_docs, "__rmul__", [](const Self& a, double w) { return Term(a, w); },
            [](const Self& a, int w) { return Term(a, static_cast<double>(w)); });
        def_ops(cls, constraint_docs, "__truediv__",
                [](const Self& a, double d) { return Term(a, 1.0 / d); });
        def_plain(cls, constraint_docs, "__floordiv__", [](const Self&, int) { NotImplemented(); });
    }
    def_plain(cls, constraint_docs, "__repr__", [](const Self& c) { return c.Repr(); });
    def_plain(cls, constraint_docs, "__str__", [](const Self& c) { return c.Repr(); });
    cls.attr("__doc__") = constraint_docs.Lookup("__class__");
    if constexpr (!is_int) cls.def(py::init([](const PartnerConstraint& c) { return Self(c); }));

    // ---- the term reference --------------------------------------------------
    py::class_<Ref> ref(module, (stem + "TermRef").c_str());
    {
        const std::string label_doc = ref_docs.Lookup("label");
        ref.def_property_readonly(
            "label", [](const Ref& r) { return r.constraint().label; }, label_doc.c_str());
    }
    if constexpr (is_int) {
        def_ops(ref, ref_docs, "__imul__",
                [](py::object self, int w) {
                    Ref& r = self.cast<Ref&>();
                    r.weight() = coef::Mul(r.weight(), w);
                    return self;
                });
        def_ops(ref, ref_docs, "__itruediv__", [](const Ref&, double) { NotImplemented(); });
        def_plain(ref, ref_docs, "__ifloordiv__", [](const Ref& r, int d) {
            r.weight() = coef::FloorDiv(r.weight(), d);
            return Ref(r);
        });
    } else {
        def_ops(ref, ref_docs, "__imul__", [](py::object self, double w) {
            Ref& r = self.cast<Ref&>();
            r.weight() = w * r.weight();
            return self;
        });
        def_ops(ref, ref_docs, "__itruediv__", [](const Ref& r, double d) {
            r.weight() = r.weight() / d;
            return Ref(r);
        });
        def_plain(ref, ref_docs, "__ifloordiv__", [](const Ref&, int) { NotImplemented(); });
    }
    def_plain(ref, ref_docs, "__getitem__", [](const Ref& r, unsigned index) -> py::object {
        if (index == 0) return py::cast(Self(r.constraint()));
        if (index == 1) return py::cast(r.weight());
        throw std::invalid_argument("index must be less than 2");
    });
    def_plain(ref, ref_docs, "__setitem__", [](const Ref& r, unsigned index, C w) {
        if (index != 1) throw std::runtime_error("index must be 1");
        r.weight() = w;
    });
    def_plain(ref, ref_docs, "__repr__",
              [](const Ref& r) { return TermText(r.constraint().Repr(), r.weight()); });
    def_plain(ref, ref_docs, "__str__",
              [](const Ref& r) { return TermText(r.constraint().Repr(), r.weight()); });
    ref.attr("__doc__") = ref_docs.Lookup("__class__");

    // ---- the term ----------------------------------------------------------------
    py::class_<Term, TermHolder> term(module, (stem + "Term").c_str());
    term.def(py::init<>(), term_docs.Lookup("__init__").c_str());
    term.def(py::init([](const Self& c, C w) { return Term(c, w); }),
             term_docs.Lookup("__init__").c_str());
    def_ops(
        term, term_docs, "__add__", [](const Term& a, const Term& b) { return Concat(a, b); },
        [](const Term& a, const PartnerTerm& b) { return Concat(a, b); },
        [](const Term& a, const Self& b) { return Concat(a, b); },
        [](const Term& a, const PartnerConstraint& b) { return Concat(a, b); },
        [](const Term& a, const List& b) { return Concat(b, a); },
        [](const Term& a, const PartnerList& b) { return Concat(b, a); });
    {
        const std::string label_doc = term_docs.Lookup("label");
        term.def_property_readonly(
            "label", [](const Term& t) { return t.constraint().label; }, label_doc.c_str());
    }
    def_ops(
        term, term_docs, "__add__", [](const Term& a, const P& p) { return SumToModel(p, a); },
        [](const Term& a, const PartnerPoly& p) { return SumToModel(p, a); });
    def_ops(term, term_docs, "__add__", [](const Term& a, const Mat& x) { return SumToModel(x, a); });
    def_ops(term, term_docs, "__radd__", [](const Term& a, const Mat& x) { return SumToModel(x, a); });
    def_ops(term, term_docs, "__add__",
            [](const Term& a, const PartnerMat& x) { return SumToModel(x, a); });
    def_ops(term, term_docs, "__radd__",
            [](const Term& a, const PartnerMat& x) { return SumToModel(x, a); });
    def_ops(term, term_docs, "__radd__", [](const Term& a, int zero) {
        CheckZeroStart(zero);
        return Term(a);
    });
    if constexpr (is_int) {
        auto real_scaled = [](const Term& a, double w) {
            RealTerm r = ConvertTerm<double>(a);
            r.weight() = r.weight() * w;
            return r;
        };
        auto real_divided = [](const Term& a, double d) {
            RealTerm r = ConvertTerm<double>(a);
            r.weight() = r.weight() / d;
            return r;
        };
        auto int_scaled = [](const Term& a, int w) {
            return Term(a.constraint(), coef::Mul(a.weight(), w));
        };
        def_ops(term, term_docs, "__mul__", real_scaled, int_scaled);
        def_ops(term, term_docs, "__rmul__", real_scaled, int_scaled);
        def_ops(term, term_docs, "__imul__", real_scaled, [](py::object self, int w) {
            Term& t = self.cast<Term&>();
            t.weight() = coef::Mul(t.weight(), w);
            return self;
        });
        def_ops(term, term_docs, "__truediv__", real_divided);
        def_ops(term, term_docs, "__itruediv__", real_divided);
        def_plain(term, term_docs, "__floordiv__", [](const Term& a, int d) {
            return Term(a.constraint(), coef::FloorDiv(a.weight(), d));
        });
        def_plain(term, term_docs, "__ifloordiv__", [](Term& a, int d) {
            a.weight() = coef::FloorDiv(a.weight(), d);
            return Term(a);
        });
    } else {
        auto scaled = [](const Term& a, auto w) {
            return Term(a.constraint(), static_cast<double>(w) * a.weight());
        };
        def_ops(
            term, term_docs, "__mul__", [scaled](const Term& a, double w) { return scaled(a, w); },
            [scaled](const Term& a, int w) { return scaled(a, w); });
        def_ops(
            term, term_docs, "__rmul__", [scaled](const Term& a, double w) { return scaled(a, w); },
            [scaled](const Term& a, int w) { return scaled(a, w); });
        def_ops(
            term, term_docs, "__imul__",
            [](Term& a, double w) {
                a.weight() = w * a.weight();
                return Term(a);
            },
            [](py::object self, int w) {
                Term& t = self.cast<Term&>();
                t.weight() = static_cast<double>(w) * t.weight();
                return self;
            });
        def_ops(term, term_docs, "__truediv__",
                [](const Term& a, double d) { return Term(a.constraint(), a.weight() / d); });
        def_ops(term, term_docs, "__itruediv__", [](Term& a, double d) {
            a.weight() = a.weight() / d;
            return Term(a);
        });
        def_plain(term, term_docs, "__floordiv__", [](const Term&, int) { NotImplemented(); });
        def_plain(term, term_docs, "__ifloordiv__", [](const Term&, int) { NotImplemented(); });
    }
    def_plain(term, term_docs, "__getitem__", [](const Term& t, unsigned index) -> py::object {
        if (index == 0) return py::cast(Self(t.constraint()));
        if (index == 1) return py::cast(t.weight());
        throw std::invalid_argument("index must be less than 2");
    });
    def_plain(term, term_docs, "__setitem__", [](Term& t, unsigned index, C w) {
        if (index != 1) throw std::runtime_error("index must be 1");
        t.weight() = w;
    });
    def_plain(term, term_docs, "__repr__",
              [](const Term& t) { return TermText(t.constraint().Repr(), t.weight()); });
    def_plain(term, term_docs, "__str__",
              [](const Term& t) { return TermText(t.constraint().Repr(), t.weight()); });
    term.attr("__doc__") = term_docs.Lookup("__class__");
    if constexpr (!is_int) term.def(py::init([](const PartnerTerm& t) { return Term(t); }));

    // ---- the term list -------------------------------------------------------------
    py::class_<List, ListHolder> list(module, (stem + "s").c_str());
    DeclareTermListProtocol<M, C>(list);
    def_ops(
        list, list_docs, "__iadd__",
        [](py::object self, const List& b) {
            PutTerms<C>(self.cast<List&>(), b);
            return self;
        },
        [](py::object self, const Self& b) {
            PutTerms<C>(self.cast<List&>(), b);
            return self;
        },
        [](py::object self, const Term& b) {
            PutTerms<C>(self.cast<List&>(), b);
            return self;
        });
    def_ops(
        list, list_docs, "__add__", [](const List& a, const List& b) { return Concat(a, b); },
        [](const List& a, const PartnerList& b) { return Concat(a, b); },
        [](const List& a, const Self& b) { return Concat(a, b); },
        [](const List& a, const PartnerConstraint& b) { return Concat(a, b); },
        [](const List& a, const Term& b) { return Concat(a, b); },
        [](const List& a, const PartnerTerm& b) { return Concat(a, b); });
    def_ops(list, list_docs, "__add__", [](const List& a, const Mat& x) { return SumToModel(x, a); });
    def_ops(list, list_docs, "__radd__", [](const List& a, const Mat& x) { return SumToModel(x, a); });
    def_ops(list, list_docs, "__add__",
            [](const List& a, const PartnerMat& x) { return SumToModel(x, a); });
    def_ops(list, list_docs, "__radd__",
            [](const List& a, const PartnerMat& x) { return SumToModel(x, a); });
    def_ops(list, list_docs, "__radd__", [](const List& a, int zero) {
        CheckZeroStart(zero);
        return List(a);
    });
    if constexpr (is_int) {
        auto real_scaled = [](const List& a, double w) {
            RealList r;
            PutTerms<double>(r, a);
            for (auto& cell : r.items) cell->weight() = cell->weight() * w;
            return r;
        };
        auto real_divided = [](const List& a, double d) {
            RealList r;
            PutTerms<double>(r, a);
            for (auto& cell : r.items) cell->weight() = cell->weight() / d;
            return r;
        };
        auto int_scaled = [](const List& a, int w) {
            List r(a);
            for (auto& cell : r.items) cell->weight() = coef::Mul(cell->weight(), w);
            return r;
        };
        def_ops(list, list_docs, "__mul__", real_scaled, int_scaled);
        def_ops(list, list_docs, "__rmul__", real_scaled, int_scaled);
        def_ops(list, list_docs, "__imul__", real_scaled, [](py::object self, int w) {
            for (auto& cell : self.cast<List&>().items)
                cell->weight() = coef::Mul(cell->weight(), w);
            return self;
        });
        def_ops(list, list_docs, "__truediv__", real_divided);
        def_ops(list, list_docs, "__itruediv__", real_divided);
        def_plain(list, list_docs, "__floordiv__", [](const List& a, int d) {
            if (d == 0) throw DivisionByZero();
            List r(a);
            for (auto& cell : r.items) cell->weight() = coef::FloorDiv(cell->weight(), d);
            return r;
        });
        def_plain(list, list_docs, "__ifloordiv__", [](List& a, int d) {
            if (d == 0) throw DivisionByZero();
            for (auto& cell : a.items) cell->weight() = coef::FloorDiv(cell->weight(), d);
            return List(a);
        });
    } else {
        auto scaled = [](const List& a, double w) {
            List r(a);
            for (auto& cell : r.items) cell->weight() = cell->weight() * w;
            return r;
        };
        def_ops(
            list, list_docs, "__mul__", [scaled](const List& a, double w) { return scaled(a, w); },
            [scaled](const List& a, int w) { return scaled(a, w); });
        def_ops(
            list, list_docs, "__rmul__", [scaled](const List& a, double w) { return scaled(a, w); },
            [scaled](const List& a, int w) { return scaled(a, w); });
        def_ops(
            list, list_docs, "__imul__",
            [](py::object self, double w) {
                for (auto& cell : self.cast<List&>().items) cell->weight() = cell->weight() * w;
                return self;
            },
            [](List& a, int w) {
                for (auto& cell : a.items) cell->weight() = cell->weight() * w;
                return List(a);
            });
        def_ops(list, list_docs, "__truediv__", [](const List& a, double d) {
            List r(a);
            for (auto& cell : r.items) cell->weight() = cell->weight() / d;
            return r;
        });
        def_ops(list, list_docs, "__itruediv__", [](List& a, double d) {
            for (auto& cell : a.items) cell->weight() = cell->weight() / d;
            return List(a);
        });
        def_plain(list, list_docs, "__floordiv__", [](const List&, int) { NotImplemented(); });
        def_plain(list, list_docs, "__ifloordiv__", [](const List&, int) { NotImplemented(); });
    }
    auto list_text = [](const List& l) {
        std::string s = "[";
        for (std::size_t i = 0; i < l.items.size(); ++i) {
            if (i) s += ", ";
            s += TermText(l.items[i]->constraint().Repr(), l.items[i]->weight());
        }
        return s + "]";
    };
    def_plain(list, list_docs, "__repr__", list_text);
    def_plain(list, list_docs, "__str__", list_text);
    list.attr("__doc__") = list_docs.Lookup("__class__");
    if constexpr (!is_int) {
        def_ops(
            list, list_docs, "__iadd__",
            [](py::object self, const PartnerConstraint& b) {
                PutTerms<C>(self.cast<List&>(), b);
                return self;
            },
            [](py::object self, const PartnerTerm& b) {
                PutTerms<C>(self.cast<List&>(), b);
                return self;
            });
    }
    list.attr("__array_priority__") = 10;
}

template <class M, class C>
void DeclareConstraintKind(py::module_& module, const std::string& stem) {
    DeclareConstraintClasses<M, C>(module, stem);
}

template <class M, class C>
void DeclarePolyConstraintFactories(py::module_& constraint) {
    using P = Poly<M, C>;
    DeclareConstraintFactories<P, P>(
        constraint, [](const P& p) -> const P& { return p; }, true);
}

}  // namespace tarvok::python
