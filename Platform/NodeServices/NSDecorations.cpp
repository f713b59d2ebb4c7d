// Storage-provider decorations of nodes ('decr'): what a provider declares about its items; and
// the cloud flags ('ubqt') a cloud drive keeps for its items. No provider binds and no cloud drive
// runs on this platform, so only tests give a node either; both are kept in memory with the node.
#include "Platform/FileProvider/SLItemDecoration.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/Object/QOArray.h"

namespace ns {

namespace {

// The node's decorations (retained), or none.
QOStrong<QOArray> DecorationsOf(NodeRef node) {
    std::lock_guard lock(StripeLock(node));
    const MemoryValues* memory = FindMemoryValues(node);
    return memory ? memory->decorations : QOStrong<QOArray>();
}

} // namespace

OSStatus ReadItemDecorations(NodeRef node, Value& out) {
    QOStrong<QOArray> decorations = DecorationsOf(node);
    if (!decorations) return kNodePropertyNotFoundErr;
    out = Value::Of(Value::kArray, decorations.get());
    return kNodeNoErr;
}

void SetItemDecorationsForTesting(NodeRef node, const QOArray* decorations) {
    if (!node) return;
    QOStrong<QOArray> copy;
    if (decorations && decorations->count())
        copy = QOStrong<QOArray>::Adopt(static_cast<QOArray*>(decorations->copy()));
    std::lock_guard lock(StripeLock(node));
    if (!FindMemoryValues(node) && !copy) return;
    MemoryValuesOf(node).decorations = std::move(copy);
}

OSStatus ReadCloudFlags(NodeRef node, Value& out) {
    int64_t flags = 0;
    {
        std::lock_guard lock(StripeLock(node));
        if (const MemoryValues* memory = FindMemoryValues(node)) flags = memory->cloudFlags;
    }
    if (flags == 0) return kNodePropertyNotFoundErr;
    out = Value::Int(flags);
    return kNodeNoErr;
}

void SetCloudFlagsForTesting(NodeRef node, int64_t flags) {
    if (!node) return;
    {
        std::lock_guard lock(StripeLock(node));
        if (!FindMemoryValues(node) && flags == 0) return;
        MemoryValues& memory = MemoryValuesOf(node);
        if (memory.cloudFlags == flags) return;
        memory.cloudFlags = flags;
    }
    PostChange(node, kNodePropertyCloudFlags);
}

} // namespace ns

using namespace ns;

OSStatus NodeCopyDecorationLabels(NodeRef node, KFTypeRef decoration, KFArrayRef* outLabels) {
    if (!outLabels) return kNodeParamErr;
    *outLabels = nullptr;
    if (!node) return kNodeInvalidNodeErr;
    QOStrong<QOArray> decorations = DecorationsOf(node);
    if (!decorations || !decoration) return kNodePropertyNotFoundErr;
    for (QOUInteger i = 0, n = decorations->count(); i < n; ++i) {
        const QOObject* candidate = decorations->objectAtIndex(i);
        if (candidate != decoration && !(candidate && candidate->isEqual(decoration))) continue;
        const SLItemDecoration* found = candidate && candidate->isKindOfClass(SLItemDecoration::Class())
                                            ? static_cast<const SLItemDecoration*>(candidate)
                                            : nullptr;
        const QOArray* labels = found ? found->labels() : nullptr;
        *outLabels = labels ? static_cast<const QOArray*>(labels->copy())
                            : static_cast<const QOArray*>(QOArray::array()->retain());
        return kNodeNoErr;
    }
    return kNodePropertyNotFoundErr;
}
