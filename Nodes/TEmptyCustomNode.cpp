#include "Nodes/TEmptyCustomNode.h"

#include "Nodes/TChildrenIterator.h"
#include "Platform/Graphics/IconRef.h"

namespace {

// The system's generic folder icon.
TIconRef GenericFolderIcon() {
    IconRef icon = IconRefCopyForCodes(kIconRefSystemDomain, kIconRefSystemCreator, 'fldr');
    TIconRef held(icon);
    if (icon) IconRefRelease(icon); // the copy's own acquisition; `held` keeps one
    return held;
}

} // namespace

TEmptyCustomNode::TEmptyCustomNode() : fIcon(GenericFolderIcon()) {}

TRENode TEmptyCustomNode::FindChild(const TString& name) const {
    (void)name;
    return TRENode();
}

NodeKindFlags TEmptyCustomNode::NodeIs(NodeKindFlags mask) const {
    return mask & kEmptyNodeKinds;
}

TIconRef TEmptyCustomNode::Icon(uint32_t size, uint32_t options, int16_t* outLabel, bool flag) const {
    (void)size;
    (void)options;
    (void)outLabel;
    (void)flag;
    return fIcon;
}

std::unique_ptr<ICustomNodeIterator> TEmptyCustomNode::NewIterator(const TNodeObserver* observer,
                                                                   FetchProperties fetch, IterateOver scope,
                                                                   std::atomic<bool>* cancel) const {
    (void)observer;
    (void)fetch;
    (void)cancel;
    return std::make_unique<TChildrenIterator>(TRENodeVector(), scope, true);
}

void TEmptyCustomNode::SetEmptyName(const TString& name) {
    if (&name == &fName) return;
    fName = name;
}
