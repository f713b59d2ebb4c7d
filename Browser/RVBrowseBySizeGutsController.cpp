/*
 * Hosts a file browser inside a browse-by-size view and passes targets, exclusions and selection
 * between the two. The nib builder creates the content pane and its controller, and configureView
 * attaches them to the host and binds the active container. A target chosen early waits as the
 * pending one until the view enters a window, which is when the container is first made. Excluded
 * paths are likewise kept here and handed to the container when it appears. Selection changes come
 * back as file URLs, stored before the host's delegate is told.
 */
#include "Browser/RVBrowseBySizeGutsController.h"

#include "Browser/RV_TBrowserViewController.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOViewController.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Public/_RVBrowseBySizeView.h"
#include "Shared/TViewStyle.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/TConstraintUtils.h"

QO_DEFINE_CLASS(RVBrowseBySizeGutsController, RV_TViewController)
QO_ADOPTS(BrowserContainerTargeting)
QO_ADOPTS(BrowserContainerSearching)
QO_ADOPTS(BrowserContainerDelegate)
QO_PROPERTY("activeContainer", activeContainer, setActiveContainer)
QO_END_CLASS

namespace {

QOString* const kBrowseBySizeNibName = QOSTR("BrowseBySizeView");

// The "BrowseBySizeView" builder: the controller's view, holding the content pane.
void RegisterBrowseBySizeViewBuilder() {
    // The static initializer runs once per process, so creating more controllers does not register
    // the builder again.
    static const bool sRegistered = [] {
        QONibBuilderRegistry::Register("BrowseBySizeView", [](QOObject* owner, QOBundle*) -> QOArray* {
            auto* guts = qo_cast<RVBrowseBySizeGutsController>(owner);
            if (!guts) return nullptr;
            TAutoRef<QOView*, ObjectRetainReleasePolicy<QOView*>> view(
                (new RV_TView)->initWithFrame(QOMakeRect(0, 0, 640, 480)));
            TAutoRef<QOView*, ObjectRetainReleasePolicy<QOView*>> pane(
                (new RV_TView)->initWithFrame(QOMakeRect(0, 0, 640, 480)));
            // Otherwise the constraints implied by the autoresizing mask would compete with the
            // edge constraints activated below.
            pane.get()->setTranslatesAutoresizingMaskIntoConstraints(false);
            view.get()->addSubview(pane.get());
            QOLayoutConstraint::activateConstraints(ConstraintsToResizeViewWithSuperview(
                pane.get(), TString("Browse by Size Content View"), kViewEdgeAll));
            TAutoRef<RV_TBrowserContentViewController*> content(
                (new RV_TBrowserContentViewController)
                    ->initWithContentView_containerLayoutManager(pane.get(), nullptr));
            // The content controller is set before the view, so it is in place for the binding in
            // configureView. The builder returns null because everything it makes is handed over
            // through these setters.
            guts->setContentViewController(content.get());
            guts->setView(view.get());
            return nullptr;
        });
        return true;
    }();
    (void)sRegistered;
}

} // namespace

RVBrowseBySizeGutsController* RVBrowseBySizeGutsController::initWithView(_RVBrowseBySizeView* view) {
    // The builder must be registered before the nib name is put to use; the call is cheap after
    // the first time.
    RegisterBrowseBySizeViewBuilder();
    if (!initWithNibName(kBrowseBySizeNibName)) return nullptr;
    _browseBySizeView = view;
    return this;
}

RVBrowseBySizeGutsController::~RVBrowseBySizeGutsController() {
    // Unbinding comes first, so the binding cannot reach setActiveContainer while members are
    // being released. The container is told of its teardown while it is still held.
    _activeContainerBinder.Unbind();
    if (_activeContainer) _activeContainer->aboutToTearDown();
    _activeContainer = TQORef<RVBrowseBySizeContainerController>();
    _excludedURLs = TQORef<QOArray>();
    _selectedURLs = TQORef<QOArray>();
}

void RVBrowseBySizeGutsController::configureView() {
    RV_TViewController::configureView();
    QOView* own = view();
    _RVBrowseBySizeView* host = _browseBySizeView;
    if (own && host) {
        own->setTranslatesAutoresizingMaskIntoConstraints(false);
        // The view needs its superview before the resizing constraints against it can be made.
        host->addSubview(own);
        ResizeWithSuperview(own, TString("Browse by Size Guts View resizes with superview"), kViewEdgeAll);
    }
    if (own) {
        // Containers receive this layout manager when they are created, which is why
        // setTarget_withViewStyle makes sure the view is loaded first.
        _containerLayoutManager =
            AdoptQORef((new RV_TContainerLayoutManager)
                           ->initWithContentView_toolbarBottomAnchor_bottomViewTopAnchor(
                               own, own->topAnchor(), nullptr));
        _containerLayoutManager->setOpaqueToolbar(true);
    }
    // Links the content controller's container to this object's activeContainer. Both ends are
    // found by key, so the strings must match the registered property names.
    if (RV_TBrowserContentViewController* content = contentViewController())
        _activeContainerBinder.Bind(content, TString("browserContainerController"), this,
                                    TString("activeContainer"), nullptr);
}

void RVBrowseBySizeGutsController::setActiveContainer(RVBrowseBySizeContainerController* container) {
    // An unchanged container sends no notifications, so a binding that hands the same value back
    // stops here.
    if (container == _activeContainer.get()) return;
    // The assignment has to stand between the two notifications, so that observers of the key see
    // the old value before and the new one after.
    willChangeValueForKey(QOSTR("activeContainer"));
    _activeContainer = TQORef<RVBrowseBySizeContainerController>(container);
    didChangeValueForKey(QOSTR("activeContainer"));
}

void RVBrowseBySizeGutsController::setContentViewController(RV_TBrowserContentViewController* content) {
    _contentViewController = TQORef<RV_TBrowserContentViewController>(content);
}

void RVBrowseBySizeGutsController::setInitialTarget() {
    setTargetOrPendingTarget(TRENodeFactory::Home());
}

void RVBrowseBySizeGutsController::setDirectoryURL(QOURL* url) {
    // A null URL clears the pending target and builds nothing.
    setTargetOrPendingTarget(url ? TRENode(url) : TRENode());
}

QOURL* RVBrowseBySizeGutsController::directoryURL() {
    TRENode node;
    // Before the view enters a window, the answer is the pending target; afterwards it is wherever
    // the active container stands, and null without a container.
    if (_alreadyMovedIntoAWindow) {
        if (!_activeContainer) return nullptr;
        node = _activeContainer->target();
    } else {
        node = _pendingTarget;
    }
    if (!node) return nullptr;
    TQORef<QOURL> url = node.FilePathURL();
    // The local reference ends with this method, so the extra retain, balanced by the autorelease,
    // keeps the URL alive for a caller that does not own it.
    return url ? static_cast<QOURL*>(url.get()->retain()->autorelease()) : nullptr;
}

void RVBrowseBySizeGutsController::showOnMyMacDocumentContainers() {
    setTargetOrPendingTarget(TRENodeFactory::ContainersOnMySolenNode(true));
}

void RVBrowseBySizeGutsController::setTargetOrPendingTarget(const TRENode& node) {
    // The target is remembered even outside a window; viewMovedIntoAWindow picks it up later.
    _pendingTarget = node;
    if (_alreadyMovedIntoAWindow && node) targetToConfiguredDirectory();
}

void RVBrowseBySizeGutsController::targetToConfiguredDirectory() {
    setTarget_withViewStyle(_pendingTarget, 'clmv');
}

void RVBrowseBySizeGutsController::setTarget_withViewStyle(const TRENode& node, TViewStyle style) {
    // With a container already active, or with an empty node, no container is made.
    if (_activeContainer || !node) return;
    view(); // the content pane and the layout manager come with the view
    // Temporaries such as the state dictionary are released on return instead of waiting for an
    // outer pool.
    QOAutoreleasePool pool;
    QODictionary* state =
        QODictionary::dictionaryWithObject_forKey(MapClassIDToViewStyleString(style), QOSTR("ViewStyle"));
    TRENodeVector path;
    path.push_back(node);
    TAutoRef<RVBrowseBySizeContainerController*> made(static_cast<RVBrowseBySizeContainerController*>(
        (new RVBrowseBySizeContainerController)
            ->initWithWindowState_targetPath_containerLayoutManager_containerDelegate(
                state, path, _containerLayoutManager.get(), this)));
    // After a failed initialization no container is active, so a later call can try again.
    if (!made.get()) return;
    setActiveContainer(made.get());
    // Exclusions set before the container existed reach it here, ahead of the end of its
    // installation; later ones go through setExcludedURLs.
    made.get()->setExcludedPaths(_excludedPaths);
    made.get()->finishedInstallingContainer();
    made.get()->makeBrowserViewFirstResponder();
}

void RVBrowseBySizeGutsController::setExcludedURLs(QOArray* urls) {
    // Keeps a separate array, so later changes to the caller's array do not show here. Null drops
    // the old exclusions.
    _excludedURLs = TQORef<QOArray>(urls ? QOArray::arrayWithArray(urls) : nullptr);
    _excludedPaths.clear();
    if (urls) {
        for (QOUInteger i = 0; i < urls->count(); ++i) {
            auto* url = qo_cast<QOURL>(urls->objectAtIndex(i));
            QOString* path = url ? url->path() : nullptr;
            // Entries that are not URLs or have no path add no prefix, though they stay in the
            // stored array.
            if (!path) continue;
            TString text(path);
            // "/Pictures" becomes "/Pictures/", while "/Pictures/" stays as it is: a doubled slash
            // would no longer match the paths nodeIsExcluded builds.
            if (!text.EndsWith(TString("/"))) text.Append("/");
            _excludedPaths.push_back(text);
        }
    }
    if (_activeContainer) _activeContainer->setExcludedPaths(_excludedPaths);
}

RV_TBrowserViewController* RVBrowseBySizeGutsController::activeBrowserViewController() const {
    return _activeContainer ? _activeContainer->browserViewController() : nullptr;
}

void RVBrowseBySizeGutsController::didChangeSelection() {
    TRENodeVector nodes;
    // Without a browser the list stays empty, so the stored selection becomes an empty array, not
    // null.
    if (RV_TBrowserViewController* browser = activeBrowserViewController())
        browser->getSelectedNodesInFocus(nodes);
    QOMutableArray* urls = QOMutableArray::mutableArray();
    for (const TRENode& node : nodes)
        if (TQORef<QOURL> url = node.FilePathURL()) urls->addObject(url.get());
    // Stored before the delegate is called, so a delegate that reads the selection in its callback
    // gets the new one.
    _selectedURLs = TQORef<QOArray>(QOArray::arrayWithArray(urls));
    _RVBrowseBySizeView* host = _browseBySizeView;
    if (!host) return;
    // The host's delegate is held weakly: one that went away hears nothing.
    QOObject* delegate = host->delegate();
    // The delegate method is optional, so it is asked for by selector before the protocol cast and
    // the call.
    if (!delegate || !delegate->respondsToSelector(QOSel("browseBySizeViewSelectionDidChange:"))) return;
    if (auto* answering = qo_protocol_cast<_RVBrowseBySizeViewDelegate>(delegate))
        answering->browseBySizeViewSelectionDidChange(host);
}

void RVBrowseBySizeGutsController::viewMovedIntoAWindow() {
    QOView* own = view();
    if (own && own->window()) own->window()->makeFirstResponder(own);
    // Focus is taken on every move into a window, but the first target is applied only once.
    if (_alreadyMovedIntoAWindow) return;
    // Set before targeting: if no target is pending yet, nothing is built now, and the next
    // non-empty target is applied at once.
    _alreadyMovedIntoAWindow = true;
    targetToConfiguredDirectory();
}

void RVBrowseBySizeGutsController::viewDidAppear() {
    QOView* own = view();
    if (own && own->window()) own->window()->makeFirstResponder(own);
    RV_TViewController::viewDidAppear();
}

QODictionary* RVBrowseBySizeGutsController::containerWindowState(RV_TBrowserContainerController*) {
    // The same state goes to any container that asks: its sidebar starts hidden.
    return QODictionary::dictionaryWithObject_forKey(QOBoolean::False(), QOSTR("ContainerShowSidebar"));
}
