// The icon item view: the clamps of its sizes and fonts, the layout of icon, selection, badge,
// title and subtitle below and beside the icon in both directions, the lazy text views with their
// fades, the derived observable properties, reuse; and the title text, colours, cloud badge,
// dimming, progress and subtitle choice. Pictures are in IconItemViewPictureTests.cpp.
#include "Browser/IconView/RV_TIconView.h"
#include "Browser/IconView/TDesktopTitleMetrics.h"
#include "Browser/RV_TViewSettingsRecords.h"
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOAnimationContext.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOLayer.h"
#include "Platform/Toolkit/QOLayoutDirection.h"
#include "Platform/Toolkit/QOTextAttachment.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Public/RVIconSelectionView.h"
#include "support/RunLoopSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace iconitemviewtest {

// NaN compares false with every number, so a clamp written with plain comparisons could let it
// through. The tests below expect a value inside the limits instead.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The 100 × 100 default is what the layout numbers below are worked out from: a centred 64-point
// icon starts at (100 − 64) / 2 = 18.
TQORef<RV_TIconView> MakeItemView(QORect frame = {{0, 0}, {100, 100}}) {
    return AdoptQORef(static_cast<RV_TIconView*>((new RV_TIconView)->initWithFrame(frame)));
}

TQORef<QOImage> SolidImage(QOSize size) {
    return QOImage::imageWithSize_flipped_drawingHandler(size, false, [](QORect rect) {
        QOColor::redColor()->setFill();
        GXContextFillRect(QOGraphicsContext::currentContext()->GXContext(), rect);
        return true;
    });
}

// Counts the announcements of each key it observes.
class IconItemKeyCounter : public QOObject {
    QO_CLASS(IconItemKeyCounter, QOObject)
public:
    // A key that was not announced has no entry, so comparing the whole map also catches
    // announcements of keys a step should leave alone.
    std::map<std::string, int> counts;
    void observeValueForKeyPath_ofObject_change_context(const QOString* keyPath, QOObject*, QODictionary*,
                                                        void*) override {
        counts[keyPath->utf8()]++;
    }
};
QO_DEFINE_CLASS(IconItemKeyCounter, QOObject)
QO_END_CLASS

class IconItemView : public ::testing::Test {
protected:
    void SetUp() override {
        toolkittest::ResetApplication();
        // The direction belongs to the whole application and would carry over into other tests, so
        // it is set before the test and put back after it.
        QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
    }
    void TearDown() override {
        QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
        // Queued work, such as the end of a fade, runs before the application is reset and not in
        // the middle of the next test.
        rovantest::DrainMainRunLoop();
        toolkittest::ResetApplication();
    }
    QOAutoreleasePool fPool;
};

// -- Free functions and constants.

TEST_F(IconItemView, BadgeSizesFollowTheIconSizeAndNewUsersStartAtTheDefaultGridOffset) {
    struct Case {
        double icon, badge;
    };
    // The badge's share shrinks as icons grow: 12 of 32 and 18 of 48 are three eighths, 20 of 64
    // and 160 of 512 five sixteenths. A 63-point icon therefore has a larger badge than a 64-point
    // one: 63 × 3/8 = 23.6 gives 24, against 20. The smallest icons keep a badge of 8.
    for (const Case& c : {Case{16, 8}, Case{32, 12}, Case{48, 18}, Case{64, 20}, Case{128, 40},
                          Case{512, 160}, Case{20, 8}, Case{63, 24}})
        EXPECT_EQ(BadgeSizeForIconSize(QOSize{c.icon, c.icon}), c.badge) << c.icon;
    // The larger side decides.
    EXPECT_EQ(BadgeSizeForIconSize(QOSize{16, 128}), 40);

    EXPECT_EQ(kIconViewDefaultGridOffset.x, 0);
    EXPECT_EQ(kIconViewDefaultGridOffset.y, 0);
    RV_TIconViewSettings* settings = RV_TIconViewSettings::defaultSettingsForNewUser();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->gridOffset().x, kIconViewDefaultGridOffset.x);
    EXPECT_EQ(settings->gridOffset().y, kIconViewDefaultGridOffset.y);
}

// -- Clamps.

TEST_F(IconItemView, SizesSpacingsAndFontsAreLimitedNotRefused) {
    TQORef<RV_TIconView> view = MakeItemView();
    struct SizeCase {
        QOSize in, out;
    };
    // Fractions are cut off and not rounded, so 63.9 becomes 63, and the result is held between 16
    // and 512. Width and height are limited separately: {-inf, 128.5} becomes {16, 128}. NaN ends
    // at the lower limit.
    for (const SizeCase& c : {SizeCase{{10.7, 700}, {16, 512}}, SizeCase{{63.9, 63.9}, {63, 63}},
                              SizeCase{{kNaN, kInf}, {16, 512}}, SizeCase{{-kInf, 128.5}, {16, 128}}}) {
        view->setIconSize(c.in);
        EXPECT_EQ(view->iconSize(), c.out) << c.in.width << " × " << c.in.height;
    }
    struct SpacingCase {
        double in, out;
    };
    // Spacing is held between 1 and 100 but keeps its fraction, unlike the icon size, so 37.5
    // passes unchanged. NaN again gives the lower limit.
    for (const SpacingCase& c : {SpacingCase{0, 1}, SpacingCase{250, 100}, SpacingCase{37.5, 37.5},
                                 SpacingCase{kNaN, 1}, SpacingCase{kInf, 100}}) {
        view->setGridSpacing(c.in);
        EXPECT_EQ(view->gridSpacing(), c.out) << c.in;
    }
    struct FontCase {
        double in, title, subtitle;
    };
    // The title is held between 10 and 16 points, and the subtitle is 2 points smaller than the
    // limited title but at least 9. So 20 gives 16 and 14, while 9 gives 10 and then 9 where the
    // subtraction alone would give 8.
    for (const FontCase& c :
         {FontCase{9, 10, 9}, FontCase{20, 16, 14}, FontCase{12, 12, 10}, FontCase{13, 13, 11}}) {
        view->setTitleFont(QOFont::systemFontOfSize(c.in));
        EXPECT_EQ(view->titleFontSize(), c.title) << c.in;
        EXPECT_EQ(view->subtitleFontSize(), c.subtitle) << c.in;
        EXPECT_EQ(view->_subtitleFontSize(), c.subtitle) << c.in;
    }
    // A subtitle font of another size is converted to the subtitle size.
    view->setSubtitleFont(QOFont::systemFontOfSize(30));
    // The loop above ended with a 13-point title, and 13 − 2 = 11 holds against the requested 30.
    // Reordering the cases changes this number.
    EXPECT_EQ(view->subtitleFontSize(), 11);
}

// -- Layout.

TEST_F(IconItemView, TheIconItsHighlightBadgeAndTitleStandBelowOneAnother) {
    TQORef<RV_TIconView> view = MakeItemView();
    view->setTitleStr(TString("Report.txt"));
    view->setSelected(true);
    TQORef<QOImage> badge = SolidImage({20, 20});
    view->setBadgeImage(badge.get());
    view->layoutSubtreeIfNeeded();

    // The default icon is 64 points. It is centred across, and its top is 64 / 16 = 4 points down,
    // which leaves the highlight its padding.
    EXPECT_EQ(view->iconFrame(), (QORect{{18, 4}, {64, 64}}));
    ASSERT_TRUE(view->iconSelectionView());
    // The highlight is the icon's frame grown by 4 points on all sides: 18 − 4 = 14, 4 − 4 = 0 and
    // 64 + 8 = 72.
    EXPECT_EQ(view->iconSelectionView()->frame(), (QORect{{14, 0}, {72, 72}}));
    ASSERT_TRUE(view->badgeImageView());
    // The badge's far corner meets the icon's: 18 + 64 − 20 = 62 and 4 + 64 − 20 = 48.
    EXPECT_EQ(view->badgeImageView()->frame(), (QORect{{62, 48}, {20, 20}}));
    ASSERT_TRUE(view->titleBubbleView());
    const QORect bubble = view->titleBubbleView()->frame();
    // The highlight ends at 72, and the title starts 2 points under it.
    EXPECT_EQ(bubble.origin.y, 74);
    EXPECT_NEAR(QORectGetMidX(bubble), 50, 1) << "the title is centred";
    // Its selection view stands below the icon image view.
    QOArray* subviews = view->subviews();
    // Subviews earlier in the array are drawn first, so the lower index is what keeps the
    // highlight behind the icon.
    EXPECT_LT(subviews->indexOfObject(view->iconSelectionView()), subviews->indexOfObject(view->iconView()));
}

TEST_F(IconItemView, ATitleBesideTheIconFollowsItOnTheReadingSideInBothDirections) {
    struct Case {
        const char* name;
        bool rtl;
    };
    for (const Case& c : {Case{"left to right", false}, Case{"right to left", true}}) {
        SCOPED_TRACE(c.name);
        TQORef<RV_TIconView> view = MakeItemView({{0, 0}, {200, 40}});
        // The direction is set on the view alone while the application stays left to right, so the
        // mirrored result shows that the layout goes by the view's own direction.
        view->setUserInterfaceLayoutDirection(c.rtl ? QOUserInterfaceLayoutDirectionRightToLeft
                                                    : QOUserInterfaceLayoutDirectionLeftToRight);
        view->setTitleOnBottom(false);
        view->setIconSize({32, 32});
        view->setTitleStr(TString("Notes"));
        view->setSubtitleEnabled(true);
        view->setSubtitleStringSet({TString("12 KB")});
        view->layoutSubtreeIfNeeded();
        const QORect icon = view->iconFrame();
        ASSERT_TRUE(view->titleBubbleView() && view->subtitleField());
        const QORect title = view->titleBubbleView()->frame();
        const QORect subtitle = view->subtitleField()->frame();
        // The gap between the item's edge and the icon, the same sixteenth of the icon size that
        // pads the highlight.
        const double k = 2; // trunc(32 / 16)
        if (!c.rtl) {
            EXPECT_EQ(icon.origin.x, k);
            // The title starts 4 points after the 32-point icon, hence 36, and the subtitle one
            // point further in. With the icon at 2 they start at 38 and 39.
            EXPECT_EQ(title.origin.x, icon.origin.x + 36);
            EXPECT_EQ(subtitle.origin.x, icon.origin.x + 37);
        } else {
            // The mirrored layout: the icon starts at 200 − 2 − 32 = 166, so the title ends near
            // 162 and the subtitle near 161. The right edges depend on measured text widths, so
            // they are compared with a tolerance of one point.
            EXPECT_EQ(icon.origin.x, 200 - k - 32);
            EXPECT_NEAR(QORectGetMaxX(title), icon.origin.x - 4, 1);
            EXPECT_NEAR(QORectGetMaxX(subtitle), icon.origin.x - 5, 1);
            EXPECT_LT(QORectGetMaxX(subtitle), QORectGetMaxX(title));
        }
        // Centred in height as a pair, the subtitle right under the title.
        EXPECT_EQ(icon.origin.y, 4);
        // The two frames may overlap by up to a point but leave no gap between them.
        EXPECT_GE(subtitle.origin.y, QORectGetMaxY(title) - 1);
        EXPECT_LE(subtitle.origin.y, QORectGetMaxY(title));
        // Half of both heights, counted from the title's top, is the middle of the pair, and it
        // should fall at half of the 40-point item.
        EXPECT_NEAR(title.origin.y + (title.size.height + subtitle.size.height) / 2, 20, 1);
    }
}

TEST_F(IconItemView, AnEmptySubtitleAndAnOpenEditorKeepTheTitlesPlace) {
    TQORef<RV_TIconView> plain = MakeItemView();
    plain->setTitleStr(TString("Budget.numbers"));
    plain->layoutSubtreeIfNeeded();
    // The reference for the next view, which has the same title and frame, so that its empty
    // subtitle is the one difference.
    const QORect alone = plain->titleBubbleView()->frame();

    // An enabled subtitle without strings is hidden for layout: the title stays where it was.
    TQORef<RV_TIconView> empty = MakeItemView();
    empty->setTitleStr(TString("Budget.numbers"));
    empty->setSubtitleEnabled(true);
    empty->setSubtitleStringSet({});
    empty->layoutSubtreeIfNeeded();
    // Hidden for layout and hidden are two answers. An empty subtitle gives up its place as well,
    // while the one hidden by an open editor further down keeps its frame.
    EXPECT_TRUE(empty->subtitleFieldIsHiddenForLayout());
    EXPECT_TRUE(empty->subtitleFieldIsHidden());
    EXPECT_EQ(empty->titleBubbleView()->frame(), alone);

    // While editing the bubble hides, the subtitle keeps its place under the invisible title.
    TQORef<RV_TIconView> editing = MakeItemView();
    editing->setTitleStr(TString("Budget.numbers"));
    editing->setSubtitleEnabled(true);
    editing->setSubtitleStringSet({TString("3 items")});
    editing->layoutSubtreeIfNeeded();
    const QORect before = editing->subtitleField()->frame();
    EXPECT_GE(before.origin.y, QORectGetMaxY(editing->titleBubbleView()->frame()) - 1);
    editing->setEditing(true);
    // Forces a real layout pass during editing. Without it the frame could stay equal just because
    // nothing had been laid out again.
    editing->setNeedsLayout(true);
    editing->layoutSubtreeIfNeeded();
    EXPECT_TRUE(editing->titleBubbleView()->isHidden());
    EXPECT_TRUE(editing->subtitleField()->isHidden());
    EXPECT_EQ(editing->subtitleField()->frame(), before);
    // Ending the edit shows both views again at once, with no layout in between.
    editing->setEditing(false);
    EXPECT_FALSE(editing->titleBubbleView()->isHidden());
    EXPECT_FALSE(editing->subtitleField()->isHidden());
}

TEST_F(IconItemView, OnlyTheIconImageViewIsMadeUntilSomethingNeedsTheOthers) {
    TQORef<RV_TIconView> view = MakeItemView();
    EXPECT_EQ(view->subviews()->count(), 1u);
    EXPECT_EQ(view->subviews()->objectAtIndex(0), view->iconView());
    // Read before the first layout, when the icon view has its size but still stands at the
    // origin. The layout later moves it to its centred place.
    EXPECT_EQ(view->iconView()->frame(), (QORect{{0, 0}, {64, 64}}));
    view->setTitleEnabled(false);
    view->layoutSubtreeIfNeeded();
    EXPECT_EQ(view->_titleViews()->count(), 0u);
    EXPECT_EQ(view->iconSelectionView(), nullptr);
    EXPECT_EQ(view->badgeImageView(), nullptr);
    // With no title view there is nothing to measure, and callers get an empty rectangle for the
    // title and for dragging it.
    EXPECT_EQ(view->titleFrame(), QORect{});
    EXPECT_EQ(view->titleDraggingFrame(), QORect{});

    view->setTitleEnabled(true);
    view->setTitleStr(TString("a"));
    view->setSubtitleEnabled(true);
    view->setSubtitleStringSet({TString("b")});
    view->layoutSubtreeIfNeeded();
    // The title comes before the subtitle in this array, and views not made yet are left out, as
    // the count of 0 above shows.
    QOArray* titles = view->_titleViews();
    ASSERT_EQ(titles->count(), 2u);
    EXPECT_EQ(titles->objectAtIndex(0), view->titleBubbleView());
    EXPECT_EQ(titles->objectAtIndex(1), view->subtitleField());

    // A removed badge image takes its view at once.
    TQORef<QOImage> badge = SolidImage({20, 20});
    view->setBadgeImage(badge.get());
    EXPECT_EQ(view->badgeImageView(), nullptr) << "made by the layout";
    view->layoutSubtreeIfNeeded();
    ASSERT_TRUE(view->badgeImageView());
    // Holds the view after the item has dropped it, so that its superview can still be asked for.
    TQORef<QOView> badgeView(view->badgeImageView());
    view->setBadgeImage(nullptr);
    EXPECT_EQ(view->badgeImageView(), nullptr);
    EXPECT_EQ(badgeView->superview(), nullptr);
}

TEST_F(IconItemView, DisablingTheTitleInsideAnAnimationFadesTheBubbleOutAndAReEnableMakesANewOne) {
    TQORef<RV_TIconView> view = MakeItemView();
    view->setTitleStr(TString("Fading.txt"));
    view->layoutSubtreeIfNeeded();
    // A reference of the test's own: the item lets go of the bubble when the title is disabled,
    // yet the test follows it to the end of its fade.
    TQORef<RV_TDesktopTitleBubbleView> first(view->titleBubbleView());
    ASSERT_TRUE(first);
    bool done = false;
    QOAnimationContext::runAnimationGroup(
        [&](QOAnimationContext* context) {
            context->setDuration(0.25);
            context->setAllowsImplicitAnimation(true);
            view->setTitleEnabled(false);
            // The layout has to run inside the group, so that the removal finds the animation's
            // settings in force and fades the bubble instead of taking it out at once.
            view->layoutSubtreeIfNeeded();
        },
        [&] { done = true; });
    // The view lets go at once, the bubble fades on in its superview.
    EXPECT_EQ(view->titleBubbleView(), nullptr);
    EXPECT_EQ(first->superview(), view.get());
    // Enabled again before the fade ends: a new bubble.
    view->setTitleEnabled(true);
    view->layoutSubtreeIfNeeded();
    ASSERT_TRUE(view->titleBubbleView());
    EXPECT_NE(view->titleBubbleView(), first.get());
    // The completion and the removal are awaited together, since neither is assumed to come first.
    // The checks after it make sure that the old fade's end leaves the new bubble in place and
    // visible.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return done && first->superview() == nullptr; }, 30));
    EXPECT_EQ(view->titleBubbleView()->superview(), view.get());
    EXPECT_FALSE(view->titleBubbleView()->isHidden());
}

TEST_F(IconItemView, TheDerivedPropertiesAnnounceOncePerChangeOfWhatTheyDependOn) {
    TQORef<RV_TIconView> view = MakeItemView();
    TQORef<IconItemKeyCounter> counter =
        AdoptQORef(static_cast<IconItemKeyCounter*>((new IconItemKeyCounter)->init()));
    const char* keys[] = {"iconSelectionViewIsHidden", "titleBubbleViewIsSelected", "titleBubbleViewIsHidden",
                          "subtitleFieldIsHidden"};
    for (const char* key : keys)
        view->addObserver_forKeyPath_options_context(counter.get(), QOString::stringWithUTF8String(key), 0,
                                                     nullptr);
    struct Step {
        const char* change;
        std::function<void()> apply;
        std::map<std::string, int> expected;
    };
    // The steps build on one another: the view is still selected when it becomes a drop target,
    // and still editing when the title is disabled. Announcements follow the inputs and not the
    // result. The drop target step leaves the highlight visible as it was and still announces it,
    // while setting an input to the value it has announces nothing.
    const Step steps[] = {
        {"selected",
         [&] { view->setSelected(true); },
         {{"iconSelectionViewIsHidden", 1}, {"titleBubbleViewIsSelected", 1}}},
        {"selected again", [&] { view->setSelected(true); }, {}},
        {"drop target",
         [&] { view->setDropTarget(true); },
         {{"iconSelectionViewIsHidden", 1}, {"titleBubbleViewIsSelected", 1}}},
        {"drag item", [&] { view->setDragItem(true); }, {{"titleBubbleViewIsSelected", 1}}},
        {"spring blinking", [&] { view->setSpringBlinkingOff(true); }, {{"iconSelectionViewIsHidden", 1}}},
        {"editing",
         [&] { view->setEditing(true); },
         {{"titleBubbleViewIsHidden", 1}, {"subtitleFieldIsHidden", 1}}},
        {"title enabled", [&] { view->setTitleEnabled(false); }, {{"titleBubbleViewIsHidden", 1}}},
        {"subtitle enabled", [&] { view->setSubtitleEnabled(true); }, {{"subtitleFieldIsHidden", 1}}},
        {"subtitle strings",
         [&] { view->setSubtitleStringSet({TString("x")}); },
         {{"subtitleFieldIsHidden", 1}}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.change);
        // Cleared before the change, so the map holds what this step caused and nothing from
        // earlier ones.
        counter->counts.clear();
        s.apply();
        EXPECT_EQ(counter->counts, s.expected);
    }
    EXPECT_TRUE(view->iconSelectionViewIsHidden()); // blinking off
    // The view is still selected and a drop target, so the highlight returns as soon as blinking
    // no longer holds it off.
    view->setSpringBlinkingOff(false);
    EXPECT_FALSE(view->iconSelectionViewIsHidden());
    // The counter is declared after the view and so is destroyed before it. It stops observing
    // while both still exist.
    for (const char* key : keys)
        view->removeObserver_forKeyPath(counter.get(), QOString::stringWithUTF8String(key));
}

TEST_F(IconItemView, ReuseClearsTheStatesAndKeepsWhatTheControllerSetsAgain) {
    // The view gets a value other than the default for what reuse should clear and for what it
    // should keep. A field left at its default would pass either way and prove nothing.
    TQORef<RV_TIconView> view = MakeItemView();
    TQORef<QOImage> badge = SolidImage({20, 20});
    view->setTitleStr(TString("Kept.txt"));
    view->setTitleFont(QOFont::systemFontOfSize(14));
    view->setIconSize({48, 48});
    view->setGridSpacing(30);
    view->setBadgeImage(badge.get());
    view->setTagColorIndexes({2, 4});
    view->setSelected(true);
    view->setDropTarget(true);
    view->setDragItem(true);
    view->setEditing(true);
    view->setIconHidden(true);
    view->setIconDimmed(true);
    view->setTitleDimmed(true);
    view->setUseActiveAppearance(false);
    TNodeProgressStatus status;
    status.fOperationState = kNodeProgressStateRunning;
    status.fPercentageDone = 40;
    view->setInlineProgressStatus_cancelHandler(status, {});
    view->setNimbraBadge_toolTip_clickHandler(12, TString("In the cloud"), [] {});
    view->layoutSubtreeIfNeeded();
    ASSERT_TRUE(view->inlineProgressView());
    // Kept by the test, so that it can be seen leaving the item's view tree after the item has
    // forgotten it.
    TQORef<QOView> progress(view->inlineProgressView());

    view->prepareForReuse();
    EXPECT_EQ(view->inlineProgressView(), nullptr);
    EXPECT_EQ(progress->superview(), nullptr) << "removed at once";
    // Reuse clears the coordinator's stored badge and progress as well as the views, so the next
    // item does not start with the state of the last one.
    EXPECT_EQ(view->nimbraStateCoordinator().QuillfaneBadge(), 0);
    EXPECT_EQ(view->nimbraStateCoordinator().ProgressStatus().fOperationState, kNodeProgressStateNone);
    EXPECT_FALSE(view->isSelected() || view->isDropTarget() || view->isDragItem() || view->isEditing());
    EXPECT_FALSE(view->isIconHidden() || view->isIconDimmed() || view->isTitleDimmed());
    // True is the resting value here, unlike the other flags, which go back to false.
    EXPECT_TRUE(view->useActiveAppearance());
    // From here on are the values that stay: title, font, sizes, badge and tags. A controller
    // reusing the view has to set them again for the new item, or the old ones will show.
    EXPECT_EQ(view->titleStr(), TString("Kept.txt"));
    EXPECT_EQ(view->titleFontSize(), 14);
    EXPECT_EQ(view->iconSize(), (QOSize{48, 48}));
    EXPECT_EQ(view->gridSpacing(), 30);
    EXPECT_EQ(view->badgeImage(), badge.get());
    EXPECT_EQ(view->tagColorIndexes(), (std::vector<int32_t>{2, 4}));
}

TEST_F(IconItemView, TheExportedStyleRoundsTheIconsCornersAndStylesItsSelectionView) {
    auto window = toolkittest::MakeWindow({{100, 100}, {300, 200}});
    struct Case {
        int32_t style;
        double radius;
    };
    // Styles 1 and 2 share the corner radius of 3 and differ in the selection view: style 1 is the
    // one with a visual effect view.
    for (const Case& c : {Case{0, 0}, Case{1, 3}, Case{2, 3}}) {
        SCOPED_TRACE(c.style);
        TQORef<RV_IconView> view =
            AdoptQORef(static_cast<RV_IconView*>((new RV_IconView)->initWithFrame({{0, 0}, {100, 100}})));
        view->setStyle(c.style);
        view->setSelected(true);
        window->contentView()->addSubview(view.get());
        window->orderFront(nullptr);
        // Displaying the window lays the view out, which makes the selection view checked below.
        window->display();
        ASSERT_TRUE(view->iconView()->layer());
        EXPECT_EQ(view->iconView()->layer()->cornerRadius(), c.radius);
        ASSERT_TRUE(view->iconSelectionView()) << "made by the layout";
        // The cast gives null for another class, so the assertion after it checks the type and not
        // just that a view exists.
        auto* selection = qo_cast<RVIconSelectionView>(view->iconSelectionView());
        ASSERT_TRUE(selection) << "the exported view's selection class";
        EXPECT_EQ(selection->style(), c.style);
        EXPECT_EQ(static_cast<bool>(selection->visualEffectView()), c.style == 1);
        // The window is shared by all cases, so a view has to leave it before the next one comes
        // in.
        view->removeFromSuperview();
    }
}

TEST_F(IconItemView, SelectionViewsPadRoundAndBorderByTheIconSize) {
    struct Case {
        double icon, padding, border;
    };
    // Padding is a sixteenth of the icon size: 16 gives 1, 64 gives 4 and 512 gives 32. The corner
    // radius equals the padding, while the border is 1 point at 16 and already at its 2 points at
    // 64.
    for (const Case& c : {Case{16, 1, 1}, Case{64, 4, 2}, Case{512, 32, 2}}) {
        EXPECT_EQ(RV_TIconSelectionView::selectionPaddingForIconSize({c.icon, c.icon}), c.padding);
        TQORef<RV_TIconSelectionView> view = AdoptQORef(static_cast<RV_TIconSelectionView*>(
            (new RV_TIconSelectionView)->initWithFrame({{0, 0}, {10, 10}})));
        view->setIconSize({c.icon, c.icon});
        EXPECT_EQ(view->cornerRadius(), c.padding);
        EXPECT_EQ(view->borderWidth(), c.border);
    }
    // Style 1 keeps a requested border off; style 0 lets it on.
    TQORef<RVIconSelectionView> exported = AdoptQORef(
        static_cast<RVIconSelectionView*>((new RVIconSelectionView)->initWithFrame({{0, 0}, {72, 72}})));
    exported->setShowBorder(true);
    EXPECT_TRUE(exported->showBorder());
    // Switching to style 1 takes off a border already shown, and the request after it is refused
    // as well.
    exported->setStyle(1);
    EXPECT_FALSE(exported->showBorder());
    exported->setShowBorder(true);
    EXPECT_FALSE(exported->showBorder());
    // Style 1 has a radius of 5 and no background colour of its own. Going back to style 0 removes
    // the effect view and brings back the radius of 4.
    EXPECT_EQ(exported->cornerRadius(), 5);
    EXPECT_EQ(exported->backgroundColor(), nullptr);
    exported->setStyle(0);
    EXPECT_EQ(exported->visualEffectView(), nullptr);
    EXPECT_EQ(exported->cornerRadius(), 4);
    exported->setShowBorder(true);
    EXPECT_TRUE(exported->showBorder());
    // Hiding never animates, even inside an animation that allows it.
    QOAnimationContext::runAnimationGroup(
        [&](QOAnimationContext* context) {
            context->setDuration(0.25);
            context->setAllowsImplicitAnimation(true);
            exported->setHidden(true);
            // Hiding may switch implicit animation off for itself, but it has to leave the
            // surrounding group's setting as it found it, or later changes in the same group would
            // stop animating.
            EXPECT_TRUE(QOAnimationContext::currentContext()->allowsImplicitAnimation());
        },
        nullptr);
    EXPECT_TRUE(exported->isHidden());
}

// -- Title text, colours, badges and progress.

// The image items of the bubble's string: at the front (tag circles) and at the end.
struct TitleItems {
    bool front = false;
    bool end = false;
};

// Circles, attachments and the cloud badge's room are attachment characters in the title's string,
// so the first and the last character tell whether there is one at either end.
TitleItems ItemsOf(RV_TIconView* view) {
    TitleItems items;
    QOAttributedString* text = view->titleBubbleView() ? view->titleBubbleView()->attrString() : nullptr;
    // Returns before length() − 1 is used as an index, which an empty string does not have. A view
    // without a bubble counts as having no items.
    if (!text || text->length() == 0) return items;
    items.front = text->attribute_atIndex_effectiveRange(QOAttachmentAttributeName, 0, nullptr) != nullptr;
    items.end = text->attribute_atIndex_effectiveRange(QOAttachmentAttributeName, text->length() - 1,
                                                       nullptr) != nullptr;
    return items;
}

TEST_F(IconItemView, TagsGiveCirclesInFrontThatSelectingRedraws) {
    TQORef<RV_TIconView> view = MakeItemView();
    view->setTitleStr(TString("Tagged.txt"));
    view->setTagColorIndexes({6, 4}); // red and blue
    view->layoutSubtreeIfNeeded();
    EXPECT_TRUE(ItemsOf(view.get()).front);
    EXPECT_EQ(view->titleBubbleView()->tagColorIndexes(), (std::vector<int32_t>{6, 4}));
    // Holding the old image keeps its address from being used again, so the pointer comparisons
    // below can't mistake a new image for it.
    TQORef<QOImage> cached(view->placeholderTagImage());
    ASSERT_TRUE(cached);
    // An unchanged relayout keeps the image; selecting drops it and makes it again.
    view->setNeedsLayout(true);
    view->layoutSubtreeIfNeeded();
    EXPECT_EQ(view->placeholderTagImage(), cached.get());
    view->setSelected(true);
    // No layout is asked for between selecting and this check: the setter itself has already made
    // the new image.
    ASSERT_TRUE(view->placeholderTagImage());
    EXPECT_NE(view->placeholderTagImage(), cached.get());
    EXPECT_TRUE(ItemsOf(view.get()).front);
    // No tags, no circles.
    view->setTagColorIndexes({});
    view->layoutSubtreeIfNeeded();
    EXPECT_FALSE(ItemsOf(view.get()).front);
}

TEST_F(IconItemView, TheCloudBadgeKeepsRoomByItsStateAndHandler) {
    struct Case {
        const char* name;
        TQuillfaneBadge state;
        bool handler;
        bool room;
        bool clickRuns;
    };
    // Room and click are decided separately. State 12 needs a handler to get room, state 14 gets
    // room but ignores the click, and states 2 and 16 get no room even with a handler.
    const Case cases[] = {
        {"12 with a handler", 12, true, true, true},
        {"12 without one", 12, false, false, false},
        {"14", 14, true, true, false},
        {"2", 2, true, false, false},
        {"3 with a handler", 3, true, true, true},
        {"16", 16, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQORef<RV_TIconView> view = MakeItemView();
        view->setTitleStr(TString("Cloudy.pages"));
        int runs = 0;
        // The handler is moved into the view, so every case makes a fresh one. Left empty, it
        // stands for no handler.
        rstd::unique_function<void()> handler;
        if (c.handler) handler = [&runs] { ++runs; };
        view->setNimbraBadge_toolTip_clickHandler(c.state, TString("tip"), std::move(handler));
        view->layoutSubtreeIfNeeded();
        EXPECT_EQ(ItemsOf(view.get()).end, c.room);
        EXPECT_EQ(view->titleBubbleView()->isNimbraBadgeVisible(), c.room);
        // Without a placeholder view there is nothing to click, and the case ends after the checks
        // of the room.
        if (RV_TNimbraBadgePlaceholderView* badge = view->titleBubbleView()->NimbraBadgePlaceholderView()) {
            auto window = toolkittest::MakeWindow({{100, 100}, {200, 200}});
            window->contentView()->addSubview(view.get());
            window->makeKeyAndOrderFront(nullptr);
            window->display();
            // The middle of the badge in window coordinates, which the click needs because it
            // enters through the window.
            const QOPoint centre = badge->convertPoint_toView(
                QOPoint{QORectGetMidX(badge->bounds()), QORectGetMidY(badge->bounds())}, nullptr);
            // A click through the window's dispatch, the run loop turning.
            toolkittest::Click(centre, window.get());
            if (c.clickRuns)
                EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return runs > 0; }, 30));
            else
                rovantest::DrainMainRunLoop();
            // In the cases that expect no run, the drain above gives a queued call its chance
            // first, so a count of 0 means that none was on its way.
            EXPECT_EQ(runs, c.clickRuns ? 1 : 0);
            view->removeFromSuperview();
            window->orderOut(nullptr);
        }
    }
}

TEST_F(IconItemView, AnAttachmentWinsOverTheCloudBadgesRoom) {
    TQORef<RV_TIconView> view = MakeItemView();
    view->setTitleStr(TString("Attached.key"));
    TQORef<QOImage> mark = SolidImage({12, 12});
    view->setNimbraBadge_toolTip_clickHandler(3, TString(""), [] {});
    // The result tells whether something changed: true for the first call, false for the same
    // image and text again.
    EXPECT_TRUE(view->setImageAttachment_toolTip(mark.get(), TString("Limit reached")));
    EXPECT_FALSE(view->setImageAttachment_toolTip(mark.get(), TString("Limit reached")));
    view->layoutSubtreeIfNeeded();
    EXPECT_TRUE(ItemsOf(view.get()).end);
    EXPECT_TRUE(view->titleBubbleView()->hasImageAttachment());
    // One trailing item only: the attachment's, the same with or without the cloud state.
    TQORef<QOAttributedString> withCloud(view->titleBubbleView()->attrString());
    view->setNimbraBadge_toolTip_clickHandler(0, TString(""), nullptr);
    view->layoutSubtreeIfNeeded();
    EXPECT_TRUE(withCloud->isEqual(view->titleBubbleView()->attrString()));
}

TEST_F(IconItemView, TheTitleColourFollowsSelectionDragWindowStateAndDimming) {
    auto keyWindow = toolkittest::MakeWindow({{100, 100}, {200, 200}});
    // The second window exists to take key status away, which is how the cases make the view's
    // window inactive.
    auto otherWindow = toolkittest::MakeWindow({{400, 100}, {200, 200}});
    TQORef<RV_TIconView> view = MakeItemView();
    view->setTitleStr(TString("Colour.txt"));
    TQORef<QOColor> stored(QOColor::systemBlueColor());
    view->setTitleFontColor(stored.get());
    keyWindow->contentView()->addSubview(view.get());
    keyWindow->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(keyWindow->isKeyWindow());

    struct Case {
        const char* name;
        bool selected, drag, active, dimmed;
        QOColor* expected;
    };
    // The stored colour shows while the title is neither selected nor dragged. A selected title
    // goes by the window's key state, but dragging gives the selected text colour even in an
    // inactive window. Dimming then puts the disabled effect on whichever colour was chosen.
    const Case cases[] = {
        {"plain", false, false, true, false, stored.get()},
        {"selected, active", true, false, true, false, QOColor::alternateSelectedControlTextColor()},
        {"selected, inactive", true, false, false, false, QOColor::labelColor()},
        {"dragged, inactive", true, true, false, false, QOColor::alternateSelectedControlTextColor()},
        {"dragged alone", false, true, true, false, QOColor::alternateSelectedControlTextColor()},
        {"selected, inactive, dimmed", true, false, false, true,
         QOColor::labelColor()->colorWithSystemEffect(kQOColorSystemEffectDisabled)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->setSelected(c.selected);
        view->setDragItem(c.drag);
        view->setTitleDimmed(c.dimmed);
        if (c.active)
            keyWindow->makeKeyAndOrderFront(nullptr);
        else
            otherWindow->makeKeyAndOrderFront(nullptr);
        ASSERT_EQ(keyWindow->isKeyWindow(), c.active);
        QOColor* colour = view->_titleFontColor();
        ASSERT_TRUE(colour);
        EXPECT_TRUE(colour->isEqual(c.expected));
        EXPECT_EQ(colour->systemEffect(), c.dimmed ? kQOColorSystemEffectDisabled : kQOColorSystemEffectNone);
    }
    // A key change of the window rebuilds a selected title in the new colour.
    view->setTitleDimmed(false);
    view->setDragItem(false);
    view->setSelected(true);
    view->layoutSubtreeIfNeeded();
    keyWindow->makeKeyAndOrderFront(nullptr);
    // Reads the colour from the string the bubble holds, not from the view's getter, so it shows
    // whether the title was really rebuilt. There are no tags, so index 0 is a letter of the name.
    auto titleColour = [&] {
        QOAttributedString* text = view->titleBubbleView()->attrString();
        return qo_cast<QOColor>(
            text->attribute_atIndex_effectiveRange(QOForegroundColorAttributeName, 0, nullptr));
    };
    ASSERT_TRUE(titleColour());
    EXPECT_TRUE(titleColour()->isEqual(QOColor::alternateSelectedControlTextColor()));
    otherWindow->makeKeyAndOrderFront(nullptr);
    // The test asks for no layout by hand. The loss of key status has to mark the title itself, so
    // that an ordinary display is enough to rebuild it.
    keyWindow->displayIfNeeded();
    ASSERT_TRUE(titleColour());
    EXPECT_TRUE(titleColour()->isEqual(QOColor::labelColor()));
    view->removeFromSuperview();
}

TEST_F(IconItemView, DimmingTheIconDimsBadgesAndProgressButNotTheText) {
    TQORef<RV_TIconView> view = MakeItemView();
    TQORef<QOImage> badge = SolidImage({20, 20});
    view->setTitleStr(TString("Dim.txt"));
    view->setSubtitleEnabled(true);
    view->setSubtitleStringSet({TString("subtitle")});
    view->setBadgeImage(badge.get());
    view->setVendorBadgeImage(badge.get());
    TNodeProgressStatus status;
    status.fOperationState = kNodeProgressStateRunning;
    status.fPercentageDone = 10;
    view->setInlineProgressStatus_cancelHandler(status, {});
    // The badge, vendor badge and title views are made by the layout, so it has to run before the
    // dimming for the loop to find them.
    view->layoutSubtreeIfNeeded();
    view->setIconDimmed(true);
    EXPECT_TRUE(view->isIconDimmed());
    EXPECT_TRUE(view->isDimmed());
    for (QOView* v :
         {static_cast<QOView*>(view->badgeImageView()), static_cast<QOView*>(view->vendorBadgeImageView()),
          static_cast<QOView*>(view->inlineProgressView())}) {
        ASSERT_TRUE(v);
        EXPECT_NEAR(v->alphaValue(), 0.66, 1e-9);
    }
    // The bubble and the subtitle field keep full opacity. The subtitle is dimmed through its
    // colour instead, so lowering its alpha too would dim it twice.
    EXPECT_EQ(view->titleBubbleView()->alphaValue(), 1);
    EXPECT_EQ(view->subtitleField()->alphaValue(), 1);
    // The subtitle takes the disabled effect.
    EXPECT_EQ(view->_subtitleFontColor()->systemEffect(), kQOColorSystemEffectDisabled);
    // Undimming takes effect without another layout, as dimming did.
    view->setIconDimmed(false);
    EXPECT_EQ(view->badgeImageView()->alphaValue(), 1);
    EXPECT_EQ(view->_subtitleFontColor()->systemEffect(), kQOColorSystemEffectNone);
}

TEST_F(IconItemView, InlineProgressLivesFromTheFirstStateToStateZero) {
    TQORef<RV_TIconView> view = MakeItemView();
    int cancels = 0;
    // A cancel handler without progress reaches no view.
    view->setInlineProgressStatus_cancelHandler(TNodeProgressStatus{}, [&] { ++cancels; });
    EXPECT_EQ(view->inlineProgressView(), nullptr);

    TNodeProgressStatus running;
    running.fOperationState = static_cast<NodeProgressState>(1);
    running.fPercentageDone = 40;
    view->setInlineProgressStatus_cancelHandler(running, [&] { ++cancels; });
    ASSERT_TRUE(view->inlineProgressView());
    // The test's own reference: the item drops the view at state 0, while the view stays in the
    // tree until it has finished.
    TQORef<RV_TDesktopInlineProgressView> progress(view->inlineProgressView());
    EXPECT_EQ(progress->superview(), view.get());
    EXPECT_EQ(progress->state(), running.fOperationState);
    EXPECT_NEAR(progress->percentComplete(), 40, 1e-9);
    EXPECT_TRUE(progress->canCancel());
    // The progress view covers the whole item and not just the icon.
    EXPECT_EQ(progress->frame(), view->bounds());

    // State 0: the view completes on its own and the item lets go of it at once.
    view->setInlineProgressStatus_cancelHandler(TNodeProgressStatus{}, {});
    EXPECT_EQ(view->inlineProgressView(), nullptr);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return progress->superview() == nullptr; }, 30));

    // NaN and out-of-range percentages stay inside 0 to 100.
    for (const float p : {std::numeric_limits<float>::quiet_NaN(), -5.f, 250.f}) {
        TNodeProgressStatus odd = running;
        odd.fPercentageDone = p;
        view->setInlineProgressStatus_cancelHandler(odd, {});
        ASSERT_TRUE(view->inlineProgressView());
        const double shown = view->inlineProgressView()->percentComplete();
        EXPECT_TRUE(shown >= 0 && shown <= 100) << p;
        // An empty handler means that there is nothing to cancel.
        EXPECT_FALSE(view->inlineProgressView()->canCancel());
    }
    // Storing, replacing and dropping handlers must not run them. No cancel was requested in this
    // test, so the count stays 0.
    EXPECT_EQ(cancels, 0);
}

TEST_F(IconItemView, TheSubtitleShowsTheStringThatBestFitsItsWidth) {
    TQORef<RV_TIconView> view = MakeItemView();
    view->setTitleStr(TString("Holiday.mov"));
    view->setSubtitleEnabled(true);
    // Three wordings of one duration, from the longest to the shortest, for the field to choose
    // from by width.
    view->setSubtitleStringSet(
        {TString("1 hour, 12 minutes and 4 seconds"), TString("1 h 12 min"), TString("1:12")});
    view->layoutSubtreeIfNeeded();
    ASSERT_TRUE(view->subtitleField());
    ASSERT_TRUE(view->subtitleField()->hasBestFitStringSelector());
    const std::string shown = view->subtitleField()->stringValue()->utf8();
    EXPECT_NE(shown, "1 hour, 12 minutes and 4 seconds") << "too wide for a 100-point item";
    // Either shorter wording will do, since which of them fits depends on the measured width of
    // the font.
    EXPECT_TRUE(shown == "1 h 12 min" || shown == "1:12") << shown;
    // Its tooltip is the cloud tooltip.
    view->setNimbraBadge_toolTip_clickHandler(0, TString("Waiting to upload"), nullptr);
    // The tooltip is passed on by the setter with no layout in between, even though state 0 shows
    // no badge.
    EXPECT_EQ(TString(view->subtitleField()->toolTip()), TString("Waiting to upload"));
}

} // namespace iconitemviewtest
