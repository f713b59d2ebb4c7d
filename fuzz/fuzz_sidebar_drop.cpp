// A tag dragged onto the sidebar from another program: the text it put on the pasteboard as its
// URL, read as a tag URL and a tag name. Whatever the text, the pasteboard gives no URL or one of
// the tag scheme; a name read from it is empty (the drop refused) or one that may become a tag:
// no control character, NUL included, and no longer than the tag list keeps. Any name that may
// become a tag, written as a tag URL, reads back as itself; any other reads as refused.
//
// Input: the pasteboard's URL text (UTF-8; other bytes are no text and are skipped), which is
// also taken as a tag name for the round trip.
#include "support/FuzzSupport.h"

#include "Platform/NodeServices/NodeSidebarContainers.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Tags/TSidebarTags.h"

#include <string>

namespace {

TString NameOnPasteboard(QOString* text) {
    QOPasteboard* pasteboard = QOPasteboard::generalPasteboard();
    pasteboard->declareTypes_owner(QOArray::arrayWithObjects({QOPasteboardTypeURL}), nullptr);
    pasteboard->setPropertyList_forType(text, QOPasteboardTypeURL);
    const TQORef<QOURL> url = TagURLForSingleTagOnPasteboard(pasteboard);
    if (url) {
        QOString* scheme = url->scheme();
        QO_FATAL_CHECK(scheme && scheme->isEqualToString(kTagURLScheme), "a tag URL of another scheme");
    }
    return TagNameFromURL(url.get());
}

} // namespace

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    QOString* text =
        QOString::stringWithUTF8String(std::string(reinterpret_cast<const char*>(data), size).c_str());
    if (!text || text->utf8().size() != size) return; // no text, or a NUL inside

    const TString name = NameOnPasteboard(text);
    if (name.Length() != 0) {
        QO_FATAL_CHECK(TagNameIsAcceptable(name), "a refused name read from a tag URL");
        KFStringRef read = name;
        QO_FATAL_CHECK(read->utf8().size() <= kNodeSidebarTagNameLimit,
                       "a name longer than the tag list keeps");
        for (const char16_t unit : read->view())
            QO_FATAL_CHECK(unit >= 0x20 && unit != 0x7F && !(unit >= 0x80 && unit < 0xA0),
                           "a control character in a tag name");
    }

    // The text as a tag name, written as a tag URL the way a dragging program writes it.
    QOString* encoded = QOStringByAddingPercentEncoding(text, QOURLCharacterSet::kUserAllowed);
    QOString* url = QOString::stringWithUTF8String((kTagURLScheme->utf8() + ":" + encoded->utf8()).c_str());
    const TString back = NameOnPasteboard(url);
    if (TagNameIsAcceptable(TString(text)))
        QO_FATAL_CHECK(back == TString(text), "an acceptable name does not read back as itself");
    else
        QO_FATAL_CHECK(back.Length() == 0, "a refused name read back from its tag URL");
    QOPasteboard::generalPasteboard()->clearContents();
}
