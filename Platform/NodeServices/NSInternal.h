// The inside of the node-services layer, shared by its source files (and by its tests). Nothing
// here is part of the layer's interface.
//
// Lock order (README.md has the table): the registry lock, then the event source's lock, then a
// folder's lock, then the tree lock, then the leaf locks (a node's stripe lock, the descriptor
// cache, the store, an event queue). Nothing calls out (handlers, tickle blocks, the custom-node
// callback, event-stream callbacks) while holding any of them.
#pragma once

#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOObject.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QOString;
class QOObject;
class QOImage;

namespace ns {

// ---------------------------------------------------------------------------------------------
// Property codes the layer posts and the node model reads

// Whether the item is shown ('vsbl'): posted when a rename or the folder's ".hidden" changes
// whether its name is hidden; never read as a property.
inline constexpr OSType kNodePropertyVisibility = 'vsbl';

// ---------------------------------------------------------------------------------------------
// Statuses

// The status of an errno value.
OSStatus StatusFromErrno(int error);
// Writes all of `bytes` to `fd` (interrupted writes resumed); the errno value of a failure (EIO
// for a write that writes nothing), 0 when all is written.
int WriteAllToFd(int fd, std::string_view bytes);

// ---------------------------------------------------------------------------------------------
// What statx tells about an item

struct StatData {
    // Laid out without holes (the three flags in one byte): a node keeps one of these, so it is
    // 120 bytes.
    bool valid : 1 = false;
    bool hasBirthTime : 1 = false;
    // Read by a listing or a fill of sort records: the rows made from that pass may stand on it
    // (NodeValidate) while the freshness rule trusts it.
    bool listed : 1 = false;
    uint16_t mode = 0;
    uint32_t uid = 0, gid = 0;
    uint32_t nlink = 0;
    double fetchedAt = 0;  // monotonic seconds
    uint64_t sequence = 0; // taken from the read sequence (NextReadSequence) just before the read
    uint64_t size = 0, blocks = 0;
    uint64_t ino = 0;
    uint32_t devMajor = 0, devMinor = 0;
    // The kernel's mount number (an int there, so 32 bits keep it whole; 0 unknown).
    uint32_t mountId = 0;
    // The STATX_ATTR_* bits (every one the kernel defines lies in the low 32).
    uint32_t attributes = 0;
    int64_t atimeSec = 0, mtimeSec = 0, ctimeSec = 0, btimeSec = 0;
    uint32_t atimeNsec = 0, mtimeNsec = 0, ctimeNsec = 0, btimeNsec = 0;

    bool sameContent(const StatData& o) const;
    uint64_t birth() const { return hasBirthTime ? uint64_t(btimeSec) * 1000000000u + btimeNsec : 0; }
};
static_assert(sizeof(StatData) == 120, "stat data grew: every node keeps one");

// Seconds since an arbitrary start (steady clock; real time, not the run loops' clock).
double MonotonicNow();
// The next number of the layer's read sequence (one counter for the process, never 0). A read of
// the file system takes one just before it asks, and a kernel watch one once it is in place, so
// that a value read after a watch began has the larger number; the coarse clock cannot order
// them.
uint64_t NextReadSequence();
// How long a value read from the file system is used without asking again, for items whose
// folder is not watched.
inline constexpr double kFreshSeconds = 1.0;

// statx of a name in a directory (without following a final symbolic link); the answer carries its
// number of the read sequence.
int StatAt(int dirFd, const char* name, StatData& out);

// ---------------------------------------------------------------------------------------------
// Nodes

enum class NodeType : uint8_t { kFile, kRoot, kVirtual };

// A node's name bytes as the file system has them: up to 23 bytes kept in place (most names of a
// large folder), a longer name in a block of its own of its exact size. 24 bytes.
class NodeName {
public:
    NodeName() { fBytes[kInline] = 0; }
    NodeName(const NodeName& other) : NodeName() { assign(other.view()); }
    NodeName& operator=(const NodeName& other) {
        if (this != &other) assign(other.view());
        return *this;
    }
    NodeName& operator=(std::string_view bytes) {
        assign(bytes);
        return *this;
    }
    ~NodeName() { release(); }

    // Any bytes (the view may point into this name's own bytes).
    void assign(std::string_view bytes);
    std::string_view view() const {
        if (!onHeap()) return {fBytes, size_t(uint8_t(fBytes[kInline]))};
        const char* heap;
        size_t size;
        std::memcpy(&heap, fBytes, sizeof heap);
        std::memcpy(&size, fBytes + sizeof heap, sizeof size);
        return {heap, size};
    }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }
    size_t size() const { return view().size(); }
    bool empty() const { return view().empty(); }

    friend bool operator==(const NodeName& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const NodeName& a, const NodeName& b) { return a.view() == b.view(); }

    static constexpr size_t kInline = 23;

private:
    // The last byte: the length of a name kept in place, or kOnHeap (a pointer and a length first).
    static constexpr uint8_t kOnHeap = 0xFF;
    bool onHeap() const { return uint8_t(fBytes[kInline]) == kOnHeap; }
    void release();
    char fBytes[kInline + 1];
};
static_assert(sizeof(NodeName) == 24);

struct FolderState;
struct VirtualState;

// The interned children of a folder by name: open addressing with each name's hash kept beside
// its node, so a lookup touches a node only when the hash matches. Under the tree lock.
class ChildTable {
public:
    OpaqueNodeRef* find(std::string_view name) const; // null when absent
    // Inserts the node under its name, or answers the node already there (nothing inserted).
    OpaqueNodeRef* insertOrFind(OpaqueNodeRef* node);
    // Appends every node of the table (not retained).
    void appendAll(std::vector<OpaqueNodeRef*>& out) const;
    // Takes the node out (nothing when it is not there); the node's name must be the one it was
    // inserted under.
    void erase(OpaqueNodeRef* node);
    bool empty() const { return fCount == 0; }
    size_t size() const { return fCount; }

private:
    // 12 bytes (a folder of a million items keeps 1.35 million): the name's hash in 32 bits,
    // which also place it, scaled to the table's size (no table reaches 2^32 slots).
    struct __attribute__((packed)) Slot {
        OpaqueNodeRef* node = nullptr; // null: empty
        uint32_t hash = 0;
    };
    static_assert(sizeof(Slot) == 12);
    void grow();
    std::vector<Slot> fSlots;
    size_t fCount = 0;
};

// The in-memory values of a node (icon positions written with kNodeOptionInMemoryOnly, the
// values of virtual nodes).
struct MemoryValues {
    std::unordered_map<OSType, std::string> data;
    // The storage-provider decorations ('decr', NSDecorations.cpp): set only by tests.
    QOStrong<QOArray> decorations;
    // The cloud flags ('ubqt', NSDecorations.cpp): set only by tests; 0 is none.
    int64_t cloudFlags = 0;
    // The file-provider domain given to this folder and everything in it (NSProviders.cpp): set
    // only by tests.
    QOStrong<QOObject> providerDomain;
    // The error a provider reports for its listing of the folder (NSProviders.cpp): set only by
    // tests; it answers NodeCopyEnumeratorError in place of the file system's outcome.
    QOStrong<QOObject> providerListingError;
};

// What few nodes have, out of the node's record (which a large listing keeps one of per item):
// made on first use (NodeExtrasOf), freed with the node.
struct NodeExtras {
    NodeExtras() = default;
    ~NodeExtras();
    NodeExtras(const NodeExtras&) = delete;
    NodeExtras& operator=(const NodeExtras&) = delete;

    std::atomic<FolderState*> folder{nullptr}; // owned, made on first use (directories)
    // The interned children of a folder (owned, made with the first child; under the tree lock).
    std::unique_ptr<ChildTable> children;
    std::atomic<void*> customNode{nullptr};
    // Above 0 while the layer changes the item itself (StOwnChange): the event source leaves the
    // change to the layer's own event.
    std::atomic<int> changing{0};
    // Above 0 from the layer's rename of the item on disk until its node has the new name: a read
    // that finds the old name empty meanwhile reads again rather than take the item for gone.
    std::atomic<int> renaming{0};
    // Tests: the folder is shown as a package (kind 0x80; SetPackageFolderForTesting).
    std::atomic<bool> packageForTesting{false};
    // Tests: the item is managed by an application ('appm'; SetApplicationManagedForTesting).
    std::atomic<bool> appManagedForTesting{false};
    // One reference, under the tree lock: the parent before the last rename, kept so a borrowed
    // GetNodeParent answer stays valid.
    OpaqueNodeRef* formerParent = nullptr;
    std::unique_ptr<MemoryValues> memory;       // under the node's stripe lock, made on first use
    std::unique_ptr<VirtualState> virtualState; // virtual nodes, set when made
    // The published-folder mark (kind kNodeIsPublishedFolder, NSProviders.cpp).
    std::atomic<bool> published{false};
};

// A node's marks, one bit each of OpaqueNodeRef::fMarks. Each says which lock or moment
// orders it; the byte is atomic so that marks written under a lock and marks read without one
// never race.
enum NodeMark : uint8_t {
    // Under the tree lock: the custom-node callback runs (the release is in progress).
    kMarkReleasing = 1u << 0,
    // Under the tree lock: the "files" folder of a trash (set when made and at each rename).
    kMarkTrashFolder = 1u << 1,
    // A replica (NSReplicas.cpp): never in its parent's table; set when made, never changed.
    kMarkReplica = 1u << 2,
    // The item is the root of a mount (set at each stat).
    kMarkMountRoot = 1u << 3,
    // A search hit (a replica made for a query, NSQueries.cpp): set once when made (release order).
    kMarkHit = 1u << 4,
    // Set when the layer itself reported the item's arrival under its name (a new folder, a
    // rename), so that the event source does not report it again.
    kMarkAnnounced = 1u << 5,
    // Set once the item's deletion was reported to its folder's watchers (kind 4): from then on
    // no listing of the folder holds the node, so that no watcher is told of it again.
    kMarkReportedGone = 1u << 6,
};

} // namespace ns

// 216 bytes (the 224-byte size class, a short name in place): a listing keeps one per item, so
// what the listing never fills lives in the side record (fExtras) and the flags share one byte
// (fMarks).
struct OpaqueNodeRef {
    std::atomic<int32_t> fRefCount{1};
    ns::NodeType fType = ns::NodeType::kFile;
    // ns::NodeMark bits.
    std::atomic<uint8_t> fMarks{0};
    std::atomic<bool> fGone{false};
    // The entry's type, DT_* (0 unknown), from a listing or a stat. Beside the count and the
    // type: a walk over many nodes that takes a reference in each and reads its kind touches one
    // cache line per node.
    std::atomic<uint8_t> fEntryType{0};

    // Structure, under the tree lock.
    OpaqueNodeRef* fParent = nullptr;    // one reference (null for the root and for "/"'s root)
    ns::NodeName fRawName;               // the name's bytes as the file system has them

    // Identity: what the node was made for (with fEntryType above). The entry's inode number (from
    // a listing, or from a lookup of an item that is not a mount root) and, once statted, the
    // item's inode and device.
    std::atomic<uint64_t> fEntryIno{0};
    std::atomic<uint64_t> fIdentIno{0};
    std::atomic<uint64_t> fIdentDev{0};
    std::atomic<uint64_t> fIdentBirth{0}; // birth time in ns (0 unknown): inode numbers are reused

    // Cached state, under the node's stripe lock.
    ns::StatData fStat;
    QOString* fName = nullptr;        // 'pnam' (owned)
    QOString* fDisplayName = nullptr; // 'dnam' (owned; may be fName)

    // What few nodes have (owned, made on first use: ns::NodeExtrasOf): a folder's state and its
    // interned children, the custom node, the layer's own changes, the former parent, in-memory
    // and virtual values.
    std::atomic<ns::NodeExtras*> fExtras{nullptr};

    OpaqueNodeRef() = default;
    ~OpaqueNodeRef() { delete fExtras.load(std::memory_order_relaxed); }
    OpaqueNodeRef(const OpaqueNodeRef&) = delete;
    OpaqueNodeRef& operator=(const OpaqueNodeRef&) = delete;

    bool hasMark(ns::NodeMark mark, std::memory_order order = std::memory_order_seq_cst) const {
        return fMarks.load(order) & mark;
    }
    // Sets or clears the mark; answers whether it was set before.
    bool setMark(ns::NodeMark mark, bool on, std::memory_order order = std::memory_order_seq_cst) {
        const uint8_t before = on ? fMarks.fetch_or(mark, order) : fMarks.fetch_and(uint8_t(~mark), order);
        return before & mark;
    }
};
static_assert(sizeof(OpaqueNodeRef) <= 216, "a node record outgrows its allocation size class");

namespace ns {

// The node's side record, or null when nothing made it yet (any thread).
inline NodeExtras* FindNodeExtras(const OpaqueNodeRef* node) {
    return node->fExtras.load(std::memory_order_acquire);
}
// The node's side record, made now when missing (any thread).
NodeExtras& NodeExtrasOf(OpaqueNodeRef* node);
// The folder's state, or null when nothing made it yet (any thread).
inline FolderState* FindFolderState(const OpaqueNodeRef* node) {
    NodeExtras* extras = FindNodeExtras(node);
    return extras ? extras->folder.load(std::memory_order_acquire) : nullptr;
}
// The folder's interned children, or null when it has none yet (under the tree lock).
inline ChildTable* FindChildTable(const OpaqueNodeRef* node) {
    NodeExtras* extras = FindNodeExtras(node);
    return extras ? extras->children.get() : nullptr;
}
// The node's in-memory values, or null (under the node's stripe lock).
inline MemoryValues* FindMemoryValues(const OpaqueNodeRef* node) {
    NodeExtras* extras = FindNodeExtras(node);
    return extras ? extras->memory.get() : nullptr;
}
// The same, made when missing (under the node's stripe lock).
MemoryValues& MemoryValuesOf(OpaqueNodeRef* node);
// A virtual node's state (set when the node is made), or null for other nodes.
inline VirtualState* FindVirtualState(const OpaqueNodeRef* node) {
    NodeExtras* extras = FindNodeExtras(node);
    return extras ? extras->virtualState.get() : nullptr;
}
// The custom node set on the node, or null (any thread).
inline void* FindCustomNodeOf(const OpaqueNodeRef* node) {
    NodeExtras* extras = FindNodeExtras(node);
    return extras ? extras->customNode.load(std::memory_order_acquire) : nullptr;
}

// The lock of every node's parent, name and child table.
std::shared_mutex& TreeLock();
// A small lock per node (striped), for its cached state. A leaf: nothing is taken under it.
std::mutex& StripeLock(const OpaqueNodeRef* node);

NodeRef Root();
NodeRef Boot(); // "/"
bool IsFileNode(NodeRef node);

// A new reference to the child of `parent` named `name`, made when missing. `ino` (0: unknown)
// is the entry's inode number from a listing; an interned node made for another inode is
// retired (it no longer stands for the item under that name) and a new one is made.
NodeRef InternChild(NodeRef parent, std::string_view name, uint8_t entryType, uint64_t ino);
// The interned child, retained, or null.
NodeRef FindChild(NodeRef parent, std::string_view name);
// Interns a batch of a folder's entries (from one read of the folder) under one lock, appending
// each child, retained, to `out`. `assumeNew` (the folder had no interned children when its
// reading began) skips looking for existing nodes first; one found anyway is used. An entry whose
// inode differs from the node of its name stands for a newer item, unless the node's stat data
// were read after the folder (`readSequence`, taken before the reading; 0: the entries are the
// newest): then the entry is what the name held before, and the node is kept.
struct ChildEntry {
    std::string_view name;
    uint8_t type;
    uint64_t ino;
};
void InternChildren(NodeRef parent, const std::vector<ChildEntry>& entries, bool assumeNew,
                    std::vector<NodeRef>& out, uint64_t readSequence = 0);
bool HasNoChildren(NodeRef parent);
// The interned children of a folder that are not gone, each retained.
std::vector<NodeRef> CopyInternedChildren(NodeRef parent);
// Gives back one reference of each node, taking the tree lock once for those that end.
void DisposeNodes(const NodeRef* nodes, size_t count);
// Marks a node gone and takes it out of its parent's table, so a new item of that name gets a
// new node. A node retired in a folder watched for its children, whoever found it gone, is handed
// to the event source, which reports its deletion once (NoteRetired, ReportRetired).
void RetireNode(NodeRef node);
// Moves a node to a new parent and name (a rename through the layer or one seen by the event
// source). An interned node already there is retired: answered (retained) in `outReplaced` when
// asked for, for the caller to report; otherwise the event source reports it. A rename within a
// folder that changes whether the name is hidden posts a change of 'vsbl' (kinds 2 and 6), unless
// `outVisibilityChanged` is given, which then says so for the caller to post. False, with nothing
// changed, when the node is gone (retired before it could be moved).
bool RekeyNode(NodeRef node, NodeRef newParent, std::string_view newName, NodeRef* outReplaced = nullptr,
               bool* outVisibilityChanged = nullptr);

// The parent (retained) and the name, read together under the tree lock.
NodeRef CopyParent(NodeRef node);
std::string RawName(NodeRef node);
// Whether the raw name is `suffix` after at least one byte (read under the tree lock, not copied).
bool RawNameEndsWith(NodeRef node, std::string_view suffix);
// The node's absolute path as bytes ("/" for the boot folder); empty for the root and virtual
// nodes.
std::string AbsolutePath(NodeRef node);

// Looks a path of bytes up from the boot folder: components separated by "/", "." skipped, ".."
// to the parent, symbolic links before the last component followed (at most 40). `escaped`
// takes each component also in its escaped form. Sets *status on failure.
NodeRef CopyNodeForPath(std::string_view path, bool escaped, OSStatus* status);
// The path bytes of a file URL, percent escapes decoded; nothing for other URLs, a host other
// than "localhost", a malformed escape or an escaped NUL.
std::optional<std::string> PathBytesOfURL(KFURLRef url);
// The same of a URI's text ("file:" and the rules above).
std::optional<std::string> PathBytesOfFileURI(std::string_view uri);
// The child looked up by name text (the text's bytes, or the bytes it is the escaped form of).
NodeRef CopyChildForText(NodeRef parent, const QOString* name, OSStatus* status);
// The child by bytes: stats it and answers it (retained), or null with *status.
NodeRef CopyChildForBytes(NodeRef parent, std::string_view bytes, OSStatus* status);

// ---------------------------------------------------------------------------------------------
// Directory descriptors

// A descriptor (O_PATH) of a folder node, shared: it stays open while a holder exists.
class DirFd {
public:
    explicit DirFd(int fd) : fFd(fd) {}
    ~DirFd();
    DirFd(const DirFd&) = delete;
    DirFd& operator=(const DirFd&) = delete;
    int fd() const { return fFd; }

private:
    int fFd;
};
using DirFdRef = std::shared_ptr<DirFd>;

// The descriptor of a folder node (null with *status when it cannot be opened).
DirFdRef OpenDir(NodeRef folder, OSStatus* status);
// The descriptor of the folder the node is in (its file-system parent).
DirFdRef OpenParentDir(NodeRef node, OSStatus* status);
// Reads the regular file of the node, of at most `limit` bytes, through its folder with no link
// followed: `notRegular` for anything but a regular file, `tooLarge` past the limit.
OSStatus ReadRegularFileOfNode(NodeRef node, size_t limit, std::string& out, OSStatus notRegular, OSStatus tooLarge);
// Whether the node is a symbolic link that leads (through any chain of links) to a folder: such a
// link is shown as its folder (its type and icon), while its kind flags stay a link's.
bool IsLinkToFolder(NodeRef node, const StatData& data);
// Forgets the descriptor of a folder (it was renamed, retired or changed).
void ForgetDir(NodeRef folder);
void ForgetAllDirs();

// ---------------------------------------------------------------------------------------------
// Stat cache

// Who stores stat data: a reader (any look at an item), or the event source and the layer's own
// changes, which report what they find themselves.
enum class StatStore : uint8_t { kReader, kReporter };
// The node's stat data, from the cache when it can be trusted (or `allowStale`), else read now:
// under a kernel watch of its folder, a value read after the watch began (until an event reads it
// again); without one, a value read in the last second. 0 on success; a node whose item is gone is
// retired.
OSStatus GetStat(NodeRef node, StatData& out, bool allowStale = false);
// For each of `count` nodes, whether GetStat would answer it from the cache at once (a file node,
// not gone, its cached data trusted): `trusted[i]` 1 or 0. The tree lock is taken once for all of
// them instead of once per node.
void CachedStatsTrusted(const NodeRef* nodes, size_t count, uint8_t* trusted);
// The same, also taking each node's cached name text ('dnam' with `display`, else 'pnam') under
// the same hold of its stripe lock: `texts[i]` retained (+1) or null, for trusted nodes only.
void CachedStatsTrustedWithTexts(const NodeRef* nodes, size_t count, bool display, uint8_t* trusted,
                                 QOString** texts);
// GetStat of many nodes one after another on one thread (the bulk fills), most of them children
// of one folder: the folder's descriptor is kept from one read to the next (while the next node
// is still in that folder) instead of being looked up for each.
class StatReader {
public:
    StatReader() = default;
    ~StatReader();
    StatReader(const StatReader&) = delete;
    StatReader& operator=(const StatReader&) = delete;
    OSStatus Get(NodeRef node, StatData& out);

private:
    NodeRef fFolder = nullptr; // retained: the folder of the last read
    DirFdRef fDir;
    std::string fName;
};
// Reads the stat data now and stores it (0, or the error's status).
OSStatus RefreshStat(NodeRef node, StatData* out = nullptr, StatStore store = StatStore::kReader,
                     StatData* replaced = nullptr);
// Stores what a read found, unless a read that began later stored its answer already (reads may end
// in either order); answers whether it was stored. `replaced` receives what was there before (what
// was found when nothing was stored, so that a reporter finds nothing to report). A reader that
// replaces different data of an item whose folder is watched leaves the change to the event source
// to report (NoteUnreportedChange): the kernel's record of it will find nothing new.
bool StoreStat(NodeRef node, const StatData& data, StatStore store = StatStore::kReader,
               StatData* replaced = nullptr);
// Whether stat data read under the node's name are another item's than the node's (the name was
// given to another item since the node was made or last read): such data are never stored in it.
bool OtherItem(NodeRef node, const StatData& data);
// Forgets the stat data; reads that began before are not stored afterwards.
void InvalidateStat(NodeRef node);

// ---------------------------------------------------------------------------------------------
// Names

// 'pnam' and 'dnam' of a node (retained by the caller: +1), made on first use.
QOString* CopyName(NodeRef node);
QOString* CopyDisplayName(NodeRef node);
// Both texts of each of `count` nodes (+1 each, never null), as CopyName and CopyDisplayName
// answer them, with the tree lock taken once for all the raw names still to be read rather than
// once per node (the bulk fills).
void CopyNamesOfNodes(const NodeRef* nodes, size_t count, QOString** names, QOString** displayNames);
// Forgets the cached name texts (after a rename, once the node has its new name: a read that
// took the former name keeps no text of it).
void ClearNames(NodeRef node);
// Tests: a function run by a read of a file node's name texts after it took the node's raw name,
// before it keeps the texts made from it, so that a rename handled then comes between the two
// (null: none).
void SetNameTextHookForTesting(void (*hook)(NodeRef node));
// The texts of a name's bytes: the display form (U+FFFD for each byte of an invalid sequence)
// and the escaped form (%XX for each invalid byte, "%" as "%25"); for valid UTF-8 both are the
// name itself. +1 results.
QOString* NewDisplayText(std::string_view bytes);
QOString* NewEscapedText(std::string_view bytes);
// The bytes an escaped text stands for, when it is the escaped form of bytes that are not
// valid UTF-8 (otherwise nothing: the text stands for its own UTF-8 bytes).
std::optional<std::string> UnescapeName(std::string_view utf8);
// The bytes of a text with percent escapes (%XX, either case) decoded; nothing for a malformed
// escape or an escaped NUL.
std::optional<std::string> PercentDecode(std::string_view text);
// Checks a new name from a caller: the UTF-8 bytes, or kNodeBadNameErr.
OSStatus ValidNewName(const QOString* name, std::string& outBytes);
bool IsValidUTF8(std::string_view bytes);

// ---------------------------------------------------------------------------------------------
// Volumes

struct Volume {
    uint64_t mountId = 0;
    uint32_t devMajor = 0, devMinor = 0;
    std::string mountPoint; // bytes
    std::string fsType, source, options, superOptions;
    VolumeAttributes attributes = 0;
    bool listed = false; // shown as a volume (the boot volume and the user-visible mounts)
    bool ejectable = false, unmountable = false;
    int16_t refNum = 0;
};

// The volume of a mount (a copy), or null when the mount is unknown.
std::optional<Volume> VolumeForMount(uint64_t mountId);
// The mount point of the mount a path lies on by its text (the longest mount point of the table
// that is the path or a folder above it); empty when the table has none.
std::string MountPointOfPath(std::string_view path);
// The mounts shown as volumes, in mount-table order (the boot volume first).
std::vector<Volume> ListedVolumes();
// Reads the mount table again (the event source calls it when the table changes). Answers
// whether the listed volumes changed.
bool ReloadVolumes();
// The volume record of a node (through its stat data).
std::optional<Volume> VolumeOfNode(NodeRef node);
// Parses the text of a mount table (tests call it with fixtures).
std::vector<Volume> ParseMountInfo(std::string_view text);
// The mount table file read (tests point it elsewhere; null restores /proc/self/mountinfo).
void SetMountInfoPathForTesting(const char* path);
// Whether a test's mount table is read (its folders answer as the mounts it names).
bool MountTableGivenByTest();

// Custom icons (NSCustomIcons.cpp): the custom-icon attribute other programs give an item in the
// desktop's metadata store (GIO's "metadata::custom-icon", a file URI). Outside input: only a
// URI of a local file is followed, a regular file of at most kCustomIconMaxBytes read and a
// picture of at most kCustomIconMaxPixels a side decoded; anything else gives no icon.
inline constexpr size_t kCustomIconMaxPixels = 1024;
inline constexpr size_t kCustomIconMaxBytes = 16u << 20;
// The local path an attribute's text names: a "file" URI of this machine with an absolute path.
std::optional<std::string> CustomIconPathFromAttribute(std::string_view text);
// The picture of an icon file's bytes within the limits (autoreleased), or null.
QOImage* CustomIconImageFromBytes(const uint8_t* bytes, size_t length);
// The item's custom icon (autoreleased), or null: none without the metadata store.
QOImage* CustomIconImage(NodeRef node);
// Clears the item's attribute (in the store, and the tests' one).
OSStatus RemoveCustomIcon(NodeRef node);
// Tests: the attribute's text of the node, kept in memory in place of the store; null forgets it.
void SetCustomIconForTesting(NodeRef node, const char* attribute);

// Tests: a hook that NodeFindFolder and FSFindFolder call first; when it answers true, the lookup
// answers its status (and no folder). Null removes it. InvalidationsForTesting counts the calls
// of InvalidateFolderDescriptorCache.
using FindFolderHook = bool (*)(int16_t domain, OSType folderType, OSStatus* status);
void SetFindFolderHookForTesting(FindFolderHook hook);
int FolderCacheInvalidationsForTesting();

// ---------------------------------------------------------------------------------------------
// Kinds and folders

NodeKindFlags KindFlags(NodeRef node, NodeKindFlags mask);
// Whether a name is hidden in its folder (a leading ".", or listed in the folder's ".hidden").
bool IsHiddenName(NodeRef folder, std::string_view name);
// Reads the folder's ".hidden" again now (the file changed) and answers the names whose
// hiddenness changed with it: those it names now and did not before, and those it no longer names.
std::vector<std::string> ReloadHiddenNames(NodeRef folder);

// The state of a folder node, made on first use.
struct FolderState {
    std::mutex lock;
    // The listing (under the lock): kept while the folder is watched for its children, so that
    // the event source keeps it current; each child retained.
    std::vector<NodeRef> listing;
    bool listingValid = false;
    bool listingRunning = false; // a background listing is under way
    // Listings of the folder under way (any form; written under the lock): while there are any,
    // the event source notes the names of the records it handles in `seenWhileListing`, and each
    // listing looks again at the names noted since it began before it keeps what it read.
    std::atomic<int> listingsRunning{0};
    std::vector<std::string> seenWhileListing;
    // The children reported added (kind 3) since the folder's listing was last handed out, and
    // those reported added before a listing that was handed out since (each retained; under the
    // lock; given back with the listing). A child of the second set reached watchers twice, by
    // the event and in a listing, and a watcher that counts events may have counted the event
    // after it took the listing: its deletion also tells them that the child list changed (kind
    // 20), so that they list again.
    std::unordered_set<NodeRef> addedSinceListed, addedBeforeListed;
    // Set when the folder's listing was read while its entries changed (records handled meanwhile,
    // or dropped by the kernel): once the folder is quiet, the event source lists it again and
    // reports what differs, so that what a reading missed or read stale is put right.
    std::atomic<bool> relistWhenQuiet{false};
    // A prefetch is reading the children (under the lock); a complete listing asked meanwhile
    // waits for `prefetchEnded` and answers from the listing it kept.
    bool prefetching = false;
    std::condition_variable prefetchEnded;
    // The errno of the folder's last listing (under the lock); 0 after one that succeeded.
    int lastListingError = 0;
    // Names listed in the folder's ".hidden" (under the lock).
    std::unordered_set<std::string> hidden;
    double hiddenCheckedAt = -1; // -1: read them again at the next look
    uint64_t hiddenSequence = 0; // the read sequence's number of their last reading
    // Sizes of everything inside (under the lock); -1 until known.
    int64_t physicalSize = -1, logicalSize = -1, visibleCount = -1;
    bool sizesKnown = false, sizeJobRunning = false;
    double sizesAt = 0; // monotonic
    int64_t sizesMtimeSec = -1;
    uint32_t sizesMtimeNsec = 0;
    // The event source's kernel watch, or -1 (written under the event source's lock; read
    // anywhere). A folder with watchers but no kernel watch (the watch limit was reached) is
    // polled instead, and what is known about it is not trusted beyond the usual second.
    std::atomic<int> watch{-1};
    // The read sequence's number taken once the kernel watch was in place (set before `watch`):
    // what was read of the folder's children with a smaller number may predate the watch, so that
    // no event would tell of a change made before it, and is read again.
    std::atomic<uint64_t> watchSequence{0};
    std::atomic<int> childWatchers{0}, selfWatchers{0};
};
FolderState& Folder(NodeRef folder);
// Whether the event source has a kernel watch on the folder, so that its cached state stays
// current.
inline bool HasKernelWatch(const FolderState& f) {
    return f.watch.load(std::memory_order_acquire) >= 0;
}
// Whether something of the folder's children read with the read sequence's number `sequence` at
// monotonic time `readAt` is still to be trusted: under a kernel watch when it was read after the
// watch began, without one for a second.
inline bool StillTrusted(const FolderState* f, uint64_t sequence, double readAt) {
    if (f && HasKernelWatch(*f)) return sequence > f->watchSequence.load(std::memory_order_acquire);
    return MonotonicNow() - readAt < kFreshSeconds;
}

// ---------------------------------------------------------------------------------------------
// Events (NSEvents.cpp)

// Posts an event to the queues whose handlers registered for `target` with an option the kind
// needs. References are retained by the event. `tickle` false lets a caller post several events
// and tickle once with TickleQueues().
void PostEvent(NodeEventKind kind, NodeRef target, NodeRef parent, NodeRef child, OSType property,
               OSStatus status = 0, bool tickle = true);
void TickleQueues();
// Posts kind 22 for `node` (its parent as the parent, the node as the child) with the values of
// its metadata attributes, to the registrations with kNodeNotifyMetadata of the node and of its
// folder.
void PostMDAttributesEvent(NodeRef node, KFDictionaryRef values);
// The usual pair for a change of a node: kind 2 for the node itself, kind 6 for its folder.
void PostChange(NodeRef node, OSType property, bool tickle = true);
// The properties that a change of an item's stat data from `before` to `after` touches, each
// once, in a fixed order. An invalid `before`, or another inode under the name, touches every
// property read from the stat data; a status-change time that moved alone stands for the
// extended attributes (tags, label, comment).
std::vector<OSType> PropertiesOfStatChange(const StatData& before, const StatData& after);
// PostChange once for each property of PropertiesOfStatChange, with `parent` (null: the node's
// own parent) as the folder of the child events.
void PostStatChange(NodeRef node, NodeRef parent, const StatData& before, const StatData& after,
                    bool tickle = true);
// A name the layer itself is making appear in a folder (a new folder, a rename) from before its
// system call until the node carries its announcement: the event source leaves the arrival to the
// layer's own event instead of reporting it a second time. BeginOwnArrival answers the making's
// own entry, which EndOwnArrival ends: `arrived` false when the call failed (no record is to come,
// so nothing is kept), else kept until the name's first record, at most 5 s. IsOwnArrival answers,
// for a record of the name, whether the name's oldest entry is there, and takes it once ended.
uint64_t BeginOwnArrival(NodeRef folder, const std::string& name);
void EndOwnArrival(NodeRef folder, const std::string& name, uint64_t arrival, bool arrived);
bool IsOwnArrival(NodeRef folder, const std::string& name);
// Whether the layer is making the name appear in the folder, or made it and its record is still to
// come (IsOwnArrival without taking the entry).
bool OwnArrivalPending(NodeRef folder, const std::string& name);
// Tests: the registration counts of one handler for one node, per option bit (0x1 ... 0x40); all
// zero when it is not registered.
std::array<uint32_t, 7> RegistrationCountsForTesting(NodeRef node, NodeChangeHandlerRef handler);
// Tests: registrations answer `status` instead of registering (0 restores them).
void SetRegistrationFailureForTesting(OSStatus status);
// Tests: the last network browsing mode set, and how many times one was set.
std::pair<int32_t, int> NetworkBrowserModeForTesting();
// A change the layer makes to an item itself (a stored property, its dates): for its length the
// event source does not report changes of the item, and at its end the item's stat data is read
// again, so that the records the change causes find nothing new. The layer reports the change
// with its own event.
class StOwnChange {
public:
    explicit StOwnChange(NodeRef node);
    ~StOwnChange();
    StOwnChange(const StOwnChange&) = delete;
    StOwnChange& operator=(const StOwnChange&) = delete;

private:
    NodeRef fNode;
};
// A change of an item's stat data that a reader stored (`before` is what it replaced): the event
// source reports it on its own thread, once, unless a reporter takes it first. Only the oldest
// unreported data of an item is kept.
void NoteUnreportedChange(NodeRef node, const StatData& before);
// The oldest stat data of the item that a reader replaced without the change being reported, taken
// (a reporter compares with it, so that the change is reported once).
std::optional<StatData> TakeUnreportedChange(NodeRef node);
// Whether someone registered for the node with any of the options.
bool HasRegistrations(NodeRef node, NodeNotificationOptions options);
// A node being retired (called under the exclusive tree lock) in a folder watched for its children,
// whose deletion was not reported: kept (retained) for the event source, which reports it to the
// folder's watchers when they knew of it (ReportRetired), since its own deletion record may no
// longer find it by name. Answers whether it was kept; the caller then calls WakeForRetired once
// the tree lock is released.
bool NoteRetired(NodeRef node);
void WakeForRetired();
// Reports the deletions of the retired nodes kept since the last call (the event source, before
// each record it handles).
void ReportRetired();
// The folder's listing was read while its entries changed: the event source lists it again once it
// has been quiet for a second (FolderState::relistWhenQuiet).
void RelistWhenQuiet(NodeRef folder);
// A blocking sync of the folder (NodeSynchronize): the folder is watched for its children until
// 30 s after its last sync (the newest eight synced folders are kept), so that its listing is kept
// current. Answers whether the folder is current now: it has a kernel watch and a complete listing
// kept, nothing is to list it again, and every record the kernel queued before the call has been
// handled (off the main thread, the event source is given a moment to catch up with records
// queued). A folder that is not current is to be read again.
bool KeepSyncedFolderCurrent(NodeRef folder);
// Tests: how long a synced folder stays watched after its last sync (30 s by default).
void SetSyncedFolderSecondsForTesting(double seconds);
// Starts the event source when it is not running (NodeContextOpen, the first watch).
void StartEventSource();
void StopEventSource();

// One record of an inotify read, as the event source uses it.
struct InotifyRecord {
    int wd = -1;
    uint32_t mask = 0;
    uint32_t cookie = 0;
    std::string name; // the name's bytes (empty for the watched folder itself)
};
// Reads the records of one read of an inotify descriptor, appending them to `out`, and answers
// how many bytes were whole records. A record whose name runs past the end of the buffer ends the
// reading; IN_IGNORED records are skipped; so are records whose name is not a single component
// (".", "..", or bytes holding "/"), which no file system hands out.
size_t ParseInotifyRecords(const char* data, size_t size, std::vector<InotifyRecord>& out);
// Handles one batch of records on the calling thread, as the event source does with what it
// reads (tests and the fuzz target hand it made-up batches).
void ProcessRecords(std::vector<InotifyRecord>& batch);
// The kernel watch of a folder (-1 without one).
int WatchOfFolderForTesting(NodeRef folder);
// Tests: at most `count` kernel watches are added (-1: no limit); further folders are treated as
// over the system's watch limit.
void SetWatchLimitForTesting(int count);
// Tests: how often folders without a kernel watch are looked at again (2 s by default).
void SetPollIntervalForTesting(double seconds);
// Tests: while set, the event source throws away what it reads, as the kernel does when its queue
// overflows; clearing it makes the event source handle an overflow.
void SetDroppingRecordsForTesting(bool dropping);
// Tests: while set, the event source leaves the kernel's records unread (they wait in its queue);
// setting it returns once the source's thread reads no more.
void SetHoldingRecordsForTesting(bool holding);
// Tests: at most `count` followed folders keep a descriptor (-1: a quarter of the process's
// descriptor limit); the others are seen deleted when they move where nobody watches.
void SetFollowDescriptorLimitForTesting(int count);
// Tests: whether the folder is followed with a descriptor of its own.
bool IsFollowedForTesting(NodeRef folder);
// The folder and name of the path the kernel gives for a followed folder's descriptor (its
// /proc/self/fd link): false unless it is an absolute path of single components ending in a name
// (not "." or ".."), such as a lookup from "/" takes.
bool SplitFollowedPath(std::string_view path, std::string& outParent, std::string& outName);

// ---------------------------------------------------------------------------------------------
// File-system event streams (NSFileEventStream.cpp) on the event source

// A kernel watch of an open folder for an event stream, counted apart from the watches of node
// folders (each of the two kinds keeps the kernel watch while it uses it). -1 when the event
// source is not running (streams are watched again when it starts) or the kernel refuses.
// Takes the event source's lock.
int AddStreamWatch(int dirFd);
void RemoveStreamWatch(int wd);
// Hands a batch of records to the streams watching their folders (the event source's thread).
void StreamRecords(const std::vector<InotifyRecord>& batch);
// The event source's thread started: the started streams take their watches again.
void StreamsRewatch();
// The event source stopped: the streams' watches are gone.
void StreamsForgetWatches();
// Tests: the kernel watches the streams of this process take together (-1: a sixteenth of the
// user's limit, between 512 and 65,536); and how many they hold.
void SetStreamWatchBudgetForTesting(long count);
size_t StreamWatchCountForTesting();
// A change the file system does not report (a value kept in the per-user store): the started
// streams whose paths cover `path` report it as a modification of the item, as they report a
// change of its attributes.
void StreamsNoteStoredChange(const std::string& path);
// Notes a path that this process changes through the layer now, so that the streams that mark
// this process's own changes mark its events (for a few seconds).
void NoteOwnChange(const std::string& path);
bool IsOwnChange(const std::string& path);
// The event source's watch of a folder: for its children (registrations on the folder) or for
// one child itself (registrations on the child). Called under the registry lock; the references
// to give back once it is released go to `release`.
void WatchFolder(NodeRef folder, bool forChildren);
void UnwatchFolder(NodeRef folder, bool forChildren, std::vector<NodeRef>& release);
// Follows a folder's moves (counted: each FollowFolder needs its UnfollowFolder): the event source
// keeps a descriptor of it, and when it is moved where nobody watches (only the old folder's
// record of it comes, or its own watch's IN_MOVE_SELF), its node is moved where the descriptor
// says it is, with the events of a move, instead of being reported deleted. The folders the
// event source watches are followed as well. Takes the event source's lock.
void FollowFolder(NodeRef folder);
void UnfollowFolder(NodeRef folder);

// ---------------------------------------------------------------------------------------------
// Folders (NSFolders.cpp)

// Whether a complete listing of the folder is kept.
bool ListingKept(NodeRef folder);
// Ends the cached listing of a folder (its watch ended), with the children reported added that it
// keeps; their references go to `release` when given, else they are given back here.
void DropListing(NodeRef folder, std::vector<NodeRef>* release = nullptr);
// Applies a change seen by the event source to the folder's listing. ListingAdd answers whether
// the child is new to what is known of the folder (always true while no listing is kept), never
// for a child whose deletion was reported.
bool ListingAdd(NodeRef folder, NodeRef child);
void ListingRemove(NodeRef folder, NodeRef child);
// Whether the folder's watchers were told of the child: it is in the kept listing, or was reported
// added; with no listing kept, every child counts.
bool ChildKnown(NodeRef folder, NodeRef child);
// Reports a child added (kind 3) when it is new to what is known of the folder (ListingAdd);
// answers whether it was reported.
bool ReportAdded(NodeRef folder, NodeRef child);
// Reports a child gone from the folder: its deletion (kind 4, and 1 for the child), once, when
// `deleted`; else its move away (kind 4 only). The child leaves the listing; one that also reached
// the watchers in a listing after its addition was reported brings kind 20 as well.
void ReportRemoved(NodeRef folder, NodeRef child, bool deleted);
// The event source notes the name of a record of the folder (while a listing is under way) and
// looks at the folder's ".hidden" again when the record is about that file.
void NoteRecordName(NodeRef folder, const std::string& name);
// Notes a name of the folder for the listings under way (NoteRecordName without the look at
// ".hidden"): each looks at it again before it keeps what it read.
void NoteListedName(NodeRef folder, const std::string& name);
// Lists the folder again and compares it with the children known before (the kept listing, or,
// without one, the interned children): kind 3 for each new child, 4 and 1 for each one gone, 6
// and 2 for each one whose stat data changed, then 20 — always with `always` (an overflow of the
// event source, NodeSync), otherwise only when something changed (the polling of folders without
// a kernel watch). Answers whether something changed.
bool RelistAndReport(NodeRef folder, bool always = true);
// Looks again at the items of a folder that are registered for themselves (0x1): kind 1 (and 4)
// for each one gone, 2 (and 6) for each one changed. For folders not watched for their children,
// after an overflow or at a poll.
void RecheckRegisteredItems(NodeRef folder);
// Forgets the folder's computed sizes.
void ForgetFolderSizes(NodeRef folder);
// A size of everything inside a folder ('phys', 'logs', 'dvct'): computed now without a
// request; with one, the value known (or kNodeValuePendingErr) while the background computes it.
OSStatus FolderSize(NodeRef folder, OSType code, bool withRequest, int64_t& out);
// The number of entries of a folder (without hidden names when `visibleOnly`).
OSStatus ChildrenCount(NodeRef folder, bool visibleOnly, int64_t& out);
// Tests: how many entries a listing with a request reads before it goes on in the background.
void SetInlineListingLimitForTesting(size_t entries);
// Tests: a function called on the listing's thread after each reading of a folder's entries
// (getdents64) and before they are interned, so that a change made and handled then is one the
// listing read before it happened (null: none).
void SetListingReadHookForTesting(void (*hook)(NodeRef folder));
// Tests: a function run by a fresh read of a node's stat data after it took the node's name, before
// it looks at the item, so that a rename handled then comes between the two (null: none).
void SetStatReadHookForTesting(void (*hook)(NodeRef node));
// Tests: a function run by the layer's rename of an item after the rename on disk, before the node
// takes its new name (null: none).
void SetRenamedOnDiskHookForTesting(void (*hook)(NodeRef node));
// Tests: a function run by the event source's handling of a move after it found the moved node under
// its first name, before it moves the node, so that a reader's look at the node comes between the
// two (null: none).
void SetMoveHookForTesting(void (*hook)(NodeRef node));

// ---------------------------------------------------------------------------------------------
// Stored properties (NSStore.cpp)

// Whether a code is kept by the store (extended attributes, else the per-user database).
bool IsStoredCode(OSType code);
// Reads a stored value: 0 with the bytes, kNodePropertyNotFoundErr when there is none.
OSStatus StoreRead(NodeRef node, OSType code, std::string& out);
// Writes (value) or removes (null) a stored value.
OSStatus StoreWrite(NodeRef node, OSType code, const std::string* value);
// Moves the per-user database's entries of a renamed item (and of everything inside it).
void StoreRename(const std::string& oldPath, const std::string& newPath);
// The same for many renamed items (old path, new path), in order, in one transaction.
void StoreRenames(const std::vector<std::pair<std::string, std::string>>& renames);
// Tags: the tag dictionaries (+1, never null on success) and their writer.
OSStatus ReadTags(NodeRef node, KFArrayRef* out);
OSStatus WriteTags(NodeRef node, KFArrayRef tags);
// The user.xdg.tags text of tag names as other programs read it: the names comma-separated as they
// are, without the names that hold a comma (those are kept in user.rovan.tags alone).
std::string JoinTagNames(const std::vector<std::string>& names);
// The names of a user.xdg.tags text, empty ones left out. `ownNames` are the names of the item's
// user.rovan.tags: a text that reads as exactly those in the earlier form of this layer's writes
// ("," and "\" escaped by "\") is read in that form, any other as a plain list.
std::vector<std::string> SplitTagNames(std::string_view text, const std::vector<std::string>& ownNames = {});
// The tags of an item from the names of its user.xdg.tags (`listed`) and of its user.rovan.tags
// (`own`): each listed name in its order, with the index of the first own tag of that name not
// taken yet (-1 when there is none); then each own tag whose name holds a comma, which the list
// cannot hold, after the nearest own tag before it that is there (first when none is).
struct TagSlot {
    std::string name;
    int own;
};
std::vector<TagSlot> MergeTagNames(const std::vector<std::string>& listed,
                                   const std::vector<std::string>& own);
// The per-user database file (tests check it).
std::string StorePath();
void CloseStore();
// Tests: pretend the file system refuses extended attributes (ENOTSUP) for every item.
void SetXattrsRefusedForTesting(bool refused);
// Whether the tests made the file system refuse user attributes (above).
bool XattrsRefused();
// Whether the item at `path` (its symbolic link, not followed) may have a value of the stored
// code: an attribute holds one, or the attributes are refused or cannot be read and the
// database holds rows. False is certain; true asks for a read.
bool StoreMayHoldValue(const char* path, OSType code);
// The stored code kept in a user attribute of this name, 0 for none.
OSType StoredCodeOfAttribute(std::string_view attribute);

// ---------------------------------------------------------------------------------------------
// Properties (NSProperties.cpp)

// A property's value in the forms the typed reads convert from.
struct Value {
    enum Kind : uint8_t { kNone, kBool, kInt, kString, kData, kDate, kArray, kObject } kind = kNone;
    int64_t i = 0;             // kBool, kInt
    double date = 0;           // kDate: absolute time
    std::string bytes;         // kData
    QOStrong<QOObject> object; // kString (QOString), kArray, kObject

    static Value Bool(bool b) { return Scalar(kBool, b); }
    static Value Int(int64_t i) { return Scalar(kInt, i); }
    static Value Date(double t) {
        Value v;
        v.kind = kDate;
        v.date = t;
        return v;
    }
    static Value Data(const void* p, size_t size) {
        Value v;
        v.kind = kData;
        v.bytes.assign(static_cast<const char*>(p), size);
        return v;
    }
    // A value holding an object (retained); no value for null.
    static Value Of(Kind k, const QOObject* o) {
        Value v;
        if (!o) return v;
        v.kind = k;
        v.object = const_cast<QOObject*>(o);
        return v;
    }

private:
    static Value Scalar(Kind k, int64_t i) {
        Value v;
        v.kind = k;
        v.i = i;
        return v;
    }
};

// The node's inline progress ('inpr', NSInlineProgress.cpp): kNodePropertyNotFoundErr without one.
// Touches no file system.
OSStatus ReadInlineProgress(NodeRef node, Value& out);
// The node's storage-provider decorations ('decr', NSDecorations.cpp): kNodePropertyNotFoundErr
// without any. Touches no file system.
OSStatus ReadItemDecorations(NodeRef node, Value& out);
// The node's cloud flags ('ubqt', NSDecorations.cpp) as a test set them: kNodePropertyNotFoundErr
// when none are set. Touches no file system.
OSStatus ReadCloudFlags(NodeRef node, Value& out);
OSStatus ReadProperty(NodeRef node, OSType code, NodeRequestRef request, NodeRequestOptions options,
                      Value& out);
// ReadProperty of a file node without a request, from stat data the caller has just read with
// GetStat (or StatReader): the same answer without asking for them again.
OSStatus ReadPropertyWithStat(NodeRef node, OSType code, const StatData& data, Value& out);

// Application categories (NSDesktopEntries.cpp). The "public.app-category.*" identifiers of a
// desktop entry's bytes, from its Categories in their order without repeats (unknown ones left
// out; the umbrella categories "AudioVideo" and "Game" after the others); false, with `out` empty, for bytes
// that are not a desktop entry of type Application.
bool DesktopEntryCategories(std::string_view bytes, std::vector<std::string>& out);
// 'apct' of a file node: the array of its categories when it is a desktop entry of an
// application (its name says so; no other file is read), else kNodePropertyNotFoundErr.
OSStatus ReadApplicationCategories(NodeRef node, const StatData& data, Value& out);
OSStatus WriteProperty(NodeRef node, OSType code, const Value& value, NodeRequestRef request);

// ---------------------------------------------------------------------------------------------
// Context

bool UseModDateAsDefaultOpenDate();
// Tests: renameat2 answers EINVAL, as on a file system that refuses RENAME_NOREPLACE.
void SetRenameNoReplaceRefusedForTesting(bool refused);
// Tests: how many renames have got past the name check to the file system (process-wide).
unsigned RenamesReachingFileSystemForTesting();

// Renames one item in place (README "Renaming"): the write of 'pnam' on a file node, and what the
// rename sub-operation runs for each of its items. The name must be one valid component
// (ValidNewName: kNodeBadNameErr, checked before the file system is touched); the item keeps its
// node; an item of the new name is never replaced (kNodeDuplicateNameErr), and a file system that
// refuses RENAME_NOREPLACE fails the rename (kNodeFlagRefusedErr). A replica renames its
// original. On success the node and its folder get a 'pnam' change (kinds 2 and 6), once: the
// event source's records of the rename find nothing new. Any thread.
OSStatus RenameItem(NodeRef node, const QOString* name);
// Tests: the node's storage-provider decorations ('decr'): an array of SLItemDecoration values
// (Platform/FileProvider), in the provider's order, kept in memory with the node; null or an
// empty array removes them. No provider binds here, so nothing else sets any.
void SetItemDecorationsForTesting(NodeRef node, const QOArray* decorations);
// Tests: the node's cloud flags ('ubqt', int64: its sync and sharing state, which the cloud badges
// show), kept in memory with the node; 0 removes them. A change of the value posts a change of
// 'ubqt' (kinds 2 and 6), as a cloud drive's update would; setting the value it has posts nothing.
// There is no cloud drive here, so nothing else sets any.
void SetCloudFlagsForTesting(NodeRef node, int64_t flags);
// Tests: marks a folder as a package (kind 0x80, beside its container bits) or no longer. Linux
// has no packages, so nothing else sets the kind; the mark is kept with the node (a node made
// anew for the item, once every reference to this one is gone, is no package).
void SetPackageFolderForTesting(NodeRef node, bool package);
// Tests: marks an item as managed by an application ('appm' true) or no longer. No application
// manages items here, so nothing else sets it; the mark is kept with the node, as above.
void SetApplicationManagedForTesting(NodeRef node, bool managed);
// Tests: the file-provider domain (an SLProviderDomain of Platform/FileProvider) of the folder
// and of everything in it; the folder becomes the domain's root (NodeCopyFPItem answers its root
// item). Null removes it. Kept in memory with the node; no provider binds here, so nothing else
// sets one.
void SetFPDomainForTesting(NodeRef folder, QOObject* domain);
// The published-folder mark (kind kNodeIsPublishedFolder) of the node: set by tests, and by the
// user shares of the file server where they are read. Kept in memory with the node.
void SetPublishedFolderForTesting(NodeRef node, bool published);
// Tests and benchmarks: the icons read synchronously on the main thread (an icon property read
// without a request), since the process began.
unsigned MainThreadIconReadsForTesting();
// Tests: the error (a QOError) a provider reports for its listing of the folder; NodeCopyEnumeratorError
// answers it while set, in place of the last listing's outcome. Null removes it.
void SetProviderListingErrorForTesting(NodeRef folder, QOObject* error);
// The error set above (retained), or none.
QOStrong<QOObject> ProviderListingError(NodeRef folder);
bool IsMarkedPublished(NodeRef node);
// Custom nodes (NSCustomNodes.cpp). Whether a release callback is installed (takes the callback
// lock, a leaf lock); calls the callback (no locks held).
bool HasReleaseCallback();
void CallReleaseCallback(NodeRef node, void* customNode);

// Replicas (NSReplicas.cpp). Takes a replica that is being destroyed out of the replica table
// (no locks held) and answers its original, whose reference the caller gives back.
NodeRef ForgetReplica(NodeRef replica);
// The original of a replica (borrowed: the replica holds it; takes the replica lock, a leaf), any
// other node itself. What changes the item (a rename) goes to the original.
NodeRef ReplicaOriginal(NodeRef node);

// Slow aliases (NSSlowAliases.cpp): a stand-in for aliases whose original sits on a server that
// must be found or mounted first, which this machine cannot have. Nothing outside tests makes
// one. NodeCopyFromAlias asks first: true when the node is a slow alias, with the answer
// (`outTarget` +1) in `status`.
bool AnswerSlowAlias(NodeRef node, NodeRequestRef request, NodeRequestOptions options, NodeRef* outTarget,
                     OSStatus* status);
// Requests (NSContext.cpp): a new task (+1), and the task a request started (the request takes
// over the reference and gives it back with the request).
NodeTaskRef NewTask();
void SetRequestTask(NodeRequestRef request, NodeTaskRef task);
// Tests: makes `alias` a slow alias. Until FinishSlowAliasForTesting:
// - a resolution without a request (the quick road) waits for the outcome, then answers it;
// - a resolution with a request starts an asynchronous one: the request gets a task and the answer
//   is the alias's placeholder node (a virtual node with kNodeIsPlaceholderAliasTarget, the same
//   one for every request; the last one is counted by SlowAliasTasksStartedForTesting);
// - a read of what is known only (option 0x40000000) answers kNodeNotFoundErr.
// Afterwards each of them answers the outcome at once. Setting an alias again makes it slow anew
// (a new placeholder, the count back at 0).
void SetSlowAliasForTesting(NodeRef alias);
// Tests: NodeGetOriginal of the virtual node answers `original` (null: none again), as an alias
// of the library answers the item it stands for one level down. ClearVirtualOriginalsForTesting
// lets go of every one given.
void SetVirtualOriginalForTesting(NodeRef node, NodeRef original);
void ClearVirtualOriginalsForTesting();
// Reports the outcome: `target` (null: none) with `status` (`target` answered only with 0), ends
// the waiting quick resolutions, and posts an event of `kind` (kNodeEventAliasTargetReady or
// kNodeEventAliasTargetFailed, with `status`) to the alias's registrations with 0x1.
void FinishSlowAliasForTesting(NodeRef alias, NodeEventKind kind, OSStatus status, NodeRef target);
// Tests: the number of asynchronous resolutions the alias started.
int SlowAliasTasksStartedForTesting(NodeRef alias);
// Tests: forgets every slow alias; waiting resolutions end with kNodeNotFoundErr.
void ClearSlowAliasesForTesting();

// ---------------------------------------------------------------------------------------------
// The network (NSNetwork.cpp)

// A share of a server, as the scripted network (or a server's listing) gives it.
struct ScriptedShare {
    std::string name;       // any bytes
    std::string mountPath;  // where a mount of it appears (scripted: a folder the test made)
    OSStatus mountStatus = 0; // scripted: the outcome of a mount
};
// A server or neighbourhood.
struct ScriptedServer {
    std::string name; // any bytes
    std::string uri;  // its location; empty: "smb://" and the escaped name
    bool neighbourhood = false, takesUserName = false, screenSharing = false;
    int32_t state = kNodeConnectionNone;
    std::string user;
    std::vector<ScriptedShare> shares;
    // Scripted: the outcome of a connection once a user was given.
    OSStatus connectStatus = 0;
    int32_t connectState = kNodeConnectionUser;
    // Scripted: when set, an answer with another password is refused (kNodeAccessDeniedErr).
    std::string password;
};
// URIs built from components with GLib's escaping (never by joining text).
std::string ServerURI(std::string_view host);
std::string ShareURI(std::string_view serverURI, std::string_view share);
std::string ScreenShareURI(std::string_view host);
// The model: servers and shares added or removed (kinds 3, 4 and 20 to their containers).
// AddServer and AddShare answer the node (borrowed: the model holds it while it is listed).
NodeRef AddServer(const ScriptedServer& server);
void RemoveServer(std::string_view name);
NodeRef AddShare(std::string_view serverName, const ScriptedShare& share);
void RemoveShare(std::string_view serverName, std::string_view shareName);
// The children of a network container, server or share point (true), or false for another node.
bool ListNetworkChildren(NodeRef folder, NodeRequestRef request, std::vector<NodeRef>& out);
// 'ntwk' and 'ntsb' (+1), null for other codes.
NodeRef CopyNetworkSpecialFolder(OSType code);
// NodeCopyFromAlias of a share point (true), with the answer in `status`.
bool AnswerNetworkAlias(NodeRef node, NodeRequestRef request, NodeRequestOptions options, NodeRef* outTarget,
                        OSStatus* status);
OSStatus OpenServer(NodeRef node);
OSStatus OpenScreenShare(NodeRef node);
OSStatus DisconnectShare(NodeRef node);
OSStatus UnmountNetworkNode(NodeRef node);
// The mount point of a share point ("" while not mounted), null for another node.
std::optional<std::string> MountPointOfShare(NodeRef node);
void SetNetworkBrowsing(bool on);
void SetMountQuestionHandler(NodeMountQuestionHandler handler);
// Tests: the scripted network replaces gvfs (and every server known is forgotten, on or off).
// Its servers are added with AddServer; a connection asks the question handler and takes the
// scripted outcome; a mount takes its share's outcome; nothing reaches a server.
void UseScriptedNetworkForTesting(bool scripted);
// Tests: a mount made (a path) or gone (empty) from outside.
void SetScriptedShareMountedForTesting(NodeRef share, const std::string& path);
// Tests: what was asked of the network, oldest first ("connect URI", "mount URI", "unmount URI",
// "disconnect URI").
std::vector<std::string> TakeNetworkRequestsForTesting();
// Tests: waits until the network thread has run everything posted to it so far.
void DrainNetworkForTesting();

// ---------------------------------------------------------------------------------------------
// Samba user shares (NSUserShares.cpp): the published folders ('pubf').

// The folder a share file names (`text`, the file's bytes): its "path=" line when that is an
// absolute path without NUL (trailing slashes dropped), or none.
std::optional<std::string> UserSharePath(std::string_view text);
// The shared folders of this user, sorted: the paths of the share files owned by the user (read
// again when the share-file folder changes; none when it does not exist).
std::vector<std::string> UserShareFolders();
// Whether the node's item is one of them (the published-folder mark).
bool IsUserShareFolder(NodeRef node);
// The published folders container ('pubf', +1) and its children (true for it, false otherwise).
NodeRef CopyPublishedFoldersContainer();
bool ListPublishedFolders(NodeRef folder, std::vector<NodeRef>& out);

// Queries as nodes (NSQueries.cpp). The hits container of a hit (borrowed), or null.
NodeRef HitContainer(NodeRef hit);
// The hits of a hits container (+1 each; true for a hits container, false otherwise).
bool ListQueryHits(NodeRef container, std::vector<NodeRef>& out);
// The hits container of a query node (+1), or null for any other node.
NodeRef CopyQueryContainer(NodeRef node);
// The metadata item of a hit (+1) into *outItem; false for a node that is not a hit.
bool CopyHitItem(NodeRef node, KFTypeRef* outItem);
// Called when a query node is destroyed: stops its query and hands what the node held (its hits
// container and hits) to `held` for release.
void ForgetQuery(NodeRef node, std::vector<NodeRef>& held);
// Called after a registration of `node` was added or removed, null after a handler went with all
// of its registrations (with no lock held): while the published folders container has
// registrations for its children, the share-file folder is watched, and a share that appears, is
// written or goes posts kind 3, 6 or 4 for its folder to the container.
void UserShareRegistrationsChanged(NodeRef node);
// Tests: the folder of share files (null: /var/lib/samba/usershares); a watch moves to it.
void SetUserShareFolderForTesting(const char* path);

// The virtual part of a virtual node.
struct VirtualState {
    std::string name;
    NodeKindFlags flags = 0;
    std::unordered_map<OSType, Value> values; // under the node's stripe lock
};

} // namespace ns
