// Docstrings of a class or function family, handed out once per name: the
// binding layer shows a method's docstring under its first overload only, so a
// second lookup of the same name yields the empty text.
#pragma once

#include <map>
#include <set>
#include <string>

namespace tarvok::client {

class DocstringTable {
public:
    // A name that is already present keeps its first text.
    DocstringTable& Add(const std::string& name, const std::string& text) {
        texts_.emplace(name, text);
        return *this;
    }

    // The signature text, a line break when it is not empty, then the
    // description.
    DocstringTable& Add(const std::string& name, const std::string& signature,
                        const std::string& description) {
        return Add(name, signature.empty() ? description : signature + "\n" + description);
    }

    // The text for a name on its first lookup ("no docstring" when the table
    // has none); the empty text on every later lookup.
    std::string Get(const std::string& name) {
        if (!handed_out_.insert(name).second) return std::string();
        auto it = texts_.find(name);
        return it == texts_.end() ? std::string("no docstring") : it->second;
    }

private:
    std::set<std::string> handed_out_;
    std::map<std::string, std::string> texts_;
};

}  // namespace tarvok::client
