// Whole-container forms of find, contains, erase, copy and transform.
//
// Generic forms, plus two kinds of element that do not compare by ==: weak pointers (a weak
// pointer matches by the object it still points to, and an expired one matches null) and
// platform strings (matched by string equality, not by identity). Strings (TString) and nodes
// (TRENode) need nothing of their own: a platform string converts to the TString key of a
// container, and nodes compare by identity.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"
#include "Shared/TQOWeakPtr.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace rovan_algorithm_extras {

namespace details {

template <class T> struct is_weak_ptr : std::false_type {};
template <class T, class C> struct is_weak_ptr<TQOWeakPtr<T, C>> : std::true_type {};

template <class T> struct weak_element;
template <class T, class C> struct weak_element<TQOWeakPtr<T, C>> { using type = T; };

// A pointer to a platform string (const or not).
template <class T>
inline constexpr bool is_platform_string_v =
    std::is_pointer_v<T>&& std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, QOString>;

template <class Sequence>
using element_t = std::remove_cvref_t<decltype(*std::begin(std::declval<Sequence&>()))>;

// A container that can be appended to (as opposed to an output iterator).
template <class D>
concept appendable = requires(D& d) {
    d.end();
    typename D::value_type;
};

// An output position (anything that is not an appendable container).
template <class O>
concept output_position = !appendable<std::remove_cvref_t<O>>;

template <class D> auto appender(D& dest) {
    if constexpr (requires(D & d, typename D::value_type v) { d.push_back(std::move(v)); })
        return std::back_inserter(dest);
    else
        return std::inserter(dest, dest.end());
}

} // namespace details

// Whether the associative container's own lookup finds the value, converted to the key type
// first (null becomes a null key).
template <class Container, class Value> bool contains(const Container& container, Value&& value) {
    using Key = typename Container::key_type;
    if constexpr (std::is_same_v<std::remove_cvref_t<Value>, Key>)
        return container.find(value) != container.end();
    else
        return container.find(Key(std::forward<Value>(value))) != container.end();
}

// The first element equal to the value (linear scan from the front), or the end.
template <class Sequence, class Value> auto find(Sequence& sequence, const Value& value) {
    using Element = details::element_t<Sequence>;
    if constexpr (details::is_weak_ptr<Element>::value) {
        using T = typename details::weak_element<Element>::type;
        T* target = value;
        // The locked objects are autoreleased; end them here rather than in the caller's pool.
        QOAutoreleasePool pool;
        return std::find_if(std::begin(sequence), std::end(sequence),
                            [target](const Element& weak) { return weak.Lock() == target; });
    } else if constexpr (details::is_platform_string_v<Element>) {
        const QOString* sought = value;
        return std::find_if(std::begin(sequence), std::end(sequence), [sought](const QOString* element) {
            return element == sought || (element && sought && element->isEqualToString(sought));
        });
    } else {
        return std::find(std::begin(sequence), std::end(sequence), value);
    }
}

// Erases the first element equal to the value, moving the later ones down. Answers the iterator
// at the erased position, or the end when nothing matched.
template <class T, class A, class Value>
typename std::vector<T, A>::iterator erase_first(std::vector<T, A>& vector, const Value& value) {
    auto it = find(vector, value);
    if (it == vector.end()) return it;
    return vector.erase(it);
}

// Whether the predicate holds for every element (true for an empty sequence).
template <class Sequence, class Predicate> bool all_of(const Sequence& sequence, Predicate&& predicate) {
    return std::all_of(std::begin(sequence), std::end(sequence), std::forward<Predicate>(predicate));
}

// Appends every element of the source to the destination container, in the source's order (a
// map gives its entries as pairs; a node iterator its children from the first to the end).
// Answers the destination.
template <class Source, details::appendable Dest> Dest& copy(const Source& source, Dest& dest) {
    std::copy(std::begin(source), std::end(source), details::appender(dest));
    return dest;
}

// Writes every element of the source to the output position; answers the position after them.
template <class Source, details::output_position Output> Output copy(const Source& source, Output out) {
    return std::copy(std::begin(source), std::end(source), out);
}

// Appends the function's result for each source element, in order. Answers the destination.
template <class Source, details::appendable Dest, class Function>
Dest& transform(const Source& source, Dest& dest, Function&& function) {
    std::transform(std::begin(source), std::end(source), details::appender(dest),
                   std::forward<Function>(function));
    return dest;
}

template <class Source, details::output_position Output, class Function>
Output transform(const Source& source, Output out, Function&& function) {
    return std::transform(std::begin(source), std::end(source), out, std::forward<Function>(function));
}

// The function answers an optional value; only present values are written. Answers the output
// position.
template <class InputIt, class Output, class Function>
Output transform_if(InputIt first, InputIt last, Output out, Function&& function) {
    for (; first != last; ++first) {
        auto result = function(*first);
        if (result) *out++ = std::move(*result);
    }
    return out;
}

} // namespace rovan_algorithm_extras
