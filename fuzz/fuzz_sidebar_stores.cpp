// The sidebar's stored lists as any program of the user may leave them (raw bytes): the
// favourites' own list, which reads and writes back as itself; the zone order's stored value,
// which always gives every zone once; and the node layer's tag list. Every name read is usable (not empty, no NUL, within its limit) and read once,
// every colour 0 to 7; what is read, written and read again is the same list, read whole, and
// written again the same bytes. Through the layer, from the list's file: every tag's container
// lists exactly the names read, in order; a file read whole stays as it was, and one that was not
// is kept aside byte for byte, never replaced by what was understood of it.
#include "support/FuzzSupport.h"

#include "Platform/NodeServices/NSFavorites.h"
#include "Platform/NodeServices/NSSidebarContainers.h"
#include "Platform/NodeServices/NSSidebarStores.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOPropertyList.h"
#include "Sidebar/TSidebarController.h"

#include <algorithm>

#include <filesystem>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string gListFile;

} // namespace

void rovanfuzz::SetUpTarget(const std::string&) {
    const std::string folder = ns::LayerDataFolder();
    QO_FATAL_CHECK(!folder.empty(), "no folder for the layer's lists");
    gListFile = folder + "/sidebar-tags.plist";
}

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // The favourites' own list.
    if (const std::optional<std::string> written = ns::FavoritesListAsWritten(bytes)) {
        const std::optional<std::string> again = ns::FavoritesListAsWritten(*written);
        QO_FATAL_CHECK(again && *again == *written, "a written favourites list reads back as another list");
    }

    // The zone order.
    {
        QOAutoreleasePool pool;
        int32_t status = 0;
        QOObject* stored = QOPropertyList::newFromBytes(bytes.data(), bytes.size(), 0, &status, nullptr);
        std::vector<TSidebarZone> order = SidebarZoneOrderFromStoredValue(stored);
        if (stored) stored->release();
        std::sort(order.begin(), order.end());
        QO_FATAL_CHECK((order == std::vector<TSidebarZone>{1, 2, 3, 4, 5}), "a zone order lacks a zone or has one twice");
    }

    const ns::TagListReading reading = ns::ParseTagList(bytes);
    std::set<std::string> names;
    for (const ns::TagListEntry& tag : reading.tags) {
        QO_FATAL_CHECK(!tag.name.empty() && tag.name.size() <= ns::kTagNameLimit, "a tag name is empty or too long");
        QO_FATAL_CHECK(tag.name.find('\0') == std::string::npos, "a tag name holds a NUL");
        QO_FATAL_CHECK(names.insert(tag.name).second, "a tag is read twice");
        QO_FATAL_CHECK(tag.label >= 0 && tag.label <= 7, "a tag colour is out of range");
    }
    const std::string written = ns::TagListToXML(reading.tags);
    const ns::TagListReading again = ns::ParseTagList(written);
    QO_FATAL_CHECK(again.whole, "a written tag list does not read whole");
    QO_FATAL_CHECK(again.tags == reading.tags, "a written tag list reads back as another list");
    QO_FATAL_CHECK(ns::TagListToXML(again.tags) == written, "a tag list written twice gives other bytes");

    // Through the layer.
    const std::string aside = gListFile + ".corrupt";
    fs::remove(aside);
    rovanfuzz::WriteFile(gListFile, bytes);
    ns::ReloadTagListForTesting();
    std::vector<std::string> listed;
    for (const ns::SidebarItemSnapshot& item : ns::SidebarItems(ns::SidebarContainer(kNodeSpecialFolderAllTags)))
        listed.push_back(item.name);
    std::vector<std::string> expected;
    for (const ns::TagListEntry& tag : reading.tags)
        expected.push_back(tag.name);
    QO_FATAL_CHECK(listed == expected, "every tag's container does not list the names read");
    std::string now;
    if (reading.whole) {
        QO_FATAL_CHECK(rovanfuzz::ReadFile(gListFile, now) && now == bytes, "a list read whole was changed");
        QO_FATAL_CHECK(!fs::exists(aside), "a list read whole was kept aside");
    } else {
        QO_FATAL_CHECK(rovanfuzz::ReadFile(aside, now) && now == bytes, "a list not read whole was not kept aside");
        QO_FATAL_CHECK(!fs::exists(gListFile), "a list not read whole was replaced");
    }
}
