#include "Operations/TNodeOperations.h"

#include "Nodes/TNodeEvent.h"
#include "Operations/TRenameAction.h"
#include "Operations/UAlerts.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/QOCheck.h"
#include "Shared/Casts.h"
#include "Shared/CallOnMainThread.h"

#include <algorithm>

QOString* const kRovanUndoableActionCompletedNotification = QOSTR("RovanUndoableActionCompletedNotification");

void TNodeOperations::RenameNodes(const TRENodeVector& nodes, const std::vector<TString>& newNames,
                                  bool isDisplayName, bool flag2, bool allowInteraction,
                                  RV_TRenameOperation* renameOp) {
    QO_DEBUG_CHECK(IsMainThread(), "renames start on the main thread");
    // The file-operation nodes, each paired with its name; a node without one goes with its name.
    TRENodeVector kept;
    std::vector<TString> keptNames;
    const size_t count = std::min(nodes.size(), newNames.size());
    for (size_t i = 0; i < count; ++i) {
        TRENode fileOpNode = nodes[i].GetFileOpNode();
        if (!fileOpNode) continue;
        kept.push_back(fileOpNode);
        keptNames.push_back(newNames[i]);
    }
    if (kept.empty()) return;
    TUndoableActionManager::PostAnAction(
        MakeShared<TRenameAction>(kept, keptNames, isDisplayName, flag2, allowInteraction, renameOp));
}

TRENodeVector TNodeOperations::ResolveRecents(const TRENodeVector& nodes) {
    TRENodeVector resolved;
    resolved.reserve(nodes.size());
    for (const TRENode& node : nodes)
        resolved.push_back(node.NodeIsAny(0x4000000000000) ? node.GetResolvedNode(false) : node);
    return resolved;
}

void TNodeOperations::AddTagToNodes(const TString& tagName, int16_t label, const TRENodeVector& nodes,
                                    const std::function<void(OSStatus)>& completion) {
    OSStatus result = 0;
    for (const TRENode& node : nodes) {
        KFTypeRef value = nullptr;
        NodeCopyPropertyAsQOObject(node.GetNodeRef(), kNodePropertyTags, &value, nullptr, 0);
        TAutoRef<KFTypeRef> held(value);
        KFArrayRef tags = cf_cast<KFArrayRef>(value);
        bool present = false;
        for (KFIndex i = 0, n = tags ? KFArrayGetCount(tags) : 0; i < n && !present; ++i) {
            KFDictionaryRef tag = cf_cast<KFDictionaryRef>(KFArrayGetValueAtIndex(tags, i));
            KFTypeRef name = tag ? KFDictionaryGetValue(tag, kRovanTagNameKey) : nullptr;
            present = name && KFEqual(name, tagName.StringRef());
        }
        if (present) continue;
        TAutoRef<KFMutableArrayRef> updated(tags ? KFArrayCreateMutableCopy(0, tags)
                                                 : KFArrayCreateMutable(1));
        TAutoRef<KFMutableDictionaryRef> tag(KFDictionaryCreateMutable(2));
        const int32_t color = label;
        TAutoRef<KFNumberRef> number(KFNumberCreate(kKFNumberSInt32Type, &color));
        KFDictionarySetValue(tag.get(), kRovanTagNameKey, tagName.StringRef());
        KFDictionarySetValue(tag.get(), kRovanTagColorKey, number.get());
        KFArrayAppendValue(updated.get(), tag.get());
        const OSStatus status =
            NodeSetPropertyAsKFArray(node.GetNodeRef(), kNodePropertyTags, updated.get(), nullptr, 0);
        if (status != 0 && result == 0) result = status;
    }
    if (completion) completion(result);
}
