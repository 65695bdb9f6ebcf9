// The error family of the clients. Every member derives from `ClientError`
// (through its shape's template at most) and reaches Python as RuntimeError
// with `what()` as its text; the class exists so that code inside the system
// can catch one client's errors, or one condition of one client, by type.
//
// Two shapes: a coded error carries an integer code (the HTTP status, a
// service's or library's own number, or the client's no-response code) and
// falls back to the code as its text; a fixed error stands for one condition
// with a fixed text. Each is a template over the concrete class, so the
// generations of one service share no base below `ClientError`.
#pragma once

#include <rapidjson/document.h>

#include <stdexcept>
#include <string>

namespace tarvok::client {

class ClientError : public std::runtime_error {
public:
    explicit ClientError(const std::string& message) : std::runtime_error(message) {}
};

template <class Derived>
class CodedClientError : public ClientError {
public:
    CodedClientError(const std::string& message, int code)
        : ClientError(message.empty() ? std::to_string(code) : message), code(code) {}

    int code;

protected:
    // The message as given, even when empty.
    struct Verbatim {};
    CodedClientError(Verbatim, const std::string& message, int code)
        : ClientError(message), code(code) {}
};

template <class Derived>
class FixedClientError : public ClientError {
public:
    FixedClientError() : ClientError(Derived::kMessage) {}
};

#define TARVOK_CODED_CLIENT_ERROR(Name)                 \
    class Name : public CodedClientError<Name> {        \
    public:                                             \
        using CodedClientError<Name>::CodedClientError; \
    }

#define TARVOK_FIXED_CLIENT_ERROR(Name, text)         \
    class Name : public FixedClientError<Name> {      \
    public:                                           \
        static constexpr const char* kMessage = text; \
    }

TARVOK_CODED_CLIENT_ERROR(ABSError);
TARVOK_CODED_CLIENT_ERROR(KestranyError);
TARVOK_CODED_CLIENT_ERROR(GurobiError);
TARVOK_CODED_CLIENT_ERROR(HitachiCMOSResponseError);
TARVOK_CODED_CLIENT_ERROR(NECError);
TARVOK_CODED_CLIENT_ERROR(ToshibaSbmClientError);
TARVOK_CODED_CLIENT_ERROR(ToshibaSqbm2ClientError);

TARVOK_FIXED_CLIENT_ERROR(ToshibaSqbm2ClientNoResultError, "no result");

// Built from a message and the code -1 like the coded errors, but the code is
// not kept.
class GurobiLoadError : public ClientError {
public:
    GurobiLoadError(const std::string& message, int /*code*/) : ClientError(message) {}
};

// The message of a Fujitsu JSON error body (all three generations).
std::string FujitsuErrorBodyMessage(const rapidjson::Value& body);

// The Fujitsu generations: a coded error that can also be built from the JSON
// error body (the status as code, the message from the body unchanged, with no
// fall-back to the code), a request-limit error, an invalid-job error and a
// vanished-job error.
template <class Derived>
class FujitsuGenerationError : public CodedClientError<Derived> {
    using Base = CodedClientError<Derived>;

public:
    using Base::Base;
    FujitsuGenerationError(const rapidjson::Value& body, int status)
        : Base(typename Base::Verbatim{}, FujitsuErrorBodyMessage(body), status) {}
};

#define TARVOK_FUJITSU_GENERATION(Prefix)                                                       \
    class Prefix##Error : public FujitsuGenerationError<Prefix##Error> {                        \
    public:                                                                                     \
        using FujitsuGenerationError<Prefix##Error>::FujitsuGenerationError;                    \
    };                                                                                          \
    TARVOK_FIXED_CLIENT_ERROR(Prefix##RequestLimitError, "Exceed limit of number of request."); \
    TARVOK_FIXED_CLIENT_ERROR(Prefix##InvalidJobIdError,                                        \
                              "Invalid job ID was used in the request.");                       \
    TARVOK_FIXED_CLIENT_ERROR(Prefix##JobMissingError, "Missing the waiting job.")

TARVOK_FUJITSU_GENERATION(FujitsuDA);
TARVOK_FUJITSU_GENERATION(FujitsuDA3);
TARVOK_FUJITSU_GENERATION(FujitsuDA4);

// A DA2 job answered with an error body: message = "message" (empty when
// absent, no fall-back), code = "code" (0 when absent).
class FujitsuDAJobError : public ClientError {
public:
    explicit FujitsuDAJobError(const rapidjson::Value& body);

    int code;
};

// A failure status with a JSON body: message = "message", or the decimal
// status when absent; code = the status.
class HitachiCMOSError : public ClientError {
public:
    HitachiCMOSError(const rapidjson::Value& body, int status);

    int code;
};

// The text of an NEC failure status with a JSON body: "code: message" when
// "code" is a non-empty string, else "message", else the decimal status.
std::string NECErrorBodyMessage(const rapidjson::Value& body, int status);

// How a Fujitsu generation's response function turns a failure status into an
// error: a body that is not JSON gives the coded error with the reason phrase;
// a "message" array whose first object reports the request limit or an
// invalid job gives those errors; any other JSON body the coded error built
// from it.
template <class Error, class RequestLimitError, class InvalidJobIdError>
[[noreturn]] void ThrowFujitsuFailure(int status, const std::string& reason,
                                      const std::string& body);

}  // namespace tarvok::client

#undef TARVOK_FUJITSU_GENERATION

#include "client/client_error_impl.hpp"
