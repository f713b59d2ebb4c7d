// Menus on screen: when the backend shows windows, a menu opens in a menu window of its own (a
// borderless child window of the window it opens from, which the backend lets the window system
// flip and slide onto the monitor) drawn by the toolkit, and a tracking loop in the event-tracking
// mode chooses an item:
// - press, drag and release chooses the item under the release; a click (press and release
//   without a move) leaves the menu open and a second click chooses;
// - Up and Down move the highlight over the enabled items, Right opens the highlighted item's
//   submenu and Left closes it, Return, keypad Enter and Space choose, Escape closes, typed
//   characters select the first item whose title starts with them;
// - a press outside every menu window closes the menu without a choice.
// Submenus open beside their item. The headless path of QOMenu stays for the offscreen backend.
// Main thread only.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"

#include <string>
#include <vector>

class QOMenu;
class QOMenuItem;

// A key equivalent as Linux users read it: "Ctrl+Shift+.", "Alt+F4", "Super+1" (Command shows as
// Ctrl, Option as Alt, Control as Super; an upper-case letter implies Shift). Empty for none.
std::string QOMenuKeyEquivalentLabel(const QOString* key, QOEventModifierFlags mask);

// The view of an open menu: its items in rows, top to bottom (flipped).
class QOMenuView : public QOView {
    QO_CLASS(QOMenuView, QOView)
public:
    QOMenuView* initWithMenu(QOMenu* menu);
    QOMenu* menu() const { return fMenu.get(); }
    bool isFlipped() const override { return true; }
    void drawRect(QORect dirtyRect) override;

    // Lays the visible items out in rows and answers the size the menu needs.
    QOSize layOut();
    // The row of the item at an index (bounds coordinates), or the zero rectangle when the item
    // is hidden.
    QORect rectOfItemAtIndex(long index) const;
    // The index of the item whose row holds the point (bounds coordinates), or -1.
    long indexOfItemAtPoint(QOPoint point) const;

private:
    struct Row {
        long index = -1;
        QORect rect{};
    };
    QOStrong<QOMenu> fMenu;
    std::vector<Row> fRows;
};

// The window an open menu stands in.
class QOMenuWindow : public QOWindow {
    QO_CLASS(QOMenuWindow, QOWindow)
public:
    QOMenuWindow* initWithMenu(QOMenu* menu);
    QOMenuView* menuView() const { return fMenuView.get(); }
    bool canBecomeKeyWindow() const override { return false; }
    bool canBecomeMainWindow() const override { return false; }

private:
    QOStrong<QOMenuView> fMenuView;
};

namespace QOMenuTracking {

// Whether a menu opens on screen: the backend shows windows, or a test asked for it.
bool OpensOnScreen();
// Lets a test run the on-screen path on the offscreen backend.
void _SetOpensOnScreen(bool flag);

// Shows the menu (already prepared by QOMenu: validated, delegate told) with the positioning
// item's row at `location` of `view` (window coordinates when the view is null), runs the loop
// and closes the windows; answers the chosen item (it may be in a submenu), or null. The menu's
// cancelTracking ends the loop without a choice.
QOStrong<QOMenuItem> Run(QOMenu* menu, QOMenuItem* positioningItem, QOPoint location, QOView* view);
// Wakes a running loop so that it sees the menu closed.
void _Wake();
// The menu windows now open, outermost first (for tests).
std::vector<QOMenuWindow*> _OpenWindows();

} // namespace QOMenuTracking
