// Drag data as other programs hand it over. The first input byte chooses the kind of data, the
// rest is its bytes:
//
//   0  `text/uri-list`: every local path is absolute with no NUL, every address an absolute URI of
//      another scheme with no control character or space; each entry is named, kept as an address
//      or counted as refused, exactly once; the paths written back as a list read back the same;
//      a single entry's path is the one the list reader gives; the backend's pasteboard items of
//      the list are one per path (its file URL naming exactly that path) and address, in order.
//   1  text (`text/plain;charset=utf-8`): within its 1 MiB cap it becomes valid UTF-16 without NUL
//      units (valid UTF-8 unchanged); an address taken from it is one the list reader keeps.
#include "support/FuzzSupport.h"

#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/GTK/QOGtkDragData.h"
#include "Platform/Toolkit/GTK/QOGtkText.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QODropData.h"

#include <glib.h>

#include <cstring>
#include <string>
#include <string_view>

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

using DropDataCase = void (*)(std::string_view);
const DropDataCase kDropDataCases[] = {DropDataFuzzURIList, DropDataFuzzText};

} // namespace

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    if (size == 0) return;
    const size_t which = data[0] % (sizeof kDropDataCases / sizeof kDropDataCases[0]);
    kDropDataCases[which](std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
}
