// Tags by name and the tag URLs a drag carries, on the node layer's tag list in a temporary data
// folder: what a URL another program put on the pasteboard gives, and which tags it may make.
#include "Nodes/TRENodeFactory.h"
#include "Nodes/TRENodeIterator.h"
#include "Platform/NodeServices/NSSidebarStores.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Tags/TSidebarTags.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace sidebar_tags_by_name_test {

namespace fs = std::filesystem;

// A TString whose string reference is null gives an empty std::string here, so a missing name can
// be compared like an empty one without touching a null pointer.
std::string Utf8Of(const TString& text) {
    KFStringRef ref = text;
    return ref ? ref->utf8() : std::string();
}

// What a drop reads from a pasteboard on which another program put `text` as its URL.
std::string NameDroppedAs(QOObject* value) {
    QOPasteboard* pasteboard = QOPasteboard::generalPasteboard();
    // The type is declared before its value is set, and the pasteboard is the shared general one,
    // so what a call puts there stays until the next call or a clearContents().
    pasteboard->declareTypes_owner(QOArray::arrayWithObjects({QOPasteboardTypeURL}), nullptr);
    pasteboard->setPropertyList_forType(value, QOPasteboardTypeURL);
    const TQORef<QOURL> url = TagURLForSingleTagOnPasteboard(pasteboard);
    if (!url) return "(no tag URL)";
    const TString name = TagNameFromURL(url.get());
    return name.Length() == 0 ? "(refused)" : Utf8Of(name);
}

// Builds the names that sit on either side of the length limit; zero times gives an empty string.
std::string Repeat(const std::string& piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// The long cases show that the limit is 1024 bytes of the decoded UTF-8. 512 times "%C3%A9" is
// 3072 characters of URL but 1024 bytes of name and passes; 513 times is 1026 bytes and is
// refused, though it is just 513 characters. Control characters are refused whether ASCII or not
// (%C2%85 is U+0085), as is %FF, which is not valid UTF-8. A broken escape such as %ZZ already
// fails as a URL.
TEST(TagURLs, WhatAPasteboardURLGivesAsATagName) {
    QOAutoreleasePool pool;
    const std::string s = "x-meridane-rovantag:";
    struct Case {
        std::string url;
        std::string name;
    } cases[] = {
        {s + "Red", "Red"},
        {s + "Work%20Stuff", "Work Stuff"},
        {s + "Caf%C3%A9", "Café"},
        {"X-Meridane-Rovantag:Red", "Red"},
        {s + Repeat("a", 1024), Repeat("a", 1024)},
        {s + Repeat("%C3%A9", 512), Repeat("é", 512)},
        // Refused: nothing of a tag may be made of these.
        {s, "(refused)"},
        {s + "%00", "(refused)"},
        {s + "Red%00Blue", "(refused)"},
        {s + "a%0Ab", "(refused)"},
        {s + "%09", "(refused)"},
        {s + "%7F", "(refused)"},
        {s + "%C2%85", "(refused)"},
        {s + "%FF", "(refused)"},
        {s + Repeat("a", 1025), "(refused)"},
        {s + Repeat("%C3%A9", 513), "(refused)"},
        // No tag URL at all.
        {s + "%ZZ", "(no tag URL)"},
        {"https://example.org/Red", "(no tag URL)"},
        {"file:///tmp/Red", "(no tag URL)"},
        {"Red", "(no tag URL)"},
        {"", "(no tag URL)"},
    };
    // The failure text is cut to 60 characters because the longest URL here runs to 3098.
    for (const Case& c : cases)
        EXPECT_EQ(NameDroppedAs(QOString::stringWithUTF8String(c.url.c_str())), c.name)
            << c.url.substr(0, 60);
    // Two dragged URLs are no single tag.
    EXPECT_EQ(NameDroppedAs(QOArray::arrayWithObjects(
                  {QOSTR("x-meridane-rovantag:Red"), QOSTR("x-meridane-rovantag:Blue")})),
              "(no tag URL)");
    // The two URLs of the check above are still on the pasteboard and would also give no tag URL,
    // so without clearing them the next line would not test an empty one.
    QOPasteboard::generalPasteboard()->clearContents();
    EXPECT_FALSE(TagURLForSingleTagOnPasteboard(QOPasteboard::generalPasteboard())) << "an empty pasteboard";
    EXPECT_FALSE(TagURLForSingleTagOnPasteboard(nullptr));
    EXPECT_EQ(TagNameFromURL(nullptr).Length(), 0);
    EXPECT_EQ(kTagURLScheme->utf8(), "x-meridane-rovantag");
}

// Gives each test its own tag list: the data folder is moved into a temporary one and the list,
// which outlives a single test, is reloaded on both sides of it.
class SidebarTagsByName : public nodetest::NodeFactoryTest {
protected:
    void SetUp() override {
        NodeFactoryTest::SetUp();
        // The environment has to be in place before the reload below, or the list would be read
        // for the folder that was set before.
        fEnv =
            std::make_unique<rovantest::ScopedEnv>(std::initializer_list<std::pair<const char*, std::string>>{
                {"XDG_DATA_HOME", (fHome / "data").string()}, {"LC_ALL", "C.UTF-8"}});
        fs::create_directories(fHome / "data");
        ns::ReloadTagListForTesting(); // a new user: the seven coloured tags
    }
    // The environment is restored before the reload, so the list left for later tests is not the
    // temporary folder's. That folder still exists at this point, since fHome is destroyed with
    // the fixture.
    void TearDown() override {
        QOPasteboard::generalPasteboard()->clearContents();
        fEnv.reset();
        ns::ReloadTagListForTesting();
        NodeFactoryTest::TearDown();
    }
    // Names come in the container's order, which the tests rely on when they check where a new tag
    // was put. The walk ends at the first node that tests false.
    static std::vector<std::string> AllTags() {
        std::vector<std::string> names;
        TRENodeIterator iterator(TRENodeFactory::AllTagsContainer(), 0, 0);
        for (TRENode tag = iterator.UnFilteredFirst(); tag; tag = iterator.UnFilteredNext())
            names.push_back(Utf8Of(tag.Name()));
        return names;
    }
    // A file that does not exist gives an empty string, so comparing before and after also works
    // when the list has not been written yet.
    std::string ListFileBytes() const {
        std::ifstream in(fHome / "data/rovan/sidebar-tags.plist", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // Members are destroyed in reverse order, so the pool goes last, after the environment and the
    // folder.
    QOAutoreleasePool fPool;
    rovantest::TempDir fHome{"rovan-tags-by-name"};
    std::unique_ptr<rovantest::ScopedEnv> fEnv;
};

TEST_F(SidebarTagsByName, FindsByNameAndMakesANewTagAfterTheNamedOne) {
    const std::vector<std::string> seven = {"Red", "Orange", "Yellow", "Green", "Blue", "Purple", "Gray"};
    ASSERT_EQ(AllTags(), seven);
    const TRENode red = SidebarNodeForTagName(TString("Red"));
    ASSERT_TRUE(red);
    EXPECT_EQ(Utf8Of(red.Name()), "Red");
    EXPECT_FALSE(SidebarNodeForTagName(TString("red"))) << "names are compared as given";
    EXPECT_FALSE(SidebarNodeForTagName(TString("Work")));
    EXPECT_FALSE(SidebarNodeForTagName(TString()));

    // An existing tag is found, whatever colour and place are asked.
    EXPECT_EQ(FindOrCreateSidebarNodeForTagName(TString("Blue"), 0, TString("Red")),
              SidebarNodeForTagName(TString("Blue")));
    // Blue was asked for after Red, yet it is neither moved nor doubled.
    EXPECT_EQ(AllTags(), seven);

    const TRENode work = FindOrCreateSidebarNodeForTagName(TString("Work Stuff"), 0, TString("Red"));
    ASSERT_TRUE(work);
    EXPECT_EQ(work, SidebarNodeForTagName(TString("Work Stuff")));
    // Starting from -1 shows that the 0 checked below was really written by the call.
    int16_t label = -1;
    EXPECT_EQ(work.GetPropertyAsInt16('labl', label), 0);
    EXPECT_EQ(label, 0);
    // With an empty name to follow, the tag goes to the end; so does one whose named neighbour
    // does not exist, which is why Lost lands behind Last.
    const TRENode last = FindOrCreateSidebarNodeForTagName(TString("Last"), 0, TString());
    ASSERT_TRUE(last);
    const TRENode lost = FindOrCreateSidebarNodeForTagName(TString("Lost"), 0, TString("No such tag"));
    ASSERT_TRUE(lost);
    EXPECT_EQ(AllTags(), (std::vector<std::string>{"Red", "Work Stuff", "Orange", "Yellow", "Green", "Blue",
                                                   "Purple", "Gray", "Last", "Lost"}));
    // Kept in the list's file for the user's other processes.
    EXPECT_NE(ListFileBytes().find("Work Stuff"), std::string::npos);
}

TEST_F(SidebarTagsByName, ANameATagURLCouldNotGiveMakesNothing) {
    const std::vector<std::string> before = AllTags();
    const std::string bytes = ListFileBytes();
    // The last name is given its length of 3, since without it the string would stop at the NUL
    // and become the valid name "a".
    for (const std::string& name : {std::string(), std::string("a\nb"), std::string("tab\there"),
                                    std::string(1025, 'a'), std::string("a\0b", 3)}) {
        // Widening char by char is right for these names because they are all ASCII; passing the
        // size keeps the embedded NUL.
        const TString text(
            QOString::stringWithCharacters(std::u16string(name.begin(), name.end()).data(), name.size()));
        EXPECT_FALSE(FindOrCreateSidebarNodeForTagName(text, 0, TString("Red"))) << name.size();
    }
    EXPECT_EQ(AllTags(), before);
    // The file is compared as well as the list in memory, so a refused name must not cause a
    // rewrite with other content.
    EXPECT_EQ(ListFileBytes(), bytes);
}

TEST_F(SidebarTagsByName, ADroppedTagURLMakesItsTagAndABadOneNothing) {
    const std::vector<std::string> before = AllTags();
    for (const char* text : {"x-meridane-rovantag:", "x-meridane-rovantag:Bad%0AName",
                             "x-meridane-rovantag:%00", "https://example.org/Red"}) {
        QOPasteboard* pasteboard = QOPasteboard::generalPasteboard();
        pasteboard->declareTypes_owner(QOArray::arrayWithObjects({QOPasteboardTypeURL}), nullptr);
        pasteboard->setPropertyList_forType(QOString::stringWithUTF8String(text), QOPasteboardTypeURL);
        const TQORef<QOURL> url = TagURLForSingleTagOnPasteboard(pasteboard);
        // For the https text the URL is null, and TagNameFromURL turns that into an empty name, so
        // all four texts arrive here as an empty name and are refused by the same rule.
        EXPECT_FALSE(FindOrCreateSidebarNodeForTagName(TagNameFromURL(url.get()), 0, TString("Red"))) << text;
    }
    EXPECT_EQ(AllTags(), before);

    QOPasteboard* pasteboard = QOPasteboard::generalPasteboard();
    pasteboard->declareTypes_owner(QOArray::arrayWithObjects({QOPasteboardTypeURL}), nullptr);
    pasteboard->setPropertyList_forType(QOSTR("x-meridane-rovantag:Caf%C3%A9%20Menu"), QOPasteboardTypeURL);
    const TQORef<QOURL> url = TagURLForSingleTagOnPasteboard(pasteboard);
    // Green is at index 3, so the new tag takes index 4 and Blue moves to 5.
    const TRENode tag = FindOrCreateSidebarNodeForTagName(TagNameFromURL(url.get()), 0, TString("Green"));
    ASSERT_TRUE(tag);
    EXPECT_EQ(Utf8Of(tag.Name()), "Café Menu");
    EXPECT_EQ(AllTags()[4], "Café Menu");
}

} // namespace sidebar_tags_by_name_test
