/*
 * Draws a button that shows one item of a menu, opens that menu on a press or key, and turns the
 * item picked there into a selection followed by an action. The cell holds the menu and the
 * selected index; the button forwards to it and wraps changes in QOChangeValueForKey so that
 * observers of selectedIndex hear of them. Mouse and keyboard opening meet in _popUpMenuInView,
 * key equivalents enter through _performItemKeyEquivalent, and both end in takeChoice. The index
 * is set before the action goes out, so a handler reads the new choice. Code holding a button
 * should change the selection through the button, since the cell's own setters announce nothing.
 */
#include "Platform/Toolkit/QOPopUpButton.h"

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOMenuItem.h"

#include <algorithm>

namespace {
// The width kept free for the arrows. cellSize adds it and drawWithFrame_inView subtracts it, so
// both must go on using the same value.
constexpr double kArrowWidth = 16;
// Must match the name given to QO_METHOD below, because items reach the method through this
// selector.
const QOSel kChooseItem("_popUpItemChosen:");
} // namespace

// ---------------------------------------------------------------------------------------------
// The cell

QO_DEFINE_CLASS(QOPopUpButtonCell, QOButtonCell)
QO_METHOD(_popUpItemChosen, "_popUpItemChosen:")
QO_END_CLASS

QOPopUpButtonCell::QOPopUpButtonCell() = default;
QOPopUpButtonCell::~QOPopUpButtonCell() = default;

QOPopUpButtonCell* QOPopUpButtonCell::init() {
    return initTextCell_pullsDown(QOString::emptyString(), false);
}

// The title goes to the base cell and shows only while a pull-down has no items; a pop-up takes
// its title from the selected item. The cell starts with an empty menu of its own, so items can be
// added at once.
QOPopUpButtonCell* QOPopUpButtonCell::initTextCell_pullsDown(QOString* title, bool pullsDown) {
    QOButtonCell::initTextCell(title);
    fPullsDown = pullsDown;
    setAlignment(kQOTextAlignmentNatural);
    // Adopt takes over the reference that new created instead of adding a second one, which would
    // leak the menu.
    fMenu = QOStrong<QOMenu>::Adopt((new QOMenu)->initWithTitle(QOString::emptyString()));
    return this;
}

void QOPopUpButtonCell::copySettingsInto(QOCell* other) const {
    QOButtonCell::copySettingsInto(other);
    // A cell of another kind gets the base settings only.
    auto* cell = QOAsKind<QOPopUpButtonCell>(other);
    if (!cell) return;
    // The copy gets its own menu, so items added to or removed from one cell leave the other's
    // list alone and the copied index keeps its meaning.
    cell->fMenu = fMenu ? QOStrong<QOMenu>::Adopt(static_cast<QOMenu*>(fMenu->copy())) : QOStrong<QOMenu>();
    cell->fSelectedIndex = fSelectedIndex;
    cell->fPullsDown = fPullsDown;
    cell->fPreferredEdge = fPreferredEdge;
}

void QOPopUpButtonCell::setMenu(QOMenu* menu) {
    fMenu = menu;
    // Checked after the new menu is in place, so the count is the new one. With index 4 and a new
    // menu of 3 items the selection becomes -1; index 1 stays 1 and now means the new menu's
    // second item.
    if (fSelectedIndex >= numberOfItems()) fSelectedIndex = -1;
}

void QOPopUpButtonCell::addItemWithTitle(QOString* title) {
    if (!fMenu) return;
    QOMenuItem* item = fMenu->addItemWithTitle_action_keyEquivalent(title ? title : QOString::emptyString(),
                                                                    kChooseItem, QOString::emptyString());
    // The target's method does nothing: takeChoice later works from the item the menu reports as
    // last performed.
    if (item) item->setTarget(this);
    // A pop-up without a selection falls back to index 0, which is the new item only if the menu
    // was empty. A pull-down stays at -1, since its first item serves as its title.
    if (fSelectedIndex < 0 && !fPullsDown) fSelectedIndex = 0;
}

void QOPopUpButtonCell::addItemsWithTitles(QOArray* titles) {
    if (!titles) return;
    for (QOUInteger i = 0; i < titles->count(); i++)
        if (auto* title = QOAsKind<QOString>(titles->objectAtIndex(i))) addItemWithTitle(title);
}

void QOPopUpButtonCell::removeAllItems() {
    if (fMenu) fMenu->removeAllItems();
    // The old index would otherwise point at an item that is gone, or at an unrelated one added
    // later.
    fSelectedIndex = -1;
}

QOInteger QOPopUpButtonCell::numberOfItems() const {
    return fMenu ? fMenu->numberOfItems() : 0;
}

QOMenuItem* QOPopUpButtonCell::itemAtIndex(QOInteger index) const {
    // Both bounds are checked here, so callers may pass -1 for no selection, or the -1 that
    // lastItem computes for an empty menu, and get null.
    return fMenu && index >= 0 && index < fMenu->numberOfItems() ? fMenu->itemAtIndex(index) : nullptr;
}

QOInteger QOPopUpButtonCell::indexOfItemWithTitle(QOString* title) const {
    return fMenu ? fMenu->indexOfItemWithTitle(title) : -1;
}

QOInteger QOPopUpButtonCell::indexOfItemWithTag(QOInteger tag) const {
    return fMenu ? fMenu->indexOfItemWithTag(tag) : -1;
}

// Sets the index and the item states without telling observers of the button;
// QOPopUpButton::setSelectedIndex wraps this call for that.
void QOPopUpButtonCell::selectItemAtIndex(QOInteger index) {
    fSelectedIndex = index >= 0 && index < numberOfItems() ? index : -1;
    // The chosen item shows the on state (a pull-down's items show none).
    if (!fPullsDown)
        for (QOInteger i = 0; i < numberOfItems(); i++)
            itemAtIndex(i)->setState(i == fSelectedIndex ? QOControlStateValueOn : QOControlStateValueOff);
    if (QOView* view = controlView()) view->setNeedsDisplay(true);
}

void QOPopUpButtonCell::selectItem(QOMenuItem* item) {
    // A null item, or a cell without a menu, clears the selection.
    selectItemAtIndex(item && fMenu ? fMenu->indexOfItem(item) : -1);
}

// An unknown tag leaves the selection as it was, whereas selectItemWithTitle clears it when the
// title is not found.
bool QOPopUpButtonCell::selectItemWithTag(QOInteger tag) {
    const QOInteger index = indexOfItemWithTag(tag);
    if (index < 0) return false;
    selectItemAtIndex(index);
    return true;
}

void QOPopUpButtonCell::selectItemWithTitle(QOString* title) {
    selectItemAtIndex(indexOfItemWithTitle(title));
}

bool QOPopUpButtonCell::autoenablesItems() const {
    return fMenu ? fMenu->autoenablesItems() : true;
}

void QOPopUpButtonCell::setAutoenablesItems(bool flag) {
    if (fMenu) fMenu->setAutoenablesItems(flag);
}

QOMenuItem* QOPopUpButtonCell::selectedItem() const {
    return itemAtIndex(fSelectedIndex);
}

QOString* QOPopUpButtonCell::titleOfSelectedItem() const {
    QOMenuItem* item = selectedItem();
    return item ? item->title() : QOString::emptyString();
}

QOObject* QOPopUpButtonCell::objectValue() const {
    return QONumber::numberWithInteger(fSelectedIndex);
}

void QOPopUpButtonCell::setObjectValue(QOObject* value) {
    auto* number = QOAsKind<QONumber>(value);
    // Anything but a number, null included, clears the selection.
    selectItemAtIndex(number ? number->integerValue() : -1);
}

QOString* QOPopUpButtonCell::title() const {
    if (fPullsDown) {
        QOMenuItem* first = itemAtIndex(0);
        // The title given at init is the fallback for a pull-down without items.
        return first ? first->title() : QOButtonCell::title();
    }
    return titleOfSelectedItem();
}

// Measures all items, not just the selected one, so a new selection does not change the size. A
// widest title of 50 points with a 16-point image gives 50 + 16 + 4 = 70, then 70 + 16 + 12 = 98
// wide. An empty menu gives 28 by 20.
QOSize QOPopUpButtonCell::cellSize() const {
    QOTextAttributes a = textAttributes();
    double width = 0, height = 0;
    for (QOInteger i = 0; i < numberOfItems(); i++) {
        QOMenuItem* item = itemAtIndex(i);
        QOString* t = item->title();
        QOSize s = QOTextSizeWithAttributes(t ? t->utf8() : std::string(), a);
        if (QOImage* image = item->image()) {
            s.width += image->size().width + 4;
            s.height = std::max(s.height, image->size().height);
        }
        width = std::max(width, std::ceil(s.width));
        height = std::max(height, s.height);
    }
    // The 12 points cover the margins around the title; the height never falls below 20.
    return {width + kArrowWidth + 12, std::max(height + 4, 20.0)};
}

void QOPopUpButtonCell::drawWithFrame_inView(QORect frame, QOView* view) {
    if (isBordered()) {
        // The half-point inset centres the 1-point stroke inside the frame, so its outer half is
        // not cut off at the edge.
        QORect bezel = QOInsetRect(frame, 0.5, 0.5);
        QOControlSupport::FillRoundedRect(bezel, 5, QOColor::controlColor());
        QOControlSupport::StrokeRoundedRect(bezel, 5, 1, QOColor::separatorColor());
    }
    QOString* text = title();
    // Starts 6 points in and ends 18 before the right edge: a frame 100 wide leaves 76 points of
    // text, from 6 to 82. The clamp keeps the width from going negative in a very narrow frame.
    QORect textRect{{frame.origin.x + 6, frame.origin.y},
                    {std::max(0.0, frame.size.width - kArrowWidth - 8), frame.size.height}};
    // The shown item's image before its title (a pull-down shows its first item's).
    if (QOMenuItem* shown = fPullsDown ? itemAtIndex(0) : selectedItem(); shown && shown->image()) {
        // Fits the image into 16 points by the frame height less 4. It is only ever scaled down,
        // so a small icon keeps its size.
        const QOSize size =
            QOScaledImageSize(shown->image()->size(), {16, std::max(0.0, frame.size.height - 4)},
                              QOImageScaleProportionallyDown);
        QOImageHints hints;
        hints.disabled = !isEnabled();
        shown->image()->drawInRect_fromRect_operation_fraction_respectFlipped_hints(
            {{textRect.origin.x, QORectGetMidY(frame) - size.height / 2}, size}, QOZeroRect,
            kQOCompositingOperationSourceOver, 1, true, &hints);
        // The title moves right by the image and a 4-point gap and loses the same width, so its
        // right end stays clear of the arrows.
        textRect.origin.x += size.width + 4;
        textRect.size.width = std::max(0.0, textRect.size.width - size.width - 4);
    }
    if (text && text->length()) {
        QOTextAttributes a = textAttributes();
        QOSize s = QOTextSizeWithAttributes(text->utf8(), a);
        // Centres the text vertically: 14 points of text in a 22-point frame start 4 down. Text
        // taller than the frame starts at its edge and is limited to its height.
        textRect.origin.y += std::max(0.0, (frame.size.height - s.height) / 2);
        textRect.size.height = std::min(frame.size.height, s.height);
        QOTextDrawInRect(text->utf8(), textRect, a);
    }
    // The arrows at the trailing end.
    QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
    if (!ctx) return;
    GXContextRef gx = ctx->GXContext();
    // With a right edge at 100 the centre is 90 and the arrows span 87 to 93, clear of the text
    // that ends at 82. The two triangles mirror each other about cy with a 2-point gap, so they
    // look the same in flipped and unflipped views.
    const double cx = QORectGetMaxX(frame) - kArrowWidth / 2 - 2, cy = QORectGetMidY(frame);
    QOColor::secondaryLabelColor()->setFill();
    GXContextBeginPath(gx);
    GXContextMoveToPoint(gx, cx - 3, cy - 1);
    GXContextAddLineToPoint(gx, cx + 3, cy - 1);
    GXContextAddLineToPoint(gx, cx, cy - 5);
    GXContextClosePath(gx);
    GXContextMoveToPoint(gx, cx - 3, cy + 1);
    GXContextAddLineToPoint(gx, cx + 3, cy + 1);
    GXContextAddLineToPoint(gx, cx, cy + 5);
    GXContextClosePath(gx);
    GXContextFillPath(gx);
    (void)view;
}

void QOPopUpButtonCell::_popUpItemChosen(QOObject*) {
    // The choice is taken once the menu has sent this (see takeChoice).
}

// The common end of a menu choice and a key equivalent. Picking the item that is already selected
// changes no index but still sends the action.
void QOPopUpButtonCell::takeChoice(QOMenuItem* chosen, QOView* view) {
    if (!chosen || !fMenu) return;
    const QOInteger index = fMenu->indexOfItem(chosen);
    // An item that is not directly in this menu changes nothing and sends no action.
    if (index < 0) return;
    // Going through the button announces the change to observers. In any other view, or none, the
    // cell is updated directly.
    if (auto* button = QOAsKind<QOPopUpButton>(view))
        button->setSelectedIndex(index);
    else
        selectItemAtIndex(index);
    // Then the button's own action.
    QOControlSupport::SendAction(this, view);
}

bool QOPopUpButtonCell::_popUpMenuInView(QOView* view) {
    if (!fMenu || !isEnabled()) return false;
    // Observers and action handlers run during this call and may release the cell or replace its
    // menu; these two references keep both alive until it returns.
    QOStrong<QOPopUpButtonCell> keep(this);
    QOStrong<QOMenu> menu(fMenu);
    // Posted before the selected item is read, so items an observer adds to this menu, or a
    // selection it makes, count for this opening.
    if (view)
        QONotificationCenter::defaultCenter()->postNotificationName_object(QOPopUpButtonWillPopUpNotification,
                                                                           view);
    const QORect frame = view ? view->bounds() : QOZeroRect;
    // The chosen item's row over the button: the menu's location is its top-left corner.
    const QOPoint topLeft{frame.origin.x, view && !view->isFlipped() ? QORectGetMaxY(frame) : frame.origin.y};
    // A pull-down passes no item to position, so its menu is not aligned to an earlier choice.
    // When nothing is picked, the selection stays and no action is sent.
    if (!menu->popUpMenuPositioningItem_atLocation_inView(fPullsDown ? nullptr : selectedItem(), topLeft, view))
        return false;
    takeChoice(menu->_lastPerformedItem(), view);
    return true;
}

// Selects and sends the action just as an opened menu would, but without opening it and without
// posting the notification.
bool QOPopUpButtonCell::_performItemKeyEquivalent(QOEvent* event, QOView* view) {
    if (!fMenu || !isEnabled()) return false;
    // The action sent by takeChoice may replace the cell's menu, so it is held here until the end.
    QOStrong<QOMenu> menu(fMenu);
    if (!menu->performKeyEquivalent(event)) return false;
    takeChoice(menu->_lastPerformedItem(), view);
    return true;
}

// Opening the menu replaces ordinary press tracking, so the event, rectangle and release flag go
// unused. True means the press was handled, even if nothing was picked; takeChoice has already
// sent any action.
bool QOPopUpButtonCell::trackMouse_inRect_ofView_untilMouseUp(QOEvent*, QORect, QOView* view, bool) {
    if (!fMenu || !isEnabled()) return false;
    _popUpMenuInView(view);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The button

QO_DEFINE_CLASS(QOPopUpButton, QOButton)
QO_PROPERTY("selectedIndex", selectedIndex, setSelectedIndex)
QO_EDITABLE_BINDING("selectedIndex")
QO_END_CLASS

QOPopUpButton::QOPopUpButton() = default;
QOPopUpButton::~QOPopUpButton() = default;

QOPopUpButton* QOPopUpButton::initWithFrame(QORect frame) {
    QOButton::initWithFrame(frame);
    return this;
}

QOPopUpButton* QOPopUpButton::initWithFrame_pullsDown(QORect frame, bool pullsDown) {
    initWithFrame(frame);
    // Must follow initWithFrame, as there is no cell to set before it.
    if (QOPopUpButtonCell* cell = popUpCell()) cell->setPullsDown(pullsDown);
    return this;
}

QOClass* QOPopUpButton::cellClass() const {
    return QOPopUpButtonCell::Class();
}

// Null when the control's cell is of another kind. The forwarding methods below therefore carry a
// fallback, such as -1 for an index, 0 for a count or null for an item.
QOPopUpButtonCell* QOPopUpButton::popUpCell() const {
    return QOAsKind<QOPopUpButtonCell>(cell());
}

QOMenu* QOPopUpButton::menu() const {
    QOPopUpButtonCell* cell = popUpCell();
    return cell ? cell->menu() : QOButton::menu();
}

void QOPopUpButton::setMenu(QOMenu* menu) {
    if (QOPopUpButtonCell* cell = popUpCell()) {
        // Replacing the menu can reset the index to -1, so the swap happens inside the change
        // notice.
        QOChangeValueForKey(this, QOSTR("selectedIndex"), [&] { cell->setMenu(menu); });
        setNeedsDisplay(true);
        return;
    }
    QOButton::setMenu(menu);
}

void QOPopUpButton::addItemWithTitle(QOString* title) {
    // Adding an item can move the index from -1 to 0, which is why this too is announced as a
    // change of selection.
    if (QOPopUpButtonCell* cell = popUpCell())
        QOChangeValueForKey(this, QOSTR("selectedIndex"), [&] { cell->addItemWithTitle(title); });
}

void QOPopUpButton::addItemsWithTitles(QOArray* titles) {
    if (QOPopUpButtonCell* cell = popUpCell())
        QOChangeValueForKey(this, QOSTR("selectedIndex"), [&] { cell->addItemsWithTitles(titles); });
}

void QOPopUpButton::removeAllItems() {
    if (QOPopUpButtonCell* cell = popUpCell())
        QOChangeValueForKey(this, QOSTR("selectedIndex"), [&] { cell->removeAllItems(); });
    setNeedsDisplay(true);
}

QOInteger QOPopUpButton::numberOfItems() const {
    QOPopUpButtonCell* cell = popUpCell();
    return cell ? cell->numberOfItems() : 0;
}

QOMenuItem* QOPopUpButton::itemAtIndex(QOInteger index) const {
    QOPopUpButtonCell* cell = popUpCell();
    return cell ? cell->itemAtIndex(index) : nullptr;
}

QOInteger QOPopUpButton::selectedIndex() const {
    QOPopUpButtonCell* cell = popUpCell();
    return cell ? cell->indexOfSelectedItem() : -1;
}

void QOPopUpButton::setSelectedIndex(QOInteger index) {
    QOPopUpButtonCell* cell = popUpCell();
    if (!cell) return;
    // Out-of-range values become -1 before the comparison: with 3 items and no selection, asking
    // for 7 counts as no change.
    QOInteger next = index >= 0 && index < cell->numberOfItems() ? index : -1;
    // Setting the current index again notifies no observer and causes no redraw.
    if (next == cell->indexOfSelectedItem()) return;
    QOChangeValueForKey(this, QOSTR("selectedIndex"), [&] { cell->selectItemAtIndex(next); });
    setNeedsDisplay(true);
}

QOMenuItem* QOPopUpButton::selectedItem() const {
    QOPopUpButtonCell* cell = popUpCell();
    return cell ? cell->selectedItem() : nullptr;
}

QOString* QOPopUpButton::titleOfSelectedItem() const {
    QOPopUpButtonCell* cell = popUpCell();
    return cell ? cell->titleOfSelectedItem() : QOString::emptyString();
}

void QOPopUpButton::selectItem(QOMenuItem* item) {
    QOPopUpButtonCell* cell = popUpCell();
    // Goes through setSelectedIndex rather than the cell's selectItem, so that observers are told.
    setSelectedIndex(item && cell && cell->menu() ? cell->menu()->indexOfItem(item) : -1);
}

bool QOPopUpButton::selectItemWithTag(QOInteger tag) {
    const QOInteger index = indexOfItemWithTag(tag);
    // Leaves the selection alone when no item has the tag.
    if (index < 0) return false;
    setSelectedIndex(index);
    return true;
}

void QOPopUpButton::selectItemWithTitle(QOString* title) {
    setSelectedIndex(indexOfItemWithTitle(title));
}

QOInteger QOPopUpButton::indexOfItemWithTitle(QOString* title) const {
    QOPopUpButtonCell* cell = popUpCell();
    return cell ? cell->indexOfItemWithTitle(title) : -1;
}

QOInteger QOPopUpButton::indexOfItemWithTag(QOInteger tag) const {
    QOPopUpButtonCell* cell = popUpCell();
    return cell ? cell->indexOfItemWithTag(tag) : -1;
}

bool QOPopUpButton::pullsDown() const {
    QOPopUpButtonCell* cell = popUpCell();
    return cell && cell->pullsDown();
}

void QOPopUpButton::setPullsDown(bool flag) {
    if (QOPopUpButtonCell* cell = popUpCell()) cell->setPullsDown(flag);
    invalidateIntrinsicContentSize();
    setNeedsDisplay(true);
}

bool QOPopUpButton::autoenablesItems() const {
    QOPopUpButtonCell* cell = popUpCell();
    return !cell || cell->autoenablesItems();
}

void QOPopUpButton::setAutoenablesItems(bool flag) {
    if (QOPopUpButtonCell* cell = popUpCell()) cell->setAutoenablesItems(flag);
}

QOInteger QOPopUpButton::preferredEdge() const {
    QOPopUpButtonCell* cell = popUpCell();
    // The fallback equals the cell's own initial value.
    return cell ? cell->preferredEdge() : 3;
}

void QOPopUpButton::setPreferredEdge(QOInteger edge) {
    if (QOPopUpButtonCell* cell = popUpCell()) cell->setPreferredEdge(edge);
}

void QOPopUpButton::keyDown(QOEvent* event) {
    QOPopUpButtonCell* cell = popUpCell();
    QOString* chars = event ? event->charactersIgnoringModifiers() : nullptr;
    // Stays 0, which matches neither key below, when there is no event or it carries anything but
    // exactly one character.
    const char16_t c = chars && chars->length() == 1 ? chars->characterAtIndex(0) : 0;
    if (cell && isEnabled() && (c == u' ' || c == QODownArrowFunctionKey)) {
        // The action sent from the menu may release the button while this method is still running.
        QOStrong<QOPopUpButton> keep(this);
        cell->_popUpMenuInView(this);
        // The key counts as used even if the menu closes without a choice, so the base class does
        // not see it.
        return;
    }
    QOButton::keyDown(event);
}

bool QOPopUpButton::performKeyEquivalent(QOEvent* event) {
    QOPopUpButtonCell* cell = popUpCell();
    // A disabled or hidden button, or one outside the key window, does not offer its items'
    // shortcuts; the event then goes to the base class, as it does when no item matches.
    if (cell && isEnabled() && !isHiddenOrHasHiddenAncestor() && window() && window()->isKeyWindow()) {
        QOStrong<QOPopUpButton> keep(this);
        if (cell->_performItemKeyEquivalent(event, this)) return true;
    }
    return QOButton::performKeyEquivalent(event);
}

QOSize QOPopUpButton::intrinsicContentSize() const {
    QOPopUpButtonCell* cell = popUpCell();
    return cell ? cell->cellSize() : QOButton::intrinsicContentSize();
}

void QOPopUpButton::mouseDown(QOEvent* event) {
    QOPopUpButtonCell* cell = popUpCell();
    if (!cell || !isEnabled()) return;
    // Holds the button for the whole time the menu is open and its action runs.
    QOStrong<QOPopUpButton> keep(this);
    // Set before tracking, because the cell asks its control view to redraw when the selection
    // changes.
    cell->setControlView(this);
    cell->trackMouse_inRect_ofView_untilMouseUp(event, bounds(), this, true);
}
