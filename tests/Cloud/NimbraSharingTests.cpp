// Sharing without a cloud drive: no node is shared, and the share columns show the texts of an
// item that is not shared.
#include "Cloud/NimbraSharing.h"
#include "Nodes/TNimbraNode.h"
#include "Nodes/TRENode.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

// Puts a real file, a real folder and a nil node through the sharing predicates with every
// combination of their two further arguments, then through the list-view texts, which must be the
// same for all three nodes.
TEST(NimbraSharing, NothingIsSharedWithoutACloudDrive) {
    QOAutoreleasePool pool;
    rovantest::TempDir dir("sharing");
    const TRENode nodes[] = {
        TRENode(QOURL::fileURLWithPath(QOString::stringWithUTF8String(dir.file("a").c_str()))),
        TRENode(QOURL::fileURLWithPath(QOString::stringWithUTF8String(dir.dir("b").c_str()))), TRENode()};
    for (const TRENode& node : nodes) {
        EXPECT_FALSE(TNimbraNode::IsAnNimbraDriveNode(node));
        // Three states of the optional times two of fast make six calls per predicate and node.
        // Even an explicit true must not turn an item outside the drive into a shared one.
        for (std::optional<bool> in :
             {std::optional<bool>(), std::optional<bool>(true), std::optional<bool>(false)})
            for (bool fast : {true, false}) {
                EXPECT_FALSE(NodeIsShared(node, fast, in));
                EXPECT_FALSE(NodeIsSharedWithMe(node, fast, in));
                EXPECT_FALSE(NodeIsSharedByMe(node, fast, in));
            }
        EXPECT_EQ(NodeShareOwnerForListView(node), TString("CS197.1"));
        EXPECT_EQ(NodeShareLastEditorForListView(node), TString("N169.45"));
        EXPECT_EQ(NodeShareInvitationStatusForListView(node), TString("Not shared")); // "N169.41"
    }
}
