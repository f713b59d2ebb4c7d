// The GTK 4 window backend: the toolkit's windows on a Linux desktop (X11 or Wayland).
//
// Each toplevel window is a GtkWindow holding one GtkDrawingArea over the model's whole frame,
// title bar included (the toolkit draws it; GTK keeps its client-side frame but draws no header
// bar). A window with a parent (child windows, menus, tool tips) is a bare GtkPopover of the
// parent's drawing area, placed at its model frame. Sheets are drawn inside their parent. Per
// window a back and a screen picture (QOWindowBuffers): presenting draws the dirty region into
// the back and copies it to the screen, which the drawing area paints.
//
// Input arrives raw from GTK, is translated (QOGtkTranslate.h) and posted to the application;
// the application's own dispatch sends it. Main thread only. See README.md beside this file.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOBackend.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

typedef struct _GdkEvent GdkEvent;
typedef struct _GtkWidget GtkWidget;
class QOBitmapImageRep;
class QOCursor;
class QOWindow;

class QOGtkBackend final : public QOBackend {
public:
    // Chooses the backend for a host: ROVAN_BACKEND "gtk" opens the display and installs this
    // backend, "offscreen" keeps the offscreen one, unset takes `hostChoice` (the same two
    // values; null means offscreen), anything else is refused. Answers true when this backend is
    // installed; otherwise false with `message` saying why (what was tried when no display
    // could be opened, the two values for an unknown one), and `unknownChoice` (when given) true
    // for an unknown value, which is the caller's error rather than a missing display. Main
    // thread.
    static bool InstallForHost(const char* hostChoice, std::string* message, bool* unknownChoice = nullptr);
    // The installed GTK backend, or null.
    static QOGtkBackend* Current();

    QOGtkBackend();
    ~QOGtkBackend() override;
    QOGtkBackend(const QOGtkBackend&) = delete;
    QOGtkBackend& operator=(const QOGtkBackend&) = delete;

    // -- QOBackend.
    bool showsWindows() const override { return true; }
    // A sheet is drawn in its parent; any other surface shows once its GTK widget is mapped.
    bool surfaceIsShown(QOWindow* window) override;
    void createSurface(QOWindow* window) override;
    void destroySurface(QOWindow* window) override;
    void setSurfaceFrame(QOWindow* window, QORect frame) override;
    void setSurfaceVisible(QOWindow* window, bool visible) override;
    void presentWindow(QOWindow* window, QORect dirtyRect) override;
    bool takesScheduledDisplay(QOWindow* window) override;
    void setSurfaceTitle(QOWindow* window, const QOString* title) override;
    void setSurfaceStyle(QOWindow* window, unsigned long styleMask) override;
    void setSurfaceSizeLimits(QOWindow* window, QOSize minSize, QOSize maxSize) override;
    void requestFocus(QOWindow* window) override;
    void setSurfaceParent(QOWindow* window, QOWindow* parent, QORect rectInParent, QOSurfaceEdge edge,
                          QOSurfacePlacement placement) override;
    void setSurfaceModal(QOWindow* window, bool modal) override;
    void beginSheetOverlay(QOWindow* parent, QOWindow* sheet) override;
    void endSheetOverlay(QOWindow* parent, QOWindow* sheet) override;
    void setSurfaceAlpha(QOWindow* window, double alpha) override;
    void appearanceDidChange() override;
    void beep() override;
    void setCursor(QOCursor* cursor) override;
    void windowDragWithEvent(QOWindow* window, QOEvent* event) override;
    void windowResizeWithEvent(QOWindow* window, QOEvent* event, int edge) override;
    void windowMenuWithEvent(QOWindow* window, QOEvent* event) override;
    QOArray* screens() override;
    void freezeUpdates() override;
    void resumeUpdates() override;
    bool updatesFrozen() const override { return fFreezes > 0; }
    void barrier(std::function<void()> callback) override;
    void flushWindowRect(QOWindow* window, QORect rect) override;

    // -- What a test or a benchmark looks at.
    // The screen picture of a window (sheets drawn in), after its pending display; autoreleased,
    // null without a surface.
    QOBitmapImageRep* imageOfWindow(QOWindow* window);
    // How many times the window's drawing area has painted.
    uint64_t paintCount(QOWindow* window) const;
    // The window's GtkWindow (toplevels) or GtkPopover (child windows), and its drawing area;
    // null before it is shown.
    GtkWidget* widgetOfWindow(QOWindow* window) const;
    GtkWidget* drawingAreaOfWindow(QOWindow* window) const;
    // The drawing area's origin in its surface (device-independent pixels, top-left origin): where
    // the model's frame starts inside the X or Wayland window.
    QOPoint areaOriginInSurface(QOWindow* window) const;
    // The beeps that reached the display (the error bell setting on).
    long displayBeeps() const { return fDisplayBeeps; }
    // When the last pointer or key event from GTK reached the backend (the run loop's clock), for
    // the latency benchmark.
    double lastInputArrival() const { return fLastInputArrival; }
    void _noteInputArrival();
    // The title bar buttons as the desktop's layout lists them ('m', 'x', 'c' left and right).
    const std::string& titlebarButtonsLeft() const { return fButtonsLeft; }
    const std::string& titlebarButtonsRight() const { return fButtonsRight; }

    // The window system's event an event of this backend was made from (null for others).
    static GdkEvent* _gdkEventOf(QOEvent* event);

    struct Surface; // internal
    struct Barrier;
    // Internal: the GTK signal handlers reach the backend through these.
    Surface* _surfaceByNumber(long number) const;
    void _surfaceDidPaint(Surface& surface);
    // A frame starts painting: a scheduled display pass left for it runs.
    void _surfaceWillPaint(Surface& surface);
    void _surfaceDidResize(Surface& surface, int width, int height);
    void _surfaceScaleDidChange(Surface& surface);
    void _windowActiveDidChange(Surface& surface);
    void _settingsDidChange();
    void _monitorsDidChange();
    void _scheduleMonitorsUpdate();
    void _setPortalColorScheme(int scheme);
    // A button press or release in a window: answers whether its title bar took it.
    bool _titlebarEvent(Surface& surface, QOEvent* event, bool press);
    // GTK placed a popup: its model frame follows.
    void _popupDidLayout(Surface& surface);

private:
    bool start(); // after the display is open
    void realize(Surface& s);
    void unrealize(Surface& s);
    void unwatchMonitors();
    void queueRedraw(Surface& s);
    void placePopover(Surface& s);
    void repaintTitlebar(Surface& s);
    void titlebarButtonClicked(Surface& s, char kind);
    void updateAppearance();
    void checkApplicationActive();
    void runPendingDisplays();
    void watchForStarvedPaint();
    void endYield();

    std::map<long, std::unique_ptr<Surface>> fSurfaces; // by window number
    std::vector<std::unique_ptr<Barrier>> fBarriers;
    int fFreezes = 0;
    long fDisplayBeeps = 0;
    double fLastInputArrival = 0;
    int fPortalScheme = -1; // the portal's "color-scheme", -1 before an answer
    bool fActiveCheckQueued = false;
    unsigned fStarveWatch = 0; // the GLib source that looks for a starved paint
    bool fYielding = false;    // the run loop's source is lowered until the next paint
    int fRunLoopPriority = 0;
    std::string fButtonsLeft, fButtonsRight;
    struct Settings;
    std::unique_ptr<Settings> fSettings;
    std::shared_ptr<bool> fAlive;
};

// QOGtkBackend::InstallForHost under a C name, for a host that loads this library as a module
// (QOLoadModule, then QOModuleFunction with kQOGtkInstallBackendForHostName) instead of linking
// it, so that it maps GTK only when it opens a window.
extern "C" bool QOGtkInstallBackendForHost(const char* hostChoice, std::string* message, bool* unknownChoice);
using QOGtkInstallBackendForHostFunction = bool (*)(const char*, std::string*, bool*);
inline constexpr char kQOGtkInstallBackendForHostName[] = "QOGtkInstallBackendForHost";

namespace QOGtk {
// Installs the dialog that answers the questions of network mounts (a user, a password) in the
// node layer (QOGtkMountQuestion.cpp); the backend does it when it starts.
void InstallMountQuestionDialog();
// Makes GTK's own credentials dialog the mount operation of server mounts by URL
// (Platform/Mounting; QOGtkMountQuestion.cpp); the backend does it when it starts.
void InstallMountOperationProvider();
} // namespace QOGtk
