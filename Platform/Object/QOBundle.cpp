/*
 * Locates resource folders and answers identifiers, file paths and localized texts from them. Each
 * bundle is a thin object over a State, which holds its kind, its folders and the string tables
 * parsed so far; QOBundleMake joins the two. The library's and the main bundle are created on
 * first request and live for the whole process, while a bundle made from a path is a new
 * autoreleased object each time. A text lookup goes through State::table, which parses the table's
 * file on the first request and serves it from memory afterwards. The host's identity is kept
 * apart from the bundles, process-wide and under its own lock. The KFBundle functions at the end
 * forward to the methods, adding null checks and, in the Create and Copy forms, a reference for
 * the caller.
 */
#include "Platform/Object/QOBundle.h"

#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>

namespace fs = std::filesystem;

namespace {

// The kind decides where the identity comes from: the host's settings for kMain, constants for
// kLibrary, nothing for kFolder. Paths and tables work alike for all three.
enum class BundleKind : uint8_t { kMain, kLibrary, kFolder };

// A string table: key to text. The texts are owned by the table.
class StringTable {
public:
    StringTable() = default;
    // The destructor releases every text, so a copied table would release each of them twice.
    StringTable(const StringTable&) = delete;
    StringTable& operator=(const StringTable&) = delete;
    ~StringTable() {
        for (auto& [key, text] : fEntries)
            text->release();
    }
    void put(std::u16string key, QOString* text) { // adopts `text`
        // try_emplace leaves an existing entry as it is, so the old text can still be reached and
        // released before it is replaced.
        auto [it, inserted] = fEntries.try_emplace(std::move(key), text);
        if (!inserted) {
            it->second->release(); // a later line for the same key wins
            it->second = text;
        }
    }
    // The text is borrowed: it stays valid as long as the table holds it, and the caller must not
    // release it.
    QOString* find(std::u16string_view key) const {
        auto it = fEntries.find(key);
        return it == fEntries.end() ? nullptr : it->second;
    }

private:
    // Hash and Eq are both marked transparent so that `find` accepts a view without building a
    // string. This relies on a view and a string with the same characters having the same hash,
    // which the standard library guarantees.
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>()(s); }
    };
    struct Eq {
        using is_transparent = void;
        bool operator()(std::u16string_view a, std::u16string_view b) const { return a == b; }
    };
    std::unordered_map<std::u16string, QOString*, Hash, Eq> fEntries;
};

// Reads one key or value starting at `i`: a quoted text up to its closing quote, or a bare text
// up to `stop` (a key's "="; none for a value, which runs to the end of the line whatever bytes
// it holds), trimmed. Escapes work in both. Answers false for a quoted text without its closing
// quote.
bool ReadText(std::string_view line, size_t& i, std::optional<char> stop, std::string& out) {
    // In `C:\docs` the unknown escape `\d` stays as two characters, while in `C:\temp` the `\t`
    // turns into a tab.
    auto unescape = [&](char c) {
        switch (c) {
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case '\\':
            out += '\\';
            break;
        case '"':
            out += '"';
            break;
        default: // not an escape: kept as written
            out += '\\';
            out += c;
        }
    };
    out.clear();
    if (i < line.size() && line[i] == '"') {
        // An escaped quote is consumed together with its backslash, so it never reaches the test
        // for the closing quote. On success `i` stands just after that quote, and the caller
        // checks what follows.
        for (++i; i < line.size(); ++i) {
            char c = line[i];
            if (c == '"') {
                ++i;
                return true;
            }
            if (c == '\\' && i + 1 < line.size())
                unescape(line[++i]);
            else
                out += c;
        }
        return false;
    }
    // For `a b` followed by two blanks, `out` grows to 5 characters while this stays at 3, and the
    // final resize leaves `a b`. An escape counts as solid, so a tab written as `\t` at the end
    // survives the trimming.
    size_t lastSolid = 0; // length of `out` up to its last character that is not a blank
    for (; i < line.size() && !(stop && line[i] == *stop); ++i) {
        char c = line[i];
        if (c == '\\' && i + 1 < line.size()) {
            unescape(line[++i]);
            lastSolid = out.size();
        } else {
            out += c;
            if (c != ' ' && c != '\t') lastSolid = out.size();
        }
    }
    out.resize(lastSolid);
    return true;
}

void SkipBlanks(std::string_view line, size_t& i) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
}

// Parses a table file. Lines that are not entries (no "=", an unterminated quote, text after a
// closing quote, invalid UTF-8) are skipped.
std::unique_ptr<StringTable> ParseTable(const std::string& text) {
    auto table = std::make_unique<StringTable>();
    std::string_view all(text);
    // A leading byte order mark would otherwise become part of the first key.
    if (all.substr(0, 3) == "\xEF\xBB\xBF") all.remove_prefix(3);
    std::string key, value;
    while (!all.empty()) {
        // Without a final newline `eol` is npos: the rest of the text is taken as the last line,
        // and `all` becomes empty, which ends the loop.
        size_t eol = all.find('\n');
        std::string_view line = all.substr(0, eol);
        all = eol == std::string_view::npos ? std::string_view() : all.substr(eol + 1);
        // ReadText trims only blanks and tabs, so in a file with CRLF line ends each bare value
        // would keep a carriage return.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        size_t i = 0;
        SkipBlanks(line, i);
        // A `#` starts a comment only as the first character after the blanks. In `a = 1 # x` the
        // value is `1 # x`.
        if (i == line.size() || line[i] == '#') continue;
        if (!ReadText(line, i, '=', key)) continue;
        SkipBlanks(line, i);
        // A bare key stops at the `=` or at the end of the line. After a quoted key anything may
        // follow, and a line with something other than `=` there is dropped.
        if (i == line.size() || line[i] != '=') continue;
        ++i;
        SkipBlanks(line, i);
        if (!ReadText(line, i, std::nullopt, value)) continue;
        SkipBlanks(line, i);
        // A bare value has already run to the end of the line, so this drops lines such as `a =
        // "b" c`.
        if (i != line.size()) continue;
        std::u16string key16;
        // The key is decoded before the text object is created, so a bad key leaves no object to
        // release.
        if (!qo_utf8::Decode(key.data(), key.size(), key16)) continue;
        QOString* v = QOString::newWithUTF8(value.data(), value.size());
        if (!v) continue;
        table->put(std::move(key16), v);
    }
    return table;
}

// A table name is one file name: no separators, no hidden or parent names.
bool IsSafeTableName(std::string_view name) {
    // The name becomes `strings/<name>.txt`. Without a slash or a leading dot it can only name an
    // entry directly in that folder, and a zero byte would cut the path short when it reaches the
    // system.
    return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// A resource name is a relative path without ".." components.
bool IsSafeResourceName(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos) return false;
    size_t start = 0;
    // Compares whole components: `a/../b` is refused at its second part, while `a..b` passes. With
    // a trailing slash, as in `a/`, `start` equals the size, the last part is empty and the loop
    // ends.
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        std::string_view part =
            name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part == "..") return false;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}

QOString* ImmortalString(std::string_view utf8) {
    QOString* s = QOString::newWithUTF8(utf8.data(), utf8.size());
    if (s) s->makeImmortal();
    return s;
}

// Copies the characters instead of making the caller's string immortal, so that string keeps its
// normal lifetime.
QOString* ImmortalCopy(const QOString* s) {
    if (!s) return nullptr;
    QOString* c = QOString::newWithCharacters(s->characters(), s->length());
    c->makeImmortal();
    return c;
}

// -- The library's resource folder.

void LibraryAnchor() {}

// The environment variable is taken as given, without a check that the folder exists; the later
// candidates must be existing folders.
std::string FindLibraryResources() {
    if (const char* env = std::getenv("ROVAN_RESOURCES"); env && *env) return env;
    std::error_code ec;
    Dl_info info{};
    // The anchor's address lies in the binary that contains this code, so dladdr names that file
    // wherever it was loaded from.
    if (dladdr(reinterpret_cast<void*>(&LibraryAnchor), &info) && info.dli_fname && *info.dli_fname) {
        fs::path lib = fs::weakly_canonical(fs::path(info.dli_fname), ec);
        if (!ec) {
            // A library at `/opt/r/lib/x.so` gives `/opt/r/share/rovankit/Resources`. Links were
            // resolved above, so `..` starts from the folder of the real file.
            fs::path installed = lib.parent_path() / ".." / "share" / "rovankit" / "Resources";
            if (fs::is_directory(installed, ec)) return fs::weakly_canonical(installed, ec).string();
        }
    }
#ifdef ROVAN_BUILD_RESOURCES
    if (fs::is_directory(ROVAN_BUILD_RESOURCES, ec)) return ROVAN_BUILD_RESOURCES;
#endif
    // An empty result still yields a library bundle, one whose paths are null and whose lookups
    // find nothing.
    return {};
}

// -- The host's identity.

struct HostIdentity {
    // Guards the three pointers, not the strings. These are immortal, so a pointer read under the
    // lock can be used after it is released.
    std::mutex lock;
    QOString* identifier = nullptr; // immortal copies
    QOString* displayName = nullptr;
    QOString* name = nullptr;
};

HostIdentity& Host() {
    // Never deleted, so it can still be used by code that runs while the process exits.
    static HostIdentity* h = new HostIdentity;
    return *h;
}

} // namespace

// ---------------------------------------------------------------------------------------------

struct QOBundle::State {
    BundleKind kind = BundleKind::kFolder;
    std::string path;                    // the bundle's folder
    std::string resources;               // its resource folder; empty when none
    QOString* pathString = nullptr;      // retained
    QOString* resourcesString = nullptr; // retained
    std::mutex tablesLock;
    // Tables are added but never removed or changed, so a pointer from `table` stays valid without
    // the lock for as long as the State lives.
    std::unordered_map<std::string, std::unique_ptr<StringTable>> tables;

    ~State() {
        if (pathString) pathString->release();
        if (resourcesString) resourcesString->release();
    }

    // The lock is held while the file is read, so two threads asking for a new table at once cause
    // one read, and the second gets the finished table.
    const StringTable* table(const std::string& name) {
        std::lock_guard<std::mutex> g(tablesLock);
        auto it = tables.find(name);
        if (it != tables.end()) return it->second.get();
        std::unique_ptr<StringTable> t;
        // A refused name or a missing resource folder ends as a cached empty table too. A file
        // that appears later is not noticed.
        if (!resources.empty() && IsSafeTableName(name)) {
            std::ifstream in(fs::path(resources) / "strings" / (name + ".txt"), std::ios::binary);
            if (in) {
                std::ostringstream buf;
                buf << in.rdbuf();
                t = ParseTable(buf.str());
            }
        }
        if (!t) t = std::make_unique<StringTable>(); // a missing table is read as empty, once
        return tables.emplace(name, std::move(t)).first->second.get();
    }
};

QO_DEFINE_CLASS(QOBundle, QOObject)
QO_END_CLASS

QOBundle::~QOBundle() {
    // The string tables go too, and with them the bundle's references to the texts it has handed
    // out.
    delete fState;
}

// Takes over `state` and returns the bundle with one reference for the caller. The folders must be
// set beforehand, because the path strings are made from them here; an empty folder leaves its
// string null.
QOBundle* QOBundleMake(QOBundle::State* state) {
    auto* b = new QOBundle;
    b->fState = state;
    if (!state->path.empty())
        state->pathString = QOString::newWithUTF8(state->path.data(), state->path.size());
    if (!state->resources.empty())
        state->resourcesString = QOString::newWithUTF8(state->resources.data(), state->resources.size());
    return b;
}

static QOBundle* MakeImmortalBundle(BundleKind kind, std::string path, std::string resources) {
    auto* s = new QOBundle::State;
    s->kind = kind;
    s->path = std::move(path);
    s->resources = std::move(resources);
    QOBundle* b = QOBundleMake(s);
    b->makeImmortal();
    return b;
}

QOBundle* QOBundle::libraryBundle() {
    // A function-local static is initialized once even when several threads arrive together, so
    // changing ROVAN_RESOURCES afterwards has no effect.
    static QOBundle* const sBundle = [] {
        std::string resources = FindLibraryResources();
        return MakeImmortalBundle(BundleKind::kLibrary, resources, resources);
    }();
    return sBundle;
}

QOBundle* QOBundle::mainBundle() {
    static QOBundle* const sBundle = [] {
        std::error_code ec;
        // On Linux this link names the running program: `/usr/bin/app` gives `/usr/bin`, which
        // serves as both bundle folder and resource folder. If it cannot be read, the bundle still
        // exists but has no folder.
        fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        std::string dir = ec ? std::string() : exe.parent_path().string();
        return MakeImmortalBundle(BundleKind::kMain, dir, dir);
    }();
    return sBundle;
}

QOString* QOBundle::HostIdentifierFromEnvironment() {
    static QOString* const sIdentifier = [] {
        const char* env = std::getenv("ROVAN_HOST_BUNDLE_ID");
        return env && *env ? ImmortalString(env) : nullptr;
    }();
    return sIdentifier;
}

void QOBundle::SetHostIdentity(const QOString* identifier, const QOString* displayName,
                               const QOString* name) {
    // The copies are immortal: an answer handed out earlier stays valid after a later change.
    QOString* i = ImmortalCopy(identifier);
    QOString* d = ImmortalCopy(displayName);
    QOString* n = ImmortalCopy(name);
    HostIdentity& h = Host();
    // The copies are made before locking, so the lock covers just the three assignments. A null
    // argument clears an entry set earlier.
    std::lock_guard<std::mutex> g(h.lock);
    h.identifier = i;
    h.displayName = d;
    h.name = n;
}

QOBundle* QOBundle::bundleWithIdentifier(const QOString* identifier) {
    if (!identifier) return nullptr;
    // Compared first, so the library's identifier leads to the library even if the host has set
    // the same one.
    if (identifier->isEqualToString(kQORovanKitBundleIdentifier)) return libraryBundle();
    QOString* host = mainBundle()->bundleIdentifier();
    if (host && identifier->isEqualToString(host)) return mainBundle();
    return nullptr;
}

QOBundle* QOBundle::bundleWithPath(const QOString* path) {
    if (!path) return nullptr;
    std::error_code ec;
    fs::path p(path->utf8());
    if (!fs::is_directory(p, ec)) return nullptr;
    // A new State for each call: two bundles of the same folder share no tables, and each reads
    // its files itself.
    auto* s = new QOBundle::State;
    s->kind = BundleKind::kFolder;
    s->path = p.string();
    fs::path res = p / "Resources";
    s->resources = fs::is_directory(res, ec) ? res.string() : p.string();
    QOBundle* b = QOBundleMake(s);
    b->autorelease();
    return b;
}

QOBundle* QOBundle::bundleForClass(const QOClass*) {
    return libraryBundle();
}

QOString* QOBundle::bundleIdentifier() const {
    switch (fState->kind) {
    case BundleKind::kLibrary:
        return kQORovanKitBundleIdentifier;
    case BundleKind::kMain: {
        HostIdentity& h = Host();
        std::lock_guard<std::mutex> g(h.lock);
        // What the host has set goes before the environment variable, which is read only when no
        // identifier is set.
        if (h.identifier) return h.identifier;
        return HostIdentifierFromEnvironment();
    }
    case BundleKind::kFolder:
        return nullptr;
    }
    return nullptr;
}

QOString* QOBundle::bundlePath() const {
    return fState->pathString;
}

QOString* QOBundle::resourcePath() const {
    return fState->resourcesString;
}

QOURL* QOBundle::bundleURL() const {
    return fState->pathString ? QOURL::fileURLWithPath_isDirectory(fState->pathString, true) : nullptr;
}

QODictionary* QOBundle::infoDictionary() const {
    QOMutableDictionary* info = QOMutableDictionary::dictionary();
    switch (fState->kind) {
    case BundleKind::kLibrary:
        info->setObject_forKey(kQORovanKitBundleIdentifier, kKFBundleIdentifierKey);
        info->setObject_forKey(QOSTR("RovanKit"), kKFBundleNameKey);
        break;
    case BundleKind::kMain: {
        // Fetched before the lock is taken: bundleIdentifier locks the same mutex, which is not
        // recursive, so calling it below would deadlock.
        QOString* identifier = bundleIdentifier();
        HostIdentity& h = Host();
        std::lock_guard<std::mutex> g(h.lock);
        if (identifier) info->setObject_forKey(identifier, kKFBundleIdentifierKey);
        if (h.displayName) info->setObject_forKey(h.displayName, kKFBundleDisplayNameKey);
        if (h.name) info->setObject_forKey(h.name, kKFBundleNameKey);
        break;
    }
    case BundleKind::kFolder:
        break;
    }
    return info;
}

QOObject* QOBundle::objectForInfoDictionaryKey(const QOString* key) const {
    if (!key) return nullptr;
    // The dictionary is built anew for each query. The answer does not depend on it staying alive,
    // since the values are constants or immortal copies.
    return infoDictionary()->objectForKey(key);
}

QOString* QOBundle::localizedStringForKey_value_table(const QOString* key, const QOString* value,
                                                      const QOString* table) const {
    if (!key) return value && value->length() ? const_cast<QOString*>(value) : nullptr;
    std::string name = table && table->length() ? table->utf8() : std::string("Localizable");
    // An entry counts as found whatever its text is; `value` and `key` matter only when the table
    // has no such entry.
    if (QOString* text = fState->table(name)->find(key->view())) return text;
    // This hands back the caller's own object without an added reference, so it lives only as long
    // as the caller keeps it.
    return const_cast<QOString*>(value && value->length() ? value : key);
}

QOString* QOBundle::pathForResource_ofType(const QOString* name, const QOString* ext) const {
    if (!name || fState->resources.empty()) return nullptr;
    std::string file = name->utf8();
    if (ext && ext->length()) {
        file += '.';
        file += ext->utf8();
    }
    // Checked after the extension is joined, because the two can form a `..` together: the name
    // `a/.` with the extension `/b` gives `a/../b`, which is refused.
    if (!IsSafeResourceName(file)) return nullptr;
    fs::path p = fs::path(fState->resources) / file;
    std::error_code ec;
    if (!fs::exists(p, ec)) return nullptr;
    std::string text = p.string();
    QOString* s = QOString::newWithUTF8(text.data(), text.size());
    if (s) s->autorelease();
    return s;
}

QOURL* QOBundle::URLForResource_withExtension(const QOString* name, const QOString* ext) const {
    QOString* path = pathForResource_ofType(name, ext);
    return path ? QOURL::fileURLWithPath_isDirectory(path, false) : nullptr;
}

QOString* QOBundle::description() const {
    std::string text = "QOBundle <" + fState->path + ">";
    QOString* s = QOString::newWithUTF8(text.data(), text.size());
    if (s) s->autorelease();
    return s;
}

// ---------------------------------------------------------------------------------------------
// Core-object forms

KFBundleRef KFBundleGetMainBundle() {
    return QOBundle::mainBundle();
}

KFBundleRef KFBundleGetBundleWithIdentifier(KFStringRef identifier) {
    return QOBundle::bundleWithIdentifier(identifier);
}

KFBundleRef KFBundleCreate(KFURLRef url) {
    if (!url || !url->isFileURL()) return nullptr;
    QOBundle* b = QOBundle::bundleWithPath(url->path());
    // The bundle comes back autoreleased, so the retain gives the caller a reference of its own
    // that outlives the pool.
    return b ? static_cast<KFBundleRef>(b->retain()) : nullptr;
}

KFStringRef KFBundleGetIdentifier(KFBundleRef bundle) {
    return bundle ? bundle->bundleIdentifier() : nullptr;
}

KFTypeRef KFBundleGetValueForInfoDictionaryKey(KFBundleRef bundle, KFStringRef key) {
    return bundle ? bundle->objectForInfoDictionaryKey(key) : nullptr;
}

KFStringRef KFBundleCopyLocalizedString(KFBundleRef bundle, KFStringRef key, KFStringRef value,
                                        KFStringRef table) {
    // Without a bundle there is no fallback to the key: the answer is `value`, even an empty one,
    // or null.
    if (!bundle) return value ? static_cast<KFStringRef>(value->retain()) : nullptr;
    QOString* s = bundle->localizedStringForKey_value_table(key, value, table);
    // The text may belong to a table or be the caller's own `value` or `key`. The retain makes the
    // rule the same for all of them: the caller releases the result, and a table's text outlives
    // its bundle.
    return s ? static_cast<KFStringRef>(s->retain()) : nullptr;
}

KFURLRef KFBundleCopyResourcesDirectoryURL(KFBundleRef bundle) {
    // Covers a bundle without a resource folder, so fileURLWithPath_isDirectory is not given a
    // null path.
    if (!bundle || !bundle->resourcePath()) return nullptr;
    QOURL* url = QOURL::fileURLWithPath_isDirectory(bundle->resourcePath(), true);
    return url ? static_cast<KFURLRef>(url->retain()) : nullptr;
}
