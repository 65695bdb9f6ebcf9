// The module-level folds over polynomials: sum_poly, pair_sum, product, union,
// intersection and symmetric_difference.
//
// The callable forms share one frame. The values come from an integer range
// or from an iterable of variable indices. When the callable's `__name__`
// begins with a kind name, each value stands for the variable of that index
// and nothing is called (the variable form); otherwise the callable is called
// once per value and its first result decides the kind (the result form).
// Each fold only supplies its start value, its step and its final combination.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/poly.hpp"
#include "python/declare.hpp"
#include "python/kinds.hpp"

namespace tarvok::python {

namespace py = pybind11;

// The values of Python's range(start, stop, step), as the unsigned 32-bit
// variable indices that their bit patterns denote.
class IndexRange {
public:
    IndexRange(int32_t start, int32_t stop, int32_t step) : start_(start), step_(step) {
        if (step == 0) throw std::invalid_argument("step must not be zero");
        const int64_t d = step > 0 ? int64_t(stop) - start : int64_t(start) - stop;
        const int64_t s = step > 0 ? int64_t(step) : -int64_t(step);
        count_ = d > 0 ? static_cast<uint64_t>((d + s - 1) / s) : 0;
    }
    uint64_t size() const noexcept { return count_; }
    uint32_t operator[](uint64_t k) const noexcept {
        return static_cast<uint32_t>(static_cast<int64_t>(start_) +
                                     static_cast<int64_t>(k) * step_);
    }

private:
    int32_t start_;
    int32_t step_;
    uint64_t count_ = 0;
};

using IndexList = std::vector<uint32_t>;

// Reads an iterable to its end, each item a variable index.
inline IndexList CollectIndices(const py::iterable& iterable) {
    IndexList values;
    for (py::handle item : iterable) values.push_back(py::cast<uint32_t>(item));
    return values;
}

// The polynomial of a callable's result: the object must be of the kind's
// class. A result referenced by nobody else is taken over without a copy. None
// is refused here, once: letting the binding layer see it would make it retry
// the overload and call the user's function again.
template <class P>
P TakePoly(py::object&& result) {
    if (result.is_none()) throw std::runtime_error("");
    return py::cast<P>(std::move(result));
}

inline std::string CallableName(const py::handle& func) {
    return py::getattr(func, "__name__").cast<std::string>();
}

// ---- the folds -------------------------------------------------------------

struct SumFold {
    static constexpr KindSet kinds = KindSet::All;
    template <class P>
    static P Start() {
        return P();
    }
    template <class P>
    static void Step(P& acc, const P& e) {
        acc += e;
    }
    template <class P>
    static void StepVariable(P& acc, uint32_t v) {
        acc.AddTerm(P::Monomial::Single(v));
    }
    template <class P>
    static P Final(P acc, const P& first) {
        acc += first;
        return acc;
    }
};

struct ProductFold {
    static constexpr KindSet kinds = KindSet::All;
    template <class P>
    static P Start() {
        return P(1);
    }
    template <class P>
    static void Step(P& acc, const P& e) {
        acc *= e;
    }
    template <class P>
    static void StepVariable(P& acc, uint32_t v) {
        acc.MultiplyByMonomial(P::Monomial::Single(v));
    }
    template <class P>
    static P Final(const P& acc, const P& first) {
        return acc * first;
    }
};

// The logical and of binary polynomials is their product.
struct IntersectionFold : ProductFold {
    static constexpr KindSet kinds = KindSet::BinaryOnly;
};

// Or (Factor 1: a + b - ab) and exclusive or (Factor 2: a + b - 2ab). Each
// step adds (1 - Factor a) b to the accumulator; the first result joins last
// as (-Factor acc) f + acc + f.
template <int Factor>
struct LogicalFold {
    static constexpr KindSet kinds = KindSet::BinaryOnly;
    template <class P>
    static P Start() {
        return P();
    }
    template <class P>
    static void Step(P& acc, const P& e) {
        if constexpr (Factor == 1) {
            acc |= e;
        } else {
            acc ^= e;
        }
    }
    template <class P>
    static void StepVariable(P& acc, uint32_t v) {
        P u = (typename P::Coef(1) - acc * Factor).TimesMonomial(P::Monomial::Single(v));
        acc += u;
    }
    template <class P>
    static P Final(const P& acc, const P& first) {
        P r = (acc * -Factor) * first;
        r += acc;
        r += first;
        return r;
    }
};
using UnionFold = LogicalFold<1>;
using SymmetricDifferenceFold = LogicalFold<2>;

// One fold over a sequence of values. For a range the name is read first and
// an empty range still calls the function with its start value; an iterable
// has been collected and found non-empty before this is called.
template <class Fold, class Seq>
py::object RunFold(const Seq& values, uint32_t first_value, const py::function& func) {
    const std::string name = CallableName(func);
    if (auto kind = KindFromName(name, Fold::kinds)) {
        return Dispatch<Fold::kinds>(*kind, [&](auto tag) {
            using P = typename decltype(tag)::PolyType;
            P acc = Fold::template Start<P>();
            for (uint64_t k = 0; k < values.size(); ++k) Fold::StepVariable(acc, values[k]);
            return py::cast(std::move(acc));
        });
    }
    py::object first = func(first_value);
    if (values.size() < 2) return first;
    auto kind = KindOfInstance(first, Fold::kinds);
    if (!kind) throw std::invalid_argument("Invalid argument");
    return Dispatch<Fold::kinds>(*kind, [&](auto tag) {
        using P = typename decltype(tag)::PolyType;
        P acc = Fold::template Start<P>();
        for (uint64_t k = 1; k < values.size(); ++k) Fold::Step(acc, TakePoly<P>(func(values[k])));
        return py::cast(Fold::Final(std::move(acc), first.cast<P>()));
    });
}

template <class Fold>
py::object FoldRange(int32_t start, int32_t stop, int32_t step, const py::function& func) {
    const IndexRange range(start, stop, step);
    // The name is read before anything else, as for every range form.
    return RunFold<Fold>(range, static_cast<uint32_t>(start), func);
}

template <class Fold>
py::object FoldIterable(const py::iterable& iterable, const py::function& func) {
    const IndexList values = CollectIndices(iterable);
    if (values.empty()) throw std::invalid_argument("Invalid argument");
    return RunFold<Fold>(values, values[0], func);
}

// ---- pair_sum ------------------------------------------------------------------

template <class P, class Seq>
P PairSumOfVariables(const Seq& values) {
    using M = typename P::Monomial;
    P acc;
    const uint64_t n = values.size();
    for (uint64_t p = 0; p + 1 < n; ++p)
        for (uint64_t q = p + 1; q < n; ++q)
            acc.AddTerm(M::Single(values[p]) * M::Single(values[q]));
    return acc;
}

template <class P, class Seq>
P PairSumOfCalls(const Seq& values, const py::function& func) {
    P acc;
    const uint64_t n = values.size();
    for (uint64_t p = 0; p + 1 < n; ++p)
        for (uint64_t q = p + 1; q < n; ++q) acc += TakePoly<P>(func(values[p], values[q]));
    return acc;
}

template <class P, class Seq>
P PairSumOfProducts(const Seq& values, const py::function& func) {
    P acc;
    const uint64_t n = values.size();
    for (uint64_t p = 0; p + 1 < n; ++p) {
        for (uint64_t q = p + 1; q < n; ++q) {
            P a = TakePoly<P>(func(values[p]));
            P b = TakePoly<P>(func(values[q]));
            acc += a * b;
        }
    }
    return acc;
}

// The probe arguments are the first value and, for two parameters, the
// second: start and start + step for a range (even outside it), the first two
// items of an iterable.
template <class Seq>
py::object RunPairSum(const Seq& values, uint32_t probe0, uint32_t probe1,
                      const py::function& func) {
    const std::string name = CallableName(func);
    if (auto kind = KindFromName(name)) {
        return Dispatch(*kind, [&](auto tag) {
            return py::cast(PairSumOfVariables<typename decltype(tag)::PolyType>(values));
        });
    }
    const std::size_t arity =
        py::len(py::module_::import("inspect").attr("signature")(func).attr("parameters"));
    if (arity != 1 && arity != 2) throw std::invalid_argument("Invalid argument");
    py::object probe = arity == 1 ? func(probe0) : func(probe0, probe1);
    auto kind = KindOfInstance(probe);
    if (!kind) throw std::invalid_argument("Invalid argument");
    probe = py::object();
    return Dispatch(*kind, [&](auto tag) {
        using P = typename decltype(tag)::PolyType;
        return py::cast(arity == 1 ? PairSumOfProducts<P>(values, func)
                                   : PairSumOfCalls<P>(values, func));
    });
}

inline py::object PairSumRange(int32_t start, int32_t stop, int32_t step,
                               const py::function& func) {
    const IndexRange range(start, stop, step);
    const uint32_t second = static_cast<uint32_t>(static_cast<int64_t>(start) + step);
    return RunPairSum(range, static_cast<uint32_t>(start), second, func);
}

inline py::object PairSumIterable(const py::iterable& iterable, const py::function& func) {
    const IndexList values = CollectIndices(iterable);
    if (values.size() < 2) throw std::invalid_argument("Invalid argument");
    return RunPairSum(values, values[0], values[1], func);
}

// ---- list forms ------------------------------------------------------------------

template <class Fold, class P>
P FoldList(const std::vector<P>& polys) {
    P acc = Fold::template Start<P>();
    for (const P& p : polys) Fold::Step(acc, p);
    return acc;
}

template <class P>
P PairSumList(const std::vector<P>& polys) {
    P acc;
    for (std::size_t i = 0; i + 1 < polys.size(); ++i)
        for (std::size_t j = i + 1; j < polys.size(); ++j) acc += polys[i] * polys[j];
    return acc;
}

}  // namespace tarvok::python
