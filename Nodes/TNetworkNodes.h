// The network's nodes: custom nodes over the containers the node layer keeps (the shared network
// 'ntwk', the sidebar's network list 'ntsb', the network optical discs 'ntod', the published
// folders 'pubf') and over their children (servers and neighbourhoods, share points, published
// folders). Each container makes one custom node per library child (CreateChild); share points
// are aliases bound to their mount's root by the resolver.
//
// Threads: as TVirtualNode (events on the main thread; answers from workers too).
#pragma once

#include "Nodes/TProxyNode.h"
#include "Nodes/TVirtualNode.h"

// The shared network: servers and neighbourhoods as shared servers, anything else as share points.
class TSharedNetworkNode : public TVirtualNode {
public:
    uint32_t GetPermissions(uint32_t requested) const override;
    TRENode GetParent() const override;
    OSStatus GetDefaultIconViewSettings(TRef<KFMutableDictionaryRef>& out) const override;
    OSStatus GetDefaultListViewSettings(TRef<KFMutableDictionaryRef>& out) const override;
    RegistryID ViewSettingsRegID() const override { return RegistryID(337); }
    RegistryID PreGlacineViewOptionsRegID() const override { return RegistryID(336); }
    bool DefaultUseCustomIconViewOptions() const override { return true; }
    bool DefaultUseCustomListViewOptions() const override { return true; }
    std::pair<TRENode, TCustomNode*> CreateChild(const TRENode& child) const override;
    VolumeAttributes VirtualVolumeIs(VolumeAttributes mask) const override;

protected:
    explicit TSharedNetworkNode(const TRENode& node) : TVirtualNode(node) {}
};

// The sidebar's network list: rebuilt on every addition and on changes of what it shows.
class TSharedNetworkSidebarNode : public TVirtualNode {
public:
    void NodeAdded(const TRENode& parent, const TRENode& child) override;
    void NodeChanged(const TRENode& parent, const TRENode& node, unsigned int property) override;
    uint32_t GetPermissions(uint32_t requested) const override;
    TRENode GetParent() const override { return TRENode(); }
    TQORef<QOImage> SidebarImage(uint32_t size, bool selected) const override;
    KFMutableDictionaryRef ViewSettingsDictionary() const override;
    std::pair<TRENode, TCustomNode*> CreateChild(const TRENode& child) const override;
    VolumeAttributes VirtualVolumeIs(VolumeAttributes mask) const override;

protected:
    explicit TSharedNetworkSidebarNode(const TRENode& node) : TVirtualNode(node) {}
};

// Discs shared by other computers.
class TODNetworkNode : public TVirtualNode {
public:
    uint32_t GetPermissions(uint32_t requested) const override;
    // The computer's children that are remote optical-disc sharing volumes, in order.
    TRENodeVector GetNodesToEject() const override;
    TRENode GetParent() const override;
    KFMutableDictionaryRef ViewSettingsDictionary() const override;
    std::pair<TRENode, TCustomNode*> CreateChild(const TRENode& child) const override;
    VolumeAttributes VirtualVolumeIs(VolumeAttributes mask) const override;

protected:
    explicit TODNetworkNode(const TRENode& node) : TVirtualNode(node) {}
};

// One server or neighbourhood.
class TSharedServerNode : public TVirtualNode {
public:
    // NodeDisconnectShare of a shared server (with a new request): the library's status; -50 and
    // nothing done for any other node.
    static OSStatus Disconnect(const TRENode& node);

    uint32_t GetPermissions(uint32_t requested) const override;
    OSStatus EjectSync() override;
    rstd::optional_err<TString> PropertyAsString(OSType code) const override;
    OSStatus GetPropertyAsInt32(OSType code, int32_t& out) const override;
    KFMutableDictionaryRef ViewSettingsDictionary() const override;
    std::pair<TRENode, TCustomNode*> CreateChild(const TRENode& child) const override;
    VolumeAttributes VirtualVolumeIs(VolumeAttributes mask) const override;

protected:
    explicit TSharedServerNode(const TRENode& node) : TVirtualNode(node) {}
};

// One share point, bound to its mount's root.
class TSharePointNode : public TVirtualNode {
public:
    // A proxy over one item listed for the share point.
    class TSharePointChildNode : public TProxyNode {
    protected:
        explicit TSharePointChildNode(const TRENode& source) : TProxyNode(source) {}
    };

    uint32_t GetPermissions(uint32_t requested) const override;
    OSStatus EjectSync() override;
    // Drop-action code 2 while unbound, else 0.
    int16_t DropAction(const TDropOperation& drop, int16_t modifiers) const override;
    OSStatus GetPropertyAsInt32(OSType code, int32_t& out) const override;
    KFMutableDictionaryRef ViewSettingsDictionary() const override;
    std::pair<TRENode, TCustomNode*> CreateChild(const TRENode& child) const override;
    VolumeAttributes VirtualVolumeIs(VolumeAttributes mask) const override;

protected:
    explicit TSharePointNode(const TRENode& node) : TVirtualNode(node) {}
};

// The folders this computer shares.
class TPublishedFoldersNode : public TVirtualNode {
public:
    // One published folder; its children are plain proxies.
    class TPublishedFolderNode : public TVirtualNode {
    public:
        std::pair<TRENode, TCustomNode*> CreateChild(const TRENode& child) const override;
        VolumeAttributes VirtualVolumeIs(VolumeAttributes mask) const override { return mask & 0x1b8321; }

    protected:
        explicit TPublishedFolderNode(const TRENode& node) : TVirtualNode(node) {}
    };

    std::pair<TRENode, TCustomNode*> CreateChild(const TRENode& child) const override;
    VolumeAttributes VirtualVolumeIs(VolumeAttributes) const override { return 0; }

protected:
    explicit TPublishedFoldersNode(const TRENode& node) : TVirtualNode(node) {}
};

namespace TNetworkNodes {
// The custom node over the library's special folder ('ntwk', 'ntsb', 'ntod', 'pubf'), made on first
// use and kept for the process; nil when the library has none ('ntod' on Linux).
TRENode Container(OSType code);
// Tests: counts the kind-flag reads of the share volume rule.
int ShareVolumeKindReadsForTesting();
} // namespace TNetworkNodes
