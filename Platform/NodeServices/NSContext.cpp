// The layer's context calls, special and standard folders, URLs and paths, aliases (symbolic
// links), descriptors and file-system records, synchronisation, new folders, requests and
// tasks, user and group names, and the object form of a node.
#include "Platform/Events/MEDesc.h"
#include "Platform/Graphics/PXSymbol.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NSSidebarContainers.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/NodeServices/RVNodeHash.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <vector>

namespace ns {

// Finds the well-known folders of the user, local and system domains, follows symbolic links, and
// converts nodes to and from URLs, descriptors and file-system records. Folder paths come from the
// environment and the user-dirs.dirs file; NodeFindFolder turns them into nodes, and FSFindFolder
// and NodeFindStandardDirectory build on it. Link calls share ReadLinkText and FollowLink, which
// go one level, and NodeCopyFromAlias repeats them to the end of a chain. Nodes handed out through
// an output parameter carry a reference the caller must dispose of. State shared between threads
// is held in atomics or behind a lock: the flags and counters, the list of data folders, and a
// table of originals for tests.
std::optional<std::string> PathBytesOfURL(KFURLRef url);

namespace {

// Set by NodeUseModDateAsDefaultOpenDate and read through UseModDateAsDefaultOpenDate; atomic, so
// neither needs a lock.
std::atomic<bool> gModDateAsOpenDate{false};

// An unset variable and an empty one give the same answer, so callers test only for an empty
// string.
std::string Env(const char* name) {
    const char* v = getenv(name);
    return v && *v ? v : "";
}

// HOME wins over the user database. The result is empty when neither names a folder.
std::string Home() {
    std::string home = Env("HOME");
    if (home.empty())
        if (passwd* pw = getpwuid(getuid())) home = pw->pw_dir;
    return home;
}

// An XDG base directory: the variable when it holds an absolute path, else the default under
// the home folder.
std::string BaseDir(const char* variable, const char* fallback) {
    std::string v = Env(variable);
    // A relative value is ignored: "cache" in XDG_CACHE_HOME still gives the default under the
    // home folder.
    if (!v.empty() && v[0] == '/') return v;
    return Home() + "/" + fallback;
}

// The folder a user-dirs.dirs entry names ("$HOME/Documents"), or the default when the file has
// no entry; empty when the entry names the home folder itself (the folder is turned off).
std::string UserDir(const char* key, const char* fallback) {
    // The file is read afresh on each call, so an edit takes effect at once. If it cannot be
    // opened the loop does not run and the default is returned. With HOME as /home/u, the line
    // XDG_MUSIC_DIR="$HOME/Songs/" gives /home/u/Songs.
    std::ifstream f(BaseDir("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
    std::string line;
    const std::string prefix = std::string(key) + "=";
    while (std::getline(f, line)) {
        size_t start = line.find_first_not_of(" \t");
        // Blank lines, comments and other keys are passed over. The prefix includes the "=", so a
        // key that merely starts with the same letters does not match.
        if (start == std::string::npos || line[start] == '#' ||
            line.compare(start, prefix.size(), prefix) != 0)
            continue;
        std::string value = line.substr(start + prefix.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.compare(0, 5, "$HOME") == 0)
            value = Home() + value.substr(5);
        else if (value.empty() || value[0] != '/')
            continue;
        // Trailing slashes go before the comparison with the home folder: "$HOME/" becomes
        // "/home/u/" and then "/home/u", which counts as turned off. The size test keeps "/"
        // itself.
        while (value.size() > 1 && value.back() == '/')
            value.pop_back();
        if (value == Home()) return {};
        return value;
    }
    return Home() + "/" + fallback;
}

// The path of a folder type in the user's domain. The folder need not exist. An empty answer means
// an unknown type or a folder that is turned off, and callers must test for it before using the
// path.
std::string FolderPath(OSType type) {
    switch (type) {
    case kNodeFolderHome:
        return Home();
    case kNodeFolderDesktop:
        return UserDir("XDG_DESKTOP_DIR", "Desktop");
    case kNodeFolderDocuments:
        return UserDir("XDG_DOCUMENTS_DIR", "Documents");
    case kNodeFolderDownloads:
        return UserDir("XDG_DOWNLOAD_DIR", "Downloads");
    case kNodeFolderMusic:
        return UserDir("XDG_MUSIC_DIR", "Music");
    case kNodeFolderPictures:
        return UserDir("XDG_PICTURES_DIR", "Pictures");
    case kNodeFolderVideos:
        return UserDir("XDG_VIDEOS_DIR", "Videos");
    case kNodeFolderTemplates:
        return UserDir("XDG_TEMPLATES_DIR", "Templates");
    case kNodeFolderPublic:
        return UserDir("XDG_PUBLICSHARE_DIR", "Public");
    case kNodeFolderTrash:
        return BaseDir("XDG_DATA_HOME", ".local/share") + "/Trash/files";
    case kNodeFolderCaches:
        return BaseDir("XDG_CACHE_HOME", ".cache");
    case kNodeFolderPreferences:
        return BaseDir("XDG_CONFIG_HOME", ".config");
    case kNodeFolderApplicationSupport:
        return BaseDir("XDG_DATA_HOME", ".local/share");
    case kNodeFolderApplications:
        return BaseDir("XDG_DATA_HOME", ".local/share") + "/applications";
    case kNodeFolderSystem:
        return "/usr";
    case kNodeFolderTemporary: {
        // As with the base directories, only an absolute value is believed.
        std::string t = Env("TMPDIR");
        return !t.empty() && t[0] == '/' ? t : "/tmp";
    }
    default:
        return {};
    }
}

// The folders of $XDG_DATA_DIRS (absolute entries only, the default when none), read once and kept
// until InvalidateFolderDescriptorCache.
std::mutex gDataDirsMutex;
std::optional<std::vector<std::string>> gDataDirs; // guarded by gDataDirsMutex
std::atomic<int> gFolderCacheInvalidations{0};
std::atomic<ns::FindFolderHook> gFindFolderHook{nullptr};

// Returns a copy made under the lock, so the caller can walk it while another thread drops the
// cached list. The value "/opt/share/:rel:/usr/share" gives /opt/share and /usr/share. The order
// matters: FSFindFolder takes the first entry as the local domain and the others as the system
// domain.
std::vector<std::string> DataDirs() {
    std::lock_guard lock(gDataDirsMutex);
    if (!gDataDirs) {
        std::vector<std::string> dirs;
        std::stringstream list(Env("XDG_DATA_DIRS"));
        std::string entry;
        while (std::getline(list, entry, ':')) {
            while (entry.size() > 1 && entry.back() == '/')
                entry.pop_back();
            if (!entry.empty() && entry[0] == '/') dirs.push_back(entry);
        }
        // Keeps the list from ever being empty, which FSFindFolder relies on when it takes the
        // front entry.
        if (dirs.empty()) dirs = {"/usr/local/share", "/usr/share"};
        gDataDirs = std::move(dirs);
    }
    return *gDataDirs;
}

// The folder of a type in a data folder of the local or system domain; empty for another type.
std::string DataDirFolder(const std::string& dataDir, OSType type) {
    switch (type) {
    case kNodeFolderApplicationSupport:
        return dataDir;
    case kNodeFolderApplications:
        return dataDir + "/applications";
    default:
        return {};
    }
}

// Follows links, so a symbolic link to a folder counts as one.
bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool HookAnswers(int16_t domain, OSType type, OSStatus* status) {
    // Loaded once into a local, so a hook removed by another thread cannot turn null between the
    // test and the call.
    const ns::FindFolderHook hook = gFindFolderHook.load();
    return hook && hook(domain, type, status);
}

// Makes a folder and the folders above it that are missing.
bool MakeFolders(const std::string& path, mode_t mode) {
    // Works down the path one component at a time: "/a/b" makes "/a", then "/a/b". The search
    // starts at 1 to skip the leading slash, which would otherwise give an empty first name. Each
    // folder made gets `mode`, the missing parents included.
    std::string partial;
    size_t pos = 1;
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        partial = path.substr(0, slash);
        // EEXIST is no failure: the folder may have been there, or another process may have made
        // it just now. Whether the last item really is a folder is settled by the stat at the end.
        if (mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) return false;
        pos = slash + 1;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

bool UseModDateAsDefaultOpenDate() {
    return gModDateAsOpenDate;
}

} // namespace ns

using namespace ns;

// ---------------------------------------------------------------------------------------------
// Context

uint32_t NodeDSFeatures() {
    return 1;
}

OSStatus NodeContextOpen() {
    StartEventSource();
    return kNodeNoErr;
}

void CloseCatalog() {
    // The source of events stops first, and only then are the folders and the store behind it let
    // go.
    StopEventSource();
    ForgetAllDirs();
    CloseStore();
}

// This setter and the next accept their value and do nothing with it.
void NodeUseFPItems(bool) {}

void NodeSetNumberOfUnpinnedTagsDisplayed(int32_t) {}

void NodeUseModDateAsDefaultOpenDate(bool useModDate) {
    gModDateAsOpenDate = useModDate;
}

namespace {
// Stays at -1 until a mode is set, which lets a test tell "never set" from a mode of 0.
std::atomic<int32_t> gNetworkBrowserMode{-1};
std::atomic<int> gNetworkBrowserModeSets{0};
} // namespace

// Only a positive mode turns browsing on; 0 and negative values turn it off. The mode and the
// number of calls are kept for NetworkBrowserModeForTesting.
void SetNetworkBrowserMode(int32_t mode) {
    gNetworkBrowserMode = mode;
    gNetworkBrowserModeSets.fetch_add(1);
    SetNetworkBrowsing(mode > 0);
}

namespace ns {
std::pair<int32_t, int> NetworkBrowserModeForTesting() {
    return {gNetworkBrowserMode.load(), gNetworkBrowserModeSets.load()};
}
} // namespace ns

// ---------------------------------------------------------------------------------------------
// Folders

OSStatus NodeFindFolder(int16_t domain, OSType folderType, bool create, NodeRef* outFolder) {
    if (!outFolder) return kNodeParamErr;
    *outFolder = nullptr;
    // The hook is asked before the domain and type are looked at, so it can also answer for
    // combinations refused below.
    if (OSStatus answer = kNodeNoErr; HookAnswers(domain, folderType, &answer)) return answer;
    if (domain != 0 && domain != kNodeUserDomain) return kNodeNotFoundErr;
    const std::string path = FolderPath(folderType);
    if (path.empty()) return kNodeNotFoundErr;
    OSStatus status = kNodeNoErr;
    *outFolder = CopyNodeForPath(path, false, &status);
    // Creates only when the item is missing; another failure is reported as it is.
    if (!*outFolder && create && status == kNodeNotFoundErr) {
        // These folders are made for the user alone, the others readable by everybody, less what
        // the umask removes.
        const bool privateFolder = folderType == kNodeFolderTrash || folderType == kNodeFolderCaches ||
                                   folderType == kNodeFolderPreferences ||
                                   folderType == kNodeFolderApplicationSupport;
        if (!MakeFolders(path, privateFolder ? 0700 : 0755)) return StatusFromErrno(errno);
        // The trash needs two folders side by side: for ".../Trash/files" this makes
        // ".../Trash/info". Having it already is fine, so the result is not looked at.
        if (folderType == kNodeFolderTrash) mkdir((path.substr(0, path.rfind('/')) + "/info").c_str(), 0700);
        *outFolder = CopyNodeForPath(path, false, &status);
    }
    // The path may name something that is not a container, for example a regular file named in
    // user-dirs.dirs. The node is given back, so the caller has nothing to dispose of.
    if (*outFolder && !(KindFlags(*outFolder, kNodeIsContainer))) {
        DisposeNode(*outFolder);
        *outFolder = nullptr;
        return kNodeNotFolderErr;
    }
    return *outFolder ? kNodeNoErr : status;
}

OSStatus FSFindFolder(int16_t domain, OSType folderType, bool create, FSRef* outFolder) {
    if (!outFolder) return kNodeParamErr;
    *outFolder = FSRef{};
    NodeRef folder = nullptr;
    // Both values for the user's domain go through NodeFindFolder, which asks the hook itself and
    // is always passed domain 0. The hook is therefore asked directly only in the other branch.
    if (domain == 0 || domain == kNodeUserDomain) {
        if (OSStatus status = NodeFindFolder(0, folderType, create, &folder); status != kNodeNoErr) return status;
    } else {
        if (OSStatus answer = kNodeNoErr; HookAnswers(domain, folderType, &answer)) return answer;
        if (domain != kNodeLocalDomain && domain != kNodeSystemDomain) return kNodeNotFoundErr;
        const std::vector<std::string> dirs = DataDirs();
        std::vector<std::string> candidates;
        // The local domain has one candidate, the first data folder; the system domain has all the
        // later ones. With the default list that is /usr/local/share against /usr/share.
        if (domain == kNodeLocalDomain)
            candidates.push_back(DataDirFolder(dirs.front(), folderType));
        else
            for (size_t i = 1; i < dirs.size(); ++i)
                candidates.push_back(DataDirFolder(dirs[i], folderType));
        // No candidates arise when the list has a single entry and the system domain is asked for.
        // Testing the first for emptiness is enough, since the type alone decides whether a data
        // folder has such a subfolder.
        if (candidates.empty() || candidates.front().empty()) return kNodeNotFoundErr;
        std::string path;
        // The first folder that exists wins, in list order. If none does and `create` is set, only
        // the first candidate is made.
        for (const std::string& candidate : candidates)
            if (IsFolder(candidate)) {
                path = candidate;
                break;
            }
        if (path.empty()) {
            if (!create) return kNodeNotFoundErr;
            path = candidates.front();
            if (!MakeFolders(path, 0755)) return StatusFromErrno(errno);
        }
        OSStatus status = kNodeNoErr;
        folder = CopyNodeForPath(path, false, &status);
        if (!folder) return status;
    }
    // The record holds the path and not the node, so the node can be disposed of straight away.
    const OSStatus status = GetNodeAsFSRef(folder, outFolder);
    DisposeNode(folder);
    return status;
}

// Both arguments are ignored: the whole list is dropped, and the next DataDirs call reads the
// variable again.
OSStatus InvalidateFolderDescriptorCache(int16_t, OSType) {
    {
        std::lock_guard lock(gDataDirsMutex);
        gDataDirs.reset();
    }
    gFolderCacheInvalidations.fetch_add(1);
    return kNodeNoErr;
}

void ns::SetFindFolderHookForTesting(FindFolderHook hook) {
    gFindFolderHook.store(hook);
}

int ns::FolderCacheInvalidationsForTesting() {
    return gFolderCacheInvalidations.load();
}

// Answers the symbol of the place a URL leads to, or null for an ordinary item. Each place is
// looked up anew, so a folder the user has moved is recognised at its present path.
PXSymbol* NodeSymbolForURL(KFURLRef url) {
    if (!url) return nullptr;
    NodeRef node = NodeCopyFromURL(url, nullptr, 0);
    if (!node) return nullptr;
    static constexpr std::pair<OSType, PXWellKnownPlace> kPlaces[] = {
        {kNodeFolderHome, PXWellKnownPlace::kHome},           {kNodeFolderDesktop, PXWellKnownPlace::kDesktop},
        {kNodeFolderDocuments, PXWellKnownPlace::kDocuments}, {kNodeFolderDownloads, PXWellKnownPlace::kDownloads},
        {kNodeFolderMusic, PXWellKnownPlace::kMusic},         {kNodeFolderPictures, PXWellKnownPlace::kPictures},
        {kNodeFolderVideos, PXWellKnownPlace::kVideos},       {kNodeFolderTrash, PXWellKnownPlace::kTrash},
    };
    PXSymbol* symbol = nullptr;
    for (const auto& [type, place] : kPlaces) {
        const std::string path = FolderPath(type);
        if (path.empty()) continue;
        NodeRef folder = CopyNodeForPath(path, false, nullptr);
        // Nodes are compared by reference, not by path. `node` is not null here, so a place
        // without a folder cannot match, and the result is taken before the folder's reference is
        // given back.
        const bool same = folder == node;
        if (folder) DisposeNode(folder);
        if (same) {
            symbol = PXSymbolForWellKnownPlace(place);
            break;
        }
    }
    DisposeNode(node);
    return symbol;
}

OSStatus NodeFindStandardDirectory(uint32_t directory, uint32_t domainMask, bool create, NodeRef* outFolder) {
    if (!outFolder) return kNodeParamErr;
    *outFolder = nullptr;
    // Bit 0x10000 of the mask must be set; the other bits have no effect. The lookup that follows
    // is always in the user's domain.
    if (!(domainMask & 0x10000)) return kNodeNotFoundErr;
    OSType type = 0;
    switch (directory) {
    case 1:
        type = kNodeFolderApplications;
        break;
    case 5:
        type = kNodeFolderApplicationSupport;
        break;
    case 9:
        type = kNodeFolderDocuments;
        break;
    case 12:
        type = kNodeFolderDesktop;
        break;
    case 15:
        type = kNodeFolderDownloads;
        break;
    case 17:
        type = kNodeFolderVideos;
        break;
    case 18:
        type = kNodeFolderMusic;
        break;
    case 19:
        type = kNodeFolderPictures;
        break;
    case 103:
        type = kNodeFolderHome;
        break;
    default:
        return kNodeNotFoundErr;
    }
    return NodeFindFolder(0, type, create, outFolder);
}

// ---------------------------------------------------------------------------------------------
// Aliases

// Replicas: NSReplicas.cpp.

bool ns::IsLinkToFolder(NodeRef node, const StatData& data) {
    // `data` describes the link itself, so other items are ruled out without touching the disk.
    if (!S_ISLNK(data.mode) || !IsFileNode(node)) return false;
    OSStatus status = kNodeNoErr;
    DirFdRef dir = OpenParentDir(node, &status);
    if (!dir) return false;
    // The kernel follows the chain from the link's own folder (at most its limit of links).
    struct stat target {};
    return fstatat(dir->fd(), RawName(node).c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode);
}

namespace {

// The text a symbolic link holds, or nullopt with *status (kNodePropertyNotFoundErr when the
// node is not a link).
std::optional<std::string> ReadLinkText(NodeRef link, OSStatus* status) {
    // GetStat comes first so that an item which is not a link gets kNodePropertyNotFoundErr.
    // NodeCopyFromAlias depends on that status to recognise the end of a chain.
    StatData data;
    if ((*status = GetStat(link, data))) return std::nullopt;
    if (!S_ISLNK(data.mode)) {
        *status = kNodePropertyNotFoundErr;
        return std::nullopt;
    }
    DirFdRef dir = OpenParentDir(link, status);
    if (!dir) return std::nullopt;
    const std::string name = RawName(link);
    char target[4096];
    const ssize_t n = readlinkat(dir->fd(), name.c_str(), target, sizeof target);
    // readlinkat cuts a long target without saying so and adds no terminating zero. A full buffer
    // may therefore be a cut one and is refused, which leaves 4095 bytes as the longest target. An
    // empty target is refused too, so FollowLink can read the first byte.
    if (n <= 0 || size_t(n) >= sizeof target) {
        *status = n < 0 ? StatusFromErrno(errno) : kNodeNotFoundErr;
        return std::nullopt;
    }
    return std::string(target, size_t(n));
}

// The item a symbolic link names, one level (retained), or null with *status.
NodeRef FollowLink(NodeRef link, OSStatus* status) {
    std::optional<std::string> text = ReadLinkText(link, status);
    if (!text) return nullptr;
    std::string path = std::move(*text);
    // A relative target counts from the folder that holds the link: "../c" in /a/b gives
    // "/a/b/../c". A parent of "/" is turned into an empty string, so the path does not begin with
    // two slashes.
    if (path[0] != '/') {
        NodeRef parent = CopyParent(link);
        std::string base = AbsolutePath(parent);
        DisposeNode(parent);
        path = (base == "/" ? std::string() : base) + "/" + path;
    }
    return CopyNodeForPath(path, false, status);
}

} // namespace

namespace {

// Tests: the originals given to virtual nodes (SetVirtualOriginalForTesting), each key and value
// one reference. Immortal: tests may leave entries behind at exit.
std::mutex& VirtualOriginalsLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::unordered_map<NodeRef, NodeRef>& VirtualOriginals() {
    static auto* table = new std::unordered_map<NodeRef, NodeRef>;
    return *table;
}

// The original a test gave the virtual node (+1), or null.
NodeRef CopyVirtualOriginal(NodeRef node) {
    // The reference is taken while the lock is held; otherwise another thread could remove the
    // entry and dispose of the node between the lookup and the copy.
    std::lock_guard hold(VirtualOriginalsLock());
    const auto found = VirtualOriginals().find(node);
    return found == VirtualOriginals().end() ? nullptr : CopyNodeRef(found->second);
}

} // namespace

namespace ns {

// Replaces the original of a node; a null `original` only removes the entry. The table holds its
// own references to both nodes, so the caller keeps the ones it passed in.
void SetVirtualOriginalForTesting(NodeRef node, NodeRef original) {
    if (!node) return;
    NodeRef formerKey = nullptr, formerValue = nullptr;
    {
        std::lock_guard hold(VirtualOriginalsLock());
        auto& table = VirtualOriginals();
        const auto found = table.find(node);
        if (found != table.end()) {
            formerKey = found->first;
            formerValue = found->second;
            // The old entry must go first, since emplace leaves an existing key's value as it is.
            table.erase(found);
        }
        if (original) table.emplace(CopyNodeRef(node), CopyNodeRef(original));
    }
    // Disposed of outside the lock, so whatever letting go of a node sets off does not run while
    // the table is locked.
    DisposeNode(formerKey);
    DisposeNode(formerValue);
}

void ClearVirtualOriginalsForTesting() {
    std::unordered_map<NodeRef, NodeRef> taken;
    {
        std::lock_guard hold(VirtualOriginalsLock());
        // Swapping empties the table in one step under the lock, and the references are then given
        // back without it.
        taken.swap(VirtualOriginals());
    }
    for (const auto& [key, value] : taken) {
        DisposeNode(key);
        DisposeNode(value);
    }
}

} // namespace ns

// Goes one level only: for a link to another link it answers the second link, where
// NodeCopyFromAlias goes on to the end. A virtual node has an original only if a test gave it one.
OSStatus NodeGetOriginal(NodeRef node, uint32_t, NodeRef* outOriginal) {
    if (!outOriginal) return kNodeParamErr;
    *outOriginal = nullptr;
    if (!node) return kNodeInvalidNodeErr;
    // A hit stands for its item.
    if (node->hasMark(kMarkHit, std::memory_order_acquire)) {
        *outOriginal = CopyNodeRef(ReplicaOriginal(node));
        return kNodeNoErr;
    }
    if (node->fType == NodeType::kVirtual) {
        *outOriginal = CopyVirtualOriginal(node);
        return *outOriginal ? kNodeNoErr : kNodePropertyNotFoundErr;
    }
    if (!IsFileNode(node)) return kNodePropertyNotFoundErr;
    OSStatus status = kNodeNoErr;
    *outOriginal = FollowLink(node, &status);
    return status;
}

// Follows an alias to its final target. The special kinds come first, and the chain of symbolic
// links is walked only for a file node that none of them claimed.
OSStatus NodeCopyFromAlias(NodeRef node, bool, bool, NodeRef* outTarget, NodeRequestRef request,
                           NodeRequestOptions options) {
    if (!outTarget) return kNodeParamErr;
    *outTarget = nullptr;
    if (!node) return kNodeInvalidNodeErr;
    // A query node leads to its hits container, a hit to its item.
    if (node->fType == NodeType::kVirtual) {
        // A virtual node without a hits container is not refused yet; it falls through to the
        // special answers below.
        if ((*outTarget = CopyQueryContainer(node))) return kNodeNoErr;
    } else if (node->hasMark(kMarkHit, std::memory_order_acquire)) {
        *outTarget = CopyNodeRef(ReplicaOriginal(node));
        return kNodeNoErr;
    }
    // Each of these three says whether the node is its business and, if so, gives the status to
    // return. The first to claim the node ends the search, so their order matters.
    if (OSStatus slow; AnswerSlowAlias(node, request, options, outTarget, &slow)) return slow;
    if (OSStatus share; AnswerNetworkAlias(node, request, options, outTarget, &share)) return share;
    if (OSStatus item; AnswerSidebarAlias(node, outTarget, &item)) return item;
    if (!IsFileNode(node)) return kNodePropertyNotFoundErr;
    OSStatus status = kNodeNoErr;
    // A reference of its own, so the loop can dispose of `current` in the same way at each step
    // without touching the caller's node.
    NodeRef current = CopyNodeRef(node);
    // Bounds the walk: two links that name each other would go round for ever, and instead end
    // after 40 steps with kNodeNotFoundErr.
    for (int hops = 0; hops < 40; ++hops) {
        NodeRef next = FollowLink(current, &status);
        if (!next) {
            // "Not a link" means success once at least one link has been followed, and `current`
            // is then the target. On the first round it means the node was no alias, and the
            // status goes to the caller. A broken link gives another status and fails as well.
            if (status == kNodePropertyNotFoundErr && current != node) {
                *outTarget = current; // the end of the chain
                return kNodeNoErr;
            }
            DisposeNode(current);
            return status;
        }
        DisposeNode(current);
        current = next;
    }
    DisposeNode(current);
    return kNodeNotFoundErr;
}

OSStatus NodeCopySymLinkText(NodeRef node, KFStringRef* outText) {
    if (!outText) return kNodeParamErr;
    *outText = nullptr;
    if (!node) return kNodeInvalidNodeErr;
    if (!IsFileNode(node)) return kNodePropertyNotFoundErr;
    OSStatus status = kNodeNoErr;
    const std::optional<std::string> text = ReadLinkText(node, &status);
    if (!text) return status;
    *outText = QOString::newWithUTF8(text->data(), text->size());
    return *outText ? kNodeNoErr : kNodeBadNameErr;
}

OSStatus NodeFollowAlias(NodeRef node, uint32_t, NodeRef* outTarget) {
    return NodeCopyFromAlias(node, false, true, outTarget, nullptr, 0);
}

// The alias is simply the bytes of the item's URL text, so it names a place and does not follow
// the item when it is moved. A null node is refused by GetNodeAsURL.
OSStatus NodeCopyAliasHandle(NodeRef node, KFDataRef* outAlias, NodeRequestRef, NodeRequestOptions) {
    if (!outAlias) return kNodeParamErr;
    *outAlias = nullptr;
    KFURLRef url = nullptr;
    if (OSStatus s = GetNodeAsURL(node, &url)) return s;
    const std::string text = url->absoluteString()->utf8();
    *outAlias = QOData::newWithBytes(text.data(), text.size());
    return kNodeNoErr;
}

// ---------------------------------------------------------------------------------------------
// URLs and paths

namespace {

// Percent-encodes a path's bytes for a file URL: unreserved characters, sub-delimiters, ":", "@"
// and "/" stay; every other byte is escaped.
std::string EncodePath(const std::string& bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() + 16);
    // The bytes are read as unsigned because the high half indexes the digit table; a negative
    // value would point outside it. A space becomes "%20" and a "%" becomes "%25", so decoding
    // gives back the same bytes.
    for (unsigned char c : bytes) {
        if (isalnum(c) || strchr("-._~!$&'()*+,;=:@/", c)) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

} // namespace

OSStatus GetNodeAsURL(NodeRef node, KFURLRef* outURL) {
    if (!outURL) return kNodeParamErr;
    *outURL = nullptr;
    if (!node) return kNodeInvalidNodeErr;
    if (!IsFileNode(node)) return kNodePropertyNotFoundErr;
    std::string path = AbsolutePath(node);
    const bool isDir = KindFlags(node, kNodeIsContainer) != 0;
    if (isDir && path.back() != '/') path += '/';
    const std::string url = "file://" + EncodePath(path);
    QOString* text = QOString::newWithUTF8(url.data(), url.size());
    if (!text) return kNodeIOErr;
    *outURL = QOURL::URLWithString(text);
    text->release();
    return *outURL ? kNodeNoErr : kNodeIOErr;
}

OSStatus NodeCopyPathName(NodeRef node, uint32_t, bool, KFStringRef* outPath) {
    if (!outPath) return kNodeParamErr;
    *outPath = nullptr;
    if (!node) return kNodeInvalidNodeErr;
    if (!IsFileNode(node)) return kNodePropertyNotFoundErr;
    // The climb below stops at the root without recording it, so the root itself would come out as
    // empty text.
    if (node == Boot()) {
        *outPath = QOString::newWithUTF8("/", 1);
        return kNodeNoErr;
    }
    // Each component in its escaped form, so the text leads back to the same bytes.
    std::vector<NodeRef> chain;
    // Collects the node and its parents from the bottom up, each with a reference given back after
    // the text is built. A parent that is not a file node ends the climb and does not become part
    // of the path.
    for (NodeRef n = CopyNodeRef(node); n && n != Boot();) {
        chain.push_back(n);
        n = CopyParent(n);
        if (n && n->fType != NodeType::kFile) {
            DisposeNode(n);
            break;
        }
    }
    std::u16string text;
    // Walked in reverse because the chain starts at the item: c, b, a gives "/a/b/c".
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        QOString* name = CopyName(*it);
        text += u'/';
        text.append(name->characters(), name->length());
        name->release();
    }
    for (NodeRef n : chain)
        DisposeNode(n);
    *outPath = QOString::newWithU16String(std::move(text));
    return kNodeNoErr;
}

// ---------------------------------------------------------------------------------------------
// Descriptors and file-system records

namespace {

// Marks records written by GetNodeAsFSRef; GetFSRefAsNode refuses a record that does not begin
// with it.
constexpr uint32_t kFSRefMagic = 'rvfs';

} // namespace

// Takes two kinds of descriptor, a file URL and a file-system record, and refuses others with
// kNodeParamErr.
OSStatus GetAEDescAsNode(const MEDesc* desc, NodeRef* outNode) {
    if (!outNode) return kNodeParamErr;
    *outNode = nullptr;
    if (!desc) return kNodeParamErr;
    if (desc->descriptorType == kMETypeFileURL) {
        std::string text(MEGetDescDataSize(desc), '\0');
        MEGetDescData(desc, text.data(), text.size());
        QOString* s = QOString::newWithUTF8(text.data(), text.size());
        QOURL* url = s ? QOURL::URLWithString(s) : nullptr;
        if (s) s->release();
        *outNode = NodeCopyFromURL(url, nullptr, 0);
        return *outNode ? kNodeNoErr : kNodeNotFoundErr;
    }
    // The size must match exactly, so that the copy fills the whole record before GetFSRefAsNode
    // reads its fields.
    if (desc->descriptorType == kMETypeFSRef && MEGetDescDataSize(desc) == sizeof(FSRef)) {
        FSRef ref;
        MEGetDescData(desc, &ref, sizeof ref);
        return GetFSRefAsNode(&ref, outNode);
    }
    return kNodeParamErr;
}

OSStatus GetNodeAsAEDesc(NodeRef node, MEDesc* outDesc) {
    if (!outDesc) return kNodeParamErr;
    // Initialised before the first step that can fail, so the caller finds a valid empty
    // descriptor after an error too.
    MEInitializeDesc(outDesc);
    KFURLRef url = nullptr;
    if (OSStatus s = GetNodeAsURL(node, &url)) return s;
    const std::string text = url->absoluteString()->utf8();
    return MECreateFileURLDesc(text.data(), text.size(), outDesc);
}

// The record holds the item's path when it fits (a tag, the length, the bytes), and is read back
// by looking the path up again.
OSStatus GetNodeAsFSRef(NodeRef node, FSRef* outRef) {
    if (!outRef) return kNodeParamErr;
    *outRef = FSRef{};
    if (!node) return kNodeInvalidNodeErr;
    if (!IsFileNode(node)) return kNodeParamErr;
    const std::string path = AbsolutePath(node);
    // Six bytes go to the four-byte tag and the two-byte length. The path "/usr" takes 10 bytes in
    // all; a path that does not fit is refused, not cut, since a cut path could name another item.
    if (path.size() > sizeof outRef->hidden - 6) return kNodeBufferTooSmallErr;
    std::memcpy(outRef->hidden, &kFSRefMagic, 4);
    const uint16_t length = uint16_t(path.size());
    std::memcpy(outRef->hidden + 4, &length, 2);
    std::memcpy(outRef->hidden + 6, path.data(), path.size());
    return kNodeNoErr;
}

OSStatus GetFSRefAsNode(const FSRef* ref, NodeRef* outNode) {
    if (!outNode) return kNodeParamErr;
    *outNode = nullptr;
    if (!ref) return kNodeParamErr;
    uint32_t magic;
    uint16_t length;
    std::memcpy(&magic, ref->hidden, 4);
    std::memcpy(&length, ref->hidden + 4, 2);
    // The length comes from the record, which may have arrived in a descriptor, so it is checked
    // against the space before any path bytes are read.
    if (magic != kFSRefMagic || length > sizeof ref->hidden - 6) return kNodeParamErr;
    OSStatus status = kNodeNoErr;
    *outNode =
        CopyNodeForPath(std::string(reinterpret_cast<const char*>(ref->hidden + 6), length), false, &status);
    return status;
}

// ---------------------------------------------------------------------------------------------
// Synchronisation and use

namespace {

// NodeSync's look at the node; with `relistKept`, a folder whose listing is kept is read again
// also when nobody is registered for its children.
OSStatus SyncNode(NodeRef node, bool relistKept) {
    if (!node) return kNodeInvalidNodeErr;
    // Only file nodes have something on disk to compare with; for the others there is nothing to
    // do, and that is a success.
    if (!IsFileNode(node)) return kNodeNoErr;
    ForgetFolderSizes(node);
    if (FolderState* f = FindFolderState(node)) {
        std::lock_guard lock(f->lock);
        f->hiddenCheckedAt = -1;
    }
    StatData before, after;
    OSStatus status = RefreshStat(node, &after, StatStore::kReporter, &before);
    // When a change is waiting to be reported, its values take the place of the earlier ones, so
    // the comparison below covers that change together with the one just found.
    if (std::optional<StatData> unreported = TakeUnreportedChange(node)) before = *unreported;
    // The item is gone. Its own watchers and those of its parent are told separately, and the
    // status is still returned so that the caller knows too.
    if (status == kNodeNotFoundErr) {
        NodeRef parent = CopyParent(node);
        PostEvent(kNodeEventDeleted, node, parent, node, 0, 0, false);
        if (parent) PostEvent(kNodeEventChildDeleted, parent, parent, node, 0, 0, false);
        DisposeNode(parent);
        TickleQueues();
        return status;
    }
    if (status) return status;
    // Without valid earlier values there is nothing to compare with, so a first look reports no
    // change.
    if (before.valid && !before.sameContent(after)) PostStatChange(node, nullptr, before, after);
    // Reading a folder again costs a full listing, so it is done only if somebody is registered
    // for the children, or if the caller asked for kept listings and this folder has one.
    if (S_ISDIR(after.mode) &&
        (HasRegistrations(node, kNodeNotifyChildren) || (relistKept && ListingKept(node))))
        RelistAndReport(node);
    return kNodeNoErr;
}

} // namespace

OSStatus NodeSync(NodeRef node) {
    return SyncNode(node, false);
}

OSStatus NodeSynchronize(NodeRef node, NodeRequestRef, NodeRequestOptions) {
    // A folder kept current since its last blocking sync answers at once; any other node is looked
    // at again, a folder with the listing kept of it.
    const OSStatus status = KeepSyncedFolderCurrent(node) ? kNodeNoErr : SyncNode(node, true);
    // Posted after a failure as well, with the status inside, so whoever waits for the end of the
    // sync hears of it either way.
    if (node) PostEvent(kNodeEventSyncCompleted, node, node, node, 0, status);
    return status;
}

OSStatus NodeMarkAsUsed(NodeRef node) {
    if (!node) return kNodeInvalidNodeErr;
    // The time is set by name through the parent folder, which is why the root is refused.
    if (!IsFileNode(node) || node == Boot()) return kNodeParamErr;
    OSStatus status = kNodeNoErr;
    DirFdRef dir = OpenParentDir(node, &status);
    if (!dir) return status;
    const std::string name = RawName(node);
    // The first entry is the access time, set to now; the second leaves the modification time as
    // it is, so the item does not look edited.
    const timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
    {
        // Covers just the call that touches the disk and ends before the change is posted. On
        // failure the status is worked out from errno before this object is destroyed.
        StOwnChange change(node);
        // With this flag a symbolic link is marked itself, not the item it leads to.
        if (utimensat(dir->fd(), name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
            return StatusFromErrno(errno);
    }
    PostChange(node, kNodePropertyLastUsedDate);
    return kNodeNoErr;
}

// ---------------------------------------------------------------------------------------------
// New folders

OSStatus NodeCreateNewFolder(NodeRef parent, KFStringRef name, NodeRequestRef, NodePropertyListRef properties,
                             NodeRef* outFolder) {
    if (outFolder) *outFolder = nullptr;
    if (!parent) return kNodeInvalidNodeErr;
    if (!IsFileNode(parent)) return kNodeNotFolderErr;
    std::string bytes;
    if (OSStatus s = ValidNewName(name, bytes)) return s;
    OSStatus status = kNodeNoErr;
    DirFdRef dir = OpenDir(parent, &status);
    if (!dir) return status;
    const std::string parentPath = AbsolutePath(parent);
    // The note and the start of the arrival come before mkdirat, as in ClipLocCreateFile, so both
    // are in place once the folder can be seen.
    NoteOwnChange(parentPath + (parentPath.size() > 1 ? "/" : "") + bytes);
    const uint64_t arrival = BeginOwnArrival(parent, bytes);
    // A taken name fails here with EEXIST; no other name is tried. The umask narrows the mode.
    if (mkdirat(dir->fd(), bytes.c_str(), 0777) != 0) {
        const int error = errno;
        EndOwnArrival(parent, bytes, arrival, false);
        return StatusFromErrno(error);
    }
    NodeRef folder = CopyChildForBytes(parent, bytes, &status);
    // Marked before the arrival ends, so the mark is already in place when it is over.
    if (folder)
        folder->setMark(kMarkAnnounced, HasRegistrations(parent, kNodeNotifyChildren | kNodeNotifyNode));
    // Ended as a success even if no node could be made, because the folder does exist on disk.
    EndOwnArrival(parent, bytes, arrival, true);
    if (!folder) return status;
    if (properties) NodeSetPropertyList(folder, properties);
    ListingAdd(parent, folder);
    PostEvent(kNodeEventChildAdded, parent, parent, folder, 0);
    if (outFolder)
        *outFolder = folder;
    else
        DisposeNode(folder);
    return kNodeNoErr;
}

// ---------------------------------------------------------------------------------------------
// Requests and tasks

struct OpaqueNodeRequest {
    uint32_t options = 0;
    NodeTaskRef task = nullptr; // owned: the task the request started, if any
};

struct OpaqueNodeTask {
    // A new task starts with one reference, which belongs to whoever called NewTask.
    std::atomic<int32_t> refs{1};
};

namespace ns {

NodeTaskRef NewTask() {
    return new OpaqueNodeTask;
}

// Takes over the caller's reference in every case: it is stored in the request, or given back at
// once when there is no request to hold it.
void SetRequestTask(NodeRequestRef request, NodeTaskRef task) {
    if (!request) {
        NodeDisposeTask(task);
        return;
    }
    // The new task is in place before the former one is let go; a null former task is fine.
    NodeDisposeTask(std::exchange(request->task, task));
}

} // namespace ns

NodeRequestRef NodeCreateNewRequest(uint32_t options) {
    auto* r = new OpaqueNodeRequest;
    r->options = options;
    return r;
}

void NodeDisposeRequest(NodeRequestRef request) {
    // Only the request's own reference is given back. A task somebody retained lives on after the
    // request.
    if (request) NodeDisposeTask(request->task);
    delete request;
}

NodeTaskRef NodeRequestGetTask(NodeRequestRef request) {
    // Every read this layer answers later reports by events, without a task; only a slow alias
    // (a test stand-in) starts one.
    return request ? request->task : nullptr;
}

NodeTaskRef NodeRetainTask(NodeTaskRef task) {
    if (task) task->refs.fetch_add(1);
    return task;
}

void NodeDisposeTask(NodeTaskRef task) {
    // fetch_sub answers the count before the subtraction, so 1 means this was the last reference
    // and only that caller deletes.
    if (task && task->refs.fetch_sub(1) == 1) delete task;
}

// ---------------------------------------------------------------------------------------------
// Names of users and groups

OSStatus NodeCopyUserOrGroupIDToName(NodeRef, uint32_t kind, int32_t id, KFStringRef* outName) {
    if (!outName) return kNodeParamErr;
    *outName = nullptr;
    // The names found below point into this buffer, so it has to live until the string object is
    // made from them at the end.
    std::vector<char> buffer(16384);
    const char* name = nullptr;
    // Kind 2 asks for a group; every other value asks for a user. A failed lookup and an unknown
    // id give the same kNodePropertyNotFoundErr.
    if (kind == 2) {
        group g, *found = nullptr;
        if (getgrgid_r(gid_t(id), &g, buffer.data(), buffer.size(), &found) == 0 && found) name = g.gr_name;
    } else {
        passwd p, *found = nullptr;
        if (getpwuid_r(uid_t(id), &p, buffer.data(), buffer.size(), &found) == 0 && found) name = p.pw_name;
    }
    if (!name) return kNodePropertyNotFoundErr;
    *outName = QOString::newWithUTF8String(name);
    return *outName ? kNodeNoErr : kNodePropertyNotFoundErr;
}

// ---------------------------------------------------------------------------------------------
// The object form

QO_DEFINE_CLASS(RVNode, QOObject)
QO_END_CLASS

RVNode* RVNode::nodeFromNodeRef(NodeRef node) {
    // The object is returned autoreleased, so the caller must retain it to keep it. A null node
    // gives no object.
    if (!node) return nullptr;
    RVNode* object = (new RVNode)->initWithNodeRef(node);
    return static_cast<RVNode*>(object->autorelease());
}

RVNode* RVNode::initWithNodeRef(NodeRef node) {
    // Balanced by the DisposeNode of the destructor.
    fNode = CopyNodeRef(node);
    return this;
}

RVNode::~RVNode() {
    DisposeNode(fNode);
}

bool RVNode::isEqual(const QOObject* other) const {
    // Two objects are equal when they hold the same node, whatever its name or path.
    if (!other || !other->isKindOfClass(RVNode::Class())) return false;
    return static_cast<const RVNode*>(other)->fNode == fNode;
}

size_t RVNodeHashOfNodeRef(NodeRef node) {
    // Drops the low four bits, which tend to be alike in heap addresses: 0x1230 gives 0x123. Equal
    // nodes have equal addresses, so this agrees with isEqual.
    return reinterpret_cast<uintptr_t>(node) >> 4;
}

// Shares the function above, so a bare node reference and the object around it hash alike.
size_t RVNode::hash() const {
    return RVNodeHashOfNodeRef(fNode);
}
