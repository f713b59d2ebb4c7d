// Events to the file manager as the tests read them back: four-character codes as text, and the
// number of items of an event's direct object.
#pragma once

#include "Operations/StMEDesc.h"
#include "Platform/Events/MEEvents.h"

#include <cstdint>
#include <string>

namespace rovantest {

// The four characters of a code, most significant byte first.
inline std::string FourCCText(uint32_t code) {
    std::string out(4, ' ');
    for (int i = 0; i < 4; ++i)
        out[size_t(i)] = char((code >> (8 * (3 - i))) & 0xFF);
    return out;
}

// The number of items of the event's direct object: 0 without one, the count of a list, else 1.
inline long DirectObjectItemCount(const MEDesc& event) {
    StMEDesc items;
    MEGetParamDesc(&event, kMEKeyDirectObject, kMETypeWildCard, &items);
    long count = items.descriptorType == kMETypeNull ? 0 : 1;
    if (items.descriptorType == kMETypeList) MECountItems(&items, &count);
    return count;
}

} // namespace rovantest
