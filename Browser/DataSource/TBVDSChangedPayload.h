// What one change of the browser data source did to one entry (an open container or, when the
// container is grouped, one of its group nodes), and the ordered batches of such records that a
// change notification carries.
//
// TBVDSChangedPayload: the nodes added to the entry's display order (in their new order), the
// nodes that stay but may stand elsewhere now (in no particular order: a view looks the new
// positions up), the nodes taken out (in their former order), the changed properties of children,
// and three flags. Copying copies every list; moving leaves the source's lists and map empty and
// its flags as they were.
// TDataSourceChangeBatch: one payload per changed entry, keyed by the entry's node. A view applies
// one batch as one step of updates.
// TDataSourceChangeList: the batches in the order a view must apply them; each batch describes
// the state after the batches before it.
//
// Plain values: one thread at a time.
#pragma once

#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Property codes of one child.
using TPropertyCodeSet = std::unordered_set<uint32_t>;
// Children to the codes of their changed properties.
using TChangedPropertiesMap = std::unordered_map<TRENode, TPropertyCodeSet>;

struct TBVDSChangedPayload {
    TBVDSChangedPayload();
    TBVDSChangedPayload(const TBVDSChangedPayload&) = default;
    TBVDSChangedPayload& operator=(const TBVDSChangedPayload&) = default;
    // The lists and the map are taken (the source's are left empty); the flags are copied.
    TBVDSChangedPayload(TBVDSChangedPayload&& other) noexcept;
    TBVDSChangedPayload& operator=(TBVDSChangedPayload&& other) noexcept;
    ~TBVDSChangedPayload() = default;

    // Whether the payload holds no node list and no changed property (it carries flags only).
    bool HasNoChanges() const {
        return addedNodes.empty() && resortedNodes.empty() && removedNodes.empty() &&
               changedProperties.empty();
    }

    TRENodeVector addedNodes;
    TRENodeVector resortedNodes;
    TRENodeVector removedNodes;
    TChangedPropertiesMap changedProperties;
    // The entry's listing was complete when the payload was made.
    bool isFullyPopulated = false;
    // Whether the container's answer to "has it a colour-tagged child" may have flipped.
    bool taggedChildrenChanged = false;
    // The moves come from the end of a metadata attribute sync, not from changes of single
    // children.
    bool isAttributeSyncResort = false;
};

// The maps keep a maximum load factor of 1.0, so that reserving room for n payloads or codes is
// enough for n.
using TDataSourceChangeBatch = std::unordered_map<TRENode, TBVDSChangedPayload>;
using TDataSourceChangeList = std::vector<TDataSourceChangeBatch>;

// An empty batch with room for `expected` payloads.
TDataSourceChangeBatch MakeChangeBatch(size_t expected = 0);
// Appends the batch {node → payload}.
void AppendSinglePayloadBatch(TDataSourceChangeList& list, const TRENode& node,
                              TBVDSChangedPayload&& payload);

// The animation time the views take for a change list: 0.25 s when, over every payload of every
// batch, exactly one node is added, removed or re-sorted in all; otherwise 0.
double AnimationDurationForChanges(const TDataSourceChangeList& changes);
