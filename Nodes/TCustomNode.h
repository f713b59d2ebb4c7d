// TCustomNode: the base of the nodes the program makes itself (proxies, virtual nodes, the
// computer, saved searches, placeholders, ...). A custom node owns a client node of the library
// (a virtual node made for it, or one its subclass hands it) and attaches itself to it, so that
// the client node travels through the program as an ordinary TRENode: every TRENode query asks
// TCustomNode::Find first and lets the attached object answer through its virtual operations.
//
// Ownership: the object's own handle on its client node does not count. MakeInstance returns a
// handle that takes over the construction's reference, so the library's count on the client node
// counts only handles held outside the object. When the last of them goes, the library calls
// ReleaseCustomNodeCallback on the disposing thread: NodeAboutToBeDeleted runs there at once and
// the object is destroyed on the main thread (never while the application is exiting).
//
// Observers register with the custom node (the observer layer routes StartObservingNode here);
// the node watches its source through its own observer adaptor and forwards the events, with the
// source translated to the client node, to its observers on the main thread.
#pragma once

#include "Nodes/ICustomNodeIterator.h"
#include "Nodes/TAliasResolutionCallback.h"
#include "Nodes/TNodeObserver.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QODate.h"
#include "Shared/TViewStyle.h"
#include "Shared/UDefaults.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <utility>

class TDropOperation;
class TNodeEvent;
class TRENodePropertyList;
template <class Observer, class Owner> class TEnableObserverAdaptor;

class TCustomNode : public TNodeObserverProtocol {
public:
    using TObserverAdaptor = TEnableObserverAdaptor<TNodeObserver, TCustomNode>;
    using RegistryID = UDefaults::RegistryID;
    // Observer identity -> (the observer, its registrations).
    using ObserverMap =
        std::map<const TNodeObserver*, std::pair<std::weak_ptr<TNodeObserver>, TObserverStats>>;

    // -- Creation and lookup.

    // Makes a T through a private subclass that supplies TypeInfoName, and answers a handle on
    // its client node (which takes over the construction's reference) and the object.
    template <class T, class... Args> static std::pair<TRENode, T*> MakeInstance(Args&&... args);
    // The object attached to the node; null for a plain node and for the nil node.
    static TCustomNode* Find(const TRENode& node);
    // Find, then a checked downcast; null when nothing is attached or the object is not a T.
    template <class T> static T* FindWithType(const TRENode& node) { return dynamic_cast<T*>(Find(node)); }
    // A new virtual node of the library for a custom node to attach to (nil when none is made).
    static TRENode CreateClientNode();

    // Installed in the library by TRENode::Initialize: called, on the disposing thread, when the
    // library lets go of a client node that carries a custom node.
    static void ReleaseCustomNodeCallback(NodeRef node, void* customNode);
    // Called by TRENode::Finalize; does nothing.
    static void Finalize();

    // Set once when the host application terminates; never cleared.
    static std::atomic<bool> sApplicationIsExiting;

    // The key names subclasses use in their maps of old view-option keys.
    static KFStringRef keyUseCustomViewOptions();
    static KFStringRef keyScrollPosition();
    static KFStringRef keyWindowBounds();
    static KFStringRef keyViewStyle();
    static KFStringRef keyToolbarVisible();
    static KFStringRef keyViewHeight();
    static KFStringRef keyColumnCount();

    ~TCustomNode() override;

    // The library node this object is attached to (a new handle on it).
    TRENode ClientNode() const { return TRENode(fClientNode, true); }

    // -- Events from the source node, through the adaptor. The base does nothing, except that
    // NodeGoingAway tells every observer that this node is going away.
    void NodeAdded(const TRENode& parent, const TRENode& child) override;
    void NodeChanged(const TRENode& parent, const TRENode& child, unsigned int property) override;
    void GroupDefinitionChanged(const TRENode& node) override;
    void NodeMoved(const TRENode& node) override;
    void NodeDeleted(const TRENode& parent, const TRENode& child) override;
    void NodeGoingAway(const TRENode& node) override;
    void VolumeMounted(const TRENode& volume) override;
    void VolumeEjected(const TRENode& volume) override;
    void AliasTargetChanged(const TRENode& alias) override;
    void NodeMDAttrChanged(const TRENode& node, KFDictionaryRef attributes, bool displayAttributes) override;
    void NodesGoingAway(const TRENodeVector& nodes) override;
    void AliasesTargetChanged(const TRENodeVector& aliases) override;
    void ChildrenSpatialDataChanged(const TRENode& node) override;
    void NodeOpenSyncStarted(const TRENode& node) override;
    void NodeOpenSyncCompleted(const TRENode& node) override;
    void NodeSyncCompleted(const TRENode& node) override;
    void NodeOpenChildListUpdated(const TRENode& node) override;
    void NodeQueryStopped(const TRENode& node) override;
    void NodeQueryRedefined(const TRENode& node) override;
    void NodeGlimraAttrSyncComplete(const TRENode& node) override;
    void DispatchSingleNodeEventDetails(const TNodeEvent& event) override;
    void DispatchMultiNodeEventDetails(const TNodeEvent& event) override;

    // -- What the node handle asks. Pure: what every concrete subclass supplies.
    virtual TRENode GetSource() const = 0;
    virtual TRENode FileOpNode() const;
    virtual TRENode NodeToMoveOrDelete() const { return FileOpNode(); }
    virtual bool IsValid() const;
    virtual uint32_t GetPermissions(uint32_t requested) const;
    virtual bool HasChild(const TString& name) const;
    virtual TRENode FindChild(const TString& name) const = 0;
    // The kind flags and volume attributes of GetSource() under the mask; 0 for a nil source.
    virtual NodeKindFlags NodeIs(NodeKindFlags mask) const;
    virtual VolumeAttributes VolumeIs(VolumeAttributes mask) const;
    virtual bool IsDimmed() const;
    virtual bool IsRemovableMedia() const { return false; }
    virtual bool IsRemote() const { return false; }
    virtual bool RequiresForcedSynching() const { return false; }
    virtual OSStatus EjectSync() { return kNodeNoErr; }
    virtual TRENodeVector GetNodesToEject() const;
    virtual TRENode GetParent() const = 0;
    virtual TRENode GetParentForObjSpec() const { return GetParent(); }
    virtual OSType GetType() const { return 'fldr'; }
    virtual OSType GetCreator() const;
    virtual uint16_t GetRovanFlags() const { return 0; }
    virtual TRENode GetVolume() const = 0;
    virtual OSStatus GetAsMEDesc(MEDesc& out, uint32_t type) const;
    virtual OSStatus GetAsFSRef(FSRef& out) const;
    virtual TQORef<QOURL> URL() const { return {}; }
    virtual TQORef<QOURL> IdentityURL() const { return {}; }
    virtual TString Name() const = 0;
    virtual TString GetTypeIdentifier() const { return TString(); }
    virtual TString GetKindString() const { return TString(); }
    virtual int64_t GetPhysicalSizeAsync() const { return -1; }
    virtual int64_t GetLogicalSizeAsync() const { return -1; }
    virtual int64_t ChildrenCount(IterateOver scope) const;
    virtual int64_t GetDeepVisibleItemCount() const { return -1; }
    virtual rstd::optional_err<uint64_t> GetCapacity() const { return {0, kNodeParamErr}; }
    virtual rstd::optional_err<uint64_t> GetFreeSpace() const { return {0, kNodeParamErr}; }
    // No date (null).
    virtual TQORef<QODate> GetLastUsedDate() const;
    virtual TQORef<QODate> GetCreationDate() const;
    virtual TQORef<QODate> GetModificationDate() const;
    virtual TIconRef Icon(uint32_t size, uint32_t options, int16_t* outLabel, bool flag) const = 0;
    // No image (null).
    virtual TQORef<QOImage> IconImage(uint32_t size, double scale, bool flag) const;
    virtual TQORef<QOImage> SidebarImage(uint32_t size, bool flag) const;
    virtual bool IconIsFetched() const = 0;
    virtual bool HasCustomIcon() const { return false; }
    virtual OSStatus SetCustomIcon(const TIconRef& icon);
    virtual OSStatus RemoveCustomIcon() { return kNodeNoErr; }
    virtual bool IsLocked() const { return false; }
    virtual bool IsExtensionHidden() const { return false; }
    virtual OSStatus SetExtensionHidden(bool hidden);
    virtual NodeNameSyntaxHint GetNameSyntaxHint() const;
    virtual OSStatus CreateContainer(const TString& name, const TRENodePropertyList& properties,
                                     TRENode& out);
    // Drags and drops onto the node. The base makes no clipping (out nil, -8058), accepts no
    // drag and has no drop action (0); receiving a drag only tells the drag that its drop was
    // received, and answers 6 (a drop onto the node that is not carried out).
    virtual OSStatus CreateClippingOrURL(TDropOperation& drop, void* data, TRENode& out);
    virtual bool AcceptsDrag(const TDropOperation& drop) const;
    virtual int16_t DropAction(const TDropOperation& drop, int16_t modifiers) const;
    virtual OSStatus ReceiveDrag(TDropOperation& drop, std::shared_ptr<ISpawnOrigin> origin, bool onItem);
    // A custom node is not an alias: it resolves to its client node at once, and a callback is
    // not called.
    virtual OSStatus GetResolvedNode(TRENode& out, bool allowUserInteraction,
                                     TAliasResolutionCallback&& callback = {}) const;
    virtual TRENode FollowAliasChain(bool allowUserInteraction, TAliasResolutionCallback&& callback) const;
    // Opening a custom node opens nothing; 0.
    virtual OSStatus Open(std::shared_ptr<ISpawnOrigin> origin);

    // -- Typed properties and view settings: the codes a custom node keeps itself, in its view
    // settings dictionary. Unknown codes answer -8051.
    virtual rstd::optional_err<TString> PropertyAsString(OSType code) const;
    virtual OSStatus SetPropertyAsString(OSType code, const TString& value);
    virtual rstd::optional_err<bool> PropertyAsBool(OSType code) const;
    virtual OSStatus SetPropertyAsBool(OSType code, bool value);
    virtual OSStatus GetPropertyAsInt16(OSType code, int16_t& out) const;
    virtual OSStatus SetPropertyAsInt16(OSType code, int16_t value);
    virtual OSStatus GetPropertyAsInt32(OSType code, int32_t& out) const;
    virtual OSStatus SetPropertyAsInt32(OSType code, int32_t value);
    virtual OSStatus GetPropertyAsOSType(OSType code, uint32_t& out) const;
    virtual OSStatus SetPropertyAsOSType(OSType code, uint32_t value);
    virtual OSStatus GetPropertyAsData(OSType code, Blob& blob) const;
    virtual OSStatus SetPropertyAsData(OSType code, const Blob& blob);
    virtual OSStatus GetPropertyAsArray(OSType code, TRef<KFArrayRef>& out, bool withoutRequest) const;
    virtual OSStatus SetPropertyAsArray(OSType code, KFArrayRef array);
    virtual OSStatus GetPropertyAsDictionary(OSType code, TRef<KFMutableDictionaryRef>& out) const;
    virtual OSStatus SetPropertyAsDictionary(OSType code, KFDictionaryRef dictionary);
    virtual void RemovePropertyValue(OSType code);

    virtual bool UseCustomIconViewOptions() const;
    virtual bool UseCustomListViewOptions() const;
    virtual bool BrowseWithCustomViewStyle() const;
    virtual bool SetBrowseWithCustomViewStyle(bool value);
    virtual bool RemoveBrowseWithCustomViewStyle();
    virtual int16_t RovanWindowViewHeight() const;
    virtual int32_t SavedViewStyleVersion() const;
    virtual bool SetSavedViewStyleVersion(int32_t version);
    virtual TViewStyle SavedViewStyle() const;
    virtual bool SetSavedViewStyle(TViewStyle style);
    virtual uint32_t GroupedBy() const;
    virtual bool SetGroupedBy(uint32_t groupBy);
    virtual OSStatus GetRovanWindowInfo(Blob& blob) const;
    virtual OSStatus GetSpatialData(IconSpatialData& out) const;
    virtual OSStatus SetSpatialData(const IconSpatialData& data, bool& changed);
    virtual OSStatus GetDefaultIconViewSettings(TRef<KFMutableDictionaryRef>& out) const;
    virtual OSStatus GetIconViewSettings(TRef<KFMutableDictionaryRef>& out) const;
    virtual OSStatus GetDefaultListViewSettings(TRef<KFMutableDictionaryRef>& out) const;
    virtual OSStatus GetExtendedListViewSettings(OSType code, TRef<KFMutableDictionaryRef>& out) const;
    virtual OSStatus SetExtendedListViewSettings(OSType code, KFDictionaryRef dictionary);
    virtual RegistryID ViewSettingsRegID() const { return RegistryID(-1); }

    virtual void ForwardGroupDefinitionChanged();
    virtual void Sync();
    virtual void BlockingSync(bool flag);
    virtual void Refresh() { Sync(); }
    virtual bool IsNimbraTop() const { return false; }
    virtual TRENode CloudLibrariesContainer() const { return TRENode(); }
    // The iterator over this node's children.
    virtual std::unique_ptr<ICustomNodeIterator> NewIterator(const TNodeObserver* observer,
                                                             FetchProperties fetch, IterateOver scope,
                                                             std::atomic<bool>* cancel) const = 0;

    // -- Observation and forwarding, as the node observers and the event layer call them.
    virtual OSStatus StartObserving(TNodeObserver& observer, NodeNotificationOptions options);
    virtual void StopObserving(TNodeObserver& observer, NodeNotificationOptions options);
    // Events from the source node, and those subclasses hand in.
    virtual void DispatchNodeEvent(const TNodeEvent& event);
    virtual bool ForwardDispatch() const { return true; }
    // Called on the disposing thread when the library lets go of the client node.
    virtual void NodeAboutToBeDeleted() {}
    virtual bool IsObservedBy(const TNodeObserver& observer) const;
    // Delivers the event to the observers on the main thread (posted from other threads).
    virtual void ForwardNodeEvent(const TNodeEvent& event);
    // The subclass's own name; supplied by MakeInstance.
    virtual TString TypeInfoName() const = 0;
    // Rewrites the old-format view options of this class in place (the base does nothing).
    virtual void ConvertPreLynaraViewOptions(KFMutableDictionaryRef options) const;
    // The shared conversion the overrides call, with their map from the standard key names
    // (the key constants above) to their own old key names.
    static void ConvertPreLynaraViewOptions(KFMutableDictionaryRef options, KFDictionaryRef keyMap);
    virtual RegistryID PreGlacineViewOptionsRegID() const { return RegistryID(-1); }
    virtual OSType ViewOptionsType() const { return 'dflt'; }
    virtual bool DefaultUseCustomIconViewOptions() const { return false; }
    virtual bool DefaultUseCustomListViewOptions() const { return false; }
    virtual TViewStyle DefaultViewStyle() const { return 0; }
    // The settings dictionary, loaded on first use (the cached object itself).
    virtual KFMutableDictionaryRef ViewSettingsDictionary() const;
    virtual void SetViewSettingsDictionary(KFDictionaryRef dictionary) const;
    virtual TRENode ResolveChildNode(const TRENode& child) const { return child; }

    // -- Not virtual.
    NodeNotificationOptions NotificationOptions() const;
    NodeNotificationOptions NotificationOptionsForObserver(const TNodeObserver& observer) const;
    // A copy of the observer map.
    ObserverMap Observers() const;
    // One event to one observer (posted from other threads).
    void ForwardNodeEvent(const std::shared_ptr<TNodeObserver>& observer, const TNodeEvent& event);
    // An event addressed to the client node, dispatched by an observer: through the adaptor to
    // DispatchNodeEvent.
    void ForwardDispatchNodeEvent(const TNodeEvent& event);
    bool NodeIsAll(NodeKindFlags mask) const { return NodeIs(mask) == mask; }
    bool NodeIsAny(NodeKindFlags mask) const { return NodeIs(mask) != 0; }
    bool VolumeIsAll(VolumeAttributes mask) const { return VolumeIs(mask) == mask; }
    bool VolumeIsAny(VolumeAttributes mask) const { return VolumeIs(mask) != 0; }
    // The observer through which this node watches its source (iterators register with it).
    const TNodeObserver& ObserverAdaptor() const;

    OSStatus GetListViewSettings(TRef<KFMutableDictionaryRef>& out) const;
    OSStatus GetWindowStateSettings(TRef<KFMutableDictionaryRef>& out) const;
    OSStatus SetIconViewSettings(KFDictionaryRef dictionary);
    OSStatus SetListViewSettings(KFDictionaryRef dictionary);
    OSStatus SetWindowStateSettings(KFDictionaryRef dictionary);
    bool RemoveSavedViewStyle();
    bool RemoveGroupedBy();
    bool RemoveIconViewSettings();
    bool RemoveListViewSettings();
    bool RemoveWindowStateSettings();
    // The old-format dictionary of this class, converted (read anew on every call; null when the
    // class has none).
    TRef<KFMutableDictionaryRef> PreGlacineViewOptions() const;
    void ResetViewSettings();

protected:
    // The common part only: attaches to nothing (the bool is a tag).
    explicit TCustomNode(bool);
    // Attaches to a new virtual client node.
    TCustomNode();
    // Attaches to the given node (one more reference).
    explicit TCustomNode(const TRENode& node);
    TCustomNode(const TCustomNode&) = delete;
    TCustomNode& operator=(const TCustomNode&) = delete;

    // The name of a MakeInstance enabler's type: the subclass named in it, else the raw name.
    static TString TypeInfoNameFromType(const std::type_info& type);
    // The recursive mutex that guards the observer map, for subclasses whose registrations must
    // stay together with their own steps (taken before any lock of the subclass).
    std::recursive_mutex& ObserverMapMutex() const { return fMutex; }
    // The observer adaptor, for subclasses that let it observe other nodes.
    TNodeObserver& ObserverAdaptorForObserving() const;

private:
    // Sends the property event (kind 2 for the client node with the code).
    void SendPropertyChanged(OSType code);
    // Stores a deep copy of the dictionary under the key and saves.
    void StoreDictionary(KFStringRef key, KFDictionaryRef dictionary);
    bool RemoveKey(KFStringRef key);
    OSStatus GetStoredOrConvertedSettings(KFStringRef key, KFStringRef oldKey, bool icon,
                                          TRef<KFMutableDictionaryRef>& out) const;

    mutable TRef<KFMutableDictionaryRef> fViewSettings;
    mutable std::recursive_mutex fMutex;
    ObserverMap fObservers;
    NodeRef fClientNode = nullptr; // not counted (see the top of the file)
    std::shared_ptr<TObserverAdaptor> fAdaptor;
    bool fOpenSyncInProgress = false;
};

template <class T, class... Args> std::pair<TRENode, T*> TCustomNode::MakeInstance(Args&&... args) {
    class MakeInstanceEnabler final : public T {
    public:
        explicit MakeInstanceEnabler(Args&&... a) : T(std::forward<Args>(a)...) {}
        TString TypeInfoName() const override { return TypeInfoNameFromType(typeid(*this)); }
    };
    T* object = new MakeInstanceEnabler(std::forward<Args>(args)...);
    // The handle adopts the construction's reference.
    return {TRENode(static_cast<TCustomNode*>(object)->fClientNode, false), object};
}
