// Progress indicators: a bar (determinate or not) or a spinning wheel. While animating in a
// window, a spinner turns and an indeterminate bar sweeps on the animation engine's ticks (the
// run loop's clock: a fake clock drives it in tests); a determinate bar never moves. The motion
// stops when the animation is stopped or the indicator leaves its window, and starts again when
// an animating indicator comes into one.
#pragma once

#include "Platform/Graphics/QOFont.h"
#include "Platform/Toolkit/QOView.h"

enum QOProgressIndicatorStyle : unsigned long {
    QOProgressIndicatorStyleBar = 0,
    QOProgressIndicatorStyleSpinning = 1,
};

class QOProgressIndicator : public QOView {
    QO_CLASS(QOProgressIndicator, QOView)
public:
    QOProgressIndicator* initWithFrame(QORect frame) override;

    QOProgressIndicatorStyle style() const { return fStyle; }
    void setStyle(QOProgressIndicatorStyle style);
    bool isIndeterminate() const { return fIndeterminate; }
    virtual void setIndeterminate(bool v);
    bool isBezeled() const { return fBezeled; }
    void setBezeled(bool v) { fBezeled = v; }
    QOControlSize controlSize() const { return fControlSize; }
    void setControlSize(QOControlSize size);

    // The value lies between the minimum and the maximum (0 and 100 by default); values outside
    // are pinned to them.
    double minValue() const { return fMin; }
    void setMinValue(double v);
    double maxValue() const { return fMax; }
    void setMaxValue(double v);
    double doubleValue() const { return fValue; }
    void setDoubleValue(double v);
    void incrementBy(double delta) { setDoubleValue(fValue + delta); }
    // The value as a part of the range, 0 to 1.
    double _fraction() const;

    void startAnimation(QOObject* sender);
    void stopAnimation(QOObject* sender);
    bool _isAnimating() const { return fAnimating; }
    // Whether the picture is moving now, and where it is in its cycle (0 to 1).
    bool _isMoving() const { return fRun != 0; }
    double _phase() const { return fPhase; }
    void viewDidMoveToWindow() override;
    bool isDisplayedWhenStopped() const { return fDisplayedWhenStopped; }
    void setDisplayedWhenStopped(bool v);
    bool usesThreadedAnimation() const { return fThreaded; }
    void setUsesThreadedAnimation(bool v) { fThreaded = v; }

    void sizeToFit();
    QOSize intrinsicContentSize() const override;
    void drawRect(QORect dirtyRect) override;

protected:
    ~QOProgressIndicator() override;

private:
    QOProgressIndicatorStyle fStyle = QOProgressIndicatorStyleBar;
    QOControlSize fControlSize = kQOControlSizeRegular;
    double fMin = 0, fMax = 100, fValue = 0;
    bool fIndeterminate = true;
    bool fBezeled = true;
    bool fAnimating = false;
    bool fDisplayedWhenStopped = true;
    bool fThreaded = true;
    double fPhase = 0;
    uint64_t fRun = 0; // the engine's run while moving
    void updateMotion();
};
