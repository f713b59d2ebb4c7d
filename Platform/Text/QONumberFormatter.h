// Locale-aware number text: 64-bit integers and doubles written in a locale's digits, signs and
// separators, and read back from the start of a run of text with the count of units read.
//
// A formatter keeps the locale and style it was made with (later locale changes need a new
// formatter); its fraction digits may be changed. A formatter is not synchronized: one thread uses
// it at a time. Code that formats on many threads at once asks for the calling thread's own
// formatter of a configuration (QOThreadNumberFormatter, below) instead of sharing one.
#pragma once

#include "Platform/Object/QOObject.h"

#include <cstddef>
#include <cstdint>
#include <string>

class QONumber;
class QOString;

enum QONumberFormatterStyle : long {
    QONumberFormatterNoStyle = 0,      // plain digits: no grouping, no fraction digits
    QONumberFormatterDecimalStyle = 1, // grouping separators and up to three fraction digits
};

class QONumberFormatter : public QOObject {
    QO_CLASS(QONumberFormatter, QOObject)
public:
    // The current locale (the process's default locale at this moment), no style.
    QONumberFormatter* init();
    // A null identifier is the current locale; an empty one the system locale, which does not
    // depend on the user's settings (ASCII digits, "." for the decimal point, "," for grouping),
    // for text that programs write and read. A formatter that cannot be made answers null (and
    // the receiver is released).
    QONumberFormatter* initWithLocaleIdentifier_style(const QOString* identifier,
                                                      QONumberFormatterStyle style);

    // The locale the formatter was made for ("" for the system locale).
    QOString* localeIdentifier() const { return fLocale.get(); }
    QONumberFormatterStyle numberStyle() const { return fStyle; }

    long minimumFractionDigits() const;
    void setMinimumFractionDigits(long digits);
    long maximumFractionDigits() const;
    void setMaximumFractionDigits(long digits);

    // The text of a number object (autoreleased); null for any other value or when no text can be
    // made. Integers are written as 64-bit integers, everything else as a double.
    virtual QOString* stringForObjectValue(const QOObject* value) const;
    // The number that fills the whole text (autoreleased): a 64-bit integer when the text holds
    // one, else a double; null when the text is not one number.
    virtual QONumber* numberFromString(const QOString* string) const;

    // -- Lower level, on UTF-16 units. Formatting answers false (and leaves `text` empty) when no
    // text can be made.
    bool formatInt64(long long value, std::u16string& text) const;
    bool formatDouble(double value, std::u16string& text) const;
    // The same into units[0, capacity), for callers that keep the text in a buffer of their own:
    // answers the length of the text, which is written whole when it fits (a longer one needs a
    // buffer of that length), or 0 when no text can be made.
    size_t formatInt64(long long value, char16_t* units, size_t capacity) const;
    size_t formatDouble(double value, char16_t* units, size_t capacity) const;
    // Reads one number at the start of units[0, length). On success answers true with the value
    // and the count of units read; otherwise false, with the value 0 and nothing read. A number
    // that does not fit a 64-bit integer is not read as one.
    bool parseInt64(const char16_t* units, size_t length, long long& value, size_t& consumed) const;
    bool parseDouble(const char16_t* units, size_t length, double& value, size_t& consumed) const;

protected:
    ~QONumberFormatter() override;

private:
    void* fFormat = nullptr; // the Unicode library's number format
    QOStrong<QOString> fLocale;
    QONumberFormatterStyle fStyle = QONumberFormatterNoStyle;
};

// -- Formatters of the calling thread.
//
// Each thread keeps one formatter per configuration it asks for, made on its first request and
// used by that thread alone, so threads never wait for one another. QOInvalidateThreadNumberFormatters
// makes every thread's formatters stale: each thread's next request makes them afresh, with the
// locale current at that moment. A change of the number format or of the default locale reaches
// the thread formatters through it; they do not watch the locale themselves.
struct QONumberFormatterConfiguration {
    bool systemLocale = false; // the system locale (see initWithLocaleIdentifier_style), else the current one
    QONumberFormatterStyle style = QONumberFormatterNoStyle;
    // Fraction digits set after the style's own (maximum first); -1 keeps the style's.
    long maximumFractionDigits = -1;
    long minimumFractionDigits = -1;

    bool operator==(const QONumberFormatterConfiguration&) const = default;
};

// The calling thread's formatter of the configuration (borrowed), or null when none can be made.
// It is valid until this thread's next request; the caller uses it at once, changes none of its
// settings and never hands it to another thread.
QONumberFormatter* QOThreadNumberFormatter(const QONumberFormatterConfiguration& configuration);
// Makes the formatters of every thread stale. Any thread; it waits for nothing.
void QOInvalidateThreadNumberFormatters();
