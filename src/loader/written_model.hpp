// What both writers store of a model: its logical objective and, per
// constraint, one row "polynomial relation number" in logical numbering.
//
// A constraint with a condition whose renumbered polynomial is at most
// quadratic is written as that polynomial with its condition; any other
// constraint as its penalty "== 0". The constant term moves to the right side.
#pragma once

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "loader/loader.hpp"

namespace tarvok::loader {

struct WrittenRow {
    Poly<Binary, double> poly;  // no constant term
    int32_t kind = kEqual;
    double rhs = 0;
    std::string label;
};

// Terms by their variable lists, position by position.
inline bool IndexLess(const Poly<Binary, double>::value_type* a,
                      const Poly<Binary, double>::value_type* b) {
    if (a == b) return false;
    const auto [ia, ib] = std::mismatch(a->first.begin(), a->first.end(), b->first.begin());
    if (ia == a->first.end()) throw std::logic_error("Duplicated key found in Expression");
    return *ia < *ib;
}

inline void CheckFinite(const Poly<Binary, double>& p) {
    for (const auto& entry : p.terms) {
        if (!std::isfinite(entry.second))
            throw std::invalid_argument("cannot write a coefficient that is not finite");
    }
}

inline std::vector<WrittenRow> WrittenRows(const BinaryModel::Terms& terms) {
    std::vector<WrittenRow> rows;
    rows.reserve(terms.size());
    for (const auto& term : terms) {
        Constraint<Binary, double> c = term.constraint();
        if (!c.penalty) c.Penalty();
        WrittenRow row;
        row.label = c.label;
        if (c.condition && c.logical_poly) {
            row.poly = *c.logical_poly;
            row.kind = c.condition->kind;
            row.rhs = c.condition->value;
        } else {
            row.poly = *c.penalty;
        }
        CheckFinite(row.poly);
        row.rhs -= row.poly.constant();
        row.poly.terms.erase(Binary());
        if (!std::isfinite(row.rhs))
            throw std::invalid_argument("cannot write a bound that is not finite");
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace tarvok::loader
