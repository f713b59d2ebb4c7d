/*
 * Shows progress as a pie that masks a tinted template image and can complete once.
 * UpdateProgressViewInView turns a progress record into a fraction and hands it to the view, whose
 * pie layer stores it as an angle and either runs an animation to it or applies it at once,
 * depending on the current animation context. When the angle on display reaches the full value,
 * the layer calls its handler, which runs the caller's completion, removes the view and empties
 * the holder. That handler can release the view and the layer in the middle of a call, so the
 * callers on the way hold strong references.
 */
#include "Shared/Tavin/RV_TInlineProgressView.h"

#include "Browser/IconView/RV_TIconCollectionViewKeepArrangedLayout.h"
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOAnimation.h"
#include "Platform/Toolkit/QOAnimationContext.h"
#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOImageView.h"
#include "Platform/Toolkit/QOLayer.h"
#include "Platform/Toolkit/QOTableRowView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/Casts.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/Tavin/StLYTransaction.h"

#include <cmath>

QOString* const kCircularProgressEndAngleKey = QOSTR("endAngle");

namespace {

// The animated key: the pie redraws on every frame of a change.
constexpr char kEndAngleKey[] = "endAngle";
// The angle for fraction 1: 90 - 360 * 1 = -270. It is exact in a double, so completion can be
// tested with a plain comparison.
constexpr double kFullAngle = -270;
// The line width a new path strokes with.
constexpr double kDefaultLineWidth = 1;

double Radians(double degrees) {
    return degrees * M_PI / 180;
}

bool ImplicitAnimationAllowed() {
    // The depth is tested first, so the current context is not asked for outside any grouping;
    // there the answer is false.
    return QOAnimationContext::groupingDepth() > 0 &&
           QOAnimationContext::currentContext()->allowsImplicitAnimation();
}

// Switches implicit animation off in the current animation context for its scope.
class StNoImplicitAnimation {
public:
    StNoImplicitAnimation() {
        // Outside a grouping fContext stays empty, which tells the destructor that there is
        // nothing to restore.
        if (QOAnimationContext::groupingDepth() == 0) return;
        fContext = QOAnimationContext::currentContext();
        fWas = fContext->allowsImplicitAnimation();
        fContext->setAllowsImplicitAnimation(false);
    }
    ~StNoImplicitAnimation() {
        if (fContext) fContext->setAllowsImplicitAnimation(fWas);
    }
    StNoImplicitAnimation(const StNoImplicitAnimation&) = delete;
    StNoImplicitAnimation& operator=(const StNoImplicitAnimation&) = delete;

private:
    TQORef<QOAnimationContext> fContext;
    bool fWas = false;
};

// The pie's image: drawn with the tint of the row it sits in (the row's interior background
// style), the toolkit's label colour outside a row.
class RV_TInlineProgressTemplateImageView : public QOImageView {
    QO_CLASS(RV_TInlineProgressTemplateImageView, QOImageView)
public:
    void drawRect(QORect dirtyRect) override {
        QOColor* tint = QOColor::labelColor();
        // The nearest enclosing row decides the tint and ends the walk; a row that is not
        // emphasized keeps the label colour.
        for (QOView* up = superview(); up; up = up->superview())
            if (auto* row = qo_cast<QOTableRowView>(up)) {
                if (row->interiorBackgroundStyle() == QOBackgroundStyleEmphasized)
                    tint = QOColor::alternateSelectedControlTextColor();
                break;
            }
        QOTemplateTintScope scope(tint);
        QOImageView::drawRect(dirtyRect);
    }
};

} // namespace

QO_DEFINE_CLASS_META(RV_TCircularProgressLayer, RV_TLayer, RV_TRedrawingLayerClass<kEndAngleKey>,
                     ::qo_detail::InheritTypeID)
QO_PROPERTY("endAngle", endAngle, setEndAngle)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TPieChartProgressLayer, RV_TCircularProgressLayer)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TInlineProgressView, RV_TUpdateLayerView)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TInlineProgressTemplateImageView, QOImageView)
QO_END_CLASS

// ---------------------------------------------------------------------------------------------
// The circular layer.

RV_TCircularProgressLayer* RV_TCircularProgressLayer::init() {
    QOLayer::init();
    _fillColor = QOColor::redColor();
    setMasksToBounds(true);
    setNeedsDisplayOnBoundsChange(true);
    return this;
}

QOLayer* RV_TCircularProgressLayer::initWithLayer(QOLayer* layer) {
    RV_TLayer::initWithLayer(layer);
    // The handler is not copied, so a copy made from this layer cannot report completion to the
    // owner. A layer of another class leaves the defaults.
    if (auto* other = qo_cast<RV_TCircularProgressLayer>(layer)) {
        _endAngle = other->_endAngle;
        _animationDuration = other->_animationDuration;
        _fillColor = other->_fillColor;
        _progressAnimationCompleted = other->_progressAnimationCompleted;
    }
    return this;
}

void RV_TCircularProgressLayer::setEndAngle(double angle) {
    setAnimatableNumber(_endAngle, angle, kEndAngleKey);
}

void RV_TCircularProgressLayer::setFractionComplete(double fraction) {
    // A quarter done gives 90 - 90 = 0 degrees and half done gives -90, so the angle falls as
    // progress grows.
    const double angle = 90 - 360 * fraction;
    const bool implicit = ImplicitAnimationAllowed();
    // One degree is about 0.28 % of progress. Fraction 1 is exempt because a last step from 0.998
    // to 1 is just 0.72 degrees; skipping it would leave the pie short of full and the handler
    // uncalled.
    if (implicit && fraction != 1 && std::fabs(angle - _endAngle) < 1) return;
    // A hidden layer takes the new angle directly, even where animation is allowed.
    if (implicit && !isHidden()) {
        setEndAngleAnimated(angle);
        return;
    }
    StLYTransaction transaction;
    setEndAngle(angle);
    callProgressAnimationDidCompleteHandlerIfNeeded();
    setNeedsDisplay();
}

void RV_TCircularProgressLayer::setEndAngleAnimated(double angle) {
    // Asking again for the angle already being run to leaves the current animation alone instead
    // of restarting it.
    if (angle == _endAngle) return;
    StLYTransaction transaction;
    // The completion holds the layer weakly, so a pending animation does not keep it alive; if the
    // layer is gone by then, nothing is reported.
    TQOWeakPtr<RV_TCircularProgressLayer> weak(this);
    StLYTransaction::SetCompletionFunc([weak] {
        if (TQORef<RV_TCircularProgressLayer> layer = weak.LockRef())
            layer->callProgressAnimationDidCompleteHandlerIfNeeded();
    });
    // The start is the angle on display, read before the running animation is removed, so a new
    // target in mid-run continues without a jump. Without a presentation copy the model angle
    // serves.
    auto* shown = qo_cast<RV_TCircularProgressLayer>(presentationLayer());
    const double from = shown ? shown->endAngle() : _endAngle;
    // A larger angle is less progress: the pie never runs backwards.
    if (angle > from) return;
    removeAnimationForKey(kCircularProgressEndAngleKey);
    QOBasicAnimation* animation = QOBasicAnimation::animationWithKeyPath(kCircularProgressEndAngleKey);
    animation->setFromValue(QONumber::numberWithDouble(from));
    animation->setToValue(QONumber::numberWithDouble(angle));
    animation->setDuration(_animationDuration);
    addAnimation_forKey(animation, kCircularProgressEndAngleKey);
    // The animation affects just what is shown; the model must take the target too, or the pie
    // would fall back to the old angle once the animation is gone.
    setEndAngle(angle);
}

void RV_TCircularProgressLayer::setFillColor(QOColor* color) {
    // Identical pointers, including two nulls, return first; isEqual runs only when both colours
    // exist.
    if (color == _fillColor.get() || (color && _fillColor && color->isEqual(_fillColor.get()))) return;
    _fillColor = color;
    setNeedsDisplay();
}

void RV_TCircularProgressLayer::callProgressAnimationDidCompleteHandlerIfNeeded() {
    if (_progressAnimationCompleted) return;
    // The shown angle is tested, not the model, which already holds the target while the animation
    // runs. The completion of an animation that was replaced on the way therefore finds another
    // angle and reports nothing.
    auto* shown = qo_cast<RV_TCircularProgressLayer>(presentationLayer());
    if (!shown || shown->endAngle() != kFullAngle) return;
    // Set before the handler runs, so a call made from inside the handler returns early. It is set
    // without a handler too, so one installed after that is not called.
    _progressAnimationCompleted = true;
    if (!_progressDidCompleteHandler) return;
    // Held, and the handler copied: it may let go of whoever owns this layer.
    TQORef<RV_TCircularProgressLayer> keep(this);
    Handler handler = _progressDidCompleteHandler;
    handler();
}

// With no action for other keys, changes such as a new frame start no implicit animation on this
// layer.
QOObject* RV_TCircularProgressLayer::actionForKey(const QOString* key) {
    if (key && key->isEqual(kCircularProgressEndAngleKey)) return RV_TLayer::actionForKey(key);
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The pie.

void RV_TPieChartProgressLayer::drawInContext(GXContextRef context) {
    const double f = fractionComplete();
    // A negative fraction, which is an angle above 90, draws nothing.
    if (f < 0 || !context) return;
    const QORect r = QOInsetRect(bounds(), 1.5, 1.5);
    // Bounds too small for a disc draw nothing (no arc of negative radius).
    if (r.size.width <= 0 || r.size.height <= 0) return;
    const double cx = r.origin.x + r.size.width / 2, cy = r.origin.y + r.size.height / 2;
    GXContextSaveGState(context);
    if (QOColor* color = fillColor()) {
        GXContextSetFillColorWithColor(context, color->GXColor());
        GXContextSetStrokeColorWithColor(context, color->GXColor());
    }
    GXContextSetLineWidth(context, kDefaultLineWidth);
    if (f < 1) {
        // At f = 0.25 the end is 90 + 270 = 360 degrees. The clockwise wedge from 90 covers the
        // done quarter, and the counterclockwise arc below covers the other 270 degrees as
        // outline.
        const double end = Radians(90 + (1 - f) * 360);
        GXContextBeginPath(context);
        GXContextMoveToPoint(context, cx, cy);
        // The radius is half a line wider than the outline's, so both end at the same outer edge:
        // in 16 x 16 bounds the outline is centred on 6.5 and reaches 7, as the wedge does.
        GXContextAddArc(context, cx, cy, (r.size.width + kDefaultLineWidth) / 2, Radians(90), end, true);
        GXContextAddLineToPoint(context, cx, cy);
        GXContextFillPath(context);
        GXContextBeginPath(context);
        GXContextAddArc(context, cx, cy, r.size.width / 2, Radians(90), end, false);
        GXContextStrokePath(context);
    } else {
        // At full the arc's start and end angles coincide, so the disc is drawn as an ellipse of
        // the same outer size.
        GXContextFillEllipseInRect(context, QOInsetRect(r, -kDefaultLineWidth / 2, -kDefaultLineWidth / 2));
    }
    GXContextRestoreGState(context);
}

// ---------------------------------------------------------------------------------------------
// The pie view.

void RV_TInlineProgressView::initCommon() {
    RV_TUpdateLayerView::initCommon();
    setIsOpaque(false);
    QOImage* image = RectangleImage({16, 16});
    image->setTemplate(true);
    _pieChartLayer = TAutoRef<RV_TPieChartProgressLayer*>(
        static_cast<RV_TPieChartProgressLayer*>((new RV_TPieChartProgressLayer)->init()));
    _templateImageView =
        TAutoRef<QOImageView*>((new RV_TInlineProgressTemplateImageView)->initWithFrame(bounds()));
    _templateImageView->setImage(image);
    _templateImageView->setImageScaling(QOImageScaleAxesIndependently);
    // The layer must exist before the pie can be set as its mask.
    _templateImageView->setWantsLayer(true);
    if (QOLayer* imageLayer = _templateImageView->layer()) imageLayer->setMask(_pieChartLayer.get());
    _templateImageView->setAccessibilityElement(false);
    if (QOCell* cell = _templateImageView->cell()) cell->setAccessibilityElement(false);
    addSubview(_templateImageView.get());
    setAccessibilityRole(QOSTR("progressIndicator"));
    setAccessibilityMinValue(QONumber::numberWithDouble(0));
    setAccessibilityMaxValue(QONumber::numberWithDouble(1));
    setProgress(0);
}

void RV_TInlineProgressView::layout() {
    RV_TUpdateLayerView::layout();
    placeImageAndPie();
}

void RV_TInlineProgressView::setFrameSize(QOSize size) {
    RV_TUpdateLayerView::setFrameSize(size);
    // The image and its mask follow at once, whether or not a layout pass comes.
    placeImageAndPie();
}

void RV_TInlineProgressView::placeImageAndPie() {
    const QORect b = bounds();
    _templateImageView->setFrame(b);
    StLYTransaction transaction;
    // The pie is a mask, not a subview, so its frame has to be set by hand along with the image's.
    _pieChartLayer->setFrame(b);
}

void RV_TInlineProgressView::viewDidChangeBackingProperties() {
    RV_TUpdateLayerView::viewDidChangeBackingProperties();
    QOLayer* own = layer();
    if (!own) return;
    if (QOWindow* w = window()) own->setContentsScale(w->backingScaleFactor());
    // The mask is not among the sublayers either, so the scale is passed to it explicitly to keep
    // its edge sharp.
    _pieChartLayer->setContentsScale(own->contentsScale());
}

void RV_TInlineProgressView::updateLayer() {
    // A mask contributes its alpha alone: 0.5 or 0.8 sets how strongly the image shows, while the
    // hue comes from the image's tint.
    _pieChartLayer->setFillColor(QOColor::colorWithWhite_alpha(0, _dimmed ? 0.5 : 0.8));
    RV_TUpdateLayerView::updateLayer();
}

void RV_TInlineProgressView::setDimmed(bool dimmed) {
    if (dimmed == _dimmed) return;
    _dimmed = dimmed;
    setNeedsDisplay(true);
}

double RV_TInlineProgressView::progress() const {
    return _pieChartLayer->fractionComplete();
}

void RV_TInlineProgressView::setProgress(double progress) {
    // Held: reaching full may run a handler that lets go of this view.
    TQORef<RV_TInlineProgressView> keep(this);
    _pieChartLayer->setFractionComplete(progress);
    // The value is read back because the layer may have ignored the change; accessibility then
    // reports what the layer kept. During an animation this is the target, not the angle on
    // display.
    setAccessibilityValue(QONumber::numberWithDouble(this->progress()));
}

double RV_TInlineProgressView::animationDuration() const {
    return _pieChartLayer->animationDuration();
}

bool RV_TInlineProgressView::isProgressAnimationCompleted() const {
    return _pieChartLayer->isProgressAnimationCompleted();
}

void RV_TInlineProgressView::setProgressDidCompleteHandler(const Handler& handler) {
    _pieChartLayer->setProgressDidCompleteHandler(handler);
}

// ---------------------------------------------------------------------------------------------
// A row's pie.

void UpdateProgressViewInView(QOView* host, TQORef<RV_TInlineProgressView>& holder,
                              const TNodeProgressStatus& status, bool dimmed,
                              const std::function<void()>& completion) {
    const bool running = status.fOperationState != kNodeProgressStateNone;
    float shown = 0;
    if (running) {
        const float p = status.fPercentageDone / 100.0f;
        // Maps 0 to 100 % onto 0.05 to 1, so 40 % gives 0.05 + 0.38 = 0.43 and a fresh start is
        // already visible. A negative percentage stays negative and fails the forward test below.
        shown = p < 0 ? p : 0.05f + 0.95f * p;
        if (!holder) {
            holder = TAutoRef<RV_TInlineProgressView*>(static_cast<RV_TInlineProgressView*>(
                (new RV_TInlineProgressView)->initWithFrame(QOZeroRect)));
            TQOWeakPtr<QOView> weakHost(host);
            TQOWeakPtr<RV_TInlineProgressView> weakPie(holder.get());
            TQORef<RV_TInlineProgressView>* holderAddress = &holder;
            // The completion is captured when the pie is made; later calls that find the holder
            // filled do not replace it. The pie is captured weakly because its own layer stores
            // this handler, and a strong reference would form a cycle.
            holder->setProgressDidCompleteHandler([weakHost, weakPie, holderAddress, completion] {
                // The strong reference keeps the host, and with it the holder behind the raw
                // address, alive even if the completion releases the host.
                TQORef<QOView> alive = weakHost.LockRef();
                if (!alive) return;
                if (completion) completion();
                TQORef<RV_TInlineProgressView> pie = weakPie.LockRef();
                if (pie) pie->removeFromSuperview();
                // Another pie may have taken the holder meanwhile: that one stays.
                if (pie && holderAddress->get() == pie.get()) *holderAddress = nullptr;
            });
            if (host) host->addSubview(holder.get());
        }
    } else if (!holder) {
        return;
    }
    // Held: reaching full empties the holder.
    TQORef<RV_TInlineProgressView> pie = holder;
    pie->setDimmed(dimmed);
    if (status.fCancelled) {
        // Sends setProgress down the direct path, so a cancelled pie jumps to full instead of
        // animating.
        StNoImplicitAnimation noAnimation;
        pie->setProgress(1);
    } else if (!running) {
        pie->setProgress(1);
    } else if (shown > pie->progress()) {
        // A status that is equal or lower leaves the pie where it is.
        pie->setProgress(shown);
    }
}
