// The title bar the toolkit draws, without a display: its buttons as the desktop's layout lists
// them, hit testing, the title bar click settings, the painting into a window's picture (a
// transparent bar lets the content show), popups' frames from where the window system put them, and
// the monitors as screens.
#include "Platform/Graphics/GXContext.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/GTK/QOGtkTitlebar.h"
#include "Platform/Toolkit/GTK/QOGtkTranslate.h"
#include "Platform/Toolkit/QOScreen.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Platform/Toolkit/QOWindowBuffers.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace QOGtk;

namespace {

constexpr unsigned long kAll = QOWindowStyleMaskTitled | QOWindowStyleMaskClosable |
                               QOWindowStyleMaskMiniaturizable | QOWindowStyleMaskResizable;

std::string Kinds(const std::vector<TitlebarButton>& buttons) {
    std::string s;
    for (const TitlebarButton& b : buttons)
        s += b.kind;
    return s;
}

TEST(GtkTitlebar, ButtonsStandOnTheLayoutsSidesInItsOrderAndOnlyWhereTheStyleAllows) {
    const QOSize frame{400, 300};
    struct Case {
        unsigned long style;
        const char* left;
        const char* right;
        std::string kinds; // in drawing order: the left side, then the right side
        double firstX;     // the first button's x
        double lastMaxX;   // the last button's right edge
    } cases[] = {
        {kAll, "", "mxc", "mxc", 400 - 8 - 3 * 16 - 2 * 8, 392},
        {kAll, "c", "mx", "cmx", 8, 392},
        {kAll, "cmx", "", "cmx", 8, 8 + 3 * 16 + 2 * 8},
        {kAll & ~QOWindowStyleMaskMiniaturizable, "", "mxc", "xc", 400 - 8 - 2 * 16 - 8, 392},
        {QOWindowStyleMaskTitled, "", "mxc", "", 0, 0},
        {kAll, "", "", "", 0, 0},
        {QOWindowStyleMaskBorderless, "", "mxc", "", 0, 0},
        {kAll | QOWindowStyleMaskFullScreen, "", "mxc", "", 0, 0},
    };
    for (const Case& c : cases) {
        const auto buttons = TitlebarButtons(frame, c.style, c.left, c.right);
        EXPECT_EQ(Kinds(buttons), c.kinds) << c.left << ":" << c.right;
        if (buttons.empty()) continue;
        EXPECT_EQ(buttons.front().rect.origin.x, c.firstX) << c.left << ":" << c.right;
        EXPECT_EQ(QORectGetMaxX(buttons.back().rect), c.lastMaxX) << c.left << ":" << c.right;
        for (const TitlebarButton& b : buttons) {
            // Inside the bar, centred in its 28 points.
            EXPECT_EQ(b.rect.origin.y, 300 - 28 + 6);
            EXPECT_EQ(TitlebarButtonAt(buttons, {QORectGetMidX(b.rect), QORectGetMidY(b.rect)}), b.kind);
        }
    }
    EXPECT_EQ(TitlebarRect(frame, kAll), (QORect{{0, 272}, {400, 28}}));
    EXPECT_EQ(TitlebarRect(frame, QOWindowStyleMaskBorderless), QOZeroRect);
    const auto buttons = TitlebarButtons(frame, kAll, "", "mxc");
    EXPECT_EQ(TitlebarButtonAt(buttons, {200, 286}), 0) << "the middle of the bar has no button";
    EXPECT_EQ(TitlebarButtonAt(buttons, {399, 150}), 0) << "below the bar";
}

TEST(GtkTitlebar, ClickSettingsNameWhatAClickDoes) {
    struct Case {
        const char* value;
        TitlebarAction action;
    } cases[] = {
        {"toggle-maximize", TitlebarAction::ToggleMaximize},
        {"minimize", TitlebarAction::Minimize},
        {"lower", TitlebarAction::Lower},
        {"menu", TitlebarAction::Menu},
        {"none", TitlebarAction::Nothing},
        {"toggle-maximize-horizontally", TitlebarAction::Nothing},
        {"", TitlebarAction::Nothing},
        {nullptr, TitlebarAction::Nothing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseTitlebarAction(c.value), c.action) << (c.value ? c.value : "(null)");
}

TEST(GtkTitlebar, PopupFramesFollowWhereTheyWerePut) {
    // A 100×50 popup whose top-left is 30 points right and 40 down from the parent's (300 high).
    EXPECT_EQ(PopupFrameInParent(30, 40, {100, 50}, 300), (QORect{{30, 210}, {100, 50}}));
    // Flipped above the parent's top edge.
    EXPECT_EQ(PopupFrameInParent(0, -60, {100, 50}, 300), (QORect{{0, 310}, {100, 50}}));
}

class GtkTitlebarPaint : public toolkittest::ToolkitFixture {};

TEST_F(GtkTitlebarPaint, TheBarCoversTheContentUnlessTransparentAndOnlyInsideTheRegion) {
    auto window = toolkittest::MakeWindow({{0, 0}, {300, 200}}, kAll);
    window->setTitle(QOSTR("Files"));
    const QOSize size = window->frame().size;
    struct Case {
        bool transparent;
        QORect region;
        bool barDrawn; // at a plain point of the bar, away from the title and the buttons
    } cases[] = {
        {false, {{0, 0}, {300, 228}}, true},
        {true, {{0, 0}, {300, 228}}, false},
        {false, {{0, 0}, {300, 100}}, false}, // the region leaves the bar out
    };
    for (const Case& c : cases) {
        window->setTitlebarAppearsTransparent(c.transparent);
        QOWindowBuffers buffers;
        buffers.match(size, 1);
        GXContextSetRGBFillColor(buffers.back(), 1, 0, 0, 1);
        GXContextFillRect(buffers.back(), {{0, 0}, size});
        PaintTitlebar(window, buffers.back(), c.region, "", "mxc", 0);
        buffers.copyToScreen({{0, 0}, size});
        QOBitmapImageRep* picture = buffers.screenImage();
        ASSERT_NE(picture, nullptr);
        const drawingtest::RGBA red{255, 0, 0, 255};
        const drawingtest::RGBA plain = drawingtest::PixelAt(picture, 20, size.height - 14);
        EXPECT_EQ(plain != red, c.barDrawn) << plain;
        EXPECT_EQ(drawingtest::PixelAt(picture, 150, 50), red) << "the content below the bar";
        // A button's mark is drawn on any bar inside the region.
        const auto buttons = TitlebarButtons(size, kAll, "", "mxc");
        const QORect close = buttons.back().rect;
        const drawingtest::RGBA mark =
            drawingtest::PixelAt(picture, QORectGetMidX(close), QORectGetMidY(close));
        EXPECT_EQ(mark != red, c.region.size.height > 200) << mark;
    }
}

} // namespace

// -- The monitors as screens.

namespace {

TEST(GtkScreens, MonitorsBecomeScreensFlippedAtTheFirstWithTheirWorkAreasAndScales) {
    const Monitor monitors[] = {
        // The primary, a panel of 32 points along its top.
        {{{0, 0}, {1920, 1080}}, {{0, 32}, {1920, 1048}}, 1, 11},
        // Right of it, tops aligned, at scale 2.
        {{{1920, 0}, {1280, 1024}}, {{1920, 0}, {1280, 1024}}, 2, 12},
        // Above the primary: its y is negative in GDK's layout.
        {{{0, -900}, {1600, 900}}, {{0, -900}, {1600, 900}}, 1, 13},
        // A work area outside the monitor counts as none; a scale out of range as 1.
        {{{-1024, 0}, {1024, 768}}, {{5000, 5000}, {10, 10}}, 0, 14},
        // A monitor without a size is left out.
        {{{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}, 1, 15},
    };
    struct Expect {
        QORect frame, visible;
        double scale;
    } expected[] = {
        {{{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1048}}, 1},
        {{{1920, 56}, {1280, 1024}}, {{1920, 56}, {1280, 1024}}, 2},
        {{{0, 1080}, {1600, 900}}, {{0, 1080}, {1600, 900}}, 1},
        {{{-1024, 312}, {1024, 768}}, {{-1024, 312}, {1024, 768}}, 1},
    };
    QOArray* screens = ScreensFromMonitors(monitors, std::size(monitors));
    ASSERT_EQ(screens->count(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); i++) {
        auto* screen = static_cast<QOScreen*>(screens->objectAtIndex(i));
        EXPECT_EQ(screen->frame(), expected[i].frame) << i;
        EXPECT_EQ(screen->visibleFrame(), expected[i].visible) << i;
        EXPECT_EQ(screen->backingScaleFactor(), expected[i].scale) << i;
    }
    EXPECT_EQ(ScreensFromMonitors(nullptr, 0)->count(), 0u);
}

} // namespace
