// Degree reduction of polynomials to degree two or less.
//
// One Quadratizer serves the objective and every constraint penalty of a
// model: all auxiliary variables come from its one counter, so they never
// collide, and a product of two variables that a substitution method replaced
// keeps its auxiliary variable model-wide through the substitution table.
//
// Kind dispatch: binary kinds choose a reducer from `method`; Ising kinds always
// use the spin reduction, whatever the method. The reducers are templates over
// the coefficient type, compiled once per kind in quadratizer.cpp.
//
// Term layout: a term of degree three or more has its variables, followed by
// its freshly allocated auxiliaries, written into its kind's process-wide
// scratch vector, which is handed to an unrolled kernel (degrees 3 to 6, looked
// up by degree in a table) or read by the general loop (degree 7 and up). Both
// paths add the same terms; only insertion order differs.
#pragma once

#include <tsl/robin_map.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/poly.hpp"

namespace tarvok {

// Values outside the named ones are legal and reduce as DEFAULT.
enum class QuadratizationMethod : int32_t {
    ISHIKAWA_KZFD = 0,
    DEFAULT = 0,
    SUBSTITUTION = 1,
    SUBSTITUTION_KZFD = 2,
    ISHIKAWA = 3,
    SUBSTITUTION_FIFO = 4,
};

// Ordered pair of variable indices that stands for their product.
using VariablePair = std::pair<uint32_t, uint32_t>;

struct VariablePairHash {
    std::size_t operator()(const VariablePair& p) const noexcept {
        return static_cast<std::size_t>(CombineHash(MixIndex(p.first), p.second));
    }
};

using SubstitutionTable = tsl::robin_map<VariablePair, uint32_t, VariablePairHash>;

// Sums of the negative and of the positive coefficients of the terms whose
// reduction used one pair within one call. A wrong auxiliary value can gain at
// most the larger magnitude, so that sets the pair's penalty weight.
template <class C>
struct PairBounds {
    C negative = 0;
    C positive = 0;
};

template <class C>
using PairBoundsMap = tsl::robin_map<VariablePair, PairBounds<C>, VariablePairHash>;

// Entries of the scratch vectors: signed for the integer kinds, unsigned for
// the real ones.
template <class C>
using ScratchIndex = std::conditional_t<std::is_same_v<C, int>, int32_t, uint32_t>;
template <class C>
using ScratchVector = std::vector<ScratchIndex<C>>;

// A per-degree kernel: adds the reduction of one term, laid out in the scratch
// vector, to the result.
template <class M, class C>
using TermKernel = void (*)(Poly<M, C>&, const ScratchVector<C>&, C);
// Indexed by degree; entries 0 to 2 stay empty.
template <class M, class C>
using KernelTable = std::array<TermKernel<M, C>, 7>;

struct Quadratizer {
    QuadratizationMethod method = QuadratizationMethod::DEFAULT;
    // Number of logical variables so far; the next new variable gets this index.
    uint32_t variable_count = 0;
    // Input variable index to logical index; filled by the model, not read here.
    tsl::robin_map<uint32_t, uint32_t> logical_index;
    SubstitutionTable substitution_table;

    // Scales every substitution penalty built from now on, for all kinds and
    // models; penalties already built keep theirs.
    inline static double substituion_multiplier = 1.01;
    static double GetSubstituionMultiplier() noexcept { return substituion_multiplier; }
    static void SetSubstituionMultiplier(double value) noexcept { substituion_multiplier = value; }

    uint32_t AllocateVariable() noexcept { return variable_count++; }

    // Degree two or less, default symbol of the kind; the input is not changed.
    template <class M, class C>
    Poly<M, C> Quadratize(const Poly<M, C>& poly);

    // ---- reducers (the table argument is the quadratizer's own) ----------------

    template <class C>
    static Poly<Binary, C> QuadratizeBySubstitution(const Poly<Binary, C>& poly,
                                                    SubstitutionTable& table, Quadratizer& q);
    template <class C>
    static Poly<Binary, C> QuadratizeBySubstitutionKZFD(const Poly<Binary, C>& poly,
                                                        SubstitutionTable& table, Quadratizer& q);
    template <class C>
    static Poly<Binary, C> QuadratizeBySubstitutionFifo(const Poly<Binary, C>& poly,
                                                        SubstitutionTable& table, Quadratizer& q);
    template <class C>
    static Poly<Binary, C> QuadratizeByIshikawaKZFD(const Poly<Binary, C>& poly, Quadratizer& q);
    template <class C>
    static Poly<Ising, C> QuadratizeIsing(const Poly<Ising, C>& poly, Quadratizer& q);

    // ---- per-term steps ----------------------------------------------------------

    // One auxiliary variable; meant for coefficients below zero.
    template <class C>
    static void ReduceNegativeTermKZFD(const Binary& monomial, C coefficient,
                                       Poly<Binary, C>& result, Quadratizer& q);
    // floor((d - 1) / 2) auxiliary variables; for every other coefficient.
    template <class C>
    static void ReducePositiveTermIshikawa(const Binary& monomial, C coefficient,
                                           Poly<Binary, C>& result, Quadratizer& q);
    template <class C>
    static void ReduceIsingTerm(const Ising& monomial, C coefficient, Poly<Ising, C>& result,
                                Quadratizer& q);

    // Reuses pairs the table already holds (also nested ones), then pairs the
    // rest in ascending order. Returns the reduced monomial with the coefficient.
    template <class C>
    static Poly<Binary, C> SubstituteTerm(const Binary& monomial, C coefficient,
                                          SubstitutionTable& table, PairBoundsMap<C>& pair_bounds,
                                          Quadratizer& q, std::size_t target_degree = 2);
    // Pairs the two front elements of a queue until target_degree remain.
    template <class C>
    static Poly<Binary, C> SubstituteTermFifo(const Binary& monomial, C coefficient,
                                              SubstitutionTable& table,
                                              PairBoundsMap<C>& pair_bounds, Quadratizer& q,
                                              std::size_t target_degree = 2);
    // Appends y to the list, then adds the coefficient to the pair's bounds.
    template <class C, class List>
    static void RecordPairUse(uint32_t y, List& list, const VariablePair& pair,
                              PairBoundsMap<C>& pair_bounds, C coefficient);
    // Adds w * (xi xj - 2 xi y - 2 xj y + 3 y) for every pair used by the call.
    template <class C>
    static void AddSubstitutionPenalties(const SubstitutionTable& table,
                                         const PairBoundsMap<C>& pair_bounds,
                                         Poly<Binary, C>& result);

    // ---- per-degree kernels ------------------------------------------------------

    template <std::size_t D, class C>
    static void ReduceNegativeTermOfDegree(Poly<Binary, C>& result, const ScratchVector<C>& v, C a);
    template <std::size_t D, class C>
    static void ReducePositiveTermOfDegree(Poly<Binary, C>& result, const ScratchVector<C>& v, C a);
    // Ising terms whose value is -|c| where an even (EvenUp) or odd (OddUp)
    // number of their spins are +1.
    template <std::size_t D, class C>
    static void ReduceIsingEvenUp(Poly<Ising, C>& result, const ScratchVector<C>& v, C c);
    template <std::size_t D, class C>
    static void ReduceIsingOddUp(Poly<Ising, C>& result, const ScratchVector<C>& v, C c);

    template <class C>
    static const KernelTable<Binary, C> KZFDKernels;
    template <class C>
    static const KernelTable<Binary, C> IshikawaKernels;
    // Row 0 EvenUp, row 1 OddUp.
    template <class C>
    static const std::array<KernelTable<Ising, C>, 2> IsingReductionTable;

    // The kind's scratch vector, created with room for 256 indices.
    template <class M, class C>
    static ScratchVector<C>& Scratch();

private:
    template <bool kEvenUp, std::size_t D, class C>
    static void ReduceIsingOfDegree(Poly<Ising, C>& result, const ScratchVector<C>& v, C c);
};

}  // namespace tarvok

#include "model/quadratizer_impl.hpp"
