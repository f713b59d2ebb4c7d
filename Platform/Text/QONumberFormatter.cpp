/*
 * Writes and reads numbers through ICU's C number API. The low-level format and parse methods pass
 * an ICU call to shared templates that deal with buffer sizes and error codes; the methods on
 * number objects sit on top and choose between integer and double. Fraction digits are kept
 * nowhere but in the ICU format, which a successful init opens and the destructor closes. The last
 * part caches formatters per thread: a request compares the thread's generation with one atomic
 * counter, drops stale formatters, then searches the cache and makes what is not there.
 */
#include "Platform/Text/QONumberFormatter.h"

#include "Platform/Object/QOLocale.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"

#include <unicode/unum.h>

#include <array>
#include <atomic>
#include <climits>
#include <string>

QO_DEFINE_CLASS(QONumberFormatter, QOObject)
QO_END_CLASS

namespace {

// The Unicode library's root locale: fixed digits and separators whatever the user chose.
constexpr const char* kSystemLocale = "root";

UNumberFormat* Format(void* f) {
    return static_cast<UNumberFormat*>(f);
}

// ICU takes lengths as int32_t; a larger count is cut to INT32_MAX instead of wrapping to a
// negative one.
int32_t ClampToInt32(size_t n) {
    return n > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(n);
}

// Runs one of the library's formatting calls into units[0, capacity): the length of the text
// (written whole when it fits), 0 when no text can be made.
template <class Call> size_t FormatUnits(char16_t* units, size_t capacity, Call call) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = call(units, ClampToInt32(capacity), &status);
    // An overflow is no failure here: ICU then answers the length that the whole text needs, and
    // the caller compares it with the capacity. A text that fills the buffer exactly only draws a
    // warning about its missing terminator, which U_FAILURE lets through.
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return 0;
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// The same into a string: a stack buffer first, the string's own storage for a longer text.
template <class Call> bool FormatInto(std::u16string& text, Call call) {
    char16_t buffer[64];
    const size_t n = FormatUnits(buffer, std::size(buffer), call);
    // On failure n is 0, so the text ends up empty. As an example of a longer text, 1e100 in no
    // style has 101 digits: n is 101, and the call runs again below with room for all of them.
    if (n <= std::size(buffer)) {
        text.assign(buffer, n);
        return n > 0;
    }
    text.resize(n);
    // The second run must give the length that the first one announced; otherwise the text is
    // emptied and the call counts as failed.
    if (FormatUnits(text.data(), n, call) == n) return true;
    text.clear();
    return false;
}

// Runs one of the library's parsing calls (unum_parseInt64, unum_parseDouble) on units[0, length).
// An out-of-range number fails (the library reports it as a format error), and so does a parse
// that reads nothing.
template <class Value>
bool ParseInto(Value (*parse)(const UNumberFormat*, const UChar*, int32_t, int32_t*, UErrorCode*),
               const void* format, const char16_t* units, size_t length, Value& value, size_t& consumed) {
    value = 0;
    consumed = 0;
    if (!units || length == 0) return false;
    int32_t position = 0;
    UErrorCode status = U_ZERO_ERROR;
    const Value v =
        parse(static_cast<const UNumberFormat*>(format), units, ClampToInt32(length), &position, &status);
    // ICU moves the position past what it read: "12 km" gives 12 and position 2. Text left over is
    // no error here; a caller that wants the whole text read compares consumed with the length.
    if (U_FAILURE(status) || position <= 0) return false;
    value = v;
    consumed = static_cast<size_t>(position);
    return true;
}

} // namespace

QONumberFormatter::~QONumberFormatter() {
    // fFormat is still null when init failed, since it is set only after the format has been
    // opened.
    if (fFormat) unum_close(Format(fFormat));
}

QONumberFormatter* QONumberFormatter::init() {
    return initWithLocaleIdentifier_style(nullptr, QONumberFormatterNoStyle);
}

QONumberFormatter* QONumberFormatter::initWithLocaleIdentifier_style(const QOString* identifier,
                                                                     QONumberFormatterStyle style) {
    QOAutoreleasePool pool;
    if (!identifier) identifier = QOLocale::currentLocale()->localeIdentifier();
    // If the current locale gives no identifier either, the id stays empty and selects the root
    // locale.
    std::string id = identifier ? identifier->utf8() : std::string();
    UErrorCode status = U_ZERO_ERROR;
    // Both styles start from ICU's decimal format, and no style then takes away grouping and
    // fraction. In the root locale 12345.678 is "12,345.678" in the decimal style and "12346" in
    // no style.
    UNumberFormat* format =
        unum_open(UNUM_DECIMAL, nullptr, 0, id.empty() ? kSystemLocale : id.c_str(), nullptr, &status);
    // A warning, such as ICU using the data of a more general locale, does not count as failure.
    if (U_FAILURE(status) || !format) {
        if (format) unum_close(format);
        release();
        return nullptr;
    }
    if (style == QONumberFormatterNoStyle) {
        unum_setAttribute(format, UNUM_GROUPING_USED, 0);
        unum_setAttribute(format, UNUM_MAX_FRACTION_DIGITS, 0);
        unum_setAttribute(format, UNUM_MIN_FRACTION_DIGITS, 0);
    } else {
        // Any value other than no style is stored as the decimal style, so numberStyle() answers
        // one of these two.
        style = QONumberFormatterDecimalStyle;
    }
    fFormat = format;
    fStyle = style;
    fLocale = identifier ? QOStrong<QOString>::Adopt(identifier->copyString())
                         : QOStrong<QOString>(QOString::emptyString());
    return this;
}

long QONumberFormatter::minimumFractionDigits() const {
    return unum_getAttribute(Format(fFormat), UNUM_MIN_FRACTION_DIGITS);
}

void QONumberFormatter::setMinimumFractionDigits(long digits) {
    // A negative count becomes 0. A minimum above the current maximum makes ICU raise the maximum
    // with it.
    unum_setAttribute(Format(fFormat), UNUM_MIN_FRACTION_DIGITS,
                      static_cast<int32_t>(digits < 0 ? 0 : digits));
}

long QONumberFormatter::maximumFractionDigits() const {
    return unum_getAttribute(Format(fFormat), UNUM_MAX_FRACTION_DIGITS);
}

void QONumberFormatter::setMaximumFractionDigits(long digits) {
    // A maximum below the current minimum pulls the minimum down, so the later of two conflicting
    // settings wins.
    unum_setAttribute(Format(fFormat), UNUM_MAX_FRACTION_DIGITS,
                      static_cast<int32_t>(digits < 0 ? 0 : digits));
}

namespace {

// The closure can be run twice, as FormatInto does when its stack buffer is too short. Integers
// have a call of their own because a double is exact only up to 2^53: 9007199254740993 would come
// out as 9007199254740992.
auto Int64Call(const void* format, long long value) {
    return [format, value](UChar* out, int32_t capacity, UErrorCode* status) {
        return unum_formatInt64(static_cast<const UNumberFormat*>(format), value, out, capacity, nullptr,
                                status);
    };
}

auto DoubleCall(const void* format, double value) {
    return [format, value](UChar* out, int32_t capacity, UErrorCode* status) {
        return unum_formatDouble(static_cast<const UNumberFormat*>(format), value, out, capacity, nullptr,
                                 status);
    };
}

} // namespace

bool QONumberFormatter::formatInt64(long long value, std::u16string& text) const {
    return FormatInto(text, Int64Call(fFormat, value));
}

bool QONumberFormatter::formatDouble(double value, std::u16string& text) const {
    return FormatInto(text, DoubleCall(fFormat, value));
}

size_t QONumberFormatter::formatInt64(long long value, char16_t* units, size_t capacity) const {
    return FormatUnits(units, capacity, Int64Call(fFormat, value));
}

size_t QONumberFormatter::formatDouble(double value, char16_t* units, size_t capacity) const {
    return FormatUnits(units, capacity, DoubleCall(fFormat, value));
}

bool QONumberFormatter::parseInt64(const char16_t* units, size_t length, long long& value,
                                   size_t& consumed) const {
    // ParseInto deduces one type from both the ICU function and the result, so the variable must
    // be int64_t, which on some platforms is a different type from long long.
    int64_t read = 0;
    const bool ok = ParseInto(unum_parseInt64, fFormat, units, length, read, consumed);
    value = read;
    return ok;
}

bool QONumberFormatter::parseDouble(const char16_t* units, size_t length, double& value,
                                    size_t& consumed) const {
    return ParseInto(unum_parseDouble, fFormat, units, length, value, consumed);
}

QOString* QONumberFormatter::stringForObjectValue(const QOObject* value) const {
    if (!value || !value->isKindOfClass(QONumber::Class())) return nullptr;
    const QONumber* number = static_cast<const QONumber*>(value);
    std::u16string text;
    bool ok = number->isFloatType() ? formatDouble(number->doubleValue(), text)
                                    : formatInt64(number->longLongValue(), text);
    if (!ok) return nullptr;
    return static_cast<QOString*>(QOString::newWithU16String(std::move(text))->autorelease());
}

// The text is read as an integer and as a double, and a reading counts only if it reaches the end:
// "12 km" stops after 2 of 5 units and gives null. "99999999999999999999" does not fit 64 bits,
// fails as an integer and comes back as the double 1e20.
QONumber* QONumberFormatter::numberFromString(const QOString* string) const {
    if (!string || string->length() == 0) return nullptr;
    std::u16string_view units = string->view();
    long long integer = 0;
    size_t read = 0;
    double real = 0;
    size_t readReal = 0;
    // The integer reading keeps digits that the double loses: "9007199254740993" reads as the
    // double 9007199254740992, the integer rounds to that same double in the comparison below, and
    // the exact integer is returned.
    bool isInteger = parseInt64(units.data(), units.size(), integer, read) && read == units.size();
    bool isReal = parseDouble(units.data(), units.size(), real, readReal) && readReal == units.size();
    if (!isReal) return nullptr;
    // "1.5" reads as the integer 1 too; only a text whose double is that integer is one.
    if (isInteger && static_cast<double>(integer) == real) return QONumber::numberWithLongLong(integer);
    return QONumber::numberWithDouble(real);
}

// ---------------------------------------------------------------------------------------------
// Formatters of the calling thread

namespace {

// Bumped by each invalidation; a thread whose formatters were made in an older generation drops
// them at its next request.
std::atomic<uint64_t> gThreadFormatterGeneration{1};

// Enough for every configuration the library asks for; a thread that asks for more replaces its
// formatters in turn.
constexpr size_t kThreadFormatterCapacity = 12;

// The cache of one thread: entries[0, count) are in use, and nextReplaced matters only once the
// array is full. Generation 0 lies before the counter's first value, 1, so a thread's first
// request goes through the reset with nothing to drop.
struct ThreadFormatters {
    struct Entry {
        QONumberFormatterConfiguration configuration;
        QOStrong<QONumberFormatter> formatter;
    };
    uint64_t generation = 0;
    std::array<Entry, kThreadFormatterCapacity> entries;
    size_t count = 0;
    size_t nextReplaced = 0;
};

QOStrong<QONumberFormatter> MakeFormatter(const QONumberFormatterConfiguration& configuration) {
    QOStrong<QONumberFormatter> made = QOStrong<QONumberFormatter>::Adopt(
        (new QONumberFormatter)
            ->initWithLocaleIdentifier_style(configuration.systemLocale ? QOString::emptyString() : nullptr,
                                             configuration.style));
    if (!made) return made;
    // The maximum goes first, so that the minimum wins a conflict: in no style, whose maximum is
    // 0, a minimum of 1 alone raises the maximum to 1.
    if (configuration.maximumFractionDigits >= 0)
        made->setMaximumFractionDigits(configuration.maximumFractionDigits);
    if (configuration.minimumFractionDigits >= 0)
        made->setMinimumFractionDigits(configuration.minimumFractionDigits);
    return made;
}

} // namespace

QONumberFormatter* QOThreadNumberFormatter(const QONumberFormatterConfiguration& configuration) {
    thread_local ThreadFormatters formatters;
    // Loaded once per request. If the counter moves from 5 to 6 after this load, the cache is
    // marked 5 and the next request drops it, so no invalidation is lost.
    const uint64_t generation = gThreadFormatterGeneration.load(std::memory_order_acquire);
    if (formatters.generation != generation) {
        // The owning thread drops its formatters itself; an invalidation on another thread cannot
        // free one that is in use here.
        for (size_t i = 0; i < formatters.count; ++i)
            formatters.entries[i].formatter = nullptr;
        formatters.count = 0;
        formatters.nextReplaced = 0;
        formatters.generation = generation;
    }
    for (size_t i = 0; i < formatters.count; ++i)
        if (formatters.entries[i].configuration == configuration)
            return formatters.entries[i].formatter.get();

    // Made before a slot is chosen, so that a failure leaves the cache as it was.
    QOStrong<QONumberFormatter> made = MakeFormatter(configuration);
    if (!made) return nullptr;
    size_t slot = formatters.count;
    if (slot < kThreadFormatterCapacity) {
        ++formatters.count;
    } else {
        // Slots are replaced in turn, however recently they were used: the 13th configuration
        // takes slot 0, the 14th slot 1, and after slot 11 comes slot 0 again.
        slot = formatters.nextReplaced;
        formatters.nextReplaced = (formatters.nextReplaced + 1) % kThreadFormatterCapacity;
    }
    // Overwriting a slot lets go of the formatter in it, so a pointer answered earlier may not be
    // used after this.
    formatters.entries[slot] = {configuration, std::move(made)};
    return formatters.entries[slot].formatter.get();
}

void QOInvalidateThreadNumberFormatters() {
    // Pairs with the acquire load in QOThreadNumberFormatter: a thread that sees the new number
    // also sees what the caller changed before this call.
    gThreadFormatterGeneration.fetch_add(1, std::memory_order_acq_rel);
}
