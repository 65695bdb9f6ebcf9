// QPLIB writer: the logical model as a minimization over binary variables.
//
// Quadratic entries are written doubled (the format stores the Hessian's
// entries), with the lower variable number first; constraint rows keep their
// constant on the bound side. All lists are built before the file is opened.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "loader/file_output.hpp"
#include "loader/loader.hpp"
#include "loader/written_model.hpp"

namespace tarvok::loader::qplib {

namespace {

using P = Poly<Binary, double>;
using Entry = P::value_type;

constexpr int kPrecision = 6;

struct TermLists {
    std::vector<const Entry*> quadratic;
    std::vector<const Entry*> linear;
    double constant = 0;
};

TermLists SplitByDegree(const P& p) {
    TermLists lists;
    for (const auto& entry : p.terms) {
        switch (entry.first.degree()) {
            case 0: lists.constant = entry.second; break;
            case 1: lists.linear.push_back(&entry); break;
            default: lists.quadratic.push_back(&entry); break;
        }
    }
    std::sort(lists.quadratic.begin(), lists.quadratic.end(), IndexLess);
    std::sort(lists.linear.begin(), lists.linear.end(), IndexLess);
    return lists;
}

std::string Num(double v) { return FormatNumber(v, kPrecision); }

void Banner(std::ostream& out, const char* title) {
    const std::string rule = "! " + std::string(std::char_traits<char>::length(title), '-');
    out << rule << "\n! " << title << "\n" << rule << "\n\n";
}

void WriteQuadratic(std::ostream& out, const std::string& row, const Entry* e) {
    out << row << e->first[0] + 1 << " " << e->first[1] + 1 << " " << Num(2 * e->second) << "\n";
}

void WriteLinear(std::ostream& out, const std::string& row, const Entry* e) {
    out << row << e->first[0] + 1 << " " << Num(e->second) << "\n";
}

}  // namespace

void WriteFile(const P& objective, const BinaryModel::Terms& constraints,
               const std::string& path) {
    CheckFinite(objective);
    const std::vector<WrittenRow> rows = WrittenRows(constraints);
    const TermLists obj = SplitByDegree(objective);
    std::vector<TermLists> lists;
    lists.reserve(rows.size());
    for (const WrittenRow& row : rows) lists.push_back(SplitByDegree(row.poly));

    uint32_t n = 0;
    auto count_variables = [&n](const TermLists& l) {
        for (const auto* e : l.quadratic) n = std::max(n, e->first.back() + 1);
        for (const auto* e : l.linear) n = std::max(n, e->first.back() + 1);
    };
    count_variables(obj);
    bool quadratic_rows = false;
    std::size_t quadratic_count = 0;
    std::size_t linear_count = 0;
    for (const TermLists& l : lists) {
        count_variables(l);
        quadratic_rows = quadratic_rows || !l.quadratic.empty();
        quadratic_count += l.quadratic.size();
        linear_count += l.linear.size();
    }
    n = std::max(n, 1u);
    const std::size_t m = rows.size();
    const char objective_code = obj.quadratic.empty() ? 'L' : 'Q';
    const char constraint_code = m == 0 ? 'N' : (quadratic_rows ? 'Q' : 'L');

    AtomicFile file(path, "could not open file " + path);
    std::ostream& out = file.stream();

    Banner(out, "problem information");
    out << "# problem name\nMorvane\n\n";
    out << "# problem type\n" << objective_code << 'B' << constraint_code << "\n\n";
    out << "# problem sense\nminimize\n\n";
    out << "# number of variables\n" << n << "\n\n";
    if (constraint_code != 'N') out << "# number of constraints\n" << m << "\n\n";

    Banner(out, "objective function");
    if (!obj.quadratic.empty()) {
        out << "# quadratic terms\n" << obj.quadratic.size() << "\n";
        for (const auto* e : obj.quadratic) WriteQuadratic(out, "", e);
        out << "\n";
    }
    out << "# linear terms\n0\n" << obj.linear.size() << "\n";
    for (const auto* e : obj.linear) WriteLinear(out, "", e);
    out << "\n# constant\n" << Num(obj.constant) << "\n\n";

    Banner(out, "constraints");
    if (constraint_code == 'Q') {
        out << "# quadratic terms\n" << quadratic_count << "\n";
        for (std::size_t k = 0; k < m; ++k) {
            const std::string row = std::to_string(k + 1) + " ";
            for (const auto* e : lists[k].quadratic) WriteQuadratic(out, row, e);
        }
        out << "\n";
    }
    if (constraint_code != 'N') {
        out << "# linear terms\n" << linear_count << "\n";
        for (std::size_t k = 0; k < m; ++k) {
            const std::string row = std::to_string(k + 1) + " ";
            for (const auto* e : lists[k].linear) WriteLinear(out, row, e);
        }
        out << "\n";
    }

    out << "# infinity value\n1.0e+20\n\n";
    if (m > 0) {
        std::vector<std::string> lower;
        std::vector<std::string> upper;
        for (std::size_t k = 0; k < m; ++k) {
            const std::string row = std::to_string(k + 1) + " ";
            const double v = rows[k].rhs;
            switch (rows[k].kind) {
                case kLessEqual: upper.push_back(row + Num(v)); break;
                case kGreaterEqual: lower.push_back(row + Num(v)); break;
                case kLess: upper.push_back(row + Num(v - kTolerance)); break;
                case kGreater: lower.push_back(row + Num(v + kTolerance)); break;
                default:
                    lower.push_back(row + Num(v));
                    upper.push_back(row + Num(v));
                    break;
            }
        }
        out << "# lower bounds\n-2.0e+20\n" << lower.size() << "\n";
        for (const auto& line : lower) out << line << "\n";
        out << "\n# upper bounds\n2.0e+20\n" << upper.size() << "\n";
        for (const auto& line : upper) out << line << "\n";
        out << "\n";
    }

    Banner(out, "starting points");
    out << "# starting point for variables\n0\n0\n\n";
    if (constraint_code != 'N') out << "# starting point for Lagrange multipliers\n0\n0\n\n";
    out << "# starting point for dual variables\n0\n0\n\n";

    Banner(out, "variable and constraint names");
    out << "# variable names\n0\n\n";
    std::size_t named = 0;
    for (const WrittenRow& row : rows) named += row.label.empty() ? 0 : 1;
    out << "# constraint names\n" << named << "\n";
    for (std::size_t k = 0; k < m; ++k) {
        if (!rows[k].label.empty()) out << k + 1 << " " << rows[k].label << "\n";
    }
    file.Commit();
}

}  // namespace tarvok::loader::qplib

namespace tarvok::loader {

void SaveQplib(BinaryModel& model, const std::string& path) {
    model.EnsureLogicalPoly();
    qplib::WriteFile(*model.logical_poly, model.constraints, path);
}

}  // namespace tarvok::loader
