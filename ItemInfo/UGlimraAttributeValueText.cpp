// The text of one metadata value: dates through the date formatters, coded values through their
// texts, photographic values as photographers write them, coordinates in degrees, minutes and
// seconds, rates, counts and sizes in scaled units.
#include "ItemInfo/UGlimraAttribute.h"

#include "ItemInfo/RV_TDateFormatter.h"
#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOLocale.h"
#include "Platform/Object/QONull.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"

#include <cmath>
#include <cstdint>

namespace {

// The largest magnitude a double may have to be read as a 64-bit integer.
constexpr double kLargestWholeNumber = 9.2e18;

// A whole number of a double, rounded half away from zero; false when it has none in 64 bits.
bool RoundedToWhole(double value, long long& whole) {
    const double rounded = std::round(value);
    // Written as a negated "less than" so that NaN, which fails every comparison, is refused along
    // with infinities. The limit lies just under the largest 64-bit integer, so the cast below
    // cannot overflow. 2.5 gives 3 and -2.5 gives -3.
    if (!(std::fabs(rounded) < kLargestWholeNumber)) return false;
    whole = static_cast<long long>(rounded);
    return true;
}

TString Duration(double seconds) {
    long long whole = 0;
    return RoundedToWhole(seconds, whole) ? TAsDuration().FormatAsString(whole) : TString();
}

TString ExposureTime(double d) {
    // Times under a second are tried as a unit fraction: 0.008 gives n = 125 and the text 1/125.
    // For 0.3, n is 3, but 1/3 is off by about 0.033, more than the tolerance, so it falls through
    // to decimals. Times above 5 are written as durations; those from 1 to 5, zero and negative
    // values stay decimal.
    if (d > 0 && d < 1) {
        long long n = 0;
        if (RoundedToWhole(1 / d, n) && n > 0 && std::fabs(d - 1.0 / static_cast<double>(n)) < 0.0001)
            return TString("1/").Append(TAsNumber().FormatAsString(n));
    } else if (d > 5) {
        return Duration(d);
    }
    return TAsNumber::FloatAsString(d, 4, false);
}

// Degrees, minutes and seconds of a latitude or longitude, with the direction.
TString Coordinate(const TString& attribute, double v) {
    // The sign is taken off here and returns only as the direction. For -33.8568 the steps give 33
    // degrees, 51.408 minutes and so 51, then 24.48 seconds.
    const double a = std::fabs(v);
    // Values from files may be anything: one that is no angle has no text.
    if (!(a < 1e15)) return TString();
    long long degrees = static_cast<long long>(a);
    const double mf = (a - static_cast<double>(degrees)) * 60;
    long long minutes = static_cast<long long>(mf);
    double s = (mf - static_cast<double>(minutes)) * 60;
    // Rounding to thousandths can lift 59.9996 seconds to exactly 60, so the carry has to come
    // after it. 10.9999999999 first splits into 10, 59 and nearly 60, and the carry turns that
    // into 11 degrees, 0 minutes, 0 seconds.
    s = std::trunc(s * 1000 + 0.5) / 1000;
    if (s == 60) {
        s = 0;
        minutes += 1;
        if (minutes == 60) {
            minutes = 0;
            degrees += 1;
        }
    }
    const bool latitude = attribute == TString(kMDItemLatitude);
    const KFStringRef direction =
        latitude ? (v < 0 ? KFSTR("SP2") : KFSTR("SP1")) : (v < 0 ? KFSTR("SP4") : KFSTR("SP3"));
    TString text = TAsSimpleNumber().FormatAsString(degrees);
    text.Append("° ").Append(TAsSimpleNumber().FormatAsString(minutes)).Append("' ");
    text.Append(TAsNumber::FloatAsString(s, 3, false)).Append("\" ").Append(LocalizedStringOrKey(direction));
    return text;
}

// A number with the units of its attribute.
TString ScaledNumber(const TString& attribute, double d, int32_t digitsArgument, TString* sharedUnits) {
    // Starts as the bare number with no units and up to four digits; an attribute without a branch
    // below keeps that.
    struct Scaled {
        TString units;
        double shown;
        int digits = 4;
        bool fixed = false;
    } scaled{TString(), d};
    // Units given by a key of the main table.
    auto in = [&](const char* key, double shown, int digits, bool fixed = false) {
        scaled = Scaled{LocalizedStringOrKey(QOString::stringWithUTF8String(key)), shown, digits, fixed};
    };

    if (attribute == TString(kMDItemTempo)) {
        in("SP10", d, 4);
    } else if (attribute == TString(kMDItemAudioBitRate) || attribute == TString(kMDItemTotalBitRate) ||
               attribute == TString(kMDItemVideoBitRate)) {
        // 1500000 becomes 1.5 with the units of SP11, and 256000 becomes 256 with those of SP12.
        if (d >= 1000000)
            in("SP11", d / 1000000, 1);
        else if (d >= 1000)
            in("SP12", d / 1000, 1);
        else
            in("SP12.1", d, 4);
    } else if (attribute == TString(kMDItemAudioSampleRate)) {
        // Hertz are written as they stand.
        scaled = d >= 1000 ? Scaled{TString("kHz"), d / 1000, 1} : Scaled{TString("Hz"), d, 4};
    } else if (attribute == TString(kMDItemPixelCount)) {
        // 99999 is written in full, while 24000000 becomes 24 with the units of SP16.
        if (d < 100000)
            in("SP15", d, 0);
        else
            in("SP16", d / 1000000, 1, true);
    } else if (attribute == TString(kMDItemAltitude)) {
        QOAutoreleasePool pool;
        // The locale is asked on each call, so the choice of units follows the current setting;
        // 100 stays 100 in a metric locale and becomes about 328.1 otherwise.
        if (QOLocale::currentLocale()->usesMetricSystem())
            in("SP18", d, 2);
        else
            in("SP17", d / 0.3047999902464003, 1);
    } else if (attribute == TString(kMDItemPhysicalSize) || attribute == TString(kMDItemLogicalSize) ||
               attribute == TString(kMDItemFSSize)) {
        // Decimal steps, each "at least".
        static const struct {
            double from;
            const char* key;
            int digits;
        } kSteps[] = {{1e24, "SP19", 2}, {1e21, "SP20", 2}, {1e18, "SP21", 2}, {1e15, "SP22", 2},
                      {1e12, "SP23", 2}, {1e9, "SP24", 2},  {1e6, "SP25", 1},  {1e3, "SP26", 0}};
        bool stepped = false;
        // The steps run from largest to smallest and the first match ends the loop, so their order
        // matters: 2500000 passes over 1e9 and stops at 1e6, giving 2.5 with the units of SP25.
        for (const auto& step : kSteps)
            if (d >= step.from) {
                in(step.key, d / step.from, step.digits);
                stepped = true;
                break;
            }
        // Below 1000 the value stands unscaled; exactly 1 has a text of its own, and 0 shares SP28
        // with the rest.
        if (!stepped) in(d == 1 ? "SP27" : "SP28", d, 4);
    } else if (attribute == TString(kMDItemFocalLength)) {
        in("SP29", d, 4);
    }

    // The caller's string receives the full units even when this text leaves them off, so a third
    // value still compares correctly. Starting from an empty string, 2000000 and 5000000 write
    // their units once, with the first; 500000 and 5000000 differ in units and both write them.
    if (sharedUnits) {
        const TString previous = *sharedUnits;
        *sharedUnits = scaled.units;
        if (scaled.units == previous) scaled.units = TString();
    }
    // A caller's digit count replaces the attribute's own, and -1 is the one value that does not.
    const int digits = digitsArgument != -1 ? digitsArgument : scaled.digits;
    TString text = TAsNumber::FloatAsString(scaled.shown, digits, scaled.fixed);
    if (scaled.units.Length() > 0) text.Append(" ").Append(scaled.units);
    return text;
}

TString NumberText(const TString& attribute, const QONumber* number, const QOObject* second, int32_t digits,
                   TString* units) {
    if (UGlimraAttribute::IsDimensionAttribute(attribute)) return DimensionsText(number, second);
    if (attribute == TString(kMDItemDurationSeconds)) {
        double seconds = 0;
        // A duration that cannot be read as a double gets no text rather than an approximate one.
        if (!number->getValue_exact(QONumber::Type::kFloat64, &seconds)) return TString();
        return Duration(seconds);
    }
    const double d = number->doubleValue();
    if (attribute == TString(kMDItemExposureTimeSeconds)) return ExposureTime(d);
    if (attribute == TString(kMDItemFNumber))
        return TString("f/").Append(TAsNumber::FloatAsString(d, 2, false));
    if (attribute == TString(kMDItemRecordingYear))
        return TAsSimpleNumber().FormatAsString(number->intValue());
    if (attribute == TString(kMDItemLatitude) || attribute == TString(kMDItemLongitude))
        return Coordinate(attribute, d);
    // Booleans arrive here as numbers, so they must be caught before ScaledNumber, which would
    // write 1 or 0 instead of the localized words.
    if (number->isKindOfClass(QOBoolean::Class()))
        return LocalizedStringOrKey(number->boolValue() ? KFSTR("U32") : KFSTR("U33"));
    return ScaledNumber(attribute, d, digits, units);
}

TString DateText(const QODate* date, TFormat format) {
    switch (format) {
    case 0:
        return RV_TDateFormatter::relativeFullDateTime(date);
    case 1:
        return RV_TDateFormatter::relativeShortDateTime(date);
    case 2:
        return RV_TDateFormatter::relativeShortDateOnly(date);
    case 3:
        return RV_TDateFormatter::timeOnly(date);
    default:
        return TString();
    }
}

} // namespace

TString DimensionsText(const QOObject* width, const QOObject* height) {
    const auto* w = qo_cast<QONumber>(const_cast<QOObject*>(width));
    const auto* h = qo_cast<QONumber>(const_cast<QOObject*>(height));
    if (!w || !h) return TString();
    // The template is localized once and kept for the life of the process.
    static const TString* const sTemplate = new TString(LocalizedStringOrKey(KFSTR("IN_P1")));
    return TString::WithFormat(*sTemplate,
                               TAsSimpleNumber().FormatAsString(static_cast<long long>(w->longLongValue())),
                               TAsSimpleNumber().FormatAsString(static_cast<long long>(h->longLongValue())),
                               TString::NotProvided(), TString::NotProvided(), TString::NotProvided());
}

TString ValueAsStringDetails(const TString& attribute, const QOObject* value, const QOObject* second,
                             TFormat format, int32_t digits, TString* units) {
    if (!value || value == QONull::null()) return TString();
    if (attribute.Length() == 0) return TString();
    QOObject* object = const_cast<QOObject*>(value);
    // Codes are looked up before the plain number path, otherwise an orientation of 1 would be
    // written as a digit. The dictionary is built anew for each value of a coded attribute, and a
    // code without a text falls through to NumberText.
    if (TQORef<QODictionary> codes = UGlimraAttribute::EnumerationDictionary(attribute);
        codes && qo_cast<QONumber>(object)) {
        const auto* text = qo_cast<QOString>(codes->objectForKey(value));
        if (text && text->length() > 0) return TString(text);
    }
    if (const auto* number = qo_cast<QONumber>(object))
        return NumberText(attribute, number, second, digits, units);
    if (const auto* date = qo_cast<QODate>(object)) return DateText(date, format);
    if (const auto* string = qo_cast<QOString>(object)) return TString(string);
    if (const auto* array = qo_cast<QOArray>(object)) {
        // Under a height attribute an array is one value, not a list: [1920, 1080] for
        // kMDItemPixelHeight becomes a single dimensions text. Without this branch the two numbers
        // would be joined by the separator.
        if (UGlimraAttribute::IsMasterHeightAttribute(attribute)) {
            // A [width, height] pair; anything shorter has no dimensions to show.
            if (array->count() < 2) return TString();
            return DimensionsText(array->objectAtIndex(0), array->objectAtIndex(1));
        }
        static const TString* const sSeparator = new TString(LocalizedStringOrKey(KFSTR("U31")));
        TString text;
        for (QOObject* element : *array) {
            if (text.Length() > 0) text.Append(*sSeparator);
            // Each element goes through the same steps as a single value. Dates in a list use
            // format 1 whatever the caller asked for, and with no shared units each element writes
            // its own.
            text.Append(ValueAsStringDetails(attribute, element, nullptr, 1, digits, nullptr));
        }
        return text;
    }
    return TString();
}

TString UGlimraAttribute::ValueAsString(const TString& attribute, const QOObject* value,
                                        const QOObject* second, TFormat format, int32_t digits,
                                        TString* units) {
    return ValueAsStringDetails(attribute, value, second, format, digits, units);
}
