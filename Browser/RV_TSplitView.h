// The split view of the browser window, and the small base controller of a view controller whose
// view is one.
//
// RV_TSplitView adds to the toolkit's split view an overridable divider thickness, the size of a
// subview and the position of a divider with collapsed subviews counted as empty, an animated
// move of one divider, and "kSplitterChangeNotification" at the end of every live resize (posted
// on the local centre with the split view's window as object). It is always opaque, starts with
// spring loading off, and keeps no user-preferred thickness after a drag.
//
// Main thread only.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOSplitView.h"
#include "Shared/Tavin/RV_TViewController.h"

class QOCoder;

// "kSplitterChangeNotification".
extern QOString* const kSplitterChangeNotification;

class RV_TSplitView : public QOSplitView {
    QO_CLASS(RV_TSplitView, QOSplitView)
public:
    RV_TSplitView* initWithFrame(QORect frame) override;
    RV_TSplitView* initWithCoder(QOCoder* coder) override;
    // Thickness -1 (the toolkit's), spring loading off.
    virtual void initCommon();

    // The stored thickness, or the toolkit's while it is -1.
    double dividerThickness() const override;
    void setDividerThickness(double thickness) { _dividerThickness = thickness; }

    // The subview at the index (which must be below the number of subviews).
    QOView* subviewAtIndex(long index) const;
    // The frame size of the subview (zero for none); a collapsed one has no width in a vertical
    // split and no height in a horizontal one.
    QOSize sizeOfSubviewAtIndex(long index) const;
    // The sum of the sizes of subviews 0 ... index and of the dividers between them; a divider
    // the delegate hides beside an empty subview adds nothing.
    double positionOfDividerAtIndex(long index) const;
    // Moves divider `index` to `position` over 0.3 s (1.8 s in slow motion): subviews index and
    // index + 1 (which must exist) share their room, the far edge of the second staying put; a
    // position before the first one's start collapses it, one beyond the second's end the
    // second. The divider thickness is not counted.
    void animatePosition_ofDividerAtIndex(double position, long index);

    void viewDidEndLiveResize() override;
    bool isOpaque() const override { return true; }
    void _resetUserPreferredThicknessAfterUserResizeWithDelay() override {}

private:
    double _dividerThickness = -1.0;
};

class RV_TSplitViewController : public RV_TViewController, public QOSplitViewDelegate {
    QO_CLASS(RV_TSplitViewController, RV_TViewController)
public:
    // The view as a split view (loading it).
    RV_TSplitView* splitView();
    // The same without loading (null when the view is not loaded).
    RV_TSplitView* splitViewNoLoad() const;
    bool isVertical();

protected:
    // Clears the split view's delegate when the view was loaded.
    ~RV_TSplitViewController() override;
};
