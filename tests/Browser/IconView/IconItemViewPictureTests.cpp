// Pictures of icon item views, drawn offscreen in a real window at scales 1 and 2, light and dark:
// plain, selected in a key and in a non-key window, dimmed, with tags, with a badge and the room
// of a cloud badge, with progress, the title below and beside the icon in both directions, and a
// long name truncated in the middle of its second line. Each picture is checked by its pixels and
// kept where ROVAN_SNAPSHOT_DIR says.
#include "Browser/IconView/RV_TIconView.h"
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOAppearance.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOLayoutDirection.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOScreen.h"
#include "Platform/Toolkit/QOWindow.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace iconitempicturetest {

using drawingtest::RGBA;

// The icon's fill of 0.8, 0.2, 0.2 in bytes: 0.8 × 255 = 204 and 0.2 × 255 = 51. The pixel checks
// compare against it with a tolerance of 6, so the fill in ItemPicture and this constant have to
// change together.
constexpr RGBA kIconColour{204, 51, 51, 255};
// The badge's fill of 0.2, 0.667, 0.267 in bytes: 51, 170 and 68 after rounding.
constexpr RGBA kBadgeColour{51, 170, 68, 255};

// The colour components are captured by copy, so the handler can still draw when it runs after
// this function has returned.
TQORef<QOImage> SolidPictureImage(QOSize size, double r, double g, double b) {
    return QOImage::imageWithSize_flipped_drawingHandler(size, false, [=](QORect rect) {
        QOColor::colorWithSRGBRed_green_blue_alpha(r, g, b, 1)->setFill();
        GXContextFillRect(QOGraphicsContext::currentContext()->GXContext(), rect);
        return true;
    });
}

// One window holding one item view, drawn at a scale and in an appearance.
class ItemPicture {
public:
    // The window is 40 points larger than the item on both axes and the item sits at (20, 20), so
    // a margin of 20 points surrounds it. A 100 × 110 item gets a 140 × 150 window.
    ItemPicture(double scale, bool dark, QOSize itemSize)
        : fWindow(toolkittest::MakeWindow({{100, 100}, {itemSize.width + 40, itemSize.height + 40}})) {
        fWindow->setAppearance(
            QOAppearance::appearanceNamed(dark ? QOAppearanceNameDark : QOAppearanceNameLight));
        fView =
            AdoptQORef(static_cast<RV_TIconView*>((new RV_TIconView)->initWithFrame({{20, 20}, itemSize})));
        fView->setIconImage(SolidPictureImage({64, 64}, 0.8, 0.2, 0.2).get());
        fView->setTitleStr(TString("Report.txt"));
        fWindow->contentView()->addSubview(fView.get());
        (void)scale;
    }
    ~ItemPicture() {
        fView->removeFromSuperview();
        fWindow->orderOut(nullptr);
    }
    RV_TIconView* view() const { return fView.get(); }
    QOWindow* window() const { return fWindow.get(); }

    // Draws and keeps the picture; its pixels are read until the next Draw.
    QOBitmapImageRep* Draw(const std::string& name, bool key = true) {
        // Without key the window comes to the front but does not ask for key status, so a window
        // made key before the call stays key. The non-key picture depends on this.
        if (key)
            fWindow->makeKeyAndOrderFront(nullptr);
        else
            fWindow->orderFront(nullptr);
        // Layout comes first, since it makes the title, badge and selection views that the picture
        // should show. The whole content is then marked, so that displayIfNeeded draws even when
        // nothing has changed since the last Draw.
        fView->layoutSubtreeIfNeeded();
        fWindow->contentView()->setNeedsDisplay(true);
        fWindow->displayIfNeeded();
        QOOffscreenBackend* backend = QOOffscreenBackend::Current();
        EXPECT_TRUE(backend);
        if (!backend) return nullptr;
        // An expectation and not an assertion: when the file can't be written the test fails, but
        // it still gets the picture and goes on with its pixel checks.
        EXPECT_EQ(drawingtest::WriteSnapshot(backend, fWindow.get(), fDir.path(), name), 0);
        // At, Region and CountUnlike read through this pointer, so they need a successful Draw
        // before them. Tests assert Draw's result for that reason, and copy the pixels they want
        // to compare with a later picture.
        fPicture = backend->imageOfWindow(fWindow.get());
        return fPicture;
    }
    // The pixel under a point of the item view (its own, flipped coordinates).
    RGBA At(QOPoint pointInView) const {
        // A null target view means window coordinates, which is what PixelAt takes together with
        // the picture of the window.
        const QOPoint inWindow = fView->convertPoint_toView(pointInView, nullptr);
        return drawingtest::PixelAt(fPicture, inWindow.x, inWindow.y);
    }
    // The pixels of a rectangle of the item view.
    std::vector<RGBA> Region(QORect rectInView) const {
        const QORect inWindow = fView->convertRect_toView(rectInView, nullptr);
        return drawingtest::RegionPixels(fPicture, inWindow);
    }
    // How many pixels of the rectangle are far from the colour.
    size_t CountUnlike(QORect rectInView, RGBA colour) const {
        // Text is checked by an amount of ink and not at fixed points, because where the strokes
        // fall depends on the font and the scale. The wide tolerance of 24 leaves faint edge
        // pixels uncounted.
        size_t n = 0;
        for (const RGBA& p : Region(rectInView))
            if (!drawingtest::Near(p, colour, 24)) ++n;
        return n;
    }

private:
    rovantest::TempDir fDir;
    decltype(toolkittest::MakeWindow({})) fWindow;
    TQORef<RV_TIconView> fView;
    QOBitmapImageRep* fPicture = nullptr;
};

class IconItemPicture : public ::testing::TestWithParam<std::tuple<double, bool>> {
protected:
    void SetUp() override {
        toolkittest::ResetApplication();
        // The single screen carries the tested scale, and it has to be in place before a window is
        // made. The first test asserts that the window's backing scale did follow it.
        QOScreen::setScreens(
            QOArray::arrayWithObject(toolkittest::MakeScreen({{0, 0}, {1200, 900}}, Scale(), 1)));
        QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
    }
    void TearDown() override {
        QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
        // Work still queued by the test runs here, before the application state it may refer to is
        // reset.
        rovantest::DrainMainRunLoop();
        toolkittest::ResetApplication();
    }
    double Scale() const { return std::get<0>(GetParam()); }
    bool Dark() const { return std::get<1>(GetParam()); }
    std::string Name(const std::string& what) const {
        return "icon-item-" + what + (Dark() ? "-dark" : "-light") + (Scale() == 2 ? "@2x" : "") + ".png";
    }
    QOAutoreleasePool fPool;
};

// The window's background under the item, read at its top-left corner (outside everything).
RGBA Background(const ItemPicture& picture) {
    // In a 100-point wide item the 64-point icon starts at x = 18 and its highlight at x = 14, so
    // (1, 1) lies clear of both.
    return picture.At({1, 1});
}

// One view goes through all four states, and colours read from earlier pictures are the references
// for later ones. The order of the steps therefore matters.
TEST_P(IconItemPicture, PlainSelectedInKeyAndNonKeyWindowsAndDimmed) {
    ItemPicture picture(Scale(), Dark(), {100, 110});
    RV_TIconView* view = picture.view();
    ASSERT_TRUE(picture.Draw(Name("plain")));
    ASSERT_EQ(picture.window()->backingScaleFactor(), Scale());
    const RGBA background = Background(picture);
    const QORect icon = view->iconFrame();
    EXPECT_TRUE(drawingtest::Near(picture.At({QORectGetMidX(icon), QORectGetMidY(icon)}), kIconColour, 6));
    // Between the highlight's corner and the icon there is nothing while unselected.
    EXPECT_TRUE(drawingtest::Near(picture.At({icon.origin.x - 2, icon.origin.y + 10}), background));
    const QORect title = view->titleFrame();
    EXPECT_GT(picture.CountUnlike(title, background), 10u) << "the title's text";
    const RGBA plainTitleBack = picture.At({title.origin.x, QORectGetMidY(title)});

    view->setSelected(true);
    ASSERT_TRUE(picture.Draw(Name("selected-key")));
    // A 64-point icon has a highlight reaching 4 points past its sides, so 2 points left of the
    // icon lies inside it. Going 10 points down keeps the sample away from the highlight's rounded
    // corner.
    const RGBA highlight = picture.At({icon.origin.x - 2, icon.origin.y + 10});
    EXPECT_FALSE(drawingtest::Near(highlight, background, 2)) << "the highlight behind the icon";
    const QORect bubble = view->titleBubbleFrame();
    const RGBA keyBubble = picture.At({bubble.origin.x + 2, QORectGetMidY(bubble)});
    EXPECT_FALSE(drawingtest::Near(keyBubble, plainTitleBack, 8)) << "the selection bubble";

    // In a window that is not key the bubble takes the inactive colour.
    auto other = toolkittest::MakeWindow({{700, 100}, {100, 100}});
    // The other window has to become key before the picture is drawn, because Draw with false
    // leaves the key window alone.
    other->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(picture.Draw(Name("selected-not-key"), false));
    ASSERT_FALSE(picture.window()->isKeyWindow());
    const RGBA otherBubble = picture.At({bubble.origin.x + 2, QORectGetMidY(bubble)});
    EXPECT_FALSE(drawingtest::Near(otherBubble, keyBubble, 8)) << otherBubble << " against " << keyBubble;
    other->orderOut(nullptr);

    // The selection is cleared first, so a changed icon colour can come from the dimming alone.
    // The tolerance of 12 is twice what the plain icon was allowed, which puts the difference
    // beyond drawing noise.
    view->setSelected(false);
    view->setIconDimmed(true);
    ASSERT_TRUE(picture.Draw(Name("dimmed")));
    const RGBA dimmed = picture.At({QORectGetMidX(icon), QORectGetMidY(icon)});
    EXPECT_FALSE(drawingtest::Near(dimmed, kIconColour, 12)) << "the dimmed icon " << dimmed;
}

TEST_P(IconItemPicture, TagsABadgeTheCloudRoomAndProgress) {
    ItemPicture plain(Scale(), Dark(), {100, 110});
    ASSERT_TRUE(plain.Draw(Name("untagged")));
    const QORect plainTitle = plain.view()->titleFrame();

    ItemPicture tagged(Scale(), Dark(), {100, 110});
    tagged.view()->setTagColorIndexes({6, 4});
    ASSERT_TRUE(tagged.Draw(Name("tags")));
    const QORect taggedTitle = tagged.view()->titleFrame();
    // The circles take room in front: the title is wider, and there are coloured pixels in front.
    EXPECT_GT(taggedTitle.size.width, plainTitle.size.width);
    // A strip of 12 points at the title's leading edge, where the circles stand before the name.
    const QORect front{{taggedTitle.origin.x, taggedTitle.origin.y}, {12, taggedTitle.size.height}};
    size_t coloured = 0;
    // Plain text is grey, with its three channels close together in light and dark alike. A
    // channel more than 60 away from green therefore marks a circle and not a letter.
    for (const RGBA& p : tagged.Region(front))
        if (std::abs(p.r - p.g) > 60 || std::abs(p.b - p.g) > 60) ++coloured;
    EXPECT_GT(coloured, 4u) << "red and blue circles";

    ItemPicture badged(Scale(), Dark(), {100, 110});
    badged.view()->setBadgeImage(SolidPictureImage({20, 20}, 0.2, 0.667, 0.267).get());
    // State 14 gets its room here with no click handler at all, whereas state 12 loses its room
    // without one, as the table in IconItemViewTests.cpp shows.
    badged.view()->setNimbraBadge_toolTip_clickHandler(14, TString(""), nullptr);
    ASSERT_TRUE(badged.Draw(Name("badge-cloud-room")));
    // The badge fills a 20-point square in the icon's lower right corner, so 10 points in from
    // both edges is its middle. The same distance from the opposite corner should still show the
    // icon.
    const QORect icon = badged.view()->iconFrame();
    EXPECT_TRUE(
        drawingtest::Near(badged.At({QORectGetMaxX(icon) - 10, QORectGetMaxY(icon) - 10}), kBadgeColour, 6));
    EXPECT_TRUE(drawingtest::Near(badged.At({icon.origin.x + 10, icon.origin.y + 10}), kIconColour, 6));
    EXPECT_GT(badged.view()->titleFrame().size.width, plainTitle.size.width) << "room for the cloud badge";
    EXPECT_TRUE(badged.view()->titleBubbleView()->isNimbraBadgeVisible());

    ItemPicture progress(Scale(), Dark(), {100, 110});
    TNodeProgressStatus status;
    status.fOperationState = kNodeProgressStateRunning;
    status.fPercentageDone = 40;
    progress.view()->setInlineProgressStatus_cancelHandler(status, {});
    ASSERT_TRUE(progress.view()->inlineProgressView());
    const QORect iconRect = progress.view()->iconFrame();
    // The plain item has the same size, icon and title, so both rectangles cover the same pixels
    // and a difference comes from the progress view.
    const std::vector<RGBA> before = plain.Region(iconRect);
    size_t changed = 0;
    // The bar runs up to its value: drawn again until it shows.
    rovantest::SpinMainRunLoopUntil(
        [&] {
            // Returning true ends the wait at once when no picture can be had, where false would
            // repeat the failure until the time runs out.
            if (!progress.Draw(Name("progress"))) return true;
            const std::vector<RGBA> now = progress.Region(iconRect);
            changed = 0;
            for (size_t i = 0; i < now.size() && i < before.size(); ++i)
                if (!drawingtest::Near(now[i], before[i], 10)) ++changed;
            return changed > 20;
        },
        30);
    EXPECT_GT(changed, 20u) << "the progress bar over the icon";
}

TEST_P(IconItemPicture, TitlesBelowAndBesideInBothDirectionsAndALongNameTruncatedInTheMiddle) {
    struct Case {
        const char* name;
        bool below, rtl;
    };
    for (const Case& c : {Case{"below-ltr", true, false}, Case{"below-rtl", true, true},
                          Case{"beside-ltr", false, false}, Case{"beside-rtl", false, true}}) {
        SCOPED_TRACE(c.name);
        // The direction is set for the application before the item exists and then on the view
        // itself, so both agree.
        QOSetApplicationUserInterfaceLayoutDirection(c.rtl ? QOUserInterfaceLayoutDirectionRightToLeft
                                                           : QOUserInterfaceLayoutDirectionLeftToRight);
        // Below the icon the title needs height, beside it width. The 72 points of the second size
        // are the 64-point icon with 4 points above and below.
        ItemPicture picture(Scale(), Dark(), c.below ? QOSize{100, 110} : QOSize{220, 72});
        picture.view()->setUserInterfaceLayoutDirection(c.rtl ? QOUserInterfaceLayoutDirectionRightToLeft
                                                              : QOUserInterfaceLayoutDirectionLeftToRight);
        picture.view()->setTitleOnBottom(c.below);
        ASSERT_TRUE(picture.Draw(Name(std::string("title-") + c.name)));
        const RGBA background = Background(picture);
        const QORect icon = picture.view()->iconFrame();
        const QORect title = picture.view()->titleFrame();
        if (c.below) {
            EXPECT_GE(title.origin.y, QORectGetMaxY(icon));
        } else if (!c.rtl) {
            EXPECT_GE(title.origin.x, QORectGetMaxX(icon));
        } else {
            EXPECT_LE(QORectGetMaxX(title), icon.origin.x);
        }
        EXPECT_GT(picture.CountUnlike(title, background), 10u) << "ink where the title stands";
    }

    // The last case leaves the application right to left, and the long name is to be drawn left to
    // right.
    QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
    // Under the C locale with UTF-8, an accented name.
    struct LocaleBack {
        // A copy, because a later setlocale call may overwrite the string the earlier one
        // returned. The destructor puts the locale back even when an assertion leaves the test
        // early.
        std::string name;
        ~LocaleBack() { std::setlocale(LC_ALL, name.c_str()); }
    } const back{std::setlocale(LC_ALL, nullptr) ? std::setlocale(LC_ALL, nullptr) : "C"};
    std::setlocale(LC_ALL, "C.UTF-8");
    ItemPicture longName(Scale(), Dark(), {100, 110});
    const TString name("Überweisungsbestätigung für die Sommerferien in Málaga, Entwurf.pdf");
    longName.view()->setTitleStr(name);
    ASSERT_TRUE(longName.Draw(Name("long-name")));
    RV_TDesktopTitleBubbleView* bubble = longName.view()->titleBubbleView();
    ASSERT_TRUE(bubble);
    const std::vector<QORect> lines = bubble->lineBubbleFrames();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(bubble->linesToDrawNotTruncated(), 1u) << "the second line is the truncated one";
    // The truncated title shows its whole name as a tooltip.
    EXPECT_EQ(bubble->storedToolTip(), name);
    const RGBA background = Background(longName);
    for (const QORect& line : lines) {
        // The line frames are in the bubble's coordinates, and CountUnlike expects the item's.
        const QORect inView = longName.view()->convertRect_fromView(line, bubble);
        EXPECT_GT(longName.CountUnlike(inView, background), 10u) << "ink on each line";
    }
}

INSTANTIATE_TEST_SUITE_P(ScalesAndAppearances, IconItemPicture,
                         ::testing::Combine(::testing::Values(1.0, 2.0), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<double, bool>>& info) {
                             // Test names may hold letters, digits and underscores but no dot, so
                             // the scale is spelled out: (2.0, true) becomes "Scale2Dark".
                             return std::string(std::get<0>(info.param) == 2 ? "Scale2" : "Scale1") +
                                    (std::get<1>(info.param) ? "Dark" : "Light");
                         });

} // namespace iconitempicturetest
