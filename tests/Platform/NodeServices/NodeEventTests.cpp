// Events: the queue and dispatch, registrations counted per option bit, events for changes made
// through the layer and for changes made outside it (inotify), and the tickle from any thread.
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/RunLoop/QOThread.h"
#include "tests/Platform/NodeServices/NodeTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace nstest;

namespace {

TEST(NodeEvents, ARegistrationNeverDeliversAndAnEmptyQueueAnswersAtOnce) {
    rovantest::TempDir dir;
    dir.file("f", "");
    Node folder = FromPath(dir.path());
    Node file = FromPath(dir / "f");
    Recorder recorder;
    NodeEventRef e = nullptr;
    EXPECT_FALSE(NodeEventBlockUntilNextEventNew(&e, recorder.queue()));
    EXPECT_EQ(e, nullptr);
    ASSERT_EQ(recorder.Register(folder, 0x7F), kNodeNoErr);
    ASSERT_EQ(recorder.Register(file, kNodeNotifyNode), kNodeNoErr);
    EXPECT_EQ(recorder.tickles(), 0);
    EXPECT_FALSE(NodeEventBlockUntilNextEventNew(&e, recorder.queue()));
    EXPECT_TRUE(recorder.events().empty());
    EXPECT_EQ(recorder.Register(Node(), kNodeNotifyNode), kNodeInvalidNodeErr);
    EXPECT_EQ(NodeRegisterChangeNotification(file.get(), nullptr, 1), kNodeParamErr);
}

TEST(NodeEvents, ChangesThroughTheLayerReachTheHandlersOfTheNodeAndOfItsFolder) {
    rovantest::TempDir dir;
    dir.file("item.txt", "");
    Node folder = FromPath(dir.path());
    Node item = FromPath(dir / "item.txt");
    Recorder itemWatcher, folderWatcher, unrelated;
    ASSERT_EQ(itemWatcher.Register(item, kNodeNotifyNode), kNodeNoErr);
    ASSERT_EQ(folderWatcher.Register(folder, kNodeNotifyNode | kNodeNotifyChildren), kNodeNoErr);
    ASSERT_EQ(unrelated.Register(item, kNodeNotifyChildren), kNodeNoErr); // children of a file: nothing

    ASSERT_EQ(NodeSetPropertyAsKFString(item.get(), kNodePropertyName, QOSTR("renamed.txt"), nullptr, 0),
              kNodeNoErr);
    EXPECT_GT(itemWatcher.tickles(), 0);
    itemWatcher.Drain();
    folderWatcher.Drain();
    unrelated.Drain();
    EXPECT_TRUE(itemWatcher.has(kNodeEventChanged, item.get(), item.get(), kNodePropertyName));
    EXPECT_TRUE(folderWatcher.has(kNodeEventChildChanged, folder.get(), item.get(), kNodePropertyName));
    EXPECT_FALSE(folderWatcher.has(kNodeEventChanged, item.get(), item.get()));
    EXPECT_TRUE(unrelated.events().empty());

    Node made;
    ASSERT_EQ(NodeCreateNewFolder(folder.get(), QOSTR("new"), nullptr, nullptr, made.out()), kNodeNoErr);
    folderWatcher.Drain();
    EXPECT_TRUE(folderWatcher.has(kNodeEventChildAdded, folder.get(), made.get()));

    QOAutoreleasePool pool;
    QOArray* tags =
        QOArray::arrayWithObject(QODictionary::dictionaryWithObject_forKey(QOSTR("T"), kRovanTagNameKey));
    ASSERT_EQ(NodeSetPropertyAsKFArray(item.get(), kNodePropertyTags, tags, nullptr, 0), kNodeNoErr);
    folderWatcher.Drain();
    EXPECT_TRUE(folderWatcher.has(kNodeEventChildChanged, folder.get(), item.get(), kNodePropertyTags));

    // Icon positions written for a container's items: one event for the container.
    const uint8_t record[16] = {};
    NodeRef items[1] = {item.get()};
    ASSERT_EQ(
        _NodeSetSpatialDataBulkWithOptions(folder.get(), kNodePropertyIconPosition, 1, items, record, 0),
        kNodeNoErr);
    folderWatcher.Drain();
    EXPECT_TRUE(folderWatcher.has(kNodeEventSpatialDataChanged, folder.get(), folder.get()));
}

TEST(NodeEvents, OptionBitsAreCountedPerRegistration) {
    rovantest::TempDir dir;
    dir.file("f", "");
    Node folder = FromPath(dir.path());
    Recorder recorder;
    ASSERT_EQ(recorder.Register(folder, kNodeNotifyNode), kNodeNoErr);
    ASSERT_EQ(recorder.Register(folder, kNodeNotifyNode | kNodeNotifyChildren), kNodeNoErr);
    ASSERT_EQ(recorder.Unregister(folder, kNodeNotifyNode | kNodeNotifyChildren), kNodeNoErr);
    // Bit 0x1 is still registered once, bit 0x2 no more.
    Node made;
    ASSERT_EQ(NodeCreateNewFolder(folder.get(), QOSTR("x"), nullptr, nullptr, made.out()), kNodeNoErr);
    ASSERT_EQ(NodeSetPropertyAsKFString(folder.get(), kNodePropertyComment, QOSTR("c"), nullptr, 0),
              kNodeNoErr);
    recorder.Drain();
    EXPECT_FALSE(recorder.has(kNodeEventChildAdded, folder.get(), made.get()));
    EXPECT_TRUE(recorder.has(kNodeEventChanged, folder.get(), folder.get(), kNodePropertyComment));
    // Unregistering what is not registered changes nothing.
    EXPECT_EQ(recorder.Unregister(folder, kNodeNotifyChildren), kNodeNoErr);
    ASSERT_EQ(recorder.Unregister(folder, kNodeNotifyNode), kNodeNoErr);
    recorder.clear();
    ASSERT_EQ(NodeSetPropertyAsKFString(folder.get(), kNodePropertyComment, QOSTR("d"), nullptr, 0),
              kNodeNoErr);
    recorder.Drain();
    EXPECT_TRUE(recorder.events().empty());
}

TEST(NodeEvents, ChangesMadeOutsideTheLayerAreReported) {
    rovantest::TempDir dir;
    dir.tree({"a/", "b/", "a/keep.txt", "a/gone.txt", "a/changed.txt"});
    Node a = FromPath(dir / "a");
    Node b = FromPath(dir / "b");
    Node keep = FromPath(dir / "a/keep.txt");
    Node gone = FromPath(dir / "a/gone.txt");
    Node changed = FromPath(dir / "a/changed.txt");
    Recorder recorder;
    ASSERT_EQ(recorder.Register(a, kNodeNotifyChildren), kNodeNoErr);
    ASSERT_EQ(recorder.Register(b, kNodeNotifyChildren), kNodeNoErr);
    ASSERT_EQ(recorder.Register(gone, kNodeNotifyNode), kNodeNoErr);
    ASSERT_EQ(recorder.Register(keep, kNodeNotifyNode), kNodeNoErr);
    ASSERT_EQ(recorder.Register(changed, kNodeNotifyNode), kNodeNoErr);

    dir.file("a/new.txt", "n");
    fs::remove(dir / "a/gone.txt");
    std::ofstream(dir / "a/changed.txt") << "more";
    fs::rename(dir / "a/keep.txt", dir / "a/kept.txt");

    Node fresh;
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        recorder.Drain();
        if (!fresh) fresh = FromPath(dir / "a/new.txt");
        return fresh && recorder.has(kNodeEventChildAdded, a.get(), fresh.get()) &&
               recorder.has(kNodeEventChildDeleted, a.get(), gone.get()) &&
               recorder.has(kNodeEventDeleted, a.get(), gone.get()) &&
               recorder.has(kNodeEventChildChanged, a.get(), changed.get()) &&
               recorder.has(kNodeEventChanged, changed.get(), changed.get()) &&
               recorder.has(kNodeEventChanged, keep.get(), keep.get(), kNodePropertyName);
    })) <<
        [&] {
            std::string s;
            for (const Recorded& r : recorder.events())
                s += std::to_string(r.kind) + (r.parent == a.get() ? " a " : " ? ") +
                     (r.child == fresh.get()     ? "fresh"
                      : r.child == gone.get()    ? "gone"
                      : r.child == changed.get() ? "changed"
                      : r.child == keep.get()
                          ? "keep"
                          : "other " + StringProperty(Node(CopyNodeRef(r.child)), kNodePropertyName)) +
                     (fresh ? "" : " (no fresh)") + "\n";
            return s;
        }();
    // An outside rename keeps the reference.
    EXPECT_EQ(FromPath(dir / "a/kept.txt").get(), keep.get());
    EXPECT_EQ(StringProperty(keep, kNodePropertyName), "kept.txt");
    EXPECT_EQ(NodeValidate(gone.get()), kNodeNotFoundErr);

    // A move between two watched folders: deleted from one, added to the other, moved.
    recorder.clear();
    fs::rename(dir / "a/kept.txt", dir / "b/kept.txt");
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        recorder.Drain();
        return recorder.has(kNodeEventChildDeleted, a.get(), keep.get()) &&
               recorder.has(kNodeEventChildAdded, b.get(), keep.get()) &&
               recorder.has(kNodeEventMoved, keep.get(), keep.get());
    }));
    EXPECT_EQ(GetNodeParent(keep.get()), b.get());
    EXPECT_EQ(FromPath(dir / "b/kept.txt").get(), keep.get());

    // Extended attributes written by another program are a change too.
    recorder.clear();
    Node moved = FromPath(dir / "b/kept.txt");
    ASSERT_EQ(setxattr((dir / "b/kept.txt").c_str(), "user.xdg.comment", "x", 1, 0), 0);
    ASSERT_TRUE(recorder.WaitFor(kNodeEventChildChanged, b.get(), moved.get()));
}

TEST(NodeEvents, TheTickleRunsOnTheThreadThatAddedEventsTsan) {
    rovantest::TempDir dir;
    Node folder = FromPath(dir.path());
    std::atomic<int> offMain{0};
    NodeEventQueueRef queue = NodeNewEventQueueWithTickleBlock([&](NodeEventQueueRef) {
        if (!QOIsMainThread()) offMain.fetch_add(1);
    });
    std::atomic<int> delivered{0};
    NodeChangeHandlerRef handler = NodeNewChangeHandlerOnQueue(
        queue, [&](NodeEventRef) { delivered.fetch_add(1); }, 0, nullptr);
    ASSERT_EQ(NodeRegisterChangeNotification(folder.get(), handler, kNodeNotifyChildren), kNodeNoErr);

    // Items made by other threads through the layer, and one made outside (the event thread).
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                Node made;
                QOString* name =
                    QOString::newWithUTF8String(("t" + std::to_string(t) + "-" + std::to_string(i)).c_str());
                NodeCreateNewFolder(folder.get(), name, nullptr, nullptr, made.out());
                name->release();
            }
        });
    for (auto& th : threads)
        th.join();
    dir.file("outside", "");
    int taken = 0;
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        NodeEventRef e = nullptr;
        while (NodeEventBlockUntilNextEventNew(&e, queue)) {
            NodeDispatchEvent(e);
            NodeEventRelease(e);
            ++taken;
        }
        return delivered.load() >= 21;
    }));
    EXPECT_GE(offMain.load(), 1);
    NodeDisposeNotifier(handler);
    NodeDisposeEventQueue(queue);
}

TEST(NodeEvents, ADisposedHandlerOrQueueReceivesNothing) {
    rovantest::TempDir dir;
    Node folder = FromPath(dir.path());
    int calls = 0;
    NodeEventQueueRef queue = NodeNewEventQueueWithTickleBlock(nullptr);
    NodeChangeHandlerRef handler = NodeNewChangeHandlerOnQueue(
        queue, [&](NodeEventRef) { ++calls; }, 0, nullptr);
    ASSERT_EQ(NodeRegisterChangeNotification(folder.get(), handler, kNodeNotifyNode), kNodeNoErr);
    ASSERT_EQ(NodeSetPropertyAsKFString(folder.get(), kNodePropertyComment, QOSTR("x"), nullptr, 0),
              kNodeNoErr);
    NodeEventRef e = nullptr;
    ASSERT_TRUE(NodeEventBlockUntilNextEventNew(&e, queue));
    NodeEventKind kind = 0;
    NodeEventGetKind(e, &kind);
    EXPECT_EQ(kind, kNodeEventChanged);
    NodeEventRef copy = NodeEventCopyEvent(e);
    NodeDisposeNotifier(handler); // before the dispatch
    NodeDispatchEvent(e);
    EXPECT_EQ(calls, 0);
    NodeEventsRelease(&e, 1);
    NodeRef parent = nullptr;
    EXPECT_EQ(NodeEventGetParent(copy, &parent), kNodeNoErr); // the copy keeps its nodes
    EXPECT_EQ(parent, folder.get());
    NodeEventRelease(copy);
    NodeDisposeEventQueue(queue);
}

} // namespace
