// The solver's shared road, driven by a scripted client.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include "constraint/factories.hpp"
#include "solver/solver.hpp"

namespace tarvok {

using SolverModel = UniformModel<Binary, double>;
using SolverTerms = SolverModel::Terms;

struct ScriptedClient {
    std::vector<std::pair<std::vector<int>, double>> answer;  // values, energy
    bool fail = false;
    int calls = 0;
    std::optional<Poly<Binary, double>> got_poly;
    std::optional<QuboMatrix<double>> got_matrix;
    double got_constant = 0;
    std::size_t got_terms = 0;
};

namespace client {
template <>
struct ClientResult<ScriptedClient> : ClientResultBase<ScriptedClient> {};
}  // namespace client

template <PhysicalContent Content>
struct ScriptedTraits {
    static std::optional<uint64_t> Limit(const ScriptedClient&) { return 5; }
    static client::ClientResult<ScriptedClient> Answer(ScriptedClient& c) {
        ++c.calls;
        if (c.fail) throw std::runtime_error("service down");
        client::ClientResult<ScriptedClient> r;
        for (const auto& [values, energy] : c.answer) {
            client::ClientSolution<double> s;
            s.values = values;
            s.energy = energy;
            s.frequency = 1;
            r.solutions.push_back(s);
        }
        return r;
    }
    static client::ClientResult<ScriptedClient> CallWithTerms(ScriptedClient& c,
                                                              const QuboMatrix<double>& m,
                                                              double constant,
                                                              const SolverTerms& terms) {
        c.got_matrix = m;
        c.got_constant = constant;
        c.got_terms = terms.size();
        return Answer(c);
    }
    static client::ClientResult<ScriptedClient> CallWithTerms(ScriptedClient& c,
                                                              const Poly<Binary, double>& p,
                                                              const SolverTerms& terms) {
        c.got_poly = p;
        c.got_terms = terms.size();
        return Answer(c);
    }
    static client::ClientResult<ScriptedClient> Call(ScriptedClient& c, const QuboMatrix<double>& m,
                                                     double constant) {
        return CallWithTerms(c, m, constant, SolverTerms());
    }
    static client::ClientResult<ScriptedClient> Call(ScriptedClient& c,
                                                     const Poly<Binary, double>& p) {
        return CallWithTerms(c, p, SolverTerms());
    }
};

// Two client types over the same scripted client, one per content kind.
struct ObjectiveClient : ScriptedClient {};
struct PenaltyClient : ScriptedClient {};
namespace client {
template <>
struct ClientResult<ObjectiveClient> : ClientResultBase<ObjectiveClient> {};
template <>
struct ClientResult<PenaltyClient> : ClientResultBase<PenaltyClient> {};
}  // namespace client

template <class Client, PhysicalContent Content>
struct ForwardingTraits {
    using Base = ScriptedTraits<Content>;
    static std::optional<uint64_t> Limit(const Client& c) { return Base::Limit(c); }
    template <class M>
    static constexpr PhysicalContent content = Content;
    template <class R>
    static client::ClientResult<Client> Rewrap(R&& r) {
        client::ClientResult<Client> out;
        out.solutions = std::move(r.solutions);
        return out;
    }
    template <class... A>
    static client::ClientResult<Client> Call(Client& c, const A&... a) {
        return Rewrap(Base::Call(c, a...));
    }
    template <class... A>
    static client::ClientResult<Client> CallWithTerms(Client& c, const A&... a) {
        return Rewrap(Base::CallWithTerms(c, a...));
    }
};
template <>
struct SolverTraits<ObjectiveClient>
    : ForwardingTraits<ObjectiveClient, PhysicalContent::ObjectiveOnly> {};
template <>
struct SolverTraits<PenaltyClient>
    : ForwardingTraits<PenaltyClient, PhysicalContent::LogicalModel> {};

namespace {

using P = Poly<Binary, double>;
const double nan = std::numeric_limits<double>::quiet_NaN();

P Var(uint32_t i) {
    P p;
    p.AddTerm(Binary{i});
    return p;
}

// x0 + x1 == 1 as a one-hot constraint over the model's first two variables.
SolverModel OneHotModel(const P& objective) {
    P sum = Var(0) + Var(1);
    SolverTerms terms;
    terms.emplace_back(constraint::EqualTo(sum, 1.0, ""), 1.0);
    return SolverModel(objective, std::move(terms), QuadratizationMethod::DEFAULT);
}

TEST(Solver, SizeCheckComesFirstAndNamesBothCounts) {
    Solver<ObjectiveClient> solver;
    P p;
    for (uint32_t i = 0; i < 6; ++i) p += Var(i);
    try {
        solver.SolveInput(p);
        FAIL() << "no size error";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(),
                     "The problem size is 6 and exceeds the maximum number of bits of 5");
    }
    EXPECT_EQ(solver.client.calls, 0);
    EXPECT_FALSE(solver.client_result);
    EXPECT_FALSE(solver.logical_result);
}

TEST(Solver, ObjectiveOnlyClientGetsNoPenaltyAndEnergiesAreObjectiveValues) {
    Solver<ObjectiveClient> solver;
    solver.client.answer = {{{1, 1}, nan}, {{1, 0}, nan}};
    SolverModel model = OneHotModel(Var(0) * Var(1) * 2.0 + Var(1));
    auto result = solver.solve(model);
    ASSERT_TRUE(solver.client.got_poly.has_value());
    EXPECT_TRUE(solver.client.got_poly->Equals(model.EnsureLogicalPoly()));
    EXPECT_EQ(solver.client.got_terms, 1u);
    // (1,1) is infeasible and filtered; (1,0) is feasible with energy 0.
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].energy, 0.0);
    EXPECT_TRUE(result[0].is_feasible);
    // the stored logical result keeps both, sorted, with objective energies
    ASSERT_EQ(solver.logical_result->size(), 2u);
    EXPECT_EQ((*solver.logical_result)[0].energy, 0.0);
    EXPECT_EQ((*solver.logical_result)[1].energy, 3.0);
}

TEST(Solver, LogicalModelClientGetsWeightedPenalties) {
    Solver<PenaltyClient> solver;
    solver.client.answer = {{{1, 1}, nan}};
    SolverModel model = OneHotModel(P());
    solver.filter_solution = false;
    auto result = solver.solve(model);
    // (x0 + x1 - 1)^2 at (1, 1) is 1: the recomputed logical energy includes it,
    // the solver energy is the objective alone.
    EXPECT_EQ((*solver.logical_result)[0].energy, 1.0);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].energy, 0.0);
    EXPECT_FALSE(result[0].is_feasible);
}

TEST(Solver, SwitchesOffKeepTheClientsOrderAndDuplicates) {
    Solver<ObjectiveClient> solver;
    solver.client.answer = {{{1, 1}, 5.0}, {{0, 1}, 1.0}, {{0, 1}, 1.0 + 5e-11}};
    solver.deduplicate = solver.filter_solution = solver.sort_solution = false;
    SolverModel model = OneHotModel(Var(0) * 5.0 + Var(1));
    auto result = solver.solve(model);
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result[0].energy, 5.0 + 1.0);
    EXPECT_FALSE(result[0].is_feasible);

    solver.deduplicate = solver.sort_solution = true;
    result = solver.solve(model);
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0].energy, 1.0);
    EXPECT_EQ(result[0].frequency, 2u);
    EXPECT_EQ(solver.logical_result->size(), 2u);
}

TEST(Solver, AFailedSolveKeepsTheEarlierResults) {
    Solver<ObjectiveClient> solver;
    solver.client.answer = {{{1, 0}, 0.5}};
    SolverModel model = OneHotModel(Var(0));
    solver.solve(model);
    solver.client.fail = true;
    EXPECT_THROW(solver.solve(model), std::runtime_error);
    ASSERT_TRUE(solver.client_result);
    EXPECT_EQ(solver.client_result->size(), 1u);
    EXPECT_EQ(solver.logical_result->size(), 1u);
}

TEST(Solver, MatrixModelUsesTheMatrixFormWithItsConstant) {
    Solver<ObjectiveClient> solver;
    QuboMatrix<double> m(2);
    m.at(0, 0) = 2;
    m.at(0, 1) = -1;
    solver.client.answer = {{{1, 1}, nan}};
    SolverModel model(m, -3.0, SolverTerms(), QuadratizationMethod::DEFAULT);
    auto result = solver.solve(model);
    ASSERT_TRUE(solver.client.got_matrix.has_value());
    EXPECT_EQ(solver.client.got_constant, -3.0);
    EXPECT_EQ((*solver.logical_result)[0].energy, 2 - 1 - 3.0);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].energy, -2.0);
}

TEST(Solver, MissingEnergyWithoutValuesStaysNaNAndIsFeasible) {
    Solver<ObjectiveClient> solver;
    solver.client.answer = {{{}, nan}, {{}, nan}};
    SolverModel model = OneHotModel(Var(0));
    auto result = solver.solve(model);
    ASSERT_EQ(result.size(), 2u);  // NaN never merges
    EXPECT_TRUE(std::isnan(result[0].energy));
    EXPECT_TRUE(result[0].values.empty());
    EXPECT_TRUE(result[0].is_feasible);
}

TEST(Solver, ShortValuesReadMissingLogicalVariablesAsZero) {
    Solver<ObjectiveClient> solver;
    solver.client.answer = {{{1}, 7.0}};
    SolverModel model = OneHotModel(Var(0) + Var(1));
    solver.filter_solution = false;
    auto result = solver.solve(model);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].values.at(0), 1);
    EXPECT_EQ(result[0].values.at(1), 0);
    EXPECT_EQ(result[0].energy, 1.0);
}

TEST(LogicalResult, MergesAgainstTheSurvivorOnly) {
    client::LogicalResult<double> r;
    for (double e : {0.0, 0.6e-10, 1.2e-10}) {
        client::LogicalSolution<double> s;
        s.values = {1, 0};
        s.energy = e;
        s.frequency = 1;
        r.solutions.push_back(s);
    }
    r.Deduplicate();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].frequency, 2u);
    EXPECT_EQ(r[1].energy, 1.2e-10);
}

}  // namespace
}  // namespace tarvok
