// Menus: an ordered list of items with a title, a delegate, validation of the items by their
// targets (or the responder chain), and key equivalents. Opening a menu (pop-up, context menu)
// records where it was asked to appear and tells the delegate that it opened and closed. When the
// backend shows windows the menu opens on screen and tracks the user's choice (QOMenuWindow.h);
// otherwise it closes at once, so the system's menu logic runs and can be tested headless.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOLayoutDirection.h"

#include <vector>

class QOArray;
class QOEvent;
class QOFont;
class QOMenu;
class QOMenuItem;
class QOString;
class QOView;

// Optional methods, sent when the delegate answers them.
class QOMenuDelegate : public virtual QOProtocol {
    QO_PROTOCOL(QOMenuDelegate)
public:
    // Before the menu opens (and in update): the delegate may rebuild it.
    virtual void menuNeedsUpdate(QOMenu*) {}
    virtual void menuWillOpen(QOMenu*) {}
    virtual void menuDidClose(QOMenu*) {}
    // With menu_updateItem_atIndex_shouldCancel: the delegate fills the menu item by item.
    virtual long numberOfItemsInMenu(QOMenu*) { return 0; }
    virtual bool menu_updateItem_atIndex_shouldCancel(QOMenu*, QOMenuItem*, long, bool) { return true; }
    virtual void menu_willHighlightItem(QOMenu*, QOMenuItem*) {}
};

inline constexpr long QOMenuItemIndexNotFound = -1;

class QOMenu : public QOObject {
    QO_CLASS(QOMenu, QOObject)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOMenu();
    QOMenu* init();
    QOMenu* initWithTitle(QOString* title);

    QOString* title() const { return fTitle.get(); }
    void setTitle(QOString* title);

    // The height of the menu bar across the top of the screen: 0, since no window of this
    // toolkit's backends shows one there (each window carries its own menus).
    double menuBarHeight() const { return 0; }

    // -- Items. Adding an item that belongs to another menu takes it out of that menu first.
    void addItem(QOMenuItem* item);
    // A new item with the title, action and key equivalent, added at the end (borrowed).
    QOMenuItem* addItemWithTitle_action_keyEquivalent(QOString* title, QOSel action, QOString* key);
    // An index past the end appends; a negative one inserts at the start.
    void insertItem_atIndex(QOMenuItem* item, long index);
    void removeItem(QOMenuItem* item);
    void removeItemAtIndex(long index);
    void removeAllItems();
    // Null for an index out of range.
    QOMenuItem* itemAtIndex(long index) const;
    long numberOfItems() const { return static_cast<long>(fItems.size()); }
    // The items (autoreleased array); setting replaces them all.
    QOArray* itemArray() const;
    void setItemArray(QOArray* items);
    // QOMenuItemIndexNotFound (-1) when absent.
    long indexOfItem(QOMenuItem* item) const;
    long indexOfItemWithTag(long tag) const;
    long indexOfItemWithTitle(QOString* title) const;
    long indexOfItemWithRepresentedObject(QOObject* object) const;
    // The first item with the target and action; a null target matches any target.
    long indexOfItemWithTarget_andAction(QOObject* target, QOSel action) const;
    long indexOfItemWithSubmenu(QOMenu* submenu) const;
    QOMenuItem* itemWithTag(long tag) const;
    QOMenuItem* itemWithTitle(QOString* title) const;

    // -- Submenus.
    // The menu holding the item whose submenu this is, or null.
    QOMenu* supermenu() const;
    void setSubmenu_forItem(QOMenu* submenu, QOMenuItem* item);
    // The item whose submenu this is (weak), kept by QOMenuItem::setSubmenu.
    QOMenuItem* _parentItem() const;
    void _setParentItem(QOMenuItem* item);

    // -- Delegate (weak). The delegate is sent its methods by selector, so an object that
    // registers them without adopting the protocol is served too.
    QOMenuDelegate* delegate() const;
    void setDelegate(QOMenuDelegate* delegate);
    QOObject* _delegateObject() const;
    void _setDelegateObject(QOObject* delegate);

    // -- Validation. With autoenablesItems (the default) each item's enabled flag is asked of
    // its target: the target when set, else the object the action would reach along the key
    // window's responder chain (QOApplication::targetForAction_to_from). A target that answers
    // validateMenuItem: decides, else one that answers validateUserInterfaceItem:, else the item
    // is enabled. An item with an action that nobody answers is disabled; one without an action
    // is enabled only if it has a submenu. Items with submenus are enabled.
    bool autoenablesItems() const { return fAutoenablesItems; }
    void setAutoenablesItems(bool v) { fAutoenablesItems = v; }
    // Lets the delegate update the menu, then validates each item.
    void update();
    // Whether the item would be enabled now (the validation rule above, without changing it).
    bool _validateItem(QOMenuItem* item);

    // -- Key equivalents: the first item (submenus searched in order) whose key equivalent
    // matches the key event, that is not a separator, that is visible or allows its key
    // equivalent when hidden, and that validates as enabled, is performed. Answers whether one
    // was.
    bool performKeyEquivalent(QOEvent* event);
    // Sends the item's action to its target (or along the responder chain) with the item as
    // sender; nothing for a disabled item.
    void performActionForItemAtIndex(long index);

    // -- Looks.
    QOFont* font() const;
    void setFont(QOFont* font);
    double minimumWidth() const { return fMinimumWidth; }
    void setMinimumWidth(double width) { fMinimumWidth = width < 0 ? 0 : width; }
    bool showsStateColumn() const { return fShowsStateColumn; }
    void setShowsStateColumn(bool v) { fShowsStateColumn = v; }
    // Kept as values for whoever shows the menu: whether adjacent separators show as one, and
    // where items that plug-ins add go (0 by default).
    bool _condensesSeparators() const { return fCondensesSeparators; }
    void _setCondensesSeparators(bool v) { fCondensesSeparators = v; }
    long _menuPluginInsertionMode() const { return fMenuPluginInsertionMode; }
    void _setMenuPluginInsertionMode(long mode) { fMenuPluginInsertionMode = mode; }
    QOUserInterfaceLayoutDirection userInterfaceLayoutDirection() const { return fDirection; }
    void setUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirection d) { fDirection = d; }
    // The natural size of the menu: the widest item (at least the minimum width) by the items'
    // heights.
    QOSize size() const;

    // -- Tracking (headless).
    QOMenuItem* highlightedItem() const;
    void _setHighlightedItem(QOMenuItem* item);
    bool _isOpen() const { return fOpen; }
    // Opens the menu at a location of a view (window coordinates when the view is null) with
    // the item positioned there: the delegate hears menuNeedsUpdate, the items are validated,
    // the delegate hears menuWillOpen; then the menu tracks on screen when it opens there, else
    // it closes at once (menuDidClose). Answers whether an item was chosen — headless, a test
    // chooses one with _setItemToChooseOnNextPopUp.
    bool popUpMenuPositioningItem_atLocation_inView(QOMenuItem* item, QOPoint location, QOView* view);
    // Opens the menu as a context menu at the event's location in the view, as above.
    static void popUpContextMenu_withEvent_forView(QOMenu* menu, QOEvent* event, QOView* view);
    // Ends an open menu's tracking (the close notice is sent once).
    void cancelTracking();
    void cancelTrackingWithoutAnimation() { cancelTracking(); }

    // The last opening, for tests: the item, location and view it was positioned at.
    struct PopUpRecord {
        QOMenuItem* positioningItem = nullptr; // borrowed
        QOPoint location{};
        QOView* view = nullptr; // borrowed
        long count = 0;         // how many times the menu has opened
    };
    const PopUpRecord& _lastPopUp() const { return fLastPopUp; }
    // The item chosen by the next opening (its action is sent as the menu closes).
    void _setItemToChooseOnNextPopUp(QOMenuItem* item);
    // The item last chosen in an opening or performed by its key equivalent (null once gone).
    QOMenuItem* _lastPerformedItem() const;

    // The opening's first half (update, validation, menuWillOpen), for a menu the on-screen
    // tracking opens as a submenu; answers whether the menu is open after it. Its close is
    // _closeAfterTracking (menuDidClose).
    bool _prepareToOpen(QOMenuItem* item, QOPoint location, QOView* view);
    void _closeAfterTracking();

    // The item at each index changed: the hook for menus shown somewhere.
    void itemChanged(QOMenuItem* item);

    QOObject* copy() const override;

protected:
    ~QOMenu() override;

private:
    void detachItem(QOMenuItem* item);
    void adoptItem(QOMenuItem* item);
    void updateFromDelegate();
    bool open(QOMenuItem* item, QOPoint location, QOView* view);
    void close();
    bool performKeyEquivalentInTree(QOEvent* event, int depth);

    QOStrong<QOString> fTitle;
    std::vector<QOStrong<QOMenuItem>> fItems;
    QOWeak<QOObject> fDelegate;
    QOWeak<QOMenuItem> fParentItem;
    QOStrong<QOFont> fFont;
    QOWeak<QOMenuItem> fHighlighted;
    QOStrong<QOMenuItem> fItemToChoose;
    QOWeak<QOMenuItem> fLastPerformed;
    PopUpRecord fLastPopUp;
    QOUserInterfaceLayoutDirection fDirection = QOUserInterfaceLayoutDirectionLeftToRight;
    double fMinimumWidth = 0;
    long fMenuPluginInsertionMode = 0;
    bool fCondensesSeparators = false;
    bool fAutoenablesItems = true;
    bool fShowsStateColumn = true;
    bool fOpen = false;
    bool fTracking = false; // on screen, inside the tracking loop
};
