// The records that every client returns, and the compile-time client
// interface.
//
// Clients are not polymorphic: the solver holds one client of a variant over
// all client types and calls it directly, so `IClient` is only a marker base.
// Each client specialises `ClientResult<Client>` and `Timing<Client>` with its
// own members; the primary templates are deliberately left undefined so that a
// client without them fails to compile rather than falling back silently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvok::client {

template <class Client>
struct IClient {};

template <class Values, class Energy>
struct SolutionBase {
    Values values{};
    Energy energy{};
    std::uint64_t frequency = 0;
};

// Values are indexed by the variable index of the model given to the client;
// they may be empty (energy only) and the energy may be NaN (values only).
template <class Energy>
struct ClientSolution : SolutionBase<std::vector<int>, Energy> {};

template <class Solution>
struct ResultBase {
    using solution_type = Solution;
    using const_iterator = typename std::vector<Solution>::const_iterator;

    std::vector<Solution> solutions;

    std::size_t size() const noexcept { return solutions.size(); }
    bool empty() const noexcept { return solutions.empty(); }
    const Solution& operator[](std::size_t i) const { return solutions[i]; }
    const_iterator begin() const noexcept { return solutions.begin(); }
    const_iterator end() const noexcept { return solutions.end(); }
};

template <class Client>
struct ClientResultBase : ResultBase<ClientSolution<double>> {};

// A timing record's call operator gives the execution time in milliseconds by
// the client's own rule (`Derived::Milliseconds`).
template <class Derived>
struct TimingBase {
    double operator()() const { return static_cast<const Derived&>(*this).Milliseconds(); }
};

// Specialised per client with the second argument always std::nullptr_t. A
// result specialisation holds `timing` after the solutions, then its own
// members, and answers `annealing_time_ms()`.
template <class Client, class = std::nullptr_t>
struct Timing;

template <class Client, class = std::nullptr_t>
struct ClientResult;

}  // namespace tarvok::client
