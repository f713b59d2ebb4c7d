#include "Cloud/NimbraSharing.h"

#include "Cloud/NimbraDrivePredicates.h"
#include "Shared/TRef.h"

namespace {

// Cloud flag bits: shared with the user, shared by the user.
constexpr uint32_t kSharedWithMeFlag = 0x80;
constexpr uint32_t kSharedByMeFlag = 0x100;

bool HasSharedFlag(const TRENode& node, bool fast, std::optional<bool> inNimbraDrive, uint32_t mask) {
    const bool in = inNimbraDrive ? *inNimbraDrive : IsInNimbraDrive(node);
    return in && (node.QuillfaneFlags(fast) & mask) != 0;
}

// The text of a key of the library's strings, or the key itself.
TString LocalizedText(KFStringRef key) {
    TAutoRef<KFStringRef> text(TString::CopyLocalizedString(key, LocalizationTable(1)));
    return TString(text.get() ? text.get() : key);
}

} // namespace

bool NodeIsShared(const TRENode& node, bool fast, std::optional<bool> inNimbraDrive) {
    return HasSharedFlag(node, fast, inNimbraDrive, kSharedWithMeFlag | kSharedByMeFlag);
}

bool IsTopLevelSharedFolder(const TRENode& node, bool fast) {
    return node.IsContainer() && NodeIsShared(node, fast) && node.IsTopLevelSharedItem(fast);
}

bool NodeIsSharedWithMe(const TRENode& node, bool fast, std::optional<bool> inNimbraDrive) {
    return HasSharedFlag(node, fast, inNimbraDrive, kSharedWithMeFlag);
}

bool NodeIsSharedByMe(const TRENode& node, bool fast, std::optional<bool> inNimbraDrive) {
    return HasSharedFlag(node, fast, inNimbraDrive, kSharedByMeFlag);
}

// Shared items need the cloud drive's people and share records, which do not exist here: every
// node gets the texts of an item that is not shared.
TString NodeShareOwnerForListView(const TRENode& node) {
    return LocalizedText(NodeIsShared(node, true) ? KFSTR("CS197") : KFSTR("CS197.1"));
}

TString NodeShareLastEditorForListView(const TRENode&) {
    return LocalizedText(KFSTR("N169.45"));
}

TString NodeShareInvitationStatusForListView(const TRENode&) {
    return LocalizedText(KFSTR("N169.41"));
}

TString NodeSharedByOrModifiedByString(const TRENode& node, long personNameLength) {
    // Only shared items have a sharer or another editor, and no item is known as shared: the
    // text is empty.
    (void)node;
    (void)personNameLength;
    return TString();
}

std::optional<TString> NodeShareOwnerPersonString(const TRENode& node, long personNameLength) {
    // No item is known as shared, so none has an owner to name.
    (void)node;
    (void)personNameLength;
    return std::nullopt;
}
