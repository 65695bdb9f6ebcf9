#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "client/json_writer.hpp"

namespace tarvok::client::utility::json {
namespace {

struct DoubleCase {
    double value;
    const char* text;
};

class FormatDoubleTest : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(FormatDoubleTest, WritesTheShortestRoundTripText) {
    const std::string text = FormatDouble(GetParam().value);
    EXPECT_EQ(text, GetParam().text);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), GetParam().value) << "reads back";
}

INSTANTIATE_TEST_SUITE_P(
    Table, FormatDoubleTest,
    ::testing::Values(DoubleCase{0.0, "0.0"}, DoubleCase{-0.0, "0.0"}, DoubleCase{1.0, "1.0"},
                      DoubleCase{100.0, "100.0"}, DoubleCase{-2.5, "-2.5"}, DoubleCase{0.1, "0.1"},
                      DoubleCase{123.456, "123.456"}, DoubleCase{0.5, "0.5"},
                      DoubleCase{0.001234, "0.001234"}, DoubleCase{0.000001, "0.000001"},
                      DoubleCase{1e20, "100000000000000000000.0"}, DoubleCase{1e21, "1e21"},
                      DoubleCase{1e-7, "1e-7"}, DoubleCase{1.5e-7, "1.5e-7"},
                      DoubleCase{1.2345e30, "1.2345e30"},
                      DoubleCase{1.0 / 3.0, "0.3333333333333333"}, DoubleCase{5e-324, "5e-324"},
                      DoubleCase{1.7976931348623157e308, "1.7976931348623157e308"}));

struct FloatCase {
    float value;
    const char* text;
};

class FormatFloatTest : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FormatFloatTest, WritesTheShortestTextThatReadsBackToTheFloat) {
    const std::string text = FormatFloat(GetParam().value);
    EXPECT_EQ(text, GetParam().text);
    EXPECT_EQ(std::strtof(text.c_str(), nullptr), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Table, FormatFloatTest,
                         ::testing::Values(FloatCase{0.5f, "0.5"}, FloatCase{3.0f, "3.0"},
                                           FloatCase{0.1f, "0.1"}, FloatCase{1e-7f, "1e-7"},
                                           FloatCase{-0.0f, "0.0"}, FloatCase{-1.25f, "-1.25"},
                                           FloatCase{16777216.0f, "16777216.0"},
                                           FloatCase{3.4028235e38f, "3.4028235e38"}));

TEST(FormatNumbers, NonFiniteNumbersAreRefused) {
    const double inf = std::numeric_limits<double>::infinity();
    for (double v : {std::nan(""), inf, -inf}) EXPECT_THROW(FormatDouble(v), std::invalid_argument);
    EXPECT_THROW(FormatFloat(std::numeric_limits<float>::quiet_NaN()), std::invalid_argument);
    try {
        FormatDouble(-inf);
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "JSON has no form for the number -inf");
    }
    Object o;
    o.Append("x", std::nan(""));
    EXPECT_THROW(o.Dump(false), std::invalid_argument);
    EXPECT_THROW(o.Dump(true), std::invalid_argument);
}

TEST(FormatNumbers, IntegersIncludingTheExtremes) {
    EXPECT_EQ(FormatInteger(0), "0");
    EXPECT_EQ(FormatInteger(-7), "-7");
    EXPECT_EQ(FormatInteger(std::numeric_limits<int>::min()), "-2147483648");
    EXPECT_EQ(FormatInteger(std::numeric_limits<long long>::min()), "-9223372036854775808");
    EXPECT_EQ(FormatInteger(std::numeric_limits<unsigned long long>::max()),
              "18446744073709551615");
    EXPECT_EQ(FormatInteger(123456789u), "123456789");
}

TEST(Quote, EscapesAsJsonRequires) {
    EXPECT_EQ(Quote("plain"), "\"plain\"");
    EXPECT_EQ(Quote("a\"b\\c/d"), "\"a\\\"b\\\\c/d\"");
    EXPECT_EQ(Quote("\b\f\n\r\t"), "\"\\b\\f\\n\\r\\t\"");
    EXPECT_EQ(Quote(std::string("\x01\x1f\0", 3)), "\"\\u0001\\u001F\\u0000\"");
    EXPECT_EQ(Quote("\x7f"), "\"\x7f\"");
    EXPECT_EQ(Quote("caf\xc3\xa9 \xe2\x82\xac"), "\"caf\xc3\xa9 \xe2\x82\xac\"");
}

TEST(Object, MembersInInsertionOrder) {
    Object o;
    o.Append("timeout", 10LL).Append("num_gpus", 2).Append("sort", true);
    EXPECT_EQ(o.Dump(false), R"({"timeout":10,"num_gpus":2,"sort":true})");
    EXPECT_EQ(o.Dump(true), R"({"timeout":10,"num_gpus":2,"sort":true})");
    EXPECT_EQ(Object().Dump(false), "{}");
    EXPECT_EQ(Object().Dump(true), "{}");
}

TEST(Object, ValueKinds) {
    Object outputs;
    outputs.Append("spins", false);
    Object o;
    const std::string name = "say \"hi\"\n";
    o.Append("outputs", outputs)
        .Append("moved", Object().Append("a", 1))
        .Append("text", name)
        .Append(std::string("literal"), "x")
        .Append(std::string_view("view"), std::string_view("v"))
        .Append("real", 0.1)
        .Append("float", 0.5f)
        .Append("list", std::vector<int>{1, 2, 3})
        .Append("nested", std::vector<std::vector<double>>{{1.0}, {}})
        .Append("arr", std::array<unsigned, 2>{4, 5})
        .Append("names", std::vector<std::string>{"a\tb"})
        .Append("objs", std::vector<Object>{Object().Append("k", 1)})
        .Append("k\"ey", 1)
        .Append("dup", 1)
        .Append("dup", 2);
    EXPECT_EQ(o.Dump(false),
              R"({"outputs":{"spins":false},"moved":{"a":1},"text":"say \"hi\"\n","literal":"x",)"
              R"("view":"v","real":0.1,"float":0.5,"list":[1,2,3],"nested":[[1.0],[]],)"
              R"("arr":[4,5],"names":["a\tb"],"objs":[{"k":1}],"k\"ey":1,"dup":1,"dup":2})");
}

TEST(Object, ValuesAreCopiedAtAppend) {
    Object o;
    {
        std::string text = "before";
        std::vector<int> v{1};
        o.Append("t", text).Append("v", v);
        text = "after";
        v.push_back(2);
    }
    EXPECT_EQ(o.Dump(false), R"({"t":"before","v":[1]})");
}

TEST(Parts, ChunksOfCeilNOverWorkers) {
    using R = std::vector<std::pair<std::size_t, std::size_t>>;
    EXPECT_EQ(detail::PartRanges(10, 4), (R{{0, 3}, {3, 6}, {6, 9}, {9, 10}}));
    EXPECT_EQ(detail::PartRanges(10, 0), (R{{0, 10}}));
    EXPECT_EQ(detail::PartRanges(10, 1), (R{{0, 10}}));
    EXPECT_EQ(detail::PartRanges(3, 8), (R{{0, 1}, {1, 2}, {2, 3}}));
    EXPECT_EQ(detail::PartRanges(0, 4), R{});
    EXPECT_GE(detail::PartCount(), 1u);
}

TEST(Object, ParallelDumpEqualsSequentialForAnyNumberOfParts) {
    Object o;
    for (int i = 0; i < 37; ++i) o.Append("m" + std::to_string(i), i * 0.25);
    const std::string sequential = o.Dump(false);
    for (unsigned workers : {0u, 1u, 2u, 3u, 4u, 16u, 64u})
        EXPECT_EQ(o.DumpWithParts(workers), sequential) << workers;
    EXPECT_EQ(o.Dump(true), sequential);
}

TEST(Object, AWriterErrorPropagatesFromEveryPath) {
    Object o;
    for (int i = 0; i < 10; ++i) o.Append("m" + std::to_string(i), i);
    o.members[7].writer = []() -> std::string {
        throw std::invalid_argument("Poly must be quadratic");
    };
    EXPECT_THROW(o.DumpWithParts(1), std::invalid_argument);
    EXPECT_THROW(o.DumpWithParts(4), std::invalid_argument);
    o.members[7].writer = nullptr;
    EXPECT_THROW(o.DumpWithParts(1), std::bad_function_call);
}

TEST(Serialize, SequentialAndParallelGiveTheSameText) {
    std::vector<std::vector<int>> rows;
    for (int i = 0; i < 1000; ++i) rows.push_back({i, -i, i * i});
    std::string seq;
    Serialize(seq, rows, false);
    std::string par;
    Serialize(par, rows, true);
    EXPECT_EQ(seq, par);
    EXPECT_EQ(seq.substr(0, 24), "[[0,0,0],[1,-1,1],[2,-2,");

    std::map<int, double> terms;  // no random access: each part walks from the start
    for (int i = 0; i < 500; ++i) terms[i] = i / 8.0;
    auto term = [](const std::pair<const int, double>& t) {
        return "[" + FormatInteger(t.first) + "," + FormatDouble(t.second) + "]";
    };
    std::string a;
    std::string b;
    Serialize(a, terms, term, false);
    Serialize(b, terms, term, true);
    EXPECT_EQ(a, b);
}

TEST(Serialize, EmptyElementsLeaveNoGaps) {
    std::vector<int> v(100);
    for (int i = 0; i < 100; ++i) v[i] = i;
    auto odd_only = [](int x) { return x % 2 ? FormatInteger(x) : std::string(); };
    std::string expected = "[";
    for (int i = 1; i < 100; i += 2) expected += (i > 1 ? "," : "") + std::to_string(i);
    expected += "]";
    for (bool parallel : {false, true}) {
        std::string out;
        EXPECT_EQ(Serialize(out, v, odd_only, parallel), expected);
        // Whole parts empty (the first elements) too.
        auto late = [](int x) { return x >= 90 ? FormatInteger(x) : std::string(); };
        std::string tail;
        EXPECT_EQ(Serialize(tail, v, late, parallel), "[90,91,92,93,94,95,96,97,98,99]");
        auto none = [](int) { return std::string(); };
        std::string empty;
        EXPECT_EQ(Serialize(empty, v, none, parallel), "[]");
    }
    std::string out = "prefix";
    EXPECT_EQ(Serialize(out, std::vector<int>{}, true), "prefix[]");
}

TEST(Serialize, ElementDefaults) {
    std::string out;
    Serialize(out, std::vector<unsigned long>{0, 18446744073709551615ul}, false);
    EXPECT_EQ(out, "[0,18446744073709551615]");
    out.clear();
    Serialize(out, std::vector<float>{0.5f, 0.1f}, false);
    EXPECT_EQ(out, "[0.5,0.1]");
    out.clear();
    Serialize(out, std::vector<bool>{true, false}, false);
    EXPECT_EQ(out, "[true,false]");
}

}  // namespace
}  // namespace tarvok::client::utility::json
