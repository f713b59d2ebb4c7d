/*
 * Holds one process-wide direction in an atomic, so readers racing with the setter get the old or
 * new value.
 */
#include "Platform/Toolkit/QOLayoutDirection.h"

#include <atomic>

namespace {
std::atomic<QOUserInterfaceLayoutDirection> gLayoutDirection{QOUserInterfaceLayoutDirectionLeftToRight};
} // namespace

QOUserInterfaceLayoutDirection QOApplicationUserInterfaceLayoutDirection() {
    return gLayoutDirection.load(std::memory_order_relaxed);
}

void QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirection direction) {
    // Relaxed ordering publishes no other writes, and nothing here announces the change.
    gLayoutDirection.store(direction, std::memory_order_relaxed);
}
