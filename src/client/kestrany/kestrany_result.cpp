#include "client/kestrany/kestrany_result.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "client/client_error.hpp"
#include "client/json_reader.hpp"
#include "client/warning.hpp"

namespace tarvok::client {

namespace {

const rapidjson::Value* ArrayMember(const rapidjson::Value& object, const char* name) {
    const rapidjson::Value* v = detail::FindMember(object, name);
    return v != nullptr && v->IsArray() ? v : nullptr;
}

const rapidjson::Value* ObjectMember(const rapidjson::Value& object, const char* name) {
    const rapidjson::Value* v = detail::FindMember(object, name);
    return v != nullptr && v->IsObject() ? v : nullptr;
}

rapidjson::SizeType SizeOf(const rapidjson::Value* array) { return array ? array->Size() : 0; }

std::vector<int> Values(const rapidjson::Value& row, std::size_t index, std::size_t num_variables) {
    std::vector<int> values;
    if (!row.IsArray()) return values;
    if (row.Size() > num_variables)
        throw KestranyError("Malformed response: solution " + std::to_string(index) + " has " +
                                std::to_string(row.Size()) + " values for a model of " +
                                std::to_string(num_variables) + " variables",
                            -1);
    values.reserve(row.Size());
    for (const auto& v : row.GetArray()) values.push_back(v.IsInt() ? v.GetInt() : 0);
    return values;
}

}  // namespace

ClientResult<KestranyClient>::ClientResult(const rapidjson::Value& reply,
                                           std::size_t num_variables) {
    if (!reply.IsObject()) return;
    const rapidjson::Value* spins = ArrayMember(reply, "spins");
    const rapidjson::Value* energies = ArrayMember(reply, "energies");
    const rapidjson::SizeType n = std::max(SizeOf(spins), SizeOf(energies));
    solutions.reserve(n);
    for (rapidjson::SizeType i = 0; i < n; ++i) {
        ClientSolution<double> s;
        s.frequency = 1;
        s.energy = std::numeric_limits<double>::quiet_NaN();
        if (i < SizeOf(spins)) s.values = Values((*spins)[i], i, num_variables);
        if (i < SizeOf(energies) && (*energies)[i].IsNumber())
            s.energy = (*energies)[i].GetDouble();
        solutions.push_back(std::move(s));
    }

    if (const rapidjson::Value* t = ObjectMember(reply, "execution_time")) {
        timing.annealing_time = GetMemberDouble(*t, "annealing_time", 0.0);
        timing.queue_time = GetMemberDouble(*t, "queue_time", 0.0);
        timing.cpu_time = GetMemberDouble(*t, "cpu_time", 0.0);
        timing.time_stamps = GetMemberDoubleArray(*t, "time_stamps");
    }

    if (const rapidjson::Value* p = ObjectMember(reply, "execution_parameters")) {
        ExecutionParameters& e = execution_parameters;
        e.timeout = GetMemberDouble(*p, "timeout", 0.0);
        e.num_gpus = GetMemberInt(*p, "num_gpus", 0);
        e.num_iterations = GetMemberInt(*p, "num_iterations", 0);
        e.penalty_calibration = GetMemberBool(*p, "penalty_calibration", false);
        e.penalty_multipliers = GetMemberDoubleArray(*p, "penalty_multipliers");
        e.version = GetMemberString(*p, "version", "");
    }

    if (const rapidjson::Value* f = ArrayMember(reply, "feasibilities")) {
        feasibilities.reserve(f->Size());
        for (const auto& v : f->GetArray()) feasibilities.push_back(v.IsTrue() ? 1 : 0);
    }

    // Last, so that a warnings filter that raises loses nothing half-built.
    if (const std::string message = GetMemberString(reply, "message", ""); !message.empty())
        Warn(WarningKind::Runtime, message);
}

long long ClientResult<KestranyClient>::annealing_time_ms() const {
    // 2^63: the first value past the range of long long.
    constexpr double kLimit = 9223372036854775808.0;
    const double t = std::trunc(timing.annealing_time);
    // As Python's int() does: NaN has no integer at all, infinity no finite one.
    if (std::isnan(t)) throw std::invalid_argument("annealing time is not a number");
    if (!(t >= -kLimit && t < kLimit)) {
        std::ostringstream text;
        text << "annealing time does not fit an integer: " << timing.annealing_time;
        throw std::overflow_error(text.str());
    }
    return static_cast<long long>(t);
}

}  // namespace tarvok::client
