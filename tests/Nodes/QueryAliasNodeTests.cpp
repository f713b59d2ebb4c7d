// Searches as folders: the query a search node hands the library (the exclusion around the whole
// raw query, never stored), when it is set again, the scopes and titles, saving to and reading
// from its file, the registry of saved searches and the built-in searches, and the answers the
// node gives the node model.
#include "NodeTestSupport.h"
#include "FindFile/RV_TSlicesInterpreter.h"
#include "FindFile/TSearchManager.h"
#include "Nodes/TMDQueryAliasNode.h"
#include "Platform/Graphics/QOImage.h"
#include "Nodes/TRENodeFactory.h"
#include "Nodes/TVirtualNode.h"
#include "Platform/Metadata/MDQueries.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/KFPropertyList.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TBaseFormatter.h"
#include "Shared/TViewStyle.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <filesystem>
#include <string>
#include <sys/resource.h>

namespace fs = std::filesystem;
using nodetest::NodeAt;
using nodetest::VirtualNode;

namespace {

std::string Str(const TString& text) {
    return text.c_str();
}

std::string Str(KFStringRef text) {
    return text ? TString(text).c_str() : "<none>";
}

std::string Text(const char* key) {
    return Str(LocalizedStringOrKey(TString(key).StringRef()));
}

KFTypeRef Get(KFDictionaryRef d, const char* key) {
    return d ? KFDictionaryGetValue(d, TString(key).StringRef()) : nullptr;
}

TAutoRef<KFNumberRef> Int(int32_t value) {
    return TAutoRef<KFNumberRef>(KFNumberCreate(kKFNumberSInt32Type, &value));
}

TAutoRef<KFDictionaryRef> Dict(std::initializer_list<std::pair<const char*, KFTypeRef>> entries) {
    KFMutableDictionaryRef d = KFDictionaryCreateMutable(0);
    for (const auto& [key, value] : entries)
        KFDictionarySetValue(d, TString(key).StringRef(), value);
    return TAutoRef<KFDictionaryRef>(d);
}

TAutoRef<KFArrayRef> Strings(std::initializer_list<const char*> items) {
    KFMutableArrayRef a = KFArrayCreateMutable(0);
    for (const char* item : items)
        KFArrayAppendValue(a, TString(item).StringRef());
    return TAutoRef<KFArrayRef>(a);
}

// The search's parts, as the browser installs them at set-up.
void InstallSearchSeams() {
    TMDQueryAliasNode::SearchSeams seams;
    seams.addCurrentFolderPath = [](const TRENode& folder, KFMutableDictionaryRef& dictionary) {
        TSearchManager::AddCurrentFolderPathToDictionary(folder, dictionary);
    };
    seams.slicesForTag = [](const TString& name, int16_t label) -> KFArrayRef {
        TRef<KFArrayRef> rows = RV_TSlicesInterpreter::slicesForTag_andLabel(name, label);
        return static_cast<KFArrayRef>(KFRetain(rows.get()));
    };
    TMDQueryAliasNode::SetSearchSeams(seams);
}

class QueryAliasNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        TRENodeFactory::Initialize();
        InstallSearchSeams();
    }
    void TearDown() override {
        TMDQueryAliasNode::SetSearchSeams({});
        rovantest::DrainMainRunLoop();
        TMDQueryAliasNode::Finalize();
        TRENodeFactory::AboutToTearDown();
        rovantest::DrainMainRunLoop();
        TRENodeFactory::Finalize();
    }

    // The query string the library runs for the node now ("<none>" when none runs).
    static std::string LibraryQuery(const TRENode& node) {
        KFTypeRef object = nullptr;
        if (NodeCopyMDQueryRef(node.GetNodeRef(), &object) != 0 || !object) return "<none>";
        TAutoRef<KFTypeRef> held(object);
        return Str(MDQueryGetQueryString(reinterpret_cast<MDQueryRef>(const_cast<QOObject*>(object))));
    }
    static const void* LibraryQueryObject(const TRENode& node) {
        KFTypeRef object = nullptr;
        if (NodeCopyMDQueryRef(node.GetNodeRef(), &object) != 0 || !object) return nullptr;
        KFRelease(object);
        return object;
    }
    // A search of the window (purpose 2) with the given raw query.
    static TRENode WindowSearch(const TString& rawQuery, KFDictionaryRef criteria = nullptr) {
        TAutoRef<KFDictionaryRef> fallback(Dict({{"RXScope", Int('SCev').get()}}));
        StFetchAndReleaseNodeForQuery builder;
        builder.SetQuerySpec(rawQuery, criteria ? criteria : fallback.get(), 2, TString(), false);
        return builder.NodeForQueryAlias();
    }
    // Writes a saved search of the raw query and criteria.
    fs::path SavedSearchFile(const char* name, const char* rawQuery, KFDictionaryRef criteria) {
        TAutoRef<KFDictionaryRef> d(Dict({{"CompatibleVersion", Int(1).get()},
                                          {"RawQuery", TString(rawQuery).StringRef()},
                                          {"SearchCriteria", criteria}}));
        TAutoRef<KFDataRef> data(
            KFPropertyListCreateData(d.get(), kKFPropertyListXMLFormat_v1_0, 0, nullptr));
        return fDir.file(name, std::string(reinterpret_cast<const char*>(KFDataGetBytePtr(data.get())),
                                           size_t(KFDataGetLength(data.get()))));
    }

    nodetest::CustomNodeReleases fReleases;
    rovantest::TempDir fDir{"rovan-query-alias"};
};

// -- The query ------------------------------------------------------------------------------------

// The library always gets the raw query in parentheses followed by the exclusion suffix, so a
// top-level "||" of the raw query cannot escape the exclusion; the node keeps and saves the raw
// query alone.
TEST_F(QueryAliasNodeTest, TheExclusionAppliesToTheWholeRawQueryAndIsNeverStored) {
    const char* cases[] = {
        "(kMDItemFSName = \"a*\"cd) || (kMDItemFSName = \"b*\"cd)",
        "kMDItemFSName = \"report*\"",
        "false",
    };
    for (const char* raw : cases) {
        SCOPED_TRACE(raw);
        const TRENode node = WindowSearch(TString(raw));
        TMDQueryAliasNode* query = TMDQueryAliasNode::ForNode(node);
        ASSERT_NE(query, nullptr);
        EXPECT_EQ(Str(query->RawQuery()), raw);
        EXPECT_EQ(LibraryQuery(node),
                  "(" + std::string(raw) + ")" + Str(TMDQueryAliasNode::ExclusionSuffix()));
        const TRef<KFDictionaryRef> saved = query->SerializeQuery();
        ASSERT_TRUE(saved);
        EXPECT_EQ(Str(cf_cast<KFStringRef>(Get(saved.get(), "RawQuery"))), raw);
    }
}

TEST_F(QueryAliasNodeTest, ResetQueryTakesWhatChangedOnly) {
    TAutoRef<KFDictionaryRef> criteria(Dict({{"RXScope", Int('SCev').get()}}));
    const TRENode node = WindowSearch(TString("kMDItemFSName = \"x*\""), criteria.get());
    TMDQueryAliasNode* query = TMDQueryAliasNode::ForNode(node);
    ASSERT_NE(query, nullptr);
    ASSERT_TRUE(query->IsConfigured());
    const void* running = LibraryQueryObject(node);

    // The same query, criteria, scope and flags: nothing changes, configured stays.
    EXPECT_FALSE(query->ResetQuery(TString("kMDItemFSName = \"x*\""), TString(), criteria.get(), 'SCev',
                                   false, false, false, false, true));
    EXPECT_TRUE(query->IsConfigured());
    EXPECT_EQ(LibraryQueryObject(node), running);

    // Match-all is the blank query.
    EXPECT_TRUE(query->ResetQuery(TString("(* = *)"), TString(), criteria.get(), 'SCev', false, false, false,
                                  false, true));
    EXPECT_EQ(Str(query->RawQuery()), "false");
    EXPECT_TRUE(query->IsBlankQuery());

    // An empty raw query is made from the search text: by display name with "SearchNameOnly".
    TAutoRef<KFDictionaryRef> nameOnly(
        Dict({{"RXScope", Int('SCev').get()}, {"SearchNameOnly", kKFBooleanTrue}}));
    EXPECT_TRUE(query->ResetQuery(TString(), TString("budget"), nameOnly.get(), 'SCev', false, false, false,
                                  false, true));
    TAutoRef<KFStringRef> expected(_MDQueryCreateQueryStringToMatchDisplayName(QOSTR("budget")));
    EXPECT_EQ(Str(query->RawQuery()), Str(expected.get()));
    // The first non-empty raw query stays the initial one.
    EXPECT_EQ(Str(query->InitialRawQuery()), "kMDItemFSName = \"x*\"");
}

// A configured node whose definition did not change is not set again, unless it was stopped in
// between; a second typed character (preference 129 off) cancels the query and sets it again.
TEST_F(QueryAliasNodeTest, TheLibraryQueryIsSetAgainOnlyWhenItMust) {
    TAutoRef<KFDictionaryRef> criteria(Dict({{"RXScope", Int('SCev').get()}}));
    const TRENode node = WindowSearch(TString(), criteria.get());
    TMDQueryAliasNode* query = TMDQueryAliasNode::ForNode(node);
    ASSERT_NE(query, nullptr);
    ASSERT_TRUE(
        query->ResetQuery(TString(), TString("b"), criteria.get(), 'SCev', false, false, false, false, true));
    const void* first = LibraryQueryObject(node);
    ASSERT_NE(first, nullptr);
    query->ConfigureQueryNode();
    EXPECT_EQ(LibraryQueryObject(node), first);

    query->StopQuery();
    EXPECT_EQ(LibraryQueryObject(node), nullptr);
    query->ConfigureQueryNode();
    const void* again = LibraryQueryObject(node);
    EXPECT_NE(again, nullptr);
    EXPECT_NE(again, first);

    ASSERT_TRUE(query->ResetQuery(TString(), TString("bu"), criteria.get(), 'SCev', false, false, false,
                                  false, true));
    EXPECT_NE(LibraryQueryObject(node), again);
    EXPECT_EQ(query->CurrentDefinition().fOptions & 4, 0u);
    TAutoRef<KFStringRef> typed(
        _MDQueryCreateQueryString(kMDQueryStringMatchAllMetadataOrContent, QOSTR("bu")));
    EXPECT_EQ(LibraryQuery(node), "(" + Str(typed.get()) + ")" + Str(TMDQueryAliasNode::ExclusionSuffix()));
}

TEST_F(QueryAliasNodeTest, TagSearchesAskTheTagsNameQuotedAndItsLabel) {
    struct Case {
        const char* name;
        NodeKindFlags flags;
        const char* query;
    } cases[] = {
        {"Work", 0, "(kMDItemUserTags = \"Work\"cd)"},
        {"a\"b*c\\", 0, "(kMDItemUserTags = \"a\\\"b\\*c\\\\\"cd)"},
        {"Red", 0x400000000000,
         "(kMDItemUserTags = \"Red\"cd) || ((_kMDItemRovanLabel = 0) && (kMDItemUserTags != \"*\"))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TRENode tag = VirtualNode(c.name, c.flags);
        const TRENode node = TMDQueryAliasNode::QueryNodeForTag(tag, false, TString());
        TMDQueryAliasNode* query = TMDQueryAliasNode::ForNode(node);
        ASSERT_NE(query, nullptr);
        EXPECT_EQ(Str(query->RawQuery()), c.query);
        EXPECT_TRUE(query->IsTagSearch());
        EXPECT_EQ(Str(node.Name()), c.name);
        EXPECT_EQ(query->Scope(), TMDQueryAliasNode::SearchScope('SCsf'));
        EXPECT_EQ(query->ViewSettingsRegID(), UDefaults::RegistryID(343));
        // The tag scope: the computer and the indexed network.
        const TRef<KFArrayRef> scopes = query->CopyEffectiveScopes();
        ASSERT_EQ(KFArrayGetCount(scopes.get()), 2);
        EXPECT_TRUE(KFEqual(KFArrayGetValueAtIndex(scopes.get(), 0), kMDQueryScopeComputer));
        // The search's rows for the tag are stored with it, the name as it stands.
        KFArrayRef rows = cf_cast<KFArrayRef>(Get(query->Criteria(), "RXCriteriaSlices"));
        ASSERT_TRUE(rows);
        EXPECT_EQ(KFArrayGetCount(rows), 2);
        KFArrayRef shown = cf_cast<KFArrayRef>(
            Get(cf_cast<KFDictionaryRef>(KFArrayGetValueAtIndex(rows, 0)), "displayValues"));
        ASSERT_TRUE(shown);
        EXPECT_EQ(Str(cf_cast<KFStringRef>(KFArrayGetValueAtIndex(shown, 2))), c.name);
        // Its picture is the tag's circle; the tag has no label, so it is the template circle.
        const TQORef<QOImage> icon = query->IconImage(16, 1.0, false);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->size(), (QOSize{12, 12}));
        EXPECT_TRUE(icon->isTemplate());
    }
}

// -- Scopes and titles -----------------------------------------------------------------------------

TEST(QueryScopes, ExclusionsGroupUnderTheirScope) {
    nodetest::CustomNodeReleases releases;
    TRENodeFactory::Initialize();
    const std::string home = Str(TRENodeFactory::Home().GetPOSIXPath(true));
    struct Case {
        std::vector<const char*> in;
        std::vector<std::vector<std::string>> out;
    } cases[] = {
        {{"/data/P", "-R", "/data/Q"}, {{"/data/P", "/data/P/R"}, {"/data/Q"}}},
        {{"/data/P/", "-~/x", "-S"}, {{"/data/P/", "/data/P/" + home + "/x", "/data/P/S"}}},
        // The computer's text with its "/" appended is never the scope's own text, so its exclusion
        // is that text, "/" and the path, as the engine reads it.
        {{"kMDQueryScopeComputer", "-/tmp/skip"},
         {{"kMDQueryScopeComputer", "kMDQueryScopeComputer//tmp/skip"}}},
        {{"-orphan", "/data/P"}, {{"/data/P"}}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        KFMutableArrayRef in = KFArrayCreateMutable(0);
        for (const char* item : c.in)
            KFArrayAppendValue(in, TString(item).StringRef());
        const TRef<KFArrayRef> out = CreateScopesWithExclusions(in);
        ASSERT_EQ(size_t(KFArrayGetCount(out.get())), c.out.size());
        for (size_t g = 0; g < c.out.size(); ++g) {
            KFArrayRef group = cf_cast<KFArrayRef>(KFArrayGetValueAtIndex(out.get(), KFIndex(g)));
            ASSERT_TRUE(group);
            ASSERT_EQ(size_t(KFArrayGetCount(group)), c.out[g].size());
            for (size_t i = 0; i < c.out[g].size(); ++i)
                EXPECT_EQ(Str(cf_cast<KFStringRef>(KFArrayGetValueAtIndex(group, KFIndex(i)))), c.out[g][i]);
        }
        KFRelease(in);
    }
    // One path comes back as the same array, ungrouped.
    TAutoRef<KFArrayRef> one(Strings({"/data/P"}));
    EXPECT_EQ(CreateScopesWithExclusions(one.get()).get(), one.get());
    EXPECT_EQ(Str(CreateExpandedPath(TString("~/Documents"))), home + "/Documents");
    EXPECT_EQ(Str(CreateExpandedPath(TString("/~/x"))), "/~/x");
    TRENodeFactory::AboutToTearDown();
    TRENodeFactory::Finalize();
}

TEST_F(QueryAliasNodeTest, TitlesOfSearchesWithoutAFile) {
    TAutoRef<KFDictionaryRef> currentFolder(Dict({{"RXScope", Int('SCcf').get()}}));
    TAutoRef<KFDictionaryRef> raw(Dict({{"RXScope", Int('SCcf').get()}, {"RAW", kKFBooleanTrue}}));
    TAutoRef<KFDictionaryRef> zero(Dict({{"RXScope", Int(0).get()}}));
    const TRENode folder = NodeAt(fDir.dir("Projects"));
    const std::string ff31 = Text("FF31");
    auto with = [&ff31](const std::string& name) {
        return Str(TString::WithFormat(TString(ff31.c_str()), TString(name.c_str()), TString(), TString(),
                                       TString(), TString()));
    };
    EXPECT_EQ(Str(TMDQueryAliasNode::NameForQueryAlias(currentFolder.get(), TRENode(), TRENode(), 0)),
              Text("FF30"));
    EXPECT_EQ(Str(TMDQueryAliasNode::NameForQueryAlias(currentFolder.get(), TRENode(), folder, 0)),
              with("Projects"));
    EXPECT_EQ(Str(TMDQueryAliasNode::NameForQueryAlias(raw.get(), TRENode(), folder, 0)), Text("FF33"));
    EXPECT_EQ(Str(TMDQueryAliasNode::NameForQueryAlias(zero.get(), TRENode(), folder, 0)), Text("FF30"));
    EXPECT_EQ(Str(TMDQueryAliasNode::NameForQueryAlias(nullptr, TRENode(), folder, 1)), Text("FF32"));
    EXPECT_EQ(Str(TMDQueryAliasNode::NameForQueryAlias(nullptr, TRENode(), folder, 0)), "");

    // The help list stops with "FF3" before it would reach 301 characters.
    const std::string a(200, 'a'), b(150, 'b'), c(10, 'c');
    TRENodeVector places;
    for (const std::string* name : {&a, &b, &c})
        places.push_back(VirtualNode(name->c_str()));
    TString title, help;
    TMDQueryAliasNode::GetPlacesNameAndHelp(places, title, help);
    EXPECT_NE(Str(help).find(a + Text("FF3")), std::string::npos);
    EXPECT_EQ(Str(help).find(b), std::string::npos);
}

TEST_F(QueryAliasNodeTest, ScopeListOfASearchStartedInAFolder) {
    const TRENode folder = NodeAt(fDir.dir("Projects"));
    StFetchAndReleaseNodeForQuery builder;
    TAutoRef<KFDictionaryRef> criteria(Dict({{"RXScope", Int('SCcf').get()}}));
    builder.SetQuerySpec(TString("kMDItemFSName = \"a*\""), criteria.get(), 2, TString(), false);
    builder.SetHereLocation(folder);
    const TRENode node = builder.NodeForQueryAlias();
    TMDQueryAliasNode* query = TMDQueryAliasNode::ForNode(node);
    ASSERT_NE(query, nullptr);
    // The computer, then the folder (selected); no network entry without a remote volume.
    ASSERT_EQ(query->ScopeList().size(), 2u);
    EXPECT_EQ(query->ScopeAtIndex(0), TMDQueryAliasNode::SearchScope('SCev'));
    EXPECT_EQ(query->ScopeAtIndex(1), TMDQueryAliasNode::SearchScope('SCcf'));
    EXPECT_EQ(query->SelectedScopeIndex(), 1u);
    EXPECT_EQ(query->ScopeAtIndex(7), 0u);
    EXPECT_FALSE(query->IconImage(16, 1.0, false)) << "only a tag search has a picture of its own";
    const TRef<KFArrayRef> scopes = query->CopyEffectiveScopes();
    ASSERT_EQ(KFArrayGetCount(scopes.get()), 1);
    EXPECT_EQ(Str(cf_cast<KFStringRef>(KFArrayGetValueAtIndex(scopes.get(), 0))),
              Str(folder.GetPOSIXPath(true)));
    // Reselecting only: a scope not in the list selects entry 0 and keeps the node's scope.
    query->ResetQuery(query->RawQuery(), TString(), query->Criteria(), 'SCsv', false, false, false, false,
                      false);
    EXPECT_EQ(query->SelectedScopeIndex(), 0u);
    EXPECT_EQ(query->Scope(), TMDQueryAliasNode::SearchScope('SCsv'));
    // Rebuilt without a remote volume, there is no network entry and it ends on entry 0's code.
    query->BuildScopes(true);
    EXPECT_EQ(query->Scope(), TMDQueryAliasNode::SearchScope('SCev'));
}

// -- Saving and the registry ---------------------------------------------------------------------

TEST_F(QueryAliasNodeTest, OneNodePerSavedFileAndSaveRoundTrip) {
    TAutoRef<KFDictionaryRef> criteria(
        Dict({{"RXScope", Int('SCsf').get()}, {"RXScopeArrayOfPaths", Strings({"~/Documents"}).get()}}));
    const fs::path path =
        SavedSearchFile("Reports.savedSearch", "kMDItemFSName = \"report*\"cd", criteria.get());
    const TRENode file = NodeAt(path);
    const void* made = nullptr;
    {
        const TRENode node = TMDQueryAliasNode::QueryNodeForSearch(file);
        TMDQueryAliasNode* query = TMDQueryAliasNode::ForNode(node);
        ASSERT_NE(query, nullptr);
        made = query;
        EXPECT_EQ(TMDQueryAliasNode::QueryNodeForSavedSearch(file), node);
        EXPECT_EQ(TMDQueryAliasNode::ForSavedFileNode(file), query);
        EXPECT_EQ(Str(node.Name()), "Reports.savedSearch");
        EXPECT_TRUE(query->IsSaved());
        EXPECT_FALSE(query->IsUnsavedSmartFolder());
        EXPECT_EQ(query->NodeIs(0x20000), NodeKindFlags(0x20000));
        EXPECT_EQ(query->NodeIs(0x40000000000), 0u);
        EXPECT_EQ(Str(query->RawQuery()), "kMDItemFSName = \"report*\"cd");

        // A builder given the query node reads the node's saved file.
        StFetchAndReleaseNodeForQuery builder;
        builder.SetSavedFileNode(node, 0, TString());
        EXPECT_EQ(builder.fSavedFile, file);
        EXPECT_EQ(builder.NodeForQueryAlias(), node);

        // Changed and saved: the file holds the new query, read back the same.
        ASSERT_TRUE(query->ResetQuery(TString("kMDItemFSName = \"memo*\"cd"), TString(), query->Criteria(),
                                      'SCsf', false, false, false, false, true));
        EXPECT_FALSE(query->IsSaved());
        ASSERT_EQ(query->Save(), 0);
        EXPECT_TRUE(query->IsSaved());
        EXPECT_FALSE(query->IsModified());
        // The file written is a new item in the old one's place: the search follows it, and saves
        // to it again.
        EXPECT_EQ(query->SavedFile(), NodeAt(path));
        EXPECT_EQ(TMDQueryAliasNode::ForSavedFileNode(NodeAt(path)), query);
        EXPECT_EQ(query->Save(), 0);
        TString rawQuery;
        bool notUser = true, notRovan = true;
        TRef<KFDictionaryRef> readCriteria, view;
        TRef<KFArrayRef> suggested;
        GetCriteriaAndOptionsForSavedSearch(file, rawQuery, notUser, notRovan, readCriteria, suggested, view);
        EXPECT_EQ(Str(rawQuery), "kMDItemFSName = \"memo*\"cd");
        EXPECT_TRUE(KFEqual(readCriteria.get(), query->Criteria()));
        ASSERT_TRUE(suggested);
        EXPECT_EQ(KFArrayGetCount(suggested.get()), 0);

        // A query that no longer runs is not saved.
        query->StopQuery();
        EXPECT_EQ(query->Save(), -50);
        EXPECT_EQ(Str(rawQuery), "kMDItemFSName = \"memo*\"cd");
    }
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(TMDQueryAliasNode::ForSavedFileNode(NodeAt(path)), nullptr);
    const TRENode again = TMDQueryAliasNode::QueryNodeForSavedSearch(NodeAt(path));
    ASSERT_TRUE(again);
    ASSERT_NE(TMDQueryAliasNode::ForNode(again), nullptr);
    (void)made;
}

// A save that fails part-way (the file-size limit, as a full disk) leaves the old file whole; the
// search forgets the file but keeps it as its origin.
TEST_F(QueryAliasNodeTest, AFailedSaveLeavesTheOldFileWhole) {
    TAutoRef<KFDictionaryRef> criteria(Dict({{"RXScope", Int('SCsf').get()}}));
    const fs::path path = SavedSearchFile("Big.savedSearch", "kMDItemFSName = \"a*\"", criteria.get());
    const std::string old = rovantest::FileContents(path);
    const TRENode node = TMDQueryAliasNode::QueryNodeForSavedSearch(NodeAt(path));
    TMDQueryAliasNode* query = TMDQueryAliasNode::ForNode(node);
    ASSERT_NE(query, nullptr);
    const std::string longName(64 * 1024, 'x');
    ASSERT_TRUE(query->ResetQuery(TString(("kMDItemFSName = \"" + longName + "\"").c_str()), TString(),
                                  query->Criteria(), 'SCsf', false, false, false, false, true));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previous = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 16 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const OSStatus status = query->Save();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(status, -36);
    EXPECT_TRUE(rovantest::FileContents(path) == old) << "the old file was overwritten";
    EXPECT_FALSE(query->SavedFile());
    EXPECT_EQ(query->OriginSavedSearch(), NodeAt(path));
    EXPECT_EQ(TMDQueryAliasNode::ForSavedFileNode(NodeAt(path)), nullptr);
    EXPECT_EQ(query->NodeIs(0x20000), 0u);
}

TEST_F(QueryAliasNodeTest, BuiltInSearchesAreMadeOnceAndKeepRunning) {
    const TRENode recents = TRENodeFactory::RecentsSearch();
    ASSERT_TRUE(recents);
    EXPECT_FALSE(TMDQueryAliasNode::QueryForLibrary(recents, false));
    const TRENode node = TMDQueryAliasNode::QueryForLibrary(recents, true);
    TMDQueryAliasNode* query = TMDQueryAliasNode::ForNode(node);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(TMDQueryAliasNode::QueryForLibrary(recents, false), node);
    EXPECT_EQ(TMDQueryAliasNode::QueryNodeForSearch(recents), node);
    EXPECT_TRUE(TMDQueryAliasNode::IsBuiltInSearch(recents));
    EXPECT_TRUE(TMDQueryAliasNode::IsAllMyFilesSearch(node));
    EXPECT_FALSE(query->CloseWhenUnobserved());
    EXPECT_EQ(query->ViewSettingsRegID(), UDefaults::RegistryID(328));
    EXPECT_EQ(Str(node.Name()), "Recents") << "the name its package gives itself";
    EXPECT_EQ(query->NodeForSidebar(), recents);
    // The shared searches ask for an owner of a share.
    const TRENode shared = TMDQueryAliasNode::SharedWithMe(true);
    ASSERT_TRUE(shared);
    EXPECT_TRUE(TMDQueryAliasNode::IsSharedSmartSearch(shared));
    EXPECT_FALSE(TMDQueryAliasNode::IsSharedSmartSearch(node));
}

TEST_F(QueryAliasNodeTest, AFilteredSearchInsideASavedSearch) {
    TAutoRef<KFDictionaryRef> criteria(Dict({{"RXScope", Int('SCsf').get()},
                                             {"RAW", kKFBooleanTrue},
                                             {"RXScopeArrayOfPaths", Strings({"/data"}).get()}}));
    const fs::path path = SavedSearchFile("Raw.savedSearch", "kMDItemFSSize > 10", criteria.get());
    const TRENode saved = TMDQueryAliasNode::QueryNodeForSavedSearch(NodeAt(path));
    TMDQueryAliasNode* inside = TMDQueryAliasNode::ForNode(saved);
    ASSERT_NE(inside, nullptr);
    StFetchAndReleaseNodeForQuery builder;
    builder.MakeFilteredSearch(inside, TString("memo"), TString());
    const TRENode node = builder.NodeForQueryAlias();
    TMDQueryAliasNode* filtered = TMDQueryAliasNode::ForNode(node);
    ASSERT_NE(filtered, nullptr);
    ASSERT_NE(filtered, inside);
    EXPECT_EQ(filtered->CreationPurpose(), 2u);
    EXPECT_EQ(filtered->Scope(), TMDQueryAliasNode::SearchScope('SCsf'));
    EXPECT_EQ(filtered->OriginSavedSearch(), NodeAt(path));
    EXPECT_EQ(filtered->HereNode(), NodeAt(path));
    EXPECT_EQ(Str(filtered->RawQuery()), "kMDItemFSSize > 10");
    EXPECT_EQ(Str(cf_cast<KFStringRef>(Get(filtered->Criteria(), "AnyAttributeContains"))), "memo");
    EXPECT_EQ(Get(filtered->Criteria(), "RAW"), nullptr);
    EXPECT_FALSE(filtered->SavedFile());
    // Without a saved file and criteria there is no search.
    EXPECT_FALSE(TMDQueryAliasNode::CreateMDQueryAliasNode(TString("true"), nullptr, TRENode(), 0, TRENode(),
                                                           TRENode(), TRENode(), TString(), false, false,
                                                           false, nullptr, nullptr, false, 0));
}

} // namespace

namespace {

// The node model's resolution through a search: a saved search opens as its query node, which
// drags its file, is no drop target and reads its file's data.
TEST_F(QueryAliasNodeTest, ResolutionGoesThroughTheSearch) {
    TAutoRef<KFDictionaryRef> criteria(Dict({{"RXScope", Int('SCsf').get()}}));
    const fs::path path = SavedSearchFile("Open.savedSearch", "kMDItemFSName = \"o*\"", criteria.get());
    const TRENode file = NodeAt(path);
    const TRENode node = file.GetNodeToOpen(false);
    ASSERT_NE(TMDQueryAliasNode::ForNode(node), nullptr);
    EXPECT_EQ(file.GetNodeToOpen(true), node);
    EXPECT_EQ(node.GetNodeToOpen(false), node);
    EXPECT_EQ(node.GetDragNode(false), file);
    EXPECT_FALSE(node.GetDropTargetNode());
    EXPECT_FALSE(file.GetDropTargetNode());
    const TRef<KFDictionaryRef> data = node.CopySavedQueryData();
    ASSERT_TRUE(data);
    EXPECT_EQ(Str(cf_cast<KFStringRef>(Get(data.get(), "RawQuery"))), "kMDItemFSName = \"o*\"");
    // A plain folder opens as itself.
    const TRENode folder = NodeAt(fDir.dir("Plain"));
    EXPECT_EQ(folder.GetNodeToOpen(false), folder);
}

} // namespace

namespace {

using nodetest::RecordingObserver;

class QueryAliasObservation : public nodetest::NodeFactoryTest {
protected:
    void TearDown() override {
        Drain();
        TMDQueryAliasNode::Finalize();
        NodeFactoryTest::TearDown();
    }
    static bool Any(const std::vector<std::string>& calls, const std::string& part) {
        for (const std::string& call : calls)
            if (call.find(part) != std::string::npos) return true;
        return false;
    }
};

// Observing a search configures its query and fetches its hits; the last observer leaving closes
// it, except for a built-in search. Renaming the tag of a tag search stops its query and tells the
// search's observers of the new name.
TEST_F(QueryAliasObservation, ObserversKeepTheQueryAndATagRenameStopsIt) {
    const TRENode tag = VirtualNode("Alpha");
    const TRENode search = TMDQueryAliasNode::QueryNodeForTag(tag, false, TString());
    TMDQueryAliasNode* query = TMDQueryAliasNode::ForNode(search);
    ASSERT_NE(query, nullptr);
    fLabels.Set(search, "search");
    auto observer = MakeShared<RecordingObserver>(fLabels);
    ASSERT_EQ(observer->StartObservingNode(search, 3), kNodeNoErr);
    EXPECT_TRUE(query->HitsContainer());
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            Drain();
            return query->OpenSyncCompleted();
        },
        60));

    ASSERT_EQ(NodeSetPropertyAsKFString(tag.GetNodeRef(), kNodePropertyName, QOSTR("Beta"), nullptr, 0),
              kNodeNoErr);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            Drain();
            return Any(observer->Calls(), "'pnam'");
        },
        30));
    KFTypeRef running = nullptr;
    EXPECT_NE(NodeCopyMDQueryRef(search.GetNodeRef(), &running), kNodeNoErr) << "the query still runs";

    observer->StopObservingNode(search, 3);
    Drain();
    EXPECT_FALSE(query->HitsContainer());

    // A built-in search keeps its hits without observers.
    const TRENode recents = TMDQueryAliasNode::QueryForLibrary(TRENodeFactory::RecentsSearch(), true);
    TMDQueryAliasNode* builtIn = TMDQueryAliasNode::ForNode(recents);
    ASSERT_NE(builtIn, nullptr);
    auto watcher = MakeShared<RecordingObserver>(fLabels);
    ASSERT_EQ(watcher->StartObservingNode(recents, 3), kNodeNoErr);
    watcher->StopObservingNode(recents, 3);
    Drain();
    EXPECT_TRUE(builtIn->HitsContainer());
}

} // namespace

// -- View styles ---------------------------------------------------------------------------------

namespace {

// The per-name store of tag windows, as the browser's seam keeps it.
std::map<std::string, TViewStyle>& TagStyles() {
    static std::map<std::string, TViewStyle> styles;
    return styles;
}

} // namespace

// Each kind of search keeps its view style in its own preferences: the Recents search in 95, 212
// and 213, a tag search per tag name, any other search in 94, 185 and 186.
TEST_F(QueryAliasNodeTest, ViewStylesLiveInTheSearchesPreferences) {
    TMDQueryAliasNode::ViewSettingsSeams seams;
    seams.viewStyleForName = [](KFStringRef name) {
        const auto found = TagStyles().find(Str(name));
        return found == TagStyles().end() ? TViewStyle('none') : found->second;
    };
    seams.setViewStyleForName = [](TViewStyle style, KFStringRef name) { TagStyles()[Str(name)] = style; };
    TMDQueryAliasNode::SetViewSettingsSeams(seams);
    TagStyles().clear();
    const std::vector<int> ids{94, 95, 185, 186, 212, 213};
    for (int id : ids) RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(id));

    StFetchAndReleaseNodeForQuery builder;
    TAutoRef<KFDictionaryRef> criteria(Dict({{"RXScope", Int('SCcf').get()}}));
    builder.SetQuerySpec(TString("kMDItemFSName = \"a*\""), criteria.get(), 2, TString(), false);
    builder.SetHereLocation(NodeAt(fDir.dir("Here")));
    const TRENode plainNode = builder.NodeForQueryAlias();
    const TRENode recentsNode = TMDQueryAliasNode::QueryForLibrary(TRENodeFactory::RecentsSearch(), true);
    const TRENode blue = VirtualNode("Blue");
    const TRENode tagNode = TMDQueryAliasNode::QueryNodeForTag(blue, false, TString());
    TMDQueryAliasNode* plain = TMDQueryAliasNode::ForNode(plainNode);
    TMDQueryAliasNode* recents = TMDQueryAliasNode::ForNode(recentsNode);
    TMDQueryAliasNode* tag = TMDQueryAliasNode::ForNode(tagNode);
    ASSERT_TRUE(plain && recents && tag);

    struct Case {
        const char* what;
        TMDQueryAliasNode* node;
        int switchID, styleID, versionID; // 0: kept elsewhere
    } cases[] = {
        {"plain", plain, 94, 185, 186},
        {"recents", recents, 95, 212, 213},
        {"tag", tag, 94, 0, 186},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.node->BrowseWithCustomViewStyle()) << "on by default";
        EXPECT_FALSE(c.node->SetBrowseWithCustomViewStyle(true)) << "unchanged";
        EXPECT_TRUE(c.node->SetBrowseWithCustomViewStyle(false));
        EXPECT_FALSE(RV_TUserDefaults::boolForRegID(UDefaults::RegistryID(c.switchID)));
        EXPECT_TRUE(c.node->RemoveBrowseWithCustomViewStyle());
        EXPECT_FALSE(c.node->RemoveBrowseWithCustomViewStyle()) << "nothing left to remove";
        EXPECT_TRUE(c.node->BrowseWithCustomViewStyle());

        EXPECT_TRUE(c.node->SetSavedViewStyle('clmv'));
        EXPECT_FALSE(c.node->SetSavedViewStyle('clmv'));
        EXPECT_EQ(c.node->SavedViewStyle(), TViewStyle('clmv'));
        if (c.styleID)
            EXPECT_EQ(FourCharCodeToViewStyle(RV_TUserDefaults::fourCharCodeForRegID(UDefaults::RegistryID(c.styleID))),
                      TViewStyle('clmv'));
        else
            EXPECT_EQ(TagStyles()["Blue"], TViewStyle('clmv')) << "kept under the tag's name";

        EXPECT_TRUE(c.node->SetSavedViewStyleVersion(3));
        EXPECT_FALSE(c.node->SetSavedViewStyleVersion(3));
        EXPECT_EQ(c.node->SavedViewStyleVersion(), 3);
        EXPECT_EQ(RV_TUserDefaults::fourCharCodeForRegID(UDefaults::RegistryID(c.versionID)), 3u);

        // The others' styles are untouched: reset before the next case.
        for (int id : ids) RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(id));
    }
    // Only the plain search wrote 185; the Recents search's style never lands there.
    recents->SetSavedViewStyle('Nlsv');
    EXPECT_EQ(FourCharCodeToViewStyle(RV_TUserDefaults::fourCharCodeForRegID(UDefaults::RegistryID(185))),
              TViewStyle('icnv'));
    EXPECT_EQ(plain->DefaultViewStyle(), TViewStyle('icnv'));
    EXPECT_EQ(recents->SavedViewStyle(), TViewStyle('Nlsv'));
    for (int id : ids) RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(id));
    TMDQueryAliasNode::SetViewSettingsSeams({});
}

// -- A search of a shared place ------------------------------------------------------------------

namespace {

// A shared-network place over a folder: a virtual node that answers as the shared network.
class TSharedPlaceNode : public TVirtualNode {
public:
    std::pair<TRENode, TCustomNode*> CreateChild(const TRENode& child) const override { return {child, nullptr}; }
    VolumeAttributes VirtualVolumeIs(VolumeAttributes) const override { return 0; }
    NodeKindFlags NodeIs(NodeKindFlags mask) const override {
        return (TVirtualNode::NodeIs(mask) | kNodeIsSharedNetwork) & mask;
    }

protected:
    explicit TSharedPlaceNode(const TRENode& node) : TVirtualNode(node) {}
};

} // namespace

// Searching the current folder inside the shared network lists the place's own matching children
// through a hits container over the virtual node; the library's query is not followed.
TEST_F(QueryAliasObservation, ACurrentFolderSearchOfTheSharedNetworkListsThePlacesChildren) {
    InstallSearchSeams();
    rovantest::TempDir dirs;
    const fs::path dir = dirs.dir("Network");
    auto [place, placeNode] = TCustomNode::MakeInstance<TSharedPlaceNode>(NodeAt(dir));
    ASSERT_TRUE(placeNode);
    ASSERT_TRUE(place.IsSharedNetwork());
    StFetchAndReleaseNodeForQuery builder;
    TAutoRef<KFDictionaryRef> criteria(Dict({{"RXScope", Int('SCcf').get()}}));
    builder.SetQuerySpec(TString("kMDItemFSName = \"a*\""), criteria.get(), 2, TString(), false);
    builder.SetHereLocation(place);
    const TRENode node = builder.NodeForQueryAlias();
    TMDQueryAliasNode* query = TMDQueryAliasNode::ForNode(node);
    ASSERT_NE(query, nullptr);
    fLabels.Set(node, "search");
    auto observer = MakeShared<nodetest::RecordingObserver>(fLabels);
    ASSERT_EQ(observer->StartObservingNode(node, 3), kNodeNoErr);
    const TRENode hits = query->HitsContainer();
    ASSERT_TRUE(hits);
    EXPECT_NE(TCustomNode::FindWithType<TVirtualNodeHitsContainer>(hits), nullptr)
        << "the hits come from the place itself";
    EXPECT_EQ(query->Scope(), TMDQueryAliasNode::SearchScope('SCcf'));
    observer->StopObservingNode(node, 3);
    rovantest::DrainMainRunLoop();
    TMDQueryAliasNode::SetSearchSeams({});
}
