// The favourites container's store: the desktop's bookmarks file and the layer's own list beside
// its store, merged into the container's items, rewritten atomically on requests, and read again
// when either file, the mounts or a favourite's folder change (NSFavorites.h, README "Sidebar
// containers").
#include "Platform/NodeServices/NSFavorites.h"

#include "Platform/NodeServices/NSSidebarContainers.h"
#include "Platform/NodeServices/NSSidebarStores.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOPropertyList.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace ns {

BookmarksText ParseBookmarks(std::string_view bytes) {
    BookmarksText text;
    text.finalNewline = bytes.empty() || bytes.back() == '\n';
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) end = bytes.size();
        BookmarkLine line;
        line.raw.assign(bytes.data() + at, end - at);
        at = end + 1;
        const std::string_view raw = line.raw;
        if (!raw.empty() && raw.size() <= kBookmarkLineMaxBytes && raw.find('\0') == std::string_view::npos) {
            const size_t space = raw.find(' ');
            const std::string_view uri = raw.substr(0, space);
            const std::string_view label =
                space == std::string_view::npos ? std::string_view() : raw.substr(space + 1);
            if (IsValidUTF8(label)) {
                if (std::optional<std::string> path = PathBytesOfFileURI(uri)) {
                    line.understood = true;
                    line.path = std::move(*path);
                    line.label.assign(label);
                }
            }
        }
        text.lines.push_back(std::move(line));
    }
    return text;
}

std::string WriteBookmarks(const BookmarksText& text) {
    std::string out;
    size_t size = 0;
    for (const BookmarkLine& line : text.lines)
        size += line.raw.size() + 1;
    out.reserve(size);
    for (size_t i = 0; i < text.lines.size(); ++i) {
        out += text.lines[i].raw;
        if (i + 1 < text.lines.size() || text.finalNewline) out += '\n';
    }
    return out;
}

std::string BookmarkLineFor(std::string_view path, std::string_view label) {
    std::string line = FileURIOfPath(path);
    if (!label.empty()) {
        line += ' ';
        line += label;
    }
    return line;
}

bool IsUsableBookmarkLabel(std::string_view uri, std::string_view label) {
    return label.find_first_of(std::string_view("\n\r\0", 3)) == std::string_view::npos &&
           uri.size() + 1 + label.size() <= kBookmarkLineMaxBytes && IsValidUTF8(label);
}

bool RelabelBookmark(BookmarksText& text, std::string_view path, std::string_view label) {
    for (BookmarkLine& line : text.lines) {
        if (!line.understood || line.path != path) continue;
        const size_t space = line.raw.find(' ');
        const std::string_view uri = std::string_view(line.raw).substr(0, space);
        if (!IsUsableBookmarkLabel(uri, label)) return false;
        line.raw.resize(uri.size());
        if (!label.empty()) {
            line.raw += ' ';
            line.raw += label;
        }
        line.label.assign(label);
        return true;
    }
    return false;
}

BookmarksText RewriteBookmarks(const BookmarksText& text, const std::vector<std::string>& paths,
                               const std::unordered_set<std::string>& removed) {
    struct Segment {
        const BookmarkLine* line = nullptr;
        std::vector<const BookmarkLine*> followers;
    };
    std::vector<Segment> segments(1); // segments[0]: the lines before the first bookmark
    std::unordered_map<std::string, size_t> segmentOf;
    const std::unordered_set<std::string> wanted(paths.begin(), paths.end());
    for (const BookmarkLine& line : text.lines) {
        // A removed bookmark's lines go (each of them: a second one would bring it back); their
        // followers stay where they are.
        if (line.understood && removed.count(line.path) && !wanted.count(line.path)) continue;
        // A later line of a wanted bookmark goes with its first one, so that the first stays the
        // one read.
        if (line.understood && segmentOf.count(line.path)) {
            segments[segmentOf[line.path]].followers.push_back(&line);
            continue;
        }
        if (line.understood && wanted.count(line.path)) {
            segmentOf[line.path] = segments.size();
            segments.push_back({&line, {}});
        } else {
            segments.back().followers.push_back(&line);
        }
    }
    BookmarksText out;
    out.finalNewline = true;
    auto emit = [&out](const BookmarkLine& line) { out.lines.push_back(line); };
    for (const BookmarkLine* l : segments[0].followers)
        emit(*l);
    std::unordered_set<std::string> done;
    for (const std::string& path : paths) {
        if (!done.insert(path).second) continue;
        auto it = segmentOf.find(path);
        if (it != segmentOf.end() && it->second != SIZE_MAX) {
            const Segment& s = segments[it->second];
            emit(*s.line);
            for (const BookmarkLine* l : s.followers)
                emit(*l);
        } else {
            BookmarkLine line;
            line.raw = BookmarkLineFor(path, "");
            line.understood = true;
            line.path = path;
            emit(line);
        }
    }
    // A file that ended without a newline keeps its last line so when that line is last again.
    if (!text.finalNewline && !text.lines.empty() && !out.lines.empty() &&
        out.lines.back().raw == text.lines.back().raw)
        out.finalNewline = false;
    return out;
}

namespace {

constexpr const char* kListName = "sidebar-favorites.plist";

// -- Files

// The bytes of a file, at most `limit`; `whole` false when there was more (or it could not be
// read). A missing file is empty and whole.
std::string ReadFileBounded(const std::string& path, size_t limit, bool& whole, bool& exists) {
    whole = true;
    exists = false;
    std::string bytes;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        whole = errno == ENOENT;
        return bytes;
    }
    exists = true;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        whole = false;
        return bytes;
    }
    bytes.resize(std::min<size_t>(limit + 1, size_t(st.st_size) + 1));
    size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (bytes.size() > limit) break;
            bytes.resize(std::min(limit + 1, bytes.size() * 2 + 4096));
        }
        const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) whole = false;
        if (n <= 0) break;
        got += size_t(n);
    }
    close(fd);
    if (got > limit) {
        whole = false;
        got = limit;
    }
    bytes.resize(got);
    return bytes;
}

// Replaces a file atomically (a new one gets 0600).
OSStatus WriteFileAtomically(const std::string& folder, const char* name, std::string_view bytes) {
    const int error = ReplaceFileAtomically(folder + "/" + name, bytes, 0600);
    return error ? StatusFromErrno(error) : kNodeNoErr;
}

// A folder the user owns, made (0700) when missing: false for one that is not a folder of this
// user.
bool OwnFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

std::string FolderPathOf(OSType type) {
    NodeRef folder = nullptr;
    NodeFindFolder(0, type, false, &folder);
    std::string path = folder ? AbsolutePath(folder) : std::string();
    DisposeNode(folder);
    return path;
}

std::string LastComponentText(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    QOString* s = NewDisplayText(last);
    std::string out = s ? s->utf8() : std::string();
    if (s) s->release();
    return out;
}

// -- The layer's own list

// One item of the list: a bookmark (by its file URI), a place by its file URI, or an item that
// is no file by its URL ('kind').
struct ListEntry {
    std::string key;
    bool bookmark = false;
    std::string name; // items that are no bookmark
    std::vector<std::pair<OSType, Value>> values;
};

constexpr OSType kListedCodes[] = {'ivsb', 'icld', 'fpsd', 'icap', 'objd', kNodePropertyKind};

std::string CodeText(OSType code) {
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

QOString* NewText(const std::string& s) {
    return QOString::newWithUTF8(s.data(), s.size());
}

std::string ListBytes(const std::vector<ListEntry>& entries) {
    QOAutoreleasePool pool;
    QOMutableArray* items = QOMutableArray::mutableArray();
    for (const ListEntry& e : entries) {
        QOMutableDictionary* d = QOMutableDictionary::dictionary();
        auto put = [d](const char* key, QOObject* value) {
            if (!value) return;
            QOString* k = QOString::newWithUTF8String(key);
            d->setObject_forKey(value, k);
            k->release();
        };
        QOString* key = NewText(e.key);
        put("url", key);
        if (key) key->release();
        put("bookmark", QONumber::numberWithBool(e.bookmark));
        if (!e.bookmark && !e.name.empty()) {
            QOString* name = NewText(e.name);
            put("name", name);
            if (name) name->release();
        }
        for (const auto& [code, value] : e.values) {
            if (std::find(std::begin(kListedCodes), std::end(kListedCodes), code) == std::end(kListedCodes))
                continue;
            const std::string k = CodeText(code);
            if (value.kind == Value::kBool)
                put(k.c_str(), QONumber::numberWithBool(value.i != 0));
            else if (value.kind == Value::kString)
                put(k.c_str(), value.object.get());
        }
        items->addObject(d);
    }
    std::string out;
    QOPropertyList::WriteXML(items, out, nullptr);
    return out;
}

// The entries of the list's bytes; nothing for bytes that are no list of entries.
std::optional<std::vector<ListEntry>> ParseList(std::string_view bytes) {
    int32_t status = 0;
    QOObject* root = QOPropertyList::newFromBytes(bytes.data(), bytes.size(), 0, &status, nullptr);
    if (!root) return std::nullopt;
    QOAutoreleasePool pool;
    root->autorelease();
    auto* items = dynamic_cast<QOArray*>(root);
    if (!items) return std::nullopt;
    std::vector<ListEntry> out;
    for (QOUInteger i = 0; i < items->count(); ++i) {
        auto* d = dynamic_cast<QODictionary*>(items->objectAtIndex(i));
        if (!d) return std::nullopt;
        auto get = [d](const char* key) {
            QOString* k = QOString::newWithUTF8String(key);
            QOObject* v = d->objectForKey(k);
            k->release();
            return v;
        };
        auto* url = dynamic_cast<QOString*>(get("url"));
        auto* bookmark = dynamic_cast<QONumber*>(get("bookmark"));
        if (!url || url->utf8().empty()) return std::nullopt;
        ListEntry e;
        e.key = url->utf8();
        e.bookmark = bookmark && bookmark->boolValue();
        if (auto* name = dynamic_cast<QOString*>(get("name"))) e.name = name->utf8();
        for (OSType code : kListedCodes) {
            QOObject* v = get(CodeText(code).c_str());
            if (auto* s = dynamic_cast<QOString*>(v))
                e.values.emplace_back(code, Value::Of(Value::kString, s));
            else if (auto* n = dynamic_cast<QONumber*>(v))
                e.values.emplace_back(code, Value::Bool(n->boolValue()));
        }
        out.push_back(std::move(e));
    }
    return out;
}

// -- The store

std::mutex gRecentsLock;
NodeRef gRecents = nullptr;

class FavoritesStore final : public SidebarBackingStore {
public:
    void Attach(NodeRef container) override {
        {
            std::lock_guard lock(fLock);
            fContainer = container;
            if (!fQueue) {
                fQueue = NodeNewEventQueueWithTickleBlock([this](NodeEventQueueRef) { Schedule(); });
                fHandler = NodeNewChangeHandlerOnQueue(
                    fQueue, [](NodeEventRef) {}, 0, nullptr);
                std::thread([this] { Run(); }).detach();
            }
            RefreshLocked();
        }
        SetSidebarPopulated(container);
    }

    void Detach() override {
        std::lock_guard lock(fLock);
        fContainer = nullptr;
    }

    // The store's lock is kept from WillApply, when it lets a request through, to DidApply: no
    // reading of the files comes between a request and its keeping.
    OSStatus WillApply(SidebarRequest& request) override {
        fLock.lock();
        const OSStatus status = CheckLocked(request);
        if (status != kNodeNoErr) fLock.unlock();
        return status;
    }

    void DidApply(const SidebarRequest&, OSStatus status) override {
        if (status == kNodeNoErr && fContainer) PersistLocked();
        fPendingBookmarks.clear();
        fPendingLabel.reset();
        fLock.unlock();
    }

    void Refresh() {
        {
            std::lock_guard lock(fLock);
            if (!fContainer) return;
            RefreshLocked();
        }
    }

private:
    OSStatus CheckLocked(SidebarRequest& request) {
        if (!fContainer) return kNodeNoErr;
        switch (request.kind) {
        case SidebarRequest::kAdd: {
            NodeRef target = request.addition.target;
            if (!target) return kNodeNoErr; // an item that is no file: the list alone
            if (!IsFileNode(target)) return kNodeParamErr;
            const std::string path = AbsolutePath(target);
            if (path.empty()) return kNodeParamErr;
            request.addition.key = FileURIOfPath(path);
            if (!IsPlace(target)) {
                if (!fTextWhole) return kNodeIOErr;
                fPendingBookmarks.insert(request.addition.key);
            }
            return kNodeNoErr;
        }
        case SidebarRequest::kRemove:
        case SidebarRequest::kMove:
            return IsBookmarkItem(request.item) && !fTextWhole ? kNodeIOErr : kNodeNoErr;
        case SidebarRequest::kSetProperty:
            return CheckRenameLocked(request);
        }
        return kNodeNoErr;
    }

    // A name written to a bookmark's item is its line's label: kept for PersistLocked. A name a
    // line cannot hold (a line break, a NUL, past a line's bound) is refused.
    OSStatus CheckRenameLocked(const SidebarRequest& request) {
        if (request.code != kNodePropertyName || request.value.kind != Value::kString) return kNodeNoErr;
        std::string key;
        for (const SidebarItemSnapshot& s : SidebarItems(fContainer))
            if (s.item == request.item) key = s.key;
        if (key.empty() || !IsBookmarkKey(key)) return kNodeNoErr;
        const std::optional<std::string> path = PathBytesOfFileURI(key);
        if (!path) return kNodeNoErr;
        auto* text = static_cast<QOString*>(request.value.object.get());
        const std::string label = text ? text->utf8() : std::string();
        if (!IsUsableBookmarkLabel(key, label)) return kNodeParamErr;
        if (!fTextWhole) return kNodeIOErr;
        fPendingLabel = {*path, label};
        return kNodeNoErr;
    }

    // -- Watching: the tickle of the store's queue wakes its thread, which drains and reads again.
    void Schedule() {
        {
            std::lock_guard lock(fWakeLock);
            fDirty = true;
        }
        fWake.notify_one();
    }

    void Run() {
        for (;;) {
            {
                std::unique_lock lock(fWakeLock);
                fWake.wait(lock, [this] { return fDirty; });
                fDirty = false;
            }
            std::vector<NodeEventRef> taken;
            NodeEventRef e = nullptr;
            while (NodeEventBlockUntilNextEventNew(&e, fQueue))
                taken.push_back(e);
            NodeEventsRelease(taken.data(), taken.size());
            Refresh();
        }
    }

    // Registers the store's handler on the nodes it follows (and lets go of those it no longer
    // does): the files' folders and their parents, the bookmarks file itself (a line appended in
    // place changes no listing), the library root (the mounts) and each favourite's folder.
    void WatchLocked(std::vector<std::pair<NodeRef, NodeNotificationOptions>> wanted) {
        for (const std::string& path : {fBookmarksFolder, ParentOf(fBookmarksFolder), fListFolder})
            if (NodeRef n = path.empty() ? nullptr : CopyNodeForPath(path, false, nullptr))
                wanted.emplace_back(n, kNodeNotifyChildren);
        if (!fBookmarksFolder.empty())
            if (NodeRef n = CopyNodeForPath(fBookmarksFolder + "/bookmarks", false, nullptr))
                wanted.emplace_back(n, kNodeNotifyNode);
        wanted.emplace_back(CopyNodeRef(GetRootNode()), kNodeNotifyChildren);
        for (auto& [node, options] : wanted) {
            auto it = std::find(fWatched.begin(), fWatched.end(), std::make_pair(node, options));
            if (it == fWatched.end()) NodeRegisterChangeNotification(node, fHandler, options);
        }
        for (auto& w : fWatched) {
            if (std::find(wanted.begin(), wanted.end(), w) == wanted.end())
                NodeUnregisterChangeNotification(w.first, fHandler, w.second);
            DisposeNode(w.first);
        }
        fWatched = std::move(wanted);
    }

    static std::string ParentOf(const std::string& path) {
        const size_t slash = path.rfind('/');
        return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
    }

    bool IsPlace(NodeRef target) const {
        NodeRef recents = nullptr;
        {
            std::lock_guard lock(gRecentsLock);
            recents = gRecents;
        }
        if (target == recents) return true;
        const std::string path = AbsolutePath(target);
        for (OSType type : {kNodeFolderHome, kNodeFolderDesktop, kNodeFolderDocuments, kNodeFolderDownloads})
            if (FolderPathOf(type) == path) return true;
        return false;
    }

    bool IsBookmarkKey(const std::string& key) const {
        return fBookmarkKeys.count(key) || fPendingBookmarks.count(key);
    }

    bool IsBookmarkItem(NodeRef item) const {
        for (const SidebarItemSnapshot& s : SidebarItems(fContainer))
            if (s.item == item) return IsBookmarkKey(s.key);
        return false;
    }

    void ReadPathsLocked() {
        const std::string config = FolderPathOf(kNodeFolderPreferences);
        fBookmarksFolder = config.empty() ? std::string() : config + "/gtk-3.0";
        const std::string data = FolderPathOf(kNodeFolderApplicationSupport);
        fListFolder = data.empty() ? std::string() : data + "/rovan";
    }

    // The default items of a user without a list of the layer's own: the Recents search, home,
    // Desktop, Documents and Downloads (those that exist).
    std::vector<ListEntry> DefaultEntries() const {
        std::vector<ListEntry> out;
        NodeRef recents = nullptr;
        {
            std::lock_guard lock(gRecentsLock);
            recents = CopyNodeRef(gRecents);
        }
        if (recents) {
            const std::string path = AbsolutePath(recents);
            if (!path.empty()) out.push_back({FileURIOfPath(path), false, {}, {}});
            DisposeNode(recents);
        }
        for (OSType type :
             {kNodeFolderHome, kNodeFolderDesktop, kNodeFolderDocuments, kNodeFolderDownloads}) {
            const std::string path = FolderPathOf(type);
            if (path.empty()) continue;
            const std::string key = FileURIOfPath(path);
            if (std::none_of(out.begin(), out.end(), [&](const ListEntry& e) { return e.key == key; }))
                out.push_back({key, false, {}, {}});
        }
        return out;
    }

    void RefreshLocked() {
        ReadPathsLocked();
        // The bookmarks file.
        bool exists = false;
        const std::string bytes =
            ReadFileBounded(fBookmarksFolder + "/bookmarks", kBookmarksFileMaxBytes, fTextWhole, exists);
        fText = ParseBookmarks(bytes);
        fTextBytes = bytes;
        // The layer's own list; a damaged one is kept aside and read as empty.
        bool listWhole = true, listExists = false;
        const std::string listBytes = fListFolder.empty()
                                          ? std::string()
                                          : ReadFileBounded(fListFolder + "/" + kListName,
                                                            kBookmarksFileMaxBytes, listWhole, listExists);
        std::optional<std::vector<ListEntry>> list;
        bool damaged = false;
        if (listExists) {
            list = listWhole ? ParseList(listBytes) : std::nullopt;
            if (!list) {
                const std::string path = fListFolder + "/" + kListName;
                rename(path.c_str(), (path + ".damaged").c_str());
                list.emplace();
                damaged = true;
            }
        }

        // The bookmarks, each path once.
        struct Mark {
            std::string key, path, label;
        };
        std::vector<Mark> marks;
        std::unordered_set<std::string> seen;
        fBookmarkKeys.clear();
        for (const BookmarkLine& line : fText.lines) {
            if (!line.understood || !seen.insert(line.path).second) continue;
            marks.push_back({FileURIOfPath(line.path), line.path, line.label});
            fBookmarkKeys.insert(marks.back().key);
        }
        fPendingBookmarks.clear();

        // Merged: the list's order; a bookmark it lacks after the item of the line above it;
        // the list's entries for bookmarks that left the file dropped.
        std::vector<ListEntry> entries;
        if (!list) {
            entries = DefaultEntries();
            for (const Mark& m : marks)
                if (std::none_of(entries.begin(), entries.end(),
                                 [&](const ListEntry& e) { return e.key == m.key; }))
                    entries.push_back({m.key, true, {}, {}});
        } else {
            for (ListEntry& e : *list)
                if (!e.bookmark || fBookmarkKeys.count(e.key)) {
                    e.bookmark = fBookmarkKeys.count(e.key) != 0;
                    entries.push_back(std::move(e));
                }
            std::string above;
            for (const Mark& m : marks) {
                auto has = [&](const std::string& key) {
                    return std::find_if(entries.begin(), entries.end(),
                                        [&](const ListEntry& e) { return e.key == key; });
                };
                if (has(m.key) == entries.end()) {
                    auto at = above.empty() ? entries.end() : has(above);
                    entries.insert(at == entries.end() ? entries.end() : at + 1,
                                   ListEntry{m.key, true, {}, {}});
                }
                above = m.key;
            }
        }

        // The items, each target reached through the layer's lookups.
        const std::vector<SidebarItemSnapshot> before = SidebarItems(fContainer);
        std::vector<SidebarItemSpec> specs;
        std::vector<NodeRef> targets;  // +1 each
        std::vector<std::string> gone; // bookmarks whose folder left a volume still mounted
        std::vector<std::pair<std::string, std::string>> moved; // path before, path now
        for (const ListEntry& e : entries) {
            SidebarItemSpec spec;
            spec.key = e.key;
            spec.values = e.values;
            std::string label;
            const std::optional<std::string> path = PathBytesOfFileURI(e.key);
            if (e.bookmark)
                for (const Mark& m : marks)
                    if (m.key == e.key) label = m.label;
            spec.name = e.bookmark ? label : e.name;
            const SidebarItemSnapshot* was = nullptr;
            for (const SidebarItemSnapshot& s : before)
                if (s.key == e.key) was = &s;
            NodeRef target = nullptr;
            if (was && was->target && !was->target->fGone.load(std::memory_order_acquire)) {
                // A folder reached before is the layer's to follow (its events come to the store):
                // it is not looked up again by its former path, which would take it for gone
                // before the layer has read a rename.
                target = CopyNodeRef(was->target);
                const std::string now = AbsolutePath(was->target);
                if (path && !now.empty() && now != *path) {
                    if (e.bookmark) {
                        moved.emplace_back(*path, now);
                        fBookmarkKeys.insert(FileURIOfPath(now));
                    }
                    spec.key = FileURIOfPath(now);
                }
            } else if (path) {
                target = CopyNodeForPath(*path, false, nullptr);
                if (!target && was && was->target) {
                    // The layer saw it go: from a volume still mounted, or with its volume.
                    auto mount = fMountOfKey.find(e.key);
                    if (mount != fMountOfKey.end() && MountPointOfPath(*path) == mount->second) {
                        if (e.bookmark) gone.push_back(e.key);
                    } else {
                        spec.targetUnmounted = true;
                    }
                }
            }
            if (!target && was && !was->target) spec.targetUnmounted = true;
            if (spec.name.empty() && !target && path) spec.name = LastComponentText(*path);
            // The mount a target was reached on, recorded when it is first reached.
            if (target && (!was || was->target != target))
                fMountOfKey[spec.key] = MountPointOfPath(AbsolutePath(target));
            spec.target = target;
            targets.push_back(target);
            specs.push_back(std::move(spec));
        }
        ReplaceSidebarItems(fContainer, specs);
        std::vector<std::pair<NodeRef, NodeNotificationOptions>> wanted;
        for (NodeRef t : targets)
            if (t) wanted.emplace_back(CopyNodeRef(t), kNodeNotifyNode);
        for (NodeRef t : targets)
            DisposeNode(t);
        WatchLocked(std::move(wanted));

        // A damaged list is replaced by what it was read as (after being kept aside).
        if (damaged && moved.empty() && gone.empty()) PersistLocked();
        if (!moved.empty() || !gone.empty()) {
            // The lines follow: a moved folder's line names its new place, a gone one's goes.
            for (BookmarkLine& line : fText.lines) {
                if (!line.understood) continue;
                for (const auto& [was, now] : moved)
                    if (line.path == was) {
                        line.raw = BookmarkLineFor(now, line.label);
                        line.path = now;
                    }
            }
            for (const std::string& key : gone)
                fMountOfKey.erase(key);
            std::vector<SidebarItemSpec> kept;
            for (SidebarItemSpec& s : specs)
                if (std::find(gone.begin(), gone.end(), s.key) == gone.end()) kept.push_back(s);
            ReplaceSidebarItems(fContainer, kept);
            PersistLocked();
        }
    }

    // Writes the container's items back: the bookmarks file (when it was read whole and its
    // bookmarks changed) and the layer's own list.
    void PersistLocked() {
        if (!fContainer) return;
        const std::vector<SidebarItemSnapshot> items = SidebarItems(fContainer);
        std::vector<ListEntry> entries;
        std::vector<std::string> bookmarkPaths; // in the items' order
        std::unordered_map<std::string, std::string> labelOf;
        for (const SidebarItemSnapshot& s : items) {
            ListEntry e;
            e.key = s.key;
            e.bookmark = IsBookmarkKey(s.key);
            if (!e.bookmark) e.name = s.name;
            e.values = s.values;
            if (e.bookmark)
                if (std::optional<std::string> path = PathBytesOfFileURI(s.key))
                    bookmarkPaths.push_back(*path);
            entries.push_back(std::move(e));
        }
        // The file as it is now: lines another program added since it was read are kept (the
        // next reading lists them); only the bookmarks that left the items go.
        std::unordered_set<std::string> removed;
        for (const std::string& key : fBookmarkKeys)
            if (std::none_of(items.begin(), items.end(),
                             [&](const SidebarItemSnapshot& s) { return s.key == key; }))
                if (std::optional<std::string> path = PathBytesOfFileURI(key)) removed.insert(*path);
        bool whole = true, exists = false;
        const std::string now =
            ReadFileBounded(fBookmarksFolder + "/bookmarks", kBookmarksFileMaxBytes, whole, exists);
        if (!whole) fTextWhole = false;
        if (fTextWhole && now != fTextBytes) {
            fText = ParseBookmarks(now);
            fTextBytes = now;
        }
        if (fTextWhole && fPendingLabel) RelabelBookmark(fText, fPendingLabel->first, fPendingLabel->second);
        if (fTextWhole) {
            const BookmarksText next = RewriteBookmarks(fText, bookmarkPaths, removed);
            const std::string bytes = WriteBookmarks(next);
            if (bytes != fTextBytes) {
                if (OwnFolder(fBookmarksFolder) &&
                    WriteFileAtomically(fBookmarksFolder, "bookmarks", bytes) == kNodeNoErr) {
                    fText = next;
                    fTextBytes = bytes;
                }
            }
        }
        fBookmarkKeys.clear();
        for (const BookmarkLine& line : fText.lines)
            if (line.understood) fBookmarkKeys.insert(FileURIOfPath(line.path));
        fPendingBookmarks.clear();
        if (!fListFolder.empty() && OwnFolder(fListFolder)) {
            const std::string bytes = ListBytes(entries);
            WriteFileAtomically(fListFolder, kListName, bytes);
        }
    }

    std::mutex fLock;
    NodeRef fContainer = nullptr;
    std::string fBookmarksFolder, fListFolder;
    BookmarksText fText;
    std::string fTextBytes; // the file's bytes as last read or written
    bool fTextWhole = true;
    std::unordered_set<std::string> fBookmarkKeys;            // the keys of the file's bookmarks
    std::unordered_set<std::string> fPendingBookmarks;        // added by a request, not written yet
    std::optional<std::pair<std::string, std::string>> fPendingLabel; // a bookmark's path, its new label
    std::unordered_map<std::string, std::string> fMountOfKey; // the mount point of each target last reached
    NodeEventQueueRef fQueue = nullptr;
    NodeChangeHandlerRef fHandler = nullptr;
    std::vector<std::pair<NodeRef, NodeNotificationOptions>> fWatched; // one reference each

    std::mutex fWakeLock;
    std::condition_variable fWake;
    bool fDirty = false;
};

FavoritesStore& TheStore() {
    static FavoritesStore* const sStore = new FavoritesStore;
    return *sStore;
}

// The favourites' store, registered when the library is loaded.
const bool gRegistered = [] {
    SetSidebarBackingStore(kNodeSpecialFolderFavorites, &TheStore());
    return true;
}();

} // namespace

BookmarksText ReadBookmarksFile(const std::string& path, bool* whole) {
    bool all = true, exists = false;
    const std::string bytes = ReadFileBounded(path, kBookmarksFileMaxBytes, all, exists);
    if (whole) *whole = all;
    return ParseBookmarks(bytes);
}

std::optional<std::string> FavoritesListAsWritten(std::string_view bytes) {
    const std::optional<std::vector<ListEntry>> entries = ParseList(bytes);
    if (!entries) return std::nullopt;
    return ListBytes(*entries);
}

void RefreshFavoritesForTesting() {
    TheStore().Refresh();
}

} // namespace ns

void NodeSetSidebarRecentsSearch(NodeRef search) {
    NodeRef old = nullptr;
    {
        std::lock_guard lock(ns::gRecentsLock);
        old = ns::gRecents;
        ns::gRecents = CopyNodeRef(search);
    }
    // Favourites already listed for a user without a list of the layer's own are read again, so
    // that they start with the search.
    if (old != search) ns::TheStore().Refresh();
    DisposeNode(old);
}
