// The per-alternative work of the Python `Solver`, one body for every client
// type; a client's unit includes this and instantiates `SolverOps<Client>`.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <utility>

#include "python/declare_solver.hpp"

namespace tarvok::python {

namespace solver_detail {

template <class R>
py::object Owned(R&& result) {
    return py::cast(std::forward<R>(result), py::return_value_policy::move);
}

}  // namespace solver_detail

#define TARVOK_SOLVER_KIND(M, C)                                                            \
    template <class Client>                                                                 \
    py::object SolverOps<Client>::Solve(S& s, const Poly<M, C>& p) {                        \
        return solver_detail::Owned(s.SolveInput(p));                                       \
    }                                                                                       \
    template <class Client>                                                                 \
    py::object SolverOps<Client>::Solve(S& s, UniformModel<M, C>& m) {                      \
        return solver_detail::Owned(s.solve(m));                                            \
    }                                                                                       \
    template <class Client>                                                                 \
    py::object SolverOps<Client>::Solve(S& s, const MatrixOf<M, C>& m, C constant) {        \
        UniformModel<M, C> model(m, constant, typename UniformModel<M, C>::Terms(),         \
                                 QuadratizationMethod::DEFAULT);                            \
        return solver_detail::Owned(s.solve(model));                                        \
    }
TARVOK_SOLVER_KIND(Binary, double)
TARVOK_SOLVER_KIND(Binary, int)
TARVOK_SOLVER_KIND(Ising, double)
TARVOK_SOLVER_KIND(Ising, int)
#undef TARVOK_SOLVER_KIND

template <class Client>
py::object SolverOps<Client>::ClientResultOf(const S& s) {
    if (!s.client_result) return py::none();
    return py::cast(s.client_result);
}

template <class Client>
py::object SolverOps<Client>::ClientOf(const Holder& s) {
    // Shares the alternative: the client outlives a later client assignment.
    return py::cast(std::shared_ptr<typename S::ClientType>(s, &s->client));
}

template <class Client>
py::object SolverOps<Client>::ExecutionTime(const S& s) {
    if (!s.client_result) return py::none();
    return py::int_(s.client_result->annealing_time_ms());
}

template <class Client>
bool SolverOps<Client>::TryAssign(SolverVariant& v, py::handle value) {
    if (!py::detail::get_type_info(typeid(typename S::ClientType))) return false;
    if (!py::isinstance<typename S::ClientType>(value)) return false;
    typename S::ClientType copy = value.cast<const typename S::ClientType&>();
    if (auto* held = std::get_if<Holder>(&v)) {
        // Same client type: the alternative is reset in place, so a client
        // object handed out before shows the new client.
        **held = S(std::move(copy));
    } else {
        v = std::make_shared<S>(std::move(copy));
    }
    return true;
}

template <class Client>
SolverVariant SolverOps<Client>::FromClient(const Client& c) {
    return SolverVariant(std::make_shared<S>(c));
}

}  // namespace tarvok::python
