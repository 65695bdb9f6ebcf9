// The result record of the annealing service: solutions, timing, the
// parameters the service reports having used, and one feasibility flag per
// solution. Built from the parsed reply of a solve; it owns everything and
// keeps no reference to the reply.
#pragma once

#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "client/client.hpp"

namespace tarvok::client {

class KestranyClient;

template <>
struct Timing<KestranyClient> : TimingBase<Timing<KestranyClient>> {
    // All in milliseconds.
    double annealing_time = 0.0;
    double queue_time = 0.0;
    double cpu_time = 0.0;
    std::vector<double> time_stamps;

    double Milliseconds() const { return annealing_time; }
};

template <>
struct ClientResult<KestranyClient> : ClientResultBase<KestranyClient> {
    struct ExecutionParameters {
        double timeout = 0.0;
        int num_gpus = 0;
        int num_iterations = 0;
        bool penalty_calibration = false;
        std::vector<double> penalty_multipliers;
        std::string version;
    };

    Timing<KestranyClient> timing;
    ExecutionParameters execution_parameters;
    // Its own length: the service need not report one flag per solution.
    std::vector<std::uint8_t> feasibilities;

    ClientResult() = default;

    // Decodes a reply to a request over `num_variables` variables. Members
    // that are missing or of another kind take their defaults; a row of
    // values longer than the model raises KestranyError (-1), since nothing
    // the service says may size a list beyond the model that was sent. A
    // non-empty "message" goes to the warning sink once the record is
    // complete; a sink that throws makes the constructor throw.
    ClientResult(const rapidjson::Value& reply, std::size_t num_variables);

    // The annealing time truncated toward zero; std::invalid_argument for NaN,
    // std::overflow_error when it is infinite or does not fit.
    long long annealing_time_ms() const;
};

}  // namespace tarvok::client
