/*
 * Provides text fields that limit their length or size themselves to their placeholder, and a cell
 * that tags its text with a fixed language. The edit field applies its limit at two points: a new
 * limit shortens the text already present, and a proposed edit is measured before it goes in.
 * Lengths are counted in UTF-16 units.
 */
#include "Shared/Tavin/RV_TTextControls.h"

#include "Platform/Object/QODictionary.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOTextView.h"
#include "Shared/Casts.h"

#include <algorithm>

#include <unicode/utf16.h>

QOString* PrefixWithinUnits(QOString* string, uint64_t limit) {
    if (!string || string->length() <= limit) return string;
    size_t cut = static_cast<size_t>(limit);
    // A cut just after a lead surrogate would leave half a character, so it moves back by one. For
    // a letter followed by an emoji (3 units) and a limit of 2, unit 1 is a lead, the cut becomes
    // 1 and the letter alone remains.
    if (cut > 0 && U16_IS_LEAD(string->characterAtIndex(cut - 1))) --cut;
    return string->substringWithRange(QORange{0, cut});
}

// -- RV_TEditTextField ----------------------------------------------------------------------------

QO_DEFINE_CLASS(RV_TEditTextField, RV_TTextField)
QO_METHOD(maxChars, "maxChars")
QO_METHOD(setMaxChars, "setMaxChars:")
QO_END_CLASS

RV_TEditTextField* RV_TEditTextField::initWithFrame(QORect frame) {
    RV_TTextField::initWithFrame(frame);
    setSelectable(true);
    setEditable(true);
    setDrawsBackground(true);
    setBordered(false);
    setBezeled(true);
    setAllowsEditingTextAttributes(false);
    setImportsGraphics(false);
    initCommon();
    return this;
}

void RV_TEditTextField::initCommon() {
    RV_TTextField::initCommon();
    _maxChars = kNoLimit;
}

void RV_TEditTextField::applySettingsFrom(RV_TTextField* other) {
    RV_TTextField::applySettingsFrom(other);
    // Going through the setter, after the base has run, also shortens the text this field holds by
    // then.
    if (auto* field = qo_cast<RV_TEditTextField>(other)) setMaxChars(field->maxChars());
}

void RV_TEditTextField::setMaxChars(uint64_t maxChars) {
    _maxChars = maxChars;
    QOString* text = stringValue();
    if (!text || text->length() <= maxChars) return;
    TQORef<QOString> shortened(PrefixWithinUnits(text, maxChars));
    setStringValue(shortened.get());
}

bool RV_TEditTextField::textView_shouldChangeTextInRange_replacementString(QOTextView* editor, QORange range,
                                                                           QOString* replacement) {
    if (replacement && _maxChars != kNoLimit) {
        QOString* text = editor ? editor->string() : nullptr;
        const size_t n = text ? text->length() : 0;
        size_t resulting = 0;
        if (range.location < n) {
            // The range is clipped to the text: with 10 units, a range of 5 starting at 8 replaces
            // 2, so inserting 3 gives 11.
            const size_t replaced = std::min<size_t>(range.length, n - range.location);
            resulting = n - replaced + replacement->length();
        } else if (range.location == n) {
            resulting = n + replacement->length();
        } else {
            resulting = replacement->length();
        }
        // Landing exactly on the limit is allowed. A longer result is refused whole, not shortened
        // to fit.
        if (resulting > _maxChars) {
            QOApp->beep();
            return false;
        }
    }
    // The base beeps itself when its formatter refuses; one beep per refused change.
    const long beeps = QOApp->_beepCount();
    if (RV_TTextField::textView_shouldChangeTextInRange_replacementString(editor, range, replacement))
        return true;
    // An unchanged count means the base refused silently, so the beep is given here.
    if (QOApp->_beepCount() == beeps) QOApp->beep();
    return false;
}

// -- RV_TSearchField ------------------------------------------------------------------------------

QO_DEFINE_CLASS(RV_TSearchField, QOSearchField)
QO_END_CLASS

double RV_TSearchField::placeholderWidth() const {
    if (QOAttributedString* placeholder = placeholderAttributedString()) return placeholder->size().width;
    QOString* placeholder = placeholderString();
    if (!placeholder || !placeholder->length()) return 0;
    // A plain placeholder has no size of its own, so it is measured as a string in the field's
    // font.
    TQORef<QOAttributedString> drawn =
        AdoptQORef((new QOAttributedString)
                       ->initWithString_attributes(
                           placeholder, QODictionary::dictionaryWithPairs({{QOFontAttributeName, font()}})));
    return drawn->size().width;
}

QOSize RV_TSearchField::intrinsicContentSize() const {
    QOSize size = QOSearchField::intrinsicContentSize();
    // A placeholder 100 wide asks for at least 146; a base width of 200 would stay as it is.
    size.width = std::max(size.width, placeholderWidth() + 46);
    return size;
}

// -- RV_TAddressTextFieldCell ---------------------------------------------------------------------

QO_DEFINE_CLASS(RV_TAddressTextFieldCell, QOTextFieldCell)
QO_END_CLASS

QODictionary* RV_TAddressTextFieldCell::_textAttributes() const {
    QODictionary* base = QOTextFieldCell::_textAttributes();
    // The tagged copy is reused while the base returns the same dictionary object, compared by
    // identity, so repeated calls do not copy it again.
    if (fTagged && fBase.get() == base) return fTagged.get();
    // The tag goes into a copy because the dictionary belongs to the base class.
    TQORef<QOMutableDictionary> tagged = AdoptQORef(static_cast<QOMutableDictionary*>(base->mutableCopy()));
    tagged->setObject_forKey(kPOSIXLocaleIdentifier, QOLanguageAttributeName);
    fBase = base;
    fTagged = AdoptQORef(static_cast<QODictionary*>(tagged->copy()));
    return fTagged.get();
}
