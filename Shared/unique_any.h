// rstd::unique_any: the move-only owner of one value of any type, kept on the heap behind a
// type-erased store. Scope guards keep their value switcher in one, so that destroying (or
// reassigning) the owner ends the guard's scope.
#pragma once

#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace rstd {

class unique_any {
public:
    class StoreBase {
    public:
        StoreBase() = default;
        StoreBase(const StoreBase&) = delete;
        StoreBase& operator=(const StoreBase&) = delete;
        virtual ~StoreBase() = default;
        // The identity of the held value's type.
        virtual const std::type_info& type() const noexcept = 0;
    };

    template <class T> class Store final : public StoreBase {
    public:
        template <class U> explicit Store(U&& value) : fValue(std::forward<U>(value)) {}
        const std::type_info& type() const noexcept override { return typeid(T); }
        T& value() noexcept { return fValue; }

    private:
        T fValue;
    };

    unique_any() noexcept = default;

    // Takes a value (an rvalue: the owner never copies what it holds).
    template <class T, class = std::enable_if_t<!std::is_lvalue_reference_v<T> &&
                                                !std::is_same_v<std::remove_cvref_t<T>, unique_any>>>
    unique_any(T&& value) : fStore(new Store<std::remove_cv_t<T>>(std::forward<T>(value))) {}

    unique_any(unique_any&& other) noexcept : fStore(std::exchange(other.fStore, nullptr)) {}

    unique_any& operator=(unique_any&& other) noexcept {
        if (this != &other) replace(std::exchange(other.fStore, nullptr));
        return *this;
    }

    // The new store is built and installed first; the previous value is destroyed only after
    // the new one is in place.
    template <class T, class = std::enable_if_t<!std::is_lvalue_reference_v<T> &&
                                                !std::is_same_v<std::remove_cvref_t<T>, unique_any>>>
    unique_any& operator=(T&& value) {
        replace(new Store<std::remove_cv_t<T>>(std::forward<T>(value)));
        return *this;
    }

    unique_any(const unique_any&) = delete;
    unique_any& operator=(const unique_any&) = delete;

    // Detaches the store (this owner is empty from then on), then destroys it.
    ~unique_any() { delete std::exchange(fStore, nullptr); }

    bool has_value() const noexcept { return fStore != nullptr; }
    // The held value's type; typeid(void) when empty.
    const std::type_info& type() const noexcept { return fStore ? fStore->type() : typeid(void); }

private:
    void replace(StoreBase* incoming) noexcept {
        StoreBase* old = std::exchange(fStore, incoming);
        delete old;
    }

    StoreBase* fStore = nullptr;
};

} // namespace rstd
