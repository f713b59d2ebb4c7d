// The criteria controller's fixed clauses of the kinds and its raw-query row.
#include "FindFile/RV_TSlicesInterpreter.h"
#include "FindFile/Slices/RV_TSearchCriteriaViewController.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/KFCollections.h"
#include "Shared/Casts.h"

#include <vector>

namespace {

// Looks the group up in the shared name-to-query dictionary, so most kinds below take their clause
// from that one table. A name with no entry gives an empty string, never a null one, and the
// caller has to tell that case apart by emptiness.
TString CriteriaGroupClause(KFStringRef group) {
    KFStringRef clause =
        cf_cast<KFStringRef>(KFDictionaryGetValue(CachedGroupNameToQueryDict(), group));
    return clause ? TString(clause) : TString();
}

} // namespace

// kMDItemContentTypeTree lists an item's type together with the types it conforms to, so one
// clause on a parent type also finds its subtypes.
TString RV_TSearchCriteriaViewController::queryStringForApplications() {
    return TString("kMDItemContentTypeTree=com.meridane.application");
}
TString RV_TSearchCriteriaViewController::queryStringForArchives() {
    return TString("kMDItemContentTypeTree=public.archive");
}
TString RV_TSearchCriteriaViewController::queryStringForContacts() {
    return CriteriaGroupClause(KFSTR("CONTACT"));
}
TString RV_TSearchCriteriaViewController::queryStringForDocuments() {
    return TString("kMDItemContentTypeTree = public.content");
}
// The adjacent literals join into one string of two clauses with || between them. It is returned
// without enclosing parentheses, which matters to code that combines it with further conditions.
TString RV_TSearchCriteriaViewController::queryStringForEvents() {
    return TString("kMDItemContentTypeTree = public.calendar-event || kMDItemContentTypeTree = "
                   "com.meridane.datrel.bookmark");
}
TString RV_TSearchCriteriaViewController::queryStringForExecutables() {
    return CriteriaGroupClause(KFSTR("APPLICATIONS"));
}
TString RV_TSearchCriteriaViewController::queryStringForFolders() {
    return CriteriaGroupClause(KFSTR("DIRECTORIES"));
}
TString RV_TSearchCriteriaViewController::queryStringForFonts() {
    return CriteriaGroupClause(KFSTR("FONTS"));
}
TString RV_TSearchCriteriaViewController::queryStringForImages() {
    return CriteriaGroupClause(KFSTR("IMAGES"));
}
TString RV_TSearchCriteriaViewController::queryStringForMessages() {
    return CriteriaGroupClause(KFSTR("MESSAGES"));
}
TString RV_TSearchCriteriaViewController::queryStringForMusic() {
    return CriteriaGroupClause(KFSTR("MUSIC"));
}
TString RV_TSearchCriteriaViewController::queryStringForPDF() {
    return CriteriaGroupClause(KFSTR("PDF"));
}
TString RV_TSearchCriteriaViewController::queryStringForPresentations() {
    return CriteriaGroupClause(KFSTR("PRESENTATIONS"));
}
TString RV_TSearchCriteriaViewController::queryStringForSystemPrefs() {
    return CriteriaGroupClause(KFSTR("SYSTEM_PREFS"));
}
TString RV_TSearchCriteriaViewController::queryStringForText() {
    return TString("kMDItemContentTypeTree = public.text");
}
TString RV_TSearchCriteriaViewController::queryStringForToDo() {
    return TString("kMDItemContentTypeTree = public.to-do-item || kMDItemContentTypeTree = "
                   "com.meridane.datrel.bookmark");
}
// The dictionary key differs from the method's name here, as it does for web pages. The key has to
// match the table's entry, or the clause comes back empty.
TString RV_TSearchCriteriaViewController::queryStringForVideo() {
    return CriteriaGroupClause(KFSTR("MOVIES"));
}
TString RV_TSearchCriteriaViewController::queryStringForWebPages() {
    return CriteriaGroupClause(KFSTR("BOOKMARKS"));
}

// Builds a single row without subrows. criteria and displayValues are parallel arrays of two: the
// raw-query attribute with its number, and the texts shown for the attribute and for the query.
// The query text enters the row through displayValues only; criteria holds just the number in that
// position.
TRef<KFDictionaryRef> RV_TSearchCriteriaViewController::sliceForRawQueryString(const TString& rawQuery) {
    const KFStringRef raw = KFSTR("com_meridane_RawQueryAttribute");
    const int32_t text = 104;
    TAutoRef<KFNumberRef> textCode(KFNumberCreate(kKFNumberSInt32Type, &text));
    // Both texts stay in named locals because the shown array below takes only their StringRef
    // pointers, which must remain valid until KFArrayCreate has run.
    const TString rawShown = displayValueForCriterion(raw);
    const TString queryShown = displayValueForCriterion(rawQuery.StringRef());
    const KFTypeRef criteria[] = {raw, textCode.get()};
    const KFTypeRef shown[] = {rawShown.StringRef(), queryShown.StringRef()};
    TAutoRef<KFArrayRef> criteriaArray(KFArrayCreate(criteria, 2));
    TAutoRef<KFArrayRef> shownArray(KFArrayCreate(shown, 2));
    // An empty array, so that the subrows key is present even though the row has no children.
    TAutoRef<KFArrayRef> noRows(KFArrayCreate(nullptr, 0));
    const int32_t simple = 0;
    TAutoRef<KFNumberRef> rowType(KFNumberCreate(kKFNumberSInt32Type, &simple));
    TAutoRef<KFMutableDictionaryRef> row(KFDictionaryCreateMutable(4));
    KFDictionarySetValue(row.get(), KFSTR("criteria"), criteriaArray.get());
    KFDictionarySetValue(row.get(), KFSTR("displayValues"), shownArray.get());
    KFDictionarySetValue(row.get(), KFSTR("rowType"), rowType.get());
    KFDictionarySetValue(row.get(), KFSTR("subrows"), noRows.get());
    // The dictionary goes out under the immutable type, so callers treat the finished row as
    // read-only.
    return TRef<KFDictionaryRef>(row.get());
}
