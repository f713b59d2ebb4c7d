// Clipping files (typed data dropped from another program, kept as an XML property list of type
// codes to data) and location files (an address, kept as a desktop entry of type Link), made
// relative to their folder with O_EXCL and no link followed, and clippings read back.
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeClippings.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOPropertyList.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"

#include <glib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace ns {

namespace {

// Writes and reads two kinds of small files: clippings, a property list of typed data, and
// location files, a desktop entry holding an address. Both creating calls check their arguments,
// build the whole content in memory, then go through ClipLocCreateFile, which makes the file, and
// ClipLocFinish, which turns it into a node and announces it. Reading goes the other way: bytes
// are fetched under a size limit and handed to ParseClipping or ParseLocationEntry. Type codes are
// four-byte data objects in memory and short texts in the file, and ClipCodeKey and ClipKeyCode
// convert between the two.
constexpr int kClipLocUniqueNameRetries = 255;

// The text of a type code in a clipping: its four bytes when each is printable ASCII, else "0x"
// and eight hexadecimal digits.
std::string ClipCodeKey(OSType code) {
    // High byte first, so 0x54455854 gives "TEXT", while 0x00000001 has unprintable bytes and
    // gives "0x00000001".
    char bytes[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    bool printable = true;
    for (char c : bytes) printable = printable && c >= 0x20 && c <= 0x7e;
    if (printable) return std::string(bytes, 4);
    // Room for "0x", eight digits and the terminating zero.
    char hex[11];
    std::snprintf(hex, sizeof hex, "0x%08X", unsigned(code));
    return hex;
}

// The reverse of ClipCodeKey. A text of four characters is always taken as the short form and one
// of ten as the hexadecimal form; other lengths are refused. The digits may be of either case,
// although ClipCodeKey writes upper case. `*out` is written on success only.
bool ClipKeyCode(std::string_view key, OSType* out) {
    if (key.size() == 4) {
        OSType code = 0;
        for (char c : key) {
            if (c < 0x20 || c > 0x7e) return false;
            // The cast to an unsigned byte keeps sign extension out of the bits gathered so far.
            code = (code << 8) | uint8_t(c);
        }
        *out = code;
        return true;
    }
    if (key.size() != 10 || key[0] != '0' || key[1] != 'x') return false;
    // Each digit moves the code up four bits, so the eight digits fill its 32 bits exactly and
    // none is shifted out.
    OSType code = 0;
    for (char c : key.substr(2)) {
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (v < 0) return false;
        code = (code << 4) | OSType(v);
    }
    // Printable codes have the short form only: one text per code.
    if (ClipCodeKey(code) != key && ClipCodeKey(code).size() == 4) return false;
    *out = code;
    return true;
}

// A 4-byte data object holding a code, high byte first (+1).
QOData* NewClipCodeData(OSType code) {
    const uint8_t bytes[4] = {uint8_t(code >> 24), uint8_t(code >> 16), uint8_t(code >> 8), uint8_t(code)};
    return QOData::newWithBytes(bytes, 4);
}

// Reads what NewClipCodeData makes. A null key, an object of another class and a length other than
// four are all refused, so callers can pass dictionary keys unchecked.
bool ClipCodeFromData(const QOObject* key, OSType* out) {
    auto* data = key && key->isKindOfClass(QOData::Class()) ? static_cast<const QOData*>(key) : nullptr;
    if (!data || data->length() != 4) return false;
    const uint8_t* b = data->bytes();
    *out = OSType(b[0]) << 24 | OSType(b[1]) << 16 | OSType(b[2]) << 8 | OSType(b[3]);
    return true;
}

// Compares ASCII letters without regard to case, so "Home.DESKTOP" counts as having the extension.
// The length test comes first because the start of the compared part is found by subtraction.
bool ClipLocEndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && g_ascii_strncasecmp(s.data() + s.size() - suffix.size(), suffix.data(),
                                                           suffix.size()) == 0;
}

// The name with the extension (kept when it ends so already), +1.
QOString* NewClipLocFileName(KFStringRef name, std::string_view extension) {
    const std::string utf8 = name->utf8();
    // A name that is nothing but the extension gets a second one: ".desktop" becomes
    // ".desktop.desktop", so that something stands before the extension.
    if (ClipLocEndsWith(utf8, extension) && utf8.size() > extension.size()) return name->copyString();
    const std::string full = utf8 + std::string(extension);
    return QOString::newWithUTF8(full.data(), full.size());
}

OperationName ClipLocOperationName(const QOString* name) {
    OperationName out;
    // The record takes at most 255 UTF-16 units and a longer name is cut. This form only feeds the
    // unique-name procedure; the first attempt at creating the file uses the full name.
    const size_t n = std::min<size_t>(name->length(), 255);
    out.length = uint16_t(n);
    std::copy_n(name->characters(), n, out.unicode);
    return out;
}

// Writes the whole of `bytes` into a new file of the folder, asking the unique-name procedure for
// another name while the name is taken. Answers the status and the name made.
OSStatus ClipLocCreateFile(NodeRef folder, const QOString* name, NodeNameConflictProc uniqueName,
                           const std::string& bytes, std::string& outName) {
    OSStatus status = kNodeNoErr;
    // The folder stays open for the whole loop, and creation and removal go through its
    // descriptor, so they act on the same folder even if its path changes meanwhile.
    DirFdRef dir = OpenDir(folder, &status);
    if (!dir) return status;
    const std::string parentPath = AbsolutePath(folder);
    OperationName tried = ClipLocOperationName(name);
    QOStrong<QOString> current(const_cast<QOString*>(name));
    for (int attempt = 0;; ++attempt) {
        std::string nameBytes;
        // Runs for each candidate, since a name offered by the procedure has to pass the same
        // check as the first one. It comes before BeginOwnArrival, so returning here leaves no
        // arrival open.
        if (OSStatus s = ValidNewName(current.get(), nameBytes)) return s;
        // Noted before the file is made, so the note is in place by the time the change can be
        // seen. A parent path of "/" gets no second slash.
        NoteOwnChange(parentPath + (parentPath.size() > 1 ? "/" : "") + nameBytes);
        // Each way out from here on must end this arrival: with false when no file stays, with
        // true when it does.
        const uint64_t arrival = BeginOwnArrival(folder, nameBytes);
        // O_EXCL makes the test for a taken name and the creation one step, so an existing file is
        // not overwritten. The mode is narrowed by the process's umask.
        const int fd = openat(dir->fd(), nameBytes.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            // Saved at once, because the calls that follow may change errno.
            const int error = errno;
            EndOwnArrival(folder, nameBytes, arrival, false);
            // Only a taken name is worth another try. With the limit of 255 the procedure is asked
            // at most 255 times, which allows 256 names including the first; after that the EEXIST
            // itself is reported.
            if (error != EEXIST || !uniqueName || attempt >= kClipLocUniqueNameRetries) return StatusFromErrno(error);
            NodeNameSyntaxHint hint;
            hint.maximumNameLength = 255;
            // The procedure counts on from the name just refused (its extension kept).
            OperationName next;
            if (uniqueName(&tried, &tried, &hint, &next) != 0 || next.length == 0) return kNodeDuplicateNameErr;
            // Without this comparison a procedure that repeats its input would use up all the
            // retries on one name.
            if (next.length == tried.length && std::equal(next.unicode, next.unicode + next.length, tried.unicode))
                return kNodeDuplicateNameErr; // the procedure offers nothing new
            tried = next;
            current = QOStrong<QOString>::Adopt(QOString::newWithCharacters(next.unicode, next.length));
            continue;
        }
        int error = WriteAllToFd(fd, bytes);
        // A close can report a write that failed late, so its result counts too. When both fail,
        // the error of the write is kept because it came first.
        if (close(fd) != 0 && !error) error = errno;
        if (error) {
            // Nothing half written stays behind.
            unlinkat(dir->fd(), nameBytes.c_str(), 0);
            EndOwnArrival(folder, nameBytes, arrival, false);
            return StatusFromErrno(error);
        }
        EndOwnArrival(folder, nameBytes, arrival, true);
        outName = nameBytes;
        return kNodeNoErr;
    }
}

// The node of a file just made, announced, with the property list applied.
OSStatus ClipLocFinish(NodeRef folder, const std::string& nameBytes, NodePropertyListRef properties,
                       NodeRef* outNode) {
    // The file is on disk already; if its node cannot be made, the status is returned and the file
    // stays.
    OSStatus status = kNodeNoErr;
    NodeRef node = CopyChildForBytes(folder, nameBytes, &status);
    if (!node) return status;
    // Set before the child-added event below is posted, and true only if somebody is registered on
    // the folder at this moment.
    node->setMark(kMarkAnnounced, HasRegistrations(folder, kNodeNotifyChildren | kNodeNotifyNode));
    if (properties) NodeSetPropertyList(node, properties);
    ListingAdd(folder, node);
    PostEvent(kNodeEventChildAdded, folder, folder, node, 0);
    // The caller takes over the reference; without an `outNode` it is given back here.
    if (outNode)
        *outNode = node;
    else
        DisposeNode(node);
    return kNodeNoErr;
}

} // namespace

// Refuses empty text and ASCII control characters, line breaks among them. Spaces and bytes from
// 0x80 up pass, so UTF-8 text is let through.
bool IsValidLocationURLText(std::string_view text) {
    if (text.empty()) return false;
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

std::string LocationEntryBytes(std::string_view url, std::string_view name) {
    GKeyFile* file = g_key_file_new();
    // GLib wants zero-terminated strings, which a string view does not promise, hence the copies.
    const std::string u(url), n(name);
    g_key_file_set_string(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_TYPE, G_KEY_FILE_DESKTOP_TYPE_LINK);
    g_key_file_set_string(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_NAME, n.c_str());
    g_key_file_set_string(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_URL, u.c_str());
    gsize length = 0;
    // The buffer belongs to the caller and is copied into `out` before it is freed.
    gchar* data = g_key_file_to_data(file, &length, nullptr);
    std::string out(data ? data : "", data ? length : 0);
    g_free(data);
    g_key_file_free(file);
    return out;
}

// Accepts a key file whose first group is the desktop-entry group, whose type is Link and whose
// address passes the same check as on writing. The outputs are written only when all of that
// holds, and both may be null when just the answer is wanted, as in IsLocationFile.
bool ParseLocationEntry(std::string_view bytes, std::string* outURL, std::string* outName) {
    GKeyFile* file = g_key_file_new();
    bool link = false;
    if (g_key_file_load_from_data(file, bytes.data(), bytes.size(), G_KEY_FILE_NONE, nullptr)) {
        gchar* start = g_key_file_get_start_group(file);
        // Each lookup runs only if the one before it succeeded, and g_free accepts null, so the
        // clean-up below needs no cases.
        gchar* type = start && std::strcmp(start, G_KEY_FILE_DESKTOP_GROUP) == 0
                          ? g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_TYPE, nullptr)
                          : nullptr;
        gchar* url = type && std::strcmp(type, G_KEY_FILE_DESKTOP_TYPE_LINK) == 0
                         ? g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_URL, nullptr)
                         : nullptr;
        if (url && IsValidLocationURLText(url) && g_utf8_validate(url, -1, nullptr)) {
            link = true;
            if (outURL) *outURL = url;
            if (outName) {
                gchar* name =
                    g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_NAME, nullptr);
                *outName = name ? name : "";
                g_free(name);
            }
        }
        g_free(url);
        g_free(type);
        g_free(start);
    }
    g_key_file_free(file);
    return link;
}

// Builds the file form: a root dictionary with "kind" as a code text and "data" as a dictionary
// from code texts to data objects. One key that is not a four-byte code, or one value that is not
// data, refuses the whole clipping. The status starts as kNodeParamErr, so the early returns need
// not set it.
bool ClippingBytes(OSType kind, KFDictionaryRef data, std::string& out, OSStatus* status) {
    *status = kNodeParamErr;
    if (!data) return false;
    QOStrong<QOMutableDictionary> entries =
        QOStrong<QOMutableDictionary>::Adopt(QOMutableDictionary::newMutableDictionary(data->count()));
    for (QOObject* key : *data->allKeys()) {
        QOObject* value = data->objectForKey(key);
        OSType code = 0;
        if (!ClipCodeFromData(key, &code) || !value || !value->isKindOfClass(QOData::Class())) return false;
        QOStrong<QOString> text = QOStrong<QOString>::Adopt(QOString::newWithUTF8String(ClipCodeKey(code).c_str()));
        entries->setObject_forKey(value, text.get());
    }
    QOStrong<QOString> kindText = QOStrong<QOString>::Adopt(QOString::newWithUTF8String(ClipCodeKey(kind).c_str()));
    QODictionary* root = QODictionary::dictionaryWithPairs({{QOSTR("kind"), kindText.get()}, {QOSTR("data"), entries.get()}});
    out.clear();
    if (QOPropertyList::WriteXML(root, out, nullptr) != QOPropertyList::kStatusOK) return false;
    *status = kNodeNoErr;
    return true;
}

OSStatus ParseClipping(std::string_view bytes, OSType* outKind, QODictionary** outData) {
    if (outData) *outData = nullptr;
    // Checked before parsing, so an oversized text never reaches the property-list reader.
    if (bytes.size() > kMaxClippingFileSize) return kNodeClippingTooLargeErr;
    int32_t status = 0;
    QOStrong<QOObject> plist = QOStrong<QOObject>::Adopt(
        QOPropertyList::newFromBytes(bytes.data(), bytes.size(), QOPropertyListImmutable, &status, nullptr));
    auto* root = plist && plist->isKindOfClass(QODictionary::Class()) ? static_cast<QODictionary*>(plist.get()) : nullptr;
    if (!root) return kNodeBadClippingErr;
    auto* kindText = root->objectForKey(QOSTR("kind"));
    auto* entries = root->objectForKey(QOSTR("data"));
    OSType kind = 0;
    // The class checks come before the casts; a file may hold any kind of object under these keys.
    if (!kindText || !kindText->isKindOfClass(QOString::Class()) ||
        !ClipKeyCode(static_cast<QOString*>(kindText)->utf8(), &kind) || !entries ||
        !entries->isKindOfClass(QODictionary::Class()))
        return kNodeBadClippingErr;
    auto* source = static_cast<QODictionary*>(entries);
    QOStrong<QOMutableDictionary> out =
        QOStrong<QOMutableDictionary>::Adopt(QOMutableDictionary::newMutableDictionary(source->count()));
    // Turns the text keys back into four-byte data objects, the form ClippingBytes takes. A single
    // bad entry makes the whole file a bad clipping, with nothing handed out.
    for (QOObject* key : *source->allKeys()) {
        QOObject* value = source->objectForKey(key);
        OSType code = 0;
        if (!key || !key->isKindOfClass(QOString::Class()) || !ClipKeyCode(static_cast<QOString*>(key)->utf8(), &code) ||
            !value || !value->isKindOfClass(QOData::Class()))
            return kNodeBadClippingErr;
        QOStrong<QOData> codeData = QOStrong<QOData>::Adopt(NewClipCodeData(code));
        out->setObject_forKey(value, codeData.get());
    }
    if (outKind) *outKind = kind;
    // `out` gives up its own reference on return, so the caller gets one of its own and must
    // release it.
    if (outData) *outData = static_cast<QODictionary*>(out.get()->retain());
    return kNodeNoErr;
}

bool IsLocationFile(NodeRef node) {
    // The name is tested first, so files with another ending are not opened at all.
    if (!RawNameEndsWith(node, ".desktop")) return false;
    std::string bytes;
    if (ReadRegularFileOfNode(node, kMaxLocationFileSize, bytes, kNodeParamErr, kNodeClippingTooLargeErr) != kNodeNoErr) return false;
    return ParseLocationEntry(bytes, nullptr, nullptr);
}

} // namespace ns

using namespace ns;

OSStatus NodeCreateNewLocation(NodeRef folder, KFStringRef name, NodeNameConflictProc uniqueName,
                               NodePropertyListRef properties, KFURLRef url, NodeRef* outNode, uint32_t options) {
    (void)options;
    if (outNode) *outNode = nullptr;
    if (!folder) return kNodeInvalidNodeErr;
    if (!IsFileNode(folder)) return kNodeNotFolderErr;
    if (!name || !url) return kNodeParamErr;
    // A URL without an absolute text becomes an empty string, which the check below refuses.
    QOString* absolute = url->absoluteString();
    const std::string text = absolute ? absolute->utf8() : std::string();
    if (!IsValidLocationURLText(text)) return kNodeParamErr;
    std::string nameBytes;
    // The name is checked as given, before the extension is added; ClipLocCreateFile checks the
    // full file name again.
    if (OSStatus s = ValidNewName(name, nameBytes)) return s;
    QOStrong<QOString> fileName = QOStrong<QOString>::Adopt(NewClipLocFileName(name, ".desktop"));
    if (!fileName) return kNodeBadNameErr;
    // The entry's name is the name without the extension.
    std::string shown = name->utf8();
    // The 8 is the length of ".desktop": "Home.desktop" has 12 bytes and is shown as "Home". A
    // name of just the extension is kept whole.
    if (ClipLocEndsWith(shown, ".desktop") && shown.size() > 8) shown.resize(shown.size() - 8);
    const std::string bytes = LocationEntryBytes(text, shown);
    std::string made;
    if (OSStatus s = ClipLocCreateFile(folder, fileName.get(), uniqueName, bytes, made)) return s;
    return ClipLocFinish(folder, made, properties, outNode);
}

OSStatus NodeCreateNewClipping(NodeRef folder, KFStringRef name, NodeNameConflictProc uniqueName,
                               NodePropertyListRef properties, OSType mainKind, KFDictionaryRef data, NodeRef* outNode,
                               uint32_t options) {
    (void)options;
    if (outNode) *outNode = nullptr;
    if (!folder) return kNodeInvalidNodeErr;
    if (!IsFileNode(folder)) return kNodeNotFolderErr;
    if (!name || !data) return kNodeParamErr;
    std::string nameBytes;
    if (OSStatus s = ValidNewName(name, nameBytes)) return s;
    std::string bytes;
    OSStatus status = kNodeNoErr;
    // The content is complete before a file is made, so bad data leaves nothing in the folder.
    if (!ClippingBytes(mainKind, data, bytes, &status)) return status;
    // The same limit as on reading, so a clipping made here is not too large to be read back.
    if (bytes.size() > kMaxClippingFileSize) return kNodeClippingTooLargeErr;
    QOStrong<QOString> fileName = QOStrong<QOString>::Adopt(NewClipLocFileName(name, std::string(".") + kClippingExtension));
    if (!fileName) return kNodeBadNameErr;
    std::string made;
    if (OSStatus s = ClipLocCreateFile(folder, fileName.get(), uniqueName, bytes, made)) return s;
    return ClipLocFinish(folder, made, properties, outNode);
}

OSStatus GetNodeDataAsClipping(NodeRef node, OSType* outKind, KFDictionaryRef* outData) {
    if (outData) *outData = nullptr;
    if (!node) return kNodeInvalidNodeErr;
    if (!IsFileNode(node)) return kNodeParamErr;
    std::string bytes;
    // Refuses a file over the limit with the same status ParseClipping uses for text that is too
    // long.
    if (OSStatus s = ReadRegularFileOfNode(node, kMaxClippingFileSize, bytes, kNodeParamErr, kNodeClippingTooLargeErr)) return s;
    QODictionary* data = nullptr;
    const OSStatus status = ParseClipping(bytes, outKind, &data);
    // ParseClipping hands over a reference, which goes to the caller or is released here. After a
    // failure `data` is still null, so the caller's output is null too.
    if (outData)
        *outData = data;
    else if (data)
        data->release();
    return status;
}
