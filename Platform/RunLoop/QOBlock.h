// QOBlock: the unit of work of the run loops and work queues. A move-only callable taking no
// arguments and returning nothing, so that callables owning move-only state (and the system's own
// move-only function objects) can be handed across threads without copying.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

class QOBlock {
public:
    QOBlock() = default;
    QOBlock(std::nullptr_t) {}
    template <class F, std::enable_if_t<!std::is_same_v<std::decay_t<F>, QOBlock> &&
                                            std::is_invocable_r_v<void, std::decay_t<F>&>,
                                        int> = 0>
    QOBlock(F&& f) : fImpl(std::make_unique<Impl<std::decay_t<F>>>(std::forward<F>(f))) {}
    QOBlock(QOBlock&&) noexcept = default;
    QOBlock& operator=(QOBlock&&) noexcept = default;
    QOBlock(const QOBlock&) = delete;
    QOBlock& operator=(const QOBlock&) = delete;

    explicit operator bool() const { return fImpl != nullptr; }
    // Calls the callable; an empty block does nothing.
    void operator()() {
        if (fImpl) fImpl->call();
    }
    void reset() { fImpl.reset(); }

private:
    struct Base {
        virtual ~Base() = default;
        virtual void call() = 0;
    };
    template <class F> struct Impl final : Base {
        template <class G> explicit Impl(G&& g) : fn(std::forward<G>(g)) {}
        void call() override { fn(); }
        F fn;
    };
    std::unique_ptr<Base> fImpl;
};
