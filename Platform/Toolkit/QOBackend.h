// The backend: what puts windows on a display. The toolkit's model talks to it through this
// small interface: a surface per window, its frame and visibility, presenting the dirty region
// after a display pass, the cursor, the screens, and the freezing of screen updates. A backend that
// shows windows on a display also hears the window state a window system keeps: title, style,
// size limits, focus, parents, modality, sheets, alpha, appearance and beeps. Each of those has
// an empty default, so a backend takes only what it shows.
//
// The current backend is the one installed by the host or a test, else the default one
// registered by the offscreen backend, else a null backend that does nothing. Main thread only.
#pragma once

#include "Platform/Object/QOGeometry.h"

#include <cstdint>
#include <functional>
#include <vector>

class QOArray;
class QOCursor;
class QOString;
class QOWindow;
class QOEvent;

// One window of the on-screen window list: its number and the process that owns it.
struct QOBackendWindowInfo {
    long windowNumber = 0;
    int32_t ownerProcessID = -1;
    friend bool operator==(const QOBackendWindowInfo&, const QOBackendWindowInfo&) = default;
};

// Where a window with a parent stands: exactly at its rectangle in the parent (child windows and
// panels: kept where the model puts them), or let the window system flip and slide it onto the
// monitor from the preferred edge (menus, tool tips, popovers), the model frame then following.
enum class QOSurfacePlacement : int { Exact = 0, Constrained = 1 };
// The preferred edge of a constrained placement, in the parent's terms (bottom-left origin).
enum class QOSurfaceEdge : int { MinX = 0, MinY = 1, MaxX = 2, MaxY = 3 };

class QOBackend {
public:
    virtual ~QOBackend() = default;

    // -- Surfaces, one per window.
    virtual void createSurface(QOWindow* window) { (void)window; }
    virtual void destroySurface(QOWindow* window) { (void)window; }
    virtual void setSurfaceFrame(QOWindow* window, QORect frame) {
        (void)window;
        (void)frame;
    }
    virtual void setSurfaceVisible(QOWindow* window, bool visible) {
        (void)window;
        (void)visible;
    }
    // After a display pass: the region of the window (window coordinates) that changed.
    virtual void presentWindow(QOWindow* window, QORect dirtyRect) {
        (void)window;
        (void)dirtyRect;
    }
    // Whether the window's scheduled display pass should leave its dirty area for the backend:
    // true when a frame already queued for the window has not painted yet, and the backend will
    // display the window itself just before that frame paints (at most one pass per frame).
    virtual bool takesScheduledDisplay(QOWindow* window) {
        (void)window;
        return false;
    }

    // -- Window state a window system shows. The model calls these where its state changes.
    // Whether windows appear on a display (false offscreen).
    virtual bool showsWindows() const { return false; }
    // Whether the window system shows the window's surface now that the window is ordered in:
    // false when it could not (a child whose parent is not on the display, a popup the display
    // refused). A backend that shows no windows answers true: the model's order is all there is.
    virtual bool surfaceIsShown(QOWindow* window) {
        (void)window;
        return true;
    }
    virtual void setSurfaceTitle(QOWindow* window, const QOString* title) {
        (void)window;
        (void)title;
    }
    // The style mask (QOWindowStyleMask): resizable, closable, miniaturizable, utility, full-size
    // content.
    virtual void setSurfaceStyle(QOWindow* window, unsigned long styleMask) {
        (void)window;
        (void)styleMask;
    }
    // The frame's minimum and maximum sizes.
    virtual void setSurfaceSizeLimits(QOWindow* window, QOSize minSize, QOSize maxSize) {
        (void)window;
        (void)minSize;
        (void)maxSize;
    }
    // The window became key in the model: the window system should give it the keyboard focus.
    virtual void requestFocus(QOWindow* window) { (void)window; }
    // The window got a parent (null: it has none any more). `rectInParent` is its frame in the
    // parent's base coordinates (bottom-left origin).
    virtual void setSurfaceParent(QOWindow* window, QOWindow* parent, QORect rectInParent, QOSurfaceEdge edge,
                                  QOSurfacePlacement placement) {
        (void)window;
        (void)parent;
        (void)rectInParent;
        (void)edge;
        (void)placement;
    }
    // An application-modal session runs for the window (true) or ended (false).
    virtual void setSurfaceModal(QOWindow* window, bool modal) {
        (void)window;
        (void)modal;
    }
    // A sheet begins or ends on `parent`; its frame is the model's.
    virtual void beginSheetOverlay(QOWindow* parent, QOWindow* sheet) {
        (void)parent;
        (void)sheet;
    }
    virtual void endSheetOverlay(QOWindow* parent, QOWindow* sheet) {
        (void)parent;
        (void)sheet;
    }
    virtual void setSurfaceAlpha(QOWindow* window, double alpha) {
        (void)window;
        (void)alpha;
    }
    // The application's appearance changed (light or dark).
    virtual void appearanceDidChange() {}
    // The application beeped (it has already counted and logged it).
    virtual void beep() {}

    // -- Cursor and screens.
    virtual void setCursor(QOCursor* cursor) { (void)cursor; }
    // Lets the user move the window with the mouse, from a mouse-down in a part that drags it.
    virtual void windowDragWithEvent(QOWindow* window, QOEvent* event) {
        (void)window;
        (void)event;
    }
    // Lets the user resize the window from a mouse-down on one of its edges (`edge`: 0 to 7 for
    // top-left, top, top-right, left, right, bottom-left, bottom, bottom-right), and shows the window
    // system's menu for the window.
    virtual void windowResizeWithEvent(QOWindow* window, QOEvent* event, int edge) {
        (void)window;
        (void)event;
        (void)edge;
    }
    virtual void windowMenuWithEvent(QOWindow* window, QOEvent* event) {
        (void)window;
        (void)event;
    }
    // The displays (an autoreleased array of QOScreen), or null when the backend does not know
    // them (the screen list set by the host is used then).
    virtual QOArray* screens() { return nullptr; }
    // The windows on screen, front to back, with the process that owns each. The base answers
    // this application's visible windows with its own process id; a window backend may add the
    // windows of other clients where the window system reports their process.
    virtual std::vector<QOBackendWindowInfo> onScreenWindowList();

    // -- Screen updates. Freezing nests: updates resume when every freeze has been resumed.
    virtual void freezeUpdates() {}
    virtual void resumeUpdates() {}
    virtual bool updatesFrozen() const { return false; }
    // Runs `callback` once the drawing sent so far has reached the display (the null backend
    // runs it on the next main run-loop turn).
    virtual void barrier(std::function<void()> callback);
    // Pushes a rectangle of a window's content (window coordinates) to the display now.
    virtual void flushWindowRect(QOWindow* window, QORect rect) {
        (void)window;
        (void)rect;
    }

    // The backend in use (never null).
    static QOBackend* Current();
    // Installs a backend (null: back to the default). The caller keeps ownership.
    static void SetCurrent(QOBackend* backend);
    // Registers the default backend's maker (the offscreen backend does, at load time). The
    // backend is made on first use of Current() and lives for the process.
    static void RegisterDefault(std::function<QOBackend*()> maker);
    // The do-nothing backend.
    static QOBackend* Null();
};
