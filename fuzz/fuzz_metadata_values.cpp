// Metadata values as files give them: any number (NaN, infinities, values far beyond any measure),
// any date, any text, arrays of them, under any attribute. Every value has a text, an array's text
// is its elements' texts joined, and a summary over the values counts them consistently.
//
// Input, by lines: 0 an attribute (a name, or "#n" for the n-th of the attributes below), 1 to 4
// four values, each "kind:text" with kind n (a number, read as a C double), i (a 64-bit integer), b
// (a boolean, "1" or not), d (a date, its seconds since 2001), s (a text), p (a [width, height] pair
// "w,h") or nothing (no value); 5 the date format, 6 the fraction digits.
#include "support/FuzzSupport.h"

#include "ItemInfo/RV_TNodesAndValues.h"
#include "ItemInfo/UGlimraAttribute.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"

#include <cstdlib>
#include <string>
#include <vector>

using rovanfuzz::Show;

namespace {

const KFStringRef kAttributes[] = {
    kMDItemDurationSeconds,
    kMDItemExposureTimeSeconds,
    kMDItemFNumber,
    kMDItemRecordingYear,
    kMDItemLatitude,
    kMDItemLongitude,
    kMDItemAltitude,
    kMDItemAudioSampleRate,
    kMDItemAudioBitRate,
    kMDItemPixelCount,
    kMDItemFSSize,
    kMDItemFocalLength,
    kMDItemTempo,
    kMDItemPixelHeight,
    kMDItemPixelDimensions,
    kMDItemMeteringMode,
    kMDItemOrientation,
    kMDItemFlashOnOff,
    kMDItemAuthors,
    kMDItemTitle,
    kMDItemContentCreationDate,
    kMDItemNumberOfPages,
    kMDItemISOSpeed,
};

TString AttributeOf(std::string_view field) {
    if (!field.empty() && field[0] == '#') {
        const long n = rovanfuzz::Number(field.substr(1));
        const long count = static_cast<long>(std::size(kAttributes));
        return TString(kAttributes[((n % count) + count) % count]);
    }
    return rovanfuzz::Text(field);
}

double DoubleOf(std::string_view text) {
    const std::string copy(text);
    return std::strtod(copy.c_str(), nullptr);
}

QOObject* ValueOf(std::string_view field) {
    if (field.size() < 2 || field[1] != ':') return nullptr;
    const std::string_view text = field.substr(2);
    switch (field[0]) {
    case 'n':
        return QONumber::numberWithDouble(DoubleOf(text));
    case 'i':
        return QONumber::numberWithLongLong(rovanfuzz::Number(text));
    case 'b':
        return QOBoolean::From(text == "1");
    case 'd':
        return QODate::dateWithTimeIntervalSinceReferenceDate(DoubleOf(text));
    case 's':
        return rovanfuzz::String(text);
    case 'p': {
        const size_t comma = text.find(',');
        QOObject* width = QONumber::numberWithDouble(DoubleOf(text.substr(0, comma)));
        QOObject* height = comma == std::string_view::npos
                               ? nullptr
                               : QONumber::numberWithDouble(DoubleOf(text.substr(comma + 1)));
        TQORef<QOArray> pair = WidthAndHeightArray(width, height);
        return pair->retain()->autorelease();
    }
    default:
        return nullptr;
    }
}

TRENode NewNode(int i) {
    NodeRef made = nullptr;
    NodeCreateNewVirtualNode(nullptr, ("fuzz item " + std::to_string(i)).c_str(), 0, 0, &made);
    return TRENode(made, false);
}

} // namespace

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const rovanfuzz::Lines lines(data, size);
    const TString attribute = AttributeOf(lines[0]);
    std::vector<QOObject*> values;
    for (size_t i = 1; i <= 4; ++i)
        values.push_back(ValueOf(lines[i]));
    const TFormat format = static_cast<TFormat>(rovanfuzz::Number(lines[5]));
    const int32_t digits = static_cast<int32_t>(std::max(-1L, std::min(rovanfuzz::Number(lines[6]), 20L)));

    // Every value has a text; an array's text is its elements' texts joined.
    TString units;
    for (QOObject* value : values) {
        const TString text =
            UGlimraAttribute::ValueAsString(attribute, value, values[1], format, digits, &units);
        QO_FATAL_CHECK(text.Length() >= 0, "a value text has no length");
    }
    if (!UGlimraAttribute::IsMasterHeightAttribute(attribute)) {
        std::vector<const QOObject*> present;
        for (QOObject* value : values)
            if (value) present.push_back(value);
        QOArray* array = QOArray::arrayWithObjects_count(present.data(), present.size());
        TString joined;
        for (const QOObject* element : present) {
            if (joined.Length() > 0) joined.Append(TString(", "));
            joined.Append(ValueAsStringDetails(attribute, element, nullptr, 1, digits, nullptr));
        }
        const TString text = ValueAsStringDetails(attribute, array, nullptr, format, digits, nullptr);
        QO_FATAL_CHECK(text == joined, "the array " + Show(text) + " is not its elements " + Show(joined));
    }

    // A summary over the values counts every item once.
    static const std::vector<TRENode> nodes = [] {
        std::vector<TRENode> made;
        for (int i = 0; i < 4; ++i)
            made.push_back(NewNode(i));
        return made;
    }();
    TAutoRef<RV_TNodesAndValues*> summary(
        (new RV_TNodesAndValues)->initWithAttribute_forPreview(attribute, digits == 1));
    TAutoRef<RV_TNodesAndValues*> widths(
        (new RV_TNodesAndValues)
            ->initWithAttribute_forPreview(UGlimraAttribute::SubstituteAttribute(attribute), false));
    if (UGlimraAttribute::IsMasterHeightAttribute(attribute)) widths->setMasterValues(summary.get());
    for (size_t i = 0; i < values.size(); ++i)
        summary->setValue_forNode(values[i], nodes[i]);
    (void)summary->displayString();
    (void)summary->toolTipString();
    (void)summary->objectForDisplay();
    QO_FATAL_CHECK(summary->count() == values.size(), "the summary does not cover every item");
    QO_FATAL_CHECK(summary->countNonNil() <= summary->count(), "more items with values than items");
    uint64_t counted = 0;
    for (const auto& entry : summary->valuesSortedByCount())
        if (!entry.first) counted += entry.second;
    QO_FATAL_CHECK(counted == summary->nilCount(), "the items without value are counted twice");
}
