// The text formatters of numbers and codes: integers and fractional numbers in the user's locale
// or in the fixed form that stored values use, hexadecimal and four-character codes, and the
// readers of numbers, codes, points and rectangles. (Sizes in kilobytes, TAsKB, are ItemInfo's:
// ItemInfo/TBaseFormatter.h.)
//
// The formatters carry no state: make a temporary of the class you need. The number forms come
// from three number formatters (the grouping and the simple one of the user's locale, the
// unlocalized one of stored values), of which every thread keeps its own, made on its first use;
// InvalidateFormatters makes every thread's formatters stale, so that each thread's next use picks
// up a changed locale. Every operation may run on any thread, and threads never wait for one
// another.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Text/QOUTCDateTime.h"
#include "Shared/TString.h"

#include <cstdint>

// Counted start and stop of the formatters (and of the string services they start); called by
// the browser's counted set-up and tear-down, never concurrently.
void InitializeFormatter();
void FinalizeFormatter();
// Drops the number formatters of every thread (after a change of the number format or a reset of
// the date formatters); each thread makes them afresh at its next use.
void InvalidateFormatters();

// The text of a key in a string table (the main one by default), or the key itself when the
// table has none.
TString LocalizedStringOrKey(KFStringRef key, LocalizationTable table = LocalizationTable(1));

// The text shown for a missing date, and for a missing value (the same text).
const TString& NoDateString();
const TString& NoValueString();

// The stored forms "x, y" and "left, top, right, bottom" (unlocalized integers separated by a
// comma and one blank, filling the whole text). On failure the result is zero and false.
bool PointFromString(const TString& text, QOPoint& point);
bool RectFromString(const TString& text, QORect& rect);

class TBaseFormatter {
public:
    virtual ~TBaseFormatter();

    virtual TString FormatAsString(long long value) const = 0;
    // Widens the value with its sign.
    virtual TString FormatAsString(int value) const;
    // The empty text.
    virtual TString FormatAsString(const UTCDateTime& value) const;
    // A 64-bit value of type long (int64_t) goes to the 64-bit operation, not to an ambiguity
    // between the 32-bit and the 64-bit one.
    TString FormatAsString(long value) const { return FormatAsString(static_cast<long long>(value)); }

    // Each reader answers the position in the text just after what it read, or `start` when it
    // read nothing (the value is then 0).
    virtual long FormatAsNumber(const TString& text, long start, long long& value) const;
    // The 64-bit reading, cut to its low 32 bits.
    virtual long FormatAsNumber(const TString& text, long start, int& value) const;
    virtual long FormatAsNumber(const TString& text, long start, UTCDateTime& value) const;
};

// The three number forms.
enum class TNumberForm {
    kGrouping,    // the user's locale, grouping separators
    kSimple,      // the user's locale, no grouping
    kUnlocalized, // the fixed form of stored values
};

// The integer writer and readers of one number form, shared by the three number classes.
template <TNumberForm Form> class TAsNumberInForm : public TBaseFormatter {
public:
    using TBaseFormatter::FormatAsNumber;
    using TBaseFormatter::FormatAsString;

    TString FormatAsString(long long value) const override;
    long FormatAsNumber(const TString& text, long start, long long& value) const override;
    // The low 32 bits of this form's own 64-bit reading.
    long FormatAsNumber(const TString& text, long start, int& value) const override;
};

extern template class TAsNumberInForm<TNumberForm::kGrouping>;
extern template class TAsNumberInForm<TNumberForm::kSimple>;
extern template class TAsNumberInForm<TNumberForm::kUnlocalized>;

// Integers of the user's locale with grouping separators.
class TAsNumber : public TAsNumberInForm<TNumberForm::kGrouping> {
public:
    // A fractional number with at most `fractionDigits` digits after the point (exactly that many
    // when `fixedDigits`).
    static TString FloatAsString(double value, int fractionDigits, bool fixedDigits);
    // Reads the localized fractional number that starts the text; answers the count of units
    // read, 0 when none.
    static long FormatAsDouble(const TString& text, double& value);
};

// Plain integers of the user's locale (no grouping).
class TAsSimpleNumber : public TAsNumberInForm<TNumberForm::kSimple> {};

// Numbers in the fixed form of stored values and other machine-read text: ASCII digits, a
// leading minus sign, "." before fraction digits, no grouping.
class TAsUnlocalizedSimpleNumber : public TAsNumberInForm<TNumberForm::kUnlocalized> {
public:
    using TAsNumberInForm::FormatAsNumber;

    virtual long FormatAsNumber(const TString& text, long start, double& value) const;

    // At most three fraction digits: 0.3 is "0.3", 104.55000305175781 is "104.55", 1 is "1".
    static TString FloatAsString(double value);
};

// "0x" and upper-case hexadecimal digits; a date-time as its absolute time in "%a" form.
class TAsHexNumber : public TBaseFormatter {
public:
    using TBaseFormatter::FormatAsNumber;
    using TBaseFormatter::FormatAsString;

    TString FormatAsString(long long value) const override;
    TString FormatAsString(int value) const override;
    TString FormatAsString(const UTCDateTime& value) const override;
};

// Durations in seconds as minutes and seconds ("U27"), or hours, minutes and seconds ("U28") from
// an hour on; each part in the user's digits, two of them (hours beyond 99 in full). A negative
// duration has no text.
class TAsDuration : public TBaseFormatter {
public:
    using TBaseFormatter::FormatAsNumber;
    using TBaseFormatter::FormatAsString;

    TString FormatAsString(long long seconds) const override;
    // The two-digit text of 0 ... 99 in the user's digits (7 is the digits zero and seven).
    static TString FormatAsTwoDigits(int value);
};

// Four-character codes in their text form ("%%" for a per cent sign, "%XX" for bytes below 33 and
// above 127).
class TAsOSType : public TBaseFormatter {
public:
    using TBaseFormatter::FormatAsNumber;
    using TBaseFormatter::FormatAsString;

    // The empty text for a value outside 0 ... 4294967295.
    TString FormatAsString(long long value) const override;
    TString FormatAsString(int value) const override;
    long FormatAsNumber(const TString& text, long start, long long& value) const override;
    // Four characters of code text; failing that, the whole rest as one unlocalized integer not
    // above 4294967295. Never answers a position past the end of the text.
    long FormatAsNumber(const TString& text, long start, int& value) const override;
    // The same reading for an unsigned code.
    long FormatAsNumber(const TString& text, long start, uint32_t& code) const;
};
