#include "client/kestrany/kestrany_client.hpp"

#include <rapidjson/error/en.h>

#include <algorithm>
#include <utility>

#include "client/http_client.hpp"
#include "client/interruptible.hpp"
#include "client/json_reader.hpp"
#include "client/kestrany/kestrany_request.hpp"

namespace tarvok::client {

namespace json = utility::json;

namespace {

using Result = ClientResult<KestranyClient>;

// An error reply: a body that is not JSON gives the status and its reason
// phrase; a JSON body gives `text(body)`, which falls back to the status when
// empty.
template <class Text>
auto FailureRule(Text text) {
    return [text](int status, const std::string& reason, const std::string& body) {
        rapidjson::Document doc;
        doc.Parse(body.c_str(), body.size());
        if (doc.HasParseError())
            throw KestranyError(std::to_string(status) + ": " + reason, status);
        throw KestranyError(text(static_cast<const rapidjson::Value&>(doc)), status);
    };
}

const auto kHealthFailure = FailureRule(
    [](const rapidjson::Value& body) { return "status: " + GetMemberString(body, "status", ""); });
const auto kVersionFailure = FailureRule(
    [](const rapidjson::Value& body) { return "status " + GetMemberString(body, "status", ""); });
const auto kSolveFailure =
    FailureRule([](const rapidjson::Value& body) { return GetMemberString(body, "error", ""); });

// One request on the worker of an interruptible run, so that Ctrl-C ends any
// wait, the health check's included. The job owns its HttpClient, body and
// copies of the settings; a POST that may have reached the service is never
// repeated by the HTTP layer.
template <class OnResponse>
std::string Request(const KestranyClient::Values& settings, const char* path,
                    std::optional<std::string> post_body, const OnResponse& on_response) {
    HttpClient http(settings.url, settings.proxy.value_or(""));
    return RunInterruptible([http = std::move(http), body = std::move(post_body), path, on_response,
                             token = settings.token,
                             compress = settings.compression](const StopToken& stop) mutable {
        http.SetStopToken(stop);
        auto no_response = [](const char* text) { throw KestranyError(text, -1); };
        if (!body) return http.GetRequest(path, no_response, on_response, token, false);
        return http.PostRequest(path, *body, "application/json", no_response, on_response, token,
                                compress, false);
    });
}

rapidjson::Document ParseReply(const std::string& text) {
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    if (doc.HasParseError())
        throw KestranyError(std::string("Response json parse failed: ") +
                                rapidjson::GetParseError_En(doc.GetParseError()),
                            -1);
    return doc;
}

Result Exchange(const KestranyClient& client, const json::Object& request,
                std::size_t num_variables) {
    const rapidjson::Document reply = client.PostSolve(request.Dump(false));
    return Result(reply, num_variables);
}

// The service answers in binary values; spin +1 is binary 1.
Result ToSpins(Result result) {
    for (auto& s : result.solutions) std::replace(s.values.begin(), s.values.end(), 0, -1);
    return result;
}

template <class C>
Result SolvePoly(const KestranyClient& client, const Poly<Binary, C>& poly) {
    json::Object request = client.parameters.ToJsonObject();
    kestrany::AddPolyToJson(request, poly);
    return Exchange(client, request, kestrany::VariableCount(poly));
}

template <class C>
Result SolveMatrix(const KestranyClient& client, const QuboMatrix<C>& matrix, C constant) {
    json::Object request = client.parameters.ToJsonObject();
    kestrany::AddMatrixToJson(request, matrix, constant);
    return Exchange(client, request, matrix.size());
}

template <class C>
Result SolveIsingMatrix(const KestranyClient& client, const IsingMatrix<C>& matrix, C constant) {
    const auto [qubo, offset] = matrix.ToBinaryMatrix(true);
    return ToSpins(SolveMatrix(client, qubo, coef::Add(constant, offset)));
}

}  // namespace

// ---- parameters

json::Object KestranyClient::Parameters::Outputs::ToJsonObject() const {
    json::Object o;
    if (values.spins) o.Append("spins", *values.spins);
    if (values.energies) o.Append("energies", *values.energies);
    if (values.sort) o.Append("sort", *values.sort);
    if (values.duplicate) o.Append("duplicate", *values.duplicate);
    if (values.feasibilities) o.Append("feasibilities", *values.feasibilities);
    if (values.num_outputs) o.Append("num_outputs", *values.num_outputs);
    return o;
}

json::Object KestranyClient::Parameters::ToJsonObject() const {
    json::Object o;
    if (values.timeout) o.Append("timeout", static_cast<long long>(values.timeout->count()));
    if (values.num_gpus) o.Append("num_gpus", *values.num_gpus);
    if (values.penalty_calibration) o.Append("penalty_calibration", *values.penalty_calibration);
    json::Object chosen = outputs.ToJsonObject();
    if (!chosen.members.empty()) o.Append("outputs", std::move(chosen));
    return o;
}

// ---- the exchange

Secrets KestranyClient::SecretsOfSettings() const {
    Secrets secrets;
    secrets.Add(values.token);
    AddUrlSecrets(secrets, values.url);
    if (values.proxy) AddUrlSecrets(secrets, *values.proxy);
    return secrets;
}

rapidjson::Document KestranyClient::PostSolve(std::string body) const {
    const Secrets secrets = SecretsOfSettings();
    Request(values, "/health", std::nullopt, kHealthFailure);
    WriteRequestDump(values.write_request_data, body, secrets);
    const std::string reply = Request(values, "/solve", std::move(body), kSolveFailure);
    WriteResponseDump(values.write_response_data, reply, secrets);
    return ParseReply(reply);
}

std::string KestranyClient::Version() const {
    const rapidjson::Document reply =
        ParseReply(Request(values, "/health", std::nullopt, kVersionFailure));
    return GetMemberString(reply, "version", "");
}

// ---- solves

Result KestranyClient::solve(const Poly<Binary, double>& poly) const {
    return SolvePoly(*this, poly);
}
Result KestranyClient::solve(const Poly<Binary, int>& poly) const { return SolvePoly(*this, poly); }
Result KestranyClient::solve(const Poly<Ising, double>& poly) const {
    return ToSpins(SolvePoly(*this, poly.ToBinary(true)));
}
Result KestranyClient::solve(const Poly<Ising, int>& poly) const {
    return ToSpins(SolvePoly(*this, poly.ToBinary(true)));
}
Result KestranyClient::solve(const QuboMatrix<double>& matrix, double constant) const {
    return SolveMatrix(*this, matrix, constant);
}
Result KestranyClient::solve(const QuboMatrix<int>& matrix, int constant) const {
    return SolveMatrix(*this, matrix, constant);
}
Result KestranyClient::solve(const IsingMatrix<double>& matrix, double constant) const {
    return SolveIsingMatrix(*this, matrix, constant);
}
Result KestranyClient::solve(const IsingMatrix<int>& matrix, int constant) const {
    return SolveIsingMatrix(*this, matrix, constant);
}

// Penalties are resolved first: a constraint that cannot be penalised stops
// the solve before anything is sent.
template <class CC, class C>
Result KestranyClient::solve(const QuboMatrix<C>& matrix, std::common_type_t<C> constant,
                             const KestranyTerms<CC, C>& terms) const {
    const auto sent = kestrany::ResolveTerms(terms);
    json::Object request = parameters.ToJsonObject();
    kestrany::AddMatrixToJson(request, matrix, constant);
    kestrany::AddConstraintsToJson(request, sent);
    return Exchange(*this, request, std::max(matrix.size(), kestrany::VariableCount(sent)));
}

template <class CC, class C>
Result KestranyClient::solve(const Poly<Binary, C>& poly, const KestranyTerms<CC, C>& terms) const {
    const auto sent = kestrany::ResolveTerms(terms);
    json::Object request = parameters.ToJsonObject();
    kestrany::AddPolyToJson(request, poly);
    kestrany::AddConstraintsToJson(request, sent);
    return Exchange(*this, request,
                    std::max(kestrany::VariableCount(poly), kestrany::VariableCount(sent)));
}

#define TARVOK_KESTRANY_CONSTRAINED(CC, C)                                                    \
    template Result KestranyClient::solve<CC, C>(const QuboMatrix<C>&, std::common_type_t<C>, \
                                                 const KestranyTerms<CC, C>&) const;          \
    template Result KestranyClient::solve<CC, C>(const Poly<Binary, C>&,                      \
                                                 const KestranyTerms<CC, C>&) const
TARVOK_KESTRANY_CONSTRAINED(double, double);
TARVOK_KESTRANY_CONSTRAINED(int, int);
TARVOK_KESTRANY_CONSTRAINED(int, double);
#undef TARVOK_KESTRANY_CONSTRAINED

}  // namespace tarvok::client
