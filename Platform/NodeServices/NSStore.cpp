// Stored properties: what the file system cannot hold natively is kept in extended attributes
// of the item (user.rovan.*, and the freedesktop user.xdg.* names other programs read), or, where
// the file system refuses them (no user attributes, read-only, another user's item), in a
// per-user SQLite database under $XDG_DATA_HOME/rovan/, whose rows name their item by its path
// and its identity (inode number and birth time).
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NSSidebarStores.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOLog.h"
#include "Platform/Object/QOPropertyList.h"
#include "Platform/Object/QOString.h"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ns {

namespace {

// The pseudo code of the freedesktop tag-name list (kept beside 'ftat').
constexpr OSType kXDGTagsCode = 'xtag';

struct StoredCode {
    OSType code;
    const char* attribute;
};
const StoredCode kStoredCodes[] = {
    {kNodePropertyTags, "user.rovan.tags"},           {kXDGTagsCode, "user.xdg.tags"},
    {kNodePropertyComment, "user.xdg.comment"},       {kNodePropertyOriginURL, "user.xdg.origin.url"},
    {kNodePropertyLabel, "user.rovan.label"},         {kNodePropertyExtensionHidden, "user.rovan.hext"},
    {kNodePropertyFolderSettings, "user.rovan.fdsc"}, {kNodePropertyIconViewVisible, "user.rovan.ivsb"},
    {kNodePropertyIconPosition, "user.rovan.iloc"},   {kNodePropertyCloudIconPosition, "user.rovan.lloc"},
};

const char* AttributeName(OSType code) {
    for (const StoredCode& s : kStoredCodes)
        if (s.code == code) return s.attribute;
    return nullptr;
}

std::atomic<bool> gXattrsRefused{false};

// Errors after which a value is read from, or written to, the database instead.
bool ReadRefused(int error) {
    return error == ENOTSUP || error == EPERM || error == EACCES;
}
bool WriteRefused(int error) {
    return ReadRefused(error) || error == EROFS || error == ENOSPC || error == E2BIG || error == EDQUOT ||
           error == ERANGE;
}

// A descriptor (O_PATH) of the item itself, and the /proc path through which the attribute
// calls reach it without following a symbolic link.
struct ItemHandle {
    int fd = -1;
    char path[64] = {};
    ~ItemHandle() {
        if (fd >= 0) close(fd);
    }
};

int OpenItem(NodeRef node, ItemHandle& h) {
    if (node == Boot()) {
        h.fd = open("/", O_PATH | O_CLOEXEC);
    } else {
        OSStatus status;
        DirFdRef dir = OpenParentDir(node, &status);
        if (!dir) return ENOENT;
        const std::string name = RawName(node);
        h.fd = openat(dir->fd(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    }
    if (h.fd < 0) return errno;
    snprintf(h.path, sizeof h.path, "/proc/self/fd/%d", h.fd);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The database

struct Database {
    std::mutex lock;
    sqlite3* db = nullptr;
    std::string openedPath;
};

Database& TheDatabase() {
    static Database* d = new Database;
    return *d;
}

// Whether the store of one path may hold rows: counted once when first asked, set by a write.
// Asked for every item a tag or label query walks, so it has a lock of its own; whoever also
// holds the database's lock takes that one first.
struct StoreRows {
    std::mutex lock;
    std::string path;
    bool known = false;
    bool rows = false;
};

StoreRows& TheStoreRows() {
    static StoreRows* r = new StoreRows;
    return *r;
}

// Under the database's lock: the store opened at `path` holds a row now.
void NoteStoredRow(const std::string& path) {
    StoreRows& r = TheStoreRows();
    std::lock_guard lock(r.lock);
    r.path = path;
    r.known = true;
    r.rows = true;
}

sqlite3* OpenLocked(Database& d, bool create);

bool StoreMayHoldRows() {
    const std::string path = StorePath();
    StoreRows& r = TheStoreRows();
    {
        std::lock_guard lock(r.lock);
        if (r.known && r.path == path) return r.rows;
    }
    Database& d = TheDatabase();
    std::lock_guard dbLock(d.lock);
    bool rows = false;
    if (sqlite3* db = OpenLocked(d, false)) {
        sqlite3_stmt* st = nullptr;
        // A store that cannot be read is taken to hold rows: the reads say what it holds.
        rows = sqlite3_prepare_v2(db, "SELECT 1 FROM properties LIMIT 1", -1, &st, nullptr) != SQLITE_OK ||
               sqlite3_step(st) != SQLITE_DONE;
        sqlite3_finalize(st);
    }
    std::lock_guard lock(r.lock);
    r.path = path;
    r.known = true;
    r.rows = rows;
    return rows;
}

QOLogRef StoreLog() {
    static QOLogRef const sLog = QOLogCreate("com.meridane.RovanKit", "NodeServices");
    return sLog;
}

// The user's home folder from the password database ("" when it has none).
std::string HomeFromPasswordDatabase() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry;
    passwd* found = nullptr;
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (!found || !entry.pw_dir || entry.pw_dir[0] != '/') return {};
    std::string home = entry.pw_dir;
    while (!home.empty() && home.back() == '/')
        home.pop_back();
    return home.empty() ? "/" : home;
}

// $XDG_DATA_HOME, else the home folder's .local/share: the home of the environment, else the one
// of the password database ("" when there is none at all).
std::string DataHome() {
    if (const char* d = getenv("XDG_DATA_HOME"); d && *d == '/') return d;
    if (const char* h = getenv("HOME"); h && *h) return std::string(h) + "/.local/share";
    const std::string home = HomeFromPasswordDatabase();
    if (home.empty()) return {};
    return (home == "/" ? "" : home) + "/.local/share";
}

// Why the folder of the store file cannot hold the user's store (empty when it can): it must be a
// folder of the user's own, not one another user made first (a shared temporary folder).
std::string RefusedFolder(const std::string& folder) {
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0) return {};
    if (!S_ISDIR(st.st_mode)) return "it is not a folder";
    if (st.st_uid != geteuid()) return "it belongs to another user";
    return {};
}

// Whether the table has the column of its items' birth times.
bool HasBirthColumn(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA table_info(properties)", -1, &st, nullptr) != SQLITE_OK) return false;
    bool found = false;
    while (!found && sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* name = sqlite3_column_text(st, 1);
        found = name && std::strcmp(reinterpret_cast<const char*>(name), "birth") == 0;
    }
    sqlite3_finalize(st);
    return found;
}

// The table, made when missing. A table of the earlier form (rows by path and inode number alone)
// gets the birth-time column, null in its rows until a read finds their item.
bool PrepareSchema(sqlite3* db) {
    const char* schema =
        "CREATE TABLE IF NOT EXISTS properties (path BLOB NOT NULL, code INTEGER NOT NULL, "
        "ino INTEGER NOT NULL, value BLOB NOT NULL, birth INTEGER, PRIMARY KEY (path, code))";
    if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    if (HasBirthColumn(db)) return true;
    // Another process may add it at the same time.
    sqlite3_exec(db, "ALTER TABLE properties ADD COLUMN birth INTEGER", nullptr, nullptr, nullptr);
    return HasBirthColumn(db);
}

// Opens the database (under the lock); `create` makes the file when it is missing. Where the user
// has no home, or the store's folder is not the user's own, the store is kept in memory and not
// saved (said once in the log, each time it is opened so).
sqlite3* OpenLocked(Database& d, bool create) {
    const std::string path = StorePath();
    if (d.db && d.openedPath == path) return d.db;
    if (d.db) {
        sqlite3_close(d.db);
        d.db = nullptr;
    }
    std::string refusal;
    const std::string dir = path.empty() ? std::string() : path.substr(0, path.rfind('/'));
    if (path.empty()) {
        if (!create) return nullptr;
        refusal = "the user has no home folder";
    } else {
        if (!create && access(path.c_str(), F_OK) != 0) return nullptr;
        mkdir(DataHome().c_str(), 0700);
        mkdir(dir.c_str(), 0700);
        if (std::string why = RefusedFolder(dir); !why.empty())
            refusal = "the folder " + dir + " is not used for it: " + why;
    }
    if (!refusal.empty())
        QOLogError(StoreLog(),
                   "The per-user store of node properties is kept in memory, not saved: " + refusal);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(refusal.empty() ? path.c_str() : ":memory:", &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 2000);
    if (!PrepareSchema(db)) {
        sqlite3_close(db);
        return nullptr;
    }
    d.db = db;
    d.openedPath = path;
    return db;
}

// A prepared statement, finalised when it ends.
struct Statement {
    sqlite3_stmt* s = nullptr;
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    ~Statement() { sqlite3_finalize(s); }
    explicit operator bool() const { return s != nullptr; }
};

// What a row of the store names its item by, besides its path.
struct Identity {
    uint64_t ino = 0;
    uint64_t birth = 0; // ns; 0 where the file system keeps no birth times
};

Identity IdentityOf(const StatData& data) {
    return {data.ino, data.birth()};
}

OSStatus DatabaseRead(const std::string& path, const Identity& item, OSType code, std::string& out) {
    Database& d = TheDatabase();
    std::lock_guard lock(d.lock);
    sqlite3* db = OpenLocked(d, false);
    if (!db) return kNodePropertyNotFoundErr;
    Statement st(db, "SELECT value, ino, birth FROM properties WHERE path = ?1 AND code = ?2");
    if (!st) return kNodeIOErr;
    sqlite3_bind_blob(st.s, 1, path.data(), int(path.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st.s, 2, code);
    if (sqlite3_step(st.s) != SQLITE_ROW) return kNodePropertyNotFoundErr;
    // A value stored for an earlier item of the same path is not this item's, even when the file
    // system gave the earlier item's inode number to this one.
    if (uint64_t(sqlite3_column_int64(st.s, 1)) != item.ino) return kNodePropertyNotFoundErr;
    const bool earlierForm = sqlite3_column_type(st.s, 2) == SQLITE_NULL;
    const uint64_t birth = uint64_t(sqlite3_column_int64(st.s, 2));
    if (!earlierForm && birth && item.birth && birth != item.birth) return kNodePropertyNotFoundErr;
    const void* bytes = sqlite3_column_blob(st.s, 0);
    out.assign(static_cast<const char*>(bytes), size_t(sqlite3_column_bytes(st.s, 0)));
    sqlite3_reset(st.s);
    if (earlierForm) {
        // A row of the earlier form, found with its item: it takes the item's birth time, with the
        // other rows of the earlier form of that item.
        Statement claim(db,
                        "UPDATE properties SET birth = ?3 WHERE path = ?1 AND ino = ?2 AND birth IS NULL");
        if (claim) {
            sqlite3_bind_blob(claim.s, 1, path.data(), int(path.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(claim.s, 2, int64_t(item.ino));
            sqlite3_bind_int64(claim.s, 3, int64_t(item.birth));
            sqlite3_step(claim.s);
        }
    }
    return kNodeNoErr;
}

// `changed` (when given) says whether a row was written or removed.
OSStatus DatabaseWrite(const std::string& path, const Identity& item, OSType code, const std::string* value,
                       bool* changed = nullptr) {
    if (changed) *changed = false;
    Database& d = TheDatabase();
    std::lock_guard lock(d.lock);
    sqlite3* db = OpenLocked(d, value != nullptr);
    if (!db) return value ? kNodeIOErr : kNodeNoErr;
    if (value) {
        Statement st(db, "INSERT OR REPLACE INTO properties (path, code, ino, birth, value) "
                         "VALUES (?1, ?2, ?3, ?4, ?5)");
        if (!st) return kNodeIOErr;
        sqlite3_bind_blob(st.s, 1, path.data(), int(path.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(st.s, 2, code);
        sqlite3_bind_int64(st.s, 3, int64_t(item.ino));
        sqlite3_bind_int64(st.s, 4, int64_t(item.birth));
        sqlite3_bind_blob(st.s, 5, value->data(), int(value->size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st.s) != SQLITE_DONE) return kNodeIOErr;
        NoteStoredRow(d.openedPath);
        if (changed) *changed = true;
        return kNodeNoErr;
    }
    Statement st(db, "DELETE FROM properties WHERE path = ?1 AND code = ?2");
    if (!st) return kNodeIOErr;
    sqlite3_bind_blob(st.s, 1, path.data(), int(path.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st.s, 2, code);
    if (sqlite3_step(st.s) != SQLITE_DONE) return kNodeIOErr;
    if (changed) *changed = sqlite3_changes(db) > 0;
    return kNodeNoErr;
}

// Codes whose changes event streams report: what a query of tags or labels reads.
bool StreamsReportCode(OSType code) {
    return code == kNodePropertyTags || code == kXDGTagsCode || code == kNodePropertyLabel;
}

} // namespace

std::string StorePath() {
    const std::string home = DataHome();
    return home.empty() ? std::string() : home + "/rovan/node-properties.sqlite3";
}

std::string LayerDataFolder() {
    const std::string home = DataHome();
    if (home.empty()) return {};
    const std::string dir = home + "/rovan";
    mkdir(home.c_str(), 0700);
    mkdir(dir.c_str(), 0700);
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0 || !RefusedFolder(dir).empty()) return {};
    return dir;
}

void CloseStore() {
    Database& d = TheDatabase();
    std::lock_guard lock(d.lock);
    if (d.db) sqlite3_close(d.db);
    d.db = nullptr;
    d.openedPath.clear();
    StoreRows& r = TheStoreRows();
    std::lock_guard rowsLock(r.lock);
    r.known = false;
}

void SetXattrsRefusedForTesting(bool refused) {
    gXattrsRefused = refused;
}

bool XattrsRefused() {
    return gXattrsRefused;
}

OSType StoredCodeOfAttribute(std::string_view attribute) {
    for (const StoredCode& s : kStoredCodes)
        if (attribute == s.attribute) return s.code;
    return 0;
}

bool IsStoredCode(OSType code) {
    return AttributeName(code) != nullptr;
}

bool StoreMayHoldValue(const char* path, OSType code) {
    const char* attribute = AttributeName(code);
    if (!attribute) return false;
    if (!gXattrsRefused) {
        // Tags are read from both tag attributes (ReadTags).
        for (const char* name :
             {attribute, code == kNodePropertyTags ? AttributeName(kXDGTagsCode) : nullptr}) {
            if (!name) continue;
            errno = 0;
            if (lgetxattr(path, name, nullptr, 0) >= 0) return true;
            // Any other failure is the reading's to answer.
            if (errno != ENODATA && !ReadRefused(errno)) return true;
        }
    }
    // No attribute holds it: only the database can.
    return StoreMayHoldRows();
}

OSStatus StoreRead(NodeRef node, OSType code, std::string& out) {
    const char* attribute = AttributeName(code);
    if (!attribute || !IsFileNode(node)) return kNodePropertyNotFoundErr;
    StatData data;
    OSStatus status = GetStat(node, data, true);
    if (status != kNodeNoErr) return status;
    if (!gXattrsRefused) {
        ItemHandle h;
        if (int e = OpenItem(node, h)) return StatusFromErrno(e);
        char small[512];
        ssize_t n = getxattr(h.path, attribute, small, sizeof small);
        if (n >= 0) {
            out.assign(small, size_t(n));
            return kNodeNoErr;
        }
        if (errno == ERANGE) {
            n = getxattr(h.path, attribute, nullptr, 0);
            if (n > 0) {
                out.resize(size_t(n));
                n = getxattr(h.path, attribute, out.data(), out.size());
                if (n >= 0) {
                    out.resize(size_t(n));
                    return kNodeNoErr;
                }
            }
        }
        if (errno != ENODATA && !ReadRefused(errno)) return StatusFromErrno(errno);
    }
    return DatabaseRead(AbsolutePath(node), IdentityOf(data), code, out);
}

OSStatus StoreWrite(NodeRef node, OSType code, const std::string* value) {
    const char* attribute = AttributeName(code);
    if (!attribute) return kNodePropertyNotFoundErr;
    if (!IsFileNode(node)) return kNodeInvalidNodeErr;
    StatData data;
    OSStatus status = GetStat(node, data);
    if (status != kNodeNoErr) return status;
    const std::string path = AbsolutePath(node);
    bool inAttribute = false;
    if (!gXattrsRefused) {
        ItemHandle h;
        if (int e = OpenItem(node, h)) return StatusFromErrno(e);
        const int r = value ? setxattr(h.path, attribute, value->data(), value->size(), 0)
                            : removexattr(h.path, attribute);
        if (r == 0 || (!value && errno == ENODATA))
            inAttribute = true;
        else if (!WriteRefused(errno))
            return StatusFromErrno(errno);
    }
    // The file system reports a change of an attribute itself; a change of the database only
    // reaches the event streams from here.
    bool changed = false;
    if (inAttribute) {
        // The attribute holds it now; an older copy in the database would only mislead.
        DatabaseWrite(path, IdentityOf(data), code, nullptr, &changed);
        RefreshStat(node, nullptr, StatStore::kReporter);
        if (changed && StreamsReportCode(code)) StreamsNoteStoredChange(path);
        return kNodeNoErr;
    }
    status = DatabaseWrite(path, IdentityOf(data), code, value, &changed);
    if (changed && StreamsReportCode(code)) StreamsNoteStoredChange(path);
    return status;
}

void StoreRename(const std::string& oldPath, const std::string& newPath) {
    StoreRenames({{oldPath, newPath}});
}

void StoreRenames(const std::vector<std::pair<std::string, std::string>>& renames) {
    if (renames.empty()) return;
    Database& d = TheDatabase();
    std::lock_guard lock(d.lock);
    sqlite3* db = OpenLocked(d, false);
    if (!db) return;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    {
        // Rows already under a new path are those of items no longer there: the moved rows
        // replace them.
        Statement st(db, "UPDATE OR REPLACE properties SET path = CAST(?2 || substr(path, ?3) AS BLOB) "
                         "WHERE path = ?1 OR substr(path, 1, ?4) = ?5");
        for (const auto& [oldPath, newPath] : renames) {
            if (!st) break;
            const std::string prefix = oldPath + "/";
            sqlite3_bind_blob(st.s, 1, oldPath.data(), int(oldPath.size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(st.s, 2, newPath.data(), int(newPath.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(st.s, 3, int64_t(oldPath.size()) + 1);
            sqlite3_bind_int64(st.s, 4, int64_t(prefix.size()));
            sqlite3_bind_blob(st.s, 5, prefix.data(), int(prefix.size()), SQLITE_TRANSIENT);
            sqlite3_step(st.s);
            sqlite3_reset(st.s);
        }
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Tags

std::string JoinTagNames(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        if (name.find(',') != std::string::npos) continue;
        if (!text.empty()) text += ',';
        text += name;
    }
    return text;
}

namespace {

// The names of a list in the earlier form of this layer's writes: "," and "\" escaped by "\".
std::vector<std::string> SplitEscapedTagNames(std::string_view text) {
    std::vector<std::string> names;
    std::string current;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            current += text[++i];
        } else if (c == ',') {
            if (!current.empty()) names.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) names.push_back(current);
    return names;
}

} // namespace

std::vector<std::string> SplitTagNames(std::string_view text, const std::vector<std::string>& ownNames) {
    std::vector<std::string> names;
    for (size_t from = 0; from <= text.size();) {
        size_t comma = text.find(',', from);
        if (comma == std::string_view::npos) comma = text.size();
        if (comma > from) names.emplace_back(text.substr(from, comma - from));
        from = comma + 1;
    }
    // Written by this layer in the earlier form beside the same tags: read as it was meant.
    if (!ownNames.empty() && text.find('\\') != std::string_view::npos) {
        std::vector<std::string> earlier = SplitEscapedTagNames(text);
        if (earlier != names && earlier == ownNames) return earlier;
    }
    return names;
}

std::vector<TagSlot> MergeTagNames(const std::vector<std::string>& listed,
                                   const std::vector<std::string>& own) {
    std::vector<TagSlot> result;
    result.reserve(listed.size());
    std::vector<bool> used(own.size(), false);
    for (const std::string& name : listed) {
        int index = -1;
        for (size_t i = 0; i < own.size(); ++i)
            if (!used[i] && own[i] == name) {
                used[i] = true;
                index = int(i);
                break;
            }
        result.push_back({name, index});
    }
    // A tag the list cannot hold goes after the nearest tag before it that is there (first when
    // none is), so that tags read, written and read again keep their order.
    for (size_t i = 0; i < own.size(); ++i) {
        if (used[i] || own[i].find(',') == std::string::npos) continue;
        size_t at = 0;
        for (size_t k = i; k-- > 0;) {
            if (!used[k]) continue;
            for (size_t r = 0; r < result.size(); ++r)
                if (result[r].own == int(k)) at = r + 1;
            break;
        }
        result.insert(result.begin() + long(at), TagSlot{own[i], int(i)});
        used[i] = true;
    }
    return result;
}

namespace {

std::string TagName(const QOObject* tag) {
    if (!tag || !tag->isKindOfClass(QODictionary::Class())) return {};
    const QOObject* name = static_cast<const QODictionary*>(tag)->objectForKey(kRovanTagNameKey);
    if (!name || !name->isKindOfClass(QOString::Class())) return {};
    return static_cast<const QOString*>(name)->utf8();
}

} // namespace

OSStatus ReadTags(NodeRef node, KFArrayRef* out) {
    *out = nullptr;
    std::string rovanBytes, xdgBytes;
    const OSStatus rovanStatus = StoreRead(node, kNodePropertyTags, rovanBytes);
    if (rovanStatus != kNodeNoErr && rovanStatus != kNodePropertyNotFoundErr) return rovanStatus;
    const OSStatus xdgStatus = StoreRead(node, kXDGTagsCode, xdgBytes);
    if (xdgStatus != kNodeNoErr && xdgStatus != kNodePropertyNotFoundErr) return xdgStatus;

    QOStrong<QOArray> stored;
    if (rovanStatus == kNodeNoErr) {
        int32_t status = 0;
        QOObject* plist =
            QOPropertyList::newFromBytes(rovanBytes.data(), rovanBytes.size(), 0, &status, nullptr);
        if (plist && plist->isKindOfClass(QOArray::Class()))
            stored = QOStrong<QOArray>::Adopt(static_cast<QOArray*>(plist));
        else if (plist)
            plist->release();
    }
    QOMutableArray* result = QOMutableArray::newMutableArray();
    // The freedesktop name list says which tags the item has (other programs edit it); our own
    // dictionaries add the colours and other attributes of those tags, and the tags whose names
    // the list cannot hold (a comma).
    if (xdgStatus == kNodeNoErr) {
        std::vector<std::string> own;
        for (QOUInteger i = 0; stored && i < stored->count(); ++i)
            own.push_back(TagName(stored->objectAtIndex(i)));
        for (const TagSlot& slot : MergeTagNames(SplitTagNames(xdgBytes, own), own)) {
            if (slot.own >= 0) {
                result->addObject(stored->objectAtIndex(QOUInteger(slot.own)));
                continue;
            }
            QOString* text = QOString::newWithUTF8(slot.name.data(), slot.name.size());
            if (!text) continue;
            result->addObject(QODictionary::dictionaryWithObject_forKey(text, kRovanTagNameKey));
            text->release();
        }
    }
    *out = result;
    return kNodeNoErr;
}

OSStatus WriteTags(NodeRef node, KFArrayRef tags) {
    std::vector<std::string> names;
    const QOUInteger count = tags ? tags->count() : 0;
    for (QOUInteger i = 0; i < count; ++i) {
        std::string name = TagName(tags->objectAtIndex(i));
        if (name.empty()) return kNodeParamErr;
        names.push_back(std::move(name));
    }
    if (names.empty()) {
        OSStatus a = StoreWrite(node, kNodePropertyTags, nullptr);
        OSStatus b = StoreWrite(node, kXDGTagsCode, nullptr);
        return a ? a : b;
    }
    std::string xml;
    if (QOPropertyList::WriteXML(tags, xml, nullptr) != 0) return kNodeParamErr;
    const std::string xdg = JoinTagNames(names);
    OSStatus status = StoreWrite(node, kNodePropertyTags, &xml);
    if (status == kNodeNoErr) status = StoreWrite(node, kXDGTagsCode, &xdg);
    // A name written to an item is one of the user's tags from now on.
    if (status == kNodeNoErr) JoinTagList(tags);
    return status;
}

} // namespace ns
