// rstd::unique_function: the move-only callable that carries every deferred, delayed and
// cross-thread call, and the restore step of the value switchers.
//
// A non-empty unique_function owns exactly one heap block (the holder: its table pointer followed
// by the callable); the function itself is one pointer wide and moves by copying that pointer.
// Calling an empty one throws std::bad_function_call.
#pragma once

#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

namespace rstd {

namespace rovan_callable_details {

template <class R, class... Args> class callable_holder_base {
public:
    callable_holder_base() = default;
    callable_holder_base(const callable_holder_base&) = delete;
    callable_holder_base& operator=(const callable_holder_base&) = delete;
    virtual ~callable_holder_base() = default;
    virtual R operator()(Args... args) = 0;
};

template <class F, class R, class... Args>
class callable_holder final : public callable_holder_base<R, Args...> {
public:
    template <class G> explicit callable_holder(G&& callable) : fCallable(std::forward<G>(callable)) {}

    R operator()(Args... args) override {
        if constexpr (std::is_void_v<R>)
            std::invoke(fCallable, std::forward<Args>(args)...);
        else
            return std::invoke(fCallable, std::forward<Args>(args)...);
    }

private:
    F fCallable;
};

} // namespace rovan_callable_details

template <class Signature> class unique_function;

template <class R, class... Args> class unique_function<R(Args...)> {
    using holder_base = rovan_callable_details::callable_holder_base<R, Args...>;

public:
    unique_function() noexcept = default;
    unique_function(std::nullptr_t) noexcept {}

    // Wraps any callable: an lvalue is copied into the holder, an rvalue moved. A copyable
    // std::function is wrapped even when it is empty; calling the result then throws from inside
    // the wrapper. Another unique_function is never wrapped: it goes to the move constructor.
    template <class F, class = std::enable_if_t<!std::is_same_v<std::remove_cvref_t<F>, unique_function> &&
                                                !std::is_same_v<std::remove_cvref_t<F>, std::nullptr_t> &&
                                                std::is_invocable_r_v<R, std::decay_t<F>&, Args...>>>
    unique_function(F&& callable)
        : fHolder(new rovan_callable_details::callable_holder<std::decay_t<F>, R, Args...>(
              std::forward<F>(callable))) {}

    unique_function(unique_function&& other) noexcept : fHolder(std::exchange(other.fHolder, nullptr)) {}

    // Frees the held callable, then takes over the other's and leaves the other empty.
    unique_function& operator=(unique_function&& other) noexcept {
        if (this != &other) {
            delete std::exchange(fHolder, nullptr);
            fHolder = std::exchange(other.fHolder, nullptr);
        }
        return *this;
    }

    unique_function(const unique_function&) = delete;
    unique_function& operator=(const unique_function&) = delete;

    // The holder is detached before it is destroyed, so the callable's captures are released
    // with this function already empty.
    ~unique_function() {
        holder_base* holder = std::exchange(fHolder, nullptr);
        delete holder;
    }

    R operator()(Args... args) const {
        if (!fHolder) throw std::bad_function_call();
        return (*fHolder)(std::forward<Args>(args)...);
    }

    explicit operator bool() const noexcept { return fHolder != nullptr; }
    friend bool operator==(const unique_function& f, std::nullptr_t) noexcept { return !f.fHolder; }

private:
    holder_base* fHolder = nullptr;
};

} // namespace rstd
