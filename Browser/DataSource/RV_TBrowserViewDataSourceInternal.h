// Helpers shared by the data source's source files.
#pragma once

#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/DataSource/TGroupManager.h"
#include "Nodes/TCustomNode.h"
#include "Shared/CallOnMainThread.h"

#include <memory>
#include <utility>

namespace bvds_internal {

// The quality-of-service class of the queues that destroy replaced data.
inline constexpr long kReleaseQoSClass = 0x15;

// Whether a group custom node is attached to the node (the node stands for one group of a
// grouped container).
inline bool IsGroupNode(const TRENode& node) {
    return node && TCustomNode::FindWithType<TGroupCustomNode>(node) != nullptr;
}

// Destroys what the holders own on a default-priority global queue, so that releasing thousands
// of nodes costs neither the main thread nor the worker. The holders are moved in.
template <class... Held> void DestroyOnBackgroundQueue(Held&&... held) {
    CallOnSecondaryThreadHelper(
        kReleaseQoSClass,
        rstd::unique_function<void()>([... captured = std::move(held)]() mutable { ((void)captured, ...); }));
}

} // namespace bvds_internal
