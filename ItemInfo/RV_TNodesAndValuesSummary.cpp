// The texts of a summary over many items: a range with its total or average, the span of dates, or
// the distinct values with their counts, shortened to a few and a closing line that counts the
// others, while the tooltip lists them all. The connecting words are fixed English texts.
#include "ItemInfo/RV_TNodesAndValues.h"

#include "ItemInfo/TBaseFormatter.h"
#include "ItemInfo/UGlimraAttribute.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Text/QODateFormatter.h"

#include <cmath>
#include <limits>

namespace {

// As a limit it is never reached; it also asks the list below to include the nodes without value,
// as "None".
constexpr int64_t kAllValues = std::numeric_limits<int64_t>::max();

TString Grouped(long long count) {
    return TAsNumber().FormatAsString(count);
}

// The calling thread's interval formatter: it follows changes of locale and zone itself.
QODateIntervalFormatter* IntervalFormatter() {
    thread_local TQORef<QODateIntervalFormatter> tFormatter;
    if (!tFormatter) {
        TAutoRef<QODateIntervalFormatter*> made((new QODateIntervalFormatter)->init());
        // The template names the parts (year, short month, day); the locale sets their order and
        // punctuation.
        made->setDateTemplate(QOSTR("yMMMd"));
        tFormatter = made.get();
    }
    return tFormatter.get();
}

} // namespace

int RV_TNodesAndValues::digitsAfterDecimalForAverage() const {
    // Exposures are often fractions of a second: 1/125 is 0.008, which one digit would round to
    // 0.0.
    if (_attribute == TString(kMDItemExposureTimeSeconds)) return 3;
    if (_attribute == TString(kMDItemNumberOfPages)) return 0;
    return 1;
}

int RV_TNodesAndValues::digitsAfterDecimalForTotal() const {
    return digitsAfterDecimalForAverage();
}

TString RV_TNodesAndValues::rangeString() const {
    // An empty text tells the caller that there is no range, and it goes on to list the values
    // instead.
    if (!_canBeRanged || !_lowest || !_highest || _lowest->isEqual(_highest.get())) return TString();
    if (_hasDateValues) {
        QOAutoreleasePool pool;
        TQORef<QODateInterval> interval = dateInterval();
        return interval ? TString(IntervalFormatter()->stringFromDateInterval(interval.get())) : TString();
    }
    // The high end first, so that it carries the units and the low end leaves equal ones off.
    TString units;
    const TString high = ValueAsStringDetails(_attribute, _highest.get(), nullptr, 1, -1, &units);
    const TString low = ValueAsStringDetails(_attribute, _lowest.get(), nullptr, 1, -1, &units);
    // The low end takes the first place although it was formatted second.
    return TString::WithFormat(TString("^0 to ^1"), low, high, TString::NotProvided(), TString::NotProvided(),
                               TString::NotProvided());
}

TString RV_TNodesAndValues::totalString() const {
    if (!_canBeTotaled) return TString();
    QOAutoreleasePool pool;
    return TString("total ").Append(ValueAsStringDetails(_attribute, QONumber::numberWithDouble(_total),
                                                         nullptr, 0, digitsAfterDecimalForTotal(), nullptr));
}

TString RV_TNodesAndValues::averageString() const {
    const uint64_t n = countNonNil();
    // Also keeps the division below from dividing by 0.
    if (n == 0 || !_canBeAveraged) return TString();
    QOAutoreleasePool pool;
    // The total of pairs is a sum of pixel counts.
    const TString attribute = _isMasterAttribute ? TString(kMDItemPixelCount) : _attribute;
    // Divides by the nodes with a value, not by the distinct values: 2, 2 and 5 give 9 / 3 = 3.
    return TString("avg. ").Append(ValueAsStringDetails(attribute, QONumber::numberWithDouble(_total / n),
                                                        nullptr, 0, digitsAfterDecimalForAverage(), nullptr));
}

TString RV_TNodesAndValues::dateRangeSummaryString() const {
    const uint64_t u = _valuesSortedByCount.size();
    if (!_hasDateValues || u < 2) return TString();
    const double span = dateSpanSeconds();
    TString text = Grouped(static_cast<long long>(u));
    text.Append(span > 86400 ? " dates" : " times");
    // Largest unit first. Each threshold but the last is one and a half times its divisor, so
    // rounding up gives at least 2 and the plural names fit; for seconds, anything above 1 rounds
    // up to 2 or more.
    static const struct {
        double above;
        const char* unit;
        double divisor;
    } kUnits[] = {
        {47336711.04, "years", 31557807.36},
        {3888000, "months", 2592000},
        {907200, "weeks", 604800},
        {129600, "days", 86400},
        {5400, "hours", 3600},
        {90, "minutes", 60},
        {1, "seconds", 1},
    };
    // A span of 100000 seconds is not above 129600 but is above 5400, so it counts in hours:
    // 100000 / 3600 = 27.8, which gives "over 28 hours". A span of 1 second or less gets no unit,
    // only the count.
    for (const auto& unit : kUnits) {
        if (!(span > unit.above)) continue;
        const double k = std::ceil(span / unit.divisor);
        // A span from dates out of range (a file may give any) counts no units.
        if (!(k < 2147483648.0) || k == 0) break;
        text.Append(" over ").Append(Grouped(static_cast<long long>(k))).Append(" ").Append(unit.unit);
        break;
    }
    return text;
}

TString RV_TNodesAndValues::uniqueValuesAndCountsStringUpTo_onSeparateLines_lineLimit(
    int64_t upTo, bool onSeparateLines, uint64_t lineLimit) const {
    const uint64_t total = count();
    uint64_t distinctValues = 0; // the entries that are values, not "no value"
    for (const auto& entry : _valuesSortedByCount)
        if (entry.first) ++distinctValues;
    std::vector<TString> lines;
    int64_t listed = 0;
    for (const auto& [value, valueCount] : _valuesSortedByCount) {
        // A shortened list passes over the nodes without value, and so they cannot set off the
        // closing line either.
        if (!value && upTo != kAllValues) continue;
        // Tested before a line is made, so the closing line comes only if a value is left: 7
        // values with a limit of 3 give three lines and "and 4 more", while exactly 3 values give
        // just their lines.
        if (listed == upTo) {
            // Counts the values left out; the "no value" entry is no value left out.
            const uint64_t more = distinctValues - static_cast<uint64_t>(upTo);
            lines.push_back(TString("and ").Append(Grouped(static_cast<long long>(more))).Append(" more"));
            break;
        }
        TString line =
            value ? ValueAsStringDetails(_attribute, value.get(), nullptr, 1, -1, nullptr) : TString("None");
        // A count appears only if the value is not on every node: on 3 of 5 nodes it is followed
        // by " (3)", on all 5 by nothing.
        if (valueCount != total) line.Append(InParens(Grouped(static_cast<long long>(valueCount))));
        lines.push_back(std::move(line));
        ++listed;
    }

    TString separator = ValueListSeparator();
    // Line breaks need few enough lines and a joined text, separators included, of at least 50
    // characters.
    if (onSeparateLines && lines.size() <= lineLimit) {
        long length = 0;
        for (const TString& line : lines) {
            if (length > 0) length += separator.Length();
            length += line.Length();
        }
        // Tests the whole table, not the lines made: 7 values cut to 3 and a closing line are only
        // 4 lines, yet with a limit of 5 they stay in one running text.
        if (length >= 50 && _valuesSortedByCount.size() <= lineLimit) separator = TString("\n");
    }
    return ConcatenateWithSeparator(std::move(lines), separator);
}

void RV_TNodesAndValues::computeToolTipStringAsAllUniqueValues() {
    // Beyond 60 lines the tooltip becomes one running text, but still lists everything.
    _toolTipString = uniqueValuesAndCountsStringUpTo_onSeparateLines_lineLimit(kAllValues, true, 60);
}

void RV_TNodesAndValues::computeDisplayStringAndToolTip() {
    // Cleared first, because several of the returns below leave these fields as they are.
    _singleDate = nullptr;
    _toolTipString = TString();
    _displayString = TString();
    const uint64_t n = countNonNil();
    const uint64_t itemCount = count();
    const uint64_t u = _valuesSortedByCount.size();
    if (n == 0) return;

    // In a preview of two or more items a value other than a date is shown only if all items have
    // it. With red on 3 of 5 items the counts differ from 5 and the text stays empty, except for a
    // master height, which shows the no-value text.
    if (_forPreview && !_hasDateValues && itemCount >= 2) {
        bool allShareOne = true;
        for (const auto& entry : _valuesSortedByCount)
            if (entry.second != itemCount) allShareOne = false;
        if (!allShareOne) {
            if (UGlimraAttribute::IsMasterHeightAttribute(_attribute)) _displayString = NoValueString();
            return;
        }
    }

    // Without an all-nodes set, n falls short of the entries when one has no value, so a date that
    // some items lack is not given as the shared one. If there are no dates the cast leaves null.
    if (_hasDateValues && dateSpanSeconds() == 0 && n == _values.size())
        _singleDate = qo_cast<QODate>(_lowest.get());

    const TString range = rangeString();
    if (range.Length() > 0) {
        bool useTotal = _canBeTotaled;
        // Where both apply, one goes behind the range in parentheses and the other into the
        // tooltip.
        if (_canBeTotaled && _canBeAveraged) useTotal = UGlimraAttribute::PrefersTotal(_attribute);
        TString suffix;
        if (useTotal) {
            suffix = InParens(totalString());
            _toolTipString = averageString();
        } else if (_canBeAveraged && n > 0) {
            suffix = InParens(averageString());
            _toolTipString = totalString();
        }
        // Fallbacks in order, each tried only while the tooltip is still empty: the count of dates
        // and their span, then the full list.
        if (_toolTipString.Length() == 0 && _hasDateValues) _toolTipString = dateRangeSummaryString();
        if (_toolTipString.Length() == 0 && u >= 2) computeToolTipStringAsAllUniqueValues();
        _displayString = TString(range).Append(suffix);
        return;
    }

    // The text stays empty here, but objectForDisplay can still give the single date set above.
    if (_hasDateValues && _forPreview) return;

    const unsigned max = UGlimraAttribute::MaxUniqueValuesToDisplay(_attribute);
    _displayString = uniqueValuesAndCountsStringUpTo_onSeparateLines_lineLimit(max, true, 5);
    // Nothing was cut off, so a lone value or a list already broken into lines needs no tooltip.
    if (u <= max) {
        if (u < 2) return;
        if (_displayString.Contains(TString("\n"))) return;
    }
    computeToolTipStringAsAllUniqueValues();
    // A tooltip that would only repeat the text is dropped.
    if (_toolTipString == _displayString) _toolTipString = TString();
}

const TString& ValueListSeparator() {
    // Read once and never freed, so the reference stays valid until the process ends.
    static const TString* const sSeparator = new TString(LocalizedStringOrKey(KFSTR("U31")));
    return *sSeparator;
}
