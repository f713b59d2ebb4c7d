// Small text controls: RV_TEditTextField (an editable field with a limit on its length, counted
// in UTF-16 units), RV_TSearchField (whose natural width always holds its placeholder) and
// RV_TAddressTextFieldCell (whose text is tagged with the POSIX language). Main thread only.
#pragma once

#include "Platform/Toolkit/QOSearchField.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Shared/Tavin/RV_TTextField.h"

#include <cstdint>

// The language attribute's value for text that is no natural language (addresses, paths).
inline QOString* const kPOSIXLocaleIdentifier = QOSTR("en_US_POSIX");

class RV_TEditTextField : public RV_TTextField {
    QO_CLASS(RV_TEditTextField, RV_TTextField)
public:
    static constexpr uint64_t kNoLimit = UINT64_MAX;

    // Selectable, editable, bezeled, drawing its background, not bordered, plain text.
    RV_TEditTextField* initWithFrame(QORect frame) override;
    // The other field's settings, and its limit when it has one of its own.
    void applySettingsFrom(RV_TTextField* other) override;

    uint64_t maxChars() const { return _maxChars; }
    // Stores the limit and shortens a longer text to it: the cut never falls inside a surrogate
    // pair, so the text may end one unit short of the limit.
    void setMaxChars(uint64_t maxChars);

    // Refuses, with a beep, a change that would make the text longer than the limit (whole: no
    // part of a paste is kept), then asks the base field.
    bool textView_shouldChangeTextInRange_replacementString(QOTextView* editor, QORange range,
                                                            QOString* replacement) override;

protected:
    ~RV_TEditTextField() override = default;
    void initCommon() override;

    uint64_t _maxChars = kNoLimit;
};

class RV_TSearchField : public QOSearchField {
    QO_CLASS(RV_TSearchField, QOSearchField)
public:
    // The platform's size, at least as wide as the placeholder plus 46 points.
    QOSize intrinsicContentSize() const override;
    // The placeholder's drawn width (the attributed one, else the string in the field's font).
    double placeholderWidth() const;

protected:
    ~RV_TSearchField() override = default;
};

class RV_TAddressTextFieldCell : public QOTextFieldCell {
    QO_CLASS(RV_TAddressTextFieldCell, QOTextFieldCell)
public:
    // The platform's attributes with the POSIX language (for drawing and for the field editor).
    QODictionary* _textAttributes() const override;

protected:
    ~RV_TAddressTextFieldCell() override = default;

private:
    mutable TQORef<QODictionary> fBase; // the platform's dictionary the cached one was made from
    mutable TQORef<QODictionary> fTagged;
};

// The first `limit` UTF-16 units of the string, one fewer when the cut would split a surrogate
// pair. The string itself when it is no longer than the limit.
QOString* PrefixWithinUnits(QOString* string, uint64_t limit);
