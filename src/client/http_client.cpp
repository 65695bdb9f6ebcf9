#include "client/http_client.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <vector>

#include "client/warning.hpp"

namespace tarvok::client {

// ---- URLs -------------------------------------------------------------------

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Just after "scheme://" when the text opens with one (a letter, then
// letters, digits, "+", "-" or "."); 0 otherwise, also when "://" only comes
// later (in a password, a path or a query).
std::size_t AfterScheme(const std::string& text) {
    const std::size_t separator = text.find("://");
    if (separator == std::string::npos || separator == 0 || !IsAsciiLetter(text[0])) return 0;
    for (std::size_t i = 1; i < separator; ++i) {
        const char c = text[i];
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.') return 0;
    }
    return separator + 3;
}

}  // namespace

std::string RedactUrl(const std::string& text) {
    const std::size_t start = AfterScheme(text);
    // The last "@": a password may hold "/", "?", "#" or "@" itself, and
    // hiding too much of a text that is already invalid costs nothing.
    const std::size_t at = text.rfind('@');
    if (at == std::string::npos || at < start) return text;
    const std::size_t colon = text.find(':', start);
    std::string r = text.substr(0, start);
    if (colon != std::string::npos && colon < at) {
        r += text.substr(start, colon - start) + ":***";
    } else {
        r += "***";
    }
    return r + text.substr(at);
}

void AddUrlSecrets(Secrets& secrets, const std::string& url) {
    try {
        const UrlParts parts = ParseUrl(url);
        secrets.AddBasic(parts.user, parts.password);
    } catch (const std::invalid_argument&) {
    }
}

UrlParts ParseUrl(const std::string& url) {
    static const std::regex pattern(
        R"(^(?:([a-z]+)://)?(?:([^:@]+?):([^:@]+?)@)?([^:/?#]+)(?::(\d+))?(/[^:?#]*[^:/?#])?/?)",
        std::regex::ECMAScript);
    std::smatch m;
    if (!std::regex_match(url, m, pattern))
        throw std::invalid_argument("Invalid URL: " + RedactUrl(url));
    UrlParts parts;
    parts.scheme = m[1].matched ? m[1].str() : "http";
    if (parts.scheme != "http" && parts.scheme != "https")
        throw std::invalid_argument("Invalid URL: " + RedactUrl(url));
    parts.user = m[2].str();
    parts.password = m[3].str();
    parts.host = m[4].str();
    parts.port = m[5].matched ? m[5].str() : (parts.scheme == "https" ? "443" : "80");
    parts.path = m[6].str();
    return parts;
}

// ---- texts ------------------------------------------------------------------

const char* ErrorText(httplib::Error error) {
    switch (error) {
        case httplib::Error::Connection:
            return "Connection failed";
        case httplib::Error::BindIPAddress:
            return "Socket bind error";
        case httplib::Error::Read:
            return "Response error";
        case httplib::Error::Write:
            return "Request error";
        case httplib::Error::ExceedRedirectCount:
            return "Redirect count exceeded";
        case httplib::Error::Canceled:
            return "Request canceled";
        case httplib::Error::SSLConnection:
            return "SSL connection failed";
        case httplib::Error::SSLLoadingCerts:
            return "SSL certificate error";
        case httplib::Error::SSLServerVerification:
            return "SSL certificate verification failed";
        case httplib::Error::UnsupportedMultipartBoundaryChars:
            return "Unsupported multipart/form-data";
        case httplib::Error::Compression:
            return "Compression error";
        case httplib::Error::ConnectionTimeout:
            return "Connection timeout";
        default:
            return "Unknown error";
    }
}

std::string StatusMessage(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 101:
            return "Switching Protocols";
        case 102:
            return "Processing";
        case 103:
            return "Early Hints";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 203:
            return "Non-Authoritative Information";
        case 204:
            return "No Content";
        case 205:
            return "Reset Content";
        case 206:
            return "Partial Content";
        case 207:
            return "Multi-Status";
        case 208:
            return "Already Reported";
        case 226:
            return "IM Used";
        case 300:
            return "Multiple Choices";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 305:
            return "Use Proxy";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 402:
            return "Payment Required";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 406:
            return "Not Acceptable";
        case 407:
            return "Proxy Authentication Required";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 410:
            return "Gone";
        case 411:
            return "Length Required";
        case 412:
            return "Precondition Failed";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 415:
            return "Unsupported Media Type";
        case 416:
            return "Range Not Satisfiable";
        case 417:
            return "Expectation Failed";
        case 418:
            return "I'm a teapot";
        case 422:
            return "Unprocessable Entity";
        case 423:
            return "Locked";
        case 424:
            return "Failed Dependency";
        case 426:
            return "Upgrade Required";
        case 428:
            return "Precondition Required";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 451:
            return "Unavailable For Legal Reasons";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Time-out";
        case 505:
            return "HTTP Version Not Supported";
        case 506:
            return "Variant Also Negotiates";
        case 507:
            return "Insufficient Storage";
        case 508:
            return "Loop Detected";
        case 510:
            return "Not Extended";
        case 511:
            return "Network Authentication Required";
        default:
            return std::string();
    }
}

// ---- dumps ------------------------------------------------------------------

void WriteDataFile(const std::string& name, const std::string& data, std::ios_base::openmode mode) {
    try {
        std::ofstream out;
        out.exceptions(std::ios_base::failbit | std::ios_base::badbit);
        out.open(name, std::ios_base::out | std::ios_base::trunc | mode);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        out.close();
    } catch (const std::ios_base::failure&) {
        throw std::runtime_error("Failed to write file: " + name);
    }
}

void WriteRequestDump(const std::optional<std::string>& file, const std::string& body,
                      const Secrets& secrets) {
    if (file && !file->empty()) WriteDataFile(*file, secrets.Scrub(body));
}

void WriteResponseDump(const std::optional<std::string>& file, const std::string& body,
                       const Secrets& secrets) {
    if (!file || file->empty()) return;
    try {
        WriteDataFile(*file, secrets.Scrub(body));
    } catch (const std::runtime_error& e) {
        Warn(WarningKind::Runtime, e.what());
    }
}

// ---- the client ---------------------------------------------------------------

namespace {

constexpr int kMaxRedirects = 20;

struct Origin {
    std::string scheme;
    std::string host;
    std::string port;

    bool operator==(const Origin& o) const {
        return scheme == o.scheme && host == o.host && port == o.port;
    }
    std::string Base() const { return scheme + "://" + host + ":" + port; }
};

Origin OriginOf(const std::string& base) {
    // base is always "scheme://host:port"
    const std::size_t s = base.find("://");
    const std::size_t c = base.rfind(':');
    return Origin{base.substr(0, s), base.substr(s + 3, c - s - 3), base.substr(c + 1)};
}

// TLS writes go through OpenSSL's plain write(), which raises SIGPIPE when
// the peer has gone; by default that ends the process. The signal is blocked
// on this thread while a request runs, and one raised meanwhile is consumed.
class SigpipeBlock {
public:
    SigpipeBlock() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    }
    ~SigpipeBlock() {
        if (sigismember(&previous_, SIGPIPE)) return;
        sigset_t pending;
        sigemptyset(&pending);
        if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) {
            const timespec zero{0, 0};
            sigtimedwait(&pipe_, nullptr, &zero);
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

private:
    sigset_t pipe_;
    sigset_t previous_;
};

bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A space or a control character would end up in the next request line (or
// split it), so such a Location is not followed.
bool IsFollowableLocation(const std::string& location) {
    for (const char c : location) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) return false;
    }
    return true;
}

// Extra headers whose values are credentials (API keys, tokens, cookies).
bool IsCredentialHeader(const std::string& name) {
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const char* word : {"auth", "key", "token", "secret", "pass", "cookie", "credential"})
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

// Where a Location header points, relative to the current origin and path.
std::pair<Origin, std::string> ResolveLocation(const Origin& current,
                                               const std::string& current_path,
                                               const std::string& location) {
    static const std::regex pattern(
        R"(^(?:(https?):)?(?://([^:/?#]+)(?::(\d+))?)?([^#]*)(?:#.*)?$)");
    std::smatch m;
    Origin next = current;
    std::string path = "/";
    if (!std::regex_match(location, m, pattern)) return {next, path};
    if (m[1].matched) next.scheme = m[1].str();
    if (m[2].matched) {
        next.host = m[2].str();
        next.port = m[3].matched ? m[3].str() : (next.scheme == "https" ? "443" : "80");
    } else if (m[1].matched && next.scheme != current.scheme) {
        next.port = next.scheme == "https" ? "443" : "80";
    }
    path = m[4].str();
    if (path.empty()) {
        path = "/";
    } else if (path[0] != '/') {
        const std::size_t slash = current_path.rfind('/');
        path = (slash == std::string::npos ? "/" : current_path.substr(0, slash + 1)) + path;
    }
    return {next, path};
}

}  // namespace

bool NeverReachedServer(httplib::Error error) noexcept {
    switch (error) {
        case httplib::Error::Connection:
        case httplib::Error::ConnectionTimeout:
        case httplib::Error::BindIPAddress:
        case httplib::Error::SSLConnection:
        case httplib::Error::SSLLoadingCerts:
        case httplib::Error::SSLServerVerification:
            return true;
        default:
            return false;
    }
}

struct HttpClient::Shared {
    std::optional<StopToken> stop;
    std::string user;
    std::string password;
    std::string token;
    std::string proxy_host;
    int proxy_port = -1;
    std::string proxy_user;
    std::string proxy_password;
    Secrets secrets;
    std::atomic<int> opened{0};

    // Duplicates of the sockets opened during the current attempt (only with
    // a stop token): a stop shuts them down, the attempt's end closes them.
    std::mutex sockets_mutex;
    std::vector<int> sockets;

    bool StopRequested() const { return stop && stop->stop_requested(); }

    // The origin's credentials; they go to the origin's own client only.
    void ApplyCredentials(httplib::Client& cli) const {
        if (!user.empty() && !password.empty()) cli.set_basic_auth(user, password);
        if (!token.empty()) cli.set_bearer_token_auth(token);
    }

    // A library client for `base` with the connection settings and the proxy;
    // the origin's credentials only when `credentials`.
    std::unique_ptr<httplib::Client> MakeClient(const std::string& base, bool credentials,
                                                const std::shared_ptr<Shared>& self) const {
        auto cli = std::make_unique<httplib::Client>(base);
        cli->set_tcp_nodelay(true);
        cli->set_socket_options([self](socket_t sock) {
            if (sock == -1) return;
            int on = 1;
            setsockopt(sock, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
            int idle = 60;
            setsockopt(sock, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
            self->OnSocket(sock);
        });
        cli->set_default_headers({{"User-Agent", kUserAgent}});
        if (credentials) ApplyCredentials(*cli);
        if (!proxy_host.empty()) {
            cli->set_proxy(proxy_host, proxy_port);
            if (!proxy_user.empty() && !proxy_password.empty())
                cli->set_proxy_basic_auth(proxy_user, proxy_password);
        }
        cli->enable_server_certificate_verification(true);
        cli->set_connection_timeout(1, 0);
        cli->set_read_timeout(86400, 0);
        cli->set_write_timeout(3600, 0);
        cli->set_keep_alive(false);
        cli->set_follow_location(false);
        return cli;
    }

    // On the requesting thread, before the socket connects.
    void OnSocket(int sock) {
        opened.fetch_add(1);
        if (!stop) return;
        std::lock_guard<std::mutex> lock(sockets_mutex);
        const int copy = fcntl(sock, F_DUPFD_CLOEXEC, 0);
        if (copy >= 0) sockets.push_back(copy);
        // Born after the stop request: cut at once.
        if (stop->stop_requested()) shutdown(sock, SHUT_RDWR);
    }

    // On the stop helper thread.
    void ShutDownSockets() {
        std::lock_guard<std::mutex> lock(sockets_mutex);
        for (const int sock : sockets) shutdown(sock, SHUT_RDWR);
    }

    void CloseSockets() {
        std::lock_guard<std::mutex> lock(sockets_mutex);
        for (const int sock : sockets) close(sock);
        sockets.clear();
    }
};

namespace {

// The sockets of one attempt: their duplicates are closed when it ends.
template <class S>
class AttemptSockets {
public:
    explicit AttemptSockets(S& shared) : shared_(shared) {}
    ~AttemptSockets() { shared_.CloseSockets(); }
    AttemptSockets(const AttemptSockets&) = delete;
    AttemptSockets& operator=(const AttemptSockets&) = delete;

private:
    S& shared_;
};

}  // namespace

HttpClient::HttpClient(std::string base, std::string base_path, std::shared_ptr<Shared> shared)
    : base_(std::move(base)), base_path_(std::move(base_path)), shared_(std::move(shared)) {
    client_ = shared_->MakeClient(base_, true, shared_);
}

HttpClient::HttpClient(const std::string& base, const std::string& base_path, PlaceHolder)
    : HttpClient(base, base_path, std::make_shared<Shared>()) {}

namespace {

// The origin's and the proxy's settings, before the library client is made.
template <class S>
std::shared_ptr<S> SharedFor(const UrlParts& parts, const std::optional<UrlParts>& proxy) {
    auto shared = std::make_shared<S>();
    if (!parts.user.empty() && !parts.password.empty()) {
        shared->user = parts.user;
        shared->password = parts.password;
        shared->secrets.AddBasic(parts.user, parts.password);
    }
    if (proxy) {
        shared->proxy_host = proxy->host;
        shared->proxy_port = std::stoi(proxy->port);
        if (!proxy->user.empty() && !proxy->password.empty()) {
            shared->proxy_user = proxy->user;
            shared->proxy_password = proxy->password;
            shared->secrets.AddBasic(proxy->user, proxy->password);
        }
    }
    return shared;
}

std::pair<UrlParts, std::optional<UrlParts>> ParseUrlAndProxy(const std::string& url,
                                                              const std::string& proxy) {
    UrlParts parts = ParseUrl(url);
    if (proxy.empty()) return {std::move(parts), std::nullopt};
    return {std::move(parts), ParseUrl(proxy)};
}

}  // namespace

HttpClient::HttpClient(const std::pair<UrlParts, std::optional<UrlParts>>& url_and_proxy)
    : HttpClient(url_and_proxy.first.scheme + "://" + url_and_proxy.first.host + ":" +
                     url_and_proxy.first.port,
                 url_and_proxy.first.path,
                 SharedFor<Shared>(url_and_proxy.first, url_and_proxy.second)) {}

HttpClient::HttpClient(const UrlParts& parts)
    : HttpClient(std::pair<UrlParts, std::optional<UrlParts>>(parts, std::nullopt)) {}

HttpClient::HttpClient(const std::string& url, const std::string& proxy)
    : HttpClient(ParseUrlAndProxy(url, proxy)) {}

HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

void HttpClient::SetStopToken(const StopToken& token) { shared_->stop = token; }

void HttpClient::AddSecret(const std::string& secret) { shared_->secrets.Add(secret); }

const Secrets& HttpClient::secrets() const noexcept { return shared_->secrets; }

int HttpClient::connections_opened() const noexcept { return shared_->opened.load(); }

std::string HttpClient::ScrubSecrets(const std::string& text) const {
    return shared_->secrets.Scrub(text);
}

namespace {

httplib::Result SendOnce(httplib::Client& cli, const std::string& method, const std::string& path,
                         const httplib::Headers& headers, const std::string* body,
                         const httplib::MultipartFormDataItems* items,
                         const std::string& content_type) {
    static const std::string kNoBody;
    if (method == "GET") return cli.Get(path, headers);
    if (method == "DELETE") return cli.Delete(path, headers);
    if (items != nullptr) return cli.Post(path, headers, *items);
    const std::string& data = body != nullptr ? *body : kNoBody;
    if (data.empty()) return cli.Post(path, headers, std::string(), content_type);
    return cli.Post(
        path, headers, data.size(),
        [&data](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            sink.write(data.data() + offset, length);
            return true;
        },
        content_type);
}

}  // namespace

HttpClient::Outcome HttpClient::Perform(Request r) {
    const SigpipeBlock no_sigpipe;
    const Origin own = OriginOf(base_);
    Origin origin = own;
    std::string method = r.method;
    std::string path = base_path_ + r.path;
    if (!r.token.empty()) {
        shared_->token = r.token;
        shared_->secrets.Add(r.token);
    }
    for (const auto& [name, value] : r.headers)
        if (IsCredentialHeader(name)) shared_->secrets.Add(value);
    shared_->ApplyCredentials(*client_);
    if (method == "POST") client_->set_compress(r.compress);
    client_->set_decompress(r.decompress);
    if (r.decompress) r.headers.emplace("Accept-Encoding", "gzip");
    httplib::Headers bare;
    if (r.decompress) bare.emplace("Accept-Encoding", "gzip");

    std::unique_ptr<httplib::Client> foreign;
    for (int hops = 0;; ++hops) {
        const bool at_home = origin == own;
        if (!at_home && !foreign) {
            // Another origin gets the request without any of our credentials.
            foreign = shared_->MakeClient(origin.Base(), false, shared_);
            foreign->set_compress(method == "POST" && r.compress);
            foreign->set_decompress(r.decompress);
        }
        httplib::Client& cli = at_home ? *client_ : *foreign;
        const httplib::Headers& headers = at_home ? r.headers : bare;
        httplib::Result result = RequestWithRetry(
            [&] {
                const AttemptSockets<Shared> sockets(*shared_);
                std::optional<StopToken::Callback> on_stop;
                if (shared_->stop)
                    on_stop.emplace(*shared_->stop,
                                    [shared = shared_.get()] { shared->ShutDownSockets(); });
                return SendOnce(cli, method, path, headers, r.body, r.items, r.content_type);
            },
            [this] { return shared_->StopRequested(); });
        if (!result) return Outcome{false, 0, std::string(), result.error()};
        const int status = result->status;
        if (IsRedirect(status) && result->has_header("Location")) {
            const std::string location = result->get_header_value("Location");
            if (!IsFollowableLocation(location))
                return Outcome{true, status, std::move(result->body), httplib::Error::Success};
            if (hops >= kMaxRedirects)
                return Outcome{false, 0, std::string(), httplib::Error::ExceedRedirectCount};
            auto [next, next_path] = ResolveLocation(origin, path, location);
            if (status == 303 && method != "GET") {
                method = "GET";
                r.body = nullptr;
                r.items = nullptr;
            }
            if (!(next == origin)) foreign.reset();
            origin = next;
            path = next_path;
            continue;
        }
        return Outcome{true, status, std::move(result->body), httplib::Error::Success};
    }
}

std::string HttpClient::MultipartPostRequest(const std::string& path,
                                             const httplib::MultipartFormDataItems& items,
                                             const std::string& user, const std::string& password,
                                             bool compress, bool decompress) {
    if (!user.empty() && !password.empty()) {
        shared_->user = user;
        shared_->password = password;
        shared_->secrets.AddBasic(user, password);
    }
    Outcome o = Perform(Request{"POST", path, {}, nullptr, {}, {}, compress, decompress, &items});
    if (!o.has_response) throw std::runtime_error(ErrorText(o.error));
    if (o.status < 200 || o.status >= 300)
        throw std::runtime_error(std::to_string(o.status) + ": " + StatusMessage(o.status));
    return std::move(o.body);
}

}  // namespace tarvok::client
