#include "Platform/Defaults/QOPreferences.h"

#include "Platform/Defaults/QODistributedNotificationCenter.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOLog.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOPropertyList.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/RunLoop/QORunLoop.h"

#include <pugixml.hpp>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

QOString* const kQOPreferencesDidChangeNotification =
    QOConstantString::Make("QOPreferencesDidChangeNotification", 34);
QOString* const kQOPreferencesDomainKey = QOConstantString::Make("domain", 6);

namespace {

using Clock = std::chrono::steady_clock;

// A write reaches the file this long after the first change that is not written yet; a failed
// write is tried again after the longer delay.
constexpr auto kFlushDelay = std::chrono::milliseconds(200);
constexpr auto kRetryDelay = std::chrono::seconds(5);
// How long a write waits for another process's lock on the domain before giving up.
constexpr int kLockAttempts = 500;
constexpr useconds_t kLockAttemptMicros = 10000;
// A domain file larger than this is not read (it counts as one that does not parse).
constexpr size_t kMaxFileBytes = 16u << 20;
// Stands for the bytes of a file that exists but cannot be read, or is empty.
const std::string kUnreadable("\0unreadable", 11);

QOString* SystemDomainName() {
    return QOSTR("com.meridane.Kindrel");
}
QOString* SystemShowAllKey() {
    return QOSTR("ShowAllExtensions");
}
QOString* SystemShowAllChanged() {
    return QOSTR("com.meridane.Kindrel.ShowAllExtensionsChanged");
}
QOString* ManagedChangedName() {
    return QOSTR("PTPrefsChanged");
}

QOLogRef PreferencesLog() {
    static QOLogRef const sLog = QOLogCreate("com.meridane.RovanKit", "Preferences");
    return sLog;
}

std::string ErrnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// The pending entry of a key that is to be removed from the file.
QOObject* RemovedMarker() {
    static QOObject* const sMarker = [] {
        auto* o = new QOObject;
        o->makeImmortal();
        return o;
    }();
    return sMarker;
}

QOStrong<QODictionary> EmptyDictionary() {
    return QOStrong<QODictionary>::Adopt(QODictionary::newWithObjects_forKeys_count(nullptr, nullptr, 0));
}

QOMutableDictionary* NewMutableCopy(const QODictionary* d) {
    return static_cast<QOMutableDictionary*>(d->mutableCopy());
}

QOStrong<QODictionary> ImmutableCopy(const QODictionary* d) {
    return QOStrong<QODictionary>::Adopt(static_cast<QODictionary*>(d->copy()));
}

void ApplyPending(QOMutableDictionary* target, const QODictionary* pending) {
    for (auto [key, value] : pending->entries()) {
        if (value == RemovedMarker())
            target->removeObjectForKey(key);
        else
            target->setObject_forKey(value, key);
    }
}

// The boolean reading of a stored value: a number (booleans included) that is not zero.
bool BoolReading(const QOObject* value) {
    return value && value->isKindOfClass(QONumber::Class()) &&
           static_cast<const QONumber*>(value)->boolValue();
}

// -- Files

struct FileSig {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtime = 0;
    int64_t ctime = 0;
    bool operator==(const FileSig&) const = default;
};

FileSig StatFile(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return {};
    return {true,
            st.st_dev,
            st.st_ino,
            st.st_size,
            int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

// Whether something that is not a regular file (a FIFO, a socket, a device, a folder, a symbolic
// link) stands at the path. Such a file is never read (a FIFO would hold the reader until a
// writer came) and never replaced.
bool IsOtherThanRegularFile(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

// The bytes of a file: empty for a missing file, kUnreadable for one that cannot be read (not a
// regular file, too large, a read error) and for an empty file: no writer leaves one, but a
// program rewriting the file in place starts with one. `*notRegular` tells a file refused for
// not being a regular file. It is opened without following a link and without waiting, so that
// what replaces the file between the check and the opening is refused too.
std::string ReadFileBytes(const std::string& path, bool* notRegular = nullptr) {
    if (notRegular) *notRegular = false;
    if (IsOtherThanRegularFile(path)) {
        if (notRegular) *notRegular = true;
        return kUnreadable;
    }
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ELOOP && notRegular) *notRegular = true;
        return errno == ENOENT || errno == ENOTDIR ? std::string() : kUnreadable;
    }
    std::string out;
    struct stat st;
    const bool statted = fstat(fd, &st) == 0;
    if (!statted || !S_ISREG(st.st_mode)) {
        if (notRegular) *notRegular = statted;
        close(fd);
        return kUnreadable;
    }
    char buf[16384];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || out.size() + size_t(n) > kMaxFileBytes) {
            close(fd);
            return kUnreadable;
        }
        if (n == 0) break;
        out.append(buf, size_t(n));
    }
    close(fd);
    return out.empty() ? kUnreadable : out;
}

// How much of a domain file was read.
enum class Reading {
    kWhole,   // every value (a missing file too: it holds nothing)
    kPartial, // a dictionary of which some values do not parse; the others are kept
    kNone,    // nothing: not a property list holding a dictionary, or not readable at all
};

struct DomainReading {
    QOStrong<QODictionary> values; // empty when nothing was read
    Reading reading = Reading::kWhole;
    size_t skipped = 0; // the entries left out of a partial reading
};

// Collects what pugixml prints.
struct StringWriter final : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

// One value of a salvaged file, read on its own exactly as it would be in a whole file: the node
// holds the raw text of the file (no entity or line-end processing was done), printed back as it
// stands. As a dictionary key, its text is read as a string. Null when it does not parse.
QOStrong<QOObject> ReadNodeAlone(pugi::xml_node node, bool asKey) {
    constexpr unsigned kRaw = pugi::format_raw | pugi::format_no_escapes;
    StringWriter out;
    if (asKey) {
        out.text = "<string>";
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
            c.print(out, "", kRaw, pugi::encoding_utf8);
        out.text += "</string>";
    } else {
        node.print(out, "", kRaw, pugi::encoding_utf8);
    }
    int32_t status = 0;
    std::string message;
    return QOStrong<QOObject>::Adopt(QOPropertyList::newFromBytes(
        out.text.data(), out.text.size(), QOPropertyListImmutable, &status, &message));
}

pugi::xml_node FirstElement(pugi::xml_node parent) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) return c;
    return {};
}

// The entries of a file whose XML is well formed but that does not read as a whole: each entry of
// its top dictionary is read on its own, and those that do not parse (a key without a value, a
// value that is not a property list) are left out. Null when there is no top dictionary.
QOStrong<QODictionary> SalvageEntries(const std::string& bytes, size_t* skipped) {
    pugi::xml_document doc;
    constexpr unsigned kRawText = pugi::parse_cdata | pugi::parse_ws_pcdata | pugi::parse_fragment;
    if (!doc.load_buffer(bytes.data(), bytes.size(), kRawText)) return {};
    pugi::xml_node top = FirstElement(doc);
    if (top && std::strcmp(top.name(), "plist") == 0) top = FirstElement(top);
    if (!top || std::strcmp(top.name(), "dict") != 0) return {};
    QOStrong<QOMutableDictionary> entries =
        QOStrong<QOMutableDictionary>::Adopt(QOMutableDictionary::newMutableDictionary());
    pugi::xml_node key;
    for (pugi::xml_node c = top.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        if (std::strcmp(c.name(), "key") == 0) {
            if (key) ++*skipped; // the key before had no value
            key = c;
            continue;
        }
        QOStrong<QOObject> name = key ? ReadNodeAlone(key, true) : QOStrong<QOObject>();
        QOStrong<QOObject> value = name ? ReadNodeAlone(c, false) : QOStrong<QOObject>();
        if (name && value)
            entries->setObject_forKey(value.get(), name.get());
        else
            ++*skipped;
        key = pugi::xml_node();
    }
    if (key) ++*skipped;
    return ImmutableCopy(entries.get());
}

// What a domain file's bytes hold. A file that does not read as a whole is read entry by entry.
DomainReading ReadDomain(const std::string& bytes) {
    if (bytes.empty()) return {EmptyDictionary(), Reading::kWhole, 0};
    if (bytes == kUnreadable) return {EmptyDictionary(), Reading::kNone, 0};
    int32_t status = 0;
    std::string message;
    QOStrong<QOObject> plist = QOStrong<QOObject>::Adopt(
        QOPropertyList::newFromBytes(bytes.data(), bytes.size(), QOPropertyListImmutable, &status, &message));
    if (plist && plist->isKindOfClass(QODictionary::Class()))
        return {QOStrong<QODictionary>(static_cast<QODictionary*>(plist.get())), Reading::kWhole, 0};
    if (plist) return {EmptyDictionary(), Reading::kNone, 0}; // a property list, but not a domain
    DomainReading partial{{}, Reading::kPartial, 0};
    partial.values = SalvageEntries(bytes, &partial.skipped);
    if (!partial.values) return {EmptyDictionary(), Reading::kNone, 0};
    return partial;
}

bool MakeFolders(const std::string& dir) {
    if (dir.empty() || dir[0] != '/') return false;
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos != dir.size() && dir[pos] != '/') continue;
        std::string part = dir.substr(0, pos);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Replaces the file atomically: a temporary file in the same folder, written and flushed to the
// disk, renamed over the file; then the folder is flushed so the rename itself is durable. On
// failure the temporary file is removed and `*why` says what failed.
bool WriteFileAtomically(const std::string& dir, const std::string& fileName, const std::string& path,
                         const std::string& bytes, std::string* why) {
    std::string temp = dir + "/." + fileName + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC); // mode 0600: preferences are the user's own
    if (fd < 0) {
        *why = ErrnoText("cannot make a temporary file");
        return false;
    }
    bool ok = WriteAll(fd, bytes);
    if (!ok) *why = ErrnoText("cannot write");
    if (ok && fsync(fd) != 0) {
        *why = ErrnoText("cannot flush to disk");
        ok = false;
    }
    if (close(fd) != 0 && ok) {
        *why = ErrnoText("cannot close");
        ok = false;
    }
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        *why = ErrnoText("cannot replace the file");
        ok = false;
    }
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

// Keeps the file as "<path>.corrupt" before it is replaced (an earlier copy kept there goes). A
// second name is made first, so that the domain's name never stands empty; where the file system
// has no second names, the file is renamed (`*renamed`: the caller puts it back if the
// replacement then fails). Nothing to keep (no file, or a folder, which no write can replace)
// counts as kept.
bool KeepAside(const std::string& path, std::string* aside, bool* renamed, std::string* why) {
    *aside = path + ".corrupt";
    *renamed = false;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) return true;
    if (unlink(aside->c_str()) != 0 && errno != ENOENT) {
        *why = ErrnoText("cannot remove " + *aside);
        return false;
    }
    if (link(path.c_str(), aside->c_str()) == 0) return true;
    if (rename(path.c_str(), aside->c_str()) == 0) {
        *renamed = true;
        return true;
    }
    *why = ErrnoText("cannot keep it as " + *aside);
    return false;
}

// Removes the temporary files of a domain that no writer is writing any more (a writer killed
// while it wrote leaves one). Called while holding the domain's lock: every writer holds that lock
// for the whole life of its temporary file, so none can be writing one now. Only names of exactly
// the form mkostemp gives (".<file>." and six letters or digits) that are regular files of this
// user are taken.
void RemoveStaleTemporaryFiles(const std::string& dir, const std::string& fileName) {
    DIR* folder = opendir(dir.c_str());
    if (!folder) return;
    const std::string prefix = "." + fileName + ".";
    auto isSuffixChar = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    std::vector<std::string> stale;
    while (dirent* entry = readdir(folder)) {
        std::string_view name(entry->d_name);
        if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) continue;
        if (!std::all_of(name.begin() + prefix.size(), name.end(), isSuffixChar)) continue;
        struct stat st;
        if (fstatat(dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != geteuid())
            continue;
        stale.emplace_back(name);
    }
    for (const std::string& name : stale)
        if (unlinkat(dirfd(folder), name.c_str(), 0) == 0)
            QOLogInfo(PreferencesLog(),
                      "Removed " + dir + "/" + name + ", left by a write that did not finish");
    closedir(folder);
}

// Takes the domain's advisory lock, shared by every process that writes the domain. The lock file
// stays in place: the domain file itself is replaced by each write, so it cannot carry the lock.
// A lock counts only while the lock file still has its name (one removed or replaced meanwhile
// would let a second writer lock another file), which is checked once the lock is held.
int LockDomainFile(const std::string& lockPath, std::string* why) {
    int attempt = 0;
    while (attempt < kLockAttempts) {
        int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0600);
        if (fd < 0) {
            *why = ErrnoText("cannot open the lock file");
            return -1;
        }
        bool locked = false;
        for (; attempt < kLockAttempts && !locked; ++attempt) {
            if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
                locked = true;
            } else if (errno == EWOULDBLOCK || errno == EINTR) {
                usleep(kLockAttemptMicros);
            } else {
                *why = ErrnoText("cannot lock");
                close(fd);
                return -1;
            }
        }
        if (!locked) {
            close(fd);
            break;
        }
        struct stat held, named;
        if (fstat(fd, &held) == 0 && stat(lockPath.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
            return fd;
        close(fd);
    }
    *why = "another writer held the domain's lock for 5 s";
    return -1;
}

bool ValidDomainName(const std::string& name) {
    if (name.empty() || name.size() > 200 || name[0] == '.') return false;
    for (unsigned char c : name)
        if (c == '/' || c < 0x20 || c == 0x7F) return false;
    return true;
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    if (struct passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

void PostOnMain(QOString* name, QOObject* object, QOString* domainName) {
    QORunLoop::mainRunLoop()->performBlock([name, object, domainName] {
        QOAutoreleasePool pool;
        QODictionary* info =
            domainName ? QODictionary::dictionaryWithObject_forKey(domainName, kQOPreferencesDomainKey)
                       : nullptr;
        QONotificationCenter::defaultCenter()->postNotificationName_object_userInfo(name, object, info);
    });
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Domain state

struct QOPreferencesDomain::State {
    explicit State(std::atomic<uint64_t>& g) : generation(g) {}

    QOString* name = nullptr; // retained for the life of the domain
    std::string dir, fileName, path, lockPath, managedDir, managedPath;

    // Flushes and reloads run one at a time (lock order: ioLock, then lock).
    std::mutex ioLock;
    // Under ioLock: the files' bytes and status as last read or written. (A file that did not
    // parse at all leaves base and managed as they were.)
    std::string baseBytes, managedBytes;
    FileSig baseSig, managedSig;
    // Under ioLock: why the last write failed; whether that failure was logged (once a run).
    std::string failure;
    bool failureLogged = false;
    // Under ioLock: whether the refusal of the user's or the managed file, standing there as
    // something other than a regular file, was logged (once while it stands there).
    bool userRefusalLogged = false, managedRefusalLogged = false;

    // Under lock.
    mutable std::mutex lock;
    QOStrong<QODictionary> base;           // the user's file as last read or written
    QOStrong<QODictionary> managed;        // the managed file as last read
    QOStrong<QOMutableDictionary> pending; // changes not written yet: key -> value or RemovedMarker
    QODictionary* snapshot = nullptr;      // +1: managed over (base + pending), what reads see
    bool flushScheduled = false;
    Clock::time_point flushDue;
    bool detached = false;

    // A key whose boolean reading is announced when it changes (set once, before first use).
    QOString* signalKey = nullptr;
    QOString* signalName = nullptr;

    // The domain's generation: moves whenever the snapshot is replaced; readers compare it with
    // the one they hold.
    std::atomic<uint64_t>& generation;

    // Under the library's lock: the inotify watches of the two folders.
    int dirWatch = -1;
    int managedWatch = -1;
};

namespace {

using State = QOPreferencesDomain::State;

// The registered defaults of the process: read under every domain's own values, never written.
// A leaf lock: taken under a domain's lock, never the other way round.
std::mutex gRegisteredLock;
QODictionary* gRegistered = nullptr; // +1, replaced whole; readers hold their own reference

QOStrong<QODictionary> RegisteredDefaults() {
    std::lock_guard<std::mutex> l(gRegisteredLock);
    if (!gRegistered) gRegistered = QODictionary::newWithObjects_forKeys_count(nullptr, nullptr, 0);
    return QOStrong<QODictionary>(gRegistered);
}

// Builds and publishes a new snapshot. Under s.lock. `announce`: post the signal of the domain's
// signal key when its reading changed.
void PublishLocked(State& s, bool announce = true) {
    QOMutableDictionary* user = NewMutableCopy(s.base);
    ApplyPending(user, s.pending);
    QOMutableDictionary* merged = NewMutableCopy(RegisteredDefaults().get());
    merged->addEntriesFromDictionary(user);
    user->release();
    merged->addEntriesFromDictionary(s.managed);
    QODictionary* snap = static_cast<QODictionary*>(merged->copy());
    merged->release();
    QODictionary* old = s.snapshot;
    s.snapshot = snap;
    s.generation.fetch_add(1, std::memory_order_release);
    if (announce && s.signalKey && old &&
        BoolReading(old->objectForKey(s.signalKey)) != BoolReading(snap->objectForKey(s.signalKey)))
        PostOnMain(s.signalName, nullptr, nullptr);
    if (old) old->release();
}

// -- The per-thread snapshot cache. A thread keeps (retains) the snapshot it last read of each
// domain and trades it for a new one only after the domain's generation moved; the old one is
// autoreleased, so values read from it stay valid until the thread's current pool ends.

struct SnapshotCache {
    static constexpr unsigned kSlots = 4;
    struct Slot {
        const State* owner = nullptr;
        uint64_t generation = 0;
        QODictionary* snapshot = nullptr;
    };
    Slot slots[kSlots];
    unsigned next = 0;
    // A read on this thread after this ran (another thread-local's destructor reading a
    // preference) finds empty slots and fills them anew, never a snapshot already let go.
    ~SnapshotCache() {
        for (Slot& slot : slots) {
            if (slot.snapshot) slot.snapshot->release();
            slot = Slot{};
        }
    }
};

thread_local SnapshotCache tSnapshots;

QODictionary* Refresh(SnapshotCache::Slot& slot, State& s) {
    QODictionary* snap;
    uint64_t generation;
    {
        std::lock_guard<std::mutex> l(s.lock);
        snap = s.snapshot;
        snap->retain();
        generation = s.generation.load(std::memory_order_relaxed);
    }
    if (slot.snapshot) slot.snapshot->autorelease();
    slot.owner = &s;
    slot.snapshot = snap;
    slot.generation = generation;
    return snap;
}

// The thread's snapshot of the domain, current as of the call; `*generationOut` (when asked for)
// receives the generation the snapshot belongs to.
QODictionary* CurrentSnapshot(State& s, uint64_t* generationOut = nullptr) {
    uint64_t generation = s.generation.load(std::memory_order_acquire);
    SnapshotCache& cache = tSnapshots;
    SnapshotCache::Slot* found = nullptr;
    for (SnapshotCache::Slot& slot : cache.slots)
        if (slot.owner == &s) {
            found = &slot;
            break;
        }
    if (!found) found = &cache.slots[cache.next++ % SnapshotCache::kSlots];
    QODictionary* snapshot =
        found->owner == &s && found->generation == generation ? found->snapshot : Refresh(*found, s);
    if (generationOut) *generationOut = found->generation;
    return snapshot;
}

// ---------------------------------------------------------------------------------------------
// The library: the domains, the watcher thread, and process-wide hooks.

struct Library {
    std::mutex lock;
    std::unordered_map<std::u16string, QOPreferencesDomain*> byName;
    std::vector<QOPreferencesDomain*> live;
    bool systemDomainMade = false;
    // The watcher: an inotify descriptor for the folders and an eventfd that wakes it.
    bool watcherRunning = false;
    int inotifyFd = -1;
    std::atomic<int> wakeFd{-1};
    std::unordered_map<std::string, int> watches; // folder -> watch descriptor
    std::atomic<bool> eventsIgnoredForTesting{false};
    // Moves at every ResetForTesting, so that cached lookups are made again.
    std::atomic<uint64_t> generation{1};
};

Library& Lib();
State& StateOf(QOPreferencesDomain* d);

void WakeWatcher() {
    int fd = Lib().wakeFd.load(std::memory_order_acquire);
    if (fd < 0) return;
    uint64_t one = 1;
    ssize_t ignored = write(fd, &one, sizeof one);
    (void)ignored;
}

int WatchFolderLocked(Library& lib, const std::string& dir) {
    if (lib.inotifyFd < 0) return -1;
    if (auto it = lib.watches.find(dir); it != lib.watches.end()) return it->second;
    int wd = inotify_add_watch(lib.inotifyFd, dir.c_str(),
                               IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ONLYDIR);
    if (wd >= 0) lib.watches[dir] = wd;
    return wd;
}

void WatchDomainLocked(Library& lib, State& s) {
    if (s.dirWatch < 0) s.dirWatch = WatchFolderLocked(lib, s.dir);
    if (s.managedWatch < 0) s.managedWatch = WatchFolderLocked(lib, s.managedDir);
}

bool Flush(State& s);
bool Reload(State& s, bool force, bool announce);

void HandleEvents(Library& lib, const char* buf, ssize_t len, std::vector<State*>& changed) {
    bool all = false;
    std::lock_guard<std::mutex> l(lib.lock);
    for (const char* p = buf; p < buf + len;) {
        auto* ev = reinterpret_cast<const inotify_event*>(p);
        p += sizeof(inotify_event) + ev->len;
        if (ev->mask & IN_Q_OVERFLOW) {
            all = true;
            continue;
        }
        if (ev->mask & IN_IGNORED) { // the folder went away: watch it again when it is used
            for (auto it = lib.watches.begin(); it != lib.watches.end();)
                it = it->second == ev->wd ? lib.watches.erase(it) : std::next(it);
            for (QOPreferencesDomain* d : lib.live) {
                State& s = StateOf(d);
                if (s.dirWatch == ev->wd) s.dirWatch = -1;
                if (s.managedWatch == ev->wd) s.managedWatch = -1;
            }
            continue;
        }
        if (ev->len == 0) continue;
        const char* name = ev->name;
        for (QOPreferencesDomain* d : lib.live) {
            State& s = StateOf(d);
            if ((ev->wd == s.dirWatch || ev->wd == s.managedWatch) && s.fileName == name &&
                std::find(changed.begin(), changed.end(), &s) == changed.end())
                changed.push_back(&s);
        }
    }
    if (all) {
        changed.clear();
        for (QOPreferencesDomain* d : lib.live)
            changed.push_back(&StateOf(d));
    }
}

void WatcherMain(int inotifyFd, int wakeFd) {
    Library& lib = Lib();
    alignas(inotify_event) char buf[16384];
    for (;;) {
        QOAutoreleasePool pool;
        // Writes that have fallen due, and the time until the next one.
        std::vector<State*> due;
        int timeoutMs = -1;
        {
            std::lock_guard<std::mutex> l(lib.lock);
            auto now = Clock::now();
            for (QOPreferencesDomain* d : lib.live) {
                State& s = StateOf(d);
                std::lock_guard<std::mutex> sl(s.lock);
                if (!s.flushScheduled) continue;
                if (s.flushDue <= now) {
                    due.push_back(&s);
                    continue;
                }
                auto ms = std::chrono::ceil<std::chrono::milliseconds>(s.flushDue - now).count();
                timeoutMs = timeoutMs < 0 ? int(ms) : std::min(timeoutMs, int(ms));
            }
        }
        if (!due.empty()) {
            for (State* s : due)
                Flush(*s);
            continue;
        }
        pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        int n = poll(fds, 2, timeoutMs);
        if (n < 0 && errno != EINTR) return;
        if (fds[1].revents & POLLIN) {
            uint64_t count;
            ssize_t ignored = read(wakeFd, &count, sizeof count);
            (void)ignored;
        }
        if (fds[0].revents & POLLIN) {
            std::vector<State*> changed;
            for (;;) {
                ssize_t len = read(inotifyFd, buf, sizeof buf);
                if (len <= 0) break;
                HandleEvents(lib, buf, len, changed);
            }
            if (lib.eventsIgnoredForTesting.load(std::memory_order_acquire)) changed.clear();
            for (State* s : changed)
                Reload(*s, true, true);
        }
    }
}

// Starts the watcher (again, in a child after fork) and watches every live domain. Under lib.lock.
void EnsureWatcherLocked(Library& lib) {
    if (!lib.watcherRunning) {
        int ifd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        int wfd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (ifd < 0 || wfd < 0) {
            if (ifd >= 0) close(ifd);
            if (wfd >= 0) close(wfd);
            return;
        }
        lib.inotifyFd = ifd;
        lib.wakeFd.store(wfd, std::memory_order_release);
        std::thread(WatcherMain, ifd, wfd).detach();
        lib.watcherRunning = true;
    }
    for (QOPreferencesDomain* d : lib.live)
        WatchDomainLocked(lib, StateOf(d));
}

void EnsureWatcher() {
    Library& lib = Lib();
    std::lock_guard<std::mutex> l(lib.lock);
    EnsureWatcherLocked(lib);
}

std::vector<QOPreferencesDomain*> LiveDomains() {
    Library& lib = Lib();
    std::lock_guard<std::mutex> l(lib.lock);
    return lib.live;
}

// Lets go of the watcher's watches (its descriptor and thread stay). Under lib.lock.
void UnwatchAllLocked(Library& lib) {
    if (lib.inotifyFd >= 0)
        for (const auto& watch : lib.watches)
            inotify_rm_watch(lib.inotifyFd, watch.second);
    lib.watches.clear();
    for (QOPreferencesDomain* d : lib.live) {
        StateOf(d).dirWatch = -1;
        StateOf(d).managedWatch = -1;
    }
}

// At normal exit: what cannot be written now is lost, so that is said. Then the folders are no
// longer watched: the kernel closes an inotify instance that still holds watches only after its
// watches' grace period, a wait of milliseconds at the end of every process, while watches removed
// beforehand are let go without one.
void FlushAtExit() {
    for (QOPreferencesDomain* d : LiveDomains()) {
        State& s = StateOf(d);
        if (Flush(s)) continue;
        size_t pending = 0;
        {
            std::lock_guard<std::mutex> l(s.lock);
            pending = s.pending->count();
        }
        std::lock_guard<std::mutex> io(s.ioLock);
        QOLogError(PreferencesLog(), std::to_string(pending) + " unwritten change(s) of the preferences " +
                                         s.name->utf8() + " are lost at exit: " + s.failure);
    }
    Library& lib = Lib();
    std::lock_guard<std::mutex> l(lib.lock);
    UnwatchAllLocked(lib);
}

// A fork copies the locks in whatever state other threads left them: hold them all across it. The
// child has no watcher thread and shares the parent's inotify descriptor, so it closes that and
// starts its own watcher when it next uses a domain.
void BeforeFork() {
    Library& lib = Lib();
    lib.lock.lock();
    for (QOPreferencesDomain* d : lib.live) {
        StateOf(d).ioLock.lock();
        StateOf(d).lock.lock();
    }
}

void UnlockAfterFork(Library& lib) {
    for (auto it = lib.live.rbegin(); it != lib.live.rend(); ++it) {
        StateOf(*it).lock.unlock();
        StateOf(*it).ioLock.unlock();
    }
    lib.lock.unlock();
}

void AfterForkInParent() {
    UnlockAfterFork(Lib());
}

void AfterForkInChild() {
    Library& lib = Lib();
    if (lib.watcherRunning) {
        close(lib.inotifyFd);
        close(lib.wakeFd.load());
        lib.inotifyFd = -1;
        lib.wakeFd.store(-1);
        lib.watcherRunning = false;
        lib.watches.clear();
        for (QOPreferencesDomain* d : lib.live) {
            StateOf(d).dirWatch = -1;
            StateOf(d).managedWatch = -1;
        }
    }
    UnlockAfterFork(lib);
}

Library& Lib() {
    static Library* const sLib = [] {
        auto* lib = new Library;
        pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild);
        std::atexit(FlushAtExit);
        return lib;
    }();
    return *sLib;
}

void ScheduleFlushLocked(State& s, Clock::duration delay, bool* wake) {
    if (s.detached || s.flushScheduled) return;
    s.flushScheduled = true;
    s.flushDue = Clock::now() + delay;
    *wake = true;
}

// Writes what is pending: under the domain's file lock, reads the file, applies the pending changes
// to what it holds (so keys written meanwhile by other processes stay), writes the result
// atomically and takes it as the new base. Announces a change of the file by another process. A
// failure is logged (the first of a run of failures) and the changes stay pending.
bool Flush(State& s) {
    std::lock_guard<std::mutex> io(s.ioLock);
    QOAutoreleasePool pool;
    QOStrong<QODictionary> taken;
    QOStrong<QODictionary> base;
    {
        std::lock_guard<std::mutex> l(s.lock);
        s.flushScheduled = false;
        if (s.detached || s.pending->count() == 0) return true;
        taken = QOStrong<QODictionary>::Adopt(static_cast<QODictionary*>(s.pending->copy()));
        base = s.base;
    }
    bool ok = false, external = false;
    std::string why;
    int lockFd = MakeFolders(s.dir) ? LockDomainFile(s.lockPath, &why) : -1;
    if (lockFd < 0 && why.empty()) why = ErrnoText("cannot make the folder " + s.dir);
    if (lockFd >= 0 && IsOtherThanRegularFile(s.path)) {
        why = "it is not a regular file, and is left as it is";
        close(lockFd);
        lockFd = -1;
    }
    if (lockFd >= 0) {
        RemoveStaleTemporaryFiles(s.dir, s.fileName);
        std::string disk = ReadFileBytes(s.path);
        DomainReading onDisk = ReadDomain(disk);
        external = disk != s.baseBytes;
        // A file that does not parse at all (being rewritten in place by another program, say) is
        // not taken as empty here: what this process last read stays under its changes.
        QOMutableDictionary* merged =
            NewMutableCopy(onDisk.reading != Reading::kNone ? onDisk.values.get() : base.get());
        ApplyPending(merged, taken);
        std::string out;
        std::string message;
        ok = QOPropertyList::WriteXML(merged, out, &message) == QOPropertyList::kStatusOK;
        if (!ok) why = message;
        // What did not parse in full is not lost with the rewrite: the file is kept aside first.
        std::string aside;
        bool whole = onDisk.reading == Reading::kWhole, renamed = false;
        if (ok && !whole) {
            ok = KeepAside(s.path, &aside, &renamed, &why);
            if (!ok) why = "it did not parse in full and " + why;
        }
        if (ok && (out != disk || !whole)) ok = WriteFileAtomically(s.dir, s.fileName, s.path, out, &why);
        if (!ok && renamed) rename(aside.c_str(), s.path.c_str()); // the file stays where it was
        if (ok && !whole)
            QOLogError(PreferencesLog(),
                       "The preference file " + s.path +
                           (onDisk.reading == Reading::kNone ? std::string(" did not parse")
                                                             : " held " + std::to_string(onDisk.skipped) +
                                                                   " value(s) that did not parse") +
                           "; it was kept as " + aside + " before being written again");
        FileSig sig = StatFile(s.path);
        close(lockFd);
        if (ok) {
            s.baseBytes = out;
            s.baseSig = sig;
            std::lock_guard<std::mutex> l(s.lock);
            s.base = ImmutableCopy(merged);
            // A change made while the file was written is a different object: it stays pending.
            for (auto [key, value] : taken->entries())
                if (s.pending->objectForKey(key) == value) s.pending->removeObjectForKey(key);
            PublishLocked(s);
        }
        merged->release();
    }
    if (ok) {
        s.failure.clear();
        s.failureLogged = false;
    } else {
        s.failure = why;
        if (!std::exchange(s.failureLogged, true))
            QOLogError(PreferencesLog(), "Cannot write the preferences " + s.name->utf8() + " to " + s.path +
                                             ": " + why + "; the changes stay pending and are tried again");
        bool wake = false;
        {
            std::lock_guard<std::mutex> l(s.lock);
            ScheduleFlushLocked(s, kRetryDelay, &wake);
        }
        if (wake) WakeWatcher();
    }
    if (external) PostOnMain(kQOPreferencesDidChangeNotification, QOPreferences::library(), s.name);
    return ok;
}

// Reads one file again when its bytes differ from `known` (then taken as the new `known`). Null
// when nothing new was read: the bytes are the same, or they do not parse at all (the file is
// being rewritten, or damaged), so that the values read before stay.
QOStrong<QODictionary> ReadChangedFile(const std::string& path, std::string& known, bool& refusalLogged) {
    bool notRegular = false;
    std::string bytes = ReadFileBytes(path, &notRegular);
    if (notRegular && !std::exchange(refusalLogged, true))
        QOLogError(PreferencesLog(), "The preference file " + path +
                                         " is not a regular file: it is not read, and never replaced");
    if (!notRegular) refusalLogged = false;
    if (bytes == known) return {};
    DomainReading r = ReadDomain(bytes);
    known = std::move(bytes);
    if (r.reading == Reading::kNone) return {};
    if (r.reading == Reading::kPartial)
        QOLogInfo(PreferencesLog(), std::to_string(r.skipped) + " value(s) of the preference file " + path +
                                        " do not parse and are left out");
    return r.values;
}

// Reads the files again when `force` or when their status changed. `announce`: post the
// did-change (and, for the managed file, the managed-preferences signal) when they changed.
bool Reload(State& s, bool force, bool announce) {
    std::lock_guard<std::mutex> io(s.ioLock);
    QOAutoreleasePool pool;
    {
        std::lock_guard<std::mutex> l(s.lock);
        if (s.detached) return false;
    }
    FileSig sig = StatFile(s.path);
    FileSig managedSig = StatFile(s.managedPath);
    QOStrong<QODictionary> user, managed;
    if (force || !(sig == s.baseSig)) user = ReadChangedFile(s.path, s.baseBytes, s.userRefusalLogged);
    if (force || !(managedSig == s.managedSig))
        managed = ReadChangedFile(s.managedPath, s.managedBytes, s.managedRefusalLogged);
    s.baseSig = sig;
    s.managedSig = managedSig;
    if (!user && !managed) return false;
    {
        std::lock_guard<std::mutex> l(s.lock);
        if (user) s.base = user;
        if (managed) s.managed = managed;
        PublishLocked(s, announce);
    }
    if (announce) {
        PostOnMain(kQOPreferencesDidChangeNotification, QOPreferences::library(), s.name);
        if (managed) {
            QODistributedNotificationCenter* centre = QODistributedNotificationCenter::defaultCenter();
            centre->deliverLocally(ManagedChangedName(), nullptr);
        }
    }
    return true;
}

QOPreferencesDomain* MakeDomain(const QOString* name, const std::string& nameUTF8) {
    auto* d = new QOPreferencesDomain;
    d->makeImmortal();
    State& s = StateOf(d);
    s.name = name->copyString();
    s.dir = QOPreferences::UserFolder();
    s.managedDir = QOPreferences::ManagedFolder();
    s.fileName = nameUTF8 + ".plist";
    s.path = s.dir + "/" + s.fileName;
    s.lockPath = s.dir + "/." + s.fileName + ".lock";
    s.managedPath = s.managedDir + "/" + s.fileName;
    s.base = EmptyDictionary();
    s.managed = EmptyDictionary();
    s.pending = QOStrong<QOMutableDictionary>::Adopt(QOMutableDictionary::newMutableDictionary());
    if (name->isEqual(SystemDomainName())) {
        s.signalKey = SystemShowAllKey();
        s.signalName = SystemShowAllChanged();
    }
    MakeFolders(s.dir); // so that the folder can be watched from the start
    {
        std::lock_guard<std::mutex> l(s.lock);
        PublishLocked(s);
    }
    Reload(s, true, false);
    return d;
}

QOPreferencesDomain* LookupOrMake(const QOString* name) {
    if (!name) return nullptr;
    std::string nameUTF8 = name->utf8();
    if (!ValidDomainName(nameUTF8) || nameUTF8.find('\0') != std::string::npos) return nullptr;
    Library& lib = Lib();
    std::u16string key(name->view());
    {
        std::lock_guard<std::mutex> l(lib.lock);
        if (auto it = lib.byName.find(key); it != lib.byName.end()) return it->second;
    }
    // Made outside the library's lock (it reads files); a racing maker's domain is dropped.
    QOPreferencesDomain* made = MakeDomain(name, nameUTF8);
    std::lock_guard<std::mutex> l(lib.lock);
    if (auto it = lib.byName.find(key); it != lib.byName.end()) {
        std::lock_guard<std::mutex> sl(StateOf(made).lock);
        StateOf(made).detached = true;
        return it->second;
    }
    lib.byName.emplace(key, made);
    lib.live.push_back(made);
    EnsureWatcherLocked(lib);
    return made;
}

} // namespace

struct QOPreferencesAccess {
    static State& state(QOPreferencesDomain* d) {
        if (!d->fState) d->fState = new State(d->fGeneration);
        return *d->fState;
    }
};

namespace {
State& StateOf(QOPreferencesDomain* d) {
    return QOPreferencesAccess::state(d);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// QOPreferencesDomain

QO_DEFINE_CLASS(QOPreferencesDomain, QOObject)
QO_END_CLASS

QOPreferencesDomain::~QOPreferencesDomain() = default; // immortal: never runs

namespace {

// The last domains a thread looked up by a constant name (a constant string is immortal, so its
// address names one text for the life of the process).
struct NameCache {
    static constexpr unsigned kSlots = 4;
    struct Slot {
        const QOString* name = nullptr;
        uint64_t generation = 0;
        QOPreferencesDomain* domain = nullptr;
    };
    Slot slots[kSlots];
    unsigned next = 0;
};
thread_local NameCache tNames;

} // namespace

QOPreferencesDomain* QOPreferencesDomain::domainNamed(const QOString* name) {
    if (!name) return nullptr;
    Library& lib = Lib();
    uint64_t generation = lib.generation.load(std::memory_order_acquire);
    bool constant = name->isImmortal();
    if (constant)
        for (const NameCache::Slot& slot : tNames.slots)
            if (slot.name == name && slot.generation == generation) return slot.domain;
    QOPreferencesDomain* d = LookupOrMake(name);
    if (!d) return nullptr;
    // The system settings domain is always loaded and watched, so that its change signal is
    // raised in every process that uses preferences.
    bool makeSystem = false;
    {
        std::lock_guard<std::mutex> l(lib.lock);
        makeSystem = !std::exchange(lib.systemDomainMade, true);
    }
    if (makeSystem) LookupOrMake(SystemDomainName());
    if (constant) tNames.slots[tNames.next++ % NameCache::kSlots] = {name, generation, d};
    return d;
}

QOString* QOPreferencesDomain::name() const {
    return fState->name;
}
const std::string& QOPreferencesDomain::filePath() const {
    return fState->path;
}
const std::string& QOPreferencesDomain::managedFilePath() const {
    return fState->managedPath;
}

QOObject* QOPreferencesDomain::objectForKey(const QOString* key) const {
    if (!key) return nullptr;
    return CurrentSnapshot(*fState)->objectForKey(key);
}

QODictionary* QOPreferencesDomain::dictionaryRepresentation() const {
    return CurrentSnapshot(*fState);
}

QODictionary* QOPreferencesDomain::dictionaryRepresentationAndGeneration(uint64_t* generation) const {
    return CurrentSnapshot(*fState, generation);
}

bool QOPreferencesDomain::setObject_forKey(const QOObject* value, const QOString* key) {
    if (!key) return false;
    State& s = *fState;
    QOStrong<QOObject> stored;
    if (value) {
        if (!QOPropertyList::propertyList_isValidForFormat(value, QOPropertyListXMLFormat_v1_0)) return false;
        stored = QOStrong<QOObject>::Adopt(QOPropertyList::newDeepCopy(value, QOPropertyListImmutable));
        if (!stored) return false;
    }
    bool wake = false;
    {
        std::lock_guard<std::mutex> l(s.lock);
        if (s.managed->objectForKey(key)) return false;
        QOObject* current = s.snapshot->objectForKey(key);
        bool same = stored ? current && current->qoClass() == stored->qoClass() && current->isEqual(stored)
                           : current == nullptr;
        // Always written through: the file may hold another process's value for the key.
        s.pending->setObject_forKey(stored ? stored.get() : RemovedMarker(), key);
        if (!same) PublishLocked(s);
        ScheduleFlushLocked(s, kFlushDelay, &wake);
    }
    if (wake) {
        EnsureWatcher(); // after fork, the child's first write starts its watcher
        WakeWatcher();
    }
    return true;
}

bool QOPreferencesDomain::synchronize() {
    EnsureWatcher();
    bool ok = Flush(*fState);
    Reload(*fState, true, true);
    return ok;
}

bool QOPreferencesDomain::reloadNow() {
    EnsureWatcher();
    return Reload(*fState, true, true);
}

bool QOPreferencesDomain::hasPendingChanges() const {
    std::lock_guard<std::mutex> l(fState->lock);
    return fState->pending->count() != 0;
}

// ---------------------------------------------------------------------------------------------
// QOPreferences

QOObject* QOPreferences::library() {
    static QOObject* const sLibrary = [] {
        auto* o = new QOObject;
        o->makeImmortal();
        return o;
    }();
    return sLibrary;
}

std::string QOPreferences::UserFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base = config && config[0] == '/' ? std::string(config) : HomeFolder() + "/.config";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/rovan";
}

std::string QOPreferences::ManagedFolder() {
    const char* managed = std::getenv("ROVAN_MANAGED_DIR");
    std::string dir =
        managed && managed[0] == '/' ? std::string(managed) : std::string("/etc/xdg/rovan/managed");
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

bool QOPreferences::SynchronizeAllPendingChanges() {
    bool ok = true;
    for (QOPreferencesDomain* d : LiveDomains())
        if (!Flush(StateOf(d))) ok = false;
    return ok;
}

void QOPreferences::ReloadChangedDomains() {
    for (QOPreferencesDomain* d : LiveDomains())
        Reload(StateOf(d), false, true);
}

void QOPreferences::ResetForTesting() {
    Library& lib = Lib();
    std::lock_guard<std::mutex> l(lib.lock);
    for (QOPreferencesDomain* d : lib.live) {
        State& s = StateOf(d);
        std::lock_guard<std::mutex> io(s.ioLock);
        std::lock_guard<std::mutex> sl(s.lock);
        s.detached = true;
        s.flushScheduled = false;
    }
    lib.live.clear();
    lib.byName.clear();
    lib.systemDomainMade = false;
    {
        std::lock_guard<std::mutex> rl(gRegisteredLock);
        if (gRegistered) gRegistered->release();
        gRegistered = nullptr;
    }
    lib.eventsIgnoredForTesting.store(false, std::memory_order_release);
    lib.generation.fetch_add(1, std::memory_order_acq_rel);
}

void QOPreferences::RegisterDefaults(const QODictionary* defaults) {
    if (!defaults || defaults->count() == 0) return;
    QOStrong<QODictionary> registered = RegisteredDefaults();
    QOMutableDictionary* merged = NewMutableCopy(registered.get());
    for (auto [key, value] : defaults->entries()) {
        if (!QOPropertyList::propertyList_isValidForFormat(value, QOPropertyListXMLFormat_v1_0)) continue;
        QOStrong<QOObject> copy =
            QOStrong<QOObject>::Adopt(QOPropertyList::newDeepCopy(value, QOPropertyListImmutable));
        if (copy) merged->setObject_forKey(copy.get(), key);
    }
    QODictionary* next = static_cast<QODictionary*>(merged->copy());
    merged->release();
    {
        std::lock_guard<std::mutex> l(gRegisteredLock);
        QODictionary* old = gRegistered;
        gRegistered = next;
        if (old) old->release();
    }
    for (QOPreferencesDomain* d : LiveDomains()) {
        State& s = StateOf(d);
        std::lock_guard<std::mutex> sl(s.lock);
        if (s.snapshot) PublishLocked(s);
    }
}

void QOPreferences::IgnoreFileEventsForTesting(bool ignore) {
    Lib().eventsIgnoredForTesting.store(ignore, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------
// Core-object forms

KFPropertyListRef KFPreferencesCopyAppValue(KFStringRef key, KFStringRef applicationID) {
    QOPreferencesDomain* d = QOPreferencesDomain::domainNamed(applicationID);
    QOObject* value = d ? d->objectForKey(key) : nullptr;
    return value ? value->retain() : nullptr;
}

void KFPreferencesSetAppValue(KFStringRef key, KFPropertyListRef value, KFStringRef applicationID) {
    if (QOPreferencesDomain* d = QOPreferencesDomain::domainNamed(applicationID))
        d->setObject_forKey(value, key);
}

bool KFPreferencesAppSynchronize(KFStringRef applicationID) {
    QOPreferencesDomain* d = QOPreferencesDomain::domainNamed(applicationID);
    return d && d->synchronize();
}
