// Ejecting and unmounting local volumes through the desktop's volume monitor.
#include "Platform/NodeServices/NSVolumeMonitor.h"

#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NSSidebarStores.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/RunLoop/QOThread.h"

#include <gio/gio.h>

#include <atomic>
#include <condition_variable>
#include <memory>

namespace ns {

// G_IO_ERROR codes start at 0 (G_IO_ERROR_FAILED), so "no error" needs a value outside them, hence
// the -1. Only codes of the G_IO_ERROR domain belong here; GIOErrorCodeOf sees to that for GIO's
// answers.
OSStatus StatusFromGIOErrorCode(int gioError) {
    switch (gioError) {
    case -1:
        return kNodeNoErr;
    case G_IO_ERROR_BUSY:
        return -47;
    case G_IO_ERROR_CANCELLED:
    // G_IO_ERROR_FAILED_HANDLED means the user has already been told of the failure, so it ends
    // like a cancel and not like an I/O error.
    case G_IO_ERROR_FAILED_HANDLED:
        return kNodeUserCanceledErr;
    case G_IO_ERROR_NOT_FOUND:
    case G_IO_ERROR_NOT_MOUNTED:
        return -35; // no such volume: gone meanwhile

    case G_IO_ERROR_PERMISSION_DENIED:
        return kNodeAccessDeniedErr;
    case G_IO_ERROR_NOT_SUPPORTED:
        return kNodeUnimplementedErr;
    default:
        return kNodeIOErr;
    }
}

namespace {

// -- GIO's monitor.

struct VolumeMonitorCall {
    // Travels through GIO as the raw user data pointer; the callback that finishes the operation
    // owns the struct and deletes it.
    std::function<void(int)> done;
};

// Takes over the error and frees it, so the caller must not touch it afterwards. Codes of other
// domains become G_IO_ERROR_FAILED, because the bare number would be misread: a 1 from another
// domain would look like G_IO_ERROR_NOT_FOUND.
int GIOErrorCodeOf(GError* error) {
    if (!error) return -1;
    const int code = error->domain == G_IO_ERROR ? error->code : G_IO_ERROR_FAILED;
    g_error_free(error);
    return code;
}

// Runs on the main context when the unmount has ended. The unique_ptr frees the call after done
// has returned, and the error alone tells success from failure, so the finish function's result is
// not looked at.
void VolumeMonitorMountUnmounted(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<VolumeMonitorCall> call(static_cast<VolumeMonitorCall*>(data));
    GError* error = nullptr;
    g_mount_unmount_with_operation_finish(G_MOUNT(source), result, &error);
    call->done(GIOErrorCodeOf(error));
}

void VolumeMonitorMountEjected(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<VolumeMonitorCall> call(static_cast<VolumeMonitorCall*>(data));
    GError* error = nullptr;
    g_mount_eject_with_operation_finish(G_MOUNT(source), result, &error);
    call->done(GIOErrorCodeOf(error));
}

// Here the source object is the drive, not the mount: each callback must match the object and the
// start function it was passed to.
void VolumeMonitorDriveEjected(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<VolumeMonitorCall> call(static_cast<VolumeMonitorCall*>(data));
    GError* error = nullptr;
    g_drive_eject_with_operation_finish(G_DRIVE(source), result, &error);
    call->done(GIOErrorCodeOf(error));
}

class GIOVolumeMonitor : public VolumeMonitor {
public:
    void Unmount(const std::string& mountPoint, std::function<void(int)> done) override {
        GMount* mount = FindMount(mountPoint);
        // This answer comes before Unmount returns, so a caller must not hold a lock that its done
        // takes.
        if (!mount) return done(G_IO_ERROR_NOT_FOUND);
        // Without a mount operation nobody can be asked anything, and without the force flag a
        // volume in use fails with G_IO_ERROR_BUSY instead of being torn away.
        g_mount_unmount_with_operation(mount, G_MOUNT_UNMOUNT_NONE, nullptr, nullptr, VolumeMonitorMountUnmounted,
                                       new VolumeMonitorCall{std::move(done)});
        g_object_unref(mount);
    }
    // Tries the widest action first: the drive, then the mount, then a plain unmount. Exactly one
    // branch runs, so done is moved once and answers once.
    void EjectDevice(const std::string& mountPoint, std::function<void(int)> done) override {
        GMount* mount = FindMount(mountPoint);
        if (!mount) return done(G_IO_ERROR_NOT_FOUND);
        // A new reference, or null for a mount that has no drive behind it, such as a network
        // share.
        GDrive* drive = g_mount_get_drive(mount);
        if (drive && g_drive_can_eject(drive)) {
            g_drive_eject_with_operation(drive, G_MOUNT_UNMOUNT_NONE, nullptr, nullptr, VolumeMonitorDriveEjected,
                                         new VolumeMonitorCall{std::move(done)});
        } else if (g_mount_can_eject(mount)) {
            g_mount_eject_with_operation(mount, G_MOUNT_UNMOUNT_NONE, nullptr, nullptr, VolumeMonitorMountEjected,
                                         new VolumeMonitorCall{std::move(done)});
        } else {
            // A device that cannot be ejected (a fixed disk, an image) is let go by unmounting.
            g_mount_unmount_with_operation(mount, G_MOUNT_UNMOUNT_NONE, nullptr, nullptr,
                                           VolumeMonitorMountUnmounted, new VolumeMonitorCall{std::move(done)});
        }
        if (drive) g_object_unref(drive);
        g_object_unref(mount);
    }

private:
    // The monitor's mount whose root is the mount point (a new reference), or null.
    static GMount* FindMount(const std::string& mountPoint) {
        // Kept for the process: the monitor follows the desktop's mounts from its first use on.
        static GVolumeMonitor* const sMonitor = g_volume_monitor_get();
        GMount* found = nullptr;
        // The list and a reference to each mount in it belong to this method; both are given up
        // together after the loop.
        GList* mounts = g_volume_monitor_get_mounts(sMonitor);
        for (GList* l = mounts; l; l = l->next) {
            GMount* mount = G_MOUNT(l->data);
            GFile* root = g_mount_get_root(mount);
            char* path = root ? g_file_get_path(root) : nullptr;
            // The paths must be equal byte for byte, so a trailing slash prevents a match. The
            // path is null for a root without a local path. The first match is kept with a
            // reference of its own, which lets it outlive the list; the loop still goes on to the
            // end.
            if (!found && path && mountPoint == path) found = G_MOUNT(g_object_ref(mount));
            g_free(path);
            if (root) g_object_unref(root);
        }
        g_list_free_full(mounts, g_object_unref);
        return found;
    }
};

// Borrowed: whoever installs a monitor keeps it alive until it is replaced or cleared.
std::atomic<VolumeMonitor*> gVolumeMonitorForTesting{nullptr};

// Looked up anew for each request, so installing or removing a test's monitor takes effect at the
// next one. GIO's is made on first need and kept for the process.
VolumeMonitor& TheVolumeMonitor() {
    if (VolumeMonitor* given = gVolumeMonitorForTesting.load()) return *given;
    static GIOVolumeMonitor* const sMonitor = new GIOVolumeMonitor;
    return *sMonitor;
}

// Shared by the waiting caller and the answer through shared_ptr, so it lives as long as either
// needs it. The lock guards done and gioError; mountPoint and ejectDevice are set before the
// request is handed over and only read after that.
struct VolumeMonitorWait {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    int gioError = -1;
    std::string mountPoint;
    bool ejectDevice = false;
};

// Runs on the thread that turns the main context. It copies the shared_ptr, since the holder
// behind data is deleted once this function is through, while the answer may come much later.
gboolean VolumeMonitorStart(gpointer data) {
    auto wait = *static_cast<std::shared_ptr<VolumeMonitorWait>*>(data);
    auto answer = [wait](int gioError) {
        // The code is stored before done is set, both under the lock, so a waiter that sees done
        // also sees the code.
        std::lock_guard hold(wait->lock);
        wait->gioError = gioError;
        wait->done = true;
        wait->changed.notify_all();
    };
    if (wait->ejectDevice)
        TheVolumeMonitor().EjectDevice(wait->mountPoint, answer);
    else
        TheVolumeMonitor().Unmount(wait->mountPoint, answer);
    return G_SOURCE_REMOVE;
}

// Frees only the heap holder that carried the shared_ptr through GLib's void pointer; the wait
// itself lives on in its other copies.
void VolumeMonitorStartDone(gpointer data) {
    delete static_cast<std::shared_ptr<VolumeMonitorWait>*>(data);
}

} // namespace

// Makes an asynchronous request look synchronous. On a thread other than the main one the caller
// sleeps, so the main thread must be turning the default context meanwhile or the answer never
// arrives.
OSStatus UnmountLocalVolume(const std::string& mountPoint, bool ejectDevice) {
    auto wait = std::make_shared<VolumeMonitorWait>();
    wait->mountPoint = mountPoint;
    wait->ejectDevice = ejectDevice;
    GMainContext* context = g_main_context_default();
    const bool onMainContext = QOIsMainThread();
    auto run = [&] {
        g_main_context_invoke_full(context, G_PRIORITY_DEFAULT, VolumeMonitorStart,
                                   new std::shared_ptr<VolumeMonitorWait>(wait), VolumeMonitorStartDone);
        if (onMainContext) {
            // The answer comes on this thread: turn the context until it has.
            for (;;) {
                {
                    // Held for the check alone: the iteration below may run the answer on this
                    // very thread, and it takes the same non-recursive mutex.
                    std::lock_guard hold(wait->lock);
                    if (wait->done) break;
                }
                // Sleeps until some source is ready, then dispatches it. That may be a source
                // unrelated to this volume, so other main-thread code can run before this function
                // returns.
                g_main_context_iteration(context, TRUE);
            }
        } else {
            std::unique_lock hold(wait->lock);
            // The predicate also covers an answer given before the wait began, whose notification
            // nobody heard.
            wait->changed.wait(hold, [&] { return wait->done; });
        }
    };
    // The sidebar's item of the volume is dimmed while it goes.
    if (!RunEjectForTesting(mountPoint, run)) run();
    return StatusFromGIOErrorCode(wait->gioError);
}

void SetVolumeMonitorForTesting(VolumeMonitor* monitor) {
    gVolumeMonitorForTesting.store(monitor);
}

// -- The stand-in.

StandInVolumeMonitor::StandInVolumeMonitor() {
    SetVolumeMonitorForTesting(this);
}

StandInVolumeMonitor::~StandInVolumeMonitor() {
    SetVolumeMonitorForTesting(nullptr);
    std::lock_guard hold(fLock);
    for (const auto& [name, partitions] : fDevices)
        for (const Partition& p : partitions)
            SetDiskOfDeviceForTesting(p.major, p.minor, std::string());
}

// Keeps the links both ways, name to partitions and mount point to name, and gives each
// partition's device number the same disk, so NodeOnSamePhysicalDevice sees them as one device.
void StandInVolumeMonitor::AddDevice(const std::string& name, const std::vector<Partition>& partitions) {
    std::lock_guard hold(fLock);
    fDevices[name] = partitions;
    for (const Partition& p : partitions) {
        fDeviceOfMount[p.mountPoint] = name;
        SetDiskOfDeviceForTesting(p.major, p.minor, name);
    }
}

void StandInVolumeMonitor::SetBusy(const std::string& mountPoint, bool busy) {
    std::lock_guard hold(fLock);
    if (busy)
        fBusy.insert(mountPoint);
    else
        fBusy.erase(mountPoint);
}

// The result stays until it is set again. A busy mark outranks it, and it outranks the check for
// an unknown mount point.
void StandInVolumeMonitor::SetResult(const std::string& mountPoint, int gioError) {
    std::lock_guard hold(fLock);
    fResults[mountPoint] = gioError;
}

std::vector<std::string> StandInVolumeMonitor::Requests() const {
    std::lock_guard hold(fLock);
    return fRequests;
}

// Reads and empties under one hold of the lock, so no request can slip in between and be lost.
std::vector<std::string> StandInVolumeMonitor::TakeRequests() {
    std::lock_guard hold(fLock);
    return std::exchange(fRequests, {});
}

bool StandInVolumeMonitor::AllOnMainContext() const {
    std::lock_guard hold(fLock);
    return fAllOnMainContext;
}

// Owning the context is what is tested, not a thread's identity. The flag only ever falls to
// false, so one stray request stays visible.
void StandInVolumeMonitor::Record(std::string request) {
    const bool onMain = g_main_context_is_owner(g_main_context_default());
    std::lock_guard hold(fLock);
    fRequests.push_back(std::move(request));
    if (!onMain) fAllOnMainContext = false;
}

int StandInVolumeMonitor::ResultFor(const std::string& mountPoint) const {
    std::lock_guard hold(fLock);
    if (fBusy.count(mountPoint)) return G_IO_ERROR_BUSY;
    auto given = fResults.find(mountPoint);
    if (given != fResults.end()) return given->second;
    auto device = fDeviceOfMount.find(mountPoint);
    if (device == fDeviceOfMount.end()) return G_IO_ERROR_NOT_FOUND;
    return -1;
}

// Each answer is given at a later turn of the main context, as GIO's are.
void StandInVolumeMonitor::AnswerLater(std::function<void(int)> done, int result) {
    auto answer = [this, done = std::move(done), result] {
        // Counted before done is called, so a waiter woken by the answer already finds it in
        // Answered().
        fAnswered.fetch_add(1);
        done(result);
    };
    using Answer = decltype(answer);
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<Answer*>(data))();
            return G_SOURCE_REMOVE;
        },
        new Answer(std::move(answer)), [](gpointer data) { delete static_cast<Answer*>(data); });
}

void StandInVolumeMonitor::Unmount(const std::string& mountPoint, std::function<void(int)> done) {
    Record("unmount " + mountPoint);
    const int result = ResultFor(mountPoint);
    AnswerLater(std::move(done), result);
}

// A mount point of no known device stands for itself: it is recorded as "eject" plus the mount
// point, and ResultFor decides alone.
void StandInVolumeMonitor::EjectDevice(const std::string& mountPoint, std::function<void(int)> done) {
    int result = -1;
    std::string device;
    std::vector<std::string> partitions;
    {
        // Released before Record and ResultFor, which take the same mutex themselves.
        std::lock_guard hold(fLock);
        auto found = fDeviceOfMount.find(mountPoint);
        device = found != fDeviceOfMount.end() ? found->second : mountPoint;
        if (found != fDeviceOfMount.end())
            for (const Partition& p : fDevices[device])
                partitions.push_back(p.mountPoint);
        else
            partitions.push_back(mountPoint);
    }
    Record("eject " + device);
    // The device goes with all its volumes: the first of them that fails decides.
    for (const std::string& partition : partitions)
        if (result == -1) result = ResultFor(partition);
    // With partitions answering -1, G_IO_ERROR_BUSY and -1, the second sets the result and the
    // third is no longer asked.
    AnswerLater(std::move(done), result);
}

} // namespace ns

using namespace ns;

OSStatus NodeVolumeEject(NodeRef volume, NodeRequestRef request, uint32_t options, NodeTaskRef* outTask) {
    if (outTask) *outTask = nullptr;
    if (!volume) return kNodeInvalidNodeErr;
    // A network volume goes as it is unmounted.
    const OSStatus network = UnmountNetworkNode(volume);
    // Only kNodeUnimplementedErr leads on to the local path; any other status, success included,
    // is the final answer.
    if (network != kNodeUnimplementedErr) return network;
    std::optional<Volume> v = VolumeOfNode(volume);
    // Classify never marks the root volume unmountable, so ejecting "/" ends here.
    if (!v || !v->unmountable) return kNodeParamErr;
    (void)request;
    (void)options;
    return UnmountLocalVolume(v->mountPoint, true);
}
