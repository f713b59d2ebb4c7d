// The browser view controller's duplicate and Trash commands: their validations on real items (a
// folder of files, the Trash's own folder with items that can be put back) and the requests they
// send to the file manager, as a receiver owning its name on the test's private bus hears them.
#include "Operations/StMEDesc.h"
#include "Operations/TNodeOperations.h"
#include "Operations/UMeridaneEvents.h"
#include "Platform/Events/MEEvents.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Shared/Tavin/RV_TCommandValidation.h"
#include "support/AlertSupport.h"
#include "support/MeridaneEventSupport.h"
#include "support/PrivateBusSupport.h"
#include "tests/Browser/BrowserViewControllerTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace bvctest;

namespace {

// "clas/id (items)" and, for a deletion, whether it is immediate.
std::string EventSummary(const MEDesc& event) {
    MEEventAttributes attributes;
    MEGetEventAttributes(&event, &attributes);
    std::string out =
        rovantest::FourCCText(attributes.eventClass) + "/" + rovantest::FourCCText(attributes.eventID);
    const long count = rovantest::DirectObjectItemCount(event);
    out += " (" + std::to_string(count) + ")";
    StMEDesc now;
    if (MEGetParamDesc(&event, kMEImmediatelyKey, kMETypeBoolean, &now) == 0) {
        bool immediately = false;
        MEGetDescData(&now, &immediately, 1);
        out += immediately ? " at once" : " to the Trash";
    }
    return out;
}

std::string LocalizedTitle(const char* key) {
    TAutoRef<KFStringRef> text(TString::CopyLocalizedString(TString(key), LocalizationTable(1)));
    return text.get() ? TString(text.get()).c_str() : key;
}

class BrowserFileCommands : public ::testing::Test {
protected:
    void SetUp() override {
        RVRovanViewGutsController::initializeCounted();
        fDir.tree({"a.txt", "b.txt", "c.txt"});
        fFolder = nodetest::NodeAt(fs::canonical(fDir.path()));
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            fItems.push_back(nodetest::NodeAt(fDir / name));
        fContainer = MakeContainer(fFolder);
        fContainer->answers.canDuplicateItems = true;
        fContainer->answers.canMoveItemsToTrash = true;
        fContainer->answers.browserViewHasFocus = true;
        fController = MakeController({fFolder}, fContainer.get(), 'Nlsv');
    }
    void TearDown() override {
        bvctest::TearDown(fController.get(), nullptr);
        fController = nullptr;
        fServer.reset();
        rovantest::DrainMainRunLoop();
        RVRovanViewGutsController::finalizeCounted();
    }
    TQORef<QOMenuItem> MenuItem(const char* action) {
        return AdoptQORef(
            (new QOMenuItem)->initWithTitle_action_keyEquivalent(QOSTR("?"), QOSel(action), QOSTR("")));
    }
    bool StartReceiver() {
        if (rovantest::UsePrivateSessionBus().empty()) return false;
        bool owned = false;
        fServer = std::make_unique<MEEventServer>(
            UMeridaneEvents::kRovanBundleIdentifier,
            [this](const MEDesc& event) { fHeard.push_back(EventSummary(event)); },
            [&owned](bool isOwned) { owned = isOwned; });
        return fServer->start() && rovantest::SpinMainRunLoopUntil([&] { return owned; }, 30);
    }
    // Performs the command as a key or menu does, once it validates, and answers what the file
    // manager heard (a marker request goes after it: the bus keeps one sender's order).
    std::vector<std::string> Perform(const char* command) {
        fHeard.clear();
        RV_TCommandValidation::performIfValidated_target(QOSel(command), fController.get());
        TNodeOperations::SendDownloadMeridaneEventToRovan({});
        const std::string marker = "aevt/dwnl (0)";
        EXPECT_TRUE(
            rovantest::SpinMainRunLoopUntil([&] { return !fHeard.empty() && fHeard.back() == marker; }, 30));
        if (!fHeard.empty()) fHeard.pop_back();
        return fHeard;
    }

    QOAutoreleasePool fPool;
    rovantest::TempDir fDir;
    TRENode fFolder;
    TRENodeVector fItems;
    TQORef<TestContainer> fContainer;
    TQORef<TestBrowserViewController> fController;
    std::unique_ptr<MEEventServer> fServer;
    std::vector<std::string> fHeard;
};

TEST_F(BrowserFileCommands, DuplicateAndTrashValidateOnWhatIsSelected) {
    struct Case {
        const char* what;
        TRENodeVector selection;
        bool duplicate, trash, toolbar, deleteNow;
    };
    const Case cases[] = {
        {"nothing selected", {}, false, false, false, false},
        {"two files", {fItems[0], fItems[1]}, true, true, true, true},
        // A node that names nothing on disk can be neither duplicated nor trashed.
        {"a file that is gone", {nodetest::NodeAt(fDir / "gone.txt")}, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fController->fSelection = c.selection;
        EXPECT_EQ(fController->validateDuplicate(MenuItem("cmdDuplicate:").get()), c.duplicate);
        TQORef<QOMenuItem> trashItem = MenuItem("cmdMoveToTrash:");
        EXPECT_EQ(fController->validateMoveToTrash(trashItem.get()), c.trash);
        EXPECT_EQ(std::string(trashItem->title()->UTF8String()), LocalizedTitle("N153"));
        EXPECT_EQ(fController->validateMoveToTrashFromToolbar(MenuItem("cmdMoveToTrashFromToolbar:").get()),
                  c.toolbar);
        EXPECT_EQ(fController->validateDeleteImmediately(MenuItem("cmdDeleteImmediately:").get()),
                  c.deleteNow);
    }
    // The container's consent comes first.
    fController->fSelection = {fItems[0]};
    fContainer->answers.canDuplicateItems = false;
    EXPECT_FALSE(fController->validateDuplicate(MenuItem("cmdDuplicate:").get()));
}

// A folder that was trashed, opened in the Trash: the command puts back, and only items lying
// directly in the Trash with their info files can be put back, so none inside the folder can.
TEST_F(BrowserFileCommands, InsideTheTrashTheTrashCommandIsPutBack) {
    const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
    fs::create_directories(trash / "files/Old");
    fs::create_directories(trash / "info");
    std::ofstream(trash / "files/Old/inner.txt") << "inner";
    std::ofstream(trash / "info/Old.trashinfo")
        << "[Trash Info]\nPath=" << (fDir / "Old").string() << "\nDeletionDate=2026-12-31T10:00:00\n";
    const TRENode old = nodetest::NodeAt(trash / "files/Old");
    const TRENode inner = nodetest::NodeAt(trash / "files/Old/inner.txt");
    ASSERT_TRUE(old.CanPutBack());
    TQORef<TestContainer> container = MakeContainer(old);
    container->answers.canMoveItemsToTrash = true;
    container->answers.browserViewHasFocus = true;
    TQORef<TestBrowserViewController> controller = MakeController({old}, container.get(), 'Nlsv');
    ASSERT_TRUE(controller->target().IsInsideTrash());

    struct Case {
        const char* what;
        TRENodeVector selection;
        bool trash;
    };
    for (const Case& c :
         {Case{"an item inside the trashed folder", {inner}, false}, Case{"nothing", {}, true}}) {
        SCOPED_TRACE(c.what);
        controller->fSelection = c.selection;
        TQORef<QOMenuItem> trashItem = MenuItem("cmdMoveToTrash:");
        EXPECT_EQ(controller->validateMoveToTrash(trashItem.get()), c.trash);
        EXPECT_EQ(std::string(trashItem->title()->UTF8String()), LocalizedTitle("N153.1"));
        EXPECT_FALSE(
            controller->validateMoveToTrashFromToolbar(MenuItem("cmdMoveToTrashFromToolbar:").get()));
        EXPECT_EQ(controller->validateDeleteImmediately(MenuItem("cmdDeleteImmediately:").get()),
                  !c.selection.empty());
    }
    bvctest::TearDown(controller.get(), nullptr);
    fs::remove_all(trash);
}

TEST_F(BrowserFileCommands, DuplicateSendsTheSelectionToTheFileManager) {
    if (!StartReceiver()) GTEST_SKIP() << "no dbus-daemon";
    fController->fSelection = {fItems[0], fItems[2]};
    EXPECT_EQ(Perform("cmdDuplicate:"), std::vector<std::string>{"core/clon (2)"});
    fController->fSelection = {};
    EXPECT_EQ(Perform("cmdDuplicate:"), std::vector<std::string>{});
}

// The Trash commands: the menu's and the toolbar's to the Trash, deleting at once after its
// question (Cancel sends nothing).
TEST_F(BrowserFileCommands, TrashAndDeleteSendTheSelectionToTheFileManager) {
    if (!StartReceiver()) GTEST_SKIP() << "no dbus-daemon";
    rovantest::AlertRecorder alerts;
    fController->fSelection = {fItems[1]};
    EXPECT_EQ(Perform("cmdMoveToTrash:"), std::vector<std::string>{"core/delo (1) to the Trash"});
    fController->fSelection = {fItems[0], fItems[1]};
    EXPECT_EQ(Perform("cmdMoveToTrashFromToolbar:"), std::vector<std::string>{"core/delo (2) to the Trash"});
    EXPECT_EQ(alerts.Count(), 0u);

    alerts.Push(QOAlertAnswer::Key(0x1B));
    EXPECT_EQ(Perform("cmdDeleteImmediately:"), std::vector<std::string>{});
    alerts.Push(QOAlertAnswer::Click(0));
    EXPECT_EQ(Perform("cmdDeleteImmediately:"), std::vector<std::string>{"core/delo (2) at once"});
    EXPECT_EQ(alerts.Count(), 2u);
}

} // namespace
