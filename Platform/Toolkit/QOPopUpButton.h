// Pop-up buttons: a button showing the chosen item of a menu. The cell keeps the menu and the
// index of the chosen item (-1 for none); "selectedIndex" is observable and exposed as a binding,
// so a table column can bind its pop-up data cells to the rows. A click opens the menu at the
// chosen item (menus are headless: see QOMenu.h) and takes the item chosen there, then sends the
// button's action; so do Space and the Down arrow, and an item's key equivalent while the button
// is in the key window. A pull-down button shows its first item's title and image (its other
// items are the choices) and keeps no selection of its own beyond the last choice.
#pragma once

#include "Platform/Toolkit/QOButton.h"

// Posted (object: the button) just before the menu opens.
inline QOString* const QOPopUpButtonWillPopUpNotification = QOSTR("QOPopUpButtonWillPopUpNotification");

class QOMenu;
class QOMenuItem;

class QOPopUpButtonCell : public QOButtonCell {
    QO_CLASS(QOPopUpButtonCell, QOButtonCell)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOPopUpButtonCell();
    QOPopUpButtonCell* init() override;
    QOPopUpButtonCell* initTextCell_pullsDown(QOString* title, bool pullsDown);

    QOMenu* menu() const { return fMenu.get(); }
    void setMenu(QOMenu* menu);
    bool pullsDown() const { return fPullsDown; }
    void setPullsDown(bool flag) { fPullsDown = flag; }

    // -- Items.
    void addItemWithTitle(QOString* title);
    void addItemsWithTitles(QOArray* titles);
    void removeAllItems();
    QOInteger numberOfItems() const;
    QOMenuItem* itemAtIndex(QOInteger index) const;
    QOInteger indexOfItemWithTitle(QOString* title) const;

    QOInteger indexOfItemWithTag(QOInteger tag) const;
    QOMenuItem* lastItem() const { return itemAtIndex(numberOfItems() - 1); }

    // -- The chosen item. An index out of range chooses none (-1). The chosen item shows the on
    // state, the others off.
    QOInteger indexOfSelectedItem() const { return fSelectedIndex; }
    virtual void selectItemAtIndex(QOInteger index);
    void selectItem(QOMenuItem* item);
    bool selectItemWithTag(QOInteger tag);
    void selectItemWithTitle(QOString* title);
    // Whether opening the menu validates its items (the menu's own setting).
    bool autoenablesItems() const;
    void setAutoenablesItems(bool flag);
    // The edge of the button the menu prefers to open at (a QORectEdge value; kept).
    QOInteger preferredEdge() const { return fPreferredEdge; }
    void setPreferredEdge(QOInteger edge) { fPreferredEdge = edge; }
    QOMenuItem* selectedItem() const;
    QOString* titleOfSelectedItem() const;

    // The object value is the chosen index (a number); setting a number chooses that index.
    QOObject* objectValue() const override;
    void setObjectValue(QOObject* value) override;
    QOString* title() const override;

    QOSize cellSize() const override;
    void drawWithFrame_inView(QORect frame, QOView* view) override;
    // Opens the menu at the chosen item and takes the item chosen there; answers true.
    bool trackMouse_inRect_ofView_untilMouseUp(QOEvent* event, QORect frame, QOView* view,
                                               bool untilMouseUp) override;
    // The action of the items the cell adds: the item chosen in the menu becomes the selection.
    void _popUpItemChosen(QOObject* sender);
    // Opens the menu (after QOPopUpButtonWillPopUpNotification) with the chosen item over the
    // button; a choice selects its item and sends the button's action. Answers whether an item
    // was chosen.
    bool _popUpMenuInView(QOView* view);
    // An item's key equivalent selects the item as a choice would; answers whether one matched.
    bool _performItemKeyEquivalent(QOEvent* event, QOView* view);

protected:
    ~QOPopUpButtonCell() override;
    void copySettingsInto(QOCell* other) const override;

private:
    QOStrong<QOMenu> fMenu;
    // The choice the menu made (selects it, then the button's action).
    void takeChoice(QOMenuItem* chosen, QOView* view);
    QOInteger fSelectedIndex = -1;
    QOInteger fPreferredEdge = 3;
    bool fPullsDown = false;
};

class QOPopUpButton : public QOButton {
    QO_CLASS(QOPopUpButton, QOButton)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOPopUpButton();
    QOPopUpButton* initWithFrame(QORect frame) override;
    QOPopUpButton* initWithFrame_pullsDown(QORect frame, bool pullsDown);
    QOClass* cellClass() const override;
    QOPopUpButtonCell* popUpCell() const;

    QOMenu* menu() const override;
    void setMenu(QOMenu* menu) override;
    // The pop-up's menu is its choices, not a context menu.
    QOMenu* menuForEvent(QOEvent*) override { return nullptr; }
    void addItemWithTitle(QOString* title);
    void addItemsWithTitles(QOArray* titles);
    void removeAllItems();
    QOInteger numberOfItems() const;
    QOMenuItem* itemAtIndex(QOInteger index) const;

    // Observable "selectedIndex" (-1 for none), also an exposed binding.
    QOInteger selectedIndex() const;
    void setSelectedIndex(QOInteger index);
    QOInteger indexOfSelectedItem() const { return selectedIndex(); }
    void selectItemAtIndex(QOInteger index) { setSelectedIndex(index); }
    QOMenuItem* selectedItem() const;
    QOString* titleOfSelectedItem() const;
    void selectItem(QOMenuItem* item);
    bool selectItemWithTag(QOInteger tag);
    void selectItemWithTitle(QOString* title);
    QOInteger indexOfItemWithTitle(QOString* title) const;
    QOInteger indexOfItemWithTag(QOInteger tag) const;
    bool pullsDown() const;
    void setPullsDown(bool flag);
    bool autoenablesItems() const;
    void setAutoenablesItems(bool flag);
    QOInteger preferredEdge() const;
    void setPreferredEdge(QOInteger edge);

    void mouseDown(QOEvent* event) override;
    // Space and the Down arrow open the menu.
    void keyDown(QOEvent* event) override;
    bool performKeyEquivalent(QOEvent* event) override;
    QOSize intrinsicContentSize() const override;

protected:
    ~QOPopUpButton() override;
};
