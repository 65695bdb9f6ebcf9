// The Python classes of the annealing-service client. The client is held by
// a shared pointer: a solver hands its client out by reference and must keep
// it alive. Class names after the stem follow the native nesting
// (Parameters, Outputs, ExecutionParameters), so they are taken from the
// qualified names rather than spelled out twice.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <string>
#include <vector>

#include "client/docstring_table.hpp"
#include "client/kestrany/kestrany_client.hpp"
#include "client/python/client_repr.hpp"
#include "client/python/overload_group.hpp"
#include "client/python/property_binding.hpp"
#include "client/python/result_binding.hpp"
#include "python/declare.hpp"

namespace tarvok::python {

namespace {

using client::DocstringTable;
using client::KestranyClient;
using client::python::DefParameter;
using client::python::DefReadonly;

// The text after the last "::" of a qualified name.
std::string LastComponent(const std::string& qualified) {
    const std::size_t at = qualified.rfind("::");
    return at == std::string::npos ? qualified : qualified.substr(at + 2);
}

constexpr const char* kContractPlan =
    "`contract plan <https://annealing.kestrany.example/pricing>`__ ";

struct Docstrings {
    DocstringTable outputs, parameters, client, result, solution, timing, execution_parameters;
};

const char* const kSolveBody =
    "Solves a given polynomial or matrix model.\n"
    "\n"
    ".. rubric:: Overloads:\n"
    "\n"
    ".. py:method:: solve(poly)\n"
    "    :noindex:\n"
    "\n"
    ".. py:method:: solve(matrix, constant)\n"
    "    :noindex:\n"
    "\n"
    "Args:\n"
    "    poly (:class:`~morvane.BinaryPoly` | :class:`~morvane.BinaryIntPoly` | "
    ":class:`~morvane.IsingPoly` | :class:`~morvane.IsingIntPoly`): Input polynomial model.\n"
    "    matrix (:class:`~morvane.BinaryMatrix` | :class:`~morvane.BinaryIntMatrix` | "
    ":class:`~morvane.IsingMatrix` | :class:`~morvane.IsingIntMatrix`): Input matrix model.\n"
    "    constant (:obj:`int` | :obj:`float`, optional): A constant value to be added to the "
    "above matrix. The type is set in accordance with the coefficients of the matrix.\n"
    "\n"
    "Returns:\n"
    "    :class:`~morvane.client.KestranyClientResult`: A result class that provides "
    "information about execution.\n"
    "\n"
    ".. admonition:: Example\n"
    "\n"
    "    .. code-block:: python\n"
    "\n"
    "        >>> from morvane import BinarySymbolGenerator\n"
    "        >>> from morvane.client import KestranyClient\n"
    "        >>> gen = BinarySymbolGenerator()\n"
    "        >>> q = gen.array(3)\n"
    "        >>> f = 2 * q[0] * q[1] - q[0] - q[2] + 1\n"
    "        >>> f\n"
    "        2 q_0 q_1 - q_0 - q_2 + 1\n"
    "        >>> client = KestranyClient()\n"
    "        >>> client.token = \"xxxxxxxx\"\n"
    "        >>> client.parameters.timeout = 1000  # 1 second\n"
    "        >>> result = client.solve(f)\n"
    "        >>> [f\"energy = {s.energy}, q = {q.decode(s.values)}\" for s in result]\n"
    "        ['energy = -1.0, q = [1. 0. 1.]']\n";

Docstrings BuildDocstrings() {
    Docstrings d;
    const std::string plan = kContractPlan;
    d.outputs.Add("__class__", "Output control parameters of Kestrany Annealing Engine client.")
        .Add("spins",
             "Boolean value that determines whether to output a spin array.\nAssumed :obj:`True` "
             "if no value is set.\n\n:type: :obj:`bool`\n")
        .Add("energies",
             "Boolean value that determines whether to output energy values of the solutions.\n"
             "Assumed :obj:`True` if no value is set.\n\n:type: :obj:`bool`\n")
        .Add("sort",
             "A Boolean value that determines whether the spin array and energies are sorted in "
             "ascending order of energy values.\nAssumed :obj:`True` if no value is set.\n\n"
             ":type: :obj:`bool`\n")
        .Add("duplicate",
             "A Boolean value that determines whether to output solutions with the same energy "
             "value.\nAssumed :obj:`False` if no value is set.\n\n:type: :obj:`bool`\n")
        .Add("feasibilities",
             "Boolean value that determines whether to output the feasibilities of the "
             "solutions.\nAssumed :obj:`True` if no value is set.\n\n:type: :obj:`bool`\n")
        .Add("num_outputs",
             "The number of outputs for spin arrays and energy values.\nAssumed 1 if no value is "
             "set. If set to 0, all spin arrays and energy values are output.\n\n"
             ":type: :obj:`int`\n");
    d.parameters.Add("__class__", "A parameter class of Kestrany Morvane Annealing Engine clinet.")
        .Add("num_unit_steps", "")
        .Add("num_gpus",
             "The number of GPUs to be used for annealing.\nAssumed 1 if no value is set. The "
             "maximum value available depends on the " +
                 plan + ", and 0 means the maximum number available.\n\n:type: :obj:`int`\n")
        .Add("timeout",
             "Set the timeout in milliseconds.\nAn integer value ranging between 0 to 600000 can "
             "be set. The maximum value available depends on the " +
                 plan + ".\n\n:type: :obj:`int`\n")
        .Add("penalty_calibration",
             "Boolean value that determines whether to automatically adjust the coefficients of "
             "the penalty functions of constraint objects.\nAssumed :obj:`True` if no value is "
             "set.\n\n:type: :obj:`bool`\n")
        .Add("outputs",
             "Output control parameters.\n\n:type: "
             ":obj:`~morvane.client.KestranyClientParametersOutputs`");
    const std::string dump_doc =
        "Set or get the file path to save request data. The default value is an empty string, "
        "so saving is disabled.\n\n:type: :obj:`str`\n";
    d.client.Add("__class__", "A class for using Kestrany Morvane Annealing Engine client.")
        .Add("__init__", "")
        .Add("url", std::string("Set or get the API URL for Kestrany Morvane Annealing Engine "
                                "client.\nSet to ") +
                        KestranyClient::kDefaultUrl + " by default.\n\n:type: :obj:`str`\n")
        .Add("token", "Set or get the API token.\n\n:type: :obj:`str`\n")
        .Add("proxy", "Set or get the address of proxy server.\n\n:type: :obj:`str`\n")
        .Add("write_request_data", dump_doc)
        .Add("write_response_data", dump_doc)
        .Add("compression",
             "Specifies whether to compress the transmitted data.\nAssumed :obj:`True` if no "
             "value is set.\n\n:type: :obj:`bool`\n")
        .Add("parameters",
             "Obtains the parameter class of :obj:`~morvane.client.KestranyClient`.\n\n:type: "
             ":class:`~morvane.client.KestranyClientParameters`\n")
        .Add("version",
             "Get the version string of the Morvane Annealing Engine.\n\n:type: :obj:`str`\n")
        .Add("num_bits", "The maximum number of available variables.\n\n:type: :obj:`int`\n")
        .Add("solve", "solve(*args, **kwargs)", kSolveBody);
    d.result
        .Add("__class__",
             "A class that provides information about the execution results obtained by "
             ":obj:`~morvane.client.KestranyClient`.")
        .Add("execution_parameters",
             "A class for the execution parameters of Kestrany Morvane Annealing Engine client.\n"
             "\n:type: :obj:`~morvane.client.KestranyClientResultExecutionParameters`\n")
        // Two zero-width spaces, as the published text has them.
        .Add("feasibilities",
             "A list of Boolean values \xe2\x80\x8b\xe2\x80\x8bthat indicate whether the "
             "corresponding solutions are feasible.\n\n:type: :obj:`list`\n")
        .Add("timing",
             "Provides the timing-related information.\n\n:type: "
             ":obj:`~morvane.client.KestranyClientResultTiming`\n")
        .Add("solutions",
             "A list of solutions.\nEach element of the list is "
             ":obj:`~morvane.client.ClientSolution`.\n\n:type: :obj:`list`\n")
        .Add("annealing_time_ms",
             "[Deprecated] The annealing time in a given job, measured in milliseconds.\n\n"
             ":type: :obj:`int`\n");
    d.solution
        .Add("__class__",
             "A class that provides infomation about the physical model solution obtained by the "
             "client.")
        .Add("values",
             "A list of the values of variables for the solution.\nThe index of the list "
             "corresponds to the index of the input variables.\n\n:type: :obj:`list`\n")
        .Add("energy", "The energy value of the solution.\n\n:type: :obj:`float`\n")
        .Add("frequency", "The number of identical solutions.\n\n:type: :obj:`int`\n");
    d.timing
        .Add("__class__",
             "A class that provides various types of execution time-related information.")
        .Add("annealing_time", "Annealing execution time in milliseconds.\n\n:type: :obj:`float`\n")
        .Add("queue_time", "Queue wait time in milliseconds.\n\n:type: :obj:`float`\n        ")
        .Add("cpu_time", "CPU processing time in milliseconds.\n\n:type: :obj:`float`\n")
        .Add("time_stamps", "A list of times at which solutions are found.\n\n:type: :obj:`list`\n")
        .Add("__call__", "");
    d.execution_parameters
        .Add("__class__",
             "A class that provides information about the execution parameters of Kestrany "
             "Morvane Annealing Engine client.")
        .Add("timeout", "The timeout value.\n\n:type: :obj:`float`\n")
        .Add("num_gpus", "The number of GPUs used for annealing.\n\n:type: :obj:`int`\n")
        .Add("num_iterations",
             "The number of searches of solutions until timeout.\n\n:type: :obj:`int`\n")
        .Add("penalty_calibration",
             "Boolean value that indicates whether the auto adjustment of the penalty "
             "coefficients was enabled.\n\n:type: :obj:`bool`\n")
        .Add("penalty_multipliers",
             "A list of the values of the penalty coefficients used in the solution search.\n\n"
             ":type: :obj:`list`\n")
        .Add("version",
             "Get the version string of the Morvane Annealing Engine.\nThe `token` must be set "
             "before calling this property in order to get the runtime version correctly.\n\n"
             ":type: :obj:`str`\n");
    return d;
}

std::string Repr(const KestranyClient& c) {
    using client::python::ReprKind;
    return client::python::ClientRepr("KestranyClient",
                                      {{"url", c.values.url, ReprKind::Url},
                                       {"token", c.values.token, ReprKind::Secret},
                                       {"proxy", c.values.proxy, ReprKind::Url}});
}

using ClientClass = py::class_<KestranyClient, std::shared_ptr<KestranyClient>>;

// One overload per input kind; matrices take a constant of their own element
// type and also go by keyword.
template <class Input>
void DefSolvePoly(ClientClass& cls, const char* doc) {
    cls.def(
        "solve", [](const KestranyClient& c, const Input& p) { return c.solve(p); }, doc);
}

template <class Matrix, class Constant>
void DefSolveMatrix(ClientClass& cls) {
    cls.def(
        "solve", [](const KestranyClient& c, const Matrix& m, Constant k) { return c.solve(m, k); },
        py::arg("matrix"), py::arg("constant") = Constant(0));
}

void DeclareSolve(ClientClass& cls, DocstringTable& docs) {
    client::python::DefOverloadGroup(docs, "solve", [&cls](const char* doc) {
        DefSolvePoly<Poly<Binary, double>>(cls, doc);
        DefSolvePoly<Poly<Binary, int>>(cls, nullptr);
        DefSolvePoly<Poly<Ising, double>>(cls, nullptr);
        DefSolvePoly<Poly<Ising, int>>(cls, nullptr);
        DefSolveMatrix<QuboMatrix<double>, double>(cls);
        DefSolveMatrix<QuboMatrix<int>, int>(cls);
        DefSolveMatrix<IsingMatrix<double>, double>(cls);
        DefSolveMatrix<IsingMatrix<int>, int>(cls);
    });
}

}  // namespace

void DeclareKestranyClient(py::module_& client_module, const std::string& stem) {
    Docstrings docs = BuildDocstrings();
    using Parameters = KestranyClient::Parameters;
    using Outputs = Parameters::Outputs;
    using Result = client::ClientResult<KestranyClient>;
    using Timing = client::Timing<KestranyClient>;
    using Execution = Result::ExecutionParameters;

    const std::string parameters_name =
        stem + LastComponent("tarvok::client::KestranyClient::Parameters");
    const std::string outputs_name =
        parameters_name + LastComponent("tarvok::client::KestranyClient::Parameters::Outputs");

    py::class_<Outputs> outputs(client_module, outputs_name.c_str(),
                                docs.outputs.Lookup("__class__").c_str());
    DefParameter(outputs, "spins", &Outputs::spins, docs.outputs);
    DefParameter(outputs, "energies", &Outputs::energies, docs.outputs);
    DefParameter(outputs, "sort", &Outputs::sort, docs.outputs);
    DefParameter(outputs, "duplicate", &Outputs::duplicate, docs.outputs);
    DefParameter(outputs, "feasibilities", &Outputs::feasibilities, docs.outputs);
    DefParameter(outputs, "num_outputs", &Outputs::num_outputs, docs.outputs);

    py::class_<Parameters> parameters(client_module, parameters_name.c_str(),
                                      docs.parameters.Lookup("__class__").c_str());
    client::python::DefRetiredParameter(parameters, "num_unit_steps",
                                        "The 'num_unit_steps' parameter is obsolte and removed.",
                                        docs.parameters);
    DefParameter(parameters, "num_gpus", &Parameters::num_gpus, docs.parameters);
    DefParameter(parameters, "timeout", &Parameters::timeout, docs.parameters);
    DefParameter(parameters, "penalty_calibration", &Parameters::penalty_calibration,
                 docs.parameters);
    parameters.def_property_readonly(
        "outputs", [](Parameters& p) -> Outputs& { return p.outputs; },
        py::return_value_policy::reference_internal, docs.parameters.Lookup("outputs").c_str());

    ClientClass cls(client_module, stem.c_str(), docs.client.Lookup("__class__").c_str());
    cls.def_property_readonly("version", &KestranyClient::Version,
                              docs.client.Lookup("version").c_str());
    cls.def_property_readonly("num_bits", &KestranyClient::NumBits,
                              docs.client.Lookup("num_bits").c_str());
    DeclareSolve(cls, docs.client);
    // An empty argument keeps the setting's default.
    cls.def(
        py::init([](const std::string& token, const std::string& url, const std::string& proxy) {
            auto c = std::make_shared<KestranyClient>();
            if (!token.empty()) c->token.setter(token);
            if (!url.empty()) c->url.setter(url);
            if (!proxy.empty()) c->proxy.setter(proxy);
            return c;
        }),
        py::arg("token") = "", py::arg("url") = "", py::arg("proxy") = "");
    DefParameter(cls, "url", &KestranyClient::url, docs.client);
    DefParameter(cls, "token", &KestranyClient::token, docs.client);
    DefParameter(cls, "proxy", &KestranyClient::proxy, docs.client);
    DefParameter(cls, "compression", &KestranyClient::compression, docs.client);
    DefParameter(cls, "write_request_data", &KestranyClient::write_request_data, docs.client);
    DefParameter(cls, "write_response_data", &KestranyClient::write_response_data, docs.client);
    cls.def_property_readonly(
        "parameters", [](KestranyClient& c) -> Parameters& { return c.parameters; },
        py::return_value_policy::reference_internal, docs.client.Lookup("parameters").c_str());
    cls.def("__repr__", &Repr);

    auto result =
        client::python::DeclareClientResult<KestranyClient>(client_module, stem, docs.result);
    client::python::DefReadonlyView(result, "execution_parameters", &Result::execution_parameters,
                                    docs.result);
    DefReadonly(
        result, "feasibilities",
        [](const Result& r) {
            return std::vector<bool>(r.feasibilities.begin(), r.feasibilities.end());
        },
        docs.result);

    client::python::DeclareClientSolutionOnce(client_module, docs.solution);

    auto timing =
        client::python::DeclareClientTiming<KestranyClient>(client_module, stem, docs.timing);
    DocstringTable& t = docs.timing;
    DefReadonly(
        timing, "annealing_time", [](const Timing& x) { return x.annealing_time; }, t);
    DefReadonly(
        timing, "queue_time", [](const Timing& x) { return x.queue_time; }, t);
    DefReadonly(
        timing, "cpu_time", [](const Timing& x) { return x.cpu_time; }, t);
    DefReadonly(
        timing, "time_stamps", [](const Timing& x) { return x.time_stamps; }, t);

    const std::string execution_name =
        stem + "Result" +
        LastComponent("tarvok::client::ClientResult<KestranyClient>::ExecutionParameters");
    py::class_<Execution> execution(client_module, execution_name.c_str(),
                                    docs.execution_parameters.Lookup("__class__").c_str());
    DocstringTable& e = docs.execution_parameters;
    DefReadonly(
        execution, "num_gpus", [](const Execution& x) { return x.num_gpus; }, e);
    DefReadonly(
        execution, "timeout", [](const Execution& x) { return x.timeout; }, e);
    DefReadonly(
        execution, "num_iterations", [](const Execution& x) { return x.num_iterations; }, e);
    DefReadonly(
        execution, "penalty_calibration", [](const Execution& x) { return x.penalty_calibration; },
        e);
    DefReadonly(
        execution, "penalty_multipliers", [](const Execution& x) { return x.penalty_multipliers; },
        e);
    DefReadonly(
        execution, "version", [](const Execution& x) { return x.version; }, e);
}

}  // namespace tarvok::python
