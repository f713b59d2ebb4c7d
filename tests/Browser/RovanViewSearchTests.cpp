// Searching from the embeddable view's search field, the way a user goes: Ctrl+F through the
// window's dispatch focuses the overlay bars' field, the typed keys (the run loop turning between
// them) make a search from the folder shown whose rows are the matching files of the home folder,
// and emptying the field goes back to the folder.
#include "Browser/ListView/RV_TListView.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "Browser/RVBrowserOverlayStackViewController.h"
#include "Browser/RVContainerController.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Nodes/TMDQueryAliasNode.h"
#include "Nodes/TNodeEvent.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOSearchField.h"
#include "Platform/Toolkit/QOTextView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "tests/Browser/RovanViewTestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/support/RunLoopSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

QOEvent* ViewSearchKey(char16_t c, QOEventModifierFlags flags, QOWindow* window) {
    QOString* s = QOString::stringWithCharacters(&c, 1);
    return QOEvent::
        keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
            QOEventTypeKeyDown, QOZeroPoint, flags, 0, window->windowNumber(), nullptr, s, s, false, 0);
}

// A tree in the test's home folder: the folder shown holds one match, another folder a second.
class RovanViewSearch : public ::testing::Test {
protected:
    void SetUp() override {
        const char* home = std::getenv("HOME");
        ASSERT_NE(home, nullptr);
        fTree = fs::path(home) / "SearchTree";
        fs::remove_all(fTree);
        fs::create_directories(fTree / "Reports");
        fs::create_directories(fTree / "Other");
        Write(fTree / "Reports" / "quarterly-zebra-2026.txt");
        Write(fTree / "Reports" / "notes.txt");
        Write(fTree / "Other" / "quarterly-zebra-old.txt");
    }
    void TearDown() override {
        Close();
        fs::remove_all(fTree);
    }
    // Closes the view as a host does. What the test body autoreleased outside a pool (the
    // window's key and order notifications name the window) sits in the thread's fallback pool
    // until the thread ends: drained here, the window goes now, and with it the view.
    void Close() {
        if (fView) fView->windowOrderedOut();
        if (fWindow) fWindow->orderOut(nullptr);
        fView = nullptr;
        fWindow = nullptr;
        QOAutoreleasePool::DrainFallback();
        rovantest::DrainMainRunLoop();
    }
    static void Write(const fs::path& path) {
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("x", f);
        std::fclose(f);
    }
    bool SpinUntil(const std::function<bool()>& condition, double seconds = 30.0) {
        return rovantest::SpinWithNodeEventsUntil(condition, seconds);
    }
    bool Show(const fs::path& folder) {
        QODictionary* options = QODictionary::dictionaryWithPairs(
            {{QOSTR("viewStyle"), QONumber::numberWithInteger(1)},
             {QOSTR("defaultDirectory"), QOURL::fileURLWithPath(QOString::stringWithUTF8String(folder.c_str()))}});
        fWindow = rovantest::MakeHostWindow();
        fView = rovantest::MakeRovanView(options);
        fWindow->setContentView(fView.get());
        fWindow->makeKeyAndOrderFront(nullptr);
        fView->windowOrderedIn();
        const TRENode node = nodetest::NodeAt(folder);
        return SpinUntil([&] { return Container() && Container()->target() == node; });
    }
    RVContainerController* Container() const { return fView->activeContainer(); }
    QOSearchField* Field() const {
        RVBrowserOverlayStackViewController* bars = fView->controller()->overlayStackViewController();
        return bars ? bars->searchField() : nullptr;
    }
    bool FieldHasFocus() const {
        QOTextView* editor = Field() ? Field()->currentEditor() : nullptr;
        return editor && fWindow->firstResponder() == editor;
    }
    void Press(char16_t c, QOEventModifierFlags flags = 0) {
        QOApp->sendEvent(ViewSearchKey(c, flags, fWindow.get()));
        rovantest::DrainMainRunLoop();
    }
    // The names of the list's rows.
    std::set<std::string> RowNames() const {
        std::set<std::string> names;
        auto* list = Container() ? qo_cast<RV_TListViewController>(Container()->browserViewController()) : nullptr;
        RV_TListView* outline = list ? list->listView() : nullptr;
        if (!outline) return names;
        for (QOInteger row = 0; row < outline->numberOfRows(); ++row) {
            const TRENode node = ListViewItemNode(outline->itemAtRow(row));
            if (node && node != list->fakeHeaderRowNode()) names.insert(node.Name().c_str());
        }
        return names;
    }

    fs::path fTree;
    TQORef<QOWindow> fWindow;
    TQORef<RVRovanView> fView;
};

TEST_F(RovanViewSearch, CtrlFAndTypingListTheHomeFoldersMatchesAndEmptyingTheFieldGoesBack) {
    const fs::path reports = fTree / "Reports";
    ASSERT_TRUE(Show(reports));
    ASSERT_NE(Field(), nullptr);
    // Into the folder's history, so that leaving the search has a place to go back to.
    ASSERT_TRUE(SpinUntil([&] { return !fView->controller()->historyStartIsPendingForTesting(); }));

    Press(u'f', QOEventModifierFlagCommand); // Ctrl+F as the backend maps it
    ASSERT_TRUE(FieldHasFocus());
    for (char c : std::string("zebra")) Press(char16_t(c));

    ASSERT_TRUE(SpinUntil([&] { return static_cast<bool>(Container()->searchTarget()); }));
    TMDQueryAliasNode* query = TMDQueryAliasNode::ForNode(Container()->searchTarget());
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->HereNode(), nodetest::NodeAt(reports));
    EXPECT_TRUE(FieldHasFocus());
    const std::set<std::string> matches{"quarterly-zebra-2026.txt", "quarterly-zebra-old.txt"};
    EXPECT_TRUE(SpinUntil([&] {
        const std::set<std::string> rows = RowNames();
        return std::includes(rows.begin(), rows.end(), matches.begin(), matches.end()) && !rows.count("notes.txt");
    })) << RowNames().size() << " rows";

    for (int i = 0; i < 5; ++i) Press(QODeleteCharacter);
    EXPECT_TRUE(SpinUntil([&] { return Container()->target() == nodetest::NodeAt(reports); }));
    EXPECT_FALSE(Container()->searchTarget());
    EXPECT_TRUE(SpinUntil([&] { return RowNames().count("notes.txt") == 1; }));
}

// Closing the view with a search shown lets its query go: the hits stop being hits of a live
// query (its records, watches and hits container go with the query node).
TEST_F(RovanViewSearch, ClosingTheViewWithASearchShownReleasesItsQuery) {
    ASSERT_TRUE(Show(fTree / "Reports"));
    Press(u'f', QOEventModifierFlagCommand);
    ASSERT_TRUE(FieldHasFocus());
    for (char c : std::string("zebra")) Press(char16_t(c));
    ASSERT_TRUE(SpinUntil([&] { return RowNames().count("quarterly-zebra-old.txt") == 1; }));
    TRENode hit;
    {
        auto* list = qo_cast<RV_TListViewController>(Container()->browserViewController());
        ASSERT_NE(list, nullptr);
        RV_TListView* outline = list->listView();
        for (QOInteger row = 0; row < outline->numberOfRows() && !hit; ++row) {
            const TRENode node = ListViewItemNode(outline->itemAtRow(row));
            if (node && node.Name() == TString("quarterly-zebra-old.txt")) hit = node;
        }
    }
    ASSERT_TRUE(hit);
    auto hitStatus = [&] {
        KFTypeRef value = nullptr;
        const OSStatus status = NodeCopyMDAttributeForHit(hit.GetNodeRef(), kMDItemDisplayName, &value);
        if (value) KFRelease(value);
        return status;
    };
    EXPECT_EQ(hitStatus(), kNodeNoErr);

    Close();
    EXPECT_TRUE(SpinUntil([&] { return hitStatus() == kNodeNotAHitErr; }))
        << "the query of the closed view is still alive";
}

// The key view loop from the search field: Tab while the field is edited (the run loop turning)
// moves the keyboard focus to the list of the matches, and Shift+Tab from the list back into the
// field; the search stays shown.
TEST_F(RovanViewSearch, TabFromTheSearchFieldReachesTheListAndShiftTabComesBack) {
    ASSERT_TRUE(Show(fTree / "Reports"));
    ASSERT_NE(Field(), nullptr);
    Press(u'f', QOEventModifierFlagCommand);
    ASSERT_TRUE(FieldHasFocus());
    for (char c : std::string("zebra")) Press(char16_t(c));
    ASSERT_TRUE(SpinUntil([&] { return static_cast<bool>(Container()->searchTarget()); }));
    const TRENode search = Container()->searchTarget();
    ASSERT_TRUE(SpinUntil([&] { return RowNames().count("quarterly-zebra-old.txt") == 1; }));

    auto* list = qo_cast<RV_TListViewController>(Container()->browserViewController());
    ASSERT_NE(list, nullptr);
    Press(QOTabCharacter);
    EXPECT_EQ(fWindow->firstResponder(), list->listView())
        << "the focus is on " << (fWindow->firstResponder() ? fWindow->firstResponder()->qoClass()->name() : "nothing");
    EXPECT_EQ(Container()->searchTarget(), search);
    EXPECT_EQ(std::string(TString(Field()->stringValue()).c_str()), "zebra");

    Press(QOTabCharacter, QOEventModifierFlagShift);
    EXPECT_TRUE(FieldHasFocus());
    EXPECT_EQ(Container()->searchTarget(), search);
}

} // namespace
