/*
 * Lets an input method compose text in a shared panel on behalf of another view, one key event at
 * a time. A key passes from the controller to the panel and on to the text view's input context;
 * comparing the marked text before and after tells whether a composition goes on, has just ended
 * or did not take place. On a false answer the caller handles the key itself. Controller and panel
 * are created together under a lock, and closing the panel drops the shared controller, so the
 * next request builds a fresh pair.
 */
#include "Shared/Tavin/RV_TFloatingInputWindow.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOScreen.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOTextInput.h"
#include "Shared/DisplayUtils.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/Tavin/RV_TScreen.h"
#include "Shared/Tavin/TConstraintUtils.h"

#include <mutex>

namespace {

using RegistryID = RV_TUserDefaults::RegistryID;
constexpr RegistryID kInputMethodLocationID = RegistryID(270);
// Read as nothing stored. All four numbers must match, so a stored panel at (-1, -1) sized 300 by
// 20 still counts as a place.
constexpr QORect kNoStoredLocation{{-1, -1}, {-1, -1}};
constexpr QOEventModifierFlags kCommandModifier = 0x100000;

bool SameRect(const QORect& a, const QORect& b) {
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
           a.size.height == b.size.height;
}

// Not recursive, and held while the panel and controller are built: their initialisers must not
// call back into singleton().
std::mutex gInputWindowControllerLock;

// The shared controller; never destroyed, so no teardown order at exit matters.
TQORef<RV_TFloatingInputWindowController>& SharedController() {
    static auto* shared = new TQORef<RV_TFloatingInputWindowController>();
    return *shared;
}

} // namespace

QO_DEFINE_PROTOCOL(TFloatingInputWindowDelegateProtocol, {"handleUnicodeTextInput:atTime:"})

// -- RV_TFloatingInputView ------------------------------------------------------------------------

QO_DEFINE_CLASS(RV_TFloatingInputView, QOTextView)
QO_END_CLASS

QOArray* RV_TFloatingInputView::validAttributesForMarkedText() const {
    // The platform's list may be null; the attribute is then offered in an array of its own.
    QOArray* platform = QOTextView::validAttributesForMarkedText();
    return platform ? platform->arrayByAddingObject(QOUsesFloatingInputWindowAttributeName)
                    : QOArray::arrayWithObject(QOUsesFloatingInputWindowAttributeName);
}

// -- RV_TFloatingInputWindow ----------------------------------------------------------------------

QO_DEFINE_CLASS(RV_TFloatingInputWindow, QOPanel)
QO_END_CLASS

QORect RV_TFloatingInputWindow::InitialFrame() {
    const QORect stored = RV_TUserDefaults::rectForRegID(kInputMethodLocationID);
    if (!SameRect(stored, kNoStoredLocation)) {
        // Saving the frame uses the same flip, so the two have to undo each other, or the panel
        // would move each time it is restored.
        const QORect frame = DisplayUtils::FlipVertical(stored);
        // A place on no screen (a monitor since removed) would keep the composition where no one
        // sees it: the default strip serves instead.
        if (RV_TScreen::greatestAreaScreenForRect(frame)) return frame;
    }
    QOScreen* primary = RV_TScreen::primaryScreen();
    // Screen coordinates grow upwards, so cutting the height keeps the bottom edge: a visible
    // frame at (0, 40) of 1440 by 860 gives a strip at (0, 40) of 1440 by 20. Without a primary
    // screen the strip has no width.
    QORect frame = primary ? primary->visibleFrame() : QORect{};
    frame.size.height = kFloatingInputDefaultHeight;
    return frame;
}

RV_TFloatingInputWindow* RV_TFloatingInputWindow::init() {
    QORect frame = InitialFrame();
    if (!QOPanel::initWithContentRect_styleMask_backing_defer(frame, QOWindowStyleMask(0x1F),
                                                              QOBackingStoreBuffered, true))
        return nullptr;
    if (QOScreen* screen = RV_TScreen::greatestAreaScreenForRect(frame)) {
        // The initialiser took the rectangle as a content rectangle, but what gets saved is
        // frame(), the whole window. Setting it again as a frame keeps a stored panel from growing
        // by the window's border at each restore.
        frame = constrainFrameRect_toScreen(frame, screen);
        setFrame_display(frame, false);
    }
    // Read after the frame is settled, so both views start at the final content size.
    const QORect content = contentView()->frame();
    _floatingInputView =
        AdoptQORef(static_cast<RV_TFloatingInputView*>((new RV_TFloatingInputView)->initWithFrame(content)));
    TQORef<QOScrollView> scroll =
        AdoptQORef(static_cast<QOScrollView*>((new QOScrollView)->initWithFrame(content)));
    // Constraints derived from the autoresizing mask would otherwise fix the frame and conflict
    // with those added below.
    scroll->setTranslatesAutoresizingMaskIntoConstraints(false);
    scroll->heightAnchor()
        ->constraintGreaterThanOrEqualToConstant(kFloatingInputDefaultHeight)
        ->setActive(true);
    contentView()->addSubview(scroll.get());
    // The scroll view must already be in the content view here, since a constraint between two
    // views needs a common ancestor.
    ResizeWithSuperview(scroll.get(), TString("floating input"), 15);
    scroll->setDocumentView(_floatingInputView.get());
    setFloatingPanel(true);
    return this;
}

QOString* RV_TFloatingInputWindow::text() const {
    return _floatingInputView ? _floatingInputView->string() : nullptr;
}

void RV_TFloatingInputWindow::setText(QOString* text) {
    if (_floatingInputView) _floatingInputView->setString(text ? text : QOString::emptyString());
}

QOTextInputContext* RV_TFloatingInputWindow::inputContext() const {
    return _floatingInputView ? _floatingInputView->inputContext() : nullptr;
}

// Three outcomes follow once the input context has handled the key. Marked text present: still
// composing, consumed. Marked text gone: the composition ended, consumed. None before or after:
// the key merely typed into the hidden view, so that text is discarded and false returned. With a
// plain layout, typing "a" takes the last path and the caller gets the "a" to handle itself.
bool RV_TFloatingInputWindow::preProcessedByInputMethod_forDelegate(
    QOEvent* event, TFloatingInputWindowDelegateProtocol* delegate) {
    if (!event) return false;
    // Command shortcuts and dead keys go back before the input method sees them, even in the
    // middle of a composition.
    if ((event->modifierFlags() & kCommandModifier) || event->isDeadKey()) return false;
    if (QONativeEvent* native = event->_nativeEvent())
        if (event->isARepeat()) native->setBoolValue_forParameter(true, kFloatingInputRepeatParameter);
    RV_TFloatingInputView* view = _floatingInputView.get();
    if (!view) return false;
    // The delegate called below may close the panel or let go of its controller, while this method
    // still uses the panel afterwards.
    TQORef<RV_TFloatingInputWindow> keep(this);
    // Must be read before handleEvent, which can end the composition and remove the marked text.
    const bool wasComposing = view->hasMarkedText();
    QOTextInputContext* context = view->inputContext();
    if (!context || !context->handleEvent(event)) return false;
    if (view->hasMarkedText()) {
        QOString* characters = event->characters();
        if (characters && characters->length()) orderFront(nullptr);
        return true;
    }
    if (wasComposing) {
        // Saved when a composition ends, so a panel the user dragged elsewhere is restored there
        // by InitialFrame.
        RV_TUserDefaults::setRect_forRegID(DisplayUtils::FlipVertical(frame()), kInputMethodLocationID);
        orderOut(nullptr);
        QOString* finished = text();
        if (finished && finished->length() && delegate) {
            // A copy, so the delegate's text stays as it was even if the panel's text changes
            // during the call.
            TQORef<QOString> delivered = AdoptQORef(finished->copyString());
            delegate->handleUnicodeTextInput_atTime(delivered.get(), event->timestamp());
        }
        // Runs also when nothing was delivered; leftover text would otherwise come before the next
        // composition's. A composition that ended empty still consumes its key.
        setText(nullptr);
        return true;
    }
    setText(nullptr);
    return false;
}

// -- RV_TFloatingInputWindowController ------------------------------------------------------------

QO_DEFINE_CLASS(RV_TFloatingInputWindowController, QOWindowController)
QO_ADOPTS(QOWindowDelegate)
QO_METHOD(windowWillClose, "windowWillClose:")
QO_END_CLASS

RV_TFloatingInputWindowController* RV_TFloatingInputWindowController::singleton() {
    std::lock_guard<std::mutex> lock(gInputWindowControllerLock);
    TQORef<RV_TFloatingInputWindowController>& shared = SharedController();
    if (!shared) {
        TQORef<RV_TFloatingInputWindow> panel = AdoptQORef((new RV_TFloatingInputWindow)->init());
        shared = AdoptQORef((new RV_TFloatingInputWindowController)->_initWithWindow(panel.get()));
        // This link is what brings windowWillClose to the controller. The pointer returned below
        // is not retained for the caller, who must hold it to use it after the panel closes.
        panel->setDelegate(shared.get());
    }
    return shared.get();
}

RV_TFloatingInputWindowController* RV_TFloatingInputWindowController::_sharedControllerIfAny() {
    std::lock_guard<std::mutex> lock(gInputWindowControllerLock);
    return SharedController().get();
}

RV_TFloatingInputWindowController*
RV_TFloatingInputWindowController::_initWithWindow(RV_TFloatingInputWindow* window) {
    if (!initWithWindow(window)) return nullptr;
    // The observer is a member of the controller, so a strong capture would form a cycle and keep
    // dealloc from running.
    TQOWeakPtr<RV_TFloatingInputWindowController> weakSelf(this);
    _keyboardInputSourceChangedObserver.StartObservingPriv(
        TNotificationCenterObserver::CreateObserverGlue(rstd::unique_function<void()>([weakSelf] {
            TQORef<RV_TFloatingInputWindowController> self = weakSelf.LockRef();
            if (!self || !self->window()) return;
            // The unfinished text is dropped here without reaching a delegate.
            self->window()->setText(nullptr);
            self->window()->orderOut(nullptr);
        })),
        TString(QOTextInputContextKeyboardSelectionDidChangeNotification), nullptr);
    return this;
}

bool RV_TFloatingInputWindowController::preProcessedByInputMethod_forDelegate(
    QOEvent* event, TFloatingInputWindowDelegateProtocol* delegate) {
    RV_TFloatingInputWindow* panel = window();
    // Without a panel the key counts as not consumed, so the caller handles it.
    return panel && panel->preProcessedByInputMethod_forDelegate(event, delegate);
}

QOTextInputContext* RV_TFloatingInputWindowController::inputContext() const {
    RV_TFloatingInputWindow* panel = window();
    return panel ? panel->inputContext() : nullptr;
}

void RV_TFloatingInputWindowController::windowWillClose(QONotification*) {
    if (RV_TFloatingInputWindow* panel = window()) panel->setText(nullptr);
    // Main thread, without the lock. The controller outlives the close notification: it goes
    // when the current pool drains.
    TQORef<RV_TFloatingInputWindowController>& shared = SharedController();
    // A controller that is no longer the shared one must not drop its successor.
    if (shared.get() == this) {
        Autorelease(Retain(this));
        shared = nullptr;
    }
}

void RV_TFloatingInputWindowController::dealloc() {
    if (RV_TFloatingInputWindow* panel = window()) {
        // Cleared before close(), which would otherwise send windowWillClose to a controller
        // already being torn down.
        panel->setDelegate(nullptr);
        panel->close();
    }
    _keyboardInputSourceChangedObserver.StopObserving();
    QOWindowController::dealloc();
}
