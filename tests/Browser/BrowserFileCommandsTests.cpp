// The browser view controller's duplicate and Trash commands: their validations on real items (a
// folder of files, the Trash's own folder with items that can be put back) and the requests they
// send to the file manager, as a receiver owning its name on the test's private bus hears them.
#include "Operations/StMEDesc.h"
#include "Operations/TNodeOperations.h"
#include "Operations/UMeridaneEvents.h"
#include "Platform/Events/MEEvents.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Shared/Tavin/RV_TCommandValidation.h"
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

std::string EventCode(uint32_t code) {
    std::string out(4, ' ');
    for (int i = 0; i < 4; ++i)
        out[size_t(i)] = char((code >> (8 * (3 - i))) & 0xFF);
    return out;
}

// "clas/id (items)" and, for a deletion, whether it is immediate.
std::string EventSummary(const MEDesc& event) {
    MEEventAttributes attributes;
    MEGetEventAttributes(&event, &attributes);
    std::string out = EventCode(attributes.eventClass) + "/" + EventCode(attributes.eventID);
    StMEDesc items;
    MEGetParamDesc(&event, kMEKeyDirectObject, kMETypeWildCard, &items);
    long count = items.descriptorType == kMETypeNull ? 0 : 1;
    if (items.descriptorType == kMETypeList) MECountItems(&items, &count);
    out += " (" + std::to_string(count) + ")";
    StMEDesc now;
    if (MEGetParamDesc(&event, kMEImmediatelyKey, kMETypeBoolean, &now) == 0) {
        bool immediately = false;
        MEGetDescData(&now, &immediately, 1);
        out += immediately ? " at once" : " to the Trash";
    }
    return out;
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

TEST_F(BrowserFileCommands, DuplicateValidatesOnWhatIsSelected) {
    struct Case {
        const char* what;
        TRENodeVector selection;
        bool duplicate;
    };
    const Case cases[] = {
        {"nothing selected", {}, false},
        {"two files", {fItems[0], fItems[1]}, true},
        // A node that names nothing on disk cannot be duplicated.
        {"a file that is gone", {nodetest::NodeAt(fDir / "gone.txt")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fController->fSelection = c.selection;
        EXPECT_EQ(fController->validateDuplicate(MenuItem("cmdDuplicate:").get()), c.duplicate);
    }
    // The container's consent comes first.
    fController->fSelection = {fItems[0]};
    fContainer->answers.canDuplicateItems = false;
    EXPECT_FALSE(fController->validateDuplicate(MenuItem("cmdDuplicate:").get()));
}

TEST_F(BrowserFileCommands, DuplicateSendsTheSelectionToTheFileManager) {
    if (!StartReceiver()) GTEST_SKIP() << "no dbus-daemon";
    fController->fSelection = {fItems[0], fItems[2]};
    EXPECT_EQ(Perform("cmdDuplicate:"), std::vector<std::string>{"core/clon (2)"});
    fController->fSelection = {};
    EXPECT_EQ(Perform("cmdDuplicate:"), std::vector<std::string>{});
}

} // namespace
