/*
 * Chooses, among date texts of decreasing detail, one that fits the field's width. Setters store a
 * change and call reformat, which empties the candidate table and calls formatToFit; a new frame
 * width calls formatToFit alone and reuses the table. The table fills either level by level with
 * measured texts of the field's own date, or at once with widths from a mutex-guarded cache, the
 * text then being made for the chosen entry. Entries hold for one date, relative flag and set of
 * attributes. A date and an interval exclude each other, and an interval bypasses the table.
 */
#include "ItemInfo/RV_TDateTextField.h"

#include "ItemInfo/RV_TDateFormatter.h"
#include "ItemInfo/RV_TSizeToFitFormatter.h"
#include "ItemInfo/StSetPostsFrameChangedNotifications.h"
#include "Platform/Text/QOCalendar.h"
#include "Platform/Text/QODateFormatter.h"
#include "Shared/TBaseFormatter.h"
#include "Shared/TDate.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TSelectorValueSwitcher.h"
#include "Shared/Tavin/TCopyDeep.h"
#include "Shared/Tavin/TRelativeDates.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// Has to equal the number of detail levels and the length of the arrays in Widths, since levels 0
// to 4 index those arrays directly.
constexpr int kLevelCount = 5;

// Relaxed order is enough for this counter: it publishes no other data, and the widths are guarded
// by the mutex.
std::atomic<uint64_t> sCacheRebuilds{0};

// A null date counts as not today. formatToFit relies on this once setDateInterval(nullptr) has
// left the field with neither date nor interval.
bool IsDateToday(const QODate* date) {
    return date && IsToday(TDate(date->timeIntervalSinceReferenceDate()));
}

bool IsDateYesterday(const QODate* date) {
    return date && IsYesterday(TDate(date->timeIntervalSinceReferenceDate()));
}

} // namespace

// -- Candidate texts ------------------------------------------------------------------------------

TString TFormattedDateEntry::TextForLevel(const QODate* date, TDateFormatDetailLevel level, bool relative) {
    switch (level) {
    case kDateFormatFullDateTime:
        return RV_TDateFormatter::fullDateTime_relative(date, relative);
    case kDateFormatLongDateTime:
        return RV_TDateFormatter::longDateTime_relative(date, relative);
    case kDateFormatMediumDateTime:
        return RV_TDateFormatter::mediumDateTime_relative(date, relative);
    case kDateFormatShortDateTime:
        return RV_TDateFormatter::shortDateTime_relative(date, relative);
    case kDateFormatShortDateOrTimeOnly:
        if (relative && IsDateToday(date)) return RV_TDateFormatter::timeOnly(date);
        return RV_TDateFormatter::shortDateOnly_relative(date, relative);
    }
    // Reached when level holds a value outside the enum's five, which a cast from an integer can
    // produce.
    return NoDateString();
}

TFormattedDateEntry TFormattedDateEntry::Measured(const QODate* date, TDateFormatDetailLevel level,
                                                  bool relative, QODictionary* attributes) {
    TFormattedDateEntry entry = Unmeasured(date, level, relative);
    // The slack of 4 and the rounding up give a whole number a little above the text's own width:
    // 97.3 becomes 101.3, then 102.
    entry.width = std::ceil(TextSizeWithAttributes(entry.text, attributes).width + 4);
    return entry;
}

TFormattedDateEntry TFormattedDateEntry::Unmeasured(const QODate* date, TDateFormatDetailLevel level,
                                                    bool relative) {
    TFormattedDateEntry entry;
    entry.text = TextForLevel(date, level, relative);
    entry.level = level;
    return entry;
}

// -- The process-wide widest texts ------------------------------------------------------------------

TDateFormatMaxWidthsCache::Widths TDateFormatMaxWidthsCache::sLastCachedDateFormatWidths;
std::mutex TDateFormatMaxWidthsCache::sLastCachedDateFormatWidthsLock;

// One call measures 12 months times 7 days, 84 texts. It takes no lock itself:
// BuildFormattedDateTable calls it with the mutex held, and a std::mutex must not be locked twice
// by one thread.
double TDateFormatMaxWidthsCache::LongestDateForLevel(TDateFormatDetailLevel level, bool relative,
                                                      QODictionary* attributes) {
    // One day of each weekday (the 11th to the 17th, at 10:10:10) in every month of this year.
    QOGregorianDate day = QOAbsoluteTimeGetGregorianDate(QOCalendarNow());
    // Two-digit values, because a format without padding gives a shorter text for 9 than for 10.
    // The day set here is replaced in the loop.
    day.day = 10;
    day.hour = 10;
    day.minute = 10;
    day.second = 10;
    const QORange months = QOCalendarMaximumRangeOfUnit(QOCalendarUnitMonth);
    const QORange weekdays = QOCalendarMaximumRangeOfUnit(QOCalendarUnitWeekday);
    double widest = 0;
    for (QOUInteger month = months.location; month < months.location + months.length; ++month)
        for (QOUInteger d = weekdays.location + 10; d < weekdays.location + 10 + weekdays.length; ++d) {
            // Drained on each pass, so the temporary objects of 84 dates do not pile up until the
            // caller's pool ends.
            QOAutoreleasePool pool;
            QOGregorianDate at = day;
            at.month = static_cast<int8_t>(month);
            at.day = static_cast<int8_t>(d);
            QODate* date = QODate::dateWithTimeIntervalSinceReferenceDate(QOGregorianDateGetAbsoluteTime(at));
            widest = std::max(widest, TFormattedDateEntry::Measured(date, level, relative, attributes).width);
        }
    return widest;
}

// Appends without clearing, so the table must come in empty; a second call on the same table would
// leave ten entries. Just one set of attributes is remembered, so callers that alternate between
// two fonts measure again at each switch.
void TDateFormatMaxWidthsCache::BuildFormattedDateTable(std::vector<TFormattedDateEntry>& table,
                                                        QODictionary* attributes, bool relative) {
    // Held during the measuring too: a second thread asking for the same attributes waits, then
    // finds the widths ready.
    std::lock_guard<std::mutex> lock(sLastCachedDateFormatWidthsLock);
    Widths& cache = sLastCachedDateFormatWidths;
    // The widths depend on the attributes alone: a change of the date formats or of the year keeps
    // them.
    const bool same = cache.attributes && (attributes ? cache.attributes->isEqualToDictionary(attributes)
                                                      : cache.attributes->count() == 0);
    // The cached attributes are null until the first build, so that one has to measure. A rebuild
    // covers 5 levels with and without relative dates, 10 calls of 84 texts or 840 in all,
    // whichever flag was asked for.
    if (!same) {
        for (int level = 0; level < kLevelCount; ++level) {
            const auto l = static_cast<TDateFormatDetailLevel>(level);
            cache.plain[level] = LongestDateForLevel(l, false, attributes);
            cache.relative[level] = LongestDateForLevel(l, true, attributes);
        }
        // Null attributes are stored as an empty dictionary, because a null here means an empty
        // cache. The next call with null then matches through count() == 0 instead of measuring
        // again.
        cache.attributes =
            attributes ? CopyDeep(attributes) : TQORef<QODictionary>(QODictionary::dictionary());
        sCacheRebuilds.fetch_add(1, std::memory_order_relaxed);
    }
    // Points into the shared cache, so the numbers are copied to the table before the lock is
    // released.
    const double* widths = relative ? cache.relative : cache.plain;
    for (int level = 0; level < kLevelCount; ++level)
        table.push_back({widths[level], TString(), static_cast<TDateFormatDetailLevel>(level)});
}

// Dropping the attributes makes the next build measure again. The rebuild counter is not reset, so
// a test has to compare its values before and after.
void TDateFormatMaxWidthsCache::_ResetForTesting() {
    std::lock_guard<std::mutex> lock(sLastCachedDateFormatWidthsLock);
    sLastCachedDateFormatWidths = Widths();
}

uint64_t TDateFormatMaxWidthsCache::_RebuildCountForTesting() {
    return sCacheRebuilds.load(std::memory_order_relaxed);
}

// -- RV_TDateTextField ------------------------------------------------------------------------------

QO_DEFINE_CLASS(RV_TDateTextField, RV_TTextField)
QO_METHOD(reformat, "reformat")
QO_METHOD(formatToFit, "formatToFit")
QO_END_CLASS

RV_TDateTextField::RV_TDateTextField() = default;
RV_TDateTextField::~RV_TDateTextField() = default;

QOClass* RV_TDateTextField::cellClass() const {
    return RV_TMarginedTextCell::Class();
}

// With _suspendReformat on, the setters below store their values and their reformat returns at
// once. The distant past gives the field a non-null date from the start.
void RV_TDateTextField::initCommon() {
    TSelectorValueSwitcher<bool> suspended([this] { return _suspendReformat; },
                                           [this](bool v) { setSuspendReformat(v); }, true);
    RV_TTextField::initCommon();
    setDate(QODate::distantPast());
    setAutoFormatToFit(true);
    // The field owns the observer, so a strong reference in the closure would form a cycle and
    // keep the field alive. The locked reference holds it just for the length of the call.
    TQOWeakPtr<RV_TDateTextField> weakSelf(this);
    _dateTimeFormatterChangedObserver.StartObservingPriv(
        TNotificationCenterObserver::CreateObserverGlue(rstd::unique_function<void()>([weakSelf] {
            if (TQORef<RV_TDateTextField> field = weakSelf.LockRef()) field->reformat();
        })),
        TString(kRovanDateTimeFormattersChangedNotification), nullptr);
}

void RV_TDateTextField::awakeCommon() {
    RV_TTextField::awakeCommon();
    // The field is handed finished texts, so no formatter is left on it to process them again.
    setFormatter(nullptr);
}

// -- What is shown.

void RV_TDateTextField::setDate(QODate* date) {
    QODate* next = date ? date : QODate::distantPast();
    // A non-null _date implies that no interval is set, because each of the two setters clears the
    // other's value. Comparing the dates is therefore enough to return early.
    if (_date && _date->isEqualToDate(next)) return;
    _date = next;
    _dateInterval = nullptr;
    reformat();
}

void RV_TDateTextField::setDateInterval(QODateInterval* interval) {
    // Null on a field that shows an interval passes both checks and leaves neither value set;
    // formatToFit then works with a null date.
    if (!interval && !_dateInterval) return;
    if (interval && _dateInterval && _dateInterval->isEqual(interval)) return;
    _dateInterval = interval;
    _date = nullptr;
    reformat();
}

void RV_TDateTextField::setObjectValue(QOObject* value) {
    if (auto* date = qo_cast<QODate>(value)) return setDate(date);
    if (auto* interval = qo_cast<QODateInterval>(value)) return setDateInterval(interval);
    RV_TTextField::setObjectValue(value);
}

void RV_TDateTextField::setUseRelativeDates(bool flag) {
    if (_useRelativeDates == flag) return;
    _useRelativeDates = flag;
    reformat();
}

// The two modes fill the table differently, one with measured entries added as needed, the other
// with five cached widths, so a switch has to start from an empty table.
void RV_TDateTextField::setAutoFormatToFit(bool flag) {
    if (_autoFormatToFit == flag) return;
    _autoFormatToFit = flag;
    reformat();
}

// Turning the flag on also reaches reformat, which then returns at once; turning it off rebuilds
// once for all the changes made meanwhile. formatToFit itself does not look at the flag.
void RV_TDateTextField::setSuspendReformat(bool flag) {
    if (_suspendReformat == flag) return;
    _suspendReformat = flag;
    reformat();
}

// -- Looks and size.

void RV_TDateTextField::setFont(QOFont* font) {
    // Holds the old font across the inherited setter, which replaces it, so that the two can still
    // be compared afterwards.
    TQORef<QOFont> old(this->font());
    RV_TTextField::setFont(font);
    if (font && !(old && old->isEqual(font))) reformat();
}

void RV_TDateTextField::setControlSize(QOControlSize size) {
    const QOControlSize old = controlSize();
    RV_TTextField::setControlSize(size);
    if (old != size) reformat();
}

void RV_TDateTextField::setMaxSize(QOSize size) {
    // Read before the inherited call, which may already apply the limit. A field 200 wide
    // reformats for a maximum of 150, but not for 300.
    const QOSize current = frame().size;
    RV_TTextField::setMaxSize(size);
    if (current.width > size.width || current.height > size.height) reformat();
}

void RV_TDateTextField::setMinSize(QOSize size) {
    const QOSize current = frame().size;
    RV_TTextField::setMinSize(size);
    if (size.width > current.width || size.height > current.height) reformat();
}

void RV_TDateTextField::setFrameSize(QOSize size) {
    StSetPostsFrameChangedNotifications quiet(this, false);
    // Compared with the frame as it stands after the inherited call, so what counts is the width
    // really taken, not the one asked for.
    const double width = frame().size.width;
    RV_TTextField::setFrameSize(size);
    // A new width only picks again among the texts already made.
    if (frame().size.width != width) formatToFit();
}

void RV_TDateTextField::applySettingsFrom(RV_TTextField* other) {
    TSelectorValueSwitcher<bool> suspended([this] { return _suspendReformat; },
                                           [this](bool v) { setSuspendReformat(v); }, true);
    RV_TTextField::applySettingsFrom(other);
    if (auto* source = qo_cast<RV_TDateTextField>(other); source && source != this) {
        setUseRelativeDates(source->useRelativeDates());
        setAutoFormatToFit(source->autoFormatToFit());
        TQORef<QODate> date(source->date());
        TQORef<QODateInterval> interval(source->dateInterval());
        // The date has to go first. A source showing an interval has a null date, which setDate
        // turns into the distant past and the next call replaces; in the other order, setDate
        // would drop the interval just copied. For a source with a date, the second call finds no
        // interval on either side and returns.
        setDate(date.get());
        setDateInterval(interval.get());
    }
}

// -- Choosing the text.

void RV_TDateTextField::show(const TString& text) {
    // A TString without a string object is shown as empty text instead of being passed on as null.
    RV_TTextField::setStringValue(const_cast<QOString*>(text.StringRef() ? text.StringRef() : QOSTR("")));
}

void RV_TDateTextField::reformat() {
    if (_suspendReformat) return;
    _dateFormatTable.clear();
    formatToFit();
}

void RV_TDateTextField::formatToFit() {
    // An interval has one text whatever the width. The template names just the fields year,
    // abbreviated month and day; the locale decides their order and punctuation.
    if (_dateInterval) {
        TQORef<QODateIntervalFormatter> formatter = AdoptQORef((new QODateIntervalFormatter)->init());
        formatter->setDateTemplate(QOSTR("yMMMd"));
        RV_TTextField::setStringValue(formatter->stringFromDateInterval(_dateInterval.get()));
        return;
    }
    QODate* date = _date.get();
    const bool relative = _useRelativeDates;
    QODictionary* attributes = textAttributes();
    const double available = availableTextWidth();
    if (_autoFormatToFit) {
        // Today and yesterday skip the three longer levels when relative dates are on, leaving two
        // candidates.
        const int first =
            relative && (IsDateToday(date) || IsDateYesterday(date)) ? kDateFormatShortDateTime : 0;
        for (int level = first; level < kLevelCount; ++level) {
            // Table positions count from the first level tried: when first is 3, index 0 is level
            // 3 and index 1 is level 4.
            const size_t index = static_cast<size_t>(level - first);
            const auto l = static_cast<TDateFormatDetailLevel>(level);
            // Texts are made only as far as needed. With 150 available and widths 220, 180 and
            // 140, three are made and the third is shown; widening to 200 then picks the second
            // without making more.
            if (index >= _dateFormatTable.size()) {
                _dateFormatTable.push_back(TFormattedDateEntry::Measured(date, l, relative, attributes));
                ++fTextsMade;
            }
            if (_dateFormatTable[index].width <= available) {
                show(_dateFormatTable[index].text);
                return;
            }
        }
        // Nothing fits, so the shortest level is shown although it is too wide.
        show(_dateFormatTable.back().text);
        return;
    }
    if (_dateFormatTable.empty())
        TDateFormatMaxWidthsCache::BuildFormattedDateTable(_dateFormatTable, attributes, relative);
    // Looks for the widest entry strictly narrower than the field; on equal widths the earlier,
    // more detailed level stays. A width of 0 counts as not set.
    TFormattedDateEntry* chosen = nullptr;
    for (TFormattedDateEntry& entry : _dateFormatTable)
        if (entry.width > 0 && entry.width < available && (!chosen || entry.width > chosen->width))
            chosen = &entry;
    if (!chosen) chosen = &_dateFormatTable.back();
    // The text is kept in the table, so coming back to this level at another width costs nothing.
    if (chosen->text.Length() == 0) {
        chosen->text = TFormattedDateEntry::Unmeasured(date, chosen->level, relative).text;
        ++fTextsMade;
    }
    show(chosen->text);
}

// Without a cell the result is 0, which leads formatToFit to its shortest level.
double RV_TDateTextField::availableTextWidth() const {
    QOCell* c = cell();
    if (!c) return 0;
    if (qo_cast<RV_TTextCell>(c)) {
        double width = bounds().size.width;
        if (auto* margined = qo_cast<RV_TMarginedTextCell>(c))
            width -= margined->leftMargin() + margined->rightMargin();
        return width;
    }
    return c->titleRectForBounds(bounds()).size.width;
}

double RV_TDateTextField::smallestWidthForCurrentFormat() {
    if (_dateFormatTable.empty())
        TDateFormatMaxWidthsCache::BuildFormattedDateTable(_dateFormatTable, textAttributes(),
                                                           _useRelativeDates);
    const double available = availableTextWidth();
    double widest = 0;
    for (const TFormattedDateEntry& entry : _dateFormatTable)
        if (entry.width < available) widest = std::max(widest, entry.width);
    double margins = 0;
    if (auto* margined = qo_cast<RV_TMarginedTextCell>(cell()))
        margins = margined->leftMargin() + margined->rightMargin();
    // The extra 1 is needed because formatToFit compares cached widths with a strict less-than:
    // for a widest entry of 100 and margins of 6 the result is 107, which leaves 101 for the text.
    return widest + margins + 1;
}

// The width comes from the entries made so far, including those found too wide, so a field showing
// a shorter level can still ask for room for a longer one. An empty table gives 0.
QOSize RV_TDateTextField::calcIdealSizeImpl() const {
    double widest = 0;
    for (const TFormattedDateEntry& entry : _dateFormatTable)
        widest = std::max(widest, entry.width);
    return QOSize{widest, RV_TTextField::calcIdealSizeImpl().height};
}
