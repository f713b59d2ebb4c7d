#include "Commands/RV_TGoToAutoCompletionController.h"

#include "Cloud/NimbraDrivePredicates.h"
#include "Commands/TSmartGoto.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/FileNames.h"
#include "Shared/ICollator.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TRef.h"
#include "Shared/TSelectorValueSwitcher.h"

#include <algorithm>
#include <mutex>
#include <utility>

QO_DEFINE_CLASS(RV_TGoToAutoCompletionController, QOObject)
QO_METHOD(quit, "quit")
QO_END_CLASS

std::atomic<uint64_t> RV_TGoToAutoCompletionController::sCandidateListsBuilt{0};

namespace {

// The platform's value of the default quality-of-service class.
constexpr long kDefaultQOSClass = 0x15;

TString ComponentAt(const QOArray* components, size_t i) {
    if (!components || i >= components->count()) return TString();
    return TString(static_cast<KFStringRef>(components->objectAtIndex(i)));
}

bool IsSlash(const TString& component) {
    return component == "/";
}

// The components as one array again, from position `from` on.
QOArray* ComponentsFrom(const QOArray* components, size_t from) {
    QOMutableArray* rest = QOMutableArray::arrayWithCapacity(components->count());
    for (size_t i = from; i < components->count(); ++i)
        rest->addObject(components->objectAtIndex(i));
    return rest;
}

// A remaining path that the resolution would not read relative to the node before it: one that
// begins with "~" (a home folder) or with white space (trimmed away).
bool ReadsAsRelative(const TString& path) {
    return path.Length() == 0 ||
           (path.GetUniChar(0) != u'~' && !TString::IsWhiteSpaceChar(path.GetUniChar(0)));
}

// Whether a component is "." or "..": then the nodes of the path do not stand one for one for
// its components.
bool HasDotComponent(const QOArray* components) {
    for (size_t i = 0; i < components->count(); ++i) {
        const TString component = ComponentAt(components, i);
        if (component == "." || component == "..") return true;
    }
    return false;
}

// Whether the entries are of the nodes given, one for one in their order.
bool HasNodes(const std::vector<TCompletionNodeAndNames>& entries, const TRENodeVector& nodes) {
    if (entries.size() != nodes.size()) return false;
    for (size_t i = 0; i < entries.size(); ++i)
        if (!(entries[i].fNode == nodes[i])) return false;
    return true;
}

} // namespace

// -- Path utilities -----------------------------------------------------------------------------

bool IsRelativePath(const QOArray* components) {
    const TString first = ComponentAt(components, 0);
    return !IsSlash(first) && first.GetUniChar(0) != u'~';
}

size_t NumberOfValidPathComponents(const QOArray* components) {
    const size_t count = components ? components->count() : 0;
    return count > 1 && IsSlash(ComponentAt(components, count - 1)) ? count - 1 : count;
}

size_t NumberOfValidNodesInPath(const QOArray* components, const TRENodeVector& nodes,
                                const TRENode& relativeTo) {
    if (IsRelativePath(components) && !nodes.empty() &&
        (nodes.front() == relativeTo || nodes.front() == relativeTo.GetSource()))
        return nodes.size() - 1;
    return nodes.size();
}

bool IsPartialPath(const QOArray* components, const TRENodeVector& nodes, const TRENode& relativeTo) {
    const size_t count = components ? components->count() : 0;
    if (nodes.empty() || count == 0 || IsSlash(ComponentAt(components, count - 1))) return false;
    return NumberOfValidNodesInPath(components, nodes, relativeTo) + 1 ==
           NumberOfValidPathComponents(components);
}

// -- The pass and the dispatch ------------------------------------------------------------------

struct RV_TGoToAutoCompletionController::TPass {
    TQORef<RV_TGoToAutoCompletionController> controller;
    TRENode relativeTo;
    bool allowLeftover = false;
    TString path;
    TString remainingPath;
    TRENodeVector nodePrefix;
    std::optional<std::vector<TCompletionNodeAndNames>> reusedCompletionNodesAndNames;
    TRENode previousLastNode;
    TSwitcherRef switcher;
};

struct RV_TGoToAutoCompletionController::TDispatch {
    TRENodeVector nodes;
    std::vector<TCompletionNodeAndNames> filtered;
    bool partial = false;
    bool allowLeftover = false;
    TString partialWord;
    TSwitcherRef switcher;
};

RV_TGoToAutoCompletionController::~RV_TGoToAutoCompletionController() {
    quit();
}

void RV_TGoToAutoCompletionController::
    autoCompletePath_relativeToNode_allowLeftoverLastPathComponent_updatePathHandler_autoCompleteHandler_completionHandler(
        const TString& path, const TRENode& relativeTo, bool allowLeftoverLastPathComponent,
        UpdatePathHandler updatePathHandler, AutoCompleteHandler autoCompleteHandler,
        CompletionHandler completionHandler) {
    {
        std::lock_guard<TSpinLock> guard(_lock);
        if (_isQuit || _isAutoCompleting) return;
    }
    TString trimmed = path;
    trimmed.StripLeadingAndTrailingWhiteSpace();
    if (trimmed.Length() == 0) return;

    // Completing from now on, until the pass and the calls it posts have all let go.
    TQORef<RV_TGoToAutoCompletionController> self(this);
    auto switcher = std::make_shared<TSelectorValueSwitcher<bool>>(
        [self] { return self->isAutoCompleting(); }, [self](bool value) { self->setIsAutoCompleting(value); },
        true);

    QOAutoreleasePool pool;
    TPass pass;
    pass.controller = self;
    pass.relativeTo = relativeTo;
    pass.allowLeftover = allowLeftoverLastPathComponent;
    pass.path = trimmed;
    pass.switcher = std::move(switcher);
    {
        std::lock_guard<TSpinLock> guard(_lock);
        _updatePathHandler = std::move(updatePathHandler);
        _autoCompleteHandler = std::move(autoCompleteHandler);
        _completionHandler = std::move(completionHandler);

        if (_canReuseControllerWithPath(trimmed)) {
            QOArray* components = trimmed.StringRef()->pathComponents();
            QOArray* previous = _pathToCompleteStr.StringRef()->pathComponents();
            QOArray* previousAdjusted = _adjustedPathToCompleteStr.StringRef()->pathComponents();
            const size_t offset = IsRelativePath(components) ? 1 : 0;
            // Nodes are taken over component by component only where they stand one for one.
            const size_t count =
                HasDotComponent(components) || HasDotComponent(previous) ? 0 : components->count();
            size_t i = 0;
            for (; i < count && i + offset < _nodesInPath.size(); ++i) {
                const TString typed = ComponentAt(components, i).AsDecomposedUnicode();
                const bool same =
                    (i < previous->count() && typed == ComponentAt(previous, i).AsDecomposedUnicode()) ||
                    (i < previousAdjusted->count() &&
                     typed == ComponentAt(previousAdjusted, i).AsDecomposedUnicode());
                if (!same) break;
                pass.nodePrefix.push_back(_nodesInPath[i + offset]);
            }
            if (!pass.nodePrefix.empty()) {
                if (offset) pass.nodePrefix.insert(pass.nodePrefix.begin(), _nodesInPath.front());
                if (i < count) pass.remainingPath = PathWithComponents(ComponentsFrom(components, i));
                // The resolution reads a leading "~" as a home folder and trims leading white
                // space: such a remainder is resolved with the whole path instead.
                if (!ReadsAsRelative(pass.remainingPath)) {
                    pass.nodePrefix.clear();
                    pass.remainingPath = TString();
                }
            }
            // A list not built yet (copied while the last pass ran) is built again by the pass.
            if (IsPartialPath(previousAdjusted, _nodesInPath, _nodesInPath.front()) &&
                !_completionNodesAndNames.empty()) {
                pass.reusedCompletionNodesAndNames = std::move(_completionNodesAndNames);
                pass.previousLastNode = _nodesInPath.back();
            }
        }

        _pathToCompleteStr = trimmed;
        _adjustedPathToCompleteStr = TString();
        _adjustedPathToCompleteIsValid = false;
        _nodesInPath.clear();
        _completionNodesAndNames.clear();
        _filteredSortedCompletionNodesAndNames.clear();
    }

    rstd::unique_function<void()> work([pass = std::move(pass)]() mutable { RunPass(pass); });
    CallOnSecondaryThreadHelper(kDefaultQOSClass, std::move(work));
}

void RV_TGoToAutoCompletionController::RunPass(TPass& pass) {
    RV_TGoToAutoCompletionController* const controller = pass.controller.get();
    if (controller->isQuit()) return;

    // 1. The node chain and, for a partial last component, the children of the deepest folder.
    TSmartGoto smartGoto;
    TRENodeVector candidates;
    TSmartGoto::TChildNames candidateNames;
    TRENodeVector nodes;
    if (!pass.nodePrefix.empty()) {
        nodes = pass.nodePrefix;
        if (pass.remainingPath.Length() > 0) {
            TRENodeVector rest =
                smartGoto.NodesInPath(pass.nodePrefix.back(), pass.remainingPath, candidates, candidateNames);
            if (rest.size() >= 2) nodes.insert(nodes.end(), rest.begin() + 1, rest.end());
        }
    } else {
        nodes = smartGoto.NodesInPath(pass.relativeTo, pass.path, candidates, candidateNames);
    }

    // 2. The typed components under the names the nodes show.
    QOAutoreleasePool pool;
    QOArray* typed = pass.path.StringRef()->pathComponents();
    QOMutableArray* adjusted = QOMutableArray::arrayWithCapacity(typed->count());
    adjusted->addObjectsFromArray(typed);
    const size_t offset = IsRelativePath(typed) ? 1 : 0;
    const bool oneNodePerComponent = !HasDotComponent(typed);
    for (size_t i = 1; oneNodePerComponent && i < nodes.size(); ++i) {
        if (i < offset || i - offset >= adjusted->count()) continue;
        const size_t at = i - offset;
        const TString typedComponent = ComponentAt(typed, at);
        TString name = PathNameForNode(nodes[i], false);
        if (GetFileSuffix(name).Length() == 0 && GetFileSuffix(typedComponent).Length() > 0)
            name.Append(GetFileSuffix(nodes[i].RawName()));
        adjusted->replaceObjectAtIndex_withObject(at, name.StringRef());
    }
    const bool partial = IsPartialPath(adjusted, nodes, pass.relativeTo);
    const bool valid = !nodes.empty() && (NumberOfValidNodesInPath(adjusted, nodes, pass.relativeTo) ==
                                              NumberOfValidPathComponents(adjusted) ||
                                          partial);
    const TString adjustedPath = PathWithComponents(adjusted);
    const size_t wordAt = NumberOfValidPathComponents(adjusted);
    TString partialWord = wordAt > 0 ? ComponentAt(adjusted, wordAt - 1) : TString();
    if (wordAt == 1 && IsSlash(partialWord)) partialWord = TString();

    {
        std::lock_guard<TSpinLock> guard(controller->_lock);
        controller->_nodesInPath = nodes;
        controller->_adjustedPathToCompleteStr = adjustedPath;
        controller->_adjustedPathToCompleteIsValid = valid;
    }

    // 3. The update call; the pass waits for it.
    if (controller->isQuit()) return;
    CallOnMainThreadHelper(
        [controller = pass.controller, switcher = pass.switcher] {
            UpdatePathHandler handler;
            {
                std::lock_guard<TSpinLock> guard(controller->_lock);
                handler = controller->_updatePathHandler;
            }
            if (handler) handler();
        },
        false);

    // 4. The candidates of a partial last component.
    if (controller->isQuit()) return;
    TDispatch dispatch;
    if (!nodes.empty() && valid && partial) {
        std::vector<TCompletionNodeAndNames> full;
        // A list made now is made of the names the name match read, and filtered with the
        // file-system names it read; so is a reused one whose nodes are the children listed now,
        // in their order. Any other reads them from its nodes.
        const std::vector<TString>* fileNames = nullptr;
        if (pass.reusedCompletionNodesAndNames && nodes.back() == pass.previousLastNode) {
            full = std::move(*pass.reusedCompletionNodesAndNames);
            if (HasNodes(full, candidates)) fileNames = &candidateNames.fileNames;
        } else {
            full = MakeCompletionNodesAndNames(candidates, candidateNames);
            fileNames = &candidateNames.fileNames;
            sCandidateListsBuilt.fetch_add(1, std::memory_order_relaxed);
        }
        dispatch.filtered = _filterCompletionNodesAndNames_withPartialWord(full, partialWord, fileNames);
        std::lock_guard<TSpinLock> guard(controller->_lock);
        controller->_completionNodesAndNames = std::move(full);
        controller->_filteredSortedCompletionNodesAndNames = dispatch.filtered;
    }

    // 5. The auto-complete and completion calls, posted.
    if (controller->isQuit()) return;
    dispatch.nodes = std::move(nodes);
    dispatch.partial = partial;
    dispatch.allowLeftover = pass.allowLeftover;
    dispatch.partialWord = std::move(partialWord);
    dispatch.switcher = pass.switcher;
    CallOnMainThreadHelper(
        [controller = pass.controller, dispatch = std::move(dispatch)]() mutable {
            controller->_dispatchCompletion(dispatch);
        },
        true);
}

void RV_TGoToAutoCompletionController::_dispatchCompletion(TDispatch& dispatch) {
    AutoCompleteHandler autoComplete;
    CompletionHandler completion;
    {
        std::lock_guard<TSpinLock> guard(_lock);
        autoComplete = _autoCompleteHandler;
        completion = _completionHandler;
    }

    TString chosen;
    if (autoComplete && dispatch.partial && !dispatch.filtered.empty())
        chosen = autoComplete(dispatch.filtered.size() == 1 ? dispatch.filtered.front().fName : TString());
    if (!completion) return;

    TRENode node;
    TString leftover;
    if (chosen.Length() > 0) {
        const auto at = std::lower_bound(dispatch.filtered.begin(), dispatch.filtered.end(), chosen,
                                         [](const TCompletionNodeAndNames& entry, const TString& name) {
                                             return GSystemLocaleCompare()(entry.fName, name) < 0;
                                         });
        if (at != dispatch.filtered.end() && at->fName == chosen) node = at->fNode;
    } else if (!dispatch.partial) {
        if (!dispatch.nodes.empty()) {
            node = dispatch.nodes.back();
            bool noAccess = false;
            if (node.IsContainer() && !node.IsBrowseableAllowingPackages(false, noAccess, true))
                node = TRENode();
        }
    } else if (dispatch.allowLeftover) {
        node = dispatch.nodes.back();
        leftover = dispatch.partialWord;
    }
    if (node && !RV_TUserDefaults::boolForRegID(UDefaults::RegistryID(55)))
        node = MapToUserVisibleCloudLocation(node);
    completion(node, leftover);
}

void RV_TGoToAutoCompletionController::quit() {
    UpdatePathHandler updatePath;
    AutoCompleteHandler autoComplete;
    CompletionHandler completion;
    {
        std::lock_guard<TSpinLock> guard(_lock);
        _isQuit = true;
        updatePath = std::move(_updatePathHandler);
        autoComplete = std::move(_autoCompleteHandler);
        completion = std::move(_completionHandler);
        _updatePathHandler = nullptr;
        _autoCompleteHandler = nullptr;
        _completionHandler = nullptr;
    }
    // The function objects (and what they hold) end here, outside the lock.
}

bool RV_TGoToAutoCompletionController::_canReuseControllerWithPath(const TString& path) const {
    if (path.Length() == 0 || _nodesInPath.empty()) return false;
    QOAutoreleasePool pool;
    const TString first = ComponentAt(path.StringRef()->pathComponents(), 0).AsDecomposedUnicode();
    return first == ComponentAt(_pathToCompleteStr.StringRef()->pathComponents(), 0).AsDecomposedUnicode() ||
           first ==
               ComponentAt(_adjustedPathToCompleteStr.StringRef()->pathComponents(), 0).AsDecomposedUnicode();
}

bool RV_TGoToAutoCompletionController::canReuseControllerWithPath(const TString& path) const {
    TString trimmed = path;
    trimmed.StripLeadingAndTrailingWhiteSpace();
    std::lock_guard<TSpinLock> guard(_lock);
    return _canReuseControllerWithPath(trimmed);
}

RV_TGoToAutoCompletionController* RV_TGoToAutoCompletionController::copyWithZone(void*) const {
    auto* copy = (new RV_TGoToAutoCompletionController)->init();
    std::lock_guard<TSpinLock> source(_lock);
    std::lock_guard<TSpinLock> target(copy->_lock);
    copy->_pathToCompleteStr = _pathToCompleteStr;
    copy->_adjustedPathToCompleteStr = _adjustedPathToCompleteStr;
    copy->_nodesInPath = _nodesInPath;
    copy->_adjustedPathToCompleteIsValid = _adjustedPathToCompleteIsValid;
    copy->_completionNodesAndNames = _completionNodesAndNames;
    copy->_filteredSortedCompletionNodesAndNames = _filteredSortedCompletionNodesAndNames;
    return copy;
}

// -- Reads ---------------------------------------------------------------------------------------

TString RV_TGoToAutoCompletionController::pathToCompleteStr() const {
    std::lock_guard<TSpinLock> guard(_lock);
    return _pathToCompleteStr;
}

TString RV_TGoToAutoCompletionController::adjustedPathToCompleteStr() const {
    std::lock_guard<TSpinLock> guard(_lock);
    return _adjustedPathToCompleteStr;
}

bool RV_TGoToAutoCompletionController::adjustedPathToCompleteIsValid() const {
    std::lock_guard<TSpinLock> guard(_lock);
    return _adjustedPathToCompleteIsValid;
}

TRENodeVector RV_TGoToAutoCompletionController::nodesInPath() const {
    std::lock_guard<TSpinLock> guard(_lock);
    return _nodesInPath;
}

std::vector<TCompletionNodeAndNames> RV_TGoToAutoCompletionController::completionNodesAndNames() const {
    std::lock_guard<TSpinLock> guard(_lock);
    return _completionNodesAndNames;
}

std::vector<TCompletionNodeAndNames>
RV_TGoToAutoCompletionController::filteredSortedCompletionNodesAndNames() const {
    std::lock_guard<TSpinLock> guard(_lock);
    return _filteredSortedCompletionNodesAndNames;
}

bool RV_TGoToAutoCompletionController::isAutoCompleting() const {
    std::lock_guard<TSpinLock> guard(_lock);
    return _isAutoCompleting;
}

bool RV_TGoToAutoCompletionController::isQuit() const {
    std::lock_guard<TSpinLock> guard(_lock);
    return _isQuit;
}

void RV_TGoToAutoCompletionController::setIsAutoCompleting(bool autoCompleting) {
    std::lock_guard<TSpinLock> guard(_lock);
    _isAutoCompleting = autoCompleting;
}

QOArray* RV_TGoToAutoCompletionController::completionNamesForPartialWord(const TString&) const {
    std::vector<TString> names;
    {
        std::lock_guard<TSpinLock> guard(_lock);
        names.reserve(_filteredSortedCompletionNodesAndNames.size());
        for (const TCompletionNodeAndNames& entry : _filteredSortedCompletionNodesAndNames)
            names.push_back(entry.fName);
    }
    return AsQOArray(names);
}

std::vector<TCompletionNodeAndNames>
RV_TGoToAutoCompletionController::_filterCompletionNodesAndNames_withPartialWord(
    const std::vector<TCompletionNodeAndNames>& entries, const TString& partialWord) {
    return _filterCompletionNodesAndNames_withPartialWord(entries, partialWord, nullptr);
}

std::vector<TCompletionNodeAndNames>
RV_TGoToAutoCompletionController::_filterCompletionNodesAndNames_withPartialWord(
    const std::vector<TCompletionNodeAndNames>& entries, const TString& partialWord,
    const std::vector<TString>* fileNames) {
    const TString word = partialWord.AsDecomposedUnicode();
    const std::u16string_view wordUnits = word.StringRef()->view();
    const TSystemLocaleCollator& collator = GSystemLocaleCompare();
    const bool fileNamesRead = fileNames && fileNames->size() == entries.size();
    std::vector<TCompletionNodeAndNames> kept;
    for (size_t i = 0; i < entries.size(); ++i) {
        const TCompletionNodeAndNames& entry = entries[i];
        if (!NameBeginsWith(entry.fDecomposedName.StringRef()->view(), wordUnits, false) &&
            !NameBeginsWith((fileNamesRead ? (*fileNames)[i] : entry.fNode.RawName()).StringRef()->view(),
                            wordUnits, false))
            continue;
        bool noAccess = false;
        if (entry.fNode.IsContainer() && !entry.fNode.IsBrowseableAllowingPackages(true, noAccess, true))
            continue;
        kept.push_back(entry);
    }
    SortByCollator(kept.begin(), kept.end(), collator,
                   [](const TCompletionNodeAndNames& entry) -> const TString& { return entry.fName; });
    return kept;
}

uint64_t RV_TGoToAutoCompletionController::CandidateListsBuiltForTesting() {
    return sCandidateListsBuilt.load(std::memory_order_relaxed);
}
