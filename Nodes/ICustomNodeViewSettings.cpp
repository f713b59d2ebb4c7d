/*
 * Keeps one process-wide pointer in an atomic; a later Register replaces the earlier one without
 * deleting it.
 */
#include "Nodes/ICustomNodeViewSettings.h"

#include <atomic>

namespace {

std::atomic<const ICustomNodeViewSettings*> gRegistered{nullptr};

} // namespace

void ICustomNodeViewSettings::Register(const ICustomNodeViewSettings* settings) {
    gRegistered.store(settings);
}

const ICustomNodeViewSettings* ICustomNodeViewSettings::Registered() {
    return gRegistered.load();
}
