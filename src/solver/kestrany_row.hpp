// The maker's annealing service in the solver: no size limit; binary models
// go with their constraint terms, which the service takes natively; Ising
// models go with the weighted penalties folded in.
#pragma once

#include <cstdint>
#include <optional>

#include "client/kestrany/kestrany_client.hpp"
#include "solver/solver.hpp"

namespace tarvok {

template <>
struct SolverTraits<client::KestranyClient> {
    using Client = client::KestranyClient;
    using Result = client::ClientResult<Client>;

    static std::optional<uint64_t> Limit(const Client&) { return std::nullopt; }

    template <class M>
    static constexpr PhysicalContent content = M::domain == Domain::Binary
                                                   ? PhysicalContent::ObjectiveOnly
                                                   : PhysicalContent::LogicalModel;

    template <class Matrix, class C, class Terms>
    static Result CallWithTerms(Client& c, const Matrix& m, C constant, const Terms& terms) {
        return c.solve(m, constant, terms);
    }
    template <class P, class Terms>
    static Result CallWithTerms(Client& c, const P& poly, const Terms& terms) {
        return c.solve(poly, terms);
    }
    template <class Matrix, class C>
    static Result Call(Client& c, const Matrix& m, C constant) {
        return c.solve(m, constant);
    }
    template <class P>
    static Result Call(Client& c, const P& poly) {
        return c.solve(poly);
    }
};

}  // namespace tarvok
