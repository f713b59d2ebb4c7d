/*
 * Turns tag names into sidebar nodes and into tag URLs, and reads names back out of such URLs. A
 * dragged URL passes TagURLForSingleTagOnPasteboard, which checks only its scheme, and then
 * TagNameFromURL, which decodes and checks the name. TagNameIsAcceptable is the shared gate: both
 * that reading and the creation of a tag go through it. Nothing is cached here, so each lookup
 * walks the node layer's list again.
 */
#include "Tags/TSidebarTags.h"

#include "Nodes/TRENodeFactory.h"
#include "Nodes/TRENodeIterator.h"
#include "Platform/NodeServices/NodeSidebarContainers.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOPasteboard.h"

#include <unicode/uchar.h>

QOString* const kTagURLScheme = QOSTR("x-meridane-rovantag");

TRENode SidebarNodeForTagName(const TString& name) {
    if (name.Length() == 0) return TRENode();
    const TRENode container = TRENodeFactory::AllTagsContainer();
    if (!container) return TRENode();
    TRENodeIterator iterator(container, 0, 0);
    for (TRENode tag = iterator.UnFilteredFirst(); tag; tag = iterator.UnFilteredNext())
        if (tag.Name() == name) return tag;
    return TRENode();
}

TRENode FindOrCreateSidebarNodeForTagName(const TString& name, int16_t label, const TString& after) {
    if (!TagNameIsAcceptable(name)) return TRENode();
    // An existing tag is returned as it stands: label and after count only for a new one.
    if (TRENode tag = SidebarNodeForTagName(name)) return tag;
    NodeRef created = nullptr;
    if (NodeCreateSidebarTag(name, label, after.Length() == 0 ? nullptr : static_cast<KFStringRef>(after),
                             &created) != kNodeNoErr)
        return TRENode();
    return TRENode(created, false);
}

bool TagNameIsAcceptable(const TString& name) {
    KFStringRef text = name;
    if (!text || text->length() == 0) return false;
    // The limit counts UTF-8 bytes, not characters: "é" takes two of them.
    if (text->utf8().size() > kNodeSidebarTagNameLimit) return false;
    // Control characters are single UTF-16 units (general category Cc).
    for (const char16_t unit : text->view())
        if (u_charType(unit) == U_CONTROL_CHAR) return false;
    return true;
}

TQORef<QOURL> TagURLForSingleTagOnPasteboard(QOPasteboard* pasteboard) {
    if (!pasteboard) return {};
    QOString* text = qo_cast<QOString>(pasteboard->propertyListForType(QOPasteboardTypeURL));
    if (!text) return {};
    QOURL* url = QOURL::URLWithString(text);
    if (!url) return {};
    QOString* scheme = url->scheme();
    if (!scheme || !scheme->isEqualToString(kTagURLScheme)) return {};
    return TQORef<QOURL>(url);
}

TQORef<QOURL> TagURLForTagName(const TString& name) {
    KFStringRef text = name;
    if (!text || text->length() == 0) return {};
    // A lone surrogate has no UTF-8 form to escape.
    const std::u16string_view units = text->view();
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        // A high unit followed by a low one is a whole pair and is stepped over: D83D DE00 passes,
        // while DE00 alone or first falls to the branch below.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            ++i;
        else if (unit >= 0xD800 && unit <= 0xDFFF)
            return {};
    }
    QOString* encoded = QOStringByAddingPercentEncoding(text, QOURLCharacterSet::kPathAllowed);
    if (!encoded) return {};
    QOString* whole = QOString::stringWithUTF8String((kTagURLScheme->utf8() + ":" + encoded->utf8()).c_str());
    return TQORef<QOURL>(QOURL::URLWithString(whole));
}

TString TagNameFromURL(QOURL* url) {
    if (!url) return TString();
    QOString* scheme = url->scheme();
    if (!scheme || !scheme->isEqualToString(kTagURLScheme)) return TString();
    const std::u16string_view whole = url->absoluteString()->view();
    // The first colon ends the scheme; later ones belong to the name, so "x-meridane-rovantag:a:b"
    // gives "a:b".
    const size_t colon = whole.find(u':');
    if (colon == std::u16string_view::npos) return TString();
    QOString* specifier = QOString::stringWithCharacters(whole.data() + colon + 1, whole.size() - colon - 1);
    QOString* name = QOStringByRemovingPercentEncoding(specifier);
    if (!name) return TString();
    const TString result(name);
    // The check must follow the decoding: "%0A" is three plain characters before it and a control
    // character after.
    return TagNameIsAcceptable(result) ? result : TString();
}
