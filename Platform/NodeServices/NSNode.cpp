// Nodes: allocation, reference counts, interning by parent and name, retirement and renames,
// the root and "/" nodes, folder descriptors, and lookups by path, name and URL.
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeFromBytes.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <new>
#include <thread>

namespace ns {

namespace {

std::shared_mutex gTreeLock;
std::array<std::mutex, 256> gStripes;

bool IsImmortal(NodeRef node) {
    return node->fType == NodeType::kRoot || node == Boot();
}

} // namespace

std::shared_mutex& TreeLock() {
    return gTreeLock;
}

std::mutex& StripeLock(const OpaqueNodeRef* node) {
    return gStripes[(reinterpret_cast<uintptr_t>(node) >> 4) & (gStripes.size() - 1)];
}

double MonotonicNow() {
    // The coarse clock is enough for freshness windows of a second, and far cheaper.
    timespec t;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

namespace {
std::atomic<uint64_t> gReadSequence{0};
} // namespace

uint64_t NextReadSequence() {
    return gReadSequence.fetch_add(1, std::memory_order_seq_cst) + 1;
}

OSStatus StatusFromErrno(int error) {
    switch (error) {
    case 0:
        return kNodeNoErr;
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ESTALE:
        return kNodeNotFoundErr;
    case EACCES:
    case EPERM:
        return kNodeAccessDeniedErr;
    case EROFS:
        return kNodeWritePermissionErr;
    case EEXIST:
    case ENOTEMPTY:
        return kNodeDuplicateNameErr;
    case ENAMETOOLONG:
        return kNodeBadNameErr;
    case EINVAL:
    case EBADF:
        return kNodeParamErr;
    case ENOSPC:
    case EDQUOT:
        return kNodeDiskFullErr;
    case ENOTSUP:
        return kNodeUnimplementedErr;
    default:
        return kNodeIOErr;
    }
}

int WriteAllToFd(int fd, std::string_view bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        done += size_t(n);
    }
    return 0;
}

void NodeName::assign(std::string_view bytes) {
    if (bytes.size() <= kInline) {
        // Copied aside first: the bytes may be this name's own.
        char kept[kInline];
        std::memcpy(kept, bytes.data(), bytes.size());
        release();
        std::memcpy(fBytes, kept, bytes.size());
        fBytes[kInline] = char(uint8_t(bytes.size()));
        return;
    }
    char* heap = static_cast<char*>(std::malloc(bytes.size()));
    if (!heap) throw std::bad_alloc();
    std::memcpy(heap, bytes.data(), bytes.size());
    release();
    const size_t size = bytes.size();
    std::memcpy(fBytes, &heap, sizeof heap);
    std::memcpy(fBytes + sizeof heap, &size, sizeof size);
    fBytes[kInline] = char(kOnHeap);
}

void NodeName::release() {
    if (onHeap()) {
        char* heap;
        std::memcpy(&heap, fBytes, sizeof heap);
        std::free(heap);
    }
    fBytes[kInline] = 0;
}

bool StatData::sameContent(const StatData& o) const {
    return mode == o.mode && uid == o.uid && gid == o.gid && nlink == o.nlink && size == o.size &&
           ino == o.ino && mtimeSec == o.mtimeSec && mtimeNsec == o.mtimeNsec && ctimeSec == o.ctimeSec &&
           ctimeNsec == o.ctimeNsec && attributes == o.attributes;
}

namespace {

// ROVAN_NODE_STAT_COUNT_FILE=FILE: the number of the layer's statx calls is written to FILE (as
// text, one line, replacing it) when the process ends, so that a test of a whole program can tell
// how often it looked at each item. Counted only then.
struct StatCount {
    StatCount() {
        if (const char* file = getenv("ROVAN_NODE_STAT_COUNT_FILE"); file && *file) {
            path = file;
            enabled = true;
        }
    }
    ~StatCount() {
        if (!enabled) return;
        if (FILE* out = fopen(path.c_str(), "we")) {
            fprintf(out, "%llu\n", static_cast<unsigned long long>(calls.load()));
            fclose(out);
        }
    }
    bool enabled = false;
    std::string path;
    std::atomic<uint64_t> calls{0};
};
StatCount gStatCount;

} // namespace

int StatAt(int dirFd, const char* name, StatData& out) {
    struct statx sx;
    const unsigned mask = STATX_BASIC_STATS | STATX_BTIME | STATX_MNT_ID;
    const uint64_t sequence = NextReadSequence();
    if (gStatCount.enabled) gStatCount.calls.fetch_add(1, std::memory_order_relaxed);
    if (statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, &sx) != 0) return errno;
    out.valid = true;
    out.fetchedAt = MonotonicNow();
    out.sequence = sequence;
    out.mode = sx.stx_mode;
    out.uid = sx.stx_uid;
    out.gid = sx.stx_gid;
    out.nlink = sx.stx_nlink;
    out.size = sx.stx_size;
    out.blocks = sx.stx_blocks;
    out.ino = sx.stx_ino;
    out.devMajor = sx.stx_dev_major;
    out.devMinor = sx.stx_dev_minor;
    out.mountId = (sx.stx_mask & STATX_MNT_ID) ? uint32_t(sx.stx_mnt_id) : 0;
    out.attributes = uint32_t(sx.stx_attributes & sx.stx_attributes_mask);
    out.hasBirthTime = (sx.stx_mask & STATX_BTIME) != 0;
    out.atimeSec = sx.stx_atime.tv_sec;
    out.atimeNsec = sx.stx_atime.tv_nsec;
    out.mtimeSec = sx.stx_mtime.tv_sec;
    out.mtimeNsec = sx.stx_mtime.tv_nsec;
    out.ctimeSec = sx.stx_ctime.tv_sec;
    out.ctimeNsec = sx.stx_ctime.tv_nsec;
    out.btimeSec = sx.stx_btime.tv_sec;
    out.btimeNsec = sx.stx_btime.tv_nsec;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Child tables

namespace {

// The low 32 bits of the name's hash: a child table's slot keeps them.
uint32_t NameHash(std::string_view name) {
    return static_cast<uint32_t>(std::hash<std::string_view>{}(name));
}

// Where a child table of `capacity` slots places a name's hash: the hash scaled to the table (any
// size of table, so that it grows by half its size rather than doubling).
size_t ChildSlotHome(uint32_t hash, size_t capacity) {
    return static_cast<size_t>((uint64_t(hash) * capacity) >> 32);
}

// The slot after `i` in a table of `capacity` slots, wrapping round.
size_t NextChildSlot(size_t i, size_t capacity) {
    return i + 1 == capacity ? 0 : i + 1;
}

} // namespace

OpaqueNodeRef* ChildTable::find(std::string_view name) const {
    if (fSlots.empty()) return nullptr;
    const uint32_t h = NameHash(name);
    const size_t capacity = fSlots.size();
    for (size_t i = ChildSlotHome(h, capacity);; i = NextChildSlot(i, capacity)) {
        const Slot& s = fSlots[i];
        if (!s.node) return nullptr;
        if (s.hash == h && s.node->fRawName == name) return s.node;
    }
}

OpaqueNodeRef* ChildTable::insertOrFind(OpaqueNodeRef* node) {
    if ((fCount + 1) * 4 > fSlots.size() * 3) grow();
    const uint32_t h = NameHash(node->fRawName);
    const size_t capacity = fSlots.size();
    for (size_t i = ChildSlotHome(h, capacity);; i = NextChildSlot(i, capacity)) {
        Slot& s = fSlots[i];
        if (!s.node) {
            s.hash = h;
            s.node = node;
            ++fCount;
            return nullptr;
        }
        if (s.hash == h && s.node->fRawName == node->fRawName) return s.node;
    }
}

void ChildTable::appendAll(std::vector<OpaqueNodeRef*>& out) const {
    out.reserve(out.size() + fCount);
    // A slot's node is read by value: the slots are packed, so no reference may bind to it.
    for (const Slot& s : fSlots)
        if (OpaqueNodeRef* node = s.node) out.push_back(node);
}

void ChildTable::erase(OpaqueNodeRef* node) {
    if (fSlots.empty()) return;
    const size_t capacity = fSlots.size();
    size_t i = ChildSlotHome(NameHash(node->fRawName), capacity);
    while (fSlots[i].node != node) {
        if (!fSlots[i].node) return;
        i = NextChildSlot(i, capacity);
    }
    // Shift the entries after it back, so that every probe sequence stays unbroken.
    for (size_t j = NextChildSlot(i, capacity); fSlots[j].node; j = NextChildSlot(j, capacity)) {
        const size_t home = ChildSlotHome(fSlots[j].hash, capacity);
        const bool between = i <= j ? (home > i && home <= j) : (home > i || home <= j);
        if (!between) {
            fSlots[i] = fSlots[j];
            i = j;
        }
    }
    fSlots[i] = Slot{};
    --fCount;
}

void ChildTable::grow() {
    // By half its size: a large folder's table ends between half and three quarters full (between
    // three eighths and three quarters when it doubled), and the old table kept beside the new
    // one while it grows is two thirds of it, not a half.
    std::vector<Slot> old = std::move(fSlots);
    fSlots.assign(old.empty() ? 16 : old.size() + old.size() / 2, Slot{});
    const size_t capacity = fSlots.size();
    for (const Slot& s : old) {
        if (!s.node) continue;
        size_t i = ChildSlotHome(s.hash, capacity);
        while (fSlots[i].node)
            i = NextChildSlot(i, capacity);
        fSlots[i] = s;
    }
}

// ---------------------------------------------------------------------------------------------
// The root and "/"

NodeRef Root() {
    static NodeRef root = [] {
        NodeRef n = new OpaqueNodeRef;
        n->fType = NodeType::kRoot;
        return n;
    }();
    return root;
}

NodeRef Boot() {
    static NodeRef boot = [] {
        NodeRef n = new OpaqueNodeRef;
        n->fType = NodeType::kFile;
        n->fParent = Root();
        n->fRawName.assign("/");
        n->fEntryType = DT_DIR;
        return n;
    }();
    return boot;
}

bool IsFileNode(NodeRef node) {
    return node && node->fType == NodeType::kFile;
}

NodeExtras::~NodeExtras() = default;

NodeExtras& NodeExtrasOf(OpaqueNodeRef* node) {
    NodeExtras* extras = node->fExtras.load(std::memory_order_acquire);
    if (extras) return *extras;
    auto* made = new NodeExtras;
    if (node->fExtras.compare_exchange_strong(extras, made, std::memory_order_acq_rel)) return *made;
    delete made;
    return *extras;
}

MemoryValues& MemoryValuesOf(OpaqueNodeRef* node) {
    std::unique_ptr<MemoryValues>& memory = NodeExtrasOf(node).memory;
    if (!memory) memory = std::make_unique<MemoryValues>();
    return *memory;
}

FolderState& Folder(NodeRef folder) {
    std::atomic<FolderState*>& slot = NodeExtrasOf(folder).folder;
    FolderState* state = slot.load(std::memory_order_acquire);
    if (state) return *state;
    auto* made = new FolderState;
    if (slot.compare_exchange_strong(state, made, std::memory_order_acq_rel)) return *made;
    delete made;
    return *state;
}

// ---------------------------------------------------------------------------------------------
// Reference counts

namespace {

// Whether the node is the root of the named trash folders: "files" in the user's trash or in a
// volume's ".Trash-<uid>" or ".Trash/<uid>".
bool IsTrashFilesFolder(NodeRef parent, std::string_view name) {
    if (name != "files" || !IsFileNode(parent)) return false;
    const std::string_view p = parent->fRawName;
    const std::string uid = std::to_string(getuid());
    if (p == ".Trash-" + uid) return true;
    if (p == uid && parent->fParent && parent->fParent->fRawName == ".Trash") return true;
    if (p != "Trash") return false;
    std::string home;
    if (const char* d = getenv("XDG_DATA_HOME"); d && *d == '/')
        home = d;
    else if (const char* h = getenv("HOME"); h && *h)
        home = std::string(h) + "/.local/share";
    // The path of `parent` under the tree lock the caller holds (no lock taken here).
    std::vector<std::string_view> names;
    for (NodeRef n = parent; n && n != Boot() && n->fType == NodeType::kFile; n = n->fParent)
        names.push_back(n->fRawName);
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        path += '/';
        path.append(*it);
    }
    return path == home + "/Trash";
}

void Unlink(NodeRef node) {
    // Under the exclusive tree lock.
    NodeRef parent = node->fParent;
    ChildTable* table = parent ? FindChildTable(parent) : nullptr;
    if (table) table->erase(node);
}

// The folder's table of interned children, made when missing (under the exclusive tree lock).
ChildTable& ChildTableOf(NodeRef parent) {
    NodeExtras& extras = NodeExtrasOf(parent);
    if (!extras.children) extras.children = std::make_unique<ChildTable>();
    return *extras.children;
}

// Gives one reference back; answers whether the node must now be destroyed. A node that
// carries a custom node first goes through the release callback (outside every lock); a copy
// taken meanwhile keeps it alive, without its custom node.
bool ReleaseReference(NodeRef node) {
    if (!node || IsImmortal(node)) return false;
    int32_t c = node->fRefCount.load(std::memory_order_relaxed);
    while (c > 1) {
        if (node->fRefCount.compare_exchange_weak(c, c - 1, std::memory_order_acq_rel)) return false;
    }
    void* custom = nullptr;
    bool callBack = false;
    {
        std::unique_lock tree(gTreeLock);
        const int32_t before = node->fRefCount.fetch_sub(1, std::memory_order_acq_rel);
        QO_FATAL_CHECK(before >= 1, "a node reference disposed of more often than it was copied");
        if (before != 1 || node->hasMark(kMarkReleasing)) return false;
        custom = FindCustomNodeOf(node);
        callBack = custom && HasReleaseCallback();
        if (callBack)
            node->setMark(kMarkReleasing, true);
        else
            Unlink(node);
    }
    if (callBack) {
        CallReleaseCallback(node, custom);
        std::unique_lock tree(gTreeLock);
        node->setMark(kMarkReleasing, false);
        NodeExtrasOf(node).customNode.store(nullptr);
        if (node->fRefCount.load() != 0) return false;
        Unlink(node);
    }
    return true;
}

// Frees the node and gives back what it held; parents whose count reaches zero are freed by the
// same loop rather than by recursion.
void DestroyChain(NodeRef first) {
    std::vector<NodeRef> work{first};
    std::vector<NodeRef> held;
    while (!work.empty()) {
        NodeRef node = work.back();
        work.pop_back();
        held.clear();
        if (node->fParent) held.push_back(node->fParent);
        NodeExtras* extras = FindNodeExtras(node);
        if (extras && extras->formerParent) held.push_back(extras->formerParent);
        if (node->hasMark(kMarkReplica)) held.push_back(ForgetReplica(node));
        if (node->fType == NodeType::kVirtual) ForgetQuery(node, held);
        if (node->fName) node->fName->release();
        if (node->fDisplayName && node->fDisplayName != node->fName) node->fDisplayName->release();
        if (FolderState* f = extras ? extras->folder.load() : nullptr) {
            for (NodeRef c : f->listing)
                held.push_back(c);
            held.insert(held.end(), f->addedSinceListed.begin(), f->addedSinceListed.end());
            held.insert(held.end(), f->addedBeforeListed.begin(), f->addedBeforeListed.end());
            delete f;
        }
        QO_DEBUG_CHECK(!extras || !extras->children || extras->children->empty(),
                       "a node destroyed while children name it");
        delete node;
        for (NodeRef h : held)
            if (ReleaseReference(h)) work.push_back(h);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Interning

namespace {

// A new child node, not yet in its parent's table (under the exclusive tree lock).
NodeRef MakeChild(NodeRef parent, std::string_view name, uint8_t entryType, uint64_t ino) {
    NodeRef n = new OpaqueNodeRef;
    n->fType = NodeType::kFile;
    n->fParent = parent;
    if (!IsImmortal(parent)) parent->fRefCount.fetch_add(1);
    n->fRawName.assign(name);
    n->fEntryType = entryType;
    n->fEntryIno = ino;
    if (IsTrashFilesFolder(parent, name)) n->setMark(kMarkTrashFolder, true, std::memory_order_relaxed);
    return n;
}

NodeRef NewChild(NodeRef parent, std::string_view name, uint8_t entryType, uint64_t ino) {
    NodeRef n = MakeChild(parent, name, entryType, ino);
    ChildTableOf(parent).insertOrFind(n);
    return n;
}

bool ReplacedByEntry(NodeRef node, uint64_t ino) {
    const uint64_t entry = node->fEntryIno.load();
    return ino && entry && ino != entry;
}

// Set when this thread handed a retired node to the event source under the tree lock: it is woken
// once the lock is released (WakeIfRetired).
thread_local bool tRetiredNoted = false;

void RetireLocked(NodeRef node) {
    const bool wasGone = node->fGone.exchange(true);
    Unlink(node);
    if (!wasGone && NoteRetired(node)) tRetiredNoted = true;
}

void WakeIfRetired() {
    if (!tRetiredNoted) return;
    tRetiredNoted = false;
    WakeForRetired();
}

} // namespace

NodeRef InternChild(NodeRef parent, std::string_view name, uint8_t entryType, uint64_t ino) {
    {
        std::shared_lock tree(gTreeLock);
        if (ChildTable* table = FindChildTable(parent)) {
            NodeRef found = table->find(name);
            if (found && !ReplacedByEntry(found, ino)) {
                NodeRef n = found;
                n->fRefCount.fetch_add(1);
                if (entryType && !n->fEntryType.load()) n->fEntryType = entryType;
                return n;
            }
        }
    }
    NodeRef retired = nullptr;
    NodeRef n = nullptr;
    {
        std::unique_lock tree(gTreeLock);
        if (ChildTable* table = FindChildTable(parent)) {
            if (NodeRef found = table->find(name)) {
                if (!ReplacedByEntry(found, ino)) {
                    n = found;
                    n->fRefCount.fetch_add(1);
                } else {
                    retired = found;
                    RetireLocked(retired);
                }
            }
        }
        if (!n) n = NewChild(parent, name, entryType, ino);
    }
    WakeIfRetired();
    if (retired) ForgetDir(retired);
    return n;
}

bool HasNoChildren(NodeRef parent) {
    std::shared_lock tree(gTreeLock);
    ChildTable* table = FindChildTable(parent);
    return !table || table->empty();
}

std::vector<NodeRef> CopyInternedChildren(NodeRef parent) {
    std::vector<NodeRef> out;
    std::shared_lock tree(gTreeLock);
    ChildTable* table = FindChildTable(parent);
    if (!table) return out;
    table->appendAll(out);
    std::erase_if(out, [](NodeRef n) { return n->fGone.load(); });
    for (NodeRef n : out)
        n->fRefCount.fetch_add(1);
    return out;
}

namespace {

// Whether the node's stat data were read after a reading of its folder that took `sequence` (0:
// none): the entry that reading found for the name is then older than the node.
bool StatNewerThan(NodeRef node, uint64_t sequence) {
    if (!sequence) return false;
    std::lock_guard lock(StripeLock(node));
    return node->fStat.valid && node->fStat.sequence > sequence;
}

} // namespace

void InternChildren(NodeRef parent, const std::vector<ChildEntry>& entries, bool assumeNew,
                    std::vector<NodeRef>& out, uint64_t readSequence) {
    std::vector<NodeRef> retired;
    {
        std::unique_lock tree(gTreeLock);
        ChildTable& table = ChildTableOf(parent);
        for (const ChildEntry& e : entries) {
            if (!assumeNew) {
                if (NodeRef found = table.find(e.name)) {
                    if (!ReplacedByEntry(found, e.ino) || StatNewerThan(found, readSequence)) {
                        found->fRefCount.fetch_add(1);
                        if (e.type && !found->fEntryType.load()) found->fEntryType = e.type;
                        out.push_back(found);
                        continue;
                    }
                    retired.push_back(found);
                    RetireLocked(found);
                }
            }
            NodeRef n = MakeChild(parent, e.name, e.type, e.ino);
            if (NodeRef existing = table.insertOrFind(n)) {
                // Looked up meanwhile: that node stands for the entry unless it is an older item.
                if (!ReplacedByEntry(existing, e.ino) || StatNewerThan(existing, readSequence)) {
                    existing->fRefCount.fetch_add(1);
                    if (e.type && !existing->fEntryType.load()) existing->fEntryType = e.type;
                    if (!IsImmortal(parent)) parent->fRefCount.fetch_sub(1);
                    delete n;
                    out.push_back(existing);
                    continue;
                }
                retired.push_back(existing);
                RetireLocked(existing);
                table.insertOrFind(n);
            }
            out.push_back(n);
        }
    }
    WakeIfRetired();
    for (NodeRef r : retired)
        ForgetDir(r);
}

void DisposeNodes(const NodeRef* nodes, size_t count) {
    std::vector<NodeRef> last;
    for (size_t i = 0; i < count; ++i) {
        NodeRef n = nodes[i];
        if (!n || IsImmortal(n)) continue;
        int32_t c = n->fRefCount.load(std::memory_order_relaxed);
        bool done = false;
        while (c > 1)
            if (n->fRefCount.compare_exchange_weak(c, c - 1, std::memory_order_acq_rel)) {
                done = true;
                break;
            }
        if (!done) last.push_back(n);
    }
    if (last.empty()) return;
    std::vector<NodeRef> destroy, oneByOne;
    {
        std::unique_lock tree(gTreeLock);
        const bool releaseCallback = HasReleaseCallback();
        for (NodeRef n : last) {
            // A node with a custom node goes the way of DisposeNode, for its release callback.
            if (FindCustomNodeOf(n) && releaseCallback) {
                oneByOne.push_back(n);
                continue;
            }
            const int32_t before = n->fRefCount.fetch_sub(1, std::memory_order_acq_rel);
            QO_FATAL_CHECK(before >= 1, "a node reference disposed of more often than it was copied");
            if (before != 1 || n->hasMark(kMarkReleasing)) continue;
            Unlink(n);
            destroy.push_back(n);
        }
    }
    for (NodeRef n : oneByOne)
        DisposeNode(n);
    for (NodeRef n : destroy)
        DestroyChain(n);
}

NodeRef FindChild(NodeRef parent, std::string_view name) {
    std::shared_lock tree(gTreeLock);
    ChildTable* table = FindChildTable(parent);
    if (!table) return nullptr;
    NodeRef found = table->find(name);
    if (found) found->fRefCount.fetch_add(1);
    return found;
}

void RetireNode(NodeRef node) {
    // A replica is in no table: whether it names an item follows its original.
    if (!IsFileNode(node) || IsImmortal(node) || node->hasMark(kMarkReplica)) return;
    {
        std::unique_lock tree(gTreeLock);
        RetireLocked(node);
    }
    WakeIfRetired();
    ForgetDir(node);
}

bool RetireIfStillNamed(NodeRef node, NodeRef parent, std::string_view name) {
    if (!IsFileNode(node) || IsImmortal(node) || node->hasMark(kMarkReplica)) return true;
    {
        std::unique_lock tree(gTreeLock);
        if (node->fParent != parent || node->fRawName != name) return false;
        RetireLocked(node);
    }
    WakeIfRetired();
    ForgetDir(node);
    return true;
}

bool RekeyNode(NodeRef node, NodeRef newParent, std::string_view newName, NodeRef* outReplaced,
               bool* outVisibilityChanged) {
    // Whether the rename changes whether the name is hidden in its folder, asked before the tree
    // lock is taken (the folder's lock comes first).
    bool visibilityChanged = false;
    if (NodeRef oldParent = CopyParent(node)) {
        if (oldParent == newParent && IsFileNode(newParent)) {
            const std::string oldName = RawName(node);
            visibilityChanged =
                oldName != newName && IsHiddenName(newParent, oldName) != IsHiddenName(newParent, newName);
        }
        DisposeNode(oldParent);
    }
    if (outReplaced) *outReplaced = nullptr;
    NodeRef releaseFormer = nullptr;
    NodeRef retired = nullptr;
    {
        std::unique_lock tree(gTreeLock);
        // Retired meanwhile (a reader found its name empty once the item had moved): a gone node
        // never takes a name again.
        if (node->fGone.load()) {
            if (outVisibilityChanged) *outVisibilityChanged = false;
            return false;
        }
        Unlink(node);
        ChildTable& table = ChildTableOf(newParent);
        NodeRef there = table.find(newName);
        if (there && there != node) {
            retired = there;
            RetireLocked(retired);
            if (outReplaced) {
                retired->fRefCount.fetch_add(1);
                *outReplaced = retired;
            }
        }
        if (node->fParent != newParent) {
            NodeExtras& extras = NodeExtrasOf(node);
            releaseFormer = extras.formerParent;
            extras.formerParent = node->fParent;
            node->fParent = newParent;
            if (!IsImmortal(newParent)) newParent->fRefCount.fetch_add(1);
        }
        node->fRawName.assign(newName);
        node->setMark(kMarkTrashFolder, IsTrashFilesFolder(newParent, newName));
        table.insertOrFind(node);
    }
    WakeIfRetired();
    ClearNames(node);
    if (retired) ForgetDir(retired);
    if (releaseFormer) DisposeNode(releaseFormer);
    if (outVisibilityChanged)
        *outVisibilityChanged = visibilityChanged;
    else if (visibilityChanged)
        PostChange(node, kNodePropertyVisibility, false);
    return true;
}

NodeRef CopyParent(NodeRef node) {
    std::shared_lock tree(gTreeLock);
    NodeRef p = node->fParent;
    if (p && !IsImmortal(p)) p->fRefCount.fetch_add(1);
    return p;
}

NodeRef CopyParentAndName(NodeRef node, std::string& outName) {
    std::shared_lock tree(gTreeLock);
    NodeRef p = node->fParent;
    if (p && !IsImmortal(p)) p->fRefCount.fetch_add(1);
    outName = node->fRawName;
    return p;
}

std::string RawName(NodeRef node) {
    std::shared_lock tree(gTreeLock);
    return node->fRawName.str();
}

bool RawNameEndsWith(NodeRef node, std::string_view suffix) {
    std::shared_lock tree(gTreeLock);
    const std::string_view name = node->fRawName;
    return name.size() > suffix.size() && name.ends_with(suffix);
}

std::string AbsolutePath(NodeRef node) {
    if (!IsFileNode(node)) return {};
    if (node == Boot()) return "/";
    std::shared_lock tree(gTreeLock);
    std::vector<std::string_view> names;
    for (NodeRef n = node; n && n != Boot(); n = n->fParent) {
        if (n->fType != NodeType::kFile) return {};
        names.push_back(n->fRawName);
    }
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        path += '/';
        path.append(*it);
    }
    return path;
}

// ---------------------------------------------------------------------------------------------
// Folder descriptors

DirFd::~DirFd() {
    if (fFd >= 0) close(fFd);
}

namespace {

struct DirCache {
    std::mutex lock;
    std::list<std::pair<NodeRef, DirFdRef>> order; // most recent first; each node retained
    std::unordered_map<NodeRef, std::list<std::pair<NodeRef, DirFdRef>>::iterator> index;
    DirFdRef root;
    static constexpr size_t kCapacity = 64;
};

DirCache& Cache() {
    static DirCache* cache = new DirCache;
    return *cache;
}

// The descriptor of "/" (under the cache's lock).
DirFdRef RootDirFdLocked(DirCache& cache) {
    if (!cache.root) cache.root = std::make_shared<DirFd>(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    return cache.root;
}

} // namespace

DirFdRef OpenDir(NodeRef folder, OSStatus* status) {
    OSStatus ignored;
    if (!status) status = &ignored;
    DirCache& cache = Cache();
    if (folder == Boot()) {
        std::lock_guard lock(cache.lock);
        return RootDirFdLocked(cache);
    }
    if (!IsFileNode(folder)) {
        *status = kNodeNotFolderErr;
        return nullptr;
    }
    {
        std::lock_guard lock(cache.lock);
        auto it = cache.index.find(folder);
        if (it != cache.index.end()) {
            cache.order.splice(cache.order.begin(), cache.order, it->second);
            return it->second->second;
        }
    }
    std::string name;
    NodeRef parent = CopyParentAndName(folder, name);
    if (!parent) {
        *status = kNodeNotFoundErr;
        return nullptr;
    }
    DirFdRef parentFd = OpenDir(parent, status);
    if (!parentFd) {
        DisposeNode(parent);
        return nullptr;
    }
    const int fd = openat(parentFd->fd(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        *status = (e == ENOTDIR || e == ELOOP) ? kNodeNotFolderErr : StatusFromErrno(e);
        // Gone from its name; a folder renamed meanwhile is opened under its new name.
        const bool gone = e != ENOENT || RetireIfStillNamed(folder, parent, name);
        DisposeNode(parent);
        return gone ? nullptr : OpenDir(folder, status);
    }
    DisposeNode(parent);
    auto holder = std::make_shared<DirFd>(fd);
    std::vector<NodeRef> evicted;
    {
        std::lock_guard lock(cache.lock);
        auto it = cache.index.find(folder);
        if (it != cache.index.end()) return it->second->second; // another thread opened it first
        CopyNodeRef(folder);
        cache.order.emplace_front(folder, holder);
        cache.index[folder] = cache.order.begin();
        while (cache.order.size() > DirCache::kCapacity) {
            evicted.push_back(cache.order.back().first);
            cache.index.erase(cache.order.back().first);
            cache.order.pop_back();
        }
    }
    for (NodeRef n : evicted)
        DisposeNode(n);
    *status = kNodeNoErr;
    return holder;
}

DirFdRef OpenParentDir(NodeRef node, OSStatus* status) {
    NodeRef parent = CopyParent(node);
    if (!parent || parent->fType != NodeType::kFile) {
        if (status) *status = kNodeNotFoundErr;
        DisposeNode(parent);
        return nullptr;
    }
    DirFdRef fd = OpenDir(parent, status);
    DisposeNode(parent);
    return fd;
}

void ForgetDir(NodeRef folder) {
    DirCache& cache = Cache();
    NodeRef release = nullptr;
    {
        std::lock_guard lock(cache.lock);
        auto it = cache.index.find(folder);
        if (it == cache.index.end()) return;
        release = it->second->first;
        cache.order.erase(it->second);
        cache.index.erase(it);
    }
    DisposeNode(release);
}

void ForgetAllDirs() {
    DirCache& cache = Cache();
    std::vector<NodeRef> release;
    {
        std::lock_guard lock(cache.lock);
        for (auto& [n, fd] : cache.order)
            release.push_back(n);
        cache.order.clear();
        cache.index.clear();
        cache.root.reset();
    }
    for (NodeRef n : release)
        DisposeNode(n);
}

// ---------------------------------------------------------------------------------------------
// The stat cache

namespace {

// Whether the node's cached stat data can be answered without reading it again.
bool CachedStatTrusted(NodeRef node, const StatData& data) {
    std::shared_lock tree(gTreeLock);
    NodeRef p = node->fParent;
    return StillTrusted(p ? FindFolderState(p) : nullptr, data.sequence, data.fetchedAt);
}

} // namespace

bool StoreStat(NodeRef node, const StatData& data, StatStore store, StatData* replaced) {
    StatData previous;
    {
        std::lock_guard lock(StripeLock(node));
        if (data.sequence < node->fStat.sequence) {
            if (replaced) *replaced = data;
            return false;
        }
        previous = node->fStat;
        node->fStat = data;
    }
    if (replaced) *replaced = previous;
    // A change the layer makes itself is reported by the layer.
    const NodeExtras* extras = FindNodeExtras(node);
    if (store == StatStore::kReader && previous.valid && !previous.sameContent(data) &&
        (!extras || extras->changing.load() == 0))
        NoteUnreportedChange(node, previous);
    const bool mountRoot = (data.attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    node->setMark(kMarkMountRoot, mountRoot);
    node->fIdentIno = data.ino;
    node->fIdentDev = makedev(data.devMajor, data.devMinor) | (uint64_t(1) << 63);
    node->fIdentBirth = data.birth();
    if (!mountRoot && !node->fEntryIno.load()) node->fEntryIno = data.ino;
    uint8_t type = S_ISDIR(data.mode)   ? DT_DIR
                   : S_ISLNK(data.mode) ? DT_LNK
                   : S_ISREG(data.mode) ? DT_REG
                                        : DT_UNKNOWN;
    node->fEntryType = type;
    return true;
}

void InvalidateStat(NodeRef node) {
    const uint64_t sequence = NextReadSequence();
    std::lock_guard lock(StripeLock(node));
    node->fStat.valid = false;
    node->fStat.sequence = sequence;
}

// Whether stat data read under the node's name are another item's than the node's (the name was
// given to another item): its identity differs, or, before it was ever read, its entry's inode.
bool OtherItem(NodeRef node, const StatData& data) {
    const uint64_t identDev = node->fIdentDev.load();
    const uint64_t dev = makedev(data.devMajor, data.devMinor) | (uint64_t(1) << 63);
    const bool mountRoot = (data.attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    const uint64_t entry = node->fEntryIno.load();
    const uint64_t birth = node->fIdentBirth.load();
    return (identDev &&
            (identDev != dev || node->fIdentIno.load() != data.ino || (birth && birth != data.birth()))) ||
           (!identDev && entry && !mountRoot && entry != data.ino);
}

namespace {

// Tests: called after a read has taken the node's name and before it looks at the item.
std::atomic<void (*)(NodeRef)> gStatReadHook{nullptr};

// What a fresh read of the node's stat data under `name` in `parent` found (`error`: its errno,
// or 0), in `status`: a node whose item is gone, or stands for another item now, is retired; else
// the data are stored. False, with nothing changed, when the node was renamed or moved since its
// name was taken (its former name found empty or holding another item says nothing of it): the
// read is made again under its new name.
bool TakeReadStat(NodeRef node, NodeRef parent, const std::string& name, const StatData& data, int error,
                  StatData* out, StatStore store, StatData* replaced, OSStatus& status) {
    if (error) {
        if (error == ENOENT) {
            // Renamed by the layer on another thread, the node not yet given its new name.
            if (const NodeExtras* extras = FindNodeExtras(node); extras && extras->renaming.load() > 0) {
                std::this_thread::yield();
                return false;
            }
            if (!RetireIfStillNamed(node, parent, name)) return false;
        }
        status = StatusFromErrno(error);
        return true;
    }
    // The same name may now stand for another item.
    if (OtherItem(node, data)) {
        if (!RetireIfStillNamed(node, parent, name)) return false;
        status = kNodeNotFoundErr;
        return true;
    }
    StoreStat(node, data, store, replaced);
    if (out) *out = data;
    status = kNodeNoErr;
    return true;
}

} // namespace

OSStatus RefreshStat(NodeRef node, StatData* out, StatStore store, StatData* replaced) {
    if (!IsFileNode(node)) return kNodeInvalidNodeErr;
    for (;;) {
        StatData data;
        int error = 0;
        NodeRef parent = nullptr;
        std::string name;
        if (node == Boot()) {
            error = StatAt(AT_FDCWD, "/", data);
        } else {
            parent = CopyParentAndName(node, name);
            if (!parent || parent->fType != NodeType::kFile) {
                DisposeNode(parent);
                return kNodeNotFoundErr;
            }
            OSStatus status = kNodeNoErr;
            DirFdRef dir = OpenDir(parent, &status);
            if (!dir) {
                DisposeNode(parent);
                return status;
            }
            if (auto hook = gStatReadHook.load(std::memory_order_relaxed)) hook(node);
            error = StatAt(dir->fd(), name.c_str(), data);
        }
        OSStatus status = kNodeNoErr;
        const bool settled = TakeReadStat(node, parent, name, data, error, out, store, replaced, status);
        DisposeNode(parent);
        if (settled) return status;
    }
}

void SetStatReadHookForTesting(void (*hook)(NodeRef node)) {
    gStatReadHook = hook;
}

StatReader::~StatReader() {
    DisposeNode(fFolder);
}

OSStatus StatReader::Get(NodeRef node, StatData& out) {
    if (!IsFileNode(node)) return kNodeInvalidNodeErr;
    if (node == Boot()) return GetStat(node, out);
    if (node->fGone.load()) return kNodeNotFoundErr;
    {
        std::lock_guard lock(StripeLock(node));
        out = node->fStat;
    }
    // The trust test, the folder and the name, read together under one lock.
    NodeRef folder = nullptr;
    bool otherFolder = false;
    {
        std::shared_lock tree(gTreeLock);
        NodeRef p = node->fParent;
        if (out.valid && StillTrusted(p ? FindFolderState(p) : nullptr, out.sequence, out.fetchedAt))
            return kNodeNoErr;
        fName = node->fRawName;
        // The folder held since the last read cannot be another one at the same address.
        otherFolder = p != fFolder || !p;
        if (otherFolder && p && !IsImmortal(p)) p->fRefCount.fetch_add(1);
        folder = p;
    }
    if (otherFolder) {
        DisposeNode(fFolder);
        fFolder = folder;
        fDir.reset();
    }
    if (!fFolder || fFolder->fType != NodeType::kFile) return kNodeNotFoundErr;
    if (!fDir) {
        OSStatus status = kNodeNoErr;
        fDir = OpenDir(fFolder, &status);
        if (!fDir) return status;
    }
    if (auto hook = gStatReadHook.load(std::memory_order_relaxed)) hook(node);
    StatData data;
    const int error = StatAt(fDir->fd(), fName.c_str(), data);
    data.listed = true;
    OSStatus status = kNodeNoErr;
    if (TakeReadStat(node, fFolder, fName, data, error, &out, StatStore::kReader, nullptr, status))
        return status;
    // Renamed or moved meanwhile: read under its new name.
    return RefreshStat(node, &out);
}

OSStatus GetStat(NodeRef node, StatData& out, bool allowStale) {
    if (!IsFileNode(node)) return kNodeInvalidNodeErr;
    if (node->fGone.load()) return kNodeNotFoundErr;
    {
        std::lock_guard lock(StripeLock(node));
        out = node->fStat;
    }
    if (out.valid && (allowStale || CachedStatTrusted(node, out))) return kNodeNoErr;
    return RefreshStat(node, &out);
}

void CachedStatsTrusted(const NodeRef* nodes, size_t count, uint8_t* trusted) {
    CachedStatsTrustedWithTexts(nodes, count, false, trusted, nullptr);
}

void CachedStatsTrustedWithTexts(const NodeRef* nodes, size_t count, bool display, uint8_t* trusted,
                                 QOString** texts) {
    // What the trust test needs of each node's cached data, copied under its stripe lock first, as
    // GetStat does; the test itself under one hold of the tree lock.
    struct Cached {
        uint64_t sequence;
        double fetchedAt;
    };
    constexpr size_t kRun = 128;
    Cached cached[kRun];
    for (size_t from = 0; from < count; from += kRun) {
        const size_t to = std::min(count, from + kRun);
        bool any = false;
        for (size_t i = from; i < to; ++i) {
            const NodeRef node = nodes[i];
            trusted[i] = 0;
            if (texts) texts[i] = nullptr;
            if (!IsFileNode(node) || node->fGone.load()) continue;
            std::lock_guard lock(StripeLock(node));
            if (!node->fStat.valid) continue;
            cached[i - from] = {node->fStat.sequence, node->fStat.fetchedAt};
            trusted[i] = 1;
            any = true;
            if (texts)
                if (QOString* text = display ? node->fDisplayName : node->fName)
                    texts[i] = static_cast<QOString*>(text->retain());
        }
        if (!any) continue;
        {
            std::shared_lock tree(gTreeLock);
            for (size_t i = from; i < to; ++i) {
                if (!trusted[i]) continue;
                NodeRef p = nodes[i]->fParent;
                trusted[i] = StillTrusted(p ? FindFolderState(p) : nullptr, cached[i - from].sequence,
                                          cached[i - from].fetchedAt)
                                 ? 1
                                 : 0;
            }
        }
        if (texts)
            for (size_t i = from; i < to; ++i)
                if (!trusted[i] && texts[i]) {
                    texts[i]->release();
                    texts[i] = nullptr;
                }
    }
}

// ---------------------------------------------------------------------------------------------
// Lookups

NodeRef CopyChildForBytes(NodeRef parent, std::string_view bytes, OSStatus* status) {
    OSStatus ignored;
    if (!status) status = &ignored;
    if (bytes.empty() || bytes.size() > 255 || bytes == "." || bytes == ".." ||
        bytes.find('/') != std::string_view::npos || bytes.find('\0') != std::string_view::npos) {
        *status = bytes.size() > 255 ? kNodeBadNameErr : (bytes.empty() ? kNodeParamErr : kNodeBadNameErr);
        return nullptr;
    }
    if (parent->fType == NodeType::kRoot) {
        // The root's children are the volumes; a name is a volume's mount point's last component.
        for (const Volume& v : ListedVolumes()) {
            NodeRef vol = CopyNodeForPath(v.mountPoint, false, nullptr);
            if (!vol) continue;
            if (RawName(vol) == bytes || (vol == Boot() && bytes == "/")) {
                *status = kNodeNoErr;
                return vol;
            }
            DisposeNode(vol);
        }
        *status = kNodeNotFoundErr;
        return nullptr;
    }
    if (!IsFileNode(parent)) {
        *status = kNodeNotFoundErr;
        return nullptr;
    }
    DirFdRef dir = OpenDir(parent, status);
    if (!dir) return nullptr;
    const std::string name(bytes);
    StatData data;
    int e = StatAt(dir->fd(), name.c_str(), data);
    // A node under a name found empty, or holding another item, is an older item's, unless it was
    // moved there (a rename seen by the event source) after the look: the name is looked at again
    // once the node is found, since the item's rename came before its node was moved.
    if (e == ENOENT) {
        if (NodeRef stale = FindChild(parent, name)) {
            e = StatAt(dir->fd(), name.c_str(), data);
            if (e == ENOENT) RetireIfStillNamed(stale, parent, name);
            DisposeNode(stale);
        }
    }
    if (e) {
        *status = StatusFromErrno(e);
        return nullptr;
    }
    NodeRef child = nullptr;
    for (int look = 0; !child; ++look) {
        if (NodeRef found = FindChild(parent, name)) {
            if (!OtherItem(found, data)) {
                child = found;
                break;
            }
            StatData again;
            if (look == 0 && (e = StatAt(dir->fd(), name.c_str(), again)) == 0) {
                data = again;
                DisposeNode(found);
                continue;
            }
            RetireIfStillNamed(found, parent, name);
            DisposeNode(found);
            if (e) {
                *status = StatusFromErrno(e);
                return nullptr;
            }
        }
        const bool mountRoot = (data.attributes & STATX_ATTR_MOUNT_ROOT) != 0;
        child = InternChild(parent, name, 0, mountRoot ? 0 : data.ino);
        if (OtherItem(child, data)) {
            // Another node took the name meanwhile (it is retired by the next look, when it is not
            // the item found).
            DisposeNode(child);
            child = nullptr;
        }
    }
    StoreStat(child, data);
    *status = kNodeNoErr;
    return child;
}

NodeRef CopyChildForText(NodeRef parent, const QOString* name, OSStatus* status) {
    OSStatus ignored;
    if (!status) status = &ignored;
    if (!name) {
        *status = kNodeParamErr;
        return nullptr;
    }
    const std::string bytes = name->utf8();
    NodeRef child = CopyChildForBytes(parent, bytes, status);
    // The escaped form of a name is longer than the name: as bytes it may be too long to be one.
    if (child || (*status != kNodeNotFoundErr && *status != kNodeBadNameErr)) return child;
    if (std::optional<std::string> raw = UnescapeName(bytes)) return CopyChildForBytes(parent, *raw, status);
    return nullptr;
}

namespace {

// The interned folder named `name` in `parent` when what is cached of it may be trusted, so that
// a path through it need not look at it again; null otherwise (the name is looked at).
NodeRef TrustedFolderOnPath(NodeRef parent, std::string_view name) {
    if (!IsFileNode(parent)) return nullptr;
    NodeRef found = FindChild(parent, name);
    if (!found) return nullptr;
    StatData data;
    {
        std::lock_guard lock(StripeLock(found));
        data = found->fStat;
    }
    if (!found->fGone.load() && data.valid && S_ISDIR(data.mode) && CachedStatTrusted(found, data))
        return found;
    DisposeNode(found);
    return nullptr;
}

// The walk of CopyNodeForPath. With `trustFolders`, a folder on the way whose cached data are
// trusted is taken without a look; `tookTrusted` tells whether one was.
NodeRef WalkNodePath(std::string_view path, bool escaped, OSStatus* status, bool trustFolders,
                     bool& tookTrusted) {
    std::string pending(path);
    NodeRef current = Boot();
    int hops = 0;
    size_t pos = 0;
    *status = kNodeNoErr;
    while (pos <= pending.size()) {
        size_t slash = pending.find('/', pos);
        if (slash == std::string::npos) slash = pending.size();
        const std::string component = pending.substr(pos, slash - pos);
        const bool last = pending.find_first_not_of('/', slash) == std::string::npos;
        pos = slash + 1;
        if (component.empty() || component == ".") {
            if (slash >= pending.size()) break;
            continue;
        }
        if (component == "..") {
            NodeRef up = current == Boot() ? Boot() : CopyParent(current);
            DisposeNode(current);
            current = up ? up : Boot();
            if (slash >= pending.size()) break;
            continue;
        }
        // A folder on the way that was read a moment ago is taken as it is.
        NodeRef child = last || !trustFolders ? nullptr : TrustedFolderOnPath(current, component);
        if (child) {
            tookTrusted = true;
        } else {
            child = CopyChildForBytes(current, component, status);
            if (!child && escaped && (*status == kNodeNotFoundErr || *status == kNodeBadNameErr))
                if (std::optional<std::string> raw = UnescapeName(component))
                    child = CopyChildForBytes(current, *raw, status);
        }
        if (!child) {
            DisposeNode(current);
            return nullptr;
        }
        StatData data;
        {
            std::lock_guard lock(StripeLock(child));
            data = child->fStat;
        }
        if (!last && S_ISLNK(data.mode)) {
            // Follow a symbolic link inside the path: continue from its target.
            if (++hops > 40) {
                DisposeNode(child);
                DisposeNode(current);
                *status = kNodeNotFoundErr;
                return nullptr;
            }
            OSStatus st = kNodeNoErr;
            DirFdRef dir = OpenDir(current, &st);
            char target[4096];
            const ssize_t n = dir ? readlinkat(dir->fd(), component.c_str(), target, sizeof target) : -1;
            DisposeNode(child);
            if (n <= 0 || size_t(n) >= sizeof target) {
                DisposeNode(current);
                *status = dir ? kNodeNotFoundErr : st;
                return nullptr;
            }
            std::string rest = pending.substr(std::min(pos, pending.size()));
            pending.assign(target, size_t(n));
            pending += '/';
            pending += rest;
            pos = 0;
            if (pending[0] == '/') {
                DisposeNode(current);
                current = Boot();
            }
            continue;
        }
        if (!last && !S_ISDIR(data.mode)) {
            DisposeNode(child);
            DisposeNode(current);
            *status = kNodeNotFolderErr;
            return nullptr;
        }
        DisposeNode(current);
        current = child;
        if (slash >= pending.size()) break;
    }
    return current;
}

} // namespace

NodeRef CopyNodeForPath(std::string_view path, bool escaped, OSStatus* status) {
    OSStatus ignored;
    if (!status) status = &ignored;
    if (path.find('\0') != std::string_view::npos) {
        *status = kNodeBadNameErr;
        return nullptr;
    }
    // Most paths lead through folders read a moment ago: only the last name is looked at. A folder
    // taken so may since have been removed (its descriptor then shows nothing) or replaced: a walk
    // that fails after one is made again, looking at every name.
    bool tookTrusted = false;
    if (NodeRef node = WalkNodePath(path, escaped, status, true, tookTrusted)) return node;
    if (!tookTrusted) return nullptr;
    return WalkNodePath(path, escaped, status, false, tookTrusted);
}

} // namespace ns

using namespace ns;

// ---------------------------------------------------------------------------------------------
// The calls

NodeRef CopyNodeRef(NodeRef node) {
    if (node && !IsImmortal(node)) node->fRefCount.fetch_add(1, std::memory_order_relaxed);
    return node;
}

void DisposeNode(NodeRef node) {
    if (ReleaseReference(node)) DestroyChain(node);
}

NodeRef GetRootNode() {
    return Root();
}

NodeRef GetBootNode() {
    return Boot();
}

OSStatus NodeValidate(NodeRef node) {
    if (!node) return kNodeInvalidNodeErr;
    if (node->fGone.load()) return kNodeNotFoundErr;
    if (node->fType != NodeType::kFile) return kNodeNoErr;
    // The rows made from a listing or a fill of sort records stand on what it read while the
    // freshness rule trusts it, without another look at each item; any other validation looks.
    StatData data;
    {
        std::lock_guard lock(StripeLock(node));
        data = node->fStat;
    }
    if (data.valid && data.listed && CachedStatTrusted(node, data)) return kNodeNoErr;
    return RefreshStat(node);
}

NodeRef NodeCopyFromPathName(KFStringRef path, NodeRequestRef, NodeRequestOptions) {
    if (!path) return nullptr;
    return CopyNodeForPath(path->utf8(), true, nullptr);
}

namespace ns {

// The path bytes of a file URL, percent escapes decoded; nothing for other URLs, a host other
// than "localhost", a malformed escape or an escaped NUL.
std::optional<std::string> PathBytesOfURL(KFURLRef url) {
    if (!url || !url->isFileURL()) return std::nullopt;
    QOString* text = url->absoluteString();
    if (!text) return std::nullopt;
    return PathBytesOfFileURI(text->utf8());
}

std::optional<std::string> PathBytesOfFileURI(std::string_view uri) {
    std::string s(uri);
    if (s.compare(0, 5, "file:") != 0) return std::nullopt;
    s.erase(0, 5);
    if (s.compare(0, 2, "//") == 0) {
        const size_t slash = s.find('/', 2);
        const std::string host = s.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        if (!host.empty() && host != "localhost") return std::nullopt;
        s = slash == std::string::npos ? "/" : s.substr(slash);
    }
    if (const size_t cut = s.find_first_of("?#"); cut != std::string::npos) s.erase(cut);
    std::optional<std::string> bytes = PercentDecode(s);
    if (!bytes || bytes->empty() || (*bytes)[0] != '/') return std::nullopt;
    return bytes;
}

} // namespace ns

NodeRef NodeCopyFromURL(KFURLRef url, NodeRequestRef, NodeRequestOptions) {
    std::optional<std::string> path = PathBytesOfURL(url);
    if (!path) return nullptr;
    return CopyNodeForPath(*path, false, nullptr);
}

namespace {

// Whether a text is a plain local file URL that a URL's parse leaves as it is: "file:///" and then
// only characters a URL's path holds unescaped, or escapes (no query, fragment or space).
bool NodeTextIsPlainFileURL(std::string_view text) {
    if (text.substr(0, 8) != "file:///") return false;
    constexpr std::string_view kPlain = "-._~!$&'()*+,;=:@/%";
    for (const char c : text.substr(8)) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) continue;
        if (kPlain.find(c) == std::string_view::npos) return false;
    }
    return true;
}

} // namespace

NodeRef NodeCopyFromFileURLText(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return nullptr;
    if (NodeTextIsPlainFileURL(text)) {
        std::optional<std::string> path = PathBytesOfFileURI(text);
        return path ? CopyNodeForPath(*path, false, nullptr) : nullptr;
    }
    QOString* string = QOString::stringWithUTF8String(std::string(text).c_str());
    QOURL* url = string ? QOURL::URLWithString(string) : nullptr;
    return url ? NodeCopyFromURL(url, nullptr, 0) : nullptr;
}

NodeRef NodeCopyFromPathBytes(std::string_view path) {
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string_view::npos) return nullptr;
    return CopyNodeForPath(path, false, nullptr);
}

OSStatus NodeCopyVirtualNodeFromURLWithOptions(KFURLRef, NodeRef* outNode, NodeRequestOptions) {
    if (outNode) *outNode = nullptr;
    return kNodeUnimplementedErr;
}

NodeRef GetNodeParent(NodeRef node) {
    if (!node) return nullptr;
    // A hit's parent is its hits container; it names its item through the item's folder.
    if (node->hasMark(kMarkHit, std::memory_order_acquire)) return HitContainer(node);
    std::shared_lock tree(gTreeLock);
    return node->fParent;
}

OSStatus NodeCopyPhysicalParentNode(NodeRef node, NodeRef* outParent) {
    if (!outParent) return kNodeParamErr;
    *outParent = nullptr;
    if (!node) return kNodeInvalidNodeErr;
    if (!IsFileNode(node) || node == Boot()) return kNodePropertyNotFoundErr;
    *outParent = CopyParent(node);
    return *outParent ? kNodeNoErr : kNodePropertyNotFoundErr;
}

OSStatus NodeCopyChildFromName(NodeRef parent, KFStringRef name, NodeRef* outChild, NodeRequestRef,
                               NodeRequestOptions) {
    if (!outChild) return kNodeParamErr;
    *outChild = nullptr;
    if (!parent) return kNodeInvalidNodeErr;
    if (!name) return kNodeParamErr;
    OSStatus status = kNodeNoErr;
    *outChild = CopyChildForText(parent, name, &status);
    return status;
}

OSStatus NodeCopyChildFromRawName(NodeRef parent, const char* bytes, size_t length, NodeRef* outChild) {
    if (!outChild) return kNodeParamErr;
    *outChild = nullptr;
    if (!parent) return kNodeInvalidNodeErr;
    if (!bytes) return kNodeParamErr;
    OSStatus status = kNodeNoErr;
    *outChild = CopyChildForBytes(parent, std::string_view(bytes, length), &status);
    return status;
}

OSStatus NodeGetRawName(NodeRef node, char* buffer, size_t capacity, size_t* outLength) {
    if (!node) return kNodeInvalidNodeErr;
    std::string name;
    if (node->fType == NodeType::kVirtual)
        name = FindVirtualState(node)->name;
    else if (node->fType == NodeType::kFile)
        name = RawName(node);
    if (outLength) *outLength = name.size();
    if (!buffer || capacity < name.size()) return kNodeBufferTooSmallErr;
    std::memcpy(buffer, name.data(), name.size());
    return kNodeNoErr;
}
