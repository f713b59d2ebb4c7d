// Keyed archives of a user search as saved searches of any origin hold them: the bytes are read as
// a property list, and a dictionary is the archive's keys and values. For any bytes:
// - the record holds each value only of its key's class (a string filter, an array of strings as
//   the scope, rows as dictionaries nested no deeper than the interpreter reads, boolean switches),
//   and nothing at all unless "archiveVersion" is the number 1;
// - the record written and read again is the same record, and writes the same archive;
// - a copy is the record itself;
// - the rows' query parses in the engine.
#include "support/FuzzSupport.h"

#include "FindFile/RV_TSlicesInterpreter.h"
#include "FindFile/Slices/RV_TMDUserSearch.h"
#include "Platform/Metadata/MDQueries.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/KFPropertyList.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Toolkit/QOCoder.h"
#include "Shared/Casts.h"

namespace {

bool SameValue(KFTypeRef a, KFTypeRef b) {
    return (!a && !b) || (a && b && KFEqual(a, b));
}

// The depth of the deepest row below the list (0 for rows without sub-rows).
int RowDepth(KFArrayRef rows, int depth) {
    int deepest = depth;
    for (KFIndex i = 0; rows && i < KFArrayGetCount(rows); ++i) {
        KFDictionaryRef row = cf_cast<KFDictionaryRef>(KFArrayGetValueAtIndex(rows, i));
        QO_FATAL_CHECK(row, "every row is a dictionary");
        KFArrayRef subrows = cf_cast<KFArrayRef>(KFDictionaryGetValue(row, KFSTR("subrows")));
        if (subrows && KFArrayGetCount(subrows)) deepest = std::max(deepest, RowDepth(subrows, depth + 1));
    }
    return deepest;
}

void ExpectSameRecord(RV_TMDUserSearch* a, RV_TMDUserSearch* b) {
    QO_FATAL_CHECK(SameValue(a->filter(), b->filter()) && SameValue(a->scope(), b->scope()) &&
                       SameValue(a->slices(), b->slices()) &&
                       SameValue(a->searchSystemFiles(), b->searchSystemFiles()) &&
                       SameValue(a->fileNameOnly(), b->fileNameOnly()) &&
                       SameValue(a->searchNonRovanFiles(), b->searchNonRovanFiles()),
                   "the record reads back as written");
}

} // namespace

namespace rovanfuzz {

void TestInput(const uint8_t* data, size_t size) {
    TAutoRef<KFDataRef> bytes(KFDataCreate(data, static_cast<KFIndex>(size)));
    TAutoRef<KFPropertyListRef> plist(
        KFPropertyListCreateWithData(bytes.get(), kKFPropertyListImmutable, nullptr, nullptr));
    KFDictionaryRef archive = cf_cast<KFDictionaryRef>(plist.get());
    if (!archive) return;
    QOCoder* coder = QOCoder::coderWithDictionary(archive);
    TQORef<RV_TMDUserSearch> search = AdoptQORef((new RV_TMDUserSearch)->initWithCoder(coder));

    KFNumberRef version = cf_cast<KFNumberRef>(KFDictionaryGetValue(archive, KFSTR("archiveVersion")));
    const bool readable = version && version->doubleValue() == 1.0;
    const bool empty = !search->filter() && !search->scope() && !search->slices() && !search->searchSystemFiles() &&
                       !search->fileNameOnly() && !search->searchNonRovanFiles();
    QO_FATAL_CHECK(readable || empty, "an archive of another version reads as an empty record");
    QO_FATAL_CHECK(!search->filter() || cf_cast<KFStringRef>(search->filter()), "the filter is a string");
    if (KFArrayRef scope = search->scope())
        for (KFIndex i = 0; i < KFArrayGetCount(scope); ++i)
            QO_FATAL_CHECK(cf_cast<KFStringRef>(KFArrayGetValueAtIndex(scope, i)), "the scope holds strings");
    for (KFBooleanRef flag : {search->searchSystemFiles(), search->fileNameOnly(), search->searchNonRovanFiles()})
        QO_FATAL_CHECK(!flag || cf_cast<KFBooleanRef>(flag), "the switches are booleans");
    QO_FATAL_CHECK(RowDepth(search->slices(), 0) <= kMaximumCriteriaNesting, "rows nest within the bound");

    // Written and read again: the same record, writing the same archive.
    QOCoder* written = QOCoder::coderWithDictionary(nullptr);
    search->encodeWithCoder(written);
    TQORef<RV_TMDUserSearch> again = AdoptQORef((new RV_TMDUserSearch)->initWithCoder(written));
    ExpectSameRecord(search.get(), again.get());
    QOCoder* rewritten = QOCoder::coderWithDictionary(nullptr);
    again->encodeWithCoder(rewritten);
    for (const char* key :
         {"filter", "scope", "slices", "searchSystemFiles", "fileNameOnly", "searchNonRovanFiles", "archiveVersion"}) {
        QOString* k = String(key);
        QO_FATAL_CHECK(written->containsValueForKey(k) && rewritten->containsValueForKey(k) &&
                           SameValue(written->decodeObjectForKey(k), rewritten->decodeObjectForKey(k)),
                       std::string("the same archive again: ") + key);
    }

    RV_TMDUserSearch* copy = search->copyWithZone(nullptr);
    QO_FATAL_CHECK(copy == search.get(), "a copy is the record itself");
    copy->release();

    std::optional<bool> a, b, c;
    const TString query = RV_TSlicesInterpreter::sharedSlicesInterpreter()
                              ->queryStringForRules_searchSystemFiles_fileNameOnly_searchNonRovanFiles(
                                  search->slices(), &a, &b, &c);
    QO_FATAL_CHECK(!query.Length() || MDQueryParse(query.StringRef(), nullptr), "the rows' query parses");
}

} // namespace rovanfuzz
