// Names, types and labels through the node handle: valid names under each syntax kind, unique
// names in real folders, display names that hide an extension, extensions and type identifiers,
// owner names and colour labels, and what the nil node answers.
#include "NodeTestSupport.h"
#include "Nodes/TRENode.h"
#include "Platform/Types/QOTypeRegistry.h"
#include "Shared/RV_TUserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;
using nodetest::NodeAt;

namespace {

constexpr LocalizationTable kMainTable{32};

TString U16(const std::u16string& units) {
    TString text;
    text.SetFromUniChars(reinterpret_cast<const unsigned short*>(units.data()),
                         static_cast<long>(units.size()));
    return text;
}

std::string Utf8(const TString& text) {
    return text.c_str();
}

NodeNameSyntaxHint Hint(uint32_t maximum, uint32_t kind) {
    NodeNameSyntaxHint hint;
    hint.maximumNameLength = maximum;
    hint.syntaxKind = kind;
    return hint;
}

// -- Valid names -------------------------------------------------------------------------------

TEST(NodeValidNames, CharactersLengthsAndReservedNamesBySyntaxKind) {
    struct Case {
        std::u16string name;
        uint32_t maximum;
        uint32_t kind;
        std::u16string valid;
        bool changed;
    };
    const Case cases[] = {
        {u"a.b.c:d", 255, kNodeSyntaxFAT, u"a-b.c-d", true},             // only the last dot survives
        {u"a b+c=[d];e,f", 255, kNodeSyntaxFAT, u"a-b-c--d--e-f", true}, // FAT's own characters
        {u"a.b.c", 255, kNodeSyntaxNTFS, u"a.b.c", false},
        {u"a<b>c|d?*\"", 255, kNodeSyntaxNTFS, u"a-b-c-d---", true},
        {u"a:b", 255, kNodeSyntaxPOSIX, u"a-b", true},
        {u"a:b", 255, kNodeSyntaxColonSeparated, u"a-b", true},
        {u".", 255, kNodeSyntaxPOSIX, u"-", true},
        {u"..", 255, kNodeSyntaxPOSIX, u"--", true},
        {u"...", 255, kNodeSyntaxPOSIX, u"...", false},
        {u".", 255, kNodeSyntaxNTFS, u".", false}, // only the POSIX kind reserves the dot names
        // A cut that leaves a dot name leaves a valid one instead.
        {u".notes.txt", 1, kNodeSyntaxPOSIX, u"-", true},
        {u"...x", 2, kNodeSyntaxPOSIX, u"--", true},
        // "/" and control characters can never be part of a name, whatever the rules.
        {u"a/b", 255, kNodeSyntaxPOSIX, u"a-b", true},
        {u"a/b", 0, 0, u"a-b", true},
        {u"tab\there\nnul", 255, kNodeSyntaxPOSIX, u"tab-here-nul", true},
        {std::u16string(u"x\0y", 3), 255, kNodeSyntaxPOSIX, u"x-y", true},
        // Lengths: the suffix is kept when it is shorter than the maximum.
        {u"abcdefghijkl.txt", 10, kNodeSyntaxPOSIX, u"abcdef.txt", true},
        {u"abcdefghijkl.txt", 3, kNodeSyntaxPOSIX, u"abc", true},
        {u"abcdefghij", 10, kNodeSyntaxPOSIX, u"abcdefghij", false},
        // A maximum of 0 is a limit that could not be read: no limit.
        {std::u16string(300, u'n'), 0, kNodeSyntaxPOSIX, std::u16string(300, u'n'), false},
        {std::u16string(300, u'n') + u".txt", 0, 0, std::u16string(300, u'n') + u".txt", false},
        // Lengths are in UTF-16 units, and a cut never splits a surrogate pair.
        {u"abc\U0001F600d", 4, kNodeSyntaxPOSIX, u"abc", true},
        {u"ab\U0001F600cd.txt", 7, kNodeSyntaxPOSIX, u"ab.txt", true},
        {u"ab\U0001F600", 4, kNodeSyntaxPOSIX, u"ab\U0001F600", false},
        {u"", 255, kNodeSyntaxPOSIX, u"", false},
    };
    for (const Case& c : cases) {
        TString name = U16(c.name);
        SCOPED_TRACE(Utf8(name));
        EXPECT_EQ(TRENode::MakeValidName(name, Hint(c.maximum, c.kind)), c.changed);
        EXPECT_EQ(Utf8(name), Utf8(U16(c.valid)));
    }
}

TEST(NodeValidNames, AFolderAppliesItsOwnFileSystemsRules) {
    rovantest::TempDir dir;
    const TRENode folder = NodeAt(dir.path());
    const NodeNameSyntaxHint hint = folder.GetNameSyntaxHint();
    EXPECT_GT(hint.maximumNameLength, 0u);
    TString name("a:b/c");
    EXPECT_TRUE(folder.MakeValidName(name));
    if (hint.syntaxKind == kNodeSyntaxPOSIX) {
        EXPECT_EQ(Utf8(name), "a-b-c");
    }
    // The nil node has no rules: all zeros, and only what no name may hold is replaced.
    const NodeNameSyntaxHint none = TRENode().GetNameSyntaxHint();
    EXPECT_EQ(none.maximumNameLength, 0u);
    EXPECT_EQ(none.syntaxKind, 0u);
    TString long300(std::string(300, 'x').c_str());
    EXPECT_FALSE(TRENode().MakeValidName(long300));
    EXPECT_EQ(long300.Length(), 300);
}

// -- Unique names in a folder -------------------------------------------------------------------

TEST(NodeUniqueNames, NumberedAfterTheChildrenOfARealFolder) {
    rovantest::TempDir dir;
    dir.tree({"untitled folder/", "untitled folder 2/", "Report.txt", "a-b"});
    const TRENode folder = NodeAt(dir.path());
    struct Case {
        const char* base;
        const char* unique;
    };
    const Case cases[] = {
        {"fresh", "fresh"},                       // no child of that name: unchanged
        {"untitled folder", "untitled folder 3"}, // numbering goes past every name taken
        {"Report.txt", "Report 2.txt"},           // the number goes before a known extension
        {"a/b", "a-b 2"},                         // made valid first, then unique
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8(folder.CreateUniqueName(kMainTable, QOSTR("N1"), TString(c.base))), c.unique)
            << c.base;
}

TEST(NodeUniqueNames, AliasNames) {
    rovantest::TempDir dir;
    dir.tree({"Photo", "other/", "other/Photo"});
    const TRENode item = NodeAt(dir / "Photo");
    const TRENode parent = NodeAt(dir.path());
    const TRENode other = NodeAt(dir / "other");
    // The alias form is used beside the item, or where its name is taken.
    EXPECT_EQ(Utf8(item.MakeAliasName(parent, true, false)), "Photo alias");
    EXPECT_EQ(Utf8(item.MakeAliasName(other, true, false)), "Photo alias");
    EXPECT_EQ(Utf8(item.MakeAliasName(other, false, false)), "Photo");
    // Unique: numbered after what the destination holds.
    dir.file("Photo alias");
    EXPECT_EQ(Utf8(item.MakeAliasName(parent, true, true)), "Photo alias 2");
    EXPECT_EQ(Utf8(item.MakeAliasName(other, false, true)), "Photo 2");
    EXPECT_EQ(Utf8(item.MakeAliasName(TRENode(), true, true)), "");
}

// -- Display names and extensions ---------------------------------------------------------------

TEST(NodeDisplayNames, HiddenExtensionsAndNameComponents) {
    rovantest::TempDir dir;
    dir.tree({"Recents.cannedSearch", "Report.folian-tef/", "Notes.txt", "archive.tar.gz", "a.b/", "plain"});
    struct Case {
        const char* file;
        const char* name;
        bool forceHidden;
        const char* withoutExtension;
    };
    const Case cases[] = {
        {"Recents.cannedSearch", "Recents", true, "Recents"},
        // A plain folder is not an office-document package: it keeps its full name.
        {"Report.folian-tef", "Report.folian-tef", false, "Report.folian-tef"},
        {"Notes.txt", "Notes.txt", false, "Notes"},
        {"archive.tar.gz", "archive.tar.gz", false, "archive.tar"},
        {"a.b", "a.b", false, "a.b"}, // folders keep their whole name
        {"plain", "plain", false, "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const TRENode node = NodeAt(dir / c.file);
        EXPECT_EQ(Utf8(node.Name()), c.name);
        EXPECT_EQ(Utf8(node.CheapName()), c.name);
        EXPECT_EQ(Utf8(node.RawName()), c.file);
        EXPECT_EQ(Utf8(node.LogicalRawName()), c.file);
        EXPECT_EQ(node.ForceExtensionHidden(), c.forceHidden);
        EXPECT_EQ(Utf8(node.NameWithoutExtension()), c.withoutExtension);
    }
}

TEST(NodeDisplayNames, SearchResultsWithoutADisplayName) {
    struct Case {
        const char* what;
        NodeKindFlags flags;
        QOString* type;
        const char* name;
    };
    const Case cases[] = {
        {"a mail message found by a search", kNodeIsSearchHit, kQOTypeMailMessage, "Mail Message"},
        {"any other search result", kNodeIsSearchHit, kQOTypePlainText, "note.txt"},
        {"an item that is no search result", 0, kQOTypeMailMessage, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TRENode node = nodetest::VirtualNode("note.txt", c.flags);
        ASSERT_EQ(
            NodeSetPropertyAsKFString(node.GetNodeRef(), kNodePropertyDisplayName, QOSTR(""), nullptr, 0), 0);
        ASSERT_EQ(
            NodeSetPropertyAsKFString(node.GetNodeRef(), kNodePropertyTypeIdentifier, c.type, nullptr, 0), 0);
        EXPECT_EQ(Utf8(node.Name()), c.name);
    }
}

// Many names read at once answer as each node read alone: hidden extensions, search results
// without a display name, a virtual node and the nil node among files.
TEST(NodeDisplayNames, ManyReadAtOnceAnswerAsEachAlone) {
    rovantest::TempDir dir;
    dir.tree({"Recents.cannedSearch", "Report.folian-tef/", "Notes.txt", "plain"});
    std::vector<TRENode> held = {NodeAt(dir / "Recents.cannedSearch"), NodeAt(dir / "Report.folian-tef"),
                                 NodeAt(dir / "Notes.txt"), TRENode(), NodeAt(dir / "plain"),
                                 nodetest::VirtualNode("virtual")};
    for (QOString* type : {kQOTypeMailMessage, kQOTypePlainText}) {
        const TRENode hit = nodetest::VirtualNode("note.txt", kNodeIsSearchHit);
        ASSERT_EQ(NodeSetPropertyAsKFString(hit.GetNodeRef(), kNodePropertyDisplayName, QOSTR(""), nullptr, 0), 0);
        ASSERT_EQ(NodeSetPropertyAsKFString(hit.GetNodeRef(), kNodePropertyTypeIdentifier, type, nullptr, 0), 0);
        held.push_back(hit);
    }
    std::vector<const TRENode*> nodes;
    for (const TRENode& node : held)
        nodes.push_back(&node);
    std::vector<TString> names(nodes.size());
    TRENode::CheapNames(nodes.data(), nodes.size(), names.data());
    const std::vector<std::string> expected = {"Recents", "Report.folian-tef", "Notes.txt", "", "plain",
                                               "virtual", "Mail Message", "note.txt"};
    for (size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Utf8(names[i]), expected[i]);
        EXPECT_EQ(Utf8(names[i]), Utf8(nodes[i]->CheapName()));
    }
}

TEST(NodeDisplayNames, TheHiddenExtensionFlagAndDirectionalFormatting) {
    rovantest::TempDir dir;
    dir.file("Notes.txt");
    const TRENode node = NodeAt(dir / "Notes.txt");
    const bool showAll = RV_TUserDefaults::showAllExtensions();
    RV_TUserDefaults::setShowAllExtensions(false);
    EXPECT_FALSE(node.IsExtensionHidden());
    EXPECT_EQ(Utf8(node.NameWithoutDirectionalFormatting()), "Notes.txt");
    ASSERT_EQ(node.SetExtensionHidden(true), kNodeNoErr);
    EXPECT_TRUE(node.IsExtensionHidden());
    EXPECT_EQ(Utf8(node.NameWithoutDirectionalFormatting()), "Notes");
    // With every extension shown the flag is not consulted.
    RV_TUserDefaults::setShowAllExtensions(true);
    EXPECT_EQ(Utf8(node.NameWithoutDirectionalFormatting()), "Notes.txt");
    RV_TUserDefaults::setShowAllExtensions(showAll);
    ASSERT_EQ(node.SetExtensionHidden(false), kNodeNoErr);
    EXPECT_FALSE(node.IsExtensionHidden());
}

TEST(NodeDisplayNames, VisibleExtensionsTypesAndCodes) {
    rovantest::TempDir dir;
    dir.tree({"Notes.txt", "Picture.PNG", "Tool.app/", "mystery.qqqzz", "noextension", "folder/"});
    struct Case {
        const char* file;
        const char* extension;
        OSType type;
    };
    const Case cases[] = {
        {"Notes.txt", ".txt", 0},     {"Picture.PNG", ".PNG", 0},
        {"Tool.app", ".app", 'fldr'}, {"mystery.qqqzz", "", 0}, // an unknown extension is not shown as one
        {"noextension", "", 0},       {"folder", "", 'fldr'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const TRENode node = NodeAt(dir / c.file);
        EXPECT_EQ(Utf8(node.GetExtension()), c.extension);
        EXPECT_EQ(node.GetType(), c.type);
        EXPECT_EQ(node.GetCreator(), 0u);
        EXPECT_EQ(node.GetRovanFlags(), 0u);
    }
    const TRENode notes = NodeAt(dir / "Notes.txt");
    EXPECT_EQ(Utf8(notes.TypeIdentifierFromSuffix()), "public.plain-text");
    EXPECT_EQ(Utf8(notes.GetTypeIdentifier(true)), "public.plain-text");
    EXPECT_EQ(Utf8(notes.GetTypeIdentifier(false)), "public.plain-text");
    EXPECT_GT(notes.GetKindString(true).Length(), 0);
    const TString unknown = NodeAt(dir / "mystery.qqqzz").TypeIdentifierFromSuffix();
    EXPECT_TRUE(unknown.BeginsWith(TString("dyn."))) << Utf8(unknown);
}

TEST(NodeDisplayNames, TheLogFormShowsNoPath) {
    rovantest::TempDir dir;
    dir.file("secret-name.txt");
    const std::string logged = Utf8(NodeAt(dir / "secret-name.txt").SanitizedName());
    EXPECT_EQ(logged.find("secret-name"), std::string::npos) << logged;
    EXPECT_EQ(logged.find(dir.path().string()), std::string::npos) << logged;
    EXPECT_EQ(logged.front(), '\'');
    EXPECT_EQ(logged.back(), '\'');
    EXPECT_EQ(Utf8(TRENode().SanitizedName()), "'nil'");
}

TEST(NodeDisplayNames, TheNilNodeAnswersEmptyAndZero) {
    const TRENode nil;
    for (const TString& text :
         {nil.RawName(), nil.Name(), nil.CheapName(), nil.NameWithoutExtension(),
          nil.NameWithoutDirectionalFormatting(), nil.LogicalRawName(), nil.GetTypeIdentifier(true),
          nil.GetKindString(false), nil.GetExtension(), nil.GetOwnerName(), nil.GetLabelString()})
        EXPECT_EQ(text.Length(), 0);
    EXPECT_EQ(nil.GetType(), 0u);
    EXPECT_EQ(nil.GetCreator(), 0u);
    EXPECT_EQ(nil.GetRovanFlags(), 0u);
    EXPECT_FALSE(nil.ForceExtensionHidden());
    EXPECT_FALSE(nil.IsExtensionHidden());
    EXPECT_EQ(nil.GetLabelIndex(true), 0);
    EXPECT_EQ(nil.GetCachedLabelIndex(), 0);
}

// -- Owners ------------------------------------------------------------------------------------

TEST(NodeOwnerNames, UsersAndGroupsByTheirIds) {
    rovantest::TempDir dir;
    dir.file("mine");
    const TRENode node = NodeAt(dir / "mine");
    const passwd* me = getpwuid(geteuid());
    ASSERT_NE(me, nullptr);
    // The system's own account has a text of its own.
    EXPECT_EQ(Utf8(node.GetOwnerName()), geteuid() == 0 ? std::string("system") : std::string(me->pw_name));
    // The id 0 of a user is named without asking anyone, even for the nil node.
    EXPECT_EQ(Utf8(TRENode().MapUserOrGroupIDToName(0, true)), "system");
    // A group id is named as a group.
    const gid_t groupID = getegid();
    if (const struct group* entry = getgrgid(groupID)) {
        EXPECT_EQ(Utf8(node.MapUserOrGroupIDToName(static_cast<int32_t>(groupID), false)), entry->gr_name);
    }
    if (const struct group* rootGroup = getgrgid(0)) {
        EXPECT_EQ(Utf8(node.MapUserOrGroupIDToName(0, false)), rootGroup->gr_name);
    }
    // An id nobody has, or no node to ask: the text for an unknown owner.
    EXPECT_EQ(Utf8(node.MapUserOrGroupIDToName(0x7FFFFFF0, true)), "unknown");
    EXPECT_EQ(Utf8(TRENode().MapUserOrGroupIDToName(1000, true)), "unknown");
}

// -- Colour labels -----------------------------------------------------------------------------

TEST(NodeLabels, IndexesInAndOutOfRange) {
    rovantest::TempDir dir;
    dir.tree({"three", "nine", "none"});
    const TRENode three = NodeAt(dir / "three");
    ASSERT_EQ(three.SetPropertyAsInt16(kNodePropertyLabel, 3), kNodeNoErr);
    EXPECT_EQ(three.GetLabelIndex(true), 3);
    EXPECT_EQ(three.GetLabelIndex(false), 3);
    EXPECT_EQ(three.GetCachedLabelIndex(), 3);
    const TRENode none = NodeAt(dir / "none");
    EXPECT_EQ(none.GetLabelIndex(true), 0);
    EXPECT_EQ(none.GetLabelString().Length(), 0);
    // A value written by another program outside 0 to 7 reads as no label.
    const fs::path nine = dir / "nine";
    if (setxattr(nine.c_str(), "user.rovan.label", "9", 1, 0) != 0)
        GTEST_SKIP() << "this file system keeps no user attributes";
    const TRENode nineNode = NodeAt(nine);
    EXPECT_EQ(nineNode.GetLabelIndex(true), 0);
    EXPECT_EQ(nineNode.GetCachedLabelIndex(), 0);
}

} // namespace
