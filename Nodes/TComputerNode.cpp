/*
 * Puts the computer at the top of the browsing tree as a proxy over the library's root, answering
 * questions of name, icon, kind and permission itself. The constructor publishes the instance in
 * an atomic pointer that Singleton reads and that Finalize or the destructor clears. Two network
 * containers are mixed in by three methods that must agree: HasChild, FindChild and NewIterator.
 * Events from the root pass through DispatchNodeEvent, which strips hidden volumes before the
 * proxy sees them, and old view options are renamed through ComputerKeyMap.
 */
#include "Nodes/TComputerNode.h"

#include "Nodes/ICustomNodeViewSettings.h"
#include "Nodes/TNodeEvent.h"
#include "Nodes/TNodeIterator.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Graphics/IconRef.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Sharing/QOComputerName.h"
#include "Shared/TBaseFormatter.h"

#include <atomic>

namespace {

std::atomic<TComputerNode*> sComputerNode{nullptr};

constexpr uint32_t kComputerPermissions = 0x7fef0f80;

// Current key -> old key, in the order the old options are read.
constexpr const char* kComputerKeyPairs[][2] = {
    {"WindowBounds", "ComputerWindowBounds"},
    {"ViewHeight", "ComputerViewHeight"},
    {"ViewStyle", "ComputerViewStyle"},
    {"ToolbarVisible", "ComputerToolbarVisible"},
    {"ScrollPosition", "ComputerIconViewScrollPosition"},
    {"ScrollPosition", "ComputerListViewScrollPosition"},
    {"IconSize", "ComputerIconViewIconSize"},
    {"FontSize", "ComputerIconViewTextSize"},
    {"ArrangeBy", "ComputerIconViewArrangeBy"},
    {"PropertiesLocation", "ComputerIconViewPropertiesLocation"},
    {"ViewMoreInfo", "ComputerIconViewMoreInfo"},
    {"GridOffsetX", "ComputerIconViewGridOffsetX"},
    {"GridOffsetY", "ComputerIconViewGridOffsetY"},
    {"ShowPreviewIcon", "ComputerIconViewShowIconPreview"},
    {"GridSpacing", "ComputerTrashIconViewGridSpacing"},
    {"ColumnFlags", "ComputerListViewColumnFlags"},
    {"SortColumn", "ComputerListViewSortColumn"},
    {"ColumnCount", "ComputerListViewColumnCount"},
    {"Columns", "ComputerListViewColumns"},
    {"IconSize", "ComputerListViewIconSize"},
    {"FontSize", "ComputerListViewTextSize"},
    {"ColumnPropertyID", "ComputerListViewColumnID"},
    {"ColumnWidth", "ComputerListViewColumnWidth"},
    {"ColumnSortOrder", "ComputerListViewColumnSortOrder"},
    {"ColumnVisible", "ComputerListViewColumnVisible"},
    {"BackgroundType", "ComputerBackgroundType"},
    {"BackgroundColor", "ComputerBackgroundColor"},
    {"BackgroundPictureAlias", "ComputerBackgroundPicture"},
    {"BackgroundFlags", "ComputerBackgroundFlags"},
    {"UseCustomViewOptions", "ComputerUseCustomIconViewOptions"},
    {"UseCustomViewOptions", "ComputerUseCustomListViewOptions"},
};

// A null container matches no name, so a network node that the factory did not supply drops out of
// the lookups.
bool HasRawName(const TRENode& node, const TString& name) {
    return node && node.RawName() == name;
}

} // namespace

TComputerNode::TComputerNode()
    : TProxyNode(TRENodeFactory::TolvaneRoot()), fIcon(kIconRefSystemDomain, kIconRefSystemCreator, 'root') {
    ObserverAdaptorForObserving().SetClearObserversOnNodeDeleted(false);
    sComputerNode.store(this);
    fNetworkOpticalDisc = TRENodeFactory::NetworkOpticalDisc();
    fSharedNetwork = TRENodeFactory::SharedNetwork();
    fSidebarSharedNetwork = TRENodeFactory::SidebarSharedNetwork();
}

TComputerNode::~TComputerNode() {
    // An instance destroyed before Finalize leaves no dangling singleton behind.
    TComputerNode* self = this;
    // The exchange succeeds when the pointer still holds this object; if Finalize ran and a newer
    // instance stored itself, the newer pointer stays. The local copy is needed because a failed
    // exchange writes the value it found into its first argument.
    sComputerNode.compare_exchange_strong(self, nullptr);
}

TComputerNode* TComputerNode::Singleton() {
    return sComputerNode.load();
}

void TComputerNode::Finalize() {
    sComputerNode.store(nullptr);
}

uint32_t TComputerNode::GetPermissions(uint32_t requested) const {
    // A fixed mask, independent of the root: a request of 0xff gives 0x80.
    return requested & kComputerPermissions;
}

bool TComputerNode::HasChild(const TString& name) const {
    // The containers are tried before the proxy, as in FindChild, so the two methods agree on a
    // name; fSidebarSharedNetwork is left out of both.
    if (HasRawName(fNetworkOpticalDisc, name) || HasRawName(fSharedNetwork, name)) return true;
    return TProxyNode::HasChild(name);
}

TRENode TComputerNode::FindChild(const TString& name) const {
    if (HasRawName(fNetworkOpticalDisc, name)) return fNetworkOpticalDisc;
    if (HasRawName(fSharedNetwork, name)) return fSharedNetwork;
    return TProxyNode::FindChild(name);
}

NodeKindFlags TComputerNode::NodeIs(NodeKindFlags mask) const {
    return mask & kComputerNodeKinds;
}

VolumeAttributes TComputerNode::VolumeIs(VolumeAttributes mask) const {
    return mask & kVolumeIsReadOnly;
}

OSStatus TComputerNode::GetAsFSRef(FSRef& out) const {
    out = FSRef();
    return kNodeParamErr;
}

TString TComputerNode::Name() const {
    const std::string name = QOComputerName::computerName();
    if (!name.empty()) return TString(name.c_str());
    return LocalizedStringOrKey(KFSTR("N171"));
}

TIconRef TComputerNode::Icon(uint32_t, uint32_t, int16_t* outLabel, bool) const {
    if (outLabel) *outLabel = 0;
    return fIcon;
}

void TComputerNode::RemovePropertyValue(OSType code) {
    // Naming TCustomNode skips the proxy's version, while the settings edited are still those
    // under this class's ViewSettingsRegID.
    TCustomNode::RemovePropertyValue(code);
}

OSStatus TComputerNode::GetDefaultIconViewSettings(TRef<KFMutableDictionaryRef>& out) const {
    const OSStatus status = TCustomNode::GetDefaultIconViewSettings(out);
    const ICustomNodeViewSettings* settings = ICustomNodeViewSettings::Registered();
    // The dictionary is the caller's deep copy, so adding arrangeBy does not alter the shared
    // standard settings. It is null when no settings object is registered, and then there is
    // nothing to arrange.
    if (out)
        if (KFStringRef arrangeBy = settings ? settings->SortIdentifier('dnam', 'dnam') : nullptr)
            KFDictionarySetValue(out.get(), KFSTR("arrangeBy"), arrangeBy);
    return status;
}

std::unique_ptr<ICustomNodeIterator> TComputerNode::NewIterator(const TNodeObserver* observer,
                                                                FetchProperties fetch, IterateOver scope,
                                                                std::atomic<bool>* cancel) const {
    TRENodeVector extras;
    if (fNetworkOpticalDisc) extras.push_back(fNetworkOpticalDisc);
    if (fSharedNetwork) extras.push_back(fSharedNetwork);
    if (observer)
        return std::make_unique<TNodeWithExtraChildrenIterator>(GetSource(), extras, scope, true, *observer);
    return std::make_unique<TNodeWithExtraChildrenIterator>(GetSource(), extras, fetch, scope, true, cancel);
}

void TComputerNode::DispatchNodeEvent(const TNodeEvent& event) {
    const NodeEventKind kind = event.Kind();
    const bool filtered = kind == kNodeEventChildAdded || kind == kNodeEventChildChanged ||
                          kind == kNodeEventSpatialDataChanged;
    // Filtering applies to children directly under the root; other kinds of event, deletions
    // included, go to the proxy untouched.
    if (!filtered || event.Parent() != GetSource()) {
        TProxyNode::DispatchNodeEvent(event);
        return;
    }
    TRENodeVector shown;
    for (const TRENode& child : event.Children())
        if (!child.IsVolume() || child.IsVolumeUIVisible()) shown.push_back(child);
    if (shown.empty()) return;
    // With nothing removed the original event is passed on as it is. Three children with one
    // hidden volume leave two, and 2 against 3 leads to a copy of the event with the same parent
    // and the shorter list.
    if (shown.size() == event.Children().size()) {
        TProxyNode::DispatchNodeEvent(event);
        return;
    }
    TProxyNode::DispatchNodeEvent(TNodeEvent(event, event.Parent(), shown));
}

KFDictionaryRef TComputerNode::ComputerKeyMap() {
    static KFDictionaryRef const sMap = [] {
        KFMutableDictionaryRef map = KFDictionaryCreateMutable(0);
        for (const auto& pair : kComputerKeyPairs) {
            TString current(pair[0]), old(pair[1]);
            // IconSize shows why the check matters: ComputerIconViewIconSize is entered first, so
            // the later ComputerListViewIconSize finds the key taken and is skipped. Reordering
            // kComputerKeyPairs would change which old key wins.
            if (!KFDictionaryGetValue(map, current.StringRef()))
                KFDictionarySetValue(map, current.StringRef(), old.StringRef());
        }
        return KFDictionaryRef(map); // kept for the process
    }();
    return sMap;
}

void TComputerNode::ConvertPreLynaraViewOptions(KFMutableDictionaryRef options) const {
    // The class's own map goes to the shared converter; PreGlacineViewOptions calls this on a
    // private copy of the stored options.
    TCustomNode::ConvertPreLynaraViewOptions(options, ComputerKeyMap());
}
