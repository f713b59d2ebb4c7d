// Search in the window container over real folders: the text typed in the owner's search field
// (through the window's dispatch, the field sending its action as it changes) makes a search of
// the default scope from the folder shown or refines the search shown, a saved search gets a
// filtered search inside it, cancelling clears or goes back; and the guard that asks before an
// edited, unsaved search with its criteria shown is left or closed.
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TBrowserViewContainerController.h"
#include "Browser/RV_TDiscardSmartFolderSheetClient.h"
#include "Browser/RV_TWindowHistory.h"
#include "FindFile/Slices/RV_TSearchSliceController.h"
#include "Nodes/TMDQueryAliasNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/KFPropertyList.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOSearchField.h"
#include "Platform/Toolkit/QOTextView.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TBaseFormatter.h"
#include "support/AlertSupport.h"
#include "support/CriteriaRowSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include "WindowContainerSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace containertest;

std::string SearchText(const char* key) {
    return TString(LocalizedStringOrKey(TString(key).StringRef())).c_str();
}

TRENodeVector SearchPathTo(const fs::path& path) {
    return TRENodeVector(nodetest::NodeAt(path).GetTargetPath());
}

QOEvent* SearchKey(char16_t c, QOWindow* window) {
    QOString* s = QOString::stringWithCharacters(&c, 1);
    return QOEvent::
        keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
            QOEventTypeKeyDown, QOZeroPoint, 0, 0, window->windowNumber(), nullptr, s, s, false, 0);
}

TMDQueryAliasNode* QueryOf(const TRENode& node) {
    return TMDQueryAliasNode::ForNode(node);
}

// Reports/ with files whose names hold "budget" at two depths, and a saved search beside it.
class ContainerSearch : public ::testing::Test {
protected:
    void SetUp() override {
        RVRovanViewGutsController::initializeCounted();
        fRoot = fs::canonical(fDir.path());
        fDir.file("Reports/budget 2026.txt", "b");
        fDir.file("Reports/notes.txt", "n");
        fDir.file("Reports/Old/budget 2019.txt", "o");
        fDir.dir("Elsewhere");
        RV_TUserDefaults::setFourCharCode_forRegID('Nlsv', UDefaults::RegistryID(184));
    }
    void TearDown() override {
        fPane.reset();
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(184));
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(188));
        rovantest::DrainMainRunLoop();
        RVRovanViewGutsController::finalizeCounted();
    }

    // A pane on the path, with the owner's search field in its window sending its action to the
    // container as the text changes.
    Pane& Open(const TRENodeVector& path) {
        fPane = std::make_unique<Pane>(path);
        TQORef<QOSearchField> field = AdoptQORef(
            static_cast<QOSearchField*>((new QOSearchField)->initWithFrame(QOMakeRect(400, 440, 200, 22))));
        field->setContinuous(true);
        field->setTarget(fPane->get());
        field->setAction(QOSel("searchTextChanged:"));
        fPane->window()->contentView()->addSubview(field.get());
        fPane->delegate().searchField = field;
        EXPECT_TRUE(fPane->WaitPopulated());
        return *fPane;
    }
    QOSearchField* Field() const { return fPane->delegate().searchField.get(); }
    bool FieldHasFocus() const {
        QOTextView* editor = Field()->currentEditor();
        return editor && fPane->window()->firstResponder() == editor;
    }
    // Focuses the field as the search key does and types the text a key at a time, the run loop
    // turning between the keys.
    void Type(const std::string& text) {
        if (!FieldHasFocus()) {
            ASSERT_TRUE((*fPane)->tryFocusingSearchField());
        }
        for (char c : text) {
            fPane->window()->sendEvent(SearchKey(char16_t(c), fPane->window()));
            rovantest::DrainMainRunLoop();
        }
    }
    // Writes a saved search of the raw query.
    TRENode SavedSearch(const char* name, const char* rawQuery) {
        KFMutableDictionaryRef d = KFDictionaryCreateMutable(0);
        int32_t one = 1;
        TAutoRef<KFNumberRef> version(KFNumberCreate(kKFNumberSInt32Type, &one));
        KFDictionarySetValue(d, TString("CompatibleVersion").StringRef(), version.get());
        KFDictionarySetValue(d, TString("RawQuery").StringRef(), TString(rawQuery).StringRef());
        TAutoRef<KFDictionaryRef> criteria(EverywhereCriteria());
        KFDictionarySetValue(d, TString("SearchCriteria").StringRef(), criteria.get());
        TAutoRef<KFDictionaryRef> held(d);
        TAutoRef<KFDataRef> data(KFPropertyListCreateData(d, kKFPropertyListXMLFormat_v1_0, 0, nullptr));
        const fs::path file = fDir.file(name, std::string(reinterpret_cast<const char*>(KFDataGetBytePtr(data.get())),
                                                          size_t(KFDataGetLength(data.get()))));
        return nodetest::NodeAt(file);
    }
    // Criteria of the scope everywhere (+1).
    static KFDictionaryRef EverywhereCriteria() {
        KFMutableDictionaryRef criteria = KFDictionaryCreateMutable(0);
        int32_t scope = int32_t('SCev');
        TAutoRef<KFNumberRef> number(KFNumberCreate(kKFNumberSInt32Type, &scope));
        KFDictionarySetValue(criteria, TString("RXScope").StringRef(), number.get());
        return criteria;
    }
    // A search made for editing criteria (code 1) from the folder: unsaved once it has a query.
    static TRENode EditedSearch(const TRENode& here) {
        TAutoRef<KFDictionaryRef> criteria(EverywhereCriteria());
        StFetchAndReleaseNodeForQuery builder;
        builder.SetQuerySpec(TString("kMDItemFSName = \"*budget*\"cd"), criteria.get(), 1, TString(), false);
        builder.SetHereLocation(here);
        return builder.NodeForQueryAlias();
    }

    // The edited search of Reports shown with its criteria expanded: unsaved, guarded.
    Pane& OpenExpandedEditedSearch() {
        const TRENode search = EditedSearch(nodetest::NodeAt(fRoot / "Reports"));
        Pane& pane = Open(TRENodeVector{search});
        pane->cmdToggleSearchSlices(nullptr);
        // The user's row, "name contains 2026": the search has a query of its own.
        RV_TSearchSliceController* slice = pane->searchSliceController();
        EXPECT_NE(slice, nullptr);
        if (slice) {
            slice->setCriteriaTo(QOArray::arrayWithObjects({rovantest::StoredCriteriaRow(
                {kMDItemDisplayName, QONumber::numberWithInt(100), QONumber::numberWithInt(104)},
                {QOSTR("Name"), QOSTR("contains"), QOSTR("2026")})}));
            slice->criteriaSliceChange();
        }
        rovantest::DrainMainRunLoop();
        EXPECT_TRUE(pane->targetIsUnsavedSmartFolder());
        return pane;
    }
    nodetest::CustomNodeReleases fReleases;
    rovantest::TempDir fDir{"rovan-container-search"};
    fs::path fRoot;
    std::unique_ptr<Pane> fPane;
};

// -- Typing in the search field ----------------------------------------------------------------

// The first key in a folder makes a search of the default scope from that folder (created for the
// window, code 2) and shows it, the keyboard focus staying in the field; further keys refine that
// search in place, keeping its node.
TEST_F(ContainerSearch, TypingInAFolderSearchesFromItAndTypingAgainRefinesTheSameSearch) {
    const TRENode reports = nodetest::NodeAt(fRoot / "Reports");
    RV_TUserDefaults::setFourCharCode_forRegID('SCcf', UDefaults::RegistryID(188));
    Pane& pane = Open(SearchPathTo(fRoot / "Reports"));
    EXPECT_EQ(pane->searchTarget(), TRENode());

    Type("bu");
    const TRENode search = pane->searchTarget();
    ASSERT_TRUE(search);
    TMDQueryAliasNode* query = QueryOf(search);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(pane->targetPath(), TRENodeVector{search});
    EXPECT_EQ(query->CreationPurpose(), 2u);
    EXPECT_EQ(query->HereNode(), reports);
    EXPECT_EQ(query->Scope(), TMDQueryAliasNode::SearchScope('SCcf'));
    EXPECT_TRUE(FieldHasFocus());
    EXPECT_EQ(std::string(TString(Field()->stringValue()).c_str()), "bu");

    Type("dget");
    EXPECT_EQ(pane->searchTarget(), search);
    EXPECT_EQ(pane->targetPath(), TRENodeVector{search});
    EXPECT_TRUE(FieldHasFocus());
    EXPECT_EQ(std::string(TString(Field()->stringValue()).c_str()), "budget");
    // The search bar shows its scope bar for the search.
    RV_TSearchSliceController* slice = pane->searchSliceController();
    ASSERT_NE(slice, nullptr);
    EXPECT_TRUE(pane->searchSlicesAreVisible());
}

// In a saved search, typing makes a filtered search inside it (its own node, the saved search as
// its origin); the saved search itself is left as it was.
TEST_F(ContainerSearch, TypingInASavedSearchMakesAFilteredSearchInsideIt) {
    const TRENode file = SavedSearch("Budgets.savedSearch", "kMDItemFSName = \"*budget*\"cd");
    const TRENode saved = TMDQueryAliasNode::QueryNodeForSavedSearch(file);
    ASSERT_TRUE(saved);
    ASSERT_TRUE(QueryOf(saved)->IsSaved());
    Pane& pane = Open(TRENodeVector{saved});

    Type("2026");
    const TRENode filtered = pane->searchTarget();
    ASSERT_TRUE(filtered);
    EXPECT_NE(filtered, saved);
    TMDQueryAliasNode* query = QueryOf(filtered);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->OriginSavedSearch(), QueryOf(saved)->OriginSavedSearch());
    EXPECT_EQ(query->Scope(), TMDQueryAliasNode::SearchScope('SCsf'));
    EXPECT_EQ(std::string(QueryOf(saved)->RawQuery().c_str()), "kMDItemFSName = \"*budget*\"cd");
    EXPECT_TRUE(FieldHasFocus());
}

// Cancelling a search with history before it goes back to the folder.
TEST_F(ContainerSearch, CancelWithHistoryGoesBackToTheFolder) {
    const TRENode reports = nodetest::NodeAt(fRoot / "Reports");
    Pane& pane = Open(SearchPathTo(fRoot / "Reports"));
    Type("budget");
    const TRENode search = pane->searchTarget();
    ASSERT_TRUE(search);
    ASSERT_FALSE(pane->history()->atBeginning());
    pane->searchFieldCancel();
    EXPECT_EQ(pane->target(), reports);
    EXPECT_EQ(pane->searchTarget(), TRENode());

}

// Cancelling at the history's beginning (a pane opened on the search itself) clears the field and
// stays on the search; the criteria toggle's title says what it will do: show (N169.8) while
// collapsed, hide (N169.9) while expanded.
TEST_F(ContainerSearch, CancelAtTheHistorysBeginningClearsAndTheToggleNamesWhatItWillDo) {
    const TRENode search = EditedSearch(nodetest::NodeAt(fRoot / "Reports"));
    Pane& pane = Open(TRENodeVector{search});
    ASSERT_TRUE(pane->history()->atBeginning());
    Field()->setStringValue(QOSTR("budget"));
    pane->searchFieldCancel();
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(std::string(TString(Field()->stringValue()).c_str()), "");
    EXPECT_EQ(pane->target(), search);

    TQORef<QOMenuItem> item = AdoptQORef(static_cast<QOMenuItem*>(
            (new QOMenuItem)->initWithTitle_action_keyEquivalent(QOSTR("?"), QOSel("cmdToggleSearchSlices:"), QOSTR(""))));
    for (const char* expected : {"N169.8", "N169.9", "N169.8"}) {
        SCOPED_TRACE(expected);
        ASSERT_TRUE(pane->validateToggleSearchSlices(item.get()));
        EXPECT_EQ(item->title()->utf8(), SearchText(expected));
        pane->cmdToggleSearchSlices(item.get());
        rovantest::DrainMainRunLoop();
    }
}

// -- The unsaved search guard ---------------------------------------------------------------------

// No sheet where nothing would be lost: a search whose criteria are collapsed, a typed search, a
// folder. The sheet's client does nothing once its container is gone.
TEST_F(ContainerSearch, CollapsedCriteriaAndTypedSearchesAreNotGuarded) {
    const TRENode elsewhere = nodetest::NodeAt(fRoot / "Elsewhere");
    rovantest::AlertRecorder alerts;
    {
        const TRENode search = EditedSearch(nodetest::NodeAt(fRoot / "Reports"));
        Pane& pane = Open(TRENodeVector{search});
        EXPECT_FALSE(pane->targetIsUnsavedSmartFolder()); // the criteria are collapsed
        EXPECT_TRUE(pane->containerCanClose());
        pane->setTargetPath(SearchPathTo(fRoot / "Elsewhere"));
        EXPECT_EQ(pane->target(), elsewhere);
    }
    {
        Pane& pane = Open(SearchPathTo(fRoot / "Reports"));
        Type("budget");
        ASSERT_TRUE(pane->searchTarget());
        pane->cmdToggleSearchSlices(nullptr);
        EXPECT_FALSE(pane->targetIsUnsavedSmartFolder());
        pane->setTargetPath(SearchPathTo(fRoot / "Elsewhere"));
        EXPECT_EQ(pane->target(), elsewhere);
    }
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(alerts.Count(), 0u);

    TQORef<RV_TDiscardSmartFolderSheetClient> client;
    {
        Pane& pane = Open(SearchPathTo(fRoot / "Reports"));
        client = RV_TDiscardSmartFolderSheetClient::clientWithContainerController(pane.get());
        EXPECT_EQ(client->containerController(), pane.get());
        fPane.reset();
    }
    EXPECT_EQ(client->containerController(), nullptr);
    client->stdAlertSheetOtherButtonPressed();
    client->stdAlertSheetOKButtonPressed();
    client->stdAlertSheetCancelButtonPressed();
}

// A retarget stored by the guard: OK (which saves nothing here) and Cancel both keep the search and
// arm the guard again, so that a later retarget asks again instead of passing unchecked; Other
// applies the stored retarget and arms the guard.
TEST_F(ContainerSearch, TheSheetsButtonsKeepOrApplyTheStoredRetargetAndArmTheGuardAgain) {
    const TRENode elsewhere = nodetest::NodeAt(fRoot / "Elsewhere");
    const TRENode search = EditedSearch(nodetest::NodeAt(fRoot / "Reports"));
    Pane& pane = Open(TRENodeVector{search});
    struct Case {
        const char* name;
        long button; // 0 OK, 1 Cancel, 2 Other
        bool leaves;
    } cases[] = {{"ok", 0, false}, {"cancel", 1, false}, {"other", 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rovantest::AlertRecorder alerts(QOAlertAnswer::Click(c.button));
        pane->showDiscardSmartFolderSheetForAction_target_viewStyle_rebuildView(2, SearchPathTo(fRoot / "Elsewhere"),
                                                                                'none', true);
        EXPECT_EQ(pane->smartDiscardSearchAction(), 2);
        ASSERT_TRUE(pane.SpinUntil([&] { return alerts.Count() == 1 && alerts.Records()[0].response != 0; }));
        rovantest::DrainMainRunLoop();
        EXPECT_EQ(pane->smartDiscardSearchAction(), 0);
        EXPECT_EQ(pane->target(), c.leaves ? elsewhere : search);
    }
}

// The sub text names the search unless it was made for editing: a saved search whose query was
// changed since it was opened is unsaved, and the sheet names it.
TEST_F(ContainerSearch, TheSubTextNamesTheTargetUnlessTheSearchIsAnEditedOne) {
    const TRENode file = SavedSearch("Edited.savedSearch", "kMDItemFSName = \"*budget*\"cd");
    const TRENode search = TMDQueryAliasNode::QueryNodeForSavedSearch(file);
    ASSERT_TRUE(search);
    Pane& pane = Open(TRENodeVector{search});
    TMDQueryAliasNode* query = QueryOf(search);
    TAutoRef<KFDictionaryRef> criteria(EverywhereCriteria());
    for (int i = 0; i < 2 && query->IsSaved(); ++i)
        query->ResetQuery(TString("kMDItemFSName = \"*2026*\"cd"), TString(), criteria.get(), 'SCsf', false, false,
                          false, false, true);
    ASSERT_TRUE(query->IsUnsavedSmartFolder());
    ASSERT_FALSE(pane->targetIsEditedSmartFolder());
    rovantest::AlertRecorder alerts(QOAlertAnswer::Click(1));
    pane->showDiscardSmartFolderSheetForAction(1);
    ASSERT_TRUE(pane.SpinUntil([&] { return alerts.Count() == 1 && alerts.Records()[0].response != 0; }));
    const std::string expected = TString::WithFormat(TString(LocalizedStringOrKey(TString("FF46").StringRef())),
                                                     search.Name(), TString(), TString(), TString(), TString())
                                     .c_str();
    const QOAlertRecord& sheet = alerts.Records()[0];
    EXPECT_TRUE(sheet.sheet);
    EXPECT_EQ(sheet.messageText, SearchText("FF62"));
    EXPECT_EQ(sheet.informativeText, expected);
    EXPECT_NE(expected.find(search.Name().c_str()), std::string::npos);
    ASSERT_EQ(sheet.titles.size(), 3u);
    EXPECT_EQ(sheet.titles[0], SearchText("AL2"));
    EXPECT_EQ(sheet.titles[2], SearchText("AL9"));
    // Cancel left the pane where it was, nothing pending.
    EXPECT_EQ(pane->target(), search);
    EXPECT_EQ(pane->smartDiscardSearchAction(), 0);
}

// An owner closing the window first asks the pane: while an unsaved search with its criteria
// shown is the target it may not close, and the sheet's close action (1) waits for the answer:
// Cancel keeps the pane open and the guard armed, Other closes it.
TEST_F(ContainerSearch, ClosingTheWindowWaitsForTheSheet) {
    struct Case {
        const char* name;
        long button; // 1 Cancel, 2 Other
        bool closes;
    } cases[] = {{"cancel", 1, false}, {"other", 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pane& pane = OpenExpandedEditedSearch();
        ASSERT_FALSE(pane->containerCanClose());
        rovantest::AlertRecorder alerts(QOAlertAnswer::None());
        pane->showDiscardSmartFolderSheetForAction(1);
        EXPECT_EQ(pane->smartDiscardSearchAction(), 1);
        // Asked again while the sheet is up, the pane may close: the close waits on the sheet.
        EXPECT_TRUE(pane->containerCanClose());
        rovantest::DrainMainRunLoop();
        EXPECT_EQ(pane.delegate().closeContainer, 0) << "closed before the answer";
        ASSERT_EQ(alerts.Count(), 1u);
        ASSERT_EQ(QOAlertScript::ShownAlerts().size(), 1u) << "the sheet waits for its answer";
        QOAlert* shown = QOAlertScript::ShownAlerts().back();
        ASSERT_GT(shown->buttons()->count(), QOUInteger(c.button));
        QOAlertScript::PostClick(static_cast<QOView*>(shown->buttons()->objectAtIndex(QOUInteger(c.button))));
        ASSERT_TRUE(pane.SpinUntil([&] { return alerts.Records()[0].response != 0; }));
        rovantest::DrainMainRunLoop();
        EXPECT_EQ(pane.delegate().closeContainer, c.closes ? 1 : 0);
        if (!c.closes) {
            EXPECT_EQ(pane->smartDiscardSearchAction(), 0);
            EXPECT_FALSE(pane->containerCanClose());
        }
        fPane.reset();
    }
}

} // namespace
