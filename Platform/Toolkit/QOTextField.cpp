/*
 * Draws, measures and edits text in a control split in two: a cell holding the value, the look and
 * the geometry, and a view running the editing session. Drawing and measuring go through
 * shownString and titleRectForBounds, so value, placeholder and editor share one layout. To edit,
 * beginEditing sets fEditing and has the cell configure the window's shared field editor, load it
 * and put it over the text. The editor then calls back into the field as its delegate. A normal
 * end goes through finishEditing, which must store the text before the cell empties the editor;
 * abortEditing drops the text instead.
 */
#include "Platform/Toolkit/QOTextField.h"

#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOLayoutManager.h"
#include "Platform/Toolkit/QOParagraphStyle.h"
#include "Platform/Toolkit/QOTextContainer.h"
#include "Platform/Toolkit/QOTextStorage.h"
#include "Platform/Toolkit/QOTextSystemPrivate.h"
#include "Platform/Toolkit/QOUndoManager.h"
#include "Platform/Toolkit/QOWindow.h"

#include <algorithm>
#include <cmath>

QO_DEFINE_PROTOCOL(QOTextFieldDelegate, {})

QO_DEFINE_CLASS(QOTextFieldCell, QOActionCell)
QO_METHOD(_setVerticallyCentered, "_setVerticallyCentered:")
QO_METHOD(_textAttributes, "_textAttributes")
QO_METHOD(setUpFieldEditorAttributes, "setUpFieldEditorAttributes:")
QO_METHOD(endEditing, "endEditing:")
QO_END_CLASS

QO_DEFINE_CLASS(QOTextField, QOControl)
QO_ADOPTS(QOTextViewDelegate)
QO_METHOD(selectText, "selectText:")
QO_METHOD(validateEditing, "validateEditing")
QO_METHOD(abortEditing, "abortEditing")
QO_METHOD(complete, "complete:")
QO_METHOD(textShouldBeginEditing, "textShouldBeginEditing:")
QO_METHOD(textShouldEndEditing, "textShouldEndEditing:")
QO_METHOD(textDidBeginEditing, "textDidBeginEditing:")
QO_METHOD(textDidChange, "textDidChange:")
QO_METHOD(textDidEndEditing, "textDidEndEditing:")
QO_METHOD(textView_shouldChangeTextInRange_replacementString,
          "textView:shouldChangeTextInRange:replacementString:")
QO_METHOD(textView_doCommandBySelector, "textView:doCommandBySelector:")
QO_METHOD(textView_completions_forPartialWordRange_indexOfSelectedItem,
          "textView:completions:forPartialWordRange:indexOfSelectedItem:")
QO_END_CLASS

using namespace qo_text;

namespace {
// Free space kept at both ends of the text: the field editor's line fragment padding.
constexpr double kTextPadding = 2;

// Decides between one line and several. The clipping and truncating modes answer false, and
// callers let fUsesSingleLineMode overrule a true answer.
bool Wraps(QOLineBreakMode mode) {
    return mode == kQOLineBreakByWordWrapping || mode == kQOLineBreakByCharWrapping;
}

// The light text of an emphasized background for a colour: the secondary, tertiary and
// quaternary labels keep their softness (the light colour at their opacity), every other colour
// is the alternate selected control text colour. Shared colours, so that the rows of a column
// keep drawing with one attribute dictionary.
QOColor* SelectedVariant(const QOColor* color) {
    // Function statics, so the system colours are looked up once and the same pointers come back
    // on later calls; _textAttributes compares colours by pointer and would rebuild its dictionary
    // otherwise.
    static QOColor* const sLight = QOColor::alternateSelectedControlTextColor();
    static const QOColor* const sLabels[] = {QOColor::secondaryLabelColor(), QOColor::tertiaryLabelColor(),
                                             QOColor::quaternaryLabelColor()};
    // Built on first use. Index i pairs with index i of sLabels, so the two arrays must keep the
    // same order and length.
    static QOColor* const* const sVariants = [] {
        static QOColor* variants[3];
        for (size_t i = 0; i < 3; ++i) {
            // Component 3 is the opacity: a label colour of opacity 0.5 in the light appearance
            // becomes the light text colour at 0.5.
            variants[i] =
                sLight->colorWithAlphaComponent(sLabels[i]->componentsForAppearance(kQOAppearanceLight)[3]);
            // The array holds plain pointers that own nothing, so the colours must outlive any
            // autorelease pool by themselves.
            variants[i]->makeImmortal();
        }
        return variants;
    }();
    // The pointer test is the cheap common case; isEqual also catches an equal colour that is a
    // different object. A null colour matches no label and ends at sLight.
    for (size_t i = 0; i < 3; ++i)
        if (color == sLabels[i] || (color && color->isEqual(sLabels[i]))) return sVariants[i];
    return sLight;
}

// The colour a text field cell's text draws in: grey while disabled; on an emphasized background
// (a selected row of the key window) its selected variant, unless the cell draws a background of
// its own under the text; otherwise the cell's own colour.
QOColor* ShownTextColor(const QOTextFieldCell* cell) {
    // Tested first, so a disabled cell stays grey even in a selected row.
    if (!cell->isEnabled()) return QOColor::disabledControlTextColor();
    if (cell->backgroundStyle() == QOBackgroundStyleEmphasized && !cell->drawsBackground() &&
        !cell->isBezeled())
        return SelectedVariant(cell->textColor());
    return cell->textColor();
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The cell.

QOTextFieldCell::QOTextFieldCell() = default;
QOTextFieldCell::~QOTextFieldCell() = default;

// Leaves the cell holding an empty string rather than no value, so the string getters have
// something to answer before a value is set.
QOTextFieldCell* QOTextFieldCell::init() {
    QOActionCell::init();
    setType(QOTextCellType);
    setObjectValue(QOString::emptyString());
    return this;
}

QOTextFieldCell* QOTextFieldCell::initTextCell(QOString* string) {
    init();
    setStringValue(string ? string : QOString::emptyString());
    return this;
}

// The rich text is dropped first: attributedStringValue prefers it, so a leftover would keep
// showing the old text after the new value is set. setStringValue does the same for the same
// reason.
void QOTextFieldCell::setObjectValue(QOObject* value) {
    fAttributedValue.reset();
    QOActionCell::setObjectValue(value);
}

void QOTextFieldCell::setStringValue(QOString* string) {
    fAttributedValue.reset();
    QOActionCell::setStringValue(string);
}

// Answers the stored rich text itself when there is one, with its own fonts and colours. A plain
// value gets a fresh autoreleased string on each call, built with the current attributes, so it
// follows changes of font, colour, enabled state and selection.
QOAttributedString* QOTextFieldCell::attributedStringValue() const {
    if (fAttributedValue) return fAttributedValue.get();
    QOAttributedString* s =
        (new QOAttributedString)->initWithString_attributes(stringValue(), _textAttributes());
    return static_cast<QOAttributedString*>(s->autorelease());
}

// Keeps both forms in step: the plain characters go to the base class as the object value, the
// styled copy stays here. Null clears both, after which the cell is back to plain text drawn with
// its own attributes.
void QOTextFieldCell::setAttributedStringValue(QOAttributedString* string) {
    // A private copy, so a caller that goes on changing a mutable string does not change the cell.
    // copy() hands over ownership, hence Adopt instead of another retain.
    QOStrong<QOAttributedString> copy =
        string ? QOStrong<QOAttributedString>::Adopt(static_cast<QOAttributedString*>(string->copy()))
               : QOStrong<QOAttributedString>();
    // Calls the base setter directly, because this class's own override would reset
    // fAttributedValue. The rich text is assigned last so that nothing on the way can clear it.
    QOActionCell::setObjectValue(string ? string->string() : QOString::emptyString());
    fAttributedValue = copy;
}

// An unset colour is kept as null and resolved on reading, so setTextColor(nullptr) brings the
// default back. backgroundColor works the same way.
QOColor* QOTextFieldCell::textColor() const {
    return fTextColor ? fTextColor.get() : QOColor::controlTextColor();
}

void QOTextFieldCell::setTextColor(QOColor* color) {
    fTextColor = color;
}

QOColor* QOTextFieldCell::backgroundColor() const {
    return fBackgroundColor ? fBackgroundColor.get() : QOColor::textBackgroundColor();
}

void QOTextFieldCell::setPlaceholderString(QOString* string) {
    fPlaceholder = string;
}

// Copied like the rich value, so later changes to the caller's string have no effect here; null
// removes it.
void QOTextFieldCell::setPlaceholderAttributedString(QOAttributedString* string) {
    fPlaceholderAttributed =
        string ? QOStrong<QOAttributedString>::Adopt(static_cast<QOAttributedString*>(string->copy()))
               : QOStrong<QOAttributedString>();
}

void QOTextFieldCell::setBordered(bool flag) {
    QOActionCell::setBordered(flag);
}

// Returns the dictionary the cell owns. A later call may replace it after a setting changed, so a
// caller that keeps it longer must retain it, and one that wants to alter it must copy it, as
// shownString does.
QODictionary* QOTextFieldCell::_textAttributes() const {
    // One dictionary per set of settings: every row of a column draws with the same object, so
    // the text system turns it into layout attributes once.
    QOFont* f = font();
    QOColor* color = ShownTextColor(this);
    // No setter clears the cache; it is checked on use instead. Font and colour are compared by
    // pointer, the paragraph style by the three settings it was built from. Disabling the cell,
    // for example, changes the colour pointer and so forces a rebuild. A new attribute added below
    // needs a test here too.
    if (fAttributesCache) {
        QODictionary* d = fAttributesCache.get();
        auto* style = QOAsKind<QOParagraphStyle>(d->objectForKey(QOParagraphStyleAttributeName));
        if (d->objectForKey(QOFontAttributeName) == f &&
            d->objectForKey(QOForegroundColorAttributeName) == color && style &&
            style->alignment() == alignment() && style->baseWritingDirection() == baseWritingDirection() &&
            style->lineBreakMode() == lineBreakMode())
            return d;
    }
    QOStrong<QOMutableParagraphStyle> style =
        QOStrong<QOMutableParagraphStyle>::Adopt((new QOMutableParagraphStyle)->init());
    style->setAlignment(alignment());
    style->setBaseWritingDirection(baseWritingDirection());
    style->setLineBreakMode(lineBreakMode());
    // The cached dictionary is handed out widely, so it holds an immutable copy of the style
    // rather than the mutable one built here.
    QOStrong<QOParagraphStyle> fixed = QOStrong<QOParagraphStyle>::Adopt(style->copyParagraphStyle());
    fAttributesCache = QODictionary::dictionaryWithPairs({{QOFontAttributeName, f},
                                                          {QOForegroundColorAttributeName, color},
                                                          {QOParagraphStyleAttributeName, fixed.get()}});
    return fAttributesCache.get();
}

// Puts the disabled and selected colour rules into the base class's attribute struct as well, so
// both routes to the text colour agree.
QOTextAttributes QOTextFieldCell::textAttributes() const {
    QOTextAttributes a = QOActionCell::textAttributes();
    a.foregroundColor = ShownTextColor(this);
    return a;
}

// Picks the text to draw and measure: a non-empty value, then the attributed placeholder, then a
// non-empty plain placeholder, and last the empty value. `*placeholder`, when asked for, tells
// whether a placeholder was chosen. The result is not null, which callers rely on when they
// measure it or ask its length.
QOAttributedString* QOTextFieldCell::shownString(bool* placeholder) const {
    if (placeholder) *placeholder = false;
    QOString* value = stringValue();
    if (value && value->length()) return attributedStringValue();
    // Must test the same conditions as the two returns that follow. An attributed placeholder
    // counts even when it is empty, a plain one does not.
    if (placeholder) *placeholder = fPlaceholderAttributed || (fPlaceholder && fPlaceholder->length());
    if (fPlaceholderAttributed) return fPlaceholderAttributed.get();
    if (fPlaceholder && fPlaceholder->length()) {
        // A mutable copy, since changing the colour in the shared cached dictionary would turn the
        // cell's real text into placeholder colour too.
        QOStrong<QOMutableDictionary> attrs = QOStrong<QOMutableDictionary>::Adopt(
            static_cast<QOMutableDictionary*>(_textAttributes()->mutableCopy()));
        attrs->setObject_forKey(QOColor::placeholderTextColor(), QOForegroundColorAttributeName);
        QOAttributedString* s =
            (new QOAttributedString)->initWithString_attributes(fPlaceholder.get(), attrs.get());
        return static_cast<QOAttributedString*>(s->autorelease());
    }
    return attributedStringValue();
}

QOSize QOTextFieldCell::borderMargins() const {
    return QOActionCell::borderMargins();
}

QORect QOTextFieldCell::drawingRectForBounds(QORect bounds) const {
    const QOSize m = borderMargins();
    return QOInsetRect(bounds, m.width, m.height);
}

namespace {
// The size the text takes: one line, or wrapped within a width (0: unwrapped).
QOSize TextSize(const QOAttributedString* s, double width) {
    // A width of 0 also arrives from callers whose rectangle is narrower than its padding; they
    // get the unwrapped size.
    if (width > 0)
        return s
            ->boundingRectWithSize_options({width, 0}, QOStringDrawingUsesLineFragmentOrigin |
                                                           QOStringDrawingUsesFontLeading)
            .size;
    return s->size();
}
} // namespace

// Gives the rectangle used alike for drawing, for hit testing and as the editor's frame, which
// keeps the text from moving when editing starts. Centring applies to single-line text; wrapped
// text stays at the top of the drawing rectangle.
QORect QOTextFieldCell::titleRectForBounds(QORect bounds) const {
    QORect r = drawingRectForBounds(bounds);
    if (fVerticallyCentered && !(Wraps(lineBreakMode()) && !fUsesSingleLineMode)) {
        // With a room of 30 and a text height of 16.2, h becomes 17 and the rectangle moves by
        // 6.5. Text taller than the room is held to the room's height, so the shift is 0 and never
        // negative.
        const double h = std::min(r.size.height, std::ceil(TextSize(shownString(nullptr), 0).height));
        r.origin.y += (r.size.height - h) / 2;
        r.size.height = h;
    }
    return r;
}

// The natural size on unwrapped lines, measured on the placeholder when the value is empty. Text
// of 50 by 16 with margins of 3 gives 50 + 4 + 6 = 60 by 16 + 6 = 22.
QOSize QOTextFieldCell::cellSize() const {
    const QOSize m = borderMargins();
    const QOSize t = TextSize(shownString(nullptr), 0);
    return {t.width + 2 * kTextPadding + 2 * m.width, t.height + 2 * m.height};
}

// The size when the width is limited. Text that fits, or that may not wrap, keeps its natural
// size, so the answer can be wider than the bounds for a single-line cell.
QOSize QOTextFieldCell::cellSizeForBounds(QORect bounds) const {
    QOSize natural = cellSize();
    const QOSize m = borderMargins();
    // The width left for glyphs: bounds of 100 with margins of 3 leave 100 - 6 - 4 = 90.
    const double room = bounds.size.width - 2 * m.width - 2 * kTextPadding;
    // Written as !(room > 0) so that a NaN width takes this way out as well, as does an infinite
    // one; wrapping needs a finite positive width.
    if (!Wraps(lineBreakMode()) || fUsesSingleLineMode || !(room > 0) || !std::isfinite(room) ||
        natural.width <= bounds.size.width)
        return natural;
    const QOSize t = TextSize(shownString(nullptr), room);
    // Width is capped at the bounds while the height grows with the lines: a natural width of 300
    // in bounds of 100 answers 100 and the wrapped height plus margins.
    return {std::min(natural.width, bounds.size.width), t.height + 2 * m.height};
}

// Collects flags: a point may be on the text, in the area where a click starts editing, in both,
// or inside the frame with neither, which still answers QOCellHitNone. QOTextField::mouseDown
// decides by the result.
QOCellHitResult QOTextFieldCell::hitTestForEvent_inRect_ofView(QOEvent* event, QORect frame, QOView* view) {
    const QOPoint p = QOControlSupport::LocationInView(event, view);
    const bool flipped = QOControlSupport::IsFlipped(view);
    if (!QOMouseInRect(p, frame, flipped)) return QOCellHitNone;
    QOUInteger hit = QOCellHitNone;
    const QORect title = titleRectForBounds(frame);
    // The content is the laid-out text: its width within the title rectangle, where its alignment
    // puts it, one line high per line.
    QOAttributedString* shown = shownString(nullptr);
    const double room = std::max(0.0, title.size.width - 2 * kTextPadding);
    const bool wrap = Wraps(lineBreakMode()) && !fUsesSingleLineMode;
    // Wrapped text is measured in the width it is drawn in; a single line is measured whole and
    // then cut to the room below.
    const QOSize t = TextSize(shown, wrap ? room : 0);
    const double w = std::min(room, t.width);
    double x = title.origin.x + kTextPadding;
    // Alignment is resolved together with the writing direction first, so that only left, right
    // and centre need placing. With a room of 100 and text 40 wide, right alignment adds 60 to x
    // and centring adds 30.
    const QOTextAlignment a = QOResolvedTextAlignment(alignment(), baseWritingDirection());
    if (a == kQOTextAlignmentRight) x += room - w;
    if (a == kQOTextAlignmentCenter) x += (room - w) / 2;
    const double h = std::min(title.size.height, t.height);
    // Text hangs from the top edge. For a title at y 0, 20 high, and text 14 high, a flipped view
    // has it at y 0, an unflipped one at y 6.
    const double y = flipped ? title.origin.y : QORectGetMaxY(title) - h;
    // The placeholder counts as content too, since `shown` may be it.
    if (shown->length() && QOMouseInRect(p, {{x, y}, {w, h}}, flipped)) hit |= QOCellHitContentArea;
    // Tests the whole title rectangle, not just the glyphs, so a click in the blank space after a
    // short text also starts editing.
    if (isEnabled() && (isEditable() || isSelectable()) && QOMouseInRect(p, title, flipped))
        hit |= QOCellHitEditableTextArea;
    return static_cast<QOCellHitResult>(hit);
}

void QOTextFieldCell::drawWithFrame_inView(QORect frame, QOView* view) {
    QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
    if (!ctx) return;
    GXContextRef gx = ctx->GXContext();
    const bool rounded = isBezeled() && fBezelStyle == QOTextFieldRoundedBezel;
    // Half the height makes the two ends full half circles.
    const double radius = rounded ? frame.size.height / 2 : 0;
    // A bezel is filled even when the cell draws no background; it then uses the standard text
    // background instead of the cell's colour.
    if (fDrawsBackground || isBezeled()) {
        QOColor* fill = fDrawsBackground ? backgroundColor() : QOColor::textBackgroundColor();
        if (rounded)
            QOControlSupport::FillRoundedRect(frame, radius, fill);
        else {
            fill->setFill();
            GXContextFillRect(gx, frame);
        }
    }
    if (isBezeled()) {
        if (rounded)
            QOControlSupport::StrokeRoundedRect(QOInsetRect(frame, 0.5, 0.5), radius - 0.5, 1,
                                                QOColor::separatorColor());
        else {
            QOColor::separatorColor()->setStroke();
            GXContextStrokeRectWithWidth(gx, QOInsetRect(frame, 0.5, 0.5), 1);
        }
    } else if (isBordered()) {
        QOColor::gridColor()->setStroke();
        GXContextStrokeRectWithWidth(gx, QOInsetRect(frame, 0.5, 0.5), 1);
    }
    drawInteriorWithFrame_inView(frame, view);
}

void QOTextFieldCell::drawInteriorWithFrame_inView(QORect frame, QOView* view) {
    // While the field editor is over the text, it draws the text.
    if (auto* field = QOAsKind<QOTextField>(view); field && field->currentEditor() && field->cell() == this)
        return;
    QOAttributedString* shown = shownString(nullptr);
    if (!shown->length()) return;
    const QORect title = titleRectForBounds(frame);
    // The same padding at both ends as the editor's line fragments have, so the glyphs stay in
    // place when editing starts or ends.
    QORect text = {{title.origin.x + kTextPadding, title.origin.y},
                   {std::max(0.0, title.size.width - 2 * kTextPadding), title.size.height}};
    if (QORectIsEmpty(text)) return;
    shown->drawInRect(text);
}

// Dresses the shared editor as this cell. The editor may come from another field with other
// settings, so values are set whether true or false and not just when they differ from a default.
// A null editor is answered with null.
QOTextView* QOTextFieldCell::setUpFieldEditorAttributes(QOTextView* editor) {
    if (!editor) return nullptr;
    editor->setFieldEditor(true);
    editor->setRichText(fAllowsEditingTextAttributes);
    editor->setImportsGraphics(fImportsGraphics);
    editor->setEditable(isEditable());
    editor->setSelectable(isSelectable());
    editor->setDrawsBackground(fDrawsBackground);
    editor->setBackgroundColor(backgroundColor());
    // The room at the ends comes from the line fragment padding alone; an inset on top of it would
    // shift the text against the drawn one.
    editor->setTextContainerInset({0, 0});
    editor->setTypingAttributes(_textAttributes());
    editor->setHorizontallyResizable(false);
    editor->setVerticallyResizable(false);
    if (QOTextContainer* c = editor->textContainer()) {
        c->setLineFragmentPadding(kTextPadding);
        // The same choice as in cellSizeForBounds, so the editor wraps exactly where the cell
        // does. When wrapping, lines follow the editor's width while the container's height is not
        // tied to the view, leaving room for more lines than are visible.
        const bool single = fUsesSingleLineMode || !Wraps(lineBreakMode());
        editor->_setUsesSingleLineMode(single);
        if (!single) {
            c->setWidthTracksTextView(true);
            c->setHeightTracksTextView(false);
        }
    }
    return editor;
}

// Opens the editor over the cell in a fixed order: configure, load the text, place, connect the
// delegate, then attach and focus. Does nothing without an editor or a view.
void QOTextFieldCell::editWithFrame_inView_editor_delegate_event(QORect frame, QOView* view,
                                                                 QOTextView* editor, QOObject* delegate,
                                                                 QOEvent* event) {
    if (!editor || !view) return;
    QOStrong<QOTextView> keep(editor);
    setUpFieldEditorAttributes(editor);
    // Detached while the text is loaded, so that filling the editor does not reach a delegate as
    // if the user had typed.
    editor->setDelegate(nullptr);
    if (fAllowsEditingTextAttributes)
        editor->textStorage()->setAttributedString(attributedStringValue());
    else
        editor->setString(stringValue());
    editor->setFrame(titleRectForBounds(frame));
    editor->setBoundsOrigin({0, 0});
    // Connected before the editor takes the focus: currentEditor recognises a running session by
    // this delegate, and code that runs during the focus change may ask for it.
    editor->setDelegate(qo_protocol_cast<QOTextViewDelegate>(delegate));
    view->addSubview(editor);
    if (QOWindow* w = view->window()) w->makeFirstResponder(editor);
    // A click is passed on so that the editor places the caret or starts a drag itself. Without an
    // event the caret goes after the last character.
    if (event)
        editor->mouseDown(event);
    else
        editor->setSelectedRange({editor->string()->length(), 0});
}

void QOTextFieldCell::selectWithFrame_inView_editor_delegate_start_length(QORect frame, QOView* view,
                                                                          QOTextView* editor,
                                                                          QOObject* delegate, long start,
                                                                          long length) {
    // The null event leaves the caret at the end; the requested range then replaces it. Negative
    // numbers are raised to 0 before the cast, which would otherwise turn -1 into a huge unsigned
    // position.
    editWithFrame_inView_editor_delegate_event(frame, view, editor, delegate, nullptr);
    if (editor)
        editor->setSelectedRange(
            {static_cast<QOUInteger>(std::max(0L, start)), static_cast<QOUInteger>(std::max(0L, length))});
}

// Takes the editor off the view and empties it for its next user. Whatever is wanted from its text
// must be read before this call.
void QOTextFieldCell::endEditing(QOTextView* editor) {
    if (!editor) return;
    QOStrong<QOTextView> keep(editor);
    // Cleared first, so removing and emptying the editor does not call back into the field as an
    // edit or an end of editing.
    editor->setDelegate(nullptr);
    editor->removeFromSuperview();
    editor->setString(QOString::emptyString());
    // Undo steps recorded for this text would otherwise be applied to whatever the editor holds
    // next.
    if (QOUndoManager* m = editor->undoManager()) m->removeAllActionsWithTarget(editor);
    // The cell drew no text while the editor covered it, so it has to be drawn again now.
    if (QOView* v = controlView()) v->setNeedsDisplay(true);
}

QOObject* QOTextFieldCell::copy() const {
    return QOActionCell::copy();
}

// Carries this class's settings to a copy; a new field has to be added here or copies lose it. The
// rich strings are shared rather than copied, since the setters store private copies.
// fAttributesCache is left out because the copy builds its own on first use.
void QOTextFieldCell::copySettingsInto(QOCell* other) const {
    QOActionCell::copySettingsInto(other);
    if (auto* o = QOAsKind<QOTextFieldCell>(other)) {
        // Comes after the base class has run, since setting a value on the copy would clear it.
        o->fAttributedValue = fAttributedValue;
        o->fTextColor = fTextColor;
        o->fBackgroundColor = fBackgroundColor;
        o->fPlaceholder = fPlaceholder;
        o->fPlaceholderAttributed = fPlaceholderAttributed;
        o->fBezelStyle = fBezelStyle;
        o->fDrawsBackground = fDrawsBackground;
        o->fAllowsEditingTextAttributes = fAllowsEditingTextAttributes;
        o->fImportsGraphics = fImportsGraphics;
        o->fUsesSingleLineMode = fUsesSingleLineMode;
        o->fAllowsExpansionToolTips = fAllowsExpansionToolTips;
        o->fVerticallyCentered = fVerticallyCentered;
    }
}

// ---------------------------------------------------------------------------------------------
// The field.

QOTextField::QOTextField() = default;
QOTextField::~QOTextField() = default;

// A new field is an editable, bezeled box with a background; labelWithString switches this off
// again.
QOTextField* QOTextField::initWithFrame(QORect frame) {
    QOControl::initWithFrame(frame);
    if (QOTextFieldCell* c = textFieldCell()) {
        c->setEditable(true);
        c->setSelectable(true);
        c->setBezeled(true);
        c->setDrawsBackground(true);
        // endEditing finds the view to redraw through this link.
        c->setControlView(this);
    }
    return this;
}

// Switches the box off before sizeToFit, because border margins count in the measured size. The
// result is autoreleased, so the caller retains it to keep it.
QOTextField* QOTextField::labelWithString(QOString* string) {
    QOTextField* f = (new QOTextField)->initWithFrame(QOZeroRect);
    f->setEditable(false);
    f->setSelectable(false);
    f->setBezeled(false);
    f->setBordered(false);
    f->setDrawsBackground(false);
    f->setStringValue(string);
    f->sizeToFit();
    return static_cast<QOTextField*>(f->autorelease());
}

// Sized once to the given string; later values do not resize the frame from here.
QOTextField* QOTextField::textFieldWithString(QOString* string) {
    QOTextField* f = (new QOTextField)->initWithFrame(QOZeroRect);
    f->setStringValue(string);
    f->sizeToFit();
    return static_cast<QOTextField*>(f->autorelease());
}

QOClass* QOTextField::cellClass() const {
    return QOTextFieldCell::Class();
}

// Null when the cell is of another kind. The accessors below then answer defaults and their
// setters leave the cell alone.
QOTextFieldCell* QOTextField::textFieldCell() const {
    return QOAsKind<QOTextFieldCell>(cell());
}

// Forwards a flag to the cell. The setter does not compare with the old value, so setting the same
// flag again also asks for a new layout and a redraw. The size is invalidated because several of
// these flags change margins or wrapping.
#define QO_FIELD_FLAG(getter, setter, cellGetter, cellSetter)                                                \
    bool QOTextField::getter() const {                                                                       \
        return textFieldCell() && textFieldCell()->cellGetter();                                             \
    }                                                                                                        \
    void QOTextField::setter(bool flag) {                                                                    \
        if (QOTextFieldCell* c = textFieldCell()) c->cellSetter(flag);                                       \
        invalidateIntrinsicContentSize();                                                                    \
        setNeedsDisplay(true);                                                                               \
    }

QO_FIELD_FLAG(isEditable, setEditable, isEditable, setEditable)
QO_FIELD_FLAG(isSelectable, setSelectable, isSelectable, setSelectable)
QO_FIELD_FLAG(isBordered, setBordered, isBordered, setBordered)
QO_FIELD_FLAG(isBezeled, setBezeled, isBezeled, setBezeled)
QO_FIELD_FLAG(drawsBackground, setDrawsBackground, drawsBackground, setDrawsBackground)
QO_FIELD_FLAG(usesSingleLineMode, setUsesSingleLineMode, usesSingleLineMode, setUsesSingleLineMode)
QO_FIELD_FLAG(allowsEditingTextAttributes, setAllowsEditingTextAttributes, allowsEditingTextAttributes,
              setAllowsEditingTextAttributes)
QO_FIELD_FLAG(importsGraphics, setImportsGraphics, importsGraphics, setImportsGraphics)
QO_FIELD_FLAG(allowsExpansionToolTips, setAllowsExpansionToolTips, allowsExpansionToolTips,
              setAllowsExpansionToolTips)

#undef QO_FIELD_FLAG

QOTextFieldBezelStyle QOTextField::bezelStyle() const {
    return textFieldCell() ? textFieldCell()->bezelStyle() : QOTextFieldSquareBezel;
}

void QOTextField::setBezelStyle(QOTextFieldBezelStyle style) {
    if (QOTextFieldCell* c = textFieldCell()) c->setBezelStyle(style);
    setNeedsDisplay(true);
}

QOColor* QOTextField::backgroundColor() const {
    return textFieldCell() ? textFieldCell()->backgroundColor() : QOColor::textBackgroundColor();
}

void QOTextField::setBackgroundColor(QOColor* color) {
    if (QOTextFieldCell* c = textFieldCell()) c->setBackgroundColor(color);
    setNeedsDisplay(true);
}

QOColor* QOTextField::textColor() const {
    return textFieldCell() ? textFieldCell()->textColor() : QOColor::controlTextColor();
}

void QOTextField::setTextColor(QOColor* color) {
    if (QOTextFieldCell* c = textFieldCell()) c->setTextColor(color);
    // An open editor shows the text in place of the cell and must be recoloured too. It gets
    // textColor() rather than the argument, so null arrives as the default colour.
    if (QOTextView* editor = currentEditor()) editor->setTextColor(textColor());
    setNeedsDisplay(true);
}

QOString* QOTextField::placeholderString() const {
    return textFieldCell() ? textFieldCell()->placeholderString() : nullptr;
}

void QOTextField::setPlaceholderString(QOString* string) {
    if (QOTextFieldCell* c = textFieldCell()) c->setPlaceholderString(string);
    invalidateIntrinsicContentSize();
    setNeedsDisplay(true);
}

QOAttributedString* QOTextField::placeholderAttributedString() const {
    return textFieldCell() ? textFieldCell()->placeholderAttributedString() : nullptr;
}

void QOTextField::setPlaceholderAttributedString(QOAttributedString* string) {
    if (QOTextFieldCell* c = textFieldCell()) c->setPlaceholderAttributedString(string);
    invalidateIntrinsicContentSize();
    setNeedsDisplay(true);
}

void QOTextField::setPreferredMaxLayoutWidth(double width) {
    // Negative, infinite and NaN widths all become 0, which means no limit. Doing this before the
    // comparison matters: a NaN equals nothing, itself included, and would count as a change each
    // time.
    width = std::isfinite(width) && width > 0 ? width : 0;
    if (width == fPreferredMaxLayoutWidth) return;
    fPreferredMaxLayoutWidth = width;
    invalidateIntrinsicContentSize();
}

// Without a text cell the answer is an empty string, not null.
QOAttributedString* QOTextField::attributedStringValue() const {
    return textFieldCell()
               ? textFieldCell()->attributedStringValue()
               : static_cast<QOAttributedString*>((new QOAttributedString)->init()->autorelease());
}

void QOTextField::setAttributedStringValue(QOAttributedString* string) {
    changeValue([&] {
        if (QOTextFieldCell* c = textFieldCell()) c->setAttributedStringValue(string);
    });
}

// Also answers null when the delegate object does not adopt the protocol; such an object can still
// get the notifications, which PostControlNotification sends by selector.
QOTextFieldDelegate* QOTextField::delegate() const {
    return qo_protocol_cast<QOTextFieldDelegate>(fDelegate.lock().get());
}

void QOTextField::setDelegate(QOTextFieldDelegate* delegate) {
    fDelegate.set(QOObjectOf(delegate));
}

// ---------------------------------------------------------------------------------------------
// Editing.

namespace {

// The delegate of a field when it registered the selector: through the protocol when it adopts it.
QOTextFieldDelegate* Answering(const QOTextField* field, const char* selector, QOObject** object = nullptr) {
    // `*object` is filled even when the answer is null, which lets the caller tell a delegate
    // outside the protocol from no delegate at all.
    QOObject* d = field->_delegateObject();
    if (object) *object = d;
    if (!d || !d->respondsToSelector(QOSel(selector))) return nullptr;
    return qo_protocol_cast<QOTextFieldDelegate>(d);
}

// Posts a control notification and tells the delegate (through the protocol or by selector).
void PostControlNotification(QOTextField* field, QOString* name, const char* selector, QODictionary* info,
                             void (QOTextFieldDelegate::*method)(QONotification*)) {
    QONotification* n = QONotification::notificationWithName_object_userInfo(name, field, info);
    QOObject* object = nullptr;
    // The protocol call is preferred; an object that merely registered the selector is reached by
    // name. Either way it hears before the observers of the notification center, and these hear
    // even without a delegate.
    if (QOTextFieldDelegate* d = Answering(field, selector, &object))
        (d->*method)(n);
    else if (object && object->respondsToSelector(QOSel(selector)))
        object->performSelector_withObject(QOSel(selector), n);
    QONotificationCenter::defaultCenter()->postNotification(n);
}

} // namespace

// Answers the editor while this field is in a session with it. fEditing alone is not enough, since
// the window's editor is shared: it must also have this field as its delegate, which it lacks
// while the cell loads or empties it.
QOTextView* QOTextField::currentEditor() const {
    if (!fEditing) return nullptr;
    QOWindow* w = window();
    QOTextView* editor = w ? w->fieldEditor_forObject(false, const_cast<QOTextField*>(this)) : nullptr;
    return editor && editor->_delegateObject() == this ? editor : nullptr;
}

void QOTextField::beginEditing(QOEvent* event, QORange selection) {
    // Returning when fEditing is set makes nested calls harmless, for instance when focus changes
    // during the start reach becomeFirstResponder.
    if (fEditing || !window() || !isEnabled()) return;
    QOTextFieldCell* c = textFieldCell();
    if (!c || !(c->isEditable() || c->isSelectable())) return;
    // Ending the other field's session and moving the focus can run delegate code that drops the
    // last reference to this field.
    QOStrong<QOTextField> keep(this);
    QOTextView* editor = window()->fieldEditor_forObject(true, this);
    if (!editor) return;
    if (QOStrong<QOObject> other = editor->_delegateObject()) {
        // The window's one field editor is taken by another field: that editing ends first.
        if (auto* otherField = QOAsKind<QOTextField>(other.get()); otherField && otherField != this)
            window()->endEditingFor(otherField);
    }
    // Set before the cell touches the editor, so that a nested call stops at the guard above and
    // currentEditor works as soon as the delegate is connected.
    fEditing = true;
    fBeganEditing = false;
    // The selection counts only without an event; a click decides its own.
    if (event)
        c->editWithFrame_inView_editor_delegate_event(bounds(), this, editor, this, event);
    else
        c->selectWithFrame_inView_editor_delegate_start_length(bounds(), this, editor, this,
                                                               static_cast<long>(selection.location),
                                                               static_cast<long>(selection.length));
    setNeedsDisplay(true);
}

// During a session this selects the editor's text; otherwise it starts one with the whole value
// selected. beginEditing turns away a disabled field.
void QOTextField::selectText(QOObject*) {
    if (QOTextView* editor = currentEditor()) {
        editor->selectAll(nullptr);
        return;
    }
    if (!isSelectable() || !window()) return;
    beginEditing(nullptr, {0, stringValue()->length()});
}

// Ends the session without storing the text. Answers false when there is none to end.
bool QOTextField::abortEditing() {
    QOTextView* editor = currentEditor();
    if (!editor) return false;
    QOStrong<QOTextField> keep(this);
    QOStrong<QOTextView> keepEditor(editor);
    // Cleared before the focus moves: textShouldEndEditing then agrees at once and finishEditing
    // returns early, so the cancelled text is neither checked nor stored.
    fEditing = false;
    editor->setDelegate(nullptr);
    // The window itself takes the focus, and only if the editor had it; a focus already elsewhere
    // stays there.
    if (QOWindow* w = window(); w && w->firstResponder() == editor) w->makeFirstResponder(w);
    if (QOTextFieldCell* c = textFieldCell()) c->endEditing(editor);
    setNeedsDisplay(true);
    // The delegate hears that editing ended by a cancel: the value stays, no action goes.
    QOMutableDictionary* info = QOMutableDictionary::dictionary();
    info->setObject_forKey(editor, QOFieldEditorUserInfoKey);
    info->setObject_forKey(QONumber::numberWithInteger(QOTextMovementCancel), QOTextMovementUserInfoKey);
    PostControlNotification(this, QOControlTextDidEndEditingNotification, "controlTextDidEndEditing:", info,
                            &QOTextFieldDelegate::controlTextDidEndEditing);
    return true;
}

namespace {
// Reads the editor's text through the formatter. Answers whether the value can be taken; on
// success `*value` is what to set (the text itself without a formatter).
bool ReadValue(QOTextField* field, QOTextView* editor, QOStrong<QOObject>* value, bool askDelegate) {
    QOString* text = editor->string();
    // A copy, since the editor's own string goes on changing and is emptied when editing ends.
    QOStrong<QOString> copy = QOStrong<QOString>::Adopt(text->copyString());
    QOFormatter* formatter = field->formatter();
    if (!formatter) {
        *value = QOStrong<QOObject>(copy.get());
        return true;
    }
    QOObject* read = nullptr;
    QOString* error = nullptr;
    if (formatter->getObjectValue_forString_errorDescription(&read, copy.get(), &error)) {
        *value = read;
        return true;
    }
    // validateEditing passes false, so reading half-typed text in a continuous field neither asks
    // the delegate nor beeps; textShouldEndEditing passes true.
    if (!askDelegate) return false;
    // The delegate may accept the failure (editing ends, the value stays) or keep editing open.
    if (QOTextFieldDelegate* d = Answering(field, "control:didFailToFormatString:errorDescription:")) {
        // True with a null value means that editing may end but there is nothing to set. Callers
        // must therefore test the value as well as the answer.
        if (d->control_didFailToFormatString_errorDescription(field, copy.get(), error)) {
            *value = QOStrong<QOObject>();
            return true;
        }
        return false;
    }
    // Nobody can decide about the text, so the user hears the refusal and editing stays open.
    QOApp->beep();
    return false;
}
} // namespace

// Stores the editor's text as the field's value and leaves the session open. Text the formatter
// refuses, or reads as null, changes nothing and gives no sign to the caller.
void QOTextField::validateEditing() {
    QOTextView* editor = currentEditor();
    if (!editor) return;
    QOStrong<QOObject> value;
    if (ReadValue(this, editor, &value, false) && value) {
        QOStrong<QOTextField> keep(this);
        // fEnding is true just for the time the editor's own text is being stored.
        fEnding = true;
        // With a formatter the value is the object it produced, so styled text is kept only
        // without one. The text storage is copied because endEditing empties it later.
        if (allowsEditingTextAttributes() && !formatter()) {
            QOStrong<QOAttributedString> a = QOStrong<QOAttributedString>::Adopt(
                (new QOAttributedString)->initWithAttributedString(editor->textStorage()));
            setAttributedStringValue(a.get());
        } else {
            setObjectValue(value.get());
        }
        fEnding = false;
    }
}

void QOTextField::complete(QOObject* sender) {
    if (QOTextView* editor = currentEditor()) editor->complete(sender);
}

// A delegate that does not answer permits editing.
bool QOTextField::textShouldBeginEditing(QOTextView* editor) {
    if (QOTextFieldDelegate* d = Answering(this, "control:textShouldBeginEditing:"))
        return d->control_textShouldBeginEditing(this, editor);
    return true;
}

// Asks in order and stops at the first refusal: the formatter, the delegate on the value, the
// delegate on ending. The value question is skipped when a failed format was accepted, as there is
// no object to judge. Nothing is stored here; finishEditing reads the text again. Outside a
// session the answer is true.
bool QOTextField::textShouldEndEditing(QOTextView* editor) {
    if (!fEditing) return true;
    QOStrong<QOObject> value;
    if (!ReadValue(this, editor, &value, true)) return false;
    if (value) {
        if (QOTextFieldDelegate* d = Answering(this, "control:isValidObject:"))
            if (!d->control_isValidObject(this, value.get())) return false;
    }
    if (QOTextFieldDelegate* d = Answering(this, "control:textShouldEndEditing:"))
        if (!d->control_textShouldEndEditing(this, editor)) return false;
    return true;
}

void QOTextField::textDidBeginEditing(QONotification* notification) {
    fBeganEditing = true;
    QOObject* editor = notification ? notification->object() : nullptr;
    PostControlNotification(this, QOControlTextDidBeginEditingNotification, "controlTextDidBeginEditing:",
                            QODictionary::dictionaryWithObject_forKey(editor, QOFieldEditorUserInfoKey),
                            &QOTextFieldDelegate::controlTextDidBeginEditing);
}

// Passes the change on first, then, in a continuous field, stores the text and sends the action,
// so that the target reads the new value. The action goes out even when the formatter refused the
// text and the old value stayed.
void QOTextField::textDidChange(QONotification* notification) {
    QOObject* editor = notification ? notification->object() : nullptr;
    PostControlNotification(this, QOControlTextDidChangeNotification, "controlTextDidChange:",
                            QODictionary::dictionaryWithObject_forKey(editor, QOFieldEditorUserInfoKey),
                            &QOTextFieldDelegate::controlTextDidChange);
    if (isContinuous()) {
        validateEditing();
        sendAction_to(action(), target());
    }
}

void QOTextField::textDidEndEditing(QONotification* notification) {
    // Stands when the notification carries no movement; finishEditing then ends the session
    // without moving the focus.
    QOTextMovement movement = QOTextMovementOther;
    if (notification && notification->userInfo())
        if (auto* n = QOAsKind<QONumber>(notification->userInfo()->objectForKey(QOTextMovementUserInfoKey)))
            movement = static_cast<QOTextMovement>(n->integerValue());
    finishEditing(true, movement);
}

// Closes the session and then acts on the key that ended it. Answers false when no session is
// open, so a second call does nothing.
bool QOTextField::finishEditing(bool readValue, QOTextMovement movement) {
    QOTextView* editor = window() ? window()->fieldEditor_forObject(false, this) : nullptr;
    if (!fEditing || !editor) return false;
    QOStrong<QOTextField> keep(this);
    QOStrong<QOTextView> keepEditor(editor);
    // Has to come first: validateEditing needs fEditing still set and the editor's delegate still
    // in place, and endEditing empties the text.
    if (readValue) validateEditing();
    fEditing = false;
    if (QOTextFieldCell* c = textFieldCell()) c->endEditing(editor);
    QOMutableDictionary* info = QOMutableDictionary::dictionary();
    info->setObject_forKey(editor, QOFieldEditorUserInfoKey);
    info->setObject_forKey(QONumber::numberWithInteger(movement), QOTextMovementUserInfoKey);
    // Sent with the value stored and the session closed, but before the action and any focus move,
    // so a delegate may already start a new session.
    PostControlNotification(this, QOControlTextDidEndEditingNotification, "controlTextDidEndEditing:", info,
                            &QOTextFieldDelegate::controlTextDidEndEditing);
    setNeedsDisplay(true);
    // Held because the action below may close the window or take the field out of it. The tests of
    // window() == w make sure that the field is still where it was.
    QOStrong<QOWindow> w(window());
    switch (movement) {
    case QOTextMovementReturn:
        // A Return the field's action does not take goes to the window's default button.
        if (!sendAction_to(action(), target()) && w && window() == w)
            w->_performKeyEquivalentForCharacter(QOCarriageReturnCharacter);
        // Nobody took the focus: the field edits on, its text selected for the next entry.
        if (w && w->firstResponder() == w && window() == w)
            beginEditing(nullptr, {0, stringValue()->length()});
        break;
    case QOTextMovementTab:
        // The key view loop is followed from the field, as the editor that had the focus is no
        // longer in the view tree.
        if (w) w->selectKeyViewFollowingView(this);
        break;
    case QOTextMovementBacktab:
        if (w) w->selectKeyViewPrecedingView(this);
        break;
    default:
        break;
    }
    return true;
}

// Lets the formatter judge typing before it lands. True lets the change through as typed, which is
// also the answer without a formatter; false means the editor must leave its text alone.
bool QOTextField::textView_shouldChangeTextInRange_replacementString(QOTextView* editor, QORange range,
                                                                     QOString* replacement) {
    QOFormatter* formatter = this->formatter();
    if (!formatter || !replacement || !editor) return true;
    // The formatter sees the text as it would be after the change.
    QOStrong<QOMutableString> partial =
        QOStrong<QOMutableString>::Adopt(editor->string()->mutableCopyString());
    // With the text "12", the range {1, 1} and the replacement "x", the formatter is asked about
    // "1x".
    partial->replaceCharactersInRange_withString(range, replacement);
    QOString* proposed = nullptr;
    QOString* error = nullptr;
    if (formatter->isPartialStringValid_newEditingString_errorDescription(partial.get(), &proposed, &error))
        return true;
    if (proposed) {
        // The formatter offers a text of its own instead.
        QOStrong<QOString> keep(proposed);
        // The offered text goes in whole, so the typed change must not follow, hence false.
        // didChangeText reports it like an ordinary edit.
        editor->setString(proposed);
        editor->didChangeText();
        return false;
    }
    QOApp->beep();
    return false;
}

// False leaves the command to the editor, which is also what happens without an interested
// delegate.
bool QOTextField::textView_doCommandBySelector(QOTextView* editor, QOSel command) {
    if (QOTextFieldDelegate* d = Answering(this, "control:textView:doCommandBySelector:"))
        return d->control_textView_doCommandBySelector(this, editor, command);
    return false;
}

QOArray* QOTextField::textView_completions_forPartialWordRange_indexOfSelectedItem(QOTextView* editor,
                                                                                   QOArray* words,
                                                                                   QORange range,
                                                                                   long* index) {
    // Without an interested delegate the editor's own words go back unchanged and `*index` is not
    // touched.
    if (QOTextFieldDelegate* d =
            Answering(this, "control:textView:completions:forPartialWordRange:indexOfSelectedItem:"))
        return d->control_textView_completions_forPartialWordRange_indexOfSelectedItem(this, editor, words,
                                                                                       range, index);
    return words;
}

// ---------------------------------------------------------------------------------------------
// Responders and events.

bool QOTextField::acceptsFirstResponder() {
    return isEnabled() && isSelectable() && !refusesFirstResponder();
}

bool QOTextField::becomeFirstResponder() {
    // A click starts editing in mouseDown (after the cell's hit test); the key view loop and the
    // program start it here, with the whole text selected.
    QOEvent* e = QOApp->currentEvent();
    // Only a press in this field's own window counts. If a click elsewhere leads a program to
    // focus the field, editing starts here as usual.
    if (e && e->type() == QOEventTypeLeftMouseDown && window() &&
        e->windowNumber() == window()->windowNumber())
        return true;
    beginEditing(nullptr, {0, stringValue()->length()});
    return true;
}

bool QOTextField::needsPanelToBecomeKey() const {
    return isEditable() || isSelectable();
}

void QOTextField::mouseDown(QOEvent* event) {
    // A click that reaches the field during a session belongs to the running editor; starting
    // again would reload the text and lose what was typed.
    if (QOTextView* editor = currentEditor()) {
        editor->mouseDown(event);
        return;
    }
    QOTextFieldCell* c = textFieldCell();
    if (!c || !isEnabled()) {
        QOControl::mouseDown(event);
        return;
    }
    // A label (neither editable nor selectable) has nothing to track: the view it labels, or
    // the row it stands in, takes the click and any drag starting from it.
    if (!isEditable() && !isSelectable()) {
        QOResponder::mouseDown(event);
        return;
    }
    // The editable area starts a session with the event, which also sets the caret, so the empty
    // range is not used. Clicks on the rest of the field go to the ordinary control handling.
    const QOCellHitResult hit = c->hitTestForEvent_inRect_ofView(event, bounds(), this);
    if (hit & QOCellHitEditableTextArea) {
        beginEditing(event, {0, 0});
        return;
    }
    QOControl::mouseDown(event);
}

void QOTextField::setFrameSize(QOSize size) {
    QOControl::setFrameSize(size);
    // The editor's frame was computed when the session began, so it has to be placed anew whenever
    // the field's size changes.
    if (QOTextView* editor = currentEditor())
        if (QOTextFieldCell* c = textFieldCell()) editor->setFrame(c->titleRectForBounds(bounds()));
}

QOSize QOTextField::intrinsicContentSize() const {
    QOTextFieldCell* c = textFieldCell();
    if (!c) return QOControl::intrinsicContentSize();
    // The preferred width matters just for text that wraps; a single line reports its natural
    // width. With a limit of 200, text 300 wide answers 200 and its wrapped height, while text 120
    // wide keeps 120. Sizes are rounded up so that the last glyph or line is not cut: 57.3 becomes
    // 58.
    if (fPreferredMaxLayoutWidth > 0 && !c->usesSingleLineMode() && Wraps(c->lineBreakMode())) {
        const QOSize s =
            c->cellSizeForBounds({{0, 0}, {fPreferredMaxLayoutWidth, kQOTextContainerUnlimited}});
        return {std::ceil(s.width), std::ceil(s.height)};
    }
    const QOSize s = c->cellSize();
    return {std::ceil(s.width), std::ceil(s.height)};
}

double QOTextField::firstBaselineOffsetFromTop() const {
    QOTextFieldCell* c = textFieldCell();
    if (!c) return 0;
    const QORect title = c->titleRectForBounds(bounds());
    // A title at y 3 and an ascender of 12 put the first baseline 15 below the top.
    return title.origin.y + c->font()->ascender();
}

double QOTextField::lastBaselineOffsetFromBottom() const {
    QOTextFieldCell* c = textFieldCell();
    if (!c) return 0;
    const QORect title = c->titleRectForBounds(bounds());
    QOAttributedString* shown = c->attributedStringValue();
    const bool wrap = !c->usesSingleLineMode() && Wraps(c->lineBreakMode());
    const double room = std::max(0.0, title.size.width - 2 * kTextPadding);
    // Measured with the wrapping used for drawing, so the last line counts and not the first, and
    // held to the height there is.
    const double textHeight = std::min(title.size.height, TextSize(shown, wrap ? room : 0).height);
    // The descender is negative, so negating it gives the depth below the baseline. Text 32 high
    // with a descender of -4 and no leading has its last baseline at 28; a title at y 3 in bounds
    // 38 high then answers 38 - 31 = 7.
    const double lastBaseline = textHeight - (-c->font()->descender()) - c->font()->leading();
    return bounds().size.height - (title.origin.y + lastBaseline);
}
