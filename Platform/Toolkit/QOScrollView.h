// Scroll views: a clip view showing part of a document view, with optional vertical and
// horizontal scrollers, a border, content and scroller insets, and the scrolling actions (page up
// and down, to the beginning and end of the document). tile lays out the clip view and the
// scrollers; reflectScrolledClipView brings the scrollers up to date after the clip view scrolled.
#pragma once

#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOScroller.h"
#include "Platform/Toolkit/QOView.h"

inline QOString* const QOScrollViewWillStartLiveScrollNotification =
    QOSTR("QOScrollViewWillStartLiveScrollNotification");
inline QOString* const QOScrollViewDidLiveScrollNotification = QOSTR("QOScrollViewDidLiveScrollNotification");
inline QOString* const QOScrollViewDidEndLiveScrollNotification =
    QOSTR("QOScrollViewDidEndLiveScrollNotification");

class QOScrollView;

// The scroll view's delegate: didScrollInScrollView: is sent after each scroll the user made
// (the wheel, a scroller, the scrolling keys and actions), never after one the program made
// (scrollToPoint, the clip view's scrollToPoint, making a rectangle visible). Sent by selector.
class QOScrollViewDelegate : public virtual QOProtocol {
    QO_PROTOCOL(QOScrollViewDelegate)
public:
    virtual void didScrollInScrollView(QOScrollView*) {}
};

enum QOBorderType : unsigned long {
    QONoBorder = 0,
    QOLineBorder = 1,
    QOBezelBorder = 2,
    QOGrooveBorder = 3,
};

enum QOScrollElasticity : long {
    QOScrollElasticityAutomatic = 0,
    QOScrollElasticityNone = 1,
    QOScrollElasticityAllowed = 2,
};

class QOScrollView : public QOView {
    QO_CLASS(QOScrollView, QOView)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOScrollView();
    QOScrollView* initWithFrame(QORect frame) override;

    // The size of a scroll view whose content area has the given size (and the reverse), for
    // the scrollers and border given.
    static QOSize
    frameSizeForContentSize_horizontalScrollerClass_verticalScrollerClass_borderType_controlSize_scrollerStyle(
        QOSize contentSize, bool hasHorizontalScroller, bool hasVerticalScroller, QOBorderType border,
        QOControlSize size, QOScrollerStyle style);
    static QOSize
    contentSizeForFrameSize_horizontalScrollerClass_verticalScrollerClass_borderType_controlSize_scrollerStyle(
        QOSize frameSize, bool hasHorizontalScroller, bool hasVerticalScroller, QOBorderType border,
        QOControlSize size, QOScrollerStyle style);

    // -- Content.
    QOClipView* contentView() const { return fContentView; }
    void setContentView(QOClipView* clipView);
    QOView* documentView() const;
    void setDocumentView(QOView* view);
    // The size of the content area (the clip view's frame).
    QOSize contentSize() const;
    QORect documentVisibleRect() const;

    // -- Delegate (weak).
    QOScrollViewDelegate* delegate() const;
    void setDelegate(QOScrollViewDelegate* delegate);

    // -- Scrollers.
    bool hasVerticalScroller() const { return fHasVerticalScroller; }
    void setHasVerticalScroller(bool v);
    bool hasHorizontalScroller() const { return fHasHorizontalScroller; }
    void setHasHorizontalScroller(bool v);
    QOScroller* verticalScroller() const { return fVerticalScroller.get(); }
    void setVerticalScroller(QOScroller* scroller);
    QOScroller* horizontalScroller() const { return fHorizontalScroller.get(); }
    void setHorizontalScroller(QOScroller* scroller);
    bool autohidesScrollers() const { return fAutohidesScrollers; }
    void setAutohidesScrollers(bool v);
    QOScrollerStyle scrollerStyle() const { return fScrollerStyle; }
    void setScrollerStyle(QOScrollerStyle style);
    QOScrollerKnobStyle scrollerKnobStyle() const { return fKnobStyle; }
    void setScrollerKnobStyle(QOScrollerKnobStyle style);
    // Flashes the overlay scrollers (counted: there is no animation to see).
    void flashScrollers();
    long _flashCount() const { return fFlashCount; }
    // Overlay scroller state, kept as values: locked to a state (0 hidden, 1 visible) or not,
    // and hidden at once.
    void _lockOverlayScrollerState(long state);
    void _unlockOverlayScrollerState();
    void _hideOverlayScrollers();
    bool _overlayScrollerStateIsLocked() const { return fOverlayLocked; }
    long _overlayScrollerLockedState() const { return fOverlayLockedState; }
    bool _overlayScrollersHidden() const { return fOverlayHidden; }

    // -- Looks.
    QOBorderType borderType() const { return fBorderType; }
    void setBorderType(QOBorderType type);
    bool drawsBackground() const;
    void setDrawsBackground(bool v);
    QOColor* backgroundColor() const;
    void setBackgroundColor(QOColor* color);
    void drawRect(QORect dirtyRect) override;

    // -- Insets. Content insets widen the scrolling range beyond the document (the clip view
    // keeps them); scroller insets move the scrollers in from the edges.
    QOEdgeInsets contentInsets() const;
    void setContentInsets(QOEdgeInsets insets);
    bool automaticallyAdjustsContentInsets() const;
    void setAutomaticallyAdjustsContentInsets(bool v);
    QOEdgeInsets scrollerInsets() const { return fScrollerInsets; }
    void setScrollerInsets(QOEdgeInsets insets);

    // -- Amounts.
    double verticalLineScroll() const { return fVerticalLineScroll; }
    void setVerticalLineScroll(double v) { fVerticalLineScroll = v; }
    double horizontalLineScroll() const { return fHorizontalLineScroll; }
    void setHorizontalLineScroll(double v) { fHorizontalLineScroll = v; }
    double lineScroll() const { return fVerticalLineScroll; }
    void setLineScroll(double v) { fVerticalLineScroll = fHorizontalLineScroll = v; }
    // The part of the page that stays visible when paging.
    double verticalPageScroll() const { return fVerticalPageScroll; }
    void setVerticalPageScroll(double v) { fVerticalPageScroll = v; }
    double horizontalPageScroll() const { return fHorizontalPageScroll; }
    void setHorizontalPageScroll(double v) { fHorizontalPageScroll = v; }
    double pageScroll() const { return fVerticalPageScroll; }
    void setPageScroll(double v) { fVerticalPageScroll = fHorizontalPageScroll = v; }
    QOScrollElasticity verticalScrollElasticity() const { return fVerticalElasticity; }
    void setVerticalScrollElasticity(QOScrollElasticity e) { fVerticalElasticity = e; }
    QOScrollElasticity horizontalScrollElasticity() const { return fHorizontalElasticity; }
    void setHorizontalScrollElasticity(QOScrollElasticity e) { fHorizontalElasticity = e; }
    bool scrollsDynamically() const { return fScrollsDynamically; }
    void setScrollsDynamically(bool v) { fScrollsDynamically = v; }
    bool usesPredominantAxisScrolling() const { return fPredominantAxis; }
    void setUsesPredominantAxisScrolling(bool v) { fPredominantAxis = v; }

    // -- Layout and scrolling.
    virtual void tile();
    virtual void reflectScrolledClipView(QOClipView* clipView);
    // Scrolls the clip view to a point of the document (kept inside it).
    void scrollToPoint(QOPoint point);
    void setFrameSize(QOSize size) override;
    void resizeSubviewsWithOldSize(QOSize oldSize) override;
    // With autoforwardsScrollWheelEvents, a wheel event that cannot scroll this view further
    // (at the edge, or on an axis the document does not scroll) goes up the responder chain, to
    // an enclosing scroll view. False by default.
    bool autoforwardsScrollWheelEvents() const { return fAutoforwardsScrollWheelEvents; }
    void setAutoforwardsScrollWheelEvents(bool flag) { fAutoforwardsScrollWheelEvents = flag; }
    void scrollWheel(QOEvent* event) override;
    // A header above the clip view (a table's header in a clip view of its own, which scrolls
    // sideways with the content) and a corner view beside it over the vertical scroller; tile()
    // places both. The scroll view holds them while they are its subviews.
    QOClipView* _headerClipView() const { return fHeaderClipView; }
    void _setHeaderClipView(QOClipView* clipView);
    QOView* _cornerView() const { return fCornerView; }
    void _setCornerView(QOView* view);
    // A clip view removed from the scroll view by any route is no longer its content view.
    void willRemoveSubview(QOView* subview) override;
    // Actions.
    void pageUp(QOObject* sender);
    void pageDown(QOObject* sender);
    void scrollPageUp(QOObject* sender) { pageUp(sender); }
    void scrollPageDown(QOObject* sender) { pageDown(sender); }
    void scrollLineUp(QOObject* sender);
    void scrollLineDown(QOObject* sender);
    void scrollToBeginningOfDocument(QOObject* sender);
    void scrollToEndOfDocument(QOObject* sender);
    // The scrollers' action.
    void _scrollerAction(QOObject* sender);

protected:
    ~QOScrollView() override;

private:
    // Scrolls vertically by a distance towards the end of the document (negative: towards the
    // beginning), posting the live-scroll notifications when `live`.
    void scrollVerticallyBy(double distance, bool live);
    void scrollBy(QOPoint delta, bool live);
    double borderWidth() const;
    QOScroller* makeScroller(bool vertical);
    void installScroller(QOStrong<QOScroller>& slot, QOScroller* scroller, bool vertical);
    // Whether each scroller shows, given autohiding and the document's size.
    void scrollersToShow(bool* vertical, bool* horizontal) const;
    void postLive(QOString* name);
    // Tells the delegate of a scroll the user made.
    void userDidScroll();
    struct UserScroll {
        explicit UserScroll(QOScrollView* view);
        ~UserScroll();
        UserScroll(const UserScroll&) = delete;
        UserScroll& operator=(const UserScroll&) = delete;
        QOScrollView* fView;
        QOPoint fBefore{};
        bool fOuter = false;
    };

    QOClipView* fContentView = nullptr;    // borrowed: a subview, held by the tree while it is one
    QOClipView* fHeaderClipView = nullptr; // borrowed: a subview, like the content view
    QOView* fCornerView = nullptr;         // borrowed: a subview
    QOWeak<QOObject> fDelegate;
    QOStrong<QOScroller> fVerticalScroller;
    QOStrong<QOScroller> fHorizontalScroller;
    QOEdgeInsets fScrollerInsets{};
    QOBorderType fBorderType = QONoBorder;
    QOScrollerStyle fScrollerStyle = QOScrollerStyleOverlay;
    QOScrollerKnobStyle fKnobStyle = QOScrollerKnobStyleDefault;
    QOScrollElasticity fVerticalElasticity = QOScrollElasticityAutomatic;
    QOScrollElasticity fHorizontalElasticity = QOScrollElasticityAutomatic;
    double fVerticalLineScroll = 10;
    double fHorizontalLineScroll = 10;
    double fVerticalPageScroll = 10;
    double fHorizontalPageScroll = 10;
    long fFlashCount = 0;
    int fUserScrollDepth = 0;
    long fOverlayLockedState = 0;
    bool fHasVerticalScroller = false;
    bool fHasHorizontalScroller = false;
    bool fAutohidesScrollers = false;
    bool fOverlayLocked = false;
    bool fOverlayHidden = false;
    bool fScrollsDynamically = true;
    bool fPredominantAxis = true;
    bool fTiling = false;
    bool fAutoforwardsScrollWheelEvents = false;
};
