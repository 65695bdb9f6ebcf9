// An ordered list of weighted constraint terms whose elements can be shared.
//
// Every element lives in its own heap cell. Python element objects obtained by
// indexing or iterating a list share that cell, so they change the stored term
// in place and stay valid whatever later happens to the list: growth moves
// only the pointers, and a removed element lives on in the views that still
// hold it (detached from the list).
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "constraint/constraint.hpp"

namespace tarvok {

template <class M, class C>
struct SharedTermList {
    using Term = TermOf<M, C>;
    using Cell = std::shared_ptr<Term>;

    std::vector<Cell> items;

    SharedTermList() = default;
    explicit SharedTermList(const std::vector<Term>& terms) {
        items.reserve(terms.size());
        for (const auto& t : terms) Append(t);
    }

    // Copies are deep: a copied list shares no cell with its source.
    SharedTermList(const SharedTermList& other) {
        items.reserve(other.items.size());
        for (const auto& cell : other.items) Append(*cell);
    }
    SharedTermList& operator=(const SharedTermList& other) {
        if (this != &other) *this = SharedTermList(other);
        return *this;
    }
    SharedTermList(SharedTermList&&) noexcept = default;
    SharedTermList& operator=(SharedTermList&&) noexcept = default;

    std::size_t size() const noexcept { return items.size(); }
    bool empty() const noexcept { return items.empty(); }
    void reserve(std::size_t n) { items.reserve(n); }

    void Append(Term term) { items.push_back(std::make_shared<Term>(std::move(term))); }

    std::vector<Term> ToVector() const {
        std::vector<Term> terms;
        terms.reserve(items.size());
        for (const auto& cell : items) terms.push_back(*cell);
        return terms;
    }
};

}  // namespace tarvok
