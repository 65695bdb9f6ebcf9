// Template part of client_error.hpp.
#pragma once

#include <cstring>

#include "client/json_reader.hpp"

namespace tarvok::client {

namespace detail {

// The "message" of the first element of a "message" array, when that element
// is an object; null otherwise.
inline const rapidjson::Value* FirstArrayMessage(const rapidjson::Value& body) {
    const rapidjson::Value* messages = FindMember(body, "message");
    if (messages == nullptr || !messages->IsArray() || messages->Empty()) return nullptr;
    const rapidjson::Value& first = (*messages)[0];
    return FindMember(first, "message");
}

}  // namespace detail

template <class Error, class RequestLimitError, class InvalidJobIdError>
[[noreturn]] void ThrowFujitsuFailure(int status, const std::string& reason,
                                      const std::string& body) {
    rapidjson::Document doc;
    doc.Parse(body.c_str(), body.size());
    if (doc.HasParseError()) throw Error(std::to_string(status) + ": " + reason, status);
    if (const rapidjson::Value* first = detail::FirstArrayMessage(doc);
        first != nullptr && first->IsString()) {
        const std::string text(first->GetString(), first->GetStringLength());
        if (text == RequestLimitError::kMessage) throw RequestLimitError();
        if (text.find("Invalid job ID.") != std::string::npos) throw InvalidJobIdError();
    }
    throw Error(static_cast<const rapidjson::Value&>(doc), status);
}

}  // namespace tarvok::client
