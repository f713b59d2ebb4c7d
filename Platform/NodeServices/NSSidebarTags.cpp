// The tag containers: 'dtag' (every tag) and 'proj' (the sidebar's tags), on the tag list of the
// layer's own (NSSidebarStores.h).
#include "Platform/NodeServices/KFFileEventStream.h"
#include "Platform/NodeServices/NSSidebarContainers.h"
#include "Platform/NodeServices/NSSidebarStores.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOLog.h"
#include "Platform/Object/QOPropertyList.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/RunLoop/QODispatch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>

namespace ns {

namespace {

QOString* const kTagListTsbrKey = QOConstantString::Make("tsbr", 4);
QOString* const kTagListLosbKey = QOConstantString::Make("losb", 4);
QOString* const kTagListVsblKey = QOConstantString::Make("vsbl", 4);

bool UsableTagName(const std::string& name) {
    return !name.empty() && name.size() <= kTagNameLimit && name.find('\0') == std::string::npos;
}

// A flag of an entry: its Boolean, else the default (and the reading is not whole when something
// else stands there).
bool ReadFlag(const QODictionary* entry, QOString* key, bool fallback, bool& whole) {
    QOObject* value = entry->objectForKey(key);
    if (!value) return fallback;
    if (!value->isKindOfClass(QOBoolean::Class())) {
        whole = false;
        return fallback;
    }
    return static_cast<QOBoolean*>(value)->boolValue();
}

// A colour 0 to 7: an integer number (no Boolean, no fraction); anything else reads as none.
int64_t ReadLabel(const QODictionary* entry, bool& whole) {
    QOObject* value = entry->objectForKey(kRovanTagColorKey);
    if (!value) return 0;
    int64_t label = -1;
    if (value->isKindOfClass(QONumber::Class()) && !value->isKindOfClass(QOBoolean::Class()) &&
        !static_cast<QONumber*>(value)->isBoolean())
        if (!static_cast<QONumber*>(value)->getValue_exact(QONumber::Type::kSInt64, &label)) label = -1;
    if (label < 0 || label > 7) {
        whole = false;
        return 0;
    }
    return label;
}

} // namespace

TagListReading ParseTagList(std::string_view bytes) {
    TagListReading reading;
    if (bytes.size() > kTagListFileLimit) {
        reading.whole = false;
        return reading;
    }
    QOAutoreleasePool pool;
    int32_t status = 0;
    QOObject* plist = QOPropertyList::newFromBytes(bytes.data(), bytes.size(), 0, &status, nullptr);
    if (!plist || !plist->isKindOfClass(QOArray::Class())) {
        if (plist) plist->release();
        reading.whole = false;
        return reading;
    }
    const QOArray* entries = static_cast<QOArray*>(plist);
    std::set<std::string> seen;
    for (QOUInteger i = 0; i < entries->count(); ++i) {
        QOObject* object = entries->objectAtIndex(i);
        if (!object->isKindOfClass(QODictionary::Class())) {
            reading.whole = false;
            continue;
        }
        const QODictionary* entry = static_cast<QODictionary*>(object);
        QOObject* name = entry->objectForKey(kRovanTagNameKey);
        TagListEntry tag;
        if (name && name->isKindOfClass(QOString::Class())) tag.name = static_cast<QOString*>(name)->utf8();
        if (!UsableTagName(tag.name) || !seen.insert(tag.name).second) {
            reading.whole = false;
            continue;
        }
        tag.label = ReadLabel(entry, reading.whole);
        tag.tsbr = ReadFlag(entry, kTagListTsbrKey, true, reading.whole);
        tag.losb = ReadFlag(entry, kTagListLosbKey, false, reading.whole);
        tag.vsbl = ReadFlag(entry, kTagListVsblKey, true, reading.whole);
        reading.tags.push_back(std::move(tag));
    }
    plist->release();
    return reading;
}

std::string TagListToXML(const std::vector<TagListEntry>& tags) {
    QOAutoreleasePool pool;
    QOMutableArray* entries = QOMutableArray::newMutableArray(tags.size());
    for (const TagListEntry& tag : tags) {
        QOMutableDictionary* entry = QOMutableDictionary::newMutableDictionary(5);
        QOString* name = QOString::newWithUTF8(tag.name.data(), tag.name.size());
        if (name) {
            entry->setObject_forKey(name, kRovanTagNameKey);
            name->release();
        }
        if (tag.label) entry->setObject_forKey(QONumber::numberWithLongLong(tag.label), kRovanTagColorKey);
        entry->setObject_forKey(QOBoolean::From(tag.tsbr), kTagListTsbrKey);
        entry->setObject_forKey(QOBoolean::From(tag.losb), kTagListLosbKey);
        entry->setObject_forKey(QOBoolean::From(tag.vsbl), kTagListVsblKey);
        entries->addObject(entry);
        entry->release();
    }
    std::string xml;
    QOPropertyList::WriteXML(entries, xml, nullptr);
    entries->release();
    return xml;
}

int ReplaceFileAtomically(const std::string& path, std::string_view bytes, unsigned mode) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return EINVAL;
    const std::string folder = slash ? path.substr(0, slash) : "/";
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) return errno;
    }
    if (fd < 0) return EEXIST;
    int error = 0;
    if (fchmod(fd, mode) != 0) error = errno;
    if (!error) error = WriteAllToFd(fd, bytes);
    if (!error && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && !error) error = errno;
    if (!error && rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (error) {
        unlink(temp.c_str());
        return error;
    }
    if (int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return 0;
}

namespace {

QOLogRef TagListLog() {
    static QOLogRef const sLog = QOLogCreate("com.meridane.RovanKit", "SidebarTags");
    return sLog;
}

// The tags of a new user: the seven colours, in the order the colours are offered.
std::vector<TagListEntry> FirstTags() {
    static const struct {
        const char* key;
        int64_t label;
    } kColours[] = {{"TagRed", 6},  {"TagOrange", 7}, {"TagYellow", 5}, {"TagGreen", 2},
                    {"TagBlue", 4}, {"TagPurple", 3}, {"TagGray", 1}};
    std::vector<TagListEntry> tags;
    for (const auto& c : kColours) {
        QOAutoreleasePool pool;
        QOString* key = QOString::stringWithUTF8String(c.key);
        QOString* text =
            QOBundle::libraryBundle()->localizedStringForKey_value_table(key, key, QOSTR("NodeServices"));
        TagListEntry tag;
        tag.name = text ? text->utf8() : std::string(c.key);
        tag.label = c.label;
        tag.losb = true;
        tags.push_back(std::move(tag));
    }
    return tags;
}

// The item key of a tag: our own URL of its name.
std::string TagKey(const std::string& name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string key = "x-rovan:tag/";
    for (unsigned char c : name) {
        const bool unreserved = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            key += char(c);
        } else {
            key += '%';
            key += kHex[c >> 4];
            key += kHex[c & 15];
        }
    }
    return key;
}

// The list and both containers' items; each container's store (below) passes its calls on.
class TagsStore {
public:
    void Attach(OSType code, NodeRef container) {
        {
            std::lock_guard lock(fLock);
            LoadLocked();
            (code == kNodeSpecialFolderAllTags ? fAllTags : fSidebarTags) = container;
        }
        Watch();
        Refresh();
        SetSidebarPopulated(container);
    }

    // A test scripts the container: nothing here touches it until it is attached again.
    void Detach(OSType code) {
        std::lock_guard lock(fLock);
        (code == kNodeSpecialFolderAllTags ? fAllTags : fSidebarTags) = nullptr;
    }

    // Another process (or program) changed the list's file: the containers follow what it holds
    // now. What this process wrote itself, read back, changes nothing; nor does a file that does
    // not read whole (another program caught half way through a rewrite in place): the tags stay
    // as they were, and the next write here keeps such a file aside first.
    void FileChanged() {
        {
            std::lock_guard lock(fLock);
            if (!fLoaded) return;
            const std::string path = PathLocked();
            if (path.empty()) return;
            const std::optional<std::string> before = fLastBytes;
            bool missing = false;
            TagListReading reading = ReadLocked(path, &missing);
            // A list removed is written again at the next change; until then the tags stay.
            if (missing || !reading.whole) {
                fLastBytes = before;
                return;
            }
            if (before && fLastBytes && *before == *fLastBytes) return;
            fTags = std::move(reading.tags);
        }
        Refresh();
    }

    // Only the three flags of a tag are written, as Booleans; tags come and go with the items
    // they are written to, not by requests.
    OSStatus WillApply(SidebarRequest& request) {
        switch (request.kind) {
        case SidebarRequest::kSetProperty: {
            if (request.code != 'vsbl' && request.code != 'losb' && request.code != 'tsbr')
                return kNodeParamErr;
            if (request.value.kind != Value::kBool && request.value.kind != Value::kInt) return kNodeParamErr;
            const std::string name = NameOfItem(request.container, request.item);
            if (name.empty()) return kNodeParamErr;
            // Kept in the file before the item changes: a write that cannot be kept answers why and
            // changes nothing.
            std::lock_guard lock(fLock);
            std::vector<TagListEntry> tags = fTags;
            for (TagListEntry& tag : tags) {
                if (tag.name != name) continue;
                const bool on = request.value.i != 0;
                (request.code == 'vsbl' ? tag.vsbl : request.code == 'losb' ? tag.losb : tag.tsbr) = on;
            }
            if (int error = SaveLocked(tags)) return StatusFromErrno(error);
            fBeforeWrite = std::move(fTags);
            fTags = std::move(tags);
            return kNodeNoErr;
        }
        case SidebarRequest::kMove:
            return kNodeNoErr;
        default:
            return kNodeParamErr;
        }
    }

    // The other container's item of the tag follows ('vsbl' adds or takes out the sidebar's item).
    void DidApply(const SidebarRequest& request, OSStatus status) {
        if (status != kNodeNoErr) {
            // The container refused what the list already kept: the list goes back.
            if (request.kind == SidebarRequest::kSetProperty) {
                std::lock_guard lock(fLock);
                if (fBeforeWrite) {
                    fTags = std::move(*fBeforeWrite);
                    SaveLocked();
                }
            }
        } else if (request.kind == SidebarRequest::kMove) {
            Reorder(request.container);
        }
        {
            std::lock_guard lock(fLock);
            fBeforeWrite.reset();
        }
        Refresh();
    }

    void Join(KFArrayRef written) {
        bool joined = false;
        {
            std::lock_guard lock(fLock);
            LoadLocked();
            const QOUInteger count = written ? written->count() : 0;
            for (QOUInteger i = 0; i < count; ++i) {
                QOObject* object = written->objectAtIndex(i);
                if (!object->isKindOfClass(QODictionary::Class())) continue;
                QOObject* name = static_cast<QODictionary*>(object)->objectForKey(kRovanTagNameKey);
                if (!name || !name->isKindOfClass(QOString::Class())) continue;
                TagListEntry tag;
                tag.name = static_cast<QOString*>(name)->utf8();
                if (!UsableTagName(tag.name) || HasTagLocked(tag.name)) continue;
                bool whole = true;
                tag.label = ReadLabel(static_cast<QODictionary*>(object), whole);
                fTags.push_back(std::move(tag));
                joined = true;
            }
            if (joined) SaveLocked();
        }
        if (joined) Refresh();
    }

    // A tag made by name (a drop of a tag another program dragged): placed after `after`, else
    // at the end; shown in the sidebar's list, not listed by the user.
    OSStatus Create(const std::string& name, int64_t label, const std::string& after) {
        if (!UsableTagName(name) || label < 0 || label > 7) return kNodeParamErr;
        {
            std::lock_guard lock(fLock);
            LoadLocked();
            if (HasTagLocked(name)) return kNodeDuplicateNameErr;
            std::vector<TagListEntry> tags = fTags;
            auto at = tags.end();
            if (!after.empty()) {
                const auto found = std::find_if(tags.begin(), tags.end(),
                                                [&](const TagListEntry& t) { return t.name == after; });
                if (found != tags.end()) at = found + 1;
            }
            TagListEntry tag;
            tag.name = name;
            tag.label = label;
            tags.insert(at, std::move(tag));
            if (int error = SaveLocked(tags)) return StatusFromErrno(error);
            fTags = std::move(tags);
        }
        Refresh();
        return kNodeNoErr;
    }

    // Tests: the list is read again from its file (of the environment now).
    void Reload() {
        {
            std::lock_guard lock(fLock);
            fLoaded = false;
            fUnwritable = false;
            LoadLocked();
        }
        Watch();
        Refresh();
    }

    void Refresh() {
        fRefresh.Run([this] { ApplyOnce(); });
    }

private:
    // The containers as the list has them now.
    void ApplyOnce() {
        std::vector<SidebarItemSpec> all, sidebar;
        NodeRef allTags, sidebarTags;
        {
            std::lock_guard lock(fLock);
            allTags = fAllTags;
            sidebarTags = fSidebarTags;
            for (const TagListEntry& tag : fTags) {
                SidebarItemSpec spec;
                spec.key = TagKey(tag.name);
                spec.name = tag.name;
                spec.values = {{'labl', Value::Int(tag.label)},
                               {'tsbr', Value::Bool(tag.tsbr)},
                               {'losb', Value::Bool(tag.losb)},
                               {'vsbl', Value::Bool(tag.vsbl)}};
                if (tag.vsbl) sidebar.push_back(spec);
                all.push_back(std::move(spec));
            }
        }
        for (auto [container, items] : {std::pair{allTags, &all}, std::pair{sidebarTags, &sidebar}}) {
            if (!container) continue;
            ReplaceSidebarItems(container, *items);
            // A tag has no sizes (the node model's mark of a tag).
            for (const SidebarItemSnapshot& s : SidebarItems(container))
                MarkVirtualNodeKind(s.item, kNodeHasNoSizes);
        }
    }

    // Watches the folder of the list (the layer's event source), again when the folder changed.
    void Watch() {
        const std::string folder = LayerDataFolder();
        std::lock_guard lock(fWatchLock);
        if (fStream && fWatchedFolder == folder) return;
        if (fStream) {
            KFFileEventStreamInvalidate(fStream); // waits for a callback running on another thread
            KFFileEventStreamRelease(fStream);
            fStream = nullptr;
        }
        fWatchedFolder = folder;
        if (folder.empty()) return;
        QOMutableArray* roots = QOMutableArray::newMutableArray(1);
        QOString* root = QOString::newWithUTF8String(folder.c_str());
        roots->addObject(root);
        root->release();
        KFFileEventStreamContext context;
        context.info = this;
        // Delivered at once (no latency): the list is small, and a reading that finds nothing new
        // costs little.
        fStream =
            KFFileEventStreamCreate(&ListFolderChanged, &context, roots, kKFFileEventStreamEventIdSinceNow, 0,
                                    kKFFileEventStreamCreateFlagFileEvents);
        roots->release();
        if (!fStream) return;
        KFFileEventStreamSetDispatchQueue(fStream, QODispatchQueue::globalQueue(kQOQoSClassUtility));
        KFFileEventStreamStart(fStream);
    }

    static void ListFolderChanged(KFFileEventStreamRef, void* info, size_t count, const char* const* paths,
                                  const KFFileEventStreamEventFlags*, const KFFileEventStreamEventId*) {
        static constexpr std::string_view kName = "/sidebar-tags.plist";
        for (size_t i = 0; i < count; ++i) {
            const std::string_view path = paths[i];
            if (path.size() >= kName.size() &&
                path.compare(path.size() - kName.size(), kName.size(), kName) == 0) {
                static_cast<TagsStore*>(info)->FileChanged();
                return;
            }
        }
    }

    static std::string NameOfItem(NodeRef container, NodeRef item) {
        for (const SidebarItemSnapshot& s : SidebarItems(container))
            if (s.item == item) return s.name;
        return {};
    }

    bool HasTagLocked(const std::string& name) const {
        return std::any_of(fTags.begin(), fTags.end(), [&](const TagListEntry& t) { return t.name == name; });
    }

    // The tags of the container in its order now: the list takes that order for them, each in the
    // places those tags had among the others.
    void Reorder(NodeRef container) {
        std::vector<std::string> names;
        for (const SidebarItemSnapshot& s : SidebarItems(container))
            names.push_back(s.name);
        std::lock_guard lock(fLock);
        std::vector<size_t> slots;
        std::vector<TagListEntry> moved;
        for (const std::string& name : names)
            for (size_t i = 0; i < fTags.size(); ++i)
                if (fTags[i].name == name) {
                    slots.push_back(i);
                    moved.push_back(fTags[i]);
                }
        std::sort(slots.begin(), slots.end());
        for (size_t k = 0; k < slots.size(); ++k)
            fTags[slots[k]] = moved[k];
        SaveLocked();
    }

    std::string PathLocked() const {
        const std::string folder = LayerDataFolder();
        return folder.empty() ? std::string() : folder + "/sidebar-tags.plist";
    }

    void LoadLocked() {
        if (fLoaded) return;
        fLoaded = true;
        fTags.clear();
        const std::string path = PathLocked();
        if (path.empty()) {
            fTags = FirstTags();
            return;
        }
        bool missing = false;
        TagListReading reading = ReadLocked(path, &missing);
        if (missing) {
            // A new user.
            fTags = FirstTags();
            SaveLocked();
            return;
        }
        fTags = std::move(reading.tags);
        if (!reading.whole) KeepAsideLocked(path);
    }

    // Reads the list's file (it must be a regular file of at most the limit). `*missing` when there
    // is none; what was read is remembered, so that the watch can tell another program's change.
    TagListReading ReadLocked(const std::string& path, bool* missing) {
        *missing = false;
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            *missing = true;
            fLastBytes.reset();
            return {};
        }
        std::string bytes;
        bool readWhole = false;
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            size_t(st.st_size) <= kTagListFileLimit) {
            bytes.resize(size_t(st.st_size));
            size_t done = 0;
            while (done < bytes.size()) {
                const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                done += size_t(n);
            }
            readWhole = done == bytes.size();
        }
        if (fd >= 0) close(fd);
        if (!readWhole) {
            fLastBytes.reset();
            return TagListReading{{}, false};
        }
        fLastBytes = bytes;
        return ParseTagList(bytes);
    }

    // A list that did not read whole is kept beside the new one, never replaced by what was
    // understood of it.
    void KeepAsideLocked(const std::string& path) {
        const std::string aside = path + ".corrupt";
        if (rename(path.c_str(), aside.c_str()) == 0)
            QOLogError(TagListLog(),
                       "The sidebar's tag list " + path + " did not read whole; it is kept as " + aside);
        else
            QOLogError(TagListLog(), "The sidebar's tag list " + path +
                                         " did not read whole and cannot be kept aside (" + strerror(errno) +
                                         "); it is not replaced");
        fUnwritable = access(path.c_str(), F_OK) == 0;
    }

    // Writes the list (the one in memory unless another is given). 0, or the errno of the write;
    // a list without a folder of the user's own is kept in memory only, and one whose damaged
    // file could not be kept aside is not written (EIO).
    int SaveLocked(const std::vector<TagListEntry>& tags) {
        const std::string path = PathLocked();
        if (path.empty()) return 0;
        if (fUnwritable) return EIO;
        // Another program's file that does not read whole is not replaced by this list: kept aside.
        const std::optional<std::string> known = fLastBytes;
        bool missing = false;
        const TagListReading current = ReadLocked(path, &missing);
        fLastBytes = known;
        if (!missing && !current.whole) {
            KeepAsideLocked(path);
            if (fUnwritable) return EIO;
        }
        std::string bytes = TagListToXML(tags);
        const int error = ReplaceFileAtomically(path, bytes, 0600);
        if (!error) fLastBytes = std::move(bytes);
        if (error)
            QOLogError(TagListLog(),
                       "The sidebar's tag list " + path + " cannot be written: " + strerror(error));
        return error;
    }
    int SaveLocked() { return SaveLocked(fTags); }

    std::mutex fLock; // a leaf lock: no container call is made while it is held
    bool fLoaded = false, fUnwritable = false;
    RefreshLoop fRefresh;
    std::vector<TagListEntry> fTags;
    std::optional<std::string> fLastBytes; // what the file held at the last reading or writing here
    std::optional<std::vector<TagListEntry>> fBeforeWrite; // the list before a flag write under way
    NodeRef fAllTags = nullptr, fSidebarTags = nullptr;
    std::mutex fWatchLock; // taken with no other lock held; the watch's callback never takes it
    KFFileEventStreamRef fStream = nullptr;
    std::string fWatchedFolder;
};

TagsStore& TheTagsStore() {
    static TagsStore* const sStore = new TagsStore;
    return *sStore;
}

class TagContainerStore final : public SidebarBackingStore {
public:
    explicit TagContainerStore(OSType code) : fCode(code) {}
    void Attach(NodeRef container) override { TheTagsStore().Attach(fCode, container); }
    void Detach() override { TheTagsStore().Detach(fCode); }
    OSStatus WillApply(SidebarRequest& request) override { return TheTagsStore().WillApply(request); }
    void DidApply(const SidebarRequest& request, OSStatus status) override {
        TheTagsStore().DidApply(request, status);
    }

private:
    OSType fCode;
};

const bool kTagStoresRegistered = [] {
    static TagContainerStore sAllTags(kNodeSpecialFolderAllTags), sSidebarTags(kNodeSpecialFolderTags);
    SetSidebarBackingStore(kNodeSpecialFolderAllTags, &sAllTags);
    SetSidebarBackingStore(kNodeSpecialFolderTags, &sSidebarTags);
    return true;
}();

} // namespace

void JoinTagList(KFArrayRef tags) {
    TheTagsStore().Join(tags);
}

OSStatus CreateSidebarTag(const std::string& name, int64_t label, const std::string& after) {
    return TheTagsStore().Create(name, label, after);
}

void ReloadTagListForTesting() {
    TheTagsStore().Reload();
}

void TagListFileChangedForTesting() {
    TheTagsStore().FileChanged();
}

} // namespace ns

OSStatus NodeCreateSidebarTag(const QOString* name, int16_t label, const QOString* after, NodeRef* outTag) {
    if (outTag) *outTag = nullptr;
    if (!name) return kNodeParamErr;
    const std::string utf8 = name->utf8();
    const OSStatus status = ns::CreateSidebarTag(utf8, label, after ? after->utf8() : std::string());
    if (status != kNodeNoErr || !outTag) return status;
    for (const ns::SidebarItemSnapshot& s : ns::SidebarItems(ns::SidebarContainer(kNodeSpecialFolderAllTags)))
        if (s.name == utf8) {
            *outTag = CopyNodeRef(s.item);
            break;
        }
    return kNodeNoErr;
}
