// Properties by four-character code: where each value comes from (stat data, names, the type
// registry, folder sizes, the store), the typed reads and writes, renames, new folders, bulk
// reads and icon positions.
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NSSidebarContainers.h"
#include "Platform/Graphics/IconRef.h"
#include "Platform/Graphics/PVIcon.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QOThread.h"
#include "Platform/Types/QOTypeRegistry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace ns {

namespace {

std::atomic<bool> gRenameRefused{false};
std::atomic<void (*)(NodeRef)> gRenamedOnDiskHook{nullptr};
std::atomic<unsigned> gRenameReachedFileSystem{0};
std::atomic<unsigned> gMainThreadIconReads{0};

// Seconds since 2001 of a time since 1970.
double AbsoluteTime(int64_t sec, uint32_t nsec) {
    return double(sec) - 978307200.0 + double(nsec) / 1e9;
}

Value StringValue(QOString* adopted) {
    Value v;
    if (!adopted) return v;
    v.kind = Value::kString;
    v.object = QOStrong<QOObject>::Adopt(adopted);
    return v;
}

// The extension of a name text, as the object layer defines it (empty when there is none).
QOString* Extension(QOString* name) {
    return name ? name->pathExtension() : nullptr;
}

// The MIME type the icon theme knows a type identifier by (generic data for one without).
std::string IconContentType(const QOString* type) {
    QOString* mime = type ? QOTypePreferredTag(type, QOTypeTagClass::kMIMEType) : nullptr;
    return mime ? mime->utf8() : "application/octet-stream";
}

QOString* TypeIdentifier(NodeRef node, const StatData& data) {
    if (S_ISDIR(data.mode)) return QOTypeIdentifierForFolder();
    if (S_ISLNK(data.mode))
        return IsLinkToFolder(node, data) ? QOTypeIdentifierForFolder() : QOTypeIdentifierForSymbolicLink();
    QOStrong<QOString> name = QOStrong<QOString>::Adopt(CopyDisplayName(node));
    QOString* ext = Extension(name.get());
    if (ext && ext->length()) return QOTypeIdentifierForFilenameExtension(ext);
    return QOTypeIdentifierForNameWithoutExtension(name.get());
}

OSStatus VolumeSpace(NodeRef node, OSType code, Value& out) {
    struct statvfs vfs;
    const std::string path = AbsolutePath(node);
    if (path.empty() || statvfs(path.c_str(), &vfs) != 0) return StatusFromErrno(errno);
    const uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    out = Value::Int(int64_t(code == kNodePropertyCapacity ? vfs.f_blocks * unit : vfs.f_bavail * unit));
    return kNodeNoErr;
}

OSStatus StoredString(NodeRef node, OSType code, Value& out) {
    std::string bytes;
    OSStatus status = StoreRead(node, code, bytes);
    if (status) return status;
    QOString* s = QOString::newWithUTF8(bytes.data(), bytes.size());
    if (!s) return kNodePropertyNotFoundErr;
    out = StringValue(s);
    return kNodeNoErr;
}

OSStatus StoredBool(NodeRef node, OSType code, Value& out) {
    std::string bytes;
    OSStatus status = StoreRead(node, code, bytes);
    if (status == kNodePropertyNotFoundErr) {
        out = Value::Bool(false);
        return kNodeNoErr;
    }
    if (status) return status;
    out = Value::Bool(bytes == "1");
    return kNodeNoErr;
}

OSStatus IconPosition(NodeRef node, OSType code, Value& out) {
    {
        std::lock_guard lock(StripeLock(node));
        if (const MemoryValues* memory = FindMemoryValues(node)) {
            auto it = memory->data.find(code);
            if (it != memory->data.end()) {
                out.kind = Value::kData;
                out.bytes = it->second;
                return kNodeNoErr;
            }
        }
    }
    std::string bytes;
    OSStatus status = StoreRead(node, code, bytes);
    if (status) return status;
    out.kind = Value::kData;
    out.bytes = bytes;
    return kNodeNoErr;
}

// The folder icon with the link badge: a symbolic link to a folder.
PVIcon* NewLinkedFolderIcon() {
    QOStrong<PVIcon> folder = QOStrong<PVIcon>::Adopt((new PVIcon)->initWithTypeCode('fldr'));
    QOStrong<PVIconDecoration> badge =
        QOStrong<PVIconDecoration>::Adopt((new PVIconDecoration)->initWithImageType("rovan.badge.alias"));
    PVIcon* badged = folder->iconWithDecorations({badge.get()});
    return badged ? static_cast<PVIcon*>(badged->retain()) : nullptr;
}

// The icon of an item (+1): the folder icon, else the icon of its content type.
OpaqueIconRef* NewIcon(NodeRef node) {
    if (QOImage* custom = IsFileNode(node) ? CustomIconImage(node) : nullptr) {
        PVIcon* icon = (new PVIcon)->initWithImage(custom);
        OpaqueIconRef* ref = (new OpaqueIconRef)->initWithIcon(icon, false);
        icon->release();
        return ref;
    }
    StatData data;
    if (!IsFileNode(node)) return IconRefCopyForCodes(kIconRefSystemDomain, kIconRefSystemCreator, 'fldr');
    if (GetStat(node, data, true) != kNodeNoErr) return nullptr;
    if (IsLinkToFolder(node, data)) {
        PVIcon* linked = NewLinkedFolderIcon();
        OpaqueIconRef* ref = linked ? (new OpaqueIconRef)->initWithIcon(linked, false) : nullptr;
        if (linked) linked->release();
        return ref;
    }
    if (S_ISDIR(data.mode)) {
        NodePermissions mask = kNodeCanBrowse;
        if (NodeGetPermissions(node, &mask) != kNodeNoErr || (mask & kNodeCanBrowse))
            return IconRefCopyForCodes(kIconRefSystemDomain, kIconRefSystemCreator, 'fldr');
        // A folder the user cannot list carries the theme's unreadable emblem.
        QOStrong<PVIcon> folder = QOStrong<PVIcon>::Adopt((new PVIcon)->initWithTypeCode('fldr'));
        QOStrong<PVIconDecoration> emblem = QOStrong<PVIconDecoration>::Adopt(
            (new PVIconDecoration)->initWithImageType("rovan.badge.unreadable"));
        PVIcon* badged = folder->iconWithDecorations({emblem.get()});
        return badged ? (new OpaqueIconRef)->initWithIcon(badged, false) : nullptr;
    }
    const std::string text = IconContentType(TypeIdentifier(node, data));
    PVIcon* icon = (new PVIcon)->initWithContentType(text.c_str());
    if (!icon) return nullptr;
    OpaqueIconRef* ref = (new OpaqueIconRef)->initWithIcon(icon, false);
    icon->release();
    return ref;
}

// The kind text of a content type: its description; for plain data (the type, or a type described
// as plain data is) and for a type nobody describes, the description of a document.
QOString* KindText(QOString* type) {
    // Both are the user's language's for the life of the process.
    auto kept = [](QOString* text) { return text ? static_cast<QOString*>(text->retain()) : nullptr; };
    static QOString* const sPlainData = kept(QOTypeDescription(kQOTypeData));
    static QOString* const sDocument = kept(QOTypeDescription(QOSTR("public.composite-content")));
    QOString* description = type ? QOTypeDescription(type) : nullptr;
    const bool isPlainData = type && (type->isEqual(kQOTypeData) ||
                                      (description && sPlainData && description->isEqual(sPlainData)));
    if (description && description->length() > 0 && !isPlainData) return description;
    return sDocument;
}

OSStatus ReadFileProperty(NodeRef node, OSType code, NodeRequestRef request, NodeRequestOptions options,
                          const StatData& data, Value& out) {
    OSStatus status = kNodeNoErr;
    const bool isDir = S_ISDIR(data.mode);
    switch (code) {
    case kNodePropertyName:
        out = StringValue(CopyName(node));
        return kNodeNoErr;
    case kNodePropertyDisplayName:
        out = StringValue(CopyDisplayName(node));
        return kNodeNoErr;
    case kNodePropertyTypeIdentifier: {
        QOString* type = TypeIdentifier(node, data);
        if (!type) return kNodePropertyNotFoundErr;
        out = StringValue(static_cast<QOString*>(type->retain()));
        return kNodeNoErr;
    }
    case kNodePropertyKindText:
    case kNodePropertyKind: {
        QOString* description = KindText(TypeIdentifier(node, data));
        if (!description) return kNodePropertyNotFoundErr;
        out = StringValue(static_cast<QOString*>(description->retain()));
        return kNodeNoErr;
    }
    case kNodePropertyComment:
    case kNodePropertyOriginURL:
        return StoredString(node, code, out);
    case kNodePropertyLabel: {
        std::string bytes;
        status = StoreRead(node, code, bytes);
        int value = 0;
        if (status == kNodeNoErr)
            std::from_chars(bytes.data(), bytes.data() + bytes.size(), value);
        else if (status != kNodePropertyNotFoundErr)
            return status;
        out = Value::Int(value);
        return kNodeNoErr;
    }
    case kNodePropertyFlags:
        out = Value::Int(0);
        return kNodeNoErr;
    case kNodePropertyOwner:
        out = Value::Int(data.uid);
        return kNodeNoErr;
    case kNodePropertyGroupOwner:
        out = Value::Int(data.gid);
        return kNodeNoErr;
    case kNodePropertyMode:
        out = Value::Int(data.mode & 07777);
        return kNodeNoErr;
    case kNodePropertyFileType:
        out = Value::Int(isDir ? 'fldr' : 0);
        return kNodeNoErr;
    case kNodePropertyCreator:
        out = Value::Int(0);
        return kNodeNoErr;
    case kNodePropertyAppManaged: {
        const NodeExtras* extras = FindNodeExtras(node);
        out = Value::Bool(extras && extras->appManagedForTesting.load(std::memory_order_relaxed));
        return kNodeNoErr;
    }
    case kNodePropertyDataNotPresent:
    case kNodePropertySystemRestricted:
    case kNodePropertyTopLevelShared:
        out = Value::Bool(false);
        return kNodeNoErr;
    case kNodePropertyLocked:
        out = Value::Bool((data.attributes & STATX_ATTR_IMMUTABLE) != 0);
        return kNodeNoErr;
    case kNodePropertyExtensionHidden:
    case kNodePropertyFolderSettings:
    case kNodePropertyIconViewVisible:
        return StoredBool(node, code, out);
    case kNodePropertyPhysicalSize:
    case kNodePropertyLogicalSize:
    case kNodePropertyDeepVisibleCount: {
        if (isDir) {
            int64_t value = -1;
            status = FolderSize(node, code, request != nullptr, value);
            out = Value::Int(value);
            return status;
        }
        if (code == kNodePropertyDeepVisibleCount) return kNodePropertyNotFoundErr;
        out = Value::Int(code == kNodePropertyPhysicalSize ? int64_t(data.blocks) * 512 : int64_t(data.size));
        return kNodeNoErr;
    }
    case kNodePropertyChildrenCount: {
        if (!isDir) return kNodePropertyNotFoundErr;
        int64_t count = -1;
        status = ChildrenCount(
            node, (options & kNodeIteratorVisibleOnly) && !(options & kNodeOptionKnownOnly), count);
        out = Value::Int(count);
        return status;
    }
    case kNodePropertyCapacity:
    case kNodePropertyFreeSpace:
        return VolumeSpace(node, code, out);
    case kNodePropertyCreationDate:
        if (!data.hasBirthTime) return kNodePropertyNotFoundErr;
        out = Value::Date(AbsoluteTime(data.btimeSec, data.btimeNsec));
        return kNodeNoErr;
    case kNodePropertyModificationDate:
        out = Value::Date(AbsoluteTime(data.mtimeSec, data.mtimeNsec));
        return kNodeNoErr;
    case kNodePropertyAttributeModificationDate:
        out = Value::Date(AbsoluteTime(data.ctimeSec, data.ctimeNsec));
        return kNodeNoErr;
    case kNodePropertyLastUsedDate: {
        double used = AbsoluteTime(data.atimeSec, data.atimeNsec);
        const double modified = AbsoluteTime(data.mtimeSec, data.mtimeNsec);
        if (UseModDateAsDefaultOpenDate() && used < modified) used = modified;
        out = Value::Date(used);
        return kNodeNoErr;
    }
    case kNodePropertyTags: {
        KFArrayRef tags = nullptr;
        status = ReadTags(node, &tags);
        if (status) return status;
        out.kind = Value::kArray;
        out.object = QOStrong<QOObject>::Adopt(const_cast<QOArray*>(tags));
        return kNodeNoErr;
    }
    case kNodePropertyApplicationCategories:
        return ReadApplicationCategories(node, data, out);
    case kNodePropertyIconPosition:
    case kNodePropertyCloudIconPosition:
        return IconPosition(node, code, out);
    case kNodePropertyIconServicesIcon: {
        PVIcon* icon = nullptr;
        if (QOImage* custom = CustomIconImage(node))
            icon = (new PVIcon)->initWithImage(custom);
        else if (isDir)
            icon = (new PVIcon)->initWithTypeCode('fldr');
        else if (IsLinkToFolder(node, data))
            icon = NewLinkedFolderIcon();
        else if (QOString* type = TypeIdentifier(node, data))
            icon = (new PVIcon)->initWithContentType(IconContentType(type).c_str());
        if (!icon) return kNodePropertyNotFoundErr;
        // An immutable item carries the locked badge, a folder the user may add to but not list
        // the drop-folder badge.
        const char* badge = nullptr;
        if (data.attributes & STATX_ATTR_IMMUTABLE) {
            badge = kPVIconDecorationTypeLocked;
        } else if (isDir) {
            NodePermissions permissions = kNodeCanBrowse | kNodeCanAddItems;
            if (NodeGetPermissions(node, &permissions) == kNodeNoErr && permissions == kNodeCanAddItems)
                badge = kPVIconDecorationTypeDropFolder;
        }
        if (badge) {
            PVIcon* badged = icon->iconWithDecorations({PVIconDecoration::decorationWithImageType(badge)});
            icon->release();
            icon = static_cast<PVIcon*>(badged->retain());
        }
        out.kind = Value::kObject;
        out.object = QOStrong<QOObject>::Adopt(icon);
        return kNodeNoErr;
    }
    case kNodePropertyIcon:
    case kNodePropertySidebarIcon: {
        OpaqueIconRef* icon = NewIcon(node);
        if (!icon) return kNodePropertyNotFoundErr;
        out.kind = Value::kObject;
        out.object = QOStrong<QOObject>::Adopt(icon);
        return kNodeNoErr;
    }
    default:
        return kNodePropertyNotFoundErr;
    }
}

OSStatus ReadVirtualProperty(NodeRef node, OSType code, Value& out) {
    {
        std::lock_guard lock(StripeLock(node));
        auto it = FindVirtualState(node)->values.find(code);
        if (it != FindVirtualState(node)->values.end()) {
            out = it->second;
            return kNodeNoErr;
        }
    }
    if (code == kNodePropertyName)
        out = StringValue(CopyName(node));
    else if (code == kNodePropertyDisplayName)
        out = StringValue(CopyDisplayName(node));
    else
        return kNodePropertyNotFoundErr;
    return kNodeNoErr;
}

// Whether `name`, which finds an item of the same inode as the one being renamed (`found`), is
// that item's own name on a file system that ignores case, rather than another hard link of its
// inode under another name: a directory has no other links, a file with one link has none, and
// otherwise the folder's listing holds an entry of exactly these bytes only for another link.
bool NameFindsTheItemItself(int dirFd, const std::string& name, const StatData& found) {
    if (S_ISDIR(found.mode) || found.nlink <= 1) return true;
    const int fd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!listing) {
        if (fd >= 0) close(fd);
        return false;
    }
    bool itself = true;
    while (const dirent* e = readdir(listing))
        if (name == e->d_name) {
            itself = false;
            break;
        }
    closedir(listing);
    return itself;
}

// Renames the item (a file node, not "/") to a name already checked by ValidNewName. The first
// call here that reaches the file system.
OSStatus Rename(NodeRef node, const std::string& name) {
    gRenameReachedFileSystem.fetch_add(1);
    // The item is looked at again on its folder's descriptor, however recently it was read: one
    // replaced on disk since is another item, and its node answers that it is gone.
    StatData data;
    if (OSStatus s = RefreshStat(node, &data)) return s;
    const std::string old = RawName(node);
    if (old == name) return kNodeNoErr;
    OSStatus status = kNodeNoErr;
    DirFdRef dir = OpenParentDir(node, &status);
    if (!dir) return status;
    // Event streams that mark this process's changes mark both names.
    const std::string pathBefore = AbsolutePath(node);
    NoteOwnChange(pathBefore);
    NoteOwnChange(pathBefore.substr(0, pathBefore.size() - old.size()) + name);
    NodeRef folder = CopyParent(node);
    const uint64_t arrival = BeginOwnArrival(folder, name);
    // Never replace an item of the new name: where the file system cannot promise that, the
    // rename does not happen.
    // From the rename on disk until the node has its new name, readers on other threads do not
    // take the empty old name for the item's end (this thread reads nothing of it meanwhile).
    std::atomic<int>& renaming = NodeExtrasOf(node).renaming;
    renaming.fetch_add(1);
    int r = gRenameRefused ? (errno = EINVAL, -1)
                           : renameat2(dir->fd(), old.c_str(), dir->fd(), name.c_str(), RENAME_NOREPLACE);
    if (r != 0 && errno == EEXIST) {
        // A file system that ignores case finds the item itself under its new spelling. Another
        // link of its inode is another item of the name (a plain rename onto it does nothing).
        StatData other;
        if (StatAt(dir->fd(), name.c_str(), other) == 0 && other.ino == data.ino &&
            other.devMajor == data.devMajor && other.devMinor == data.devMinor && !gRenameRefused &&
            NameFindsTheItemItself(dir->fd(), name, other))
            r = renameat(dir->fd(), old.c_str(), dir->fd(), name.c_str());
        else
            errno = EEXIST;
    }
    if (r != 0) {
        const int error = errno;
        renaming.fetch_sub(1);
        EndOwnArrival(folder, name, arrival, false);
        DisposeNode(folder);
        return error == EINVAL ? kNodeFlagRefusedErr : StatusFromErrno(error);
    }
    if (auto hook = gRenamedOnDiskHook.load(std::memory_order_relaxed)) hook(node);
    RekeyNode(node, folder, name);
    renaming.fetch_sub(1);
    node->setMark(kMarkAnnounced,
                  HasRegistrations(folder, kNodeNotifyChildren) || HasRegistrations(node, kNodeNotifyNode));
    EndOwnArrival(folder, name, arrival, true);
    StoreRename(pathBefore, AbsolutePath(node));
    DisposeNode(folder);
    RefreshStat(node, nullptr, StatStore::kReporter);
    return kNodeNoErr;
}

OSStatus WriteFileProperty(NodeRef node, OSType code, const Value& v) {
    switch (code) {
    case kNodePropertyComment:
    case kNodePropertyOriginURL: {
        if (v.kind != Value::kString) return kNodeParamErr;
        const std::string text = static_cast<const QOString*>(v.object.get())->utf8();
        return StoreWrite(node, code, text.empty() ? nullptr : &text);
    }
    case kNodePropertyLabel: {
        if (v.kind != Value::kInt || v.i < 0 || v.i > 7) return kNodeParamErr;
        const std::string text = std::to_string(v.i);
        return StoreWrite(node, code, v.i ? &text : nullptr);
    }
    case kNodePropertyExtensionHidden:
    case kNodePropertyFolderSettings:
    case kNodePropertyIconViewVisible: {
        if (v.kind != Value::kBool && v.kind != Value::kInt) return kNodeParamErr;
        const std::string one = "1";
        return StoreWrite(node, code, v.i ? &one : nullptr);
    }
    case kNodePropertyTags:
        if (v.kind != Value::kArray && v.kind != Value::kNone) return kNodeParamErr;
        return WriteTags(node, static_cast<const QOArray*>(v.object.get()));
    case kNodePropertyIconPosition:
    case kNodePropertyCloudIconPosition:
        if (v.kind != Value::kData || v.bytes.size() != 16) return kNodeParamErr;
        {
            std::lock_guard lock(StripeLock(node));
            if (MemoryValues* memory = FindMemoryValues(node)) memory->data.erase(code);
        }
        return StoreWrite(node, code, &v.bytes);
    case kNodePropertyIcon:
        // Other programs set custom icons; this library only removes them.
        return v.kind == Value::kNone ? RemoveCustomIcon(node) : kNodeUnimplementedErr;
    default:
        return kNodePropertyNotFoundErr;
    }
}

} // namespace

void SetRenameNoReplaceRefusedForTesting(bool refused) {
    gRenameRefused = refused;
}

void SetRenamedOnDiskHookForTesting(void (*hook)(NodeRef node)) {
    gRenamedOnDiskHook = hook;
}

unsigned MainThreadIconReadsForTesting() {
    return gMainThreadIconReads.load(std::memory_order_relaxed);
}

unsigned RenamesReachingFileSystemForTesting() {
    return gRenameReachedFileSystem.load();
}

OSStatus RenameItem(NodeRef node, const QOString* name) {
    if (!node) return kNodeInvalidNodeErr;
    NodeRef item = ReplicaOriginal(node);
    if (!IsFileNode(item) || item == Boot()) return kNodeParamErr;
    // A name that is not one valid component is refused before anything looks at the item.
    std::string bytes;
    if (OSStatus s = ValidNewName(name, bytes)) return s;
    OSStatus status = kNodeNoErr;
    {
        StOwnChange change(node);
        status = Rename(item, bytes);
    }
    if (status == kNodeNoErr) PostChange(node, kNodePropertyName);
    return status;
}

OSStatus ReadProperty(NodeRef node, OSType code, NodeRequestRef request, NodeRequestOptions options,
                      Value& out) {
    out = Value{};
    if (!node) return kNodeInvalidNodeErr;
    if (code == kNodePropertyInlineProgress) return ReadInlineProgress(node, out);
    if (code == kNodePropertyItemDecorations) return ReadItemDecorations(node, out);
    // Flags a test set stand in for a cloud drive's; without them the node answers as before.
    if (code == kNodePropertyCloudFlags && ReadCloudFlags(node, out) == kNodeNoErr) return kNodeNoErr;
    switch (node->fType) {
    case NodeType::kRoot:
        if (code == kNodePropertyName)
            out = StringValue(CopyName(node));
        else if (code == kNodePropertyDisplayName)
            out = StringValue(CopyDisplayName(node));
        else if (code == kNodePropertyChildrenCount)
            out = Value::Int(int64_t(ListedVolumes().size()));
        else
            return kNodePropertyNotFoundErr;
        return kNodeNoErr;
    case NodeType::kVirtual: {
        const OSStatus status = ReadVirtualProperty(node, code, out);
        // A sidebar item without a sidebar icon of its own shows its target's.
        if (status == kNodePropertyNotFoundErr && code == kNodePropertySidebarIcon) {
            NodeRef target = nullptr;
            OSStatus resolved = kNodeNotFoundErr;
            if (AnswerSidebarAlias(node, &target, &resolved) && target) {
                const OSStatus read = target->fType == NodeType::kVirtual
                                          ? kNodePropertyNotFoundErr
                                          : ReadProperty(target, code, request, options, out);
                DisposeNode(target);
                return read;
            }
        }
        return status;
    }
    case NodeType::kFile: {
        StatData data;
        if (OSStatus status = GetStat(node, data)) return status;
        return ReadFileProperty(node, code, request, options, data, out);
    }
    }
    return kNodePropertyNotFoundErr;
}

OSStatus ReadPropertyWithStat(NodeRef node, OSType code, const StatData& data, Value& out) {
    out = Value{};
    if (code == kNodePropertyInlineProgress) return ReadInlineProgress(node, out);
    if (code == kNodePropertyItemDecorations) return ReadItemDecorations(node, out);
    return ReadFileProperty(node, code, nullptr, 0, data, out);
}

OSStatus WriteProperty(NodeRef node, OSType code, const Value& value, NodeRequestRef) {
    if (!node) return kNodeInvalidNodeErr;
    OSStatus status = kNodePropertyNotFoundErr;
    // A sidebar item's values are its container's: a write is a request to it, which posts.
    if (OSStatus item; WriteSidebarItemProperty(node, code, value, &item)) return item;
    if (node->fType == NodeType::kVirtual) {
        std::lock_guard lock(StripeLock(node));
        if (value.kind == Value::kNone)
            FindVirtualState(node)->values.erase(code);
        else
            FindVirtualState(node)->values[code] = value;
        status = kNodeNoErr;
    } else if (node->fType == NodeType::kFile) {
        if (code == kNodePropertyName)
            return value.kind == Value::kString
                       ? RenameItem(node, static_cast<const QOString*>(value.object.get()))
                       : kNodeParamErr;
        StOwnChange change(node);
        status = WriteFileProperty(node, code, value);
    }
    if (status == kNodeNoErr) PostChange(node, code);
    return status;
}

} // namespace ns

using namespace ns;

namespace {

OSStatus ReadAs(NodeRef node, OSType code, NodeRequestRef request, NodeRequestOptions options, Value& v,
                Value::Kind k1, Value::Kind k2 = Value::kNone) {
    OSStatus status = ReadProperty(node, code, request, options, v);
    if (status != kNodeNoErr) return status;
    if (v.kind != k1 && (k2 == Value::kNone || v.kind != k2)) return kNodePropertyNotFoundErr;
    return kNodeNoErr;
}

// A typed read: *out is `none` first and the converted value on success.
template <class T, class Convert>
OSStatus ReadTyped(NodeRef node, OSType code, NodeRequestRef request, NodeRequestOptions options, T* out,
                   T none, Value::Kind k1, Value::Kind k2, Convert convert) {
    if (!out) return kNodeParamErr;
    *out = none;
    Value v;
    OSStatus status = ReadAs(node, code, request, options, v, k1, k2);
    if (status == kNodeNoErr) status = convert(v, *out);
    return status;
}

// Integers: a value still being computed reads -1 (with kNodeValuePendingErr).
template <class T>
OSStatus ReadInteger(NodeRef node, OSType code, T* out, NodeRequestRef request, NodeRequestOptions options) {
    if (!out) return kNodeParamErr;
    Value v;
    OSStatus status = ReadAs(node, code, request, options, v, Value::kInt, Value::kBool);
    *out = status == kNodeNoErr ? T(v.i) : status == kNodeValuePendingErr ? T(-1) : T(0);
    return status;
}

template <class T> OSStatus Retained(const Value& v, const T*& out) {
    out = static_cast<const T*>(v.object.get()->retain());
    return kNodeNoErr;
}

} // namespace

OSStatus NodeCopyPropertyAsKFString(NodeRef node, OSType code, KFStringRef* outValue, NodeRequestRef request,
                                    NodeRequestOptions options) {
    return ReadTyped(node, code, request, options, outValue, KFStringRef(nullptr), Value::kString,
                     Value::kNone, Retained<QOString>);
}

OSStatus NodeGetPropertyAsBool(NodeRef node, OSType code, bool* outValue, NodeRequestRef request,
                               NodeRequestOptions options) {
    return ReadTyped(node, code, request, options, outValue, false, Value::kBool, Value::kInt,
                     [](const Value& v, bool& out) {
                         out = v.i != 0;
                         return kNodeNoErr;
                     });
}

OSStatus GetNodePropertyAsInt16(NodeRef node, OSType code, int16_t* outValue, NodeRequestRef request,
                                NodeRequestOptions options) {
    return ReadInteger(node, code, outValue, request, options);
}

OSStatus GetNodePropertyAsInt32(NodeRef node, OSType code, int32_t* outValue, NodeRequestRef request,
                                NodeRequestOptions options) {
    return ReadInteger(node, code, outValue, request, options);
}

OSStatus GetNodePropertyAsInt64(NodeRef node, OSType code, int64_t* outValue, NodeRequestRef request,
                                NodeRequestOptions options) {
    return ReadInteger(node, code, outValue, request, options);
}

OSStatus GetNodePropertyAsOSType(NodeRef node, OSType code, OSType* outValue, NodeRequestRef request,
                                 NodeRequestOptions options) {
    return ReadInteger(node, code, outValue, request, options);
}

OSStatus NodeGetPropertyAsData(NodeRef node, OSType code, uint32_t capacity, uint32_t* outFilled,
                               void* buffer, NodeRequestRef request, NodeRequestOptions options) {
    if (outFilled) *outFilled = 0;
    Value v;
    OSStatus status = ReadAs(node, code, request, options, v, Value::kData);
    if (status) return status;
    if (outFilled) *outFilled = uint32_t(v.bytes.size());
    if (!buffer || capacity < v.bytes.size()) return kNodeBufferTooSmallErr;
    std::memcpy(buffer, v.bytes.data(), v.bytes.size());
    return kNodeNoErr;
}

OSStatus NodeCopyPropertyAsKFArray(NodeRef node, OSType code, KFArrayRef* outValue, NodeRequestRef request,
                                   NodeRequestOptions options) {
    return ReadTyped(node, code, request, options, outValue, KFArrayRef(nullptr), Value::kArray, Value::kNone,
                     Retained<QOArray>);
}

OSStatus NodeGetPropertyAsKFAbsoluteTime(NodeRef node, OSType code, KFAbsoluteTime* outValue,
                                         NodeRequestRef request, NodeRequestOptions options) {
    // A read that fails leaves the caller's value as it was.
    if (!outValue) return kNodeParamErr;
    return ReadTyped(node, code, request, options, outValue, *outValue, Value::kDate, Value::kNone,
                     [](const Value& v, KFAbsoluteTime& out) {
                         out = v.date;
                         return kNodeNoErr;
                     });
}

OSStatus NodeGetPropertyAsUTCDateTime(NodeRef node, OSType code, UTCDateTime* outValue,
                                      NodeRequestRef request, NodeRequestOptions options) {
    return ReadTyped(node, code, request, options, outValue, UTCDateTime{}, Value::kDate, Value::kNone,
                     [](const Value& v, UTCDateTime& out) {
                         out = QOAbsoluteTimeGetUTCDateTime(v.date);
                         return kNodeNoErr;
                     });
}

OSStatus NodeCopyPropertyAsQOObject(NodeRef node, OSType code, KFTypeRef* outValue, NodeRequestRef request,
                                    NodeRequestOptions options) {
    // Any value that is an object: strings, arrays, icons.
    if (!outValue) return kNodeParamErr;
    *outValue = nullptr;
    Value v;
    OSStatus status = ReadProperty(node, code, request, options, v);
    if (status) return status;
    if (!v.object) return kNodePropertyNotFoundErr;
    *outValue = v.object.get()->retain();
    return kNodeNoErr;
}

OSStatus NodeGetPropertyAsIconRef(NodeRef node, OSType code, OpaqueIconRef** outIcon, NodeRequestRef request,
                                  NodeRequestOptions options) {
    if (!request && code == kNodePropertyIcon && QOIsMainThread())
        ns::gMainThreadIconReads.fetch_add(1, std::memory_order_relaxed);
    return ReadTyped(node, code, request, options, outIcon, static_cast<OpaqueIconRef*>(nullptr),
                     Value::kObject, Value::kNone, [](const Value& v, OpaqueIconRef*& out) {
                         if (!v.object->isKindOfClass(OpaqueIconRef::Class()))
                             return kNodePropertyNotFoundErr;
                         out = static_cast<OpaqueIconRef*>(v.object.get()->retain()->autorelease());
                         return kNodeNoErr;
                     });
}

OSStatus NodeGetUnbadgedIconRef(NodeRef node, OpaqueIconRef** outIcon) {
    return NodeGetPropertyAsIconRef(node, kNodePropertyIcon, outIcon, nullptr, 0);
}

bool NodeIconIsFetched(NodeRef) {
    return true;
}

bool _NodeIconIsFetched(NodeRef node) {
    return NodeIconIsFetched(node);
}

bool NodeHasCustomIcon(NodeRef node) {
    return ns::CustomIconImage(node) != nullptr;
}

OSStatus GetNodePropertyAsPoint(NodeRef node, OSType code, NodePoint* outPoint, NodeRequestRef request) {
    if (!outPoint) return kNodeParamErr;
    *outPoint = NodePoint{};
    Value v;
    OSStatus status = ReadAs(node, code, request, 0, v, Value::kData);
    if (status) return status;
    if (v.bytes.size() != sizeof(NodePoint)) return kNodePropertyNotFoundErr;
    std::memcpy(outPoint, v.bytes.data(), sizeof(NodePoint));
    return kNodeNoErr;
}

// ---------------------------------------------------------------------------------------------
// Writes

OSStatus NodeSetPropertyAsKFString(NodeRef node, OSType code, KFStringRef value, NodeRequestRef request,
                                   NodeRequestOptions) {
    return WriteProperty(node, code, Value::Of(Value::kString, value), request);
}

OSStatus NodeSetPropertyAsBool(NodeRef node, OSType code, bool value, NodeRequestRef request,
                               NodeRequestOptions) {
    return WriteProperty(node, code, Value::Bool(value), request);
}

OSStatus NodeSetPropertyAsInt16(NodeRef node, OSType code, int16_t value, NodeRequestRef request,
                                NodeRequestOptions) {
    return WriteProperty(node, code, Value::Int(value), request);
}

OSStatus NodeSetPropertyAsKFArray(NodeRef node, OSType code, KFArrayRef value, NodeRequestRef request,
                                  NodeRequestOptions) {
    return WriteProperty(node, code, Value::Of(Value::kArray, value), request);
}

OSStatus NodeSetPropertyAsData(NodeRef node, OSType code, const void* bytes, uint32_t size,
                               NodeRequestRef request, NodeRequestOptions) {
    if (!bytes && size) return kNodeParamErr;
    return WriteProperty(node, code, Value::Data(bytes, size), request);
}

OSStatus NodeSetPropertyAsIconRef(NodeRef node, OSType code, OpaqueIconRef* icon, NodeRequestRef request,
                                  NodeRequestOptions) {
    if (code != kNodePropertyIcon) return kNodePropertyNotFoundErr;
    return WriteProperty(node, code, Value::Of(Value::kObject, icon), request);
}

bool NodePathMayHaveStoredProperty(const char* path, OSType code) {
    return path && StoreMayHoldValue(path, code);
}

OSStatus RemoveNodePropertyValue(NodeRef node, OSType code) {
    if (!node) return kNodeInvalidNodeErr;
    if (node->fType == NodeType::kVirtual) return WriteProperty(node, code, Value{}, nullptr);
    if (node->fType != NodeType::kFile) return kNodePropertyNotFoundErr;
    OSStatus status;
    StOwnChange change(node);
    if (code == kNodePropertyTags) {
        status = WriteTags(node, nullptr);
    } else if (code == kNodePropertyIcon) {
        status = kNodeNoErr; // no custom icon is kept on this platform
    } else if (IsStoredCode(code)) {
        {
            std::lock_guard lock(StripeLock(node));
            if (MemoryValues* memory = FindMemoryValues(node)) memory->data.erase(code);
        }
        status = StoreWrite(node, code, nullptr);
    } else {
        return kNodePropertyNotFoundErr;
    }
    if (status == kNodeNoErr) PostChange(node, code);
    return status;
}

// ---------------------------------------------------------------------------------------------
// Bulk reads

OSStatus NodeGetPropertiesAsKFAbsoluteTimes(const NodeRef* nodes, size_t count, OSType code,
                                            KFAbsoluteTime* outValues) {
    if ((!nodes || !outValues) && count) return kNodeParamErr;
    OSStatus first = kNodeNoErr;
    for (size_t i = 0; i < count; ++i) {
        // A node without the date gets the zero of a date record (1904), as a read of one node
        // into a cleared record answers, not 2001.
        outValues[i] = -kQOUTCDateTimeToAbsoluteTimeOffset;
        OSStatus s = NodeGetPropertyAsKFAbsoluteTime(nodes[i], code, &outValues[i], nullptr, 0);
        if (s && !first) first = s;
    }
    return first;
}

OSStatus NodeCopyPropertiesAsInt32s(const NodeRef* nodes, size_t count, OSType code, int32_t* outValues) {
    if ((!nodes || !outValues) && count) return kNodeParamErr;
    OSStatus first = kNodeNoErr;
    for (size_t i = 0; i < count; ++i) {
        OSStatus s = GetNodePropertyAsInt32(nodes[i], code, &outValues[i], nullptr, 0);
        if (s) outValues[i] = 0;
        if (s && !first) first = s;
    }
    return first;
}

OSStatus NodeCopyPropertiesAsKFStrings(const NodeRef* nodes, size_t count, OSType code,
                                       KFStringRef* outValues) {
    if ((!nodes || !outValues) && count) return kNodeParamErr;
    OSStatus first = kNodeNoErr;
    if (code == kNodePropertyDisplayName || code == kNodePropertyName) {
        // A file node's names need only its stat data to be current: the trust test of many nodes
        // is made under one hold of the tree lock, and the nodes it fails are read one by one. A
        // text already made is taken with the data the test needs, under the same hold of the
        // node's own lock.
        constexpr size_t kRun = 512;
        const bool display = code == kNodePropertyDisplayName;
        uint8_t trusted[kRun];
        QOString* texts[kRun];
        for (size_t from = 0; from < count; from += kRun) {
            const size_t n = std::min(count - from, kRun);
            CachedStatsTrustedWithTexts(nodes + from, n, display, trusted, texts);
            for (size_t i = 0; i < n; ++i) {
                KFStringRef& out = outValues[from + i];
                if (trusted[i]) {
                    out = texts[i] ? texts[i] : display ? CopyDisplayName(nodes[from + i]) : CopyName(nodes[from + i]);
                    if (out) continue;
                }
                OSStatus s = NodeCopyPropertyAsKFString(nodes[from + i], code, &out, nullptr, 0);
                if (s && !first) first = s;
            }
        }
        return first;
    }
    for (size_t i = 0; i < count; ++i) {
        OSStatus s = NodeCopyPropertyAsKFString(nodes[i], code, &outValues[i], nullptr, 0);
        if (s && !first) first = s;
    }
    return first;
}

// ---------------------------------------------------------------------------------------------
// Icon positions

OSStatus _NodeGetSpatialDataBulk(NodeRef container, OSType code, uint32_t count, const NodeRef* items,
                                 void* records) {
    if (!container) return kNodeInvalidNodeErr;
    if ((!items || !records) && count) return kNodeParamErr;
    auto* out = static_cast<uint8_t*>(records);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* record = out + 16 * i;
        std::memset(record, 0xFF, 16);
        Value v;
        if (items[i] && ReadProperty(items[i], code, nullptr, 0, v) == kNodeNoErr && v.kind == Value::kData &&
            v.bytes.size() == 16)
            std::memcpy(record, v.bytes.data(), 16);
    }
    return kNodeNoErr;
}

OSStatus _NodeSetSpatialDataBulkWithOptions(NodeRef container, OSType code, uint32_t count,
                                            const NodeRef* items, const void* records, uint32_t options) {
    if (!container) return kNodeInvalidNodeErr;
    if ((!items || !records) && count) return kNodeParamErr;
    if (code != kNodePropertyIconPosition && code != kNodePropertyCloudIconPosition)
        return kNodePropertyNotFoundErr;
    const auto* in = static_cast<const uint8_t*>(records);
    OSStatus first = kNodeNoErr;
    for (uint32_t i = 0; i < count; ++i) {
        if (!items[i]) continue;
        const std::string record(reinterpret_cast<const char*>(in + 16 * i), 16);
        OSStatus s = kNodeNoErr;
        if (options & kNodeOptionInMemoryOnly) {
            std::lock_guard lock(StripeLock(items[i]));
            MemoryValuesOf(items[i]).data[code] = record;
        } else if (items[i]->fType == NodeType::kFile) {
            {
                std::lock_guard lock(StripeLock(items[i]));
                if (MemoryValues* memory = FindMemoryValues(items[i])) memory->data.erase(code);
            }
            StOwnChange change(items[i]);
            s = StoreWrite(items[i], code, &record);
        } else {
            Value v;
            v.kind = Value::kData;
            v.bytes = record;
            std::lock_guard lock(StripeLock(items[i]));
            if (VirtualState* state = FindVirtualState(items[i])) state->values[code] = v;
        }
        if (s && !first) first = s;
    }
    if (!(options & kNodeOptionInMemoryOnly) && count)
        PostEvent(kNodeEventSpatialDataChanged, container, container, container, code);
    return first;
}
