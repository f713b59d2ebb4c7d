#include "ItemInfo/RV_TSizeToFitFormatter.h"

#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOText.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOLocale.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/RunLoop/QOThread.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Text/QOCalendar.h"
#include "Platform/Text/QODateFormatter.h"

#include <algorithm>
#include <map>
#include <string>

QO_DEFINE_CLASS(RV_TSizeToFitFormatter, QOFormatter)
QO_END_CLASS

namespace {

QOFont* FontOf(const QODictionary* attributes) {
    return attributes ? qo_cast<QOFont>(attributes->objectForKey(QOFontAttributeName)) : nullptr;
}

// The widest-date cache: by the key of a font, its digits, a formatter's styles, locale and
// pattern. Main thread only, so it needs no lock.
std::map<std::string, QOSize>& CachedDateFormaterSizes() {
    static auto* const sCachedDateFormaterSizes = new std::map<std::string, QOSize>;
    return *sCachedDateFormaterSizes;
}

std::string TextOf(const QOObject* value) {
    if (!value) return std::string();
    TString text;
    text.SetFromKFTypeRef(value);
    return text.c_str();
}

// "13/Some Font/1/2/0/0/en_US/=MMM d, y": the point size as numbers print themselves, the font's
// name, the digits attribute, the date and time styles, the relative flag, then the locale and the
// explicit pattern ("=" and the pattern; "-" without one: the styles and the locale give the
// pattern), so that a change of locale or of pattern is measured afresh. Only what the formatter
// was given: reading the pattern the styles give would build its date engine, which a hit never
// needs.
std::string CacheKey(const QOFont* font, const QODictionary* attributes, const QODateFormatter* formatter) {
    QOAutoreleasePool pool;
    std::string key = QONumber::numberWithDouble(font->pointSize())->stringValue()->utf8();
    key += "/" + font->fontName();
    key += "/" + TextOf(attributes->objectForKey(QOMonospacedDigitsAttributeName));
    key += "/" + std::to_string(formatter ? static_cast<unsigned long>(formatter->dateStyle()) : 0UL);
    key += "/" + std::to_string(formatter ? static_cast<unsigned long>(formatter->timeStyle()) : 0UL);
    key += formatter && formatter->doesRelativeDateFormatting() ? "/1" : "/0";
    if (formatter) {
        key += "/" + formatter->locale()->localeIdentifier()->utf8();
        const QOString* pattern = formatter->explicitDateFormat();
        key += pattern ? "/=" + pattern->utf8() : std::string("/-");
    }
    return key;
}

} // namespace

QOSize TextSizeWithAttributes(const TString& text, const QODictionary* attributes) {
    QOTextAttributes textAttributes;
    textAttributes.font = FontOf(attributes);
    if (attributes)
        if (const auto* digits = qo_cast<QONumber>(attributes->objectForKey(QOMonospacedDigitsAttributeName)))
            textAttributes.monospacedDigits = digits->boolValue();
    return QOTextSizeWithAttributes(text.c_str(), textAttributes);
}

// ---------------------------------------------------------------------------------------------
// RV_TSizeToFitFormatter

void RV_TSizeToFitFormatter::updatedSize_attributes(QOSize size, QODictionary* attributes) {
    fSize = size;
    fAttributes = attributes;
}

double RV_TSizeToFitFormatter::measure(const TString& text) const {
    return TextSizeWithAttributes(text, fAttributes.get()).width;
}

bool RV_TSizeToFitFormatter::fits(const TString& text) const {
    return fSize.width >= measure(text);
}

bool RV_TSizeToFitFormatter::getObjectValue_forString_errorDescription(QOObject**, QOString*, QOString**) {
    return false;
}

// ---------------------------------------------------------------------------------------------
// The largest texts of formatters

QOSize MaxFormatterSizeForAttributes(QOObject* formatter, QODictionary* attributes) {
    if (!formatter) return QOSize{};
    return MaxDateFormatterSizeForAttributes(qo_cast<QODateFormatter>(formatter), attributes);
}

QOSize MaxDateFormatterSizeForAttributes(QODateFormatter* formatter, QODictionary* attributes) {
    QO_DEBUG_CHECK(QOIsMainThread(), "the widest-date cache is the main thread's");
    const QOFont* font = FontOf(attributes);
    if (!font) return QOSize{};
    const std::string key = CacheKey(font, attributes, formatter);
    auto& cache = CachedDateFormaterSizes();
    if (auto found = cache.find(key); found != cache.end()) return found->second;

    QOSize widest{};
    if (formatter) {
        // Today at 10:20:20, then the 21st to the 27th of every month: each weekday's name beside
        // each month's.
        QOGregorianDate day = QOAbsoluteTimeGetGregorianDate(QOCalendarNow());
        day.hour = 10;
        day.minute = 20;
        day.second = 20;
        constexpr int kFirstMonth = 1, kLastMonth = 12, kFirstWeekday = 1, kWeekdays = 7;
        for (int month = kFirstMonth; month <= kLastMonth; ++month)
            for (int k = 0; k < kWeekdays; ++k) {
                QOAutoreleasePool pool;
                day.month = static_cast<int8_t>(month);
                day.day = static_cast<int8_t>(kFirstWeekday + 20 + k);
                QODate* date =
                    QODate::dateWithTimeIntervalSinceReferenceDate(QOGregorianDateGetAbsoluteTime(day));
                const QOSize size =
                    TextSizeWithAttributes(TString(formatter->stringFromDate(date)), attributes);
                widest.width = std::max(widest.width, size.width);
                widest.height = std::max(widest.height, size.height);
            }
    }
    cache.emplace(key, widest);
    return widest;
}

size_t MaxDateFormatterSizeCacheCountForTesting() {
    return CachedDateFormaterSizes().size();
}
