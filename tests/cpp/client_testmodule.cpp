// The test-only extension module `morvane_testclient`: the loopback client
// declared the way every real client is (parameter class, client class, result
// classes from the shared templates), so the Python side of the client
// framework can be tested without any real service.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <exception>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "client/http_client.hpp"
#include "client/python/client_repr.hpp"
#include "client/python/overload_group.hpp"
#include "client/python/property_binding.hpp"
#include "client/python/result_binding.hpp"
#include "client_testclient.hpp"

namespace py = pybind11;

namespace tarvok::client::testing {
namespace {

using python::DefEnumParameter;
using python::DefParameter;
using python::DefReadonly;
using python::DefReadonlyView;

struct Docstrings {
    DocstringTable parameters, client, result, run_info, solution, timing;
};

Docstrings BuildDocstrings() {
    Docstrings d;
    d.parameters.Add("__class__", "Settings of the loopback client.")
        .Add("timeout", "", "Timeout in milliseconds.\n\n:type: :obj:`int`\n")
        .Add("num_outputs", "", "Number of outputs.\n\n:type: :obj:`int`\n")
        .Add("prefer", "", "auto or speed; 100%% case-insensitive.\n\n:type: :obj:`str`\n");
    d.client.Add("__class__", "The loopback client.")
        .Add("url", "", "The endpoint URL.\n\n:type: :obj:`str`\n")
        .Add("solve", "solve(*args, **kwargs)", "Solves the model.");
    d.result.Add("__class__", "Results of the loopback client.")
        .Add("timing", "", "Timing.\n\n:type: :obj:`LoopbackClientResultTiming`\n")
        .Add("solutions", "",
             "A list of solutions.\nEach element of the list is "
             ":obj:`~morvane.client.ClientSolution`.\n\n:type: :obj:`list`\n")
        .Add("annealing_time_ms", "",
             "[Deprecated] The annealing time in a given job, measured in milliseconds.\n\n"
             ":type: :obj:`int`\n");
    d.run_info.Add("__class__", "Run information.");
    d.solution
        .Add("__class__",
             "A class that provides infomation about the physical model solution "
             "obtained by the client.")
        .Add("values", "",
             "A list of the values of variables for the solution.\nThe index of the list "
             "corresponds to the index of the input variables.\n\n:type: :obj:`list`\n")
        .Add("energy", "", "The energy value of the solution.\n\n:type: :obj:`float`\n")
        .Add("frequency", "", "The number of identical solutions.\n\n:type: :obj:`int`\n");
    d.timing.Add("__class__", "Timing of the loopback client.")
        .Add("execution_time", "", "Execution time in seconds.\n\n:type: :obj:`float`\n");
    return d;
}

Poly<Binary, double> PolyFromDict(const std::map<std::vector<uint32_t>, double>& terms) {
    Poly<Binary, double> p;
    for (const auto& [indices, c] : terms) p.Accumulate(Binary(indices.begin(), indices.end()), c);
    return p;
}

std::string Repr(const LoopbackClient& c) {
    using python::ReprKind;
    return python::ClientRepr("LoopbackClient", {{"url", c.values.url, ReprKind::Url},
                                                 {"token", c.values.token, ReprKind::Secret},
                                                 {"proxy", c.values.proxy, ReprKind::Url}});
}

void DeclareLoopbackClient(py::module_& scope, const std::string& stem) {
    Docstrings docs = BuildDocstrings();
    using Params = LoopbackClient::Parameters;

    py::class_<Params> params(scope, (stem + "Parameters").c_str(),
                              docs.parameters.Lookup("__class__").c_str());
    DefParameter(params, "timeout", &Params::timeout, docs.parameters);
    DefParameter(params, "num_outputs", &Params::num_outputs, docs.parameters);
    DefParameter(params, "beta", &Params::beta, docs.parameters);
    DefParameter(params, "gamma", &Params::gamma, docs.parameters);
    DefParameter(params, "maxwait", &Params::maxwait, docs.parameters);
    DefParameter(params, "sort", &Params::sort, docs.parameters);
    DefParameter(params, "shots", &Params::shots, docs.parameters);
    DefEnumParameter(params, "prefer", &Params::prefer, PreferNames(), NameCase::Lower,
                     docs.parameters);
    DefEnumParameter(params, "mode", &Params::mode, ModeNames(), NameCase::Upper, docs.parameters);
    DefParameter(params, "solver", &Params::solver, docs.parameters);
    python::DefRetiredParameter(params, "num_unit_steps",
                                "The 'num_unit_steps' parameter is obsolte and removed.",
                                docs.parameters);
    params.def("request_json", [](const Params& p) { return p.ToJson().Dump(false); });

    py::class_<LoopbackClient> client(scope, stem.c_str(), docs.client.Lookup("__class__").c_str());
    client.def(py::init<>());
    DefParameter(client, "url", &LoopbackClient::url, docs.client);
    DefParameter(client, "token", &LoopbackClient::token, docs.client);
    DefParameter(client, "proxy", &LoopbackClient::proxy, docs.client);
    DefParameter(client, "write_request_data", &LoopbackClient::write_request_data, docs.client);
    DefParameter(client, "write_response_data", &LoopbackClient::write_response_data, docs.client);
    DefParameter(client, "compression", &LoopbackClient::compression, docs.client);
    client.def_property_readonly(
        "parameters", [](LoopbackClient& c) -> Params& { return c.parameters; },
        py::return_value_policy::reference_internal, docs.client.Lookup("parameters").c_str());
    client.def_property_readonly("version", &LoopbackClient::Version,
                                 docs.client.Lookup("version").c_str());
    client.def_property_readonly("num_bits", &LoopbackClient::NumBits,
                                 docs.client.Lookup("num_bits").c_str());
    python::DefOverloadGroup(docs.client, "solve", [&client](const char* doc) {
        client.def(
            "solve",
            [](const LoopbackClient& c, const std::map<std::vector<uint32_t>, double>& terms) {
                return c.Solve(PolyFromDict(terms));
            },
            py::arg("poly"), doc);
        client.def(
            "solve",
            [](const LoopbackClient& c,
               const std::vector<std::pair<std::vector<uint32_t>, double>>& terms) {
                Poly<Binary, double> p;
                for (const auto& [indices, coef] : terms)
                    p.Accumulate(Binary(indices.begin(), indices.end()), coef);
                return c.Solve(p);
            },
            py::arg("terms"));
    });
    client.def("copy", [](const LoopbackClient& c) { return LoopbackClient(c); });
    client.def("__repr__", &Repr);

    using Result = ClientResult<LoopbackClient>;
    auto result = python::DeclareClientResult<LoopbackClient>(scope, stem, docs.result);
    DefReadonlyView(result, "run_info", &Result::run_info, docs.result);
    DefReadonly(
        result, "feasibilities",
        [](const Result& r) {
            return std::vector<bool>(r.feasibilities.begin(), r.feasibilities.end());
        },
        docs.result);

    python::DeclareClientSolutionOnce(scope, docs.solution);

    auto timing = python::DeclareClientTiming<LoopbackClient>(scope, stem, docs.timing);
    using T = Timing<LoopbackClient>;
    DefReadonly(
        timing, "execution_time", [](const T& t) { return t.execution_time; }, docs.timing);
    DefReadonly(
        timing, "time_stamps", [](const T& t) { return t.time_stamps; }, docs.timing);

    using Info = Result::RunInfo;
    py::class_<Info> info(scope, (stem + "ResultRunInfo").c_str(),
                          docs.run_info.Lookup("__class__").c_str());
    DefReadonly(
        info, "version", [](const Info& i) { return i.version; }, docs.run_info);
    DefReadonly(
        info, "num_runs", [](const Info& i) { return i.num_runs; }, docs.run_info);
}

}  // namespace
}  // namespace tarvok::client::testing

PYBIND11_MODULE(morvane_testclient, m) {
    using namespace tarvok::client;
    python::InstallPythonWarningSink();
    py::module_ client = m.def_submodule("client");
    testing::DeclareLoopbackClient(client, "LoopbackClient");
    // What every later client declaration does: ClientSolution stays single.
    DocstringTable later;
    python::DeclareClientSolutionOnce(m, later);

    m.def("decode", &testing::LoopbackClient::Decode, py::arg("response"),
          py::arg("num_variables"));
    m.def("sleep_interruptible", &SleepWithInterrupt, py::arg("milliseconds"));
    m.def("interrupt_users", &InterruptGuard::UserCount);
    m.def("warn", [](const std::string& message) { Warn(WarningKind::Runtime, message); });
    // A warning raised by the job of an interruptible run, whose caller keeps
    // the interpreter lock while it waits.
    m.def("warn_on_worker", [](const std::string& message) {
        return RunInterruptible([message] {
            Warn(WarningKind::Runtime, message);
            return 7;
        });
    });
    // A warning raised on a thread of its own while the caller has let the
    // interpreter lock go; the thread's error reaches the caller.
    m.def("warn_on_thread", [](const std::string& message) {
        std::exception_ptr error;
        {
            py::gil_scoped_release release;
            std::thread([&message, &error] {
                try {
                    Warn(WarningKind::Runtime, message);
                } catch (...) {
                    error = std::current_exception();
                }
            }).join();
        }
        if (error) std::rethrow_exception(error);
    });
    // What a second extension module does when it declares its first client
    // after this one registered `ClientSolution`: its own count starts at 0.
    m.def("declare_solution_as_another_module", [](py::module_ scope) {
        const int saved = std::exchange(client_declaration_count, 0);
        DocstringTable docs;
        python::DeclareClientSolutionOnce(scope, docs);
        client_declaration_count = saved;
    });
}
