// Editing the sidebar as a user does it (drops, moves, removals), on a temporary home: the
// favourites on the desktop's bookmarks file and the tags on the layer's tag list, as the node
// layer keeps them; the devices scripted (this machine's mount table cannot be). Each edit is a
// request to the layer, so every check reads the model after the layer's events came back.
#include "Cloud/RV_TNimbraAccountManager.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/NodeServices/NSSidebarContainers.h"
#include "Platform/NodeServices/NSSidebarStores.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Sidebar/TSharedFileList.h"
#include "Sidebar/TSidebarController.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace sidebar_editing_test {

namespace fs = std::filesystem;
using nodetest::NodeAt;

// The conversion to KFStringRef can give null, and null becomes an empty string, so a node without
// a name compares as "" rather than being dereferenced.
std::string Utf8Of(const TString& text) {
    KFStringRef ref = text;
    return ref ? ref->utf8() : std::string();
}

std::vector<std::string> NamesOf(const TRENodeVector& nodes) {
    std::vector<std::string> out;
    for (const TRENode& node : nodes)
        out.push_back(Utf8Of(node.Name()));
    return out;
}

// Parent directories are made as needed and the file is truncated, so each call replaces the whole
// content. Writing an empty string therefore leaves an empty file, which TearDown uses to clear
// the bookmarks.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// The names of the model's local notifications, in order, while it lives.
class SidebarPosts {
public:
    // Both observers capture this, so the recorder has to stay at one address until the destructor
    // has taken them off. Posts made before its construction are not seen, which is why the tests
    // create it just before the edit they watch.
    SidebarPosts() {
        for (QOString* name : {kSidebarItemsAddedNotification, kSidebarItemsReorderedNotification})
            fTokens.push_back(QONotificationCenter::defaultCenter()->addObserverForName_object_usingBlock(
                name, nullptr, [this](QONotification* note) {
                    // An entry is the notification's name, plus a space and the zone number when
                    // the user info carries a sectionID. An addition to zone 2 alone reads
                    // "sidebarItemsAdded 2", while one for the whole sidebar reads
                    // "sidebarItemsAdded".
                    std::string entry = note->name()->utf8();
                    if (QODictionary* info = note->userInfo())
                        if (QONumber* zone = qo_cast<QONumber>(info->objectForKey(QOSTR("sectionID"))))
                            entry += " " + std::to_string(zone->longLongValue());
                    fNames.push_back(entry);
                }));
    }
    // The blocks hold this, so a post arriving after destruction would write into a dead vector if
    // the tokens stayed registered.
    ~SidebarPosts() {
        for (QOObject* token : fTokens)
            QONotificationCenter::defaultCenter()->removeObserver(token);
    }
    const std::vector<std::string>& Names() const { return fNames; }
    // The whole entry is compared, not its beginning: Count("sidebarItemsAdded") leaves out
    // "sidebarItemsAdded 2". The tests rely on this to tell a post for the whole sidebar from one
    // for a single zone.
    size_t Count(const std::string& name) const {
        return size_t(std::count(fNames.begin(), fNames.end(), name));
    }
    void Clear() { fNames.clear(); }

private:
    std::vector<QOObject*> fTokens;
    std::vector<std::string> fNames;
};

// Each test starts with five folders A to E, bookmarked in that order, and with devices and cloud
// containers that hold only what the test puts there. Zones are passed as plain numbers: 1 the
// devices, 2 the favourites, 3 the tags, 4 the cloud drive, 5 the media. The layer's containers
// are named by codes instead: 'vols', 'favs', 'dtag' and 'cldd'.
class SidebarEditing : public nodetest::NodeFactoryTest {
protected:
    void SetUp() override {
        NodeFactoryTest::SetUp();
        fClock = std::make_unique<rovantest::ScopedFakeClock>();
        RV_TNimbraAccountManager::SetStateForTesting({});
        // Scripted before any model exists, so the model never reads this machine's own volumes.
        // Tests fill 'vols' through ns::ReplaceSidebarItems.
        ns::UseScriptedSidebarContainerForTesting('vols', true);
        ns::UseScriptedSidebarContainerForTesting('cldd', true);
        fDir->tree({"A/", "B/", "C/", "D/", "E/", "notes.txt"});
        // Same order as the bookmarks written below, so tests can index it: fFolders[0] is A,
        // fFolders[1] is B, fFolders[3] is D.
        for (const char* name : {"A", "B", "C", "D", "E"})
            fFolders.push_back(NodeAt(*fDir / name));

        // The home's places and a bookmarks file of five folders.
        const fs::path config = std::getenv("XDG_CONFIG_HOME");
        // Both XDG variables must be set by now, since a path cannot be built from a null pointer.
        const fs::path data = std::getenv("XDG_DATA_HOME");
        const fs::path home = rovantest::TestHome();
        // Lists kept from an earlier test would bring back its hidden or reordered items. Removing
        // a file that does not exist is no error, so the first test passes here too.
        fs::remove(data / "rovan" / "sidebar-favorites.plist");
        fs::remove(data / "rovan" / "sidebar-tags.plist");
        WriteBytes(config / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
        fs::create_directories(home / "Desktop");
        // One file URI a line; the order of the lines is the order A, B, C, D, E that the tests
        // expect at the start.
        std::string bookmarks;
        for (const char* name : {"A", "B", "C", "D", "E"})
            bookmarks += ns::FileURIOfPath((*fDir / name).string()) + "\n";
        WriteBytes(config / "gtk-3.0" / "bookmarks", bookmarks);
        // Comes after user-dirs.dirs and the Desktop folder are written, so that the desktop is
        // looked up again with both in place.
        TRENodeFactory::ResetDesktop();
        // Back on their stores, read again from the files above.
        for (OSType code : {'favs', 'dtag', 'proj'}) {
            // Both calls are needed: true detaches the container from its store, and false
            // attaches it again, which is when the store reads its file. The loop must therefore
            // stay below the writes above.
            ns::UseScriptedSidebarContainerForTesting(code, true);
            ns::UseScriptedSidebarContainerForTesting(code, false);
        }
        ns::ReloadTagListForTesting();
    }
    void TearDown() override {
        // The fixture's own reference goes before the controller is finalized, and the drain then
        // handles the events still waiting while the folders and the clock exist.
        fModel.reset();
        TSidebarController::Finalize();
        Drain();
        // The folders go while the favourites store is detached, so that it does not rewrite the
        // bookmarks file for them after the next test wrote its own.
        ns::UseScriptedSidebarContainerForTesting('favs', true);
        // The nodes are released before the directory they stand for is deleted.
        fFolders.clear();
        fDir.reset();
        // Emptied while the store is still detached, so that attaching it on the next line reads
        // no bookmark of this test's deleted folders.
        WriteBytes(fs::path(std::getenv("XDG_CONFIG_HOME")) / "gtk-3.0" / "bookmarks", "");
        ns::UseScriptedSidebarContainerForTesting('favs', false);
        ns::UseScriptedSidebarContainerForTesting('vols', false);
        ns::UseScriptedSidebarContainerForTesting('cldd', false);
        RV_TNimbraAccountManager::SetStateForTesting({});
        fClock.reset();
        NodeFactoryTest::TearDown();
    }

    // The model is made on the first call and not in SetUp, so a test can fill the scripted
    // containers first and have the model read them from the start. The wait is checked with
    // EXPECT because ASSERT needs a function returning void.
    TSidebarController& Model() {
        if (!fModel) {
            fModel = TSidebarController::Instance(true);
            Settle();
            // The five bookmarks, as the store read them at its attaching.
            EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(
                [&] {
                    Drain();
                    // Bookmarked() calls Model() again. That does not recurse without end, because
                    // fModel is set before the wait begins and the inner call returns it directly.
                    return Bookmarked().size() == 5;
                },
                30));
        }
        return *fModel;
    }
    // An edit is only a request, so the model shows it after the layer's events have been handled.
    // The first drain handles what is queued, the spin lets the run loop produce more, and the
    // second drain handles that. Call it between an edit and the checks of its result.
    void Settle() {
        Drain();
        rovantest::SpinMainRunLoopFor(0.2);
        Drain();
    }
    static NodeRef Container(OSType code) { return ns::SidebarContainer(code); }
    // Indexes the container's children, hidden ones included, so positions can differ from those
    // in the model's lists. An index past the end gives a nil node.
    static TRENode Child(OSType code, size_t index) {
        std::vector<ns::SidebarItemSnapshot> items = ns::SidebarItems(Container(code));
        return index < items.size() ? TRENode(items[index].item, true) : TRENode();
    }
    // Read from the container and not from the model, so hidden items are named too.
    static std::vector<std::string> ChildNames(OSType code) {
        std::vector<std::string> out;
        for (const ns::SidebarItemSnapshot& s : ns::SidebarItems(Container(code)))
            out.push_back(s.name);
        return out;
    }
    // The favourites shown that stand for folders of the test's own (the home's places left out).
    std::vector<std::string> Bookmarked() {
        // The closing slash keeps out a neighbour whose name merely begins the same: with
        // "/tmp/x/" the path "/tmp/x2/A" does not match.
        const std::string inside = fDir->path().string() + "/";
        std::vector<std::string> names;
        for (const TRENode& item : Model().FavoriteNodes(true)) {
            const std::string path =
                Utf8Of(TSidebarController::TargetNodeForSidebarNode(item).GetPOSIXPath(false));
            // rfind with position 0 can match only at the start, which makes this a prefix test.
            // The path is that of the item's target, while the name recorded is the item's own.
            if (path.rfind(inside, 0) == 0) names.push_back(Utf8Of(item.Name()));
        }
        return names;
    }
    // Looks among the favourites shown, so a hidden or absent one gives a nil node. That is why
    // EXPECT_FALSE(Favorite("Desktop")) proves it hidden. As a drop's or move's "before" argument,
    // nil means that there is no such item.
    TRENode Favorite(const std::string& name) {
        for (const TRENode& item : Model().FavoriteNodes(true))
            if (Utf8Of(item.Name()) == name) return item;
        return TRENode();
    }
    // Finds shown tags only. Once a tag is hidden, tests have to look for it among the children of
    // 'dtag' instead.
    TRENode Tag(const std::string& name) {
        for (const TRENode& tag : Model().TagNodes())
            if (Utf8Of(tag.Name()) == name) return tag;
        return TRENode();
    }
    // Describes one child for a scripted container. Flags become boolean properties; an item
    // without a target also carries its key's text as the 'kind' property, as with
    // "x-test:provider".
    static ns::SidebarItemSpec
    VolumeItem(const TRENode& target, std::vector<std::pair<OSType, bool>> flags = {}, std::string key = {}) {
        ns::SidebarItemSpec spec;
        spec.target = target.GetNodeRef();
        // The parameter is moved from here, so the code below reads spec.key and not key.
        spec.key = std::move(key);
        for (const auto& [code, value] : flags)
            spec.values.emplace_back(code, ns::Value::Bool(value));
        if (!target)
            spec.values.emplace_back(
                'kind', ns::Value::Of(ns::Value::kString, QOString::stringWithUTF8String(spec.key.c_str())));
        return spec;
    }

    // Held by pointer so that its life can begin after the base's SetUp and end before the base's
    // TearDown.
    std::unique_ptr<rovantest::ScopedFakeClock> fClock;
    // Built with the fixture, before SetUp runs. It is optional so that TearDown can delete the
    // folders at the one moment when the favourites store is detached.
    std::optional<rovantest::TempDir> fDir{std::in_place};
    std::vector<TRENode> fFolders;
    // Null until Model() is first called.
    std::shared_ptr<TSidebarController> fModel;
};

TEST_F(SidebarEditing, TheDesktopFavouriteIsHiddenThenShownAgainAndAShownOneIsReordered) {
    TSidebarController& model = Model();
    const TRENode desktop = TRENodeFactory::DesktopInHomeNode();
    ASSERT_TRUE(desktop);
    ASSERT_TRUE(Favorite("Desktop"));
    // Counts every child, hidden ones too, so an unchanged number shows that hiding and showing
    // neither removes nor adds an item.
    const size_t children = ns::SidebarItems(Container('favs')).size();

    // Removing it hides its item: it stays a child of the container.
    EXPECT_TRUE(model.Remove(desktop, 2));
    Settle();
    EXPECT_FALSE(Favorite("Desktop"));
    EXPECT_EQ(ns::SidebarItems(Container('favs')).size(), children);

    // Dropped on the favourites again: the same item, shown, the whole sidebar added to.
    SidebarPosts posts;
    EXPECT_TRUE(model.DropAddItems(desktop, 0, Favorite("A"), 2));
    // Checked before Settle(), so the post has to come from within the call. The bare name means a
    // post without a zone number.
    EXPECT_GE(posts.Count("sidebarItemsAdded"), 1u);
    EXPECT_EQ(posts.Count("sidebarItemsReordered"), 0u);
    Settle();
    EXPECT_TRUE(Favorite("Desktop"));
    EXPECT_EQ(ns::SidebarItems(Container('favs')).size(), children) << "no second item";

    // Adding a favourite already shown only reorders.
    posts.Clear();
    // Position -1 stands for the end: A leaves the front and the order becomes B, C, D, E, A.
    model.AddFavoriteNode(fFolders[0], -1);
    EXPECT_EQ(posts.Count("sidebarItemsReordered"), 1u);
    EXPECT_EQ(posts.Count("sidebarItemsAdded"), 0u) << "the whole sidebar: only for a hidden one";
    Settle();
    EXPECT_EQ(Bookmarked(), (std::vector<std::string>{"B", "C", "D", "E", "A"}));
}

// The target position is that of the "before" item among all the container's children, less one
// when the moved item stands above it, because taking it out shifts the rest up. Counting
// bookmarks alone, B at 1 before E at 4 goes to 3, and B before C gives 2 - 1 = 1, its own place.
// A move up needs no correction.
TEST_F(SidebarEditing, MovingAFavouriteCountsEveryChildAndTheOneTakenOut) {
    struct Case {
        const char* what;
        const char* item;
        const char* before; // nullptr: no item, to the end
        std::vector<std::string> after;
    } cases[] = {
        {"position 1 before the item at 4 goes to 3", "B", "E", {"A", "C", "D", "B", "E"}},
        {"before itself: nothing", "C", "C", {"A", "B", "C", "D", "E"}},
        {"no item before: the end", "A", nullptr, {"B", "C", "D", "E", "A"}},
        {"up, before the first", "D", "A", {"D", "A", "B", "C", "E"}},
        {"before the next one: nothing", "B", "C", {"A", "B", "C", "D", "E"}},
    };
    TSidebarController& model = Model();
    const std::vector<std::string> start = {"A", "B", "C", "D", "E"};
    ASSERT_EQ(Bookmarked(), start);
    for (const Case& c : cases) {
        model.MoveItem(Favorite(c.item), c.before ? Favorite(c.before) : TRENode(), 2);
        Settle();
        EXPECT_EQ(Bookmarked(), c.after) << c.what;
        // Each case starts from the first order: every bookmark sent to the end in turn.
        for (const std::string& name : start)
            NodeSetVirtualNodeIndex(Favorite(name).GetNodeRef(), -1);
        Settle();
        // An ASSERT, because the orders expected by the later cases hold only from this start.
        ASSERT_EQ(Bookmarked(), start) << c.what;
    }

    // A hidden child counts: the Desktop hidden between the home and the bookmarks.
    ASSERT_TRUE(model.Remove(TRENodeFactory::DesktopInHomeNode(), 2));
    Settle();
    // A position counted among shown items alone would be one too low here, and A would stay where
    // it is. The order B, A, C can come only from counting the hidden Desktop as well.
    model.MoveItem(Favorite("A"), Favorite("C"), 2);
    Settle();
    EXPECT_EQ(Bookmarked(), (std::vector<std::string>{"B", "A", "C", "D", "E"}));
}

TEST_F(SidebarEditing, TheComputerIsRefusedOnTheFavouritesAndShownByTheDevicesZone) {
    // Set before the first Model() call, so the model begins with these two items. The computer's
    // item has 'ivsb' true, which keeps it out of LocationNodes(); the folder's item has no flag
    // and is shown.
    ns::ReplaceSidebarItems(Container('vols'), {VolumeItem(TRENodeFactory::Computer(), {{'ivsb', true}}),
                                                VolumeItem(fFolders[0])});
    TSidebarController& model = Model();
    TVolumeSharedFileList::SetVisibilityForSpecialVolumeItem('root', false);
    // -1 is the answer when the computer is not among the nodes shown.
    ASSERT_EQ(TSidebarController::IndexOfComputer(model.LocationNodes()), -1);
    const TRENode computer = TRENodeFactory::Computer();
    SidebarPosts posts;
    EXPECT_FALSE(model.DropAddItems(computer, 0, TRENode(), 2)) << "the favourites header";
    Settle();
    EXPECT_TRUE(posts.Names().empty());
    EXPECT_EQ(TSidebarController::IndexOfComputer(model.LocationNodes()), -1);

    EXPECT_TRUE(model.DropAddItems(computer, 1, TRENode(), 1));
    Settle();
    // The drop asked for position 1, yet the computer shows at 0, the place its hidden item
    // already has in the container.
    EXPECT_EQ(TSidebarController::IndexOfComputer(model.LocationNodes()), 0);
    EXPECT_EQ(ns::SidebarItems(Container('vols')).size(), 2u) << "shown by its item, no new one";
    // Shown now: a second drop is refused and posts nothing.
    posts.Clear();
    EXPECT_FALSE(model.DropAddItems(computer, 0, TRENode(), 1));
    EXPECT_TRUE(posts.Names().empty());
}

TEST_F(SidebarEditing, ADropOnTheDevicesOfAVolumeThereAlreadyIsRefusedAndPostsNothing) {
    const TRENode root = NodeAt("/");
    // The refusal checked below means something only if "/" counts as a volume.
    ASSERT_TRUE(root.IsVolume());
    ns::ReplaceSidebarItems(Container('vols'), {VolumeItem(root)});
    TSidebarController& model = Model();
    ASSERT_EQ(model.LocationNodes().size(), 1u);
    SidebarPosts posts;
    EXPECT_FALSE(model.DropAddItems(root, 0, TRENode(), 1));
    Settle();
    EXPECT_TRUE(posts.Names().empty());
    EXPECT_EQ(model.LocationNodes().size(), 1u);
}

TEST_F(SidebarEditing, AProviderItemRemovedFromTheDevicesIsHiddenAndKept) {
    // Without a target the item is known by its key alone. It is put first so that Child('vols',
    // 0) finds it, and the folder after it shows that the other item is left alone.
    ns::ReplaceSidebarItems(Container('vols'), {VolumeItem(TRENode(), {{'fpsd', true}}, "x-test:provider"),
                                                VolumeItem(fFolders[0])});
    TSidebarController& model = Model();
    const TRENode provider = Child('vols', 0);
    ASSERT_TRUE(TSidebarController::IsStorlinkSidebarEntry(provider));
    EXPECT_TRUE(model.RemoveVolumeNode(provider));
    Settle();
    // Still two children with the provider first: the removal only sets 'ivsb' on the item. A
    // missing property reads as false, so the last check fails unless it was really set.
    ASSERT_EQ(ns::SidebarItems(Container('vols')).size(), 2u);
    EXPECT_EQ(Child('vols', 0), provider);
    EXPECT_TRUE(provider.PropertyAsBool('ivsb').value_or(false));
}

TEST_F(SidebarEditing, AddNodesAddsEachToItsZoneAndStopsAtTheFirstTag) {
    TSidebarController& model = Model();
    const TRENode root = NodeAt("/");
    const TRENode folder = NodeAt(fDir->dir("Projects"));
    const TRENode tag = Tag("Red");
    ASSERT_TRUE(tag);
    // Asserted first, so that the volume's absence after AddNodes can be put down to the tag
    // before it in the list and not to the volume belonging elsewhere.
    ASSERT_EQ(model.WouldAddToZone(root), 1);
    ASSERT_EQ(model.WouldAddToZone(folder), 2);
    model.AddNodes({folder, tag, root});
    Settle();
    EXPECT_EQ(Bookmarked(), (std::vector<std::string>{"A", "B", "C", "D", "E", "Projects"}));
    EXPECT_TRUE(model.LocationNodes().empty()) << "the volume after the tag is not added";

    // The volume alone goes to the devices; a folder already a favourite is not added twice.
    model.AddNodes({root, fFolders[1]});
    Settle();
    ASSERT_EQ(model.LocationNodes().size(), 1u);
    // The devices list holds sidebar items, not the volumes themselves, so the item is resolved to
    // its target before it is compared.
    EXPECT_EQ(TSidebarController::TargetNodeForSidebarNode(model.LocationNodes()[0]), root);
    EXPECT_EQ(Bookmarked().size(), 6u);
}

TEST_F(SidebarEditing, WhereANodeBelongsAndWhereItMayBeDropped) {
    TSidebarController& model = Model();
    const TRENode document = NodeAt(*fDir / "notes.txt");
    const TRENode root = NodeAt("/");
    const TRENode computer = TRENodeFactory::Computer();
    const TRENode tag = Tag("Blue");
    ASSERT_TRUE(tag);
    struct Zones {
        const char* what;
        TRENode node;
        TSidebarZone belongs;
    } zones[] = {
        {"a folder", fFolders[0], 2}, {"a document", document, 2}, {"the computer", computer, 1},
        {"a volume", root, 1},        {"nothing", TRENode(), 0},
    };
    for (const Zones& z : zones)
        EXPECT_EQ(model.WouldAddToZone(z.node), z.belongs) << z.what;

    // The two flags are the answers expected without and with allowAnyFile. They differ in one row
    // only, the document on the favourites; for the tags a document is refused either way.
    struct Drop {
        const char* what;
        TRENode node;
        TSidebarZone zone;
        bool strict, any; // allowAnyFile false, true
    } drops[] = {
        {"a document on the favourites", document, 2, false, true},
        {"a document on the tags", document, 3, false, false},
        {"a folder on the favourites", fFolders[0], 2, true, true},
        {"a folder on the cloud drive", fFolders[0], 4, true, true},
        {"a folder on the devices", fFolders[0], 1, false, false},
        {"a volume on the devices", root, 1, true, true},
        {"the computer on the devices", computer, 1, true, true},
        {"the computer on the favourites", computer, 2, false, false},
        {"a tag on the tags", tag, 3, true, true},
        {"a tag on the favourites", tag, 2, false, false},
        {"anything on the media", fFolders[0], 5, false, false},
        {"nothing", TRENode(), 2, false, false},
    };
    for (const Drop& d : drops) {
        EXPECT_EQ(model.CanDragAdd(d.node, d.zone, false), d.strict) << d.what;
        EXPECT_EQ(model.CanDragAdd(d.node, d.zone, true), d.any) << d.what << ", any file";
    }
    EXPECT_FALSE(TSidebarController::LooksLikeLockvarHome(TRENodeFactory::Home())) << "a folder, no volume";
    EXPECT_FALSE(TSidebarController::LooksLikeLockvarHome(root));
}

// What the drops asked of the browser's view settings: (source, dropped, mark) each.
std::vector<std::tuple<TRENode, TRENode, bool>> gViewStyleRequests;

TEST_F(SidebarEditing, ADropAsksTheViewSettingsOfItsNodeOnceAndARefusedOneNothing) {
    TSidebarController& model = Model();
    // The vector outlives the test, so a repeated run would otherwise start with old entries.
    gViewStyleRequests.clear();
    // The hook belongs to the class and not to this model, so it has to be set back to null below
    // or later tests would go on recording. The lambda captures nothing and writes to the
    // namespace's vector.
    TSidebarController::SetDroppedNodeViewStyleHook(
        [](const TRENode& source, const TRENode& dropped, bool mark) {
            gViewStyleRequests.emplace_back(source, dropped, mark);
        });
    const TRENode folder = NodeAt(fDir->dir("Styled"));
    EXPECT_TRUE(model.DropAddItems(folder, 0, TRENode(), 2));
    EXPECT_FALSE(model.DropAddItems(fFolders[0], 0, TRENode(), 2)) << "there already";
    const TRENode hidden = Tag("Purple");
    ASSERT_TRUE(model.Remove(hidden, 3));
    Settle();
    TRENode purple;
    // Tag("Purple") no longer finds it, since it is hidden; the container still has it as a child.
    for (const ns::SidebarItemSnapshot& s : ns::SidebarItems(Container('dtag')))
        if (s.name == "Purple") purple = TRENode(s.item, true);
    EXPECT_TRUE(model.DropAddItems(purple, 0, TRENode(), 3));
    TSidebarController::SetDroppedNodeViewStyleHook(nullptr);
    // Three drops were made and two accepted: the refused folder asked nothing.
    ASSERT_EQ(gViewStyleRequests.size(), 2u);
    EXPECT_EQ(gViewStyleRequests[0], std::make_tuple(folder, folder, true));
    EXPECT_EQ(gViewStyleRequests[1], std::make_tuple(purple, purple, false)) << "a tag keeps its view style";
}

TEST_F(SidebarEditing, DropsOnTheFavouritesGoBeforeTheItemAtTheDropPosition) {
    TSidebarController& model = Model();
    const TRENode folder = NodeAt(fDir->dir("New"));
    SidebarPosts posts;
    EXPECT_TRUE(model.DropAddItems(folder, 2, Favorite("C"), 2));
    EXPECT_EQ(posts.Names().back(), "sidebarItemsAdded");
    Settle();
    // New stands directly before C, the item named in the drop.
    EXPECT_EQ(Bookmarked(), (std::vector<std::string>{"A", "B", "New", "C", "D", "E"}));
    // At the end, and past the end of the list.
    EXPECT_TRUE(model.DropAddItems(NodeAt(fDir->dir("Last")), 1000, TRENode(), 2));
    Settle();
    EXPECT_EQ(Bookmarked().back(), "Last");
    // Already there: refused.
    EXPECT_FALSE(model.DropAddItems(folder, 0, TRENode(), 2));
    // A document is taken from a drag inside the sidebar.
    EXPECT_TRUE(model.DropAddItems(NodeAt(*fDir / "notes.txt"), 0, Favorite("A"), 2));
    Settle();
    EXPECT_EQ(Bookmarked().front(), "notes.txt");
}

TEST_F(SidebarEditing, TagsMoveAndShowThroughTheTagList) {
    TSidebarController& model = Model();
    const std::vector<std::string> seven = {"Red", "Orange", "Yellow", "Green", "Blue", "Purple", "Gray"};
    // SetUp removed the saved tag file and reloaded the list, so the seven default tags are
    // expected in their default order.
    ASSERT_EQ(NamesOf(model.TagNodes()), seven);
    // To the end: one less than the count, as the tag leaves its place.
    EXPECT_EQ(model.AddTagNode(Tag("Red"), -1), 6);
    Settle();
    EXPECT_EQ(NamesOf(model.TagNodes()),
              (std::vector<std::string>{"Orange", "Yellow", "Green", "Blue", "Purple", "Gray", "Red"}));
    // A move down before the item at 3 (Blue) lands at 2; a move up keeps the position asked.
    model.MoveItem(Tag("Orange"), Tag("Blue"), 3);
    Settle();
    EXPECT_EQ(NamesOf(model.TagNodes()),
              (std::vector<std::string>{"Yellow", "Green", "Orange", "Blue", "Purple", "Gray", "Red"}));
    model.MoveItem(Tag("Red"), Tag("Yellow"), 3);
    Settle();
    EXPECT_EQ(NamesOf(model.TagNodes()),
              (std::vector<std::string>{"Red", "Yellow", "Green", "Orange", "Blue", "Purple", "Gray"}));
    // The order is the tag list's: every tag follows.
    EXPECT_EQ(ChildNames('dtag'), NamesOf(model.TagNodes()));

    // Removed from the sidebar's tags, then dropped back before Blue.
    const TRENode green = Tag("Green");
    EXPECT_TRUE(model.Remove(green, 3));
    Settle();
    EXPECT_FALSE(Tag("Green"));
    TRENode hidden;
    // The hidden tag is still a child of the container, so it is found by name there and can be
    // dropped back.
    for (const ns::SidebarItemSnapshot& s : ns::SidebarItems(Container('dtag')))
        if (s.name == "Green") hidden = TRENode(s.item, true);
    ASSERT_TRUE(hidden);
    EXPECT_TRUE(model.CanDragAdd(hidden, 3, true));
    EXPECT_TRUE(model.DropAddItems(hidden, 0, Tag("Blue"), 3));
    Settle();

    EXPECT_TRUE(Tag("Green"));
    EXPECT_TRUE(Tag("Green").PropertyAsBool('losb').value_or(false));
}

TEST_F(SidebarEditing, WhatMayBeMovedOrRemoved) {
    TSidebarController& model = Model();
    EXPECT_FALSE(TSidebarController::CanMove(TRENode()));
    EXPECT_FALSE(TSidebarController::CanRemove(TRENode()));
    EXPECT_TRUE(TSidebarController::CanMove(Favorite("A")));
    EXPECT_TRUE(TSidebarController::CanRemove(Favorite("A")));
    EXPECT_TRUE(TSidebarController::CanMove(model.TagNodes()[0]));

    // The drag-out removal takes every item it is given, in order.
    model.DragRemoveItems({fFolders[1], fFolders[3]}, 2);
    Settle();
    // fFolders[1] and fFolders[3] are B and D. The folders themselves are passed, not their
    // sidebar items, and the removal finds the items for them.
    EXPECT_EQ(Bookmarked(), (std::vector<std::string>{"A", "C", "E"}));
}

} // namespace sidebar_editing_test
