// The saved-search file: which nodes are saved and built-in searches, what the reader takes from a
// file of each version (and the default description it falls back to, with the message the user
// sees), and the writer: what it stores, its statuses, and that a write which fails leaves the
// user's file whole.
#include "NodeTestSupport.h"
#include "Nodes/TMDQueryAliasNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/KFPropertyList.h"
#include "Platform/Object/QOURL.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;
using nodetest::NodeAt;
using nodetest::VirtualNode;

namespace {

// The main texts the reader reported, in order.
std::vector<std::string> gMessages;

// Installed by the fixture as the user-message hook. A message that carries a sub text fails the
// running test, yet its main text is still recorded, because EXPECT does not return.
void RecordMessage(const TString& mainText, const TString& subText) {
    EXPECT_EQ(subText.Length(), 0u);
    gMessages.emplace_back(mainText.c_str());
}

// Runs the node factory and the message hook around each test. A test writes a file into fDir,
// runs ReadFile or WriteSavedSearchFile on it, then looks at the outputs, at gMessages and at what
// is left in the folder.
class SavedSearchFile : public ::testing::Test {
protected:
    nodetest::CustomNodeReleases fReleases;

    void SetUp() override {
        // The list is a global and outlives the fixture, so texts from the test before would
        // otherwise be counted here.
        gMessages.clear();
        // Set before the factory starts and removed after it is finalized, so a message sent
        // during either step also reaches the recorder.
        TMDQueryAliasNode::SetUserMessageHook(&RecordMessage);
        TRENodeFactory::Initialize();
    }
    void TearDown() override {
        TRENodeFactory::AboutToTearDown();
        // Runs what is still queued for the main run loop after the teardown notice but before
        // Finalize, while the factory has not yet been finalized.
        rovantest::DrainMainRunLoop();
        TRENodeFactory::Finalize();
        TMDQueryAliasNode::SetUserMessageHook(nullptr);
    }

    // What the reader makes of the file, starting from outputs that are all set.
    struct Read {
        // The start values differ from what the tests expect a reader to write, so an output that
        // was left alone can be told from one that was set.
        TString rawQuery{"before"};
        // The two flags have the opposite sense of the file's keys: "UserFilesOnly" true in the
        // file makes notUserFilesOnly false.
        bool notUserFilesOnly = true;
        bool notRovanFilesOnly = true;
        TRef<KFDictionaryRef> criteria;
        TRef<KFArrayRef> suggested;
        TRef<KFDictionaryRef> viewSettings;
    };
    static Read ReadFile(const fs::path& path) {
        Read r;
        // One marker dictionary goes in as both the criteria and the view settings. If "marker"
        // still reads "kept" afterwards, the reader left that output alone; if it reads
        // "<absent>", the dictionary was replaced and not merged into.
        TAutoRef<KFDictionaryRef> marker(Dict({{"marker", KFSTR("kept")}}));
        r.criteria = TRef<KFDictionaryRef>(marker.get());
        r.viewSettings = TRef<KFDictionaryRef>(marker.get());
        GetCriteriaAndOptionsForSavedSearch(NodeAt(path), r.rawQuery, r.notUserFilesOnly, r.notRovanFilesOnly,
                                            r.criteria, r.suggested, r.viewSettings);
        return r;
    }

    // The caller owns the result, which is why the callers wrap it in a TAutoRef. Values are often
    // temporaries such as Int(1).get(), which live until the end of the calling statement, so the
    // dictionary has to hold its own reference to them.
    static KFDictionaryRef Dict(std::initializer_list<std::pair<const char*, KFTypeRef>> entries) {
        KFMutableDictionaryRef d = KFDictionaryCreateMutable(0);
        for (const auto& [key, value] : entries) {
            TAutoRef<KFStringRef> k(KFStringCreateWithCString(key, kKFStringEncodingUTF8));
            KFDictionarySetValue(d, k.get(), value);
        }
        return d;
    }
    static TAutoRef<KFNumberRef> Int(int32_t value) {
        return TAutoRef<KFNumberRef>(KFNumberCreate(kKFNumberSInt32Type, &value));
    }
    // Needs a dictionary made up of property list values only, since the data is used without a
    // check. The text serves both as file contents and as the expected bytes when a test shows
    // that a file was not touched.
    static std::string Xml(KFDictionaryRef dict) {
        TAutoRef<KFDataRef> data(KFPropertyListCreateData(dict, kKFPropertyListXMLFormat_v1_0, 0, nullptr));
        return std::string(reinterpret_cast<const char*>(KFDataGetBytePtr(data.get())),
                           static_cast<size_t>(KFDataGetLength(data.get())));
    }
    // A whole saved search of the given version (none: no "CompatibleVersion").
    static TAutoRef<KFDictionaryRef> SavedSearch(const int32_t* version) {
        // Two scope keys and one that is not. A reader that keeps the scope keys alone returns 2
        // entries, and one that takes the criteria whole returns 3.
        TAutoRef<KFDictionaryRef> criteria(Dict({{"RXScope", Int('SCsf').get()},
                                                 {"RXScopeArrayOfPaths", KFSTR("~/Documents")},
                                                 {"AnyAttributeContains", KFSTR("report")}}));
        // "RovanFilesOnly" is left out on purpose, so that the tests can see its flag stay as it
        // was while the other one changes.
        TAutoRef<KFDictionaryRef> queryDict(Dict({{"UserFilesOnly", kKFBooleanTrue}}));
        TAutoRef<KFDictionaryRef> view(Dict({{"ViewStyle", KFSTR("Nlsv")}}));
        const KFTypeRef names[] = {KFSTR("kMDItemAuthors")};
        TAutoRef<KFArrayRef> suggested(KFArrayCreate(names, 1));
        TAutoRef<KFMutableDictionaryRef> d(KFDictionaryCreateMutableCopy(
            0, TAutoRef<KFDictionaryRef>(Dict({{"RawQuery", KFSTR("(kMDItemFSName = \"report*\"cd)")},
                                               {"RawQueryDict", queryDict.get()},
                                               {"SearchCriteria", criteria.get()},
                                               {"ViewSettings", view.get()},
                                               {"SuggestedAttributes", suggested.get()}}))
                   .get()));
        // The version is passed as a pointer to keep two cases apart: null writes no key at all,
        // while a pointer to 0 writes the number 0.
        if (version) KFDictionarySetValue(d.get(), KFSTR("CompatibleVersion"), Int(*version).get());
        // The local d gives up its reference on return, so one more is taken for the returned
        // TAutoRef: the count goes from 1 to 2 and back to 1.
        return TAutoRef<KFDictionaryRef>(static_cast<KFDictionaryRef>(KFRetain(d.get())));
    }
    static std::string Value(KFDictionaryRef dict, const char* key) {
        if (!dict) return "<none>";
        TAutoRef<KFStringRef> k(KFStringCreateWithCString(key, kKFStringEncodingUTF8));
        KFTypeRef value = KFDictionaryGetValue(dict, k.get());
        if (!value) return "<absent>";
        if (KFStringRef s = cf_cast<KFStringRef>(value)) return TString(s).c_str();
        if (KFNumberRef n = cf_cast<KFNumberRef>(value)) {
            int32_t i = 0;
            KFNumberGetValue(n, kKFNumberSInt32Type, &i);
            return std::to_string(i);
        }
        return "<other>";
    }

    // GoogleTest builds a new fixture for each test, so the folder starts empty. The checks on the
    // whole folder listing depend on that.
    rovantest::TempDir fDir{"rovan-saved-search"};
};

TEST(SavedSearchRecognition, ExtensionAndKindDecide) {
    rovantest::TempDir dir;
    dir.file("Work.savedSearch", "");
    dir.file("Work.savedsearch", "");
    dir.file("Work.savedSearch.txt", "");
    // The canned search is a folder here, while the saved searches are plain files.
    dir.dir("Recents.cannedSearch");
    EXPECT_TRUE(TMDQueryAliasNode::IsSavedSearch(NodeAt(dir / "Work.savedSearch")));
    EXPECT_FALSE(TMDQueryAliasNode::IsSavedSearch(NodeAt(dir / "Work.savedSearch.txt")));
    EXPECT_FALSE(TMDQueryAliasNode::IsCannedSearch(NodeAt(dir / "Work.savedSearch")));
    EXPECT_TRUE(TMDQueryAliasNode::IsCannedSearch(NodeAt(dir / "Recents.cannedSearch")));
    // An empty node is accepted as an argument and answered with false.
    EXPECT_FALSE(TMDQueryAliasNode::IsSavedSearch(TRENode()));
    // A node with kind flag 0x1 (a virtual node) is never a saved search, whatever its name.
    const TRENode virtualSearch = VirtualNode("Virtual.savedSearch");
    // This and the next check prove the premise: the node has the kind flag and also the right
    // extension. The false that follows can then only come from the kind.
    ASSERT_TRUE(virtualSearch.NodeIsAny(0x1));
    EXPECT_TRUE(virtualSearch.RawName().EndsWithExtension(TString(".savedSearch")));
    EXPECT_FALSE(TMDQueryAliasNode::IsSavedSearch(virtualSearch));
}

TEST_F(SavedSearchFile, EachVersionReadsItsOwnKeys) {
    // The table below points at these, so they have to live as long as the loop. A null pointer
    // there means no version key, which is a different case from version 0.
    const int32_t one = 1, zero = 0;
    struct Case {
        const char* name;
        const int32_t* version;
        bool fullCriteria;     // the criteria are taken whole (else only the scope keys)
        bool viewSettingsRead; // the file's view settings replace the caller's
    } cases[] = {
        {"no version", nullptr, false, false},
        {"version 0", &zero, false, false},
        {"version 1", &one, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path =
            fDir.file(std::string(c.name) + ".savedSearch", Xml(SavedSearch(c.version).get()));
        const Read r = ReadFile(path);
        EXPECT_EQ(std::string(r.rawQuery.c_str()), "(kMDItemFSName = \"report*\"cd)");
        ASSERT_TRUE(r.criteria);
        EXPECT_EQ(Value(r.criteria.get(), "RXScope"), std::to_string('SCsf'));
        EXPECT_EQ(Value(r.criteria.get(), "RXScopeArrayOfPaths"), "~/Documents");
        EXPECT_EQ(Value(r.criteria.get(), "AnyAttributeContains"), c.fullCriteria ? "report" : "<absent>");
        // With version 1 all three criteria are there. For the older forms the two scope keys
        // remain, and since the marker is not counted among them, the caller's dictionary was
        // replaced there too.
        EXPECT_EQ(KFDictionaryGetCount(r.criteria.get()), c.fullCriteria ? 3 : 2);
        // Read the two checks together. Version 1 gives "Nlsv" and no marker, so the settings were
        // swapped whole; the older forms give no "ViewStyle" and keep the marker, so the caller's
        // settings stayed.
        EXPECT_EQ(Value(r.viewSettings.get(), "ViewStyle"), c.viewSettingsRead ? "Nlsv" : "<absent>");
        EXPECT_EQ(Value(r.viewSettings.get(), "marker"), c.viewSettingsRead ? "<absent>" : "kept");
        ASSERT_TRUE(r.suggested);
        EXPECT_EQ(KFArrayGetCount(r.suggested.get()), 1);
        // "UserFilesOnly" alone: only its flag is written.
        EXPECT_FALSE(r.notUserFilesOnly);
        EXPECT_TRUE(r.notRovanFilesOnly);
        EXPECT_TRUE(gMessages.empty());
    }
}

TEST_F(SavedSearchFile, ValuesOfTheWrongTypeCountAsAbsent) {
    // Neither value is a boolean: one is the number 1, the other the text "yes". Both flags
    // therefore keep the true they started with.
    TAutoRef<KFDictionaryRef> queryDict(
        Dict({{"RovanFilesOnly", Int(1).get()}, {"UserFilesOnly", KFSTR("yes")}}));
    // The version itself is a valid 1, so the reader takes the path that also looks at the full
    // criteria and the view settings, and each of those meets a value of the wrong type.
    TAutoRef<KFDictionaryRef> d(Dict({{"CompatibleVersion", Int(1).get()},
                                      {"RawQuery", Int(3).get()},
                                      {"SearchCriteria", KFSTR("criteria")},
                                      {"ViewSettings", KFSTR("view")},
                                      {"SuggestedAttributes", KFSTR("kMDItemAuthors")},
                                      {"RawQueryDict", queryDict.get()}}));
    const Read r = ReadFile(fDir.file("odd.savedSearch", Xml(d.get())));
    // Absent values clear these outputs instead of leaving them: "before" becomes empty and the
    // marker dictionaries become null. The two flags further down behave differently and keep
    // their start value.
    EXPECT_EQ(r.rawQuery.Length(), 0u);
    EXPECT_FALSE(r.criteria);
    EXPECT_FALSE(r.suggested);
    EXPECT_FALSE(r.viewSettings);
    EXPECT_TRUE(r.notUserFilesOnly);
    EXPECT_TRUE(r.notRovanFilesOnly);
    EXPECT_TRUE(gMessages.empty());
}

// Files the reader cannot use: the user is told once and the default description stands in; the
// file itself is left exactly as it was.
TEST_F(SavedSearchFile, UnusableFilesGiveTheDefaultDescription) {
    // The fallback checks below compare with this description, so without it they would fail for a
    // reason that has nothing to do with the reader.
    ASSERT_TRUE(TRENodeFactory::SmartPlist()) << "the library's default description";
    const int32_t two = 2, seven = 7;
    // Three cases cannot be read as a dictionary: plain bytes, a valid property list whose root is
    // an array, and an empty file. The other two are well formed but carry a version above 1, and
    // they get a different message.
    struct Case {
        const char* name;
        std::string contents;
        // A label used inside this test to choose the expected text in the comparison below.
        const char* message;
    } cases[] = {
        {"no property list", "this is not a property list \x01\xff", "NE1"},
        {"wrong shape",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>", "NE1"},
        {"empty", "", "NE1"},
        {"version 2", Xml(SavedSearch(&two).get()), "N147"},
        {"version 7", Xml(SavedSearch(&seven).get()), "N147"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp ran once for the whole test, so each case has to start its own count.
        gMessages.clear();
        const fs::path path = fDir.file(std::string(c.name) + ".savedSearch", c.contents);
        // Contents alone would not show a rewrite with the same bytes; the modification time
        // would.
        const auto before = fs::last_write_time(path);
        const Read r = ReadFile(path);
        // Stops the test here if nothing was recorded, because the next check reads element 0.
        ASSERT_EQ(gMessages.size(), 1u);
        EXPECT_EQ(gMessages[0], std::string(c.message) == "NE1" ? "The operation can’t be completed."
                                                                : "The document can’t be opened.");
        // The default description, read as the old format: its blank query and its scope.
        EXPECT_EQ(std::string(r.rawQuery.c_str()), "false");
        ASSERT_TRUE(r.criteria);
        // The files of versions 2 and 7 hold 'SCsf', so 'SCev' shows that the criteria came from
        // the default description and not from the file.
        EXPECT_EQ(Value(r.criteria.get(), "RXScope"), std::to_string('SCev'));
        EXPECT_EQ(Value(r.viewSettings.get(), "marker"), "kept");
        EXPECT_EQ(rovantest::FileContents(path), c.contents);
        EXPECT_EQ(fs::last_write_time(path), before);
    }
}

TEST_F(SavedSearchFile, WrittenFileReadsBackTheSame) {
    const int32_t one = 1;
    // "old" is not a property list, so if the write did nothing, the read below would report a
    // message and return the default query.
    const fs::path path = fDir.file("Reports.savedSearch", "old");
    ASSERT_EQ(TMDQueryAliasNode::WriteSavedSearchFile(NodeAt(path), SavedSearch(&one).get()), 0);
    const Read r = ReadFile(path);
    EXPECT_EQ(std::string(r.rawQuery.c_str()), "(kMDItemFSName = \"report*\"cd)");
    EXPECT_EQ(Value(r.criteria.get(), "AnyAttributeContains"), "report");
    EXPECT_EQ(Value(r.viewSettings.get(), "ViewStyle"), "Nlsv");
    EXPECT_EQ(KFArrayGetCount(r.suggested.get()), 1);
    EXPECT_FALSE(r.notUserFilesOnly);
    EXPECT_TRUE(gMessages.empty());
    // An XML property list, and nothing left beside it.
    EXPECT_EQ(rovantest::FileContents(path).rfind("<?xml", 0), 0u);
    EXPECT_EQ(rovantest::FolderListing(fDir.path()), (std::set<std::string>{"Reports.savedSearch"}));
}

TEST_F(SavedSearchFile, WriteStatuses) {
    const int32_t one = 1;
    TAutoRef<KFDictionaryRef> dict(SavedSearch(&one));
    const fs::path path = fDir.file("Reports.savedSearch", "old");
    // The node is a good one here, so the status can only come from the missing dictionary.
    EXPECT_EQ(TMDQueryAliasNode::WriteSavedSearchFile(NodeAt(path), nullptr), -50);
    EXPECT_EQ(TMDQueryAliasNode::WriteSavedSearchFile(TRENode(), dict.get()), -38);
    EXPECT_EQ(TMDQueryAliasNode::WriteSavedSearchFile(VirtualNode("Virtual.savedSearch"), dict.get()), -38);
    // The folder is gone: nothing can be made there.
    const TRENode gone = NodeAt(fDir.file("gone/Reports.savedSearch", "old"));
    // The node is made while the file still exists and the folder is removed afterwards. That gets
    // past the -38 given for an empty or virtual node and reaches the failure to create a file.
    fs::remove_all(fDir / "gone");
    EXPECT_EQ(TMDQueryAliasNode::WriteSavedSearchFile(gone, dict.get()), -61);
    // A value no property list can hold: nothing is written.
    TAutoRef<KFDictionaryRef> bad(Dict({{"RawQuery", QOURL::fileURLWithPath(QOSTR("/tmp"))}}));
    EXPECT_EQ(TMDQueryAliasNode::WriteSavedSearchFile(NodeAt(path), bad.get()), -36);
    // Two refused writes were aimed at this file, one without a dictionary and one with the URL
    // value, and neither changed it.
    EXPECT_EQ(rovantest::FileContents(path), "old");
}

// The file keeps its permissions; a write that fails part-way (here the file-size limit, as a
// full disk would) leaves the old file whole and no new file beside it.
TEST_F(SavedSearchFile, AFailedWriteLeavesTheOldFileWhole) {
    const int32_t one = 1;
    const fs::path path = fDir.file("Reports.savedSearch", Xml(SavedSearch(&one).get()));
    // 0640 differs from the 0644 that a new file gets under the common umask 022, so a replacement
    // made with default permissions would show.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    TAutoRef<KFMutableDictionaryRef> bigger(KFDictionaryCreateMutableCopy(0, SavedSearch(&one).get()));
    // The query alone is 65536 bytes and the limit set below is 16384, so the write has to fail
    // after part of the data could already be on disk.
    const std::string longQuery(64 * 1024, 'x');
    TAutoRef<KFStringRef> query(KFStringCreateWithCString(longQuery.c_str(), kKFStringEncodingUTF8));
    KFDictionarySetValue(bigger.get(), KFSTR("RawQuery"), query.get());
    // An ordinary write comes first. It shows that the permissions survive a successful save, and
    // it produces the contents that the failing write must leave alone.
    ASSERT_EQ(TMDQueryAliasNode::WriteSavedSearchFile(NodeAt(path), SavedSearch(&one).get()), 0);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    const std::string old = rovantest::FileContents(path);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the system call returns an error that the writer can report.
    auto previous = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Just the soft limit is lowered. The hard limit stays as it was, so a process without
    // privileges can raise the soft one again.
    limited.rlim_cur = 16 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The status is kept and checked later, because the limit holds for the whole process and
    // could also stop test output that goes to a file.
    const OSStatus status = TMDQueryAliasNode::WriteSavedSearchFile(NodeAt(path), bigger.get());
    // The limit goes back before the signal handler, so the low limit is never in force together
    // with the default action of the signal.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);

    EXPECT_EQ(status, -36);
    // Compared inside EXPECT_TRUE so that a failure prints the short message and not both file
    // texts.
    EXPECT_TRUE(rovantest::FileContents(path) == old) << "the old file was overwritten";
    EXPECT_EQ(rovantest::FolderListing(fDir.path()), (std::set<std::string>{"Reports.savedSearch"}));
    const Read r = ReadFile(path);
    EXPECT_EQ(std::string(r.rawQuery.c_str()), "(kMDItemFSName = \"report*\"cd)");
}

} // namespace
