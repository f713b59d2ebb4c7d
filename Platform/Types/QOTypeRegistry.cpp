#include "Platform/Types/QOTypeRegistry.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Text/QOUnicodeText.h"
#include "Platform/Types/QOMIMEGraph.h"
#include "Platform/Types/QOTypeTable.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

QOString* const kQOTypeItem = QOConstantString::Make("public.item", 11);
QOString* const kQOTypeContent = QOConstantString::Make("public.content", 14);
QOString* const kQOTypeData = QOConstantString::Make("public.data", 11);
QOString* const kQOTypeDirectory = QOConstantString::Make("public.directory", 16);
QOString* const kQOTypeFolder = QOConstantString::Make("public.folder", 13);
QOString* const kQOTypeVolume = QOConstantString::Make("public.volume", 13);
QOString* const kQOTypePackage = QOConstantString::Make("com.meridane.package", 20);
QOString* const kQOTypeBundle = QOConstantString::Make("com.meridane.bundle", 19);
QOString* const kQOTypeApplication = QOConstantString::Make("com.meridane.application", 24);
QOString* const kQOTypeApplicationBundle = QOConstantString::Make("com.meridane.application-bundle", 31);
QOString* const kQOTypeApplicationFile = QOConstantString::Make("com.meridane.application-file", 29);
QOString* const kQOTypeSymLink = QOConstantString::Make("public.symlink", 14);
QOString* const kQOTypeAliasFile = QOConstantString::Make("com.meridane.alias-file", 23);
QOString* const kQOTypeURL = QOConstantString::Make("public.url", 10);
QOString* const kQOTypeFileURL = QOConstantString::Make("public.file-url", 15);
QOString* const kQOTypeText = QOConstantString::Make("public.text", 11);
QOString* const kQOTypePlainText = QOConstantString::Make("public.plain-text", 17);
QOString* const kQOTypeRTF = QOConstantString::Make("public.rtf", 10);
QOString* const kQOTypeHTML = QOConstantString::Make("public.html", 11);
QOString* const kQOTypeXML = QOConstantString::Make("public.xml", 10);
QOString* const kQOTypeSourceCode = QOConstantString::Make("public.source-code", 18);
QOString* const kQOTypeWebArchive = QOConstantString::Make("com.meridane.web-archive", 24);
QOString* const kQOTypePDF = QOConstantString::Make("com.adobe.pdf", 13);
QOString* const kQOTypeImage = QOConstantString::Make("public.image", 12);
QOString* const kQOTypeJPEG = QOConstantString::Make("public.jpeg", 11);
QOString* const kQOTypeTIFF = QOConstantString::Make("public.tiff", 11);
QOString* const kQOTypeGIF = QOConstantString::Make("public.gif", 10);
QOString* const kQOTypePNG = QOConstantString::Make("public.png", 10);
QOString* const kQOTypeBMP = QOConstantString::Make("public.bmp", 10);
QOString* const kQOTypeAudiovisualContent = QOConstantString::Make("public.audiovisual-content", 26);
QOString* const kQOTypeAudio = QOConstantString::Make("public.audio", 12);
QOString* const kQOTypeMP3 = QOConstantString::Make("public.mp3", 10);
QOString* const kQOTypeMPEG4Audio = QOConstantString::Make("public.mpeg-4-audio", 19);
QOString* const kQOTypeMeridaneProtectedMPEG4Audio =
    QOConstantString::Make("com.meridane.protected-mpeg-4-audio", 35);
QOString* const kQOTypeMovie = QOConstantString::Make("public.movie", 12);
QOString* const kQOTypeMPEG = QOConstantString::Make("public.mpeg", 11);
QOString* const kQOTypeMPEG4 = QOConstantString::Make("public.mpeg-4", 13);
QOString* const kQOTypeArchive = QOConstantString::Make("public.archive", 14);
QOString* const kQOTypeZipArchive = QOConstantString::Make("public.zip-archive", 18);
QOString* const kQOTypeSpreadsheet = QOConstantString::Make("public.spreadsheet", 18);
QOString* const kQOTypePresentation = QOConstantString::Make("public.presentation", 19);
QOString* const kQOTypeMessage = QOConstantString::Make("public.message", 14);
QOString* const kQOTypeEmailMessage = QOConstantString::Make("public.email-message", 20);
QOString* const kQOTypeMailMessage = QOConstantString::Make("com.meridane.mail.message", 25);
QOString* const kQOTypeContact = QOConstantString::Make("public.contact", 14);
QOString* const kQOTypeVCard = QOConstantString::Make("public.vcard", 12);
QOString* const kQOTypeFont = QOConstantString::Make("public.font", 11);
QOString* const kQOTypeExecutable = QOConstantString::Make("public.executable", 17);
QOString* const kQOTypeUnixExecutable = QOConstantString::Make("public.unix-executable", 22);

namespace {

using IdentifierSet = std::unordered_set<std::string>;

constexpr std::string_view kDynamicPrefix = "dyn.";
constexpr std::string_view kData = "public.data";
constexpr std::string_view kItem = "public.item";

// The class letters of our "dyn." identifiers: "dyn." then the letter, then the tag's bytes in
// lower-case hexadecimal ("dyn.e706e67" is the extension "png").
char ClassLetter(QOTypeTagClass tagClass) {
    switch (tagClass) {
    case QOTypeTagClass::kFilenameExtension:
        return 'e';
    case QOTypeTagClass::kMIMEType:
        return 'm';
    case QOTypeTagClass::kOSType:
        return 'o';
    }
    return 'e';
}

std::string EncodeDynamic(QOTypeTagClass tagClass, std::string_view tag) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id(kDynamicPrefix);
    id += ClassLetter(tagClass);
    for (unsigned char c : tag) {
        id += kHex[c >> 4];
        id += kHex[c & 15];
    }
    return id;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The tag one of our "dyn." identifiers encodes; false for any other text (other "dyn."
// identifiers included).
bool DecodeDynamic(std::string_view id, QOTypeTagClass* tagClass, std::string* tag) {
    if (id.size() < kDynamicPrefix.size() + 3 || id.substr(0, kDynamicPrefix.size()) != kDynamicPrefix)
        return false;
    const char letter = id[kDynamicPrefix.size()];
    if (letter == 'e')
        *tagClass = QOTypeTagClass::kFilenameExtension;
    else if (letter == 'm')
        *tagClass = QOTypeTagClass::kMIMEType;
    else if (letter == 'o')
        *tagClass = QOTypeTagClass::kOSType;
    else
        return false;
    std::string_view hex = id.substr(kDynamicPrefix.size() + 1);
    if (hex.size() % 2 != 0) return false;
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexValue(hex[i]), low = HexValue(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        const char c = static_cast<char>(high * 16 + low);
        // An encoding that no tag of its class makes is not ours.
        if (c == '\0' || (letter == 'e' && c == '/')) return false;
        bytes += c;
    }
    if (letter == 'o' && bytes.size() != 4) return false;
    // Tags are text: bytes that are not UTF-8 are no tag's.
    if (!g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) return false;
    *tag = std::move(bytes);
    return true;
}

bool HasNul(const std::string& text) {
    return text.find('\0') != std::string::npos;
}

std::string LowerASCII(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::vector<std::string> Words(const char* list) {
    std::vector<std::string> words;
    std::string_view rest(list);
    while (!rest.empty()) {
        const size_t space = rest.find(' ');
        if (space != 0) words.emplace_back(rest.substr(0, space));
        if (space == std::string_view::npos) break;
        rest.remove_prefix(space + 1);
    }
    return words;
}

// Four-character codes written one after the other.
std::vector<std::string> Codes(const char* list) {
    std::vector<std::string> codes;
    for (std::string_view rest(list); rest.size() >= 4; rest.remove_prefix(4))
        codes.emplace_back(rest.substr(0, 4));
    return codes;
}

struct Declared {
    std::vector<std::string> parents, mimeTypes, extensions, osTypes;
};

// Our table, indexed once: by identifier, by each tag, and the children of each identifier.
struct Table {
    std::unordered_map<std::string, Declared> byIdentifier;
    std::unordered_map<std::string, std::string> byMIMEType, byExtension, byOSType;
    std::unordered_map<std::string, std::vector<std::string>> children;

    static const Table& Get() {
        static const Table* const table = new Table;
        return *table;
    }

    const Declared* find(const std::string& id) const {
        auto it = byIdentifier.find(id);
        return it == byIdentifier.end() ? nullptr : &it->second;
    }

private:
    Table() {
        // GIO reads the shared MIME database on its first content-type call, whichever it is, and
        // keeps it for the process: read it here, once, before anything else of the layer asks.
        g_free(g_content_type_guess("a.txt", nullptr, 0, nullptr));
        unsigned count = 0;
        const qotypes::TypeEntry* entries = qotypes::TypeTable(&count);
        for (unsigned i = 0; i < count; ++i) {
            const qotypes::TypeEntry& e = entries[i];
            Declared d{Words(e.parents), Words(e.mimeTypes), Words(e.extensions), Codes(e.osTypes)};
            for (const auto& m : d.mimeTypes)
                byMIMEType.emplace(m, e.identifier);
            for (const auto& x : d.extensions)
                byExtension.emplace(x, e.identifier);
            for (const auto& o : d.osTypes)
                byOSType.emplace(o, e.identifier);
            for (const auto& p : d.parents)
                children[p].push_back(e.identifier);
            byIdentifier.emplace(e.identifier, std::move(d));
        }
    }
};

// The shared database's types, read once: it changes only when packages are installed.
const std::vector<std::string>& RegisteredMIMETypes() {
    static const std::vector<std::string>* const types = [] {
        auto* names = new std::vector<std::string>;
        GList* list = g_content_types_get_registered();
        for (GList* t = list; t; t = t->next)
            names->emplace_back(static_cast<const char*>(t->data));
        g_list_free_full(list, g_free);
        return names;
    }();
    return *types;
}

// Whether the shared database registers `mime`: its registered types are the definition files,
// "MEDIA/SUBTYPE.xml", of GIO's MIME folders (but those of "packages", the database's sources),
// so one type's file is looked for rather than every folder listed. The type is outside input:
// one "media/subtype" of printable characters, neither part "." or "..".
bool IsRegisteredMIMEType(const std::string& mime) {
    if (!qotypes::IsMIMETypeText(mime)) return false;
    const std::string_view text(mime);
    const size_t slash = text.find('/');
    const std::string_view media = text.substr(0, slash), subtype = text.substr(slash + 1);
    if (media == "." || media == ".." || media == "packages" || subtype == "." || subtype == "..")
        return false;
    for (const gchar* const* dir = g_content_type_get_mime_dirs(); dir && *dir; ++dir) {
        struct stat st {};
        if (stat((std::string(*dir) + "/" + mime + ".xml").c_str(), &st) == 0) return true;
    }
    return false;
}

// The registered types that are a kind of `mime` (itself left out), in the database's order.
// Through their lineages, indexed once; the types the blanket rules reach ("text/plain",
// "application/octet-stream", "media/*") are asked one by one.
std::vector<std::string> RegisteredTypesBelow(const std::string& mime) {
    const qotypes::MIMEGraph& graph = qotypes::MIMEGraph::Shared();
    const auto& types = RegisteredMIMETypes();
    static const auto* const byLineage = [&] {
        auto* index = new std::unordered_map<std::string_view, std::vector<size_t>>;
        for (size_t i = 0; i < types.size(); ++i)
            for (std::string_view step : graph.lineage(types[i]))
                (*index)[step].push_back(i);
        return index;
    }();
    std::vector<std::string> below;
    const std::string_view name = graph.canonical(mime);
    if (qotypes::MIMEGraph::IsBlanketType(name)) {
        for (const auto& other : types)
            if (other != mime && graph.isA(other, mime)) below.push_back(other);
    } else if (auto it = byLineage->find(name); it != byLineage->end()) {
        for (size_t i : it->second)
            if (types[i] != mime) below.push_back(types[i]);
    }
    return below;
}

// The identifier for a MIME type: the table's (also under the type's canonical name, for an
// alias), else a "dyn." one of the canonical name.
std::string IdentifierForMIMEType(const std::string& mime) {
    const Table& table = Table::Get();
    const std::string lower = LowerASCII(mime);
    if (auto it = table.byMIMEType.find(lower); it != table.byMIMEType.end()) return it->second;
    std::string canonical = lower;
    if (gchar* type = g_content_type_from_mime_type(lower.c_str())) {
        canonical = type;
        g_free(type);
    }
    if (auto it = table.byMIMEType.find(canonical); it != table.byMIMEType.end()) return it->second;
    return EncodeDynamic(QOTypeTagClass::kMIMEType, canonical);
}

// The MIME type an identifier stands for: the table's preferred one, or the one a "dyn."
// identifier encodes; empty when none.
std::string MIMETypeOf(const std::string& id) {
    if (const Declared* d = Table::Get().find(id))
        return d->mimeTypes.empty() ? std::string() : d->mimeTypes[0];
    QOTypeTagClass tagClass;
    std::string tag;
    if (DecodeDynamic(id, &tagClass, &tag) && tagClass == QOTypeTagClass::kMIMEType) return tag;
    return {};
}

void AddTableAncestors(const std::string& id, IdentifierSet* out) {
    const Declared* d = Table::Get().find(id);
    if (!d) return;
    for (const auto& p : d->parents)
        if (out->insert(p).second) AddTableAncestors(p, out);
}

// Everything an identifier conforms to, itself left out. Declared identifiers go by the table;
// a "dyn." identifier of a MIME type also conforms to what the shared database puts above that
// type; every "dyn." identifier conforms to data and item.
IdentifierSet ComputeAncestors(const std::string& id) {
    IdentifierSet out;
    if (Table::Get().find(id)) {
        AddTableAncestors(id, &out);
        return out;
    }
    if (id.compare(0, kDynamicPrefix.size(), kDynamicPrefix) != 0) return out;
    out.emplace(kData);
    out.emplace(kItem);
    QOTypeTagClass tagClass;
    std::string mime;
    if (!DecodeDynamic(id, &tagClass, &mime) || tagClass != QOTypeTagClass::kMIMEType) return out;
    const qotypes::MIMEGraph& graph = qotypes::MIMEGraph::Shared();
    for (const auto& other : RegisteredMIMETypes()) {
        if (other == mime || !graph.isA(mime, other)) continue;
        const std::string above = IdentifierForMIMEType(other);
        if (above == id) continue;
        out.insert(above);
        AddTableAncestors(above, &out);
    }
    out.erase(id);
    return out;
}

// Answers remembered by their question, at most a few thousand; the whole memory is forgotten
// when it is full.
template <class Value> class Memo {
public:
    template <class Make> std::shared_ptr<const Value> get(const std::string& key, Make make) {
        {
            std::lock_guard lock(fLock);
            auto it = fAnswers.find(key);
            if (it != fAnswers.end()) return it->second;
        }
        auto answer = std::make_shared<const Value>(make());
        std::lock_guard lock(fLock);
        if (fAnswers.size() >= kLimit) fAnswers.clear();
        return fAnswers.emplace(key, std::move(answer)).first->second;
    }

private:
    static constexpr size_t kLimit = 4096;
    std::mutex fLock;
    std::unordered_map<std::string, std::shared_ptr<const Value>> fAnswers;
};

// The hot paths' memories, asked by the units of the question without making a key: what each
// identifier conforms to, and each extension's identifier. Bounded like Memo.
struct UnitsHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view units) const { return std::hash<std::u16string_view>{}(units); }
};
using UnitsSet = std::unordered_set<std::u16string, UnitsHash, std::equal_to<>>;

std::u16string Units(const std::string& utf8) {
    QOString* s = QOString::stringWithUTF8String(utf8.c_str());
    return s ? std::u16string(s->view()) : std::u16string();
}

class ConformanceMemo {
public:
    bool conforms(std::u16string_view type, std::u16string_view to, const QOString* typeString) {
        {
            std::lock_guard lock(fLock);
            auto it = fAncestors.find(type);
            if (it != fAncestors.end()) return it->second.find(to) != it->second.end();
        }
        UnitsSet ancestors;
        for (const auto& id : ComputeAncestors(typeString->utf8()))
            ancestors.insert(Units(id));
        const bool answer = ancestors.find(to) != ancestors.end();
        std::lock_guard lock(fLock);
        if (fAncestors.size() >= kLimit) fAncestors.clear();
        fAncestors.emplace(std::u16string(type), std::move(ancestors));
        return answer;
    }

private:
    static constexpr size_t kLimit = 4096;
    std::mutex fLock;
    std::unordered_map<std::u16string, UnitsSet, UnitsHash, std::equal_to<>> fAncestors;
};

// Each answer is owned (+1) and handed out autoreleased; a null answer is remembered too.
class ExtensionMemo {
public:
    template <class Make> QOString* get(std::u16string_view extension, Make make) {
        {
            std::lock_guard lock(fLock);
            auto it = fAnswers.find(extension);
            if (it != fAnswers.end()) return Handed(it->second);
        }
        QOString* answer = make();
        std::lock_guard lock(fLock);
        if (fAnswers.size() >= kLimit) Clear();
        auto [it, inserted] = fAnswers.emplace(std::u16string(extension), answer);
        if (!inserted && answer) answer->release();
        return Handed(it->second);
    }

private:
    static constexpr size_t kLimit = 4096;
    static QOString* Handed(QOString* s) {
        return s ? static_cast<QOString*>(s->retain()->autorelease()) : nullptr;
    }
    void Clear() {
        for (auto& entry : fAnswers)
            if (entry.second) entry.second->release();
        fAnswers.clear();
    }
    std::mutex fLock;
    std::unordered_map<std::u16string, QOString*, UnitsHash, std::equal_to<>> fAnswers;
};

// A string answer: an empty text stands for "none".
QOString* Handed(const std::shared_ptr<const std::string>& text) {
    return text->empty() ? nullptr : QOString::stringWithUTF8String(text->c_str());
}

std::string Utf8(const QOString* s) {
    return s ? s->utf8() : std::string();
}

// The UTF-8 of a tag; empty for a text with an unpaired surrogate, which no tag holds (its UTF-8
// would name another tag).
std::string TagUtf8(const QOString* s) {
    if (!s) return {};
    const std::u16string_view units = s->view();
    for (size_t i = 0; i < units.size();)
        if (U_IS_SURROGATE(QOTextNextCodePoint(units, i))) return {};
    return s->utf8();
}

// The registry's guess for a name: the identifier of its MIME type, or empty when the registry
// only knows it as unknown data.
std::string GuessIdentifier(const std::string& name) {
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
    std::string answer;
    if (type && !(uncertain && g_content_type_is_unknown(type))) answer = IdentifierForMIMEType(type);
    g_free(type);
    return answer;
}

// The identifier for a valid tag (see QOTypePreferredIdentifierForTag), empty for a tag that
// cannot be one.
std::string IdentifierForTag(QOTypeTagClass tagClass, const std::string& tag) {
    if (tag.empty() || HasNul(tag)) return {};
    const Table& table = Table::Get();
    switch (tagClass) {
    case QOTypeTagClass::kFilenameExtension: {
        if (tag.find('/') != std::string::npos) return {};
        static auto* memo = new Memo<std::string>;
        return *memo->get(tag, [&] {
            if (auto it = table.byExtension.find(LowerASCII(tag)); it != table.byExtension.end())
                return it->second;
            std::string guess = GuessIdentifier("file." + tag);
            return guess.empty() ? EncodeDynamic(tagClass, tag) : guess;
        });
    }
    case QOTypeTagClass::kMIMEType: {
        static auto* memo = new Memo<std::string>;
        return *memo->get(tag, [&] { return IdentifierForMIMEType(tag); });
    }
    case QOTypeTagClass::kOSType: {
        if (tag.size() != 4) return {};
        if (auto it = table.byOSType.find(tag); it != table.byOSType.end()) return it->second;
        return EncodeDynamic(tagClass, tag);
    }
    }
    return {};
}

bool Conforms(const std::string& type, const std::string& to) {
    return QOTypeConformsTo(QOString::stringWithUTF8String(type.c_str()),
                            QOString::stringWithUTF8String(to.c_str()));
}

// The entry of our string table for an identifier, or null.
QOString* OwnDescription(const std::string& id) {
    QOString* key = QOString::stringWithUTF8String(id.c_str());
    if (!key) return nullptr;
    QOString* text =
        QOBundle::libraryBundle()->localizedStringForKey_value_table(key, nullptr, QOSTR("Types"));
    return text && text->length() > 0 && !text->isEqualToString(key) ? text : nullptr;
}

} // namespace

bool QOTypeConformsTo(const QOString* type, const QOString* conformsToType) {
    if (!type || !conformsToType || type->length() == 0 || conformsToType->length() == 0) return false;
    if (type->view() == conformsToType->view()) return true;
    static auto* memo = new ConformanceMemo;
    return memo->conforms(type->view(), conformsToType->view(), type);
}

bool QOTypeIsDynamic(const QOString* type) {
    return type && Utf8(type).compare(0, kDynamicPrefix.size(), kDynamicPrefix) == 0;
}

QOString* QOTypePreferredIdentifierForTag(QOTypeTagClass tagClass, const QOString* tag,
                                          const QOString* conformingTo) {
    const std::string text = TagUtf8(tag);
    std::string id = IdentifierForTag(tagClass, text);
    if (id.empty()) return nullptr;
    if (conformingTo && conformingTo->length() > 0 && !Conforms(id, Utf8(conformingTo)))
        id = EncodeDynamic(tagClass, text);
    return QOString::stringWithUTF8String(id.c_str());
}

QOString* QOTypePreferredTag(const QOString* type, QOTypeTagClass tagClass) {
    const std::string id = Utf8(type);
    if (id.empty()) return nullptr;
    if (const Declared* d = Table::Get().find(id)) {
        const auto& tags = tagClass == QOTypeTagClass::kFilenameExtension ? d->extensions
                           : tagClass == QOTypeTagClass::kMIMEType        ? d->mimeTypes
                                                                          : d->osTypes;
        return tags.empty() ? nullptr : QOString::stringWithUTF8String(tags[0].c_str());
    }
    QOTypeTagClass encoded;
    std::string tag;
    if (DecodeDynamic(id, &encoded, &tag) && encoded == tagClass)
        return QOString::stringWithUTF8String(tag.c_str());
    return nullptr;
}

QOArray* QOTypeDirectChildIdentifiers(const QOString* type) {
    QOMutableArray* result = QOMutableArray::mutableArray();
    const std::string id = Utf8(type);
    if (id.empty() || QOTypeIsDynamic(type)) return result;
    static auto* memo = new Memo<std::vector<std::string>>;
    auto children = memo->get(id, [&] {
        std::vector<std::string> found;
        const Table& table = Table::Get();
        if (auto it = table.children.find(id); it != table.children.end()) found = it->second;
        // The database's types below this one's MIME type that our table does not declare, each
        // when no other of them stands between it and this one.
        const std::string mime = MIMETypeOf(id);
        if (mime.empty()) return found;
        // A candidate is a kind of another by its lineage (its canonical name and ancestors) or
        // by the database's blanket rules ("text/plain", "application/octet-stream", "media/*"):
        // the types below by lineage are found through their canonical names, the few of the
        // blanket rules asked one by one.
        const qotypes::MIMEGraph& graph = qotypes::MIMEGraph::Shared();
        std::vector<std::string> below;
        std::unordered_map<std::string_view, std::vector<std::string_view>> belowByCanonical;
        std::vector<std::string_view> blanket;
        for (auto& other : RegisteredTypesBelow(mime))
            if (!table.byMIMEType.count(other)) below.push_back(std::move(other));
        for (const auto& other : below) {
            const std::string_view name = graph.canonical(other);
            belowByCanonical[name].push_back(other);
            if (qotypes::MIMEGraph::IsBlanketType(name)) blanket.push_back(other);
        }
        for (const auto& candidate : below) {
            bool direct = true;
            for (std::string_view step : graph.lineage(candidate)) {
                auto it = belowByCanonical.find(step);
                if (it == belowByCanonical.end()) continue;
                for (std::string_view between : it->second)
                    if (between != candidate) direct = false;
                if (!direct) break;
            }
            for (size_t i = 0; direct && i < blanket.size(); ++i)
                if (blanket[i] != candidate && graph.isA(candidate, blanket[i])) direct = false;
            if (direct) found.push_back(IdentifierForMIMEType(candidate));
        }
        return found;
    });
    for (const auto& child : *children)
        if (QOString* s = QOString::stringWithUTF8String(child.c_str())) result->addObject(s);
    return result;
}

QOArray* QOTypeConformanceTree(const QOString* type) {
    QOMutableArray* result = QOMutableArray::mutableArray();
    const std::string id = Utf8(type);
    if (id.empty()) return result;
    // Nearest first: the table's parents breadth-first; what that walk does not reach (the
    // database's types above a "dyn." one) follows in name order.
    std::vector<std::string> order{id};
    IdentifierSet reached{id};
    const Table& table = Table::Get();
    for (size_t i = 0; i < order.size(); ++i)
        if (const Declared* d = table.find(order[i]))
            for (const auto& parent : d->parents)
                if (reached.insert(parent).second) order.push_back(parent);
    std::vector<std::string> rest;
    for (const auto& above : ComputeAncestors(id))
        if (!reached.count(above)) rest.push_back(above);
    std::sort(rest.begin(), rest.end());
    order.insert(order.end(), rest.begin(), rest.end());
    for (const auto& entry : order)
        if (QOString* s = QOString::stringWithUTF8String(entry.c_str())) result->addObject(s);
    return result;
}

QOString* QOTypeIdentifierForFilenameExtension(const QOString* extension) {
    if (!extension || extension->length() == 0) return nullptr;
    static auto* memo = new ExtensionMemo;
    return memo->get(extension->view(), [&]() -> QOString* {
        const std::string id = IdentifierForTag(QOTypeTagClass::kFilenameExtension, TagUtf8(extension));
        return id.empty() ? nullptr : QOString::newWithUTF8String(id.c_str());
    });
}

QOString* QOTypeIdentifierForFolder() {
    return kQOTypeFolder;
}

QOString* QOTypeIdentifierForSymbolicLink() {
    return kQOTypeSymLink;
}

QOString* QOTypeIdentifierForNameWithoutExtension(const QOString* name) {
    const std::string text = Utf8(name);
    if (text.empty() || text.find('/') != std::string::npos || HasNul(text)) return kQOTypeData;
    static auto* memo = new Memo<std::string>;
    QOString* answer = Handed(memo->get(text, [&] { return GuessIdentifier(text); }));
    return answer ? answer : kQOTypeData;
}

QOString* QOTypeDescription(const QOString* type) {
    const std::string id = Utf8(type);
    if (id.empty() || HasNul(id)) return nullptr;
    static auto* memo = new Memo<std::string>;
    return Handed(memo->get(id, [&] {
        if (QOString* own = OwnDescription(id)) return own->utf8();
        const std::string mime = MIMETypeOf(id);
        std::string text;
        if (!mime.empty() && IsRegisteredMIMEType(mime)) {
            gchar* description = g_content_type_get_description(mime.c_str());
            if (description) text = description;
            g_free(description);
        }
        return text;
    }));
}

bool QOTypeIsDeclared(const QOString* type) {
    return type && !QOTypeIsDynamic(type) && Table::Get().find(Utf8(type)) != nullptr;
}

bool QOTypeHasDefaultApplication(const QOString* type) {
    const std::string mime = MIMETypeOf(Utf8(type));
    if (mime.empty()) return false;
    GAppInfo* app = g_app_info_get_default_for_type(mime.c_str(), FALSE);
    if (!app) return false;
    g_object_unref(app);
    return true;
}

QOArray* QOApplicationURLsForBundleIdentifier(const QOString* identifier) {
    QOMutableArray* urls = QOMutableArray::mutableArray();
    if (!identifier || identifier->length() == 0) return urls;
    std::string id = identifier->utf8();
    // A desktop entry is named by its file name alone: an identifier that could name a path, or
    // that carries a NUL, finds nothing.
    if (id.find('/') != std::string::npos || HasNul(id) || id[0] == '.') return urls;
    GDesktopAppInfo* app = g_desktop_app_info_new((id + ".desktop").c_str());
    if (!app) return urls;
    if (const char* file = g_desktop_app_info_get_filename(app)) {
        QOString* path = QOString::stringWithUTF8String(file);
        if (QOURL* url = path ? QOURL::fileURLWithPath_isDirectory(path, false) : nullptr)
            urls->addObject(url);
    }
    g_object_unref(app);
    return urls;
}

namespace {

// The file URL of an application's desktop entry, autoreleased; null for none or an application
// without an entry. Takes the caller's reference to `app` (may be null).
QOURL* DesktopEntryURLTaking(GAppInfo* app) {
    if (!app) return nullptr;
    QOURL* answer = nullptr;
    if (G_IS_DESKTOP_APP_INFO(app)) {
        if (const char* entry = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(app)))
            if (QOString* entryPath = QOString::stringWithUTF8String(entry))
                answer = QOURL::fileURLWithPath_isDirectory(entryPath, false);
    }
    g_object_unref(app);
    return answer;
}

} // namespace

QOURL* QODefaultApplicationURLForURL(const QOURL* url) {
    if (!url || !url->isFileURL()) return nullptr;
    QOString* path = url->path();
    if (!path || path->length() == 0) return nullptr;
    const std::string p = path->utf8();
    if (HasNul(p)) return nullptr;
    GFile* file = g_file_new_for_path(p.c_str());
    GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE,
                                        nullptr, nullptr);
    g_object_unref(file);
    if (!info) return nullptr;
    const char* type = g_file_info_get_content_type(info);
    GAppInfo* app = type ? g_app_info_get_default_for_type(type, FALSE) : nullptr;
    g_object_unref(info);
    return DesktopEntryURLTaking(app);
}

QOURL* QODefaultApplicationURLForURLScheme(const QOString* scheme) {
    if (!scheme || scheme->length() == 0) return nullptr;
    const std::string name = scheme->utf8();
    // A scheme is a letter followed by letters, digits, "+", "-" and ".".
    if (!g_ascii_isalpha(name[0])) return nullptr;
    for (char c : name)
        if (!g_ascii_isalnum(c) && c != '+' && c != '-' && c != '.') return nullptr;
    return DesktopEntryURLTaking(g_app_info_get_default_for_uri_scheme(name.c_str()));
}

QOString* QOApplicationDisplayName(const QOURL* url) {
    if (!url || !url->isFileURL()) return nullptr;
    QOString* path = url->path();
    const std::string p = path ? path->utf8() : std::string();
    if (p.empty() || HasNul(p)) return nullptr;
    // The key file reader takes the translation of the locale GLib reads from the environment.
    GDesktopAppInfo* app = g_desktop_app_info_new_from_filename(p.c_str());
    if (!app) return nullptr;
    QOString* name = nullptr;
    const char* text = g_app_info_get_name(G_APP_INFO(app));
    if (text && *text && g_utf8_validate(text, -1, nullptr)) name = QOString::stringWithUTF8String(text);
    g_object_unref(app);
    return name;
}

namespace {

// The program a path stands for: a desktop entry's program (its Exec line's, found on the
// search path), else the path itself; canonical, empty when it cannot be found.
std::string CanonicalProgram(const std::string& path) {
    std::string program = path;
    if (path.size() > 8 && path.compare(path.size() - 8, 8, ".desktop") == 0) {
        GDesktopAppInfo* app = g_desktop_app_info_new_from_filename(path.c_str());
        if (!app) return {};
        const char* executable = g_app_info_get_executable(G_APP_INFO(app));
        gchar* found = executable ? g_find_program_in_path(executable) : nullptr;
        program = found ? found : "";
        g_free(found);
        g_object_unref(app);
        if (program.empty()) return {};
    }
    char resolved[PATH_MAX];
    return realpath(program.c_str(), resolved) ? std::string(resolved) : std::string();
}

} // namespace

bool QOApplicationIsRunningAtPath(const QOString* path) {
    const std::string text = Utf8(path);
    if (text.empty() || HasNul(text)) return false;
    const std::string program = CanonicalProgram(text);
    if (program.empty()) return false;
    DIR* proc = opendir("/proc");
    if (!proc) return false;
    const uid_t uid = getuid();
    bool running = false;
    while (dirent* entry = readdir(proc)) {
        const std::string_view name(entry->d_name);
        if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos) continue;
        const std::string folder = "/proc/" + std::string(name);
        struct stat info;
        if (stat(folder.c_str(), &info) != 0 || info.st_uid != uid) continue;
        char target[PATH_MAX];
        const ssize_t n = readlink((folder + "/exe").c_str(), target, sizeof target - 1);
        // A program replaced since it started reads "<path> (deleted)": that is not the program
        // now at the path.
        if (n > 0 && std::string_view(target, static_cast<size_t>(n)) == program) {
            running = true;
            break;
        }
    }
    closedir(proc);
    return running;
}

bool QOApplicationOpensFilenameExtension(const QOString* identifier, const QOString* extension) {
    if (!identifier || identifier->length() == 0 || !extension || extension->length() == 0) return false;
    const std::string id = identifier->utf8();
    const std::string ext = extension->utf8();
    if (id.find('/') != std::string::npos || HasNul(id) || id[0] == '.') return false;
    if (ext.find('/') != std::string::npos || HasNul(ext)) return false;
    GDesktopAppInfo* app = g_desktop_app_info_new((id + ".desktop").c_str());
    if (!app) return false;
    bool opens = false;
    gboolean uncertain = FALSE;
    // Guessed from the name alone: no file is read.
    gchar* type = g_content_type_guess(("file." + ext).c_str(), nullptr, 0, &uncertain);
    if (type) {
        if (const char* const* supported = g_app_info_get_supported_types(G_APP_INFO(app))) {
            for (const char* const* it = supported; *it && !opens; ++it) {
                gchar* listed = g_content_type_from_mime_type(*it);
                opens = listed && g_content_type_is_a(type, listed);
                g_free(listed);
            }
        }
        g_free(type);
    }
    g_object_unref(app);
    return opens;
}
