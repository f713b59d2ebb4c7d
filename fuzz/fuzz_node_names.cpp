// Names from the file system and names typed for new items. Any bytes a file system may hold as a
// name have a display form (valid text: U+FFFD for each byte of an invalid sequence) and an escaped
// form that leads back to those bytes; an item of that name is found again by its raw bytes, its
// escaped name, its URL and its path text, always as the same node. A typed name is either
// refused, and nothing is made, or made as a folder found again by that name. The node model's
// valid-name rules turn a typed name, under every syntax kind and a range of maximum lengths,
// into one without a character the kind forbids, within the maximum (none for 0), with no pair
// split, answering whether it changed, and unchanged when made valid again; under the folder's
// own rules the result is a name the library accepts for a new item unless it is empty or too
// long in bytes.
//
// Input, by lines: 0 is the bytes of a name on the file system (a "/" or NUL in it cuts it
// there); 1 is a name typed for a new folder; 2, when present, is a maximum name length in
// decimal for the valid-name rules.
#include "support/FuzzSupport.h"

#include "Nodes/TRENode.h"

#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <string>
#include <unicode/utf16.h>

using rovanfuzz::Show;

namespace {

std::string gFolder; // an empty folder of the temporary home

std::string Hex(std::string_view bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
    return out;
}

// The node of the folder the items are made in (retained).
NodeRef Folder() {
    QOString* path = QOString::stringWithUTF8String(gFolder.c_str());
    return NodeCopyFromURL(QOURL::fileURLWithPath(path), nullptr, 0);
}

void CheckForms(std::string_view bytes) {
    QOString* display = ns::NewDisplayText(bytes);
    QOString* escaped = ns::NewEscapedText(bytes);
    const std::string what = "the name " + Hex(bytes);
    // Both forms are valid text: their UTF-8 reads back as the same units.
    for (QOString* s : {display, escaped}) {
        const std::string utf8 = s->utf8();
        QOString* again = QOString::newWithUTF8(utf8.data(), utf8.size());
        QO_FATAL_CHECK(again && again->isEqualToString(s),
                       what + " has a form that is not valid text: " + Show(s));
        again->release();
    }
    const std::optional<std::string> back = ns::UnescapeName(escaped->utf8());
    if (ns::IsValidUTF8(bytes)) {
        QO_FATAL_CHECK(display->isEqualToString(escaped) && display->utf8() == bytes,
                       what + " is valid UTF-8 but its forms differ from it");
        // A valid name may read like the escaped form of other bytes ("x%FF"); then it is exactly
        // that form, and a lookup finds the item of the name itself first.
        if (back) {
            QOString* theirs = ns::NewEscapedText(*back);
            QO_FATAL_CHECK(theirs->isEqualToString(escaped) && !ns::IsValidUTF8(*back),
                           what + " leads to bytes whose escaped form is another text");
            theirs->release();
        }
    } else {
        QO_FATAL_CHECK(back && *back == bytes, what + ": the escaped form " + Show(escaped) +
                                                   " leads back to " +
                                                   (back ? Hex(*back) : std::string("nothing")));
        QO_FATAL_CHECK(display->length() >= 1, what + " has an empty display form");
    }
    display->release();
    escaped->release();
}

// Makes an item of the raw name and finds it again every way.
void CheckLookups(std::string_view bytes) {
    if (bytes.empty() || bytes == "." || bytes == ".." || bytes.size() > 255) return;
    const std::string path = gFolder + "/" + std::string(bytes);
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return;
    close(fd);
    const std::string what = "the item named " + Hex(bytes);
    NodeRef folder = Folder();
    NodeRef byRaw = nullptr;
    QO_FATAL_CHECK(NodeCopyChildFromRawName(folder, bytes.data(), bytes.size(), &byRaw) == kNodeNoErr,
                   what + " is not found by its bytes");
    KFStringRef name = nullptr;
    QO_FATAL_CHECK(NodeCopyPropertyAsKFString(byRaw, kNodePropertyName, &name, nullptr, 0) == kNodeNoErr,
                   what + " has no name");
    NodeRef byName = nullptr;
    QO_FATAL_CHECK(NodeCopyChildFromName(folder, name, &byName, nullptr, 0) == kNodeNoErr && byName == byRaw,
                   what + " is not found by its name " + Show(name));
    KFURLRef url = nullptr;
    QO_FATAL_CHECK(GetNodeAsURL(byRaw, &url) == kNodeNoErr, what + " has no URL");
    NodeRef byURL = NodeCopyFromURL(url, nullptr, 0);
    QO_FATAL_CHECK(byURL == byRaw, what + " is not found by its URL " + Show(url->absoluteString()));
    KFStringRef text = nullptr;
    QO_FATAL_CHECK(NodeCopyPathName(byRaw, 1, false, &text) == kNodeNoErr, what + " has no path");
    NodeRef byPath = NodeCopyFromPathName(text, nullptr, 0);
    QO_FATAL_CHECK(byPath == byRaw, what + " is not found by its path " + Show(text));
    for (NodeRef n : {byPath, byURL, byName, byRaw, folder})
        DisposeNode(n);
    name->release();
    text->release();
    unlink(path.c_str());
}

void CheckNewName(std::string_view field) {
    QOString* typed = rovanfuzz::String(field);
    NodeRef folder = Folder();
    NodeRef made = nullptr;
    const OSStatus status = NodeCreateNewFolder(folder, typed, nullptr, nullptr, &made);
    std::string bytes;
    const OSStatus valid = ns::ValidNewName(typed, bytes);
    if (status != kNodeNoErr) {
        struct stat st;
        QO_FATAL_CHECK(valid != kNodeNoErr || stat((gFolder + "/" + bytes).c_str(), &st) != 0,
                       "a refused name made an item: " + Show(typed));
        DisposeNode(folder);
        return;
    }
    QO_FATAL_CHECK(valid == kNodeNoErr && bytes.size() <= 255 && bytes.find('/') == std::string::npos,
                   "a name that is not valid made an item: " + Show(typed));
    NodeRef found = nullptr;
    QO_FATAL_CHECK(NodeCopyChildFromName(folder, typed, &found, nullptr, 0) == kNodeNoErr && found == made,
                   "a new folder is not found by its name " + Show(typed));
    rmdir((gFolder + "/" + bytes).c_str());
    DisposeNode(found);
    DisposeNode(made);
    DisposeNode(folder);
}

bool HasUnpairedSurrogate(const TString& text) {
    for (long i = 0; i < text.Length(); ++i) {
        const unsigned short unit = text.GetUniChar(i);
        if (U16_IS_LEAD(unit) && U16_IS_TRAIL(text.GetUniChar(i + 1))) {
            ++i;
            continue;
        }
        if (U16_IS_SURROGATE(unit)) return true;
    }
    return false;
}

void CheckValidName(std::string_view field, std::string_view maximumField) {
    const TString typed(static_cast<KFStringRef>(rovanfuzz::String(field)));
    uint32_t fuzzedMaximum = 0;
    std::from_chars(maximumField.data(), maximumField.data() + maximumField.size(), fuzzedMaximum);
    static const char* const kForbidden[] = {"", ":", ":", ":\\|\"<>*?+=[];, ", ":\\|\"<>*?"};
    for (uint32_t kind = 0; kind <= 4; ++kind) {
        for (uint32_t maximum : {0u, 1u, 3u, 8u, 255u, fuzzedMaximum % 512}) {
            NodeNameSyntaxHint hint;
            hint.maximumNameLength = maximum;
            hint.syntaxKind = kind;
            TString name = typed;
            const bool changed = TRENode::MakeValidName(name, hint);
            const std::string what = "the name " + Show(typed.StringRef()) + " made valid under kind " +
                                     std::to_string(kind) + ", maximum " + std::to_string(maximum) + " as " +
                                     Show(name.StringRef());
            QO_FATAL_CHECK(changed == !(name == typed), what + " answers the wrong change");
            QO_FATAL_CHECK(maximum == 0 ? name.Length() == typed.Length() : name.Length() <= long(maximum),
                           what + " does not keep to the maximum");
            QO_FATAL_CHECK(HasUnpairedSurrogate(typed) || !HasUnpairedSurrogate(name),
                           what + " splits a pair");
            long dots = 0;
            for (long i = 0; i < name.Length(); ++i) {
                const unsigned short unit = name.GetUniChar(i);
                QO_FATAL_CHECK(unit >= 0x20 && unit != u'/', what + " keeps a control character or a slash");
                for (const char* c = kForbidden[kind]; *c; ++c)
                    QO_FATAL_CHECK(unit != static_cast<unsigned char>(*c),
                                   what + " keeps a forbidden character");
                dots += unit == u'.';
            }
            if (kind == kNodeSyntaxFAT) QO_FATAL_CHECK(dots <= 1, what + " keeps more than one dot");
            if (kind == kNodeSyntaxPOSIX)
                QO_FATAL_CHECK(!(name == ".") && !(name == ".."), what + " is reserved");
            TString again = name;
            QO_FATAL_CHECK(!TRENode::MakeValidName(again, hint) && again == name,
                           what + " changes when made valid again");
        }
    }
    // Under the folder's own rules the name is one the library takes for a new item, unless it
    // is empty, holds a lone surrogate the typist gave, or is longer in bytes than in units.
    QOAutoreleasePool pool;
    NodeRef folderRef = Folder();
    const TRENode folder(folderRef, false);
    TString name = typed;
    folder.MakeValidName(name);
    std::string bytes;
    if (name.Length() > 0 && !HasUnpairedSurrogate(name) && std::string(name.c_str()).size() <= 255)
        QO_FATAL_CHECK(ns::ValidNewName(static_cast<const QOString*>(name.StringRef()), bytes) == kNodeNoErr,
                       "the valid name " + Show(name.StringRef()) + " is refused by the library");
}

} // namespace

void rovanfuzz::SetUpTarget(const std::string& home) {
    gFolder = home + "/names";
    mkdir(gFolder.c_str(), 0700);
}

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const rovanfuzz::Lines lines(data, size);
    std::string_view raw = lines[0];
    raw = raw.substr(0, raw.find_first_of(std::string_view("/\0", 2)));
    CheckForms(raw);
    CheckLookups(raw);
    if (lines.count() > 1) CheckNewName(lines[1]);
    if (lines.count() > 1) CheckValidName(lines[1], lines.count() > 2 ? lines[2] : std::string_view());
}
