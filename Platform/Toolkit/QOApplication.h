// The application object: the event queue, event routing to windows, the action lookup along
// the responder chain, the window list, activation, appearance and modal sessions.
//
// One per process, made by QOApplication::sharedApplication() (QOApp). Main thread only.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOLayoutDirection.h"
#include "Platform/Toolkit/QOResponder.h"

#include <deque>
#include <vector>

class QOAppearance;
class QOArray;
class QOMenu;
class QONotification;
class QOWindow;

inline QOString* const QOApplicationDidBecomeActiveNotification =
    QOSTR("QOApplicationDidBecomeActiveNotification");
inline QOString* const QOApplicationDidResignActiveNotification =
    QOSTR("QOApplicationDidResignActiveNotification");
inline QOString* const QOApplicationWillTerminateNotification =
    QOSTR("QOApplicationWillTerminateNotification");
inline QOString* const QOApplicationDidHideNotification = QOSTR("QOApplicationDidHideNotification");
// Posted when the screen list changed (the backend reported new monitors).
inline QOString* const QOApplicationDidChangeScreenParametersNotification =
    QOSTR("QOApplicationDidChangeScreenParametersNotification");

// Answers of modal sessions and sheets.
using QOModalResponse = long;
enum : QOModalResponse {
    QOModalResponseCancel = 0,
    QOModalResponseOK = 1,
    QOModalResponseStop = -1000,
    QOModalResponseAbort = -1001,
    QOModalResponseContinue = -1002,
};

// The application's delegate: optional methods, sent when it answers them.
class QOApplicationDelegate : public virtual QOProtocol {
    QO_PROTOCOL(QOApplicationDelegate)
public:
    virtual void applicationDidBecomeActive(QONotification*) {}
    virtual void applicationDidResignActive(QONotification*) {}
    virtual void applicationWillTerminate(QONotification*) {}
};

class QOApplication : public QOResponder {
    QO_CLASS(QOApplication, QOResponder)
public:
    // The one application object (made on first use; immortal). Main thread.
    static QOApplication* sharedApplication();
    // Out of line, so that the members' holders need only declarations here.
    QOApplication();

    // The delegate (not retained): it is asked for actions after the application.
    QOObject* delegate() const;
    void setDelegate(QOObject* delegate);

    // -- The event queue. Events are taken in the order they were posted (an event posted at the
    // start goes first). While no event loop waits (nextEventMatchingMask, a modal session), the
    // application itself sends the queued events, one by one, from the main run loop in the
    // default mode: a backend posts every event, and a loop that an event starts (a control's
    // mouse tracking) takes the events posted after it.
    void postEvent_atStart(QOEvent* event, bool atStart);
    // The first queued event whose type is in `mask`, or null when none comes before
    // `expiration` (a date on the clock; kQODistantFuture waits without limit, a past date only
    // looks). While waiting the main run loop runs in `mode`, so timers and performs of that mode
    // are served (a nested tracking or modal loop). With `dequeue` the event is removed from the
    // queue. The answer is autoreleased.
    QOEvent* nextEventMatchingMask_untilDate_inMode_dequeue(QOEventMask mask, QOTimeInterval expiration,
                                                            const char* mode, bool dequeue);
    // Removes the queued events in `mask`: all of them when `lastEvent` is null, else those
    // queued before `lastEvent`.
    void discardEventsMatchingMask_beforeEvent(QOEventMask mask, QOEvent* lastEvent);
    // The number of queued events (for tests).
    size_t _queuedEventCount() const { return fQueue.size(); }

    // Routes an event: to the window with its number (key events to the key window), keeping
    // the mouse location and modifier state current. currentEvent is the event while it is sent.
    virtual void sendEvent(QOEvent* event);
    QOEvent* currentEvent() const { return fCurrentEvent; }

    // -- Actions. A null target looks along the responder chain: the key window's first
    // responder up to the key window, its delegate and window controller; then the main window
    // likewise; then the application and its delegate. Answers whether the action was sent.
    virtual bool sendAction_to_from(QOSel action, QOObject* target, QOObject* sender);
    // The object that would receive the action (the target itself when it answers, else the
    // chain's first answerer), or null.
    virtual QOObject* targetForAction_to_from(QOSel action, QOObject* target, QOObject* sender);
    QOObject* targetForAction(QOSel action);
    bool tryToPerform_with(QOSel action, QOObject* object) override;

    // -- Windows.
    // Every window of the application (autoreleased array), front to back for visible ones.
    QOArray* windows() const;
    QOWindow* keyWindow() const;
    QOWindow* mainWindow() const;
    QOWindow* windowWithWindowNumber(long windowNumber) const;
    // The visible windows, front to back (the application holds them).
    const std::vector<QOStrong<QOWindow>>& _orderedWindows() const { return fOrdered; }

    // -- Activation.
    void activateIgnoringOtherApps(bool flag);
    bool isActive() const { return fActive; }
    void deactivate();
    void hide(QOObject* sender);
    bool isHidden() const { return fHidden; }
    void unhide(QOObject* sender);
    // Posts the will-terminate notification; a run of the main loop (run) then ends, so the host
    // returns from main normally.
    void terminate(QOObject* sender);
    // Runs the main run loop in the default mode until stop: or terminate:. Queued events are
    // sent as they come (the application's own dispatch), nested loops run inside it.
    void run();
    // Ends the run after the current event; does nothing when not running.
    void stop(QOObject* sender);
    bool isRunning() const { return fRunning; }
    // A main menu for hosts (never drawn) whose key equivalents go along the responder chain:
    // Quit (Command-Q, terminate:), Close (Command-W, performClose:), Undo (Command-Z), Redo
    // (Command-Shift-Z and Command-Y), Cut, Copy, Paste and Select All (Command-X, C, V, A).
    // It becomes the main menu; answers it (borrowed).
    QOMenu* installStandardMainMenu();
    // While set, a click in an inactive application does not bring its window forward.
    void preventWindowOrdering() { fPreventWindowOrdering = true; }
    bool _windowOrderingPrevented() const { return fPreventWindowOrdering; }
    // Full keyboard access: while on, buttons and segmented controls take the keyboard focus
    // too (the key view loop reaches them and they carry the focus ring); otherwise only the
    // controls that take text do. Off until the host turns it on.
    bool isFullKeyboardAccessEnabled() const { return fFullKeyboardAccess; }
    void setFullKeyboardAccessEnabled(bool flag) { fFullKeyboardAccess = flag; }

    // -- Sound. No sound is played: each beep is logged and counted.
    void beep();
    long _beepCount() const { return fBeepCount; }
    void _resetBeepCount() { fBeepCount = 0; }

    // -- Appearance and direction.
    QOUserInterfaceLayoutDirection userInterfaceLayoutDirection() const;
    QOAppearance* appearance() const { return fAppearance.get(); }
    // Observable ("appearance" and "effectiveAppearance"); windows and views that inherit it
    // announce their effective appearance too.
    void setAppearance(QOAppearance* appearance);
    // The appearance in use: the one set, else light. Never null.
    QOAppearance* effectiveAppearance() const;

    // -- Menus.
    QOMenu* mainMenu() const { return fMainMenu.get(); }
    void setMainMenu(QOMenu* menu);
    // Offers a key event to the main menu's key equivalents; answers whether one took it.
    bool _performMenuKeyEquivalent(QOEvent* event);

    // -- Modal sessions: runs a nested loop in the modal-panel mode, taking and sending queued
    // events, until stopModal/stopModalWithCode/abortModal. Answers the code.
    QOModalResponse runModalForWindow(QOWindow* window);
    void stopModal() { stopModalWithCode(QOModalResponseStop); }
    void stopModalWithCode(QOModalResponse code);
    void abortModal() { stopModalWithCode(QOModalResponseAbort); }
    // The window of the innermost modal session, or null.
    QOWindow* modalWindow() const;
    // Whether the window takes events now: no modal session runs, or it is the session's window
    // or belongs to it (a sheet or child window of it).
    bool _windowTakesModalEvents(QOWindow* window) const;

    // -- Layer for windows.
    void _windowDidInit(QOWindow* window);
    void _windowWillDealloc(QOWindow* window);
    void _windowDidOrder(QOWindow* window, long place, QOWindow* relativeTo); // 1 above, -1 below, 0 out
    void _setKeyWindow(QOWindow* window);
    void _setMainWindow(QOWindow* window);
    // Test support: forget the key and main windows, close nothing.
    void _resetForTesting();

protected:
    ~QOApplication() override;

private:
    QOObject* chainTargetFromWindow(QOWindow* window, QOSel action);
    void wakeWaitingLoops();
    // Sends the queued events in the default mode while no loop waits for them.
    void scheduleQueueDispatch();
    void dispatchQueuedEvents();

    QOWeak<QOObject> fDelegate;
    std::deque<QOStrong<QOEvent>> fQueue;
    QOEvent* fCurrentEvent = nullptr; // borrowed: held by sendEvent while it is sent
    // Every live window, in creation order; borrowed (a window leaves the list as it goes).
    std::vector<QOWindow*> fAllWindows;
    std::vector<QOStrong<QOWindow>> fOrdered; // the visible windows, front to back
    QOWindow* fKeyWindow = nullptr;           // borrowed, like the list of all windows
    QOWindow* fMainWindow = nullptr;
    bool fActive = false;
    bool fHidden = false;
    bool fPreventWindowOrdering = false;
    bool fFullKeyboardAccess = false;
    long fBeepCount = 0;
    QOStrong<QOAppearance> fAppearance;
    QOStrong<QOMenu> fMainMenu;
    struct ModalSession {
        QOWindow* window;
        bool stopped;
        QOModalResponse code;
    };
    std::vector<ModalSession*> fModalSessions; // innermost last
    QOEvent* waitForEvent(QOEventMask mask, QOTimeInterval expiration, const char* mode, bool dequeue,
                          const bool* stopFlag);
    std::vector<QOStrong<QOWindow>> fHiddenWindows; // while the application is hidden
    std::vector<const char*> fWaitingModes;
    bool fDispatchScheduled = false;
    bool fRunning = false;
    bool fStopRequested = false;
};

// The shared application.
#define QOApp (QOApplication::sharedApplication())
