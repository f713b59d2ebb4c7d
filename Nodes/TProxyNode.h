// TProxyNode: a custom node that stands in for one real node of the library, its source, and
// answers nearly every query by asking the source; subclasses (the computer, packages shown as
// folders, the tags container, ...) change a handful of answers.
//
// The registry: every proxy is listed under its source, in registration order, from the end of
// its construction until NodeAboutToBeDeleted, so that code holding a real node finds its proxy
// again (FindProxyWithType). gProxyNodeMutex guards it and is held for the map operation alone,
// with the atomic retain of the found proxy's client node; nothing is called out under it.
//
// A lookup may race the last release of a proxy's client node on another thread: the library
// runs the release callback once the count reached zero, and the proxy is unregistered only in
// that callback. A client node copied in between no longer carries its proxy, so a lookup checks
// the copy and skips such a proxy rather than hand out an object about to be destroyed.
//
// Typed properties: the view-settings codes go to the base (the node's own settings dictionary);
// what it does not answer (-8051) goes to the source. Writes go to the base and, unless the base
// handled them and the settings live in the preference registry (ViewSettingsRegID not -1), also
// to the source. A subclass whose ProxyNodeHandlesProperties is true sends them all to the source.
#pragma once

#include "Nodes/TCustomNode.h"

#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

class TProxyNode : public TCustomNode {
public:
    // The first proxy registered for the node whose class is T or derives from it (for
    // TCustomNode: the first at all), with its client node; (nil, null) for a nil node, a node
    // with no proxy, or none of that class.
    template <class T> static std::pair<TRENode, T*> FindProxyWithType(const TRENode& node);
    // Called at the last process-wide teardown; does nothing (the registry is never emptied).
    static void Finalize() {}

    ~TProxyNode() override;

    // -- Answers (in the base's order); those not listed keep the base's.
    TRENode GetSource() const final { return fSource; }
    bool IsValid() const override;
    uint32_t GetPermissions(uint32_t requested) const override;
    bool HasChild(const TString& name) const override;
    TRENode FindChild(const TString& name) const override;
    // The source's kind flags under the mask, with 0x1 (a proxy) added when the mask asks for it.
    NodeKindFlags NodeIs(NodeKindFlags mask) const override;
    bool IsDimmed() const override;
    bool IsRemovableMedia() const override;
    bool IsRemote() const override;
    bool RequiresForcedSynching() const override;
    OSStatus EjectSync() override;
    TRENodeVector GetNodesToEject() const override;
    TRENode GetParent() const override;
    // The source's alias target; the proxy's own client node when the source is no alias.
    TRENode FollowAliasChain(bool allowUserInteraction, TAliasResolutionCallback&& callback) const override;
    OSType GetType() const override;
    OSType GetCreator() const override;
    uint16_t GetRovanFlags() const override;
    TRENode GetVolume() const override;
    OSStatus GetAsMEDesc(MEDesc& out, uint32_t type) const override;
    OSStatus GetAsFSRef(FSRef& out) const override;
    TQORef<QOURL> URL() const override;
    TString Name() const override;
    TString GetTypeIdentifier() const override;
    TString GetKindString() const override;
    int64_t GetPhysicalSizeAsync() const override;
    int64_t GetLogicalSizeAsync() const override;
    int64_t GetDeepVisibleItemCount() const override;
    rstd::optional_err<uint64_t> GetCapacity() const override;
    rstd::optional_err<uint64_t> GetFreeSpace() const override;
    TQORef<QODate> GetLastUsedDate() const override;
    TQORef<QODate> GetCreationDate() const override;
    TQORef<QODate> GetModificationDate() const override;
    TIconRef Icon(uint32_t size, uint32_t options, int16_t* outLabel, bool flag) const override;
    // The source's image, which may be made synchronously on the main thread.
    TQORef<QOImage> IconImage(uint32_t size, double scale, bool flag) const override;
    bool IconIsFetched() const override;
    bool IsLocked() const override;
    bool IsExtensionHidden() const override;
    OSStatus SetExtensionHidden(bool hidden) override;
    NodeNameSyntaxHint GetNameSyntaxHint() const override;
    OSStatus CreateContainer(const TString& name, const TRENodePropertyList& properties,
                             TRENode& out) override;
    bool AcceptsDrag(const TDropOperation& drop) const override;
    int16_t DropAction(const TDropOperation& drop, int16_t modifiers) const override;
    OSStatus ReceiveDrag(TDropOperation& drop, std::shared_ptr<ISpawnOrigin> origin, bool onItem) override;
    // This node's FollowAliasChain; -8064 when that is nil.
    OSStatus GetResolvedNode(TRENode& out, bool allowUserInteraction,
                             TAliasResolutionCallback&& callback = {}) const override;

    rstd::optional_err<TString> PropertyAsString(OSType code) const override;
    OSStatus SetPropertyAsString(OSType code, const TString& value) override;
    rstd::optional_err<bool> PropertyAsBool(OSType code) const override;
    OSStatus SetPropertyAsBool(OSType code, bool value) override;
    OSStatus GetPropertyAsInt16(OSType code, int16_t& out) const override;
    OSStatus SetPropertyAsInt16(OSType code, int16_t value) override;
    OSStatus GetPropertyAsInt32(OSType code, int32_t& out) const override;
    OSStatus SetPropertyAsInt32(OSType code, int32_t value) override;
    OSStatus GetPropertyAsOSType(OSType code, uint32_t& out) const override;
    OSStatus SetPropertyAsOSType(OSType code, uint32_t value) override;
    OSStatus GetPropertyAsData(OSType code, Blob& blob) const override;
    OSStatus SetPropertyAsData(OSType code, const Blob& blob) override;
    OSStatus GetPropertyAsArray(OSType code, TRef<KFArrayRef>& out, bool withoutRequest) const override;
    OSStatus SetPropertyAsArray(OSType code, KFArrayRef array) override;
    OSStatus GetPropertyAsDictionary(OSType code, TRef<KFMutableDictionaryRef>& out) const override;
    OSStatus SetPropertyAsDictionary(OSType code, KFDictionaryRef dictionary) override;
    // The base's removal, then the source's.
    void RemovePropertyValue(OSType code) override;

    // The view settings the source keeps as properties ('ICVO', 'LSVO', 'bRsV', 'fwvh', 'vSrn',
    // 'vstl'), with the defaults when they cannot be read.
    bool UseCustomIconViewOptions() const override;
    bool UseCustomListViewOptions() const override;
    bool BrowseWithCustomViewStyle() const override;
    bool SetBrowseWithCustomViewStyle(bool value) override;
    bool RemoveBrowseWithCustomViewStyle() override;
    int16_t RovanWindowViewHeight() const override;
    int32_t SavedViewStyleVersion() const override;
    bool SetSavedViewStyleVersion(int32_t version) override;
    TViewStyle SavedViewStyle() const override;
    bool SetSavedViewStyle(TViewStyle style) override;
    // Unsupported (-8051; out values cleared).
    OSStatus GetRovanWindowInfo(Blob& blob) const override;
    OSStatus GetSpatialData(IconSpatialData& out) const override;
    OSStatus SetSpatialData(const IconSpatialData& data, bool& changed) override;
    OSStatus GetDefaultIconViewSettings(TRef<KFMutableDictionaryRef>& out) const override;
    OSStatus GetDefaultListViewSettings(TRef<KFMutableDictionaryRef>& out) const override;
    OSStatus GetExtendedListViewSettings(OSType code, TRef<KFMutableDictionaryRef>& out) const override;

    void Sync() override;
    void BlockingSync(bool flag) override;
    // The source's children.
    std::unique_ptr<ICustomNodeIterator> NewIterator(const TNodeObserver* observer, FetchProperties fetch,
                                                     IterateOver scope,
                                                     std::atomic<bool>* cancel) const override;
    // Unregisters, then the base's.
    void NodeAboutToBeDeleted() override;

    // Whether every typed property read and write goes straight to the source: no.
    virtual bool ProxyNodeHandlesProperties() const { return false; }

    // The registry: source -> its proxies in registration order (plain pointers, owning nothing).
    static std::unordered_map<TRENode, std::vector<TProxyNode*>> gProxyNodes;
    static std::mutex gProxyNodeMutex;

protected:
    explicit TProxyNode(const TRENode& source);

private:
    void Register();
    void Unregister();
    // Whether a write the base answered with `status` stays with the base.
    bool WriteStaysWithBase(OSStatus status) const;

    const TRENode fSource;
};

template <class T> std::pair<TRENode, T*> TProxyNode::FindProxyWithType(const TRENode& node) {
    if (!node) return {TRENode(), nullptr};
    std::vector<TRENode> dropped; // copies whose proxy is being released, given back unlocked
    std::lock_guard lock(gProxyNodeMutex);
    const auto entry = gProxyNodes.find(node);
    if (entry == gProxyNodes.end()) return {TRENode(), nullptr};
    for (TProxyNode* proxy : entry->second) {
        T* typed = dynamic_cast<T*>(proxy);
        if (!typed) continue;
        TRENode client = proxy->ClientNode();
        if (client && _NodeGetCustomNode(client.GetNodeRef()) == static_cast<TCustomNode*>(proxy))
            return {std::move(client), typed};
        dropped.push_back(std::move(client));
    }
    return {TRENode(), nullptr};
}
