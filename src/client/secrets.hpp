// The secrets of one client (tokens, passwords, API keys and their basic
// authentication forms) and the one scrubber that keeps them out of every text
// the client hands out: error texts built from a service reply (a service may
// echo a request header) and dump files. Each occurrence becomes "***".
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace tarvok::client {

class Secrets {
public:
    // The empty text is not a secret.
    Secrets& Add(const std::string& secret) {
        if (secret.empty() || std::find(secrets_.begin(), secrets_.end(), secret) != secrets_.end())
            return *this;
        // Longest first, so that a secret holding another one goes whole.
        auto at = std::find_if(secrets_.begin(), secrets_.end(), [&secret](const std::string& s) {
            return s.size() < secret.size();
        });
        secrets_.insert(at, secret);
        return *this;
    }

    // A basic-authentication pair: the password, and the base64 form of
    // "user:password" that the Authorization header carries. The user name
    // alone is not secret.
    Secrets& AddBasic(const std::string& user, const std::string& password) {
        if (password.empty()) return *this;
        Add(password);
        return Add(Base64(user + ":" + password));
    }

    Secrets& Merge(const Secrets& other) {
        for (const std::string& s : other.secrets_) Add(s);
        return *this;
    }

    bool empty() const noexcept { return secrets_.empty(); }

    std::string Scrub(std::string text) const {
        for (const std::string& secret : secrets_) {
            for (std::size_t at = text.find(secret); at != std::string::npos;
                 at = text.find(secret, at + 3))
                text.replace(at, secret.size(), "***");
        }
        return text;
    }

    static std::string Base64(const std::string& data) {
        static constexpr char kDigits[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        out.reserve((data.size() + 2) / 3 * 4);
        std::size_t i = 0;
        for (; i + 2 < data.size(); i += 3) {
            const unsigned n = Byte(data[i]) << 16 | Byte(data[i + 1]) << 8 | Byte(data[i + 2]);
            out += kDigits[n >> 18];
            out += kDigits[(n >> 12) & 63];
            out += kDigits[(n >> 6) & 63];
            out += kDigits[n & 63];
        }
        if (i < data.size()) {
            const bool two = i + 1 < data.size();
            const unsigned n = Byte(data[i]) << 16 | (two ? Byte(data[i + 1]) << 8 : 0u);
            out += kDigits[n >> 18];
            out += kDigits[(n >> 12) & 63];
            out += two ? kDigits[(n >> 6) & 63] : '=';
            out += '=';
        }
        return out;
    }

private:
    static unsigned Byte(char c) { return static_cast<unsigned char>(c); }

    std::vector<std::string> secrets_;
};

}  // namespace tarvok::client
