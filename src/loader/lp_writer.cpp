// LP writer: the logical model as a minimization over binaries x_0 ... x_N-1.
//
// Everything the LP reader would refuse is refused here, before the file is
// touched: a label that is no LP name, a row whose right side its left side
// cannot reach, a number that is not finite. So every file written reads back.
#include <algorithm>
#include <cmath>
#include <string_view>
#include <stdexcept>
#include <string>
#include <vector>

#include "loader/file_output.hpp"
#include "loader/loader.hpp"
#include "loader/written_model.hpp"

namespace tarvok::loader::lp {

namespace {

using P = Poly<Binary, double>;
using Entry = P::value_type;

constexpr int kPrecision = 10;

// Keeps lines at or under the width wherever items allow it; items are
// never split.
class LineWriter {
public:
    explicit LineWriter(std::ostream& out) : out_(out) {}

    LineWriter& operator<<(const std::string& item) {
        const std::size_t pending = line_.size();
        line_ += item;
        if (line_.size() <= kWidth) return *this;
        out_.write(line_.data(), static_cast<std::streamsize>(pending)) << '\n';
        line_ = item;
        if (line_.size() > kWidth) EndLine();
        return *this;
    }
    LineWriter& operator<<(const char* item) { return *this << std::string(item); }
    LineWriter& operator<<(double v) { return *this << FormatNumber(v, kPrecision); }

    LineWriter& Space() {
        if (line_.size() < kWidth) {
            line_ += ' ';
        } else {
            EndLine();
        }
        return *this;
    }

    LineWriter& EndLine() {
        out_ << line_ << '\n';
        line_.clear();
        return *this;
    }

private:
    static constexpr std::size_t kWidth = 80;
    std::ostream& out_;
    std::string line_;
};

std::string Name(uint32_t index) { return "x_" + std::to_string(index); }

// A term as the polynomial text writes it: "x_3", "- x_3", "2 x_3", "- 0.5 x_3", "3".
std::string TermText(const Binary& m, double c) {
    std::string text;
    if (c < 0) text = "- ";
    const double magnitude = std::fabs(c);
    if (m.empty()) return text + FormatNumber(magnitude, kPrecision);
    if (!NearlyEqual(magnitude, 1.0)) text += FormatNumber(magnitude, kPrecision) + " ";
    return text + Name(m[0]);
}

bool TermOrder(const Entry* a, const Entry* b) {
    const Binary& ma = a->first;
    const Binary& mb = b->first;
    if (ma.empty() != mb.empty()) return mb.empty();
    if (ma.degree() != mb.degree()) return ma.degree() < mb.degree();
    return IndexLess(a, b);
}

void WriteQuadraticTerm(LineWriter& w, const Binary& m, double c) {
    if (c < 0) {
        w << "-";
        w.Space();
    }
    w << std::fabs(c);
    w.Space() << Name(m[0]);
    w.Space() << "*";
    w.Space() << Name(m[1]);
}

void WriteExpression(LineWriter& w, const P& p, bool objective) {
    if (p.empty()) {
        w << "0";
        return;
    }
    std::vector<const Entry*> order;
    order.reserve(p.size());
    for (const auto& entry : p.terms) order.push_back(&entry);
    std::sort(order.begin(), order.end(), TermOrder);

    bool first = true;
    auto separator = [&w, &first](double c) {
        if (first) {
            first = false;
            return;
        }
        w.Space();
        if (c > 0) (w << "+").Space();
    };
    auto it = order.begin();
    for (; it != order.end() && (*it)->first.degree() == 1; ++it) {
        separator((*it)->second);
        w << TermText((*it)->first, (*it)->second);
    }
    if (it != order.end() && (*it)->first.degree() == 2) {
        if (!first) w.Space() << "+";
        w.Space() << "[";
        w.Space();
        bool first_in_bracket = true;
        for (; it != order.end() && (*it)->first.degree() == 2; ++it) {
            const double c = objective ? 2 * (*it)->second : (*it)->second;
            if (!first_in_bracket) {
                w.Space();
                if (c > 0) (w << "+").Space();
            }
            first_in_bracket = false;
            WriteQuadraticTerm(w, (*it)->first, c);
        }
        w.Space() << "]";
        if (objective) (w.Space() << "/").Space() << "2";
        first = false;
    }
    if (it != order.end() && objective) {
        const double c = (*it)->second;
        if (!first) {
            w.Space();
            if (c > 0) (w << "+").Space();
        }
        w << TermText(Binary(), c);
    }
}

// The name classes of the grammar, in ASCII.
bool IsLpName(const std::string& s) {
    auto first = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               std::string_view("!\"#$%&'./;?@_`|~").find(c) != std::string_view::npos;
    };
    auto other = [&first](char c) {
        return first(c) || (c >= '0' && c <= '9') ||
               std::string_view("(),<=>[]").find(c) != std::string_view::npos;
    };
    return !s.empty() && first(s[0]) && std::all_of(s.begin() + 1, s.end(), other);
}

// The row as it goes to the file: strict relations widened by the tolerance.
struct LpRow {
    const char* relation;
    double rhs;
};

LpRow RelationOf(const WrittenRow& row) {
    switch (row.kind) {
        case kLessEqual: return {"<=", row.rhs};
        case kGreaterEqual: return {">=", row.rhs};
        case kLess: return {"<=", row.rhs - kTolerance};
        case kGreater: return {">=", row.rhs + kTolerance};
        default: return {"=", row.rhs};
    }
}

// The reader's range check, made before anything is written.
void CheckReadable(const WrittenRow& row, std::size_t number) {
    const std::string which = "constraint " + std::to_string(number) +
                              (row.label.empty() ? "" : " (" + row.label + ")");
    if (!row.label.empty() && !IsLpName(row.label))
        throw std::invalid_argument("cannot write " + which + ": its label is not an LP name");
    const auto [lo, hi] = constraint::RangeOf(row.poly);
    const LpRow r = RelationOf(row);
    const std::string relation = r.relation;
    const bool reachable = relation == "<=" ? r.rhs >= lo
                           : relation == ">=" ? r.rhs <= hi
                                              : lo <= r.rhs && r.rhs <= hi;
    if (!reachable)
        throw std::invalid_argument("cannot write " + which + ": it can never be satisfied");
}

}  // namespace

}  // namespace tarvok::loader::lp

namespace tarvok::loader {

void SaveLp(BinaryModel model, const std::string& path) {
    using namespace lp;
    const P& objective = model.EnsureLogicalPoly();
    CheckFinite(objective);
    const std::vector<WrittenRow> rows = WrittenRows(model.constraints);
    bool needs_x0 = false;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        CheckReadable(rows[k], k + 1);
        needs_x0 = needs_x0 || rows[k].poly.empty();
    }

    AtomicFile file(path, "File " + path + " not found");
    LineWriter w(file.stream());
    w << "Minimize";
    w.EndLine();
    WriteExpression(w, objective, true);
    w.EndLine();
    w << "Subject To";
    w.EndLine();
    for (const WrittenRow& row : rows) {
        // One item, so that a long label keeps its colon.
        if (!row.label.empty()) (w << row.label + ":").Space();
        if (row.poly.empty()) {
            // The grammar wants a variable on the left.
            w << "0 " + Name(0);
        } else {
            WriteExpression(w, row.poly, false);
        }
        const LpRow r = RelationOf(row);
        w.Space() << r.relation;
        w.Space() << r.rhs;
        w.EndLine();
    }
    w << "Binaries";
    w.EndLine();
    const uint32_t n = std::max<uint32_t>(static_cast<uint32_t>(model.num_logical_vars()),
                                          needs_x0 ? 1 : 0);
    for (uint32_t i = 0; i < n; ++i) {
        if (i > 0) w.Space();
        w << Name(i);
    }
    if (n > 0) w.EndLine();
    w << "End";
    w.EndLine();
    file.Commit();
}

}  // namespace tarvok::loader
