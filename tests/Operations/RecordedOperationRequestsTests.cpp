// The tag and colour-label operations other than adding a tag: each request is recorded in
// order, and nothing happens to the items.
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Operations/TNodeOperations.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/QOURL.h"
#include "Shared/TRef.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {


// The tag and colour-label requests other than adding a tag: recorded with their arguments, and
// the items keep the tags they had.
TEST(RecordedOperationRequests, TagRequestsAreRecordedAndChangeNoTags) {
    QOAutoreleasePool pool;
    rovantest::TempDir dir("requests");
    const std::string file = dir.file("tagged");
    const TRENode node(QOURL::fileURLWithPath(QOString::stringWithUTF8String(file.c_str())));
    const TRENodeVector nodes{node};
    TNodeOperations::AddTagToNodes(TString("Red"), 6, nodes, nullptr);
    const auto tags = [&] { return node.RovanTags(false).first; };
    ASSERT_EQ(tags(), (std::vector<TString>{TString("Red")}));
    TNodeOperations::ClearRecordedRequests();

    bool completed = false;
    TNodeOperations::RemoveTagFromNodes(TString("Red"), nodes, [&] { completed = true; });
    TNodeOperations::RemoveAllTagsFromNodes(nodes);
    TAutoRef<KFMutableArrayRef> list(KFArrayCreateMutable(1));
    TNodeOperations::SetTagsForNodes(list.get(), nodes);
    TNodeOperations::AddLabel(nodes, 2);
    TNodeOperations::RemoveLabel(nodes, 3);
    TNodeOperations::SetTagLabel(node, TString("Blue"), 4);

    using R = TNodeOperations::RecordedRequest;
    const auto requests = TNodeOperations::RecordedRequests();
    ASSERT_EQ(requests.size(), 6u);
    const struct {
        R::Kind kind;
        const char* tagName;
        uint16_t label;
    } expected[] = {{R::kRemoveTag, "Red", 0}, {R::kRemoveAllTags, "", 0}, {R::kSetTags, "", 0},
                    {R::kAddLabel, "", 2},     {R::kRemoveLabel, "", 3},   {R::kSetTagLabel, "Blue", 4}};
    for (size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(requests[i].kind, expected[i].kind);
        EXPECT_EQ(requests[i].nodes, nodes);
        EXPECT_EQ(requests[i].tagName, TString(expected[i].tagName));
        EXPECT_EQ(requests[i].label, expected[i].label);
    }
    EXPECT_EQ(requests[2].tags.get(), list.get());
    EXPECT_FALSE(completed);
    EXPECT_EQ(tags(), (std::vector<TString>{TString("Red")}));
    TNodeOperations::ClearRecordedRequests();
}

} // namespace
