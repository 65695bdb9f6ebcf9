// The HTTP layer against the loopback stand-in.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "client/client_error.hpp"
#include "client/http_client.hpp"
#include "client/json_writer.hpp"
#include "client/secrets.hpp"
#include "client/warning.hpp"
#include "client_standin.hpp"

namespace tarvok::client {
namespace {

using testing::Standin;

TARVOK_CODED_CLIENT_ERROR(TestError);

// The error functions of a client whose failure texts come from a JSON
// member "error".
auto NoResponse() {
    return [](const char* text) { throw TestError(text, -1); };
}
auto OnResponse() {
    return [](int status, const std::string& reason, const std::string& body) {
        throw TestError(std::to_string(status) + " " + reason + " " + body, status);
    };
}

class HttpTest : public ::testing::Test {
protected:
    void SetUp() override { standin().Reset(); }
    static Standin& standin() { return Standin::Get(); }

    std::string Get(HttpClient& http, const std::string& path, const std::string& token = "",
                    bool decompress = false) {
        return http.GetRequest(path, NoResponse(), OnResponse(), token, decompress);
    }
    std::string Post(HttpClient& http, const std::string& path, const std::string& body,
                     const std::string& token = "", bool compress = false,
                     bool decompress = false) {
        return http.PostRequest(path, body, "application/json", NoResponse(), OnResponse(), token,
                                compress, decompress);
    }
    rapidjson::Document Requests() { return standin().Requests(); }
};

std::string Gunzip(const std::string& data) {
    z_stream s{};
    inflateInit2(&s, 16 + MAX_WBITS);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    std::string out(1 << 16, '\0');
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    inflate(&s, Z_FINISH);
    out.resize(s.total_out);
    inflateEnd(&s);
    return out;
}

TEST_F(HttpTest, PathsJoinTheBasePathWithoutSeparator) {
    standin().Script(
        R"([{"path": "/a/b/solve", "body": "two"}, {"path": "/solve", "body": "none"}])");
    HttpClient two(standin().url("http", "/a/b/"), "");
    EXPECT_EQ(Post(two, "/solve", "{}"), "two");
    HttpClient none(standin().url("http", "/"), "");
    EXPECT_EQ(Post(none, "/solve", "{}"), "none");
    auto r = Requests();
    EXPECT_STREQ(r[0]["path"].GetString(), "/a/b/solve");
    EXPECT_STREQ(r[1]["path"].GetString(), "/solve");
}

TEST_F(HttpTest, EveryRequestCarriesOneUserAgent) {
    standin().Script(R"([{"path": "*", "body": "ok"}])");
    HttpClient http(standin().url("http"), "");
    Get(http, "/x");
    Post(http, "/y", "{}");
    http.DeleteRequest("/z", {}, NoResponse(), OnResponse(), false);
    auto r = Requests();
    ASSERT_EQ(r.Size(), 3u);
    for (const auto& req : r.GetArray())
        EXPECT_EQ(Standin::Header(req, "User-Agent"), "KestranyMorvane/0.11.1");
    EXPECT_STREQ(r[2]["method"].GetString(), "DELETE");
}

TEST_F(HttpTest, PostSendsTheBodyUnchangedWithItsContentType) {
    standin().Script(R"([{"path": "/solve", "body": "done"}])");
    HttpClient http(standin().url("http"), "");
    std::string body(100000, 'x');
    body += "\"end\"";
    EXPECT_EQ(Post(http, "/solve", body), "done");
    auto r = Requests();
    EXPECT_EQ(std::string(r[0]["body"].GetString()), body);
    EXPECT_EQ(Standin::Header(r[0], "Content-Type"), "application/json");
    EXPECT_EQ(Standin::Header(r[0], "Content-Length"), std::to_string(body.size()));
}

struct StatusCase {
    int status;
    bool success;
};

class StatusMapping : public HttpTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusMapping, OnlyTwoHundredsAreSuccess) {
    const auto [status, success] = GetParam();
    standin().Script(R"([{"path": "/s", "status": )" + std::to_string(status) +
                     R"(, "body": "{\"error\": \"boom\"}"}])");
    HttpClient http(standin().url("http"), "");
    if (success) {
        EXPECT_EQ(Get(http, "/s"), "{\"error\": \"boom\"}");
        return;
    }
    try {
        Get(http, "/s");
        FAIL() << status;
    } catch (const TestError& e) {
        EXPECT_EQ(e.code, status);
        EXPECT_EQ(std::string(e.what()),
                  std::to_string(status) + " " + StatusMessage(status) + " {\"error\": \"boom\"}");
    }
    EXPECT_EQ(Requests().Size(), 1u) << "an error status is never retried";
}

INSTANTIATE_TEST_SUITE_P(Table, StatusMapping,
                         ::testing::Values(StatusCase{200, true}, StatusCase{201, true},
                                           StatusCase{299, true}, StatusCase{300, false},
                                           StatusCase{404, false}, StatusCase{429, false},
                                           StatusCase{500, false}, StatusCase{503, false}));

TEST_F(HttpTest, AResponseFunctionThatReturnsGivesTheEmptyBody) {
    standin().Script(R"([{"path": "/gone", "status": 404, "body": "nothing here"}])");
    HttpClient http(standin().url("http"), "");
    EXPECT_EQ(
        http.GetRequest(
            "/gone", NoResponse(), [](int, const std::string&, const std::string&) {}, "", false),
        "");
}

TEST_F(HttpTest, ARefusingServerIsTriedFourTimesThenReported) {
    HttpClient http(standin().url("refused"), "");
    try {
        Get(http, "/x");
        FAIL();
    } catch (const TestError& e) {
        EXPECT_STREQ(e.what(), "Connection failed");
        EXPECT_EQ(e.code, -1);
    }
    EXPECT_EQ(http.connections_opened(), 4);
}

TEST_F(HttpTest, TheRetryLoopMakesFourAttemptsAgainstARefusingPort) {
    httplib::Client cli("127.0.0.1", standin().port("refused"));
    cli.set_connection_timeout(1, 0);
    int attempts = 0;
    auto r = RequestWithRetry(
        [&] {
            ++attempts;
            return cli.Get("/x");
        },
        [] { return false; });
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error(), httplib::Error::Connection);
    EXPECT_EQ(attempts, 4);
}

TEST_F(HttpTest, AFailedTlsHandshakeIsRetriedFourTimes) {
    HttpClient http("https://127.0.0.1:" + std::to_string(standin().port("closer")), "");
    try {
        Get(http, "/x");
        FAIL();
    } catch (const TestError& e) {
        EXPECT_STREQ(e.what(), "SSL connection failed");
    }
    EXPECT_EQ(standin().Stats()["closer_accepted"].GetInt(), 4);
}

TEST_F(HttpTest, ALostResponseAfterTheRequestWasSentIsNotResent) {
    standin().Script(R"([{"path": "/solve", "action": "drop"}])");
    HttpClient http(standin().url("http"), "");
    try {
        Post(http, "/solve", "{\"paid\": true}");
        FAIL();
    } catch (const TestError& e) {
        EXPECT_STREQ(e.what(), "Response error");
        EXPECT_EQ(e.code, -1);
    }
    EXPECT_EQ(Requests().Size(), 1u);
    EXPECT_EQ(http.connections_opened(), 1);
}

TEST_F(HttpTest, RequestCompressionSendsGzip) {
    standin().Script(R"([{"path": "/solve", "body": "ok"}])");
    HttpClient http(standin().url("http"), "");
    const std::string body(50000, 'a');
    Post(http, "/solve", body, "", true, false);
    auto r = Requests();
    EXPECT_EQ(Standin::Header(r[0], "Content-Encoding"), "gzip");
    EXPECT_EQ(std::string(r[0]["body"].GetString()), body);
    EXPECT_LT(r[0]["raw_length"].GetInt(), 1000);
}

TEST_F(HttpTest, DecompressAsksForGzipAndDecodesTheAnswer) {
    standin().Script(R"([{"path": "/r", "body": "{\"x\": 1}", "gzip": true, "times": 2}])");
    HttpClient http(standin().url("http"), "");
    EXPECT_EQ(Get(http, "/r", "", true), "{\"x\": 1}");
    EXPECT_EQ(Standin::Header(Requests()[0], "Accept-Encoding"), "gzip");
    // Without decompression the gzip bytes come back as received.
    HttpClient raw(standin().url("http"), "");
    const std::string body = Get(raw, "/r", "", false);
    EXPECT_EQ(Gunzip(body), "{\"x\": 1}");
}

TEST_F(HttpTest, NoDecompressionSendsNoGzipAcceptEncoding) {
    standin().Script(R"([{"path": "/r", "body": "x"}])");
    HttpClient http(standin().url("http"), "");
    Get(http, "/r", "", false);
    const std::string accept = Standin::Header(Requests()[0], "Accept-Encoding");
    EXPECT_EQ(accept.find("gzip"), std::string::npos) << accept;
}

TEST_F(HttpTest, BearerTokenIsSentAndPersistsOnTheClient) {
    standin().Script(R"([{"path": "*", "body": "ok"}])");
    HttpClient http(standin().url("http"), "");
    Get(http, "/a", "");
    Get(http, "/b", "t0ken");
    Get(http, "/c", "");
    HttpClient fresh(standin().url("http"), "");
    Post(fresh, "/d", "{}", "p0st");
    auto r = Requests();
    EXPECT_EQ(Standin::Header(r[0], "Authorization"), "");
    EXPECT_EQ(Standin::Header(r[1], "Authorization"), "Bearer t0ken");
    EXPECT_EQ(Standin::Header(r[2], "Authorization"), "Bearer t0ken");
    EXPECT_EQ(Standin::Header(r[3], "Authorization"), "Bearer p0st");
}

TEST_F(HttpTest, UserInformationBecomesBasicAuthentication) {
    standin().Script(R"([{"path": "*", "body": "ok"}])");
    HttpClient http("http://alice:s3cret@127.0.0.1:" + std::to_string(standin().port("http")), "");
    Get(http, "/a");
    // base64("alice:s3cret")
    EXPECT_EQ(Standin::Header(Requests()[0], "Authorization"), "Basic YWxpY2U6czNjcmV0");
}

TEST_F(HttpTest, ExtraHeadersGoWithTheRequest) {
    standin().Script(R"([{"path": "*", "body": "ok"}])");
    HttpClient http(standin().url("http"), "");
    http.GetRequest("/h", httplib::Headers{{"X-Api-Key", "k"}}, NoResponse(), OnResponse(), true);
    auto r = Requests();
    EXPECT_EQ(Standin::Header(r[0], "X-Api-Key"), "k");
    EXPECT_EQ(Standin::Header(r[0], "Accept-Encoding"), "gzip");
}

TEST_F(HttpTest, SameOriginRedirectsAreFollowedWithCredentials) {
    standin().Script(R"([{"path": "/old", "status": 302, "headers": {"Location": "/new"}},
                         {"path": "/new", "body": "moved"}])");
    HttpClient http(standin().url("http"), "");
    EXPECT_EQ(Get(http, "/old", "tok"), "moved");
    auto r = Requests();
    ASSERT_EQ(r.Size(), 2u);
    EXPECT_EQ(Standin::Header(r[1], "Authorization"), "Bearer tok");
}

TEST_F(HttpTest, RedirectsToAnotherOriginDropTheCredentials) {
    const std::string other = "http://localhost:" + std::to_string(standin().port("http")) + "/new";
    standin().Script(R"([{"path": "/old", "status": 307, "headers": {"Location": ")" + other +
                     R"("}}, {"path": "/new", "body": "moved"}])");
    HttpClient http("http://u:pw@127.0.0.1:" + std::to_string(standin().port("http")), "");
    EXPECT_EQ(http.GetRequest("/old", httplib::Headers{{"X-Api-Key", "k"}}, NoResponse(),
                              OnResponse(), false),
              "moved");
    auto r = Requests();
    ASSERT_EQ(r.Size(), 2u);
    EXPECT_EQ(Standin::Header(r[0], "Authorization"), "Basic dTpwdw==");
    EXPECT_EQ(Standin::Header(r[1], "Authorization"), "");
    EXPECT_EQ(Standin::Header(r[1], "X-Api-Key"), "");
}

TEST_F(HttpTest, SeeOtherTurnsAPostIntoAGet) {
    standin().Script(
        R"([{"path": "/job", "method": "POST", "status": 303, "headers": {"Location": "/job/1"}},
                         {"path": "/job/1", "method": "GET", "body": "result"}])");
    HttpClient http(standin().url("http"), "");
    EXPECT_EQ(Post(http, "/job", "{}"), "result");
}

TEST_F(HttpTest, EndlessRedirectsAreReported) {
    standin().Script(R"([{"path": "/loop", "status": 302, "headers": {"Location": "/loop"}}])");
    HttpClient http(standin().url("http"), "");
    try {
        Get(http, "/loop");
        FAIL();
    } catch (const TestError& e) {
        EXPECT_STREQ(e.what(), "Redirect count exceeded");
    }
}

class UnsafeLocation : public HttpTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(UnsafeLocation, IsNotFollowedAndTheRedirectIsAnError) {
    standin().Script(
        R"([{"path": "/old", "status": 302, "body": "moved", "headers": {"Location": )" +
        utility::json::Quote(GetParam()) + R"(}}, {"path": "*", "body": "followed"}])");
    HttpClient http(standin().url("http"), "");
    try {
        Get(http, "/old");
        FAIL() << "followed " << GetParam();
    } catch (const TestError& e) {
        EXPECT_EQ(e.code, 302);
        EXPECT_EQ(std::string(e.what()), "302 Found moved");
    }
    EXPECT_EQ(Requests().Size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, UnsafeLocation,
                         ::testing::Values("/new path", "/new\tpath", "/new\x01path",
                                           "/new\x7fpath", "/a?q=1 HTTP/1.1"));

// A reply that echoes what the client sent: the error text that the client
// builds from it shows "***" where a secret was.
struct EchoCase {
    std::string name;
    std::string userinfo;      // "user:password@" in the URL, or ""
    std::string token;         // bearer token, or ""
    httplib::Headers headers;  // extra headers
    std::string added;         // a secret added by the client, or ""
    std::string echo;          // the reply body, "{{Header}}" echoed
    std::string hidden;        // must not appear in the error text
    std::string shown;         // must appear in the error text
};

void PrintTo(const EchoCase& c, std::ostream* os) { *os << c.name; }

class EchoedSecrets : public HttpTest, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(EchoedSecrets, AreScrubbedFromErrorTexts) {
    const EchoCase& c = GetParam();
    standin().Script(R"([{"path": "/x", "status": 401, "echo": true, "body": )" +
                     utility::json::Quote(c.echo) + "}]");
    HttpClient http("http://" + c.userinfo + "127.0.0.1:" + std::to_string(standin().port("http")),
                    "");
    if (!c.added.empty()) http.AddSecret(c.added);
    std::string text;
    try {
        if (c.token.empty()) {
            http.GetRequest("/x", c.headers, NoResponse(), OnResponse(), false);
        } else {
            Get(http, "/x", c.token);
        }
        FAIL();
    } catch (const TestError& e) {
        text = e.what();
    }
    EXPECT_EQ(text.find(c.hidden), std::string::npos) << text;
    EXPECT_NE(text.find(c.shown), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Table, EchoedSecrets,
                         ::testing::Values(EchoCase{"Bearer",
                                                    "",
                                                    "t0k3n-value",
                                                    {},
                                                    "",
                                                    "got {{Authorization}}",
                                                    "t0k3n-value",
                                                    "got Bearer ***"},
                                           // base64("alice:pa55word") is what the header carries
                                           EchoCase{"Basic",
                                                    "alice:pa55word@",
                                                    "",
                                                    {},
                                                    "",
                                                    "got {{Authorization}}",
                                                    "YWxpY2U6cGE1NXdvcmQ=",
                                                    "got Basic ***"},
                                           EchoCase{"ApiKey",
                                                    "",
                                                    "",
                                                    {{"X-Api-Key", "k3y-value"}},
                                                    "",
                                                    "got {{X-Api-Key}}",
                                                    "k3y-value",
                                                    "got ***"},
                                           EchoCase{"Added",
                                                    "",
                                                    "",
                                                    {{"X-Session", "sess-123"}},
                                                    "sess-123",
                                                    "got {{X-Session}}",
                                                    "sess-123",
                                                    "got ***"},
                                           // not a credential: shown as sent
                                           EchoCase{"Plain",
                                                    "",
                                                    "",
                                                    {{"X-Request-Id", "rid-42"}},
                                                    "",
                                                    "got {{X-Request-Id}}",
                                                    "***",
                                                    "got rid-42"}),
                         [](const ::testing::TestParamInfo<EchoCase>& info) {
                             return info.param.name;
                         });

TEST_F(HttpTest, PlainRequestsGoThroughTheProxy) {
    standin().Script(R"([{"path": "/p", "body": "via proxy"}])");
    HttpClient http(standin().url("http"), "127.0.0.1:" + std::to_string(standin().port("proxy")));
    EXPECT_EQ(Get(http, "/p"), "via proxy");
    auto log = standin().ProxyLog();
    ASSERT_EQ(log.Size(), 1u);
    EXPECT_FALSE(log[0]["proxy_authorization"].GetBool());
}

TEST_F(HttpTest, ProxyCredentialsAreSentToTheProxy) {
    standin().Script(R"([{"path": "*", "body": "ok"}])");
    const std::string port = std::to_string(standin().port("auth_proxy"));
    HttpClient http(standin().url("http"), "http://proxyuser:proxysecret@127.0.0.1:" + port);
    EXPECT_EQ(Get(http, "/p", "tok"), "ok");
    HttpClient tls(standin().url("https"), "http://proxyuser:proxysecret@127.0.0.1:" + port);
    EXPECT_EQ(Get(tls, "/q"), "ok");
    auto log = standin().ProxyLog();
    ASSERT_EQ(log.Size(), 2u);
    EXPECT_TRUE(log[0]["authorized"].GetBool());
    EXPECT_STREQ(log[1]["method"].GetString(), "CONNECT");
    EXPECT_TRUE(log[1]["authorized"].GetBool());
    // The proxy strips its own header; the service sees only its token.
    auto r = Requests();
    EXPECT_EQ(Standin::Header(r[0], "Proxy-Authorization"), "");
    EXPECT_EQ(Standin::Header(r[0], "Authorization"), "Bearer tok");
    EXPECT_TRUE(r[1]["tls"].GetBool());
}

TEST_F(HttpTest, WrongProxyCredentialsGiveTheProxyStatus) {
    const std::string port = std::to_string(standin().port("auth_proxy"));
    HttpClient http(standin().url("http"), "http://proxyuser:wrong@127.0.0.1:" + port);
    try {
        Get(http, "/p");
        FAIL();
    } catch (const TestError& e) {
        EXPECT_EQ(e.code, 407);
        EXPECT_NE(std::string(e.what()).find("Proxy Authentication Required"), std::string::npos);
    }
    EXPECT_EQ(Requests().Size(), 0u);
}

TEST_F(HttpTest, TlsAgainstTheTestCaSucceeds) {
    standin().Script(R"([{"path": "/secure", "body": "tls ok"}])");
    HttpClient http(standin().url("https"), "");
    EXPECT_EQ(Get(http, "/secure", "tok"), "tls ok");
    auto r = Requests();
    EXPECT_TRUE(r[0]["tls"].GetBool());
    EXPECT_EQ(Standin::Header(r[0], "Authorization"), "Bearer tok");
}

TEST_F(HttpTest, TlsFailuresAreReportedAndNothingIsSent) {
    for (const char* kind : {"https_untrusted", "https_wrong_host"}) {
        HttpClient http(standin().url(kind), "");
        try {
            Get(http, "/secure", "tok");
            FAIL() << kind;
        } catch (const TestError& e) {
            EXPECT_STREQ(e.what(), "SSL certificate verification failed") << kind;
            EXPECT_EQ(e.code, -1);
        }
    }
    EXPECT_EQ(Requests().Size(), 0u);
}

TEST_F(HttpTest, MultipartUploadFailuresArePlainRuntimeErrors) {
    standin().Script(R"([{"path": "/upload", "body": "stored", "times": 1},
                         {"path": "/upload", "status": 500}])");
    HttpClient http(standin().url("http"), "");
    httplib::MultipartFormDataItems items{{"file", "1 2 3", "problem.txt", "text/plain"}};
    EXPECT_EQ(http.MultipartPostRequest("/upload", items, "u", "p", false, false), "stored");
    auto r = Requests();
    EXPECT_NE(std::string(r[0]["body"].GetString()).find("1 2 3"), std::string::npos);
    EXPECT_EQ(Standin::Header(r[0], "Authorization"), "Basic dTpw");
    try {
        http.MultipartPostRequest("/upload", items, "", "", false, false);
        FAIL();
    } catch (const ClientError&) {
        FAIL() << "not a client error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "500: Internal Server Error");
    }
    HttpClient refused(standin().url("refused"), "");
    EXPECT_THROW(
        {
            try {
                refused.MultipartPostRequest("/upload", items, "", "", false, false);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Connection failed");
                throw;
            }
        },
        std::runtime_error);
}

// ---- dumps ----------------------------------------------------------------

std::vector<std::string> g_warnings;
void RecordWarning(WarningKind, const std::string& message) { g_warnings.push_back(message); }

TEST(Dumps, WriteDataFileTruncatesAndWritesAllBytes) {
    const std::string name = ::testing::TempDir() + "dump.bin";
    WriteDataFile(name, std::string(1000, 'z'));
    const std::string data("a\0b\n", 4);
    WriteDataFile(name, data);
    std::ifstream in(name, std::ios::binary);
    std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, data);
}

TEST(Dumps, AFileThatCannotBeWrittenNamesTheFile) {
    const std::string name = "/nonexistent-dir/request.json";
    try {
        WriteDataFile(name, "{}");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Failed to write file: " + name);
    }
    EXPECT_THROW(WriteRequestDump(name, "{}", Secrets()), std::runtime_error);
    EXPECT_NO_THROW(WriteRequestDump(std::nullopt, "{}", Secrets()));
    EXPECT_NO_THROW(WriteRequestDump(std::string(), "{}", Secrets()));
}

TEST(Dumps, AResponseDumpFailureWarnsInsteadOfThrowing) {
    g_warnings.clear();
    WarningSink previous = SetWarningSink(&RecordWarning);
    WriteResponseDump(std::string("/nonexistent-dir/response.json"), "{\"energies\": [1]}",
                      Secrets());
    SetWarningSink(previous);
    ASSERT_EQ(g_warnings.size(), 1u);
    EXPECT_EQ(g_warnings[0], "Failed to write file: /nonexistent-dir/response.json");
}

TEST(Dumps, HoldNoSecret) {
    Secrets secrets;
    secrets.Add("t0ken").AddBasic("bob", "hunter2");
    const std::string request = ::testing::TempDir() + "request.json";
    const std::string response = ::testing::TempDir() + "response.json";
    WriteRequestDump(request, R"({"token": "t0ken", "x": 1})", secrets);
    WriteResponseDump(response, R"({"echo": "Basic Ym9iOmh1bnRlcjI=", "pw": "hunter2"})", secrets);
    auto read = [](const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(read(request), R"({"token": "***", "x": 1})");
    EXPECT_EQ(read(response), R"({"echo": "Basic ***", "pw": "***"})");
}

}  // namespace
}  // namespace tarvok::client
