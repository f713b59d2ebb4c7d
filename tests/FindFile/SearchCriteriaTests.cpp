// What the search gives searches as folders: the escaping of a text for a quoted query value, the
// criteria rows of a tag search, and the folders a search runs in.
#include "Cloud/NimbraDrivePredicates.h"
#include "Cloud/RV_TNimbraAccountManager.h"
#include "FindFile/RV_TSlicesInterpreter.h"
#include "FindFile/TSearchManager.h"
#include "Nodes/TApplicationsNode.h"
#include "Nodes/TMDQueryAliasNode.h"
#include "Nodes/TNimbraNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Metadata/MDQueries.h"
#include "Platform/Object/KFCollections.h"
#include "Shared/Casts.h"
#include "Shared/RV_TUserDefaults.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using nodetest::NodeAt;

namespace {

// A value that is no string becomes a marker text, so a wrong type shows as a failed comparison
// with both values printed.
std::string Str(KFTypeRef text) {
    KFStringRef s = cf_cast<KFStringRef>(text);
    return s ? TString(s).c_str() : "<not a string>";
}

// A value that is no number gives -999; value starts at -1 so that it is defined even if the read
// stores nothing.
int64_t Int(KFTypeRef number) {
    KFNumberRef n = cf_cast<KFNumberRef>(number);
    int64_t value = -1;
    if (n) KFNumberGetValue(n, kKFNumberSInt64Type, &value);
    return n ? value : -999;
}

// A null dictionary gives null, so lookups can be chained on a row that was not found. Callers
// here do not release the result.
KFTypeRef Get(KFDictionaryRef d, const char* key) {
    return d ? KFDictionaryGetValue(d, TString(key).StringRef()) : nullptr;
}

// A row's criteria and display values, as "criterion:shown" pairs.
std::vector<std::string> Pairs(KFDictionaryRef row) {
    KFArrayRef criteria = cf_cast<KFArrayRef>(Get(row, "criteria"));
    KFArrayRef shown = cf_cast<KFArrayRef>(Get(row, "displayValues"));
    std::vector<std::string> out;
    // Missing arrays and arrays of different lengths collapse into one marker entry, which also
    // lets the loop below index both arrays with the same i.
    if (!criteria || !shown || KFArrayGetCount(criteria) != KFArrayGetCount(shown)) return {"<bad row>"};
    for (KFIndex i = 0; i < KFArrayGetCount(criteria); ++i) {
        KFTypeRef c = KFArrayGetValueAtIndex(criteria, i);
        KFTypeRef v = KFArrayGetValueAtIndex(shown, i);
        const std::string cs = cf_cast<KFStringRef>(c) ? Str(c) : std::to_string(Int(c));
        // Strings are put in quotes and numbers are not, so a label stored as the number 6 reads
        // 1400:6 while the text 6 would read 1400:"6".
        const std::string vs = cf_cast<KFStringRef>(v) ? "\"" + Str(v) + "\"" : std::to_string(Int(v));
        out.push_back(cs + ":" + vs);
    }
    return out;
}

// An index past the end gives null instead of reading outside the array; Pairs then reports "<bad
// row>" for it.
KFDictionaryRef Row(KFArrayRef rows, KFIndex i) {
    return rows && i < KFArrayGetCount(rows) ? cf_cast<KFDictionaryRef>(KFArrayGetValueAtIndex(rows, i))
                                             : nullptr;
}

KFArrayRef Subrows(KFDictionaryRef row) {
    return cf_cast<KFArrayRef>(Get(row, "subrows"));
}

} // namespace

// The order matters: were quotes escaped first, the backslash put before each would be doubled by
// the later pass, and \" would become \\" with the quote bare again. In the right order the two
// characters \" become the four characters \\\".
TEST(QuoteForGlimra, EscapesBackslashesFirstThenQuotesAndAsterisks) {
    struct Case {
        const char* text;
        const char* quoted;
    };
    const Case cases[] = {
        {"Work", "Work"},
        {"", ""},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"a*b", "a\\*b"},
        // A name ending in a backslash must not escape the closing quote.
        {"ends\\", "ends\\\\"},
        {"\\\"", "\\\\\\\""},
        {"\\*", "\\\\\\*"},
        {"Ünïcødé ✓", "Ünïcødé ✓"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(std::string(QuoteForGlimra(TString(c.text)).c_str()), c.quoted);
    }
}

// The quoted name stays one value of a query: the clause after it still parses, a trailing
// backslash included.
TEST(QuoteForGlimra, AQuotedNameStaysInsideItsValue) {
    // The first and last names end in a backslash: left single, it would escape the closing quote
    // of the value, and the text of the label clause would be read as part of the name.
    for (const char* name : {"ends\\", "a\"b", "st*r", "\\\"\\"}) {
        SCOPED_TRACE(name);
        const std::string query = std::string("(kMDItemUserTags = \"") +
                                  QuoteForGlimra(TString(name)).c_str() + "\"cd) && (kMDItemFSLabel = 1)";
        // The query is only created and checked for validity here, never run, so no files are
        // needed.
        TAutoRef<MDQueryRef> parsed(
            MDQueryCreate(TString(query.c_str()).StringRef(), nullptr, nullptr, nullptr, 0, 0));
        ASSERT_TRUE(parsed.get());
        EXPECT_TRUE(MDQueryIsValid(parsed.get())) << query;
    }
}

TEST(SlicesForTag, TheRowsOfATagAndOfALabel) {
    const char* const tagsShown = "kMDItemUserTags:\"kMDItemUserTags\"";
    {
        SCOPED_TRACE("label 0: the name row alone");
        TRef<KFArrayRef> rows = RV_TSlicesInterpreter::slicesForTag_andLabel(TString("Work \"x\"\\"), 0);
        ASSERT_TRUE(rows);
        ASSERT_EQ(KFArrayGetCount(rows.get()), 2);
        KFDictionaryRef name = Row(rows.get(), 0);
        EXPECT_EQ(Pairs(name), (std::vector<std::string>{tagsShown, "103:\"is\"", "104:\"Work \"x\"\\\""}))
            << "the name as it stands: the query quotes it";
        // In these rows rowType 0 marks a simple row and 1 a compound one that joins its sub-rows.
        EXPECT_EQ(Int(Get(name, "rowType")), 0);
        EXPECT_EQ(KFArrayGetCount(Subrows(name)), 0);
        KFDictionaryRef system = Row(rows.get(), 1);
        EXPECT_EQ(Pairs(system),
                  (std::vector<std::string>{
                      "com_meridane_SearchSystemFilesAttribute:\"com_meridane_SearchSystemFilesAttribute\"",
                      "1220:\"YES\""}));
        EXPECT_EQ(Int(Get(system, "rowType")), 0);
    }
    {
        SCOPED_TRACE("label 6: any of the name row and the label row");
        TRef<KFArrayRef> rows = RV_TSlicesInterpreter::slicesForTag_andLabel(TString("Red"), 6);
        ASSERT_EQ(KFArrayGetCount(rows.get()), 2);
        // The tree reads: name is Red, or (label is 6 and name is not empty). The second branch is
        // meant for items that carry the label without a tag name, because "is not" with an empty
        // text asks for a missing attribute.
        KFDictionaryRef any = Row(rows.get(), 0);
        EXPECT_EQ(Pairs(any),
                  (std::vector<std::string>{"com_meridane_CompoundSliceAny:\"com_meridane_CompoundSliceAny\"",
                                            "20000:\"of the following are true\""}));
        EXPECT_EQ(Int(Get(any, "rowType")), 1);
        KFArrayRef sub = Subrows(any);
        ASSERT_EQ(KFArrayGetCount(sub), 2);
        EXPECT_EQ(Pairs(Row(sub, 0)), (std::vector<std::string>{tagsShown, "103:\"is\"", "104:\"Red\""}));
        KFDictionaryRef all = Row(sub, 1);
        EXPECT_EQ(Pairs(all),
                  (std::vector<std::string>{"com_meridane_CompoundSliceAll:\"com_meridane_CompoundSliceAll\"",
                                            "20000:\"of the following are true\""}));
        EXPECT_EQ(Int(Get(all, "rowType")), 1);
        KFArrayRef labelRows = Subrows(all);
        ASSERT_EQ(KFArrayGetCount(labelRows), 2);
        EXPECT_EQ(Pairs(Row(labelRows, 0)),
                  (std::vector<std::string>{"kMDItemFSLabel:\"kMDItemFSLabel\"", "1400:6"}));
        EXPECT_EQ(Pairs(Row(labelRows, 1)),
                  (std::vector<std::string>{tagsShown, "105:\"is not\"", "104:\"\""}));
        // The label travels as a 16-bit number.
        KFArrayRef shown = cf_cast<KFArrayRef>(Get(Row(labelRows, 0), "displayValues"));
        // Index 1 is the display value paired with criterion 1400; index 0 belongs to the field
        // name.
        KFNumberRef label = cf_cast<KFNumberRef>(KFArrayGetValueAtIndex(shown, 1));
        ASSERT_TRUE(label);
        // The width needs its own check: Int reads any number into 64 bits, so the comparison of
        // pairs above passes for every integer size.
        EXPECT_EQ(KFNumberGetType(label), kKFNumberSInt16Type);
    }
    // The display keys of the table, value fields without one.
    struct Key {
        int32_t code;
        const char* shown;
    };
    // Codes 104 and 1400 take a value from the user and so have no fixed text; 42, which is in no
    // row here, gives the same empty text.
    for (const Key& k : {Key{103, "is"}, Key{105, "is not"}, Key{1220, "YES"}, Key{1606, "KB"},
                         Key{20000, "of the following are true"}, Key{104, ""}, Key{1400, ""}, Key{42, ""}}) {
        // The number is read through a pointer to code, so the field has to stay 32 bits wide to
        // match the type named here.
        TAutoRef<KFNumberRef> code(KFNumberCreate(kKFNumberSInt32Type, &k.code));
        EXPECT_EQ(std::string(RV_TSearchCriteriaViewController::displayValueForCriterion(code.get()).c_str()),
                  k.shown)
            << k.code;
    }
}

namespace {

// The applications folders of the system domain (with "Utilities") and the local domain, merged
// by an aggregate.
class SearchManagerTest : public nodetest::NodeFactoryTest {
protected:
    // The folders are made and the paths and lookups set before the base class's SetUp, so
    // whatever it looks up already sees the temporary folders.
    void SetUp() override {
        fDir.tree({"plain/", "sysapps/", "sysapps/Utilities/", "Applications/"});
        TApplicationsNode::SetLiveSystemPathForTesting(TString((fDir / "sysapps").c_str()));
        TApplicationsNode::SetLiveDevicePathForTesting(TString((fDir / "Applications").c_str()));
        TRENodeFactory::ResetOneTimeLookupsForTesting();
        NodeFactoryTest::SetUp();
    }
    // The node classes are finalized and pending work drained before the base class is torn down.
    // The paths are static settings that outlive the test, so they are replaced and the lookups
    // reset once more; otherwise the next test would meet folders of this one.
    void TearDown() override {
        TMDQueryAliasNode::Finalize();
        TApplicationsNode::Finalize();
        Drain();
        NodeFactoryTest::TearDown();
        TApplicationsNode::SetLiveSystemPathForTesting(TString(""));
        TApplicationsNode::SetLiveDevicePathForTesting(TString(""));
        TRENodeFactory::ResetOneTimeLookupsForTesting();
    }

    // "CurrentFolderPath" stored for the folder into a new dictionary.
    static std::vector<std::string> PathsFor(const TRENode& folder) {
        // Starts null on purpose: the function takes the pointer by reference and has to make the
        // dictionary itself. The caller then owns it, and held releases it.
        KFMutableDictionaryRef dictionary = nullptr;
        TSearchManager::AddCurrentFolderPathToDictionary(folder, dictionary);
        TAutoRef<KFMutableDictionaryRef> held(dictionary);
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value; Get copes with the null that may follow.
        EXPECT_TRUE(dictionary) << "made when the pointer is null";
        return Strings(cf_cast<KFArrayRef>(Get(dictionary, "CurrentFolderPath")));
    }
    static std::vector<std::string> Strings(KFArrayRef array) {
        // A missing array is told apart from an empty one, which gives an empty vector.
        if (!array) return {"<none>"};
        std::vector<std::string> out;
        for (KFIndex i = 0; i < KFArrayGetCount(array); ++i)
            out.push_back(Str(KFArrayGetValueAtIndex(array, i)));
        return out;
    }
    // Lives as long as the fixture object, so its paths can still be used throughout TearDown.
    rovantest::TempDir fDir;
};

} // namespace

TEST_F(SearchManagerTest, TheFoldersSearchedFromAFolder) {
    const std::string startup = TRENodeFactory::StartupDisk().GetPOSIXPath(true).c_str();
    // Without this check an empty startup path could equal an empty result below and prove
    // nothing.
    ASSERT_FALSE(startup.empty());
    EXPECT_EQ(PathsFor(NodeAt(fDir / "plain")), (std::vector<std::string>{(fDir / "plain").string()}));
    EXPECT_EQ(PathsFor(TRENode()), (std::vector<std::string>{startup})) << "a nil folder: the startup disk";

    const TRENode recents = TMDQueryAliasNode::QueryForLibrary(TRENodeFactory::RecentsSearch(), true);
    ASSERT_TRUE(recents);
    EXPECT_EQ(PathsFor(recents), (std::vector<std::string>{Str(kMDQueryScopeMyFiles)}))
        << "the Recents search: the my-files scope, not a path";

    const TRENode applications = TRENodeFactory::VirtualApplications();
    ASSERT_TRUE(applications);
    // Utilities inside sysapps is not listed by itself; only the two merged folders are.
    EXPECT_EQ(PathsFor(applications),
              (std::vector<std::string>{(fDir / "sysapps").string(), (fDir / "Applications").string()}))
        << "an aggregate: the folders it merges, in order (its own path is only the local one)";

    // An existing dictionary keeps its other keys and gets the paths in place of earlier ones.
    KFMutableDictionaryRef dictionary = KFDictionaryCreateMutable(0);
    TAutoRef<KFMutableDictionaryRef> held(dictionary);
    KFDictionarySetValue(dictionary, KFSTR("RXScope"), KFSTR("kept"));
    KFDictionarySetValue(dictionary, KFSTR("CurrentFolderPath"), KFSTR("old"));
    // A second pointer is handed over, so that the comparison after the call shows whether the
    // function swapped the dictionary for another.
    KFMutableDictionaryRef same = dictionary;
    TSearchManager::AddCurrentFolderPathToDictionary(NodeAt(fDir / "plain"), same);
    EXPECT_EQ(same, dictionary);
    EXPECT_EQ(Str(Get(dictionary, "RXScope")), "kept");
    EXPECT_EQ(Strings(cf_cast<KFArrayRef>(Get(dictionary, "CurrentFolderPath"))),
              (std::vector<std::string>{(fDir / "plain").string()}));
}

// The cloud drive's root searches its documents folder and its libraries (in their order); its
// placeholder, while the drive's contents are not shown, only the documents folder; a folder
// inside the drive is searched as any folder.
TEST_F(SearchManagerTest, TheCloudDriveSearchesItsDocumentsAndLibraries) {
    fDir.tree({"Mobile/com~meridane~Vaultine/Notes/", "Mobile/Libraries/Alpha/", "Mobile/Libraries/Beta/"});
    const std::string documents = (fDir / "Mobile/com~meridane~Vaultine").string();
    // The three nodes are the drive's container, the documents folder inside it and the folder
    // holding the libraries.
    SetCloudFoldersForTesting({NodeAt(fDir / "Mobile"), NodeAt(fDir / "Mobile/com~meridane~Vaultine"),
                               NodeAt(fDir / "Mobile/Libraries")});
    struct Case {
        bool shown;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {true,
         {documents, (fDir / "Mobile/Libraries/Alpha").string(), (fDir / "Mobile/Libraries/Beta").string()}},
        {false, {documents}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown ? "the drive" : "its placeholder");
        RV_TNimbraAccountManager::StateForTesting state;
        // The state is set before the root is asked for, since it decides whether the drive or its
        // placeholder comes back.
        state.showNimbraDriveContent = c.shown;
        RV_TNimbraAccountManager::SetStateForTesting(state);
        const TRENode root = TNimbraNode::LiveNimbraNode();
        ASSERT_TRUE(root);
        ASSERT_TRUE(TNimbraNode::IsLiveNimbraNode(root));
        // The first expected path is the documents folder, so the drive has 3 - 1 = 2 libraries
        // and the placeholder 1 - 1 = 0.
        const size_t libraries = c.expected.size() - 1;
        // The list of libraries is filled while the main run loop turns, so paths read before the
        // count is reached could lack some.
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
            [&] { return TNimbraNode::TheOriginalNimbraLibraries().size() == libraries; }));
        std::vector<std::string> paths = PathsFor(root);
        ASSERT_FALSE(paths.empty());
        // The libraries come in the container's listing order.
        std::vector<std::string> expected = c.expected;
        std::vector<std::string> listed;
        for (const TRENode& library : TNimbraNode::TheOriginalNimbraLibraries())
            listed.push_back(library.GetPOSIXPath(true).c_str());
        // The listing order is not known beforehand, so both sides are sorted to check which
        // libraries are there. Sorting starts after the first element to keep the documents folder
        // in front.
        std::sort(expected.begin() + 1, expected.end());
        std::vector<std::string> sortedListed = listed;
        std::sort(sortedListed.begin(), sortedListed.end());
        EXPECT_EQ(std::vector<std::string>(expected.begin() + 1, expected.end()), sortedListed);
        // The unsorted list, with the documents folder put first, then checks the order in which
        // the search gets the folders.
        listed.insert(listed.begin(), documents);
        EXPECT_EQ(paths, listed);
        EXPECT_EQ(PathsFor(NodeAt(fDir / "Mobile/com~meridane~Vaultine/Notes")),
                  (std::vector<std::string>{documents + "/Notes"}));
        // Ends each pass, before the next one sets another state and asks for the root again.
        TNimbraNode::Finalize();
    }
    // Both settings are shared by the whole process and would otherwise reach the tests that run
    // later.
    SetCloudFoldersForTesting({});
    RV_TNimbraAccountManager::SetStateForTesting({});
}

TEST_F(SearchManagerTest, PosixPathsInNodeOrder) {
    fDir.tree({"b/", "a/", "a/c"});
    TAutoRef<KFArrayRef> none(PosixPathsCreate(TRENodeVector()));
    ASSERT_TRUE(none) << "an empty array, not nothing";
    EXPECT_EQ(KFArrayGetCount(none.get()), 0);
    // The order b, a/c, a is neither alphabetical nor parent before child, so sorting or grouping
    // by the function would be noticed.
    TAutoRef<KFArrayRef> paths(
        PosixPathsCreate(TRENodeVector{NodeAt(fDir / "b"), NodeAt(fDir / "a/c"), NodeAt(fDir / "a")}));
    EXPECT_EQ(Strings(paths.get()), (std::vector<std::string>{(fDir / "b").string(), (fDir / "a/c").string(),
                                                              (fDir / "a").string()}));
}
