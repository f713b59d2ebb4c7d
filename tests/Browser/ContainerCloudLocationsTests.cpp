// The container's cloud location answers on a real folder tree standing for the cloud storage's
// internal folders: the mobile-documents folder, its cloud-documents container, an application's
// library container and a libraries container.
#include "Browser/RV_TBrowserContainerController.h"
#include "Cloud/NimbraDrivePredicates.h"
#include "Cloud/RV_TNimbraAccountManager.h"
#include "Nodes/NodeEventTestSupport.h"
#include "Nodes/NodeTestSupport.h"
#include "Nodes/TNimbraNode.h"
#include "Nodes/TRENodeFactory.h"
#include "support/TestBrowserContainerController.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using nodetest::NodeAt;
using nodetest::VirtualNode;

// With the node factory running, so that the computer, Desktop and Documents are its own nodes.
class ContainerCloudLocationsTest : public nodetest::NodeEventsTest {
protected:
    // The base fixture is set up first, then the node factory, and only then are the tree and the
    // container made, so that the nodes a test asks for come from a running factory. The cloud
    // folders are not set here: until a test calls PointFactoryAtTree, the tree is just a set of
    // ordinary folders.
    void SetUp() override {
        NodeEventsTest::SetUp();
        TRENodeFactory::Initialize();
        // A name ending in a slash becomes a folder. Mobile/note.txt has none and becomes a file,
        // which gives the tests a node inside the mobile-documents folder that is not a container.
        fDir.tree({"Mobile/", "Mobile/com~meridane~Vaultine/", "Mobile/com~meridane~Vaultine/Notes/",
                   "Mobile/com~meridane~Vaultine/Notes/Sub/", "Mobile/com~meridane~Pages/",
                   "Mobile/com~meridane~Pages/Documents/", "Mobile/com~meridane~Pages/Documents/Drafts/",
                   "Mobile/Libraries/", "Mobile/Libraries/Sketches/", "Mobile/Libraries/Sketches/Inner/",
                   "Mobile/note.txt", "Elsewhere/", "Elsewhere/Deep/"});
        // Symbolic links in the temporary path are resolved once here, so that every path built
        // from fRoot has the resolved spelling.
        fRoot = std::filesystem::canonical(fDir.path());
        fContainer = rovantest::MakeTestContainer();
    }
    // The cloud folders and the account state are set through calls that take no fixture object,
    // so they would outlast the test and reach the next one unless cleared here. The container is
    // let go before the factory starts its teardown, and the drain runs before Finalize. The base
    // fixture goes last, the reverse of SetUp.
    void TearDown() override {
        SetCloudFoldersForTesting({});
        RV_TNimbraAccountManager::SetStateForTesting({});
        fContainer = nullptr;
        TRENodeFactory::AboutToTearDown();
        Drain();
        TRENodeFactory::Finalize();
        NodeEventsTest::TearDown();
    }
    // A missing path is reported with its name, but the test goes on with the empty node. An
    // ASSERT cannot be used, since it needs a function returning void.
    TRENode At(const char* relative) const {
        const TRENode node = NodeAt(fRoot / relative);
        EXPECT_TRUE(node) << relative;
        return node;
    }
    // The order matters: the mobile-documents folder, the cloud-documents container, then the
    // libraries container. The application's container, com~meridane~Pages, is not passed, so it
    // has to be recognised by where it lies. Nodes must be asked about after this call to get
    // cloud answers.
    void PointFactoryAtTree() const {
        SetCloudFoldersForTesting({At("Mobile"), At("Mobile/com~meridane~Vaultine"), At("Mobile/Libraries")});
    }
    // The pointer is borrowed from fContainer and is good only between SetUp and TearDown.
    RV_TBrowserContainerController* c() const { return fContainer.get(); }

    rovantest::TempDir fDir;
    std::filesystem::path fRoot;
    TQORef<rovantest::TestBrowserContainerController> fContainer;
};

const char* const kTreeFolders[] = {
    "Mobile",
    "Mobile/com~meridane~Vaultine",
    "Mobile/com~meridane~Vaultine/Notes",
    "Mobile/com~meridane~Pages",
    "Mobile/com~meridane~Pages/Documents/Drafts",
    "Mobile/Libraries/Sketches",
    "Mobile/Libraries/Sketches/Inner",
    "Elsewhere/Deep",
};

// These are mostly the folders that get cloud types in the next test. Mobile is 0 here and 1
// there, so the folder names alone must not decide the answer.
TEST_F(ContainerCloudLocationsTest, WithoutTheCloudDriveEveryNodeIsAnOrdinaryFolder) {
    for (const char* relative : kTreeFolders) {
        const TRENode node = At(relative);
        EXPECT_EQ(c()->cloudFolderTypeForNode(node), 0) << relative;
        EXPECT_FALSE(c()->nodeIsInNimbra_allowQueryHits(node, true)) << relative;
        EXPECT_FALSE(c()->NimbraNodeIsUserVisible(node)) << relative;
        EXPECT_FALSE(c()->nodeIsAnNimbraRoot(node)) << relative;
        EXPECT_FALSE(c()->isTheNimbraNode(node)) << relative;
        EXPECT_FALSE(c()->cloudContainerForNode(node)) << relative;
        EXPECT_EQ(c()->parentNodeToOpen(node), node.GetParent()) << relative;
        const TRENodeVector popup = c()->popupPathForNode(node);
        // This has to be an ASSERT, because the lines below read elements 0 and 1 and would run
        // past the end of a shorter path.
        ASSERT_GE(popup.size(), 2u) << relative;
        EXPECT_EQ(popup[0], node) << relative;
        EXPECT_EQ(popup[1], node.GetParent()) << relative;
    }
    EXPECT_FALSE(c()->mobileDocumentsFolderForNode(At("Mobile")));
    EXPECT_FALSE(c()->vaultineNodeForNode(At("Mobile")));
    // Signed out, the cloud drive is its placeholder, which no folder of the tree is.
    EXPECT_TRUE(TNimbraNode::IsLiveNimbraNode(c()->theNimbraNode()));
    EXPECT_FALSE(TNimbraNode::TheOriginalNimbraLibraries().size());
    EXPECT_FALSE(c()->isShowingNimbraDriveContent());
    // An empty node maps to an empty node, and a folder outside the cloud maps to itself.
    EXPECT_FALSE(c()->mapToUserVisibleCloudLocation(TRENode()));
    EXPECT_EQ(c()->mapToUserVisibleCloudLocation(At("Elsewhere")), At("Elsewhere"));
}

// The type follows from the place in the tree. Directly in Mobile, the cloud-documents container
// is 3 and other folders are 6, the libraries container among them. Anything below the
// cloud-documents container is 5 at either depth tried, whereas below Libraries the first level is
// 7 (Sketches) and the next is 8 (Inner).
TEST_F(ContainerCloudLocationsTest, CloudFolderTypesOnTheTree) {
    PointFactoryAtTree();
    // The node asked about lies outside Mobile and still gets Mobile as the answer, so this call
    // does not test whether the node is inside. With no cloud folders set, it gave an empty node
    // even for Mobile itself.
    EXPECT_EQ(c()->mobileDocumentsFolderForNode(At("Elsewhere")), At("Mobile"));
    EXPECT_EQ(c()->cloudLibrariesContainer(), At("Mobile/Libraries"));
    const struct {
        const char* relative;
        int type;
    } cases[] = {
        {"Mobile", 1},
        {"Mobile/com~meridane~Vaultine", 3},
        {"Mobile/com~meridane~Vaultine/Notes", 5},
        {"Mobile/com~meridane~Vaultine/Notes/Sub", 5},
        {"Mobile/com~meridane~Pages", 6},
        {"Mobile/Libraries", 6},
        {"Mobile/com~meridane~Pages/Documents", 4},
        {"Mobile/Libraries/Sketches", 7},
        {"Mobile/Libraries/Sketches/Inner", 8},
        {"Mobile/note.txt", 0}, // not a container
        {"Elsewhere/Deep", 0},  // outside the mobile-documents folder
    };
    for (const auto& test : cases)
        EXPECT_EQ(c()->cloudFolderTypeForNode(At(test.relative)), test.type) << test.relative;

    // A cloud library container (by its kind flag) is a library root wherever it is.
    EXPECT_EQ(c()->cloudFolderTypeForNode(VirtualNode("library", kNodeIsContainer | 0x1000000000000)), 7);
    EXPECT_EQ(c()->cloudFolderTypeForNode(TRENode()), 0);
}

TEST_F(ContainerCloudLocationsTest, InTheCloudFollowsTheFileSystemPathAndTheKinds) {
    PointFactoryAtTree();
    EXPECT_TRUE(c()->nodeIsInNimbra_allowQueryHits(At("Mobile/com~meridane~Pages/Documents"), false));
    EXPECT_FALSE(c()->nodeIsInNimbra_allowQueryHits(At("Elsewhere"), true));
    // A folder whose name begins with the mobile-documents folder's but lies beside it.
    std::filesystem::create_directory(fRoot / "MobileTwin");
    // Compared as plain text, the path of MobileTwin starts with the path of Mobile and would pass
    // as being inside it. The comparison has to end at a whole path component.
    EXPECT_FALSE(c()->nodeIsInNimbra_allowQueryHits(At("MobileTwin"), true));
    EXPECT_FALSE(c()->nodeIsInNimbra_allowQueryHits(TRENode(), true));
}

// Being visible and being a root are separate answers, and the table holds all four combinations:
// Mobile is a root but hidden, the cloud-documents container is both, Notes is visible but no
// root, and Inner is neither.
TEST_F(ContainerCloudLocationsTest, UserVisibilityAndRoots) {
    PointFactoryAtTree();
    const struct {
        const char* relative;
        bool visible, root;
    } cases[] = {
        {"Mobile", false, true},
        {"Mobile/com~meridane~Vaultine", true, true},
        {"Mobile/com~meridane~Vaultine/Notes", true, false},
        {"Mobile/com~meridane~Vaultine/Notes/Sub", true, false},
        // The library container itself is not user-visible; its Documents folder and below are.
        {"Mobile/com~meridane~Pages", false, true},
        {"Mobile/com~meridane~Pages/Documents", true, true},
        {"Mobile/com~meridane~Pages/Documents/Drafts", true, false},
        {"Mobile/Libraries/Sketches", false, true},
        {"Mobile/Libraries/Sketches/Inner", false, false},
        {"Mobile/note.txt", false, false},
        {"Elsewhere/Deep", false, false},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(c()->NimbraNodeIsUserVisible(At(test.relative)), test.visible) << test.relative;
        EXPECT_EQ(c()->nodeIsAnNimbraRoot(At(test.relative)), test.root) << test.relative;
    }
}

// The container is the ancestor directly below Mobile, however deep the node is: Drafts climbs
// past Documents to com~meridane~Pages. A container asked about itself answers itself.
TEST_F(ContainerCloudLocationsTest, CloudContainerAndItsTitle) {
    PointFactoryAtTree();
    const struct {
        const char* relative;
        const char* container; // nullptr: none
    } cases[] = {
        {"Mobile/com~meridane~Pages/Documents/Drafts", "Mobile/com~meridane~Pages"},
        {"Mobile/com~meridane~Vaultine/Notes/Sub", "Mobile/com~meridane~Vaultine"},
        {"Mobile/com~meridane~Pages", "Mobile/com~meridane~Pages"},
        {"Elsewhere/Deep", nullptr},
    };
    for (const auto& test : cases) {
        // A null container stands for the empty node and must not reach At, which would build a
        // path from the null pointer.
        const TRENode expected = test.container ? At(test.container) : TRENode();
        EXPECT_EQ(c()->cloudContainerForNode(At(test.relative)), expected) << test.relative;
    }
    // The title is compared with the node's own Name() and not with literal text, so the test does
    // not depend on how the container's name is shown. Without a container the title is an empty
    // string, not an error.
    EXPECT_EQ(c()->titleForNimbraContainer(At("Mobile/com~meridane~Pages/Documents/Drafts")),
              At("Mobile/com~meridane~Pages").Name());
    EXPECT_EQ(c()->titleForNimbraContainer(At("Elsewhere")).Length(), 0);
}

TEST_F(ContainerCloudLocationsTest, CloudDocumentsFolderCountsWhenTheAccountKeepsItInTheCloud) {
    PointFactoryAtTree();
    const TRENode documents = TRENodeFactory::Documents(true);
    ASSERT_TRUE(documents);
    const std::filesystem::path lettersPath =
        std::filesystem::path(documents.GetPOSIXPath(true).c_str()) / "Letters";
    // create_directories accepts a folder that already exists, so a Letters folder already in
    // place does not fail the test.
    std::filesystem::create_directories(lettersPath);
    const TRENode letters = NodeAt(lettersPath);
    ASSERT_TRUE(letters);

    // The same two nodes are asked before and after the account state changes. An answer
    // remembered from these first calls would fail the later checks.
    EXPECT_FALSE(c()->isCloudDesktopOrDocumentsNode(documents));
    EXPECT_FALSE(c()->nodeIsInNimbra_allowQueryHits(letters, true));
    RV_TNimbraAccountManager::StateForTesting state;
    state.documentsIsInTheCloud = true;
    RV_TNimbraAccountManager::SetStateForTesting(state);
    EXPECT_TRUE(c()->isCloudDesktopOrDocumentsNode(documents));
    // The folder itself and what lies in it are told apart by two calls: Letters is a descendant
    // but not the Documents node. Code that wants both has to ask both.
    EXPECT_FALSE(c()->isCloudDesktopOrDocumentsNode(letters));
    EXPECT_TRUE(c()->isCloudDesktopOrDocumentsDescendantNode(letters));
    EXPECT_TRUE(c()->nodeIsInNimbra_allowQueryHits(letters, true));
    EXPECT_TRUE(c()->NimbraNodeIsUserVisible(letters));
    EXPECT_TRUE(c()->nodeIsAnNimbraRoot(documents));
    EXPECT_FALSE(c()->isCloudDesktopOrDocumentsDescendantNode(At("Elsewhere")));
}

// For Sub the path is Sub, Notes and the cloud drive node, leaving out the cloud-documents
// container. For Drafts it is Drafts, Documents and the drive node, leaving out
// com~meridane~Pages. Sketches is itself a root, so the drive node follows it at once.
TEST_F(ContainerCloudLocationsTest, PopupPathStopsAtCloudRoots) {
    PointFactoryAtTree();
    // The pop-up ends at the cloud root (or just below the cloud-documents container) with the
    // cloud drive node, signed out its placeholder, instead of going on to the disk.
    const struct {
        const char* relative;
        std::vector<const char*> path;
    } cases[] = {
        {"Mobile/com~meridane~Vaultine/Notes/Sub",
         {"Mobile/com~meridane~Vaultine/Notes/Sub", "Mobile/com~meridane~Vaultine/Notes"}},
        {"Mobile/com~meridane~Pages/Documents/Drafts",
         {"Mobile/com~meridane~Pages/Documents/Drafts", "Mobile/com~meridane~Pages/Documents"}},
        {"Mobile/Libraries/Sketches", {"Mobile/Libraries/Sketches"}},
    };
    for (const auto& test : cases) {
        TRENodeVector expected;
        for (const char* relative : test.path)
            expected.push_back(At(relative));
        expected.push_back(TNimbraNode::LiveNimbraNode());
        // The whole vectors are compared, so a real ancestor listed after the cloud root, or a
        // second drive node, fails the case.
        EXPECT_EQ(c()->popupPathForNode(At(test.relative)), expected) << test.relative;
    }
}

TEST_F(ContainerCloudLocationsTest, PopupPathOfAnOrdinaryFolderIsItsRealParentChain) {
    // No virtual aggregate folder exists, so in the system folder or not the pop-up lists the
    // real parents, up to the computer.
    const TRENode deep = At("Elsewhere/Deep");
    TRENodeVector real;
    // The walk ends when GetParent gives an empty node, so the chain runs from the folder up to
    // the topmost node, in the same order as the pop-up.
    for (TRENode walk = deep; walk; walk = walk.GetParent())
        real.push_back(walk);
    // Deep, Elsewhere and at least one folder above them must be there. This also keeps back()
    // from being called on an empty vector.
    ASSERT_GE(real.size(), 3u);
    EXPECT_EQ(real.back(), TRENodeFactory::Computer());
    EXPECT_EQ(c()->popupPathForNode(deep), real);
    EXPECT_TRUE(c()->popupPathForNode(TRENode()).empty());
}

TEST_F(ContainerCloudLocationsTest, PrettyPathNamesTheFoldersFromTheRootButNeverTheComputer) {
    const TRENode deep = At("Elsewhere/Deep");
    const TRENodeVector popup = c()->popupPathForNode(deep);
    const TRENode computer = TRENodeFactory::Computer();
    ASSERT_TRUE(computer);
    // This shows that the computer is in the pop-up path, so its absence from the string below
    // means it was left out on purpose and not simply missing from the chain.
    ASSERT_EQ(popup.back(), computer) << "the real chain goes up to the computer";

    const std::string pretty(c()->pathPrettyStringForNode(deep).c_str());
    const std::string computerName(computer.Name().c_str());
    // Searching for an empty string finds it at position 0, so an empty computer name would make
    // the next check fail for the wrong reason.
    ASSERT_FALSE(computerName.empty());
    EXPECT_EQ(pretty.find(computerName), std::string::npos) << pretty;
    const size_t elsewhere = pretty.find("Elsewhere");
    const size_t deepAt = pretty.find("Deep");
    ASSERT_NE(elsewhere, std::string::npos) << pretty;
    ASSERT_NE(deepAt, std::string::npos) << pretty;
    // The pop-up runs from the folder up and the string from the root down. Only the order of the
    // two names is checked, so the separator between them is left open.
    EXPECT_LT(elsewhere, deepAt) << "from the root down";
}

TEST_F(ContainerCloudLocationsTest, ParentNodeToOpen) {
    EXPECT_FALSE(c()->parentNodeToOpen(TRENodeFactory::Computer()));
    EXPECT_FALSE(c()->parentNodeToOpen(VirtualNode("placeholder", 0x8000000)));
    EXPECT_FALSE(c()->parentNodeToOpen(TRENode()));
    // This is asked before the cloud folders are set, so the answer is the real parent.
    EXPECT_EQ(c()->parentNodeToOpen(At("Elsewhere/Deep")), At("Elsewhere"));
    // A cloud root opens the cloud drive node, signed out its placeholder.
    PointFactoryAtTree();
    EXPECT_EQ(c()->parentNodeToOpen(At("Mobile/com~meridane~Pages")), TNimbraNode::LiveNimbraNode());
    // Notes is not a cloud root, and its real parent is the cloud-documents container, yet the
    // drive node is opened in its place. Without the cloud folders, the first test gets the real
    // parent for this same folder.
    EXPECT_EQ(c()->parentNodeToOpen(At("Mobile/com~meridane~Vaultine/Notes")), TNimbraNode::LiveNimbraNode());
}

} // namespace
