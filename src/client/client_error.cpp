#include "client/client_error.hpp"

#include "client/json_reader.hpp"

namespace tarvok::client {

std::string FujitsuErrorBodyMessage(const rapidjson::Value& body) {
    if (!body.IsObject()) return std::string();
    if (const rapidjson::Value* error = detail::FindMember(body, "error");
        error != nullptr && error->IsObject()) {
        return GetMemberString(*error, "code", "") + " " + GetMemberString(*error, "title", "") +
               ": " + GetMemberString(*error, "message", "");
    }
    const rapidjson::Value* message = detail::FindMember(body, "message");
    if (message == nullptr) return "no error message";
    if (message->IsArray()) {
        std::string text;
        for (const auto& e : message->GetArray()) {
            text += "message: " + GetMemberString(e, "message", "") +
                    ", method: " + GetMemberString(e, "method", "") +
                    ", detail: " + GetMemberString(e, "detail", "") +
                    ", time: " + GetMemberString(e, "time", "") + "\n";
        }
        return text;
    }
    return GetMemberString(body, "message", "");
}

FujitsuDAJobError::FujitsuDAJobError(const rapidjson::Value& body)
    : ClientError(GetMemberString(body, "message", "")), code(GetMemberInt(body, "code", 0)) {}

HitachiCMOSError::HitachiCMOSError(const rapidjson::Value& body, int status)
    : ClientError(GetMemberString(body, "message", std::to_string(status))), code(status) {}

std::string NECErrorBodyMessage(const rapidjson::Value& body, int status) {
    const std::string code = GetMemberString(body, "code", "");
    const std::string message = GetMemberString(body, "message", "");
    if (!code.empty()) return code + ": " + message;
    return message.empty() ? std::to_string(status) : message;
}

}  // namespace tarvok::client
