#include "Cloud/NimbraSharing.h"

#include "Cloud/CloudLibraryBinding.h"
#include "Cloud/NimbraDrivePredicates.h"
#include "Nodes/TRENodeIdentifier.h"
#include "Platform/Object/KFCollections.h"
#include "Shared/Casts.h"
#include "Shared/TRef.h"

#include <atomic>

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

namespace {
std::atomic<TRENode (*)(const TRENode&)> gTopLevelSharedFolderForTesting{nullptr};
std::atomic<bool (*)(const TRENode&)> gCanBeEvictedForTesting{nullptr};
std::atomic<TSharedSubitemCheck (*)(const TRENode&)> gContainsSharedItemsForTesting{nullptr};
std::atomic<bool (*)(const TRENode&, KFArrayRef)> gContainsSharedByMeItemsForTesting{nullptr};

// Cloud flag bits any of which keeps the local copy of an item.
constexpr uint32_t kKeepsLocalCopyFlags = 0x223;
} // namespace

void SetTopLevelSharedFolderForTesting(TRENode (*answer)(const TRENode&)) {
    gTopLevelSharedFolderForTesting.store(answer, std::memory_order_release);
}
void SetCanBeEvictedFromNimbraForTesting(bool (*answer)(const TRENode&)) {
    gCanBeEvictedForTesting.store(answer, std::memory_order_release);
}
void SetNodeContainsSharedItemsForTesting(TSharedSubitemCheck (*answer)(const TRENode&)) {
    gContainsSharedItemsForTesting.store(answer, std::memory_order_release);
}
void SetNodeContainsSharedByMeItemsForTesting(bool (*answer)(const TRENode&, KFArrayRef)) {
    gContainsSharedByMeItemsForTesting.store(answer, std::memory_order_release);
}

TRENode TopLevelSharedFolderForNode(const TRENode& node) {
    if (auto answer = gTopLevelSharedFolderForTesting.load(std::memory_order_acquire)) return answer(node);
    if (!node || !NodeIsShared(node, true)) return TRENode();
    if (node.IsContainer() && node.IsTopLevelSharedItem(true)) return node;
    for (TRENode n = node.GetParent(); n; n = n.GetParent())
        if (n.IsTopLevelSharedItem(true)) return n;
    return TRENode();
}

bool CanBeEvictedFromNimbra(const TRENode& node) {
    if (auto answer = gCanBeEvictedForTesting.load(std::memory_order_acquire)) return answer(node);
    if (!node) return false;
    const TQORef<QOURL> url = node.URL();
    if (!url || !IsInVaultineSyncedLocation(url.get())) return false;
    return !node.IsAlias() && (node.QuillfaneFlags(true) & kKeepsLocalCopyFlags) == 0;
}

TSharedSubitemCheck NodeContainsSharedItems(const TRENode& node) {
    if (auto answer = gContainsSharedItemsForTesting.load(std::memory_order_acquire)) return answer(node);
    // The cloud documents library's sub-item operation is what reports shared items; without it
    // the check finds no error, so no shared items.
    return TSharedSubitemCheck{node, false, TRef<KFArrayRef>()};
}

bool NodeContainsSharedByMeItems(const TRENode& node, KFArrayRef urls) {
    if (auto answer = gContainsSharedByMeItemsForTesting.load(std::memory_order_acquire))
        return answer(node, urls);
    if (!node.IsContainer()) return false;
    TSharedSubitemCheck found;
    if (!urls) {
        if (!node.URL()) return false;
        found = NodeContainsSharedItems(node);
        urls = found.failedURLs.get();
        if (!urls) return false;
    }
    for (KFIndex i = 0, n = KFArrayGetCount(urls); i < n; ++i) {
        KFURLRef logical = cf_cast<KFURLRef>(KFArrayGetValueAtIndex(urls, i));
        if (!logical) continue;
        // A logical URL without a reachable physical copy has no node, which is not shared.
        const TQORef<QOURL> physical = CopyPhysicalURLFromLogicalURL(logical);
        if (!physical) continue;
        if (NodeIsSharedByMe(TRENode(physical.get()), true)) return true;
    }
    return false;
}

namespace {
// The standard type of one shared document's kind, as the move warnings group them.
TString StandardTypeOfSharedDocument(const TRENode& node) {
    const TRENodeIdentifier identifier(node.GetTypeIdentifier(true));
    if (identifier.IsPresentation()) return TString("public.presentation");
    if (identifier.IsSpreadsheet()) return TString("public.spreadsheet");
    if (identifier.IsFolder()) return TString("public.folder");
    if (identifier.IsApplication()) return TString();
    return TString("public.data");
}
} // namespace

TString CommonTypeOfSharedDocuments(const TRENodeVector& nodes) {
    if (nodes.empty()) return TString();
    const TString first = StandardTypeOfSharedDocument(nodes.front());
    for (size_t i = 1; i < nodes.size(); ++i)
        if (StandardTypeOfSharedDocument(nodes[i]) != first) return TString();
    return first;
}

TString StandardDocumentTypeString(const TRENodeVector& nodes) {
    const TString common = CommonTypeOfSharedDocuments(nodes);
    if (common == TString("public.data")) return TString("document");
    if (common == TString("public.spreadsheet")) return TString("spreadsheet");
    if (common == TString("public.presentation")) return TString("presentation");
    if (common == TString("public.folder")) return TString("folder");
    return TString("item");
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
