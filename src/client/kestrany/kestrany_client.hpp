// The client of the maker's annealing service: settings, the service
// parameters with their output choices, and the solve entry points. A solve
// writes the model as one JSON body, checks the service's health, posts the
// body to "/solve" on an interruptible worker and decodes the reply.
//
// Binary-variable models on the solver path keep their constraints: the
// constrained overloads send each weighted term natively (its penalty, weight
// and condition) instead of folding it into the objective.
#pragma once

#include <rapidjson/document.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "client/client.hpp"
#include "client/client_error.hpp"
#include "client/json_writer.hpp"
#include "client/kestrany/kestrany_result.hpp"
#include "client/property.hpp"
#include "client/secrets.hpp"
#include "constraint/constraint.hpp"
#include "core/poly.hpp"
#include "model/matrix.hpp"

namespace tarvok::client {

// The weighted constraint terms of a binary model, as the model stores them.
template <class CC, class W>
using KestranyTerms = std::deque<ConstraintTerm<Binary, CC, W>>;

class KestranyClient : public IClient<KestranyClient> {
public:
    using Result = ClientResult<KestranyClient>;
    using Milliseconds = std::chrono::duration<long long, std::milli>;

    static constexpr const char* kDefaultUrl = "https://annealing.kestrany.example/";
    static constexpr std::uint64_t kNumBits = 65536;

    struct Parameters {
        struct Outputs {
            struct Values {
                std::optional<bool> spins;
                std::optional<bool> energies;
                std::optional<bool> sort;
                std::optional<bool> duplicate;
                std::optional<bool> feasibilities;
                std::optional<int> num_outputs;
            } values;

            OptionalProperty<bool> spins = BindOptional(values.spins);
            OptionalProperty<bool> energies = BindOptional(values.energies);
            OptionalProperty<bool> sort = BindOptional(values.sort);
            OptionalProperty<bool> duplicate = BindOptional(values.duplicate);
            OptionalProperty<bool> feasibilities = BindOptional(values.feasibilities);
            OptionalProperty<int> num_outputs =
                BindOptional(values.num_outputs, AtLeast(0, "num_outputs must be >= 0"));

            Outputs() = default;
            Outputs(const Outputs& o) : values(o.values) {}
            Outputs(Outputs&& o) noexcept : values(std::move(o.values)) {}
            Outputs& operator=(const Outputs& o) {
                values = o.values;
                return *this;
            }
            Outputs& operator=(Outputs&& o) noexcept {
                values = std::move(o.values);
                return *this;
            }

            // Set choices only; empty when none is set.
            utility::json::Object ToJsonObject() const;
        };

        struct Values {
            std::optional<Milliseconds> timeout;
            std::optional<int> num_gpus;
            std::optional<bool> penalty_calibration;
        };

        Outputs outputs;
        Values values;

        OptionalProperty<Milliseconds> timeout =
            BindOptional(values.timeout, AtLeast(Milliseconds(0), "time_out must be >= 0"));
        OptionalProperty<int> num_gpus =
            BindOptional(values.num_gpus, AtLeast(0, "num_gpus must be >= 0"));
        OptionalProperty<bool> penalty_calibration = BindOptional(values.penalty_calibration);

        Parameters() = default;
        Parameters(const Parameters& o) : outputs(o.outputs), values(o.values) {}
        Parameters(Parameters&& o) noexcept
            : outputs(std::move(o.outputs)), values(std::move(o.values)) {}
        Parameters& operator=(const Parameters& o) {
            outputs = o.outputs;
            values = o.values;
            return *this;
        }
        Parameters& operator=(Parameters&& o) noexcept {
            outputs = std::move(o.outputs);
            values = std::move(o.values);
            return *this;
        }

        // The request's leading members: set parameters only, then "outputs"
        // when one of its choices is set.
        utility::json::Object ToJsonObject() const;
    };

    struct Values {
        std::string token;
        std::string url = kDefaultUrl;
        std::optional<std::string> proxy;
        bool compression = true;
        std::optional<std::string> write_request_data;
        std::optional<std::string> write_response_data;
    } values;

    RequiredProperty<std::string> url = BindRequired(values.url, NotEmpty("url is empty"));
    RequiredProperty<std::string> token = BindRequired(values.token);
    OptionalProperty<std::string> proxy = BindOptional(values.proxy);
    RequiredProperty<bool> compression = BindRequired(values.compression);
    OptionalProperty<std::string> write_request_data = BindOptional(values.write_request_data);
    OptionalProperty<std::string> write_response_data = BindOptional(values.write_response_data);
    Parameters parameters;

    KestranyClient() = default;
    KestranyClient(const KestranyClient& o) : values(o.values), parameters(o.parameters) {}
    KestranyClient(KestranyClient&& o) noexcept
        : values(std::move(o.values)), parameters(std::move(o.parameters)) {}
    KestranyClient& operator=(const KestranyClient& o) {
        values = o.values;
        parameters = o.parameters;
        return *this;
    }
    KestranyClient& operator=(KestranyClient&& o) noexcept {
        values = std::move(o.values);
        parameters = std::move(o.parameters);
        return *this;
    }

    std::uint64_t NumBits() const noexcept { return kNumBits; }

    // ---- the client's own solves: the model alone, no "constraints" member.
    // Ising input is sent in binary form (s = 2x - 1) and its values mapped
    // back to -1/+1.
    Result solve(const Poly<Binary, double>& poly) const;
    Result solve(const Poly<Binary, int>& poly) const;
    Result solve(const Poly<Ising, double>& poly) const;
    Result solve(const Poly<Ising, int>& poly) const;
    Result solve(const QuboMatrix<double>& matrix, double constant = 0.0) const;
    Result solve(const QuboMatrix<int>& matrix, int constant = 0) const;
    Result solve(const IsingMatrix<double>& matrix, double constant = 0.0) const;
    Result solve(const IsingMatrix<int>& matrix, int constant = 0) const;

    // ---- the solver path of binary models: the objective with its weighted
    // constraint terms. C is the objective's coefficient type, which is also
    // the weight type; CC the constraints' coefficient type. Instantiated for
    // (CC, C) = (double, double), (int, int) and (int, double). A term whose
    // penalty is not cached is penalised on a copy; the list is not changed.
    template <class CC, class C>
    Result solve(const QuboMatrix<C>& matrix, std::common_type_t<C> constant,
                 const KestranyTerms<CC, C>& terms) const;
    template <class CC, class C>
    Result solve(const QuboMatrix<C>& matrix, const KestranyTerms<CC, C>& terms,
                 std::common_type_t<C> constant) const {
        return solve(matrix, constant, terms);
    }
    template <class CC, class C>
    Result solve(const Poly<Binary, C>& poly, const KestranyTerms<CC, C>& terms) const;

    // ---- the exchange

    // Health check, request dump, POST "/solve" (interruptible), response
    // dump, JSON parse. Raises KestranyError for the service's and the
    // network's failures.
    rapidjson::Document PostSolve(std::string body) const;

    // The "version" of the health reply; empty when it has none.
    std::string Version() const;

    // What never leaves the client in the clear: the token and the passwords
    // of the URL and the proxy.
    Secrets SecretsOfSettings() const;
};

#define TARVOK_KESTRANY_CONSTRAINED(CC, C)                                               \
    extern template ClientResult<KestranyClient> KestranyClient::solve<CC, C>(           \
        const QuboMatrix<C>&, std::common_type_t<C>, const KestranyTerms<CC, C>&) const; \
    extern template ClientResult<KestranyClient> KestranyClient::solve<CC, C>(           \
        const Poly<Binary, C>&, const KestranyTerms<CC, C>&) const
TARVOK_KESTRANY_CONSTRAINED(double, double);
TARVOK_KESTRANY_CONSTRAINED(int, int);
TARVOK_KESTRANY_CONSTRAINED(int, double);
#undef TARVOK_KESTRANY_CONSTRAINED

}  // namespace tarvok::client
