// Drag data as other programs hand it over: the bounds a window backend reads each offered type
// within, and the reader of `text/uri-list` (RFC 2483 lines) that turns a file list into local
// paths. Pure functions of the bytes and this machine's host name, usable on any thread.
//
// Only a `file:` URI of a local path names an item: an empty authority, "localhost" or this
// machine's host name (ASCII case ignored), an absolute path whose percent escapes decode and that
// holds no NUL. Relative, other-host and malformed entries name nothing; an absolute URI of another
// scheme is kept apart as an address. Everything an entry is refused for is counted, never fatal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The byte caps of what a backend reads of one offered type, and the most URIs a list may hold.
inline constexpr size_t kQODropURIListByteCap = size_t(16) << 20;
inline constexpr size_t kQODropTextByteCap = size_t(1) << 20;
inline constexpr size_t kQODropOwnTypeByteCap = size_t(16) << 20;
inline constexpr size_t kQODropURICountCap = 1'000'000;

// The MIME names of the desktop's formats.
inline constexpr char kQODropURIListMIMEType[] = "text/uri-list";
inline constexpr char kQODropTextMIMEType[] = "text/plain;charset=utf-8";

// The byte cap for an offered type: `text/uri-list` and the system's own types 16 MiB, text 1 MiB.
size_t QODropByteCapForType(std::string_view mimeType);

enum class QOURIListStatus : int {
    OK = 0,
    TooLarge = 1,    // more bytes than kQODropURIListByteCap: nothing read
    TooManyURIs = 2, // more entries than kQODropURICountCap: nothing read
};

struct QOURIList {
    QOURIListStatus status = QOURIListStatus::OK;
    std::vector<std::string> filePaths; // absolute local paths, in the list's order
    std::vector<std::string> addresses; // absolute URIs of other schemes, as written
    size_t refused = 0;                 // entries that name nothing
};

// Reads a `text/uri-list`: lines end in CRLF or LF, "#" lines are comments, blank lines and the
// spaces and tabs around an entry are skipped. `hostName` is this machine's (empty: only an empty
// authority or "localhost" is local). A refusal by size or count reads nothing.
QOURIList QOReadURIList(std::string_view data, std::string_view hostName);

// The local path a single `file:` URI names, or false (the rules above).
bool QOLocalPathOfFileURI(std::string_view uri, std::string_view hostName, std::string* path);

// Whether `text` is an absolute URI of a scheme other than "file" with no control character,
// space or NUL (what a drop may take as an address).
bool QOIsDropAddress(std::string_view text);

// A `text/uri-list` of local paths (file URIs, percent-encoded), CRLF after each: what a drag of
// files offers other programs.
std::string QOWriteURIList(const std::vector<std::string>& filePaths);

// This machine's host name (what the reader takes as local), read once.
const std::string& QODropLocalHostName();

// The message a refused drop logs.
const char* QODropRefusalMessage(QOURIListStatus status);
