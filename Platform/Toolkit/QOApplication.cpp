/*
 * Queues events and routes them to windows, finds the targets of actions, and keeps the window
 * order, the activation state and the modal sessions of the application. A posted event is sent by
 * a block on the main run loop, unless a loop is waiting in waitForEvent, which then takes events
 * from the queue itself. sendEvent picks the window, and a drag, a modal session or a popover can
 * withhold the event from it. Modal sessions nest, and the innermost one decides which windows get
 * key and mouse input.
 */
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QODraggingSession.h"

#include "Platform/Toolkit/QOGestureRecognizer.h"
#include "Platform/Toolkit/QOPopover.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QOLog.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/RunLoop/QOThread.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/Toolkit/QOAppearance.h"
#include "Platform/Toolkit/QOBackend.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOToolTipWindow.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOViewController.h"
#include "Platform/Toolkit/QOWindow.h"

#include "Platform/Toolkit/QOMenu.h"

#include <algorithm>
#include <unordered_set>

QO_DEFINE_PROTOCOL(QOApplicationDelegate, {})

QO_DEFINE_CLASS(QOApplication, QOResponder)
QO_METHOD(hide, "hide:")
QO_METHOD(unhide, "unhide:")
QO_METHOD(terminate, "terminate:")
QO_METHOD(stop, "stop:")
QO_READONLY_PROPERTY("appearance", appearance)
QO_READONLY_PROPERTY("effectiveAppearance", effectiveAppearance)
QO_END_CLASS

namespace {
QOLogRef ToolkitLog() {
    static QOLogRef const sLog = QOLogCreate("com.meridane.RovanKit", "Toolkit");
    return sLog;
}

// Observers hear the notification first, then the delegate gets the same object. The delegate is
// read after posting, so a change made by an observer already counts.
void PostApp(QOApplication* app, const QOString* name, const char* delegateSelector) {
    QONotification* note = QONotification::notificationWithName_object(name, app);
    QONotificationCenter::defaultCenter()->postNotification(note);
    QOObject* delegate = app->delegate();
    QOSel sel(delegateSelector);
    if (delegate && delegate->respondsToSelector(sel)) delegate->performSelector_withObject(sel, note);
}

// Whether `window` is `modal` or belongs to it (a sheet or child window of it).
bool BelongsTo(QOWindow* window, QOWindow* modal) {
    // The walk prefers the sheet parent to the parent window at every step: a sheet on a child
    // window of `modal` goes from sheet to child to `modal` and answers true.
    for (QOWindow* w = window; w; w = w->sheetParent() ? w->sheetParent() : w->parentWindow())
        if (w == modal) return true;
    return false;
}
} // namespace

QOApplication* QOApplication::sharedApplication() {
    static QOApplication* const sApp = [] {
        QOApplication* app = new QOApplication;
        app->makeImmortal();
        return app;
    }();
    return sApp;
}

QOApplication::QOApplication() = default;

QOApplication::~QOApplication() {}

QOObject* QOApplication::delegate() const {
    // The application does not keep its delegate alive, and the pointer returned carries no
    // ownership either.
    return fDelegate.lock().get();
}

void QOApplication::setDelegate(QOObject* delegate) {
    fDelegate = delegate;
}

// -- The event queue.

void QOApplication::postEvent_atStart(QOEvent* event, bool atStart) {
    if (!event) return;
    if (atStart)
        fQueue.emplace_front(event);
    else
        fQueue.emplace_back(event);
    wakeWaitingLoops();
    if (fWaitingModes.empty()) scheduleQueueDispatch();
}

void QOApplication::scheduleQueueDispatch() {
    // Several posts share one block: three events posted before it runs are all sent by the same
    // pass.
    if (fDispatchScheduled) return;
    fDispatchScheduled = true;
    QORunLoop::mainRunLoop()->performInModes([this] { dispatchQueuedEvents(); },
                                             QORunLoopModes(kQODefaultRunLoopMode));
}

void QOApplication::dispatchQueuedEvents() {
    // Cleared before anything is sent, so that later posts can schedule a new block.
    fDispatchScheduled = false;
    // A loop that starts while an event is sent takes the rest of the queue itself.
    while (fWaitingModes.empty() && !fQueue.empty()) {
        QOAutoreleasePool pool;
        // The event is taken off the queue before it is sent, because its handlers may post,
        // discard or wait for events.
        QOStrong<QOEvent> event = std::move(fQueue.front());
        fQueue.pop_front();
        sendEvent(event);
    }
}

// A waiting loop sleeps inside the run loop in its own mode. The empty block, queued in the common
// modes and every waiting mode, makes that sleep return so that the loop searches the queue again
// or notices its stop flag.
void QOApplication::wakeWaitingLoops() {
    QORunLoopModes modes = QORunLoopModes::Common();
    for (const char* mode : fWaitingModes)
        modes.add(mode);
    QORunLoop::mainRunLoop()->performInModes([] {}, modes);
}

// Takes the first queued event that matches the mask and sleeps in the run loop between searches.
// The search comes before the tests for stop and expiry, so an expiration in the past looks
// through the queue without sleeping, and a matching event is returned even if the stop flag is
// set. Stop or expiry gives null. With `dequeue` false the event stays queued, and the next call
// can find it again.
QOEvent* QOApplication::waitForEvent(QOEventMask mask, QOTimeInterval expiration, const char* mode,
                                     bool dequeue, const bool* stopFlag) {
    QO_DEBUG_CHECK(QOIsMainThread(), "toolkit objects live on the main thread");
    if (!mode) mode = kQODefaultRunLoopMode;
    // While this list is not empty, posting schedules no dispatch block and dispatchQueuedEvents
    // sends nothing, so the queue belongs to the waiting loops.
    fWaitingModes.push_back(mode);
    QOStrong<QOEvent> found;
    for (;;) {
        for (auto it = fQueue.begin(); it != fQueue.end();) {
            if (mask & QOEventMaskFromType((*it)->type())) {
                found = *it;
                if (dequeue) fQueue.erase(it);
                break;
            }
            // While a gesture recognizer follows the click, its pressure events are not held
            // behind the loop's mouse-up: they are sent in order (sending may change the queue).
            if ((*it)->type() == QOEventTypePressure && QOGestureRecognizer::_isFollowingClick()) {
                QOStrong<QOEvent> pressure = *it;
                fQueue.erase(it);
                sendEvent(pressure.get());
                // The search starts over, since sending may have invalidated every iterator.
                it = fQueue.begin();
                continue;
            }
            ++it;
        }
        if (found && dequeue) QOGestureRecognizer::_applicationDidDequeueEvent(found.get());
        if (found) break;
        if (stopFlag && *stopFlag) break;
        if (QOClockNow() >= expiration) break;
        QORunLoop::mainRunLoop()->runMode_beforeDate(mode, expiration);
    }
    fWaitingModes.pop_back();
    // What the last waiting loop left queued is the application's to send.
    if (fWaitingModes.empty() && !fQueue.empty()) scheduleQueueDispatch();
    if (!found) return nullptr;
    // The reference passes to the autorelease pool: the caller gets a borrowed pointer and must
    // retain it to use it after the pool drains.
    return static_cast<QOEvent*>(found.detach()->autorelease());
}

QOEvent* QOApplication::nextEventMatchingMask_untilDate_inMode_dequeue(QOEventMask mask,
                                                                       QOTimeInterval expiration,
                                                                       const char* mode, bool dequeue) {
    return waitForEvent(mask, expiration, mode, dequeue, nullptr);
}

void QOApplication::discardEventsMatchingMask_beforeEvent(QOEventMask mask, QOEvent* lastEvent) {
    for (auto it = fQueue.begin(); it != fQueue.end();) {
        // Only events ahead of `lastEvent` are dropped, and that event itself stays. When it is
        // null or not in the queue, the whole queue is filtered.
        if (lastEvent && it->get() == lastEvent) break;
        if (mask & QOEventMaskFromType((*it)->type()))
            it = fQueue.erase(it);
        else
            ++it;
    }
}

// -- Routing.

void QOApplication::sendEvent(QOEvent* event) {
    if (!event) return;
    QO_DEBUG_CHECK(QOIsMainThread(), "toolkit objects live on the main thread");
    QOStrong<QOEvent> keep(event);
    // Calls nest, since a handler may run a modal loop that sends further events. Restoring the
    // saved value makes the outer event current again when the inner call returns.
    QOEvent* previous = fCurrentEvent;
    fCurrentEvent = event;

    QOEventType type = event->type();
    QOToolTips::NoteEvent(event); // tips on screen show on rest and hide on input
    QOWindow* window = nullptr;
    bool isKey = type == QOEventTypeKeyDown || type == QOEventTypeKeyUp || type == QOEventTypeFlagsChanged;
    if (isKey || QOEventTypeIsMouse(type) || type == QOEventTypeMouseEntered ||
        type == QOEventTypeMouseExited)
        QOEventSetCurrentModifierFlags(event->modifierFlags() & QOEventModifierFlagDeviceIndependentMask);
    // A drag this application runs on its own takes the gesture's drags and mouse-up.
    if (QODraggingSession* drag = QODraggingSession::_current(); drag && drag->_handleEvent(event)) {
        fCurrentEvent = previous;
        return;
    }
    if (isKey) {
        // Key events go to the key window, whatever window number they carry.
        window = fKeyWindow;
    } else {
        window = event->windowNumber() > 0 ? windowWithWindowNumber(event->windowNumber()) : nullptr;
        if (QOEventTypeIsMouse(type)) {
            // Without a window the event's location is taken as a screen point already.
            QOPoint screen =
                window ? window->convertPointToScreen(event->locationInWindow()) : event->locationInWindow();
            QOEventSetCurrentMouseLocation(screen.x, screen.y);
            // A mouse event numbered 0 is given to the window under the pointer. The window gets a
            // copy that carries its own number and a location in its own coordinates, and `keep`
            // then owns that copy until the call ends.
            if (!window && event->windowNumber() == 0) {
                long number = QOWindow::windowNumberAtPoint_belowWindowWithWindowNumber(screen, 0);
                if (QOWindow* under = number ? windowWithWindowNumber(number) : nullptr) {
                    QOEvent* routed =
                        event->_copyWithWindowNumber_location(number, under->convertPointFromScreen(screen));
                    fCurrentEvent = routed;
                    keep = QOStrong<QOEvent>::Adopt(routed);
                    event = routed;
                    window = under;
                }
            }
        }
    }
    if (window && !fModalSessions.empty() && (isKey || QOEventTypeIsMouse(type))) {
        QOWindow* modal = fModalSessions.back()->window;
        // Sheets and child windows of the modal window still get input; for other windows the
        // event is dropped.
        if (modal && !BelongsTo(window, modal)) window = nullptr;
    }
    // Shown popovers see each mouse-down first; the one that closes a popover goes no further.
    if (QOEventTypeIsMouse(type) && QOPopover::_offerMouseDown(event, window)) window = nullptr;
    if (window) window->sendEvent(event);
    fCurrentEvent = previous;
}

// -- Actions.

QOObject* QOApplication::chainTargetFromWindow(QOWindow* window, QOSel action) {
    if (!window) return nullptr;
    std::unordered_set<QOObject*> seen;
    for (QOResponder* r = window->firstResponder(); r && seen.insert(r).second; r = r->nextResponder())
        if (QOObject* t = QOResponderTargetForSelector(r, action)) return t;
    if (seen.insert(window).second)
        if (QOObject* t = QOResponderTargetForSelector(window, action)) return t;
    if (QOObject* delegate = window->_delegateObject(); delegate && seen.insert(delegate).second)
        if (QOObject* t = QOResponderTargetForSelector(delegate, action)) return t;
    if (QOObject* controller = window->windowController()) {
        if (seen.insert(controller).second)
            if (QOObject* t = QOResponderTargetForSelector(controller, action)) return t;
    }
    return nullptr;
}

QOObject* QOApplication::targetForAction_to_from(QOSel action, QOObject* target, QOObject*) {
    if (!action) return nullptr;
    // A given target is the only candidate; if it yields nothing, the responder chains are not
    // tried.
    if (target) return QOResponderTargetForSelector(target, action);
    if (QOObject* t = chainTargetFromWindow(fKeyWindow, action)) return t;
    // When one window is both key and main, its chain has just been searched.
    if (fMainWindow != fKeyWindow)
        if (QOObject* t = chainTargetFromWindow(fMainWindow, action)) return t;
    if (QOObject* t = QOResponderTargetForSelector(this, action)) return t;
    if (QOObject* d = delegate())
        if (QOObject* t = QOResponderTargetForSelector(d, action)) return t;
    return nullptr;
}

QOObject* QOApplication::targetForAction(QOSel action) {
    return targetForAction_to_from(action, nullptr, nullptr);
}

bool QOApplication::sendAction_to_from(QOSel action, QOObject* target, QOObject* sender) {
    QOObject* t = targetForAction_to_from(action, target, sender);
    if (!t) return false;
    // The action may release its own target, so a reference is held during the call.
    QOStrong<QOObject> keep(t);
    t->performSelector_withObject(action, sender);
    return true;
}

bool QOApplication::tryToPerform_with(QOSel action, QOObject* object) {
    if (QOResponder::tryToPerform_with(action, object)) return true;
    if (QOObject* d = delegate())
        if (QOObject* t = QOResponderTargetForSelector(d, action)) {
            t->performSelector_withObject(action, object);
            return true;
        }
    return false;
}

// -- Windows.

QOArray* QOApplication::windows() const {
    QOMutableArray* list = QOMutableArray::mutableArray();
    for (QOWindow* w : fOrdered)
        list->addObject(w);
    for (QOWindow* w : fAllWindows)
        if (std::find(fOrdered.begin(), fOrdered.end(), w) == fOrdered.end()) list->addObject(w);
    return list;
}

QOWindow* QOApplication::keyWindow() const {
    return fKeyWindow;
}

QOWindow* QOApplication::mainWindow() const {
    return fMainWindow;
}

QOWindow* QOApplication::windowWithWindowNumber(long windowNumber) const {
    if (windowNumber <= 0) return nullptr;
    for (QOWindow* w : fAllWindows)
        if (w->windowNumber() == windowNumber) return w;
    return nullptr;
}

void QOApplication::_windowDidInit(QOWindow* window) {
    fAllWindows.push_back(window);
}

void QOApplication::_windowWillDealloc(QOWindow* window) {
    // This list does not keep windows alive, so a window has to leave it before its memory goes.
    // The key and main pointers are cleared for the same reason.
    fAllWindows.erase(std::remove(fAllWindows.begin(), fAllWindows.end(), window), fAllWindows.end());
    if (fKeyWindow == window) fKeyWindow = nullptr;
    if (fMainWindow == window) fMainWindow = nullptr;
    for (ModalSession* s : fModalSessions)
        if (s->window == window) s->window = nullptr;
}

// Keeps fOrdered front to back, with higher levels first. If the levels are 3, 0, 0, a window of
// level 0 ordered above without a relative window skips the 3 and lands at index 1, in front of
// its level; ordered below, it lands at index 3, behind it. A relative window counts only if it is
// listed and has the same level.
void QOApplication::_windowDidOrder(QOWindow* window, long place, QOWindow* relativeTo) {
    QOStrong<QOWindow> keep(window); // the list's reference may be the only one
    auto it = std::find(fOrdered.begin(), fOrdered.end(), window);
    // Removing the old place first keeps a window from being listed twice, and it is all that
    // ordering out needs.
    if (it != fOrdered.end()) fOrdered.erase(it);
    if (place == QOWindowOut) return;
    QOWindowLevel level = window->level();
    size_t index = 0;
    auto rel = relativeTo ? std::find(fOrdered.begin(), fOrdered.end(), relativeTo) : fOrdered.end();
    if (rel != fOrdered.end() && (*rel)->level() == level) {
        index = size_t(rel - fOrdered.begin()) + (place == QOWindowBelow ? 1 : 0);
    } else if (place == QOWindowAbove) {
        while (index < fOrdered.size() && fOrdered[index]->level() > level)
            index++;
    } else {
        while (index < fOrdered.size() && fOrdered[index]->level() >= level)
            index++;
    }
    fOrdered.emplace(fOrdered.begin() + long(index), window);
}

void QOApplication::_setKeyWindow(QOWindow* window) {
    fKeyWindow = window;
}

void QOApplication::_setMainWindow(QOWindow* window) {
    fMainWindow = window;
}

void QOApplication::_resetForTesting() {
    fKeyWindow = nullptr;
    fMainWindow = nullptr;
    fQueue.clear();
    fBeepCount = 0;
    fActive = false;
    fHidden = false;
    fPreventWindowOrdering = false;
    fFullKeyboardAccess = false;
}

// -- Activation.

void QOApplication::activateIgnoringOtherApps(bool) {
    fPreventWindowOrdering = false;
    // Hidden windows come back before the notification goes out, so its observers find them
    // ordered in.
    if (fHidden) unhide(nullptr);
    if (fActive) return;
    fActive = true;
    PostApp(this, QOApplicationDidBecomeActiveNotification, "applicationDidBecomeActive:");
}

void QOApplication::deactivate() {
    if (!fActive) return;
    fActive = false;
    // Ordering a window out changes fOrdered, so the loop runs over a copy, which also keeps the
    // windows alive.
    std::vector<QOStrong<QOWindow>> ordered = fOrdered;
    for (QOWindow* w : ordered)
        if (w->hidesOnDeactivate()) w->orderOut(nullptr);
    PostApp(this, QOApplicationDidResignActiveNotification, "applicationDidResignActive:");
}

void QOApplication::hide(QOObject*) {
    if (fHidden) return;
    fHidden = true;
    std::vector<QOStrong<QOWindow>> ordered = fOrdered;
    // These strong references keep the windows alive while they are in no order list.
    fHiddenWindows = ordered;
    // Back to front, so that unhiding in the same order restores the stacking.
    std::reverse(fHiddenWindows.begin(), fHiddenWindows.end());
    for (QOWindow* w : ordered)
        w->orderOut(nullptr);
    QONotificationCenter::defaultCenter()->postNotificationName_object(QOApplicationDidHideNotification,
                                                                       this);
    deactivate();
}

void QOApplication::unhide(QOObject*) {
    if (!fHidden) return;
    fHidden = false;
    std::vector<QOStrong<QOWindow>> hidden = std::move(fHiddenWindows);
    fHiddenWindows.clear();
    // For windows 1, 2, 3 from front to back the list holds 3, 2, 1. Each goes in front of the one
    // before, so window 1 ends up in front again.
    for (QOWindow* w : hidden)
        w->orderFront(nullptr);
}

void QOApplication::terminate(QOObject*) {
    // The notification goes out before the loop is asked to stop. If run is not active, stop does
    // nothing and the notification is the only effect.
    PostApp(this, QOApplicationWillTerminateNotification, "applicationWillTerminate:");
    stop(nullptr);
}

void QOApplication::run() {
    QO_DEBUG_CHECK(QOIsMainThread(), "toolkit objects live on the main thread");
    if (fRunning) return;
    fRunning = true;
    fStopRequested = false;
    if (!fQueue.empty() && fWaitingModes.empty()) scheduleQueueDispatch();
    while (!fStopRequested) {
        // One pool for each pass, so autoreleased objects do not pile up for the life of the
        // application.
        QOAutoreleasePool pool;
        QORunLoop::mainRunLoop()->runMode_beforeDate(kQODefaultRunLoopMode, kQODistantFuture);
    }
    fRunning = false;
    fStopRequested = false;
}

void QOApplication::stop(QOObject*) {
    if (!fRunning) return;
    // The flag is set before the wake-up; without the wake-up the loop could go on sleeping and
    // not see the flag.
    fStopRequested = true;
    QORunLoop::mainRunLoop()->wakeUp();
}

namespace {
// A text of the toolkit's string table.
QOString* ToolkitText(const char* key) {
    // The key is also passed as the value, the text to use when the table has no entry.
    QOString* k = QOString::stringWithUTF8String(key);
    return QOBundle::bundleForClass(QOApplication::Class())
        ->localizedStringForKey_value_table(k, k, QOSTR("Toolkit"));
}
} // namespace

QOMenu* QOApplication::installStandardMainMenu() {
    QOStrong<QOMenu> menu = QOStrong<QOMenu>::Adopt((new QOMenu)->initWithTitle(QOSTR("")));
    struct Entry {
        const char* title;
        const char* action;
        const char* key;
    };
    // Redo answers both Command-Shift-Z and Command-Y, as on Linux desktops.
    const Entry entries[] = {
        {"MenuQuit", "terminate:", "q"},      {"MenuClose", "performClose:", "w"},
        {"MenuUndo", "undo:", "z"},           {"MenuRedo", "redo:", "Z"},
        {"MenuRedo", "redo:", "y"},           {"MenuCut", "cut:", "x"},
        {"MenuCopy", "copy:", "c"},           {"MenuPaste", "paste:", "v"},
        {"MenuSelectAll", "selectAll:", "a"},
    };
    for (const Entry& e : entries)
        menu->addItemWithTitle_action_keyEquivalent(ToolkitText(e.title), QOSel(e.action),
                                                    QOString::stringWithUTF8String(e.key));
    // setMainMenu takes its own reference, so the pointer returned outlives the local one, until
    // another main menu is set.
    setMainMenu(menu);
    return menu;
}

void QOApplication::beep() {
    fBeepCount++;
    QOLogInfo(ToolkitLog(), "beep");
    QOBackend::Current()->beep();
}

// -- Appearance.

QOUserInterfaceLayoutDirection QOApplication::userInterfaceLayoutDirection() const {
    return QOApplicationUserInterfaceLayoutDirection();
}

QOAppearance* QOApplication::effectiveAppearance() const {
    return fAppearance ? fAppearance.get() : QOAppearance::appearanceNamed(QOAppearanceNameLight);
}

void QOApplication::setAppearance(QOAppearance* appearance) {
    if (appearance == fAppearance.get()) return;
    std::vector<QOObject*> owners{this};
    std::vector<QOView*> views;
    for (QOWindow* w : fAllWindows) {
        // A window with an appearance of its own does not inherit from the application, so neither
        // it nor its views are collected.
        if (w->appearance()) continue;
        owners.push_back(w);
        QOView::_collectAppearanceInheritors(w->contentView(), false, views);
    }
    willChangeValueForKey(QOSTR("appearance"));
    // The assignment is handed over as a function, so the helper can put it between its own steps
    // for the owners and views. It also falls between the will and did notifications for the key.
    QOView::_changeEffectiveAppearance(
        owners, views, [this] { return effectiveAppearance(); }, [&] { fAppearance = appearance; });
    didChangeValueForKey(QOSTR("appearance"));
    QOBackend::Current()->appearanceDidChange();
}

// -- Menus.

void QOApplication::setMainMenu(QOMenu* menu) {
    fMainMenu = menu;
}

bool QOApplication::_performMenuKeyEquivalent(QOEvent* event) {
    QOObject* menu = fMainMenu.get();
    QOSel sel("performKeyEquivalent:");
    if (menu && menu->respondsToSelector(sel)) {
        // The chosen item may replace the main menu; this reference keeps the old one alive until
        // the call returns.
        QOStrong<QOObject> keep(menu);
        return menu->performSelector_withObject(sel, event).asBool();
    }
    return false;
}

// -- Modal sessions.

QOModalResponse QOApplication::runModalForWindow(QOWindow* window) {
    QO_DEBUG_CHECK(QOIsMainThread(), "toolkit objects live on the main thread");
    if (!window) return QOModalResponseAbort;
    QOStrong<QOWindow> keep(window);
    ModalSession session{window, false, QOModalResponseStop};
    // The session is listed before the window is shown, so the modal rules already apply while it
    // becomes key.
    fModalSessions.push_back(&session);
    window->makeKeyAndOrderFront(nullptr);
    QOBackend::Current()->setSurfaceModal(window, true);
    while (!session.stopped) {
        QOAutoreleasePool pool;
        QOEvent* event =
            waitForEvent(QOEventMaskAny, kQODistantFuture, kQOModalPanelRunLoopMode, true, &session.stopped);
        // A null event means that the stop flag ended the wait; the loop condition then finishes
        // the session.
        if (event) sendEvent(event);
    }
    fModalSessions.erase(std::remove(fModalSessions.begin(), fModalSessions.end(), &session),
                         fModalSessions.end());
    QOBackend::Current()->setSurfaceModal(window, false);
    return session.code;
}

// Ends the innermost session only. A second call before that session's loop has returned changes
// nothing, so the first code stands.
void QOApplication::stopModalWithCode(QOModalResponse code) {
    if (fModalSessions.empty()) return;
    ModalSession* session = fModalSessions.back();
    if (session->stopped) return;
    session->stopped = true;
    session->code = code;
    // No event comes with the stop, so the sleeping loop has to be woken to see it.
    wakeWaitingLoops();
}

bool QOApplication::_windowTakesModalEvents(QOWindow* window) const {
    return fModalSessions.empty() || BelongsTo(window, fModalSessions.back()->window);
}

QOWindow* QOApplication::modalWindow() const {
    return fModalSessions.empty() ? nullptr : fModalSessions.back()->window;
}
