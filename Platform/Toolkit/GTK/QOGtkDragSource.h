// A model drag as a real drag of the window system: a content provider over the dragged items
// whose every value is made only when a target asks for it, and the drag begun on a window's
// surface with its actions, icon and end.
//
// Main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _GdkContentProvider GdkContentProvider;
typedef struct _GdkDrag GdkDrag;
typedef struct _GdkEvent GdkEvent;
typedef struct _GdkPaintable GdkPaintable;
typedef struct _GtkWidget GtkWidget;

namespace QOGtk {

// What a drag offers: its MIME types in order of preference, and the maker of each one's bytes,
// asked when a target reads that type; it answers through `reply` (false: none), later if it
// must (a promised file answers once written).
struct DragContent {
    std::vector<std::string> mimeTypes;
    std::function<void(const std::string& mimeType, std::function<void(bool ok, std::string bytes)> reply)> make;
};

// A content provider over `content` (+1, a GObject).
GdkContentProvider* NewDragContentProvider(std::shared_ptr<DragContent> content);

// How a drag ended: the action the target took (GDK_ACTION_COPY, _MOVE, _LINK; 0 when the drag
// was cancelled or the target took none), and the pointer's last place in the root window.
struct DragEnd {
    unsigned action = 0;
    bool dropped = false; // a target took the drop (a finished drop, even with action 0)
    bool userCancelled = false; // the user cancelled the drag (Escape)
};

// Begins a drag on the surface of `area` with the pointer of `event` (the press, or a motion of
// the press), at (x, y) in the area (top-left origin), offering `actions`. `icon` (may be null)
// shows under the pointer at its hot spot. `ended` runs once on the main thread. Answers the drag
// (not retained), or null when the window system refused to begin it (`ended` then never runs).
GdkDrag* BeginDrag(GtkWidget* area, GdkEvent* event, GdkContentProvider* provider, unsigned actions, double x,
                   double y, GdkPaintable* icon, int hotX, int hotY, std::function<void(const DragEnd&)> ended);

} // namespace QOGtk
