// Tag groups (an item listed once per tag as a replica, untagged items last, replicas of a
// removed tag taken out) and opener-application groups.
#include "Browser/DataSource/TTagsGroupManager.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Object/QOArray.h"
#include "Tags/RV_TTagInfo.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// A null string gives "". The result is copied into a std::string before the pool drains, so it
// stays valid after the platform string behind it is gone.
std::string Text(const TString& s) {
    QOAutoreleasePool pool;
    const QOString* string = s;
    return string ? string->UTF8String() : "";
}

// Fixture for grouping real files made in a temporary directory. The managers are process-wide
// singletons, so a test judges a grouping by the map it gets back and by the replicas that its own
// nodes carry.
class TagAndOpenerGroups : public nodetest::NodeFactoryTest {
protected:
    void TearDown() override {
        // The tag registry is static state that outlives the fixture. Without this reset, a tag
        // registered by one test would still be registered when the next one looks names up.
        RV_TTagInfoRegistry::reset();
        NodeFactoryTest::TearDown();
    }
    TRENode File(const char* name) { return nodetest::NodeAt(fDir.file(name, "some text\n")); }
    // Writes the node's tag list as a whole: tags left out of names are dropped, and an empty list
    // leaves the item untagged. The tests rely on this to remove one tag by setting the remaining
    // ones.
    static void SetTags(const TRENode& node, const std::vector<const char*>& names) {
        QOAutoreleasePool pool;
        QOMutableArray* array = QOMutableArray::mutableArray();
        for (const char* name : names)
            array->addObject(RV_TTagInfo::tagAttributes_withLabel(name, 0));
        // A fatal assertion in a helper returns only from the helper. The test is marked failed
        // but carries on with the tags unset.
        ASSERT_EQ(NodeSetPropertyAsKFArray(node.GetNodeRef(), 'ftat', array, nullptr, 0), 0);
    }
    // The result by group name ("" for the null group).
    static std::map<std::string, TRENodeVector> ByName(const TGroupNodeMap& result) {
        std::map<std::string, TRENodeVector> out;
        // Entries with equal text fall on one key and the later one replaces the earlier, so the
        // maps compared here need distinct group names, and a group with an empty name would
        // collide with the null group.
        for (const auto& entry : result)
            out[entry.first ? Text(entry.first->Name()) : ""] = entry.second;
        return out;
    }
    rovantest::TempDir fDir;
};

TEST_F(TagAndOpenerGroups, TaggedItemsAreListedOncePerTagAsReplicas) {
    TTagsGroupManager* manager = TTagsGroupManager::Singleton();
    const TRENode a = File("a.txt"), b = File("b.txt"), c = File("c.txt");
    SetTags(a, {"Red", "Blue"});
    SetTags(c, {"Red"});

    TGroupNodeMap result;
    manager->GroupNodes({a, b, c}, result);
    auto groups = ByName(result);
    const std::string untagged = Text(manager->NameForDefaultGroup());
    // Four entries: Red, Blue, the untagged group and the null group. The count has to come before
    // the lookups below, because operator[] on this map inserts an empty vector for a missing name
    // and would change the size.
    ASSERT_EQ(groups.size(), 4u);
    ASSERT_EQ(groups["Red"].size(), 2u);
    ASSERT_EQ(groups["Blue"].size(), 1u);
    EXPECT_EQ(groups[untagged], (TRENodeVector{b}));
    EXPECT_EQ(groups[""], (TRENodeVector{a, c})) << "a tagged item itself leaves every group";

    // Within a group the replicas follow the order of the items passed in: a came before c, so Red
    // holds the replica of a at 0 and that of c at 1. The size assertions above keep these indexes
    // in range.
    const TRENode redA = groups["Red"][0], blueA = groups["Blue"][0], redC = groups["Red"][1];
    for (const TRENode& replica : {redA, blueA, redC}) {
        EXPECT_NE(replica, a);
        EXPECT_NE(replica, c);
        EXPECT_EQ(Text(replica.Name()), Text(replica.GetOriginalNodeForReplica().Name()));
    }
    EXPECT_NE(redA, blueA);
    EXPECT_EQ(redA.GetOriginalNodeForReplica(), a);
    EXPECT_EQ(blueA.GetOriginalNodeForReplica(), a);
    EXPECT_EQ(redC.GetOriginalNodeForReplica(), c);
    EXPECT_EQ(a.NodeReplicas().size(), 2u);

    // The untagged-items group is ordered last; the tag groups by name.
    std::shared_ptr<TGroup> redGroup, blueGroup;
    // ByName keeps only the names, while CompareGroups needs the group objects, so they are picked
    // out of the original result.
    for (const auto& entry : result) {
        if (entry.first && Text(entry.first->Name()) == "Red") redGroup = entry.first;
        if (entry.first && Text(entry.first->Name()) == "Blue") blueGroup = entry.first;
    }
    EXPECT_TRUE(manager->CompareGroups(blueGroup.get(), redGroup.get(), false));
    EXPECT_TRUE(manager->CompareGroups(redGroup.get(), manager->DefaultGroup().get(), false));
    EXPECT_FALSE(manager->CompareGroups(manager->DefaultGroup().get(), redGroup.get(), false));

    // Grouping again, also from a list that holds a replica beside its item, places the same
    // replicas and handles each item once.
    TGroupNodeMap again;
    // Three of the five entries stand for the same item a: two replicas and a itself. The null
    // group must still list a once, and Red and Blue must hold the very nodes made by the first
    // grouping, not new ones.
    manager->GroupNodes({redA, a, blueA, c, b}, again);
    auto second = ByName(again);
    EXPECT_EQ(second["Red"], (TRENodeVector{redA, redC}));
    EXPECT_EQ(second["Blue"], (TRENodeVector{blueA}));
    EXPECT_EQ(second[""], (TRENodeVector{a, c}));
    EXPECT_EQ(second[untagged], (TRENodeVector{b}));
}

TEST_F(TagAndOpenerGroups, ARemovedTagTakesExactlyThatReplicaOut) {
    TTagsGroupManager* manager = TTagsGroupManager::Singleton();
    const TRENode a = File("a.txt"), b = File("b.txt");
    SetTags(a, {"Red", "Blue"});
    TGroupNodeMap first;
    manager->GroupNodes({a, b}, first);
    auto groups = ByName(first);
    // Unlike operator[], at() throws when the group is missing or empty, so the test stops here
    // instead of going on with a bad node.
    const TRENode redA = groups["Red"].at(0), blueA = groups["Blue"].at(0);

    SetTags(a, {"Red"});
    SetTags(b, {"Green"}); // an item gaining its first tag leaves the untagged group
    TGroupNodeMap second;
    manager->GroupNodes({a, b}, second);
    groups = ByName(second);
    EXPECT_EQ(groups["Red"], (TRENodeVector{redA}));
    // Tested with count because the group must be absent from the result, not merely present and
    // empty.
    EXPECT_EQ(groups.count("Blue"), 0u);
    EXPECT_EQ(groups.count(Text(manager->NameForDefaultGroup())), 0u);
    ASSERT_EQ(groups["Green"].size(), 1u);
    EXPECT_EQ(groups["Green"][0].GetOriginalNodeForReplica(), b);
    // The null group collects what has to leave the visible groups: a and b because replicas now
    // represent them, and blueA because its tag is gone. The stale replica comes right after its
    // own item.
    EXPECT_EQ(groups[""], (TRENodeVector{a, blueA, b}));

    // An item whose tags are all gone: itself in the untagged group, its replicas taken out.
    SetTags(a, {});
    TGroupNodeMap third;
    manager->GroupNodes({a}, third);
    groups = ByName(third);
    EXPECT_EQ(groups[Text(manager->NameForDefaultGroup())], (TRENodeVector{a}));
    // The two are redA and blueA. The item itself is not among them, since it is now shown
    // directly in the untagged group.
    EXPECT_EQ(groups[""].size(), 2u) << "both replicas, made before, leave their groups";
    // The null group is always there.
    TGroupNodeMap none;
    manager->GroupNodes({}, none);
    EXPECT_EQ(none.size(), 1u);
    EXPECT_TRUE(none.begin()->first == nullptr);
}

TEST_F(TagAndOpenerGroups, TagManagerAnswersAndGroupNodesCarryTheTagLabel) {
    TTagsGroupManager* manager = TTagsGroupManager::Singleton();
    const TRENode folder = nodetest::NodeAt(fDir.dir("folder"));
    EXPECT_EQ(TGroupManager::GroupManagerForGroupBy('ftat', folder, false), manager);
    EXPECT_EQ(TGroupManager::GroupManagerForGroupBy('pOpn', folder, false),
              TOpenerAppGroupManager::Singleton());
    const TRENode a = File("a.txt");
    EXPECT_EQ(manager->GroupForNode(a), nullptr);
    EXPECT_EQ(Text(manager->GroupMappingForNode(a)), "");
    // Tags and the colour label can both affect tag grouping, while a change of name cannot move
    // an item between tag groups.
    EXPECT_TRUE(manager->NodeMayHaveChangedGroup(a, 'labl'));
    EXPECT_TRUE(manager->NodeMayHaveChangedGroup(a, 'ftat'));
    EXPECT_FALSE(manager->NodeMayHaveChangedGroup(a, 'pnam'));

    // A registered tag whose node carries colour label 5.
    const TRENode tagNode = File("tag-node");
    ASSERT_EQ(tagNode.SetPropertyAsInt16('labl', 5), kNodeNoErr);
    {
        QOAutoreleasePool pool;
        // The tag itself is given label 0 while its node carries 5. The 5 expected below can
        // therefore only come from the node.
        RV_TTagInfo* tag = (new RV_TTagInfo)->initWithName_tagNode_label("Work", tagNode, 0);
        RV_TTagInfoRegistry::registerTag(tag);
        // Gives up the creating reference once the tag is registered. From here the lookup of
        // "Work" depends on the registry's hold on it.
        tag->release();
    }
    struct Case {
        std::shared_ptr<TGroup> group;
        bool hasTagNode, isDefault;
        int16_t label; // what 'labl' answers (-1: left as it was)
    };
    const Case cases[] = {
        {manager->GroupForString("Work", TString()), true, false, 5},
        {manager->GroupForString("Unregistered", TString()), false, false, -1},
        {manager->DefaultGroup(), false, true, -1},
    };
    for (const Case& k : cases) {
        auto made = manager->CreateCustomNodeForGroupAndContainer(k.group, folder);
        auto* node = dynamic_cast<TTagGroupNode*>(made.second);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(bool(node->TagNode()), k.hasTagNode) << Text(k.group->Name());
        EXPECT_EQ(node->IsDefaultGroup(), k.isDefault);
        // The -1 is a marker no case sets as a label. The call reports success even for a group
        // without a tag node, so only an untouched marker shows that no label was supplied.
        int16_t label = -1;
        EXPECT_EQ(node->GetPropertyAsInt16('labl', label), 0);
        EXPECT_EQ(label, k.label) << Text(k.group->Name());
        EXPECT_EQ(Text(node->Name()), Text(k.group->Name()));
    }
}

TEST_F(TagAndOpenerGroups, OpenerGroupsByTheDefaultApplication) {
    TOpenerAppGroupManager* manager = TOpenerAppGroupManager::Singleton();
    // A folder has no opener, so its mapping yields the name of the group for such items, and the
    // test need not spell out that text.
    const TString none = manager->GroupMappingForNode(nodetest::NodeAt(fDir.dir("folder")));
    // Containers and applications have no opener: the group of items nothing opens.
    const TRENode app = nodetest::VirtualNode("Editor", kNodeIsApplication);
    // The node names itself as its opener, yet the manager reports none for it. Grouping by the
    // node's answer would put each application in a group of its own.
    EXPECT_EQ(app.GetNodeOpener(), app);
    EXPECT_FALSE(manager->OpenerForNode(app));
    EXPECT_EQ(Text(manager->GroupMappingForNode(app)), Text(none));
    EXPECT_FALSE(TRENode().GetNodeOpener());

    // A private desktop entry, the default for plain text.
    const std::filesystem::path home = rovantest::TestHome();
    std::filesystem::create_directories(home / ".local/share/applications");
    // Each stream is a temporary destroyed at the end of its statement, so the file is flushed and
    // closed before the first opener lookup.
    std::ofstream(home / ".local/share/applications/rovan-notes.desktop")
        << "[Desktop Entry]\nType=Application\nName=Rovan Notes\nExec=/bin/true %f\nMimeType=text/plain;\n";
    std::ofstream(home / ".config/mimeapps.list")
        << "[Default Applications]\ntext/plain=rovan-notes.desktop\n";
    const TRENode text = File("notes.txt");
    TRENode opener;
    // The opener may not be known on the first call, so the lookup is repeated with 20 ms pauses,
    // at most 100 times or about two seconds, and ends at the first answer.
    for (int i = 0; i < 100 && !opener; ++i) {
        opener = manager->OpenerForNode(text);
        if (!opener) usleep(20000);
    }
    ASSERT_TRUE(opener);
    // The group is named by the application's name, not by its desktop entry's file name.
    EXPECT_EQ(Text(opener.Name()), "rovan-notes.desktop");
    EXPECT_EQ(Text(manager->GroupMappingForNode(text)), "Rovan Notes");

    TGroupNodeMap result;
    const TRENode other = File("other.txt");
    manager->GroupNodes({text, app, other}, result);
    auto groups = ByName(result);
    // Both text files share the default application and keep their input order, although the
    // application node stood between them in the list.
    EXPECT_EQ(groups["Rovan Notes"], (TRENodeVector{text, other}));
    EXPECT_EQ(groups[Text(none)], (TRENodeVector{app}));
    // Whichever group the map lists first will do, since only the type of the node made for it is
    // checked.
    auto made = manager->CreateCustomNodeForGroupAndContainer(result.begin()->first, text);
    EXPECT_NE(dynamic_cast<TOpenerAppCategoryGroupNode*>(made.second), nullptr);
}

} // namespace
