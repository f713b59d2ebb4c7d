/*
 * Draws a progress bar or a spinner and keeps its animation running only while there is something
 * to move. Changes to the animating flag, style, indeterminate flag or window all go through
 * updateMotion(), which starts or cancels a one-second run whose progress becomes fPhase.
 * drawRect() turns fPhase into the spinner's leading spoke or the position of the sweep, while a
 * determinate bar uses the value's fraction of its range. fRun is the engine's handle, and 0 means
 * that nothing is running.
 */
#include "Platform/Toolkit/QOProgressIndicator.h"

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Toolkit/QOAnimationEngine.h"
#include "Platform/Toolkit/QOControlSupport.h"

#include <algorithm>
#include <cmath>

QO_DEFINE_CLASS(QOProgressIndicator, QOView)
QO_METHOD(startAnimation, "startAnimation:")
QO_METHOD(stopAnimation, "stopAnimation:")
QO_PROPERTY("doubleValue", doubleValue, setDoubleValue)
QO_PROPERTY("minValue", minValue, setMinValue)
QO_PROPERTY("maxValue", maxValue, setMaxValue)
QO_PROPERTY("isIndeterminate", isIndeterminate, setIndeterminate)
QO_END_CLASS

QOProgressIndicator::~QOProgressIndicator() {
    // The callbacks hold only weak references, so the indicator can go in mid-cycle; the run is
    // cancelled here so that it does not outlive the view.
    if (fRun) QOAnimationEngine::shared()->cancel(fRun);
}

QOProgressIndicator* QOProgressIndicator::initWithFrame(QORect frame) {
    QOView::initWithFrame(frame);
    return this;
}

void QOProgressIndicator::setStyle(QOProgressIndicatorStyle style) {
    fStyle = style;
    updateMotion();
    invalidateIntrinsicContentSize();
    setNeedsDisplay(true);
}

void QOProgressIndicator::setIndeterminate(bool v) {
    QOChangeValueForKey(this, QOSTR("isIndeterminate"), [&] { fIndeterminate = v; });
    updateMotion();
    setNeedsDisplay(true);
}

void QOProgressIndicator::setControlSize(QOControlSize size) {
    fControlSize = size;
    invalidateIntrinsicContentSize();
    setNeedsDisplay(true);
}

void QOProgressIndicator::setMinValue(double v) {
    QOChangeValueForKey(this, QOSTR("minValue"), [&] { fMin = v; });
    // Raising the minimum pulls the value along: with value 10, a new minimum of 20 sets it to 20,
    // and doubleValue observers get their own change after the one for minValue.
    if (fValue < fMin) setDoubleValue(fMin);
    setNeedsDisplay(true);
}

void QOProgressIndicator::setMaxValue(double v) {
    QOChangeValueForKey(this, QOSTR("maxValue"), [&] { fMax = v; });
    if (fValue > fMax) setDoubleValue(fMax);
    setNeedsDisplay(true);
}

void QOProgressIndicator::setDoubleValue(double v) {
    // NaN counts as the minimum, so it is never stored as the value.
    if (std::isnan(v)) v = fMin;
    // Pinned to the range (a range whose maximum is below its minimum pins to the minimum).
    v = std::max(fMin, std::min(v, fMax));
    // Compared after pinning, so setting 150 and then 200 on a range ending at 100 notifies
    // observers at most once.
    if (v == fValue) return;
    QOChangeValueForKey(this, QOSTR("doubleValue"), [&] { fValue = v; });
    setNeedsDisplay(true);
}

double QOProgressIndicator::_fraction() const {
    // Written as a negation so that an empty or reversed range and NaN bounds all give 0 and never
    // reach the division. A value of 45 between 20 and 120 gives 0.25.
    if (!(fMax > fMin)) return 0;
    return std::clamp((fValue - fMin) / (fMax - fMin), 0.0, 1.0);
}

void QOProgressIndicator::startAnimation(QOObject*) {
    fAnimating = true;
    updateMotion();
    setNeedsDisplay(true);
}

void QOProgressIndicator::stopAnimation(QOObject*) {
    fAnimating = false;
    updateMotion();
    setNeedsDisplay(true);
}

void QOProgressIndicator::viewDidMoveToWindow() {
    QOView::viewDidMoveToWindow();
    // Leaving a window cancels the run but keeps fAnimating, so the motion resumes when the view
    // enters a window again.
    updateMotion();
}

void QOProgressIndicator::updateMotion() {
    const bool moves =
        fAnimating && window() && (fIndeterminate || fStyle == QOProgressIndicatorStyleSpinning);
    // Nothing happens when the run already matches the wish, so callers may call this after each
    // change without restarting the cycle.
    if (moves == (fRun != 0)) return;
    QOAnimationEngine* engine = QOAnimationEngine::shared();
    if (!moves) {
        // fRun is zeroed before the cancel, so code reached from cancel() already sees the
        // indicator as stopped.
        const uint64_t run = std::exchange(fRun, 0);
        engine->cancel(run);
        return;
    }
    // One cycle a second, started again at each end while the indicator still moves.
    QOWeak<QOProgressIndicator> weak(this);
    fRun = engine->run(
        1.0, nullptr,
        [weak](double progress) {
            if (QOStrong<QOProgressIndicator> self = weak.lock()) {
                self->fPhase = progress;
                self->setNeedsDisplay(true);
            }
        },
        [weak](bool finished) {
            QOStrong<QOProgressIndicator> self = weak.lock();
            if (!self || !finished) return;
            // The handle must be cleared first, or updateMotion() would take the finished run for
            // a live one and the motion would end after one cycle. A cancelled run returns above
            // and starts nothing.
            self->fRun = 0;
            self->updateMotion();
        });
}

void QOProgressIndicator::setDisplayedWhenStopped(bool v) {
    fDisplayedWhenStopped = v;
    setNeedsDisplay(true);
}

QOSize QOProgressIndicator::intrinsicContentSize() const {
    if (fStyle == QOProgressIndicatorStyleSpinning) {
        double side = fControlSize == kQOControlSizeSmall ? 16 : fControlSize == kQOControlSizeMini ? 10 : 32;
        return {side, side};
    }
    double h = fControlSize == kQOControlSizeSmall ? 12 : fControlSize == kQOControlSizeMini ? 10 : 20;
    return {QOViewNoIntrinsicMetric, h};
}

void QOProgressIndicator::sizeToFit() {
    QOSize s = intrinsicContentSize();
    // A bar has no natural width, which shows as a negative metric, so it keeps its current width
    // and only its height changes.
    setFrameSize({s.width < 0 ? frame().size.width : s.width, s.height});
}

void QOProgressIndicator::drawRect(QORect) {
    // Only moving kinds disappear when stopped; a determinate bar is drawn regardless, as it still
    // shows a value.
    if (!fAnimating && !fDisplayedWhenStopped &&
        (fIndeterminate || fStyle == QOProgressIndicatorStyleSpinning))
        return;
    QORect b = bounds();
    if (fStyle == QOProgressIndicatorStyleSpinning) {
        // Twelve spokes, the brightest turning with the phase.
        QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
        if (!ctx || !ctx->GXContext()) return;
        GXContextRef gx = ctx->GXContext();
        const double side = std::min(b.size.width, b.size.height);
        const double cx = QORectGetMidX(b), cy = QORectGetMidY(b), outer = side / 2, inner = side / 4;
        const QOColor::Components c = QOColor::secondaryLabelColor()->components();
        // Phase 0.5 gives spoke 6. The remainder turns the 12 reached at phase 1 back into spoke
        // 0.
        const int lead = static_cast<int>(std::floor(fPhase * 12)) % 12;
        GXContextSaveGState(gx);
        GXContextSetLineWidth(gx, std::max(1.0, side / 12));
        GXContextSetLineCap(gx, kGXLineCapRound);
        for (int i = 0; i < 12; ++i) {
            // Clockwise on screen from the top: the angle falls in a y-up space.
            const double angle = M_PI / 2 - i * M_PI / 6;
            // Steps behind the leading spoke; adding 12 keeps the remainder from going negative.
            // With lead 2, spoke 11 has age 3 and a factor of 1 - 3 / 12 * 0.85 = 0.7875. A
            // stopped spinner draws each spoke at half strength.
            const int age = (lead - i + 12) % 12;
            const double alpha = c[3] * (fAnimating ? 1.0 - age / 12.0 * 0.85 : 0.5);
            GXContextSetRGBStrokeColor(gx, c[0], c[1], c[2], alpha);
            GXContextBeginPath(gx);
            GXContextMoveToPoint(gx, cx + inner * std::cos(angle),
                                 cy + (isFlipped() ? -1 : 1) * inner * std::sin(angle));
            GXContextAddLineToPoint(gx, cx + outer * 0.9 * std::cos(angle),
                                    cy + (isFlipped() ? -1 : 1) * outer * 0.9 * std::sin(angle));
            GXContextStrokePath(gx);
        }
        GXContextRestoreGState(gx);
        return;
    }
    double h = std::min(b.size.height, 6.0);
    QORect track{{b.origin.x, b.origin.y + (b.size.height - h) / 2}, {b.size.width, h}};
    QOControlSupport::FillRoundedRect(track, h / 2, QOColor::quaternaryLabelColor());
    if (!fIndeterminate) {
        QORect fill = track;
        fill.size.width *= _fraction();
        QOControlSupport::FillRoundedRect(fill, h / 2, QOColor::controlAccentColor());
    } else if (fAnimating) {
        // A third of the track sweeping across it.
        QORect sweep = track;
        sweep.size.width = track.size.width / 3;
        // On a 300-point track the sweep is 100 wide and runs from -100 to 300 relative to the
        // track's start. It is fully outside at both ends, so restarting the cycle shows no jump,
        // and the clip hides what sticks out.
        sweep.origin.x = track.origin.x - sweep.size.width + fPhase * (track.size.width + sweep.size.width);
        QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
        if (!ctx || !ctx->GXContext()) return;
        GXContextSaveGState(ctx->GXContext());
        QOControlSupport::ClipToRoundedRect(track, h / 2);
        QOControlSupport::FillRoundedRect(sweep, h / 2, QOColor::controlAccentColor());
        GXContextRestoreGState(ctx->GXContext());
    }
}
