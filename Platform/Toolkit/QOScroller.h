// Scrollers: the bars at the edges of a scroll view. A scroller shows the visible part of the
// document as a knob (its position 0 to 1 is the value, its size the knob proportion). Legacy
// scrollers take room beside the content; overlay scrollers float over it and take none.
#pragma once

#include "Platform/Toolkit/QOControl.h"

enum QOScrollerStyle : long {
    QOScrollerStyleLegacy = 0,
    QOScrollerStyleOverlay = 1,
};

enum QOScrollerKnobStyle : long {
    QOScrollerKnobStyleDefault = 0,
    QOScrollerKnobStyleDark = 1,
    QOScrollerKnobStyleLight = 2,
};

enum QOScrollerPart : unsigned long {
    QOScrollerNoPart = 0,
    QOScrollerDecrementPage = 1,
    QOScrollerKnob = 2,
    QOScrollerIncrementPage = 3,
    QOScrollerKnobSlot = 6,
};

// Posted (object: null) when the preferred scroller style changes.
inline QOString* const QOPreferredScrollerStyleDidChangeNotification =
    QOSTR("QOPreferredScrollerStyleDidChangeNotification");

class QOScroller : public QOControl {
    QO_CLASS(QOScroller, QOControl)
public:
    QOScroller* initWithFrame(QORect frame) override;

    // The room a scroller of the style takes beside the content: 15 points for a regular legacy
    // scroller (11 small or mini), 0 for overlay scrollers, which float over the content.
    static double scrollerWidthForControlSize_scrollerStyle(QOControlSize size, QOScrollerStyle style);
    // The width of the bar itself, whatever room it takes.
    static double _barWidthForControlSize(QOControlSize size);
    static bool isCompatibleWithOverlayScrollers() { return true; }
    // The style the user prefers (overlay until the desktop says otherwise); the setter posts
    // QOPreferredScrollerStyleDidChangeNotification when it changes.
    static QOScrollerStyle preferredScrollerStyle();
    static void _setPreferredScrollerStyle(QOScrollerStyle style);

    QOScrollerStyle scrollerStyle() const { return fStyle; }
    void setScrollerStyle(QOScrollerStyle style);
    QOScrollerKnobStyle knobStyle() const { return fKnobStyle; }
    void setKnobStyle(QOScrollerKnobStyle style);
    // The knob's size as a part of the slot, 0 to 1.
    double knobProportion() const { return fKnobProportion; }
    void setKnobProportion(double proportion);
    // Vertical when taller than wide.
    bool _isVertical() const;
    QOScrollerPart hitPart() const { return fHitPart; }
    QORect rectForPart(QOScrollerPart part) const;
    QOScrollerPart testPart(QOPoint point) const;

    void setDoubleValue(double v);
    void drawRect(QORect dirtyRect) override;
    void drawKnob();
    void drawKnobSlotInRect_highlight(QORect rect, bool highlight);
    void mouseDown(QOEvent* event) override;

protected:
    ~QOScroller() override;

private:
    QOScrollerStyle fStyle = QOScrollerStyleOverlay;
    QOScrollerKnobStyle fKnobStyle = QOScrollerKnobStyleDefault;
    QOScrollerPart fHitPart = QOScrollerNoPart;
    double fKnobProportion = 1;
};
