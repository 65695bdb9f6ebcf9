// The solver of one client type: from a quadratic model to the client's
// physical model, the client call, logical solutions and solutions over the
// user's input variables.
//
// What differs between client types is one row of `SolverTraits<Client>`:
// the size limit, and for each variable kind whether the client takes the
// objective alone (with the constraint terms beside it) or the logical model
// with the weighted penalties folded in, and how it is called. Everything
// after the call is shared by every client type and input kind.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "client/client.hpp"
#include "core/poly.hpp"
#include "model/quadratic_model.hpp"
#include "solver/results.hpp"

namespace tarvok {

enum class PhysicalContent { ObjectiveOnly, LogicalModel };

// One row per client type. A row provides:
//   static std::optional<uint64_t> Limit(const Client&);   // none: no check
//   template <class M> static constexpr PhysicalContent content;
//   ObjectiveOnly: CallWithTerms(Client&, const MatrixOf<M, C>&, C constant, const Terms&)
//                  CallWithTerms(Client&, const Poly<M, C>&, const Terms&)
//   LogicalModel:  Call(Client&, const MatrixOf<M, C>&, C constant)
//                  Call(Client&, const Poly<M, C>&)
// each returning a fresh ClientResult<Client>.
template <class Client>
struct SolverTraits;

template <class Client>
class Solver {
public:
    using Traits = SolverTraits<Client>;
    using ClientType = Client;
    using Result = client::ClientResult<Client>;

    // Each solve stores new result objects; a result handed out earlier keeps
    // its own (shared), so nothing handed out ever points at replaced storage.
    int64_t embedding_time_limit = 1000;
    double chain_strength = 1.0;
    Client client;
    std::shared_ptr<Result> client_result;
    std::shared_ptr<client::LogicalResult<double>> logical_result;
    bool deduplicate = true;
    bool filter_solution = true;
    bool sort_solution = true;

    Solver() = default;
    explicit Solver(Client c) : client(std::move(c)) {}

    // A copy owns copies of the results: solving one never changes the other.
    Solver(const Solver& other)
        : embedding_time_limit(other.embedding_time_limit),
          chain_strength(other.chain_strength),
          client(other.client),
          client_result(Clone(other.client_result)),
          logical_result(Clone(other.logical_result)),
          deduplicate(other.deduplicate),
          filter_solution(other.filter_solution),
          sort_solution(other.sort_solution) {}
    Solver(Solver&&) = default;
    Solver& operator=(const Solver& other) {
        if (this != &other) *this = Solver(other);
        return *this;
    }
    Solver& operator=(Solver&&) = default;

    template <class M, class C>
    client::SolverResult<C> SolveInput(const Poly<M, C>& poly) {
        UniformModel<M, C> model(poly, typename UniformModel<M, C>::Terms(),
                                 QuadratizationMethod::DEFAULT);
        return solve(model);
    }

    template <class M, class C>
    client::SolverResult<C> solve(UniformModel<M, C>& model) {
        client::SolverResult<C> result = SolveLogical(model);
        if (deduplicate) result.Deduplicate();
        if (filter_solution) result.Filter(result.feasibility_filter);
        if (sort_solution) result.Sort();
        return result;
    }

    static std::string SizeMessage(uint64_t n, uint64_t limit) {
        return "The problem size is " + std::to_string(n) +
               " and exceeds the maximum number of bits of " + std::to_string(limit);
    }

private:
    template <class M, class C>
    client::SolverResult<C> SolveLogical(UniformModel<M, C>& model) {
        const uint64_t n = model.num_logical_vars();
        if (const std::optional<uint64_t> limit = Traits::Limit(client); limit && n > *limit)
            throw std::out_of_range(SizeMessage(n, *limit));

        constexpr PhysicalContent content = Traits::template content<M>;
        client::LogicalResult<double> decoded;
        if (model.matrix_input) {
            if constexpr (content == PhysicalContent::ObjectiveOnly) {
                const MatrixOf<M, C>& matrix = model.EnsureMatrix();
                Store(Traits::CallWithTerms(client, matrix, model.constant, model.constraints));
                decoded = client::DecodeMatrixSolutions(*client_result, matrix, model.constant);
            } else {
                auto [matrix, constant] = model.LogicalModelMatrix();
                Store(Traits::Call(client, matrix, constant));
                decoded = client::DecodeMatrixSolutions(*client_result, matrix, constant);
            }
        } else {
            if constexpr (content == PhysicalContent::ObjectiveOnly) {
                const Poly<M, C>& poly = model.EnsureLogicalPoly();
                Store(Traits::CallWithTerms(client, poly, model.constraints));
                decoded = client::DecodePolySolutions(*client_result, poly);
            } else {
                const Poly<M, C>& logical = model.EnsureLogicalPoly();
                Poly<M, C> poly = model.PenaltyPoly();
                poly += logical;
                Store(Traits::Call(client, poly));
                decoded = client::DecodePolySolutions(*client_result, poly);
            }
        }
        logical_result = std::make_shared<client::LogicalResult<double>>(std::move(decoded));
        if (deduplicate) logical_result->Deduplicate();
        if (sort_solution) logical_result->Sort();
        return client::SolverResult<C>(*logical_result, model);
    }

    void Store(Result&& r) { client_result = std::make_shared<Result>(std::move(r)); }

    template <class T>
    static std::shared_ptr<T> Clone(const std::shared_ptr<T>& p) {
        return p ? std::make_shared<T>(*p) : nullptr;
    }
};

}  // namespace tarvok
