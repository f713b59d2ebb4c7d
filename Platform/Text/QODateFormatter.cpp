#include "Platform/Text/QODateFormatter.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QOLocale.h"
#include "Platform/Object/QOString.h"
#include "Platform/Text/QOCalendar.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtitvfmt.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <list>
#include <string>
#include <tuple>
#include <unordered_map>

QO_DEFINE_CLASS(QODateFormatter, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(QODateIntervalFormatter, QOObject)
QO_END_CLASS

namespace {

std::atomic<uint64_t> gGeneration{1};

constexpr double kSecondsFrom1970To2001 = 978307200.0;

UDate ToICU(double absoluteTime) {
    return (absoluteTime + kSecondsFrom1970To2001) * 1000.0;
}

icu::DateFormat::EStyle ICUStyle(QODateFormatterStyle style) {
    switch (style) {
    case QODateFormatterShortStyle:
        return icu::DateFormat::kShort;
    case QODateFormatterMediumStyle:
        return icu::DateFormat::kMedium;
    case QODateFormatterLongStyle:
        return icu::DateFormat::kLong;
    case QODateFormatterFullStyle:
        return icu::DateFormat::kFull;
    case QODateFormatterNoStyle:
        break;
    }
    return icu::DateFormat::kNone;
}

UDisplayContext ICUCapitalization(QOFormattingContext context) {
    switch (context) {
    case QOFormattingContextStandalone:
        return UDISPCTX_CAPITALIZATION_FOR_STANDALONE;
    case QOFormattingContextListItem:
        return UDISPCTX_CAPITALIZATION_FOR_UI_LIST_OR_MENU;
    case QOFormattingContextBeginningOfSentence:
        return UDISPCTX_CAPITALIZATION_FOR_BEGINNING_OF_SENTENCE;
    case QOFormattingContextMiddleOfSentence:
        return UDISPCTX_CAPITALIZATION_FOR_MIDDLE_OF_SENTENCE;
    case QOFormattingContextDynamic:
    case QOFormattingContextUnknown:
        break;
    }
    return UDISPCTX_CAPITALIZATION_NONE;
}

QODateFormatterStyle ValidStyle(QODateFormatterStyle style) {
    return style <= QODateFormatterFullStyle ? style : QODateFormatterNoStyle;
}

icu::UnicodeString ToUnicode(const QOString* string) {
    const std::u16string_view units = string->view();
    return icu::UnicodeString(reinterpret_cast<const UChar*>(units.data()),
                              static_cast<int32_t>(units.size()));
}

QOString* FromUnicode(const icu::UnicodeString& text) {
    if (text.isEmpty()) return QOString::emptyString();
    return QOString::stringWithCharacters(reinterpret_cast<const char16_t*>(text.getBuffer()),
                                          static_cast<size_t>(text.length()));
}

icu::Locale LocaleOf(const QOLocale* locale) {
    if (!locale || !locale->localeIdentifier() || locale->localeIdentifier()->length() == 0)
        return icu::Locale::getDefault();
    return icu::Locale(locale->localeIdentifier()->UTF8String());
}

icu::TimeZone* NewZone(const QOTimeZone* zone) {
    const std::string name = zone && zone->name() ? zone->name()->utf8() : QOTimeZoneDefaultName();
    return icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name));
}

// Fills a date-time glue ("{1}, {0}": {1} the date part, {0} the time) with its two parts. The
// glue's literal text follows the rules of date patterns: text between apostrophes is kept as it
// stands and two apostrophes are one.
icu::UnicodeString FillGlue(const icu::UnicodeString& glue, const icu::UnicodeString& date,
                            const icu::UnicodeString& time) {
    icu::UnicodeString out;
    bool quoted = false;
    for (int32_t i = 0; i < glue.length();) {
        const UChar c = glue.charAt(i);
        if (c == u'\'') {
            if (i + 1 < glue.length() && glue.charAt(i + 1) == u'\'') {
                out.append(u'\'');
                i += 2;
            } else {
                quoted = !quoted;
                ++i;
            }
            continue;
        }
        if (!quoted && c == u'{' && i + 2 < glue.length() && glue.charAt(i + 2) == u'}') {
            const UChar which = glue.charAt(i + 1);
            if (which == u'0' || which == u'1') {
                out.append(which == u'0' ? time : date);
                i += 3;
                continue;
            }
        }
        out.append(c);
        ++i;
    }
    return out;
}

} // namespace

uint64_t QODateFormatterCacheGeneration() {
    return gGeneration.load(std::memory_order_acquire);
}

void QODateFormatterAdvanceCacheGeneration() {
    gGeneration.fetch_add(1, std::memory_order_acq_rel);
}

// ---------------------------------------------------------------------------------------------
// QODateFormatter

// What the Unicode library made for one state of the settings.
struct QODateFormatter::Engine {
    uint64_t generation = 0;
    // The plain formatter of the styles or the pattern; null with neither.
    std::unique_ptr<icu::DateFormat> format;
    // Relative naming: the names of the days from the day before yesterday (0) to the day after
    // tomorrow (4), empty where the locale has none; the time of day and the glue that joins it to
    // a name; the calendar that tells a date's day from today's.
    bool relative = false;
    icu::UnicodeString dayNames[5];
    std::unique_ptr<icu::DateFormat> timeFormat;
    icu::UnicodeString glue;
    std::unique_ptr<icu::Calendar> calendar;
    // The zone the texts are written in, and the smallest unit of time they show (0: the exact
    // time, for a pattern).
    std::unique_ptr<icu::TimeZone> zone;
    double unitMs = 0;
    // The texts already written (a list writes the same dates again as it scrolls; the dates of a
    // folder share their minutes and days), by the unit of time they show in the zone's wall time
    // and the zone's offset then: every time with the same key is written alike. The least
    // recently used text is forgotten first. A relative engine's texts of the days it names hold
    // for one day only: today's bounds [todayStart, todayEnd) in absolute time, checked on every
    // use, zero when not known; `today` is the local day of those bounds.
    struct Key {
        int64_t unit = 0;
        int64_t offset = 0; // the zone's offset in ms; for the exact time its bits
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return std::hash<int64_t>()(k.unit) ^ (std::hash<int64_t>()(k.offset) * 0x9E3779B97F4A7C15ull);
        }
    };
    struct Text {
        Key key;
        int64_t day; // the local day of the key (exact times: INT64_MIN)
        QOStrong<QOString> text;
    };
    std::list<Text> recent; // most recently used first
    std::unordered_map<Key, std::list<Text>::iterator, KeyHash> texts;
    double todayStart = 0;
    double todayEnd = 0;
    int64_t today = INT64_MIN;
};

QODateFormatter::QODateFormatter() = default;
QODateFormatter::~QODateFormatter() = default;

QODateFormatter* QODateFormatter::init() {
    return this;
}

void QODateFormatter::settingsChanged() {
    fEngine.reset();
}

void QODateFormatter::setDateStyle(QODateFormatterStyle style) {
    fDateStyle = ValidStyle(style);
    fPattern = nullptr;
    settingsChanged();
}

void QODateFormatter::setTimeStyle(QODateFormatterStyle style) {
    fTimeStyle = ValidStyle(style);
    fPattern = nullptr;
    settingsChanged();
}

void QODateFormatter::setDoesRelativeDateFormatting(bool relative) {
    if (fRelative == relative) return;
    fRelative = relative;
    settingsChanged();
}

void QODateFormatter::setDateFormat(const QOString* pattern) {
    if (pattern && pattern->length() > 0)
        fPattern = QOStrong<QOString>::Adopt(pattern->copyString());
    else
        fPattern = nullptr;
    settingsChanged();
}

QOString* QODateFormatter::dateFormat() const {
    if (fPattern) return fPattern.get();
    const auto* simple = dynamic_cast<const icu::SimpleDateFormat*>(engine().format.get());
    if (!simple) return QOString::emptyString();
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    return FromUnicode(pattern);
}

QOString* QODateFormatter::dateFormatFromTemplate(const QOString* dateTemplate, QOLocale* locale) {
    if (!dateTemplate || dateTemplate->length() == 0) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(LocaleOf(locale), status));
    if (U_FAILURE(status) || !generator) return nullptr;
    const icu::UnicodeString pattern = generator->getBestPattern(ToUnicode(dateTemplate), status);
    return U_SUCCESS(status) ? FromUnicode(pattern) : nullptr;
}

void QODateFormatter::setFormattingContext(QOFormattingContext context) {
    if (fContext == context) return;
    fContext = context;
    settingsChanged();
}

QOArray* QODateFormatter::standaloneMonthSymbols() const {
    // Each name is written by a stand-alone month pattern in the formatter's context, so the
    // capitalization is the one the locale gives that context.
    QOMutableArray* symbols = QOMutableArray::mutableArray();
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString(u"LLLL"), LocaleOf(fLocale.get()), status);
    if (U_FAILURE(status)) return symbols;
    format.setContext(ICUCapitalization(fContext), status);
    std::unique_ptr<icu::Calendar> calendar(format.getCalendar()->clone());
    if (!calendar) return symbols;
    const int32_t months = calendar->getMaximum(UCAL_MONTH) + 1;
    for (int32_t month = 0; month < months; ++month) {
        calendar->set(UCAL_MONTH, month);
        calendar->set(UCAL_DATE, 1);
        icu::UnicodeString text;
        icu::FieldPosition position;
        format.format(*calendar, text, position);
        symbols->addObject(FromUnicode(text));
    }
    return symbols;
}

QOLocale* QODateFormatter::locale() const {
    return fLocale ? fLocale.get() : QOLocale::currentLocale();
}

void QODateFormatter::setLocale(QOLocale* locale) {
    fLocale = locale;
    settingsChanged();
}

QOTimeZone* QODateFormatter::timeZone() const {
    return fTimeZone ? fTimeZone.get() : QOTimeZone::defaultTimeZone();
}

void QODateFormatter::setTimeZone(QOTimeZone* zone) {
    fTimeZone = zone;
    settingsChanged();
}

bool QODateFormatter::_tracksCacheGenerationCount() const {
    return false;
}

QODateFormatter::Engine& QODateFormatter::engine() const {
    const uint64_t generation = QODateFormatterCacheGeneration();
    if (fEngine && (fEngine->generation == generation || !_tracksCacheGenerationCount())) return *fEngine;

    auto engine = std::make_unique<Engine>();
    engine->generation = generation;
    const icu::Locale locale = LocaleOf(fLocale.get());
    std::unique_ptr<icu::TimeZone> zone(NewZone(fTimeZone.get()));
    UErrorCode status = U_ZERO_ERROR;
    if (fPattern) {
        engine->format = std::make_unique<icu::SimpleDateFormat>(ToUnicode(fPattern.get()), locale, status);
        if (U_FAILURE(status)) engine->format.reset();
    } else if (fDateStyle != QODateFormatterNoStyle || fTimeStyle != QODateFormatterNoStyle) {
        engine->format.reset(
            icu::DateFormat::createDateTimeInstance(ICUStyle(fDateStyle), ICUStyle(fTimeStyle), locale));
    }
    // The smallest unit the styles show: a day without a time, a minute for the short time, a
    // second for the longer ones; a pattern's texts are kept by their exact time.
    engine->unitMs = fPattern                                  ? 0
                     : fTimeStyle == QODateFormatterNoStyle    ? 86400000.0
                     : fTimeStyle == QODateFormatterShortStyle ? 60000.0
                                                               : 1000.0;
    if (engine->format) {
        engine->format->setTimeZone(*zone);
        engine->format->setContext(ICUCapitalization(fContext), status);
        status = U_ZERO_ERROR;
    }

    if (engine->format && !fPattern && fRelative && fDateStyle != QODateFormatterNoStyle) {
        status = U_ZERO_ERROR;
        icu::RelativeDateTimeFormatter names(locale, nullptr, UDAT_STYLE_LONG,
                                             UDISPCTX_CAPITALIZATION_FOR_BEGINNING_OF_SENTENCE, status);
        engine->calendar.reset(icu::Calendar::createInstance(zone->clone(), locale, status));
        if (U_SUCCESS(status) && engine->calendar) {
            const UDateDirection directions[5] = {UDAT_DIRECTION_LAST_2, UDAT_DIRECTION_LAST,
                                                  UDAT_DIRECTION_THIS, UDAT_DIRECTION_NEXT,
                                                  UDAT_DIRECTION_NEXT_2};
            for (int i = 0; i < 5; ++i) {
                UErrorCode nameStatus = U_ZERO_ERROR;
                names.format(directions[i], UDAT_ABSOLUTE_DAY, engine->dayNames[i], nameStatus);
                if (U_FAILURE(nameStatus)) engine->dayNames[i].remove();
            }
            if (fTimeStyle != QODateFormatterNoStyle) {
                engine->timeFormat.reset(icu::DateFormat::createTimeInstance(ICUStyle(fTimeStyle), locale));
                if (engine->timeFormat) engine->timeFormat->setTimeZone(*zone);
                UErrorCode glueStatus = U_ZERO_ERROR;
                std::unique_ptr<icu::DateTimePatternGenerator> generator(
                    icu::DateTimePatternGenerator::createInstance(locale, glueStatus));
                engine->glue = U_SUCCESS(glueStatus) && generator ? generator->getDateTimeFormat()
                                                                  : icu::UnicodeString(u"{1}, {0}");
            }
            engine->relative = fTimeStyle == QODateFormatterNoStyle || engine->timeFormat != nullptr;
        }
    }
    engine->zone = std::move(zone);
    fEngine = std::move(engine);
    return *fEngine;
}

namespace {

// At most this many texts are kept; the least recently used goes first.
constexpr size_t kDateTextsLimit = 4096;

constexpr double kDayMs = 86400000.0;

// Today's bounds in absolute time, in the calendar's zone: [start, end) holding `now`, or an empty
// range when the calendar cannot tell them (no text is kept then).
std::pair<double, double> TodayBounds(icu::Calendar& calendar, double now) {
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(ToICU(now), status);
    const int32_t today = calendar.get(UCAL_JULIAN_DAY, status);
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
    const UDate start = calendar.getTime(status);
    calendar.add(UCAL_DATE, 1, status);
    const UDate end = calendar.getTime(status);
    if (U_FAILURE(status)) return {0, 0};
    const double startAt = start / 1000.0 - kSecondsFrom1970To2001;
    const double endAt = end / 1000.0 - kSecondsFrom1970To2001;
    // Both ends must be today's, and hold now; anything else keeps nothing.
    auto dayOf = [&](double at) {
        UErrorCode dayStatus = U_ZERO_ERROR;
        calendar.setTime(ToICU(at), dayStatus);
        const int32_t day = calendar.get(UCAL_JULIAN_DAY, dayStatus);
        return U_SUCCESS(dayStatus) ? day : today - 1;
    };
    if (!(startAt <= now && now < endAt) || dayOf(startAt) != today || dayOf(endAt - 0.001) != today)
        return {0, 0};
    return {startAt, endAt};
}

} // namespace

QOString* QODateFormatter::stringFromDate(const QODate* date) const {
    if (!date) return nullptr;
    const double absolute = date->timeIntervalSinceReferenceDate();
    Engine& e = engine();
    if (!e.format || !std::isfinite(absolute)) return QOString::emptyString();
    // The key of the texts the engine writes for a time: the unit of its wall time that the texts
    // show and the zone's offset then (so that the hour a clock change repeats, with its zone
    // name, keys apart), and the local day of it; the exact time for an engine without a unit, or
    // for a time too far out to count in units.
    auto keyOf = [&e](double absolute, int64_t& day) -> Engine::Key {
        const UDate at = ToICU(absolute);
        day = INT64_MIN;
        if (e.unitMs > 0 && e.zone && std::fabs(at) < 1e17) {
            int32_t raw = 0, dst = 0;
            UErrorCode status = U_ZERO_ERROR;
            e.zone->getOffset(at, false, raw, dst, status);
            if (U_SUCCESS(status)) {
                const double local = at + raw + dst;
                day = static_cast<int64_t>(std::floor(local / kDayMs));
                return {static_cast<int64_t>(std::floor(local / e.unitMs)), int64_t(raw) + dst};
            }
        }
        int64_t bits = 0;
        std::memcpy(&bits, &absolute, sizeof bits);
        return {INT64_MIN, bits};
    };
    bool keep = true;
    if (e.relative) {
        const double now = QOCalendarNow();
        if (!(e.todayStart <= now && now < e.todayEnd)) {
            const int64_t before = e.today;
            std::tie(e.todayStart, e.todayEnd) = TodayBounds(*e.calendar, now);
            keep = e.todayStart <= now && now < e.todayEnd;
            int64_t today = INT64_MIN;
            if (keep) keyOf(e.todayStart, today);
            // The texts of the days named from the old today or the new one are written anew;
            // the others stay. Without a day to tell them by, none stays.
            auto named = [](int64_t day, int64_t from) {
                return from != INT64_MIN && day != INT64_MIN && day >= from - 2 && day <= from + 2;
            };
            for (auto it = e.recent.begin(); it != e.recent.end();) {
                if (today == INT64_MIN || before == INT64_MIN || it->day == INT64_MIN ||
                    named(it->day, before) || named(it->day, today)) {
                    e.texts.erase(it->key);
                    it = e.recent.erase(it);
                } else {
                    ++it;
                }
            }
            e.today = today;
        }
    }
    if (!keep) return writeDate(e, absolute);
    int64_t day = 0;
    const Engine::Key key = keyOf(absolute, day);
    if (auto found = e.texts.find(key); found != e.texts.end()) {
        e.recent.splice(e.recent.begin(), e.recent, found->second);
        return static_cast<QOString*>(found->second->text.get()->retain()->autorelease());
    }
    QOString* text = writeDate(e, absolute);
    if (text) {
        if (e.texts.size() >= kDateTextsLimit) {
            // The least recently used text's place is taken by the new one.
            e.texts.erase(e.recent.back().key);
            e.recent.splice(e.recent.begin(), e.recent, std::prev(e.recent.end()));
            e.recent.front() = Engine::Text{key, day, QOStrong<QOString>(text)};
        } else {
            e.recent.push_front(Engine::Text{key, day, QOStrong<QOString>(text)});
        }
        e.texts.emplace(key, e.recent.begin());
    }
    return text;
}

QOString* QODateFormatter::writeDate(Engine& e, double absolute) const {
    const UDate at = ToICU(absolute);
    icu::UnicodeString text;
    if (e.relative) {
        UErrorCode status = U_ZERO_ERROR;
        e.calendar->setTime(at, status);
        const int32_t day = e.calendar->get(UCAL_JULIAN_DAY, status);
        e.calendar->setTime(ToICU(QOCalendarNow()), status);
        const int32_t today = e.calendar->get(UCAL_JULIAN_DAY, status);
        const int64_t offset = static_cast<int64_t>(day) - today;
        if (U_SUCCESS(status) && offset >= -2 && offset <= 2 && !e.dayNames[offset + 2].isEmpty()) {
            const icu::UnicodeString& name = e.dayNames[offset + 2];
            if (!e.timeFormat) return FromUnicode(name);
            icu::UnicodeString time;
            e.timeFormat->format(at, time);
            return FromUnicode(FillGlue(e.glue, name, time));
        }
    }
    e.format->format(at, text);
    return FromUnicode(text);
}

QOString* QODateFormatter::stringForObjectValue(const QOObject* value) const {
    if (!value || !value->isKindOfClass(QODate::Class())) return nullptr;
    return stringFromDate(static_cast<const QODate*>(value));
}

QOObject* QODateFormatter::copy() const {
    QOObject* made = qoClass()->createInstance();
    if (!made) return nullptr;
    auto* other = static_cast<QODateFormatter*>(made)->init();
    other->fDateStyle = fDateStyle;
    other->fTimeStyle = fTimeStyle;
    other->fRelative = fRelative;
    other->fContext = fContext;
    other->fPattern = fPattern;
    other->fLocale = fLocale;
    other->fTimeZone = fTimeZone;
    return other;
}

// ---------------------------------------------------------------------------------------------
// QODateIntervalFormatter

struct QODateIntervalFormatter::Engine {
    uint64_t generation = 0;
    std::unique_ptr<icu::DateIntervalFormat> format;
};

QODateIntervalFormatter::QODateIntervalFormatter() = default;
QODateIntervalFormatter::~QODateIntervalFormatter() = default;

QODateIntervalFormatter* QODateIntervalFormatter::init() {
    fTemplate = QOSTR("yMMMd");
    return this;
}

void QODateIntervalFormatter::setDateTemplate(const QOString* dateTemplate) {
    fTemplate =
        QOStrong<QOString>::Adopt(dateTemplate ? dateTemplate->copyString() : QOString::emptyString());
    fEngine.reset();
}

QOString* QODateIntervalFormatter::stringFromDate_toDate(const QODate* from, const QODate* to) const {
    if (!from || !to) return nullptr;
    const double start = from->timeIntervalSinceReferenceDate(), end = to->timeIntervalSinceReferenceDate();
    if (!std::isfinite(start) || !std::isfinite(end)) return nullptr;
    const uint64_t generation = QODateFormatterCacheGeneration();
    if (!fEngine || fEngine->generation != generation) {
        auto engine = std::make_unique<Engine>();
        engine->generation = generation;
        UErrorCode status = U_ZERO_ERROR;
        engine->format.reset(icu::DateIntervalFormat::createInstance(
            ToUnicode(fTemplate ? fTemplate.get() : QOString::emptyString()), icu::Locale::getDefault(),
            status));
        if (U_FAILURE(status)) engine->format.reset();
        if (engine->format) {
            std::unique_ptr<icu::TimeZone> zone(NewZone(nullptr));
            engine->format->setTimeZone(*zone);
        }
        fEngine = std::move(engine);
    }
    if (!fEngine->format) return nullptr;
    icu::DateInterval interval(ToICU(start), ToICU(end < start ? start : end));
    icu::UnicodeString text;
    icu::FieldPosition position;
    UErrorCode status = U_ZERO_ERROR;
    fEngine->format->format(&interval, text, position, status);
    return U_SUCCESS(status) ? FromUnicode(text) : nullptr;
}

QOString* QODateIntervalFormatter::stringFromDateInterval(const QODateInterval* interval) const {
    return interval ? stringFromDate_toDate(interval->startDate(), interval->endDate()) : nullptr;
}
