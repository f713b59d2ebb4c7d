// rovan-panel's recent places from the desktop's recently used list as other programs write it
// ($XDG_DATA_HOME/recently-used.xbel, any bytes). For any bytes, read from memory and from the
// list file in place:
// - at most ten places, none twice, each an absolute UTF-8 path of a folder that exists;
// - the same places on a second read, and the same from the file as from the bytes (the bytes
//   are under the file's size limit).
#include "support/FuzzSupport.h"

#include "Hosts/PanelRecentPlaces.h"
#include "Platform/Object/QOCheck.h"

#include <glib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

std::string gRecentList;

void CheckRecentPlaces(const std::vector<std::string>& places) {
    QO_FATAL_CHECK(places.size() <= kPanelRecentPlacesLimit, "at most ten places");
    std::set<std::string> seen;
    for (const std::string& place : places) {
        QO_FATAL_CHECK(!place.empty() && place[0] == '/', "an absolute path");
        QO_FATAL_CHECK(g_utf8_validate(place.data(), static_cast<gssize>(place.size()), nullptr), "UTF-8");
        QO_FATAL_CHECK(seen.insert(place).second, "no place twice");
        struct stat st {};
        QO_FATAL_CHECK(::stat(place.c_str(), &st) == 0 && S_ISDIR(st.st_mode), "an existing folder");
    }
}

} // namespace

namespace rovanfuzz {

void SetUpTarget(const std::string& home) {
    const char* data = std::getenv("XDG_DATA_HOME");
    gRecentList = std::string(data && *data ? data : (home + "/.local/share")) + "/recently-used.xbel";
    WriteFile(gRecentList, "");
}

void TestInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> places = PanelRecentPlacesFromBookmarkData(bytes);
    CheckRecentPlaces(places);
    QO_FATAL_CHECK(places == PanelRecentPlacesFromBookmarkData(bytes), "the same places twice");
    WriteFile(gRecentList, std::string(bytes));
    QO_FATAL_CHECK(PanelRecentlyUsedFilePath() == gRecentList, "the user's list is the one written");
    QO_FATAL_CHECK(PanelRecentPlacesFromFile(gRecentList) == places, "the file reads as its bytes");
}

} // namespace rovanfuzz
