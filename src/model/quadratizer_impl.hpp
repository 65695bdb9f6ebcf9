// Bodies of the quadratizer templates; included by quadratizer.hpp only.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <deque>

#include "model/quadratizer.hpp"

namespace tarvok {

namespace quadratizer_detail {

template <class F, std::size_t... I>
void UnrollImpl([[maybe_unused]] F& f, std::index_sequence<I...>) {
    (f(std::integral_constant<std::size_t, I>{}), ...);
}

// f(integral_constant<0>) ... f(integral_constant<N - 1>) as straight-line code.
template <std::size_t N, class F>
void Unroll(F&& f) {
    UnrollImpl(f, std::make_index_sequence<N>{});
}

struct PositionPair {
    std::size_t first;
    std::size_t second;
};

// Positions (i, j), i < j, of the variable pairs of a degree-D term, in
// lexicographic order.
template <std::size_t D>
struct Positions {
    static constexpr std::array<PositionPair, D*(D - 1) / 2> Build() {
        std::array<PositionPair, D*(D - 1) / 2> r{};
        std::size_t k = 0;
        for (std::size_t i = 0; i < D; ++i)
            for (std::size_t j = i + 1; j < D; ++j) r[k++] = PositionPair{i, j};
        return r;
    }
    static constexpr auto pairs = Build();
};

// Ishikawa's reduction of a·x1...xd: auxiliary wi (i from 1) gets
// (2 ci i - 1)·a, each xj·wi gets -ci·a, each variable pair a.
struct IshikawaRule {
    static constexpr std::size_t Auxiliaries(std::size_t d) { return (d - 1) / 2; }
    // ci: 1 for the last auxiliary of an odd degree, else 2.
    static constexpr int64_t Weight(std::size_t d, std::size_t i) {
        return d % 2 == 1 && i == Auxiliaries(d) ? 1 : 2;
    }
    static constexpr int64_t Linear(std::size_t d, std::size_t i) {
        return 2 * Weight(d, i) * static_cast<int64_t>(i) - 1;
    }
};

// Spin reduction of c·s1...sd in multiples of |c|. With S the spin sum, every
// auxiliary t_m contributes t_m·(f_m - 2S), and the breakpoints f_m / 2 step
// through S so that the minimum over the t_m is c·s1...sd at every S.
struct IsingRule {
    static constexpr std::size_t Auxiliaries(bool even_up, std::size_t d) {
        return even_up ? d / 2 : (d - 1) / 2;
    }
    static constexpr int64_t Constant(bool even_up, std::size_t d) {
        const auto n = static_cast<int64_t>(d);
        if (n % 2 == 1) return n * (n - 1) / 2;
        return even_up ? (n - 1) * (n + 2) / 2 : (n - 1) * (n - 2) / 2;
    }
    static constexpr int64_t Spin(bool even_up, std::size_t d) {
        return d % 2 == 0 ? 0 : even_up ? 1 : -1;
    }
    static constexpr int64_t Auxiliary(bool even_up, std::size_t d, std::size_t m) {
        return (even_up ? 4 : 8) - 2 * static_cast<int64_t>(d) + 8 * static_cast<int64_t>(m);
    }
};

// factor·a in the coefficient type; integer products wrap like every other
// integer coefficient operation.
template <class C>
C Scale(int64_t factor, C a) {
    if constexpr (std::is_same_v<C, int>) {
        return coef::Mul(static_cast<int>(factor), a);
    } else {
        return static_cast<double>(factor) * a;
    }
}

template <class C>
C Magnitude(C c) {
    return c < 0 ? coef::Neg(c) : c;
}

template <class M, class C, class I>
void AddSingle(Poly<M, C>& r, I index, C c) {
    r.Accumulate(M::Single(static_cast<uint32_t>(index)), c);
}

template <class M, class C, class I>
void AddPair(Poly<M, C>& r, I a, I b, C c) {
    const uint32_t indices[2] = {static_cast<uint32_t>(a), static_cast<uint32_t>(b)};
    r.Accumulate(M(indices, indices + 2), c);
}

// Truncates toward zero, saturating where no 32-bit integer exists; the
// reducers raise no errors of their own.
inline int TruncatedWeight(double v) noexcept {
    if (std::isnan(v)) return 0;
    const double t = std::trunc(v);
    if (t >= 2147483647.0) return INT_MAX;
    if (t <= -2147483648.0) return INT_MIN;
    return static_cast<int>(t);
}

template <class M, class C>
void WriteTerm(ScratchVector<C>& v, const M& monomial) {
    std::size_t i = 0;
    for (uint32_t index : monomial) v[i++] = static_cast<ScratchIndex<C>>(index);
}

}  // namespace quadratizer_detail

// ---- dispatch ---------------------------------------------------------------------

template <class M, class C>
Poly<M, C> Quadratizer::Quadratize(const Poly<M, C>& poly) {
    if constexpr (M::domain == Domain::Ising) {
        return QuadratizeIsing(poly, *this);
    } else {
        switch (method) {
            case QuadratizationMethod::SUBSTITUTION:
                return QuadratizeBySubstitution(poly, substitution_table, *this);
            case QuadratizationMethod::SUBSTITUTION_KZFD:
                return QuadratizeBySubstitutionKZFD(poly, substitution_table, *this);
            case QuadratizationMethod::SUBSTITUTION_FIFO:
                return QuadratizeBySubstitutionFifo(poly, substitution_table, *this);
            default:
                return QuadratizeByIshikawaKZFD(poly, *this);
        }
    }
}

template <class M, class C>
ScratchVector<C>& Quadratizer::Scratch() {
    static ScratchVector<C> buffer = [] {
        ScratchVector<C> v;
        v.reserve(256);
        return v;
    }();
    return buffer;
}

// ---- Ishikawa and KZFD --------------------------------------------------------------

template <class C>
Poly<Binary, C> Quadratizer::QuadratizeByIshikawaKZFD(const Poly<Binary, C>& poly, Quadratizer& q) {
    Poly<Binary, C> result;
    for (const auto& [m, c] : poly.terms) {
        if (c < 0) {
            ReduceNegativeTermKZFD(m, c, result, q);
        } else {
            ReducePositiveTermIshikawa(m, c, result, q);
        }
    }
    return result;
}

template <class C>
void Quadratizer::ReduceNegativeTermKZFD(const Binary& monomial, C coefficient,
                                         Poly<Binary, C>& result, Quadratizer& q) {
    namespace qd = quadratizer_detail;
    const std::size_t d = monomial.degree();
    if (d <= 2) {
        result.Accumulate(monomial, coefficient);
        return;
    }
    auto& v = Scratch<Binary, C>();
    v.resize(d + 1);
    qd::WriteTerm<Binary, C>(v, monomial);
    v[d] = static_cast<ScratchIndex<C>>(q.AllocateVariable());
    if (d <= 6) {
        KZFDKernels<C>[d](result, v, coefficient);
        return;
    }
    // a·y·(x1 + ... + xd - (d - 1)): at y = 1 it is a exactly when all xi are 1.
    qd::AddSingle(result, v[d], qd::Scale<C>(1 - static_cast<int64_t>(d), coefficient));
    for (std::size_t i = 0; i < d; ++i) qd::AddPair(result, v[i], v[d], coefficient);
}

template <class C>
void Quadratizer::ReducePositiveTermIshikawa(const Binary& monomial, C coefficient,
                                             Poly<Binary, C>& result, Quadratizer& q) {
    namespace qd = quadratizer_detail;
    using Rule = qd::IshikawaRule;
    const std::size_t d = monomial.degree();
    if (d <= 2) {
        result.Accumulate(monomial, coefficient);
        return;
    }
    const std::size_t k = Rule::Auxiliaries(d);
    auto& v = Scratch<Binary, C>();
    v.resize(d + k);
    qd::WriteTerm<Binary, C>(v, monomial);
    for (std::size_t i = 0; i < k; ++i)
        v[d + i] = static_cast<ScratchIndex<C>>(q.AllocateVariable());
    if (d <= 6) {
        IshikawaKernels<C>[d](result, v, coefficient);
        return;
    }
    for (std::size_t p = 0; p < d; ++p)
        for (std::size_t r = p + 1; r < d; ++r) qd::AddPair(result, v[p], v[r], coefficient);
    for (std::size_t i = 1; i <= k; ++i) {
        const auto w = v[d + i - 1];
        qd::AddSingle(result, w, qd::Scale<C>(Rule::Linear(d, i), coefficient));
        const C cross = qd::Scale<C>(-Rule::Weight(d, i), coefficient);
        for (std::size_t j = 0; j < d; ++j) qd::AddPair(result, v[j], w, cross);
    }
}

template <std::size_t D, class C>
void Quadratizer::ReduceNegativeTermOfDegree(Poly<Binary, C>& result, const ScratchVector<C>& v,
                                             C a) {
    namespace qd = quadratizer_detail;
    const auto w = v[D];
    qd::AddSingle(result, w, qd::Scale<C>(1 - static_cast<int64_t>(D), a));
    qd::Unroll<D>([&](auto k) { qd::AddPair(result, v[k], w, a); });
}

template <std::size_t D, class C>
void Quadratizer::ReducePositiveTermOfDegree(Poly<Binary, C>& result, const ScratchVector<C>& v,
                                             C a) {
    namespace qd = quadratizer_detail;
    using Rule = qd::IshikawaRule;
    constexpr std::size_t K = Rule::Auxiliaries(D);
    qd::Unroll<K>([&](auto i) {
        constexpr std::size_t I = decltype(i)::value;
        qd::AddSingle(result, v[D + I], qd::Scale<C>(Rule::Linear(D, I + 1), a));
    });
    qd::Unroll<K>([&](auto i) {
        constexpr std::size_t I = decltype(i)::value;
        const C cross = qd::Scale<C>(-Rule::Weight(D, I + 1), a);
        qd::Unroll<D>([&](auto k) { qd::AddPair(result, v[k], v[D + I], cross); });
    });
    qd::Unroll<D*(D - 1) / 2>([&](auto p) {
        constexpr auto pair = qd::Positions<D>::pairs[decltype(p)::value];
        qd::AddPair(result, v[pair.first], v[pair.second], a);
    });
}

template <class C>
const KernelTable<Binary, C> Quadratizer::KZFDKernels = {
    nullptr,
    nullptr,
    nullptr,
    &Quadratizer::ReduceNegativeTermOfDegree<3, C>,
    &Quadratizer::ReduceNegativeTermOfDegree<4, C>,
    &Quadratizer::ReduceNegativeTermOfDegree<5, C>,
    &Quadratizer::ReduceNegativeTermOfDegree<6, C>,
};

template <class C>
const KernelTable<Binary, C> Quadratizer::IshikawaKernels = {
    nullptr,
    nullptr,
    nullptr,
    &Quadratizer::ReducePositiveTermOfDegree<3, C>,
    &Quadratizer::ReducePositiveTermOfDegree<4, C>,
    &Quadratizer::ReducePositiveTermOfDegree<5, C>,
    &Quadratizer::ReducePositiveTermOfDegree<6, C>,
};

// ---- Ising --------------------------------------------------------------------------

template <class C>
Poly<Ising, C> Quadratizer::QuadratizeIsing(const Poly<Ising, C>& poly, Quadratizer& q) {
    Poly<Ising, C> result;
    for (const auto& [m, c] : poly.terms) ReduceIsingTerm(m, c, result, q);
    return result;
}

template <class C>
void Quadratizer::ReduceIsingTerm(const Ising& monomial, C coefficient, Poly<Ising, C>& result,
                                  Quadratizer& q) {
    namespace qd = quadratizer_detail;
    using Rule = qd::IsingRule;
    const std::size_t d = monomial.degree();
    if (d <= 2) {
        result.Accumulate(monomial, coefficient);
        return;
    }
    // EvenUp: negative where all spins are -1.
    const bool even_up = d % 2 == 1 ? coefficient > 0 : coefficient < 0;
    const std::size_t k = Rule::Auxiliaries(even_up, d);
    auto& v = Scratch<Ising, C>();
    v.resize(d + k);
    qd::WriteTerm<Ising, C>(v, monomial);
    for (std::size_t m = 0; m < k; ++m)
        v[d + m] = static_cast<ScratchIndex<C>>(q.AllocateVariable());
    if (d <= 6) {
        IsingReductionTable<C>[even_up ? 0 : 1][d](result, v, coefficient);
        return;
    }
    const C a = qd::Magnitude(coefficient);
    result.Accumulate(Ising(), qd::Scale<C>(Rule::Constant(even_up, d), a));
    const C spin = qd::Scale<C>(Rule::Spin(even_up, d), a);
    for (std::size_t i = 0; i < d; ++i) {
        qd::AddSingle(result, v[i], spin);
        for (std::size_t j = i + 1; j < d; ++j) qd::AddPair(result, v[i], v[j], a);
    }
    const C cross = qd::Scale<C>(-2, a);
    for (std::size_t m = 0; m < k; ++m) {
        qd::AddSingle(result, v[d + m], qd::Scale<C>(Rule::Auxiliary(even_up, d, m), a));
        for (std::size_t i = 0; i < d; ++i) qd::AddPair(result, v[i], v[d + m], cross);
    }
}

template <bool kEvenUp, std::size_t D, class C>
void Quadratizer::ReduceIsingOfDegree(Poly<Ising, C>& result, const ScratchVector<C>& v, C c) {
    namespace qd = quadratizer_detail;
    using Rule = qd::IsingRule;
    constexpr std::size_t K = Rule::Auxiliaries(kEvenUp, D);
    const C a = qd::Magnitude(c);
    result.Accumulate(Ising(), qd::Scale<C>(Rule::Constant(kEvenUp, D), a));
    qd::Unroll<K>([&](auto m) {
        constexpr std::size_t Mi = decltype(m)::value;
        constexpr int64_t factor = Rule::Auxiliary(kEvenUp, D, Mi);
        if constexpr (factor != 0) qd::AddSingle(result, v[D + Mi], qd::Scale<C>(factor, a));
    });
    if constexpr (D % 2 == 1) {
        const C spin = qd::Scale<C>(Rule::Spin(kEvenUp, D), a);
        qd::Unroll<D>([&](auto i) { qd::AddSingle(result, v[i], spin); });
    }
    const C cross = qd::Scale<C>(-2, a);
    qd::Unroll<K>([&](auto m) {
        constexpr std::size_t Mi = decltype(m)::value;
        qd::Unroll<D>([&](auto i) { qd::AddPair(result, v[D + Mi], v[i], cross); });
    });
    qd::Unroll<D*(D - 1) / 2>([&](auto p) {
        constexpr auto pair = qd::Positions<D>::pairs[decltype(p)::value];
        qd::AddPair(result, v[pair.first], v[pair.second], a);
    });
}

template <std::size_t D, class C>
void Quadratizer::ReduceIsingEvenUp(Poly<Ising, C>& result, const ScratchVector<C>& v, C c) {
    ReduceIsingOfDegree<true, D, C>(result, v, c);
}

template <std::size_t D, class C>
void Quadratizer::ReduceIsingOddUp(Poly<Ising, C>& result, const ScratchVector<C>& v, C c) {
    ReduceIsingOfDegree<false, D, C>(result, v, c);
}

template <class C>
const std::array<KernelTable<Ising, C>, 2> Quadratizer::IsingReductionTable = {{
    {nullptr, nullptr, nullptr, &Quadratizer::ReduceIsingEvenUp<3, C>,
     &Quadratizer::ReduceIsingEvenUp<4, C>, &Quadratizer::ReduceIsingEvenUp<5, C>,
     &Quadratizer::ReduceIsingEvenUp<6, C>},
    {nullptr, nullptr, nullptr, &Quadratizer::ReduceIsingOddUp<3, C>,
     &Quadratizer::ReduceIsingOddUp<4, C>, &Quadratizer::ReduceIsingOddUp<5, C>,
     &Quadratizer::ReduceIsingOddUp<6, C>},
}};

// ---- substitution -------------------------------------------------------------------

template <class C>
Poly<Binary, C> Quadratizer::QuadratizeBySubstitution(const Poly<Binary, C>& poly,
                                                      SubstitutionTable& table, Quadratizer& q) {
    Poly<Binary, C> result;
    PairBoundsMap<C> pair_bounds;
    for (const auto& [m, c] : poly.terms) result += SubstituteTerm(m, c, table, pair_bounds, q);
    AddSubstitutionPenalties(table, pair_bounds, result);
    return result;
}

template <class C>
Poly<Binary, C> Quadratizer::QuadratizeBySubstitutionKZFD(const Poly<Binary, C>& poly,
                                                          SubstitutionTable& table,
                                                          Quadratizer& q) {
    Poly<Binary, C> result;
    PairBoundsMap<C> pair_bounds;
    for (const auto& [m, c] : poly.terms) {
        if (c < 0) {
            ReduceNegativeTermKZFD(m, c, result, q);
        } else {
            result += SubstituteTerm(m, c, table, pair_bounds, q);
        }
    }
    AddSubstitutionPenalties(table, pair_bounds, result);
    return result;
}

template <class C>
Poly<Binary, C> Quadratizer::QuadratizeBySubstitutionFifo(const Poly<Binary, C>& poly,
                                                          SubstitutionTable& table,
                                                          Quadratizer& q) {
    Poly<Binary, C> result;
    PairBoundsMap<C> pair_bounds;
    for (const auto& [m, c] : poly.terms) result += SubstituteTermFifo(m, c, table, pair_bounds, q);
    AddSubstitutionPenalties(table, pair_bounds, result);
    return result;
}

template <class C, class List>
void Quadratizer::RecordPairUse(uint32_t y, List& list, const VariablePair& pair,
                                PairBoundsMap<C>& pair_bounds, C coefficient) {
    list.push_back(y);
    auto it = pair_bounds.find(pair);
    if (it == pair_bounds.end()) {
        pair_bounds.emplace(
            pair, PairBounds<C>{std::min(coefficient, C(0)), std::max(coefficient, C(0))});
    } else if (coefficient > 0) {
        it.value().positive = coef::Add(it->second.positive, coefficient);
    } else if (coefficient < 0) {
        it.value().negative = coef::Add(it->second.negative, coefficient);
    }
}

template <class C>
Poly<Binary, C> Quadratizer::SubstituteTerm(const Binary& monomial, C coefficient,
                                            SubstitutionTable& table, PairBoundsMap<C>& pair_bounds,
                                            Quadratizer& q, std::size_t target_degree) {
    std::vector<uint32_t> active(monomial.begin(), monomial.end());
    std::vector<uint32_t> leftover;
    std::vector<uint32_t> fresh;
    // Passes: every active element looks for a partner whose pair already has
    // an auxiliary variable, first after it in the active list, then among the
    // leftovers; found auxiliaries form the next pass, so nested pairs are
    // reused too.
    while (!active.empty()) {
        std::size_t pos = 0;
        while (pos < active.size()) {
            const uint32_t o = active[pos];
            bool paired = false;
            for (std::size_t t = pos + 1; t < active.size() && !paired; ++t) {
                const VariablePair pair{o, active[t]};
                auto it = table.find(pair);
                if (it == table.end()) continue;
                RecordPairUse(it->second, fresh, pair, pair_bounds, coefficient);
                active.erase(active.begin() + static_cast<std::ptrdiff_t>(t));
                paired = true;
            }
            for (std::size_t t = 0; t < leftover.size() && !paired; ++t) {
                const uint32_t p = leftover[t];
                const VariablePair pair{std::min(o, p), std::max(o, p)};
                auto it = table.find(pair);
                if (it == table.end()) continue;
                RecordPairUse(it->second, fresh, pair, pair_bounds, coefficient);
                leftover.erase(leftover.begin() + static_cast<std::ptrdiff_t>(t));
                paired = true;
            }
            if (paired) {
                active.erase(active.begin() + static_cast<std::ptrdiff_t>(pos));
            } else {
                ++pos;
            }
        }
        leftover.insert(leftover.end(), active.begin(), active.end());
        active.swap(fresh);
        fresh.clear();
        std::sort(active.begin(), active.end());
    }
    // New pairs in ascending order. Every new auxiliary exceeds all indices in
    // use, so appending it keeps the list ascending.
    std::sort(leftover.begin(), leftover.end());
    std::size_t head = 0;
    while (leftover.size() - head > target_degree) {
        const VariablePair pair{leftover[head], leftover[head + 1]};
        const uint32_t y = q.AllocateVariable();
        table.insert_or_assign(pair, y);
        RecordPairUse(y, leftover, pair, pair_bounds, coefficient);
        head += 2;
    }
    Poly<Binary, C> r;
    r.Accumulate(Binary(leftover.begin() + static_cast<std::ptrdiff_t>(head), leftover.end()),
                 coefficient);
    return r;
}

template <class C>
Poly<Binary, C> Quadratizer::SubstituteTermFifo(const Binary& monomial, C coefficient,
                                                SubstitutionTable& table,
                                                PairBoundsMap<C>& pair_bounds, Quadratizer& q,
                                                std::size_t target_degree) {
    Poly<Binary, C> r;
    if (monomial.degree() <= target_degree) {
        r.Accumulate(monomial, coefficient);
        return r;
    }
    std::deque<uint32_t> queue(monomial.begin(), monomial.end());
    while (queue.size() > target_degree) {
        // The key keeps queue order, so a product can get a second auxiliary
        // variable under the swapped key; only the head pair is ever looked up.
        const VariablePair pair{queue[0], queue[1]};
        uint32_t y;
        auto it = table.find(pair);
        if (it == table.end()) {
            y = q.AllocateVariable();
            table.emplace(pair, y);
        } else {
            y = it->second;
        }
        RecordPairUse(y, queue, pair, pair_bounds, coefficient);
        queue.pop_front();
        queue.pop_front();
    }
    r.Accumulate(Binary(queue.begin(), queue.end()), coefficient);
    return r;
}

template <class C>
void Quadratizer::AddSubstitutionPenalties(const SubstitutionTable& table,
                                           const PairBoundsMap<C>& pair_bounds,
                                           Poly<Binary, C>& result) {
    for (const auto& [pair, bounds] : pair_bounds) {
        const uint32_t y = table.at(pair);
        const C bound = std::max(bounds.positive, coef::Neg(bounds.negative));
        // Zero when y = xi xj; 1 or 3 otherwise.
        BinaryIntPoly penalty;
        penalty.Accumulate(Binary{pair.first, pair.second}, 1);
        penalty.Accumulate(Binary{pair.first, y}, -2);
        penalty.Accumulate(Binary{pair.second, y}, -2);
        penalty.Accumulate(Binary::Single(y), 3);
        if constexpr (std::is_same_v<C, double>) {
            result += penalty * (bound * substituion_multiplier);
        } else {
            int weight = quadratizer_detail::TruncatedWeight(static_cast<double>(bound) *
                                                             substituion_multiplier);
            // A small multiplier must not drop the tie between y and its pair.
            if (weight == 0) weight = bound > 0 ? 1 : 0;
            penalty *= weight;
            result += penalty;
        }
    }
}

// ---- instances ----------------------------------------------------------------------

#define TARVOK_QUADRATIZER_BINARY_INSTANCES(PREFIX, C)                                            \
    PREFIX template Poly<Binary, C> Quadratizer::Quadratize(const Poly<Binary, C>&);              \
    PREFIX template Poly<Binary, C> Quadratizer::QuadratizeBySubstitution(                        \
        const Poly<Binary, C>&, SubstitutionTable&, Quadratizer&);                                \
    PREFIX template Poly<Binary, C> Quadratizer::QuadratizeBySubstitutionKZFD(                    \
        const Poly<Binary, C>&, SubstitutionTable&, Quadratizer&);                                \
    PREFIX template Poly<Binary, C> Quadratizer::QuadratizeBySubstitutionFifo(                    \
        const Poly<Binary, C>&, SubstitutionTable&, Quadratizer&);                                \
    PREFIX template Poly<Binary, C> Quadratizer::QuadratizeByIshikawaKZFD(const Poly<Binary, C>&, \
                                                                          Quadratizer&);          \
    PREFIX template void Quadratizer::ReduceNegativeTermKZFD(const Binary&, C, Poly<Binary, C>&,  \
                                                             Quadratizer&);                       \
    PREFIX template void Quadratizer::ReducePositiveTermIshikawa(const Binary&, C,                \
                                                                 Poly<Binary, C>&, Quadratizer&);

#define TARVOK_QUADRATIZER_ISING_INSTANCES(PREFIX, C)                                   \
    PREFIX template Poly<Ising, C> Quadratizer::Quadratize(const Poly<Ising, C>&);      \
    PREFIX template Poly<Ising, C> Quadratizer::QuadratizeIsing(const Poly<Ising, C>&,  \
                                                                Quadratizer&);          \
    PREFIX template void Quadratizer::ReduceIsingTerm(const Ising&, C, Poly<Ising, C>&, \
                                                      Quadratizer&);

#ifndef TARVOK_INSTANTIATE_QUADRATIZER
TARVOK_QUADRATIZER_BINARY_INSTANCES(extern, double)
TARVOK_QUADRATIZER_BINARY_INSTANCES(extern, int)
TARVOK_QUADRATIZER_ISING_INSTANCES(extern, double)
TARVOK_QUADRATIZER_ISING_INSTANCES(extern, int)
#endif

}  // namespace tarvok
