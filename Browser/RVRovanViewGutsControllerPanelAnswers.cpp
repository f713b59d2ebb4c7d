// The guts' enable and select answers: whether an item may be selected, drawn dimmed or
// disabled, the save panel's rule for cloud library folders, and the cache of the host's
// asynchronous enable answers (asked per prefetch batch, answered on any thread, applied only for
// the generation they were asked in, and followed by one node-changed event per item whose
// answer changed).
#include "Browser/RVRovanViewDelegateSend.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TBaseBrowserViewController.h"
#include "Browser/RV_TBrowserViewController.h"
#include "Cloud/CloudLibraryBinding.h"
#include "Cloud/NimbraDrivePredicates.h"
#include "Cloud/NimbraLibraryFolders.h"
#include "Nodes/TCustomNode.h"
#include "Nodes/TNodeEvent.h"
#include "Nodes/TRENodeFactory.h"
#include "Operations/TLaunch.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/RunLoop/QOThread.h"
#include "Platform/Toolkit/QOSavePanel.h"
#include "Public/RVRovanView.h"
#include "Shared/ICollator.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TRunSoon.h"

#include <atomic>
#include <memory>
#include <utility>

namespace Sel = RVRovanViewDelegateSelectors;

namespace {

// The platform's text editor and mail application, by their desktop-entry names.
constexpr const char* kTextEditorBundleID = "com.meridane.texteditor";
constexpr const char* kMailBundleID = "com.meridane.mail";
// The platform's out-of-process open and save panel service.
constexpr const char* kPanelServiceBundleID = "com.meridane.openandsavepanelservice";
// The switch for the batched enable answers. With it off, or outside the panel service,
// panelDisableNode asks the host about one URL at a time and gets the answer inside the send.
constexpr UDefaults::RegistryID kEnableItemsAsyncID = static_cast<UDefaults::RegistryID>(41);
// 'EnSt': the property a node-changed event names when an item's enable state changed.
constexpr uint32_t kEnableStatePropertyCode = 0x456E5374;

// The in-process flag: 0 undecided, 1 in the host's process, 2 inside the panel service.
std::atomic<int> sPanelAnswersInProcess{0};
// The mutex and the identifier below are allocated once and not freed, so a thread still running
// while the process exits cannot meet a destroyed object.
std::mutex& PanelServiceIdentifierLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
TString& PanelServiceIdentifierSetting() {
    static auto* identifier = new TString(kPanelServiceBundleID);
    return *identifier;
}

// The parent a node-changed event about an enable state goes to: the node-services library's own
// parent for a search hit (its browsing parent is the search), else the browsing parent.
TRENode EnableStateEventParent(const TRENode& node) {
    if (node.NodeIsAll(kNodeIsSearchHit)) return TRENode(GetNodeParent(node.GetNodeRef()), true);
    return node.GetParent();
}

// One 'EnSt' node-changed event per node whose answer changed (main thread).
void SendEnableStateChanges(const TRENodeVector& changed) {
    for (const TRENode& node : changed) {
        const TRENode parent = EnableStateEventParent(node);
        // Without a parent there is nobody to address the event to, so the change stays in the
        // cache and no event goes out for this node.
        if (!parent) continue;
        TNodeEventHandler::SendNodeEvent(TNodeEvent(parent, node, kNodeEventChildChanged, kEnableStatePropertyCode));
    }
}

// Gives an empty string for a null URL or one without an extension, so the host's method and the
// item records get a string instead of null.
QOString* PathExtensionOfURL(QOURL* url) {
    QOString* text = url ? url->pathExtension() : nullptr;
    return text ? text : QOString::stringWithUTF8String("");
}

QOString* PathExtensionOfName(const TString& name) {
    QOString* text = name.StringRef() ? name.StringRef()->pathExtension() : nullptr;
    return text ? text : QOString::stringWithUTF8String("");
}

} // namespace

// Whether the item may be part of the selection. The node's own dimming decides first; after that
// exactly one rule is asked, the most detailed select method the host implements, or _canSelectURL
// when it has neither. refreshContents runs this again over the current selection.
bool RVRovanViewGutsController::canSelectNode(const TRENode& node) {
    if (!node || node.IsDimmed()) return false;
    QOAutoreleasePool pool;
    TQORef<QOURL> url = node.URL();
    bool answer = true;
    // A symbolic link to a folder is a folder to the host (its URL stays the link's).
    const bool container =
        node.IsContainer() ||
        (node.IsSymLink() && node.GetContainerNodeForBrowsingAllowingPackages(false, false));
    // The longer method comes first because a host may implement both, and its answer is then
    // final. The answer starts as true, so an item stays selectable if the send does not reach the
    // host.
    if (delegateRespondsTo(Sel::kCanSelectURL7)) {
        QOString* extension = PathExtensionOfName(node.RawName());
        TString type = node.GetTypeIdentifier(false);
        sendToDelegate(Sel::kCanSelectURL7, true, [&](RVRovanViewDelegate& delegate, RVRovanView* view) {
            answer =
                delegate
                    .rovanView_canSelectURL_itemIsContainer_itemIsPackage_pathExtension_itemStrataType_typeIdentifier(
                        view, url.get(), container, node.IsPackage(), extension, node.GetType(),
                        const_cast<QOString*>(type.StringRef()));
        });
        return answer;
    }
    if (delegateRespondsTo(Sel::kCanSelectURL4)) {
        sendToDelegate(Sel::kCanSelectURL4, true, [&](RVRovanViewDelegate& delegate, RVRovanView* view) {
            answer = delegate.rovanView_canSelectURL_itemIsContainer_itemIsPackage(view, url.get(), container,
                                                                                   node.IsPackage());
        });
        return answer;
    }
    return _canSelectURL(url.get());
}

// The drawing side of the enable rule. The order matters: the node's own dimming wins, sharing
// nodes are then left undimmed without asking the host, and only then is an answer looked up or
// requested for the node or its alias target.
bool RVRovanViewGutsController::nodeIsDimmed(const TRENode& node) {
    if (node.IsDimmed()) return true;
    if (!node || node.IsSharedServer() || node.IsSharePoint() || node.IsSharedNeighborhood()) return false;
    TRENode judged = node;
    // An alias is judged by what it points to, so its enable state is cached under the target. A
    // search hit is judged as itself.
    if ((_resolvesAliases || node.IsContainer()) && node.IsAlias() && !node.NodeIsAll(kNodeIsSearchHit))
        judged = _quickFollowAliasChainForNode(node);
    // A known answer was asked with the node's URL: the URL need not be made again.
    const int known = knownAsyncEnableState(judged);
    // The cached value holds the host's answer alone, so the save panel's cloud folder rule has to
    // be applied again here. A folder the host enabled is still dimmed when its apps cannot open
    // the extension being saved.
    if (known >= 0) return !containerIsCompatibleWithSavePanel(judged) || known == kTriStateOff;
    if (judged.URL()) return panelDisableNode(judged);
    // With no URL there is nothing to put to the host: a container stays undimmed so it can still
    // be opened, and anything else is dimmed.
    return !judged.IsContainer();
}

// Reads the cache without adding to it or sending anything. The result is -1 when the asynchronous
// way is not in use, when the node has no entry, and when its answer is still pending; callers
// test for zero or more.
int RVRovanViewGutsController::knownAsyncEnableState(const TRENode& node) {
    if (!shouldRequestEnableStatesAsync() || !delegateRespondsTo(Sel::kShouldEnableItems)) return -1;
    std::lock_guard<std::mutex> hold(_enableStatesCacheLock);
    auto found = _enableStatesCache.find(node);
    if (found == _enableStatesCache.end() || found->second == kTriStateNotSet) return -1;
    return found->second;
}

// Anything but a stored "on" disables. That covers an entry that has vanished, since another
// thread may invalidate the cache between the host's answer and this read.
bool RVRovanViewGutsController::enableStateDisables(const TRENode& node) {
    std::lock_guard<std::mutex> hold(_enableStatesCacheLock);
    auto found = _enableStatesCache.find(node);
    return found == _enableStatesCache.end() || found->second != kTriStateOn;
}

// Returns true when the item must be disabled. The cloud folder rule is applied first, then either
// the cached asynchronous answer or one synchronous question to the host. If the host implements
// none of the synchronous enable methods, the item is enabled.
bool RVRovanViewGutsController::panelDisableNode(const TRENode& node) {
    if (!containerIsCompatibleWithSavePanel(node)) return true;
    const bool previousMark = _inDelegateCallback;
    _inDelegateCallback = true;
    // Puts back the earlier value instead of plain false, so a nested call made while the host is
    // being asked does not clear the mark of the outer one. As a destructor it covers each of the
    // returns below.
    struct RestoreMark {
        bool& mark;
        bool previous;
        ~RestoreMark() { mark = previous; }
    } restore{_inDelegateCallback, previousMark};

    if (shouldRequestEnableStatesAsync() && delegateRespondsTo(Sel::kShouldEnableItems)) {
        bool enabled = false;
        // A pending entry counts as found, with enabled false. So the first look at a node sends a
        // request, and further looks before the answer arrives return disabled without sending
        // another.
        if (cachedEnableStateForNode_result(node, enabled)) return !enabled;
        // The miss made a not-yet-known entry: the item stays disabled until its answer comes,
        // unless the host answers inside the send.
        TRENodeVector one;
        one.push_back(node);
        // True means the answers were stored before the send returned, so the cache can be read at
        // once. Otherwise the handler stores them later and posts an event if the item turns out
        // to be enabled.
        if (requestEnableStateForNodes(one)) return enableStateDisables(node);
        return true;
    }

    TQORef<QOURL> url = LogicalURLForNode(node);
    if (!url) return false;
    bool answer = true;
    if (delegateRespondsTo(Sel::kShouldEnableURL7)) {
        QOAutoreleasePool pool;
        QOString* extension = PathExtensionOfURL(url.get());
        TString type = CachedTypeIdentifier(node);
        // The text belongs to the local type string, which therefore has to stay alive until the
        // send below has returned.
        QOString* typeText = type.StringRef() ? const_cast<QOString*>(type.StringRef()) : QOSTR("");
        sendToDelegate(Sel::kShouldEnableURL7, false, [&](RVRovanViewDelegate& delegate, RVRovanView* view) {
            answer = delegate
                         .rovanView_shouldEnableURL_itemIsContainer_itemIsPackage_pathExtension_itemStrataType_typeIdentifier(
                             view, url.get(), node.IsContainer(), node.IsPackage(), extension, node.GetType(), typeText);
        });
    } else if (delegateRespondsTo(Sel::kShouldEnableURL4)) {
        sendToDelegate(Sel::kShouldEnableURL4, false, [&](RVRovanViewDelegate& delegate, RVRovanView* view) {
            answer = delegate.rovanView_shouldEnableURL_itemIsContainer_itemIsPackage(view, url.get(), node.IsContainer(),
                                                                                      node.IsPackage());
        });
    } else if (delegateRespondsTo(Sel::kShouldEnableURL1)) {
        sendToDelegate(Sel::kShouldEnableURL1, false, [&](RVRovanViewDelegate& delegate, RVRovanView* view) {
            answer = delegate.rovanView_shouldEnableURL(view, url.get());
        });
    }
    return !answer;
}

// Limits only containers in a save panel. Each unknown counts as compatible: a folder with no
// cloud library node, no extension yet, or no owning apps. One capable owner is enough: with
// owners A and B and extension "txt", the folder is allowed if B opens "txt" although A does not.
bool RVRovanViewGutsController::containerIsCompatibleWithSavePanel(const TRENode& node) {
    if (!node.IsContainer() || !_isSavePanel) return true;
    if (!VTLibraryNodeForContainer(node)) return true;
    const TString extension = extensionForPanel(qo_cast<QOSavePanel>(window()));
    if (extension.Length() == 0) return true;
    const std::vector<TString> owners = AppBundleIDsForCloudContainer(node);
    if (owners.empty()) return true;
    for (const TString& owner : owners)
        if (AppBundleIDCanOpenExtension(owner, extension)) return true;
    return false;
}

// Asks the single-URL method directly, past the cache and the cloud folder rule. The URL counts as
// enabled unless the host says otherwise.
bool RVRovanViewGutsController::urlIsDimmed(QOURL* url) {
    bool enabled = true;
    sendToDelegate(Sel::kShouldEnableURL1, true, [&](RVRovanViewDelegate& delegate, RVRovanView* view) {
        enabled = delegate.rovanView_shouldEnableURL(view, url);
    });
    return !enabled;
}

void RVRovanViewGutsController::clickedOnDisabledNode(const TRENode& node) {
    if (node.NodeIsAll(kNodeIsCloudLibrary)) return;
    TQORef<QOURL> url = ResolveForPreview(node).URL();
    if (!url) return;
    sendToDelegate(Sel::kClickedOnDisabledURL, true, [&](RVRovanViewDelegate& delegate, RVRovanView* view) {
        delegate.rovanView_clickedOnDisabledURL(view, url.get());
    });
}

// Decides whether an item may be opened as a folder. The host is asked only when packages are not
// treated as directories and the node has a file URL; its "show as package" answer is inverted,
// since a package kept closed cannot be browsed.
bool RVRovanViewGutsController::canBrowseNode(const TRENode& node) {
    if (_treatsFilePackagesAsDirectories) return true;
    if (!delegateRespondsTo(Sel::kShowAsPackageForURL)) return true;
    TQORef<QOURL> url = node.URL();
    if (!url || !url->isFileURL()) return true;
    bool keepsClosed = false;
    sendToDelegate(Sel::kShowAsPackageForURL, false, [&](RVRovanViewDelegate& delegate, RVRovanView* view) {
        keepsClosed = delegate.rovanView_showAsPackageForURL(view, url.get());
    });
    return !keepsClosed;
}

TString RVRovanViewGutsController::CachedTypeIdentifier(const TRENode& node) {
    if (!node) return TString();
    // Custom nodes report their own type; the node-services library is queried only for the
    // others.
    if (TCustomNode::Find(node)) return node.GetTypeIdentifier(false);
    // Read from what the library knows; cloud placeholders, which would be read without the
    // option, do not occur while the machine is signed out of the cloud drive.
    KFStringRef value = nullptr;
    const OSStatus status =
        NodeCopyPropertyAsKFString(node.GetNodeRef(), kNodePropertyTypeIdentifier, &value, nullptr, kNodeOptionCachedOnly);
    // The copy call hands over a reference, so it is taken into an owner before the status test
    // and released on each path out.
    TAutoRef<KFStringRef> owned(value);
    if (status != kNodeNoErr || !value) return TString();
    return TString(value);
}

// -- The asynchronous enable answers.

TString RVRovanViewGutsController::panelServiceBundleIdentifier() {
    std::lock_guard<std::mutex> hold(PanelServiceIdentifierLock());
    return PanelServiceIdentifierSetting();
}

// Has to run before the first runningInProcess call to have an effect, because that call stores
// its verdict for the rest of the process. A later change is noticed only after the flag has been
// reset.
void RVRovanViewGutsController::setPanelServiceBundleIdentifier(const TString& identifier) {
    std::lock_guard<std::mutex> hold(PanelServiceIdentifierLock());
    PanelServiceIdentifierSetting() = identifier;
}

// Compares the main bundle's identifier with the panel service's, once, and keeps the result. A
// process without a bundle identifier, or an empty service setting, counts as the host's own
// process.
bool RVRovanViewGutsController::runningInProcess() {
    int decided = sPanelAnswersInProcess.load(std::memory_order_acquire);
    if (decided == 0) {
        QOAutoreleasePool pool;
        QOString* host = QOBundle::mainBundle()->bundleIdentifier();
        const TString service = panelServiceBundleIdentifier();
        const bool inside = host && service.Length() > 0 && TString(static_cast<KFStringRef>(host)) == service;
        int expected = 0;
        // Two threads may get here together. Only the first exchange from 0 succeeds, and the
        // reload makes the loser return the winner's verdict even if the setting changed between
        // their comparisons.
        sPanelAnswersInProcess.compare_exchange_strong(expected, inside ? 2 : 1, std::memory_order_acq_rel);
        decided = sPanelAnswersInProcess.load(std::memory_order_acquire);
    }
    return decided == 1;
}

void RVRovanViewGutsController::ResetInProcessFlagForTesting() {
    sPanelAnswersInProcess.store(0, std::memory_order_release);
}

// Both conditions are needed: running inside the panel service and the default being on. In the
// host's own process the delegate is asked synchronously.
bool RVRovanViewGutsController::shouldRequestEnableStatesAsync() {
    if (runningInProcess()) return false;
    return RV_TUserDefaults::boolForRegID(kEnableItemsAsyncID);
}

// Looks up and reserves in one locked step. On a miss it inserts a pending entry, returns false
// and leaves result untouched, so of several callers racing for the same node just one sees the
// miss and sends the request.
bool RVRovanViewGutsController::cachedEnableStateForNode_result(const TRENode& node, bool& result) {
    std::lock_guard<std::mutex> hold(_enableStatesCacheLock);
    auto [entry, inserted] = _enableStatesCache.try_emplace(node, kTriStateNotSet);
    if (inserted) return false;
    result = entry->second == kTriStateOn;
    return true;
}

// Sends the host one batch for the nodes whose answer is not known. Returns true only if current
// answers were stored before the send came back; false covers a feature that is off, nothing to
// ask, and an answer still to come.
bool RVRovanViewGutsController::requestEnableStateForNodes(const TRENodeVector& nodes) {
    if (!shouldRequestEnableStatesAsync() || !delegateRespondsTo(Sel::kShouldEnableItems)) return false;
    QOAutoreleasePool pool;
    QOMutableArray* records = QOMutableArray::mutableArray();
    TRENodeVector asked;
    {
        std::lock_guard<std::mutex> hold(_enableStatesCacheLock);
        for (const TRENode& node : nodes) {
            auto found = _enableStatesCache.find(node);
            // Only settled answers are skipped. A pending entry must pass, because
            // panelDisableNode reserves its entry just before calling here.
            if (found != _enableStatesCache.end() && found->second != kTriStateNotSet) continue;
            TQORef<QOURL> url = LogicalURLForNode(node);
            if (!url) continue;
            TString type = CachedTypeIdentifier(node);
            TQORef<QODictionary> record = AdoptQORef(RVRovanViewItemRecord::copyRecord(
                url.get(), node.IsContainer(), node.IsPackage(), PathExtensionOfURL(url.get()), node.GetType(),
                type.StringRef()));
            records->addObject(record.get());
            // Records and asked nodes grow together, so answer i belongs to asked[i]. Of five
            // nodes, two already answered and one without a URL leave two records and two asked
            // nodes.
            asked.push_back(node);
        }
    }
    if (asked.empty()) return false;

    // Shared with the handler because the host may keep the handler and call it long after this
    // function has returned.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    int64_t generation = 0;
    {
        // Read under the lock: an invalidation on another thread writes it.
        std::lock_guard<std::mutex> hold(_enableStatesCacheLock);
        generation = _enableStatesGenerationCount;
    }
    // A weak reference keeps a handler held by the host from prolonging the guts' life; an answer
    // that arrives after they are gone is dropped.
    TQOWeakPtr<RVRovanViewGutsController> weakGuts(this);
    RVRovanViewDelegate::EnableItemsCompletionHandler handler =
        [weakGuts, generation, asked, answered](QOArray* answers) {
            TQORef<RVRovanViewGutsController> guts = weakGuts.Lock();
            if (!guts) return;
            TRENodeVector changed;
            {
                std::lock_guard<std::mutex> hold(guts->_enableStatesCacheLock);
                // Compared under the same lock that invalidation takes, so an old answer cannot
                // slip into the emptied cache. A batch asked in generation 3 is discarded whole
                // once invalidateEnableStates has made it 4.
                if (generation != guts->_enableStatesGenerationCount) return;
                const std::vector<std::optional<bool>> read = RVRovanViewEnableAnswers::Read(answers, asked.size());
                for (size_t i = 0; i < asked.size(); ++i) {
                    // An item the host gave no usable answer for is stored as disabled.
                    const bool enabled = read[i].value_or(false);
                    auto [entry, inserted] = guts->_enableStatesCache.try_emplace(asked[i], kTriStateNotSet);
                    (void)inserted;
                    // Pending counts as disabled here, matching what the item showed while
                    // waiting. Pending to off therefore sends no event, while pending to on, or on
                    // to off, does.
                    if ((entry->second == kTriStateOn) != enabled) changed.push_back(asked[i]);
                    entry->second = enabled ? kTriStateOn : kTriStateOff;
                }
                // Set after the entries are written, so a caller that reads true finds the answers
                // in the cache. A discarded batch leaves it false.
                answered->store(true, std::memory_order_release);
            }
            if (!changed.empty() || !QOIsMainThread()) {
                // The guts go back to the main thread with the posted call, so that a last
                // reference taken here is never dropped on the host's thread.
                TRunSoon::Post([changed = std::move(changed), guts = std::move(guts)]() mutable {
                    SendEnableStateChanges(changed);
                    guts = nullptr;
                });
            }
        };
    // The cache lock must be free at this point: the host may call the handler inside the send,
    // and the handler takes that same non-recursive mutex.
    sendToDelegate(Sel::kShouldEnableItems, false, [&](RVRovanViewDelegate& delegate, RVRovanView* view) {
        delegate.rovanView_shouldEnableItems_completionHandler(view, records, handler);
    });
    return answered->load(std::memory_order_acquire);
}

// Callable from any thread. Count and cache change under one lock, so a handler sees either the
// old generation with its entries or the new one with an empty cache, not a mixture.
void RVRovanViewGutsController::invalidateEnableStates() {
    std::lock_guard<std::mutex> hold(_enableStatesCacheLock);
    ++_enableStatesGenerationCount;
    _enableStatesCache.clear();
}

// Makes the panel judge its items afresh, for instance after the host's rules have changed. The
// cache has to be emptied first, or the work below would be done against the old answers.
void RVRovanViewGutsController::refreshContents() {
    invalidateEnableStates();
    RV_TBrowserViewController* browser = activeBrowserViewController();
    if (!browser) return;
    RVContainerController* container = activeContainer();
    const TRENode search = container ? container->searchTarget() : TRENode();
    // A running search gets an event that its child list was updated, sent to the search's custom
    // node. Outside a search the selection is filtered instead, dropping items that canSelectNode
    // now refuses.
    if (search) {
        if (TCustomNode* custom = TCustomNode::Find(search))
            custom->ForwardNodeEvent(TNodeEvent(search, TRENode(), kNodeEventChildListUpdated, 0));
    } else {
        TRENodeVector selected;
        browser->getSelectedNodes(selected);
        TRENodeVector kept;
        for (const TRENode& node : selected)
            if (canSelectNode(node)) kept.push_back(node);
        if (kept.empty() && !selected.empty())
            browser->setSelectedNodes_byExtendingSelection(TRENodeVector(), false);
        else
            browser->setSelectedNodes_byExtendingSelection(kept, false);
    }
    // Runs in both cases and covers the nodes the browser currently has views for, using the same
    // event that a changed asynchronous answer sends.
    for (const TRENode& node : browser->nodesWithViews()) {
        const TRENode parent = node.GetParent();
        // A node without a parent (a volume shown at the top) has no one to tell.
        if (!parent) continue;
        TNodeEventHandler::SendNodeEvent(TNodeEvent(parent, node, kNodeEventChildChanged, kEnableStatePropertyCode));
    }
}

// Returns -1 only for a missing entry. A pending one comes back as kTriStateNotSet, which
// knownAsyncEnableState would report as -1.
int RVRovanViewGutsController::enableStateEntryForTesting(const TRENode& node) {
    std::lock_guard<std::mutex> hold(_enableStatesCacheLock);
    auto found = _enableStatesCache.find(node);
    return found == _enableStatesCache.end() ? -1 : found->second;
}

size_t RVRovanViewGutsController::enableStatesCacheSizeForTesting() {
    std::lock_guard<std::mutex> hold(_enableStatesCacheLock);
    return _enableStatesCache.size();
}

int64_t RVRovanViewGutsController::enableStatesGenerationForTesting() {
    std::lock_guard<std::mutex> hold(_enableStatesCacheLock);
    return _enableStatesGenerationCount;
}

// The extension the document would be saved with, as far as the panel can tell; empty when there
// is no panel, or neither a typed nor a preferred extension.
TString RVRovanViewGutsController::extensionForPanel(QOSavePanel* panel) {
    if (!panel) return TString();
    QOAutoreleasePool pool;
    QOString* name = panel->nameFieldStringValue();
    QOString* typed = name ? name->pathExtension() : nullptr;
    const bool hasTyped = typed && typed->length() > 0;
    if (hasTyped && !panel->isExtensionHidden()) {
        if (!panel->respondsToSelector(QOSel("_isAllowedFileNameExtension:")) ||
            !panel->_isAllowedFileNameExtension(typed))
            return TString(static_cast<KFStringRef>(typed));
    }
    // Not each panel has this method, hence the selector test. With the name "Report.txt", a
    // hidden extension and a preferred "rtf" the result is "rtf"; with no preferred extension it
    // falls back to "txt".
    if (panel->respondsToSelector(QOSel("_preferredFileNameExtension")))
        if (QOString* preferred = panel->_preferredFileNameExtension()) return TString(static_cast<KFStringRef>(preferred));
    return hasTyped ? TString(static_cast<KFStringRef>(typed)) : TString();
}

// Two apps have fixed rules that come before the general lookup: the text editor is refused for
// "pdf" and "ps", and the mail application for each extension.
bool RVRovanViewGutsController::AppBundleIDCanOpenExtension(const TString& bundleID, const TString& extension) {
    if (bundleID == TString(kTextEditorBundleID)) {
        const auto& compare = GSystemLocaleCompare();
        if (compare(extension, TString("pdf")) == 0 || compare(extension, TString("ps")) == 0) return false;
    }
    if (bundleID == TString(kMailBundleID)) return false;
    TRENode app = TRENodeFactory::AppNodeByBundleID(bundleID);
    // An app that cannot be found gives no ground for refusal, so its folder stays usable in the
    // save panel.
    if (!app) return true;
    return TLaunch::AppCanOpenExtension(app, extension);
}
