// The one constraint type of the system, over the four polynomial kinds.
//
// A constraint is a plain value: its polynomial plus three callables chosen by
// the factory that built it (how to turn a polynomial into a quadratic penalty,
// how to print it, how to judge a value of it), an optional comparison for
// consumers that take constraints natively, and a penalty cache. The callables
// capture numbers only, never the constraint or outside objects, so a copy is
// a deep copy and a model can hand them its own renumbered polynomial.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/coefficient.hpp"
#include "core/poly.hpp"
#include "model/quadratizer.hpp"

namespace tarvok {

// Comparison kinds, in the order of their numbers.
enum ConditionKind : int32_t {
    kEqual = 0,
    kLessEqual = 1,
    kGreaterEqual = 2,
    kLess = 3,
    kGreater = 4,
};

template <class C>
struct Condition {
    int32_t kind = kEqual;
    C value{};

    static const char* Separator(int32_t kind) noexcept {
        switch (kind) {
            case kLessEqual: return " <= ";
            case kGreaterEqual: return " >= ";
            case kLess: return " < ";
            case kGreater: return " > ";
            default: return " == ";
        }
    }

    // Real kinds judge within the coefficient tolerance, the strict kinds
    // beyond it; integer kinds compare exactly. NaN satisfies nothing.
    static bool Holds(int32_t kind, C c, C v) noexcept {
        if constexpr (std::is_same_v<C, double>) {
            switch (kind) {
                case kLessEqual: return v <= c + kTolerance;
                case kGreaterEqual: return v >= c - kTolerance;
                case kLess: return v < c - kTolerance;
                case kGreater: return v > c + kTolerance;
                default: return std::fabs(v - c) <= kTolerance;
            }
        } else {
            switch (kind) {
                case kLessEqual: return v <= c;
                case kGreaterEqual: return v >= c;
                case kLess: return v < c;
                case kGreater: return v > c;
                default: return v == c;
            }
        }
    }

    template <class P>
    std::function<std::string(const P&)> StrFuncDetector() const {
        const char* separator = Separator(kind);
        const C c = value;
        return [separator, c](const P& p) {
            std::ostringstream os;
            os << p << separator << c;
            return os.str();
        };
    }

    std::function<bool(C)> EvalFuncDetector() const {
        const int32_t k = kind;
        const C c = value;
        return [k, c](C v) { return Holds(k, c, v); };
    }
};

template <class M, class C>
class Constraint {
public:
    using PolyType = Poly<M, C>;
    using Coef = C;
    using PenaltyFunc = std::function<PolyType(const PolyType&, Quadratizer&)>;
    using TextFunc = std::function<std::string(const PolyType&)>;
    using EvalFunc = std::function<bool(C)>;

    PolyType poly;
    PenaltyFunc penalty_func;
    TextFunc text_func;
    EvalFunc eval_func;
    // The published penalty, and the polynomial in the numbering it was
    // computed in (kept only when no term of it is above degree 2).
    std::optional<PolyType> penalty;
    std::optional<PolyType> logical_poly;
    std::string label;
    std::optional<Condition<C>> condition;

    static std::string DefaultText(const PolyType& p) {
        std::ostringstream os;
        os << p << " == 0";
        return os.str();
    }
    static bool DefaultEval(C v) { return Condition<C>::Holds(kEqual, C(0), v); }

    Constraint() : text_func(&DefaultText), eval_func(&DefaultEval) {}

    template <class G>
    Constraint(PolyType&& p, G&& generator, std::string label_)
        : poly(std::move(p)),
          penalty_func(std::forward<G>(generator)),
          text_func(&DefaultText),
          eval_func(&DefaultEval),
          label(std::move(label_)) {}

    template <class G>
    Constraint(PolyType&& p, G&& generator, const Condition<C>& cond, std::string label_)
        : poly(std::move(p)),
          penalty_func(std::forward<G>(generator)),
          text_func(cond.template StrFuncDetector<PolyType>()),
          eval_func(cond.EvalFuncDetector()),
          label(std::move(label_)),
          condition(cond) {}

    template <class G, class T>
    Constraint(PolyType&& p, G&& generator, T&& text, const Condition<C>& cond,
               std::string label_)
        : poly(std::move(p)),
          penalty_func(std::forward<G>(generator)),
          text_func(std::forward<T>(text)),
          eval_func(cond.EvalFuncDetector()),
          label(std::move(label_)),
          condition(cond) {}

    template <class G, class T, class E,
              class = std::enable_if_t<!std::is_same_v<std::decay_t<E>, Condition<C>>>>
    Constraint(PolyType&& p, G&& generator, T&& text, E&& eval, std::string label_)
        : poly(std::move(p)),
          penalty_func(std::forward<G>(generator)),
          text_func(std::forward<T>(text)),
          eval_func(std::forward<E>(eval)),
          label(std::move(label_)) {}

    Constraint(const Constraint&) = default;
    Constraint(Constraint&&) noexcept = default;
    Constraint& operator=(const Constraint&) = default;
    Constraint& operator=(Constraint&&) noexcept = default;

    // Real constraint from an integer one of the same variable type: every
    // callable wrapped to run on the integer form, caches not carried over.
    template <class C2, class Q = C,
              class = std::enable_if_t<std::is_same_v<Q, double> && std::is_same_v<C2, int>>>
    explicit Constraint(const Constraint<M, C2>& source)
        : poly(source.poly), label(source.label) {
        using IntPoly = Poly<M, int>;
        // Always wrapped: an empty source generator then fails when called,
        // as the source would.
        penalty_func = [g = source.penalty_func](const PolyType& p, Quadratizer& q) {
            return PolyType(g(p.ToIntPoly(), q));
        };
        text_func = [t = source.text_func](const PolyType& p) {
            const IntPoly ip = p.ToIntPoly();
            return t(ip);
        };
        if (source.eval_func) {
            eval_func = [e = source.eval_func](double v) { return e(coef::TruncateToInt(v)); };
        }
        if (source.condition) {
            condition = Condition<double>{source.condition->kind,
                                          static_cast<double>(source.condition->value)};
        }
    }

    std::string Text() const { return text_func(poly); }

    // The label, ": " when there is one, then the constraint's own text.
    std::string Repr() const {
        if (label.empty()) return Text();
        return label + ": " + Text();
    }

    bool IsSatisfiedBy(C value) const { return eval_func(value); }

    // Penalty of the constraint on its own, outside a model: only possible
    // when no term is above degree 2 and the generator draws no variable.
    const PolyType& Penalty() {
        if (penalty) return *penalty;
        if (!penalty_func) throw std::runtime_error("the constraint has no penalty function");
        for (const auto& entry : poly.terms) {
            if (entry.first.degree() > 2) throw std::runtime_error(kNoAncillaries);
        }
        Quadratizer q;
        PolyType result = penalty_func(poly, q);
        if (q.variable_count != 0) throw std::runtime_error(kNoAncillaries);
        logical_poly = poly;
        penalty = std::move(result);
        return *penalty;
    }

    // The variables of a one-hot group when the constraint says exactly that a
    // sum of distinct variables equals 1; empty otherwise.
    std::optional<std::vector<int>> PenaltyOfTerm() {
        if (!condition || condition->kind != kEqual) return std::nullopt;
        if (!penalty) Penalty();
        const PolyType& source = logical_poly ? *logical_poly : *penalty;
        C rest = condition->value;
        std::vector<int> indices;
        for (const auto& [m, c] : source.terms) {
            if (m.degree() >= 2) return std::nullopt;
            if (m.degree() == 1) {
                if (!NearlyEqual(c, C(1))) return std::nullopt;
                indices.push_back(static_cast<int>(m[0]));
            } else {
                rest = coef::Add(rest, coef::Neg(c));
            }
        }
        if (indices.empty() || !NearlyEqual(rest, C(1))) return std::nullopt;
        return indices;
    }

    static constexpr const char* kNoAncillaries = "Publishing ancillary variables is prohibited.";
};

// Weighted constraint: element 0 the constraint, element 1 the weight.
template <class T0, class T1>
struct Tuple2 {
    T0 first;
    T1 second;
};

template <class M, class C, class W>
struct ConstraintTerm : Tuple2<Constraint<M, C>, W> {
    using Base = Tuple2<Constraint<M, C>, W>;
    using ConstraintType = Constraint<M, C>;
    using Weight = W;

    ConstraintTerm() : Base{ConstraintType(), W(0)} {}
    ConstraintTerm(ConstraintType c, W w) : Base{std::move(c), w} {}

    // Real term from an integer one: constraint converted, weight exact.
    template <class C2, class W2, class Q = C,
              class = std::enable_if_t<std::is_same_v<Q, double> && std::is_same_v<C2, int>>>
    explicit ConstraintTerm(const ConstraintTerm<M, C2, W2>& source)
        : Base{ConstraintType(source.first), static_cast<W>(source.second)} {}

    ConstraintType& constraint() noexcept { return this->first; }
    const ConstraintType& constraint() const noexcept { return this->first; }
    W& weight() noexcept { return this->second; }
    const W& weight() const noexcept { return this->second; }
};

// A view of a term stored by another object: the constraint read-only, the
// weight writable. `owner` keeps the storage of that term alive for as long as
// the view exists, so the view can never outlive what it names.
template <class M, class C, class W>
struct ConstraintTermRef : Tuple2<const Constraint<M, C>&, W&> {
    using Base = Tuple2<const Constraint<M, C>&, W&>;
    std::shared_ptr<const void> owner;

    ConstraintTermRef(const Constraint<M, C>& c, W& w, std::shared_ptr<const void> owner_)
        : Base{c, w}, owner(std::move(owner_)) {}

    const Constraint<M, C>& constraint() const noexcept { return this->first; }
    W& weight() const noexcept { return this->second; }
};

// Term types of the four kinds: the weight has the coefficient type.
template <class M, class C>
using TermOf = ConstraintTerm<M, C, C>;
template <class M, class C>
using TermList = std::vector<TermOf<M, C>>;

}  // namespace tarvok
