// Ejecting and unmounting local volumes through the desktop's volume monitor (GIO's, where udisks2
// and gvfs answer behind it), and the stand-in monitor tests install in its place.
//
// Inside the layer and its tests; NodeVolumeEject and NodeVolumeUnmount (NodeServices.h) are the
// interface.
#pragma once

#include "Platform/NodeServices/NodeServicesTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace ns {

// What the layer asks of a volume monitor. Both calls are made on the main context's thread and
// answer once through `done`, on that thread, with a GIO error code (G_IO_ERROR_*) or -1 for
// none.
class VolumeMonitor {
public:
    virtual ~VolumeMonitor() = default;
    // Unmounts the mount at the mount point (bytes).
    virtual void Unmount(const std::string& mountPoint, std::function<void(int gioError)> done) = 0;
    // Ejects the whole device of the mount at the mount point: every volume on it.
    virtual void EjectDevice(const std::string& mountPoint, std::function<void(int gioError)> done) = 0;
};

// The status of a GIO error code (-1 for none: 0): busy -47, cancelled or already handled -128,
// not found or not mounted -35 (no such volume), permission denied -5000, not supported kNodeUnimplementedErr, any other -36.
OSStatus StatusFromGIOErrorCode(int gioError);

// Runs the monitor's call for the mount point on the main context and waits for its answer (on
// the main thread the context is turned meanwhile). The monitor is GIO's unless a test installed
// one.
OSStatus UnmountLocalVolume(const std::string& mountPoint, bool ejectDevice);

// Tests: the monitor used instead of GIO's (null: GIO's again).
void SetVolumeMonitorForTesting(VolumeMonitor* monitor);
// Tests: the block device belongs to the named disk, whatever /sys says (empty: /sys again).
void SetDiskOfDeviceForTesting(uint32_t major, uint32_t minor, const std::string& disk);

// A volume monitor for tests: devices with their partitions (mount points of the test's mount
// table), busy volumes and the results to give. It records each request ("unmount MOUNTPOINT",
// "eject DEVICE") and answers it on the main context. Installed while it lives.
class StandInVolumeMonitor : public VolumeMonitor {
public:
    struct Partition {
        uint32_t major = 0, minor = 0;
        std::string mountPoint;
    };
    StandInVolumeMonitor();
    ~StandInVolumeMonitor() override;

    // The partitions belong to one device of that name.
    void AddDevice(const std::string& name, const std::vector<Partition>& partitions);
    // The volume at the mount point is in use: its unmount, and its device's eject, answer
    // G_IO_ERROR_BUSY.
    void SetBusy(const std::string& mountPoint, bool busy);
    // The GIO error code the next requests about the mount point answer (-1: none).
    void SetResult(const std::string& mountPoint, int gioError);
    // The requests made so far, in order; TakeRequests empties the list.
    std::vector<std::string> Requests() const;
    std::vector<std::string> TakeRequests();
    // Whether every request came on the main context's thread.
    bool AllOnMainContext() const;
    // How many answers were given so far.
    int Answered() const { return fAnswered.load(); }

    void Unmount(const std::string& mountPoint, std::function<void(int)> done) override;
    void EjectDevice(const std::string& mountPoint, std::function<void(int)> done) override;

private:
    int ResultFor(const std::string& mountPoint) const;
    void AnswerLater(std::function<void(int)> done, int result);
    void Record(std::string request);

    mutable std::mutex fLock;
    std::map<std::string, std::string> fDeviceOfMount;
    std::map<std::string, std::vector<Partition>> fDevices;
    std::set<std::string> fBusy;
    std::map<std::string, int> fResults;
    std::vector<std::string> fRequests;
    bool fAllOnMainContext = true;
    std::atomic<int> fAnswered{0};
};

} // namespace ns
