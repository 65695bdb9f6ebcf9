// Text form of an array of polynomials: the elements' texts in nested
// brackets, right-aligned to a common width, rows wrapped at 75 columns, long
// axes of large arrays summarised as "...".
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "array/strided_array.hpp"
#include "core/poly.hpp"

namespace tarvok {

namespace detail {

constexpr std::size_t kPrintThreshold = 1000;
constexpr std::size_t kEdgeItems = 3;
constexpr std::size_t kLineWidth = 75;

template <class P>
class ArrayPrinter {
public:
    explicit ArrayPrinter(const StridedArray<P>& a) : a_(a), summarise_(a.size() > kPrintThreshold) {}

    std::string Text() {
        if (a_.empty()) return "[]";
        // First the texts of the shown elements, in writing order.
        Visit(0, a_.offset(), [&](std::ptrdiff_t pos) {
            std::ostringstream os;
            os << a_.at_offset(pos);
            texts_.push_back(os.str());
            width_ = std::max(width_, texts_.back().size());
        });
        if (width_ > 20) width_ = 0;
        next_ = 0;
        Write(0, a_.offset(), 1);
        return out_.str();
    }

private:
    const StridedArray<P>& a_;
    bool summarise_;
    std::vector<std::string> texts_;
    std::size_t width_ = 0;
    std::size_t next_ = 0;
    std::ostringstream out_;

    // The indices shown along an axis of the given extent.
    std::vector<std::size_t> Shown(std::size_t extent) const {
        std::vector<std::size_t> idx;
        if (summarise_ && extent > 2 * kEdgeItems) {
            for (std::size_t i = 0; i < kEdgeItems; ++i) idx.push_back(i);
            for (std::size_t i = extent - kEdgeItems; i < extent; ++i) idx.push_back(i);
        } else {
            for (std::size_t i = 0; i < extent; ++i) idx.push_back(i);
        }
        return idx;
    }

    bool Elided(std::size_t extent) const { return summarise_ && extent > 2 * kEdgeItems; }

    template <class F>
    void Visit(std::size_t axis, std::ptrdiff_t pos, F&& f) const {
        if (axis == a_.ndim()) {
            f(pos);
            return;
        }
        for (std::size_t i : Shown(a_.shape()[axis]))
            Visit(axis + 1, pos + static_cast<std::ptrdiff_t>(i) * a_.strides()[axis], f);
    }

    void NewLine(std::size_t depth) { out_ << '\n' << std::string(depth, ' '); }

    void Write(std::size_t axis, std::ptrdiff_t pos, std::size_t depth) {
        if (axis == a_.ndim()) {
            const std::string& t = texts_[next_++];
            if (t.size() < width_) out_ << std::string(width_ - t.size(), ' ');
            out_ << t;
            return;
        }
        const bool one_axis = axis + 1 == a_.ndim();
        const std::size_t per_line = kLineWidth / (width_ + 2);
        const std::vector<std::size_t> shown = Shown(a_.shape()[axis]);
        const bool elided = Elided(a_.shape()[axis]);
        std::size_t on_line = 0;
        out_ << '[';
        for (std::size_t j = 0; j < shown.size(); ++j) {
            if (one_axis && on_line == per_line) {
                NewLine(depth);
                on_line = 0;
            }
            Write(axis + 1, pos + static_cast<std::ptrdiff_t>(shown[j]) * a_.strides()[axis], depth + 1);
            if (j + 1 == shown.size()) break;
            out_ << ',';
            if (one_axis) {
                out_ << ' ';
                ++on_line;
            } else {
                NewLine(depth);
            }
            if (elided && j + 1 == kEdgeItems) {
                out_ << "..., ";
                if (!one_axis) NewLine(depth);
            }
        }
        out_ << ']';
    }
};

}  // namespace detail

template <class P>
std::string ArrayText(const StridedArray<P>& a) {
    if (a.ndim() == 0) {
        std::ostringstream os;
        os << a.at_offset(a.offset());
        return os.str();
    }
    return detail::ArrayPrinter<P>(a).Text();
}

}  // namespace tarvok
