// The repr of a client, shared by every client class: "Name(field=value,
// ...)" with each value shown as Python shows a str (or None). No secret ever
// shows: a secret field reads '***' when set ('' when empty), a URL field has
// its password hidden, and every value is scrubbed of the secrets of all
// fields (a token may also sit in a URL's query).
#pragma once

#include <pybind11/pybind11.h>

#include <initializer_list>
#include <optional>
#include <string>

#include "client/http_client.hpp"
#include "client/secrets.hpp"

namespace tarvok::client::python {

enum class ReprKind { Plain, Url, Secret };

struct ReprField {
    const char* name;
    std::optional<std::string> value;
    ReprKind kind = ReprKind::Plain;
};

inline std::string ClientRepr(const std::string& class_name,
                              std::initializer_list<ReprField> fields) {
    namespace py = pybind11;
    Secrets secrets;
    for (const ReprField& f : fields) {
        if (!f.value) continue;
        if (f.kind == ReprKind::Secret) secrets.Add(*f.value);
        if (f.kind == ReprKind::Url) AddUrlSecrets(secrets, *f.value);
    }
    std::string out = class_name + "(";
    bool first = true;
    for (const ReprField& f : fields) {
        if (!first) out += ", ";
        first = false;
        out += f.name;
        out += '=';
        if (!f.value) {
            out += "None";
        } else if (f.kind == ReprKind::Secret) {
            out += f.value->empty() ? "''" : "'***'";
        } else {
            const std::string shown = f.kind == ReprKind::Url ? RedactUrl(*f.value) : *f.value;
            out += py::repr(py::str(secrets.Scrub(shown))).cast<std::string>();
        }
    }
    return out + ")";
}

}  // namespace tarvok::client::python
