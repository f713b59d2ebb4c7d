// The sidebar model over scripted sidebar containers, on the fake clock: what each change posts
// (one notification per rebuild, its zone or none), suspensions, the population timer, the zone
// order preference, the lists' order and filters, the item queries, the categories, the editing
// requests' answers, names, actions and opening.
#include "Cloud/CloudLibraryBinding.h"
#include "Cloud/RV_TNimbraAccountManager.h"
#include "Operations/TNodeOperations.h"
#include "Platform/FileProvider/SLProviderDomain.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Defaults/QODistributedNotificationCenter.h"
#include "Platform/Defaults/QOPreferences.h"
#include "Platform/NodeServices/NSSidebarContainers.h"
#include "Platform/NodeServices/NSSidebarStores.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/RunLoop/QOClock.h"
#include "Shared/RV_TUserDefaults.h"
#include "Sidebar/RV_TSidebarViewController.h"
#include "Sidebar/TMediaGroupNode.h"
#include "Sidebar/TSharedFileList.h"
#include "Sidebar/TSidebarController.h"
#include "support/OperationRequestSupport.h"
#include "support/AlertSupport.h"
#include "support/ChildProcess.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <string>
#include <vector>

using namespace nodetest;

namespace {

// The second process's roles (ROVAN_SIDEBARMODEL_CHILD), run before the test framework starts:
// "add" adds the folder of ROVAN_SIDEBARMODEL_FOLDER to the favourites through the layer; "hide"
// makes the sidebar model and hides the ejectable media and the storage providers through it.
// Each ends with 0 for success.
struct SidebarModelRoleDispatch {
    // The global object below is constructed during static initialisation, so this runs in every
    // start of the test program. Without the variable it returns at once and the tests run as
    // usual. With it, each path ends in _exit, which skips exit handlers and static destructors,
    // so the child never reaches the test framework.
    SidebarModelRoleDispatch() {
        const char* role = std::getenv("ROVAN_SIDEBARMODEL_CHILD");
        if (!role) return;
        if (std::string(role) == "add") {
            NodeRef favs = nullptr;
            NodeCopySpecialFolder(kNodeSpecialFolderFavorites, &favs, nullptr, 0);
            const char* path = std::getenv("ROVAN_SIDEBARMODEL_FOLDER");
            QOString* text = QOString::newWithUTF8String(path ? path : "");
            NodeRef folder = NodeCopyFromPathName(text, nullptr, 0);
            text->release();
            // The index -1 asks for the end of the list. The parent test depends on that: it waits
            // until the new folder is the last favourite and expects its line after the existing
            // one in the bookmarks file.
            NodeRef child = nullptr;
            NodeRequestRef request = NodeCreateNewRequest(0);
            const OSStatus status =
                NodeCreateNewVirtualChildAtIndexWithProperties(favs, folder, -1, nullptr, &child, request, 0);
            NodeDisposeRequest(request);
            _exit(status == kNodeNoErr ? 0 : 1);
        }
        if (std::string(role) == "hide") {
            // No fixture has run in the child, so the node factory is set up here before the model
            // is made.
            TRENodeFactory::Initialize();
            std::shared_ptr<TSidebarController> model = TSidebarController::Instance(true);
            model->SetCategoryVisibility('SDB6', false);
            model->SetCategoryVisibility('SD30', false);
            // CategoryVisibility answers 0 for hidden, 1 for shown and 2 for mixed. The exit
            // status is therefore 0 when the ejectable media read hidden in this process after the
            // change.
            _exit(model->CategoryVisibility('SDB6') == 0 ? 0 : 1);
        }
        // A role that matches neither name ends with 2, so a misspelled role fails in the waiting
        // parent instead of running the whole test suite inside the child.
        _exit(2);
    }
} gSidebarModelRoleDispatch;

// One local notification of the model.
struct Posted {
    std::string name;
    int64_t zone = 0; // the "sectionID", 0 without user info
    bool hasInfo = false;
    // The node the notification is about, or null when its object is no RVNode, as in a post for a
    // zone or the whole sidebar. Tests compare it by identity.
    NodeRef object = nullptr;
    // Read from QOClockNow when the post arrives. Under the fixture this is the fake clock, so
    // tests can compare it with exact offsets from their start.
    double time = 0;
};

// Records the model's local notifications while it lives.
class PostRecorder {
public:
    // Observes four names with no sender given. The blocks capture this, so a recorder must stay
    // where it was constructed. Tests usually make it after the model has settled, which keeps the
    // posts of construction out of the record.
    PostRecorder() {
        for (QOString* name : {kSidebarItemsAddedNotification, kSidebarItemsReorderedNotification,
                               kSidebarItemsChangedNotification, QOSTR("RVNodeDidResolveNotification")})
            fTokens.push_back(QONotificationCenter::defaultCenter()->addObserverForName_object_usingBlock(
                name, nullptr, [this](QONotification* note) {
                    Posted p;
                    p.name = note->name()->utf8();
                    if (QODictionary* info = note->userInfo()) {
                        // Kept apart from the zone, because a missing user info and a user info
                        // without "sectionID" both leave the zone at 0. A post for the whole
                        // sidebar is recognised by hasInfo being false.
                        p.hasInfo = true;
                        if (QONumber* zone = qo_cast<QONumber>(info->objectForKey(QOSTR("sectionID"))))
                            p.zone = zone->longLongValue();
                    }
                    if (RVNode* node = qo_cast<RVNode>(note->object())) p.object = node->nodeRef();
                    p.time = QOClockNow();
                    fPosts.push_back(p);
                }));
    }
    ~PostRecorder() {
        // The observers go before the vector they write to is destroyed. A later notification
        // would otherwise run a block that holds a dangling this.
        for (QOObject* token : fTokens)
            QONotificationCenter::defaultCenter()->removeObserver(token);
    }
    // Returns copies, so a result taken earlier stays valid after Clear or further posts. The
    // order is that of arrival, which the suspension test relies on.
    std::vector<Posted> Named(const std::string& name) const {
        std::vector<Posted> out;
        for (const Posted& p : fPosts)
            if (p.name == name) out.push_back(p);
        return out;
    }
    std::vector<Posted> Added() const { return Named("sidebarItemsAdded"); }
    void Clear() { fPosts.clear(); }
    const std::vector<Posted>& All() const { return fPosts; }

private:
    std::vector<QOObject*> fTokens;
    std::vector<Posted> fPosts;
};

// A TString without a string behind it gives an empty std::string, so comparisons need no null
// check of their own.
std::string Utf8(const TString& text) {
    KFStringRef ref = text;
    return ref ? ref->utf8() : std::string();
}

// Builds the description of one scripted item. Each flag becomes a boolean property of the item,
// not of its target: 'ivsb' hides it, 'fpsd' marks a storage provider, 'icld' the cloud drive
// entry. An item without flags carries none of these properties, which is different from carrying
// them as false.
ns::SidebarItemSpec ModelItem(const TRENode& target, std::vector<std::pair<OSType, bool>> flags = {},
                              std::string key = {}) {
    ns::SidebarItemSpec spec;
    spec.target = target.GetNodeRef();
    spec.key = std::move(key);
    for (const auto& [code, value] : flags)
        spec.values.emplace_back(code, ns::Value::Bool(value));
    return spec;
}

// An item that is no file, by its key.
ns::SidebarItemSpec Keyed(const std::string& key, std::vector<std::pair<OSType, bool>> flags = {}) {
    // The empty node leaves the item without a target, so the key alone identifies it. The same
    // text is also stored as the item's 'kind' string.
    ns::SidebarItemSpec spec = ModelItem(TRENode(), std::move(flags), key);
    spec.values.emplace_back('kind',
                             ns::Value::Of(ns::Value::kString, QOString::stringWithUTF8String(key.c_str())));
    return spec;
}

// The model on scripted containers ('favs', 'vols', 'proj', 'dtag', 'cldd'), on a fake clock.
class SidebarModel : public NodeFactoryTest {
protected:
    // The fake clock is in place before any model exists, so the model's timers run on it. The
    // account state is reset so that no signed-in flag from elsewhere changes the devices, and the
    // containers are scripted before a test fills them.
    void SetUp() override {
        NodeFactoryTest::SetUp();
        fClock = std::make_unique<rovantest::ScopedFakeClock>();
        RV_TNimbraAccountManager::SetStateForTesting({});
        for (OSType code : kCodes)
            ns::UseScriptedSidebarContainerForTesting(code, true);
        fDir.tree({"A/", "B/", "C/", "D/", "E/", "file.txt"});
        for (const char* name : {"A", "B", "C", "D", "E"})
            fFolders.push_back(NodeAt(fDir / name));
    }
    // The order matters. The test's reference and the shared instance go first, then the remaining
    // events are delivered, and only after that do the containers change under them. The clock
    // goes last of the test's own parts, once nothing is left that could wait on it.
    void TearDown() override {
        fModel.reset();
        TSidebarController::Finalize();
        Drain();
        // The stores a test put in are taken out again, the last first.
        for (auto it = fReplaced.rbegin(); it != fReplaced.rend(); ++it) {
            // A store is exchanged while its container is scripted; the loop below then switches
            // the scripting off, which attaches the store put back here. Walking backwards matters
            // when one code was replaced twice: the second entry holds the first replacement, and
            // the first entry holds the store from before the test.
            ns::UseScriptedSidebarContainerForTesting(it->first, true);
            ns::SetSidebarBackingStore(it->first, it->second);
        }
        for (OSType code : kCodes)
            ns::UseScriptedSidebarContainerForTesting(code, false);
        RV_TNimbraAccountManager::SetStateForTesting({});
        fClock.reset();
        NodeFactoryTest::TearDown();
    }

    static NodeRef Container(OSType code) { return ns::SidebarContainer(code); }
    // The container of `code` on `store` for the rest of the test, attached to it now.
    void UseStore(OSType code, ns::SidebarBackingStore* store) {
        // The container is scripted while the stores are exchanged and then released, which is the
        // moment it attaches to the new store. The store is held by plain pointer, so it must
        // outlive TearDown.
        ns::UseScriptedSidebarContainerForTesting(code, true);
        fReplaced.emplace_back(code, ns::SetSidebarBackingStore(code, store));
        ns::UseScriptedSidebarContainerForTesting(code, false);
    }
    // Replaces the whole list; it does not append. A test that changes one item therefore restates
    // the others, and any item left out counts as removed.
    static void Fill(OSType code, const std::vector<ns::SidebarItemSpec>& items) {
        ns::ReplaceSidebarItems(Container(code), items);
    }
    // Makes the model and serves what its construction left (the 0.1 s timer included).
    TSidebarController& Model() {
        // Made on first use, so a test can fill its containers beforehand and see them as the
        // starting state. Settling here also gets the construction's posts out of the way. A test
        // that wants to watch the construction calls Instance itself instead.
        if (!fModel) {
            fModel = TSidebarController::Instance(true);
            Settle();
        }
        return *fModel;
    }
    // Delivers the node events and what they post, and moves the clock past short timers.
    void Settle(double seconds = 0.2) {
        // The first drain lets the model react to changed containers, the spin fires timers up to
        // the given time, and the second drain delivers what those timers caused. The default of
        // 0.2 s is past the 0.1 s population timer but well short of the 0.5 s suspensions used
        // below.
        Drain();
        rovantest::SpinMainRunLoopFor(seconds);
        Drain();
    }
    // Indexes the container's own items, hidden ones included, not the list the model shows. An
    // index past the end gives an empty node.
    TRENode Child(OSType code, size_t index) {
        std::vector<ns::SidebarItemSnapshot> items = ns::SidebarItems(Container(code));
        return index < items.size() ? TRENode(items[index].item, true) : TRENode();
    }
    static std::vector<std::string> Names(const TRENodeVector& nodes) {
        std::vector<std::string> out;
        for (const TRENode& node : nodes)
            out.push_back(Utf8(node.Name()));
        return out;
    }
    // Fake time, so a deadline computed from it does not depend on how fast the machine runs.
    double Now() const { return fClock->now(); }

    // SetUp and TearDown both walk this list. A container used by a new test must be added here,
    // or it would neither be scripted nor be handed back.
    static constexpr OSType kCodes[] = {'favs', 'vols', 'proj', 'dtag', 'cldd'};
    std::unique_ptr<rovantest::ScopedFakeClock> fClock;
    rovantest::TempDir fDir;
    // Indices 0 to 4 are the folders A to E. Many tests leave E, fFolders[4], out of every
    // container and use it as the node the sidebar does not know.
    std::vector<TRENode> fFolders;
    std::shared_ptr<TSidebarController> fModel;
    // Each entry pairs a container code with the store that was in use before UseStore replaced
    // it, in the order of the replacements.
    std::vector<std::pair<OSType, ns::SidebarBackingStore*>> fReplaced;
};

// -- The zone order.

QOArray* Strings(std::initializer_list<const char*> names) {
    std::vector<const QOObject*> objects;
    for (const char* name : names)
        objects.push_back(QOString::stringWithUTF8String(name));
    return QOArray::arrayWithObjects_count(objects.data(), objects.size());
}

// The expected orders all follow one rule: stored names first, then the missing zones appended in
// the default order 2, 4, 1, 5, 3, except that zone 4 goes in at index 1. For "tags", "devices"
// this gives 3, 1, then 3, 1, 2, then 3, 4, 1, 2, and at last 3, 4, 1, 2, 5.
TEST(SidebarZoneOrder, StoredNamesThenTheMissingZonesAtTheirPlaces) {
    struct Case {
        const char* what;
        const QOObject* stored;
        std::vector<TSidebarZone> order;
    } cases[] = {
        {"nothing stored", nullptr, {2, 4, 1, 5, 3}},
        {"tags, devices and a stranger", Strings({"tags", "devices", "stranger"}), {3, 4, 1, 2, 5}},
        {"every zone in its own order",
         Strings({"media_browser", "tags", "nimbra_drive", "devices", "favorites"}),
         {5, 3, 4, 1, 2}},
        {"a name twice", Strings({"devices", "devices"}), {1, 4, 2, 5, 3}},
        {"a string, not an array", QOSTR("tags"), {2, 4, 1, 5, 3}},
        {"entries that are no strings",
         QOArray::arrayWithObjects({QONumber::numberWithInt(3), QOSTR("tags")}),
         {3, 4, 2, 1, 5}},
    };
    // Repeated names, unknown names and entries that are no strings are skipped without disturbing
    // the rest. A stored value that is no array counts as nothing stored and gives the default
    // order.
    for (const Case& c : cases)
        EXPECT_EQ(SidebarZoneOrderFromStoredValue(c.stored), c.order) << c.what;
}

TEST(SidebarZoneOrder, AForcedReadSeesWhatAnotherProcessWrote) {
    // Starts from no stored value, written out, so the forced read that follows both checks the
    // default order and leaves it as the value kept in this process.
    RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(304));
    RV_TUserDefaults::synchronize(QOClassMsg{});
    EXPECT_EQ(SidebarZoneOrder(true), (std::vector<TSidebarZone>{2, 4, 1, 5, 3}));
    // The write happens in a real second process, because a write in this one could be seen
    // through its own preference state. The child synchronises before it exits, and its exit
    // status tells whether that worked.
    const int status = rovantest::RunInChild([] {
        RV_TUserDefaults::setArray_forRegID(Strings({"tags", "devices"}), UDefaults::RegistryID(304));
        _exit(RV_TUserDefaults::synchronize(QOClassMsg{}) ? 0 : 1);
    });
    ASSERT_EQ(status, 0);
    EXPECT_EQ(SidebarZoneOrder(false), (std::vector<TSidebarZone>{2, 4, 1, 5, 3})) << "kept until forced";
    EXPECT_EQ(SidebarZoneOrder(true), (std::vector<TSidebarZone>{3, 4, 1, 2, 5}));
}

// -- Posting.

TEST_F(SidebarModel, TwoZonesChangedPostOneWithoutUserInfoAndOneZonePostsItsSection) {
    // Made before the recorder, so that the posts of construction are not counted below.
    Model();
    PostRecorder posts;
    // Two containers change while their events wait in the queue; a full rebuild comes first
    // (as one for another process's visibility change does).
    ++TNodeEventHandler::sNodeEventLevel;
    Fill('favs', {ModelItem(fFolders[0])});
    Fill('proj', {ModelItem(fFolders[1])});
    // Lowering the level delivers nothing by itself, so the explicit rebuild is the first to see
    // both changes. Zones 2 and 3 differ together, and since one post can name only one section,
    // it names none and stands for the whole sidebar.
    --TNodeEventHandler::sNodeEventLevel;
    Model().UpdateSidebarLists();
    ASSERT_EQ(posts.Added().size(), 1u);
    EXPECT_FALSE(posts.Added()[0].hasInfo);
    EXPECT_EQ(posts.Added()[0].object, nullptr);
    // Their node events then find nothing new.
    Settle();
    EXPECT_EQ(posts.Added().size(), 1u);

    posts.Clear();
    // Only the favourites differ this time, so the single post carries their section, zone 2.
    Fill('favs', {ModelItem(fFolders[0]), ModelItem(fFolders[2])});
    Settle();
    ASSERT_EQ(posts.Added().size(), 1u);
    EXPECT_TRUE(posts.Added()[0].hasInfo);
    EXPECT_EQ(posts.Added()[0].zone, 2);
    EXPECT_EQ(Names(Model().FavoriteNodes(true)), (std::vector<std::string>{"A", "C"}));
}

TEST_F(SidebarModel, AReorderOfHiddenVolumeChildrenPostsNothing) {
    Fill('vols', {ModelItem(fFolders[0]), Keyed("x-test:provider-1", {{'fpsd', true}}),
                  Keyed("x-test:provider-2", {{'fpsd', true}})});
    Model();
    // Just A is shown: the two items are flagged as providers, but no provider is bound to them.
    // Swapping them changes the container's children while the shown list stays equal, and a post
    // depends on the shown list.
    const TRENodeVector shown = Model().LocationNodes();
    ASSERT_EQ(shown.size(), 1u);
    PostRecorder posts;
    Fill('vols', {ModelItem(fFolders[0]), Keyed("x-test:provider-2", {{'fpsd', true}}),
                  Keyed("x-test:provider-1", {{'fpsd', true}})});
    Settle();
    EXPECT_TRUE(posts.Added().empty());
    EXPECT_EQ(Model().LocationNodes(), shown);
    EXPECT_EQ(Model().CategoryVisibility('SD30'), 1) << "the new children were stored";
}

TEST_F(SidebarModel, TheSignedInFlagAlonePostsTheWholeSidebar) {
    Model();
    PostRecorder posts;
    RV_TNimbraAccountManager::StateForTesting state;
    state.signedInNimbra = true;
    RV_TNimbraAccountManager::SetStateForTesting(state);
    QONotificationCenter::defaultCenter()->postNotificationName_object(kNimbraLoginChangeNotification,
                                                                       nullptr);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return !posts.Added().empty(); }, 30));
    // The wait above ends at the first post. Settling further gives a second one the chance to
    // arrive, so the count of exactly one means something.
    Settle();
    ASSERT_EQ(posts.Added().size(), 1u);
    EXPECT_FALSE(posts.Added()[0].hasInfo) << "devices and cloud drive: zone 0";
}

TEST_F(SidebarModel, SuspendedUpdatesArriveAfterTheSuspensionInOrderWithTheirZones) {
    Model();
    PostRecorder posts;
    const double start = Now();
    // The updates below are queued until 0.5 s from now. Each Fill is drained on its own so that
    // it becomes a separate rebuild with its own zone; filled together they would merge into one.
    Model().SuspendNotificationsFor(0.5);
    Fill('favs', {ModelItem(fFolders[0])});
    Drain();
    Fill('proj', {ModelItem(fFolders[1])});
    Drain();
    Fill('favs', {ModelItem(fFolders[0]), ModelItem(fFolders[2])});
    Drain();
    EXPECT_TRUE(posts.Added().empty());
    // The two stops lie on either side of the 0.5 s end: at 0.45 s nothing may have come, at 0.6 s
    // everything must have.
    rovantest::SpinMainRunLoopUntilDate(start + 0.45);
    EXPECT_TRUE(posts.Added().empty()) << "still suspended";
    rovantest::SpinMainRunLoopUntilDate(start + 0.6);
    const std::vector<Posted> added = posts.Added();
    // The queue does not merge entries: favourites, tags and favourites again arrive as zones 2,
    // 3, 2, although the last one names the same zone as the first.
    ASSERT_EQ(added.size(), 3u);
    EXPECT_EQ(added[0].zone, 2);
    EXPECT_EQ(added[1].zone, 3);
    EXPECT_EQ(added[2].zone, 2);
    for (const Posted& p : added)
        EXPECT_GE(p.time, start + 0.5);
}

TEST_F(SidebarModel, ASecondSuspensionLeavesTheFirstTimerToFlushAtItsTime) {
    Model();
    PostRecorder posts;
    const double start = Now();
    Model().SuspendNotificationsFor(0.5);
    // The first timer is due at 0.5 s and the second suspension runs to 0.7 s. The change made at
    // 0.2 s falls inside both, so the time of its post shows which of the two released it: looked
    // at by 0.55 s, it was the first.
    rovantest::SpinMainRunLoopUntilDate(start + 0.2);
    Model().SuspendNotificationsFor(0.5); // until start + 0.7
    Fill('favs', {ModelItem(fFolders[0])});
    Drain();
    rovantest::SpinMainRunLoopUntilDate(start + 0.55);
    ASSERT_EQ(posts.Added().size(), 1u) << "the first timer flushed the queue";
    EXPECT_LT(posts.Added()[0].time, start + 0.7);
}

// A favourites store that never reports its listing complete.
class NeverCompleteStore : public ns::SidebarBackingStore {
public:
    // Accepts the container and reports nothing back, which leaves the listing open for good. The
    // model then has to rely on its population timer.
    void Attach(NodeRef container) override { (void)container; }
};

TEST_F(SidebarModel, AFavouritesContainerNeverCompleteGivesTheWholeSidebarAfterATenthOfASecond) {
    // Static, because the container still refers to the store after the test body ends, until
    // TearDown puts the former one back.
    static NeverCompleteStore sStore;
    UseStore('favs', &sStore);
    PostRecorder posts;
    const double start = Now();
    // Instance is called directly because Model() would move the clock 0.2 s ahead, past the 0.1 s
    // timer this test watches.
    fModel = TSidebarController::Instance(true);
    EXPECT_FALSE(fModel->FullyPopulated());
    EXPECT_EQ(fModel->CategoryVisibility('SDB2'), 0) << "nothing is shown before the sidebar is complete";
    // Just short of the 0.1 s timer. At the next stop, 0.3 s, it has fired once, and the model
    // counts as populated although the store still has not completed.
    rovantest::SpinMainRunLoopUntilDate(start + 0.09);
    EXPECT_TRUE(posts.Added().empty());
    rovantest::SpinMainRunLoopUntilDate(start + 0.3);
    ASSERT_EQ(posts.Added().size(), 1u);
    EXPECT_FALSE(posts.Added()[0].hasInfo);
    EXPECT_GE(posts.Added()[0].time, start + 0.1);
    EXPECT_TRUE(fModel->FullyPopulated());
}

TEST_F(SidebarModel, ZonesAndTheirNames) {
    Fill('favs', {ModelItem(fFolders[0])});
    TSidebarController& model = Model();
    // The mask 0x7 asks for three media types and gets nodes for them, yet zone 5 is not showing.
    // Zone 1 is not showing because its container is empty, and 0 is no zone at all.
    EXPECT_FALSE(model.MediaBrowserNodes(0x7).empty());
    EXPECT_FALSE(model.ZoneShowing(5)) << "even with media types shown";
    EXPECT_TRUE(model.ZoneShowing(2));
    EXPECT_FALSE(model.ZoneShowing(1));
    EXPECT_FALSE(model.ZoneShowing(0));
    EXPECT_EQ(Utf8(TSidebarController::NameForZone(2)), "Favorites");
    // A number outside the zones gives an empty name, and zone 5, which has no container behind
    // it, gives an empty node below.
    EXPECT_EQ(TString(TSidebarController::NameForZone(9)).Length(), 0);
    EXPECT_EQ(model.ContainerForZone(2).GetNodeRef(), Container('favs'));
    EXPECT_FALSE(model.ContainerForZone(5));
}

// -- Lists.

TEST_F(SidebarModel, MediaBrowserNodesAddTypesAndAnswerTheAskedOnesInTypeOrder) {
    TSidebarController& model = Model();
    // Each bit of the mask stands for one type: 0x2 is type 1, and 0x5 is types 0 and 2. The first
    // call adds type 1 to the group and the second adds the other two, so the group ends with
    // three children while each call answers just the types it was asked for.
    EXPECT_EQ(model.MediaBrowserNodes(0x2).size(), 1u);
    const TRENodeVector nodes = model.MediaBrowserNodes(0x5);
    TMediaGroupNode* group = TMediaGroupNode::ForNode(model.MediaBrowserNode());
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->Children().size(), 3u);
    for (uint64_t type : {0u, 1u, 2u})
        EXPECT_TRUE(group->FindChild(type)) << type;
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0], group->FindChild(uint64_t(0)));
    EXPECT_EQ(nodes[1], group->FindChild(uint64_t(2)));
}

TEST_F(SidebarModel, DevicesOrderCloudEntryComputerVolumesAndProvidersInContainerOrder) {
    Fill('vols', {ModelItem(fFolders[0]), Keyed("x-test:cloud", {{'icld', true}}),
                  ModelItem(TRENodeFactory::Computer()), ModelItem(fFolders[1])});
    TSidebarController& model = Model();
    // The container lists A, the cloud entry, the computer and B. The model moves the cloud entry
    // and the computer to the front, in that order, and leaves A and B in the order they had.
    const TRENodeVector shown = model.LocationNodes();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_TRUE(TSidebarController::IsNimbraSidebarEntry(shown[0]));
    EXPECT_TRUE(SidebarItemIsComputer(shown[1]));
    EXPECT_EQ(TSidebarController::TargetNodeForSidebarNode(shown[2]), fFolders[0]);
    EXPECT_EQ(TSidebarController::TargetNodeForSidebarNode(shown[3]), fFolders[1]);
}

TEST_F(SidebarModel, AHiddenComputerLeavesTheDevicesButStaysAChild) {
    Fill('vols', {ModelItem(TRENodeFactory::Computer(), {{'ivsb', true}}), ModelItem(fFolders[0])});
    TSidebarController& model = Model();
    // The 'ivsb' flag takes the computer out of the shown devices, so looking for it there gives
    // -1. The category still finds the hidden item and reads 0.
    ASSERT_EQ(model.LocationNodes().size(), 1u);
    EXPECT_EQ(TSidebarController::TargetNodeForSidebarNode(model.LocationNodes()[0]), fFolders[0]);
    EXPECT_EQ(TSidebarController::IndexOfComputer(model.LocationNodes()), -1);
    EXPECT_EQ(model.CategoryVisibility('SDB1'), 0);
}

TEST_F(SidebarModel, ProviderCategoryMixedHiddenAndShownAgainClearsBothFlags) {
    Fill('vols',
         {Keyed("x-test:p1", {{'fpsd', true}, {'ivsb', true}}), Keyed("x-test:p2", {{'fpsd', true}})});
    TSidebarController& model = Model();
    // One provider is hidden by its flag and the other is not, so the category is mixed, 2. The
    // test then goes from mixed to 0 and to 1, which shows that the setter treats both items alike
    // whatever their flags were.
    EXPECT_EQ(model.CategoryVisibility('SD30'), 2);
    for (const TRENode& child : model.LocationNodes())
        EXPECT_FALSE(TSidebarController::IsStorlinkSidebarEntry(child)) << "no provider binds here";
    model.SetCategoryVisibility('SD30', false);
    Settle();
    EXPECT_EQ(model.CategoryVisibility('SD30'), 0);
    model.SetCategoryVisibility('SD30', true);
    Settle();
    // Clearing may either remove the flag or store false: with the default false, both outcomes
    // pass.
    for (size_t i = 0; i < 2; ++i)
        EXPECT_FALSE(Child('vols', i).PropertyAsBool('ivsb').value_or(false)) << i;
    EXPECT_EQ(model.CategoryVisibility('SD30'), 1);
}

TEST_F(SidebarModel, TagsGetTheShowAllItemOnlyWhenATagIsHiddenOrMissing) {
    Fill('dtag', {ModelItem(fFolders[0]), ModelItem(fFolders[1])});
    Fill('proj', {ModelItem(fFolders[0]), ModelItem(fFolders[1])});
    TSidebarController& model = Model();
    const TRENode more = TSidebarController::ShowMoreTagsNode();
    ASSERT_TRUE(more);
    // Both lists hold the same two tags, so nothing is left for a show-all item to lead to, and
    // the two nodes are the tags themselves.
    EXPECT_EQ(model.TagNodes().size(), 2u);
    PostRecorder posts;
    Fill('proj', {ModelItem(fFolders[0]), ModelItem(fFolders[1], {{'tsbr', false}})});
    Settle();
    // The size stays at two for a different reason than before: B has left through its 'tsbr' flag
    // and the show-all item has taken the last place. That is why the element is compared as well
    // as the count.
    ASSERT_EQ(model.TagNodes().size(), 2u);
    EXPECT_EQ(model.TagNodes()[1], more);
    ASSERT_FALSE(posts.Added().empty());
    EXPECT_EQ(posts.Added().back().zone, 3);
    Fill('proj', {});
    Settle();
    EXPECT_TRUE(model.TagNodes().empty()) << "an empty list gets no show-all item";
}

TEST_F(SidebarModel, AFavouriteNamingAMissingWellKnownPlaceIsNotShown) {
    Fill('favs', {ModelItem(fFolders[0]), Keyed("x-rovan:NoSuchPlace"), Keyed("x-rovan:Trash")});
    TSidebarController& model = Model();
    // Whether the trash exists depends on the machine. The answer is optional, and an engaged
    // optional can still hold an empty node, so both are checked before three shown items are
    // expected instead of two.
    const std::optional<TRENode> trash = TRENodeFactory::NodeForIdentityURL(TString("x-rovan:Trash"));
    const size_t shown = model.FavoriteNodes(true).size();
    // The container keeps all three items. The place that cannot be found is left out when the
    // model builds its list, not by removing the item.
    EXPECT_EQ(ns::SidebarItems(Container('favs')).size(), 3u);
    EXPECT_EQ(shown, trash && *trash ? 3u : 2u);
}

TEST_F(SidebarModel, QueriesMatchAndContain) {
    Fill('favs', {ModelItem(fFolders[0]), ModelItem(fFolders[1])});
    Fill('vols', {ModelItem(fFolders[2]), ModelItem(fFolders[3])});
    TSidebarController& model = Model();
    // A and B are favourites, C and D volumes, and E is in neither list. The index is the position
    // within the one list that was asked, counted from 0, so both B and D give 1, and E gives -1.
    EXPECT_EQ(model.FindMatchingFavoriteNodeIndex(fFolders[1]), 1);
    EXPECT_EQ(model.FindMatchingVolumeNodeIndex(fFolders[3]), 1);
    EXPECT_EQ(model.FindMatchingFavoriteNodeIndex(fFolders[4]), -1);
    EXPECT_EQ(model.SidebarNodeForTargetNode(fFolders[2]), model.LocationNodes()[0]);
    // A target without an item comes back unchanged, so a caller gets a usable node either way and
    // must compare to learn whether an item was found.
    EXPECT_EQ(model.SidebarNodeForTargetNode(fFolders[4]), fFolders[4]);

    EXPECT_FALSE(model.Match(fFolders[2], fFolders[3])) << "two volumes";
    EXPECT_FALSE(model.Match(fFolders[2], fFolders[4])) << "a volume and a node in no zone";
    EXPECT_TRUE(model.Match(fFolders[2], model.LocationNodes()[0])) << "a target and its item";

    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(model.Contains(fFolders[i])) << i;
    EXPECT_FALSE(model.Contains(fFolders[4]));
    EXPECT_FALSE(model.Contains(TRENode()));
    EXPECT_FALSE(model.Contains(NodeAt(fDir / "file.txt")));
}

// The scripted network in place of the desktop's for one test; every server forgotten at its end.
struct ScriptedNetwork {
    ScriptedNetwork() { ns::UseScriptedNetworkForTesting(true); }
    ~ScriptedNetwork() {
        // Outstanding network work is finished while the script still answers it. Switched off
        // first, that work would meet the desktop's network instead.
        ns::DrainNetworkForTesting();
        ns::UseScriptedNetworkForTesting(false);
    }
};

// Storage providers are shown in file-provider mode, one item for each storage location: of two
// providers whose domains keep the same location only the first, in the devices order, is shown.
TEST_F(SidebarModel, TwoProvidersSharingAStorageLocationShowOnlyTheFirst) {
    // Bound to a scope so that the mode is given back on each way out of the test, including the
    // early return of a failed ASSERT.
    struct ProviderMode {
        ProviderMode() { SetUseStorlinkFrameworkForTesting(1); }
        ~ProviderMode() { SetUseStorlinkFrameworkForTesting(-1); }
    } mode;
    // The identifier plays the part of the storage location and the display name does not count
    // for it: "Drive" and "Drive Again" share "acct-1" and therefore compete for one place.
    const auto domain = [](const char* location, const char* name) {
        return AdoptQORef((new SLProviderDomain)
                              ->initWithIdentifier_displayName(QOString::stringWithUTF8String(location),
                                                               QOString::stringWithUTF8String(name)));
    };
    const TQORef<SLProviderDomain> first = domain("acct-1", "Drive"), twin = domain("acct-1", "Drive Again"),
                                   other = domain("acct-2", "Other Drive");
    const SLProviderDomain* domains[] = {first.get(), twin.get(), other.get()};
    for (size_t i = 0; i < 3; ++i)
        ns::SetFPDomainForTesting(fFolders[i].GetNodeRef(), const_cast<SLProviderDomain*>(domains[i]));
    // The providers' items come once the sidebar is up (a devices list built before the whole
    // sidebar is populated reads every category as hidden).
    TSidebarController& model = Model();
    // The container's order is D, A, B, C, with A, B and C standing for the three domains. D is no
    // provider. B is the second on "acct-1", so D, A and C remain.
    Fill('vols', {ModelItem(fFolders[3]), ModelItem(fFolders[0], {{'fpsd', true}}),
                  ModelItem(fFolders[1], {{'fpsd', true}}), ModelItem(fFolders[2], {{'fpsd', true}})});
    Settle();
    const auto shownTargets = [&model] {
        std::vector<TRENode> targets;
        for (const TRENode& item : model.LocationNodes())
            targets.push_back(TSidebarController::TargetNodeForSidebarNode(item));
        return targets;
    };
    model.SetCategoryVisibility('SD30', true);
    Settle();
    EXPECT_EQ(shownTargets(), (std::vector<TRENode>{fFolders[3], fFolders[0], fFolders[2]}));

    // The first hidden by its own flag ('SD30' mixed): the location is still its own.
    ASSERT_EQ(NodeSetPropertyAsBool(Child('vols', 1).GetNodeRef(), 'ivsb', true, nullptr, 0), kNodeNoErr);
    Settle();
    // The item at container index 1 is A, the first provider, since D has index 0. Hiding it makes
    // the category mixed.
    EXPECT_EQ(model.CategoryVisibility('SD30'), 2);
    // B does not move up when A is hidden. A still claims "acct-1", so only D and C are left; a
    // filter that skipped hidden items before comparing locations would show B here.
    EXPECT_EQ(shownTargets(), (std::vector<TRENode>{fFolders[3], fFolders[2]}));
    for (size_t i = 0; i < 3; ++i)
        ns::SetFPDomainForTesting(fFolders[i].GetNodeRef(), nullptr);
}

// The servers of the sidebar's network node: a change of the node itself, or of a property the
// sidebar does not draw, posts nothing; a server's icon redraws that server alone, unless the
// devices list has changed shape meanwhile, when the devices zone is posted instead.
TEST_F(SidebarModel, AServersIconRedrawsItUnlessTheDevicesChangedShape) {
    // Declared first, so it is destroyed last of the test's locals, after the nodes that belong to
    // the scripted network.
    ScriptedNetwork net;
    // A server is in the sidebar's network node while one of its shares is mounted.
    const auto mountedServer = [this](const char* name) {
        // Adds a server with a single share, mounts that share and drains the network so the
        // change has taken effect before the node is returned. The references from the listing are
        // disposed here; the returned node holds one of its own.
        ns::ScriptedServer server;
        server.name = name;
        const std::filesystem::path mount = fDir.dir(std::string("mount-") + name);
        server.shares = {{"public", mount.string(), 0}};
        NodeRef serverNode = ns::AddServer(server);
        std::vector<NodeRef> shares;
        ns::ListNetworkChildren(serverNode, nullptr, shares);
        if (!shares.empty()) ns::SetScriptedShareMountedForTesting(shares[0], mount.string());
        for (NodeRef share : shares)
            DisposeNode(share);
        ns::DrainNetworkForTesting();
        return TRENode(serverNode, true);
    };
    TSidebarController& model = Model();
    model.StartObservingNetwork(false);
    const TRENode shared = TRENodeFactory::SidebarSharedNetwork();
    ASSERT_TRUE(shared);
    const TRENode files = mountedServer("files");
    // The server has to be in the devices list before the cases run. Otherwise the first drawn
    // property would find a changed list and post the devices zone instead of the single item.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            Drain();
            const TRENodeVector shown = model.LocationNodes();
            return std::find(shown.begin(), shown.end(), files) != shown.end();
        },
        30));
    Settle();

    struct Case {
        const char* what;
        TRENode node;
        unsigned property;
        // The number of "sidebarItemsChanged" posts expected. None of the cases may post
        // "sidebarItemsAdded", since the shape of the list stays the same.
        size_t changed;
    } cases[] = {
        {"the network node itself", shared, 'icon', 0},
        {"a property the sidebar does not draw", files, kNodePropertyConnectionState, 0},
        {"the server's icon", files, 'icon', 1},
        {"the server's name", files, 'dnam', 1},
    };
    for (const Case& c : cases) {
        // A new recorder for each case keeps the counts apart. NodeChanged is called directly and
        // posts before it returns, so no settling is needed before the checks.
        PostRecorder posts;
        model.NodeChanged(shared, c.node, c.property);
        const std::vector<Posted> changed = posts.Named("sidebarItemsChanged");
        ASSERT_EQ(changed.size(), c.changed) << c.what;
        if (c.changed) {
            EXPECT_EQ(changed[0].object, c.node.GetNodeRef()) << c.what;
        }
        EXPECT_TRUE(posts.Added().empty()) << c.what;
    }

    // A second server arrives while its events wait: the icon change finds the devices changed.
    PostRecorder posts;
    // Raising the level holds back the events of the new server, so the model's list still lacks
    // it when the icon change arrives. Handling that change rebuilds the devices and finds the
    // difference, so zone 1 is posted and the redraw of the single server is dropped.
    ++TNodeEventHandler::sNodeEventLevel;
    const TRENode desk = mountedServer("desk");
    model.NodeChanged(shared, files, 'icon');
    --TNodeEventHandler::sNodeEventLevel;
    EXPECT_TRUE(posts.Named("sidebarItemsChanged").empty());
    ASSERT_FALSE(posts.Added().empty());
    EXPECT_EQ(posts.Added()[0].zone, 1);
    const TRENodeVector shown = model.LocationNodes();
    EXPECT_NE(std::find(shown.begin(), shown.end(), desk), shown.end());
    Settle();
    model.StopObservingNetwork(false);
}

// -- Categories.

TEST_F(SidebarModel, TheComputerCategory) {
    // Two settings decide this category: the 'root' visibility kept with the volumes list and the
    // 'ivsb' flag on the computer's item. The test sets them against each other to show that the
    // flag alone is enough to hide it.
    Fill('vols', {ModelItem(TRENodeFactory::Computer(), {{'ivsb', true}}), ModelItem(fFolders[0])});
    TSidebarController& model = Model();
    TVolumeSharedFileList::SetVisibilityForSpecialVolumeItem('root', true);
    EXPECT_EQ(model.CategoryVisibility('SDB1'), 0) << "visible by the list, hidden by its item";
    // Showing it clears the item's flag and writes nothing to the list.
    TVolumeSharedFileList::SetVisibilityForSpecialVolumeItem('root', false);
    model.SetCategoryVisibility('SDB1', true);
    Settle();
    EXPECT_FALSE(TVolumeSharedFileList::GetVisibilityForSpecialVolumeItem('root', false));
    // The default true makes a missing flag fail here. Showing the category has to leave an
    // explicit false on the item.
    EXPECT_FALSE(Child('vols', 0).PropertyAsBool('ivsb').value_or(true));
    EXPECT_EQ(TSidebarController::IndexOfComputer(model.LocationNodes()), 0);

    // Hiding it while every category and the network are shown only clears the list's property.
    TVolumeSharedFileList::SetVisibilityForSpecialVolumeItem('root', true);
    PostRecorder posts;
    model.SetCategoryVisibility('SDB1', false);
    Settle();
    EXPECT_FALSE(TVolumeSharedFileList::GetVisibilityForSpecialVolumeItem('root', true));
    EXPECT_FALSE(Child('vols', 0).PropertyAsBool('ivsb').value_or(true));
    EXPECT_TRUE(posts.Added().empty());
}

TEST_F(SidebarModel, CategoryForNodeAndWellKnownFavourites) {
    TSidebarController& model = Model();
    // Some well-known places do not exist on every machine, so this check and those for music and
    // recents run only where the factory gives a node. Home is expected without a condition.
    if (const TRENode apps = TRENodeFactory::DeviceApplications()) {
        EXPECT_EQ(TSidebarController::CategoryForNode(apps), 'SDB9');
    }
    EXPECT_EQ(TSidebarController::CategoryForNode(TRENodeFactory::Home()), 'SDB8');
    // An ordinary folder belongs to no category, which is answered as 0.
    EXPECT_EQ(TSidebarController::CategoryForNode(fFolders[0]), 0u);

    Fill('favs', {ModelItem(fFolders[0]), ModelItem(fFolders[1])});
    Settle();
    const TRENode recents = TRENodeFactory::RecentsSearch();
    const TRENode music = TRENodeFactory::Music();
    if (music) {
        model.SetCategoryVisibility('SD24', true);
        Settle();
        // Showing a well-known favourite that is not in the list adds it to the container. Music
        // goes to the end, index 2 after A and B, while Recents below goes in at index 0.
        EXPECT_EQ(model.FavoriteNodes(true).back(), Child('favs', 2));
        EXPECT_EQ(model.CategoryVisibility('SD24'), 1);
    }
    if (recents) {
        model.SetCategoryVisibility('SD21', true);
        Settle();
        EXPECT_EQ(TSidebarController::TargetNodeForSidebarNode(Child('favs', 0)), recents);
    }
}

// -- Editing.

TEST_F(SidebarModel, RemovingAVolumeAnswersTheRemovalsSuccess) {
    Fill('vols', {ModelItem(fFolders[0]), ModelItem(fFolders[1])});
    TSidebarController& model = Model();
    TVolumeSharedFileList::SetVisibilityForSpecialVolumeItem('root', false);
    // Keeps the item itself, so that the second removal can be asked with the very node that is no
    // longer in the container.
    const TRENode item = model.LocationNodes()[0];
    EXPECT_TRUE(model.RemoveVolumeNode(item));
    Settle();
    ASSERT_EQ(model.LocationNodes().size(), 1u);
    // The layer refuses: the item was removed already.
    EXPECT_FALSE(model.RemoveVolumeNode(item));
    EXPECT_FALSE(model.RemoveVolumeNode(TRENode()));
    // Remove takes a node and a zone. A's item was removed above, so nothing in zone 1 matches the
    // folder and the answer is false.
    EXPECT_FALSE(model.Remove(fFolders[0], 1)) << "no item for the node";
}

TEST_F(SidebarModel, RemovingATagTakesItOutOfTheSidebarTagsAndAnswersTheLayer) {
    Fill('dtag', {ModelItem(fFolders[0]), ModelItem(fFolders[1])});
    Fill('proj', {ModelItem(fFolders[0]), ModelItem(fFolders[1])});
    TSidebarController& model = Model();
    const TRENode tag = model.TagNodes()[0];
    // The 3 is the tags' zone, so this goes to the sidebar tags.
    EXPECT_TRUE(model.Remove(tag, 3));
    Settle();
    // With true as the default, a tag without a stored 'vsbl' would fail: the removal must have
    // written false.
    EXPECT_FALSE(model.TagNodes()[0].PropertyAsBool('vsbl').value_or(true));
    EXPECT_FALSE(model.Remove(fFolders[4], 3)) << "a node that is no tag item: the layer refuses";
}

TEST_F(SidebarModel, AddingAFavouriteAlreadyShownReordersAndAHiddenOneIsShownAgain) {
    Fill('favs', {ModelItem(fFolders[0]), ModelItem(fFolders[1], {{'ivsb', true}}), ModelItem(fFolders[2])});
    TSidebarController& model = Model();
    PostRecorder posts;
    // C is shown already, so adding it moves it: A, C becomes C, A with the hidden B aside. The
    // reordering is posted before the call returns, which is why it is checked without settling.
    model.AddFavoriteNode(fFolders[2], 0);
    ASSERT_EQ(posts.Named("sidebarItemsReordered").size(), 1u);
    posts.Clear();
    // B exists but is hidden. Adding it makes it visible again, and its return is posted as an
    // addition, not as a reordering.
    model.AddFavoriteNode(fFolders[1], -1);
    EXPECT_TRUE(posts.Named("sidebarItemsReordered").empty());
    ASSERT_FALSE(posts.Added().empty());
    EXPECT_FALSE(posts.Added().back().hasInfo) << "the whole sidebar, after the layer's own events";
    Settle();
    EXPECT_EQ(Names(model.FavoriteNodes(true)), (std::vector<std::string>{"C", "A", "B"}));
    // A folder that is new to the list goes in at the given index: E at 1 turns C, A, B into C, E,
    // A, B.
    model.AddFavoriteNode(fFolders[4], 1);
    Settle();
    EXPECT_EQ(Names(model.FavoriteNodes(true)), (std::vector<std::string>{"C", "E", "A", "B"}));
}

TEST_F(SidebarModel, OneResolutionInFlightForADeviceThatNeverResolves) {
    // A volume item whose target is gone: it cannot resolve.
    Fill('vols', {Keyed("file:///nonexistent-volume/")});
    TSidebarController& model = Model();
    // Building the model may already have started a resolution for the item, so the test counts
    // from here and allows none or one more. Without a record of the one in flight, each of the
    // ten rebuilds could start another.
    const size_t before = model.ResolutionsStartedForTesting();
    for (int i = 0; i < 10; ++i)
        model.UpdateSidebarLists();
    EXPECT_LE(model.ResolutionsStartedForTesting() - before, 1u);
    Settle();
}

// -- Names, actions and opening.

// A delegate that records what it is asked to open.
class FixtureDelegate : public QOObject, public TSidebarViewControllerDelegate {
    QO_CLASS(FixtureDelegate, QOObject)
public:
    // The model asks the delegate for the current target, the path and the view style to decide
    // whether a selection needs opening. The other answers are fixed and neutral, and nodes and
    // paths are passed through unchanged.
    TRENode target() const override { return fTarget; }
    TRENode originalNodeForNode(const TRENode& node) const override { return node; }
    TRENode targetForOriginalNode(const TRENode& node) const override { return node; }
    TRENode sidebarTarget() const override { return fTarget; }
    TRENodeVector targetPath() const override { return fPath; }
    bool shouldShowRecents() const override { return true; }
    bool tagsColumnIsVisible() const override { return false; }
    bool isBackupBrowser() const override { return false; }
    bool isSnapshotImageBrowser() const override { return false; }
    TString backupBrowserSnapshotPath() const override { return TString(); }
    bool isTheNimbraNode(const TRENode&) const override { return false; }
    bool handleOptivWithEvent(QOEvent*) override { return false; }
    // Records the request instead of navigating, so fTarget stays as the test set it and each step
    // must set it anew.
    void openLocation_origin(const TRENode& node, ISpawnOrigin*) override { fOpened.push_back(node); }
    TRENodeVector reduceRootedPath(const TRENodeVector& path) const override { return path; }
    uint32_t viewStyle() const override { return fStyle; }

    TRENode fTarget;
    // The nodes down to the target, as column view uses them. A path that goes on past the
    // selected folder means a deeper column is open.
    TRENodeVector fPath;
    uint32_t fStyle = 'Nlsv';
    std::vector<TRENode> fOpened;

protected:
    // Protected because the object is reference counted: it ends with its last reference, not
    // through delete.
    ~FixtureDelegate() override = default;
};

QO_DEFINE_CLASS(FixtureDelegate, QOObject)
QO_ADOPTS(TSidebarViewControllerDelegate)
QO_END_CLASS

TEST_F(SidebarModel, SelectingTheCurrentTargetInListAndColumnView) {
    Fill('favs', {ModelItem(fFolders[0])});
    TSidebarController& model = Model();
    TQORef<FixtureDelegate> delegate = AdoptQORef(new FixtureDelegate);
    TQORef<RV_TSidebarViewController> controller = AdoptQORef(new RV_TSidebarViewController);
    controller->setDelegate(delegate.get());
    const TRENode item = model.FavoriteNodes(true)[0];

    // SelectItem answers whether it opened something. Here another folder is the target, so A is
    // opened, and the delegate receives the folder itself, not the sidebar item.
    delegate->fTarget = fFolders[1];
    EXPECT_TRUE(model.SelectItem(item, controller.get()));
    ASSERT_EQ(delegate->fOpened.size(), 1u);
    EXPECT_EQ(delegate->fOpened[0], fFolders[0]);

    delegate->fOpened.clear();
    delegate->fTarget = fFolders[0];
    // The path now ends at A, so the next two selections have nothing to do in either view style.
    // Both must answer false and leave fOpened empty, which the count at the end also covers.
    delegate->fPath = TRENodeVector(fFolders[0].GetTargetPath());
    EXPECT_FALSE(model.SelectItem(item, controller.get())) << "list view: the target already";
    delegate->fStyle = 'clmv';
    EXPECT_FALSE(model.SelectItem(item, controller.get())) << "column view on the folder itself";
    // Any further node after A will do. Selecting A again now has an effect even though it is
    // still the target, because it closes the column beyond it.
    delegate->fPath.push_back(fFolders[4]);
    EXPECT_TRUE(model.SelectItem(item, controller.get())) << "column view with a subfolder's column open";
    ASSERT_EQ(delegate->fOpened.size(), 1u);
    EXPECT_EQ(delegate->fOpened[0], fFolders[0]);
}

TEST_F(SidebarModel, OpeningAFavouriteWhoseFolderIsGoneAlertsOnce) {
    rovantest::AlertRecorder alerts;
    Fill('favs', {Keyed("file:///nonexistent-folder/Gone/")});
    TSidebarController& model = Model();
    // The favourite is listed although its folder does not exist, so the failure can first appear
    // when it is selected.
    ASSERT_EQ(model.FavoriteNodes(true).size(), 1u);
    PostRecorder posts;
    TQORef<RV_TSidebarViewController> controller = AdoptQORef(new RV_TSidebarViewController);
    // Answers true because the opening has begun. That the folder is gone is found later, and the
    // user learns of it through the alert awaited next.
    EXPECT_TRUE(model.SelectItem(model.FavoriteNodes(true)[0], controller.get()));
    rovantest::SpinMainRunLoopUntil([&] { return alerts.Count() > 0; }, 30);
    // Gives a second alert time to show up, so the count of one below is a real upper bound.
    Settle();
    EXPECT_EQ(alerts.Count(), 1u);
    for (const Posted& p : posts.Named("RVNodeDidResolveNotification"))
        EXPECT_FALSE(p.hasInfo);
}

TEST_F(SidebarModel, NamesAndActions) {
    Fill('favs', {ModelItem(fFolders[0])});
    TSidebarController& model = Model();
    EXPECT_EQ(Utf8(model.NameForNode(TSidebarController::ShowMoreTagsNode())), "All Tags…");
    EXPECT_EQ(Utf8(model.NameForNode(model.FavoriteNodes(true)[0])), "A");
    // The action 0 means that the row has no button; the eject action, checked for a mounted share
    // below, is 1.
    EXPECT_EQ(model.ActionForNode(model.FavoriteNodes(true)[0]), 0);
    EXPECT_FALSE(model.ProgressCancellableForNode(model.FavoriteNodes(true)[0]));
    EXPECT_FALSE(model.CanTarget(TRENode()));
    EXPECT_TRUE(model.CanTarget(model.FavoriteNodes(true)[0]));
}

// The cloud drive entry is named by the drive's own text while no file-provider root of the
// drive exists (none binds here), never by its item's name.
TEST_F(SidebarModel, TheCloudEntryIsNamedByTheDrivesText) {
    ns::SidebarItemSpec cloud = Keyed("x-test:cloud", {{'icld', true}});
    // This name would appear if the model took the item's own. It differs from the expected text
    // on purpose, so that the two sources cannot be confused.
    cloud.name = "my cloud";
    Fill('vols', {cloud, ModelItem(fFolders[0])});
    TSidebarController& model = Model();
    ASSERT_EQ(model.LocationNodes().size(), 2u);
    EXPECT_EQ(Utf8(model.NameForNode(model.LocationNodes()[0])), "Nimbra Drive");
    EXPECT_EQ(Utf8(model.NameForNode(model.LocationNodes()[1])), "A");
}

// A share point of a server, mounted: its item's action is the eject, which reaches the layer on
// the next turn; unmounted it has none.
TEST_F(SidebarModel, EjectOnAMountedSharePoint) {
    ScriptedNetwork net;
    const std::filesystem::path mount = fDir.dir("mount");
    ns::ScriptedServer server;
    server.name = "files";
    server.shares = {{"public", mount.string(), 0}};
    NodeRef serverNode = ns::AddServer(server);
    std::vector<NodeRef> shares;
    ASSERT_TRUE(ns::ListNetworkChildren(serverNode, nullptr, shares));
    ASSERT_EQ(shares.size(), 1u);
    const TRENode share(shares[0], false);
    Fill('favs', {ModelItem(share), ModelItem(fFolders[0])});
    TSidebarController& model = Model();
    ASSERT_EQ(model.FavoriteNodes(true).size(), 2u);
    const TRENode item = model.FavoriteNodes(true)[0];
    EXPECT_EQ(model.ActionForNode(item), 0) << "not mounted";

    ns::SetScriptedShareMountedForTesting(share.GetNodeRef(), mount.string());
    ns::DrainNetworkForTesting();
    // The mount reaches the share's node by way of events, so the test waits until the node itself
    // reports it. The action is read from that state.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return share.IsMountedSharePoint(); }, 30));
    EXPECT_EQ(model.ActionForNode(item), 1);
    EXPECT_EQ(model.ActionForNode(model.FavoriteNodes(true)[1]), 0) << "a plain folder";
    // Whatever was recorded before is dropped, so that the one request counted below can come only
    // from this action.
    rovantest::ClearRecordedRequests();
    model.PostAction(model.ActionForNode(item), item);
    // The request is deferred to the run loop. Nothing may have been asked by the time PostAction
    // returns.
    EXPECT_TRUE(rovantest::RecordedRequests().empty()) << "on the next turn";
    ASSERT_TRUE(
        rovantest::SpinMainRunLoopUntil([&] { return !rovantest::RecordedRequests().empty(); }, 30));
    const std::vector<rovantest::RecordedRequest> asked = rovantest::RecordedRequests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, rovantest::RecordedRequest::kEject);
    // The request names the share itself, not the sidebar item that the action was posted for.
    EXPECT_EQ(asked[0].nodes, TRENodeVector{share});
    EXPECT_TRUE(asked[0].flag);
    rovantest::ClearRecordedRequests();

    // An empty mount path unmounts the share, and the same item loses its action again.
    ns::SetScriptedShareMountedForTesting(share.GetNodeRef(), "");
    ns::DrainNetworkForTesting();
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return !share.IsMountedSharePoint(); }, 30));
    EXPECT_EQ(model.ActionForNode(item), 0);
}

// -- A real home: the favourites container on the desktop's bookmarks file.

namespace fs = std::filesystem;

// Creates the folders above the file when needed and truncates an existing file in place, so
// afterwards it holds exactly these bytes.
void WriteFileBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

TEST_F(SidebarModel, ARealHomeListsItsPlacesThenTheBookmarksAndADeletedFolderLeaves) {
    // Under the plain UTF-8 locale, as a desktop session without a language may run.
    rovantest::ScopedEnv locale({{"LC_ALL", "C.UTF-8"}});
    // Called with null, setlocale only reports the current locale. The result is copied because
    // the following call may overwrite the string it points to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C.UTF-8");
    const fs::path config = std::getenv("XDG_CONFIG_HOME");
    const fs::path home = rovantest::TestHome();
    const fs::path bookmarks = config / "gtk-3.0" / "bookmarks";
    // The favourites are kept in this file once they have been listed. Without it the list is
    // built anew from the home's places and the bookmarks, whatever an earlier test left behind.
    fs::remove(fs::path(std::getenv("XDG_DATA_HOME")) / "rovan" / "sidebar-favorites.plist");
    WriteFileBytes(config / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                              "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"
                                              "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
    for (const char* name : {"Desktop", "Documents", "Downloads"})
        fs::create_directories(home / name);
    const fs::path projects = fDir.dir("Projects"), cafe = fDir.dir("Café Menu");
    const std::string projectsLine = ns::FileURIOfPath(projects.string()) + " Work Stuff\n";
    // The lines cover the forms a bookmarks file can have: a percent-encoded name without a label,
    // a remote address, a blank line and a folder that does not exist. The remote address and the
    // blank line give no row, while "Missing" does.
    const std::string rest = "file://" + fDir.path().string() + "/Caf%C3%A9%20Menu\n" +
                             "sftp://example.org/srv/share\n\n" +
                             ns::FileURIOfPath((fDir / "Missing").string()) + "\n";
    WriteFileBytes(bookmarks, projectsLine + rest);
    ns::UseScriptedSidebarContainerForTesting('favs', false);

    TSidebarController& model = Model();
    // With false the Recents entry is left out of the list, as the test of a new user's favourites
    // shows. The label after the address wins over the folder's name, so "Projects" appears as
    // "Work Stuff".
    EXPECT_EQ(Names(model.FavoriteNodes(false)),
              (std::vector<std::string>{home.filename().string(), "Desktop", "Documents", "Downloads",
                                        "Work Stuff", "Café Menu", "Missing"}));
    EXPECT_TRUE(model.Contains(NodeAt(cafe)));
    EXPECT_TRUE(model.Contains(NodeAt(home / "Documents")));

    PostRecorder posts;
    fs::remove(projects);
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            Drain();
            // Seven names become six when "Projects" is deleted while being watched. "Missing",
            // absent from the start, keeps its row, so a folder that is simply not there is not
            // enough for removal.
            return Names(model.FavoriteNodes(false)).size() == 6;
        },
        30));
    EXPECT_EQ(Names(model.FavoriteNodes(false)),
              (std::vector<std::string>{home.filename().string(), "Desktop", "Documents", "Downloads",
                                        "Café Menu", "Missing"}));
    // Only the deleted folder's line leaves the file. The remaining bytes must be equal, including
    // the remote address and the blank line, which the sidebar does not show.
    EXPECT_TRUE(
        rovantest::SpinMainRunLoopUntil([&] { return rovantest::FileContents(bookmarks) == rest; }, 30));
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            Drain();
            for (const Posted& p : posts.Added())
                if (p.zone == 2) return true;
            return false;
        },
        30))
        << "the favourites' zone is posted";
    ns::UseScriptedSidebarContainerForTesting('favs', true);
    std::setlocale(LC_ALL, previous.c_str());
}

// This machine's own line for "/" of its mount table.
std::string RootMountLine() {
    // In a mountinfo line the mounted root and the mount point stand next to each other, so " / /
    // " finds the entry whose two fields are both "/".
    std::ifstream in("/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);)
        if (line.find(" / / ") != std::string::npos) return line;
    // Used when no such line is found, so that a test's table still has a root entry for the other
    // mounts to name as their parent.
    return "1 0 254:1 / / rw - ext4 /dev/vda1 rw";
}

// A test's mount table (its block device 8:209 removable) in place of the machine's, and the
// folder under /mnt its local volumes are mounted on. At the end the machine's table is back,
// the favourites and volumes scripted again, and the ejectable media and providers categories as
// the test found them.
struct TestMounts {
    // The two category settings are read before anything changes, since the destructor writes them
    // back. The device and the table's path are set before ReloadVolumes, which has to read the
    // new table with the device already known as removable. The table file must therefore exist by
    // now.
    TestMounts(const fs::path& table, fs::path mnt) : mnt(std::move(mnt)) {
        ejectable = TVolumeSharedFileList::GetVolumeListMask({'SDB6'}).first;
        providers = TSharedFileList::FavoriteVolumesForCloudStorage().GetBoolProperty(
            TVolumeSharedFileList::kSidebarShowCloudStorageCategoryKey, false);
        ns::SetRemovableDeviceForTesting(8, 209, true);
        ns::SetMountInfoPathForTesting(table.c_str());
        ns::ReloadVolumes();
        ns::ResetVolumesForTesting();
    }
    ~TestMounts() {
        // The containers go back to the script before the machine's table returns, so that they do
        // not follow the change of volumes. The preferences are then written out, and the folders
        // are removed last, when no volume refers to them.
        ns::UseScriptedSidebarContainerForTesting('favs', true);
        ns::UseScriptedSidebarContainerForTesting('vols', true);
        TVolumeSharedFileList::ModifyVolumesListMask('SDB6', ejectable);
        TSharedFileList::FavoriteVolumesForCloudStorage().SetBoolProperty(
            TVolumeSharedFileList::kSidebarShowCloudStorageCategoryKey, providers);
        QOPreferences::SynchronizeAllPendingChanges();
        ns::SetMountInfoPathForTesting(nullptr);
        ns::ReloadVolumes();
        ns::ResetVolumesForTesting();
        ns::SetRemovableDeviceForTesting(8, 209, false);
        // Passing an error code keeps remove_all from throwing on a filesystem error, which must
        // not leave a destructor.
        std::error_code ignored;
        fs::remove_all(mnt, ignored);
    }
    fs::path mnt;
    bool ejectable = true, providers = false;
};

// A test mount table with a removable stick and an NFS mount: the devices show both, a bookmark
// into the stick is a favourite, and when the stick's mount goes it leaves the devices while its
// bookmark stays, named as before, with its line in the file.
TEST_F(SidebarModel, ARealHomesStickAndServerAreDevicesAndABookmarkIntoTheStickOutlivesItsMount) {
    const fs::path config = std::getenv("XDG_CONFIG_HOME");
    const fs::path bookmarks = config / "gtk-3.0" / "bookmarks";
    fs::remove(fs::path(std::getenv("XDG_DATA_HOME")) / "rovan" / "sidebar-favorites.plist");
    // Local volumes are shown under /mnt; a network mount anywhere.
    const fs::path mnt = "/mnt/rovan-sidebar-model-" + std::to_string(getpid());
    // The stick lies under /mnt, in a folder named by the process id so that parallel runs do not
    // share it. The server lies in the test's own folder, because a network mount is shown
    // wherever it is.
    const fs::path stick = mnt / "stick", server = fDir.dir("server");
    fs::create_directories(stick / "Photos");
    const fs::path table = fDir / "mountinfo";
    const std::string root = RootMountLine() + "\n";
    // The fields are mount id, parent id, device numbers, root, mount point and options, then
    // after the dash the file system, source and its options. The device 8:209 is the one
    // TestMounts declares removable; the server's line below uses major number 0, which belongs to
    // no block device.
    const std::string stickLine = "71 1 8:209 / " + stick.string() + " rw,nosuid - vfat /dev/sdz1 rw\n";
    const std::string nfsLine = "72 1 0:72 / " + server.string() + " rw - nfs4 host:/export rw\n";
    WriteFileBytes(table, root + stickLine + nfsLine);
    TestMounts mounts(table, mnt);
    const std::string file = ns::FileURIOfPath((stick / "Photos").string()) + " Holiday\n" +
                             ns::FileURIOfPath((fDir / "A").string()) + "\n";
    WriteFileBytes(bookmarks, file);
    // The containers leave the script only now, when the mount table and the bookmarks file are in
    // place, so their first listing already has both.
    ns::UseScriptedSidebarContainerForTesting('vols', false);
    ns::UseScriptedSidebarContainerForTesting('favs', false);

    TSidebarController& model = Model();
    const auto devicePaths = [&model] {
        std::vector<std::string> paths;
        for (const TRENode& item : model.LocationNodes())
            if (const TRENode target = TSidebarController::TargetNodeForSidebarNode(item))
                paths.push_back(Utf8(target.GetPOSIXPath(false)));
        return paths;
    };
    const auto has = [](const std::vector<std::string>& list, const std::string& what) {
        return std::find(list.begin(), list.end(), what) != list.end();
    };
    EXPECT_TRUE(has(devicePaths(), stick.string()));
    EXPECT_TRUE(has(devicePaths(), server.string())) << "the NFS mount is a connected server";
    const std::vector<std::string> names = Names(model.FavoriteNodes(false));
    // Which places of the home come first depends on what is there, so only the last two names,
    // those from the bookmarks, are compared.
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 2, names.end()),
              (std::vector<std::string>{"Holiday", "A"}));

    PostRecorder posts;
    // Only the line in the table goes; the stick's folder stays on disk. The removal is thus
    // recognised by the table and not by a missing folder. The call after it reports the change.
    WriteFileBytes(table, root + nfsLine);
    ns::MountTableChangedForTesting();
    // The devices' list can change before the zone's post reaches the run loop; wait for both.
    const auto zone1Posted = [&posts] {
        // A post without user info also counts, since it stands for the whole sidebar and so
        // includes the devices.
        for (const Posted& p : posts.Added())
            if (p.zone == 1 || !p.hasInfo) return true;
        return false;
    };
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            Drain();
            return !has(devicePaths(), stick.string()) && zone1Posted();
        },
        30));
    EXPECT_FALSE(has(devicePaths(), stick.string()));
    EXPECT_TRUE(has(devicePaths(), server.string()));
    EXPECT_TRUE(zone1Posted());
    Settle();
    const std::vector<std::string> after = Names(model.FavoriteNodes(false));
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(after.end() - 2, after.end()),
              (std::vector<std::string>{"Holiday", "A"}))
        << "the bookmark into the unplugged stick stays";
    // The file must be the same byte for byte. Losing a mount is treated differently from deleting
    // a folder, which takes its line out.
    EXPECT_EQ(rovantest::FileContents(bookmarks), file);
}

// Two processes: another process adds a favourite; this one's model posts the favourites' zone
// and lists it, with its line in the file.
TEST_F(SidebarModel, AFavouriteAddedByAnotherProcessReachesTheModel) {
    const fs::path config = std::getenv("XDG_CONFIG_HOME");
    const fs::path bookmarks = config / "gtk-3.0" / "bookmarks";
    fs::remove(fs::path(std::getenv("XDG_DATA_HOME")) / "rovan" / "sidebar-favorites.plist");
    const fs::path shared = fDir.dir("Shared Work");
    const std::string first = ns::FileURIOfPath((fDir / "A").string()) + "\n";
    WriteFileBytes(bookmarks, first);
    ns::UseScriptedSidebarContainerForTesting('favs', false);
    TSidebarController& model = Model();
    ASSERT_EQ(Names(model.FavoriteNodes(false)).back(), "A");
    PostRecorder posts;
    {
        // Starts this test program again in the "add" role. Its exit status 0 means that the layer
        // accepted the new favourite, so what follows tests only how the change travels back to
        // this process.
        rovantest::ChildProcess child("ROVAN_SIDEBARMODEL_CHILD", "add",
                                      {{"ROVAN_SIDEBARMODEL_FOLDER", shared.string()}});
        ASSERT_TRUE(child.started());
        ASSERT_EQ(child.wait(30), 0);
    }
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            Drain();
            return Names(model.FavoriteNodes(false)).back() == "Shared Work";
        },
        30));
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            Drain();
            for (const Posted& p : posts.Added())
                if (p.hasInfo && p.zone == 2) return true;
            return false;
        },
        30))
        << "the favourites' zone is posted";
    // The other process added its line after the existing one. It has no label, because "Shared
    // Work" is the folder's own name.
    EXPECT_EQ(rovantest::FileContents(bookmarks), first + ns::FileURIOfPath(shared.string()) + "\n");
    EXPECT_TRUE(model.Contains(NodeAt(shared)));
    ns::UseScriptedSidebarContainerForTesting('favs', true);
}

// Another program appends a line to the bookmarks file in place (its folder's listing does not
// change): the model lists the new favourite and posts the favourites' zone, so that the sidebar
// shows its row.
TEST_F(SidebarModel, ABookmarkLineAppendedByAnotherProgramIsListedAndPosted) {
    const fs::path config = std::getenv("XDG_CONFIG_HOME");
    const fs::path bookmarks = config / "gtk-3.0" / "bookmarks";
    fs::remove(fs::path(std::getenv("XDG_DATA_HOME")) / "rovan" / "sidebar-favorites.plist");
    const fs::path later = fDir.dir("Later Plans");
    WriteFileBytes(bookmarks, ns::FileURIOfPath((fDir / "A").string()) + "\n");
    ns::UseScriptedSidebarContainerForTesting('favs', false);
    TSidebarController& model = Model();
    ASSERT_EQ(Names(model.FavoriteNodes(false)).back(), "A");
    PostRecorder posts;
    const std::string line = ns::FileURIOfPath(later.string()) + " Later\n";
    // The shell appends to the existing file from another process. The text is an argument of
    // printf rather than its format, so the percent signs of the encoded address stay as they are,
    // and the quotes keep the spaces and the line's end.
    ASSERT_EQ(std::system(("printf '%s' '" + line + "' >> '" + bookmarks.string() + "'").c_str()), 0);
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            Drain();
            return Names(model.FavoriteNodes(false)).back() == "Later";
        },
        30));
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            Drain();
            for (const Posted& p : posts.Added())
                if (!p.hasInfo || p.zone == 2) return true;
            return false;
        },
        30))
        << "the favourites' zone is posted";
    ns::UseScriptedSidebarContainerForTesting('favs', true);
}

// Two processes: another process hides the ejectable media ('SDB6', which reaches this one
// through the volumes container) and the storage providers (which every process hears as
// "sidebarMiscVisibilityChanged"): this model hears it, its devices lose the disc and the
// category reads hidden.
TEST_F(SidebarModel, CategoriesHiddenByAnotherProcessReachTheModel) {
    const fs::path mnt = "/mnt/rovan-sidebar-model-" + std::to_string(getpid());
    const fs::path disc = mnt / "disc";
    fs::create_directories(disc);
    const fs::path table = fDir / "mountinfo";
    // A read-only disc with the file system iso9660 on device 11:0. Unlike the stick, it is not
    // declared removable by TestMounts.
    WriteFileBytes(table, RootMountLine() + "\n73 1 11:0 / " + disc.string() + " ro - iso9660 /dev/sr0 ro\n");
    TestMounts mounts(table, mnt);
    // Set after TestMounts has saved the former value, which its destructor puts back. Shown at
    // the start, the category can be seen to change to hidden.
    TVolumeSharedFileList::ModifyVolumesListMask('SDB6', true);
    ns::UseScriptedSidebarContainerForTesting('vols', false);
    TSidebarController& model = Model();
    const auto showsDisc = [&] {
        for (const TRENode& item : model.LocationNodes())
            if (Utf8(TSidebarController::TargetNodeForSidebarNode(item).GetPOSIXPath(false)) == disc.string())
                return true;
        return false;
    };
    ASSERT_TRUE(showsDisc());
    ASSERT_EQ(model.CategoryVisibility('SDB6'), 1);

    // The block refers to this local by reference, so the observer is removed once the wait is
    // over.
    int heard = 0;
    QOObject* token = QODistributedNotificationCenter::defaultCenter()
                          ->addObserverForName_object_suspensionBehavior_usingBlock(
                              kSidebarMiscVisibilityChangedNotification, nullptr,
                              QONotificationSuspensionBehaviorDeliverImmediately, [&heard] { ++heard; });
    // What this process wrote is on disk before the other process reads and writes it.
    ASSERT_TRUE(QOPreferences::SynchronizeAllPendingChanges());
    PostRecorder posts;
    {
        rovantest::ChildProcess child("ROVAN_SIDEBARMODEL_CHILD", "hide", {});
        ASSERT_TRUE(child.started());
        EXPECT_EQ(child.wait(30), 0);
    }
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            Drain();
            // The two changes take different ways: the notification tells of the providers, and
            // the disc leaves through the volumes container. Either can come first, so the wait
            // asks for both.
            return heard > 0 && !showsDisc();
        },
        30));
    QODistributedNotificationCenter::defaultCenter()->removeObserver(token);
    EXPECT_EQ(model.CategoryVisibility('SDB6'), 0);
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            Drain();
            for (const Posted& p : posts.Added())
                if (!p.hasInfo || p.zone == 1) return true;
            return false;
        },
        30))
        << "the devices' zone is posted";
}

TEST_F(SidebarModel, ANewUsersFirstFavouritesStartWithRecentsThenTheHomesPlacesThenTheBookmarks) {
    const fs::path config = std::getenv("XDG_CONFIG_HOME");
    const fs::path home = rovantest::TestHome();
    fs::remove(fs::path(std::getenv("XDG_DATA_HOME")) / "rovan" / "sidebar-favorites.plist");
    // The desktop's folders named for this test alone, put back as they were at the end.
    const fs::path userDirs = config / "user-dirs.dirs";
    struct Restore {
        fs::path path;
        bool existed;
        std::string bytes;
        ~Restore() {
            if (existed)
                WriteFileBytes(path, bytes);
            else
                fs::remove(path);
        }
    } restore{userDirs, fs::exists(userDirs), rovantest::FileContents(userDirs)};
    // The download folder is named "Fetched" and must not exist, so the test can tell a place left
    // out of the list from one the model creates.
    fs::remove_all(home / "Fetched");
    WriteFileBytes(userDirs, "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                             "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"
                             "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
    for (const char* name : {"Desktop", "Documents"})
        fs::create_directories(home / name);
    const fs::path projects = fDir.dir("Projects");
    WriteFileBytes(config / "gtk-3.0" / "bookmarks", ns::FileURIOfPath(projects.string()) + "\n");
    // A process whose favourites were listed before anything named the Recents search: the
    // model names it when it is made.
    NodeSetSidebarRecentsSearch(nullptr);
    ns::UseScriptedSidebarContainerForTesting('favs', false);

    TSidebarController& model = Model();
    const TRENode recents = TRENodeFactory::RecentsSearch();
    ASSERT_TRUE(recents);
    // With true the list includes Recents, with false it does not. That is why the names compared
    // below begin with the home folder although Recents is the first entry here.
    const TRENodeVector all = model.FavoriteNodes(true);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(TSidebarController::TargetNodeForSidebarNode(all[0]), recents);
    EXPECT_EQ(Names(model.FavoriteNodes(false)),
              (std::vector<std::string>{home.filename().string(), "Desktop", "Documents", "Projects"}))
        << "a missing Downloads folder is not shown";
    EXPECT_FALSE(fs::exists(home / "Fetched")) << "nor made";

    // The list kept on the first request still starts with it.
    model.AddFavoriteNode(fFolders[0], -1);
    Settle();
    // Scripting the container and releasing it again makes it list its favourites anew, now from
    // the list that was kept when A was added.
    ns::UseScriptedSidebarContainerForTesting('favs', true);
    ns::UseScriptedSidebarContainerForTesting('favs', false);
    Settle();
    const TRENodeVector again = model.FavoriteNodes(true);
    // The six are Recents, the home folder, Desktop, Documents, Projects and the added A. A second
    // Recents entry would make seven, and a lost one five.
    ASSERT_EQ(again.size(), 6u);
    EXPECT_EQ(TSidebarController::TargetNodeForSidebarNode(again[0]), recents);
    EXPECT_EQ(Names(model.FavoriteNodes(false)).back(), "A");
    ns::UseScriptedSidebarContainerForTesting('favs', true);
}

} // namespace
