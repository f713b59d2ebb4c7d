/*
 * Shows a document through a clip view and keeps scrollers, an optional header and a corner view
 * placed around it. tile() computes the layout and then calls reflectScrolledClipView, which turns
 * the clip view's position into knob values and calls tile() again when automatic hiding wants a
 * different set of scrollers. In the other direction, wheel events, page and line actions and
 * scroller clicks move the clip view inside a UserScroll guard, which tells the delegate once if
 * the position changed. The fTiling flag keeps layout from re-entering itself.
 */
#include "Platform/Toolkit/QOScrollView.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOEvent.h"

#include <algorithm>
#include <cmath>

QO_DEFINE_PROTOCOL(QOScrollViewDelegate, {})

QO_DEFINE_CLASS(QOScrollView, QOView)
QO_METHOD(pageUp, "pageUp:")
QO_METHOD(pageDown, "pageDown:")
QO_METHOD(scrollPageUp, "scrollPageUp:")
QO_METHOD(scrollPageDown, "scrollPageDown:")
QO_METHOD(scrollLineUp, "scrollLineUp:")
QO_METHOD(scrollLineDown, "scrollLineDown:")
QO_METHOD(scrollToBeginningOfDocument, "scrollToBeginningOfDocument:")
QO_METHOD(scrollToEndOfDocument, "scrollToEndOfDocument:")
QO_METHOD(flashScrollers, "flashScrollers")
QO_METHOD(tile, "tile")
QO_METHOD(reflectScrolledClipView, "reflectScrolledClipView:")
QO_METHOD(_lockOverlayScrollerState, "_lockOverlayScrollerState:")
QO_METHOD(_unlockOverlayScrollerState, "_unlockOverlayScrollerState")
QO_METHOD(_hideOverlayScrollers, "_hideOverlayScrollers")
QO_METHOD(_scrollerAction, "_scrollerAction:")
QO_END_CLASS

QOScrollView::QOScrollView() = default;

QOScrollView::~QOScrollView() = default;

QOScrollView* QOScrollView::initWithFrame(QORect frame) {
    QOView::initWithFrame(frame);
    fScrollerStyle = QOScroller::preferredScrollerStyle();
    auto clip = QOStrong<QOClipView>::Adopt((new QOClipView)->initWithFrame({{0, 0}, frame.size}));
    setContentView(clip);
    return this;
}

QOSize QOScrollView::
    frameSizeForContentSize_horizontalScrollerClass_verticalScrollerClass_borderType_controlSize_scrollerStyle(
        QOSize contentSize, bool hasHorizontalScroller, bool hasVerticalScroller, QOBorderType border,
        QOControlSize size, QOScrollerStyle style) {
    double bw = border == QONoBorder ? 0 : 1;
    double w = QOScroller::scrollerWidthForControlSize_scrollerStyle(size, style);
    // With a scroller width of 15, a 200 × 100 content size with a vertical scroller and a border
    // needs a 217 × 102 frame.
    return {contentSize.width + (hasVerticalScroller ? w : 0) + 2 * bw,
            contentSize.height + (hasHorizontalScroller ? w : 0) + 2 * bw};
}

QOSize QOScrollView::
    contentSizeForFrameSize_horizontalScrollerClass_verticalScrollerClass_borderType_controlSize_scrollerStyle(
        QOSize frameSize, bool hasHorizontalScroller, bool hasVerticalScroller, QOBorderType border,
        QOControlSize size, QOScrollerStyle style) {
    double bw = border == QONoBorder ? 0 : 1;
    double w = QOScroller::scrollerWidthForControlSize_scrollerStyle(size, style);
    // The inverse of the sum above, except that a frame too small for its border and scrollers
    // gives 0 rather than a negative size.
    return {std::max(0.0, frameSize.width - (hasVerticalScroller ? w : 0) - 2 * bw),
            std::max(0.0, frameSize.height - (hasHorizontalScroller ? w : 0) - 2 * bw)};
}

// -- Content

void QOScrollView::setContentView(QOClipView* clipView) {
    if (clipView == fContentView) return;
    if (fContentView) {
        // The local reference keeps the old clip view alive while it is taken out, and the field
        // is cleared first so that nothing called during the removal still finds it as the content
        // view.
        QOStrong<QOClipView> old(fContentView);
        fContentView = nullptr;
        old->removeFromSuperview();
    }
    if (clipView) {
        // Goes below the other subviews, so that scrollers lying over the content stay visible.
        addSubview_positioned_relativeTo(clipView, QOWindowBelow, nullptr);
        fContentView = clipView;
    }
    tile();
}

QOView* QOScrollView::documentView() const {
    return fContentView ? fContentView->documentView() : nullptr;
}

void QOScrollView::setDocumentView(QOView* view) {
    if (fContentView) fContentView->setDocumentView(view);
    tile();
}

QOSize QOScrollView::contentSize() const {
    // This is the clip view's frame, so the border, the header and the space taken by scrollers
    // are already left out.
    return fContentView ? fContentView->frame().size : QOZeroSize;
}

QORect QOScrollView::documentVisibleRect() const {
    return fContentView ? fContentView->documentVisibleRect() : QOZeroRect;
}

// -- Scrollers

QOScroller* QOScrollView::makeScroller(bool vertical) {
    QORect frame = vertical ? QORect{{0, 0}, {15, 100}} : QORect{{0, 0}, {100, 15}};
    QOScroller* scroller = (new QOScroller)->initWithFrame(frame);
    scroller->autorelease();
    return scroller;
}

void QOScrollView::installScroller(QOStrong<QOScroller>& slot, QOScroller* scroller, bool) {
    if (slot.get() == scroller) return;
    if (slot) {
        // Holds the old scroller until it has left the view. The superview test leaves it alone if
        // it has been moved to another view since.
        QOStrong<QOScroller> old = slot;
        slot.reset();
        if (old->superview() == this) old->removeFromSuperview();
    }
    slot = scroller;
    if (scroller) {
        scroller->setScrollerStyle(fScrollerStyle);
        scroller->setKnobStyle(fKnobStyle);
        scroller->setTarget(this);
        scroller->setAction(QOSel("_scrollerAction:"));
        addSubview(scroller);
    }
    tile();
}

void QOScrollView::setHasVerticalScroller(bool v) {
    fHasVerticalScroller = v;
    // The scroller is made the first time it is asked for and kept when the flag goes off again;
    // tile() then only hides it.
    if (v && !fVerticalScroller) {
        installScroller(fVerticalScroller, makeScroller(true), true);
        return;
    }
    tile();
}

void QOScrollView::setHasHorizontalScroller(bool v) {
    fHasHorizontalScroller = v;
    if (v && !fHorizontalScroller) {
        installScroller(fHorizontalScroller, makeScroller(false), false);
        return;
    }
    tile();
}

void QOScrollView::setVerticalScroller(QOScroller* scroller) {
    // This does not turn on fHasVerticalScroller: while that flag is off, tile() keeps the given
    // scroller hidden.
    installScroller(fVerticalScroller, scroller, true);
}

void QOScrollView::setHorizontalScroller(QOScroller* scroller) {
    installScroller(fHorizontalScroller, scroller, false);
}

void QOScrollView::setAutohidesScrollers(bool v) {
    fAutohidesScrollers = v;
    tile();
}

void QOScrollView::setScrollerStyle(QOScrollerStyle style) {
    fScrollerStyle = style;
    // The scrollers take the style before tile(), which measures their space with the same style.
    if (fVerticalScroller) fVerticalScroller->setScrollerStyle(style);
    if (fHorizontalScroller) fHorizontalScroller->setScrollerStyle(style);
    tile();
}

void QOScrollView::setScrollerKnobStyle(QOScrollerKnobStyle style) {
    fKnobStyle = style;
    if (fVerticalScroller) fVerticalScroller->setKnobStyle(style);
    if (fHorizontalScroller) fHorizontalScroller->setKnobStyle(style);
}

void QOScrollView::flashScrollers() {
    // A flash counts only for overlay scrollers, and not while they are locked in state 0, the
    // hidden one.
    if (fScrollerStyle == QOScrollerStyleOverlay && !(fOverlayLocked && fOverlayLockedState == 0)) {
        fFlashCount++;
        fOverlayHidden = false;
    }
}

void QOScrollView::_lockOverlayScrollerState(long state) {
    fOverlayLocked = true;
    fOverlayLockedState = state;
    // State 0 locks the scrollers hidden, any other state locks them shown.
    fOverlayHidden = state == 0;
}

void QOScrollView::_unlockOverlayScrollerState() {
    // fOverlayHidden stays as the lock left it until the next flash or hide.
    fOverlayLocked = false;
}

void QOScrollView::_hideOverlayScrollers() {
    // A lock in a shown state wins over the request to hide.
    if (fOverlayLocked && fOverlayLockedState != 0) return;
    fOverlayHidden = true;
}

// -- Looks

void QOScrollView::setBorderType(QOBorderType type) {
    fBorderType = type;
    tile();
    setNeedsDisplay(true);
}

double QOScrollView::borderWidth() const {
    return fBorderType == QONoBorder ? 0 : 1;
}

bool QOScrollView::drawsBackground() const {
    return fContentView && fContentView->drawsBackground();
}

void QOScrollView::setDrawsBackground(bool v) {
    // The background settings live in the clip view; without one the value is dropped.
    if (fContentView) fContentView->setDrawsBackground(v);
}

QOColor* QOScrollView::backgroundColor() const {
    return fContentView ? fContentView->backgroundColor() : QOColor::controlBackgroundColor();
}

void QOScrollView::setBackgroundColor(QOColor* color) {
    if (fContentView) fContentView->setBackgroundColor(color);
}

void QOScrollView::drawRect(QORect) {
    if (fBorderType == QONoBorder) return;
    QOControlSupport::StrokeRoundedRect(bounds(), 0, 1, QOColor::separatorColor());
}

// -- Insets

QOEdgeInsets QOScrollView::contentInsets() const {
    return fContentView ? fContentView->contentInsets() : QOEdgeInsets{};
}

void QOScrollView::setContentInsets(QOEdgeInsets insets) {
    // The clip view stores the insets, but the scrollers' frames and automatic hiding depend on
    // them, hence the new layout.
    if (fContentView) fContentView->setContentInsets(insets);
    tile();
}

bool QOScrollView::automaticallyAdjustsContentInsets() const {
    return fContentView && fContentView->automaticallyAdjustsContentInsets();
}

void QOScrollView::setAutomaticallyAdjustsContentInsets(bool v) {
    if (fContentView) fContentView->setAutomaticallyAdjustsContentInsets(v);
}

void QOScrollView::setScrollerInsets(QOEdgeInsets insets) {
    fScrollerInsets = insets;
    tile();
}

// -- Layout

void QOScrollView::scrollersToShow(bool* vertical, bool* horizontal) const {
    *vertical = fHasVerticalScroller && fVerticalScroller;
    *horizontal = fHasHorizontalScroller && fHorizontalScroller;
    // Without automatic hiding, the flag and the existence of the scroller decide alone, whatever
    // the document's size.
    if (!fAutohidesScrollers) return;
    QORect doc = fContentView ? fContentView->documentRect() : QOZeroRect;
    QOEdgeInsets in = contentInsets();
    double bw = borderWidth();
    QOSize area{bounds().size.width - 2 * bw, bounds().size.height - 2 * bw};
    double docW = doc.size.width + in.left + in.right, docH = doc.size.height + in.top + in.bottom;
    // Both start as not shown, so the first pass measures the vertical axis against the full area.
    // With an area of 100 × 100, a scroller width of 15 and a document of 90 × 150, the first pass
    // shows only the vertical scroller; the second finds 90 > 85 and shows the horizontal one too.
    bool v = false, h = false;
    // Two passes: a legacy scroller on one axis narrows the other.
    for (int pass = 0; pass < 2; ++pass) {
        double vw = v && fVerticalScroller ? QOScroller::scrollerWidthForControlSize_scrollerStyle(
                                                 fVerticalScroller->controlSize(), fScrollerStyle)
                                           : 0;
        double hw = h && fHorizontalScroller ? QOScroller::scrollerWidthForControlSize_scrollerStyle(
                                                   fHorizontalScroller->controlSize(), fScrollerStyle)
                                             : 0;
        // The comparison is strict: a document that fits exactly needs no scroller.
        v = *vertical && docH > area.height - hw;
        h = *horizontal && docW > area.width - vw;
    }
    *vertical = v;
    *horizontal = h;
}

void QOScrollView::tile() {
    // Setting the frames below can lead back here through the subviews. The flag ends such nested
    // calls, and reflectScrolledClipView does nothing while it is set.
    if (fTiling) return;
    fTiling = true;
    const double bw = borderWidth();
    const bool flipped = isFlipped();
    QORect area = QOInsetRect(bounds(), bw, bw);
    bool showV = false, showH = false;
    scrollersToShow(&showV, &showH);
    // This is the space the scroller takes from the content. The width of the bar itself is asked
    // for separately below; where the space is 0, the bar lies over the content.
    double vw = showV ? QOScroller::scrollerWidthForControlSize_scrollerStyle(
                            fVerticalScroller->controlSize(), fScrollerStyle)
                      : 0;
    double hw = showH ? QOScroller::scrollerWidthForControlSize_scrollerStyle(
                            fHorizontalScroller->controlSize(), fScrollerStyle)
                      : 0;
    const bool rtl = userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionRightToLeft;
    // A header takes the top of the content area, above the clip view; the corner view stands
    // beside it over the vertical scroller.
    double headerHeight = 0;
    if (fHeaderClipView) {
        QOView* header = fHeaderClipView->documentView();
        headerHeight = header ? header->frame().size.height : 0;
        double top = flipped ? area.origin.y : QORectGetMaxY(area) - headerHeight;
        // Given the same x and width as the clip view below, so that the header lines up with the
        // document.
        fHeaderClipView->setFrame(
            {{area.origin.x + (rtl ? vw : 0), top}, {std::max(0.0, area.size.width - vw), headerHeight}});
    }
    if (fCornerView) {
        // The corner view has a place only where a header and a vertical scroller that takes space
        // meet.
        fCornerView->setHidden(!fHeaderClipView || vw <= 0);
        double top = flipped ? area.origin.y : QORectGetMaxY(area) - headerHeight;
        fCornerView->setFrame({{rtl ? area.origin.x : QORectGetMaxX(area) - vw, top}, {vw, headerHeight}});
    }
    if (fContentView) {
        // The origin's y skips whatever lies at the low-y side: the header when flipped, the
        // horizontal scroller when not. For a 200 × 100 area at the origin with a header of 20 and
        // both scrollers taking 15, the clip view is 185 × 65 at y 20 when flipped and at y 15
        // when not.
        QORect clip{
            {area.origin.x + (rtl ? vw : 0), area.origin.y + (flipped ? headerHeight : hw)},
            {std::max(0.0, area.size.width - vw), std::max(0.0, area.size.height - hw - headerHeight)}};
        fContentView->setFrame(clip);
    }
    QOEdgeInsets in = contentInsets();
    const QOEdgeInsets& si = fScrollerInsets;
    if (fVerticalScroller) {
        fVerticalScroller->setHidden(!showV);
        // A hidden scroller keeps its last frame and gets a new one when it shows again.
        if (showV) {
            double w = QOScroller::_barWidthForControlSize(fVerticalScroller->controlSize());
            // The bar starts below the header and stops short of the horizontal scroller's space,
            // so that the two do not meet in the corner.
            double top = in.top + si.top + headerHeight,
                   bottom = in.bottom + si.bottom + (showH ? std::max(hw, 0.0) : 0);
            double x = rtl ? area.origin.x + si.left : QORectGetMaxX(area) - w - si.right;
            double y = area.origin.y + (flipped ? top : bottom);
            fVerticalScroller->setFrame({{x, y}, {w, std::max(0.0, area.size.height - top - bottom)}});
        }
    }
    if (fHorizontalScroller) {
        fHorizontalScroller->setHidden(!showH);
        if (showH) {
            double h = QOScroller::_barWidthForControlSize(fHorizontalScroller->controlSize());
            // The vertical scroller's space is left free on the side where it stands: the left in
            // right-to-left layout, else the right.
            double left = in.left + si.left + (rtl ? vw : 0), right = in.right + si.right + (rtl ? 0 : vw);
            double y = flipped ? QORectGetMaxY(area) - h - si.bottom : area.origin.y + si.bottom;
            fHorizontalScroller->setFrame(
                {{area.origin.x + left, y}, {std::max(0.0, area.size.width - left - right), h}});
        }
    }
    fTiling = false;
    // Must come after the flag is cleared, or the call would return at once. It also catches up on
    // clip view changes that were ignored during the layout.
    if (fContentView) reflectScrolledClipView(fContentView);
}

void QOScrollView::reflectScrolledClipView(QOClipView* clipView) {
    // Other clip views, such as the header's, have no say over the scrollers.
    if (!clipView || clipView != fContentView || fTiling) return;
    QORect doc = clipView->documentRect();
    QORect b = clipView->bounds();
    QOEdgeInsets in = clipView->contentInsets();
    bool flipped = clipView->isFlipped();
    if (fVerticalScroller) {
        // lowY is the inset at the small-y side of the document, which is the top only in a
        // flipped view.
        double lowY = flipped ? in.top : in.bottom, highY = flipped ? in.bottom : in.top;
        double minY = doc.origin.y - lowY, range = doc.size.height + lowY + highY;
        // The distance the clip view can move. For a flipped document 300 high at y 0, without
        // insets, seen through a clip view 100 high at y 50, travel is 200, the knob proportion
        // one third and the value 0.25. Unflipped, the same position gives 0.75.
        double travel = range - b.size.height;
        double proportion = range > 0 ? std::min(1.0, b.size.height / range) : 1;
        double value = travel > 0 ? (b.origin.y - minY) / travel : 0;
        // The value measures from the top of the document.
        if (!flipped) value = 1 - value;
        fVerticalScroller->setKnobProportion(proportion);
        // travel is tested again because the flip above turns the 0 of a document that fits into
        // 1.
        fVerticalScroller->setDoubleValue(travel > 0 ? value : 0);
        fVerticalScroller->setEnabled(travel > 0);
    }
    if (fHorizontalScroller) {
        double minX = doc.origin.x - in.left, range = doc.size.width + in.left + in.right;
        double travel = range - b.size.width;
        fHorizontalScroller->setKnobProportion(range > 0 ? std::min(1.0, b.size.width / range) : 1);
        fHorizontalScroller->setDoubleValue(travel > 0 ? (b.origin.x - minX) / travel : 0);
        fHorizontalScroller->setEnabled(travel > 0);
    }
    if (fAutohidesScrollers) {
        bool showV = false, showH = false;
        scrollersToShow(&showV, &showH);
        bool shownV = fVerticalScroller && !fVerticalScroller->isHidden();
        bool shownH = fHorizontalScroller && !fHorizontalScroller->isHidden();
        // Lays out again only when the wanted scrollers differ from the visible ones; this ends
        // the round of tile() and this method calling each other once they agree.
        if (showV != shownV || showH != shownH) tile();
    }
}

void QOScrollView::setFrameSize(QOSize size) {
    QOView::setFrameSize(size);
    tile();
}

void QOScrollView::resizeSubviewsWithOldSize(QOSize) {
    // The base class is not called: the frames of the clip view, scrollers, header and corner view
    // come from tile() alone.
    tile();
}

// -- Scrolling

// Around a scroll the user asked for (nested ones count once): the delegate hears of it at the end
// when the clip view moved.
QOScrollView::UserScroll::UserScroll(QOScrollView* view) : fView(view) {
    // Only the outermost guard notes the starting point. A click in the vertical scroller's page
    // area opens one guard in _scrollerAction and a second in pageDown, yet the delegate hears of
    // one scroll.
    fOuter = view->fUserScrollDepth++ == 0;
    if (fOuter && view->fContentView) fBefore = view->fContentView->bounds().origin;
}

QOScrollView::UserScroll::~UserScroll() {
    // The depth goes down before the other tests, so the count stays right on each way out.
    if (--fView->fUserScrollDepth != 0 || !fOuter || !fView->fContentView) return;
    if (fView->fContentView->bounds().origin != fBefore) fView->userDidScroll();
}

void QOScrollView::userDidScroll() {
    QOStrong<QOObject> d = fDelegate.lock();
    static const QOSel kDidScroll("didScrollInScrollView:");
    if (!d || !d->respondsToSelector(kDidScroll)) return;
    // The delegate may let go of this view during the call, so a reference is held until it
    // returns.
    QOStrong<QOScrollView> keep(this);
    // A delegate that implements the protocol class is called directly; another object that
    // answers the selector is reached by name.
    if (auto* p = qo_protocol_cast<QOScrollViewDelegate>(d.get()))
        p->didScrollInScrollView(this);
    else
        d->performSelector_withObject(kDidScroll, this);
}

QOScrollViewDelegate* QOScrollView::delegate() const {
    QOStrong<QOObject> d = fDelegate.lock();
    return qo_protocol_cast<QOScrollViewDelegate>(d.get());
}

void QOScrollView::setDelegate(QOScrollViewDelegate* delegate) {
    fDelegate.set(QOObjectOf(delegate));
}

void QOScrollView::scrollToPoint(QOPoint point) {
    // Scrolling from code opens no UserScroll guard, so the delegate is not told of it here.
    if (fContentView) fContentView->scrollToPoint(point);
}

void QOScrollView::postLive(QOString* name) {
    QONotificationCenter::defaultCenter()->postNotificationName_object(name, this);
}

void QOScrollView::scrollBy(QOPoint delta, bool live) {
    // A zero delta returns before the live-scroll notifications, so observers see no empty scroll.
    if (!fContentView || (delta.x == 0 && delta.y == 0)) return;
    QOStrong<QOScrollView> keep(this);
    // Each live call is a complete scroll of its own: start, move and end are posted in this
    // order, even if the clip view could not move.
    if (live) postLive(QOScrollViewWillStartLiveScrollNotification);
    QOPoint origin = fContentView->bounds().origin;
    fContentView->scrollToPoint({origin.x + delta.x, origin.y + delta.y});
    if (live) {
        postLive(QOScrollViewDidLiveScrollNotification);
        postLive(QOScrollViewDidEndLiveScrollNotification);
    }
}

void QOScrollView::scrollVerticallyBy(double distance, bool live) {
    // Towards the end of the document: down the page, which is increasing y only when flipped.
    bool flipped = fContentView && fContentView->isFlipped();
    scrollBy({0, flipped ? distance : -distance}, live);
}

void QOScrollView::pageDown(QOObject*) {
    UserScroll scroll(this);
    // A page is the visible height less the part that stays in sight, but at least one line. With
    // a height of 200 and a page scroll of 10 it is 190; with a height of 5 the line scroll is
    // used, which keeps the distance from turning negative.
    double page = std::max(contentSize().height - fVerticalPageScroll, fVerticalLineScroll);
    scrollVerticallyBy(page, false);
}

void QOScrollView::pageUp(QOObject*) {
    UserScroll scroll(this);
    double page = std::max(contentSize().height - fVerticalPageScroll, fVerticalLineScroll);
    scrollVerticallyBy(-page, false);
}

void QOScrollView::scrollLineDown(QOObject*) {
    UserScroll scroll(this);
    scrollVerticallyBy(fVerticalLineScroll, false);
}

void QOScrollView::scrollLineUp(QOObject*) {
    UserScroll scroll(this);
    scrollVerticallyBy(-fVerticalLineScroll, false);
}

void QOScrollView::scrollToBeginningOfDocument(QOObject*) {
    UserScroll scroll(this);
    if (!fContentView || !fContentView->documentView()) return;
    QORect doc = fContentView->documentRect();
    QOEdgeInsets in = fContentView->contentInsets();
    double h = fContentView->bounds().size.height;
    // Unflipped, the beginning is at the high-y end: a document 300 high at y 0 in a clip view 100
    // high goes to y 200 without insets, where a flipped one goes to 0.
    double y = fContentView->isFlipped() ? doc.origin.y - in.top : QORectGetMaxY(doc) + in.top - h;
    fContentView->scrollToPoint({doc.origin.x - in.left, y});
}

void QOScrollView::scrollToEndOfDocument(QOObject*) {
    UserScroll scroll(this);
    if (!fContentView || !fContentView->documentView()) return;
    QORect doc = fContentView->documentRect();
    QOEdgeInsets in = fContentView->contentInsets();
    double h = fContentView->bounds().size.height;
    // The mirror of the beginning: here the flipped case has to subtract the visible height.
    double y = fContentView->isFlipped() ? QORectGetMaxY(doc) + in.bottom - h : doc.origin.y - in.bottom;
    // The horizontal position returns to the left edge as well.
    fContentView->scrollToPoint({doc.origin.x - in.left, y});
}

void QOScrollView::scrollWheel(QOEvent* event) {
    // Without a document there is nothing to scroll, so the event goes to the base class.
    if (!event || !fContentView || !fContentView->documentView()) {
        QOView::scrollWheel(event);
        return;
    }
    // Precise deltas are used as distances as they are; others count lines, so a deltaY of 3 with
    // a line scroll of 10 moves by 30.
    double dx = event->hasPreciseScrollingDeltas() ? event->scrollingDeltaX()
                                                   : event->deltaX() * fHorizontalLineScroll;
    double dy =
        event->hasPreciseScrollingDeltas() ? event->scrollingDeltaY() : event->deltaY() * fVerticalLineScroll;
    if (fPredominantAxis) {
        // Only the larger movement is kept; when both are equal the vertical one wins.
        if (std::fabs(dx) > std::fabs(dy))
            dy = 0;
        else
            dx = 0;
    }
    // A positive delta moves the content down (or right): towards the document's beginning.
    bool flipped = fContentView->isFlipped();
    QOPoint delta{-dx, flipped ? -dy : dy};
    if (fAutoforwardsScrollWheelEvents) {
        // A wheel that cannot move this view any further goes to an enclosing one.
        QOPoint before = fContentView->bounds().origin;
        QORect wanted = fContentView->bounds();
        wanted.origin = {before.x + delta.x, before.y + delta.y};
        // Asks the clip view where the wanted bounds would end up, without moving it.
        QOPoint reachable = fContentView->constrainBoundsRect(wanted).origin;
        // The event is passed on only if no part of the movement is possible. A partial movement
        // is used here, and so is a zero delta, which scrollBy then ignores.
        if (reachable == before && (delta.x != 0 || delta.y != 0)) {
            QOView::scrollWheel(event);
            return;
        }
    }
    // Opened after the forwarding test, so an event that is passed on does not count as a scroll
    // of this view.
    UserScroll scroll(this);
    scrollBy(delta, true);
}

void QOScrollView::willRemoveSubview(QOView* subview) {
    QOView::willRemoveSubview(subview);
    // A subview can also be taken out by others, for instance by moving it to another view.
    // Clearing the fields here keeps the layout from using a view that has left.
    if (subview && subview == fContentView) fContentView = nullptr;
    if (subview && subview == fHeaderClipView) fHeaderClipView = nullptr;
    if (subview && subview == fCornerView) fCornerView = nullptr;
}

// Puts a view into an accessory slot (the header's clip view, the corner view) as a subview,
// taking the slot's old view out.
template <class V> static void ReplaceAccessory(QOScrollView* scroll, V*& slot, V* view) {
    if (V* old = slot) {
        // Emptied before the removal, so that willRemoveSubview and a layout started by it no
        // longer see the old view in the slot.
        slot = nullptr;
        if (old->superview() == scroll) old->removeFromSuperview();
    }
    if (view) {
        if (view->superview() != scroll) scroll->addSubview(view);
        slot = view;
    }
    scroll->tile();
}

void QOScrollView::_setHeaderClipView(QOClipView* clipView) {
    // Setting the same view again is ignored, since ReplaceAccessory would take it out and add it
    // back.
    if (clipView != fHeaderClipView) ReplaceAccessory(this, fHeaderClipView, clipView);
}

void QOScrollView::_setCornerView(QOView* view) {
    if (view != fCornerView) ReplaceAccessory(this, fCornerView, view);
}

void QOScrollView::_scrollerAction(QOObject* sender) {
    UserScroll scroll(this);
    auto* scroller = QOAsKind<QOScroller>(sender);
    if (!scroller || !fContentView) return;
    // Any scroller other than the vertical one is treated as the horizontal one below.
    bool vertical = scroller == fVerticalScroller.get();
    QOScrollerPart part = scroller->hitPart();
    if (vertical && part == QOScrollerDecrementPage) return pageUp(sender);
    if (vertical && part == QOScrollerIncrementPage) return pageDown(sender);
    QORect doc = fContentView->documentRect();
    QORect b = fContentView->bounds();
    QOEdgeInsets in = fContentView->contentInsets();
    double value = scroller->doubleValue();
    if (vertical) {
        bool flipped = fContentView->isFlipped();
        double lowY = flipped ? in.top : in.bottom, highY = flipped ? in.bottom : in.top;
        double travel = std::max(0.0, doc.size.height + lowY + highY - b.size.height);
        // Undoes the calculation in reflectScrolledClipView and must keep to the same insets and
        // direction. With a travel of 200, the value 0.25 gives 50 in a flipped view, and 0.75
        // gives 50 in an unflipped one.
        double fromLow = (flipped ? value : 1 - value) * travel;
        fContentView->scrollToPoint({b.origin.x, doc.origin.y - lowY + fromLow});
    } else {
        // The same rule as for vertical pages: the visible width less the part kept in sight, but
        // at least one line.
        double page = std::max(b.size.width - fHorizontalPageScroll, fHorizontalLineScroll);
        if (part == QOScrollerDecrementPage) return scrollBy({-page, 0}, false);
        if (part == QOScrollerIncrementPage) return scrollBy({page, 0}, false);
        // A document narrower than the clip view has no travel, so any knob value leads to its
        // left edge.
        double travel = std::max(0.0, doc.size.width + in.left + in.right - b.size.width);
        fContentView->scrollToPoint({doc.origin.x - in.left + value * travel, b.origin.y});
    }
}
