// The metadata attributes of nodes: read at once without a request; with a request and option
// 128, what is known at once and the rest announced by kind 22 with the values.
#include "Platform/Metadata/MDItemValues.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOValue.h"
#include "tests/Platform/NodeServices/NodeTestSupport.h"

#include "support/TestSupport.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

namespace {

using nstest::Node;
using rovantest::TempDir;

// ASSERT_TRUE needs a void function, and a failure returns from this helper only, not from the
// test that called it.
void WritePNG(const std::filesystem::path& path, int width, int height) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, width, height);
    gdk_pixbuf_fill(pixbuf, 0x80c0ffff);
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr));
    g_object_unref(pixbuf);
}

QOArray* PixelNames() {
    return QOArray::arrayWithObjects({kMDItemPixelWidth, kMDItemPixelHeight, kMDItemFSSize});
}

// Answers -1 both for a null dictionary and for a name without a value, so a test expecting -1
// checks that the value is absent. The cast is unchecked: ask only for attributes whose values are
// numbers.
long NumberOf(const QODictionary* values, KFStringRef name) {
    auto* n = values ? static_cast<const QONumber*>(values->objectForKey(name)) : nullptr;
    return n ? n->integerValue() : -1;
}

// A queue whose handler keeps the values of every metadata event for one node.
class MetadataRecorder {
public:
    MetadataRecorder() {
        // The tickle block does nothing because the tests poll the queue themselves through Drain.
        fQueue = NodeNewEventQueueWithTickleBlock([](NodeEventQueueRef) {});
        // The handler captures this, so a recorder must stay at the same address for as long as
        // the handler exists.
        fHandler = NodeNewChangeHandlerOnQueue(
            fQueue,
            [this](NodeEventRef e) {
                NodeEventKind kind = 0;
                NodeEventGetKind(e, &kind);
                KFDictionaryRef values = nullptr;
                // The values are asked for only when the kind matches, and kept only when the
                // getter answers 0. The tests read them after Drain has released the event, so
                // they are held here.
                if (kind == kNodeEventMDAttributesChanged && NodeEventGetMDAttributeValues(e, &values) == 0)
                    fValues.push_back(QOStrong<QODictionary>(const_cast<QODictionary*>(values)));
                // Counts events of every kind, not just metadata, so a count of 0 means that
                // nothing at all was delivered.
                ++fEvents;
            },
            0, nullptr);
    }
    // The handler was made on the queue, so it goes first.
    ~MetadataRecorder() {
        NodeDisposeNotifier(fHandler);
        NodeDisposeEventQueue(fQueue);
    }
    void Register(const Node& n, NodeNotificationOptions options) {
        ASSERT_EQ(NodeRegisterChangeNotification(n.get(), fHandler, options), 0);
    }
    // Handles what is waiting until the queue gives no further event. Each event is released only
    // after its dispatch, since the handler reads from it.
    void Drain() {
        NodeEventRef e = nullptr;
        while (NodeEventBlockUntilNextEventNew(&e, fQueue)) {
            NodeDispatchEvent(e);
            NodeEventRelease(e);
        }
    }
    std::vector<QOStrong<QODictionary>> fValues;
    int fEvents = 0;

private:
    NodeEventQueueRef fQueue = nullptr;
    NodeChangeHandlerRef fHandler = nullptr;
};

class NodeMetadataTest : public ::testing::Test {
protected:
    // The request test needs the pixel sizes to be unknown at first, so nothing learned earlier
    // may remain.
    void SetUp() override { MDItemResetForTesting(); }
    TempDir fDir{"rovan-node-md"};
};

TEST_F(NodeMetadataTest, WithoutRequestReadsAtOnce) {
    QOAutoreleasePool pool;
    // Width and height differ, so swapping them would fail the checks below.
    WritePNG(fDir / "plan.png", 12, 7);
    Node node = nstest::FromPath(fDir / "plan.png");
    ASSERT_TRUE(node);
    KFDictionaryRef values = nullptr;
    ASSERT_EQ(NodeCopyMDAttributes(node.get(), PixelNames(), &values, nullptr, 0), 0);
    EXPECT_EQ(NumberOf(values, kMDItemPixelWidth), 12);
    EXPECT_EQ(NumberOf(values, kMDItemPixelHeight), 7);
    KFRelease(values);

    // The node's metadata item answers the same.
    KFTypeRef item = nullptr;
    ASSERT_EQ(NodeCopyMDItemRef(node.get(), &item), 0);
    KFTypeRef width = MDItemCopyAttribute(static_cast<MDItemRef>(item), kMDItemPixelWidth);
    EXPECT_EQ(width ? static_cast<const QONumber*>(width)->integerValue() : -1, 12);
    KFRelease(width);
    KFRelease(item);
    // The root has no item.
    EXPECT_NE(NodeCopyMDItemRef(GetRootNode(), &item), 0);
    // The variable still held the item released above, so null here shows that the failing call
    // cleared it.
    EXPECT_EQ(item, nullptr);
}

TEST_F(NodeMetadataTest, WithRequestAnswersWhatIsKnownThenSendsTheValues) {
    QOAutoreleasePool pool;
    WritePNG(fDir / "plan.png", 12, 7);
    Node folder = nstest::FromPath(fDir.path());
    Node node = nstest::FromPath(fDir / "plan.png");
    MetadataRecorder onNode, onFolder, withoutMetadata;
    onNode.Register(node, kNodeNotifyMetadata);
    onFolder.Register(folder, kNodeNotifyMetadata);
    withoutMetadata.Register(node, kNodeNotifyNode);

    NodeRequestRef request = NodeCreateNewRequest();
    KFDictionaryRef values = nullptr;
    ASSERT_EQ(NodeCopyMDAttributes(node.get(), PixelNames(), &values, request, 128), 0);
    EXPECT_EQ(NumberOf(values, kMDItemPixelWidth), -1);
    // The file size is in the first answer while the pixel width is not; a written PNG has at
    // least one byte.
    EXPECT_GE(NumberOf(values, kMDItemFSSize), 1);
    KFRelease(values);

    // The values arrive later and on two separate queues, so each poll drains both. Success
    // guarantees that fValues[0] exists in both recorders below.
    ASSERT_TRUE(rovantest::WaitUntil(
        [&] {
            onNode.Drain();
            onFolder.Drain();
            return !onNode.fValues.empty() && !onFolder.fValues.empty();
        },
        30));
    EXPECT_EQ(NumberOf(onNode.fValues[0].get(), kMDItemPixelWidth), 12);
    EXPECT_EQ(NumberOf(onFolder.fValues[0].get(), kMDItemPixelHeight), 7);
    // Drained only after the other two have heard the change, so an event wrongly sent here would
    // have had time to arrive.
    withoutMetadata.Drain();
    EXPECT_EQ(withoutMetadata.fEvents, 0);

    // Now the values are known: the request form answers them at once.
    ASSERT_EQ(NodeCopyMDAttributes(node.get(), PixelNames(), &values, request, 128), 0);
    // The same call with the same request gave -1 before the announcement.
    EXPECT_EQ(NumberOf(values, kMDItemPixelWidth), 12);
    KFRelease(values);
    NodeDisposeRequest(request);
}

} // namespace
