/*
 * Carries events, commands and queries along a chain of responders, each handing on what it
 * doesn't take. Events climb by virtual calls, while actions and commands climb by selector, with
 * QOResponderTargetForSelector deciding at each link who performs them. Key input enters through
 * interpretKeyEvents, which turns it into commands or text for the same chain. At the end of the
 * chain, an unhandled event goes to noResponderFor, a command beeps and text is dropped.
 */
#include "Platform/Toolkit/QOResponder.h"

#include "Platform/Toolkit/QOTouchStrip.h"

#include "Platform/Toolkit/QOWindow.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOKeyBindings.h"

#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOMenuItem.h"

QO_DEFINE_PROTOCOL(QOValidatedUserInterfaceItem, {"action", "tag"})

QO_DEFINE_CLASS(QOResponder, QOObject)
QO_METHOD(acceptsFirstResponder, "acceptsFirstResponder")
QO_METHOD(makeTivra, "makeTivra")
QO_METHOD(tivra, "tivra")
QO_METHOD(setTivra, "setTivra:")
QO_METHOD(becomeFirstResponder, "becomeFirstResponder")
QO_METHOD(resignFirstResponder, "resignFirstResponder")
QO_METHOD(tryToPerform_with, "tryToPerform:with:")
QO_METHOD(performKeyEquivalent, "performKeyEquivalent:")
QO_METHOD(mouseDown, "mouseDown:")
QO_METHOD(rightMouseDown, "rightMouseDown:")
QO_METHOD(otherMouseDown, "otherMouseDown:")
QO_METHOD(mouseUp, "mouseUp:")
QO_METHOD(rightMouseUp, "rightMouseUp:")
QO_METHOD(otherMouseUp, "otherMouseUp:")
QO_METHOD(mouseDragged, "mouseDragged:")
QO_METHOD(rightMouseDragged, "rightMouseDragged:")
QO_METHOD(otherMouseDragged, "otherMouseDragged:")
QO_METHOD(mouseMoved, "mouseMoved:")
QO_METHOD(mouseEntered, "mouseEntered:")
QO_METHOD(mouseExited, "mouseExited:")
QO_METHOD(keyDown, "keyDown:")
QO_METHOD(keyUp, "keyUp:")
QO_METHOD(flagsChanged, "flagsChanged:")
QO_METHOD(scrollWheel, "scrollWheel:")
QO_METHOD(cursorUpdate, "cursorUpdate:")
QO_METHOD(pressureChangeWithEvent, "pressureChangeWithEvent:")
QO_METHOD(noResponderFor, "noResponderFor:")
QO_METHOD(interpretKeyEvents, "interpretKeyEvents:")
QO_METHOD(doCommandBySelector, "doCommandBySelector:")
QO_METHOD(insertText, "insertText:")
QO_METHOD(validateMenuItem, "validateMenuItem:")
QO_METHOD(validateUserInterfaceItem, "validateUserInterfaceItem:")
QO_METHOD(awakeFromNib, "awakeFromNib")
QO_END_CLASS

QOResponder::QOResponder() = default;

// Destroyed here, where the includes above supply the full types of the menu and the touch strip
// that the holders release.
QOResponder::~QOResponder() = default;

QOObject* QOResponder::forwardingTargetForSelector(QOSel) const {
    return nullptr;
}

QOObject* QOResponderTargetForSelector(QOObject* object, QOSel selector) {
    if (!object || !selector) return nullptr;
    if (object->respondsToSelector(selector)) return object;
    QOObject* fwd = object->forwardingTargetForSelector(selector);
    if (fwd && fwd != object && fwd->respondsToSelector(selector)) return fwd;
    return nullptr;
}

bool QOResponder::tryToPerform_with(QOSel action, QOObject* object) {
    if (QOObject* target = QOResponderTargetForSelector(this, action)) {
        target->performSelector_withObject(action, object);
        return true;
    }
    // The call is virtual, so an override further up has its say, and the answer returns through
    // every link. The chain must not loop back on itself, or an action nobody takes would recurse
    // without end.
    return fNextResponder ? fNextResponder->tryToPerform_with(action, object) : false;
}

bool QOResponder::performKeyEquivalent(QOEvent*) {
    return false;
}

// An override that doesn't call on stops the event at its link. Only a responder without a next
// one reports it, and the string must match the member, because noResponderFor decides by that
// selector.
#define QO_PASS_ALONG(member, selector)                                                                      \
    void QOResponder::member(QOEvent* event) {                                                               \
        if (fNextResponder)                                                                                  \
            fNextResponder->member(event);                                                                   \
        else                                                                                                 \
            noResponderFor(QOSel(selector));                                                                 \
    }

QO_PASS_ALONG(mouseDown, "mouseDown:")
QO_PASS_ALONG(rightMouseDown, "rightMouseDown:")
QO_PASS_ALONG(otherMouseDown, "otherMouseDown:")
QO_PASS_ALONG(mouseUp, "mouseUp:")
QO_PASS_ALONG(rightMouseUp, "rightMouseUp:")
QO_PASS_ALONG(otherMouseUp, "otherMouseUp:")
QO_PASS_ALONG(mouseDragged, "mouseDragged:")
QO_PASS_ALONG(rightMouseDragged, "rightMouseDragged:")
QO_PASS_ALONG(otherMouseDragged, "otherMouseDragged:")
QO_PASS_ALONG(mouseMoved, "mouseMoved:")
QO_PASS_ALONG(mouseEntered, "mouseEntered:")
QO_PASS_ALONG(mouseExited, "mouseExited:")
QO_PASS_ALONG(keyDown, "keyDown:")
QO_PASS_ALONG(keyUp, "keyUp:")
QO_PASS_ALONG(flagsChanged, "flagsChanged:")
QO_PASS_ALONG(scrollWheel, "scrollWheel:")
QO_PASS_ALONG(cursorUpdate, "cursorUpdate:")
QO_PASS_ALONG(pressureChangeWithEvent, "pressureChangeWithEvent:")

#undef QO_PASS_ALONG

void QOResponder::noResponderFor(QOSel eventSelector) {
    // Other events end here without a sound.
    if (eventSelector != QOSel("keyDown:")) return;
    // A key nobody took is offered to the key window's views as a key equivalent first (a
    // button whose key equivalent is Return or Escape answers it); Command and Control keys
    // were offered before the responders saw them.
    QOEvent* event = QOApp->currentEvent();
    QOWindow* key = QOApp->keyWindow();
    // Only the selector arrives here, so the event comes from the application, and its type is
    // checked because the current event need not be the one that climbed the chain. Without a key
    // window, or with Command or Control held, the key goes straight to the beep.
    if (event && key && event->type() == QOEventTypeKeyDown &&
        !(event->modifierFlags() & (QOEventModifierFlagCommand | QOEventModifierFlagControl))) {
        // A key equivalent may close the window, so it is held until the call returns.
        QOStrong<QOWindow> keep(key);
        if (key->performKeyEquivalent(event)) return;
    }
    QOApp->beep();
}

void QOResponder::interpretKeyEvents(QOArray* events) {
    if (!events) return;
    for (QOObject* o : *events) {
        // Null elements and other objects are skipped, which is what makes the cast below valid.
        if (!o || !o->isKindOfClass(QOEvent::Class())) continue;
        QOEvent* event = static_cast<QOEvent*>(o);
        if (event->type() != QOEventTypeKeyDown) continue;
        const QOKeyBinding binding = QOKeyBindingForEvent(event);
        // A binding of neither kind sends nothing and doesn't beep; the loop goes on with the next
        // event.
        if (binding.kind == QOKeyBinding::kCommand)
            doCommandBySelector(binding.command);
        else if (binding.kind == QOKeyBinding::kText)
            insertText(event->characters());
    }
}

// Climbs as tryToPerform_with does, but answers nothing: the last responder beeps where the other
// would answer false. The performer gets a null argument, so it can't count on a sender.
void QOResponder::doCommandBySelector(QOSel selector) {
    if (QOObject* target = QOResponderTargetForSelector(this, selector)) {
        target->performSelector_withObject(selector, static_cast<QOObject*>(nullptr));
        return;
    }
    if (fNextResponder)
        fNextResponder->doCommandBySelector(selector);
    else
        QOApp->beep();
}

void QOResponder::insertText(QOObject* text) {
    // Unlike a command, text that reaches the end of the chain disappears without a beep.
    if (fNextResponder) fNextResponder->insertText(text);
}

void QOResponder::setMenu(QOMenu* menu) {
    // The holder keeps the menu alive while it is set; null lets it go.
    fMenu = menu;
}

QOUndoManager* QOResponder::undoManager() const {
    // Climbs until an override answers. Callers must be ready for null, which is what a chain
    // without an undo manager gives.
    return fNextResponder ? fNextResponder->undoManager() : nullptr;
}

bool QOResponder::validateMenuItem(QOMenuItem*) {
    return true;
}

bool QOResponder::validateUserInterfaceItem(QOValidatedUserInterfaceItem*) {
    return true;
}

QOTouchStrip* QOResponder::tivra() {
    // Later calls get the strip kept here. A null from makeTivra isn't remembered, so makeTivra is
    // asked again on each call until it answers a strip.
    if (!fTivra) fTivra = makeTivra();
    return fTivra.get();
}

void QOResponder::setTivra(QOTouchStrip* strip) {
    // Setting null empties the holder, and the next tivra() asks makeTivra again.
    fTivra = strip;
}
