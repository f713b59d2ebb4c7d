// The Trash's files as any program may leave them (raw bytes): the same bytes read as an item's
// info file and as a trash's `directorysizes`. An info file that reads has a non-empty place
// without NUL, and what we write for that place reads back to it with a well-formed date; its
// encoded form holds only the URL path's plain characters and escapes. A place allowed to be put
// back from a file system's trash is relative and never climbs with "..". `directorysizes` keeps
// only lines of one-component names; what is read, written and read again is the same list, and
// written again the same bytes.
#include "support/FuzzSupport.h"

#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NSTrash.h"
#include "Platform/Object/QOCheck.h"

#include <string>
#include <string_view>

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    if (const std::optional<ns::TrashInfo> info = ns::ParseTrashInfo(bytes)) {
        QO_FATAL_CHECK(!info->path.empty() && info->path.find('\0') == std::string::npos,
                       "an info file read to an empty place or one holding NUL");
        QO_FATAL_CHECK(info->deletionDate.empty() || info->deletionDate.size() == 19,
                       "a malformed date was kept");
        const std::string encoded = ns::TrashEncode(info->path);
        for (char c : encoded)
            QO_FATAL_CHECK((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                               std::string_view("-._~/%").find(c) != std::string_view::npos,
                           "an encoded place holds a character a URL path does not");
        const std::optional<std::string> decoded = ns::PercentDecode(encoded);
        QO_FATAL_CHECK(decoded && *decoded == info->path, "an encoded place does not decode to itself");
        const std::optional<ns::TrashInfo> again =
            ns::ParseTrashInfo(ns::TrashInfoText(info->path, 1767225600));
        QO_FATAL_CHECK(again && again->path == info->path,
                       "a written info file does not read back to its place");
        QO_FATAL_CHECK(again->deletionDate.size() == 19, "a written info file lost its date");
        if (ns::TrashPathAllowed(info->path, false)) {
            QO_FATAL_CHECK(info->path.front() != '/',
                           "an absolute place is put back from a file system's trash");
            const std::string wrapped = "/" + info->path + "/";
            QO_FATAL_CHECK(wrapped.find("/../") == std::string::npos,
                           "a place that climbs with .. is put back");
        }
        if (ns::TrashPathAllowed(info->path, true))
            QO_FATAL_CHECK(info->path.front() == '/', "a relative place is put back from the home's trash");
    }

    const std::vector<ns::TrashDirectorySize> entries = ns::ParseDirectorySizes(bytes);
    for (const ns::TrashDirectorySize& e : entries)
        QO_FATAL_CHECK(!e.name.empty() && e.name != "." && e.name != ".." &&
                           e.name.find('/') == std::string::npos && e.name.find('\0') == std::string::npos,
                       "a directorysizes line names no single item");
    const std::string text = ns::DirectorySizesText(entries);
    const std::vector<ns::TrashDirectorySize> back = ns::ParseDirectorySizes(text);
    QO_FATAL_CHECK(back.size() == entries.size(), "written directorysizes lines were lost");
    for (size_t i = 0; i < back.size(); ++i)
        QO_FATAL_CHECK(back[i].size == entries[i].size && back[i].mtime == entries[i].mtime &&
                           back[i].name == entries[i].name,
                       "a written directorysizes line reads back otherwise");
    QO_FATAL_CHECK(ns::DirectorySizesText(back) == text, "directorysizes written twice differ");
}
