/*
 * Builds, shows and closes popovers whose content is a vertical stack of rows. Creating a
 * controller runs the registered builder with that controller as owner, and the builder fills in
 * the owner's popover and content view controller, to which the controller's later calls are
 * forwarded. Content views are wrapped in rows, and adding or removing one also keeps up the
 * separators between neighbours. A close, or a showing that fails and is announced as a close,
 * reaches the controller as the popover's delegate; it then detaches itself and gives up its
 * reference to itself if it holds one.
 */
#include "Shared/Tavin/RV_TPopoverController.h"

#include "Platform/Object/QOBundle.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOGeometryText.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOAppearance.h"
#include "Platform/Toolkit/QOBox.h"
#include "Platform/Toolkit/QOCoder.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOViewController.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/DebugPrint.h"
#include "Shared/Tavin/TConstraintUtils.h"

#include <cstdio>
#include <mutex>
#include <string>

QO_DEFINE_CLASS(RV_TPopover, QOPopover)
QO_METHOD(positioningWindow, "positioningWindow")
QO_METHOD(updatePreferredEdge, "updatePreferredEdge")
QO_END_CLASS

QO_DEFINE_CLASS(RV_TPopoverContentSubview, RV_TUpdateLayerView)
QO_METHOD(view, "view")
QO_METHOD(addSeparator, "addSeparator")
QO_METHOD(removeSeparator, "removeSeparator")
QO_END_CLASS

QO_DEFINE_CLASS(RV_TPopoverContentViewController, RV_TViewController)
QO_METHOD(width, "width")
QO_METHOD(setWidth, "setWidth:")
QO_METHOD(popoverController, "popoverController")
QO_METHOD(setPopoverController, "setPopoverController:")
QO_METHOD(addSubview, "addSubview:")
QO_METHOD(removeSubview, "removeSubview:")
QO_METHOD(performClose, "performClose:")
QO_END_CLASS

QO_DEFINE_CLASS(RV_TPopoverController, QOObject)
QO_METHOD(popover, "popover")
QO_METHOD(isShown, "isShown")
QO_METHOD(closePopover, "closePopover")
QO_METHOD(addSubview, "addSubview:")
QO_METHOD(removeSubview, "removeSubview:")
QO_METHOD(width, "width")
QO_METHOD(setWidth, "setWidth:")
QO_METHOD(behavior, "behavior")
QO_METHOD(setBehavior, "setBehavior:")
QO_METHOD(releasedWhenClosed, "releasedWhenClosed")
QO_METHOD(setReleasedWhenClosed, "setReleasedWhenClosed:")
QO_METHOD(popoverWillClose, "popoverWillClose:")
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_ADOPTS(QOPopoverDelegate)
QO_ADOPTS(TMarkTornDown)
QO_END_CLASS

namespace {

// Where the report of a failed showing says it comes from.
constexpr const char* kPopoverSourceFile = "Shared/Tavin/Popover";
constexpr int32_t kPopoverSourceLine = 89;

// Space around the stacked rows inside the popover.
constexpr double kContentMargin = 8;

// Turns a null string into an empty one, so that the %s arguments of the report never get a null
// pointer.
std::string Text(QOString* string) {
    return string ? string->utf8() : std::string();
}

void ReportFailedShow(QOPopover* popover, QORect rect, QOView* view, QORectEdge edge) {
    // Tested first so that none of the texts below are built while the debug prints are off.
    if (!UserDefaultsKey_(kDebugPrintSwitchID)) return;
    const std::string rectText = Text(QOStringFromRect(rect));
    // The view may be null here: its bounds are then reported as a zero rectangle, its window as
    // null and hidden as false.
    const std::string boundsText =
        view ? Text(QOStringFromRect(view->bounds())) : Text(QOStringFromRect(QORect{}));
    const bool hidden = view && view->isHiddenOrHasHiddenAncestor();
    char message[1024];
    // snprintf cuts a longer text to the buffer and still ends it with a zero, so long rectangle
    // texts can't overrun it.
    std::snprintf(
        message, sizeof message,
        "Failed to show popover (%p)\n\tpositioningRect: %s\n\tpositioningView: %p\n\tpreferredEdge: "
        "%d\n\tpositioningView bounds: %s\n\tpositioningView's window: %p\n\tpositioningView "
        "isHiddenOrHasHiddenAncestor: %s",
        static_cast<void*>(popover), rectText.c_str(), static_cast<void*>(view), static_cast<int>(edge),
        boundsText.c_str(), static_cast<void*>(view ? view->window() : nullptr), hidden ? "true" : "false");
    AlwaysPrintKey_(kPopoverSourceFile, kPopoverSourceLine, kDebugPrintSwitchID, message);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// RV_TPopover

void RV_TPopover::showRelativeToRect_ofView_preferredEdge(QORect rect, QOView* view, QORectEdge edge) {
    QOPopover::showRelativeToRect_ofView_preferredEdge(rect, view, edge);
    // The platform call gives no result to test, so success is read from isShown() afterwards.
    // Everything below runs only for a popover that did not appear.
    if (isShown()) return;
    ReportFailedShow(this, rect, view, edge);
    // Those waiting for the close may drop the last reference to the popover.
    TQORef<RV_TPopover> keep(this);
    // Will-close goes out completely before did-close, as in a real close. An
    // RV_TPopoverController that hears the first one removes itself as delegate and may give up
    // its self reference, so the rest of this method relies on keep and not on the controller.
    QONotification* willClose = _closeNotificationNamed(QOPopoverWillCloseNotification);
    _willCloseWithNotification(willClose);
    QONotificationCenter::defaultCenter()->postNotification(willClose);
    QONotification* didClose = _closeNotificationNamed(QOPopoverDidCloseNotification);
    _didCloseWithNotification(didClose);
    QONotificationCenter::defaultCenter()->postNotification(didClose);
}

QOWindow* RV_TPopover::positioningWindow() const {
    QOView* anchor = _anchorView();
    return anchor ? anchor->window() : nullptr;
}

// Goes through this class's own show method, so a popover that can't appear again is announced as
// closed like one that failed the first time.
void RV_TPopover::updatePreferredEdge() {
    // Held for the whole call, because the same view is passed back in as the new anchor.
    TQORef<QOView> anchor(_anchorView());
    QOInteger edge = _anchorEdge();
    if (!anchor || edge == -1) return;
    // The edge is kept top-down; an unflipped view counts its minimum y at the bottom.
    if (!anchor->isFlipped()) {
        // Only the two vertical edges swap. For an unflipped anchor a kept minimum y (the top) is
        // passed as QORectEdgeMaxY, and a kept maximum y as QORectEdgeMinY; the left and right
        // edges pass unchanged.
        if (edge == QORectEdgeMinY)
            edge = QORectEdgeMaxY;
        else if (edge == QORectEdgeMaxY)
            edge = QORectEdgeMinY;
    }
    showRelativeToRect_ofView_preferredEdge(positioningRect(), anchor.get(), static_cast<QORectEdge>(edge));
}

// ---------------------------------------------------------------------------------------------
// RV_TPopoverContentSubview

RV_TPopoverContentSubview* RV_TPopoverContentSubview::initWithView(QOView* view) {
    if (!RV_TUpdateLayerView::initWithFrame(view ? view->bounds() : QORect{})) return nullptr;
    setTranslatesAutoresizingMaskIntoConstraints(false);
    // The row keeps its own reference to the view besides adding it as a subview; removeSubview
    // later finds the row by comparing this pointer.
    _view = view;
    if (view) {
        addSubview(view);
        ResizeWithSuperview(view, TString("popover content"), kViewEdgeAll);
    }
    return this;
}

void RV_TPopoverContentSubview::addSeparator() {
    if (_separator) return;
    // The frame is only a starting size: the constraints below fix the bottom and both sides. The
    // wrapped view is pinned to the same bottom edge, so the separator lies over the view's lower
    // edge and does not make the row taller.
    TAutoRef<QOBox*> box(
        static_cast<QOBox*>((new QOBox)->initWithFrame(QORect{{0, 0}, {bounds().size.width, 1}})));
    box->setBoxType(QOBoxSeparator);
    box->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(box.get());
    _separator = box.get();
    QOLayoutConstraint* constraints[] = {
        box->bottomAnchor()->constraintEqualToAnchor(bottomAnchor()),
        box->rightAnchor()->constraintEqualToAnchor(rightAnchor()),
        box->leftAnchor()->constraintEqualToAnchor(leftAnchor()),
    };
    for (QOLayoutConstraint* c : constraints)
        c->setIdentifier(QOSTR("_separator"));
    QOLayoutConstraint::activateConstraints(
        QOArray::arrayWithObjects({constraints[0], constraints[1], constraints[2]}));
}

void RV_TPopoverContentSubview::removeSeparator() {
    if (!_separator) return;
    _separator->removeFromSuperview();
    // Cleared so that a later addSeparator makes a new box instead of returning early. A row can
    // gain and lose its separator repeatedly as rows after it come and go.
    _separator = nullptr;
}

// ---------------------------------------------------------------------------------------------
// RV_TPopoverContentViewController

double RV_TPopoverContentViewController::width() const {
    // Reads the view only if it is already loaded, so asking for the width does not load it. The
    // value is the frame's, not the constraint's: a width just set shows up here only after layout
    // has run.
    QOView* view = viewIfLoaded();
    return view ? view->frame().size.width : 0;
}

void RV_TPopoverContentViewController::setWidth(double width) {
    // A negative width becomes 0, for example -20 gives a constraint of 0.
    if (width < 0) width = 0;
    // Later calls change the constant of the one constraint. Adding a second active width
    // constraint with another value would conflict with the first.
    if (_widthConstraint) {
        _widthConstraint->setConstant(width);
        return;
    }
    QOView* view = this->view();
    if (!view) return;
    _widthConstraint = view->widthAnchor()->constraintEqualToConstant(width);
    _widthConstraint->setActive(true);
}

RV_TPopoverController* RV_TPopoverContentViewController::popoverController() const {
    return qo_cast<RV_TPopoverController>(_weakPopoverController.Lock());
}

void RV_TPopoverContentViewController::setPopoverController(RV_TPopoverController* controller) {
    // Held weakly because the controller owns this object; a strong reference back would keep both
    // alive for good.
    _weakPopoverController = controller;
}

void RV_TPopoverContentViewController::setStackView(QOStackView* stackView) {
    _stackView = stackView;
}

// Arranged views of other classes are skipped, so an index in the result is a row number and not
// necessarily an index in the stack view. The pointers hold no reference and are good only while
// the stack view keeps the rows.
std::vector<RV_TPopoverContentSubview*> RV_TPopoverContentViewController::contentSubviews() const {
    std::vector<RV_TPopoverContentSubview*> rows;
    if (!_stackView) return rows;
    QOArray* arranged = _stackView->arrangedSubviews();
    for (QOUInteger i = 0; arranged && i < arranged->count(); ++i)
        if (auto* row = qo_cast<RV_TPopoverContentSubview>(arranged->objectAtIndex(i))) rows.push_back(row);
    return rows;
}

// Adding A, B and C in turn gives A a separator when B arrives and B one when C arrives, while C
// has none. This keeps the rule that the last row has no separator, on which removeSubview relies.
void RV_TPopoverContentViewController::addSubview(QOView* view) {
    if (!view || !_stackView || view->isDescendantOf(_stackView.get())) return;
    const std::vector<RV_TPopoverContentSubview*> rows = contentSubviews();
    RV_TPopoverContentSubview* previous = rows.empty() ? nullptr : rows.back();
    if (previous) previous->addSeparator();
    TAutoRef<RV_TPopoverContentSubview*> row((new RV_TPopoverContentSubview)->initWithView(view));
    _stackView->addArrangedSubview(row.get());
    // Made only after the row has joined the stack view: a constraint between two views can be
    // activated only when they share an ancestor.
    if (previous) row->widthAnchor()->constraintEqualToAnchor(previous->widthAnchor())->setActive(true);
}

void RV_TPopoverContentViewController::removeSubview(QOView* view) {
    if (!view || !_stackView || !view->isDescendantOf(_stackView.get())) return;
    const std::vector<RV_TPopoverContentSubview*> rows = contentSubviews();
    for (size_t i = 0; i < rows.size(); ++i) {
        // A view nested deeper inside some row passes the test at the top but matches no row here,
        // so nothing is removed.
        if (rows[i]->view() != view) continue;
        // Keeps the row alive while it is being taken out, since the stack view may hold the only
        // other reference.
        TQORef<RV_TPopoverContentSubview> keep(rows[i]);
        // With rows A, B and C, removing C (i = 2) takes the separator from B. Removing B (i = 1)
        // leaves A's separator in place, because C now follows A. A single row has no predecessor
        // to change.
        if (i + 1 == rows.size() && i > 0) rows[i - 1]->removeSeparator();
        rows[i]->removeFromSuperview();
        return;
    }
}

void RV_TPopoverContentViewController::performClose(QOObject* sender) {
    // A strong reference for the whole method: closing may make the controller give up its
    // reference to itself.
    TQORef<RV_TPopoverController> controller(popoverController());
    RV_TPopover* popover = controller ? controller->popover() : nullptr;
    // Fetched before the close, because a popover that is no longer shown has no anchor view and
    // so no window to report.
    TQORef<QOWindow> window(popover ? popover->positioningWindow() : nullptr);
    if (popover) popover->close();
    if (window) window->performClose(sender);
}

void RV_TPopoverContentViewController::keyDown(QOEvent* event) {
    if (applyExtraKeyboardShortcuts(event)) return;
    RV_TViewController::keyDown(event);
}

// ---------------------------------------------------------------------------------------------
// RV_TPopoverController

void RV_TPopoverController::RegisterPopoverNib() {
    // Each controller's init comes through here, but the builder is registered only once.
    static std::once_flag sOnce;
    std::call_once(sOnce, [] { QONibBuilderRegistry::Register(kPopoverNibName, &BuildPopoverNib); });
}

QOArray* RV_TPopoverController::BuildPopoverNib(QOObject* owner, QOBundle*) {
    // A coder without a dictionary, so the objects are made through their archive initialisers
    // with no stored values to read.
    QOCoder* coder = QOCoder::coderWithDictionary(nullptr);
    TAutoRef<RV_TPopover*> popover(static_cast<RV_TPopover*>((new RV_TPopover)->init()));
    TAutoRef<RV_TPopoverContentViewController*> content(static_cast<RV_TPopoverContentViewController*>(
        (new RV_TPopoverContentViewController)->initWithCoder(coder)));
    TAutoRef<RV_TView*> view(static_cast<RV_TView*>((new RV_TView)->initWithCoder(coder)));
    view->setIsFlipped(true);
    TAutoRef<QOStackView*> stack(static_cast<QOStackView*>((new QOStackView)->initWithFrame(QORect{})));
    stack->setOrientation(QOUserInterfaceLayoutOrientationVertical);
    stack->setSpacing(0);
    // The margin comes out of the popover's width: setWidth(300) fixes the outer view at 300, the
    // stack view fills it, and 300 - 8 - 8 = 284 is left for the rows.
    stack->setEdgeInsets(QOEdgeInsets{kContentMargin, kContentMargin, kContentMargin, kContentMargin});
    stack->setTranslatesAutoresizingMaskIntoConstraints(false);
    view->addSubview(stack.get());
    // The stack view must already be inside the view, as it is pinned to its superview.
    ResizeWithSuperview(stack.get(), TString("popover stack"), kViewEdgeAll);
    content->setView(view.get());
    content->setStackView(stack.get());
    popover->setContentViewController(content.get());
    popover->setBehavior(QOPopoverBehaviorTransient);
    // With another kind of owner the objects are still built and returned, but nothing is
    // connected to them.
    if (auto* controller = qo_cast<RV_TPopoverController>(owner)) {
        controller->_popover = popover.get();
        controller->_contentViewController = content.get();
        content->setPopoverController(controller);
        popover->setDelegate(controller);
    }
    // The local references end with this method; the returned array keeps both objects for the
    // caller.
    return QOArray::arrayWithObjects({popover.get(), content.get()});
}

RV_TPopoverController* RV_TPopoverController::init() {
    // Must come before the load, which finds the builder by its registered name.
    RegisterPopoverNib();
    QOArray* objects = nullptr;
    // The builder gets this controller as owner, so _popover and _contentViewController are set by
    // it and not by this method.
    QONibBuilderRegistry::LoadNibNamed_bundle_owner_topLevelObjects(
        QOSTR("Popover"), QOBundle::bundleForClass(Class()), this, &objects);
    _topLevelNibObjects = objects;
    return this;
}

RV_TPopoverController* RV_TPopoverController::initWithWidth(double width) {
    if (!init()) return nullptr;
    setWidth(width);
    return this;
}

bool RV_TPopoverController::isShown() const {
    return _popover && _popover->isShown();
}

void RV_TPopoverController::showPopoverRelativeToRect_relativeView_preferredEdge(QORect rect, QOView* view,
                                                                                 QORectEdge edge) {
    // Written as !(x > 0) so that a NaN size is refused as well as zero and negative ones. A call
    // refused here sends no close notifications, unlike a showing that fails inside the popover.
    if (!view || !(rect.size.width > 0) || !(rect.size.height > 0) || !_popover) return;
    _popover->showRelativeToRect_ofView_preferredEdge(rect, view, edge);
}

void RV_TPopoverController::closePopover() {
    if (_popover) _popover->close();
}

void RV_TPopoverController::addSubview(QOView* view) {
    if (_contentViewController) _contentViewController->addSubview(view);
}

void RV_TPopoverController::removeSubview(QOView* view) {
    if (_contentViewController) _contentViewController->removeSubview(view);
}

double RV_TPopoverController::width() const {
    return _contentViewController ? _contentViewController->width() : 0;
}

void RV_TPopoverController::setWidth(double width) {
    if (_contentViewController) _contentViewController->setWidth(width);
}

QOInteger RV_TPopoverController::behavior() const {
    return _popover ? _popover->behavior() : QOPopoverBehaviorApplicationDefined;
}

void RV_TPopoverController::setBehavior(QOInteger behavior) {
    if (_popover) _popover->setBehavior(static_cast<QOPopoverBehavior>(behavior));
}

QOAppearance* RV_TPopoverController::appearance() const {
    if (!_popover) return nullptr;
    return _popover->appearance() ? _popover->appearance() : _popover->effectiveAppearance();
}

void RV_TPopoverController::setAppearance(QOAppearance* appearance) {
    if (_popover) _popover->setAppearance(appearance);
}

void RV_TPopoverController::setReleasedWhenClosed(bool released) {
    // Passing false drops the reference at once, so the caller needs a reference of its own at
    // that point. Passing true must come before the caller lets go of the controller.
    _selfReference = released ? this : nullptr;
}

void RV_TPopoverController::popoverWillClose(QONotification*) {
    // Takes the delegate away, so this controller is not told of later closes; nothing here sets
    // it as delegate again.
    aboutToTearDown();
    if (releasedWhenClosed()) {
        // The self reference goes to the autorelease pool instead of being dropped here: dropping
        // it would free this controller, and with it its popover, in the middle of the popover's
        // own close notification. The retain balances the reference's release below.
        Autorelease(Retain(_selfReference.get()));
        _selfReference = nullptr;
    }
}

void RV_TPopoverController::aboutToTearDown() {
    // Both the will-close handler and dealloc come here; the mark makes the second call return
    // without doing anything.
    if (MarkTornDown(this)) return;
    if (_popover) _popover->setDelegate(nullptr);
}

void RV_TPopoverController::dealloc() {
    // The delegate has to go before the popover is closed. Otherwise the close would call
    // popoverWillClose on a controller that is already being destroyed.
    aboutToTearDown();
    closePopover();
    QOObject::dealloc();
}
