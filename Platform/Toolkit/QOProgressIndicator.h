// Progress indicators: a bar (determinate or not) or a spinning wheel. Animation is a flag: the
// picture does not move, but the state a caller starts and stops is kept.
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
    void setIndeterminate(bool v);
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
};
