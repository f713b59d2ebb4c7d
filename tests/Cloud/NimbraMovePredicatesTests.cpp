// The cloud predicates a move asks: the top folder of a share, eviction, the shared sub-item checks,
// the library's move capability and the document type words. Without the cloud documents library
// they answer as for items outside the cloud; the flags of virtual nodes and the test hooks give
// the other states.
#include "Cloud/NimbraDrivePredicates.h"
#include "Cloud/NimbraLibraryMoves.h"
#include "Cloud/NimbraSharing.h"
#include "Nodes/NodeTestSupport.h"
#include "Nodes/TRENodeIdentifier.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/Object/KFCollections.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TRENode ChildNode(const TRENode& parent, const char* name, NodeKindFlags flags = 0) {
    NodeRef made = nullptr;
    NodeCreateNewVirtualNode(parent.GetNodeRef(), name, flags, 0, &made);
    return TRENode(made, false);
}

void PutCloudFlags(const TRENode& node, int64_t flags) {
    ASSERT_EQ(ns::WriteProperty(node.GetNodeRef(), kNodePropertyCloudFlags, ns::Value::Int(flags), nullptr),
              kNodeNoErr);
}

void PutTopOfShare(const TRENode& node) {
    ASSERT_EQ(
        ns::WriteProperty(node.GetNodeRef(), kNodePropertyTopLevelShared, ns::Value::Bool(true), nullptr),
        kNodeNoErr);
}

class NimbraMovePredicates : public ::testing::Test {
protected:
    void TearDown() override { SetInNimbraDriveForTesting(nullptr); }
    nodetest::CustomNodeReleases fReleases;
};

TEST_F(NimbraMovePredicates, WithoutTheCloudLibraryEveryItemAnswersAsOutsideTheCloud) {
    QOAutoreleasePool pool;
    rovantest::TempDir dir("cloud-move");
    const TRENode file = nodetest::NodeAt(dir.file("a.txt"));
    const TRENode folder = nodetest::NodeAt(dir.dir("b"));
    const char* names[] = {"file", "folder", "nil"};
    int i = 0;
    for (const TRENode& node : {file, folder, TRENode()}) {
        SCOPED_TRACE(names[i++]);
        EXPECT_FALSE(TopLevelSharedFolderForNode(node));
        EXPECT_FALSE(CanBeEvictedFromNimbra(node));
        const TSharedSubitemCheck check = NodeContainsSharedItems(node);
        EXPECT_EQ(check.node, node);
        EXPECT_FALSE(check.containsShared);
        EXPECT_FALSE(check.failedURLs);
        EXPECT_FALSE(NodeContainsSharedByMeItems(node, nullptr));
        EXPECT_FALSE(OriginalCloudContainerForNode(node));
        // The library answers no capability, which counts as movable.
        EXPECT_TRUE(VTCanMoveNodeToNode(node, folder));
    }
    const TQORef<QOURL> fileURL = file.URL(), folderURL = folder.URL();
    EXPECT_EQ(VTCanMoveURLToURL(fileURL.get(), folderURL.get()), 1);

    // Explicit URLs are looked up through their physical copies, which nothing has here; an empty
    // array answers at once.
    TAutoRef<KFMutableArrayRef> urls(KFArrayCreateMutable(1));
    EXPECT_FALSE(NodeContainsSharedByMeItems(folder, urls.get()));
    KFArrayAppendValue(urls.get(), fileURL.get());
    EXPECT_FALSE(NodeContainsSharedByMeItems(folder, urls.get()));
    EXPECT_FALSE(NodeContainsSharedByMeItems(file, urls.get())); // not a folder
}

TEST_F(NimbraMovePredicates, TheTopOfAShareIsTheNearestFolderMarkedAsItsTop) {
    QOAutoreleasePool pool;
    SetInNimbraDriveForTesting([](const TRENode&) { return true; });
    const TRENode top = nodetest::VirtualNode("shared", kNodeIsContainer);
    const TRENode inner = ChildNode(top, "inner", kNodeIsContainer);
    const TRENode file = ChildNode(inner, "file");
    const TRENode lone = nodetest::VirtualNode("lone file");
    for (const TRENode& n : {top, inner, file, lone})
        PutCloudFlags(n, 0x100);
    PutTopOfShare(top);

    EXPECT_EQ(TopLevelSharedFolderForNode(top), top);   // a shared folder that is its own top
    EXPECT_EQ(TopLevelSharedFolderForNode(inner), top); // walks up from the parent
    EXPECT_EQ(TopLevelSharedFolderForNode(file), top);
    EXPECT_FALSE(TopLevelSharedFolderForNode(lone)); // no ancestor is the top of a share

    // Not shared, or outside the drive with the bits set: in no share.
    PutCloudFlags(file, 0);
    EXPECT_FALSE(TopLevelSharedFolderForNode(file));
    SetInNimbraDriveForTesting(nullptr);
    EXPECT_FALSE(TopLevelSharedFolderForNode(inner));
    EXPECT_FALSE(TopLevelSharedFolderForNode(top));
}

TEST_F(NimbraMovePredicates, TheMoveCapabilityIsJudgedByItsBitsInOrder) {
    struct Case {
        uint16_t capability;
        bool movable;
    };
    const Case cases[] = {
        {0x1, true},          // what an item URL without the question answers
        {0x0, false},         // no bit at all
        {0x4, false},         // a forbidding bit alone
        {0x4 | 0x10, true},   // an allowing bit of the first group wins over it
        {0x200 | 0x8, false}, // the forbidding group is asked before the last group
        {0x100, true},        {0x20, true}, {0x400, true}, {0x800, false}, // in no group
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capability);
        EXPECT_EQ(VTMoveCapabilityAllowsMove(c.capability), c.movable);
    }
    // The nodes' judgement is the URLs' answer, judged so.
    static uint16_t sCapability;
    SetVTCanMoveURLToURLForTesting([](KFURLRef, KFURLRef) { return sCapability; });
    const TRENode item = nodetest::VirtualNode("item"),
                  folder = nodetest::VirtualNode("folder", kNodeIsContainer);
    for (const Case& c : cases) {
        sCapability = c.capability;
        EXPECT_EQ(VTCanMoveNodeToNode(item, folder), c.movable) << c.capability;
    }
    SetVTCanMoveURLToURLForTesting(nullptr);
}

TEST_F(NimbraMovePredicates, TheDocumentTypeWordNamesTheKindAllNodesShare) {
    QOAutoreleasePool pool;
    rovantest::TempDir dir("doc-types");
    const TRENode text = nodetest::NodeAt(dir.file("a.txt")), picture = nodetest::NodeAt(dir.file("b.png"));
    const TRENode sheet = nodetest::NodeAt(dir.file("c.ods")), slides = nodetest::NodeAt(dir.file("d.odp"));
    const TRENode folder = nodetest::NodeAt(dir.dir("e")), folder2 = nodetest::NodeAt(dir.dir("f"));
    const TRENode app = nodetest::NodeAt(dir.file("g.desktop"));
    struct Case {
        const char* what;
        TRENodeVector nodes;
        const char* word;
    };
    const Case cases[] = {
        {"empty", {}, "item"},
        {"documents of any data type", {text, picture}, "document"},
        {"a spreadsheet", {sheet}, "spreadsheet"},
        {"a presentation", {slides}, "presentation"},
        {"a presentation and a spreadsheet", {slides, sheet}, "item"},
        {"two folders", {folder, folder2}, "folder"},
        {"a folder and a document", {folder, text}, "item"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(StandardDocumentTypeString(c.nodes), TString(c.word));
    }
    EXPECT_EQ(CommonTypeOfSharedDocuments({slides, slides}), TString("public.presentation"));
    // An application is of no document kind.
    ASSERT_TRUE(TRENodeIdentifier(app.GetTypeIdentifier(true)).IsApplication());
    EXPECT_EQ(CommonTypeOfSharedDocuments({app}), TString());
    EXPECT_EQ(StandardDocumentTypeString({app}), TString("item"));
}

} // namespace
