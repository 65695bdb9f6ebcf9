// Python classes of the quadratic model, one template over the kind.
//
// A model object is held by a shared pointer so that every term reference it
// hands out (input_constraints, check_constraints) keeps it alive; its terms
// never move, so such a reference stays valid however the model grows.
//
// The real kinds also take every mix of integer-coefficient sources (block of
// positional constructors): the model is built in the sources' own types and
// then converted into the real model, so nothing is rounded on the way in.
#pragma once

#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "client/docstring_table.hpp"
#include "constraint/constraint.hpp"
#include "constraint/term_list.hpp"
#include "core/evaluate.hpp"
#include "model/quadratic_model.hpp"
#include "python/model_docstrings.hpp"
#include "python/model_sources.hpp"

namespace tarvok::python {

namespace py = pybind11;

template <class M, class C>
struct ModelBinding {
    static constexpr bool is_int = std::is_same_v<C, int>;
    static constexpr bool is_ising = M::domain == Domain::Ising;
    using Partner = std::conditional_t<is_int, double, int>;
    using Model = UniformModel<M, C>;
    using RealModel = UniformModel<M, double>;
    using PartnerModel = UniformModel<M, Partner>;
    using P = Poly<M, C>;
    using Mat = MatrixOf<M, C>;
    using Con = Constraint<M, C>;
    using Term = TermOf<M, C>;
    using List = SharedTermList<M, C>;
    using Ref = ConstraintTermRef<M, C, C>;
    using P2 = Poly<M, Partner>;
    using Mat2 = MatrixOf<M, Partner>;
    using Con2 = Constraint<M, Partner>;
    using Term2 = TermOf<M, Partner>;
    using List2 = SharedTermList<M, Partner>;
};

// ---- declaration ----------------------------------------------------------------------

template <class M, class C>
void DeclareQuadraticModelClass(py::module_& module, const std::string& name) {
    using B = ModelBinding<M, C>;
    using Model = typename B::Model;
    using RealModel = typename B::RealModel;
    using P = typename B::P;
    using Mat = typename B::Mat;
    using Con = typename B::Con;
    using Term = typename B::Term;
    using List = typename B::List;
    using Ref = typename B::Ref;
    using P2 = typename B::P2;
    using Mat2 = typename B::Mat2;
    using Con2 = typename B::Con2;
    using Term2 = typename B::Term2;
    using List2 = typename B::List2;
    using Holder = std::shared_ptr<Model>;
    constexpr bool is_int = B::is_int;
    using QM = QuadratizationMethod;
    const auto dflt = QM::ISHIKAWA_KZFD;

    client::DocstringTable docs;
    FillModelDocstrings(docs, B::is_ising, is_int);
    auto doc = [&docs](const char* key) { return docs.Lookup(key); };

    py::class_<Model, Holder> cls(module, name.c_str());

    // ---- block 1: the constructors over this kind's classes --------------------------
    {
        py::options options;
        options.disable_function_signatures();
        auto from_poly = [](const P& p, const auto& source, QM method) {
            return std::make_shared<Model>(ToUniform<C>(ModelFromPoly(p, source, method)));
        };
        auto from_matrix = [](const Mat& m, C constant, const auto& source, QM method) {
            return std::make_shared<Model>(
                ToUniform<C>(ModelFromMatrix<M>(m, constant, source, method)));
        };
        cls.def(py::init([] { return std::make_shared<Model>(); }), doc("__init__").c_str());
        cls.def(py::init([](const Model& m) { return std::make_shared<Model>(m); }));
        const auto poly = py::arg("poly");
        const auto matrix = py::arg("matrix");
        const auto constant = py::arg("constant");
        const auto constraint = py::arg("constraint");
        const auto method = py::arg("method") = dflt;
        cls.def(py::init([from_poly](const P& p, const Con& c, QM m) { return from_poly(p, c, m); }),
                poly, constraint, method);
        cls.def(py::init([from_poly](const P& p, const Term& t, QM m) { return from_poly(p, t, m); }),
                poly, constraint, method);
        cls.def(py::init([from_poly](const P& p, const List& l, QM m) { return from_poly(p, l, m); }),
                poly, constraint, method);
        cls.def(py::init([from_matrix](const Mat& x, const Con& c, QM m) {
                    return from_matrix(x, C(0), c, m);
                }),
                matrix, constraint, method);
        cls.def(py::init([from_matrix](const Mat& x, const Term& t, QM m) {
                    return from_matrix(x, C(0), t, m);
                }),
                matrix, constraint, method);
        cls.def(py::init([from_matrix](const Mat& x, const List& l, QM m) {
                    return from_matrix(x, C(0), l, m);
                }),
                matrix, constraint, method);
        cls.def(py::init([from_matrix](const Mat& x, C k, const Con& c, QM m) {
                    return from_matrix(x, k, c, m);
                }),
                matrix, constant, constraint, method);
        cls.def(py::init([from_matrix](const Mat& x, C k, const Term& t, QM m) {
                    return from_matrix(x, k, t, m);
                }),
                matrix, constant, constraint, method);
        cls.def(py::init([from_matrix](const Mat& x, C k, const List& l, QM m) {
                    return from_matrix(x, k, l, m);
                }),
                matrix, constant, constraint, method);
        cls.def(py::init([from_poly](const P& p, QM m) { return from_poly(p, List(), m); }), poly,
                method);
        cls.def(py::init([from_matrix](const Mat& x, QM m) {
                    return from_matrix(x, C(0), List(), m);
                }),
                matrix, method);
        cls.def(py::init([from_matrix](const Mat& x, C k, QM m) {
                    return from_matrix(x, k, List(), m);
                }),
                matrix, constant, method);
        cls.def(py::init([from_poly](const Con& c, QM m) { return from_poly(P(), c, m); }),
                constraint, method);
        cls.def(py::init([from_poly](const Term& t, QM m) { return from_poly(P(), t, m); }),
                constraint, method);
        cls.def(py::init([from_poly](const List& l, QM m) { return from_poly(P(), l, m); }),
                constraint, method);
    }
    cls.attr("__doc__") = doc("__class__");

    // ---- block 2: every mix with the integer partner's sources (real kinds) -------------
    if constexpr (!is_int) {
        py::options options;
        options.disable_function_signatures();
        const QM m0 = dflt;
        auto make = [](auto&& model) {
            return std::make_shared<Model>(ToUniform<double>(std::move(model)));
        };
        cls.def(py::init([](const UniformModel<M, int>& q) { return std::make_shared<Model>(q); }));
        // A real objective with integer constraints.
        cls.def(py::init([=](const P& p, const Con2& c) { return make(ModelFromPoly(p, c, m0)); }));
        cls.def(py::init([=](const P& p, const Term2& t) { return make(ModelFromPoly(p, t, m0)); }));
        cls.def(py::init([=](const P& p, const List2& l) { return make(ModelFromPoly(p, l, m0)); }));
        // An integer objective with either kind of constraints.
        cls.def(py::init([=](const P2& p, const Con& c) { return make(ModelFromPoly(p, c, m0)); }));
        cls.def(py::init([=](const P2& p, const Con2& c) { return make(ModelFromPoly(p, c, m0)); }));
        cls.def(py::init([=](const P2& p, const Term& t) { return make(ModelFromPoly(p, t, m0)); }));
        cls.def(py::init([=](const P2& p, const Term2& t) { return make(ModelFromPoly(p, t, m0)); }));
        cls.def(py::init([=](const P2& p, const List& l) { return make(ModelFromPoly(p, l, m0)); }));
        cls.def(py::init([=](const P2& p, const List2& l) { return make(ModelFromPoly(p, l, m0)); }));
        // A real matrix with integer constraints; an integer constant keeps the
        // matrix real (its entries are never truncated).
        cls.def(py::init(
            [=](const Mat& x, const Con2& c) { return make(ModelFromMatrix<M>(x, 0.0, c, m0)); }));
        cls.def(py::init(
            [=](const Mat& x, const Term2& t) { return make(ModelFromMatrix<M>(x, 0.0, t, m0)); }));
        cls.def(py::init(
            [=](const Mat& x, const List2& l) { return make(ModelFromMatrix<M>(x, 0.0, l, m0)); }));
        cls.def(py::init([=](const Mat& x, int k, const Con2& c) {
            return make(ModelFromMatrix<M>(x, static_cast<double>(k), c, m0));
        }));
        cls.def(py::init([=](const Mat& x, int k, const Term2& t) {
            return make(ModelFromMatrix<M>(x, static_cast<double>(k), t, m0));
        }));
        cls.def(py::init([=](const Mat& x, int k, const List2& l) {
            return make(ModelFromMatrix<M>(x, static_cast<double>(k), l, m0));
        }));
        // An integer matrix with either kind of constraints.
        auto int_matrix = [=](const Mat2& x, int k, const auto& source) {
            return make(ModelFromMatrix<M>(x, k, source, m0));
        };
        cls.def(py::init([=](const Mat2& x, const Con& c) { return int_matrix(x, 0, c); }));
        cls.def(py::init([=](const Mat2& x, const Con2& c) { return int_matrix(x, 0, c); }));
        cls.def(py::init([=](const Mat2& x, const Term& t) { return int_matrix(x, 0, t); }));
        cls.def(py::init([=](const Mat2& x, const Term2& t) { return int_matrix(x, 0, t); }));
        cls.def(py::init([=](const Mat2& x, const List& l) { return int_matrix(x, 0, l); }));
        cls.def(py::init([=](const Mat2& x, const List2& l) { return int_matrix(x, 0, l); }));
        cls.def(py::init([=](const Mat2& x, int k, const Con& c) { return int_matrix(x, k, c); }));
        cls.def(py::init([=](const Mat2& x, int k, const Con2& c) { return int_matrix(x, k, c); }));
        cls.def(py::init([=](const Mat2& x, int k, const Term& t) { return int_matrix(x, k, t); }));
        cls.def(py::init([=](const Mat2& x, int k, const Term2& t) { return int_matrix(x, k, t); }));
        cls.def(py::init([=](const Mat2& x, int k, const List& l) { return int_matrix(x, k, l); }));
        cls.def(py::init([=](const Mat2& x, int k, const List2& l) { return int_matrix(x, k, l); }));
        // Integer sources alone.
        cls.def(py::init([=](const P2& p) { return make(ModelFromPoly(p, List2(), m0)); }));
        cls.def(py::init([=](const Mat2& x) { return int_matrix(x, 0, List2()); }));
        cls.def(py::init([=](const Mat2& x, int k) { return int_matrix(x, k, List2()); }));
        cls.def(py::init([=](const Con2& c) { return make(ModelFromPoly(P(), c, m0)); }));
        cls.def(py::init([=](const Term2& t) { return make(ModelFromPoly(P2(), t, m0)); }));
        cls.def(py::init([=](const List2& l) { return make(ModelFromPoly(P2(), l, m0)); }));
    }

    // ---- block 3: properties, checks, operators --------------------------------------
    auto matrix_pair = [](py::object self, Model& m) {
        // A matrix model hands out its stored matrix, so writes reach the model;
        // a polynomial model hands out a copy, so its forms never disagree.
        if (Mat* stored = m.WritableMatrix())
            return py::make_tuple(
                py::cast(stored, py::return_value_policy::reference_internal, self), m.constant);
        return py::make_tuple(Mat(m.EnsureMatrix()), m.constant);
    };
    auto term_refs = [](const Holder& model) {
        py::list refs;
        for (auto& term : model->constraints) {
            std::shared_ptr<const void> owner(model, &term);
            refs.append(Ref(term.constraint(), term.weight(), std::move(owner)));
        }
        return refs;
    };
    cls.def_property_readonly(
        "input_poly", [](Model& m) { return P(m.EnsureInputPoly()); }, doc("input_poly").c_str());
    cls.def_property_readonly(
        "input_matrix",
        [matrix_pair](py::object self) { return matrix_pair(self, self.cast<Model&>()); },
        doc("input_matrix").c_str());
    cls.def_property_readonly("input_constraints", term_refs, doc("input_constraints").c_str());
    cls.def_property_readonly(
        "logical_poly", [](Model& m) { return P(m.EnsureLogicalPoly()); },
        doc("logical_poly").c_str());
    cls.def_property_readonly(
        "logical_matrix",
        [matrix_pair](py::object self) { return matrix_pair(self, self.cast<Model&>()); },
        doc("logical_matrix").c_str());
    cls.def_property_readonly(
        "logical_model_poly", [](Model& m) { return m.LogicalModelPoly(); },
        doc("logical_model_poly").c_str());
    cls.def_property_readonly(
        "logical_model_matrix",
        [](Model& m) {
            auto [matrix, constant] = m.LogicalModelMatrix();
            return py::make_tuple(std::move(matrix), constant);
        },
        doc("logical_model_matrix").c_str());
    cls.def_property_readonly(
        "num_input_vars", [](const Model& m) { return m.num_input_vars(); },
        doc("num_input_vars").c_str());
    cls.def_property_readonly(
        "num_logical_vars", [](const Model& m) { return m.num_logical_vars(); },
        doc("num_logical_vars").c_str());
    cls.def_property_readonly(
        "logical_mapping",
        [](const Model& m) {
            py::dict d;
            for (const auto& [input, logical] : m.quadratizer.logical_index)
                d[py::int_(input)] = py::int_(logical);
            return d;
        },
        doc("logical_mapping").c_str());

    auto checked = [](const Holder& model, const std::vector<bool>& results) {
        py::list out;
        std::size_t k = 0;
        for (auto& term : model->constraints) {
            std::shared_ptr<const void> owner(model, &term);
            out.append(py::make_tuple(Ref(term.constraint(), term.weight(), std::move(owner)),
                                      static_cast<bool>(results[k++])));
        }
        return out;
    };
    cls.def(
        "check_constraints",
        [checked](const Holder& model, const std::vector<int>& values) {
            return checked(model, model->CheckConstraints(
                                      [&](const auto& poly) { return poly.Evaluate(values); }));
        },
        doc("check_constraints").c_str());
    cls.def(
        "check_constraints",
        [checked](const Holder& model, const std::unordered_map<uint32_t, int>& values) {
            return checked(model, model->CheckConstraints([&](const auto& poly) {
                return EvaluateWithValues(poly, [&](uint32_t i) {
                    auto it = values.find(i);
                    if (it == values.end())
                        throw std::out_of_range("unordered_map::at: key not found");
                    return it->second;
                });
            }));
        },
        doc("check_constraints").c_str());
    cls.def("check_constraints", [checked](const Holder& model, const py::function& f) {
        return checked(model, model->CheckConstraints([&](const auto& poly) {
            return EvaluateWithValues(poly, [&](uint32_t i) { return py::cast<int>(f(i)); });
        }));
    });

    // Operators with this kind's constraint sources.
    auto append_in_place = [](py::object self, const auto& operand) {
        self.cast<Model&>().Append(operand);
        return self;
    };
    auto appended = [](const Model& m, const auto& operand) {
        auto copy = std::make_shared<Model>(m);
        copy->Append(operand);
        return copy;
    };
    const std::string iadd_doc = doc("__iadd__");
    cls.def(
        "__iadd__", [append_in_place](py::object s, const Con& c) { return append_in_place(s, c); },
        py::is_operator(), iadd_doc.c_str());
    cls.def(
        "__iadd__", [append_in_place](py::object s, const Term& t) { return append_in_place(s, t); },
        py::is_operator());
    cls.def(
        "__iadd__",
        [append_in_place](py::object s, const List& l) { return append_in_place(s, l.items); },
        py::is_operator());
    for (const char* op : {"__add__", "__radd__"}) {
        cls.def(
            op, [appended](const Model& m, const Con& c) { return appended(m, c); },
            py::is_operator(), doc(op).c_str());
        cls.def(
            op, [appended](const Model& m, const Term& t) { return appended(m, t); },
            py::is_operator());
        cls.def(
            op, [appended](const Model& m, const List& l) { return appended(m, l.items); },
            py::is_operator());
    }
    // Operators with the partner kind's sources: a real model takes them in;
    // an integer model answers with a new real model and stays unchanged.
    if constexpr (is_int) {
        auto to_real = [](const Model& m, const auto& operand) {
            auto real = std::make_shared<RealModel>(m);
            real->Append(operand);
            return real;
        };
        cls.def(
            "__iadd__", [to_real](const Model& m, const Con2& c) { return to_real(m, c); },
            py::is_operator());
        cls.def(
            "__iadd__", [to_real](const Model& m, const Term2& t) { return to_real(m, t); },
            py::is_operator());
        cls.def(
            "__iadd__", [to_real](const Model& m, const List2& l) { return to_real(m, l.items); },
            py::is_operator());
        cls.def(
            "__add__", [to_real](const Model& m, const Con2& c) { return to_real(m, c); },
            py::is_operator());
        cls.def(
            "__radd__", [to_real](const Model& m, const Con2& c) { return to_real(m, c); },
            py::is_operator());
        cls.def(
            "__add__", [to_real](const Model& m, const Term2& t) { return to_real(m, t); },
            py::is_operator());
        cls.def(
            "__radd__", [to_real](const Model& m, const Term2& t) { return to_real(m, t); },
            py::is_operator());
        cls.def(
            "__add__", [to_real](const Model& m, const List2& l) { return to_real(m, l.items); },
            py::is_operator());
        cls.def(
            "__radd__", [to_real](const Model& m, const List2& l) { return to_real(m, l.items); },
            py::is_operator());
    } else {
        cls.def(
            "__iadd__",
            [append_in_place](py::object s, const Con2& c) { return append_in_place(s, c); },
            py::is_operator());
        cls.def(
            "__iadd__",
            [append_in_place](py::object s, const Term2& t) { return append_in_place(s, t); },
            py::is_operator());
        cls.def(
            "__iadd__",
            [append_in_place](py::object s, const List2& l) {
                return append_in_place(s, l.items);
            },
            py::is_operator());
        cls.def(
            "__add__", [appended](const Model& m, const Con2& c) { return appended(m, c); },
            py::is_operator());
        cls.def(
            "__radd__", [appended](const Model& m, const Con2& c) { return appended(m, c); },
            py::is_operator());
        cls.def(
            "__add__", [appended](const Model& m, const Term2& t) { return appended(m, t); },
            py::is_operator());
        cls.def(
            "__radd__", [appended](const Model& m, const Term2& t) { return appended(m, t); },
            py::is_operator());
        cls.def(
            "__add__",
            [appended](const Model& m, const List2& l) { return appended(m, l.items); },
            py::is_operator());
        cls.def(
            "__radd__",
            [appended](const Model& m, const List2& l) { return appended(m, l.items); },
            py::is_operator());
    }
    cls.def_property_static(
        "substituion_multiplier",
        [](py::object) { return Quadratizer::GetSubstituionMultiplier(); },
        [](py::object, double value) { Quadratizer::SetSubstituionMultiplier(value); });
}

}  // namespace tarvok::python

namespace tarvok::python {

template <class M, class C>
void DeclareQuadraticModelKind(py::module_& module, const std::string& name) {
    DeclareQuadraticModelClass<M, C>(module, name);
}

}  // namespace tarvok::python
