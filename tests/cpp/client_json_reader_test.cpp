#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "client/json_reader.hpp"

namespace tarvok::client {
namespace {

rapidjson::Document Parse(const char* text) {
    rapidjson::Document d;
    d.Parse(text);
    EXPECT_FALSE(d.HasParseError()) << text;
    return d;
}

TEST(JsonReader, Strings) {
    EXPECT_EQ(GetMemberString(Parse(R"({"message": "busy"})"), "message", ""), "busy");
    EXPECT_EQ(GetMemberString(Parse(R"({"message": 5})"), "message", ""), "");
    EXPECT_EQ(GetMemberString(Parse(R"({"message": "a\u0000b"})"), "message", ""), "a");
    EXPECT_EQ(GetMemberString(Parse(R"({"Message": "x"})"), "message", "dflt"), "dflt");
    EXPECT_EQ(GetMemberString(Parse(R"({"m": "first", "m": "second"})"), "m", ""), "first");
}

struct IntCase {
    const char* json;
    int expected;
};

class JsonReaderInt : public ::testing::TestWithParam<IntCase> {};

TEST_P(JsonReaderInt, OnlyThirtyTwoBitIntegers) {
    EXPECT_EQ(GetMemberInt(Parse(GetParam().json), "code", -99), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, JsonReaderInt,
                         ::testing::Values(IntCase{R"({"code": 429})", 429},
                                           IntCase{R"({"code": -2147483648})", -2147483648},
                                           IntCase{R"({"code": 429.0})", -99},
                                           IntCase{R"({"code": 3000000000})", -99},
                                           IntCase{R"({"code": "429"})", -99},
                                           IntCase{R"({"code": 1e2})", -99},
                                           IntCase{R"({})", -99}));

TEST(JsonReader, Bools) {
    EXPECT_TRUE(GetMemberBool(Parse(R"({"ok": true})"), "ok", false));
    EXPECT_FALSE(GetMemberBool(Parse(R"({"ok": false})"), "ok", true));
    EXPECT_TRUE(GetMemberBool(Parse(R"({"ok": 0})"), "ok", true));
    EXPECT_FALSE(GetMemberBool(Parse(R"({"ok": 1})"), "ok", false));
}

TEST(JsonReader, Doubles) {
    EXPECT_EQ(GetMemberDouble(Parse(R"({"time": 12})"), "time", 0.0), 12.0);
    EXPECT_EQ(GetMemberDouble(Parse(R"({"time": 18446744073709551615})"), "time", 0.0),
              18446744073709551615.0);
    EXPECT_EQ(GetMemberDouble(Parse(R"({"time": -1.5e3})"), "time", 0.0), -1500.0);
    EXPECT_EQ(GetMemberDouble(Parse(R"({"time": "12"})"), "time", 7.0), 7.0);
    EXPECT_EQ(GetMemberDouble(Parse(R"({"t": 2})"), "t", std::optional<double>()), 2.0);
    EXPECT_EQ(GetMemberDouble(Parse(R"({})"), "t", std::optional<double>()), std::nullopt);
    EXPECT_EQ(GetMemberDouble(Parse(R"({"t": null})"), "t", std::optional<double>(3.0)), 3.0);
}

TEST(JsonReader, DoubleArrays) {
    EXPECT_EQ(GetMemberDoubleArray(Parse(R"({"a": [1, 2.5, "x", null, -3]})"), "a"),
              (std::vector<double>{1.0, 2.5, 0.0, 0.0, -3.0}));
    EXPECT_TRUE(GetMemberDoubleArray(Parse(R"({"a": 1})"), "a").empty());
    EXPECT_TRUE(GetMemberDoubleArray(Parse(R"({})"), "a").empty());
}

TEST(JsonReader, ADocumentThatIsNoObjectHasNoMembers) {
    for (const char* text : {"[1, 2]", "\"message\"", "5", "null"}) {
        const auto d = Parse(text);
        EXPECT_EQ(GetMemberString(d, "message", "dflt"), "dflt") << text;
        EXPECT_EQ(GetMemberInt(d, "message", 4), 4);
        EXPECT_TRUE(GetMemberBool(d, "message", true));
        EXPECT_EQ(GetMemberDouble(d, "message", 1.5), 1.5);
        EXPECT_TRUE(GetMemberDoubleArray(d, "message").empty());
    }
}

}  // namespace
}  // namespace tarvok::client
