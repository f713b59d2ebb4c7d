// The banners in a real pane, drawn offscreen (kept for a person with ROVAN_SNAPSHOT_DIR): a
// published folder with SMB sharing on shows its banner above the list, whose first row stays
// below it, and a retarget outside removes it; a provider folder waiting for sign-in shows the
// sign-in banner, whose button opens the provider's sheet.
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TBannerViewController.h"
#include "Browser/RV_TBrowserViewContainerController.h"
#include "Browser/RV_TStandardViewSettings.h"
#include "Cloud/CloudLibraryBinding.h"
#include "Cloud/RV_TNimbraAccountManager.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/FileProvider/SLProviderDomain.h"
#include "Platform/FileProvider/SLUIManager.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/Sharing/QOSharingAdministration.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOButton.h"
#include "Platform/Toolkit/QONavBannerView.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Shared/RV_TUserDefaults.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include "WindowContainerSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace containertest;

TRENodeVector PathTo(const fs::path& path) {
    return TRENodeVector(nodetest::NodeAt(path).GetTargetPath());
}

class BannerPane : public ::testing::Test {
protected:
    void SetUp() override {
        RVRovanViewGutsController::initializeCounted();
        fRoot = fs::canonical(fDir.path());
        for (const char* name :
             {"Shared/alpha.txt", "Shared/beta.txt", "Plain/gamma.txt", "Cloud/Account/delta.txt"})
            fDir.file(name, "x");
        RV_TUserDefaults::setFourCharCode_forRegID('Nlsv', UDefaults::RegistryID(184));
        fShared = nodetest::NodeAt(fRoot / "Shared");
        fCloud = nodetest::NodeAt(fRoot / "Cloud");
    }
    void TearDown() override {
        ns::SetPublishedFolderForTesting(fShared.GetNodeRef(), false);
        ns::SetFPDomainForTesting(fCloud.GetNodeRef(), nullptr);
        QOSharingAdministration::setSMBEnabledForTesting(-1);
        RV_TNimbraAccountManager::SetStateForTesting({});
        RVStandardViewSettingsSeams::SetNimbraTestHooks({});
        SetUseStorlinkFrameworkForTesting(-1);
        SetSLUIProviderInterfaceForTesting(nullptr);
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(184));
        RVRovanViewGutsController::finalizeCounted();
    }
    static QONavBannerView* BannerOf(Pane& pane) {
        RV_TBrowserViewContainerController* box = pane->browserViewContainerController();
        return box ? qo_cast<QONavBannerView>(box->bannerView()) : nullptr;
    }
    static QORect InWindow(QOView* view, QORect rect) { return view->convertRect_toView(rect, nullptr); }

    rovantest::TempDir fDir{"rovan-banner-pane"};
    fs::path fRoot;
    // The marked folders, held so that their marks (kept with their nodes) stay.
    TRENode fShared, fCloud;
};

TEST_F(BannerPane, APublishedFolderShowsItsBannerAboveTheListUntilTheRetargetOutside) {
    QOAutoreleasePool pool;
    QOSharingAdministration::setSMBEnabledForTesting(1);
    ns::SetPublishedFolderForTesting(fShared.GetNodeRef(), true);
    Pane pane(PathTo(fRoot / "Shared"));
    pane.window()->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(pane.WaitPopulated());
    ASSERT_TRUE(pane.WaitSlicesDone());
    pane.window()->layoutIfNeeded();
    rovantest::DrainMainRunLoop();

    QONavBannerView* banner = BannerOf(pane);
    ASSERT_TRUE(banner);
    // Kept past the retarget, which lets the pane's hold on the banner go.
    TQORef<QONavBannerView> kept(banner);
    EXPECT_EQ(banner->text()->utf8(), "This folder is shared over the network.");
    EXPECT_EQ(banner->bannerType(), 6);
    ASSERT_EQ(pane.Rows().size(), 2u);
    RV_TListView* list = pane.list()->listView();
    const QORect bannerFrame = InWindow(banner, banner->bounds());
    EXPECT_GT(bannerFrame.size.height, 0);
    // As wide as the browser's part of the pane (the sidebar beside it).
    EXPECT_NEAR(bannerFrame.size.width, pane->browserViewContainerController()->view()->bounds().size.width, 1.0);
    // Window coordinates grow upwards: every row, the first included, lies wholly below the
    // banner's bottom edge.
    ASSERT_GE(list->numberOfRows(), 2);
    for (QOInteger row = 0; row < list->numberOfRows(); ++row) {
        const QORect frame = InWindow(list, list->rectOfRow(row));
        EXPECT_LE(QORectGetMaxY(frame), bannerFrame.origin.y + 0.5) << "row " << row;
    }
    drawingtest::WriteSnapshot(QOOffscreenBackend::Current(), pane.window(), fDir.path(),
                               "published-banner.png");

    pane->setTargetPath(PathTo(fRoot / "Plain"));
    ASSERT_TRUE(pane.WaitPopulated());
    EXPECT_EQ(BannerOf(pane), nullptr);
    EXPECT_EQ(banner->superview(), nullptr);
}

// The banner follows the folder's sharing as the user shares and unshares it: a share file
// written into the share-file folder (as `net usershare add` does) brings the banner, its removal
// takes it away, through the node layer's events on the published folders.
TEST_F(BannerPane, AFolderSharedAndUnsharedWhileShownGainsAndLosesItsBanner) {
    QOAutoreleasePool pool;
    QOSharingAdministration::setSMBEnabledForTesting(1);
    const fs::path shares = fRoot / "usershares";
    fs::create_directory(shares);
    ns::SetUserShareFolderForTesting(shares.c_str());
    struct Reset {
        ~Reset() { ns::SetUserShareFolderForTesting(nullptr); }
    } reset;
    Pane pane(PathTo(fRoot / "Shared"));
    pane.window()->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(pane.WaitPopulated());
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(BannerOf(pane), nullptr);

    {
        std::ofstream(shares / ".new", std::ios::binary)
            << "#VERSION 2\npath=" << (fRoot / "Shared").string() << "\ncomment=\nsharename=shared\n";
    }
    fs::rename(shares / ".new", shares / "shared");
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return BannerOf(pane) != nullptr; }, 30));
    EXPECT_EQ(BannerOf(pane)->text()->utf8(), "This folder is shared over the network.");
    EXPECT_EQ(BannerOf(pane)->bannerType(), 6);

    fs::remove(shares / "shared");
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return BannerOf(pane) == nullptr; }, 30));
    EXPECT_EQ(pane.Rows().size(), 2u);
}

TEST_F(BannerPane, AProviderFolderWaitingForSignInOffersTheProvidersSheet) {
    QOAutoreleasePool pool;
    SetUseStorlinkFrameworkForTesting(1);
    TQORef<SLProviderDomain> domain =
        AdoptQORef((new SLProviderDomain)->initWithIdentifier_displayName(QOSTR("acct"), QOSTR("Drive")));
    domain->setNeedsAuthentication(true);
    ns::SetFPDomainForTesting(fCloud.GetNodeRef(), domain.get());
    SLUIFakeProviderInterface fake;
    fake.setActionProviderIdentifier(QOSTR("com.example.provider.ui"));
    SetSLUIProviderInterfaceForTesting(&fake);

    Pane pane(PathTo(fRoot / "Cloud/Account"));
    pane.window()->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(pane.WaitPopulated());
    pane.window()->layoutIfNeeded();
    rovantest::DrainMainRunLoop();
    QONavBannerView* banner = BannerOf(pane);
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->text()->utf8(), "Sign in to see the items of “Account”.");
    EXPECT_EQ(banner->buttonTitle()->utf8(), "Sign In");
    drawingtest::WriteSnapshot(QOOffscreenBackend::Current(), pane.window(), fDir.path(),
                               "sign-in-banner.png");

    QOView* button = banner->button();
    const QORect b = button->bounds();
    toolkittest::Click(button->convertPoint_toView({QORectGetMidX(b), QORectGetMidY(b)}, nullptr),
                       pane.window());
    rovantest::DrainMainRunLoop();
    SLUIActionViewController* action = fake.lastController();
    ASSERT_TRUE(action);
    action->remoteViewControllerDidLoad();
    rovantest::DrainMainRunLoop();
    ASSERT_TRUE(pane.window()->attachedSheet());
    EXPECT_EQ(pane.window()->attachedSheet(), action->view()->window());
    action->finishActionWithError(nullptr);
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(pane.window()->attachedSheet(), nullptr);
}

// The over-quota state arrives as a notification: the banner comes when the account goes over
// its quota and goes when it no longer is.
TEST_F(BannerPane, TheOverQuotaNoticeShowsAndRemovesTheQuotaBanner) {
    QOAutoreleasePool pool;
    RVStandardViewSettingsSeams::SetNimbraTestHooks({.isInOriginal = [](const TRENode&) { return true; }});
    RV_TNimbraAccountManager::SetStateForTesting({.showNimbraDriveContent = true});
    Pane pane(PathTo(fRoot / "Plain"));
    pane.window()->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(pane.WaitPopulated());
    EXPECT_EQ(BannerOf(pane), nullptr);

    auto post = [] {
        QONotificationCenter::defaultCenter()->postNotificationName_object(
            QOSTR("kNimbraOverQuotaChangeNotification"), nullptr);
        rovantest::DrainMainRunLoop();
    };
    RV_TNimbraAccountManager::SetStateForTesting(
        {.showNimbraDriveContent = true, .accountIsOverQuota = true});
    post();
    QONavBannerView* banner = BannerOf(pane);
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->text()->utf8(), "Your cloud storage is full. Changes are no longer uploaded.");
    ASSERT_TRUE(banner->learnMoreButton());
    RV_TNimbraAccountManager::SetStateForTesting({.showNimbraDriveContent = true});
    post();
    EXPECT_EQ(BannerOf(pane), nullptr);
}

} // namespace
