/*
 * Fits the general browser container to a pane run by guts, which it finds through its delegate. A
 * question or command from the base goes to the guts when there are some and otherwise falls
 * through to the base class. Between the two sit the pane's own rules: when a view style switch is
 * held back or replaced, how a target path is cut down to a root, and how history entries and
 * searches lead to a new target. The open panel subclass adds its own sidebar preference,
 * app-centric settings and a way out of a search. The last media browser type passes through the
 * user defaults.
 */
#include "Browser/RVContainerController.h"

#include "Browser/DataSource/RV_TBVDSChangedNotificationData.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RVRovanViewOpenPanelGutsController.h"
#include "Browser/RV_TBrowserViewController.h"
#include "Browser/RV_TIconSizeSliderValueTransformer.h"
#include "Browser/RV_TMediaBrowserViewController.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Browser/RV_TSidebarSplitViewController.h"
#include "Browser/RV_TWindowHistory.h"
#include "Nodes/TEmptyCustomNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Defaults/QOUserDefaults.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Object/QOValueTransformer.h"
#include "Platform/Toolkit/QOControl.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOResponder.h"
#include "Platform/Workspace/QOWorkspace.h"
#include "Shared/Casts.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TRef.h"
#include "Sidebar/TMediaGroupNode.h"
#include "Sidebar/TSidebarController.h"

#include <algorithm>
#include <cassert>
#include <mutex>

// Ties each selector string to its method. The strings are what callers look up, so a renamed
// method must keep its string or have every user of it changed too. A trailing colon marks a
// method that takes an argument.
QO_DEFINE_CLASS(RVContainerController, RV_TBrowserContainerController)
QO_METHOD(historyChanged, "historyChanged")
QO_METHOD(gotoHistoryEntry, "gotoHistoryEntry:")
QO_METHOD(searchTextChanged, "searchTextChanged:")
QO_METHOD(searchFieldTextChanged, "searchFieldTextChanged")
QO_METHOD(searchWasChanged, "searchWasChanged")
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_METHOD(openSelection, "openSelection")
QO_METHOD(validateToggleHideExtension, "validateToggleHideExtension:")
QO_METHOD(cmdToggleHideExtension, "cmdToggleHideExtension:")
QO_METHOD(validateShowInRovan, "validateShowInRovan:")
QO_METHOD(cmdShowInRovan, "cmdShowInRovan:")
QO_METHOD(saveQuery, "saveQuery:")
QO_END_CLASS

QO_DEFINE_CLASS(RVOpenPanelContainerController, RVContainerController)
QO_METHOD(searchFieldCancel, "searchFieldCancel")
QO_END_CLASS

namespace {

// The saver and the reader below share this key, so a change here loses the type already stored.
QOString* const kMediaBrowserTypeKey = QOSTR(kQONavPanelMediaBrowserTypeForOpenModeKey);

// The open panel's own sidebar preference.
constexpr UDefaults::RegistryID kAppCentricShowSidebarRegID = UDefaults::RegistryID(40);

// The property code of a node's file name.
constexpr uint32_t kNamePropertyCode = 'pnam';

// The action a sender triggers (a menu item, a control or any validated item).
QOSel ActionOfSender(QOObject* sender) {
    // Tried from the concrete classes to the protocol. A null sender, or one that is none of the
    // three, gives an empty selector, so callers must cope with a command target asked for without
    // an action.
    if (!sender) return {};
    if (auto* item = qo_cast<QOMenuItem>(sender)) return item->action();
    if (auto* control = qo_cast<QOControl>(sender)) return control->action();
    if (auto* validated = qo_protocol_cast<QOValidatedUserInterfaceItem>(sender)) return validated->action();
    return {};
}

} // namespace

// Stores the type as given, without a range check; the cap is applied when it is read back.
void _QONavSaveMediaBrowserType(uint64_t type) {
    QOAutoreleasePool pool;
    QOUserDefaults::standardUserDefaults()->setObject_forKey(
        QONumber::numberWithLongLong(static_cast<int64_t>(type)), kMediaBrowserTypeKey);
}

// Always answers 0, 1 or 2. A missing value or one that is not a number gives 0, a stored 5 gives
// 2, and a stored -1 becomes the largest unsigned number and so gives 2 as well.
uint64_t _QONavMediaBrowserTypeForOpenMode() {
    QOAutoreleasePool pool;
    auto* number = qo_cast<QONumber>(QOUserDefaults::standardUserDefaults()->objectForKey(kMediaBrowserTypeKey));
    if (!number) return 0;
    // Compared as unsigned: a negative value is a huge type and is capped like any other.
    const uint64_t type = static_cast<uint64_t>(number->longLongValue());
    return type > 2 ? 2 : type;
}

// -- RVContainerController

RVRovanViewGutsController* RVContainerController::gutsController() const {
    // Looked up at every call and not kept, so a changed delegate counts from the next call on.
    // The result is null without a delegate of this class, which is why each use below tests it.
    return qo_cast<RVRovanViewGutsController>(delegate());
}

// Only 'medv' has a view class of its own here; the base picks the class for each other style.
QOClass* RVContainerController::browserClassForViewStyle(TViewStyle style) const {
    if (style == 'medv') return RV_TMediaBrowserViewController::Class();
    return RV_TBrowserContainerController::browserClassForViewStyle(style);
}

// Switches at once, stores the style for later, or puts another in its place. The tests run in
// order: a first style goes straight to the base, the current style is ignored, and guts that
// defer only have the style stored. The media browser check comes last, so a deferred 'medv' is
// stored without it.
void RVContainerController::setViewStyle(TViewStyle style) {
    // The build path of the base stores its style on a cleared one: nothing to decide there.
    if (viewStyle() == 'none') {
        RV_TBrowserContainerController::setViewStyle(style);
        return;
    }
    if (style == viewStyle()) return;
    if (GutsDefersViewStyleSwitch()) {
        storeViewStyleWithoutSwitching(style);
        return;
    }
    if (style == 'medv') {
        // The media browser needs something to show: a path that is just a media browser node, or
        // a node for the last type used. An empty path is judged by the guts' initial target
        // instead. The path is a local copy, so filling it in does not retarget the pane.
        TRENodeVector path = targetPath();
        if (path.empty()) {
            const TRENode initial = GutsInitialTargetNode();
            if (initial) path.push_back(initial);
        }
        if (!_isMediaBrowserInTargetPath(path) && !_nodeForLastMediaBrowserMode()) {
            // With neither, the previous style is used, or 'Nlsv' when that is 'none'. If 'Nlsv'
            // is already on screen, asking for 'medv' therefore changes nothing, and the second
            // comparison avoids a needless rebuild.
            const TViewStyle previous = GutsPreviousViewStyle();
            style = previous == 'none' ? TViewStyle('Nlsv') : previous;
            if (style == viewStyle()) return;
        }
    }
    RV_TBrowserContainerController::setViewStyle(style);
}

// Records the style as the default and in the current view settings, if there are any. It does not
// go through this class's setViewStyle, so none of the checks there apply.
void RVContainerController::setPreferredViewStyle(TViewStyle style) {
    setDefaultViewStyle(style);
    if (RV_TNodeViewSettings* settings = viewSettings()) settings->setViewStyle(style);
}

// kNoMediaBrowserType stands for "not a media node" in all the helpers below, so it must stay
// distinct from each real browser type.
uint64_t RVContainerController::_mediaBrowserTypeForNode(const TRENode& node) {
    if (TMediaNode* media = TCustomNode::FindWithType<TMediaNode>(node)) return media->BrowserType();
    return kNoMediaBrowserType;
}

// Looks at the first node only and, unlike _isMediaBrowserInTargetPath, accepts a longer path. The
// empty test must come first, because front() on an empty vector is undefined.
uint64_t RVContainerController::_mediaBrowserTypeForTargetPath(const TRENodeVector& path) {
    return path.empty() ? kNoMediaBrowserType : _mediaBrowserTypeForNode(path.front());
}

bool RVContainerController::_isMediaBrowserNode(const TRENode& node) {
    return _mediaBrowserTypeForNode(node) != kNoMediaBrowserType;
}

// The path must hold exactly one node. A media node followed by a second node does not count,
// although _mediaBrowserTypeForTargetPath still gives its type.
bool RVContainerController::_isMediaBrowserInTargetPath(const TRENodeVector& path) {
    return path.size() == 1 && _isMediaBrowserNode(path.front());
}

// Finds the child of the sidebar's media group whose type was saved last. The result is an empty
// node when there is no sidebar or no media group, and setViewStyle reads that as having no media
// browser to go back to.
TRENode RVContainerController::_nodeForLastMediaBrowserMode() const {
    const uint64_t type = _QONavMediaBrowserTypeForOpenMode();
    const std::shared_ptr<TSidebarController> sidebar = TSidebarController::Instance(false);
    if (!sidebar) return TRENode();
    TMediaGroupNode* group = TMediaGroupNode::ForNode(sidebar->MediaBrowserNode());
    return group ? group->FindChild(type) : TRENode();
}

// Cuts the path so that it starts at the deepest node that counts as a root. For a path of
// computer, disk, home, papers with home in the sidebar, the result is home, papers; without home
// in the sidebar it is disk, home, papers, as the disk's parent is the computer. A path without a
// root comes back whole, as does any path while the sidebar is hidden.
TRENodeVector RVContainerController::reduceRootedPath(const TRENodeVector& path) const {
    if (!sidebarIsVisible()) return path;
    const TRENode computer = TRENodeFactory::Computer();
    const TRENode ownCloudDocuments = TRENodeFactory::AppSpecificCloudDocuments();
    const std::shared_ptr<TSidebarController> sidebar = TSidebarController::Instance(false);
    // Runs from the last node to the first, since the deepest root must win. The test compares
    // before it decrements, so the unsigned index ends cleanly at 0 and an empty path skips the
    // loop.
    for (size_t i = path.size(); i-- > 0;) {
        // The tests use the original node, but the returned path keeps the nodes as they were
        // passed in. Packages are passed over, so a package never becomes the root, even one that
        // is in the sidebar.
        const TRENode original = originalNodeForNode(path[i]);
        if (!original || original.IsPackage()) continue;
        const bool isRoot = (computer && original.GetParent() == computer) ||
                            (sidebar && sidebar->Contains(original)) ||
                            (ownCloudDocuments && original == ownCloudDocuments) ||
                            nodeIsOurNimbra(original) || (computer && original == computer);
        if (isRoot) return TRENodeVector(path.begin() + static_cast<std::ptrdiff_t>(i), path.end());
    }
    return path;
}

// True only for a node exactly two levels below the mobile documents folder. In folder/A/B, B
// matches; A does not, and neither does anything inside B.
bool RVContainerController::nodeIsOurNimbra(const TRENode& node) const {
    const TRENode mobileDocuments = TRENodeFactory::LiveMobileDocumentsFolder();
    if (!node || !mobileDocuments) return false;
    const TRENode parent = node.GetParent();
    return parent && parent.GetParent() == mobileDocuments;
}

// The sidebar follows the root of the browser, not the current target, which can lie deeper.
// Without a browser view the node is empty.
TRENode RVContainerController::sidebarTarget() const {
    RV_TBrowserViewController* controller = browserViewController();
    return controller ? controller->browserRoot() : TRENode();
}

// The one gate for _historyDisabled: while it is set, entries are dropped and not queued for
// later.
void RVContainerController::addToHistory_windowState(const TRENodeVector& path, QODictionary* windowState) {
    if (_historyDisabled) return;
    RV_TBrowserContainerController::addToHistory_windowState(path, windowState);
}

// Puts the former value back instead of clearing it, so calls can nest: when an inner call ends,
// history stays off until the outer one is done too. The work must finish before it returns, since
// anything it leaves for later runs with history on again.
void RVContainerController::disableHistoryAndDoWork(rstd::unique_function<void()> work) {
    assert(work && "disableHistoryAndDoWork needs work to do");
    const bool wasDisabled = _historyDisabled;
    _historyDisabled = true;
    if (work) work();
    _historyDisabled = wasDisabled;
}

// A path that starts with an empty custom node is only a placeholder and gets no entry, so going
// back never lands on it.
void RVContainerController::addCurrentTargetPathToHistory() {
    const TRENodeVector path = targetPath();
    if (!path.empty() && TCustomNode::FindWithType<TEmptyCustomNode>(path.front())) return;
    addToHistory_windowState(path, windowState());
}

void RVContainerController::historyChanged() {
    GutsAdjustBackForwardSegments();
}

// Goes back to a stored entry in a fixed order: mend the path, retarget with the stored style,
// restore the browser's view state, then the search state. The last two act on what the retarget
// set up, so they cannot come before it.
void RVContainerController::gotoHistoryEntry(RV_TWindowHistoryEntry* entry) {
    if (!entry) return;
    TRENodeVector path = entry->targetPath();
    TRENode previous;
    for (TRENode& node : path) {
        // A stored share point may be out of date, so it is looked up again by name below its
        // parent. If no such child is found, the stored node stays. The first node has no parent
        // here and is never looked up.
        if (previous && node.IsSharePoint()) {
            if (const TRENode child = previous.FindChild(node.Name())) {
                // Opened once so that the share is mounted; the answer is not used.
                (void)child.GetOpenNode(true, true);
                node = child;
            }
        }
        // Taken after the replacement, so the next node is looked up below the fresh share and not
        // below the stale one.
        previous = node;
    }
    // Kept: the retarget stores the window state of the entry it lands on, replacing this one.
    TQORef<QODictionary> state(entry->windowState());
    // An entry without a state, or whose state lacks a style name, opens as 'icnv'.
    const QOString* styleName = state ? qo_cast<QOString>(state->objectForKey(QOSTR("ViewStyle"))) : nullptr;
    const TViewStyle style = styleName ? MapViewStyleStringToClassID(styleName) : 'icnv';
    setTargetPath_withViewStyle(path, style);
    // The controller is fetched after the retarget, because a change of style can put a different
    // one in place. A missing view state is passed on as null.
    if (RV_TBrowserViewController* controller = browserViewController())
        controller->restoreBrowserViewState(
            state ? qo_cast<QODictionary>(state->objectForKey(QOSTR("BrowserViewState"))) : nullptr);
    setCurrentSearchFieldState(entry->searchState());
}

// Called once an unresolved node has been settled. The pane moves only if it still shows that
// node, so a user who has gone elsewhere is not pulled back. With a resolved node the path is
// rebuilt and cut to its root in the current style; without one the pane leaves through the
// history.
void RVContainerController::_replaceUnresolvedTarget_withTarget(const TRENode& unresolved, const TRENode& resolved) {
    if (unresolved && target() == unresolved) {
        if (resolved)
            setTargetPath_withViewStyle(reduceRootedPath(newTargetPathForNode_existingPath(resolved, targetPath())),
                                        viewStyle());
        else
            backForwardCommon(true);
    }
    // Runs in each case, even when the pane did not move, and comes last because leaving through
    // the history above still needs the entries.
    if (RV_TWindowHistory* h = history()) h->removeNodeFromHistory(unresolved);
}

// After the base has synced, looks through the changes for renamed nodes, since a new name alters
// neither the selection nor the target and would otherwise go unannounced.
void RVContainerController::viewDidSyncToDataSource(RV_TBVDSChangedNotificationData* changes) {
    RV_TBrowserContainerController::viewDidSyncToDataSource(changes);
    if (!changes) return;
    const TRENode targetNode = target();
    TRENodeVector selected;
    // The limit is the largest count there is, so the whole selection is fetched.
    getSelectedNodes_upTo(selected, UINT64_MAX);
    bool selectionRenamed = false;
    bool targetRenamed = false;
    for (const TDataSourceChangeBatch& batch : changes->dataSourceChangedList()) {
        for (const auto& [container, payload] : batch) {
            (void)container;
            for (const auto& [child, codes] : payload.changedProperties) {
                if (codes.count(kNamePropertyCode) == 0) continue;
                if (!selectionRenamed && std::find(selected.begin(), selected.end(), child) != selected.end())
                    selectionRenamed = true;
                // A renamed folder above the target matters as much as the target itself, because
                // its name is part of the path on show.
                if (!targetRenamed && targetNode && child.IsOrIsAncestorOf(targetNode)) targetRenamed = true;
            }
        }
    }
    // Sent after the loops and at most once each: three renamed files in the selection give one
    // selection notice, not three.
    if (selectionRenamed) browserSelectionChanged();
    if (targetRenamed) notifyTargetPathChanged();
}

// Emptying the field counts as cancelling the search; any other text starts or updates one.
void RVContainerController::searchFieldTextChanged() {
    const TString text = searchFieldText();
    if (text.Length() == 0)
        searchFieldCancel();
    else
        targetToSearch(true);
}

// The media browser filters in place, so its text, empty or not, never leads to a search target or
// to searchFieldCancel.
void RVContainerController::searchTextChanged(QOObject* sender) {
    (void)sender;
    // The media browser takes the search field's text as its filter.
    if (auto* media = qo_cast<RV_TMediaBrowserViewController>(browserViewController())) {
        media->setSearchQOString(searchFieldText());
        return;
    }
    searchFieldTextChanged();
}

void RVContainerController::searchWasChanged() {
    RV_TBrowserContainerController::searchWasChanged();
    GutsSearchWasChanged();
}

// The guts are told first, while the browser view still exists and can be asked for its state.
void RVContainerController::destroyBrowserView(bool tearingDown) {
    GutsAboutToDestroyBrowserView();
    RV_TBrowserContainerController::destroyBrowserView(tearingDown);
}

// The browser view is warned and its settings unbound before the base lets go of the delegate;
// after that the guts can no longer be reached from here.
void RVContainerController::aboutToTearDown() {
    if (RV_TBrowserViewController* controller = browserViewController()) {
        controller->aboutToDestroyBrowserView();
        unbindViewSettings();
    }
    // The base tear-down runs in every case: a pane torn down before its first browser view
    // still lets go of its history, observers and delegate.
    RV_TBrowserContainerController::aboutToTearDown();
}

void RVContainerController::setAnimating_expanded(bool animating, bool expanded) {
    if (RV_TSidebarSplitViewController* split = sidebarSplitViewController())
        split->setAnimating_expanded(animating, expanded);
}

// Like its neighbours, this only hands the value to the split view. Without one the value is
// dropped and not kept for later, so it must be set once the split view exists.
void RVContainerController::setMediaBrowserShownTypes(int64_t types) {
    if (RV_TSidebarSplitViewController* split = sidebarSplitViewController()) split->setMediaBrowserShownTypes(types);
}

void RVContainerController::setHidesSharedItems(bool hides) {
    if (RV_TSidebarSplitViewController* split = sidebarSplitViewController()) split->setHidesSharedItems(hides);
}

bool RVContainerController::hidesSharedSharedItems() const {
    RV_TSidebarSplitViewController* split = sidebarSplitViewController();
    return split && split->hidesSharedSharedItems();
}

// The answer does not depend on the item, so null may be passed just to ask. An item that is not
// offered is hidden, and its check mark is left as it was.
bool RVContainerController::validateToggleHideExtension(QOMenuItem* item) {
    const bool offered = GutsOffersHideExtension();
    if (item) {
        item->setHidden(!offered);
        if (offered) item->setState(GutsHideExtension() ? 1 : 0);
    }
    return offered;
}

void RVContainerController::cmdToggleHideExtension(QOObject* sender) {
    (void)sender;
    GutsUserToggledHideExtension();
}

// Gives file URLs for all the nodes or null, never a part of them. Three nodes that yield two URLs
// give null, as does a single URL that is not a file. Validation and command both use this, so the
// menu item is enabled exactly when the command has something to show.
QOArray* RVContainerController::fileURLsForShowInRovan(QOObject* sender) const {
    RV_TBrowserViewController* controller = browserViewController();
    if (!controller) return nullptr;
    const TRENodeVector nodes = controller->commandTarget(ActionOfSender(sender));
    TQORef<QOMutableArray> urls = nodes.ArrayOfURLs();
    if (!urls || urls->count() == 0 || urls->count() != nodes.size()) return nullptr;
    for (QOUInteger i = 0; i < urls->count(); ++i) {
        auto* url = qo_cast<QOURL>(urls->objectAtIndex(i));
        if (!url || !url->isFileURL()) return nullptr;
    }
    // The local reference releases the array on return, so it is retained and autoreleased to
    // outlive this call. The caller does not own it.
    return static_cast<QOArray*>(urls.get()->retain()->autorelease());
}

bool RVContainerController::validateShowInRovan(QOObject* sender) {
    return fileURLsForShowInRovan(sender) != nullptr;
}

void RVContainerController::cmdShowInRovan(QOObject* sender) {
    if (QOArray* urls = fileURLsForShowInRovan(sender))
        QOWorkspace::sharedWorkspace()->activateFileViewerSelectingURLs(urls);
}

bool RVContainerController::previewPanel_shouldShowOpenButtonForItem(QOObject* panel, QOObject* item) const {
    (void)panel;
    (void)item;
    return false;
}

void RVContainerController::saveQuery(QOObject* sender) {
    (void)sender;
}

// -- RVOpenPanelContainerController

void RVOpenPanelContainerController::registerIconSizeSliderTransformer() {
    // Value transformers are registered by name for the whole process, so one registration serves
    // every panel, and the flag keeps this so when several are made.
    static std::once_flag sOnce;
    std::call_once(sOnce, [] {
        TAutoRef<RV_TIconSizeSliderValueTransformer*> transformer(new RV_TIconSizeSliderValueTransformer);
        QOValueTransformer::setValueTransformer_forName(transformer.get(), QOSTR("appCentric_IconSizeSlider"));
    });
}

// The transformer comes first, so that whatever the base sets up can already find it by name.
void RVOpenPanelContainerController::initCommon() {
    registerIconSizeSliderTransformer();
    RVContainerController::initCommon();
}

RVRovanViewOpenPanelGutsController* RVOpenPanelContainerController::opGutsController() const {
    return qo_cast<RVRovanViewOpenPanelGutsController>(delegate());
}

// Marks the settings at each fetch, so a newly made settings object is app-centric before anyone
// reads it.
RV_TNodeViewSettings* RVOpenPanelContainerController::nodeViewSettings() const {
    RV_TNodeViewSettings* settings = RVContainerController::nodeViewSettings();
    if (settings) settings->setIsAppCentric(true);
    return settings;
}

uint32_t RVOpenPanelContainerController::defaultSearchScope() const {
    return isNimbra() ? 'SCcf' : 'SCmm';
}

bool RVOpenPanelContainerController::allowsNewDocumentButton() const {
    return GutsShowsNewDocumentButton() && !GutsIsSavePanel();
}

// Reads the value that saveShowSidebarStateToPrefs writes. Both must use the same ID, or the
// sidebar's state would not carry over to the next panel.
bool RVOpenPanelContainerController::shouldShowSidebarSplitter() const {
    return RV_TUserDefaults::boolForRegID(kAppCentricShowSidebarRegID);
}

void RVOpenPanelContainerController::saveShowSidebarStateToPrefs() {
    RV_TUserDefaults::setBool_forRegID(sidebarIsVisible(), kAppCentricShowSidebarRegID);
}

void RVOpenPanelContainerController::configureAccessoryViews(QODictionary* state) {
    RVContainerController::configureAccessoryViews(state);
    // The suggestions library does not exist here (suggestionsFrameworkAvailable is false), so no
    // search field has suggesters to scope.
}

// Leaves the search by going one step back. At the start of the history, or without one, the pane
// goes to the guts' initial target instead, with 'none' as the style. If there is no such target
// either, it stays where it is.
void RVOpenPanelContainerController::searchFieldCancel() {
    RV_TWindowHistory* h = history();
    if (h && !h->atBeginning()) {
        cmdBack(nullptr);
        return;
    }
    const TRENode initial = GutsInitialTargetNode();
    if (initial) setTargetPath_withViewStyle(TRENodeVector{initial}, 'none');
}

// -- The guts' side.

bool RVContainerController::GutsDefersViewStyleSwitch() const {
    RVRovanViewGutsController* guts = gutsController();
    // Any one of these holds the switch back: a forced reload still to come, a collapsed panel or
    // a panel not on screen. Without guts nothing is deferred.
    return guts && (guts->forcedReloadIsPending() || !guts->expanded() || !guts->isShowing());
}

TRENode RVContainerController::GutsInitialTargetNode() const {
    RVRovanViewGutsController* guts = gutsController();
    return guts ? guts->_initialTargetNode() : TRENode();
}

TViewStyle RVContainerController::GutsPreviousViewStyle() const {
    RVRovanViewGutsController* guts = gutsController();
    // Without guts the answer is 'none', which setViewStyle turns into 'Nlsv'.
    return guts ? guts->previousViewStyle() : TViewStyle('none');
}

void RVContainerController::GutsAdjustBackForwardSegments() {
    if (RVRovanViewGutsController* guts = gutsController()) guts->adjustBackForwardSegments();
}

void RVContainerController::GutsSearchWasChanged() {
    if (RVRovanViewGutsController* guts = gutsController()) guts->searchWasChanged();
}

void RVContainerController::GutsAboutToDestroyBrowserView() {
    if (RVRovanViewGutsController* guts = gutsController()) guts->aboutToDestroyBrowserView();
}

bool RVContainerController::GutsOffersHideExtension() const {
    RVRovanViewGutsController* guts = gutsController();
    return guts && guts->offersHideExtension();
}

bool RVContainerController::GutsHideExtension() const {
    RVRovanViewGutsController* guts = gutsController();
    return guts && guts->hideExtension();
}

void RVContainerController::GutsUserToggledHideExtension() {
    if (RVRovanViewGutsController* guts = gutsController()) guts->userToggledHideExtension();
}

bool RVContainerController::GutsShowsNewDocumentButton() const {
    RVRovanViewGutsController* guts = gutsController();
    return guts && guts->showsNewDocumentButton();
}

bool RVContainerController::GutsIsSavePanel() const {
    RVRovanViewGutsController* guts = gutsController();
    return guts && guts->isSavePanel();
}

// -- Questions passed to the guts (the base's answers without guts). The guts' enable-state
// members (browsing, dimming by URL, clicks on disabled items, packages, the asynchronous enable
// query) are not passed: those keep the base's answers.

bool RVContainerController::shouldShowPathBarForTarget(const TRENode& node) const {
    // The pattern for the questions that follow: when there are guts, their answer stands alone
    // and is not combined with the base's.
    if (RVRovanViewGutsController* guts = gutsController()) return guts->shouldShowPathBarForTarget(node);
    return RV_TBrowserContainerController::shouldShowPathBarForTarget(node);
}

bool RVContainerController::downloadsUbiquitousContents() const {
    if (RVRovanViewGutsController* guts = gutsController()) return guts->downloadsUbiquitousContents();
    return RV_TBrowserContainerController::downloadsUbiquitousContents();
}

bool RVContainerController::optivShouldShowOpenButtonForNode(const TRENode& node) const {
    if (RVRovanViewGutsController* guts = gutsController()) return guts->optivShouldShowOpenButtonForNode(node);
    return RV_TBrowserContainerController::optivShouldShowOpenButtonForNode(node);
}

bool RVContainerController::canBrowseNode(const TRENode& node) const {
    if (RVRovanViewGutsController* guts = gutsController()) return guts->canBrowseNode(node);
    return RV_TBrowserContainerController::canBrowseNode(node);
}

bool RVContainerController::shouldTypeSelectForEvent_withCurrentSearchString(QOEvent* event,
                                                                              QOString* searchString) const {
    if (RVRovanViewGutsController* guts = gutsController())
        return guts->shouldTypeSelectForEvent_withCurrentSearchString(event, searchString);
    return RV_TBrowserContainerController::shouldTypeSelectForEvent_withCurrentSearchString(event, searchString);
}

bool RVContainerController::urlIsDimmed(QOURL* url) const {
    if (RVRovanViewGutsController* guts = gutsController()) return guts->urlIsDimmed(url);
    return RV_TBrowserContainerController::urlIsDimmed(url);
}

bool RVContainerController::panelDisableNode(const TRENode& node) const {
    if (RVRovanViewGutsController* guts = gutsController()) return guts->panelDisableNode(node);
    return RV_TBrowserContainerController::panelDisableNode(node);
}

void RVContainerController::prefetchEnableStates(const TRENodeVector& nodes) {
    // The guts fetch the states themselves, and the early return keeps the base from asking for
    // the same nodes again.
    if (RVRovanViewGutsController* guts = gutsController()) {
        guts->requestEnableStateForNodes(nodes);
        return;
    }
    RV_TBrowserContainerController::prefetchEnableStates(nodes);
}

bool RVContainerController::allowsBrowsingPackages() const {
    if (RVRovanViewGutsController* guts = gutsController()) return guts->allowsBrowsingPackages();
    return RV_TBrowserContainerController::allowsBrowsingPackages();
}

// Dimming, selecting and clicking dimmed nodes are three separate questions. None is derived from
// another here, so guts that change one answer must keep the others in step.
bool RVContainerController::nodeIsDimmed(const TRENode& node) const {
    if (RVRovanViewGutsController* guts = gutsController()) return guts->nodeIsDimmed(node);
    return RV_TBrowserContainerController::nodeIsDimmed(node);
}

bool RVContainerController::canSelectNode(const TRENode& node) const {
    if (RVRovanViewGutsController* guts = gutsController()) return guts->canSelectNode(node);
    return RV_TBrowserContainerController::canSelectNode(node);
}

bool RVContainerController::allowsMultipleSelection() const {
    if (RVRovanViewGutsController* guts = gutsController()) return guts->allowsMultipleSelection();
    return RV_TBrowserContainerController::allowsMultipleSelection();
}

bool RVContainerController::canClickDimmedNodes() const {
    if (RVRovanViewGutsController* guts = gutsController()) return guts->canClickDimmedNodes();
    return RV_TBrowserContainerController::canClickDimmedNodes();
}

void RVContainerController::clickedOnDisabledNode(const TRENode& node) {
    if (RVRovanViewGutsController* guts = gutsController()) {
        guts->clickedOnDisabledNode(node);
        return;
    }
    RV_TBrowserContainerController::clickedOnDisabledNode(node);
}

void RVContainerController::openSelection() {
    // The return matters: going on to the base as well would open the selection a second time.
    if (RVRovanViewGutsController* guts = gutsController()) {
        guts->openSelection();
        return;
    }
    RV_TBrowserContainerController::openSelection();
}

void RVContainerController::openLocation_origin(const TRENode& location, const TString& origin) {
    if (RVRovanViewGutsController* guts = gutsController()) {
        guts->openLocation_origin(location, 0);
        return;
    }
    RV_TBrowserContainerController::openLocation_origin(location, origin);
}

bool RVContainerController::shouldEnableShareButton() const {
    if (RVRovanViewGutsController* guts = gutsController()) return guts->shouldEnableShareButton();
    return RV_TBrowserContainerController::shouldEnableShareButton();
}

void RVContainerController::openOptivNode(const TRENode& node) {
    if (RVRovanViewGutsController* guts = gutsController()) {
        guts->openOptivNode(node);
        return;
    }
    RV_TBrowserContainerController::openOptivNode(node);
}

QOArray* RVContainerController::appCustomMenuItemsForNodes(const TRENodeVector& nodes) {
    if (RVRovanViewGutsController* guts = gutsController()) return guts->appCustomMenuItemsForNodes(nodes);
    return RV_TBrowserContainerController::appCustomMenuItemsForNodes(nodes);
}
