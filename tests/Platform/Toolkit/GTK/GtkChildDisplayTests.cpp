// The GTK backend in child processes: at scale 2 (GDK_SCALE=2) a window's X window is twice its
// point size, a 1-point line covers exactly two device rows at full colour and the picture equals
// the offscreen backend's rendering at scale 2; and when its display goes away (a private X server
// the test kills) the child writes its pending preferences, says so and ends with status 3.
#include "Platform/Defaults/QOPreferences.h"
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "support/ChildProcess.h"
#include "tests/Platform/Toolkit/GTK/GtkDisplaySupport.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <X11/Xlib.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using gtktest::ReadFile;
using gtktest::TempPath;
using gtktest::WriteFile;

// A white 100×60 window with a red line 1 point high at y 30.
QOStrong<QOWindow> MakeLineWindow() {
    auto w = toolkittest::MakeWindow({{0, 0}, {100, 60}}, QOWindowStyleMaskBorderless);
    auto white = toolkittest::MakeView<TGtkFill>({{0, 0}, {100, 60}});
    white->color = {1, 1, 1};
    auto line = toolkittest::MakeView<TGtkFill>({{10, 30}, {80, 1}});
    w->contentView()->addSubview(white);
    w->contentView()->addSubview(line);
    return w;
}

// At scale 2: answers "" when every check holds, else what failed.
std::string CheckScale2() {
    if (!gtktest::Backend()) return "no backend";
    QOStrong<QOWindow> w = MakeLineWindow();
    if (!gtktest::ShowAndWaitForPaint(w)) return "the window did not paint";
    GtkWidget* area = gtktest::Backend()->drawingAreaOfWindow(w);
    const int scale = gtk_widget_get_scale_factor(area);
    if (scale != 2) return "scale " + std::to_string(scale);
    gtktest::XPicture shot;
    if (!gtktest::CaptureXWindow(gtktest::XWindowOf(w), &shot)) return "no picture";
    int ox = 0, oy = 0;
    gtktest::AreaOffsetPixels(w, &ox, &oy);
    if (shot.width < ox + 200 || shot.height < oy + 120)
        return "X window " + std::to_string(shot.width) + "x" + std::to_string(shot.height);
    // The line's two device rows (model y 30 to 31: rows 58 and 59 from the top) at full colour.
    for (int row : {58, 59})
        if (shot.at(ox + 100, oy + row) != 0xFF0000u) return "row " + std::to_string(row) + " not red";
    for (int row : {57, 60})
        if (shot.at(ox + 100, oy + row) != 0xFFFFFFu) return "row " + std::to_string(row) + " not white";
    // The offscreen backend's rendering of the same window at scale 2, pixel for pixel.
    QOOffscreenBackend offscreen;
    QOBackend::SetCurrent(&offscreen);
    QOStrong<QOWindow> peer = MakeLineWindow();
    peer->_setSurfaceBackingScale(2);
    peer->orderFront(nullptr);
    peer->displayIfNeeded();
    QOBitmapImageRep* rendered = offscreen.imageOfWindow(peer);
    if (!rendered) return "no offscreen picture";
    int differing = 0;
    for (int y = 0; y < 120; y++)
        for (int x = 0; x < 200; x++) {
            const drawingtest::RGBA p = drawingtest::PixelAt(rendered, (x + 0.5) / 2, (119 - y + 0.5) / 2);
            const uint32_t rgb = uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | uint32_t(p.b);
            if (shot.at(ox + x, oy + y) != rgb) differing++;
        }
    peer->orderOut(nullptr);
    QOBackend::SetCurrent(gtktest::Backend());
    w->orderOut(nullptr);
    if (differing) return std::to_string(differing) + " pixels differ from the offscreen rendering";
    return "";
}

// A private X server of the test's own (a cookie of its own), ended by its PID.
class PrivateXServer {
public:
    PrivateXServer() {
        fAuth = TempPath("rovan-lost-xauth");
        unsigned char bytes[16] = {};
        if (FILE* random = std::fopen("/dev/urandom", "rb")) {
            if (std::fread(bytes, 1, sizeof bytes, random) != sizeof bytes) bytes[0] = 0;
            std::fclose(random);
        }
        std::string cookie;
        for (unsigned char b : bytes) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", b);
            cookie += hex;
        }
        if (std::system(("xauth -q -f " + fAuth + " add :0 MIT-MAGIC-COOKIE-1 " + cookie).c_str()) != 0)
            return;
        int fds[2];
        if (pipe(fds) != 0) return;
        fPid = fork();
        if (fPid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-auth", fAuth.c_str(), "-screen", "0",
                   "320x240x24", "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The number, up to its newline (it may come in more than one read).
        char buffer[32] = {};
        size_t got = 0;
        while (got < sizeof buffer - 1 && !std::strchr(buffer, '\n')) {
            const ssize_t n = read(fds[0], buffer + got, sizeof buffer - 1 - got);
            if (n <= 0) break;
            got += size_t(n);
        }
        close(fds[0]);
        if (!std::strchr(buffer, '\n')) return;
        const std::string display = ":" + std::to_string(std::atoi(buffer));
        std::system(("xauth -q -f " + fAuth + " add " + display + " MIT-MAGIC-COOKIE-1 " + cookie).c_str());
        // Ready once it takes a client with the cookie.
        char name[] = "MIT-MAGIC-COOKIE-1";
        for (int i = 0; i < 100 && fDisplay.empty(); i++) {
            XSetAuthorization(name, int(sizeof name - 1), reinterpret_cast<char*>(bytes), int(sizeof bytes));
            if (Display* d = XOpenDisplay(display.c_str())) {
                XCloseDisplay(d);
                fDisplay = display;
            } else {
                usleep(50000);
            }
        }
        XSetAuthorization(nullptr, 0, nullptr, 0);
    }
    ~PrivateXServer() {
        kill();
        unlink(fAuth.c_str());
    }
    void kill() {
        if (fPid <= 0) return;
        ::kill(fPid, SIGKILL);
        waitpid(fPid, nullptr, 0);
        fPid = -1;
    }
    const std::string& display() const { return fDisplay; }
    const std::string& auth() const { return fAuth; }

private:
    pid_t fPid = -1;
    std::string fAuth, fDisplay;
};

class GtkChildDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gtktest::OnPrivateDisplay()) GTEST_SKIP() << "needs the private X server of scripts/run-tests";
    }
};

TEST_F(GtkChildDisplay, AtScale2TheWindowIsTwiceItsSizeCrispAndAsTheOffscreenRendering) {
    const std::string out = TempPath("rovan-scale2");
    int status = -1;
    {
        rovantest::ChildProcess child("ROVAN_GTKCHILD_ROLE", "scale2",
                                      {{"GDK_SCALE", "2"},
                                       {"GTEST_FILTER", "GtkChildDisplayRole.Scale2"},
                                       {"ROVAN_GTKCHILD_OUT", out}});
        status = child.wait(30);
    }
    EXPECT_EQ(status, 0) << ReadFile(out);
    EXPECT_EQ(ReadFile(out), "ok");
    unlink(out.c_str());
}

TEST_F(GtkChildDisplay, WhenTheDisplayGoesAwayTheChildSavesItsPreferencesSaysSoAndEndsWith3) {
    PrivateXServer server;
    ASSERT_FALSE(server.display().empty()) << "the test's own X server did not start";
    const std::string out = TempPath("rovan-lost-out"), err = TempPath("rovan-lost-err");
    char config[] = "/tmp/rovan-lost-config.XXXXXX";
    ASSERT_NE(mkdtemp(config), nullptr);
    int status = -1;
    {
        rovantest::ChildProcess child("ROVAN_GTKCHILD_ROLE", "lost",
                                      {{"GTEST_FILTER", "GtkChildDisplayRole.LosesItsDisplay"},
                                       {"ROVAN_GTKCHILD_DISPLAY", server.display()},
                                       {"ROVAN_GTKCHILD_XAUTH", server.auth()},
                                       {"ROVAN_GTKCHILD_CONFIG", config},
                                       {"ROVAN_GTKCHILD_OUT", out},
                                       {"ROVAN_GTKCHILD_ERR", err}});
        const double deadline = QOClockNow() + 30;
        while (ReadFile(out).empty() && QOClockNow() < deadline)
            usleep(10000);
        ASSERT_EQ(ReadFile(out), "ready") << ReadFile(err);
        server.kill();
        status = child.wait(30);
    }
    EXPECT_EQ(status, 3);
    EXPECT_NE(ReadFile(err).find("lost the connection to the display " + server.display()), std::string::npos)
        << ReadFile(err);
    const std::string plist = ReadFile(std::string(config) + "/rovan/com.meridane.test.lost.plist");
    EXPECT_NE(plist.find("written before the end"), std::string::npos) << plist;
    std::system(("rm -rf " + std::string(config)).c_str());
    unlink(out.c_str());
    unlink(err.c_str());
}

// -- The children's roles: the test framework in the child runs only the role's test (the parent
// sets GTEST_FILTER); elsewhere they skip.

const char* Role() {
    return std::getenv("ROVAN_GTKCHILD_ROLE");
}

TEST(GtkChildDisplayRole, Scale2) {
    if (!Role() || std::string(Role()) != "scale2") GTEST_SKIP() << "a child process's role";
    const std::string failure = CheckScale2();
    WriteFile(std::getenv("ROVAN_GTKCHILD_OUT"), failure.empty() ? "ok" : failure);
    _exit(failure.empty() ? 0 : 1);
}

TEST(GtkChildDisplayRole, LosesItsDisplay) {
    if (!Role() || std::string(Role()) != "lost") GTEST_SKIP() << "a child process's role";
    // Everything said on stderr goes to the file the test reads.
    if (const char* err = std::getenv("ROVAN_GTKCHILD_ERR")) {
        if (!std::freopen(err, "w", stderr)) _exit(12);
    }
    // The test's own server, not the inherited one of the test run.
    setenv("DISPLAY", std::getenv("ROVAN_GTKCHILD_DISPLAY"), 1);
    setenv("XAUTHORITY", std::getenv("ROVAN_GTKCHILD_XAUTH"), 1);
    setenv("ROVAN_BACKEND", "gtk", 1);
    setenv("XDG_CONFIG_HOME", std::getenv("ROVAN_GTKCHILD_CONFIG"), 1);
    std::string message;
    if (!QOGtkBackend::InstallForHost("gtk", &message)) {
        WriteFile(std::getenv("ROVAN_GTKCHILD_OUT"), "not installed: " + message);
        _exit(10);
    }
    QOStrong<QOWindow> w = MakeLineWindow();
    w->makeKeyAndOrderFront(nullptr);
    QOPreferencesDomain::domainNamed(QOSTR("com.meridane.test.lost"))
        ->setObject_forKey(QOSTR("written before the end"), QOSTR("Last"));
    WriteFile(std::getenv("ROVAN_GTKCHILD_OUT"), "ready");
    // Until the display goes away.
    for (int i = 0; i < 600; i++)
        QORunLoop::mainRunLoop()->runMode_beforeDate(kQODefaultRunLoopMode, QOClockNow() + 0.05);
    _exit(11);
}

} // namespace
