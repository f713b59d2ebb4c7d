// RV_TGoToAutoCompletionController: one completion of a path typed into Go to Folder. The start
// operation (main thread) hands the path to a pass on the default-priority global queue, which
// resolves it into nodes (TSmartGoto), rewrites the typed components into the names the file
// system shows (the adjusted path), decides whether the path is valid and whether its last
// component is partial, and builds and filters the candidates of a partial last component. The
// pass reports on the main thread through three function objects: the update-path call (the pass
// waits until it has run), then the auto-complete call, which may pick a candidate, and the
// completion call with the node the path stands for (both posted without waiting).
//
// A copy starts the next completion with the results of the last one: typing within one folder
// reuses the nodes of the unchanged leading components and the folder's candidate list, and only
// filters again. The window owns one controller at a time and quits it whenever it abandons a
// completion; a quit controller never calls a function object again.
//
// `_lock` guards every field and is held only to copy fields in or out: never across a node
// lookup, a call of a function object or the release of the pass's value switcher (whose restore
// takes it). The start operation, quit, copying and every call of a function object happen on the
// main thread; the main thread never waits for a pass.
#pragma once

#include "Commands/TCompletionNodeAndNames.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOObject.h"
#include "Shared/TString.h"
#include "Shared/TThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QOArray;
template <class T> class TSelectorValueSwitcher;

// -- Path utilities on the components of a path as QOString::pathComponents splits it (a
// leading "/" is a component of its own, a trailing "/" gives a last component "/").
// Whether the path starts from the node it is typed relative to: its first component is neither
// "/" nor begins with "~".
bool IsRelativePath(const QOArray* components);
// The components that name something: all of them, less a last "/" after other components.
size_t NumberOfValidPathComponents(const QOArray* components);
// The nodes of the chain that stand for typed components: all of them, less the first of a
// relative path's chain when it is `relativeTo` (or its source).
size_t NumberOfValidNodesInPath(const QOArray* components, const TRENodeVector& nodes,
                                const TRENode& relativeTo);
// Whether every component but the last resolved and the last did not; false for a path ending in
// "/" and for an empty chain.
bool IsPartialPath(const QOArray* components, const TRENodeVector& nodes, const TRENode& relativeTo);

class RV_TGoToAutoCompletionController : public QOObject {
    QO_CLASS(RV_TGoToAutoCompletionController, QOObject)
public:
    using UpdatePathHandler = std::function<void()>;
    // Given the only candidate's name, or "" when there are several; answers the name chosen, or
    // "" for none.
    using AutoCompleteHandler = std::function<TString(const TString&)>;
    // The node the path stands for (possibly nil) and the leftover last component (possibly "").
    using CompletionHandler = std::function<void(const TRENode&, const TString&)>;

    RV_TGoToAutoCompletionController* init() { return this; }

    // Starts a completion of the path and returns at once; does nothing when the controller is
    // quit, a completion is under way, or the path is only white space. Main thread.
    void
    autoCompletePath_relativeToNode_allowLeftoverLastPathComponent_updatePathHandler_autoCompleteHandler_completionHandler(
        const TString& path, const TRENode& relativeTo, bool allowLeftoverLastPathComponent,
        UpdatePathHandler updatePathHandler, AutoCompleteHandler autoCompleteHandler,
        CompletionHandler completionHandler);
    // Marks the controller quit and lets go of the function objects. Main thread (and the
    // controller's own destruction).
    void quit();
    // Whether a copy of this controller may serve the path.
    bool canReuseControllerWithPath(const TString& path) const;
    // A new controller (owned by the caller) with this one's path, adjusted path, node chain,
    // validity and both candidate lists; not quit, not completing, without function objects.
    RV_TGoToAutoCompletionController* copyWithZone(void* zone) const;
    QOObject* copy() const override { return copyWithZone(nullptr); }

    // -- Reads, each under the lock.
    TString pathToCompleteStr() const;
    TString adjustedPathToCompleteStr() const;
    bool adjustedPathToCompleteIsValid() const;
    TRENodeVector nodesInPath() const;
    std::vector<TCompletionNodeAndNames> completionNodesAndNames() const;
    std::vector<TCompletionNodeAndNames> filteredSortedCompletionNodesAndNames() const;
    bool isAutoCompleting() const;
    bool isQuit() const;
    void setIsAutoCompleting(bool autoCompleting);

    // The names of the filtered candidates, in list order (an autoreleased array of strings). The
    // word is not consulted: the list was filtered by the partial word when it was built.
    QOArray* completionNamesForPartialWord(const TString& word) const;
    // The entries whose name or file-system name begins with the word (case ignored), folders
    // only when they can be browsed, ordered by name with the system-locale collator.
    static std::vector<TCompletionNodeAndNames>
    _filterCompletionNodesAndNames_withPartialWord(const std::vector<TCompletionNodeAndNames>& entries,
                                                   const TString& partialWord);

    // The same, with the file-system names of the entries' nodes already read (one per entry, in
    // their order; null, or another count, reads them from the nodes).
    static std::vector<TCompletionNodeAndNames>
    _filterCompletionNodesAndNames_withPartialWord(const std::vector<TCompletionNodeAndNames>& entries,
                                                   const TString& partialWord,
                                                   const std::vector<TString>* fileNames);

    // -- Tests: how many candidate lists were built from listed children in this process.
    static uint64_t CandidateListsBuiltForTesting();

protected:
    ~RV_TGoToAutoCompletionController() override;

private:
    struct TPass;
    struct TDispatch;
    using TSwitcherRef = std::shared_ptr<TSelectorValueSwitcher<bool>>;

    bool _canReuseControllerWithPath(const TString& path) const;
    static void RunPass(TPass& pass);
    void _dispatchCompletion(TDispatch& dispatch);

    mutable TSpinLock _lock;
    TString _pathToCompleteStr;
    TString _adjustedPathToCompleteStr;
    TRENodeVector _nodesInPath;
    bool _adjustedPathToCompleteIsValid = false;
    bool _isAutoCompleting = false;
    bool _isQuit = false;
    std::vector<TCompletionNodeAndNames> _completionNodesAndNames;
    std::vector<TCompletionNodeAndNames> _filteredSortedCompletionNodesAndNames;
    UpdatePathHandler _updatePathHandler;
    AutoCompleteHandler _autoCompleteHandler;
    CompletionHandler _completionHandler;

    static std::atomic<uint64_t> sCandidateListsBuilt;
};
