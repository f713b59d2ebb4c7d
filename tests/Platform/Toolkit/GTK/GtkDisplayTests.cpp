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
#include "Platform/Toolkit/QOScrollView.h"
#include "tests/Platform/Toolkit/GTK/GtkDisplaySupport.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/support/RunLoopSupport.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <array>

using toolkittest::Adopt;
using toolkittest::MakeView;

namespace {

class TGtkFill : public QOView {
    QO_CLASS(TGtkFill, QOView)
public:
    std::array<double, 3> color{1, 0, 0};
    void drawRect(QORect) override {
        GXContext* gx = QOGraphicsContext::currentContext()->GXContext();
        GXContextSetRGBFillColor(gx, color[0], color[1], color[2], 1);
        GXContextFillRect(gx, bounds());
    }
};
QO_DEFINE_CLASS(TGtkFill, QOView)
QO_END_CLASS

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

class GtkDisplay : public toolkittest::ToolkitFixture {
protected:
    void SetUp() override {
        if (!gtktest::OnPrivateDisplay()) GTEST_SKIP() << "needs the private X server of scripts/run-tests";
        ASSERT_NE(gtktest::Backend(), nullptr);
        ToolkitFixture::SetUp();
    }
    void TearDown() override {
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
    ASSERT_TRUE(gtktest::CaptureXWindow(gtktest::XWindowOf(w), &shot));
    int ox = 0, oy = 0;
    gtktest::AreaOffsetPixels(w, &ox, &oy);
    QOBitmapImageRep* readBack = gtktest::Backend()->imageOfWindow(w);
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

TEST_F(GtkDisplay, AClickOnAButtonFiresItOnceAndAPressReleasedOutsideFiresNothing) {
    QOWindow* w = makeScene();
    ASSERT_TRUE(gtktest::ShowAndWaitForPaint(w));
    clickAt(w, {60, 215});
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return target->fired > 0; }, 10));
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
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return QOApp->_queuedEventCount() == 0; }, 10));
    rovantest::SpinMainRunLoopFor(0.1);
    EXPECT_EQ(target->fired, 1);
}

TEST_F(GtkDisplay, WheelClicksScrollByTheLineAmountAndThePixelsMove) {
    QOWindow* w = makeScene();
    ASSERT_TRUE(gtktest::ShowAndWaitForPaint(w));
    const double before = scroll->contentView()->bounds().origin.y;
    clickAt(w, {230, 80}, 5); // wheel down, three times
    clickAt(w, {230, 80}, 5);
    clickAt(w, {230, 80}, 5);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] { return scroll->contentView()->bounds().origin.y >= before + 30; }, 10));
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
        [&] { return gtk_window_is_active(GTK_WINDOW(gtktest::Backend()->widgetOfWindow(w))); }, 10));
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
        [&] { return gtk_window_is_active(GTK_WINDOW(gtktest::Backend()->widgetOfWindow(first))); }, 10));
    EXPECT_TRUE(first->isKeyWindow());
    // Without a window manager both stand at the origin and the first, raised, covers part of
    // the second: the click lands in the second's part beyond it.
    clickAt(second, {250, 30});
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return second->isKeyWindow(); }, 10));
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] { return gtk_window_is_active(GTK_WINDOW(gtktest::Backend()->widgetOfWindow(second))); }, 10));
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
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return refuser->asked > 0; }, 5));
    rovantest::DrainMainRunLoop();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(gtk_widget_get_visible(widget));
    refuser->allow = true;
    EXPECT_TRUE(closeRequest());
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return !w->isVisible(); }, 5));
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
    guint owner =
        g_bus_own_name_on_connection(conn, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
                                     nullptr, nullptr, nullptr, nullptr);
    QOWindow* w = makeScene();
    ASSERT_TRUE(gtktest::ShowAndWaitForPaint(w));
    // Both read in one step of the main thread, where the portal's answers and the paints arrive:
    // a window first painted dark needs no other paint.
    const bool darkAtFirstPaint =
        QOApp->effectiveAppearance() == QOAppearance::appearanceNamed(QOAppearanceNameDark);
    const uint64_t paints = gtktest::Backend()->paintCount(w);
    // A portal that appears later is followed too: the backend watches its name.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [] { return QOApp->effectiveAppearance() == QOAppearance::appearanceNamed(QOAppearanceNameDark); },
        10));
    if (!darkAtFirstPaint) {
        ASSERT_TRUE(
            rovantest::SpinMainRunLoopUntil([&] { return gtktest::Backend()->paintCount(w) > paints; }, 10));
    }

    g_dbus_connection_emit_signal(
        conn, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged",
        g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(0)),
        nullptr);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [] { return QOApp->effectiveAppearance() == QOAppearance::appearanceNamed(QOAppearanceNameLight); },
        10));
    g_bus_unown_name(owner);
    g_dbus_connection_unregister_object(conn, object);
    g_dbus_node_info_unref(info);
    g_object_unref(conn);
}
