// The sidebar's stored lists as any program of the user may leave them (raw bytes): the node
// layer's tag list. Every name read is usable (not empty, no NUL, within its limit) and read once,
// every colour 0 to 7; what is read, written and read again is the same list, read whole, and
// written again the same bytes.
#include "support/FuzzSupport.h"

#include "Platform/NodeServices/NSSidebarStores.h"
#include "Platform/Object/QOCheck.h"

#include <set>
#include <string>

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const ns::TagListReading reading = ns::ParseTagList(bytes);
    std::set<std::string> names;
    for (const ns::TagListEntry& tag : reading.tags) {
        QO_FATAL_CHECK(!tag.name.empty() && tag.name.size() <= ns::kTagNameLimit,
                       "a tag name is empty or too long");
        QO_FATAL_CHECK(tag.name.find('\0') == std::string::npos, "a tag name holds a NUL");
        QO_FATAL_CHECK(names.insert(tag.name).second, "a tag is read twice");
        QO_FATAL_CHECK(tag.label >= 0 && tag.label <= 7, "a tag colour is out of range");
    }
    const std::string written = ns::TagListToXML(reading.tags);
    const ns::TagListReading again = ns::ParseTagList(written);
    QO_FATAL_CHECK(again.whole, "a written tag list does not read whole");
    QO_FATAL_CHECK(again.tags == reading.tags, "a written tag list reads back as another list");
    QO_FATAL_CHECK(ns::TagListToXML(again.tags) == written, "a tag list written twice gives other bytes");
}
