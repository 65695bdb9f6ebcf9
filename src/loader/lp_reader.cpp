// LP reader: parse tree to objective, constraints and name map.
//
// Variables get input indices in order of first appearance (objective first,
// then the constraints in file order). The model is built from the objective
// alone and the constraints are appended one by one, so variables that only
// constraints use are numbered constraint by constraint, after the slack of
// the constraints before them.
#include <iomanip>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "loader/loader.hpp"
#include "loader/lp_grammar.hpp"
#include "loader/readers.hpp"

namespace tarvok::loader::lp {

namespace {

namespace g = lpparser;
using Node = ParseTreeNode;
using P = Poly<Binary, double>;
using Term = BinaryModel::Term;

double ParseNumber(const Node& node) {
    std::istringstream is(node.string());
    is.imbue(std::locale::classic());
    double v = 0;
    is >> v;
    return v;
}

std::pair<Binary, double> MakeTerm(VariableIndexMap& names, const Node& node, bool constraint_mode,
                                   bool keep_sign) {
    double c = 1.0;
    std::vector<uint32_t> indices;
    for (const auto& child : node.children) {
        if (child->is_type<g::floating_point>()) {
            c = ParseNumber(*child);
        } else if (child->is_type<g::variable>()) {
            const auto [it, inserted] =
                names.try_emplace(child->string(), static_cast<uint32_t>(names.size()));
            indices.push_back(it->second);
            if (node.is_type<g::quadterm_pow>()) indices.push_back(it->second);
        }
    }
    // The objective's bracket closes with "/ 2".
    if (!constraint_mode && (node.is_type<g::quadterm_mult>() || node.is_type<g::quadterm_pow>()))
        c *= 0.5;
    return {Binary(indices.begin(), indices.end()), keep_sign ? c : -c};
}

P MakePoly(VariableIndexMap& names, const Node& node, bool constraint_mode, bool keep_sign) {
    P poly;
    double sign = 1.0;
    for (const auto& child : node.children) {
        if (child->is_type<g::add>()) {
            sign = 1.0;
        } else if (child->is_type<g::sub>()) {
            sign = -1.0;
        } else if (child->is_type<g::linterm>()) {
            auto [m, c] = MakeTerm(names, *child, constraint_mode, keep_sign);
            poly.Accumulate(std::move(m), sign * c);
        } else if (child->is_type<g::quadpart_obj>() || child->is_type<g::quadpart_constraint>()) {
            double inner = 1.0;
            for (const auto& term : child->children) {
                if (term->is_type<g::add>()) {
                    inner = 1.0;
                } else if (term->is_type<g::sub>()) {
                    inner = -1.0;
                } else {
                    auto [m, c] = MakeTerm(names, *term, constraint_mode, keep_sign);
                    poly.Accumulate(std::move(m), sign * inner * c);
                }
            }
            sign = inner;
        } else if (child->is_type<g::floating_point>()) {
            const double v = sign * ParseNumber(*child);
            poly.AddConstant(keep_sign ? v : -v);
        } else {
            throw std::runtime_error("Parse Failed");
        }
    }
    return poly;
}

std::vector<Term> MakeConstraints(VariableIndexMap& names, const Node& section,
                                  InequalityFormulation formulation) {
    constexpr double kRatio = 0.5;
    std::vector<Term> terms;
    terms.reserve(section.children.size());
    for (const auto& node : section.children) {
        const auto& parts = node->children;
        std::size_t i = 0;
        std::string label;
        if (parts[i]->is_type<g::constraint_name>()) label = parts[i++]->string();
        const P left = MakePoly(names, *parts[i++], true, true);
        const Node& relation = *parts[i++];
        double rhs_sign = 1.0;
        if (parts[i]->is_type<g::sub>()) {
            rhs_sign = -1.0;
            ++i;
        } else if (parts[i]->is_type<g::add>()) {
            ++i;
        }
        const double rhs = rhs_sign * ParseNumber(*parts[i]);

        // Strict relations are read as their non-strict forms.
        if (relation.is_type<g::eq>()) {
            terms.emplace_back(constraint::EqualTo(left, rhs, label), 1.0);
        } else if (relation.is_type<g::le>() || relation.is_type<g::lt>()) {
            terms.emplace_back(
                constraint::DispatchLessEqual(left, rhs, label, formulation, kRatio), 1.0);
        } else {
            terms.emplace_back(
                constraint::DispatchGreaterEqual(left, rhs, label, formulation, kRatio), 1.0);
        }
    }
    return terms;
}

std::set<std::string> CollectBinaryNames(const Node& section) {
    std::set<std::string> names;
    for (const auto& child : section.children) names.insert(child->string());
    return names;
}

// The error text, the offending line, and a caret under its column.
template <class Input>
void ReportParseError(const tao::pegtl::parse_error& e, const Input& in) {
    std::cerr << e.what() << std::endl;
    const auto& position = e.positions().front();
    std::cerr << in.line_at(position) << "\n";
    std::cerr << std::setw(static_cast<int>(position.column)) << "^" << std::endl;
}

template <class Input>
LoadResult ReadInput(Input& in, InequalityFormulation formulation, QuadratizationMethod method) {
    VariableIndexMap names;
    std::unique_ptr<Node> root;
    try {
        root = tao::pegtl::parse_tree::parse<g::grammar, g::Selector, tao::pegtl::nothing,
                                             g::Control>(in);
    } catch (const tao::pegtl::parse_error& e) {
        ReportParseError(e, in);
        throw;
    }
    if (!root) throw std::runtime_error("Parse failed");

    const Node& grammar = *root->children.at(0);
    const Node& objective_section = *grammar.children.at(0);
    const bool minimize = objective_section.children.at(0)->is_type<g::minimize>();
    P objective = MakePoly(names, *objective_section.children.at(1), false, minimize);

    BinaryModel model(std::move(objective), {}, method);
    for (const Term& term : MakeConstraints(names, *grammar.children.at(1), formulation))
        model.Append(term);

    std::set<std::string> binaries;
    if (grammar.children.size() > 2) binaries = CollectBinaryNames(*grammar.children[2]);
    for (const auto& entry : names) {
        if (binaries.count(entry.first) == 0)
            throw std::runtime_error("Cannot treat not-binary variables");
    }
    return {std::move(model), std::move(names)};
}

}  // namespace

LoadResult ReadFile(const std::string& path, InequalityFormulation formulation,
                    QuadratizationMethod method) {
    tao::pegtl::file_input<> in(path);
    return ReadInput(in, formulation, method);
}

LoadResult ReadText(const std::string& text, const std::string& source,
                    InequalityFormulation formulation, QuadratizationMethod method) {
    tao::pegtl::memory_input<> in(text, source);
    return ReadInput(in, formulation, method);
}

}  // namespace tarvok::loader::lp

namespace tarvok::loader {

LoadResult LoadLp(const std::string& path, InequalityFormulation formulation,
                  QuadratizationMethod method) {
    return lp::ReadFile(path, formulation, method);
}

}  // namespace tarvok::loader
