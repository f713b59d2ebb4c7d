// rstd::optional_err: the result of a fallible query, a value together with an integer error code
// (0 for success). A failed result still carries a value: producers put a neutral one there (the
// empty string, a null object, false). Callers test `error` for 0 before they read the value;
// reading the value of a failed result throws the constant text "no value" (a const char*).
#pragma once

#include "Platform/Object/QOObject.h"

#include <type_traits>
#include <utility>

namespace rstd {

namespace optional_err_details {

template <class P>
concept object_pointer =
    std::is_pointer_v<P> && std::is_base_of_v<QOProtocol, std::remove_cv_t<std::remove_pointer_t<P>>>;

// A platform object value: a raw object pointer or a holder of one (TQORef).
template <class T>
concept object_value = object_pointer<T> || requires(const T& t) {
    { t.get() } -> object_pointer;
};

template <class T> bool is_null_object(const T& value) {
    if constexpr (object_pointer<T>)
        return value == nullptr;
    else
        return value.get() == nullptr;
}

} // namespace optional_err_details

template <class T, class E = int> class optional_err {
public:
    optional_err(T&& value) : fValue(std::move(value)), error(0) {}
    optional_err(T&& value, const E& code) : fValue(std::move(value)), error(code) {}
    optional_err(const T& value, const E& code) : fValue(value), error(code) {}

    T& value() & {
        if (error != 0) throw "no value";
        return fValue;
    }
    const T& value() const& {
        if (error != 0) throw "no value";
        return fValue;
    }

    // On failure a T built from the fallback (moved from when passed as an rvalue); on success a
    // copy of the value.
    template <class U> T value_or(U&& fallback) const& {
        if (error != 0) return T(std::forward<U>(fallback));
        return fValue;
    }
    // On success the value is moved out (an object value leaves null behind).
    template <class U> T value_or(U&& fallback) && {
        if (error != 0) return T(std::forward<U>(fallback));
        return std::move(fValue);
    }

    // Only for object values: the fallback when the held object is null, otherwise value(), which
    // throws for a non-zero code.
    template <class U> T non_nil_value_or(U&& fallback) const requires optional_err_details::object_value<T> {
        if (optional_err_details::is_null_object(fValue)) return T(std::forward<U>(fallback));
        return value();
    }

private:
    T fValue;

public:
    E error;
};

} // namespace rstd
