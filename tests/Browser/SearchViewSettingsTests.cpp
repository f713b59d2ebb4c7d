// The default view settings of searches, through the seams the browser installs: icons arranged by
// last-opened date in the Recents search and by name elsewhere; the list with the last-opened date
// shown and sorted newest first, the modification date and the size hidden.
#include "Browser/DataSource/TSortBy.h"
#include "Browser/RVQueryNodeSeams.h"
#include "Browser/RV_TViewSettingsRecords.h"
#include "Nodes/TMDQueryAliasNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/QOObject.h"
#include "Shared/Casts.h"
#include "support/RunLoopSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Str(KFTypeRef text) {
    KFStringRef s = cf_cast<KFStringRef>(text);
    return s ? TString(s).c_str() : "<none>";
}

class SearchViewSettings : public ::testing::Test {
protected:
    void SetUp() override {
        TRENodeFactory::Initialize();
        RVQueryNodeSeams::Install();
    }
    void TearDown() override {
        // The seams are static state of TMDQueryAliasNode, so empty ones go in here; otherwise
        // later tests in the same process would run with what SetUp installed.
        TMDQueryAliasNode::SetViewSettingsSeams({});
        TMDQueryAliasNode::SetSearchSeams({});
        // Drained here before the query nodes are finalized, and again between AboutToTearDown and
        // Finalize, so work still queued on the main loop runs while the factory exists.
        rovantest::DrainMainRunLoop();
        TMDQueryAliasNode::Finalize();
        TRENodeFactory::AboutToTearDown();
        rovantest::DrainMainRunLoop();
        TRENodeFactory::Finalize();
    }
    // As a fixture member it is built before SetUp and destroyed after TearDown, so it outlasts
    // the factory's Finalize.
    nodetest::CustomNodeReleases fReleases;
};

} // namespace

TEST_F(SearchViewSettings, IconsArrangeByLastOpenedInRecentsAndByNameElsewhere) {
    // Declared first and so destroyed last, after the nodes and references below have let go.
    QOAutoreleasePool pool;
    const TRENode recentsNode = TMDQueryAliasNode::QueryForLibrary(TRENodeFactory::RecentsSearch(), true);
    const TRENode tag = nodetest::VirtualNode("Green");
    const TRENode tagNode = TMDQueryAliasNode::QueryNodeForTag(tag, false, TString());
    struct Case {
        const char* what;
        TRENode node;
        TSortBy arrangeBy;
    } cases[] = {{"recents", recentsNode, 'ludt'}, {"tag", tagNode, 'dnam'}};
    // The icon arrangement differs by case, while the list expectations below are the same for
    // both searches.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMDQueryAliasNode* query = TMDQueryAliasNode::ForNode(c.node);
        ASSERT_NE(query, nullptr);
        TRef<KFMutableDictionaryRef> icons;
        EXPECT_EQ(query->GetDefaultIconViewSettings(icons), 0);
        ASSERT_TRUE(icons);
        EXPECT_EQ(Str(KFDictionaryGetValue(icons.get(), KFSTR("arrangeBy"))),
                  Str(SortByToIdentifier(c.arrangeBy, 'dnam')));

        TRef<KFMutableDictionaryRef> list;
        ASSERT_EQ(query->GetDefaultListViewSettings(list), 0);
        // The list goes through the settings class's own reader, so the checks cover what that
        // class makes of the dictionary, not the raw keys.
        RV_TListViewSettings* read = RV_TListViewSettings::settingsFromPList(list.get());
        ASSERT_NE(read, nullptr);
        EXPECT_TRUE(read->visibleForColumn('ludt'));
        EXPECT_FALSE(read->visibleForColumn('modd'));
        EXPECT_FALSE(read->visibleForColumn('logs'));
        EXPECT_FALSE(read->sortOrderAscendingForColumn('ludt'));
        EXPECT_EQ(read->sortColumn(), TSortBy('ludt'));
    }
    // A fresh copy each time: changing one leaves the next untouched.
    TRef<KFMutableDictionaryRef> first = TMDQueryAliasNode::CopyDefaultListViewSettings();
    TRef<KFMutableDictionaryRef> second = TMDQueryAliasNode::CopyDefaultListViewSettings();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
}

// Outside the fixture, so no SetUp installs seams; clearing them here keeps the result independent
// of which tests ran before.
TEST(SearchViewSettingsWithoutSeams, NoListSettingsAnswersNotFound) {
    TMDQueryAliasNode::SetViewSettingsSeams({});
    EXPECT_FALSE(TMDQueryAliasNode::CopyDefaultListViewSettings());
}
