// Renaming nodes from the views: the names refused before the file system is touched and why,
// the questions about hidden names and extensions, the no-replace rename, and the event that
// makes the views show the current name again; and the alert value.
#include "Operations/TNodeOperations.h"
#include "Operations/TRenameAction.h"
#include "Operations/TUndoableAction.h"
#include "Operations/UAlerts.h"

#include "Nodes/TNodeEvent.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/Object/QOLog.h"
#include "Shared/RV_TUserDefaults.h"
#include "support/RunLoopSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "support/AlertSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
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

// Sets registry preferences for one test and puts them back.
class PreferenceScope {
public:
    void Set(int id, bool value) {
        fSaved.emplace_back(id, RV_TUserDefaults::boolForRegID(UDefaults::RegistryID(id)));
        RV_TUserDefaults::setBool_forRegID(value, UDefaults::RegistryID(id));
    }
    ~PreferenceScope() {
        for (auto it = fSaved.rbegin(); it != fSaved.rend(); ++it)
            RV_TUserDefaults::setBool_forRegID(it->second, UDefaults::RegistryID(it->first));
    }

private:
    std::vector<std::pair<int, bool>> fSaved;
};

// Renames as the views ask: through the entry layer, which posts the undoable rename on the
// process's undo stack; the questions are real alerts, answered through the toolkit's script.
class RenameNodes : public NodeEventsTest {
protected:
    void SetUp() override {
        NodeEventsTest::SetUp();
        fManager = TUndoableActionManager::MakeInstance();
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
        fManager.reset();
        NodeEventsTest::TearDown();
    }
    // Renames the nodes, as the browser view asks (display names, interaction allowed).
    void Rename(const TRENodeVector& nodes, const std::vector<TString>& names, bool isDisplayName = true) {
        fObserver->Clear();
        fAlerts->Clear();
        TNodeOperations::RenameNodes(nodes, names, isDisplayName, false, true, nullptr);
        Drain();
    }
    void Rename(const TRENode& node, const TString& name, bool isDisplayName = true) {
        Rename(TRENodeVector{node}, {name}, isDisplayName);
    }
    // Serves the main run loop and the node events until the condition holds.
    bool WaitFor(const std::function<bool()>& condition) {
        return rovantest::SpinMainRunLoopUntil([&] {
            TNodeEventHandler::HandleNodeEvents();
            return condition();
        });
    }
    // The last rename posted has been done by the node layer, to its last report.
    bool WaitUntilRenamed() {
        if (fManager->UndoStack().empty()) return false;
        const auto action = std::dynamic_pointer_cast<TRenameAction>(fManager->UndoStack().back());
        return action &&
               WaitFor([&] { return action->CompletedRenamesForTesting() == action->Nodes().size(); });
    }
    // The node's own name, which the node layer sets as it hears of its rename.
    bool WaitForName(const TRENode& node, const char* name) {
        return WaitFor([&] { return node.RawName() == name; });
    }
    bool WaitForListing(const std::set<std::string>& names) {
        return WaitFor([&] { return rovantest::FolderListing(fDir / "folder") == names; });
    }
    TRENode File(const char* name, const char* contents = "") {
        fDir.file((std::string("folder/") + name).c_str(), contents);
        return NodeAt(fDir / "folder" / name);
    }
    std::vector<std::string> Messages() const { return fAlerts->Messages(); }

    std::shared_ptr<TUndoableActionManager> fManager;
    rovantest::TempDir fDir;
    TRENode fItem, fSibling;
    std::shared_ptr<RecordingObserver> fObserver;
    std::unique_ptr<rovantest::AlertRecorder> fAlerts; // the messages the user is told
};

const char* const kCannotUse =
    " | Try using a name with fewer characters, or with no punctuation marks or control characters.";
const char* const kReserved = "” is reserved. Please choose another name. | ";

TEST_F(RenameNodes, RefusedNamesLeaveTheItemAsItWasAndSayWhy) {
    const ino_t inode = rovantest::InodeOf(fDir / "folder/item.txt");
    const Calls revert = {"NodeChanged(item,item,'pnam')"};
    const std::string longName(300, 'n');
    const std::string longBytes = Repeat("\xC3\xA9", 128); // 256 bytes of UTF-8 in 128 units
    const struct {
        const char* what;
        TString name;
        std::string said; // the one message, "" for none
        bool reverts;     // the views are told to show the current name again
    } cases[] = {
        {"empty: refused without a word", TString(""), "", true},
        {"unchanged: nothing at all", TString("item.txt"), "", false},
        {"a slash", TString("a/b"), std::string("The name “a/b” can’t be used.") + kCannotUse, true},
        {"a control character", TString("a\x01z"),
         std::string("The name “a\x01z” can’t be used.") + kCannotUse, true},
        {"dot", TString("."), std::string("The name “.") + kReserved, true},
        {"dot dot", TString(".."), std::string("The name “..") + kReserved, true},
        {"the trash", TString(".Trash"), std::string("The name “.Trash") + kReserved, true},
        {"the trash in capitals", TString(".TRASH"), std::string("The name “.TRASH") + kReserved, true},
        {"the trash in small letters", TString(".trash"), std::string("The name “.trash") + kReserved, true},
        {"a dot name while hidden files are not shown", TString(".notes"),
         "You can’t use a name that begins with a dot “.”, because these names are reserved for the system. "
         "Please choose another name. | ",
         true},
        {"300 characters", TString(longName.c_str()),
         "The name “" + std::string(32, 'n') + "…” is too long. | Please use a shorter name.", true},
        // Names are handed over composed: the 32 units shown are 32 accented letters.
        {"256 bytes of UTF-8", TString(longBytes.c_str()),
         "The name “" + Repeat("\xC3\xA9", 32) + "…” is too long. | Please use a shorter name.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const unsigned before = ns::RenamesReachingFileSystemForTesting();
        Rename(fItem, c.name);
        EXPECT_EQ(ns::RenamesReachingFileSystemForTesting(), before);
        EXPECT_EQ(Messages(), c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said});
        EXPECT_EQ(fObserver->Calls(), c.reverts ? revert : Calls());
        EXPECT_EQ(rovantest::FolderListing(fDir / "folder"), (std::set<std::string>{"item.txt", "sibling.txt"}));
        EXPECT_EQ(rovantest::FileContents(fDir / "folder/item.txt"), "mine");
        EXPECT_EQ(rovantest::InodeOf(fDir / "folder/item.txt"), inode);
        EXPECT_EQ(fItem.RawName(), "item.txt");
        // A refused rename does not stay on the undo stack.
        EXPECT_TRUE(fManager->UndoStack().empty());
    }

    // A NUL is refused as a control character is (the text cannot be compared as bytes), and so
    // is half of a surrogate pair, which names no character (pasted text may hold one).
    TString halfPair("a-b");
    halfPair.SetUniChar(1, 0xD8C2);
    for (const TString& name : {TString("a\0b", 3), halfPair}) {
        const unsigned before = ns::RenamesReachingFileSystemForTesting();
        Rename(fItem, name);
        EXPECT_EQ(ns::RenamesReachingFileSystemForTesting(), before);
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_EQ(Messages()[0].substr(0, 13), "The name “a");
        EXPECT_EQ(fObserver->Calls(), revert);
        EXPECT_EQ(fItem.RawName(), "item.txt");
    }
}

TEST_F(RenameNodes, AnExistingNameIsRefusedByTheFileSystemAndSaidWithItsExtension) {
    Rename(fItem, TString("sibling.txt"));
    ASSERT_TRUE(WaitFor([&] { return fAlerts->Count() == 1; }));
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{
                  "The name “sibling” with the extension “.txt” is already taken. Please choose a "
                  "different name. | "}));
    EXPECT_TRUE(WaitFor([&] { return fObserver->Calls() == Calls({"NodeChanged(item,item,'pnam')"}); }));
    EXPECT_EQ(rovantest::FileContents(fDir / "folder/item.txt"), "mine");
    EXPECT_EQ(rovantest::FileContents(fDir / "folder/sibling.txt"), "theirs");
    EXPECT_EQ(NodeValidate(fSibling.GetNodeRef()), kNodeNoErr);
}

TEST_F(RenameNodes, AnAcceptedNameRenamesTheItemInPlace) {
    const ino_t inode = rovantest::InodeOf(fDir / "folder/item.txt");
    Rename(fItem, TString("Report.txt"));
    ASSERT_TRUE(WaitUntilRenamed());
    ASSERT_TRUE(WaitForName(fItem, "Report.txt"));
    EXPECT_EQ(rovantest::FolderListing(fDir / "folder"), (std::set<std::string>{"Report.txt", "sibling.txt"}));
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(rovantest::InodeOf(fDir / "folder/Report.txt"), inode);
    // The node layer's own changes, once each (the name, then the extension's hidden state the
    // rename settled); nothing made up on top.
    EXPECT_TRUE(WaitFor([&] { return fObserver->Calls().size() >= 2; }));
    EXPECT_EQ(fObserver->Calls(), Calls({"NodeChanged(item,item,'pnam')", "NodeChanged(item,item,'hext')"}));

    // 255 bytes is still a name.
    const std::string full = Repeat("\xE2\x82\xAC", 83) + "yz.txt"; // 249 + 6 bytes
    ASSERT_EQ(full.size(), 255u);
    Rename(fItem, TString(full.c_str()));
    EXPECT_TRUE(WaitForListing({full, "sibling.txt"}));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(RenameNodes, NodesWithoutAFileOperationNodeGoWithTheirNames) {
    Rename(TRENodeVector{TRENode(), fItem, fSibling}, {TString("x"), TString("a.txt"), TString("b.txt")},
           false);
    ASSERT_TRUE(WaitForListing({"a.txt", "b.txt"}));
    EXPECT_TRUE(WaitForName(fItem, "a.txt"));
    EXPECT_TRUE(WaitForName(fSibling, "b.txt"));
}

// Names that hide their item: refused while hidden files are not shown, asked about otherwise
// (by either preference); a cancelled question changes nothing.
TEST_F(RenameNodes, DotNamesAreRefusedOrAskedByThePreferences) {
    for (const int preference : {21, 59}) {
        SCOPED_TRACE(preference);
        PreferenceScope prefs;
        prefs.Set(preference, true);
        fAlerts->Push(QOAlertAnswer::Key(u'\x1b'));
        Rename(fItem, TString(".item.txt"));
        ASSERT_EQ(
            fAlerts->MainTexts(),
            (std::vector<std::string>{"Names that begin with a dot “.” are reserved for the system. The item "
                                      "will be hidden. Are you sure you want to use this name?"}));
        const Calls calls = fObserver->Calls();
        EXPECT_NE(std::find(calls.begin(), calls.end(), "NodeChanged(item,item,'pnam')"), calls.end());
        EXPECT_EQ(fItem.RawName(), "item.txt");

        fAlerts->Push(QOAlertAnswer::Key(u'\r'));
        Rename(fItem, TString(".item.txt"));
        ASSERT_TRUE(WaitUntilRenamed());
        ASSERT_TRUE(WaitForName(fItem, ".item.txt"));
        EXPECT_EQ(fAlerts->Count(), 1u);
        // Back, without a question: the item's name already starts with a dot.
        Rename(fItem, TString("item.txt"));
        ASSERT_TRUE(WaitUntilRenamed());
        ASSERT_TRUE(WaitForName(fItem, "item.txt"));
        EXPECT_EQ(fAlerts->Count(), 0u);
    }
}

// The extension rules: an added known extension is asked about and the second button keeps the
// name; a hidden known extension that is left out is kept; a change between two extensions of
// one image type asks nothing, a change to another type asks and its default keeps the old one;
// a saved search keeps its own extension.
TEST_F(RenameNodes, ExtensionChangesAskOrKeepTheExtension) {
    const TRENode plain = File("plain");
    fAlerts->Push(QOAlertAnswer::Click(1));
    Rename(plain, TString("plain.txt"));
    ASSERT_EQ(fAlerts->MainTexts(),
              (std::vector<std::string>{
                  "Are you sure you want to add the extension “.txt” to the end of the name?"}));
    EXPECT_EQ(fAlerts->Records()[0].titles, (std::vector<std::string>{"Add", "Don’t Add"}));
    EXPECT_EQ(fAlerts->Records()[0].defaultButton, 1);
    EXPECT_EQ(plain.RawName(), "plain");
    fAlerts->Push(QOAlertAnswer::Click(0));
    Rename(plain, TString("plain.txt"));
    ASSERT_TRUE(WaitUntilRenamed());
    ASSERT_TRUE(WaitForName(plain, "plain.txt"));

    // Hidden and known: typing the name without it keeps it.
    ASSERT_EQ(fItem.SetExtensionHidden(true), kNodeNoErr);
    Rename(fItem, TString("report"));
    ASSERT_TRUE(WaitUntilRenamed());
    ASSERT_TRUE(WaitForName(fItem, "report.txt"));
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(fItem.IsExtensionHidden());

    const TRENode photo = File("photo.jpg");
    Rename(photo, TString("photo.jpeg"));
    ASSERT_TRUE(WaitUntilRenamed());
    ASSERT_TRUE(WaitForName(photo, "photo.jpeg"));
    EXPECT_TRUE(Messages().empty());

    Rename(photo, TString("photo.png")); // Return: the default, "Keep"
    ASSERT_EQ(
        fAlerts->MainTexts(),
        (std::vector<std::string>{"Are you sure you want to change the extension from “.jpeg” to “.png”?"}));
    EXPECT_EQ(fAlerts->Records()[0].titles, (std::vector<std::string>{"Use .png", "Keep .jpeg"}));
    EXPECT_FALSE(fAlerts->Records()[0].showsSuppressionButton);
    EXPECT_EQ(photo.RawName(), "photo.jpeg");
    EXPECT_EQ(fObserver->Calls(), Calls());

    const TRENode search = File("query.savedSearch");
    Rename(search, TString("mine"), false);
    ASSERT_TRUE(WaitUntilRenamed());
    ASSERT_TRUE(WaitForName(search, "mine.savedSearch"));
    EXPECT_TRUE(Messages().empty());
    Rename(search, TString("mine.txt"), false);
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"The extension “.savedSearch” of this item can’t be changed. | "}));
    EXPECT_EQ(search.RawName(), "mine.savedSearch");
}

// In a bulk rename the extension question has a box that answers it for the rest.
TEST_F(RenameNodes, TheSuppressionBoxAnswersTheRestOfABulkRename) {
    const TRENodeVector photos{File("a.jpg"), File("b.jpg"), File("c.jpg")};
    QOAlertAnswer use = QOAlertAnswer::Click(0);
    use.checkSuppressionBox = true;
    fAlerts->Push(use);
    Rename(photos, {TString("a.png"), TString("b.png"), TString("c.png")});
    ASSERT_TRUE(WaitForListing({"a.png", "b.png", "c.png", "item.txt", "sibling.txt"}));
    ASSERT_EQ(fAlerts->Count(), 1u);
    EXPECT_TRUE(fAlerts->Records()[0].showsSuppressionButton);
    EXPECT_EQ(fAlerts->Records()[0].suppressionTitle, "Apply to all");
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
