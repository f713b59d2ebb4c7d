// Renaming nodes from the views: the names refused before the file system is touched, the
// no-replace rename, what is said and the event that makes the views show the current name
// again; and the alert value.
#include "Operations/TNodeOperations.h"
#include "Operations/UAlerts.h"

#include "Nodes/TNodeEvent.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/Object/QOLog.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "support/AlertSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace nodetest;

namespace {

using Calls = std::vector<std::string>;

std::string Repeat(const std::string& piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

class RenameNodes : public NodeEventsTest {
protected:
    void SetUp() override {
        NodeEventsTest::SetUp();
        fDir.file("folder/item.txt", "mine");
        fDir.file("folder/sibling.txt", "theirs");
        fItem = NodeAt(fDir / "folder/item.txt");
        fSibling = NodeAt(fDir / "folder/sibling.txt");
        fLabels.Set(fItem, "item");
        fObserver = MakeShared<RecordingObserver>(fLabels);
        ASSERT_EQ(fObserver->StartObservingNode(fItem, 0x1), kNodeNoErr);
        fAlerts = std::make_unique<rovantest::AlertRecorder>();
    }
    void TearDown() override {
        fAlerts.reset();
        fObserver->StopObservingNode(fItem, 0x1);
        NodeEventsTest::TearDown();
    }
    // Renames the item alone, as the browser view asks (display names, interaction allowed).
    void Rename(const TString& name) {
        fObserver->Clear();
        fAlerts->Clear();
        TNodeOperations::RenameNodes(TRENodeVector{fItem}, {name}, true, false, true, nullptr);
        Drain();
    }
    // The standard message for a status about the item.
    std::string Standard(int status) const {
        TString mainText, subText;
        UAlerts::GetStandardErrorMessage(status, fItem, mainText, subText);
        return std::string(mainText.c_str()) + " | " + subText.c_str();
    }

    rovantest::TempDir fDir;
    TRENode fItem, fSibling;
    std::shared_ptr<RecordingObserver> fObserver;
    std::unique_ptr<rovantest::AlertRecorder> fAlerts; // the messages the user is told
    std::vector<std::string> Messages() const { return fAlerts->Messages(); }
};

TEST_F(RenameNodes, RefusedNamesLeaveTheItemAsItWasAndAreReportedOnce) {
    const ino_t inode = rovantest::InodeOf(fDir / "folder/item.txt");
    const Calls revert = {"NodeChanged(item,item,'pnam')"};
    const struct {
        const char* what;
        TString name;
        bool reachesFileSystem;
        int status;   // the standard message said, 0 for none
        bool reverts; // the views are told to show the current name again
    } cases[] = {
        {"empty: refused without a word", TString(""), false, 0, true},
        {"unchanged: nothing at all", TString("item.txt"), false, 0, false},
        {"a slash", TString("a/b"), false, -37, true},
        {"a NUL", TString("a\0b", 3), false, -37, true},
        {"dot", TString("."), false, -37, true},
        {"dot dot", TString(".."), false, -37, true},
        {"256 bytes of UTF-8 in 128 units", TString(Repeat("\xC3\xA9", 128).c_str()), false, -1410, true},
        {"256 UTF-16 units", TString(std::string(256, 'n').c_str()), false, -1410, true},
        {"an existing sibling's name", TString("sibling.txt"), true, -48, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const unsigned before = ns::RenamesReachingFileSystemForTesting();
        Rename(c.name);
        EXPECT_EQ(ns::RenamesReachingFileSystemForTesting(), before + (c.reachesFileSystem ? 1 : 0));
        EXPECT_EQ(Messages(),
                  c.status ? std::vector<std::string>{Standard(c.status)} : std::vector<std::string>{});
        EXPECT_EQ(fObserver->Calls(), c.reverts ? revert : Calls());
        EXPECT_EQ(rovantest::FolderListing(fDir / "folder"), (std::set<std::string>{"item.txt", "sibling.txt"}));
        EXPECT_EQ(rovantest::FileContents(fDir / "folder/item.txt"), "mine");
        EXPECT_EQ(rovantest::FileContents(fDir / "folder/sibling.txt"), "theirs");
        EXPECT_EQ(rovantest::InodeOf(fDir / "folder/item.txt"), inode);
        EXPECT_EQ(fItem.RawName(), "item.txt");
    }
    EXPECT_EQ(NodeValidate(fSibling.GetNodeRef()), kNodeNoErr);
}

TEST_F(RenameNodes, AnAcceptedNameRenamesTheItemInPlace) {
    const ino_t inode = rovantest::InodeOf(fDir / "folder/item.txt");
    Rename(TString("Report.txt"));
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(rovantest::FolderListing(fDir / "folder"), (std::set<std::string>{"Report.txt", "sibling.txt"}));
    EXPECT_EQ(rovantest::InodeOf(fDir / "folder/Report.txt"), inode);
    EXPECT_EQ(fItem.RawName(), "Report.txt");
    // The node layer's own change, once; nothing made up on top.
    EXPECT_EQ(fObserver->Calls(), Calls({"NodeChanged(item,item,'pnam')"}));

    // 255 bytes is still a name.
    const std::string full = Repeat("\xE2\x82\xAC", 83) + "yz.txt"; // 249 + 6 bytes
    ASSERT_EQ(full.size(), 255u);
    Rename(TString(full.c_str()));
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(rovantest::FolderListing(fDir / "folder"), (std::set<std::string>{full, "sibling.txt"}));
}

TEST_F(RenameNodes, NodesWithoutAFileOperationNodeGoWithTheirNames) {
    TNodeOperations::RenameNodes(TRENodeVector{TRENode(), fItem, fSibling},
                                 {TString("x"), TString("a.txt"), TString("b.txt")}, false, false, true,
                                 nullptr);
    Drain();
    EXPECT_EQ(rovantest::FolderListing(fDir / "folder"), (std::set<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(fItem.RawName(), "a.txt");
    EXPECT_EQ(fSibling.RawName(), "b.txt");
}

// The alert value: its defaults, and the real alert it shows, answered by the keys a user types.
TEST(Alert, ShowsItsTextsAndTitlesAndAnswersTheButtonPressed) {
    TAlert alert(TString("Main"), TString("Sub"), TString("OK"), TString(), TString());
    EXPECT_EQ(alert.fAlertType, 0);
    EXPECT_EQ(alert.fDefaultButton, 0);
    EXPECT_EQ(alert.fCancelButton, 1);
    EXPECT_FALSE(alert.fForceFront);
    alert.Button2TitleCancel();
    EXPECT_EQ(alert.fButton2Title, "Cancel");

    rovantest::AlertRecorder alerts;
    alerts.Push(QOAlertAnswer::Key(u'\r'));
    alerts.Push(QOAlertAnswer::Key(u'\x1b'));
    EXPECT_EQ(alert.DisplayStdAlert(), 1);
    EXPECT_EQ(alert.DisplayStdAlert(), 2);
    ASSERT_EQ(alerts.Count(), 2u);
    const QOAlertRecord& shown = alerts.Records()[0];
    EXPECT_EQ(shown.messageText, "Main");
    EXPECT_EQ(shown.informativeText, "Sub");
    EXPECT_EQ(shown.titles, (std::vector<std::string>{"OK", "Cancel"}));
    EXPECT_EQ(shown.style, QOAlertStyleCritical);
    EXPECT_FALSE(shown.sheet);
}

} // namespace
