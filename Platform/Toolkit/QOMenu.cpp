/*
 * Keeps an ordered list of menu items and runs what happens to it: refreshing, validating, key
 * equivalents and pop-up tracking. Refreshing lets the delegate rebuild the list, and validation
 * then asks whichever object would perform an item's action whether the item is enabled. Opening
 * goes through both steps, takes a choice from the tracking window or a preset item, closes the
 * menu, and only then sends the action through the application. An open flag shared by these steps
 * stops a second opening and lets a cancel from inside a callback discard the choice. Items point
 * back to their menu, so the list and those links must change together.
 */
#include "Platform/Toolkit/QOMenu.h"

#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Graphics/QOText.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOMenuWindow.h"
#include "Platform/Toolkit/QOView.h"

#include <algorithm>

QO_DEFINE_PROTOCOL(QOMenuDelegate, {})

QO_DEFINE_CLASS(QOMenu, QOObject)
QO_METHOD(update, "update")
QO_METHOD(cancelTracking, "cancelTracking")
// The application offers key-downs to its main menu by this selector.
QO_METHOD(performKeyEquivalent, "performKeyEquivalent:")
QO_END_CLASS

QOMenu::QOMenu() = default;

namespace {

// Submenus nest only so deep; a deeper tree is a cycle someone built by hand.
constexpr int kMaxMenuDepth = 32;

// The first six selectors go to the delegate, the last two to the object that would perform an
// item's action. All are optional, so each is sent only after respondsToSelector has answered yes.
const QOSel kMenuNeedsUpdate("menuNeedsUpdate:");
const QOSel kMenuWillOpen("menuWillOpen:");
const QOSel kMenuDidClose("menuDidClose:");
const QOSel kNumberOfItemsInMenu("numberOfItemsInMenu:");
const QOSel kUpdateItem("menu:updateItem:atIndex:shouldCancel:");
const QOSel kWillHighlightItem("menu:willHighlightItem:");
const QOSel kValidateMenuItem("validateMenuItem:");
const QOSel kValidateUserInterfaceItem("validateUserInterfaceItem:");

} // namespace

QOMenu::~QOMenu() {
    // Items can outlive the menu when something else holds them, so their link back is cleared
    // here. An item whose link names another menu is left alone.
    for (auto& item : fItems)
        if (item->menu() == this) item->setMenu(nullptr);
}

QOMenu* QOMenu::init() {
    fTitle = QOString::emptyString();
    return this;
}

QOMenu* QOMenu::initWithTitle(QOString* title) {
    init();
    setTitle(title);
    return this;
}

void QOMenu::setTitle(QOString* title) {
    // A null title is stored as the empty string.
    fTitle = title ? title : QOString::emptyString();
}

// -- Items

void QOMenu::adoptItem(QOMenuItem* item) {
    // An item belongs to one menu at a time, so it leaves its old menu's list before the link is
    // changed. The caller must hold a reference, since the old list may have held the last one.
    if (QOMenu* old = item->menu(); old && old != this) old->removeItem(item);
    item->setMenu(this);
}

void QOMenu::detachItem(QOMenuItem* item) {
    if (item->menu() == this) item->setMenu(nullptr);
    // A removed item must not stay highlighted, even if something else keeps it alive.
    if (fHighlighted.lock().get() == item) fHighlighted = QOWeak<QOMenuItem>();
}

void QOMenu::addItem(QOMenuItem* item) {
    insertItem_atIndex(item, numberOfItems());
}

QOMenuItem* QOMenu::addItemWithTitle_action_keyEquivalent(QOString* title, QOSel action, QOString* key) {
    auto item =
        QOStrong<QOMenuItem>::Adopt((new QOMenuItem)->initWithTitle_action_keyEquivalent(title, action, key));
    addItem(item);
    return item.get();
}

void QOMenu::insertItem_atIndex(QOMenuItem* item, long index) {
    if (!item) return;
    // Keeps the item alive while it is in no list, between leaving its old place and being
    // inserted again.
    QOStrong<QOMenuItem> keep(item);
    if (item->menu() == this) {
        // Moving an item within this menu.
        long at = indexOfItem(item);
        fItems.erase(fItems.begin() + at);
        // The index was given for the list before the erase, so it drops by one when the item came
        // from in front of it. Moving B to index 3 in A B C D leaves A C D, the index becomes 2,
        // and the result is A C B D, with B still in front of D.
        if (index > at) --index;
    } else {
        adoptItem(item);
    }
    // Out-of-range indexes are pulled to the nearest end: -5 inserts first, and 99 in a menu of
    // three items appends at 3.
    index = std::clamp<long>(index, 0, numberOfItems());
    fItems.insert(fItems.begin() + index, keep);
    itemChanged(item);
}

void QOMenu::removeItem(QOMenuItem* item) {
    // An item that is not in this menu is not found, and the call does nothing.
    long index = indexOfItem(item);
    if (index != QOMenuItemIndexNotFound) removeItemAtIndex(index);
}

void QOMenu::removeItemAtIndex(long index) {
    if (index < 0 || index >= numberOfItems()) return;
    // The list may hold the last reference, and detachItem still needs the item after the erase.
    QOStrong<QOMenuItem> item = fItems[static_cast<size_t>(index)];
    fItems.erase(fItems.begin() + index);
    detachItem(item);
}

void QOMenu::removeAllItems() {
    std::vector<QOStrong<QOMenuItem>> items;
    // The list is emptied before any item is detached, while the local vector keeps the items
    // alive until all links are cleared.
    items.swap(fItems);
    for (auto& item : items)
        detachItem(item);
}

QOMenuItem* QOMenu::itemAtIndex(long index) const {
    if (index < 0 || index >= numberOfItems()) return nullptr;
    return fItems[static_cast<size_t>(index)].get();
}

QOArray* QOMenu::itemArray() const {
    QOMutableArray* array = QOMutableArray::arrayWithCapacity(fItems.size());
    for (auto& item : fItems)
        array->addObject(item.get());
    return array;
}

// Replaces the whole list; null just empties it, and objects that are not menu items are skipped.
// An item listed twice ends up at its later place, because adding it again moves it: A B A gives B
// A.
void QOMenu::setItemArray(QOArray* items) {
    removeAllItems();
    if (!items) return;
    for (QOUInteger i = 0; i < items->count(); ++i)
        if (auto* item = QOAsKind<QOMenuItem>(items->objectAtIndex(i))) addItem(item);
}

long QOMenu::indexOfItem(QOMenuItem* item) const {
    for (size_t i = 0; i < fItems.size(); ++i)
        if (fItems[i].get() == item) return static_cast<long>(i);
    return QOMenuItemIndexNotFound;
}

long QOMenu::indexOfItemWithTag(long tag) const {
    for (size_t i = 0; i < fItems.size(); ++i)
        if (fItems[i]->tag() == tag) return static_cast<long>(i);
    return QOMenuItemIndexNotFound;
}

long QOMenu::indexOfItemWithTitle(QOString* title) const {
    if (!title) return QOMenuItemIndexNotFound;
    for (size_t i = 0; i < fItems.size(); ++i)
        if (fItems[i]->title()->isEqualToString(title)) return static_cast<long>(i);
    return QOMenuItemIndexNotFound;
}

long QOMenu::indexOfItemWithRepresentedObject(QOObject* object) const {
    for (size_t i = 0; i < fItems.size(); ++i) {
        QOObject* o = fItems[i]->representedObject();
        // Identity is tried first, then isEqual. A null argument therefore finds the first item
        // that has no represented object.
        if (o == object || (o && object && o->isEqual(object))) return static_cast<long>(i);
    }
    return QOMenuItemIndexNotFound;
}

long QOMenu::indexOfItemWithTarget_andAction(QOObject* target, QOSel action) const {
    for (size_t i = 0; i < fItems.size(); ++i) {
        QOMenuItem* item = fItems[i].get();
        // A null target or an empty action matches any item, so with neither given the first item
        // is the answer.
        if (target && item->target() != target) continue;
        if (action && item->action() != action) continue;
        return static_cast<long>(i);
    }
    return QOMenuItemIndexNotFound;
}

long QOMenu::indexOfItemWithSubmenu(QOMenu* submenu) const {
    for (size_t i = 0; i < fItems.size(); ++i)
        if (submenu && fItems[i]->submenu() == submenu) return static_cast<long>(i);
    return QOMenuItemIndexNotFound;
}

QOMenuItem* QOMenu::itemWithTag(long tag) const {
    // A failed search relies on QOMenuItemIndexNotFound lying outside the valid indexes, for which
    // itemAtIndex answers null.
    return itemAtIndex(indexOfItemWithTag(tag));
}

QOMenuItem* QOMenu::itemWithTitle(QOString* title) const {
    return itemAtIndex(indexOfItemWithTitle(title));
}

// -- Submenus

QOMenu* QOMenu::supermenu() const {
    QOStrong<QOMenuItem> parent = fParentItem.lock();
    return parent ? parent->menu() : nullptr;
}

QOMenuItem* QOMenu::_parentItem() const {
    return fParentItem.lock().get();
}

void QOMenu::_setParentItem(QOMenuItem* item) {
    fParentItem.set(item);
}

void QOMenu::setSubmenu_forItem(QOMenu* submenu, QOMenuItem* item) {
    if (item) item->setSubmenu(submenu);
}

// -- Delegate

QOMenuDelegate* QOMenu::delegate() const {
    QOStrong<QOObject> d = fDelegate.lock();
    return qo_protocol_cast<QOMenuDelegate>(d.get());
}

void QOMenu::setDelegate(QOMenuDelegate* delegate) {
    _setDelegateObject(QOObjectOf(delegate));
}

QOObject* QOMenu::_delegateObject() const {
    return fDelegate.lock().get();
}

void QOMenu::_setDelegateObject(QOObject* delegate) {
    fDelegate.set(delegate);
}

void QOMenu::updateFromDelegate() {
    // The delegate is held weakly; this strong reference keeps it alive through the calls below,
    // even if one of them makes its owner let go.
    QOStrong<QOObject> d = fDelegate.lock();
    if (!d) return;
    if (d->respondsToSelector(kMenuNeedsUpdate)) d->performSelector_withObject(kMenuNeedsUpdate, this);
    if (!d->respondsToSelector(kNumberOfItemsInMenu)) return;
    long count = static_cast<long>(d->performSelector_withObject(kNumberOfItemsInMenu, this).asInt());
    // A negative count leaves the items as they are, and the per-item updates are skipped.
    if (count < 0) return;
    while (numberOfItems() > count)
        removeItemAtIndex(numberOfItems() - 1);
    // Existing items are reused and the difference is made up at the end. With 3 items and a count
    // of 5, two blank ones are appended, which the delegate then fills in below.
    while (numberOfItems() < count)
        addItemWithTitle_action_keyEquivalent(nullptr, QOSel(), nullptr);
    if (!d->respondsToSelector(kUpdateItem)) return;
    // The delegate may add or remove items during an update, so the current length is checked on
    // each pass as well as the count it gave. It stops the loop early by answering false.
    for (long i = 0; i < count && i < numberOfItems(); ++i) {
        QOArg args[4] = {QOArg(this), QOArg(itemAtIndex(i)), QOArg(i), QOArg(false)};
        if (!d->performSelectorWithArguments(kUpdateItem, args, 4).asBool()) break;
    }
}

// -- Validation

bool QOMenu::_validateItem(QOMenuItem* item) {
    if (!item || item->isSeparatorItem() || item->isSectionHeader()) return false;
    if (!fAutoenablesItems) return item->isEnabled();
    QOSel action = item->action();
    // Without an action there is nobody to ask: the item is enabled only if it opens a submenu.
    if (!action) return item->hasSubmenu();
    QOObject* validator = nullptr;
    // An explicit target is the starting point of the search for the validator; without one the
    // application finds the object that would receive the action.
    if (QOObject* target = item->target()) {
        validator = QOResponderTargetForSelector(target, action);
    } else {
        validator = QOApp->targetForAction_to_from(action, nullptr, item);
    }
    if (!validator) return false;
    if (validator->respondsToSelector(kValidateMenuItem))
        return validator->performSelector_withObject(kValidateMenuItem, item).asBool();
    // Asked only when the validator has no validateMenuItem: method. An object that implements
    // neither accepts the item by being able to perform the action.
    if (validator->respondsToSelector(kValidateUserInterfaceItem))
        return validator->performSelector_withObject(kValidateUserInterfaceItem, item).asBool();
    return true;
}

void QOMenu::update() {
    updateFromDelegate();
    if (!fAutoenablesItems) return;
    // Validation may change the menu (a validator that edits it); walk a snapshot.
    std::vector<QOStrong<QOMenuItem>> items = fItems;
    for (auto& item : items) {
        // An earlier validator may have taken this item out of the menu; its state is then no
        // longer this menu's to set.
        if (item->menu() != this) continue;
        item->setEnabled(_validateItem(item));
    }
}

// -- Key equivalents

bool QOMenu::performKeyEquivalent(QOEvent* event) {
    return performKeyEquivalentInTree(event, 0);
}

bool QOMenu::performKeyEquivalentInTree(QOEvent* event, int depth) {
    // The depth limit ends the recursion if submenus form a cycle.
    if (!event || event->type() != QOEventTypeKeyDown || depth > kMaxMenuDepth) return false;
    std::vector<QOStrong<QOMenuItem>> items = fItems;
    for (auto& item : items) {
        if (item->isSeparatorItem() || item->isSectionHeader()) continue;
        if (QOMenu* submenu = item->submenu()) {
            if (submenu->performKeyEquivalentInTree(event, depth + 1)) return true;
            // An item with a submenu only passes the event down; its own key equivalent is never
            // matched.
            continue;
        }
        if (!item->matchesKeyEquivalentOfEvent(event)) continue;
        if (item->isHiddenOrHasHiddenAncestor() && !item->allowsKeyEquivalentWhenHidden()) continue;
        if (item->_ignoresKeyRepeat() && event->isARepeat()) continue;
        bool enabled = fAutoenablesItems ? _validateItem(item) : item->isEnabled();
        // The fresh answer must be stored before the action is performed, because
        // performActionForItemAtIndex checks isEnabled again.
        if (fAutoenablesItems) item->setEnabled(enabled);
        if (!enabled) continue;
        // Looked up only now, since validation may have moved the item or removed it from the
        // menu.
        long index = indexOfItem(item);
        if (index == QOMenuItemIndexNotFound) continue;
        performActionForItemAtIndex(index);
        return true;
    }
    return false;
}

void QOMenu::performActionForItemAtIndex(long index) {
    // An index out of range gives null and ends here. The strong reference keeps the item alive if
    // its action changes the menu.
    QOStrong<QOMenuItem> item(itemAtIndex(index));
    if (!item || !item->isEnabled() || !item->action()) return;
    fLastPerformed = item.get();
    QOApp->sendAction_to_from(item->action(), item->target(), item.get());
}

// -- Looks

QOFont* QOMenu::font() const {
    return fFont ? fFont.get() : QOFont::systemFontOfSize(QOFont::systemFontSize());
}

void QOMenu::setFont(QOFont* font) {
    fFont = font;
}

QOSize QOMenu::size() const {
    QOTextAttributes attributes;
    attributes.font = font();
    const double lineHeight = attributes.font->lineHeight();
    double width = 0, height = 0;
    for (auto& item : fItems) {
        if (item->isHidden()) continue;
        if (item->isSeparatorItem()) {
            height += 11;
            continue;
        }
        // A title 80 wide with a key equivalent 20 wide and a line height of 16 gives w = 80 + 24
        // + 20 = 124 and h = 22. Alone in a menu with the state column it makes 124 + 28 + 12 =
        // 164 by 22 + 10 = 32.
        double w = 0, h = lineHeight + 6;
        if (QOString* title = item->title()) w += QOTextSizeWithAttributes(title->utf8(), attributes).width;
        if (QOImage* image = item->image()) {
            w += image->size().width + 4;
            h = std::max(h, image->size().height + 4);
        }
        if (QOString* key = item->keyEquivalent(); key && key->length())
            w += 24 + QOTextSizeWithAttributes(key->utf8(), attributes).width;
        if (item->hasSubmenu()) w += 20;
        w += 10.0 * static_cast<double>(item->indentationLevel());
        width = std::max(width, w);
        height += h;
    }
    // Margins on both sides, and the state column when shown.
    width += 28 + (fShowsStateColumn ? 12 : 0);
    // The minimum width is compared with the total, margins included.
    return {std::max(width, fMinimumWidth), height + 10};
}

// -- Tracking

QOMenuItem* QOMenu::highlightedItem() const {
    return fHighlighted.lock().get();
}

void QOMenu::_setHighlightedItem(QOMenuItem* item) {
    // Null passes this check and clears the highlight; an item of another menu is ignored. The
    // delegate is told before the change, so during its call highlightedItem still answers the
    // previous item.
    if (item && item->menu() != this) return;
    if (QOStrong<QOObject> d = fDelegate.lock(); d && d->respondsToSelector(kWillHighlightItem))
        d->performSelector_withObject_withObject(kWillHighlightItem, this, item);
    fHighlighted.set(item);
}

bool QOMenu::_prepareToOpen(QOMenuItem* item, QOPoint location, QOView* view) {
    if (fOpen) return false;
    // Set before any delegate or validator runs, so that an attempt to open the menu from one of
    // them is refused and a cancelTracking there has a flag to clear.
    fOpen = true;
    updateFromDelegate();
    if (fAutoenablesItems) {
        std::vector<QOStrong<QOMenuItem>> items = fItems;
        for (auto& it : items)
            if (it->menu() == this) it->setEnabled(_validateItem(it));
    }
    // An item that is not directly in this menu is dropped, and the menu opens without a
    // positioning item.
    fLastPopUp.positioningItem = item && item->menu() == this ? item : nullptr;
    fLastPopUp.location = location;
    fLastPopUp.view = view;
    fLastPopUp.count++;
    if (QOStrong<QOObject> d = fDelegate.lock(); d && d->respondsToSelector(kMenuWillOpen))
        d->performSelector_withObject(kMenuWillOpen, this);
    return fOpen; // cancelTracking during menuWillOpen closes without a choice
}

void QOMenu::_closeAfterTracking() {
    close();
}

bool QOMenu::open(QOMenuItem* item, QOPoint location, QOView* view) {
    if (fOpen) return false;
    // The delegate, the validators or the action may release the menu's last outside reference
    // while it is still running here.
    QOStrong<QOMenu> keep(this);
    if (!_prepareToOpen(item, location, view)) return false;
    // With a test's choice, or when no menu shows on screen, the menu closes at once with that
    // choice; otherwise it opens in a menu window and tracks the user's choice.
    QOStrong<QOMenuItem> chosen = std::move(fItemToChoose);
    if (!chosen && QOMenuTracking::OpensOnScreen()) {
        // Marks the time spent in Run, so that cancelTracking wakes the tracking loop only when
        // there is one.
        fTracking = true;
        chosen = QOMenuTracking::Run(this, fLastPopUp.positioningItem, location, view);
        fTracking = false;
    }
    // Read before close clears it. If it is already false, the menu was cancelled during tracking
    // and any choice is discarded.
    bool wasOpen = fOpen;
    // Closing comes before the action, so the delegate hears menuDidClose: first and the action
    // may open this menu again.
    close();
    if (!wasOpen || !chosen || !chosen->isEnabled()) return false;
    // The chosen item is this menu's or one of its submenus'.
    QOMenu* owner = chosen->menu();
    // Climbs from the chosen item's menu to this one: an item two submenus down takes two steps.
    // The count ends the climb if the parent links form a cycle.
    int depth = 0;
    while (owner && owner != this && depth++ < kMaxMenuDepth)
        owner = owner->supermenu();
    if (owner != this) return false;
    fLastPerformed = chosen.get();
    // A chosen item without an action still counts as a choice, and the call answers true.
    if (chosen->action()) QOApp->sendAction_to_from(chosen->action(), chosen->target(), chosen.get());
    return true;
}

void QOMenu::close() {
    if (!fOpen) return;
    // Cleared before the delegate is told, so a close or cancelTracking from menuDidClose: returns
    // at once and each opening is reported closed once.
    fOpen = false;
    fHighlighted = QOWeak<QOMenuItem>();
    if (QOStrong<QOObject> d = fDelegate.lock(); d && d->respondsToSelector(kMenuDidClose))
        d->performSelector_withObject(kMenuDidClose, this);
}

bool QOMenu::popUpMenuPositioningItem_atLocation_inView(QOMenuItem* item, QOPoint location, QOView* view) {
    return open(item, location, view);
}

void QOMenu::popUpContextMenu_withEvent_forView(QOMenu* menu, QOEvent* event, QOView* view) {
    if (!menu) return;
    // At the mouse, in the view's coordinates (as a pop-up's location is).
    QOPoint location = event ? event->locationInWindow() : QOPoint{};
    // A null source view stands for window coordinates. Without an event the location stays at
    // zero.
    if (event && view && view->window()) location = view->convertPoint_fromView(location, nullptr);
    menu->open(nullptr, location, view);
}

void QOMenu::cancelTracking() {
    // The menu is closed before the loop is woken, so that open finds the flag cleared when Run
    // returns and drops the choice.
    close();
    if (fTracking) QOMenuTracking::_Wake();
}

void QOMenu::_setItemToChooseOnNextPopUp(QOMenuItem* item) {
    // Used once: open moves it out, and the next opening without a new preset tracks normally.
    fItemToChoose = item;
}

void QOMenu::itemChanged(QOMenuItem*) {}

QOMenuItem* QOMenu::_lastPerformedItem() const {
    return fLastPerformed.lock().get();
}

QOObject* QOMenu::copy() const {
    QOMenu* menu = (new QOMenu)->initWithTitle(fTitle.get());
    for (auto& item : fItems) {
        // The items are copied too, since an item can be in only one menu; adopting takes over the
        // reference that copy hands out.
        auto copied = QOStrong<QOMenuItem>::Adopt(static_cast<QOMenuItem*>(item->copy()));
        menu->addItem(copied);
    }
    // The copy shares the delegate and font. The highlight, the open state, the last performed
    // item and the preset choice are not carried over.
    menu->fDelegate = fDelegate;
    menu->fFont = fFont;
    menu->fDirection = fDirection;
    menu->fMinimumWidth = fMinimumWidth;
    menu->fAutoenablesItems = fAutoenablesItems;
    menu->fShowsStateColumn = fShowsStateColumn;
    menu->fCondensesSeparators = fCondensesSeparators;
    menu->fMenuPluginInsertionMode = fMenuPluginInsertionMode;
    return menu;
}
