// The tag name lists of items: `user.xdg.tags`, which other programs write (a comma-separated
// list), read beside the tags of the layer's own `user.rovan.tags`. For any list and any own tags:
// - the names read are never empty, and hold no comma unless the list is one of the earlier form
//   of the layer's own writes, read as exactly the own tags' names;
// - the tags are the listed names in their order (each own tag taken at most once, by its name),
//   and every own tag whose name holds a comma exactly once;
// - what is read, written as the list and read again, is the same tags in the same order;
// - on a real file, the node layer reads those tags, writes them back as the plain list (no name
//   with a comma in it) and reads the same tags again.
//
// Input, by lines: 0 is the text of `user.xdg.tags` (any bytes); each further line is the name of
// one tag of `user.rovan.tags` (empty lines are left out).
#include "support/FuzzSupport.h"

#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"

#include <sys/xattr.h>

#include <string>
#include <vector>

namespace {

std::string gFile; // a file of the temporary home that takes user extended attributes

std::string Joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names)
        out += "[" + n + "]";
    return out;
}

std::vector<std::string> NamesOf(const std::vector<ns::TagSlot>& slots) {
    std::vector<std::string> names;
    for (const ns::TagSlot& s : slots)
        names.push_back(s.name);
    return names;
}

bool HasComma(const std::string& name) {
    return name.find(',') != std::string::npos;
}

// The tags the layer reads from the file, by name; false when it answers none.
bool ReadNames(NodeRef node, std::vector<std::string>& out) {
    out.clear();
    KFArrayRef tags = nullptr;
    if (NodeCopyPropertyAsKFArray(node, kNodePropertyTags, &tags, nullptr, 0) != kNodeNoErr || !tags)
        return false;
    for (QOUInteger i = 0; i < tags->count(); ++i) {
        const auto* tag = static_cast<const QODictionary*>(tags->objectAtIndex(i));
        const auto* name = static_cast<const QOString*>(tag->objectForKey(kRovanTagNameKey));
        out.push_back(name ? name->utf8() : std::string());
    }
    tags->release();
    return true;
}

QOArray* TagsNamed(const std::vector<std::string>& names) {
    QOMutableArray* tags = QOMutableArray::mutableArray();
    for (const std::string& n : names)
        tags->addObject(QODictionary::dictionaryWithObject_forKey(QOString::stringWithUTF8String(n.c_str()),
                                                                  kRovanTagNameKey));
    return tags;
}

void CheckOnAFile(const std::string& text, const std::vector<std::string>& own,
                  const std::vector<std::string>& expected) {
    NodeRef node =
        NodeCopyFromURL(QOURL::fileURLWithPath(QOString::stringWithUTF8String(gFile.c_str())), nullptr, 0);
    QO_FATAL_CHECK(node, "no node for the tagged file");
    if (own.empty())
        QO_FATAL_CHECK(RemoveNodePropertyValue(node, kNodePropertyTags) == kNodeNoErr, "the tags stay");
    else
        QO_FATAL_CHECK(NodeSetPropertyAsKFArray(node, kNodePropertyTags, TagsNamed(own), nullptr, 0) ==
                           kNodeNoErr,
                       "the own tags " + Joined(own) + " are not written");
    QO_FATAL_CHECK(setxattr(gFile.c_str(), "user.xdg.tags", text.data(), text.size(), 0) == 0,
                   "the list is not written");
    ns::InvalidateStat(node);
    std::vector<std::string> read, again;
    QO_FATAL_CHECK(ReadNames(node, read) && read == expected,
                   "the layer reads " + Joined(read) + ", not " + Joined(expected));
    QO_FATAL_CHECK(NodeSetPropertyAsKFArray(node, kNodePropertyTags, TagsNamed(read), nullptr, 0) ==
                       kNodeNoErr,
                   "the tags read are not written back");
    char list[4096];
    const ssize_t n = getxattr(gFile.c_str(), "user.xdg.tags", list, sizeof list);
    QO_FATAL_CHECK(n >= 0 || read.empty(), "no list for the tags " + Joined(read));
    if (n >= 0)
        QO_FATAL_CHECK(std::string(list, size_t(n)) == ns::JoinTagNames(read),
                       "the list written is not the plain list of " + Joined(read));
    ns::InvalidateStat(node);
    QO_FATAL_CHECK(ReadNames(node, again) && again == read,
                   "written back, " + Joined(read) + " reads as " + Joined(again));
    DisposeNode(node);
}

} // namespace

void rovanfuzz::SetUpTarget(const std::string& home) {
    gFile = home + "/tagged";
    rovanfuzz::WriteFile(gFile, "x");
}

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const Lines lines(data, size);
    const std::string text(lines[0]);
    std::vector<std::string> own;
    for (size_t i = 1; i < lines.count(); ++i)
        if (!lines[i].empty()) own.emplace_back(lines[i]);

    const std::vector<std::string> listed = ns::SplitTagNames(text, own);
    for (const std::string& name : listed) {
        QO_FATAL_CHECK(!name.empty(), "an empty name read from " + text);
        QO_FATAL_CHECK(!HasComma(name) || listed == own,
                       "the plain list " + text + " gives " + Joined(listed));
    }
    const std::vector<ns::TagSlot> merged = ns::MergeTagNames(listed, own);
    std::vector<bool> taken(own.size(), false);
    size_t fromList = 0, commas = 0;
    for (const ns::TagSlot& slot : merged) {
        if (slot.own < 0) {
            QO_FATAL_CHECK(fromList < listed.size() && listed[fromList] == slot.name,
                           "a tag of no own tag out of the list's order: " + slot.name);
            ++fromList;
            continue;
        }
        QO_FATAL_CHECK(size_t(slot.own) < own.size() && own[size_t(slot.own)] == slot.name &&
                           !taken[size_t(slot.own)],
                       "the tag " + slot.name + " takes another own tag, or one taken already");
        taken[size_t(slot.own)] = true;
        if (fromList < listed.size() && listed[fromList] == slot.name)
            ++fromList;
        else
            ++commas;
    }
    QO_FATAL_CHECK(fromList == listed.size(), "listed names are missing from " + Joined(NamesOf(merged)));
    for (size_t i = 0; i < own.size(); ++i)
        QO_FATAL_CHECK(!HasComma(own[i]) || taken[i], "the own tag " + own[i] + " is lost");
    QO_FATAL_CHECK(fromList + commas == merged.size(), "tags that are neither listed nor own");

    // Read, written as the list, read again.
    const std::vector<std::string> names = NamesOf(merged);
    const std::string written = ns::JoinTagNames(names);
    const std::vector<std::string> back =
        NamesOf(ns::MergeTagNames(ns::SplitTagNames(written, names), names));
    QO_FATAL_CHECK(back == names, Joined(names) + " written as " + written + " reads as " + Joined(back));

    // The layer on a real file takes text only: names that are valid UTF-8, without NUL.
    for (const std::string& n : own)
        if (!ns::IsValidUTF8(n) || n.find('\0') != std::string::npos) return;
    for (const std::string& n : listed)
        if (!ns::IsValidUTF8(n) || n.find('\0') != std::string::npos) return;
    if (size > 2048) return;
    CheckOnAFile(text, own, names);
}
