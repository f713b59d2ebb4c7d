/*
 * Change records are moved, not copied, on their way to the views: a payload goes into a batch
 * keyed by its entry, and each batch goes to the end of the list, so append order is the order of
 * application. The list is then read to pick one animation time for the whole change.
 */
#include "Browser/DataSource/TBVDSChangedPayload.h"

#include "Shared/UAnimation.h"

#include <utility>

namespace {
constexpr double kSingleChangeAnimationDuration = 0.25;
}

TBVDSChangedPayload::TBVDSChangedPayload() {
    changedProperties.max_load_factor(1.0f);
}

TBVDSChangedPayload::TBVDSChangedPayload(TBVDSChangedPayload&& other) noexcept
    : addedNodes(std::move(other.addedNodes)), resortedNodes(std::move(other.resortedNodes)),
      removedNodes(std::move(other.removedNodes)), changedProperties(std::move(other.changedProperties)),
      isFullyPopulated(other.isFullyPopulated), taggedChildrenChanged(other.taggedChildrenChanged),
      isAttributeSyncResort(other.isAttributeSyncResort) {
    // A moved-from standard container is only "valid but unspecified": make it empty.
    other.addedNodes.clear();
    other.resortedNodes.clear();
    other.removedNodes.clear();
    other.changedProperties.clear();
}

TBVDSChangedPayload& TBVDSChangedPayload::operator=(TBVDSChangedPayload&& other) noexcept {
    // Without this check a self-move would reach the clears below and lose every list.
    if (&other == this) return *this;
    addedNodes = std::move(other.addedNodes);
    resortedNodes = std::move(other.resortedNodes);
    removedNodes = std::move(other.removedNodes);
    changedProperties = std::move(other.changedProperties);
    isFullyPopulated = other.isFullyPopulated;
    taggedChildrenChanged = other.taggedChildrenChanged;
    isAttributeSyncResort = other.isAttributeSyncResort;
    other.addedNodes.clear();
    other.resortedNodes.clear();
    other.removedNodes.clear();
    other.changedProperties.clear();
    return *this;
}

TDataSourceChangeBatch MakeChangeBatch(size_t expected) {
    TDataSourceChangeBatch batch;
    // Set before the reserve, which works out its bucket count from the load factor in force.
    batch.max_load_factor(1.0f);
    if (expected) batch.reserve(expected);
    return batch;
}

void AppendSinglePayloadBatch(TDataSourceChangeList& list, const TRENode& node,
                              TBVDSChangedPayload&& payload) {
    TDataSourceChangeBatch batch = MakeChangeBatch(1);
    // The batch is new, so no existing key can block the insertion and leave the payload behind.
    batch.emplace(node, std::move(payload));
    list.push_back(std::move(batch));
}

double AnimationDurationForChanges(const TDataSourceChangeList& changes) {
    // Summed over all batches: a child moving between groups is one removal plus one addition, 2
    // in all, so the result is 0.
    size_t count = 0;
    for (const TDataSourceChangeBatch& batch : changes) {
        for (const auto& entry : batch) {
            const TBVDSChangedPayload& payload = entry.second;
            count += payload.addedNodes.size() + payload.removedNodes.size() + payload.resortedNodes.size();
            if (count > 1) return 0;
        }
    }
    // Payloads with only flags or changed properties leave the count at 0 and so get no animation
    // time.
    return count == 1 ? UAnimation::DurationAllowingSlowMoDebugOnly(kSingleChangeAnimationDuration, 10) : 0;
}
