/*
 * Implements a text field with a button that opens a list of values. The control forwards its item
 * list and its data-source flag to the cell, which also lays out and draws the button, while the
 * control itself holds the data source. A click on the button or the moveDown: command leads to
 * popUp, which gathers the entries as text, runs the list and stores the choice through
 * setStringValue. Value changes are pushed into the active editor, and typing travels the other
 * way through textDidChange; fReadingEditor keeps the two directions from feeding each other.
 */
#include "Platform/Toolkit/QOComboBox.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOText.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOCompletionList.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOWindow.h"

#include <algorithm>
#include <cmath>

QO_DEFINE_PROTOCOL(QOComboBoxDataSource, {"numberOfItemsInComboBox:", "comboBox:objectValueForItemAtIndex:"})

QO_DEFINE_CLASS(QOComboBoxCell, QOTextFieldCell)
QO_END_CLASS

QO_DEFINE_CLASS(QOComboBox, QOTextField)
QO_METHOD(popUp, "popUp")
QO_METHOD(closePopUp, "closePopUp")
QO_END_CLASS

namespace {
constexpr double kComboButtonMaxWidth = 22; // the button is square up to this width
} // namespace

// ---------------------------------------------------------------------------------------------
// The cell

QOComboBoxCell::QOComboBoxCell() = default;
QOComboBoxCell::~QOComboBoxCell() = default;

// The item array is created here, and the other cell methods use it without a null check, so init
// must run before any of them.
QOComboBoxCell* QOComboBoxCell::init() {
    QOTextFieldCell::init();
    fItems = QOStrong<QOMutableArray>::Adopt(QOMutableArray::newMutableArray());
    return this;
}

void QOComboBoxCell::addItemWithObjectValue(QOObject* value) {
    if (value) fItems->addObject(value);
}

void QOComboBoxCell::removeAllItems() {
    fItems->removeAllObjects();
}

// Hands out the cell's own array rather than a copy, so later additions and removals show through
// it.
QOArray* QOComboBoxCell::objectValues() const {
    return fItems.get();
}

// The width follows the height up to the limit: bounds 100 wide and 30 high at x 0 give a 22-wide
// button at x 78, while a height of 18 gives an 18-wide one at x 82. In right-to-left layout the
// button sits at the left edge instead.
QORect QOComboBoxCell::buttonRectForBounds(QORect bounds) const {
    const double w = std::min(bounds.size.height, kComboButtonMaxWidth);
    const bool rtl = userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionRightToLeft;
    return {{rtl ? bounds.origin.x : QORectGetMaxX(bounds) - w, bounds.origin.y}, {w, bounds.size.height}};
}

QORect QOComboBoxCell::drawingRectForBounds(QORect bounds) const {
    const QORect button = buttonRectForBounds(bounds);
    QORect rest = bounds;
    rest.size.width = std::max(0.0, bounds.size.width - button.size.width);
    // A button at the left edge means the text area must also start further right; otherwise
    // narrowing it is enough.
    if (button.origin.x == bounds.origin.x) rest.origin.x += button.size.width;
    return QOTextFieldCell::drawingRectForBounds(rest);
}

void QOComboBoxCell::drawWithFrame_inView(QORect frame, QOView* view) {
    QOTextFieldCell::drawWithFrame_inView(frame, view);
    // The inset takes 2 from each side, so a 22 by 22 button is painted as an 18 by 18 box. A
    // glyph 7 wide then starts floor(5.5) = 5 inside it.
    const QORect button = QOInsetRect(buttonRectForBounds(frame), 2, 2);
    QOControlSupport::FillRoundedRect(button, 3, QOColor::controlColor());
    QOTextAttributes attributes;
    attributes.foregroundColor =
        isEnabled() ? QOColor::controlTextColor() : QOColor::disabledControlTextColor();
    const QOSize glyph = QOTextSizeWithAttributes("\u25BE", attributes);
    QOTextDrawAtPoint("\u25BE",
                      {button.origin.x + std::floor((button.size.width - glyph.width) / 2),
                       button.origin.y + std::floor((button.size.height - glyph.height) / 2)},
                      attributes);
}

QOObject* QOComboBoxCell::copy() const {
    return QOTextFieldCell::copy();
}

void QOComboBoxCell::copySettingsInto(QOCell* other) const {
    QOTextFieldCell::copySettingsInto(other);
    if (auto* o = QOAsKind<QOComboBoxCell>(other)) {
        // The other cell gets its own array, so adding or removing items in one cell leaves the
        // other's list alone.
        o->fItems = QOStrong<QOMutableArray>::Adopt(static_cast<QOMutableArray*>(fItems->mutableCopy()));
        o->fUsesDataSource = fUsesDataSource;
        o->fHasVerticalScroller = fHasVerticalScroller;
    }
}

// ---------------------------------------------------------------------------------------------
// The control

QOComboBox::QOComboBox() = default;
QOComboBox::~QOComboBox() = default;

QOComboBox* QOComboBox::initWithFrame(QORect frame) {
    QOTextField::initWithFrame(frame);
    return this;
}

QOClass* QOComboBox::cellClass() const {
    return QOComboBoxCell::Class();
}

// Gives null when the cell is of another kind, which is why the callers test the result.
QOComboBoxCell* QOComboBox::comboBoxCell() const {
    return QOAsKind<QOComboBoxCell>(cell());
}

bool QOComboBox::usesDataSource() const {
    return comboBoxCell() && comboBoxCell()->usesDataSource();
}

void QOComboBox::setUsesDataSource(bool flag) {
    if (QOComboBoxCell* c = comboBoxCell()) c->setUsesDataSource(flag);
}

QOComboBoxDataSource* QOComboBox::dataSource() const {
    return qo_protocol_cast<QOComboBoxDataSource>(fDataSource.lock().get());
}

// Setting a source does not switch the control over to it; setUsesDataSource(true) is needed as
// well.
void QOComboBox::setDataSource(QOComboBoxDataSource* source) {
    fDataSource.set(QOObjectOf(source));
}

void QOComboBox::addItemWithObjectValue(QOObject* value) {
    if (QOComboBoxCell* c = comboBoxCell()) c->addItemWithObjectValue(value);
}

void QOComboBox::removeAllItems() {
    if (QOComboBoxCell* c = comboBoxCell()) c->removeAllItems();
}

// With the flag on, the cell's own items are ignored, even if no source is set, and the count is
// then 0. A negative count from the source is also treated as 0.
long QOComboBox::numberOfItems() const {
    if (usesDataSource()) {
        QOComboBoxDataSource* source = dataSource();
        return source ? std::max(0L, source->numberOfItemsInComboBox(const_cast<QOComboBox*>(this))) : 0;
    }
    QOComboBoxCell* c = comboBoxCell();
    return c ? static_cast<long>(c->objectValues()->count()) : 0;
}

QOObject* QOComboBox::itemObjectValueAtIndex(long index) const {
    if (index < 0 || index >= numberOfItems()) return nullptr;
    if (usesDataSource()) {
        QOComboBoxDataSource* source = dataSource();
        return source ? source->comboBox_objectValueForItemAtIndex(const_cast<QOComboBox*>(this), index)
                      : nullptr;
    }
    // The cell needs no null test here: without one the count is 0 and the range check has already
    // returned.
    return comboBoxCell()->objectValues()->objectAtIndex(static_cast<QOUInteger>(index));
}

// Returns the chosen row as numbered by the item list or data source, or -1 if the list is already
// open, the control is disabled, there is nothing to show or no choice was made.
long QOComboBox::popUp() {
    if (fPopUpOpen || !isEnabled()) return -1;
    QOStrong<QOComboBox> keep(this);
    // The entries as text, and where each came from (entries that are no value are left out).
    QOStrong<QOMutableArray> names = QOStrong<QOMutableArray>::Adopt(QOMutableArray::newMutableArray());
    // Maps list positions back to rows. For the values A, null, C the list shows A and C and
    // indexes holds 0, 2, so picking C gives position 1 and returns row 2.
    std::vector<long> indexes;
    const long count = numberOfItems();
    long current = -1;
    QOString* text = stringValue();
    for (long i = 0; i < count; i++) {
        QOObject* value = itemObjectValueAtIndex(i);
        QOString* name = QOAsKind<QOString>(value);
        if (!name && value) name = value->description();
        if (!name) continue;
        // The preselected entry is a position in names, not a source row, and the first of several
        // equal names wins.
        if (current < 0 && text && name->isEqual(text)) current = static_cast<long>(indexes.size());
        names->addObject(name);
        indexes.push_back(i);
    }
    if (indexes.empty()) return -1;
    QOWindow* w = window();
    const QORect frameInWindow = convertRect_toView(bounds(), nullptr);
    const QORect onScreen = w ? w->convertRectToScreen(frameInWindow) : frameInWindow;
    // The flag is set only around Run, so a nested popUp returns -1 and closePopUp cancels only
    // while the list is running.
    fPopUpOpen = true;
    const QOCompletionList::Result result =
        QOCompletionList::Run(names.get(), current, onScreen, w, onScreen.size.width);
    fPopUpOpen = false;
    if (result.index < 0) return -1;
    const long chosen = indexes[static_cast<size_t>(result.index)];
    setStringValue(static_cast<QOString*>(names->objectAtIndex(static_cast<QOUInteger>(result.index))));
    // Must follow setStringValue, which can leave the caret at the end of the text; here the whole
    // entry becomes selected.
    if (QOTextView* editor = currentEditor()) editor->setSelectedRange({0, editor->string()->length()});
    return chosen;
}

void QOComboBox::closePopUp() {
    if (fPopUpOpen) QOCompletionList::Cancel();
}

// Does nothing while the editor is being read, or when it already shows the same text, so the
// caret is not moved needlessly. A null value is shown as empty text.
void QOComboBox::pushValueToEditor() {
    if (fReadingEditor) return;
    QOTextView* editor = currentEditor();
    if (!editor) return;
    QOString* text = stringValue();
    if (!text) text = QOString::emptyString();
    if (editor->string()->isEqual(text)) return;
    editor->setString(text);
    editor->setSelectedRange({text->length(), 0});
}

void QOComboBox::setObjectValue(QOObject* value) {
    QOTextField::setObjectValue(value);
    pushValueToEditor();
}

void QOComboBox::setStringValue(QOString* string) {
    QOTextField::setStringValue(string);
    pushValueToEditor();
}

void QOComboBox::textDidChange(QONotification* notification) {
    {
        QOStrong<QOComboBox> keep(this);
        // While this is set, value changes made during validateEditing do not write back into the
        // editor the user is typing in.
        fReadingEditor = true;
        validateEditing();
        fReadingEditor = false;
    }
    QOTextField::textDidChange(notification);
}

// The base class gets the command first. moveDown: counts as handled even when popUp opens
// nothing.
bool QOComboBox::textView_doCommandBySelector(QOTextView* editor, QOSel command) {
    if (QOTextField::textView_doCommandBySelector(editor, command)) return true;
    if (command == QOSel("moveDown:")) {
        popUp();
        return true;
    }
    return false;
}

void QOComboBox::mouseDown(QOEvent* event) {
    QOComboBoxCell* c = comboBoxCell();
    if (c && isEnabled()) {
        const QOPoint p = convertPoint_fromView(event->locationInWindow(), nullptr);
        // A press on the button of an enabled control ends here, whether or not a list opens;
        // other presses go to the text field.
        if (QOPointInRect(p, c->buttonRectForBounds(bounds()))) {
            popUp();
            return;
        }
    }
    QOTextField::mouseDown(event);
}
