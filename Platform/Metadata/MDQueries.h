// Metadata queries: a query string (the published query syntax, README.md), the places it
// searches (scopes), the attributes fetched with each hit (the value list), and a live result.
//
// - A query is made stopped. MDQueryExecute starts its first gathering on background threads: one
//   walk of its scopes, matching each item against the query. Hits come in batches steered by the
//   six batching numbers; the end of the gathering is announced once. With kMDQueryWantsUpdates
//   the query then watches its scopes and re-checks what changes, announcing additions, changes
//   and removals in batches of their own.
// - Every callback runs on the run loop given to MDQuerySetCallbacks (the main run loop when none
//   is given), in the common modes, never on the query's own threads, one at a time and in order.
// - MDQueryStop ends both the gathering and the watching: once it has returned (on the run loop
//   of the callbacks) no callback of the query runs again. The hits found so far stay.
// - MDQueryDisableUpdates holds the results back: batches are kept, not delivered, until
//   MDQueryEnableUpdates, which delivers what was held in one batch. Calls nest.
// - A query string that does not parse matches nothing: the gathering finds no hit and ends at
//   once; the error is logged once per query.
// - Ownership: MDQueryCreate hands over one reference (KFRelease releases it). Hits are objects of
//   their own: the arrays of a batch live for the call, retain a hit to keep it.
// - Functions of a query are called on the run loop of its callbacks. The pure functions at the
//   end (building and escaping query text, parsing and evaluating against an item) may be called
//   from any thread at once.
#pragma once

#include "Platform/Metadata/MDItemValues.h"
#include "Platform/Object/KFTypes.h"
#include "Platform/Object/QOObject.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QORunLoop;

// ---------------------------------------------------------------------------------------------
// Scopes: the strings a scope array may hold besides folder paths. An element of a scope array is
// a constant below, an absolute folder path (a string or a file URL), or an array: a scope
// followed by the paths excluded from it (each absolute, or the scope's own text followed by "/"
// and the path).

// The home folder and the volumes the node layer shows.
inline const KFStringRef kMDQueryScopeComputer = KFSTR("kMDQueryScopeComputer");
// The home folder.
inline const KFStringRef kMDQueryScopeMyFiles = KFSTR("kMDQueryScopeMyFiles");
inline const KFStringRef kMDQueryScopeHome = KFSTR("kMDQueryScopeHome");
// The mounted network volumes.
inline const KFStringRef kMDQueryScopeNetwork = KFSTR("kMDQueryScopeNetwork");
// The indexed network volumes: none (no network volume is indexed here).
inline const KFStringRef kMDQueryScopeNetworkIndexed = KFSTR("kMDQueryScopeNetworkIndexed");
inline const KFStringRef kMDQueryScopeComputerIndexed = KFSTR("kMDQueryScopeComputerIndexed");

// The attribute of _MDQueryCreateQueryString that stands for every attribute and the contents.
inline const KFStringRef kMDQueryStringMatchAllMetadataOrContent =
    KFSTR("kMDQueryStringMatchAllMetadataOrContent");
// The attribute of a hit that orders results for a menu (fetched when the value list names it).
inline const KFStringRef kMDQueryResultMenuRelevance = KFSTR("kMDQueryResultMenuRelevance");

// ---------------------------------------------------------------------------------------------
// Batching: the six numbers, in the order the node layer passes them (README.md says what each
// steers). A zero count or time stands for the default.
struct MDQueryBatchingParams {
    uint32_t firstMaxCount = 100;           // hits in the first batch of a gathering at most
    uint32_t firstMaxMilliseconds = 500;    // time before the first batch is delivered at most
    uint32_t progressMaxCount = 1000000;    // hits in a later batch of the gathering at most
    uint32_t progressMaxMilliseconds = 800; // time between batches of the gathering at most
    uint32_t updateMaxCount = 25;           // changes in one live-update batch at most
    uint32_t updateMaxMilliseconds = 300;   // time a live change waits for others at most

    static MDQueryBatchingParams FromValues(const uint32_t values[6]);
};

// Options (bits).
enum : uint32_t {
    // Every file: not only the user's (invisible items are searched too).
    kMDQueryOptionAllFiles = 0x1,
    // Only the files a person works with: items an application manages are left out.
    kMDQueryOptionRovanFilesOnly = 0x2,
    // Extend: a query set again with this option keeps the hits that still match (README.md).
    kMDQueryOptionExtend = 0x4,
};

// Flags of MDQueryExecute.
enum : uint32_t {
    kMDQuerySynchronous =
        0x1, // gather on the calling thread before returning (callbacks still go to the loop)
    kMDQueryWantsUpdates = 0x4,
};

// ---------------------------------------------------------------------------------------------
// Hits.

class QOMDQueryHit final : public QOObject {
    QO_CLASS(QOMDQueryHit, QOObject)
public:
    // The item of the hit (borrowed; lives as long as the hit).
    MDItemRef item() const { return fItem; }
    // The path's bytes.
    const std::string& pathBytes() const;
    // Whether `name` is in the query's value list; *outValue (+1) its value fetched with the hit,
    // or null when the item has none.
    bool copyFetchedValue(KFStringRef name, KFTypeRef* outValue) const;

    // Engine-internal.
    QOMDQueryHit* initWithItem(MDItemRef item, KFDictionaryRef fetched, KFArrayRef valueList);
    void replaceFetched(KFDictionaryRef fetched);

protected:
    ~QOMDQueryHit() override;

private:
    MDItemRef fItem = nullptr;
    KFDictionaryRef fFetched = nullptr;
    KFArrayRef fValueList = nullptr;
};
using MDQueryHitRef = const QOMDQueryHit*;

// One batch: the hits added, changed and removed (arrays of MDQueryHitRef, never null, live for
// the call). `live` is true for batches after the first gathering ended.
struct MDQueryBatch {
    KFArrayRef added = nullptr;
    KFArrayRef changed = nullptr;
    KFArrayRef removed = nullptr;
    bool live = false;
};

class QOMDQuery final : public QOObject {
    QO_CLASS(QOMDQuery, QOObject)
public:
    // Engine-internal.
    struct State;
    std::unique_ptr<State> fState;

protected:
    ~QOMDQuery() override;
};
using MDQueryRef = QOMDQuery*;

struct MDQueryCallbacks {
    // A batch of hits (during the gathering and, with updates, after it).
    std::function<void(MDQueryRef, const MDQueryBatch&)> batch;
    // The first gathering ended (once per gathering, after its last batch).
    std::function<void(MDQueryRef)> gatheringFinished;
};

// ---------------------------------------------------------------------------------------------
// Queries.

// A new stopped query (+1). Null for a null query string. The value list and scopes are copied;
// null scopes stand for kMDQueryScopeComputer; null batching for the defaults; a maximum count of
// 0 or less for no limit.
MDQueryRef MDQueryCreate(KFStringRef queryString, KFArrayRef valueList, KFArrayRef scopes,
                         const MDQueryBatchingParams* batching, int64_t maximumCount, uint32_t options);
// Whether the query string parsed.
bool MDQueryIsValid(MDQueryRef query);
KFStringRef MDQueryGetQueryString(MDQueryRef query);
KFArrayRef MDQueryGetValueList(MDQueryRef query);
KFArrayRef MDQueryGetScopes(MDQueryRef query);
uint32_t MDQueryGetOptions(MDQueryRef query);

// The callbacks and the loop they run on (null: the main run loop). Before MDQueryExecute.
void MDQuerySetCallbacks(MDQueryRef query, QORunLoop* loop, MDQueryCallbacks callbacks);
// Starts the first gathering (false when the query already runs or was stopped).
bool MDQueryExecute(MDQueryRef query, uint32_t flags);
// Ends the gathering and the watching; the hits stay. A stopped query does not run again.
void MDQueryStop(MDQueryRef query);
// Whether the first gathering ended (or the query was stopped).
bool MDQueryIsGatheringComplete(MDQueryRef query);
bool MDQueryIsStopped(MDQueryRef query);

// Holding results back and releasing them (nested).
void MDQueryDisableUpdates(MDQueryRef query);
void MDQueryEnableUpdates(MDQueryRef query);

// Sets a new query string on a running query (option 4, extend): the hits that no longer match
// are removed, those that still match stay without being announced again, and the scopes are
// walked again only when the new text may match items the old did not (README.md). False when
// the query is stopped.
bool MDQuerySetQueryStringExtending(MDQueryRef query, KFStringRef queryString);

// The hits delivered so far, in the order they were delivered (+1 array of MDQueryHitRef).
KFArrayRef MDQueryCopyResults(MDQueryRef query);
size_t MDQueryGetResultCount(MDQueryRef query);

// A dictionary (+1) describing the query: "RovanFilesOnly" and "UserFilesOnly" (booleans, from
// the options), "MDQueryString", "MDQueryScopes" and "MDQueryValueList".
KFDictionaryRef _MDQueryCopyDictionary(MDQueryRef query);

// ---------------------------------------------------------------------------------------------
// Query text (any thread).

// One `ATTR = "WORD*"cdw` per word of the text (the text layer's word boundaries), joined with
// " && "; without an attribute (null or kMDQueryStringMatchAllMetadataOrContent) each word is
// `(* = "WORD*"cdw || kMDItemTextContent = "WORD*"cdw)`. +1; "false" for a text without words.
KFStringRef _MDQueryCreateQueryString(KFStringRef attribute, KFStringRef text);
// `kMDItemDisplayName = "*TEXT*"cd` (+1).
KFStringRef _MDQueryCreateQueryStringToMatchDisplayName(KFStringRef text);
// The text escaped for a quoted value (+1): every `\` first, then every `"` and `*`, gets a
// backslash before it, so that the value matches the text exactly and cannot end the quotes.
KFStringRef MDQueryCreateEscapedString(KFStringRef text);

// ---------------------------------------------------------------------------------------------
// Parsing and evaluating (any thread; the engine's own pieces, offered for tests and fuzzing).

class MDQueryExpression;
// The parsed query, or null with `*outError` (when given) saying where it failed.
std::shared_ptr<const MDQueryExpression> MDQueryParse(KFStringRef queryString, std::string* outError);
// Whether the item matches. `now` is the wall clock (seconds since 2001) the `$time` forms are
// read against; NAN reads QOCalendarNow().
bool MDQueryExpressionMatchesItem(const MDQueryExpression& expression, MDItemRef item, double now = NAN);
