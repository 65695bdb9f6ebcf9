// Parameter properties as Python properties: read-write, named like the
// setting, with the docstring the owner's table holds under that name. The
// getter gives None for an unset optional setting; no setter accepts None
// (TypeError, and nothing changes), so a setting once set stays set. Values
// convert as Python users expect: seconds durations as float seconds,
// millisecond durations as int milliseconds, enumerations as their names
// (folded to the table's case on the way in). Every setting takes one of two
// paths, optional or required, with a converter for its value type.
#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <optional>
#include <string>
#include <type_traits>

#include "client/docstring_table.hpp"
#include "client/property.hpp"
#include "client/warning.hpp"

namespace tarvok::client::python {

namespace py = pybind11;

// A setter argument that refuses None, which pybind11 would otherwise turn
// into False for a bool; everything else converts as `T` does.
template <class T>
struct NotNone {
    T value{};
};

}  // namespace tarvok::client::python

namespace pybind11::detail {

template <class T>
struct type_caster<tarvok::client::python::NotNone<T>> {
    using Inner = make_caster<T>;
    PYBIND11_TYPE_CASTER(tarvok::client::python::NotNone<T>, Inner::name);

    bool load(handle src, bool convert) {
        if (!src || src.is_none()) return false;
        Inner inner;
        if (!inner.load(src, convert)) return false;
        value.value = cast_op<T&&>(std::move(inner));
        return true;
    }

    static handle cast(const tarvok::client::python::NotNone<T>& v, return_value_policy policy,
                       handle parent) {
        return Inner::cast(v.value, policy, parent);
    }
};

}  // namespace pybind11::detail

namespace tarvok::client::python {

// Converters between a setting's value type and its Python form: `type`, and
// `ToPython` and `FromPython` as const members.

// The value itself, except durations: seconds as a float for real durations,
// the duration's own count for integer ones (milliseconds as an int).
template <class V>
struct PythonForm {
    using type = V;
    type ToPython(const V& v) const { return v; }
    V FromPython(const type& v) const { return v; }
};

template <class Rep, class Period>
struct PythonForm<std::chrono::duration<Rep, Period>> {
    using D = std::chrono::duration<Rep, Period>;
    static constexpr bool is_real = std::is_floating_point_v<Rep>;
    using type = std::conditional_t<is_real, double, long long>;
    type ToPython(const D& d) const {
        if constexpr (is_real) {
            return std::chrono::duration<double>(d).count();
        } else {
            return static_cast<long long>(d.count());
        }
    }
    D FromPython(const type& v) const {
        if constexpr (is_real) {
            return std::chrono::duration_cast<D>(std::chrono::duration<double>(v));
        } else {
            return D(static_cast<Rep>(v));
        }
    }
};

// An enumeration by the names of its table, folded to the table's case on the
// way in.
template <class E>
struct NameForm {
    using type = std::string;
    const NameTable<E>* table;
    NameCase name_case;
    type ToPython(const E& v) const { return NameOfValue(*table, v); }
    E FromPython(const type& name) const { return ValueOfName(*table, name, name_case); }
};

namespace detail {

template <class Owner, class G, class V, class Form>
auto ConvertingSetter(Property<G, V> Owner::*member, Form form) {
    return [member, form](Owner& o, const NotNone<typename Form::type>& v) {
        (o.*member).setter(form.FromPython(v.value));
    };
}

// The two paths: an optional setting reads None while unset.
template <class Owner, class... Options, class V, class Form>
void DefConverted(py::class_<Owner, Options...>& cls, const char* name,
                  OptionalProperty<V> Owner::*member, Form form, DocstringTable& docs) {
    cls.def_property(
        name,
        [member, form](const Owner& o) -> std::optional<typename Form::type> {
            const std::optional<V>& v = (o.*member).getter();
            if (!v) return std::nullopt;
            return form.ToPython(*v);
        },
        ConvertingSetter(member, form), docs.Lookup(name).c_str());
}

template <class Owner, class... Options, class V, class Form>
void DefConverted(py::class_<Owner, Options...>& cls, const char* name,
                  RequiredProperty<V> Owner::*member, Form form, DocstringTable& docs) {
    cls.def_property(
        name,
        [member, form](const Owner& o) ->
        typename Form::type { return form.ToPython((o.*member).getter()); },
        ConvertingSetter(member, form), docs.Lookup(name).c_str());
}

}  // namespace detail

// `Options` are the class's holder and bases: a client held by a shared
// pointer declares its settings the same way.
template <class Owner, class... Options, class G, class V>
void DefParameter(py::class_<Owner, Options...>& cls, const char* name,
                  Property<G, V> Owner::*member, DocstringTable& docs) {
    detail::DefConverted(cls, name, member, PythonForm<V>{}, docs);
}

// `table` must outlive the class (a function-local static table does).
template <class Owner, class... Options, class G, class E>
void DefEnumParameter(py::class_<Owner, Options...>& cls, const char* name,
                      Property<G, E> Owner::*member, const NameTable<E>& table, NameCase name_case,
                      DocstringTable& docs) {
    detail::DefConverted(cls, name, member, NameForm<E>{&table, name_case}, docs);
}

// A retired setting: reads 0 and discards what it is given, with a
// RuntimeWarning either way.
template <class Owner, class... Options>
void DefRetiredParameter(py::class_<Owner, Options...>& cls, const char* name,
                         const std::string& message, DocstringTable& docs) {
    cls.def_property(
        name,
        [message](const Owner&) {
            Warn(WarningKind::Runtime, message);
            return 0;
        },
        [message](Owner&, int) { Warn(WarningKind::Runtime, message); }, docs.Lookup(name).c_str());
}

// The warning sink that raises Python warnings; install it once at module
// start-up. It takes the interpreter lock, so it may run on any thread that
// can wait for the lock: the caller's thread (which holds it already) or a
// thread that nobody holding the lock waits for. Workers of interruptible runs
// never reach it, since `Warn` holds their warnings for the caller (see
// client/warning.hpp). A warnings filter that turns the warning into an error
// makes the sink throw, and the error reaches the caller.
inline void InstallPythonWarningSink() {
    SetWarningSink([](WarningKind kind, const std::string& message) {
        py::gil_scoped_acquire gil;
        PyObject* category =
            kind == WarningKind::Deprecation ? PyExc_DeprecationWarning : PyExc_RuntimeWarning;
        if (PyErr_WarnEx(category, message.c_str(), 1) < 0) throw py::error_already_set();
    });
}

}  // namespace tarvok::client::python
