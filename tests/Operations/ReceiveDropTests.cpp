// Receiving a drop on temporary folders, as the views hand one to the drop state: what nothing to
// do, a folder onto itself, a target that cannot take the drop and forced codes answer and send;
// tags; promised files without the delegate's view; the placing of items from the 20th on; and a
// drop of this process's drag on the Trash (volumes ejected, files trashed, both stopped by an
// untrashable file among the first 10).
#include "Nodes/TRENodePropertyList.h"
#include "Operations/TDropOperation.h"
#include "Operations/TNodeTask.h"
#include "Operations/StMEDesc.h"
#include "Shared/TDragOperation.h"
#include "Operations/TNodeOperations.h"
#include "Operations/UMeridaneEvents.h"
#include "Platform/Events/MEEvents.h"
#include "Platform/Toolkit/QOApplication.h"
#include "support/AlertSupport.h"
#include "support/MeridaneEventSupport.h"
#include "support/OperationRequestSupport.h"
#include "support/PrivateBusSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Operations/ReceiveDropSupport.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using nodetest::NodeAt;

// An event as "clas/id" with the number of items of its direct object.
std::string ReceiveEventSummary(const MEDesc& event) {
    MEEventAttributes attributes;
    MEGetEventAttributes(&event, &attributes);
    std::string out =
        rovantest::FourCCText(attributes.eventClass) + "/" + rovantest::FourCCText(attributes.eventID);
    const long count = rovantest::DirectObjectItemCount(event);
    return out + " (" + std::to_string(count) + ")";
}

// A tag of the sidebar, by its kind flag.
TRENode ReceiveTagNode(const char* name) {
    return nodetest::VirtualNode(name, 0x200000000000);
}

bool ReceiveHasTag(const std::filesystem::path& path, const std::string& name) {
    const auto [tags, status] = NodeAt(path).RovanTags(false);
    for (const TString& tag : tags)
        if (name == tag.c_str()) return true;
    return false;
}

// A folder made immutable (the node layer's locked items) while the scope lasts; `made` is false
// where the file system or the user cannot set the flag.
class ReceiveLockedFolder {
public:
    explicit ReceiveLockedFolder(const std::filesystem::path& path) : fPath(path) {
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        if (ioctl(fd, FS_IOC_GETFLAGS, &fFlags) == 0) {
            long flags = fFlags | FS_IMMUTABLE_FL;
            fMade = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        close(fd);
    }
    ~ReceiveLockedFolder() {
        if (!fMade) return;
        const int fd = open(fPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        ioctl(fd, FS_IOC_SETFLAGS, &fFlags);
        close(fd);
    }
    ReceiveLockedFolder(const ReceiveLockedFolder&) = delete;
    ReceiveLockedFolder& operator=(const ReceiveLockedFolder&) = delete;
    bool made() const { return fMade; }

private:
    std::filesystem::path fPath;
    long fFlags = 0;
    bool fMade = false;
};

// A small volume mounted read-only at `path` (a folder made for it) while the scope lasts, holding
// one file written before it was made read-only; `made` is false where this user may not mount.
class ReceiveReadOnlyVolume {
public:
    explicit ReceiveReadOnlyVolume(const std::filesystem::path& path) : fPath(path) {
        std::error_code ignored;
        std::filesystem::create_directory(path, ignored);
        if (mount("rovan-test", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") != 0) return;
        fMounted = true;
        std::ofstream(path / "kept.txt") << "kept";
        fMade = mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
    }
    ~ReceiveReadOnlyVolume() {
        if (fMounted) umount2(fPath.c_str(), MNT_DETACH);
    }
    ReceiveReadOnlyVolume(const ReceiveReadOnlyVolume&) = delete;
    ReceiveReadOnlyVolume& operator=(const ReceiveReadOnlyVolume&) = delete;
    bool made() const { return fMade; }

private:
    std::filesystem::path fPath;
    bool fMounted = false;
    bool fMade = false;
};

class ReceiveDrop : public nodetest::NodeFactoryTest {
protected:
    void SetUp() override {
        nodetest::NodeFactoryTest::SetUp();
        toolkittest::ResetApplication();
        if (rovantest::UsePrivateSessionBus().empty()) GTEST_SKIP() << "no dbus-daemon";
        fDir.file("from/a.txt", "a");
        fDir.file("from/b.txt", "b");
        fDir.dir("from/Folder");
        fDir.dir("to");
        fFrom = NodeAt(fDir / "from");
        fA = NodeAt(fDir / "from/a.txt");
        fB = NodeAt(fDir / "from/b.txt");
        fFolder = NodeAt(fDir / "from/Folder");
        fTo = NodeAt(fDir / "to");
        bool owned = false;
        fServer = std::make_unique<MEEventServer>(
            UMeridaneEvents::kRovanBundleIdentifier,
            [this](const MEDesc& event) { fReceived.push_back(ReceiveEventSummary(event)); },
            [&owned](bool isOwned) { owned = isOwned; });
        ASSERT_TRUE(fServer->start());
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return owned; }, 30));
    }
    void TearDown() override {
        fServer.reset();
        toolkittest::ResetApplication();
        nodetest::NodeFactoryTest::TearDown();
    }
    // The events the file manager heard since the last call (a marker request goes after them).
    std::vector<std::string> Heard() {
        TNodeOperations::SendDownloadMeridaneEventToRovan({});
        const std::string marker = "aevt/dwnl (0)";
        EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(
            [&] { return !fReceived.empty() && fReceived.back() == marker; }, 30));
        std::vector<std::string> heard(fReceived.begin(), fReceived.end() - (fReceived.empty() ? 0 : 1));
        fReceived.clear();
        return heard;
    }
    // A drop of items with keys held, and the alert that must refuse it.
    struct RefusedDrop {
        const char* what;
        TRENodeVector nodes;
        QOEventModifierFlags keys;
        std::string message;
    };
    // Each drop onto the target is refused with status 1: nothing sent, the source told no
    // operation, and the one alert says why.
    void ExpectEveryDropRefused(const TRENode& target, const std::vector<RefusedDrop>& drops) {
        for (const RefusedDrop& d : drops) {
            SCOPED_TRACE(d.what);
            fAlerts.Clear();
            receivedrop::TestDrag drag(d.nodes);
            drag.SetModifiers(d.keys);
            const auto [status, done] = drag.Receive(target, false, true);
            EXPECT_EQ(status, 1);
            EXPECT_EQ(done, QODragOperationNone);
            EXPECT_EQ(fAlerts.Messages(), std::vector<std::string>{d.message});
            EXPECT_TRUE(Heard().empty());
        }
    }

    nodetest::CustomNodeReleases fReleases;
    rovantest::TempDir fDir;
    rovantest::AlertRecorder fAlerts;
    TRENode fFrom, fA, fB, fFolder, fTo;
    std::unique_ptr<MEEventServer> fServer;
    std::vector<std::string> fReceived;
};

TEST_F(ReceiveDrop, OntoTheirOwnFolderWithoutKeysNothingMovesAndNoOperationIsTold) {
    receivedrop::TestDrag drag({fA, fB});
    const auto [status, done] = drag.Receive(fFrom, false);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(done, QODragOperationNone);
    EXPECT_TRUE(Heard().empty());
    EXPECT_TRUE(TDragOperation::DropReceivedForTesting());
}

// Text and an address another program drags onto a folder become a clipping file and a location
// file there, with Ctrl as a user copies and with Shift as a user moves.
TEST_F(ReceiveDrop, TextAndAnAddressBecomeAClippingAndALocationFileWithTheKeysOfACopyOrAMove) {
    const struct {
        const char* what;
        const char* data;
        bool address;
        QOEventModifierFlags keys;
        const char* file;
        std::vector<const char*> holds;
    } cases[] = {
        // The clipping keeps the text under its type code ('utf8'), its bytes in base 64.
        {"text with Ctrl", "  words to keep", false, receivedrop::kCopyKey, "words to keep.rovanclip",
         {"<string>clpt</string>", "<key>utf8</key>", "ICB3b3JkcyB0byBrZWVw"}},
        {"an address with Shift", "https://example.org/a/page", true, receivedrop::kMoveKey, ".desktop",
         {"Type=Link", "URL=https://example.org/a/page"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::set<std::string> before = rovantest::FolderListing(fDir / "to");
        receivedrop::TestDrag drag(receivedrop::kData, c.data, c.address);
        drag.SetModifiers(c.keys);
        const auto [status, done] = drag.Receive(fTo, false);
        EXPECT_EQ(status, 0);
        std::string made;
        for (const std::string& name : rovantest::FolderListing(fDir / "to"))
            if (!before.count(name)) made = name;
        ASSERT_FALSE(made.empty()) << "no file made";
        EXPECT_NE(made.find(c.file), std::string::npos) << made;
        const std::string contents = rovantest::FileContents(fDir / "to" / made);
        for (const char* part : c.holds)
            EXPECT_NE(contents.find(part), std::string::npos) << part << " in " << made << ": " << contents;
    }
    EXPECT_EQ(fAlerts.Count(), 0u);
}

TEST_F(ReceiveDrop, AFolderOntoItselfIsRefusedSilently) {
    receivedrop::TestDrag drag({fFolder});
    drag.SetModifiers(receivedrop::kCopyKey);
    const auto [status, done] = drag.Receive(fFolder, true);
    EXPECT_EQ(status, 6);
    EXPECT_EQ(done, QODragOperationNone);
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(fAlerts.Count(), 0u);
}

// A locked folder refuses every drop, whatever the keys, even for the superuser: status 1, nothing
// sent, the source told no operation, and the alert names the item (one) or only the folder.
TEST_F(ReceiveDrop, ALockedTargetRefusesTheDropAndSaysWhy) {
    ReceiveLockedFolder locked(fDir / "to");
    if (!locked.made()) GTEST_SKIP() << "the file system here keeps no immutable flag";
    const TRENode target = NodeAt(fDir / "to");
    target.Sync();
    ASSERT_TRUE(target.IsLocked());
    ExpectEveryDropRefused(target, {
        {"one file, no keys", {fA}, 0,
         "“a.txt” can’t be put into “to”. | “to” is locked, or on a disk that can’t be written to."},
        {"one file with Ctrl", {fA}, receivedrop::kCopyKey,
         "“a.txt” can’t be put into “to”. | “to” is locked, or on a disk that can’t be written to."},
        {"two files with Shift", {fA, fB}, receivedrop::kMoveKey,
         "The items can’t be put into “to”. | “to” is locked, or on a disk that can’t be written to."},
    });
    EXPECT_TRUE(rovantest::FolderListing(fDir / "to").empty());
    EXPECT_EQ(rovantest::FolderListing(fDir / "from"), (std::set<std::string>{"Folder", "a.txt", "b.txt"}));
}

// A folder on a volume that cannot be written refuses the drop as a locked one does, for the
// superuser too: status 1, nothing sent, the alert says why, and the volume keeps what it had.
TEST_F(ReceiveDrop, AReadOnlyVolumeRefusesTheDropAndSaysWhy) {
    ReceiveReadOnlyVolume volume(fDir / "disk");
    if (!volume.made()) GTEST_SKIP() << "no volume can be mounted here";
    const TRENode target = NodeAt(fDir / "disk");
    target.Sync();
    ExpectEveryDropRefused(target, {
        {"one file, no keys", {fA}, 0,
         "“a.txt” can’t be put into “disk”. | “disk” is locked, or on a disk that can’t be written to."},
        {"two files with Ctrl", {fA, fB}, receivedrop::kCopyKey,
         "The items can’t be put into “disk”. | “disk” is locked, or on a disk that can’t be written to."},
    });
    EXPECT_EQ(rovantest::FolderListing(fDir / "disk"), (std::set<std::string>{"kept.txt"}));
    EXPECT_EQ(rovantest::FolderListing(fDir / "from"), (std::set<std::string>{"Folder", "a.txt", "b.txt"}));
}

TEST_F(ReceiveDrop, AForcedCodeSkipsTheAddItemsTestsOfAPlainDrop) {
    ASSERT_EQ(chmod((fDir / "to").c_str(), 0555), 0);
    // Permissions do not bind the superuser: only the forced drops are seen then.
    if (geteuid() != 0) {
        receivedrop::TestDrag drag({fA});
        const auto [status, done] = drag.Receive(fTo, false);
        EXPECT_TRUE(status == 5 || status == 6) << status;
        EXPECT_EQ(done, QODragOperationNone);
        EXPECT_TRUE(Heard().empty());
    }
    struct Case {
        QOEventModifierFlags keys;
        const char* heard;
        uint64_t told;
    };
    for (const Case& c : {Case{receivedrop::kMoveKey, "core/move (1)", 16}, Case{receivedrop::kCopyKey, "core/clon (1)", 1}}) {
        SCOPED_TRACE(c.heard);
        receivedrop::TestDrag drag({fA});
        drag.SetModifiers(c.keys);
        const auto [status, done] = drag.Receive(fTo, false);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(Heard(), std::vector<std::string>{c.heard});
        EXPECT_EQ(done, c.told);
    }
    chmod((fDir / "to").c_str(), 0755);
}

TEST_F(ReceiveDrop, AMoveOrCopyTheFileManagerNeverHeardOfTellsTheSourceNoOperation) {
    struct Case {
        const char* what;
        QOEventModifierFlags keys;
    };
    const Case cases[] = {{"move", receivedrop::kMoveKey}, {"copy", receivedrop::kCopyKey}};
    // A failed send shows its error; the source hears of no operation.
    MESetSendStatusForTesting(-36);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " whose send failed");
        const size_t alerts = fAlerts.Count();
        receivedrop::TestDrag drag({fA});
        drag.SetModifiers(c.keys);
        const auto [status, done] = drag.Receive(fTo, false);
        EXPECT_EQ(status, 6);
        EXPECT_EQ(done, QODragOperationNone);
        EXPECT_EQ(fAlerts.Count(), alerts + 1);
    }
    MESetSendStatusForTesting(std::nullopt);
    // No file manager on the bus: a beep, and again no operation.
    fServer.reset();
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [] {
            int32_t pid = 0;
            return !UMeridaneEvents::GetAddressOfRovan(pid);
        },
        30));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " with no file manager");
        const long beeps = QOApp->_beepCount();
        receivedrop::TestDrag drag({fA});
        drag.SetModifiers(c.keys);
        const auto [status, done] = drag.Receive(fTo, false);
        EXPECT_EQ(status, 6);
        EXPECT_EQ(done, QODragOperationNone);
        EXPECT_EQ(QOApp->_beepCount(), beeps + 1);
    }
    EXPECT_TRUE(std::filesystem::exists(fDir / "from/a.txt"));
    EXPECT_FALSE(std::filesystem::exists(fDir / "to/a.txt"));
}

TEST_F(ReceiveDrop, ATagTargetTagsTheItemsOrRefusesWhenTagsCannotChange) {
    receivedrop::TestDrag drag({fA, fB});
    const TRENode tag = ReceiveTagNode("Blue Sky");
    ASSERT_TRUE(tag);
    EXPECT_EQ(drag.Drop()->ReceiveDropOnNode(tag, nullptr, true).first, 0);
    EXPECT_TRUE(ReceiveHasTag(fDir / "from/a.txt", "Blue Sky"));
    EXPECT_TRUE(ReceiveHasTag(fDir / "from/b.txt", "Blue Sky"));

    ASSERT_EQ(chmod((fDir / "from/b.txt").c_str(), 0444), 0);
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    receivedrop::TestDrag again({fA, fB});
    const TRENode other = ReceiveTagNode("Other");
    EXPECT_EQ(again.Drop()->ReceiveDropOnNode(other, nullptr, true).first, 6);
    EXPECT_FALSE(ReceiveHasTag(fDir / "from/a.txt", "Other"));
    chmod((fDir / "from/b.txt").c_str(), 0644);
}

// A delegate that records how the drop asks it to place items; it may offer the promised items'
// view or not.
class TReceiveDelegate : public QOObject, public TDropOperationDelegateProtocol, public TNodeTaskDelegateProtocol {
    QO_CLASS(TReceiveDelegate, QOObject)
public:
    void offsetSpatialData(IconSpatialData*) override { ++offsets; }
    bool useSpecialInFlightAnimation() override { return false; }
    void calculatePropertiesWithDrop_forNode_withPasteboardItem_pbItemIndex_inPropertyList_forcePlace_applyNow(
        TDropOperation*, const TRENode&, std::uintptr_t, uint32_t index, TRENodePropertyList&, bool forcePlace,
        bool) override {
        placed.emplace_back(index, forcePlace);
    }
    void receivePromiseDragNode_spatialData(const TRENode& node, IconSpatialData*) override {
        arrived.push_back(node.RawName().c_str());
    }
    void selectNodesForTask_startEditing(const TRENodeVector& nodes, bool) override {
        for (const TRENode& node : nodes)
            selected.push_back(node.RawName().c_str());
    }
    int offsets = 0;
    std::vector<std::pair<uint32_t, bool>> placed;
    std::vector<std::string> arrived;
    std::vector<std::string> selected;
};
QO_DEFINE_CLASS(TReceiveDelegate, QOObject)
QO_ADOPTS(TDropOperationDelegateProtocol)
QO_ADOPTS(TNodeTaskDelegateProtocol)
QO_METHOD(offsetSpatialData, "offsetSpatialData:")
QO_METHOD(useSpecialInFlightAnimation, "useSpecialInFlightAnimation")
QO_METHOD(calculatePropertiesWithDrop_forNode_withPasteboardItem_pbItemIndex_inPropertyList_forcePlace_applyNow,
          "calculatePropertiesWithDrop:forNode:withPasteboardItem:pbItemIndex:inPropertyList:forcePlace:applyNow:")
QO_METHOD(receivePromiseDragNode_spatialData, "receivePromiseDragNode:spatialData:")
QO_METHOD(selectNodesForTask_startEditing, "selectNodesForTask:startEditing:")
QO_END_CLASS

TEST_F(ReceiveDrop, ItemsFromTheTwentiethOnAreForcePlaced) {
    TRENodeVector nodes;
    for (int i = 1; i <= 22; ++i)
        nodes.push_back(NodeAt(fDir.file("many/item " + std::to_string(i) + ".txt", "x")));
    receivedrop::TestDrag drag(nodes);
    drag.SetModifiers(receivedrop::kCopyKey);
    auto delegate = AdoptQORef(static_cast<TReceiveDelegate*>((new TReceiveDelegate)->init()));
    auto drop = drag.Drop();
    drop->SetDelegate(delegate.get());
    EXPECT_EQ(drop->ReceiveDropOnNode(fTo, nullptr, false).first, 0);
    ASSERT_EQ(delegate->placed.size(), 22u);
    for (const auto& [index, forced] : delegate->placed)
        EXPECT_EQ(forced, index >= 20) << index;
    EXPECT_EQ(Heard(), std::vector<std::string>{"core/clon (22)"});
}

TEST_F(ReceiveDrop, APromiseArrivesWithoutTheDelegatesDropTargetView) {
    receivedrop::TestDrag drag(receivedrop::kPromising, {"promised.txt"});
    auto delegate = AdoptQORef(static_cast<TReceiveDelegate*>((new TReceiveDelegate)->init()));
    auto drop = drag.Drop();
    drop->SetDelegate(delegate.get());
    EXPECT_EQ(drop->ReceiveDropOnNode(fTo, nullptr, false).first, 0);
    fDir.file("staging/promised.txt", "p");
    std::filesystem::rename(fDir / "staging/promised.txt", fDir / "to/promised.txt");
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return !delegate->selected.empty(); }, 30));
    EXPECT_EQ(delegate->arrived, std::vector<std::string>{"promised.txt"});
    EXPECT_EQ(delegate->offsets, 1);
    EXPECT_EQ(delegate->selected, std::vector<std::string>{"promised.txt"});
    EXPECT_TRUE(Heard().empty());
}

TEST_F(ReceiveDrop, OnTheTrashVolumesAreEjectedAndFilesTrashedUnlessOneMayNotBeTrashed) {
    rovantest::ClearRecordedRequests();
    const TRENode volume = NodeAt("/");
    ASSERT_TRUE(volume.IsVolume());
    {
        receivedrop::TestDrag drag({volume, fA});
        EXPECT_EQ(drag.EndedDrop()->DropOnTrash(), 0);
        EXPECT_EQ(drag.StandardDropLocation(), uint32_t('trsh'));
        const auto requests = rovantest::RecordedRequests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].nodes, TRENodeVector{volume});
        EXPECT_EQ(Heard(), std::vector<std::string>{"core/delo (1)"});
    }
    // A file in a folder the user may not change cannot go to the Trash: nothing is done.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    rovantest::ClearRecordedRequests();
    fDir.file("fixed/stuck.txt", "s");
    ASSERT_EQ(chmod((fDir / "fixed").c_str(), 0555), 0);
    {
        receivedrop::TestDrag drag({volume, fA, NodeAt(fDir / "fixed/stuck.txt")});
        EXPECT_EQ(drag.EndedDrop()->DropOnTrash(), 6);
        EXPECT_TRUE(rovantest::RecordedRequests().empty());
        EXPECT_TRUE(Heard().empty());
    }
    // Only the first 10 items to trash are tested.
    {
        TRENodeVector nodes;
        for (int i = 0; i < 10; ++i)
            nodes.push_back(NodeAt(fDir.file("ten/f" + std::to_string(i), "x")));
        nodes.push_back(NodeAt(fDir / "fixed/stuck.txt"));
        receivedrop::TestDrag drag(nodes);
        EXPECT_EQ(drag.EndedDrop()->DropOnTrash(), 0);
        EXPECT_EQ(Heard(), std::vector<std::string>{"core/delo (11)"});
    }
    chmod((fDir / "fixed").c_str(), 0755);
}

} // namespace
