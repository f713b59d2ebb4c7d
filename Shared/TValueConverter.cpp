#include "Shared/TValueConverter.h"

#include "Shared/TBaseFormatter.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOGeometryText.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Shared/Casts.h"
#include "Shared/DisplayUtils.h"
#include "Shared/FourCharCodeText.h"
#include "Shared/ICollator.h"
#include "Shared/Tavin/SVRect.h"

#include <cstdint>
#include <limits>
#include <utility>

namespace {

// -- The number formatters' readers, each required to read the whole text. On failure the
// result is left at zero, whatever the reader got before it stopped.

bool ReadWholeNumber(const TString& text, double& value) {
    if (TAsUnlocalizedSimpleNumber().FormatAsNumber(text, 0, value) == text.Length()) return true;
    value = 0;
    return false;
}

bool ReadWholeNumber(const TString& text, int64_t& value) {
    long long read = 0;
    bool whole = TAsUnlocalizedSimpleNumber().FormatAsNumber(text, 0, read) == text.Length();
    value = whole ? int64_t(read) : 0;
    return whole;
}

// Four characters of code text, or one integer not above 4294967295; the empty text gives 0.
bool ReadWholeFourCharCode(const TString& text, uint32_t& code) {
    if (TAsOSType().FormatAsNumber(text, 0, code) == text.Length()) return true;
    code = 0;
    return false;
}

// -- Kinds.

const QOString* StringOf(KFTypeRef object) {
    return qo_cast<QOString>(object);
}

const QONumber* NumberOf(KFTypeRef object) {
    return qo_cast<QONumber>(object);
}

bool BeginsWithBrace(const QOString* s) {
    return s->length() > 0 && s->characterAtIndex(0) == u'{';
}

// The value under a key of a dictionary, or null; the null placeholder counts as a value.
KFTypeRef ValueFor(const QODictionary* dictionary, KFStringRef key) {
    return dictionary->objectForKey(key);
}

bool IsTrueWord(const TString& text) {
    static const TString kTrueWords[] = {"true", "yes", "si", "ja", "da", "oui", "enabled", "on", "enable"};
    static const TString kOne("1");
    for (const TString& word : kTrueWords) {
        if (text.IsEqual(word, GCaseInsensitiveRawCompare())) return true;
    }
    return text == kOne;
}

// -- Geometry: what each kind reads from the forms it accepts. A string is read when it is not
// empty: as geometry text when it begins with a brace (a size: always), else in the kind's
// plain text form; a boxed value gives its own reading; a dictionary holds older settings.

template <class Geometry> struct GeometryForms;

template <> struct GeometryForms<QOSize> {
    static constexpr bool kPlainText = false;
    static QOSize FromGeometryText(const QOString* s) { return QOSizeFromString(s); }
    static bool FromPlainText(const TString&, QOSize&) { return false; }
    static QOSize FromValue(const QOValue* v) { return v->sizeValue(); }
    static bool FromDictionary(const QODictionary*, QOSize&) { return false; }
};

template <> struct GeometryForms<QOPoint> {
    static constexpr bool kPlainText = true;
    static QOPoint FromGeometryText(const QOString* s) { return QOPointFromString(s); }
    static bool FromPlainText(const TString& text, QOPoint& point) { return PointFromString(text, point); }
    static QOPoint FromValue(const QOValue* v) { return v->pointValue(); }
    // Older scroll positions: "v" is taken as x and "h" as y, measured from the top.
    static bool FromDictionary(const QODictionary* dictionary, QOPoint& point) {
        KFTypeRef v = ValueFor(dictionary, KFSTR("v"));
        KFTypeRef h = ValueFor(dictionary, KFSTR("h"));
        if (!v || !h) return false;
        double x = 0, y = 0;
        RV_TValueConverter::object_doubleValue(v, &x);
        RV_TValueConverter::object_doubleValue(h, &y);
        point = DisplayUtils::FlipVertical(QOMakePoint(x, y));
        return true;
    }
};

template <> struct GeometryForms<QORect> {
    static constexpr bool kPlainText = true;
    static QORect FromGeometryText(const QOString* s) { return QORectFromString(s); }
    static bool FromPlainText(const TString& text, QORect& rect) { return RectFromString(text, rect); }
    static QORect FromValue(const QOValue* v) { return v->rectValue(); }
    // A top-left screen rectangle of older settings, flipped against the primary screen.
    static bool FromDictionary(const QODictionary* dictionary, QORect& rect) {
        KFTypeRef top = ValueFor(dictionary, KFSTR("top"));
        KFTypeRef left = ValueFor(dictionary, KFSTR("left"));
        KFTypeRef bottom = ValueFor(dictionary, KFSTR("bottom"));
        KFTypeRef right = ValueFor(dictionary, KFSTR("right"));
        if (!top || !left || !bottom || !right) return false;
        auto side = [](KFTypeRef value) {
            int32_t n = 0;
            RV_TValueConverter::object_sint32Value(value, &n);
            return int16_t(uint16_t(uint32_t(n)));
        };
        rect = QORectFromSVRect(SVRect{side(top), side(left), side(bottom), side(right)});
        return true;
    }
};

// Preset zero, then the reading of the first form the object has.
template <class Geometry> bool ReadGeometry(KFTypeRef object, Geometry* result) {
    using Forms = GeometryForms<Geometry>;
    *result = Geometry{};
    if (const QOString* string = StringOf(object)) {
        if (string->length() == 0) return false;
        if (Forms::kPlainText && !BeginsWithBrace(string))
            return Forms::FromPlainText(TString(string), *result);
        *result = Forms::FromGeometryText(string);
        return true;
    }
    if (const QOValue* value = qo_cast<QOValue>(object)) {
        *result = Forms::FromValue(value);
        return true;
    }
    if (const QODictionary* dictionary = qo_cast<QODictionary>(object))
        return Forms::FromDictionary(dictionary, *result);
    return false;
}

// Preset zero, then the whole number a string spells or the number's value in this width.
template <class Number, class FromNumber>
bool ReadNumber(KFTypeRef object, Number* result, FromNumber fromNumber) {
    *result = 0;
    if (const QOString* string = StringOf(object)) {
        if (string->length() == 0) return false;
        return ReadWholeNumber(TString(string), *result);
    }
    if (const QONumber* number = NumberOf(object)) {
        *result = fromNumber(number);
        return true;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// RV_TValueConverter

bool RV_TValueConverter::object_boolValue(KFTypeRef object, bool* result) {
    *result = false;
    if (const QOString* string = StringOf(object)) {
        if (string->length() == 0) return false;
        *result = IsTrueWord(TString(string));
        return true;
    }
    if (const QOBoolean* boolean = qo_cast<QOBoolean>(object)) {
        *result = boolean == QOBoolean::True();
        return true;
    }
    if (const QONumber* number = NumberOf(object)) {
        // Equal to false means zero (NaN is not zero).
        *result = number->doubleValue() != 0;
        return true;
    }
    return false;
}

bool RV_TValueConverter::object_doubleValue(KFTypeRef object, double* result) {
    return ReadNumber(object, result, [](const QONumber* number) { return number->doubleValue(); });
}

bool RV_TValueConverter::object_floatValue(KFTypeRef object, float* result) {
    double value = 0;
    bool ok = object_doubleValue(object, &value);
    *result = float(value);
    return ok;
}

bool RV_TValueConverter::object_gxFloatValue(KFTypeRef object, QOFloat* result) {
    double value = 0;
    bool ok = object_doubleValue(object, &value);
    *result = QOFloat(value);
    return ok;
}

bool RV_TValueConverter::object_sint64Value(KFTypeRef object, int64_t* result) {
    return ReadNumber(object, result, [](const QONumber* number) { return number->longLongValue(); });
}

bool RV_TValueConverter::object_integerValue(KFTypeRef object, int64_t* result) {
    return object_sint64Value(object, result);
}

bool RV_TValueConverter::object_sint32Value(KFTypeRef object, int32_t* result) {
    int64_t value = 0;
    bool ok = object_sint64Value(object, &value);
    *result = int32_t(uint32_t(uint64_t(value)));
    return ok;
}

bool RV_TValueConverter::object_fourCharCodeValue(KFTypeRef object, uint32_t* result) {
    *result = 0;
    if (const QOString* string = StringOf(object)) {
        return ReadWholeFourCharCode(TString(string), *result);
    }
    if (const QONumber* number = NumberOf(object)) {
        int64_t value = number->longLongValue();
        if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
            return false;
        *result = uint32_t(uint64_t(value));
        return true;
    }
    return false;
}

bool RV_TValueConverter::object_sizeValue(KFTypeRef object, QOSize* result) {
    return ReadGeometry(object, result);
}

bool RV_TValueConverter::object_pointValue(KFTypeRef object, QOPoint* result) {
    return ReadGeometry(object, result);
}

bool RV_TValueConverter::object_rectValue(KFTypeRef object, QORect* result) {
    return ReadGeometry(object, result);
}

bool RV_TValueConverter::object_stringValue(KFTypeRef object, TString* result) {
    if (const QOString* string = StringOf(object)) {
        *result = TString(string);
        return true;
    }
    if (const QONumber* number = NumberOf(object)) {
        if (qo_cast<QOBoolean>(object)) {
            TString text;
            text.SetFromKFTypeRef(object);
            *result = std::move(text);
        } else if (number->isFloatType()) {
            *result = TAsUnlocalizedSimpleNumber::FloatAsString(number->doubleValue());
        } else {
            *result = TAsUnlocalizedSimpleNumber().FormatAsString((long long)number->longLongValue());
        }
        return true;
    }
    if (qo_cast<QOArray>(object)) {
        // The elements' texts; elements that are not strings are left out.
        TString text;
        text.SetFromKFTypeRef(object);
        *result = std::move(text);
        return true;
    }
    *result = TString();
    return false;
}

// ---------------------------------------------------------------------------------------------
// TryConvertingTo

template <> bool TryConvertingTo<bool>(KFTypeRef object) {
    bool value = false;
    RV_TValueConverter::object_boolValue(object, &value);
    return value;
}

template <> bool TryConvertingTo<bool>(KFTypeRef object, bool fallback) {
    bool value = false;
    return RV_TValueConverter::object_boolValue(object, &value) ? value : fallback;
}

template <> int64_t TryConvertingTo<int64_t>(KFTypeRef object) {
    int64_t value = 0;
    RV_TValueConverter::object_integerValue(object, &value);
    return value;
}

template <> int64_t TryConvertingTo<int64_t>(KFTypeRef object, int64_t fallback) {
    int64_t value = 0;
    return RV_TValueConverter::object_integerValue(object, &value) ? value : fallback;
}

template <> uint64_t TryConvertingTo<uint64_t>(KFTypeRef object) {
    int64_t value = 0;
    RV_TValueConverter::object_integerValue(object, &value);
    return uint64_t(value);
}

template <> uint16_t TryConvertingTo<uint16_t>(KFTypeRef object) {
    int32_t value = 0;
    RV_TValueConverter::object_sint32Value(object, &value);
    return uint16_t(uint32_t(value));
}

template <> double TryConvertingTo<double>(KFTypeRef object) {
    double value = 0;
    RV_TValueConverter::object_doubleValue(object, &value);
    return value;
}

template <> double TryConvertingTo<double>(KFTypeRef object, double fallback) {
    double value = 0;
    return RV_TValueConverter::object_doubleValue(object, &value) ? value : fallback;
}

template <> QOPoint TryConvertingTo<QOPoint>(KFTypeRef object) {
    QOPoint value;
    RV_TValueConverter::object_pointValue(object, &value);
    return value;
}

template <> QORect TryConvertingTo<QORect>(KFTypeRef object) {
    QORect value;
    RV_TValueConverter::object_rectValue(object, &value);
    return value;
}

template <> QOString* TryConvertingTo<QOString*>(KFTypeRef object) {
    TString text = TryConvertingTo<TString>(object);
    // Kept alive past the value's end by the current autorelease scope.
    return static_cast<QOString*>(QOObjectOf(KFRetain(text.StringRef()))->autorelease());
}

template <> TString TryConvertingTo<TString>(KFTypeRef object) {
    TString text;
    RV_TValueConverter::object_stringValue(object, &text);
    return text;
}

uint32_t TryConvertingToFourCharCode(KFTypeRef object) {
    uint32_t code = 0;
    RV_TValueConverter::object_fourCharCodeValue(object, &code);
    return code;
}

// ---------------------------------------------------------------------------------------------
// Box and Unbox

QOBoolean* Box(bool value) {
    return QOBoolean::From(value);
}

QOString* Box(const QOPoint& value) {
    return QOStringFromPoint(value);
}

QOString* Box(const QORect& value) {
    return QOStringFromRect(value);
}

TString BoxFourCharCode(uint32_t code) {
    return TString(OSTypeAsString(code).c_str());
}

template <> bool Unbox<bool>(KFTypeRef object) {
    const QONumber* number = NumberOf(object);
    return number && number->boolValue();
}

template <> long Unbox<long>(KFTypeRef object) {
    const QONumber* number = NumberOf(object);
    return number ? number->integerValue() : 0;
}

template <> unsigned long Unbox<unsigned long>(KFTypeRef object) {
    const QONumber* number = NumberOf(object);
    return number ? (unsigned long)(number->unsignedLongLongValue()) : 0;
}

template <> double Unbox<double>(KFTypeRef object) {
    const QONumber* number = NumberOf(object);
    return number ? number->doubleValue() : 0;
}

template <> float Unbox<float>(KFTypeRef object) {
    const QONumber* number = NumberOf(object);
    return number ? number->floatValue() : 0;
}

template <> long long Unbox<long long>(KFTypeRef object) {
    const QONumber* number = NumberOf(object);
    return number ? (long long)(number->unsignedLongLongValue()) : 0;
}

template <> QOPoint Unbox<QOPoint>(KFTypeRef object) {
    return QOPointFromString(StringOf(object));
}

template <> QORect Unbox<QORect>(KFTypeRef object) {
    return QORectFromString(StringOf(object));
}

template <> QOString* Unbox<QOString*>(KFTypeRef object) {
    return const_cast<QOString*>(StringOf(object));
}

template <> QOImage* Unbox<QOImage*>(KFTypeRef object) {
    return qo_cast<QOImage>(object);
}

template <> TString Unbox<TString>(KFTypeRef object) {
    return TString(StringOf(object));
}

template <> bool Unbox<bool>(KFTypeRef object, bool fallback) {
    return object ? Unbox<bool>(object) : fallback;
}

template <> long Unbox<long>(KFTypeRef object, long fallback) {
    return object ? Unbox<long>(object) : fallback;
}

template <> double Unbox<double>(KFTypeRef object, double fallback) {
    return object ? Unbox<double>(object) : fallback;
}

template <> long long Unbox<long long>(KFTypeRef object, long long fallback) {
    return object ? Unbox<long long>(object) : fallback;
}

template <> TString Unbox<TString>(KFTypeRef object, TString fallback) {
    return object ? Unbox<TString>(object) : std::move(fallback);
}
