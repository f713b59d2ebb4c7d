// The exported icon view: the clamps of its inputs, the meanings of nil and empty values, the
// exceptions that leave it unchanged, the selection highlight of its styles, its drag components
// and ideal sizes, and pictures of its styles selected and as drop target.
#include "Browser/IconView/RV_TIconView.h"
#include "Browser/IconView/TDesktopTitleMetrics.h"
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOException.h"
#include "Platform/Toolkit/QOAppearance.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOScreen.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Platform/Toolkit/QOVisualEffectView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Browser/IconView/RV_TIconSelectionView.h"
#include "Public/RVIconSelectionView.h"
#include "Public/RVIconView.h"
#include "support/TestSupport.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace exportediconviewtest {

using drawingtest::RGBA;

// NaN compares unequal to everything, itself included, so a setter that stored it unclamped would
// fail the EXPECT_EQ against any limit.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The caller owns the returned view: the reference that new and initWithFrame produce is handed to
// AdoptQORef. The cast is needed because the result is wanted as RVIconView.
TQORef<RVIconView> MakeIconView(QORect frame = {{0, 0}, {100, 100}}) {
    return AdoptQORef(static_cast<RVIconView*>((new RVIconView)->initWithFrame(frame)));
}

// The handler captures the colour parts by value, since it may run when the image is drawn, after
// this function has returned and its parameters are gone. It fills whatever rect it is given, so
// the icon is one flat colour and a pixel sampled at its middle has a known value.
QOImage* SolidIcon(QOSize size, double r, double g, double b) {
    return QOImage::imageWithSize_flipped_drawingHandler(size, false, [=](QORect rect) {
        QOColor::colorWithSRGBRed_green_blue_alpha(r, g, b, 1)->setFill();
        GXContextFillRect(QOGraphicsContext::currentContext()->GXContext(), rect);
        return true;
    });
}

// A null string becomes "(nil)", so a comparison can tell nil from empty and a failure prints
// readable text instead of dereferencing null.
std::string Text(QOString* s) {
    return s ? s->utf8() : std::string("(nil)");
}

// The reason of the invalid-argument exception the call raises, or "" when it raises none.
std::string InvalidArgumentReason(const std::function<void()>& call) {
    // Only QORaisedException is caught; another exception type passes through and fails the test
    // in gtest. The name check is non-fatal, so the reason is returned even when the name is
    // wrong.
    try {
        call();
    } catch (const QORaisedException& e) {
        EXPECT_EQ(Text(e.exception()->name()), QOInvalidArgumentException);
        return Text(e.exception()->reason());
    }
    return "";
}

class ExportedIconView : public toolkittest::ToolkitFixture {};

// The view starts at 100 by 100 and is then constrained to 120 by 110. The inner view can reach
// that size only by following its parent, as a frame left over from creation would still be 100 by
// 100.
TEST_F(ExportedIconView, WrapsOneStyleAwareItemViewThatFillsIt) {
    QOAutoreleasePool pool;
    auto view = MakeIconView();
    RV_IconView* inner = view->iconView();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->superview(), view.get());
    EXPECT_TRUE(view->isFlipped());
    EXPECT_TRUE(view->wantsUpdateLayer());
    EXPECT_FALSE(view->isAccessibilityElement());
    EXPECT_FALSE(view->translatesAutoresizingMaskIntoConstraints());
    EXPECT_EQ(inner->iconSelectionViewClass(), RVIconSelectionView::Class());
    auto window = toolkittest::MakeWindow({{100, 100}, {200, 200}}, QOWindowStyleMaskBorderless);
    window->contentView()->addSubview(view.get());
    // The view does not translate its autoresizing mask, so its size has to come from constraints.
    // They are activated after the view has joined the window and before layoutIfNeeded, which is
    // what applies them to the frames.
    view->widthAnchor()->constraintEqualToConstant(120)->setActive(true);
    view->heightAnchor()->constraintEqualToConstant(110)->setActive(true);
    window->layoutIfNeeded();
    EXPECT_EQ(inner->frame(), (QORect{{0, 0}, {120, 110}}));
}

TEST_F(ExportedIconView, TitleMeanings) {
    QOAutoreleasePool pool;
    auto view = MakeIconView();
    RV_IconView* inner = view->iconView();
    // An empty title reads back empty, disables the title and keeps a single space inside.
    view->setTitleStr(QOSTR(""));
    EXPECT_EQ(Text(view->titleStr()), "");
    EXPECT_FALSE(view->isTitleEnabled());
    EXPECT_EQ(inner->titleStr(), TString(" "));
    // A real title enables it again.
    view->setTitleStr(QOSTR("Report.pdf"));
    EXPECT_TRUE(view->isTitleEnabled());
    EXPECT_EQ(Text(view->titleStr()), "Report.pdf");
    // Disabling a real title keeps it readable.
    view->setTitleEnabled(false);
    EXPECT_EQ(Text(view->titleStr()), "Report.pdf");
    // A real title of a single space reads as itself while enabled.
    view->setTitleStr(QOSTR(" "));
    // The single space is also what an empty title leaves inside, so the enabled flag decides how
    // it reads: " " while enabled, "" once disabled. A title of one real space is therefore not
    // readable after disabling, unlike "Report.pdf" above.
    EXPECT_EQ(Text(view->titleStr()), " ");
    view->setTitleEnabled(false);
    EXPECT_EQ(Text(view->titleStr()), "");
}

// Each setter's clamps, NaN to the lower limit and infinities to the nearest.
TEST_F(ExportedIconView, InputsAreClamped) {
    QOAutoreleasePool pool;
    auto view = MakeIconView();
    struct FontCase {
        double in, stored;
    };
    // The accepted range is 10 to 16: 20 comes back as 16, 8 as 10, and 13 is kept.
    for (const FontCase& c : {FontCase{20, 16}, FontCase{8, 10}, FontCase{13, 13}, FontCase{kNaN, 10},
                              FontCase{kInf, 16}, FontCase{-kInf, 10}}) {
        SCOPED_TRACE(c.in);
        view->setTitleFontSize(c.in);
        EXPECT_EQ(view->titleFontSize(), c.stored);
        // The subtitle font must be derived from the clamped size. For an input of 20 it matches
        // the subtitle font for 16, not the one for 20.
        EXPECT_EQ(view->iconView()->subtitleFont()->pointSize(),
                  SubtitleFontOfTitleSize(c.stored)->pointSize());
    }
    struct SizeCase {
        QOSize in, stored;
    };
    // Width and height are clamped separately to 16 through 512, and fractions are dropped rather
    // than rounded: 100.9 becomes 100, while 15.2 is below the minimum and becomes 16. The pair of
    // NaN and infinity gives 16 by 512, so a bad width does not affect the height.
    for (const SizeCase& c : {SizeCase{{600.7, 15.2}, {512, 16}}, SizeCase{{100.9, 100.9}, {100, 100}},
                              SizeCase{{kNaN, kInf}, {16, 512}}, SizeCase{{-kInf, 64}, {16, 64}}}) {
        SCOPED_TRACE(c.in.width);
        view->setIconImageSize(c.in);
        EXPECT_EQ(view->iconImageSize(), c.stored);
    }
    struct SpacingCase {
        uint64_t in, stored;
    };
    // The range is 1 to 100. UINT64_MAX must land on 100: read as a signed number it would be -1
    // and clamp to 1 instead, so the comparison has to be made unsigned.
    for (const SpacingCase& c :
         {SpacingCase{0, 1}, SpacingCase{250, 100}, SpacingCase{37, 37}, SpacingCase{UINT64_MAX, 100}}) {
        SCOPED_TRACE(c.in);
        view->setGridSpacing(c.in);
        EXPECT_EQ(view->gridSpacing(), c.stored);
    }
}

TEST_F(ExportedIconView, NilColoursAreBlackAndNilOrEmptySubtitlesClear) {
    QOAutoreleasePool pool;
    auto view = MakeIconView();
    QOColor* red = QOColor::colorWithSRGBRed_green_blue_alpha(1, 0, 0, 1);
    view->setTitleFontColor(red);
    // A colour that was set comes back as the same object, hence the pointer comparison. The black
    // that stands in for nil is compared by value, so the getter is free to return a different
    // black object.
    EXPECT_EQ(view->titleFontColor(), red);
    view->setTitleFontColor(nullptr);
    EXPECT_TRUE(view->titleFontColor()->isEqual(QOColor::blackColor()));
    view->setSubtitleFontColor(nullptr);
    EXPECT_TRUE(view->subtitleFontColor()->isEqual(QOColor::blackColor()));

    view->setSubtitleStr(QOSTR("12 items"));
    EXPECT_EQ(Text(view->subtitleStr()), "12 items");
    EXPECT_EQ(view->iconView()->subtitleStringSet().size(), 1u);
    // An empty subtitle empties the set instead of storing an empty entry, and then reads back as
    // nil. This differs from the title, whose empty value reads back as "".
    view->setSubtitleStr(QOSTR(""));
    EXPECT_TRUE(view->iconView()->subtitleStringSet().empty());
    EXPECT_EQ(view->subtitleStr(), nullptr);
    // A subtitle is set again first, so that the nil call has something to clear; on an already
    // empty set the check would pass without it.
    view->setSubtitleStr(QOSTR("3 KB"));
    view->setSubtitleStr(nullptr);
    EXPECT_TRUE(view->iconView()->subtitleStringSet().empty());
}

// An invalid style and a nil title raise the invalid-argument exception and change nothing.
TEST_F(ExportedIconView, InvalidStyleAndNilTitleRaiseAndLeaveTheViewUnchanged) {
    QOAutoreleasePool pool;
    auto view = MakeIconView();
    // A valid, non-zero style is set first, so a setter that fell back to 0 or stored the bad
    // value before raising would be noticed.
    view->setStyle(1);
    EXPECT_EQ(view->style(), 1);
    view->setTitleStr(QOSTR("Notes"));
    struct Case {
        RVIconViewStyle style;
        const char* reason;
    };
    // The reason prints the style as an unsigned 64-bit number, so -1 appears as 2^64 - 1, which
    // is 18446744073709551615. The value 3 is the first one past the valid styles 0 to 2.
    for (const Case& c :
         {Case{3, "Invalid RVIconViewStyle: 3"}, Case{-1, "Invalid RVIconViewStyle: 18446744073709551615"},
          Case{1000, "Invalid RVIconViewStyle: 1000"}}) {
        EXPECT_EQ(InvalidArgumentReason([&] { view->setStyle(c.style); }), c.reason);
        EXPECT_EQ(view->style(), 1);
        // The inner view keeps its own style, so both are checked: a setter that passed the value
        // on before validating it would leave the two out of step.
        EXPECT_EQ(view->iconView()->style(), 1);
    }
    EXPECT_EQ(InvalidArgumentReason([&] { view->setTitleStr(nullptr); }),
              "A nil string was passed to RVIconView -setTitleStr:");
    EXPECT_EQ(Text(view->titleStr()), "Notes");
    EXPECT_TRUE(view->isTitleEnabled());
    // The order starts from style 1 and never repeats the current value, so each step is a real
    // change. The empty reason means that no exception was raised.
    for (RVIconViewStyle s : {0, 2, 1}) {
        EXPECT_EQ(InvalidArgumentReason([&] { view->setStyle(s); }), "");
        EXPECT_EQ(view->style(), s);
    }
}

// In these cases the padding is the icon's side divided by 16, and the corner radius equals it: 64
// / 16 = 4 and 512 / 16 = 32. The border does not grow in the same way: it is 1 at side 16 and 2
// at both 64 and 512.
TEST_F(ExportedIconView, SelectionGeometryForIconSizes) {
    QOAutoreleasePool pool;
    struct Case {
        double side, padding, radius, border;
    };
    for (const Case& c : {Case{16, 1, 1, 1}, Case{64, 4, 4, 2}, Case{512, 32, 32, 2}}) {
        SCOPED_TRACE(c.side);
        EXPECT_EQ(RV_TIconSelectionView::selectionPaddingForIconSize({c.side, c.side}), c.padding);
        auto selection = AdoptQORef(static_cast<RV_TIconSelectionView*>(
            (new RV_TIconSelectionView)->initWithFrame({{0, 0}, {c.side + 8, c.side + 8}})));
        selection->setIconSize({c.side, c.side});
        EXPECT_EQ(selection->_cornerRadius(), c.radius);
        EXPECT_EQ(selection->borderWidth(), c.border);
    }
    // The larger side counts.
    EXPECT_EQ(RV_TIconSelectionView::selectionPaddingForIconSize({32, 128}), 8);
}

TEST_F(ExportedIconView, SidebarStyleTurnsARequestedBorderOff) {
    QOAutoreleasePool pool;
    auto selection = AdoptQORef(
        static_cast<RVIconSelectionView*>((new RVIconSelectionView)->initWithFrame({{0, 0}, {72, 72}})));
    // The border is requested before the style, because switching to style 1 is what clears the
    // flag. Reading it back first proves that the later false comes from the style change and not
    // from a request that was ignored.
    selection->setShowBorder(true);
    EXPECT_TRUE(selection->showBorder());
    selection->setStyle(1);
    EXPECT_FALSE(selection->showBorder());
    ASSERT_NE(selection->visualEffectView(), nullptr);
    EXPECT_EQ(selection->visualEffectView()->material(), QOVisualEffectMaterialSelection);
    EXPECT_EQ(selection->_cornerRadius(), 5.0);
    EXPECT_EQ(selection->_backgroundColor(), nullptr);
    // Leaving style 1 has to undo its changes: the effect view goes away and the corner radius
    // drops from 5 to 4. A leftover effect view would keep drawing the sidebar material under
    // another style.
    selection->setStyle(2);
    EXPECT_EQ(selection->visualEffectView(), nullptr);
    EXPECT_EQ(selection->_cornerRadius(), 4.0);
}

TEST_F(ExportedIconView, DragComponentsAreTheLabelThenTheIcon) {
    QOAutoreleasePool pool;
    for (bool withTitle : {true, false}) {
        SCOPED_TRACE(withTitle);
        auto view = MakeIconView();
        view->setIconImage(SolidIcon({64, 64}, 0, 0, 1));
        // An empty title disables the title, yet the label component is still expected, so callers
        // can rely on two components at fixed positions, label at 0 and icon at 1.
        view->setTitleStr(withTitle ? QOSTR("Budget.numbers") : QOSTR(""));
        QOArray* components = view->dragFlockingImageComponents();
        ASSERT_NE(components, nullptr);
        ASSERT_EQ(components->count(), 2u);
        auto* label = qo_cast<QODraggingImageComponent>(components->objectAtIndex(0));
        auto* icon = qo_cast<QODraggingImageComponent>(components->objectAtIndex(1));
        // This is a fatal check because the keys are read through both pointers next; an element
        // of another class must stop the test here.
        ASSERT_TRUE(label && icon);
        EXPECT_EQ(Text(label->key()), Text(QODraggingImageComponentLabelKey));
        EXPECT_EQ(Text(icon->key()), Text(QODraggingImageComponentIconKey));
    }
}

TEST_F(ExportedIconView, IdealSizesClampTheirInputsAsTheSettersDo) {
    QOAutoreleasePool pool;
    // The first three fields are the raw inputs given to the view's class methods; the last three
    // are the same inputs clamped by hand, for computing the expected size.
    struct Case {
        double font;
        QOSize icon;
        uint64_t spacing;
        double clampedFont;
        QOSize clampedIcon;
        double clampedSpacing;
    };
    // The first row is within range and must pass through unchanged. The second exceeds or
    // undercuts the limits: 20 to 16, 600.7 by 15.2 to 512 by 16, spacing 0 to 1. The third brings
    // in NaN and infinity.
    const Case cases[] = {
        {12, {64, 64}, 20, 12, {64, 64}, 20},
        {20, {600.7, 15.2}, 0, 16, {512, 16}, 1},
        {kNaN, {kNaN, kInf}, 250, 10, {16, 512}, 100},
    };
    for (const Case& c : cases) {
        for (bool bottom : {true, false})
            for (bool subtitle : {true, false}) {
                SCOPED_TRACE(testing::Message()
                             << c.font << " bottom " << bottom << " subtitle " << subtitle);
                // The expected size comes from the shared layout function, so this test pins down
                // the clamping and the passing of flags, not the layout arithmetic itself. The
                // short form has no title flag and must behave as if the title were enabled, hence
                // the true.
                const QOSize expected = CalculateDesktopIconViewIdealSize(
                    TitleFontOfSize(c.clampedFont), SubtitleFontOfTitleSize(c.clampedFont), c.clampedIcon,
                    {16, 16}, c.clampedSpacing, bottom, true, subtitle);
                const QOSize shortForm = RVIconView::
                    idealSizeForTitleFontSize_iconImageSize_gridSpacing_isTitleOnBottom_isSubtitleEnabled(
                        c.font, c.icon, c.spacing, bottom, subtitle);
                EXPECT_EQ(shortForm, expected);
                // Two infinities compare equal, so the comparison above would pass if both sides
                // overflowed; this check rules that out.
                EXPECT_TRUE(std::isfinite(shortForm.width) && std::isfinite(shortForm.height));
                // The longer form is called with the title disabled, the one case the short form
                // cannot express.
                const QOSize untitled = RVIconView::
                    idealSizeForTitleFontSize_iconImageSize_gridSpacing_isTitleOnBottom_isTitleEnabled_isSubtitleEnabled(
                        c.font, c.icon, c.spacing, bottom, false, subtitle);
                EXPECT_EQ(untitled,
                          CalculateDesktopIconViewIdealSize(
                              TitleFontOfSize(c.clampedFont), SubtitleFontOfTitleSize(c.clampedFont),
                              c.clampedIcon, {16, 16}, c.clampedSpacing, bottom, false, subtitle));
            }
    }
}

// Pictures of the three styles, selected and as drop target, at scales 1 and 2, light and dark:
// the highlight shows around the icon (the padding between the icon's edge and the highlight's
// differs from the window's grey), and the icon's own pixels stay the icon's colour.
TEST_F(ExportedIconView, PicturesOfTheStylesSelectedAndAsDropTarget) {
    rovantest::TempDir shots;
    QOOffscreenBackend* backend = QOOffscreenBackend::Current();
    ASSERT_NE(backend, nullptr);
    // A mid grey, so that the light look's dark tint and the dark look's light tint both show.
    const RGBA grey{128, 128, 128, 255};
    for (const char* appearance : {"light", "dark"}) {
        QOApp->setAppearance(QOAppearance::appearanceNamed(
            std::string(appearance) == "dark" ? QOAppearanceNameDark : QOAppearanceNameLight));
        for (double scale : {1.0, 2.0})
            for (RVIconViewStyle style : {0, 1, 2})
                for (bool dropTarget : {false, true}) {
                    const std::string name = "exported-icon-style" + std::to_string(style) +
                                             (dropTarget ? "-drop-" : "-selected-") + appearance +
                                             (scale == 1 ? "@1x.png" : "@2x.png");
                    SCOPED_TRACE(name);
                    QOAutoreleasePool pool;
                    // The screen is replaced before the window is made, so that the window is
                    // created for a screen of the wanted scale. The picture's width confirms it
                    // below: 100 pixels at scale 1 and 200 at scale 2.
                    QOScreen::setScreens(
                        QOArray::arrayWithObject(toolkittest::MakeScreen({{0, 0}, {1440, 900}}, scale, 1)));
                    auto window = toolkittest::MakeWindow({{100, 100}, {100, 110}}, QOWindowStyleMaskTitled);
                    // The background is the same 128 grey as the constant the padding pixel is
                    // compared with; if the two drifted apart, the highlight check would pass with
                    // no highlight drawn.
                    window->setBackgroundColor(
                        QOColor::colorWithSRGBRed_green_blue_alpha(128 / 255.0, 128 / 255.0, 128 / 255.0, 1));
                    auto view = MakeIconView({{0, 0}, {100, 110}});
                    window->setContentView(view.get());
                    view->setStyle(style);
                    view->setIconImage(SolidIcon({64, 64}, 0.1, 0.6, 0.2));
                    view->setIconImageSize({64, 64});
                    view->setTitleStr(QOSTR("Holiday"));
                    // One state is set at a time, so selection and drop target must each produce a
                    // visible highlight without help from the other.
                    if (dropTarget)
                        view->setDropTarget(true);
                    else
                        view->setSelected(true);
                    window->makeKeyAndOrderFront(nullptr);
                    // Layout has to run before display, and display before the picture is taken;
                    // the icon's frame read further down also depends on the finished layout.
                    window->layoutIfNeeded();
                    window->displayIfNeeded();
                    QOBitmapImageRep* picture = backend->imageOfWindow(window);
                    ASSERT_NE(picture, nullptr);
                    EXPECT_EQ(picture->pixelsWide(), size_t(100 * scale));
                    EXPECT_EQ(drawingtest::WriteSnapshot(backend, window, shots.path(), name), 0);
                    // Window coordinates are y up; the view is flipped.
                    const QORect icon = view->iconFrame();
                    ASSERT_EQ(icon.size, (QOSize{64, 64}));
                    // The content is 110 high, so a y measured down from the top is subtracted
                    // from 110: an icon from 10 to 74 has its middle at 42, which is 68 up from
                    // the bottom.
                    const double iconMidY = 110 - QORectGetMidY(icon);
                    // The expected colour is the icon's fill times 255: 0.1 gives 25.5, rounded to
                    // 26, 0.6 gives 153 and 0.2 gives 51. The tolerance of 6 allows for small
                    // differences in colour conversion, while a highlight tint laid over the icon
                    // would have to stay within it.
                    EXPECT_TRUE(drawingtest::Near(
                        drawingtest::PixelAt(picture, QORectGetMidX(icon), iconMidY), {26, 153, 51, 255}, 6))
                        << "the icon itself";
                    // Two points left of the icon: inside the highlight's padding of 4.
                    const RGBA padding = drawingtest::PixelAt(picture, icon.origin.x - 2, iconMidY);
                    // The tolerance of 1 keeps a mere rounding difference from the window's grey
                    // from counting as a highlight.
                    EXPECT_FALSE(drawingtest::Near(padding, grey, 1)) << "the highlight shows: " << padding;
                }
    }
}

} // namespace exportediconviewtest
