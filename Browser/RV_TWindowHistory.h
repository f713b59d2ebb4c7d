// The back-and-forward history of one browser pane: the places it has shown, oldest first, and the
// position of the one it shows. Every node of every entry's path stays observed while the entry is
// in the list (registrations are counted per node, so a node shared by several entries stays
// observed while any of them holds it): entries whose folders are deleted or become unreadable
// leave the list, entries whose folders move are rewritten to the new place, and entries that
// became invalid in the meantime are skipped and dropped on the way back or forward. The list has
// no length limit.
//
// Main thread only.
#pragma once

#include "Nodes/TNodeObserverTavinBridge.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOObject.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TViewController.h"

#include <cstdint>
#include <memory>
#include <vector>

class QODictionary;
class RV_TBrowserContainerController;

// One visited place: the path from the top of the browser down to the folder shown, and the pane's
// window state when the place was made or last left.
class RV_TWindowHistoryEntry : public QOObject {
    QO_CLASS(RV_TWindowHistoryEntry, QOObject)
public:
    // A new entry (autoreleased) with a copy of the path and the window state; its search state is
    // the window state's "SearchViewState" (the null placeholder counts as none).
    static RV_TWindowHistoryEntry* historyEntryForTargetPath_windowState(const TRENodeVector& path,
                                                                         QODictionary* windowState);

    // Whether the entry can still be shown: a non-empty path whose target exists, is no
    // unresolved alias's placeholder and is not in the trash, and no node of which is the cloud
    // drive while its content is hidden.
    bool isValid() const;

    const TRENodeVector& targetPath() const { return _targetPath; }
    void setTargetPath(const TRENodeVector& path) { _targetPath = path; }
    QODictionary* windowState() const { return _windowState.get(); }
    void setWindowState(QODictionary* state) { _windowState = state; }
    QODictionary* searchState() const { return _searchState.get(); }
    void setSearchState(QODictionary* state) { _searchState = state; }

protected:
    ~RV_TWindowHistoryEntry() override = default;

private:
    TRENodeVector _targetPath;
    TQORef<QODictionary> _windowState;
    TQORef<QODictionary> _searchState;
};

class RV_TWindowHistory : public QOObject, public Tavin::TNodeObserverProtocol {
    QO_CLASS(RV_TWindowHistory, QOObject)
public:
    // An empty history (position -1) of the container, held weakly.
    RV_TWindowHistory* initWithBrowserContainer(RV_TBrowserContainerController* container);

    // Records a visit: nothing for a path rooted at an empty placeholder node or whose target is
    // the current entry's; otherwise the forward entries go, the new entry is appended and
    // becomes current, and the container hears historyChanged. Paths are never empty.
    void addToHistory_windowState(const TRENodeVector& path, QODictionary* windowState);
    // Moves back (forward) to the nearest valid entry, dropping the invalid ones passed; nothing
    // when none is left in that direction. Neither tells the container.
    RV_TWindowHistoryEntry* previous();
    RV_TWindowHistoryEntry* next();
    // The entry at the position; nothing while the history is empty.
    RV_TWindowHistoryEntry* currentEntry() const;
    // Replaces the current entry's window state (nothing without a current entry).
    void updateCurrentEntryWindowState(QODictionary* windowState);

    // Position below 1.
    bool atBeginning() const { return _historyPosition < 1; }
    // Position at the last entry (true while empty).
    bool atEnd() const { return _historyPosition == endPosition(); }
    int64_t endPosition() const { return entryCount() - 1; }
    int64_t entryCount() const { return static_cast<int64_t>(_historyList.size()); }
    // The entry at the position; nothing for a position outside 0 … count − 1 (a menu built
    // before the history shrank can ask for one).
    RV_TWindowHistoryEntry* entryAtPosition(int64_t position) const;
    int64_t historyPosition() const { return _historyPosition; }
    // Jumps to the position and tells the container; a position outside 0 … count − 1 changes
    // nothing.
    void setHistoryPosition(int64_t position);

    // Stops observing the entry's path and takes it out of the list; the position stays.
    void removeEntry(RV_TWindowHistoryEntry* entry);
    // Drops every entry whose path passes through the node; the position follows to the nearest
    // surviving earlier entry, and the container hears historyChanged only when it moved.
    void removeNodeFromHistory(const TRENode& node);
    void startObservingNodes(const TRENodeVector& path);
    void stopObservingNodes(const TRENodeVector& path);

    RV_TBrowserContainerController* controller() const;
    void setController(RV_TBrowserContainerController* controller);

    // Stops observing every entry's path and lets go of the observer and the list. Runs from
    // deallocation too.
    void aboutToTearDown();

    // -- Node events.
    // Only 'icon' counts: a folder whose contents the user can no longer read leaves the history.
    void nodeObserver_nodeChanged_inObservedNode_property(TNodeObserver* observer, const TRENode* child,
                                                          const TRENode* parent, uint32_t property) override;
    void nodeObserver_nodeDeleted_fromObservedNode(TNodeObserver* observer, const TRENode* child,
                                                   const TRENode* parent) override;
    // Every entry through the node is rewritten to its new place; deeper parts stay.
    void nodeObserver_nodeMoved(TNodeObserver* observer, const TRENode* node) override;

protected:
    ~RV_TWindowHistory() override = default;
    void dealloc() override;

private:
    void removeEntryAt(size_t index);

    std::vector<TQORef<RV_TWindowHistoryEntry>> _historyList;
    int64_t _historyPosition = -1;
    std::shared_ptr<TNodeObserverTavinBridge> _nodeObserver;
    // The owning container (held through its base class, since the container's own header
    // includes this one); it yields nothing once the container is gone or torn down.
    TQOWeakPtr<RV_TViewController> _controller;
};
