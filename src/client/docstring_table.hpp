// Docstrings of a class or function family, handed out once per name: the
// binding layer shows a method's docstring under its first overload only, so a
// second lookup of the same name yields the empty text.
//
// Entries are Boost.Format templates rendered with no argument bound, so a
// literal percent sign is written "%%"; a template the library refuses throws
// while the table is built, which fails the declaration (and the import)
// instead of showing a broken text.
#pragma once

#include <boost/format.hpp>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace tarvok::client {

class DocstringTable {
public:
    // A name that is already present keeps its first text.
    DocstringTable& Add(const std::string& name, const std::string& text) {
        texts_.emplace(name, Render(text));
        return *this;
    }

    // The header (a signature line) and a line break when the header is not
    // empty, then the body.
    DocstringTable& Add(const std::string& name, const std::string& header,
                        const std::string& body) {
        const std::string h = Render(header);
        const std::string b = Render(body);
        texts_.emplace(name, h.empty() ? b : h + "\n" + b);
        return *this;
    }

    // The text for a name on its first lookup ("no docstring" when the table
    // has none); the empty text on every later lookup. The reference stays
    // valid while the table lives.
    const std::string& Lookup(const std::string& name) {
        static const std::string kNone = "no docstring";
        static const std::string kEmpty;
        if (!used_.insert(name).second) return kEmpty;
        auto it = texts_.find(name);
        return it == texts_.end() ? kNone : it->second;
    }

private:
    static std::string Render(const std::string& text) {
        if (text.find('%') == std::string::npos) return text;
        return boost::str(boost::format(text));
    }

    std::unordered_set<std::string> used_;
    std::unordered_map<std::string, std::string> texts_;
};

}  // namespace tarvok::client
