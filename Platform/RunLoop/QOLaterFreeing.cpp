#include "Platform/RunLoop/QOLaterFreeing.h"

#include "Platform/Object/QOCheck.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/RunLoop/QOThread.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// How many pieces go between two readings of the clock: what a piece costs varies (a node's end
// may take its properties with it), so the turn's time is what bounds it.
constexpr size_t kFreedBetweenClockReads = 128;

struct Pending {
    std::vector<std::unique_ptr<QOLaterFreeing::Entry>> entries;
    bool scheduled = false;
};

Pending& ThePending() {
    static auto* pending = new Pending; // kept to the end of the process, like the run loop
    return *pending;
}

void Schedule() {
    Pending& p = ThePending();
    if (p.scheduled || p.entries.empty()) return;
    p.scheduled = true;
    QORunLoop::mainRunLoop()->performBlock([] {
        ThePending().scheduled = false;
        QOLaterFreeing::FreeSlice();
        Schedule();
    });
}

// Frees up to `budget` pieces of the last entry; the entry is out of the list while it frees, so
// that what its pieces' ends hand here meanwhile finds the list whole. Answers the pieces freed.
size_t FreeFromLast(size_t budget) {
    Pending& p = ThePending();
    std::unique_ptr<QOLaterFreeing::Entry> entry = std::move(p.entries.back());
    p.entries.pop_back();
    const size_t freed = entry->isEmpty() ? 0 : entry->freeSome(budget);
    if (!entry->isEmpty()) p.entries.push_back(std::move(entry));
    return std::max<size_t>(freed, 1);
}

} // namespace

void QOLaterFreeing::Add(std::unique_ptr<Entry> entry) {
    QO_DEBUG_CHECK(QOIsMainThread(), "the later freeing runs on the main thread");
    if (!entry || entry->isEmpty()) return;
    ThePending().entries.push_back(std::move(entry));
    Schedule();
}

void QOLaterFreeing::FreeSlice() {
    Pending& p = ThePending();
    const auto started = std::chrono::steady_clock::now();
    size_t budget = kFreedPerTurn;
    while (budget > 0 && !p.entries.empty()) {
        budget -= std::min(budget, FreeFromLast(std::min(budget, kFreedBetweenClockReads)));
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() >=
            kSecondsPerTurn)
            return;
    }
}

void QOLaterFreeing::FreeAll() {
    QO_DEBUG_CHECK(QOIsMainThread(), "the later freeing runs on the main thread");
    Pending& p = ThePending();
    while (!p.entries.empty())
        FreeFromLast(kFreedPerTurn);
}

bool QOLaterFreeing::IsPending() {
    return !ThePending().entries.empty();
}
