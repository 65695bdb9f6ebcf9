#include <gtest/gtest.h>

#include <string>

#include "client/http_client.hpp"
#include "client/secrets.hpp"

namespace tarvok::client {
namespace {

struct UrlCase {
    std::string url;
    UrlParts parts;
};

class ParseUrlAccepts : public ::testing::TestWithParam<UrlCase> {};

TEST_P(ParseUrlAccepts, SplitsIntoParts) {
    const UrlCase& c = GetParam();
    const UrlParts p = ParseUrl(c.url);
    EXPECT_EQ(p.scheme, c.parts.scheme);
    EXPECT_EQ(p.host, c.parts.host);
    EXPECT_EQ(p.port, c.parts.port);
    EXPECT_EQ(p.path, c.parts.path);
    EXPECT_EQ(p.user, c.parts.user);
    EXPECT_EQ(p.password, c.parts.password);
}

// fields: scheme, host, port, path, user, password
INSTANTIATE_TEST_SUITE_P(
    Table, ParseUrlAccepts,
    ::testing::Values(
        UrlCase{"example.com", {"http", "example.com", "80", "", "", ""}},
        UrlCase{"https://example.com/a/b/", {"https", "example.com", "443", "/a/b", "", ""}},
        UrlCase{"https://example.com/", {"https", "example.com", "443", "", "", ""}},
        UrlCase{"http://alice:s3cret@example.com:8080/v1",
                {"http", "example.com", "8080", "/v1", "alice", "s3cret"}},
        // A user without ":" and a password is not user information.
        UrlCase{"http://alice@example.com:81/x", {"http", "alice@example.com", "81", "/x", "", ""}},
        UrlCase{"127.0.0.1:9000", {"http", "127.0.0.1", "9000", "", "", ""}},
        UrlCase{"https://h:1/a/b/c", {"https", "h", "1", "/a/b/c", "", ""}}));

struct BadUrl {
    std::string url;
    std::string message;
};

class ParseUrlRefuses : public ::testing::TestWithParam<BadUrl> {};

TEST_P(ParseUrlRefuses, WithTheTextShownWithoutItsPassword) {
    try {
        ParseUrl(GetParam().url);
        FAIL() << "accepted " << GetParam().url;
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseUrlRefuses,
    ::testing::Values(
        BadUrl{"ftp://example.com", "Invalid URL: ftp://example.com"},
        BadUrl{"HTTP://example.com", "Invalid URL: HTTP://example.com"},
        BadUrl{"http://example.com/solve?x=1", "Invalid URL: http://example.com/solve?x=1"},
        BadUrl{"http://example.com:80a/", "Invalid URL: http://example.com:80a/"},
        BadUrl{"http://example.com/a//", "Invalid URL: http://example.com/a//"},
        BadUrl{"", "Invalid URL: "}, BadUrl{"http://[::1]:80/", "Invalid URL: http://[::1]:80/"},
        // credentials never reach the message
        BadUrl{"ftp://alice:s3cret@example.com/x", "Invalid URL: ftp://alice:***@example.com/x"},
        BadUrl{"https://alice:s3cret@example.com/x?q",
               "Invalid URL: https://alice:***@example.com/x?q"},
        BadUrl{"https://alice:se/cr#et@example.com?",
               "Invalid URL: https://alice:***@example.com?"},
        BadUrl{"ftp://tok3n@example.com", "Invalid URL: ftp://***@example.com"}));

struct RedactCase {
    std::string text;
    std::string shown;
};

void PrintTo(const RedactCase& c, std::ostream* os) { *os << c.text; }

class RedactUrlTable : public ::testing::TestWithParam<RedactCase> {};

TEST_P(RedactUrlTable, HidesThePasswordWhereverTheTextComesFrom) {
    EXPECT_EQ(RedactUrl(GetParam().text), GetParam().shown);
    EXPECT_EQ(GetParam().shown.find("s3cret"), std::string::npos) << "bad table row";
}

INSTANTIATE_TEST_SUITE_P(
    Table, RedactUrlTable,
    ::testing::Values(
        RedactCase{"https://example.com/a", "https://example.com/a"}, RedactCase{"", ""},
        RedactCase{"user:s3cret@proxy:3128", "user:***@proxy:3128"},
        RedactCase{"https://alice:s3cret@example.com/x", "https://alice:***@example.com/x"},
        RedactCase{"git+ssh://alice:s3cret@example.com", "git+ssh://alice:***@example.com"},
        // no scheme, but "://" later: in the path, the query or the password
        RedactCase{"alice:s3cret@proxy:3128/go?next=http://example.com",
                   "alice:***@proxy:3128/go?next=http://example.com"},
        RedactCase{"alice:pa://s3cret@proxy", "alice:***@proxy"},
        RedactCase{"s3cret@proxy/?u=https://example.com", "***@proxy/?u=https://example.com"},
        // not a scheme: it must start with a letter and hold no ":" or "@"
        RedactCase{"1a://alice:s3cret@h", "1a:***@h"}, RedactCase{"u:s3cret@h://x", "u:***@h://x"},
        // "://" in the query of a URL with a scheme
        RedactCase{"https://alice:s3cret@example.com/?r=ftp://x",
                   "https://alice:***@example.com/?r=ftp://x"},
        RedactCase{"http://example.com/?r=https://bob:s3cret@evil",
                   "http://example.com/?r=https:***@evil"}));

TEST(Secrets, ScrubEveryOccurrenceLongestFirst) {
    Secrets s;
    s.Add("abc").Add("").Add("xabcx").Add("abc");
    EXPECT_EQ(s.Scrub("abc xabcx abcabc"), "*** *** ******");
    EXPECT_EQ(s.Scrub("nothing"), "nothing");
    EXPECT_TRUE(Secrets().empty());
    EXPECT_EQ(Secrets().Scrub("abc"), "abc");
}

TEST(Secrets, BasicCredentialsInBothForms) {
    EXPECT_EQ(Secrets::Base64(""), "");
    EXPECT_EQ(Secrets::Base64("a"), "YQ==");
    EXPECT_EQ(Secrets::Base64("ab"), "YWI=");
    EXPECT_EQ(Secrets::Base64("abc"), "YWJj");
    EXPECT_EQ(Secrets::Base64("u:p"), "dTpw");
    EXPECT_EQ(Secrets::Base64(std::string("\xff\xfe", 2)), "//4=");
    Secrets s;
    s.AddBasic("alice", "s3cret");
    EXPECT_EQ(s.Scrub("Basic YWxpY2U6czNjcmV0 alice s3cret"), "Basic *** alice ***");
    Secrets none;
    none.AddBasic("alice", "");
    EXPECT_TRUE(none.empty()) << "no password, nothing secret";
}

TEST(Secrets, OfAUrl) {
    Secrets s;
    AddUrlSecrets(s, "https://alice:s3cret@example.com/x");
    AddUrlSecrets(s, "socks5://bob:hunter2@proxy:1080");  // refused: never sent
    AddUrlSecrets(s, "https://example.com");
    EXPECT_EQ(s.Scrub("s3cret YWxpY2U6czNjcmV0 hunter2"), "*** *** hunter2");
}

TEST(HttpClient, BaseAndBasePath) {
    struct Case {
        std::string url, base, base_path;
    };
    for (const Case& c :
         {Case{"example.com", "http://example.com:80", ""},
          Case{"https://example.com/a/b/", "https://example.com:443", "/a/b"},
          Case{"https://example.com/", "https://example.com:443", ""},
          Case{"http://u:p@example.com:8080/v1", "http://example.com:8080", "/v1"}}) {
        HttpClient http(c.url, "");
        EXPECT_EQ(http.base(), c.base) << c.url;
        EXPECT_EQ(http.base_path(), c.base_path) << c.url;
    }
}

TEST(HttpClient, RefusesABadProxyWithoutShowingItsPassword) {
    try {
        HttpClient http("http://example.com", "socks5://bob:hunter2@proxy:1080");
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid URL: socks5://bob:***@proxy:1080");
    }
}

TEST(HttpClient, ProxyPortOutsideIntRangeIsOutOfRange) {
    EXPECT_THROW(HttpClient("http://example.com", "proxy:99999999999"), std::out_of_range);
}

TEST(ErrorTexts, MapLibraryErrors) {
    EXPECT_STREQ(ErrorText(httplib::Error::Success), "Unknown error");
    EXPECT_STREQ(ErrorText(httplib::Error::Unknown), "Unknown error");
    EXPECT_STREQ(ErrorText(httplib::Error::Connection), "Connection failed");
    EXPECT_STREQ(ErrorText(httplib::Error::Read), "Response error");
    EXPECT_STREQ(ErrorText(httplib::Error::Write), "Request error");
    EXPECT_STREQ(ErrorText(httplib::Error::SSLServerVerification),
                 "SSL certificate verification failed");
    EXPECT_STREQ(ErrorText(httplib::Error::ConnectionTimeout), "Connection timeout");
    EXPECT_STREQ(ErrorText(static_cast<httplib::Error>(99)), "Unknown error");
}

TEST(ErrorTexts, ReasonPhrases) {
    EXPECT_EQ(StatusMessage(404), "Not Found");
    EXPECT_EQ(StatusMessage(503), "Service Unavailable");
    EXPECT_EQ(StatusMessage(504), "Gateway Time-out");
    EXPECT_EQ(StatusMessage(418), "I'm a teapot");
    for (int missing : {306, 421, 425, 0, 999, -1})
        EXPECT_EQ(StatusMessage(missing), "") << missing;
}

TEST(Retry, OnlyAttemptsThatNeverReachedTheServerAreRepeated) {
    for (auto e : {httplib::Error::Connection, httplib::Error::ConnectionTimeout,
                   httplib::Error::SSLConnection, httplib::Error::SSLServerVerification}) {
        int attempts = 0;
        auto r = RequestWithRetry(
            [&] {
                ++attempts;
                return httplib::Result(nullptr, e);
            },
            [] { return false; });
        EXPECT_FALSE(r);
        EXPECT_EQ(attempts, 4) << ErrorText(e);
    }
    for (auto e : {httplib::Error::Read, httplib::Error::Write, httplib::Error::Canceled,
                   httplib::Error::Unknown, httplib::Error::Compression}) {
        int attempts = 0;
        RequestWithRetry(
            [&] {
                ++attempts;
                return httplib::Result(nullptr, e);
            },
            [] { return false; });
        EXPECT_EQ(attempts, 1) << ErrorText(e);
    }
}

TEST(Retry, AStopRequestEndsTheLoopAsCanceled) {
    int attempts = 0;
    auto r = RequestWithRetry(
        [&] {
            ++attempts;
            return httplib::Result(nullptr, httplib::Error::Connection);
        },
        [&] { return attempts == 2; });
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(r.error(), httplib::Error::Canceled);
}

}  // namespace
}  // namespace tarvok::client
