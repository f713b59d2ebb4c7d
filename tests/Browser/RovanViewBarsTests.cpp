// The overlay bars of an embedded browser: the open and collapsed or expanded save-panel states,
// the collapse button, texts whose keys are missing, the view-options menu in open and save
// panels, its fixed width, and the arrange-by pop-up's choice of menu (Alt alone: sort by).
#include "Browser/RVBrowserOverlayStackViewController.h"
#include "Browser/RVViewOptionsPopUpController.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOEventState.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOView.h"
#include "Shared/TRef.h"
#include "support/TestBrowserContainerController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bars = RVBrowserOverlayStackViewController;

std::string Text(QOString* s) {
    // A null string reads as empty, so the comparisons below do not tell a missing text from an
    // empty one.
    return s ? s->UTF8String() : "";
}

// Sets both flags before asking for the view, so the view first appears in the wanted state; a
// change on a view that already exists is tested separately.
TQORef<Bars> MakeBars(bool inSavePanel, bool expanded) {
    TQORef<Bars> bars = AdoptQORef((new Bars)->init());
    bars->setInSavePanel(inSavePanel);
    bars->setExpanded(expanded);
    EXPECT_TRUE(bars->view());
    return bars;
}

bool Shown(QOView* view) {
    // Either way of hiding counts, the hidden flag or an alpha of zero. Superviews are not
    // considered.
    return !view->isHidden() && view->alphaValue() > 0;
}

// The table comes down to three rules. The collapse button shows in save panels only. The where
// label shows only in a collapsed save panel. Buttons, search field, separators and active gap
// constraints all follow expanded, in open and save panels alike, which is why an open panel that
// is not expanded shows none of these parts.
TEST(RovanViewBars, OpenAndSavePanelStates) {
    struct Row {
        const char* name;
        bool inSave, expanded;
        bool collapseShown, whereShown, buttonsShown, separatorsShown, gapsActive;
    } rows[] = {
            {"open panel", false, true, false, false, true, true, true},
            {"open panel, not expanded", false, false, false, false, false, false, false},
            {"collapsed save panel", true, false, true, true, false, false, false},
            {"expanded save panel", true, true, true, false, true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TQORef<Bars> bars = MakeBars(row.inSave, row.expanded);
        EXPECT_EQ(Shown(bars->collapsePanelButton()), row.collapseShown);
        EXPECT_EQ(Shown(bars->whereLabel()), row.whereShown);
        EXPECT_EQ(Shown(bars->toolbarButtonStackView()), row.buttonsShown);
        EXPECT_EQ(Shown(bars->searchField()), row.buttonsShown);
        EXPECT_EQ(Shown(bars->horizontalLineAtTop()), row.separatorsShown);
        EXPECT_EQ(Shown(bars->horizontalLineAtBottom()), row.separatorsShown);
        EXPECT_EQ(bars->searchFieldToWhereStackViewGapConstraint()->isActive(), row.gapsActive);
        EXPECT_EQ(bars->toolbarButtonStackViewToWhereStackViewGapConstraint()->isActive(), row.gapsActive);
        // The button's state and the pop-up's choices are checked for save panels only, since an
        // open panel does not show the collapse button.
        if (row.inSave) {
            EXPECT_EQ(bars->collapsePanelButton()->state(),
                      row.expanded ? QOControlStateValueOn : QOControlStateValueOff);
            // Devices and favorites only while collapsed.
            EXPECT_EQ(bars->locationPopUp()->shouldShowDevices(), !row.expanded);
            EXPECT_EQ(bars->locationPopUp()->shouldShowFavorites(), !row.expanded);
            // The button shows its chevron alone; what it does is its accessibility label, from
            // the string table.
            EXPECT_EQ(Text(bars->collapsePanelButton()->title()), "");
            EXPECT_EQ(bars->collapsePanelButton()->imagePosition(), QOImageOnly);
            EXPECT_EQ(Text(bars->collapsePanelButton()->accessibilityLabel()),
                      row.expanded ? "Collapse" : "Expand");
        }
    }
}

TEST(RovanViewBars, ExpandingACollapsedSavePanelAndBackForward) {
    TQORef<Bars> bars = MakeBars(true, false);
    bars->adjustBackForwardSegments(nullptr); // no container: neither segment validates
    EXPECT_FALSE(bars->backForward()->isEnabledForSegment(0));
    EXPECT_FALSE(bars->showBackForward());
    // The manager is made while the panel is collapsed, so the check after setExpanded shows that
    // a later change reaches a manager already handed out.
    TQORef<RV_TContainerLayoutManager> manager = bars->configureContainerLayoutManager(bars->view());
    EXPECT_FALSE(manager->expanded());
    EXPECT_FALSE(manager->opaqueToolbar());
    bars->setExpanded(true);
    EXPECT_TRUE(manager->expanded());
    EXPECT_TRUE(bars->showBackForward());
    EXPECT_FALSE(Shown(bars->whereLabel()));
    EXPECT_TRUE(Shown(bars->searchField()));
    EXPECT_FALSE(bars->locationPopUp()->shouldShowDevices());
    // The segments' labels: the keys themselves while the table has none.
    EXPECT_EQ(Text(bars->backForward()->toolTipForSegment(0)), "RV7");
    EXPECT_EQ(Text(bars->backForward()->toolTipForSegment(1)), "RV8");
    // The search field is as wide as the button group.
    EXPECT_DOUBLE_EQ(bars->searchFieldWidthConstraint()->constant(),
                     bars->toolbarButtonStackView()->frame().size.width);
}

// The function clicks its own button, so a click that was not ignored would call the function
// again, and so on without end. The button is disabled before the function runs, which is why the
// nested click does nothing and calls stays at 1.
TEST(RovanViewBars, CollapseButtonPressedTwiceRunsTheFunctionOnce) {
    TQORef<Bars> bars = MakeBars(true, false);
    RV_TButton* button = bars->collapsePanelButton();
    int calls = 0;
    bool enabledDuringCall = true;
    bars->setCollapseButtonFunc([&] {
        ++calls;
        enabledDuringCall = button->isEnabled();
        button->performClick(nullptr); // the second click arrives while the first one animates
    });
    button->performClick(nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(enabledDuringCall);
    // The panel starts collapsed with the button off, so on is the result of exactly one accepted
    // click.
    EXPECT_EQ(button->state(), QOControlStateValueOn);
    EXPECT_TRUE(button->isEnabled()) << "enabled again once the group has ended";

    // An empty function: the button does nothing; a torn-down controller neither.
    bars->setCollapseButtonFunc(nullptr);
    button->performClick(nullptr);
    EXPECT_EQ(calls, 1);
}

// The local reference keeps the delegate object alive to the end, so the null answers below come
// from prepareToHide and not from a weak reference that emptied by itself.
TEST(RovanViewBars, PrepareToHideDropsFunctionsAndDelegates) {
    TQORef<Bars> bars = MakeBars(true, true);
    TQORef<QOObject> delegate = AdoptQORef((new QOObject)->init());
    bars->setDelegate(delegate.get());
    bars->setLocationPopUpDelegate(delegate.get());
    int back = 0;
    bars->setBackButtonFunc([&] { ++back; });
    // Shows that the handler was there before, without which the final check on segment 0 would
    // prove nothing.
    EXPECT_TRUE(bars->backForward()->segmentHasClickHandler(0));
    bars->configureArrangeByMenu(nullptr);
    bars->prepareToHide();
    EXPECT_EQ(bars->delegate(), nullptr);
    EXPECT_EQ(bars->locationPopUpDelegate(), nullptr);
    EXPECT_EQ(bars->arrangeByMenuController(), nullptr);
    EXPECT_EQ(bars->containerLayoutManager(), nullptr);
    EXPECT_FALSE(bars->backForward()->segmentHasClickHandler(0));
}

// The view-options menu's items as "key:action" (empty key for the first, "-" for separators).
std::vector<std::string> MenuRows(QOMenu* menu) {
    std::vector<std::string> rows;
    for (long i = 0; i < menu->numberOfItems(); ++i) {
        QOMenuItem* item = menu->itemAtIndex(i);
        // Separators are handled first, since they have neither a title nor an action worth
        // printing.
        if (item->isSeparatorItem()) {
            rows.push_back("-");
            continue;
        }
        // An item without an action gives an empty name after the colon, which is how "RV40:" and
        // the first item's ":" come about.
        rows.push_back(Text(item->title()) + ":" + item->action().name());
    }
    return rows;
}

TEST(RovanViewBars, ViewOptionsMenuInOpenAndSavePanels) {
    TQORef<rovantest::TestBrowserContainerController> container = rovantest::MakeTestContainer();
    const std::vector<std::string> common = {":",        "Show Sidebar:cmdOpenSaveToggleSidebar:", "-",
                                             "RV40:",    "RV41:cmdViewAsIcons:",           "RV42:cmdViewAsList:",
                                             "RV43:cmdViewAsColumns:", "-"};
    for (bool save : {false, true}) {
        SCOPED_TRACE(save ? "save" : "open");
        TQORef<Bars> bars = MakeBars(save, true);
        bars->configureViewOptionsPopUp(container.get());
        RVViewOptionsPopUpController* options = bars->viewOptionsPopUpController();
        QOMenu* menu = options->popUp()->menu();
        std::vector<std::string> expected = common;
        // The common rows already end in a separator, so a save panel's menu has two in a row
        // before the extension item: ten rows against the open panel's eight.
        if (save) {
            expected.push_back("-");
            expected.push_back("RV46:cmdToggleHideExtension:");
        }
        EXPECT_EQ(MenuRows(menu), expected);
        for (long i = 0; i < menu->numberOfItems(); ++i) {
            QOMenuItem* item = menu->itemAtIndex(i);
            EXPECT_EQ(Text(item->keyEquivalent()), "");
            // Only items with an action need the container as target; the first item, the "RV40"
            // heading and the separators have none.
            if (!item->action().isNull()) { EXPECT_EQ(item->target(), container.get()); }
        }

        // A style change changes the image only, and never the width.
        double width = options->widthConstraint()->constant();
        // Kept as a pointer, because a rebuilt menu could have equal titles but would hold
        // different items. Index 0 would not do as well, since it is the item whose image changes.
        QOMenuItem* first = menu->itemAtIndex(1);
        for (TViewStyle style : {TViewStyle('Nlsv'), TViewStyle('clmv'), TViewStyle('icnv'), TViewStyle('medv')}) {
            bars->setViewStyle(style);
            EXPECT_EQ(options->viewStyle(), style);
            EXPECT_TRUE(options->popUp()->image());
            EXPECT_EQ(menu->itemAtIndex(0)->image(), options->popUp()->image());
            EXPECT_EQ(menu->itemAtIndex(1), first) << "the menu is not rebuilt";
            EXPECT_DOUBLE_EQ(options->widthConstraint()->constant(), width);
            EXPECT_GE(width, options->popUp()->intrinsicContentSize().width);
        }
    }
    // A code that is no known style gives no image rather than a default one.
    EXPECT_EQ(RVViewOptionsPopUpController::imageForViewStyle('xxxx'), nullptr);
}

// A responder that answers cmdArrange: and cmdSortBy: as the test says.
class TArrangeResponder : public QOView {
    QO_CLASS(TArrangeResponder, QOView)
public:
    bool arrange = true;
    bool sort = true;
    // The two commands do nothing; they exist so that the responder answers to both selectors,
    // leaving validateMenuItem to decide whether either is possible.
    void cmdArrange(QOObject*) {}
    void cmdSortBy(QOObject*) {}
    bool validateMenuItem(QOMenuItem* item) {
        // Any action other than cmdArrange: is answered by sort, so the two switches are
        // independent only as long as these are the two commands asked about.
        return item->action() == QOSel("cmdArrange:") ? arrange : sort;
    }
};

QO_DEFINE_CLASS(TArrangeResponder, QOView)
QO_METHOD(cmdArrange, "cmdArrange:")
QO_METHOD(cmdSortBy, "cmdSortBy:")
QO_METHOD(validateMenuItem, "validateMenuItem:")
QO_END_CLASS

QOEvent* MouseDown(QOEventModifierFlags flags) {
    // Only the modifier flags differ between calls; everything else is one fixed single click.
    return QOEvent::mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
            QOEventTypeLeftMouseDown, QOPoint{1, 1}, flags, 0, 0, nullptr, 0, 1, 1);
}

// Option alone asks for the sort menu, and if sorting is refused there is no menu, even though
// arranging would be possible. Any other click, Option with Shift included, prefers the arrange
// menu, falls back to the sort menu when arranging is refused, and gets none when both are.
TEST(RovanViewBars, ArrangeByPopUpChoosesTheMenuForTheClick) {
    TQORef<rovantest::TestBrowserContainerController> container = rovantest::MakeTestContainer();
    TQORef<Bars> bars = MakeBars(false, true);
    bars->configureArrangeByMenu(container.get());
    RVArrangeByMenuController* menus = bars->arrangeByMenuController();
    ASSERT_TRUE(menus);
    EXPECT_TRUE(menus->inOpenSave());
    QOMenu* arrangeMenu = menus->arrangeByMenu();
    QOMenu* sortMenu = menus->sortByMenu();
    // Each adjusted once: the group header at index 1, the container the target of the rest.
    EXPECT_EQ(Text(arrangeMenu->itemAtIndex(1)->title()), "RV44");
    EXPECT_EQ(Text(sortMenu->itemAtIndex(1)->title()), "RV45");
    // Asking for the menu a second time must not insert another header, so the count has to stay
    // the same.
    long count = arrangeMenu->numberOfItems();
    EXPECT_EQ(menus->arrangeByMenu()->numberOfItems(), count);
    EXPECT_EQ(arrangeMenu->itemAtIndex(2)->target(), container.get());

    TQORef<TArrangeResponder> responder = AdoptQORef(static_cast<TArrangeResponder*>(
            (new TArrangeResponder)->initWithFrame(QORect{{0, 0}, {100, 30}})));
    RVArrangeByPopUp* popUp = bars->arrangeByPopUp();
    // Makes the responder the pop-up's superview, so that the responder chain leads from the
    // pop-up to it and its two switches decide the outcome.
    responder->addSubview(popUp);
    struct Row {
        const char* name;
        QOEventModifierFlags flags;
        bool arrange, sort;
        QOMenu* expected;
    } rows[] = {
            {"plain click", 0, true, true, arrangeMenu},
            {"Alt alone", QOEventModifierFlagOption, true, true, sortMenu},
            {"Alt with Shift", QOEventModifierFlagOption | QOEventModifierFlagShift, true, true, arrangeMenu},
            {"arranging refused", 0, false, true, sortMenu},
            {"neither possible", 0, false, false, nullptr},
            {"Alt, sorting refused", QOEventModifierFlagOption, true, false, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        responder->arrange = row.arrange;
        responder->sort = row.sort;
        // One pop-up serves all rows and keeps its menu between them. "Neither possible" comes
        // right after a row that set the sort menu, so its null shows that the old menu is removed
        // and not just left alone.
        popUp->chooseMenuForEvent(MouseDown(row.flags));
        EXPECT_EQ(popUp->menu(), row.expected);
    }
}

} // namespace
