/*
 * Keeps process-wide input state in relaxed atomics, so getters and setters work from any thread
 * without a lock. Each value stands alone and orders no other memory. Modifier flags also have
 * monitors, kept in a list under one mutex: a change made on the main thread copies that list,
 * then calls each handler with the mutex free, so handlers may add or remove monitors.
 */
#include "Platform/Toolkit/QOEventState.h"

#include "Platform/RunLoop/QOThread.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {
std::atomic<uint64_t> gModifierFlags{0};
std::atomic<double> gDoubleClickInterval{0.4};
std::atomic<double> gMouseX{0};
std::atomic<double> gMouseY{0};
std::atomic<double> gKeyRepeatDelay{0.5};
std::atomic<double> gKeyRepeatInterval{0.083};

struct QOModifierFlagsMonitorEntry {
    QOModifierFlagsMonitorToken token;
    // Shared, so the copy taken for delivery keeps a handler alive while it runs, even if it
    // removes its own monitor.
    std::shared_ptr<std::function<void(uint64_t)>> handler;
};

// Never destroyed: monitors may be removed while the process exits.
std::mutex& ModifierMonitorsMutex() {
    static std::mutex* const sMutex = new std::mutex;
    return *sMutex;
}
std::vector<QOModifierFlagsMonitorEntry>& ModifierMonitors() {
    static auto* const sMonitors = new std::vector<QOModifierFlagsMonitorEntry>;
    return *sMonitors;
}
QOModifierFlagsMonitorToken gNextModifierMonitorToken = 1; // under ModifierMonitorsMutex
} // namespace

uint64_t QOEventCurrentModifierFlags() {
    return gModifierFlags.load(std::memory_order_relaxed);
}

void QOEventSetCurrentModifierFlags(uint64_t flags) {
    const uint64_t previous = gModifierFlags.exchange(flags, std::memory_order_relaxed);
    // Going from 0 to 0x20000 on the main thread tells the monitors 0x20000; setting 0x20000 again
    // tells them nothing. Off the main thread the value is still stored.
    if (previous == flags || !QOIsMainThread()) return;
    std::vector<QOModifierFlagsMonitorEntry> monitors;
    {
        std::lock_guard<std::mutex> lock(ModifierMonitorsMutex());
        monitors = ModifierMonitors();
    }
    // Each monitor is looked up again because an earlier handler may have removed it. One added
    // during delivery is not in the copy and first hears the next change.
    for (const QOModifierFlagsMonitorEntry& monitor : monitors) {
        bool stillThere = false;
        {
            std::lock_guard<std::mutex> lock(ModifierMonitorsMutex());
            for (const QOModifierFlagsMonitorEntry& entry : ModifierMonitors())
                stillThere = stillThere || entry.token == monitor.token;
        }
        if (stillThere) (*monitor.handler)(flags);
    }
}

QOModifierFlagsMonitorToken QOEventAddModifierFlagsMonitor(std::function<void(uint64_t flags)> handler) {
    // An empty handler is not added and gets 0, which matches no monitor since tokens start at 1.
    if (!handler) return 0;
    std::lock_guard<std::mutex> lock(ModifierMonitorsMutex());
    const QOModifierFlagsMonitorToken token = gNextModifierMonitorToken++;
    ModifierMonitors().push_back({token, std::make_shared<std::function<void(uint64_t)>>(std::move(handler))});
    return token;
}

void QOEventRemoveModifierFlagsMonitor(QOModifierFlagsMonitorToken token) {
    // Declared before the lock, so it is destroyed after the unlock; a handler's captures may then
    // call back into these functions without deadlock.
    std::vector<QOModifierFlagsMonitorEntry> removed; // handlers let go outside the lock
    std::lock_guard<std::mutex> lock(ModifierMonitorsMutex());
    auto& monitors = ModifierMonitors();
    for (auto it = monitors.begin(); it != monitors.end();)
        if (it->token == token) {
            removed.push_back(std::move(*it));
            it = monitors.erase(it);
        } else {
            ++it;
        }
}

double QOEventDoubleClickInterval() {
    return gDoubleClickInterval.load(std::memory_order_relaxed);
}

void QOEventSetDoubleClickInterval(double seconds) {
    // Zero, negative and NaN values fail this test and leave the former interval in place.
    if (seconds > 0) gDoubleClickInterval.store(seconds, std::memory_order_relaxed);
}

void QOEventCurrentMouseLocation(double* x, double* y) {
    // Either pointer may be null when the caller wants one coordinate.
    if (x) *x = gMouseX.load(std::memory_order_relaxed);
    if (y) *y = gMouseY.load(std::memory_order_relaxed);
}

void QOEventSetCurrentMouseLocation(double x, double y) {
    gMouseX.store(x, std::memory_order_relaxed);
    gMouseY.store(y, std::memory_order_relaxed);
}

double QOEventKeyRepeatDelay() {
    return gKeyRepeatDelay.load(std::memory_order_relaxed);
}

double QOEventKeyRepeatInterval() {
    return gKeyRepeatInterval.load(std::memory_order_relaxed);
}

void QOEventSetKeyRepeatDelay(double seconds) {
    if (seconds > 0) gKeyRepeatDelay.store(seconds, std::memory_order_relaxed);
}

void QOEventSetKeyRepeatInterval(double seconds) {
    if (seconds > 0) gKeyRepeatInterval.store(seconds, std::memory_order_relaxed);
}
