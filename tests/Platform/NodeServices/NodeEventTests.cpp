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

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <sys/inotify.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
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
               recorder.has(kNodeEventChildChanged, a.get(), changed.get(), kNodePropertyModificationDate) &&
               recorder.has(kNodeEventChanged, changed.get(), changed.get(), kNodePropertyLogicalSize) &&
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
                     (fresh ? "" : " (no fresh)") + " " + std::to_string(r.property) + "\n";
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

// A rewritten file's new size reaches the folder's child watchers (0x2) as well as its size
// watchers (0x4): lists sorted by size follow it without asking for folder sizes. The size
// watchers hear of sizes only.
TEST(NodeEvents, AFileSizeChangeReachesChildAndSizeWatchers) {
    rovantest::TempDir dir;
    dir.tree({"a/", "a/grown.txt"});
    Node a = FromPath(dir / "a");
    Node grown = FromPath(dir / "a/grown.txt");
    Recorder children, sizes;
    ASSERT_EQ(children.Register(a, kNodeNotifyChildren), kNodeNoErr);
    ASSERT_EQ(sizes.Register(a, kNodeNotifySizes), kNodeNoErr);

    {
        const int fd = ::open((dir / "a/grown.txt").c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        const std::string content(5000, 'x');
        ASSERT_EQ(::write(fd, content.data(), content.size()), ssize_t(content.size()));
        ASSERT_EQ(::close(fd), 0);
    }
    for (OSType size : {kNodePropertyLogicalSize, kNodePropertyPhysicalSize}) {
        EXPECT_TRUE(children.WaitFor(kNodeEventChildChanged, a.get(), grown.get(), size)) << size;
        EXPECT_TRUE(sizes.WaitFor(kNodeEventChildChanged, a.get(), grown.get(), size)) << size;
    }
    EXPECT_TRUE(children.has(kNodeEventChildChanged, a.get(), grown.get(), kNodePropertyModificationDate));
    sizes.Drain();
    EXPECT_FALSE(sizes.has(kNodeEventChildChanged, a.get(), grown.get(), kNodePropertyModificationDate));
}

// An outside change is reported with the properties it touched, so that observers that look at
// property codes (sorting, grouping, the rows' cells) hear of it.
TEST(NodeEvents, StatChangesNameTheTouchedProperties) {
    ns::StatData base;
    base.valid = true;
    // Every class of user has the same access, and the item is the user's own: the user's access
    // stays what it was in every row, whoever runs the test.
    base.mode = 0100666;
    base.uid = geteuid();
    base.gid = getegid();
    base.size = 10;
    base.blocks = 8;
    base.ino = 7;
    base.mtimeSec = 100;
    base.ctimeSec = 100;
    using P = std::vector<OSType>;
    const P all = {kNodePropertyModificationDate,
                   kNodePropertyLogicalSize,
                   kNodePropertyPhysicalSize,
                   kNodePropertyMode,
                   kNodePropertyOwner,
                   kNodePropertyGroupOwner,
                   kNodePropertyLocked,
                   kNodePropertyCreationDate,
                   kNodePropertyAttributeModificationDate,
                   kNodePropertyTags,
                   kNodePropertyLabel,
                   kNodePropertyComment,
                   kNodePropertyPermissionsForm,
                   kNodePropertyUserGroup,
                   kNodePropertySecurity,
                   kNodePropertyPrivileges,
                   kNodePropertyUserAccess};
    struct Row {
        const char* what;
        void (*change)(ns::StatData&);
        P expected;
    };
    const Row rows[] = {
        {"written",
         [](ns::StatData& s) {
             s.size = 20;
             s.mtimeSec = 101;
             s.ctimeSec = 101;
         },
         {kNodePropertyModificationDate, kNodePropertyLogicalSize, kNodePropertyPhysicalSize,
          kNodePropertyAttributeModificationDate}},
        {"touched",
         [](ns::StatData& s) {
             s.mtimeNsec = 5;
             s.ctimeNsec = 5;
         },
         {kNodePropertyModificationDate, kNodePropertyAttributeModificationDate}},
        {"chmod",
         [](ns::StatData& s) {
             s.mode = 0100600;
             s.ctimeSec = 101;
         },
         {kNodePropertyMode, kNodePropertyAttributeModificationDate, kNodePropertyPermissionsForm,
          kNodePropertySecurity}},
        {"chown",
         [](ns::StatData& s) {
             s.uid += 1;
             s.gid += 1;
             s.ctimeSec = 101;
         },
         {kNodePropertyOwner, kNodePropertyGroupOwner, kNodePropertyAttributeModificationDate,
          kNodePropertyUserGroup, kNodePropertySecurity}},
        // Extended attributes hold the access control list too.
        {"extended attributes",
         [](ns::StatData& s) { s.ctimeSec = 101; },
         {kNodePropertyAttributeModificationDate, kNodePropertyTags, kNodePropertyLabel, kNodePropertyComment,
          kNodePropertySecurity}},
        {"hard link",
         [](ns::StatData& s) {
             s.nlink = 2;
             s.ctimeSec = 101;
         },
         {kNodePropertyAttributeModificationDate, kNodePropertyTags, kNodePropertyLabel, kNodePropertyComment,
          kNodePropertySecurity}},
        {"immutable",
         [](ns::StatData& s) {
             s.attributes = 0x10;
             s.ctimeSec = 101;
         },
         {kNodePropertyLocked, kNodePropertyAttributeModificationDate}},
        {"replaced", [](ns::StatData& s) { s.ino = 8; }, all},
        {"unknown before", [](ns::StatData& s) { s.valid = true; }, all},
    };
    for (const Row& row : rows) {
        ns::StatData before = base, after = base;
        row.change(after);
        if (std::string(row.what) == "unknown before") before.valid = false;
        EXPECT_EQ(ns::PropertiesOfStatChange(before, after), row.expected) << row.what;
    }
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

namespace {

// What an observer of a folder's children knows, kept from the folder's listing and then from the
// events it receives: an addition of a child it knows, or a deletion of one it does not, is a
// fault (something reported twice, or lost).
class ChildModel {
public:
    explicit ChildModel(const Node& folder) : fFolder(folder) {}
    std::string Apply(Recorder& recorder) {
        std::string faults;
        for (const Recorded& r : recorder.events()) {
            if (r.parent != fFolder.get()) continue;
            if (r.kind == kNodeEventChildAdded && !fKnown.insert(Node(CopyNodeRef(r.child))).second)
                faults += "added twice: " + Name(r.child) + "\n";
            if (r.kind == kNodeEventChildDeleted && !fKnown.erase(Node(CopyNodeRef(r.child))))
                faults += "deleted unknown: " + Name(r.child) + "\n";
        }
        recorder.clear();
        return faults;
    }
    void Seed(NodeIteratorFlags flags = 0) {
        NodeIteratorRef it = nullptr;
        NodeNewIterator(fFolder.get(), nullptr, flags, &it);
        for (NodeRef n = NodeIteratorFirst(it); n; n = NodeIteratorNext(it))
            fKnown.insert(Node(CopyNodeRef(n)));
        DisposeNodeIterator(it);
    }
    // The folder's entries now, read from the file system (not the kept listing).
    std::set<std::string> OnDisk(const fs::path& path) const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(path))
            names.insert(e.path().filename().string());
        return names;
    }
    std::set<std::string> Known() const {
        std::set<std::string> names;
        for (const Node& n : fKnown)
            names.insert(StringProperty(n, kNodePropertyName));
        return names;
    }
    // How many of the children known are gone (their nodes no longer validate).
    size_t Gone() const {
        size_t gone = 0;
        for (const Node& n : fKnown)
            if (NodeValidate(n.get()) != kNodeNoErr) ++gone;
        return gone;
    }
    size_t Count() const { return fKnown.size(); }

private:
    struct Less {
        bool operator()(const Node& a, const Node& b) const { return a.get() < b.get(); }
    };
    static std::string Name(NodeRef n) { return StringProperty(Node(CopyNodeRef(n)), kNodePropertyName); }
    Node fFolder;
    std::set<Node, Less> fKnown;
};

TEST(NodeEvents, AnOverflowReportsWhatTheDroppedRecordsHeldOnceTsan) {
    rovantest::TempDir dir;
    dir.tree({"f/", "f/stays", "f/goes", "f/renamed", "f/edited"});
    Node folder = FromPath(dir / "f");
    Node edited = FromPath(dir / "f/edited");
    Recorder recorder;
    ASSERT_EQ(recorder.Register(folder, kNodeNotifyChildren), kNodeNoErr);
    ASSERT_EQ(recorder.Register(edited, kNodeNotifyNode), kNodeNoErr);
    ChildModel model(folder);
    model.Seed();
    // Stat data to compare the edit with.
    int64_t size = 0;
    GetNodePropertyAsInt64(edited.get(), kNodePropertyLogicalSize, &size, nullptr, 0);

    ns::SetDroppingRecordsForTesting(true);
    for (int i = 0; i < 50; ++i)
        dir.file("f/new" + std::to_string(i), "");
    fs::remove(dir / "f/goes");
    fs::rename(dir / "f/renamed", dir / "f/moved");
    std::ofstream(dir / "f/edited") << "longer now";
    // Some of these records may still be unread when the overflow is handled: they then find
    // their changes known already.
    ns::SetDroppingRecordsForTesting(false);

    std::string faults;
    bool editSeen = false;
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        recorder.Drain();
        editSeen = editSeen || recorder.has(kNodeEventChanged, edited.get(), edited.get());
        faults += model.Apply(recorder);
        return editSeen && model.Known() == model.OnDisk(dir / "f");
    })) << faults;
    EXPECT_EQ(faults, "");
    // Nothing more arrives for it later.
    rovantest::SpinMainRunLoopFor(0.2);
    recorder.Drain();
    EXPECT_EQ(model.Apply(recorder), "");
    EXPECT_EQ(model.Known(), model.OnDisk(dir / "f"));
}

// A child found gone while another record of it is handled (or by a reader) is reported deleted
// then, once: its own deletion record no longer finds it by name.
TEST(NodeEvents, AChildFoundGoneEarlyIsReportedDeletedOnceTsan) {
    struct Case {
        const char* what;
        bool replaced;    // a new item takes the name
        bool readerFirst; // a property read finds the item gone before any record
        std::vector<std::vector<std::pair<uint32_t, const char*>>> batches;
    };
    const Case cases[] = {
        {"a change record", false, false, {{{IN_CLOSE_WRITE, "x"}}, {{IN_DELETE, "x"}}}},
        {"a creation record", false, false, {{{IN_CREATE, "x"}}, {{IN_DELETE, "x"}}}},
        {"a reader", false, true, {{{IN_DELETE, "x"}}}},
        {"a change record, the name taken again",
         true,
         false,
         {{{IN_ATTRIB, "x"}}, {{IN_DELETE, "x"}, {IN_CREATE, "x"}}}},
    };
    ns::SetDroppingRecordsForTesting(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rovantest::TempDir dir;
        dir.tree({"f/", "f/x", "f/other"});
        Node folder = FromPath(dir / "f");
        Node x = FromPath(dir / "f/x");
        Recorder recorder;
        ASSERT_EQ(recorder.Register(folder, kNodeNotifyChildren), kNodeNoErr);
        ChildModel model(folder);
        model.Seed();
        fs::remove(dir / "f/x");
        if (c.replaced) dir.file("f/x", "new");
        if (c.readerFirst) {
            EXPECT_EQ(NodeValidate(x.get()), kNodeNotFoundErr);
        }
        const int wd = ns::WatchOfFolderForTesting(folder.get());
        ASSERT_GE(wd, 0);
        for (const auto& records : c.batches) {
            std::vector<ns::InotifyRecord> batch;
            for (const auto& [mask, name] : records)
                batch.push_back({wd, mask, 0, name});
            ns::ProcessRecords(batch);
        }
        recorder.Drain();
        EXPECT_EQ(model.Apply(recorder), "");
        EXPECT_EQ(model.Known(), model.OnDisk(dir / "f"));
    }
    // The overflow that clearing the flag makes finds everything known.
    rovantest::TempDir dir;
    dir.tree({"f/", "f/x"});
    Node folder = FromPath(dir / "f");
    Recorder recorder;
    ASSERT_EQ(recorder.Register(folder, kNodeNotifyChildren), kNodeNoErr);
    ChildModel model(folder);
    model.Seed();
    ns::SetDroppingRecordsForTesting(false);
    rovantest::SpinMainRunLoopFor(0.2);
    recorder.Drain();
    EXPECT_EQ(model.Apply(recorder), "");
}

// An item removed and made again while nobody watched its folder may get the inode number of the
// one before (some file systems reuse a number at once): a listing then hands out the former item's
// node for the name, until a reader's look tells them apart by the birth time and retires it. Its
// deletion is reported, and so is the new item under the name, which no record will announce: the
// folder's watchers go on knowing exactly its entries.
TEST(NodeEvents, AnItemMadeAgainWhileUnwatchedIsReportedWhenItsFormerNodeIsRetiredTsan) {
    rovantest::TempDir dir;
    dir.tree({"f/", "f/b", "f/other"});
    Node folder = FromPath(dir / "f");
    Node former = FromPath(dir / "f/b");
    ns::StatData was;
    ASSERT_EQ(ns::GetStat(former.get(), was), kNodeNoErr);
    if (!was.hasBirthTime) GTEST_SKIP() << "the file system keeps no birth times";
    bool reused = false;
    for (int i = 0; i < 100 && !reused; ++i) {
        fs::remove(dir / "f/b");
        dir.file("f/b", "new");
        reused = rovantest::InodeOf(dir / "f/b") == was.ino;
    }
    if (!reused) GTEST_SKIP() << "the file system gave the new item another inode number";

    Recorder recorder;
    ASSERT_EQ(recorder.Register(folder, kNodeNotifyChildren), kNodeNoErr);
    ChildModel model(folder);
    model.Seed();
    // The listing kept answers the former node for the name (compared, not read: a read tells).
    bool listed = false;
    for (const Node& child : IteratedChildren(folder))
        listed = listed || child.get() == former.get();
    ASSERT_TRUE(listed);
    EXPECT_EQ(NodeValidate(former.get()), kNodeNotFoundErr);
    std::string faults;
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        recorder.Drain();
        faults += model.Apply(recorder);
        return model.Known() == model.OnDisk(dir / "f");
    })) << faults << ::testing::PrintToString(model.Known());
    EXPECT_EQ(faults, "");
    Node now = FromPath(dir / "f/b");
    EXPECT_NE(now.get(), former.get());
    // Nothing more arrives for it later.
    rovantest::SpinMainRunLoopFor(0.2);
    recorder.Drain();
    EXPECT_EQ(model.Apply(recorder), "");
}

// A folder listed while nobody watched it keeps no listing: once watched, what its watchers know
// is the children that have nodes. An item replaced under its name meanwhile (another item renamed
// over it) leaves its node to the next reading of the folder, here the one of an overflow, which
// retires it on finding the name's entry another item's: its deletion is reported, and the new item
// added, although the reading keeps the listing before the retired node is looked at.
TEST(NodeEvents, ARelistingWithoutAKeptListingReportsTheNodesItsReadingRetiresTsan) {
    rovantest::TempDir dir;
    dir.tree({"f/", "f/b", "f/other"});
    Node folder = FromPath(dir / "f");
    ChildModel model(folder);
    model.Seed();
    ASSERT_FALSE(ns::ListingKept(folder.get()));
    Node former = FromPath(dir / "f/b");
    dir.file("f/b.new", "new");
    fs::rename(dir / "f/b.new", dir / "f/b");

    Recorder recorder;
    ASSERT_EQ(recorder.Register(folder, kNodeNotifyChildren), kNodeNoErr);
    ns::SetDroppingRecordsForTesting(true);
    dir.file("f/c", "");
    ns::SetDroppingRecordsForTesting(false);
    // Nothing reads the former node before the overflow's listing is done (a read would tell the
    // items apart and retire it itself).
    std::string faults;
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        recorder.Drain();
        const bool relisted = recorder.has(kNodeEventChildListUpdated, folder.get(), folder.get());
        faults += model.Apply(recorder);
        return relisted;
    }));
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        recorder.Drain();
        faults += model.Apply(recorder);
        return model.Gone() == 0 && model.Count() == 3 && model.Known() == model.OnDisk(dir / "f");
    })) << faults << model.Gone() << " gone of " << ::testing::PrintToString(model.Known());
    EXPECT_EQ(faults, "");
    EXPECT_EQ(NodeValidate(former.get()), kNodeNotFoundErr);
    rovantest::SpinMainRunLoopFor(0.2);
    recorder.Drain();
    EXPECT_EQ(model.Apply(recorder), "");
}

// A listing that reads its children's stat data reads each under the name its reading of the
// folder found: an item renamed over that name in between is another item than the entry read,
// and its data are not stored in the entry's node (which would then pass for the new item to every
// reader, until a later listing told them apart by the entry and retired the node of an item that
// had not changed). Here the entry's item is gone: its node is reported deleted and the new item
// added, and a later listing of the folder finds nothing to report.
NodeRef gRenameOverFolder = nullptr;
std::function<void()> gRenameOver;

void RenameOverDuringListing(NodeRef folder) {
    if (folder != gRenameOverFolder || !gRenameOver) return;
    const std::function<void()> rename = std::move(gRenameOver);
    gRenameOver = nullptr;
    rename();
}

TEST(NodeEvents, AFetchingListingStoresNoStatDataOfAnItemRenamedOverAnEntryTsan) {
    rovantest::TempDir dir;
    dir.tree({"f/", "f/b", "f/other"});
    Node folder = FromPath(dir / "f");
    Recorder recorder;
    ASSERT_EQ(recorder.Register(folder, kNodeNotifyChildren), kNodeNoErr);
    gRenameOverFolder = folder.get();
    gRenameOver = [&] {
        dir.file("f/b.new", "new");
        fs::rename(dir / "f/b.new", dir / "f/b");
    };
    ns::SetListingReadHookForTesting(RenameOverDuringListing);
    ChildModel model(folder);
    // The rename's records are read once the listing is handed out.
    ns::SetHoldingRecordsForTesting(true);
    model.Seed(kNodeIteratorFetchProperties);
    ns::SetHoldingRecordsForTesting(false);
    ns::SetListingReadHookForTesting(nullptr);
    gRenameOverFolder = nullptr;
    ASSERT_FALSE(gRenameOver) << "the listing read no entries";
    std::string faults;
    const auto settled = [&] {
        recorder.Drain();
        faults += model.Apply(recorder);
        return model.Gone() == 0 && model.Count() == 2 && model.Known() == model.OnDisk(dir / "f");
    };
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(settled)) << faults << model.Gone() << " gone";
    const Node settledNode = FromPath(dir / "f/b");
    EXPECT_EQ(NodeValidate(settledNode.get()), kNodeNoErr);
    // The folder listed again (an overflow): the item under the name keeps its node.
    ns::SetDroppingRecordsForTesting(true);
    dir.file("f/c", "");
    ns::SetDroppingRecordsForTesting(false);
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        recorder.Drain();
        faults += model.Apply(recorder);
        return model.Count() == 3 && model.Known() == model.OnDisk(dir / "f");
    })) << faults;
    EXPECT_EQ(faults, "");
    EXPECT_EQ(NodeValidate(settledNode.get()), kNodeNoErr);
    EXPECT_EQ(FromPath(dir / "f/b").get(), settledNode.get());
    EXPECT_EQ(model.Gone(), 0u);
}

// Records read late, when the folder has changed further: the item a move's first name finds is
// not always the item moved (the name was taken again since), and the item moved is then found
// under its new name and reported added, also when it replaced an item of that name.
TEST(NodeEvents, AMoveWhoseFirstNameWasTakenAgainReportsTheItemMovedTsan) {
    struct Step {
        uint32_t mask;
        const char* name;
        uint32_t cookie;
    };
    const struct {
        const char* what;
        std::vector<std::string> before; // listed before the changes
        std::function<void(const rovantest::TempDir&)> change;
        std::vector<std::vector<Step>> batches; // the kernel's records of the change
    } cases[] = {
        {"renamed to a new name, its first name made again",
         {"other"},
         [](const rovantest::TempDir& d) {
             d.file("f/y", "moved");
             fs::rename(d / "f/y", d / "f/x");
             fs::rename(d / "f/x", d / "f/z");
             d.file("f/x", "made");
         },
         {{{IN_CREATE, "y", 0}},
          {{IN_MOVED_FROM, "y", 1}, {IN_MOVED_TO, "x", 1}},
          {{IN_MOVED_FROM, "x", 2}, {IN_MOVED_TO, "z", 2}},
          {{IN_CREATE, "x", 0}}}},
        {"renamed over another, its first name made again",
         {"other", "z"},
         [](const rovantest::TempDir& d) {
             d.file("f/y", "moved");
             fs::rename(d / "f/y", d / "f/x");
             fs::rename(d / "f/x", d / "f/z");
             d.file("f/x", "made");
         },
         {{{IN_CREATE, "y", 0}},
          {{IN_MOVED_FROM, "y", 1}, {IN_MOVED_TO, "x", 1}},
          {{IN_MOVED_FROM, "x", 2}, {IN_MOVED_TO, "z", 2}},
          {{IN_CREATE, "x", 0}}}},
        {"renamed to a new name, another item renamed to its first name",
         {"other", "w"},
         [](const rovantest::TempDir& d) {
             d.file("f/y", "moved");
             fs::rename(d / "f/y", d / "f/x");
             fs::rename(d / "f/x", d / "f/z");
             fs::rename(d / "f/w", d / "f/x");
         },
         {{{IN_CREATE, "y", 0}},
          {{IN_MOVED_FROM, "y", 1}, {IN_MOVED_TO, "x", 1}},
          {{IN_MOVED_FROM, "x", 2}, {IN_MOVED_TO, "z", 2}},
          {{IN_MOVED_FROM, "w", 3}, {IN_MOVED_TO, "x", 3}}}},
    };
    ns::SetDroppingRecordsForTesting(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rovantest::TempDir dir;
        dir.tree({"f/"});
        for (const std::string& name : c.before)
            dir.file("f/" + name, "");
        Node folder = FromPath(dir / "f");
        Recorder recorder;
        ASSERT_EQ(recorder.Register(folder, kNodeNotifyChildren), kNodeNoErr);
        ChildModel model(folder);
        model.Seed();
        c.change(dir);
        const int wd = ns::WatchOfFolderForTesting(folder.get());
        ASSERT_GE(wd, 0);
        for (const auto& steps : c.batches) {
            std::vector<ns::InotifyRecord> batch;
            for (const Step& s : steps)
                batch.push_back({wd, s.mask, s.cookie, s.name});
            ns::ProcessRecords(batch);
        }
        recorder.Drain();
        EXPECT_EQ(model.Apply(recorder), "");
        EXPECT_EQ(model.Known(), model.OnDisk(dir / "f"));
    }
    ns::SetDroppingRecordsForTesting(false);
}

// A reader that looks at a node under its first name after the item moved, while the event source
// handles the move (it found the node and has not moved it yet), retires the node: the item under
// its new name is then reported added, whether the move gave it a new name or replaced another.
TEST(NodeEvents, AMovedItemWhoseNodeAReaderRetiredMeanwhileIsReportedTsan) {
    const struct {
        const char* what;
        const char* to;
    } cases[] = {{"renamed to a new name", "c"}, {"renamed over another", "b"}};
    ns::SetDroppingRecordsForTesting(true);
    ns::SetMoveHookForTesting([](NodeRef node) { NodeValidate(node); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rovantest::TempDir dir;
        dir.tree({"f/", "f/a", "f/b", "f/other"});
        Node folder = FromPath(dir / "f");
        Recorder recorder;
        ASSERT_EQ(recorder.Register(folder, kNodeNotifyChildren), kNodeNoErr);
        ChildModel model(folder);
        model.Seed();
        fs::rename(dir / "f/a", dir / "f" / c.to);
        const int wd = ns::WatchOfFolderForTesting(folder.get());
        ASSERT_GE(wd, 0);
        std::vector<ns::InotifyRecord> batch{{wd, IN_MOVED_FROM, 7, "a"}, {wd, IN_MOVED_TO, 7, c.to}};
        ns::ProcessRecords(batch);
        recorder.Drain();
        EXPECT_EQ(model.Apply(recorder), "");
        EXPECT_EQ(model.Known(), model.OnDisk(dir / "f"));
        EXPECT_EQ(StringProperty(Child(folder, c.to), kNodePropertyName), c.to);
    }
    ns::SetMoveHookForTesting(nullptr);
    ns::SetDroppingRecordsForTesting(false);
}

// A folder the layer made is reported once, by the layer, however late the event source reads
// the folder's creation record: after the call returned and the new folder's node has gone too.
TEST(NodeEvents, AFolderTheLayerMadeIsReportedOnceWhenItsRecordComesLateTsan) {
    ns::SetDroppingRecordsForTesting(true);
    rovantest::TempDir dir;
    dir.tree({"f/"});
    Node folder = FromPath(dir / "f");
    Recorder recorder;
    ASSERT_EQ(recorder.Register(folder, kNodeNotifyChildren), kNodeNoErr);
    const int wd = ns::WatchOfFolderForTesting(folder.get());
    ASSERT_GE(wd, 0);
    const auto addedCount = [&] {
        recorder.Drain();
        int added = 0;
        for (const Recorded& r : recorder.events())
            added += r.kind == kNodeEventChildAdded;
        recorder.clear(); // lets the recorded nodes go
        return added;
    };
    NodeRef made = nullptr;
    ASSERT_EQ(NodeCreateNewFolder(folder.get(), QOSTR("made"), nullptr, nullptr, &made), kNodeNoErr);
    DisposeNode(made);
    EXPECT_EQ(addedCount(), 1);
    std::vector<ns::InotifyRecord> batch{{wd, IN_CREATE | IN_ISDIR, 0, "made"}};
    ns::ProcessRecords(batch);
    EXPECT_EQ(addedCount(), 0) << "the late record of the layer's own folder";
    // A new item of that name made by someone else afterwards is new.
    fs::remove(dir / "f/made");
    batch = {{wd, IN_DELETE | IN_ISDIR, 0, "made"}};
    ns::ProcessRecords(batch);
    dir.file("f/made", "");
    batch = {{wd, IN_CREATE, 0, "made"}};
    ns::ProcessRecords(batch);
    EXPECT_EQ(addedCount(), 1);
    ns::SetDroppingRecordsForTesting(false);
}

TEST(NodeEvents, FoldersOverTheWatchLimitArePolledTsan) {
    rovantest::TempDir dir;
    dir.tree({"f/", "f/item"});
    Node folder = FromPath(dir / "f");
    Node item = FromPath(dir / "f/item");
    ns::SetPollIntervalForTesting(0.05);
    ns::SetWatchLimitForTesting(0);
    Recorder recorder;
    ASSERT_EQ(recorder.Register(folder, kNodeNotifyChildren), kNodeNoErr);
    ASSERT_EQ(recorder.Register(item, kNodeNotifyNode), kNodeNoErr);
    EXPECT_EQ(ns::WatchOfFolderForTesting(folder.get()), -1);
    ChildModel model(folder);
    model.Seed();

    dir.file("f/added", "");
    // One write, not a truncation and then a write that two polls could see apart.
    std::ofstream(dir / "f/item", std::ios::app) << "changed";
    Node added;
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        recorder.Drain();
        if (!added) added = FromPath(dir / "f/added");
        return recorder.has(kNodeEventChildAdded, folder.get(), added.get()) &&
               recorder.has(kNodeEventChanged, item.get(), item.get());
    }));
    EXPECT_EQ(model.Apply(recorder), "");
    // Polls that find nothing new report nothing, not even a new list.
    rovantest::SpinMainRunLoopFor(0.3);
    recorder.Drain();
    EXPECT_TRUE(recorder.events().empty());

    // Once the limit allows it, a poll gives the folder its kernel watch.
    ns::SetWatchLimitForTesting(-1);
    ASSERT_TRUE(
        rovantest::SpinMainRunLoopUntil([&] { return ns::WatchOfFolderForTesting(folder.get()) >= 0; }));
    fs::remove(dir / "f/item");
    ASSERT_TRUE(recorder.WaitFor(kNodeEventDeleted, folder.get(), item.get()));
    ns::SetPollIntervalForTesting(0);
}

TEST(NodeEvents, AnItemOverTheWatchLimitIsPolledForItselfTsan) {
    rovantest::TempDir dir;
    dir.tree({"f/", "f/item"});
    Node folder = FromPath(dir / "f");
    Node item = FromPath(dir / "f/item");
    ns::SetPollIntervalForTesting(0.05);
    ns::SetWatchLimitForTesting(0);
    Recorder recorder;
    ASSERT_EQ(recorder.Register(item, kNodeNotifyNode), kNodeNoErr);
    ns::SetWatchLimitForTesting(-1); // no poll adds the watch before the item is gone
    fs::remove(dir / "f/item");
    ASSERT_TRUE(recorder.WaitFor(kNodeEventDeleted, folder.get(), item.get()));
    EXPECT_EQ(NodeValidate(item.get()), kNodeNotFoundErr);
    ns::SetPollIntervalForTesting(0);
}

// The tickle and the handlers run with no layer lock held: a main-thread drain that starts and
// stops registrations from its handler, for events made on the main thread (inside a layer call)
// and on the event source's thread.
TEST(NodeEvents, HandlersMayRegisterFromADrainInsideTheTickleTsan) {
    rovantest::TempDir dir;
    dir.tree({"f/", "f/a", "g/"});
    Node folder = FromPath(dir / "f");
    Node other = FromPath(dir / "g");
    Node a = FromPath(dir / "f/a");
    std::atomic<int> handled{0};
    NodeChangeHandlerRef handler = nullptr;
    NodeEventQueueRef queue = nullptr;
    std::atomic<bool> onMainPending{false};
    auto drain = [&] {
        NodeEventRef e = nullptr;
        while (NodeEventBlockUntilNextEventNew(&e, queue)) {
            NodeDispatchEvent(e);
            NodeEventRelease(e);
        }
    };
    queue = NodeNewEventQueueWithTickleBlock([&](NodeEventQueueRef) {
        if (QOIsMainThread())
            drain();
        else
            onMainPending = true;
    });
    handler = NodeNewChangeHandlerOnQueue(
        queue,
        [&](NodeEventRef) {
            handled.fetch_add(1);
            EXPECT_EQ(NodeRegisterChangeNotification(other.get(), handler, kNodeNotifyChildren), kNodeNoErr);
            EXPECT_EQ(NodeUnregisterChangeNotification(other.get(), handler, kNodeNotifyChildren),
                      kNodeNoErr);
            EXPECT_EQ(NodeRegisterChangeNotification(a.get(), handler, kNodeNotifyNode), kNodeNoErr);
        },
        0, nullptr);
    ASSERT_EQ(NodeRegisterChangeNotification(folder.get(), handler, kNodeNotifyChildren), kNodeNoErr);
    Node made;
    ASSERT_EQ(NodeCreateNewFolder(folder.get(), QOSTR("made"), nullptr, nullptr, made.out()), kNodeNoErr);
    EXPECT_EQ(handled.load(), 1); // delivered inside the call, by the tickle, once
    dir.file("f/outside", "");
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        if (onMainPending.exchange(false)) drain();
        return handled.load() >= 2;
    }));
    NodeDisposeNotifier(handler);
    NodeDisposeEventQueue(queue);
}

TEST(NodeEvents, InotifyRecordsAreReadWithinTheirBounds) {
    auto record = [](int wd, uint32_t mask, std::string_view name, uint32_t len) {
        std::string bytes(sizeof(inotify_event) + len, '\0');
        inotify_event header{wd, mask, 7, len};
        memcpy(bytes.data(), &header, sizeof header);
        memcpy(bytes.data() + sizeof header, name.data(), std::min<size_t>(name.size(), len));
        return bytes;
    };
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> names; // of the records read
        size_t used;
    };
    const std::string one = record(1, IN_CREATE, "a", 16);
    const std::vector<Case> cases = {
        {"a name padded with NUL bytes", one, {"a"}, one.size()},
        {"a record for the folder itself", record(1, IN_DELETE_SELF, "", 0), {""}, sizeof(inotify_event)},
        {"a name that fills its length",
         record(1, IN_CREATE, "abcd", 4),
         {"abcd"},
         sizeof(inotify_event) + 4},
        {"two records", one + record(2, IN_DELETE, "bb", 16), {"a", "bb"}, 2 * one.size()},
        {"a cut header", one + one.substr(0, 10), {"a"}, one.size()},
        {"a name longer than the read",
         one + record(1, IN_CREATE, "x", 4096).substr(0, 100),
         {"a"},
         one.size()},
        {"ignored records are skipped",
         record(1, IN_IGNORED, "", 0) + one,
         {"a"},
         sizeof(inotify_event) + one.size()},
        {"names that are not one component",
         record(1, IN_CREATE, "..", 16) + record(1, IN_CREATE, "x/y", 16) + one,
         {"a"},
         3 * one.size()},
    };
    for (const Case& c : cases) {
        std::vector<ns::InotifyRecord> out;
        EXPECT_EQ(ns::ParseInotifyRecords(c.bytes.data(), c.bytes.size(), out), c.used) << c.what;
        std::vector<std::string> names;
        for (const auto& r : out)
            names.push_back(r.name);
        EXPECT_EQ(names, c.names) << c.what;
    }
}

} // namespace

namespace {

// The layer reports its own changes itself; the records the kernel then hands the event source
// find them known, so each change arrives once.
TEST(NodeEvents, ChangesThroughTheLayerAreReportedOnceTsan) {
    rovantest::TempDir dir;
    dir.tree({"f/", "f/item", "f/used"});
    Node folder = FromPath(dir / "f");
    Node item = FromPath(dir / "f/item");
    Node used = FromPath(dir / "f/used");
    Recorder recorder;
    ASSERT_EQ(recorder.Register(folder, kNodeNotifyChildren), kNodeNoErr);
    ASSERT_EQ(recorder.Register(item, kNodeNotifyNode), kNodeNoErr);
    Node made;
    ASSERT_EQ(NodeCreateNewFolder(folder.get(), QOSTR("made"), nullptr, nullptr, made.out()), kNodeNoErr);
    ASSERT_EQ(NodeSetPropertyAsKFString(item.get(), kNodePropertyName, QOSTR("renamed"), nullptr, 0),
              kNodeNoErr);
    ASSERT_EQ(NodeSetPropertyAsInt16(item.get(), kNodePropertyLabel, 3, nullptr, 0), kNodeNoErr);
    ASSERT_EQ(NodeMarkAsUsed(used.get()), kNodeNoErr);
    // Long enough for the kernel's records of all four to have been handled.
    rovantest::SpinMainRunLoopFor(0.3);
    recorder.Drain();
    std::map<std::string, int> counts;
    for (const Recorded& r : recorder.events())
        ++counts[std::to_string(r.kind) +
                 (r.child == made.get()   ? " made"
                  : r.child == item.get() ? " item"
                                          : " used") +
                 (r.property ? " " + std::string{char(r.property >> 24), char(r.property >> 16),
                                                 char(r.property >> 8), char(r.property)}
                             : "")];
    const std::map<std::string, int> expected = {{"3 made", 1},      {"6 item pnam", 1}, {"2 item pnam", 1},
                                                 {"6 item labl", 1}, {"2 item labl", 1}, {"6 used ludt", 1}};
    EXPECT_EQ(counts, expected);
}

// What the layer knew of a folder's children before its watch began is read again under the
// watch: a change made while nobody watched (or in the second before the watch) sends no event
// later, so a value kept from then would stay wrong for good. The ".hidden" names likewise.
TEST(NodeEvents, ValuesCachedBeforeAWatchAreReadAgainUnderIt) {
    constexpr time_t kOld = 991396800;
    struct Case {
        const char* what;
        bool watchedBefore; // the values were read under an earlier watch, else in the second before
        bool hiddenFile;    // the change: the child listed in ".hidden", else a new date
    };
    const Case cases[] = {
        {"a date read under an earlier watch", true, false},
        {"a date read just before the watch", false, false},
        {"hidden names read under an earlier watch", true, true},
        {"hidden names read just before the watch", false, true},
    };
    for (const Case& test : cases) {
        rovantest::TempDir dir;
        dir.file("f/item.txt", "x");
        Node folder = FromPath(dir / "f");
        Node item = FromPath(dir / "f/item.txt");
        Recorder recorder;
        if (test.watchedBefore) {
            ASSERT_EQ(recorder.Register(folder, kNodeNotifyChildren), kNodeNoErr);
        }
        ns::StatData before;
        ASSERT_EQ(ns::GetStat(item.get(), before), kNodeNoErr);
        ASSERT_TRUE(Kinds(item, kNodeIsVisible)) << test.what;
        if (test.watchedBefore) {
            ASSERT_EQ(recorder.Unregister(folder, kNodeNotifyChildren), kNodeNoErr);
        }

        if (test.hiddenFile) {
            std::ofstream(dir / "f/.hidden") << "item.txt\n";
        } else {
            const timespec times[2] = {{kOld, 0}, {kOld, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, (dir / "f/item.txt").c_str(), times, 0), 0);
        }
        ASSERT_EQ(recorder.Register(folder, kNodeNotifyChildren), kNodeNoErr);
        if (test.hiddenFile) {
            EXPECT_FALSE(Kinds(item, kNodeIsVisible)) << test.what;
        } else {
            ns::StatData after;
            ASSERT_EQ(ns::GetStat(item.get(), after), kNodeNoErr);
            EXPECT_EQ(after.mtimeSec, kOld) << test.what;
        }
        ASSERT_EQ(recorder.Unregister(folder, kNodeNotifyChildren), kNodeNoErr);
    }
}

// Two reads of one item may end in either order: the one that began first never replaces what a
// later one stored (an event source that read the change would otherwise see it undone by a
// reader that read the item just before the change and stored its answer just after).
TEST(NodeEvents, AStatReadBeganEarlierNeverReplacesALaterOne) {
    rovantest::TempDir dir;
    dir.file("item.txt", "x");
    Node item = FromPath(dir / "item.txt");
    const int folderFd = open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folderFd, 0);
    ns::StatData early;
    ASSERT_EQ(ns::StatAt(folderFd, "item.txt", early), 0);
    const timespec times[2] = {{991396800, 0}, {991396800, 0}};
    ASSERT_EQ(utimensat(folderFd, "item.txt", times, 0), 0);
    ns::StatData late;
    ASSERT_EQ(ns::RefreshStat(item.get(), &late), kNodeNoErr);
    ASSERT_EQ(late.mtimeSec, 991396800);
    ns::StoreStat(item.get(), early);
    ns::StatData cached;
    ASSERT_EQ(ns::GetStat(item.get(), cached, true), kNodeNoErr);
    EXPECT_EQ(cached.mtimeSec, 991396800);
    close(folderFd);
}

// A change that a reader finds before the event source reads its record (here the record is
// thrown away, as an overflow does) is reported then, once: the event source, comparing with what
// the reader stored, finds nothing new, and a data source that read the item before the change
// would otherwise never hear of it.
TEST(NodeEvents, AChangeAReaderFindsFirstIsReportedOnceTsan) {
    rovantest::TempDir dir;
    dir.tree({"f/", "f/item.txt", "f/other.txt"});
    Node folder = FromPath(dir / "f");
    Node item = FromPath(dir / "f/item.txt");
    Recorder recorder;
    ASSERT_EQ(recorder.Register(folder, kNodeNotifyChildren), kNodeNoErr);
    ns::StatData before;
    ASSERT_EQ(ns::GetStat(item.get(), before), kNodeNoErr);

    ns::SetDroppingRecordsForTesting(true);
    const timespec times[2] = {{991396800, 0}, {991396800, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "f/item.txt").c_str(), times, 0), 0);
    // A reader looks at the item again (a lookup, a validation) and finds the new date.
    ASSERT_EQ(NodeValidate(item.get()), kNodeNoErr);
    auto dateChanges = [&] {
        int n = 0;
        for (const Recorded& r : recorder.events())
            n += r.kind == kNodeEventChildChanged && r.child == item.get() &&
                 r.property == kNodePropertyModificationDate;
        return n;
    };
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        recorder.Drain();
        return dateChanges() > 0;
    }));
    // The overflow's look at the folder (it ends with a list update) finds nothing new.
    ns::SetDroppingRecordsForTesting(false);
    ASSERT_TRUE(recorder.WaitFor(kNodeEventChildListUpdated, folder.get(), folder.get()));
    recorder.Drain();
    EXPECT_EQ(dateChanges(), 1);
}

} // namespace
