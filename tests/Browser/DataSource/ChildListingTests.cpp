// Which children the data source lists (hidden files, the show-all-files switch, the
// always-visible set, volumes in the computer container) and which well-known folders it shows
// as other nodes.
#include "Browser/DataSource/TBVDSChildListing.h"
#include "Nodes/TEmptyCustomNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Shared/RV_TUserDefaults.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A node whose kind flags and volume attributes the test sets.
class TFlagsNode : public TEmptyCustomNode {
public:
    // Returns the asked bits that are set, not a yes or no: asking a node that has only
    // kNodeIsVolume for kNodeIsVolume | kNodeIsVisible gives kNodeIsVolume, which is nonzero
    // though one kind is missing.
    NodeKindFlags NodeIs(NodeKindFlags mask) const override { return mask & fKinds; }
    VolumeAttributes VolumeIs(VolumeAttributes mask) const override { return mask & fVolume; }
    NodeKindFlags fKinds = 0;
    VolumeAttributes fVolume = 0;
};

// Gives each test nodes with a label in fLabels, so expectations can compare and print nodes and
// node lists by name.
class ChildListing : public nodetest::NodeFactoryTest {
protected:
    // The show-all-files switch is set through a static call and outlives the fixture object. The
    // visibility table leaves it on after its last pass, so without this reset later tests would
    // list hidden files too.
    void TearDown() override {
        RV_TUserDefaults::setShowAllFiles(false);
        nodetest::NodeFactoryTest::TearDown();
    }
    // The made pair holds the node and the object behind it; the flags go into the object after
    // creation and the node is what callers keep. Leaving out volume means no volume attributes.
    TRENode Flags(const char* name, NodeKindFlags kinds, VolumeAttributes volume = 0) {
        auto made = TCustomNode::MakeInstance<TFlagsNode>();
        made.second->fKinds = kinds;
        made.second->fVolume = volume;
        fLabels.Set(made.first, name);
        return made.first;
    }
    TRENode At(const std::filesystem::path& path, const char* name) {
        TRENode node = nodetest::NodeAt(path);
        fLabels.Set(node, name);
        return node;
    }
};

TEST_F(ChildListing, VisibilityOverATableOfNodes) {
    rovantest::TempDir dir;
    const TRENode plain = At(dir.file("plain.txt"), "plain");
    const TRENode dotFile = At(dir.file(".hidden"), "dot");
    const TRENode store = At(dir.file(".TL_Store"), "store");
    // Of the three volumes only this one has both kNodeIsVisible and kVolumeIsUIVisible. The next
    // two lack one each, so the table tests each condition of the computer container alone.
    const TRENode shownVolume = Flags("shownVolume", kNodeIsVolume | kNodeIsVisible, kVolumeIsUIVisible);
    const TRENode hiddenVolume = Flags("hiddenVolume", kNodeIsVolume, kVolumeIsUIVisible);
    const TRENode notInUIVolume = Flags("notInUIVolume", kNodeIsVolume | kNodeIsVisible, 0);
    const TRENode invisibleFolder = Flags("invisibleFolder", kNodeIsContainer);
    // A null node is never listed, so a failed lookup of the store would pass its row without
    // testing anything.
    ASSERT_TRUE(plain && dotFile && store);
    const TAlwaysVisibleNodeSet none;
    // A row with alwaysVisible set tests pinning only if its node is one of these three. The null
    // row gets this set without being in it, and stays hidden.
    const TAlwaysVisibleNodeSet pinned = {dotFile, invisibleFolder, notInUIVolume};

    // alwaysVisible picks the pinned set over the empty one; the last two fields are the expected
    // answers with the switch off and on.
    struct Case {
        TRENode node;
        bool inComputer;
        bool alwaysVisible;
        bool shownWithoutShowAll;
        bool shownWithShowAll;
    };
    // The same node can change its answer with the container. notInUIVolume is hidden in the
    // computer even when showing all, because the switch does not stand in for kVolumeIsUIVisible,
    // yet pinning does. Outside the computer its kNodeIsVisible is enough.
    const std::vector<Case> cases = {
        {TRENode(), false, false, false, false},
        {TRENode(), true, true, false, false},
        {plain, false, false, true, true},
        {dotFile, false, false, false, true},
        {dotFile, false, true, true, true},
        {store, false, false, false, false}, // the node layer's own store stays hidden
        {invisibleFolder, false, false, false, true},
        {invisibleFolder, false, true, true, true},
        // Volumes in the computer: shown in the interface, and visible or show all files.
        {shownVolume, true, false, true, true},
        {hiddenVolume, true, false, false, true},
        {notInUIVolume, true, false, false, false},
        {notInUIVolume, true, true, true, true},
        // Outside the computer a volume is any node.
        {hiddenVolume, false, false, false, true},
        {notInUIVolume, false, false, true, true},
    };
    // The switch is global, so it is set once per pass and the whole table runs under it: 14 rows,
    // 28 checks.
    for (bool showAll : {false, true}) {
        RV_TUserDefaults::setShowAllFiles(showAll);
        for (const Case& test : cases) {
            const bool expected = showAll ? test.shownWithShowAll : test.shownWithoutShowAll;
            EXPECT_EQ(
                IsNodeVisibleInContainer(test.node, test.inComputer, test.alwaysVisible ? pinned : none),
                expected)
                << fLabels(test.node) << (test.inComputer ? " in the computer" : "")
                << (test.alwaysVisible ? " always visible" : "") << (showAll ? " showing all" : "");
        }
    }
}

TEST_F(ChildListing, ListingKeepsVisibleChildrenInIterationOrder) {
    rovantest::TempDir dir;
    dir.tree({"b.txt", ".secret", "a/", ".config/", "c.txt"});
    const TRENode folder = At(dir.path(), "folder");
    // Kept in a variable because it is also the pinned node below; the other entries only need
    // their labels.
    const TRENode secret = At(dir / ".secret", ".secret");
    for (const char* name : {"b.txt", "a", ".config", "c.txt"})
        At(dir / name, name);

    // Lists the folder with the given pinned set and returns the sorted names, each followed by a
    // space. Order is checked inside, against the iterator, so callers compare only which names
    // are there.
    auto listing = [&](const TAlwaysVisibleNodeSet& alwaysVisible) {
        TRENodeIterator iterator(folder, 0, 0);
        const TRENodeVector listed = FilteredNodesFromIterator(folder, iterator, alwaysVisible);
        // What the iterator itself walks, for the order.
        TRENodeVector walked;
        // Cuts the walk down to the listed nodes. A walk of c.txt, .secret, a with .secret left
        // out gives c.txt, a, which the listing must match in that order. A child listed twice
        // would also fail, as the walk adds it once.
        for (const TRENode& child : iterator)
            if (std::find(listed.begin(), listed.end(), child) != listed.end()) walked.push_back(child);
        EXPECT_EQ(fLabels(listed), fLabels(walked)) << "iteration order is kept";
        std::vector<std::string> names;
        for (const TRENode& node : listed)
            names.push_back(fLabels(node));
        // The order in which a directory is read is not fixed, so the names are sorted for a
        // stable string; a dot sorts before letters, which puts .config and .secret first.
        std::sort(names.begin(), names.end());
        std::string out;
        for (const auto& name : names)
            out += name + " ";
        return out;
    };
    EXPECT_EQ(listing({}), "a b.txt c.txt ");
    // Pinning works per node: .secret appears while .config, equally hidden, does not.
    EXPECT_EQ(listing({secret}), ".secret a b.txt c.txt ");
    RV_TUserDefaults::setShowAllFiles(true);
    EXPECT_EQ(listing({}), ".config .secret a b.txt c.txt ");
}

TEST_F(ChildListing, ComputerContainerListsOnlyVolumesShownInTheInterface) {
    const TRENode computer = TRENodeFactory::Computer();
    ASSERT_TRUE(computer.IsComputerNode());
    TRENodeIterator iterator(computer, 0, 0);
    const TRENodeVector listed = FilteredNodesFromIterator(computer, iterator, {});
    for (const TRENode& child : iterator) {
        // The volumes depend on the machine, so the expected answer is worked out from each
        // child's own flags. It leaves out show-all-files and so holds only while that switch is
        // off.
        const bool expected = !child.NodeIsAll(kNodeIsVolume)
                                  ? child.IsVisible()
                                  : child.IsVolumeUIVisible() && child.NodeIsAll(kNodeIsVisible);
        EXPECT_EQ(std::find(listed.begin(), listed.end(), child) != listed.end(), expected);
    }
    // The loop above would pass on an empty walk; this demands at least one real entry.
    EXPECT_NE(std::find(listed.begin(), listed.end(), TRENodeFactory::StartupDisk()), listed.end())
        << "the startup disk is listed";
}

TEST_F(ChildListing, WellKnownFoldersAreNamedForTheirContainers) {
    rovantest::TempDir dir;
    const TRENode other = At(dir.dir("other"), "other");
    const TRENode home = TRENodeFactory::Home();
    const TRENode documents = TRENodeFactory::Documents(true);
    ASSERT_TRUE(home && documents);
    // The next expectation relies on this: the folder named for home has to be a child of home.
    ASSERT_EQ(documents.GetParent(), home) << "the fake home holds its documents folder";

    EXPECT_EQ(ChildrenNeedingTransformationForContainer(home), std::optional<TRENode>(documents));
    // The device applications folder is the local domain's, or the user's without one.
    std::filesystem::create_directories(rovantest::TestHome() / ".local/share/applications");
    const TRENode applications = TRENodeFactory::DeviceApplications();
    ASSERT_TRUE(applications);
    // The startup disk is the key whichever of the two applications folders was found.
    EXPECT_EQ(ChildrenNeedingTransformationForContainer(TRENodeFactory::StartupDisk()),
              std::optional<TRENode>(applications));
    EXPECT_EQ(ChildrenNeedingTransformationForContainer(other), std::nullopt);
    // The lookup goes from container to child, so the documents folder itself, asked as a
    // container, names nothing.
    EXPECT_EQ(ChildrenNeedingTransformationForContainer(documents), std::nullopt);
    EXPECT_EQ(ChildrenNeedingTransformationForContainer(TRENode()), std::nullopt);

    // The documents folder is shown as its presentation node; a folder without an aggregate node
    // stays itself.
    EXPECT_EQ(TransformNode(documents), documents.PresentationNode());
    EXPECT_EQ(TransformNode(other), other);
    EXPECT_EQ(TransformNode(TRENode()), TRENode());
}

TEST_F(ChildListing, SubstitutionReplacesOnlyTheNamedChildOfItsContainer) {
    rovantest::TempDir dir;
    const TRENode home = TRENodeFactory::Home();
    const TRENode documents = TRENodeFactory::Documents(true);
    fLabels.Set(documents, "Documents");
    const TRENode shown = TransformNode(documents);
    // The presentation node may be the documents node itself. The label differs only if the nodes
    // do, since otherwise this call would rename documents.
    fLabels.Set(shown, shown == documents ? "Documents" : "Documents'");
    const TRENode a = At(dir.file("a"), "a"), b = At(dir.file("b"), "b");

    struct Case {
        const char* what;
        TRENode container;
        TRENodeVector children;
        TRENodeVector expected;
    };
    // Substitution keeps length and positions, and stops after the first match: documents, a,
    // documents becomes shown, a, documents. The last row has the same documents node in another
    // container, where it stays as it is.
    const std::vector<Case> cases = {
        {"home", home, {a, documents, b}, {a, shown, b}},
        {"home, first occurrence only", home, {documents, a, documents}, {shown, a, documents}},
        {"home without its documents", home, {a, b}, {a, b}},
        {"home, empty", home, {}, {}},
        {"another folder", At(dir.path(), "dir"), {a, documents}, {a, documents}},
    };
    for (const Case& test : cases) {
        // The table is const, so each row's children are copied into a vector that can be moved
        // into the call.
        TRENodeVector children = test.children;
        EXPECT_EQ(fLabels(TransformNodes(test.container, std::move(children))), fLabels(test.expected))
            << test.what;
    }
}

} // namespace
