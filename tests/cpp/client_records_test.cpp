// Result records and a whole client flow (request dump, interruptible request,
// response dump, decoding) with the loopback client.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "client/warning.hpp"
#include "client_standin.hpp"
#include "client_testclient.hpp"

namespace tarvok::client::testing {
namespace {

static_assert(std::is_base_of_v<IClient<LoopbackClient>, LoopbackClient>);
static_assert(std::is_empty_v<IClient<LoopbackClient>>);
static_assert(std::is_base_of_v<SolutionBase<std::vector<int>, double>, ClientSolution<double>>);

TEST(Records, TimingCallAndWholeMilliseconds) {
    struct Case {
        double seconds;
        double ms;
        long long whole;
    };
    for (const Case& c : {Case{0.0125, 12.5, 12}, Case{1.2349, 1234.9, 1234}, Case{0.0009, 0.9, 0},
                          Case{0.0, 0.0, 0}}) {
        ClientResult<LoopbackClient> r;
        r.timing.execution_time = c.seconds;
        EXPECT_DOUBLE_EQ(r.timing(), c.ms);
        EXPECT_EQ(r.annealing_time_ms(), c.whole) << c.seconds;
    }
}

TEST(Records, ResultsIterateInTheClientsOrder) {
    ClientResult<LoopbackClient> r;
    EXPECT_TRUE(r.empty());
    for (int i = 0; i < 3; ++i) {
        ClientSolution<double> s;
        s.values = {i};
        s.energy = -i;
        s.frequency = 1;
        r.solutions.push_back(s);
    }
    EXPECT_EQ(r.size(), 3u);
    EXPECT_EQ(r[2].values, std::vector<int>{2});
    int k = 0;
    for (const auto& s : r) EXPECT_EQ(s.energy, -(k++));
    const ClientResult<LoopbackClient> copy = r;
    EXPECT_EQ(copy[1].values, std::vector<int>{1});
}

TEST(Records, DecodingKeepsWhatTheReplyHolds) {
    auto r = LoopbackClient::Decode(
        R"({"energies": [1.5, -2, 3], "spins": [[0, 1], [1, 1], [0, 0]], "execution_time": 0.25,
            "time_stamps": [1, 2], "run_info": {"version": "v9", "num_runs": 4},
            "feasibilities": [true]})",
        2);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[2].values, (std::vector<int>{0, 0}));
    EXPECT_EQ(r[1].energy, -2.0);
    EXPECT_EQ(r[1].frequency, 1u);
    EXPECT_EQ(r.timing.execution_time, 0.25);
    EXPECT_EQ(r.timing.time_stamps, (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(r.run_info.version, "v9");
    EXPECT_EQ(r.run_info.num_runs, 4);
    EXPECT_EQ(r.feasibilities.size(), 1u) << "nothing pads the flags";
}

TEST(Records, MissingMembersTakeTheProtocolsDefaults) {
    const auto energies_only = LoopbackClient::Decode(R"({"energies": [1]})", 5);
    ASSERT_EQ(energies_only.size(), 1u);
    EXPECT_TRUE(energies_only[0].values.empty());
    const auto values_only = LoopbackClient::Decode(R"({"spins": [[1]]})", 1);
    ASSERT_EQ(values_only.size(), 1u);
    EXPECT_TRUE(std::isnan(values_only[0].energy));
    const auto empty = LoopbackClient::Decode("{}", 3);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.timing.execution_time, 0.0);
    EXPECT_TRUE(empty.timing.time_stamps.empty());
    EXPECT_EQ(empty.run_info.version, "");
    EXPECT_EQ(empty.run_info.num_runs, 0);
}

struct MalformedCase {
    std::string reply;
    std::size_t num_variables;
    std::string message;
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.reply; }

class MalformedReply : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedReply, RaisesInsteadOfGuessing) {
    const MalformedCase& c = GetParam();
    try {
        LoopbackClient::Decode(c.reply, c.num_variables);
        FAIL() << c.reply;
    } catch (const LoopbackError& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
        EXPECT_EQ(e.code, -1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, MalformedReply,
    ::testing::Values(
        MalformedCase{"not json", 1, "Response json parse failed: Invalid value."},
        MalformedCase{"[1]", 1, "Malformed response: the reply is not an object"},
        MalformedCase{R"({"energies": 1})", 1, "Malformed response: energies is of the wrong kind"},
        MalformedCase{R"({"energies": [1, 2], "spins": [[1]]})", 1,
                      "Malformed response: energies and spins differ in length"},
        MalformedCase{R"({"energies": ["low"]})", 1,
                      "Malformed response: energy 0 is not a number"},
        MalformedCase{R"({"spins": [[1], 1]})", 1, "Malformed response: spins 1 is not a list"},
        // sizes are bounded by the model, both ways
        MalformedCase{R"({"spins": [[1, 0, 1]]})", 2,
                      "Malformed response: spins 0 has 3 values for 2 variables"},
        MalformedCase{R"({"spins": [[1]]})", 2,
                      "Malformed response: spins 0 has 1 values for 2 variables"},
        MalformedCase{R"({"spins": [[0, "1"]]})", 2,
                      "Malformed response: spins 0 holds a value other than 0 or 1"},
        MalformedCase{R"({"spins": [[0, -1]]})", 2,
                      "Malformed response: spins 0 holds a value other than 0 or 1"},
        MalformedCase{R"({"spins": [[0, 2]]})", 2,
                      "Malformed response: spins 0 holds a value other than 0 or 1"},
        MalformedCase{R"({"execution_time": "1.5"})", 1,
                      "Malformed response: execution_time is of the wrong kind"},
        MalformedCase{R"({"time_stamps": [1, null]})", 1,
                      "Malformed response: a time stamp is not a number"},
        MalformedCase{R"({"run_info": {"version": 9}})", 1,
                      "Malformed response: version is of the wrong kind"},
        MalformedCase{R"({"run_info": {"num_runs": -1}})", 1,
                      "Malformed response: num_runs is negative"},
        MalformedCase{R"({"energies": [1], "feasibilities": [true, true]})", 1,
                      "Malformed response: more feasibility flags than solutions"},
        MalformedCase{R"({"energies": [1], "feasibilities": [1]})", 1,
                      "Malformed response: a feasibility flag is not a bool"}));

std::vector<std::string> g_warnings;
void RecordWarning(WarningKind, const std::string& m) { g_warnings.push_back(m); }

class ClientFlow : public ::testing::Test {
protected:
    void SetUp() override {
        Standin::Get().Reset();
        client.url.setter(Standin::Get().url("http", "/api/"));
        client.token.setter("s3cret-token");
        poly.Accumulate(Binary{0, 1}, -1.0);
        poly.Accumulate(Binary::Single(1), 0.5);
    }
    LoopbackClient client;
    Poly<Binary, double> poly;
    const std::string answer = R"({"energies": [-0.5], "spins": [[1, 1]], "execution_time": 0.1})";
};

TEST_F(ClientFlow, SolveSendsTheModelAndDecodesTheAnswer) {
    Standin::Get().Script(R"([{"path": "/api/solve", "method": "POST", "body": )" +
                          utility::json::Quote(answer) + "}]");
    client.parameters.num_outputs.setter(2);
    auto r = client.Solve(poly);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].values, (std::vector<int>{1, 1}));
    EXPECT_EQ(r.annealing_time_ms(), 100);
    auto sent = Standin::Get().Requests();
    EXPECT_EQ(Standin::Header(sent[0], "Authorization"), "Bearer s3cret-token");
    EXPECT_EQ(Standin::Header(sent[0], "Accept-Encoding"), "gzip");
    rapidjson::Document body;
    body.Parse(sent[0]["body"].GetString());
    ASSERT_TRUE(body.IsObject());
    EXPECT_EQ(body["poly"].Size(), 2u);
    EXPECT_EQ(body["parameters"]["num_outputs"].GetInt(), 2);
}

TEST_F(ClientFlow, ANonFiniteCoefficientIsRefusedBeforeAnythingIsSent) {
    poly.Accumulate(Binary::Single(3), std::numeric_limits<double>::infinity());
    EXPECT_THROW(client.Solve(poly), std::invalid_argument);
    EXPECT_EQ(Standin::Get().Requests().Size(), 0u);
}

TEST_F(ClientFlow, DumpsHoldTheExactBodies) {
    Standin::Get().Script(R"([{"path": "/api/solve", "body": )" + utility::json::Quote(answer) +
                          "}]");
    const std::string req = ::testing::TempDir() + "req.json";
    const std::string res = ::testing::TempDir() + "res.json";
    client.write_request_data.setter(req);
    client.write_response_data.setter(res);
    client.Solve(poly);
    auto read = [](const std::string& name) {
        std::ifstream in(name);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(read(req), Standin::Get().Requests()[0]["body"].GetString());
    EXPECT_EQ(read(res), answer);
    EXPECT_EQ(read(req).find("s3cret-token"), std::string::npos);
}

TEST_F(ClientFlow, AFailedRequestDumpSendsNothing) {
    client.write_request_data.setter("/nonexistent-dir/req.json");
    try {
        client.Solve(poly);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Failed to write file: /nonexistent-dir/req.json");
    }
    EXPECT_EQ(Standin::Get().Requests().Size(), 0u);
}

TEST_F(ClientFlow, AFailedResponseDumpKeepsTheResultAndWarns) {
    Standin::Get().Script(R"([{"path": "/api/solve", "body": )" + utility::json::Quote(answer) +
                          "}]");
    client.write_response_data.setter("/nonexistent-dir/res.json");
    g_warnings.clear();
    WarningSink previous = SetWarningSink(&RecordWarning);
    auto r = client.Solve(poly);
    SetWarningSink(previous);
    EXPECT_EQ(r.size(), 1u);
    ASSERT_EQ(g_warnings.size(), 1u);
    EXPECT_EQ(g_warnings[0], "Failed to write file: /nonexistent-dir/res.json");
}

TEST_F(ClientFlow, ServiceErrorsUseTheClientsOwnType) {
    Standin::Get().Script(
        R"([{"path": "/api/solve", "status": 500, "body": "{\"error\": \"no gpu\"}", "times": 1},
                              {"path": "/api/solve", "status": 500, "body": "{}", "times": 1},
                              {"path": "/api/solve", "status": 502, "body": "<html>"}])");
    for (const char* expected : {"no gpu", "500", "502: Bad Gateway"}) {
        try {
            client.Solve(poly);
            FAIL();
        } catch (const LoopbackError& e) {
            EXPECT_STREQ(e.what(), expected);
        }
    }
}

TEST_F(ClientFlow, AReplyBeyondTheModelIsRefused) {
    Standin::Get().Script(
        R"([{"path": "/api/solve", "body": "{\"energies\": [0], \"spins\": [[1, 1, 1]]}"}])");
    try {
        client.Solve(poly);
        FAIL();
    } catch (const LoopbackError& e) {
        EXPECT_STREQ(e.what(), "Malformed response: spins 0 has 3 values for 2 variables");
    }
}

TEST_F(ClientFlow, VersionIsAGet) {
    Standin::Get().Script(
        R"([{"path": "/api/version", "method": "GET", "body": "{\"version\": \"1.2\"}"}])");
    EXPECT_EQ(client.Version(), "1.2");
    EXPECT_EQ(client.NumBits(), 4096u);
}

}  // namespace
}  // namespace tarvok::client::testing
