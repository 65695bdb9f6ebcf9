// QPLIB reader for problems over binary variables.
//
// The file is a sequence of data lines read front to back; blank lines and
// lines starting with '!', '#' or '%' are skipped, and every field a line
// needs is checked: a number that does not parse is an error naming the line,
// never a silent 0. Quadratic entries are stored doubled in the format, so
// each one adds half of its value.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "loader/loader.hpp"
#include "loader/readers.hpp"

namespace tarvok::loader::qplib {

namespace {

using P = Poly<Binary, double>;
using Term = BinaryModel::Term;

struct Header {
    char objective_kind = 'L';
    char constraint_kind = 'N';
    bool maximize = false;
    uint32_t n = 0;
    uint64_t m = 0;
};

struct Bounds {
    double infinity = 0;
    std::vector<double> lower;
    std::vector<double> upper;
};

struct Names {
    VariableIndexMap variables;
    std::vector<std::string> constraints;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

template <class U>
void CheckIndex(U index, U count) {
    if (index - 1 >= count) throw std::runtime_error("Invalid index " + std::to_string(index));
}

// One data line at a time, split into whitespace-separated fields.
class LineReader {
public:
    LineReader(std::istream& in, uint64_t max_count) : in_(in), max_count_(max_count) {}

    void Next(bool real) {
        for (;;) {
            if (!std::getline(in_, line_)) throw std::runtime_error("File unexpectedly ended");
            ++number_;
            // A CR LF line end leaves its CR behind; it is not data.
            if (!line_.empty() && line_.back() == '\r') line_.pop_back();
            const auto first = std::find_if_not(line_.begin(), line_.end(), IsBlank);
            if (first == line_.end()) continue;
            if (*first == '!' || *first == '#' || *first == '%') continue;
            break;
        }
        if (real) {
            std::replace_if(
                line_.begin(), line_.end(), [](char c) { return c == 'd' || c == 'D'; }, 'e');
        }
        fields_.clear();
        std::string_view rest(line_);
        for (;;) {
            std::size_t b = 0;
            while (b < rest.size() && IsSpace(rest[b])) ++b;
            if (b == rest.size()) break;
            std::size_t e = b;
            while (e < rest.size() && !IsSpace(rest[e])) ++e;
            fields_.push_back(rest.substr(b, e - b));
            rest.remove_prefix(e);
        }
        field_ = 0;
    }

    std::string Word() {
        if (field_ >= fields_.size()) Fail("Missing name on line ");
        return std::string(fields_[field_++]);
    }

    template <class U>
    U Unsigned() {
        const std::string_view f = Field();
        U v = 0;
        if (!Parse(f, v)) Fail("Invalid number on line ");
        return v;
    }

    // A 1-based number of a variable or a row, checked against their count.
    template <class U>
    U Index(U count) {
        const U v = Unsigned<U>();
        CheckIndex(v, count);
        return v;
    }

    // A count of lines or entries; refused above the reader's limit.
    template <class U = uint64_t>
    U Count() {
        const auto v = Unsigned<U>();
        if (v > max_count_) Fail("Count too large on line ");
        return v;
    }

    double Real() {
        const std::string_view f = Field();
        double v = 0;
        if (!Parse(f, v) || !std::isfinite(v)) Fail("Invalid number on line ");
        return v;
    }

private:
    std::string_view Field() {
        if (field_ >= fields_.size()) Fail("Invalid number on line ");
        return fields_[field_++];
    }

    template <class T>
    static bool Parse(std::string_view f, T& v) {
        if (!f.empty() && f.front() == '+') f.remove_prefix(1);
        if (f.empty() || (std::is_unsigned_v<T> && f.front() == '-')) return false;
        const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
        return ec == std::errc() && end == f.data() + f.size();
    }

    [[noreturn]] void Fail(const char* what) const {
        throw std::runtime_error(what + std::to_string(number_));
    }

    std::istream& in_;
    uint64_t max_count_;
    std::string line_;
    std::vector<std::string_view> fields_;
    std::size_t field_ = 0;
    uint64_t number_ = 0;
};

Header ReadHeader(LineReader& r) {
    r.Next(false);
    r.Word();  // problem name
    r.Next(false);
    std::string type = r.Word();
    if (type.size() != 3) throw std::runtime_error("Invalid problem type");
    for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Header h;
    switch (type[0]) {
        case 'L': h.objective_kind = 'L'; break;
        case 'D': case 'C': case 'Q': h.objective_kind = 'Q'; break;
        default: throw std::runtime_error("Invalid problem type");
    }
    if (type[1] != 'B') throw std::runtime_error("Invalid problem type");
    switch (type[2]) {
        case 'N': case 'B': h.constraint_kind = 'N'; break;
        case 'L': h.constraint_kind = 'L'; break;
        case 'D': case 'C': case 'Q': h.constraint_kind = 'Q'; break;
        default: throw std::runtime_error("Invalid problem type");
    }
    r.Next(false);
    std::string sense = r.Word();
    for (char& c : sense) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (sense == "MINIMIZE") {
        h.maximize = false;
    } else if (sense == "MAXIMIZE") {
        h.maximize = true;
    } else {
        throw std::runtime_error("Invalid problem sense");
    }
    r.Next(false);
    h.n = r.Count<uint32_t>();
    if (h.constraint_kind != 'N') {
        r.Next(false);
        h.m = r.Count();
    }
    return h;
}

uint64_t ReadCountLine(LineReader& r) {
    r.Next(false);
    return r.Count();
}

double ReadRealLine(LineReader& r) {
    r.Next(true);
    return r.Real();
}

P ReadObjective(LineReader& r, const Header& h) {
    const double s = h.maximize ? -1.0 : 1.0;
    P objective;
    if (h.objective_kind == 'Q') {
        for (uint64_t k = ReadCountLine(r); k > 0; --k) {
            r.Next(true);
            const auto i = r.Index<uint32_t>(h.n);
            const auto j = r.Index<uint32_t>(h.n);
            const double v = r.Real();
            objective.Accumulate(Binary{i - 1, j - 1}, s * v * 0.5);
        }
    }
    std::vector<double> linear(h.n, ReadRealLine(r));
    for (uint64_t k = ReadCountLine(r); k > 0; --k) {
        r.Next(true);
        const auto i = r.Index<uint32_t>(h.n);
        linear[i - 1] = r.Real();
    }
    for (uint32_t k = 0; k < h.n; ++k) objective.Accumulate(Binary::Single(k), s * linear[k]);
    objective.AddConstant(s * ReadRealLine(r));
    return objective;
}

std::vector<P> ReadConstraintPolys(LineReader& r, const Header& h) {
    if (h.constraint_kind == 'N') return {};
    std::vector<P> polys(h.m);
    if (h.constraint_kind == 'Q') {
        for (uint64_t k = ReadCountLine(r); k > 0; --k) {
            r.Next(true);
            const auto row = r.Index<uint64_t>(h.m);
            const auto i = r.Index<uint32_t>(h.n);
            const auto j = r.Index<uint32_t>(h.n);
            polys[row - 1].Accumulate(Binary{i - 1, j - 1}, r.Real() * 0.5);
        }
    }
    for (uint64_t k = ReadCountLine(r); k > 0; --k) {
        r.Next(true);
        const auto row = r.Index<uint64_t>(h.m);
        const auto i = r.Index<uint32_t>(h.n);
        polys[row - 1].Accumulate(Binary::Single(i - 1), r.Real());
    }
    return polys;
}

void ReadRowValues(LineReader& r, uint64_t m, std::vector<double>& values) {
    values.assign(m, ReadRealLine(r));
    for (uint64_t k = ReadCountLine(r); k > 0; --k) {
        r.Next(true);
        const auto row = r.Index<uint64_t>(m);
        values[row - 1] = r.Real();
    }
}

Bounds ReadBounds(LineReader& r, const Header& h) {
    Bounds b;
    b.infinity = ReadRealLine(r);
    if (h.constraint_kind == 'N') return b;
    ReadRowValues(r, h.m, b.lower);
    ReadRowValues(r, h.m, b.upper);
    return b;
}

// Default value, then a list of (index, value) lines; indices are not checked.
void SkipStartingValues(LineReader& r, bool row_indices) {
    ReadRealLine(r);
    for (uint64_t k = ReadCountLine(r); k > 0; --k) {
        r.Next(true);
        if (row_indices) {
            r.Unsigned<uint64_t>();
        } else {
            r.Unsigned<uint32_t>();
        }
        r.Real();
    }
}

void SkipStartingPoints(LineReader& r, const Header& h) {
    SkipStartingValues(r, false);
    if (h.constraint_kind != 'N') SkipStartingValues(r, true);
    SkipStartingValues(r, false);
}

Names ReadNames(LineReader& r, const Header& h) {
    Names names;
    names.variables.reserve(h.n);
    for (uint32_t d = 0; d < h.n; ++d) names.variables.emplace(std::to_string(d), d);
    for (uint64_t k = ReadCountLine(r); k > 0; --k) {
        r.Next(false);
        const auto i = r.Index<uint32_t>(h.n);
        std::string name = r.Word();
        names.variables.erase(std::to_string(i - 1));
        names.variables.emplace(std::move(name), i - 1);
    }
    names.constraints.assign(h.m, std::string());
    for (uint64_t k = ReadCountLine(r); k > 0; --k) {
        r.Next(false);
        const auto row = r.Index<uint64_t>(h.m);
        names.constraints[row - 1] = r.Word();
    }
    return names;
}

BinaryModel::Terms MakeConstraints(const std::vector<P>& polys, const Bounds& bounds,
                                   const std::vector<std::string>& names,
                                   InequalityFormulation formulation) {
    constexpr double kRatio = 0.5;
    const double inf = bounds.infinity;
    BinaryModel::Terms terms;
    for (std::size_t k = 0; k < polys.size(); ++k) {
        const P& p = polys[k];
        const double lo = bounds.lower[k];
        const double hi = bounds.upper[k];
        const std::string& label = names[k];
        if (lo >= inf || hi <= -inf) {
            throw std::runtime_error("Cannot set constraint bound to infinity on constraint " +
                                     std::to_string(k + 1));
        }
        if (lo <= -inf && hi >= inf) {
            auto text = [](const P& q) {
                std::ostringstream os;
                os << "-infinity <= " << q << " <= infinity";
                return os.str();
            };
            terms.emplace_back(Constraint<Binary, double>(P(p), constraint::EmptyPenalty<P>{}, text,
                                                          constraint::AlwaysTrue<double>{}, label),
                               1.0);
        } else if (lo <= -inf) {
            terms.emplace_back(constraint::DispatchLessEqual(p, hi, label, formulation, kRatio),
                               1.0);
        } else if (hi >= inf) {
            terms.emplace_back(constraint::DispatchGreaterEqual(p, lo, label, formulation, kRatio),
                               1.0);
        } else if (std::fabs(lo - hi) < 1e-10) {
            terms.emplace_back(constraint::EqualTo(p, lo, label), 1.0);
        } else {
            terms.emplace_back(
                constraint::Clamp(p, lo, hi, label, range_poly::AutoSelectedEncoding<true>{}),
                1.0);
        }
    }
    return terms;
}

}  // namespace

LoadResult ReadStream(std::istream& in, InequalityFormulation formulation,
                      QuadratizationMethod method, uint64_t max_count) {
    LineReader r(in, max_count);
    const Header h = ReadHeader(r);
    P objective = ReadObjective(r, h);
    const std::vector<P> polys = ReadConstraintPolys(r, h);
    const Bounds bounds = ReadBounds(r, h);
    SkipStartingPoints(r, h);
    Names names = ReadNames(r, h);
    BinaryModel model(std::move(objective),
                      MakeConstraints(polys, bounds, names.constraints, formulation), method);
    return {std::move(model), std::move(names.variables)};
}

}  // namespace tarvok::loader::qplib

namespace tarvok::loader {

LoadResult LoadQplib(const std::string& path, InequalityFormulation formulation,
                     QuadratizationMethod method) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("Could not open file " + path);
    return qplib::ReadStream(in, formulation, method);
}

}  // namespace tarvok::loader
