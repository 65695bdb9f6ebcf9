// decode_solution: a solution {index: value} as an int32 numpy array, or
// substituted into every item of a nested list.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "python/declare.hpp"

namespace tarvok::python {

namespace {

using Solution = std::unordered_map<uint32_t, int32_t>;

// Place k holds solution[k], other places the default; the length is the
// largest key plus one.
std::vector<int32_t> SolutionList(const Solution& solution, int32_t fallback) {
    std::vector<int32_t> values;
    values.reserve(solution.size());
    for (const auto& [k, v] : solution) {
        const uint64_t needed = uint64_t(k) + 1;
        if (values.size() < needed) values.resize(needed, fallback);
        values[k] = v;
    }
    return values;
}

// A numpy array that owns the values.
py::array_t<int32_t> OwningArray(std::vector<int32_t>&& values, std::vector<py::ssize_t> shape) {
    auto* owned = new std::vector<int32_t>(std::move(values));
    py::capsule release(owned, [](void* p) { delete static_cast<std::vector<int32_t>*>(p); });
    return py::array_t<int32_t>(shape, owned->data(), release);
}

// Walks a list (and the lists inside it) and asks every item that offers the
// method to do the work; other items are kept as they are.
py::list WalkList(const py::list& items, const char* method, const py::tuple& args) {
    if (Py_EnterRecursiveCall(" while walking nested lists")) throw py::error_already_set();
    struct Leave {
        ~Leave() { Py_LeaveRecursiveCall(); }
    } leave;
    py::list result;
    for (py::handle item : items) {
        if (PyList_Check(item.ptr())) {
            result.append(WalkList(py::reinterpret_borrow<py::list>(item), method, args));
        } else if (PyObject_HasAttrString(item.ptr(), method)) {
            result.append(item.attr(method)(*args));
        } else {
            result.append(item);
        }
    }
    return result;
}

}  // namespace

void DeclareDecodeSolution(py::module_& module) {
    module.def(
        "decode_solution",
        [](const Solution& solution, int32_t fallback) {
            std::vector<int32_t> values = SolutionList(solution, fallback);
            const auto n = static_cast<py::ssize_t>(values.size());
            return OwningArray(std::move(values), {n});
        },
        py::arg("solution"), py::arg("default") = 1);
    module.def(
        "decode_solution",
        [](const Solution& solution, const py::tuple& shape, int32_t fallback) {
            // Every item is converted before any is checked.
            std::vector<int32_t> items;
            for (py::handle item : shape) items.push_back(py::cast<int32_t>(item));
            std::vector<py::ssize_t> dims;
            uint64_t count = 1;
            for (int32_t d : items) {
                if (d < 0) throw std::invalid_argument("negative dimensions are not allowed");
                dims.push_back(d);
                if (d != 0 && count > std::numeric_limits<uint64_t>::max() / uint64_t(d))
                    throw std::invalid_argument("array is too big");
                count *= uint64_t(d);
            }
            std::vector<int32_t> values = SolutionList(solution, fallback);
            values.resize(count, fallback);
            return OwningArray(std::move(values), dims);
        },
        py::arg("solution"), py::arg("shape"), py::arg("default") = 1);
    module.def(
        "decode_solution",
        [](const py::list& array, const py::object& solution, int32_t fallback) {
            return WalkList(array, "replace_all", py::make_tuple(solution, fallback));
        },
        py::arg("array"), py::arg("solution"), py::arg("default") = 1);
    module.def(
        "decode_solution",
        [](const py::list& array, const py::object& solution, py::none) {
            return WalkList(array, "replace", py::make_tuple(solution));
        },
        py::arg("array"), py::arg("solution"), py::arg("default"));
}

}  // namespace tarvok::python
