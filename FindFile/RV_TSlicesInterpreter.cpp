#include "FindFile/RV_TSlicesInterpreter.h"

#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Metadata/MDQueries.h"
#include "Platform/Object/KFCollections.h"
#include "Shared/Casts.h"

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
