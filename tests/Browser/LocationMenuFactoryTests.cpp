// The location menu factory on real folders: the target and its ancestors, two builds in quick
// succession (only the second's items reach the menu), an equal description starting nothing,
// the cloud target and cloud container sections through the cloud hooks, the sidebar sections
// (hidden sidebar, move-panel order and exclusions), recent places, the ancestor path ending at a
// file-provider domain root, the Desktop and Documents disambiguation, and the top item chosen.
#include "Browser/RVLocationMenuFactory.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TStandardViewSettings.h"
#include "Cloud/CloudLibraryBinding.h"
#include "Cloud/NimbraDrivePredicates.h"
#include "Cloud/NimbraFolderTypes.h"
#include "Cloud/NimbraMenuTitles.h"
#include "Cloud/RV_TNimbraAccountManager.h"
#include "Cloud/StorlinkDomainPredicates.h"
#include "Nodes/TNimbraNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/FileProvider/SLProviderDomain.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NSSidebarContainers.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOPopUpButton.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/support/RunLoopSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the location menu factory on a temporary folder tree and compares the pop-up button's menu,
// read back as lines of text, with the expected lines. A test describes the menu with Data(), and
// Build() starts the factory and runs the main run loop until the finished items have arrived. A
// description equal to the last one starts no build, so a test that calls Build() repeatedly has
// to change something each time. Cloud state, sidebar contents and section timing come from
// process-wide test hooks, which the fixture resets after each test.
class TLmfTarget : public QOObject, public RVLocationMenuItemTargetProtocol {
    QO_CLASS(TLmfTarget, QOObject)
public:
    // The actions are empty because no test here triggers one: menu items are judged by their
    // selector and target alone.
    void retargetFromMenuItem(QOObject*) override {}
    void retargetFromCloudMenuItem(QOObject*) override {}
    void otherLocation(QOObject*) override {}
    void toggleSidebar(QOObject*) override {}
};
// Ties each method to its selector string. The tests compare a menu item's action with these
// strings, so they must match the ones the factory uses.
QO_DEFINE_CLASS(TLmfTarget, QOObject)
QO_ADOPTS(RVLocationMenuItemTargetProtocol)
QO_METHOD(retargetFromMenuItem, "retargetFromMenuItem:")
QO_METHOD(retargetFromCloudMenuItem, "retargetFromCloudMenuItem:")
QO_METHOD(otherLocation, "otherLocation:")
QO_METHOD(toggleSidebar, "toggleSidebar:")
QO_END_CLASS

TRENode LmfNode(const fs::path& path) {
    return TRENode(QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str())));
}

QOURL* LmfURL(const fs::path& path) {
    return QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str()));
}

// A null string gives an empty one, so an item without a title shows up as an empty line in a
// comparison.
std::string LmfText(QOString* s) {
    return s ? s->UTF8String() : "";
}

// The menu as lines: "--" a separator, "# Title" a header, else the item's title.
std::vector<std::string> LmfLines(QOMenu* menu) {
    std::vector<std::string> lines;
    // A null menu gives no lines, because the condition tests the pointer before it asks for the
    // count.
    for (long i = 0; menu && i < menu->numberOfItems(); ++i) {
        QOMenuItem* item = menu->itemAtIndex(i);
        if (item->isSeparatorItem())
            lines.push_back("--");
        else if (item->isSectionHeader())
            lines.push_back("# " + LmfText(item->title()));
        else
            lines.push_back(LmfText(item->title()));
    }
    return lines;
}

// Blocks the first build of a test in its first section until the test lets it go, and counts
// the sections every build reaches.
std::atomic<uint64_t> gLmfHeldGeneration{0};
// Set by the test's thread and polled by the waiting build, hence atomic.
std::atomic<bool> gLmfRelease{false};
std::atomic<int> gLmfHeldSections{0};
// Receives the generation number of the build that reached a section. It runs in the middle of
// that build, so waiting here holds the build back.
void LmfSectionHook(uint64_t genCount) {
    // Builds of other generations neither wait nor count, so a later build can finish while the
    // chosen one is held.
    if (genCount != gLmfHeldGeneration.load()) return;
    // fetch_add returns the count before the addition, so only the first section waits and the
    // later ones are merely counted. The 60 seconds bound the wait if a test fails before it sets
    // the release flag.
    if (gLmfHeldSections.fetch_add(1) == 0) rovantest::WaitUntil([] { return gLmfRelease.load(); }, 60.0);
}

// Read by the hook below, which is a free function and has no access to the fixture. TearDown
// empties it.
std::vector<TRENode> gLmfCloudFolders;
// A node is in the cloud if it is one of the listed folders or lies anywhere below one.
bool LmfInCloud(const TRENode& node) {
    for (const TRENode& folder : gLmfCloudFolders)
        if (node == folder || folder.IsAncestorOf(node)) return true;
    return false;
}
std::vector<TNimbraPathComponent> gLmfPathMetadata;
// Ignores the URL and returns the same path for any target, so the global must be filled to suit
// the target under test.
std::vector<TNimbraPathComponent> LmfPathMetadata(QOURL*) {
    return gLmfPathMetadata;
}
// Gives every node the same nonzero type, so any target counts as a typed cloud folder while this
// hook is set.
int LmfCloudFolderTypeOne(const TRENode&) {
    return 1;
}

class LocationMenuFactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Counted: finalizeCounted at the end of TearDown is the matching call.
        RVRovanViewGutsController::initializeCounted();
        // Creates the folders the tests use as targets, containers and places. No test may expect
        // a node for a name that is not listed here or created later.
        fFolder.tree({"a/b/c/", "a/x/", "cloud/docs/", "elsewhere/", "recent/"});
        fButton = AdoptQORef((new QOPopUpButton)->initWithFrame_pullsDown(QORect{{0, 0}, {200, 24}}, false));
        fTarget = AdoptQORef(static_cast<TLmfTarget*>((new TLmfTarget)->init()));
        // The factory works on the button the fixture holds, and the tests read the menu back from
        // that same button.
        fFactory = AdoptQORef((new RVLocationMenuFactory)->initWithPopUpButton(fButton.get()));
    }
    void TearDown() override {
        // The hooks and scripted states are process-wide, so what one test leaves behind would
        // change the menus of the next.
        RVLocationMenuFactory::SetSectionHookForTesting(nullptr);
        RVStandardViewSettingsSeams::SetNimbraTestHooks({});
        SetNimbraPathComponentDisplayMetadataForTesting(nullptr);
        SetCloudFolderTypeForTesting(nullptr);
        SetCloudFoldersForTesting({});
        RV_TNimbraAccountManager::SetStateForTesting({});
        SetUseStorlinkFrameworkForTesting(-1);
        // Only a test that called Script() has containers to switch back. Both codes are reset,
        // whichever of them it used.
        for (OSType code : {'favs', 'vols'})
            if (fScripted) ns::UseScriptedSidebarContainerForTesting(code, false);
        gLmfCloudFolders.clear();
        gLmfPathMetadata.clear();
        // The factory is told to stop before its last reference goes, and it goes before the
        // button it was made for.
        fFactory->aboutToTearDown();
        fFactory = nullptr;
        fButton = nullptr;
        RVRovanViewGutsController::finalizeCounted();
    }

    // Describes a plain build: the target with its ancestors, cloud items allowed, and the
    // sidebar, recent and other sections left at their defaults. A test then changes just the
    // fields it is about.
    RVBuildMenuData Data(const fs::path& target) const {
        RVBuildMenuData data;
        data.fTargetNode = LmfNode(target);
        // The target class has two bases, so the cast picks the protocol part of the object. The
        // description refers to it weakly, and the fixture's own reference keeps it alive.
        data.fWeakMenuItemTarget = static_cast<RVLocationMenuItemTargetProtocol*>(fTarget.get());
        data.fIncludeAncestors = true;
        data.fShowNimbra = true;
        return data;
    }
    // Starts a build and waits for its main-thread stage.
    std::vector<std::string> Build(const RVBuildMenuData& data) {
        // Read before the build starts, so that a stage that runs at once is still seen as an
        // increase.
        const uint64_t before = fFactory->mainThreadStagesForTesting();
        // With a description equal to the previous one no stage follows, and the wait below would
        // end in a failure.
        fFactory->buildMenu(data);
        // The stage runs on this thread, so the run loop has to turn while waiting. A plain
        // blocking wait would keep the stage from ever running.
        EXPECT_TRUE(
            rovantest::SpinMainRunLoopUntil([&] { return fFactory->mainThreadStagesForTesting() > before; }));
        return Lines();
    }
    std::vector<std::string> Lines() const { return LmfLines(fButton->menu()); }
    std::string Name(const fs::path& path) const { return path.filename().string(); }
    // The target's ancestors' names from the target up, as the menu shows them.
    std::vector<std::string> PathLines(const fs::path& target) const {
        std::vector<std::string> lines;
        for (const TRENode& node : LmfNode(target).GetOriginalPopupPath())
            lines.push_back(LmfText(const_cast<QOString*>(node.Name().StringRef())));
        return lines;
    }
    void Script(OSType code, const std::vector<ns::SidebarItemSpec>& items) {
        // Set first so that TearDown knows there is something to switch back.
        fScripted = true;
        // The container is switched to its scripted form before it is looked up and filled.
        ns::UseScriptedSidebarContainerForTesting(code, true);
        ns::ReplaceSidebarItems(ns::SidebarContainer(code), items);
    }
    // An item for the folder; the fixture keeps the node alive (a spec borrows its target).
    ns::SidebarItemSpec Item(const fs::path& path, NodeKindFlags kinds = 0) {
        // Pushing further nodes may move the vector's elements, but the spec holds the node
        // reference and not an address inside the vector.
        fItemTargets.push_back(LmfNode(path));
        ns::SidebarItemSpec spec;
        spec.target = fItemTargets.back().GetNodeRef();
        spec.kinds = kinds;
        return spec;
    }

    // Declared first and therefore destroyed last, after the members below that hold nodes.
    nodetest::CustomNodeReleases fReleases;
    rovantest::TempDir fFolder{"location-menu"};
    TQORef<QOPopUpButton> fButton;
    TQORef<TLmfTarget> fTarget;
    TQORef<RVLocationMenuFactory> fFactory;
    bool fScripted = false;
    std::vector<TRENode> fItemTargets;
};

TEST_F(LocationMenuFactoryTest, TheTargetAndItsAncestorsOrTheTargetAlone) {
    const fs::path c = fFolder / "a/b/c";
    std::vector<std::string> lines = Build(Data(c));
    EXPECT_EQ(lines, PathLines(c));
    // The path goes on above "a" through the temporary folder, so there are at least four lines.
    // The check also guards the indexing that follows.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "c");
    EXPECT_EQ(lines[1], "b");
    EXPECT_EQ(lines[2], "a");
    EXPECT_EQ(fButton->indexOfSelectedItem(), 0);
    QOMenuItem* first = fButton->menu()->itemAtIndex(0);
    EXPECT_EQ(NodeFromMenuItem(first), LmfNode(c));
    EXPECT_EQ(first->action(), QOSel("retargetFromMenuItem:"));
    EXPECT_EQ(first->target(), fTarget.get());
    ASSERT_NE(first->image(), nullptr);
    EXPECT_EQ(first->image()->size().width, 16);

    RVBuildMenuData alone = Data(c);
    // Without the ancestors only the target's own item is left.
    alone.fIncludeAncestors = false;
    EXPECT_EQ(Build(alone), std::vector<std::string>{"c"});
    // This change also makes the description differ from the last one, which is what lets the same
    // object be built again.
    alone.fInMovePanel = true; // a move panel lists the ancestors whatever the flag
    EXPECT_EQ(Build(alone), PathLines(c));
}

TEST_F(LocationMenuFactoryTest, OnlyTheSecondOfTwoQuickBuildsReachesTheMenu) {
    RVLocationMenuFactory::SetSectionHookForTesting(LmfSectionHook);
    gLmfRelease = false;
    gLmfHeldSections = 0;
    // Each started build raises the generation by one, so this is the number the next build will
    // get. It must be set before that build starts.
    gLmfHeldGeneration = fFactory->generationCount() + 1;
    const uint64_t stages = fFactory->mainThreadStagesForTesting();
    // Called directly and not through Build(), which would wait for a stage that cannot come while
    // the build is held.
    fFactory->buildMenu(Data(fFolder / "a/b/c"));
    // The new target's own item shows at once.
    EXPECT_EQ(Lines(), std::vector<std::string>{"c"});
    // Makes sure the first build is really stuck in its first section before the second one
    // starts. Otherwise the order of the two would be left to chance.
    ASSERT_TRUE(rovantest::WaitUntil([] { return gLmfHeldSections.load() == 1; }, 30.0));
    // Finishes while the first build is still blocked, so the second does not have to wait for it.
    const std::vector<std::string> second = Build(Data(fFolder / "a/x"));
    EXPECT_EQ(second, PathLines(fFolder / "a/x"));
    EXPECT_EQ(fFactory->mainThreadStagesForTesting(), stages + 1);

    // Let the first go: it stops at its next checks and never touches the menu.
    gLmfRelease = true;
    // The released build goes on to its later sections, and six hook calls show that it got past
    // the one where it was held.
    ASSERT_TRUE(rovantest::WaitUntil([] { return gLmfHeldSections.load() >= 6; }, 30.0));
    EXPECT_EQ(Lines(), second);
    // Runs the main run loop once more, which gives any stage left over from the first build its
    // chance to appear. A total of two stages, for the second and third builds, proves that there
    // was none.
    const std::vector<std::string> third = Build(Data(fFolder / "a/b"));
    EXPECT_EQ(third, PathLines(fFolder / "a/b"));
    EXPECT_EQ(fFactory->mainThreadStagesForTesting(), stages + 2) << "the stale build made no stage";
}

// A burst of builds for two targets in turn, none waited for, while the queue works on the
// earlier ones: the menu ends with the last target's path, every stale build stops before it
// reaches the main thread's stage, and the generation is read and changed under its lock.
TEST_F(LocationMenuFactoryTest, ABurstOfBuildsEndsWithTheLastTargetsMenuTsan) {
    const fs::path targets[] = {fFolder / "a/b/c", fFolder / "a/x"};
    const uint64_t generation = fFactory->generationCount();
    // The targets alternate, so no description equals the one before it and all 24 calls start a
    // build. The last index, 23, is odd and picks targets[1].
    for (int i = 0; i < 24; ++i) {
        fFactory->buildMenu(Data(targets[i % 2]));
        // Runs after builds 6, 12, 18 and 24, so stages that are already queued can take their
        // turn in the middle of the burst.
        if (i % 6 == 5) rovantest::DrainMainRunLoop();
    }
    // Exact, because no call was skipped and each one counts once, whether its build was finished
    // or dropped.
    EXPECT_EQ(fFactory->generationCount(), generation + 24);
    const std::vector<std::string> last = PathLines(targets[1]);
    // Waits for the menu's content and not for a number of stages, since how many of the earlier
    // builds reach their stage depends on timing.
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return Lines() == last; }));
    // Nothing stale comes after it.
    rovantest::SpinMainRunLoopFor(0.2);
    EXPECT_EQ(Lines(), last);
}

TEST_F(LocationMenuFactoryTest, AnEqualDescriptionStartsNothingAndKeepsTheItems) {
    RVBuildMenuData data = Data(fFolder / "a/b");
    Build(data);
    const uint64_t generation = fFactory->generationCount();
    QOMenuItem* first = fButton->menu()->itemAtIndex(0);
    RVBuildMenuData same = Data(fFolder / "a/b"); // another value, equal
    EXPECT_TRUE(same == data);
    fFactory->buildMenu(same);
    EXPECT_EQ(fFactory->generationCount(), generation);
    // The same item object, not just an equal title: the menu was left alone and not rebuilt with
    // the same content.
    EXPECT_EQ(fButton->menu()->itemAtIndex(0), first);

    // Each row changes a single field, so a field left out of the comparison would fail under its
    // own name. Such a field would keep a changed description from starting a build. The recent
    // places row also shows that an empty array differs from none.
    struct Change {
        const char* name;
        void (*apply)(RVBuildMenuData&);
    } changes[] = {
        {"scale", [](RVBuildMenuData& d) { d.fScaleFactor += 1; }},
        {"dark", [](RVBuildMenuData& d) { d.fIsDarkBackground = true; }},
        {"sidebar hidden", [](RVBuildMenuData& d) { d.fSidebarIsHidden = true; }},
        {"other section", [](RVBuildMenuData& d) { d.fShowOtherSection = true; }},
        {"recent places", [](RVBuildMenuData& d) { d.fRecentPlacesURLs = QOArray::array(); }},
        {"no target", [](RVBuildMenuData& d) { d.fWeakMenuItemTarget = nullptr; }},
    };
    for (const Change& change : changes) {
        // Starts from a fresh description, so the changes do not add up.
        RVBuildMenuData other = Data(fFolder / "a/b");
        change.apply(other);
        EXPECT_FALSE(other == data) << change.name;
    }
    // Equal URL arrays that are different objects are equal; nil on the left never equals one.
    RVBuildMenuData left = Data(fFolder / "a/b"), right = Data(fFolder / "a/b");
    // Two arrays with two URL objects for the same folder: the comparison must go by content.
    left.fRecentPlacesURLs = QOArray::arrayWithObject(LmfURL(fFolder / "recent"));
    right.fRecentPlacesURLs = QOArray::arrayWithObject(LmfURL(fFolder / "recent"));
    EXPECT_TRUE(left == right);
    // Only the left side loses its array, so one side is nil and the other is not.
    left.fRecentPlacesURLs = nullptr;
    EXPECT_FALSE(left == right);
}

TEST_F(LocationMenuFactoryTest, ACloudTargetShowsItsCloudPathUnderTheCloudHeader) {
    const fs::path cloud = fFolder / "cloud", docs = fFolder / "cloud/docs";
    // The folder itself and what lies below it now count as cloud nodes, "docs" among them.
    gLmfCloudFolders = {LmfNode(cloud)};
    RVStandardViewSettingsSeams::SetNimbraTestHooks({nullptr, LmfInCloud, nullptr});
    // Listed from the drive down to the target. The menu shows it the other way round, with the
    // target first.
    gLmfPathMetadata = {{TString("Cloud Drive"), TQORef<QOURL>(LmfURL(cloud)), {}},
                        {TString("Docs"), TQORef<QOURL>(LmfURL(docs)), {}}};
    SetNimbraPathComponentDisplayMetadataForTesting(LmfPathMetadata);

    RVBuildMenuData data = Data(docs);
    EXPECT_EQ(Build(data), (std::vector<std::string>{"# Cloud", "Docs", "Cloud Drive"}));
    QOMenuItem* target = fButton->menu()->itemAtIndex(1);
    // Items of the cloud path send another action than ordinary path items.
    EXPECT_EQ(target->action(), QOSel("retargetFromCloudMenuItem:"));
    EXPECT_EQ(NodeFromMenuItem(target), LmfNode(docs));
    // The header takes index 0 and cannot be the selected item, so the target at 1 is.
    EXPECT_EQ(fButton->indexOfSelectedItem(), 1);

    // Drops "Cloud Drive" but keeps the header, which belongs to the target's item.
    data.fIncludeAncestors = false;
    EXPECT_EQ(Build(data), (std::vector<std::string>{"# Cloud", "Docs"}));
}

// The container gets a section of its own only if the target's path does not show it already. Each
// row is built twice, the second time with cloud items switched off, where just the path may
// remain.
TEST_F(LocationMenuFactoryTest, TheCloudContainerSection) {
    const fs::path c = fFolder / "a/b/c";
    struct Row {
        const char* name;
        fs::path container;
        // Makes the target count as a typed cloud folder, which leaves out the header and the
        // drive.
        bool typedTarget;
        std::vector<std::string> after; // the lines after the target's path
    } rows[] = {
        {"a container elsewhere: header, container and the cloud drive",
         fFolder / "elsewhere",
         false,
         {"--", "# Cloud", "elsewhere"}},
        {"the container is an ancestor", fFolder / "a", false, {}},
        {"the container is the target", c, false, {}},
        {"a target of a cloud folder type: separator and container",
         fFolder / "elsewhere",
         true,
         {"--", "elsewhere"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set anew for each row, and null takes the hook away again, so no row inherits the one
        // before it.
        SetCloudFolderTypeForTesting(row.typedTarget ? LmfCloudFolderTypeOne : nullptr);
        RVBuildMenuData data = Data(c);
        data.fNimbraContainer = LmfNode(row.container);
        std::vector<std::string> expected = PathLines(c);
        expected.insert(expected.end(), row.after.begin(), row.after.end());
        // Only the first row gets here, and whether a cloud drive node exists depends on the
        // machine. The expected line is therefore added only if there is one.
        if (!row.after.empty() && !row.typedTarget)
            if (const TRENode drive = TNimbraNode::LiveNimbraNode())
                expected.push_back(LmfText(const_cast<QOString*>(drive.Name().StringRef())));
        EXPECT_EQ(Build(data), expected);
        data.fShowNimbra = false;
        EXPECT_EQ(Build(data), PathLines(c));
    }
}

TEST_F(LocationMenuFactoryTest, SidebarSectionsFollowTheFlagsThePanelAndTheHiddenSidebar) {
    const TRENode computer = TRENodeFactory::Computer();
    ASSERT_TRUE(computer);
    const std::string computerName = LmfText(const_cast<QOString*>(computer.Name().StringRef()));
    // Not in alphabetical order, so the expected lines below show that the menu keeps the order of
    // the sidebar.
    Script('favs', {Item(fFolder / "elsewhere"), Item(fFolder / "a/x"), Item(fFolder / "a")});
    // The spec below only borrows the node, so the fixture keeps a reference, as Item() does for
    // folders.
    fItemTargets.push_back(computer);
    ns::SidebarItemSpec computerItem;
    computerItem.target = computer.GetNodeRef();
    Script('vols', {computerItem, Item(fFolder / "cloud")});
    const fs::path c = fFolder / "a/b/c";
    RVBuildMenuData data = Data(c);
    data.fIncludeAncestors = false;
    EXPECT_EQ(Build(data), std::vector<std::string>{"c"}) << "neither flag, sidebar shown";

    // Neither section flag is set, so the hidden sidebar alone brings in both sections.
    data.fSidebarIsHidden = true;
    const std::vector<std::string> openOrder = {"c",  "--",          "# Devices", computerName, "cloud",
                                                "--", "# Favorites", "elsewhere", "x",          "a"};
    EXPECT_EQ(Build(data), openOrder) << "a hidden sidebar lists both, devices first";
    data.fSidebarIsHidden = false;
    // The same lines as before, this time from the two flags with the sidebar shown.
    data.fShowDevices = data.fShowFavorites = true;
    EXPECT_EQ(Build(data), openOrder);

    data.fShowDevices = false;
    EXPECT_EQ(Build(data), (std::vector<std::string>{"c", "--", "# Favorites", "elsewhere", "x", "a"}));

    // A move panel: its ancestors, favourites first, no computer.
    data.fShowDevices = true;
    // The ancestors come back although their flag is off, the two sections change places, and the
    // computer is left out of the devices while "cloud" stays.
    data.fInMovePanel = true;
    std::vector<std::string> move = PathLines(c);
    for (const char* line : {"--", "# Favorites", "elsewhere", "x", "a", "--", "# Devices", "cloud"})
        move.push_back(line);
    EXPECT_EQ(Build(data), move);
}

TEST_F(LocationMenuFactoryTest, RecentPlacesSkipURLsWithoutANodeAndAnEmptyListHasNoSection) {
    const fs::path c = fFolder / "a/b/c";
    RVBuildMenuData data = Data(c);
    data.fIncludeAncestors = false;
    // An empty list and not a missing one: it must not leave a separator or header behind.
    data.fRecentPlacesURLs = QOArray::array();
    EXPECT_EQ(Build(data), std::vector<std::string>{"c"});

    QOMutableArray* urls = QOMutableArray::mutableArray();
    urls->addObject(LmfURL(fFolder / "recent"));
    // Never created, so there is no node for it. It stands between two sound entries to show that
    // the list goes on after the skipped one.
    urls->addObject(LmfURL(fFolder / "gone"));
    urls->addObject(LmfURL(fFolder / "elsewhere"));
    data.fRecentPlacesURLs = urls;
    EXPECT_EQ(Build(data), (std::vector<std::string>{"c", "--", "# Recent Places", "recent", "elsewhere"}));

    // The last entries: another location (a move panel) or show the sidebar.
    data.fRecentPlacesURLs = nullptr;
    data.fShowOtherSection = true;
    EXPECT_EQ(Build(data), std::vector<std::string>{"c"}) << "other location only in a move panel";
    data.fInMovePanel = true;
    std::vector<std::string> lines = Build(data);
    // Guards the two accesses from the end of the list that follow.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "--");
    EXPECT_EQ(lines.back(), "Other…");
    EXPECT_EQ(fButton->menu()->itemAtIndex(fButton->menu()->numberOfItems() - 1)->action(),
              QOSel("otherLocation:"));
    data.fInMovePanel = false;
    // The sidebar is still shown in this description, so asking for the entry adds nothing. The
    // other section is still switched on too, but it needs a move panel.
    data.fWantsShowHideSidebarSection = true;
    EXPECT_EQ(Build(data), std::vector<std::string>{"c"}) << "the sidebar entry only while it is hidden";
}

TEST_F(LocationMenuFactoryTest, AnAncestorPathEndsAtAFileProviderDomainRoot) {
    // Switches the domain lookup on for this test. The assertion below depends on it.
    SetUseStorlinkFrameworkForTesting(1);
    const fs::path root = fFolder / "a";
    TQORef<SLProviderDomain> domain = AdoptQORef(
        (new SLProviderDomain)->initWithIdentifier_displayName(QOSTR("org.example.drive"), nullptr));
    const TRENode rootNode = LmfNode(root); // the domain is kept with the node while it lives
    // Marks "a" as the root of a provider domain by attaching the domain to its node. The node
    // must stay alive until the build has used it.
    ns::SetFPDomainForTesting(rootNode.GetNodeRef(), domain.get());
    ASSERT_TRUE(IsStorlinkDomainRoot(rootNode));
    // Without the domain the path would go on to the temporary folder and above. The root itself
    // is still listed.
    EXPECT_EQ(Build(Data(fFolder / "a/b/c")), (std::vector<std::string>{"c", "b", "a"}));
    // Detached while the node and the domain are both still alive.
    ns::SetFPDomainForTesting(rootNode.GetNodeRef(), nullptr);
}

TEST_F(LocationMenuFactoryTest, DesktopAndDocumentsGetSuffixesOnlyWhenBothFormsAreShown) {
    const fs::path vaultine = fFolder / "vaultine";
    fs::create_directories(vaultine / "Documents");
    // The local folder must exist too, since TRENodeFactory::Documents() has to return a node for
    // it below.
    fs::create_directories(rovantest::TestHome() / "Documents");
    CloudFoldersForTesting folders;
    folders.vaultine = LmfNode(vaultine);
    SetCloudFoldersForTesting(folders);
    RV_TNimbraAccountManager::StateForTesting state;
    state.documentsIsInTheCloud = true;
    RV_TNimbraAccountManager::SetStateForTesting(state);
    // A precondition: if the account state does not ask for suffixes, the checks below would prove
    // nothing.
    ASSERT_TRUE(RV_TNimbraAccountManager::shouldDisambiguateDesktopAndDocuments());

    const TRENode local = TRENodeFactory::Documents();
    ASSERT_TRUE(local);
    RVBuildMenuData data;
    data.fTargetNode = local;
    data.fWeakMenuItemTarget = static_cast<RVLocationMenuItemTargetProtocol*>(fTarget.get());
    EXPECT_EQ(Build(data), std::vector<std::string>{"Documents"}) << "one of them: no suffix";

    // Brings in a second folder with the same name from the cloud side. The suffix then appears on
    // both items, including the target's, which had none before.
    data.fRecentPlacesURLs = QOArray::arrayWithObject(LmfURL(vaultine / "Documents"));
    EXPECT_EQ(Build(data),
              (std::vector<std::string>{"Documents — Local", "--", "# Recent Places", "Documents — Cloud"}));
    // The suffix is grey, the name is not.
    QOAttributedString* title = fButton->menu()->itemAtIndex(0)->attributedTitle();
    ASSERT_NE(title, nullptr);
    // The first character belongs to the name and has no colour of its own, while the last one
    // belongs to the suffix and has one.
    EXPECT_EQ(title->attribute_atIndex_effectiveRange(QOForegroundColorAttributeName, 0, nullptr), nullptr);
    EXPECT_NE(
        title->attribute_atIndex_effectiveRange(QOForegroundColorAttributeName, title->length() - 1, nullptr),
        nullptr);

    // The menu still holds two items named "Documents", so only the account state can take the
    // suffixes away.
    RV_TNimbraAccountManager::SetStateForTesting({});
    data.fIsDarkBackground = true; // another description, so that it builds again
    EXPECT_EQ(Build(data), (std::vector<std::string>{"Documents", "--", "# Recent Places", "Documents"}))
        << "signed out: nothing is told apart";
}

// Calls SelectTopMenuItem on a bare button, without the factory. If there is no ordinary item it
// falls back to index 0.
TEST(LocationMenuTopItem, TheFirstItemThatIsNoSeparatorOrHeaderIsSelected) {
    struct Row {
        const char* name;
        std::vector<const char*> items; // "--" separator, "#" header, else an item
        long selected;
    } rows[] = {
        {"only separators and headers", {"#", "--", "#"}, 0},
        {"an item after a header", {"#", "--", "#", "item"}, 3},
        {"an item first", {"item", "#"}, 0},
        {"an empty menu", {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TQORef<QOPopUpButton> button =
            AdoptQORef((new QOPopUpButton)->initWithFrame_pullsDown(QORect{{0, 0}, {100, 20}}, false));
        for (const char* kind : row.items) {
            if (std::string(kind) == "--") {
                button->menu()->addItem(QOMenuItem::separatorItem());
                continue;
            }
            QOMenuItem* item =
                button->menu()->addItemWithTitle_action_keyEquivalent(QOSTR("x"), QOSel(), QOSTR(""));
            if (std::string(kind) == "#") item->_setIsGroupHeader(true);
        }
        // Clears the selection first, since the button may have selected something while items
        // were added. What is selected afterwards is then the function's own choice.
        button->selectItemAtIndex(-1);
        SelectTopMenuItem(button.get());
        // An empty menu has nothing to select and stays at -1, so that row's own number is not
        // used.
        EXPECT_EQ(button->indexOfSelectedItem(), row.items.empty() ? -1 : row.selected);
    }
}

} // namespace
