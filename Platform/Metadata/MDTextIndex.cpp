// The text index: the folded text of text files in an FTS5 table (trigram tokenizer), keyed by
// device, inode, size and modification time, and the content clauses that read it.
//
// Every statement is prepared once with bound values; a user's text reaches FTS5 only as one
// quoted string (its quotes doubled), so no text can change what a statement does.
#include "Platform/Metadata/MDQueryInternal.h"
#include "Platform/Object/QOLog.h"
#include "Platform/Text/QOTextEncoding.h"
#include "Platform/Text/QOUnicodeText.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

namespace mdq {

namespace {

// Counted in bytes: 1 << 20 is 1,048,576. ReadText takes no more than this from the front of a
// file, so a word lying beyond it is found neither through the index nor by a direct read.
constexpr size_t kTextLimit = 1 << 20;

QOLogRef IndexLog() {
    static QOLogRef const log = QOLogCreate("com.meridane.RovanKit", "Metadata");
    return log;
}

// A relative XDG_CACHE_HOME is passed over, and an empty HOME counts like a missing one. With
// HOME=/home/u and no cache variable the answer is /home/u/.cache/rovan.
std::string IndexFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string base;
    if (cache && cache[0] == '/') {
        base = cache;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : "/tmp") + "/.cache";
    }
    return base + "/rovan";
}

// One connection with its prepared statements, shared by all searches in the process. The
// connection is opened without SQLite's own mutex, so whoever touches db, a statement or
// pendingWrites must hold lock.
struct Index {
    std::mutex lock;
    sqlite3* db = nullptr;
    // Stays set after open() gives up, so that later calls return at once instead of trying again
    // for every file. close() clears it.
    bool failed = false;
    sqlite3_stmt* lookup = nullptr;
    sqlite3_stmt* all = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* deleteText = nullptr;
    sqlite3_stmt* insertText = nullptr;
    sqlite3_stmt* body = nullptr;
    sqlite3_stmt* match = nullptr;
    sqlite3_stmt* byPath = nullptr;
    sqlite3_stmt* removeFile = nullptr;
    // The calls of beginWrite since the last BEGIN; above zero means that a transaction is open.
    int pendingWrites = 0;

    // Statements are finalized first because sqlite3_close refuses a connection that still has
    // some. Finalizing null does nothing, so this also serves when only part of the statements
    // were prepared.
    void close() {
        for (sqlite3_stmt** s :
             {&lookup, &all, &upsert, &deleteText, &insertText, &body, &match, &byPath, &removeFile}) {
            sqlite3_finalize(*s);
            *s = nullptr;
        }
        if (db) {
            if (pendingWrites) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
        db = nullptr;
        failed = false;
        pendingWrites = 0;
    }

    bool prepare(const char* sql, sqlite3_stmt** out) {
        return sqlite3_prepare_v2(db, sql, -1, out, nullptr) == SQLITE_OK;
    }

    // Opens the index on first use (under the lock).
    bool open() {
        if (db) return true;
        if (failed) return false;
        // Assumed until the end is reached: each early return below leaves the mark standing.
        failed = true;
        const std::string folder = IndexFolder();
        // The folder and the file are the user's alone.
        std::string partial;
        // Makes each parent in turn. For /home/u/.cache/rovan the rounds try /home, /home/u and
        // /home/u/.cache with 0755, then the whole path with 0700. Starting at 1 skips the leading
        // slash, and a folder that already exists is no error.
        for (size_t at = 1; at <= folder.size(); ++at) {
            if (at == folder.size() || folder[at] == '/') {
                partial = folder.substr(0, at);
                if (mkdir(partial.c_str(), at == folder.size() ? 0700 : 0755) != 0 && errno != EEXIST)
                    return false;
            }
        }
        // mkdir leaves the mode of an existing folder as it was, so it is set here in either case.
        chmod(folder.c_str(), 0700);
        const std::string path = folder + "/metadata-index.sqlite3";
        // The file is created here, with its mode, because SQLite is opened below without leave to
        // create it. O_NOFOLLOW makes this open fail when the last part of the path is a symbolic
        // link.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        fchmod(fd, 0600);
        ::close(fd);
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK) {
            // SQLite usually hands back a connection even when opening fails; it carries the
            // message and must still be closed.
            QOLogError(IndexLog(), std::string("the text index cannot be opened: ") + sqlite3_errmsg(db));
            sqlite3_close(db);
            db = nullptr;
            return false;
        }
        // Another process may hold the database; a statement waits up to five seconds for it
        // before it reports busy.
        sqlite3_busy_timeout(db, 5000);
        // A row of texts belongs to the row of files whose id equals its rowid. No constraint ties
        // them, so a removal has to delete from both. The upsert needs UNIQUE(device, inode) for
        // its ON CONFLICT; path is not unique, as a replaced file can come back under the same
        // path with a new inode.
        const char* schema =
            "PRAGMA journal_mode=WAL;"
            "PRAGMA synchronous=NORMAL;"
            "CREATE TABLE IF NOT EXISTS files(id INTEGER PRIMARY KEY, device INTEGER NOT NULL, inode INTEGER "
            "NOT "
            "NULL, size INTEGER NOT NULL, mtime INTEGER NOT NULL, path BLOB NOT NULL, UNIQUE(device, inode));"
            "CREATE INDEX IF NOT EXISTS files_path ON files(path);"
            "CREATE VIRTUAL TABLE IF NOT EXISTS texts USING fts5(body, tokenize='trigram');";
        char* error = nullptr;
        if (sqlite3_exec(db, schema, nullptr, nullptr, &error) != SQLITE_OK) {
            QOLogError(IndexLog(), std::string("the text index cannot be made: ") + (error ? error : "?"));
            sqlite3_free(error);
            close();
            // close() has just cleared the mark, so it is set again after it.
            failed = true;
            return false;
        }
        // The chain stops at the first statement that fails. RETURNING id in the upsert gives the
        // id of the row whether it was inserted or updated, which is what lets a changed file keep
        // its rowid in texts.
        const bool prepared =
            prepare("SELECT id, size, mtime FROM files WHERE device = ?1 AND inode = ?2", &lookup) &&
            prepare("SELECT id, device, inode, size, mtime FROM files", &all) &&
            prepare("INSERT INTO files(device, inode, size, mtime, path) VALUES(?1, ?2, ?3, ?4, ?5) "
                    "ON CONFLICT(device, inode) DO UPDATE SET size = ?3, mtime = ?4, path = ?5 RETURNING id",
                    &upsert) &&
            prepare("DELETE FROM texts WHERE rowid = ?1", &deleteText) &&
            prepare("INSERT INTO texts(rowid, body) VALUES(?1, ?2)", &insertText) &&
            prepare("SELECT body FROM texts WHERE rowid = ?1", &body) &&
            prepare("SELECT rowid FROM texts WHERE texts MATCH ?1", &match) &&
            prepare("SELECT id FROM files WHERE path = ?1", &byPath) &&
            prepare("DELETE FROM files WHERE id = ?1", &removeFile);
        if (!prepared) {
            close();
            failed = true;
            return false;
        }
        failed = false;
        return true;
    }

    // Writes are gathered in transactions of a few hundred files.
    void beginWrite() {
        if (pendingWrites == 0) sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        ++pendingWrites;
    }
    // With now the open transaction ends whatever its size; without it only once 256 writes have
    // gathered. With nothing pending it does nothing, since a COMMIT without a BEGIN is an error.
    void commitIfDue(bool now) {
        if (pendingWrites && (now || pendingWrites >= 256)) {
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            pendingWrites = 0;
        }
    }
};

// Allocated and not destroyed, so it remains usable by code that runs while the process is ending.
Index& TheIndex() {
    static Index* index = new Index;
    return *index;
}

struct IndexKey {
    uint64_t device, inode;
    bool operator==(const IndexKey&) const = default;
};
struct IndexKeyHash {
    size_t operator()(const IndexKey& k) const { return std::hash<uint64_t>()(k.inode * 31 + k.device); }
};
struct IndexEntry {
    int64_t id;
    int64_t size;
    int64_t mtime;
};

// Nanoseconds since the epoch: 5 s and 7 ns give 5000000007. The full precision lets two writes
// within one second be told apart where the file system records it.
int64_t MTimeOf(const struct statx& st) {
    return int64_t(st.stx_mtime.tv_sec) * 1000000000 + st.stx_mtime.tv_nsec;
}

std::string UTF8Of(std::u16string_view text) {
    std::string out;
    QOTextAppendUTF8(text, out);
    return out;
}

// One unit per byte is room enough: UTF-8 spends one to three bytes on a character of one UTF-16
// unit and four on one of two units.
std::u16string UTF16Of(const unsigned char* bytes, int length) {
    std::u16string out;
    if (!bytes || length <= 0) return out;
    QOTextConverter* converter = nullptr;
    if (QOTextConverterCreate("UTF-8", kQOTextToUnicode, &converter) != 0) return out;
    out.resize(size_t(length));
    size_t read = 0, written = 0;
    QOTextConvertToUnicode(converter, reinterpret_cast<const char*>(bytes), size_t(length),
                           kQOTextUseFallbacksMask, out.data(), out.size(), &read, &written);
    out.resize(written);
    QOTextConverterDispose(converter);
    return out;
}

// False tells ReadText to try another encoding. What was converted up to then stays in out, but
// the same string can be passed again, since it is resized and written from the start.
bool Decode(const char* bytes, size_t length, QOTextEncoding encoding, uint32_t options,
            std::u16string& out) {
    QOTextConverter* converter = nullptr;
    if (QOTextConverterCreate(encoding, kQOTextToUnicode, &converter) != 0) return false;
    out.resize(length);
    size_t read = 0, written = 0;
    const int32_t status =
        QOTextConvertToUnicode(converter, bytes, length, options, out.data(), out.size(), &read, &written);
    QOTextConverterDispose(converter);
    out.resize(written);
    return status == 0 || status == kQOTextUsedFallbacksStatus;
}

} // namespace

std::optional<std::u16string> ReadText(const std::string& path) {
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; a symbolic link as the
    // last part of the path is refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::string bytes(kTextLimit, '\0');
    size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        // An error ends the loop just as the end of the file does, and the bytes read so far are
        // used.
        if (n <= 0) break;
        filled += size_t(n);
    }
    ::close(fd);
    bytes.resize(filled);
    // A character cut by the limit is left out.
    size_t end = bytes.size();
    if (filled == kTextLimit) {
        size_t back = 0;
        // Steps back over continuation bytes (10xxxxxx) to the lead byte before them. If the last
        // bytes are E2 82, back becomes 1, the byte before is the lead E2, and end drops by 2.
        // Whether the character was complete is not examined, so a whole one of several bytes is
        // dropped too; an ASCII byte at the end stays.
        while (back < 4 && back < end && (static_cast<unsigned char>(bytes[end - 1 - back]) & 0xC0) == 0x80)
            ++back;
        if (back < end && static_cast<unsigned char>(bytes[end - 1 - back]) >= 0xC0) end -= back + 1;
    }
    std::u16string text;
    if (Decode(bytes.data(), end, "UTF-8", 0, text)) return text;
    // All bytes are used this time, because the cut above was made by the shape of UTF-8. A system
    // encoding of UTF-8 would only repeat the attempt that has just failed, hence windows-1252.
    QOTextEncoding legacy = QOSystemTextEncoding();
    if (!legacy || std::string_view(legacy) == "UTF-8") legacy = "windows-1252";
    if (Decode(bytes.data(), bytes.size(), legacy, kQOTextUseFallbacksMask, text)) return text;
    return std::nullopt;
}

void IndexRemovePath(const std::string& path) {
    Index& index = TheIndex();
    std::lock_guard lock(index.lock);
    if (!index.open()) return;
    sqlite3_reset(index.byPath);
    // Bound as a blob like the stored column: SQLite treats a text and a blob as different even
    // when their bytes agree.
    sqlite3_bind_blob(index.byPath, 1, path.data(), int(path.size()), SQLITE_TRANSIENT);
    // The ids are gathered before anything is deleted, so the query is not stepping through rows
    // while they vanish.
    std::vector<int64_t> ids;
    while (sqlite3_step(index.byPath) == SQLITE_ROW)
        ids.push_back(sqlite3_column_int64(index.byPath, 0));
    sqlite3_reset(index.byPath);
    for (const int64_t id : ids) {
        index.beginWrite();
        sqlite3_reset(index.deleteText);
        sqlite3_bind_int64(index.deleteText, 1, id);
        sqlite3_step(index.deleteText);
        sqlite3_reset(index.removeFile);
        sqlite3_bind_int64(index.removeFile, 1, id);
        sqlite3_step(index.removeFile);
    }
    // Also commits what running searches have written so far, as all share one transaction.
    index.commitIfDue(true);
}

void IndexCloseForTesting() {
    Index& index = TheIndex();
    std::lock_guard lock(index.lock);
    index.close();
}

// ---------------------------------------------------------------------------------------------
// Content clauses.

struct ContentSearch::State {
    bool loaded = false;
    std::unordered_map<IndexKey, IndexEntry, IndexKeyHash> indexed;
    // The rows whose text holds a pattern's longest piece, per pattern (absent: every row).
    std::unordered_map<const Pattern*, std::optional<std::unordered_set<int64_t>>> candidates;
};

ContentSearch::ContentSearch() : fState(std::make_unique<State>()) {}

// matches() may leave up to 255 writes uncommitted; they are committed here. Looking at db instead
// of calling open() avoids creating an index just to close a search.
ContentSearch::~ContentSearch() {
    Index& index = TheIndex();
    std::lock_guard lock(index.lock);
    if (index.db) index.commitIfDue(true);
}

// Takes one of three ways: without an index the file is read directly; with a current entry the
// index may reject the file or supply its text; otherwise the file is read and its text stored.
// The lock is let go while files are read and patterns are matched, so other searches are not held
// up.
bool ContentSearch::matches(const Pattern& pattern, ItemValues& item) {
    if (!item.isTextFile()) return false;
    const struct statx& st = item.stat();
    const IndexKey key{makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino};
    const int64_t size = int64_t(st.stx_size), mtime = MTimeOf(st);
    // The stored text is folded for both case and diacritics, so it can settle only a pattern that
    // ignores both.
    const bool folded = pattern.caseInsensitive && pattern.diacriticInsensitive;

    Index& index = TheIndex();
    std::unique_lock lock(index.lock);
    if (!index.open()) {
        lock.unlock();
        const std::optional<std::u16string> text = ReadText(item.path());
        return text && pattern.matches(*text);
    }
    State& s = *fState;
    // The table is read once per search and then kept up by this search alone. A file that another
    // search indexes later is simply read again here.
    if (!s.loaded) {
        s.loaded = true;
        sqlite3_reset(index.all);
        while (sqlite3_step(index.all) == SQLITE_ROW)
            s.indexed[{uint64_t(sqlite3_column_int64(index.all, 1)),
                       uint64_t(sqlite3_column_int64(index.all, 2))}] = {sqlite3_column_int64(index.all, 0),
                                                                         sqlite3_column_int64(index.all, 3),
                                                                         sqlite3_column_int64(index.all, 4)};
        sqlite3_reset(index.all);
    }

    const auto found = s.indexed.find(key);
    if (found != s.indexed.end() && found->second.size == size && found->second.mtime == mtime) {
        const int64_t id = found->second.id;
        auto c = s.candidates.find(&pattern);
        if (c == s.candidates.end()) {
            // Absent means no filter, while an empty set means that no row can match.
            std::optional<std::unordered_set<int64_t>> rows;
            const std::u16string* longest = nullptr;
            for (const std::u16string& piece : pattern.pieces)
                if (!longest || piece.size() > longest->size()) longest = &piece;
            std::u16string piece;
            if (longest) FoldText(*longest, true, true, piece);
            // A trigram index has no token shorter than three characters, so a piece such as "ab"
            // leaves rows absent and each indexed file is judged by its text.
            if (piece.size() >= 3) {
                std::u16string quoted = u"\"";
                for (const char16_t unit : piece) {
                    // The piece a"b is bound as "a""b", one FTS5 string.
                    if (unit == u'"') quoted.push_back(u'"');
                    quoted.push_back(unit);
                }
                quoted.push_back(u'"');
                const std::string bound = UTF8Of(quoted);
                rows.emplace();
                sqlite3_reset(index.match);
                sqlite3_bind_text(index.match, 1, bound.data(), int(bound.size()), SQLITE_TRANSIENT);
                while (sqlite3_step(index.match) == SQLITE_ROW)
                    rows->insert(sqlite3_column_int64(index.match, 0));
                sqlite3_reset(index.match);
            }
            c = s.candidates.emplace(&pattern, std::move(rows)).first;
        }
        // Holding the longest piece is necessary but not sufficient, so the filter can only rule a
        // file out; the full pattern is still tried below.
        if (c->second && !c->second->count(id)) return false;
        if (!folded) {
            lock.unlock();
            const std::optional<std::u16string> text = ReadText(item.path());
            return text && pattern.matches(*text);
        }
        sqlite3_reset(index.body);
        sqlite3_bind_int64(index.body, 1, id);
        std::u16string text;
        // The text is copied before the reset, which makes the pointer from SQLite invalid.
        if (sqlite3_step(index.body) == SQLITE_ROW)
            text = UTF16Of(sqlite3_column_text(index.body, 0), sqlite3_column_bytes(index.body, 0));
        sqlite3_reset(index.body);
        lock.unlock();
        return pattern.matches(text);
    }

    // Not indexed, or changed since: read it and keep its text.
    lock.unlock();
    // Size and time come from a stat made before this read. If the file changes in between, the
    // stored stamp no longer fits it and the next search reads it again. Another thread may store
    // the same file meanwhile; the upsert then updates that row.
    const std::optional<std::u16string> text = ReadText(item.path());
    if (!text) return false;
    std::u16string foldedText;
    FoldText(*text, true, true, foldedText);
    const std::string body = UTF8Of(foldedText);
    lock.lock();
    index.beginWrite();
    sqlite3_reset(index.upsert);
    sqlite3_bind_int64(index.upsert, 1, int64_t(key.device));
    sqlite3_bind_int64(index.upsert, 2, int64_t(key.inode));
    sqlite3_bind_int64(index.upsert, 3, size);
    sqlite3_bind_int64(index.upsert, 4, mtime);
    sqlite3_bind_blob(index.upsert, 5, item.path().data(), int(item.path().size()), SQLITE_TRANSIENT);
    int64_t id = -1;
    if (sqlite3_step(index.upsert) == SQLITE_ROW) id = sqlite3_column_int64(index.upsert, 0);
    sqlite3_reset(index.upsert);
    if (id >= 0) {
        // A changed file keeps its id, and FTS5 refuses a second row with the same rowid, so the
        // old text goes first.
        sqlite3_reset(index.deleteText);
        sqlite3_bind_int64(index.deleteText, 1, id);
        sqlite3_step(index.deleteText);
        sqlite3_reset(index.insertText);
        sqlite3_bind_int64(index.insertText, 1, id);
        sqlite3_bind_text(index.insertText, 2, body.data(), int(body.size()), SQLITE_TRANSIENT);
        sqlite3_step(index.insertText);
        sqlite3_reset(index.insertText);
        s.indexed[key] = {id, size, mtime};
        // The sets were computed before this text was stored. Without the new id, a second look at
        // the file in this search would be rejected unread; an id too many only costs a check of
        // the text.
        for (auto& [p, rows] : s.candidates)
            if (rows) rows->insert(id);
    }
    index.commitIfDue(false);
    lock.unlock();
    // Judged on the text as read, not the folded one, so it serves sensitive patterns as well, and
    // the answer holds even if storing failed.
    return pattern.matches(*text);
}

} // namespace mdq
