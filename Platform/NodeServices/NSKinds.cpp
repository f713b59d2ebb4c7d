// Kind flags, hidden names, permissions for the current user, the name syntax hint.
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeClippings.h"
#include "Platform/NodeServices/NSTrash.h"
#include "Platform/Object/QOString.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace ns {

namespace {

// Reads the names of the folder's ".hidden" file again unless they can be trusted (under the
// folder's lock). The file is small: it is read whole rather than trusted by its modification time,
// which the file system keeps with a coarse clock (two writes in one tick have the same time).
void RefreshHiddenNames(NodeRef folder, FolderState& f) {
    // A negative hiddenCheckedAt means the names must be read whatever StillTrusted would say;
    // ReloadHiddenNames sets it to -1 for that purpose.
    if (f.hiddenCheckedAt >= 0 && StillTrusted(&f, f.hiddenSequence, f.hiddenCheckedAt)) return;
    // Time and sequence are taken before the file is opened, so a change that lands during the
    // read is not counted as already seen. The early returns below leave an empty set with a fresh
    // stamp, so a folder without a usable ".hidden" is remembered too.
    f.hiddenCheckedAt = MonotonicNow();
    f.hiddenSequence = NextReadSequence();
    f.hidden.clear();
    DirFdRef dir = OpenDir(folder, nullptr);
    if (!dir) return;
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps a FIFO of this name from blocking
    // the open while the folder's lock is held. The fstat below then turns away whatever is not a
    // regular file.
    const int fd = openat(dir->fd(), ".hidden", O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return;
    }
    std::string text;
    char buffer[8192];
    ssize_t n;
    // Reading stops once 1 MiB has been gathered, which bounds the memory a huge file can take. A
    // read error also ends the loop, and the names read up to then are kept.
    while ((n = read(fd, buffer, sizeof buffer)) > 0 && text.size() < (1u << 20))
        text.append(buffer, size_t(n));
    close(fd);
    size_t pos = 0;
    // For "a\r\n\nb" the passes give "a" (its '\r' dropped), an empty line that is skipped, and
    // "b", which has no newline and so ends at text.size(). pos then becomes 6, past the size of
    // 5, and the loop ends.
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) f.hidden.insert(line);
        pos = end + 1;
    }
}

// The walk starts at the parent, so the trash folder itself does not count as inside the trash. It
// ends at the first ancestor that is not a file node.
bool InsideTrash(NodeRef node) {
    std::shared_lock tree(TreeLock());
    for (NodeRef n = node->fParent; n && n->fType == NodeType::kFile; n = n->fParent)
        if (n->hasMark(kMarkTrashFolder)) return true;
    return false;
}

// Answers from the type kept in the node where it can, and otherwise relies on GetStat to fill
// fEntryType. *gone is written only when GetStat fails, so the caller must set it to false first.
uint8_t EntryType(NodeRef node, bool* gone) {
    uint8_t type = node->fEntryType.load();
    if (type != DT_UNKNOWN && type != 0) return type;
    StatData data;
    if (GetStat(node, data) != kNodeNoErr) {
        *gone = true;
        return DT_UNKNOWN;
    }
    return node->fEntryType.load();
}

} // namespace

bool IsHiddenName(NodeRef folder, std::string_view name) {
    // Dot names are settled first, without taking the folder's lock or touching the disk.
    if (!name.empty() && name[0] == '.') return true;
    if (!IsFileNode(folder)) return false;
    FolderState& f = Folder(folder);
    // The lock is held through the lookup as well, because a refresh clears and refills the same
    // set.
    std::lock_guard lock(f.lock);
    RefreshHiddenNames(folder, f);
    return !f.hidden.empty() && f.hidden.count(std::string(name));
}

// Reports the names whose hidden state differs between the old set and the file as it is now. With
// {a, b} before and {b, c} after, the result is c (newly hidden), then a (no longer hidden). If
// the file has disappeared, each old name is returned.
std::vector<std::string> ReloadHiddenNames(NodeRef folder) {
    std::vector<std::string> changed;
    if (!IsFileNode(folder)) return changed;
    FolderState& f = Folder(folder);
    std::lock_guard lock(f.lock);
    std::unordered_set<std::string> before;
    before.swap(f.hidden);
    f.hiddenCheckedAt = -1;
    RefreshHiddenNames(folder, f);
    for (const std::string& name : f.hidden)
        if (!before.count(name)) changed.push_back(name);
    for (const std::string& name : before)
        if (!f.hidden.count(name)) changed.push_back(name);
    return changed;
}

// The mask is both a filter and a cost limit: tests that may need more than the entry type run
// only when their bit is asked, while cheap bits are set freely and cut off by the final mask.
NodeKindFlags KindFlags(NodeRef node, NodeKindFlags mask) {
    switch (node->fType) {
    case NodeType::kRoot:
        return mask &
               (kNodeIsVirtual | kNodeIsVisible | kNodeIsFullyFormed | kNodeIsContainer | kNodeHasNoSizes);
    case NodeType::kVirtual:
        return mask & FindVirtualState(node)->flags;
    case NodeType::kFile:
        break;
    }
    bool gone = false;
    const uint8_t type = EntryType(node, &gone);
    // A node marked fGone loses kNodeIsFullyFormed but may still report folder or link from its
    // remembered type. If the type had to be fetched and that failed, it is DT_UNKNOWN and no
    // type-dependent flag is set.
    NodeKindFlags flags = gone || node->fGone.load() ? NodeKindFlags(0) : NodeKindFlags(kNodeIsFullyFormed);
    if (type == DT_DIR)
        flags |= kNodeIsFolder | kNodeIsContainer;
    else if (type == DT_LNK)
        flags |= kNodeIsSymLink;
    if ((mask & kNodeIsVolume) && type == DT_DIR) {
        if (node == Boot()) {
            flags |= kNodeIsVolume;
        } else {
            StatData data;
            // Being the root of a mount is not enough: the volume must also be listed, and its
            // mount point must be this node's own path.
            if (GetStat(node, data, true) == kNodeNoErr && (data.attributes & STATX_ATTR_MOUNT_ROOT)) {
                std::optional<Volume> v = VolumeForMount(data.mountId);
                if (v && v->listed && v->mountPoint == AbsolutePath(node)) flags |= kNodeIsVolume;
            } else if (MountTableGivenByTest()) {
                // The folders a test's mount table names stand for its mounts.
                std::optional<Volume> v = VolumeOfNode(node);
                if (v && v->listed && v->mountPoint == AbsolutePath(node) && v->mountPoint != "/")
                    flags |= kNodeIsVolume;
            }
        }
    }
    if (mask & kNodeIsVisible) {
        const std::string name = node == Boot() ? std::string() : RawName(node);
        NodeRef parent = CopyParent(node);
        // The boot node counts as visible without a lookup, as it has no name within a parent to
        // test.
        if (node == Boot() || !IsHiddenName(parent, name)) flags |= kNodeIsVisible;
        DisposeNode(parent);
    }
    // A saved query is a plain file; its name is tested where it lies, not copied (a sort asks
    // this of every node it compares).
    if ((mask & kNodeIsSavedQuery) && type == DT_REG && node != Boot() &&
        RawNameEndsWith(node, ".savedSearch"))
        flags |= kNodeIsSavedQuery;
    if ((mask & kNodeIsClipping) && type == DT_REG && node != Boot() &&
        RawNameEndsWith(node, std::string(".") + kClippingExtension))
        flags |= kNodeIsClipping;
    // Only a ".desktop" file is read, and only when the kind is asked.
    if ((mask & kNodeIsLocation) && type == DT_REG && node != Boot() && IsLocationFile(node))
        flags |= kNodeIsLocation;
    if ((mask & kNodeIsInsideTrash) && InsideTrash(node)) flags |= kNodeIsInsideTrash;
    if ((mask & kNodeIsPackage) && type == DT_DIR) {
        const NodeExtras* extras = FindNodeExtras(node);
        if (extras && extras->packageForTesting.load(std::memory_order_relaxed)) flags |= kNodeIsPackage;
    }
    // A published mark counts for an entry of any type, whereas the user share test applies to
    // directories only.
    if ((mask & kNodeIsPublishedFolder) && (IsMarkedPublished(node) || (type == DT_DIR && IsUserShareFolder(node))))
        flags |= kNodeIsPublishedFolder;
    if ((mask & kNodeIsSearchHit) && node->hasMark(kMarkHit, std::memory_order_acquire))
        flags |= kNodeIsSearchHit;
    return flags & mask;
}

void SetPackageFolderForTesting(NodeRef node, bool package) {
    if (!node || !IsFileNode(node)) return;
    // Clearing the setting on a node without extras does nothing, since KindFlags already reads
    // missing extras as "not a package"; no extras are made just to hold false.
    if (package || FindNodeExtras(node)) NodeExtrasOf(node).packageForTesting.store(package);
}

void SetApplicationManagedForTesting(NodeRef node, bool managed) {
    if (!node || !IsFileNode(node)) return;
    if (managed || FindNodeExtras(node)) NodeExtrasOf(node).appManagedForTesting.store(managed);
}

} // namespace ns

using namespace ns;

// *ioMask carries the flags asked on entry and the subset that holds on return. A null node clears
// it, so a caller that ignores the status sees no flags.
OSStatus NodeIs(NodeRef node, NodeKindFlags* ioMask) {
    if (!ioMask) return kNodeParamErr;
    if (!node) {
        *ioMask = 0;
        return kNodeInvalidNodeErr;
    }
    *ioMask = KindFlags(node, *ioMask);
    return kNodeNoErr;
}

bool NodeUserIsOwner(NodeRef node) {
    StatData data;
    if (!IsFileNode(node) || GetStat(node, data) != kNodeNoErr) return false;
    return data.uid == geteuid();
}

namespace {

// AT_EACCESS checks with the effective user and group, matching the geteuid comparisons elsewhere
// here, and a symbolic link is tested itself rather than its target. Any failure, a missing entry
// included, reads as no access.
bool Access(int dirFd, const char* name, int mode) {
    return faccessat(dirFd, name, mode, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
}

bool ReadOnlyVolume(NodeRef node) {
    VolumeAttributes a = kVolumeIsReadOnly;
    return VolumeIs(node, &a) == kNodeNoErr && a;
}

// <trash>/files/<name> has <trash>/info/<name>.trashinfo that parses and records a place that may
// be put back.
bool HasTrashInfo(NodeRef node) {
    NodeRef files = CopyParent(node);
    if (!files) return false;
    DirFdRef dir = OpenDir(files, nullptr);
    // The path must be taken before DisposeNode gives up the reference to the folder.
    const std::string filesPath = AbsolutePath(files);
    DisposeNode(files);
    return dir && TrashedItemCanBePutBack(dir->fd(), filesPath, RawName(node));
}

} // namespace

// The folder may be passed through (searched), listed or not.
constexpr NodePermissions kNodeCanTraverse = 0x80000;

// Like NodeIs, takes the bits asked in *ioMask and returns those granted. The root can only be
// browsed and a virtual node grants nothing; file nodes are judged by their own mode and
// attributes, by access checks, and by the state of the parent folder.
OSStatus NodeGetPermissions(NodeRef node, NodePermissions* ioMask) {
    if (!ioMask) return kNodeParamErr;
    if (!node) {
        *ioMask = 0;
        return kNodeInvalidNodeErr;
    }
    NodePermissions granted = 0;
    if (node->fType == NodeType::kRoot) {
        *ioMask &= kNodeCanBrowse;
        return kNodeNoErr;
    }
    if (node->fType == NodeType::kVirtual) {
        *ioMask = 0;
        return kNodeNoErr;
    }
    StatData data;
    OSStatus status = GetStat(node, data);
    if (status != kNodeNoErr) {
        *ioMask = 0;
        return status;
    }
    const bool isDir = S_ISDIR(data.mode);
    const bool readOnly = ReadOnlyVolume(node);
    // Append-only is treated like immutable, because the kernel refuses renaming and deleting for
    // both.
    const bool immutable = (data.attributes & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0;
    const NodePermissions asked = *ioMask;

    // Only what is asked is checked: each answer costs the kernel an access check.
    constexpr NodePermissions kAddBits = kNodeCanAddItems | kNodeCanCreateFile | kNodeCanCreateFolder;
    constexpr NodePermissions kMoveBits = kNodeCanRename | kNodeCanMove | kNodeCanMoveToTrash |
                                          kNodeCanDeleteImmediately | kNodeCanPutBack;
    const bool askBrowse = isDir && (asked & kNodeCanBrowse);
    const bool askTraverse = isDir && (asked & kNodeCanTraverse);
    const bool askAdd = isDir && !readOnly && !immutable && (asked & kAddBits);
    const bool askModify = !readOnly && !immutable && !S_ISLNK(data.mode) && (asked & kNodeCanModify);
    const bool askShare = (asked & kNodeCanShare) != 0;
    DirFdRef parentDir;
    std::string name;
    // The parent is opened once and the checks go by name relative to it. A request for
    // kNodeCanChangeTags alone, for example, opens nothing.
    if (node != Boot() && (askBrowse || askTraverse || askAdd || askModify || askShare || (asked & kMoveBits))) {
        parentDir = OpenParentDir(node, &status);
        name = RawName(node);
    }
    // -1 marks a parent that could not be opened, which leaves the bits checked below ungranted.
    // AT_FDCWD is a different negative value, and with the absolute path "/" the directory
    // argument is ignored.
    const int dirFd = node == Boot() ? AT_FDCWD : (parentDir ? parentDir->fd() : -1);
    const char* path = node == Boot() ? "/" : name.c_str();
    if (dirFd != -1 || node == Boot()) {
        if (askBrowse && Access(dirFd, path, R_OK | X_OK)) granted |= kNodeCanBrowse;
        if (askTraverse && Access(dirFd, path, X_OK)) granted |= kNodeCanTraverse;
        // Making an entry in a folder takes both write and search permission, so one check answers
        // for all three add bits.
        if (askAdd && Access(dirFd, path, W_OK | X_OK)) granted |= kAddBits;
        if (askModify && Access(dirFd, path, W_OK)) granted |= kNodeCanModify;
        if (askShare && Access(dirFd, path, R_OK)) granted |= kNodeCanShare;
    }
    // The sticky bit read here is the node's own, so the flag describes this folder as the parent
    // of its items.
    if (isDir && !(data.mode & S_ISVTX)) granted |= kNodeParentIsNotSticky;
    granted |= kNodeCanChangeTags; // tags of items that refuse them are kept in the store

    if (parentDir && (asked & kMoveBits)) {
        // Changing an item's name or place is a change of its folder.
        NodeRef parent = CopyParent(node);
        StatData parentData;
        // parentData is filled only if GetStat succeeds; the later uses of it are all guarded by
        // may.
        bool may = parent && GetStat(parent, parentData) == kNodeNoErr && !readOnly && !immutable &&
                   !(parentData.attributes & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND));
        if (may) {
            NodeRef grand = CopyParent(parent);
            DirFdRef grandDir = parent == Boot() ? nullptr : OpenDir(grand, nullptr);
            const std::string parentName = RawName(parent);
            may = parent == Boot() ? Access(AT_FDCWD, "/", W_OK | X_OK)
                                   : grandDir && Access(grandDir->fd(), parentName.c_str(), W_OK | X_OK);
            DisposeNode(grand);
        }
        // In a sticky folder write access is not enough. With mode 1777 and owner 0, user 1000 may
        // rename an item owned by 1000 but not one owned by 1001; the folder's owner and user 0
        // may rename either.
        if (may && (parentData.mode & S_ISVTX)) {
            const uid_t me = geteuid();
            may = me == 0 || me == data.uid || me == parentData.uid;
        }
        if (may) granted |= kNodeCanRename | kNodeCanMove | kNodeCanMoveToTrash | kNodeCanDeleteImmediately;
        bool inTrashFiles = false;
        if (parent) {
            // The tree lock covers only the reading of the mark and is released before
            // HasTrashInfo goes to the disk.
            std::shared_lock tree(TreeLock());
            inTrashFiles = parent->hasMark(kMarkTrashFolder);
        }
        if (may && inTrashFiles && HasTrashInfo(node)) granted |= kNodeCanPutBack;
        DisposeNode(parent);
    }
    *ioMask = asked & granted;
    return kNodeNoErr;
}

OSStatus NodeGetNameSyntaxHint(NodeRef node, NodeNameSyntaxHint* outHint) {
    if (!outHint) return kNodeParamErr;
    *outHint = NodeNameSyntaxHint{};
    if (!node) return kNodeInvalidNodeErr;
    outHint->maximumNameLength = 255;
    outHint->syntaxKind = kNodeSyntaxPOSIX;
    // Without a known volume, or with a file system not named here, the POSIX syntax set above
    // stands. The 255 limit is the same for each syntax.
    if (std::optional<Volume> v = VolumeOfNode(node)) {
        if (v->fsType == "vfat" || v->fsType == "msdos" || v->fsType == "exfat")
            outHint->syntaxKind = kNodeSyntaxFAT;
        else if (v->fsType == "ntfs" || v->fsType == "ntfs3")
            outHint->syntaxKind = kNodeSyntaxNTFS;
    }
    return kNodeNoErr;
}
