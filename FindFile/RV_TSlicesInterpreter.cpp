#include "FindFile/RV_TSlicesInterpreter.h"

#include "FindFile/Slices/RV_TMDUserSearch.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Metadata/MDQueries.h"
#include "Platform/Metadata/MDSchema.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QOLog.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Text/QOCalendar.h"
#include "Platform/Toolkit/QOControl.h"
#include "Platform/Toolkit/QOLabelView.h"
#include "Platform/Types/QOTypeRegistry.h"
#include "Shared/Casts.h"
#include "Shared/TBaseFormatter.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/Tavin/RV_QOLabelViewAdditions.h"

#include <unicode/uchar.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// The display keys of the criterion codes; value fields and separators have none.
struct CodeKey {
    int32_t code;
    const char* key;
};
constexpr CodeKey kCriterionDisplayKeys[] = {
    {100, "contains"},
    {101, "begins with"},
    {102, "ends with"},
    {103, "is"},
    {105, "is not"},
    {120, "matches"},
    {200, "contains"},
    {300, "is"},
    {400, "any"},
    {401, "executables"},
    {402, "contacts"},
    {403, "documents"},
    {404, "messages"},
    {405, "events"},
    {406, "folders"},
    {407, "fonts"},
    {408, "images"},
    {409, "music"},
    {410, "PDF"},
    {411, "presentations"},
    {412, "settings panes"},
    {413, "text"},
    {414, "to do"},
    {415, "movies"},
    {416, "web pages"},
    {417, "other"},
    {418, "applications"},
    {419, "archives"},
    {500, "all"},
    {502, "JPEG"},
    {503, "TIFF"},
    {504, "GIF"},
    {505, "PNG"},
    {506, "BMP"},
    {507, "HEIC"},
    {600, "all"},
    {602, "plain text"},
    {603, "rich text"},
    {604, "HTML"},
    {605, "XML"},
    {606, "source code"},
    {700, "all"},
    {702, "MP3"},
    {703, "AAC"},
    {704, "purchased"},
    {800, "is"},
    {801, "within last"},
    {802, "exactly"},
    {803, "before"},
    {804, "after"},
    {805, "today"},
    {806, "yesterday"},
    {807, "this week"},
    {808, "this month"},
    {809, "this year"},
    {901, "days"},
    {902, "weeks"},
    {903, "months"},
    {904, "years"},
    {1100, "equals"},
    {1101, "is less than"},
    {1102, "is greater than"},
    {1103, "is not"},
    {1200, "any"},
    {1201, "yes"},
    {1202, "no"},
    {1220, "YES"},
    {1221, "NO"},
    {1230, "YES"},
    {1231, "NO"},
    {1600, "equals"},
    {1601, "is less than"},
    {1602, "is greater than"},
    {1603, "is not"},
    {1606, "KB"},
    {1607, "MB"},
    {1608, "GB"},
    {1700, "equals"},
    {1701, "is less than"},
    {1702, "is greater than"},
    {1703, "is not"},
    {1711, "hours"},
    {1713, "minutes"},
    {1715, "seconds"},
    {1800, "visible items"},
    {1801, "invisible items"},
    {1802, "visible or invisible"},
    {1900, "is"},
    {20000, "of the following are true"},
};

TAutoRef<KFNumberRef> Int32Number(int32_t value) {
    return TAutoRef<KFNumberRef>(KFNumberCreate(kKFNumberSInt32Type, &value));
}

TAutoRef<KFNumberRef> Int16Number(int16_t value) {
    return TAutoRef<KFNumberRef>(KFNumberCreate(kKFNumberSInt16Type, &value));
}

TAutoRef<KFArrayRef> ArrayOf(const std::vector<KFTypeRef>& values) {
    return TAutoRef<KFArrayRef>(KFArrayCreate(values.data(), static_cast<KFIndex>(values.size())));
}

TString DisplayValue(KFTypeRef criterion) {
    return RV_TSearchCriteriaViewController::displayValueForCriterion(criterion);
}

// A row of the criteria and display values, of a type, with sub-rows (none for a simple row).
TRef<KFDictionaryRef> MakeRow(const std::vector<KFTypeRef>& criteria,
                              const std::vector<KFTypeRef>& displayValues, int32_t rowType,
                              const std::vector<KFTypeRef>& subrows) {
    TAutoRef<KFMutableDictionaryRef> row(KFDictionaryCreateMutable(4));
    KFDictionarySetValue(row.get(), KFSTR("criteria"), ArrayOf(criteria).get());
    KFDictionarySetValue(row.get(), KFSTR("displayValues"), ArrayOf(displayValues).get());
    KFDictionarySetValue(row.get(), KFSTR("rowType"), Int32Number(rowType).get());
    KFDictionarySetValue(row.get(), KFSTR("subrows"), ArrayOf(subrows).get());
    return TRef<KFDictionaryRef>(row.get());
}

} // namespace

TString QuoteForGlimra(const TString& text) {
    TAutoRef<KFStringRef> escaped(MDQueryCreateEscapedString(text.StringRef()));
    return escaped ? TString(escaped.get()) : TString();
}

TString RV_TSearchCriteriaViewController::displayValueForCriterion(KFTypeRef criterion) {
    if (KFStringRef attribute = cf_cast<KFStringRef>(criterion)) return TString(attribute);
    KFNumberRef number = cf_cast<KFNumberRef>(criterion);
    if (!number) return TString();
    int32_t code = 0;
    KFNumberGetValue(number, kKFNumberSInt32Type, &code);
    for (const CodeKey& entry : kCriterionDisplayKeys)
        if (entry.code == code) return TString(entry.key);
    return TString();
}

TRef<KFDictionaryRef> RV_TSearchCriteriaViewController::tagNameMatchSlice(const TString& tagName) {
    const TAutoRef<KFNumberRef> is = Int32Number(103);
    const TAutoRef<KFNumberRef> text = Int32Number(104);
    const TString attributeShown = DisplayValue(kMDItemUserTags);
    const TString isShown = DisplayValue(is.get());
    return MakeRow({kMDItemUserTags, is.get(), text.get()},
                   {attributeShown.StringRef(), isShown.StringRef(), tagName.StringRef()}, 0, {});
}

TRef<KFDictionaryRef> RV_TSearchCriteriaViewController::labelMatchSlice(int16_t label) {
    const TAutoRef<KFNumberRef> picker = Int32Number(1400);
    const TAutoRef<KFNumberRef> labelNumber = Int16Number(label);
    const TString labelShown = DisplayValue(kMDItemFSLabel);
    const TRef<KFDictionaryRef> labelRow =
        MakeRow({kMDItemFSLabel, picker.get()}, {labelShown.StringRef(), labelNumber.get()}, 0, {});

    const TAutoRef<KFNumberRef> isNot = Int32Number(105);
    const TAutoRef<KFNumberRef> text = Int32Number(104);
    const TString tagsShown = DisplayValue(kMDItemUserTags);
    const TString isNotShown = DisplayValue(isNot.get());
    const TRef<KFDictionaryRef> noTagsRow =
        MakeRow({kMDItemUserTags, isNot.get(), text.get()},
                {tagsShown.StringRef(), isNotShown.StringRef(), KFSTR("")}, 0, {});

    const KFStringRef all = KFSTR("com_meridane_CompoundSliceAll");
    const TAutoRef<KFNumberRef> following = Int32Number(20000);
    const TString allShown = DisplayValue(all);
    const TString followingShown = DisplayValue(following.get());
    return MakeRow({all, following.get()}, {allShown.StringRef(), followingShown.StringRef()}, 1,
                   {labelRow.get(), noTagsRow.get()});
}

TRef<KFArrayRef> RV_TSearchCriteriaViewController::slicesForTag_andLabel(const TString& tagName,
                                                                         int16_t label) {
    TRef<KFDictionaryRef> first = tagNameMatchSlice(tagName);
    if (label != 0) {
        const TRef<KFDictionaryRef> labelRow = labelMatchSlice(label);
        const KFStringRef any = KFSTR("com_meridane_CompoundSliceAny");
        const TAutoRef<KFNumberRef> following = Int32Number(20000);
        const TString anyShown = DisplayValue(any);
        const TString followingShown = DisplayValue(following.get());
        first = MakeRow({any, following.get()}, {anyShown.StringRef(), followingShown.StringRef()}, 1,
                        {first.get(), labelRow.get()});
    }
    const KFStringRef systemFiles = KFSTR("com_meridane_SearchSystemFilesAttribute");
    const TAutoRef<KFNumberRef> yes = Int32Number(1220);
    const TString systemShown = DisplayValue(systemFiles);
    const TString yesShown = DisplayValue(yes.get());
    const TRef<KFDictionaryRef> second =
        MakeRow({systemFiles, yes.get()}, {systemShown.StringRef(), yesShown.StringRef()}, 0, {});
    TAutoRef<KFArrayRef> rows = ArrayOf({first.get(), second.get()});
    return TRef<KFArrayRef>(rows.get());
}

TRef<KFArrayRef> RV_TSlicesInterpreter::slicesForTag_andLabel(const TString& tagName, int16_t label) {
    return RV_TSearchCriteriaViewController::slicesForTag_andLabel(tagName, label);
}

// -- Kinds.

KFDictionaryRef CachedGroupNameToQueryDict() {
    static std::once_flag sOnce;
    static KFDictionaryRef sGroups = nullptr;
    std::call_once(sOnce, [] {
        static const char* const kNames[] = {
            "MESSAGES", "CONTACT",      "SYSTEM_PREFS", "FONTS",        "BOOKMARKS", "EVENT_TODO",
            "MOVIES",   "APPLICATIONS", "DIRECTORIES",  "MUSIC",        "PDF",       "PRESENTATIONS",
            "IMAGES",   "DOCUMENTS",    "SOURCE",       "SPREADSHEETS", "OTHER"};
        QOAutoreleasePool pool;
        KFMutableDictionaryRef groups = KFDictionaryCreateMutable(17);
        int id = 1;
        for (const char* name : kNames) {
            const std::string clause = "_kMDItemGroupId = " + std::to_string(id++);
            KFDictionarySetValue(groups, TString(name).StringRef(), TString(clause.c_str()).StringRef());
        }
        KFDictionaryRef frozen = KFDictionaryCreateCopy(groups);
        KFRelease(groups);
        // Kept for the life of the process, read during its exit too.
        frozen->makeImmortal();
        sGroups = frozen;
    });
    return sGroups;
}

// -- Numbers, names and types in query text.

TString StringForGlimra(double d) {
    char buffer[400];
    if (d >= -2147483648.0 && d <= 2147483647.0 && d == double(int32_t(d))) {
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, int32_t(d)).ptr;
        return TString(buffer, static_cast<unsigned long>(end - buffer));
    }
    // The fixed form with six decimals ("%lf"), written without regard to the locale: a decimal
    // comma would end the number in the query.
    if (std::isnan(d)) return TString("nan");
    if (std::isinf(d)) return TString(d < 0 ? "-inf" : "inf");
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed, 6);
    return TString(buffer, static_cast<unsigned long>(result.ptr - buffer));
}

TString StringForGlimra(KFNumberRef number) {
    const QONumber* value = number;
    return StringForGlimra(value ? value->doubleValue() : 0.0);
}

namespace {

constexpr const char* kSlicesPseudoAttributes[] = {
    "com_meridane_RawQueryAttribute",          "com_meridane_UserSearchStringAttribute",
    "com_meridane_FileExtensionAttribute",     "com_meridane_SearchSystemFilesAttribute",
    "com_meridane_SearchGlimraItemsAttribute", "com_meridane_CompoundSliceAll",
    "com_meridane_CompoundSliceAny",           "com_meridane_CompoundSliceNone"};

bool IsSlicesIdentifier(std::u16string_view text) {
    if (text.empty()) return false;
    const auto start = [](char16_t c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
    };
    if (!start(text[0])) return false;
    for (const char16_t c : text)
        if (!start(c) && !(c >= u'0' && c <= u'9')) return false;
    return true;
}

} // namespace

bool IsQueryAttributeName(KFStringRef name) {
    if (!name) return false;
    // Every name of the schema and every pseudo-attribute is a plain identifier as well, so the
    // form alone decides; the query's own words stay out.
    const std::u16string_view text = name->view();
    if (!IsSlicesIdentifier(text)) return false;
    return text != u"InRange" && text != u"true" && text != u"false";
}

bool IsQueryTypeIdentifier(KFStringRef type) {
    if (!type || type->length() == 0 || type->length() > 255) return false;
    const std::u16string_view text = type->view();
    const auto alnum = [](char16_t c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
    };
    // An identifier begins with a letter: a leading digit would be read by the engine as a number.
    if (!((text[0] >= u'A' && text[0] <= u'Z') || (text[0] >= u'a' && text[0] <= u'z'))) return false;
    for (const char16_t c : text)
        if (!alnum(c) && c != u'.' && c != u'-' && c != u'_' && c != u'+') return false;
    // A leading digit run the engine would read as a number is no identifier.
    std::string ascii(text.begin(), text.end());
    char* end = nullptr;
    (void)std::strtod(ascii.c_str(), &end);
    return !(end && *end == '\0');
}

// -- The interpreter.

QO_DEFINE_CLASS(RV_TSlicesInterpreter, QOObject)
QO_END_CLASS

RV_TSlicesInterpreter* RV_TSlicesInterpreter::init() {
    return this;
}

RV_TSlicesInterpreter* RV_TSlicesInterpreter::sharedSlicesInterpreter() {
    // Main thread only: the one weak reference is read and replaced without a lock.
    static TQOWeakPtr<RV_TSlicesInterpreter>* const sShared = new TQOWeakPtr<RV_TSlicesInterpreter>;
    if (RV_TSlicesInterpreter* shared = sShared->Lock()) return shared;
    RV_TSlicesInterpreter* made = (new RV_TSlicesInterpreter)->init();
    sShared->ConfigureWeakObject(made);
    made->autorelease();
    return made;
}

TRef<KFDictionaryRef> RV_TSlicesInterpreter::sliceForRawQueryString(const TString& rawQuery) {
    return RV_TSearchCriteriaViewController::sliceForRawQueryString(rawQuery);
}

namespace {

KFStringRef PartString(KFDictionaryRef parts, KFStringRef key) {
    return cf_cast<KFStringRef>(KFDictionaryGetValue(parts, key));
}

KFNumberRef PartNumber(KFDictionaryRef parts, KFStringRef key) {
    return cf_cast<KFNumberRef>(KFDictionaryGetValue(parts, key));
}

bool PartIs(KFDictionaryRef parts, KFStringRef key, std::u16string_view value) {
    KFStringRef text = PartString(parts, key);
    return text && text->view() == value;
}

void SetPart(KFMutableDictionaryRef parts, KFStringRef key, KFTypeRef value) {
    KFDictionarySetValue(parts, key, value);
}

void SetPartDouble(KFMutableDictionaryRef parts, KFStringRef key, double value) {
    TAutoRef<KFNumberRef> number(KFNumberCreate(kKFNumberDoubleType, &value));
    KFDictionarySetValue(parts, key, number.get());
}

void SetPartInt64(KFMutableDictionaryRef parts, KFStringRef key, int64_t value) {
    TAutoRef<KFNumberRef> number(KFNumberCreate(kKFNumberSInt64Type, &value));
    KFDictionarySetValue(parts, key, number.get());
}

// A display value as text: a string as it is, else the string value of a number or a control.
TString SlicesTextOf(KFTypeRef value) {
    if (KFStringRef text = cf_cast<KFStringRef>(value)) return TString(text);
    QOObject* object = const_cast<QOObject*>(value);
    if (QONumber* number = qo_cast<QONumber>(object)) return TString(number->stringValue());
    if (QOControl* control = qo_cast<QOControl>(object)) return TString(control->stringValue());
    return TString();
}

// The text without the white space and line ends around it.
TString SlicesTrimmed(const TString& text) {
    KFStringRef string = text.StringRef();
    if (!string) return text;
    const std::u16string_view units = string->view();
    size_t start = 0, end = units.size();
    while (start < end && u_isUWhiteSpace(units[start]))
        ++start;
    while (end > start && u_isUWhiteSpace(units[end - 1]))
        --end;
    if (start == 0 && end == units.size()) return text;
    return TString(
        TAutoRef<KFStringRef>(QOString::newWithU16String(std::u16string(units.substr(start, end - start))))
            .get());
}

void ApplyText(KFTypeRef value, KFMutableDictionaryRef parts) {
    TString text = SlicesTextOf(value);
    const TString trimmed = SlicesTrimmed(text);
    if (PartIs(parts, KFSTR("FIELD"), u"com_meridane_RawQueryAttribute")) {
        if (trimmed.Length()) SetPart(parts, KFSTR("PREDICATE"), trimmed.StringRef());
        return;
    }
    if (PartIs(parts, KFSTR("OP"), u"EQUALS") || PartIs(parts, KFSTR("OP"), u"NOT_EQUALS")) {
        if (trimmed.Length()) SetPart(parts, KFSTR("PATTERN"), trimmed.StringRef());
        return;
    }
    if (text.Length()) SetPart(parts, KFSTR("PATTERN"), text.StringRef());
}

void ApplyDate(KFTypeRef value, KFMutableDictionaryRef parts) {
    KFDateRef date = cf_cast<KFDateRef>(value);
    TRef<KFTypeRef> held;
    if (!date) {
        if (QOControl* control = qo_cast<QOControl>(const_cast<QOObject*>(value))) {
            held = TRef<KFTypeRef>(control->objectValue());
            date = cf_cast<KFDateRef>(held.get());
        }
    }
    if (!date) return;
    const KFAbsoluteTime low = KFDateGetAbsoluteTime(date);
    if (!std::isfinite(low)) return;
    QOGregorianUnits oneDay;
    oneDay.days = 1;
    SetPartDouble(parts, KFSTR("RANGE_LOW"), low);
    SetPartDouble(parts, KFSTR("RANGE_HIGH"), QOAbsoluteTimeAddGregorianUnits(low, oneDay));
}

void ApplyNumber(KFTypeRef value, double factor, KFMutableDictionaryRef parts) {
    const TString text = SlicesTrimmed(SlicesTextOf(value));
    if (!text.Length()) return;
    double number = 0;
    if (TAsNumber::FormatAsDouble(text, number) <= 0) return;
    KFNumberRef present = PartNumber(parts, KFSTR("NUMBER"));
    const double base = present ? present->doubleValue() : 0.0;
    SetPartDouble(parts, KFSTR("NUMBER"), base + number * factor);
}

// The leading integer of a count as typed (0 when there is none).
long long LeadingInteger(const TString& text) {
    std::string s(text.c_str());
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long long n = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        if (n > 100000000000LL) break;
        n = n * 10 + (s[i] - '0');
    }
    return negative ? -n : n;
}

void ApplyLabel(KFTypeRef value, KFMutableDictionaryRef parts) {
    int64_t label = std::numeric_limits<int64_t>::max();
    QOObject* object = const_cast<QOObject*>(value);
    if (QOLabelView* picker = qo_cast<QOLabelView>(object)) {
        label = labelValueRE_RV(picker);
    } else if (QONumber* number = qo_cast<QONumber>(object)) {
        label = number->longLongValue();
    } else if (QOControl* control = qo_cast<QOControl>(object)) {
        label = control->integerValue();
    } else if (KFStringRef text = cf_cast<KFStringRef>(value)) {
        label = LeadingInteger(TString(text));
    }
    if (label == std::numeric_limits<int64_t>::max()) return;
    SetPartInt64(parts, KFSTR("NUMBER"), label);
    SetPart(parts, KFSTR("OP"), KFSTR("NUM_EQUALS"));
}

void MultiplyNumber(KFMutableDictionaryRef parts, double factor) {
    if (KFNumberRef present = PartNumber(parts, KFSTR("NUMBER")))
        SetPartDouble(parts, KFSTR("NUMBER"), present->doubleValue() * factor);
}

void ApplyRange(KFMutableDictionaryRef parts, KFStringRef low, KFStringRef high) {
    SetPart(parts, KFSTR("OP"), KFSTR("INRANGE"));
    SetPart(parts, KFSTR("RANGE_LOW"), low);
    SetPart(parts, KFSTR("RANGE_HIGH"), high);
}

void SetPredicate(KFMutableDictionaryRef parts, const TString& clause) {
    SetPart(parts, KFSTR("PREDICATE"), clause.StringRef());
}

void SetFlag(KFMutableDictionaryRef parts, KFStringRef key, bool value) {
    SetPart(parts, key, value ? kKFBooleanTrue : kKFBooleanFalse);
}

void ApplyCode(int32_t code, KFTypeRef value, KFMutableDictionaryRef parts) {
    using C = RV_TSearchCriteriaViewController;
    const KFStringRef OP = KFSTR("OP");
    const KFStringRef PATTERN = KFSTR("PATTERN");
    switch (code) {
    case 100:
        SetPart(parts, OP, KFSTR("OP_CONTAINS"));
        break;
    case 101:
        SetPart(parts, OP, KFSTR("OP_BEGINS_WITH"));
        break;
    case 102:
        SetPart(parts, OP, KFSTR("OP_ENDS_WITH"));
        break;
    case 103:
    case 300:
        SetPart(parts, OP, KFSTR("EQUALS"));
        break;
    case 104:
    case 1901:
        ApplyText(value, parts);
        break;
    case 105:
        SetPart(parts, OP, KFSTR("NOT_EQUALS"));
        break;
    case 120:
    case 200:
    case 417:
        SetPart(parts, OP, KFSTR("OP_MATCH_WORD_PREFIX"));
        break;
    case 401:
        SetPredicate(parts, C::queryStringForExecutables());
        break;
    case 402:
        SetPredicate(parts, C::queryStringForContacts());
        break;
    case 403:
        SetPredicate(parts, C::queryStringForDocuments());
        break;
    case 404:
        SetPredicate(parts, C::queryStringForMessages());
        break;
    case 405:
        SetPredicate(parts, C::queryStringForEvents());
        break;
    case 406:
        SetPredicate(parts, C::queryStringForFolders());
        break;
    case 407:
        SetPredicate(parts, C::queryStringForFonts());
        break;
    case 410:
        SetPredicate(parts, C::queryStringForPDF());
        break;
    case 411:
        SetPredicate(parts, C::queryStringForPresentations());
        break;
    case 412:
        SetPredicate(parts, C::queryStringForSystemPrefs());
        break;
    case 414:
        SetPredicate(parts, C::queryStringForToDo());
        break;
    case 415:
        SetPredicate(parts, C::queryStringForVideo());
        break;
    case 416:
        SetPredicate(parts, C::queryStringForWebPages());
        break;
    case 418:
        SetPredicate(parts, C::queryStringForApplications());
        break;
    case 419:
        SetPredicate(parts, C::queryStringForArchives());
        break;
    case 500:
        SetPredicate(parts, C::queryStringForImages());
        break;
    case 600:
        SetPredicate(parts, C::queryStringForText());
        break;
    case 700:
        SetPredicate(parts, C::queryStringForMusic());
        break;
    case 502:
        SetPart(parts, PATTERN, kQOTypeJPEG);
        break;
    case 503:
        SetPart(parts, PATTERN, kQOTypeTIFF);
        break;
    case 504:
        SetPart(parts, PATTERN, kQOTypeGIF);
        break;
    case 505:
        SetPart(parts, PATTERN, kQOTypePNG);
        break;
    case 506:
        SetPart(parts, PATTERN, kQOTypeBMP);
        break;
    case 507:
        SetPart(parts, PATTERN, KFSTR("public.heic"));
        break;
    case 602:
        SetPart(parts, PATTERN, kQOTypePlainText);
        break;
    case 603:
        SetPart(parts, PATTERN, kQOTypeRTF);
        break;
    case 604:
        SetPart(parts, PATTERN, kQOTypeHTML);
        break;
    case 605:
        SetPart(parts, PATTERN, kQOTypeXML);
        break;
    case 606:
        SetPart(parts, PATTERN, kQOTypeSourceCode);
        break;
    case 702:
        SetPart(parts, PATTERN, kQOTypeMP3);
        break;
    case 703:
        SetPart(parts, PATTERN, kQOTypeMPEG4Audio);
        break;
    case 704:
        SetPart(parts, PATTERN, kQOTypeMeridaneProtectedMPEG4Audio);
        break;
    case 801:
        SetPart(parts, OP, KFSTR("INLAST"));
        break;
    case 802:
        SetPart(parts, OP, KFSTR("INRANGE"));
        break;
    case 803:
    case 1101:
    case 1601:
    case 1701:
        SetPart(parts, OP, KFSTR("LT"));
        break;
    case 804:
    case 1102:
    case 1602:
    case 1702:
        SetPart(parts, OP, KFSTR("GT"));
        break;
    case 805:
        ApplyRange(parts, KFSTR("$time.today"), KFSTR("$time.today(+1)"));
        break;
    case 806:
        ApplyRange(parts, KFSTR("$time.today(-1)"), KFSTR("$time.today"));
        break;
    case 807:
        ApplyRange(parts, KFSTR("$time.this_week"), KFSTR("$time.this_week(+1)"));
        break;
    case 808:
        ApplyRange(parts, KFSTR("$time.this_month"), KFSTR("$time.this_month(+1)"));
        break;
    case 809:
        ApplyRange(parts, KFSTR("$time.this_year"), KFSTR("$time.this_year(+1)"));
        break;
    case 900:
        SetPart(parts, KFSTR("INLAST_NUMBER"), SlicesTextOf(value).StringRef());
        break;
    case 901:
        SetPart(parts, KFSTR("INLAST_UNITS"), KFSTR("UNITS_DAYS"));
        break;
    case 902:
        SetPart(parts, KFSTR("INLAST_UNITS"), KFSTR("UNITS_WEEKS"));
        break;
    case 903:
        SetPart(parts, KFSTR("INLAST_UNITS"), KFSTR("UNITS_MONTHS"));
        break;
    case 904:
        SetPart(parts, KFSTR("INLAST_UNITS"), KFSTR("UNITS_YEARS"));
        break;
    case 1000:
        ApplyDate(value, parts);
        break;
    case 1100:
    case 1600:
    case 1700:
        SetPart(parts, OP, KFSTR("NUM_EQUALS"));
        break;
    case 1103:
    case 1603:
    case 1703:
        SetPart(parts, OP, KFSTR("NUM_NOT_EQUALS"));
        break;
    case 1104:
    case 1604:
    case 1714:
        ApplyNumber(value, 1, parts);
        break;
    case 1710:
        ApplyNumber(value, 3600, parts);
        break;
    case 1712:
        ApplyNumber(value, 60, parts);
        break;
    case 1201:
        SetPart(parts, OP, KFSTR("NUM_EQUALS"));
        SetPartInt64(parts, KFSTR("NUMBER"), 1);
        break;
    case 1202:
        SetPart(parts, OP, KFSTR("NUM_EQUALS"));
        SetPartInt64(parts, KFSTR("NUMBER"), 0);
        break;
    case 1220:
    case 1221:
        SetFlag(parts, KFSTR("SEARCH_SYSTEM_FILES"), code == 1220);
        break;
    case 1230:
    case 1231:
        SetFlag(parts, KFSTR("SEARCH_NON_ROVAN_FILES"), code == 1230);
        break;
    case 1400:
        ApplyLabel(value, parts);
        break;
    case 1606:
        MultiplyNumber(parts, 1000.0);
        break;
    case 1607:
        MultiplyNumber(parts, 1000000.0);
        break;
    case 1608:
        MultiplyNumber(parts, 1000000000.0);
        break;
    case 1800:
        SetPredicate(parts, TString("kMDItemFSInvisible = 0"));
        break;
    case 1801:
        SetPredicate(parts, TString("kMDItemFSInvisible = 1"));
        break;
    case 1802:
        SetPredicate(parts, TString("kMDItemFSInvisible = *"));
        break;
    default:
        break; // 400, 408, 409, 413, separators, 800, 1200, 1500, 1605, units, 1900, 20000, …
    }
}

void ApplyAttribute(KFStringRef criterion, KFMutableDictionaryRef parts) {
    const KFStringRef FIELD = KFSTR("FIELD");
    const std::u16string_view name = criterion->view();
    if (name.substr(0, 13) != u"com_meridane_") {
        if (name == kMDItemKind->view()) {
            SetPart(parts, FIELD, kMDItemContentTypeTree);
        } else if (name == kMDItemFSLabel->view()) {
            SetPart(parts, FIELD, _kMDItemRovanLabel);
        } else {
            SetPart(parts, FIELD, criterion);
        }
        return;
    }
    if (name == u"com_meridane_UserSearchStringAttribute") {
        SetPart(parts, FIELD, KFSTR(""));
        SetPart(parts, KFSTR("OP"), KFSTR("OP_MATCH_WORD_PREFIX"));
    } else if (name == u"com_meridane_FileExtensionAttribute") {
        SetPart(parts, KFSTR("OP"), KFSTR("OP_STRING_EXTENSION"));
        SetPart(parts, FIELD, kMDItemFileName);
    } else if (name == u"com_meridane_RawQueryAttribute") {
        SetPart(parts, FIELD, criterion);
    } else if (name == u"com_meridane_CompoundSliceAll") {
        SetPart(parts, KFSTR("COMPOUND"), KFSTR("COMPOUND_ALL"));
    } else if (name == u"com_meridane_CompoundSliceAny") {
        SetPart(parts, KFSTR("COMPOUND"), KFSTR("COMPOUND_ANY"));
    } else if (name == u"com_meridane_CompoundSliceNone") {
        SetPart(parts, KFSTR("COMPOUND"), KFSTR("COMPOUND_NONE"));
    } else if (name == u"com_meridane_SearchSystemFilesAttribute" ||
               name == u"com_meridane_SearchGlimraItemsAttribute") {
        // The code column sets the flag.
    } else if (name == kMDItemKind->view()) {
        SetPart(parts, FIELD, kMDItemContentTypeTree);
    } else if (name == kMDItemFSLabel->view()) {
        SetPart(parts, FIELD, _kMDItemRovanLabel);
    } else {
        SetPart(parts, FIELD, criterion);
    }
}

void StoreFlag(KFDictionaryRef parts, KFStringRef key, std::optional<bool>* out) {
    if (!out) return;
    if (KFBooleanRef flag = cf_cast<KFBooleanRef>(KFDictionaryGetValue(parts, key))) {
        *out = KFBooleanGetValue(flag);
    } else if (KFNumberRef number = cf_cast<KFNumberRef>(KFDictionaryGetValue(parts, key))) {
        *out = number->doubleValue() != 0;
    }
}

// The text of a number operand, or empty when it cannot stand in a query.
TString NumberOperand(KFTypeRef value) {
    if (KFNumberRef number = cf_cast<KFNumberRef>(value)) {
        if (!std::isfinite(number->doubleValue())) return TString();
        return StringForGlimra(number);
    }
    return TString();
}

TString Joined(const std::vector<TString>& clauses, const char* separator) {
    TString joined;
    for (size_t i = 0; i < clauses.size(); ++i) {
        if (i) joined.Append(separator);
        joined.Append(clauses[i]);
    }
    return joined;
}

TString Wrapped(const char* before, const TString& inner, const char* after) {
    TString out(before);
    out.Append(inner);
    out.Append(after);
    return out;
}

// Query text is assembled in one buffer of units and made a string once.
using SlicesText = std::u16string;

void AppendUnits(SlicesText& out, const char* ascii) {
    while (*ascii)
        out.push_back(char16_t(static_cast<unsigned char>(*ascii++)));
}

void AppendUnits(SlicesText& out, KFStringRef text) {
    if (text) out.append(text->view());
}

TString SlicesString(SlicesText&& units) {
    TAutoRef<KFStringRef> made(QOString::newWithU16String(std::move(units)));
    return TString(made.get());
}

// The text escaped for a quoted value, as QuoteForGlimra escapes it.
void AppendQuoted(SlicesText& out, std::u16string_view text) {
    for (const char16_t unit : text) {
        if (unit == u'\\' || unit == u'"' || unit == u'*') out.push_back(u'\\');
        out.push_back(unit);
    }
}

// `(F op "before VALUE after"mods)`, or for an empty field the any-attribute form on both text
// sources.
TString QuotedForm(KFStringRef field, const char* op, const char* before, std::u16string_view value,
                   const char* after, const char* modifiers) {
    SlicesText out;
    out.reserve(2 * value.size() + 64);
    out.push_back(u'(');
    const auto one = [&](KFStringRef attribute, const char* any) {
        if (attribute)
            AppendUnits(out, attribute);
        else
            AppendUnits(out, any);
        out.push_back(u' ');
        AppendUnits(out, op);
        AppendUnits(out, " \"");
        AppendUnits(out, before);
        AppendQuoted(out, value);
        AppendUnits(out, after);
        out.push_back(u'"');
        AppendUnits(out, modifiers);
    };
    if (field && field->length()) {
        one(field, nullptr);
    } else {
        one(nullptr, "*");
        AppendUnits(out, " || ");
        one(kMDItemTextContent, nullptr);
    }
    out.push_back(u')');
    return SlicesString(std::move(out));
}

const char* InLastUnit(KFStringRef units) {
    if (!units) return nullptr;
    const std::u16string_view u = units->view();
    if (u == u"UNITS_DAYS") return "d";
    if (u == u"UNITS_WEEKS") return "w";
    if (u == u"UNITS_MONTHS") return "M";
    if (u == u"UNITS_YEARS") return "Y";
    return nullptr;
}

// The clause of an operator form on a field (see the interpreter's header).
TString OperatorClause(KFDictionaryRef parts, KFStringRef field) {
    KFStringRef opText = PartString(parts, KFSTR("OP"));
    if (!opText || opText->length() == 0) return TString();
    std::u16string_view op = opText->view();
    const bool named = field && field->length();
    if (named && field->view() == kMDItemFNumber->view()) {
        if (op == u"LT")
            op = u"GT";
        else if (op == u"GT")
            op = u"LT";
    }
    KFStringRef pattern = PartString(parts, KFSTR("PATTERN"));
    const std::u16string_view value = pattern ? pattern->view() : std::u16string_view();

    if (op == u"EQUALS") return pattern ? QuotedForm(field, "=", "", value, "", "cd") : TString();
    if (op == u"NOT_EQUALS") {
        if (pattern) return QuotedForm(field, "!=", "", value, "", "cd");
        if (!named) return TString();
        SlicesText out(u"(");
        AppendUnits(out, field);
        AppendUnits(out, " != \"*\")");
        return SlicesString(std::move(out));
    }
    if (op == u"OP_MATCH_WORD_PREFIX") {
        if (!pattern) return TString();
        TAutoRef<KFStringRef> clause(_MDQueryCreateQueryString(named ? field : nullptr, pattern));
        return clause ? TString(clause.get()) : TString();
    }
    if (op == u"OP_STRING_EXTENSION") {
        if (!pattern) return TString();
        const bool dotted = !value.empty() && value[0] == u'.';
        return QuotedForm(field, "=", dotted ? "*" : "*.", value, "", "c");
    }
    if (op == u"OP_BEGINS_WITH") return pattern ? QuotedForm(field, "=", "", value, "*", "cd") : TString();
    if (op == u"OP_ENDS_WITH") return pattern ? QuotedForm(field, "=", "*", value, "", "cd") : TString();
    if (op == u"OP_CONTAINS") return pattern ? QuotedForm(field, "=", "*", value, "*", "cd") : TString();

    // The remaining forms name an attribute.
    if (!named) return TString();
    if (op == u"INLAST") {
        KFStringRef count = PartString(parts, KFSTR("INLAST_NUMBER"));
        const char* unit = InLastUnit(PartString(parts, KFSTR("INLAST_UNITS")));
        if (!count || count->length() == 0 || !unit) return TString();
        const long long n = LeadingInteger(TString(count));
        // The engine takes offsets of 0 to 1,000,000 units; a count beyond is no search.
        if (n < 0 || n > 1000000) return TString();
        SlicesText out(u"InRange(");
        AppendUnits(out, field);
        AppendUnits(out, ",$time.today(-");
        AppendUnits(out, StringForGlimra(double(n)).StringRef());
        AppendUnits(out, unit);
        AppendUnits(out, "),$time.today(+1d))");
        return SlicesString(std::move(out));
    }
    const auto bound = [&](KFStringRef key) -> TString {
        KFTypeRef value = KFDictionaryGetValue(parts, key);
        if (KFStringRef text = cf_cast<KFStringRef>(value)) return TString(text);
        return NumberOperand(value);
    };
    if (op == u"INRANGE") {
        const TString low = bound(KFSTR("RANGE_LOW"));
        const TString high = bound(KFSTR("RANGE_HIGH"));
        if (!low.Length() || !high.Length()) return TString();
        SlicesText out(u"InRange(");
        AppendUnits(out, field);
        out.push_back(u',');
        AppendUnits(out, low.StringRef());
        out.push_back(u',');
        AppendUnits(out, high.StringRef());
        out.push_back(u')');
        return SlicesString(std::move(out));
    }
    const TString number = NumberOperand(KFDictionaryGetValue(parts, KFSTR("NUMBER")));
    const auto compare = [&](const char* sign, const TString& operand) -> TString {
        if (!operand.Length()) return TString();
        SlicesText out(u"(");
        AppendUnits(out, field);
        AppendUnits(out, sign);
        AppendUnits(out, operand.StringRef());
        out.push_back(u')');
        return SlicesString(std::move(out));
    };
    if (op == u"NUM_EQUALS") return compare(" = ", number);
    if (op == u"NUM_NOT_EQUALS") return compare(" != ", number);
    if (op == u"LT") {
        const TString low = NumberOperand(KFDictionaryGetValue(parts, KFSTR("RANGE_LOW")));
        return compare(" < ", KFDictionaryContainsKey(parts, KFSTR("RANGE_LOW")) ? low : number);
    }
    if (op == u"GT") {
        const TString high = NumberOperand(KFDictionaryGetValue(parts, KFSTR("RANGE_HIGH")));
        return compare(" > ", KFDictionaryContainsKey(parts, KFSTR("RANGE_HIGH")) ? high : number);
    }
    return TString();
}

} // namespace

void RV_TSlicesInterpreter::queryStringDictionaryForCriterion_withDisplayValue_intoDictionary(
    KFTypeRef criterion, KFTypeRef displayValue, KFMutableDictionaryRef parts) const {
    if (!parts) return;
    if (KFNumberRef code = cf_cast<KFNumberRef>(criterion)) {
        const double value = code->doubleValue();
        if (value >= -2147483648.0 && value <= 2147483647.0) ApplyCode(int32_t(value), displayValue, parts);
    } else if (KFStringRef attribute = cf_cast<KFStringRef>(criterion)) {
        ApplyAttribute(attribute, parts);
    }
}

TString RV_TSlicesInterpreter::
    queryStringForParts_searchSystemFiles_fileNameOnly_searchNonRovanFiles_skipOuterParentheses_subRows(
        KFDictionaryRef parts, std::optional<bool>* searchSystemFiles, std::optional<bool>* fileNameOnly,
        std::optional<bool>* searchNonRovanFiles, bool skipOuterParentheses, KFArrayRef subRows,
        int depth) const {
    if (!parts) return TString();
    StoreFlag(parts, KFSTR("SEARCH_SYSTEM_FILES"), searchSystemFiles);
    StoreFlag(parts, KFSTR("FILE_NAME_ONLY"), fileNameOnly);
    StoreFlag(parts, KFSTR("SEARCH_NON_ROVAN_FILES"), searchNonRovanFiles);

    if (KFStringRef compound = PartString(parts, KFSTR("COMPOUND"))) {
        const KFIndex count = subRows ? KFArrayGetCount(subRows) : 0;
        if (count == 0) return TString();
        std::vector<TString> clauses;
        for (KFIndex i = 0; i < count; ++i) {
            TString clause =
                queryDictionaryForRow_searchSystemFiles_fileNameOnly_searchNonRovanFiles_skipOuterParentheses(
                    cf_cast<KFDictionaryRef>(KFArrayGetValueAtIndex(subRows, i)), searchSystemFiles,
                    fileNameOnly, searchNonRovanFiles, count == 1, depth + 1);
            if (clause.Length()) clauses.push_back(std::move(clause));
        }
        if (clauses.empty()) return TString();
        const std::u16string_view kind = compound->view();
        if (kind == u"COMPOUND_ALL") return Wrapped("(", Joined(clauses, " && "), ")");
        if (kind == u"COMPOUND_ANY") return Wrapped("(", Joined(clauses, " || "), ")");
        if (kind == u"COMPOUND_NONE") return Wrapped("(!(", Joined(clauses, " || "), "))");
        return TString();
    }
    if (KFStringRef predicate = PartString(parts, KFSTR("PREDICATE")))
        return skipOuterParentheses ? TString(predicate) : Wrapped("(", TString(predicate), ")");

    KFStringRef field = PartString(parts, KFSTR("FIELD"));
    if (!field) return TString();
    // Stored rows may put any text here: only an attribute name may stand unquoted in the query.
    if (field->length() != 0 && !IsQueryAttributeName(field)) return TString();
    return OperatorClause(parts, field);
}

TString RV_TSlicesInterpreter::
    queryDictionaryForRow_searchSystemFiles_fileNameOnly_searchNonRovanFiles_skipOuterParentheses(
        KFDictionaryRef row, std::optional<bool>* searchSystemFiles, std::optional<bool>* fileNameOnly,
        std::optional<bool>* searchNonRovanFiles, bool skipOuterParentheses, int depth) const {
    if (!row || depth > kMaximumCriteriaNesting) return TString();
    KFArrayRef criteria = cf_cast<KFArrayRef>(KFDictionaryGetValue(row, KFSTR("criteria")));
    KFArrayRef shown = cf_cast<KFArrayRef>(KFDictionaryGetValue(row, KFSTR("displayValues")));
    KFArrayRef subrows = cf_cast<KFArrayRef>(KFDictionaryGetValue(row, KFSTR("subrows")));
    TAutoRef<KFMutableDictionaryRef> parts(KFDictionaryCreateMutable(8));
    if (criteria && shown) {
        const KFIndex count = std::min(KFArrayGetCount(criteria), KFArrayGetCount(shown));
        for (KFIndex i = 0; i < count; ++i)
            queryStringDictionaryForCriterion_withDisplayValue_intoDictionary(
                KFArrayGetValueAtIndex(criteria, i), KFArrayGetValueAtIndex(shown, i), parts.get());
    }
    TString clause =
        queryStringForParts_searchSystemFiles_fileNameOnly_searchNonRovanFiles_skipOuterParentheses_subRows(
            parts.get(), searchSystemFiles, fileNameOnly, searchNonRovanFiles, skipOuterParentheses, subrows,
            depth);
    if (PartIs(parts.get(), KFSTR("FIELD"), kMDItemContentTypeTree->view()) &&
        PartIs(parts.get(), KFSTR("OP"), u"OP_MATCH_WORD_PREFIX")) {
        // The "other" kind with typed text matches the kind's name as well.
        if (!clause.Length()) return TString();
        TAutoRef<KFMutableDictionaryRef> byName(KFDictionaryCreateMutableCopy(0, parts.get()));
        SetPart(byName.get(), KFSTR("FIELD"), kMDItemKind);
        const TString second =
            queryStringForParts_searchSystemFiles_fileNameOnly_searchNonRovanFiles_skipOuterParentheses_subRows(
                byName.get(), searchSystemFiles, fileNameOnly, searchNonRovanFiles, skipOuterParentheses,
                nullptr, depth);
        TString out("((");
        out.Append(clause);
        out.Append(") || (");
        out.Append(second);
        out.Append("))");
        return out;
    }
    return clause;
}

TString RV_TSlicesInterpreter::queryStringForRules_searchSystemFiles_fileNameOnly_searchNonRovanFiles(
    KFArrayRef rules, std::optional<bool>* searchSystemFiles, std::optional<bool>* fileNameOnly,
    std::optional<bool>* searchNonRovanFiles) const {
    const KFIndex count = rules ? KFArrayGetCount(rules) : 0;
    std::vector<TString> clauses;
    clauses.reserve(static_cast<size_t>(count));
    for (KFIndex i = 0; i < count; ++i) {
        TString clause =
            queryDictionaryForRow_searchSystemFiles_fileNameOnly_searchNonRovanFiles_skipOuterParentheses(
                cf_cast<KFDictionaryRef>(KFArrayGetValueAtIndex(rules, i)), searchSystemFiles, fileNameOnly,
                searchNonRovanFiles, count == 1, 0);
        if (clause.Length()) clauses.push_back(std::move(clause));
    }
    if (clauses.empty()) return TString();
    if (clauses.size() == 1) return clauses.front();
    return Wrapped("(", Joined(clauses, " && "), ")");
}

TQORef<RV_TMDUserSearch> RV_TSlicesInterpreter::searchForRules(KFArrayRef rules) const {
    std::optional<bool> systemFiles, nameOnly, nonRovanFiles;
    const TString filter = queryStringForRules_searchSystemFiles_fileNameOnly_searchNonRovanFiles(
        rules, &systemFiles, &nameOnly, &nonRovanFiles);
    TQORef<RV_TMDUserSearch> search = AdoptQORef((new RV_TMDUserSearch)->init());
    const auto boolean = [](const std::optional<bool>& value) -> KFBooleanRef {
        return value ? (*value ? kKFBooleanTrue : kKFBooleanFalse) : nullptr;
    };
    search->setFileNameOnly(boolean(nameOnly));
    search->setSearchSystemFiles(boolean(systemFiles));
    search->setSearchNonRovanFiles(boolean(nonRovanFiles));
    search->setFilter(filter.Length() ? filter.StringRef() : nullptr);
    return search;
}

// -- The whole query of a search.

TString SlicesAppendSearchWhen(int searchWhen, const TString& query) {
    static const char* const kRanges[] = {
        nullptr,
        "$time.today,$time.today(+1)",
        "$time.yesterday,$time.today",
        "$time.this_week,$time.this_week(+1)",
        "$time.this_month,$time.this_month(+1)",
        "$time.this_year,$time.this_year(+1)",
    };
    if (searchWhen == 0) return query;
    if (searchWhen < 0 || searchWhen > 5) {
        char message[128];
        std::snprintf(message, sizeof message, "invalid searchWhen %s %d", "RV_TSlicesInterpreter.cpp",
                      __LINE__);
        QOLogError(QOLogDefault(), message);
        return TString();
    }
    TString out("(");
    out.Append(query);
    out.Append(") && (InRange(");
    out.Append(TString(kMDItemLastUsedDate));
    out.Append(",");
    out.Append(kRanges[searchWhen]);
    out.Append("))");
    return out;
}

TString SlicesSearchQueryString(const TString& criteriaQuery, const TString& fieldQuery, uint32_t scope,
                                bool filteredSavedSearch, KFArrayRef filterContentTypes, int searchWhen) {
    TString query;
    if (criteriaQuery.Length() && (scope == 'SCsf' || !filteredSavedSearch)) {
        query = fieldQuery.Length() ? Wrapped("(", criteriaQuery, ") && (") : criteriaQuery;
        if (fieldQuery.Length()) query.Append(fieldQuery).Append(")");
    } else {
        query = fieldQuery;
    }
    if (!query.Length()) query = criteriaQuery;

    TString restriction;
    const KFIndex typeCount = filterContentTypes ? KFArrayGetCount(filterContentTypes) : 0;
    for (KFIndex i = 0; i < typeCount; ++i) {
        KFStringRef type = cf_cast<KFStringRef>(KFArrayGetValueAtIndex(filterContentTypes, i));
        // Written unquoted: only a type identifier may stand there.
        if (!IsQueryTypeIdentifier(type)) continue;
        if (restriction.Length()) restriction.Append(" || ");
        const TString t(type);
        restriction.Append(TString(kMDItemContentType)).Append(" == ").Append(t).Append(" || ");
        restriction.Append(TString(kMDItemContentTypeTree)).Append(" == ").Append(t);
    }
    if (restriction.Length()) {
        TString combined = Wrapped("(", restriction, ") && (");
        combined.Append(query.Length() ? query : TString("(* = *)")).Append(")");
        query = combined;
    }
    if (!query.Length()) query = TString("(* = *)");
    return SlicesAppendSearchWhen(searchWhen, query);
}
