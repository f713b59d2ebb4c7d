/*
 * Hosts the browser as a view: it creates a guts controller, places the guts' view inside itself
 * and forwards nearly all calls to it. The initialisers meet in _commonRovanViewInit, which picks
 * the kind of guts from the options and installs width, centre and top constraints. The bottom
 * constraint and the frozen collapsed size belong to setExpanded, with prepForAnimatedTransition
 * and finishAnimation bracketing an animated change. Moving between windows starts and stops a
 * key-window observer and tells the guts to prepare to show or hide. Most forwards tolerate
 * missing guts by answering null, false or zero.
 */
#include "Public/RVRovanView.h"
#include "Platform/Toolkit/QOSavePanel.h"

#include "Browser/RVRovanViewDelegateSend.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RVContainerController.h"
#include "Browser/RVRovanViewOpenPanelGutsController.h"
#include "Browser/RVRovanViewOptions.h"
#include "Browser/RV_TOVPreviewWindowController.h"
#include "Commands/RV_TPlugInManager.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TOpenContainerManager.h"
#include "Shared/Tavin/TViewUtils.h"
#include "Sidebar/RV_TSidebarViewController.h"

// These methods can be reached by selector as well as by a C++ call, so a renamed method must keep
// its string here for callers that use the selector.
QO_DEFINE_CLASS(RVRovanView, QOView)
QO_METHOD(ourWindowDidBecomeKey, "ourWindowDidBecomeKey")
QO_METHOD(windowOrderedIn, "windowOrderedIn")
QO_METHOD(windowOrderedOut, "windowOrderedOut")
QO_METHOD(acceptsPreviewPanelControl, "acceptsPreviewPanelControl:")
QO_METHOD(beginPreviewPanelControl, "beginPreviewPanelControl:")
QO_METHOD(endPreviewPanelControl, "endPreviewPanelControl:")
QO_METHOD(makeNewFolderForSavePanel, "makeNewFolderForSavePanel:")
QO_END_CLASS

namespace {

// The app-centric sidebar preference, switched on for an open panel made in column style.
constexpr UDefaults::RegistryID kAppCentricShowSidebarID = static_cast<UDefaults::RegistryID>(40);
// The two priorities are ordered on purpose: 749 beats 748, so the minimum height wins over the
// frozen height. With guts frozen at 300 in a view that grows to 400, the rule "at least 400"
// holds and the constant 300 gives way.
constexpr QOLayoutPriority kFrozenHeightPriority = 748;
constexpr QOLayoutPriority kFrozenMinimumHeightPriority = 749;

} // namespace

RVRovanView::RVRovanView() = default;

RVRovanView::~RVRovanView() {
    // The guts go with the view; the library's set-up count is lowered for this view.
    _windowDidBecomeKeyObserver.StopObserving();
    // The guts are let go before the count is lowered, so if this was the last reference they are
    // torn down while the view is still counted.
    _controller = nullptr;
    // Counterpart of initializeCounted in _commonRovanViewInit.
    RVRovanViewGutsController::finalizeCounted();
    RVRovanViewGutsController::triggerAutoreleasePoolsToDrain();
}

RVRovanView* RVRovanView::initWithFrame_options(QORect frame, QODictionary* options) {
    // When the base class fails, set-up stops here and no guts are created.
    if (!QOView::initWithFrame(frame)) return nullptr;
    _commonRovanViewInit(options);
    return this;
}

QOView* RVRovanView::initWithFrame(QORect frame) {
    if (!QOView::initWithFrame(frame)) return nullptr;
    _commonRovanViewInit(nullptr);
    return this;
}

QOView* RVRovanView::initWithCoder(QOCoder* coder) {
    if (!QOView::initWithCoder(coder)) return nullptr;
    _commonRovanViewInit(nullptr);
    return this;
}

// Shared set-up of the three initialisers. The order matters: library set-up first, then the guts,
// then flags and view style, then the initial target, and the layout last. A null dictionary is
// passed on by the initialisers that take no options.
void RVRovanView::_commonRovanViewInit(QODictionary* optionsDict) {
    _downloadsUbiquitousContents = true;
    const RVRovanViewCreationOptions options = RVRovanViewCreationOptions::Read(optionsDict);

    // Raised before the guts are created, so that they start with the library set up; the
    // destructor lowers it.
    RVRovanViewGutsController::initializeCounted();
    TOpenContainerManager::Instance();
    RV_TPlugInManager::initializePlugIns();
    // The token is only the host's claim about itself: it is handed on for the container lookup
    // and never decides what this process may reach.
    TRENodeFactory::SetUbiquityContainerURLs(options.ubiquityContainerURLs.get(),
                                             options.auditToken ? options.auditToken->data() : nullptr);

    RVRovanViewGutsController* guts =
        options.usesOpenPanelGuts()
            ? static_cast<RVRovanViewGutsController*>(new RVRovanViewOpenPanelGutsController)
            : new RVRovanViewGutsController;
    guts->initWithView(this);
    // Must come before the option calls below: setViewStyle finds the guts through controller()
    // and would silently do nothing while that is null.
    setController(guts);
    guts->release(); // balances the new above: the view's holder keeps the guts

    guts->setEnableAppCentricFeatures(options.enableAppCentricFeatures());
    // An option that was not given leaves the guts' own save-panel state alone.
    if (options.saveMode) guts->setIsSavePanel(*options.saveMode);
    // -1 stands for no style requested, the same value setViewStyle ignores.
    if (options.viewStyle != -1) {
        setViewStyle(options.viewStyle);
        // 2 is the integer for 'clmv' in ViewStyleForInteger.
        if (options.usesOpenPanelGuts() && options.viewStyle == 2)
            RV_TUserDefaults::setBool_forRegID(true, kAppCentricShowSidebarID);
    }
    // Gets the raw dictionary rather than the parsed options, and runs after the flags and style
    // so that the target is set up with them in place.
    guts->setInitialTargetWithOptions(optionsDict);

    QOView* gutsView = guts->view();
    // Without a guts view no constraints are made and _gutsWidthConstraint stays null, which is
    // why later code tests it before use.
    if (!gutsView) return;
    // Otherwise constraints derived from the autoresizing mask would compete with the explicit
    // ones below.
    gutsView->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(gutsView);
    // Kept in a member because setExpanded and prepForAnimatedTransition switch it on and off; the
    // centre and top constraints are not kept and stay active.
    _gutsWidthConstraint = gutsView->widthAnchor()->constraintEqualToAnchor(widthAnchor());
    QOLayoutConstraint::activateConstraints(QOArray::arrayWithObjects(
        {_gutsWidthConstraint.get(), gutsView->centerXAnchor()->constraintEqualToAnchor(centerXAnchor()),
         gutsView->topAnchor()->constraintEqualToAnchor(topAnchor())}));
    // The bottom constraint is made by setExpanded.
}

RVRovanViewDelegate* RVRovanView::delegate() const {
    // The delegate is not kept alive by the view, so callers must be ready for null.
    return _delegate.Lock();
}

void RVRovanView::setDelegate(RVRovanViewDelegate* delegate) {
    _delegate = delegate;
    // A late delegate still learns the folder shown.
    if (delegate)
        if (auto* guts = controller()) guts->didChangeTarget();
}

RVRovanViewGutsController* RVRovanView::controller() const {
    // The cast is unchecked; it holds because setController accepts nothing but a guts controller.
    // Null is possible, so callers test the result.
    return static_cast<RVRovanViewGutsController*>(_controller.get());
}

void RVRovanView::setController(RVRovanViewGutsController* controller) {
    _controller = controller;
}

QOLayoutConstraint* RVRovanView::gutsBottomConstraint() const {
    // Null until setExpanded has run outside an animation and the guts have supplied a bottom
    // anchor.
    return _gutsBottomConstraint.get();
}
QOLayoutConstraint* RVRovanView::gutsWidthConstraint() const {
    return _gutsWidthConstraint.get();
}
QOArray* RVRovanView::gutsViewFrozenCollapsedSizeConstraints() const {
    // Null while expanded; otherwise the set made by the last collapse or the start of an
    // animation.
    return _gutsViewFrozenCollapsedSizeConstraints.get();
}

// -- The preview panel.

bool RVRovanView::acceptsPreviewPanelControl(QOObject* panel) {
    // The delegate method is optional, so the selector is tested before the call. With no
    // delegate, or one that does not answer it, control is accepted.
    RVRovanViewDelegate* delegate = this->delegate();
    if (!delegate || !delegate->qoObject()->respondsToSelector(
                         QOSel(RVRovanViewDelegateSelectors::kAcceptsPreviewPanelControl)))
        return true;
    return delegate->rovanView_acceptsPreviewPanelControl(this, panel);
}

void RVRovanView::beginPreviewPanelControl(QOObject* panel) {
    RV_TOVPreviewWindowController::controller()->beginPreviewPanelControl(panel);
}

void RVRovanView::endPreviewPanelControl(QOObject* panel) {
    RV_TOVPreviewWindowController::controller()->endPreviewPanelControl(panel);
}

void RVRovanView::hidePreviewPanelIfNecessary() {
    // The showing test comes first, so controller() is not asked for when there is no panel to
    // hide.
    if (RV_TOVPreviewWindowController::panelIsShowing()) RV_TOVPreviewWindowController::controller()->hide();
}

// -- View style.

TViewStyle RVRovanView::ViewStyleForInteger(long style) {
    // Integers without a case fall back to 'icnv': 3 gives 'icnv', which IntegerForViewStyle turns
    // into 0, so the round trip does not restore them. -1 gives code 0, which does map back to -1.
    switch (style) {
    case -1:
        return 0;
    case 0:
        return 'icnv';
    case 1:
        return 'Nlsv';
    case 2:
        return 'clmv';
    case 4:
        return 'medv';
    default:
        return 'icnv';
    }
}

long RVRovanView::IntegerForViewStyle(TViewStyle style) {
    // A code without a case, 0 included, yields -1, the value setViewStyle treats as no change.
    switch (style) {
    case 'icnv':
        return 0;
    case 'Nlsv':
        return 1;
    case 'clmv':
        return 2;
    case 'medv':
        return 4;
    default:
        return -1;
    }
}

double RVRovanView::sidebarWidth() {
    return RV_TSidebarViewController::defaultSidebarWidth();
}

void RVRovanView::checkForLeaksAfterCloseAll() {
    QOApp->beep();
}

// -- Forwards to the guts.

QOURL* RVRovanView::directoryURL() {
    // The pattern of the forwards below: a getter without guts answers null, false or zero.
    return controller() ? controller()->directoryURL() : nullptr;
}
void RVRovanView::setDirectoryURL(QOURL* url) {
    // A setter without guts drops the value; nothing is stored in the view to be applied later.
    if (auto* guts = controller()) guts->setDirectoryURL(url);
}
QOURL* RVRovanView::rootDirectoryURL() {
    return controller() ? controller()->rootDirectoryURL() : nullptr;
}
void RVRovanView::setRootDirectoryURL(QOURL* url) {
    if (auto* guts = controller()) guts->setRootDirectoryURL(url);
}
QOArray* RVRovanView::selectedURLs() {
    return controller() ? controller()->selectedURLs() : nullptr;
}
void RVRovanView::setSelectedURLs(QOArray* urls) {
    if (auto* guts = controller()) guts->setSelectedURLs(urls);
}
QOArray* RVRovanView::selectedRawURLs() {
    return controller() ? controller()->selectedRawURLs() : nullptr;
}
bool RVRovanView::treatsFilePackagesAsDirectories() {
    return controller() && controller()->treatsFilePackagesAsDirectories();
}
void RVRovanView::setTreatsFilePackagesAsDirectories(bool flag) {
    if (auto* guts = controller()) guts->setTreatsFilePackagesAsDirectories(flag);
}
bool RVRovanView::showsHiddenFiles() {
    return controller() && controller()->showsHiddenFiles();
}
void RVRovanView::setShowsHiddenFiles(bool flag) {
    if (auto* guts = controller()) guts->setShowsHiddenFiles(flag);
}
bool RVRovanView::resolvesAliases() {
    return controller() && controller()->resolvesAliases();
}
void RVRovanView::setResolvesAliases(bool flag) {
    if (auto* guts = controller()) guts->setResolvesAliases(flag);
}
bool RVRovanView::canClickDisabledFiles() {
    return controller() && controller()->canClickDisabledFiles();
}
void RVRovanView::setCanClickDisabledFiles(bool flag) {
    if (auto* guts = controller()) guts->setCanClickDisabledFiles(flag);
}
bool RVRovanView::allowsExpandingMultipleDirectories() {
    return controller() && controller()->allowsExpandingMultipleDirectories();
}
void RVRovanView::setAllowsExpandingMultipleDirectories(bool flag) {
    if (auto* guts = controller()) guts->setAllowsExpandingMultipleDirectories(flag);
}
bool RVRovanView::allowsMultipleSelection() {
    return controller() && controller()->allowsMultipleSelection();
}
void RVRovanView::setAllowsMultipleSelection(bool flag) {
    if (auto* guts = controller()) guts->setAllowsMultipleSelection(flag);
}
bool RVRovanView::isSavePanel() {
    return controller() && controller()->isSavePanel();
}
void RVRovanView::setIsSavePanel(bool flag) {
    if (auto* guts = controller()) guts->setIsSavePanel(flag);
}
bool RVRovanView::showsNewDocumentButton() {
    return controller() && controller()->showsNewDocumentButton();
}
void RVRovanView::setShowsNewDocumentButton(bool flag) {
    if (auto* guts = controller()) guts->setShowsNewDocumentButton(flag);
}
bool RVRovanView::offersHideExtension() {
    return controller() && controller()->offersHideExtension();
}
void RVRovanView::setOffersHideExtension(bool flag) {
    if (auto* guts = controller()) guts->setOffersHideExtension(flag);
}
bool RVRovanView::hideExtension() {
    return controller() && controller()->hideExtension();
}
void RVRovanView::setHideExtension(bool flag) {
    if (auto* guts = controller()) guts->setHideExtension(flag);
}
bool RVRovanView::hidesSharedSection() {
    return controller() && controller()->hidesSharedSharedItems();
}
void RVRovanView::setHidesSharedSection(bool flag) {
    if (auto* guts = controller()) guts->setHidesSharedItems(flag);
}
// The sender is the save panel the sheet runs on (the view's window when it is none).
void RVRovanView::makeNewFolderForSavePanel(QOObject* sender) {
    RVRovanViewGutsController* guts = controller();
    if (!guts) return;
    // qo_cast gives null for a sender of another class, and the window is tried next. That can
    // fail as well, so the guts may be handed a null panel.
    QOSavePanel* panel = qo_cast<QOSavePanel>(sender);
    if (!panel) panel = qo_cast<QOSavePanel>(window());
    guts->makeNewFolderForSavePanel(panel);
}
bool RVRovanView::canCreateNewFolder() {
    return controller() && controller()->canCreateNewFolder();
}
bool RVRovanView::canSaveNewDocument() {
    return controller() && controller()->canSaveNewDocument();
}
bool RVRovanView::isNewFolderDialogRunning() {
    return controller() && controller()->isNewFolderDialogRunning();
}
void RVRovanView::refreshContents() {
    if (auto* guts = controller()) guts->refreshContents();
}
bool RVRovanView::sidebarContainsURL(QOURL* url) {
    return controller() && controller()->sidebarContainsURL(url);
}
void RVRovanView::selectFirstKeyView() {
    if (auto* guts = controller()) guts->selectFirstKeyView();
}
void RVRovanView::setMediaBrowserShownTypes(uint64_t types) {
    if (auto* guts = controller()) guts->setMediaBrowserShownTypes(types);
}
void RVRovanView::cacheShareButton(QOButton* button) {
    if (auto* guts = controller()) guts->cacheShareButton(button);
}
bool RVRovanView::shouldEnableShareButton() {
    return controller() && controller()->shouldEnableShareButton();
}
void RVRovanView::cacheTagsButton(QOButton* button) {
    if (auto* guts = controller()) guts->cacheTagsButton(button);
}
bool RVRovanView::shouldEnableTagsButton() {
    return controller() && controller()->shouldEnableTagsButton();
}
double RVRovanView::fauxToolbarHeightForAppCentric_runningAsAService(bool appCentric,
                                                                     bool runningAsAService) {
    return controller() ? controller()->fauxToolbarHeightForAppCentric_runningAsAService(appCentric, runningAsAService)
                        : 0;
}
QOArray* RVRovanView::selectedSeamlessOpenerPreviewItems() {
    return controller() ? controller()->selectedSeamlessOpenerPreviewItems() : nullptr;
}
QOImage* RVRovanView::seamlessOpener_transitionImageForPreviewItem_contentRect(QOObject* opener,
                                                                               QOObject* item,
                                                                               QORect* contentRect) {
    // Without guts the result is null and contentRect is left unwritten, so a caller must not read
    // it in that case.
    return controller() ? controller()->seamlessOpener_transitionImageForPreviewItem_contentRect(opener, item, contentRect)
                        : nullptr;
}
QORect RVRovanView::seamlessOpener_sourceFrameOnScreenForPreviewItem(QOObject* opener, QOObject* item) {
    return controller() ? controller()->seamlessOpener_sourceFrameOnScreenForPreviewItem(opener, item) : QORect{};
}
void RVRovanView::startDownloadingSelectedItemsIfNecessary() {
    if (auto* guts = controller()) guts->startDownloadingSelectedItemsIfNecessary();
}
bool RVRovanView::showGotoWithInitialFilename(QOString* filename) {
    // Without guts the answer is true, unlike the boolean forwards of the "controller() &&" form,
    // which give false.
    if (RVRovanViewGutsController* guts = controller()) return guts->showGotoWithInitialFilename(filename);
    return true;
}
QOURL* RVRovanView::documentsDirectoryURL() {
    return controller() ? controller()->defaultDirectoryURL() : nullptr;
}
void RVRovanView::disableHistoryAndDoWork(std::function<void()> work) {
    // The work is not lost when there are no guts: it then runs directly, and an empty function is
    // skipped. With guts it is moved into them, so it must not be used here afterwards.
    if (auto* guts = controller()) {
        guts->disableHistoryAndDoWork(std::move(work));
    } else if (work) {
        work();
    }
}
RVContainerController* RVRovanView::activeContainer() {
    return controller() ? controller()->activeContainer() : nullptr;
}
bool RVRovanView::expanded() {
    return controller() && controller()->expanded();
}
bool RVRovanView::animatingExpandOrCollapse() {
    return controller() && controller()->animatingExpandOrCollapse();
}
void RVRovanView::setAnimatingExpandOrCollapse(bool flag) {
    if (auto* guts = controller()) guts->setAnimatingExpandOrCollapse(flag);
}
QOLayoutXAxisAnchor* RVRovanView::locationAreaLeadingLayoutAnchor() {
    return controller() ? controller()->locationAreaLeadingLayoutAnchor() : nullptr;
}
QOLayoutXAxisAnchor* RVRovanView::locationAreaTrailingLayoutAnchor() {
    return controller() ? controller()->locationAreaTrailingLayoutAnchor() : nullptr;
}
QOLayoutXAxisAnchor* RVRovanView::whereLabelLeadingLayoutAnchor() {
    return controller() ? controller()->whereLabelLeadingLayoutAnchor() : nullptr;
}
QOLayoutXAxisAnchor* RVRovanView::whereLabelTrailingLayoutAnchor() {
    return controller() ? controller()->whereLabelTrailingLayoutAnchor() : nullptr;
}
QOStackView* RVRovanView::topBrowserStackView() {
    return controller() ? controller()->topBrowserOverlayStackView() : nullptr;
}
QOStackView* RVRovanView::bottomBrowserStackView() {
    return controller() ? controller()->bottomBrowserOverlayStackView() : nullptr;
}
void RVRovanView::windowOrderedIn() {
    if (auto* guts = controller()) guts->windowOrderedIn();
}
void RVRovanView::windowOrderedOut() {
    if (auto* guts = controller()) guts->windowOrderedOut();
}
bool RVRovanView::performKeyEquivalent(QOEvent* event) {
    // The guts see the key first; the base class gets it only if they did not take it.
    if (auto* guts = controller(); guts && guts->performKeyEquivalent(event)) return true;
    return QOView::performKeyEquivalent(event);
}

long RVRovanView::viewStyle() {
    RVRovanViewGutsController* guts = controller();
    if (!guts) return -1;
    // An active container is the authority on the style; before there is one, the pending style is
    // reported. No guts, or a code with no integer, gives -1.
    if (RVContainerController* container = guts->activeContainer())
        return IntegerForViewStyle(container->viewStyle());
    return IntegerForViewStyle(guts->pendingViewStyle());
}
void RVRovanView::setViewStyle(long style) {
    RVRovanViewGutsController* guts = controller();
    // -1 leaves the current style as it is. Other unlisted integers are not ignored: 3 is applied
    // as 'icnv'.
    if (style == -1 || !guts) return;
    const TViewStyle code = ViewStyleForInteger(style);
    // With no active container the style is parked in the guts as pending, which is where
    // viewStyle() then reads it.
    if (RVContainerController* container = guts->activeContainer())
        container->setViewStyle(code);
    else
        guts->setPendingViewStyle(code);
}

void RVRovanView::canCreateNewFolderWithReplyBlock(std::function<void(bool)> reply) {
    // An empty reply would throw when called, so there is no point in starting the work.
    if (!reply) return;
    RVRovanViewGutsController* guts = controller();
    // The node is taken here, before the thread switch, so the secondary thread touches neither
    // the view nor the guts. Without guts an empty node is asked instead.
    TRENode target = guts ? guts->targetNode() : TRENode();
    // Asks the node away from the calling thread and sends the answer back to the main thread. The
    // view is not captured, so it may be gone when the reply runs. The lambda is mutable so that
    // reply can be moved on rather than copied.
    CallOnSecondaryThread(
        kQOQoSClassDefault, [target = std::move(target), reply = std::move(reply)]() mutable {
            const bool canCreate = target.CanCreateContainer(true);
            CallOnMainThreadHelper([reply = std::move(reply), canCreate] { reply(canCreate); }, true);
        });
}

void RVRovanView::deactivateFrozenConstraints() {
    // Only switches the constraints off; callers then clear or replace the array, except where
    // setExpanded follows and does so. Null means nothing has been frozen.
    if (_gutsViewFrozenCollapsedSizeConstraints)
        QOLayoutConstraint::deactivateConstraints(_gutsViewFrozenCollapsedSizeConstraints.get());
}

void RVRovanView::setExpanded(bool expanded) {
    RVRovanViewGutsController* guts = controller();
    if (!guts) return;
    // The guts learn the new state before they are asked for their bottom anchor below. This also
    // happens during an animation, when the rest is skipped.
    guts->setExpanded(expanded);
    if (guts->animatingExpandOrCollapse()) return; // the animation calls set the constraints

    // The old constraint is switched off before its reference is replaced; otherwise the old and
    // the new one could both pin the bottom.
    if (_gutsBottomConstraint) _gutsBottomConstraint->setActive(false);
    QOView* gutsView = guts->view();
    QOLayoutYAxisAnchor* bottom = guts->anchorForCurrentBottom();
    // If the guts offer no bottom anchor, the member becomes null and the bottom stays unpinned.
    _gutsBottomConstraint = bottom ? bottom->constraintEqualToAnchor(bottomAnchor()) : nullptr;
    if (_gutsBottomConstraint) _gutsBottomConstraint->setActive(true);
    // Expanded, the guts follow the view's width; collapsed, this is off and the constant width
    // made below takes over.
    if (_gutsWidthConstraint) _gutsWidthConstraint->setActive(expanded);

    // The previous frozen set must go in both directions: expanded guts have to be free to resize,
    // and a new collapse makes its own set.
    deactivateFrozenConstraints();
    if (expanded) {
        _gutsViewFrozenCollapsedSizeConstraints = nullptr;
        return;
    }
    const QORect frame = gutsView ? gutsView->frame() : QORect{};
    if (!gutsView) {
        _gutsViewFrozenCollapsedSizeConstraints = nullptr;
        return;
    }
    // Freezes the guts at their present frame. A frame of 600 by 250 gives a width of 600, a
    // height of 250 at priority 748, and a height no less than the view's at 749.
    QOLayoutConstraint* width = gutsView->widthAnchor()->constraintEqualToConstant(frame.size.width);
    QOLayoutConstraint* height = gutsView->heightAnchor()->constraintEqualToConstant(frame.size.height);
    height->setPriority(kFrozenHeightPriority);
    QOLayoutConstraint* atLeast =
        gutsView->heightAnchor()->constraintGreaterThanOrEqualToAnchor(heightAnchor());
    atLeast->setPriority(kFrozenMinimumHeightPriority);
    // Kept so that deactivateFrozenConstraints can find this set again at the next change.
    _gutsViewFrozenCollapsedSizeConstraints = QOArray::arrayWithObjects({width, height, atLeast});
    QOLayoutConstraint::activateConstraints(_gutsViewFrozenCollapsedSizeConstraints.get());
}
// Opens an animated expand or collapse: the guts are pinned to a constant size and cut loose from
// the view's width and bottom, so the view can change size without resizing them. finishAnimation
// has to follow, since it is what restores the normal constraints.
void RVRovanView::prepForAnimatedTransition(bool flag) {
    deactivateFrozenConstraints();
    RVRovanViewGutsController* guts = controller();
    QOView* gutsView = guts ? guts->view() : nullptr;
    if (gutsView) {
        // A true flag takes the frame as it is, a false one its alignment rectangle. The two sizes
        // differ when the guts view has alignment insets.
        const QORect frame = flag ? gutsView->frame() : gutsView->alignmentRectForFrame(gutsView->frame());
        _gutsViewFrozenCollapsedSizeConstraints = QOArray::arrayWithObjects(
            {gutsView->widthAnchor()->constraintEqualToConstant(frame.size.width),
             gutsView->heightAnchor()->constraintEqualToConstant(frame.size.height)});
        QOLayoutConstraint::activateConstraints(_gutsViewFrozenCollapsedSizeConstraints.get());
    } else {
        _gutsViewFrozenCollapsedSizeConstraints = nullptr;
    }
    // These would tie the guts to the changing view and conflict with the constant size just
    // activated. Both may be null if no guts view was installed or setExpanded has not yet run.
    if (_gutsBottomConstraint) _gutsBottomConstraint->setActive(false);
    if (_gutsWidthConstraint) _gutsWidthConstraint->setActive(false);
    // From here until finishAnimation, setExpanded passes the state to the guts and leaves the
    // constraints alone.
    setAnimatingExpandOrCollapse(true);
}
void RVRovanView::finishAnimation(bool flag) {
    // Must be cleared before setExpanded below, which would otherwise return early and leave the
    // bottom and width constraints off.
    setAnimatingExpandOrCollapse(false);
    // On expanding, the frozen size is dropped at once. On collapsing it stays active until
    // setExpanded(false) replaces it with the collapsed set.
    if (!flag) {
        deactivateFrozenConstraints();
        _gutsViewFrozenCollapsedSizeConstraints = nullptr;
    }
    setExpanded(!flag); // a true flag stands for collapsing
}
void RVRovanView::ourWindowDidBecomeKey() {
    // The save-panel state is worked out again from the window when it becomes key, replacing a
    // value set earlier through setIsSavePanel.
    setIsSavePanel(IsSavePanel(window()));
}
void RVRovanView::viewWillMoveToWindow(QOWindow* newWindow) {
    RVRovanViewGutsController* guts = controller();
    // Runs before the move, so window() is still the old window and newWindow is null when the
    // view is being removed. A move from one window straight to another takes both branches, hide
    // first and then show.
    if (window()) {
        // The one observer is reused, so watching the old window ends before watching the new one
        // starts.
        _windowDidBecomeKeyObserver.StopObserving();
        if (guts) guts->prepareToHide();
    }
    if (newWindow) {
        // Set from newWindow, as window() does not name it yet, and before prepareToShow so that
        // the guts prepare in the right mode.
        setIsSavePanel(IsSavePanel(newWindow));
        // The observer's block holds the view weakly: it does not keep the view alive, and does
        // nothing if the view is gone.
        TQOWeakPtr<RVRovanView> weakSelf(this);
        _windowDidBecomeKeyObserver.StartObservingPriv(
            TNotificationCenterObserver::CreateObserverGlue(rstd::unique_function<void()>([weakSelf] {
                if (RVRovanView* view = weakSelf.Lock()) view->ourWindowDidBecomeKey();
            })),
            TString(QOWindowDidBecomeKeyNotification), newWindow);
        if (guts) guts->prepareToShow();
    }
    QOView::viewWillMoveToWindow(newWindow);
}
void RVRovanView::viewDidMoveToWindow() {
    // The base class goes first, then the guts. This also runs after removal from a window, when
    // window() is null.
    QOView::viewDidMoveToWindow();
    if (auto* guts = controller()) guts->viewDidMoveToWindow();
}
