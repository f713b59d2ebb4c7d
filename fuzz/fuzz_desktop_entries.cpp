// Desktop entries from the file system: the bytes of an application's desktop entry, read for the
// application's name (the opener groups are named by it). Any bytes answer a name or none, and:
// - a name is never empty and is valid text whose UTF-8 form is the same bytes again;
// - the same file gives the same answer twice;
// - once the file is gone there is no name.
//
// Input: the whole input is the entry's bytes.
#include "support/FuzzSupport.h"

#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Types/QOTypeRegistry.h"

#include <unistd.h>

#include <string>

using rovanfuzz::Show;

namespace {

std::string gEntry;

} // namespace

void rovanfuzz::SetUpTarget(const std::string& home) {
    gEntry = home + "/fuzz-entry.desktop";
}

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    rovanfuzz::WriteFile(gEntry, std::string_view(reinterpret_cast<const char*>(data), size));
    QOURL* url = QOURL::fileURLWithPath(QOString::stringWithUTF8String(gEntry.c_str()));
    QOString* name = QOApplicationDisplayName(url);
    if (name) {
        QO_FATAL_CHECK(name->length() > 0, "an empty application name");
        const std::string utf8 = name->utf8();
        QOString* again = QOString::stringWithUTF8String(utf8.c_str());
        QO_FATAL_CHECK(again && again->isEqualToString(name),
                       "the name " + Show(name) + " is not valid text");
    }
    QOString* second = QOApplicationDisplayName(url);
    QO_FATAL_CHECK((name == nullptr) == (second == nullptr) && (!name || name->isEqualToString(second)),
                   "two reads of one entry differ: " + Show(name) + " and " + Show(second));
    unlink(gEntry.c_str());
    QO_FATAL_CHECK(QOApplicationDisplayName(url) == nullptr, "a missing entry has a name");
}
