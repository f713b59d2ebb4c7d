// The desktop's recently used list as other programs write it ($XDG_DATA_HOME/recently-used.xbel,
// any bytes). For any bytes:
// - reading ends with a count of local files and dates no larger than the list's entries, the
//   same on a second read;
// - the list in place answers a last-used date for a file it names only when that date is
//   finite, and answers the same when asked again.
#include "support/FuzzSupport.h"

#include "Platform/Metadata/MDQueryInternal.h"
#include "Platform/Object/QOCheck.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

std::string gList;

size_t Occurrences(std::string_view text, std::string_view word) {
    size_t count = 0;
    for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1))
        ++count;
    return count;
}

} // namespace

namespace rovanfuzz {

void SetUpTarget(const std::string& home) {
    const char* data = std::getenv("XDG_DATA_HOME");
    gList = std::string(data && *data ? data : (home + "/.local/share")) + "/recently-used.xbel";
    WriteFile(gList, "");
}

void TestInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const size_t count = mdq::RecentlyUsedParseForTesting(bytes, size);
    QO_FATAL_CHECK(count <= Occurrences(std::string_view(bytes, size), "href"), "no more files than entries");
    QO_FATAL_CHECK(count == mdq::RecentlyUsedParseForTesting(bytes, size), "the same count twice");
    WriteFile(gList, std::string(bytes, size));
    for (const char* path : {"/tmp/a", "/home/user/Documents/report.txt", "/"}) {
        const std::optional<double> used = mdq::RecentlyUsedDate(path);
        QO_FATAL_CHECK(!used || std::isfinite(*used), "a date is finite");
        const std::optional<double> again = mdq::RecentlyUsedDate(path);
        QO_FATAL_CHECK(used.has_value() == again.has_value() && (!used || *used == *again),
                       "the same date twice");
    }
}

} // namespace rovanfuzz
