/*
 * Builds inter-application event descriptors from booleans, URLs, nodes and process ids, and reads
 * parameters out of received events. The Assign methods empty the owner first, and the framework's
 * status goes through Check, which turns a failure into a thrown int32_t. The constructors
 * delegate to the empty one, so the destructor still runs and disposes of what was made when a
 * later step throws.
 */
#include "Operations/StMEDesc.h"

#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"

#include <string>

namespace {

// The URL's text in UTF-8, with whitespace escaped so that it stays one token.
std::string URLText(const QOURL* url) {
    if (!url) return {};
    const QOString* text = url->absoluteString();
    if (!text) return {};
    std::string out;
    for (char c : text->utf8()) {
        switch (c) {
        case ' ':
            out += "%20";
            break;
        case '\t':
            out += "%09";
            break;
        case '\n':
            out += "%0A";
            break;
        case '\r':
            out += "%0D";
            break;
        case '\f':
            out += "%0C";
            break;
        case '\v':
            out += "%0B";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void Check(int32_t status) {
    if (status != kMENoErr) throw status;
}

} // namespace

StMEDesc::StMEDesc(bool value) : StMEDesc() {
    Assign(value);
}

StMEDesc::StMEDesc(const QOURL* url) : StMEDesc() {
    Assign(url);
}

StMEDesc::StMEDesc(const TRENodeVector& nodes, ForRecording) : StMEDesc() {
    AssignWithURLs(nodes);
}

StMEDesc::StMEDesc(const StMEDesc& other) : StMEDesc() {
    Check(MEDuplicateDesc(&other, this));
}

StMEDesc StMEDesc::FromPID(int32_t pid) {
    StMEDesc desc;
    Check(MECreateProcessDesc(pid, &desc));
    return desc;
}

const StMEDesc& StMEDesc::KNullDesc() {
    static const StMEDesc null;
    return null;
}

void StMEDesc::Assign(bool value) {
    Clear();
    Check(MECreateBooleanDesc(value, this));
}

void StMEDesc::Assign(const QOURL* url) {
    Clear();
    const std::string text = URLText(url);
    // No URL or no text leaves the cleared descriptor and throws nothing; AssignWithURLs relies on
    // this to recognise a node without a URL by its null type.
    if (text.empty()) return;
    Check(MECreateDesc(kMETypeFileURL, text.data(), text.size(), this));
}

void StMEDesc::AssignWithURLs(const TRENodeVector& nodes) {
    Clear();
    if (nodes.empty()) return;
    if (nodes.size() == 1) {
        // A single node gives a bare file URL, not a list of one, so a reader of the descriptor
        // must expect both forms.
        Assign(nodes.front().URL().get());
        return;
    }
    // The results of making the list and of appending to it are not looked at: an item that
    // cannot be added is left out.
    MECreateList(this);
    for (const TRENode& node : nodes) {
        StMEDesc item(node.URL().get());
        if (item.descriptorType == kMETypeNull) continue;
        MEAppendDesc(this, &item);
    }
}

void StMEDesc::GetParamDescDetails(const MEDesc& event, MEKeyword keyword, DescType desiredType,
                                   bool optional) {
    Clear();
    DescType actualType = kMETypeNull;
    size_t size = 0;
    int32_t status = MESizeOfParam(&event, keyword, &actualType, &size);
    if (status == kMENoErr) {
        // The actual type is asked first so that a record never reaches coercion to a plain type:
        // a record wanted as 'furl' fails here, while wild card, list and record requests go
        // through.
        if (actualType == kMETypeRecord && desiredType != kMETypeWildCard && desiredType != kMETypeList &&
            desiredType != kMETypeRecord)
            status = kMECoercionFailErr;
        else
            status = MEGetParamDesc(&event, keyword, desiredType, this);
    }
    if (status == kMENoErr) return;
    if (status == kMEDescNotFoundErr && optional) return;
    throw status;
}
