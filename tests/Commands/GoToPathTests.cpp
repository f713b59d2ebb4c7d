// Go to Folder's path resolution and completion candidates on real folders: the node chain of
// absolute, home and relative paths, the tolerant match of whole names (display names, case,
// Unicode forms, ambiguity, folders only in the middle), the children handed back for a missing
// last component, and the candidates made of them (names that clash, filtering, order).
#include "Commands/RV_TGoToAutoCompletionController.h"
#include "Commands/TCompletionNodeAndNames.h"
#include "Commands/TSmartGoto.h"
#include "Nodes/TRENodeFactory.h"
#include "Shared/RV_TUserDefaults.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"

#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nodetest::NodeAt;

namespace {

// Café and Résumé, precomposed and decomposed.
const char* const kCafeNFC = "Caf\xC3\xA9";
const char* const kCafeNFD = "Cafe\xCC\x81";
const char* const kResumeNFC = "R\xC3\xA9sum\xC3\xA9";
const char* const kResumeNFD = "Re\xCC\x81sume\xCC\x81";

std::set<std::string> RawNames(const TRENodeVector& nodes) {
    std::set<std::string> names;
    for (const TRENode& node : nodes)
        names.insert(node.RawName().c_str());
    return names;
}

std::vector<std::string> Names(const std::vector<TCompletionNodeAndNames>& entries) {
    std::vector<std::string> names;
    for (const TCompletionNodeAndNames& entry : entries)
        names.push_back(entry.fName.c_str());
    return names;
}

class GoToPath : public nodetest::NodeFactoryTest {
protected:
    void SetUp() override {
        NodeFactoryTest::SetUp();
        InitializeStrings();
    }
    void TearDown() override {
        FinalizeStrings();
        NodeFactoryTest::TearDown();
    }
    TRENode Node(const char* rel) const { return NodeAt(fDir / rel); }
    TRENode Root() const { return NodeAt(fDir.path()); }

    rovantest::TempDir fDir{"rovan-goto"};
    TSmartGoto fGoto;
};

// The chain and the candidates of typed paths, relative to a folder that stands for a home.
TEST_F(GoToPath, NodeChainsAndCandidatesOfTypedPaths) {
    fDir.tree({"Documents/", "Documents/a.txt", "Documents/.hidden", "Documents/sub/", "Users/", "Foo/",
               "foo/", "Data", "My  Folder/", "My  Folder/inner/"});
    fDir.dir(kCafeNFD);
    fDir.dir(kResumeNFC);
    const TRENode root = Root();
    const std::set<std::string> rootChildren = {"Documents", "Users",      "Foo",    "foo",
                                                "Data",      "My  Folder", kCafeNFD, kResumeNFC};
    struct Case {
        const char* typed;
        std::vector<const char*> chain; // below the root; the root itself first unless `empty`
        std::set<std::string> candidates;
        bool empty = false;
    };
    const Case cases[] = {
        {" \t ", {}, {}, true},
        {"Documents/Notes", {"Documents"}, {"a.txt", ".hidden", "sub"}}, // invisible children too
        {"Nothere/Notes", {}, {}},                                       // only a missing last one
        {"Userz", {}, rootChildren},                                     // whole names, no prefix
        {"users", {"Users"}, {}},                                        // the loose step
        {"users/", {"Users"}, {}},
        {"FOO", {}, rootChildren},                                        // two loose matches are no match
        {"FOO/x", {}, {}},                                                // nor in the middle
        {"data", {"Data"}, {}},                                           // a last component may be a file
        {"data/x", {}, {}},                                               // a middle one only a folder
        {kCafeNFC, {kCafeNFD}, {}},                                       // typed composed, named decomposed
        {kResumeNFD, {kResumeNFC}, {}},                                   // and the reverse
        {"  My  Folder/inner  ", {"My  Folder", "My  Folder/inner"}, {}}, // trimmed only at the ends
        {"my  folder/INNER", {"My  Folder", "My  Folder/inner"}, {}},
        {"Documents/sub/", {"Documents", "Documents/sub"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TRENodeVector candidates = {root};
        const TRENodeVector chain = fGoto.NodesInPath(root, c.typed, candidates);
        TRENodeVector expected;
        if (!c.empty) expected.push_back(root);
        for (const char* rel : c.chain)
            expected.push_back(Node(rel));
        EXPECT_EQ(chain, expected);
        EXPECT_EQ(RawNames(candidates), c.candidates);
    }
}

TEST_F(GoToPath, RootHomeAndUnknownUsers) {
    TRENodeVector candidates;
    EXPECT_EQ(fGoto.NodesInPath(Root(), "/", candidates), TRENodeVector({TRENodeFactory::StartupDisk()}));
    EXPECT_TRUE(candidates.empty());
    EXPECT_EQ(fGoto.NodesInPath(Root(), "~", candidates), TRENodeVector({TRENodeFactory::Home()}));
    EXPECT_TRUE(candidates.empty());
    EXPECT_TRUE(fGoto.NodesInPath(Root(), "~nosuchuser-rovan/x", candidates).empty());
    EXPECT_TRUE(fGoto.NodesInPath(Root(), "~nosuchuser-rovan", candidates).empty());
    EXPECT_TRUE(candidates.empty());

    // An absolute path runs from the startup disk through every folder to the one typed.
    fDir.dir("Deep/er");
    const TRENodeVector chain = fGoto.NodesInPath(TRENode(), (fDir.path() / "Deep/er").c_str(), candidates);
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ(chain.front(), TRENodeFactory::StartupDisk());
    EXPECT_EQ(chain.back(), Node("Deep/er"));
    size_t depth = 0;
    for (const fs::path& part : fDir.path() / "Deep/er")
        depth += part != "/";
    EXPECT_EQ(chain.size(), depth + 1);
    for (size_t i = 1; i < chain.size(); ++i)
        EXPECT_EQ(chain[i].GetParent(), chain[i - 1]) << i;

    // A home path in a folder of the home.
    const fs::path home = std::getenv("HOME");
    fs::create_directories(home / "Projects/rovan");
    EXPECT_EQ(
        fGoto.NodesInPath(Root(), "~/projects/rovan", candidates),
        TRENodeVector({TRENodeFactory::Home(), NodeAt(home / "Projects"), NodeAt(home / "Projects/rovan")}));
}

// A display name that leaves the extension out (a saved search's) is found by either name; the
// display name first.
TEST_F(GoToPath, DisplayNamesAndFileNamesBothFindAChild) {
    fDir.file("Notes.cannedSearch");
    const TRENode root = Root();
    ASSERT_EQ(Node("Notes.cannedSearch").Name(), "Notes");
    TRENodeVector candidates;
    for (const char* typed : {"Notes", "notes", "Notes.cannedSearch", "NOTES.CANNEDSEARCH"}) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(fGoto.NodesInPath(root, typed, candidates),
                  TRENodeVector({root, Node("Notes.cannedSearch")}));
    }
    // By one kind of name only, and by prefix when asked.
    TRENodeVector children;
    EXPECT_FALSE(fGoto.FindChild(root, "Notes", children, 0, 2, false, false, true, false));
    EXPECT_EQ(children.size(), 1u);
    EXPECT_EQ(fGoto.FindChild(root, "Notes", children, 1, 2, false, false, true, false),
              Node("Notes.cannedSearch"));
    EXPECT_EQ(fGoto.FindChild(root, "Not", children, 2, 2, true, false, true, false),
              Node("Notes.cannedSearch"));
    EXPECT_FALSE(fGoto.FindChild(root, "notes", children, 2, 1, false, false, true, false)); // case-sensitive
    EXPECT_FALSE(fGoto.FindChild(TRENode(), "Notes", children, 2, 2, false, false, true, false));
    EXPECT_FALSE(fGoto.FindChild(root, "", children, 2, 2, false, false, true, false));
    EXPECT_FALSE(fGoto.FindChild(Node("Notes.cannedSearch"), "x", children, 2, 2, false, false, true, false));
}

// A display name two children show is no match, and the file names decide: a child whose file
// name is its display name is then found by it, in any case.
TEST_F(GoToPath, ADisplayNameTwoChildrenShowIsFoundByItsFileName) {
    fDir.tree({"Memo", "Memo.cannedSearch", "Plan/", "plan.cannedSearch"});
    const TRENode root = Root();
    TRENodeVector candidates;
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"Memo", "Memo"}, {"memo", "Memo"}, {"MEMO", "Memo"}, {"Memo.cannedSearch", "Memo.cannedSearch"},
        {"Plan", "Plan"}, {"plan", "Plan"}, {"PLAN", "Plan"}, {"plan.cannedsearch", "plan.cannedSearch"}};
    for (const auto& [typed, found] : cases) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(fGoto.NodesInPath(root, typed, candidates), TRENodeVector({root, Node(found)}));
    }
    TRENodeVector children;
    EXPECT_FALSE(fGoto.FindChild(root, "Memo", children, 1, 2, false, false, true, false));
    EXPECT_EQ(fGoto.FindChild(root, "Memo", children, 0, 2, false, false, true, false), Node("Memo"));
}

// Two matches make a search ambiguous unless the first one wins; invisible children are listed
// only when asked for.
TEST_F(GoToPath, AmbiguityAndInvisibleChildren) {
    fDir.tree({"Foo/", "foo/", ".secret/"});
    const TRENode root = Root();
    TRENodeVector children;
    EXPECT_FALSE(fGoto.FindChild(root, "FOO", children, 2, 2, false, false, true, false));
    const TRENode first = fGoto.FindChild(root, "FOO", children, 2, 2, false, false, true, true);
    EXPECT_TRUE(first == Node("Foo") || first == Node("foo"));
    // An exact match wins over a loose one only when it comes first and the first match wins.
    EXPECT_EQ(fGoto.FindChildCommon(children, "Foo", true, 1, false, false, false), Node("Foo"));
    EXPECT_FALSE(fGoto.FindChildCommon(children, "Foo", true, 2, false, false, false));

    const bool showAll = RV_TUserDefaults::showAllFiles();
    RV_TUserDefaults::setShowAllFiles(false);
    EXPECT_EQ(fGoto.FindChild(root, ".SECRET", children, 2, 2, false, false, true, false), Node(".secret"));
    EXPECT_EQ(children.size(), 3u);
    EXPECT_FALSE(fGoto.FindChild(root, ".SECRET", children, 2, 2, false, false, false, false));
    EXPECT_EQ(RawNames(children), std::set<std::string>({"Foo", "foo"}));
    RV_TUserDefaults::setShowAllFiles(showAll);
}

// A start node that is not met on the way up from the full path gives no chain: here a folder
// deleted after its node was made.
TEST_F(GoToPath, AStartNodeNeverMetGivesAnEmptyChain) {
    fDir.dir("gone");
    const TRENode gone = Node("gone");
    ASSERT_TRUE(gone);
    fs::remove(fDir / "gone");
    TRENodeVector candidates;
    EXPECT_TRUE(fGoto.NodesInPath(gone, "x/y", candidates).empty());
    EXPECT_TRUE(candidates.empty());
}

// -- Candidates ---------------------------------------------------------------------------------

class GoToCandidates : public GoToPath {
protected:
    // The candidates of the folder `rel` filtered by `word`, as the controller makes them: of the
    // names the name match read, which give what the children's own names give.
    std::vector<TCompletionNodeAndNames> Candidates(const char* rel, const char* word) {
        TRENodeVector children;
        TSmartGoto::TChildNames names;
        const TRENode folder = rel[0] ? Node(rel) : Root();
        fGoto.NodesInPath(folder, "\x01nothing", children, names);
        EXPECT_EQ(names.fileNames.size(), children.size());
        const std::vector<TCompletionNodeAndNames> read =
            RV_TGoToAutoCompletionController::_filterCompletionNodesAndNames_withPartialWord(
                MakeCompletionNodesAndNames(children), word);
        std::vector<TCompletionNodeAndNames> made =
            RV_TGoToAutoCompletionController::_filterCompletionNodesAndNames_withPartialWord(
                MakeCompletionNodesAndNames(children, names), word, &names.fileNames);
        EXPECT_EQ(Names(made), Names(read));
        for (size_t i = 0; i < std::min(made.size(), read.size()); ++i) {
            EXPECT_EQ(made[i].fNode, read[i].fNode);
            EXPECT_EQ(made[i].fDecomposedName, read[i].fDecomposedName);
        }
        return made;
    }
};

TEST_F(GoToCandidates, NamesThatClashGoByTheirFileNames) {
    // Saved searches show their names without the extension.
    fDir.tree({"clash/Report/", "clash/Report.cannedSearch", "clash/Notes.cannedSearch", "three/Memo/",
               "three/Memo.cannedSearch", "three/Memo.CANNEDSEARCH"});
    EXPECT_EQ(Names(Candidates("clash", "")),
              (std::vector<std::string>{"Notes", "Report", "Report.cannedSearch"}));
    EXPECT_EQ(Names(Candidates("three", "")),
              (std::vector<std::string>{"Memo", "Memo.cannedSearch", "Memo.CANNEDSEARCH"}));
    // A precomposed and a decomposed name show alike: both go by their own bytes.
    fDir.dir(std::string("forms/") + kCafeNFC);
    fDir.dir(std::string("forms/") + kCafeNFD);
    const std::vector<TCompletionNodeAndNames> forms = Candidates("forms", "");
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_NE(forms[0].fName, forms[1].fName);
    EXPECT_EQ(forms[0].fDecomposedName, forms[1].fDecomposedName);
    // Each keeps its own node and a decomposed key of the name it goes by.
    for (const TCompletionNodeAndNames& entry : Candidates("three", "")) {
        EXPECT_EQ(entry.fName, entry.fNode.RawName());
        EXPECT_EQ(entry.fDecomposedName, entry.fName.AsDecomposedUnicode());
    }
}

TEST_F(GoToCandidates, TheWordMatchesNameBeginningsWithoutCaseInNameOrder) {
    fDir.tree({"Documents/", "DOCS/", "Adoc", "doc.txt", "File 10", "File 9", "File 1", ".docrc"});
    fDir.dir(kCafeNFD);
    EXPECT_EQ(Names(Candidates("", "doc")), (std::vector<std::string>{"doc.txt", "DOCS", "Documents"}));
    EXPECT_EQ(Names(Candidates("", "File")), (std::vector<std::string>{"File 1", "File 9", "File 10"}));
    EXPECT_EQ(Names(Candidates("", ".")), (std::vector<std::string>{".docrc"}));
    EXPECT_EQ(Names(Candidates("", kCafeNFC)), (std::vector<std::string>{kCafeNFD}));
    EXPECT_TRUE(Candidates("", "zzz").empty());
    EXPECT_EQ(Candidates("", "").size(), 9u);
}

// Root can browse any folder: the permission test runs as another user, in a child that has made
// no node yet, under the C.UTF-8 locale.
void PermissionsInChild() {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
    setenv("LC_ALL", "C.UTF-8", 1);
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault("en_US_POSIX", &status);
    char dir[] = "/tmp/rovan-goto-perm-XXXXXX";
    if (!mkdtemp(dir)) _exit(77);
    const fs::path folder(dir);
    mkdir((folder / "locked").c_str(), 0000);
    mkdir((folder / "lockedopen").c_str(), 0700);
    if (FILE* f = fopen((folder / "lockfile").c_str(), "w")) fclose(f);
    chmod((folder / "lockfile").c_str(), 0000);
    for (const char* name : {"File 10", "File 9", "DOCS", "Documents"})
        if (FILE* f = fopen((folder / name).c_str(), "w")) fclose(f);
    int failures = 0;
    {
        QOAutoreleasePool pool;
        InitializeStrings();
        TRENodeFactory::Initialize();
        TSmartGoto smartGoto;
        TRENodeVector children;
        smartGoto.NodesInPath(NodeAt(folder), "\x01nothing", children);
        std::vector<std::string> names;
        for (const TCompletionNodeAndNames& entry :
             RV_TGoToAutoCompletionController::_filterCompletionNodesAndNames_withPartialWord(
                 MakeCompletionNodesAndNames(children), "lock"))
            names.push_back(entry.fName.c_str());
        if (names != std::vector<std::string>{"lockedopen", "lockfile"}) {
            ++failures;
            std::fprintf(stderr, "unreadable folder: offered");
            for (const std::string& n : names)
                std::fprintf(stderr, " '%s'", n.c_str());
            std::fprintf(stderr, "\n");
        }
        // Case ignored and digits by value in this locale too.
        names.clear();
        for (const char* word : {"doc", "file"})
            for (const TCompletionNodeAndNames& entry :
                 RV_TGoToAutoCompletionController::_filterCompletionNodesAndNames_withPartialWord(
                     MakeCompletionNodesAndNames(children), word))
                names.push_back(entry.fName.c_str());
        if (names != std::vector<std::string>{"DOCS", "Documents", "File 9", "File 10"}) {
            ++failures;
            std::fprintf(stderr, "C.UTF-8: offered");
            for (const std::string& n : names)
                std::fprintf(stderr, " '%s'", n.c_str());
            std::fprintf(stderr, "\n");
        }
        // A folder that cannot be browsed is matched by no middle component.
        TRENodeVector candidates;
        if (smartGoto.NodesInPath(NodeAt(folder), "LOCKED/x", candidates).size() != 1 ||
            smartGoto.NodesInPath(NodeAt(folder), "LOCKEDOPEN/x", candidates).size() != 2) {
            ++failures;
            std::fprintf(stderr, "unreadable folder: matched in the middle\n");
        }
        TRENodeFactory::AboutToTearDown();
        TRENodeFactory::Finalize();
        FinalizeStrings();
    }
    chmod((folder / "locked").c_str(), 0700);
    fs::remove_all(folder);
    _exit(failures == 0 ? 0 : 1);
}

TEST(GoToCandidatesChild, AFolderThatCannotBeReadIsNotOfferedAFileIsUnderTheCLocale) {
    const int status = rovantest::RunInChildWithNodeEvents(PermissionsInChild);
    if (status == 77) GTEST_SKIP() << "no user to drop to";
    EXPECT_EQ(status, 0);
}

} // namespace
