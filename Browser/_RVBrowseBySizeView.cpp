/*
 * A view that passes most of its work to a guts controller it owns: directory, exclusions,
 * selection and active container are all asked of that controller, and the getters answer null
 * without one. The Trash setting lives in user defaults instead, and the preview panel calls go to
 * a separate preview controller. Construction and destruction bracket the controller's life with a
 * counted initialize and finalize, which must stay paired.
 */
#include "Public/_RVBrowseBySizeView.h"

#include "Browser/RVBrowseBySizeGutsController.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TOVPreviewWindowController.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Workspace/QOWorkspace.h"
#include "Shared/RV_TUserDefaults.h"

QO_DEFINE_PROTOCOL(_RVBrowseBySizeViewDelegate, {})

QO_DEFINE_CLASS(_RVBrowseBySizeView, QOView)
QO_METHOD(revealSelectionInRovan, "revealSelectionInRovan:")
QO_METHOD(moveSelectionToTrash, "moveSelectionToTrash:")
QO_METHOD(emptyTrash, "emptyTrash:")
QO_END_CLASS

namespace {
constexpr UDefaults::RegistryID kRemoveOldTrashItemsRegID = static_cast<UDefaults::RegistryID>(11);
} // namespace

_RVBrowseBySizeView* _RVBrowseBySizeView::initWithFrame(QORect frame) {
    QOView::initWithFrame(frame);
    initCommon();
    return this;
}

// The member is held as a plain QOObject and the cast is unchecked, so only an
// RVBrowseBySizeGutsController may ever be stored in it.
RVBrowseBySizeGutsController* _RVBrowseBySizeView::controller() const {
    return static_cast<RVBrowseBySizeGutsController*>(_controller.get());
}

// While initWithView runs, _controller is not yet assigned, so controller() still answers null.
// The initial target is set only after the assignment, when calls coming back through this view
// can find the controller.
void _RVBrowseBySizeView::initCommon() {
    RVRovanViewGutsController::initializeCounted();
    _controller =
        TQORef<QOObject>(AdoptQORef<QOObject>((new RVBrowseBySizeGutsController)->initWithView(this)));
    if (RVBrowseBySizeGutsController* guts = controller()) guts->setInitialTarget();
}

// The controller is told to forget this view first, since another holder could keep it alive past
// the release. The counted finalize comes last, after this view's reference is gone.
_RVBrowseBySizeView::~_RVBrowseBySizeView() {
    if (RVBrowseBySizeGutsController* guts = controller()) guts->setBrowseBySizeView(nullptr);
    _controller = TQORef<QOObject>();
    RVRovanViewGutsController::finalizeCounted();
}

// The delegate is held weakly, so this answers null once it has gone away; the host has to keep it
// alive.
QOObject* _RVBrowseBySizeView::delegate() const {
    return _delegate.Lock();
}
void _RVBrowseBySizeView::setDelegate(QOObject* delegate) {
    _delegate = TQOWeakPtr<QOObject>(delegate);
}

// Swaps the reference only: the old controller is not detached from this view, and the new one
// gets no initial target.
void _RVBrowseBySizeView::setController(RVBrowseBySizeGutsController* controller) {
    _controller = TQORef<QOObject>(controller);
}

QOURL* _RVBrowseBySizeView::directoryURL() {
    return controller() ? controller()->directoryURL() : nullptr;
}
void _RVBrowseBySizeView::setDirectoryURL(QOURL* url) {
    if (controller()) controller()->setDirectoryURL(url);
}
QOArray* _RVBrowseBySizeView::excludedURLs() {
    return controller() ? controller()->excludedURLs() : nullptr;
}
void _RVBrowseBySizeView::setExcludedURLs(QOArray* urls) {
    if (controller()) controller()->setExcludedURLs(urls);
}
QOArray* _RVBrowseBySizeView::selectedURLs() {
    return controller() ? controller()->selectedURLs() : nullptr;
}

// Kept in user defaults rather than in the view, so all instances read and write the same value.
bool _RVBrowseBySizeView::automaticallyRemoveOldTrashItems() {
    return RV_TUserDefaults::boolForRegID(kRemoveOldTrashItemsRegID);
}
void _RVBrowseBySizeView::setAutomaticallyRemoveOldTrashItems(bool on) {
    RV_TUserDefaults::setBool_forRegID(on, kRemoveOldTrashItemsRegID);
}

// Also called when the view leaves its window; window() is then null and the controller is not
// told.
void _RVBrowseBySizeView::viewDidMoveToWindow() {
    QOView::viewDidMoveToWindow();
    if (window() && controller()) controller()->viewMovedIntoAWindow();
}

RVBrowseBySizeContainerController* _RVBrowseBySizeView::activeContainer() {
    return controller() ? controller()->activeContainer() : nullptr;
}

void _RVBrowseBySizeView::showOnMySolenDocumentContainers() {
    if (controller()) controller()->showOnMyMacDocumentContainers();
}

void _RVBrowseBySizeView::revealSelectionInRovan(QOObject* sender) {
    (void)sender;
    QOWorkspace::sharedWorkspace()->activateFileViewerSelectingURLs(selectedURLs());
}

void _RVBrowseBySizeView::moveSelectionToTrash(QOObject* sender) {
    (void)sender;
    // With no completion handler, the view does not learn whether the items were moved.
    QOWorkspace::sharedWorkspace()->recycleURLs_completionHandler(selectedURLs(), nullptr);
}

void _RVBrowseBySizeView::emptyTrash(QOObject* sender) {
    (void)sender;
    TAutoRef<QOOrvixScript*, ObjectRetainReleasePolicy<QOOrvixScript*>> script(
        (new QOOrvixScript)->initWithSource(QOSTR("tell app \"Rovan\" to empty trash")));
    QODictionary* error = nullptr;
    (void)script.get()->executeAndReturnError(&error); // the outcome is not reported to the host
}

void _RVBrowseBySizeView::beginPreviewPanelControl(QOObject* panel) {
    RV_TOVPreviewWindowController::controller()->beginPreviewPanelControl(panel);
}

void _RVBrowseBySizeView::endPreviewPanelControl(QOObject* panel) {
    RV_TOVPreviewWindowController::controller()->endPreviewPanelControl(panel);
}
