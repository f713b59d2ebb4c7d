// The node factory's applications folders on a fake system root and a fake home, the extra
// applications folder named by a preference, the program-made and not-yet-built containers, the
// application lookup by identifier, and the computer node's singleton and the view-options
// controller across the counted set-up and teardown.
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TViewOptionsSettingsController.h"
#include "Nodes/TComputerNode.h"
#include "Nodes/TEmptyCustomNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Nodes/TRENodeIterator.h"
#include "Platform/Object/QOString.h"
#include "Shared/RV_TUserDefaults.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace nodetest;

namespace {

// Checks what the factory's static calls return after each test lays out its own folders, either
// in a temporary directory that stands in for the system root or under HOME. The root, the
// one-time lookups and the preference stored under this ID belong to the whole process, so the
// fixture sets them before a test and puts them back afterwards. The folder tests build their
// trees only once the factory is up, and so rely on lookups being made on request. The last test
// goes without the fixture and drives the counted set-up and teardown itself.
constexpr UDefaults::RegistryID kExtraApplicationsURL = UDefaults::RegistryID(292);

class NodeFactoryFoldersTest : public NodeEventsTest {
protected:
    void SetUp() override {
        NodeEventsTest::SetUp();
        TRENodeFactory::SetSystemRootForTesting(TString(fRoot.path().c_str()));
        // Answers kept from an earlier test would otherwise survive into this one and refer to
        // that test's root.
        TRENodeFactory::ResetOneTimeLookupsForTesting();
        TRENodeFactory::Initialize();
    }
    void TearDown() override {
        // The drain has to sit between these two calls: it serves the main run loop, where
        // released custom nodes are destroyed, and handles waiting events before the factory is
        // finalised.
        TRENodeFactory::AboutToTearDown();
        Drain();
        TRENodeFactory::Finalize();
        // fRoot lives only as long as this test object, so the process-wide root must not go on
        // naming it.
        TRENodeFactory::SetSystemRootForTesting(TString("/"));
        TRENodeFactory::ResetOneTimeLookupsForTesting();
        // Runs after every test of the fixture, including those that never set the preference, so
        // no stored folder reaches a later test.
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, kExtraApplicationsURL);
        // Comes last because the Drain() above still needs the event queue that this call shuts
        // down.
        NodeEventsTest::TearDown();
    }
    // HOME must be set, as the path is built directly from what getenv returns.
    static std::filesystem::path Home() { return std::getenv("HOME"); }
    rovantest::TempDir fRoot;
};

TEST_F(NodeFactoryFoldersTest, ApplicationsFoldersOfTheDomains) {
    fRoot.tree({"usr/", "usr/local/", "usr/local/share/", "usr/local/share/applications/",
                "usr/local/share/applications/Utilities/", "usr/share/", "usr/share/applications/",
                "usr/share/applications/Utilities/"});
    // This folder is outside fRoot and the fixture's teardown does not remove it, so it may be
    // left from an earlier test; create_directories accepts one that is already there.
    std::filesystem::create_directories(Home() / ".local/share/applications");
    const TRENode local = NodeAt(fRoot / "usr/local/share/applications");
    const TRENode system = NodeAt(fRoot / "usr/share/applications");
    const TRENode user = NodeAt(Home() / ".local/share/applications");
    // Without this, a nil node on both sides would let the comparisons below pass with nothing
    // found.
    ASSERT_TRUE(local && system && user);

    EXPECT_EQ(TRENodeFactory::DeviceApplications(), local);
    EXPECT_EQ(TRENodeFactory::SystemApplications(), system);
    EXPECT_EQ(TRENodeFactory::UserApplications(), user);
    // With all three domains present, the sidebar takes the local one.
    EXPECT_EQ(TRENodeFactory::ApplicationsNodeForSidebar(), local);
    EXPECT_EQ(TRENodeFactory::DeviceUtilities(), NodeAt(fRoot / "usr/local/share/applications/Utilities"));
    EXPECT_EQ(TRENodeFactory::SystemUtilities(), NodeAt(fRoot / "usr/share/applications/Utilities"));
    EXPECT_FALSE(TRENodeFactory::DeveloperApplications()) << "there is no developer applications folder";

    struct Case {
        const char* what;
        TRENode node;
        bool expected;
    };
    // The system domain's folders exist and are found, yet they do not count; only the local and
    // user domains do.
    const Case cases[] = {
        {"the local domain's applications", local, true},
        {"the local domain's utilities", TRENodeFactory::DeviceUtilities(), true},
        {"the user's applications", user, true},
        {"the system domain's applications", system, false},
        {"the system domain's utilities", TRENodeFactory::SystemUtilities(), false},
        {"the home folder", TRENodeFactory::Home(), false},
        {"the nil node", TRENode(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TRENodeFactory::IsAnApplicationsFolder(c.node), c.expected) << c.what;
}

TEST_F(NodeFactoryFoldersTest, MissingFoldersFallBackAndComeBackWhenMade) {
    // No local domain: the device's applications are the user's; the sidebar's too.
    std::filesystem::create_directories(Home() / ".local/share/applications");
    const TRENode user = NodeAt(Home() / ".local/share/applications");
    EXPECT_EQ(TRENodeFactory::DeviceApplications(), user);
    EXPECT_EQ(TRENodeFactory::ApplicationsNodeForSidebar(), user);
    // Only the device's folder falls back to the user's. This call also matters for the end of the
    // test: it asks while the folder is missing, so the later success shows that an empty answer
    // was not kept.
    EXPECT_FALSE(TRENodeFactory::SystemApplications());
    EXPECT_FALSE(TRENodeFactory::DeviceUtilities());
    EXPECT_FALSE(TRENodeFactory::SystemUtilities());
    // A validated slot that held nothing is looked up again.
    fRoot.tree({"usr/", "usr/share/", "usr/share/applications/"});
    EXPECT_EQ(TRENodeFactory::SystemApplications(), NodeAt(fRoot / "usr/share/applications"));
}

TEST_F(NodeFactoryFoldersTest, ExtraApplicationsFolderFromThePreference) {
    fRoot.tree({"extra/", "file"});
    // The link leads to the same folder that is accepted under its own name, so its case shows
    // that links are not followed.
    fRoot.symlink("link", fRoot / "extra");
    auto url = [&](const char* leaf) { return std::string("file://") + (fRoot / leaf).string(); };
    struct Case {
        const char* what;
        std::string preference;
        bool found;
    };
    const Case cases[] = {
        {"no preference", "", false},
        {"a folder", url("extra"), true},
        {"a file", url("file"), false},
        {"a link to a folder", url("link"), false},
        {"nothing there", url("missing"), false},
        {"not a URL", "::", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The preference is read once, so without this reset the nil answer of the first case
        // would still be returned for "a folder".
        TRENodeFactory::ResetOneTimeLookupsForTesting();
        RV_TUserDefaults::setObject_forRegID(
            QOClassMsg{}, QOString::stringWithUTF8String(c.preference.c_str()), kExtraApplicationsURL);
        const TRENode found = TRENodeFactory::ExtraApplications();
        EXPECT_EQ(bool(found), c.found);
        if (c.found) {
            EXPECT_EQ(found, NodeAt(fRoot / "extra"));
        }
        // Read once: a later preference is not read; an unusable one is forgotten for good.
        RV_TUserDefaults::setObject_forRegID(
            QOClassMsg{}, QOString::stringWithUTF8String(url("extra").c_str()), kExtraApplicationsURL);
        // For "a file" the preference now names a usable folder, yet the answer must stay nil.
        EXPECT_EQ(TRENodeFactory::ExtraApplications(), found);
    }
}

TEST_F(NodeFactoryFoldersTest, ProgramMadeNodesAndContainersNotBuiltYet) {
    // The new-document button's placeholder: a childless custom folder, made once.
    const TRENode button = TRENodeFactory::NewDocumentButtonNode();
    ASSERT_NE(TCustomNode::FindWithType<TEmptyCustomNode>(button), nullptr);
    // Equality with the first call's node shows that a second call does not make another
    // placeholder.
    EXPECT_EQ(TRENodeFactory::NewDocumentButtonNode(), button);
    EXPECT_EQ(std::string(button.Name().c_str()), "New Document");
    EXPECT_FALSE(TRENodeIterator(button, 0, 0).First());

    // The real /usr is expected although the system root is set to fRoot, so this node does not
    // follow the test root.
    EXPECT_EQ(TRENodeFactory::System(), NodeAt("/usr"));
    // Without the file manager application the library's own resources hold the built-in
    // searches (each a package with its saved search inside) and the default description.
    const TRENode resources = TRENodeFactory::RovanResourcesFolder();
    ASSERT_TRUE(resources);
    EXPECT_EQ(TRENodeFactory::BuiltInSearches(), resources.FindChild(TString("MyLibraries")));
    for (TRENode search : {TRENodeFactory::RecentsSearch(), TRENodeFactory::SharedWithMe(),
                           TRENodeFactory::SharedByMe(), TRENodeFactory::AllShared()}) {
        ASSERT_TRUE(search);
        EXPECT_EQ(search.GetParent(), TRENodeFactory::BuiltInSearches());
        EXPECT_TRUE(search.FindChild(TString("Resources")).FindChild(TString("search.savedSearch")));
    }
    EXPECT_EQ(std::string(TRENodeFactory::RecentsSearch().RawName().c_str()), "myDocuments.cannedSearch");
    EXPECT_EQ(std::string(TRENodeFactory::SmartPlist().RawName().c_str()), "default_smart.plist");
    for (TRENode container :
         {TRENodeFactory::NetworkOpticalDisc(), TRENodeFactory::Wavelo(), TRENodeFactory::LiveVaultine(),
          TRENodeFactory::AppSpecificCloudDocuments(), TRENodeFactory::DocumentsWithContainersNode(),
          TRENodeFactory::OnMySolenAppLibraryNode(), TRENodeFactory::VirtualApplications(),
          TRENodeFactory::VirtualUtilities()})
        EXPECT_FALSE(container);
    // The container itself is nil here, and the ordinary documents folder must not be taken for
    // it.
    EXPECT_FALSE(TRENodeFactory::IsDocumentsWithContainersNode(TRENodeFactory::Documents()));
}

TEST_F(NodeFactoryFoldersTest, ApplicationByBundleIdentifier) {
    EXPECT_FALSE(TRENodeFactory::AppNodeByBundleID(TString()));
    EXPECT_FALSE(TRENodeFactory::AppNodeByBundleID(TString("no.such.application.here")));
    EXPECT_FALSE(TRENodeFactory::AppNodeByBundleID(TString("../applications/x")));
    const std::filesystem::path entry = rovantest::FirstSystemDesktopEntry();
    // The three lookups above need no installed application, so they have already run when the
    // test is skipped here.
    if (entry.empty()) GTEST_SKIP() << "no desktop entries on this machine";
    // The identifier is the file name without its last extension, while the node's name keeps it:
    // for org.x.Foo.desktop the lookup uses org.x.Foo and expects the name org.x.Foo.desktop.
    const TRENode app = TRENodeFactory::AppNodeByBundleID(TString(entry.stem().string().c_str()));
    ASSERT_TRUE(app);
    EXPECT_EQ(std::string(app.Name().c_str()), entry.filename().string());
}

// The counted set-up makes the one computer node and the last teardown forgets it; the
// view-options controller made between them is torn down with it.
TEST(NodeFactoryComputerSingleton, LivesFromSetUpToTheLastTeardown) {
    // Holds only if whatever ran earlier in this process has balanced its own set-ups with
    // teardowns.
    ASSERT_EQ(TComputerNode::Singleton(), nullptr);
    // The second round shows that a set-up works again after a full teardown.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        RVRovanViewGutsController::initializeCounted();
        TComputerNode* made = TComputerNode::Singleton();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made, TCustomNode::FindWithType<TComputerNode>(TRENodeFactory::Computer()));
        // A nested set-up makes no second one.
        RVRovanViewGutsController::initializeCounted();
        EXPECT_EQ(TComputerNode::Singleton(), made);
        ASSERT_NE(RV_TViewOptionsSettingsController::sharedController(), nullptr);
        // Two set-ups are open at this point, so this takes the count from 2 to 1 and both objects
        // must survive; the next finalizeCounted() takes it to 0 and both must go.
        RVRovanViewGutsController::finalizeCounted();
        EXPECT_EQ(TComputerNode::Singleton(), made) << "only the last teardown forgets it";
        // Asks only whether a controller exists, so the answer does not depend on what
        // sharedController() does when there is none.
        EXPECT_TRUE(RV_TViewOptionsSettingsController::sharedControllerExistsForTesting());
        RVRovanViewGutsController::finalizeCounted();
        EXPECT_EQ(TComputerNode::Singleton(), nullptr);
        EXPECT_FALSE(RV_TViewOptionsSettingsController::sharedControllerExistsForTesting());
        // Released custom nodes are destroyed on the main run loop, so it is served here before
        // the next round makes a new computer node.
        rovantest::DrainMainRunLoop();
    }
}

} // namespace
