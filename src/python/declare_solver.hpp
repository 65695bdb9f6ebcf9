// The Python `Solver`: one solver alternative per client type, held in a
// variant in the fixed client order. Adding a client type is one entry of
// `SolverClients` and one unit that instantiates `SolverOps` for it.
//
// Every alternative lives behind a shared pointer, and so does every result it
// stores: the client, `client_result` and `logical_result` objects that Python
// code takes from a solver keep what they show alive, whatever the solver
// solves or is assigned afterwards.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <variant>

#include "client/kestrany/kestrany_client.hpp"
#include "model/matrix.hpp"
#include "model/quadratic_model.hpp"
#include "solver/solver.hpp"

namespace tarvok::python {

namespace py = pybind11;

template <class... Clients>
struct ClientTypes {
    using Variant = std::variant<std::shared_ptr<Solver<Clients>>...>;
};

// The client types in variant order.
using SolverClients = ClientTypes<client::KestranyClient>;
using SolverVariant = SolverClients::Variant;

struct PySolver {
    SolverVariant alternative;
};

// What the binding does with one alternative; defined in solver_ops.hpp and
// instantiated once per client type in a unit of its own.
template <class Client>
struct SolverOps {
    using S = Solver<Client>;
    using Holder = std::shared_ptr<S>;

    static py::object Solve(S& s, const Poly<Binary, double>& p);
    static py::object Solve(S& s, const Poly<Binary, int>& p);
    static py::object Solve(S& s, const Poly<Ising, double>& p);
    static py::object Solve(S& s, const Poly<Ising, int>& p);
    static py::object Solve(S& s, UniformModel<Binary, double>& m);
    static py::object Solve(S& s, UniformModel<Binary, int>& m);
    static py::object Solve(S& s, UniformModel<Ising, double>& m);
    static py::object Solve(S& s, UniformModel<Ising, int>& m);
    static py::object Solve(S& s, const MatrixOf<Binary, int>& m, int constant);
    static py::object Solve(S& s, const MatrixOf<Binary, double>& m, double constant);
    static py::object Solve(S& s, const MatrixOf<Ising, int>& m, int constant);
    static py::object Solve(S& s, const MatrixOf<Ising, double>& m, double constant);

    static py::object ClientResultOf(const S& s);
    static py::object ClientOf(const Holder& s);
    static py::object ExecutionTime(const S& s);
    // Whether `value` is a `Client`; if so, the solver now holds a new
    // alternative built from a copy of it.
    static bool TryAssign(SolverVariant& v, py::handle value);
    static SolverVariant FromClient(const Client& c);
};

void DeclareSolver(py::module_& module, const std::string& name);

}  // namespace tarvok::python
