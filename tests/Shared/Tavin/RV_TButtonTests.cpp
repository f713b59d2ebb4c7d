/*
 * Checks a button that adds to the platform's one a disabled look while its window is not key,
 * titles chosen by width, size limits, its own mixed-state rule, function-object actions and
 * copying. The tests drive it through ordinary calls such as resizing, key window changes and
 * performClick, then read the state back. The features feed one another: the title's attributes
 * decide how wide a wording measures, the frame decides which wording shows, and the limits change
 * the frame. The order of calls within a test therefore matters.
 */
#include "Shared/Tavin/RV_TButton.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/TEnabledWhileNotKey.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/Shared/Tavin/RVControlsTestSupport.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using rvtabletest::MakeWindow;
using rvtabletest::Str;

// A button that counts the attributed titles that reach the platform.
class RVCountingButton : public RV_TButton {
    QO_CLASS(RVCountingButton, RV_TButton)
public:
    int titleApplications = 0;
    // Counts changes, not calls: the title before and the title after the base call are compared,
    // and an equal one adds nothing. A title missing on either side counts as a change.
    void setAttributedTitle(QOAttributedString* title) override {
        QOAttributedString* before = attributedTitle();
        // Held because the base call may drop the button's own reference to the old title before
        // the comparison.
        TQORef<QOAttributedString> held(before);
        RV_TButton::setAttributedTitle(title);
        QOAttributedString* after = attributedTitle();
        if (!held || !after || !held->isEqual(after)) ++titleApplications;
    }
};

// An action target that counts.
class RVButtonTarget : public QOObject {
    QO_CLASS(RVButtonTarget, QOObject)
public:
    int clicks = 0;
    void clicked(QOObject*) { ++clicks; }
};

} // namespace

QO_DEFINE_CLASS(RVCountingButton, RV_TButton)
QO_END_CLASS

QO_DEFINE_CLASS(RVButtonTarget, QOObject)
QO_METHOD(clicked, "clicked:")
QO_END_CLASS

namespace {

TQORef<RV_TButton> MakeButton(QORect frame = {{10, 10}, {200, 24}}) {
    return AdoptQORef((new RV_TButton)->initWithFrame(frame));
}

QOColor* ForegroundColor(QOAttributedString* string) {
    // Index 0 would be out of range in an empty string, so that case ends here with null. Just the
    // run at the first character is looked at, so the result says nothing about later text.
    if (!string || string->length() == 0) return nullptr;
    return qo_cast<QOColor>(
        string->attributesAtIndex_effectiveRange(0, nullptr)->objectForKey(QOForegroundColorAttributeName));
}

using RVButtonTest = rvtabletest::ControlsTest;

} // namespace

// The cases share one course: set up the button, make its window key, perhaps hand key status to a
// second window, perhaps call setEnabled, then read isEnabled now and once the first window is key
// again. In "refused, enabled meanwhile" the button starts disabled and is set to true while the
// window is not key; it still reads false then, and true after key status returns.
TEST_F(RVButtonTest, TheKeyStateLookDisablesOnlyButtonsRefusingTheFirstClickAndRemembersTheOwnersWish) {
    struct Case {
        const char* name;
        bool acceptsFirstMouse;
        QOBezelStyle bezel;
        bool startEnabled;
        bool resignKey;                 // the window stops being key
        // Empty means setEnabled is not called at all, which is a different case from calling it
        // with false.
        std::optional<bool> setEnabled; // called while the window is (or stays) as above
        // In the last case the window is still key when this is compared, so false there is simply
        // the value just set.
        bool visibleWhileNotKey;
        bool afterKeyAgain;
    } cases[] = {
        {"first click taken", true, QOBezelStyleRounded, true, true, std::nullopt, true, true},
        {"first click taken, disabled meanwhile", true, QOBezelStyleRounded, true, true, false, false, false},
        {"first click refused", false, QOBezelStyleRounded, true, true, std::nullopt, false, true},
        {"refused, disabled meanwhile", false, QOBezelStyleRounded, true, true, false, false, false},
        {"refused, enabled meanwhile", false, QOBezelStyleRounded, false, true, true, false, true},
        {"refused, disabled before", false, QOBezelStyleRounded, false, true, std::nullopt, false, false},
        {"refused but recessed", false, QOBezelStyleRecessed, true, true, std::nullopt, true, true},
        {"refused, window stays key", false, QOBezelStyleRounded, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = MakeWindow({{100, 100}, {300, 200}});
        auto other = MakeWindow({{500, 100}, {300, 200}});
        auto button = MakeButton();
        button->setBezelStyle(c.bezel);
        button->setAcceptsFirstMouse(c.acceptsFirstMouse);
        button->setEnabled(c.startEnabled);
        window->contentView()->addSubview(button);
        window->makeKeyAndOrderFront(nullptr);
        ASSERT_TRUE(window->isKeyWindow());
        // A window loses key status by another one taking it, which is what the second window is
        // for.
        if (c.resignKey) other->makeKeyAndOrderFront(nullptr);
        if (c.setEnabled) button->setEnabled(*c.setEnabled);
        EXPECT_EQ(button->isEnabled(), c.visibleWhileNotKey);
        window->makeKeyAndOrderFront(nullptr);
        EXPECT_EQ(button->isEnabled(), c.afterKeyAgain);
        // The remembered wish has to be back at its unset mark in all the cases, including those
        // where the look never changed.
        EXPECT_EQ(button->enabledCacheWhenNotKey(), TEnabledWhileNotKey::kCacheUnset);
        window->orderOut(nullptr);
        other->orderOut(nullptr);
    }
}

TEST_F(RVButtonTest, EqualTitlesAndColoursApplyNothingAndAColourColoursTheTitle) {
    auto button = AdoptQORef(
        static_cast<RVCountingButton*>((new RVCountingButton)->initWithFrame({{0, 0}, {120, 24}})));
    button->setTitle(Str("Open"));
    // The baseline is read, not assumed, so only what later calls apply is measured.
    const int afterFirst = button->titleApplications;
    button->setTitle(Str("Open"));
    EXPECT_EQ(button->titleApplications, afterFirst);

    QOColor* red = QOColor::colorWithSRGBRed_green_blue_alpha(1, 0, 0, 1);
    button->setTitleColor(red);
    const int afterColour = button->titleApplications;
    // Setting the colour must apply exactly one new title, not one for the colour and another for
    // the text.
    EXPECT_EQ(afterColour, afterFirst + 1);
    ASSERT_TRUE(ForegroundColor(button->attributedTitle()));
    EXPECT_TRUE(ForegroundColor(button->attributedTitle())->isEqual(red));
    // A separately created but equal colour: equality, not identity, has to decide that there is
    // nothing to apply.
    button->setTitleColor(QOColor::colorWithSRGBRed_green_blue_alpha(1, 0, 0, 1));
    EXPECT_EQ(button->titleApplications, afterColour);

    // A new title takes the stored colour; the plain title stays the text.
    button->setTitle(Str("Close"));
    EXPECT_TRUE(button->title()->isEqual(QOSTR("Close")));
    EXPECT_TRUE(ForegroundColor(button->attributedTitle())->isEqual(red));

    // The alternate title has a colour of its own.
    QOColor* blue = QOColor::colorWithSRGBRed_green_blue_alpha(0, 0, 1, 1);
    button->setAlternateTitle(Str("Closing"));
    button->setAlternateTitleColor(blue);
    EXPECT_TRUE(ForegroundColor(button->attributedAlternateTitle())->isEqual(blue));
    // Colouring the alternate title must not spill over into the title's red.
    EXPECT_TRUE(ForegroundColor(button->attributedTitle())->isEqual(red));
}

TEST_F(RVButtonTest, BestFitTitlesSwitchAtTheLongWordingsWidth) {
    auto button = MakeButton({{0, 0}, {400, 24}});
    // This title merely puts attributes in place for measuring; the wordings below replace the
    // text.
    button->setTitle(Str("x"));
    const TStringSet set{TString("Show All Items In This Folder"), TString("Show All")};
    button->setTitleStringSet_extraContentInsets(set, {});
    ASSERT_TRUE(button->hasBestFitTitleSelector());
    EXPECT_TRUE(button->title()->isEqual(QOSTR("Show All Items In This Folder")));

    // The long wording's measured size, with the title's attributes.
    QODictionary* attributes = button->attributedTitle()->attributesAtIndex_effectiveRange(0, nullptr);
    // Asks the button for a second selector over the same set, attributes and insets, so the
    // switching width is measured and the test does not rest on one font's metrics.
    auto measure = button->bestFitSelectorForStringSet_attributes_extraContentInsets(set, attributes, {});
    const QOSize longSize = measure->MaxStringSize();
    // If both wordings were equally wide, the switch below could not be told from no switch.
    EXPECT_GT(longSize.width, measure->MinStringSize().width);
    EXPECT_EQ(button->intrinsicContentSize(), longSize);

    // The limit is inclusive: at exactly the long wording's width it still fits, and one point
    // less brings the short one. Widening again restores the long wording, so the choice is made
    // anew at each of these resizes.
    button->setFrameSize({longSize.width, 24});
    EXPECT_TRUE(button->title()->isEqual(QOSTR("Show All Items In This Folder")));
    button->setFrameSize({longSize.width - 1, 24});
    EXPECT_TRUE(button->title()->isEqual(QOSTR("Show All")));
    button->setFrameSize({400, 24});
    EXPECT_TRUE(button->title()->isEqual(QOSTR("Show All Items In This Folder")));

    // The intrinsic size is capped by the maximum size (which also narrows the frame).
    button->setMaxSize({60, 10});
    EXPECT_EQ(button->intrinsicContentSize(), (QOSize{60, 10}));
    // No setFrameSize call is needed: the frame falls from 400 to 60 points through the maximum,
    // and that alone makes the button choose again.
    EXPECT_TRUE(button->title()->isEqual(QOSTR("Show All")));

    // An empty set clears the title and ends the choosing.
    button->setTitleStringSet_extraContentInsets({}, {});
    EXPECT_FALSE(button->hasBestFitTitleSelector());
    EXPECT_EQ(button->title()->length(), 0u);
    // A resize would bring a wording back if the old selector had survived the empty set.
    button->setFrameSize({40, 10});
    EXPECT_EQ(button->title()->length(), 0u);
}

TEST_F(RVButtonTest, BestFitTitleAndAlternateTitleAreChosenTogether) {
    auto button = MakeButton({{0, 0}, {400, 24}});
    // An empty title still gives the wordings its attributes.
    button->setTitle(QOString::emptyString());
    button->setAlternateTitleStringSet_extraContentInsets({TString("Hide Everything Now"), TString("Hide")},
                                                          {});
    EXPECT_TRUE(button->alternateTitle()->isEqual(QOSTR("Hide Everything Now")));
    // Without a title selector a frame change leaves the titles alone.
    button->setFrameSize({20, 24});
    EXPECT_TRUE(button->alternateTitle()->isEqual(QOSTR("Hide Everything Now")));
    button->setTitleStringSet_extraContentInsets({TString("Show Everything Now"), TString("Show")}, {});
    // The frame is still 20 points wide from the step above, so setting the title's wordings picks
    // the short one and also shortens the alternate title, which had stayed long until now.
    EXPECT_TRUE(button->title()->isEqual(QOSTR("Show")));
    EXPECT_TRUE(button->alternateTitle()->isEqual(QOSTR("Hide")));
    // One resize has to move both titles, so the pair never shows a long wording beside a short
    // one.
    button->setFrameSize({400, 24});
    EXPECT_TRUE(button->title()->isEqual(QOSTR("Show Everything Now")));
    EXPECT_TRUE(button->alternateTitle()->isEqual(QOSTR("Hide Everything Now")));
}

TEST_F(RVButtonTest, SizeLimitsClampFramesAndBoundsAndTheMinimumWins) {
    auto button = MakeButton({{0, 0}, {100, 30}});
    // One dimension out of bounds changes only that one.
    button->setMaxSize({80, 200});
    // The height of 30 is below the maximum of 200, so just the width falls, from 100 to 80.
    EXPECT_EQ(button->frame().size, (QOSize{80, 30}));
    button->setMinSize({10, 40});
    // The width of 80 lies between 10 and 80 and stays; the height rises from 30 to 40.
    EXPECT_EQ(button->frame().size, (QOSize{80, 40}));
    // The limits are now 10 by 40 and 80 by 200. A size of 50 by 50 passes unchanged, 500 by 500
    // is cut to 80 by 200, and 1 by 1 is raised to 10 by 40.
    struct Case {
        QOSize set, frame;
    } cases[] = {{{50, 50}, {50, 50}}, {{500, 500}, {80, 200}}, {{1, 1}, {10, 40}}};
    for (const Case& c : cases) {
        button->setFrameSize(c.set);
        EXPECT_EQ(button->frame().size, c.frame) << c.set.width;
    }
    button->setBoundsSize({500, 1});
    // Bounds obey the same limits, each dimension on its own: 500 falls to 80 while 1 rises to 40.
    EXPECT_EQ(button->bounds().size, (QOSize{80, 40}));
    // A minimum above the maximum wins.
    button->setMinSize({120, 300});
    button->setFrameSize({10, 10});
    // The maximum is still 80 by 200, yet 10 by 10 becomes 120 by 300, so the minimum has the last
    // word.
    EXPECT_EQ(button->frame().size, (QOSize{120, 300}));
}

TEST_F(RVButtonTest, AThreeStateCheckBoxNeverClicksIntoMixedButADisclosureKeepsThePlatformsRule) {
    auto box = MakeButton();
    box->setButtonType(QOButtonTypeSwitch);
    box->setAllowsMixedState(true);
    // Code may set the mixed state; the clicks must leave it and not come back. From mixed they
    // give on, off, on.
    box->setState(QOControlStateValueMixed);
    std::vector<QOInteger> states;
    for (int i = 0; i < 3; ++i) {
        box->performClick(nullptr);
        states.push_back(box->state());
    }
    EXPECT_EQ(states,
              (std::vector<QOInteger>{QOControlStateValueOn, QOControlStateValueOff, QOControlStateValueOn}));

    auto disclosure = MakeButton();
    disclosure->setButtonType(QOButtonTypePushOnPushOff);
    disclosure->setBezelStyle(QOBezelStyleDisclosure);
    disclosure->setAllowsMixedState(true);
    disclosure->setState(QOControlStateValueOff);
    // From off the platform's rule goes to mixed, where the check box above goes to on. The bezel
    // style is what makes the difference, so it is set before the rule is asked.
    EXPECT_EQ(disclosure->cell()->nextState(), QOControlStateValueMixed);
    // Without the mixed state both rules alternate.
    box->setAllowsMixedState(false);
    box->setState(QOControlStateValueOff);
    EXPECT_EQ(box->cell()->nextState(), QOControlStateValueOn);
}

TEST_F(RVButtonTest, ATableButtonCellIsHitOnlyOnItsImage) {
    auto window = MakeWindow({{100, 100}, {300, 200}});
    QOImage* image =
        QOImage::imageWithSize_flipped_drawingHandler({16, 16}, false, [](QORect) { return true; });
    auto cell = AdoptQORef(
        static_cast<RV_TTableViewButtonCell*>((new RV_TTableViewButtonCell)->initImageCell(image)));
    cell->setBordered(false);
    // Both orientations are tried because the hit point has to be converted into the view's
    // coordinates, where y runs the other way once the view is flipped.
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped);
        auto view = rvtabletest::MakeView<RV_TView>({{0, 0}, {200, 100}});
        view->setIsFlipped(flipped);
        window->contentView()->addSubview(view);
        const QORect frame{{20, 10}, {100, 40}};
        const QORect imageRect = cell->imageRectForBounds(frame);
        // The centre of an empty rectangle would say nothing about hitting the image.
        ASSERT_FALSE(QORectIsEmpty(imageRect));
        const QOPoint centre{QORectGetMidX(imageRect), QORectGetMidY(imageRect)};
        EXPECT_EQ(cell->hitTestForEvent_inRect_ofView(rvtabletest::MouseDownIn(view, centre), frame, view),
                  QOCellHitContentArea | QOCellHitTrackableArea);
        // These points lie 2 points inside the left and right edges, at x 22 and 118 of a frame
        // running from 20 to 120, and level with the image's centre. They are within the cell and
        // must still miss.
        for (QOPoint beside :
             {QOPoint{frame.origin.x + 2, centre.y}, QOPoint{QORectGetMaxX(frame) - 2, centre.y}})
            EXPECT_EQ(
                cell->hitTestForEvent_inRect_ofView(rvtabletest::MouseDownIn(view, beside), frame, view),
                QOCellHitNone);
        view->removeFromSuperview();
    }
}

TEST_F(RVButtonTest, AFunctionObjectActionRunsOnClickAndALaterOneReplacesIt) {
    auto button = MakeButton();
    int first = 0, second = 0;
    button->setButtonAction([&] { ++first; });
    button->performClick(nullptr);
    button->setButtonAction([&] { ++second; });
    button->performClick(nullptr);
    // Had the second action been added to the first instead of replacing it, the second click
    // would have taken this to 2.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST_F(RVButtonTest, TheFirstClickFlagLivesInTheCellWhenTheCellHasOne) {
    auto button = MakeButton();
    auto* cell = qo_cast<RV_TButtonCell>(button->cell());
    ASSERT_TRUE(cell);
    EXPECT_TRUE(button->acceptsFirstMouse(nullptr));
    // Asked with no event, no view and an empty rectangle, so the answer can come from nothing but
    // the flag.
    EXPECT_TRUE(cell->acceptsFirstMouseRE_inRect_ofView(nullptr, {}, nullptr));
    button->setAcceptsFirstMouse(false);
    // The setter on the button has to reach the cell, or the two would answer differently.
    EXPECT_FALSE(cell->acceptsFirstMouse());
    EXPECT_FALSE(button->acceptsFirstMouse(nullptr));
    // A platform cell has no flag: the button's own answers.
    auto plain = AdoptQORef((new QOButtonCell)->init());
    button->setCell(plain);
    // The false set before the swap still holds, although the cell that carried it has been
    // replaced.
    EXPECT_FALSE(button->acceptsFirstMouse(nullptr));
    button->setAcceptsFirstMouse(true);
    EXPECT_TRUE(button->acceptsFirstMouse(nullptr));
    // Text cells clip instead of wrapping.
    auto text = AdoptQORef((new RV_TButtonCell)->initTextCell(Str("Eject")));
    EXPECT_FALSE(text->wraps());
    EXPECT_EQ(text->lineBreakMode(), kQOLineBreakByClipping);
}

TEST_F(RVButtonTest, ControlSizeBringsItsSystemFontAndAccessibilityReachesTheCell) {
    auto button = MakeButton();
    button->setControlSize(kQOControlSizeSmall);
    EXPECT_EQ(button->controlSize(), kQOControlSizeSmall);
    // No font is set in this test, so the small system font has to come from the control size.
    EXPECT_EQ(button->font()->pointSize(), QOFont::systemFontSizeForControlSize(kQOControlSizeSmall));
    button->setAccessibilityElement(false);
    EXPECT_FALSE(button->isAccessibilityElement());
    // One setter on the button has to change the cell's answer too.
    EXPECT_FALSE(button->cell()->isAccessibilityElement());
}

TEST_F(RVButtonTest, ACopyKeepsTheCurrentTitlesAndTheTargetButNoBestFitChoosing) {
    auto window = MakeWindow({{100, 100}, {300, 200}});
    auto button = MakeButton({{5, 6}, {400, 24}});
    window->contentView()->addSubview(button);
    button->setTitleStringSet_extraContentInsets({TString("Everything in the folder"), TString("All")}, {});
    // Narrow enough for the short wording, so the copy is taken while the shown title differs from
    // the long one. The size of 30 by 24 also lies within the limits set below, which therefore
    // leave the frame alone.
    button->setFrameSize({30, 24});
    ASSERT_TRUE(button->title()->isEqual(QOSTR("All")));
    QOColor* red = QOColor::colorWithSRGBRed_green_blue_alpha(1, 0, 0, 1);
    button->setTitleColor(red);
    button->setMinSize({20, 20});
    button->setMaxSize({300, 40});
    button->setTag(7);
    button->setKeyEquivalent(QOSTR("\r"));
    int clicks = 0;
    button->setButtonAction([&] { ++clicks; });

    // The returned button comes with a reference that this handle takes over.
    TAutoRef<RV_TButton*> copy(button->copyButton());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->qoClass(), button->qoClass());
    EXPECT_EQ(copy->frame(), button->frame());
    // The copy needs a cell of its own; with a shared one, a later change to either button would
    // show in both.
    EXPECT_NE(copy->cell(), button->cell());
    EXPECT_TRUE(copy->title()->isEqual(QOSTR("All")));
    EXPECT_FALSE(copy->hasBestFitTitleSelector());
    // The target is shared, not duplicated, which is why a click on the copy below raises the
    // source's counter.
    EXPECT_EQ(copy->target(), button->target());
    EXPECT_EQ(copy->action(), button->action());
    EXPECT_TRUE(copy->titleColor()->isEqual(red));
    EXPECT_EQ(copy->minSize(), (QOSize{20, 20}));
    EXPECT_EQ(copy->maxSize(), (QOSize{300, 40}));
    EXPECT_EQ(copy->tag(), 7);
    EXPECT_TRUE(copy->keyEquivalent()->isEqual(QOSTR("\r")));
    // Without a selector a wider copy keeps its title.
    copy->setFrameSize({300, 24});
    EXPECT_TRUE(copy->title()->isEqual(QOSTR("All")));
    // The source's function object runs for the copy too.
    copy->performClick(nullptr);
    EXPECT_EQ(clicks, 1);

    // A plain target and action are copied as they are.
    auto target = rvtabletest::MakeObject<RVButtonTarget>();
    button->setTarget(target);
    button->setAction(QOSel("clicked:"));
    // A fresh copy is needed, because the first one was made before the target and action changed.
    TAutoRef<RV_TButton*> second(button->copyButton());
    second->performClick(nullptr);
    EXPECT_EQ(target->clicks, 1);
}
