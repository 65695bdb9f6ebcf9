// Einstein summation over arrays of polynomials, in numpy's subscript
// notation without ellipsis: products of elements by polynomial
// multiplication, summed by polynomial addition.
#pragma once

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "array/strided_array.hpp"
#include "core/poly.hpp"

namespace tarvok {

template <class P>
StridedArray<P> Einsum(std::string subscripts, const std::vector<const StridedArray<P>*>& operands) {
    // Split at the first "->".
    std::string input = subscripts;
    std::string output;
    if (auto arrow = subscripts.find("->"); arrow != std::string::npos) {
        input = subscripts.substr(0, arrow);
        output = subscripts.substr(arrow + 2);
    }
    {
        std::string sorted = output;
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t i = 1; i < sorted.size(); ++i)
            if (sorted[i] == sorted[i - 1])
                throw std::invalid_argument(std::string("einstein sum subscripts string includes output subscript '") +
                                            sorted[i] + "' multiple times");
    }
    // Labels: the output ones first, then the summed ones in order of first
    // appearance; every byte of the input but ',' is a subscript.
    struct Label {
        char c;
        std::size_t dimension = 0;
    };
    std::vector<Label> labels;
    auto find_label = [&](char c) -> std::ptrdiff_t {
        for (std::size_t i = 0; i < labels.size(); ++i)
            if (labels[i].c == c) return static_cast<std::ptrdiff_t>(i);
        return -1;
    };
    for (char c : output) labels.push_back({c});
    const std::size_t n_out = labels.size();
    for (char c : input)
        if (c != ',' && find_label(c) < 0) labels.push_back({c});

    const char* const kDimension = "dimension of array does not match the number of indices in equation";
    const char* const kBroadcast = "operands could not be broadcast together with remapped shapes";
    // Axis maps: per operand, the label of each axis.
    std::vector<std::vector<std::size_t>> axis_labels(1);
    std::size_t op = 0;
    auto current_ndim = [&]() -> std::size_t { return op < operands.size() ? operands[op]->ndim() : 0; };
    for (char c : input) {
        if (c == ',') {
            if (axis_labels[op].size() != current_ndim()) throw std::invalid_argument(kDimension);
            if (op + 1 >= operands.size())
                throw std::invalid_argument(
                    "fewer operands provided to einstein sum function than specified in the subscripts string");
            ++op;
            axis_labels.emplace_back();
            continue;
        }
        if (op >= operands.size())
            throw std::invalid_argument(
                "fewer operands provided to einstein sum function than specified in the subscripts string");
        const std::size_t axis = axis_labels[op].size();
        if (axis == operands[op]->ndim()) throw std::invalid_argument(kDimension);
        const std::size_t length = operands[op]->shape()[axis];
        Label& label = labels[static_cast<std::size_t>(find_label(c))];
        if (length == 0 || (label.dimension != 0 && label.dimension != length))
            throw std::invalid_argument(kBroadcast);
        label.dimension = length;
        axis_labels[op].push_back(static_cast<std::size_t>(find_label(c)));
    }
    if (axis_labels[op].size() != current_ndim()) throw std::invalid_argument(kDimension);
    if (axis_labels.size() < operands.size())
        throw std::invalid_argument(
            "more operands provided to einstein sum function than specified in the subscripts string");

    ArrayShape out_shape;
    for (std::size_t i = 0; i < n_out; ++i) out_shape.push_back(labels[i].dimension);
    StridedArray<P> result(out_shape);
    if (result.empty()) return result;

    // Per operand and label, the step that one more index of the label adds
    // to the operand's storage position.
    const std::size_t n_labels = labels.size();
    const std::size_t n_ops = operands.size();
    std::vector<std::vector<std::ptrdiff_t>> step(n_ops, std::vector<std::ptrdiff_t>(n_labels, 0));
    for (std::size_t o = 0; o < n_ops; ++o)
        for (std::size_t a = 0; a < axis_labels[o].size(); ++a) step[o][axis_labels[o][a]] += operands[o]->strides()[a];

    // Every operand element with at most one term makes each product a single
    // term: then no intermediate polynomial is built. The terms are read once
    // into flat tables indexed by storage position.
    using M = typename P::Monomial;
    using C = typename P::Coef;
    struct SingleTerm {
        const M* monomial = nullptr;  // nullptr: the element has no term
        C coefficient = C(0);
    };
    bool single_terms = true;
    for (const auto* operand : operands)
        operand->ForEach([&](const P& e) { single_terms &= e.size() <= 1; });
    std::vector<std::vector<SingleTerm>> term_of(single_terms ? n_ops : 0);
    for (std::size_t o = 0; single_terms && o < n_ops; ++o) {
        term_of[o].resize(operands[o]->storage()->size());
        operands[o]->ForEachOffset([&](std::ptrdiff_t pos) {
            const P& e = operands[o]->at_offset(pos);
            if (!e.empty()) term_of[o][static_cast<std::size_t>(pos)] = {&e.begin()->first, e.begin()->second};
        });
    }

    std::vector<std::size_t> counter(n_labels, 0);
    std::vector<std::ptrdiff_t> position(n_ops);
    for (std::size_t o = 0; o < n_ops; ++o) position[o] = operands[o]->offset();

    // One product has this many terms at most; a result element can hold no
    // more terms than it receives products, which bounds what is reserved.
    std::size_t combinations = 1;
    for (std::size_t l = n_out; l < n_labels; ++l) combinations *= labels[l].dimension;

    auto add_product = [&](P& target) {
        if (single_terms) {
            C coefficient = C(1);
            const M* first = nullptr;
            M monomial;
            bool multiplied = false;
            for (std::size_t o = 0; o < n_ops; ++o) {
                const SingleTerm& t = term_of[o][static_cast<std::size_t>(position[o])];
                if (!t.monomial) return;
                coefficient = coef::Mul(coefficient, t.coefficient);
                if (IsZero(coefficient)) return;
                if (t.monomial->empty()) continue;
                if (!first) {
                    first = t.monomial;
                } else {
                    monomial = multiplied ? monomial * *t.monomial : *first * *t.monomial;
                    multiplied = true;
                }
            }
            if (multiplied) {
                target.Accumulate(std::move(monomial), coefficient);
            } else {
                target.Accumulate(first ? *first : M(), coefficient);
            }
        } else {
            P product = P::One;
            for (std::size_t o = 0; o < n_ops; ++o) product *= operands[o]->at_offset(position[o]);
            target += product;
        }
    };

    // Advances the counters of labels [first, last) like an odometer; false
    // when they have all wrapped around.
    auto advance = [&](std::size_t first, std::size_t last) {
        for (std::size_t l = last; l-- > first;) {
            for (std::size_t o = 0; o < n_ops; ++o) position[o] += step[o][l];
            if (++counter[l] < labels[l].dimension) return true;
            for (std::size_t o = 0; o < n_ops; ++o)
                position[o] -= step[o][l] * static_cast<std::ptrdiff_t>(labels[l].dimension);
            counter[l] = 0;
        }
        return false;
    };

    const std::size_t kReserveLimit = std::size_t(1) << 21;
    result.ForEach([&](P& target) {
        if (single_terms) target.reserve(std::min(combinations, kReserveLimit));
        do {
            add_product(target);
        } while (advance(n_out, n_labels));
        advance(0, n_out);
    });
    return result;
}

}  // namespace tarvok
