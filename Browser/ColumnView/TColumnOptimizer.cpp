/*
 * Gathers the opening and closing of columns while a scope lives and hands the net result to the
 * controller when it ends. Each scope makes itself the controller's current one and remembers the
 * one before, so scopes must end in reverse order. An inner end merges its counts into the outer
 * scope; the outermost syncs the path and then reports a selection change.
 */
#include "Browser/ColumnView/TColumnOptimizer.h"

#include "Browser/ColumnView/RV_TColumnViewController.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOException.h"
#include "Shared/DebugPrint.h"

int32_t inSTColumnOptimizerDestructor = 0;

void TColumnOptimizerContainers::Merge(const TColumnOptimizerContainers& other) {
    for (const auto& [key, count] : other) (*this)[key] = static_cast<int16_t>((*this)[key] + count);
}

// Entries whose opens and closes cancelled out stay in the map with 0, so the map's size would not
// answer this.
bool TColumnOptimizerContainers::empty() const noexcept {
    for (const auto& entry : *this)
        if (entry.second != 0) return false;
    return true;
}

// Takes a single node or an array; elements of another class are skipped, and a null item gives an
// empty list.
TRENodeVector TRENodeVectorFromItem(QOObject* item) {
    TRENodeVector nodes;
    if (!item) return nodes;
    if (auto* nodeObject = qo_cast<RVNode>(item)) {
        nodes.push_back(TRENode(nodeObject->nodeRef(), true));
        return nodes;
    }
    if (auto* array = qo_cast<QOArray>(item)) {
        const uint64_t count = array->count();
        for (uint64_t i = 0; i < count; ++i)
            if (auto* nodeObject = qo_cast<RVNode>(array->objectAtIndex(i)))
                nodes.push_back(TRENode(nodeObject->nodeRef(), true));
    }
    return nodes;
}

StColumnOptimizer::StColumnOptimizer(RV_TColumnViewController* controller, bool delayOpening,
                                     bool forwardKeydownsToNextColumn)
        : fController(controller), fControllerHold(controller), fDelayOpening(delayOpening), fForwardKeydowns(forwardKeydownsToNextColumn) {
    if (!controller) return;
    // Saved before it may be changed. A scope without delay does not switch off one set by an
    // outer scope.
    fSavedDelayedOpening = controller->delayedOpening();
    if (delayOpening) controller->setDelayedOpening(true);
    fPrevious = controller->setOptimizer(this);
}

void StColumnOptimizer::OpenContainer(long column, const TRENode& node) {
    // A new key starts at 0, so opening and then closing the same node in the same column nets 0.
    int16_t& count = fContainers[{column, node}];
    count = static_cast<int16_t>(count + 1);
}

void StColumnOptimizer::CloseContainer(long column, const TRENode& node) {
    int16_t& count = fContainers[{column, node}];
    count = static_cast<int16_t>(count - 1);
}

bool StColumnOptimizer::SelectionChanged(bool byUser) {
    fSelectionChanged = true;
    // Once a user's change is noted, a later change by the program does not clear it.
    fSelectionByUser = fSelectionByUser || byUser;
    return fSelectionByUser;
}

// Detaches this scope and those outside it, whose destructors then return at once without touching
// the controller.
void StColumnOptimizer::ClearStack() {
    for (StColumnOptimizer* scope = this; scope; scope = scope->fPrevious) {
        scope->fController = nullptr;
        scope->fControllerHold = nullptr;
    }
}

void StColumnOptimizer::EndOnController(int32_t depthBefore) {
    RV_TColumnViewController* controller = fController;
    // Done before the sync, so that a scope opened during it does not chain to the one now ending.
    controller->setOptimizer(fPrevious);
    // Depths 0 and 1 go on; a depth of 2 gives 3 > 2 and is deferred.
    const bool nestedTooDeep = depthBefore + 1 > 2;
    if (nestedTooDeep) {
        // A third end nested inside two others merges and synchronises nothing itself; its counts
        // wait for the next turn of the main run loop, so that no open or close is lost.
        controller->deferOptimizerContainers(fContainers);
        return;
    }
    if (fPrevious) {
        fPrevious->fSelectionChanged = fPrevious->fSelectionChanged || fSelectionChanged;
        fPrevious->fContainers.Merge(fContainers);
    } else {
        const bool changed = controller->syncPathWithColumns_delayOpening_forwardKeydownsToNextColumn(
            fContainers, fDelayOpening, fForwardKeydowns);
        fSelectionChanged = changed || fSelectionChanged;
        if (fSelectionChanged) controller->selectionChangedByUserAction(fSelectionByUser);
    }
    controller->setDelayedOpening(fSavedDelayedOpening);
}

StColumnOptimizer::~StColumnOptimizer() {
    if (!fController) return;
    const int32_t depthBefore = inSTColumnOptimizerDestructor;
    ++inSTColumnOptimizerDestructor;
    RV_TColumnViewController* controller = fController;
    // Destructors are noexcept by default, so an exception leaving this one would end the program.
    try {
        EndOnController(depthBefore);
    } catch (const QORaisedException& raised) {
        LogWithoutAbort(raised.exception());
    } catch (...) {
    }
    // Whatever the calls above did, the chain and the delay this scope found are back: a stuck
    // delay would keep every later open waiting.
    if (depthBefore + 1 <= 2) {
        // Needed when an exception cut EndOnController short; the comparison leaves the chain
        // alone if another scope is current.
        if (controller->optimizer() == this) controller->setOptimizer(fPrevious);
        controller->setDelayedOpening(fSavedDelayedOpening);
    } else if (controller->optimizer() == this) {
        controller->setOptimizer(fPrevious);
    }
    // Set back by value, so the depth is right after an exception too.
    inSTColumnOptimizerDestructor = depthBefore;
    fController = nullptr;
    fControllerHold = nullptr;
}
