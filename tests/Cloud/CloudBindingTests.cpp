// The cloud libraries on a platform that has neither: every constant is its default, classes
// are missing, file-provider mode is off, and the predicates the node layer asks answer for a
// machine without a cloud drive.
#include "Cloud/CloudLibraryBinding.h"
#include "Cloud/NimbraDrivePredicates.h"
#include "Nodes/TRENode.h"
#include "Shared/RV_TUserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TRENode NodeAt(const std::filesystem::path& path) {
    QOAutoreleasePool pool;
    return TRENode(QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str())));
}

TRENode VirtualNode(const char* name, NodeKindFlags flags) {
    NodeRef made = nullptr;
    NodeCreateNewVirtualNode(nullptr, name, flags, 0, &made);
    return TRENode(made, false);
}

TEST(CloudBinding, WithoutTheLibrariesEveryAnswerIsTheDefault) {
    EXPECT_TRUE(KFEqual(VTNimbraLibraryDocumentFolderName(), KFSTR("Documents")));
    EXPECT_TRUE(
        KFEqual(VTContainerListDidChangeNotificationName(), KFSTR("VTContainerListDidChangeNotification")));
    EXPECT_TRUE(
        KFEqual(VTNimbraAccountTokenDidChangeNotification(), KFSTR("VTAccountTokenDidChangeNotification")));
    EXPECT_EQ(VTContainersRootFolderName(), nullptr);
    EXPECT_EQ(VTDefaultContainerID(), nullptr);
    EXPECT_EQ(VTDesktopContainerID().Length(), 0);
    EXPECT_EQ(VTErrorDomain().Length(), 0);
    EXPECT_EQ(RovanVTAccountIsServiceEnabledKey(), nullptr);
    // Asked twice: a missing library is looked for again, and still missing.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(VTContainerClass(), nullptr);
        EXPECT_EQ(SLItemManagerClass(), nullptr);
    }
    EXPECT_FALSE(CopyContainerForID(TString("com.example.container")));
    EXPECT_FALSE(CopyVTTheoreticalContainerURLForID(nullptr));
    EXPECT_FALSE(VTAddNetworkReachabilityObserverGlue([](signed char) {}));
}

TEST(CloudBinding, FileProviderModeIsOffAndTheSwitchesKeepTheirFirstAnswer) {
    EXPECT_FALSE(UseStorlinkFramework());
    const bool items = UseSLItems();
    EXPECT_FALSE(items); // preference 160 is set by default
    RV_TUserDefaults::setBool_forRegID(false, UDefaults::RegistryID(160));
    EXPECT_EQ(UseSLItems(), items);
    RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(160));
}

TEST(CloudBinding, URLsOfAMachineWithoutACloudDrive) {
    rovantest::TempDir dir;
    dir.file("kept.txt");
    const TRENode file = NodeAt(dir / "kept.txt");
    const TQORef<QOURL> logical = LogicalURLForNode(file);
    ASSERT_TRUE(logical);
    EXPECT_TRUE(KFEqual(logical.get(), file.FilePathURL().get()));
    EXPECT_FALSE(CopyPhysicalURLFromLogicalURL(logical.get()));
    EXPECT_FALSE(IsInVaultineSyncedLocation(logical.get()));
}

TEST(CloudDrivePredicates, OnlyCloudLibraryContainersAreRoots) {
    rovantest::TempDir dir;
    dir.file("folder/file");
    const TRENode folder = NodeAt(dir / "folder");
    const TRENode container = VirtualNode("Pages", kNodeIsCloudLibrary | kNodeIsContainer);
    EXPECT_TRUE(NodeIsAnOriginalNimbraRoot(container));
    EXPECT_FALSE(NodeIsAnOriginalNimbraRoot(VirtualNode("flag only", kNodeIsCloudLibrary)));
    EXPECT_FALSE(NodeIsAnOriginalNimbraRoot(folder));
    EXPECT_FALSE(NodeIsAnOriginalNimbraRoot(NodeAt(dir / "folder/file")));
    EXPECT_FALSE(NodeIsAnOriginalNimbraRoot(TRENode()));

    // A container's alias target is not resolved yet; any other node is itself.
    EXPECT_FALSE(ResolveIfNimbraContainer(container));
    EXPECT_EQ(ResolveIfNimbraContainer(folder), folder);
    EXPECT_TRUE(IsNimbraNodeVisible(folder));
}

} // namespace
