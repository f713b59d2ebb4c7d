/*
 * Turns search criteria rows into metadata query text. A row pairs criteria, which are attribute
 * names or numeric codes, with display values; ApplyCriterion folds the pairs in column order into
 * a SlicesParts, and AppendPartsClause writes the parts as a clause into one buffer, coming back
 * through AppendRowClause for the sub-rows of a compound. Switches such as searching system files
 * make no text and travel through optional out-parameters. A clause writer that answers false
 * leaves the buffer as it found it, so its caller can drop the separator as well. Further
 * functions build the rows for a tag and join a finished filter with content types and a date
 * range.
 */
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
#include "Platform/Text/QONumberFormatter.h"
#include "Platform/Toolkit/QOControl.h"
#include "Platform/Toolkit/QOLabelView.h"
#include "Platform/Types/QOTypeRegistry.h"
#include "Shared/Casts.h"
#include "Shared/TBaseFormatter.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/Tavin/RV_QOLabelViewAdditions.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace std::string_view_literals;

namespace {

// The display keys of the criterion codes; value fields and separators have none.
struct CodeKey {
    int32_t code;
    const char* key;
};
// Several codes share a text, because the code and not the text carries the meaning: 100 and 200
// both show "contains", but ApplyCode maps 100 to kContains and 200 to kMatchWordPrefix.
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

// Callers keep the result in a named local, because the vectors given to MakeRow hold bare
// references that own nothing.
TAutoRef<KFNumberRef> Int32Number(int32_t value) {
    return TAutoRef<KFNumberRef>(KFNumberCreate(kKFNumberSInt32Type, &value));
}

// Used for a label's display value; ApplyLabel reads it back through its number branch.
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
    // The two arrays run in parallel: AppendRowClause pairs them by index and stops at the end of
    // the shorter one, so a column missing from either is not read.
    KFDictionarySetValue(row.get(), KFSTR("criteria"), ArrayOf(criteria).get());
    KFDictionarySetValue(row.get(), KFSTR("displayValues"), ArrayOf(displayValues).get());
    KFDictionarySetValue(row.get(), KFSTR("rowType"), Int32Number(rowType).get());
    // Written for a simple row too, though AppendRowClause looks at the sub-rows only when a
    // criterion has made the row a compound.
    KFDictionarySetValue(row.get(), KFSTR("subrows"), ArrayOf(subrows).get());
    return TRef<KFDictionaryRef>(row.get());
}

} // namespace

TString QuoteForGlimra(const TString& text) {
    // A null result of the escape becomes the empty string, so a caller cannot tell it from an
    // escaped text of no length.
    TAutoRef<KFStringRef> escaped(MDQueryCreateEscapedString(text.StringRef()));
    return escaped ? TString(escaped.get()) : TString();
}

// An attribute name is its own display value and a code is looked up in the table: 103 gives "is".
// Codes without an entry, such as 104 and 1400, give an empty string; the display value of their
// column is what the user typed or picked.
TString RV_TSearchCriteriaViewController::displayValueForCriterion(KFTypeRef criterion) {
    if (KFStringRef attribute = cf_cast<KFStringRef>(criterion)) return TString(attribute);
    KFNumberRef number = cf_cast<KFNumberRef>(criterion);
    if (!number) return TString();
    // The table has no code 0, so a number that does not convert finds nothing.
    int32_t code = 0;
    KFNumberGetValue(number, kKFNumberSInt32Type, &code);
    for (const CodeKey& entry : kCriterionDisplayKeys)
        if (entry.code == code) return TString(entry.key);
    return TString();
}

// The column order matters when the row is read back: 103 sets kEquals first, and ApplyText trims
// the text of column 104 only because that operator is already there. The tag "Work" on a field F
// becomes (F = "Work"cd).
TRef<KFDictionaryRef> RV_TSearchCriteriaViewController::tagNameMatchSlice(const TString& tagName) {
    const TAutoRef<KFNumberRef> is = Int32Number(103);
    const TAutoRef<KFNumberRef> text = Int32Number(104);
    const TString attributeShown = DisplayValue(kMDItemUserTags);
    const TString isShown = DisplayValue(is.get());
    return MakeRow({kMDItemUserTags, is.get(), text.get()},
                   {attributeShown.StringRef(), isShown.StringRef(), tagName.StringRef()}, 0, {});
}

// A compound of row type 1 whose two sub-rows must both hold: one compares the label number, the
// other puts the "is not" operator on the tags.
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
    // Column 20000 is there for display: ApplyCode has no case for it, and the compound's kind
    // comes from the attribute name alone.
    const TAutoRef<KFNumberRef> following = Int32Number(20000);
    const TString allShown = DisplayValue(all);
    const TString followingShown = DisplayValue(following.get());
    return MakeRow({all, following.get()}, {allShown.StringRef(), followingShown.StringRef()}, 1,
                   {labelRow.get(), noTagsRow.get()});
}

// Gives two top-level rows, the match and the system-files switch. With a label the match is an
// "any" compound of the tag row and the label row; label 0 means no label, and the tag row stands
// alone.
TRef<KFArrayRef> RV_TSearchCriteriaViewController::slicesForTag_andLabel(const TString& tagName,
                                                                         int16_t label) {
    TRef<KFDictionaryRef> first = tagNameMatchSlice(tagName);
    if (label != 0) {
        const TRef<KFDictionaryRef> labelRow = labelMatchSlice(label);
        const KFStringRef any = KFSTR("com_meridane_CompoundSliceAny");
        const TAutoRef<KFNumberRef> following = Int32Number(20000);
        const TString anyShown = DisplayValue(any);
        const TString followingShown = DisplayValue(following.get());
        // The tag row is placed among the sub-rows before the assignment replaces `first` with the
        // compound.
        first = MakeRow({any, following.get()}, {anyShown.StringRef(), followingShown.StringRef()}, 1,
                        {first.get(), labelRow.get()});
    }
    // This row adds no query text. ApplyAttribute leaves the field unset and 1220 sets the switch,
    // so queryStringForRules drops the row from the text and hands the value on through its
    // out-parameter.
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
    // The dictionary is built by the first call, once even if several threads arrive together, and
    // later calls return the same object.
    static std::once_flag sOnce;
    static KFDictionaryRef sGroups = nullptr;
    std::call_once(sOnce, [] {
        // The order is part of the result, since the id is the position counted from one:
        // "MESSAGES" gets _kMDItemGroupId = 1, "PDF" 11 and "OTHER" 17. Inserting or moving a name
        // changes the ids of others.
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
        // Published last, when the copy is complete; a caller waiting in call_once therefore finds
        // a filled dictionary.
        sGroups = frozen;
    });
    return sGroups;
}

// -- Numbers, names and types in query text.

namespace {

// The characters of a number's query text (see StringForGlimra), written without regard to the
// locale: a decimal comma would end the number in the query.
size_t SlicesGlimraChars(double d, char* buffer, size_t size) {
    // The range is tested before the cast because converting a double outside int32_t is
    // undefined; NaN fails the comparisons as well. Whole numbers in range lose their decimals:
    // 5.0 gives "5", while 2.5 gives "2.500000" and 3000000000 gives "3000000000.000000".
    if (d >= -2147483648.0 && d <= 2147483647.0 && d == double(int32_t(d)))
        return size_t(std::to_chars(buffer, buffer + size, int32_t(d)).ptr - buffer);
    // The fixed form with six decimals ("%lf").
    const char* special = std::isnan(d) ? "nan" : std::isinf(d) ? (d < 0 ? "-inf" : "inf") : nullptr;
    if (special) {
        const size_t length = std::strlen(special);
        std::memcpy(buffer, special, length);
        return length;
    }
    // No terminator is written, so the returned length is the one mark of where the number ends.
    return size_t(std::to_chars(buffer, buffer + size, d, std::chars_format::fixed, 6).ptr - buffer);
}

} // namespace

TString StringForGlimra(double d) {
    // The longest fixed form is a sign, 309 digits, a point and six decimals, 317 characters in
    // all, so to_chars cannot run out of room.
    char buffer[400];
    return TString(buffer, static_cast<unsigned long>(SlicesGlimraChars(d, buffer, sizeof buffer)));
}

TString StringForGlimra(KFNumberRef number) {
    const QONumber* value = number;
    // A null number reads as zero and gives "0", not an empty text.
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
    // 1: may begin a name, 2: may follow its first unit.
    static constexpr auto kClasses = [] {
        std::array<uint8_t, 128> classes{};
        // Letters and the underscore carry both bits, 1 + 2 = 3; digits carry just 2. "F1" is
        // therefore a name and "1F" is not.
        for (int c = 'A'; c <= 'Z'; ++c)
            classes[size_t(c)] = 3;
        for (int c = 'a'; c <= 'z'; ++c)
            classes[size_t(c)] = 3;
        classes[size_t('_')] = 3;
        for (int c = '0'; c <= '9'; ++c)
            classes[size_t(c)] = 2;
        return classes;
    }();
    // The bound of 128 is tested before the table is indexed, here and in the loop, so units
    // outside ASCII refuse the name instead of reading past the table.
    if (text[0] >= 128 || !(kClasses[text[0]] & 1)) return false;
    for (const char16_t c : text)
        if (c >= 128 || !kClasses[c]) return false;
    return true;
}

} // namespace

bool IsQueryAttributeName(KFStringRef name) {
    if (!name) return false;
    // Every name of the schema and every pseudo-attribute is a plain identifier as well, so the
    // form alone decides; the query's own words stay out.
    const std::u16string_view text = name->view();
    if (!IsSlicesIdentifier(text)) return false;
    // The comparison is exact: "InRange" is refused as an attribute while "inrange" would pass.
    return text != u"InRange"sv && text != u"true"sv && text != u"false"sv;
}

// Stricter than the attribute test, as dots, dashes and plus signs may stand in a type. A null, an
// empty or a text of more than 255 units is refused before its first unit is read.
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
    // Words made of letters can still be numbers to strtod: "nan" and "infinity" are read to their
    // last character and refused, while "public.png" stops it at once and is accepted. The
    // narrowing to char loses nothing, since the loop above let just ASCII through.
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

// Nothing here keeps the interpreter alive. Calls share one instance while somebody holds it, and
// the next call after its release makes a new one. The weak pointer itself is allocated once and
// not destroyed at exit.
RV_TSlicesInterpreter* RV_TSlicesInterpreter::sharedSlicesInterpreter() {
    // Main thread only: the one weak reference is read and replaced without a lock.
    static TQOWeakPtr<RV_TSlicesInterpreter>* const sShared = new TQOWeakPtr<RV_TSlicesInterpreter>;
    if (RV_TSlicesInterpreter* shared = sShared->Lock()) return shared;
    RV_TSlicesInterpreter* made = (new RV_TSlicesInterpreter)->init();
    sShared->ConfigureWeakObject(made);
    // The reference from `new` goes to the autorelease pool, so a caller that wants the
    // interpreter beyond the pool's life must retain it.
    made->autorelease();
    return made;
}

TRef<KFDictionaryRef> RV_TSlicesInterpreter::sliceForRawQueryString(const TString& rawQuery) {
    return RV_TSearchCriteriaViewController::sliceForRawQueryString(rawQuery);
}

namespace {

// -- The parts of one row.
//
// A row's criteria are read into these fields (the keys of the parts dictionary the interpreter's
// members take: "FIELD", "OP", "PATTERN", …) and its clause is written from them into one buffer.

enum class SlicesOp : uint8_t {
    // No operator criterion has been applied; a row left in this state gives no operator clause.
    kNone,
    kOther, // a text no form knows: no clause
    kEquals,
    kNotEquals,
    kMatchWordPrefix,
    kStringExtension,
    kBeginsWith,
    kEndsWith,
    kContains,
    // The operators above this one take the pattern. kInLast takes a count and a unit, kInRange
    // both bounds, and the rest the number, for which kLT and kGT use a bound when one is present.
    kInLast,
    kInRange,
    kNumEquals,
    kNumNotEquals,
    kLT,
    kGT,
};

// A kind of a row's part and the text that names it in the stored form.
template <class Kind>
struct SlicesName {
    Kind kind;
    const char16_t* name;
};
// These names are the stored form and serve both ways: SlicesKindNamed reads them and
// SlicesSetNamedPart writes them. kNone and kOther have no entry, the first being written as
// nothing and the second as the text kept beside it.
constexpr SlicesName<SlicesOp> kSlicesOpNames[] = {
    {SlicesOp::kEquals, u"EQUALS"},
    {SlicesOp::kNotEquals, u"NOT_EQUALS"},
    {SlicesOp::kMatchWordPrefix, u"OP_MATCH_WORD_PREFIX"},
    {SlicesOp::kStringExtension, u"OP_STRING_EXTENSION"},
    {SlicesOp::kBeginsWith, u"OP_BEGINS_WITH"},
    {SlicesOp::kEndsWith, u"OP_ENDS_WITH"},
    {SlicesOp::kContains, u"OP_CONTAINS"},
    {SlicesOp::kInLast, u"INLAST"},
    {SlicesOp::kInRange, u"INRANGE"},
    {SlicesOp::kNumEquals, u"NUM_EQUALS"},
    {SlicesOp::kNumNotEquals, u"NUM_NOT_EQUALS"},
    {SlicesOp::kLT, u"LT"},
    {SlicesOp::kGT, u"GT"},
};

// kNone says that the row is no compound; kNoneOf is the compound whose sub-rows must all fail.
enum class SlicesCompound : uint8_t { kNone, kOther, kAll, kAny, kNoneOf };

constexpr SlicesName<SlicesCompound> kSlicesCompoundNames[] = {
    {SlicesCompound::kAll, u"COMPOUND_ALL"},
    {SlicesCompound::kAny, u"COMPOUND_ANY"},
    {SlicesCompound::kNoneOf, u"COMPOUND_NONE"},
};

// A range bound: a `$time` form, a number, or a value of another kind (no operand).
struct SlicesBound {
    // kAbsent and kUnusable lead to different results: without a bound kLT and kGT fall back to
    // the row's number, whereas an unusable bound makes them give no clause.
    enum Kind : uint8_t { kAbsent, kText, kNumber, kUnusable } kind = kAbsent;
    KFStringRef text = nullptr; // borrowed: a constant or the parts dictionary's
    double number = 0;

    void setText(KFStringRef t) {
        kind = kText;
        text = t;
    }
    // `kind` decides which member counts; the other may still hold an earlier value.
    void setNumber(double n) {
        kind = kNumber;
        number = n;
    }
};

// The texts are borrowed from the row, the dictionary or constants, which outlive the parts; a
// text made here (trimmed, or the string of a number) is held by the parts.
struct SlicesParts {
    KFStringRef field = nullptr;
    SlicesOp op = SlicesOp::kNone;
    // Filled for any operator text read from a dictionary, but written back only while `op` is
    // kOther.
    KFStringRef otherOp = nullptr; // the text of kOther
    KFStringRef pattern = nullptr;
    KFStringRef predicate = nullptr;
    SlicesCompound compound = SlicesCompound::kNone;
    KFStringRef otherCompound = nullptr; // the text of kOther
    // Tells an operand of 0, as code 1202 sets it, from a row without a number.
    bool hasNumber = false;
    double number = 0;
    SlicesBound low, high;
    // Stays text until the clause is written, where LeadingInteger reads the count.
    KFStringRef inLastNumber = nullptr;
    KFStringRef inLastUnits = nullptr;
    // Three states: no value means that the row does not mention the switch, and StoreFlag then
    // leaves the caller's setting alone.
    std::optional<bool> systemFiles, fileNameOnly, nonRovanFiles;
    // `pattern`, `predicate` and `inLastNumber` may point into these, so a holder is refilled
    // together with its pointer, through SlicesHold or SlicesAdopt.
    std::optional<TString> patternHeld, predicateHeld, inLastNumberHeld;

    bool fieldIs(std::u16string_view name) const { return field && field->view() == name; }
    void setNumber(double n) {
        hasNumber = true;
        number = n;
    }
};

// Keeps a text in the holder and answers it.
KFStringRef SlicesHold(std::optional<TString>& holder, TString&& text) {
    // The holder gives up its earlier text here; a pointer taken from it before must not be used
    // afterwards.
    holder = std::move(text);
    return holder->StringRef();
}

// -- Between the parts and their dictionary.

KFStringRef SlicesPartString(KFDictionaryRef parts, const char* key) {
    return cf_cast<KFStringRef>(KFDictionaryGetValue(parts, TString(key).StringRef()));
}

// Takes a boolean or a number, where 0 is false and 2 is true. A missing key or a value of another
// type gives no value, which is not the same as false.
std::optional<bool> SlicesPartFlag(KFDictionaryRef parts, const char* key) {
    KFTypeRef value = KFDictionaryGetValue(parts, TString(key).StringRef());
    if (KFBooleanRef flag = cf_cast<KFBooleanRef>(value)) return KFBooleanGetValue(flag);
    if (KFNumberRef number = cf_cast<KFNumberRef>(value)) return number->doubleValue() != 0;
    return std::nullopt;
}

SlicesBound SlicesPartBound(KFDictionaryRef parts, const char* key) {
    SlicesBound bound;
    const TString name(key);
    // Presence is tested apart from the value, because a bound that is there but neither text nor
    // number has to become kUnusable, not kAbsent.
    if (!KFDictionaryContainsKey(parts, name.StringRef())) return bound;
    KFTypeRef value = KFDictionaryGetValue(parts, name.StringRef());
    if (KFStringRef text = cf_cast<KFStringRef>(value))
        bound.setText(text);
    else if (KFNumberRef number = cf_cast<KFNumberRef>(value))
        bound.setNumber(number->doubleValue());
    else
        bound.kind = SlicesBound::kUnusable;
    return bound;
}

// The kind a part's text names in the table; kOther for a text the table does not name.
template <class Kind, size_t N>
Kind SlicesKindNamed(KFStringRef text, const SlicesName<Kind> (&table)[N]) {
    // Matches the exact spelling, case included. `text` must not be null; both callers test that
    // first.
    for (const SlicesName<Kind>& entry : table)
        if (text->view() == entry.name) return entry.kind;
    return Kind::kOther;
}

SlicesParts SlicesPartsFromDictionary(KFDictionaryRef dictionary) {
    SlicesParts p;
    if (!dictionary) return p;
    p.field = SlicesPartString(dictionary, "FIELD");
    // An operator text of no length counts as none.
    if (KFStringRef op = SlicesPartString(dictionary, "OP"); op && op->length()) {
        p.op = SlicesKindNamed(op, kSlicesOpNames);
        p.otherOp = op;
    }
    p.pattern = SlicesPartString(dictionary, "PATTERN");
    p.predicate = SlicesPartString(dictionary, "PREDICATE");
    // Any text here makes the parts a compound, even one the table does not name: that becomes
    // kOther, which reads the switches of the sub-rows and gives no clause.
    if (KFStringRef compound = SlicesPartString(dictionary, "COMPOUND")) {
        p.compound = SlicesKindNamed(compound, kSlicesCompoundNames);
        p.otherCompound = compound;
    }
    if (KFNumberRef number = cf_cast<KFNumberRef>(KFDictionaryGetValue(dictionary, KFSTR("NUMBER"))))
        p.setNumber(number->doubleValue());
    p.low = SlicesPartBound(dictionary, "RANGE_LOW");
    p.high = SlicesPartBound(dictionary, "RANGE_HIGH");
    p.inLastNumber = SlicesPartString(dictionary, "INLAST_NUMBER");
    p.inLastUnits = SlicesPartString(dictionary, "INLAST_UNITS");
    p.systemFiles = SlicesPartFlag(dictionary, "SEARCH_SYSTEM_FILES");
    p.fileNameOnly = SlicesPartFlag(dictionary, "FILE_NAME_ONLY");
    p.nonRovanFiles = SlicesPartFlag(dictionary, "SEARCH_NON_ROVAN_FILES");
    return p;
}

void SlicesSetPart(KFMutableDictionaryRef dictionary, const char* key, KFTypeRef value) {
    KFDictionarySetValue(dictionary, TString(key).StringRef(), value);
}

void SlicesSetPartNumber(KFMutableDictionaryRef dictionary, const char* key, double value) {
    TAutoRef<KFNumberRef> number(KFNumberCreate(kKFNumberDoubleType, &value));
    SlicesSetPart(dictionary, key, number.get());
}

void SlicesSetPartBound(KFMutableDictionaryRef dictionary, const char* key, const SlicesBound& bound) {
    // kAbsent and kUnusable write nothing, so a value that was unusable stays in the dictionary as
    // it was.
    if (bound.kind == SlicesBound::kText) SlicesSetPart(dictionary, key, bound.text);
    if (bound.kind == SlicesBound::kNumber) SlicesSetPartNumber(dictionary, key, bound.number);
}

void SlicesSetPartFlag(KFMutableDictionaryRef dictionary, const char* key, const std::optional<bool>& flag) {
    if (flag) SlicesSetPart(dictionary, key, *flag ? kKFBooleanTrue : kKFBooleanFalse);
}

// Writes a part of a named kind: the table's name of the kind, or the text kept for kOther;
// nothing for kNone.
template <class Kind, size_t N>
void SlicesSetNamedPart(KFMutableDictionaryRef dictionary, const char* key, Kind kind, KFStringRef other,
                        const SlicesName<Kind> (&table)[N]) {
    if (kind == Kind::kOther) {
        SlicesSetPart(dictionary, key, other);
        return;
    }
    for (const SlicesName<Kind>& entry : table)
        if (entry.kind == kind) {
            TAutoRef<KFStringRef> name(QOString::newWithU16String(std::u16string(entry.name)));
            SlicesSetPart(dictionary, key, name.get());
        }
}

// Writes every part that is set into the dictionary (parts that are not set are left as they are).
void SlicesPartsIntoDictionary(const SlicesParts& p, KFMutableDictionaryRef dictionary) {
    if (p.field) SlicesSetPart(dictionary, "FIELD", p.field);
    SlicesSetNamedPart(dictionary, "OP", p.op, p.otherOp, kSlicesOpNames);
    if (p.pattern) SlicesSetPart(dictionary, "PATTERN", p.pattern);
    if (p.predicate) SlicesSetPart(dictionary, "PREDICATE", p.predicate);
    SlicesSetNamedPart(dictionary, "COMPOUND", p.compound, p.otherCompound, kSlicesCompoundNames);
    // The number has to survive between calls that each apply one criterion: 1604 with "5" stores
    // 5, and a following 1607 reads it back and stores 5000000.
    if (p.hasNumber) SlicesSetPartNumber(dictionary, "NUMBER", p.number);
    SlicesSetPartBound(dictionary, "RANGE_LOW", p.low);
    SlicesSetPartBound(dictionary, "RANGE_HIGH", p.high);
    if (p.inLastNumber) SlicesSetPart(dictionary, "INLAST_NUMBER", p.inLastNumber);
    if (p.inLastUnits) SlicesSetPart(dictionary, "INLAST_UNITS", p.inLastUnits);
    SlicesSetPartFlag(dictionary, "SEARCH_SYSTEM_FILES", p.systemFiles);
    SlicesSetPartFlag(dictionary, "FILE_NAME_ONLY", p.fileNameOnly);
    SlicesSetPartFlag(dictionary, "SEARCH_NON_ROVAN_FILES", p.nonRovanFiles);
}

// -- Reading the display values.

// A display value as text: a string as it is (borrowed), else the string value of a number or a
// control (held); null for anything else.
KFStringRef SlicesTextOf(KFTypeRef value, std::optional<TString>& holder) {
    // The holder stays empty for a string value, which is how SlicesAdopt later tells a borrowed
    // text from one made here.
    if (KFStringRef text = cf_cast<KFStringRef>(value)) return text;
    QOObject* object = const_cast<QOObject*>(value);
    if (QONumber* number = qo_cast<QONumber>(object)) return SlicesHold(holder, TString(number->stringValue()));
    if (QOControl* control = qo_cast<QOControl>(object)) return SlicesHold(holder, TString(control->stringValue()));
    return nullptr;
}

// The text's units without the white space and line ends around them.
std::u16string_view SlicesTrimmedView(KFStringRef text) {
    if (!text) return {};
    std::u16string_view units = text->view();
    // Works on single UTF-16 units, which is enough because no white space character needs a
    // surrogate pair. A text of white space alone ends with start equal to end and gives an empty
    // view.
    size_t start = 0, end = units.size();
    while (start < end && u_isUWhiteSpace(units[start]))
        ++start;
    while (end > start && u_isUWhiteSpace(units[end - 1]))
        --end;
    return units.substr(start, end - start);
}

// The text without the white space around it: the text itself when it has none, else a new text
// in the holder.
KFStringRef SlicesTrimmed(KFStringRef text, std::optional<TString>& holder) {
    const std::u16string_view trimmed = SlicesTrimmedView(text);
    // Trimming can only remove units, so equal lengths mean that nothing was cut and no new string
    // is needed.
    if (!text || trimmed.size() == text->length()) return text;
    return SlicesHold(holder,
                      TString(TAutoRef<KFStringRef>(QOString::newWithU16String(std::u16string(trimmed))).get()));
}

// The decimal separator of the user's numbers as TAsNumber reads them (the calling thread's
// grouping formatter), when it is ASCII; 0 otherwise. Kept per thread for the formatter, which
// keeps its locale for life and is held while kept (so another cannot take its place unseen).
char16_t SlicesDecimalSeparator() {
    QONumberFormatterConfiguration configuration;
    configuration.style = QONumberFormatterDecimalStyle;
    QONumberFormatter* formatter = QOThreadNumberFormatter(configuration);
    if (!formatter) return 0;
    // Trivially destructible: nothing of it runs at the thread's or the process's exit.
    struct Known {
        QONumberFormatter* formatter; // one reference
        char16_t separator;
    };
    thread_local Known known{nullptr, 0};
    // The same formatter means the same separator, so the trial formatting below is done only
    // after a change of formatter.
    if (known.formatter == formatter) return known.separator;
    char16_t units[32];
    const size_t length = formatter->formatDouble(0.5, units, 32);
    formatter->retain();
    if (known.formatter) known.formatter->release();
    known.formatter = formatter;
    // The separator is read off a formatted 0.5: "0.5" gives a point and "0,5" a comma. Other
    // digits, another length or another separator give 0, which matches no typed separator and
    // sends SlicesReadNumber to the formatter.
    known.separator = length == 3 && units[0] == u'0' && units[2] == u'5' && (units[1] == u'.' || units[1] == u',')
                          ? units[1]
                          : 0;
    return known.separator;
}

// A number as the user typed it, in the user's locale. Plain digits, and digits around the
// locale's own decimal separator, read the same as the locale reads them and are read directly.
bool SlicesReadNumber(std::u16string_view units, double& value) {
    if (units.empty()) return false;
    // The limit keeps the index within the 16 places of `ascii`; longer texts go to the formatter.
    if (units.size() <= 15) {
        char ascii[16];
        size_t separator = units.size();
        bool plain = true;
        for (size_t i = 0; i < units.size() && plain; ++i) {
            const char16_t unit = units[i];
            if (unit >= u'0' && unit <= u'9') {
                ascii[i] = char(unit);
            } else if ((unit == u'.' || unit == u',') && separator == units.size() && i > 0 &&
                       i + 1 < units.size()) {
                // One separator is taken, and only between other units: ",5", "5," and "1.234,5"
                // all go to the formatter. It is stored as a point because from_chars reads no
                // other.
                separator = i;
                ascii[i] = '.';
            } else {
                plain = false;
            }
        }
        // For "1,5" the separator is at index 1 and `ascii` holds "1.5". If the locale's separator
        // is a comma the value is 1.5; if it is a point, the formatter gets the text as typed. The
        // locale is asked only when a separator was seen.
        if (plain && (separator == units.size() || units[separator] == SlicesDecimalSeparator())) {
            const auto read = std::from_chars(ascii, ascii + units.size(), value);
            if (read.ec == std::errc() && read.ptr == ascii + units.size()) return true;
        }
    }
    // Signs, inner spaces, digits outside ASCII and longer texts arrive here with their original
    // units.
    TString text;
    text.SetFromUniChars(reinterpret_cast<const unsigned short*>(units.data()), static_cast<long>(units.size()));
    return TAsNumber::FormatAsDouble(text, value) > 0;
}

// The text for one of the parts: the text itself when the row holds it, else (made here, held by
// `made`) moved into the part's holder.
KFStringRef SlicesAdopt(std::optional<TString>& into, KFStringRef text, std::optional<TString>& made) {
    if (!made || made->StringRef() != text) return text;
    // The pointer is taken again from the new holder, since `made` no longer owns the text after
    // the move.
    into = std::move(*made);
    return into->StringRef();
}

void ApplyText(KFTypeRef value, SlicesParts& p) {
    std::optional<TString> shown, trimmedHeld;
    KFStringRef text = SlicesTextOf(value, shown);
    if (!text) return;
    // For a raw query the typed text is the whole clause, so it goes into the predicate and not
    // into the pattern.
    const bool raw = p.fieldIs(u"com_meridane_RawQueryAttribute"sv);
    // Depends on the operator column having been applied before. "is" and "is not" compare without
    // the white space around the text, while "contains" keeps a typed leading space as part of the
    // pattern.
    if (raw || p.op == SlicesOp::kEquals || p.op == SlicesOp::kNotEquals) {
        KFStringRef trimmed = SlicesTrimmed(text, trimmedHeld);
        // White space alone counts as nothing typed and leaves the pattern or predicate unset, or
        // as an earlier column set it.
        if (!trimmed->length()) return;
        // The text may have been made by the trimming or earlier, from a number or a control. For
        // the number 12 without white space `shown` holds "12" and `trimmedHeld` is empty.
        std::optional<TString>& made = trimmedHeld ? trimmedHeld : shown;
        if (raw)
            p.predicate = SlicesAdopt(p.predicateHeld, trimmed, made);
        else
            p.pattern = SlicesAdopt(p.patternHeld, trimmed, made);
        return;
    }
    if (text->length()) p.pattern = SlicesAdopt(p.patternHeld, text, shown);
}

void ApplyDate(KFTypeRef value, SlicesParts& p) {
    KFDateRef date = cf_cast<KFDateRef>(value);
    TRef<KFTypeRef> held;
    if (!date) {
        if (QOControl* control = qo_cast<QOControl>(const_cast<QOObject*>(value))) {
            // Keeps the control's value alive until its time has been read below.
            held = TRef<KFTypeRef>(control->objectValue());
            date = cf_cast<KFDateRef>(held.get());
        }
    }
    if (!date) return;
    const KFAbsoluteTime low = KFDateGetAbsoluteTime(date);
    // An infinite or undefined time could not be written as an operand, so such a date sets no
    // bounds.
    if (!std::isfinite(low)) return;
    QOGregorianUnits oneDay;
    oneDay.days = 1;
    // Both bounds are set whatever the operator is, since the writer picks: kInRange uses both,
    // kLT the low one and kGT the high one. "after" therefore begins one day past the picked
    // moment.
    p.low.setNumber(low);
    p.high.setNumber(QOAbsoluteTimeAddGregorianUnits(low, oneDay));
}

void ApplyNumber(KFTypeRef value, double factor, SlicesParts& p) {
    std::optional<TString> shown;
    const std::u16string_view text = SlicesTrimmedView(SlicesTextOf(value, shown));
    double number = 0;
    if (!SlicesReadNumber(text, number)) return;
    // Adds to what earlier columns left, so a duration builds up: 1 hour, 30 minutes and 15
    // seconds give 3600 + 1800 + 15 = 5415. A column that is blank or cannot be read adds nothing.
    p.setNumber((p.hasNumber ? p.number : 0.0) + number * factor);
}

// The leading integer of a count as typed (0 when there is none).
long long LeadingInteger(std::u16string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\n' || s[i] == u'\r'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
    long long n = 0;
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
        // Stops long before an overflow: n is at most 100000000000 when it is multiplied, and
        // further digits are ignored. The result is still far above the largest count kInLast
        // accepts.
        if (n > 100000000000LL) break;
        n = n * 10 + (s[i] - u'0');
    }
    return negative ? -n : n;
}

void ApplyLabel(KFTypeRef value, SlicesParts& p) {
    // The largest value stands for "no label read", because 0 and negative numbers are possible
    // answers of the branches below.
    int64_t label = std::numeric_limits<int64_t>::max();
    QOObject* object = const_cast<QOObject*>(value);
    if (QOLabelView* picker = qo_cast<QOLabelView>(object)) {
        label = labelValueRE_RV(picker);
    } else if (QONumber* number = qo_cast<QONumber>(object)) {
        label = number->longLongValue();
    } else if (QOControl* control = qo_cast<QOControl>(object)) {
        label = control->integerValue();
    } else if (KFStringRef text = cf_cast<KFStringRef>(value)) {
        label = LeadingInteger(text->view());
    }
    if (label == std::numeric_limits<int64_t>::max()) return;
    p.setNumber(double(label));
    // The label column brings its own operator, so a label row needs just the attribute and code
    // 1400: label 3 on a field F gives (F = 3).
    p.op = SlicesOp::kNumEquals;
}

void MultiplyNumber(SlicesParts& p, double factor) {
    // The unit column must come after the number: "2" followed by 1607 gives 2000000. Without a
    // readable number the unit does nothing, so a blank size does not turn into zero.
    if (p.hasNumber) p.number *= factor;
}

// Sets the operator and both bounds together, replacing whatever an earlier date or operator
// column left.
void ApplyRange(SlicesParts& p, KFStringRef low, KFStringRef high) {
    p.op = SlicesOp::kInRange;
    p.low.setText(low);
    p.high.setText(high);
}

// Each code changes some of the parts and leaves the rest, so a row's meaning builds up over its
// columns. An unknown code changes nothing, and the row still gives what its other columns make.
void ApplyCode(int32_t code, KFTypeRef value, SlicesParts& p) {
    using C = RV_TSearchCriteriaViewController;
    switch (code) {
    case 100:
        p.op = SlicesOp::kContains;
        break;
    case 101:
        p.op = SlicesOp::kBeginsWith;
        break;
    case 102:
        p.op = SlicesOp::kEndsWith;
        break;
    case 103:
    case 300:
        p.op = SlicesOp::kEquals;
        break;
    case 104:
    case 1901:
        ApplyText(value, p);
        break;
    case 105:
        p.op = SlicesOp::kNotEquals;
        break;
    case 120:
    case 200:
    case 417:
        // With 417 on the kind attribute this operator also makes AppendRowClause search the
        // kind's name.
        p.op = SlicesOp::kMatchWordPrefix;
        break;
    case 401:
        // A predicate takes the place of field and operator, because AppendPartsClause tests it
        // before them. The text is made here, so the parts must hold it.
        p.predicate = SlicesHold(p.predicateHeld, C::queryStringForExecutables());
        break;
    case 402:
        p.predicate = SlicesHold(p.predicateHeld, C::queryStringForContacts());
        break;
    case 403:
        p.predicate = SlicesHold(p.predicateHeld, C::queryStringForDocuments());
        break;
    case 404:
        p.predicate = SlicesHold(p.predicateHeld, C::queryStringForMessages());
        break;
    case 405:
        p.predicate = SlicesHold(p.predicateHeld, C::queryStringForEvents());
        break;
    case 406:
        p.predicate = SlicesHold(p.predicateHeld, C::queryStringForFolders());
        break;
    case 407:
        p.predicate = SlicesHold(p.predicateHeld, C::queryStringForFonts());
        break;
    case 410:
        p.predicate = SlicesHold(p.predicateHeld, C::queryStringForPDF());
        break;
    case 411:
        p.predicate = SlicesHold(p.predicateHeld, C::queryStringForPresentations());
        break;
    case 412:
        p.predicate = SlicesHold(p.predicateHeld, C::queryStringForSystemPrefs());
        break;
    case 414:
        p.predicate = SlicesHold(p.predicateHeld, C::queryStringForToDo());
        break;
    case 415:
        p.predicate = SlicesHold(p.predicateHeld, C::queryStringForVideo());
        break;
    case 416:
        p.predicate = SlicesHold(p.predicateHeld, C::queryStringForWebPages());
        break;
    case 418:
        p.predicate = SlicesHold(p.predicateHeld, C::queryStringForApplications());
        break;
    case 419:
        p.predicate = SlicesHold(p.predicateHeld, C::queryStringForArchives());
        break;
    // Kinds 408, 409 and 413 set nothing themselves; the column after them decides. The "all"
    // codes 500, 600 and 700 give a complete predicate, while a single format such as 502 gives
    // only a pattern and needs an operator from another column.
    case 500:
        p.predicate = SlicesHold(p.predicateHeld, C::queryStringForImages());
        break;
    case 600:
        p.predicate = SlicesHold(p.predicateHeld, C::queryStringForText());
        break;
    case 700:
        p.predicate = SlicesHold(p.predicateHeld, C::queryStringForMusic());
        break;
    case 502:
        p.pattern = kQOTypeJPEG;
        break;
    case 503:
        p.pattern = kQOTypeTIFF;
        break;
    case 504:
        p.pattern = kQOTypeGIF;
        break;
    case 505:
        p.pattern = kQOTypePNG;
        break;
    case 506:
        p.pattern = kQOTypeBMP;
        break;
    case 507:
        p.pattern = KFSTR("public.heic");
        break;
    case 602:
        p.pattern = kQOTypePlainText;
        break;
    case 603:
        p.pattern = kQOTypeRTF;
        break;
    case 604:
        p.pattern = kQOTypeHTML;
        break;
    case 605:
        p.pattern = kQOTypeXML;
        break;
    case 606:
        p.pattern = kQOTypeSourceCode;
        break;
    case 702:
        p.pattern = kQOTypeMP3;
        break;
    case 703:
        p.pattern = kQOTypeMPEG4Audio;
        break;
    case 704:
        p.pattern = kQOTypeMeridaneProtectedMPEG4Audio;
        break;
    case 801:
        p.op = SlicesOp::kInLast;
        break;
    case 802:
        // Sets no bounds: they come from the date column, code 1000, and until both are there the
        // range gives no clause.
        p.op = SlicesOp::kInRange;
        break;
    case 803:
    case 1101:
    case 1601:
    case 1701:
        // Dates, numbers, sizes and durations share the operator; the writer compares with the
        // date's bound when there is one and with the number otherwise.
        p.op = SlicesOp::kLT;
        break;
    case 804:
    case 1102:
    case 1602:
    case 1702:
        p.op = SlicesOp::kGT;
        break;
    case 805:
        // The bounds are texts that enter the query as they stand: "today" on a field F becomes
        // InRange(F,$time.today,$time.today(+1)).
        ApplyRange(p, KFSTR("$time.today"), KFSTR("$time.today(+1)"));
        break;
    case 806:
        ApplyRange(p, KFSTR("$time.today(-1)"), KFSTR("$time.today"));
        break;
    case 807:
        ApplyRange(p, KFSTR("$time.this_week"), KFSTR("$time.this_week(+1)"));
        break;
    case 808:
        ApplyRange(p, KFSTR("$time.this_month"), KFSTR("$time.this_month(+1)"));
        break;
    case 809:
        ApplyRange(p, KFSTR("$time.this_year"), KFSTR("$time.this_year(+1)"));
        break;
    case 900:
        // A value that has no text stores null here, and the "within last" clause is then left
        // out.
        p.inLastNumber = SlicesTextOf(value, p.inLastNumberHeld);
        break;
    case 901:
        p.inLastUnits = KFSTR("UNITS_DAYS");
        break;
    case 902:
        p.inLastUnits = KFSTR("UNITS_WEEKS");
        break;
    case 903:
        p.inLastUnits = KFSTR("UNITS_MONTHS");
        break;
    case 904:
        p.inLastUnits = KFSTR("UNITS_YEARS");
        break;
    case 1000:
        ApplyDate(value, p);
        break;
    case 1100:
    case 1600:
    case 1700:
        p.op = SlicesOp::kNumEquals;
        break;
    case 1103:
    case 1603:
    case 1703:
        p.op = SlicesOp::kNumNotEquals;
        break;
    case 1104:
    case 1604:
    case 1714:
        ApplyNumber(value, 1, p);
        break;
    case 1710:
        ApplyNumber(value, 3600, p);
        break;
    case 1712:
        ApplyNumber(value, 60, p);
        break;
    case 1201:
        // "yes" and "no" carry operator and operand at once: 1201 gives (F = 1) and 1202 gives (F
        // = 0). "any", 1200, has no case, so the operator stays unset and the row restricts
        // nothing.
        p.op = SlicesOp::kNumEquals;
        p.setNumber(1);
        break;
    case 1202:
        p.op = SlicesOp::kNumEquals;
        p.setNumber(0);
        break;
    case 1220:
    case 1221:
        // One assignment serves both answers: 1220 stores true and 1221 stores an explicit false,
        // which differs from leaving the switch unset.
        p.systemFiles = code == 1220;
        break;
    case 1230:
    case 1231:
        p.nonRovanFiles = code == 1230;
        break;
    case 1400:
        ApplyLabel(value, p);
        break;
    case 1606:
        MultiplyNumber(p, 1000.0);
        break;
    case 1607:
        MultiplyNumber(p, 1000000.0);
        break;
    case 1608:
        MultiplyNumber(p, 1000000000.0);
        break;
    case 1800:
        p.predicate = KFSTR("kMDItemFSInvisible = 0");
        break;
    case 1801:
        p.predicate = KFSTR("kMDItemFSInvisible = 1");
        break;
    case 1802:
        p.predicate = KFSTR("kMDItemFSInvisible = *");
        break;
    default:
        break; // 400, 408, 409, 413, separators, 800, 1200, 1500, 1605, units, 1900, 20000, …
    }
}

void ApplyAttribute(KFStringRef criterion, SlicesParts& p) {
    const std::u16string_view name = criterion->view();
    // 13 is the length of the prefix; a shorter name yields a shorter piece, which simply differs.
    if (name.substr(0, 13) != u"com_meridane_"sv) {
        if (name == kMDItemKind->view()) {
            // A row on the kind is asked of the content type tree instead. AppendRowClause looks
            // for this replaced field when it adds the kind's name.
            p.field = kMDItemContentTypeTree;
        } else if (name == kMDItemFSLabel->view()) {
            p.field = _kMDItemRovanLabel;
        } else {
            p.field = criterion;
        }
        return;
    }
    if (name == u"com_meridane_UserSearchStringAttribute"sv) {
        p.field = KFSTR("");
        // The attribute brings its own operator, so the row needs no operator column.
        p.op = SlicesOp::kMatchWordPrefix;
    } else if (name == u"com_meridane_FileExtensionAttribute"sv) {
        p.op = SlicesOp::kStringExtension;
        p.field = kMDItemFileName;
    } else if (name == u"com_meridane_RawQueryAttribute"sv) {
        // Here the field is a marker: ApplyText sees it and stores the typed text as the
        // predicate, which is then written in place of the field. With nothing typed there is no
        // operator either, and the row gives no clause.
        p.field = criterion;
    } else if (name == u"com_meridane_CompoundSliceAll"sv) {
        p.compound = SlicesCompound::kAll;
    } else if (name == u"com_meridane_CompoundSliceAny"sv) {
        p.compound = SlicesCompound::kAny;
    } else if (name == u"com_meridane_CompoundSliceNone"sv) {
        p.compound = SlicesCompound::kNoneOf;
    } else if (name == u"com_meridane_SearchSystemFilesAttribute"sv ||
               name == u"com_meridane_SearchGlimraItemsAttribute"sv) {
        // The code column sets the flag.
    } else {
        p.field = criterion;
    }
}

void ApplyCriterion(KFTypeRef criterion, KFTypeRef displayValue, SlicesParts& p) {
    if (KFNumberRef code = cf_cast<KFNumberRef>(criterion)) {
        const double value = code->doubleValue();
        // Tested before the cast, since a double outside int32_t has no defined conversion. NaN
        // fails the test too, and such a code is ignored.
        if (value >= -2147483648.0 && value <= 2147483647.0) ApplyCode(int32_t(value), displayValue, p);
    } else if (KFStringRef attribute = cf_cast<KFStringRef>(criterion)) {
        ApplyAttribute(attribute, p);
    }
}

void StoreFlag(const std::optional<bool>& flag, std::optional<bool>* out) {
    // A row that does not mention the switch does not clear it, so where several rows set it the
    // last one read wins.
    if (out && flag) *out = *flag;
}

// -- Writing the clause.

// Query text is assembled in one buffer of units and made a string once.
using SlicesText = std::u16string;

inline void AppendUnits(SlicesText& out, std::string_view ascii) {
    // One byte becomes one unit, so only ASCII may be passed; the bytes of a longer UTF-8
    // character would come out as separate characters.
    const size_t at = out.size();
    out.resize(at + ascii.size());
    for (size_t i = 0; i < ascii.size(); ++i)
        out[at + i] = char16_t(static_cast<unsigned char>(ascii[i]));
}

void AppendUnits(SlicesText& out, KFStringRef text) {
    if (text) out.append(text->view());
}

TString SlicesString(SlicesText&& units) {
    TAutoRef<KFStringRef> made(QOString::newWithU16String(std::move(units)));
    return TString(made.get());
}

// A number's query text (StringForGlimra); nothing, and false, for one that is not finite.
bool AppendNumberOperand(SlicesText& out, double value) {
    // SlicesGlimraChars would write "nan" or "inf" for these, and such a word must not end up as
    // an operand.
    if (!std::isfinite(value)) return false;
    char buffer[400];
    const size_t length = SlicesGlimraChars(value, buffer, sizeof buffer);
    for (size_t i = 0; i < length; ++i)
        out.push_back(char16_t(buffer[i]));
    return true;
}

// The operand of a bound: a text as it stands, a finite number as StringForGlimra writes it.
bool AppendBound(SlicesText& out, const SlicesBound& bound) {
    if (bound.kind == SlicesBound::kText) {
        AppendUnits(out, bound.text);
        // A text of no length appended nothing, so false still means an unchanged buffer.
        return bound.text && bound.text->length() != 0;
    }
    return bound.kind == SlicesBound::kNumber && AppendNumberOperand(out, bound.number);
}

// `(F op "before VALUE after"mods)`, or for an empty field the any-attribute form on both text
// sources.
void AppendQuotedForm(SlicesText& out, KFStringRef field, std::string_view op, std::string_view before,
                      std::u16string_view value, std::string_view after, std::string_view modifiers) {
    out.push_back(u'(');
    size_t escapes = 0;
    for (const char16_t unit : value)
        escapes += unit == u'\\' || unit == u'"' || unit == u'*';
    // One clause is sized first and written in place, the value escaped as QuoteForGlimra escapes
    // it: the buffer grows once for it.
    const auto one = [&](KFStringRef attribute, std::string_view any) {
        const std::u16string_view name = attribute ? attribute->view() : std::u16string_view();
        const size_t nameLength = attribute ? name.size() : any.size();
        const size_t at = out.size();
        // Each term stands for units written below: the name, a space, the operator, a space and a
        // quote, the escaped value between its wildcards, the closing quote and the modifiers. A
        // change to either must be made in the other, or units are left over or written past the
        // end. `to` is taken after the resize, which may move the buffer.
        out.resize(at + nameLength + 1 + op.size() + 2 + before.size() + value.size() + escapes + after.size() + 1 +
                   modifiers.size());
        char16_t* to = out.data() + at;
        const auto ascii = [&to](std::string_view text) {
            for (const char c : text)
                *to++ = char16_t(static_cast<unsigned char>(c));
        };
        if (attribute)
            to = std::copy(name.begin(), name.end(), to);
        else
            ascii(any);
        *to++ = u' ';
        ascii(op);
        *to++ = u' ';
        *to++ = u'"';
        ascii(before);
        for (const char16_t unit : value) {
            // An asterisk the user typed is escaped and so taken literally, while those in
            // `before` and `after` remain wildcards: "contains" with a*b gives "*a\*b*".
            if (unit == u'\\' || unit == u'"' || unit == u'*') *to++ = u'\\';
            *to++ = unit;
        }
        ascii(after);
        *to++ = u'"';
        ascii(modifiers);
    };
    if (field && field->length()) {
        // For "contains" with cat on a field F the result is (F = "*cat*"cd). Without a field both
        // sources are asked, (* = "*cat*"cd || T = "*cat*"cd), where T is the text content
        // attribute.
        one(field, "");
    } else {
        one(nullptr, "*");
        AppendUnits(out, " || ");
        one(kMDItemTextContent, "");
    }
    out.push_back(u')');
}

const char* InLastUnit(KFStringRef units) {
    if (!units) return nullptr;
    const std::u16string_view u = units->view();
    if (u == u"UNITS_DAYS"sv) return "d";
    if (u == u"UNITS_WEEKS"sv) return "w";
    if (u == u"UNITS_MONTHS"sv) return "M";
    if (u == u"UNITS_YEARS"sv) return "Y";
    // An unknown unit gives null, and the "within last" clause is then left out.
    return nullptr;
}

// Appends the clause of an operator form on a field (see the interpreter's header); false, with
// nothing appended, when the parts give none.
bool AppendOperatorClause(SlicesText& out, const SlicesParts& p, KFStringRef field) {
    SlicesOp op = p.op;
    if (op == SlicesOp::kNone || op == SlicesOp::kOther) return false;
    const bool named = field && field->length();
    // For this one attribute the two order operators trade places: "is less than" 8 is written F >
    // 8. Just the local copy of the operator changes, and it does so before the bound is chosen
    // below.
    if (named && field->view() == kMDItemFNumber->view()) {
        if (op == SlicesOp::kLT)
            op = SlicesOp::kGT;
        else if (op == SlicesOp::kGT)
            op = SlicesOp::kLT;
    }
    // Kept apart from `value`, which is empty both for a missing pattern and for one of no length.
    const bool pattern = p.pattern != nullptr;
    const std::u16string_view value = pattern ? p.pattern->view() : std::u16string_view();
    const auto quoted = [&](std::string_view sign, std::string_view before, std::string_view after,
                            std::string_view modifiers) {
        if (!pattern) return false;
        AppendQuotedForm(out, field, sign, before, value, after, modifiers);
        return true;
    };
    switch (op) {
    case SlicesOp::kEquals:
        return quoted("=", "", "", "cd");
    case SlicesOp::kNotEquals:
        if (pattern) return quoted("!=", "", "", "cd");
        // Without a pattern the attribute is compared with the bare wildcard, (F != "*"). That
        // form has to name an attribute, so an empty field gives no clause.
        if (!named) return false;
        out.push_back(u'(');
        AppendUnits(out, field);
        AppendUnits(out, " != \"*\")");
        return true;
    case SlicesOp::kMatchWordPrefix: {
        if (!pattern) return false;
        // An empty field is passed as null. A null or empty answer counts as no clause, so no
        // stray separator is left around it.
        TAutoRef<KFStringRef> clause(_MDQueryCreateQueryString(named ? field : nullptr, p.pattern));
        if (!clause || clause->length() == 0) return false;
        AppendUnits(out, clause.get());
        return true;
    }
    case SlicesOp::kStringExtension:
        // "pdf" and ".pdf" both become "*.pdf": the dot is added only when the user did not type
        // it.
        return quoted("=", !value.empty() && value[0] == u'.' ? "*" : "*.", "", "c");
    case SlicesOp::kBeginsWith:
        return quoted("=", "", "*", "cd");
    case SlicesOp::kEndsWith:
        return quoted("=", "*", "", "cd");
    case SlicesOp::kContains:
        return quoted("=", "*", "*", "cd");
    default:
        break;
    }

    // The remaining forms name an attribute.
    if (!named) return false;
    // The forms below write as they go, so a missing operand is found when part of the clause is
    // already there; undo cuts the buffer back to this mark.
    const size_t mark = out.size();
    const auto undo = [&] {
        out.resize(mark);
        return false;
    };
    if (op == SlicesOp::kInLast) {
        const char* unit = InLastUnit(p.inLastUnits);
        if (!p.inLastNumber || p.inLastNumber->length() == 0 || !unit) return false;
        // A text without a leading number counts as 0, which makes the range begin today. A
        // negative count is refused, since its sign would follow the minus written below.
        const long long n = LeadingInteger(p.inLastNumber->view());
        // The engine takes offsets of 0 to 1,000,000 units; a count beyond is no search.
        if (n < 0 || n > 1000000) return false;
        // Three weeks on a field F give InRange(F,$time.today(-3w),$time.today(+1d)); the upper
        // end lies one day ahead so that today is included.
        AppendUnits(out, "InRange(");
        AppendUnits(out, field);
        AppendUnits(out, ",$time.today(-");
        AppendNumberOperand(out, double(n));
        AppendUnits(out, unit);
        AppendUnits(out, "),$time.today(+1d))");
        return true;
    }
    if (op == SlicesOp::kInRange) {
        AppendUnits(out, "InRange(");
        AppendUnits(out, field);
        out.push_back(u',');
        // Reached with an absent bound when "exactly" was chosen but no date could be read; the
        // half-written range is then taken back.
        if (!AppendBound(out, p.low)) return undo();
        out.push_back(u',');
        if (!AppendBound(out, p.high)) return undo();
        out.push_back(u')');
        return true;
    }
    // A null `bound` means that the row's number is the operand.
    const auto compare = [&](const char* sign, const SlicesBound* bound) {
        out.push_back(u'(');
        AppendUnits(out, field);
        AppendUnits(out, sign);
        // A bound that is present stands in place of the number; only a number may stand there.
        const bool written = bound ? bound->kind == SlicesBound::kNumber && AppendNumberOperand(out, bound->number)
                                   : p.hasNumber && AppendNumberOperand(out, p.number);
        if (!written) return undo();
        out.push_back(u')');
        return true;
    };
    switch (op) {
    case SlicesOp::kNumEquals:
        return compare(" = ", nullptr);
    case SlicesOp::kNumNotEquals:
        return compare(" != ", nullptr);
    case SlicesOp::kLT:
        // For a picked date D, "before" compares with the low bound, D itself, and "after" with
        // the high bound, one day later. Number rows have no bounds and use the number.
        return compare(" < ", p.low.kind != SlicesBound::kAbsent ? &p.low : nullptr);
    case SlicesOp::kGT:
        return compare(" > ", p.high.kind != SlicesBound::kAbsent ? &p.high : nullptr);
    default:
        return false;
    }
}

// Declared ahead because the two writers call each other: a compound's clause is made of its
// sub-rows' clauses. `depth` grows by one with each level and ends the recursion at
// kMaximumCriteriaNesting.
bool AppendRowClause(SlicesText& out, KFDictionaryRef row, std::optional<bool>* searchSystemFiles,
                     std::optional<bool>* fileNameOnly, std::optional<bool>* searchNonRovanFiles,
                     bool skipOuterParentheses, int depth);

// Appends the clause of the parts (a compound's of its sub-rows); false, with nothing appended,
// when they give none.
bool AppendPartsClause(SlicesText& out, const SlicesParts& p, std::optional<bool>* searchSystemFiles,
                       std::optional<bool>* fileNameOnly, std::optional<bool>* searchNonRovanFiles,
                       bool skipOuterParentheses, KFArrayRef subRows, int depth) {
    // Done before any clause is tried, so a row that gives no text still hands over its switches.
    StoreFlag(p.systemFiles, searchSystemFiles);
    StoreFlag(p.fileNameOnly, fileNameOnly);
    StoreFlag(p.nonRovanFiles, searchNonRovanFiles);

    // The order of the tests is the precedence: a compound ignores a predicate, and a predicate
    // ignores field and operator.
    if (p.compound != SlicesCompound::kNone) {
        const KFIndex count = subRows ? KFArrayGetCount(subRows) : 0;
        if (count == 0) return false;
        const size_t mark = out.size();
        // "None" is written as a negated "any", (!(a || b)), which needs the second closing
        // parenthesis below.
        const char* before = p.compound == SlicesCompound::kNoneOf ? "(!(" : "(";
        const char* separator = p.compound == SlicesCompound::kAll ? " && " : " || ";
        AppendUnits(out, before);
        size_t written = 0;
        for (KFIndex i = 0; i < count; ++i) {
            // Taken before the separator, so a sub-row without a clause takes its separator away
            // with it: "any" of a, an empty row and b gives (a || b).
            const size_t start = out.size();
            if (written) AppendUnits(out, separator);
            // An only sub-row may leave out its own parentheses because the compound writes a pair
            // around it. An element that is no dictionary arrives as null and counts as a row
            // without a clause.
            if (AppendRowClause(out, cf_cast<KFDictionaryRef>(KFArrayGetValueAtIndex(subRows, i)),
                                searchSystemFiles, fileNameOnly, searchNonRovanFiles, count == 1, depth + 1))
                ++written;
            else
                out.resize(start);
        }
        // A compound of a kind no row makes still reads its sub-rows' switches, and gives no clause.
        if (!written || p.compound == SlicesCompound::kOther) {
            out.resize(mark);
            return false;
        }
        AppendUnits(out, p.compound == SlicesCompound::kNoneOf ? "))" : ")");
        return true;
    }
    if (p.predicate) {
        // Asked for when the predicate is the only rule or sub-row; next to others the parentheses
        // keep an || inside it from joining with its neighbours.
        if (skipOuterParentheses) {
            AppendUnits(out, p.predicate);
            return p.predicate->length() != 0;
        }
        out.push_back(u'(');
        AppendUnits(out, p.predicate);
        out.push_back(u')');
        return true;
    }
    // A row that only sets switches ends here. A field that is set but has no length goes on and
    // is written in the any-attribute form where the operator has one.
    if (!p.field) return false;
    KFStringRef field = p.field;
    // Stored rows may put any text here: only an attribute name may stand unquoted in the query.
    if (field->length() != 0 && !IsQueryAttributeName(field)) return false;
    return AppendOperatorClause(out, p, field);
}

bool AppendRowClause(SlicesText& out, KFDictionaryRef row, std::optional<bool>* searchSystemFiles,
                     std::optional<bool>* fileNameOnly, std::optional<bool>* searchNonRovanFiles,
                     bool skipOuterParentheses, int depth) {
    // Top-level rules have depth 0. A row nested deeper than the limit gives no clause and its
    // switches are not read.
    if (!row || depth > kMaximumCriteriaNesting) return false;
    KFArrayRef criteria = cf_cast<KFArrayRef>(KFDictionaryGetValue(row, KFSTR("criteria")));
    KFArrayRef shown = cf_cast<KFArrayRef>(KFDictionaryGetValue(row, KFSTR("displayValues")));
    SlicesParts parts;
    if (criteria && shown) {
        const KFIndex count = std::min(KFArrayGetCount(criteria), KFArrayGetCount(shown));
        // Left to right is required: the typed text is handled by the operator already set, and a
        // size unit multiplies the number read before it.
        for (KFIndex i = 0; i < count; ++i)
            ApplyCriterion(KFArrayGetValueAtIndex(criteria, i), KFArrayGetValueAtIndex(shown, i), parts);
    }
    // Only a compound row reads its sub-rows.
    KFArrayRef subrows = parts.compound == SlicesCompound::kNone
                             ? nullptr
                             : cf_cast<KFArrayRef>(KFDictionaryGetValue(row, KFSTR("subrows")));
    if (parts.fieldIs(kMDItemContentTypeTree->view()) && parts.op == SlicesOp::kMatchWordPrefix) {
        // The "other" kind with typed text matches the kind's name as well.
        const size_t mark = out.size();
        AppendUnits(out, "((");
        if (!AppendPartsClause(out, parts, searchSystemFiles, fileNameOnly, searchNonRovanFiles,
                               skipOuterParentheses, subrows, depth)) {
            out.resize(mark);
            return false;
        }
        AppendUnits(out, ") || (");
        // Only the field differs in the second half, giving ((clause on the type tree) || (clause
        // on the kind)). The first clause is already in the buffer, so changing the parts no
        // longer affects it.
        parts.field = kMDItemKind;
        AppendPartsClause(out, parts, searchSystemFiles, fileNameOnly, searchNonRovanFiles, skipOuterParentheses,
                          nullptr, depth);
        AppendUnits(out, "))");
        return true;
    }
    return AppendPartsClause(out, parts, searchSystemFiles, fileNameOnly, searchNonRovanFiles,
                             skipOuterParentheses, subrows, depth);
}

} // namespace

void RV_TSlicesInterpreter::queryStringDictionaryForCriterion_withDisplayValue_intoDictionary(
    KFTypeRef criterion, KFTypeRef displayValue, KFMutableDictionaryRef parts) const {
    // Applies one criterion to parts kept in a dictionary between calls: the parts are read,
    // changed and written back. The caller must pass the columns in the order of the row, as
    // AppendRowClause does.
    if (!parts) return;
    // The parts borrow the dictionary's values: a copy keeps them while they are written back.
    TAutoRef<KFDictionaryRef> before(KFDictionaryCreateCopy(parts));
    SlicesParts p = SlicesPartsFromDictionary(before.get());
    ApplyCriterion(criterion, displayValue, p);
    SlicesPartsIntoDictionary(p, parts);
}

TString RV_TSlicesInterpreter::
    queryStringForParts_searchSystemFiles_fileNameOnly_searchNonRovanFiles_skipOuterParentheses_subRows(
        KFDictionaryRef parts, std::optional<bool>* searchSystemFiles, std::optional<bool>* fileNameOnly,
        std::optional<bool>* searchNonRovanFiles, bool skipOuterParentheses, KFArrayRef subRows,
        int depth) const {
    if (!parts) return TString();
    SlicesText out;
    // The caller supplies the sub-rows here, and they count only when the parts name a compound.
    // The added search of the kind's name belongs to AppendRowClause and does not happen on this
    // path.
    if (!AppendPartsClause(out, SlicesPartsFromDictionary(parts), searchSystemFiles, fileNameOnly,
                           searchNonRovanFiles, skipOuterParentheses, subRows, depth))
        return TString();
    return SlicesString(std::move(out));
}

TString RV_TSlicesInterpreter::
    queryDictionaryForRow_searchSystemFiles_fileNameOnly_searchNonRovanFiles_skipOuterParentheses(
        KFDictionaryRef row, std::optional<bool>* searchSystemFiles, std::optional<bool>* fileNameOnly,
        std::optional<bool>* searchNonRovanFiles, bool skipOuterParentheses, int depth) const {
    SlicesText out;
    // No clause and an unreadable row both come back as an empty string; the switches may have
    // been set all the same.
    if (!AppendRowClause(out, row, searchSystemFiles, fileNameOnly, searchNonRovanFiles, skipOuterParentheses,
                         depth))
        return TString();
    return SlicesString(std::move(out));
}

TString RV_TSlicesInterpreter::queryStringForRules_searchSystemFiles_fileNameOnly_searchNonRovanFiles(
    KFArrayRef rules, std::optional<bool>* searchSystemFiles, std::optional<bool>* fileNameOnly,
    std::optional<bool>* searchNonRovanFiles) const {
    const KFIndex count = rules ? KFArrayGetCount(rules) : 0;
    // The query is rebuilt on every keystroke: the calling thread's buffer keeps its room.
    thread_local SlicesText tScratch;
    thread_local bool tScratchInUse = false;
    SlicesText local;
    // A second call on the same thread while the first is still writing would clear the first
    // one's text, so it gets a buffer of its own.
    const bool scratch = !tScratchInUse;
    SlicesText& out = scratch ? tScratch : local;
    tScratchInUse = true;
    struct Release {
        bool mine;
        // Only the call that took the shared buffer gives it back; a nested call must leave the
        // mark set for the outer one. Being a destructor, this also runs on the early return.
        ~Release() {
            if (mine) tScratchInUse = false;
        }
    } release{scratch};
    out.clear();
    // An estimate of 72 units for each rule plus the outer parentheses; a longer query simply
    // makes the buffer grow.
    out.reserve(static_cast<size_t>(count) * 72 + 2);
    // Room for the parentheses of two clauses or more, taken back for one.
    out.push_back(u'(');
    size_t written = 0;
    for (KFIndex i = 0; i < count; ++i) {
        const size_t start = out.size();
        if (written) AppendUnits(out, " && ");
        // `count` is the number of rules, not of clauses: next to a second rule, even one that
        // just sets a switch, a predicate keeps its parentheses.
        if (AppendRowClause(out, cf_cast<KFDictionaryRef>(KFArrayGetValueAtIndex(rules, i)), searchSystemFiles,
                            fileNameOnly, searchNonRovanFiles, count == 1, 0))
            ++written;
        else
            out.resize(start);
    }
    if (written == 0) return TString();
    if (written > 1) out.push_back(u')');
    // Two clauses give (a && b). A single one has no closing parenthesis, so the view starts after
    // the opening one and gives a alone.
    const std::u16string_view text = std::u16string_view(out).substr(written == 1 ? 1 : 0);
    // The new string is adopted as it is made: no reference taken and given back.
    TString result;
    result.SetFromUniChars(reinterpret_cast<const unsigned short*>(text.data()), long(text.size()));
    return result;
}

TQORef<RV_TMDUserSearch> RV_TSlicesInterpreter::searchForRules(KFArrayRef rules) const {
    std::optional<bool> systemFiles, nameOnly, nonRovanFiles;
    const TString filter = queryStringForRules_searchSystemFiles_fileNameOnly_searchNonRovanFiles(
        rules, &systemFiles, &nameOnly, &nonRovanFiles);
    TQORef<RV_TMDUserSearch> search = AdoptQORef((new RV_TMDUserSearch)->init());
    // Keeps the three states apart: a switch no rule mentioned is passed on as null, not as false.
    const auto boolean = [](const std::optional<bool>& value) -> KFBooleanRef {
        return value ? (*value ? kKFBooleanTrue : kKFBooleanFalse) : nullptr;
    };
    search->setFileNameOnly(boolean(nameOnly));
    search->setSearchSystemFiles(boolean(systemFiles));
    search->setSearchNonRovanFiles(boolean(nonRovanFiles));
    // Empty text is passed as null, so rules that only set switches give a search without a
    // filter.
    search->setFilter(filter.Length() ? filter.StringRef() : nullptr);
    return search;
}

// -- The whole query of a search.

namespace {

TString SlicesWrapped(const char* before, const TString& inner, const char* after) {
    TString out(before);
    out.Append(inner);
    out.Append(after);
    return out;
}

} // namespace

TString SlicesAppendSearchWhen(int searchWhen, const TString& query) {
    // Indexed by searchWhen, so the order is fixed and the limit of 5 below has to follow the
    // table's length. Entry 0 is not read, as 0 returns first.
    static const char* const kRanges[] = {
        nullptr,
        "$time.today,$time.today(+1)",
        "$time.yesterday,$time.today",
        "$time.this_week,$time.this_week(+1)",
        "$time.this_month,$time.this_month(+1)",
        "$time.this_year,$time.this_year(+1)",
    };
    if (searchWhen == 0) return query;
    // An unknown value is logged and gives an empty string, not the query without its date range.
    if (searchWhen < 0 || searchWhen > 5) {
        char message[128];
        std::snprintf(message, sizeof message, "invalid searchWhen %s %d", "RV_TSlicesInterpreter.cpp",
                      __LINE__);
        QOLogError(QOLogDefault(), message);
        return TString();
    }
    // The parentheses keep an || in the query from escaping the date condition. With searchWhen 2
    // the query q becomes (q) && (InRange(D,$time.yesterday,$time.today)), where D is the
    // last-used date attribute.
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
    // With criteria c and field text f the result is (c) && (f); either one alone stands without
    // added parentheses. For a filtered saved search in another scope the criteria are left out in
    // favour of the field text.
    if (criteriaQuery.Length() && (scope == 'SCsf' || !filteredSavedSearch)) {
        query = fieldQuery.Length() ? SlicesWrapped("(", criteriaQuery, ") && (") : criteriaQuery;
        if (fieldQuery.Length()) query.Append(fieldQuery).Append(")");
    } else {
        query = fieldQuery;
    }
    // Brings back criteria that were left out above when there is no field text, so they are not
    // lost to the match-everything query below.
    if (!query.Length()) query = criteriaQuery;

    TString restriction;
    const KFIndex typeCount = filterContentTypes ? KFArrayGetCount(filterContentTypes) : 0;
    for (KFIndex i = 0; i < typeCount; ++i) {
        KFStringRef type = cf_cast<KFStringRef>(KFArrayGetValueAtIndex(filterContentTypes, i));
        // Written unquoted: only a type identifier may stand there.
        if (!IsQueryTypeIdentifier(type)) continue;
        // Tests what has been written and not the index, so refused types leave no stray separator
        // behind.
        if (restriction.Length()) restriction.Append(" || ");
        const TString t(type);
        // A type may match directly or as an ancestor in the tree: for the types a and b the text
        // is C == a || T == a || C == b || T == b, with C the content type and T its tree.
        restriction.Append(TString(kMDItemContentType)).Append(" == ").Append(t).Append(" || ");
        restriction.Append(TString(kMDItemContentTypeTree)).Append(" == ").Append(t);
    }
    // If no listed type was accepted, the text is still empty and the search is not restricted by
    // type.
    if (restriction.Length()) {
        // The query becomes (restriction) && (query), where the first pair of parentheses holds
        // the chain of || together. With nothing to restrict, the form that matches everything
        // takes the query's place.
        TString combined = SlicesWrapped("(", restriction, ") && (");
        combined.Append(query.Length() ? query : TString("(* = *)")).Append(")");
        query = combined;
    }
    // Makes sure that SlicesAppendSearchWhen has something to put between its parentheses; the
    // date range goes on last and so applies to the whole query.
    if (!query.Length()) query = TString("(* = *)");
    return SlicesAppendSearchWhen(searchWhen, query);
}
