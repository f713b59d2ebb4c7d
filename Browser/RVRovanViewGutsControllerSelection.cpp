// The guts' answers to the host's two main questions (which folder is shown, what the user chose),
// the host's preselection by URL, and the opening of the selection, deferred while cloud
// placeholders download.
#include "Browser/RVBrowserOverlayStackViewController.h"
#include "Browser/RVContainerController.h"
#include "Browser/RVRovanViewDelegateSend.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TBrowserViewController.h"
#include "Browser/RV_TMediaBrowserViewController.h"
#include "Cloud/CloudLibraryBinding.h"
#include "Cloud/RV_TNimbraAccountManager.h"
#include "Nodes/TCustomNode.h"
#include "Nodes/TNodeResolver.h"
#include "Nodes/TRENodeFactory.h"
#include "Operations/TNodeOperations.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOURL.h"
#include "Public/RVRovanView.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRunSoon.h"

namespace Sel = RVRovanViewDelegateSelectors;

namespace {

TRENodeVector SelectedNodesInFocus(RV_TBrowserViewController* browser) {
    TRENodeVector nodes;
    if (browser) browser->getSelectedNodesInFocus_upTo(nodes, UINT64_MAX);
    return nodes;
}

bool IsFileURL(QOURL* url) { return url && url->isFileURL(); }

} // namespace

void RVRovanViewGutsController::setTargetPath(const TRENodeVector& path) {
    // Whether a folder can be made follows the target node.
    willChangeValueForKey(QOSTR("canCreateNewFolder"));
    _targetPath = path;
    didChangeValueForKey(QOSTR("canCreateNewFolder"));
    if (RVBrowserOverlayStackViewController* bars = overlayStackViewController())
        bars->setTargetNode(path.empty() ? TRENode() : path.back());
}

void RVRovanViewGutsController::openLocation_origin(const TRENode& node, int origin) {
    (void)origin;
    setTargetNode(node);
}

void RVRovanViewGutsController::_didResolveNodeNotification(QONotification* note) {
    if (!note) return;
    TRENode unresolved;
    if (auto* object = qo_cast<RVNode>(note->object())) unresolved = TRENode(object);
    TRENode resolved;
    if (auto* info = note->userInfo())
        if (auto* node = qo_cast<RVNode>(info->objectForKey(QOString::stringWithUTF8String("RVNodeResolvedNodeKey"))))
            resolved = TRENode(node);
    _replaceUnresolvedTarget_withTarget(unresolved, resolved);
}

void RVRovanViewGutsController::_replaceUnresolvedTarget_withTarget(const TRENode& unresolved,
                                                                    const TRENode& resolved) {
    if (auto* container = activeContainer()) container->_replaceUnresolvedTarget_withTarget(unresolved, resolved);
}

QOURL* RVRovanViewGutsController::fileURLOrNil(QOURL* url) { return IsFileURL(url) ? url : nullptr; }

QOURL* RVRovanViewGutsController::directoryURL() {
    if (_lastTargetedURL) return _lastTargetedURL.get();
    RV_TBrowserViewController* browser = activeBrowserViewController();
    const TRENodeVector& path = browser ? browser->targetPath() : _targetPath;
    if (path.empty()) return nullptr;
    TRENode node = path.back();
    if ((_resolvesAliases || node.IsSharePoint()) && node.IsAlias()) {
        // Only an answer known at once counts; a later asynchronous result changes nothing here.
        TRENode followed = node.FollowAliasChain(false, TAliasResolutionCallback());
        if (followed) node = followed;
    }
    if (!containerIsCompatibleWithSavePanel(node)) return nullptr;
    TQORef<QOURL> url = node.FilePathURL();
    if (!IsFileURL(url.get())) return nullptr;
    return static_cast<QOURL*>(url->retain()->autorelease());
}

void RVRovanViewGutsController::setRootDirectoryURL(QOURL* url) { setDirectoryURL(url); }

QOURL* RVRovanViewGutsController::defaultDirectoryURL() {
    TQORef<QOURL> url = _initialTargetNode().URL();
    return url ? static_cast<QOURL*>(url->retain()->autorelease()) : nullptr;
}

bool RVRovanViewGutsController::targetingNimbra() {
    RV_TBrowserViewController* browser = activeBrowserViewController();
    RVContainerController* container = activeContainer();
    if (!browser || !container || browser->targetPath().empty()) return false;
    return container->nodeIsInNimbra_allowQueryHits(browser->targetPath().back(), false);
}

void RVRovanViewGutsController::ubiquityIdentityChanged() {
    if (RV_TNimbraAccountManager::userIsSynchingDocuments()) return;
    if (targetingNimbra()) {
        setTargetNode(fallbackTargetNode());
        _forcedReloadIsPending = false;
    }
    // The application's cloud documents node is always the nil node without a cloud account, so
    // there is nothing to reset.
}

QOArray* RVRovanViewGutsController::selectedURLs() {
    RV_TBrowserViewController* browser = activeBrowserViewController();
    if (!browser) return _pendingSelectedURLs.get();
    // The media browser answers its selection itself.
    if (auto* media = qo_cast<RV_TMediaBrowserViewController>(browser)) return media->selectedURLs();
    TRENodeVector nodes = SelectedNodesInFocus(browser);
    QOMutableArray* urls = QOMutableArray::mutableArray();
    if (downloadsUbiquitousContents() && !selectedURLsCanIncludeItemsNeedingDownload()) {
        for (const TRENode& node : nodes)
            if (node.IsVaultineFault()) return urls;
    }
    for (TRENode node : nodes) {
        if (_resolvesAliases && node.IsAlias()) node = _quickFollowAliasChainForNode(node);
        TQORef<QOURL> url = node.FilePathURL();
        if (!IsFileURL(url.get())) continue;
        if (node.IsVaultineFault()) {
            if (TQORef<QOURL> logical = LogicalURLForNode(node)) urls->addObject(logical.get());
        } else {
            urls->addObject(url.get());
        }
    }
    return urls;
}

QOArray* RVRovanViewGutsController::selectedRawURLs() {
    RV_TBrowserViewController* browser = activeBrowserViewController();
    if (!browser) return _pendingSelectedURLs.get();
    QOMutableArray* urls = QOMutableArray::mutableArray();
    for (const TRENode& node : SelectedNodesInFocus(browser)) {
        TQORef<QOURL> url = node.FilePathURL();
        if (IsFileURL(url.get())) urls->addObject(url.get());
    }
    return urls;
}

TRENode RVRovanViewGutsController::_quickFollowAliasChainForNode(const TRENode& node) {
    if (!node) return TRENode();
    TRENode answer;
    if (TCustomNode* custom = TCustomNode::Find(node))
        answer = custom->FollowAliasChain(false, TAliasResolutionCallback());
    else
        TNodeResolver::GetTargetForAliasWithTimeOut(node, false, false, 0.01, answer);
    return answer ? answer : node;
}

void RVRovanViewGutsController::setSelectedURLs(QOArray* urls) {
    if (_forcedReloadIsPending) {
        _pendingSelectedURLs = urls;
        return;
    }
    TRENodeVector toSelect;
    bool firstPending = true;
    const size_t count = urls ? urls->count() : 0;
    auto folderFor = [](const TRENode& node) { return node.IsContainer() ? node : node.GetParent(); };
    for (size_t i = 0; i < count; ++i) {
        auto* url = qo_cast<QOURL>(urls->objectAtIndex(i));
        if (!url) continue;
        if (_canSelectURL(url)) {
            TRENode node(url);
            if (!node) continue;
            if (firstPending) {
                TRENode folder = folderFor(node);
                if (folder != targetNode()) setTargetNode(folder);
                firstPending = false;
            }
            toSelect.push_back(node);
        } else if (firstPending) {
            TRENode node(url);
            if (node && !node.IsInsideTrash()) {
                TRENode folder = folderFor(node);
                if (folder && folder != targetNode()) setTargetNode(folder);
                firstPending = false;
            }
        }
        if (!firstPending && !_allowsMultipleSelection) break;
    }
    if (_expanded)
        if (RV_TBrowserViewController* browser = activeBrowserViewController()) browser->selectNodesNowOrLater(toSelect);
}

bool RVRovanViewGutsController::selectedURLsCanIncludeItemsNeedingDownload() {
    bool answer = false;
    sendToDelegate(Sel::kSelectedURLsCanIncludeItemsNeedingDownload, false,
                   [&](RVRovanViewDelegate& delegate, RVRovanView* view) {
                       answer = delegate.rovanViewSelectedURLsCanIncludeItemsNeedingDownload(view);
                   });
    return answer;
}

bool RVRovanViewGutsController::_canSelectURL(QOURL* url) {
    bool answer = true;
    sendToDelegate(Sel::kCanSelectURL1, true, [&](RVRovanViewDelegate& delegate, RVRovanView* view) {
        answer = delegate.rovanView_canSelectURL(view, url);
    });
    return answer;
}

void RVRovanViewGutsController::openSelection() {
    if (!allSelectedItemsAreDownloadedIfNeeded()) return;
    _pendingSelectionToOpen.clear();
    if (_delegateHandleOpenSelection()) return;
    _goIntoSelectedFolder();
}

bool RVRovanViewGutsController::allSelectedItemsAreDownloadedIfNeeded() {
    TRENodeVector selection = SelectedNodesInFocus(activeBrowserViewController());
    TRENodeVector placeholders;
    if (downloadsUbiquitousContents())
        for (const TRENode& node : selection)
            if (node.IsVaultineFault()) placeholders.push_back(node);
    if (placeholders.empty()) return true;
    _pendingSelectionToOpen = selection;
    TNodeOperations::DownloadFaults(placeholders, false, nullptr);
    return false;
}

void RVRovanViewGutsController::openPendingSelectionIfPossible() {
    if (_pendingSelectionToOpen.empty()) return;
    for (const TRENode& node : _pendingSelectionToOpen)
        if (node.UbiquityDataNotPresent()) return;
    TRENodeVector pending = std::move(_pendingSelectionToOpen);
    _pendingSelectionToOpen.clear();
    RV_TBrowserViewController* browser = activeBrowserViewController();
    TRENodeVector selection = SelectedNodesInFocus(browser);
    TRENodeVector selectable;
    for (const TRENode& node : selection)
        if (canSelectNode(node)) selectable.push_back(node);
    if (selectable.size() != selection.size()) {
        if (browser) browser->setSelectedNodes_byExtendingSelection(selectable, false);
        return;
    }
    if (selection == pending) openSelection();
}

bool RVRovanViewGutsController::_delegateHandleOpenSelection() {
    bool handled = false;
    sendToDelegate(Sel::kOpenSelection, true, [&](RVRovanViewDelegate& delegate, RVRovanView* view) {
        handled = delegate.rovanViewOpenSelection(view);
    });
    return handled;
}

bool RVRovanViewGutsController::_goIntoSelectedFolder() {
    TRENodeVector selection = SelectedNodesInFocus(activeBrowserViewController());
    if (selection.size() != 1) return false;
    const TRENode& node = selection.front();
    if (node.IsContainer() || (node.IsPackage() && _treatsFilePackagesAsDirectories)) {
        setTargetNode(node);
        return true;
    }
    // A symbolic link to a folder goes into that folder.
    if (node.IsSymLink())
        if (TRENode folder =
                node.GetContainerNodeForBrowsingAllowingPackages(false, _treatsFilePackagesAsDirectories)) {
            setTargetNode(folder);
            return true;
        }
    return false;
}

bool RVRovanViewGutsController::_goUpToParentFolder() {
    TRENode parent = targetNode().ParentOriginalNodeToOpen();
    if (!parent) return false;
    setTargetNode(parent);
    return true;
}

void RVRovanViewGutsController::didChangeTarget() {
    _pendingSelectionToOpen.clear();
    if (!delegateRespondsTo(Sel::kDidChangeToDirectoryURL)) return;
    const bool saved = _inDelegateCallback;
    _inDelegateCallback = true;
    QOAutoreleasePool pool;
    QOURL* url = directoryURL();
    sendToDelegate(Sel::kDidChangeToDirectoryURL, false, [&](RVRovanViewDelegate& delegate, RVRovanView* view) {
        delegate.rovanView_didChangeToDirectoryURL(view, url);
    });
    didChangeSelection();
    _inDelegateCallback = saved;
}

void RVRovanViewGutsController::didChangeSelection() {
    sendToDelegate(Sel::kSelectionDidChange, true,
                   [](RVRovanViewDelegate& delegate, RVRovanView* view) { delegate.rovanViewSelectionDidChange(view); });
    TQOWeakPtr<RVRovanViewGutsController> weak(this);
    TRunSoon::Post([weak] {
        if (TQORef<RVRovanViewGutsController> guts = weak.Lock()) guts->openPendingSelectionIfPossible();
    });
}
