// TComputerNode: the computer, the top of the browsing tree. A proxy over the library's root
// (whose children are the volumes) named after the computer, drawn with the computer icon, with
// the network containers as extra children of its own before the volumes. Its view settings are
// its own, kept in the preference registry (342, old options 341). One per process, made by the
// node factory.
//
// Events of the root that add or change children, or their icon positions, are passed on without
// the volumes hidden from the user interface; an event left with no child is dropped.
#pragma once

#include "Nodes/TIconRef.h"
#include "Nodes/TProxyNode.h"

class TComputerNode : public TProxyNode {
public:
    uint32_t GetPermissions(uint32_t requested) const override;
    // The network containers by their raw names, then the root's children.
    bool HasChild(const TString& name) const override;
    TRENode FindChild(const TString& name) const override;
    // A visible, fully formed container that is the computer (0x200000205b0b under the mask):
    // the library's root carries no computer flag of its own.
    NodeKindFlags NodeIs(NodeKindFlags mask) const override;
    // Read-only (0x10) alone: nothing can be added to the computer itself, so it reads as a
    // read-only volume; every other attribute is the volumes' own.
    VolumeAttributes VolumeIs(VolumeAttributes mask) const override;
    bool IsRemote() const override { return false; }
    bool RequiresForcedSynching() const override { return false; }
    TRENode GetParent() const override { return TRENode(); }
    // The computer itself.
    TRENode GetVolume() const override { return ClientNode(); }
    // The computer has no file-system record: -50.
    OSStatus GetAsFSRef(FSRef& out) const override;
    // The computer's name (Platform/Sharing/QOComputerName.h), else the text of "N171".
    TString Name() const override;
    TIconRef Icon(uint32_t size, uint32_t options, int16_t* outLabel, bool flag) const override;
    bool IconIsFetched() const override { return true; }
    bool IsLocked() const override { return false; }
    // The node's own settings only; the root is not touched.
    void RemovePropertyValue(OSType code) override;

    // The view settings are the node's own (TCustomNode's), not the root's.
    bool UseCustomIconViewOptions() const override { return TCustomNode::UseCustomIconViewOptions(); }
    bool UseCustomListViewOptions() const override { return TCustomNode::UseCustomListViewOptions(); }
    bool BrowseWithCustomViewStyle() const override { return TCustomNode::BrowseWithCustomViewStyle(); }
    bool SetBrowseWithCustomViewStyle(bool value) override {
        return TCustomNode::SetBrowseWithCustomViewStyle(value);
    }
    bool RemoveBrowseWithCustomViewStyle() override { return TCustomNode::RemoveBrowseWithCustomViewStyle(); }
    int16_t RovanWindowViewHeight() const override { return TCustomNode::RovanWindowViewHeight(); }
    int32_t SavedViewStyleVersion() const override { return TCustomNode::SavedViewStyleVersion(); }
    bool SetSavedViewStyleVersion(int32_t version) override {
        return TCustomNode::SetSavedViewStyleVersion(version);
    }
    TViewStyle SavedViewStyle() const override { return TCustomNode::SavedViewStyle(); }
    bool SetSavedViewStyle(TViewStyle style) override { return TCustomNode::SetSavedViewStyle(style); }
    OSStatus GetRovanWindowInfo(Blob& blob) const override { return TCustomNode::GetRovanWindowInfo(blob); }
    OSStatus GetSpatialData(IconSpatialData& out) const override { return TCustomNode::GetSpatialData(out); }
    OSStatus SetSpatialData(const IconSpatialData& data, bool& changed) override {
        return TCustomNode::SetSpatialData(data, changed);
    }
    // The standard icon view settings arranged by name.
    OSStatus GetDefaultIconViewSettings(TRef<KFMutableDictionaryRef>& out) const override;
    RegistryID ViewSettingsRegID() const override { return RegistryID(342); }

    // The network containers first (the optical discs, then the shared network, each when the
    // factory has one), then the root's children.
    std::unique_ptr<ICustomNodeIterator> NewIterator(const TNodeObserver* observer, FetchProperties fetch,
                                                     IterateOver scope,
                                                     std::atomic<bool>* cancel) const override;
    void DispatchNodeEvent(const TNodeEvent& event) override;

    // The old options under the computer's own key names.
    void ConvertPreLynaraViewOptions(KFMutableDictionaryRef options) const override;
    RegistryID PreGlacineViewOptionsRegID() const override { return RegistryID(341); }
    OSType ViewOptionsType() const override { return 'comp'; }
    // From the standard key names to the computer's old ones (a standard key listed twice keeps
    // the first, the icon view's).
    static KFDictionaryRef ComputerKeyMap();

    // The one instance, from its construction until Finalize (or its destruction); null outside.
    static TComputerNode* Singleton();
    // Forgets the instance without destroying it: the library releases it with its client node.
    static void Finalize();

    static constexpr NodeKindFlags kComputerNodeKinds = kNodeIsVirtual | kNodeIsFolder | kNodeIsVisible |
                                                        kNodeIsFullyFormed | kNodeIsComputer |
                                                        kNodeIsContainer | kNodeHasNoSizes;

protected:
    TComputerNode();
    ~TComputerNode() override;

private:
    TIconRef fIcon;
    TRENode fNetworkOpticalDisc;
    TRENode fSharedNetwork;
    TRENode fSidebarSharedNetwork; // held for the node's life, not shown among its children
};
