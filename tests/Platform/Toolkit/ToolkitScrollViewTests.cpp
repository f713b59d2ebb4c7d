// Scroll views, clip views and scrollers: clamping at the document's edges, paging, scrolling a
// rectangle into view, content insets, the bounds-changed notification, scroller tiling.

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOScroller.h"

#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class TScrFlippedView : public QOView {
    QO_CLASS(TScrFlippedView, QOView)
public:
    bool isFlipped() const override { return true; }
};

QO_DEFINE_CLASS(TScrFlippedView, QOView)
QO_END_CLASS

using toolkittest::Adopt;
using toolkittest::MakeObject;
using toolkittest::MakeView;

// A 100 × 100 scroll view over a 100 × 400 document (flipped unless asked otherwise).
struct ScrollFixture {
    explicit ScrollFixture(bool flipped = true) {
        scroll = Adopt((new QOScrollView)->initWithFrame({{0, 0}, {100, 100}}));
        if (flipped) {
            document = MakeView<TScrFlippedView>({{0, 0}, {100, 400}}).get();
        } else {
            document = MakeView<QOView>({{0, 0}, {100, 400}}).get();
        }
        scroll->setDocumentView(document);
    }
    QOClipView* clip() const { return scroll->contentView(); }
    QOPoint origin() const { return clip()->bounds().origin; }
    QOStrong<QOScrollView> scroll;
    QOStrong<QOView> document;
};

class TScrNoteCounter : public QOObject {
    QO_CLASS(TScrNoteCounter, QOObject)
public:
    void note(QONotification* n) { names.push_back(n->name()->utf8()); }
    std::vector<std::string> names;
};

QO_DEFINE_CLASS(TScrNoteCounter, QOObject)
QO_METHOD(note, "note:")
QO_END_CLASS

TEST(ToolkitScrollView, ScrollingIsClampedAtTheDocumentEdges) {
    QOAutoreleasePool pool;
    ScrollFixture f;
    EXPECT_EQ(f.origin(), (QOPoint{0, 0}));
    struct Case {
        QOPoint asked, got;
    };
    const Case cases[] = {
        {{0, 120}, {0, 120}},  // inside
        {{0, 1000}, {0, 300}}, // past the end: the last page
        {{0, -50}, {0, 0}},    // before the start
        {{40, 150}, {0, 150}}, // no room sideways: the document is as wide as the view
        {{0, 300}, {0, 300}},  // exactly the last page
    };
    for (const Case& c : cases) {
        f.scroll->scrollToPoint(c.asked);
        EXPECT_EQ(f.origin(), c.got) << "asked " << c.asked.x << "," << c.asked.y;
    }
    // A document shorter than the view cannot scroll at all.
    f.document->setFrameSize({100, 60});
    f.scroll->scrollToPoint({0, 30});
    EXPECT_EQ(f.origin(), (QOPoint{0, 0}));
}

TEST(ToolkitScrollView, ShrinkingTheDocumentPullsTheScrollPositionBackInside) {
    QOAutoreleasePool pool;
    ScrollFixture f;
    f.scroll->scrollToPoint({0, 300});
    f.document->setFrameSize({100, 200});
    EXPECT_EQ(f.origin(), (QOPoint{0, 100}));
}

TEST(ToolkitScrollView, PagingKeepsThePageScrollAmountVisibleAndStopsAtTheEnds) {
    QOAutoreleasePool pool;
    ScrollFixture f;
    f.scroll->setVerticalPageScroll(10);
    f.scroll->pageDown(nullptr);
    EXPECT_EQ(f.origin().y, 90); // a page is the visible height less the page scroll amount
    f.scroll->pageDown(nullptr);
    f.scroll->pageDown(nullptr);
    f.scroll->pageDown(nullptr);
    EXPECT_EQ(f.origin().y, 300);
    f.scroll->pageUp(nullptr);
    EXPECT_EQ(f.origin().y, 210);
    f.scroll->scrollToBeginningOfDocument(nullptr);
    EXPECT_EQ(f.origin().y, 0);
    f.scroll->scrollToEndOfDocument(nullptr);
    EXPECT_EQ(f.origin().y, 300);
    // The actions are registered for the responder chain.
    EXPECT_TRUE(f.scroll->respondsToSelector(QOSel("pageDown:")));
    EXPECT_TRUE(f.scroll->respondsToSelector(QOSel("scrollToEndOfDocument:")));
}

TEST(ToolkitScrollView, AnUnflippedDocumentBeginsAtItsTop) {
    QOAutoreleasePool pool;
    ScrollFixture f(false);
    f.scroll->scrollToBeginningOfDocument(nullptr);
    EXPECT_EQ(f.origin().y, 300); // the top of an unflipped document is its high y
    f.scroll->pageDown(nullptr);
    EXPECT_EQ(f.origin().y, 210); // down the page is towards lower y
    f.scroll->scrollToEndOfDocument(nullptr);
    EXPECT_EQ(f.origin().y, 0);
    f.scroll->pageDown(nullptr);
    EXPECT_EQ(f.origin().y, 0);
}

TEST(ToolkitScrollView, ScrollRectToVisibleMovesAsLittleAsNeeded) {
    QOAutoreleasePool pool;
    ScrollFixture f;
    auto row = MakeView<TScrFlippedView>({{0, 250}, {100, 20}});
    f.document->addSubview(row);

    EXPECT_TRUE(row->scrollRectToVisible(row->bounds()));
    EXPECT_EQ(f.origin().y, 170); // the row's bottom edge meets the view's bottom edge
    EXPECT_FALSE(row->scrollRectToVisible(row->bounds())); // already visible: nothing moves
    EXPECT_EQ(f.origin().y, 170);
    // A rectangle above the visible part comes in at the top.
    EXPECT_TRUE(f.document->scrollRectToVisible({{0, 40}, {10, 10}}));
    EXPECT_EQ(f.origin().y, 40);
    // One taller than the view shows its start.
    EXPECT_TRUE(f.document->scrollRectToVisible({{0, 200}, {10, 150}}));
    EXPECT_EQ(f.origin().y, 200);
    // One past the document's end stops at the last page.
    f.document->scrollRectToVisible({{0, 390}, {10, 50}});
    EXPECT_EQ(f.origin().y, 300);
}

TEST(ToolkitScrollView, ScrollingPostsTheBoundsChangedNotificationOncePerMove) {
    QOAutoreleasePool pool;
    ScrollFixture f;
    auto counter = MakeObject<TScrNoteCounter>();
    EXPECT_TRUE(f.clip()->postsBoundsChangedNotifications());
    QONotificationCenter::defaultCenter()->addObserver_selector_name_object(
        counter, QOSel("note:"), QOViewBoundsDidChangeNotification, f.clip());
    f.scroll->scrollToPoint({0, 50});
    EXPECT_EQ(counter->names.size(), 1u);
    f.scroll->scrollToPoint({0, 50});  // no move, no notice
    f.scroll->scrollToPoint({0, -10}); // clamped: a move to 0
    EXPECT_EQ(counter->names.size(), 2u);
    f.scroll->scrollToPoint({0, -10}); // clamped to where it already is
    EXPECT_EQ(counter->names.size(), 2u);
    QONotificationCenter::defaultCenter()->removeObserver(counter);
}

TEST(ToolkitScrollView, ContentInsetsWidenTheScrollingRange) {
    QOAutoreleasePool pool;
    ScrollFixture f;
    f.scroll->setContentInsets({20, 0, 30, 0}); // top, left, bottom, right
    f.scroll->scrollToBeginningOfDocument(nullptr);
    EXPECT_EQ(f.origin().y, -20);
    f.scroll->scrollToPoint({0, -100});
    EXPECT_EQ(f.origin().y, -20);
    f.scroll->scrollToEndOfDocument(nullptr);
    EXPECT_EQ(f.origin().y, 330);
    // The visible part of the document leaves out the inset area beyond it.
    QORect visible = f.scroll->documentVisibleRect();
    EXPECT_EQ(visible.origin.y, 330);
    EXPECT_EQ(visible.size.height, 70);
    // Insets never let the scroll position wander when the document fits: it stays at the start.
    f.document->setFrameSize({100, 40});
    EXPECT_EQ(f.origin().y, -20);
}

// Under content insets (bars over the clip view's edges), a rectangle scrolled into view shows in
// the part between them; new insets keep the document's top in sight when it was, and any other
// position as it is. Flipped and unflipped documents alike.
TEST(ToolkitScrollView, ScrollingIntoViewAndNewInsetsKeepToThePartBetweenTheInsets) {
    for (const bool flipped : {true, false}) {
        SCOPED_TRACE(flipped ? "flipped" : "unflipped");
        QOAutoreleasePool pool;
        ScrollFixture f(flipped);
        // The document's y of a rectangle given from the document's top.
        auto fromTop = [&](double y, double height) -> QORect {
            return {{0, flipped ? y : 400 - y - height}, {10, height}};
        };
        // The visible top, as a distance from the document's top.
        auto shownTop = [&] { return flipped ? f.origin().y : 400 - (f.origin().y + 100); };
        f.scroll->scrollToBeginningOfDocument(nullptr); // an unflipped one shows its origin at first
        ASSERT_EQ(shownTop(), 0);
        f.scroll->setContentInsets({20, 0, 30, 0}); // top, left, bottom, right
        EXPECT_EQ(shownTop(), -20) << "the document's top went under the top inset";
        // A rectangle below the part between the insets comes in above the bottom one.
        EXPECT_TRUE(f.document->scrollRectToVisible(fromTop(250, 20)));
        EXPECT_EQ(shownTop(), 250 + 20 + 30 - 100);
        EXPECT_FALSE(f.document->scrollRectToVisible(fromTop(250, 20)));
        // One above it comes in below the top one.
        EXPECT_TRUE(f.document->scrollRectToVisible(fromTop(120, 10)));
        EXPECT_EQ(shownTop(), 120 - 20);
        // Elsewhere than at the top, new insets keep the position.
        f.scroll->setContentInsets({10, 0, 0, 0});
        EXPECT_EQ(shownTop(), 100);
        f.scroll->scrollToBeginningOfDocument(nullptr);
        EXPECT_EQ(shownTop(), -10);
        f.scroll->setContentInsets({44, 0, 0, 0});
        EXPECT_EQ(shownTop(), -44);
    }
}

TEST(ToolkitScrollView, LegacyScrollersTakeRoomAndOverlayScrollersDoNot) {
    QOAutoreleasePool pool;
    ScrollFixture f;
    f.scroll->setHasVerticalScroller(true);
    f.scroll->setScrollerStyle(QOScrollerStyleOverlay);
    EXPECT_EQ(f.scroll->contentSize(), (QOSize{100, 100}));
    f.scroll->setScrollerStyle(QOScrollerStyleLegacy);
    EXPECT_EQ(f.scroll->contentSize(), (QOSize{85, 100}));
    EXPECT_EQ(f.scroll->verticalScroller()->frame().origin.x, 85);
    EXPECT_EQ(
        QOScroller::scrollerWidthForControlSize_scrollerStyle(kQOControlSizeRegular, QOScrollerStyleLegacy),
        15);
    EXPECT_EQ(
        QOScroller::scrollerWidthForControlSize_scrollerStyle(kQOControlSizeRegular, QOScrollerStyleOverlay),
        0);
    // A border takes a point on each side.
    f.scroll->setBorderType(QOLineBorder);
    EXPECT_EQ(f.scroll->contentSize(), (QOSize{83, 98}));
    // Autohiding: a document that fits needs no scroller, and then it takes no room.
    f.scroll->setBorderType(QONoBorder);
    f.scroll->setAutohidesScrollers(true);
    EXPECT_FALSE(f.scroll->verticalScroller()->isHidden());
    f.document->setFrameSize({100, 80});
    EXPECT_TRUE(f.scroll->verticalScroller()->isHidden());
    EXPECT_EQ(f.scroll->contentSize(), (QOSize{100, 100}));
}

TEST(ToolkitScrollView, ScrollersReflectThePositionAndTheVisiblePart) {
    QOAutoreleasePool pool;
    ScrollFixture f;
    f.scroll->setHasVerticalScroller(true);
    QOScroller* scroller = f.scroll->verticalScroller();
    EXPECT_DOUBLE_EQ(scroller->knobProportion(), 0.25);
    EXPECT_DOUBLE_EQ(scroller->doubleValue(), 0);
    f.scroll->scrollToPoint({0, 150});
    EXPECT_DOUBLE_EQ(scroller->doubleValue(), 0.5);
    f.scroll->scrollToEndOfDocument(nullptr);
    EXPECT_DOUBLE_EQ(scroller->doubleValue(), 1);
    // Moving the scroller moves the document.
    scroller->setDoubleValue(0.25);
    f.scroll->_scrollerAction(scroller);
    EXPECT_EQ(f.origin().y, 75);
}

TEST(ToolkitScrollView, WheelScrollingIsALiveScroll) {
    QOAutoreleasePool pool;
    ScrollFixture f;
    auto counter = MakeObject<TScrNoteCounter>();
    QONotificationCenter* center = QONotificationCenter::defaultCenter();
    for (QOString* name : {QOScrollViewWillStartLiveScrollNotification, QOScrollViewDidLiveScrollNotification,
                           QOScrollViewDidEndLiveScrollNotification})
        center->addObserver_selector_name_object(counter, QOSel("note:"), name, f.scroll.get());
    f.scroll->setVerticalLineScroll(10);
    // Three lines down the page (a negative delta moves the content up).
    f.scroll->scrollWheel(
        QOEvent::scrollWheelEventWithLocation_modifierFlags_timestamp_windowNumber_deltaX_deltaY({5, 5}, 0, 0,
                                                                                                 0, 0, -3));
    EXPECT_EQ(f.origin().y, 30);
    EXPECT_EQ(counter->names, (std::vector<std::string>{"QOScrollViewWillStartLiveScrollNotification",
                                                        "QOScrollViewDidLiveScrollNotification",
                                                        "QOScrollViewDidEndLiveScrollNotification"}));
    center->removeObserver(counter);
}

TEST(ToolkitScrollView, OverlayScrollerRequestsAreKeptAsState) {
    QOAutoreleasePool pool;
    ScrollFixture f;
    f.scroll->setScrollerStyle(QOScrollerStyleOverlay);
    f.scroll->flashScrollers();
    EXPECT_EQ(f.scroll->_flashCount(), 1);
    f.scroll->_lockOverlayScrollerState(0);
    EXPECT_TRUE(f.scroll->_overlayScrollersHidden());
    f.scroll->flashScrollers(); // locked hidden: no flash
    EXPECT_EQ(f.scroll->_flashCount(), 1);
    f.scroll->_unlockOverlayScrollerState();
    EXPECT_FALSE(f.scroll->_overlayScrollerStateIsLocked());
    // The requests are answered by selector, as the callers send them.
    EXPECT_TRUE(f.scroll->respondsToSelector(QOSel("_lockOverlayScrollerState:")));
    EXPECT_TRUE(f.scroll->respondsToSelector(QOSel("_hideOverlayScrollers")));
}

// A document or clip view taken out by removeFromSuperview is forgotten as well, so nothing
// reaches it once it is gone.
TEST(ToolkitScrollView, ADocumentOrClipViewRemovedDirectlyIsForgotten) {
    QOAutoreleasePool pool;
    {
        ScrollFixture f;
        f.scroll->scrollToPoint({0, 100});
        f.document->removeFromSuperview();
        f.document = nullptr; // the last reference: the document is gone
        EXPECT_EQ(f.clip()->documentView(), nullptr);
        EXPECT_EQ(f.scroll->documentView(), nullptr);
        EXPECT_EQ(f.clip()->documentRect(), QOZeroRect);
        f.scroll->scrollToPoint({0, 50});
        f.scroll->tile();
        // A new document takes its place as usual.
        auto next = MakeView<TScrFlippedView>({{0, 0}, {100, 300}});
        f.scroll->setDocumentView(next);
        EXPECT_EQ(f.origin(), (QOPoint{0, 0}));
        f.scroll->scrollToPoint({0, 250});
        EXPECT_EQ(f.origin(), (QOPoint{0, 200}));
    }
    {
        ScrollFixture f;
        QOStrong<QOClipView> clip(f.clip());
        clip->removeFromSuperview();
        clip = nullptr;
        EXPECT_EQ(f.scroll->contentView(), nullptr);
        EXPECT_EQ(f.scroll->documentView(), nullptr);
        f.scroll->tile();
        f.scroll->scrollToPoint({0, 50});
    }
}

TEST(ToolkitScrollView, EnclosingScrollViewIsFoundFromInsideTheDocument) {
    QOAutoreleasePool pool;
    ScrollFixture f;
    auto row = Adopt((new QOView)->initWithFrame({{0, 0}, {10, 10}}));
    f.document->addSubview(row);
    EXPECT_EQ(row->enclosingScrollView(), f.scroll.get());
    EXPECT_EQ(f.document->enclosingScrollView(), f.scroll.get());
}

// A row of a list: an intrinsic size like a label's, filled with a colour of its own.
class TScrRowView : public QOView {
    QO_CLASS(TScrRowView, QOView)
public:
    int index = 0;
    QOSize intrinsicContentSize() const override { return {80, 20}; }
    void drawRect(QORect) override {
        GXContext* gx = QOGraphicsContext::currentContext()->GXContext();
        GXContextSetRGBFillColor(gx, index * 12 / 255.0, 0, 1 - index * 12 / 255.0, 1);
        GXContextFillRect(gx, bounds());
    }
};

QO_DEFINE_CLASS(TScrRowView, QOView)
QO_END_CLASS

drawingtest::RGBA RowColour(int index) {
    return {index * 12, 0, 255 - index * 12, 255};
}

// A 100 × 100 window whose scroll view shows a document laid out by constraints: pinned to the
// clip view's top, leading and trailing edges, with 20 rows of 20 points stacked from its top.
struct PinnedDocumentFixture {
    explicit PinnedDocumentFixture(bool flipped) {
        window = toolkittest::MakeWindow({{200, 200}, {100, 100}}, QOWindowStyleMaskBorderless);
        scroll = Adopt((new QOScrollView)->initWithFrame({{0, 0}, {100, 100}}));
        window->setContentView(scroll);
        document = flipped ? QOStrong<QOView>(MakeView<TScrFlippedView>(QOZeroRect).get())
                           : MakeView<QOView>(QOZeroRect);
        document->setTranslatesAutoresizingMaskIntoConstraints(false);
        scroll->setDocumentView(document);
        scroll->setVerticalLineScroll(10);
        QOClipView* clip = scroll->contentView();
        QOMutableArray* constraints = QOMutableArray::mutableArray();
        constraints->addObject(document->topAnchor()->constraintEqualToAnchor(clip->topAnchor()));
        constraints->addObject(document->leadingAnchor()->constraintEqualToAnchor(clip->leadingAnchor()));
        constraints->addObject(document->trailingAnchor()->constraintEqualToAnchor(clip->trailingAnchor()));
        QOLayoutYAxisAnchor* above = document->topAnchor();
        for (int i = 0; i < 20; ++i) {
            auto row = MakeView<TScrRowView>(QOZeroRect);
            row->index = i;
            row->setTranslatesAutoresizingMaskIntoConstraints(false);
            document->addSubview(row);
            constraints->addObject(row->topAnchor()->constraintEqualToAnchor(above));
            constraints->addObject(row->leadingAnchor()->constraintEqualToAnchor(document->leadingAnchor()));
            above = row->bottomAnchor();
            rows.push_back(row.get());
        }
        constraints->addObject(above->constraintEqualToAnchor(document->bottomAnchor()));
        QOLayoutConstraint::activateConstraints(constraints);
        window->orderFront(nullptr);
        window->layoutIfNeeded();
    }
    ~PinnedDocumentFixture() { window->orderOut(nullptr); }

    QOPoint origin() const { return scroll->contentView()->bounds().origin; }
    // The colour at the top of the visible part (window coordinates, y up).
    drawingtest::RGBA topPixel() const {
        return drawingtest::PixelAt(QOOffscreenBackend::Current()->imageOfWindow(window), 50, 95);
    }
    void wheel(double lines) {
        QOApp->sendEvent(
            QOEvent::scrollWheelEventWithLocation_modifierFlags_timestamp_windowNumber_deltaX_deltaY(
                {50, 50}, 0, QOClockNow(), window->windowNumber(), 0, lines));
    }

    QOStrong<QOWindow> window;
    QOStrong<QOScrollView> scroll;
    QOStrong<QOView> document;
    std::vector<TScrRowView*> rows;
};

// A document pinned by constraints keeps its place in the clip view while the clip view's bounds
// (the scroll position) move: the layout that follows a scroll must not drag it along.
TEST(ToolkitScrollView, ADocumentPinnedByConstraintsScrollsLikeAFrameBasedOne) {
    struct Case {
        bool flipped;
        QORect documentFrame; // in the clip view, before and after scrolling
        QOPoint scrolledTo;   // five rows down
        QOPoint wheeled;      // then three more rows down the page
    };
    const Case cases[] = {
        {true, {{0, 0}, {100, 400}}, {0, 100}, {0, 160}},
        // Unflipped, the document's top meets the clip view's top: it lies below the clip view's
        // origin and its beginning is at the clip view's top.
        {false, {{0, -300}, {100, 400}}, {0, -100}, {0, -160}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flipped ? "flipped document" : "unflipped document");
        QOAutoreleasePool pool;
        toolkittest::ResetApplication();
        PinnedDocumentFixture f(c.flipped);
        EXPECT_EQ(f.document->frame(), c.documentFrame);
        EXPECT_EQ(f.origin(), (QOPoint{0, 0}));
        EXPECT_TRUE(drawingtest::Near(f.topPixel(), RowColour(0)));
        const QORect firstRow = f.rows[0]->frame();

        f.scroll->scrollToPoint(c.scrolledTo);
        f.window->layoutIfNeeded();
        EXPECT_EQ(f.origin(), c.scrolledTo);
        EXPECT_EQ(f.document->frame(), c.documentFrame);
        EXPECT_EQ(f.rows[0]->frame(), firstRow);
        EXPECT_TRUE(drawingtest::Near(f.topPixel(), RowColour(5)));

        f.wheel(-6); // 60 points down the page
        EXPECT_EQ(f.origin(), c.wheeled);
        EXPECT_TRUE(drawingtest::Near(f.topPixel(), RowColour(8)));
        EXPECT_EQ(f.document->frame(), c.documentFrame);
        EXPECT_EQ(f.origin(), c.wheeled); // drawing ran the layout pass: nothing moved back
    }
    toolkittest::ResetApplication();
}

} // namespace

namespace {

class TScrScrollDelegate : public QOObject, public QOScrollViewDelegate {
    QO_CLASS(TScrScrollDelegate, QOObject)
public:
    void didScrollInScrollView(QOScrollView* scroll) override {
        ++count;
        last = scroll;
    }
    int count = 0;
    QOScrollView* last = nullptr;
};

QO_DEFINE_CLASS(TScrScrollDelegate, QOObject)
QO_ADOPTS(QOScrollViewDelegate)
QO_METHOD(didScrollInScrollView, "didScrollInScrollView:")
QO_END_CLASS

TEST(ToolkitScrollView, TheDelegateHearsScrollsTheUserMadeOnly) {
    QOAutoreleasePool pool;
    ScrollFixture f;
    f.scroll->setHasVerticalScroller(true);
    auto delegate = MakeObject<TScrScrollDelegate>();
    f.scroll->setDelegate(delegate.get());
    EXPECT_EQ(f.scroll->delegate(), delegate.get());

    struct Case {
        const char* what;
        std::function<void()> scroll;
        int expected;
    };
    const Case cases[] = {
        {"wheel",
         [&] {
             f.scroll->scrollWheel(
                 QOEvent::scrollWheelEventWithLocation_modifierFlags_timestamp_windowNumber_deltaX_deltaY(
                     {5, 5}, 0, 0, 0, 0, -3));
         },
         1},
        {"page down", [&] { f.scroll->pageDown(nullptr); }, 1},
        {"line up", [&] { f.scroll->scrollLineUp(nullptr); }, 1},
        {"to the end", [&] { f.scroll->scrollToEndOfDocument(nullptr); }, 1},
        {"to the end again, which moves nothing", [&] { f.scroll->scrollToEndOfDocument(nullptr); }, 0},
        {"scroller",
         [&] {
             f.scroll->verticalScroller()->setDoubleValue(0.25);
             f.scroll->_scrollerAction(f.scroll->verticalScroller());
         },
         1},
        {"program: scroll view",
         [&] {
             f.scroll->scrollToPoint({0, 10});
         },
         0},
        {"program: clip view",
         [&] {
             f.clip()->scrollToPoint({0, 40});
         },
         0},
        {"program: rectangle made visible",
         [&] {
             f.document->scrollRectToVisible({{0, 350}, {10, 10}});
         },
         0},
    };
    for (const Case& c : cases) {
        delegate->count = 0;
        c.scroll();
        EXPECT_EQ(delegate->count, c.expected) << c.what;
    }
    EXPECT_EQ(delegate->last, f.scroll.get());

    // Weak: a delegate that goes away is not called.
    f.scroll->scrollToPoint({0, 0});
    delegate = nullptr;
    f.scroll->pageDown(nullptr);
    EXPECT_EQ(f.scroll->delegate(), nullptr);
}

} // namespace
