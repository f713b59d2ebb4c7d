// Split views: a row (vertical dividers) or column (horizontal dividers) of arranged subviews
// separated by dividers the user can drag. Every subview of a split view is arranged, in subview
// order. Along the split each subview keeps its length, and a change of the split view's size goes
// to the subviews of the lowest holding priority (shared evenly among equals), then, where those
// reach their minimum thickness, to the next lowest. A collapsed subview is hidden and takes no
// room; its divider stays (the delegate may hide it).
//
// A divider drag is a nested tracking loop on the left-mouse events in the event-tracking mode:
// each drag moves the divider to the mouse (less the offset at which it was grabbed), offered to the
// delegate's splitView:constrainSplitPosition:ofSubviewAt:, kept between its neighbours' far
// edges, and announced with the will-resize and did-resize notifications carrying the divider
// index under QOSplitViewDividerIndex. The drag is a live resize of the split view and its
// subviews (viewWillStartLiveResize on the first move, viewDidEndLiveResize at the mouse-up), and
// _resetUserPreferredThicknessAfterUserResizeWithDelay follows it.
//
// Main thread only.
#pragma once

#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOLayoutTypes.h"
#include "Platform/Toolkit/QOView.h"

#include <vector>

class QOColor;
class QONotification;
class QOSplitView;

// Posted with the split view as object around every change of the subviews' frames the split
// view makes (a divider drag, setPosition_ofDividerAtIndex, adjustSubviews, a resize).
inline QOString* const QOSplitViewWillResizeSubviewsNotification =
    QOSTR("QOSplitViewWillResizeSubviewsNotification");
inline QOString* const QOSplitViewDidResizeSubviewsNotification =
    QOSTR("QOSplitViewDidResizeSubviewsNotification");
// The user-info key of the dragged divider's index (a number), present only for a user drag.
inline QOString* const QOSplitViewDividerIndex = QOSTR("QOSplitViewDividerIndex");

enum QOSplitViewDividerStyle : long {
    QOSplitViewDividerStyleThick = 1,
    QOSplitViewDividerStyleThin = 2,
    QOSplitViewDividerStylePaneSplitter = 3,
};

// Optional methods, sent when the delegate answers them (by selector).
class QOSplitViewDelegate : public virtual QOProtocol {
    QO_PROTOCOL(QOSplitViewDelegate)
public:
    // The position a user drag may give the divider after subview `dividerIndex`.
    virtual double splitView_constrainSplitPosition_ofSubviewAt(QOSplitView*, double proposed, long) {
        return proposed;
    }
    // Whether the divider is drawn and takes room beside a collapsed subview.
    virtual bool splitView_shouldHideDividerAtIndex(QOSplitView*, long) { return false; }
    // The two notifications, with the split view as object.
    virtual void splitViewWillResizeSubviews(QONotification*) {}
    virtual void splitViewDidResizeSubviews(QONotification*) {}
};

class QOSplitView : public QOView {
    QO_CLASS(QOSplitView, QOView)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOSplitView();
    QOSplitView* initWithFrame(QORect frame) override;

    // Vertical: the dividers are vertical, the subviews side by side (leading to trailing in
    // subview order, left to right). Horizontal (the default): stacked from the top.
    bool isVertical() const { return fVertical; }
    void setVertical(bool vertical);
    QOSplitViewDividerStyle dividerStyle() const { return fDividerStyle; }
    void setDividerStyle(QOSplitViewDividerStyle style);
    // Thin 1 point, thick and pane splitter 9.
    virtual double dividerThickness() const;
    QOColor* dividerColor() const;
    // Draws one divider (the divider colour over the rectangle).
    virtual void drawDividerInRect(QORect rect);

    // -- Arranged subviews (the subviews, in order).
    QOArray* arrangedSubviews() const;
    void addArrangedSubview(QOView* view);
    void insertArrangedSubview_atIndex(QOView* view, long index);
    // Takes the view out of the split view (and of its superview).
    void removeArrangedSubview(QOView* view);

    // -- Holding priorities and minimum thicknesses, by subview index (QOLayoutPriorityDefaultLow
    // and 0 for an index without a value).
    QOLayoutPriority holdingPriorityForSubviewAtIndex(long index) const;
    void setHoldingPriority_forSubviewAtIndex(QOLayoutPriority priority, long index);
    double _minimumThicknessForSubviewAtIndex(long index) const;
    void _setMinimumThickness_forSubviewAtIndex(double thickness, long index);

    // -- Collapsing.
    bool isSubviewCollapsed(QOView* subview) const;
    // Collapses (hides, no room) or expands a subview; the others take or give the room by their
    // holding priorities. Expanding gives the subview back its last length.
    void _setSubview_collapsed(QOView* subview, bool collapsed);

    // -- Dividers.
    // Places divider `index` at `position` (its leading or top edge, from the split view's own
    // leading or top edge): subview index ends there and subview index + 1 takes up or gives the
    // difference, its far edge staying where it was; both stay at least 0 long. Posts the
    // will-resize and did-resize notifications (no divider index). An index without two
    // neighbours does nothing.
    void setPosition_ofDividerAtIndex(double position, long index);
    // The leading or top edge of divider `index` now (0 for an index without a divider).
    double _positionOfDividerAtIndex(long index) const;
    // The rectangle of divider `index` in the split view's coordinates (zero when hidden).
    QORect _dividerRectAtIndex(long index) const;
    // Lays the subviews out along the split: each keeps its length, the room left over (or
    // missing) goes by the holding priorities; the other axis fills the split view.
    void adjustSubviews();

    // -- Spring loading (kept as a value).
    bool isSpringLoaded() const { return fSpringLoaded; }
    void setSpringLoaded(bool springLoaded);

    // -- Delegate (weak).
    QOSplitViewDelegate* delegate() const;
    void setDelegate(QOSplitViewDelegate* delegate);

    // Called after a user drag of a divider ended. The toolkit keeps no user-preferred thickness,
    // so the base does nothing; subclasses may override.
    virtual void _resetUserPreferredThicknessAfterUserResizeWithDelay();

    // -- Overrides.
    void resizeSubviewsWithOldSize(QOSize oldSize) override;
    void drawRect(QORect dirtyRect) override;
    QOView* hitTest(QOPoint point) override;
    void mouseDown(QOEvent* event) override;
    void didAddSubview(QOView* subview) override;
    void willRemoveSubview(QOView* subview) override;
    void layout() override;
    // Flipped: positions run from the leading or top edge in both directions.
    bool isFlipped() const override { return true; }

    // The divider under a point of the split view's coordinates (with a little slop around thin
    // dividers), or -1.
    long _dividerIndexAtPoint(QOPoint point) const;

protected:
    ~QOSplitView() override;

private:
    struct Entry {
        QOView* view = nullptr; // borrowed: a subview, held by the tree
        QOLayoutPriority holdingPriority = QOLayoutPriorityDefaultLow;
        double minimumThickness = 0;
        double expandedLength = 0; // the length a collapsed subview gets back
        bool collapsed = false;
        // Where the split view put a subview that is laid out by constraints (left, top, width,
        // height), for the layout engine.
        QOStrong<QOLayoutConstraint> arrangement[4];
    };
    Entry* entryFor(const QOView* view);
    const Entry* entryFor(const QOView* view) const;
    long indexOf(const QOView* view) const;
    double lengthOf(const QOView* view) const;
    double available() const;
    bool dividerHidden(long index) const;
    // The entry's minimum thickness, or the larger required minimum its own constraints give.
    double minimumLengthOf(const Entry& e) const;
    static double Sum(const std::vector<double>& lengths);
    std::vector<QORect> framesFor(const std::vector<double>& lengths) const;
    // Sets the frames from the given lengths (collapsed subviews get 0 and are hidden), posting
    // the notifications (with the divider index when it is 0 or more) when anything changes.
    void applyLengths(const std::vector<double>& lengths, long dividerIndex);
    void placeInLayout(Entry& e, QORect frame);
    void moveDivider(double position, long index, long announcedIndex);
    std::vector<double> currentLengths() const;
    // Spreads `delta` over the lengths by holding priority; the `fixed` entry (-1: none) comes
    // last.
    void distribute(std::vector<double>& lengths, double delta, long fixed) const;
    void adjustSubviewsKeeping(long fixed);
    void postResize(QOString* name, long dividerIndex);
    void trackDivider(long index, QOEvent* event);

    std::vector<Entry> fEntries;
    QOWeak<QOObject> fDelegate;
    // The delegate whose notification registrations this split view made: an identity only, never
    // dereferenced (it may be gone).
    const QOObject* fObservingDelegate = nullptr;
    QOSplitViewDividerStyle fDividerStyle = QOSplitViewDividerStyleThick;
    bool fVertical = false;
    bool fSpringLoaded = false;
    bool fApplying = false;
};
