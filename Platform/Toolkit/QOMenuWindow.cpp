/*
 * Shows a menu in a window of its own and follows mouse and keyboard events until an item is
 * chosen or the menu closes. QOMenuTracking::Run turns the location into a screen point and hands
 * it to a Tracker, whose run opens the root level, stays in loop and then closes the levels that
 * remain. The row rectangles computed by layOut serve drawing, hit testing and the placing of
 * submenus alike. The stack of open levels lives inside run; gLevels points to it meanwhile, which
 * lets _Wake and _OpenWindows find it and makes Run refuse a second menu.
 */
#include "Platform/Toolkit/QOMenuWindow.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Graphics/QOText.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOBackend.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOEventState.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOMenuItem.h"

#include <algorithm>
#include <cmath>

QO_DEFINE_CLASS(QOMenuView, QOView)
QO_END_CLASS

QO_DEFINE_CLASS(QOMenuWindow, QOWindow)
QO_END_CLASS

namespace {

// Row metrics, in points.
constexpr double kVerticalMargin = 5;
constexpr double kSeparatorHeight = 11;
constexpr double kStateColumn = 18;      // the check mark's column, when the menu shows it
constexpr double kLeftInset = 10;        // before the state column or the title
constexpr double kRightInset = 14;       // after the key equivalent or the submenu arrow
constexpr double kKeyGap = 24;           // between the title and the key equivalent
constexpr double kArrowWidth = 14;       // the submenu arrow's column
constexpr double kImageSize = 16;        // item images are drawn 16 by 16
constexpr double kIndentStep = 10;       // per indentation level
constexpr double kTypeSelectReset = 1.0; // seconds between typed characters of one search

// The name of a key equivalent's key as menus show it.
std::string KeyName(char16_t c) {
    switch (c) {
    case QOUpArrowFunctionKey:
        return "Up";
    case QODownArrowFunctionKey:
        return "Down";
    case QOLeftArrowFunctionKey:
        return "Left";
    case QORightArrowFunctionKey:
        return "Right";
    case QOInsertFunctionKey:
        return "Insert";
    case QODeleteFunctionKey:
        return "Delete";
    case QOHomeFunctionKey:
        return "Home";
    case QOBeginFunctionKey:
        return "Begin";
    case QOEndFunctionKey:
        return "End";
    case QOPageUpFunctionKey:
        return "Page Up";
    case QOPageDownFunctionKey:
        return "Page Down";
    case QOCarriageReturnCharacter:
    case QONewlineCharacter:
        return "Return";
    case QOEnterCharacter:
        return "Enter";
    case QOTabCharacter:
        return "Tab";
    case QOBackTabCharacter:
        return "Tab";
    case QOEscapeCharacter:
        return "Esc";
    case QOBackspaceCharacter:
    case QODeleteCharacter:
        return "BackSpace";
    case u' ':
        return "Space";
    default:
        break;
    }
    // The distance from QOF1FunctionKey gives the number, so QOF1FunctionKey + 4 becomes "F5";
    // this relies on the codes being consecutive.
    if (c >= QOF1FunctionKey && c <= QOF20FunctionKey) return "F" + std::to_string(c - QOF1FunctionKey + 1);
    return {};
}

} // namespace

// Puts the modifiers in a fixed order, Ctrl, Alt, Shift, Super, and then the key: "s" with Command
// gives "Ctrl+S", "S" with Command gives "Ctrl+Shift+S". Both layOut and drawRect call it, so the
// width reserved for a label matches the text drawn.
std::string QOMenuKeyEquivalentLabel(const QOString* key, QOEventModifierFlags mask) {
    if (!key || key->length() == 0) return {};
    const char16_t first = key->characterAtIndex(0);
    std::string name = key->length() == 1 ? KeyName(first) : std::string();
    bool shift = (mask & QOEventModifierFlagShift) != 0;
    if (name.empty()) {
        if (key->length() == 1 && first >= u'a' && first <= u'z') {
            name = std::string(1, char(first - u'a' + 'A'));
        } else if (key->length() == 1 && first >= u'A' && first <= u'Z') {
            name = std::string(1, char(first));
            shift = true; // an upper-case letter implies Shift
        } else {
            name = key->utf8();
        }
    }
    // KeyName answers "Tab" for both tab characters, so Shift is what tells the back tab apart: it
    // shows as "Shift+Tab".
    if (first == QOBackTabCharacter) shift = true;
    std::string label;
    if (mask & QOEventModifierFlagCommand) label += "Ctrl+";
    if (mask & QOEventModifierFlagOption) label += "Alt+";
    if (shift) label += "Shift+";
    if (mask & QOEventModifierFlagControl) label += "Super+";
    return label + name;
}

// ---------------------------------------------------------------------------------------------
// The view

QOMenuView* QOMenuView::initWithMenu(QOMenu* menu) {
    QOView::initWithFrame(QOZeroRect);
    fMenu = menu;
    setFrameSize(layOut());
    return this;
}

// Works in two passes: the first stacks the rows and finds the widest content, the second gives
// the rows their common width and places the item views. Rows store item indexes that drawRect
// passes straight to itemAtIndex, so they are stale after the menu's items change until this runs
// again.
QOSize QOMenuView::layOut() {
    fRows.clear();
    QOMenu* menu = fMenu.get();
    if (!menu) return QOZeroSize;
    QOTextAttributes attributes;
    attributes.font = menu->font();
    const double lineHeight = attributes.font->lineHeight();
    const double lead = kLeftInset + (menu->showsStateColumn() ? kStateColumn : 0);
    double width = 0, y = kVerticalMargin;
    bool anyKey = false, anyArrow = false;
    double keyWidth = 0;
    for (long i = 0; i < menu->numberOfItems(); i++) {
        QOMenuItem* item = menu->itemAtIndex(i);
        if (item->isHidden()) continue;
        double h = lineHeight + 6;
        if (item->isSeparatorItem()) {
            h = kSeparatorHeight;
        } else if (QOView* v = item->view()) {
            // An item's own view sets the row height and counts towards the width; the item's
            // title, key equivalent and submenu arrow are not measured.
            h = v->frame().size.height;
            width = std::max(width, v->frame().size.width);
        } else {
            double w = lead + kIndentStep * double(item->indentationLevel());
            if (item->image()) {
                w += kImageSize + 4;
                h = std::max(h, kImageSize + 4);
            }
            if (QOString* title = item->title())
                w += QOTextSizeWithAttributes(title->utf8(), attributes).width;
            const std::string key =
                QOMenuKeyEquivalentLabel(item->keyEquivalent(), item->keyEquivalentModifierMask());
            if (!key.empty()) {
                anyKey = true;
                keyWidth = std::max(keyWidth, QOTextSizeWithAttributes(key, attributes).width);
            }
            if (item->hasSubmenu()) anyArrow = true;
            width = std::max(width, w);
        }
        // The width stays 0 here because it is known only after the last item has been measured.
        fRows.push_back({i, {{0, y}, {0, h}}});
        y += h;
    }
    // The key and arrow columns are shared by all rows. With content 108 wide, the widest key
    // label 50 and a submenu somewhere, the sum is 108 + 24 + 50 + 14 + 14 = 210.
    width += (anyKey ? kKeyGap + keyWidth : 0) + (anyArrow ? kArrowWidth : 0) + kRightInset;
    width = std::ceil(std::max({width, menu->minimumWidth(), menu->size().width}));
    for (Row& row : fRows) {
        row.rect.size.width = width;
        QOMenuItem* item = menu->itemAtIndex(row.index);
        if (QOView* v = item->view()) {
            if (v->superview() != this) addSubview(v);
            v->setFrameOrigin(row.rect.origin);
        }
    }
    return {width, std::ceil(y + kVerticalMargin)};
}

// Searches by the stored index because hidden items have no row: with item 1 hidden, item 2 stands
// in the second row.
QORect QOMenuView::rectOfItemAtIndex(long index) const {
    for (const Row& row : fRows)
        if (row.index == index) return row.rect;
    return QOZeroRect;
}

// Rows are half-open ranges: if the first covers y from 5 up to 27, a point at exactly 27 belongs
// to the next row, so no point hits two. The top and bottom margins answer -1, which Tracker::hit
// passes on as inside the menu but on no item.
long QOMenuView::indexOfItemAtPoint(QOPoint point) const {
    if (point.x < 0 || point.x >= bounds().size.width) return -1;
    for (const Row& row : fRows)
        if (point.y >= row.rect.origin.y && point.y < QORectGetMaxY(row.rect)) return row.index;
    return -1;
}

// Repaints the whole view, whatever part is dirty. The highlight is read from the menu at drawing
// time, so a change of it needs only a redraw, while a change of titles or visibility needs layOut
// first.
void QOMenuView::drawRect(QORect) {
    QOMenu* menu = fMenu.get();
    if (!menu) return;
    const QORect b = bounds();
    QOControlSupport::FillRoundedRect(b, 0, QOColor::windowBackgroundColor());
    QOControlSupport::StrokeRoundedRect(QOInsetRect(b, 0.5, 0.5), 0, 1, QOColor::separatorColor());
    QOTextAttributes attributes;
    attributes.font = menu->font();
    attributes.lineBreakMode = kQOLineBreakByClipping;
    const double lineHeight = attributes.font->lineHeight();
    QOMenuItem* highlighted = menu->highlightedItem();
    for (const Row& row : fRows) {
        QOMenuItem* item = menu->itemAtIndex(row.index);
        const QORect r = row.rect;
        if (item->isSeparatorItem()) {
            QOControlSupport::FillRoundedRect(
                {{r.origin.x + 6, r.origin.y + std::floor(r.size.height / 2)}, {r.size.width - 12, 1}}, 0,
                QOColor::separatorColor());
            continue;
        }
        if (item->view()) continue; // the item's own view draws itself
        const bool lit = item == highlighted && item->isEnabled() && !item->isSectionHeader();
        if (lit)
            QOControlSupport::FillRoundedRect(QOInsetRect(r, 4, 1), 4,
                                              QOColor::selectedContentBackgroundColor());
        QOColor* color = lit                       ? QOColor::alternateSelectedControlTextColor()
                         : item->isSectionHeader() ? QOColor::secondaryLabelColor()
                         : item->isEnabled()       ? QOColor::controlTextColor()
                                                   : QOColor::disabledControlTextColor();
        attributes.foregroundColor = color;
        const double textY = r.origin.y + std::floor((r.size.height - lineHeight) / 2);
        double x = kLeftInset + kIndentStep * double(item->indentationLevel());
        if (menu->showsStateColumn()) {
            // State 1 is on, 0 is off and any other value is mixed. Without an image, on draws a
            // check mark, mixed draws a dash and off draws nothing.
            QOImage* stateImage = item->state() == 1   ? item->onStateImage()
                                  : item->state() == 0 ? item->offStateImage()
                                                       : item->mixedStateImage();
            if (stateImage) {
                stateImage->drawInRect({{x, r.origin.y + (r.size.height - 12) / 2}, {12, 12}});
            } else if (item->state() == 1) {
                QOTextDrawAtPoint("\u2713", {x, textY}, attributes);
            } else if (item->state() != 0) {
                QOTextDrawAtPoint("\u2013", {x, textY}, attributes);
            }
            // Advances even when no mark was drawn, so that titles line up and agree with the lead
            // measured in layOut.
            x += kStateColumn;
        }
        if (QOImage* image = item->image()) {
            image->drawInRect({{x, r.origin.y + (r.size.height - kImageSize) / 2}, {kImageSize, kImageSize}});
            x += kImageSize + 4;
        }
        if (QOString* title = item->title()) QOTextDrawAtPoint(title->utf8(), {x, textY}, attributes);
        // Works inwards from the right edge: in a row 210 wide this starts at 196, and a submenu
        // arrow moves it to 182, where a key label then ends.
        double right = r.size.width - kRightInset;
        if (item->hasSubmenu()) {
            QOTextDrawAtPoint("\u25B8", {right - 8, textY}, attributes);
            right -= kArrowWidth;
        }
        const std::string key =
            QOMenuKeyEquivalentLabel(item->keyEquivalent(), item->keyEquivalentModifierMask());
        if (!key.empty()) {
            QOTextAttributes keyAttributes = attributes;
            if (!lit) keyAttributes.foregroundColor = QOColor::secondaryLabelColor();
            const double w = QOTextSizeWithAttributes(key, keyAttributes).width;
            QOTextDrawAtPoint(key, {right - w, textY}, keyAttributes);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The window

QOMenuWindow* QOMenuWindow::initWithMenu(QOMenu* menu) {
    // The view comes first because laying out the menu gives the size the window is created with.
    fMenuView = QOStrong<QOMenuView>::Adopt((new QOMenuView)->initWithMenu(menu));
    const QOSize size = fMenuView->frame().size;
    QOWindow::initWithContentRect_styleMask_backing_defer({{0, 0}, size}, QOWindowStyleMaskBorderless,
                                                          QOBackingStoreBuffered, true);
    setLevel(QOPopUpMenuWindowLevel);
    setHasShadow(true);
    setContentView(fMenuView);
    return this;
}

// ---------------------------------------------------------------------------------------------
// Tracking

namespace {

bool gOpensOnScreenForTests = false;

// One open menu with its window; the strong references keep both alive until closeDeepest has
// finished with them.
struct Level {
    QOStrong<QOMenu> menu;
    QOStrong<QOMenuWindow> window;
};

// The open menus of the running loop, outermost first (one loop at a time: menus are modal).
std::vector<Level>* gLevels = nullptr;

// Decides where the keyboard highlight can land and what can be chosen. An item with a submenu
// passes, so the code that ends tracking with an item tests hasSubmenu separately.
bool IsChoosable(QOMenuItem* item) {
    return item && !item->isSeparatorItem() && !item->isSectionHeader() && !item->isHidden() &&
           item->isEnabled() && !item->view();
}

// Event locations are relative to a window; a screen point can be tested against every open menu
// window. When no window has the event's number, the location is taken as a screen point already.
QOPoint ScreenPointOfEvent(QOEvent* event) {
    QOWindow* w = QOWindow::windowWithWindowNumber(event->windowNumber());
    return w ? w->convertPointToScreen(event->locationInWindow()) : event->locationInWindow();
}

// Handles one tracking session. The event methods index fLevels without checking for an empty
// stack, so they count on the root level staying open until loop returns.
class Tracker {
public:
    Tracker(QOMenu* root, QOWindow* parent) : fRoot(root), fParent(parent) {}

    QOStrong<QOMenuItem> run(QOMenuItem* positioningItem, QOPoint screenPoint, bool buttonHeld) {
        std::vector<Level> levels;
        // `levels` is a local, so gLevels has to stop pointing to it before either return below.
        std::vector<Level>* outer = gLevels;
        gLevels = &levels;
        fLevels = &levels;
        open(fRoot.get(), positioningItem, screenPoint, QOSurfaceEdge::MinY);
        // A menu the window system could not show is not tracked: it would take the keys unseen.
        if (!QOBackend::Current()->surfaceIsShown(levels.back().window.get())) {
            while (!levels.empty())
                closeDeepest();
            gLevels = outer;
            return {};
        }
        fButtonHeld = buttonHeld;
        fPressPoint = screenPoint;
        fPointer = screenPoint;
        fOpenedAt = QOClockNow();
        // loop returns a plain pointer; holding the item strongly here keeps it alive while the
        // menus that own it are closed.
        QOStrong<QOMenuItem> chosen(loop());
        while (!levels.empty())
            closeDeepest();
        gLevels = outer;
        return chosen;
    }

private:
    // Shows `menu` with the positioning item's row (or its top) at the screen point.
    void open(QOMenu* menu, QOMenuItem* positioningItem, QOPoint topLeft, QOSurfaceEdge edge) {
        auto window = QOStrong<QOMenuWindow>::Adopt((new QOMenuWindow)->initWithMenu(menu));
        QOMenuView* view = window->menuView();
        double rowTop = 0;
        if (positioningItem && positioningItem->menu() == menu)
            rowTop = view->rectOfItemAtIndex(menu->indexOfItem(positioningItem)).origin.y;
        const QOSize size = view->frame().size;
        // Screen y grows upwards while the rows count downwards. With the point at y 500, a row 27
        // below the view's top and a height of 120, the window's bottom is 500 + 27 - 120 = 407
        // and its top 527, which puts the row's top at 500.
        window->setFrame_display({{topLeft.x, topLeft.y + rowTop - size.height}, size}, false);
        window->_setSurfacePlacement(QOSurfacePlacement::Constrained, edge);
        // Read before the push below, after which back() would be the new window itself.
        QOWindow* parent = fLevels->empty() ? fParent : fLevels->back().window.get();
        fLevels->push_back({menu, window});
        if (positioningItem && positioningItem->menu() == menu && IsChoosable(positioningItem))
            menu->_setHighlightedItem(positioningItem);
        if (parent)
            parent->addChildWindow_ordered(window, QOWindowAbove);
        else
            window->orderFront(nullptr);
    }

    void closeDeepest() {
        // Moved into a local so that the menu and window outlive the pop while they are taken
        // apart below.
        Level level = std::move(fLevels->back());
        fLevels->pop_back();
        if (QOWindow* parent = level.window->parentWindow()) parent->removeChildWindow(level.window);
        level.window->orderOut(nullptr);
        // The item views go back to their items.
        for (long i = 0; i < level.menu->numberOfItems(); i++)
            if (QOView* v = level.menu->itemAtIndex(i)->view();
                v && v->superview() == level.window->menuView())
                v->removeFromSuperview();
        // Submenus are prepared in openSubmenu and get the matching close here. The root was
        // prepared before Run was called, so its closing is left to that side.
        if (level.menu != fRoot) level.menu->_closeAfterTracking();
    }

    // Opens the submenu of the highlighted item of the level, beside the item.
    void openSubmenu(size_t depth, bool highlightFirst) {
        while (fLevels->size() > depth + 1)
            closeDeepest();
        // This reference must not be used after open, whose push_back can move the vector's
        // storage.
        Level& level = (*fLevels)[depth];
        QOMenuItem* item = level.menu->highlightedItem();
        QOMenu* submenu = item ? item->submenu() : nullptr;
        if (!submenu || !item->isEnabled()) return;
        if (!submenu->_prepareToOpen(nullptr, QOZeroPoint, nullptr)) return;
        QOMenuView* view = level.window->menuView();
        const QORect row = view->rectOfItemAtIndex(level.menu->indexOfItem(item));
        const QORect frame = level.window->frame();
        // The top margin is added so that the submenu's first row lines up with the item. With the
        // frame's top at 500 and the row 27 below it, the submenu's top is 478 and its first row
        // starts 5 lower, at 473.
        const QOPoint topLeft{QORectGetMaxX(frame), QORectGetMaxY(frame) - row.origin.y + kVerticalMargin};
        open(submenu, nullptr, topLeft, QOSurfaceEdge::MaxX);
        if (highlightFirst) step(fLevels->size() - 1, +1);
    }

    // The level and item index under a screen point, deepest menu first.
    bool hit(QOPoint screen, size_t* depth, long* index) const {
        // A submenu can overlap its parent, so the deepest window wins. True with an index of -1
        // means over a menu but on no row; false means outside every menu window, and depth and
        // index are then left untouched.
        for (size_t d = fLevels->size(); d-- > 0;) {
            QOMenuWindow* w = (*fLevels)[d].window.get();
            if (!QOPointInRect(screen, w->frame())) continue;
            QOMenuView* view = w->menuView();
            const QOPoint inWindow = w->convertPointFromScreen(screen);
            *depth = d;
            *index = view->indexOfItemAtPoint(view->convertPoint_fromView(inWindow, nullptr));
            return true;
        }
        return false;
    }

    // The menu holds the highlight and the view only reads it in drawRect, so each real change
    // also has to ask for a redraw.
    void highlight(size_t depth, QOMenuItem* item) {
        Level& level = (*fLevels)[depth];
        if (level.menu->highlightedItem() == item) return;
        level.menu->_setHighlightedItem(item);
        level.window->menuView()->setNeedsDisplay(true);
    }

    // Moves the level's highlight to the next choosable item in the direction (wrapping).
    void step(size_t depth, int direction) {
        Level& level = (*fLevels)[depth];
        QOMenu* menu = level.menu.get();
        const long n = menu->numberOfItems();
        if (n == 0) return;
        long start = menu->indexOfItem(menu->highlightedItem());
        // With nothing highlighted the start lies just outside the list: Down starts from -1 and
        // tries item 0 first, Up starts from n and tries n - 1 first.
        if (start < 0) start = direction > 0 ? -1 : n;
        for (long k = 1; k <= n; k++) {
            // In C++ the remainder takes the sign of the dividend, so n is added to bring it back
            // in range: with 5 items, Up from item 0 gives (-1 % 5 + 5) % 5 = 4. After n steps
            // without a choosable item the highlight stays as it was.
            long i = ((start + direction * k) % n + n) % n;
            QOMenuItem* item = menu->itemAtIndex(i);
            if (IsChoosable(item)) {
                highlight(depth, item);
                return;
            }
        }
    }

    // Selects the first choosable item of the deepest menu whose title starts with the typed text
    // (letters without regard to case).
    void typeSelect(const std::u16string& typed) {
        Level& level = fLevels->back();
        // Folds only A to Z; other letters have to match exactly.
        auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
        for (long i = 0; i < level.menu->numberOfItems(); i++) {
            QOMenuItem* item = level.menu->itemAtIndex(i);
            if (!IsChoosable(item) || !item->title()) continue;
            std::u16string_view title = item->title()->view();
            if (title.size() < typed.size()) continue;
            bool match = true;
            for (size_t k = 0; k < typed.size() && match; k++)
                match = lower(title[k]) == lower(typed[k]);
            if (match) {
                highlight(fLevels->size() - 1, item);
                return;
            }
        }
    }

    // Brings the highlight and the open submenus in line with the pointer. Moves under half a
    // point return without storing the position, so a slow drift adds up until it counts.
    void pointerMoved(QOPoint screen) {
        // The window system repeats the pointer's place when a menu's surface shows or moves: the
        // pointer has not moved, and a highlight the keys made stays.
        if (std::hypot(screen.x - fPointer.x, screen.y - fPointer.y) < 0.5) return;
        fPointer = screen;
        size_t depth = 0;
        long index = -1;
        if (!hit(screen, &depth, &index)) {
            // Off every menu: the deepest menu's highlight goes unless it leads to an open submenu.
            const size_t last = fLevels->size() - 1;
            QOMenuItem* lit = (*fLevels)[last].menu->highlightedItem();
            if (lit && !lit->hasSubmenu()) highlight(last, nullptr);
            return;
        }
        // Measured from where the menu opened, and only while over a menu window. The flag is not
        // cleared again, so dragging away and back still counts as a drag.
        if (std::hypot(screen.x - fPressPoint.x, screen.y - fPressPoint.y) > 3) fMoved = true;
        QOMenuItem* item = index >= 0 ? (*fLevels)[depth].menu->itemAtIndex(index) : nullptr;
        // An enabled item with a submenu is kept even when IsChoosable refuses it, such as one
        // with its own view, so the pointer can still open its submenu. Other refused items clear
        // the highlight.
        if (!IsChoosable(item) && !(item && item->hasSubmenu() && item->isEnabled())) item = nullptr;
        if (item) fEnteredItem = true;
        highlight(depth, item);
        if (item && item->hasSubmenu()) {
            // Runs after highlight because openSubmenu takes its item from the menu's highlight.
            // The test keeps an open submenu from being closed and reopened on every move within
            // its row.
            if (fLevels->size() <= depth + 1 || (*fLevels)[depth + 1].menu != item->submenu())
                openSubmenu(depth, false);
        } else {
            // Reached on a row without a submenu and on the margins: submenus beyond this level
            // close.
            while (fLevels->size() > depth + 1)
                closeDeepest();
        }
    }

    // The item to choose under the point, or null.
    QOMenuItem* itemAt(QOPoint screen) const {
        size_t depth = 0;
        long index = -1;
        if (!hit(screen, &depth, &index) || index < 0) return nullptr;
        QOMenuItem* item = (*fLevels)[depth].menu->itemAtIndex(index);
        return IsChoosable(item) && !item->hasSubmenu() ? item : nullptr;
    }

    // Returns the chosen item, or null when the menu is dismissed or the root closes. Windows are
    // left open here; run closes them.
    QOMenuItem* loop() {
        const QOEventMask mask = QOEventMaskLeftMouseDown | QOEventMaskLeftMouseUp |
                                 QOEventMaskLeftMouseDragged | QOEventMaskRightMouseDown |
                                 QOEventMaskRightMouseUp | QOEventMaskRightMouseDragged |
                                 QOEventMaskOtherMouseDown | QOEventMaskOtherMouseUp |
                                 QOEventMaskOtherMouseDragged | QOEventMaskMouseMoved | QOEventMaskKeyDown |
                                 QOEventMaskApplicationDefined | QOEventMaskScrollWheel;
        std::u16string typed;
        double lastTyped = 0;
        while (fRoot->_isOpen()) {
            // Waits without a time limit, so closing the root from elsewhere shows only once an
            // event arrives; _Wake posts one for that purpose.
            QOEvent* event = QOApp->nextEventMatchingMask_untilDate_inMode_dequeue(
                mask, kQODistantFuture, kQOEventTrackingRunLoopMode, true);
            // Tested again because the root may have closed during the wait; the event is then
            // dropped.
            if (!event || !fRoot->_isOpen()) return nullptr;
            switch (event->type()) {
            case QOEventTypeMouseMoved:
            case QOEventTypeLeftMouseDragged:
            case QOEventTypeRightMouseDragged:
            case QOEventTypeOtherMouseDragged:
                pointerMoved(ScreenPointOfEvent(event));
                break;
            case QOEventTypeLeftMouseDown:
            case QOEventTypeRightMouseDown:
            case QOEventTypeOtherMouseDown: {
                const QOPoint screen = ScreenPointOfEvent(event);
                size_t depth = 0;
                long index = -1;
                if (!hit(screen, &depth, &index)) return nullptr; // a press outside closes
                fButtonHeld = true;
                fPressedInside = true;
                pointerMoved(screen);
                break;
            }
            case QOEventTypeLeftMouseUp:
            case QOEventTypeRightMouseUp:
            case QOEventTypeOtherMouseUp: {
                const QOPoint screen = ScreenPointOfEvent(event);
                const bool held = fButtonHeld;
                fButtonHeld = false;
                if (!held) break;
                QOMenuItem* item = itemAt(screen);
                // The release of the press that opened the menu chooses only after a drag (or
                // a long press); a click leaves the menu open for a second click.
                const bool dragged = fMoved || event->timestamp() - fOpenedAt > 0.5;
                // For the press that opened the menu, a release after 0.2 seconds without movement
                // chooses nothing, while one after 0.6 seconds chooses the item under it. A press
                // that began inside a menu needs neither movement nor time.
                if (item && (fPressedInside || dragged)) return item;
                size_t depth = 0;
                long index = -1;
                // A drag that had reached an item and ends outside the menus dismisses them. If it
                // never reached an item, the menu stays open.
                if (!fPressedInside && dragged && fEnteredItem && !hit(screen, &depth, &index))
                    return nullptr;
                fPressedInside = false;
                break;
            }
            case QOEventTypeKeyDown: {
                QOString* chars = event->charactersIgnoringModifiers();
                const char16_t c = chars && chars->length() ? chars->characterAtIndex(0) : 0;
                // Keys act on the deepest open menu, wherever the pointer is.
                const size_t last = fLevels->size() - 1;
                QOMenuItem* lit = (*fLevels)[last].menu->highlightedItem();
                switch (c) {
                case QOEscapeCharacter:
                    // Ends the whole session from any depth, unlike Left, which closes one
                    // submenu.
                    return nullptr;
                case QOUpArrowFunctionKey:
                    step(last, -1);
                    break;
                case QODownArrowFunctionKey:
                    step(last, +1);
                    break;
                case QORightArrowFunctionKey:
                    if (lit && lit->hasSubmenu()) openSubmenu(last, true);
                    break;
                case QOLeftArrowFunctionKey:
                    if (last > 0) closeDeepest();
                    break;
                case QOCarriageReturnCharacter:
                case QOEnterCharacter:
                case u' ':
                    // Within a second of the last typed character Space belongs to the search, so
                    // "save as" can be typed in one go; otherwise it acts like Return.
                    if (c == u' ' && !typed.empty() && event->timestamp() - lastTyped < kTypeSelectReset) {
                        typed.push_back(c);
                        lastTyped = event->timestamp();
                        typeSelect(typed);
                        break;
                    }
                    if (lit && lit->hasSubmenu()) {
                        openSubmenu(last, true);
                    } else if (IsChoosable(lit)) {
                        return lit;
                    }
                    break;
                default:
                    // Characters below 0x20, those from 0xF700 to 0xF8FF and Delete stay out of
                    // the search, as does anything typed with Command or Control.
                    if (c >= 0x20 && (c < 0xF700 || c > 0xF8FF) && c != QODeleteCharacter &&
                        !(event->modifierFlags() &
                          (QOEventModifierFlagCommand | QOEventModifierFlagControl))) {
                        // "s" at 10.0 and "a" at 10.6 search for "sa"; a "p" at 11.7 comes 1.1
                        // seconds later and starts a new search for "p".
                        if (event->timestamp() - lastTyped >= kTypeSelectReset) typed.clear();
                        lastTyped = event->timestamp();
                        typed.push_back(c);
                        typeSelect(typed);
                    }
                    break;
                }
                break;
            }
            default:
                break;
            }
        }
        return nullptr;
    }

    QOStrong<QOMenu> fRoot;
    QOWindow* fParent; // borrowed: the window the menu opens from, or null
    // Points to the local vector in run, so it is valid only while run is active.
    std::vector<Level>* fLevels = nullptr;
    // The screen point at which the menu opened; later presses do not change it.
    QOPoint fPressPoint{};
    QOPoint fPointer{}; // where the pointer was last seen
    double fOpenedAt = 0;
    bool fButtonHeld = false;    // a button is down that the loop has not seen released
    bool fPressedInside = false; // the held button went down inside a menu
    bool fMoved = false;         // the pointer moved away from where the menu opened
    // The pointer has been on an item it could highlight, which lets a drag released outside close
    // the menu.
    bool fEnteredItem = false;
};

} // namespace

namespace QOMenuTracking {

bool OpensOnScreen() {
    return gOpensOnScreenForTests || QOBackend::Current()->showsWindows();
}

void _SetOpensOnScreen(bool flag) {
    gOpensOnScreenForTests = flag;
}

QOStrong<QOMenuItem> Run(QOMenu* menu, QOMenuItem* positioningItem, QOPoint location, QOView* view) {
    QO_FATAL_CHECK(menu != nullptr, "a menu to track");
    if (gLevels) return {}; // one menu tracks at a time
    // Without a view the key window both gives the location its coordinates and becomes the
    // parent. With no window at all, the location is used as a screen point.
    QOWindow* window = view ? view->window() : QOApp->keyWindow();
    const QOPoint inWindow = view && view->window() ? view->convertPoint_toView(location, nullptr) : location;
    const QOPoint screen = window ? window->convertPointToScreen(inWindow) : inWindow;
    QOEvent* current = QOApp->currentEvent();
    const QOEventType type = current ? current->type() : QOEventTypeApplicationDefined;
    // When the event being handled is a press, its release will arrive inside the loop, so the
    // tracker has to start with the button counted as down.
    const bool held = type == QOEventTypeLeftMouseDown || type == QOEventTypeRightMouseDown ||
                      type == QOEventTypeOtherMouseDown;
    Tracker tracker(menu, window);
    return tracker.run(positioningItem, screen, held);
}

void _Wake() {
    if (!gLevels) return;
    // Goes to the front of the queue, ahead of waiting input. The loop does nothing with the event
    // itself; its arrival makes the loop test whether the root is still open.
    QOApp->postEvent_atStart(
        QOEvent::otherEventWithType_location_modifierFlags_timestamp_windowNumber_context_subtype_data1_data2(
            QOEventTypeApplicationDefined, QOZeroPoint, 0, QOClockNow(), 0, nullptr, 0, 0, 0),
        true);
}

// The pointers are borrowed from the open levels and last only as long as those windows do; with
// no loop running the result is empty.
std::vector<QOMenuWindow*> _OpenWindows() {
    std::vector<QOMenuWindow*> out;
    if (gLevels)
        for (Level& level : *gLevels)
            out.push_back(level.window.get());
    return out;
}

} // namespace QOMenuTracking
