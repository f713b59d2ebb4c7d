/*
 * Caches the root's volumes in fVolumes, which the query methods read and the root's events keep
 * up to date, with fMutex taken around each use of the map. An empty map counts as not yet read,
 * so a query then lists the root again through FetchChildren, except VolumeForVRefNum called
 * without fetch.
 */
#include "Nodes/TBootAndHomeDeviceList.h"

#include "Nodes/TRENodeIterator.h"

TBootAndHomeDeviceList::TBootAndHomeDeviceList(TMakeSharedSteps& steps, const TRENode& root,
                                               const TRENode& startupDisk)
    : TNodeObserver(steps), fRoot(root), fStartupDisk(startupDisk) {
    fVolumes.max_load_factor(1.0f);
    // Observation starts before the first listing, so a volume that arrives between the two is
    // reported instead of lost. The listing clears the map first, so it leaves no duplicate of one
    // already reported.
    steps.push_back([this] {
        StartObservingNode(fRoot, 3);
        std::lock_guard lock(fMutex);
        FetchChildren();
    });
}

void TBootAndHomeDeviceList::FetchChildren() const {
    fVolumes.clear();
    TRENodeIterator children(this, 0, fRoot, 0);
    for (TRENode child = children.First(); child; child = children.Next()) {
        if (child.IsVolume()) fVolumes.emplace(child.GetVRefNum(), child);
    }
}

void TBootAndHomeDeviceList::GetVolumeList(std::vector<TRENode>& out) const {
    std::lock_guard lock(fMutex);
    if (fVolumes.empty()) FetchChildren();
    out.reserve(out.size() + fVolumes.size());
    for (const auto& [number, volume] : fVolumes)
        out.push_back(volume);
}

TRENode TBootAndHomeDeviceList::VolumeForVRefNum(int16_t vRefNum, bool fetch) const {
    // A nil startup disk falls through to the map, so the boot number is then looked up like other
    // numbers.
    if (vRefNum == kNodeBootVolumeRefNum && fStartupDisk) return fStartupDisk;
    std::lock_guard lock(fMutex);
    if (fVolumes.empty() && fetch) FetchChildren();
    auto found = fVolumes.find(vRefNum);
    return found == fVolumes.end() ? TRENode() : found->second;
}

bool TBootAndHomeDeviceList::RemoteVolumeMounted() const {
    std::lock_guard lock(fMutex);
    if (fVolumes.empty()) FetchChildren();
    for (const auto& [number, volume] : fVolumes) {
        if (volume.IsVisible() && volume.VolumeIs(kVolumeIsLocal) == 0) return true;
    }
    return false;
}

void TBootAndHomeDeviceList::AboutToTearDown() {
    StopObservingNode(fRoot, 3);
}

void TBootAndHomeDeviceList::NodeAdded(const TRENode&, const TRENode& child) {
    if (!child.IsVolume()) return;
    std::lock_guard lock(fMutex);
    // A child the listing already stored is recognised by node, whatever number it is stored
    // under. A different volume with a number already in the map is not stored, since emplace
    // keeps the existing entry.
    for (const auto& [number, volume] : fVolumes) {
        if (volume == child) return;
    }
    fVolumes.emplace(child.GetVRefNum(), child);
}

void TBootAndHomeDeviceList::NodeDeleted(const TRENode&, const TRENode& child) {
    std::lock_guard lock(fMutex);
    // The search goes by node, not by key, so the deleted child's reference number is not needed.
    for (auto entry = fVolumes.begin(); entry != fVolumes.end(); ++entry) {
        if (entry->second == child) {
            fVolumes.erase(entry);
            return;
        }
    }
}

void TBootAndHomeDeviceList::NodeOpenSyncCompleted(const TRENode&) {
    std::lock_guard lock(fMutex);
    FetchChildren();
}

const std::shared_ptr<TNullObserver>& TNullObserver::NullObserver() {
    // Never destroyed: the counted teardown, which stops its observations, may run from a static
    // destructor while the process exits.
    static const std::shared_ptr<TNullObserver>* const sNullObserver =
        new std::shared_ptr<TNullObserver>(MakeShared<TNullObserver>());
    return *sNullObserver;
}
