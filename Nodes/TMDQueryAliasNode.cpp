/*
 * Runs a metadata search behind a node whose children are the hits. The builder gathers criteria
 * from a saved-search file, a tag or a caller, and CreateMDQueryAliasNode makes the node and gives
 * it its first ResetQuery. From there control goes through BuildScopes and RunQuery to
 * ConfigureQueryNode, which sets the query on the library's virtual node; FetchContainerNode then
 * gets the container that holds the hits. The container is fetched for the first observer and
 * dropped after the last, except for built-in searches. Two registries under one mutex let later
 * requests find the node of a file or built-in search.
 */
#include "Nodes/TMDQueryAliasNode.h"

#include "Nodes/CompareKFObjects.h"
#include "Nodes/TChildrenIterator.h"
#include "Nodes/TNodeEvent.h"
#include "Shared/TDragOperation.h"
#include "Shared/TDropOperation.h"
#include "Nodes/TNodeIterator.h"
#include "Nodes/TRENodeFactory.h"
#include "Nodes/TVirtualNode.h"
#include "Platform/Graphics/IconRef.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Metadata/MDQueries.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/KFPropertyList.h"
#include "Shared/Casts.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TBaseFormatter.h"
#include "Tags/TagImages.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The format version the writer stores.
constexpr int32_t kLynaraVersion = 1;

std::atomic<TMDQueryAliasNode::UserMessageHook> sUserMessageHook{nullptr};
std::atomic<TMDQueryAliasNode::TagNodesHook> sTagNodesHook{nullptr};
// Guards both sets of seams. The two getters below copy a set out under the lock, so the functions
// in it are called with the mutex released and may themselves take locks.
std::mutex gSeamsMutex;
TMDQueryAliasNode::ViewSettingsSeams gSeams;
TMDQueryAliasNode::SearchSeams gSearchSeams;

TMDQueryAliasNode::ViewSettingsSeams Seams() {
    std::lock_guard lock(gSeamsMutex);
    return gSeams;
}

TMDQueryAliasNode::SearchSeams SearchSeamsNow() {
    std::lock_guard lock(gSeamsMutex);
    return gSearchSeams;
}

// The main string table's text for the key (the key itself when missing), shown as the main text
// of the standard error message.
void ReportUnusableSavedSearch(KFStringRef key) {
    // Loaded once, so the pointer that is tested is also the one called, even if another thread
    // replaces the hook in between.
    const TMDQueryAliasNode::UserMessageHook hook = sUserMessageHook.load();
    if (!hook) return;
    TAutoRef<KFStringRef> text(TString::CopyLocalizedString(key, LocalizationTable(1)));
    hook(text ? TString(text.get()) : TString(key), TString());
}

// The file's path as the file system's bytes; empty when the node has none.
std::string FilePath(const TRENode& file) {
    const TQORef<QOURL> url = file.URL();
    if (!url) return {};
    // The buffer bounds the path, terminator included. When the conversion fails the result is the
    // empty string, which WriteSavedSearchFile answers with -38.
    std::vector<uint8_t> path(4096);
    if (!KFURLGetFileSystemRepresentation(url.get(), true, path.data(), static_cast<KFIndex>(path.size())))
        return {};
    return std::string(reinterpret_cast<const char*>(path.data()));
}

// Loops because write may accept fewer bytes than it was given: if 4 of 10 bytes are taken, the
// pointer moves by 4 and the next round asks for 6. An interrupted call is repeated; another error
// ends the loop with part of the data possibly written.
bool WriteAll(int fd, const uint8_t* bytes, size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, bytes, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

const TString& TMDQueryAliasNode::SavedSearchExtension() {
    static const TString sExtension(".savedSearch");
    return sExtension;
}

const TString& TMDQueryAliasNode::CannedSearchExtension() {
    static const TString sExtension(".cannedSearch");
    return sExtension;
}

// Judged by the raw name and the node's kind, without reading the file, so a file with damaged
// contents still counts as a saved search. A nil node answers false.
bool TMDQueryAliasNode::IsSavedSearch(const TRENode& node) {
    return node && !node.NodeIsAny(0x1) && node.RawName().EndsWithExtension(SavedSearchExtension());
}

bool TMDQueryAliasNode::IsCannedSearch(const TRENode& node) {
    return node && !node.NodeIsAny(0x1) && node.RawName().EndsWithExtension(CannedSearchExtension());
}

void TMDQueryAliasNode::SetUserMessageHook(UserMessageHook hook) {
    sUserMessageHook.store(hook);
}

void TMDQueryAliasNode::SetTagNodesHook(TagNodesHook hook) {
    sTagNodesHook.store(hook);
}

void TMDQueryAliasNode::SetViewSettingsSeams(const ViewSettingsSeams& seams) {
    std::lock_guard lock(gSeamsMutex);
    gSeams = seams;
}

void TMDQueryAliasNode::SetSearchSeams(const SearchSeams& seams) {
    std::lock_guard lock(gSeamsMutex);
    gSearchSeams = seams;
}

// The status tells how far the write got: -50 without a dictionary, -38 without a path, -61 when
// the folder or the temporary file cannot be opened, and -36 for a failure after that. Up to the
// rename the old file is not touched.
OSStatus TMDQueryAliasNode::WriteSavedSearchFile(const TRENode& file, KFDictionaryRef dictionary) {
    if (!dictionary) return -50;
    const std::string path = FilePath(file);
    if (path.empty()) return -38;
    // Splits at the last slash: "/a/b.savedSearch" gives the folder "/a" and the name
    // "b.savedSearch". For "/b.savedSearch" the slash is at 0 and the part before it would be
    // empty, hence the explicit "/".
    const size_t slash = path.rfind('/');
    const std::string folderPath = slash == 0 ? std::string("/") : path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    // The stat, create, rename and unlink below work relative to this descriptor, so they act on
    // the same folder even if it is moved or renamed during the write.
    const int folder = open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return -61;
    // The new contents go into a file of their own beside the old one; only a complete, synced
    // file replaces it, so a write that fails (a full disk, a size limit) leaves the old file
    // whole. The new file takes the old one's permissions.
    struct stat old {};
    // Masking with 07777 drops the file type and keeps the mode bits: 0100600 becomes 0600. When
    // there is no old file to ask, the mode is 0644.
    const mode_t mode = fstatat(folder, name.c_str(), &old, 0) == 0 ? (old.st_mode & 07777) : 0644;
    std::string tempName;
    int fd = -1;
    // O_EXCL refuses an existing name, so a leftover or concurrent temporary file is never opened.
    // That one error tries the next number, up to 100 times; another error ends the loop. For
    // "a.savedSearch", process 42 and the first attempt the name is ".a.savedSearch.42.0.tmp".
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempName = "." + name + "." + std::to_string(getpid()) + "." + std::to_string(attempt) + ".tmp";
        fd = openat(folder, tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW,
                    0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        close(folder);
        return -61;
    }
    // An XML property list is made from the dictionary. No data, or data of length zero, counts as
    // a failed write, so an empty file does not replace the old one.
    TAutoRef<KFDataRef> data(KFPropertyListCreateData(dictionary, kKFPropertyListXMLFormat_v1_0, 0, nullptr));
    bool written =
        data.get() && KFDataGetLength(data.get()) > 0 &&
        WriteAll(fd, KFDataGetBytePtr(data.get()), static_cast<size_t>(KFDataGetLength(data.get())));
    // The file was created with 0600 and gets its final mode here, once the contents are in.
    // fchmod is not reduced by the process's umask, so the old permissions are matched exactly.
    // The sync comes before the rename, so the real name does not point at contents still waiting
    // to reach the disk.
    written = written && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    // Closed whether or not the write worked, so the descriptor does not leak. An error from close
    // can report a delayed write failure and therefore also blocks the rename.
    if (close(fd) != 0) written = false;
    written = written && renameat(folder, tempName.c_str(), folder, name.c_str()) == 0;
    // After a rename the folder is synced as well, because the new name is an entry in the folder
    // and not part of the file; the result of that sync does not change the status. After a
    // failure the temporary file is removed instead.
    if (written)
        fsync(folder);
    else
        unlinkat(folder, tempName.c_str(), 0);
    close(folder);
    return written ? 0 : -36;
}

// Reads a saved search into the caller's variables. The two file filters are written only when the
// file has them, and viewSettings only for version 1, so what the caller put there beforehand
// serves as the default. If neither the file nor the replacement gives a dictionary, none of the
// outputs is changed.
void GetCriteriaAndOptionsForSavedSearch(const TRENode& file, TString& rawQuery, bool& notUserFilesOnly,
                                         bool& notRovanFilesOnly, TRef<KFDictionaryRef>& criteria,
                                         TRef<KFArrayRef>& suggestedAttributes,
                                         TRef<KFDictionaryRef>& viewSettings) {
    TRef<KFDictionaryRef> plist = file.CopySavedQueryData();
    int32_t version = 0;
    // An unreadable file is reported and the smart property list takes its place. The version is
    // not read from that replacement and stays 0, so it goes through the old-format branch below
    // and keeps just the scope from its criteria.
    if (!plist) {
        ReportUnusableSavedSearch(KFSTR("NE1"));
        plist = TRENodeFactory::SmartPlist().CopySavedQueryData();
    } else if (KFNumberRef number =
                   cf_cast<KFNumberRef>(KFDictionaryGetValue(plist.get(), KFSTR("CompatibleVersion")))) {
        const bool exact = KFNumberGetValue(number, kKFNumberSInt32Type, &version);
        // The writer here stores version 1, so 2 and above come from a newer format and are
        // refused. Resetting the version to 0 makes the replacement follow the same old-format
        // path as the one for an unreadable file.
        if (exact && version >= 2) {
            ReportUnusableSavedSearch(KFSTR("N147"));
            plist = TRENodeFactory::SmartPlist().CopySavedQueryData();
            version = 0;
        }
    }
    if (!plist) return;

    KFDictionaryRef dict = plist.get();
    KFStringRef query = cf_cast<KFStringRef>(KFDictionaryGetValue(dict, KFSTR("RawQuery")));
    rawQuery = query ? TString(query) : TString();
    suggestedAttributes =
        TRef<KFArrayRef>(cf_cast<KFArrayRef>(KFDictionaryGetValue(dict, KFSTR("SuggestedAttributes"))));
    KFDictionaryRef fileCriteria =
        cf_cast<KFDictionaryRef>(KFDictionaryGetValue(dict, KFSTR("SearchCriteria")));
    criteria = TRef<KFDictionaryRef>(fileCriteria);
    if (version == 1) {
        viewSettings = TRef<KFDictionaryRef>(
            cf_cast<KFDictionaryRef>(KFDictionaryGetValue(dict, KFSTR("ViewSettings"))));
    } else if (version == 0) {
        // The old format: of its criteria only the scope survives.
        TAutoRef<KFMutableDictionaryRef> scopeOnly(KFDictionaryCreateMutable(2));
        // Starts from an empty dictionary, so a file without criteria still ends with a criteria
        // dictionary that is empty rather than null.
        for (KFStringRef key : {KFSTR("RXScopeArrayOfPaths"), KFSTR("RXScope")}) {
            if (KFTypeRef value = fileCriteria ? KFDictionaryGetValue(fileCriteria, key) : nullptr)
                KFDictionarySetValue(scopeOnly.get(), key, value);
        }
        criteria = TRef<KFDictionaryRef>(scopeOnly.get());
    }
    // The file stores the restrictions and the outputs hold their negation: RovanFilesOnly true
    // makes notRovanFilesOnly false. A missing key or a value of another type leaves the output as
    // it was.
    if (KFDictionaryRef queryDict =
            cf_cast<KFDictionaryRef>(KFDictionaryGetValue(dict, KFSTR("RawQueryDict")))) {
        if (KFBooleanRef rovanOnly =
                cf_cast<KFBooleanRef>(KFDictionaryGetValue(queryDict, KFSTR("RovanFilesOnly"))))
            notRovanFilesOnly = !KFBooleanGetValue(rovanOnly);
        if (KFBooleanRef userOnly =
                cf_cast<KFBooleanRef>(KFDictionaryGetValue(queryDict, KFSTR("UserFilesOnly"))))
            notUserFilesOnly = !KFBooleanGetValue(userOnly);
    }
}

// ---------------------------------------------------------------------------------------------
// Process-wide state

namespace {

// Passed as the result limit of the queries, which in practice leaves the number of hits
// unlimited.
constexpr int64_t kLargestCount = std::numeric_limits<int64_t>::max();
const NodeQueryBatching kBatchingParams{{100, 500, 1000000, 800, 25, 300}};

// The registries: saved-search file -> its query node (not owned), and the built-in searches in
// the order they were made. Read by the resolution calls on any thread: the mutex is held for
// each map operation alone, never while a custom node is called.
std::mutex gRegistryMutex;
// The values are plain pointers. SetSavedFileNode adds and removes them, and the destructor calls
// it with a nil file, so an entry goes away before its object does.
std::unordered_map<TRENode, TMDQueryAliasNode*> sSavedSearchesMap;
// Holds node handles, so a built-in search stays alive here without observers until Finalize
// empties the list.
std::vector<std::pair<TRENode, TRENode>> sBuiltInSearchQueryNodePairs;

TString Localized(const char* key) {
    TAutoRef<KFStringRef> k(KFStringCreateWithCString(key, kKFStringEncodingUTF8));
    TAutoRef<KFStringRef> text(TString::CopyLocalizedString(k.get(), LocalizationTable(1)));
    return text ? TString(text.get()) : TString(key);
}

TRef<KFStringRef> AsRef(const TString& text) {
    return TRef<KFStringRef>(text.StringRef());
}

TAutoRef<KFNumberRef> Int32Number(int32_t value) {
    return TAutoRef<KFNumberRef>(KFNumberCreate(kKFNumberSInt32Type, &value));
}

// The ownership pattern used throughout: TAutoRef takes over the reference that a create or copy
// call returned, and the TRef in the return statement acquires one of its own. The first is
// dropped at the end of the scope and the second leaves with the result.
TRef<KFArrayRef> ArrayOf(std::initializer_list<KFTypeRef> values) {
    std::vector<KFTypeRef> v(values);
    TAutoRef<KFArrayRef> a(KFArrayCreate(v.data(), static_cast<KFIndex>(v.size())));
    return TRef<KFArrayRef>(a.get());
}

bool StartsWith(const TString& text, const char* prefix) {
    const std::string t = text.c_str();
    // With the start position 0, rfind can match at the very beginning only, so the rest of the
    // text is not searched.
    return t.rfind(prefix, 0) == 0;
}

KFTypeRef CriteriaValue(KFDictionaryRef criteria, const char* key) {
    if (!criteria) return nullptr;
    TAutoRef<KFStringRef> k(KFStringCreateWithCString(key, kKFStringEncodingUTF8));
    return KFDictionaryGetValue(criteria, k.get());
}

// The criteria's "RXScope" as a 32-bit integer; false when absent or not a number.
bool CriteriaScope(KFDictionaryRef criteria, int32_t& scope) {
    // The scope is left alone when the answer is false. Scope codes are stored as signed 32-bit
    // numbers; 'SCcf' is 0x53436366, which is positive and fits, so it converts back to the same
    // code.
    KFNumberRef n = cf_cast<KFNumberRef>(CriteriaValue(criteria, "RXScope"));
    if (!n) return false;
    KFNumberGetValue(n, kKFNumberSInt32Type, &scope);
    return true;
}

// Gives a new dictionary with one key changed and leaves the one passed in alone, which matters
// because several nodes and builders may hold the same criteria. A null value removes the key, and
// null criteria start from an empty dictionary.
TRef<KFDictionaryRef> MutableCopyWith(KFDictionaryRef criteria, const char* key, KFTypeRef value) {
    TAutoRef<KFMutableDictionaryRef> copy(criteria ? KFDictionaryCreateMutableCopy(0, criteria)
                                                   : KFDictionaryCreateMutable(0));
    TAutoRef<KFStringRef> k(KFStringCreateWithCString(key, kKFStringEncodingUTF8));
    if (value)
        KFDictionarySetValue(copy.get(), k.get(), value);
    else
        KFDictionaryRemoveValue(copy.get(), k.get());
    return TRef<KFDictionaryRef>(copy.get());
}

} // namespace

// The text that stands for no search. MakeQueryString gives it when there is no search text,
// ResetQuery puts it in place of "(* = *)", and IsBlankQuery compares with it.
const TString& TMDQueryAliasNode::BlankQueryString() {
    static const TString sBlank("false");
    return sBlank;
}

// ConfigureQueryNode adds this to the definition it sends, not to fRawQuery. The "RawQuery" value
// of a saved file therefore does not gain another copy with each round of saving and opening.
const TString& TMDQueryAliasNode::ExclusionSuffix() {
    static const TString sSuffix(
        " && kMDItemContentType != com.meridane.mail.emlx && kMDItemContentType != "
        "com.meridane.ledgeron.person && kMDItemContentType != com.meridane.parlo.parlo");
    return sSuffix;
}

// ---------------------------------------------------------------------------------------------
// Definitions

bool TMDQueryDefinition::operator==(const TMDQueryDefinition& other) const {
    // Two missing values are equal, and a missing one differs from a present one. The user's
    // search text is left out of the comparison: when it alone differs, the library would be given
    // the same query, so ConfigureQueryNode keeps the running one.
    auto same = [](KFTypeRef a, KFTypeRef b) { return (!a && !b) || (a && b && CompareKFObjects(a, b)); };
    return fMaxCount == other.fMaxCount && fOptions == other.fOptions && fQueryString == other.fQueryString &&
           same(fScopes.get(), other.fScopes.get()) && same(fValueList.get(), other.fValueList.get());
}

// True when one search text begins with the other and the scopes are the same. With equal scopes,
// "rep" to "repo" and "repo" to "rep" both qualify, while "repo" to "test" does not. A definition
// with an empty search text cannot be extended.
bool TMDQueryDefinition::ShouldExtendSearch(const TMDQueryDefinition& next) const {
    if (fUserSearchString.Length() == 0) return false;
    const bool scopesDiffer =
        (!fScopes) != (!next.fScopes) ||
        (fScopes && next.fScopes && !CompareKFObjects(fScopes.get(), next.fScopes.get()));
    if (scopesDiffer) return false;
    return next.fUserSearchString.BeginsWith(fUserSearchString) ||
           fUserSearchString.BeginsWith(next.fUserSearchString);
}

// ---------------------------------------------------------------------------------------------
// Construction

TMDQueryAliasNode::TMDQueryAliasNode(QueryCreatedFor purpose, const TRENode& savedFile,
                                     const TString& snapshotPath, bool notUserFilesOnly,
                                     bool notRovanFilesOnly, bool backupBrowser, bool holdResultsWhileTyping)
    : TCustomNode([] {
          // The base class needs its node before the members exist, so the lambda uses nothing of
          // the object. The node starts with the blank query, and ConfigureQueryNode later sets
          // the real one on this same node. If the library makes no node, a nil one is passed on.
          const std::u16string name = u"blank";
          NodeRef made = nullptr;
          if (_NodeCreateNewVirtualQueryNodePlus(name.data(), name.size(), BlankQueryString().StringRef(),
                                                 nullptr, nullptr, &kBatchingParams, kLargestCount, 2,
                                                 &made) != 0)
              return TRENode();
          return TRENode(made, false);
      }()),
      fSnapshotPath(snapshotPath), fCreationPurpose(purpose), fNotUserFilesOnly(notUserFilesOnly),
      fNotRovanFilesOnly(notRovanFilesOnly), fBackupBrowser(backupBrowser),
      fHoldResultsWhileTyping(holdResultsWhileTyping) {
    if (purpose == 5) {
        fFetchMenuRelevance = true;
        fNotRovanFilesOnly = true;
    } else if (purpose == 6) {
        fNotRovanFilesOnly = true;
    }
    // Purposes 1, 3 and 4 do not attach the node to the file even when one is given.
    // CreateMDQueryAliasNode repeats this test to choose the scope and the saved state, so the two
    // have to stay the same.
    if (savedFile && purpose != 1 && purpose != 3 && purpose != 4) {
        SetSavedFileNode(savedFile);
        fOriginSavedSearch = fSavedFile;
        fSaved = true;
        ObserverAdaptorForObserving().StartObservingNode(fSavedFile, 1);
    }
    fScopeIsVisible = purpose == 1 || purpose == 3 || purpose == 4 || purpose == 5;
    fCriteriaAreVisible = purpose == 3 || purpose == 4;
    // The first ResetQuery fills in the starting state and must not count as an edit of the saved
    // search; this flag lets it tell the two apart.
    fFirstResetPending = true;
}

// The order matters: the query and its container are closed while the members are still set, and
// observing the saved file stops before SetSavedFileNode clears fSavedFile. That last call also
// takes the object out of the registry.
TMDQueryAliasNode::~TMDQueryAliasNode() {
    CloseQuery();
    if (fTagNode) ObserverAdaptorForObserving().StopObservingNode(fTagNode, 1);
    if (fSavedFile) ObserverAdaptorForObserving().StopObservingNode(fSavedFile, 1);
    SetSavedFileNode(TRENode());
}

// ---------------------------------------------------------------------------------------------
// The query

TString TMDQueryAliasNode::MakeQueryString() const {
    if (fSearchString.Length() == 0) return BlankQueryString();
    // Limits the search to display names when the criteria hold a true boolean here. A missing
    // key, false, or a value of another type searches the metadata and contents.
    KFBooleanRef nameOnly = cf_cast<KFBooleanRef>(CriteriaValue(fCriteria.get(), "SearchNameOnly"));
    TAutoRef<KFStringRef> made(
        nameOnly && KFBooleanGetValue(nameOnly)
            ? _MDQueryCreateQueryStringToMatchDisplayName(fSearchString.StringRef())
            : _MDQueryCreateQueryString(kMDQueryStringMatchAllMetadataOrContent, fSearchString.StringRef()));
    return made ? TString(made.get()) : BlankQueryString();
}

bool TMDQueryAliasNode::IsBlankQuery() const {
    return fRawQuery.Length() == 0 || fRawQuery == BlankQueryString();
}

// Takes over the new state field by field and notes whether anything differs. A real change
// rebuilds what depends on it and, when run is set, runs the query; otherwise the query is left
// alone. The answer tells whether there was a change.
bool TMDQueryAliasNode::ResetQuery(const TString& rawQuery, const TString& searchString,
                                   KFDictionaryRef criteria, SearchScope scope, bool notUserFilesOnly,
                                   bool notRovanFilesOnly, bool notify, bool rebuildScopes, bool run) {
    bool changed = rebuildScopes;
    if (scope != fScope) {
        fScope = scope;
        changed = true;
    }
    // The pointer comparison settles the same dictionary and two nulls. The null tests come next
    // because KFEqual needs two objects, and equal contents in another dictionary are not a
    // change.
    if (criteria != fCriteria.get() && (!criteria || !fCriteria || !KFEqual(criteria, fCriteria.get()))) {
        fCriteria = TRef<KFDictionaryRef>(criteria);
        changed = true;
    }
    fSearchString = searchString;
    TString query = rawQuery == TString("(* = *)") ? BlankQueryString() : rawQuery;
    // MakeQueryString reads fSearchString and fCriteria, so both have to be stored before this
    // line. An explicit raw query wins over the search text.
    if (query.Length() == 0) query = MakeQueryString();
    if (query != fRawQuery) {
        // Remembers the first query the node was given; later changes leave it. NodeForQueryAlias
        // may replace it with the first query of the search a filter came from.
        if (fInitialRawQuery.Length() == 0) fInitialRawQuery = query;
        fRawQuery = query;
        changed = true;
    }
    // This branch stores both filters, so a change of the two together is complete. The branch
    // below is needed only when the user-files filter alone has changed.
    if (notRovanFilesOnly != fNotRovanFilesOnly) {
        fNotRovanFilesOnly = notRovanFilesOnly;
        fNotUserFilesOnly = notUserFilesOnly;
        changed = true;
    } else if (notUserFilesOnly != fNotUserFilesOnly) {
        fNotUserFilesOnly = notUserFilesOnly;
        changed = true;
    }
    // Nothing differs, so the saved and modified states stay as they are. The scope list can still
    // be empty, for example after SetTag cleared it, and is then filled.
    if (!changed) {
        fFirstResetPending = false;
        if (fScopeList.empty()) BuildScopes(rebuildScopes);
        return false;
    }
    // A node made from a file starts as saved and its first reset keeps that. A later reset with
    // another query clears it, after which IsUnsavedSmartFolder may answer true.
    if (fSaved && !fFirstResetPending) fSaved = false;
    fModified = true;
    fFirstResetPending = false;
    // Without this, ConfigureQueryNode would return at once and the old query would go on running.
    fConfigured = false;
    // Comes after the fields are stored, because the entries are made from the criteria, query and
    // scope. It comes before RunQuery, because CopyEffectiveScopes reads the list and the selected
    // index.
    BuildScopes(rebuildScopes);
    fScopeListAtLastChange = fScopeList;
    if (run) RunQuery(notify);
    return true;
}

// Lists the attributes the query fetches with its hits. The array is new on each call, so
// ConfigureQueryNode can append the shown columns to it without changing the node. The
// application-managed attribute is added once at least one of the two file restrictions is lifted.
TRef<KFMutableArrayRef> TMDQueryAliasNode::CopyValueList() const {
    TAutoRef<KFMutableArrayRef> list(KFArrayCreateMutable(0));
    for (KFStringRef name :
         {kMDItemLastUsedDate, kMDItemDisplayName, kMDItemContentType, kMDItemKind,
          kMDItemFSContentChangeDate, kMDItemContentCreationDate, KFSTR("_kMDItemRovanLabel"),
          KFSTR("_kMDItemGroupId"), kMDItemLogicalSize, kMDItemDateAdded, KFSTR("_kMDItemUserTags"),
          KFSTR("_kMDItemFileName"), KFSTR("kMDItemDocumentIdentifier")})
        KFArrayAppendValue(list.get(), name);
    if (fNotUserFilesOnly || fNotRovanFilesOnly)
        KFArrayAppendValue(list.get(), KFSTR("kMDItemIsApplicationManaged"));
    if (fFetchMenuRelevance) KFArrayAppendValue(list.get(), kMDQueryResultMenuRelevance);
    return TRef<KFMutableArrayRef>(list.get());
}

// Builds a complete definition from the node's state and sends it to the library when it differs
// from the current one or the query was stopped. In that case the old container is dropped too,
// and the caller has to fetch the new one with FetchContainerNode.
void TMDQueryAliasNode::ConfigureQueryNode() {
    if (fConfigured) return;
    TRef<KFMutableArrayRef> values = CopyValueList();
    TRef<KFMutableDictionaryRef> listSettings;
    // The result is kept as well as appended: SetExtendedListViewSettings compares later columns
    // with it to see whether the query already fetches them.
    if (GetExtendedListViewSettings('lsvP', listSettings) == 0)
        fColumnAttributes = CopyGlimraAttributesFromViewSettings(listSettings.get());
    if (fColumnAttributes)
        KFArrayAppendArray(values.get(), fColumnAttributes.get(),
                           KFRangeMake(0, KFArrayGetCount(fColumnAttributes.get())));
    TMDQueryDefinition next;
    // The exclusion applies to the whole raw query: parentheses keep a top-level "||" of the raw
    // query from escaping it.
    next.fQueryString = TString("(").Append(fRawQuery).Append(")").Append(ExclusionSuffix());
    next.fUserSearchString = fSearchString;
    next.fValueList = TRef<KFArrayRef>(values.get());
    next.fScopes = CopyEffectiveScopes();
    next.fMaxCount = kLargestCount;
    // The user-files filter is looked at first: with fNotUserFilesOnly the option is 1 whatever
    // the other flag says. With fNotRovanFilesOnly alone it is 0, and with neither it is 2.
    next.fOptions = fNotUserFilesOnly ? 1 : (fNotRovanFilesOnly ? 0 : 2);
    // An equal definition needs no new query as long as the current one is running. After
    // StopQuery the query was cancelled, so it has to be set again even though nothing in it
    // changed.
    if (!fStopped && next == fCurrentDefinition) {
        fConfigured = true;
        return;
    }
    const bool extend = fCurrentDefinition.ShouldExtendSearch(next);
    // Clients hear of the redefinition while the old container still exists, since the event names
    // it as the child.
    if (fHitsContainer)
        ForwardNodeEvent(TNodeEvent(ClientNode(), fHitsContainer, kNodeEventQueryRedefined, 0));
    uint32_t options = next.fOptions;
    // Preference 129 (no key) is off: a changed query is always stopped and set again.
    constexpr bool kExtendRunningQueries = false;
    if (extend && kExtendRunningQueries)
        options |= 4;
    else
        StopQuery();
    _NodeSetVirtualQueryPlus(ClientNode().GetNodeRef(), next.fQueryString.StringRef(), next.fValueList.get(),
                             next.fScopes.get(), &kBatchingParams, kLargestCount, options);
    // The old container belongs to the replaced query. Clearing it is also the sign by which
    // RunQuery knows that a new one must be fetched. The option 3 matches the one
    // FetchContainerNode started observing with.
    if (fHitsContainer) {
        ObserverAdaptorForObserving().StopObservingNode(fHitsContainer, 3);
        fHitsContainer = TRENode();
    }
    // These are stored last because StopQuery above clears fConfigured and sets fStopped.
    fCurrentDefinition = next;
    fStopped = false;
    fConfigured = true;
}

void TMDQueryAliasNode::RunQuery(bool notify) {
    // The registry value is in milliseconds: 250 holds the results back for 0.25 seconds. The hold
    // is taken before the query is set, so its first hits are covered.
    if (fHoldResultsWhileTyping)
        DisableResultsFor(double(RV_TUserDefaults::integerForRegID(RegistryID(190))) / 1000.0);
    // Read before ConfigureQueryNode, which may drop the container. A node that had none has not
    // been observed yet, or was closed, and StartObserving fetches the container when needed. A
    // container that survives means the definition did not change.
    const bool hadContainer = static_cast<bool>(fHitsContainer);
    ConfigureQueryNode();
    if (hadContainer && !fHitsContainer) FetchContainerNode(notify);
}

// Holds the results back and puts off the release with each further call. With 0.25 seconds and a
// second call after 0.1, there is one hold and one release, at about 0.35 seconds.
void TMDQueryAliasNode::DisableResultsFor(double seconds) {
    // The library counts holds: a hold whose pending release is cancelled is not taken again,
    // so that the one release to come lets the results through.
    const bool held = fResultsHeld && *fResultsHeld;
    TRunAfter::Cancel(fResultsToken, true);
    const TRENode query = ClientNode();
    if (!held) _NodeDisableQueryResults(query.GetNodeRef());
    // The flag is shared by the node and the posted release. Whichever of the release and
    // CloseQuery comes first sets it to false, so the hold is given back once.
    auto pending = std::make_shared<bool>(true);
    fResultsHeld = pending;
    // Captures the query node's handle and the flag, not the object, so a release that runs late
    // does not depend on this object still existing.
    fResultsToken = TRunAfter::PostDetails(seconds, true, rstd::unique_function<void()>([query, pending] {
                                               if (!*pending) return;
                                               *pending = false;
                                               _NodeEnableQueryResults(query.GetNodeRef());
                                           }));
}

// Cancels the query but leaves the container to the caller. Setting fStopped makes the next
// ConfigureQueryNode set the query again even when its definition is the same.
void TMDQueryAliasNode::StopQuery() {
    NodeCancelQuery(ClientNode().GetNodeRef());
    fConfigured = false;
    fStopped = true;
}

void TMDQueryAliasNode::CloseQuery() {
    // Cancelled first, so the posted release does not compete with the one made here.
    TRunAfter::Cancel(fResultsToken, true);
    // The cancelled release is made now: a query run again later is not held back for good.
    if (fResultsHeld && *fResultsHeld) {
        *fResultsHeld = false;
        _NodeEnableQueryResults(ClientNode().GetNodeRef());
    }
    // Without a container the query is left as configured. After a close, the missing container
    // makes the next StartObserving configure the query again and fetch a new one.
    if (fHitsContainer) {
        StopQuery();
        ObserverAdaptorForObserving().StopObservingNode(fHitsContainer, 3);
        fHitsContainer = TRENode();
    }
}

void TMDQueryAliasNode::FetchContainerNode(bool notify) {
    // A search of the current folder inside the shared network lists the matching children of
    // that virtual node itself; a shared place of another kind keeps the container as it was.
    const bool sharedPlace = fScope == 'SCcf' && (fHereNode.IsSharedNetwork() || fHereNode.IsSharedServer() ||
                                                  fHereNode.IsSharedNeighborhood());
    if (sharedPlace) {
        if (TVirtualNode* place = TCustomNode::FindWithType<TVirtualNode>(fHereNode)) {
            auto made = TCustomNode::MakeInstance<TVirtualNodeHitsContainer>(place, ClientNode(), fSearchString);
            if (made.second) {
                fHitsContainer = made.first;
                // A container newly made for a shared place is announced even if the caller did
                // not ask for it.
                notify = true;
            }
        }
    } else {
        // The library's container for the hits is reached by following the query node as an alias.
        // If that fails fHitsContainer stays as it was; when it was empty, the next StartObserving
        // tries again.
        NodeRef container = nullptr;
        if (NodeFollowAlias(ClientNode().GetNodeRef(), 1, &container) == 0 && container)
            fHitsContainer = TRENode(container, false);
    }
    if (fHitsContainer) {
        ObserverAdaptorForObserving().StartObservingNode(fHitsContainer, 3);
        // Sent after observing has started, so clients that list the children in answer find the
        // container in place. A blank query sends it without being asked.
        if (notify || IsBlankQuery())
            ForwardNodeEvent(TNodeEvent(ClientNode(), ClientNode(), kNodeEventChildListUpdated, 0));
    }
}

// Changes the tag and its observation without touching the query, so NodeForQueryAlias can hand a
// tag to a filtered search and keep that search's own query. Setting the same tag again does
// nothing, which keeps the observation balanced.
void TMDQueryAliasNode::SetTagInternal(const TRENode& tag) {
    if (tag == fTagNode) return;
    if (fTagNode) ObserverAdaptorForObserving().StopObservingNode(fTagNode, 1);
    fTagNode = tag;
    if (fTagNode) ObserverAdaptorForObserving().StartObservingNode(fTagNode, 1);
}

void TMDQueryAliasNode::SetTag(const TRENode& tag, bool run) {
    SetTagInternal(tag);
    // Escaping keeps a quote inside the tag's name from ending the string in the query early.
    TAutoRef<KFStringRef> quoted(MDQueryCreateEscapedString(tag.Name().StringRef()));
    const TString name = quoted ? TString(quoted.get()) : TString();
    const bool labelTag = tag.NodeIsAny(0x400000000000);
    const int16_t label = labelTag ? tag.GetLabelIndex(false) : 0;
    // A label tag also matches items that carry the label but no tag names. For the tag "Red" with
    // label 6 the text is (kMDItemUserTags = "Red"cd) || ((_kMDItemRovanLabel = 6) &&
    // (kMDItemUserTags != "*")). ConfigureQueryNode puts parentheses around the whole, so the "||"
    // stays inside.
    TString query = TString("(kMDItemUserTags = \"").Append(name).Append("\"cd)");
    if (labelTag)
        query.Append(" || ((_kMDItemRovanLabel = ")
            .Append(std::to_string(label).c_str())
            .Append(") && (kMDItemUserTags != \"*\"))");
    TRef<KFArrayRef> tagScope = ArrayOf({kMDQueryScopeComputer, kMDQueryScopeNetworkIndexed});
    TRef<KFDictionaryRef> criteria = MutableCopyWith(fCriteria.get(), "RXScopeArrayOfPaths", tagScope.get());
    criteria = MutableCopyWith(criteria.get(), "RXScope", Int32Number('SCsf').get());
    // If the function gives no rows, MutableCopyWith removes the key, so slices of an earlier tag
    // do not remain in the criteria.
    if (const auto slicesForTag = SearchSeamsNow().slicesForTag) {
        TAutoRef<KFArrayRef> rows(slicesForTag(tag.Name(), label));
        criteria = MutableCopyWith(criteria.get(), "RXCriteriaSlices", rows.get());
    }
    // The settings are reset only when the node first becomes a tag search. Setting a tag again,
    // for example after its label changed, leaves the view settings in place.
    if (fViewSettingsRegID != RegistryID(343)) {
        fViewSettingsRegID = RegistryID(343);
        ResetViewSettings();
    }
    // BuildScopes keeps a list that is not empty, so clearing it here makes ResetQuery build the
    // list for this tag, even when the query itself did not change.
    fScopeList.clear();
    ResetQuery(query, TString(), criteria.get(), 'SCsf', true, true, false, false, run);
}

// Without a file, only purpose 1 counts as unsaved. With one, the answer is true when the search
// was changed since it was opened or saved, except for purpose 1 and for a file inside a
// canned-search package. A blank query has nothing to save.
bool TMDQueryAliasNode::IsUnsavedSmartFolder() const {
    if (IsBlankQuery()) return false;
    if (!fSavedFile) return fCreationPurpose == 1;
    if (fCreationPurpose == 1) return false;
    if (fSaved) return false;
    if (IsCannedSearch(fSavedFile.GetParent().GetParent())) return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Saving

TRef<KFDictionaryRef> TMDQueryAliasNode::CopyCurrentRawQueryDictionary() const {
    KFTypeRef query = nullptr;
    if (NodeCopyMDQueryRef(ClientNode().GetNodeRef(), &query) != 0 || !query) return {};
    // Takes over the reference that NodeCopyMDQueryRef returned, so the query is released when the
    // function ends, also when no dictionary can be made from it.
    TAutoRef<KFTypeRef> held(query);
    TAutoRef<KFDictionaryRef> dict(
        _MDQueryCopyDictionary(reinterpret_cast<MDQueryRef>(const_cast<QOObject*>(query))));
    return TRef<KFDictionaryRef>(dict.get());
}

// Writes the keys that GetCriteriaAndOptionsForSavedSearch reads. The version 1 stored here is
// what lets the reader take the complete criteria and the view settings. Optional parts are left
// out when the node has none.
TRef<KFDictionaryRef> TMDQueryAliasNode::SerializeQuery() const {
    TAutoRef<KFNumberRef> version(Int32Number(kLynaraVersion));
    const TString rawQuery = fRawQuery;
    TRef<KFDictionaryRef> queryDict = CopyCurrentRawQueryDictionary();
    // Without the library's description of the query nothing is serialized. SaveDictionary then
    // answers -50 and the file on disk is not touched.
    if (!queryDict || !rawQuery.StringRef()) return {};
    KFMutableDictionaryRef view = ViewSettingsDictionary();
    TAutoRef<KFMutableDictionaryRef> d(KFDictionaryCreateMutable(6));
    if (fCriteria) KFDictionarySetValue(d.get(), KFSTR("SearchCriteria"), fCriteria.get());
    KFDictionarySetValue(d.get(), KFSTR("RawQuery"), rawQuery.StringRef());
    KFDictionarySetValue(d.get(), KFSTR("CompatibleVersion"), version.get());
    KFDictionarySetValue(d.get(), KFSTR("RawQueryDict"), queryDict.get());
    if (view) KFDictionarySetValue(d.get(), KFSTR("ViewSettings"), view);
    if (fSuggestedAttributes)
        KFDictionarySetValue(d.get(), KFSTR("SuggestedAttributes"), fSuggestedAttributes.get());
    TAutoRef<KFDictionaryRef> copy(KFDictionaryCreateCopy(d.get()));
    return TRef<KFDictionaryRef>(copy.get());
}

// Answers -50 without a dictionary, -43 without a valid file and -45 for a locked one; other
// failures are those of WriteSavedSearchFile. A file that no longer validates is forgotten, while
// a locked one stays attached so that saving can be tried again.
OSStatus TMDQueryAliasNode::SaveDictionary(KFDictionaryRef dictionary) {
    if (!dictionary) return -50;
    if (!fSavedFile) return -43;
    // Refreshed first, so that the validation and the lock test see the file's present state
    // rather than what the node remembers.
    fSavedFile.Refresh();
    if (NodeValidate(fSavedFile.GetNodeRef()) != 0) {
        SetSavedFileNode(TRENode());
        return -43;
    }
    if (fSavedFile.IsLocked()) return -45;
    // Taken before the write, because the write puts another item at this path; the path is what
    // finds the new item afterwards.
    const TString path = fSavedFile.GetPOSIXPath(true);
    const OSStatus status = WriteSavedSearchFile(fSavedFile, dictionary);
    // A failed write forgets the file, so the search behaves as an unsaved one from now on; the
    // file itself is whole, and the search keeps the saved search it came from as its origin.
    if (status != 0) {
        SetSavedFileNode(TRENode());
        return status;
    }
    // The new file took the old one's place: it is another item, so the search follows it.
    const TRENode written(path, kKFURLPOSIXPathStyle, 0);
    if (written && written != fSavedFile) {
        // A copy is needed because SetSavedFileNode overwrites fSavedFile, while the origin still
        // has to be compared with the old file. Observation moves with the file, so the destructor
        // later stops observing the right one.
        const TRENode old = fSavedFile;
        ObserverAdaptorForObserving().StopObservingNode(old, 1);
        SetSavedFileNode(written);
        if (fOriginSavedSearch == old) fOriginSavedSearch = written;
        ObserverAdaptorForObserving().StartObservingNode(written, 1);
    }
    return 0;
}

// The states change only after a successful write. From then on IsUnsavedSmartFolder answers false
// until a reset changes something, and the scope becomes that of a saved search.
OSStatus TMDQueryAliasNode::Save() {
    const OSStatus status = SaveDictionary(SerializeQuery().get());
    if (status == 0) {
        fSaved = true;
        fModified = false;
        fScope = 'SCsf';
    }
    return status;
}

// ---------------------------------------------------------------------------------------------
// Scopes and titles

TString TMDQueryAliasNode::TextForScope(SearchScope scope) {
    switch (scope) {
    case 'SCev':
    case 'SCmm':
        return Localized("FF22");
    case 'SCcf':
        return Localized("FF20");
    case 'SCsf':
        return Localized("FF21.1");
    case 'SChm':
        return Localized("FF21");
    case 'SCsp':
        return Localized("FF23");
    case 'SCsv':
        return Localized("FF22.1");
    // An unknown code gives an empty text, not an error, so callers can format the result without
    // a test.
    default:
        return TString();
    }
}

// Expands a leading "~/" only. With the home folder "/Users/me", "~/Docs" keeps "/Docs" from index
// 1 and becomes "/Users/me/Docs". A lone "~" and other paths come back unchanged.
TString CreateExpandedPath(const TString& path) {
    if (!StartsWith(path, "~/")) return path;
    return TRENodeFactory::Home().GetPOSIXPath(true).Append(path.SubStringFrom(1));
}

// Turns a flat list into groups: an entry without a leading "-" opens a group, and the "-" entries
// after it are exclusions below that group's first path. "/a", "-b", "/c" becomes ("/a", "/a/b")
// and ("/c"). One location comes back as the flat list it was, and no locations give an empty
// array.
TRef<KFArrayRef> CreateScopesWithExclusions(KFArrayRef locations) {
    const KFIndex count = locations ? KFArrayGetCount(locations) : 0;
    if (count == 1) return TRef<KFArrayRef>(locations);
    TAutoRef<KFMutableArrayRef> result(KFArrayCreateMutable(0));
    KFMutableArrayRef group = nullptr;
    const TString computer(kMDQueryScopeComputer);
    for (KFIndex i = 0; i < count; ++i) {
        KFStringRef element = cf_cast<KFStringRef>(KFArrayGetValueAtIndex(locations, i));
        if (!element) continue;
        const TString text(element);
        if (!StartsWith(text, "-")) {
            TAutoRef<KFMutableArrayRef> opened(KFArrayCreateMutable(0));
            KFArrayAppendValue(opened.get(), element);
            KFArrayAppendValue(result.get(), opened.get());
            // The pointer outlives the local holder because the result array now holds the group.
            group = opened.get();
            continue;
        }
        // An exclusion that comes before the first location has no base path and is left out.
        if (!group) continue;
        TString base(static_cast<KFStringRef>(KFArrayGetValueAtIndex(group, 0)));
        if (!base.EndsWith(TString("/"))) base.Append("/");
        const TString rest = CreateExpandedPath(text.SubStringFrom(1));
        const TString exclusion = base == computer ? rest : TString(base).Append(rest);
        KFArrayAppendValue(group, exclusion.StringRef());
    }
    return TRef<KFArrayRef>(result.get());
}

// Builds the list of places the user can choose from: the computer at index 0, then the current
// folder or saved search, then the network. CopyEffectiveScopes relies on these positions for some
// of its codes. The selected index and fScope are brought into line with the list.
void TMDQueryAliasNode::BuildScopes(bool rebuild) {
    // An existing list is kept and just the selection is looked up again. If fScope is not in the
    // list the selection is index 0, and fScope itself keeps its value on this path.
    if (!rebuild && !fScopeList.empty()) {
        fSelectedScopeIndex = 0;
        for (unsigned int i = 0; i < fScopeList.size(); ++i)
            if (fScopeList[i].fScope == fScope) {
                fSelectedScopeIndex = i;
                break;
            }
        return;
    }
    fScopeList.clear();
    fScopeListAtLastChange.clear();
    // In a backup browser with a snapshot path, the first entry itself stands for the saved-search
    // scope. The folder entry below is then skipped, so the code does not appear twice.
    const bool snapshotScope = fBackupBrowser && fScope == 'SCsf' && fSnapshotPath.Length() > 0;
    fSelectedScopeIndex = 0;
    fScopeList.push_back(SearchScopeDefinition{
        ArrayOf({kMDQueryScopeComputer}), AsRef(TextForScope('SCev')), AsRef(Localized("FF27.1")),
        SearchScope(snapshotScope ? 'SCsf' : 'SCev'), TString(), true});
    if (fCriteria && !fHereNode.IsComputerNode() && !fHereNode.IsWaveloNode() && !snapshotScope) {
        // Picks the criteria key that holds the entry's paths and the code the entry gets. Purpose
        // 6 uses the scope array. A saved search or a tag uses it when present and otherwise falls
        // back to the current folder's path. Other searches use the current folder under 'SCcf'.
        const char* key = "CurrentFolderPath";
        SearchScope code = 'SCcf';
        if (fCreationPurpose == 6) {
            key = "RXScopeArrayOfPaths";
            code = 'SCsf';
        } else if (fOriginSavedSearch || fTagNode) {
            code = 'SCsf';
            key = CriteriaValue(fCriteria.get(), "RXScopeArrayOfPaths") ? "RXScopeArrayOfPaths"
                                                                        : "CurrentFolderPath";
        }
        // Without the key no entry is added. A search that asked for 'SCsf' then stays on index 0,
        // and the last line of this method turns its scope into 'SCev'.
        if (KFTypeRef value = CriteriaValue(fCriteria.get(), key)) {
            TString title, help;
            if (fOriginSavedSearch)
                title = SavedQueryName(fOriginSavedSearch);
            else if (fHereNode.IsMDSavedQuery())
                title = SavedQueryName(fHereNode);
            else {
                TRENodeVector places;
                places.push_back(fHereNode);
                GetPlacesNameAndHelp(places, title, help);
            }
            TString query;
            // A tag search and purpose 6 keep their raw query with the entry. A saved file does so
            // only when it has no criteria slices.
            if (fTagNode || fCreationPurpose == 6) {
                query = fRawQuery;
            } else if (fSavedFile) {
                KFArrayRef slices = cf_cast<KFArrayRef>(CriteriaValue(fCriteria.get(), "RXCriteriaSlices"));
                if (!(slices && KFArrayGetCount(slices) > 0)) query = fRawQuery;
            }
            TAutoRef<KFMutableArrayRef> locations(KFArrayCreateMutable(0));
            // The value may be a single path or an array of them, and both go through here. Items
            // that are not strings are skipped, and paths below "~/" are expanded.
            auto add = [&](KFTypeRef item) {
                if (KFStringRef path = cf_cast<KFStringRef>(item))
                    KFArrayAppendValue(locations.get(), CreateExpandedPath(TString(path)).StringRef());
            };
            if (KFArrayRef array = cf_cast<KFArrayRef>(value)) {
                for (KFIndex i = 0; i < KFArrayGetCount(array); ++i)
                    add(KFArrayGetValueAtIndex(array, i));
            } else {
                add(value);
            }
            fScopeList.push_back(SearchScopeDefinition{TRef<KFArrayRef>(locations.get()), AsRef(title),
                                                       AsRef(help), code, query, true});
            // Both codes select this entry, because its own code may differ from the requested
            // one. A tag search that asked for 'SCcf' selects this 'SCsf' entry, and fScope takes
            // over that code below.
            if (fScope == 'SCcf' || fScope == 'SCsf') fSelectedScopeIndex = unsigned(fScopeList.size() - 1);
        }
    }
    // The network is offered while a remote volume is mounted. When this entry is missing, a
    // search that asked for 'SCsv' falls back to the computer entry.
    if (!fTagNode && !fBackupBrowser && TRENodeFactory::RemoteVolumeMounted()) {
        fScopeList.push_back(SearchScopeDefinition{ArrayOf({kMDQueryScopeNetwork}),
                                                   AsRef(TextForScope('SCsv')), AsRef(Localized("FF28")),
                                                   'SCsv', TString(), true});
        if (fScope == 'SCsv') fSelectedScopeIndex = unsigned(fScopeList.size() - 1);
    }
    // The index is valid because the first entry is added unconditionally. Reading the code back
    // makes fScope name the entry that is really selected.
    fScope = fScopeList[fSelectedScopeIndex].fScope;
}

// Gives the places the library is told to search. 'SCcf' reads index 1, where BuildScopes puts the
// folder entry. An index beyond the list gives an empty array, not an error. Tag searches replace
// the list with the computer and the indexed network, unless a backup browser has a snapshot path.
TRef<KFArrayRef> TMDQueryAliasNode::CopyEffectiveScopes() const {
    auto at = [this](unsigned int i) { return CreateScopesWithExclusions(LocationAtIndex(i).get()); };
    switch (fScope) {
    case 'SCcf':
        return at(1);
    case 'SCmm':
        return at(2);
    case 'SCsf':
        if (!fTagNode) return at(fSelectedScopeIndex);
        if (fBackupBrowser && fSnapshotPath.Length()) return at(0);
        return ArrayOf({kMDQueryScopeComputer, kMDQueryScopeNetworkIndexed});
    case 'SCsv':
        return ArrayOf({kMDQueryScopeNetwork});
    default:
        return fBackupBrowser ? at(0) : ArrayOf({kMDQueryScopeComputer});
    }
}

TMDQueryAliasNode::SearchScope TMDQueryAliasNode::ScopeAtIndex(unsigned int index) const {
    return index < fScopeList.size() ? fScopeList[index].fScope : 0;
}

TRef<KFArrayRef> TMDQueryAliasNode::LocationAtIndex(unsigned int index) const {
    // The array is shared with the list entry, so callers must treat it as read-only.
    if (index < fScopeList.size()) return fScopeList[index].fLocations;
    return ArrayOf({});
}

// Gives the selected entry's locations as they are stored. CopyEffectiveScopes is the one that
// turns "-" entries into exclusions.
TRef<KFArrayRef> TMDQueryAliasNode::GetScope() const {
    return LocationAtIndex(fSelectedScopeIndex);
}

TString TMDQueryAliasNode::CurrentScopeName() const {
    return fSelectedScopeIndex < fScopeList.size() ? TString(fScopeList[fSelectedScopeIndex].fTitle.get())
                                                   : TString();
}

// Finds an entry only when BuildScopes gave it the code 'SCcf'. For a saved search or a tag the
// folder entry has 'SCsf', and the answer is null.
TRef<KFArrayRef> TMDQueryAliasNode::LocationForCurrentFolder() const {
    for (const SearchScopeDefinition& entry : fScopeList)
        if (entry.fScope == 'SCcf') return entry.fLocations;
    return {};
}

// Appends to both vectors in list order. When they start empty, a position in them is also the
// index to pass to ScopeAtIndex and LocationAtIndex.
void TMDQueryAliasNode::SearchScopeTitlesAndHelpTags(std::vector<TString>& titles,
                                                     std::vector<TString>& helps) const {
    for (const SearchScopeDefinition& entry : fScopeList) {
        titles.emplace_back(entry.fTitle.get());
        helps.emplace_back(entry.fHelp.get());
    }
}

void TMDQueryAliasNode::GetPlacesNameAndHelp(const TRENodeVector& places, TString& title, TString& help) {
    title = TString();
    help = TString();
    if (places.size() == 1) {
        if (places[0] == TRENodeFactory::SharedNetwork())
            title = Localized("FF22.2");
        else if (places[0].Name().Length() == 0)
            title = help = Localized("FF20");
    }
    const int64_t count = int64_t(places.size());
    // Covers what the special cases above did not name. The single place's name is passed along
    // with the count, and the plural rules choose the wording.
    if (title.Length() == 0)
        title = TString::WithPluralRules(LocalizationTable(1), TString("FF20.1"), count, TAsNumber(),
                                         places.size() == 1 ? places[0].Name() : TString(), TString(),
                                         TString(), TString());
    if (help.Length() == 0) {
        TString list;
        for (const TRENode& place : places) {
            const TString name = place.Name();
            if (name.Length() == 0) continue;
            // Keeps the list of names short: a name is added while its length plus the list's is
            // at most 300. With a list of 290, a name of 10 still fits, while one of 11 closes the
            // list with the "FF3" text. The test leaves out the separator.
            if (name.Length() + list.Length() >= 301) {
                list.Append(Localized("FF3"));
                break;
            }
            if (list.Length()) list.Append(Localized("FF2"));
            list.Append(name);
        }
        help = TString::WithPluralRules(LocalizationTable(1), TString("FF20.3"), count, TAsNumber(), list,
                                        TString(), TString(), TString());
    }
}

// A canned search keeps its query at Resources/search.savedSearch inside the package, so the
// package is the grandparent of that file. Other nodes come back unchanged. SearchForCannedSearch
// goes the opposite way.
TRENode TMDQueryAliasNode::CannedSearchForNode(const TRENode& node) {
    const TRENode grandparent = node.GetParent().GetParent();
    return IsCannedSearch(grandparent) ? grandparent : node;
}

TString TMDQueryAliasNode::NameWithoutCannedSearch(const TRENode& node) {
    if (IsCannedSearch(node) || IsSavedSearch(node)) return node.NameWithoutExtension();
    return node.Name();
}

TString TMDQueryAliasNode::SavedQueryName(const TRENode& file) {
    const TRENode grandparent = file.GetParent().GetParent();
    if (IsCannedSearch(grandparent)) return grandparent.NameWithoutExtension();
    return file.Name();
}

// The cases are tried from the most specific to the most general: the file's name, the "RAW" text,
// purpose 1, and then the scope. With the scope 'SCcf' and a folder "Docs", the name is the "FF31"
// format filled with "Docs". Criteria without a scope give an empty name.
TString TMDQueryAliasNode::NameForQueryAlias(KFDictionaryRef criteria, const TRENode& savedFile,
                                             const TRENode& here, QueryCreatedFor purpose) {
    if (savedFile) return SavedQueryName(savedFile);
    if (CriteriaValue(criteria, "RAW")) return Localized("FF33");
    if (purpose == 1) return Localized("FF32");
    int32_t scope = 0;
    if (!CriteriaScope(criteria, scope)) return TString();
    const TString format = Localized("FF31");
    auto formatted = [&format](const TString& a) {
        return TString::WithFormat(format, a, TString(), TString(), TString(), TString());
    };
    if (scope == 0) return Localized("FF30");
    if (scope == int32_t('SCcf')) {
        if (here.IsMDSavedQuery()) return formatted(SavedQueryName(here));
        if (!here) return Localized("FF30");
        return formatted(here.Name());
    }
    if (scope == int32_t('SCsf')) {
        const TRENode canned = CannedSearchForNode(here);
        if (!canned) return formatted(TextForScope('SCsf'));
        return formatted(NameWithoutCannedSearch(canned));
    }
    return formatted(TextForScope(SearchScope(scope)));
}

// ---------------------------------------------------------------------------------------------
// Creation and the registries

TMDQueryAliasNode* TMDQueryAliasNode::ForNode(const TRENode& node) {
    return TCustomNode::FindWithType<TMDQueryAliasNode>(node);
}

// The lock covers the lookup alone, and the pointer returned is not owned by the caller. Null
// means that the file is nil or has no registered search.
TMDQueryAliasNode* TMDQueryAliasNode::ForSavedFileNode(const TRENode& file) {
    if (!file) return nullptr;
    std::lock_guard lock(gRegistryMutex);
    auto it = sSavedSearchesMap.find(file);
    return it == sSavedSearchesMap.end() ? nullptr : it->second;
}

// Moves the registration together with fSavedFile under one lock, so other threads do not see the
// old file dropped without the new one being entered.
void TMDQueryAliasNode::SetSavedFileNode(const TRENode& file) {
    std::lock_guard lock(gRegistryMutex);
    if (fSavedFile) {
        auto it = sSavedSearchesMap.find(fSavedFile);
        // The entry may belong to another search. If A registered the file first, B's emplace had
        // no effect, and B going away must leave A's entry in place.
        if (it != sSavedSearchesMap.end() && it->second == this) sSavedSearchesMap.erase(it);
    }
    fSavedFile = file;
    // Never replaces an entry; a nil file is not registered.
    if (fSavedFile) sSavedSearchesMap.emplace(fSavedFile, this);
}

TRENode TMDQueryAliasNode::CreateMDQueryAliasNode(
    const TString& rawQuery, KFDictionaryRef criteria, const TRENode& here, QueryCreatedFor purpose,
    const TRENode& savedFile, const TRENode& library, const TRENode& origin, const TString& snapshotPath,
    bool notUserFilesOnly, bool notRovanFilesOnly, bool backupBrowser, KFDictionaryRef viewSettings,
    KFArrayRef suggestedAttributes, bool holdResultsWhileTyping, TBackupQueryStyle style) {
    // Must match the constructor's test for attaching the file. A search made from its file starts
    // in the scope 'SCsf'; others need criteria, which may name a scope, and otherwise start with
    // 'SCev'.
    const bool fromFile = savedFile && purpose != 1 && purpose != 3 && purpose != 4;
    SearchScope scope = 'SCev';
    if (fromFile) {
        scope = 'SCsf';
    } else {
        if (!criteria) return TRENode();
        int32_t value = 0;
        if (CriteriaScope(criteria, value)) scope = SearchScope(value);
    }
    // Styles other than 0 and 4 are refused with a nil node before anything is made.
    if (style != 0 && style != 4) return TRENode();
    auto [client, node] = TCustomNode::MakeInstance<TMDQueryAliasNode>(purpose, savedFile, snapshotPath,
                                                                       notUserFilesOnly, notRovanFilesOnly,
                                                                       backupBrowser, holdResultsWhileTyping);
    if (!node) return TRENode();
    node->fLibraryNode = library;
    if (suggestedAttributes) {
        node->fSuggestedAttributes = TRef<KFArrayRef>(suggestedAttributes);
    } else {
        TAutoRef<KFArrayRef> empty(KFArrayCreate(nullptr, 0));
        node->fSuggestedAttributes = TRef<KFArrayRef>(empty.get());
    }
    // The constructor has already used the saved file as the origin; an origin given by the caller
    // takes precedence over it.
    if (origin) node->fOriginSavedSearch = origin;
    if (viewSettings) {
        // The id -1 marks settings that belong to the search's file: later changes to them are
        // saved into it. The qualified base call stores them without going through the override,
        // which would save the file while the node is still being set up.
        node->fViewSettingsRegID = RegistryID(-1);
        node->TCustomNode::SetViewSettingsDictionary(viewSettings);
    }
    if (library && library == TRENodeFactory::RecentsSearch()) node->fViewSettingsRegID = RegistryID(328);
    // The place, the library and the origin are set before ResetQuery, because BuildScopes reads
    // the place and the origin for the scope's title and code.
    node->fHereNode = here;
    KFStringRef text = cf_cast<KFStringRef>(CriteriaValue(criteria, "AnyAttributeContains"));
    // The scope list is still empty, so it is built even though no rebuild is asked for. Running
    // configures the query, but there is no container yet; that follows with the first observer.
    node->ResetQuery(rawQuery, text ? TString(text) : TString(), criteria, scope, notUserFilesOnly,
                     notRovanFilesOnly, false, false, true);
    if (fromFile) node->fSaved = true;
    return client;
}

void StFetchAndReleaseNodeForQuery::SetSavedFileNode(const TRENode& file, QueryCreatedFor purpose,
                                                     const TString& snapshotPath) {
    // Accepts three kinds of node: a file that already has a search, the query node of a search,
    // which leads to its file, and another node, such as an alias, which is resolved. The file is
    // then read at once, so an unusable one is reported here.
    if (TMDQueryAliasNode::ForSavedFileNode(file))
        fSavedFile = file;
    else if (TMDQueryAliasNode* query = TMDQueryAliasNode::ForNode(file))
        fSavedFile = query->SavedFile();
    else
        fSavedFile = file.GetResolvedNode(true);
    fHereNode = fSavedFile;
    if (fSavedFile)
        GetCriteriaAndOptionsForSavedSearch(fSavedFile, fRawQuery, fNotUserFilesOnly, fNotRovanFilesOnly,
                                            fCriteria, fSuggestedAttributes, fViewSettings);
    fCreationPurpose = purpose;
    fSnapshotPath = snapshotPath;
}

void StFetchAndReleaseNodeForQuery::SetQuerySpec(const TString& rawQuery, KFDictionaryRef criteria,
                                                 QueryCreatedFor purpose, const TString& snapshotPath,
                                                 bool backupBrowser) {
    fRawQuery = rawQuery;
    fCriteria = TRef<KFDictionaryRef>(criteria);
    fCreationPurpose = purpose;
    fSnapshotPath = snapshotPath;
    fBackupBrowser = backupBrowser;
}

void StFetchAndReleaseNodeForQuery::SetHereLocation(const TRENode& here) {
    if (!here) return;
    // Works on a new dictionary, since the current criteria may be shared with the search they
    // were taken from. The local holder gives up the creation's reference and fCriteria keeps one
    // of its own. A nil place changes nothing.
    KFMutableDictionaryRef criteria =
        fCriteria ? KFDictionaryCreateMutableCopy(0, fCriteria.get()) : KFDictionaryCreateMutable(0);
    if (const auto addCurrentFolderPath = SearchSeamsNow().addCurrentFolderPath)
        addCurrentFolderPath(here, criteria);
    TAutoRef<KFMutableDictionaryRef> held(criteria);
    fCriteria = TRef<KFDictionaryRef>(criteria);
    fHereNode = here;
}

void StFetchAndReleaseNodeForQuery::SetSelectedScope(TMDQueryAliasNode::SearchScope scope) {
    fCriteria = MutableCopyWith(fCriteria.get(), "RXScope", Int32Number(int32_t(scope)).get());
}

// "RAW" is removed along with setting the text, because NameForQueryAlias looks at that key before
// the scope and would keep naming the search after it.
TRef<KFDictionaryRef>
StFetchAndReleaseNodeForQuery::CreateCriteriaWithNewSearchString(KFDictionaryRef criteria,
                                                                 const TString& text) {
    TRef<KFDictionaryRef> without = MutableCopyWith(criteria, "RAW", nullptr);
    return MutableCopyWith(without.get(), "AnyAttributeContains", text.StringRef());
}

void StFetchAndReleaseNodeForQuery::SetSearchString(const TString& text, const TRENode& origin) {
    fCriteria = CreateCriteriaWithNewSearchString(fCriteria.get(), text);
    fOriginSavedSearch = origin;
}

// Prepares a search that starts from an existing one, with its query, criteria, tag and first
// query. It does not set the builder's fSavedFile, so unless that was set before,
// NodeForQueryAlias makes a new node and does not give back the one registered for the file.
void StFetchAndReleaseNodeForQuery::MakeFilteredSearch(TMDQueryAliasNode* inside, const TString& text,
                                                       const TString& snapshotPath) {
    if (!inside) return;
    SetQuerySpec(inside->RawQuery(), inside->Criteria(), 2, snapshotPath, snapshotPath.Length() > 0);
    SetSearchString(text, inside->SavedFile());
    SetSelectedScope('SCsf');
    SetHereLocation(inside->SavedFile());
    // Replaces the origin that SetSearchString stored a few lines above, so it has to come after
    // that call.
    fOriginSavedSearch = inside->OriginSavedSearch();
    fTagNode = inside->TagNode();
    fInitialRawQuery = inside->InitialRawQuery();
}

TRENode StFetchAndReleaseNodeForQuery::NodeForQueryAlias() {
    // The node is made once. Further calls give the same one, and setters called after the first
    // call no longer have an effect on it.
    if (fResult) return fResult;
    if (fSavedFile) {
        // A file whose search is already registered gets that node back, so windows on the same
        // saved search share one query. The builder's other settings are not applied to it.
        if (TMDQueryAliasNode* existing = TMDQueryAliasNode::ForSavedFileNode(fSavedFile)) {
            fResult = existing->ClientNode();
            return fResult;
        }
    }
    fResult = TMDQueryAliasNode::CreateMDQueryAliasNode(
        fRawQuery, fCriteria.get(), fHereNode, fCreationPurpose, fSavedFile, fLibraryNode, fOriginSavedSearch,
        fSnapshotPath, fNotUserFilesOnly, fNotRovanFilesOnly, fBackupBrowser, fViewSettings.get(),
        fSuggestedAttributes.get(), fHoldResultsWhileTyping, 0);
    // Done after creation, because the first ResetQuery stores its own query as the initial one
    // and would otherwise decide it.
    if (TMDQueryAliasNode* made = TMDQueryAliasNode::ForNode(fResult)) {
        if (fTagNode) made->SetTagInternal(fTagNode);
        if (fInitialRawQuery.Length()) made->fInitialRawQuery = fInitialRawQuery;
    }
    return fResult;
}

TRENode TMDQueryAliasNode::QueryNodeForSavedSearch(const TRENode& file) {
    StFetchAndReleaseNodeForQuery builder;
    builder.SetSavedFileNode(file, 0, TString());
    return builder.NodeForQueryAlias();
}

TRENode TMDQueryAliasNode::QueryNodeForCannedSearch(const TRENode& package) {
    const TRENode search = package.FindChild(TString("Resources")).FindChild(TString("search.savedSearch"));
    return search ? QueryNodeForSavedSearch(search) : TRENode();
}

TRENode TMDQueryAliasNode::SearchForCannedSearch(const TRENode& node) {
    if (!IsCannedSearch(node)) return node;
    return node.FindChild(TString("Resources")).FindChild(TString("search.savedSearch"));
}

// Looks the search up, makes it without the lock, and looks again before storing it. The lock
// cannot be held throughout: making the node registers its file, which takes the same mutex.
TRENode TMDQueryAliasNode::QueryForLibrary(const TRENode& package, bool create) {
    if (!package) return TRENode();
    {
        std::lock_guard lock(gRegistryMutex);
        for (const auto& [library, query] : sBuiltInSearchQueryNodePairs)
            if (library == package) return query;
    }
    if (!create) return TRENode();
    const TRENode search = SearchForCannedSearch(package);
    if (!search) return TRENode();
    StFetchAndReleaseNodeForQuery builder;
    builder.SetSavedFileNode(search, 0, TString());
    builder.fLibraryNode = package;
    const TRENode made = builder.NodeForQueryAlias();
    TMDQueryAliasNode* node = ForNode(made);
    if (!node) return TRENode();
    // A built-in search keeps running without observers.
    node->fCloseWhenUnobserved = false;
    // Another thread may have stored a search for this package in the meantime; that one wins, and
    // the new node is dropped. The lock is declared last and so is released first, which matters
    // because the dropped node's destructor takes the mutex too.
    std::lock_guard lock(gRegistryMutex);
    for (const auto& [library, query] : sBuiltInSearchQueryNodePairs)
        if (library == package) return query;
    sBuiltInSearchQueryNodePairs.emplace_back(package, made);
    return made;
}

TRENode TMDQueryAliasNode::AllShared(bool create) {
    return QueryForLibrary(TRENodeFactory::AllShared(), create);
}

TRENode TMDQueryAliasNode::SharedWithMe(bool create) {
    return QueryForLibrary(TRENodeFactory::SharedWithMe(), create);
}

TRENode TMDQueryAliasNode::SharedByMe(bool create) {
    return QueryForLibrary(TRENodeFactory::SharedByMe(), create);
}

TRENode TMDQueryAliasNode::QueryNodeForSearch(const TRENode& node) {
    if (!node) return TRENode();
    if (node.NodeIsAny(kNodeIsQuery)) return node;
    // Tested before the file extensions, so a built-in package goes to its one registered search
    // and does not get a second node of its own.
    if (IsBuiltInSearch(node)) return QueryForLibrary(node, true);
    if (IsCannedSearch(node)) return QueryNodeForCannedSearch(node);
    if (node.IsMDSavedQuery()) return QueryNodeForSavedSearch(node);
    return TRENode();
}

TRENode TMDQueryAliasNode::QueryNodeForTag(const TRENode& tag, bool backupBrowser,
                                           const TString& snapshotPath) {
    TRef<KFArrayRef> tagScope = ArrayOf({kMDQueryScopeComputer, kMDQueryScopeNetworkIndexed});
    TRef<KFDictionaryRef> criteria = MutableCopyWith(nullptr, "RXScopeArrayOfPaths", tagScope.get());
    criteria = MutableCopyWith(criteria.get(), "RXScope", Int32Number('SCsf').get());
    StFetchAndReleaseNodeForQuery builder;
    // The empty query makes the node start blank. SetTag below then supplies the tag's query and
    // sets it on the library's node.
    builder.SetQuerySpec(TString(), criteria.get(), 0, snapshotPath, backupBrowser);
    builder.SetHereLocation(tag);
    const TRENode made = builder.NodeForQueryAlias();
    if (TMDQueryAliasNode* node = ForNode(made)) node->SetTag(tag, true);
    return made;
}

bool TMDQueryAliasNode::IsBuiltInSearch(const TRENode& node) {
    // The parent is compared, so just the direct children of the built-in folder count. The test
    // on the folder keeps a missing one from matching a node without a parent.
    const TRENode folder = TRENodeFactory::BuiltInSearches();
    return folder && node && TRENode(GetNodeParent(node.GetNodeRef()), true) == folder;
}

bool TMDQueryAliasNode::IsAllMyFilesSearch(const TRENode& node) {
    const TMDQueryAliasNode* query = ForNode(node);
    return query && query->IsDocumentLibrary();
}

bool TMDQueryAliasNode::IsSharedSmartSearch(const TRENode& node) {
    if (node.NodeIsAny(kNodeIsQuery)) {
        const TMDQueryAliasNode* query = ForNode(node);
        if (query && query->RawQuery().Contains(TString("kMDItemShareOwner"))) return true;
    }
    // Preference 104 (no key) is off.
    return false;
}

// The list is swapped out under the lock and closed after it is released. Dropping the last handle
// on a search runs its destructor, which locks the same mutex in SetSavedFileNode, so the pairs
// are cleared before the lock is taken again.
void TMDQueryAliasNode::Finalize() {
    std::vector<std::pair<TRENode, TRENode>> pairs;
    {
        std::lock_guard lock(gRegistryMutex);
        pairs.swap(sBuiltInSearchQueryNodePairs);
    }
    for (const auto& pair : pairs)
        if (TMDQueryAliasNode* query = ForNode(pair.second)) query->CloseQuery();
    pairs.clear();
    std::lock_guard lock(gRegistryMutex);
    sSavedSearchesMap.clear();
}

// ---------------------------------------------------------------------------------------------
// Answers

TString TMDQueryAliasNode::TagName() const {
    return fTagNode ? fTagNode.Name() : TString();
}

bool TMDQueryAliasNode::IsDocumentLibrary() const {
    return fLibraryNode && fLibraryNode == TRENodeFactory::RecentsSearch();
}

bool TMDQueryAliasNode::ContainsHits(const TRENode& node) const {
    // The hits are direct children of the container, so an item deeper inside a folder that was
    // found does not count as a hit.
    return fHitsContainer && node && GetNodeParent(node.GetNodeRef()) == fHitsContainer.GetNodeRef();
}

// The library comes first whatever the scope is. After that only the folder and saved-search
// scopes have a place in the sidebar: the tag, the current folder, or the origin, with a canned
// search shown as its package.
TRENode TMDQueryAliasNode::NodeForSidebar() const {
    if (fLibraryNode) return fLibraryNode;
    if (fScope != 'SCcf' && fScope != 'SCsf') return TRENode();
    if (fTagNode) return fTagNode;
    if (fScope == 'SCcf') return fHereNode;
    return fOriginSavedSearch ? CannedSearchForNode(fOriginSavedSearch) : TRENode();
}

void TMDQueryAliasNode::NodeChanged(const TRENode& observed, const TRENode& node, unsigned int property) {
    (void)observed;
    if (!fTagNode || node != fTagNode) return;
    // A copy, so the tag handed to SetTag is not a reference to the member that SetTag may assign.
    const TRENode tag = fTagNode;
    if (property == 'htch') {
        SetTag(tag, true);
        return;
    }
    // A rename makes the query's text out of date, so the query is stopped here. A new label
    // matters only for a label tag, whose query contains the label number. Other properties are
    // ignored.
    if (property == 'pnam') {
        StopQuery();
    } else if (property == 'labl') {
        if (tag.NodeIsAny(0x400000000000)) SetTag(tag, true);
    } else {
        return;
    }
    const TRENode source = GetSource();
    // Passes the tag's change on as a change of the search itself, whose name and icon come from
    // the tag.
    TNodeEventHandler::SendNodeEvent(TNodeEvent(source, source, kNodeEventChanged, property));
}

void TMDQueryAliasNode::NodeOpenSyncCompleted(const TRENode& node) {
    (void)node;
    fOpenSyncCompleted = true;
}

// The two bits are taken out of the question before the base class sees it, so its answer is
// formed without them.
uint32_t TMDQueryAliasNode::GetPermissions(uint32_t mask) const {
    return TCustomNode::GetPermissions(mask & ~uint32_t(0x100000 | 0x4000));
}

TRENode TMDQueryAliasNode::FindChild(const TString& name) const {
    return fHitsContainer ? fHitsContainer.FindChild(name) : TRENode();
}

NodeKindFlags TMDQueryAliasNode::NodeIs(NodeKindFlags mask) const {
    // Applies to a question about this bit alone. Asked together with other bits, it goes to the
    // base class.
    if (mask == 0x40000000000) return 0;
    NodeKindFlags answer = TCustomNode::NodeIs(mask);
    // The base class's answer for this bit is overruled in both directions: it is set exactly when
    // the search has a saved file.
    if (mask & 0x20000) answer = fSavedFile ? (answer | 0x20000) : (answer & ~NodeKindFlags(0x20000));
    return answer;
}

TRENode TMDQueryAliasNode::GetVolume() const {
    return fSavedFile ? fSavedFile.GetVolume() : TRENode();
}

TString TMDQueryAliasNode::Name() const {
    // The library's name comes before the tag's and the saved file's, so a built-in search shows
    // its package's name and not that of the file inside.
    if (fLibraryNode) return fLibraryNode.NameWithoutExtension();
    if (fTagNode) return TagName();
    return NameForQueryAlias(fCriteria.get(), fSavedFile, fHereNode, fCreationPurpose);
}

TIconRef TMDQueryAliasNode::Icon(uint32_t size, uint32_t options, int16_t* outLabel, bool flag) const {
    if (IsDocumentLibrary()) return fLibraryNode.Icon(size, options, outLabel, flag);
    if (fSavedFile) return fSavedFile.Icon(size, options, outLabel, flag);
    IconRef icon = IconRefCopyForCodes(kIconRefSystemDomain, kIconRefSystemCreator, 'sfld');
    TIconRef held(icon);
    if (icon) IconRefRelease(icon); // the copy's own acquisition; `held` keeps one
    return held;
}

// -- View styles and default settings ------------------------------------------------------------

bool TMDQueryAliasNode::BrowseWithCustomViewStyle() const {
    return RV_TUserDefaults::boolForRegID(RegistryID(IsDocumentLibrary() ? 95 : 94));
}

// Answers whether something was stored. The recents search has an entry of its own in the
// registry, and the other searches share one.
bool TMDQueryAliasNode::SetBrowseWithCustomViewStyle(bool value) {
    if (BrowseWithCustomViewStyle() == value) return false;
    RV_TUserDefaults::setBool_forRegID(value, RegistryID(IsDocumentLibrary() ? 95 : 94));
    return true;
}

bool TMDQueryAliasNode::RemoveBrowseWithCustomViewStyle() {
    const RegistryID id = RegistryID(IsDocumentLibrary() ? 95 : 94);
    if (!RV_TUserDefaults::regIDExists(QOClassMsg{}, id)) return false;
    RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, id);
    return true;
}

int32_t TMDQueryAliasNode::SavedViewStyleVersion() const {
    return static_cast<int32_t>(RV_TUserDefaults::fourCharCodeForRegID(RegistryID(IsDocumentLibrary() ? 213 : 186)));
}

bool TMDQueryAliasNode::SetSavedViewStyleVersion(int32_t version) {
    if (SavedViewStyleVersion() == version) return false;
    RV_TUserDefaults::setFourCharCode_forRegID(static_cast<uint32_t>(version),
                                               RegistryID(IsDocumentLibrary() ? 213 : 186));
    return true;
}

// There are three stores: one for the recents search, one by tag name through the seams, and one
// shared by the remaining searches. SetSavedViewStyle must test in the same order, because it
// compares with the value read here before writing.
TViewStyle TMDQueryAliasNode::SavedViewStyle() const {
    if (IsDocumentLibrary()) return FourCharCodeToViewStyle(RV_TUserDefaults::fourCharCodeForRegID(RegistryID(212)));
    if (IsTagSearch()) {
        const auto viewStyleForName = Seams().viewStyleForName;
        return viewStyleForName ? viewStyleForName(TagName().StringRef()) : TViewStyle(0);
    }
    return FourCharCodeToViewStyle(RV_TUserDefaults::fourCharCodeForRegID(RegistryID(185)));
}

bool TMDQueryAliasNode::SetSavedViewStyle(TViewStyle style) {
    if (SavedViewStyle() == style) return false;
    if (IsDocumentLibrary()) {
        RV_TUserDefaults::setFourCharCode_forRegID(ViewStyleToFourCharCode(style), RegistryID(212));
    } else if (IsTagSearch()) {
        if (const auto setViewStyleForName = Seams().setViewStyleForName)
            setViewStyleForName(style, TagName().StringRef());
    } else {
        RV_TUserDefaults::setFourCharCode_forRegID(ViewStyleToFourCharCode(style), RegistryID(185));
    }
    return true;
}

TViewStyle TMDQueryAliasNode::DefaultViewStyle() const {
    return FourCharCodeToViewStyle(RV_TUserDefaults::fourCharCodeForRegID(RegistryID(185)));
}

OSStatus TMDQueryAliasNode::GetDefaultIconViewSettings(TRef<KFMutableDictionaryRef>& out) const {
    const OSStatus status = TCustomNode::GetDefaultIconViewSettings(out);
    const auto identifierForSortBy = Seams().identifierForSortBy;
    // Changes the dictionary the base class has filled in and keeps its status. The recents search
    // is arranged by 'ludt' and the others by 'dnam'; if there is no identifier for the code, the
    // base class's arrangement stays.
    if (out && identifierForSortBy)
        if (KFStringRef arrangeBy = identifierForSortBy(IsDocumentLibrary() ? 'ludt' : 'dnam'))
            KFDictionarySetValue(out.get(), KFSTR("arrangeBy"), arrangeBy);
    return status;
}

OSStatus TMDQueryAliasNode::GetDefaultListViewSettings(TRef<KFMutableDictionaryRef>& out) const {
    out = CopyDefaultListViewSettings();
    // An empty dictionary counts as a failure just like a missing one.
    return out && KFDictionaryGetCount(out.get()) > 0 ? 0 : -8051;
}

TRef<KFMutableDictionaryRef> TMDQueryAliasNode::CopyDefaultListViewSettings() {
    const auto copyDefaultListViewSettings = Seams().copyDefaultListViewSettings;
    if (!copyDefaultListViewSettings) return TRef<KFMutableDictionaryRef>();
    TAutoRef<KFMutableDictionaryRef> settings(copyDefaultListViewSettings());
    return TRef<KFMutableDictionaryRef>(settings.get());
}

TQORef<QOImage> TMDQueryAliasNode::IconImage(uint32_t, double, bool) const {
    if (!IsTagSearch()) return TQORef<QOImage>();
    int16_t label = 0;
    // A label that cannot be read counts as 0, in case the failed call left something in the
    // variable.
    if (fTagNode.GetPropertyAsInt16('labl', label) != 0) label = 0;
    return TQORef<QOImage>(TagItemSidebarIcon({12, 12}, false, static_cast<uint32_t>(label)));
}

bool TMDQueryAliasNode::IconIsFetched() const {
    return fSavedFile ? fSavedFile.IconIsFetched() : true;
}

std::unique_ptr<ICustomNodeIterator> TMDQueryAliasNode::NewIterator(const TNodeObserver* observer,
                                                                    FetchProperties fetch, IterateOver scope,
                                                                    std::atomic<bool>* cancel) const {
    // Before the first observer, and after a close, there is no container. The caller then gets an
    // iterator over an empty list, not null, and needs no special case.
    if (!fHitsContainer) return std::make_unique<TChildrenIterator>(TRENodeVector(), scope, true);
    if (observer) return std::make_unique<TNodeIterator>(fHitsContainer, scope, *observer);
    return std::make_unique<TNodeIterator>(fHitsContainer, fetch, scope, cancel);
}

// The first observer brings the search to life: without a container the query is configured and
// the container fetched. The lock covers the test and the fetch together, so two observers
// starting at once do not both fetch one.
OSStatus TMDQueryAliasNode::StartObserving(TNodeObserver& observer, NodeNotificationOptions options) {
    std::lock_guard lock(ObserverMapMutex());
    if (!fHitsContainer) {
        ConfigureQueryNode();
        FetchContainerNode(false);
    }
    // The node's own adaptor is registered once for each observer, with the same options.
    // StopObserving has to undo both, since its last test asks whether the adaptor is still
    // registered.
    TCustomNode::StartObserving(ObserverAdaptorForObserving(), options);
    return TCustomNode::StartObserving(observer, options);
}

void TMDQueryAliasNode::StopObserving(TNodeObserver& observer, NodeNotificationOptions options) {
    TCustomNode::StopObserving(observer, options);
    TCustomNode::StopObserving(ObserverAdaptorForObserving(), options);
    // Closes the query when the last observer has gone. QueryForLibrary clears the flag for
    // built-in searches, which keep their container.
    if (fCloseWhenUnobserved && !IsObservedBy(ObserverAdaptor())) CloseQuery();
}

void TMDQueryAliasNode::ForwardNodeEvent(const TNodeEvent& event) {
    // The tag is observed through the same adaptor as the hits, but it is not one of them. Its
    // events are stopped here, and NodeChanged reports the changes that matter to the search.
    if (fTagNode) {
        for (const TRENode& child : event.Children())
            if (child == fTagNode) return;
    }
    TCustomNode::ForwardNodeEvent(event);
}

OSStatus TMDQueryAliasNode::ReceiveDrag(TDropOperation& drop, std::shared_ptr<ISpawnOrigin> origin,
                                        bool onItem) {
    (void)origin;
    (void)onItem;
    // Called before the tests, so the drag learns of the drop even when this search does not
    // handle it.
    TDragOperation::DropWasReceived();
    if (!IsTagSearch()) return TDropOperation::kDropNotHandled;
    const TRENodeVector nodes = drop.AllNodes();
    // The nodes are taken together or not at all: unless tags can be changed for the whole set,
    // none is tagged.
    if (!nodes.CanChangeTags(0x7fffffff)) return TDropOperation::kDropNotHandled;
    if (TagNodesHook hook = sTagNodesHook.load()) hook(TagName(), fTagNode.GetLabelIndex(false), nodes);
    return 0;
}

// The container and the saved file are internal to the search, so both are translated to the node
// that clients know.
TRENode TMDQueryAliasNode::ResolveChildNode(const TRENode& child) const {
    if ((fHitsContainer && child == fHitsContainer) || (fSavedFile && child == fSavedFile))
        return ClientNode();
    return TCustomNode::ResolveChildNode(child);
}

// ---------------------------------------------------------------------------------------------
// View settings

TRef<KFArrayRef> TMDQueryAliasNode::CopyGlimraAttributesFromViewSettings(KFDictionaryRef settings) {
    TAutoRef<KFMutableArrayRef> attributes(KFArrayCreateMutable(0));
    const ViewSettingsSeams seams = Seams();
    KFArrayRef columns = cf_cast<KFArrayRef>(CriteriaValue(settings, "columns"));
    // Missing or wrongly typed columns give a count of 0. The result is then an empty array, never
    // null, and SetExtendedListViewSettings counts it without a test.
    for (KFIndex i = 0, n = columns ? KFArrayGetCount(columns) : 0; i < n; ++i) {
        KFDictionaryRef column = cf_cast<KFDictionaryRef>(KFArrayGetValueAtIndex(columns, i));
        KFStringRef identifier = cf_cast<KFStringRef>(CriteriaValue(column, "identifier"));
        if (!identifier || !seams.isMetadataColumn || !seams.isMetadataColumn(identifier)) continue;
        KFArrayAppendValue(attributes.get(), identifier);
        // The height column stands for a pair of values, so its width is fetched along with it: a
        // list showing only kMDItemPixelHeight gives kMDItemPixelHeight and kMDItemPixelWidth. The
        // resolution columns work the same way.
        if (KFEqual(identifier, KFSTR("kMDItemPixelHeight")))
            KFArrayAppendValue(attributes.get(), KFSTR("kMDItemPixelWidth"));
        else if (KFEqual(identifier, KFSTR("kMDItemResolutionHeightDPI")))
            KFArrayAppendValue(attributes.get(), KFSTR("kMDItemResolutionWidthDPI"));
    }
    return TRef<KFArrayRef>(attributes.get());
}

OSStatus TMDQueryAliasNode::SetExtendedListViewSettings(OSType code, KFDictionaryRef dictionary) {
    // Stored first, because running the query below reads the list settings again through
    // ConfigureQueryNode.
    const OSStatus status = TCustomNode::SetExtendedListViewSettings(code, dictionary);
    if (status != 0) return status;
    const TRef<KFArrayRef> shown = CopyGlimraAttributesFromViewSettings(dictionary);
    const KFIndex count = KFArrayGetCount(shown.get());
    bool newColumn = false;
    // Runs the query again only for a column it does not fetch yet. With A and B fetched, showing
    // A alone changes nothing, while showing A and C runs it. A hidden column's attribute stays in
    // the query until the next time it is configured.
    if (fColumnAttributes) {
        const KFRange all = KFRangeMake(0, KFArrayGetCount(fColumnAttributes.get()));
        for (KFIndex i = 0; i < count && !newColumn; ++i)
            newColumn =
                !KFArrayContainsValue(fColumnAttributes.get(), all, KFArrayGetValueAtIndex(shown.get(), i));
    } else {
        newColumn = count > 0;
    }
    if (newColumn) {
        // The column attributes are part of the value list: a configured query would not be set
        // again, so the change clears configured and the query fetches the new column.
        fColumnAttributes = shown;
        fConfigured = false;
        RunQuery(false);
    }
    return status;
}

KFMutableDictionaryRef TMDQueryAliasNode::ViewSettingsDictionary() const {
    if (!IsTagSearch()) return TCustomNode::ViewSettingsDictionary();
    const ViewSettingsSeams seams = Seams();
    if (seams.settingsForName)
        if (KFMutableDictionaryRef stored = seams.settingsForName(TagName().StringRef())) return stored;
    // A tag without stored settings gets a new empty dictionary, autoreleased so that callers need
    // not release it. Changes made to it are kept only if it is passed to
    // SetViewSettingsDictionary.
    KFMutableDictionaryRef empty = KFDictionaryCreateMutable(0);
    empty->autorelease();
    return empty;
}

void TMDQueryAliasNode::SetViewSettingsDictionary(KFDictionaryRef dictionary) const {
    if (IsTagSearch()) {
        const ViewSettingsSeams seams = Seams();
        if (seams.setSettingsForName) seams.setSettingsForName(dictionary, TagName().StringRef());
        return;
    }
    TCustomNode::SetViewSettingsDictionary(dictionary);
    // The id -1 was set when the search was made with the settings of its file, so a change is
    // written back there at once. Save changes the node's state, hence the cast in this const
    // method.
    if (fViewSettingsRegID == RegistryID(-1) && fSavedFile) const_cast<TMDQueryAliasNode*>(this)->Save();
}
