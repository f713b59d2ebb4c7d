// A saved search as the list shows it, on the whole stack: a search written by Save, opened from
// its file, lists over the real data source and list view (offscreen) the files `find` finds for
// the same name test; another program creating, renaming and deleting matching files changes the
// rows, each change reaching the list once.
#include "Browser/RVQueryNodeSeams.h"
#include "Nodes/TMDQueryAliasNode.h"
#include "Platform/Metadata/MDQueries.h"
#include "Platform/Object/KFPropertyList.h"
#include "Operations/TNodeOperations.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Shared/TDropOperation.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Object/KFCollections.h"
#include "support/ListViewTestSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>

namespace {

namespace fs = std::filesystem;
using nodetest::NodeAt;

// The names `find` lists for a case-insensitive name test below the folder.
std::set<std::string> FindNames(const fs::path& folder, const char* pattern) {
    std::set<std::string> names;
    const std::string command =
        "find '" + folder.string() + "' -mindepth 1 -iname '" + pattern + "' -printf '%f\\n'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return names;
    char line[4096];
    while (fgets(line, sizeof line, pipe)) {
        std::string name(line);
        if (!name.empty() && name.back() == '\n') name.pop_back();
        names.insert(name);
    }
    pclose(pipe);
    return names;
}

// The names of the rows after the header row.
std::set<std::string> RowNames(const rovantest::ListViewHost& host) {
    std::set<std::string> names;
    const TRENodeVector rows = host.RowNodes();
    for (size_t i = 1; i < rows.size(); ++i)
        if (rows[i]) names.insert(rows[i].Name().c_str());
    return names;
}

size_t OpsCount(const rovantest::ListViewHost& host, rovantest::RecordingListView::Kind kind) {
    size_t n = 0;
    for (const auto& op : host.outline()->OpsOf(kind))
        n += op.indexes.size();
    return n;
}

class SavedSearchList : public ::testing::Test {
protected:
    void SetUp() override { TRENodeFactory::Initialize(); }
    void TearDown() override {
        rovantest::DrainMainRunLoop();
        TMDQueryAliasNode::Finalize();
        TRENodeFactory::AboutToTearDown();
        rovantest::DrainMainRunLoop();
        TRENodeFactory::Finalize();
    }

    QOAutoreleasePool fPool;
    nodetest::CustomNodeReleases fReleases;
    rovantest::TempDir fDir{"rovan-saved-search-list"};
};

TEST_F(SavedSearchList, ListsWhatFindFindsAndFollowsChanges) {
    const fs::path tree = fDir.dir("tree");
    for (int i = 0; i < 300; ++i) {
        const std::string sub = "sub" + std::to_string(i % 7) + "/";
        const std::string name = i % 9 == 0    ? "Report-" + std::to_string(i) + ".txt"
                                 : i % 11 == 0 ? "report_" + std::to_string(i) + ".md"
                                               : "notes-" + std::to_string(i) + ".txt";
        fDir.file("tree/" + sub + name, "x");
    }
    const fs::path searchFile = fDir.file("Reports.savedSearch", "");

    // A new search of the tree, saved into its file.
    {
        KFMutableDictionaryRef criteria = KFDictionaryCreateMutable(0);
        int32_t scope = 'SCsf';
        TAutoRef<KFNumberRef> code(KFNumberCreate(kKFNumberSInt32Type, &scope));
        KFMutableArrayRef paths = KFArrayCreateMutable(1);
        KFArrayAppendValue(paths, TString(tree.c_str()).StringRef());
        KFDictionarySetValue(criteria, KFSTR("RXScope"), code.get());
        KFDictionarySetValue(criteria, KFSTR("RXScopeArrayOfPaths"), paths);
        StFetchAndReleaseNodeForQuery builder;
        builder.SetQuerySpec(TString("kMDItemFileName = \"report*\"c"), criteria, 0, TString(), false);
        const TRENode made = builder.NodeForQueryAlias();
        KFRelease(paths);
        KFRelease(criteria);
        TMDQueryAliasNode* search = TMDQueryAliasNode::ForNode(made);
        ASSERT_NE(search, nullptr);
        search->SetSavedFileNode(NodeAt(searchFile));
        ASSERT_EQ(search->Save(), 0);
    }
    rovantest::DrainMainRunLoop();
    ASSERT_EQ(TMDQueryAliasNode::ForSavedFileNode(NodeAt(searchFile)), nullptr);

    // Opened from its file, as a window opens it.
    const TRENode opened = NodeAt(searchFile).GetNodeToOpen(false);
    ASSERT_NE(TMDQueryAliasNode::ForNode(opened), nullptr);
    rovantest::ListViewHost host(opened);
    ASSERT_TRUE(host.OpenAndWait());
    const std::set<std::string> expected = FindNames(tree, "report*");
    ASSERT_FALSE(expected.empty());
    ASSERT_TRUE(host.SpinUntil([&] { return RowNames(host) == expected; }));

    // Another program creates, renames and deletes matching files.
    host.outline()->ops.clear();
    { std::ofstream(tree / "sub1" / "REPORT-new.txt") << "y"; }
    ASSERT_TRUE(host.SpinUntil([&] { return RowNames(host).count("REPORT-new.txt") == 1; }));
    fs::rename(tree / "sub1" / "REPORT-new.txt", tree / "sub1" / "draft-new.txt");
    ASSERT_TRUE(host.SpinUntil([&] { return RowNames(host).count("REPORT-new.txt") == 0; }));
    fs::remove(tree / "sub0" / "Report-0.txt");
    ASSERT_TRUE(host.SpinUntil([&] { return RowNames(host) == FindNames(tree, "report*"); }));
    host.WaitIdle();
    using Kind = rovantest::RecordingListView::Kind;
    EXPECT_EQ(OpsCount(host, Kind::Insert), 1u);
    EXPECT_EQ(OpsCount(host, Kind::Remove), 2u);
    EXPECT_EQ(RowNames(host), FindNames(tree, "report*"));
    host.Close();
}

// Recents lists the items of the home folder the desktop's recently used list names (an item
// not used for a hundred days and not in the list is left out); its list settings are the
// Recents records.
TEST_F(SavedSearchList, RecentsListsTheRecentlyUsedFiles) {
    const fs::path home = rovantest::TestHome();
    const fs::path folder = home / "RecentsTest";
    fs::create_directories(folder);
    const fs::path listed = folder / "listed-report.txt", old = folder / "old-notes.txt";
    for (const fs::path& path : {listed, old}) {
        std::ofstream(path) << "x";
        const time_t longAgo = time(nullptr) - 100 * 86400;
        struct timespec times[2] = {{longAgo, 0}, {longAgo, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    const fs::path list =
        rovantest::WriteRecentlyUsedList({{"file://" + listed.string(), time(nullptr) - 2 * 86400, ""}});
    const TRENode recents = TMDQueryAliasNode::QueryForLibrary(TRENodeFactory::RecentsSearch(), true);
    ASSERT_TRUE(TMDQueryAliasNode::IsAllMyFilesSearch(recents));
    EXPECT_EQ(recents.ListViewSettingsKeyForProperty('lsvP'), 321);
    EXPECT_EQ(recents.ListViewSettingsKeyForProperty('lsvC'), 322);
    rovantest::ListViewHost host(recents);
    ASSERT_TRUE(host.OpenAndWait());
    ASSERT_TRUE(host.SpinUntil([&] { return RowNames(host).count("listed-report.txt") == 1; }));
    EXPECT_EQ(RowNames(host).count("old-notes.txt"), 0u);
    host.Close();
    // A built-in search keeps running once nobody shows it.
    EXPECT_TRUE(TMDQueryAliasNode::ForNode(recents)->HitsContainer());
    fs::remove(list);
    fs::remove_all(folder);
}

// A drop whose dragged nodes are given.
class GivenDrop : public TDropOperation {
public:
    explicit GivenDrop(TRENodeVector nodes) : fNodes(std::move(nodes)) {}
    TRENodeVector AllNodes() const override { return fNodes; }

private:
    TRENodeVector fNodes;
};

// The names of the tags the library holds for the item ('ftat').
std::set<std::string> TagNames(const fs::path& path) {
    std::set<std::string> names;
    KFTypeRef value = nullptr;
    NodeCopyPropertyAsQOObject(NodeAt(path).GetNodeRef(), kNodePropertyTags, &value, nullptr, 0);
    TAutoRef<KFTypeRef> held(value);
    KFArrayRef tags = cf_cast<KFArrayRef>(value);
    for (KFIndex i = 0, n = tags ? KFArrayGetCount(tags) : 0; i < n; ++i)
        if (KFDictionaryRef tag = cf_cast<KFDictionaryRef>(KFArrayGetValueAtIndex(tags, i)))
            if (KFStringRef name = cf_cast<KFStringRef>(KFDictionaryGetValue(tag, kRovanTagNameKey)))
                names.insert(TString(name).c_str());
    return names;
}

// A tag search lists the items tagged through the node layer; a drop of two files on it tags
// both (read back from the library), and a drop holding anything that cannot take tags tags none
// of it.
TEST_F(SavedSearchList, ATagSearchListsTaggedFilesAndTagsWhatIsDropped) {
    TMDQueryAliasNode::SetTagNodesHook([](const TString& name, int16_t label, const TRENodeVector& nodes) {
        TNodeOperations::AddTagToNodes(name, label, nodes, {});
    });
    const fs::path folder = rovantest::TestHome() / "TagTest";
    fs::create_directories(folder);
    for (const char* name : {"tagged.txt", "drop-1.txt", "drop-2.txt", "kept.txt"})
        std::ofstream(folder / name) << "x";
    const std::string tagName = "Project-" + std::to_string(getpid());
    TRENodeVector first;
    first.push_back(NodeAt(folder / "tagged.txt"));
    OSStatus tagged = -1;
    TNodeOperations::AddTagToNodes(TString(tagName.c_str()), 0, first, [&tagged](OSStatus s) { tagged = s; });
    ASSERT_EQ(tagged, 0);
    EXPECT_EQ(TagNames(folder / "tagged.txt"), (std::set<std::string>{tagName}));

    const TRENode tag = nodetest::VirtualNode(tagName.c_str());
    const TRENode search = TMDQueryAliasNode::QueryNodeForTag(tag, false, TString());
    TMDQueryAliasNode* query = TMDQueryAliasNode::ForNode(search);
    ASSERT_NE(query, nullptr);
    rovantest::ListViewHost host(search);
    // A tag search walks the whole computer (every volume, hidden items too) before its first
    // gathering ends.
    constexpr double kWholeComputer = 180;
    ASSERT_TRUE(host.OpenAndWait(kWholeComputer));
    ASSERT_TRUE(host.SpinUntil([&] { return RowNames(host) == std::set<std::string>{"tagged.txt"}; },
                               kWholeComputer));

    // Something that cannot take tags in the drop: nothing is tagged.
    TRENodeVector mixed;
    mixed.push_back(NodeAt(folder / "kept.txt"));
    mixed.push_back(nodetest::VirtualNode("not-a-file"));
    GivenDrop refused(mixed);
    EXPECT_EQ(query->ReceiveDrag(refused, nullptr, false), TDropOperation::kDropNotHandled);
    EXPECT_TRUE(TagNames(folder / "kept.txt").empty());

    TRENodeVector dropped;
    dropped.push_back(NodeAt(folder / "drop-1.txt"));
    dropped.push_back(NodeAt(folder / "drop-2.txt"));
    GivenDrop drop(dropped);
    EXPECT_EQ(query->DropAction(drop, 0), 4);
    EXPECT_EQ(query->ReceiveDrag(drop, nullptr, false), 0);
    for (const char* name : {"drop-1.txt", "drop-2.txt"})
        EXPECT_EQ(TagNames(folder / name), (std::set<std::string>{tagName})) << name;
    // The running search follows the tags it set: both dropped files come in as rows.
    EXPECT_TRUE(host.SpinUntil([&] {
        return RowNames(host) == std::set<std::string>{"tagged.txt", "drop-1.txt", "drop-2.txt"};
    }));
    // And the files going: every row goes.
    fs::remove_all(folder);
    EXPECT_TRUE(host.SpinUntil([&] { return RowNames(host).empty(); }));
    host.Close();
    TMDQueryAliasNode::SetTagNodesHook(nullptr);
}

// The value list the library query fetches now (empty when none runs).
std::set<std::string> FetchedAttributes(const TRENode& node) {
    std::set<std::string> names;
    KFTypeRef object = nullptr;
    if (NodeCopyMDQueryRef(node.GetNodeRef(), &object) != 0 || !object) return names;
    TAutoRef<KFTypeRef> held(object);
    KFArrayRef values = MDQueryGetValueList(reinterpret_cast<MDQueryRef>(const_cast<QOObject*>(object)));
    for (KFIndex i = 0, n = values ? KFArrayGetCount(values) : 0; i < n; ++i)
        names.insert(TString(static_cast<KFStringRef>(KFArrayGetValueAtIndex(values, i))).c_str());
    return names;
}

TAutoRef<KFDictionaryRef> ColumnsSettings(std::initializer_list<const char*> identifiers) {
    KFMutableArrayRef columns = KFArrayCreateMutable(0);
    for (const char* identifier : identifiers) {
        KFMutableDictionaryRef column = KFDictionaryCreateMutable(2);
        KFDictionarySetValue(column, KFSTR("identifier"), TString(identifier).StringRef());
        KFDictionarySetValue(column, KFSTR("visible"), kKFBooleanTrue);
        KFArrayAppendValue(columns, column);
        KFRelease(column);
    }
    KFMutableDictionaryRef settings = KFDictionaryCreateMutable(1);
    KFDictionarySetValue(settings, KFSTR("columns"), columns);
    KFRelease(columns);
    return TAutoRef<KFDictionaryRef>(settings);
}

// Showing a metadata column the search does not fetch yet sets the query again with it (even on
// a configured search); hiding one does not set it again. A search whose file carries its own
// view settings writes them into the file at each change.
TEST_F(SavedSearchList, NewMetadataColumnsAreFetchedAndOwnSettingsAreSaved) {
    RVQueryNodeSeams::Install();
    const fs::path path = fDir.file("Own.savedSearch", "");
    {
        KFMutableDictionaryRef d = KFDictionaryCreateMutable(0);
        int32_t one = 1, scope = 'SCsf';
        TAutoRef<KFNumberRef> version(KFNumberCreate(kKFNumberSInt32Type, &one));
        TAutoRef<KFNumberRef> code(KFNumberCreate(kKFNumberSInt32Type, &scope));
        KFMutableDictionaryRef criteria = KFDictionaryCreateMutable(0);
        KFDictionarySetValue(criteria, KFSTR("RXScope"), code.get());
        KFMutableDictionaryRef view = KFDictionaryCreateMutable(0);
        KFDictionarySetValue(view, KFSTR("ViewStyle"), KFSTR("Nlsv"));
        KFDictionarySetValue(d, KFSTR("CompatibleVersion"), version.get());
        KFDictionarySetValue(d, KFSTR("RawQuery"), KFSTR("kMDItemFileName = \"own*\""));
        KFDictionarySetValue(d, KFSTR("SearchCriteria"), criteria);
        KFDictionarySetValue(d, KFSTR("ViewSettings"), view);
        TAutoRef<KFDataRef> data(KFPropertyListCreateData(d, kKFPropertyListXMLFormat_v1_0, 0, nullptr));
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(KFDataGetBytePtr(data.get())), KFDataGetLength(data.get()));
        KFRelease(view);
        KFRelease(criteria);
        KFRelease(d);
    }
    const TRENode node = TMDQueryAliasNode::QueryNodeForSavedSearch(NodeAt(path));
    TMDQueryAliasNode* query = TMDQueryAliasNode::ForNode(node);
    ASSERT_NE(query, nullptr);
    ASSERT_TRUE(query->IsConfigured());
    EXPECT_EQ(query->ViewSettingsRegID(), UDefaults::RegistryID(-1));
    EXPECT_EQ(FetchedAttributes(node).count("kMDItemAuthors"), 0u);

    ASSERT_EQ(query->SetExtendedListViewSettings('lsvP', ColumnsSettings({"name", "kMDItemAuthors"}).get()),
              0);
    EXPECT_EQ(FetchedAttributes(node).count("kMDItemAuthors"), 1u);
    const std::set<std::string> before = FetchedAttributes(node);
    KFTypeRef running = nullptr;
    NodeCopyMDQueryRef(node.GetNodeRef(), &running);
    TAutoRef<KFTypeRef> held(running);
    ASSERT_EQ(query->SetExtendedListViewSettings('lsvP', ColumnsSettings({"name"}).get()), 0);
    KFTypeRef after = nullptr;
    NodeCopyMDQueryRef(node.GetNodeRef(), &after);
    TAutoRef<KFTypeRef> heldAfter(after);
    EXPECT_EQ(after, running) << "hiding a column sets the query again";

    // The search's own settings are in its file.
    KFMutableDictionaryRef changed = KFDictionaryCreateMutable(0);
    KFDictionarySetValue(changed, KFSTR("ViewStyle"), KFSTR("icnv"));
    query->SetViewSettingsDictionary(changed);
    KFRelease(changed);
    TString rawQuery;
    bool a = false, b = false;
    TRef<KFDictionaryRef> criteria, view;
    TRef<KFArrayRef> suggested;
    GetCriteriaAndOptionsForSavedSearch(NodeAt(path), rawQuery, a, b, criteria, suggested, view);
    ASSERT_TRUE(view);
    EXPECT_TRUE(KFEqual(KFDictionaryGetValue(view.get(), KFSTR("ViewStyle")), KFSTR("icnv")));
    EXPECT_EQ(std::string(rawQuery.c_str()), "kMDItemFileName = \"own*\"");
}

} // namespace
