// The GTK backend on a real (private) X server: windows appear with the model's picture, input
// from XTEST reaches views, keys and focus follow the model, the run ends through terminate:, the
// settings portal's colour scheme turns the application dark and light, painting keeps up with
// a busy run loop. Every test here needs the display: they skip unless scripts/run-tests started
// the private server.
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOAppearance.h"
#include "Platform/Toolkit/QOButton.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOMenuWindow.h"
#include "Platform/Toolkit/QOPanel.h"
#include "Platform/Toolkit/QOScreen.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOToolTipWindow.h"
#include "Platform/Toolkit/GTK/QOGtkTitlebar.h"
#include "tests/Platform/Toolkit/GTK/GtkDisplaySupport.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/support/RunLoopSupport.h"
#include "support/ChildProcess.h"
#include "support/HeadlessCompositor.h"
#include "support/TestSupport.h"

#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

using toolkittest::Adopt;
using toolkittest::MakeView;

namespace {

// GDK_DEBUG as the test binary started, before any test installed the backend.
const std::optional<std::string> gGdkDebugAtStart = [] {
    const char* debug = std::getenv("GDK_DEBUG");
    return debug ? std::optional<std::string>(debug) : std::nullopt;
}();

class TGtkFlipped : public TGtkFill {
    QO_CLASS(TGtkFlipped, TGtkFill)
public:
    bool isFlipped() const override { return true; }
};
QO_DEFINE_CLASS(TGtkFlipped, TGtkFill)
QO_END_CLASS

class TGtkTarget : public QOObject {
    QO_CLASS(TGtkTarget, QOObject)
public:
    int fired = 0;
    void press(QOObject*) { fired++; }
};
QO_DEFINE_CLASS(TGtkTarget, QOObject)
QO_METHOD(press, "press:")
QO_END_CLASS

class TGtkRefuser : public QOObject, public QOWindowDelegate {
    QO_CLASS(TGtkRefuser, QOObject)
public:
    int asked = 0;
    bool allow = false;
    bool windowShouldClose(QOWindow*) override {
        asked++;
        return allow;
    }
};
QO_DEFINE_CLASS(TGtkRefuser, QOObject)
QO_METHOD(windowShouldClose, "windowShouldClose:")
QO_END_CLASS

uint32_t RGB(const drawingtest::RGBA& c) {
    return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

class TGtkPicker : public QOObject {
    QO_CLASS(TGtkPicker, QOObject)
public:
    std::vector<long> picked;
    void pick(QOObject* sender) { picked.push_back(static_cast<QOMenuItem*>(sender)->tag()); }
};
QO_DEFINE_CLASS(TGtkPicker, QOObject)
QO_METHOD(pick, "pick:")
QO_END_CLASS

// The middle of an item's row in a menu window, in the window's base coordinates.
QOPoint ItemPoint(QOMenuWindow* w, long index) {
    const QORect r = w->menuView()->rectOfItemAtIndex(index);
    return {QORectGetMidX(r), w->frame().size.height - QORectGetMidY(r)};
}

// Ends the application's modal session with a code (a button's action).
class TGtkModalEnder : public QOObject {
    QO_CLASS(TGtkModalEnder, QOObject)
public:
    long code = 0;
    QOWindow* sheetParent = nullptr; // ends this parent's sheet instead, when set
    QOWindow* sheet = nullptr;
    void end(QOObject*) {
        if (sheetParent)
            sheetParent->endSheet_returnCode(sheet, code);
        else
            QOApp->stopModalWithCode(code);
    }
};
QO_DEFINE_CLASS(TGtkModalEnder, QOObject)
QO_METHOD(end, "end:")
QO_END_CLASS

// A view that takes the keys typed while its window is key.
class TGtkKeyView : public QOView {
    QO_CLASS(TGtkKeyView, QOView)
public:
    std::string typed;
    int clicks = 0;
    bool acceptsFirstResponder() override { return true; }
    void mouseDown(QOEvent*) override { clicks++; }
    void keyDown(QOEvent* event) override {
        if (event->characters()) typed += event->characters()->utf8();
    }
};
QO_DEFINE_CLASS(TGtkKeyView, QOView)
QO_END_CLASS

// The drawing area's top-left corner of a window on the root window, in pixels.
bool RootOrigin(QOWindow* w, int* x, int* y) {
    GtkWidget* widget = gtktest::Backend()->widgetOfWindow(w);
    GdkSurface* surface = widget ? gtk_native_get_surface(GTK_NATIVE(widget)) : nullptr;
    if (!surface || !GDK_IS_X11_SURFACE(surface)) return false;
    Display* dpy = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    int ox = 0, oy = 0;
    gtktest::AreaOffsetPixels(w, &ox, &oy);
    Window child = 0;
    return XTranslateCoordinates(dpy, gdk_x11_surface_get_xid(surface), DefaultRootWindow(dpy), ox, oy, x, y,
                                 &child);
}

class GtkDisplay : public toolkittest::ToolkitFixture {
protected:
    void SetUp() override {
        if (!gtktest::OnPrivateDisplay()) GTEST_SKIP() << "needs the private X server of scripts/run-tests";
        ASSERT_NE(gtktest::Backend(), nullptr);
        ToolkitFixture::SetUp();
    }
    void TearDown() override {
        QOToolTips::Hide();
        for (auto& w : windows)
            w->orderOut(nullptr);
        windows.clear();
        rovantest::DrainMainRunLoop();
        ToolkitFixture::TearDown();
        QOBackend::SetCurrent(gtktest::Backend());
    }
    QOWindow* makeWindow(QORect content, QOWindowStyleMask style = QOWindowStyleMaskTitled |
                                                                   QOWindowStyleMaskClosable |
                                                                   QOWindowStyleMaskResizable) {
        windows.push_back(toolkittest::MakeWindow(content, style));
        return windows.back();
    }
    // A window with a red and a blue view, a button and a scroll view over a tall document.
    QOWindow* makeScene() {
        QOWindow* w = makeWindow({{0, 0}, {320, 240}});
        auto red = MakeView<TGtkFill>({{10, 10}, {60, 40}});
        auto blue = MakeView<TGtkFill>({{80, 10}, {60, 40}});
        blue->color = {0, 0, 1};
        button = Adopt((new QOButton)->initWithFrame({{10, 200}, {100, 30}}));
        button->setTitle(QOSTR("Press"));
        target = toolkittest::MakeObject<TGtkTarget>();
        button->setTarget(target);
        button->setAction(QOSel("press:"));
        scroll = Adopt((new QOScrollView)->initWithFrame({{160, 10}, {140, 150}}));
        auto document = MakeView<TGtkFlipped>({{0, 0}, {140, 1000}});
        document->color = {0, 0.5, 0};
        auto stripe = MakeView<TGtkFill>({{0, 40}, {140, 10}});
        stripe->color = {1, 1, 0};
        document->addSubview(stripe);
        scroll->setDocumentView(document);
        scroll->setVerticalLineScroll(10);
        for (QOView* v : {static_cast<QOView*>(red), static_cast<QOView*>(blue),
                          static_cast<QOView*>(button.get()), static_cast<QOView*>(scroll.get())})
            w->contentView()->addSubview(v);
        return w;
    }
    // The window's picture from the X server, where its drawing area starts in it, and the
    // backend's read-back (null when either is missing).
    QOBitmapImageRep* capture(QOWindow* w, gtktest::XPicture* shot, int* ox, int* oy) {
        if (!gtktest::CaptureXWindow(gtktest::XWindowOf(w), shot)) return nullptr;
        gtktest::AreaOffsetPixels(w, ox, oy);
        return gtktest::Backend()->imageOfWindow(w);
    }
    void clickAt(QOWindow* w, QOPoint p, int button = 1) {
        int x = 0, y = 0;
        gtktest::XPositionOf(w, p, &x, &y);
        ASSERT_EQ(gtktest::Xdotool("mousemove --window " + std::to_string(gtktest::XWindowOf(w)) + " " +
                                   std::to_string(x) + " " + std::to_string(y) + " click " +
                                   std::to_string(button)),
                  0);
    }
    std::vector<QOStrong<QOWindow>> windows;
    QOStrong<QOButton> button;
    QOStrong<TGtkTarget> target;
    QOStrong<QOScrollView> scroll;
};

} // namespace

TEST_F(GtkDisplay, AWindowShowsTheModelsPictureOnTheXServer) {
    QOWindow* w = makeScene();
    ASSERT_TRUE(gtktest::ShowAndWaitForPaint(w));
    gtktest::XPicture shot;
    int ox = 0, oy = 0;
    QOBitmapImageRep* readBack = capture(w, &shot, &ox, &oy);
    ASSERT_NE(readBack, nullptr);
    const int width = int(w->frame().size.width), height = int(w->frame().size.height);
    ASSERT_GE(shot.width, ox + width);
    ASSERT_GE(shot.height, oy + height);
    // The whole drawing area, title bar included, equals the backend's read-back.
    int differing = 0;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            if (shot.at(ox + x, oy + y) != RGB(drawingtest::PixelAt(readBack, x, height - 1 - y)))
                differing++;
    EXPECT_EQ(differing, 0) << "picture " << shot.width << "x" << shot.height << " area at " << ox << ","
                            << oy << " first " << std::hex << shot.at(ox, oy) << " vs "
                            << RGB(drawingtest::PixelAt(readBack, 0, height - 1)) << " area "
                            << gtk_widget_get_width(gtktest::Backend()->drawingAreaOfWindow(w)) << "x"
                            << gtk_widget_get_height(gtktest::Backend()->drawingAreaOfWindow(w));
    // Chosen pixels (top-left origin): the red and blue views, the document's green.
    const int top = height; // model y to picture row: height - y
    EXPECT_EQ(shot.at(ox + 30, oy + top - 30), 0xFF0000u);
    EXPECT_EQ(shot.at(ox + 100, oy + top - 30), 0x0000FFu);
    EXPECT_EQ(shot.at(ox + 200, oy + top - 150), 0x008000u);
}

// The cairo renderer draws without GL, so the display was opened with GL off; GDK_DEBUG, set for
// the opening only, is back as it was. (The picture test above runs on that display.)
TEST_F(GtkDisplay, TheCairoRendererOpensTheDisplayWithoutGLAndGdkDebugIsPutBack) {
    const char* renderer = std::getenv("GSK_RENDERER");
    if (!renderer || g_ascii_strcasecmp(renderer, "cairo") != 0) GTEST_SKIP() << "runs under GSK_RENDERER=cairo";
    GError* error = nullptr;
    EXPECT_FALSE(gdk_display_prepare_gl(gdk_display_get_default(), &error));
    g_clear_error(&error);
    const char* debug = std::getenv("GDK_DEBUG");
    EXPECT_EQ(debug ? std::optional<std::string>(debug) : std::nullopt, gGdkDebugAtStart);
}

TEST_F(GtkDisplay, AClickOnAButtonFiresItOnceAndAPressReleasedOutsideFiresNothing) {
    QOWindow* w = makeScene();
    ASSERT_TRUE(gtktest::ShowAndWaitForPaint(w));
    clickAt(w, {60, 215});
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return target->fired > 0; }, 30));
    rovantest::SpinMainRunLoopFor(0.05);
    EXPECT_EQ(target->fired, 1);

    int x = 0, y = 0, ox = 0, oy = 0;
    gtktest::XPositionOf(w, {60, 215}, &x, &y);
    gtktest::XPositionOf(w, {250, 215}, &ox, &oy);
    const std::string xid = std::to_string(gtktest::XWindowOf(w));
    ASSERT_EQ(gtktest::Xdotool("mousemove --window " + xid + " " + std::to_string(x) + " " +
                               std::to_string(y) + " mousedown 1 mousemove --window " + xid + " " +
                               std::to_string(ox) + " " + std::to_string(oy) + " mouseup 1"),
              0);
    // The release reaches the button's tracking loop (GTK's implicit grab) and ends it.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return QOApp->_queuedEventCount() == 0; }, 30));
    rovantest::SpinMainRunLoopFor(0.1);
    EXPECT_EQ(target->fired, 1);
}

// A window that appears under a resting pointer is entered before GTK has given it its size; a
// click there without a move still reaches the view under the pointer.
TEST_F(GtkDisplay, AClickWithoutAMoveInAWindowThatAppearedUnderThePointerFiresItsButton) {
    // Without a window manager every new window stands at the origin: the pointer rests where
    // the button of a first one was, and that one is put away before the second shows.
    QOWindow* probe = makeScene();
    ASSERT_TRUE(gtktest::ShowAndWaitForPaint(probe));
    int rootX = 0, rootY = 0, x = 0, y = 0;
    ASSERT_TRUE(RootOrigin(probe, &rootX, &rootY));
    gtktest::XPositionOf(probe, {60, 215}, &x, &y);
    ASSERT_EQ(gtktest::Xdotool("mousemove --sync --window " + std::to_string(gtktest::XWindowOf(probe)) +
                               " " + std::to_string(x) + " " + std::to_string(y)),
              0);
    probe->orderOut(nullptr);
    ASSERT_TRUE(gtktest::WaitForPaints());
    QOWindow* w = makeScene();
    ASSERT_TRUE(gtktest::ShowAndWaitForPaint(w));
    int newX = 0, newY = 0;
    ASSERT_TRUE(RootOrigin(w, &newX, &newY));
    ASSERT_EQ(newX, rootX);
    ASSERT_EQ(newY, rootY);
    ASSERT_EQ(gtktest::Xdotool("click 1"), 0);
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return target->fired > 0; }, 30))
        << "the click reached no view";
}

TEST_F(GtkDisplay, WheelClicksScrollByTheLineAmountAndThePixelsMove) {
    QOWindow* w = makeScene();
    ASSERT_TRUE(gtktest::ShowAndWaitForPaint(w));
    const double before = scroll->contentView()->bounds().origin.y;
    clickAt(w, {230, 80}, 5); // wheel down, three times
    clickAt(w, {230, 80}, 5);
    clickAt(w, {230, 80}, 5);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] { return scroll->contentView()->bounds().origin.y >= before + 30; }, 30));
    EXPECT_EQ(scroll->contentView()->bounds().origin.y, before + 30);
    // The yellow stripe at document y 40–50 now stands 30 points higher in the window.
    ASSERT_TRUE(gtktest::WaitForPaints());
    gtktest::XPicture shot;
    ASSERT_TRUE(gtktest::CaptureXWindow(gtktest::XWindowOf(w), &shot));
    int ox = 0, oy = 0;
    gtktest::AreaOffsetPixels(w, &ox, &oy);
    // Scroll view top at window y 160 (row 240 + 28 - 160 = 108 from the top).
    const int scrollTopRow = oy + int(w->frame().size.height) - 160;
    EXPECT_EQ(shot.at(ox + 200, scrollTopRow + 45 - 30), 0xFFFF00u);
    EXPECT_EQ(shot.at(ox + 200, scrollTopRow + 45), 0x008000u);
}

TEST_F(GtkDisplay, CtrlQEndsTheRunThroughTerminate) {
    QOWindow* w = makeScene();
    ASSERT_TRUE(gtktest::ShowAndWaitForPaint(w));
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] { return gtk_window_is_active(GTK_WINDOW(gtktest::Backend()->widgetOfWindow(w))); }, 30));
    QOApp->installStandardMainMenu();
    int terminated = 0;
    QOObject* token = QONotificationCenter::defaultCenter()->addObserverForName_object_usingBlock(
        QOApplicationWillTerminateNotification, nullptr, [&](QONotification*) { terminated++; });
    bool timedOut = false;
    QORunLoop::mainRunLoop()->performBlock([] { gtktest::Xdotool("key ctrl+q"); });
    // A safety net: the run ends after 10 s even if the key never arrives.
    QOPerformSelector_withObject_afterDelay(QOApp, QOSel("stop:"), QOArg(nullptr), 10);
    QOApp->run();
    timedOut = terminated == 0;
    QONotificationCenter::defaultCenter()->removeObserver(token);
    QOApp->setMainMenu(nullptr);
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(terminated, 1);
}

TEST_F(GtkDisplay, AClickInTheSecondWindowMakesItKeyInTheModelAndInGtk) {
    QOWindow* first = makeWindow({{0, 0}, {200, 150}});
    ASSERT_TRUE(gtktest::ShowAndWaitForPaint(first));
    QOWindow* second = makeWindow({{0, 0}, {300, 250}});
    ASSERT_TRUE(gtktest::ShowAndWaitForPaint(second));
    first->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] { return gtk_window_is_active(GTK_WINDOW(gtktest::Backend()->widgetOfWindow(first))); }, 30));
    EXPECT_TRUE(first->isKeyWindow());
    // Without a window manager both stand at the origin and the first, raised, covers part of
    // the second: the click lands in the second's part beyond it.
    clickAt(second, {250, 30});
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return second->isKeyWindow(); }, 30));
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] { return gtk_window_is_active(GTK_WINDOW(gtktest::Backend()->widgetOfWindow(second))); }, 30));
    EXPECT_TRUE(QOApp->isActive());
}

TEST_F(GtkDisplay, AWindowManagersCloseRequestAsksTheDelegate) {
    QOWindow* w = makeWindow({{0, 0}, {160, 120}});
    auto refuser = toolkittest::MakeObject<TGtkRefuser>();
    w->setDelegate(refuser);
    ASSERT_TRUE(gtktest::ShowAndWaitForPaint(w));
    GtkWidget* widget = gtktest::Backend()->widgetOfWindow(w);
    auto closeRequest = [&] {
        gboolean handled = FALSE;
        g_signal_emit_by_name(widget, "close-request", &handled);
        return handled;
    };
    // GTK always keeps the window; the model decides. A refusing delegate keeps it open.
    EXPECT_TRUE(closeRequest());
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return refuser->asked > 0; }, 30));
    rovantest::DrainMainRunLoop();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(gtk_widget_get_visible(widget));
    refuser->allow = true;
    EXPECT_TRUE(closeRequest());
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return !w->isVisible(); }, 30));
    EXPECT_FALSE(gtk_widget_get_visible(widget));
    w->setDelegate(nullptr);
}

TEST_F(GtkDisplay, PaintingKeepsUpWithAPerformThatRepostsItself) {
    QOWindow* w = makeScene();
    ASSERT_TRUE(gtktest::ShowAndWaitForPaint(w));
    bool running = true;
    std::function<void()> spin;
    spin = [&] {
        if (running) QORunLoop::mainRunLoop()->performBlock(spin);
    };
    QORunLoop::mainRunLoop()->performBlock(spin);
    const uint64_t before = gtktest::Backend()->paintCount(w);
    int marks = 0;
    const bool painted = rovantest::SpinMainRunLoopUntil(
        [&] {
            if (marks++ % 50 == 0) w->contentView()->setNeedsDisplay(true);
            return gtktest::Backend()->paintCount(w) >= before + 3;
        },
        10);
    running = false;
    rovantest::DrainMainRunLoop();
    EXPECT_TRUE(painted);
}

// A view changed in turn after turn, as a large folder's rows go in: while a frame queued for the
// window waits to paint, the passes those turns schedule wait for it, and one pass as it starts
// draws them all. With no barrier asked and no read-back, the last change reaches the X server.
TEST_F(GtkDisplay, ChangesInManyTurnsDrawOncePerFrameAndTheLastReachesTheScreen) {
    QOWindow* w = makeWindow({{0, 0}, {320, 240}});
    auto red = MakeView<TGtkFill>({{10, 10}, {60, 40}});
    w->contentView()->addSubview(red);
    ASSERT_TRUE(gtktest::ShowAndWaitForPaint(w));
    const uint64_t paintsBefore = gtktest::Backend()->paintCount(w);
    const int drawsBefore = red->draws;
    constexpr int kTurns = 40;
    int turns = 0;
    std::function<void()> change;
    change = [&] {
        // Green at the last turn, shades of red before it.
        red->color = ++turns < kTurns ? std::array<double, 3>{1, 0, double(turns) / kTurns} : std::array<double, 3>{0, 1, 0};
        red->setNeedsDisplay(true);
        if (turns < kTurns) QORunLoop::mainRunLoop()->performBlock(change);
    };
    QORunLoop::mainRunLoop()->performBlock(change);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return turns == kTurns && !w->viewsNeedDisplay(); }, 30));
    // Each frame takes at most the pass drawn at once before it was queued and the one as it
    // starts (a pass per turn would be kTurns).
    const auto paints = static_cast<int>(gtktest::Backend()->paintCount(w) - paintsBefore);
    EXPECT_LE(red->draws - drawsBefore, 2 * paints + 1) << paints << " paints";
    const int width = int(w->frame().size.width), height = int(w->frame().size.height);
    uint32_t seen = 0;
    const bool shown = rovantest::SpinMainRunLoopUntil(
        [&] {
            gtktest::XPicture shot;
            int ox = 0, oy = 0;
            if (!gtktest::CaptureXWindow(gtktest::XWindowOf(w), &shot)) return false;
            gtktest::AreaOffsetPixels(w, &ox, &oy);
            if (shot.width < ox + width || shot.height < oy + height) return false;
            seen = shot.at(ox + 30, oy + height - 30);
            return seen == 0x00FF00u;
        },
        10);
    EXPECT_TRUE(shown) << std::hex << seen;
}

TEST_F(GtkDisplay, ThePortalsColourSchemeTurnsTheApplicationDarkThenLight) {
    // A fake settings portal on the test's private session bus: answers "color-scheme" 1, then
    // signals 0.
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    ASSERT_NE(address, nullptr);
    GDBusConnection* conn = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    ASSERT_NE(conn, nullptr);
    static const char* const kXML =
        "<node><interface name='org.freedesktop.portal.Settings'>"
        "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='v' direction='out'/></method>"
        "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
        "</interface></node>";
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXML, nullptr);
    static const GDBusInterfaceVTable kVTable = {
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
           GDBusMethodInvocation* invocation, gpointer) {
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(1))));
        },
        nullptr,
        nullptr,
        {nullptr}};
    guint object = g_dbus_connection_register_object(conn, "/org/freedesktop/portal/desktop",
                                                     info->interfaces[0], &kVTable, nullptr, nullptr, &error);
    ASSERT_NE(object, 0u);
    // The window paints before the portal appears, so the redraw counted is the appearance's.
    QOWindow* w = makeScene();
    ASSERT_TRUE(gtktest::ShowAndWaitForPaint(w));
    uint64_t paints = gtktest::Backend()->paintCount(w);
    guint owner =
        g_bus_own_name_on_connection(conn, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
                                     nullptr, nullptr, nullptr, nullptr);
    // A portal that appears later is followed too: the backend watches its name.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [] { return QOApp->effectiveAppearance() == QOAppearance::appearanceNamed(QOAppearanceNameDark); },
        10));
    ASSERT_TRUE(
        rovantest::SpinMainRunLoopUntil([&] { return gtktest::Backend()->paintCount(w) > paints; }, 30));

    ASSERT_TRUE(gtktest::WaitForPaints());
    paints = gtktest::Backend()->paintCount(w);
    g_dbus_connection_emit_signal(
        conn, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged",
        g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(0)),
        nullptr);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [] { return QOApp->effectiveAppearance() == QOAppearance::appearanceNamed(QOAppearanceNameLight); },
        10));
    EXPECT_TRUE(
        rovantest::SpinMainRunLoopUntil([&] { return gtktest::Backend()->paintCount(w) > paints; }, 30));
    g_bus_unown_name(owner);
    g_dbus_connection_unregister_object(conn, object);
    g_dbus_node_info_unref(info);
    g_object_unref(conn);
}

// GDK reports one change of the monitors in pieces: an "items-changed" of the list per monitor
// added or removed and a property notification per monitor whose geometry or scale moved. Each
// burst posts the screens-changed notification once, after every piece, with the screens read
// again; a later burst posts again.
TEST_F(GtkDisplay, AChangeOfTheMonitorsPostsTheScreensNotificationOnce) {
    GdkDisplay* display = gdk_display_get_default();
    GListModel* monitors = gdk_display_get_monitors(display);
    ASSERT_GT(g_list_model_get_n_items(monitors), 0u);
    auto* monitor = GDK_MONITOR(g_list_model_get_item(monitors, 0));
    int posted = 0;
    size_t screensWhenPosted = 0;
    QOObject* token = QONotificationCenter::defaultCenter()->addObserverForName_object_usingBlock(
        QOApplicationDidChangeScreenParametersNotification, nullptr, [&](QONotification*) {
            posted++;
            screensWhenPosted = QOScreen::screens()->count();
        });
    QOScreen::setScreens(nullptr); // so the notification is seen to come with the screens read again
    // Idle work at the lowest priority runs after anything the burst scheduled.
    auto settled = [] {
        bool done = false;
        g_idle_add_full(
            G_PRIORITY_LOW,
            [](gpointer data) -> gboolean {
                *static_cast<bool*>(data) = true;
                return G_SOURCE_REMOVE;
            },
            &done, nullptr);
        return rovantest::SpinMainRunLoopUntil([&] { return done; }, 30);
    };
    for (int burst = 1; burst <= 2; burst++) {
        g_signal_emit_by_name(monitors, "items-changed", 0u, 0u, 0u);
        g_object_notify(G_OBJECT(monitor), "scale-factor");
        g_object_notify(G_OBJECT(monitor), "geometry");
        g_signal_emit_by_name(monitors, "items-changed", 0u, 0u, 0u);
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return posted >= burst; }, 30))
            << "burst " << burst;
        ASSERT_TRUE(settled());
        EXPECT_EQ(posted, burst) << "burst " << burst;
        EXPECT_EQ(screensWhenPosted, size_t(g_list_model_get_n_items(monitors)));
    }
    QONotificationCenter::defaultCenter()->removeObserver(token);
    g_object_unref(monitor);
}

// A menu on screen opened from a window: the picked items' tags for each way of choosing, with
// the input sent once the menu has painted.
class GtkMenuDisplay : public GtkDisplay {
protected:
    QOStrong<QOMenu> makeMenu(int items) {
        picker = toolkittest::MakeObject<TGtkPicker>();
        auto menu = Adopt((new QOMenu)->initWithTitle(QOSTR("Menu")));
        for (int i = 1; i <= items; i++) {
            QOMenuItem* item = menu->addItemWithTitle_action_keyEquivalent(
                QOString::stringWithUTF8String(("Item " + std::to_string(i)).c_str()), QOSel("pick:"),
                QOSTR(""));
            item->setTarget(picker);
            item->setTag(i);
        }
        return menu;
    }
    // Opens the menu at a point of the window and runs `input` on its window once painted;
    // answers the frame the menu window had when the input went.
    QORect popUp(QOMenu* menu, QOWindow* w, QOPoint at, const std::function<void(QOMenuWindow*)>& input) {
        auto poller = toolkittest::MakeObject<TGtkTrackingPoller>();
        poller->menu = menu;
        QORect frame{};
        poller->step = [&] {
            auto open = QOMenuTracking::_OpenWindows();
            if (open.size() != 1 || gtktest::Backend()->paintCount(open[0]) == 0 ||
                !gtktest::XWindowOf(open[0]))
                return false;
            gtktest::WaitForPaints(2);
            frame = open[0]->frame();
            input(open[0]);
            return true;
        };
        poller->start(10);
        menu->popUpMenuPositioningItem_atLocation_inView(nullptr, at, w->contentView());
        EXPECT_FALSE(poller->timedOut);
        return frame;
    }
    void clickItem(QOMenuWindow* m, long index) {
        int x = 0, y = 0;
        gtktest::XPositionOf(m, ItemPoint(m, index), &x, &y);
        gtktest::Xdotool("mousemove --window " + std::to_string(gtktest::XWindowOf(m)) + " " +
                         std::to_string(x) + " " + std::to_string(y) + " click 1");
    }
    // A new window, shown and active in GTK (keys reach it).
    bool showActive(QOWindow* w) {
        return gtktest::ShowAndWaitForPaint(w) &&
               rovantest::SpinMainRunLoopUntil(
                   [&] { return gtk_window_is_active(GTK_WINDOW(gtktest::Backend()->widgetOfWindow(w))); },
                   10);
    }
    QOStrong<TGtkPicker> picker;
};

TEST_F(GtkMenuDisplay, AMenuOnScreenIsChosenByAClickOrByDownAndReturnAndEscapeClosesIt) {
    QOWindow* w = makeWindow({{0, 0}, {320, 240}});
    ASSERT_TRUE(showActive(w));
    auto menu = makeMenu(3);
    struct Case {
        const char* name;
        std::function<void(QOMenuWindow*)> input;
        std::vector<long> picked;
    } cases[] = {
        {"a click on the second item", [&](QOMenuWindow* m) { clickItem(m, 1); }, {2}},
        {"Down, Down and Return", [](QOMenuWindow*) { gtktest::Xdotool("key Down Down Return"); }, {2}},
        {"Escape", [](QOMenuWindow*) { gtktest::Xdotool("key Down Escape"); }, {}},
    };
    int awayX = 0, awayY = 0;
    gtktest::XPositionOf(w, {300, 20}, &awayX, &awayY);
    for (Case& c : cases) {
        picker->picked.clear();
        // The pointer away from where the menu opens: a pointer resting on an item highlights it.
        gtktest::Xdotool("mousemove --window " + std::to_string(gtktest::XWindowOf(w)) + " " +
                         std::to_string(awayX) + " " + std::to_string(awayY));
        const QORect frame = popUp(menu, w, {40, 200}, c.input);
        EXPECT_EQ(picker->picked, c.picked) << c.name;
        EXPECT_FALSE(menu->_isOpen()) << c.name;
        // The menu stood at the location: its top-left at the point (no room was lacking).
        const QOPoint at = w->convertPointToScreen({40, 200});
        EXPECT_EQ(frame.origin.x, at.x) << c.name;
        EXPECT_EQ(QORectGetMaxY(frame), at.y) << c.name;
        rovantest::DrainMainRunLoop();
        EXPECT_EQ(w->childWindows()->count(), 0u) << c.name << ": the menu window is gone";
    }
}

// A view whose press opens a menu with its first item under the pointer, as a pop-up button's does.
class TGtkPressMenuView : public QOView {
    QO_CLASS(TGtkPressMenuView, QOView)
public:
    QOMenu* pressMenu = nullptr;
    void mouseDown(QOEvent* event) override {
        pressMenu->popUpMenuPositioningItem_atLocation_inView(
            pressMenu->itemAtIndex(0), convertPoint_fromView(event->locationInWindow(), nullptr), this);
    }
};
QO_DEFINE_CLASS(TGtkPressMenuView, QOView)
QO_END_CLASS

// A view over the window's whole content whose press opens the menu.
void AddPressMenuView(QOWindow* w, QOMenu* menu) {
    auto view = toolkittest::MakeObject<TGtkPressMenuView>();
    view->setFrame(w->contentView()->bounds());
    w->contentView()->addSubview(view);
    view->pressMenu = menu;
}

// A click that opens a menu leaves it open, also when its release is read late (the main thread
// busy as the menu opened): the release keeps the time it happened, so it is not taken for the
// end of a long press, which would choose the item under the pointer and close the menu.
TEST_F(GtkMenuDisplay, AClickWhoseReleaseIsReadLateLeavesTheMenuOpen) {
    QOWindow* w = makeWindow({{0, 0}, {320, 240}});
    auto menu = makeMenu(3);
    AddPressMenuView(w, menu);
    ASSERT_TRUE(showActive(w));
    bool released = false;
    bool openAfterRelease = false;
    auto poller = toolkittest::MakeObject<TGtkTrackingPoller>();
    poller->menu = menu;
    double releasedAt = 0;
    poller->step = [&] {
        auto open = QOMenuTracking::_OpenWindows();
        if (!released) {
            if (open.size() != 1 || gtktest::Backend()->paintCount(open[0]) == 0) return false;
            // The button goes up now; the main thread reads it 0.8 s later.
            gtktest::Xdotool("mouseup 1");
            usleep(800 * 1000);
            released = true;
            releasedAt = QOClockNow();
            return false;
        }
        if (QOClockNow() - releasedAt < 0.5) return false;
        openAfterRelease = menu->_isOpen();
        menu->cancelTracking();
        return true;
    };
    poller->start(20);
    int x = 0, y = 0;
    gtktest::XPositionOf(w, {60, 120}, &x, &y);
    gtktest::Xdotool("mousemove --sync --window " + std::to_string(gtktest::XWindowOf(w)) + " " +
                     std::to_string(x) + " " + std::to_string(y) + " mousedown 1");
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return poller->timedOut || (released && !menu->_isOpen()); },
                                                30));
    EXPECT_FALSE(poller->timedOut);
    EXPECT_TRUE(released) << "the menu never opened";
    EXPECT_TRUE(openAfterRelease) << "the late release closed the menu";
    EXPECT_TRUE(picker->picked.empty()) << "the late release chose an item";
}

// A menu opened by a click stands with its first item under the pointer; a second click there
// without a move chooses the item (GTK aims it at the menu's popup, entered before it had its
// size).
TEST_F(GtkMenuDisplay, ASecondClickWithoutAMoveChoosesTheItemTheMenuOpenedUnderThePointer) {
    QOWindow* w = makeWindow({{0, 0}, {320, 240}});
    auto menu = makeMenu(3);
    AddPressMenuView(w, menu);
    ASSERT_TRUE(showActive(w));
    bool clicked = false;
    auto poller = toolkittest::MakeObject<TGtkTrackingPoller>();
    poller->menu = menu;
    // Once the menu has painted, the second click; the menu is cancelled if it is still open
    // 30 s on.
    poller->step = [&] {
        auto open = QOMenuTracking::_OpenWindows();
        if (clicked || open.size() != 1 || gtktest::Backend()->paintCount(open[0]) == 0) return false;
        gtktest::WaitForPaints(2);
        gtktest::Xdotool("click 1");
        clicked = true;
        return false;
    };
    poller->start(30);
    int x = 0, y = 0;
    gtktest::XPositionOf(w, {60, 120}, &x, &y);
    ASSERT_EQ(gtktest::Xdotool("mousemove --sync --window " + std::to_string(gtktest::XWindowOf(w)) + " " +
                               std::to_string(x) + " " + std::to_string(y) + " click 1"),
              0);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return clicked && !menu->_isOpen(); }, 60));
    EXPECT_FALSE(poller->timedOut) << "the second click chose nothing";
    EXPECT_EQ(picker->picked, std::vector<long>{1});
}

// A menu the display cannot show (its window opens from a window that is not on the display, so
// it has no surface to stand in) is not tracked: the call returns at once, no menu window is left
// and no key is taken.
TEST_F(GtkMenuDisplay, AMenuThatCannotShowReturnsAtOnceAndTakesNoKeys) {
    QOWindow* w = makeWindow({{0, 0}, {320, 240}}); // never shown
    auto menu = makeMenu(2);
    auto poller = toolkittest::MakeObject<TGtkTrackingPoller>();
    poller->menu = menu;
    poller->start(5);
    menu->popUpMenuPositioningItem_atLocation_inView(nullptr, {40, 200}, w->contentView());
    EXPECT_FALSE(poller->timedOut) << "the menu was tracked until cancelled";
    EXPECT_FALSE(menu->_isOpen());
    EXPECT_TRUE(QOMenuTracking::_OpenWindows().empty());
    EXPECT_EQ(w->childWindows()->count(), 0u);
    EXPECT_TRUE(picker->picked.empty());
}

// On a Wayland compositor (weston's headless backend, started by the test) a menu shows too: a
// child process on it opens a menu, which paints (the backend's own picture of it shows its
// items' text), and its tracking ends when cancelled.
TEST(GtkWaylandDisplay, AMenuOnAHeadlessCompositorPaintsItsItems) {
    if (!rovantest::HeadlessCompositor::Installed())
        GTEST_SKIP() << "weston is not installed: the Wayland menu test needs its headless backend";
    rovantest::HeadlessCompositor compositor("wayland-rovan-menu-test");
    const std::string out = gtktest::TempPath("rovan-wayland-menu");
    int status = -1;
    if (compositor.up()) {
        rovantest::ChildProcess child("ROVAN_GTKCHILD_ROLE", "wayland-menu",
                                      {{"GTEST_FILTER", "GtkWaylandDisplayRole.MenuPaints"},
                                       {"ROVAN_GTKCHILD_WAYLAND", compositor.socket()},
                                       {"ROVAN_GTKCHILD_RUNTIME", compositor.runtimeDir()},
                                       {"ROVAN_GTKCHILD_OUT", out}});
        status = child.wait(60);
    }
    compositor.stop();
    if (!compositor.up()) GTEST_SKIP() << "weston's headless compositor did not start";
    EXPECT_EQ(status, 0) << gtktest::ReadFile(out);
    EXPECT_EQ(gtktest::ReadFile(out), "ok");
    unlink(out.c_str());
}

// The child's role (it skips elsewhere).
TEST(GtkWaylandDisplayRole, MenuPaints) {
    const char* role = std::getenv("ROVAN_GTKCHILD_ROLE");
    if (!role || std::string(role) != "wayland-menu") GTEST_SKIP() << "a child process's role";
    const char* outPath = std::getenv("ROVAN_GTKCHILD_OUT");
    auto fail = [&](const std::string& why, int code) {
        gtktest::WriteFile(outPath, why);
        _exit(code);
    };
    unsetenv("DISPLAY");
    setenv("WAYLAND_DISPLAY", std::getenv("ROVAN_GTKCHILD_WAYLAND"), 1);
    setenv("XDG_RUNTIME_DIR", std::getenv("ROVAN_GTKCHILD_RUNTIME"), 1);
    setenv("GDK_BACKEND", "wayland", 1);
    setenv("ROVAN_BACKEND", "gtk", 1);
    std::string message;
    if (!QOGtkBackend::InstallForHost("gtk", &message)) fail("not installed: " + message, 10);
    QOGtkBackend* backend = QOGtkBackend::Current();
    QOStrong<QOWindow> w = toolkittest::MakeWindow({{0, 0}, {320, 240}}, QOWindowStyleMaskBorderless);
    if (!gtktest::ShowAndWaitForPaint(w, 30)) fail("the window did not paint", 11);
    auto picker = toolkittest::MakeObject<TGtkPicker>();
    auto menu = Adopt((new QOMenu)->initWithTitle(QOSTR("Menu")));
    for (const char* title : {"First item", "Second item"})
        menu->addItemWithTitle_action_keyEquivalent(QOString::stringWithUTF8String(title), QOSel("pick:"),
                                                    QOSTR(""))
            ->setTarget(picker);
    auto poller = toolkittest::MakeObject<TGtkTrackingPoller>();
    poller->menu = menu;
    std::string seen = "no menu window painted";
    poller->step = [&] {
        auto open = QOMenuTracking::_OpenWindows();
        if (open.size() != 1 || backend->paintCount(open[0]) == 0) return false;
        if (!backend->surfaceIsShown(open[0])) {
            seen = "the menu's surface is not shown";
            return false;
        }
        QOBitmapImageRep* picture = backend->imageOfWindow(open[0]);
        if (!picture) return false;
        const QOSize size = open[0]->frame().size;
        int dark = 0, light = 0;
        for (double y = 0.5; y < size.height; y += 1)
            for (double x = 0.5; x < size.width; x += 1) {
                const drawingtest::RGBA p = drawingtest::PixelAt(picture, x, y);
                const int sum = p.r + p.g + p.b;
                dark += sum < 3 * 120;
                light += sum > 3 * 200;
            }
        seen = std::to_string(dark) + " dark and " + std::to_string(light) + " light pixels";
        if (dark < 20 || light < dark) return false;
        menu->cancelTracking();
        seen = "ok";
        return true;
    };
    poller->start(30);
    menu->popUpMenuPositioningItem_atLocation_inView(nullptr, {40, 200}, w->contentView());
    if (poller->timedOut) fail("tracked until the deadline: " + seen, 12);
    if (seen != "ok") fail(seen, 13);
    if (menu->_isOpen() || !QOMenuTracking::_OpenWindows().empty()) fail("the menu stays open", 14);
    gtktest::WriteFile(outPath, "ok");
    _exit(0);
}

TEST_F(GtkMenuDisplay, AMenuWithoutRoomBelowFlipsAboveAndItsModelFrameFollows) {
    // A window as tall as most of the screen (1200 pixels high): below a point 10 points above its
    // bottom there is no room for the menu.
    QOWindow* w = makeWindow({{0, 0}, {320, 1150}});
    ASSERT_TRUE(showActive(w));
    auto menu = makeMenu(6);
    const QOPoint at{40, 10};
    const QORect frame = popUp(menu, w, at, [&](QOMenuWindow* m) { clickItem(m, 0); });
    const QOPoint screen = w->convertPointToScreen(at);
    EXPECT_GE(QORectGetMinY(frame), screen.y - 1) << "the menu stands above the point";
    // The click went where the model says the first item is, and chose it.
    EXPECT_EQ(picker->picked, std::vector<long>{1});
}

TEST_F(GtkDisplay, TheTitleBarsCloseButtonAsksTheDelegateAndItsPictureIsTheModels) {
    GtkSettings* settings = gtk_settings_get_default();
    char* before = nullptr;
    g_object_get(settings, "gtk-decoration-layout", &before, nullptr);
    g_object_set(settings, "gtk-decoration-layout", "close:minimize,maximize", nullptr);
    QOWindow* w =
        makeWindow({{0, 0}, {240, 160}}, QOWindowStyleMaskTitled | QOWindowStyleMaskClosable |
                                             QOWindowStyleMaskMiniaturizable | QOWindowStyleMaskResizable);
    auto refuser = toolkittest::MakeObject<TGtkRefuser>();
    w->setDelegate(refuser);
    ASSERT_TRUE(gtktest::ShowAndWaitForPaint(w));
    EXPECT_EQ(gtktest::Backend()->titlebarButtonsLeft(), "c");
    EXPECT_EQ(gtktest::Backend()->titlebarButtonsRight(), "mx");
    const auto buttons = QOGtk::TitlebarButtons(w->frame().size, w->styleMask(), "c", "mx");
    ASSERT_EQ(buttons.size(), 3u);
    // The bar's picture on the X server is the backend's, which the toolkit drew.
    ASSERT_TRUE(gtktest::WaitForPaints());
    gtktest::XPicture shot;
    int ox = 0, oy = 0;
    QOBitmapImageRep* readBack = capture(w, &shot, &ox, &oy);
    ASSERT_NE(readBack, nullptr);
    const int height = int(w->frame().size.height);
    const QORect close = buttons[0].rect;
    const int cx = int(QORectGetMidX(close)), cy = int(QORectGetMidY(close));
    EXPECT_EQ(shot.at(ox + cx, oy + height - 1 - cy), RGB(drawingtest::PixelAt(readBack, cx, cy)));
    EXPECT_NE(RGB(drawingtest::PixelAt(readBack, cx, cy)), RGB(drawingtest::PixelAt(readBack, 120, cy - 6)))
        << "the button is drawn on the bar";
    // A click on close asks the delegate, which refuses: the window stays.
    clickAt(w, {QORectGetMidX(close), QORectGetMidY(close)});
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return refuser->asked > 0; }, 30));
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(refuser->asked, 1);
    EXPECT_TRUE(w->isVisible());
    w->setDelegate(nullptr);
    g_object_set(settings, "gtk-decoration-layout", before, nullptr);
    g_free(before);
}

TEST_F(GtkDisplay, AToolTipShowsInItsOwnWindowAfterThePointerRests) {
    QOWindow* w = makeScene();
    button->setToolTip(QOSTR("Presses"));
    ASSERT_TRUE(gtktest::ShowAndWaitForPaint(w));
    int x = 0, y = 0;
    gtktest::XPositionOf(w, {60, 215}, &x, &y);
    const double start = QOClockNow();
    ASSERT_EQ(gtktest::Xdotool("mousemove --window " + std::to_string(gtktest::XWindowOf(w)) + " " +
                               std::to_string(x) + " " + std::to_string(y)),
              0);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            QOToolTipWindow* tip = QOToolTips::_ShownWindow();
            return tip && gtktest::Backend()->paintCount(tip) > 0;
        },
        10));
    EXPECT_GE(QOClockNow() - start, QOToolTips::kDelay);
    EXPECT_EQ(QOToolTips::_ShownWindow()->text()->utf8(), "Presses");
    EXPECT_NE(gtktest::XWindowOf(QOToolTips::_ShownWindow()), 0u);
    // A click hides it.
    clickAt(w, {60, 215});
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return QOToolTips::_ShownWindow() == nullptr; }, 30));
}

TEST_F(GtkDisplay, AChildPanelStandsAtItsModelOffsetAlsoAfterTheParentMovesAndTakesKeysWhenKey) {
    QOWindow* parent = makeWindow({{100, 100}, {400, 300}});
    ASSERT_TRUE(gtktest::ShowAndWaitForPaint(parent));
    const QORect pf = parent->frame();
    auto panel = Adopt(static_cast<QOPanel*>((new QOPanel)
                                                 ->initWithContentRect_styleMask_backing_defer(
                                                     {{pf.origin.x + 50, pf.origin.y + 40}, {160, 90}},
                                                     QOWindowStyleMaskTitled | QOWindowStyleMaskUtilityWindow,
                                                     QOBackingStoreBuffered, false)));
    windows.push_back(QOStrong<QOWindow>(panel.get()));
    auto keys = toolkittest::MakeView<TGtkKeyView>({{0, 0}, {160, 90}});
    panel->contentView()->addSubview(keys);
    parent->addChildWindow_ordered(panel, QOWindowAbove);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] { return gtktest::Backend()->paintCount(panel) > 0 && gtktest::XWindowOf(panel) != 0; }, 30));
    auto offsetOnScreen = [&](int* dx, int* dy) {
        gtktest::WaitForPaints();
        int px = 0, py = 0, cx = 0, cy = 0;
        const bool ok = RootOrigin(parent, &px, &py) && RootOrigin(panel, &cx, &cy);
        *dx = cx - px;
        *dy = cy - py;
        return ok;
    };
    auto modelOffset = [&] {
        const QORect p = parent->frame(), c = panel->frame();
        return std::make_pair(int(c.origin.x - p.origin.x), int(QORectGetMaxY(p) - QORectGetMaxY(c)));
    };
    int dx = 0, dy = 0;
    ASSERT_TRUE(offsetOnScreen(&dx, &dy));
    EXPECT_EQ(std::make_pair(dx, dy), modelOffset());
    EXPECT_EQ(modelOffset(), std::make_pair(50, 300 + 28 - 40 - (90 + 28)));
    // The parent moves in the model: the panel moves with it and keeps its place on screen.
    parent->setFrameOrigin({pf.origin.x + 70, pf.origin.y - 20});
    EXPECT_EQ(panel->frame().origin.x, pf.origin.x + 50 + 70);
    ASSERT_TRUE(offsetOnScreen(&dx, &dy));
    EXPECT_EQ(std::make_pair(dx, dy), modelOffset());
    // Keys typed while the panel is key reach its first responder.
    panel->makeKeyWindow();
    ASSERT_TRUE(panel->makeFirstResponder(keys));
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] { return gtk_window_is_active(GTK_WINDOW(gtktest::Backend()->widgetOfWindow(parent))); }, 30));
    ASSERT_EQ(gtktest::Xdotool("type --delay 5 ab"), 0);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return keys->typed.size() >= 2; }, 30));
    EXPECT_EQ(keys->typed, "ab");
    EXPECT_TRUE(panel->isKeyWindow());
}

TEST_F(GtkDisplay, AModalSessionDropsClicksElsewhereAndEndsWithTheButtonsCode) {
    QOWindow* main = makeScene();
    ASSERT_TRUE(gtktest::ShowAndWaitForPaint(main));
    QOWindow* modal = makeWindow({{0, 0}, {160, 100}}, QOWindowStyleMaskTitled);
    auto ender = toolkittest::MakeObject<TGtkModalEnder>();
    ender->code = 1234;
    auto done = Adopt((new QOButton)->initWithFrame({{20, 20}, {120, 40}}));
    done->setTitle(QOSTR("Done"));
    done->setTarget(ender);
    done->setAction(QOSel("end:"));
    modal->contentView()->addSubview(done);
    bool transientAndModal = false;
    long beepsAfterClick = -1;
    int stage = 0;
    auto poller = toolkittest::MakeObject<TGtkTrackingPoller>();
    poller->modes = kQOModalPanelRunLoopMode;
    poller->onDeadline = [] { QOApp->abortModal(); };
    const long beeps = QOApp->_beepCount();
    poller->step = [&] {
        GtkWidget* mw = gtktest::Backend()->widgetOfWindow(modal);
        if (stage == 0) {
            if (!mw || gtktest::Backend()->paintCount(modal) == 0 || !gtktest::XWindowOf(modal)) return false;
            gtktest::WaitForPaints(2);
            transientAndModal = gtk_window_get_modal(GTK_WINDOW(mw)) &&
                                gtk_window_get_transient_for(GTK_WINDOW(mw)) ==
                                    GTK_WINDOW(gtktest::Backend()->widgetOfWindow(main));
            // Both stand at the origin without a window manager: the main window's part beyond
            // the modal window takes the click.
            clickAt(main, {250, 30});
            stage = 1;
            return false;
        }
        if (stage == 1) {
            if (QOApp->_beepCount() == beeps) return false;
            beepsAfterClick = QOApp->_beepCount() - beeps;
            clickAt(modal, {80, 40});
            stage = 2;
        }
        return true;
    };
    poller->start(10);
    const QOModalResponse code = QOApp->runModalForWindow(modal);
    EXPECT_FALSE(poller->timedOut);
    EXPECT_EQ(code, 1234);
    EXPECT_TRUE(transientAndModal);
    EXPECT_EQ(beepsAfterClick, 1);
    GtkWidget* mw = gtktest::Backend()->widgetOfWindow(modal);
    if (mw) {
        EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(mw))) << "modal for the session only";
    }
}

TEST_F(GtkDisplay, ASheetIsDrawnInItsParentTakesTheClicksInsideAndCompletesOnce) {
    QOWindow* parent = makeScene();
    ASSERT_TRUE(gtktest::ShowAndWaitForPaint(parent));
    auto outside = toolkittest::MakeView<TGtkKeyView>({{10, 60}, {40, 40}});
    parent->contentView()->addSubview(outside);
    QOWindow* sheet = makeWindow({{0, 0}, {200, 80}}, QOWindowStyleMaskBorderless);
    auto fill = toolkittest::MakeView<TGtkFill>({{0, 0}, {200, 80}});
    fill->color = {1, 0, 1};
    sheet->contentView()->addSubview(fill);
    auto ender = toolkittest::MakeObject<TGtkModalEnder>();
    ender->code = 7;
    ender->sheetParent = parent;
    ender->sheet = sheet;
    auto ok = Adopt((new QOButton)->initWithFrame({{40, 20}, {120, 40}}));
    ok->setTitle(QOSTR("OK"));
    ok->setTarget(ender);
    ok->setAction(QOSel("end:"));
    sheet->contentView()->addSubview(ok);
    int completions = 0;
    QOModalResponse returned = 0;
    parent->beginSheet_completionHandler(sheet, [&](QOModalResponse code) {
        completions++;
        returned = code;
    });
    ASSERT_TRUE(gtktest::WaitForPaints());
    rovantest::SpinMainRunLoopFor(0.1);
    ASSERT_TRUE(gtktest::WaitForPaints());
    // Drawn inside the parent at the model's frame.
    gtktest::XPicture shot;
    ASSERT_TRUE(gtktest::CaptureXWindow(gtktest::XWindowOf(parent), &shot));
    int ox = 0, oy = 0;
    gtktest::AreaOffsetPixels(parent, &ox, &oy);
    const QORect pf = parent->frame(), sf = sheet->frame();
    const int sx = int(sf.origin.x - pf.origin.x), sy = int(QORectGetMaxY(pf) - QORectGetMaxY(sf));
    EXPECT_EQ(shot.at(ox + sx + 5, oy + sy + 5), 0xFF00FFu);
    EXPECT_EQ(shot.at(ox + sx + int(sf.size.width) - 5, oy + sy + int(sf.size.height) - 5), 0xFF00FFu);
    // A click outside it reaches no view of the parent and beeps.
    const long beeps = QOApp->_beepCount();
    clickAt(parent, {30, 80});
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return QOApp->_beepCount() > beeps; }, 30));
    rovantest::SpinMainRunLoopFor(0.05);
    EXPECT_EQ(outside->clicks, 0);
    // A click on its button ends it: the completion runs once with the code.
    const QOPoint okInParent = parent->convertPointFromScreen(sheet->convertPointToScreen({100, 40}));
    clickAt(parent, okInParent);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return completions > 0; }, 30));
    rovantest::SpinMainRunLoopFor(0.1);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(returned, 7);
    EXPECT_EQ(parent->attachedSheet(), nullptr);
}
