// Typed readers of one member of a JSON response object. A missing member, a
// member of another kind, or a value that is not an object at all gives the
// caller's default: each client decides afterwards whether that is an error.
#pragma once

#include <rapidjson/document.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvok::client {

namespace detail {

// The first member of that name, byte for byte; null when there is none.
inline const rapidjson::Value* FindMember(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject()) return nullptr;
    const auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

}  // namespace detail

// The characters up to the first NUL, as the services never send one on
// purpose.
inline std::string GetMemberString(const rapidjson::Value& object, const char* name,
                                   const std::string& default_value) {
    const rapidjson::Value* v = detail::FindMember(object, name);
    if (v == nullptr || !v->IsString()) return default_value;
    return std::string(v->GetString());
}

// Only numbers held as 32-bit integers: 3.0 and 3000000000 give the default.
inline int GetMemberInt(const rapidjson::Value& object, const char* name, int default_value) {
    const rapidjson::Value* v = detail::FindMember(object, name);
    return v != nullptr && v->IsInt() ? v->GetInt() : default_value;
}

inline bool GetMemberBool(const rapidjson::Value& object, const char* name, bool default_value) {
    const rapidjson::Value* v = detail::FindMember(object, name);
    return v != nullptr && v->IsBool() ? v->GetBool() : default_value;
}

inline double GetMemberDouble(const rapidjson::Value& object, const char* name,
                              double default_value) {
    const rapidjson::Value* v = detail::FindMember(object, name);
    return v != nullptr && v->IsNumber() ? v->GetDouble() : default_value;
}

inline std::optional<double> GetMemberDouble(const rapidjson::Value& object, const char* name,
                                             const std::optional<double>& default_value) {
    const rapidjson::Value* v = detail::FindMember(object, name);
    if (v != nullptr && v->IsNumber()) return v->GetDouble();
    return default_value;
}

// Elements that are not numbers read as 0.0.
inline std::vector<double> GetMemberDoubleArray(const rapidjson::Value& object, const char* name) {
    std::vector<double> r;
    const rapidjson::Value* v = detail::FindMember(object, name);
    if (v == nullptr || !v->IsArray()) return r;
    r.reserve(v->Size());
    for (const auto& e : v->GetArray()) r.push_back(e.IsNumber() ? e.GetDouble() : 0.0);
    return r;
}

}  // namespace tarvok::client
