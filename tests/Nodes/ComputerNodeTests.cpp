// The computer node: a proxy over the library's root with the network containers first among its
// children, its name, its answers as the top of the tree, the filter of the root's events that
// keeps hidden volumes out, and the old view options under its own key names.
#include "Nodes/TComputerNode.h"

#include "Nodes/TRENodeFactory.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Sharing/QOComputerName.h"
#include "Shared/Casts.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace nodetest;

// Named, so that a unity batch of this folder meets no other file's helpers.
namespace computertest {

// Each test takes the node the factory hands out as the computer and questions it two ways:
// through the TRENode handle, as ordinary callers do, and through the TComputerNode object behind
// it, which Node() looks up. Expected values come from the library root where possible, so the
// listing and lookups are compared with what the root itself reports. Node() is null when no such
// object is attached, hence the assertion that opens every test before the pointer is used.
class ComputerNode : public NodeFactoryTest {
protected:
    void SetUp() override {
        NodeFactoryTest::SetUp();
        fComputer = TRENodeFactory::Computer();
    }
    void TearDown() override {
        // The substituted names are shared state outside the fixture. Resetting them here rather
        // than in the test body covers a test that stops early, since TearDown still runs.
        QOComputerName::resetForTesting();
        // The handle is dropped before the base fixture is torn down, the reverse of the order in
        // SetUp.
        fComputer = TRENode();
        NodeFactoryTest::TearDown();
    }
    TComputerNode* Node() { return TCustomNode::FindWithType<TComputerNode>(fComputer); }

    TRENode fComputer;
    rovantest::TempDir fDir;
};

// A null node marks the end of the walk, so the result holds no null entries. The walk moves the
// iterator's own position.
std::vector<TRENode> Listing(ICustomNodeIterator& it) {
    std::vector<TRENode> nodes;
    for (TRENode node = it.First(); node; node = it.Next())
        nodes.push_back(node);
    return nodes;
}

TEST_F(ComputerNode, AnEventOfTheRootLosesTheVolumesHiddenFromTheUserInterface) {
    ASSERT_TRUE(Node());
    const TRENode root = TRENodeFactory::TolvaneRoot();
    // A virtual node with the volume flag has no volume attributes, so it is not shown.
    const TRENode hidden = VirtualNode("hidden volume", kNodeIsVolume);
    const TRENode shown = TRENodeFactory::StartupDisk();
    ASSERT_TRUE(hidden.IsVolume() && !hidden.IsVolumeUIVisible());
    // Both preconditions matter: unless one volume is hidden and the other shown, the cases below
    // could not tell filtering from passing everything on.
    ASSERT_TRUE(shown.IsVolume() && shown.IsVolumeUIVisible());
    const TRENode folder = NodeAt(fDir.dir("plain"));
    fLabels.Set(fComputer, "computer");
    fLabels.Set(hidden, "hidden");
    fLabels.Set(shown, "shown");
    fLabels.Set(folder, "folder");

    auto observer = MakeShared<RecordingObserver>(fLabels);
    ASSERT_EQ(observer->StartObservingNode(fComputer, 3), kNodeNoErr);
    const struct {
        const char* name;
        NodeEventKind kind;
        TRENodeVector children;
        std::vector<std::string> expected;
    } cases[] = {
        {"added, hidden alone: dropped", kNodeEventChildAdded, {hidden}, {}},
        {"added, hidden and shown: the shown one",
         kNodeEventChildAdded,
         {hidden, shown},
         {"NodeAdded(computer,shown)"}},
        {"added, a plain folder stays", kNodeEventChildAdded, {folder}, {"NodeAdded(computer,folder)"}},
        {"changed, hidden alone: dropped", kNodeEventChildChanged, {hidden}, {}},
        {"deleted: not filtered", kNodeEventChildDeleted, {hidden}, {"NodeDeleted(computer,hidden)"}},
    };
    for (const auto& c : cases) {
        observer->Clear();
        // The event names the library's root as parent, yet the expected calls name the computer:
        // the node has to put itself in the root's place as well as filter. For {hidden, shown}
        // one call with the shown volume remains.
        Node()->ForwardDispatchNodeEvent(TNodeEvent(root, c.children, c.kind, 0));
        // Pending deliveries run before the calls are compared, so an event cannot slip past an
        // empty expectation and turn up in the next case.
        Drain();
        EXPECT_EQ(observer->Calls(), c.expected) << c.name;
    }
    observer->StopObservingNode(fComputer, 3);
}

TEST_F(ComputerNode, ItsChildrenAreTheNetworkThenTheVolumes) {
    ASSERT_TRUE(Node());
    std::vector<TRENode> expected;
    // No optical discs are shared on Linux; the shared network comes first.
    EXPECT_FALSE(TRENodeFactory::NetworkOpticalDisc());
    const TRENode network = TRENodeFactory::SharedNetwork();
    ASSERT_TRUE(network);
    expected.push_back(network);
    NodeIteratorRef it = nullptr;
    // The expected volumes are read from the root with the plain C iterator, independently of the
    // iterator under test, and in the order that iterator must reproduce.
    ASSERT_EQ(NodeNewIterator(GetRootNode(), nullptr, kNodeIteratorStandard, &it), kNodeNoErr);
    for (NodeRef n = NodeIteratorFirst(it); n; n = NodeIteratorNext(it))
        expected.push_back(TRENode(n, true));
    DisposeNodeIterator(it);
    ASSERT_GT(expected.size(), 0u);

    std::unique_ptr<ICustomNodeIterator> children = Node()->NewIterator(nullptr, 0, 0, nullptr);
    EXPECT_EQ(Listing(*children), expected);
    EXPECT_TRUE(children->IsFullyPopulated());

    // By name: the shared network by its raw name, the volumes through the root.
    EXPECT_EQ(fComputer.FindChild(network.RawName()), network);
    EXPECT_TRUE(fComputer.HasChild(network.RawName()));
    const TRENode volume = expected.back();
    // The lookup is compared with the root's own answer for the same name, not with the listed
    // node.
    EXPECT_EQ(fComputer.FindChild(volume.Name()), TRENode(GetRootNode(), true).FindChild(volume.Name()));
}

TEST_F(ComputerNode, ItIsTheTopOfTheTreeAndItsOwnVolumeToWhichNothingIsAdded) {
    ASSERT_TRUE(Node());
    EXPECT_FALSE(fComputer.GetParent());
    EXPECT_EQ(fComputer.GetVolume(), fComputer);
    EXPECT_TRUE(fComputer.IsComputerNode());
    EXPECT_TRUE(fComputer.IsOnReadOnlyVolume());
    // With every attribute bit requested, equality shows that read-only is the one attribute
    // reported.
    EXPECT_EQ(fComputer.VolumeIs(~VolumeAttributes(0)), VolumeAttributes(kVolumeIsReadOnly));
    EXPECT_FALSE(fComputer.IsRemote());
    // Every permission is requested, so the result is the full set granted. The low seven bits,
    // 0x1000 to 0x8000, 0x100000 and 0x80000000 are refused.
    EXPECT_EQ(Node()->GetPermissions(0xffffffff), 0x7fef0f80u);
    FSRef ref;
    EXPECT_EQ(Node()->GetAsFSRef(ref), kNodeParamErr);
    EXPECT_EQ(Node()->ViewSettingsRegID(), TCustomNode::RegistryID(342));
    EXPECT_TRUE(fComputer.Icon(32)) << "the computer icon";
}

TEST_F(ComputerNode, ItsNameIsThePrettyHostNameElseTheHostNameElseComputer) {
    ASSERT_TRUE(Node());
    const struct {
        const char* pretty;
        const char* host;
        const char* expected;
    } cases[] = {
        {"Ada’s Laptop", "ada-laptop", "Ada’s Laptop"},
        {"", "ada-laptop", "ada-laptop"},
        {"\xff\xfe", "ada-laptop", "ada-laptop"}, // not UTF-8: not a name
        {"", "", "Computer"},
    };
    // The same handle is asked in each round, so a name kept from the first round would fail the
    // second.
    for (const auto& c : cases) {
        QOComputerName::setNamesForTesting(c.pretty, c.host);
        EXPECT_EQ(fComputer.Name(), TString(c.expected)) << c.expected;
    }
}

TEST_F(ComputerNode, OldViewOptionsAreReadUnderTheComputersKeyNames) {
    ASSERT_TRUE(Node());
    auto str = [](const char* text) { return QOString::stringWithUTF8String(text); };
    QOMutableDictionary* options = QOMutableDictionary::newMutableDictionary();
    options->setObject_forKey(QONumber::numberWithInt(321), str("ComputerViewHeight"));
    options->setObject_forKey(QONumber::numberWithInt(64), str("ComputerIconViewIconSize"));
    options->setObject_forKey(QONumber::numberWithInt(16), str("ComputerListViewIconSize"));
    options->setObject_forKey(QONumber::numberWithInt(12), str("ComputerListViewTextSize"));
    Node()->ConvertPreLynaraViewOptions(options);

    // A missing dictionary, a missing key and a value that is not a number all read as -1, which
    // none of the stored sizes uses.
    auto number = [&](QODictionary* dictionary, const char* key) -> long long {
        QONumber* value = dictionary ? qo_cast<QONumber>(dictionary->objectForKey(str(key))) : nullptr;
        return value ? value->longLongValue() : -1;
    };
    EXPECT_EQ(number(options, "ViewHeight"), 321);
    QODictionary* icon = qo_cast<QODictionary>(options->objectForKey(str("IconViewOptions")));
    QODictionary* list = qo_cast<QODictionary>(options->objectForKey(str("ListViewOptions")));
    // A standard key listed twice keeps its first old key, the icon view's.
    EXPECT_EQ(number(icon, "IconSize"), 64);
    // The 16 stored under the list view's old key does not appear: both views read the 64.
    EXPECT_EQ(number(list, "IconSize"), 64);
    EXPECT_EQ(number(icon, "FontSize"), -1) << "the icon view's text size was not stored";
    // Balances newMutableDictionary; the conversion worked on this same dictionary in place.
    options->release();
}

} // namespace computertest
