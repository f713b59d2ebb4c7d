/*
 * Builds the attributed titles for local and cloud items and answers path component metadata from
 * a test hook. The suffixed title starts as the bare name and gets a grey tail appended, while the
 * container title is the node's name alone. Both titles are returned as owning references.
 */
#include "Cloud/NimbraMenuTitles.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOURL.h"
#include "Shared/TBaseFormatter.h"

#include <atomic>

namespace {
std::atomic<std::vector<TNimbraPathComponent> (*)(QOURL*)> gPathMetadataAnswer{nullptr};
} // namespace

TQORef<QOMutableAttributedString> AttributedTextWithGrayLocalOrNimbraSuffix(const TString& name,
                                                                            bool inCloud) {
    TQORef<QOMutableAttributedString> text =
        AdoptQORef((new QOMutableAttributedString)->initWithString(static_cast<KFStringRef>(name)));
    // Nothing is inserted between name and suffix, so any space or dash has to come from the
    // localized text itself.
    const TString suffix = LocalizedStringOrKey(TString(inCloud ? "NE85.1" : "NE84").StringRef());
    QODictionary* grey = QODictionary::dictionaryWithObject_forKey(QOColor::secondaryLabelColor(),
                                                                   QOForegroundColorAttributeName);
    // The colour is set on the tail alone; appending keeps each part's attributes, so the name
    // stays unstyled.
    TQORef<QOAttributedString> tail = AdoptQORef(
        (new QOAttributedString)->initWithString_attributes(static_cast<KFStringRef>(suffix), grey));
    text->appendAttributedString(tail.get());
    return text;
}

TQORef<QOMutableAttributedString> AttributedTitleForOriginalNimbraContainer(const TRENode& node) {
    const TString name = node.Name();
    return AdoptQORef((new QOMutableAttributedString)->initWithString(static_cast<KFStringRef>(name)));
}

std::vector<TNimbraPathComponent> NimbraPathComponentDisplayMetadata(QOURL* url, unsigned options) {
    (void)options;
    // The pointer is loaded once, so the hook that was tested is the one called even if another
    // thread replaces it meanwhile.
    if (auto answer = gPathMetadataAnswer.load()) return answer(url);
    return {};
}

void SetNimbraPathComponentDisplayMetadataForTesting(
    std::vector<TNimbraPathComponent> (*answer)(QOURL* url)) {
    gPathMetadataAnswer.store(answer);
}
