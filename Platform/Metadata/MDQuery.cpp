// Metadata queries: the query object and its life (gathering, watching, holding back).
#include "Platform/Metadata/MDQuery.h"

#include "Platform/Object/KFCollections.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QORunLoop.h"

// Keeps a query's settings and state, and reaches its callbacks through a run loop. MDQueryCreate
// copies what it is given, MDQuerySetCallbacks then names the loop and the callbacks, and
// MDQueryExecute posts one block to that loop. The block marks the gathering complete and calls
// gatheringFinished, unless the query was stopped before the block ran. fStarted, fStopped and
// fComplete are set but never cleared, so a query starts once at most. They are plain members
// without a lock, which is why calls belong on the callbacks' loop.
QO_DEFINE_CLASS(QOMDQueryHit, QOObject)
QO_END_CLASS

MDQueryBatchingParams MDQueryBatchingParams::FromValues(const uint32_t values[6]) {
    // The numbers are replaced one by one: {50, 0, 0, 0, 0, 0} gives a first batch of 50 hits and
    // leaves the other five at their defaults. A null array gives the defaults throughout.
    MDQueryBatchingParams params;
    if (!values) return params;
    const MDQueryBatchingParams defaults;
    params.firstMaxCount = values[0] ? values[0] : defaults.firstMaxCount;
    params.firstMaxMilliseconds = values[1] ? values[1] : defaults.firstMaxMilliseconds;
    params.progressMaxCount = values[2] ? values[2] : defaults.progressMaxCount;
    params.progressMaxMilliseconds = values[3] ? values[3] : defaults.progressMaxMilliseconds;
    params.updateMaxCount = values[4] ? values[4] : defaults.updateMaxCount;
    params.updateMaxMilliseconds = values[5] ? values[5] : defaults.updateMaxMilliseconds;
    return params;
}

// Call once per hit: the fields are overwritten without releasing what they held, so a second call
// would leak the first three references.
QOMDQueryHit* QOMDQueryHit::initWithItem(MDItemRef item, KFDictionaryRef fetched, KFArrayRef valueList) {
    fItem = static_cast<MDItemRef>(KFRetain(item));
    fFetched = static_cast<KFDictionaryRef>(KFRetain(fetched));
    fValueList = static_cast<KFArrayRef>(KFRetain(valueList));
    return this;
}

QOMDQueryHit::~QOMDQueryHit() {
    // Balances the retains of initWithItem and replaceFetched.
    KFRelease(fItem);
    KFRelease(fFetched);
    KFRelease(fValueList);
}

const std::string& QOMDQueryHit::pathBytes() const {
    return fItem->pathBytes();
}

void QOMDQueryHit::replaceFetched(KFDictionaryRef fetched) {
    // Retained before the old one is released, because both may be the same dictionary and
    // releasing first could free it.
    KFRetain(fetched);
    KFRelease(fFetched);
    fFetched = fetched;
}

bool QOMDQueryHit::copyFetchedValue(KFStringRef name, KFTypeRef* outValue) const {
    // Cleared before the early return, so a caller that ignores a false answer still reads null.
    if (outValue) *outValue = nullptr;
    if (!name || !fValueList ||
        !KFArrayContainsValue(fValueList, KFRangeMake(0, KFArrayGetCount(fValueList)), name))
        return false;
    // The caller gets a reference of its own, so the value outlives a later replaceFetched.
    if (outValue && fFetched) *outValue = KFRetain(KFDictionaryGetValue(fFetched, name));
    return true;
}

class QOMDQuery final : public QOObject {
    QO_CLASS(QOMDQuery, QOObject)
public:
    QOStrong<QOString> fQueryString;
    QOStrong<QOArray> fValueList;
    QOStrong<QOArray> fScopes;
    MDQueryBatchingParams fBatching;
    int64_t fMaximumCount = 0;
    uint32_t fOptions = 0;
    // Held as a plain pointer, without a retain; null is turned into the main run loop by
    // MDQueryExecute.
    QORunLoop* fLoop = nullptr;
    MDQueryCallbacks fCallbacks;
    bool fStarted = false;
    bool fStopped = false;
    bool fComplete = false;
    int fDisabled = 0;
};

QO_DEFINE_CLASS(QOMDQuery, QOObject)
QO_END_CLASS

MDQueryRef MDQueryCreate(KFStringRef queryString, KFArrayRef valueList, KFArrayRef scopes,
                         const MDQueryBatchingParams* batching, int64_t maximumCount, uint32_t options) {
    if (!queryString) return nullptr;
    QOMDQuery* query = new QOMDQuery;
    query->fQueryString = QOStrong<QOString>::Adopt(const_cast<QOString*>(queryString->copyString()));
    if (valueList)
        query->fValueList = QOStrong<QOArray>::Adopt(const_cast<QOArray*>(KFArrayCreateCopy(valueList)));
    if (scopes) query->fScopes = QOStrong<QOArray>::Adopt(const_cast<QOArray*>(KFArrayCreateCopy(scopes)));
    if (batching) query->fBatching = *batching;
    query->fMaximumCount = maximumCount;
    query->fOptions = options;
    return query;
}

bool MDQueryIsValid(MDQueryRef query) {
    // Parses again on every call and keeps nothing, so the answer follows a string set later.
    return query && MDQueryParse(query->fQueryString, nullptr) != nullptr;
}
KFStringRef MDQueryGetQueryString(MDQueryRef query) {
    // Borrowed from the query: setting a new query string drops the query's reference to this one.
    return query ? query->fQueryString.get() : nullptr;
}
KFArrayRef MDQueryGetValueList(MDQueryRef query) {
    return query ? query->fValueList.get() : nullptr;
}
KFArrayRef MDQueryGetScopes(MDQueryRef query) {
    return query ? query->fScopes.get() : nullptr;
}
uint32_t MDQueryGetOptions(MDQueryRef query) {
    return query ? query->fOptions : 0;
}

void MDQuerySetCallbacks(MDQueryRef query, QORunLoop* loop, MDQueryCallbacks callbacks) {
    if (!query) return;
    query->fLoop = loop;
    query->fCallbacks = std::move(callbacks);
}

bool MDQueryExecute(MDQueryRef query, uint32_t) {
    if (!query || query->fStarted || query->fStopped) return false;
    query->fStarted = true;
    QORunLoop* loop = query->fLoop ? query->fLoop : QORunLoop::mainRunLoop();
    // The block holds a reference, so the caller may release the query before the loop gets to it.
    QOStrong<QOMDQuery> keep(query);
    loop->performBlock([keep] {
        // Tested when the block runs, not when it is posted, so a stop in between suppresses the
        // callback.
        if (keep->fStopped) return;
        // Set before the callback, so that MDQueryIsGatheringComplete already answers true inside
        // it.
        keep->fComplete = true;
        if (keep->fCallbacks.gatheringFinished) keep->fCallbacks.gatheringFinished(keep.get());
    });
    return true;
}

void MDQueryStop(MDQueryRef query) {
    if (query) query->fStopped = true;
}
bool MDQueryIsGatheringComplete(MDQueryRef query) {
    return query && (query->fComplete || query->fStopped);
}
bool MDQueryIsStopped(MDQueryRef query) {
    return query && query->fStopped;
}
void MDQueryDisableUpdates(MDQueryRef query) {
    if (query) ++query->fDisabled;
}
void MDQueryEnableUpdates(MDQueryRef query) {
    // The guard ignores an enable without a matching disable; a count of -1 would cancel the next
    // disable.
    if (query && query->fDisabled > 0) --query->fDisabled;
}
bool MDQuerySetQueryStringExtending(MDQueryRef query, KFStringRef queryString) {
    if (!query || query->fStopped || !queryString) return false;
    query->fQueryString = QOStrong<QOString>::Adopt(const_cast<QOString*>(queryString->copyString()));
    return true;
}
KFArrayRef MDQueryCopyResults(MDQueryRef) {
    return KFArrayCreate(nullptr, 0);
}
size_t MDQueryGetResultCount(MDQueryRef) {
    return 0;
}

KFDictionaryRef _MDQueryCopyDictionary(MDQueryRef query) {
    KFMutableDictionaryRef dict = KFDictionaryCreateMutable(0);
    if (!query) return dict;
    KFDictionarySetValue(dict, KFSTR("RovanFilesOnly"),
                         (query->fOptions & kMDQueryOptionRovanFilesOnly) ? kKFBooleanTrue : kKFBooleanFalse);
    // The inverse of the all-files bit: options 0 gives true here, options 0x1 gives false.
    KFDictionarySetValue(dict, KFSTR("UserFilesOnly"),
                         (query->fOptions & kMDQueryOptionAllFiles) ? kKFBooleanFalse : kKFBooleanTrue);
    KFDictionarySetValue(dict, KFSTR("MDQueryString"), query->fQueryString.get());
    // A query made without scopes or without a value list has no such key, rather than a null
    // value.
    if (query->fScopes) KFDictionarySetValue(dict, KFSTR("MDQueryScopes"), query->fScopes.get());
    if (query->fValueList) KFDictionarySetValue(dict, KFSTR("MDQueryValueList"), query->fValueList.get());
    return dict;
}

class MDQueryExpression {};

std::shared_ptr<const MDQueryExpression> MDQueryParse(KFStringRef, std::string* outError) {
    if (outError) *outError = "not parsed";
    return nullptr;
}

bool MDQueryExpressionMatchesItem(const MDQueryExpression&, MDItemRef, double) {
    return false;
}
