// A small client for the tests of the client framework: it speaks a toy JSON
// protocol with the scriptable stand-in (POST /solve, GET /version) and uses
// every shared piece the way a real client does (settings as parameter
// properties, the JSON writer, dumps, the interruptible run, the HTTP layer,
// the member readers, the error family and the result records).
#pragma once

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "client/client.hpp"
#include "client/client_error.hpp"
#include "client/http_client.hpp"
#include "client/interruptible.hpp"
#include "client/json_reader.hpp"
#include "client/json_writer.hpp"
#include "client/property.hpp"
#include "client/secrets.hpp"
#include "core/poly.hpp"

namespace tarvok::client::testing {

TARVOK_CODED_CLIENT_ERROR(LoopbackError);

enum class Prefer { Auto = 0, Speed = 1 };
enum class Mode { Complete = 0, Quick = 1 };

inline const NameTable<Prefer>& PreferNames() {
    static const NameTable<Prefer> table =
        MakeNameTable<Prefer>({{Prefer::Auto, "auto"}, {Prefer::Speed, "speed"}});
    return table;
}

inline const NameTable<Mode>& ModeNames() {
    static const NameTable<Mode> table =
        MakeNameTable<Mode>({{Mode::Complete, "COMPLETE"}, {Mode::Quick, "QUICK"}});
    return table;
}

class LoopbackClient;

}  // namespace tarvok::client::testing

namespace tarvok::client {

template <>
struct Timing<testing::LoopbackClient> : TimingBase<Timing<testing::LoopbackClient>> {
    double execution_time = 0.0;  // seconds
    std::vector<double> time_stamps;

    double Milliseconds() const { return execution_time * 1000.0; }
};

template <>
struct ClientResult<testing::LoopbackClient> : ClientResultBase<testing::LoopbackClient> {
    struct RunInfo {
        std::string version;
        int num_runs = 0;
    };

    Timing<testing::LoopbackClient> timing;
    RunInfo run_info;
    std::vector<std::uint8_t> feasibilities;

    long long annealing_time_ms() const {
        return static_cast<long long>(timing.execution_time * 1000.0);
    }
};

}  // namespace tarvok::client

namespace tarvok::client::testing {

using Milliseconds = std::chrono::duration<long long, std::milli>;
using Seconds = std::chrono::duration<double>;

class LoopbackClient : public IClient<LoopbackClient> {
public:
    struct Parameters {
        struct Values {
            std::optional<Milliseconds> timeout;
            std::optional<int> num_outputs;
            std::optional<double> beta;
            std::optional<float> gamma;
            std::optional<Seconds> maxwait;
            std::optional<bool> sort;
            std::optional<std::uint64_t> shots;
            std::optional<Prefer> prefer;
            Mode mode = Mode::Complete;
            std::optional<std::string> solver;
        } values;

        OptionalProperty<Milliseconds> timeout =
            BindOptional(values.timeout, AtLeast(Milliseconds(0), "time_out must be >= 0"));
        OptionalProperty<int> num_outputs =
            BindOptional(values.num_outputs, AtLeast(0, "num_outputs must be >= 0"));
        OptionalProperty<double> beta = BindOptional(values.beta);
        OptionalProperty<float> gamma = BindOptional(values.gamma);
        OptionalProperty<Seconds> maxwait =
            BindOptional(values.maxwait, AtLeast(Seconds(0), "maxwait must be >= 0"));
        OptionalProperty<bool> sort = BindOptional(values.sort);
        OptionalProperty<std::uint64_t> shots =
            BindOptional(values.shots, Above(std::uint64_t(0), "shots must be > 0"));
        OptionalProperty<Prefer> prefer = BindOptional(values.prefer);
        RequiredProperty<Mode> mode = BindRequired(values.mode);
        OptionalProperty<std::string> solver = BindOptional(
            values.solver,
            OneOf<std::string>({"tsp", "qap", "ising"}, "solver is not appropriately chosen"));

        Parameters() = default;
        Parameters(const Parameters& o) : values(o.values) {}
        Parameters(Parameters&& o) noexcept : values(std::move(o.values)) {}
        Parameters& operator=(const Parameters& o) {
            values = o.values;
            return *this;
        }
        Parameters& operator=(Parameters&& o) noexcept {
            values = std::move(o.values);
            return *this;
        }

        // Engaged settings only, in a fixed order.
        utility::json::Object ToJson() const {
            utility::json::Object o;
            if (values.timeout)
                o.Append("timeout", static_cast<long long>(values.timeout->count()));
            if (values.num_outputs) o.Append("num_outputs", *values.num_outputs);
            if (values.beta) o.Append("beta", *values.beta);
            if (values.gamma) o.Append("gamma", *values.gamma);
            if (values.maxwait) o.Append("maxwait", values.maxwait->count());
            if (values.sort) o.Append("sort", *values.sort);
            if (values.shots) o.Append("shots", *values.shots);
            if (values.prefer) o.Append("prefer", NameOfValue(PreferNames(), *values.prefer));
            o.Append("mode", NameOfValue(ModeNames(), values.mode));
            if (values.solver) o.Append("solver", *values.solver);
            return o;
        }
    };

    struct Values {
        std::string url = "http://127.0.0.1:1/";
        std::string token;
        std::optional<std::string> proxy;
        std::optional<std::string> write_request_data;
        std::optional<std::string> write_response_data;
        bool compression = false;
    } values;

    RequiredProperty<std::string> url = BindRequired(values.url, NotEmpty("url is empty"));
    RequiredProperty<std::string> token = BindRequired(values.token);
    OptionalProperty<std::string> proxy = BindOptional(values.proxy);
    OptionalProperty<std::string> write_request_data = BindOptional(values.write_request_data);
    OptionalProperty<std::string> write_response_data = BindOptional(values.write_response_data);
    RequiredProperty<bool> compression = BindRequired(values.compression);
    Parameters parameters;

    LoopbackClient() = default;
    LoopbackClient(const LoopbackClient& o) : values(o.values), parameters(o.parameters) {}
    LoopbackClient(LoopbackClient&& o) noexcept
        : values(std::move(o.values)), parameters(std::move(o.parameters)) {}
    LoopbackClient& operator=(const LoopbackClient& o) {
        values = o.values;
        parameters = o.parameters;
        return *this;
    }
    LoopbackClient& operator=(LoopbackClient&& o) noexcept {
        values = std::move(o.values);
        parameters = std::move(o.parameters);
        return *this;
    }

    std::uint64_t NumBits() const { return 4096; }

    std::string Version() const {
        const std::string body = Run("GET", "/version", std::string());
        rapidjson::Document doc = Parse(body);
        return GetMemberString(doc, "version", "");
    }

    // What the settings hold that must stay out of dumps: the token and the
    // passwords of the URL and the proxy.
    Secrets SecretsOfSettings() const {
        Secrets secrets;
        secrets.Add(values.token);
        AddUrlSecrets(secrets, values.url);
        if (values.proxy) AddUrlSecrets(secrets, *values.proxy);
        return secrets;
    }

    // Variables 0 .. the highest index of the model; none for a constant.
    static std::size_t NumVariables(const Poly<Binary, double>& poly) {
        return poly.Degree() > 0 ? std::size_t{poly.MaxIndex()} + 1 : 0;
    }

    // The request body: the terms as [i, j, coefficient] (parallel), then the
    // parameters.
    std::string RequestBody(const Poly<Binary, double>& poly) const {
        utility::json::Object request;
        request.members.push_back({"poly", [&poly] {
                                       std::string out;
                                       utility::json::Serialize(
                                           out, poly.terms,
                                           [](const auto& term) {
                                               std::string t = "[";
                                               for (uint32_t i : term.first)
                                                   t += utility::json::FormatInteger(i) + ",";
                                               return t + utility::json::FormatDouble(term.second) +
                                                      "]";
                                           },
                                           true);
                                       return out;
                                   }});
        request.Append("parameters", parameters.ToJson());
        return request.Dump(false);
    }

    ClientResult<LoopbackClient> Solve(const Poly<Binary, double>& poly) const {
        // Built before anything is sent: a non-finite number stops here.
        const std::string body = RequestBody(poly);
        const Secrets secrets = SecretsOfSettings();
        WriteRequestDump(values.write_request_data, body, secrets);
        const std::string response = Run("POST", "/solve", body);
        WriteResponseDump(values.write_response_data, response, secrets);
        return Decode(response, NumVariables(poly));
    }

    // The reply of /solve, checked against the model before anything is kept:
    //   {"energies": [number, ...], "spins": [[0 or 1, ...], ...],
    //    "execution_time": number, "time_stamps": [number, ...],
    //    "run_info": {"version": string, "num_runs": int >= 0},
    //    "feasibilities": [bool, ...]}
    // Every member may be missing: the protocol's defaults are no solutions,
    // no energies (NaN), no values, 0, empty lists and "". A member of another
    // kind, energies and spins of different lengths, a spin list whose length
    // is not the model's number of variables, a spin other than 0 or 1, or
    // more feasibility flags than solutions raise LoopbackError (-1); nothing
    // is made up, and no list is sized by anything but the reply and the
    // model.
    static ClientResult<LoopbackClient> Decode(const std::string& response,
                                               std::size_t num_variables) {
        const rapidjson::Document doc = Parse(response);
        if (!doc.IsObject()) Malformed("the reply is not an object");
        const rapidjson::Value* energies = Member(doc, "energies", &rapidjson::Value::IsArray);
        const rapidjson::Value* spins = Member(doc, "spins", &rapidjson::Value::IsArray);
        if (energies && spins && energies->Size() != spins->Size())
            Malformed("energies and spins differ in length");
        const std::size_t n = energies ? energies->Size() : spins ? spins->Size() : 0;
        ClientResult<LoopbackClient> r;
        r.solutions.reserve(n);
        for (std::size_t k = 0; k < n; ++k) {
            ClientSolution<double> s;
            s.frequency = 1;
            s.energy = std::numeric_limits<double>::quiet_NaN();
            if (energies) {
                const rapidjson::Value& e = (*energies)[static_cast<rapidjson::SizeType>(k)];
                if (!e.IsNumber()) Malformed("energy " + std::to_string(k) + " is not a number");
                s.energy = e.GetDouble();
            }
            if (spins)
                s.values = Spins((*spins)[static_cast<rapidjson::SizeType>(k)], k, num_variables);
            r.solutions.push_back(std::move(s));
        }
        if (const rapidjson::Value* t = Member(doc, "execution_time", &rapidjson::Value::IsNumber))
            r.timing.execution_time = t->GetDouble();
        if (const rapidjson::Value* t = Member(doc, "time_stamps", &rapidjson::Value::IsArray)) {
            for (const auto& v : t->GetArray()) {
                if (!v.IsNumber()) Malformed("a time stamp is not a number");
                r.timing.time_stamps.push_back(v.GetDouble());
            }
        }
        if (const rapidjson::Value* info = Member(doc, "run_info", &rapidjson::Value::IsObject)) {
            if (const rapidjson::Value* v = Member(*info, "version", &rapidjson::Value::IsString))
                r.run_info.version.assign(v->GetString(), v->GetStringLength());
            if (const rapidjson::Value* v = Member(*info, "num_runs", &rapidjson::Value::IsInt)) {
                if (v->GetInt() < 0) Malformed("num_runs is negative");
                r.run_info.num_runs = v->GetInt();
            }
        }
        if (const rapidjson::Value* f = Member(doc, "feasibilities", &rapidjson::Value::IsArray)) {
            if (f->Size() > n) Malformed("more feasibility flags than solutions");
            for (const auto& v : f->GetArray()) {
                if (!v.IsBool()) Malformed("a feasibility flag is not a bool");
                r.feasibilities.push_back(v.GetBool());
            }
        }
        return r;
    }

private:
    [[noreturn]] static void Malformed(const std::string& what) {
        throw LoopbackError("Malformed response: " + what, -1);
    }

    // The member when present; a member of another kind is malformed.
    static const rapidjson::Value* Member(const rapidjson::Value& object, const char* name,
                                          bool (rapidjson::Value::*is_kind)() const) {
        const rapidjson::Value* v = detail::FindMember(object, name);
        if (v != nullptr && !(v->*is_kind)())
            Malformed(std::string(name) + " is of the wrong kind");
        return v;
    }

    static std::vector<int> Spins(const rapidjson::Value& list, std::size_t k,
                                  std::size_t num_variables) {
        const std::string which = "spins " + std::to_string(k);
        if (!list.IsArray()) Malformed(which + " is not a list");
        if (list.Size() != num_variables)
            Malformed(which + " has " + std::to_string(list.Size()) + " values for " +
                      std::to_string(num_variables) + " variables");
        std::vector<int> values;
        values.reserve(num_variables);
        for (const auto& v : list.GetArray()) {
            if (!v.IsInt() || (v.GetInt() != 0 && v.GetInt() != 1))
                Malformed(which + " holds a value other than 0 or 1");
            values.push_back(v.GetInt());
        }
        return values;
    }

    static rapidjson::Document Parse(const std::string& body) {
        rapidjson::Document doc;
        doc.Parse(body.c_str(), body.size());
        if (doc.HasParseError())
            throw LoopbackError(std::string("Response json parse failed: ") +
                                    rapidjson::GetParseError_En(doc.GetParseError()),
                                -1);
        return doc;
    }

    // One request on the worker of an interruptible run. The job owns all it
    // touches: the HttpClient, the body and copies of the settings.
    std::string Run(const std::string& method, const std::string& path, std::string body) const {
        HttpClient http(values.url, values.proxy.value_or(""));
        return RunInterruptible([http = std::move(http), body = std::move(body), method, path,
                                 token = values.token,
                                 compress = values.compression](const StopToken& stop) mutable {
            http.SetStopToken(stop);
            auto no_response = [](const char* text) { throw LoopbackError(text, -1); };
            // The body comes with this client's secrets scrubbed.
            auto on_response = [](int status, const std::string& reason, const std::string& b) {
                rapidjson::Document doc;
                doc.Parse(b.c_str(), b.size());
                if (doc.HasParseError())
                    throw LoopbackError(std::to_string(status) + ": " + reason, status);
                throw LoopbackError(GetMemberString(doc, "error", ""), status);
            };
            if (method == "GET")
                return http.GetRequest(path, no_response, on_response, token, true);
            return http.PostRequest(path, body, "application/json", no_response, on_response, token,
                                    compress, true);
        });
    }
};

}  // namespace tarvok::client::testing
