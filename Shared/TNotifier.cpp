/*
 * Keeps weak receiver lists per code under one mutex. Notify takes strong references under the
 * lock and makes its calls after releasing it.
 */
#include "Shared/TNotifier.h"

int32_t TNotifier::StartObserving(const TNotificationReceiver& receiver, uint32_t code) {
    std::lock_guard<std::mutex> g(fLock);
    std::vector<std::weak_ptr<TNotificationReceiver>>& entries = fReceivers[code];
    for (const auto& entry : entries) {
        std::shared_ptr<TNotificationReceiver> live = entry.lock();
        if (live && live.get() == &receiver) return kAlreadyObserving; // an expired entry matches nothing
    }
    entries.emplace_back(receiver.SharedReceiver());
    return 0;
}

void TNotifier::Notify(uint32_t code) {
    // These references keep each receiver alive through its Notice, even if its other owners let
    // go meanwhile. A receiver registered during the calls is not in this list and first hears the
    // next Notify.
    std::vector<std::shared_ptr<TNotificationReceiver>> live;
    {
        std::lock_guard<std::mutex> g(fLock);
        auto it = fReceivers.find(code);
        if (it == fReceivers.end()) return;
        for (const auto& entry : it->second)
            if (auto r = entry.lock()) live.push_back(std::move(r));
    }
    for (const auto& r : live)
        r->Notice(this, code);
}

std::vector<std::weak_ptr<TNotificationReceiver>> TNotifier::EntriesForCode(uint32_t code) const {
    std::lock_guard<std::mutex> g(fLock);
    auto it = fReceivers.find(code);
    return it == fReceivers.end() ? std::vector<std::weak_ptr<TNotificationReceiver>>() : it->second;
}
