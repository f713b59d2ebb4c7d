// Segmented controls: a row of segments, each with a label or an image, a width (0: an equal
// share of what the fixed widths leave), an enabled flag, a selected flag, a tag and a tool tip.
// The tracking mode decides what a click does: select one (the others deselect), select any
// (the clicked one toggles) or momentary (selected while pressed). The clicked segment is the
// selected segment while the action is sent, through sendAction_to (called even when the control
// has no action, so that a subclass may send one of its own). An index out of range reads as none or false,
// and setting anything on it changes nothing.
#pragma once

#include "Platform/Toolkit/QOControl.h"

#include <vector>

class QOImage;

enum QOSegmentSwitchTracking : QOUInteger {
    QOSegmentSwitchTrackingSelectOne = 0,
    QOSegmentSwitchTrackingSelectAny = 1,
    QOSegmentSwitchTrackingMomentary = 2,
};

// Kept as a value; rounded and textured segments have looks of their own, the others draw
// rounded.
enum QOSegmentStyle : QOInteger {
    QOSegmentStyleAutomatic = 0,
    QOSegmentStyleRounded = 1,
    QOSegmentStyleTexturedRounded = 2,
    QOSegmentStyleRoundRect = 3,
    QOSegmentStyleTexturedSquare = 4,
    QOSegmentStyleCapsule = 5,
    QOSegmentStyleSmallSquare = 6,
    QOSegmentStyleSeparated = 8,
};

class QOSegmentedCell : public QOActionCell {
    QO_CLASS(QOSegmentedCell, QOActionCell)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOSegmentedCell();
    QOSegmentedCell* init() override;

    QOInteger segmentCount() const { return static_cast<QOInteger>(fSegments.size()); }
    // New segments are empty and enabled; a negative count changes nothing.
    virtual void setSegmentCount(QOInteger count);
    QOSegmentSwitchTracking trackingMode() const { return fTrackingMode; }
    void setTrackingMode(QOSegmentSwitchTracking mode);
    QOSegmentStyle segmentStyle() const { return fSegmentStyle; }
    void setSegmentStyle(QOSegmentStyle style) { fSegmentStyle = style; }

    // The segment last selected or clicked (-1: none). Selecting -1 deselects every segment.
    QOInteger selectedSegment() const { return fSelectedSegment; }
    // Answers false (and changes nothing) for an index out of range or a disabled segment.
    bool setSelectedSegment(QOInteger segment);
    // Selects the segment whose tag it is; false when none has it.
    bool selectSegmentWithTag(QOInteger tag);

    // Per segment; out of range: null, 0 or false, and the setters change nothing.
    QOString* labelForSegment(QOInteger segment) const;
    void setLabel_forSegment(QOString* label, QOInteger segment);
    QOImage* imageForSegment(QOInteger segment) const;
    void setImage_forSegment(QOImage* image, QOInteger segment);
    QOImageScaling imageScalingForSegment(QOInteger segment) const;
    void setImageScaling_forSegment(QOImageScaling scaling, QOInteger segment);
    double widthForSegment(QOInteger segment) const;
    void setWidth_forSegment(double width, QOInteger segment);
    bool isEnabledForSegment(QOInteger segment) const;
    void setEnabled_forSegment(bool enabled, QOInteger segment);
    bool isSelectedForSegment(QOInteger segment) const;
    void setSelected_forSegment(bool selected, QOInteger segment);
    QOInteger tagForSegment(QOInteger segment) const;
    void setTag_forSegment(QOInteger tag, QOInteger segment);
    QOString* toolTipForSegment(QOInteger segment) const;
    void setToolTip_forSegment(QOString* toolTip, QOInteger segment);

    // -- Geometry: each segment's rectangle within the frame, and the segment at a point of the
    // view (-1 when none).
    QORect _rectForSegment_inFrame(QOInteger segment, QORect frame) const;
    QOInteger _segmentAtPoint_inFrame(QOPoint point, QORect frame) const;
    // The segment being pressed (-1: none).
    QOInteger _highlightedSegment() const { return fTrackingSegment; }

    QOSize cellSize() const override;
    void drawWithFrame_inView(QORect frame, QOView* view) override;
    void drawInteriorWithFrame_inView(QORect frame, QOView* view) override;
    bool startTrackingAt_inView(QOPoint point, QOView* view) override;
    bool continueTracking_at_inView(QOPoint last, QOPoint current, QOView* view) override;
    void stopTracking_at_inView_mouseIsUp(QOPoint last, QOPoint stop, QOView* view, bool mouseIsUp) override;
    // A momentary control lets go of the clicked segment's selection after its action.
    void _endMomentaryClick();
    // Set when a click chose a segment (the control then sends its action).
    bool fClicked = false;

    // Role "group" with one child per segment: each a dictionary of the cell attribute names
    // (role "radioButton" when one segment is selected at a time, else "button"; title; value
    // the selected flag; enabled) plus QOAccessibilityHelpAttribute for the tool tip.
    QOArray* accessibilityAttributeNames() const override;
    QOObject* accessibilityAttributeValue(QOString* attribute) const override;

protected:
    ~QOSegmentedCell() override;
    void copySettingsInto(QOCell* other) const override;

private:
    struct Segment {
        QOStrong<QOString> label;
        QOStrong<QOImage> image;
        QOStrong<QOString> toolTip;
        QOImageScaling scaling = QOImageScaleProportionallyDown;
        double width = 0;
        QOInteger tag = 0;
        bool enabled = true;
        bool selected = false;
    };
    bool valid(QOInteger segment) const { return segment >= 0 && segment < segmentCount(); }
    double naturalWidth(const Segment& s) const;
    std::vector<Segment> fSegments;
    QOSegmentSwitchTracking fTrackingMode = QOSegmentSwitchTrackingSelectOne;
    QOSegmentStyle fSegmentStyle = QOSegmentStyleAutomatic;
    QOInteger fSelectedSegment = -1;
    QOInteger fTrackingSegment = -1;
};

class QOSegmentedControl : public QOControl {
    QO_CLASS(QOSegmentedControl, QOControl)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOSegmentedControl();
    QOSegmentedControl* initWithFrame(QORect frame) override;
    // An autoreleased control of labelled segments.
    static QOSegmentedControl* segmentedControlWithLabels_trackingMode_target_action(
        const std::vector<QOString*>& labels, QOSegmentSwitchTracking mode, QOObject* target, QOSel action);

    QOClass* cellClass() const override;
    QOSegmentedCell* segmentedCell() const;
    // With full keyboard access (QOApplication) the control takes the keyboard focus too.
    bool acceptsFirstResponder() override;

    QOInteger segmentCount() const;
    virtual void setSegmentCount(QOInteger count);
    QOSegmentSwitchTracking trackingMode() const;
    void setTrackingMode(QOSegmentSwitchTracking mode);
    QOSegmentStyle segmentStyle() const;
    void setSegmentStyle(QOSegmentStyle style);
    // Observable ("selectedSegment").
    QOInteger selectedSegment() const;
    void setSelectedSegment(QOInteger segment);
    bool selectSegmentWithTag(QOInteger tag);

    QOString* labelForSegment(QOInteger segment) const;
    void setLabel_forSegment(QOString* label, QOInteger segment);
    QOImage* imageForSegment(QOInteger segment) const;
    void setImage_forSegment(QOImage* image, QOInteger segment);
    QOImageScaling imageScalingForSegment(QOInteger segment) const;
    void setImageScaling_forSegment(QOImageScaling scaling, QOInteger segment);
    double widthForSegment(QOInteger segment) const;
    void setWidth_forSegment(double width, QOInteger segment);
    bool isEnabledForSegment(QOInteger segment) const;
    void setEnabled_forSegment(bool enabled, QOInteger segment);
    bool isSelectedForSegment(QOInteger segment) const;
    void setSelected_forSegment(bool selected, QOInteger segment);
    QOInteger tagForSegment(QOInteger segment) const;
    void setTag_forSegment(QOInteger tag, QOInteger segment);
    QOString* toolTipForSegment(QOInteger segment) const;
    void setToolTip_forSegment(QOString* toolTip, QOInteger segment);

    void mouseDown(QOEvent* event) override;
    QOSize intrinsicContentSize() const override;

protected:
    ~QOSegmentedControl() override;

private:
    template <class F> void change(F&& f);
};
