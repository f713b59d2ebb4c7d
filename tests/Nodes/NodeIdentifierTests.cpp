// The base types of a node's type identifier, against a table of real files.
#include "NodeTestSupport.h"
#include "Nodes/TRENodeIdentifier.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using nodetest::NodeAt;

namespace {

constexpr TBaseIdentifierType kAllBaseTypes[] = {
    kBaseTypeImage,       kBaseTypeAudio,        kBaseTypeMovie,       kBaseTypePDF,    kBaseTypeApplication,
    kBaseTypeSpreadsheet, kBaseTypePresentation, kBaseTypeVolume,      kBaseTypeFolder, kBaseTypeArchive,
    kBaseTypeHTML,        kBaseTypeWebArchive,   kBaseTypeWebDocument, kBaseTypeText,   kBaseTypeFont,
    kBaseTypeAliasFile,   kBaseTypeSymbolicLink, kBaseTypeEmail,
};

std::set<TBaseIdentifierType> BaseTypesOf(const TRENodeIdentifier& identifier) {
    std::set<TBaseIdentifierType> types;
    for (TBaseIdentifierType type : kAllBaseTypes)
        if (identifier.IsType(type)) types.insert(type);
    return types;
}

TEST(NodeIdentifiers, FilesHaveTheBaseTypesOfTheirIdentifiers) {
    rovantest::TempDir dir;
    dir.dir("folder");
    dir.symlink("link", dir / "folder");
    dir.file("target.txt", "t");
    dir.symlink("file-link", dir / "target.txt");
    struct Case {
        const char* name;
        std::set<TBaseIdentifierType> types;
    };
    const Case cases[] = {
        {"picture.png", {kBaseTypeImage}},
        {"folder", {kBaseTypeFolder}},
        {"editor.desktop", {kBaseTypeApplication}},
        {"notes.txt", {kBaseTypeText}},
        {"page.html", {kBaseTypeHTML, kBaseTypeText}},
        {"paper.pdf", {kBaseTypePDF}},
        {"bundle.zip", {kBaseTypeArchive}},
        {"message.eml", {kBaseTypeEmail}},
        {"link", {kBaseTypeFolder}}, // a link to a folder is shown as its folder
        {"file-link", {kBaseTypeSymbolicLink}},
        {"thing.qqqzz", {}}, // nobody knows the extension
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!std::filesystem::exists(std::filesystem::symlink_status(dir / c.name))) dir.file(c.name, "x");
        const TRENode node = NodeAt(dir / c.name);
        ASSERT_TRUE(node);
        const TRENodeIdentifier identifier(node);
        EXPECT_EQ(BaseTypesOf(identifier), c.types) << identifier.Identifier();
        EXPECT_EQ(identifier.IsImage(), c.types.count(kBaseTypeImage) != 0);
        EXPECT_EQ(identifier.IsFolder(), c.types.count(kBaseTypeFolder) != 0);
        EXPECT_EQ(identifier.IsApplication(), c.types.count(kBaseTypeApplication) != 0);
        EXPECT_EQ(TRENodeIdentifier::IsArchive(node), c.types.count(kBaseTypeArchive) != 0);
        EXPECT_EQ(TRENodeIdentifier::IsEmail(node), c.types.count(kBaseTypeEmail) != 0);
    }
}

TEST(NodeIdentifiers, NamedIdentifiersAndMissingOnes) {
    struct Case {
        const char* identifier;
        std::set<TBaseIdentifierType> types;
    };
    const Case cases[] = {
        {"com.meridane.opalis.tabrix.tabrix", {kBaseTypeSpreadsheet}},
        {"com.meridane.opalis.tabrix.tabrix-tef", {kBaseTypeSpreadsheet}},
        {"com.meridane.voyan.bookmark", {kBaseTypeWebDocument}},
        {"com.meridane.voyan.history", {kBaseTypeWebDocument}},
        {"public.font", {kBaseTypeFont}},
        {"com.meridane.mail.message", {kBaseTypeEmail}},
        {"com.microsoft.entourage.virtual.message", {kBaseTypeEmail}},
        {"public.volume", {kBaseTypeVolume, kBaseTypeFolder}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(BaseTypesOf(TRENodeIdentifier(TString(c.identifier))), c.types);
    }
    // No identifier at all: every test is false.
    EXPECT_TRUE(BaseTypesOf(TRENodeIdentifier(TString())).empty());
    EXPECT_TRUE(BaseTypesOf(TRENodeIdentifier(TRENode())).empty());
    EXPECT_FALSE(TRENodeIdentifier::ConformsTo(TRENode(), TString("public.item")));
    rovantest::TempDir dir;
    const TRENode png = NodeAt(dir.file("p.png"));
    EXPECT_TRUE(TRENodeIdentifier::ConformsTo(png, TString("public.data")));
    EXPECT_FALSE(TRENodeIdentifier::ConformsTo(png, TString()));
}

} // namespace
