// Sliders: a knob on a track between a minimum and a maximum. The value is pinned to the range; a
// drag on the knob runs the cell's tracking hooks (start once, continue per move, stop once) and
// moves the value with it; a click on the track moves the knob there first. A continuous slider
// sends its action during the drag, any slider when the mouse goes up. The arrow keys step by a
// twentieth of the range (the alternate increment with Option), Page Up and Down by a fifth.
// "value" (the double value) is observable and an editable binding.
#pragma once

#include "Platform/Toolkit/QOControl.h"

class QOSliderCell : public QOActionCell {
    QO_CLASS(QOSliderCell, QOActionCell)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOSliderCell();
    QOSliderCell* init() override;

    double minValue() const { return fMinValue; }
    void setMinValue(double v);
    double maxValue() const { return fMaxValue; }
    void setMaxValue(double v);
    double altIncrementValue() const { return fAltIncrement; }
    void setAltIncrementValue(double v) { fAltIncrement = std::isfinite(v) ? v : 0; }
    // Vertical sliders run bottom to top (top to bottom in a flipped view); unset, a slider is
    // vertical when its frame is taller than wide.
    bool isVertical() const;
    void setVertical(bool v) { fVertical = v ? 1 : 0; }

    // The value, a number pinned to the range (a value that is not a finite number reads as the
    // minimum).
    QOObject* objectValue() const override;
    void setObjectValue(QOObject* value) override;
    double value() const { return fValue; }
    void setValue(double v);

    // -- Geometry within the control's frame.
    QORect trackRectForBounds(QORect bounds) const;
    QORect knobRectForBounds(QORect bounds) const;
    double knobThickness() const;
    // The value under a point of the track.
    double valueForPoint_inBounds(QOPoint point, QORect bounds) const;

    QOSize cellSize() const override;
    void drawWithFrame_inView(QORect frame, QOView* view) override;
    bool startTrackingAt_inView(QOPoint point, QOView* view) override;
    bool continueTracking_at_inView(QOPoint last, QOPoint current, QOView* view) override;
    void stopTracking_at_inView_mouseIsUp(QOPoint last, QOPoint stop, QOView* view, bool mouseIsUp) override;

protected:
    ~QOSliderCell() override;
    void copySettingsInto(QOCell* other) const override;

private:
    bool verticalIn(QORect bounds) const;
    double fMinValue = 0;
    double fMaxValue = 1;
    double fValue = 0;
    double fAltIncrement = 0;
    double fGrabOffset = 0; // where on the knob the drag took it, along the track
    int fVertical = -1;     // -1: by the frame
};

class QOSlider : public QOControl {
    QO_CLASS(QOSlider, QOControl)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOSlider();
    QOSlider* initWithFrame(QORect frame) override;
    static QOSlider* sliderWithValue_minValue_maxValue_target_action(double value, double minValue,
                                                                     double maxValue, QOObject* target,
                                                                     QOSel action);
    QOClass* cellClass() const override;
    QOSliderCell* sliderCell() const;

    double minValue() const;
    void setMinValue(double v);
    double maxValue() const;
    void setMaxValue(double v);
    double altIncrementValue() const;
    void setAltIncrementValue(double v);
    bool isVertical() const;
    void setVertical(bool v);
    // Observable "value" (the double value).
    double value() const;
    void setValue(double v);

    bool acceptsFirstResponder() override { return isEnabled(); }
    void mouseDown(QOEvent* event) override;
    void keyDown(QOEvent* event) override;
    QOSize intrinsicContentSize() const override;

protected:
    ~QOSlider() override;
};
