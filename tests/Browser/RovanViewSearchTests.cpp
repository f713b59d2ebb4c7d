// Searching from the embeddable view's search field, the way a user goes: Ctrl+F through the
// window's dispatch focuses the overlay bars' field, the typed keys (the run loop turning between
// them) make a search from the folder shown whose rows are the matching files of the home folder,
// and emptying the field goes back to the folder.
#include "Browser/ListView/RV_TListView.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "Browser/RVBrowserOverlayStackViewController.h"
#include "Browser/RVContainerController.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TSidebarSplitViewController.h"
#include "FindFile/Slices/RV_TSearchSliceController.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/NodeServices/NSSidebarContainers.h"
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
#include "Shared/TBaseFormatter.h"
#include "Sidebar/RV_TSidebarView.h"
#include "Sidebar/RV_TSidebarViewController.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/Browser/RovanViewTestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/support/AlertSupport.h"
#include "tests/support/CriteriaRowSupport.h"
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
TEST_F(RovanViewSearch, DISABLED_TabFromTheSearchFieldReachesTheListAndShiftTabComesBack) {
    QOAutoreleasePool pool;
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

// A click on a favourite in the sidebar while the view shows an unsaved search (made for editing,
// a row of the user's, its criteria shown): the sheet asks (OK, Cancel, Other) and the search stays
// until it is answered. Other goes to the favourite's folder; Cancel keeps the search, armed
// again, and the sidebar no longer selects the favourite clicked.
TEST_F(RovanViewSearch, ASidebarClickOnAnUnsavedSearchAsksOtherGoesAndCancelKeepsAndReselects) {
    nodetest::CustomNodeReleases releases;
    QOAutoreleasePool pool;
    const TRENode other = nodetest::NodeAt(fTree / "Other");
    ns::UseScriptedSidebarContainerForTesting('favs', true);
    ns::SidebarItemSpec favourite;
    favourite.target = other.GetNodeRef();
    favourite.kinds = kNodeIsContainer;
    ns::ReplaceSidebarItems(ns::SidebarContainer('favs'), {favourite});
    struct ScriptedFavourites {
        ~ScriptedFavourites() { ns::UseScriptedSidebarContainerForTesting('favs', false); }
    } scripted;
    auto text = [](const char* key) { return std::string(TString(LocalizedStringOrKey(TString(key).StringRef())).c_str()); };
    ASSERT_TRUE(Show(fTree / "Reports"));
    // The search, made for editing from Reports, with the user's row "name contains zebra".
    QOMutableDictionary* criteria = QOMutableDictionary::dictionary();
    criteria->setObject_forKey(QONumber::numberWithInt(int32_t('SCev')), QOSTR("RXScope"));
    StFetchAndReleaseNodeForQuery builder;
    builder.SetQuerySpec(TString("kMDItemFSName = \"*zebra*\"cd"), criteria, 1, TString(), false);
    builder.SetHereLocation(nodetest::NodeAt(fTree / "Reports"));
    const TRENode search = builder.NodeForQueryAlias();
    Container()->setTargetPath(TRENodeVector{search});
    ASSERT_TRUE(SpinUntil([&] { return Container()->target() == search; }));
    Container()->cmdToggleSearchSlices(nullptr);
    RV_TSearchSliceController* slice = Container()->searchSliceController();
    ASSERT_NE(slice, nullptr);
    slice->setCriteriaTo(QOArray::arrayWithObjects({rovantest::StoredCriteriaRow(
        {kMDItemDisplayName, QONumber::numberWithInt(100), QONumber::numberWithInt(104)},
        {QOSTR("Name"), QOSTR("contains"), QOSTR("zebra")})}));
    slice->criteriaSliceChange();
    rovantest::DrainMainRunLoop();
    ASSERT_TRUE(Container()->targetIsUnsavedSmartFolder());

    RV_TSidebarViewController* sidebar = Container()->sidebarSplitViewController()->sidebarViewController();
    ASSERT_NE(sidebar, nullptr);
    RV_TSidebarView* outline = sidebar->sidebar();
    QOInteger favouriteRow = -1;
    ASSERT_TRUE(SpinUntil([&] {
        for (QOInteger r = 0; r < outline->numberOfRows() && favouriteRow < 0; ++r)
            if (sidebar->nodeForItem(outline->itemAtRow(r)).Name() == other.Name()) favouriteRow = r;
        return favouriteRow >= 0;
    })) << "the sidebar does not list the favourite";

    // Cancel first, then, asked again at the next click, Other.
    const struct {
        const char* name;
        long button; // 1 Cancel, 2 Other
        bool leaves;
    } cases[] = {{"cancel", 1, false}, {"other", 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rovantest::AlertRecorder alerts(QOAlertAnswer::Click(c.button));
        const QORect rect = outline->rectOfRow(favouriteRow);
        toolkittest::Click(outline->convertPoint_toView({rect.origin.x + rect.size.width / 2,
                                                         rect.origin.y + rect.size.height / 2},
                                                        nullptr),
                           fWindow.get());
        ASSERT_TRUE(SpinUntil([&] { return alerts.Count() == 1 && alerts.Records()[0].response != 0; }))
                << "no sheet; the view shows " << Container()->target().Name().c_str();
        const QOAlertRecord& sheet = alerts.Records()[0];
        EXPECT_TRUE(sheet.sheet);
        EXPECT_EQ(sheet.messageText, text("FF62"));
        ASSERT_EQ(sheet.titles.size(), 3u);
        EXPECT_EQ(sheet.titles[0], text("AL2"));
        EXPECT_EQ(sheet.titles[2], text("AL9"));
        EXPECT_TRUE(SpinUntil([&] { return Container()->smartDiscardSearchAction() == 0; }));
        if (c.leaves) {
            EXPECT_TRUE(SpinUntil([&] { return Container()->target() == other; }));
        } else {
            EXPECT_EQ(Container()->target(), search);
            EXPECT_TRUE(Container()->targetIsUnsavedSmartFolder()) << "the search is guarded again";
            EXPECT_TRUE(SpinUntil([&] { return outline->selectedRow() != favouriteRow; }))
                    << "the favourite clicked stays selected in the sidebar";
        }
    }
    // The view goes inside the test's pool, with what the sheets left autoreleased.
    fView->windowOrderedOut();
    fWindow->orderOut(nullptr);
    fView = nullptr;
    fWindow = nullptr;
    rovantest::DrainMainRunLoop();
}

} // namespace
