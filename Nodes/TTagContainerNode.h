// TTagContainerNode: the one node of the process that stands for the list of all tags (the
// sidebar's item and the browser target it leads to). A proxy over the library's all-tags
// container, but with no children of its own (the browser shows its tags column instead), a
// localized name and the tags icon; it ignores every change event, and keeps its view settings in
// its own dictionary for the life of the process rather than as properties of the container.
//
// Singleton and Finalize take no lock: main thread.
#pragma once

#include "Nodes/TProxyNode.h"

class TTagContainerNode : public TProxyNode {
public:
    // The node, made on the first call (its client node is kept until Finalize).
    static TTagContainerNode* Singleton();
    // Whether the node exists and is the given node.
    static bool IsTagContainerNode(const TRENode& node);
    // Lets the node go (called at the last process-wide teardown).
    static void Finalize();

    // Its own client node: file operations never address the real container.
    TRENode FileOpNode() const override { return ClientNode(); }
    uint32_t GetPermissions(uint32_t requested) const override { return requested & 0x7fef0f80u; }
    bool HasChild(const TString& name) const override { return static_cast<bool>(FindChild(name)); }
    TRENode FindChild(const TString& name) const override;
    // Virtual, a folder, visible, fully formed and a container, as far as the mask asks.
    NodeKindFlags NodeIs(NodeKindFlags mask) const override { return mask & 0x20100b; }
    VolumeAttributes VolumeIs(VolumeAttributes mask) const override;
    bool IsRemote() const override { return false; }
    bool RequiresForcedSynching() const override { return false; }
    TRENode GetVolume() const override { return TRENode(); }
    // The text of "N188"; the key itself when the table lacks it.
    TString Name() const override;
    // The title-bar icon of all tags at 12 by 12 points.
    TQORef<QOImage> IconImage(uint32_t size, double scale, bool flag) const override;
    OSStatus GetPropertyAsInt16(OSType code, int16_t& out) const override;
    OSStatus GetPropertyAsInt32(OSType code, int32_t& out) const override;
    // Answers 0 and stores nothing.
    OSStatus SetPropertyAsDictionary(OSType code, KFDictionaryRef dictionary) override;
    // The base's removal only: nothing on the real container.
    void RemovePropertyValue(OSType code) override { TCustomNode::RemovePropertyValue(code); }

    // The custom node's own settings, not properties of the real container.
    bool UseCustomIconViewOptions() const override { return TCustomNode::UseCustomIconViewOptions(); }
    bool UseCustomListViewOptions() const override { return TCustomNode::UseCustomListViewOptions(); }
    bool BrowseWithCustomViewStyle() const override { return TCustomNode::BrowseWithCustomViewStyle(); }
    bool SetBrowseWithCustomViewStyle(bool value) override {
        return TCustomNode::SetBrowseWithCustomViewStyle(value);
    }
    bool RemoveBrowseWithCustomViewStyle() override { return TCustomNode::RemoveBrowseWithCustomViewStyle(); }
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

    // No children: an empty list, fully populated.
    std::unique_ptr<ICustomNodeIterator> NewIterator(const TNodeObserver* observer, FetchProperties fetch,
                                                     IterateOver scope,
                                                     std::atomic<bool>* cancel) const override;
    // Every event is ignored.
    void DispatchNodeEvent(const TNodeEvent& event) override;
    // "TagsViewSettings", where old-format view options are taken from.
    RegistryID PreGlacineViewOptionsRegID() const override { return RegistryID(343); }

protected:
    TTagContainerNode();
};
