// The request body of the annealing service: the objective as polynomial
// terms or as matrix rows, and the constraint terms. Member values are
// rendered when the request is dumped and refer to the caller's model, which
// must outlive the dump. Matrix rows and constraint objects are rendered in
// parallel (one contiguous chunk per hardware thread, joined in order), so the
// text never depends on the machine.
#pragma once

#include <algorithm>
#include <boost/range/counting_range.hpp>
#include <cstddef>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "client/json_writer.hpp"
#include "constraint/constraint.hpp"
#include "core/poly.hpp"
#include "model/matrix.hpp"

namespace tarvok::client::kestrany {

namespace json = utility::json;

// [i,j,c] for a pair, [i,c] for a single variable, the bare coefficient for
// the constant; std::out_of_range "Poly must be quadratic" beyond degree 2.
template <class C>
std::string SerializePolynomial(const Poly<Binary, C>& poly) {
    std::string out;
    json::Serialize(
        out, poly.terms,
        [](const auto& term) {
            const Binary& m = term.first;
            const std::string c = json::Write(term.second);
            switch (m.degree()) {
                case 0:
                    return c;
                case 1:
                    return "[" + json::FormatInteger(m[0]) + "," + c + "]";
                case 2:
                    return "[" + json::FormatInteger(m[0]) + "," + json::FormatInteger(m[1]) + "," +
                           c + "]";
                default:
                    throw std::out_of_range("Poly must be quadratic");
            }
        },
        false);
    return out;
}

template <class C>
void AddPolyToJson(json::Object& request, const Poly<Binary, C>& poly) {
    request.members.push_back({"polynomial", [&poly] { return SerializePolynomial(poly); }});
}

// Row r holds the stored elements (r, r) .. (r, n-1), zeros included.
template <class C>
std::string SerializeMatrixRows(const QuboMatrix<C>& matrix, bool parallel) {
    const std::size_t n = matrix.size();
    const auto& data = matrix.data();
    std::string out;
    json::Serialize(
        out, boost::counting_range(std::size_t{0}, n),
        [n, &data](std::size_t r) {
            std::string row = "[";
            const std::size_t first = r * (2 * n - r + 1) / 2;
            for (std::size_t k = first; k < first + (n - r); ++k) {
                if (k > first) row += ',';
                row += json::Write(data[k]);
            }
            return row + "]";
        },
        parallel);
    return out;
}

// Every constant but zero is sent: dropping a non-zero one, negative
// included, would change the model's energies. NaN is sent and so refused
// when the body is written.
template <class C>
bool SendsConstant(C constant) {
    return constant != C(0);
}

template <class C>
void AddMatrixToJson(json::Object& request, const QuboMatrix<C>& matrix, C constant) {
    request.members.push_back({"matrix", [&matrix] { return SerializeMatrixRows(matrix, true); }});
    if (SendsConstant(constant)) request.Append("constant", constant);
}

inline const char* ConditionOpText(int kind) {
    switch (kind) {
        case kEqual:
            return "EQ";
        case kLessEqual:
            return "LE";
        case kGreaterEqual:
            return "GE";
        case kLess:
            return "LT";
        case kGreater:
            return "GT";
        default:
            return "";
    }
}

// What one constraint term sends, resolved on the calling thread before
// rendering so that the parallel render only reads. A term whose penalty is
// not cached is penalised on `own`, a copy, so the caller's list stays as it
// was and no two threads ever write one constraint.
template <class CC, class W>
struct SentTerm {
    W weight{};
    std::optional<Constraint<Binary, CC>> own;
    const Poly<Binary, CC>* penalty = nullptr;
    const Poly<Binary, CC>* left = nullptr;
    const char* op = "EQ";
    CC right{};

    std::string Render() const {
        json::Object condition;
        condition.members.push_back({"left", [this] { return SerializePolynomial(*left); }});
        condition.Append("op", op);
        condition.Append("right", right);
        json::Object term;
        term.Append("multiplier", weight);
        term.members.push_back({"penalty", [this] { return SerializePolynomial(*penalty); }});
        term.Append("condition", std::move(condition));
        return term.Dump(false);
    }
};

// A term of weight 0 is disabled and not sent. Penalties that need an
// auxiliary variable, or a polynomial above degree 2, fail here with
// Constraint::Penalty's error, before anything is sent.
template <class CC, class W>
std::deque<SentTerm<CC, W>> ResolveTerms(const std::deque<ConstraintTerm<Binary, CC, W>>& terms) {
    std::deque<SentTerm<CC, W>> sent;
    for (const auto& term : terms) {
        if (term.weight() == W(0)) continue;
        SentTerm<CC, W>& s = sent.emplace_back();
        s.weight = term.weight();
        const Constraint<Binary, CC>* c = &term.constraint();
        if (!c->penalty) {
            s.own = *c;
            s.own->Penalty();
            c = &*s.own;
        }
        s.penalty = &*c->penalty;
        if (c->condition && c->logical_poly) {
            s.left = &*c->logical_poly;
            s.op = ConditionOpText(c->condition->kind);
            s.right = c->condition->value;
        } else {
            s.left = s.penalty;
        }
    }
    return sent;
}

// `sent` must outlive the dump.
template <class CC, class W>
void AddConstraintsToJson(json::Object& request, const std::deque<SentTerm<CC, W>>& sent) {
    request.members.push_back({"constraints", [&sent] {
                                   std::string out;
                                   json::Serialize(
                                       out, sent,
                                       [](const SentTerm<CC, W>& t) { return t.Render(); }, true);
                                   return out;
                               }});
}

// Variables the request speaks of: 0 .. the largest index + 1.
template <class C>
std::size_t VariableCount(const Poly<Binary, C>& poly) {
    return poly.Degree() > 0 ? std::size_t{poly.MaxIndex()} + 1 : 0;
}

template <class CC, class W>
std::size_t VariableCount(const std::deque<SentTerm<CC, W>>& sent) {
    std::size_t n = 0;
    for (const auto& t : sent) n = std::max({n, VariableCount(*t.penalty), VariableCount(*t.left)});
    return n;
}

}  // namespace tarvok::client::kestrany
