// The dragged items in the desktop's formats and back, as pure functions of a pasteboard and of
// the bytes another program offers: file URLs as `text/uri-list` (addresses of other schemes in
// the same list), text as `text/plain;charset=utf-8`, and the system's own types under their own
// names, as a property list array holding each item's data in the items' order.
//
// Main thread (pasteboards are main-thread objects).
#pragma once

#include <map>
#include <string>
#include <vector>

class QOArray;
class QOPasteboard;

namespace QOGtk {

// The MIME types a drag of the pasteboard's items offers, in order of preference.
std::vector<std::string> DragMIMETypesOfPasteboard(QOPasteboard* pasteboard);
// The bytes of one of those types (asking the items' writers now); false when the items give none.
bool DragValueOfPasteboard(QOPasteboard* pasteboard, const std::string& mimeType, std::string* bytes);

// The pasteboard items (an autoreleased array of QOPasteboardItem) of the data another program
// offered, by MIME type: one item per file or address of its `text/uri-list` (only local files
// and well-formed addresses; see QODropData.h), the text on the first item (or an item of its
// own), each of the system's types on the item of its index. False, with `refusal` set and no
// items, when the list is over its bounds.
bool DropItemsOfOffer(const std::map<std::string, std::string>& data, QOArray** items, std::string* refusal);

} // namespace QOGtk
