// The guts' construction, configuration and show/hide life cycle. The container and everything
// under it exist only while the host's window is ordered in; ordering it out tears them down
// 10 s later, and ordering it in again within that time runs the pending hide at once and builds
// everything anew from what the hide remembered.
#include "Browser/RVContainerController.h"
#include "Browser/RVRovanViewDelegateSend.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RVViewOptionsPopUpController.h"
#include "Shared/Tavin/TConstraintUtils.h"
#include "Browser/RV_TSidebarSplitViewController.h"
#include "Browser/RV_TBrowserContentViewController.h"
#include "Shared/Tavin/RVVisualEffectView.h"
#include "Browser/RV_RovanURLResolver.h"
#include "Nodes/TCustomNode.h"
#include "Nodes/TEmptyCustomNode.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Public/RVRovanView.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/Tavin/RV_TView.h"
#include "Platform/Toolkit/QOViewController.h"

namespace {

// The interface file of the guts' view and the content pane.
QOString* const kRovanViewNibName = QOSTR("RovanView");

// The "RovanView" builder: the guts' view, which the content pane and the overlay bars go into.
void RegisterRovanViewBuilder() {
    // The static initializer runs once per process, so making more guts does not register the
    // builder again.
    static const bool sRegistered = [] {
        QONibBuilderRegistry::Register("RovanView", [](QOObject* owner, QOBundle*) -> QOArray* {
            // The builder works for an owner of the guts' class or a subclass; another owner gets
            // nothing built.
            RVRovanViewGutsController* guts = qo_cast<RVRovanViewGutsController>(owner);
            if (!guts) return nullptr;
            TAutoRef<QOView*, ObjectRetainReleasePolicy<QOView*>> view(
                (new RV_TView)->initWithFrame(QOMakeRect(0, 0, 640, 480)));
            // The size given above is just a starting frame. Constraints decide the layout, so the
            // automatic translation of the frame into constraints has to be off or the two would
            // conflict.
            view.get()->setTranslatesAutoresizingMaskIntoConstraints(false);
            // The content pane fills the guts' view; the overlay bars go above it.
            TAutoRef<QOView*, ObjectRetainReleasePolicy<QOView*>> pane(
                (new RV_TView)->initWithFrame(QOMakeRect(0, 0, 640, 480)));
            pane.get()->setTranslatesAutoresizingMaskIntoConstraints(false);
            view.get()->addSubview(pane.get());
            QOLayoutConstraint::activateConstraints(
                ConstraintsToResizeViewWithSuperview(pane.get(), TString("Browser Content View"), kViewEdgeAll));
            TAutoRef<RV_TBrowserContentViewController*> content(
                (new RV_TBrowserContentViewController)->initWithContentView_containerLayoutManager(pane.get(), nullptr));
            // The results are handed over through the owner, which is why the builder returns null
            // even on success. configureView reads the content controller to bind the active
            // container, so it has to be set by then.
            guts->setContentViewController(content.get());
            guts->setView(view.get());
            return nullptr;
        });
        return true;
    }();
    (void)sRegistered;
}

} // namespace

// Guts that are still showing go through the same teardown as an ordered-out window. With a hide
// pending, the helper also cancels its timer. This comes first because the teardown still needs
// the host view, the observers' state and the container that are given up below.
RVRovanViewGutsController::~RVRovanViewGutsController() {
    if (_showing) {
        if (_pendingWindowOrderedOutToken.Lock())
            handlePendingWindowOrderedOut();
        else
            windowOrderedOutDetails();
    }
    _previousViewStyle = 'none';
    _rovanView = nullptr;
    _nodeDidResolveObserver.StopObserving();
    _windowWillStartLiveResizeObserver.StopObserving();
    _windowDidEndLiveResizeObserver.StopObserving();
    _windowDidLiveResizeObserver.StopObserving();
    _ubiquityIdentityChangedObserver.StopObserving();
    _urlResolutionCompletedObserver.StopObserving();
    _activeContainerBinder.Unbind();
}

// The builder is registered before the interface name is used, and the name must match the
// registered one. The host view is set only after the base initializer succeeds; a failure returns
// null.
RVRovanViewGutsController* RVRovanViewGutsController::initWithView(RVRovanView* view) {
    RegisterRovanViewBuilder();
    if (!initWithNibName(kRovanViewNibName)) return nullptr;
    // The host view is held weakly, so rovanView() can return null at any later time and callers
    // check it.
    _rovanView = view;
    return this;
}

// Sets the values that apply until the host changes them and makes the bars' controller, whose
// interface is loaded later by configureOverlayStackViewController.
void RVRovanViewGutsController::initCommon() {
    RV_TViewController::initCommon();
    _allowsExpandingMultipleDirectories = true;
    _resolvesAliases = true;
    _showsNewDocumentButton = true;
    _allowsMultipleSelection = true;
    TAutoRef<RVBrowserOverlayStackViewController*> bars((new RVBrowserOverlayStackViewController)->init());
    _overlayStackViewController = bars.get();
}

void RVRovanViewGutsController::configureView() {
    RV_TViewController::configureView();
    // The responder chain runs from the guts' view to the guts and from there to the host's view,
    // so commands not handled in the browser reach the guts before the host.
    if (QOView* view = viewNoLoad()) view->setNextResponder(this);
    setNextResponder(rovanView());
    configureOverlayStackViewController();
    // The observers are members of the guts, so their blocks hold the guts weakly; a strong
    // reference would keep the guts alive through their own members.
    TQOWeakPtr<RVRovanViewGutsController> weakSelf(this);
    _nodeDidResolveObserver.StopObserving();
    _nodeDidResolveObserver.StartObservingPriv(
        TNotificationCenterObserver::CreateObserverGlue(
            rstd::unique_function<void(QONotification*)>([weakSelf](QONotification* note) {
                if (RVRovanViewGutsController* guts = weakSelf.Lock()) guts->_didResolveNodeNotification(note);
            })),
        TString("RVNodeDidResolveNotification"), nullptr);
    _ubiquityIdentityChangedObserver.StopObserving();
    _ubiquityIdentityChangedObserver.StartObservingPriv(
        TNotificationCenterObserver::CreateObserverGlue(rstd::unique_function<void()>([weakSelf] {
            if (RVRovanViewGutsController* guts = weakSelf.Lock()) guts->ubiquityIdentityChanged();
        })),
        TString("kNimbraLoginChangeNotification"), nullptr);
    // The content controller creates and replaces the container; through the binding the guts
    // follow it by way of setActiveContainer.
    if (RV_TBrowserContentViewController* content = contentViewController())
        _activeContainerBinder.Bind(content, TString("browserContainerController"), this, TString("activeContainer"),
                                    nullptr);
    // Comes last, when the bars and the binding are in place and can take on the new state.
    setExpanded(true);
}

void RVRovanViewGutsController::configureOverlayStackViewController() {
    RVBrowserOverlayStackViewController* bars = overlayStackViewController();
    QOView* gutsView = viewNoLoad();
    // The delegate doubles as the mark that the bars are set up. configureView and prepareToShow
    // both call this, and the second call ends here until prepareToHideOverlayStackViewController
    // clears the delegate.
    if (!bars || !gutsView || bars->delegate() == this) return;
    bars->setTornDown(false);
    bars->view(); // loads the bars' interface
    QOView* top = static_cast<QOView*>(bars->topVisualEffectView());
    QOView* bottom = static_cast<QOView*>(bars->bottomVisualEffectView());
    // The bars are added after the content pane and so lie above it.
    if (top && bottom) {
        top->setTranslatesAutoresizingMaskIntoConstraints(false);
        bottom->setTranslatesAutoresizingMaskIntoConstraints(false);
        gutsView->addSubview(top);
        gutsView->addSubview(bottom);
        QOLayoutConstraint* pinTop = top->topAnchor()->constraintEqualToAnchor(gutsView->topAnchor());
        pinTop->setIdentifier(QOSTR("Top Overlay"));
        pinTop->setActive(true);
    }
    // Needs the bars to be in the guts' view already, as it returns at once for a top bar with
    // another superview.
    updateOverlayViewConstraints();
    bars->setDelegate(this);
    bars->setLocationPopUpDelegate(this);
    _viewStyleBinder.Bind(bars, TString("viewStyle"), this, TString("viewStyle"), nullptr);
    // The guts own the bars' controller and the controller owns these blocks, so a strong capture
    // would form a cycle. The blocks look up the active container when used and stay valid when a
    // hide and a show replace it.
    TQOWeakPtr<RVRovanViewGutsController> weakSelf(this);
    bars->setForwardButtonFunc([weakSelf] {
        if (RVRovanViewGutsController* guts = weakSelf.Lock())
            if (RVContainerController* container = guts->activeContainer()) container->cmdForward(nullptr);
    });
    bars->setBackButtonFunc([weakSelf] {
        if (RVRovanViewGutsController* guts = weakSelf.Lock())
            if (RVContainerController* container = guts->activeContainer()) container->cmdBack(nullptr);
    });
    bars->setCollapseButtonFunc([weakSelf] {
        if (RVRovanViewGutsController* guts = weakSelf.Lock())
            guts->sendToDelegate(RVRovanViewDelegateSelectors::kCollapseSavePanel, false,
                                 [](RVRovanViewDelegate& delegate, RVRovanView* view) {
                                     delegate.rovanViewCollapseSavePanel(view);
                                 });
    });
    bars->setSearchTextChangedFunc([weakSelf] {
        if (RVRovanViewGutsController* guts = weakSelf.Lock())
            if (RVContainerController* container = guts->activeContainer()) container->searchTextChanged(nullptr);
    });
    bars->setSearchCancelButtonFunc([weakSelf] {
        if (RVRovanViewGutsController* guts = weakSelf.Lock()) guts->searchFieldCancel();
    });
    // Tab in the search field goes on to the browser's items (the search's matches); Shift+Tab
    // from there comes back to the field, the view that focus came from linked before it.
    bars->setSearchTabFunc([weakSelf] {
        RVRovanViewGutsController* guts = weakSelf.Lock();
        RVContainerController* container = guts ? guts->activeContainer() : nullptr;
        RVBrowserOverlayStackViewController* bars = guts ? guts->overlayStackViewController() : nullptr;
        TQORef<QOSearchField> field(bars ? bars->searchField() : nullptr);
        // False tells the caller that focus did not move: there is no container or field, or the
        // browser view did not take focus. The field is held by a reference while focus changes.
        if (!container || !field || !container->makeBrowserViewFirstResponder()) return false;
        QOWindow* window = field->window();
        // The link is made after the focus has moved, since the view that receives it is known
        // only then.
        if (auto* focused = window ? qo_cast<QOView>(window->firstResponder()) : nullptr) field->setNextKeyView(focused);
        return true;
    });
}

// Undoes the setup in the opposite role of configureOverlayStackViewController. With the delegate
// null, the next show sets the bars up again.
void RVRovanViewGutsController::prepareToHideOverlayStackViewController() {
    RVBrowserOverlayStackViewController* bars = overlayStackViewController();
    if (!bars) return;
    bars->setDelegate(nullptr);
    bars->setLocationPopUpDelegate(nullptr);
    _viewStyleBinder.Unbind();
    bars->prepareToHide();
}

// Chooses between two layouts for the bars. Until the container has a browser column, they are
// pinned to the guts' view; after that they follow the column when expanded, or the host's view
// when collapsed. It runs whenever expansion or animation changes and on each show, so repeated
// calls must be harmless.
void RVRovanViewGutsController::updateOverlayViewConstraints() {
    RVBrowserOverlayStackViewController* bars = overlayStackViewController();
    QOView* gutsView = viewNoLoad();
    if (!bars || !gutsView) return;
    QOView* top = static_cast<QOView*>(bars->topVisualEffectView());
    QOView* bottom = static_cast<QOView*>(bars->bottomVisualEffectView());
    if (!top || !bottom || top->superview() != gutsView) return;
    RVRovanView* embeddable = rovanView();
    RVContainerController* container = activeContainer();
    RV_TSidebarSplitViewController* split = container ? container->sidebarSplitViewController() : nullptr;
    QOView* column = split ? split->browserColumnView() : nullptr;
    // A constraint can join only views with a common ancestor, so the host's view is used only
    // when the bottom bar lies inside it.
    const bool bottomInEmbeddable = embeddable && bottom->isDescendantOf(embeddable);
    std::vector<TQORef<QOLayoutConstraint>> made;
    auto add = [&made](QOLayoutConstraint* constraint) { made.emplace_back(constraint); };
    if (!column || !bottomInEmbeddable) {
        // The simple layout is a stopgap: it is made once and does not replace constraints that
        // are already in place.
        if (!_bottomOverlayVertConstraints.empty()) return;
        add(top->leadingAnchor()->constraintEqualToAnchor(gutsView->leadingAnchor()));
        add(top->trailingAnchor()->constraintEqualToAnchor(gutsView->trailingAnchor()));
        add(bottom->leadingAnchor()->constraintEqualToAnchor(gutsView->leadingAnchor()));
        add(bottom->trailingAnchor()->constraintEqualToAnchor(gutsView->trailingAnchor()));
        add(bottom->bottomAnchor()->constraintEqualToAnchor(gutsView->bottomAnchor()));
    } else {
        // The old set goes before the new one is activated below, or both would hold at once and
        // contradict each other.
        for (const TQORef<QOLayoutConstraint>& constraint : _bottomOverlayVertConstraints) constraint->setActive(false);
        QOView* edges = _expanded ? column : static_cast<QOView*>(embeddable);
        add(top->leadingAnchor()->constraintEqualToAnchor(edges->leadingAnchor()));
        add(top->trailingAnchor()->constraintEqualToAnchor(edges->trailingAnchor()));
        add(bottom->leadingAnchor()->constraintEqualToAnchor(edges->leadingAnchor()));
        add(bottom->trailingAnchor()->constraintEqualToAnchor(edges->trailingAnchor()));
        // While animating, the bottom bar sticks to the host's lower edge and is not tied to the
        // top bar, which leaves room between them to grow or shrink. Collapsed and at rest, it
        // also touches the top bar. A collapse thus uses five constraints during the animation and
        // six at its end; expanded and at rest there are five, with the lower edge on the guts'
        // view.
        if (_animatingExpandOrCollapse || !_expanded) {
            add(bottom->bottomAnchor()->constraintEqualToAnchor(embeddable->bottomAnchor()));
            if (!_animatingExpandOrCollapse) add(bottom->topAnchor()->constraintEqualToAnchor(top->bottomAnchor()));
        } else {
            add(bottom->bottomAnchor()->constraintEqualToAnchor(gutsView->bottomAnchor()));
        }
    }
    // Activated together after the set is complete, then stored so that the next change can take
    // them off again.
    for (const TQORef<QOLayoutConstraint>& constraint : made) constraint->setActive(true);
    _bottomOverlayVertConstraints = std::move(made);
}

RVRovanView* RVRovanViewGutsController::rovanView() const {
    return static_cast<RVRovanView*>(_rovanView.Lock());
}
RVContainerController* RVRovanViewGutsController::activeContainer() const {
    return _activeContainer.get();
}

// Called through the binding when the content controller's container changes, and with null by
// prepareToHide. The change notices let bindings to key paths below activeContainer move to the
// new container; an unchanged one sends none.
void RVRovanViewGutsController::setActiveContainer(RVContainerController* container) {
    if (container == activeContainer()) return;
    willChangeValueForKey(QOSTR("activeContainer"));
    _activeContainer = container;
    didChangeValueForKey(QOSTR("activeContainer"));
    // A new container knows nothing of the current expansion, so it is told at once.
    if (container) container->setAnimating_expanded(_animatingExpandOrCollapse, _expanded);
}

RV_TBrowserViewController* RVRovanViewGutsController::activeBrowserViewController() const {
    RVContainerController* container = activeContainer();
    return container ? container->browserViewController() : nullptr;
}
RVBrowserOverlayStackViewController* RVRovanViewGutsController::overlayStackViewController() const {
    return _overlayStackViewController.get();
}
RV_TBrowserContentViewController* RVRovanViewGutsController::contentViewController() const {
    return _contentViewController.get();
}
void RVRovanViewGutsController::setContentViewController(RV_TBrowserContentViewController* content) {
    _contentViewController = content;
}
// This accessor and the ones after it return null when the bars' controller is absent, so hosts
// building constraints have to check the result.
QOStackView* RVRovanViewGutsController::topBrowserOverlayStackView() const {
    return _overlayStackViewController ? _overlayStackViewController->topStackView() : nullptr;
}
QOStackView* RVRovanViewGutsController::bottomBrowserOverlayStackView() const {
    return _overlayStackViewController ? _overlayStackViewController->bottomStackView() : nullptr;
}
QOLayoutXAxisAnchor* RVRovanViewGutsController::locationAreaLeadingLayoutAnchor() const {
    return _overlayStackViewController ? _overlayStackViewController->locationAreaLeadingLayoutAnchor() : nullptr;
}
QOLayoutXAxisAnchor* RVRovanViewGutsController::locationAreaTrailingLayoutAnchor() const {
    return _overlayStackViewController ? _overlayStackViewController->locationAreaTrailingLayoutAnchor() : nullptr;
}
QOLayoutXAxisAnchor* RVRovanViewGutsController::whereLabelLeadingLayoutAnchor() const {
    return _overlayStackViewController ? _overlayStackViewController->whereLabelLeadingLayoutAnchor() : nullptr;
}
QOLayoutXAxisAnchor* RVRovanViewGutsController::whereLabelTrailingLayoutAnchor() const {
    return _overlayStackViewController ? _overlayStackViewController->whereLabelTrailingLayoutAnchor() : nullptr;
}

// What the host can attach to below the browser: the lower edge of the guts' view when expanded,
// and the bars' own bottom when collapsed, because the browser area is then not part of the
// visible height.
QOLayoutYAxisAnchor* RVRovanViewGutsController::anchorForCurrentBottom() const {
    QOView* view = viewNoLoad();
    if (_expanded) return view ? view->bottomAnchor() : nullptr;
    return _overlayStackViewController ? _overlayStackViewController->bottomAnchorForCollapsedState() : nullptr;
}

QOWindow* RVRovanViewGutsController::window() const {
    QOView* view = viewNoLoad();
    return view ? view->window() : nullptr;
}

// Zero when there is no container or it has no window. The container's window is asked, so the
// number is zero after a teardown even if the guts' view is still in a window.
long RVRovanViewGutsController::windowNumber() const {
    RVContainerController* container = activeContainer();
    QOWindow* window = container ? container->window() : nullptr;
    return window ? window->windowNumber() : 0;
}

bool RVRovanViewGutsController::downloadsUbiquitousContents() const {
    RVRovanView* view = rovanView();
    return view && view->downloadsUbiquitousContents();
}
bool RVRovanViewGutsController::sidebarInitiallyVisible() const {
    return true;
}
// Open and save panels differ here and in contentFlowsUnderToolbar: a save panel has no recents,
// and its content stays below the toolbar.
bool RVRovanViewGutsController::shouldShowRecents() {
    return !_isSavePanel;
}
bool RVRovanViewGutsController::contentFlowsUnderToolbar() const {
    return !_isSavePanel;
}

// The kind of panel is fixed by the first call. A later call is ignored, even with a different
// value.
void RVRovanViewGutsController::setIsSavePanel(bool isSavePanel) {
    if (_alreadySetIsSavePanel) return;
    _alreadySetIsSavePanel = true;
    _isSavePanel = isSavePanel;
    if (RVBrowserOverlayStackViewController* bars = overlayStackViewController()) bars->setInSavePanel(isSavePanel);
}

bool RVRovanViewGutsController::showsNewDocumentButton() const {
    return _showsNewDocumentButton && _enableAppCentricFeatures;
}

// The request is combined with the feature switch before it is compared. With the switch off,
// asking for the button stores false; that reloads once if true was stored, and further calls do
// nothing.
void RVRovanViewGutsController::setShowsNewDocumentButton(bool shows) {
    const bool stored = shows && _enableAppCentricFeatures;
    if (stored == _showsNewDocumentButton) return;
    _showsNewDocumentButton = stored;
    reloadView();
}

void RVRovanViewGutsController::setExpanded(bool expanded) {
    if (expanded == _expanded) return;
    willChangeValueForKey(QOSTR("expanded"));
    // The field changes between the two notices, and before the constraints are updated, because
    // updateOverlayViewConstraints reads it to choose the edges.
    _expanded = expanded;
    didChangeValueForKey(QOSTR("expanded"));
    if (RVBrowserOverlayStackViewController* bars = overlayStackViewController()) bars->setExpanded(expanded);
    updateOverlayViewConstraints();
    if (RVContainerController* container = activeContainer())
        container->setAnimating_expanded(_animatingExpandOrCollapse, expanded);
}

// Leaves the expansion as it is and tells the container both values. Ending the animation runs the
// constraints again, which brings the bars from the moving layout to the one at rest.
void RVRovanViewGutsController::setAnimatingExpandOrCollapse(bool animating) {
    if (animating == _animatingExpandOrCollapse) return;
    willChangeValueForKey(QOSTR("animatingExpandOrCollapse"));
    _animatingExpandOrCollapse = animating;
    didChangeValueForKey(QOSTR("animatingExpandOrCollapse"));
    updateOverlayViewConstraints();
    if (RVContainerController* container = activeContainer())
        container->setAnimating_expanded(animating, _expanded);
}

void RVRovanViewGutsController::didFinishConfiguration() {
    sendToDelegate(RVRovanViewDelegateSelectors::kDidFinishConfiguration, true,
                   [](RVRovanViewDelegate& delegate, RVRovanView* view) {
                       delegate.rovanViewDidFinishConfiguration(view);
                   });
}

// The folder may have vanished while the browser was hidden. A target that fails validation is
// replaced by a path of one node, the fallback; a null target is left alone.
void RVRovanViewGutsController::makeTargetPathValid() {
    const TRENode target = targetNode();
    if (target && NodeValidate(target.GetNodeRef()) != 0) _targetPath = TRENodeVector{fallbackTargetNode()};
}

void RVRovanViewGutsController::forceContainerToExist() {
    // Loads the view first, since the content pane and the binding that delivers the container are
    // set up with it.
    view();
    if (!activeContainer()) {
        TRENodeVector path = _targetPath;
        // Setting a path needs at least one node, so an empty path is stood in for by an empty
        // custom node. This changes the target, which is why prepareToShow remembers the real one
        // beforehand.
        if (path.empty()) path = TRENodeVector{TCustomNode::MakeInstance<TEmptyCustomNode>().first};
        setTargetPath_withViewStyle(path, viewStyle());
    }
    // Applied on each call, also to a container that existed before, so a change of the shown
    // types is not missed.
    if (RVContainerController* container = activeContainer())
        container->setMediaBrowserShownTypes(static_cast<int64_t>(_mediaBrowserShownTypes));
}

// The order matters: the target is validated, the bars are set up, the remembered folder is read,
// and only then is the container made, as that can replace the target. Bindings to the container
// follow, then the folder, and the host is told last. Callers set _showing first, or this returns
// at once.
void RVRovanViewGutsController::prepareToShow() {
    if (!_showing) return;
    makeTargetPathValid();
    configureOverlayStackViewController();
    TQORef<QOURL> rememberedURL = _lastTargetedURL;
    const TRENode rememberedNode = targetNode();
    forceContainerToExist();
    _isPopulationInProgressBinder.Bind(this, TString("isPopulationInProgress"), this,
                                       TString("activeContainer.isPopulationInProgress"), nullptr);
    // The view options and the arrange-by menu act on the container, so they are connected after
    // it exists.
    if (RVBrowserOverlayStackViewController* bars = overlayStackViewController()) {
        bars->configureViewOptionsPopUp(activeContainer());
        bars->configureArrangeByMenu(activeContainer());
        if (QOObject* menu = bars->arrangeByMenuController())
            _arrangeByMenuBinder.Bind(menu, TString("viewSettings"), this, TString("activeContainer.viewSettings"),
                                      nullptr);
    }
    updateOverlayViewConstraints();
    // A remembered URL takes the full request path, with its resolving and waiting; without one,
    // the node saved above is applied directly.
    if (rememberedURL)
        setDirectoryURL(rememberedURL.get());
    else
        deferredRetargetAndReloadForNode(rememberedNode);
    didFinishConfiguration();
}

// Takes down what prepareToShow built and keeps the view style, folder and selection. These are
// read while the container still exists, and the folder and selection are stored after the
// teardown.
void RVRovanViewGutsController::prepareToHide() {
    // Kept even when nothing is showing, and read before the container is gone.
    _pendingViewStyle = viewStyle();
    if (!_showing) return;
    RV_TUserDefaults::synchronize(QOClassMsg{});
    _windowWillStartLiveResizeObserver.StopObserving();
    _windowDidEndLiveResizeObserver.StopObserving();
    _windowDidLiveResizeObserver.StopObserving();
    _urlResolutionCompletedObserver.StopObserving();
    RVRovanView* view = rovanView();
    if (QOWindow* window = view ? view->window() : nullptr) {
        // A sheet left open would stay attached to a window whose browser no longer exists. It is
        // taken off the screen and then ended with the return code 0.
        if (TQORef<QOWindow> sheet = window->attachedSheet()) {
            sheet->orderOut(nullptr);
            window->endSheet_returnCode(sheet.get(), 0);
        }
    }
    if (view) view->hidePreviewPanelIfNecessary();
    // The bindings go before the bars tear down: the arrange-by menu controller goes with them.
    _viewStyleBinder.Unbind();
    _isPopulationInProgressBinder.Unbind();
    _isPopulationInProgress = false;
    _arrangeByMenuBinder.Unbind();
    if (RVBrowserOverlayStackViewController* bars = overlayStackViewController()) bars->aboutToTearDown();
    // The shown folder and the selection, restored by the next show.
    RVContainerController* container = activeContainer();
    TQORef<QOArray> selection = selectedURLs();
    TQORef<QOURL> directory = directoryURL();
    // Delayed work is cancelled before the container goes, so that no block retargets or reloads a
    // browser being torn down.
    TRunAfter::Cancel(_deferredRetargetAndReloadToken, true);
    TRunAfter::Cancel(_handleInitialTargetingToken, true);
    TRunAfter::Cancel(_historyBeginsNowToken, true);
    _historyBeginsNowToken = nullptr;
    _forcedReloadIsPending = false;
    if (QOViewController* content = qo_cast<QOViewController>(_contentViewController.get()))
        AboutToTearDownViewController(content);
    if (container) {
        // Clearing the active container may drop the last reference, so the local one keeps it
        // alive to the end of this block.
        TQORef<RVContainerController> keep(container);
        container->aboutToTearDown();
        setActiveContainer(nullptr);
    }
    _lastTargetedURL = directory;
    // URLs still waiting are given up; what the next show restores is the folder that was shown,
    // not one that was still resolving.
    _pendingTargetURLQueue.clear();
    RV_RovanURLResolver::resolver()->cancelResolutions();
    _pendingSelectedURLs = selection;
    prepareToHideOverlayStackViewController();
}

// A hide still waiting is carried out first, which clears _showing, so the browser is rebuilt even
// if the window was away for two seconds. With no hide pending and the browser showing, the call
// does nothing.
void RVRovanViewGutsController::windowOrderedIn() {
    handlePendingWindowOrderedOut();
    if (_showing) return;
    // Set before prepareToShow, which refuses to run while the flag is false.
    _showing = true;
    prepareToShow();
}

// Ordering out again restarts the wait: calls at 0 s and 4 s lead to one teardown at 14 s. The
// block holds the guts weakly, so it does not keep them alive for the delay.
void RVRovanViewGutsController::windowOrderedOut() {
    TRunAfter::Cancel(_pendingWindowOrderedOutToken, true);
    TQOWeakPtr<RVRovanViewGutsController> weakThis(this);
    _pendingWindowOrderedOutToken = TRunAfter::PostDetails(10.0, true, [weakThis] {
        if (TQORef<RVRovanViewGutsController> guts = weakThis.Lock()) guts->windowOrderedOutDetails();
    });
}

void RVRovanViewGutsController::handlePendingWindowOrderedOut() {
    // The token can be locked only while the delayed hide still exists, so this is the test for a
    // pending one.
    if (!_pendingWindowOrderedOutToken.Lock()) return;
    windowOrderedOutDetails();
    // The block must not run after its work was done here: by then the window could be in again,
    // and it would tear down the new browser.
    TRunAfter::Cancel(_pendingWindowOrderedOutToken, true);
    _pendingWindowOrderedOutToken = nullptr;
}

void RVRovanViewGutsController::windowOrderedOutDetails() {
    if (!_showing) return;
    // The flag is cleared afterwards because prepareToHide stops early when it is already false.
    prepareToHide();
    _showing = false;
}

void RVRovanViewGutsController::viewDidMoveToWindow() {
    QOWindow* window = this->window();
    // Segmented controls in the window of a plain panel draw textured; the open-panel guts
    // leave the window as it is.
    if (window && qoClass() == RVRovanViewGutsController::Class())
        window->setUsesTexturedSegmentedControls(true);
    // Stopped before the null check, so a view taken out of its window no longer hears from the
    // old one.
    _windowWillStartLiveResizeObserver.StopObserving();
    _windowDidEndLiveResizeObserver.StopObserving();
    _windowDidLiveResizeObserver.StopObserving();
    if (!window) return;
    TQOWeakPtr<RVRovanViewGutsController> weakSelf(this);
    // The window is passed as the object to observe, so the resizing of other windows is not
    // reported. The handler is a member function pointer, called on the guts if they still exist.
    auto observe = [&](TNotificationCenterObserver& observer, QOString* name,
                       void (RVRovanViewGutsController::*handler)(QONotification*)) {
        observer.StartObservingPriv(TNotificationCenterObserver::CreateObserverGlue(
                                        rstd::unique_function<void(QONotification*)>([weakSelf, handler](QONotification* note) {
                                            if (RVRovanViewGutsController* guts = weakSelf.Lock()) (guts->*handler)(note);
                                        })),
                                    TString(name), window);
    };
    observe(_windowWillStartLiveResizeObserver, QOWindowWillStartLiveResizeNotification,
            &RVRovanViewGutsController::_windowWillStartLiveResize);
    observe(_windowDidEndLiveResizeObserver, QOWindowDidEndLiveResizeNotification,
            &RVRovanViewGutsController::_windowDidEndLiveResize);
    observe(_windowDidLiveResizeObserver, QOWindowDidResizeNotification, &RVRovanViewGutsController::_windowDidResize);
}

void RVRovanViewGutsController::viewDidAppear() {
    // The title bar follows contentFlowsUnderToolbar: transparent for an open panel, opaque for a
    // save panel. It is set here because the window is needed, and skipped without one.
    if (QOWindow* window = this->window()) window->setTitlebarAppearsTransparent(contentFlowsUnderToolbar());
    RV_TViewController::viewDidAppear();
}

void RVRovanViewGutsController::menuWillOpen(QOMenu* menu) {
    RV_TViewController::menuWillOpen(menu);
}
void RVRovanViewGutsController::menuDidClose(QOMenu* menu) {
    RV_TViewController::menuDidClose(menu);
}
