// Volumes: the mount table (/proc/self/mountinfo), what each mount is (local, read-only, shown,
// a disk image, removable), volume reference numbers, and the volume calls.
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NSVolumeMonitor.h"
#include "Platform/NodeServices/NSSidebarStores.h"
#include "Platform/Object/QOString.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <sstream>

namespace ns {

namespace {

// File systems whose data lives on another machine.
bool IsRemoteFileSystem(std::string_view type) {
    // Names are compared whole, so each variant needs its own entry: "nfs" does not cover "nfs4",
    // nor "sshfs" the "fuse.sshfs" of the mount table.
    static const char* const kRemote[] = {
        "nfs",   "nfs4",        "cifs",           "smb3",        "smbfs",          "9p",    "afs",
        "ceph",  "glusterfs",   "lustre",         "ncpfs",       "coda",           "davfs", "fuse.sshfs",
        "sshfs", "fuse.davfs2", "fuse.glusterfs", "fuse.rclone", "fuse.gvfsd-fuse"};
    for (const char* r : kRemote)
        if (type == r) return true;
    return false;
}

// File systems of the kernel's own state, never shown as volumes.
bool IsPseudoFileSystem(std::string_view type) {
    // tmpfs is not among them, so one mounted below /mnt/ still counts as a volume.
    static const char* const kPseudo[] = {"proc",    "sysfs",       "devtmpfs",  "devpts",   "cgroup",
                                          "cgroup2", "securityfs",  "debugfs",   "tracefs",  "pstore",
                                          "bpf",     "mqueue",      "hugetlbfs", "configfs", "fusectl",
                                          "autofs",  "binfmt_misc", "efivarfs",  "nsfs",     "rpc_pipefs"};
    for (const char* p : kPseudo)
        if (type == p) return true;
    return false;
}

// Compares whole items between commas, so "ro" is not found inside "errors=remount-ro". For
// "rw,ro" the first pass reads "rw" up to index 2, the second starts at 3 and matches "ro".
bool HasOption(std::string_view options, std::string_view option) {
    size_t pos = 0;
    // The pass with pos equal to the size sees an empty last item; after it pos is past the size
    // and the loop ends.
    while (pos <= options.size()) {
        size_t comma = options.find(',', pos);
        if (comma == std::string_view::npos) comma = options.size();
        if (options.substr(pos, comma - pos) == option) return true;
        pos = comma + 1;
    }
    return false;
}

// A mount-table field with its octal escapes (\040 and the like) decoded.
std::string Unescape(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // Only a backslash with three valid octal digits after it is decoded; any other is copied
        // as it stands. A first digit of at most 3 keeps the value in one byte: \377 is 3*64 + 7*8
        // + 7 = 255.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                // For \040 this gives 0*64 + 4*8 + 0 = 32, the space.
                out += char((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// Devices tests mark removable or not, by major and minor number.
std::mutex gRemovableForTestingLock;
std::map<std::pair<uint32_t, uint32_t>, bool> gRemovableForTesting; // guarded by the lock above

// Whether the block device is removable (or sits on a USB bus).
bool IsRemovableDevice(uint32_t major, uint32_t minor) {
    {
        // A test's mark wins over /sys in both directions: a device marked false is not looked up
        // further.
        std::lock_guard lock(gRemovableForTestingLock);
        auto marked = gRemovableForTesting.find({major, minor});
        if (marked != gRemovableForTesting.end()) return marked->second;
    }
    char link[64];
    snprintf(link, sizeof link, "/sys/dev/block/%u:%u", major, minor);
    char real[PATH_MAX];
    // Devices without an entry, such as the anonymous ones of network or memory file systems, are
    // not removable.
    if (!realpath(link, real)) return false;
    std::string dir = real;
    // Asked before the removable flag, because many USB disks report 0 there although they can be
    // unplugged.
    if (dir.find("/usb") != std::string::npos) return true;
    // The removable flag belongs to the whole disk. A partition's directory, recognised by its
    // "partition" file, lies inside the disk's: .../sdb/sdb1 becomes .../sdb.
    if (access((dir + "/partition").c_str(), F_OK) == 0) dir = dir.substr(0, dir.rfind('/'));
    std::ifstream f(dir + "/removable");
    int value = 0;
    return (f >> value) && value == 1;
}

// Devices tests give a disk, by major and minor number.
std::mutex gDiskForTestingLock;
std::map<std::pair<uint32_t, uint32_t>, std::string> gDiskForTesting; // guarded by the lock above

// The disk a block device belongs to (its own name for a whole disk).
std::string DiskOf(uint32_t major, uint32_t minor) {
    {
        std::lock_guard lock(gDiskForTestingLock);
        auto given = gDiskForTesting.find({major, minor});
        // The prefix keeps a test's name from ever equalling a path below /sys or a "major:minor"
        // pair.
        if (given != gDiskForTesting.end()) return "test:" + given->second;
    }
    char link[64];
    snprintf(link, sizeof link, "/sys/dev/block/%u:%u", major, minor);
    char real[PATH_MAX];
    // Without an entry in /sys the device number stands in, so the device matches only itself.
    if (!realpath(link, real)) return std::to_string(major) + ":" + std::to_string(minor);
    std::string dir = real;
    // Going up from the partition makes sda1 and sda2 both answer .../sda, which is what lets
    // NodeOnSamePhysicalDevice compare strings.
    if (access((dir + "/partition").c_str(), F_OK) == 0) dir = dir.substr(0, dir.rfind('/'));
    return dir;
}

// The one mount table of the process. Its lock guards every field but givenByTest, which is atomic
// so that it can be read without the lock. byMount and order are rebuilt at each load, while
// refNums and volumeNodes carry over for mounts that are still there.
struct Table {
    std::mutex lock;
    std::string path = "/proc/self/mountinfo";
    // False makes the next user of the table read it first.
    bool loaded = false;
    std::map<uint64_t, Volume> byMount;
    std::vector<uint64_t> order; // mount-table order
    std::map<uint64_t, int16_t> refNums;
    int16_t nextRefNum = kNodeBootVolumeRefNum + 1;
    std::map<uint64_t, NodeRef> volumeNodes; // retained, for GetVolumeNode
    std::atomic<bool> givenByTest{false};    // SetMountInfoPathForTesting
};

Table& TheTable() {
    // Never destroyed, so calls made while the process exits still find it.
    static Table* table = new Table;
    return *table;
}

// Derives everything but the reference number from the parsed fields, so they must all be filled
// in first. Each flag narrows the one before: ejectable implies unmountable, which implies listed.
void Classify(Volume& v) {
    const bool remote = IsRemoteFileSystem(v.fsType);
    v.attributes = 0;
    if (!remote) v.attributes |= kVolumeIsLocal | kVolumeIsSynchronous;
    // The mount and its file system carry separate options: a read-only bind mount of a writable
    // file system has "ro" only in the first set.
    if (HasOption(v.options, "ro") || HasOption(v.superOptions, "ro")) v.attributes |= kVolumeIsReadOnly;
    if (StartsWith(v.source, "/dev/loop")) v.attributes |= kVolumeIsDiskImage;
    const std::string& mp = v.mountPoint;
    const bool userPlace =
        StartsWith(mp, "/media/") || StartsWith(mp, "/run/media/") || StartsWith(mp, "/mnt/");
    const bool systemPlace = StartsWith(mp, "/proc") || StartsWith(mp, "/sys") || StartsWith(mp, "/dev") ||
                             (StartsWith(mp, "/run/") && !StartsWith(mp, "/run/media/")) ||
                             StartsWith(mp, "/snap/") || StartsWith(mp, "/boot");
    // ext4 on /mnt/data is listed and ext4 on /home is not, but nfs on /home is, being remote. A
    // remote mount below /run/user/ stays hidden, because a system place outweighs it. "/" is
    // listed whatever its type.
    v.listed = mp == "/" || (!IsPseudoFileSystem(v.fsType) && !systemPlace && (userPlace || remote));
    if (v.listed) v.attributes |= kVolumeIsUIVisible;
    v.unmountable = v.listed && mp != "/";
    // The device is asked last, so /sys is read only for volumes that can be unmounted and come
    // from /dev/.
    v.ejectable = v.unmountable && StartsWith(v.source, "/dev/") && IsRemovableDevice(v.devMajor, v.devMinor);
}

// The next number after the last one handed out that is free: never the boot volume's number,
// never 0 (the answer for no node); after 32767 the numbering starts again at -32767. 0 when every
// number is taken.
int16_t NextFreeRefNum(Table& t, const std::set<int16_t>& used) {
    // One more try than there are numbers in the cycle, so each is looked at before giving up.
    for (int tries = 0; tries < 65536; ++tries) {
        const int16_t n = t.nextRefNum;
        // The wrap is tested before adding, since 32767 + 1 does not fit in an int16_t. The
        // counter moves on for skipped numbers too, so a number just freed is not handed out again
        // at once.
        t.nextRefNum = n == INT16_MAX ? int16_t(kNodeBootVolumeRefNum + 1) : int16_t(n + 1);
        if (n != kNodeBootVolumeRefNum && n != 0 && !used.count(n)) return n;
    }
    return 0;
}

// Called with the table's lock held. Mounts that remain keep their numbers across reloads: numbers
// of vanished mounts are dropped first, those still in use are gathered, and only then do new
// mounts get theirs. A table that cannot be read counts as empty.
void LoadLocked(Table& t) {
    std::ifstream f(t.path);
    std::stringstream text;
    text << f.rdbuf();
    std::vector<Volume> volumes = ParseMountInfo(text.str());
    t.byMount.clear();
    t.order.clear();
    // Numbers of mounts that are gone are free again; the numbers in use stay distinct.
    std::set<uint64_t> present;
    for (const Volume& v : volumes)
        present.insert(v.mountId);
    std::set<int16_t> used;
    for (auto it = t.refNums.begin(); it != t.refNums.end();) {
        if (present.count(it->first)) {
            used.insert(it->second);
            ++it;
        } else {
            it = t.refNums.erase(it);
        }
    }
    for (Volume& v : volumes) {
        auto it = t.refNums.find(v.mountId);
        if (it == t.refNums.end()) {
            // At most one volume gets the boot number, as ParseMountInfo leaves only one entry for
            // each mount point.
            const int16_t n = v.mountPoint == "/" ? kNodeBootVolumeRefNum : NextFreeRefNum(t, used);
            used.insert(n);
            it = t.refNums.emplace(v.mountId, n).first;
        }
        v.refNum = it->second;
        t.order.push_back(v.mountId);
        t.byMount[v.mountId] = v;
    }
    t.loaded = true;
}

// Called with the lock held. The ids come in mount-table order, so ReloadVolumes notices a changed
// order as well as a changed set.
std::vector<uint64_t> ListedIds(Table& t) {
    std::vector<uint64_t> ids;
    for (uint64_t id : t.order)
        if (t.byMount[id].listed) ids.push_back(id);
    return ids;
}

} // namespace

// Works in two passes: parse each line, then drop covered mounts. In "36 35 8:1 / /mnt/data rw
// shared:1 - ext4 /dev/sda1 rw" field 0 is the mount id, 2 the device, 4 the mount point and 5 the
// options; the dash is field 7, followed by type, source and the file system's options.
std::vector<Volume> ParseMountInfo(std::string_view text) {
    std::vector<Volume> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        std::vector<std::string_view> fields;
        size_t p = 0;
        while (p < line.size()) {
            size_t sp = line.find(' ', p);
            if (sp == std::string_view::npos) sp = line.size();
            if (sp > p) fields.push_back(line.substr(p, sp - p));
            p = sp + 1;
        }
        size_t dash = 0;
        // The number of optional fields before the dash varies, so it has to be searched for.
        // Since the search starts at 6, a dash of 0 can mean that there was none.
        for (size_t i = 6; i < fields.size(); ++i)
            if (fields[i] == "-") {
                dash = i;
                break;
            }
        // Type and source must follow the dash, while the file system's options may be absent:
        // with the dash at 7, ten fields are enough. Malformed lines are skipped and the rest
        // still count.
        if (fields.size() < 6 || !dash || dash + 3 > fields.size()) continue;
        Volume v;
        v.mountId = strtoull(std::string(fields[0]).c_str(), nullptr, 10);
        unsigned maj = 0, min = 0;
        if (sscanf(std::string(fields[2]).c_str(), "%u:%u", &maj, &min) != 2) continue;
        v.devMajor = maj;
        v.devMinor = min;
        // Decoded only after the split, or a space in the name would have cut the field in two.
        v.mountPoint = Unescape(fields[4]);
        v.options = std::string(fields[5]);
        v.fsType = Unescape(fields[dash + 1]);
        v.source = Unescape(fields[dash + 2]);
        if (dash + 3 < fields.size()) v.superOptions = std::string(fields[dash + 3]);
        Classify(v);
        out.push_back(std::move(v));
    }
    // A mount point mounted over again: only the last mount there is reachable.
    std::unordered_map<std::string, size_t> last;
    last.reserve(out.size());
    for (size_t i = 0; i < out.size(); ++i)
        last[out[i].mountPoint] = i;
    std::vector<Volume> reachable;
    reachable.reserve(last.size());
    // The mount point is looked up before its volume is moved away. Of two mounts on /mnt/a at
    // indexes 3 and 7, the map holds 7, so 3 is left out; the others keep their order.
    for (size_t i = 0; i < out.size(); ++i)
        if (last[out[i].mountPoint] == i) reachable.push_back(std::move(out[i]));
    return reachable;
}

// Takes effect when the table is next read, because Classify stores the answer in the volume.
void SetRemovableDeviceForTesting(uint32_t major, uint32_t minor, bool removable) {
    std::lock_guard lock(gRemovableForTestingLock);
    gRemovableForTesting[{major, minor}] = removable;
}

bool MountTableGivenByTest() {
    return TheTable().givenByTest.load();
}

// Takes effect at once, unlike the removable mark: DiskOf asks for the disk anew at each
// comparison.
void SetDiskOfDeviceForTesting(uint32_t major, uint32_t minor, const std::string& disk) {
    std::lock_guard lock(gDiskForTestingLock);
    if (disk.empty())
        gDiskForTesting.erase({major, minor});
    else
        gDiskForTesting[{major, minor}] = disk;
}

// Only marks the table stale; the new path is read by the next call that needs it.
void SetMountInfoPathForTesting(const char* path) {
    Table& t = TheTable();
    std::lock_guard lock(t.lock);
    t.path = path ? path : "/proc/self/mountinfo";
    t.givenByTest = path != nullptr;
    t.loaded = false;
}

// Tells whether the listed volumes changed, not whether any mount did. Before the first load the
// old list counts as empty, so that load reports a change as soon as one volume is listed.
bool ReloadVolumes() {
    Table& t = TheTable();
    std::vector<NodeRef> release;
    bool changed;
    {
        std::lock_guard lock(t.lock);
        const std::vector<uint64_t> before = t.loaded ? ListedIds(t) : std::vector<uint64_t>{};
        LoadLocked(t);
        changed = before != ListedIds(t);
        for (auto it = t.volumeNodes.begin(); it != t.volumeNodes.end();) {
            if (t.byMount.count(it->first)) {
                ++it;
                continue;
            }
            release.push_back(it->second);
            it = t.volumeNodes.erase(it);
        }
    }
    // Disposed after the lock is released, so no node is torn down while the table is locked.
    for (NodeRef n : release)
        DisposeNode(n);
    return changed;
}

// Returns a copy, which stays usable after the lock is gone and the table is reread. An id that is
// not found causes a reload, and ReloadVolumes takes the lock itself, so the inner block must end
// before it.
std::optional<Volume> VolumeForMount(uint64_t mountId) {
    Table& t = TheTable();
    for (int attempt = 0; attempt < 2; ++attempt) {
        {
            std::lock_guard lock(t.lock);
            if (!t.loaded) LoadLocked(t);
            auto it = t.byMount.find(mountId);
            if (it != t.byMount.end()) return it->second;
        }
        // A mount made since the table was read.
        ReloadVolumes();
    }
    return std::nullopt;
}

// The longest mount point containing the path wins; the result is empty when none does. The
// character after the prefix must be a slash or the end: for "/mnt/ab/x" and the mount "/mnt/a",
// index 6 is 'b', so it does not match. "/" is a case of its own, as its slash is already part of
// the prefix.
std::string MountPointOfPath(std::string_view path) {
    Table& t = TheTable();
    std::lock_guard lock(t.lock);
    if (!t.loaded) LoadLocked(t);
    std::string best;
    for (const auto& [id, v] : t.byMount) {
        const std::string& m = v.mountPoint;
        const bool under =
            m == "/" || (StartsWith(path, m) && (path.size() == m.size() || path[m.size()] == '/'));
        if (under && m.size() > best.size()) best = m;
    }
    return best;
}

std::vector<Volume> ListedVolumes() {
    Table& t = TheTable();
    std::lock_guard lock(t.lock);
    if (!t.loaded) LoadLocked(t);
    std::vector<Volume> out;
    for (uint64_t id : ListedIds(t)) {
        // The root volume goes to the front; the others follow in mount-table order.
        if (t.byMount[id].mountPoint == "/")
            out.insert(out.begin(), t.byMount[id]);
        else
            out.push_back(t.byMount[id]);
    }
    return out;
}

std::optional<Volume> VolumeOfNode(NodeRef node) {
    if (!IsFileNode(node)) return std::nullopt;
    StatData data;
    if (GetStat(node, data, true) != kNodeNoErr) return std::nullopt;
    // The folders a test's mount table names are no mount points: each answers its entry, as a
    // real mount point does through its mount id.
    if (S_ISDIR(data.mode) && TheTable().givenByTest) {
        const std::string path = AbsolutePath(node);
        Table& t = TheTable();
        std::lock_guard lock(t.lock);
        if (!t.loaded) LoadLocked(t);
        for (const auto& [id, v] : t.byMount)
            if (v.mountPoint == path) return v;
    }
    // The mount id comes before the device number because several mounts, bind mounts for
    // instance, can share one device.
    if (data.mountId) return VolumeForMount(data.mountId);
    // Without mount ids: the mount of the same device.
    Table& t = TheTable();
    std::lock_guard lock(t.lock);
    if (!t.loaded) LoadLocked(t);
    // When several mounts share the device, the lowest mount id wins, since the map is ordered by
    // id.
    for (auto& [id, v] : t.byMount)
        if (v.devMajor == data.devMajor && v.devMinor == data.devMinor) return v;
    return std::nullopt;
}

namespace {

// The node of a volume's root folder, kept for the life of the mount (borrowed by callers).
NodeRef VolumeNode(const Volume& v) {
    Table& t = TheTable();
    {
        std::lock_guard lock(t.lock);
        auto it = t.volumeNodes.find(v.mountId);
        if (it != t.volumeNodes.end()) return it->second;
    }
    // Made without holding the lock, so two threads may both get here for the same mount.
    NodeRef n = CopyNodeForPath(v.mountPoint, false, nullptr);
    if (!n) return nullptr;
    std::lock_guard lock(t.lock);
    auto [it, inserted] = t.volumeNodes.emplace(v.mountId, n);
    // Another thread was first: its node stays in the table and is returned, and the spare one is
    // given up.
    if (!inserted) DisposeNode(n);
    return it->second;
}

} // namespace

} // namespace ns

using namespace ns;

// Hands out a reference the caller owns, unlike GetVolumeNode, and leaves null in outVolume when
// it fails early.
OSStatus NodeCopyVolume(NodeRef node, NodeRef* outVolume) {
    if (!outVolume) return kNodeParamErr;
    *outVolume = nullptr;
    if (!node) return kNodeInvalidNodeErr;
    if (node->fType != NodeType::kFile) return kNodePropertyNotFoundErr;
    std::optional<Volume> v = VolumeOfNode(node);
    // A node known to be gone is reported as not found; one that merely has no volume lacks the
    // property.
    if (!v) return node->fGone ? kNodeNotFoundErr : kNodePropertyNotFoundErr;
    *outVolume = CopyNodeRef(VolumeNode(*v));
    return *outVolume ? kNodeNoErr : kNodeNotFoundErr;
}

// Borrowed from the table: the caller must not dispose of it, and it is released when
// ReloadVolumes finds the mount gone.
NodeRef GetVolumeNode(NodeRef node) {
    if (!IsFileNode(node)) return nullptr;
    std::optional<Volume> v = VolumeOfNode(node);
    return v ? VolumeNode(*v) : nullptr;
}

// The mask goes both ways: in come the attributes asked about, out go those that hold. Asking a
// writable local volume for local and read-only leaves only local.
OSStatus VolumeIs(NodeRef node, VolumeAttributes* ioMask) {
    if (!ioMask) return kNodeParamErr;
    if (!node) {
        *ioMask = 0;
        return kNodeInvalidNodeErr;
    }
    if (node->fType != NodeType::kFile) {
        *ioMask &= kVolumeIsLocal | kVolumeIsSynchronous;
        return kNodeNoErr;
    }
    std::optional<Volume> v = VolumeOfNode(node);
    if (!v) {
        *ioMask = 0;
        return kNodeNotFoundErr;
    }
    VolumeAttributes attributes = v->attributes;
    // Asked for, not kept: a volume's file system may start or stop answering while it is mounted.
    struct statvfs vfs;
    // Queried only when asked for, as statvfs goes to the file system itself and can hang on an
    // unreachable server.
    if ((*ioMask & kVolumeHasSpaceInfo) && statvfs(v->mountPoint.c_str(), &vfs) == 0)
        attributes |= kVolumeHasSpaceInfo;
    *ioMask &= attributes;
    return kNodeNoErr;
}

bool VolumeIsEjectable(NodeRef node) {
    std::optional<Volume> v = VolumeOfNode(node);
    return v && v->ejectable;
}

bool VolumeIsUnmountable(NodeRef node) {
    std::optional<Volume> v = VolumeOfNode(node);
    return v && v->unmountable;
}

bool NodeIsOnReadOnlySystemVolume(NodeRef node) {
    std::optional<Volume> v = VolumeOfNode(node);
    // Compares the volume's mount point, not the node's path, so a read-only /usr counts whether
    // it is a mount of its own or part of a read-only root.
    return v && (v->attributes & kVolumeIsReadOnly) && (v->mountPoint == "/" || v->mountPoint == "/usr");
}

uint16_t VolumeGetRole(NodeRef) {
    return kVolumeRoleNone;
}

// No volume has a group here: outIdentifier is set to null and the status only tells a null node
// from a missing property.
OSStatus VolumeCopyVolumeGroupIdentifier(NodeRef node, KFStringRef* outIdentifier) {
    if (!outIdentifier) return kNodeParamErr;
    *outIdentifier = nullptr;
    return node ? kNodePropertyNotFoundErr : kNodeInvalidNodeErr;
}

bool NodeOnSamePhysicalDevice(NodeRef a, NodeRef b) {
    std::optional<Volume> va = VolumeOfNode(a), vb = VolumeOfNode(b);
    if (!va || !vb) return false;
    if (va->devMajor == vb->devMajor && va->devMinor == vb->devMinor) return true;
    // Only volumes backed by a device file have a disk to compare; network shares and memory file
    // systems match through an equal device number alone.
    if (!StartsWith(va->source, "/dev/") || !StartsWith(vb->source, "/dev/")) return false;
    return DiskOf(va->devMajor, va->devMinor) == DiskOf(vb->devMajor, vb->devMinor);
}

// 0 means no volume. A volume's number holds while its mount lasts and may later go to another
// mount.
int16_t NodeGetVRefNum(NodeRef node) {
    std::optional<Volume> v = VolumeOfNode(node);
    return v ? v->refNum : 0;
}
