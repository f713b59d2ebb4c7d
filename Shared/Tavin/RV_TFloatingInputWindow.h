// The floating input window: the one process-wide panel in which an input method composes text
// for type-select. Browser views hand every key-down to it first (preProcessedByInputMethod); while
// the input method composes, the panel shows the marked text and consumes the keys; when the
// composition ends the panel hides, remembers its frame (top-left-origin screen coordinates, in
// the "_RXInputMethodLocation" preference) and hands the finished text to the view's delegate.
// Keys that need no composition are given back unconsumed. The panel never takes the keyboard
// focus from the browser. A switch of input source abandons a composition.
//
// Key repeats: when an event carries its window-system record, a repeat sets the boolean 'iPAH'
// on it (the window backend attaches the record to the events it makes). Events made without one,
// such as synthesised ones, get nothing.
//
// Main thread only; the shared controller is made under a lock.
#pragma once

#include "Platform/Toolkit/QOPanel.h"
#include "Platform/Toolkit/QOTextView.h"
#include "Platform/Toolkit/QOViewController.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"

class QOEvent;

class TFloatingInputWindowDelegateProtocol : public virtual QOProtocol {
    QO_PROTOCOL(TFloatingInputWindowDelegateProtocol)
public:
    // The finished text and the timestamp (seconds) of the key that finished it. The answer is
    // not used.
    virtual bool handleUnicodeTextInput_atTime(QOString* text, double timestamp) = 0;
};

// The parameter set on a repeated key's window-system record.
inline constexpr uint32_t kFloatingInputRepeatParameter = 0x69504148; // 'iPAH'
// The panel's height when it has no stored place.
inline constexpr double kFloatingInputDefaultHeight = 20;

class RV_TFloatingInputView : public QOTextView {
    QO_CLASS(RV_TFloatingInputView, QOTextView)
public:
    // The platform's list plus "__QOUsesFloatingInputWindow".
    QOArray* validAttributesForMarkedText() const override;

protected:
    ~RV_TFloatingInputView() override = default;
};

class RV_TFloatingInputWindow : public QOPanel {
    QO_CLASS(RV_TFloatingInputWindow, QOPanel)
public:
    // At the stored place, constrained to the screen that holds most of it; without a stored
    // place (or with one on no screen) a strip 20 points high along the bottom of the primary
    // screen's visible frame.
    RV_TFloatingInputWindow* init();

    // Whether the key was consumed (see the header comment).
    bool preProcessedByInputMethod_forDelegate(QOEvent* event,
                                               TFloatingInputWindowDelegateProtocol* delegate);
    QOString* text() const;
    void setText(QOString* text);
    QOTextInputContext* inputContext() const override;
    RV_TFloatingInputView* floatingInputView() const { return _floatingInputView.get(); }

    bool canBecomeKeyWindow() const override { return false; }
    bool canBecomeMainWindow() const override { return false; }

    // The frame the panel takes at creation.
    static QORect InitialFrame();

protected:
    ~RV_TFloatingInputWindow() override = default;

    TQORef<RV_TFloatingInputView> _floatingInputView;
};

class RV_TFloatingInputWindowController : public QOWindowController, public QOWindowDelegate {
    QO_CLASS(RV_TFloatingInputWindowController, QOWindowController)
public:
    // The shared controller, made with its panel on the first call (and again after the panel
    // was closed).
    static RV_TFloatingInputWindowController* singleton();
    // Tests: the shared controller without making one.
    static RV_TFloatingInputWindowController* _sharedControllerIfAny();

    // The window controller's own initialiser with the panel, then the watch of input-source
    // switches.
    RV_TFloatingInputWindowController* _initWithWindow(RV_TFloatingInputWindow* window);
    // The panel (the window controller's window).
    RV_TFloatingInputWindow* window() const { return qo_cast<RV_TFloatingInputWindow>(windowIfLoaded()); }

    bool preProcessedByInputMethod_forDelegate(QOEvent* event,
                                               TFloatingInputWindowDelegateProtocol* delegate);
    // The panel's input context: browser views answer it as their own.
    QOTextInputContext* inputContext() const;

    // The panel closes: its text empties and the shared controller is dropped.
    void windowWillClose(QONotification* notification) override;

protected:
    ~RV_TFloatingInputWindowController() override = default;
    void dealloc() override;

    TNotificationCenterObserver _keyboardInputSourceChangedObserver;
};
