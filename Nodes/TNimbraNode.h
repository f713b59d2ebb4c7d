// TNimbraNode: the cloud drive's one top-level folder. A proxy over the live cloud documents
// folder (TRENodeFactory::LiveVaultine) that lists the cloud libraries of the libraries container
// (TRENodeFactory::LiveVaultineRepositoryContainer) before the folder's own children, reports the
// summed size of the cloud roots (the mobile-documents folder, then Desktop and Documents when
// they are kept in the cloud), and announces a change of a library's resolved target as a change
// of the library. While the account says the drive's content is not shown, a TNimbraPlaceHolder
// (an empty folder of the same name with the cloud icon) stands in its place; a root made earlier
// stays alive and observed meanwhile, and the placeholder stays for the process.
//
// Threads and locks: events arrive on the main thread; the lookups and NewIterator run on any
// thread (NewIterator may wait, off the main thread, until the library listing is complete).
// sNimbraNodeMutex guards the two singletons, their making and tear-down, and is taken before the
// libraries lock (never the opposite). The libraries lock (not recursive) guards the library state
// and is held around the library observer's registrations, which never deliver an event; events
// are forwarded after it is released.
#pragma once

#include "Nodes/TEmptyCustomNode.h"
#include "Nodes/TNodeObserver.h"
#include "Nodes/TProxyNode.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"

#include <map>
#include <memory>
#include <mutex>

class TNimbraNode : public TProxyNode {
public:
    // The observer of the cloud roots and of the library targets: hands its events to the root.
    // It keeps its registrations when an observed node is deleted.
    class TLibraryObserver : public TNodeObserver {
    public:
        void NodeAdded(const TRENode& parent, const TRENode& child) override;
        void NodeChanged(const TRENode& parent, const TRENode& child, unsigned int property) override;
        void NodeDeleted(const TRENode& parent, const TRENode& child) override;
        void NodeOpenSyncCompleted(const TRENode& node) override;

    protected:
        TLibraryObserver(TMakeSharedSteps& steps, TNimbraNode* node);

    private:
        TNimbraNode* fNimbraNode; // the owner
    };

    // -- Class operations (any thread).
    // The node to show for the cloud drive: the root (made on first use, over the live cloud
    // documents folder) while the drive's content is shown, else the placeholder; nil when the
    // content is shown but there is no cloud documents folder (nothing is kept; a later call
    // tries again).
    static TRENode LiveNimbraNode();
    // Whether the node is the live root's client node or the placeholder's; false for nil.
    static bool IsLiveNimbraNode(const TRENode& node);
    // Whether the node's custom node is a cloud drive top (the root or the placeholder); in
    // file-provider mode also the provider's cloud root.
    static bool IsAnNimbraDriveNode(const TRENode& node);
    // A copy of the live root's libraries; empty without a root.
    static TRENodeVector TheOriginalNimbraLibraries();
    // The text of "NE85.2" in the main string table; the key itself without an entry.
    static TString NimbraName();
    // The live node that a node of a backup stands for: the node itself.
    static TRENode MapLiveNodeWithBackupNode(const TRENode& node) { return node; }
    // Tears the root down and lets its client node go (the last process-wide teardown); a second
    // call does nothing.
    static void Finalize();

    // -- Answers (everything else is the proxy's for the cloud documents folder).
    TRENodeVector NimbraLibraries() const;
    void NodeAdded(const TRENode& parent, const TRENode& child) override;
    void NodeChanged(const TRENode& parent, const TRENode& child, unsigned int property) override;
    void NodeDeleted(const TRENode& parent, const TRENode& child) override;
    void NodeOpenSyncCompleted(const TRENode& node) override;
    // The folder's permissions for the mask, within 0xffeddc04.
    uint32_t GetPermissions(uint32_t requested) const override;
    // Nil: the cloud drive is a top-level item.
    TRENode GetParent() const override { return TRENode(); }
    TString Name() const override { return NimbraName(); }
    // The sum over the roots; 0 without roots, -1 as soon as one root's size is unknown.
    int64_t GetPhysicalSizeAsync() const override;
    int64_t GetLogicalSizeAsync() const override;
    // 8 when a dragged node is a cloud library container; otherwise the proxy's answer.
    int16_t DropAction(const TDropOperation& drop, int16_t modifiers) const override;
    // Kept with the root's own view settings (the proxy would answer -8051).
    OSStatus GetExtendedListViewSettings(OSType code, TRef<KFMutableDictionaryRef>& out) const override;
    OSStatus SetExtendedListViewSettings(OSType code, KFDictionaryRef dictionary) override;
    // "NimbraViewSettings".
    RegistryID ViewSettingsRegID() const override { return RegistryID(340); }
    bool IsNimbraTop() const override { return true; }
    TRENode CloudLibrariesContainer() const override;
    // The libraries, then the folder's children. Asked off the main thread with a cancel flag and
    // no observer, it waits (polling every 50 ms) until the library listing is complete; no
    // iterator when the flag is set meanwhile.
    std::unique_ptr<ICustomNodeIterator> NewIterator(const TNodeObserver* observer, FetchProperties fetch,
                                                     IterateOver scope,
                                                     std::atomic<bool>* cancel) const override;
    // A change of the libraries container itself is handled here and not forwarded.
    void DispatchNodeEvent(const TNodeEvent& event) override;
    void NodeAboutToBeDeleted() override;

protected:
    explicit TNimbraNode(const TRENode& folder);
    ~TNimbraNode() override;

private:
    // Whether the roots changed; new roots are observed before old ones are let go.
    bool UpdateNimbraRoots();
    void PopulateLibraries(bool announce);
    // With the libraries lock held.
    void AddLibrary(const TRENode& library);
    void LibraryAdded(const TRENode& library);
    void LibraryDeleted(const TRENode& library);
    // With sNimbraNodeMutex held.
    void TearDown();

    mutable std::mutex fLibrariesLock;
    TRENode fLibrariesContainer;                // guarded by fLibrariesLock
    std::map<TRENode, TRENode> fLibraryTargets; // library -> what it resolves to; guarded
    TRENodeVector fLibraries;                   // in listing order; guarded
    bool fLibrariesComplete = false;            // guarded
    bool fTornDown = false;                     // under sNimbraNodeMutex
    std::shared_ptr<TLibraryObserver> fLibraryObserver;
    TRENodeVector fRoots; // main thread (and the constructor)

    static TNimbraNode* sNimbraNode;
    // The root's client node (holding it holds the root); never destroyed, so that it is not let
    // go after the library at the process's exit.
    static TRENode* const sNimbraClientNode;
};

// The stand-in for the cloud drive while its content is not shown: no children, no drops.
class TNimbraPlaceHolder : public TEmptyCustomNode {
public:
    uint32_t GetPermissions(uint32_t requested) const override { return requested & 0x7fed0c00u; }
    // The empty node's kinds without 0x8000000.
    NodeKindFlags NodeIs(NodeKindFlags mask) const override;
    // The named image "QONimbraLocation", whatever is asked.
    TQORef<QOImage> IconImage(uint32_t size, double scale, bool flag) const override;
    int16_t DropAction(const TDropOperation& drop, int16_t modifiers) const override;
    bool IsNimbraTop() const override { return true; }

protected:
    TNimbraPlaceHolder() = default;
};
