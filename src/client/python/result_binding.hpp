// The Python classes that every client stamps out for its results: the result
// class (S + "Result"), the timing class (S + "ResultTiming") and the shared
// `ClientSolution`, each with its docstring table. Nothing is writable and
// nothing can be constructed from Python; elements of `solutions`, the items
// of `__iter__` and `timing` are views that keep the result object alive,
// while indexing and slicing hand out copies.
//
// A client declaration runs, in this order: `DeclareClientResult` (then its
// own result members), `DeclareClientSolutionOnce`, `DeclareClientTiming`
// (then its timing fields with `DefReadonly`).
#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "client/client.hpp"
#include "client/docstring_table.hpp"

namespace tarvok::client {

// Client declarations performed so far by this extension module (each module
// has its own count); the first one declares the shared `ClientSolution`
// class.
inline int client_declaration_count = 0;

}  // namespace tarvok::client

namespace tarvok::client::python {

namespace py = pybind11;

// A read-only property whose value is `get(record)`, converted by value.
template <class Class, class Get>
void DefReadonly(Class& cls, const char* name, Get&& get, DocstringTable& docs) {
    using Record = typename Class::type;
    cls.def_property_readonly(
        name, [get = std::forward<Get>(get)](const Record& r) { return get(r); },
        docs.Lookup(name).c_str());
}

// A read-only property that is a view of a member record, keeping the owner
// alive.
template <class Class, class Member>
void DefReadonlyView(Class& cls, const char* name, Member Class::type::*member,
                     DocstringTable& docs) {
    cls.def_property_readonly(
        name, [member](const typename Class::type& r) -> const Member& { return r.*member; },
        py::return_value_policy::reference_internal, docs.Lookup(name).c_str());
}

// Results are held by shared pointers: a solver hands out the result it
// stores, and a later solve stores a new one, so the one handed out lives on.
template <class Client>
using ClientResultClass = py::class_<ClientResult<Client>, std::shared_ptr<ClientResult<Client>>>;

template <class Client>
void DeclareClientResultMembers(ClientResultClass<Client>& cls, DocstringTable& docs) {
    using Result = ClientResult<Client>;
    using Solution = ClientSolution<double>;
    cls.def_property_readonly(
        "timing", [](const Result& r) -> const auto& { return r.timing; },
        py::return_value_policy::reference_internal, docs.Lookup("timing").c_str());
    cls.def_property_readonly(
        "solutions",
        [](py::object self) {
            const Result& r = self.cast<const Result&>();
            py::list out;
            for (const Solution& s : r.solutions)
                out.append(py::cast(&s, py::return_value_policy::reference_internal, self));
            return out;
        },
        docs.Lookup("solutions").c_str());
    cls.def_property_readonly(
        "annealing_time_ms", [](const Result& r) { return r.annealing_time_ms(); },
        docs.Lookup("annealing_time_ms").c_str());
    cls.def("__getitem__", [](const Result& r, std::uint64_t index) {
        if (index >= r.solutions.size()) throw py::index_error("");
        return Solution(r.solutions[index]);
    });
    cls.def("__len__", [](const Result& r) { return r.solutions.size(); });
    cls.def(
        "__iter__",
        [](const Result& r) { return py::make_iterator(r.solutions.begin(), r.solutions.end()); },
        py::keep_alive<0, 1>());
    cls.def("__getitem__", [](const Result& r, const py::slice& slice) {
        std::size_t start = 0, stop = 0, step = 0, length = 0;
        if (!slice.compute(r.solutions.size(), &start, &stop, &step, &length))
            throw py::error_already_set();
        py::list out;
        for (std::size_t i = 0; i < length; ++i, start += step)
            out.append(py::cast(Solution(r.solutions[start])));
        return out;
    });
}

template <class Client>
ClientResultClass<Client> DeclareClientResult(py::module_& scope, const std::string& stem,
                                              DocstringTable& docs) {
    ClientResultClass<Client> cls(scope, (stem + "Result").c_str(),
                                  docs.Lookup("__class__").c_str());
    DeclareClientResultMembers<Client>(cls, docs);
    return cls;
}

inline void DeclareClientSolution(py::class_<ClientSolution<double>>& cls, DocstringTable& docs) {
    using Solution = ClientSolution<double>;
    DefReadonly(
        cls, "values", [](const Solution& s) { return s.values; }, docs);
    DefReadonly(
        cls, "energy", [](const Solution& s) { return s.energy; }, docs);
    DefReadonly(
        cls, "frequency", [](const Solution& s) { return s.frequency; }, docs);
}

// Every client declaration calls this between its result and timing classes;
// only the first in this module declares `ClientSolution`, in its own scope and
// with its own docstrings. When another extension module of the process
// registered the class first, the first declaration here publishes that same
// class under the name in its scope instead.
inline void DeclareClientSolutionOnce(py::module_& scope, DocstringTable& docs) {
    if (client_declaration_count++ != 0) return;
    if (py::detail::get_type_info(typeid(ClientSolution<double>)) != nullptr) {
        scope.attr("ClientSolution") = py::type::of<ClientSolution<double>>();
        return;
    }
    py::class_<ClientSolution<double>> cls(scope, "ClientSolution",
                                           docs.Lookup("__class__").c_str());
    DeclareClientSolution(cls, docs);
}

// The timing class with its call operator; the client adds its fields.
template <class Client>
py::class_<Timing<Client>> DeclareClientTiming(py::module_& scope, const std::string& stem,
                                               DocstringTable& docs) {
    py::class_<Timing<Client>> cls(scope, (stem + "ResultTiming").c_str(),
                                   docs.Lookup("__class__").c_str());
    cls.def("__call__", [](const Timing<Client>& t) { return t(); });
    return cls;
}

}  // namespace tarvok::client::python
