/*
 * Shows an operation's progress as a tree of layers: a host owns a bar and, in the derived host,
 * an optional cancel button. Percent, state and direction set on the host pass down to the bar,
 * which draws itself from its own fields with the inline progress drawing functions. Animated
 * changes run on the bar with the host as their delegate, so the host can count running animations
 * and take itself out of the tree after the last one. Layer copies find their sublayers by name,
 * so the names given at creation must stay the ones looked up.
 */
#include "Shared/Tavin/RV_TInlineProgressHostLayer.h"

#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOLayoutDirection.h"
#include "Shared/Casts.h"
#include "Shared/Tavin/RV_TInlineProgressController.h"
#include "Shared/Tavin/StLYTransaction.h"

// Has to stay the same text as kPercentCompleteKey and the declared property name: the animation
// addresses the bar's value through this key path.
QOString* const kInlineProgressPercentCompleteKey = QOSTR("percentComplete");
QOString* const kInlineProgressLayerName = QOSTR("_progressLayer");
QOString* const kInlineCancelLayerName = QOSTR("_cancelLayer");

namespace {

// The bar's animated key: it redraws on every frame of a change.
constexpr char kPercentCompleteKey[] = "percentComplete";

// The sublayer of `layer` (a presentation copy's copied sublayers included) with the name.
template <class T> T* SublayerNamed(const QOLayer* layer, const QOString* name) {
    // The search ends at the first layer with the name. If that layer is not a T the result is
    // null, even if a later one would fit; unnamed sublayers are passed over.
    for (const auto& sub : layer->sublayerList())
        if (sub->name() && sub->name()->isEqual(name)) return qo_cast<T>(sub.get());
    return nullptr;
}

} // namespace

QO_DEFINE_CLASS_META(RV_TInlineProgressBarLayer, RV_TLayer, RV_TRedrawingLayerClass<kPercentCompleteKey>,
                     ::qo_detail::InheritTypeID)
QO_PROPERTY("percentComplete", percentComplete, setPercentComplete)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TInlineCancelButtonLayer, RV_TLayer)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TInlineProgressBaseHostLayer, RV_TLayer)
QO_METHOD(animationDidStart, "animationDidStart:")
QO_METHOD(animationDidStop_finished, "animationDidStop:finished:")
QO_ADOPTS(QOAnimationDelegate)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TInlineProgressHostLayer, RV_TInlineProgressBaseHostLayer)
QO_END_CLASS

// ---------------------------------------------------------------------------------------------
// The bar.

RV_TInlineProgressBarLayer* RV_TInlineProgressBarLayer::initVariant(int32_t variant) {
    QOLayer::init();
    // Zero selects the list view drawing and any other number the icon view drawing, see
    // drawInContext.
    _flatProgressVariant = variant;
    // The application's direction at creation is only a starting value; the host can replace it
    // later.
    _userInterfaceLayoutDirection = QOApplicationUserInterfaceLayoutDirection();
    setDrawsAsynchronously(true);
    setNeedsDisplayOnBoundsChange(true);
    return this;
}

QOLayer* RV_TInlineProgressBarLayer::initWithLayer(QOLayer* layer) {
    RV_TLayer::initWithLayer(layer);
    // A presentation copy draws from its own fields, so whatever drawInContext reads must be
    // copied here. A field left out would show its default while an animation runs.
    if (auto* other = qo_cast<RV_TInlineProgressBarLayer>(layer)) {
        _percentComplete = other->_percentComplete;
        _state = other->_state;
        _flatProgressVariant = other->_flatProgressVariant;
        _selected = other->_selected;
        _userInterfaceLayoutDirection = other->_userInterfaceLayoutDirection;
    }
    return this;
}

void RV_TInlineProgressBarLayer::setPercentComplete(double percent) {
    setAnimatableNumber(_percentComplete, percent, kPercentCompleteKey);
}

void RV_TInlineProgressBarLayer::setPercentCompleteAnimated(double percent) {
    if (percent == _percentComplete) return;
    QOLayer* shown = presentationLayer();
    auto* shownBar = qo_cast<RV_TInlineProgressBarLayer>(shown);
    // Starts from what is on screen, not from the stored value. If the bar is heading for 60 but
    // shows 45 when 80 arrives, the new run goes from 45 to 80 without a jump. With no
    // presentation layer yet it starts from 0.
    const double from = shownBar ? shownBar->percentComplete() : 0;

    StLYTransaction transaction;
    QOBasicAnimation* animation = QOBasicAnimation::animationWithKeyPath(kInlineProgressPercentCompleteKey);
    animation->setDuration(kInlineProgressAnimationDuration);
    animation->setCumulative(true);
    animation->setFillMode(kQOFillModeBackwards);
    animation->setFromValue(QONumber::numberWithDouble(from));
    // The start is tested first, so a run from 0 straight to 100 eases in. A run from 45 to 100
    // eases out, and one from 45 to 80 uses the default curve.
    const char* timing = from == 0        ? kQOMediaTimingFunctionEaseIn
                         : percent == 100 ? kQOMediaTimingFunctionEaseOut
                                          : kQOMediaTimingFunctionDefault;
    animation->setTimingFunction(QOMediaTimingFunction::functionWithName(timing));
    // The host counts runs through these callbacks. Without the delegate, completeAnimation would
    // wait for a stop message that never reaches it, and the host would stay in the tree.
    if (auto* host = qo_cast<RV_TInlineProgressBaseHostLayer>(superlayer())) animation->setDelegate(host);
    addAnimation_forKey(animation, kInlineProgressPercentCompleteKey);
    // The animation is given no end value, so it runs towards the stored one. Leaving out this
    // line would let the bar fall back to the old percentage afterwards.
    setPercentComplete(percent);
}

void RV_TInlineProgressBarLayer::drawInContext(GXContextRef context) {
    // Direction 0 is left to right; any other value makes the bar fill from the right.
    const bool leftToRight = _userInterfaceLayoutDirection == 0;
    if (_flatProgressVariant != 0)
        DrawIconViewInlineProgressInBounds(context, bounds(), _percentComplete, _state, leftToRight);
    else
        DrawListViewInlineProgressInBounds(context, contentsScale(), bounds(), _percentComplete, _state,
                                           leftToRight);
}

// ---------------------------------------------------------------------------------------------
// The cancel button.

RV_TInlineCancelButtonLayer* RV_TInlineCancelButtonLayer::init() {
    QOLayer::init();
    setDrawsAsynchronously(true);
    setNeedsDisplayOnBoundsChange(true);
    return this;
}

QOLayer* RV_TInlineCancelButtonLayer::initWithLayer(QOLayer* layer) {
    RV_TLayer::initWithLayer(layer);
    if (auto* other = qo_cast<RV_TInlineCancelButtonLayer>(layer)) _pressed = other->_pressed;
    return this;
}

void RV_TInlineCancelButtonLayer::setPressed(bool pressed) {
    // Setting the same value again costs no redraw, so this can be called repeatedly while the
    // pointer is tracked.
    if (pressed == _pressed) return;
    _pressed = pressed;
    setNeedsDisplay();
}

void RV_TInlineCancelButtonLayer::drawInContext(GXContextRef context) {
    DrawInlineCancelButton(context, bounds(), contentsScale(), _pressed);
}

// ---------------------------------------------------------------------------------------------
// The base host layer.

RV_TInlineProgressBaseHostLayer* RV_TInlineProgressBaseHostLayer::init() {
    // Variant 1 gives the icon view drawing. The derived host's init comes through here as well.
    return initVariant_percentComplete(1, 0);
}

RV_TInlineProgressBaseHostLayer*
RV_TInlineProgressBaseHostLayer::initVariant_percentComplete(int32_t variant, double percent) {
    QOLayer::init();
    setNeedsDisplayOnBoundsChange(true);
    setName(QOSTR("TInlineProgressBaseHostLayer"));
    _progressLayer =
        TAutoRef<RV_TInlineProgressBarLayer*>((new RV_TInlineProgressBarLayer)->initVariant(variant));
    _progressLayer->setName(kInlineProgressLayerName);
    addSublayer(_progressLayer.get());
    // Has to follow the creation of the bar, since the setter does nothing while there is none.
    setPercentComplete_animated(percent, false);
    return this;
}

QOLayer* RV_TInlineProgressBaseHostLayer::initWithLayer(QOLayer* layer) {
    RV_TLayer::initWithLayer(layer);
    if (auto* other = qo_cast<RV_TInlineProgressBaseHostLayer>(layer)) {
        // Looks among this copy's own sublayers, because the other layer's bar belongs to a
        // different tree. If none is found the pointer stays null, and the getters then answer 0
        // or no state.
        _progressLayer = SublayerNamed<RV_TInlineProgressBarLayer>(this, kInlineProgressLayerName);
        _animationCount = other->_animationCount;
        // The delegate is not copied along, so a copy passes no animation callbacks on.
        _cleanupWhenFinished = other->_cleanupWhenFinished;
    }
    return this;
}

void RV_TInlineProgressBaseHostLayer::dealloc() {
    _animationDelegate = nullptr;
    RV_TLayer::dealloc();
}

double RV_TInlineProgressBaseHostLayer::percentComplete() const {
    return _progressLayer ? _progressLayer->percentComplete() : 0;
}

void RV_TInlineProgressBaseHostLayer::setPercentComplete_animated(double percent, bool animated) {
    if (!_progressLayer) return;
    if (animated)
        _progressLayer->setPercentCompleteAnimated(percent);
    else
        _progressLayer->setPercentComplete(percent);
}

NodeProgressState RV_TInlineProgressBaseHostLayer::state() const {
    return _progressLayer ? _progressLayer->state() : kNodeProgressStateNone;
}

void RV_TInlineProgressBaseHostLayer::setState(NodeProgressState state) {
    if (_progressLayer) _progressLayer->setState(state);
}

int64_t RV_TInlineProgressBaseHostLayer::userInterfaceLayoutDirection() const {
    return _progressLayer ? _progressLayer->userInterfaceLayoutDirection() : 0;
}

void RV_TInlineProgressBaseHostLayer::setUserInterfaceLayoutDirection(int64_t direction) {
    // An unchanged direction causes no redraw. A changed one needs the explicit request below, as
    // the bounds stay the same.
    if (!_progressLayer || _progressLayer->userInterfaceLayoutDirection() == direction) return;
    _progressLayer->setUserInterfaceLayoutDirection(direction);
    _progressLayer->setNeedsDisplay();
}

void RV_TInlineProgressBaseHostLayer::setProgressFrame(QORect frame) {
    if (_progressLayer) _progressLayer->setFrame(frame);
}

void RV_TInlineProgressBaseHostLayer::setSelected(bool selected) {
    if (!_progressLayer) return;
    _progressLayer->setSelected(selected);
    _progressLayer->setNeedsDisplay();
}

void RV_TInlineProgressBaseHostLayer::completeAnimation() {
    // A transfer that has not reached 100 first runs to the end, and removal is left to
    // animationDidStop_finished. In other states, or with 100 already stored, the host is removed
    // at once.
    if (state() == kNodeProgressStateTransfer && percentComplete() != 100) {
        setPercentComplete_animated(100, true);
        _cleanupWhenFinished = true;
        return;
    }
    // A second call during the final run arrives here, because the stored percentage is already
    // 100. The flag then keeps the host in place, so the run is not cut short.
    if (!_cleanupWhenFinished) removeFromSuperlayer();
}

QOAnimationDelegate* RV_TInlineProgressBaseHostLayer::animationDelegate() const {
    return _animationDelegate.Lock();
}

void RV_TInlineProgressBaseHostLayer::setAnimationDelegate(QOAnimationDelegate* delegate) {
    _animationDelegate = TQOWeakPtr<QOAnimationDelegate>(delegate);
}

void RV_TInlineProgressBaseHostLayer::animationDidStart(QOAnimation* animation) {
    // Overlapping runs are counted, not just noted, so that the end of one does not remove the
    // host while another is still going.
    ++_animationCount;
    QOAnimationDelegate* next = _animationDelegate.Lock();
    // The delegate's methods are optional, so each is asked for before it is called.
    if (next && next->qoObject()->respondsToSelector(QOSel("animationDidStart:")))
        next->animationDidStart(animation);
}

void RV_TInlineProgressBaseHostLayer::animationDidStop_finished(QOAnimation* animation, bool finished) {
    // Held: removing itself may let go of the last outside reference.
    TQORef<RV_TInlineProgressBaseHostLayer> keep(this);
    if (_animationCount > 0) --_animationCount;
    // With two runs going, the first stop brings the count to 1 and nothing happens; the second
    // brings it to 0 and removes the host. An interrupted run counts like a finished one. The
    // delegate is told afterwards and so finds the host already out of its superlayer.
    if (_animationCount == 0 && _cleanupWhenFinished) removeFromSuperlayer();
    QOAnimationDelegate* next = _animationDelegate.Lock();
    if (next && next->qoObject()->respondsToSelector(QOSel("animationDidStop:finished:")))
        next->animationDidStop_finished(animation, finished);
}

// ---------------------------------------------------------------------------------------------
// The host layer.

RV_TInlineProgressHostLayer* RV_TInlineProgressHostLayer::init() {
    // The base class creates the bar and sets its own name, which is replaced below.
    RV_TInlineProgressBaseHostLayer::init();
    setNeedsDisplayOnBoundsChange(true);
    setName(QOSTR("TInlineProgressHostLayer"));
    return this;
}

RV_TInlineProgressHostLayer*
RV_TInlineProgressHostLayer::initWithCancel_initialPercentComplete(bool canCancel, double percent) {
    // Creates the bar first, so that the percentage has somewhere to go and the cancel button,
    // added later, lies above it.
    init();
    setPercentComplete_animated(percent, false);
    setCanCancel(canCancel);
    return this;
}

QOLayer* RV_TInlineProgressHostLayer::initWithLayer(QOLayer* layer) {
    RV_TInlineProgressBaseHostLayer::initWithLayer(layer);
    if (auto* other = qo_cast<RV_TInlineProgressHostLayer>(layer)) {
        if (other->canCancel()) {
            // As with the bar, the copy's own button is looked up by name, and only when the
            // source layer has one.
            _cancelLayer = SublayerNamed<RV_TInlineCancelButtonLayer>(this, kInlineCancelLayerName);
            _iconFrame = other->_iconFrame;
        }
        _baselineOffset = other->_baselineOffset;
        _userInterfaceLayoutDirection = other->_userInterfaceLayoutDirection;
    }
    return this;
}

void RV_TInlineProgressHostLayer::setCanCancel(bool canCancel) {
    // Besides saving work, this keeps a second button from being added and the branch below from
    // running when there is nothing to remove.
    if (canCancel == this->canCancel()) return;
    if (canCancel) {
        _cancelLayer = TAutoRef<RV_TInlineCancelButtonLayer*>((new RV_TInlineCancelButtonLayer)->init());
        _cancelLayer->setName(kInlineCancelLayerName);
        addSublayer(_cancelLayer.get());
        // The new button must be placed here, because setIconFrame_baselineOffset returns early
        // for an unchanged frame and would leave it without one.
        placeCancelLayer();
    } else {
        // The button is taken out of the tree before the reference is dropped. Its pressed state
        // goes with it: cancelIsPressed then answers false and cancelFrame an empty rectangle.
        _cancelLayer->removeFromSuperlayer();
        _cancelLayer = nullptr;
    }
}

bool RV_TInlineProgressHostLayer::cancelIsPressed() const {
    return _cancelLayer && _cancelLayer->pressed();
}

void RV_TInlineProgressHostLayer::setCancelIsPressed(bool pressed) {
    if (_cancelLayer) _cancelLayer->setPressed(pressed);
}

QORect RV_TInlineProgressHostLayer::cancelFrame() const {
    return _cancelLayer ? _cancelLayer->frame() : QOZeroRect;
}

void RV_TInlineProgressHostLayer::setIconFrame_baselineOffset(QORect iconFrame, double baselineOffset) {
    if (iconFrame == _iconFrame && baselineOffset == _baselineOffset) return;
    _iconFrame = iconFrame;
    _baselineOffset = baselineOffset;
    const QORect& i = iconFrame;
    // Only the icon's width decides the bar's size and place inside it; the height is needed just
    // for the flip below.
    const QORect f = InlineProgressFrame(i.size.width, baselineOffset);
    // The placement counts y down from the icon's top, while the layer counts it up from the
    // bottom, so the bar's lower edge is subtracted from the icon's height. For a 64 point icon at
    // (100, 200) with offset 0, the bar at (12, 48) and 5 high lands at x 112 and y 200 + 64 - 53
    // = 211.
    setProgressFrame(QOMakeRect(i.origin.x + f.origin.x,
                                i.origin.y + i.size.height - (f.origin.y + f.size.height), f.size.width,
                                f.size.height));
    placeCancelLayer();
}

void RV_TInlineProgressHostLayer::placeCancelLayer() {
    const QORect& i = _iconFrame;
    // A width of 0 means that no icon frame has been set yet; the button is placed when one
    // arrives.
    if (!_cancelLayer || i.size.width == 0) return;
    const QORect c = InlineCancelButtonFrameForIconSize(i.size.width);
    // The same flip as for the bar. With a 64 point icon at the origin, the square at (-3, -12)
    // and 26 high gets y = 64 - 14 = 50 and reaches up to 76, 12 points above the icon.
    _cancelLayer->setFrame(QOMakeRect(i.origin.x + c.origin.x,
                                      i.origin.y + i.size.height - (c.origin.y + c.size.height), c.size.width,
                                      c.size.height));
}

void RV_TInlineProgressHostLayer::setUserInterfaceLayoutDirection(int64_t direction) {
    // Kept here as well as in the bar, and stored even when the base class finds the bar's
    // direction unchanged.
    _userInterfaceLayoutDirection = direction;
    RV_TInlineProgressBaseHostLayer::setUserInterfaceLayoutDirection(direction);
}

bool RV_TInlineProgressHostLayer::hitTestCancelLayer(QOPoint point) {
    // Comparing with the button itself means that a null result or some other layer returned by
    // the hit test does not count as a hit. Without a button the answer is false.
    return _cancelLayer && _cancelLayer->hitTest(point) == _cancelLayer.get();
}
