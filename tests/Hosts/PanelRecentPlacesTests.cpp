// rovan-panel's recent places from the desktop's recently-used list in a temporary XDG data
// folder: the folders of the newest local files first, each once, only existing folders, at most
// ten; no places from a list of 4 MiB or more, from bytes that are no list, or without a list.
#include "Hosts/PanelRecentPlaces.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string RpURI(const fs::path& path) {
    return "file://" + path.string();
}

TEST(PanelRecentPlaces, TheNewestLocalFilesFoldersOnceEachExistingOnly) {
    rovantest::TempDir dir("recent-places");
    dir.tree({"old/", "new/", "mid/", "spaced name/", "gone/"});
    const std::time_t now = std::time(nullptr);
    fs::remove(dir / "gone");
    rovantest::WriteRecentlyUsedList({
        {RpURI(dir / "old/a.txt"), now - 300, "text/plain"},
        {RpURI(dir / "new/b.txt"), now - 10, ""},
        {RpURI(dir / "mid/c.txt"), now - 100, ""},
        {RpURI(dir / "new/d.txt"), now - 20, ""}, // the same folder again
        {RpURI(dir / "gone/e.txt"), now - 5, ""}, // its folder no longer exists
        {"file://" + (dir / "spaced%20name/f.txt").string(), now - 50, ""},
        {"file://otherhost" + (dir / "mid/g.txt").string(), now, ""}, // not this machine
        {"https://example.org/h.html", now, ""},
    });
    const std::vector<std::string> expected = {(dir / "new").string(), (dir / "spaced name").string(),
                                               (dir / "mid").string(), (dir / "old").string()};
    EXPECT_EQ(PanelRecentPlacesFromFile(PanelRecentlyUsedFilePath()), expected);
    QOArray* urls = PanelRecentPlaceURLs();
    ASSERT_EQ(urls->count(), expected.size());
    EXPECT_EQ(static_cast<QOURL*>(urls->objectAtIndex(1))->path()->UTF8String(), expected[1]);
}

TEST(PanelRecentPlaces, AtMostTenPlaces) {
    rovantest::TempDir dir("recent-places");
    std::vector<rovantest::RecentlyUsedEntry> entries;
    const std::time_t now = std::time(nullptr);
    for (int i = 0; i < 14; ++i) {
        const std::string folder = "f" + std::to_string(i);
        dir.dir(folder);
        entries.push_back({RpURI(dir / folder / "x"), now - i, ""});
    }
    rovantest::WriteRecentlyUsedList(entries);
    const std::vector<std::string> places = PanelRecentPlacesFromFile(PanelRecentlyUsedFilePath());
    ASSERT_EQ(places.size(), 10u);
    EXPECT_EQ(places.front(), (dir / "f0").string());
    EXPECT_EQ(places.back(), (dir / "f9").string());
}

TEST(PanelRecentPlaces, NoPlacesFromALargeListBadBytesOrNoList) {
    rovantest::TempDir dir("recent-places");
    dir.dir("kept");
    const fs::path list = rovantest::WriteRecentlyUsedList({{RpURI(dir / "kept/x"), std::time(nullptr), ""}});
    ASSERT_EQ(PanelRecentPlacesFromFile(list.string()).size(), 1u);
    // Padding inside the list keeps it a list; at 4 MiB it is not read at all.
    std::string bytes = rovantest::FileContents(list);
    const size_t end = bytes.rfind("</xbel>");
    bytes.insert(end, std::string(kPanelRecentPlacesMaxFileBytes - bytes.size(), ' '));
    ASSERT_EQ(bytes.size(), kPanelRecentPlacesMaxFileBytes);
    ASSERT_EQ(PanelRecentPlacesFromBookmarkData(bytes).size(), 1u);
    std::ofstream(list, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_TRUE(PanelRecentPlacesFromFile(list.string()).empty());
    EXPECT_TRUE(PanelRecentPlacesFromFile(list.string()).empty()) << "and again, logged once";

    for (std::string_view bad : {std::string_view("not a list"), std::string_view("<xbel><bookmark href="),
                                 std::string_view("\0\xff\xfe", 3)})
        EXPECT_TRUE(PanelRecentPlacesFromBookmarkData(bad).empty());
    fs::remove(list);
    EXPECT_TRUE(PanelRecentPlacesFromFile(list.string()).empty());
    EXPECT_EQ(PanelRecentPlaceURLs()->count(), 0u);
}

} // namespace
