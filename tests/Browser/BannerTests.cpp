// The banners above a folder's contents: which banner a container node needs (the rules in their
// order, on real folders with the stand-ins' hooks), what each banner says, and what its button
// does when clicked through the window.
#include "Browser/RV_TBannerFactory.h"
#include "Browser/RV_TBannerViewController.h"
#include "Browser/RV_TSharedServerViewController.h"
#include "Browser/RV_TStandardViewSettings.h"
#include "Cloud/CloudLibraryBinding.h"
#include "Cloud/NimbraDrivePredicates.h"
#include "Cloud/RV_TNimbraAccountManager.h"
#include "Operations/UAlerts.h"
#include "Platform/FileProvider/SLProviderDomain.h"
#include "Platform/FileProvider/SLUIManager.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QOError.h"
#include "Platform/Sharing/QOSharingAdministration.h"
#include "Platform/RunLoop/QOThread.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QONavBannerView.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Platform/Workspace/QOWorkspace.h"
#include "support/AlertSupport.h"
#include "support/TestSupport.h"
#include "Nodes/TNodeEvent.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/NodeServices/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nodetest::NodeAt;
using nodetest::VirtualNode;

// The folders the hooks below mark: the drive's tree for NodeIsShared.
TRENode gDriveRoot;
// Climbs from the node to the null node above the top of the tree, so the drive's root counts as
// inside itself. With top as root, low is reached through mid and gives true, while else climbs
// past top's level and gives false. A null root matches nothing, since the loop ends before it
// compares a null node.
bool InDrive(const TRENode& node) {
    for (TRENode n = node; n; n = n.GetParent())
        if (n == gDriveRoot) return true;
    return false;
}

// Carries no user info and so no description; the tests that use it depend on the domain and the
// code.
QOError* ErrorOf(const QOString* domain, long code) {
    return QOError::errorWithDomain_code_userInfo(domain, code, nullptr);
}

// Every stand-in back in the state of a machine without the services, after each test.
class BannerFixture : public ::testing::Test {
protected:
    // The four nested folders let a test put a mark on the node shown or at a chosen distance
    // above it. The fifth lies outside that chain and serves as the case no mark on the chain
    // reaches.
    void SetUp() override {
        fDir.tree({"top/", "top/mid/", "top/mid/low/", "top/mid/low/leaf/", "else/"});
        top = NodeAt(fDir / "top");
        mid = NodeAt(fDir / "top/mid");
        low = NodeAt(fDir / "top/mid/low");
        leaf = NodeAt(fDir / "top/mid/low/leaf");
        other = NodeAt(fDir / "else");
    }
    // Table tests also call this between their rows, so it must stay repeatable: it clears marks
    // and hooks but leaves the folders and the five node members as they are, ready for the next
    // row. The -1 passed to the two switches is distinct from the 0 and 1 with which tests force
    // them off or on.
    void TearDown() override {
        for (const TRENode* n : {&top, &mid, &low, &leaf, &other}) {
            ns::SetPublishedFolderForTesting(n->GetNodeRef(), false);
            ns::SetFPDomainForTesting(n->GetNodeRef(), nullptr);
            ns::SetProviderListingErrorForTesting(n->GetNodeRef(), nullptr);
            ns::SetCloudFlagsForTesting(n->GetNodeRef(), 0);
        }
        QOSharingAdministration::setSMBEnabledForTesting(-1);
        SetAppCloudDocumentsForTesting(TRENode());
        RV_TNimbraAccountManager::SetStateForTesting({});
        RVStandardViewSettingsSeams::SetNimbraTestHooks({});
        SetInNimbraDriveForTesting(nullptr);
        gDriveRoot = TRENode();
        SetUseStorlinkFrameworkForTesting(-1);
        SetSLUIProviderInterfaceForTesting(nullptr);
    }
    // `folder` and everything in it count as a shared cloud folder.
    void ShareInCloud(const TRENode& folder) {
        // The drive is the whole of top whichever folder is passed; the flag set below goes on
        // that one folder. Rows that share mid, low or leaf therefore differ in the flag's place
        // and not in the extent of the drive.
        gDriveRoot = top;
        SetInNimbraDriveForTesting(&InDrive);
        ns::SetCloudFlagsForTesting(folder.GetNodeRef(), 0x80);
    }
    // Switches SMB sharing on as well, so a test that wants a published folder with SMB off has to
    // set that after this call.
    void Publish(const TRENode& folder) {
        QOSharingAdministration::setSMBEnabledForTesting(1);
        ns::SetPublishedFolderForTesting(folder.GetNodeRef(), true);
    }
    // Also switches file-provider mode on, for the same reason of order: a test of the other mode
    // must switch it off after calling this. The domain is attached to the root passed in, and
    // nodes below find it from there.
    TQORef<SLProviderDomain> GiveDomain(const TRENode& root) {
        SetUseStorlinkFrameworkForTesting(1);
        TQORef<SLProviderDomain> domain =
            AdoptQORef((new SLProviderDomain)->initWithIdentifier_displayName(QOSTR("acct"), QOSTR("Drive")));
        ns::SetFPDomainForTesting(root.GetNodeRef(), domain.get());
        return domain;
    }
    // Asks the factory directly, with no controller or view involved, so the rule tests need no
    // window.
    static RVBannerType TypeOf(const TRENode& node, bool backup = false) {
        return RV_TBannerFactory::bannerTypeForContainerNode_isBackupBrowser(node, backup);
    }

    // Declared first and therefore destroyed last: it is in place before SetUp runs and outlives
    // the nodes, the folder and the members of a derived fixture.
    QOAutoreleasePool fPool;
    rovantest::TempDir fDir{"rovan-banners"};
    TRENode top, mid, low, leaf, other;
};

// -- The rules, in their order.

TEST_F(BannerFixture, ServerAndRemoteDiscFlagsDecideFirstAndTheDiscFlagAloneFallsThrough) {
    // The disc flag changes the answer when the server flag is there too: both give 1, the server
    // flag alone gives 2, the disc flag alone gives 0. The two backup rows show that these rules
    // come before the one that silences backup browsers.
    const TRENode disc = VirtualNode("disc", kNodeIsSharedServer | kNodeIsRemoteDiscNode);
    const TRENode server = VirtualNode("server", kNodeIsSharedServer);
    const TRENode discOnly = VirtualNode("disc only", kNodeIsRemoteDiscNode);
    const struct {
        const TRENode& node;
        bool backup;
        RVBannerType type;
    } cases[] = {
        {disc, false, 1}, {disc, true, 1}, {server, false, 2}, {server, true, 2}, {discOnly, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TypeOf(c.node, c.backup), c.type) << c.node.Name() << " backup " << c.backup;
}

TEST_F(BannerFixture, BackupBrowsersShowOnlyTheDeclinedCloudDocumentsBanner) {
    // Stays in force for the whole table below, so 3 is what a normal browser falls back to
    // whenever the declined rule does not apply, and 0 is what a backup browser falls back to.
    Publish(top);
    EXPECT_EQ(TypeOf(low), 3);
    EXPECT_EQ(TypeOf(low, true), 0) << "a backup browser shows no sharing banner";

    // Inside the application's cloud documents folder.
    SetAppCloudDocumentsForTesting(mid);
    // Type 9 needs both the declined upgrade and a node in the documents folder, mid. The folder
    // itself counts as inside, so mid gives 9 just as low does, while top, its parent, does not.
    const struct {
        bool declined, backup;
        const TRENode& node;
        RVBannerType type;
    } cases[] = {
        {true, false, low, 9}, {true, true, low, 9},   {true, false, mid, 9},
        {false, true, low, 0}, {false, false, low, 3}, // the later rules still apply there
        {true, false, top, 3},                         // above the folder: not inside it
        {true, true, top, 0},                          // and a backup browser shows none there
    };
    for (const auto& c : cases) {
        RV_TNimbraAccountManager::SetStateForTesting({.userHasDeclinedUpgrade = c.declined});
        EXPECT_EQ(TypeOf(c.node, c.backup), c.type)
            << c.node.Name() << " declined " << c.declined << " backup " << c.backup;
    }
}

TEST_F(BannerFixture, OverQuotaNeedsTheDriveShownTheNodeInItAndTheQuotaExceeded) {
    RVStandardViewSettingsSeams::SetNimbraTestHooks(
        {.isInOriginal = [](const TRENode& n) { return InDrive(n); }});
    // The hook above reads this global when it is called, so setting the root after installing the
    // hook is fine. The drive here starts at mid, which puts low inside it and else outside.
    gDriveRoot = mid;
    // The first row meets all three conditions; each later row fails exactly one of them, so a
    // rule that skipped a condition would show up as a 10 where 0 is expected.
    const struct {
        bool shown, over;
        const TRENode& node;
        RVBannerType type;
    } cases[] = {
        {true, true, low, 10},
        {false, true, low, 0},
        {true, false, low, 0},
        {true, true, other, 0},
    };
    for (const auto& c : cases) {
        RV_TNimbraAccountManager::SetStateForTesting(
            {.showNimbraDriveContent = c.shown, .accountIsOverQuota = c.over});
        EXPECT_EQ(TypeOf(c.node), c.type) << c.node.Name() << " shown " << c.shown << " over " << c.over;
    }
}

// Both findings cover the whole chain: wherever the published folder and the shared cloud folder
// lie above the node (itself included), and in either order.
TEST_F(BannerFixture, PublishedAndSharedFindingsAnywhereOnTheChain) {
    // A null pointer means no such mark. The findings add up: published alone is 3, shared alone
    // is 4, both are 5, whichever lies higher. With SMB off the published finding drops out, so
    // top published and low shared gives 4 instead of 5.
    const struct {
        const TRENode* published;
        const TRENode* shared;
        bool smb;
        RVBannerType type;
    } cases[] = {
        {&leaf, nullptr, true, 3}, {&top, nullptr, true, 3},  {&top, nullptr, false, 0},
        {nullptr, &leaf, true, 4}, {nullptr, &mid, false, 4}, {&top, &low, true, 5},
        {&low, &top, true, 5},     {&leaf, &leaf, true, 5},   {&top, &low, false, 4},
    };
    for (const auto& c : cases) {
        if (c.published) Publish(*c.published);
        if (c.shared) ShareInCloud(*c.shared);
        // Has to follow Publish, which switches SMB on; set earlier, the rows with SMB off would
        // be tested with it on.
        QOSharingAdministration::setSMBEnabledForTesting(c.smb);
        EXPECT_EQ(TypeOf(leaf), c.type) << (c.published ? c.published->Name() : TString("-")) << " / "
                                        << (c.shared ? c.shared->Name() : TString("-")) << " smb " << c.smb;
        // Marks would pile up without this. The leaf published by the first row would still count
        // in the fourth, where leaf is shared, and turn the expected 4 into 5. The nodes survive
        // the call, so the pointers in the table stay good.
        TearDown();
    }
}

// With a provider domain: sign-in wins over sharing, then disconnected, then disabled, then the
// listing error (but not the two the provider uses for sign-in), then the sharing result.
TEST_F(BannerFixture, ProviderDomainStatesAndListingErrorsInTheirOrder) {
    // The first three rows each take away the state that won in the row before, which lets the
    // next rule show. For the errors, domain and code must match as a pair: -1000 in
    // StorlinkErrorDomain and 15 in StorlinkInternalErrorDomain leave the sharing result 3, but
    // with the codes swapped both give 14.
    const struct {
        bool needsAuth;
        long disconnection;
        bool enabled;
        const QOString* errorDomain;
        long errorCode;
        RVBannerType type;
    } cases[] = {
        {true, 1, false, nullptr, 0, 13},
        {false, 1, false, nullptr, 0, 12},
        {false, 0, false, nullptr, 0, 11},
        {false, 0, true, nullptr, 0, 3},
        {false, 0, true, StorlinkErrorDomain, -1000, 3},
        {false, 0, true, StorlinkInternalErrorDomain, 15, 3},
        {false, 0, true, StorlinkErrorDomain, 15, 14},
        {false, 0, true, StorlinkInternalErrorDomain, -1000, 14},
        {false, 0, true, QOPOSIXErrorDomain, 13, 14},
    };
    for (const auto& c : cases) {
        // Gives every row a sharing result to fall back on, so a 3 proves that the provider rules
        // let the node through, which a plain 0 would not tell from finding nothing.
        Publish(top);
        TQORef<SLProviderDomain> domain = GiveDomain(mid);
        domain->setNeedsAuthentication(c.needsAuth);
        domain->setDisconnectionState(c.disconnection);
        domain->setEnabled(c.enabled);
        // The error belongs to low, the node asked about, while the domain sits on its parent mid:
        // listing errors are kept per folder and domain states per root.
        if (c.errorDomain)
            ns::SetProviderListingErrorForTesting(low.GetNodeRef(), ErrorOf(c.errorDomain, c.errorCode));
        EXPECT_EQ(TypeOf(low), c.type) << "auth " << c.needsAuth << " disconnection " << c.disconnection
                                       << " enabled " << c.enabled << " code " << c.errorCode;
        TearDown();
    }
    // Outside file-provider mode the domain is not asked: the sharing result.
    Publish(top);
    // The order matters: GiveDomain switches file-provider mode on, and the next line switches it
    // off again. With the mode on, this domain would give 13.
    GiveDomain(mid)->setNeedsAuthentication(true);
    SetUseStorlinkFrameworkForTesting(0);
    EXPECT_EQ(TypeOf(low), 3);
}

TEST_F(BannerFixture, TheControllerTypeAndControllerClassOfEachBanner) {
    EXPECT_EQ(RV_TBannerFactory::bannerTypeForBanner(nullptr), 0);
    for (RVBannerType type : {1, 2}) {
        QOViewController* controller = RV_TBannerFactory::bannerViewControllerForType(type);
        auto* server = qo_cast<RV_TSharedServerViewController>(controller);
        ASSERT_TRUE(server) << type;
        // The remote-disc flag of the node shown decides what the controller reports.
        const TRENode node =
            VirtualNode("srv", type == 1 ? kNodeIsSharedServer | kNodeIsRemoteDiscNode : kNodeIsSharedServer);
        // Types 1 and 2 share one controller class, and the controller reads its type from the
        // node it shows. The node must be set before the type is asked for.
        server->setRepresentedObject(node.GetRVNode());
        EXPECT_EQ(RV_TBannerFactory::bannerTypeForBanner(server), type);
        EXPECT_TRUE(server->view());
    }
    // These types share the other controller class and keep the type they were made with, so no
    // node is needed here. Type 10 alone among them has a second button.
    for (RVBannerType type : {3, 4, 5, 9, 10, 11, 12, 13, 14}) {
        QOViewController* controller = RV_TBannerFactory::bannerViewControllerForType(type);
        auto* banner = qo_cast<RV_TBannerViewController>(controller);
        ASSERT_TRUE(banner) << type;
        EXPECT_EQ(RV_TBannerFactory::bannerTypeForBanner(banner), type);
        EXPECT_TRUE(qo_cast<QONavBannerView>(banner->view())) << type;
        EXPECT_EQ(banner->learnMoreButton() != nullptr, type == 10) << type;
    }
}

// -- What each banner says.

struct Shown {
    std::string text, title;
    long style;
};

// Reads the view and not the controller, so it checks what a user would see. The cast is used
// unchecked: the banner must be non-null and its view a QONavBannerView.
Shown ShownBy(RV_TBannerViewController* banner) {
    auto* view = qo_cast<QONavBannerView>(banner->view());
    return {view->text()->utf8(), view->buttonTitle()->utf8(), view->bannerType()};
}

TEST_F(BannerFixture, EveryTypeFillsItsTextTitleAndStyleFromTheStringTable) {
    TQORef<SLProviderDomain> domain = GiveDomain(mid);
    // The text of a type 12 banner comes from the domain itself. low finds the domain through its
    // parent mid and shows this sentence; else has no domain and shows an empty text.
    domain->setLocalizedDisconnectionBannerText(QOSTR("The provider is offline."));
    const struct {
        // Which name is quoted depends on the type: for low, type 11 names the domain's root, mid,
        // while types 13 and 14 name low itself. The sharing banners use style 6 and have an empty
        // button title.
        RVBannerType type;
        const TRENode& node;
        Shown shown;
    } cases[] = {
        {3, low, {"This folder is shared over the network.", "", 6}},
        {4, low, {"This folder is shared with other people.", "", 6}}, // no owner text here
        {5, low, {"This folder is shared over the network and with other people.", "", 6}},
        {9, low, {"Documents in this folder are no longer kept up to date in the cloud.", "Upgrade", 0}},
        {10, low, {"Your cloud storage is full. Changes are no longer uploaded.", "Buy More Storage", 0}},
        {11, low, {"“mid” is switched off.", "Switch On", 0}},    // the domain root's name
        {11, other, {"“else” is switched off.", "Switch On", 0}}, // no root: the node's own
        {12, low, {"The provider is offline.", "", 0}},
        {12, other, {"", "", 0}},
        {13, low, {"Sign in to see the items of “low”.", "Sign In", 0}},
        {14, low, {"The items of “low” could not be listed.", "Try Again", 0}},
    };
    for (const auto& c : cases) {
        auto* banner =
            qo_cast<RV_TBannerViewController>(RV_TBannerFactory::bannerViewControllerForType(c.type));
        ASSERT_TRUE(banner);
        banner->setRepresentedObject(c.node.GetRVNode());
        const Shown shown = ShownBy(banner);
        EXPECT_EQ(shown.text, c.shown.text) << c.type;
        EXPECT_EQ(shown.title, c.shown.title) << c.type;
        EXPECT_EQ(shown.style, c.shown.style) << c.type;
        EXPECT_TRUE(qo_cast<QONavBannerView>(banner->view())->isButtonEnabled());
    }
    // A name is an argument, never a format: placeholders in it are shown as they are.
    fDir.dir("odd ^0 ^1 %@");
    auto* odd = qo_cast<RV_TBannerViewController>(RV_TBannerFactory::bannerViewControllerForType(14));
    odd->setRepresentedObject(NodeAt(fDir / "odd ^0 ^1 %@").GetRVNode());
    EXPECT_EQ(ShownBy(odd).text, "The items of “odd ^0 ^1 %@” could not be listed.");
    // At the highest tier the over-quota button manages storage instead.
    RV_TNimbraAccountManager::SetStateForTesting({.isMaxTier = true});
    // No node is set on this banner: its title depends on the account's state, which has to be in
    // place before the banner is read.
    auto* quota = qo_cast<RV_TBannerViewController>(RV_TBannerFactory::bannerViewControllerForType(10));
    EXPECT_EQ(ShownBy(quota).title, "Manage Storage");
}

TEST_F(BannerFixture, OnlyNodeTypesFollowANewNodeAndTheTypeIsKept) {
    // Despite the variable's name this is a type 14 banner, which quotes its node's name and so
    // has to follow that node.
    auto* shared = qo_cast<RV_TBannerViewController>(RV_TBannerFactory::bannerViewControllerForType(14));
    shared->setRepresentedObject(low.GetRVNode());
    EXPECT_EQ(shared->observedNode(), low);
    // Replaces the node observed and not just the text: afterwards leaf is observed in low's
    // place, and the quoted name changes with it.
    shared->setRepresentedObject(leaf.GetRVNode());
    EXPECT_EQ(shared->observedNode(), leaf);
    EXPECT_EQ(ShownBy(shared).text, "The items of “leaf” could not be listed.");
    // A published-folder banner keeps its text and observes nothing.
    auto* published = qo_cast<RV_TBannerViewController>(RV_TBannerFactory::bannerViewControllerForType(3));
    published->setRepresentedObject(low.GetRVNode());
    EXPECT_EQ(published->observedNode(), TRENode());
    // The same type again changes nothing; the nil node and the null placeholder are no node.
    published->setType(3);
    EXPECT_EQ(published->type(), 3);
    shared->setRepresentedObject(nullptr);
    EXPECT_EQ(shared->representedNode(), TRENode());
    EXPECT_EQ(shared->observedNode(), TRENode());
}

// The texts come from a resource folder whose table lacks the banner keys: each key is shown
// itself. The folder is found once per process, so the check runs in a fresh process of this
// binary.
constexpr const char* kOtherStringsFlag = "ROVAN_TEST_BANNER_STRINGS";

TEST_F(BannerFixture, AMissingStringKeyShowsTheKey) {
    rovantest::TempDir resources{"rovan-banner-strings"};
    // A valid table with one unrelated key, so the lookups fail key by key and not because there
    // is no table to read.
    resources.file("strings/Localizable.txt", "# No banner texts.\nU32 = Yes\n");
    const pid_t pid = fork();
    if (pid == 0) {
        // Set in the child before the exec, so the new process image finds this folder on its
        // first lookup and the parent's environment stays unchanged.
        setenv("ROVAN_RESOURCES", resources.path().c_str(), 1);
        // Without the flag the child's test would skip itself, and a skipped test still ends with
        // status 0, so the parent would pass with nothing checked.
        setenv(kOtherStringsFlag, "1", 1);
        execl("/proc/self/exe", "/proc/self/exe", "--gtest_filter=BannerStringsMissing.*", nullptr);
        // Reached only when the exec fails. It leaves at once, without running the copied
        // fixture's destructors or exit handlers, and 127 makes the parent's check fail.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status to read, so this comes before the status is
    // compared.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(BannerStringsMissing, EachKeyIsShownItself) {
    // In a normal run the real string table is in use and the keys below would not appear, so the
    // test skips itself unless the parent set the flag.
    if (!std::getenv(kOtherStringsFlag)) GTEST_SKIP() << "runs in the child process of the test above";
    QOAutoreleasePool pool;
    auto* banner = qo_cast<RV_TBannerViewController>(RV_TBannerFactory::bannerViewControllerForType(13));
    const TRENode node = VirtualNode("Account");
    banner->setRepresentedObject(node.GetRVNode());
    // The key holds no placeholder, so the node's name does not appear in the text even though a
    // node is set.
    EXPECT_EQ(ShownBy(banner).text, "NE103");
    EXPECT_EQ(ShownBy(banner).title, "NE104");
    auto* quota = qo_cast<RV_TBannerViewController>(RV_TBannerFactory::bannerViewControllerForType(10));
    EXPECT_EQ(ShownBy(quota).text, "NE85.7");
    EXPECT_EQ(ShownBy(quota).title, "NE85.6");
    EXPECT_EQ(quota->learnMoreButton()->title()->utf8(), "NE85.5");
}

// -- The buttons, clicked through the window.

class BannerButtons : public BannerFixture {
protected:
    void SetUp() override {
        BannerFixture::SetUp();
        fWindow = AdoptQORef(
            (new QOWindow)
                ->initWithContentRect_styleMask_backing_defer(
                    QORect{{100, 100}, {480, 200}}, QOWindowStyleMaskTitled, QOBackingStoreBuffered, false));
        // Taking the requests also empties the record, so what earlier tests left there cannot
        // satisfy a check in this one.
        QOWorkspaceTakeRecordedRequests();
    }
    // Goes from the outside in: pending events first, since the application object is shared by
    // the tests, then the controller while its window still exists, then the window, and last the
    // base's hooks. The null checks cover a test that ends before showing a banner.
    void TearDown() override {
        QOApp->discardEventsMatchingMask_beforeEvent(QOEventMaskAny, nullptr);
        if (fBanner) TearDownViewController(fBanner.get());
        fBanner = nullptr;
        if (fWindow) fWindow->orderOut(nullptr);
        BannerFixture::TearDown();
    }
    // May be called several times in one test; fBanner then holds the latest banner, and the click
    // helper works on that one.
    RV_TBannerViewController* Show(RVBannerType type, const TRENode& node) {
        fBanner = qo_cast<RV_TBannerViewController>(RV_TBannerFactory::bannerViewControllerForType(type));
        QOView* view = fBanner->view();
        // The frame is set by hand on the next line, so it has to be turned into constraints for
        // the layout at the end to keep it.
        view->setTranslatesAutoresizingMaskIntoConstraints(true);
        view->setFrame(QORect{{0, 100}, {480, 32}});
        fWindow->contentView()->addSubview(view);
        fBanner->setRepresentedObject(node.GetRVNode());
        fWindow->makeKeyAndOrderFront(nullptr);
        // The buttons get their final places here; a click point computed earlier could miss them.
        fWindow->layoutIfNeeded();
        return fBanner.get();
    }
    // Converting to a null view gives window coordinates, which is what the mouse events expect.
    QOPoint CentreOf(QOView* v) const {
        const QORect f = v->bounds();
        return v->convertPoint_toView({QORectGetMidX(f), QORectGetMidY(f)}, nullptr);
    }
    // The button's press handling waits for the release, so the mouse-up is queued first and the
    // mouse-down then sent directly. In the other order the press would wait for an event not yet
    // posted. The drain afterwards runs work the action put off. A failed assertion here returns
    // from this helper and not from the test.
    void ClickButton(QOEventModifierFlags flags = 0) {
        QOView* button = qo_cast<QONavBannerView>(fBanner->view())->button();
        ASSERT_FALSE(button->isHidden());
        const QOPoint at = CentreOf(button);
        QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseUp, at, fWindow.get(), flags), false);
        QOApp->sendEvent(toolkittest::Mouse(QOEventTypeLeftMouseDown, at, fWindow.get(), flags));
        rovantest::DrainMainRunLoop();
    }
    // Each call returns the requests since the last one and clears them, so a test can also call
    // it just to discard.
    static std::vector<QOWorkspaceRequest> Requests() { return QOWorkspaceTakeRecordedRequests(); }

    TQORef<QOWindow> fWindow;
    TQORef<RV_TBannerViewController> fBanner;
};

// Looks for a substring in both the address and the parameter data, as an action may travel in
// either. With no requests the answer is false, even for an empty text.
bool AnyRequestCarries(const std::vector<QOWorkspaceRequest>& requests, const std::string& text) {
    for (const QOWorkspaceRequest& r : requests)
        if (r.url.find(text) != std::string::npos || r.parameterData.find(text) != std::string::npos)
            return true;
    return false;
}

TEST_F(BannerButtons, UpgradeAndQuotaButtonsOpenTheOfferTheLearnMoreButtonTheArticle) {
    Show(9, low);
    ClickButton();
    std::vector<QOWorkspaceRequest> requests = Requests();
    EXPECT_TRUE(AnyRequestCarries(requests, "openPurchaseStorage"));

    const struct {
        bool maxTier;
        const char* action;
    } tiers[] = {{false, "openPurchaseStorage"}, {true, "openStorage"}};
    for (const auto& t : tiers) {
        RV_TNimbraAccountManager::SetStateForTesting({.isMaxTier = t.maxTier});
        Show(10, low);
        ClickButton();
        requests = Requests();
        EXPECT_TRUE(AnyRequestCarries(requests, t.action)) << t.maxTier;
        // Show replaces fBanner, and the fixture's TearDown ends only the banner held last, so
        // each round ends its own controller here.
        TearDownViewController(fBanner.get());
    }
    Show(10, low);
    QOButton* more = fBanner->learnMoreButton();
    ASSERT_TRUE(more);
    toolkittest::Click(CentreOf(more), fWindow.get());
    rovantest::DrainMainRunLoop();
    EXPECT_TRUE(AnyRequestCarries(Requests(), RV_TBannerViewController::LearnMoreArticleAddress()));
}

TEST_F(BannerButtons, SwitchOnBeepsWithoutADomainEnablesWithOneAndAlertsItsErrorLater) {
    // Without a domain (a folder outside every one): a beep.
    Show(11, other);
    QOApp->_resetBeepCount();
    ClickButton();
    EXPECT_EQ(QOApp->_beepCount(), 1);

    TQORef<SLProviderDomain> domain = GiveDomain(mid);
    // Starts switched off so that a successful click can be seen as a change.
    domain->setEnabled(false);

    // A folder of the domain deleted by another program while its banner shows (the node layer's
    // events served, as a browser pane serves them): a beep too.
    struct NodeEvents {
        NodeEvents() { TMainEventHandler::SetUpNodeEventHandling(); }
        // Also runs when an assertion leaves the test early. Events still waiting are handled
        // before the handling is shut down.
        ~NodeEvents() {
            TNodeEventHandler::HandleNodeEvents();
            TMainEventHandler::ShutDownNodeEventHandling();
        }
    } events;
    Show(11, leaf);
    ASSERT_EQ(fBanner->observedNode(), leaf);
    // Joined at once, so the folder is gone from disk before the wait starts, and what remains to
    // wait for is the event reaching the main loop.
    std::thread([&] { fs::remove_all(fDir / "top/mid/low/leaf"); }).join();
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return !fBanner->observedNode(); }, 30))
        << "the deletion reaches the banner";
    QOApp->_resetBeepCount();
    ClickButton();
    EXPECT_EQ(QOApp->_beepCount(), 1);
    // leaf had this domain through mid until it was deleted. A banner that still used its old node
    // would have switched the domain on instead of beeping.
    EXPECT_FALSE(domain->isEnabled());

    // With the domain: enabled; a refusal is told as an alert on a later turn of the main loop.
    Show(11, mid);
    rovantest::AlertRecorder recorder;
    auto alerts = [&recorder] { return recorder.MainTexts(); };
    ClickButton();
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return domain->isEnabled(); }, 30));
    EXPECT_TRUE(alerts().empty());
    // Back to off, so that the refused attempt below has something to change and the final check
    // can show that it did not.
    domain->setEnabled(false);
    // The alert's text is taken from this description, which is why it is set explicitly.
    QODictionary* info =
        QODictionary::dictionaryWithObject_forKey(QOSTR("The account is locked."), QOLocalizedDescriptionKey);
    domain->setEnableError(QOError::errorWithDomain_code_userInfo(StorlinkErrorDomain, 3, info));
    ClickButton();
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return !alerts().empty(); }, 30));
    EXPECT_TRUE(recorder.Records()[0].onMainThread);
    EXPECT_EQ(alerts()[0], "The account is locked.");
    EXPECT_FALSE(domain->isEnabled());

    // Option held: the extensions pane, not the domain.
    Requests();
    ClickButton(QOEventModifierFlagOption);
    EXPECT_TRUE(AnyRequestCarries(Requests(), "revealExtensionPoint"));
}

TEST_F(BannerButtons, SignInShowsTheProvidersSheetOnlyOnceLoadedAndEndsItWhenFinished) {
    TQORef<SLProviderDomain> domain = GiveDomain(mid);
    domain->setNeedsAuthentication(true);
    SLUIFakeProviderInterface fake;

    // No library, then no action: nothing.
    Show(13, low);
    // No interface is set yet, so this click ends without asking anyone. The count of 1 after the
    // second click confirms that only that one reached the fake.
    ClickButton();
    SetSLUIProviderInterfaceForTesting(&fake);
    ClickButton();
    EXPECT_EQ(fake.actionsAsked(), 1);
    EXPECT_EQ(fake.controllersMade(), 0);

    fake.setActionProviderIdentifier(QOSTR("com.example.provider.ui"));
    // The preferred size counts only when both sides are non-zero. 640 by 0 becomes 500 by 500 and
    // not 640 by 500, while 420 by 360 is used as it is.
    const struct {
        QOSize preferred, window;
    } sizes[] = {{{0, 300}, {500, 500}}, {{640, 0}, {500, 500}}, {{420, 360}, {420, 360}}};
    for (const auto& c : sizes) {
        fake.setPreferredContentSize(c.preferred);
        ClickButton();
        SLUIActionViewController* action = fake.lastController();
        ASSERT_TRUE(action);
        // The sheet is asked for with the sign-in error, the same domain and code pair that the
        // listing-error rule leaves out.
        EXPECT_EQ(fake.lastError()->code(), -1000);
        EXPECT_TRUE(fake.lastError()->domain()->isEqual(StorlinkErrorDomain));
        EXPECT_EQ(action->providerIdentifier()->utf8(), "com.example.provider.ui");
        EXPECT_EQ(action->domainIdentifier()->utf8(), "acct");
        QOWindow* sheet = action->view()->window();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->contentView()->bounds().size, c.window);
        EXPECT_EQ(sheet->styleMask(), QOWindowStyleMaskTitled | QOWindowStyleMaskResizable);
        EXPECT_EQ(fWindow->attachedSheet(), nullptr) << "not before the remote screen loaded";
        // Plays the part of the remote screen reporting that it has loaded. The window already
        // exists by now, but it becomes the sheet only after this call.
        action->remoteViewControllerDidLoad();
        rovantest::DrainMainRunLoop();
        EXPECT_EQ(fWindow->attachedSheet(), sheet);
        // Finishing with an error ends the sheet too, which leaves the window free for the next
        // size in the table.
        action->finishActionWithError(ErrorOf(StorlinkErrorDomain, 3072));
        rovantest::DrainMainRunLoop();
        EXPECT_EQ(fWindow->attachedSheet(), nullptr);
    }
}

TEST_F(BannerButtons, TryAgainRestartsTheObservationOfTheDomainRootOnce) {
    GiveDomain(mid);
    // The banner shows leaf, two levels below the domain's root, while the recorder watches mid:
    // an event there shows that the restart went to the root and not to the node shown.
    Show(14, leaf);
    // A folder of the root watched for its children, listed with an entry the kernel's records
    // never report (they are held): only the restart finds it.
    nstest::Recorder recorder;
    const nstest::Node observed(CopyNodeRef(mid.GetNodeRef()));
    ASSERT_EQ(recorder.Register(observed, kNodeNotifyChildren), kNodeNoErr);
    // No entry is read from the iterator. It is opened before arrived.txt exists, so that file
    // cannot be among what the opening finds.
    NodeIteratorRef it = nullptr;
    ASSERT_EQ(NodeNewIterator(mid.GetNodeRef(), nullptr, 0, &it), kNodeNoErr);
    DisposeNodeIterator(it);
    // Held before the file is created; otherwise the kernel's own record could announce it, and
    // the event would prove nothing about the button.
    ns::SetHoldingRecordsForTesting(true);
    fDir.file("top/mid/arrived.txt", "x");
    ClickButton();
    // Drained while the records are still held, so the events counted below come from the restart
    // and not from records let through afterwards.
    recorder.Drain();
    ns::SetHoldingRecordsForTesting(false);
    const TRENode arrived = NodeAt(fDir / "top/mid/arrived.txt");
    // Counts additions of this very file under mid and ignores other events. 0 would mean the root
    // was not gone through again, 2 that the file was announced twice.
    int added = 0;
    for (const nstest::Recorded& r : recorder.events())
        if (r.kind == kNodeEventChildAdded && r.parent == mid.GetNodeRef() && r.child == arrived.GetNodeRef())
            ++added;
    EXPECT_EQ(added, 1);
    recorder.Unregister(observed, kNodeNotifyChildren);
}

} // namespace
