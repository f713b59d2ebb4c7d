// Metadata queries: the query object and its life (gathering, watching, holding back).
#include "Platform/Metadata/MDQueries.h"

#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Metadata/MDQueryInternal.h"
#include "Platform/NodeServices/KFFileEventStream.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOLog.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Text/QOCalendar.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstring>
#include <list>
#include <unordered_map>
#include <unordered_set>

QO_DEFINE_CLASS(QOMDQueryHit, QOObject)
QO_END_CLASS

MDQueryBatchingParams MDQueryBatchingParams::FromValues(const uint32_t values[6]) {
    // Zero in a slot means "use the default", and a null array means defaults throughout. {0, 250,
    // 0, 0, 0, 0} changes firstMaxMilliseconds to 250 and leaves the other five.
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

QOMDQueryHit* QOMDQueryHit::initWithItem(MDItemRef item, KFDictionaryRef fetched, KFArrayRef valueList) {
    // The hit takes its own references, so the caller still releases what it created. `fetched` is
    // null when the query has no value list.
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
    // Retained before the old one is released, so passing the dictionary already held does not
    // free it.
    KFRetain(fetched);
    KFRelease(fFetched);
    fFetched = fetched;
}

bool QOMDQueryHit::copyFetchedValue(KFStringRef name, KFTypeRef* outValue) const {
    // Cleared first, so the caller sees null on each path that finds no value.
    if (outValue) *outValue = nullptr;
    if (!name || !fValueList ||
        !KFArrayContainsValue(fValueList, KFRangeMake(0, KFArrayGetCount(fValueList)), name))
        return false;
    // A name in the value list answers true even when the item has no such value; the out value is
    // null then. False means that the name was not fetched at all. A value handed out is retained
    // for the caller.
    if (outValue && fFetched) *outValue = KFRetain(KFDictionaryGetValue(fFetched, name));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Scopes.

namespace {

QOLogRef QueryLog() {
    static QOLogRef const log = QOLogCreate("com.meridane.RovanKit", "Metadata");
    return log;
}

// One place to walk: a folder and the paths below it that are left out.
struct ScopeRoot {
    std::string path;
    std::vector<std::string> excluded;
};

std::string TrimSlashes(std::string path) {
    // Stops at one character, so "/" stays "/" while "/a//" becomes "/a".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    // An unset or relative HOME falls back to the root, which keeps the result absolute.
    return TrimSlashes(home && home[0] == '/' ? home : "/");
}

// The volumes the node layer shows, other than the boot volume: local ones, or network ones.
std::vector<std::string> ShownVolumes(bool network) {
    std::vector<std::string> paths;
    NodeIteratorRef iterator = nullptr;
    if (NodeNewIterator(GetRootNode(), nullptr, 0, &iterator) != kNodeNoErr || !iterator) return paths;
    for (NodeRef volume = NodeIteratorFirst(iterator); volume; volume = NodeIteratorNext(iterator)) {
        if (volume == GetBootNode()) continue;
        // The mask goes in as the property asked about and comes back as the answer, so it is set
        // afresh for each volume.
        VolumeAttributes mask = kVolumeIsLocal;
        if (VolumeIs(volume, &mask) != kNodeNoErr) continue;
        // Keeps the volume when its locality is the opposite of `network`: a local volume is
        // skipped if network ones are wanted, and a network one if local ones are.
        if (bool(mask & kVolumeIsLocal) == network) continue;
        KFStringRef path = nullptr;
        if (NodeCopyPathName(volume, 1, false, &path) == kNodeNoErr && path) {
            paths.push_back(TrimSlashes(path->utf8()));
            KFRelease(path);
        }
    }
    DisposeNodeIterator(iterator);
    return paths;
}

// The path text of a scope element (a string or a file URL), or empty.
std::string ScopeText(const QOObject* element) {
    // An object that is neither a string nor a file URL with a path gives an empty text, not an
    // error.
    if (!element) return {};
    if (element->isKindOfClass(QOString::Class())) return static_cast<const QOString*>(element)->utf8();
    if (element->isKindOfClass(QOURL::Class())) {
        const auto* url = static_cast<const QOURL*>(element);
        if (url->isFileURL())
            if (const QOString* path = url->path()) return path->utf8();
    }
    return {};
}

// The folders a scope text stands for.
std::vector<std::string> FoldersOfScope(const std::string& text) {
    // The view borrows the characters of an autoreleased string, so no pool may be drained between
    // here and the last comparison below.
    const std::u16string_view view = QOString::stringWithUTF8String(text.c_str())
                                         ? QOString::stringWithUTF8String(text.c_str())->view()
                                         : std::u16string_view();
    if (view == kMDQueryScopeComputer->view() || view == kMDQueryScopeComputerIndexed->view()) {
        // The computer scope is the home folder plus the local volumes other than the boot volume;
        // the rest of the boot volume is not walked.
        std::vector<std::string> folders{HomeFolder()};
        for (std::string& v : ShownVolumes(false))
            folders.push_back(std::move(v));
        return folders;
    }
    if (view == kMDQueryScopeMyFiles->view() || view == kMDQueryScopeHome->view()) return {HomeFolder()};
    if (view == kMDQueryScopeNetwork->view()) return ShownVolumes(true);
    // Recognised, but it stands for no folders, so a query with this scope alone has nothing to
    // walk.
    if (view == kMDQueryScopeNetworkIndexed->view()) return {};
    // Other texts are taken as paths if they are absolute; a relative path gives no folder.
    if (!text.empty() && text[0] == '/') return {TrimSlashes(text)};
    return {};
}

// An excluded path of a group: absolute, or the group's scope text followed by "/" and the path.
std::string ExclusionPath(const std::string& scopeText, const std::string& excluded) {
    std::string path = excluded;
    // A named scope S may carry its exclusions as S, a slash and an absolute path: "S//srv/a"
    // loses the prefix "S/" and leaves "/srv/a". An absolute scope text skips this step, since its
    // exclusions are plain paths.
    if (!scopeText.empty() && scopeText[0] != '/') {
        const std::string prefix = scopeText + "/";
        if (path.compare(0, prefix.size(), prefix) == 0) path = path.substr(prefix.size());
    }
    while (path.size() > 1 && path[0] == '/' && path[1] == '/')
        path.erase(0, 1);
    // What is still relative is dropped; the empty result tells ResolveScopes to ignore it.
    if (path.empty() || path[0] != '/') return {};
    return TrimSlashes(path);
}

std::vector<ScopeRoot> ResolveScopes(const QOArray* scopes) {
    std::vector<ScopeRoot> roots;
    auto add = [&](const std::string& text, const std::vector<std::string>& excluded) {
        // One scope text can stand for several folders; each becomes a root of its own with the
        // full list of exclusions.
        for (const std::string& folder : FoldersOfScope(text)) {
            ScopeRoot root{folder, {}};
            for (const std::string& e : excluded) {
                const std::string path = ExclusionPath(text, e);
                if (!path.empty()) root.excluded.push_back(path);
            }
            roots.push_back(std::move(root));
        }
    };
    // Null scopes mean the whole computer, while an empty array gives no roots and so a query that
    // finds nothing.
    if (!scopes) {
        add(kMDQueryScopeComputer->utf8(), {});
        return roots;
    }
    for (QOUInteger i = 0; i < scopes->count(); ++i) {
        const QOObject* element = scopes->objectAtIndex(i);
        // A nested array is a group: its first element is the scope, and the others are the paths
        // to leave out of it.
        if (element && element->isKindOfClass(QOArray::Class())) {
            const auto* group = static_cast<const QOArray*>(element);
            if (group->count() == 0) continue;
            std::vector<std::string> excluded;
            for (QOUInteger k = 1; k < group->count(); ++k)
                excluded.push_back(ScopeText(group->objectAtIndex(k)));
            add(ScopeText(group->objectAtIndex(0)), excluded);
        } else {
            add(ScopeText(element), {});
        }
    }
    return roots;
}

bool IsBelow(const std::string& path, const std::string& folder) {
    // The root needs its own case: the test below looks for a slash just after the folder's name,
    // and "/" already ends with one.
    if (folder == "/") return !path.empty() && path[0] == '/';
    // A folder counts as below itself. The character after the prefix must be a slash, so "/a/b/c"
    // is below "/a/b" but "/a/bc" is not.
    return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

// Folders no query walks: the kernel's and the run time's file systems.
bool IsSystemPseudoFolder(const std::string& path) {
    return path == "/proc" || path == "/sys" || path == "/dev" || path == "/run";
}

// The facts of an item that say whether it changed since its hit was made.
struct Fingerprint {
    uint64_t size = 0;
    // Both times are in nanoseconds since the epoch. The status change time catches changes that
    // leave size and modification time alone, such as new permissions.
    int64_t mtime = 0, ctime = 0;
    bool operator==(const Fingerprint&) const = default;
};

Fingerprint FingerprintOf(const struct statx& st) {
    // Seconds and nanoseconds become one integer: 2 s and 5 ns give 2000000005.
    return {st.stx_size, int64_t(st.stx_mtime.tv_sec) * 1000000000 + st.stx_mtime.tv_nsec,
            int64_t(st.stx_ctime.tv_sec) * 1000000000 + st.stx_ctime.tv_nsec};
}

struct linux_dirent64_md {
    // Laid out as the kernel writes getdents64 records, so the order and width of the fields must
    // not change. d_reclen is the distance to the next record.
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

using Clock = std::chrono::steady_clock;

} // namespace

// ---------------------------------------------------------------------------------------------
// The query.

// What the background threads deliver to the query's loop.
struct MDQueryDelivery {
    std::vector<QOStrong<QOMDQueryHit>> added, changed;
    std::vector<std::string> removed;
    bool finished = false; // the gathering ended with this delivery
    // `finished` is left out on purpose of the test: a delivery can be empty and still carry the
    // end of the gathering, so callers that care must look at both.
    bool empty() const { return added.empty() && changed.empty() && removed.empty(); }
};

class MDQueryRun;

struct QOMDQuery::State {
    // A plain pointer, because the query owns this state; a strong one would keep the query alive
    // for good.
    QOMDQuery* self = nullptr;
    // Configuration.
    QOStrong<QOString> fQueryString;
    // Null when the text did not parse. A run shares the expression with its threads, so it is
    // replaced as a whole and not altered in place.
    std::shared_ptr<const MDQueryExpression> fExpression;
    QOStrong<QOArray> fValueList;
    QOStrong<QOArray> fScopes;
    MDQueryBatchingParams fBatching;
    // Zero or less means no limit.
    int64_t fMaximumCount = 0;
    uint32_t fOptions = 0;
    uint32_t fFlags = 0;
    QORunLoop* fLoop = nullptr;
    MDQueryCallbacks fCallbacks;

    // State, on the loop.
    bool fStarted = false;
    // Final: a stopped query can be neither executed nor extended again.
    bool fStopped = false;
    bool fComplete = false;
    // A count, so nested disabling needs as many enabling calls before deliveries flow again.
    int fDisabled = 0;
    // Rises with each run. Deliveries carry the number of their run, and receive drops those of an
    // earlier one.
    uint64_t fGeneration = 0;
    // In the order of arrival. A list, because fByPath keeps iterators into it, and these stay
    // valid when other hits are added or removed. The two must be changed together.
    std::list<QOStrong<QOMDQueryHit>> fResults;
    std::unordered_map<std::string, std::list<QOStrong<QOMDQueryHit>>::iterator> fByPath;
    // What arrived while updates were disabled, already merged; fHeldFinished remembers whether
    // the end of the gathering was among it.
    MDQueryDelivery fHeld;
    bool fHeldFinished = false;
    std::shared_ptr<MDQueryRun> fRun;

    // Without a loop set by the caller, deliveries arrive on the main run loop.
    QORunLoop* loop() const { return fLoop ? fLoop : QORunLoop::mainRunLoop(); }
    void start(bool extendFrom, bool narrowing = false);
    void stopRun();
    void receive(uint64_t generation, MDQueryDelivery&& delivery);
    void deliver(MDQueryDelivery&& delivery, bool finished);
};

QO_DEFINE_CLASS(QOMDQuery, QOObject)
QO_END_CLASS

QOMDQuery::~QOMDQuery() {
    // The run has threads and a stream of its own, so it must be told to stop when the query goes.
    // It holds the query weakly and cannot keep it alive.
    if (fState) fState->stopRun();
}

// One gathering and the watching after it, on a serial queue of its own.
class MDQueryRun : public std::enable_shared_from_this<MDQueryRun> {
public:
    // Set from the loop's thread and polled by the walks, which end early instead of being waited
    // for.
    std::atomic<bool> fCancelled{false};
    uint64_t fGeneration = 0;
    // Weak, so that a gathering in progress does not prolong the life of a query its owner has
    // released.
    QOWeak<QOMDQuery> fQuery;
    QORunLoop* fLoop = nullptr;
    std::shared_ptr<const MDQueryExpression> fExpression;
    std::vector<ScopeRoot> fRoots;
    QOStrong<QOArray> fValueList;
    // The text of fValueList, filled by the first makeHit that needs it and used again for later
    // hits. Parallel walks reach makeHit under their shared lock, which also guards this.
    std::vector<std::u16string> fValueNames; // on the queue
    MDQueryBatchingParams fBatching;
    int64_t fMaximumCount = 0;
    uint32_t fOptions = 0;
    bool fWantsUpdates = false;
    QOStrong<QODispatchQueue> fQueue;
    KFFileEventStreamRef fStream = nullptr;

    // On the queue: the hits the query holds (by path), with the facts they were made from.
    std::unordered_map<std::string, Fingerprint> fKnown;
    // An extending run: only the known hits are checked again (no walk).
    bool fNarrowing = false;
    bool fExtending = false;

    // fStream is made on the queue and stopped from the loop's thread: under this lock.
    std::mutex fStreamLock;

    ~MDQueryRun() { stopStream(); }

    void stopStream() {
        // The pointer is taken out under the lock and the stream is stopped outside it. A second
        // caller finds null, so the stream is released once.
        KFFileEventStreamRef stream = nullptr;
        {
            std::lock_guard lock(fStreamLock);
            std::swap(stream, fStream);
        }
        if (!stream) return;
        KFFileEventStreamStop(stream);
        KFFileEventStreamInvalidate(stream);
        KFFileEventStreamRelease(stream);
    }

    // Whether no item can match: the query is "false" (or does not parse), or a conjunction with
    // such a part. Such a query walks nothing and watches nothing.
    static bool MatchesNothing(const MDQueryExpression* e) {
        if (!e) return true;
        switch (e->kind) {
        case MDQueryExpression::Kind::kFalse:
            return true;
        case MDQueryExpression::Kind::kAnd:
            // One part that cannot match is enough to make the whole conjunction impossible.
            for (const MDQueryExpression& child : e->children)
                if (MatchesNothing(&child)) return true;
            return false;
        case MDQueryExpression::Kind::kOr:
            // A disjunction is impossible when each of its parts is. One without parts is not
            // counted as impossible.
            for (const MDQueryExpression& child : e->children)
                if (!MatchesNothing(&child)) return false;
            return !e->children.empty();
        default:
            return false;
        }
    }

    bool userFilesOnly() const { return !(fOptions & kMDQueryOptionAllFiles); }

    // Whether the options leave out a matching item: with option 2 (only the files a person works
    // with) the items an application manages.
    bool leftOutByOptions(mdq::ItemValues& values) const {
        if (!(fOptions & kMDQueryOptionRovanFilesOnly)) return false;
        // Compared by identity with the shared true object, so an absent value or another object
        // does not leave the item out.
        return values.value(kMDItemIsApplicationManaged->view()) == kKFBooleanTrue;
    }

    void post(MDQueryDelivery&& delivery) {
        // Held by a shared pointer, so that copying the block does not copy the hits it carries.
        auto shared = std::make_shared<MDQueryDelivery>(std::move(delivery));
        QOWeak<QOMDQuery> weak = fQuery;
        const uint64_t generation = fGeneration;
        fLoop->performBlock([weak, generation, shared] {
            // On the loop by now: the query may have been released since the post, in which case
            // the delivery is dropped. Otherwise receive checks that the run is still the current
            // one.
            if (QOStrong<QOMDQuery> query = weak.lock())
                query->fState->receive(generation, std::move(*shared));
        });
    }

    QOStrong<QOMDQueryHit> makeHit(mdq::ItemValues& values) {
        QOAutoreleasePool pool;
        QODictionary* fetched = nullptr;
        // Without a value list the hit carries no dictionary.
        if (fValueList && fValueList->count()) {
            if (fValueNames.empty())
                for (QOUInteger i = 0; i < fValueList->count(); ++i)
                    if (const QOObject* name = fValueList->objectAtIndex(i);
                        name && name->isKindOfClass(QOString::Class()))
                        fValueNames.emplace_back(static_cast<const QOString*>(name)->view());
            // Announces the names together before they are asked one by one, so the values can be
            // fetched in one go.
            values.prefetch(fValueNames);
            QOMutableDictionary* dict = QOMutableDictionary::newMutableDictionary(fValueList->count());
            for (QOUInteger i = 0; i < fValueList->count(); ++i) {
                const QOObject* name = fValueList->objectAtIndex(i);
                if (!name || !name->isKindOfClass(QOString::Class())) continue;
                // Names without a value are left out of the dictionary; copyFetchedValue then
                // answers true with a null value for them.
                if (const QOObject* v = values.value(static_cast<const QOString*>(name)->view()))
                    dict->setObject_forKey(v, static_cast<const QOString*>(name));
            }
            fetched = dict;
        }
        auto* hit = (new QOMDQueryHit)->initWithItem(values.item(), fetched, fValueList.get());
        // The hit has retained the dictionary in initWithItem, so the reference from creation is
        // given up here.
        if (fetched) fetched->release();
        return QOStrong<QOMDQueryHit>::Adopt(hit);
    }

    bool excluded(const std::string& path) const {
        // A path counts as inside when at least one root holds it without excluding it. With roots
        // "/a" (leaving out "/a/x") and "/a/x/y", the path "/a/x/y/f" is inside by the second. A
        // path below no root is excluded as well.
        bool inside = false;
        for (const ScopeRoot& root : fRoots) {
            if (!IsBelow(path, root.path)) continue;
            bool out = false;
            for (const std::string& e : root.excluded)
                if (IsBelow(path, e)) out = true;
            if (!out) inside = true;
        }
        return !inside;
    }

    // Whether an item below the scopes is left out by the options (an invisible item, or one
    // inside an invisible folder, when only the user's files are searched).
    bool hiddenByPath(const std::string& path) const {
        if (!userFilesOnly()) return false;
        // Components below the scope root that start with ".".
        for (const ScopeRoot& root : fRoots) {
            if (!IsBelow(path, root.path)) continue;
            // Looks for "/." from the end of the root on, so dots in the root's own path do not
            // hide anything: with root "/home/u", "/home/u/.a/b" has its slash at index 7 followed
            // by a dot and is hidden. The first root that holds the path decides.
            for (size_t at = root.path == "/" ? 0 : root.path.size(); at < path.size(); ++at)
                if (path[at] == '/' && at + 1 < path.size() && path[at + 1] == '.') return true;
            return false;
        }
        return false;
    }

    // -- The gathering.

    struct Batcher {
        // Collects hits for one sweep or one set of events and posts them when enough have
        // gathered or enough time has passed. It has no lock: on a parallel walk its users must
        // hold the shared one.
        MDQueryRun& run;
        MDQueryDelivery pending;
        Clock::time_point last = Clock::now();
        bool first = true;
        size_t total = 0;
        void add(QOStrong<QOMDQueryHit> hit) {
            pending.added.push_back(std::move(hit));
            ++total;
            flushIfDue();
        }
        void flushIfDue() {
            const auto& b = run.fBatching;
            const size_t count = pending.added.size() + pending.changed.size() + pending.removed.size();
            // The first batch has limits of its own, so early results can be shown sooner or in
            // another size than the later ones.
            const uint32_t maxCount = first ? b.firstMaxCount : b.progressMaxCount;
            const uint32_t maxMs = first ? b.firstMaxMilliseconds : b.progressMaxMilliseconds;
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last).count();
            // Time alone does not post an empty batch. It is measured when this is called, not by
            // a timer, so waiting hits need a later call to leave.
            if (count >= maxCount || (count && elapsed >= maxMs)) flush();
        }
        void flush() {
            if (pending.empty()) return;
            run.post(std::move(pending));
            // A moved-from delivery has no promised contents, so a fresh one takes its place
            // before more hits are collected.
            pending = MDQueryDelivery();
            last = Clock::now();
            first = false;
        }
    };

    // Reads one folder's entries and handles each; folders to walk next go on the stack.
    void walkFolder(const std::string& folder, mdq::Evaluator& evaluator, Batcher& batcher,
                    std::vector<std::string>& stack, std::unordered_set<std::string>& matched,
                    std::mutex* lock = nullptr) {
        // A folder that cannot be opened is passed over without ending the walk. O_NOFOLLOW keeps
        // a link that took the folder's place from leading the walk elsewhere.
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return;
        std::vector<std::pair<std::string, unsigned char>> names;
        // Aligned to 8 bytes because the records read in place below begin with 64-bit fields.
        alignas(8) char buffer[32768];
        for (;;) {
            const long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
            // Zero is the end of the folder and a negative number an error; in both cases the
            // names read so far are still handled.
            if (n <= 0) break;
            for (long at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const linux_dirent64_md*>(buffer + at);
                // Advanced before the name is looked at, so that skipping "." and ".." below
                // cannot repeat the same record.
                at += entry->d_reclen;
                const char* name = entry->d_name;
                if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
                names.emplace_back(name, entry->d_type);
            }
        }
        // A folder's ".hidden" names more items that are not shown.
        std::unordered_set<std::string> hiddenNames;
        // A separate pass before the entries are handled, since ".hidden" may be listed after
        // names it hides.
        for (const auto& entry : names)
            if (entry.first == ".hidden") {
                // Opened relative to the folder's descriptor, so it belongs to the folder just
                // listed even if the path was renamed. O_NONBLOCK keeps a pipe of that name from
                // blocking the walk.
                const int h = openat(fd, ".hidden", O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
                if (h >= 0) {
                    char text[65536];
                    // One read of at most 65536 bytes; names beyond that are not seen. On an error
                    // the length is negative and the loop below does not run.
                    const ssize_t length = read(h, text, sizeof text);
                    close(h);
                    std::string line;
                    for (ssize_t i = 0; i < length; ++i) {
                        if (text[i] == '\n') {
                            if (!line.empty()) hiddenNames.insert(line);
                            line.clear();
                        } else {
                            line.push_back(text[i]);
                        }
                    }
                    // The last line may lack its newline.
                    if (!line.empty()) hiddenNames.insert(line);
                }
                break;
            }
        // The root already ends with a slash: "/" and "a" make "/a", "/b" and "a" make "/b/a".
        const std::string prefix = folder == "/" ? "/" : folder + "/";
        for (const auto& [name, type] : names) {
            if (fCancelled.load(std::memory_order_relaxed)) break;
            const bool hidden = name[0] == '.' || hiddenNames.count(name);
            // Skipped before the entry can go on the stack, so nothing below a hidden folder is
            // walked either.
            if (hidden && userFilesOnly()) continue;
            // The item gets the folder's descriptor and the place where its name starts, so the
            // descriptor must stay open until the last entry is checked.
            mdq::ItemValues values(prefix + name, fd, prefix.size(), hidden);
            const std::string& path = values.path();
            // The entry's type from the listing; a statx only where the file system gives none.
            bool isFolder = type == DT_DIR;
            if (type == DT_UNKNOWN) {
                const struct statx& st = values.stat();
                if (!values.exists()) continue;
                // Links are not followed: a link to a folder is handled as an item but not walked
                // into, which also keeps cycles of links out of the walk.
                isFolder = S_ISDIR(st.stx_mode);
            }
            if (isFolder) {
                bool out = IsSystemPseudoFolder(path);
                for (const ScopeRoot& root : fRoots)
                    for (const std::string& e : root.excluded)
                        if (e == path) out = true;
                // Pushed whether or not the folder itself matches the query, since items below it
                // may.
                if (!out) stack.push_back(path);
            }
            check(values, evaluator, batcher, &matched, lock);
        }
        close(fd);
    }

    // Matches one item and records what follows: a new hit, a changed one, or one that went.
    // With `matched` (a walk) nothing is removed here: what was not matched goes at the end.
    // With `lock` (a walk on several threads) the hits, the batch and `matched` are shared.
    void check(mdq::ItemValues& values, mdq::Evaluator& evaluator, Batcher& batcher,
               std::unordered_set<std::string>* matched, std::mutex* lock = nullptr) {
        const std::string& path = values.path();
        // Evaluated before the lock is taken, since matching may read the file; other threads go
        // on meanwhile. The order matters too: the options are asked last, for items that match.
        const bool matches = values.exists() && evaluator.matches(values) && !leftOutByOptions(values);
        // On a walk a miss is not recorded here. The sweep removes the known hits that are absent
        // from `matched` once the walk is over.
        if (!matches && matched) return;
        std::unique_lock<std::mutex> held;
        if (lock) held = std::unique_lock<std::mutex>(*lock);
        const auto known = fKnown.find(path);
        if (matches) {
            const Fingerprint print = FingerprintOf(values.stat());
            if (!values.exists()) return; // gone meanwhile
            // Entered even if the hit is unchanged, because absence from this set is what makes
            // the sweep remove a hit.
            if (matched) matched->insert(path);
            if (known == fKnown.end()) {
                // At the limit new hits are ignored, while those already held are still checked
                // for changes and removal.
                if (fMaximumCount > 0 && int64_t(fKnown.size()) >= fMaximumCount) return;
                fKnown.emplace(path, print);
                batcher.add(makeHit(values));
            } else if (!(known->second == print)) {
                // The new fingerprint is stored, so the same change is reported once. An item with
                // equal size and times falls through and causes no delivery.
                known->second = print;
                batcher.pending.changed.push_back(makeHit(values));
                batcher.flushIfDue();
            }
        } else if (known != fKnown.end()) {
            // Reached without `matched`, that is for live events: a known item that no longer
            // matches leaves the results at once.
            fKnown.erase(known);
            batcher.pending.removed.push_back(path);
            batcher.flushIfDue();
        }
    }

    // Walks the folders on a few threads of the global queue at once, each with its own
    // evaluator; folders found are shared out as they come.
    void walkInParallel(std::vector<std::string> roots, Batcher& batcher,
                        std::unordered_set<std::string>& matched, double now) {
        struct Work {
            std::mutex lock;
            std::condition_variable changed;
            std::vector<std::string> folders;
            // The number of threads walking a folder now. The walk is over when no folder waits
            // and this is zero, because a busy thread may still find more.
            size_t busy = 0;
        } work;
        work.folders = std::move(roots);
        std::mutex shared;
        // Half the processors, at least 1 and at most 4: 12 give 6 and so 4. An unknown count is
        // reported as 0 and gives 1.
        const unsigned threads = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
        QOStrong<QOGroup> group = QOStrong<QOGroup>::Adopt(QOGroup::Create());
        QODispatchQueue* queue = QODispatchQueue::globalQueue(kQOQoSClassUserInitiated);
        for (unsigned t = 0; t < threads; ++t) {
            group->enter();
            // The block uses the locals of this function by reference, which is sound just because
            // group->wait() below does not return before each thread has left.
            queue->asyncForJoin([&, group] {
                {
                    QOAutoreleasePool pool;
                    mdq::Evaluator evaluator(*fExpression, now);
                    for (;;) {
                        std::string folder;
                        {
                            std::unique_lock l(work.lock);
                            work.changed.wait(
                                l, [&] { return !work.folders.empty() || work.busy == 0 || fCancelled; });
                            // Left without touching `busy`, which this thread has not raised for a
                            // new folder yet.
                            if (work.folders.empty() || fCancelled) break;
                            // Taken from the end, so the walk tends to go deep first, which keeps
                            // the list of waiting folders shorter.
                            folder = std::move(work.folders.back());
                            work.folders.pop_back();
                            ++work.busy;
                        }
                        std::vector<std::string> found;
                        walkFolder(folder, evaluator, batcher, found, matched, &shared);
                        {
                            // Hits found earlier go when their time is up, though no other
                            // hit follows them.
                            std::lock_guard l(shared);
                            batcher.flushIfDue();
                        }
                        {
                            std::lock_guard l(work.lock);
                            // The folders found are added under the same lock, before `busy`
                            // falls. In the other order a waiting thread could see no folder and
                            // nobody busy, and end too early.
                            for (std::string& f : found)
                                work.folders.push_back(std::move(f));
                            --work.busy;
                        }
                        work.changed.notify_all();
                    }
                }
                // A thread that leaves wakes the others, so that they also see the end or the
                // cancellation.
                work.changed.notify_all();
                group->leave();
            });
        }
        group->wait();
    }

    // Matches every item of the scopes (or, narrowing, every known hit) once: new hits are added
    // and changed ones changed through the batcher, and known hits not matched now are removed.
    // False when the run was cancelled meanwhile.
    bool sweep(Batcher& batcher) {
        // Read once, so that the evaluators of this sweep compare dates with the same moment
        // however long the walk takes.
        const double now = QOCalendarNow();
        std::unordered_set<std::string> matched;
        if (fNarrowing) {
            mdq::Evaluator evaluator(*fExpression, now);
            // A narrower query can match only items that the wider one matched, so checking the
            // known paths is enough.
            std::vector<std::string> paths;
            for (const auto& [path, print] : fKnown)
                paths.push_back(path);
            for (const std::string& path : paths) {
                if (fCancelled) return false;
                mdq::ItemValues values(path, nullptr);
                check(values, evaluator, batcher, &matched);
            }
        } else {
            std::unordered_set<uint64_t> seenFolders;
            std::vector<std::string> roots;
            for (const ScopeRoot& root : fRoots) {
                struct statx st;
                if (statx(AT_FDCWD, root.path.c_str(), 0, STATX_BASIC_STATS, &st) != 0 || !S_ISDIR(st.stx_mode))
                    continue;
                const uint64_t id = (uint64_t(makedev(st.stx_dev_major, st.stx_dev_minor)) << 40) ^ st.stx_ino;
                // The same folder given twice, perhaps under two paths, is walked once. A root
                // inside another is still walked on its own; its items are found unchanged the
                // second time and are not reported again.
                if (seenFolders.insert(id).second) roots.push_back(root.path);
            }
            // When nothing can match the walk is skipped, `matched` stays empty, and the loop
            // below removes the hits an extended query still held.
            if (!MatchesNothing(fExpression.get())) walkInParallel(std::move(roots), batcher, matched, now);
        }
        // Must come before the removal: after an interrupted walk `matched` lacks the items not
        // reached yet, and these would be reported as gone.
        if (fCancelled) return false;
        // Hits that no longer match (of an extended query, or gone since the last sweep).
        for (auto it = fKnown.begin(); it != fKnown.end();) {
            if (!matched.count(it->first)) {
                batcher.pending.removed.push_back(it->first);
                it = fKnown.erase(it);
            } else {
                ++it;
            }
        }
        return true;
    }

    // The first gathering, then (with updates) the watching. A walk comes first, so that its
    // hits need not wait for the watches of the whole tree; once the watches are set, a second
    // sweep finds what changed before they were (changes after them come from the stream, whose
    // batches wait on this queue until the sweep is done). A narrowing run checks only the known
    // hits, which would miss an item made meanwhile: its watches come first.
    void gather() {
        QOAutoreleasePool pool;
        // Events that arrive from here on wait on the serial queue until this function returns.
        if (fNarrowing) startStream();
        Batcher batcher{*this, {}, Clock::now(), true, 0};
        if (fExpression && !sweep(batcher)) return;
        // The rest of the batch travels with the end of the gathering in one delivery. It is
        // posted even when empty, or the loop would not learn that the gathering is over.
        MDQueryDelivery last = std::move(batcher.pending);
        last.finished = true;
        post(std::move(last));
        if (!fExpression || fCancelled || fNarrowing) return;
        startStream();
        {
            std::lock_guard lock(fStreamLock);
            // No stream means no updates are wanted or the watch could not be set up, so a second
            // sweep would serve nothing.
            if (!fStream) return;
        }
        // Not a first batch any more, so the limits for progress apply. The fingerprints in fKnown
        // let this sweep report just the differences from the first one.
        Batcher again{*this, {}, Clock::now(), false, 0};
        if (!sweep(again)) return;
        // Sent without `finished`, since the end of the gathering was announced after the first
        // sweep.
        again.flush();
    }

    // -- Watching.

    static void StreamCallback(KFFileEventStreamRef, void* info, size_t count, const char* const* paths,
                               const KFFileEventStreamEventFlags* flags, const KFFileEventStreamEventId*) {
        static_cast<MDQueryRun*>(info)->changed(count, paths, flags);
    }

    // On the queue, after the first walk (before a narrowing run's check).
    void startStream() {
        // An expression that cannot match, or that did not parse, is not worth a watch.
        if (!fWantsUpdates || fRoots.empty() || fCancelled || MatchesNothing(fExpression.get())) return;
        QOAutoreleasePool pool;
        QOMutableArray* paths = QOMutableArray::mutableArray();
        QOMutableArray* exclusions = QOMutableArray::mutableArray();
        for (const ScopeRoot& root : fRoots) {
            if (QOString* p = QOString::newWithUTF8(root.path.data(), root.path.size()))
                paths->addObject(p->autorelease());
            for (const std::string& e : root.excluded)
                if (QOString* p = QOString::newWithUTF8(e.data(), e.size()))
                    exclusions->addObject(p->autorelease());
        }
        if (paths->count() == 0) return;
        KFFileEventStreamContext context;
        // A plain pointer that holds no reference to the run, so the stream must be stopped before
        // the run goes; the destructor sees to a stream still kept.
        context.info = this;
        // The delay is passed in seconds: 500 milliseconds become 0.5.
        KFFileEventStreamRef stream =
            KFFileEventStreamCreate(&StreamCallback, &context, paths, kKFFileEventStreamEventIdSinceNow,
                                    fBatching.updateMaxMilliseconds / 1000.0, kKFFileEventStreamCreateFlagFileEvents);
        if (!stream) return;
        if (exclusions->count()) KFFileEventStreamSetExclusionPaths(stream, exclusions);
        KFFileEventStreamSetDispatchQueue(stream, fQueue.get());
        // Its batches wait for this queue, which is busy until the second sweep is done.
        KFFileEventStreamStart(stream);
        {
            // stopRun sets fCancelled before it asks for this lock. So either the flag is seen
            // here and the stream is not kept, or the stream is already stored when stopStream
            // looks for it; it is not lost between the two.
            std::lock_guard lock(fStreamLock);
            // Stopped meanwhile: the stream is not kept.
            if (!fCancelled) std::swap(stream, fStream);
        }
        // After a swap this holds the former fStream, which is null on the first start. It is set
        // when the run was cancelled, and the new stream is then taken down here.
        if (stream) {
            KFFileEventStreamStop(stream);
            KFFileEventStreamInvalidate(stream);
            KFFileEventStreamRelease(stream);
        }
    }

    void changed(size_t count, const char* const* paths, const KFFileEventStreamEventFlags* flags) {
        if (fCancelled || !fExpression) return;
        QOAutoreleasePool pool;
        mdq::Evaluator evaluator(*fExpression, QOCalendarNow());
        // A batcher for this set of events, with the limits for progress; what it has not posted
        // by the end is sent in parts below.
        Batcher batcher{*this, {}, Clock::now(), false, 0};
        // Each path once per batch, in the order seen.
        std::unordered_set<std::string> seen;
        for (size_t i = 0; i < count && !fCancelled; ++i) {
            std::string path = TrimSlashes(paths[i]);
            if (!seen.insert(path).second) continue;
            // Covers paths below no root as well as those left out by a group.
            if (excluded(path)) continue;
            struct statx st;
            const bool exists =
                statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) == 0;
            if (!exists) {
                // Done before the test for hidden paths, so the index forgets a hidden item too.
                IndexRemovePathIfText(path);
                // The item and everything known below it went.
                std::vector<std::string> gone;
                // Collected first and erased afterwards, because erasing inside a loop over fKnown
                // would invalidate its iterator. When "/a/b" goes, the known "/a/b/c" goes with
                // it, for which no event need arrive.
                for (const auto& [known, print] : fKnown)
                    if (IsBelow(known, path)) gone.push_back(known);
                for (std::string& g : gone) {
                    fKnown.erase(g);
                    batcher.pending.removed.push_back(std::move(g));
                }
                continue;
            }
            if (hiddenByPath(path)) continue;
            mdq::ItemValues values(path, &st);
            // Without `matched`, so a known item that stopped matching is removed here.
            check(values, evaluator, batcher, nullptr);
            // A folder that arrived brings its contents.
            if (S_ISDIR(st.stx_mode) && (flags[i] & (kKFFileEventStreamEventFlagItemCreated |
                                                     kKFFileEventStreamEventFlagItemRenamed))) {
                // A folder moved in may come as one event for the folder alone, so the items below
                // it are looked for here.
                std::vector<std::string> stack{path};
                while (!stack.empty() && !fCancelled) {
                    const std::string folder = std::move(stack.back());
                    stack.pop_back();
                    walkFolderLive(folder, evaluator, batcher, stack);
                }
            }
        }
        if (fCancelled) return;
        // Live batches hold at most the update count each.
        MDQueryDelivery& p = batcher.pending;
        // The fallback also guards the loop below: with a limit of 0 no part would take anything
        // and the loop would not end.
        const size_t limit = fBatching.updateMaxCount ? fBatching.updateMaxCount : 25;
        // Cuts what is pending into deliveries, removals first, then additions, then changes: with
        // a limit of 25, 10 removals and 30 additions go as 10 and 15, then 15.
        while (!p.empty()) {
            MDQueryDelivery part;
            while (!p.removed.empty() &&
                   part.removed.size() + part.added.size() + part.changed.size() < limit) {
                part.removed.push_back(std::move(p.removed.front()));
                p.removed.erase(p.removed.begin());
            }
            while (!p.added.empty() &&
                   part.removed.size() + part.added.size() + part.changed.size() < limit) {
                part.added.push_back(std::move(p.added.front()));
                p.added.erase(p.added.begin());
            }
            while (!p.changed.empty() &&
                   part.removed.size() + part.added.size() + part.changed.size() < limit) {
                part.changed.push_back(std::move(p.changed.front()));
                p.changed.erase(p.changed.begin());
            }
            post(std::move(part));
        }
    }

    void walkFolderLive(const std::string& folder, mdq::Evaluator& evaluator, Batcher& batcher,
                        std::vector<std::string>& stack) {
        // The live form: nothing is removed for not being seen.
        std::unordered_set<std::string> matched;
        walkFolder(folder, evaluator, batcher, stack, matched);
    }

    static void IndexRemovePathIfText(const std::string& path) { mdq::IndexRemovePath(path); }
};

void QOMDQuery::State::start(bool extendFrom, bool narrowing) {
    auto run = std::make_shared<MDQueryRun>();
    // Raised before the run begins, so deliveries of the previous run still waiting on the loop
    // are recognised as old.
    run->fGeneration = ++fGeneration;
    run->fQuery = self;
    run->fLoop = loop();
    run->fExpression = fExpression;
    // Resolved anew for each run, so volumes that came or went since the last one are taken into
    // account.
    run->fRoots = ResolveScopes(fScopes.get());
    run->fValueList = fValueList;
    run->fBatching = fBatching;
    run->fMaximumCount = fMaximumCount;
    run->fOptions = fOptions;
    run->fWantsUpdates = (fFlags & kMDQueryWantsUpdates) != 0;
    // Serial, so the gathering and the batches of events do not overlap; that is why fKnown needs
    // no lock outside the parallel walk.
    run->fQueue = QOStrong<QODispatchQueue>::Adopt(QODispatchQueue::Create(
        "com.meridane.RovanKit.MetadataQueries", QODispatchQueueAttr::Serial(kQOQoSClassUserInitiated)));
    // The new run starts from the hits already shown, and so reports differences instead of the
    // whole set again.
    if (extendFrom) {
        run->fExtending = true;
        run->fNarrowing = narrowing;
        for (const auto& hit : fResults) {
            struct statx st {};
            // Stays zero when the item is gone, and so differs from the fingerprint of an item
            // that turns up there later, which is then reported as changed.
            Fingerprint print;
            if (statx(AT_FDCWD, hit->pathBytes().c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &st) == 0)
                print = FingerprintOf(st);
            run->fKnown.emplace(hit->pathBytes(), print);
        }
    }
    // Stored before the work is queued, so a stop that comes right afterwards finds the run to
    // cancel.
    fRun = run;
    // The walk and the watching run on the queue: the caller's loop goes on meanwhile.
    run->fQueue->async([run] { run->gather(); });
}

void QOMDQuery::State::stopRun() {
    if (!fRun) return;
    // The flag goes first: startStream reads it under the stream's lock to learn that it must not
    // keep a new stream.
    fRun->fCancelled = true;
    fRun->stopStream();
    // Gives up the query's reference without waiting. The block on the queue has its own, so the
    // run lives until its gathering has wound down.
    fRun.reset();
}

void QOMDQuery::State::receive(uint64_t generation, MDQueryDelivery&& delivery) {
    // Blocks posted before a stop or an extension can still arrive afterwards; they are dropped
    // here.
    if (fStopped || generation != fGeneration) return;
    const bool finished = delivery.finished;
    if (fDisabled > 0) {
        // Held back: merged into what waits for release.
        std::unordered_set<std::string> removed(delivery.removed.begin(), delivery.removed.end());
        auto dropRemoved = [&](std::vector<QOStrong<QOMDQueryHit>>& hits) {
            std::erase_if(hits, [&](const QOStrong<QOMDQueryHit>& h) {
                if (!removed.count(h->pathBytes())) return false;
                return true;
            });
        };
        // Taken before the held additions are thinned out, since it must still name those that are
        // about to be dropped.
        std::unordered_set<std::string> heldAdded;
        for (const auto& h : fHeld.added)
            heldAdded.insert(h->pathBytes());
        // An item that came and went while updates were held back leaves no trace: a held addition
        // of "/a" followed by a removal of "/a" drops the first and does not record the second, as
        // the caller never saw the hit. An older held change of a removed item is dropped too.
        dropRemoved(fHeld.added);
        dropRemoved(fHeld.changed);
        for (std::string& r : delivery.removed)
            if (!heldAdded.count(r)) fHeld.removed.push_back(std::move(r));
        for (auto& h : delivery.added)
            fHeld.added.push_back(std::move(h));
        for (auto& h : delivery.changed)
            fHeld.changed.push_back(std::move(h));
        // Kept once set, so the end of the gathering is not lost when later deliveries are merged
        // in.
        fHeldFinished = fHeldFinished || finished;
        return;
    }
    deliver(std::move(delivery), finished);
}

void QOMDQuery::State::deliver(MDQueryDelivery&& delivery, bool finished) {
    QOAutoreleasePool pool;
    QOMutableArray* added = QOMutableArray::mutableArray();
    QOMutableArray* changed = QOMutableArray::mutableArray();
    QOMutableArray* removed = QOMutableArray::mutableArray();
    // Removals come first, so a path that is both removed and added ends up in the results with
    // its new hit.
    for (const std::string& path : delivery.removed) {
        const auto it = fByPath.find(path);
        if (it == fByPath.end()) continue;
        // Put in the array before the list entry is erased, as that entry may hold the last
        // reference to the hit.
        removed->addObject(it->second->get());
        fResults.erase(it->second);
        fByPath.erase(it);
    }
    for (auto& hit : delivery.added) {
        if (fByPath.count(hit->pathBytes())) {
            // Known already (an extended query): a change.
            auto& slot = *fByPath[hit->pathBytes()];
            // Replaced in place, so the hit keeps its position in the results.
            slot = hit;
            changed->addObject(hit.get());
            continue;
        }
        added->addObject(hit.get());
        fResults.push_back(hit);
        fByPath[hit->pathBytes()] = std::prev(fResults.end());
    }
    for (auto& hit : delivery.changed) {
        const auto it = fByPath.find(hit->pathBytes());
        // A change of a hit the results do not hold is passed on as an addition, so callers are
        // not told of changes to hits they have not seen.
        if (it == fByPath.end()) {
            added->addObject(hit.get());
            fResults.push_back(hit);
            fByPath[hit->pathBytes()] = std::prev(fResults.end());
            continue;
        }
        *it->second = hit;
        changed->addObject(hit.get());
    }
    // A callback may release the caller's last reference to the query; this one keeps the query
    // and its state alive until the function ends.
    QOStrong<QOMDQuery> keep(self);
    if ((added->count() || changed->count() || removed->count()) && fCallbacks.batch) {
        // fComplete is still false for the batch that carries the last hits of the gathering,
        // since it is set below.
        MDQueryBatch batch{added, changed, removed, fComplete};
        fCallbacks.batch(self, batch);
    }
    // Tested again because the batch callback may have stopped the query.
    if (finished && !fStopped) {
        fComplete = true;
        if (fCallbacks.gatheringFinished) fCallbacks.gatheringFinished(self);
    }
}

MDQueryRef MDQueryCreate(KFStringRef queryString, KFArrayRef valueList, KFArrayRef scopes,
                         const MDQueryBatchingParams* batching, int64_t maximumCount, uint32_t options) {
    if (!queryString) return nullptr;
    QOMDQuery* query = new QOMDQuery;
    query->fState = std::make_unique<QOMDQuery::State>();
    query->fState->self = query;
    // The text and the arrays are copied, so that later changes by the caller do not reach the
    // query.
    query->fState->fQueryString = QOStrong<QOString>::Adopt(const_cast<QOString*>(queryString->copyString()));
    std::string error;
    // A text that does not parse still gives a query, with a null expression. It can be executed
    // and finishes without a walk; MDQueryIsValid tells it apart.
    query->fState->fExpression = MDQueryParse(queryString, &error);
    if (!query->fState->fExpression)
        QOLogError(QueryLog(),
                   "a query that does not parse matches nothing (" + error + "): " + queryString->utf8());
    if (valueList)
        query->fState->fValueList =
            QOStrong<QOArray>::Adopt(const_cast<QOArray*>(KFArrayCreateCopy(valueList)));
    if (scopes)
        query->fState->fScopes = QOStrong<QOArray>::Adopt(const_cast<QOArray*>(KFArrayCreateCopy(scopes)));
    if (batching) {
        const uint32_t values[6] = {batching->firstMaxCount,    batching->firstMaxMilliseconds,
                                    batching->progressMaxCount, batching->progressMaxMilliseconds,
                                    batching->updateMaxCount,   batching->updateMaxMilliseconds};
        // Sent through FromValues so that zeros in the caller's structure become defaults. The
        // order of the six values must match the one used there.
        query->fState->fBatching = MDQueryBatchingParams::FromValues(values);
    }
    query->fState->fMaximumCount = maximumCount;
    query->fState->fOptions = options;
    return query;
}

bool MDQueryIsValid(MDQueryRef query) {
    return query && query->fState->fExpression != nullptr;
}
KFStringRef MDQueryGetQueryString(MDQueryRef query) {
    return query ? query->fState->fQueryString.get() : nullptr;
}
KFArrayRef MDQueryGetValueList(MDQueryRef query) {
    return query ? query->fState->fValueList.get() : nullptr;
}
KFArrayRef MDQueryGetScopes(MDQueryRef query) {
    return query ? query->fState->fScopes.get() : nullptr;
}
uint32_t MDQueryGetOptions(MDQueryRef query) {
    return query ? query->fState->fOptions : 0;
}

// To be called before MDQueryExecute: a run copies the loop when it starts, so a loop set later
// applies from the next run on. The callbacks are read at each delivery.
void MDQuerySetCallbacks(MDQueryRef query, QORunLoop* loop, MDQueryCallbacks callbacks) {
    if (!query) return;
    query->fState->fLoop = loop;
    query->fState->fCallbacks = std::move(callbacks);
}

bool MDQueryExecute(MDQueryRef query, uint32_t flags) {
    // A query is executed once; a second call, or one after a stop, answers false and changes
    // nothing.
    if (!query || query->fState->fStarted || query->fState->fStopped) return false;
    query->fState->fStarted = true;
    query->fState->fFlags = flags;
    query->fState->start(false);
    return true;
}

void MDQueryStop(MDQueryRef query) {
    if (!query || query->fState->fStopped) return;
    // Set before the run is stopped, so deliveries already waiting on the loop are refused by
    // receive. The results found so far stay readable.
    query->fState->fStopped = true;
    query->fState->stopRun();
}

bool MDQueryIsGatheringComplete(MDQueryRef query) {
    // A stopped query counts as complete, because nothing more will be gathered.
    return query && (query->fState->fComplete || query->fState->fStopped);
}
bool MDQueryIsStopped(MDQueryRef query) {
    return query && query->fState->fStopped;
}

void MDQueryDisableUpdates(MDQueryRef query) {
    // The run goes on meanwhile; its deliveries are merged into fHeld and the visible results stay
    // as they are.
    if (query) ++query->fState->fDisabled;
}

void MDQueryEnableUpdates(MDQueryRef query) {
    // An enabling call without a matching disabling one is ignored, which keeps the count from
    // falling below zero.
    if (!query || query->fState->fDisabled == 0) return;
    if (--query->fState->fDisabled > 0) return;
    // Taken out of the state before deliver runs, because a callback may disable or enable updates
    // again and must find the held parts empty.
    MDQueryDelivery held = std::move(query->fState->fHeld);
    query->fState->fHeld = MDQueryDelivery();
    const bool finished = query->fState->fHeldFinished;
    query->fState->fHeldFinished = false;
    // A gathering that ended without hits still has to be announced, so `finished` is tested
    // besides the contents.
    if (!held.empty() || finished) query->fState->deliver(std::move(held), finished);
}

bool MDQuerySetQueryStringExtending(MDQueryRef query, KFStringRef queryString) {
    if (!query || query->fState->fStopped || !queryString) return false;
    std::string error;
    std::shared_ptr<const MDQueryExpression> next = MDQueryParse(queryString, &error);
    if (!next)
        QOLogError(QueryLog(),
                   "a query that does not parse matches nothing (" + error + "): " + queryString->utf8());
    // Worked out while the old expression is still in place. It needs a complete gathering: the
    // results of an unfinished one may lack items that match the new query as well, and checking
    // the known hits alone would miss them.
    const bool narrowing = next && query->fState->fExpression && query->fState->fComplete &&
                           mdq::ExpressionIsNarrowing(*query->fState->fExpression, *next);
    query->fState->fQueryString = QOStrong<QOString>::Adopt(const_cast<QOString*>(queryString->copyString()));
    query->fState->fExpression = next;
    // Not executed yet: the new expression is simply used by the first run.
    if (!query->fState->fStarted) return true;
    query->fState->stopRun();
    // The new run gathers again, so gatheringFinished is called once more at its end.
    query->fState->fComplete = false;
    query->fState->start(true, narrowing);
    return true;
}

KFArrayRef MDQueryCopyResults(MDQueryRef query) {
    // A new array (+1) with the hits of this moment, in the order of the results; later deliveries
    // do not alter it. A null query gives an empty array.
    QOMutableArray* array = QOMutableArray::newMutableArray(query ? query->fState->fResults.size() : 0);
    if (query)
        for (const auto& hit : query->fState->fResults)
            array->addObject(hit.get());
    return array;
}

size_t MDQueryGetResultCount(MDQueryRef query) {
    return query ? query->fState->fResults.size() : 0;
}

KFDictionaryRef _MDQueryCopyDictionary(MDQueryRef query) {
    // The caller owns the dictionary (+1); a null query gives an empty one and not null.
    KFMutableDictionaryRef dict = KFDictionaryCreateMutable(0);
    if (!query) return dict;
    KFDictionarySetValue(dict, KFSTR("RovanFilesOnly"),
                         (query->fState->fOptions & kMDQueryOptionRovanFilesOnly) ? kKFBooleanTrue
                                                                                  : kKFBooleanFalse);
    // The option names the opposite of the key: searching all files makes UserFilesOnly false.
    KFDictionarySetValue(dict, KFSTR("UserFilesOnly"),
                         (query->fState->fOptions & kMDQueryOptionAllFiles) ? kKFBooleanFalse
                                                                            : kKFBooleanTrue);
    KFDictionarySetValue(dict, KFSTR("MDQueryString"), query->fState->fQueryString.get());
    // Scopes and value list appear just when the query was given them, so a missing key stands for
    // null at creation.
    if (query->fState->fScopes)
        KFDictionarySetValue(dict, KFSTR("MDQueryScopes"), query->fState->fScopes.get());
    if (query->fState->fValueList)
        KFDictionarySetValue(dict, KFSTR("MDQueryValueList"), query->fState->fValueList.get());
    return dict;
}
