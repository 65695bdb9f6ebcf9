#include "client/client_error.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvok::client {
namespace {

rapidjson::Document Parse(const std::string& text) {
    rapidjson::Document d;
    d.Parse(text.c_str());
    return d;
}

TEST(CodedError, EmptyMessageFallsBackToTheCode) {
    EXPECT_STREQ(ABSError("", 404).what(), "404");
    EXPECT_STREQ(KestranyError("", -1).what(), "-1");
    EXPECT_STREQ(NECError("", 503).what(), "503");
    const ABSError kept("Connection failed", -1);
    EXPECT_STREQ(kept.what(), "Connection failed");
    EXPECT_EQ(kept.code, -1);
    // The Fujitsu generations are coded errors too, from a message and a code.
    EXPECT_TRUE((std::is_base_of_v<CodedClientError<FujitsuDA3Error>, FujitsuDA3Error>));
    const FujitsuDA4Error none("", 0);
    EXPECT_STREQ(none.what(), "0");
    EXPECT_EQ(none.code, 0);
    EXPECT_STREQ(FujitsuDAError("busy", 503).what(), "busy");
}

TEST(ErrorFamily, EveryMemberIsAClientErrorAndARuntimeError) {
    auto is_family = [](auto&& e) {
        try {
            throw e;
        } catch (const ClientError& c) {
            return std::string(c.what());
        }
    };
    EXPECT_EQ(is_family(FujitsuDARequestLimitError()), "Exceed limit of number of request.");
    EXPECT_EQ(is_family(FujitsuDA3InvalidJobIdError()), "Invalid job ID was used in the request.");
    EXPECT_EQ(is_family(FujitsuDA4JobMissingError()), "Missing the waiting job.");
    EXPECT_EQ(is_family(ToshibaSqbm2ClientNoResultError()), "no result");
    EXPECT_EQ(is_family(GurobiLoadError("cannot load", -1)), "cannot load");
    EXPECT_TRUE((std::is_base_of_v<std::runtime_error, ClientError>));
}

TEST(ErrorFamily, GenerationsDoNotCatchEachOther) {
    EXPECT_FALSE((std::is_base_of_v<FujitsuDARequestLimitError, FujitsuDA3RequestLimitError>));
    bool caught_by_own = false;
    try {
        try {
            throw FujitsuDA3RequestLimitError();
        } catch (const FujitsuDARequestLimitError&) {
            FAIL() << "DA caught DA3";
        }
    } catch (const FujitsuDA3RequestLimitError&) {
        caught_by_own = true;
    }
    EXPECT_TRUE(caught_by_own);
}

struct BodyCase {
    std::string body;
    std::string message;
};

class FujitsuBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(FujitsuBody, MessageFromTheJsonBody) {
    const FujitsuDAError e(Parse(GetParam().body), 400);
    EXPECT_EQ(std::string(e.what()), GetParam().message);
    EXPECT_EQ(e.code, 400);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FujitsuBody,
    ::testing::Values(
        BodyCase{R"({"error": {"code": "E1", "title": "Bad Request", "message": "bad"}})",
                 "E1 Bad Request: bad"},
        BodyCase{R"({})", "no error message"}, BodyCase{R"([1, 2])", ""},
        BodyCase{R"({"message": "plain"})", "plain"}, BodyCase{R"({"message": 7})", ""},
        BodyCase{
            R"({"message": [{"message": "m", "method": "POST", "detail": "d", "time": "t"}, 3]})",
            "message: m, method: POST, detail: d, time: t\n"
            "message: , method: , detail: , time: \n"}));

struct FailureCase {
    std::string body;
    std::string kind;
    std::string message;
};

class FujitsuFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FujitsuFailure, DecidesTheErrorKind) {
    const FailureCase& c = GetParam();
    try {
        ThrowFujitsuFailure<FujitsuDAError, FujitsuDARequestLimitError, FujitsuDAInvalidJobIdError>(
            400, "Bad Request", c.body);
    } catch (const FujitsuDARequestLimitError& e) {
        EXPECT_EQ(c.kind, "limit");
        EXPECT_EQ(std::string(e.what()), c.message);
    } catch (const FujitsuDAInvalidJobIdError& e) {
        EXPECT_EQ(c.kind, "job");
        EXPECT_EQ(std::string(e.what()), c.message);
    } catch (const FujitsuDAError& e) {
        EXPECT_EQ(c.kind, "coded");
        EXPECT_EQ(std::string(e.what()), c.message);
        EXPECT_EQ(e.code, 400);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FujitsuFailure,
    ::testing::Values(
        FailureCase{"not json", "coded", "400: Bad Request"},
        FailureCase{R"({"message": [{"message": "Exceed limit of number of request."}]})", "limit",
                    "Exceed limit of number of request."},
        FailureCase{R"({"message": [{"message": "Exceed limit of number of request. "}]})", "coded",
                    "message: Exceed limit of number of request. , method: , detail: , time: \n"},
        FailureCase{R"j({"message": [{"message": "Error: Invalid job ID. (abc)"}]})j", "job",
                    "Invalid job ID was used in the request."},
        FailureCase{R"({"message": []})", "coded", ""},
        FailureCase{R"({"error": {"code": "E2", "title": "T", "message": "m"}})", "coded",
                    "E2 T: m"}));

TEST(JsonBodyErrors, FujitsuJobAndHitachi) {
    const FujitsuDAJobError job(Parse(R"({"code": 12, "message": "job failed"})"));
    EXPECT_STREQ(job.what(), "job failed");
    EXPECT_EQ(job.code, 12);
    const FujitsuDAJobError bare(Parse("{}"));
    EXPECT_STREQ(bare.what(), "");
    EXPECT_EQ(bare.code, 0);
    EXPECT_STREQ(HitachiCMOSError(Parse(R"({"message": "busy"})"), 503).what(), "busy");
    const HitachiCMOSError none(Parse("{}"), 503);
    EXPECT_STREQ(none.what(), "503");
    EXPECT_EQ(none.code, 503);
}

TEST(JsonBodyErrors, NecMessages) {
    EXPECT_EQ(NECErrorBodyMessage(Parse(R"({"code": "E9", "message": "down"})"), 500), "E9: down");
    EXPECT_EQ(NECErrorBodyMessage(Parse(R"({"code": "", "message": "down"})"), 500), "down");
    EXPECT_EQ(NECErrorBodyMessage(Parse(R"({"message": "down"})"), 500), "down");
    EXPECT_EQ(NECErrorBodyMessage(Parse(R"({})"), 500), "500");
}

}  // namespace
}  // namespace tarvok::client
