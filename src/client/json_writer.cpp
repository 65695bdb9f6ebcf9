#include "client/json_writer.hpp"

#include <rapidjson/internal/dtoa.h>

#include <cmath>
#include <cstdlib>

namespace tarvok::client::utility::json {

void AppendQuoted(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

std::string Quote(std::string_view text) {
    std::string out;
    AppendQuoted(out, text);
    return out;
}

namespace {

[[noreturn]] void RefuseNonFinite(double value) {
    throw std::invalid_argument(std::string("JSON has no form for the number ") +
                                (std::isnan(value) ? "nan"
                                 : value > 0       ? "inf"
                                                   : "-inf"));
}

}  // namespace

std::string FormatDouble(double value) {
    if (!std::isfinite(value)) RefuseNonFinite(value);
    if (value == 0.0) return "0.0";
    char buffer[32];
    char* p = buffer;
    if (value < 0) {
        *p++ = '-';
        value = -value;
    }
    int length = 0;
    int k = 0;
    rapidjson::internal::Grisu2(value, p, &length, &k);
    char* end = rapidjson::internal::Prettify(p, length, k, 324);
    return std::string(buffer, static_cast<std::size_t>(end - buffer));
}

// std::to_chars gives the shortest digits that read back to the same float;
// they are laid out like the doubles.
std::string FormatFloat(float value) {
    if (!std::isfinite(value)) RefuseNonFinite(value);
    if (value == 0.0f) return "0.0";
    char scientific[32];
    const auto r = std::to_chars(scientific, scientific + sizeof scientific, std::fabs(value),
                                 std::chars_format::scientific);
    // d[.ddd]e±XX
    char digits[32];
    int length = 0;
    const char* p = scientific;
    for (; p != r.ptr && *p != 'e'; ++p)
        if (*p != '.') digits[length++] = *p;
    const int exponent = std::atoi(std::string(p + 1, static_cast<const char*>(r.ptr)).c_str());
    char buffer[48];
    char* q = buffer;
    if (value < 0) *q++ = '-';
    std::copy(digits, digits + length, q);
    char* end = rapidjson::internal::Prettify(q, length, exponent - (length - 1), 324);
    return std::string(buffer, static_cast<std::size_t>(end - buffer));
}

namespace detail {

unsigned PartCount() {
    const unsigned n = std::thread::hardware_concurrency();
    return n <= 1 ? 1 : n;
}

std::vector<std::pair<std::size_t, std::size_t>> PartRanges(std::size_t n, unsigned workers) {
    if (workers == 0) workers = 1;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    if (n == 0) return ranges;
    const std::size_t chunk = (n + workers - 1) / workers;
    for (std::size_t i = 0; i < workers && i * chunk < n; ++i)
        ranges.emplace_back(i * chunk, std::min(n, (i + 1) * chunk));
    return ranges;
}

}  // namespace detail

void Object::WriteMember(std::string& output, const Member& member) {
    AppendQuoted(output, member.key);
    output += ':';
    output += member.writer();
}

std::string Object::Dump(bool parallel) const {
    return DumpWithParts(parallel ? detail::PartCount() : 1);
}

std::string Object::DumpWithParts(unsigned workers) const {
    return "{" +
           detail::RenderInParts(members.size(), workers,
                                 [this](std::size_t lo, std::size_t hi) {
                                     std::string out;
                                     for (std::size_t i = lo; i < hi; ++i) {
                                         if (i > lo) out += ',';
                                         WriteMember(out, members[i]);
                                     }
                                     return out;
                                 }) +
           "}";
}

}  // namespace tarvok::client::utility::json
