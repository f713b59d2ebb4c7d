// Permission changes made outside the layer, as their observers hear them, and the error of a
// folder's last listing.
#include "Platform/Graphics/IconRef.h"
#include "Platform/Graphics/PVIcon.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOError.h"
#include "tests/Platform/NodeServices/NodeTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace nstest;

namespace {

// The listing error of a folder: its POSIX code, 0 for none, -1 for an error of another domain.
long ListingErrno(const Node& folder) {
    KFErrorRef error = NodeCopyEnumeratorError(folder.get());
    if (!error) return 0;
    const long code = error->domain()->isEqual(QOPOSIXErrorDomain) ? error->code() : -1;
    KFRelease(error);
    return code;
}

OSStatus List(const Node& folder) {
    NodeIteratorRef it = nullptr;
    const OSStatus status = NodeNewIterator(folder.get(), nullptr, kNodeIteratorStandard, &it);
    DisposeNodeIterator(it);
    return status;
}

bool HasUnreadableEmblem(const Node& folder) {
    // The icon is handed out autoreleased: not ours to release.
    IconRef icon = nullptr;
    if (NodeGetPropertyAsIconRef(folder.get(), kNodePropertyIcon, &icon, nullptr, 0) != kNodeNoErr || !icon)
        return false;
    bool found = false;
    if (PVIcon* pv = icon->icon())
        for (const auto& d : pv->decorations())
            found = found || d->imageType() == "rovan.badge.unreadable";
    return found;
}

TEST(NodeListingErrors, TheLastListingsErrorIsKeptUntilOneSucceeds) {
    rovantest::TempDir dir;
    dir.tree({"folder/", "folder/a", "file"});
    Node folder = FromPath(dir / "folder");
    Node file = FromPath(dir / "file");
    EXPECT_EQ(ListingErrno(folder), 0); // never listed
    ASSERT_EQ(List(folder), kNodeNoErr);
    EXPECT_EQ(ListingErrno(folder), 0);

    EXPECT_NE(List(file), kNodeNoErr);
    EXPECT_EQ(ListingErrno(file), ENOTDIR);

    fs::remove_all(dir / "folder");
    EXPECT_NE(List(folder), kNodeNoErr);
    EXPECT_EQ(ListingErrno(folder), ENOENT);
    // Back again: the next listing that succeeds clears it.
    dir.dir("folder");
    Node again = FromPath(dir / "folder");
    ASSERT_EQ(List(again), kNodeNoErr);
    EXPECT_EQ(ListingErrno(again), 0);
    EXPECT_EQ(NodeCopyEnumeratorError(nullptr), nullptr);
}

// Runs as a user without privileges (root passes every access check).
void UnreadableFolderInChild() {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
    char base[] = "/tmp/rovan-attrib-XXXXXX";
    if (!mkdtemp(base)) _exit(77);
    const std::string path = std::string(base) + "/folder";
    mkdir(path.c_str(), 0755);
    int failures = 0;
    {
        Node parent = FromPath(base);
        Node folder = FromPath(path);
        Recorder recorder;
        failures += recorder.Register(folder, kNodeNotifyNode) != kNodeNoErr;
        failures += recorder.Register(parent, kNodeNotifyChildren) != kNodeNoErr;
        failures += List(folder) != kNodeNoErr;
        failures += HasUnreadableEmblem(folder);

        chmod(path.c_str(), 0); // outside the layer: one IN_ATTRIB
        failures += !recorder.WaitFor(kNodeEventChanged, folder.get(), folder.get(), kNodePropertyIcon);
        // Every permission code whose value changed, on the node and in its folder; the owner and
        // the group did not change.
        for (OSType code : {kNodePropertyPermissionsForm, kNodePropertySecurity, kNodePropertyPrivileges,
                            kNodePropertyUserAccess, kNodePropertyMode}) {
            failures += !recorder.has(kNodeEventChanged, folder.get(), folder.get(), code);
            failures += !recorder.WaitFor(kNodeEventChildChanged, parent.get(), folder.get(), code);
        }
        for (OSType code : {kNodePropertyOwner, kNodePropertyUserGroup})
            failures += 10 * recorder.has(kNodeEventChanged, folder.get(), folder.get(), code);
        failures += 100 * !HasUnreadableEmblem(folder);
        NodePermissions browse = kNodeCanBrowse;
        failures += NodeGetPermissions(folder.get(), &browse) != kNodeNoErr || browse != 0;
        failures += 1000 * (List(folder) != kNodeAccessDeniedErr);
        failures += 1000 * (ListingErrno(folder) != EACCES);

        // Readable again: the icon changes back; a change that leaves the user's access as it was
        // changes no icon.
        recorder.clear();
        chmod(path.c_str(), 0755);
        failures +=
            10000 * !recorder.WaitFor(kNodeEventChanged, folder.get(), folder.get(), kNodePropertyIcon);
        failures += 10000 * HasUnreadableEmblem(folder);
        recorder.clear();
        chmod(path.c_str(), 0775);
        failures +=
            !recorder.WaitFor(kNodeEventChanged, folder.get(), folder.get(), kNodePropertyPermissionsForm);
        recorder.Drain();
        failures += 100000 * recorder.has(kNodeEventChanged, folder.get(), folder.get(), kNodePropertyIcon);
        failures +=
            100000 * recorder.has(kNodeEventChanged, folder.get(), folder.get(), kNodePropertyPrivileges);
        failures += List(folder) != kNodeNoErr || ListingErrno(folder) != 0;
    }
    rmdir(path.c_str());
    rmdir(base);
    if (failures) fprintf(stderr, "unreadable folder: failures %d\n", failures);
    _exit(failures ? 1 : 0);
}

TEST(NodePermissionEvents, AFolderMadeUnreadableReportsItsPermissionCodesAndItsIcon) {
    const int status = rovantest::RunInChildWithNodeEvents(UnreadableFolderInChild);
    if (status == 77) GTEST_SKIP() << "cannot run as a user without privileges here";
    EXPECT_EQ(status, 0);
}

} // namespace
