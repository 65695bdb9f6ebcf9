// Elementwise operations, broadcasting, assignment into windows and sums.
#pragma once

#include <cstdint>
#include <vector>

#include "array/strided_array.hpp"

namespace tarvok {

// Calls f(position in a, position in b) in row-major order over two windows of
// the same shape.
template <class A, class B, class F>
void ForEachPair(const StridedArray<A>& a, const StridedArray<B>& b, F&& f) {
    const ArrayShape& shape = a.shape();
    const std::size_t n = shape.size();
    const std::size_t count = a.size();
    if (count == 0) return;
    if (a.IsContiguous() && b.IsContiguous()) {
        for (std::size_t k = 0; k < count; ++k) f(std::ptrdiff_t(k), std::ptrdiff_t(k));
        return;
    }
    std::vector<std::size_t> index(n, 0);
    std::ptrdiff_t pa = a.offset(), pb = b.offset();
    for (std::size_t k = 0; k < count; ++k) {
        f(pa, pb);
        for (std::size_t ax = n; ax-- > 0;) {
            if (++index[ax] < shape[ax]) {
                pa += a.strides()[ax];
                pb += b.strides()[ax];
                break;
            }
            index[ax] = 0;
            const auto back = static_cast<std::ptrdiff_t>(shape[ax] - 1);
            pa -= a.strides()[ax] * back;
            pb -= b.strides()[ax] * back;
        }
    }
}

// A new array of op(e) for every element e, in row-major order.
template <class R, class A, class Op>
StridedArray<R> Map(const StridedArray<A>& a, Op&& op) {
    std::vector<R> out;
    out.reserve(a.size());
    a.ForEach([&](const A& e) { out.push_back(op(e)); });
    return StridedArray<R>(a.shape(), std::move(out));
}

// A new array of op(e, f) over the broadcast shape of a and b.
template <class R, class A, class B, class Op>
StridedArray<R> Zip(const StridedArray<A>& a, const StridedArray<B>& b, Op&& op) {
    const ArrayShape shape = BroadcastShapes(a.shape(), b.shape());
    const StridedArray<A> wa = BroadcastWindow(a, shape);
    const StridedArray<B> wb = BroadcastWindow(b, shape);
    std::vector<R> out;
    out.reserve(ShapeSize(shape));
    ForEachPair(wa, wb, [&](std::ptrdiff_t pa, std::ptrdiff_t pb) {
        out.push_back(op(wa.at_offset(pa), wb.at_offset(pb)));
    });
    return StridedArray<R>(shape, std::move(out));
}

// Writes the elements of `values` (the window's shape, row-major) into the
// window's elements.
template <class P>
void WriteInto(const StridedArray<P>& window, StridedArray<P>&& values) {
    const StridedArray<P> source = std::move(values);
    ForEachPair(window, source,
                [&](std::ptrdiff_t pw, std::ptrdiff_t ps) { window.at_offset(pw) = std::move(source.at_offset(ps)); });
}

// The result of an in-place operation: written into the target's own elements
// when the shape is unchanged, so that views of the target see it; otherwise
// the target (an array, never a view) takes the result's shape and storage.
template <class P>
void StoreResult(StridedArray<P>& target, StridedArray<P>&& result, bool may_reshape) {
    if (result.shape() == target.shape()) {
        WriteInto(target, std::move(result));
    } else if (may_reshape) {
        target.Replace(std::move(result));
    } else {
        throw std::runtime_error("Incompatible dimension of arrays, compile in DEBUG for more info");
    }
}

// Assignment of a value array into a region, broadcasting the value to the
// region's shape; both checks come before anything is written.
template <class P>
void AssignBroadcast(const StridedArray<P>& region, const StridedArray<P>& value) {
    if (value.size() == 1) {
        P element{};
        value.ForEach([&](const P& e) { element = e; });
        region.ForEach([&](P& e) { e = element; });
        return;
    }
    if (value.ndim() > region.ndim())
        throw std::runtime_error("Broadcast shape has fewer elements than original expression.");
    const std::size_t lead = region.ndim() - value.ndim();
    for (std::size_t k = 0; k < value.ndim(); ++k) {
        const std::size_t v = value.shape()[k];
        if (v != 1 && v != region.shape()[lead + k])
            throw std::runtime_error("Incompatible dimension of arrays, compile in DEBUG for more info");
    }
    // Read the whole value first: it may share elements with the region.
    WriteInto(region, BroadcastWindow(value, region.shape()).Copy());
}

// ---- sums ------------------------------------------------------------------

template <class P>
P SumAll(const StridedArray<P>& a) {
    P acc;
    a.ForEach([&](const P& e) { acc += e; });
    return acc;
}

// Sum over the given axes (ascending, distinct, below ndim): the result keeps
// the other axes in their order.
template <class P>
StridedArray<P> SumAxes(const StridedArray<P>& a, const std::vector<std::size_t>& axes) {
    const std::size_t n = a.ndim();
    std::vector<bool> reduced(n, false);
    for (std::size_t ax : axes) reduced[ax] = true;
    ArrayShape kept_shape;
    for (std::size_t k = 0; k < n; ++k)
        if (!reduced[k]) kept_shape.push_back(a.shape()[k]);
    StridedArray<P> result(kept_shape);
    // Walk the input in row-major order; each element goes to the output
    // position of its kept indices (a window with stride 0 on reduced axes).
    ArrayStrides out_strides(n, 0);
    const ArrayStrides& rs = result.strides();
    for (std::size_t k = 0, j = 0; k < n; ++k)
        if (!reduced[k]) out_strides[k] = rs[j++];
    const StridedArray<P> target = result.Window(a.shape(), out_strides, 0, ArrayLayout::Dynamic);
    ForEachPair(a, target, [&](std::ptrdiff_t pa, std::ptrdiff_t pt) { target.at_offset(pt) += a.at_offset(pa); });
    return result;
}

}  // namespace tarvok
