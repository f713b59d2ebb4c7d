#include "Platform/Toolkit/QOEventState.h"

#include <atomic>

namespace {
std::atomic<uint64_t> gModifierFlags{0};
std::atomic<double> gDoubleClickInterval{0.4};
std::atomic<double> gMouseX{0};
std::atomic<double> gMouseY{0};
std::atomic<double> gKeyRepeatDelay{0.5};
std::atomic<double> gKeyRepeatInterval{0.083};
} // namespace

uint64_t QOEventCurrentModifierFlags() {
    return gModifierFlags.load(std::memory_order_relaxed);
}

void QOEventSetCurrentModifierFlags(uint64_t flags) {
    gModifierFlags.store(flags, std::memory_order_relaxed);
}

double QOEventDoubleClickInterval() {
    return gDoubleClickInterval.load(std::memory_order_relaxed);
}

void QOEventSetDoubleClickInterval(double seconds) {
    if (seconds > 0) gDoubleClickInterval.store(seconds, std::memory_order_relaxed);
}

void QOEventCurrentMouseLocation(double* x, double* y) {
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
