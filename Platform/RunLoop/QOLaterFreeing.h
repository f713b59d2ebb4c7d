// Letting go of long lists over later turns of the main run loop.
//
// A view that drops a long list (100,000 rows' nodes, their lookups, a tree of rows) pays for
// every release at once, in the very turn that shows what comes next. What is handed here instead
// is freed a slice per turn of the main run loop: up to kFreedPerTurn pieces and kSecondsPerTurn of
// work a turn, the last list handed over first. A list shorter than kLeastDeferred is not worth a
// turn: `Dispose` frees it at once.
//
// Main thread only. Freeing a piece may run anything (an object's end), including handing more
// here. `FreeAll` frees everything now (a teardown that must not leave work behind, tests).
//
// A sequence whose elements point at memory their end writes to (a reference count) may say where
// it is: an overload `const void* QOLaterFreedPieceMemory(const Element&)` beside the element's
// type lets the freeing fetch that memory some pieces ahead.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>

class QOLaterFreeing {
public:
    static constexpr size_t kFreedPerTurn = 8192;
    static constexpr double kSecondsPerTurn = 0.002;
    static constexpr size_t kLeastDeferred = 2048;

    // Something let go of piece by piece.
    class Entry {
    public:
        virtual ~Entry() = default;
        // Frees up to `budget` pieces (at least one while any is left); answers how many.
        virtual size_t freeSome(size_t budget) = 0;
        virtual bool isEmpty() const = 0;
    };

    // Takes `entry` to free over the next turns.
    static void Add(std::unique_ptr<Entry> entry);

    // Takes a container (moved in) to free over the next turns, or frees it now when it holds
    // fewer than kLeastDeferred elements. A sequence (`pop_back`) is freed from its end, anything
    // else (a map, a set) element by element from its start. Leaves `container` empty.
    template <class Container> static void Dispose(Container&& container) {
        using C = std::remove_cvref_t<Container>;
        C taken(std::move(container));
        container.clear();
        if (taken.size() < kLeastDeferred) return;
        Add(std::make_unique<ContainerEntry<C>>(std::move(taken)));
    }

    // Frees everything handed here, now.
    static void FreeAll();
    // Whether anything waits to be freed.
    static bool IsPending();
    // The pieces one turn frees (the turn's own work; called by the run loop's perform).
    static void FreeSlice();

private:
    template <class C> class ContainerEntry final : public Entry {
    public:
        explicit ContainerEntry(C&& c) : fContainer(std::move(c)) {}
        size_t freeSome(size_t budget) override {
            size_t n = 0;
            if constexpr (requires(C& c) { c.pop_back(); }) {
                using E = typename C::value_type;
                if constexpr (requires(C& c, const E& e) {
                                  c[0];
                                  QOLaterFreedPieceMemory(e);
                              }) {
                    // Each piece's end writes to memory of its own (a count it lets go of), one
                    // cache miss after another: fetched some pieces ahead.
                    constexpr size_t kAhead = 16;
                    const size_t size = fContainer.size();
                    for (size_t i = 1; i <= kAhead && i <= size && i <= budget; ++i)
                        __builtin_prefetch(QOLaterFreedPieceMemory(fContainer[size - i]), 1);
                    for (; n < budget && !fContainer.empty(); ++n) {
                        if (fContainer.size() > kAhead)
                            __builtin_prefetch(QOLaterFreedPieceMemory(fContainer[fContainer.size() - 1 - kAhead]), 1);
                        fContainer.pop_back();
                    }
                } else {
                    for (; n < budget && !fContainer.empty(); ++n)
                        fContainer.pop_back();
                }
            } else {
                auto end = fContainer.begin();
                for (; n < budget && end != fContainer.end(); ++n)
                    ++end;
                fContainer.erase(fContainer.begin(), end);
            }
            return n;
        }
        bool isEmpty() const override { return fContainer.empty(); }

    private:
        C fContainer;
    };
};
