// Dragging out of a view: the items a drag carries, the session that runs it and the source that
// answers the session's questions.
//
// A view begins a session from its own mouse-down or mouse-dragged code with
// `beginDraggingSessionWithItems_event_source`; the session puts each item's writer on a
// pasteboard of its own (`pasteboardWithUniqueName`) and runs the drag after the call returns.
// Every question to the source (its mask, `draggingSession:willBeginAtPoint:`, moves, the end)
// comes later, from the drag's own events, never from inside the begin call: a source may record
// the session it was handed before it hears from it.
//
// Who runs the drag: a window backend that shows windows takes it over as a real drag of the
// window system (QODraggingBackend.h: it reports moves and the end back); otherwise the session
// tracks the application's own left-mouse events (scripted in tests on the offscreen backend):
// each drag event moves it, the mouse-up drops it, and the destination under the pointer in one
// of this application's windows hears of it (QODraggingDestination in QODraggingInfo.h).
// Main thread only.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QODraggingInfo.h"
#include "Platform/Toolkit/QOEvent.h"

#include <functional>
#include <vector>

class QOArray;
class QOEvent;
class QOPasteboard;
class QOView;
class QOWindow;
class QODraggingSession;

// Where a drag is to end, as the source's mask is asked for it.
using QODraggingContext = QOInteger;
enum : QODraggingContext {
    QODraggingContextOutsideApplication = 0,
    QODraggingContextWithinApplication = 1,
};


// The source side of a drag: the object that began a session answers its questions.
class QODraggingSource : public virtual QOProtocol {
    QO_PROTOCOL(QODraggingSource)
public:
    // "draggingSession:sourceOperationMaskForDraggingContext:": the operations the drag allows
    // when it ends in that context. Every source answers it; the default allows none.
    virtual QODragOperation draggingSession_sourceOperationMaskForDraggingContext(QODraggingSession* session,
                                                                                  QODraggingContext context) {
        (void)session;
        (void)context;
        return QODragOperationNone;
    }
    // Optional ("draggingSession:willBeginAtPoint:"), in screen coordinates.
    virtual void draggingSession_willBeginAtPoint(QODraggingSession* session, QOPoint screenPoint) {
        (void)session;
        (void)screenPoint;
    }
    // Optional ("draggingSession:movedToPoint:").
    virtual void draggingSession_movedToPoint(QODraggingSession* session, QOPoint screenPoint) {
        (void)session;
        (void)screenPoint;
    }
    // Optional ("draggingSession:endedAtPoint:operation:"): the operation the destination carried
    // out, none when the drop was refused or the drag ended where nothing took it.
    virtual void draggingSession_endedAtPoint_operation(QODraggingSession* session, QOPoint screenPoint,
                                                        QODragOperation operation) {
        (void)session;
        (void)screenPoint;
        (void)operation;
    }
    // Optional ("ignoreModifierKeysForDraggingSession:"): whether the session ignores the
    // modifier keys when it picks its operation.
    virtual bool ignoreModifierKeysForDraggingSession(QODraggingSession* session) {
        (void)session;
        return false;
    }
};

// One dragged thing: a pasteboard writer (an object adopting QOPasteboardWriting), the frame its
// image takes in the source view and the image's components, asked for only when the image is
// needed.
class QODraggingItem : public QOObject {
    QO_CLASS(QODraggingItem, QOObject)
public:
    QODraggingItem();
    QODraggingItem* initWithPasteboardWriter(QOObject* writer);
    // The writer.
    QOObject* item() const { return fItem.get(); }

    // In the source view's coordinates while the drag begins, in screen coordinates after.
    QORect draggingFrame() const { return fDraggingFrame; }
    void setDraggingFrame(QORect frame) { fDraggingFrame = frame; }
    // Sets the frame and one image component of the whole frame showing `contents` (an image);
    // the provider is dropped.
    void setDraggingFrame_contents(QORect frame, QOObject* contents);

    // Answers the image components (an array of QODraggingImageComponent) each time it is called.
    using ImageComponentsProvider = std::function<QOArray*()>;
    const ImageComponentsProvider& imageComponentsProvider() const { return fProvider; }
    void setImageComponentsProvider(ImageComponentsProvider provider);
    // The components now: the provider's answer, else the one set with the contents, else none
    // (an empty array). Autoreleased.
    QOArray* imageComponents();

protected:
    ~QODraggingItem() override;

private:
    QOStrong<QOObject> fItem;
    QORect fDraggingFrame{};
    ImageComponentsProvider fProvider;
    QOStrong<QOObject> fContents;
};

class QODraggingSession : public QOObject {
    QO_CLASS(QODraggingSession, QOObject)
public:
    QODraggingSession();

    // The drag's number, which the private drag framework keys on (Tessen.h); unique in the
    // process, never 0.
    QOInteger draggingSequenceNumber() const { return fSequenceNumber; }
    QODraggingFormation draggingFormation() const { return fFormation; }
    void setDraggingFormation(QODraggingFormation formation) { fFormation = formation; }
    bool animatesToStartingPositionsOnCancelOrFail() const { return fAnimatesBack; }
    void setAnimatesToStartingPositionsOnCancelOrFail(bool flag) { fAnimatesBack = flag; }
    // The drag's own pasteboard, holding each item's writer in order.
    QOPasteboard* draggingPasteboard() const { return fPasteboard.get(); }
    // Where the pointer is, in screen coordinates.
    QOPoint draggingLocation() const { return fLocation; }
    // The items in order (QODraggingItem).
    QOArray* draggingItems() const;
    // The source and its view, until the drag ended.
    QODraggingSource* draggingSource() const;
    QOView* sourceView() const { return fSourceView.get(); }
    QOWindow* sourceWindow() const;
    QOEvent* event() const { return fEvent.get(); }

    // Whether the drag ended, and with which operation (none until then).
    bool isEnded() const { return fState == State::Ended; }
    QODragOperation endedOperation() const { return fEndedOperation; }
    // The modifier flags of the drag's mouse-down and mouse-up, after the drag's mapping
    // (QODraggingModifierFlags); 0 before the up.
    QOEventModifierFlags mouseDownModifierFlags() const { return fDownFlags; }
    QOEventModifierFlags mouseUpModifierFlags() const { return fUpFlags; }

    // The source's mask for a context, with the modifier rule applied for the flags (after the
    // drag's mapping) unless the source ignores the modifier keys: Command alone keeps move and
    // generic, Option alone copy, both link.
    QODragOperation _operationMaskForContext_modifiers(QODraggingContext context, QOEventModifierFlags flags);
    // The source's own mask for a context, without modifiers (after the end: as it was then).
    QODragOperation _sourceMaskForContext(QODraggingContext context);

    // -- The drag running: in-process tracking, or the backend's reports (QODraggingBackend.h).
    // The session running now that this process began (null when none).
    static QODraggingSession* _current();
    // Hands an event of the application to the running session: left-mouse drags move it, the
    // left-mouse-up drops it, a flags change updates the destination, a left-mouse-down (its up
    // was lost) ends it with no operation. Answers whether the session took the event (the
    // window does not see it then).
    bool _handleEvent(QOEvent* event);
    // For a drag begun inside a view's own tracking loop: pulls the application's left-mouse and
    // flags-changed events in the event-tracking mode until the drag ends.
    void _trackUntilEnded();
    // Whether a window backend runs this drag (true) or the session tracks events itself.
    bool _isRunByBackend() const { return fRunByBackend; }

    // Made by QOView::beginDraggingSessionWithItems_event_source.
    static QODraggingSession* _beginOnView(QOView* view, QOArray* items, QOEvent* event,
                                           QODraggingSource* source);
    // The same over a pasteboard already written (a table's data source writes its rows on the
    // drag pasteboard): the session's pasteboard is that one, and the items give only the frames
    // and pictures (their writers, if any, are not written).
    static QODraggingSession* _beginOnView_pasteboard(QOView* view, QOArray* items, QOPasteboard* pasteboard,
                                                      QOEvent* event, QODraggingSource* source);
    // Whether the user cancelled the drag (Escape, or the window system's own cancel); read at
    // and after the end.
    bool _wasCancelledByUser() const { return fCancelledByUser; }
    // Moves and ends, in screen coordinates; called by the in-process tracking and by the backend.
    void _movedTo(QOPoint screenPoint);
    void _endedAt_operation(QOPoint screenPoint, QODragOperation operation, bool userCancelled = false);
    // Tells the source the drag began (once), before its first move or end.
    void _willBegin();

protected:
    ~QODraggingSession() override;

private:
    enum class State { Begun, Running, Ended };
    void trackMove(QOEvent* event);
    void trackDrop(QOEvent* event);

    QOInteger fSequenceNumber = 0;
    QODraggingFormation fFormation = QODraggingFormationDefault;
    bool fAnimatesBack = false;
    bool fRunByBackend = false;
    bool fCancelledByUser = false;
    State fState = State::Begun;
    QOStrong<QOPasteboard> fPasteboard;
    std::vector<QOStrong<QODraggingItem>> fItems;
    QOStrong<QOObject> fSourceObject;
    QODraggingSource* fSource = nullptr; // the protocol view of fSourceObject
    QOStrong<QOView> fSourceView;
    QOWeak<QOWindow> fSourceWindow;
    QOStrong<QOEvent> fEvent;
    QOPoint fLocation{};
    QODragOperation fEndedOperation = QODragOperationNone;
    QOEventModifierFlags fDownFlags = 0;
    QOEventModifierFlags fUpFlags = 0;
    QODragOperation fEndedMasks[2] = {QODragOperationNone, QODragOperationNone}; // outside, inside
    bool fEndedMasksKept = false;
};

// The modifier flags of a drag over this application's windows, from the flags the backend
// reports (its own mapping: the Control key as Command). Shift gives Command (move forced), the
// Control key Option (copy forced), both together both (aliases); Shift and Option themselves
// are left out, every other flag kept.
QOEventModifierFlags QODraggingModifierFlags(QOEventModifierFlags backendFlags);

// The modifier rule on a mask, for flags after the drag's mapping: Command alone keeps move and
// generic, Option alone copy, both link; no modifier keeps the mask.
QODragOperation QODragOperationMaskForModifiers(QODragOperation mask, QOEventModifierFlags dragFlags);
