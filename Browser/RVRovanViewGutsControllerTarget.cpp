// The guts controller's targeting: the first target, the mapping of requested nodes, retargeting
// and the view style rules of the media browser.
#include "Browser/RVRovanViewGutsController.h"

#include "Browser/RVContainerController.h"
#include "Platform/Toolkit/QOSearchField.h"
#include "Nodes/TMDQueryAliasNode.h"
#include "Browser/RVBrowserOverlayStackViewController.h"
#include "Browser/RV_TWindowHistory.h"
#include "Browser/RVRovanViewDelegateSend.h"
#include "Browser/RV_TBrowserContainerController.h"
#include "Browser/RV_TBrowserViewController.h"
#include "Browser/RV_TViewOptionsSettingsController.h"
#include "Platform/Object/QOValue.h"
#include "Shared/TRef.h"
#include "Browser/RV_TStandardViewSettings.h"
#include "Cloud/CloudLibraryBinding.h"
#include "Cloud/NimbraDrivePredicates.h"
#include "Cloud/TDocumentContainerNode.h"
#include "Nodes/NewTargetPathForNode.h"
#include "Nodes/TNimbraNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Nodes/TAliasResolutionCallback.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Platform/Toolkit/QOApplication.h"

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {
// The pending and previous styles start as 0 in the guts' fields; both stand for no style.
bool IsNoStyle(TViewStyle style) {
    return style == 0 || style == TViewStyle('none');
}

int (*sFirstTargetStatus)(const TString& path) = nullptr;
TRENode (*sFirstTargetNodeMaker)(QOURL* url) = nullptr;

int StatusOfPath(const TString& path) {
    if (sFirstTargetStatus) return sFirstTargetStatus(path);
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? 0 : -1;
}

TRENode MakeNodeForURL(QOURL* url) {
    return sFirstTargetNodeMaker ? sFirstTargetNodeMaker(url) : TRENode(url);
}

// What a background query of the first target answers. The waiting side and the background work
// own it jointly: an answer arriving after the wait gave up lands here and is dropped with it.
template <class T> struct TFirstTargetSlot {
    std::mutex lock;
    std::condition_variable signal;
    bool done = false;
    T value{};
};

// Runs `work` on the global queue of the default quality of service and waits at most `seconds`
// for its answer; nothing when the wait times out.
template <class T, class Work> std::optional<T> AnswerWithin(double seconds, Work&& work) {
    auto slot = std::make_shared<TFirstTargetSlot<T>>();
    QODispatchQueue::globalQueue(kQOQoSClassDefault)->async([slot, work = std::forward<Work>(work)]() mutable {
        T value = work();
        std::lock_guard<std::mutex> guard(slot->lock);
        slot->value = std::move(value);
        slot->done = true;
        slot->signal.notify_all();
    });
    std::unique_lock<std::mutex> guard(slot->lock);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    if (!slot->signal.wait_until(guard, deadline, [&] { return slot->done; })) return std::nullopt;
    return std::move(slot->value);
}

// The node of the default directory, when its folder answers quickly: the status query within
// 30 ms, then the node within 5 s.
TRENode QuickNodeForURL(QOURL* url) {
    QOString* path = url->path();
    if (!path) return TRENode();
    const TString posixPath(path->UTF8String());
    const std::optional<int> status = AnswerWithin<int>(0.030, [posixPath] { return StatusOfPath(posixPath); });
    if (!status || *status != 0) return TRENode();
    TQORef<QOURL> held(url);
    const std::optional<TRENode> node =
        AnswerWithin<TRENode>(5.0, [held] { return MakeNodeForURL(held.get()); });
    return node ? *node : TRENode();
}
void PostDidResolve(const TRENode& alias, const TRENode& resolved) {
    QOAutoreleasePool pool;
    RVNode* object = RVNode::nodeFromNodeRef(alias.GetNodeRef());
    QODictionary* info = nullptr;
    if (resolved && resolved.IsContainer()) {
        RVNode* target = RVNode::nodeFromNodeRef(resolved.GetNodeRef());
        info = QODictionary::dictionaryWithObject_forKey(target, QOSTR("RVNodeResolvedNodeKey"));
    }
    QONotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
        QOSTR("RVNodeDidResolveNotification"), object, info);
}

TAliasResolutionCallback AliasResolutionNotifier() {
    TAliasResolutionCallback callback;
    callback.onResolved = [](const TRENode& alias, const TRENode&, const TRENode& target) {
        PostDidResolve(alias, target);
    };
    callback.onFailed = [](int32_t, const TRENode& alias, const TRENode&) { PostDidResolve(alias, TRENode()); };
    return callback;
}
} // namespace

void RVRovanViewGutsController::setInitialTargetWithOptions(QODictionary* options) {
    QOURL* url = options ? qo_cast<QOURL>(options->objectForKey(QOSTR("defaultDirectory"))) : nullptr;
    TRENodeVector path = _targetPath;
    const TRENode node = url ? QuickNodeForURL(url) : TRENode();
    if (node) {
        path = TRENodeVector({remapIfNeeded_programmatically(node, true)});
    } else if (url) {
        // The slow or missing folder goes the asynchronous road and retargets later.
        setDirectoryURL(url);
    }
    if (path.empty() || !path.back()) path = TRENodeVector({_initialTargetNode()});
    applyTargetPath(path);
}

TRENode RVRovanViewGutsController::fallbackTargetNode() {
    if (TRENode documents = TRENodeFactory::Documents(true)) return documents;
    return TRENodeFactory::StartupDisk();
}

TRENode RVRovanViewGutsController::_initialTargetNode() const {
    return fallbackTargetNode();
}

TRENode RVRovanViewGutsController::remapIfNeeded(const TRENode& node) {
    return remapIfNeeded_programmatically(node, false);
}

TRENode RVRovanViewGutsController::remapIfNeeded_programmatically(const TRENode& node, bool programmatically) {
    if (!node) return node;
    if (node.IsInsideTrash()) return TRENodeFactory::Home();
    TRENode shown = node.PresentationNode();
    if (!shown) shown = node;
    if (programmatically) shown = TDocumentContainerNode::RemapToUserVisibleLocation(shown);
    if (RVStandardViewSettingsSeams::NodeIsInOriginalNimbra(shown)) {
        if (!VTContainerClass()) return _initialTargetNode();
        const TRENode vaultine = TRENodeFactory::LiveVaultine();
        if (vaultine && shown == vaultine) return TNimbraNode::LiveNimbraNode();
        if (UseStorlinkFramework() && !SLItemManagerClass()) return _initialTargetNode();
        if (!OriginalNimbraNodeIsUserVisible(shown)) return TNimbraNode::LiveNimbraNode();
    }
    return shown;
}

void RVRovanViewGutsController::setTargetNode(const TRENode& node) {
    setTargetNode_withViewStyle(node, viewStyle());
}

void RVRovanViewGutsController::setTargetNode_withViewStyle(const TRENode& requested, TViewStyle style) {
    if (!requested) {
        QOApp->beep();
        return;
    }
    TRENode node = remapIfNeeded(requested);
    // A symbolic link to a folder is browsed as that folder (a link resolves at once); a link to
    // anything else stays itself, selected in its folder below.
    if (node.IsSymLink())
        if (TRENode folder =
                node.GetContainerNodeForBrowsingAllowingPackages(false, _treatsFilePackagesAsDirectories))
            node = folder;
    if (node.NodeIsAll(kNodeIsAlias) && !node.NodeIsAll(kNodeIsQuery)) {
        // Resolved in the background; the outcome is posted as "RVNodeDidResolveNotification"
        // with the alias's node object, which _didResolveNodeNotification: hears.
        node = node.GetOpenNodeAsync(true, AliasResolutionNotifier());
    }
    TRENode select;
    if (node && !node.IsContainer() && !node.IsPackage() && !node.NodeIsAll(kNodeIsPlaceholderAliasTarget)) {
        if (TRENode parent = node.GetParent()) {
            select = node;
            node = parent;
        }
    }
    if (!select && targetNode() == node && !_forcedReloadIsPending) return;
    TRENodeVector path;
    if (RVContainerController::_isMediaBrowserNode(requested))
        path = TRENodeVector({requested});
    else {
        path = NewTargetPathForNode(node, _targetPath);
        if (RVContainerController* container = activeContainer()) path = container->reduceRootedPath(path);
    }
    if (path.empty()) {
        QOApp->beep();
        return;
    }
    // A collapsed panel without a browser is not handled apart: the guts are shown first.
    if (!isShowing()) windowOrderedIn();
    setTargetPath_withViewStyle(path, style);
    _pendingSelection = select ? TRENodeVector({select}) : TRENodeVector();
    if (select) {
        RVContainerController* container = activeContainer();
        if (RV_TBrowserViewController* browser = container ? container->browserViewController() : nullptr)
            browser->selectNodesNowOrLater(_pendingSelection);
    }
}

TViewStyle RVRovanViewGutsController::_convertViewStyle_forTargetPath(TViewStyle style, const TRENodeVector& path) {
    if (IsNoStyle(style)) style = viewStyle();
    const bool inMediaBrowser = RVContainerController::_isMediaBrowserInTargetPath(path);
    if (inMediaBrowser && style != TViewStyle('medv')) {
        _previousViewStyle = viewStyle();
        style = 'medv';
    } else if (!inMediaBrowser && style == TViewStyle('medv')) {
        style = (IsNoStyle(_previousViewStyle) || _previousViewStyle == TViewStyle('medv'))
                    ? TViewStyle('Nlsv')
                    : _previousViewStyle;
    }
    if (inMediaBrowser) _changeMediaBrowserTypeTo(RVContainerController::_mediaBrowserTypeForTargetPath(path));
    return style;
}

QOClass* RVRovanViewGutsController::browserContainerClass() const {
    return RVContainerController::Class();
}

void RVRovanViewGutsController::setTargetPath_withViewStyle(const TRENodeVector& path, TViewStyle style) {
    _internalSetTargetPath_withViewStyle(path, style);
}

void RVRovanViewGutsController::_internalSetTargetPath_withViewStyle(const TRENodeVector& path, TViewStyle style) {
    _pendingViewStyle = 'none';
    const TViewStyle converted = _convertViewStyle_forTargetPath(style, path);
    RVContainerController* container = activeContainer();
    const bool sameTarget = container && !path.empty() && !_targetPath.empty() && path.back() == _targetPath.back();
    if (sameTarget && !_forcedReloadIsPending && container->viewStyle() == converted) return;
    const bool updating = _updatingTargetPath;
    _updatingTargetPath = true;
    // The selection survives a reload of the same folder.
    TRENodeVector keptSelection;
    RV_TBrowserViewController* browser = activeBrowserViewController();
    if (sameTarget && browser) browser->getSelectedNodesInFocus_upTo(keptSelection, UINT64_MAX);
    if (browser && container && container->history())
        container->history()->updateCurrentEntryWindowState(windowState());
    const TRENode oldSearchTarget = container ? container->searchTarget() : TRENode();
    applyTargetPath(path);
    _lastTargetedURL = nullptr;
    if (oldSearchTarget && (!container || container->searchTarget() != oldSearchTarget) &&
        std::find(path.begin(), path.end(), oldSearchTarget) == path.end()) {
        if (TMDQueryAliasNode* query = TMDQueryAliasNode::ForNode(oldSearchTarget)) query->CloseQuery();
    }
    if (container) {
        TQORef<RVContainerController> keep(container);
        container->forceSetTargetPath_withViewStyle(path, converted);
        // The unsaved search guard holds the retarget until its sheet is answered: the guts keep
        // what the container shows, so that the same place asked for again is asked for again.
        if (container->smartDiscardSearchAction() != 0 && container->targetPath() != path)
            applyTargetPath(container->targetPath());
    } else if (isShowing() && !path.empty()) {
        container = makeContainer(path, converted);
    } else {
        _pendingViewStyle = converted;
    }
    didChangeTarget();
    if ((container = activeContainer())) {
        container->addCurrentTargetPathToHistory();
        adjustTopBar();
        // A search typed in the field keeps its text; any other target clears it.
        if (!container->searchTarget())
            if (RVBrowserOverlayStackViewController* bars = overlayStackViewController())
                if (QOSearchField* field = bars->searchField()) field->setStringValue(QOString::emptyString());
        if (RV_TBrowserViewController* shown = activeBrowserViewController())
            if (!keptSelection.empty()) shown->selectNodesNowOrLater(keptSelection);
    }
    _updatingTargetPath = updating;
}

RVContainerController* RVRovanViewGutsController::makeContainer(const TRENodeVector& path, TViewStyle style) {
    QOAutoreleasePool pool;
    const QOObject* keys[] = {QOSTR("ViewStyle"), QOSTR("MediaBrowserShownTypes")};
    const QOObject* values[] = {MapClassIDToViewStyleString(style),
                                QONumber::numberWithLongLong(static_cast<int64_t>(_mediaBrowserShownTypes))};
    QODictionary* state = QODictionary::dictionaryWithObjects_forKeys_count(values, keys, 2);
    QOClass* cls = browserContainerClass();
    RVBrowserOverlayStackViewController* bars = overlayStackViewController();
    RV_TContainerLayoutManager* layoutManager = bars ? bars->configureContainerLayoutManager(view()) : nullptr;
    QOObject* made = cls ? cls->createInstance() : nullptr;
    auto* fresh = made ? static_qo_cast<RV_TBrowserContainerController>(made) : nullptr;
    if (!fresh) return nullptr;
    TAutoRef<RV_TBrowserContainerController*> owned(
        fresh->initWithWindowState_targetPath_containerLayoutManager_containerDelegate(state, path, layoutManager, this));
    auto* container = qo_cast<RVContainerController>(owned.get());
    if (!container) {
        // A class that is no guts container cannot be driven from here: its browser view and
        // observers go before it does.
        if (owned) owned->aboutToTearDown();
        return nullptr;
    }
    setActiveContainer(container);
    container->finishedInstallingContainer();
    TQOWeakPtr<RVRovanViewGutsController> weakSelf(this);
    _historyBeginsNowToken = TRunAfter::PostDetails(1.0, true, [weakSelf] {
        if (RVRovanViewGutsController* guts = weakSelf.Lock()) guts->historyBeginsNow();
    });
    if (RV_TNodeViewSettings* settings = RV_TViewOptionsSettingsController::sharedController()->targetedViewOptionsSettings())
        container->setViewSettings(settings);
    if (_pendingSelectFirstKeyView) {
        _pendingSelectFirstKeyView = false;
        if (RV_TBrowserViewController* browser = activeBrowserViewController()) browser->makeBrowserViewFirstResponder();
    }
    return activeContainer();
}

void RVRovanViewGutsController::applyTargetPath(const TRENodeVector& path) {
    // Stores the path as it stands; whether a folder can be made follows the target node.
    willChangeValueForKey(QOSTR("canCreateNewFolder"));
    _targetPath = path;
    didChangeValueForKey(QOSTR("canCreateNewFolder"));
    if (RVBrowserOverlayStackViewController* bars = overlayStackViewController())
        bars->setTargetNode(path.empty() ? TRENode() : path.back());
}

void RVRovanViewGutsController::historyBeginsNow() {
    if (RVContainerController* container = activeContainer()) container->resetHistory();
    adjustBackForwardSegments();
}

void RVRovanViewGutsController::adjustBackForwardSegments() {
    if (RVBrowserOverlayStackViewController* bars = overlayStackViewController())
        bars->adjustBackForwardSegments(activeContainer());
}

void RVRovanViewGutsController::adjustTopBar() {
    adjustBackForwardSegments();
}

TViewStyle RVRovanViewGutsController::viewStyle() const {
    if (!IsNoStyle(_pendingViewStyle)) return _pendingViewStyle;
    if (RVContainerController* container = activeContainer()) return container->viewStyle();
    return TViewStyle('clmv');
}

void RVRovanViewGutsController::setPendingViewStyle(TViewStyle style) {
    _pendingViewStyle = style;
}

bool RVRovanViewGutsController::viewSwitcherEnabled() const {
    const TViewStyle style = viewStyle();
    return !IsNoStyle(style) && style != TViewStyle('medv');
}

bool RVRovanViewGutsController::arrangeByEnabled() const {
    return viewSwitcherEnabled();
}

void RVRovanViewGutsController::_changeMediaBrowserTypeTo(uint64_t type) {
    if (RVBrowserOverlayStackViewController* bars = overlayStackViewController())
        if (QOSearchField* field = bars->searchField()) field->setStringValue(QOString::emptyString());
    _QONavSaveMediaBrowserType(type);
}

void RVRovanViewGutsController::_notifyDelegateViewStyleChanged() {
    sendToDelegate(RVRovanViewDelegateSelectors::kViewStyleChanged, false,
                   [](RVRovanViewDelegate& delegate, RVRovanView* view) { delegate.rovanViewViewStyleChanged(view); });
}

void RVRovanViewGutsController::SetFirstTargetStatusForTesting(int (*status)(const TString& path)) {
    sFirstTargetStatus = status;
}

void RVRovanViewGutsController::SetFirstTargetNodeMakerForTesting(TRENode (*make)(QOURL* url)) {
    sFirstTargetNodeMaker = make;
}
