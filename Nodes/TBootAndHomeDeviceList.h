// TBootAndHomeDeviceList: the volumes among the children of the library's root, by volume
// reference number, kept current by the root's additions, deletions and open synchronisations.
// TNullObserver: the one shared observer that handles no event, for registrations whose events
// nobody needs.
#pragma once

#include "Nodes/TNodeObserver.h"
#include "Nodes/TRENode.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class TBootAndHomeDeviceList : public TNodeObserver {
public:
    // Appends to `out` every volume, in the map's order (filling the map first when it is empty).
    void GetVolumeList(std::vector<TRENode>& out) const;
    // -32768 is the startup disk; otherwise the volume stored for the number (the map filled
    // first when it is empty and `fetch` is true), or the nil node.
    TRENode VolumeForVRefNum(int16_t vRefNum, bool fetch) const;
    // Whether a visible remote volume is mounted.
    bool RemoteVolumeMounted() const;
    void AboutToTearDown();

    void NodeAdded(const TRENode& parent, const TRENode& child) override;
    void NodeDeleted(const TRENode& parent, const TRENode& child) override;
    void NodeOpenSyncCompleted(const TRENode& node) override;

protected:
    // `root` and `startupDisk` are kept here, so the list never asks the node factory while it
    // holds its own mutex (the factory holds its mutex while it asks the list).
    TBootAndHomeDeviceList(TMakeSharedSteps& steps, const TRENode& root, const TRENode& startupDisk);

private:
    // The caller holds fMutex.
    void FetchChildren() const;

    TRENode fRoot;
    TRENode fStartupDisk;
    mutable std::unordered_map<int16_t, TRENode> fVolumes; // guarded by fMutex
    mutable std::recursive_mutex fMutex;
};

class TNullObserver : public TNodeObserver {
public:
    // The process's do-nothing observer, made on first use.
    static const std::shared_ptr<TNullObserver>& NullObserver();

protected:
    explicit TNullObserver(TMakeSharedSteps& steps) : TNodeObserver(steps) {}
};
