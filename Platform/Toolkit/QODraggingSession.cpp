/*
 * Carries a drag out of one of this application's views from the begin call to its end. The begin
 * call builds the session, fills its pasteboard, registers a QODragState under the drag's number
 * and offers the drag to the installed runner. If the runner does not take it, _handleEvent turns
 * mouse events into trackMove and trackDrop, which let the state deal with the destination and
 * then report to the source. Both routes meet in _movedTo and _endedAt_operation, which guard the
 * order the source sees: one begin, then moves, then one end. The running session sits in a
 * process-wide slot that its end clears.
 */
#include "Platform/Toolkit/QODraggingSession.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/RunLoop/QOThread.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QODraggingBackend.h"
#include "Platform/Toolkit/QODraggingPrivate.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"

#include <vector>

QO_DEFINE_PROTOCOL(QODraggingSource, {"draggingSession:sourceOperationMaskForDraggingContext:"})

namespace {

// The session running now (immortal: it may still be set while the process exits).
QOStrong<QODraggingSession>& CurrentDraggingSession() {
    static auto* sCurrent = new QOStrong<QODraggingSession>();
    return *sCurrent;
}

// A plain pointer that owns nothing: whoever installs a runner keeps it alive until another one,
// or null, takes its place.
QODraggingRunner*& DraggingRunnerSlot() {
    static QODraggingRunner* sRunner = nullptr;
    return sRunner;
}

// The window of this application under a screen point, and the point in its base coordinates.
QOWindow* DragWindowUnderScreenPoint(QOPoint screen, QOPoint* outLocation) {
    // A number of 0 or less counts as no window. `outLocation` is written only when a window is
    // found, so the caller sets it beforehand.
    long number = QOWindow::windowNumberAtPoint_belowWindowWithWindowNumber(screen, 0);
    QOWindow* window = number > 0 && QOApp ? QOApp->windowWithWindowNumber(number) : nullptr;
    if (window) *outLocation = window->convertPointFromScreen(screen);
    return window;
}

// An event without a window of ours is taken to hold screen coordinates already, and its location
// is passed on unchanged.
QOPoint DragEventScreenPoint(QOEvent* event) {
    QOWindow* window =
        event->windowNumber() > 0 && QOApp ? QOApp->windowWithWindowNumber(event->windowNumber()) : nullptr;
    return window ? window->convertPointToScreen(event->locationInWindow()) : event->locationInWindow();
}

} // namespace

// Not to be applied twice: Shift becomes Command, and a second pass would turn that Command into
// Option. Session fields hold mapped flags, while QODragState's methods take the flags as the
// backend reported them.
QOEventModifierFlags QODraggingModifierFlags(QOEventModifierFlags backendFlags) {
    QOEventModifierFlags out =
        backendFlags & ~QOEventModifierFlags(QOEventModifierFlagShift | QOEventModifierFlagCommand |
                                             QOEventModifierFlagOption);
    // Both tests read `backendFlags`, not `out`; otherwise the Command just added for Shift would
    // add Option too, and a forced move would become a link.
    if (backendFlags & QOEventModifierFlagShift) out |= QOEventModifierFlagCommand;
    if (backendFlags & QOEventModifierFlagCommand) out |= QOEventModifierFlagOption;
    return out;
}

// For a mask of copy and move (1 + 16 = 17): Command gives 17 & 20 = 16, move; Option gives 17 & 1
// = 1, copy; both give 17 & 2 = 0, none. The rule only narrows the mask and never adds an
// operation the source did not allow.
QODragOperation QODragOperationMaskForModifiers(QODragOperation mask, QOEventModifierFlags dragFlags) {
    const bool command = dragFlags & QOEventModifierFlagCommand,
               option = dragFlags & QOEventModifierFlagOption;
    if (command && option) return mask & QODragOperationLink;
    if (command) return mask & (QODragOperationGeneric | QODragOperationMove);
    if (option) return mask & QODragOperationCopy;
    return mask;
}

// ---------------------------------------------------------------------------------------------
// Items

QO_DEFINE_CLASS(QODraggingItem, QOObject)
QO_END_CLASS

QODraggingItem::QODraggingItem() = default;
QODraggingItem::~QODraggingItem() = default;

QODraggingItem* QODraggingItem::initWithPasteboardWriter(QOObject* writer) {
    QOObject::init();
    fItem = writer;
    return this;
}

// Contents and provider exclude each other. imageComponents asks the provider first, so one left
// in place would hide the new contents.
void QODraggingItem::setDraggingFrame_contents(QORect frame, QOObject* contents) {
    fDraggingFrame = frame;
    fContents = contents;
    fProvider = nullptr;
}

// An empty provider clears the contents as well, which leaves the item with no picture.
void QODraggingItem::setImageComponentsProvider(ImageComponentsProvider provider) {
    fProvider = std::move(provider);
    fContents.reset();
}

// Never answers null: a provider that returns null counts as one with no components.
QOArray* QODraggingItem::imageComponents() {
    if (fProvider) {
        QOArray* components = fProvider();
        return components ? components : QOArray::array();
    }
    if (!fContents) return QOArray::array();
    QODraggingImageComponent* component =
        QODraggingImageComponent::draggingImageComponentWithKey(QODraggingImageComponentIconKey);
    component->setContents(fContents.get());
    // The component's frame is relative to the item, not to the view or screen: a dragging frame
    // at (30, 40) of 100 by 20 gives (0, 0) and 100 by 20.
    component->setFrame({{0, 0}, fDraggingFrame.size});
    return QOArray::arrayWithObject(component);
}

// ---------------------------------------------------------------------------------------------
// Sessions

QO_DEFINE_CLASS(QODraggingSession, QOObject)
QO_END_CLASS

QODraggingSession::QODraggingSession() = default;
QODraggingSession::~QODraggingSession() = default;

// The array is built for the call, but the items in it are the session's own, so a frame set on
// one of them changes the drag.
QOArray* QODraggingSession::draggingItems() const {
    std::vector<const QOObject*> objects;
    objects.reserve(fItems.size());
    for (const auto& item : fItems)
        objects.push_back(item.get());
    return QOArray::arrayWithObjects_count(objects.data(), objects.size());
}

// `fSource` is a bare pointer into `fSourceObject`, so it is handed out only while that strong
// reference is held. Null after the end, or when the drag began without a source.
QODraggingSource* QODraggingSession::draggingSource() const {
    return fSourceObject ? fSource : nullptr;
}

// Held weakly, so this can turn null in the middle of a drag; callers test it each time.
QOWindow* QODraggingSession::sourceWindow() const {
    return fSourceWindow.lock().get();
}

QODraggingSession* QODraggingSession::_current() {
    return CurrentDraggingSession().get();
}

QODraggingSession* QODraggingSession::_beginOnView(QOView* view, QOArray* items, QOEvent* event,
                                                   QODraggingSource* source) {
    return _beginOnView_pasteboard(view, items, nullptr, event, source);
}

// An earlier session is ended before the new one is built, so its source hears the end first. The
// pasteboard, screen frames, location and number are all set before the runner is handed the
// session.
QODraggingSession* QODraggingSession::_beginOnView_pasteboard(QOView* view, QOArray* items, QOPasteboard* pasteboard,
                                                              QOEvent* event, QODraggingSource* source) {
    QO_DEBUG_CHECK(QOIsMainThread(), "toolkit objects live on the main thread");
    // A session still running is over: it ends where it is, with no operation.
    if (QOStrong<QODraggingSession> previous = CurrentDraggingSession())
        if (!previous->isEnded()) previous->_endedAt_operation(previous->fLocation, QODragOperationNone);

    auto session = QOStrong<QODraggingSession>::Adopt(new QODraggingSession);
    session->QOObject::init();
    session->fSourceView = view;
    session->fSourceWindow.set(view ? view->window() : nullptr);
    session->fEvent = event;
    if (source) {
        session->fSourceObject = source->qoObject();
        session->fSource = source;
    }
    // Null entries and objects of other classes are skipped without a word; a null array gives a
    // drag with no items.
    const QOUInteger count = items ? items->count() : 0;
    for (QOUInteger i = 0; i < count; ++i)
        if (QOObject* item = items->objectAtIndex(i); item && item->isKindOfClass(QODraggingItem::Class()))
            session->fItems.emplace_back(static_cast<QODraggingItem*>(item));

    // The drag's own pasteboard, with each item's writer on it in order (or the one given).
    if (pasteboard) {
        session->fPasteboard = pasteboard;
    } else {
        session->fPasteboard = QOPasteboard::pasteboardWithUniqueName();
        std::vector<const QOObject*> writers;
        // Items without a writer are left out, so positions among the written objects can differ
        // from those in `fItems`: with writers on items 0 and 2 only, item 2 is the second object
        // written.
        for (const auto& item : session->fItems)
            if (item->item()) writers.push_back(item->item());
        session->fPasteboard->writeObjects(QOArray::arrayWithObjects_count(writers.data(), writers.size()));
    }

    // Frames go from the source view's coordinates to the screen's.
    QOWindow* window = session->sourceWindow();
    // The caller's own items are changed in place. An item used again for another drag needs its
    // frame set anew, or a screen rectangle would be converted as if it were in view coordinates.
    // Without a view or window the frames stay as given.
    for (const auto& item : session->fItems) {
        // As a rectangle: in a flipped view the frame's origin is its top, on the screen its bottom.
        const QORect frame = item->draggingFrame();
        if (view && window) item->setDraggingFrame(window->convertRectToScreen(view->convertRect_toView(frame, nullptr)));
    }
    // Without an event the location stays (0, 0) and the mouse-down flags stay 0.
    if (event) {
        session->fLocation = DragEventScreenPoint(event);
        session->fDownFlags = QODraggingModifierFlags(event->modifierFlags());
    }

    // The state registers itself under a number, which the session takes over here. Moves, the
    // drop and the end find the state again by that number.
    auto state = QOStrong<QODragState>::Adopt((new QODragState)->initWithSession(session));
    session->fSequenceNumber = state->draggingSequenceNumber();
    // Set before the runner is called: should the runner end the drag inside that call, the end
    // clears the slot, whereas setting it afterwards would leave an ended session as the current
    // one.
    CurrentDraggingSession() = session;
    if (QODraggingRunner* runner = DraggingRunnerSlot())
        session->fRunByBackend = runner->beginDraggingSession(session, window, event);
    // Tracked here: the offscreen backend keeps the drag's picture.
    if (!session->fRunByBackend)
        if (QOOffscreenBackend* offscreen = QOOffscreenBackend::Current()) offscreen->draggingSessionBegan(session.get());
    // The caller gets no reference of its own, and the slot lets go of the session at the end of
    // the drag. Code that needs it longer keeps a strong reference.
    return session.get();
}

QODragOperation QODraggingSession::_sourceMaskForContext(QODraggingContext context) {
    // Once the drag ended the source is gone, so the answer comes from the two masks saved then: 0
    // for outside, 1 for within.
    if (fEndedMasksKept) return fEndedMasks[context == QODraggingContextOutsideApplication ? 0 : 1];
    QODraggingSource* source = draggingSource();
    return source ? source->draggingSession_sourceOperationMaskForDraggingContext(this, context)
                  : QODragOperationNone;
}

// `flags` must already have gone through QODraggingModifierFlags. A source that ignores modifier
// keys gets its plain mask back.
QODragOperation QODraggingSession::_operationMaskForContext_modifiers(QODraggingContext context,
                                                                      QOEventModifierFlags flags) {
    const QODragOperation mask = _sourceMaskForContext(context);
    QODraggingSource* source = draggingSource();
    if (source && source->ignoreModifierKeysForDraggingSession(this)) return mask;
    return QODragOperationMaskForModifiers(mask, flags);
}

void QODraggingSession::_willBegin() {
    if (fState != State::Begun) return;
    // The state changes before the source is called, so a move or end made from inside that call
    // does not announce the begin again.
    fState = State::Running;
    QOStrong<QODraggingSession> keep(this);
    if (QODraggingSource* source = draggingSource())
        source->draggingSession_willBeginAtPoint(this, fLocation);
}

void QODraggingSession::_movedTo(QOPoint screenPoint) {
    if (isEnded()) return;
    _willBegin();
    // Set after _willBegin, which reports the old location. For a drag begun at (100, 100) and
    // first moved to (110, 100), the source hears the begin at (100, 100), then the move to (110,
    // 100).
    fLocation = screenPoint;
    QOStrong<QODraggingSession> keep(this);
    if (QODraggingSource* source = draggingSource()) source->draggingSession_movedToPoint(this, screenPoint);
}

// The first end wins: later calls return at once and leave the operation, location and cancel flag
// alone. An end that comes before any move still announces the begin first.
void QODraggingSession::_endedAt_operation(QOPoint screenPoint, QODragOperation operation, bool userCancelled) {
    if (isEnded()) return;
    _willBegin();
    // The slot's reference is dropped below and the source may drop its own when told, so this one
    // keeps the session alive to the last line.
    QOStrong<QODraggingSession> keep(this);
    fCancelledByUser = userCancelled;
    fLocation = screenPoint;
    // Marked ended before anything outside is called, so a destination or source that ends the
    // session again from its callback has no effect.
    fState = State::Ended;
    fEndedOperation = operation;
    // Cleared before the source hears the end, so _current() no longer answers this session by
    // then. The comparison leaves a different session in the slot untouched.
    if (CurrentDraggingSession().get() == this) CurrentDraggingSession().reset();
    if (QODragState* state = QODragState::Find(fSequenceNumber)) state->leave();
    if (QODraggingSource* source = draggingSource())
        source->draggingSession_endedAtPoint_operation(this, screenPoint, operation);
    // The drag is over: the source and its view are let go (the session may be kept longer); its
    // masks stay as they were for those who ask after the end.
    fEndedMasks[0] = _sourceMaskForContext(QODraggingContextOutsideApplication);
    fEndedMasks[1] = _sourceMaskForContext(QODraggingContextWithinApplication);
    // Raised only after both masks are read; any earlier and _sourceMaskForContext would answer
    // from the unfilled array instead of asking the source.
    fEndedMasksKept = true;
    fSource = nullptr;
    fSourceObject.reset();
    fSourceView.reset();
}

namespace {
// Whether a key-down is the Escape key.
bool DragEventIsEscape(QOEvent* event) {
    // Goes by the character, not a key code: exactly one character, and that one Escape (0x1B).
    QOString* chars = event ? event->charactersIgnoringModifiers() : nullptr;
    return chars && chars->length() == 1 && chars->characterAtIndex(0) == 0x1B;
}
} // namespace

bool QODraggingSession::_handleEvent(QOEvent* event) {
    // A drag the backend runs takes no events here, since its moves and end arrive through
    // QODraggingBackend; handling both would report them twice.
    if (!event || isEnded() || fRunByBackend) return false;
    switch (event->type()) {
    case QOEventTypeLeftMouseDown:
        // A press while the drag runs: its mouse-up was lost. The drag ends with nothing done and
        // the press goes on to its window.
        _endedAt_operation(fLocation, QODragOperationNone);
        return false;
    case QOEventTypeLeftMouseDragged:
        trackMove(event);
        return true;
    case QOEventTypeLeftMouseUp:
        trackDrop(event);
        return true;
    case QOEventTypeFlagsChanged:
        // The flags go in as reported. The event is not taken, so the window sees the modifier
        // change too.
        if (QODragState* state = QODragState::Find(fSequenceNumber))
            state->modifiersChanged(event->modifierFlags());
        return false;
    case QOEventTypeKeyDown:
        // Escape cancels the drag: it ends with nothing done, the destination hears it left, and
        // the mouse-up still to come is no drop.
        if (!DragEventIsEscape(event)) return false;
        // Null because the mouse-up has not come yet; trackDrop passes the real event.
        if (QOWindow* source = sourceWindow()) source->_mouseUpTakenByDrag(nullptr);
        _endedAt_operation(fLocation, QODragOperationNone, true);
        return true;
    default:
        return false;
    }
}

namespace {
// The pointer of a drag's event: its screen point (the current mouse location from now on), and
// the window under it with the point in that window's coordinates (null: none of ours).
QOWindow* DragEventWindow(QOEvent* event, QOPoint* screen, QOPoint* location) {
    *screen = DragEventScreenPoint(event);
    QOEventSetCurrentMouseLocation(screen->x, screen->y);
    *location = QOPoint{};
    return DragWindowUnderScreenPoint(*screen, location);
}
} // namespace

// The destination hears of the move before the source does. Until _movedTo runs at the end, the
// session's draggingLocation still gives the previous point.
void QODraggingSession::trackMove(QOEvent* event) {
    QOStrong<QODraggingSession> keep(this);
    _willBegin();
    QOPoint screen{}, location{};
    QOWindow* window = DragEventWindow(event, &screen, &location);
    if (QODragState* state = QODragState::Find(fSequenceNumber))
        state->moveTo(window, location, event->modifierFlags());
    _movedTo(screen);
}

void QODraggingSession::trackDrop(QOEvent* event) {
    QOStrong<QODraggingSession> keep(this);
    _willBegin();
    QOPoint screen{}, location{};
    QOWindow* window = DragEventWindow(event, &screen, &location);
    // Stored before the drop, so code running during the drop can already read the mouse-up flags.
    fUpFlags = QODraggingModifierFlags(event->modifierFlags());
    // Stays none when no state is found under the number; the drag then ends as if refused.
    QODragOperation operation = QODragOperationNone;
    if (QODragState* state = QODragState::Find(fSequenceNumber))
        operation = state->drop(window, location, event->modifierFlags());
    // The view that took the mouse-down does not see this up: the drag took it.
    if (QOWindow* source = sourceWindow()) source->_mouseUpTakenByDrag(event);
    // Comes after the drop because the source is told the operation that was carried out, and
    // because ending also makes the state leave its destination.
    _endedAt_operation(screen, operation);
}

void QODraggingSession::_trackUntilEnded() {
    QOStrong<QODraggingSession> keep(this);
    // Keys other than Escape typed during the drag go on after it, in their order.
    std::vector<QOStrong<QOEvent>> heldKeys;
    // Returns at once for a drag the backend runs. Otherwise it blocks the caller until an event
    // ends the drag or the loop is stopped.
    while (!isEnded() && !fRunByBackend && QOApp) {
        QOEvent* next = QOApp->nextEventMatchingMask_untilDate_inMode_dequeue(
            QOEventMaskLeftMouseUp | QOEventMaskLeftMouseDragged | QOEventMaskFlagsChanged | QOEventMaskKeyDown,
            kQODistantFuture, kQOEventTrackingRunLoopMode, true);
        if (!next) {
            // The loop was stopped without a mouse-up: the drag ends with nothing done.
            _endedAt_operation(fLocation, QODragOperationNone);
            break;
        }
        if (next->type() == QOEventTypeKeyDown && !DragEventIsEscape(next)) {
            // Held here rather than posted back now, since the next pull would only fetch the same
            // key again.
            heldKeys.emplace_back(next);
            continue;
        }
        // Sent as any event: the application hands it to this session.
        QOApp->sendEvent(next);
    }
    // Walked backwards because each key goes to the front of the queue: A, B, C are posted as C,
    // B, A and come out as A, B, C, ahead of events still waiting.
    for (auto it = heldKeys.rbegin(); it != heldKeys.rend(); ++it)
        if (QOApp) QOApp->postEvent_atStart(it->get(), true);
}

// ---------------------------------------------------------------------------------------------
// The backend's side

void QODraggingBackend::setRunner(QODraggingRunner* runner) {
    // Null takes the runner away. The change affects sessions begun later; one already running
    // keeps the route chosen at its begin.
    DraggingRunnerSlot() = runner;
}

QODraggingRunner* QODraggingBackend::runner() {
    return DraggingRunnerSlot();
}

void QODraggingBackend::sessionMovedTo(QODraggingSession* session, QOPoint screenPoint) {
    if (session) session->_movedTo(screenPoint);
}

void QODraggingBackend::sessionEndedAt(QODraggingSession* session, QOPoint screenPoint,
                                       QODragOperation operation, bool userCancelled) {
    // A late or repeated report does no harm, as an ended session ignores it.
    if (session) session->_endedAt_operation(screenPoint, operation, userCancelled);
}

// The source's mask without the modifier rule; a null session allows nothing.
QODragOperation QODraggingBackend::sessionOperationMask(QODraggingSession* session, bool withinApplication) {
    return session ? session->_sourceMaskForContext(withinApplication ? QODraggingContextWithinApplication
                                                                      : QODraggingContextOutsideApplication)
                   : QODragOperationNone;
}

// ---------------------------------------------------------------------------------------------
// Views

QODraggingSession* QOView::beginDraggingSessionWithItems_event_source(QOArray* items, QOEvent* event,
                                                                      QODraggingSource* source) {
    return QODraggingSession::_beginOnView(this, items, event, source);
}
