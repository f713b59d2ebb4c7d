// The volumes container ('vols'): the computer and the shown volumes of the layer's mount table,
// left out by category as the registry's favourite-volumes and network-browser lists say, and
// followed live (the mount table through the event source, the lists through their change
// announcement).
#include "Platform/NodeServices/NSSidebarContainers.h"
#include "Platform/NodeServices/NSSidebarStores.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Types/KRSharedFileList.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

namespace ns {

namespace {

constexpr OSType kEjectingCode = 'aumt';
const char* const kComputerKey = "x-rovan:Computer";

bool HasPrefix(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// The key of an item for a node: the containers' own key of a file.
std::string KeyOfNode(NodeRef node) {
    const std::string path = node ? AbsolutePath(node) : std::string();
    return path.empty() ? std::string() : FileURIOfPath(path);
}

bool ListSays(KRSharedFileListRef list, QOString* key) {
    KFTypeRef value = KRSharedFileListCopyProperty(list, key);
    const bool on = value == kKFBooleanTrue;
    KFRelease(value);
    return on;
}

class VolumesStore final : public SidebarBackingStore {
public:
    void Attach(NodeRef container) override {
        {
            std::lock_guard lock(fLock);
            fContainer = container;
            if (!fVolumes) fVolumes = KRSharedFileListCreate(kKRSharedFileListFavoriteVolumes);
            if (!fNetwork) fNetwork = KRSharedFileListCreate(kKRSharedFileListNetworkBrowser);
        }
        // Either list's change (this process's write, or another process's) shows or hides whole
        // categories. (A container attached again, after tests scripted it, keeps the observers.)
        static std::once_flag sObserving;
        std::call_once(sObserving, [this] {
            for (QOString* list : {kKRSharedFileListFavoriteVolumes, kKRSharedFileListNetworkBrowser})
                QONotificationCenter::defaultCenter()->addObserverForName_object_usingBlock(
                    kKRSharedFileListDidChangeNotification, list, [this] { Refresh(); });
        });
        Refresh();
        SetSidebarPopulated(container);
    }

    // A test scripts the container: nothing here touches it until it is attached again.
    void Detach() override {
        std::lock_guard lock(fLock);
        fContainer = nullptr;
    }

    OSStatus WillApply(SidebarRequest& request) override {
        if (request.kind == SidebarRequest::kAdd && request.addition.key.empty() && request.addition.target)
            request.addition.key = KeyOfNode(request.addition.target);
        // The key of an item removed, while it is still listed.
        if (request.kind == SidebarRequest::kRemove) {
            const std::string key = KeyOfItem(request.item);
            std::lock_guard lock(fLock);
            fRemoving[request.item] = key;
        }
        return kNodeNoErr;
    }

    // The requests are kept for the process: what they change stays over later readings of the
    // mount table and of the lists.
    void DidApply(const SidebarRequest& request, OSStatus status) override {
        bool hideComputer = false;
        std::string key;
        if (request.kind != SidebarRequest::kRemove && status == kNodeNoErr) key = KeyOfItem(request.item);
        {
            std::lock_guard lock(fLock);
            if (request.kind == SidebarRequest::kRemove) {
                key = fRemoving[request.item];
                fRemoving.erase(request.item);
            }
            // A request the container refused changed nothing.
            if (status != kNodeNoErr) return;
            switch (request.kind) {
            case SidebarRequest::kSetProperty:
                if (!key.empty()) fValues[key][request.code] = request.value;
                break;
            case SidebarRequest::kRemove:
                if (key == kComputerKey) {
                    hideComputer = true;
                } else if (!key.empty()) {
                    fRemoved.insert(key);
                    ForgetAddedLocked(key);
                }
                break;
            case SidebarRequest::kAdd:
                if (!request.addition.key.empty()) {
                    fRemoved.erase(request.addition.key);
                    if (!IsListedKeyLocked(request.addition.key)) {
                        fAdded.push_back(request.addition);
                        CopyNodeRef(fAdded.back().target);
                    }
                }
                break;
            case SidebarRequest::kMove:
                break;
            }
        }
        if (request.kind == SidebarRequest::kMove || request.kind == SidebarRequest::kAdd) KeepOrder();
        // The computer removed is the computer hidden, as the favourite volumes keep it (showing it
        // again brings it back).
        if (hideComputer)
            KRSharedFileListSetProperty(fVolumes, kKRSharedFileListVolumesComputerVisible, kKFBooleanFalse);
    }

    void Refresh() {
        fRefresh.Run([this] { ApplyOnce(); });
    }

    // The container as the mount table and the lists have it now.
    void ApplyOnce() {
        std::vector<SidebarItemSpec> items;
        std::vector<NodeRef> targets;
        NodeRef container;
        {
            std::lock_guard lock(fLock);
            container = fContainer;
            if (container) items = ItemsLocked(targets);
        }
        if (container) {
            ReplaceSidebarItems(container, items);
            MarkComputer(container);
        }
        for (NodeRef n : targets)
            DisposeNode(n);
    }

    void Reset() {
        {
            std::lock_guard lock(fLock);
            fRemoved.clear();
            fEjecting.clear();
            fValues.clear();
            while (!fAdded.empty())
                ForgetAddedLocked(fAdded.back().key);
            fOrder.clear();
        }
        Refresh();
    }

    bool Eject(const std::string& mountPoint, const std::function<void()>& during) {
        NodeRef root = CopyNodeForPath(mountPoint, false, nullptr);
        const std::string key = root ? KeyOfNode(root) : std::string();
        DisposeNode(root);
        {
            std::lock_guard lock(fLock);
            if (key.empty() || !fListed.count(key)) return false;
            fEjecting.insert(key);
        }
        Refresh();
        if (during) during();
        {
            std::lock_guard lock(fLock);
            fEjecting.erase(key);
        }
        Refresh();
        return true;
    }

private:
    std::string KeyOfItem(NodeRef item) {
        if (!item) return {};
        for (const SidebarItemSnapshot& s : SidebarItems(fContainer))
            if (s.item == item) return s.key;
        return {};
    }

    bool IsListedKeyLocked(const std::string& key) const { return fListed.count(key) != 0; }

    // An item added by a request is gone (its target's reference let go).
    void ForgetAddedLocked(const std::string& key) {
        for (auto it = fAdded.begin(); it != fAdded.end();) {
            if (it->key != key) {
                ++it;
                continue;
            }
            DisposeNode(it->target);
            it = fAdded.erase(it);
        }
    }

    // The container's order as requests left it.
    void KeepOrder() {
        std::vector<std::string> order;
        for (const SidebarItemSnapshot& s : SidebarItems(fContainer))
            order.push_back(s.key);
        std::lock_guard lock(fLock);
        fOrder = std::move(order);
    }

    bool CategoryShownLocked(OSType category) const {
        switch (category) {
        case 'SDB2':
            return ListSays(fVolumes, kKRSharedFileListVolumesShowHardDrives);
        case 'SD10':
            return ListSays(fVolumes, kKRSharedFileListVolumesShowRemovableVolumes);
        case 'SDB6':
            return ListSays(fVolumes, kKRSharedFileListVolumesShowEjectableVolumes);
        case 'SDB5':
            return ListSays(fNetwork, kGSBrowserPreferencesConnectedEnabled);
        default:
            return true;
        }
    }

    // The items as the mount table and the lists have them now, in order. `targets` gets the
    // references the specs borrow.
    std::vector<SidebarItemSpec> ItemsLocked(std::vector<NodeRef>& targets) {
        std::vector<SidebarItemSpec> items;
        fListed.clear();
        auto add = [&](SidebarItemSpec spec) {
            if (fRemoved.count(spec.key)) return;
            auto values = fValues.find(spec.key);
            if (values != fValues.end())
                for (const auto& [code, value] : values->second)
                    spec.values.emplace_back(code, value);
            fListed.insert(spec.key);
            items.push_back(std::move(spec));
        };
        if (ListSays(fVolumes, kKRSharedFileListVolumesComputerVisible)) {
            SidebarItemSpec computer;
            computer.key = kComputerKey;
            computer.target = Root();
            add(std::move(computer));
        }
        std::set<std::string> mounted;
        for (const Volume& v : ListedVolumes()) {
            NodeRef root = CopyNodeForPath(v.mountPoint, false, nullptr);
            if (!root) continue;
            targets.push_back(root);
            SidebarItemSpec spec;
            spec.key = KeyOfNode(root);
            spec.target = root;
            if (spec.key.empty()) continue;
            mounted.insert(spec.key);
            if (!CategoryShownLocked(SidebarVolumeCategory(v))) continue;
            // Dimmed while it is ejected.
            spec.values.emplace_back(kEjectingCode, Value::Bool(fEjecting.count(spec.key) != 0));
            add(std::move(spec));
        }
        // A volume removed from the container comes back when it is mounted again.
        std::erase_if(fRemoved, [&](const std::string& key) {
            return !mounted.count(key) &&
                   std::none_of(fAdded.begin(), fAdded.end(),
                                [&](const SidebarItemSpec& a) { return a.key == key; });
        });
        for (const SidebarItemSpec& added : fAdded)
            if (!fListed.count(added.key)) add(added);
        if (fOrder.empty()) return items;
        // Items the requests placed keep their places; the others follow in their own order.
        std::vector<SidebarItemSpec> ordered;
        std::vector<bool> taken(items.size(), false);
        for (const std::string& key : fOrder)
            for (size_t i = 0; i < items.size(); ++i)
                if (!taken[i] && items[i].key == key) {
                    taken[i] = true;
                    ordered.push_back(items[i]);
                }
        for (size_t i = 0; i < items.size(); ++i)
            if (!taken[i]) ordered.push_back(items[i]);
        return ordered;
    }

    // The computer's item is a computer (kind 0x4000), as the node model finds it.
    void MarkComputer(NodeRef container) {
        for (const SidebarItemSnapshot& s : SidebarItems(container))
            if (s.key == kComputerKey) MarkVirtualNodeKind(s.item, kNodeIsComputer);
    }

    std::mutex fLock; // a leaf lock: nothing is called while it is held but the lists' reads
    NodeRef fContainer = nullptr;
    KRSharedFileListRef fVolumes = nullptr; // kept for the process
    KRSharedFileListRef fNetwork = nullptr; // kept for the process
    RefreshLoop fRefresh;
    std::set<std::string> fListed, fRemoved, fEjecting;
    std::map<std::string, std::map<OSType, Value>> fValues;
    std::vector<SidebarItemSpec> fAdded;
    std::vector<std::string> fOrder;
    std::map<NodeRef, std::string> fRemoving; // the items of removals under way
};

VolumesStore& TheVolumesStore() {
    static VolumesStore* const sStore = new VolumesStore;
    return *sStore;
}

const bool kVolumesStoreRegistered =
    (SetSidebarBackingStore(kNodeSpecialFolderVolumes, &TheVolumesStore()), true);

} // namespace

OSType SidebarVolumeCategory(const Volume& v) {
    if (!(v.attributes & kVolumeIsLocal)) return 'SDB5';
    const bool optical = HasPrefix(v.source, "/dev/sr") || HasPrefix(v.source, "/dev/cdrom") ||
                         v.fsType == "iso9660" || v.fsType == "udf";
    if (optical || (v.attributes & kVolumeIsDiskImage)) return 'SDB6';
    if (v.ejectable) return 'SD10';
    return 'SDB2';
}

// Under the node's stripe lock, as the kind reads expect.
void MarkVirtualNodeKind(NodeRef node, NodeKindFlags flag) {
    if (!node || node->fType != NodeType::kVirtual) return;
    std::lock_guard lock(StripeLock(node));
    if (VirtualState* v = FindVirtualState(node)) v->flags |= flag;
}

void ResetVolumesForTesting() {
    TheVolumesStore().Reset();
}

void SidebarVolumesChanged() {
    TheVolumesStore().Refresh();
}

bool RunEjectForTesting(const std::string& mountPoint, const std::function<void()>& during) {
    return TheVolumesStore().Eject(mountPoint, during);
}

} // namespace ns
