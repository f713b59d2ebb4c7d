#include "ItemInfo/TBaseFormatter.h"
#include "ItemInfo/TFormatterPrefsMonitor.h"

#include "ItemInfo/RV_TFileSizeFormatter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/RunLoop/QOThread.h"
#include "Platform/Text/QONumberFormatter.h"
#include "Shared/FourCharCodeText.h"
#include "Shared/TRef.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace {

// -- The shared number formatters, guarded by SFormatterLock for every use.

std::mutex SFormatterLock;

struct SharedFormatters {
    TQORef<QONumberFormatter> grouping;    // current locale, decimal style
    TQORef<QONumberFormatter> simple;      // current locale, no style
    TQORef<QONumberFormatter> unlocalized; // system locale, no style
};

SharedFormatters& Formatters() {
    static SharedFormatters* const sFormatters = new SharedFormatters;
    return *sFormatters;
}

QONumberFormatter* Make(TQORef<QONumberFormatter>& slot, const QOString* locale,
                        QONumberFormatterStyle style) {
    if (!slot) {
        QONumberFormatter* made = (new QONumberFormatter)->initWithLocaleIdentifier_style(locale, style);
        slot = made;
        Release(made);
    }
    return slot.get();
}

// Each must be called with SFormatterLock held.
QONumberFormatter* GetNumberFormatter() {
    return Make(Formatters().grouping, nullptr, QONumberFormatterDecimalStyle);
}

QONumberFormatter* GetSimpleNumberFormatter() {
    return Make(Formatters().simple, nullptr, QONumberFormatterNoStyle);
}

QONumberFormatter* GetUnlocalizedSimpleNumberFormatter() {
    return Make(Formatters().unlocalized, QOString::emptyString(), QONumberFormatterNoStyle);
}

using FormatterGetter = QONumberFormatter* (*)();

TString FromUnits(const std::u16string& units) {
    TString text;
    text.SetFromUniChars(reinterpret_cast<const unsigned short*>(units.data()),
                         static_cast<long>(units.size()));
    return text;
}

TString FormatInteger(FormatterGetter get, long long value) {
    std::u16string units;
    {
        std::lock_guard<std::mutex> guard(SFormatterLock);
        QONumberFormatter* formatter = get();
        if (!formatter || !formatter->formatInt64(value, units)) return TString();
    }
    return FromUnits(units);
}

TString FormatFraction(FormatterGetter get, double value, long maximumDigits, long minimumDigits) {
    std::u16string units;
    {
        std::lock_guard<std::mutex> guard(SFormatterLock);
        QONumberFormatter* formatter = get();
        if (!formatter) return TString();
        const long oldMaximum = formatter->maximumFractionDigits();
        const long oldMinimum = formatter->minimumFractionDigits();
        formatter->setMaximumFractionDigits(maximumDigits);
        formatter->setMinimumFractionDigits(minimumDigits);
        const bool ok = formatter->formatDouble(value, units);
        formatter->setMaximumFractionDigits(oldMaximum);
        formatter->setMinimumFractionDigits(oldMinimum);
        if (!ok) return TString();
    }
    return FromUnits(units);
}

// Reads one number from `start` to the end of the text. A start outside the text, or at white
// space, reads nothing.
template <class Value> long ParseNumber(FormatterGetter get, const TString& text, long start, Value& value) {
    std::lock_guard<std::mutex> guard(SFormatterLock);
    value = 0;
    const long length = text.Length();
    if (start < 0 || start >= length || TString::IsWhiteSpaceChar(text.GetUniChar(start))) return start;
    QONumberFormatter* formatter = get();
    if (!formatter) return start;
    StAutoReleaseUniChars chars(text.StringRef());
    const char16_t* units = reinterpret_cast<const char16_t*>(chars.get()) + start;
    const size_t count = static_cast<size_t>(length - start);
    size_t read = 0;
    bool ok;
    if constexpr (std::is_same_v<Value, double>)
        ok = formatter->parseDouble(units, count, value, read);
    else
        ok = formatter->parseInt64(units, count, value, read);
    if (!ok) {
        value = 0;
        return start;
    }
    return start + static_cast<long>(read);
}

// The low 32 bits of a 64-bit reading.
int Narrowed(long long wide) {
    return static_cast<int>(static_cast<uint32_t>(static_cast<unsigned long long>(wide)));
}

// -- Counted start and stop.

uint32_t gFormatterInitializationCount = 0;

} // namespace

void InitializeFormatter() {
    if (gFormatterInitializationCount++ == 0) {
        InitializeStrings();
        TFormatterPrefsMonitor::Initialize();
    }
}

void FinalizeFormatter() {
    if (gFormatterInitializationCount == 0) return;
    if (--gFormatterInitializationCount == 0) {
        FinalizeStrings();
        TFormatterPrefsMonitor::Finalize();
    }
}

void InvalidateFormatters() {
    std::lock_guard<std::mutex> guard(SFormatterLock);
    SharedFormatters& f = Formatters();
    f.simple = nullptr;
    f.unlocalized = nullptr;
    f.grouping = nullptr;
}

const TString& NoDateString() {
    static const TString* const sText = [] {
        KFStringRef found = TString::CopyLocalizedString(KFSTR("U12"), LocalizationTable(1));
        auto* text = new TString(found ? found : KFSTR("U12"));
        KFRelease(found);
        return text;
    }();
    return *sText;
}

const TString& NoValueString() {
    return NoDateString();
}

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
    return FormatAsString(static_cast<long long>(value));
}

TString TBaseFormatter::FormatAsString(const UTCDateTime&) const {
    return TString();
}

long TBaseFormatter::FormatAsNumber(const TString&, long start, long long& value) const {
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

TString TAsNumber::FormatAsString(long long value) const {
    return FormatInteger(GetNumberFormatter, value);
}

long TAsNumber::FormatAsNumber(const TString& text, long start, long long& value) const {
    return ParseNumber(GetNumberFormatter, text, start, value);
}

long TAsNumber::FormatAsNumber(const TString& text, long start, int& value) const {
    long long wide = 0;
    const long end = TAsNumber::FormatAsNumber(text, start, wide);
    value = Narrowed(wide);
    return end;
}

TString TAsNumber::FloatAsString(double value, int fractionDigits, bool fixedDigits) {
    return FormatFraction(GetNumberFormatter, value, fractionDigits, fixedDigits ? fractionDigits : 0);
}

long TAsNumber::FormatAsDouble(const TString& text, double& value) {
    return ParseNumber(GetNumberFormatter, text, 0, value);
}

TString TAsSimpleNumber::FormatAsString(long long value) const {
    return FormatInteger(GetSimpleNumberFormatter, value);
}

long TAsSimpleNumber::FormatAsNumber(const TString& text, long start, long long& value) const {
    return ParseNumber(GetSimpleNumberFormatter, text, start, value);
}

long TAsSimpleNumber::FormatAsNumber(const TString& text, long start, int& value) const {
    long long wide = 0;
    const long end = TAsSimpleNumber::FormatAsNumber(text, start, wide);
    value = Narrowed(wide);
    return end;
}

TString TAsUnlocalizedSimpleNumber::FormatAsString(long long value) const {
    return FormatInteger(GetUnlocalizedSimpleNumberFormatter, value);
}

long TAsUnlocalizedSimpleNumber::FormatAsNumber(const TString& text, long start, long long& value) const {
    return ParseNumber(GetUnlocalizedSimpleNumberFormatter, text, start, value);
}

long TAsUnlocalizedSimpleNumber::FormatAsNumber(const TString& text, long start, int& value) const {
    long long wide = 0;
    const long end = TAsUnlocalizedSimpleNumber::FormatAsNumber(text, start, wide);
    value = Narrowed(wide);
    return end;
}

long TAsUnlocalizedSimpleNumber::FormatAsNumber(const TString& text, long start, double& value) const {
    return ParseNumber(GetUnlocalizedSimpleNumberFormatter, text, start, value);
}

TString TAsUnlocalizedSimpleNumber::FloatAsString(double value) {
    return FormatFraction(GetUnlocalizedSimpleNumberFormatter, value, 3, 0);
}

// ---------------------------------------------------------------------------------------------
// TAsHexNumber

TString TAsHexNumber::FormatAsString(long long value) const {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return TString(text);
}

TString TAsHexNumber::FormatAsString(int value) const {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return TString(text);
}

TString TAsHexNumber::FormatAsString(const UTCDateTime& value) const {
    char text[1024];
    std::snprintf(text, sizeof text, "%a", QOUTCDateTimeGetAbsoluteTime(value));
    return TString(text);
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
    if (start < 0 || length - start < 4) return start;

    // The code from the rest's UTF-8 text (a std::string, so that no pool is needed).
    const std::string rest = text.SubStringFrom(start).StringRef()->utf8();
    value = static_cast<int>(StringAsOSType(rest.c_str()));

    // The end of the four codes' text; a per cent sign near the end never takes the walk past it.
    long end = start;
    for (int i = 0; i < 4 && end < length; ++i) {
        if (text.GetUniChar(end) != u'%')
            end += 1;
        else if (text.GetUniChar(end + 1) == u'%')
            end += 2;
        else
            end += 3;
    }
    if (end > length) end = length;
    if (end == length) return end;

    long long number = 0;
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

// ---------------------------------------------------------------------------------------------
// TAsKB

TString TAsKB::FormatAsStringDetails(long long size, bool stableWidth) {
    static QOUnfairLock sLock;
    static TQORef<RV_TFileSizeFormatter>* const sFormatter = new TQORef<RV_TFileSizeFormatter>;
    QOAutoreleasePool pool;
    std::lock_guard<QOUnfairLock> guard(sLock);
    if (!*sFormatter)
        *sFormatter = RV_TFileSizeFormatterClass::Of(RV_TFileSizeAsKBFormatter::Class())->fileSizeFormatter();
    (*sFormatter)->setStableWidth(stableWidth);
    return TString((*sFormatter)->stringForObjectValue(QONumber::numberWithLongLong(size)));
}
