// The embeddable view's own behaviour: its creation options (guts class, app-centric features,
// style, the app-centric sidebar preference, the container URLs and the host's token), the
// mapping between the host's style integers and the style codes, and the constraints that freeze
// the panel's size while it is collapsed.
#include "Browser/RVRovanViewOpenPanelGutsController.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOValue.h"
#include "Shared/RV_TUserDefaults.h"
#include "tests/Browser/RovanViewTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

namespace {

// The tests look at whether this default exists, so it is removed before a view is made; a value
// left by an earlier view would look like one written by the current one.
constexpr UDefaults::RegistryID kAppCentricShowSidebarID = static_cast<UDefaults::RegistryID>(40);

// What the node factory was handed at creation.
struct UbiquityCall {
    // Tells whether a list was passed at all; an empty array would still count as true.
    bool hadURLs = false;
    // Empty when the factory was given no token, which keeps that case apart from a token whose
    // bytes are all zero.
    std::optional<std::vector<uint8_t>> token;
};
// Shared by the hook and the tests. The fixture clears it before each test, and the token test
// clears it again before each view.
std::vector<UbiquityCall> gUbiquityCalls;
void RecordUbiquity(QOArray* urls, const uint8_t* token) {
    UbiquityCall call;
    call.hadURLs = urls != nullptr;
    // The hook receives a bare pointer with no length, so a token that is not null must have at
    // least 32 readable bytes. They are copied, so the record does not depend on the caller's
    // buffer after the call.
    if (token) call.token = std::vector<uint8_t>(token, token + 32);
    gUbiquityCalls.push_back(call);
}

class RovanViewOptions : public ::testing::Test {
protected:
    void SetUp() override {
        gUbiquityCalls.clear();
        // Installed before a test makes its first view, because the container URLs and the token
        // are handed over during creation.
        TRENodeFactory::SetUbiquityContainerURLsHookForTesting(RecordUbiquity);
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, kAppCentricShowSidebarID);
    }
    // Without this, views made by later tests in the same process would go on adding to the list.
    void TearDown() override { TRENodeFactory::SetUbiquityContainerURLsHookForTesting(nullptr); }
};

QODictionary* Options(std::initializer_list<QODictionary::Pair> pairs) {
    return QODictionary::dictionaryWithPairs(pairs);
}

// The open panel's guts need a saveMode that is present and false; with none, or one of the wrong
// kind, the other guts are made. App-centric features follow the panel, on for open and off for
// save, unless NimbraPanel says otherwise. The sidebar preference is expected in the first case
// alone, where open panel, app-centric features and column style come together.
TEST_F(RovanViewOptions, DecideTheGutsClassAppCentricFeaturesStyleAndSidebarPreference) {
    struct Case {
        const char* what;
        QODictionary* options;
        bool openPanelGuts;
        bool appCentric;
        TViewStyle pendingStyle;
        bool sidebarPreferenceWritten;
    } cases[] = {
        {"open panel in column style",
         Options({{QOSTR("saveMode"), QONumber::numberWithBool(false)},
                  {QOSTR("viewStyle"), QONumber::numberWithInteger(2)}}),
         true, true, 'clmv', true},
        {"open panel, NimbraPanel off",
         Options({{QOSTR("saveMode"), QONumber::numberWithBool(false)},
                  {QOSTR("NimbraPanel"), QONumber::numberWithBool(false)}}),
         true, false, 'none', false},
        {"save panel in column style: no sidebar preference",
         Options({{QOSTR("saveMode"), QONumber::numberWithBool(true)},
                  {QOSTR("viewStyle"), QONumber::numberWithInteger(2)}}),
         false, false, 'clmv', false},
        {"save panel, NimbraPanel on (as text)",
         Options({{QOSTR("saveMode"), QOSTR("YES")}, {QOSTR("NimbraPanel"), QOSTR("yes")}}), false, true,
         'none', false},
        {"no options", nullptr, false, false, 'none', false},
        {"values of other kinds count as absent",
         Options({{QOSTR("saveMode"), QODictionary::dictionary()}, {QOSTR("viewStyle"), QOSTR("list")}}),
         false, false, 'none', false},
        {"viewStyle -1 changes nothing", Options({{QOSTR("viewStyle"), QONumber::numberWithInteger(-1)}}),
         false, false, 'none', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Repeated for each case because the first one writes the preference and the second
        // expects it to be absent.
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, kAppCentricShowSidebarID);
        TQORef<RVRovanView> view = rovantest::MakeRovanView(c.options);
        RVRovanViewGutsController* guts = view->controller();
        ASSERT_TRUE(guts);
        EXPECT_EQ(guts->isKindOfClass(RVRovanViewOpenPanelGutsController::Class()), c.openPanelGuts);
        EXPECT_EQ(guts->enableAppCentricFeatures(), c.appCentric);
        EXPECT_EQ(guts->pendingViewStyle(), c.pendingStyle);
        // Existence is checked apart from the value, since a plain boolean read may not tell a
        // missing preference from a false one.
        EXPECT_EQ(RV_TUserDefaults::regIDExists(QOClassMsg{}, kAppCentricShowSidebarID),
                  c.sidebarPreferenceWritten);
        if (c.sidebarPreferenceWritten) { EXPECT_TRUE(RV_TUserDefaults::boolForRegID(kAppCentricShowSidebarID)); }
        EXPECT_TRUE(view->downloadsUbiquitousContents());
    }
}

TEST_F(RovanViewOptions, HandOnTheContainerURLsAndOnlyAWholeToken) {
    std::vector<uint8_t> bytes(40);
    // The bytes run from 1 to 40, all different, so the expected token is 1 to 32 and a copy from
    // the wrong offset would show. The case with text instead of data uses 32 characters, so it is
    // refused for its kind and not for its length.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i + 1);
    QOArray* urls = QOArray::arrayWithObject(QOURL::fileURLWithPath(QOSTR("/tmp/container")));
    struct Case {
        const char* what;
        QODictionary* options;
        bool hadURLs;
        std::optional<std::vector<uint8_t>> token;
    } cases[] = {
        {"URLs and a 40-byte token: its first 32 bytes",
         Options({{QOSTR("ubiquityContainerURLs"), urls},
                  {QOSTR("auditToken"), QOData::dataWithBytes(bytes.data(), bytes.size())}}),
         true, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 32)},
        {"a token under 32 bytes is none",
         Options({{QOSTR("auditToken"), QOData::dataWithBytes(bytes.data(), 31)}}), false, std::nullopt},
        {"a URL list that is not an array is none",
         Options({{QOSTR("ubiquityContainerURLs"), QOURL::fileURLWithPath(QOSTR("/tmp/container"))}}), false,
         std::nullopt},
        {"a token that is not data is none",
         Options({{QOSTR("auditToken"), QOSTR("0123456789abcdef0123456789abcdef")}}), false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gUbiquityCalls.clear();
        TQORef<RVRovanView> view = rovantest::MakeRovanView(c.options);
        // The factory is called once per view even when the options hold neither URLs nor a usable
        // token. A fatal check, because the lines below index the first entry.
        ASSERT_EQ(gUbiquityCalls.size(), 1u);
        EXPECT_EQ(gUbiquityCalls[0].hadURLs, c.hadURLs);
        EXPECT_EQ(gUbiquityCalls[0].token, c.token);
    }
}

// The mapping is not symmetric: 3, 7 and -5 are all taken as icons, so they read back as 0 and not
// as the number that was set.
TEST(RovanViewStyle, HostIntegersMapToStyleCodesAndBack) {
    struct Case {
        long set;
        TViewStyle pending; // what the guts hold without a container
        long readBack;
    } cases[] = {
        {0, 'icnv', 0},
        {1, 'Nlsv', 1},
        {2, 'clmv', 2},
        {4, 'medv', 4},
        // 3 and any other value show icons.
        {3, 'icnv', 0},
        {7, 'icnv', 0},
        {-5, 'icnv', 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        TQORef<RVRovanView> view = rovantest::MakeRovanView(nullptr);
        view->setViewStyle(c.set);
        EXPECT_EQ(view->controller()->pendingViewStyle(), c.pending);
        EXPECT_EQ(view->viewStyle(), c.readBack);
        // -1 leaves the style as it is.
        view->setViewStyle(-1);
        // Run after each style, so -1 is shown to keep columns or the list as well as icons, and
        // not to reset to a default.
        EXPECT_EQ(view->controller()->pendingViewStyle(), c.pending);
    }
    // A code with no integer reads back as -1.
    TQORef<RVRovanView> view = rovantest::MakeRovanView(nullptr);
    // Set on the guts directly, because no integer given to setViewStyle in the table leads to
    // this code.
    view->controller()->setPendingViewStyle('none');
    EXPECT_EQ(view->viewStyle(), -1);
    EXPECT_EQ(RVRovanView::IntegerForViewStyle('flwv'), -1);
}

TEST(RovanViewExpandCollapse, CollapsingFreezesTheSizeAt748And749AndExpandingRemovesIt) {
    TQORef<RVRovanView> view = rovantest::MakeRovanView(nullptr);
    QOView* gutsView = view->controller()->view();
    if (!gutsView) GTEST_SKIP() << "the \"RovanView\" builder made no view for the guts";
    // The size is given before collapsing because the frozen constants are taken from it: 640 wide
    // and 420 high.
    gutsView->setFrame(QORect{{0, 0}, {640, 420}});
    ASSERT_TRUE(view->gutsWidthConstraint());

    view->setExpanded(false);
    QOArray* frozen = view->gutsViewFrozenCollapsedSizeConstraints();
    ASSERT_TRUE(frozen);
    // The checks below index the array by position, so the count has to hold first; the order is
    // exact width, exact height, then the at-least constraint.
    ASSERT_EQ(frozen->count(), 3u);
    auto at = [&](QOUInteger i) { return static_cast<QOLayoutConstraint*>(frozen->objectAtIndex(i)); };
    EXPECT_EQ(at(0)->constant(), 640);
    EXPECT_EQ(at(0)->priority(), QOLayoutPriorityRequired);
    EXPECT_EQ(at(1)->constant(), 420);
    EXPECT_EQ(at(1)->priority(), 748);
    EXPECT_EQ(at(2)->relation(), QOLayoutRelationGreaterThanOrEqual);
    // One step above the exact height's 748, so if the two cannot both hold, the at-least
    // constraint wins. Both stay below required, so they can give way where the width cannot.
    EXPECT_EQ(at(2)->priority(), 749);
    for (QOUInteger i = 0; i < 3; ++i)
        EXPECT_TRUE(at(i)->isActive()) << i;
    // The frozen width stands in for the ordinary width constraint, so the two are not active
    // together.
    EXPECT_FALSE(view->gutsWidthConstraint()->isActive());
    EXPECT_FALSE(view->expanded());

    // Expanding makes the view drop its array, so the test keeps a reference of its own to look at
    // the constraints afterwards.
    TQORef<QOArray> previous(frozen);
    view->setExpanded(true);
    EXPECT_EQ(view->gutsViewFrozenCollapsedSizeConstraints(), nullptr);
    // Forgetting the array is not enough: a constraint left active would go on holding the panel
    // at its collapsed size.
    for (QOUInteger i = 0; i < 3; ++i)
        EXPECT_FALSE(static_cast<QOLayoutConstraint*>(previous->objectAtIndex(i))->isActive()) << i;
    EXPECT_TRUE(view->gutsWidthConstraint()->isActive());

    // While an animation runs, the constraints are left to the animation calls.
    view->prepForAnimatedTransition(true);
    EXPECT_TRUE(view->animatingExpandOrCollapse());
    ASSERT_TRUE(view->gutsViewFrozenCollapsedSizeConstraints());
    // The animation's set has two constraints and the collapsed set three, so the count tells
    // which one is in place.
    EXPECT_EQ(view->gutsViewFrozenCollapsedSizeConstraints()->count(), 2u);
    view->setExpanded(false);
    // Still two: setting the expanded state in mid-animation must not swap in the collapsed set,
    // which arrives when the animation finishes.
    EXPECT_EQ(view->gutsViewFrozenCollapsedSizeConstraints()->count(), 2u);
    view->finishAnimation(true); // collapsing: frozen at 748/749 again
    EXPECT_FALSE(view->animatingExpandOrCollapse());
    ASSERT_TRUE(view->gutsViewFrozenCollapsedSizeConstraints());
    EXPECT_EQ(view->gutsViewFrozenCollapsedSizeConstraints()->count(), 3u);
}

// These answers are expected from a view made without options and with no folder set.
TEST(RovanView, AnswersOfItsOwn) {
    TQORef<RVRovanView> view = rovantest::MakeRovanView(nullptr);
    EXPECT_EQ(view->sidebarWidth(), 200);
    EXPECT_EQ(view->minimumViewSize().width, 0);
    EXPECT_TRUE(view->hasCollapseButton());
    EXPECT_EQ(view->browserStackView(), nullptr);
    EXPECT_TRUE(view->showGotoWithInitialFilename(QOSTR("x")));
}

} // namespace
