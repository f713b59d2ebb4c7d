// The drop state: what it reads of a drag (the dragged nodes, the node of each item, the kinds of
// data), and the process-wide caches the states of one drag share.
#include "Operations/TDropOperation.h"
#include "Operations/TNodeOperations.h"
#include "Tags/TSidebarTags.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "tests/Operations/DropTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace drop_state_test {

using droptest::Code;
using droptest::FileItem;
using droptest::Item;
using droptest::TTestDrag;
using nodetest::NodeAt;

class DropState : public nodetest::NodeFactoryTest {
protected:
    void TearDown() override {
        TDropOperation::Finalize();
        NodeFactoryTest::TearDown();
    }
    QOAutoreleasePool fPool;
    rovantest::TempDir fDir;
};

TEST_F(DropState, TheFirstReadableItemSettlesTheKindsOfData) {
    const TRENode file = NodeAt(fDir.file("a.txt", "a"));
    const Item sidebar = {{kRovanSidebarItemPasteboardType, ""}};
    const Item text = {{Code('TEXT'), "hello"}};
    const Item promise = {{QOSTR("com.meridane.pasteboard.promised-file-url"), "file:///tmp/promised"}};
    const Item node = {{Code('node'), droptest::URLText(file)}};
    struct Case {
        const char* what;
        std::vector<Item> items;
        bool sidebar, clipping, promised, nodes;
    };
    const Case cases[] = {
        {"no items", {}, false, false, false, false},
        {"a sidebar item, then a file", {sidebar, FileItem(file)}, true, false, false, false},
        {"a file, then a sidebar item", {FileItem(file), sidebar}, false, false, false, true},
        {"a text", {text}, false, true, false, false},
        {"a promise, then a file", {promise, FileItem(file)}, false, false, true, false},
        {"a node flavour alone", {node}, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTestDrag drag(c.items);
        TDropOperation drop(drag.Sequence(), drag.Info());
        EXPECT_EQ(drop.ContainsAnySidebarItems(), c.sidebar);
        EXPECT_EQ(drop.ContainsAnyClippingFlavors(), c.clipping);
        EXPECT_EQ(drop.ContainsAnyPromiseStrataFlavors(), c.promised);
        EXPECT_EQ(drop.ContainsAnyNodeFlavors(), c.nodes);
        for (int32_t state : {TDropOperation::sHasSideBarItems, TDropOperation::sHasClippingFlavors,
                              TDropOperation::sHasPromiseFlavors, TDropOperation::sHasNodeFlavors})
            EXPECT_TRUE(state == 0 || state == 1) << "settled, never left unknown";
        if (c.items.empty()) {
            EXPECT_TRUE(drop.AllNodes().empty());
        }
    }
}

TEST_F(DropState, StatesOfOneDragShareTheCachesAndANewDragEmptiesThem) {
    const TRENode x = NodeAt(fDir.file("x"));
    const TRENode y = NodeAt(fDir.file("y"));
    const TRENode z = NodeAt(fDir.file("z"));
    TTestDrag first({FileItem(x)});
    TTestDrag second({FileItem(y)});

    TDropOperation a(first.Sequence(), first.Info());
    EXPECT_EQ(a.AllNodes(), TRENodeVector{x});
    // The same drag read again: the nodes come from the caches, not from the pasteboard (which
    // gained an item meanwhile).
    first.Put(2, FileItem(z).front());
    TDropOperation b(first.Sequence(), first.Info());
    EXPECT_EQ(b.AllNodes(), TRENodeVector{x});
    EXPECT_TRUE(b.ContainsNode(x));
    EXPECT_FALSE(b.ContainsNode(z));

    // A state of a new drag empties them, and reads its own drag.
    TDropOperation c(second.Sequence(), second.Info());
    EXPECT_EQ(c.AllNodes(), TRENodeVector{y});
    EXPECT_FALSE(c.ContainsNode(x));
    // The older state finds them stale at its next call and reads its drag again (now with z).
    EXPECT_EQ(a.AllNodes(), (TRENodeVector{x, z}));
    EXPECT_TRUE(a.ContainsNode(z));
    // And the newer one once more.
    EXPECT_EQ(c.AllNodes(), TRENodeVector{y});
    EXPECT_EQ(c.GetNodeAtOneBasedIndex(1), y);
    EXPECT_FALSE(c.GetNodeAtOneBasedIndex(2)) << "no second item";
}

TEST_F(DropState, WhatEachItemNames) {
    const TRENode kept = NodeAt(fDir.file("kept.txt", "k"));
    const TRENode promised = NodeAt(fDir.file("promised.txt", "p"));
    const TRENode tag = FindOrCreateSidebarNodeForTagName(TString("Work Plans"), 2, TString());
    ASSERT_TRUE(tag);
    auto tagItem = [](const char* text) { return Item{{QOPasteboardTypeURL, text}}; };
    TTestDrag drag({
        FileItem(kept),
        {{QOSTR("com.meridane.pasteboard.promised-file-url"), droptest::URLText(promised)}},
        tagItem("x-meridane-rovantag:Work%20Plans"),
        tagItem("x-meridane-rovantag:No%20Such%20Tag"),
        tagItem("https://example.org/kept.txt"),
        FileItem(kept),
    });
    TDropOperation drop(drag.Sequence(), drag.Info());
    // A promise names no dragged node, but its item names the promised file; a tag URL names the
    // tag's node, or none when no tag has that name; a node dragged twice counts once.
    EXPECT_EQ(drop.AllNodes(), (TRENodeVector{kept, tag}));
    const TRENode expected[] = {kept, promised, tag, TRENode(), TRENode(), kept};
    for (unsigned i = 1; i <= 6; ++i)
        EXPECT_EQ(drop.GetNodeAtOneBasedIndex(i), expected[i - 1]) << i;
    EXPECT_EQ(drop.GetNodeFromDragItem(2, false), TRENode()) << "promises not counted";
    EXPECT_EQ(drop.GetNodeFromDragItem(2, true), promised);
    EXPECT_TRUE(drop.ContainsFlavorAtIndex(1, QOPasteboardTypeFileURL));
    EXPECT_TRUE(drop.ContainsFlavorAtIndex(1, 'furl'));
    EXPECT_FALSE(drop.ContainsFlavorAtIndex(2, 'furl'));
    EXPECT_FALSE(drop.ContainsFlavorAtIndex(7, 'furl')) << "no seventh item";
}

TEST_F(DropState, ReplicasCountAsTheNodeTheyReplicateBothWays) {
    static int sData = 0;
    const TRENode original = NodeAt(fDir.file("o"));
    const TRENode other = NodeAt(fDir.file("p"));
    const TRENode replica = original.CreateNewReplica(&sData);
    ASSERT_TRUE(replica);
    ASSERT_EQ(replica.GetOriginalNodeForReplica(), original);
    {
        TTestDrag drag({FileItem(original)});
        TDropOperation drop(drag.Sequence(), drag.Info());
        EXPECT_TRUE(drop.ContainsNode(original));
        EXPECT_TRUE(drop.ContainsNode(replica)) << "the replicated node is dragged";
        EXPECT_FALSE(drop.ContainsNode(other));
    }
    {
        // A replica dragged (as the list's rows are): its cached nodes name the replica.
        TTestDrag drag({});
        TDropOperation drop(drag.Sequence(), drag.Info());
        TDropOperation::sCachedNodes = TRENodeOrderedSet{replica};
        TDropOperation::sCachedNodesByDragIndex = TRENodeVector{replica};
        EXPECT_TRUE(drop.ContainsNode(original)) << "a replica of the node is dragged";
        EXPECT_FALSE(drop.ContainsNode(other));
    }
}

TEST_F(DropState, LegacyFlagsOfADragFromAnotherProcessAreZero) {
    const TRENode file = NodeAt(fDir.file("f"));
    const TRENode folder = NodeAt(fDir.dir("target"));
    Item flagged = FileItem(file);
    flagged.push_back({Code('fntb'), ""});
    flagged.push_back({Code('fdtt'), ""});
    TTestDrag drag({flagged});
    ASSERT_TRUE(Code('fntb') && Code('fdtt'));
    TDropOperation drop(drag.Sequence(), drag.Info());
    EXPECT_EQ(drop.GetDragRefFlags(), 0u);
    EXPECT_FALSE(TDropOperation::sCachedDragRefFlags) << "not cached: asked again next time";
    EXPECT_TRUE(drop.NodeAcceptsDrop(folder)) << "the flags do not refuse it";
}

// The drop state answers an item's address and its location file's name from its drag's
// pasteboard, and the entry layer makes the location file from them.
TEST_F(DropState, AnAddressItemGivesItsURLAndNameAndBecomesALocationFile) {
    const TRENode folder = NodeAt(fDir.dir("target"));
    TTestDrag drag({
        {{Code('url '), "https://example.org/notes"}, {Code('urln'), "Project Notes"}},
        {{Code('TEXT'), "https://example.org/page"}},
        {{Code('TEXT'), "just some words"}},
    });
    TDropOperation drop(drag.Sequence(), drag.Info());
    uint32_t scheme = 0;
    TString url;
    ASSERT_TRUE(drop.AddURLFlavor(1, scheme, url, false));
    EXPECT_EQ(std::string(url.c_str()), "https://example.org/notes");
    EXPECT_EQ(std::string(drop.GetURLFileName(1).c_str()), "Project Notes");
    ASSERT_TRUE(drop.AddURLFlavor(2, scheme, url, true)) << "text that is an address";
    EXPECT_EQ(std::string(url.c_str()), "https://example.org/page");
    EXPECT_FALSE(drop.AddURLFlavor(3, scheme, url, true));

    TRENode made;
    ASSERT_EQ(TNodeOperations::CreateClippingOrURL(folder, drop, 1, made), 0);
    ASSERT_TRUE(made);
    const std::filesystem::path file = fDir.path() / "target" / "Project Notes.desktop";
    ASSERT_TRUE(std::filesystem::exists(file));
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("URL=https://example.org/notes"), std::string::npos) << text;
}

} // namespace drop_state_test
