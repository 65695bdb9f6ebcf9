// The writer of JSON request bodies. An `Object` is an ordered list of members,
// each a key and a function that renders the member's value only when the
// object is dumped, so a request over a model of millions of terms is built
// without an intermediate document: clients append members whose writers
// refer to their own large data (which must outlive every `Dump`), and
// `Serialize` renders big arrays, optionally split over all processors. The
// parallel and sequential forms give the same text.
//
// Numbers: integers exactly, doubles in the shortest form that reads back to
// the same double (RapidJSON's Grisu2, laid out as RapidJSON does), floats in
// the shortest form that reads back to the same float. JSON has no NaN or
// infinity: writing one throws std::invalid_argument, which happens while the
// body is built and so before anything is sent.
#pragma once

#include <array>
#include <charconv>
#include <functional>
#include <future>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarvok::client::utility::json {

// Appends the text enclosed in double quotes and escaped.
void AppendQuoted(std::string& out, std::string_view text);
std::string Quote(std::string_view text);

template <class T, class = std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>>
std::string FormatInteger(T value) {
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

std::string FormatDouble(double value);
std::string FormatFloat(float value);

namespace detail {

// Number of parts a parallel render uses: one per hardware thread, at least 1.
unsigned PartCount();

// [begin, end) of each part for n items over `workers` parts:
// chunk = ceil(n / workers), as many parts as needed.
std::vector<std::pair<std::size_t, std::size_t>> PartRanges(std::size_t n, unsigned workers);

template <class T>
struct IsSequence : std::false_type {};
template <class T, class A>
struct IsSequence<std::vector<T, A>> : std::true_type {};
template <class T, std::size_t N>
struct IsSequence<std::array<T, N>> : std::true_type {};

}  // namespace detail

class Object;

// The default text of a value.
template <class T>
std::string Write(const T& value);

template <class Container, class ElementWriter>
std::string& Serialize(std::string& output, const Container& container, ElementWriter&& element,
                       bool parallel);

template <class Container>
std::string& Serialize(std::string& output, const Container& container, bool parallel) {
    return Serialize(
        output, container, [](const auto& e) { return Write(e); }, parallel);
}

class Object {
public:
    struct Member {
        std::string key;
        std::function<std::string()> writer;
    };

    // Open to clients, which may add members with writers of their own.
    std::vector<Member> members;

    // Every value is copied (or moved) into its writer, strings included.
    template <class K, class V>
    Object& Append(K&& key, V&& value) {
        members.push_back(
            Member{std::string(std::string_view(key)), MakeWriter(std::forward<V>(value))});
        return *this;
    }

    std::string Dump(bool parallel) const;

    // Same text as Dump, with an explicit number of parts.
    std::string DumpWithParts(unsigned workers) const;

    static void WriteMember(std::string& output, const Member& member);

private:
    template <class V>
    static std::function<std::string()> MakeWriter(V&& value) {
        using D = std::decay_t<V>;
        if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*> ||
                      std::is_same_v<D, std::string_view> || std::is_same_v<D, std::string>) {
            return [text = std::string(std::string_view(value))] { return Quote(text); };
        } else {
            return [v = D(std::forward<V>(value))] { return Write(v); };
        }
    }
};

template <class T>
std::string Write(const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_integral_v<T>) {
        return FormatInteger(value);
    } else if constexpr (std::is_same_v<T, double>) {
        return FormatDouble(value);
    } else if constexpr (std::is_same_v<T, float>) {
        return FormatFloat(value);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return Quote(value);
    } else if constexpr (std::is_same_v<T, Object>) {
        return value.Dump(false);
    } else if constexpr (detail::IsSequence<T>::value) {
        std::string out;
        Serialize(out, value, false);
        return out;
    } else {
        static_assert(sizeof(T) == 0, "no JSON form for this type");
    }
}

namespace detail {

// Appends `text` after a comma unless one of the two is empty.
inline void AppendItem(std::string& out, const std::string& text) {
    if (text.empty()) return;
    if (!out.empty()) out += ',';
    out += text;
}

// The comma-separated texts of items [0, n), empty texts left out; `render(lo,
// hi)` gives the text of items [lo, hi). With more than one worker the range
// is split as PartRanges does and the parts are rendered concurrently, which
// gives the same text. An exception of a part reaches the caller after every
// part has ended (the futures of std::async wait on destruction).
template <class RenderRange>
std::string RenderInParts(std::size_t n, unsigned workers, RenderRange&& render) {
    if (workers <= 1 || n < 2) return render(std::size_t{0}, n);
    std::vector<std::future<std::string>> parts;
    for (const auto& [lo, hi] : PartRanges(n, workers))
        parts.push_back(
            std::async(std::launch::async, [&render, lo = lo, hi = hi] { return render(lo, hi); }));
    std::string out;
    for (auto& part : parts) AppendItem(out, part.get());
    return out;
}

}  // namespace detail

template <class Container, class ElementWriter>
std::string& Serialize(std::string& output, const Container& container, ElementWriter&& element,
                       bool parallel) {
    using std::begin;
    using std::end;
    const auto first = begin(container);
    const std::size_t n = static_cast<std::size_t>(std::distance(first, end(container)));
    output += '[';
    output += detail::RenderInParts(n, parallel ? detail::PartCount() : 1,
                                    [&element, first](std::size_t lo, std::size_t hi) {
                                        std::string out;
                                        auto it = std::next(first, static_cast<std::ptrdiff_t>(lo));
                                        for (std::size_t k = lo; k < hi; ++k, ++it)
                                            detail::AppendItem(out, element(*it));
                                        return out;
                                    });
    output += ']';
    return output;
}

}  // namespace tarvok::client::utility::json
