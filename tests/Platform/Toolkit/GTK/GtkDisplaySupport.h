// Support for the tests that need a display: whether this run has the private X server that
// scripts/run-tests starts, the GTK backend installed once for the process, pictures of X
// windows (xwd, read by a small XWD reader), and input through xdotool (XTEST).
#pragma once

#include "Platform/Toolkit/GTK/QOGtkBackend.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOWindow.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A view filled with one colour (red unless set).
class TGtkFill : public QOView {
    QO_CLASS(TGtkFill, QOView)
public:
    std::array<double, 3> color{1, 0, 0};
    int draws = 0; // display passes that drew it
    void drawRect(QORect) override;
};

// Runs a step every 20 ms on the main run loop in its modes (a menu's tracking loop unless set;
// the common modes reach a modal loop too) until the step answers true; after the deadline it
// cancels the menu, if any, runs `onDeadline` and stops, so that a test never hangs.
class TGtkTrackingPoller : public QOObject {
    QO_CLASS(TGtkTrackingPoller, QOObject)
public:
    std::function<bool()> step;
    QOMenu* menu = nullptr;
    std::function<void()> onDeadline;
    QORunLoopModes modes = kQOEventTrackingRunLoopMode;
    double deadline = 0;
    bool timedOut = false;
    void start(double seconds);
    void schedule();
    void tick(QOObject*);
};

namespace gtktest {

// Whether the tests run on the private X server of scripts/run-tests (ROVAN_TEST_DISPLAY names
// it and DISPLAY is it). A display test skips otherwise, so it never types into a person's
// desktop.
bool OnPrivateDisplay();

// The GTK backend, installed on first use (null when the display cannot be opened).
QOGtkBackend* Backend();

// The X window of a window's toplevel (or popover) surface; 0 before it is shown.
unsigned long XWindowOf(QOWindow* window);

// A picture read from the X server: 0xRRGGBB per pixel.
struct XPicture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};
// Reads an XWD file (the format xwd writes: 24 or 32 bits per pixel, true colour).
bool ReadXWD(const std::string& path, XPicture* picture, std::string* error);
// The picture of an X window, through xwd.
bool CaptureXWindow(unsigned long xid, XPicture* picture);

// Runs xdotool with the arguments on the private display; answers its exit status.
int Xdotool(const std::string& arguments);

// Where the window's top-left model point is in its X window (device pixels).
void AreaOffsetPixels(QOWindow* window, int* x, int* y);

// Shows the window and waits until it has painted; answers whether it did within the deadline.
bool ShowAndWaitForPaint(QOWindow* window, double seconds = 30);
// Waits until every present queued so far has painted, and the X server has it.
bool WaitForPaints(double seconds = 30);

// Files a child process and its test talk through: written whole (through a rename) so a reader
// never sees part of one; read whole ("" when missing); a new empty file under /tmp.
void WriteFile(const char* path, const std::string& text);
std::string ReadFile(const std::string& path);
std::string TempPath(const char* stem);

// A point of the window (base coordinates, bottom-left origin) as xdotool's position in its
// X window.
void XPositionOf(QOWindow* window, QOPoint point, int* x, int* y);

} // namespace gtktest
