// The desktop title bubble view: the bubble's colour in each state (selection colours of the
// desktop and of the icon view, active, inactive, dimmed, dragged, the plate of an overlapping
// title), clicks only inside the line bubbles, the tooltip of a truncated title, the attachment's
// place, redraws of a size change in an animation, the attachment drawn over a cloud badge, and
// the pictures of one- and two-line bubbles in every alignment.
#include "Browser/IconView/RV_TDesktopTitleBubbleView.h"
#include "Browser/IconView/TDesktopTitleMetrics.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Graphics/QOShadow.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOAnimationContext.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOParagraphStyle.h"
#include "Shared/Tavin/TIconTitleImageItems.h"
#include "Tags/TagImages.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/Shared/Tavin/ImagePixelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using drawingtest::RGBA;

namespace {

constexpr double kBubbleTitleFontSize = 12;

// Builds the attributes for a whole title. The paragraph style is set up in a mutable object and
// then copied, and the copy goes into the dictionary. Without a shadow the key is left out
// altogether, so plain and shadowed titles differ in that one entry.
QODictionary* BubbleTitleAttributes(QOTextAlignment alignment, QOShadow* shadow, QOColor* color = nullptr) {
    auto style = AdoptQORef((new QOMutableParagraphStyle)->init());
    style->setLineBreakMode(kQOLineBreakByWordWrapping);
    style->setAlignment(alignment);
    auto fixed = AdoptQORef(style->copyParagraphStyle());
    QOColor* text = color ? color : QOColor::colorWithSRGBRed_green_blue_alpha(0, 0, 0, 1);
    if (shadow)
        return QODictionary::dictionaryWithPairs(
            {{QOFontAttributeName, TitleFontOfSize(kBubbleTitleFontSize)},
             {QOForegroundColorAttributeName, text},
             {QOParagraphStyleAttributeName, fixed.get()},
             {QOShadowAttributeName, shadow}});
    return QODictionary::dictionaryWithPairs({{QOFontAttributeName, TitleFontOfSize(kBubbleTitleFontSize)},
                                              {QOForegroundColorAttributeName, text},
                                              {QOParagraphStyleAttributeName, fixed.get()}});
}

// A newline in the text forces a second line, which lets the tests decide themselves which line is
// the wider one.
TQORef<QOMutableAttributedString> BubbleTitle(const char* text,
                                              QOTextAlignment alignment = kQOTextAlignmentCenter,
                                              QOShadow* shadow = nullptr) {
    return AdoptQORef((new QOMutableAttributedString)
                          ->initWithString_attributes(QOString::stringWithUTF8String(text),
                                                      BubbleTitleAttributes(alignment, shadow)));
}

// A bubble view of the width (the title's maximum width) holding the title, at most `lines` lines.
TQORef<RV_TDesktopTitleBubbleView> MakeBubbleView(QOAttributedString* title, double width = 140,
                                                  uint64_t lines = 2) {
    // The view starts with an empty frame; its real size comes last, once the line limit and the
    // title are in place. initWithFrame gives back a base type, hence the cast.
    auto view = AdoptQORef(
        static_cast<RV_TDesktopTitleBubbleView*>((new RV_TDesktopTitleBubbleView)->initWithFrame(QORect{})));
    view->setMaxLines(lines);
    view->setAttrString(title);
    // The width given here becomes the widest line the text may have (fMaxTextWidth); the height
    // of 60 leaves room for two lines at 12 points.
    view->setFrameSize({width, 60});
    return view;
}

// The view drawn alone, as its layer would show it.
QOBitmapImageRep* RenderBubbleView(QOView* view) {
    // The result can be null when no bitmap could be made, so the tests check the pointer before
    // they read pixels.
    const QORect bounds = view->bounds();
    QOBitmapImageRep* rep = view->bitmapImageRepForCachingDisplayInRect(bounds);
    if (rep) view->cacheDisplayInRect_toBitmapImageRep(bounds, rep);
    return rep;
}

// The pixel at a point of the flipped view's coordinates.
RGBA BubblePixelInView(QOBitmapImageRep* rep, QOView* view, double x, double y) {
    // PixelAt counts y from the bottom while the view counts from the top, so y is turned over: 10
    // points down in a view 60 high is read at 50.
    return drawingtest::PixelAt(rep, x, view->bounds().size.height - y);
}

// What a colour filled over nothing looks like in a picture.
RGBA BubbleFilled(QOColor* color) {
    // Expected colours go through a real fill instead of being worked out by hand, so a
    // translucent colour is stored and rounded in a bitmap as it is in the view's picture.
    imagetest::Picture p(2, 2);
    p.Draw([&] {
        color->setFill();
        GXContextFillRect(p.Context(), {{0, 0}, {2, 2}});
    });
    const imagetest::Pixel px = p.At(0, 0);
    return {px.r, px.g, px.b, px.a};
}

// A point inside the bubble, left of the text: in the bubble's 3-point widening.
QOPoint BubblePointBesideText(RV_TDesktopTitleBubbleView* view) {
    // Half of the 3 points is 1.5, far enough from both the first letter and the soft outer edge
    // for the pixel to show the plain bubble colour. Taken from the first line's bubble, so at
    // least one line must be laid out.
    const QORect bubble = view->lineBubbleFrames().front();
    return {bubble.origin.x + 1.5, bubble.origin.y + bubble.size.height / 2};
}

class DesktopTitleBubbleView : public toolkittest::ToolkitFixture {};

// The insets are sums: 3 points of bubble beside the text, and 8 more when room for the shadow is
// kept, which makes 11 with padding and 3 without. In the preview pane the 3 points fall away,
// leaving 8 and 0.
TEST_F(DesktopTitleBubbleView, SetUpInsetsAndGeometryFollowTheShadowPadding) {
    QOAutoreleasePool pool;
    auto title = BubbleTitle("Report");
    auto view = MakeBubbleView(title.get());
    EXPECT_TRUE(view->isFlipped());
    EXPECT_TRUE(view->includeShadowPadding());
    EXPECT_TRUE(view->useActiveAppearance());
    EXPECT_EQ(view->textMetrics().fCenteredHorizontalInset, 11);
    EXPECT_EQ(view->textMetrics().fAlignedHorizontalInset, 11);
    // Kept before the padding is switched off, as the later check compares the two positions of
    // the same title.
    const QORect withPadding = view->titleFrame();
    view->setIncludeShadowPadding(false);
    EXPECT_EQ(view->textMetrics().fCenteredHorizontalInset, 3);
    // The padding's 6 points at the top are gone.
    EXPECT_EQ(view->titleFrame().origin.y, withPadding.origin.y - 6);
    // The bubble is the text widened by 3 on each side.
    const QORect used = view->textMetrics().fUsedTextFrame;
    const QORect bubble = view->bubbleFrame();
    EXPECT_EQ(bubble.origin.x, std::floor(used.origin.x) - 3);
    // The text is first widened to whole points and then by 3 on either side. Text from 20.4 to
    // 70.6 becomes 20 to 71, so its bubble starts at 17 and is 51 + 6 = 57 wide.
    EXPECT_EQ(bubble.size.width, std::ceil(used.origin.x + used.size.width) - std::floor(used.origin.x) + 6);
    // Switching the preview pane's mode later keeps the insets; the next change of the padding
    // gives the preview pane's: 8 with it, 0 without.
    view->setUseAutoLayoutInPreviewPane(true);
    EXPECT_EQ(view->textMetrics().fCenteredHorizontalInset, 3);
    struct Case {
        bool padding;
        double inset;
    } const cases[] = {{true, 8}, {false, 0}};
    // The padding is off at this point, so beginning with true makes both rounds real changes, and
    // only a change works out the insets again. The loop ends with padding off and an inset of 0,
    // which the check of the title's x after it depends on.
    for (const Case& c : cases) {
        view->setIncludeShadowPadding(c.padding);
        EXPECT_EQ(view->textMetrics().fCenteredHorizontalInset, c.inset) << c.padding;
        EXPECT_EQ(view->textMetrics().fAlignedHorizontalInset, c.inset) << c.padding;
    }
    // In the preview pane the title starts at the inset.
    EXPECT_EQ(view->titleFrame().origin.x, 0);
}

// The state is decided in steps: selection comes before the plate of an overlapping title, then
// the view is taken as active or not from its window, its drag state and useActiveAppearance, and
// an inactive one picks its grey by whose selection colours it uses. Dimming changes the alpha
// alone.
TEST_F(DesktopTitleBubbleView, TheBubbleColourInEveryState) {
    QOAutoreleasePool pool;
    // Both system colours are converted to RGB once here, so the cases below can derive other
    // alphas from them and fill with them directly.
    QOColor* active = QOColor::selectedContentBackgroundColor()->colorUsingGenericRGBColorSpace();
    QOColor* unemphasized =
        QOColor::unemphasizedSelectedContentBackgroundColor()->colorUsingGenericRGBColorSpace();
    QOColor* grey = QOColor::colorWithSRGBRed_green_blue_alpha(208.0 / 255, 208.0 / 255, 208.0 / 255, 1);
    // An alpha below 1 makes the factor for overlapping titles visible: 0.8 × 0.6 = 0.48, where a
    // plate drawn unchanged would show 0.8.
    QOColor* plate = QOColor::colorWithSRGBRed_green_blue_alpha(0.9, 0.2, 0.1, 0.8);
    // No window and an inactive window are different cases: a view without a window still looks
    // active as long as useActiveAppearance is set.
    enum Window { kNoWindow, kMainWindow, kInactiveWindow };
    struct Case {
        const char* name;
        bool selected, dimmed, overlapping, desktopColours, useActive, dragItem;
        QOColor* background;
        Window window;
        QOColor* expected; // null: nothing drawn
    } const cases[] = {
        {"unselected, not overlapping", false, false, false, false, true, false, plate, kNoWindow, nullptr},
        {"overlapping: the plate at 60 % of the alpha", false, false, true, false, true, false, plate,
         kNoWindow, plate->colorWithAlphaComponent(0.8 * 0.6)},
        {"overlapping a clear background", false, false, true, false, true, false,
         plate->colorWithAlphaComponent(0), kNoWindow, nullptr},
        {"selected without a window: active", true, false, false, false, true, false, nullptr, kNoWindow,
         active},
        {"selected and dimmed", true, true, false, false, true, false, nullptr, kNoWindow,
         active->colorWithAlphaComponent(0.66)},
        {"selected in the main window", true, false, false, true, true, false, nullptr, kMainWindow, active},
        {"desktop colours, inactive window: grey 208", true, false, false, true, true, false, nullptr,
         kInactiveWindow, grey},
        {"icon view colours, inactive window: unemphasized", true, false, false, false, true, false, nullptr,
         kInactiveWindow, unemphasized},
        {"without the active appearance even without a window", true, false, false, false, false, false,
         nullptr, kNoWindow, unemphasized},
        {"a drag item is active in an inactive window", true, false, false, true, true, true, nullptr,
         kInactiveWindow, active},
        {"selected wins over overlapping", true, false, true, false, true, false, plate, kNoWindow, active},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Which window is main is a state of the whole application, so each case starts from a
        // reset one and does not inherit the windows of the case before.
        toolkittest::ResetApplication();
        auto title = BubbleTitle("Budget");
        auto view = MakeBubbleView(title.get());
        view->setUseDesktopSelectionColor(c.desktopColours);
        view->setUseActiveAppearance(c.useActive);
        view->setSelected(c.selected);
        view->setDimmed(c.dimmed);
        view->setOverlappingTitle(c.overlapping);
        view->setDragItem(c.dragItem);
        view->setSuperViewsBackgroundColor(c.background);
        // Declared outside the block below, because the windows have to live on until the view has
        // been drawn.
        TQORef<QOWindow> window, other;
        if (c.window != kNoWindow) {
            window = TQORef<QOWindow>(toolkittest::MakeWindow({{100, 100}, {300, 200}}).get());
            window->contentView()->addSubview(view.get());
            window->makeKeyAndOrderFront(nullptr);
            // A second window made key takes the main state from the first, which leaves the first
            // on screen but inactive.
            if (c.window == kInactiveWindow) {
                other = TQORef<QOWindow>(toolkittest::MakeWindow({{500, 100}, {200, 200}}).get());
                other->makeKeyAndOrderFront(nullptr);
            }
            // Checks the setup itself: if the window did not reach the wanted state, the case
            // stops here and the failure is not mistaken for a wrong colour.
            ASSERT_EQ(window->isMainWindow(), c.window == kMainWindow);
        }
        QOBitmapImageRep* rep = RenderBubbleView(view.get());
        ASSERT_NE(rep, nullptr);
        const QOPoint p = BubblePointBesideText(view.get());
        const RGBA got = BubblePixelInView(rep, view.get(), p.x, p.y);
        // A colour may be off by 4 steps per channel through rounding and colour conversion, but
        // "nothing drawn" must be exactly clear.
        if (c.expected) {
            EXPECT_TRUE(drawingtest::Near(got, BubbleFilled(c.expected), 4));
        } else {
            EXPECT_EQ(got.a, 0);
        }
        // Takes the view out of its window before the references to both are released at the end
        // of the round.
        view->removeFromSuperview();
    }
}

// The frame of the whole bubble is as wide as its widest line, so beside a shorter line it holds
// empty corners. A click there must reach what lies behind the title, and hitTest and
// intersectsRect have to agree on it.
TEST_F(DesktopTitleBubbleView, ClicksBesideAShortSecondLineFallThrough) {
    QOAutoreleasePool pool;
    auto container = toolkittest::MakeView({{0, 0}, {300, 200}});
    auto title = BubbleTitle("A rather wide first line\nab");
    auto view = MakeBubbleView(title.get(), 200);
    view->setFrameOrigin({20, 30});
    container->addSubview(view.get());
    const std::vector<QORect> lines = view->lineBubbleFrames();
    ASSERT_EQ(lines.size(), 2u);
    const QORect bubble = view->bubbleFrame();
    // The title is centred, so a difference of more than 20 points leaves over 10 free on either
    // side of the second line. That puts the probe 2 points inside the whole bubble clearly beside
    // the line.
    ASSERT_LT(lines[1].size.width + 20, lines[0].size.width);
    // hitTest and intersectsRect expect the coordinates of the superview, while the line bubbles
    // are in the view's own; without the conversion the points would miss by the view's origin
    // (20, 30).
    auto inSuper = [&](double x, double y) { return view->convertPoint_toView({x, y}, container.get()); };
    const double secondMiddle = lines[1].origin.y + lines[1].size.height / 2;
    struct Case {
        const char* name;
        QOPoint point;
        bool taken;
    } const cases[] = {
        {"the first line", inSuper(lines[0].origin.x + 2, lines[0].origin.y + 2), true},
        {"the second line", inSuper(lines[1].origin.x + lines[1].size.width / 2, secondMiddle), true},
        {"beside the second line", inSuper(bubble.origin.x + 2, secondMiddle), false},
        {"outside the bubble", inSuper(bubble.origin.x - 4, lines[0].origin.y + 2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(view->hitTest(c.point) == view.get(), c.taken);
        // A square of half a point around the same spot is small enough to touch nothing but what
        // the point itself touches, so both methods can share one expected answer.
        const QORect probe{{c.point.x - 0.25, c.point.y - 0.25}, {0.5, 0.5}};
        EXPECT_EQ(view->intersectsRect(probe), c.taken);
    }
    EXPECT_TRUE(view->acceptsFirstMouse(nullptr));
}

// Truncation depends on how the text is measured, so names with letters of more than one byte are
// tried in both lengths. The title at 90 points has two lines before it is cut.
TEST_F(DesktopTitleBubbleView, TheTooltipOnlyForATruncatedTitle) {
    QOAutoreleasePool pool;
    // Under the C locale with UTF-8, with accented names among them.
    struct LocaleBack {
        // The name is copied into a string because the text that setlocale returns may be
        // overwritten by the next call.
        std::string name;
        // Restoring in a destructor also covers an early return by a failed ASSERT, so the locale
        // does not leak into later tests.
        ~LocaleBack() { std::setlocale(LC_ALL, name.c_str()); }
    } const back{std::setlocale(LC_ALL, nullptr) ? std::setlocale(LC_ALL, nullptr) : "C"};
    std::setlocale(LC_ALL, "C.UTF-8");
    struct Case {
        const char* text;
        bool truncated;
    } const cases[] = {
        {"Short", false},
        {"Ärzte", false},
        {"A title much too long to fit in two lines of this narrow bubble view.txt", true},
        {"Überweisungsbestätigung für die Sommerferien in Málaga und Zürich, Entwurf.pdf", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto title = BubbleTitle(c.text);
        auto view = MakeBubbleView(title.get(), 90);
        view->setToolTip(QOString::stringWithUTF8String(c.text));
        view->updateTrackingAreas();
        EXPECT_EQ(view->textMetrics().fIsTruncatingLastLine, c.truncated);
        // The view answers with an empty string, not null, when the title fits; the full text
        // comes back only when the last line is truncated.
        QOString* tip = view->view_stringForToolTip_point_userData(view.get(), 0, {0, 0}, nullptr);
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(TString(tip) == TString(c.truncated ? c.text : ""), true);
        const QORect frame = view->titleFrame();
        // The second way asks for the tooltip as it would be shown at a point, 2 points inside the
        // title. Here either null or an empty string counts as no tooltip.
        QOString* shown = view->_toolTipAtPoint({frame.origin.x + 2, frame.origin.y + 2});
        EXPECT_EQ(shown != nullptr && shown->length() > 0, c.truncated);
    }
}

// placeholderImageAttachmentFrameAt_finalExtraSizer lets the caller's sizer replace the frame,
// then widens it to whole points and at last adds one point to width and height if the width is
// odd.
TEST_F(DesktopTitleBubbleView, AnOddAttachmentWidthGrowsByOneBothWays) {
    QOAutoreleasePool pool;
    auto title = BubbleTitle("Notes");
    auto view = MakeBubbleView(title.get());
    // The width alone decides. 7 by 3 becomes 8 by 4, and the frame from 10.5 to 14.5 covers 10 to
    // 15, so 5 by 4 becomes 6 by 5: the height grows although it was even. 6 by 6 stays as it is.
    struct Case {
        QORect sized;
        QOSize expected;
    } const cases[] = {
        {{{10, 4}, {5, 5}}, {6, 6}},
        {{{10, 4}, {6, 6}}, {6, 6}},
        {{{10.5, 4}, {4, 4}}, {6, 5}}, // integral first: 10 to 15 is 5 wide, then odd
        {{{10, 4}, {7, 3}}, {8, 4}},
    };
    for (const Case& c : cases) {
        const QORect sized = c.sized;
        // The sizer ignores the frame it is offered and returns the fixed one of the case, so the
        // rounding is tested apart from the layout of the title.
        const auto [rect, right] = view->placeholderImageAttachmentFrameAt_finalExtraSizer(
            kIconTitleAttachedImageEnd, [sized](QORect) { return sized; });
        EXPECT_EQ(rect.size, c.expected) << sized.size.width << " x " << sized.size.height;
        (void)right;
    }
    // At the end of a centred title the attachment lies right of its centre; in front, left of it.
    auto image = imagetest::SolidImage({7, 7}, {{0, 0}, {7, 7}}, 1, 0, 0);
    // The images go into a mutable copy, and the view then gets that copy as a new title; the
    // string it already shows is not edited behind its back.
    auto withImages = AdoptQORef(static_cast<QOMutableAttributedString*>(title->mutableCopy()));
    AddImageItemToEndOfAttributedString(image.get(), withImages.get());
    AddImageItemToFrontOfAttributedString(image.get(), withImages.get());
    view->setAttrString(withImages.get());
    // An empty sizer leaves the frame as the layout made it, so these two calls show the real
    // places of the images.
    const auto end = view->placeholderImageAttachmentFrameAt_finalExtraSizer(kIconTitleAttachedImageEnd, {});
    const auto front =
        view->placeholderImageAttachmentFrameAt_finalExtraSizer(kIconTitleAttachedImageFront, {});
    // The second value tells on which side of the title's centre the attachment lies: true for
    // right, false for left.
    EXPECT_TRUE(end.second);
    EXPECT_FALSE(front.second);
    EXPECT_EQ(end.first.size, (QOSize{8, 8})); // 7 is odd
    EXPECT_LT(front.first.origin.x, end.first.origin.x);
}

// Runs on the fake clock, so the end of an animation can be reached without waiting for real time
// to pass.
class DesktopTitleBubbleViewAnimation : public toolkittest::ToolkitFakeClockFixture {};

} // namespace

// A bubble view that notes the width it had each time it was marked for display.
class BubbleMarkCountingView : public RV_TDesktopTitleBubbleView {
    QO_CLASS(BubbleMarkCountingView, RV_TDesktopTitleBubbleView)
public:
    std::vector<double> markedAtWidths;
    // The width is noted before the call is passed on to the base class. During a size change it
    // tells which side of the change the mark came from: the old width means before, the new one
    // after.
    void setNeedsDisplayInRect(QORect rect) override {
        markedAtWidths.push_back(frame().size.width);
        RV_TDesktopTitleBubbleView::setNeedsDisplayInRect(rect);
    }
};
QO_DEFINE_CLASS(BubbleMarkCountingView, RV_TDesktopTitleBubbleView)
QO_END_CLASS

// A container that counts the mouse-downs that reach it through the responder chain.
class BubbleMouseRecordingView : public RV_TView {
    QO_CLASS(BubbleMouseRecordingView, RV_TView)
public:
    int mouseDowns = 0;
    // Counts the event and does not pass it on, so a click is counted once and the responder chain
    // ends here.
    void mouseDown(QOEvent*) override { ++mouseDowns; }
};
QO_DEFINE_CLASS(BubbleMouseRecordingView, RV_TView)
QO_END_CLASS

namespace {

// A growing view needs its larger area drawn from the start, whereas a shrinking one would be cut
// off too early if it were redrawn for the small size before the animation ends. The order of the
// marks is what shows the difference.
TEST_F(DesktopTitleBubbleViewAnimation, GrowingRedrawsAtOnceShrinkingWhenTheAnimationEnds) {
    QOAutoreleasePool pool;
    auto window = toolkittest::MakeWindow({{100, 100}, {300, 200}});
    auto title = BubbleTitle("Holiday photos");
    auto view = AdoptQORef(
        static_cast<BubbleMarkCountingView*>((new BubbleMarkCountingView)->initWithFrame(QORect{})));
    view->setAttrString(title.get());
    // Sets the starting width of 120, so the first case grows to 160 and the second shrinks from
    // there to 100; the cases depend on this order.
    view->setFrameSize({120, 60});
    window->contentView()->addSubview(view.get());
    window->makeKeyAndOrderFront(nullptr);
    struct Case {
        const char* name;
        QOSize size;
        bool growing;
    } const cases[] = {{"grow", {160, 70}, true}, {"shrink", {100, 50}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double oldWidth = view->frame().size.width;
        // Drops the marks of the setup or the previous case, since the counts below are meant for
        // this one size change.
        view->markedAtWidths.clear();
        bool done = false;
        QOAnimationContext::runAnimationGroup(
            [&](QOAnimationContext* context) {
                context->setDuration(0.25);
                context->setAllowsImplicitAnimation(true);
                // With implicit animation allowed, this plain setter is animated by the group. The
                // text layout does not wait: fMaxTextWidth has the final width as soon as the
                // group has been set up.
                view->setFrameSize(c.size);
            },
            [&] { done = true; });
        // Growing: marked before the size changed; shrinking: only by the size change itself.
        const std::vector<double> during = view->markedAtWidths;
        // Asks whether the view was marked at its old width: growing from 120 it was, shrinking
        // from 160 it was not.
        EXPECT_EQ(std::count(during.begin(), during.end(), oldWidth) > 0, c.growing);
        EXPECT_EQ(view->textMetrics().fMaxTextWidth, c.size.width);
        // Emptied again, so that whatever is counted after the run loop has spun comes from the
        // end of the animation.
        view->markedAtWidths.clear();
        // The animation runs on the fake clock: a second of it ends the group.
        rovantest::SpinMainRunLoopFor(1.0);
        ASSERT_TRUE(done);
        // Shrinking: marked once more when the animation completed.
        EXPECT_EQ(view->markedAtWidths.size(), c.growing ? 0u : 1u);
    }
    // Outside an animation the size applies and the view is marked at once.
    view->markedAtWidths.clear();
    view->setFrameSize({130, 60});
    EXPECT_FALSE(view->markedAtWidths.empty());
    EXPECT_EQ(view->textMetrics().fMaxTextWidth, 130);
}

// The text is smoothed only when the view draws antialiased: a title laid out before it is drawn
// still draws in the rendering its drawing asks for, its whole lines and its truncated last line.
TEST_F(DesktopTitleBubbleView, FontSmoothingFollowsDrawAntiAliased) {
    QOAutoreleasePool pool;
    auto title = BubbleTitle("A title long enough to wrap onto a second line and be truncated there.txt");
    // Builds a new view for every picture, so no layout or cached drawing passes from one
    // rendering to the next. The layout is forced before drawing on purpose, since a layout made
    // too early is the case under test.
    auto picture = [&](bool antiAliased) {
        auto view = MakeBubbleView(title.get());
        view->setDrawAntiAliased(antiAliased);
        view->layout();
        QOBitmapImageRep* rep = RenderBubbleView(view.get());
        return drawingtest::RegionPixels(rep, view->bounds());
    };
    const auto smoothed = picture(true);
    // Two equal renderings prove that drawing is repeatable. Without that, the difference found
    // between smoothed and unsmoothed text could be mere chance.
    EXPECT_EQ(smoothed, picture(true));
    EXPECT_NE(smoothed, picture(false));
    EXPECT_EQ(picture(false), picture(false));
}

// A badge and an attachment share one place at the end of the title. When both are set, the
// picture has to equal the one with the attachment alone, so the badge may neither show around it
// nor push the text aside.
TEST_F(DesktopTitleBubbleView, AnImageAttachmentIsDrawnOverACloudBadgeNotBesideIt) {
    QOAutoreleasePool pool;
    auto title = BubbleTitle("Synced folder");
    auto image = imagetest::SolidImage({9, 9}, {{0, 0}, {9, 9}}, 0, 0, 0);
    // The owner keeps the image's room at the end of the title with a clear item.
    auto room = imagetest::SolidImage({9, 9}, {{0, 0}, {9, 9}}, 0, 0, 0, 0);
    AddImageItemToEndOfAttributedString(room.get(), title.get());
    // Every combination starts from a fresh view with the same title, so the pictures differ by
    // nothing but the two switches.
    auto picture = [&](bool attachment, bool badge) {
        auto view = MakeBubbleView(title.get());
        view->setIncludeShadowPadding(false);
        if (attachment) {
            EXPECT_TRUE(view->setImageAttachment_toolTip(image.get(), "Shared"));
        }
        if (badge) {
            // Passed by reference and filled by the call when keepPlaceHolder is true.
            TQORef<RV_TNimbraBadgePlaceholderView> placeHolder;
            view->setNimbraBadge_keepPlaceHolder_placeHolder_clickHandler_context_toolTip(
                3, true, placeHolder, [] {}, 0, "Waiting");
            EXPECT_NE(placeHolder.get(), nullptr);
            EXPECT_TRUE(view->isNimbraBadgeVisible());
        }
        view->layout();
        QOBitmapImageRep* rep = RenderBubbleView(view.get());
        return drawingtest::RegionPixels(rep, view->bounds());
    };
    const auto both = picture(true, true);
    // Compares the whole bounds pixel by pixel. The line after it guards against an empty success:
    // an attachment that was not drawn at all would also make these two pictures equal.
    EXPECT_EQ(both, picture(true, false));
    EXPECT_NE(picture(true, false), picture(false, false));
    // Taking the attachment away again removes its placeholder.
    auto view = MakeBubbleView(title.get());
    // The result says whether anything changed: true for a new image, false for the same image and
    // tooltip again, and true once more for its removal with null.
    EXPECT_TRUE(view->setImageAttachment_toolTip(image.get(), "Shared"));
    EXPECT_FALSE(view->setImageAttachment_toolTip(image.get(), "Shared"));
    ASSERT_NE(view->imageAttachmentPlaceholder(), nullptr);
    EXPECT_EQ(view->imageAttachmentPlaceholder()->superview(), view.get());
    EXPECT_TRUE(view->setImageAttachment_toolTip(nullptr, ""));
    EXPECT_EQ(view->imageAttachmentPlaceholder(), nullptr);
    EXPECT_FALSE(view->hasImageAttachment());
}

// The view is 200 wide but may be at most 90 by its maximum size, so the ideal size needs a layout
// of its own. If the view's own layout were reused for it, the drawn title would wrap at the wrong
// width.
TEST_F(DesktopTitleBubbleView, TheIdealSizeIsCachedAndMeasuredApartAtAnotherWidth) {
    QOAutoreleasePool pool;
    auto title = BubbleTitle("A title of several words that wraps");
    auto view = MakeBubbleView(title.get(), 200);
    view->setMaxSize({90, 500});
    // Taken before idealSize is called, to show afterwards that the measuring left the view's own
    // lines alone.
    const QORect ownUsed = view->textMetrics().fUsedTextFrame;
    const QOSize ideal = view->idealSize();
    // Measured at 90 points without touching the view's own layout at 200.
    EXPECT_EQ(view->textMetrics().fMaxTextWidth, 200);
    EXPECT_EQ(view->textMetrics().fUsedTextFrame, ownUsed);
    // The text is held to 90 points, and the bubble adds 3 on either side.
    EXPECT_LE(ideal.width, 90 + 6);
    EXPECT_GT(ideal.height, 0);
    EXPECT_EQ(view->intrinsicContentSize(), ideal);
    // A wider limit gives a wider, lower title once the cache is dropped by the change.
    view->setMaxSize({400, 500});
    // An ideal size kept from before would still be the narrow one, so a wider and lower result
    // shows that setMaxSize discarded it.
    const QOSize wide = view->idealSize();
    EXPECT_GT(wide.width, ideal.width);
    EXPECT_LT(wide.height, ideal.height);
    // The baselines: the first is inside the title's top line, the last above the view's bottom.
    const double first = view->firstBaselineOffsetFromTop();
    // Both offsets are measured from the view's edges, not from the title's, so the position of
    // the title frame is part of the bounds.
    EXPECT_GT(first, view->titleFrame().origin.y);
    EXPECT_LT(first, view->titleFrame().origin.y + view->textMetrics().fLineFrames.front().size.height + 1);
    EXPECT_GT(view->lastBaselineOffsetFromBottom(), 0);
}

// The return value of setNimbraBadgeClickHandler_context_forBadge reports whether the title needs
// a new layout. It is true when a badge appears or goes, and false when an existing badge merely
// takes another state.
TEST_F(DesktopTitleBubbleView, TheCloudBadgeComesAndGoesAndKeepsItsClicksToItself) {
    QOAutoreleasePool pool;
    auto title = BubbleTitle("Remote file");
    auto room = imagetest::SolidImage({10, 10}, {{0, 0}, {10, 10}}, 0, 0, 0, 0);
    AddImageItemToEndOfAttributedString(room.get(), title.get());
    auto view = MakeBubbleView(title.get());
    int clicks = 0;
    // A handler with no badge makes one; the same state again changes nothing; another state is
    // taken without a new layout; no handler removes it.
    EXPECT_TRUE(view->setNimbraBadgeClickHandler_context_forBadge([&] { ++clicks; }, 7, 3));
    // A plain pointer to the view's badge, used only up to the call below that removes it.
    RV_TNimbraBadgePlaceholderView* badge = view->NimbraBadgePlaceholderView();
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->superview(), view.get());
    EXPECT_EQ(badge->context(), 7u);
    EXPECT_FALSE(view->setNimbraBadgeClickHandler_context_forBadge([&] { ++clicks; }, 7, 3));
    // Going from state 3 to 4 answers false, yet the badge has changed, as the next line shows; a
    // caller must not read false as "nothing happened".
    EXPECT_FALSE(view->setNimbraBadgeClickHandler_context_forBadge([&] { ++clicks; }, 7, 4));
    EXPECT_EQ(badge->badge(), 4);
    // An empty handler is the signal to remove the badge, whatever the other two arguments are.
    // The subview has to go with it.
    EXPECT_TRUE(view->setNimbraBadgeClickHandler_context_forBadge({}, 0, 0));
    EXPECT_FALSE(view->isNimbraBadgeVisible());
    EXPECT_EQ(view->subviews()->count(), 0u);

    // The badge that has key focus hands it on to its next responder when it goes.
    auto window = toolkittest::MakeWindow({{100, 100}, {300, 200}});
    window->contentView()->addSubview(view.get());
    window->makeKeyAndOrderFront(nullptr);
    // This reference keeps the badge alive after the view has let go of it, so it can still be
    // compared with the first responder at the end.
    TQORef<RV_TNimbraBadgePlaceholderView> placeHolder;
    view->setNimbraBadge_keepPlaceHolder_placeHolder_clickHandler_context_toolTip(
        3, true, placeHolder, [&] { ++clicks; }, 0, "Uploading");
    ASSERT_NE(placeHolder.get(), nullptr);
    // The placeholder gets its frame from the layout, and the width is checked before it is given
    // the focus.
    view->layout();
    ASSERT_GT(placeHolder->frame().size.width, 0);
    ASSERT_TRUE(window->makeFirstResponder(placeHolder.get()));
    // No handler and keepPlaceHolder false take the badge away while it has the focus. A window
    // left with a removed view as first responder would send its key events to something no longer
    // on screen.
    view->setNimbraBadge_keepPlaceHolder_placeHolder_clickHandler_context_toolTip(3, false, placeHolder, {},
                                                                                  0, "");
    EXPECT_FALSE(view->isNimbraBadgeVisible());
    EXPECT_NE(window->firstResponder(), static_cast<QOResponder*>(placeHolder.get()));
    // Taking and losing the focus, and being replaced, must not count as a click.
    EXPECT_EQ(clicks, 0);
}

// The container sits behind the title in the responder chain and counts what gets through. A click
// on the badge must stop at the badge; one on the title itself has to go on to the container.
TEST_F(DesktopTitleBubbleViewAnimation, ClicksOnTheCloudBadgeStayWithTheBadgeOthersGoOnThroughTheTitle) {
    QOAutoreleasePool pool;
    auto window = toolkittest::MakeWindow({{100, 100}, {300, 200}});
    auto container = AdoptQORef(static_cast<BubbleMouseRecordingView*>(
        (new BubbleMouseRecordingView)->initWithFrame({{0, 0}, {300, 200}})));
    window->contentView()->addSubview(container.get());
    auto title = BubbleTitle("Remote file");
    auto room = imagetest::SolidImage({10, 10}, {{0, 0}, {10, 10}}, 0, 0, 0, 0);
    AddImageItemToEndOfAttributedString(room.get(), title.get());
    auto view = MakeBubbleView(title.get());
    view->setFrameOrigin({20, 40});
    container->addSubview(view.get());
    int clicks = 0;
    ASSERT_TRUE(view->setNimbraBadgeClickHandler_context_forBadge([&] { ++clicks; }, 0, 3));
    // The badge has no useful frame before the layout, and the click point is computed from that
    // frame.
    view->layout();
    window->makeKeyAndOrderFront(nullptr);
    RV_TNimbraBadgePlaceholderView* badge = view->NimbraBadgePlaceholderView();
    ASSERT_NE(badge, nullptr);
    ASSERT_GT(badge->frame().size.width, 0);
    const QORect b = badge->frame();
    // Converting to a null view gives window coordinates, which is what the simulated click takes.
    const QOPoint onBadge =
        view->convertPoint_toView({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2}, nullptr);
    const QORect line = view->lineBubbleFrames().front();
    // Two points inside the left end of the line, while the badge stands in the room at the end of
    // the title.
    const QOPoint onTitle =
        view->convertPoint_toView({line.origin.x + 2, line.origin.y + line.size.height / 2}, nullptr);
    // The numbers are running totals: the second click adds one to the container and leaves the
    // badge's count at 1.
    struct Case {
        const char* name;
        QOPoint point;
        int clicks, containerMouseDowns;
    } const cases[] = {{"on the badge", onBadge, 1, 0}, {"on the title", onTitle, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        toolkittest::Click(c.point, window.get());
        // Lets the work that the click has queued on the main run loop finish before the counters
        // are read.
        rovantest::DrainMainRunLoop();
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_EQ(container->mouseDowns, c.containerMouseDowns);
    }
}

// -- Pictures.

struct BubblePicture {
    // Holding the container as well keeps the view's superview alive while a test asks the view
    // for its frames.
    TQORef<QOView> container;
    TQORef<RV_TDesktopTitleBubbleView> view;
    // A plain pointer that holds no reference of its own, so the tests open an autorelease pool
    // before they draw and read the pixels within it.
    QOBitmapImageRep* rep = nullptr;
};

// The view selected (or not), drawn inside a container flipped or not, kept under the name.
BubblePicture DrawBubblePicture(QOAttributedString* title, bool selected, bool flippedContainer,
                                const std::string& name, double width = 160,
                                const std::vector<int32_t>& tags = {}) {
    BubblePicture b;
    // Ten points larger than the view on the left and on the right, matching the origin (10, 10)
    // set below.
    b.container = AdoptQORef(static_cast<QOView*>((new RV_TView)->initWithFrame({{0, 0}, {width + 20, 90}})));
    static_cast<RV_TView*>(b.container.get())->setIsFlipped(flippedContainer);
    b.view = MakeBubbleView(title, width);
    b.view->setFrameOrigin({10, 10});
    b.view->setSelected(selected);
    b.view->setTagColorIndexes(tags);
    b.container->addSubview(b.view.get());
    b.rep = RenderBubbleView(b.view.get());
    // The pictures are written to the temporary directory for looking at; no check reads them
    // back.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "rovan-bubbles";
    std::filesystem::create_directories(dir);
    if (b.rep) drawingtest::WritePicture(b.rep, dir, name + ".png");
    return b;
}

// Two lines of different width form one outline with a step in it. The inner corner of that step
// has a small rounded fill, and its place depends on the alignment. The container's direction must
// change nothing, since the points are taken in the view's own coordinates.
TEST_F(DesktopTitleBubbleView, PicturesOfTwoLineBubblesHaveFilledConcaveCornersInEveryAlignment) {
    QOAutoreleasePool pool;
    struct Case {
        const char* name;
        QOTextAlignment alignment;
    } const cases[] = {
        {"left", kQOTextAlignmentLeft}, {"centre", kQOTextAlignmentCenter}, {"right", kQOTextAlignmentRight}};
    for (const Case& c : cases)
        for (bool flipped : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (flipped ? " flipped" : " unflipped"));
            auto title = BubbleTitle("A wide first line of text\nShort", c.alignment);
            BubblePicture b =
                DrawBubblePicture(title.get(), true, flipped,
                                  std::string("bubble-two-lines-") + c.name + (flipped ? "-flipped" : ""));
            ASSERT_NE(b.rep, nullptr);
            RV_TDesktopTitleBubbleView* v = b.view.get();
            const std::vector<QORect> lines = v->lineBubbleFrames();
            ASSERT_EQ(lines.size(), 2u);
            // a is the wide first line and n the short second one; the points below are measured
            // from their edges.
            const QORect a = lines[0], n = lines[1];
            // The bottom of the first line's bubble, where the second begins. y grows downwards
            // here, so junction + 0.5 already lies beside the second line.
            const double junction = a.origin.y + a.size.height;
            auto alpha = [&](double x, double y) { return BubblePixelInView(b.rep, v, x, y).a; };
            // Each line's bubble is filled in its middle.
            EXPECT_GT(alpha(a.origin.x + 1.5, a.origin.y + a.size.height / 2), 200);
            EXPECT_GT(alpha(n.origin.x + 1.5, n.origin.y + n.size.height / 2), 200);
            // The concave corners where the narrower line ends inside the wider one: filled
            // right in the corner, clear a little further out, below the first line.
            const bool rightCorner = c.alignment != kQOTextAlignmentRight;
            const bool leftCorner = c.alignment != kQOTextAlignmentLeft;
            const double right = n.origin.x + n.size.width, left = n.origin.x;
            if (rightCorner) {
                // Half a point out and down is still inside the rounded fill; 2.5 points out and
                // down is past it and must be clear. Together the two points show that the corner
                // is filled but not simply square.
                EXPECT_GT(alpha(right + 0.5, junction + 0.5), 128);
                EXPECT_EQ(alpha(right + 2.5, junction + 2.5), 0);
            }
            if (leftCorner) {
                EXPECT_GT(alpha(left - 0.5, junction + 0.5), 128);
                EXPECT_EQ(alpha(left - 2.5, junction + 2.5), 0);
            }
            // Where the edges line up they run straight through the junction.
            if (c.alignment == kQOTextAlignmentLeft) {
                // Looks half a point inside the common edge, at the junction itself: two bubbles
                // rounded separately would leave a notch here.
                EXPECT_GT(alpha(a.origin.x + 0.5, junction), 200);
            }
            if (c.alignment == kQOTextAlignmentRight) {
                EXPECT_GT(alpha(a.origin.x + a.size.width - 0.5, junction), 200);
            }
        }
}

TEST_F(DesktopTitleBubbleView, PicturesOfOneLineATruncatedLineTagsAndTheShadowBelowTheText) {
    QOAutoreleasePool pool;
    for (QOTextAlignment alignment : {kQOTextAlignmentLeft, kQOTextAlignmentCenter, kQOTextAlignmentRight})
        for (bool flipped : {false, true}) {
            SCOPED_TRACE(testing::Message() << int(alignment) << (flipped ? " flipped" : " unflipped"));
            auto title = BubbleTitle("Invoice", alignment);
            BubblePicture b = DrawBubblePicture(title.get(), true, flipped,
                                                "bubble-one-line-" + std::to_string(int(alignment)) +
                                                    (flipped ? "-flipped" : ""));
            ASSERT_NE(b.rep, nullptr);
            RV_TDesktopTitleBubbleView* v = b.view.get();
            const QORect bubble = v->bubbleFrame();
            auto alpha = [&](double x, double y) { return BubblePixelInView(b.rep, v, x, y).a; };
            // Checks 1.5 points inside either end and the same distance outside the left one,
            // which pins the bubble to its frame to within a few points.
            EXPECT_GT(alpha(bubble.origin.x + 1.5, bubble.origin.y + bubble.size.height / 2), 200);
            EXPECT_GT(
                alpha(bubble.origin.x + bubble.size.width - 1.5, bubble.origin.y + bubble.size.height / 2),
                200);
            EXPECT_EQ(alpha(bubble.origin.x - 1.5, bubble.origin.y + bubble.size.height / 2), 0);
            // The rounded corner leaves the very corner clear.
            EXPECT_LT(alpha(bubble.origin.x + 0.3, bubble.origin.y + 0.3), 128);
        }

    // A middle-truncated last line: its ink stays inside the title's width.
    {
        auto title =
            BubbleTitle("Quarterly report of the northern region with every appendix and the final.pdf");
        // At 110 points the title needs more than its two lines, so the second is cut in the
        // middle and the ending ".pdf" can stay.
        BubblePicture b = DrawBubblePicture(title.get(), false, false, "bubble-truncated", 110);
        ASSERT_NE(b.rep, nullptr);
        RV_TDesktopTitleBubbleView* v = b.view.get();
        EXPECT_TRUE(v->textMetrics().fIsTruncatingLastLine);
        // Of the two lines just the first is drawn whole; the truncated last one is drawn apart
        // from it, so its ink could end up in a wrong place by itself.
        EXPECT_EQ(v->linesToDrawNotTruncated(), 1u);
        const QORect last = v->textMetrics().fLineFrames.back();
        const double y = v->titleFrame().origin.y + last.origin.y;
        // Sorts the inked pixels of the last line's band by whether they fall within the line's
        // frame, give or take one point for soft edges.
        size_t ink = 0, outside = 0;
        for (double py = y; py < y + last.size.height; py += 1)
            for (double px = 0; px < v->bounds().size.width; px += 1) {
                // Samples the middle of each point, and an alpha of 100 or less is taken as the
                // faint edge of a letter and not as ink.
                const bool inked = BubblePixelInView(b.rep, v, px + 0.5, py + 0.5).a > 100;
                if (!inked) continue;
                (px >= last.origin.x - 1 && px < last.origin.x + last.size.width + 1 ? ink : outside)++;
            }
        // Some ink has to be found first, otherwise a last line that was never drawn would pass
        // the check for ink outside.
        EXPECT_GT(ink, 20u);
        EXPECT_EQ(outside, 0u);
    }

    // The shadow of an unselected title falls below its text.
    {
        // The primary shadow's values in an object of the test's own: text layouts keep the
        // shadows of their styles, and the shared one must be free to go when its users do.
        auto shadow = AdoptQORef((new QOShadow)->init());
        // The offset has y pointing up, so −2 moves the shadow down on screen even though the view
        // itself is flipped.
        shadow->setShadowOffset({0, -2});
        shadow->setShadowBlurRadius(8);
        shadow->setShadowColor(QOColor::colorWithSRGBRed_green_blue_alpha(0, 0, 0, 0.6));
        auto plain = BubbleTitle("Shadowed", kQOTextAlignmentCenter);
        auto shadowed = BubbleTitle("Shadowed", kQOTextAlignmentCenter, shadow.get());
        // The same title without a shadow is the control: its pixel under the text is clear, so
        // what the shadowed picture shows there is shadow and not a letter.
        BubblePicture without = DrawBubblePicture(plain.get(), false, false, "bubble-no-shadow");
        BubblePicture with = DrawBubblePicture(shadowed.get(), false, false, "bubble-shadow");
        ASSERT_NE(with.rep, nullptr);
        RV_TDesktopTitleBubbleView* v = with.view.get();
        const QORect line = v->textMetrics().fLineFrames.front();
        const QORect title = v->titleFrame();
        const double x = line.origin.x + line.size.width / 2;
        // Two points under the line and, on the next line, three above it. The blur of 8 reaches
        // both, so the test does not ask for a clear pixel above but for a stronger shadow below.
        const double below = title.origin.y + line.origin.y + line.size.height + 2;
        const double above = title.origin.y + line.origin.y - 3;
        EXPECT_EQ(BubblePixelInView(without.rep, without.view.get(), x, below).a, 0);
        EXPECT_GT(BubblePixelInView(with.rep, v, x, below).a, 0);
        EXPECT_GT(BubblePixelInView(with.rep, v, x, below).a, BubblePixelInView(with.rep, v, x, above).a);
    }

    // Tag circles in front of the title, selected: the circles' mixed colours show.
    {
        auto title = BubbleTitle("Tagged", kQOTextAlignmentLeft);
        // This image only keeps the room in the text; the circles are drawn from the indexes {6,
        // 4} given to the view. Both have to name the same labels, or the room and the circles
        // would not match.
        TQORef<QOImage> art = PlaceholderTagArtForColorIndexes({6, 4}, true);
        ASSERT_NE(art.get(), nullptr);
        AddImageItemToFrontOfAttributedString(art.get(), title.get());
        BubblePicture b = DrawBubblePicture(title.get(), false, true, "bubble-tags", 160, {6, 4});
        ASSERT_NE(b.rep, nullptr);
        RV_TDesktopTitleBubbleView* v = b.view.get();
        const auto [circles, right] =
            v->placeholderImageAttachmentFrameAt_finalExtraSizer(kIconTitleAttachedImageFront, {});
        EXPECT_FALSE(right);
        const TColor blue = AsTColor(TagColorForLabelCompensated(4));
        // Five points in from the corner is the middle of the front circle, whose label is the
        // last of the list, 4.
        const RGBA front = BubblePixelInView(b.rep, v, circles.origin.x + 5, circles.origin.y + 5);
        EXPECT_GT(front.a, 200);
        // The label's colour is laid over white as 0.8 × colour + 0.2, so a channel of 0.5 would
        // show 0.6 × 255 = 153. The wide tolerance of 30 leaves room for colour conversion and for
        // the picture's own rounding.
        EXPECT_NEAR(front.b, std::lround((0.8 * blue.blue + 0.2) * 255), 30);
    }
}

} // namespace
