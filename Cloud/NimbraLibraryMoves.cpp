#include "Cloud/NimbraLibraryMoves.h"

#include "Platform/Object/QOURL.h"
#include "Shared/TRef.h"

#include <atomic>

namespace {
std::atomic<uint16_t (*)(KFURLRef, KFURLRef)> gCanMoveURLToURLForTesting{nullptr};
std::atomic<bool (*)(const TRENode&, const TRENode&)> gCanMoveNodeToNodeForTesting{nullptr};
std::atomic<bool (*)(const TRENode&, const TRENode&)> gAppLibraryAcceptsDropForTesting{nullptr};

// What the library answers for an item URL that does not offer its capability question.
constexpr uint16_t kNimbraMoveUnknownCapability = 1;
} // namespace

void SetVTCanMoveURLToURLForTesting(uint16_t (*answer)(KFURLRef, KFURLRef)) {
    gCanMoveURLToURLForTesting.store(answer, std::memory_order_release);
}

void SetVTCanMoveNodeToNodeForTesting(bool (*answer)(const TRENode&, const TRENode&)) {
    gCanMoveNodeToNodeForTesting.store(answer, std::memory_order_release);
}

uint16_t VTCanMoveURLToURL(KFURLRef itemURL, KFURLRef folderURL) {
    if (auto answer = gCanMoveURLToURLForTesting.load(std::memory_order_acquire))
        return answer(itemURL, folderURL);
    // Only the cloud documents library's URLs answer the capability question, and the library is
    // not on this platform.
    return kNimbraMoveUnknownCapability;
}

bool VTMoveCapabilityAllowsMove(uint16_t capability) {
    if (capability & 0x192) return true;
    if (capability & 0x204) return false;
    return (capability & 0x35FB) != 0;
}

bool VTCanMoveNodeToNode(const TRENode& item, const TRENode& folder) {
    if (auto answer = gCanMoveNodeToNodeForTesting.load(std::memory_order_acquire))
        return answer(item, folder);
    const TQORef<QOURL> itemURL = item.URL();
    const TQORef<QOURL> folderURL = folder.URL();
    return VTMoveCapabilityAllowsMove(VTCanMoveURLToURL(itemURL.get(), folderURL.get()));
}

void SetAppLibraryNodeAcceptsDropForTesting(bool (*answer)(const TRENode&, const TRENode&)) {
    gAppLibraryAcceptsDropForTesting.store(answer, std::memory_order_release);
}

bool AppLibraryNodeAcceptsDrop(const TRENode& target, const TRENode& item) {
    if (auto answer = gAppLibraryAcceptsDropForTesting.load(std::memory_order_acquire))
        return answer(target, item);
    // Only a folder of a cloud container (OriginalCloudContainerForNode) asks its application, and
    // no container exists on this platform.
    return true;
}
