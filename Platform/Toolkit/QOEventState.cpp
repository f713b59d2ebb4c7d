#include "Platform/Toolkit/QOEventState.h"

#include <atomic>

namespace {
std::atomic<uint64_t> gModifierFlags{0};
std::atomic<double> gDoubleClickInterval{0.4};
} // namespace

uint64_t QOEventCurrentModifierFlags() { return gModifierFlags.load(std::memory_order_relaxed); }

void QOEventSetCurrentModifierFlags(uint64_t flags) { gModifierFlags.store(flags, std::memory_order_relaxed); }

double QOEventDoubleClickInterval() { return gDoubleClickInterval.load(std::memory_order_relaxed); }

void QOEventSetDoubleClickInterval(double seconds) {
    if (seconds > 0) gDoubleClickInterval.store(seconds, std::memory_order_relaxed);
}
