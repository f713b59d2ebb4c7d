// Popovers: where they stand (edges, the screen's edge, the arrow), when showing fails, how each
// behaviour closes on scripted events, the delegate and the notifications, the parent window,
// and their picture.
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOPopover.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Toolkit/QOTextView.h"
#include "Platform/Toolkit/QOViewController.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using drawingtest::Near;
using drawingtest::PixelAt;
using drawingtest::RGBA;
using toolkittest::MakeObject;
using toolkittest::MakeView;

namespace {

class TPopView : public QOView {
    QO_CLASS(TPopView, QOView)
public:
    bool flipped = false;
    bool takesKeyboard = false;
    int downs = 0;
    std::array<double, 4> fill{0, 0, 0, 0};
    bool isFlipped() const override { return flipped; }
    bool acceptsFirstResponder() override { return takesKeyboard; }
    void mouseDown(QOEvent*) override { ++downs; }
    void drawRect(QORect) override {
        if (fill[3] <= 0) return;
        GXContextSetRGBFillColor(QOGraphicsContext::currentContext()->GXContext(), fill[0], fill[1], fill[2],
                                 fill[3]);
        GXContextFillRect(QOGraphicsContext::currentContext()->GXContext(), bounds());
    }
};
QO_DEFINE_CLASS(TPopView, QOView)
QO_END_CLASS

// A delegate that records what it hears and may refuse to close.
class TPopDelegate : public QOObject, public QOPopoverDelegate {
    QO_CLASS(TPopDelegate, QOObject)
public:
    bool allowClose = true;
    std::vector<std::string> log;
    bool popoverShouldClose(QOPopover*) override {
        log.push_back("should");
        return allowClose;
    }
    void popoverWillShow(QONotification*) override { log.push_back("willShow"); }
    void popoverDidShow(QONotification*) override { log.push_back("didShow"); }
    void popoverWillClose(QONotification* n) override { log.push_back("willClose:" + Reason(n)); }
    void popoverDidClose(QONotification* n) override { log.push_back("didClose:" + Reason(n)); }
    static std::string Reason(QONotification* n) {
        QOObject* r = n->userInfo() ? n->userInfo()->objectForKey(QOPopoverCloseReasonKey) : nullptr;
        return r ? static_cast<QOString*>(r)->utf8() : "?";
    }
};
QO_DEFINE_CLASS(TPopDelegate, QOObject)
QO_METHOD(popoverShouldClose, "popoverShouldClose:")
QO_METHOD(popoverWillShow, "popoverWillShow:")
QO_METHOD(popoverDidShow, "popoverDidShow:")
QO_METHOD(popoverWillClose, "popoverWillClose:")
QO_METHOD(popoverDidClose, "popoverDidClose:")
QO_ADOPTS(QOPopoverDelegate)
QO_END_CLASS

class ToolkitPopover : public toolkittest::ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        QOScreen::setScreens(QOArray::arrayWithObject(toolkittest::MakeScreen({{0, 0}, {1000, 800}}, 1, 1)));
        window = toolkittest::MakeWindow({{200, 200}, {300, 200}}, QOWindowStyleMaskBorderless);
        anchor = MakeView<TPopView>({{0, 0}, {300, 200}});
        window->setContentView(anchor);
        window->makeKeyAndOrderFront(nullptr);
        controller =
            QOStrong<QOViewController>::Adopt(static_cast<QOViewController*>((new QOViewController)->init()));
        content = MakeView<TPopView>({{0, 0}, {120, 60}});
        content->fill = {0, 0.6, 0, 1};
        controller->setView(content);
        popover = QOStrong<QOPopover>::Adopt((new QOPopover)->init());
        popover->setContentViewController(controller);
        delegate = MakeObject<TPopDelegate>();
        popover->setDelegate(delegate);
    }
    void TearDown() override {
        popover->close();
        window->orderOut(nullptr);
        ToolkitFixture::TearDown();
    }
    QOStrong<QOWindow> window;
    QOStrong<TPopView> anchor, content;
    QOStrong<QOViewController> controller;
    QOStrong<QOPopover> popover;
    QOStrong<TPopDelegate> delegate;
};

} // namespace

TEST_F(ToolkitPopover, ShowingFailsForMissingHiddenOrEmptyAnchors) {
    QOAutoreleasePool pool;
    auto loose = MakeView<TPopView>({{0, 0}, {50, 50}});
    auto hidden = MakeView<TPopView>({{0, 0}, {50, 50}});
    anchor->addSubview(hidden);
    hidden->setHidden(true);
    auto other = toolkittest::MakeWindow({{0, 0}, {100, 100}});
    auto inHiddenWindow = MakeView<TPopView>({{0, 0}, {50, 50}});
    other->contentView()->addSubview(inHiddenWindow);
    struct Case {
        const char* what;
        QOView* view;
        QORect rect;
    } cases[] = {
        {"nil view", nullptr, {{0, 0}, {10, 10}}},
        {"no window", loose, {{0, 0}, {10, 10}}},
        {"hidden view", hidden, {{0, 0}, {10, 10}}},
        {"window not visible", inHiddenWindow, {{0, 0}, {10, 10}}},
        {"empty rectangle", anchor, {{10, 10}, {0, 10}}},
    };
    for (const Case& c : cases) {
        popover->showRelativeToRect_ofView_preferredEdge(c.rect, c.view, QORectEdgeMaxY);
        EXPECT_FALSE(popover->isShown()) << c.what;
        EXPECT_EQ(popover->_anchorEdge(), -1) << c.what;
        EXPECT_EQ(popover->_anchorView(), nullptr) << c.what;
    }
    EXPECT_TRUE(delegate->log.empty());
}

TEST_F(ToolkitPopover, StandsOnThePreferredEdgeWithTheArrowAtTheMiddle) {
    QOAutoreleasePool pool;
    // Unflipped: min y is the bottom, so edge 1 shows below the rectangle.
    const QORect rect{{100, 80}, {40, 20}}; // screen (300, 280)-(340, 300)
    popover->showRelativeToRect_ofView_preferredEdge(rect, anchor, QORectEdgeMinY);
    ASSERT_TRUE(popover->isShown());
    EXPECT_EQ(popover->_anchorEdge(), 3);
    EXPECT_EQ(popover->_anchorView(), anchor.get());
    QORect frame = popover->_window()->frame();
    EXPECT_EQ(frame.size, (QOSize{120, 60 + QOPopover::kArrowHeight}));
    EXPECT_EQ(QORectGetMaxY(frame), 280);
    EXPECT_EQ(popover->_arrowTip(), (QOPoint{320, 280}));
    EXPECT_EQ(popover->_window()->parentWindow(), window.get());
    EXPECT_FALSE(popover->_window()->canBecomeMainWindow());
    EXPECT_TRUE(popover->_window()->canBecomeKeyWindow());
    EXPECT_FALSE(popover->_window()->isOpaque());

    // Flipped: min y is the top, so edge 1 shows above.
    anchor->flipped = true;
    popover->close();
    popover->showRelativeToRect_ofView_preferredEdge({{100, 80}, {40, 20}}, anchor, QORectEdgeMinY);
    EXPECT_EQ(popover->_anchorEdge(), 1);
    frame = popover->_window()->frame();
    // In the flipped view the rectangle's top is at y 80 from the top: screen y 400 - 80 = 320.
    EXPECT_EQ(frame.origin.y, 320);
    EXPECT_EQ(popover->_arrowTip(), (QOPoint{320, 320}));

    // Beside the screen's top there is no room above: it takes the opposite edge.
    anchor->flipped = false;
    window->setFrameOrigin({200, 590});
    popover->close();
    popover->showRelativeToRect_ofView_preferredEdge({{100, 180}, {40, 20}}, anchor, QORectEdgeMaxY);
    EXPECT_EQ(popover->_anchorEdge(), 3);
    EXPECT_EQ(QORectGetMaxY(popover->_window()->frame()), 770);
    // Beside the screen's left edge it slides inside, and the arrow still points at the middle.
    window->setFrameOrigin({0, 200});
    popover->close();
    popover->showRelativeToRect_ofView_preferredEdge({{0, 80}, {20, 20}}, anchor, QORectEdgeMaxY);
    EXPECT_EQ(popover->_window()->frame().origin.x, 0);
    EXPECT_EQ(popover->_arrowTip().x, QOPopover::kCornerRadius + QOPopover::kArrowWidth / 2);
    // A left or right edge stands beside the rectangle.
    popover->close();
    popover->showRelativeToRect_ofView_preferredEdge({{200, 80}, {20, 20}}, anchor, QORectEdgeMaxX);
    EXPECT_EQ(popover->_anchorEdge(), 2);
    EXPECT_EQ(popover->_window()->frame().origin.x, 220);
}

TEST_F(ToolkitPopover, BehavioursCloseOnTheirEvents) {
    QOAutoreleasePool pool;
    const QORect rect{{100, 80}, {40, 20}};
    auto outside = toolkittest::Mouse(QOEventTypeLeftMouseDown, {10, 10}, window);
    // Transient: a click outside closes it and goes no further; so does Escape in it.
    popover->setBehavior(QOPopoverBehaviorTransient);
    popover->showRelativeToRect_ofView_preferredEdge(rect, anchor, QORectEdgeMinY);
    QOApp->sendEvent(outside);
    EXPECT_FALSE(popover->isShown());
    EXPECT_EQ(anchor->downs, 0);
    QOApp->sendEvent(outside);
    EXPECT_EQ(anchor->downs, 1); // closed: the next click is a click
    // Content that takes the keyboard makes the popover key as it shows: Escape reaches it.
    content->takesKeyboard = true;
    popover->showRelativeToRect_ofView_preferredEdge(rect, anchor, QORectEdgeMinY);
    EXPECT_TRUE(popover->_window()->isKeyWindow());
    QOApp->sendEvent(toolkittest::Key(0x1B, 0, popover->_window()));
    EXPECT_FALSE(popover->isShown());
    // A click inside the popover leaves it.
    popover->showRelativeToRect_ofView_preferredEdge(rect, anchor, QORectEdgeMinY);
    QOApp->sendEvent(toolkittest::Mouse(QOEventTypeLeftMouseDown, {20, 20}, popover->_window()));
    EXPECT_TRUE(popover->isShown());
    // The application resigning active closes a transient popover, not a semi-transient one.
    QOApp->activateIgnoringOtherApps(true);
    QOApp->deactivate();
    EXPECT_FALSE(popover->isShown());
    popover->setBehavior(QOPopoverBehaviorSemitransient);
    QOApp->activateIgnoringOtherApps(true);
    popover->showRelativeToRect_ofView_preferredEdge(rect, anchor, QORectEdgeMinY);
    QOApp->deactivate();
    EXPECT_TRUE(popover->isShown());
    QOApp->sendEvent(outside);
    EXPECT_FALSE(popover->isShown());
    // Application-defined: only performClose and close.
    popover->setBehavior(QOPopoverBehaviorApplicationDefined);
    popover->showRelativeToRect_ofView_preferredEdge(rect, anchor, QORectEdgeMinY);
    QOApp->sendEvent(outside);
    EXPECT_TRUE(popover->_window()->isKeyWindow());
    QOApp->sendEvent(toolkittest::Key(0x1B, 0, popover->_window()));
    EXPECT_TRUE(popover->isShown());
    popover->performClose(nullptr);
    EXPECT_FALSE(popover->isShown());
}

TEST_F(ToolkitPopover, TheDelegateDecidesUserClosesAndHearsEachStepOnce) {
    QOAutoreleasePool pool;
    int willClose = 0, didClose = 0;
    QONotificationCenter* center = QONotificationCenter::defaultCenter();
    QOObject* a = center->addObserverForName_object_usingBlock(QOPopoverWillCloseNotification, popover.get(),
                                                               [&] { ++willClose; });
    QOObject* b = center->addObserverForName_object_usingBlock(QOPopoverDidCloseNotification, popover.get(),
                                                               [&] { ++didClose; });
    popover->showRelativeToRect_ofView_preferredEdge({{100, 80}, {40, 20}}, anchor, QORectEdgeMinY);
    delegate->allowClose = false;
    popover->performClose(nullptr);
    EXPECT_TRUE(popover->isShown());
    delegate->allowClose = true;
    popover->performClose(nullptr);
    EXPECT_FALSE(popover->isShown());
    popover->close(); // closed already: nothing more
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"willShow", "didShow", "should", "should",
                                                       "willClose:QOPopoverCloseReasonStandard",
                                                       "didClose:QOPopoverCloseReasonStandard"}));
    EXPECT_EQ(willClose, 1);
    EXPECT_EQ(didClose, 1);
    // close does not ask.
    popover->showRelativeToRect_ofView_preferredEdge({{100, 80}, {40, 20}}, anchor, QORectEdgeMinY);
    delegate->log.clear();
    delegate->allowClose = false;
    popover->close();
    EXPECT_FALSE(popover->isShown());
    EXPECT_EQ(delegate->log.front(), "willClose:QOPopoverCloseReasonStandard");
    center->removeObserver(a);
    center->removeObserver(b);
}

TEST_F(ToolkitPopover, MovesAndClosesWithItsParentWindow) {
    QOAutoreleasePool pool;
    popover->showRelativeToRect_ofView_preferredEdge({{100, 80}, {40, 20}}, anchor, QORectEdgeMinY);
    const QOPoint before = popover->_window()->frame().origin;
    window->setFrameOrigin({250, 230});
    EXPECT_EQ(popover->_window()->frame().origin, (QOPoint{before.x + 50, before.y + 30}));
    window->close();
    EXPECT_FALSE(popover->isShown());
    EXPECT_FALSE(popover->_window()->isVisible());
}

TEST_F(ToolkitPopover, ThePictureHasTransparentCornersAndTheContentInside) {
    QOAutoreleasePool pool;
    QOOffscreenBackend* backend = QOOffscreenBackend::Current();
    ASSERT_NE(backend, nullptr);
    rovantest::TempDir dir;
    popover->showRelativeToRect_ofView_preferredEdge({{100, 80}, {40, 20}}, anchor, QORectEdgeMinY);
    QOPopoverWindow* w = popover->_window();
    w->displayIfNeeded();
    QOBitmapImageRep* picture = backend->imageOfWindow(w);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(drawingtest::WriteSnapshot(backend, w, dir.path(), "popover.png"), 0);
    const QOSize s = w->frame().size;
    EXPECT_EQ(content->frame(), (QORect{{0, 0}, {120, 60}}));
    // Below the rectangle: the arrow on top, the body underneath.
    EXPECT_EQ(PixelAt(picture, 0.5, 0.5).a, 0);                        // a body corner
    EXPECT_EQ(PixelAt(picture, 0.5, s.height - 1).a, 0);               // beside the arrow
    EXPECT_TRUE(Near(PixelAt(picture, 60, 30), RGBA{0, 153, 0, 255})); // the content
    // The arrow's tip, at the middle of the rectangle's edge (window x 20 + 100 - 200... in screen terms).
    const double tipX = popover->_arrowTip().x - w->frame().origin.x;
    EXPECT_GT(PixelAt(picture, tipX, s.height - 2.5).a, 200);
    EXPECT_EQ(PixelAt(picture, tipX + QOPopover::kArrowWidth, s.height - 2.5).a, 0);
}

namespace {

// What the screen shows of the windows (in the order given, the last on top): each window's
// picture composited at its frame into a picture of the screen's frame. Autoreleased.
QOBitmapImageRep* PictureOfScreen(QOOffscreenBackend* backend, std::initializer_list<QOWindow*> windows,
                                  QOSize screen) {
    GXContextRef gx =
        GXBitmapContextCreateWithScale(nullptr, size_t(screen.width), size_t(screen.height), 0, 1);
    for (QOWindow* w : windows) {
        QOBitmapImageRep* picture = backend->imageOfWindow(w);
        if (!picture) continue;
        const QORect frame = w->frame();
        GXContextDrawImage(gx,
                           GXRect{{frame.origin.x, frame.origin.y}, {frame.size.width, frame.size.height}},
                           picture->GXImage());
    }
    GXImageRef image = GXBitmapContextCreateImage(gx);
    GXContextRelease(gx);
    auto* rep = static_cast<QOBitmapImageRep*>((new QOBitmapImageRep)->initWithGXImage(image)->autorelease());
    GXImageRelease(image);
    return rep;
}

// Writes the picture into `dir` as `name`, and into $ROVAN_SNAPSHOT_DIR when that is set.
int32_t WritePicture(QOBitmapImageRep* picture, const std::filesystem::path& dir, const std::string& name) {
    const int32_t status = GXImageWritePNGToPath(picture->GXImage(), (dir / name).c_str());
    if (const char* shots = std::getenv("ROVAN_SNAPSHOT_DIR"); shots && *shots) {
        std::error_code ec;
        std::filesystem::create_directories(shots, ec);
        GXImageWritePNGToPath(picture->GXImage(), (std::filesystem::path(shots) / name).c_str());
    }
    return status;
}

} // namespace

// The anchor window and its popover as the screen shows them: the popover's corners let the
// anchor window show through, the arrow's tip is at the middle of the rectangle's edge, the
// content is inside, and beside the screen's top the popover takes the opposite edge.
TEST_F(ToolkitPopover, TheScreenShowsThePopoverOverItsAnchorWindow) {
    QOAutoreleasePool pool;
    QOOffscreenBackend* backend = QOOffscreenBackend::Current();
    ASSERT_NE(backend, nullptr);
    rovantest::TempDir dir;
    const QOSize screen{1000, 800};
    const RGBA anchorBlue{0, 0, 204, 255}, contentGreen{0, 153, 0, 255};
    anchor->fill = {0, 0, 0.8, 1};
    anchor->setNeedsDisplay(true);

    struct Case {
        const char* name;
        QOPoint windowOrigin;
        QORect rect;
        QORectEdge preferred;
        bool below; // where the popover is to stand
    };
    const Case cases[] = {
        {"popover-below.png", {200, 200}, {{100, 80}, {40, 20}}, QORectEdgeMinY, true},
        {"popover-above.png", {200, 200}, {{100, 80}, {40, 20}}, QORectEdgeMaxY, false},
        {"popover-opposite-at-top.png",
         {200, 590},
         {{100, 180}, {40, 20}},
         QORectEdgeMaxY,
         true}, // no room above
    };
    for (const Case& c : cases) {
        const QORect rect = c.rect;
        popover->close();
        window->setFrameOrigin(c.windowOrigin);
        popover->showRelativeToRect_ofView_preferredEdge(rect, anchor, c.preferred);
        ASSERT_TRUE(popover->isShown()) << c.name;
        QOPopoverWindow* w = popover->_window();
        w->displayIfNeeded();
        window->displayIfNeeded();
        QOBitmapImageRep* picture = PictureOfScreen(backend, {window.get(), w}, screen);
        EXPECT_EQ(WritePicture(picture, dir.path(), c.name), 0) << c.name;

        // The rectangle in screen terms, and the middle of the edge the arrow points at.
        const QORect onScreen = window->convertRectToScreen(anchor->convertRect_toView(rect, nullptr));
        const QOPoint tip{QORectGetMidX(onScreen),
                          c.below ? QORectGetMinY(onScreen) : QORectGetMaxY(onScreen)};
        EXPECT_EQ(popover->_arrowTip(), tip) << c.name;
        const double inward = c.below ? -1.5 : 1.5; // one pixel into the arrow
        EXPECT_FALSE(Near(PixelAt(picture, tip.x, tip.y + inward), anchorBlue))
            << c.name << ": the arrow's tip";
        EXPECT_EQ(PixelAt(picture, tip.x, tip.y + inward).a, 255) << c.name;
        EXPECT_TRUE(Near(PixelAt(picture, tip.x + QOPopover::kArrowWidth, tip.y + inward), anchorBlue))
            << c.name << ": beside the arrow";
        EXPECT_TRUE(Near(PixelAt(picture, tip.x, tip.y - inward * 2), anchorBlue))
            << c.name << ": behind the tip";

        // The body's corners show the anchor window; its content is inside.
        const QORect frame = w->frame();
        const double bodyMinY = c.below ? frame.origin.y : frame.origin.y + QOPopover::kArrowHeight;
        const double bodyMaxY =
            c.below ? QORectGetMaxY(frame) - QOPopover::kArrowHeight : QORectGetMaxY(frame);
        for (QOPoint corner : {QOPoint{frame.origin.x + 0.5, bodyMinY + 0.5},
                               QOPoint{QORectGetMaxX(frame) - 0.5, bodyMinY + 0.5},
                               QOPoint{frame.origin.x + 0.5, bodyMaxY - 0.5},
                               QOPoint{QORectGetMaxX(frame) - 0.5, bodyMaxY - 0.5}})
            EXPECT_TRUE(Near(PixelAt(picture, corner.x, corner.y), anchorBlue))
                << c.name << ": corner " << corner.x << "," << corner.y;
        EXPECT_TRUE(Near(PixelAt(picture, QORectGetMidX(frame), (bodyMinY + bodyMaxY) / 2), contentGreen))
            << c.name;
        EXPECT_EQ(c.below, QORectGetMaxY(frame) <= QORectGetMinY(onScreen) + 0.5) << c.name;
    }
}

namespace {

void PostAndServe(QOEvent* event) {
    QOApp->postEvent_atStart(event, false);
    rovantest::DrainMainRunLoop();
}

} // namespace

// A field in a popover over a key window, as a user meets it: the popover is key once shown, one
// click puts the insertion point in the field and typing goes there; Escape in the field closes
// a transient popover and gives the keyboard back to the window. Content that takes no keyboard
// leaves the window key.
TEST_F(ToolkitPopover, AFieldInAPopoverTakesTypingAfterOneClickAndEscapeCloses) {
    QOAutoreleasePool pool;
    auto parent = toolkittest::MakeWindow({{200, 200}, {300, 200}});
    auto button = MakeView<TPopView>({{100, 80}, {40, 20}});
    parent->contentView()->addSubview(button);
    parent->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(parent->isKeyWindow());
    auto field = QOStrong<QOTextField>(QOTextField::textFieldWithString(QOSTR("")));
    field->setFrame({{10, 20}, {100, 22}});
    content->addSubview(field);
    popover->setBehavior(QOPopoverBehaviorTransient);
    const long beeps = QOApp->_beepCount();

    popover->showRelativeToRect_ofView_preferredEdge(button->bounds(), button, QORectEdgeMinY);
    ASSERT_TRUE(popover->isShown());
    QOPopoverWindow* w = popover->_window();
    EXPECT_TRUE(w->isKeyWindow());
    const QOPoint inField = field->convertPoint_toView({50, 11}, nullptr);
    QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseDown, inField, w), false);
    QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseUp, inField, w), false);
    rovantest::DrainMainRunLoop();
    for (char16_t c : std::u16string(u"ab"))
        PostAndServe(toolkittest::Key(c));
    ASSERT_NE(field->currentEditor(), nullptr) << "one click did not start editing";
    EXPECT_EQ(field->currentEditor()->string()->utf8(), "ab");
    PostAndServe(toolkittest::Key(QOEscapeCharacter));
    EXPECT_FALSE(popover->isShown());
    EXPECT_TRUE(parent->isKeyWindow());
    EXPECT_EQ(QOApp->_beepCount(), beeps);

    // Without a view that takes the keyboard, showing it leaves the window key.
    field->removeFromSuperview();
    popover->showRelativeToRect_ofView_preferredEdge(button->bounds(), button, QORectEdgeMinY);
    ASSERT_TRUE(popover->isShown());
    EXPECT_TRUE(parent->isKeyWindow());
    popover->close();
    parent->orderOut(nullptr);
}

// A popover larger than the screen's visible frame stays on it: both axes are clamped and the
// content shrinks to what fits.
TEST_F(ToolkitPopover, APopoverLargerThanTheScreenShrinksIntoItsVisibleFrame) {
    QOAutoreleasePool pool;
    const QORect visible{{0, 40}, {1000, 730}};
    QOScreen* screen = static_cast<QOScreen*>(
        (new QOScreen)
            ->initWithFrame_visibleFrame_backingScaleFactor_displayID({{0, 0}, {1000, 800}}, visible, 1, 1)
            ->autorelease());
    QOScreen::setScreens(QOArray::arrayWithObject(screen));
    window->_screenConfigurationDidChange();
    struct Case {
        const char* what;
        QOSize content;
        QORectEdge edge;
    } cases[] = {
        {"too wide and too high, below", {1400, 1000}, QORectEdgeMinY},
        {"too high, beside", {200, 1000}, QORectEdgeMaxX},
        {"too wide, beside", {1400, 100}, QORectEdgeMinX},
        {"too high, above", {200, 900}, QORectEdgeMaxY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        popover->close();
        popover->setContentSize(c.content);
        popover->showRelativeToRect_ofView_preferredEdge({{100, 80}, {40, 20}}, anchor, c.edge);
        ASSERT_TRUE(popover->isShown());
        const QORect frame = popover->_window()->frame();
        EXPECT_TRUE(QORectContainsRect(visible, frame))
            << frame.origin.x << "," << frame.origin.y << " " << frame.size.width << "x" << frame.size.height;
        EXPECT_LE(content->frame().size.width, visible.size.width);
        EXPECT_LE(content->frame().size.height, visible.size.height);
        EXPECT_TRUE(QORectContainsRect(popover->_window()->contentView()->bounds(),
                                       content->convertRect_toView(content->bounds(), nullptr)));
    }
}
