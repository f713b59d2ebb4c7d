// A menu item: title, key equivalent, target (weak) and action, state and images, submenu, and
// the flags that decide whether and how it shows. Items belong to at most one menu at a time.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOResponder.h"

class QOAttributedString;
class QOImage;
class QOMenu;
class QOString;
class QOView;

class QOMenuItem : public QOObject, public QOValidatedUserInterfaceItem {
    QO_CLASS(QOMenuItem, QOObject)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOMenuItem();
    QOMenuItem* init();
    // A null title is the empty title; a null key equivalent is none.
    QOMenuItem* initWithTitle_action_keyEquivalent(QOString* title, QOSel action, QOString* keyEquivalent);

    // A new separator item (autoreleased): no title, never enabled, matches no key.
    static QOMenuItem* separatorItem();
    // A new group header (autoreleased): a disabled item that names the items below it.
    static QOMenuItem* sectionHeaderWithTitle(QOString* title);
    // The shared item that stands for the preview of what a firm press is on, given to a press
    // recognizer as its animation controller (QOGestureRecognizer.h). A value: no title, action
    // or target; the same item for the process.
    static QOMenuItem* standardOptivMenuItem();

    bool isSeparatorItem() const { return fSeparator; }
    // A section header, or an item marked as a group header: drawn as a header, never
    // highlighted, chosen or matched by a key.
    bool isSectionHeader() const { return fSectionHeader || fGroupHeader; }
    // The private group-header mark: an ordinary item (title, target) shown as the header of the
    // items below it. Clearing it makes the item ordinary again.
    bool _isGroupHeader() const { return fGroupHeader; }
    void _setIsGroupHeader(bool isGroupHeader);

    // -- Title. Setting an attributed title sets the title to its text; a null one clears it,
    // and the item shows its plain title again. Setting the title clears the attributed one.
    QOString* title() const { return fTitle.get(); }
    virtual void setTitle(QOString* title);
    QOAttributedString* attributedTitle() const { return fAttributedTitle.get(); }
    virtual void setAttributedTitle(QOAttributedString* title);

    // -- Key equivalent: a string (lower-case letters imply no Shift) and its modifiers (Command
    // by default). The empty string is none.
    QOString* keyEquivalent() const { return fKeyEquivalent.get(); }
    void setKeyEquivalent(QOString* key);
    QOEventModifierFlags keyEquivalentModifierMask() const { return fKeyEquivalentModifierMask; }
    void setKeyEquivalentModifierMask(QOEventModifierFlags mask) { fKeyEquivalentModifierMask = mask; }
    // Whether the key event names this item's key equivalent.
    bool matchesKeyEquivalentOfEvent(QOEvent* event) const;
    // A hidden item's key equivalent still works when this is set (the default).
    bool allowsKeyEquivalentWhenHidden() const { return fAllowsKeyEquivalentWhenHidden; }
    void setAllowsKeyEquivalentWhenHidden(bool v) { fAllowsKeyEquivalentWhenHidden = v; }
    // Private flags kept as values: key repeats do not fire the item; the item shows only while
    // its modifiers are held.
    bool _ignoresKeyRepeat() const { return fIgnoresKeyRepeat; }
    void _setIgnoresKeyRepeat(bool v) { fIgnoresKeyRepeat = v; }
    bool _requiresModifiersToBeVisible() const { return fRequiresModifiersToBeVisible; }
    void _setRequiresModifiersToBeVisible(bool v) { fRequiresModifiersToBeVisible = v; }

    // -- Target and action (QOValidatedUserInterfaceItem).
    QOSel action() const override { return fAction; }
    void setAction(QOSel action) { fAction = action; }
    QOObject* target() const;
    void setTarget(QOObject* target) { fTarget.set(target); }
    long tag() const override { return fTag; }
    void setTag(long tag) { fTag = tag; }

    // -- State and images.
    long state() const { return fState; }
    virtual void setState(long state) { fState = state; }
    QOImage* image() const { return fImage.get(); }
    virtual void setImage(QOImage* image);
    QOImage* onStateImage() const { return fOnStateImage.get(); }
    void setOnStateImage(QOImage* image);
    QOImage* offStateImage() const { return fOffStateImage.get(); }
    void setOffStateImage(QOImage* image);
    QOImage* mixedStateImage() const { return fMixedStateImage.get(); }
    void setMixedStateImage(QOImage* image);

    QOObject* representedObject() const { return fRepresentedObject.get(); }
    void setRepresentedObject(QOObject* object) { fRepresentedObject = object; }

    // -- Submenu. Setting one makes this item its supermenu's item; a menu can be the submenu of
    // one item only (a second item taking it takes it from the first).
    QOMenu* submenu() const { return fSubmenu.get(); }
    virtual void setSubmenu(QOMenu* submenu);
    bool hasSubmenu() const { return fSubmenu.get() != nullptr; }
    // The item whose submenu holds this item, or null.
    QOMenuItem* parentItem() const;
    // The menu that holds this item (weak), or null.
    QOMenu* menu() const;
    void setMenu(QOMenu* menu); // the menu's own bookkeeping

    // -- Flags.
    bool isEnabled() const { return fEnabled; }
    virtual void setEnabled(bool enabled);
    bool isHidden() const { return fHidden; }
    virtual void setHidden(bool hidden);
    bool isHiddenOrHasHiddenAncestor() const;
    bool isAlternate() const { return fAlternate; }
    void setAlternate(bool v) { fAlternate = v; }
    bool isHighlighted() const;
    // 0 to 15.
    long indentationLevel() const { return fIndentationLevel; }
    void setIndentationLevel(long level);
    QOString* toolTip() const { return fToolTip.get(); }
    void setToolTip(QOString* tip) { fToolTip = tip; }
    QOView* view() const { return fView.get(); }
    void setView(QOView* view);
    QOString* accessibilityDescription() const { return fAccessibilityDescription.get(); }
    void setAccessibilityDescription(QOString* s) { fAccessibilityDescription = s; }

    QOObject* copy() const override;
    QOString* description() const override;

protected:
    ~QOMenuItem() override;

private:
    void noteChanged();

    QOStrong<QOString> fTitle;
    QOStrong<QOAttributedString> fAttributedTitle;
    QOStrong<QOString> fKeyEquivalent;
    QOStrong<QOString> fToolTip;
    QOStrong<QOString> fAccessibilityDescription;
    QOStrong<QOImage> fImage, fOnStateImage, fOffStateImage, fMixedStateImage;
    QOStrong<QOObject> fRepresentedObject;
    QOStrong<QOMenu> fSubmenu;
    QOStrong<QOView> fView;
    QOWeak<QOObject> fTarget;
    QOWeak<QOMenu> fMenu;
    QOSel fAction;
    QOEventModifierFlags fKeyEquivalentModifierMask = QOEventModifierFlagCommand;
    long fTag = 0;
    long fState = 0;
    long fIndentationLevel = 0;
    bool fSeparator = false;
    bool fSectionHeader = false;
    bool fGroupHeader = false;
    bool fEnabled = true;
    bool fHidden = false;
    bool fAlternate = false;
    bool fAllowsKeyEquivalentWhenHidden = true;
    bool fIgnoresKeyRepeat = false;
    bool fRequiresModifiersToBeVisible = false;
};
