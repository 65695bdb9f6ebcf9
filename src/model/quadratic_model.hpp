// The logical quadratic model: an objective (a polynomial of any degree, or an
// upper-triangular matrix with a constant) joined with an ordered list of
// weighted constraints, renumbered into dense logical variables and reduced to
// degree two by one Quadratizer shared by the objective and every constraint.
//
// One template over the variable kind, the objective and constraint
// coefficient types and the weight type. Python sees the four uniform
// instantiations; the mixed ones exist only while a model is built from
// sources of both coefficient types, and are then converted into the real
// model.
//
// Terms live in a deque: the model only ever appends, so a term never moves
// and a reference to it (ConstraintTermRef) stays valid while the model lives.
//
// A model built from a matrix derives its polynomial forms from the matrix at
// every request, so a write into the stored matrix is seen by every form. A
// model built from a polynomial keeps its logical polynomial as the primary
// form; its matrix is derived and read-only, since a write into it could not
// reach the polynomial forms.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "constraint/constraint.hpp"
#include "core/poly.hpp"
#include "model/matrix.hpp"
#include "model/quadratizer.hpp"

namespace tarvok {

template <class M, class OC, class CC, class W>
class QuadraticModel {
public:
    using Kind = M;
    using ObjectiveCoef = OC;
    using ConstraintCoef = CC;
    using Weight = W;
    using ObjectivePoly = Poly<M, OC>;
    using ConstraintPoly = Poly<M, CC>;
    using ConstraintType = Constraint<M, CC>;
    using Term = ConstraintTerm<M, CC, W>;
    using Terms = std::deque<Term>;
    using Matrix = MatrixOf<M, OC>;

    std::optional<ObjectivePoly> input_poly;
    std::optional<ObjectivePoly> logical_poly;
    std::optional<Matrix> matrix;
    OC constant = OC(0);
    Terms constraints;
    Quadratizer quadratizer;
    bool matrix_input = false;

    // The empty model: an empty objective, nothing numbered.
    QuadraticModel() : input_poly(ObjectivePoly()) { BuildLogicalPoly(); }

    // Objective polynomial with a list of terms (possibly empty).
    QuadraticModel(ObjectivePoly poly, Terms terms, QuadratizationMethod method)
        : input_poly(std::move(poly)), constraints(std::move(terms)) {
        quadratizer.method = method;
        BuildLogicalMapping();
        BuildLogicalPoly();
        for (auto& term : constraints) QuadratizeConstraint(term);
    }

    // Matrix (the logical form itself: index i is logical variable i) and its
    // constant with a list of terms.
    QuadraticModel(const Matrix& m, OC constant_, Terms terms, QuadratizationMethod method)
        : matrix(m), constant(constant_), constraints(std::move(terms)) {
        quadratizer.method = method;
        const std::size_t n = m.size();
        quadratizer.logical_index.reserve(n);
        while (quadratizer.variable_count < n) {
            const uint32_t i = quadratizer.variable_count;
            quadratizer.logical_index.emplace(i, i);
            ++quadratizer.variable_count;
        }
        matrix_input = true;
        for (auto& term : constraints) QuadratizeConstraint(term);
    }

    QuadraticModel(const QuadraticModel&) = default;
    QuadraticModel(QuadraticModel&&) noexcept = default;
    QuadraticModel& operator=(const QuadraticModel&) = default;
    QuadraticModel& operator=(QuadraticModel&&) noexcept = default;

    // The real model from any other binary instantiation: built forms,
    // numbering and penalties are converted, nothing is built again.
    template <class OC2, class CC2, class W2, class Q = OC,
              class = std::enable_if_t<std::is_same_v<Q, double> && std::is_same_v<CC, double> &&
                                       std::is_same_v<W, double> &&
                                       !(std::is_same_v<OC2, double> &&
                                         std::is_same_v<CC2, double> &&
                                         std::is_same_v<W2, double>)>>
    explicit QuadraticModel(const QuadraticModel<M, OC2, CC2, W2>& source) {
        ConvertFrom(source, source.quadratizer);
    }
    template <class OC2, class CC2, class W2, class Q = OC,
              class = std::enable_if_t<std::is_same_v<Q, double> && std::is_same_v<CC, double> &&
                                       std::is_same_v<W, double> &&
                                       !(std::is_same_v<OC2, double> &&
                                         std::is_same_v<CC2, double> &&
                                         std::is_same_v<W2, double>)>>
    explicit QuadraticModel(QuadraticModel<M, OC2, CC2, W2>&& source) {
        ConvertFrom(source, std::move(source.quadratizer));
    }

    // ---- construction steps ------------------------------------------------------

    // Numbers the variables of the objective and of every constraint 0, 1, ...
    // in ascending order of their input index.
    void BuildLogicalMapping() {
        std::vector<uint32_t> indices;
        auto gather = [&indices](const auto& p) {
            for (const auto& entry : p.terms)
                indices.insert(indices.end(), entry.first.begin(), entry.first.end());
        };
        if (input_poly) gather(*input_poly);
        for (const auto& term : constraints) gather(term.constraint().poly);
        std::sort(indices.begin(), indices.end());
        indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
        auto& map = quadratizer.logical_index;
        map.reserve(map.size() + indices.size());
        for (uint32_t index : indices) {
            if (map.find(index) != map.end()) continue;
            map.emplace(index, quadratizer.variable_count++);
        }
    }

    void BuildLogicalPoly() {
        const ObjectivePoly& input = input_poly.value();
        // Models of millions of terms are mostly numbered 0, 1, ... already and
        // quadratic: then both steps would only copy every term once more.
        ObjectivePoly renumbered = IdentityNumbering(input)
                                       ? input
                                       : RenumberPoly(input, quadratizer);
        if (renumbered.Degree() <= 2) {
            logical_poly = std::move(renumbered);
        } else {
            logical_poly = quadratizer.Quadratize(renumbered);
        }
    }

    // Whether renumbering p would copy it unchanged: the numbering (which
    // already covers every variable of p) maps each index to itself, and p
    // holds no coefficient that renumbering drops as zero.
    bool IdentityNumbering(const ObjectivePoly& p) const {
        for (const auto& [input, logical] : quadratizer.logical_index)
            if (input != logical) return false;
        for (const auto& [m, c] : p.terms)
            if (IsZero(c)) return false;
        return true;
    }

    // The polynomial in logical numbering; an input variable seen for the first
    // time gets the next logical index.
    template <class C2>
    static Poly<M, C2> RenumberPoly(const Poly<M, C2>& p, Quadratizer& q) {
        Poly<M, C2> r;
        r.reserve(p.size());
        std::vector<uint32_t> mapped;
        for (const auto& [m, c] : p.terms) {
            mapped.clear();
            for (uint32_t index : m) {
                auto [it, inserted] = q.logical_index.try_emplace(index, q.variable_count);
                if (inserted) ++q.variable_count;
                mapped.push_back(it->second);
            }
            if (IsZero(c)) continue;
            r.Accumulate(M(mapped.begin(), mapped.end()), c);
        }
        return r;
    }

    // The penalty of one term, in logical numbering, made with this model's
    // Quadratizer; the renumbered polynomial is kept beside it only while it is
    // quadratic.
    void QuadratizeConstraint(Term& term) {
        ConstraintType& c = term.constraint();
        c.logical_poly = RenumberPoly(c.poly, quadratizer);
        if (!c.penalty_func) throw std::bad_function_call();
        c.penalty = c.penalty_func(*c.logical_poly, quadratizer);
        for (const auto& entry : c.logical_poly->terms) {
            if (entry.first.degree() > 2) {
                c.logical_poly.reset();
                break;
            }
        }
    }

    // ---- forms made on request -----------------------------------------------------

    std::size_t num_logical_vars() const noexcept { return quadratizer.variable_count; }
    std::size_t num_input_vars() const noexcept { return quadratizer.logical_index.size(); }

    // The objective as a polynomial; a matrix model derives it afresh.
    ObjectivePoly MatrixPoly() const {
        ObjectivePoly p = matrix.value().ToPoly();
        p.AddConstant(constant);
        return p;
    }

    const ObjectivePoly& EnsureInputPoly() {
        if (matrix_input) {
            input_poly = MatrixPoly();
        } else if (!input_poly) {
            input_poly = logical_poly ? *logical_poly : MatrixPoly();
        }
        return *input_poly;
    }

    const ObjectivePoly& EnsureLogicalPoly() {
        if (matrix_input) {
            logical_poly = MatrixPoly();
        } else if (!logical_poly) {
            logical_poly = input_poly ? *input_poly : MatrixPoly();
        }
        return *logical_poly;
    }

    // The stored matrix, grown to the number of logical variables.
    const Matrix& EnsureMatrix() {
        const std::size_t n = num_logical_vars();
        if (matrix) {
            if (matrix->size() < n) matrix->resize(n);
            return *matrix;
        }
        auto [m, c] = PolyToTriangularMatrix(logical_poly.value(), n, Matrix());
        matrix = std::move(m);
        constant = c;
        return *matrix;
    }

    // The matrix that may be written: only a matrix model's own input, whose
    // every other form follows it; nullptr for a polynomial model.
    Matrix* WritableMatrix() {
        EnsureMatrix();
        return matrix_input ? &*matrix : nullptr;
    }

    // The weighted sum of the constraint penalties; weights are read now.
    ObjectivePoly PenaltyPoly() {
        std::size_t total = 0;
        for (auto& term : constraints) {
            ConstraintType& c = term.constraint();
            if (!c.penalty) c.Penalty();
            total += c.penalty->size();
        }
        ObjectivePoly sum;
        sum.reserve(total);
        for (auto& term : constraints) {
            const auto& penalty = term.constraint().penalty.value();
            if constexpr (std::is_same_v<OC, CC> && std::is_same_v<OC, W>) {
                // Weighted terms go straight into the sum: the same products and
                // zero rules as the scalar product, without a polynomial per term.
                const W w = term.weight();
                if constexpr (std::is_same_v<W, double>) {
                    if (!(std::fabs(w) > kTolerance)) continue;
                } else {
                    if (w == 0) continue;
                }
                for (const auto& [m, c] : penalty.terms) sum.Accumulate(m, coef::Mul(c, w));
            } else {
                sum += ObjectivePoly(penalty * term.weight());
            }
        }
        return sum;
    }

    ObjectivePoly LogicalModelPoly() {
        EnsureLogicalPoly();
        ObjectivePoly p = PenaltyPoly();
        p.reserve(p.size() + logical_poly->size());
        p += *logical_poly;
        return p;
    }

    std::pair<Matrix, OC> LogicalModelMatrix() {
        ObjectivePoly p = PenaltyPoly();
        EnsureMatrix();
        if (p.empty()) return {*matrix, constant};
        auto [m, c] = PolyToTriangularMatrix(p, num_logical_vars(), *matrix);
        return {std::move(m), coef::Add(constant, c)};
    }

    // ---- constraints added to a built model -------------------------------------------

    // Appends the operand's terms and quadratizes each of them with this
    // model's Quadratizer; nothing else is built again.
    template <class Operand>
    QuadraticModel& Append(const Operand& operand) {
        const std::size_t first = constraints.size();
        AppendTerms(operand);
        for (std::size_t i = first; i < constraints.size(); ++i)
            QuadratizeConstraint(constraints[i]);
        return *this;
    }

    // Satisfaction of every constraint at the given values, in term order;
    // `value(poly)` evaluates a constraint polynomial in input numbering.
    template <class Evaluate>
    std::vector<bool> CheckConstraints(Evaluate&& value) const {
        std::vector<bool> result;
        result.reserve(constraints.size());
        for (const auto& term : constraints) {
            const ConstraintType& c = term.constraint();
            result.push_back(c.IsSatisfiedBy(value(c.poly)));
        }
        return result;
    }

private:
    template <class M2, class OC2, class CC2, class W2>
    friend class QuadraticModel;

    void AppendTerms(const ConstraintType& c) { constraints.emplace_back(c, W(1)); }
    void AppendTerms(const Term& t) { constraints.push_back(t); }
    template <class C2, class W2>
    void AppendTerms(const ConstraintTerm<M, C2, W2>& t) {
        constraints.emplace_back(ConvertConstraint(t.constraint()), static_cast<W>(t.weight()));
    }
    template <class C2, class = std::enable_if_t<!std::is_same_v<C2, CC>>>
    void AppendTerms(const Constraint<M, C2>& c) {
        constraints.emplace_back(ConvertConstraint(c), W(1));
    }
    template <class Range, class = decltype(std::declval<const Range&>().begin())>
    void AppendTerms(const Range& terms) {
        for (const auto& t : terms) AppendTerms(Deref(t));
    }

    template <class T>
    static const T& Deref(const T& t) {
        return t;
    }
    template <class T>
    static const T& Deref(const std::shared_ptr<T>& t) {
        return *t;
    }

    template <class C2>
    static ConstraintType ConvertConstraint(const Constraint<M, C2>& c) {
        if constexpr (std::is_same_v<C2, CC>) {
            return c;
        } else {
            return ConstraintType(c);
        }
    }

    template <class P2>
    static std::optional<Poly<M, double>> ToReal(const std::optional<P2>& p) {
        if (!p) return std::nullopt;
        if constexpr (std::is_same_v<typename P2::Coef, double>) {
            return *p;
        } else {
            return Poly<M, double>(*p);
        }
    }

    template <class Source, class Q>
    void ConvertFrom(Source& source, Q&& q) {
        input_poly = ToReal(source.input_poly);
        logical_poly = ToReal(source.logical_poly);
        if (source.matrix) {
            if constexpr (std::is_same_v<typename Source::ObjectiveCoef, double>) {
                matrix = *source.matrix;
            } else {
                matrix = Matrix(*source.matrix);
            }
        }
        constant = static_cast<double>(source.constant);
        for (const auto& term : source.constraints) {
            const auto& c = term.constraint();
            ConstraintType converted = ConvertConstraint(c);
            converted.penalty = ToReal(c.penalty);
            converted.logical_poly = ToReal(c.logical_poly);
            constraints.emplace_back(std::move(converted), static_cast<double>(term.weight()));
        }
        quadratizer = std::forward<Q>(q);
        matrix_input = source.matrix_input;
    }
};

template <class M, class C>
using UniformModel = QuadraticModel<M, C, C, C>;

}  // namespace tarvok
