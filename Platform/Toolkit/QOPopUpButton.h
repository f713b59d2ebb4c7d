// Pop-up buttons: a button showing the chosen item of a menu. The cell keeps the menu and the
// index of the chosen item (-1 for none); "selectedIndex" is observable and exposed as a binding,
// so a table column can bind its pop-up data cells to the rows. A click opens the menu at the
// chosen item (menus are headless: see QOMenu.h) and takes the item chosen there.
#pragma once

#include "Platform/Toolkit/QOButton.h"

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

    // -- The chosen item. An index out of range chooses none (-1).
    QOInteger indexOfSelectedItem() const { return fSelectedIndex; }
    virtual void selectItemAtIndex(QOInteger index);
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

protected:
    ~QOPopUpButtonCell() override;
    void copySettingsInto(QOCell* other) const override;

private:
    QOStrong<QOMenu> fMenu;
    QOInteger fSelectedIndex = -1;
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

    void mouseDown(QOEvent* event) override;

protected:
    ~QOPopUpButton() override;
};
