// Saved-search files as other programs (or a damaged disk) leave them: any bytes. For any bytes:
// - the reader reports at most one message, and the file keeps its bytes and its inode;
// - a file that is not a dictionary property list, or one of version 2 or more, reports once and
//   gives the default description's blank query;
// - a dictionary of version 1 gives its "SearchCriteria" whole (or none), one of version 0 or
//   without a version only its scope keys;
// - every output holds a value of its own kind.
#include "support/FuzzSupport.h"

#include "Nodes/TMDQueryAliasNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/KFPropertyList.h"
#include "Platform/Object/QOCheck.h"
#include "Shared/Casts.h"

#include <sys/stat.h>

#include <string>

namespace {

std::string gFile;
int gMessages = 0;

void CountMessage(const TString&, const TString&) {
    ++gMessages;
}

} // namespace

namespace rovanfuzz {

void SetUpTarget(const std::string& home) {
    gFile = home + "/Search.savedSearch";
    TRENodeFactory::Initialize();
    TMDQueryAliasNode::SetUserMessageHook(&CountMessage);
    QO_FATAL_CHECK(TRENodeFactory::SmartPlist(), "the default description is found");
}

void TestInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    WriteFile(gFile, bytes);
    struct stat before {};
    QO_FATAL_CHECK(stat(gFile.c_str(), &before) == 0, "the file is there");

    // What the bytes are, read directly.
    TAutoRef<KFDataRef> raw(KFDataCreate(data, static_cast<KFIndex>(size)));
    TAutoRef<KFPropertyListRef> plist(
        KFPropertyListCreateWithData(raw.get(), kKFPropertyListImmutable, nullptr, nullptr));
    KFDictionaryRef dict = cf_cast<KFDictionaryRef>(plist.get());
    int32_t version = 0;
    bool exact = false;
    if (dict) {
        if (KFNumberRef n = cf_cast<KFNumberRef>(KFDictionaryGetValue(dict, KFSTR("CompatibleVersion"))))
            exact = KFNumberGetValue(n, kKFNumberSInt32Type, &version);
    }
    const bool unusable = !dict || (exact && version >= 2);

    TString rawQuery("unset");
    bool notUser = true, notRovan = true;
    TRef<KFDictionaryRef> criteria, viewSettings;
    TRef<KFArrayRef> suggested;
    gMessages = 0;
    GetCriteriaAndOptionsForSavedSearch(TRENode(TString(gFile.c_str()), kKFURLPOSIXPathStyle, 0), rawQuery,
                                        notUser, notRovan, criteria, suggested, viewSettings);

    QO_FATAL_CHECK(gMessages == (unusable ? 1 : 0), "one message exactly for an unusable file");
    std::string after;
    QO_FATAL_CHECK(ReadFile(gFile, after) && after == bytes, "reading never rewrites the file");
    struct stat now {};
    QO_FATAL_CHECK(stat(gFile.c_str(), &now) == 0 && now.st_ino == before.st_ino, "the same file");

    QO_FATAL_CHECK(!criteria || cf_cast<KFDictionaryRef>(criteria.get()), "criteria are a dictionary");
    QO_FATAL_CHECK(!suggested || cf_cast<KFArrayRef>(suggested.get()), "suggested attributes are an array");
    QO_FATAL_CHECK(!viewSettings || cf_cast<KFDictionaryRef>(viewSettings.get()),
                   "view settings are a dictionary");
    if (unusable) {
        QO_FATAL_CHECK(rawQuery == TString("false"), "the default description's blank query");
        return;
    }
    KFDictionaryRef fileCriteria =
        cf_cast<KFDictionaryRef>(KFDictionaryGetValue(dict, KFSTR("SearchCriteria")));
    // The reader parsed the file itself: its values equal the direct parse's, as values.
    auto same = [](KFTypeRef a, KFTypeRef b) { return (!a && !b) || (a && b && KFEqual(a, b)); };
    if (version == 1) {
        QO_FATAL_CHECK(same(criteria.get(), fileCriteria), "version 1 takes the criteria whole");
    } else if (version == 0) {
        QO_FATAL_CHECK(criteria && KFDictionaryGetCount(criteria.get()) <= 2, "version 0 keeps the scope");
        for (KFStringRef key : {KFSTR("RXScope"), KFSTR("RXScopeArrayOfPaths")}) {
            KFTypeRef kept = KFDictionaryGetValue(criteria.get(), key);
            QO_FATAL_CHECK(same(kept, fileCriteria ? KFDictionaryGetValue(fileCriteria, key) : nullptr),
                           "the scope keys are the file's");
        }
    }
}

} // namespace rovanfuzz
