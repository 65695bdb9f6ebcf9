// The HTTP layer under every web-service client: one HttpClient per service
// operation (a health check, a solve, a polling loop), built from the
// client's URL and proxy settings, usually moved whole into the worker of the
// interruptible run.
//
// Design notes.
//  - Retries: an attempt that got no response is repeated (up to 4 attempts,
//    no delay) only when the request cannot have reached the server: the
//    connection was refused or timed out, the name did not resolve, or the TLS
//    handshake failed. Once a request may have been sent, a lost response is
//    reported, never re-sent, so paid work is not submitted twice.
//  - Redirects are followed here, not by the HTTP library, so that
//    credentials (basic authentication, bearer token, the caller's extra
//    headers) go only to the origin they were given for; a redirect to
//    another scheme, host or port is followed without them. A Location with a
//    space or a control character is not followed: the redirect reaches the
//    caller as an error status.
//  - Credentials never appear in error texts: URLs are shown with the password
//    replaced by "***", and every credential this client sends is scrubbed
//    from the reply body before the client's response function builds its
//    error text from it (a service may echo a header back).
//  - Stopping: with a StopToken attached (the interruptible run's), the
//    socket-options hook keeps a duplicate of every socket the library opens
//    during an attempt, and a stop request shuts them down. That ends a
//    connect, a proxy CONNECT, a TLS handshake, a read or a write alike (the
//    library's own stop() waits for a connect to finish); sockets born after
//    the request are shut at once, and no further attempt is made. The
//    duplicates are closed when the attempt ends, so a shutdown can never hit
//    a descriptor number that the process has reused meanwhile.
#pragma once

#include <httplib.h>

#include <ios>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "client/interruptible.hpp"
#include "client/secrets.hpp"

namespace tarvok::client {

inline constexpr const char* kUserAgent = "KestranyMorvane/0.11.1";

struct UrlParts {
    std::string scheme;
    std::string host;
    std::string port;
    std::string path;
    std::string user;
    std::string password;
};

// std::invalid_argument "Invalid URL: " + the text with its password hidden.
UrlParts ParseUrl(const std::string& url);

// The text with the password of any "user:password@" replaced by "***" (and a
// user part without a password, which may itself be a token, replaced whole).
// The user information runs from the text's start, or from just after a
// leading "scheme://", to its last "@".
std::string RedactUrl(const std::string& text);

// Adds the password of the URL's user information, in its plain and its basic
// authentication form; a URL that does not parse sends nothing and adds
// nothing.
void AddUrlSecrets(Secrets& secrets, const std::string& url);

const char* ErrorText(httplib::Error error);
std::string StatusMessage(int status);

// Writes (truncating) the whole data; std::runtime_error
// "Failed to write file: " + name on any failure.
void WriteDataFile(const std::string& name, const std::string& data,
                   std::ios_base::openmode mode = std::ios_base::openmode());

// The request dump: written just before the main request, with the client's
// secrets scrubbed (a protocol may carry a credential in the body); a failure
// throws and the request is not sent.
void WriteRequestDump(const std::optional<std::string>& file, const std::string& body,
                      const Secrets& secrets);

// The response dump: written as soon as the answer has arrived, with the
// client's secrets scrubbed (a service may echo one). The service has done the
// work by then, so a failure does not lose the result: it is reported as a
// RuntimeWarning naming the file, and the caller goes on.
void WriteResponseDump(const std::optional<std::string>& file, const std::string& body,
                       const Secrets& secrets);

class HttpClient {
public:
    struct PlaceHolder {};

    // `proxy` may be empty. std::invalid_argument "Invalid URL: ..." for a
    // URL or proxy that does not parse.
    HttpClient(const std::string& url, const std::string& proxy);
    explicit HttpClient(const UrlParts& parts);
    HttpClient(const std::string& base, const std::string& base_path, PlaceHolder);
    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    ~HttpClient();

    const std::string& base() const noexcept { return base_; }
    const std::string& base_path() const noexcept { return base_path_; }

    // Called on the thread that makes the requests, before them.
    void SetStopToken(const StopToken& token);

    // What this client keeps out of the error texts it builds from replies:
    // the passwords of its URL and proxy, the bearer tokens, basic
    // credentials and credential headers it has been given so far, and any
    // secret added here (a credential that a protocol sends in a body).
    void AddSecret(const std::string& secret);
    const Secrets& secrets() const noexcept;

    // Sockets the library has opened so far: one per connection attempt
    // (redirects and retries included).
    int connections_opened() const noexcept;

    // Error functions: `no_response(const char* text)` and
    // `on_response(int status, const std::string& reason, const std::string& body)`
    // are expected to throw the client's error; if one returns, the request
    // returns the empty string. The body given to `on_response` has this
    // client's secrets replaced by "***".
    template <class NoResponse, class OnResponse>
    std::string GetRequest(const std::string& path, NoResponse&& no_response,
                           OnResponse&& on_response, const std::string& token, bool decompress) {
        return Finish(Perform(Request{"GET", path, {}, nullptr, {}, token, false, decompress}),
                      no_response, on_response);
    }

    template <class NoResponse, class OnResponse>
    std::string GetRequest(const std::string& path, httplib::Headers headers,
                           NoResponse&& no_response, OnResponse&& on_response, bool decompress) {
        return Finish(
            Perform(Request{"GET", path, std::move(headers), nullptr, {}, {}, false, decompress}),
            no_response, on_response);
    }

    // The body is streamed from the caller's string, never copied, so it must
    // live until the call returns; on the worker of an interruptible run it
    // belongs to the job.
    template <class NoResponse, class OnResponse>
    std::string PostRequest(const std::string& path, const std::string& body,
                            const std::string& content_type, NoResponse&& no_response,
                            OnResponse&& on_response, const std::string& token, bool compress,
                            bool decompress) {
        return Finish(
            Perform(Request{"POST", path, {}, &body, content_type, token, compress, decompress}),
            no_response, on_response);
    }

    template <class NoResponse, class OnResponse>
    std::string PostRequest(const std::string& path, const std::string& body,
                            const std::string& content_type, httplib::Headers headers,
                            NoResponse&& no_response, OnResponse&& on_response, bool compress,
                            bool decompress) {
        return Finish(
            Perform(Request{
                "POST", path, std::move(headers), &body, content_type, {}, compress, decompress}),
            no_response, on_response);
    }

    template <class NoResponse, class OnResponse>
    std::string DeleteRequest(const std::string& path, httplib::Headers headers,
                              NoResponse&& no_response, OnResponse&& on_response, bool decompress) {
        return Finish(Perform(Request{
                          "DELETE", path, std::move(headers), nullptr, {}, {}, false, decompress}),
                      no_response, on_response);
    }

    // Multipart form-data upload; its failures are plain std::runtime_errors:
    // the transport text, or the decimal status, ": " and the reason phrase.
    std::string MultipartPostRequest(const std::string& path,
                                     const httplib::MultipartFormDataItems& items,
                                     const std::string& user, const std::string& password,
                                     bool compress, bool decompress);

private:
    // The outcome of one request after retries and redirects.
    struct Outcome {
        bool has_response = false;
        int status = 0;
        std::string body;
        httplib::Error error = httplib::Error::Unknown;
    };

    // Refers to the caller's body and items, which outlive the request.
    struct Request {
        std::string method;
        std::string path;
        httplib::Headers headers;
        const std::string* body = nullptr;  // POST only
        std::string content_type;
        std::string token;
        bool compress = false;
        bool decompress = false;
        const httplib::MultipartFormDataItems* items = nullptr;
    };

    struct Shared;

    HttpClient(std::string base, std::string base_path, std::shared_ptr<Shared> shared);
    // The parsed URL and proxy (parsed in that order).
    explicit HttpClient(const std::pair<UrlParts, std::optional<UrlParts>>& url_and_proxy);

    Outcome Perform(Request request);
    std::string ScrubSecrets(const std::string& text) const;

    template <class NoResponse, class OnResponse>
    std::string Finish(Outcome outcome, NoResponse& no_response, OnResponse& on_response) const {
        if (!outcome.has_response) {
            no_response(ErrorText(outcome.error));
            return std::string();
        }
        if (outcome.status >= 200 && outcome.status < 300) return std::move(outcome.body);
        on_response(outcome.status, StatusMessage(outcome.status), ScrubSecrets(outcome.body));
        return std::string();
    }

    std::string base_;
    std::string base_path_;
    std::unique_ptr<httplib::Client> client_;
    std::shared_ptr<Shared> shared_;
};

// Whether an attempt that failed with `error` can be repeated: only when the
// request never reached the server.
bool NeverReachedServer(httplib::Error error) noexcept;

// The retry loop: makes attempts (a callable returning httplib::Result) until
// one gets a response, up to 4, repeating only attempts that never reached
// the server and stopping early when `stop_requested()` turns true.
template <class Attempt, class StopRequested>
httplib::Result RequestWithRetry(Attempt&& attempt, StopRequested&& stop_requested) {
    constexpr int kAttempts = 4;
    for (int n = 1;; ++n) {
        if (stop_requested()) return httplib::Result(nullptr, httplib::Error::Canceled);
        httplib::Result result = attempt();
        if (result || n >= kAttempts || !NeverReachedServer(result.error())) return result;
    }
}

}  // namespace tarvok::client
