/*
 * Answers attribute queries about one file at a time: each name is mapped to an attribute kind,
 * and the value comes either from one status read of the path or from a dictionary extracted from
 * the file's contents. CopyValues is the common path behind the copying entry points; it reads
 * status and contents at most once per call. Extracted dictionaries live in a process-wide cache
 * under one mutex, keyed by device, inode, size and modification time, so a changed file misses
 * the cache and is read again. Items hold just a path, and a file that vanishes after its item was
 * made yields an empty dictionary.
 */
#include "Platform/Metadata/MDItemValues.h"

#include "Platform/Metadata/MDExtractors.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Types/QOTypeRegistry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <unordered_map>

QO_DEFINE_CLASS(QOMDItem, QOObject)
QO_END_CLASS

QOMDItem* QOMDItem::initWithPath(std::string path) {
    fPath = std::move(path);
    return this;
}

namespace {

// Gives null for null and for objects that are not strings, so callers can skip foreign elements
// of an array instead of casting blindly.
const QOString* AsString(const QOObject* object) {
    return object && object->isKindOfClass(QOString::Class()) ? static_cast<const QOString*>(object)
                                                              : nullptr;
}

// -- What a file is.

struct FileFacts {
    struct statx st {};
    // False when statx failed; the fields of `st` must not be used then.
    bool valid = false;
};

FileFacts StatPath(const std::string& path) {
    FileFacts facts;
    // The link itself is described, not its target. The creation time is asked for too, but a file
    // system may lack it, so its bit in stx_mask has to be tested before use.
    facts.valid =
        statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &facts.st) == 0;
    return facts;
}

// The last component, ignoring trailing slashes: "/a/b/" gives "b", a bare "b" gives "b", and "/"
// gives an empty name. The view points into `path`, which must outlive it.
std::string_view NameOf(const std::string& path) {
    std::string_view p(path);
    while (p.size() > 1 && p.back() == '/')
        p.remove_suffix(1);
    const size_t slash = p.rfind('/');
    return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

// The content type the file's name and kind give (autoreleased).
QOString* ContentTypeOf(const std::string& path, const FileFacts& facts) {
    // The kind is tested before the name, so a folder called "notes.txt" is still a folder, and a
    // link is a link whatever it points to.
    if (S_ISDIR(facts.st.stx_mode)) return QOTypeIdentifierForFolder();
    if (S_ISLNK(facts.st.stx_mode)) return QOTypeIdentifierForSymbolicLink();
    const std::string_view name = NameOf(path);
    QOString* text = QOString::newWithUTF8(name.data(), name.size());
    if (!text) return kQOTypeData;
    text->autorelease();
    const size_t dot = name.rfind('.');
    // No dot, a leading dot as the last one (".profile") or a trailing dot ("name.") means no
    // extension. Otherwise the text after the last dot counts: "a.tar.gz" gives "gz".
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
        return QOTypeIdentifierForNameWithoutExtension(text);
    QOString* extension = QOString::newWithUTF8(name.data() + dot + 1, name.size() - dot - 1);
    if (!extension) return kQOTypeData;
    extension->autorelease();
    return QOTypeIdentifierForFilenameExtension(extension);
}

// Joins seconds and nanoseconds into one number: 10 s and 500000000 ns become 10.5.
QODate* DateOf(const struct statx_timestamp& t) {
    return QODate::dateWithTimeIntervalSince1970(static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9);
}

// The attributes an item answers itself, and the others.
enum class Attribute {
    kOther,
    kPath,
    kFileName,
    kContentType,
    kContentTypeTree,
    kKind,
    kInvisible,
    kSize,
    kPhysicalSize,
    kContentChangeDate,
    kCreationDate,
    kWhereFroms,
    kContent,
};

// One hash look-up per name: a pane asks a few dozen names of every item.
Attribute AttributeOf(const QOString* name) {
    // Built once, on the first call, and not freed. The keys are views into the constant names, so
    // those strings must stay alive and unchanged as long as the table is used. Two names may
    // share one kind, as the file name and the display name do.
    static const auto* const table = [] {
        auto* t = new std::unordered_map<std::u16string_view, Attribute>{
            {kMDItemPath->view(), Attribute::kPath},
            {kMDItemFileName->view(), Attribute::kFileName},
            {kMDItemDisplayName->view(), Attribute::kFileName},
            {kMDItemContentType->view(), Attribute::kContentType},
            {kMDItemContentTypeTree->view(), Attribute::kContentTypeTree},
            {kMDItemKind->view(), Attribute::kKind},
            {kMDItemFSInvisible->view(), Attribute::kInvisible},
            {kMDItemFSSize->view(), Attribute::kSize},
            {kMDItemLogicalSize->view(), Attribute::kSize},
            {kMDItemPhysicalSize->view(), Attribute::kPhysicalSize},
            {kMDItemFSContentChangeDate->view(), Attribute::kContentChangeDate},
            {kMDItemContentCreationDate->view(), Attribute::kCreationDate},
            {kMDItemWhereFroms->view(), Attribute::kWhereFroms},
        };
        return t;
    }();
    const auto it = table->find(name->view());
    if (it != table->end()) return it->second;
    // Asked after the table, so a name listed there is answered from the file system even if an
    // extractor knew it too.
    return md::IsContentAttribute(name) ? Attribute::kContent : Attribute::kOther;
}

// The value of an attribute the file system gives (autoreleased), or null.
const QOObject* FileSystemValue(Attribute attribute, const std::string& path, const FileFacts& facts,
                                QOString* type) {
    // The two sizes are given for regular files alone; folders and links have none.
    const bool file = S_ISREG(facts.st.stx_mode);
    const std::string_view fileName = NameOf(path);
    switch (attribute) {
    case Attribute::kPath:
        return QOString::stringWithUTF8String(path.c_str());
    case Attribute::kFileName: {
        QOString* text = QOString::newWithUTF8(fileName.data(), fileName.size());
        return text ? text->autorelease() : nullptr;
    }
    case Attribute::kContentType:
        return type;
    case Attribute::kContentTypeTree:
        return type ? QOTypeConformanceTree(type) : nullptr;
    case Attribute::kKind:
        return QOTypeDescription(type);
    case Attribute::kInvisible:
        // The root has an empty name, so emptiness is tested before the first character is read.
        return QOBoolean::From(!fileName.empty() && fileName[0] == '.');
    case Attribute::kSize:
        return file ? QONumber::numberWithLongLong(static_cast<int64_t>(facts.st.stx_size)) : nullptr;
    case Attribute::kPhysicalSize:
        // stx_blocks counts units of 512 bytes whatever the file system's own block size: 8 blocks
        // are 4096 bytes. A sparse file can therefore be physically smaller than its logical size.
        return file ? QONumber::numberWithLongLong(static_cast<int64_t>(facts.st.stx_blocks) * 512) : nullptr;
    case Attribute::kContentChangeDate:
        return DateOf(facts.st.stx_mtime);
    case Attribute::kCreationDate:
        return (facts.st.stx_mask & STATX_BTIME) ? DateOf(facts.st.stx_btime) : nullptr;
    case Attribute::kWhereFroms:
        return md::CopyWhereFroms(path);
    case Attribute::kContent:
    case Attribute::kOther:
        return nullptr;
    }
    return nullptr;
}

// -- The values kept per file.

struct FileKey {
    // The path is not part of the key: two hard links to a file share one entry, and a renamed
    // file keeps its values.
    uint64_t device, inode, size;
    int64_t seconds;
    uint32_t nanoseconds;
    bool operator==(const FileKey&) const = default;
};

struct FileKeyHash {
    size_t operator()(const FileKey& k) const {
        size_t h = std::hash<uint64_t>()(k.inode);
        for (uint64_t v : {k.device, k.size, static_cast<uint64_t>(k.seconds), uint64_t(k.nanoseconds)})
            h ^= std::hash<uint64_t>()(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h;
    }
};

FileKey KeyOf(const FileFacts& facts) {
    const auto& st = facts.st;
    return {makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino, st.stx_size, st.stx_mtime.tv_sec,
            st.stx_mtime.tv_nsec};
}

// Enough for the items of the largest selections a pane summarises; past it the oldest half goes.
constexpr size_t kKeptFiles = 20000;

struct Kept {
    // Guards `values` and `order`, which must hold the same keys, each once. `reads` is atomic and
    // is counted without the lock.
    std::mutex lock;
    std::unordered_map<FileKey, QOStrong<QODictionary>, FileKeyHash> values;
    std::vector<FileKey> order; // oldest first
    std::atomic<size_t> reads{0};
};

Kept& TheKept() {
    static Kept* kept = new Kept; // lives for the process: extractions may run while it exits
    return *kept;
}

QODictionary* KeptValues(const FileKey& key) {
    Kept& kept = TheKept();
    std::lock_guard lock(kept.lock);
    auto it = kept.values.find(key);
    // Retained while the lock is held, so that another thread dropping the entry cannot free the
    // dictionary before the caller uses it.
    return it == kept.values.end() ? nullptr
                                   : static_cast<QODictionary*>(it->second.get()->retain()->autorelease());
}

void Keep(const FileKey& key, QODictionary* values) {
    Kept& kept = TheKept();
    std::lock_guard lock(kept.lock);
    // Two threads may have read the same file at once. The first result stays, and the key is not
    // entered in `order` a second time.
    if (kept.values.count(key)) return;
    // At 20000 entries the 10000 oldest go at once, so the cost of shifting `order` is paid once
    // per many additions and not on each one.
    if (kept.values.size() >= kKeptFiles) {
        const size_t drop = kept.order.size() / 2;
        for (size_t i = 0; i < drop; ++i)
            kept.values.erase(kept.order[i]);
        kept.order.erase(kept.order.begin(), kept.order.begin() + static_cast<long>(drop));
    }
    kept.values.emplace(key, QOStrong<QODictionary>(values));
    kept.order.push_back(key);
}

// Reads the contents of the file through the library its type and signature choose
// (autoreleased; empty when there is nothing to read).
QODictionary* ReadContents(const std::string& path, const FileFacts& facts, QOString* type) {
    QOMutableDictionary* values = QOMutableDictionary::dictionary();
    const md::ContentKind kind = md::ContentKindForType(type);
    // Skips opening files that no library reads, that are not regular, or that are empty.
    if (kind == md::ContentKind::kNone || !S_ISREG(facts.st.stx_mode) || facts.st.stx_size == 0)
        return values;
    // The path may name something else since its status was read: O_NONBLOCK keeps the open from
    // hanging on a pipe, and O_NOFOLLOW refuses a link put in its place.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return values;
    uint8_t head[md::kSignatureBytes];
    ssize_t length = 0;
    for (;;) {
        length = pread(fd, head, sizeof head, 0);
        // An interrupted read is tried again; another error leaves a negative length, which counts
        // as nothing to read.
        if (length >= 0 || errno != EINTR) break;
    }
    close(fd);
    if (length <= 0 || !md::SignatureMatches(type, head, static_cast<size_t>(length))) return values;
    // Counted after the signature test, so a file whose bytes do not fit its type adds nothing.
    TheKept().reads.fetch_add(1, std::memory_order_relaxed);
    md::ExtractContents(path, type, kind, values);
    return values;
}

// The content values of the file (autoreleased): those kept, else read now unless `knownOnly`
// (then null when they are still to be read).
QODictionary* ContentValues(const std::string& path, const FileFacts& facts, QOString* type, bool knownOnly) {
    // An empty dictionary, not null: nothing is left to read, so a `knownOnly` caller may treat
    // the answer as complete.
    if (md::ContentKindForType(type) == md::ContentKind::kNone || !S_ISREG(facts.st.stx_mode))
        return QODictionary::dictionary();
    const FileKey key = KeyOf(facts);
    if (QODictionary* kept = KeptValues(key)) return kept;
    if (knownOnly) return nullptr;
    QODictionary* values = ReadContents(path, facts, type);
    // A file changed while it was read is read again next time.
    const FileFacts after = StatPath(path);
    // The key was made before the read, so it must still fit afterwards. Otherwise values of the
    // new contents could be stored under the old key. The caller gets what was read in either
    // case.
    if (after.valid && KeyOf(after) == key) Keep(key, values);
    return values;
}

QODictionary* CopyValues(MDItemRef item, KFArrayRef names, bool knownOnly, bool* outComplete,
                         const struct statx* known = nullptr) {
    // Starts as true and is cleared solely when a content value still has to be read, so a null
    // item or a vanished file also reports true.
    if (outComplete) *outComplete = true;
    if (!item || !names) return nullptr;
    QOAutoreleasePool pool;
    QOMutableDictionary* result = QOMutableDictionary::newMutableDictionary(names->count());
    const std::string& path = item->pathBytes();
    FileFacts facts;
    if (known) {
        facts.st = *known;
        facts.valid = true;
    } else {
        facts = StatPath(path);
    }
    // Nothing at the path any more: an empty dictionary, which differs from the null given for
    // null arguments.
    if (!facts.valid) return result;
    QOString* type = ContentTypeOf(path, facts);
    QODictionary* contents = nullptr;
    bool contentsAsked = false;
    for (QOUInteger i = 0; i < names->count(); ++i) {
        const auto* name = AsString(names->objectAtIndex(i));
        if (!name) continue;
        const Attribute attribute = AttributeOf(name);
        const QOObject* value = FileSystemValue(attribute, path, facts, type);
        if (attribute == Attribute::kContent) {
            // `contentsAsked` is kept apart from `contents` because null is a real answer under
            // `knownOnly`; without it the cache would be searched again for each content name.
            if (!contentsAsked) contents = ContentValues(path, facts, type, knownOnly);
            contentsAsked = true;
            if (!contents) {
                if (outComplete) *outComplete = false;
                continue;
            }
            value = contents->objectForKey(name);
        }
        if (value) result->setObject_forKey(value, name);
    }
    return result;
}

} // namespace

MDItemRef MDItemCreate(KFStringRef path) {
    if (!path || path->length() == 0) return nullptr;
    std::string bytes = path->utf8();
    // System calls end a path at its first zero byte, so such a text would silently name a
    // different file.
    if (bytes.find('\0') != std::string::npos) return nullptr;
    struct stat st;
    if (lstat(bytes.c_str(), &st) != 0) return nullptr;
    return (new QOMDItem)->initWithPath(std::move(bytes));
}

MDItemRef MDItemCreateWithURL(KFURLRef url) {
    if (!url || !url->isFileURL()) return nullptr;
    QOAutoreleasePool pool;
    return MDItemCreate(url->path());
}

KFTypeRef MDItemCopyAttribute(MDItemRef item, KFStringRef name) {
    if (!item || !name) return nullptr;
    QOAutoreleasePool pool;
    QODictionary* values = CopyValues(item, QOArray::arrayWithObject(name), false, nullptr);
    const QOObject* value = values ? values->objectForKey(name) : nullptr;
    // The dictionary holds the value, so it is retained before the dictionary is released below.
    if (value) value->retain();
    if (values) values->release();
    return value;
}

KFDictionaryRef MDItemCopyAttributes(MDItemRef item, KFArrayRef names) {
    return CopyValues(item, names, false, nullptr);
}

KFDictionaryRef MDItemCopyAttributesWithStat(MDItemRef item, KFArrayRef names, const struct statx& st) {
    return CopyValues(item, names, false, nullptr, &st);
}

KFDictionaryRef MDItemCopyKnownAttributes(MDItemRef item, KFArrayRef names, bool* outComplete) {
    return CopyValues(item, names, true, outComplete);
}

bool _MDItemRemoveAttributesWithURL(KFURLRef url, KFArrayRef names, bool* outRemoved) {
    if (outRemoved) *outRemoved = false;
    if (!url || !url->isFileURL() || !names) return false;
    QOAutoreleasePool pool;
    const QOString* pathText = url->path();
    if (!pathText) return false;
    const std::string path = pathText->utf8();
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return false;
    // A file nobody may write keeps what it holds, whoever asks.
    const bool writable = (st.st_mode & 0222) && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
    bool all = true;
    for (QOUInteger i = 0; i < names->count(); ++i) {
        const auto* name = AsString(names->objectAtIndex(i));
        if (!name || !KFEqual(name, kMDItemWhereFroms) || !writable) {
            all = false;
            continue;
        }
        // The origin may be stored under several attribute names, and each is tried. ENODATA means
        // the file did not have that one, which counts as gone; another error clears the overall
        // result but does not end the loop.
        for (const char* attribute : md::kWhereFromAttributeNames)
            if (lremovexattr(path.c_str(), attribute) != 0 && errno != ENODATA) all = false;
    }
    if (outRemoved) *outRemoved = all;
    // True says that the URL named an existing file, even when nothing could be removed;
    // `outRemoved` tells about the removal.
    return true;
}

size_t MDItemContentReadsForTesting() {
    return TheKept().reads.load();
}

void MDItemResetForTesting() {
    Kept& kept = TheKept();
    std::lock_guard lock(kept.lock);
    kept.values.clear();
    kept.order.clear();
    kept.reads = 0;
}
