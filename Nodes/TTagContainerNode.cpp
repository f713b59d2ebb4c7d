#include "Nodes/TTagContainerNode.h"

#include "Nodes/TChildrenIterator.h"
#include "Nodes/TRENodeFactory.h"
#include "Shared/TString.h"
#include "Tags/TagImages.h"

namespace {

TTagContainerNode* sTagsNode = nullptr;

TRENode& TagsClientNode() {
    static TRENode* const sTagsClientNode = new TRENode;
    return *sTagsClientNode;
}

} // namespace

TTagContainerNode::TTagContainerNode() : TProxyNode(TRENodeFactory::AllTagsContainer()) {
    sTagsNode = this;
}

TTagContainerNode* TTagContainerNode::Singleton() {
    if (!sTagsNode) TagsClientNode() = MakeInstance<TTagContainerNode>().first;
    return sTagsNode;
}

bool TTagContainerNode::IsTagContainerNode(const TRENode& node) {
    return sTagsNode && node == TagsClientNode();
}

void TTagContainerNode::Finalize() {
    sTagsNode = nullptr;
    TagsClientNode() = TRENode();
}

TRENode TTagContainerNode::FindChild(const TString& name) const {
    (void)name;
    return TRENode();
}

VolumeAttributes TTagContainerNode::VolumeIs(VolumeAttributes mask) const {
    (void)mask;
    return 0;
}

TString TTagContainerNode::Name() const {
    TAutoRef<KFStringRef> text(TString::CopyLocalizedString(KFSTR("N188"), LocalizationTable(1)));
    return text ? TString(text.get()) : TString("N188");
}

TQORef<QOImage> TTagContainerNode::IconImage(uint32_t size, double scale, bool flag) const {
    (void)size;
    (void)scale;
    return TQORef<QOImage>(TagItemShowAllTitlebarIcon(QOSize{12, 12}, flag));
}

OSStatus TTagContainerNode::GetPropertyAsInt16(OSType code, int16_t& out) const {
    (void)code;
    (void)out;
    return kNodePropertyNotFoundErr;
}

OSStatus TTagContainerNode::GetPropertyAsInt32(OSType code, int32_t& out) const {
    (void)code;
    (void)out;
    return kNodePropertyNotFoundErr;
}

OSStatus TTagContainerNode::SetPropertyAsDictionary(OSType code, KFDictionaryRef dictionary) {
    (void)code;
    (void)dictionary;
    return kNodeNoErr;
}

std::unique_ptr<ICustomNodeIterator> TTagContainerNode::NewIterator(const TNodeObserver* observer,
                                                                    FetchProperties fetch, IterateOver scope,
                                                                    std::atomic<bool>* cancel) const {
    (void)observer;
    (void)fetch;
    (void)cancel;
    return std::make_unique<TChildrenIterator>(TRENodeVector(), scope, true);
}

void TTagContainerNode::DispatchNodeEvent(const TNodeEvent& event) {
    (void)event;
}
