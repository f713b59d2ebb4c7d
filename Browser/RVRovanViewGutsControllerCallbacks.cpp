// What the guts answer their browser container, the questions the container passes on, and the
// forwards of the panel's operations to the active container and browser view controller.
#include "Browser/RVRovanViewDelegateSend.h"
#include "Browser/RVRovanViewGutsController.h"

#include "Browser/RVBrowserOverlayStackViewController.h"
#include "Browser/RVContainerController.h"
#include "Browser/RV_TMediaBrowserViewController.h"
#include "Browser/RV_TBrowserContainerController.h"
#include "Browser/RV_TBrowserContentViewController.h"
#include "Browser/RV_TBrowserViewController.h"
#include "Cloud/CloudLibraryBinding.h"
#include "Nodes/TMDQueryAliasNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOSavePanel.h"
#include "Platform/Types/QOTypeRegistry.h"
#include "Public/RVLocationPopUp.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Public/RVRovanView.h"
#include "Shared/Tavin/TEventUtils.h"

// -- Forwards.

bool RVRovanViewGutsController::hidesSharedSharedItems() const {
    // With no active container the answer is false, the same as a container that hides nothing.
    RVContainerController* container = activeContainer();
    return container && container->hidesSharedSharedItems();
}

void RVRovanViewGutsController::setHidesSharedItems(bool hides) {
    // Nothing is remembered here: a value set while there is no active container is dropped,
    // unlike the media types below, which are kept in a field.
    if (RVContainerController* container = activeContainer()) container->setHidesSharedItems(hides);
}

void RVRovanViewGutsController::setMediaBrowserShownTypes(uint64_t types) {
    // The filtered value is stored before the container is looked up, so it is kept even when
    // there is nobody to forward it to. Without the media browser framework any request becomes 0:
    // types of 3 is stored, and forwarded, as 0.
    _mediaBrowserShownTypes = types != 0 && MediaBrowserFrameworkAvailable() ? types : 0;
    if (RVContainerController* container = activeContainer())
        container->setMediaBrowserShownTypes(static_cast<int64_t>(_mediaBrowserShownTypes));
}

void RVRovanViewGutsController::selectFirstKeyView() {
    if (!activeContainer()) {
        // With no container yet, the request is only recorded in this flag. The flag is set in
        // this case alone: when a container exists but has no browser view controller, the call
        // does nothing and leaves no request pending.
        _pendingSelectFirstKeyView = true;
        return;
    }
    if (RV_TBrowserViewController* browser = activeBrowserViewController()) browser->makeBrowserViewFirstResponder();
}

double RVRovanViewGutsController::fauxToolbarHeightForAppCentric_runningAsAService(bool appCentric,
                                                                                  bool runningAsAService) {
    if (!appCentric && !runningAsAService) return 0;
    return 0; // the bars' top height, once the bars exist
}

void RVRovanViewGutsController::searchFieldCancel() {
    if (RVContainerController* container = activeContainer()) container->searchFieldCancel();
}

void RVRovanViewGutsController::copySearchFieldFromOther(RVRovanViewGutsController* other) {
    (void)other; // no search field holds suggestions to copy
}

void RVRovanViewGutsController::_windowWillStartLiveResize(QONotification* note) {
    if (RVContainerController* container = activeContainer()) container->windowWillStartLiveResize(note);
}

void RVRovanViewGutsController::_windowDidEndLiveResize(QONotification* note) {
    if (RVContainerController* container = activeContainer()) container->windowDidEndLiveResize(note);
}

void RVRovanViewGutsController::_windowDidResize(QONotification* note) {
    (void)note;
    // Unlike the live-resize pair above, this does not pass the notification on; it only has the
    // container lay out its search banner again.
    if (RVContainerController* container = activeContainer()) container->configureSearchBannerSettingTarget(false);
}

void RVRovanViewGutsController::disableHistoryAndDoWork(rstd::unique_function<void()> work) {
    // The work runs only through the active container. With none, it is destroyed without being
    // called, so a caller must not count on its effects. The callable cannot be copied, hence the
    // move.
    if (RVContainerController* container = activeContainer()) container->disableHistoryAndDoWork(std::move(work));
}

void RVRovanViewGutsController::shareWithSharingService(QOObject* service) {
    (void)service; // nothing is shared: no sharing service is offered
}

void RVRovanViewGutsController::cmdEditTagsInOpenPanel(QOObject* sender) {
    RV_TBrowserViewController* browser = activeBrowserViewController();
    if (!browser) return;
    TRENodeVector nodes;
    browser->getSelectedNodes(nodes);
    // The sender serves as the view the popover is anchored to; a sender that is not a view
    // becomes nil through qo_cast. The nodes are the selection at the moment of the command.
    browser->editTagsForNodes_withPopoverBelowView_verticalInset(nodes, qo_cast<QOView>(sender), 0);
}

bool RVRovanViewGutsController::shouldEnableTagsButton() {
    RV_TBrowserViewController* browser = activeBrowserViewController();
    if (!browser) return false;
    TRENodeVector nodes;
    // At most 10 selected nodes are asked for, so the cost of validating the button does not grow
    // with a large selection. The answer therefore rests on those nodes, while
    // cmdEditTagsInOpenPanel takes the whole selection.
    browser->getSelectedNodes_upTo(nodes, 10);
    return nodes.CanChangeTags(0x7fffffff);
}

// -- Container callbacks.

void RVRovanViewGutsController::containerViewStyleChanged(RV_TBrowserContainerController* container) {
    (void)container;
    _notifyDelegateViewStyleChanged();
    // A change of view style also goes through the selection path, the same one
    // containerSelectionChanged uses, after the delegate has heard about the style.
    didChangeSelection();
}

void RVRovanViewGutsController::containerTargetDidChange(RV_TBrowserContainerController* container) {
    if (!container) return;
    setTargetPath(container->targetPath());
    // The remembered URL belongs to the previous target, so it is cleared before didChangeTarget
    // runs.
    _lastTargetedURL = nullptr;
    const bool updating = _updatingTargetPath;
    // While this is set, rovanLocationPopUp_didChangeToDirectoryURL returns at once, so a pop-up
    // that reports a change during didChangeTarget does not set the target a second time. The
    // earlier value is restored rather than false, so a nested call leaves the flag set for the
    // outer one.
    _updatingTargetPath = true;
    didChangeTarget();
    _updatingTargetPath = updating;
}

QOArray* RVRovanViewGutsController::containerQuerySearchUTIs(RV_TBrowserContainerController* container) {
    (void)container;
    QOArray* utis = nullptr;
    // The block writes through a reference to the local, so the result depends on it running
    // before sendToDelegate returns. If it does not run, utis stays nil and that is the answer.
    sendToDelegate(RVRovanViewDelegateSelectors::kQuerySearchUTIs, false,
                   [&utis](RVRovanViewDelegate& delegate, RVRovanView* view) { utis = delegate.rovanViewQuerySearchUTIs(view); });
    return utis;
}

QOSearchField* RVRovanViewGutsController::toolbarSearchField() {
    RVBrowserOverlayStackViewController* bars = overlayStackViewController();
    return bars ? bars->searchField() : nullptr;
}

bool RVRovanViewGutsController::toolbarMakeSearchFieldFirstResponder() {
    QOSearchField* field = toolbarSearchField();
    QOView* own = viewNoLoad();
    if (QOWindow* window = own ? own->window() : nullptr)
        if (field) window->makeFirstResponder(field);
    // The answer is true whether or not the focus moved; a missing field, view or window is passed
    // over silently.
    return true;
}

QODictionary* RVRovanViewGutsController::containerWindowState(RV_TBrowserContainerController* container) {
    QOMutableDictionary* state = QOMutableDictionary::dictionary();
    if (container) {
        if (QODictionary* containerState = container->containerState(nullptr)) state->addEntriesFromDictionary(containerState);
    }
    QOWindow* hostWindow = window();
    // Written after the container's entries are merged, so this frame replaces any WindowBounds
    // among them. Without a window the entry is still present, as a zero rectangle.
    state->setObject_forKey(QOValue::valueWithRect(hostWindow ? hostWindow->frame() : QORect{}), QOSTR("WindowBounds"));
    return state;
}

// A nil active container is fine here: the result is then a dictionary holding just WindowBounds.
QODictionary* RVRovanViewGutsController::windowState() { return containerWindowState(activeContainer()); }

void RVRovanViewGutsController::containerSelectionChanged(RV_TBrowserContainerController* container) {
    (void)container;
    didChangeSelection();
}

void RVRovanViewGutsController::containerContentChanged(RV_TBrowserContainerController* container) {
    (void)container;
    configureWindowForContentChange();
}

void RVRovanViewGutsController::configureWindowForContentChange() { adjustTopBar(); }

RV_TBrowserViewContainerController*
RVRovanViewGutsController::browserViewContainerControllerForContainer(RV_TBrowserContainerController* container) {
    (void)container;
    return nullptr;
}

bool RVRovanViewGutsController::shouldShowPathBarForTarget(const TRENode& node) const {
    return TMDQueryAliasNode::ForNode(node) != nullptr;
}

void RVRovanViewGutsController::openOptivNode(const TRENode& node) { (void)node; }

QOArray* RVRovanViewGutsController::appCustomMenuItemsForNodes(const TRENodeVector& nodes) {
    // The refusals come before any array is built, so a save panel or a delegate without the
    // method costs nothing more.
    if (isSavePanel()) return nullptr;
    if (!delegateRespondsTo(RVRovanViewDelegateSelectors::kRequestMenuItemsForURLsAndUTIs)) return nullptr;
    TQORef<QOMutableArray> urls = nodes.ArrayOfURLs();
    // The delegate gets URLs and type identifiers as parallel arrays, so each node needs a URL.
    // With 3 nodes and 2 URLs the positions would no longer match, and no items are requested at
    // all.
    if (!urls || urls->count() < nodes.size()) return nullptr;
    QOMutableArray* utis = QOMutableArray::mutableArray();
    for (const TRENode& node : nodes) {
        const TString uti = node.GetTypeIdentifier(false);
        utis->addObject(const_cast<QOString*>(static_cast<KFStringRef>(uti)));
    }
    QOArray* items = nullptr;
    sendToDelegate(RVRovanViewDelegateSelectors::kRequestMenuItemsForURLsAndUTIs, false,
                   [&](RVRovanViewDelegate& delegate, RVRovanView* view) {
                       items = delegate.rovanView_requestMenuItemsForURLs_andUTIs(view, urls.get(), utis);
                   });
    return items;
}

bool RVRovanViewGutsController::shouldTypeSelectForEvent_withCurrentSearchString(QOEvent* event,
                                                                                 QOString* searchString) const {
    // Once a search string has begun, every key continues it. The key test below matters only for
    // the first key: "/" typed first gives false, but "/" after "a" gives true. A nil string
    // counts as empty.
    if (searchString && searchString->length() > 0) return true;
    const uint16_t key = CurrentKeyDown(event);
    return key != u'/' && key != u'~';
}

// -- Answers to the location pop-up.

namespace {

// The image viewer's display name: the name of its application, looked up once per process
// (empty when no application has its bundle identifier).
TString ImageViewerDisplayNameForLocationPopUp() {
    // The static is initialised once, even with several threads calling. An empty name is kept
    // too, so an application installed later is not noticed until the process restarts. The string
    // is deliberately heap-allocated and never freed, so no destructor runs at exit.
    static const TString* const sName = [] {
        const TString identifier = RVRovanViewGutsController::imageViewerBundleIdentifier();
        TString name;
        if (identifier.Length() > 0) {
            QOAutoreleasePool pool;
            QOArray* urls = QOApplicationURLsForBundleIdentifier(static_cast<KFStringRef>(identifier));
            // Only the first URL found is used, and only if a node can be made from it; otherwise
            // the name stays empty.
            if (auto* url = urls && urls->count() > 0 ? qo_cast<QOURL>(urls->objectAtIndex(0)) : nullptr)
                if (TRENode app(url); app) name = app.Name();
        }
        return new TString(name);
    }();
    return *sName;
}

// The documents folder of the image viewer's cloud container: the folder named after its bundle
// identifier (dots written as tildes) in the cloud's mobile-documents folder, then the library's
// documents folder in it; nil when either is missing.
TRENode ImageViewerCloudDocumentsForLocationPopUp() {
    TString folder = RVRovanViewGutsController::imageViewerBundleIdentifier();
    if (folder.Length() == 0) return TRENode();
    // An identifier such as a.b.c is looked up as the folder a~b~c. Unlike the name, the folder is
    // searched for on every call, so one that appears later is found.
    folder.ReplaceCharacters(u'.', u'~');
    const TRENode mobile = TRENodeFactory::LiveMobileDocumentsFolder();
    const TRENode container = mobile ? mobile.FindChild(folder) : TRENode();
    return container ? container.FindChild(TString(VTNimbraLibraryDocumentFolderName())) : TRENode();
}

} // namespace

void RVRovanViewGutsController::rovanLocationPopUp_didChangeToDirectoryURL(RVLocationPopUp* popUp, QOURL* url) {
    (void)url;
    // Changes reported while containerTargetDidChange is announcing a new target are echoes of
    // that target and are ignored.
    if (_updatingTargetPath) return;
    _lastTargetedURL = nullptr;
    // The new target comes from the pop-up's own node, not from the URL passed in; without a
    // pop-up it becomes an empty node.
    setTargetNode(popUp ? popUp->targetNode() : TRENode());
}

bool RVRovanViewGutsController::rovanLocationPopUpWantsSidebarMenuItem(RVLocationPopUp* popUp) {
    (void)popUp;
    return expanded();
}

bool RVRovanViewGutsController::rovanLocationPopUpSidebarIsShowing(RVLocationPopUp* popUp) {
    (void)popUp;
    RVContainerController* container = activeContainer();
    return container && container->sidebarIsVisible();
}

void RVRovanViewGutsController::cmdToggleRovanKitSidebar(QOObject* sender) {
    if (RVContainerController* container = activeContainer()) container->cmdToggleSidebar(sender);
}

void RVRovanViewGutsController::rovanLocationPopUpWillDisplay(RVLocationPopUp* popUp) {
    (void)popUp;
    QOView* view = viewNoLoad();
    auto* panel = view ? qo_cast<QOSavePanel>(view->window()) : nullptr;
    // Both tests must hold: the hosting window is a save panel object, and these guts are in save
    // mode. Returning here, or for an empty extension, leaves the pop-up's cloud settings as they
    // were.
    if (!panel || !isSavePanel()) return;
    const TString extension = extensionForPanel(panel);
    if (extension.Length() == 0) return;
    TRENode alternate;
    TString alternateName;
    bool showCloud = false;
    // Three outcomes: if this app opens the extension, the cloud is shown with no alternate
    // folder; if only the image viewer does, its folder is offered as the alternate; otherwise the
    // cloud is hidden.
    if (ThisAppCanOpenExtension(extension)) {
        showCloud = true;
    } else if (PreviewCanOpenExtension(extension)) {
        const TString name = ImageViewerDisplayNameForLocationPopUp();
        const TRENode documents = ImageViewerCloudDocumentsForLocationPopUp();
        // Both the name and the folder are required. With either missing, all three values keep
        // their defaults and the cloud stays hidden.
        if (name.Length() > 0 && documents) {
            alternate = documents;
            alternateName = name;
            showCloud = true;
        }
    }
    RVBrowserOverlayStackViewController* bars = overlayStackViewController();
    if (!bars) return;
    // Called even with an empty node and name, so an alternate set for an earlier extension does
    // not linger when the pop-up is shown again.
    bars->setAlternateNimbraContainerInLocationPopUp_name(
        alternate, const_cast<QOString*>(static_cast<KFStringRef>(alternateName)));
    bars->setShouldShowCloudInLocationPopUp(showCloud);
}

// -- Preview transitions.

QOArray* RVRovanViewGutsController::selectedSeamlessOpenerPreviewItems() { return nullptr; }

QORect RVRovanViewGutsController::seamlessOpener_sourceFrameOnScreenForPreviewItem(QOObject* opener, QOObject* item) {
    (void)opener, (void)item;
    return QORect{};
}

QOImage* RVRovanViewGutsController::seamlessOpener_transitionImageForPreviewItem_contentRect(QOObject* opener,
                                                                                           QOObject* item,
                                                                                           QORect* contentRect) {
    (void)opener, (void)item, (void)contentRect;
    // The content rectangle is left untouched, so a caller must not read it after a nil image.
    return nullptr;
}
