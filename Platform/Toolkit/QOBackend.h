// The backend: what puts windows on a display. The toolkit's model talks to it through this
// small interface: a surface per window, its frame and visibility, presenting the dirty region
// after a display pass, the cursor, the screens, and the freezing of screen updates.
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
class QOWindow;
class QOEvent;

// One window of the on-screen window list: its number and the process that owns it.
struct QOBackendWindowInfo {
    long windowNumber = 0;
    int32_t ownerProcessID = -1;
    friend bool operator==(const QOBackendWindowInfo&, const QOBackendWindowInfo&) = default;
};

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

    // -- Cursor and screens.
    virtual void setCursor(QOCursor* cursor) { (void)cursor; }
    // Lets the user move the window with the mouse, from a mouse-down in a part that drags it.
    virtual void windowDragWithEvent(QOWindow* window, QOEvent* event) {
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
