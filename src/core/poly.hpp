// The polynomial value type of the whole system: one template over the
// monomial type (binary or Ising variables) and the coefficient type (double or
// 32-bit int). Everything that differs per kind is derived from those two
// parameters in `PolyTraits`; there is one body for all four kinds.
//
// Terms live in an open-addressing hash map keyed by the monomial, whose cached
// hash makes lookups cheap. No stored coefficient ever counts as zero (see
// coefficient.hpp), except after the in-place real scalar product, which
// multiplies where the terms lie without a test.
#pragma once

#include <tsl/robin_map.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/coefficient.hpp"
#include "core/monomial.hpp"

namespace tarvok {

template <class M, class C>
class Poly;

template <class M, class C>
struct PolyTraits {
    static constexpr bool is_binary = M::domain == Domain::Binary;
    static constexpr bool is_ising = !is_binary;
    static constexpr bool is_int = std::is_same_v<C, int>;
    using Real = Poly<M, double>;
    using Int = Poly<M, int>;
    // Result of the change of variables: binary to real Ising, Ising to binary
    // of the same coefficient type.
    using Changed = std::conditional_t<is_binary, Poly<Ising, double>, Poly<Binary, C>>;

    // Every new polynomial takes its kind's letter: 'q' for binary kinds, the
    // current Ising print symbol (normally 's') for Ising kinds.
    static char DefaultSymbol() noexcept { return is_binary ? 'q' : Ising::print_symbol; }
};

using IndexValueMap = tsl::robin_map<uint32_t, int>;

template <class M, class C>
class Poly {
public:
    using Monomial = M;
    using Coef = C;
    using Traits = PolyTraits<M, C>;
    using TermMap = tsl::robin_map<M, C, MonomialHash>;
    using value_type = typename TermMap::value_type;
    using const_iterator = typename TermMap::const_iterator;
    static constexpr bool is_binary = Traits::is_binary;
    static constexpr bool is_int = Traits::is_int;

    char symbol;
    TermMap terms;

    Poly() : symbol(Traits::DefaultSymbol()) { terms.max_load_factor(0.8f); }

    // Constant polynomials. For the integer kinds a real number is truncated
    // toward zero (and refused when it has no 32-bit integer).
    explicit Poly(double value) : Poly() { AddConstant(value); }
    explicit Poly(int value) : Poly() { AddConstant(value); }
    explicit Poly(bool value) : Poly() { AddConstant(value ? 1 : 0); }

    // From (monomial, coefficient) pairs, each accumulated in order.
    explicit Poly(const std::vector<std::pair<M, C>>& pairs) : Poly() {
        for (const auto& [m, c] : pairs) Accumulate(m, c);
    }
    explicit Poly(TermMap&& source) : Poly() {
        for (auto& entry : source) Accumulate(entry.first, entry.second);
    }

    // Integer to real coefficients; the source letter is not carried over.
    template <class C2,
              class = std::enable_if_t<std::is_same_v<C, double> && std::is_same_v<C2, int>>>
    explicit Poly(const Poly<M, C2>& source) : Poly() {
        terms.reserve(source.size());
        for (const auto& [m, c] : source.terms) Accumulate(m, static_cast<double>(c));
    }

    Poly(const Poly&) = default;
    Poly(Poly&&) noexcept = default;
    Poly& operator=(const Poly&) = default;
    Poly& operator=(Poly&&) noexcept = default;

    // Converting assignment of real coefficients into an integer polynomial;
    // the target keeps its letter.
    template <class C2,
              class = std::enable_if_t<std::is_same_v<C, int> && std::is_same_v<C2, double>>>
    Poly& operator=(const Poly<M, C2>& source) {
        terms.clear();
        terms.reserve(source.size());
        for (const auto& [m, c] : source.terms) {
            const int t = coef::TruncateToInt(c);
            if (t != 0) Accumulate(m, t);
        }
        return *this;
    }

    // Real to integer coefficients, each truncated toward zero; a coefficient
    // without a 32-bit integer is refused.
    template <class Q = C>
    Poly<M, int> ToIntPoly() const {
        static_assert(std::is_same_v<Q, double>, "only real coefficients convert to integers");
        Poly<M, int> r;
        r.reserve(size());
        for (const auto& [m, c] : terms) {
            const int t = coef::TruncateToInt(c);
            if (t != 0) r.Accumulate(m, t);
        }
        return r;
    }

    // Process-wide constants: no terms, and the constant 1. Built once, while
    // the module's code loads.
    static const Poly Zero;
    static const Poly One;

    // ---- term storage ----------------------------------------------------

    std::size_t size() const noexcept { return terms.size(); }
    bool empty() const noexcept { return terms.empty(); }
    const_iterator begin() const noexcept { return terms.begin(); }
    const_iterator end() const noexcept { return terms.end(); }
    const_iterator find(const M& m) const { return terms.find(m); }
    void clear() noexcept { terms.clear(); }
    void reserve(std::size_t n) { terms.reserve(n); }

    // The accumulate step: adds v to the coefficient of m, skipping a v that
    // counts as zero and erasing a sum that does.
    template <class K>
    void Accumulate(K&& m, C v) {
        if (IsZero(v)) return;
        auto [it, inserted] = terms.try_emplace(std::forward<K>(m), v);
        if (inserted) return;
        const C s = coef::Add(it->second, v);
        if (IsZero(s)) {
            terms.erase(it);
        } else {
            it.value() = s;
        }
    }

    // Adds 1 to the coefficient of m.
    Poly& AddTerm(M m) {
        Accumulate(std::move(m), C(1));
        return *this;
    }

    // ---- sums --------------------------------------------------------------

    Poly& operator+=(const Poly& other) {
        if (&other == this) {
            // Adding a polynomial to itself doubles it; never iterate a map
            // while inserting into it.
            const Poly copy(other);
            return *this += copy;
        }
        for (const auto& [m, c] : other.terms) Accumulate(m, c);
        return *this;
    }

    // Real += integer polynomial of the same variable type.
    template <class C2,
              class = std::enable_if_t<std::is_same_v<C, double> && std::is_same_v<C2, int>>>
    Poly& operator+=(const Poly<M, C2>& other) {
        for (const auto& [m, c] : other.terms) Accumulate(m, static_cast<double>(c));
        return *this;
    }

    // Adds a number to the constant term. Integer kinds take an integer (a real
    // is truncated), real kinds a real.
    template <class V, class = std::enable_if_t<std::is_arithmetic_v<V>>>
    Poly& AddConstant(V value) {
        Accumulate(M(), coef::To<C>(value));
        return *this;
    }

    C constant() const {
        auto it = terms.find(M());
        return it == terms.end() ? C(0) : it->second;
    }

    Poly& Negate() noexcept {
        for (auto it = terms.begin(); it != terms.end(); ++it) it.value() = coef::Neg(it->second);
        return *this;
    }

    Poly operator-() const {
        Poly r(*this);
        r.Negate();
        return r;
    }

    Poly& operator-=(const Poly& other) {
        Poly negated(other);
        negated.Negate();
        return *this += negated;
    }

    // ---- products ----------------------------------------------------------

    // In place by a number of the coefficient type: a zero factor clears the
    // terms; any other factor multiplies where the terms lie, without removing
    // products that fall to the tolerance.
    Poly& operator*=(C factor) {
        if (IsZero(factor)) {
            terms.clear();
            return *this;
        }
        bool wrapped_to_zero = false;
        for (auto it = terms.begin(); it != terms.end(); ++it) {
            it.value() = coef::Mul(it->second, factor);
            if constexpr (is_int) wrapped_to_zero |= it->second == 0;
        }
        // A 32-bit product can wrap to 0, which must never stay stored.
        if (wrapped_to_zero) RemoveZeros();
        return *this;
    }

    // Erases every stored coefficient that counts as zero.
    void RemoveZeros() {
        std::vector<M> zeros;
        for (const auto& [m, c] : terms)
            if (IsZero(c)) zeros.push_back(m);
        for (const auto& m : zeros) terms.erase(m);
    }

    // Number added to the constant term (see AddConstant).
    template <class V, class = std::enable_if_t<std::is_arithmetic_v<V>>>
    Poly& operator+=(V value) {
        return AddConstant(value);
    }

    Poly& operator*=(const Poly& other);
    Poly& MultiplyByMonomial(const M& m);
    Poly TimesMonomial(const M& m) const;

    // In-place real division (real kinds); terms whose quotient counts as zero
    // are erased.
    template <class Q = C>
    Poly& operator/=(double divisor) {
        static_assert(std::is_same_v<Q, double>, "in-place true division needs real coefficients");
        // Erasing while iterating an open-addressing map can revisit a shifted
        // entry; collect the vanishing terms and erase them afterwards.
        std::vector<M> vanished;
        for (auto it = terms.begin(); it != terms.end(); ++it) {
            const double v = it->second / divisor;
            it.value() = v;
            if (IsZero(v)) vanished.push_back(it->first);
        }
        for (const auto& m : vanished) terms.erase(m);
        return *this;
    }

    // ---- logical operators (binary kinds) ------------------------------------

    // a becomes a + (1 - a) b, computed from the value of a before the change.
    template <class Q = C>
    Poly& operator|=(const Poly& other) {
        static_assert(is_binary && std::is_same_v<Q, C>, "logical operators need binary variables");
        Poly u = (C(1) - *this) * other;
        return *this += u;
    }
    // a becomes a + (1 - 2a) b.
    template <class Q = C>
    Poly& operator^=(const Poly& other) {
        static_assert(is_binary && std::is_same_v<Q, C>, "logical operators need binary variables");
        Poly u = (C(1) - *this * 2) * other;
        return *this += u;
    }

    // ---- evaluation and substitution ---------------------------------------

    C Evaluate(const std::vector<int>& values) const;
    Poly Replace(const IndexValueMap& values) const;

    // ---- change of variables -------------------------------------------------

    // Binary to Ising: x = (1 + s)/2 when ascending, else (1 - s)/2.
    template <class Q = C>
    Poly<Ising, double> ToIsing(bool ascending) const {
        static_assert(is_binary && std::is_same_v<Q, C>, "ToIsing converts binary polynomials");
        return ChangeDomain(ascending);
    }
    // Ising to binary: s = 2x - 1 when ascending, else 1 - 2x.
    template <class Q = C>
    Poly<Binary, C> ToBinary(bool ascending) const {
        static_assert(!is_binary && std::is_same_v<Q, C>, "ToBinary converts Ising polynomials");
        return ChangeDomain(ascending);
    }
    // Both directions; every monomial expands into its 2^degree subsets.
    typename Traits::Changed ChangeDomain(bool ascending) const;

    // ---- comparison ----------------------------------------------------------

    template <class C2>
    bool Equals(const Poly<M, C2>& other) const {
        if (size() != other.size()) return false;
        for (const auto& [m, a] : terms) {
            auto it = other.terms.find(m);
            if (it == other.terms.end()) return false;
            if (!(std::fabs(static_cast<double>(it->second) - static_cast<double>(a)) <=
                  kTolerance))
                return false;
        }
        return true;
    }

    // Only a constant polynomial equals a number.
    friend bool operator==(const Poly& p, double value) {
        if (p.terms.empty()) return IsZero(value);
        if (p.terms.size() != 1) return false;
        const auto& [m, c] = *p.terms.begin();
        return m.empty() && std::fabs(static_cast<double>(c) - value) <= kTolerance;
    }
    friend bool operator!=(const Poly& p, double value) { return !(p == value); }

    // ---- shape -----------------------------------------------------------------

    // -1 for the empty polynomial.
    long long Degree() const noexcept {
        long long d = -1;
        for (const auto& entry : terms) d = std::max<long long>(d, entry.first.degree());
        return d;
    }
    bool IsNumber() const noexcept {
        return terms.empty() || (terms.size() == 1 && terms.begin()->first.empty());
    }
    // 0 when no term has a variable.
    uint32_t MaxIndex() const noexcept {
        uint32_t r = 0;
        for (const auto& entry : terms)
            if (!entry.first.empty()) r = std::max(r, entry.first.back());
        return r;
    }
};

template <class M, class C>
const Poly<M, C> Poly<M, C>::Zero{};
template <class M, class C>
const Poly<M, C> Poly<M, C>::One{1};

template <class M, class C>
bool operator==(const Poly<M, C>& a, const Poly<M, C>& b) {
    return a.Equals(b);
}
template <class M, class C>
bool operator!=(const Poly<M, C>& a, const Poly<M, C>& b) {
    return !a.Equals(b);
}

// Sum: a new polynomial with the default letter, left terms first.
template <class M, class C1, class C2>
auto operator+(const Poly<M, C1>& a, const Poly<M, C2>& b) {
    using C =
        std::conditional_t<std::is_same_v<C1, double> || std::is_same_v<C2, double>, double, int>;
    Poly<M, C> r;
    r.reserve(a.size() + b.size());
    for (const auto& [m, c] : a.terms) r.Accumulate(m, static_cast<C>(c));
    for (const auto& [m, c] : b.terms) r.Accumulate(m, static_cast<C>(c));
    return r;
}

// Difference of one kind: the right operand negated, then the left added; the
// result carries the right operand's letter. A temporary right operand is
// taken over.
template <class M, class C>
Poly<M, C> operator-(const Poly<M, C>& a, Poly<M, C> b) {
    b.Negate();
    for (const auto& [m, c] : a.terms) b.Accumulate(m, c);
    return b;
}

// Mixed-coefficient differences, always real. With a real right operand it is
// the difference of one kind (the right operand's copy, negated, carries its
// letter); with an integer right operand a fresh polynomial takes the left
// terms, then the negated right ones.
template <class M, class C1, class C2, class = std::enable_if_t<!std::is_same_v<C1, C2>>>
Poly<M, double> operator-(const Poly<M, C1>& a, const Poly<M, C2>& b) {
    if constexpr (std::is_same_v<C2, double>) {
        Poly<M, double> r(b);
        r.Negate();
        for (const auto& [m, c] : a.terms) r.Accumulate(m, static_cast<double>(c));
        return r;
    } else {
        Poly<M, double> r;
        for (const auto& [m, c] : a.terms) r.Accumulate(m, static_cast<double>(c));
        for (const auto& [m, c] : b.terms) r.Accumulate(m, -static_cast<double>(c));
        return r;
    }
}

// Coefficient type of a result that mixes two coefficient types.
template <class C1, class C2>
using MixedCoef =
    std::conditional_t<std::is_same_v<C1, double> || std::is_same_v<C2, double>, double, int>;

// Polynomial plus a number: a copy of the polynomial (letter included).
template <class M, class C, class V, class = std::enable_if_t<std::is_arithmetic_v<V>>>
Poly<M, C> operator+(Poly<M, C> p, V value) {
    p.AddConstant(value);
    return p;
}

// Polynomial minus a number: a copy of the polynomial (letter included).
template <class M, class C, class V, class = std::enable_if_t<std::is_arithmetic_v<V>>>
Poly<M, C> operator-(Poly<M, C> p, V value) {
    if constexpr (std::is_same_v<C, int>) {
        p.AddConstant(coef::Neg(coef::To<int>(value)));
    } else {
        p.AddConstant(-static_cast<double>(value));
    }
    return p;
}

// Number minus polynomial: the polynomial negated (letter kept, a temporary
// taken over), then the number added. With 1 it is the logical not.
template <class M, class C>
Poly<M, C> operator-(typename Poly<M, C>::Coef value, Poly<M, C> p) {
    p.Negate();
    p.AddConstant(value);
    return p;
}

// Scalar product: a new polynomial with the default letter; a real factor
// makes the result real. A zero factor (a NaN too) gives no terms.
template <class M, class C, class S, class = std::enable_if_t<std::is_arithmetic_v<S>>>
Poly<M, ScaledCoef<C, S>> operator*(const Poly<M, C>& p, S factor) {
    using R = ScaledCoef<C, S>;
    Poly<M, R> r;
    if constexpr (std::is_same_v<S, double>) {
        if (!(std::fabs(factor) > kTolerance)) return r;
    } else {
        if (factor == 0) return r;
    }
    for (const auto& [m, c] : p.terms) {
        const R v = coef::Mul(static_cast<R>(c), static_cast<R>(factor));
        if (IsZero(v)) continue;
        r.Accumulate(m, v);
    }
    return r;
}

// Division by a real number: a new real polynomial with the default letter;
// no test of the divisor (IEEE infinities), quotients that count as zero left
// out.
template <class M, class C>
Poly<M, double> operator/(const Poly<M, C>& p, double divisor) {
    Poly<M, double> r;
    for (const auto& [m, c] : p.terms) {
        const double v = static_cast<double>(c) / divisor;
        if (IsZero(v)) continue;
        r.Accumulate(m, v);
    }
    return r;
}

// Integer quotient of every coefficient, truncated toward zero.
template <class M>
Poly<M, int> FloorDiv(const Poly<M, int>& p, int divisor) {
    if (divisor == 0) throw DivisionByZero();
    Poly<M, int> r;
    for (const auto& [m, c] : p.terms) {
        const int v = coef::FloorDiv(c, divisor);
        if (v == 0) continue;
        r.Accumulate(m, v);
    }
    return r;
}

// p to the n: a copy of One for n = 0, else n - 1 successive products.
template <class M, class C>
Poly<M, C> pow(const Poly<M, C>& p, uint64_t exponent) {
    if (exponent == 0) return Poly<M, C>::One;
    Poly<M, C> r(p);
    for (uint64_t i = 1; i < exponent; ++i) r *= p;
    return r;
}

// Logical or and exclusive or of binary polynomials: a + b - ab and
// a + b - 2ab, new polynomials with the default letter.
template <class C>
Poly<Binary, C> operator|(const Poly<Binary, C>& a, const Poly<Binary, C>& b) {
    Poly<Binary, C> s = a + b;
    Poly<Binary, C> p = a * b;
    p.Negate();
    s += p;
    return s;
}
template <class C>
Poly<Binary, C> operator^(const Poly<Binary, C>& a, const Poly<Binary, C>& b) {
    Poly<Binary, C> s = a + b;
    Poly<Binary, C> p = (a * 2) * b;
    p.Negate();
    s += p;
    return s;
}

// Product of two polynomials of one kind: a new polynomial, default letter.
template <class M, class C>
Poly<M, C> operator*(const Poly<M, C>& a, const Poly<M, C>& b);

// Product with mixed coefficients: real.
template <class M, class C1, class C2, class = std::enable_if_t<!std::is_same_v<C1, C2>>>
Poly<M, double> operator*(const Poly<M, C1>& a, const Poly<M, C2>& b) {
    Poly<M, double> r;
    for (const auto& [m1, c1] : a.terms) {
        for (const auto& [m2, c2] : b.terms) {
            const double v = static_cast<double>(c1) * static_cast<double>(c2);
            if (IsZero(v)) continue;
            r.Accumulate(m1 * m2, v);
        }
    }
    return r;
}

template <class M, class C>
std::ostream& operator<<(std::ostream& os, const Poly<M, C>& p);

// The kinds of the Python interface.
using BinaryPoly = Poly<Binary, double>;
using BinaryIntPoly = Poly<Binary, int>;
using IsingPoly = Poly<Ising, double>;
using IsingIntPoly = Poly<Ising, int>;

}  // namespace tarvok

#include "core/poly_impl.hpp"
