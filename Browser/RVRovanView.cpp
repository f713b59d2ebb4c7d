#include "Public/RVRovanView.h"

#include "Browser/RVRovanViewDelegateSend.h"
#include "Browser/RVRovanViewGutsController.h"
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
constexpr QOLayoutPriority kFrozenHeightPriority = 748;
constexpr QOLayoutPriority kFrozenMinimumHeightPriority = 749;

} // namespace

RVRovanView::RVRovanView() = default;

RVRovanView::~RVRovanView() {
    // The guts go with the view; the library's set-up count is lowered for this view.
    _windowDidBecomeKeyObserver.StopObserving();
    _controller = nullptr;
    RVRovanViewGutsController::finalizeCounted();
    // (the drain of the autorelease pools follows here once the set-up side has it)
}

RVRovanView* RVRovanView::initWithFrame_options(QORect frame, QODictionary* options) {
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

void RVRovanView::_commonRovanViewInit(QODictionary* optionsDict) {
    _downloadsUbiquitousContents = true;
    const RVRovanViewCreationOptions options = RVRovanViewCreationOptions::Read(optionsDict);

    RVRovanViewGutsController::initializeCounted();
    TOpenContainerManager::Instance();
    RV_TPlugInManager::initializePlugIns();
    // The token is only the host's claim about itself: it is handed on for the container lookup
    // and never decides what this process may reach.
    TRENodeFactory::SetUbiquityContainerURLs(options.ubiquityContainerURLs.get(),
                                             options.auditToken ? options.auditToken->data() : nullptr);

    (void)options; // the guts are made here once their construction exists
}

RVRovanViewDelegate* RVRovanView::delegate() const { return _delegate.Lock(); }

void RVRovanView::setDelegate(RVRovanViewDelegate* delegate) { _delegate = delegate; }

RVRovanViewGutsController* RVRovanView::controller() const {
    return static_cast<RVRovanViewGutsController*>(_controller.get());
}

void RVRovanView::setController(RVRovanViewGutsController* controller) { _controller = controller; }

QOLayoutConstraint* RVRovanView::gutsBottomConstraint() const { return _gutsBottomConstraint.get(); }
QOLayoutConstraint* RVRovanView::gutsWidthConstraint() const { return _gutsWidthConstraint.get(); }
QOArray* RVRovanView::gutsViewFrozenCollapsedSizeConstraints() const {
    return _gutsViewFrozenCollapsedSizeConstraints.get();
}

// -- The preview panel.

bool RVRovanView::acceptsPreviewPanelControl(QOObject* panel) {
    RVRovanViewDelegate* delegate = this->delegate();
    if (!delegate || !delegate->qoObject()->respondsToSelector(QOSel(RVRovanViewDelegateSelectors::kAcceptsPreviewPanelControl)))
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
    if (RV_TOVPreviewWindowController::panelIsShowing()) RV_TOVPreviewWindowController::controller()->hide();
}

// -- View style.

TViewStyle RVRovanView::ViewStyleForInteger(long style) {
    switch (style) {
    case -1: return 0;
    case 0: return 'icnv';
    case 1: return 'Nlsv';
    case 2: return 'clmv';
    case 4: return 'medv';
    default: return 'icnv';
    }
}

long RVRovanView::IntegerForViewStyle(TViewStyle style) {
    switch (style) {
    case 'icnv': return 0;
    case 'Nlsv': return 1;
    case 'clmv': return 2;
    case 'medv': return 4;
    default: return -1;
    }
}

double RVRovanView::sidebarWidth() { return RV_TSidebarViewController::defaultSidebarWidth(); }

void RVRovanView::checkForLeaksAfterCloseAll() { QOApp->beep(); }

// -- Forwards to the guts (bodies follow the guts members as they land).

QOURL* RVRovanView::directoryURL() { return nullptr; }
void RVRovanView::setDirectoryURL(QOURL* url) { (void)url; }
QOURL* RVRovanView::rootDirectoryURL() { return nullptr; }
void RVRovanView::setRootDirectoryURL(QOURL* url) { (void)url; }
QOArray* RVRovanView::selectedURLs() { return nullptr; }
void RVRovanView::setSelectedURLs(QOArray* urls) { (void)urls; }
QOArray* RVRovanView::selectedRawURLs() { return nullptr; }
bool RVRovanView::treatsFilePackagesAsDirectories() { return false; }
void RVRovanView::setTreatsFilePackagesAsDirectories(bool flag) { (void)flag; }
bool RVRovanView::showsHiddenFiles() { return false; }
void RVRovanView::setShowsHiddenFiles(bool flag) { (void)flag; }
bool RVRovanView::resolvesAliases() { return false; }
void RVRovanView::setResolvesAliases(bool flag) { (void)flag; }
bool RVRovanView::canClickDisabledFiles() { return false; }
void RVRovanView::setCanClickDisabledFiles(bool flag) { (void)flag; }
bool RVRovanView::allowsExpandingMultipleDirectories() { return false; }
void RVRovanView::setAllowsExpandingMultipleDirectories(bool flag) { (void)flag; }
bool RVRovanView::allowsMultipleSelection() { return false; }
void RVRovanView::setAllowsMultipleSelection(bool flag) { (void)flag; }
bool RVRovanView::isSavePanel() { return false; }
void RVRovanView::setIsSavePanel(bool flag) { (void)flag; }
bool RVRovanView::showsNewDocumentButton() { return false; }
void RVRovanView::setShowsNewDocumentButton(bool flag) { (void)flag; }
bool RVRovanView::offersHideExtension() { return false; }
void RVRovanView::setOffersHideExtension(bool flag) { (void)flag; }
bool RVRovanView::hideExtension() { return false; }
void RVRovanView::setHideExtension(bool flag) { (void)flag; }
bool RVRovanView::hidesSharedSection() { return false; }
void RVRovanView::setHidesSharedSection(bool flag) { (void)flag; }
void RVRovanView::makeNewFolderForSavePanel(QOObject* sender) { (void)sender; }
bool RVRovanView::canCreateNewFolder() { return false; }
bool RVRovanView::canSaveNewDocument() { return false; }
bool RVRovanView::isNewFolderDialogRunning() { return false; }
void RVRovanView::refreshContents() {}
bool RVRovanView::sidebarContainsURL(QOURL* url) { (void)url; return false; }
void RVRovanView::selectFirstKeyView() {}
void RVRovanView::setMediaBrowserShownTypes(uint64_t types) { (void)types; }
void RVRovanView::cacheShareButton(QOButton* button) { (void)button; }
bool RVRovanView::shouldEnableShareButton() { return false; }
void RVRovanView::cacheTagsButton(QOButton* button) { (void)button; }
bool RVRovanView::shouldEnableTagsButton() { return false; }
double RVRovanView::fauxToolbarHeightForAppCentric_runningAsAService(bool appCentric, bool runningAsAService) {
    (void)appCentric, (void)runningAsAService;
    return 0;
}
QOArray* RVRovanView::selectedSeamlessOpenerPreviewItems() { return nullptr; }
QOImage* RVRovanView::seamlessOpener_transitionImageForPreviewItem_contentRect(QOObject* opener, QOObject* item,
                                                                               QORect* contentRect) {
    (void)opener, (void)item, (void)contentRect;
    return nullptr;
}
QORect RVRovanView::seamlessOpener_sourceFrameOnScreenForPreviewItem(QOObject* opener, QOObject* item) {
    (void)opener, (void)item;
    return QORect{};
}
void RVRovanView::startDownloadingSelectedItemsIfNecessary() {}
bool RVRovanView::showGotoWithInitialFilename(QOString* filename) { (void)filename; return true; }
QOURL* RVRovanView::documentsDirectoryURL() { return nullptr; }
void RVRovanView::disableHistoryAndDoWork(std::function<void()> work) { if (work) work(); }
RVContainerController* RVRovanView::activeContainer() { return nullptr; }
bool RVRovanView::expanded() { return true; }
bool RVRovanView::animatingExpandOrCollapse() { return false; }
void RVRovanView::setAnimatingExpandOrCollapse(bool flag) { (void)flag; }
QOLayoutXAxisAnchor* RVRovanView::locationAreaLeadingLayoutAnchor() { return nullptr; }
QOLayoutXAxisAnchor* RVRovanView::locationAreaTrailingLayoutAnchor() { return nullptr; }
QOLayoutXAxisAnchor* RVRovanView::whereLabelLeadingLayoutAnchor() { return nullptr; }
QOLayoutXAxisAnchor* RVRovanView::whereLabelTrailingLayoutAnchor() { return nullptr; }
QOStackView* RVRovanView::topBrowserStackView() { return nullptr; }
QOStackView* RVRovanView::bottomBrowserStackView() { return nullptr; }
void RVRovanView::windowOrderedIn() {}
void RVRovanView::windowOrderedOut() {}
bool RVRovanView::performKeyEquivalent(QOEvent* event) { return QOView::performKeyEquivalent(event); }

long RVRovanView::viewStyle() { return -1; }
void RVRovanView::setViewStyle(long style) { (void)style; }

void RVRovanView::canCreateNewFolderWithReplyBlock(std::function<void(bool)> reply) { (void)reply; }

void RVRovanView::deactivateFrozenConstraints() {
    if (_gutsViewFrozenCollapsedSizeConstraints)
        QOLayoutConstraint::deactivateConstraints(_gutsViewFrozenCollapsedSizeConstraints.get());
}

void RVRovanView::setExpanded(bool expanded) { (void)expanded; }
void RVRovanView::prepForAnimatedTransition(bool flag) { (void)flag; }
void RVRovanView::finishAnimation(bool flag) { (void)flag; }
void RVRovanView::ourWindowDidBecomeKey() {}
void RVRovanView::viewWillMoveToWindow(QOWindow* window) { QOView::viewWillMoveToWindow(window); }
void RVRovanView::viewDidMoveToWindow() { QOView::viewDidMoveToWindow(); }
