// Clipping and location files: typed data dropped from another program kept as a clipping file,
// an address kept as a location file (a desktop entry of type Link), and clippings read back.
#pragma once

#include "Platform/NodeServices/NodeOperations.h"
#include "Platform/NodeServices/NodeServicesTypes.h"
#include "Platform/Object/KFTypes.h"

#include <cstddef>
#include <string>
#include <string_view>

class QODictionary;

enum : OSStatus {
    kNodeBadClippingErr = -8089,      // a clipping file that is not a well-formed clipping
    kNodeClippingTooLargeErr = -8090, // a clipping file beyond kMaxClippingFileSize
};

// The extension of clipping files (without the full stop): content type "com.meridane.rovan.clipping".
inline constexpr const char kClippingExtension[] = "rovanclip";
inline constexpr size_t kMaxClippingFileSize = size_t(64) << 20;
// A ".desktop" file larger than this is no location file.
inline constexpr size_t kMaxLocationFileSize = size_t(64) << 10;

// A location file in `folder`: a desktop entry of type Link ("[Desktop Entry]", "Type=Link",
// "Name=" the name, "URL=" the URL's absolute text, escaped by the desktop-entry rules) named
// `name` plus ".desktop" (kept when it ends so already). The name is one component (kNodeBadNameErr
// for "", ".", "..", or one holding "/" or NUL); a URL whose text holds a control character makes
// no file (kNodeParamErr). The file is made with O_EXCL relative to the folder, no link followed;
// while its name is taken, `uniqueName` (handed the name just refused as first and second name)
// gives the next one to try (at most 255 times; without it, kNodeDuplicateNameErr). Kind kNodeIsLocation.
OSStatus NodeCreateNewLocation(NodeRef folder, KFStringRef name, NodeNameConflictProc uniqueName,
                               NodePropertyListRef properties, KFURLRef url, NodeRef* outNode, uint32_t options);
// A clipping file in `folder`, named `name`, a full stop and kClippingExtension, made as a
// location file is: an XML property list {"kind": the main kind's code, "data": {code: data}} of
// the typed data (keys 4-byte data objects holding the codes high byte first, values data;
// anything else is kNodeParamErr), at most kMaxClippingFileSize bytes (kNodeClippingTooLargeErr).
// A code's text is its four bytes when they are printable ASCII, else "0x" and eight upper-case
// hexadecimal digits. Kind kNodeIsClipping.
OSStatus NodeCreateNewClipping(NodeRef folder, KFStringRef name, NodeNameConflictProc uniqueName,
                               NodePropertyListRef properties, OSType mainKind, KFDictionaryRef data, NodeRef* outNode,
                               uint32_t options);
// Reads a clipping file back: its main kind and its typed data (+1, 4-byte data keys to data).
// A file larger than kMaxClippingFileSize answers kNodeClippingTooLargeErr, one that is not a
// well-formed clipping kNodeBadClippingErr, an item that is no regular file kNodeParamErr; no
// link is followed.
OSStatus GetNodeDataAsClipping(NodeRef node, OSType* outKind, KFDictionaryRef* outData);

namespace ns {
// Whether a URL text may go into a location file: not empty, no control character.
bool IsValidLocationURLText(std::string_view text);
// The bytes of a location file's desktop entry.
std::string LocationEntryBytes(std::string_view url, std::string_view name);
// Whether the bytes are a desktop entry of type Link with a URL a location file may hold; fills
// the URL and the name (each may be null).
bool ParseLocationEntry(std::string_view bytes, std::string* outURL, std::string* outName);
// The bytes of a clipping file (false with *status for data that is no clipping).
bool ClippingBytes(OSType kind, KFDictionaryRef data, std::string& out, OSStatus* status);
// Reads a clipping file's bytes: the main kind and the data (+1; 4-byte data keys).
OSStatus ParseClipping(std::string_view bytes, OSType* outKind, QODictionary** outData);
// Whether the node is a location file (a ".desktop" file holding a Link entry).
bool IsLocationFile(NodeRef node);
} // namespace ns
