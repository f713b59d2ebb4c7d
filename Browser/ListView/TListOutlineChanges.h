// TListOutlineChanges: what one entry of a change list does to the list's outline, as a plain
// value. The entry (one container's payload), the mirror map and the container's sorted children
// (the data source, read-locked) give the removals, insertions and moves under the parent item
// the container's rows sit under, with the indexes the outline takes each at, and whether the
// container's rows are put in their new order whole instead of moved one by one. The list view
// controller applies the operations in their order; the entries of a list go one after another,
// each planned against the mirror map as the entries before it left it.
//
// The plan reads the mirror map and the children only; it changes nothing. Main thread only.
#pragma once

#include "Browser/DataSource/TBVDSChangedPayload.h"
#include "Browser/ListView/RV_TListView.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOGeometry.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// One change of the outline's rows under a parent item.
struct TListOutlineOperation {
    enum class Kind : uint8_t {
        // `nodes` leave the parent's rows; `indexes` are their positions before (ascending, the
        // nodes in the same order).
        Remove,
        // `nodes` join the parent's rows at `indexes`, their positions after (ascending).
        Insert,
        // The entry's added nodes, as they stand, join the parent's rows at `fromIndex` and the
        // positions after it (a slice of a first population; `nodes` and `indexes` stay empty).
        InsertAddedNodesAsRange,
        // `nodes`' one node moves from `fromIndex` to `toIndex` (its position after the move)
        // within the parent's rows.
        Move,
        // Every child of the container moved: the parent's rows are put in their new order whole.
        Reorder,
    };

    Kind kind = Kind::Remove;
    TRENode parent;
    TRENodeVector nodes;
    std::vector<QOUInteger> indexes;
    QOInteger fromIndex = -1;
    QOInteger toIndex = -1;

    bool operator==(const TListOutlineOperation&) const = default;
};

// The container's children in the data source's order, as the plan asks about them.
class TListContainerChildren {
public:
    virtual ~TListContainerChildren() = default;
    // The child's position among the container's children; -1 when it is not one of them.
    virtual int64_t indexOfChild(const TRENode& node) const = 0;
    virtual size_t childCount() const = 0;
    // The child at a position below childCount().
    virtual TRENode childAtIndex(size_t index) const = 0;
};

// What one entry does, planned.
struct TListEntryChanges {
    std::vector<TListOutlineOperation> operations;
    // The entry's removed nodes that have rows under the parent: their positions in
    // `removedNodes`, in the entry's order.
    std::vector<size_t> departures;
    // The entry's added nodes the data source lists: their positions in `addedNodes` and their
    // indexes among the container's children, in the entry's order.
    std::vector<std::pair<size_t, int64_t>> arrivals;
};

struct TListEntryPlanInput {
    // The outline item the container's rows sit under.
    TRENode parent;
    // Whether the parent shows its rows (removals are made only then).
    bool parentShown = false;
    // The outline's mirror map; null without an outline (nothing is removed, inserted or moved,
    // the arrivals are still found).
    const TListParentToChildrenMap* mirror = nullptr;
    // The container's children; null without a data source (nothing arrives or moves).
    const TListContainerChildren* children = nullptr;
    // A slice of a first population: the added nodes go in as they stand from this index, with
    // no question to the data source.
    std::optional<int64_t> addedNodesRangeBase;
};

// The operations of one entry. Removals come first (at the rows' positions before the entry),
// then the insertions (at the data source's positions), then the moves (each node directly after
// its new predecessor, reading the positions as the operations before it leave them), or one
// reorder when every child of the container moved.
TListEntryChanges PlanListEntryChanges(const TBVDSChangedPayload& payload, const TListEntryPlanInput& input);
