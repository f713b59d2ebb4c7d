// QOBlock: the unit of work of the run loops and work queues. A move-only callable taking no
// arguments and returning nothing, so that callables owning move-only state (and the system's own
// move-only function objects) can be handed across threads without copying.
//
// A callable of up to three pointers (a lambda capturing a few references or holders) is kept
// inside the block; a larger one is allocated. Every perform and queue item makes a block, so the
// common ones cost no allocation of their own.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

class QOBlock {
public:
    QOBlock() = default;
    QOBlock(std::nullptr_t) {}
    template <class F, std::enable_if_t<!std::is_same_v<std::decay_t<F>, QOBlock> &&
                                            std::is_invocable_r_v<void, std::decay_t<F>&>,
                                        int> = 0>
    QOBlock(F&& f) {
        using D = std::decay_t<F>;
        if constexpr (kFitsInside<D>) {
            ::new (static_cast<void*>(fStorage)) D(std::forward<F>(f));
            fOps = &kInsideOps<D>;
        } else {
            *reinterpret_cast<D**>(fStorage) = new D(std::forward<F>(f));
            fOps = &kAllocatedOps<D>;
        }
    }
    QOBlock(QOBlock&& other) noexcept { takeFrom(other); }
    QOBlock& operator=(QOBlock&& other) noexcept {
        if (this != &other) {
            reset();
            takeFrom(other);
        }
        return *this;
    }
    QOBlock(const QOBlock&) = delete;
    QOBlock& operator=(const QOBlock&) = delete;
    ~QOBlock() { reset(); }

    explicit operator bool() const { return fOps != nullptr; }
    // Calls the callable; an empty block does nothing.
    void operator()() {
        if (fOps) fOps->call(fStorage);
    }
    void reset() {
        if (const Ops* ops = std::exchange(fOps, nullptr)) ops->destroy(fStorage);
    }

private:
    static constexpr size_t kInsideSize = 3 * sizeof(void*);

    struct Ops {
        void (*call)(void* storage);
        void (*destroy)(void* storage);
        // Moves the callable from `from` into the empty `to` and leaves `from` with nothing to
        // destroy.
        void (*move)(void* to, void* from);
    };

    template <class D>
    static constexpr bool
        kFitsInside = sizeof(D) <= kInsideSize &&
                      alignof(D) <= alignof(void*) && std::is_nothrow_move_constructible_v<D>;

    template <class D>
    static constexpr Ops kInsideOps = {
        [](void* s) { (*static_cast<D*>(s))(); },
        [](void* s) { static_cast<D*>(s)->~D(); },
        [](void* to, void* from) {
            ::new (to) D(std::move(*static_cast<D*>(from)));
            static_cast<D*>(from)->~D();
        },
    };

    template <class D>
    static constexpr Ops kAllocatedOps = {
        [](void* s) { (**static_cast<D**>(s))(); },
        [](void* s) { delete *static_cast<D**>(s); },
        [](void* to, void* from) { *static_cast<D**>(to) = *static_cast<D**>(from); },
    };

    void takeFrom(QOBlock& other) noexcept {
        if (!other.fOps) return;
        other.fOps->move(fStorage, other.fStorage);
        fOps = std::exchange(other.fOps, nullptr);
    }

    alignas(void*) unsigned char fStorage[kInsideSize];
    const Ops* fOps = nullptr;
};
