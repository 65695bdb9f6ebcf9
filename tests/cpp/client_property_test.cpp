#include <gtest/gtest.h>

#include <string>

#include "client_testclient.hpp"

namespace tarvok::client::testing {
namespace {

TEST(Property, OptionalSettingsStartUnsetAndStayOutOfRequests) {
    LoopbackClient c;
    EXPECT_FALSE(c.parameters.num_outputs.getter().has_value());
    EXPECT_FALSE(c.parameters.timeout.getter().has_value());
    EXPECT_EQ(c.parameters.ToJson().Dump(false), R"({"mode":"COMPLETE"})");
}

TEST(Property, SetValuesAppearInTheRequestInTheBuildersOrder) {
    LoopbackClient c;
    c.parameters.solver.setter("qap");
    c.parameters.gamma.setter(0.1f);
    c.parameters.beta.setter(0.1);
    c.parameters.timeout.setter(Milliseconds(1500));
    c.parameters.prefer.setter(Prefer::Speed);
    EXPECT_EQ(
        c.parameters.ToJson().Dump(false),
        R"({"timeout":1500,"beta":0.1,"gamma":0.1,"prefer":"speed","mode":"COMPLETE","solver":"qap"})");
}

struct Refusal {
    std::function<void(LoopbackClient&)> set;
    std::string message;
};

TEST(Property, RefusedValuesNameTheSettingAndChangeNothing) {
    const std::vector<Refusal> cases{
        {[](LoopbackClient& c) { c.parameters.num_outputs.setter(-1); },
         "num_outputs must be >= 0"},
        {[](LoopbackClient& c) { c.parameters.timeout.setter(Milliseconds(-1)); },
         "time_out must be >= 0"},
        {[](LoopbackClient& c) { c.parameters.maxwait.setter(Seconds(-0.5)); },
         "maxwait must be >= 0"},
        {[](LoopbackClient& c) { c.parameters.shots.setter(0); }, "shots must be > 0"},
        {[](LoopbackClient& c) { c.parameters.solver.setter("TSP"); },
         "solver is not appropriately chosen"},
        {[](LoopbackClient& c) { c.url.setter(""); }, "url is empty"},
    };
    for (const Refusal& r : cases) {
        LoopbackClient c;
        const std::string before = c.parameters.ToJson().Dump(false);
        try {
            r.set(c);
            FAIL() << r.message;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), r.message);
        }
        EXPECT_EQ(c.parameters.ToJson().Dump(false), before);
        EXPECT_EQ(c.url.getter(), "http://127.0.0.1:1/");
    }
    LoopbackClient c;
    c.parameters.num_outputs.setter(0);
    EXPECT_THROW(c.parameters.num_outputs.setter(-5), std::invalid_argument);
    EXPECT_EQ(c.parameters.num_outputs.getter(), 0) << "a refused value keeps the last good one";
}

TEST(Property, CopiesAreIndependentAndTheirAccessorsStayBound) {
    LoopbackClient a;
    a.parameters.num_outputs.setter(3);
    a.token.setter("first");
    LoopbackClient b(a);
    a.parameters.num_outputs.setter(4);
    b.token.setter("second");
    EXPECT_EQ(b.parameters.num_outputs.getter(), 3);
    EXPECT_EQ(a.token.getter(), "first");
    EXPECT_EQ(b.token.getter(), "second");
    EXPECT_EQ(b.values.token, "second");

    LoopbackClient moved(std::move(b));
    moved.parameters.num_outputs.setter(9);
    EXPECT_EQ(moved.values.token, "second");
    EXPECT_EQ(moved.parameters.values.num_outputs, 9);

    LoopbackClient assigned;
    assigned = a;
    assigned.parameters.beta.setter(2.0);
    EXPECT_FALSE(a.parameters.values.beta.has_value());
    EXPECT_EQ(assigned.parameters.values.num_outputs, 4) << "an engaged source engages";
    LoopbackClient empty;
    assigned = empty;
    EXPECT_FALSE(assigned.parameters.values.num_outputs.has_value()) << "an empty source empties";
}

TEST(NameTables, FoldingAndLookups) {
    EXPECT_EQ(ValueOfName(PreferNames(), "SpEeD", NameCase::Lower), Prefer::Speed);
    EXPECT_EQ(ValueOfName(ModeNames(), "quick", NameCase::Upper), Mode::Quick);
    EXPECT_EQ(NameOfValue(PreferNames(), Prefer::Auto), "auto");
    try {
        ValueOfName(PreferNames(), "fast", NameCase::Lower);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "bimap<>: invalid key");
    }
    EXPECT_THROW(NameOfValue(PreferNames(), static_cast<Prefer>(7)), std::out_of_range);
}

TEST(Validators, Bounds) {
    auto between = Between(1, 3600, "time_limit_sec must be between 1 and 3600");
    EXPECT_NO_THROW(between(1));
    EXPECT_NO_THROW(between(3600));
    EXPECT_THROW(between(0), std::invalid_argument);
    EXPECT_THROW(between(3601), std::invalid_argument);
    auto one_of = OneOf<unsigned>({0, 1}, "internal_penalty must be 0 or 1");
    EXPECT_NO_THROW(one_of(1));
    EXPECT_THROW(one_of(2), std::invalid_argument);
}

TEST(Property, ASetterMayNormalise) {
    std::string stored = "x";
    RequiredProperty<std::string> url = BindRequired<std::string>(
        stored, NotEmpty("url is empty"),
        [](const std::string& v) { return v.back() == '/' ? v : v + "/"; });
    url.setter("http://h");
    EXPECT_EQ(url.getter(), "http://h/");
    url.setter("http://g/");
    EXPECT_EQ(stored, "http://g/");
}

}  // namespace
}  // namespace tarvok::client::testing
