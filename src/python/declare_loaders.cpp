// The model-file functions of the module: load_lp, save_lp, load_qplib,
// save_qplib. Declared last, once the enums and the model class exist, so
// that the defaults and the signatures name registered classes.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <string>
#include <utility>

#include "client/docstring_table.hpp"
#include "loader/loader.hpp"
#include "python/declare.hpp"

namespace tarvok::loader {

namespace py = pybind11;

namespace {

const char* const kLoadDoc =
    "Load model from %1%.\n"
    "\n"
    "    Args:\n"
    "        path (:obj:`str`):\n"
    "            * The path to the %2% file.\n"
    "        inequality_formulation_method (:obj:`~morvane.InequalityFormulation`):\n"
    "            * The method to use to formulate inequalities.\n"
    "        quadratization_method (:obj:`~morvane.QuadratizationMethod`):\n"
    "            * The method to use to lower the degree of higher order polynomials.\n"
    "\n"
    "    Returns:\n"
    "        tuple containing\n"
    "\n"
    "        * :class:`~morvane.BinaryQuadraticModel`: The model converted from the file.\n"
    "        * :obj:`dict`: The dictionary whose keys are varaible names in the file and values "
    "are indices of the variables in the model.\n";

const char* const kSaveDoc =
    "Save model to %1%.\n"
    "\n"
    "    Args:\n"
    "        model (:obj:`~morvane.BinaryQuadraticModel`):\n"
    "            * The model to save.\n"
    "        path (:obj:`str`):\n"
    "            * The path to the %2% file.\n";

std::string Doc(const char* text, const char* article, const char* format) {
    return boost::str(boost::format(text) % (std::string(article) + " " + format + " file") %
                      format);
}

using ModelHolder = std::shared_ptr<BinaryModel>;
using PythonResult = std::pair<ModelHolder, VariableIndexMap>;

template <class Load>
auto Loader(Load load) {
    return [load](const std::string& path, InequalityFormulation formulation,
                  QuadratizationMethod method) -> PythonResult {
        LoadResult result = load(path, formulation, method);
        return {std::make_shared<BinaryModel>(std::move(result.first)), std::move(result.second)};
    };
}

}  // namespace

void DeclareLoaders(py::module_& module) {
    client::DocstringTable docs;
    docs.Add("load_lp", Doc(kLoadDoc, "an", "LP"));
    docs.Add("save_lp", Doc(kSaveDoc, "an", "LP"));
    docs.Add("load_qplib", Doc(kLoadDoc, "a", "QPLIB"));
    docs.Add("save_qplib", Doc(kSaveDoc, "a", "QPLIB"));

    auto load_args = [] {
        return std::make_tuple(
            py::arg("path"),
            py::arg("inequality_formulation_method") = InequalityFormulation::Default,
            py::arg("quadratization_method") = QuadratizationMethod::ISHIKAWA_KZFD);
    };
    auto define = [&module, &docs](const char* name, auto&& f, auto&&... args) {
        module.def(name, std::forward<decltype(f)>(f), args..., docs.Lookup(name).c_str());
    };

    std::apply([&](auto... a) { define("load_lp", Loader(&LoadLp), a...); }, load_args());
    define(
        "save_lp", [](const BinaryModel& model, const std::string& path) { SaveLp(model, path); },
        py::arg("model"), py::arg("path"));
    std::apply([&](auto... a) { define("load_qplib", Loader(&LoadQplib), a...); }, load_args());
    define(
        "save_qplib", [](BinaryModel& model, const std::string& path) { SaveQplib(model, path); },
        py::arg("model"), py::arg("path"));
}

}  // namespace tarvok::loader
