// The arrange-by and sort-by menus: the tag tables, the check marks following the bound view
// settings, choosing an order that is already set, and removing the key equivalents.
#include "Browser/RV_TNodeViewSettings.h"
#include "Commands/RV_TArrangeByMenuController.h"
#include "Nodes/TRENode.h"
#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Shared/TRef.h"

#include <gtest/gtest.h>

namespace {

using Ctl = RV_TArrangeByMenuController;

TQORef<Ctl> MakeController(RV_TNodeViewSettings* settings) {
    return AdoptQORef((new Ctl)->initWithViewSettings(settings));
}

// The tags of the items that carry a check mark.
std::vector<long> CheckedTags(QOMenu* menu) {
    std::vector<long> tags;
    for (long i = 0; i < menu->numberOfItems(); ++i)
        if (menu->itemAtIndex(i)->state() == QOControlStateValueOn)
            tags.push_back(menu->itemAtIndex(i)->tag());
    return tags;
}

TEST(ArrangeByMenuController, TagTablesDifferBetweenGroupingAndSorting) {
    struct Row {
        uint32_t code;
        int32_t groupTag;
        int32_t sortTag;
    } rows[] = {
        {'pnam', 1, 10},  {'dnam', 10, 1},  {'kind', 2, 10},  {'kipl', 10, 2},
        {'pOpn', 3, 10},  {'labl', 9, 10},  {'ftat', 12, 9},  {'apcp', 11, 10},
        {'grid', 10, 13}, {'ishp', 15, 15}, {'lsed', 16, 16}, {'sinv', 17, 17},
        {0, 10, 10},      {'none', 10, 10}, {'kMDI', 10, 10}, // a metadata attribute: no row of its own
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(Ctl::menuTagForGroupBy(row.code), row.groupTag);
        EXPECT_EQ(Ctl::menuTagForSortBy(row.code), row.sortTag);
    }
}

TEST(ArrangeByMenuController, WithoutSettingsMarksNoGroupingAndName) {
    TQORef<Ctl> c = MakeController(nullptr);
    ASSERT_TRUE(c->arrangeByMenu());
    ASSERT_TRUE(c->sortByMenu());
    EXPECT_EQ(CheckedTags(c->arrangeByMenu()), std::vector<long>{10});
    EXPECT_EQ(CheckedTags(c->sortByMenu()), std::vector<long>{1});
    // Commands without settings only move the mark.
    QOMenuItem* size = c->sortByMenu()->itemWithTag(8);
    c->cmdSortBySize(size);
    EXPECT_EQ(CheckedTags(c->sortByMenu()), std::vector<long>{8});
}

TEST(ArrangeByMenuController, CheckMarksFollowTheBoundSettings) {
    TQORef<RV_TNodeViewSettings> settings = RV_TNodeViewSettings::settingsForNode(TRENode());
    settings->setGroupBy(0);
    settings->setSortBy('dnam');
    TQORef<Ctl> c = MakeController(settings.get());

    // A change made elsewhere moves the marks.
    settings->setGroupBy('ftat');
    EXPECT_EQ(c->groupBy(), 'ftat');
    EXPECT_EQ(CheckedTags(c->arrangeByMenu()), std::vector<long>{12});
    settings->setSortBy('ftat');
    EXPECT_EQ(CheckedTags(c->sortByMenu()), std::vector<long>{9});
    EXPECT_EQ(c->selectedSortByTag(), 9);

    // A choice writes the settings.
    c->cmdArrangeByKind(c->arrangeByMenu()->itemWithTag(2));
    EXPECT_EQ(settings->groupBy(), 'kind');
    EXPECT_EQ(CheckedTags(c->arrangeByMenu()), std::vector<long>{2});
    c->cmdSortBySize(c->sortByMenu()->itemWithTag(8));
    EXPECT_EQ(settings->sortBy(), 'logs');
    EXPECT_EQ(CheckedTags(c->sortByMenu()), std::vector<long>{8});

    // The order already set changes nothing, not even the marks (a sender that is not the
    // marked item stays unmarked).
    c->cmdSortBySize(c->sortByMenu()->itemWithTag(1));
    EXPECT_EQ(CheckedTags(c->sortByMenu()), std::vector<long>{8});

    // Unbound: the settings' changes no longer reach the menus.
    c->setViewSettings(nullptr);
    settings->setGroupBy('logs');
    EXPECT_EQ(CheckedTags(c->arrangeByMenu()), std::vector<long>{2});
    settings->setGroupBy(0);
    settings->setSortBy('dnam');
}

TEST(ArrangeByMenuController, RemovingKeyEquivalentsAndTearingDown) {
    TQORef<Ctl> c = MakeController(nullptr);
    bool anyKey = false;
    for (QOMenu* menu : {c->arrangeByMenu(), c->sortByMenu()})
        for (long i = 0; i < menu->numberOfItems(); ++i)
            anyKey |= menu->itemAtIndex(i)->keyEquivalent()->length() > 0;
    ASSERT_TRUE(anyKey) << "the layout gives the arrange-by items shortcuts";
    c->removeCommandKeyEquivalents();
    for (QOMenu* menu : {c->arrangeByMenu(), c->sortByMenu()})
        for (long i = 0; i < menu->numberOfItems(); ++i) {
            EXPECT_EQ(menu->itemAtIndex(i)->keyEquivalent()->length(), 0u);
            EXPECT_EQ(menu->itemAtIndex(i)->keyEquivalentModifierMask(), 0u);
        }
    EXPECT_TRUE(c->validateMenuItem(c->sortByMenu()->itemWithTag(8)));
    c->aboutToTearDown();
    EXPECT_EQ(c->arrangeByMenu(), nullptr);
    EXPECT_EQ(c->selectedGroupMenuItem(), nullptr);
}

TEST(ArrangeByMenuController, IconViewArrangementFollowsOnlyANewGrouping) {
    TQORef<RV_TNodeViewSettings> settings = RV_TNodeViewSettings::settingsForNode(TRENode());
    settings->setViewStyle('icnv');
    settings->setGroupBy('modd');
    TQORef<Ctl> c = MakeController(settings.get());
    settings->setIconViewArrangeBy(1);
    c->cmdArrangeByDateModified(c->arrangeByMenu()->itemWithTag(6));
    EXPECT_EQ(settings->iconViewArrangeBy(), 1) << "the grouping already set adjusts nothing";
    c->cmdArrangeByDateCreated(c->arrangeByMenu()->itemWithTag(7));
    EXPECT_NE(settings->iconViewArrangeBy(), 1);
    EXPECT_EQ(CheckedTags(c->arrangeByMenu()), std::vector<long>{7});
    settings->setGroupBy(0);
}

} // namespace
