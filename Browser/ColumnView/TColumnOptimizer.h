// The column optimizer: a scope guard that collects the opens and closes of containers that a
// change of columns announces, so that they are applied together once the toolkit has finished
// (opens before closes, each container once), and the window retargeted once.
//
// TColumnOptimizerContainers orders its keys by column index, then by node identity, both
// descending: a walk visits the rightmost column first. A map holding only zero counts is empty.
//
// Main thread only.
#pragma once

#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Shared/TRef.h"

#include <cstdint>
#include <map>
#include <utility>

class QOObject;
class RV_TColumnViewController;

struct TColumnOptimizerKeyOrder {
    bool operator()(const std::pair<int64_t, TRENode>& a, const std::pair<int64_t, TRENode>& b) const noexcept {
        if (a.first != b.first) return a.first > b.first;
        return reinterpret_cast<uintptr_t>(a.second.GetNodeRef()) > reinterpret_cast<uintptr_t>(b.second.GetNodeRef());
    }
};

class TColumnOptimizerContainers
    : public std::map<std::pair<int64_t, TRENode>, int16_t, TColumnOptimizerKeyOrder> {
public:
    // Adds each count of `other` to this map's entry of the same key (made at 0 when missing).
    void Merge(const TColumnOptimizerContainers& other);
    // True when no entry holds a non-zero count.
    bool empty() const noexcept;
    // The number of entries, zero counts included.
    size_t entryCount() const noexcept { return size(); }
};

// The items of the column view as nodes: a node object gives its node, an array of node objects
// (the multi-item preview column) its nodes in order, anything else nothing.
TRENodeVector TRENodeVectorFromItem(QOObject* item);

class StColumnOptimizer {
public:
    StColumnOptimizer(RV_TColumnViewController* controller, bool delayOpening, bool forwardKeydownsToNextColumn);
    ~StColumnOptimizer();
    StColumnOptimizer(const StColumnOptimizer&) = delete;
    StColumnOptimizer& operator=(const StColumnOptimizer&) = delete;

    void OpenContainer(long column, const TRENode& node);
    void CloseContainer(long column, const TRENode& node);
    // Records a selection change; answers the selection-by-user flag after it.
    bool SelectionChanged(bool byUser);
    // Detaches this optimizer and every enclosing one from the controller: their ends then only
    // free their maps.
    void ClearStack();

    const TColumnOptimizerContainers& containers() const { return fContainers; }
    StColumnOptimizer* previous() const { return fPrevious; }
    bool selectionChanged() const { return fSelectionChanged; }
    bool selectionByUser() const { return fSelectionByUser; }

private:
    // The steps of the end that act on the controller (they may throw).
    void EndOnController(int32_t depthBefore);

    TColumnOptimizerContainers fContainers;
    // The controller, held by fControllerHold while the scope is attached.
    RV_TColumnViewController* fController = nullptr;
    TQORef<QOObject> fControllerHold;
    StColumnOptimizer* fPrevious = nullptr;
    bool fSelectionChanged = false;
    bool fSelectionByUser = false;
    bool fSavedDelayedOpening = false;
    bool fDelayOpening = false;
    bool fForwardKeydowns = false;
};

// The number of optimizer ends running on the main thread.
extern int32_t inSTColumnOptimizerDestructor;
