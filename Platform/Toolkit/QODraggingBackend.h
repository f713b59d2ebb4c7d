// The seam between the dragging model and a window backend that runs real drags.
//
// Drags this process begins: when a session begins on a window, the model asks the installed
// drag runner to take it over (QODraggingRunner::beginDraggingSession). A runner that does runs
// the window system's drag, hands out the session's pasteboard data as targets ask, and reports
// back each move and the end with the operation done (0: none). A runner that declines, or no
// runner (the offscreen backend), leaves the session to track the application's own mouse events.
//
// Drags over this application's windows that the window system reports (from another program,
// or a real drag of our own): the backend tells the model of each entry into a window, each
// move, the pointer leaving and the drop. For a drag of another program the backend hands over a
// pasteboard holding the data it offers (read before the entry is told, so destinations read it
// at once) and the actions it offers; for a drag of our own it hands the session instead, so the
// destination sees the session's source and pasteboard and the mask inside the application.
// Modifier flags are the backend's own mapping of the seat's keys (the Control key as Command);
// the model applies the drag's mapping (QODraggingModifierFlags) for destinations and for
// `TessenGetModifiers`, and makes those the toolkit's current flags for the whole drag (a drag
// of ours keeps them outside our windows until it ends). Main thread only.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QODraggingInfo.h"
#include "Platform/Toolkit/QOEvent.h"

class QODraggingSession;
class QOPasteboard;
class QOWindow;

class QODraggingRunner {
public:
    virtual ~QODraggingRunner() = default;
    // A session began on `window` from `event` (the mouse-down or drag event the view handed
    // over). Answers true when the runner runs the drag: it then calls
    // QODraggingBackend::sessionMovedTo and sessionEndedAt; false leaves it to the model.
    virtual bool beginDraggingSession(QODraggingSession* session, QOWindow* window, QOEvent* event) = 0;
};

class QODraggingBackend {
public:
    // The runner of drags begun here (null: none; the caller keeps ownership).
    static void setRunner(QODraggingRunner* runner);
    static QODraggingRunner* runner();

    // -- A session the runner runs: its pointer moved (screen coordinates), and its end with the
    // operation the target reported (0 when the drop failed or was cancelled; `userCancelled`
    // when the user cancelled it). After the end the session is over; reports for it are ignored.
    static void sessionMovedTo(QODraggingSession* session, QOPoint screenPoint);
    static void sessionEndedAt(QODraggingSession* session, QOPoint screenPoint, QODragOperation operation,
                               bool userCancelled = false);
    // The session's mask for a context as the runner offers it (the source's mask; the modifier
    // rule is the window system's own during a real drag).
    static QODragOperation sessionOperationMask(QODraggingSession* session, bool withinApplication);

    // -- A drag the window system reports over one of our windows. `dragEntered` answers the
    // drag's number (the sequence number `Tessen.h` keys on, and `draggingSequenceNumber`);
    // the others take it. `pasteboard`: the offered data (ignored when `session` is set);
    // `offeredOperations`: the actions the other program offers. Locations are in the window's
    // base coordinates. Each answers the operation the destination under the pointer takes now
    // (none when none).
    static QOInteger dragEntered(QOWindow* window, QOPoint location, QOEventModifierFlags flags,
                                 QOPasteboard* pasteboard, QODragOperation offeredOperations,
                                 QODraggingSession* session, QODragOperation* outOperation);
    static QODragOperation dragMoved(QOInteger drag, QOPoint location, QOEventModifierFlags flags);
    // The other program changed the actions it offers (TessenGetAllowableActions answers them; the
    // destination hears of them at the next move).
    static void setOfferedOperations(QOInteger drag, QODragOperation offeredOperations);
    // The seat's modifiers changed without a move: the destination hears draggingUpdated.
    static QODragOperation dragModifiersChanged(QOInteger drag, QOEventModifierFlags flags);
    // The pointer left the window without a drop: the destination hears draggingExited and the
    // drag is forgotten.
    static void dragLeft(QOInteger drag);
    // The user dropped: prepare, perform and conclude on the destination (when it took an
    // operation), then draggingEnded. Answers the operation carried out (none when the drop was
    // refused or the receiver told no operation through TessenSetDropActions). The drag's state
    // stays readable through Tessen until the next drag enters or `dragFinished` is called.
    static QODragOperation dragDropped(QOInteger drag, QOPoint location, QOEventModifierFlags flags);
    static void dragFinished(QOInteger drag);
};
