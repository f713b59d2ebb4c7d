// The tag containers of the sidebar ('dtag' every tag, 'proj' the sidebar's tags) on the layer's
// tag list: a new user's seven coloured tags, names written to items joining the list, the writes
// of 'vsbl', 'losb' and 'tsbr' kept and announced, moves, and damaged lists kept aside.
#include "Platform/NodeServices/NSSidebarContainers.h"
#include "Platform/NodeServices/NSSidebarStores.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/NodeServices/NodeSidebarContainers.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "support/ChildProcess.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Platform/NodeServices/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace nstest;
namespace fs = std::filesystem;

namespace sidebartagstest {

// The helper process: ROVAN_SIDEBARTAGS_CHILD=hide takes the tag ROVAN_SIDEBARTAGS_NAME out of
// the sidebar's tags through its own container, as another chooser of the user would.
int RunSidebarTagsRole(const std::string& role) {
    if (role != "hide") return 100;
    QOAutoreleasePool pool;
    const char* name = std::getenv("ROVAN_SIDEBARTAGS_NAME");
    if (!name) return 2;
    NodeRef container = nullptr;
    if (NodeCopySpecialFolder(kNodeSpecialFolderTags, &container, nullptr, 0) != kNodeNoErr) return 3;
    int status = 4;
    for (const ns::SidebarItemSnapshot& item : ns::SidebarItems(container))
        if (item.name == name)
            status = NodeSetPropertyAsBool(item.item, 'vsbl', false, nullptr, 0) == kNodeNoErr ? 0 : 5;
    DisposeNode(container);
    return status;
}

struct SidebarTagsRoleDispatch {
    SidebarTagsRoleDispatch() {
        if (const char* role = std::getenv("ROVAN_SIDEBARTAGS_CHILD")) _exit(RunSidebarTagsRole(role));
    }
} gSidebarTagsRoleDispatch;

Node Container(OSType code) {
    Node n;
    NodeCopySpecialFolder(code, n.out(), nullptr, 0);
    return n;
}

std::vector<Node> Items(const Node& container) {
    std::vector<Node> out;
    NodeIteratorRef it = nullptr;
    if (NodeNewIterator(container.get(), nullptr, 0, &it) != kNodeNoErr) return out;
    for (NodeRef child = NodeIteratorFirst(it); child; child = NodeIteratorNext(it))
        out.emplace_back(CopyNodeRef(child));
    DisposeNodeIterator(it);
    return out;
}

std::vector<std::string> Names(const Node& container) {
    std::vector<std::string> names;
    for (const Node& item : Items(container))
        names.push_back(StringProperty(item, kNodePropertyName));
    return names;
}

Node ItemNamed(const Node& container, const std::string& name) {
    for (const Node& item : Items(container))
        if (StringProperty(item, kNodePropertyName) == name) return item;
    return Node();
}

bool Flag(const Node& item, OSType code) {
    bool v = false;
    EXPECT_EQ(NodeGetPropertyAsBool(item.get(), code, &v, nullptr, 0), kNodeNoErr);
    return v;
}

int Count(Recorder& r, NodeEventKind kind, NodeRef child = nullptr, OSType property = 0xFFFFFFFF) {
    r.Drain();
    int n = 0;
    for (const Recorded& e : r.events())
        if (e.kind == kind && (!child || e.child == child) &&
            (property == 0xFFFFFFFF || e.property == property))
            ++n;
    return n;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

QODictionary* Tag(const char* name, int label = 0) {
    QOMutableDictionary* tag = QOMutableDictionary::newMutableDictionary(2);
    tag->setObject_forKey(QOString::stringWithUTF8String(name), kRovanTagNameKey);
    if (label) tag->setObject_forKey(QONumber::numberWithInt(label), kRovanTagColorKey);
    tag->autorelease();
    return tag;
}

const std::vector<std::string> kSeven = {"Red", "Orange", "Yellow", "Green", "Blue", "Purple", "Gray"};

class SidebarTags : public ::testing::Test {
protected:
    void SetUp() override {
        fEnv =
            std::make_unique<rovantest::ScopedEnv>(std::initializer_list<std::pair<const char*, std::string>>{
                {"XDG_DATA_HOME", (fHome / "data").string()}, {"LC_ALL", "C.UTF-8"}});
        fs::create_directories(fHome / "data");
        fAll = Container(kNodeSpecialFolderAllTags);
        fSidebar = Container(kNodeSpecialFolderTags);
    }
    void TearDown() override {
        fEnv.reset();
        ns::ReloadTagListForTesting();
    }
    // Reads the list of the test's folder (a new user, or the file the test left there).
    void Reload() { ns::ReloadTagListForTesting(); }
    fs::path ListFile() const { return fHome / "data/rovan/sidebar-tags.plist"; }
    void WriteList(const std::string& bytes) {
        fs::create_directories(ListFile().parent_path());
        std::ofstream(ListFile(), std::ios::binary) << bytes;
    }

    QOAutoreleasePool fPool;
    rovantest::TempDir fHome{"rovan-sidebar-tags"};
    std::unique_ptr<rovantest::ScopedEnv> fEnv;
    Node fAll, fSidebar;
};

TEST_F(SidebarTags, ANewUserHasTheSevenColouredTags) {
    Reload();
    EXPECT_EQ(Names(fAll), kSeven);
    EXPECT_EQ(Names(fSidebar), kSeven);
    const std::vector<int16_t> labels = {6, 7, 5, 2, 4, 3, 1};
    const std::vector<Node> items = Items(fAll);
    for (size_t i = 0; i < items.size(); ++i) {
        int16_t label = 0;
        EXPECT_EQ(GetNodePropertyAsInt16(items[i].get(), kNodePropertyLabel, &label, nullptr, 0), kNodeNoErr);
        EXPECT_EQ(label, labels[i]) << kSeven[i];
        EXPECT_TRUE(Flag(items[i], 'tsbr'));
        EXPECT_TRUE(Flag(items[i], 'losb'));
        EXPECT_TRUE(Flag(items[i], 'vsbl'));
        EXPECT_EQ(Kinds(items[i], kNodeHasNoSizes), kNodeHasNoSizes) << "the node model's mark of a tag";
    }
    // Written for the user's other processes, private to the user.
    const ns::TagListReading stored = ns::ParseTagList(ReadFile(ListFile()));
    EXPECT_TRUE(stored.whole);
    EXPECT_EQ(stored.tags.size(), 7u);
    struct stat st;
    ASSERT_EQ(stat(ListFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SidebarTags, ANameWrittenToAnItemJoinsTheList) {
    Reload();
    Recorder all, sidebar;
    ASSERT_EQ(all.Register(fAll, kNodeNotifyChildren), kNodeNoErr);
    ASSERT_EQ(sidebar.Register(fSidebar, kNodeNotifyChildren), kNodeNoErr);
    rovantest::TempDir dir;
    Node file = FromPath(dir.file("report.txt", "x"));
    QOArray* tags = QOArray::arrayWithObjects({Tag("Red", 6), Tag("Café", 4), Tag("Projects")});
    ASSERT_EQ(NodeSetPropertyAsKFArray(file.get(), kNodePropertyTags, tags, nullptr, 0), kNodeNoErr);

    std::vector<std::string> expected = kSeven;
    expected.push_back("Café");
    expected.push_back("Projects");
    EXPECT_EQ(Names(fAll), expected);
    EXPECT_EQ(Names(fSidebar), expected) << "as recent tags";
    const Node cafe = ItemNamed(fSidebar, "Café");
    EXPECT_FALSE(Flag(cafe, 'losb'));
    int16_t label = 0;
    EXPECT_EQ(GetNodePropertyAsInt16(cafe.get(), kNodePropertyLabel, &label, nullptr, 0), kNodeNoErr);
    EXPECT_EQ(label, 4);
    EXPECT_EQ(Count(all, kNodeEventChildAdded), 2);
    EXPECT_EQ(Count(sidebar, kNodeEventChildAdded), 2);
    // Written again (and to another item): nothing more joins, nothing is announced.
    all.clear();
    Node other = FromPath(dir.file("notes.txt", "y"));
    ASSERT_EQ(NodeSetPropertyAsKFArray(other.get(), kNodePropertyTags, tags, nullptr, 0), kNodeNoErr);
    EXPECT_EQ(Names(fAll), expected);
    EXPECT_EQ(Count(all, kNodeEventChildAdded) + Count(all, kNodeEventChildListUpdated), 0);
    // Kept in the file.
    Reload();
    EXPECT_EQ(Names(fAll), expected);
}

TEST_F(SidebarTags, FlagWritesAreKeptAndAnnounced) {
    Reload();
    Recorder all, sidebar;
    ASSERT_EQ(all.Register(fAll, kNodeNotifyChildren), kNodeNoErr);
    ASSERT_EQ(sidebar.Register(fSidebar, kNodeNotifyChildren), kNodeNoErr);
    const Node blue = ItemNamed(fSidebar, "Blue"), blueInAll = ItemNamed(fAll, "Blue");
    const Node green = ItemNamed(fAll, "Green");

    // 'vsbl' takes the tag out of the sidebar's tags and stays with it in every tag.
    EXPECT_EQ(NodeSetPropertyAsBool(blue.get(), 'vsbl', false, nullptr, 0), kNodeNoErr);
    std::vector<std::string> withoutBlue = {"Red", "Orange", "Yellow", "Green", "Purple", "Gray"};
    EXPECT_EQ(Names(fSidebar), withoutBlue);
    EXPECT_EQ(Count(sidebar, kNodeEventChildDeleted, blue.get()), 1);
    EXPECT_FALSE(Flag(blueInAll, 'vsbl'));
    EXPECT_EQ(Count(all, kNodeEventChildChanged, blueInAll.get(), 'vsbl'), 1);
    // 'losb' and 'tsbr' on every tag's item reach the sidebar's item of the tag.
    const Node greenInSidebar = ItemNamed(fSidebar, "Green");
    EXPECT_EQ(NodeSetPropertyAsBool(green.get(), 'losb', false, nullptr, 0), kNodeNoErr);
    EXPECT_EQ(NodeSetPropertyAsBool(green.get(), 'tsbr', false, nullptr, 0), kNodeNoErr);
    EXPECT_FALSE(Flag(greenInSidebar, 'losb'));
    EXPECT_FALSE(Flag(greenInSidebar, 'tsbr'));
    EXPECT_EQ(Count(sidebar, kNodeEventChildChanged, greenInSidebar.get(), 'losb'), 1);
    EXPECT_EQ(Count(sidebar, kNodeEventChildChanged, greenInSidebar.get(), 'tsbr'), 1);
    // Shown again: back in its place.
    EXPECT_EQ(NodeSetPropertyAsBool(blueInAll.get(), 'vsbl', true, nullptr, 0), kNodeNoErr);
    EXPECT_EQ(Names(fSidebar), kSeven);

    // Writes the list does not keep are refused, and change nothing.
    const std::string before = ReadFile(ListFile());
    EXPECT_EQ(NodeSetPropertyAsBool(green.get(), kNodePropertyIconViewVisible, true, nullptr, 0),
              kNodeParamErr);
    EXPECT_EQ(NodeSetPropertyAsInt16(green.get(), kNodePropertyLabel, 3, nullptr, 0), kNodeParamErr);
    EXPECT_EQ(NodeRemoveVirtualNode(green.get()), kNodeParamErr);
    EXPECT_EQ(ReadFile(ListFile()), before);

    // Kept: read again from the file, the flags are as written.
    // (The sidebar's item of Blue is a new one since it came back.)
    ASSERT_EQ(NodeSetPropertyAsBool(ItemNamed(fSidebar, "Blue").get(), 'vsbl', false, nullptr, 0),
              kNodeNoErr);
    Reload();
    EXPECT_EQ(Names(fSidebar), withoutBlue);
    EXPECT_FALSE(Flag(ItemNamed(fAll, "Green"), 'losb'));
    EXPECT_FALSE(Flag(ItemNamed(fAll, "Green"), 'tsbr'));
    EXPECT_TRUE(Flag(ItemNamed(fAll, "Red"), 'tsbr'));
}

TEST_F(SidebarTags, AFlagWriteThatCannotBeKeptAnswersWhyAndChangesNothing) {
    Reload();
    // Something that is no file now stands where the list is kept, and cannot be kept aside (a
    // folder with something in it has the name it would take): it cannot be replaced.
    fs::remove(ListFile());
    fs::create_directories(ListFile() / "in-the-way");
    fs::create_directories(ListFile().string() + ".corrupt/taken");
    Recorder sidebar;
    ASSERT_EQ(sidebar.Register(fSidebar, kNodeNotifyChildren), kNodeNoErr);
    const Node blue = ItemNamed(fSidebar, "Blue");
    const OSStatus status = NodeSetPropertyAsBool(blue.get(), 'vsbl', false, nullptr, 0);
    EXPECT_NE(status, kNodeNoErr);
    EXPECT_EQ(Names(fSidebar), kSeven);
    EXPECT_TRUE(Flag(blue, 'vsbl'));
    EXPECT_EQ(Count(sidebar, kNodeEventChildChanged) + Count(sidebar, kNodeEventChildDeleted), 0);
    EXPECT_TRUE(fs::is_directory(ListFile() / "in-the-way"));
}

TEST_F(SidebarTags, AnotherProcessesChangeReachesTheContainers) {
    Reload();
    Recorder sidebar;
    ASSERT_EQ(sidebar.Register(fSidebar, kNodeNotifyChildren), kNodeNoErr);
    const Node purple = ItemNamed(fSidebar, "Purple");
    rovantest::ChildProcess child("ROVAN_SIDEBARTAGS_CHILD", "hide", {{"ROVAN_SIDEBARTAGS_NAME", "Purple"}});
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.wait(), 0);
    ASSERT_TRUE(sidebar.WaitFor(kNodeEventChildDeleted, fSidebar.get(), purple.get()));
    EXPECT_EQ(Names(fSidebar),
              (std::vector<std::string>{"Red", "Orange", "Yellow", "Green", "Blue", "Gray"}));
    EXPECT_FALSE(Flag(ItemNamed(fAll, "Purple"), 'vsbl'));
    // A program that rewrites the list as it likes (here: one tag), replacing the file in one step.
    const std::string temp = ListFile().string() + ".other";
    std::ofstream(temp, std::ios::binary) << ns::TagListToXML({{"Only", 4, true, true, true}});
    ASSERT_EQ(rename(temp.c_str(), ListFile().c_str()), 0);
    // Both containers follow (every tag's first, then the sidebar's).
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        return Names(fAll) == std::vector<std::string>{"Only"} &&
               Names(fSidebar) == std::vector<std::string>{"Only"};
    }));
    // What this process writes itself is read back as nothing new.
    sidebar.Drain();
    sidebar.clear();
    ASSERT_EQ(NodeSetPropertyAsBool(ItemNamed(fSidebar, "Only").get(), 'losb', false, nullptr, 0),
              kNodeNoErr);
    rovantest::SpinMainRunLoopFor(0.3);
    EXPECT_EQ(Count(sidebar, kNodeEventChildChanged), 1);
    EXPECT_EQ(Count(sidebar, kNodeEventChildListUpdated), 0);
}

TEST_F(SidebarTags, AListCaughtHalfWrittenByAnotherProgramChangesNothing) {
    Reload();
    // Another program rewrites the file in place; the watch reads it half way.
    const std::string whole =
        ns::TagListToXML({{"Mine", 2, true, true, true}, {"Yours", 3, true, true, true}});
    WriteList(whole.substr(0, whole.size() / 2));
    ns::TagListFileChangedForTesting();
    EXPECT_EQ(Names(fAll), kSeven) << "the tags stay as they were";
    EXPECT_FALSE(fs::exists(ListFile().string() + ".corrupt"));
    // Done writing: the containers follow.
    WriteList(whole);
    ns::TagListFileChangedForTesting();
    EXPECT_EQ(Names(fAll), (std::vector<std::string>{"Mine", "Yours"}));
    // A file left damaged is kept aside before this process writes the list again.
    WriteList("damaged");
    ns::TagListFileChangedForTesting();
    EXPECT_EQ(Names(fAll), (std::vector<std::string>{"Mine", "Yours"}));
    ASSERT_EQ(NodeSetPropertyAsBool(ItemNamed(fSidebar, "Mine").get(), 'losb', false, nullptr, 0),
              kNodeNoErr);
    EXPECT_EQ(ReadFile(ListFile().string() + ".corrupt"), "damaged");
    EXPECT_EQ(ns::ParseTagList(ReadFile(ListFile())).tags.size(), 2u);
}

TEST_F(SidebarTags, AMoveInTheSidebarsTagsIsTheListsOrder) {
    Reload();
    // Purple to the front of the sidebar's tags, with Yellow out of them.
    ASSERT_EQ(NodeSetPropertyAsBool(ItemNamed(fSidebar, "Yellow").get(), 'vsbl', false, nullptr, 0),
              kNodeNoErr);
    ASSERT_EQ(NodeSetVirtualNodeIndex(ItemNamed(fSidebar, "Purple").get(), 0), kNodeNoErr);
    EXPECT_EQ(Names(fSidebar),
              (std::vector<std::string>{"Purple", "Red", "Orange", "Green", "Blue", "Gray"}));
    // Every tag in the same order; Yellow keeps its place among them.
    const std::vector<std::string> all = {"Purple", "Red", "Yellow", "Orange", "Green", "Blue", "Gray"};
    EXPECT_EQ(Names(fAll), all);
    Reload();
    EXPECT_EQ(Names(fAll), all);
    // A move among every tag.
    ASSERT_EQ(NodeSetVirtualNodeIndex(ItemNamed(fAll, "Gray").get(), 1), kNodeNoErr);
    EXPECT_EQ(Names(fSidebar),
              (std::vector<std::string>{"Purple", "Gray", "Red", "Orange", "Green", "Blue"}));
}

TEST_F(SidebarTags, DamagedListsReadAsWhatTheyHoldAndAreKeptAside) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> names;
    } cases[] = {
        {"not a property list", std::string("\x89PNG\r\n\x1a\n\0\0binary", 16), {}},
        {"a dictionary, not an array",
         "<?xml version=\"1.0\"?><plist "
         "version=\"1.0\"><dict><key>TagName</key><string>A</string></dict></plist>",
         {}},
        {"a truncated file",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><dict><key>TagName</key>",
         {}},
        {"one good entry among bad ones",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><array>"
         "<dict><key>TagName</key><string>Keep</string><key>TagColor</key><integer>2</integer></dict>"
         "<dict><key>TagName</key><string></string></dict>"
         "<string>stray</string>"
         "<dict><key>TagName</key><string>Keep</string></dict>"
         "<dict><key>TagName</key><string>Colourless</string><key>TagColor</key><integer>42</integer></dict>"
         "</array></plist>",
         {"Keep", "Colourless"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(ListFile().string() + ".corrupt");
        WriteList(c.bytes);
        Reload();
        EXPECT_EQ(Names(fAll), c.names);
        EXPECT_EQ(ReadFile(ListFile().string() + ".corrupt"), c.bytes) << "kept aside byte for byte";
        // The next write makes a new list; what was kept aside stays.
        rovantest::TempDir dir;
        Node file = FromPath(dir.file("a.txt", "x"));
        ASSERT_EQ(NodeSetPropertyAsKFArray(file.get(), kNodePropertyTags,
                                           QOArray::arrayWithObject(Tag("New")), nullptr, 0),
                  kNodeNoErr);
        std::vector<std::string> after = c.names;
        after.push_back("New");
        EXPECT_EQ(Names(fAll), after);
        EXPECT_EQ(ns::ParseTagList(ReadFile(ListFile())).tags.size(), after.size());
        EXPECT_EQ(ReadFile(ListFile().string() + ".corrupt"), c.bytes);
    }
}

TEST(SidebarTagList, WrittenAndReadBackIsTheSameList) {
    const std::vector<ns::TagListEntry> tags = {
        {"Red", 6, true, true, true},
        {"naïve & <odd> \"quoted\"", 0, false, false, true},
        {"Hidden", 3, true, false, false},
    };
    const ns::TagListReading reading = ns::ParseTagList(ns::TagListToXML(tags));
    EXPECT_TRUE(reading.whole);
    EXPECT_EQ(reading.tags, tags);
    // Over the limit: not read.
    EXPECT_FALSE(ns::ParseTagList(std::string(ns::kTagListFileLimit + 1, ' ')).whole);
}

} // namespace sidebartagstest
