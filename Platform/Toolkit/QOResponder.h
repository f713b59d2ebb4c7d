// Responders: the objects that take events and actions (views, windows, controllers, the
// application), linked by nextResponder into the responder chain.
//
// Every handler and action is a registered selector, so respondsToSelector, performSelector and
// the application's action lookup see them. An event handler that the receiver does not handle
// passes the event to the next responder; a key-down that reaches the end of the chain beeps.
#pragma once

#include "Platform/Object/QOObject.h"

class QOArray;
class QOEvent;
class QOMenu;
class QOMenuItem;
class QOString;
class QOTextInputContext;
class QOTouchStrip;
class QOUndoManager;

// An item that can be enabled or disabled by its target (menu items, toolbar items, buttons).
class QOValidatedUserInterfaceItem : public virtual QOProtocol {
    QO_PROTOCOL(QOValidatedUserInterfaceItem)
public:
    virtual QOSel action() const = 0;
    virtual long tag() const = 0;
};

class QOResponder : public QOObject {
    QO_CLASS(QOResponder, QOObject)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOResponder();
    QOResponder* init() { return this; }

    // The next responder (a back-pointer: the chain is owned by the view tree and the windows).
    QOResponder* nextResponder() const { return fNextResponder; }
    virtual void setNextResponder(QOResponder* responder) { fNextResponder = responder; }

    // -- First responder status.
    virtual bool acceptsFirstResponder() { return false; }
    virtual bool becomeFirstResponder() { return true; }
    virtual bool resignFirstResponder() { return true; }

    // Performs `action` with `object` when this responder (or its forwarding target) answers it;
    // otherwise asks the next responder. Answers whether some responder performed it.
    virtual bool tryToPerform_with(QOSel action, QOObject* object);
    // The object that answers `selector` in place of this one: null here (QOObject's member,
    // which every perform by selector asks too).
    QOObject* forwardingTargetForSelector(QOSel selector) const override;
    // Key equivalents: answers whether the event was handled (default: false).
    virtual bool performKeyEquivalent(QOEvent* event);

    // -- Event handlers. Each passes the event to the next responder; keyDown at the end of the
    // chain ends in noResponderFor, which beeps.
    virtual void mouseDown(QOEvent* event);
    virtual void rightMouseDown(QOEvent* event);
    virtual void otherMouseDown(QOEvent* event);
    virtual void mouseUp(QOEvent* event);
    virtual void rightMouseUp(QOEvent* event);
    virtual void otherMouseUp(QOEvent* event);
    virtual void mouseDragged(QOEvent* event);
    virtual void rightMouseDragged(QOEvent* event);
    virtual void otherMouseDragged(QOEvent* event);
    virtual void mouseMoved(QOEvent* event);
    virtual void mouseEntered(QOEvent* event);
    virtual void mouseExited(QOEvent* event);
    virtual void keyDown(QOEvent* event);
    virtual void keyUp(QOEvent* event);
    virtual void flagsChanged(QOEvent* event);
    virtual void scrollWheel(QOEvent* event);
    virtual void cursorUpdate(QOEvent* event);
    virtual void pressureChangeWithEvent(QOEvent* event);
    // Called when no responder handled an event-handling message: beeps for keyDown:.
    virtual void noResponderFor(QOSel eventSelector);

    // -- Key bindings. Maps each key-down event to text input or a command through the key
    // binding table (QOKeyBindings.h: Return insertNewline:, Tab insertTab:, Escape
    // cancelOperation:, the arrows' moves, the deletions, Command-X cut:, ...) and sends it through
    // insertText / doCommandBySelector. Keys without a binding that make no text are neither.
    virtual void interpretKeyEvents(QOArray* events);
    // Performs the command when this responder answers it, else passes it along the chain; a
    // command nobody answers beeps.
    virtual void doCommandBySelector(QOSel selector);
    // Text input: passes to the next responder (text views override it).
    virtual void insertText(QOObject* text);
    // The responder's link to the input method: none here (text views answer their own).
    virtual QOTextInputContext* inputContext() const { return nullptr; }

    // -- Menus, undo, validation.
    virtual QOMenu* menu() const { return fMenu.get(); }
    virtual void setMenu(QOMenu* menu);
    // The undo manager of the nearest responder that has one, or null.
    virtual QOUndoManager* undoManager() const;
    // Whether the item should be enabled (the default: true). Registered, so validation finds it.
    virtual bool validateMenuItem(QOMenuItem* item);
    virtual bool validateUserInterfaceItem(QOValidatedUserInterfaceItem* item);

    // Sent once the object and the objects built with it are connected (by a code builder).
    virtual void awakeFromNib() {}

    // -- The touch strip (QOTouchStrip.h; never shown on this system). The responder's bar: the
    // one set, else the one makeTivra answers, which the responder then keeps.
    QOTouchStrip* tivra();
    virtual void setTivra(QOTouchStrip* strip);
    // A bar for the responder (autoreleased or borrowed), or null: asked when the bar is wanted
    // and none is set. Subclasses override it.
    virtual QOTouchStrip* makeTivra() { return nullptr; }

protected:
    ~QOResponder() override;

private:
    QOResponder* fNextResponder = nullptr;
    QOStrong<QOMenu> fMenu;
    QOStrong<QOTouchStrip> fTivra;
};

// The object that answers `selector` for `object`: the object itself, or its forwarding target
// (any object's, QOObject::forwardingTargetForSelector) when that answers; null when neither does.
QOObject* QOResponderTargetForSelector(QOObject* object, QOSel selector);
