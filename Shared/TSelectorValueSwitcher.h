// TSelectorValueSwitcher: the scope guard that sets a property for the length of a scope and
// puts the old value back at the end (disabling a control, suspending layout updates, switching
// off implicit animation, marking a node as being reloaded, ...).
//
// Construction saves the getter's answer and writes the new value through the setter; destruction
// writes the saved value back through the same setter. Moving a switcher hands its setter over,
// so only the new owner restores (this is how a guard is put into an rstd::unique_any).
#pragma once

#include "Platform/Object/QOObject.h"
#include "Shared/unique_function.h"

#include <type_traits>
#include <utility>

// The saved value's policy: object references are retained while saved; anything else (bool,
// int, node values) is simply copied.
template <class T> struct TRetainReleaseIfObjectPassThroughIfScalar {
    static constexpr bool kIsObject =
        std::is_pointer_v<T> && std::is_base_of_v<QOProtocol, std::remove_cv_t<std::remove_pointer_t<T>>>;

    static void Retain(const T& value) {
        if constexpr (kIsObject) {
            if (value) QOObjectOf(value)->retain();
        } else {
            (void)value;
        }
    }
    static void Release(const T& value) {
        if constexpr (kIsObject) {
            if (value) QOObjectOf(value)->release();
        } else {
            (void)value;
        }
    }
};

template <class T> class TSelectorValueSwitcher {
public:
    // Holds one value, retained on construction and released on destruction under the policy.
    template <class V, class Policy> class TValueHolder {
    public:
        explicit TValueHolder(const V& value) : fValue(value) { Policy::Retain(fValue); }
        explicit TValueHolder(V&& value) : fValue(std::move(value)) { Policy::Retain(fValue); }
        TValueHolder(const TValueHolder& other) : fValue(other.fValue) { Policy::Retain(fValue); }
        TValueHolder& operator=(const TValueHolder&) = delete;
        ~TValueHolder() { Policy::Release(fValue); }

        const V& get() const { return fValue; }

    private:
        V fValue;
    };

    // 1. keeps the setter, 2. saves the getter's answer, 3. writes the new value. If 2 or 3
    // throws, the setter is destroyed, nothing is restored and the exception propagates. The
    // getter is not kept.
    template <class Getter, class Setter>
    TSelectorValueSwitcher(Getter&& getter, Setter&& setter, const T& newValue)
        : fSetter(std::forward<Setter>(setter)), fSavedValue(static_cast<T>(std::forward<Getter>(getter)())) {
        fSetter(newValue);
    }

    // Takes the other's setter (the other then restores nothing) and copies the saved value.
    TSelectorValueSwitcher(TSelectorValueSwitcher&& other)
        : fSetter(std::move(other.fSetter)), fSavedValue(other.fSavedValue) {}

    TSelectorValueSwitcher(const TSelectorValueSwitcher&) = delete;
    TSelectorValueSwitcher& operator=(const TSelectorValueSwitcher&) = delete;
    TSelectorValueSwitcher& operator=(TSelectorValueSwitcher&&) = delete;

    // Restores the saved value; then the saved value and, last, the setter are destroyed (member
    // order). A throwing setter ends the process: the destructor lets no exception out.
    ~TSelectorValueSwitcher() {
        if (fSetter) fSetter(fSavedValue.get());
    }

private:
    rstd::unique_function<void(const T&)> fSetter;
    TValueHolder<T, TRetainReleaseIfObjectPassThroughIfScalar<T>> fSavedValue;
};
