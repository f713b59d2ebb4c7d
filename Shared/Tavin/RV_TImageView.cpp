/*
 * Implements an image view that turns mouse events into handler calls and drags, a layer-drawn
 * image view, and a subclass of the latter that manages tracking areas for other objects. The
 * first routes size changes through a clamp and keeps a double-click flag from press to release.
 * The layer-drawn view holds the caller's image for comparison and a private copy that is resized
 * for drawing; image, size and backing changes meet in updateImageSize_forceRedraw, and
 * updateLayer later hands the copy to the layer. Tracking areas are found again by a marker in
 * their user information, so no separate list has to be kept in step.
 */
#include "Shared/Tavin/RV_TImageView.h"

#include "Platform/Graphics/QOImage.h"
#include "Platform/Graphics/QOShadow.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOAnimationContext.h"
#include "Platform/Toolkit/QOAppearance.h"
#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOLayer.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/Tavin/TMarkTornDown.h"
#include "Shared/Tavin/TViewUtils.h"

#include <algorithm>
#include <vector>

QOString* const kImageTrackingKey = QOSTR("kImageTrackingKey");

QO_DEFINE_PROTOCOL(TDraggingSource, {})
QO_DEFINE_PROTOCOL(TTrackingAreaOwnerProtocol, {})

QO_DEFINE_CLASS(RV_TImageView, QOImageView)
QO_METHOD(awakeFromNib, "awakeFromNib")
QO_METHOD(setImage, "setImage:")
QO_METHOD(acceptsFirstMouse, "acceptsFirstMouse:")
QO_METHOD(shouldDelayWindowOrderingForEvent, "shouldDelayWindowOrderingForEvent:")
QO_METHOD(mouseDown, "mouseDown:")
QO_METHOD(mouseDragged, "mouseDragged:")
QO_METHOD(mouseUp, "mouseUp:")
QO_END_CLASS

QO_DEFINE_CLASS(RV_TBasicImageView, RV_TUpdateLayerView)
QO_METHOD(setImage, "setImage:")
QO_METHOD(setDimmed, "setDimmed:")
QO_METHOD(acceptsFirstMouse, "acceptsFirstMouse:")
QO_END_CLASS

QO_DEFINE_CLASS(RV_TTrackingImageView, RV_TBasicImageView)
QO_END_CLASS

namespace {

// The maximum is applied first and the minimum last. For a value of 50 with minimum 20 and maximum
// 10, the inner step gives 10 and the outer one 20.
double Clamp(double value, double minimum, double maximum) {
    return std::max(std::min(value, maximum), minimum);
}

QOSize Clamp(QOSize size, QOSize minimum, QOSize maximum) {
    return {Clamp(size.width, minimum.width, maximum.width),
            Clamp(size.height, minimum.height, maximum.height)};
}

QOSel StartDragSelector() {
    static const QOSel sSel = QOSel("startDragInView:withEvent:");
    return sSel;
}

// An area without user information, without the key, or with a value that is no number is treated
// as somebody else's.
bool IsImageTrackingArea(QOTrackingArea* area) {
    QODictionary* info = area ? area->userInfo() : nullptr;
    QONumber* flag = info ? qo_cast<QONumber>(info->objectForKey(kImageTrackingKey)) : nullptr;
    return flag && flag->boolValue();
}

// The view's tracking areas, held while the caller walks them.
std::vector<TQORef<QOTrackingArea>> AreasOf(const QOView* view) {
    // The result is a snapshot, so callers can add and remove areas on the view during their loop.
    // A view without a list gives an empty one.
    std::vector<TQORef<QOTrackingArea>> areas;
    if (const auto* list = view->_trackingAreas())
        for (const auto& area : *list)
            areas.emplace_back(area.get());
    return areas;
}

} // namespace

// -------------------------------------------------------------------------------------------------
// RV_TImageView

RV_TImageView* RV_TImageView::initWithFrame(QORect frame) {
    // A failed base initialiser ends here with null, before any set-up runs.
    if (!QOImageView::initWithFrame(frame)) return nullptr;
    initCommon();
    awakeCommon();
    return this;
}

RV_TImageView* RV_TImageView::initWithCoder(QOCoder* coder) {
    if (!QOImageView::initWithCoder(coder)) return nullptr;
    // awakeCommon is left to awakeFromNib; calling it here too would run it twice for a view
    // loaded from an interface file.
    initCommon();
    return this;
}

void RV_TImageView::awakeFromNib() {
    awakeCommon();
}

void RV_TImageView::initCommon() {
    _clickHandler = nullptr;
    _doubleClickHandler = nullptr;
    _doubleClickOnMouseUp = false;
    _delayWindowOrderingOnClickThrough = false;
    _draggingSourceDelegate = nullptr;
    _acceptsFirstMouse = false;
    _opaqueHitTestingEnabled = false;
    _maxSize = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    _minSize = {};
}

void RV_TImageView::setMaxSize(QOSize size) {
    _maxSize = size;
    // Passing the current size back through setFrameSize applies the new limit at once.
    setFrameSize(frame().size);
}

void RV_TImageView::setMinSize(QOSize size) {
    _minSize = size;
    setFrameSize(frame().size);
}

void RV_TImageView::setFrameSize(QOSize size) {
    QOImageView::setFrameSize(Clamp(size, _minSize, _maxSize));
}

void RV_TImageView::setBoundsSize(QOSize size) {
    QOImageView::setBoundsSize(Clamp(size, _minSize, _maxSize));
}

void RV_TImageView::setImage(QOImage* image) {
    QOImageView::setImage(image);
    // The action follows the base's setter, and code that sets the image triggers it just as a
    // user's change would. A target that sets the image again from its action comes back through
    // here.
    sendAction_to(action(), target());
}

void RV_TImageView::configureDropShadowWithOffset_size_alpha(QOSize offset, double blurRadius, double alpha) {
    TAutoRef<QOShadow*> shadow((new QOShadow)->init());
    shadow->setShadowOffset(offset);
    shadow->setShadowBlurRadius(blurRadius);
    shadow->setShadowColor(QOColor::colorWithSRGBRed_green_blue_alpha(0, 0, 0, alpha));
    setShadow(shadow.get());
}

void RV_TImageView::setAccessibilityElement(bool flag) {
    QOImageView::setAccessibilityElement(flag);
    if (QOCell* c = cell()) c->setAccessibilityElement(flag);
}

bool RV_TImageView::acceptsFirstMouse(QOEvent* event) {
    (void)event;
    return _acceptsFirstMouse;
}

bool RV_TImageView::shouldDelayWindowOrderingForEvent(QOEvent* event) {
    (void)event;
    return _delayWindowOrderingOnClickThrough;
}

void RV_TImageView::mouseDown(QOEvent* event) {
    // The flag is worked out afresh on each press. In a double click the first press has count 1,
    // so its release runs the click handler; the second has count 2, so its release runs the
    // double-click handler instead. A third press has count 3 and is a plain click again.
    _doubleClickOnMouseUp = event && event->clickCount() == 2 && bool(_doubleClickHandler);
    QOImageView::mouseDown(event);
}

void RV_TImageView::mouseDragged(QOEvent* event) {
    // Only the double click is cancelled: if the release still reaches mouseUp inside the image,
    // it runs the click handler.
    _doubleClickOnMouseUp = false;
    TQORef<TDraggingSource> source = _draggingSourceDelegate.LockRef();
    if (source) {
        QOObject* object = source->qoObject();
        TMarkTornDown* tearable = qo_protocol_cast<TMarkTornDown>(object);
        // startDragInView is optional, so the delegate must respond to its selector, and one that
        // reports itself torn down is passed over. In either case the drag goes to the toolkit's
        // image view, as it does when the weak delegate is gone.
        if (!(tearable && tearable->isTornDown()) && object->respondsToSelector(StartDragSelector())) {
            source->startDragInView_withEvent(this, event);
            return;
        }
    }
    QOImageView::mouseDragged(event);
}

void RV_TImageView::mouseUp(QOEvent* event) {
    const QOPoint point = event ? convertPoint_fromView(event->locationInWindow(), nullptr) : QOPoint{};
    // With only a double-click handler set, a single click skips the point test and goes straight
    // to the base.
    if (_clickHandler || (_doubleClickOnMouseUp && _doubleClickHandler)) {
        if (isPointInside(point)) {
            // Copies: a handler may replace the handlers or release the view.
            TQORef<RV_TImageView> keep(this);
            Handler run = _doubleClickOnMouseUp ? _doubleClickHandler : _clickHandler;
            // The chosen handler can be empty: if the double-click handler is cleared between
            // press and release, a set click handler still leads here, but nothing runs for that
            // release.
            if (run) run();
        }
    }
    _doubleClickOnMouseUp = false;
    QOImageView::mouseUp(event);
}

// The point is in the view's own coordinates. The cheap bounds test comes first, and with opaque
// hit testing on, a view without an image contains no point.
bool RV_TImageView::isPointInside(QOPoint point) const {
    const QORect b = bounds();
    if (!mouse_inRect(point, b)) return false;
    if (!_opaqueHitTestingEnabled) return true;
    QOImage* shown = image();
    // The pixel test takes a rectangle, so the point becomes one of 1 by 1, measured against the
    // image drawn over the whole bounds.
    return shown && shown->hitTestRect_withImageDestinationRect_context_hints_flipped(
                        {point, {1, 1}}, b, nullptr, nullptr, isFlipped());
}

QOView* RV_TImageView::hitTest(QOPoint point) {
    // The point arrives in the superview's coordinates. It is converted only for the test here,
    // and the base receives it unconverted. A miss hides any subviews at that point too.
    const QOPoint local = convertPoint_fromView(point, superview());
    if (!isPointInside(local)) return nullptr;
    return QOImageView::hitTest(point);
}

void RV_TImageView::viewWillMoveToWindow(QOWindow* window) {
    QOImageView::viewWillMoveToWindow(window);
    // This class does not derive from RV_TView, so this override and the four after it call the
    // notifiers explicitly, each after the base has handled the event.
    RV_TView::notifyView_willMoveToWindow(this, window);
}

void RV_TImageView::viewDidMoveToWindow() {
    QOImageView::viewDidMoveToWindow();
    RV_TView::notifyViewDidMoveToWindow(this);
}

void RV_TImageView::viewWillMoveToSuperview(QOView* superview) {
    QOImageView::viewWillMoveToSuperview(superview);
    RV_TView::notifyView_willMoveToSuperview(this, superview);
}

void RV_TImageView::viewDidMoveToSuperview() {
    QOImageView::viewDidMoveToSuperview();
    RV_TView::notifyViewDidMoveToSuperview(this);
}

void RV_TImageView::viewDidChangeBackingProperties() {
    QOImageView::viewDidChangeBackingProperties();
    RV_TView::notifyViewDidChangeBackingProperties(this);
}

// -------------------------------------------------------------------------------------------------
// RV_TBasicImageView

void RV_TBasicImageView::initCommon() {
    RV_TUpdateLayerView::initCommon();
    setAccessibilityElement(true);
    setAccessibilityRole(QOSTR("image"));
    setAccessibilityEnabled(true);
}

bool RV_TBasicImageView::acceptsFirstMouse(QOEvent* event) {
    (void)event;
    return _acceptsFirstMouse;
}

void RV_TBasicImageView::setImage(QOImage* image) {
    QOImage* stored = _imageForComparison.get();
    // The test covers the same object as well as an equal one, so an image altered in place and
    // set again is not copied anew. Two nulls also end here.
    if (image == stored || (image && stored && image->isEqual(stored))) return;
    // The size must be read before the old copy is replaced. If the old copy was drawn at 32 by
    // 32, a new image of 64 by 64 is also drawn at 32 by 32.
    const QOSize target = _imageForDrawing ? _imageForDrawing->size() : bounds().size;
    _imageForComparison = image;
    // Drawing resizes this image, so it has to be a copy; otherwise the caller's own image would
    // change size.
    _imageForDrawing = TAutoRef<QOImage*>(image ? static_cast<QOImage*>(image->copy()) : nullptr);
    // The redraw is forced because the new copy may already have the target size, and an unforced
    // call would then leave the old picture in the layer.
    updateImageSize_forceRedraw(target, true);
}

void RV_TBasicImageView::updateImageSize_forceRedraw(QOSize size, bool force) {
    // Without a drawing copy the early return does not apply, so clearing the image still asks for
    // a redraw.
    if (!force && _imageForDrawing && _imageForDrawing->size() == size) return;
    if (_imageForDrawing) _imageForDrawing->setSize(size);
    setNeedsDisplay(true);
}

void RV_TBasicImageView::setDimmed(bool dimmed) {
    if (dimmed == _isDimmed) return;
    _isDimmed = dimmed;
    // A dimmed image is also reported as disabled to accessibility clients.
    setAccessibilityEnabled(!dimmed);
    setNeedsDisplay(true);
}

void RV_TBasicImageView::viewDidChangeBackingProperties() {
    // The size may be unchanged while the backing scale is not, so the redraw is forced to make
    // updateLayer choose its scale again.
    updateImageSize_forceRedraw(bounds().size, true);
    RV_TUpdateLayerView::viewDidChangeBackingProperties();
}

void RV_TBasicImageView::viewDidChangeEffectiveAppearance() {
    RV_TUpdateLayerView::viewDidChangeEffectiveAppearance();
    // The filter's offset depends on whether the appearance is dark, so the cached array is
    // dropped and dimmedFilters rebuilds it when next asked.
    _dimmedFilters = nullptr;
}

void RV_TBasicImageView::setFrameSize(QOSize size) {
    // The block can be held by an animation group, so it keeps only a weak reference and does
    // nothing once the view is gone. It names the base's setFrameSize explicitly, because the
    // virtual call would come back into this method.
    TQOWeakPtr<RV_TBasicImageView> weak(this);
    setFrameOrBoundsSizeHelper_oldSize_sizeChangerBlock(size, frame().size, [weak](QOSize s) {
        if (TQORef<RV_TBasicImageView> view = weak.LockRef(); view)
            view->RV_TUpdateLayerView::setFrameSize(s);
    });
}

void RV_TBasicImageView::setBoundsSize(QOSize size) {
    TQOWeakPtr<RV_TBasicImageView> weak(this);
    setFrameOrBoundsSizeHelper_oldSize_sizeChangerBlock(size, bounds().size, [weak](QOSize s) {
        if (TQORef<RV_TBasicImageView> view = weak.LockRef(); view)
            view->RV_TUpdateLayerView::setBoundsSize(s);
    });
}

void RV_TBasicImageView::setFrameOrBoundsSizeHelper_oldSize_sizeChangerBlock(
    QOSize newSize, QOSize oldSize, std::function<void(QOSize)> changer) {
    if (newSize == oldSize) return;
    QOAnimationContext* context = QOAnimationContext::currentContext();
    if (!context || !context->allowsImplicitAnimation()) {
        // Without animation the view changes size first, then the drawing copy follows at once.
        changer(newSize);
        updateImageSize_forceRedraw(newSize, false);
        return;
    }
    // Area decides the direction: 10 by 40 to 20 by 30 goes from 400 to 600 and is larger,
    // although the height shrinks. An equal area, such as 20 by 30 to 30 by 20, is handled as
    // shrinking.
    const bool larger = newSize.width * newSize.height > oldSize.width * oldSize.height;
    TQOWeakPtr<RV_TBasicImageView> weak(this);
    QOAnimationContext::runAnimationGroup(
        [weak, newSize, larger, changer](QOAnimationContext*) {
            TQORef<RV_TBasicImageView> view = weak.LockRef();
            if (!view) return;
            // An enlarging view needs its big image before the size change, so that the animation
            // does not stretch a small one.
            if (larger) view->updateImageSize_forceRedraw(newSize, false);
            changer(newSize);
            // Size changes can overlap, so running groups are counted. The latest one sets the
            // direction, and the direction is cleared only when the last has finished.
            ++view->_animatingFrameSizeCount;
            view->_animatingFrameSizeLarger = larger ? kAnimatingLarger : kAnimatingSmaller;
        },
        [weak, larger]() {
            TQORef<RV_TBasicImageView> view = weak.LockRef();
            if (!view) return;
            if (view->_animatingFrameSizeCount > 0) --view->_animatingFrameSizeCount;
            if (view->_animatingFrameSizeCount == 0) view->_animatingFrameSizeLarger = kAnimatingUnset;
            // A shrinking view gets its smaller image only now. The size is read from the current
            // bounds, since a later change may have replaced the one this group began with.
            if (!larger) view->updateImageSize_forceRedraw(view->bounds().size, false);
        });
}

void RV_TBasicImageView::setNeedsDisplayInRect(QORect rect) {
    // While enlarging, the copy already has its final size, so partial redraws go through; only
    // shrinking holds them back.
    if (_animatingFrameSizeLarger == kAnimatingSmaller) return;
    RV_TUpdateLayerView::setNeedsDisplayInRect(rect);
}

QOArray* RV_TBasicImageView::dimmedFilters() {
    if (!_dimmedFilters) {
        QOAppearance* appearance = effectiveAppearance();
        const float k = appearance && appearance->isDark() ? 0.1f : 0.5f;
        // The matrix has four rows of five, one for each output channel, with the offset last.
        // Each colour becomes half its value plus k and alpha is kept: in a light appearance black
        // goes to 0.5 and white stays 1, in a dark one they become 0.1 and 0.6.
        const QOLayerFilter::Matrix m = {0.5f, 0, 0, 0, k, 0, 0.5f, 0, 0, k, 0, 0, 0.5f, 0, k, 0, 0, 0, 1, 0};
        _dimmedFilters = QOArray::arrayWithObject(QOLayerFilter::colorMatrixFilter(m));
    }
    return _dimmedFilters.get();
}

void RV_TBasicImageView::updateLayer() {
    RV_TUpdateLayerView::updateLayer();
    QOLayer* l = layer();
    if (!l) return;
    if (!_imageForDrawing) {
        l->setContents(nullptr);
    } else {
        // A view outside a window is drawn at scale 1.
        const double s = window() ? window()->backingScaleFactor() : 1.0;
        // The image can lower the scale but not raise it above the window's: at window scale 2, a
        // recommended 1 gives 1 and a recommended 3 gives 2. The layer's scale and its contents
        // must use the same value, or the picture appears at the wrong size.
        const double c = s > 0.5 ? std::min(s, _imageForDrawing->recommendedLayerContentsScale(s)) : s;
        l->setContentsScale(c);
        l->setContents(_imageForDrawing->layerContentsForContentsScale(c));
    }
    // Null removes the filters left from an earlier dimmed state.
    l->setFilters(_isDimmed ? dimmedFilters() : nullptr);
}

bool RV_TBasicImageView::pointInOpaquePixels(QOPoint point) const {
    return intersectsOpaquePixels({point, {1, 1}});
}

bool RV_TBasicImageView::intersectsOpaquePixels(QORect rect) const {
    if (!_imageForDrawing) return false;
    const QORect f = frame();
    if (!QOIntersectsRect(rect, f)) return false;
    // A rectangle that covers the whole frame counts as a hit without a look at the pixels.
    if (QORectContainsRect(rect, f)) return true;
    // The frame tests above use the superview's coordinates, but the image is laid over the
    // bounds, so the rectangle is converted first.
    const QORect local = convertRect_fromView(rect, superview());
    return _imageForDrawing->hitTestRect_withImageDestinationRect_context_hints_flipped(
        local, bounds(), nullptr, nullptr, isFlipped());
}

QOView* RV_TBasicImageView::hitTest(QOPoint point) {
    if (!_imageForDrawing) return nullptr;
    QOView* hit = RV_TUpdateLayerView::hitTest(point);
    // Both tests take the point in the superview's coordinates, so it is passed on unconverted. A
    // transparent pixel also rejects a hit the base found in a subview.
    return hit && pointInOpaquePixels(point) ? hit : nullptr;
}

QOObject* RV_TBasicImageView::accessibilityHitTest(QOPoint point) {
    return AccessibilityElementHitAtScreenPoint(this, point);
}

// -------------------------------------------------------------------------------------------------
// RV_TTrackingImageView

void RV_TTrackingImageView::startTracking_options_userInfo(TTrackingAreaOwnerProtocol* owner,
                                                           QOTrackingAreaOptions options,
                                                           QODictionary* userInfo) {
    if (!owner) return;
    QOMutableDictionary* info = QOMutableDictionary::dictionary();
    if (userInfo) info->addEntriesFromDictionary(userInfo);
    // The marker is written after the caller's entries, so a value of theirs under the same key
    // cannot hide the area from stopTracking.
    info->setObject_forKey(QONumber::numberWithBool(true), kImageTrackingKey);
    // Removing the owner's earlier area first keeps one marked area per owner, which is why
    // stopTracking may return after its first match. The caller's entries are already copied, so
    // they may come from the area being removed.
    stopTracking(owner);
    TAutoRef<QOTrackingArea*> area(
        (new QOTrackingArea)
            ->initWithRect_options_owner_userInfo(bounds(), options, owner->qoObject(), info));
    addTrackingArea(area.get());
}

void RV_TTrackingImageView::stopTracking(TTrackingAreaOwnerProtocol* owner) {
    if (!owner) return;
    for (const TQORef<QOTrackingArea>& area : AreasOf(this))
        if (IsImageTrackingArea(area.get()) && area->owner() == owner->qoObject()) {
            removeTrackingArea(area.get());
            return;
        }
}

bool RV_TTrackingImageView::isTracking(TTrackingAreaOwnerProtocol* owner) const {
    if (!owner) return false;
    for (const TQORef<QOTrackingArea>& area : AreasOf(this))
        if (IsImageTrackingArea(area.get()) && area->owner() == owner->qoObject()) return true;
    return false;
}

void RV_TTrackingImageView::clearTracking() {
    // Areas without the marker, such as those the toolkit or a subclass adds, are left in place.
    for (const TQORef<QOTrackingArea>& area : AreasOf(this))
        if (IsImageTrackingArea(area.get())) removeTrackingArea(area.get());
}

void RV_TTrackingImageView::updateTrackingAreas() {
    RV_TBasicImageView::updateTrackingAreas();
    for (const TQORef<QOTrackingArea>& area : AreasOf(this)) {
        // An area that follows the visible rectangle needs no renewal, and unmarked areas are left
        // to whoever added them.
        if (!IsImageTrackingArea(area.get()) || (area->options() & QOTrackingInVisibleRect)) continue;
        // An area gets its rectangle when it is created, so a changed bounds needs a new one.
        // Reusing the user information carries the marker over, so the renewed area is still found
        // by owner.
        TAutoRef<QOTrackingArea*> renewed((new QOTrackingArea)
                                              ->initWithRect_options_owner_userInfo(bounds(), area->options(),
                                                                                    area->owner(),
                                                                                    area->userInfo()));
        removeTrackingArea(area.get());
        addTrackingArea(renewed.get());
    }
}
