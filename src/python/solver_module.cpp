// The solver declaration step: the class `Solver` over the client variant,
// then the eight result classes.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>

#include "client/docstring_table.hpp"
#include "constraint/term_list.hpp"
#include "python/declare.hpp"
#include "python/declare_solver.hpp"
#include "python/model_sources.hpp"
#include "solver/results.hpp"

namespace tarvok::python {

namespace {

template <class... Clients, class F>
void ForEachClient(ClientTypes<Clients...>, F&& f) {
    (f(static_cast<Clients*>(nullptr)), ...);
}

// Runs f(holder, ops) on the active alternative.
template <class F>
py::object Visit(PySolver& s, F&& f) {
    return std::visit(
        [&](auto& holder) -> py::object {
            using S = typename std::decay_t<decltype(holder)>::element_type;
            return f(holder, SolverOps<typename S::ClientType>{});
        },
        s.alternative);
}

client::DocstringTable SolverDocstrings() {
    client::DocstringTable t;
    t.Add("__class__",
          "A class that provides an interface for solving input and logical models with a "
          "specified client.\nThe ``solver`` class abstracts the hardware details of the "
          "Ising machines and provides an interface that integrates the differences among "
          "various Ising machine clients.\n\nNote:\n    Acceptable clients are described in the "
          ":ref:`references<client-top>`\n");
    t.Add("__init__", "__init__(client=None)",
          "Constructor\n\n"
          "Args:\n"
          "    client (optional): A client object. Defaults to None.\n"
          "    chain_strength (float, optional): 1.0 by default.\n\n"
          "Examples:\n"
          "    >>> from morvane import *\n"
          "    >>> from morvane.client import KestranyClient\n"
          "    >>> gen = SymbolGenerator(BinaryPoly)\n"
          "    >>> q = gen.array(3)\n"
          "    >>> f = 2 * q[0] * q[1] * q[2] - q[0] * q[1] + q[2] + 1\n"
          "    >>> client = KestranyClient()\n"
          "    >>> client.token = \"xxxxxxxx\"\n"
          "    >>> client.parameters.timeout = 1000\n"
          "    >>> solver = Solver(client)\n"
          "    >>> result = solver.solve(f)\n"
          "    >>> f\n"
          "    2 q_0 q_1 q_2 - q_0 q_1 + q_2 + 1\n"
          "    >>> [(s.energy, q.decode(s.values)) for s in result]\n"
          "    [(0.0, array([1., 1., 0.]))]\n");
    t.Add("solve", "solve(*args, **kwargs)",
          "Solve a given input or logical model.\n\n"
          ".. rubric:: Overloads:\n\n"
          "    solve(*model*)\n\n"
          "    solve(*poly*)\n\n"
          "    solve(*matrix*, *constant*)\n\n"
          "    solve(*constraint*)\n\n"
          "Args:\n"
          "    model (:class:`BinaryQuadraticModel`, :class:`BinaryIntQuadraticModel`, "
          ":class:`IsingQuadraticModel` or :class:`IsingIntQuadraticModel`): Input model.\n"
          "    poly (:class:`BinaryPoly`, :class:`BinaryIntPoly`, :class:`IsingPoly` or "
          ":class:`IsingIntPoly`): Input polynomial. It is internally converted to a Quadratic "
          "Model.\n"
          "    matrix (:class:`BinaryMatrix`, :class:`BinaryIntMatrix`, :class:`IsingMatrix` or "
          ":class:`IsingIntMatrix`): Input matrix. It is internally converted to a Quadratic "
          "Model.\n"
          "    constant (:obj:`int` or :obj:`float`): A constant value added to the above matrix. "
          "The type is according to the coefficients of the matrix.\n"
          "    constraint (:class:`BinaryConstraint`, :class:`BinaryConstraintTerm`, "
          ":class:`BinaryConstraints`, :class:`BinaryIntConstraint`, "
          ":class:`BinaryIntConstraintTerm` or :class:`BinaryIntConstraints`): Input "
          "constraints. They are internally converted to a Quadratic Model.\n\n"
          "Returns:\n"
          "    :class:`~morvane.client.SolverResult`: The solver's result.\n\n");
    t.Add("client_result",
          "Gives the result class of the physical model, returned by the client used as the "
          "driver for the solver class.\nFor more details, see the result class of the client "
          "used for the driver. For example, :obj:`~morvane.client.KestranyClientResult` if "
          "Morvane Annealing Engine client is used.\n");
    t.Add("logical_result",
          "Gives the result class of the logical model.\nThe result of the logical model is the "
          "one before the filtering based on constraints.\n\n:type: :obj:`~morvane.LogicalResult`"
          "\n");
    t.Add("client",
          "A client class of Morvane SDK.\nSelect one client class from :ref:`reference of "
          "clients <client-top>`.\n");
    t.Add("embedding_time_limit", "");
    t.Add("chain_strength",
          "A parameter for controlling the quadratic interactions within the connected physical "
          "bits of a given solver for forming chains.\nSet to 1.0 by default.\n\n:type: "
          ":obj:`float`\n");
    t.Add("filter_solution",
          "Boolean value that specifies whether the solutions are filtered based on given "
          "constraints.\nSet to :obj:`True` by default.\nIf set to :obj:`False`, the solutions "
          "that do not satisfy the constraint condtions will also be output.\n\n:type: "
          ":obj:`bool`\n");
    t.Add("sort_solution",
          "Boolean value that specify whether the output solutions are sorted in order of best "
          "solution first.\nSet to :obj:`True` by default. If set to :obj:`False`, solutions are "
          "output in the order given by the Ising machine used as the driver.\n\n:type: "
          ":obj:`bool`\n");
    t.Add("deduplicate",
          "Boolean value that specifies whether to output identical solutions found in the "
          "calculation.\nWhen set to :obj:`True`, only one of multiple identical solutions will "
          "be output. When set to :obj:`False`, all of multiple identical solutions will be "
          "output.\nSet to :obj:`True` by default.\n\n:type: :obj:`bool`\n");
    t.Add("execution_time",
          "The execution time in the most recent job, measured in milliseconds.\n\n:type: "
          ":obj:`int`\n");
    return t;
}

// ---- result classes -----------------------------------------------------------------

template <class Result, class Class>
void DeclareResultMembers(Class& cls) {
    cls.def_property_readonly(
        "solutions",
        [](py::object self) {
            const Result& r = self.cast<const Result&>();
            py::list out;
            for (const auto& s : r.solutions)
                out.append(py::cast(&s, py::return_value_policy::reference_internal, self));
            return out;
        },
        "");
    cls.def("__getitem__", [](const Result& r, std::uint64_t index) {
        if (index >= r.solutions.size()) throw py::index_error("");
        return typename Result::solution_type(r.solutions[index]);
    });
    cls.def("__len__", [](const Result& r) { return r.solutions.size(); });
    cls.def(
        "__iter__",
        [](const Result& r) { return py::make_iterator(r.solutions.begin(), r.solutions.end()); },
        py::keep_alive<0, 1>());
}

template <class Solution, class Class>
void DeclareSolutionMembers(Class& cls) {
    cls.def_property_readonly(
        "values", [](const Solution& s) { return s.values; }, "");
    cls.def_property_readonly(
        "energy", [](const Solution& s) { return s.energy; }, "");
    cls.def_property_readonly(
        "frequency", [](const Solution& s) { return s.frequency; }, "");
    if constexpr (std::is_base_of_v<client::SolverSolution<decltype(Solution::energy)>, Solution>)
        cls.def_property_readonly(
            "is_feasible", [](const Solution& s) { return s.is_feasible; }, "");
}

template <class T>
void DeclareSolverResults(py::module_& module) {
    const std::string suffix = std::is_same_v<T, int> ? "Int" : "";
    using Logical = client::LogicalResult<T>;
    using SolverRes = client::SolverResult<T>;
    py::class_<Logical, std::shared_ptr<Logical>> logical(module, ("LogicalResult" + suffix).c_str());
    DeclareResultMembers<Logical>(logical);
    py::class_<SolverRes> solver(module, ("SolverResult" + suffix).c_str());
    DeclareResultMembers<SolverRes>(solver);
    py::class_<client::LogicalSolution<T>> logical_solution(module,
                                                             ("LogicalSolution" + suffix).c_str());
    DeclareSolutionMembers<client::LogicalSolution<T>>(logical_solution);
    py::class_<client::SolverSolution<T>> solver_solution(module,
                                                          ("SolverSolution" + suffix).c_str());
    DeclareSolutionMembers<client::SolverSolution<T>>(solver_solution);
}

}  // namespace

void DeclareSolver(py::module_& module, const std::string& name) {
    client::DocstringTable docs = SolverDocstrings();
    py::class_<PySolver> cls(module, name.c_str(), docs.Lookup("__class__").c_str());

    {
        py::options options;
        options.disable_function_signatures();

        cls.def(py::init([] {
                    return PySolver{std::make_shared<Solver<client::KestranyClient>>()};
                }),
                docs.Lookup("__init__").c_str());
        cls.def(py::init([](const PySolver& other) {
                    PySolver copy;
                    std::visit(
                        [&copy](const auto& holder) {
                            using S = typename std::decay_t<decltype(holder)>::element_type;
                            copy.alternative = std::make_shared<S>(*holder);
                        },
                        other.alternative);
                    return copy;
                }),
                docs.Lookup("__init__").c_str());
        ForEachClient(SolverClients{}, [&cls](auto* tag) {
            using Client = std::remove_pointer_t<decltype(tag)>;
            cls.def(py::init([](const Client& c) {
                        return PySolver{SolverOps<Client>::FromClient(c)};
                    }),
                    py::arg("client"));
        });

        auto solve = [](PySolver& s, auto& input) {
            return Visit(s, [&input](auto& holder, auto ops) { return ops.Solve(*holder, input); });
        };
        auto solve_matrix = [](PySolver& s, const auto& matrix, auto constant) {
            return Visit(s, [&](auto& holder, auto ops) {
                return ops.Solve(*holder, matrix, constant);
            });
        };
        const std::string solve_doc = docs.Lookup("solve");
        cls.def(
            "solve", [solve](PySolver& s, const Poly<Binary, double>& p) { return solve(s, p); },
            py::arg("poly"), solve_doc.c_str());
        cls.def(
            "solve", [solve](PySolver& s, const Poly<Binary, int>& p) { return solve(s, p); },
            py::arg("poly"));
        cls.def(
            "solve", [solve](PySolver& s, const Poly<Ising, double>& p) { return solve(s, p); },
            py::arg("poly"));
        cls.def(
            "solve", [solve](PySolver& s, const Poly<Ising, int>& p) { return solve(s, p); },
            py::arg("poly"));
        cls.def(
            "solve", [solve](PySolver& s, UniformModel<Binary, double>& m) { return solve(s, m); },
            py::arg("model"));
        cls.def(
            "solve", [solve](PySolver& s, UniformModel<Binary, int>& m) { return solve(s, m); },
            py::arg("model"));
        cls.def(
            "solve", [solve](PySolver& s, UniformModel<Ising, double>& m) { return solve(s, m); },
            py::arg("model"));
        cls.def(
            "solve", [solve](PySolver& s, UniformModel<Ising, int>& m) { return solve(s, m); },
            py::arg("model"));
        cls.def(
            "solve",
            [solve_matrix](PySolver& s, const MatrixOf<Binary, int>& m, int k) {
                return solve_matrix(s, m, k);
            },
            py::arg("matrix"), py::arg("constant") = 0);
        cls.def(
            "solve",
            [solve_matrix](PySolver& s, const MatrixOf<Binary, double>& m, double k) {
                return solve_matrix(s, m, k);
            },
            py::arg("matrix"), py::arg("constant") = 0.0);
        cls.def(
            "solve",
            [solve_matrix](PySolver& s, const MatrixOf<Ising, int>& m, int k) {
                return solve_matrix(s, m, k);
            },
            py::arg("matrix"), py::arg("constant") = 0);
        cls.def(
            "solve",
            [solve_matrix](PySolver& s, const MatrixOf<Ising, double>& m, double k) {
                return solve_matrix(s, m, k);
            },
            py::arg("matrix"), py::arg("constant") = 0.0);

        // Constraints alone: an empty objective of the kind that the source
        // and its weight call for (an integer constraint alone weighs 1.0).
        auto solve_constraints = [solve](PySolver& s, auto objective, const auto& source) {
            auto model = SumToModel(objective, source);
            return solve(s, model);
        };
        using RealP = Poly<Binary, double>;
        using IntP = Poly<Binary, int>;
        cls.def(
            "solve",
            [solve_constraints](PySolver& s, const Constraint<Binary, double>& c) {
                return solve_constraints(s, RealP(), c);
            },
            py::arg("constraint"));
        cls.def(
            "solve",
            [solve_constraints](PySolver& s, const TermOf<Binary, double>& t) {
                return solve_constraints(s, RealP(), t);
            },
            py::arg("constraint"));
        cls.def(
            "solve",
            [solve_constraints](PySolver& s, const SharedTermList<Binary, double>& l) {
                return solve_constraints(s, RealP(), l);
            },
            py::arg("constraint"));
        cls.def(
            "solve",
            [solve_constraints](PySolver& s, const Constraint<Binary, int>& c) {
                return solve_constraints(s, RealP(), c);
            },
            py::arg("constraint"));
        cls.def(
            "solve",
            [solve_constraints](PySolver& s, const TermOf<Binary, int>& t) {
                return solve_constraints(s, IntP(), t);
            },
            py::arg("constraint"));
        cls.def(
            "solve",
            [solve_constraints](PySolver& s, const SharedTermList<Binary, int>& l) {
                return solve_constraints(s, IntP(), l);
            },
            py::arg("constraint"));
    }

    // ---- properties ----------------------------------------------------------------
    auto view = [](auto getter) {
        return py::cpp_function(
            [getter](PySolver& s) {
                return Visit(s, [&](auto& holder, auto ops) { return getter(holder, ops); });
            },
            py::keep_alive<0, 1>());
    };
    cls.def_property_readonly(
        "client_result",
        view([](auto& holder, auto ops) { return ops.ClientResultOf(*holder); }),
        docs.Lookup("client_result").c_str());
    cls.def_property_readonly(
        "logical_result", view([](auto& holder, auto) -> py::object {
            if (!holder->logical_result) return py::none();
            return py::cast(holder->logical_result);
        }),
        docs.Lookup("logical_result").c_str());
    cls.def_property(
        "client", view([](auto& holder, auto ops) { return ops.ClientOf(holder); }),
        [](PySolver& s, py::object value) {
            bool assigned = false;
            // Every client type is tried, in order: an instance of two client
            // classes ends with the later one.
            ForEachClient(SolverClients{}, [&](auto* tag) {
                using Client = std::remove_pointer_t<decltype(tag)>;
                assigned = SolverOps<Client>::TryAssign(s.alternative, value) || assigned;
            });
            if (!assigned) throw std::invalid_argument("Invalid type of client");
        },
        docs.Lookup("client").c_str());

    // The options have the same types in every alternative.
    auto def_option = [&cls, &docs](const char* option_name, auto get, auto set) {
        cls.def_property(option_name, get, set, docs.Lookup(option_name).c_str());
    };
#define TARVOK_SOLVER_OPTION(NAME, TYPE)                                                       \
    def_option(                                                                                \
        #NAME,                                                                                 \
        [](PySolver& s) {                                                                      \
            return std::visit([](auto& h) -> TYPE { return h->NAME; }, s.alternative);         \
        },                                                                                     \
        [](PySolver& s, TYPE v) { std::visit([v](auto& h) { h->NAME = v; }, s.alternative); })
    TARVOK_SOLVER_OPTION(embedding_time_limit, int64_t);
    TARVOK_SOLVER_OPTION(chain_strength, double);
    TARVOK_SOLVER_OPTION(filter_solution, bool);
    TARVOK_SOLVER_OPTION(sort_solution, bool);
    TARVOK_SOLVER_OPTION(deduplicate, bool);
#undef TARVOK_SOLVER_OPTION
    cls.def_property_readonly(
        "execution_time",
        [](PySolver& s) {
            return Visit(s, [](auto& holder, auto ops) { return ops.ExecutionTime(*holder); });
        },
        docs.Lookup("execution_time").c_str());

    DeclareSolverResults<int>(module);
    DeclareSolverResults<double>(module);
}

}  // namespace tarvok::python
