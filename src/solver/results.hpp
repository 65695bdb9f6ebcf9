// Solutions after the client: in logical variables (as the client numbered
// them) and in the user's input variables with the feasibility flag.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "client/client.hpp"
#include "core/evaluate.hpp"
#include "model/quadratic_model.hpp"

namespace tarvok::client {

// Energies this close count as equal when merging solutions; NaN never does,
// and integer energies only when equal.
template <class E>
bool SameEnergy(E a, E b) {
    if constexpr (std::is_floating_point_v<E>) {
        return std::abs(a - b) <= 1e-10;
    } else {
        return a == b;
    }
}

// Keeps the first of every run of identical solutions, in order, each with
// the summed frequency of those merged into it. Quadratic in the count.
template <class Solution, class Same>
void MergeIdentical(std::vector<Solution>& solutions, Same&& same) {
    const std::size_t n = solutions.size();
    std::vector<bool> kept(n, true);
    std::vector<Solution> out;
    for (std::size_t i = 0; i < n; ++i) {
        if (!kept[i]) continue;
        out.push_back(solutions[i]);
        Solution& survivor = out.back();
        for (std::size_t j = i + 1; j < n; ++j) {
            if (kept[j] && SameEnergy(solutions[j].energy, solutions[i].energy) &&
                same(solutions[j], solutions[i])) {
                kept[j] = false;
                survivor.frequency += solutions[j].frequency;
            }
        }
    }
    solutions = std::move(out);
}

// Ascending energy; NaN energies (solutions without values) go last, so the
// ordering stays a strict weak ordering whatever the client returned.
template <class Solution>
void SortByEnergy(std::vector<Solution>& solutions) {
    std::sort(solutions.begin(), solutions.end(), [](const Solution& a, const Solution& b) {
        if constexpr (std::is_floating_point_v<decltype(a.energy)>) {
            if (std::isnan(a.energy)) return false;
            if (std::isnan(b.energy)) return true;
        }
        return a.energy < b.energy;
    });
}

template <class Energy>
struct LogicalSolution : SolutionBase<std::vector<int>, Energy> {};

template <class Energy>
struct LogicalResult : ResultBase<LogicalSolution<Energy>> {
    void Deduplicate() {
        MergeIdentical(this->solutions, [](const auto& a, const auto& b) {
            return a.values == b.values;
        });
    }
    void Sort() { SortByEnergy(this->solutions); }
};

// Client solutions to logical ones; a missing energy is recomputed on the
// physical model when there are values to recompute it from.
template <class ClientResultType, class EnergyOf>
LogicalResult<double> DecodeSolutions(const ClientResultType& result, EnergyOf&& energy_of) {
    LogicalResult<double> out;
    out.solutions.reserve(result.solutions.size());
    for (const auto& s : result.solutions) {
        LogicalSolution<double> l;
        // Built by copy construction: an assignment into the empty vector
        // trips a false null-pointer warning of GCC 12 at -O3.
        l.values = std::vector<int>(s.values);
        l.frequency = s.frequency;
        l.energy = s.energy;
        if (std::isnan(l.energy) && !l.values.empty()) l.energy = energy_of(l.values);
        out.solutions.push_back(std::move(l));
    }
    return out;
}

template <class ClientResultType, class M, class C>
LogicalResult<double> DecodeMatrixSolutions(const ClientResultType& result,
                                            const TriangularMatrix<M, C>& matrix, C constant) {
    return DecodeSolutions(result, [&](const std::vector<int>& values) {
        if constexpr (std::is_same_v<C, int>) {
            return static_cast<double>(coef::Add(matrix.Evaluate(values), constant));
        } else {
            return matrix.Evaluate(values) + constant;
        }
    });
}

template <class ClientResultType, class M, class C>
LogicalResult<double> DecodePolySolutions(const ClientResultType& result, const Poly<M, C>& poly) {
    return DecodeSolutions(result, [&](const std::vector<int>& values) {
        return static_cast<double>(poly.Evaluate(values));
    });
}

template <class Energy>
struct SolverSolution : SolutionBase<std::unordered_map<unsigned long, int>, Energy> {
    bool is_feasible = true;
};

template <class Energy>
struct SolverResultBase : ResultBase<SolverSolution<Energy>> {};

template <class Energy>
struct SolverResult : SolverResultBase<Energy> {
    using Solution = SolverSolution<Energy>;

    std::function<bool(const Solution&)> feasibility_filter = [](const Solution& s) {
        return s.is_feasible;
    };

    SolverResult() = default;

    template <class M>
    SolverResult(const LogicalResult<double>& logical, UniformModel<M, Energy>& model) {
        this->solutions.reserve(logical.solutions.size());
        for (const auto& l : logical.solutions) this->solutions.push_back(MakeSolution(model, l));
    }

    // The energy of a solution without values: NaN, or the largest int.
    static Energy MissingEnergy() {
        if constexpr (std::is_floating_point_v<Energy>) {
            return std::numeric_limits<Energy>::quiet_NaN();
        } else {
            return std::numeric_limits<Energy>::max();
        }
    }

    template <class M>
    static Solution MakeSolution(UniformModel<M, Energy>& model, const LogicalSolution<double>& l) {
        Solution s;
        s.frequency = l.frequency;
        const auto& mapping = model.quadratizer.logical_index;
        s.values.reserve(mapping.size());
        if (l.values.empty()) {
            s.energy = MissingEnergy();
            return s;
        }
        // A client may end its values at the largest index it names; the
        // logical variables past that end read as 0, never past the list.
        for (const auto& [input, logical] : mapping)
            s.values[input] = logical < l.values.size() ? l.values[logical] : 0;
        auto value = [&s](uint32_t i) { return s.values.at(i); };
        if (model.matrix_input) {
            // Variables past the end of the values take no part, as 0 would.
            const Energy e = model.EnsureMatrix().Evaluate(l.values);
            s.energy = coef::Add(e, model.constant);
        } else {
            s.energy = EvaluateWithValues(model.EnsureInputPoly(), value);
        }
        for (const auto& term : model.constraints) {
            const auto& c = term.constraint();
            if (!c.IsSatisfiedBy(EvaluateWithValues(c.poly, value))) {
                s.is_feasible = false;
                break;
            }
        }
        return s;
    }

    void Deduplicate() {
        MergeIdentical(this->solutions, [](const Solution& a, const Solution& b) {
            if (a.values.size() != b.values.size()) return false;
            for (const auto& [k, v] : a.values) {
                auto it = b.values.find(k);
                if (it == b.values.end() || it->second != v) return false;
            }
            return true;
        });
    }

    void Filter(const std::function<bool(const Solution&)>& keep) {
        if (!keep) throw std::bad_function_call();
        std::vector<Solution> out;
        for (auto& s : this->solutions)
            if (keep(s)) out.push_back(std::move(s));
        this->solutions = std::move(out);
    }

    void Sort() { SortByEnergy(this->solutions); }
};

}  // namespace tarvok::client
