// The operations the views ask for before the file operations exist (eject, downloading cloud
// placeholders, provider actions): each request is recorded in order, and nothing happens to the
// items.
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Operations/TNodeOperations.h"
#include "Platform/Object/QOURL.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(RecordedOperationRequests, EachRequestIsRecordedAndTheItemsStayAsTheyWere) {
    QOAutoreleasePool pool;
    rovantest::TempDir dir("requests");
    const std::string file = dir.file("placeholder");
    const TRENode node(QOURL::fileURLWithPath(QOString::stringWithUTF8String(file.c_str())));
    const TRENode volume(QOURL::fileURLWithPath(QOSTR("/")));
    TNodeOperations::ClearRecordedRequests();

    TNodeOperations::Eject(volume, true, nullptr);
    TRENodeVector nodes;
    nodes.push_back(node);
    TNodeOperations::DownloadFaults(nodes, false, nullptr);
    TNodeOperations::DownloadFaults(TRENodeVector(), true, nullptr);
    EXPECT_FALSE(TNodeOperations::RunSLActionForNodes(TString("download"), nodes));

    const auto requests = TNodeOperations::RecordedRequests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].kind, TNodeOperations::RecordedRequest::kEject);
    ASSERT_EQ(requests[0].nodes.size(), 1u);
    EXPECT_EQ(requests[0].nodes[0], volume);
    EXPECT_TRUE(requests[0].flag);
    EXPECT_EQ(requests[1].kind, TNodeOperations::RecordedRequest::kDownloadFaults);
    EXPECT_EQ(requests[1].nodes, nodes);
    EXPECT_FALSE(requests[1].flag);
    EXPECT_TRUE(requests[2].nodes.empty());
    EXPECT_TRUE(requests[2].flag);
    EXPECT_EQ(requests[3].kind, TNodeOperations::RecordedRequest::kRunSLAction);
    EXPECT_EQ(requests[3].action, TString("download"));
    EXPECT_EQ(requests[3].nodes, nodes);

    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(std::filesystem::exists("/"));
    TNodeOperations::ClearRecordedRequests();
    EXPECT_TRUE(TNodeOperations::RecordedRequests().empty());
}

} // namespace
