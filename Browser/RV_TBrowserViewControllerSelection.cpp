// RV_TBrowserViewController: selection requests for items the view may not list yet (kept until
// every one of them is listed, then selected together, optionally with the first one's name
// opened for editing), the reports of selection changes to the container, and the candidates of
// type-select.
#include "Browser/RV_TBrowserContainerController.h"
#include "Browser/RV_TBrowserViewController.h"
#include "Cloud/NimbraFolderTypes.h"
#include "Browser/RV_TStandardViewSettings.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOIndexSet.h"
#include "Shared/TThread.h"
#include "Shared/Tavin/StChangeValueForKeyHelper.h"

#include <algorithm>
#include <limits>

// An empty list changes nothing here, neither the current selection nor a waiting request, whereas
// the shared method below takes an empty list as an order to deselect.
void RV_TBrowserViewController::selectNodesNowOrLater(const TRENodeVector& nodes) {
    if (nodes.empty()) return;
    _selectNodesNowOrLaterDetails_startEditing_renameOp(nodes, false, nullptr);
}

bool RV_TBrowserViewController::startEditingNodeNowOrLater_renameOp(const TRENode& node,
                                                                    RV_TRenameOperation* renameOp) {
    // The result says that the request was accepted, not that editing has begun: the name opens
    // only once an attempt finds the node listed.
    _selectNodesNowOrLaterDetails_startEditing_renameOp(TRENodeVector{node}, true, renameOp);
    return true;
}

void RV_TBrowserViewController::_selectNodesNowOrLaterDetails_startEditing_renameOp(
    const TRENodeVector& nodes, bool startEditing, RV_TRenameOperation* renameOp) {
    if (nodes.empty()) {
        clearPendingNodesToSelect();
        deselectAllNodes();
        return;
    }
    // A new request replaces the waiting one instead of adding to it: with A and B pending, a
    // request for C leaves only C.
    setPendingNodesToSelect_startEditing_renameOp(nodes, startEditing, renameOp);
    // While the suspension flag is set the request is only stored, and selecting it takes a later
    // call to attemptToSelectPendingNodes.
    if (!_shouldSuspendPendingSelectionsAndRenamesDuringAnimation) attemptToSelectPendingNodes();
}

void RV_TBrowserViewController::setPendingNodesToSelect_startEditing_renameOp(const TRENodeVector& nodes,
                                                                              bool startEditing,
                                                                              RV_TRenameOperation* renameOp) {
    // In the live cloud drive the view lists a library's container node, never the library root.
    TRENodeVector pending = RVStandardViewSettingsSeams::IsLiveNimbraNode(target())
                                ? MapAnyCloudLibrariesToVTContainerNodes(nodes)
                                : nodes;
    _pendingNodesToSelect = std::move(pending);
    _shouldEditPendingNodesToSelect = startEditing;
    _editPendingNodesToSelectRenameOp = renameOp;
}

void RV_TBrowserViewController::clearPendingNodesToSelect() {
    // The edit flag and the rename operation have an effect only while the list holds nodes, so an
    // empty list needs no reset.
    if (_pendingNodesToSelect.empty()) return;
    _pendingNodesToSelect.clear();
    _shouldEditPendingNodesToSelect = false;
    _editPendingNodesToSelectRenameOp = nullptr;
}

TRENodeVector RV_TBrowserViewController::pendingNodesToSelectUpTo(uint64_t count) {
    // The minimum is taken in 64 bits before narrowing, so a huge count cannot be cut short by the
    // cast. With three nodes pending, a count of 10 gives three and a count of 0 gives an empty
    // list.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, _pendingNodesToSelect.size()));
    return TRENodeVector(_pendingNodesToSelect.begin(), _pendingNodesToSelect.begin() + n);
}

// Selects whatever part of the request is listed, but finishes the request only when nothing is
// missing. With A, B and C pending and only A and C listed, it reveals A, then C, selects both and
// puts all three back; once B is listed, the next attempt selects the three together and opens A
// for editing if that was asked.
void RV_TBrowserViewController::attemptToSelectPendingNodes() {
    TRENodeVector found;
    for (const TRENode& node : _pendingNodesToSelect)
        if (containsNode(node)) found.push_back(node);
    // With nothing listed, the request stays as it is for a later attempt, but the suspension ends
    // here too.
    if (found.empty()) {
        _shouldSuspendPendingSelectionsAndRenamesDuringAnimation = false;
        return;
    }

    // The request leaves the list before anything is selected, so that the selection change it
    // causes cannot drop it.
    TRENodeVector requested = _pendingNodesToSelect;
    const bool startEditing = _shouldEditPendingNodesToSelect;
    // This reference keeps the operation alive while clearPendingNodesToSelect drops the member,
    // since it is needed again on both paths below.
    TQORef<RV_TRenameOperation> renameOp = _editPendingNodesToSelectRenameOp;
    clearPendingNodesToSelect();

    // Both ends of the selection scroll into view.
    revealNodes_select(TRENodeVector{found.front()}, false);
    if (found.size() >= 2) revealNodes_select(TRENodeVector{found.back()}, false);

    // When the only node found is the view's own target, it is revealed but not made the
    // selection. A longer list that includes the target is still selected as a whole.
    if (!(found.size() == 1 && found.front() == target()))
        setSelectedNodes_byExtendingSelection(found, false);

    // Each requested entry adds at most one entry to found, repeated nodes included, so equal
    // sizes mean that nothing is missing. The first node found is then also the first one
    // requested.
    if (found.size() == requested.size()) {
        if (startEditing) startEditingWithNode_renameOp(found.front(), renameOp.get());
        selectionChangedByUserAction(true);
    } else {
        // Kept whole, so that a later attempt selects all of them together.
        setPendingNodesToSelect_startEditing_renameOp(requested, startEditing, renameOp.get());
    }
    // Reset last, so a suspension in force on entry holds through the selection calls above.
    _shouldSuspendPendingSelectionsAndRenamesDuringAnimation = false;
}

// The change helper lives until the method returns, so both the dropping of a waiting request and
// the reports to the base class and the container happen within its scope.
void RV_TBrowserViewController::selectionChangedByUserAction(bool byUser) {
    StChangeValueForKeyHelper change(this, TString("selectedNodesCount"));
    // A choice made by the user overrides a request still waiting; otherwise a later attempt would
    // replace that choice. During the suspension the request is kept.
    if (byUser && !_shouldSuspendPendingSelectionsAndRenamesDuringAnimation) clearPendingNodesToSelect();
    selectionChanged();
}

void RV_TBrowserViewController::selectionChanged() {
    // The base class handles the change first, so the container is told only after that.
    RV_TBaseBrowserViewController::selectionChanged();
    if (RV_TBrowserContainerController* container = containerController())
        container->browserSelectionChanged();
}

void RV_TBrowserViewController::selectNodesForTask_startEditing(const TRENodeVector& nodes,
                                                                bool startEditing) {
    RV_TBrowserViewDataSource* source = dataSource();
    if (!source) return;
    // After the events pending now have been applied, so that the task's results are listed.
    TQOWeakPtr<RV_TBrowserViewController> weakSelf(this);
    // The completion may outlive the controller, so it holds a weak pointer and its own copy of
    // the nodes, and takes a strong reference only while it runs.
    rstd::unique_function<void()> completion([weakSelf, nodes, startEditing]() {
        if (nodes.empty()) return;
        TQORef<RV_TBrowserViewController> self = weakSelf.LockRef();
        if (!self) return;
        self->_superSelectNodesForTask_startEditing(nodes, startEditing);
    });
    source->flushPendingEvents(&completion);
}

void RV_TBrowserViewController::_superSelectNodesForTask_startEditing(const TRENodeVector& nodes,
                                                                      bool startEditing) {
    // The qualified call reaches the base class version. Unqualified, it would find this class's
    // own method and start another flush instead of selecting.
    RV_TBaseBrowserViewController::selectNodesForTask_startEditing(nodes, startEditing);
}

void RV_TBrowserViewController::ubiquityStatusChange(const TRENode& node) {
    // Passing true also drops a waiting request, unless the suspension flag is set.
    if (nodeIsSelected(node)) selectionChangedByUserAction(true); // the selection's state again
    adjustObserverOptions();
}

uint64_t RV_TBrowserViewController::getSelectedNodes_forContainer_upTo(TRENodeVector& nodes, const TRENode&,
                                                                       uint64_t limit) {
    // The container argument is ignored: the answer covers the view's whole selection, up to the
    // limit.
    return getSelectedNodes_upTo(nodes, limit);
}

TRENodeVector RV_TBrowserViewController::nodesToRestore() {
    TRENodeVector selection;
    // The target is included, and the largest 64-bit value serves as no limit. Replicas are
    // removed only after the conversion to file operation nodes, so the check runs on the nodes
    // that are returned.
    getTargetSelection_includeTarget_upTo(selection, true, std::numeric_limits<uint64_t>::max());
    TRENodeVector nodes = TRENodeVector::FileOpNodes(selection);
    if (canHaveRedundantReplicaNodes()) nodes.RemoveRedundantReplicaNodes();
    return nodes;
}

TRENodeVector RV_TBrowserViewController::typeSelectCandidateNodes() {
    TRENodeVector candidates;
    RV_TBrowserViewDataSource* source = dataSource();
    if (!source) return candidates;
    const TRENode container = target();
    // The read lock is held until the list is complete, so the source cannot be changed under a
    // write lock halfway through.
    StQOReadLock lock(source);
    if (isGrouping())
        source->getGroupedChildren_forContainerNode_countGroups(candidates, container, false);
    else
        candidates = source->sortedChildrenForContainerNode(container);
    return candidates;
}

bool RV_TBrowserViewController::shouldTypeSelectForEvent_withCurrentSearchString(QOEvent* event,
                                                                                 QOString* searchString) {
    // The base class and the container must both agree. A refusal by the base class ends the
    // question early, and without a container the answer is no.
    if (!RV_TBaseBrowserViewController::shouldTypeSelectForEvent_withCurrentSearchString(event, searchString))
        return false;
    RV_TBrowserContainerController* container = containerController();
    return container && container->shouldTypeSelectForEvent_withCurrentSearchString(event, searchString);
}

void RV_TBrowserViewController::getNodes_fromArray_upTo(TRENodeVector& nodes, QOArray* array,
                                                        uint64_t limit) const {
    // Cleared before the null check, so a missing array gives an empty result and not the caller's
    // old contents. With five objects and a limit of 3, the first three are returned in array
    // order.
    nodes.clear();
    if (!array) return;
    const uint64_t n = std::min<uint64_t>(array->count(), limit);
    nodes.reserve(static_cast<size_t>(n));
    for (uint64_t i = 0; i < n; ++i)
        nodes.push_back(TRENode(qo_cast<RVNode>(array->objectAtIndex(i))));
}

void RV_TBrowserViewController::getNodes_fromIndexSet_upTo(TRENodeVector& nodes, QOIndexSet* indexes,
                                                           uint64_t limit) const {
    nodes.clear();
    if (!indexes) return;
    const uint64_t n = std::min<uint64_t>(indexes->count(), limit);
    nodes.reserve(static_cast<size_t>(n));
    QOUInteger index = indexes->firstIndex();
    // Walks the set in ascending order: indexes 2, 5 and 9 with a limit of 2 give the nodes at 2
    // and 5. The not-found test ends the walk if the set runs out before the count is reached.
    for (uint64_t i = 0; i < n && index != QOIndexSet::kNotFound; ++i) {
        nodes.push_back(nodeAtIndex(static_cast<int64_t>(index)));
        index = indexes->indexGreaterThanIndex(index);
    }
}
