/*
 * Shows progress over an icon by passing values and geometry through to one host layer, and turns
 * a press on that layer's cancel button into a handler call. A press installs a tracking area;
 * while the mouse is held, leaving and re-entering it clears and restores the pressed look, and
 * the release ends both before the handler may run. The area thus doubles as the record that a
 * press is being followed, and geometry changes renew it but do not start one. Once the host layer
 * has lost its superlayer, the view removes itself too.
 */
#include "Shared/Tavin/RV_TDesktopInlineProgressView.h"

#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOLayer.h"
#include "Platform/Toolkit/QOTrackingArea.h"
#include "Shared/Casts.h"
#include "Shared/Tavin/StLYTransaction.h"

#include <vector>

QOString* const kIsCancelButtonTrackingKey = QOSTR("kIsCancelButtonTrackingKey");

QO_DEFINE_CLASS(RV_TDesktopInlineProgressView, RV_TUpdateLayerView)
QO_METHOD(animationDidStop_finished, "animationDidStop:finished:")
QO_ADOPTS(TTrackingAreaOwnerProtocol)
QO_ADOPTS(QOAnimationDelegate)
QO_END_CLASS

namespace {

// Enter and exit events must arrive while the button is held down, hence the mouse-drag option.
// The area is created with the mouse already on the button, hence assume-inside: the first event
// expected is an exit.
constexpr QOTrackingAreaOptions kCancelTrackingOptions = QOTrackingMouseEnteredAndExited |
                                                         QOTrackingActiveAlways | QOTrackingAssumeInside |
                                                         QOTrackingEnabledDuringMouseDrag;

// Tests that the key is present, not what its value is. An area without user information belongs
// to something else.
bool IsCancelButtonArea(QOTrackingArea* area) {
    QODictionary* info = area->userInfo();
    return info && info->objectForKey(kIsCancelButtonTrackingKey);
}

QODictionary* CancelButtonUserInfo() {
    return QODictionary::dictionaryWithObject_forKey(QONumber::numberWithBool(true),
                                                     kIsCancelButtonTrackingKey);
}

} // namespace

// The starting percentage goes in through the host layer's initialiser, not through
// setPercentComplete, which animates. The transaction lasts until the return and so spans the
// whole set-up of the layer.
RV_TDesktopInlineProgressView*
RV_TDesktopInlineProgressView::initWithFrame_canCancel_initialPercentComplete(QORect frame, bool canCancel,
                                                                              double percent) {
    if (!RV_TUpdateLayerView::initWithFrame(frame)) return nullptr;
    StLYTransaction transaction;
    _inlineProgressHostLayer = TAutoRef<RV_TInlineProgressHostLayer*>(
        (new RV_TInlineProgressHostLayer)->initWithCancel_initialPercentComplete(canCancel, percent));
    RV_TInlineProgressHostLayer* host = _inlineProgressHostLayer.get();
    host->setAnimationDelegate(this);
    host->setFrame(bounds());
    host->setAutoresizingMask(kQOLayerWidthSizable | kQOLayerHeightSizable);
    host->setDelegate(this);
    // A layer made by hand does not take over the scale of the layer it is added to, so the bar
    // would otherwise be drawn at the default scale.
    if (QOLayer* own = layer()) host->setContentsScale(own->contentsScale());
    host->setUserInterfaceLayoutDirection(userInterfaceLayoutDirection());
    if (QOLayer* own = layer()) own->addSublayer(host);
    return this;
}

void RV_TDesktopInlineProgressView::initCommon() {
    RV_TUpdateLayerView::initCommon();
    setClipsToBounds(false);
    setDelayWindowOrderingOnClickThrough(true);
    setAccessibilityElement(false);
}

void RV_TDesktopInlineProgressView::dealloc() {
    if (_inlineProgressHostLayer) {
        // The view's own layer can still hold the host layer at this point, so both pointers back
        // to the view are cleared before the view is gone.
        _inlineProgressHostLayer->setDelegate(nullptr);
        _inlineProgressHostLayer->setAnimationDelegate(nullptr);
    }
    // Has to come before the base class's teardown, because it searches and edits the view's
    // tracking areas, and the marked area names this view as its owner.
    stopTrackingCancelButton();
    _inlineProgressHostLayer = nullptr;
    RV_TUpdateLayerView::dealloc();
}

// ---------------------------------------------------------------------------------------------
// Values.

double RV_TDesktopInlineProgressView::percentComplete() const {
    return _inlineProgressHostLayer ? _inlineProgressHostLayer->percentComplete() : 0;
}

void RV_TDesktopInlineProgressView::setPercentComplete(double percent) {
    if (_inlineProgressHostLayer) _inlineProgressHostLayer->setPercentComplete(percent);
}

NodeProgressState RV_TDesktopInlineProgressView::state() const {
    return _inlineProgressHostLayer ? _inlineProgressHostLayer->state() : kNodeProgressStateNone;
}

void RV_TDesktopInlineProgressView::setState(NodeProgressState state) {
    if (_inlineProgressHostLayer) _inlineProgressHostLayer->setState(state);
}

bool RV_TDesktopInlineProgressView::canCancel() const {
    return _inlineProgressHostLayer && _inlineProgressHostLayer->canCancel();
}

void RV_TDesktopInlineProgressView::setCanCancel(bool canCancel) {
    // With the area gone, no enter event from it can bring the pressed look back. A later release
    // finds canCancel false and goes to the base class without running the handler.
    if (!canCancel) stopTrackingCancelButton();
    if (_inlineProgressHostLayer) _inlineProgressHostLayer->setCanCancel(canCancel);
}

QORect RV_TDesktopInlineProgressView::iconFrame() const {
    return _inlineProgressHostLayer ? _inlineProgressHostLayer->iconFrame() : QOZeroRect;
}

double RV_TDesktopInlineProgressView::baselineOffset() const {
    return _inlineProgressHostLayer ? _inlineProgressHostLayer->baselineOffset() : 0;
}

void RV_TDesktopInlineProgressView::setIconFrame_baselineOffset(QORect iconFrame, double baselineOffset) {
    if (!_inlineProgressHostLayer) return;
    const QORect before = _inlineProgressHostLayer->cancelFrame();
    _inlineProgressHostLayer->setIconFrame_baselineOffset(iconFrame, baselineOffset);
    // A tracking area in use was built from the old cancel frame. When no press is being followed,
    // the call finds no marked area and renews nothing.
    if (!(_inlineProgressHostLayer->cancelFrame() == before)) updateTrackingAreas();
}

// ---------------------------------------------------------------------------------------------
// The end of the progress.

void RV_TDesktopInlineProgressView::completeAnimation() {
    if (!_inlineProgressHostLayer) return;
    _inlineProgressHostLayer->completeAnimation();
    // Checked at once because the host layer may detach itself within the call above. If it is
    // still attached, animationDidStop_finished repeats the check later.
    removeIfHostLayerGone();
}

// A stopped animation with the host layer still attached changes nothing. Whether the animation
// finished or was cut short makes no difference.
void RV_TDesktopInlineProgressView::animationDidStop_finished(QOAnimation*, bool) {
    removeIfHostLayerGone();
}

void RV_TDesktopInlineProgressView::removeIfHostLayerGone() {
    if (!_inlineProgressHostLayer || _inlineProgressHostLayer->superlayer()) return;
    // Held: the superview may hold the last reference.
    TQORef<RV_TDesktopInlineProgressView> keep(this);
    removeFromSuperview();
}

// ---------------------------------------------------------------------------------------------
// Clicks.

bool RV_TDesktopInlineProgressView::hitsCancelButton(QOPoint pointInView) const {
    RV_TInlineProgressHostLayer* host = _inlineProgressHostLayer.get();
    if (!host) return false;
    QOLayer* own = layer();
    // Without an own layer there is nothing to convert from, so the point is used as it stands.
    const QOPoint inHost = own ? host->convertPoint_fromLayer(pointInView, own) : pointInView;
    return host->hitTestCancelLayer(inHost);
}

// The point arrives in the superview's coordinates. The view's bounds are deliberately not tested,
// because the button may lie partly outside them; canCancel is left to mouseDown.
QOView* RV_TDesktopInlineProgressView::hitTest(QOPoint point) {
    if (isHiddenOrHasHiddenAncestor()) return nullptr;
    const QOPoint local = convertPoint_fromView(point, superview());
    return hitsCancelButton(local) ? this : nullptr;
}

// The click that brings an inactive window forward also reaches the button, so cancelling takes
// one click instead of two.
bool RV_TDesktopInlineProgressView::acceptsFirstMouse(QOEvent*) {
    return true;
}

void RV_TDesktopInlineProgressView::setCancelPressed(bool pressed) {
    if (!_inlineProgressHostLayer) return;
    StLYTransaction transaction;
    _inlineProgressHostLayer->setCancelIsPressed(pressed);
}

void RV_TDesktopInlineProgressView::mouseDown(QOEvent* event) {
    // A null source view means window coordinates, which is what the event carries.
    if (canCancel() && hitsCancelButton(convertPoint_fromView(event->locationInWindow(), nullptr))) {
        setCancelPressed(true);
        startTrackingCancelButton();
        return;
    }
    RV_TUpdateLayerView::mouseDown(event);
}

// The press is wound up first, so a handler that removes the view leaves no tracking area or
// pressed look behind. The release point decides: pressing on the button, dragging off and letting
// go there skips the handler and passes the event to the base class.
void RV_TDesktopInlineProgressView::mouseUp(QOEvent* event) {
    setCancelPressed(false);
    stopTrackingCancelButton();
    if (canCancel() && _cancelButtonHandler &&
        hitsCancelButton(convertPoint_fromView(event->locationInWindow(), nullptr))) {
        // A copy: the handler may replace itself or let go of the view.
        TQORef<RV_TDesktopInlineProgressView> keep(this);
        Handler handler = _cancelButtonHandler;
        handler();
        return;
    }
    RV_TUpdateLayerView::mouseUp(event);
}

// Reached when the held mouse is dragged back onto the button after leaving it.
void RV_TDesktopInlineProgressView::mouseEntered(QOEvent*) {
    setCancelPressed(true);
}

void RV_TDesktopInlineProgressView::mouseExited(QOEvent*) {
    setCancelPressed(false);
}

// ---------------------------------------------------------------------------------------------
// The cancel button's tracking area.

QOTrackingArea* RV_TDesktopInlineProgressView::cancelButtonTrackingArea() const {
    const auto* areas = _trackingAreas();
    if (!areas) return nullptr;
    for (const auto& area : *areas)
        if (IsCancelButtonArea(area.get())) return area.get();
    return nullptr;
}

void RV_TDesktopInlineProgressView::startTrackingCancelButton() {
    // Clearing first keeps a second press from adding a second marked area;
    // cancelButtonTrackingArea stops at the first match and would miss the other.
    stopTrackingCancelButton();
    const QORect rect = _inlineProgressHostLayer ? _inlineProgressHostLayer->cancelFrame() : QOZeroRect;
    TAutoRef<QOTrackingArea*> area((new QOTrackingArea)
                                       ->initWithRect_options_owner_userInfo(rect, kCancelTrackingOptions,
                                                                             this, CancelButtonUserInfo()));
    addTrackingArea(area.get());
}

void RV_TDesktopInlineProgressView::stopTrackingCancelButton() {
    if (QOTrackingArea* area = cancelButtonTrackingArea()) {
        // The view's list may own the last reference, and the area must last until the removal
        // returns.
        TQORef<QOTrackingArea> keep(area);
        removeTrackingArea(area);
    }
}

void RV_TDesktopInlineProgressView::updateTrackingAreas() {
    RV_TUpdateLayerView::updateTrackingAreas();
    QOTrackingArea* old = cancelButtonTrackingArea();
    // No marked area means no press is being followed, so a layout pass leaves the button
    // untracked.
    if (!old) return;
    TQORef<QOTrackingArea> keep(old);
    const QORect rect = _inlineProgressHostLayer ? _inlineProgressHostLayer->cancelFrame() : QOZeroRect;
    // A tracking area's rectangle is fixed at creation, so a moved button needs a new area.
    // Copying the user information carries the marker over; without it stopTrackingCancelButton
    // would not find the new area on release.
    TAutoRef<QOTrackingArea*> renewed(
        (new QOTrackingArea)
            ->initWithRect_options_owner_userInfo(rect, old->options(), old->owner(), old->userInfo()));
    removeTrackingArea(old);
    addTrackingArea(renewed.get());
}

// ---------------------------------------------------------------------------------------------
// Drawing.

void RV_TDesktopInlineProgressView::displayLayer(QOLayer* layer) {
    // Without this test the base class would also be asked to fill the host layer.
    if (layer == this->layer()) RV_TUpdateLayerView::displayLayer(layer);
}

void RV_TDesktopInlineProgressView::drawLayer_inContext(QOLayer* layer, GXContextRef context) {
    if (layer == this->layer()) RV_TUpdateLayerView::drawLayer_inContext(layer, context);
}
