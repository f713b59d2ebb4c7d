// Desktop entries from the file system: the bytes of an application's desktop entry, read for the
// application's name (the opener groups are named by it) and for its categories (the node's
// 'apct', which groups applications). Any bytes answer a name or none, and:
// - a name is never empty and is valid text whose UTF-8 form is the same bytes again;
// - the same file gives the same answer twice;
// - once the file is gone there is no name.
// Any bytes answer categories or none, and:
// - the categories are distinct application-category identifiers, each with a description;
// - the node's answer is the answer for the bytes themselves, the same on a second read;
// - once the file is gone there are none.
//
// Input: the whole input is the entry's bytes.
#include "support/FuzzSupport.h"

#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Types/QOTypeRegistry.h"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

using rovanfuzz::Show;

namespace {

std::string gEntry;

// The node's 'apct' as UTF-8 strings; false when it answers no value.
bool NodeCategories(QOURL* url, std::vector<std::string>& out) {
    out.clear();
    NodeRef node = NodeCopyFromURL(url, nullptr, 0);
    if (!node) return false;
    KFArrayRef array = nullptr;
    const OSStatus status =
        NodeCopyPropertyAsKFArray(node, kNodePropertyApplicationCategories, &array, nullptr, 0);
    DisposeNode(node);
    QO_FATAL_CHECK((status == kNodeNoErr) == (array != nullptr), "a status that does not match the value");
    if (!array) return false;
    for (QOUInteger i = 0; i < array->count(); ++i) {
        const QOObject* element = array->objectAtIndex(i);
        QO_FATAL_CHECK(element && element->isKindOfClass(QOString::Class()), "a category that is not text");
        out.push_back(static_cast<const QOString*>(element)->utf8());
    }
    array->release();
    return true;
}

void CheckCategories(const uint8_t* data, size_t size, QOURL* url) {
    std::vector<std::string> expected, read, again;
    // The layer leaves entries above a megabyte unread.
    const bool application =
        ns::DesktopEntryCategories(std::string_view(reinterpret_cast<const char*>(data), size), expected) &&
        size <= (size_t(1) << 20);
    if (!application) expected.clear();
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::string& id = expected[i];
        QO_FATAL_CHECK(id.rfind("public.app-category.", 0) == 0, "the category " + id + " is not one");
        QO_FATAL_CHECK(std::find(expected.begin(), expected.begin() + i, id) == expected.begin() + i,
                       "the category " + id + " twice");
        QOString* description = QOTypeDescription(QOString::stringWithUTF8String(id.c_str()));
        QO_FATAL_CHECK(description && description->length() > 0, "the category " + id + " has no name");
    }
    const bool answered = NodeCategories(url, read);
    QO_FATAL_CHECK(answered == application && read == expected, "the node's categories are not the entry's");
    QO_FATAL_CHECK(NodeCategories(url, again) == answered && again == read, "two reads of 'apct' differ");
}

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
    CheckCategories(data, size, url);
    QOString* second = QOApplicationDisplayName(url);
    QO_FATAL_CHECK((name == nullptr) == (second == nullptr) && (!name || name->isEqualToString(second)),
                   "two reads of one entry differ: " + Show(name) + " and " + Show(second));
    unlink(gEntry.c_str());
    QO_FATAL_CHECK(QOApplicationDisplayName(url) == nullptr, "a missing entry has a name");
    std::vector<std::string> gone;
    QO_FATAL_CHECK(!NodeCategories(url, gone), "a missing entry has categories");
}
