/*
 * Holds a menu item's state and keeps its two links consistent: a weak one up to the menu that
 * holds it and a strong one down to its submenu. Setters that change what a menu shows finish in
 * noteChanged, which passes the item to its menu's itemChanged. Walks up the tree alternate
 * between an item's menu and that menu's parent item, so setSubmenu has to keep both ends of the
 * submenu link in step.
 */
#include "Platform/Toolkit/QOMenuItem.h"

#include "Platform/Toolkit/QOAttributedString.h"

#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOView.h"

#include <algorithm>
#include <string>

QO_DEFINE_CLASS(QOMenuItem, QOObject)
QO_METHOD(setTarget, "setTarget:")
QO_METHOD(setAction, "setAction:")
QO_METHOD(target, "target")
QO_METHOD(action, "action")
QO_METHOD(tag, "tag")
QO_ADOPTS(QOValidatedUserInterfaceItem)
QO_END_CLASS

QOMenuItem::QOMenuItem() = default;

QOMenuItem::~QOMenuItem() {
    // The submenu may outlive this item if something else holds it, so its link back is cleared. A
    // link that already names another item is left alone.
    if (fSubmenu && fSubmenu->_parentItem() == this) fSubmenu->_setParentItem(nullptr);
}

QOMenuItem* QOMenuItem::init() {
    return initWithTitle_action_keyEquivalent(nullptr, QOSel(), nullptr);
}

QOMenuItem* QOMenuItem::initWithTitle_action_keyEquivalent(QOString* title, QOSel action,
                                                           QOString* keyEquivalent) {
    setTitle(title);
    fAction = action;
    setKeyEquivalent(keyEquivalent);
    return this;
}

QOMenuItem* QOMenuItem::separatorItem() {
    QOMenuItem* item = (new QOMenuItem)->init();
    // The fields are written directly because setEnabled ignores separators: once fSeparator is
    // set, that call could no longer disable the item.
    item->fSeparator = true;
    item->fEnabled = false;
    item->autorelease();
    return item;
}

QOMenuItem* QOMenuItem::sectionHeaderWithTitle(QOString* title) {
    QOMenuItem* item = (new QOMenuItem)->initWithTitle_action_keyEquivalent(title, QOSel(), nullptr);
    item->fSectionHeader = true;
    item->fEnabled = false;
    item->autorelease();
    return item;
}

void QOMenuItem::_setIsGroupHeader(bool isGroupHeader) {
    if (fGroupHeader == isGroupHeader) return;
    fGroupHeader = isGroupHeader;
    noteChanged();
}

void QOMenuItem::setTitle(QOString* title) {
    // Null becomes the empty string, so fTitle is non-null after init and setSubmenu can test its
    // length.
    fTitle = title ? title : QOString::emptyString();
    fAttributedTitle = nullptr;
    noteChanged();
}

void QOMenuItem::setAttributedTitle(QOAttributedString* title) {
    fAttributedTitle =
        title ? QOStrong<QOAttributedString>::Adopt(static_cast<QOAttributedString*>(title->copy()))
              : QOStrong<QOAttributedString>();
    // Null skips this line: after an attributed "Save" is cleared, the plain title is still
    // "Save". The copies keep later edits to the caller's string out of the item.
    if (title) fTitle = QOStrong<QOString>::Adopt(static_cast<QOString*>(title->string()->copy()));
    noteChanged();
}

void QOMenuItem::setKeyEquivalent(QOString* key) {
    fKeyEquivalent = key ? key : QOString::emptyString();
    noteChanged();
}

bool QOMenuItem::matchesKeyEquivalentOfEvent(QOEvent* event) const {
    // An empty key equivalent means none and matches nothing. Enabled and hidden flags are not
    // looked at here, so the caller has to check them.
    if (!event || fSeparator || !fKeyEquivalent || fKeyEquivalent->length() == 0) return false;
    if (event->type() != QOEventTypeKeyDown) return false;
    return event->_matchesKeyEquivalent_modifierMask(fKeyEquivalent.get(), fKeyEquivalentModifierMask);
}

QOObject* QOMenuItem::target() const {
    // Borrowed: the target is owned elsewhere and the item does not keep it alive.
    return fTarget.lock().get();
}

void QOMenuItem::setImage(QOImage* image) {
    fImage = image;
    noteChanged();
}

void QOMenuItem::setOnStateImage(QOImage* image) {
    fOnStateImage = image;
}
void QOMenuItem::setOffStateImage(QOImage* image) {
    fOffStateImage = image;
}
void QOMenuItem::setMixedStateImage(QOImage* image) {
    fMixedStateImage = image;
}

void QOMenuItem::setSubmenu(QOMenu* submenu) {
    if (fSubmenu.get() == submenu) return;
    if (submenu) {
        // Menus above this item cannot become its submenu (that would be a cycle).
        for (QOMenu* m = menu(); m; m = m->supermenu())
            if (m == submenu) return;
        // A menu is the submenu of one item only.
        if (QOMenuItem* previous = submenu->_parentItem(); previous && previous != this)
            previous->setSubmenu(nullptr);
    }
    // The old submenu's link is cleared while fSubmenu still holds it, since the assignment below
    // may release the last reference.
    if (fSubmenu && fSubmenu->_parentItem() == this) fSubmenu->_setParentItem(nullptr);
    fSubmenu = submenu;
    // The parent link is set before the notice goes out, so the menu sees both ends joined. An
    // untitled item given a submenu titled "Edit" becomes "Edit"; later renames of the submenu are
    // not followed.
    if (submenu) {
        submenu->_setParentItem(this);
        // An item that opens a submenu shows the submenu's title when it has none of its own.
        if (fTitle && fTitle->length() == 0 && submenu->title()) fTitle = submenu->title();
    }
    noteChanged();
}

QOMenuItem* QOMenuItem::parentItem() const {
    QOMenu* m = menu();
    return m ? m->_parentItem() : nullptr;
}

QOMenu* QOMenuItem::menu() const {
    return fMenu.lock().get();
}

// Records the link only; it neither adds the item to the menu's list nor sends a change notice.
void QOMenuItem::setMenu(QOMenu* menu) {
    fMenu.set(menu);
}

void QOMenuItem::setEnabled(bool enabled) {
    // A separator stays disabled whatever is asked. Setting the current value again sends no
    // notice.
    if (fSeparator) return;
    if (fEnabled == enabled) return;
    fEnabled = enabled;
    noteChanged();
}

void QOMenuItem::setHidden(bool hidden) {
    if (fHidden == hidden) return;
    fHidden = hidden;
    noteChanged();
}

bool QOMenuItem::isHiddenOrHasHiddenAncestor() const {
    int depth = 0;
    // The limit ends the walk even if the parent links form a loop: it checks this item and at
    // most 63 ancestors.
    for (const QOMenuItem* item = this; item && depth < 64; item = item->parentItem(), ++depth)
        if (item->fHidden) return true;
    return false;
}

bool QOMenuItem::isHighlighted() const {
    QOMenu* m = menu();
    return m && m->highlightedItem() == this;
}

void QOMenuItem::setIndentationLevel(long level) {
    // Out-of-range levels are pulled to the nearest end: 20 becomes 15 and -3 becomes 0.
    fIndentationLevel = std::clamp<long>(level, 0, 15);
}

void QOMenuItem::setView(QOView* view) {
    fView = view;
    noteChanged();
}

void QOMenuItem::noteChanged() {
    // An item in no menu, as during init, changes silently.
    if (QOMenu* m = menu()) m->itemChanged(this);
}

QOObject* QOMenuItem::copy() const {
    // Fields are copied directly because setters have side effects: setTitle would drop the
    // attributed title. Strings, images and the represented object are shared with the original,
    // and the target stays weak. fMenu is not copied, so the copy is in no menu. Unlike the
    // factory methods' items, it is not autoreleased. A new field must be added here too.
    QOMenuItem* item = (new QOMenuItem)->init();
    item->fTitle = fTitle;
    item->fAttributedTitle = fAttributedTitle;
    item->fKeyEquivalent = fKeyEquivalent;
    item->fToolTip = fToolTip;
    item->fAccessibilityDescription = fAccessibilityDescription;
    item->fImage = fImage;
    item->fOnStateImage = fOnStateImage;
    item->fOffStateImage = fOffStateImage;
    item->fMixedStateImage = fMixedStateImage;
    item->fRepresentedObject = fRepresentedObject;
    item->fTarget = fTarget;
    item->fAction = fAction;
    item->fKeyEquivalentModifierMask = fKeyEquivalentModifierMask;
    item->fTag = fTag;
    item->fState = fState;
    item->fIndentationLevel = fIndentationLevel;
    item->fSeparator = fSeparator;
    item->fSectionHeader = fSectionHeader;
    item->fGroupHeader = fGroupHeader;
    item->fEnabled = fEnabled;
    item->fHidden = fHidden;
    item->fAlternate = fAlternate;
    item->fAllowsKeyEquivalentWhenHidden = fAllowsKeyEquivalentWhenHidden;
    item->fIgnoresKeyRepeat = fIgnoresKeyRepeat;
    item->fRequiresModifiersToBeVisible = fRequiresModifiersToBeVisible;
    // The copy gets its own copy of the submenu: a menu belongs to one item.
    if (fSubmenu) {
        // This goes through setSubmenu so that the new menu's parent link names the copy. The
        // local reference ends with the block, leaving the copy as holder.
        auto submenu = QOStrong<QOMenu>::Adopt(static_cast<QOMenu*>(fSubmenu->copy()));
        item->setSubmenu(submenu);
    }
    // A view lives in one place; the copy has none.
    return item;
}

QOString* QOMenuItem::description() const {
    std::string text =
        fSeparator ? "<QOMenuItem separator>" : "<QOMenuItem \"" + (fTitle ? fTitle->utf8() : "") + "\">";
    return QOString::stringWithUTF8String(text.c_str());
}
