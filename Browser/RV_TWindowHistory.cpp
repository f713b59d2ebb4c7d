/*
 * Keeps visited places in a vector with an index to the current one, and edits both as the user
 * navigates and as node events arrive. Navigation goes through addToHistory_windowState, previous
 * and next; events from the observer bridge end in removeNodeFromHistory or in a rewritten path.
 * An entry in the list stands for one started observation of its path, so code that adds, drops or
 * rewrites an entry has to pair its start and stop calls. initWithBrowserContainer comes first;
 * aboutToTearDown ends the observation, and later visits are ignored.
 */
#include "Browser/RV_TWindowHistory.h"

#include "Browser/RV_TBrowserContainerController.h"
#include "Cloud/RV_TNimbraAccountManager.h"
#include "Nodes/TCustomNode.h"
#include "Nodes/TEmptyCustomNode.h"
#include "Nodes/TNimbraNode.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONull.h"
#include "Platform/Object/QOString.h"
#include "Shared/Casts.h"
#include "Shared/MakeShared.h"

#include <algorithm>

namespace {

// Entries' paths are registered with the history's observer with these options.
constexpr NodeNotificationOptions kHistoryObserverOptions = 1;

// The owner, held for the call; none once it is gone or torn down.
TQORef<RV_TBrowserContainerController> LockOwner(const TQOWeakPtr<RV_TViewController>& weak) {
    // The downcast below holds because initWithBrowserContainer and setController, the two places
    // that set the weak pointer, store containers only.
    TQORef<RV_TViewController> owner = weak.LockRef();
    return TQORef<RV_TBrowserContainerController>(static_cast<RV_TBrowserContainerController*>(owner.get()));
}

// Looks at the whole path, not just the target: for a node A, both R/A and R/A/B match, so entries
// below a lost folder go with it.
bool PathContains(const TRENodeVector& path, const TRENode& node) {
    return std::find(path.begin(), path.end(), node) != path.end();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Entries

QO_DEFINE_CLASS(RV_TWindowHistoryEntry, QOObject)
QO_METHOD(isValid, "isValid")
QO_END_CLASS

RV_TWindowHistoryEntry*
RV_TWindowHistoryEntry::historyEntryForTargetPath_windowState(const TRENodeVector& path,
                                                              QODictionary* windowState) {
    auto* entry = new RV_TWindowHistoryEntry;
    // Callers that keep the entry must take their own reference, as addToHistory_windowState does
    // with its TQORef.
    entry->autorelease();
    entry->_targetPath = path;
    entry->_windowState = windowState;
    if (windowState) {
        QOObject* search = windowState->objectForKey(QOSTR("SearchViewState"));
        if (!QOIsNull(search)) entry->_searchState = qo_cast<QODictionary>(search);
    }
    return entry;
}

bool RV_TWindowHistoryEntry::isValid() const {
    if (_targetPath.empty()) return false;
    const TRENode& target = _targetPath.back();
    // A nil target skips the existence check and is judged by the tests that follow.
    if (target && NodeValidate(target.GetNodeRef()) != kNodeNoErr) return false;
    if (target.IsPlaceholderAliasTarget() || target.IsInsideTrash()) return false;
    // While the drive's content is hidden, the whole path is searched, because a folder deep
    // inside the drive has the drive node above it rather than as its target.
    if (!RV_TNimbraAccountManager::showNimbraDriveContent())
        for (const TRENode& node : _targetPath)
            if (TNimbraNode::IsAnNimbraDriveNode(node)) return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The history

QO_DEFINE_CLASS(RV_TWindowHistory, QOObject)
QO_ADOPTS(Tavin::TNodeObserverProtocol)
QO_METHOD(nodeObserver_nodeChanged_inObservedNode_property,
          "nodeObserver:nodeChanged:inObservedNode:property:")
QO_METHOD(nodeObserver_nodeDeleted_fromObservedNode, "nodeObserver:nodeDeleted:fromObservedNode:")
QO_METHOD(nodeObserver_nodeMoved, "nodeObserver:nodeMoved:")
QO_END_CLASS

RV_TWindowHistory* RV_TWindowHistory::initWithBrowserContainer(RV_TBrowserContainerController* container) {
    _controller = container;
    _historyPosition = -1;
    // The bridge is given a plain pointer to this history, so it has to be let go before the
    // history is gone; dealloc sees to that.
    _nodeObserver = MakeShared<TNodeObserverTavinBridge>(static_cast<Tavin::TNodeObserverProtocol*>(this));
    // A deleted node stays registered until its entries leave the history.
    _nodeObserver->SetClearObserversOnNodeDeleted(false);
    return this;
}

void RV_TWindowHistory::dealloc() {
    // An observer that is still set means teardown has not run yet. The base dealloc comes last,
    // since teardown still uses the members.
    if (_nodeObserver) aboutToTearDown();
    QOObject::dealloc();
}

RV_TBrowserContainerController* RV_TWindowHistory::controller() const {
    // Gives a plain pointer that holds nothing; the methods here that call the container use
    // LockOwner instead.
    return static_cast<RV_TBrowserContainerController*>(_controller.Lock());
}

void RV_TWindowHistory::setController(RV_TBrowserContainerController* controller) {
    // Entries, position and observations stay as they are; later historyChanged calls go to the
    // new container.
    _controller = controller;
}

void RV_TWindowHistory::startObservingNodes(const TRENodeVector& path) {
    // Does nothing after teardown. Registrations are counted, so each start needs one stop with an
    // equal path and the same options.
    if (_nodeObserver) _nodeObserver->StartObservingNodes(path, kHistoryObserverOptions);
}

void RV_TWindowHistory::stopObservingNodes(const TRENodeVector& path) {
    if (_nodeObserver) _nodeObserver->StopObservingNodes(path, kHistoryObserverOptions);
}

void RV_TWindowHistory::addToHistory_windowState(const TRENodeVector& path, QODictionary* windowState) {
    // Rejecting empty paths here is what lets front() and back() be used below. After teardown
    // there is no observer, and the visit is dropped.
    if (path.empty() || !_nodeObserver) return;
    if (TCustomNode::FindWithType<TEmptyCustomNode>(path.front())) return;
    // Only the last nodes are compared: reaching the same folder by another path adds no entry,
    // and the window state passed in is not stored.
    if (RV_TWindowHistoryEntry* current = currentEntry())
        if (!current->targetPath().empty() && current->targetPath().back() == path.back()) return;

    // A new visit ends the forward entries.
    if (_historyPosition < endPosition()) {
        // With four entries and position 1, `first` is index 2, so entries 2 and 3 go. At position
        // -1 it is the beginning, and the whole list goes.
        const auto first = _historyList.begin() + (_historyPosition + 1);
        for (auto it = first; it != _historyList.end(); ++it)
            stopObservingNodes((*it)->targetPath());
        _historyList.erase(first, _historyList.end());
    }
    // The factory's result is autoreleased; this reference keeps it until the list takes it over.
    TQORef<RV_TWindowHistoryEntry> entry(
        RV_TWindowHistoryEntry::historyEntryForTargetPath_windowState(path, windowState));
    startObservingNodes(entry->targetPath());
    _historyList.push_back(std::move(entry));
    // The position was at the last index after the trimming, so one step lands on the new entry;
    // an empty history goes from -1 to 0. The container is told only after list and position
    // agree.
    ++_historyPosition;
    if (TQORef<RV_TBrowserContainerController> owner = LockOwner(_controller)) owner->historyChanged();
}

// Starting at 2 in A, B, C with B invalid: the position becomes 1, B is removed, and C slides into
// index 1. The next turn goes to 0 and tests A. If A is invalid too, C is left at index 0, still
// current, and the answer is null.
RV_TWindowHistoryEntry* RV_TWindowHistory::previous() {
    while (_historyPosition > 0) {
        --_historyPosition;
        RV_TWindowHistoryEntry* entry = _historyList[static_cast<size_t>(_historyPosition)].get();
        if (entry->isValid()) return entry;
        // The position stays: the next turn looks one further back.
        removeEntryAt(static_cast<size_t>(_historyPosition));
    }
    return nullptr;
}

// Starting at 0 in A, B, C with B invalid: B is removed at index 1, the position returns to 0, and
// the next turn finds C at index 1. When no later entry is valid, the position ends where it
// began.
RV_TWindowHistoryEntry* RV_TWindowHistory::next() {
    while (_historyPosition < endPosition()) {
        ++_historyPosition;
        RV_TWindowHistoryEntry* entry = _historyList[static_cast<size_t>(_historyPosition)].get();
        if (entry->isValid()) return entry;
        // The following entry moves into the freed index: look at it next.
        removeEntryAt(static_cast<size_t>(_historyPosition));
        --_historyPosition;
    }
    return nullptr;
}

RV_TWindowHistoryEntry* RV_TWindowHistory::currentEntry() const {
    return entryAtPosition(_historyPosition);
}

void RV_TWindowHistory::updateCurrentEntryWindowState(QODictionary* windowState) {
    // Replaces the window state alone; the search state taken from the earlier one when the entry
    // was made stays.
    if (RV_TWindowHistoryEntry* current = currentEntry()) current->setWindowState(windowState);
}

RV_TWindowHistoryEntry* RV_TWindowHistory::entryAtPosition(int64_t position) const {
    // Also catches position -1, so currentEntry answers null for an empty history.
    if (position < 0 || position >= entryCount()) return nullptr;
    return _historyList[static_cast<size_t>(position)].get();
}

void RV_TWindowHistory::setHistoryPosition(int64_t position) {
    // A menu built before the history shrank can name a position that is gone.
    if (position < 0 || position >= entryCount()) return;
    // The entry is not tested with isValid here, and the container is told even when the position
    // is the same as before.
    _historyPosition = position;
    if (TQORef<RV_TBrowserContainerController> owner = LockOwner(_controller)) owner->historyChanged();
}

void RV_TWindowHistory::removeEntry(RV_TWindowHistoryEntry* entry) {
    if (!entry) return;
    // Matches the object itself, so another entry with an equal path is not taken for it.
    auto it = std::find_if(_historyList.begin(), _historyList.end(),
                           [entry](const TQORef<RV_TWindowHistoryEntry>& e) { return e.get() == entry; });
    if (it != _historyList.end()) removeEntryAt(static_cast<size_t>(it - _historyList.begin()));
}

void RV_TWindowHistory::removeEntryAt(size_t index) {
    TQORef<RV_TWindowHistoryEntry> keep = _historyList[index]; // the caller may still read it
    // Must come before the entry is released, because the path to unregister is the entry's own.
    stopObservingNodes(keep->targetPath());
    _historyList.erase(_historyList.begin() + static_cast<std::ptrdiff_t>(index));
}

// Works in two passes: the first marks entries and computes the position, the second unregisters
// and compacts. With A to E, position 3 and the node in B and D, the position drops to 2 and then
// 1, which is C in the resulting A, C, E.
void RV_TWindowHistory::removeNodeFromHistory(const TRENode& node) {
    const int64_t oldPosition = _historyPosition;
    int64_t newPosition = oldPosition;
    std::vector<bool> doomed(_historyList.size(), false);
    bool any = false;
    for (size_t i = 0; i < _historyList.size(); ++i) {
        if (!PathContains(_historyList[i]->targetPath(), node)) continue;
        doomed[i] = true;
        any = true;
        // Only entries at or before the current one shift the position; dropping later ones leaves
        // it alone. If the current entry and all before it go, the result is -1.
        if (static_cast<int64_t>(i) <= oldPosition && newPosition >= 0) --newPosition;
    }
    if (!any) return;
    std::vector<TQORef<RV_TWindowHistoryEntry>> kept;
    kept.reserve(_historyList.size());
    for (size_t i = 0; i < _historyList.size(); ++i) {
        if (doomed[i])
            stopObservingNodes(_historyList[i]->targetPath());
        else
            kept.push_back(std::move(_historyList[i]));
    }
    // After the swap `kept` holds the old list, so the dropped entries live until this method
    // returns, past the call to the container.
    _historyList.swap(kept);
    if (newPosition != oldPosition) {
        _historyPosition = newPosition;
        if (TQORef<RV_TBrowserContainerController> owner = LockOwner(_controller)) owner->historyChanged();
    }
}

// Paths are unregistered while observer and list both still exist. A second call finds no observer
// and an empty list, and so changes nothing.
void RV_TWindowHistory::aboutToTearDown() {
    if (_nodeObserver)
        for (const TQORef<RV_TWindowHistoryEntry>& entry : _historyList)
            _nodeObserver->StopObservingNodes(entry->targetPath(), kHistoryObserverOptions);
    _nodeObserver.reset();
    _historyList.clear();
    _historyPosition = -1;
}

// ---------------------------------------------------------------------------------------------
// Node events

void RV_TWindowHistory::nodeObserver_nodeChanged_inObservedNode_property(TNodeObserver* observer,
                                                                         const TRENode* child,
                                                                         const TRENode* parent,
                                                                         uint32_t property) {
    (void)observer;
    (void)parent;
    // A change to another property is ignored, as is a missing or nil node.
    if (property != 'icon' || !child || !*child) return;
    // The folder's contents can no longer be read.
    if (child->GetPermissions(kNodeCanBrowse) == 0) removeNodeFromHistory(*child);
}

void RV_TWindowHistory::nodeObserver_nodeDeleted_fromObservedNode(TNodeObserver* observer,
                                                                  const TRENode* child,
                                                                  const TRENode* parent) {
    (void)observer;
    (void)parent;
    if (!child || !*child) return;
    // The folder a node was moved out of hears of it as a deletion: a node that still exists is
    // rewritten by its move instead.
    if (NodeValidate(child->GetNodeRef()) == kNodeNoErr) return;
    // The node is still registered at this point, since the observer was told not to clear deleted
    // nodes; dropping its entries makes the matching stop calls.
    removeNodeFromHistory(*child);
}

void RV_TWindowHistory::nodeObserver_nodeMoved(TNodeObserver* observer, const TRENode* node) {
    (void)observer;
    if (!node || !*node) return;
    const TRENode moved = *node; // the event's node stays ours while the entries change
    TQORef<RV_TBrowserContainerController> owner = LockOwner(_controller);
    // The snapshot keeps every entry alive while observations change.
    const std::vector<TQORef<RV_TWindowHistoryEntry>> entries = _historyList;
    for (const TQORef<RV_TWindowHistoryEntry>& entry : entries) {
        const TRENodeVector& oldPath = entry->targetPath();
        // Searching backwards finds the node's last occurrence, and `last.base()` is then the
        // element just after it. For R, A, M, X with M moved, that is X, which is appended to M's
        // new path.
        const auto last = std::find(oldPath.rbegin(), oldPath.rend(), moved);
        if (last == oldPath.rend()) continue;
        TRENodeVector newPath;
        if (owner) newPath = owner->reduceRootedPath(TRENodeVector(moved.GetTargetPath()));
        // What followed the moved node stays below it.
        newPath.insert(newPath.end(), last.base(), oldPath.end());
        // The new path first, so that nodes both paths share stay observed.
        startObservingNodes(newPath);
        const TRENodeVector previousPath = oldPath;
        stopObservingNodes(previousPath);
        // `oldPath` refers to the entry's own vector, so nothing may read it as the old path from
        // here on. The entry keeps its index, and neither the position nor the container is
        // touched.
        entry->setTargetPath(newPath);
    }
}
