// TApplicationsNode and TUtilitiesNode: the one Applications folder that merges the applications
// folders of the system domain and of the local domain (and an extra folder named by a
// preference), and inside it the one Utilities folder that merges their "Utilities" folders. The
// merged Utilities node takes the place of the real ones among the Applications children. Both are
// process-wide singletons, made on first request and let go by TApplicationsNode::Finalize.
//
// On this platform the applications are not split between a read-only system folder and a local
// one: the system domain has no applications folder (the empty path), and the local one is the
// folder of desktop entries, "applications" under the first folder of $XDG_DATA_DIRS. Without a
// system folder holding "Utilities" there is no Applications node, and the node factory hands out
// the real folders.
//
// Locks: sAppsClientNodeLock guards the Applications singleton and is held while it is made;
// sUtilNodeLock likewise for the Utilities singleton. The Utilities node may be made under the
// Applications node's children lock (its population on "AggQueue"), so the order is: that children
// lock, then sUtilNodeLock; nothing takes them the other way round. Neither singleton lock is
// re-entered from an event: registration never delivers.
#pragma once

#include "Nodes/TAggregateNode.h"
#include "Shared/TString.h"

#include <optional>
#include <utility>

class TUtilitiesNode;

class TApplicationsNode : public TAggregateNode {
public:
    // The applications folder of the system domain: empty here. Looked up once, on first call.
    static TString LiveSystemPath();
    // The applications folder of the local domain (not created). Looked up once, on first call.
    static TString LiveDevicePath();
    // Tests: replaces the system domain's path, or the local domain's (the empty text gives the
    // platform's back).
    static void SetLiveSystemPathForTesting(const TString& path);
    static void SetLiveDevicePathForTesting(const TString& path);

    // The system-domain and local-domain folders, when both exist, differ and the system one has
    // a child "Utilities"; otherwise empty.
    static std::optional<std::pair<TRENode, TRENode>> GetSystemAndDeviceApplicationsNodes();
    // The singleton, made on the first call that finds the two folders; null without them.
    static TApplicationsNode* ApplicationsNode();
    static bool IsApplicationsNode(const TRENode& node);
    // Lets both singletons go (the last process-wide teardown); takes no lock.
    static void Finalize();

    // The Utilities node, made on first call; null when it cannot be made.
    TUtilitiesNode* GetUtilitiesNode() const;

    // The startup disk.
    TRENode GetParent() const override;
    // The primary (local-domain) folder's name.
    TString Name() const override;
    // Every source, then, for the singleton, a blocking population.
    void BlockingSync(bool flag) override;
    // An addition, deletion or change of a real Utilities folder reaches the observers as the
    // same happening to the merged Utilities node.
    void DispatchNodeEvent(const TNodeEvent& event) override;
    // The merged Utilities node.
    TRENodeVector PreloadNodes() const override;
    // Hides the real Utilities folders.
    TRENode SubstituteNode(const TRENode& parent, const TRENode& child, bool fromBuild) const override;

protected:
    using TAggregateNode::TAggregateNode;

private:
    // Holding the client node keeps the Utilities node alive; guarded by sUtilNodeLock.
    mutable TRENode fUtilitiesClientNode;
    mutable TUtilitiesNode* fUtilitiesNode = nullptr;
};

class TUtilitiesNode : public TAggregateNode {
public:
    // The singleton, made through the Applications node; null without one.
    static TUtilitiesNode* UtilitiesNode();
    static bool IsUtilitiesNode(const TRENode& node);

    // The Applications node's client node.
    TRENode GetParent() const override;
    // The primary folder's name (the local domain's Utilities, else the system domain's).
    TString Name() const override;
    void BlockingSync(bool flag) override;

protected:
    TUtilitiesNode(const TRENodeVector& sources, const TRENode& primaryFolder,
                   const TApplicationsNode* parent)
        : TAggregateNode(sources, primaryFolder), fParent(parent) {}

private:
    const TApplicationsNode* fParent;
};
