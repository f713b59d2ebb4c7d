/*
 * Keeps a view's size within limits, paints its background, announces its moves and installs frame
 * animations that report to a delegate. Sizes set by a caller or re-applied by a limit setter pass
 * through the same clamp before they reach the platform. Layer backing and animations are tied
 * together: switching the backing or the delegate rebuilds or empties the view's animations
 * dictionary. The helper at the end borrows a view for one animation, with itself as the animation
 * delegate, and orders its calls around that tie.
 */
#include "Shared/Tavin/RV_TView.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOLayer.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/Casts.h"
#include "Shared/Tavin/TCopyDeep.h"

#include <cmath>
#include <limits>

QOString* const kViewWillMoveToWindowNotification = QOSTR("ViewWillMoveToWindowNotification");
QOString* const kViewWillMoveToWindowNotificationNewWindowKey = QOSTR("New Window");
QOString* const kViewDidMoveToWindowNotification = QOSTR("ViewDidMoveToWindowNotification");
QOString* const kViewWillMoveToSuperviewNotification = QOSTR("ViewWillMoveToSuperviewNotification");
QOString* const kViewWillMoveToSuperviewNotificationNewSuperviewKey = QOSTR("New Superview");
QOString* const kViewDidMoveToSuperviewNotification = QOSTR("ViewDidMoveToSuperviewNotification");
QOString* const kViewDidChangeBackingPropertiesNotification =
    QOSTR("ViewDidChangeBackingPropertiesNotification");

QO_DEFINE_CLASS(RV_TView, QOView)
QO_METHOD(viewWillMoveToWindow, "viewWillMoveToWindow:")
QO_METHOD(viewDidMoveToWindow, "viewDidMoveToWindow")
QO_METHOD(viewWillMoveToSuperview, "viewWillMoveToSuperview:")
QO_METHOD(viewDidMoveToSuperview, "viewDidMoveToSuperview")
QO_METHOD(viewDidChangeBackingProperties, "viewDidChangeBackingProperties")
QO_METHOD(_windowChangedKeyState, "_windowChangedKeyState")
QO_METHOD(setIsFlipped, "setIsFlipped:")
QO_METHOD(setIsOpaque, "setIsOpaque:")
QO_METHOD(setBackgroundColor, "setBackgroundColor:")
QO_METHOD(shouldDelayWindowOrderingForEvent, "shouldDelayWindowOrderingForEvent:")
QO_END_CLASS

QO_DEFINE_CLASS(RV_TDrawRectView, RV_TView)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TUpdateLayerView, RV_TView)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TViewAnimationHelper, QOObject)
QO_METHOD(animationDidStart, "animationDidStart:")
QO_METHOD(animationDidStop_finished, "animationDidStop:finished:")
QO_ADOPTS(QOAnimationDelegate)
QO_END_CLASS

namespace {

constexpr double kLargestSize = std::numeric_limits<double>::max();

QOString* const kFrameSizeKey = QOSTR("frameSize");
QOString* const kFrameOriginKey = QOSTR("frameOrigin");
QOString* const kWindowDidChangeKeyStateNotification = QOSTR("WindowDidChangeKeyStateNotification");

// Below the minimum gives the minimum; otherwise above the maximum gives the maximum.
double Clamp(double value, double minimum, double maximum) {
    // With a minimum of 10 and a maximum of 100, 5 gives 10, 250 gives 100 and 40 stays. The
    // minimum is tested first, so a value below it gives the minimum even when the maximum is
    // smaller.
    if (value < minimum) return minimum;
    if (value > maximum) return maximum;
    return value;
}

// A null value posts no user info at all, since a dictionary cannot hold null. An observer of a
// coming move thus reads a missing entry as the view leaving its window or superview.
void Post(const QOString* name, QOView* view, const QOString* key = nullptr, QOObject* value = nullptr) {
    QOAutoreleasePool pool;
    QODictionary* userInfo = value ? QODictionary::dictionaryWithObject_forKey(value, key) : nullptr;
    QONotificationCenter::defaultCenter()->postNotificationName_object_userInfo(name, view, userInfo);
}

// One new basic animation reporting to the delegate, installed for both frame keys.
void SetFrameAnimations(QOMutableDictionary* animations, QOAnimationDelegate* delegate) {
    QOBasicAnimation* animation = QOBasicAnimation::animation();
    animation->setDelegate(delegate);
    animations->setObject_forKey(animation, kFrameSizeKey);
    animations->setObject_forKey(animation, kFrameOriginKey);
}

void RemoveAnimations(QOView* view) {
    view->setAnimations(QODictionary::dictionary());
}

} // namespace

// -------------------------------------------------------------------------------------------------
// RV_TView

RV_TView* RV_TView::initWithFrame(QORect frame) {
    if (!QOView::initWithFrame(frame)) return nullptr;
    initCommon();
    return this;
}

RV_TView* RV_TView::initWithCoder(QOCoder* coder) {
    if (!QOView::initWithCoder(coder)) return nullptr;
    initCommon();
    return this;
}

void RV_TView::initCommon() {
    _maxSize = {kLargestSize, kLargestSize};
    // The calls name QOView because the overrides here would only return the fields being set.
    _isFlipped = QOView::isFlipped();
    _isOpaque = QOView::isOpaque();
}

void RV_TView::setMaxSize(QOSize size) {
    if (size == _maxSize) return;
    _maxSize = size;
    // Sending the present size through setFrameSize applies the new limit: with no minimum set, a
    // 300 by 200 frame under a maximum of 250 by 500 becomes 250 by 200. Raising the limit later
    // does not bring the old size back.
    setFrameSize(frame().size);
}

void RV_TView::setMinSize(QOSize size) {
    // Rounding comes before the comparison, so 10.2 followed by 10.7 is no change: both are stored
    // as 11.
    const QOSize rounded{std::ceil(size.width), std::ceil(size.height)};
    if (rounded == _minSize) return;
    _minSize = rounded;
    setFrameSize(frame().size);
}

void RV_TView::setFrameSize(QOSize size) {
    QOView::setFrameSize({Clamp(size.width, _minSize.width, _maxSize.width),
                          Clamp(size.height, _minSize.height, _maxSize.height)});
}

void RV_TView::setBoundsSize(QOSize size) {
    QOView::setBoundsSize({Clamp(size.width, _minSize.width, _maxSize.width),
                           Clamp(size.height, _minSize.height, _maxSize.height)});
}

bool RV_TView::isFlipped() const {
    return _isFlipped != 0;
}

void RV_TView::setIsFlipped(bool flipped) {
    _isFlipped = flipped ? 1 : 0;
}

bool RV_TView::isOpaque() const {
    return _isOpaque != 0;
}

void RV_TView::setIsOpaque(bool opaque) {
    _isOpaque = opaque ? 1 : 0;
}

bool RV_TView::shouldDelayWindowOrderingForEvent(QOEvent* event) {
    (void)event;
    return _delayWindowOrderingOnClickThrough;
}

bool RV_TView::allowsVibrancy() const {
    return _shouldBeVibrant;
}

void RV_TView::setBackgroundColor(QOColor* color) {
    _backgroundColor = color;
}

QOAnimationDelegate* RV_TView::animationDelegate() const {
    return _animationDelegate.Lock();
}

void RV_TView::setAnimationDelegate(QOAnimationDelegate* delegate) {
    _animationDelegate = TQOWeakPtr<QOAnimationDelegate>(delegate);
    configureAnimations(wantsLayer());
}

// With a live delegate, the animations go in before backing starts and come out after it has
// ended, so they cover the whole time the view is layer-backed.
void RV_TView::setWantsLayer(bool wantsLayer) {
    if (wantsLayer) {
        configureAnimations(true);
        QOView::setWantsLayer(true);
    } else {
        QOView::setWantsLayer(false);
        configureAnimations(false);
    }
}

void RV_TView::configureAnimations(bool enable) {
    QOAutoreleasePool pool;
    QOAnimationDelegate* delegate = enable ? _animationDelegate.Lock() : nullptr;
    if (!delegate) {
        RemoveAnimations(this);
        return;
    }
    // Working on a copy keeps entries under other keys and leaves the view's own dictionary
    // unaltered until setAnimations. When no copy comes back, an empty dictionary takes its place.
    TQORef<QOMutableDictionary> animations = MutableCopyDeep(this->animations());
    if (!animations) animations = QOMutableDictionary::dictionary();
    SetFrameAnimations(animations, delegate);
    setAnimations(animations);
}

void RV_TView::viewWillMoveToWindow(QOWindow* window) {
    notifyView_willMoveToWindow(this, window);
    QOView::viewWillMoveToWindow(window);
}

void RV_TView::viewDidMoveToWindow() {
    QOView::viewDidMoveToWindow();
    notifyViewDidMoveToWindow(this);
}

void RV_TView::viewWillMoveToSuperview(QOView* superview) {
    notifyView_willMoveToSuperview(this, superview);
    QOView::viewWillMoveToSuperview(superview);
}

void RV_TView::viewDidMoveToSuperview() {
    QOView::viewDidMoveToSuperview();
    notifyViewDidMoveToSuperview(this);
}

void RV_TView::viewDidChangeBackingProperties() {
    QOView::viewDidChangeBackingProperties();
    notifyViewDidChangeBackingProperties(this);
}

void RV_TView::_windowChangedKeyState() {
    QOView::_windowChangedKeyState();
    notifyWindowChangedKeyState(this);
}

void RV_TView::notifyView_willMoveToWindow(QOView* view, QOWindow* window) {
    Post(kViewWillMoveToWindowNotification, view, kViewWillMoveToWindowNotificationNewWindowKey, window);
}

void RV_TView::notifyViewDidMoveToWindow(QOView* view) {
    Post(kViewDidMoveToWindowNotification, view);
}

void RV_TView::notifyView_willMoveToSuperview(QOView* view, QOView* superview) {
    Post(kViewWillMoveToSuperviewNotification, view, kViewWillMoveToSuperviewNotificationNewSuperviewKey,
         superview);
}

void RV_TView::notifyViewDidMoveToSuperview(QOView* view) {
    Post(kViewDidMoveToSuperviewNotification, view);
}

void RV_TView::notifyViewDidChangeBackingProperties(QOView* view) {
    Post(kViewDidChangeBackingPropertiesNotification, view);
}

void RV_TView::notifyWindowChangedKeyState(QOView* view) {
    if (view && view->window()) Post(kWindowDidChangeKeyStateNotification, view);
}

void RV_TView::dealloc() {
    // The fields directly: a subclass's setter must not act on a view that is going away.
    _backgroundColor = nullptr;
    _animationDelegate = nullptr;
    QOView::dealloc();
}

// -------------------------------------------------------------------------------------------------
// RV_TDrawRectView

void RV_TDrawRectView::drawRect(QORect dirtyRect) {
    if (QOColor* color = backgroundColor()) {
        // setFill acts on the current context, so without one the fill is skipped while the base
        // still draws. Filling first keeps the background beneath the base's drawing.
        if (QOGraphicsContext* context = QOGraphicsContext::currentContext()) {
            color->setFill();
            GXContextFillRect(context->GXContext(), dirtyRect);
        }
    }
    RV_TView::drawRect(dirtyRect);
}

// -------------------------------------------------------------------------------------------------
// RV_TUpdateLayerView

void RV_TUpdateLayerView::initCommon() {
    RV_TView::initCommon();
    setWantsLayer(true);
    // Under this policy the layer is redrawn only when marked, which is why the colour setter has
    // to call setNeedsDisplay.
    setLayerContentsRedrawPolicy(QOViewLayerContentsRedrawOnSetNeedsDisplay);
}

bool RV_TUpdateLayerView::wantsUpdateLayer() const {
    return true;
}

void RV_TUpdateLayerView::setBackgroundColor(QOColor* color) {
    // Held by a reference because the base setter drops the view's own, and the old colour is
    // still compared afterwards.
    TQORef<QOColor> old = backgroundColor();
    RV_TView::setBackgroundColor(color);
    // Two nulls count as the same and a null against a colour as different. An equal colour in
    // another object is stored but causes no redraw.
    const bool same = old.get() == color || (old && color && old->isEqual(color));
    if (!same) setNeedsDisplay(true);
}

void RV_TUpdateLayerView::updateLayer() {
    RV_TView::updateLayer();
    if (QOColor* color = backgroundColor())
        if (QOLayer* layer = this->layer()) layer->setBackgroundColor(color);
}

// -------------------------------------------------------------------------------------------------
// RV_TViewAnimationHelper

RV_TViewAnimationHelper* RV_TViewAnimationHelper::animationHelperWithView(QOView* view) {
    auto* helper = static_cast<RV_TViewAnimationHelper*>((new RV_TViewAnimationHelper)->init());
    // From here the helper holds the view, and the view's animations keep the helper alive in
    // turn, so the caller need not keep it. The circle ends when an animation stops or the view is
    // taken away with setView.
    helper->setView(view);
    return Autorelease(helper);
}

void RV_TViewAnimationHelper::setView(QOView* view) {
    if (view && view == _view.get()) {
        // The view already held keeps the flag it had before the helper took it over.
        view->setWantsLayer(true);
        configureAnimations(true);
        return;
    }
    if (QOView* old = _view.get()) {
        // This works on the held view, so it has to come before _view changes. The layer flag
        // follows it: when an RV_TView was layer-backed with a live delegate of its own,
        // setWantsLayer puts that view's animations back, and emptying the dictionary afterwards
        // would lose them.
        configureAnimations(false);
        old->setWantsLayer(_origWantsLayers);
    }
    _view = view;
    // Read before the next line turns backing on. A view that was not layer-backed is saved as
    // false, set to true for the animation and returned to false at the end.
    _origWantsLayers = view ? view->wantsLayer() : false;
    if (view) view->setWantsLayer(true);
    // Comes after setWantsLayer because an RV_TView rebuilds or empties its animations there,
    // which would undo the helper's entries. For a null view the call returns at once.
    configureAnimations(view != nullptr);
}

QOAnimationDelegate* RV_TViewAnimationHelper::delegate() const {
    return _weakDelegate.Lock();
}

void RV_TViewAnimationHelper::setDelegate(QOAnimationDelegate* delegate) {
    _weakDelegate = TQOWeakPtr<QOAnimationDelegate>(delegate);
}

void RV_TViewAnimationHelper::configureAnimations(bool enable) {
    QOView* view = _view.get();
    if (!view) return;
    QOAutoreleasePool pool;
    if (!enable) {
        RemoveAnimations(view);
        return;
    }
    QOMutableDictionary* animations = QOMutableDictionary::dictionary();
    SetFrameAnimations(animations, this);
    view->setAnimations(animations);
}

void RV_TViewAnimationHelper::animationDidStart(QOAnimation* animation) {
    QOAutoreleasePool pool;
    if (QOAnimationDelegate* delegate = _weakDelegate.Lock())
        if (QOObjectOf(delegate)->respondsToSelector(QOSel("animationDidStart:")))
            delegate->animationDidStart(animation);
}

void RV_TViewAnimationHelper::animationDidStop_finished(QOAnimation* animation, bool finished) {
    // Giving the view back drops the animations that keep this helper alive.
    TQORef<RV_TViewAnimationHelper> keepAlive(this);
    {
        // The delegate is told first, while the helper still holds the view, and the inner pool
        // releases the locked delegate before the view is given back.
        QOAutoreleasePool pool;
        if (QOAnimationDelegate* delegate = _weakDelegate.Lock())
            if (QOObjectOf(delegate)->respondsToSelector(QOSel("animationDidStop:finished:")))
                delegate->animationDidStop_finished(animation, finished);
    }
    // Runs for a finished and a cut-short animation alike, with or without a delegate. A further
    // stop finds no view held and changes nothing.
    setView(nullptr);
}
