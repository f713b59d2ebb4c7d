/*
 * Provides a group node and the media nodes listed under it, each told apart by a numeric browser
 * type. Children enter the group's fChildren through AddChildNodeForMediaBrowserType; both
 * searches and the iterator read that same list, and tearing the group down empties it. A media
 * node stores little more than its type, from which its name, icon and sidebar image are derived.
 * Types 0 to 2 have entries of their own, and any other value gets a fallback.
 */
#include "Sidebar/TMediaGroupNode.h"

#include "Nodes/TChildrenIterator.h"
#include "Platform/Graphics/QOImage.h"
#include "Shared/TBaseFormatter.h"
#include "Shared/Tavin/TImageUtilities.h"

namespace {

// An iconType of 0 stands for "no icon"; TMediaNode::Icon tests for it.
struct TMediaTypeFacts {
    OSType iconType;
    uint32_t sidebarItem;
};

// The icon type code and the sidebar item of a media browser type.
TMediaTypeFacts MediaTypeFacts(uint64_t type) {
    switch (type) {
    case 0:
        return {'sbMs', 'SD24'};
    case 1:
        return {'sbPc', 'SD26'};
    case 2:
        return {'sbMv', 'SD25'};
    default:
        return {0, 'SDB0'};
    }
}

} // namespace

TRENode TMediaGroupNode::Make() {
    return TCustomNode::MakeInstance<TMediaGroupNode>().first;
}

TMediaGroupNode* TMediaGroupNode::ForNode(const TRENode& node) {
    return TCustomNode::FindWithType<TMediaGroupNode>(node);
}

uint32_t TMediaGroupNode::GetPermissions(uint32_t requested) const {
    // Takes bit 0x800 out of whatever the base class grants: 0x803 becomes 0x003, and a result
    // without that bit is unchanged.
    return TCustomNode::GetPermissions(requested) & ~0x800u;
}

TRENode TMediaGroupNode::FindChild(const TString& name) const {
    for (const TRENode& child : fChildren)
        if (child.Name() == name) return child;
    return TRENode();
}

NodeKindFlags TMediaGroupNode::NodeIs(NodeKindFlags mask) const {
    // Returns those requested bits that are media kinds, not a yes or no; a mask with no such bit
    // gives 0.
    return mask & kMediaNodeKinds;
}

TString TMediaGroupNode::Name() const {
    return LocalizedStringOrKey(TString("RV2"));
}

TIconRef TMediaGroupNode::Icon(uint32_t size, uint32_t options, int16_t* outLabel, bool flag) const {
    (void)options;
    (void)outLabel;
    (void)flag;
    QOImage* image = ImageWithName(TString("QOMediaBrowserIcon"));
    if (!image) return TIconRef();
    const double side = static_cast<double>(size);
    // The image is asked for in a square of the requested size. If the image or its bitmap cannot
    // be had, the icon is empty.
    GXImageRef bitmap = AsGXImageForProposedRect(image, {{0, 0}, {side, side}}).first;
    return bitmap ? TIconRef(bitmap, nullptr) : TIconRef();
}

std::unique_ptr<ICustomNodeIterator> TMediaGroupNode::NewIterator(const TNodeObserver* observer,
                                                                  FetchProperties fetch, IterateOver scope,
                                                                  std::atomic<bool>* cancel) const {
    (void)observer;
    (void)fetch;
    (void)cancel;
    return std::make_unique<TChildrenIterator>(fChildren, scope, true);
}

void TMediaGroupNode::AddChildNodeForMediaBrowserType(uint64_t type) {
    // No check is made for a child of the same type: adding one twice lists two entries, and
    // FindChild returns the first.
    fChildren.push_back(TCustomNode::MakeInstance<TMediaNode>(type, ClientNode()).first);
}

TRENode TMediaGroupNode::FindChild(uint64_t type) const {
    for (const TRENode& child : fChildren)
        if (TMediaNode* media = TCustomNode::FindWithType<TMediaNode>(child);
            media && media->BrowserType() == type)
            return child;
    return TRENode();
}

void TMediaGroupNode::AboutToTearDown(const TRENode& node) {
    // A node that is not a media group gives null here and is left alone.
    if (TMediaGroupNode* group = ForNode(node)) group->fChildren.clear();
}

TString TMediaNode::Name() const {
    switch (fType) {
    case 0:
        return LocalizedStringOrKey(TString("RV3"));
    case 1:
        return LocalizedStringOrKey(TString("RV4"));
    case 2:
        return LocalizedStringOrKey(TString("RV5"));
    default:
        return TString("<Unnamed>");
    }
}

TIconRef TMediaNode::Icon(uint32_t size, uint32_t options, int16_t* outLabel, bool flag) const {
    (void)size;
    (void)options;
    (void)outLabel;
    (void)flag;
    // An unknown type gives an empty icon, whereas SidebarImage still asks for the fallback item.
    const OSType iconType = MediaTypeFacts(fType).iconType;
    return iconType ? TIconRef(0, 0, iconType) : TIconRef();
}

TQORef<QOImage> TMediaNode::SidebarImage(uint32_t size, bool selected) const {
    (void)size;
    return TQORef<QOImage>(SidebarImageForIdentifier(MediaTypeFacts(fType).sidebarItem, selected));
}

uint32_t TMediaNode::SidebarItemForBrowserType(uint64_t type) { return MediaTypeFacts(type).sidebarItem; }

std::unique_ptr<ICustomNodeIterator> TMediaNode::NewIterator(const TNodeObserver* observer,
                                                             FetchProperties fetch, IterateOver scope,
                                                             std::atomic<bool>* cancel) const {
    (void)observer;
    (void)fetch;
    (void)cancel;
    (void)scope;
    // A media node has no children to walk, so callers must expect null instead of an empty
    // iterator.
    return nullptr;
}
