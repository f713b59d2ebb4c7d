// The file-provider predicates on domains the node-services layer's test hook gives folders: off
// outside file-provider mode, and in it the domain of everything inside a root, the root found
// from below, and disconnection.
#include "Cloud/CloudLibraryBinding.h"
#include "Cloud/NimbraSharing.h"
#include "Cloud/RV_TNimbraAccountManager.h"
#include "Cloud/StorlinkDomainPredicates.h"
#include "Nodes/NodeTestSupport.h"
#include "Platform/FileProvider/SLProviderDomain.h"
#include "Platform/NodeServices/NSInternal.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Attaches a provider domain to one folder of a small tree and asks the predicates about that
// folder, one two levels below it and one beside it. Each fixture test first forces the framework
// mode, which decides whether the domain is seen at all; the disconnection state of the domain
// object then decides about downloads. Both the attachment and the mode outlive a test, so they
// are undone after it. The account test at the end shares none of this and sets its state through
// a separate test setter.
class StorlinkDomainPredicates : public ::testing::Test {
protected:
    void SetUp() override {
        dir.tree({"root/", "root/a/", "root/a/b/", "outside/"});
        root = nodetest::NodeAt(dir / "root");
        deep = nodetest::NodeAt(dir / "root/a/b");
        outside = nodetest::NodeAt(dir / "outside");
        domain = AdoptQORef((new SLProviderDomain)->initWithIdentifier_displayName(QOSTR("acct"), nullptr));
        // Only root gets the domain, so whatever is found for deep must come from its ancestor.
        ns::SetFPDomainForTesting(root.GetNodeRef(), domain.get());
    }
    void TearDown() override {
        ns::SetFPDomainForTesting(root.GetNodeRef(), nullptr);
        SetUseStorlinkFrameworkForTesting(-1);
    }
    // Members are destroyed in reverse order: the domain and the nodes go before the temporary
    // directory, and the pool drains last.
    QOAutoreleasePool pool;
    rovantest::TempDir dir;
    TRENode root, deep, outside;
    TQORef<SLProviderDomain> domain;
};

TEST_F(StorlinkDomainPredicates, NothingOutsideFileProviderMode) {
    // SetUp has attached the domain all the same; the mode alone hides it.
    SetUseStorlinkFrameworkForTesting(0);
    EXPECT_EQ(StorlinkDomain(deep).get(), nullptr);
    EXPECT_FALSE(IsStorlinkDomainRoot(root));
    EXPECT_EQ(StorlinkRoot(deep), TRENode());
    EXPECT_TRUE(CanDownloadFromDomain(deep));
}

TEST_F(StorlinkDomainPredicates, InFileProviderModeTheRootIsFoundFromBelowAndDisconnectionStopsDownloads) {
    SetUseStorlinkFrameworkForTesting(1);
    EXPECT_EQ(StorlinkDomain(deep).get(), domain.get());
    EXPECT_EQ(StorlinkDomain(outside).get(), nullptr);
    EXPECT_TRUE(IsStorlinkDomainRoot(root));
    EXPECT_FALSE(IsStorlinkDomainRoot(deep));
    EXPECT_EQ(StorlinkRoot(deep), root);
    EXPECT_EQ(StorlinkRoot(root), root);
    EXPECT_EQ(StorlinkRoot(outside), TRENode());

    EXPECT_FALSE(IsDisconnectedDomain(nullptr));
    EXPECT_TRUE(CanDownloadFromDomain(deep));
    // The attached object is changed in place, so deep sees the new state without another
    // attachment, while outside, having no domain, stays downloadable.
    domain->setDisconnectionState(2);
    EXPECT_TRUE(IsDisconnectedDomain(domain.get()));
    EXPECT_FALSE(CanDownloadFromDomain(deep));
    EXPECT_TRUE(CanDownloadFromDomain(outside));
}

TEST(NimbraAccountQuota, UpgradeQuotaAndTierAreOffUntilATestSetsThem) {
    EXPECT_FALSE(RV_TNimbraAccountManager::userHasDeclinedUpgrade());
    EXPECT_FALSE(RV_TNimbraAccountManager::accountIsOverQuota());
    EXPECT_FALSE(RV_TNimbraAccountManager::isMaxTier());
    // Fields left out of the initializer take their defaults, so the declined upgrade still reads
    // false.
    RV_TNimbraAccountManager::SetStateForTesting({.accountIsOverQuota = true, .isMaxTier = true});
    EXPECT_FALSE(RV_TNimbraAccountManager::userHasDeclinedUpgrade());
    EXPECT_TRUE(RV_TNimbraAccountManager::accountIsOverQuota());
    EXPECT_TRUE(RV_TNimbraAccountManager::isMaxTier());
    // The state is static; the empty one restores what the first three checks expect, also for a
    // repeated run in the same process.
    RV_TNimbraAccountManager::SetStateForTesting({});
    EXPECT_FALSE(RV_TNimbraAccountManager::accountIsOverQuota());
}

} // namespace
