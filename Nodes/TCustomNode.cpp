#include "Nodes/TCustomNode.h"

#include "Nodes/TNodeObserver.h"

#include "Platform/Events/MEDesc.h"
#include "Shared/CallOnMainThread.h"

#include <memory>

std::atomic<bool> TCustomNode::sApplicationIsExiting{false};

TCustomNode* TCustomNode::Find(const TRENode& node) {
    // No kind of custom node exists yet, so none is ever attached; asking the library on every
    // query would only cost time.
    (void)node;
    return nullptr;
}

void TCustomNode::ReleaseCustomNodeCallback(NodeRef node, void* customNode) {
    (void)node;
    if (sApplicationIsExiting.load()) return;
    auto* object = static_cast<TCustomNode*>(customNode);
    if (object) object->NodeAboutToBeDeleted();
    std::unique_ptr<TCustomNode> owned(object);
    CallOnMainThreadHelper(
        rstd::unique_function<void()>([owned = std::move(owned)]() mutable { owned.reset(); }), true);
}

void TCustomNode::Finalize() {}

TCustomNode::~TCustomNode() = default;

TRENode TCustomNode::FileOpNode() const {
    return TRENode::PlainFileOpNode(GetSource());
}

NodeKindFlags TCustomNode::NodeIs(NodeKindFlags mask) const {
    const TRENode source = GetSource();
    if (!source) return 0;
    NodeKindFlags flags = mask;
    if (::NodeIs(source.GetNodeRef(), &flags) != kNodeNoErr) return 0;
    return flags & mask;
}

VolumeAttributes TCustomNode::VolumeIs(VolumeAttributes mask) const {
    const TRENode source = GetSource();
    if (!source) return 0;
    VolumeAttributes attributes = mask;
    if (::VolumeIs(source.GetNodeRef(), &attributes) != kNodeNoErr) return 0;
    return attributes & mask;
}

OSStatus TCustomNode::GetAsMEDesc(MEDesc& out, uint32_t type) const {
    (void)out;
    (void)type;
    return kNodeParamErr;
}

OSStatus TCustomNode::GetAsFSRef(FSRef& out) const {
    (void)out;
    return kNodeParamErr;
}

rstd::optional_err<TString> TCustomNode::PropertyAsString(OSType code) const {
    (void)code;
    return {TString(), kNodePropertyNotFoundErr};
}

OSStatus TCustomNode::SetPropertyAsString(OSType code, const TString& value) {
    (void)code;
    (void)value;
    return kNodePropertyNotFoundErr;
}

rstd::optional_err<bool> TCustomNode::PropertyAsBool(OSType code) const {
    (void)code;
    return {false, kNodePropertyNotFoundErr};
}

OSStatus TCustomNode::SetPropertyAsBool(OSType code, bool value) {
    (void)code;
    (void)value;
    return kNodePropertyNotFoundErr;
}

OSStatus TCustomNode::GetPropertyAsInt16(OSType code, int16_t& out) const {
    (void)code;
    out = 0;
    return kNodePropertyNotFoundErr;
}

OSStatus TCustomNode::GetPropertyAsInt32(OSType code, int32_t& out) const {
    (void)code;
    out = 0;
    return kNodePropertyNotFoundErr;
}

OSStatus TCustomNode::GetPropertyAsOSType(OSType code, uint32_t& out) const {
    (void)code;
    out = 0;
    return kNodePropertyNotFoundErr;
}

OSStatus TCustomNode::GetPropertyAsData(OSType code, Blob& blob) const {
    (void)code;
    blob.length = 0;
    return kNodePropertyNotFoundErr;
}

OSStatus TCustomNode::GetPropertyAsArray(OSType code, TRef<KFArrayRef>& out, bool withoutRequest) const {
    (void)code;
    (void)withoutRequest;
    out = nullptr;
    return kNodePropertyNotFoundErr;
}

OSStatus TCustomNode::SetPropertyAsArray(OSType code, KFArrayRef array) {
    (void)code;
    (void)array;
    return kNodePropertyNotFoundErr;
}

void TCustomNode::RemovePropertyValue(OSType code) {
    (void)code;
}

OSStatus TCustomNode::StartObserving(TNodeObserver& observer, NodeNotificationOptions options) {
    return observer.StartObservingSourceNode(GetSource(), options);
}

void TCustomNode::StopObserving(TNodeObserver& observer, NodeNotificationOptions options) {
    observer.StopObservingSourceNode(GetSource(), options);
}

bool TCustomNode::IsObservedBy(const TNodeObserver& observer) const {
    return observer.IsObservingSourceNode(GetSource());
}

NodeNotificationOptions TCustomNode::NotificationOptionsForObserver(const TNodeObserver& observer) const {
    return observer.GetObservedSourceNodeOptions(GetSource());
}

void TCustomNode::ForwardDispatchNodeEvent(const TNodeEvent& event) {
    (void)event;
}

void TCustomNode::ForwardNodeEvent(const TNodeEvent& event) {
    (void)event;
}

void TCustomNode::ForwardGroupDefinitionChanged() {}
