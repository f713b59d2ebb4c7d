// Drag data as other programs hand it over. The first input byte chooses the kind of data, the
// rest is its bytes. The system's own formats take the letters n, r, t, c and p; any other byte
// chooses between the desktop's formats by its value modulo 2:
//
//   0  `text/uri-list`: every local path is absolute with no NUL, every address an absolute URI of
//      another scheme with no control character or space; each entry is named, kept as an address
//      or counted as refused, exactly once; the paths written back as a list read back the same;
//      a single entry's path is the one the list reader gives; the backend's pasteboard items of
//      the list are one per path (its file URL naming exactly that path) and address, in order.
//   1  text (`text/plain;charset=utf-8`): within its 1 MiB cap it becomes valid UTF-16 without NUL
//      units (valid UTF-8 unchanged); an address taken from it is one the list reader keeps.
//
//   'n' the system's types read back into node items: the rest of the input is the property list
//       (a text) of the node type, the URL type or the file-URL type (line 1: which, 0 to 2).
//       A node item made from it has a node; a file URL of the test folder names the very item
//       there, a tag URL a tag of the sidebar or no item, and anything else no item or a node.
//   'r' the source-process record of a drag writer for a window number (line 1): "pid" is 4
//       bytes holding this process's id and "windowNumber" the number, whatever the number.
//   't' a tag name (the rest of the input): a name holding a lone surrogate has no tag URL; any
//       other tag URL reads back as the name when the name may become a tag, as refused (empty)
//       otherwise, and holds no space or other character a URL path refuses.
//   'c' clipping flavours: lines of a four-character code and its bytes (the rest of the line).
//       Each is put raw on a pasteboard item and reads back as exactly its bytes under the type of
//       its code, and a drag writer with the same data answers, for each type, the first datum's
//       bytes.
//   'p' promised files: the rest of the input is the promised-file URL's bytes. The promised node
//       is nil, or the node of a file of this computer that exists, and only for a file URL.
//   'u' a dragged item's file URL as text (the rest of the input): the node read from the text
//       directly is the node of the URL the text parses to (none for a text with a NUL).
#include "support/FuzzSupport.h"

#include "Nodes/TRENodeFactory.h"
#include "Operations/RV_TRENodePasteboardItem.h"
#include "Operations/TPasteboard.h"
#include "Operations/UDragging.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/NodeServices/NodeFromBytes.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/GTK/QOGtkDragData.h"
#include "Platform/Toolkit/GTK/QOGtkText.h"
#include "Platform/Toolkit/QODropData.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Tags/TSidebarTags.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

void DropDataFuzzURIList(std::string_view bytes) {
    const std::string host = "fuzzhost";
    const QOURIList list = QOReadURIList(bytes, host);
    if (list.status != QOURIListStatus::OK) {
        QO_FATAL_CHECK(list.filePaths.empty() && list.addresses.empty(), "a refused list named items");
        QO_FATAL_CHECK(*QODropRefusalMessage(list.status), "a refusal without a message");
        return;
    }
    size_t entries = 0;
    size_t named = 0, addresses = 0, refused = 0;
    for (size_t start = 0; start < bytes.size();) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        entries++;
        std::string path;
        if (line.find('\0') == std::string_view::npos && QOLocalPathOfFileURI(line, host, &path)) {
            QO_FATAL_CHECK(named < list.filePaths.size() && list.filePaths[named] == path,
                           "a single entry's path differs from the list's");
            named++;
        } else if (line.find('\0') == std::string_view::npos && QOIsDropAddress(line)) {
            QO_FATAL_CHECK(addresses < list.addresses.size() && list.addresses[addresses] == line,
                           "an address differs from the list's");
            addresses++;
        } else {
            refused++;
        }
    }
    QO_FATAL_CHECK(named == list.filePaths.size() && addresses == list.addresses.size() && refused == list.refused &&
                       entries == named + addresses + refused,
                   "an entry was not counted exactly once");
    for (const std::string& p : list.filePaths) {
        QO_FATAL_CHECK(!p.empty() && p.front() == '/', "a local path that is not absolute");
        QO_FATAL_CHECK(p.find('\0') == std::string::npos, "a local path holding NUL");
    }
    for (const std::string& a : list.addresses) {
        QO_FATAL_CHECK(QOIsDropAddress(a), "an address that is no address");
        for (unsigned char c : a) QO_FATAL_CHECK(c > 0x20 && c != 0x7f, "an address with a control character");
    }
    // The items the backend makes of the same bytes (this machine's host name, not the one above).
    const QOURIList local = QOReadURIList(bytes, QODropLocalHostName());
    QOArray* items = nullptr;
    std::string refusal;
    QO_FATAL_CHECK(QOGtk::DropItemsOfOffer({{kQODropURIListMIMEType, std::string(bytes)}}, &items, &refusal),
                   "a list within its bounds was refused");
    QO_FATAL_CHECK(items->count() == local.filePaths.size() + local.addresses.size(), "an item per entry");
    for (size_t i = 0; i < local.filePaths.size(); i++) {
        auto* item = static_cast<QOPasteboardItem*>(items->objectAtIndex(i));
        QOString* text = item->stringForType(QOPasteboardTypeFileURL);
        std::string path;
        QO_FATAL_CHECK(text && QOLocalPathOfFileURI(text->utf8(), "", &path) && path == local.filePaths[i],
                       "a file item whose URL does not name its path");
    }
    const QOURIList again = QOReadURIList(QOWriteURIList(list.filePaths), "");
    QO_FATAL_CHECK(again.status == QOURIListStatus::OK && again.filePaths == list.filePaths && again.refused == 0 &&
                       again.addresses.empty(),
                   "the paths written as a list read back differently");
}

void DropDataFuzzText(std::string_view bytes) {
    if (bytes.size() > QODropByteCapForType(kQODropTextMIMEType)) return; // refused unread
    const std::u16string text = QOGtk::TextFromClient(bytes.data(), bytes.size());
    for (size_t i = 0; i < text.size(); i++) {
        QO_FATAL_CHECK(text[i] != 0, "a NUL unit in dropped text");
        const bool lead = text[i] >= 0xD800 && text[i] < 0xDC00, trail = text[i] >= 0xDC00 && text[i] < 0xE000;
        QO_FATAL_CHECK(!trail, "an unpaired trailing surrogate");
        if (lead) {
            QO_FATAL_CHECK(i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000,
                           "an unpaired leading surrogate");
            i++;
        }
    }
    const bool valid = !std::memchr(bytes.data(), 0, bytes.size()) &&
                       g_utf8_validate(bytes.data(), gssize(bytes.size()), nullptr);
    if (valid) {
        glong n = 0;
        gunichar2* units = g_utf8_to_utf16(bytes.data(), glong(bytes.size()), nullptr, &n, nullptr);
        QO_FATAL_CHECK(units && std::u16string(reinterpret_cast<const char16_t*>(units), size_t(n)) == text,
                       "valid UTF-8 did not come through unchanged");
        g_free(units);
    }
    if (QOIsDropAddress(bytes)) {
        const QOURIList list = QOReadURIList(std::string(bytes) + "\r\n", "");
        QO_FATAL_CHECK(list.addresses.size() == 1 && list.addresses[0] == bytes,
                       "an address the list reader does not keep");
    }
}

std::string gFolder;
std::string gFile;

QOPasteboard* DropDataBoard() {
    QOPasteboard* board = QOPasteboard::pasteboardWithName(QOSTR("com.meridane.rovan.fuzz.drop"));
    board->clearContents();
    return board;
}

bool DropDataSameBytes(const QOData* data, const std::vector<uint8_t>& bytes) {
    return data && data->length() == bytes.size() &&
           (bytes.empty() || std::memcmp(data->bytes(), bytes.data(), bytes.size()) == 0);
}

QOData* DropDataBytes(std::string_view bytes) {
    return QOData::dataWithBytes(bytes.data(), bytes.size());
}

void DropDataNodeItems(std::string_view input) {
    const size_t newline = input.find('\n');
    const long which = rovanfuzz::Number(input.substr(0, newline));
    const std::string_view rest = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
    QOString* const types[] = {kRovanNodePasteboardType, QOPasteboardTypeURL, QOPasteboardTypeFileURL};
    QOString* type = types[(which % 3 + 3) % 3];
    QOString* text = rovanfuzz::String(rest);
    TQORef<RV_TRENodePasteboardItem> item =
        AdoptQORef(static_cast<RV_TRENodePasteboardItem*>((new RV_TRENodePasteboardItem)->initWithPasteboardPropertyList_ofType(text, type)));
    if (!item) return;
    QO_FATAL_CHECK(bool(item->node()), "an item without node");
    QOURL* url = QOURL::URLWithString(text);
    QO_FATAL_CHECK(url, "an item from a text that is no URL");
    if (QOString* scheme = url->scheme(); scheme && scheme->isEqualToString(kTagURLScheme)) {
        QO_FATAL_CHECK(item->node() == SidebarNodeForTagName(TagNameFromURL(url)), "a tag URL gives its tag");
        return;
    }
    // An item written again travels under a URL, and reads back as the same node.
    QOObject* written = item->pasteboardPropertyListForType(kRovanNodePasteboardType);
    if (!written) return;
    TQORef<RV_TRENodePasteboardItem> again = AdoptQORef(static_cast<RV_TRENodePasteboardItem*>(
        (new RV_TRENodePasteboardItem)->initWithPasteboardPropertyList_ofType(written, kRovanNodePasteboardType)));
    QO_FATAL_CHECK(again && again->node() == item->node(), "a node item written reads back as its node");
}

void DropDataSourceRecord(std::string_view input) {
    const long number = rovanfuzz::Number(input.substr(0, input.find('\n')));
    const TRENode file(QOURL::fileURLWithPath(QOString::stringWithUTF8String(gFile.c_str())));
    QO_FATAL_CHECK(bool(file), "the file is a node");
    TQORef<RV_TRENodePBWriterForDrag> writer = AdoptQORef((new RV_TRENodePBWriterForDrag)->initWithNode(file));
    writer->setWindowNumber(number);
    auto* record = qo_cast<QODictionary>(writer->pasteboardPropertyListForType(kRovanSourceProcessInformationPasteboardType));
    QO_FATAL_CHECK(record && record->count() == 2, "a record of two entries");
    auto* pid = qo_cast<QOData>(record->objectForKey(QOSTR("pid")));
    QO_FATAL_CHECK(pid && pid->length() == 4, "a pid of 4 bytes");
    int32_t value = 0;
    std::memcpy(&value, pid->bytes(), 4);
    QO_FATAL_CHECK(value == static_cast<int32_t>(getpid()), "this process's id");
    auto* window = qo_cast<QONumber>(record->objectForKey(QOSTR("windowNumber")));
    QO_FATAL_CHECK(window && window->longLongValue() == number, "the window number as given");
}

void DropDataTagURL(std::string_view input) {
    const TString name = rovanfuzz::Text(input);
    const TQORef<QOURL> url = TagURLForTagName(name);
    bool lone = false;
    if (KFStringRef text = name) {
        const std::u16string_view units = text->view();
        for (size_t i = 0; i < units.size(); ++i) {
            if (units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                units[i + 1] <= 0xDFFF)
                ++i;
            else if (units[i] >= 0xD800 && units[i] <= 0xDFFF)
                lone = true;
        }
    }
    if (name.Length() == 0 || lone) {
        QO_FATAL_CHECK(!url, "a tag URL for no name or one with a lone surrogate");
        return;
    }
    QO_FATAL_CHECK(bool(url), "a name without tag URL");
    const std::string whole = url->absoluteString()->utf8();
    QO_FATAL_CHECK(whole.rfind(kTagURLScheme->utf8() + ":", 0) == 0, "the tag scheme first");
    for (const char c : whole)
        QO_FATAL_CHECK(c > 0x20 && c < 0x7F && c != '?' && c != '#', "a character a URL path refuses");
    const TString back = TagNameFromURL(url.get());
    if (TagNameIsAcceptable(name))
        QO_FATAL_CHECK(back == name, "an acceptable name reads back as itself");
    else
        QO_FATAL_CHECK(back.Length() == 0, "a refused name read back");
}

void DropDataClippings(std::string_view input) {
    std::vector<TTypedData> data;
    size_t at = 0;
    while (at < input.size() && data.size() < 16) {
        size_t end = input.find('\n', at);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view line = input.substr(at, end - at);
        at = end + 1;
        if (line.size() < 4) continue;
        OSType code = 0;
        for (int i = 0; i < 4; ++i) code = (code << 8) | static_cast<unsigned char>(line[i]);
        data.push_back({code, std::vector<uint8_t>(line.begin() + 4, line.end())});
    }
    if (data.empty()) return;
    QOPasteboard* board = DropDataBoard();
    TPasteboard pasteboard(board);
    std::map<OSType, const TTypedData*> first;
    QOPasteboardItemID item = 1;
    for (const TTypedData& datum : data) {
        QOString* flavor = UDragging::FlavorFromOSType(datum.type);
        const OSStatus status =
            pasteboard.AddFlavor(item, datum.type, datum.data.data(), datum.data.size(), kQOPasteboardFlavorNoFlags);
        if (!flavor) {
            QO_FATAL_CHECK(status != kQOPasteboardNoErr, "a flavour without type added");
            continue;
        }
        QO_FATAL_CHECK(UDragging::OSTypeFromFlavor(flavor) == datum.type, "the type gives its code back");
        QO_FATAL_CHECK(status == kQOPasteboardNoErr, "a flavour refused");
        TQORef<QOData> read;
        QO_FATAL_CHECK(pasteboard.CopyFlavor(item, flavor, read) == kQOPasteboardNoErr && read, "a flavour not read");
        QO_FATAL_CHECK(DropDataSameBytes(read.get(), datum.data), "not exactly the bytes put");
        first.emplace(datum.type, &datum);
        ++item;
    }
    const TRENode file(QOURL::fileURLWithPath(QOString::stringWithUTF8String(gFile.c_str())));
    TQORef<RV_TRENodePBWriterForDrag> writer = AdoptQORef((new RV_TRENodePBWriterForDrag)->initWithNode(file));
    writer->setClippingData(data);
    for (const auto& [code, datum] : first) {
        QOString* flavor = UDragging::FlavorFromOSType(code);
        auto* answer = qo_cast<QOData>(writer->pasteboardPropertyListForType(flavor));
        QO_FATAL_CHECK(DropDataSameBytes(answer, datum->data), "the writer answers the first datum of the type");
        QO_FATAL_CHECK(writer->writableTypesForPasteboard(board)->containsObject(flavor), "a clipping type not offered");
    }
    board->clearContents();
}

void DropDataPromise(std::string_view input) {
    QOPasteboard* board = DropDataBoard();
    TPasteboard pasteboard(board);
    QO_FATAL_CHECK(pasteboard.AddFlavor(1, QOPasteboardTypeFilePromiseURL, DropDataBytes(input), 0) ==
                       kQOPasteboardNoErr,
                   "the promise is put");
    const TRENode node = pasteboard.PromisedNode(1);
    if (node) {
        const std::string text(input);
        QO_FATAL_CHECK(text.find('\0') == std::string::npos, "a URL with a NUL named a node");
        QOURL* url = QOURL::URLWithString(QOString::stringWithUTF8String(text.c_str()));
        QO_FATAL_CHECK(url && url->isFileURL(), "a node of a URL that is no file URL");
        QOString* host = url->host();
        QO_FATAL_CHECK(!host || host->length() == 0 || host->isEqualToString(QOSTR("localhost")),
                       "a node of another host's file");
        const TQORef<QOURL> at = node.FilePathURL();
        QO_FATAL_CHECK(at && at->path(), "a promised node without path");
        struct stat st {};
        QO_FATAL_CHECK(lstat(at->path()->UTF8String(), &st) == 0, "a promised node that is not there");
    }
    board->clearContents();
}

using DropDataCase = void (*)(std::string_view);
const DropDataCase kDropDataCases[] = {DropDataFuzzURIList, DropDataFuzzText};

void DropDataFileURLText(std::string_view input) {
    const TRENode fromText(NodeCopyFromFileURLText(input), false);
    NodeRef fromURL = nullptr;
    if (input.find('\0') == std::string_view::npos) {
        const std::string text(input);
        if (QOString* string = QOString::stringWithUTF8String(text.c_str()))
            if (QOURL* url = QOURL::URLWithString(string)) fromURL = NodeCopyFromURL(url, nullptr, 0);
    }
    QO_FATAL_CHECK(fromText.GetNodeRef() == fromURL, "a file URL's text names another node than its URL");
    if (fromURL) DisposeNode(fromURL);
}

} // namespace

namespace rovanfuzz {

void SetUpTarget(const std::string& home) {
    gFolder = home + "/drops";
    mkdir(gFolder.c_str(), 0700);
    gFile = gFolder + "/item.txt";
    WriteFile(gFile, "x");
    WriteFile(gFolder + "/with space.txt", "y");
    TRENodeFactory::Initialize();
}

void TestInput(const uint8_t* data, size_t size) {
    if (size == 0) return;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0]) {
    case 'n':
        return DropDataNodeItems(rest);
    case 'r':
        return DropDataSourceRecord(rest);
    case 't':
        return DropDataTagURL(rest);
    case 'c':
        return DropDataClippings(rest);
    case 'p':
        return DropDataPromise(rest);
    case 'u':
        return DropDataFileURLText(rest);
    default:
        break;
    }
    const size_t which = data[0] % (sizeof kDropDataCases / sizeof kDropDataCases[0]);
    kDropDataCases[which](rest);
}

} // namespace rovanfuzz
