/*
 * Turns integers, fractions, durations and four-character codes into text, and reads numbers,
 * codes, points and rectangles back from text. Number output passes through NumberText and number
 * input through ParseNumber, and both borrow the calling thread's formatter for one of three
 * forms. The position-based reads share one contract: they return the index just past what was
 * read, so a result equal to the start means that nothing was read and the value is zero. The
 * state kept here is the start and stop count and a few localized strings, which are looked up at
 * first use and then stay fixed for the life of the process.
 */
#include "Shared/TBaseFormatter.h"
#include "Shared/TFormatterPrefsMonitor.h"

#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Text/QONumberFormatter.h"
#include "Shared/FourCharCodeText.h"
#include "Shared/TRef.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <type_traits>

namespace {

// -- The number formatters: the calling thread's own, so that no thread waits for another.

QONumberFormatterConfiguration ConfigurationOf(TNumberForm form) {
    QONumberFormatterConfiguration configuration;
    configuration.systemLocale = form == TNumberForm::kUnlocalized;
    // Only the grouping form has the decimal style. The simple and unlocalized forms share the
    // plain style and differ only in the locale flag set above.
    configuration.style =
        form == TNumberForm::kGrouping ? QONumberFormatterDecimalStyle : QONumberFormatterNoStyle;
    return configuration;
}

// The three number formatters of the calling thread.
QONumberFormatter* GetNumberFormatter() {
    return QOThreadNumberFormatter(ConfigurationOf(TNumberForm::kGrouping));
}

QONumberFormatter* GetSimpleNumberFormatter() {
    return QOThreadNumberFormatter(ConfigurationOf(TNumberForm::kSimple));
}

QONumberFormatter* GetUnlocalizedSimpleNumberFormatter() {
    return QOThreadNumberFormatter(ConfigurationOf(TNumberForm::kUnlocalized));
}

QONumberFormatter* FormatterOf(TNumberForm form) {
    switch (form) {
    case TNumberForm::kGrouping:
        return GetNumberFormatter();
    case TNumberForm::kSimple:
        return GetSimpleNumberFormatter();
    case TNumberForm::kUnlocalized:
        return GetUnlocalizedSimpleNumberFormatter();
    }
    // Reached only for a value outside the three forms. NumberText then gives empty text and
    // ParseNumber reads nothing.
    return nullptr;
}

// The form's formatter with other fraction digits (the maximum set first, then the minimum; a
// negative count is 0). A formatter of its own for each setting, so that no call changes the
// digits of another's formatter.
QONumberFormatter* FormatterOf(TNumberForm form, long maximumDigits, long minimumDigits) {
    QONumberFormatterConfiguration configuration = ConfigurationOf(form);
    configuration.maximumFractionDigits = std::max(0L, maximumDigits);
    configuration.minimumFractionDigits = std::max(0L, minimumDigits);
    return QOThreadNumberFormatter(configuration);
}

TString FromUnits(const char16_t* units, size_t count) {
    TString text;
    text.SetFromUniChars(reinterpret_cast<const unsigned short*>(units), static_cast<long>(count));
    return text;
}

// The text of a number (empty when the formatter makes none), written in a buffer on the stack
// unless it is longer.
template <class Value> TString NumberText(QONumberFormatter* formatter, Value value) {
    if (!formatter) return TString();
    // Taking the output arguments as a pack lets one lambda serve both the stack buffer and the
    // string, so the choice between double and integer is written once.
    auto format = [&](auto&&... out) {
        if constexpr (std::is_same_v<Value, double>)
            return formatter->formatDouble(value, out...);
        else
            return formatter->formatInt64(value, out...);
    };
    char16_t buffer[64];
    const size_t length = format(buffer, std::size(buffer));
    // The returned length is the full length of the text, even when that exceeds the buffer.
    // Exactly 64 units still fit, because the count is passed on and no terminator is needed; from
    // 65 units on, the number is formatted again into a string.
    if (length <= std::size(buffer)) return FromUnits(buffer, length);
    std::u16string longer;
    format(longer);
    return FromUnits(longer.data(), longer.size());
}

TString FormatInteger(TNumberForm form, long long value) {
    return NumberText(FormatterOf(form), value);
}

TString FormatFraction(TNumberForm form, double value, long maximumDigits, long minimumDigits) {
    return NumberText(FormatterOf(form, maximumDigits, minimumDigits), value);
}

// Reads one number from `start` to the end of the text. A start outside the text, or at white
// space, reads nothing.
template <class Value> long ParseNumber(TNumberForm form, const TString& text, long start, Value& value) {
    // Cleared first, so that every early return below leaves zero and not the caller's old value.
    value = 0;
    const long length = text.Length();
    if (start < 0 || start >= length || TString::IsWhiteSpaceChar(text.GetUniChar(start))) return start;
    QONumberFormatter* formatter = FormatterOf(form);
    if (!formatter) return start;
    StAutoReleaseUniChars chars(text.StringRef());
    const char16_t* units = reinterpret_cast<const char16_t*>(chars.get()) + start;
    // The parser sees only the rest of the text and counts from there, so the start is added back
    // at the end. For "12, 34" with start 4 it gets 2 units, reads 2, and the result is 6.
    const size_t count = static_cast<size_t>(length - start);
    size_t read = 0;
    bool ok;
    if constexpr (std::is_same_v<Value, double>)
        ok = formatter->parseDouble(units, count, value, read);
    else
        ok = formatter->parseInt64(units, count, value, read);
    if (!ok) {
        // The parser was handed the caller's variable directly, so a failed parse must not leave
        // anything in it.
        value = 0;
        return start;
    }
    return start + static_cast<long>(read);
}

// The low 32 bits of a 64-bit reading.
int Narrowed(long long wide) {
    // Going through unsigned types keeps the bit pattern without a range check: 4294967295 becomes
    // -1 and 4294967296 becomes 0.
    return static_cast<int>(static_cast<uint32_t>(static_cast<unsigned long long>(wide)));
}

// -- Counted start and stop.

uint32_t gFormatterInitializationCount = 0;

} // namespace

void InitializeFormatter() {
    // Only the first of nested calls starts the services. The count is a plain integer, so this
    // and FinalizeFormatter must not run on two threads at once.
    if (gFormatterInitializationCount++ == 0) {
        InitializeStrings();
        TFormatterPrefsMonitor::Initialize();
    }
}

void FinalizeFormatter() {
    // A surplus call is ignored. Without this test the unsigned count would wrap round to its
    // maximum, and the next InitializeFormatter would start nothing.
    if (gFormatterInitializationCount == 0) return;
    if (--gFormatterInitializationCount == 0) {
        FinalizeStrings();
        TFormatterPrefsMonitor::Finalize();
    }
}

void InvalidateFormatters() {
    // Nothing in this code keeps a formatter between calls; each conversion asks for it anew, so
    // dropping the threads' formatters is enough for later calls to pick up new settings.
    QOInvalidateThreadNumberFormatters();
}

TString LocalizedStringOrKey(KFStringRef key, LocalizationTable table) {
    // The copy is owned here and released by the TAutoRef on return. When the table has no entry,
    // the key itself becomes the text.
    TAutoRef<KFStringRef> found(TString::CopyLocalizedString(key, table));
    return TString(found ? found.get() : key);
}

const TString& NoDateString() {
    // Allocated once and never deleted, so the returned reference stays valid even while static
    // objects are being destroyed at exit.
    static const TString* const sText = new TString(LocalizedStringOrKey(KFSTR("U12")));
    return *sText;
}

const TString& NoValueString() {
    return NoDateString();
}

// Accepts exactly two integers separated by a comma and one space. For "10, 20" the first read
// ends at 2, the second starts at 4 and ends at 6, which is the length. Anything else, trailing
// text included, returns false with a zero point.
bool PointFromString(const TString& text, QOPoint& point) {
    point = QOPoint{};
    const TAsUnlocalizedSimpleNumber reader;
    const long length = text.Length();
    long long x = 0, y = 0;
    const long afterX = reader.FormatAsNumber(text, 0, x);
    if (afterX == 0) return false;
    if (text.GetUniChar(afterX) != u',' || text.GetUniChar(afterX + 1) != u' ' || afterX + 2 >= length)
        return false;
    const long afterY = reader.FormatAsNumber(text, afterX + 2, y);
    if (afterY == afterX + 2 || afterY != length) return false;
    point = QOPoint{static_cast<QOFloat>(x), static_cast<QOFloat>(y)};
    return true;
}

// Reads four integers in the separator style of PointFromString; the last two are far edges, not a
// size. "10, 20, 110, 70" gives origin 10, 20 and size 100 by 50. The rectangle stays zero unless
// the whole text matches.
bool RectFromString(const TString& text, QORect& rect) {
    rect = QORect{};
    const TAsUnlocalizedSimpleNumber reader;
    const long length = text.Length();
    int16_t v[4] = {};
    long position = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (text.GetUniChar(position) != u',' || text.GetUniChar(position + 1) != u' ' ||
                position + 2 >= length)
                return false;
            position += 2;
        }
        long long value = 0;
        const long after = reader.FormatAsNumber(text, position, value);
        if (after == position) return false;
        // Each coordinate keeps only its low 16 bits, read as signed: 40000 becomes -25536.
        v[i] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned long long>(value)));
        position = after;
    }
    if (position != length) return false;
    rect = QOMakeRect(v[0], v[1], static_cast<QOFloat>(v[2]) - v[0], static_cast<QOFloat>(v[3]) - v[1]);
    return true;
}

// ---------------------------------------------------------------------------------------------
// TBaseFormatter

TBaseFormatter::~TBaseFormatter() = default;

TString TBaseFormatter::FormatAsString(int value) const {
    // Widening sends the int through the 64-bit overload, so a subclass that supplies only that
    // one formats both widths.
    return FormatAsString(static_cast<long long>(value));
}

TString TBaseFormatter::FormatAsString(const UTCDateTime&) const {
    return TString();
}

long TBaseFormatter::FormatAsNumber(const TString&, long start, long long& value) const {
    // The base class reads nothing. A subclass that only produces text inherits this answer.
    value = 0;
    return start;
}

long TBaseFormatter::FormatAsNumber(const TString& text, long start, int& value) const {
    long long wide = 0;
    const long end = FormatAsNumber(text, start, wide);
    value = Narrowed(wide);
    return end;
}

long TBaseFormatter::FormatAsNumber(const TString&, long start, UTCDateTime& value) const {
    value = UTCDateTime{};
    return start;
}

// ---------------------------------------------------------------------------------------------
// The number classes

template <TNumberForm Form> TString TAsNumberInForm<Form>::FormatAsString(long long value) const {
    return FormatInteger(Form, value);
}

template <TNumberForm Form>
long TAsNumberInForm<Form>::FormatAsNumber(const TString& text, long start, long long& value) const {
    return ParseNumber(Form, text, start, value);
}

template <TNumberForm Form>
long TAsNumberInForm<Form>::FormatAsNumber(const TString& text, long start, int& value) const {
    long long wide = 0;
    // The qualified name bypasses virtual dispatch: the int read always uses this class's own
    // 64-bit read, even when a subclass overrides that one.
    const long end = TAsNumberInForm::FormatAsNumber(text, start, wide);
    value = Narrowed(wide);
    return end;
}

// The member bodies are visible only in this source, so other code links against these three
// instantiations. A new number form needs a line of its own here.
template class TAsNumberInForm<TNumberForm::kGrouping>;
template class TAsNumberInForm<TNumberForm::kSimple>;
template class TAsNumberInForm<TNumberForm::kUnlocalized>;

TString TAsNumber::FloatAsString(double value, int fractionDigits, bool fixedDigits) {
    // Fixed digits raise the minimum to the maximum, which pads with zeros: 2.5 with two digits
    // has the fraction "50" when fixed and "5" otherwise.
    return FormatFraction(TNumberForm::kGrouping, value, fractionDigits, fixedDigits ? fractionDigits : 0);
}

long TAsNumber::FormatAsDouble(const TString& text, double& value) {
    // The result may be short of the text's length when other characters follow the number; a
    // caller that needs the whole text to be a number must compare the two.
    return ParseNumber(TNumberForm::kGrouping, text, 0, value);
}

long TAsUnlocalizedSimpleNumber::FormatAsNumber(const TString& text, long start, double& value) const {
    return ParseNumber(TNumberForm::kUnlocalized, text, start, value);
}

TString TAsUnlocalizedSimpleNumber::FloatAsString(double value) {
    // At most three fraction digits and none forced, so a whole number is written without a
    // fraction.
    return FormatFraction(TNumberForm::kUnlocalized, value, 3, 0);
}

// ---------------------------------------------------------------------------------------------
// TAsHexNumber

TString TAsHexNumber::FormatAsString(long long value) const {
    char text[32];
    // Negative values appear as their 64-bit two's complement, so -1 gives sixteen F digits; with
    // prefix and terminator that is 19 characters, within the buffer.
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return TString(text);
}

// Overridden separately because the base version would widen a negative int first: here -1 gives
// eight F digits, not sixteen.
TString TAsHexNumber::FormatAsString(int value) const {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return TString(text);
}

TString TAsHexNumber::FormatAsString(const UTCDateTime& value) const {
    char text[1024];
    // The %a form writes the double in hexadecimal floating point, which loses no bits of the time
    // value.
    std::snprintf(text, sizeof text, "%a", QOUTCDateTimeGetAbsoluteTime(value));
    return TString(text);
}

// ---------------------------------------------------------------------------------------------
// TAsDuration

TString TAsDuration::FormatAsTwoDigits(int value) {
    // Formatting each digit separately keeps the leading zero that a number formatter would drop:
    // 7 becomes tens 0 and units 7. The callers pass 0 to 99.
    const int tens = value / 10;
    const TAsNumber digits;
    return TString(digits.FormatAsString(tens)).Append(digits.FormatAsString(value - 10 * tens));
}

TString TAsDuration::FormatAsString(long long seconds) const {
    if (seconds < 0) return TString();
    // Each template is looked up once.
    static const TString* const sMinutesAndSeconds = new TString(LocalizedStringOrKey(KFSTR("U27")));
    static const TString* const sHoursMinutesAndSeconds = new TString(LocalizedStringOrKey(KFSTR("U28")));
    // The parts are made before the template is filled.
    const TString secondsPart = FormatAsTwoDigits(static_cast<int>(seconds % 60));
    const TString minutesPart = FormatAsTwoDigits(static_cast<int>((seconds / 60) % 60));
    // 3599 is 59 minutes 59 seconds, the last value without hours. 3725 goes on to the longer
    // template with the parts 01, 02 and 05.
    if (seconds <= 3599)
        return TString::WithFormat(*sMinutesAndSeconds, minutesPart, secondsPart, TString::NotProvided(),
                                   TString::NotProvided(), TString::NotProvided());
    const long long hours = seconds / 3600;
    // 359999 is the last second of hour 99. From 360000 on, the hours are formatted as a 64-bit
    // number, so a huge duration is not cut down to an int.
    const TString hoursPart = seconds <= 359999 ? FormatAsTwoDigits(static_cast<int>(hours))
                                                : TAsSimpleNumber().FormatAsString(hours);
    return TString::WithFormat(*sHoursMinutesAndSeconds, hoursPart, minutesPart, secondsPart,
                               TString::NotProvided(), TString::NotProvided());
}

// ---------------------------------------------------------------------------------------------
// TAsOSType

TString TAsOSType::FormatAsString(long long value) const {
    if (value < 0 || value > 0xFFFFFFFFLL) return TString();
    return FormatAsString(static_cast<int>(static_cast<uint32_t>(value)));
}

TString TAsOSType::FormatAsString(int value) const {
    return TString(OSTypeAsString(static_cast<OSType>(static_cast<uint32_t>(value))).c_str());
}

long TAsOSType::FormatAsNumber(const TString& text, long start, long long& value) const {
    int code = 0;
    const long end = FormatAsNumber(text, start, code);
    value = code;
    return end;
}

long TAsOSType::FormatAsNumber(const TString& text, long start, int& value) const {
    value = 0;
    const long length = text.Length();
    // Even without escapes a code needs four units, so a shorter rest reads nothing.
    if (start < 0 || length - start < 4) return start;

    // The code from the rest's UTF-8 text (a std::string, so that no pool is needed).
    const std::string rest = text.SubStringFrom(start).StringRef()->utf8();
    value = static_cast<int>(StringAsOSType(rest.c_str()));

    // The end of the four codes' text; a per cent sign near the end never takes the walk past it.
    long end = start;
    // Measures how much text the four codes occupy: a plain unit counts 1, a doubled per cent sign
    // 2 and any other per cent sequence 3. "ab%%c" therefore ends at 5.
    for (int i = 0; i < 4 && end < length; ++i) {
        if (text.GetUniChar(end) != u'%')
            end += 1;
        else if (text.GetUniChar(end + 1) == u'%')
            end += 2;
        else
            end += 3;
    }
    if (end > length) end = length;
    // A rest used up by the four codes is a code, even if it is all digits: "1234" is never taken
    // as a number.
    if (end == length) return end;

    long long number = 0;
    // Longer text is tried as a decimal number, which must reach the end and fit the 32-bit limit.
    // "12345" gives 12345; "12345x" falls back to the code from its first four characters, and the
    // result is the position after them.
    if (TAsUnlocalizedSimpleNumber().FormatAsNumber(text, start, number) == length &&
        number <= 0xFFFFFFFFLL) {
        value = static_cast<int>(static_cast<uint32_t>(static_cast<unsigned long long>(number)));
        return length;
    }
    return end;
}

long TAsOSType::FormatAsNumber(const TString& text, long start, uint32_t& code) const {
    int value = 0;
    const long end = FormatAsNumber(text, start, value);
    code = static_cast<uint32_t>(value);
    return end;
}
