// Parameter properties: a setting is a stored value, which request builders
// read directly, plus an accessor pair through which the Python binding reads
// and writes it; the setter validates before it stores. An optional setting
// (std::optional<V>) stays out of every request until it is first set.
//
// Design note. The accessor pair refers to the object that holds it, so it
// must never travel with a copy. `Property` is therefore neither copyable nor
// movable, which deletes the owner's implicit copy and move operations and
// makes each owner state what it copies. The pattern keeps the stored values
// in one block and the pairs as members with default initialisers bound to
// `this`:
//
// clang-format off
//     struct Parameters {
//         struct Values { std::optional<int> steps; } values;
//         OptionalProperty<int> steps = BindOptional(values.steps, AtLeast(0, "steps must be >= 0"));
//
//         Parameters() = default;
//         Parameters(const Parameters& o) : values(o.values) {}
//         Parameters(Parameters&& o) noexcept : values(std::move(o.values)) {}
//         Parameters& operator=(const Parameters& o) { values = o.values; return *this; }
//         Parameters& operator=(Parameters&& o) noexcept { values = std::move(o.values); return *this; }
//     };
// clang-format on
//
// The copying constructors name only `values`, so every pair is rebuilt by its
// default initialiser, bound to the new object.
#pragma once

#include <boost/bimap.hpp>
#include <functional>
#include <initializer_list>
#include <locale>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tarvok::client {

template <class GetResult, class V>
struct Property {
    using value_type = V;
    using get_result = GetResult;

    std::function<GetResult()> getter;
    std::function<void(const V&)> setter;

    Property(std::function<GetResult()> get, std::function<void(const V&)> set)
        : getter(std::move(get)), setter(std::move(set)) {}
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;
};

template <class V>
using OptionalProperty = Property<const std::optional<V>&, V>;
template <class V>
using RequiredProperty = Property<const V&, V>;

template <class V>
using Check = std::function<void(const V&)>;
template <class V>
using Normalise = std::function<V(const V&)>;

namespace detail {

// The setter shared by both kinds of setting: check, then store the value or
// its normal form. `slot` is a V or a std::optional<V>.
template <class V, class Slot>
std::function<void(const V&)> StoreChecked(Slot& slot, Check<V> check, Normalise<V> normalise) {
    return [&slot, check = std::move(check), normalise = std::move(normalise)](const V& v) {
        if (check) check(v);
        slot = normalise ? normalise(v) : v;
    };
}

}  // namespace detail

// The accessor pair of an optional setting stored in `slot`, a member of the
// owner. A refused value leaves the slot as it was.
template <class V>
OptionalProperty<V> BindOptional(std::optional<V>& slot, Check<V> check = {},
                                 Normalise<V> normalise = {}) {
    return OptionalProperty<V>(
        [&slot]() -> const std::optional<V>& { return slot; },
        detail::StoreChecked<V>(slot, std::move(check), std::move(normalise)));
}

template <class V>
RequiredProperty<V> BindRequired(V& slot, Check<V> check = {}, Normalise<V> normalise = {}) {
    return RequiredProperty<V>(
        [&slot]() -> const V& { return slot; },
        detail::StoreChecked<V>(slot, std::move(check), std::move(normalise)));
}

// ---- validators: each throws std::invalid_argument with the setting's message

template <class V>
Check<V> AtLeast(V bound, std::string message) {
    return [bound, message = std::move(message)](const V& v) {
        if (v < bound) throw std::invalid_argument(message);
    };
}

template <class V>
Check<V> Above(V bound, std::string message) {
    return [bound, message = std::move(message)](const V& v) {
        if (v <= bound) throw std::invalid_argument(message);
    };
}

template <class V>
Check<V> Between(V lo, V hi, std::string message) {
    return [lo, hi, message = std::move(message)](const V& v) {
        if (v < lo || v > hi) throw std::invalid_argument(message);
    };
}

template <class V>
Check<V> OneOf(std::vector<V> allowed, std::string message) {
    return [allowed = std::move(allowed), message = std::move(message)](const V& v) {
        for (const V& a : allowed)
            if (a == v) return;
        throw std::invalid_argument(message);
    };
}

inline Check<std::string> NotEmpty(std::string message) {
    return [message = std::move(message)](const std::string& v) {
        if (v.empty()) throw std::invalid_argument(message);
    };
}

// ---- enumerations by name

// One name per value and one value per name.
template <class E>
using NameTable = boost::bimap<E, std::string>;

template <class E>
NameTable<E> MakeNameTable(std::initializer_list<std::pair<E, const char*>> entries) {
    NameTable<E> table;
    for (const auto& [value, name] : entries)
        table.insert(typename NameTable<E>::value_type(value, name));
    return table;
}

enum class NameCase { Lower, Upper };

// Folds with the global locale's ctype facet, the case in which the table
// stores its names.
inline std::string FoldName(std::string name, NameCase name_case) {
    const auto& ctype = std::use_facet<std::ctype<char>>(std::locale());
    if (name_case == NameCase::Lower) {
        ctype.tolower(name.data(), name.data() + name.size());
    } else {
        ctype.toupper(name.data(), name.data() + name.size());
    }
    return name;
}

// std::out_of_range "bimap<>: invalid key" for a name the table lacks.
template <class E>
E ValueOfName(const NameTable<E>& table, const std::string& name, NameCase name_case) {
    return table.right.at(FoldName(name, name_case));
}

// std::out_of_range "bimap<>: invalid key" for a value without a name.
template <class E>
const std::string& NameOfValue(const NameTable<E>& table, E value) {
    return table.left.at(value);
}

}  // namespace tarvok::client
