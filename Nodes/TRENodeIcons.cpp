// Icons and images of a node: the icon reference at a size, the icon-services icon with the
// node's storage-provider badges, and the image a view shows for the node.
#include "Nodes/TRENode.h"

#include "Cloud/CloudLibraryBinding.h"
#include "Cloud/NimbraSharing.h"
#include "Cloud/StorlinkDomainPredicates.h"
#include "ItemInfo/SLItemDecorations.h"
#include "ItemInfo/StIconFetcherHelper.h"
#include "ItemInfo/StPVIconFetcherHelper.h"
#include "Nodes/ISidebarNodeServices.h"
#include "Nodes/TCustomNode.h"
#include "Nodes/TNodeEvent.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Graphics/PVIcon.h"
#include "Platform/Graphics/PXSymbol.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOURL.h"
#include "Shared/TBaseFormatter.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/Tavin/TImageUtilities.h"

#include <algorithm>

namespace {

// A node of the Recents kind that the library does not hold (kind bit 0x4000000000000 and no
// library parent).
bool IsParentlessWritableVirtual(const TRENode& node) {
    // Icon and SidebarImage answer for such a node with the factory's Recents search instead of
    // the node's own data.
    return node.NodeIsAll(kNodeIsWritableVirtual) && GetNodeParent(node.GetNodeRef()) == nullptr;
}

// A volume other than the startup disk that has a data sibling: its icon is the sibling's.
TRENode DataSiblingForIcon(const TRENode& node) {
    // The mask asks for two bits and the comparison expects one, so the volume bit must be set and
    // the search-hit bit clear. A volume that is also a search hit keeps its own icon.
    if (node.NodeIs(kNodeIsVolume | kNodeIsSearchHit) != kNodeIsVolume) return TRENode();
    // The nil answer tells callers to carry on with the node itself. HasCustomIcon treats the
    // startup disk separately, through StartupDataVolume.
    if (node.GetVolume() == TRENodeFactory::StartupDisk()) return TRENode();
    return node.VolumeGroupSiblingWithRole(64);
}

// The symbol of the sidebar's places without an image of their own.
constexpr uint32_t kSidebarFallbackSymbol = 37;

// Resizes the given image in place and passes null through, so a call that may fail can be wrapped
// directly.
QOImage* Sized(QOImage* image, uint32_t size) {
    if (image) image->setSize(QOSize{double(size), double(size)});
    return image;
}

} // namespace

// The upper bounds are inclusive: 48 gives the small icon, 49 to 128 no option, 129 to 256 the
// large one and anything above the huge one. A size of 0 counts as 16 and 1000 as 512.
NodeRequestOptions TRENode::IconRequestOptions(uint32_t size) {
    size = std::clamp<uint32_t>(size, 16, 512);
    if (size <= 48) return kNodeOptionSmallIcon;
    if (size <= 128) return 0;
    if (size <= 256) return kNodeOptionLargeIcon;
    return kNodeOptionHugeIcon;
}

TIconRef TRENode::Icon(uint32_t size) const {
    return Icon(size, 0, nullptr, true);
}

TIconRef TRENode::Icon(uint32_t size, uint32_t variant, int16_t* outVariant, bool fetch) const {
    if (!fNodeRef) return TIconRef();
    if (IsParentlessWritableVirtual(*this)) {
        // Must stay a named local: its effect has to last through the nested Icon call, and a
        // temporary would end before it.
        StIconFetcherHelper forbid;
        // Without the file manager application RecentsSearch is nil, and the nested call answers
        // an empty icon.
        return TRENodeFactory::RecentsSearch().Icon(size, variant, outVariant, fetch);
    }
    if (TRENode sibling = DataSiblingForIcon(*this)) return sibling.Icon(size, variant, outVariant, fetch);
    // Set before the custom node and the library are asked, so a caller reads 0 when no variant
    // was wanted or no icon was found.
    if (outVariant) *outVariant = 0;
    if (TCustomNode* custom = CustomNode()) return custom->Icon(size, variant, outVariant, fetch);

    TIconRef icon;
    // Without fetching, the unbadged icon reference is taken, and an error or a null reference
    // leaves the result empty.
    if (!fetch) {
        IconRef ref = nullptr;
        if (NodeGetUnbadgedIconRef(fNodeRef, &ref) == kNodeNoErr && ref) icon = TIconRef(ref);
    } else {
        // Asked in the request form exactly when the main thread may not wait for an icon now.
        const bool requestForm = IsMainThread() && !IconFetchingOnMainThreadAllowed();
        TAutoRef<NodeRequestRef> request(requestForm ? NodeCreateNewRequest() : nullptr);
        rstd::optional_err<TIconRef> read =
            PropertyAsIconRef(kNodePropertyIcon, request.get(), IconRequestOptions(size));
        // A read error is not reported; the caller just gets an empty icon.
        if (read.error == 0) icon = read.value();
    }
    // Variant 0 means the icon as it is. Otherwise outVariant receives the variant GetVariant
    // reports, which need not be the one asked for.
    if (variant != 0 && icon) {
        int16_t got = 0;
        icon = icon.GetVariant(variant, got);
        if (outVariant) *outVariant = got;
    }
    return icon;
}

QOImage* TRENode::CreateImageFromIconRef(uint32_t size) const {
    return Icon(size).CreateQOImage();
}

// A nil node counts as fetched, since there is nothing to wait for.
bool TRENode::IconIsFetched() const {
    if (!fNodeRef) return true;
    if (TCustomNode* custom = CustomNode()) return custom->IconIsFetched();
    return NodeIconIsFetched(fNodeRef);
}

// Gates GetPVIcon. The answer is false only when the setting is off, the node lacks the
// icon-services bit, it has at least one decoration, and it is either no container or a
// package-backed folder.
bool TRENode::UsesPVIcon() const {
    if (IconServicesImagesEnabled()) return true;
    if (NodeIsAll(kNodeUsesIconServices) || PVIconDecorationsForNode(*this).empty()) return true;
    return NodeIs(kNodeIsPackageBackedFolder | kNodeIsContainer) == kNodeIsContainer;
}

// Picks a base icon, from a type code for shared and cloud library folders or else from the node's
// property, then adds decorations. Null sends IconImage on to its icon-reference fallback; custom
// nodes take that way too.
PVIcon* TRENode::GetPVIcon(bool withDecorations) const {
    if (!UsesPVIcon() || CustomNode()) return nullptr;
    // A search result stands for its original; search results are not built, so the node
    // stands for itself.
    const TRENode& n = *this;
    const bool resolved = false;

    PVIcon* icon = nullptr;
    // Inside the Trash the type-code icons are skipped, so a shared folder there shows the icon
    // from its property.
    if (n.IsContainer() && !n.IsInsideTrash()) {
        if (IsTopLevelSharedFolder(n, resolved))
            icon = CreatePVIconForTypeCode('gfld');
        else if (NodeIsAll(kNodeIsCloudLibrary))
            icon = CreatePVIconForTypeCode('fldr');
    }
    std::vector<PVIconDecoration*> decorations;
    // Owns the decorations that the vector above holds as bare pointers. It must live until
    // iconWithOnlyDecorations has run, because the badge list itself is gone when its loop ends.
    std::vector<TQORef<PVIconDecoration>> held;
    if (!icon) {
        rstd::optional_err<TQORef<QOObject>> object =
            PropertyAsQOObject(kNodePropertyIconServicesIcon, nullptr, 0);
        icon = object.error == 0 ? qo_cast<PVIcon>(object.value().get()) : nullptr;
        if (!icon) return nullptr;
        // The object is held by the read's result: keep it for the autoreleased answer.
        icon->retain()->autorelease();
        // Embossing belongs to this path only: an icon made from a type code gets none. It does
        // not depend on withDecorations.
        if (IsContainer() && IsSLItem(true)) {
            if (TQORef<PVIconDecoration> emboss = PrimaryPVIconFolderEmbossingForNode(*this)) {
                decorations.push_back(emboss.get());
                held.push_back(std::move(emboss));
            }
        }
    }
    if (withDecorations) {
        for (TQORef<PVIconDecoration>& badge : PVIconDecorationsForNode(*this)) {
            decorations.push_back(badge.get());
            held.push_back(std::move(badge));
        }
    }
    // With nothing to add, the icon keeps its own decorations untouched. Otherwise the set is
    // replaced, so the icon's own must be appended or they would be lost: an emboss, two badges
    // and one own decoration give four, in that order.
    if (decorations.empty()) return icon;
    // The icon's own decorations come after the node's.
    for (const auto& own : icon->decorations())
        decorations.push_back(own.get());
    return icon->iconWithOnlyDecorations(decorations);
}

QOImage* TRENode::ImageForPVIconAndSpec(PVIcon* icon, const IconImageSpec& spec) const {
    // The callback keeps its own handle: the image maker may call it after this node is gone.
    TRENode node(*this);
    TIconImageCallback redraw = [node]() { node.UpdateIconInViews(); };
    return ImageForPVIcon(icon, uint32_t(spec.size), spec.scale, spec.darkBackground != 0,
                          spec.isTemplate != 0, std::move(redraw), URL().get(), false);
}

// Each source that yields no image falls through to the next: storlink container, data sibling,
// custom node, icon-services icon, and last the sidebar image or the icon reference.
QOImage* TRENode::IconImage(uint32_t size, double scale, bool darkBackground, bool sidebar,
                            bool withDecorations) const {
    if (!UseSLItems() && IsStorlinkDomainRoot(*this)) {
        TRENode container = StorlinkContainerNode(*this);
        // A domain root without a container node gets the generic folder image.
        QOImage* image = container ? container.CreateImageFromIconRef(size) : ImageFromCreatorType('fldr');
        if (image) return Sized(image, size);
    }
    if (TRENode sibling = DataSiblingForIcon(*this)) {
        StPVIconFetcherHelper allow;
        if (QOImage* image = sibling.IconImage(size, scale, darkBackground, sidebar, withDecorations))
            return image;
    }
    if (TCustomNode* custom = CustomNode()) {
        // The reference is dropped at the end of this block, so the image is retained and
        // autoreleased to outlive it.
        if (TQORef<QOImage> image = custom->IconImage(size, scale, darkBackground))
            return static_cast<QOImage*>(image.get()->retain()->autorelease());
    }
    if (PVIcon* icon = GetPVIcon(withDecorations)) {
        const IconImageSpec spec{double(size), scale, uint8_t(darkBackground), uint8_t(sidebar)};
        if (QOImage* image = ImageForPVIconAndSpec(icon, spec)) return image;
    }
    // A sidebar request does not fall back to the icon reference: when SidebarImage finds nothing,
    // the answer is null.
    return Sized(sidebar ? SidebarImage(size, false) : CreateImageFromIconRef(size), size);
}

QOImage* TRENode::SidebarImage(uint32_t size, bool flag) const {
    // A nil node has to leave here, because AppSpecificCloudDocuments may be nil as well and the
    // comparison below could then match.
    if (!fNodeRef) return nullptr;
    if (*this == TRENodeFactory::AppSpecificCloudDocuments() || TRENodeFactory::IsOnMySolenAppLibraryNode(*this))
        return ImageWithGSSymbolID(GSSymbolID(kSidebarFallbackSymbol));
    if (TCustomNode* custom = CustomNode()) {
        if (TQORef<QOImage> image = custom->SidebarImage(size, flag)) {
            image->setTemplate(true);
            return static_cast<QOImage*>(image.get()->retain()->autorelease());
        }
    }
    if (NodeIsAll(kNodeIsSharedNetwork)) return SidebarImageForIdentifier('SDB4', flag);
    const TRENode n = IsParentlessWritableVirtual(*this) ? TRENodeFactory::RecentsSearch() : *this;
    if (SidebarNodeServices::IsNimbraSidebarEntry(n)) return SidebarImageForIdentifier('SD29', flag);
    // Ordinary entries go through this block, which always returns. Storlink entries and SL items
    // continue below it, where the last resort is a fixed symbol instead of null.
    if (!SidebarNodeServices::IsStorlinkSidebarEntry(n) && !n.IsSLItem(true)) {
        // Only an alias that is already resolved gives a target. Otherwise the folder tests are
        // skipped and the entry's own symbol or sidebar icon is used.
        const TRENode target = n.GetAliasTargetIfResolved().first;
        if (target && target.IsContainer()) {
            // Returns even when the container has no symbol, so the later tests are not tried.
            if (TRENode container = StorlinkContainerNode(target)) return ImageAsSymbol(container, false);
            if (IsTopLevelSharedFolder(target, false)) return SidebarImageForIdentifier('SD31', flag);
            if (IsStorlinkDesktop(target)) return SidebarImageForIdentifier('SDB7', flag);
            if (IsStorlinkDocuments(target)) return SidebarImageForIdentifier('SD13', flag);
            if (TQORef<QOImage> image = SidebarNodeServices::SidebarIconForFolder(target))
                return static_cast<QOImage*>(image.get()->retain()->autorelease());
        }
        if (QOImage* symbol = ImageAsSymbol(n, false)) return symbol;
        rstd::optional_err<TIconRef> icon = n.PropertyAsIconRef(kNodePropertySidebarIcon, nullptr, 0);
        return icon.error == 0 ? SidebarVariantImageFromIcon(icon.value(), flag) : nullptr;
    }
    TRENode target = n.GetAliasTargetIfResolved().first;
    // Unlike the block above, an entry without a resolved target is tested itself.
    if (!target) target = n;
    if (IsStorlinkDesktop(target)) return SidebarImageForIdentifier('SDB7', flag);
    if (IsStorlinkDocuments(target)) return SidebarImageForIdentifier('SD13', flag);
    // The container may be nil; ImageAsSymbol answers null for it and the fixed symbol follows.
    if (QOImage* symbol = ImageAsSymbol(StorlinkContainerNode(target), false)) return symbol;
    return ImageWithGSSymbolID(GSSymbolID(kSidebarFallbackSymbol));
}

// Tries the identity locator table first ("x-rovan:Trash" is one entry), then the node's symbol
// property, then a symbol derived from the URL unless noFallback is set. A table symbol whose
// image can't be made also moves on.
QOImage* TRENode::ImageAsSymbol(const TRENode& node, bool noFallback) {
    if (!node) return nullptr;
    TQORef<QOURL> raw = node.RawURL();
    if (raw) {
        const int32_t id = TRENodeFactory::SymbolForIdentityURL(TString(raw->absoluteString()));
        if (id != -1)
            if (QOImage* image = ImageWithGSSymbolID(GSSymbolID(id))) return image;
    }
    PXSymbol* symbol = nullptr;
    // Keeps the object alive while symbol, a bare pointer into it, is used below.
    rstd::optional_err<TQORef<QOObject>> object = node.PropertyAsQOObject(kNodePropertySymbol, nullptr, 0);
    if (object.error == 0) symbol = qo_cast<PXSymbol>(object.value().get());
    if (!symbol && !noFallback && raw) symbol = NodeSymbolForURL(raw.get());
    return symbol ? ImageFromPXSymbol(symbol) : nullptr;
}

TString TRENode::SystemIconDecorationString() const {
    PVIcon* icon = GetPVIcon(true);
    if (!icon) return TString();
    // The first match in list order decides, and the node's badges precede the icon's own
    // decorations. Other decoration types are passed over.
    for (const auto& decoration : icon->decorations()) {
        const std::string& type = decoration->imageType();
        if (type == kPVIconDecorationTypeLocked) return LocalizedStringOrKey(KFSTR("AXNODE1"));
        if (type == kPVIconDecorationTypeDropFolder) return LocalizedStringOrKey(KFSTR("AXNODE2"));
    }
    return TString();
}

bool TRENode::HasCustomIcon() const {
    if (!fNodeRef) return false;
    if (TCustomNode* custom = CustomNode()) return custom->HasCustomIcon();
    // For a volume the question goes to its data volume when there is one, else to the volume
    // itself.
    TRENode answering = *this;
    if (IsVolume()) {
        if (GetVolume() == TRENodeFactory::StartupDisk()) {
            if (TRENode data = TRENodeFactory::StartupDataVolume()) answering = data;
        } else if (TRENode sibling = VolumeGroupSiblingWithRole(64)) {
            answering = sibling;
        }
    }
    return NodeHasCustomIcon(answering.GetNodeRef());
}

OSStatus TRENode::RemoveCustomIcon() const {
    if (TCustomNode* custom = CustomNode()) return custom->RemoveCustomIcon();
    if (!fNodeRef) return kNodeInvalidNodeErr;
    TAutoRef<NodeRequestRef> request(NodeCreateNewRequest());
    // Writing a null icon reference to the icon property is what removes the custom icon.
    return NodeSetPropertyAsIconRef(fNodeRef, kNodePropertyIcon, nullptr, request.get(), 0);
}

// The event goes to the parent as a change of its child, or to the node itself when it has no
// physical parent. ImageForPVIconAndSpec uses this as its redraw callback.
void TRENode::UpdateIconInViews() const {
    if (!fNodeRef) return;
    if (TRENode parent = GetPhysicalParent())
        TNodeEventHandler::SendNodeEvent(
            TNodeEvent(parent, *this, kNodeEventChildChanged, kNodePropertyIcon));
    else
        TNodeEventHandler::SendNodeEvent(TNodeEvent(*this, *this, kNodeEventChanged, kNodePropertyIcon));
}
