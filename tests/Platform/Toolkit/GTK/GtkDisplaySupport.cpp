/*
 * Drives real windows from outside the toolkit: a window is shown and painted through the backend,
 * then xdotool sends it input or xwd takes its picture. Both tools are separate X clients, so the
 * GDK display is synced before they run. Waiting for paint comes first, because the X window id
 * they need is 0 until a surface exists. The poller lets a test act while a nested tracking or
 * modal loop holds up its own body.
 */
#include "tests/Platform/Toolkit/GTK/GtkDisplaySupport.h"

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/RunLoop/QOClock.h"

#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <sys/wait.h>

// Fills the whole bounds whatever rectangle is passed, so draws counts passes and not areas.
void TGtkFill::drawRect(QORect) {
    draws++;
    GXContext* gx = QOGraphicsContext::currentContext()->GXContext();
    GXContextSetRGBFillColor(gx, color[0], color[1], color[2], 1);
    GXContextFillRect(gx, bounds());
}
QO_DEFINE_CLASS(TGtkFill, QOView)
QO_END_CLASS

void TGtkTrackingPoller::start(double seconds) {
    deadline = QOClockNow() + seconds;
    schedule();
}

void TGtkTrackingPoller::schedule() {
    QOPerformSelector_withObject_afterDelay_inModes(this, QOSel("tick:"), QOArg(nullptr), 0.02, modes);
}

// The step runs before the deadline is checked, so one that succeeds on a late tick is no timeout.
// Each tick arms the next only after the step returns, so a slow step delays ticks and never
// stacks them. With no step set, it simply waits for the deadline.
void TGtkTrackingPoller::tick(QOObject*) {
    if (step && step()) return;
    if (QOClockNow() > deadline) {
        timedOut = true;
        if (menu) menu->cancelTracking();
        if (onDeadline) onDeadline();
        return;
    }
    schedule();
}

QO_DEFINE_CLASS(TGtkTrackingPoller, QOObject)
QO_METHOD(tick, "tick:")
QO_END_CLASS

namespace gtktest {

void WriteFile(const char* path, const std::string& text) {
    if (!path) return;
    const std::string temporary = std::string(path) + ".new";
    // The unnamed stream is flushed and closed at the end of this statement, so the rename below
    // moves a complete file.
    std::ofstream(temporary) << text;
    std::rename(temporary.c_str(), path);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string TempPath(const char* stem) {
    std::string path = std::string("/tmp/") + stem + ".XXXXXX";
    // mkstemp replaces the X's in place and creates the file; only the name is kept, and the
    // caller unlinks it.
    const int fd = mkstemp(path.data());
    if (fd >= 0) close(fd);
    return path;
}

// The names must match exactly: ":99" and ":99.0" count as different displays. An empty
// ROVAN_TEST_DISPLAY answers false even if DISPLAY is empty too.
bool OnPrivateDisplay() {
    const char* mine = getenv("ROVAN_TEST_DISPLAY");
    const char* display = getenv("DISPLAY");
    return mine && *mine && display && strcmp(mine, display) == 0;
}

QOGtkBackend* Backend() {
    // Installed at most once: a failure is remembered as null and not tried again.
    static QOGtkBackend* const sBackend = [] {
        unsetenv("ROVAN_BACKEND");
        // The input method every display test types through: compose sequences and dead keys, no daemon.
        setenv("GTK_IM_MODULE", "simple", 1);
        std::string message;
        if (!QOGtkBackend::InstallForHost("gtk", &message)) {
            std::fprintf(stderr, "GTK backend: %s\n", message.c_str());
            return static_cast<QOGtkBackend*>(nullptr);
        }
        return QOGtkBackend::Current();
    }();
    // Done on every call, so a test that made another backend current gets this one back.
    if (sBackend) QOBackend::SetCurrent(sBackend);
    return sBackend;
}

unsigned long XWindowOf(QOWindow* window) {
    QOGtkBackend* backend = QOGtkBackend::Current();
    GtkWidget* widget = backend ? backend->widgetOfWindow(window) : nullptr;
    if (!widget) return 0;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
    return surface ? gdk_x11_surface_get_xid(surface) : 0;
}

namespace {
uint32_t Big32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
int MaskShift(uint32_t mask) {
    int shift = 0;
    // Testing the mask itself ends the loop for a zero mask, which gives 0; 0xFF0000 gives 16.
    while (mask && !(mask & 1)) {
        mask >>= 1;
        shift++;
    }
    return shift;
}
} // namespace

// The picture is written only after every check has passed, so a failed read leaves it as it was.
bool ReadXWD(const std::string& path, XPicture* picture, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    if (data.size() < 100) return fail("short header");
    const unsigned char* h = data.data();
    const uint32_t headerSize = Big32(h), version = Big32(h + 4), format = Big32(h + 8);
    const uint32_t width = Big32(h + 16), height = Big32(h + 20), byteOrder = Big32(h + 28);
    const uint32_t bpp = Big32(h + 44), bytesPerLine = Big32(h + 48), visualClass = Big32(h + 52);
    const uint32_t red = Big32(h + 56), green = Big32(h + 60), blue = Big32(h + 64), ncolors = Big32(h + 76);
    if (version != 7 || format != 2) return fail("not a version 7 ZPixmap");
    if (visualClass != 4 && visualClass != 5) return fail("not true colour");
    if (bpp != 24 && bpp != 32) return fail("unsupported pixel size");
    // The size limit also keeps the 32-bit product in the row check below from overflowing: 16384
    // * 4 is 65536.
    if (width == 0 || height == 0 || width > 16384 || height > 16384) return fail("bad size");
    // Pixels follow the header and a colour table of 12 bytes an entry: a 107-byte header with 256
    // colours puts them at 107 + 3072 = 3179.
    const size_t offset = size_t(headerSize) + size_t(ncolors) * 12;
    if (bytesPerLine < width * (bpp / 8) || offset + size_t(bytesPerLine) * height > data.size())
        return fail("truncated pixels");
    picture->width = int(width);
    picture->height = int(height);
    picture->pixels.assign(size_t(width) * height, 0);
    const int rs = MaskShift(red), gs = MaskShift(green), bs = MaskShift(blue);
    for (uint32_t y = 0; y < height; y++) {
        const unsigned char* row = data.data() + offset + size_t(y) * bytesPerLine;
        for (uint32_t x = 0; x < width; x++) {
            const unsigned char* p = row + size_t(x) * (bpp / 8);
            uint32_t v = 0;
            const int n = int(bpp / 8);
            // Builds the pixel value in either byte order: with byteOrder 0, bytes 33 22 11 00
            // (hex) give 0x00112233, and a red mask of 0xFF0000 then yields 0x11.
            for (int i = 0; i < n; i++)
                v |= uint32_t(p[byteOrder == 0 ? i : n - 1 - i]) << (8 * i);
            const uint32_t r = (v & red) >> rs, g = (v & green) >> gs, b = (v & blue) >> bs;
            picture->pixels[size_t(y) * width + x] = r << 16 | g << 8 | b;
        }
    }
    return true;
}

namespace {
// Blocks until the command ends, so the main run loop handles nothing meanwhile. Answers -1 if the
// shell did not exit normally.
int Run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace

bool CaptureXWindow(unsigned long xid, XPicture* picture) {
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_sync(display);
    // One fixed path: each capture overwrites the one before.
    const std::string path = (rovantest::TestHome() / "capture.xwd").string();
    if (Run("xwd -silent -id " + std::to_string(xid) + " -out '" + path + "'") != 0) return false;
    std::string error;
    const bool ok = ReadXWD(path, picture, &error);
    if (!ok) std::fprintf(stderr, "xwd: %s\n", error.c_str());
    return ok;
}

// Returns once the input is sent, not once it is handled: the caller must spin the run loop before
// it looks for an effect.
int Xdotool(const std::string& arguments) {
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_sync(display);
    return Run("xdotool " + arguments);
}

void AreaOffsetPixels(QOWindow* window, int* x, int* y) {
    const QOPoint p = QOGtkBackend::Current()->areaOriginInSurface(window);
    GtkWidget* widget = QOGtkBackend::Current()->widgetOfWindow(window);
    const int scale = widget ? gtk_widget_get_scale_factor(widget) : 1;
    *x = int(p.x * scale);
    *y = int(p.y * scale);
}

// The paint count is cumulative, so a window that painted earlier may pass the first wait at once;
// the barrier then covers what is still queued. Each of the two waits gets the full seconds, so
// the call can take twice that.
bool ShowAndWaitForPaint(QOWindow* window, double seconds) {
    window->makeKeyAndOrderFront(nullptr);
    window->displayIfNeeded();
    const bool painted = rovantest::SpinMainRunLoopUntil(
        [&] { return QOGtkBackend::Current()->paintCount(window) > 0 && XWindowOf(window) != 0; }, seconds);
    return painted && WaitForPaints(seconds);
}

bool WaitForPaints(double seconds) {
    bool done = false;
    QOGtkBackend::Current()->barrier([&] { done = true; });
    const bool ok = rovantest::SpinMainRunLoopUntil([&] { return done; }, seconds);
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_sync(display);
    return ok;
}

// The height is the frame's, title bar included: in a frame 268 high at scale 1, the point {60,
// 215} lies 60 right of and 268 - 215 = 53 below the area's top-left corner.
void XPositionOf(QOWindow* window, QOPoint point, int* x, int* y) {
    int ox = 0, oy = 0;
    AreaOffsetPixels(window, &ox, &oy);
    // xdotool's positions are in the X window's pixels; the model's in points from bottom-left.
    GtkWidget* widget = QOGtkBackend::Current()->widgetOfWindow(window);
    const int scale = widget ? gtk_widget_get_scale_factor(widget) : 1;
    *x = ox + int(point.x * scale);
    *y = oy + int((window->frame().size.height - point.y) * scale);
}

} // namespace gtktest
