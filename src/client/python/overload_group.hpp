// A group of overloads that shows one docstring: the table's text for the
// method, attached to the first overload only, with pybind11's generated
// signature lines switched off while the group is defined (and restored
// afterwards, also when a definition throws). When every overload of the
// method belongs to the group, `__doc__` is exactly the table's text.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "client/docstring_table.hpp"

namespace tarvok::client::python {

// `define(doc)` defines the overloads, passing `doc` to the first one only.
template <class Define>
void DefOverloadGroup(DocstringTable& docs, const std::string& name, Define&& define) {
    pybind11::options options;
    options.disable_function_signatures();
    const std::string& doc = docs.Lookup(name);
    define(doc.c_str());
}

}  // namespace tarvok::client::python
