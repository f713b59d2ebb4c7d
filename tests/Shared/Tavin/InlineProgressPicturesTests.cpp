// One offscreen window of inline progress, checked by pixels and kept for a person in
// $ROVAN_SNAPSHOT_DIR when that is set: icons of 16, 64 and 128 points carrying the desktop
// progress view (without and with the cancel button, one pressed), list-like rows with pies at
// 0, 50 and 100 %, dimmed and not, and cloud badge views.
#include "Platform/Graphics/QOColor.h"
#include "Platform/Toolkit/QOLayer.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TDesktopInlineProgressView.h"
#include "Shared/Tavin/RV_TInlineProgressView.h"
#include "Shared/Tavin/TNimbraStateCoordinator.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"
#include "tests/support/RunLoopSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using drawingtest::PixelAt;
using drawingtest::RGBA;

namespace {

int Darkness(const RGBA& p) {
    return 3 * 255 - (p.r + p.g + p.b);
}

bool IsWhite(const RGBA& p) {
    return drawingtest::Near(p, drawingtest::kWhite, 4);
}

// Pixels that are not white in the rectangle (window points, y up), sampled each point.
int InkIn(QOBitmapImageRep* picture, QORect r) {
    int ink = 0;
    for (double x = r.origin.x + 0.5; x < r.origin.x + r.size.width; x += 1)
        for (double y = r.origin.y + 0.5; y < r.origin.y + r.size.height; y += 1)
            ink += !IsWhite(PixelAt(picture, x, y));
    return ink;
}

class InlineProgressPictures : public toolkittest::ToolkitFakeClockFixture {
protected:
    void SetUp() override {
        ToolkitFakeClockFixture::SetUp();
        backend = QOOffscreenBackend::Current();
        ASSERT_NE(backend, nullptr);
    }
    void TearDown() override {
        rovantest::SpinMainRunLoopFor(5);
        rovantest::DrainMainRunLoop();
        ToolkitFakeClockFixture::TearDown();
    }
    QOAutoreleasePool pool;
    QOOffscreenBackend* backend = nullptr;
    rovantest::TempDir dir;
};

TEST_F(InlineProgressPictures, IconsRowsAndBadgesShowTheirProgress) {
    auto window = rvtabletest::MakeWindow(QOMakeRect(100, 100, 480, 260), QOWindowStyleMaskBorderless);
    window->setBackgroundColor(QOColor::whiteColor());
    QOView* content = window->contentView();

    // Icons: an area of the icon view with one progress view over it each.
    struct Icon {
        double size;
        bool cancel, pressed;
        double percent;
        QORect area;
    } icons[] = {
        {16, false, false, 40, QOMakeRect(10, 180, 40, 40)},
        {64, true, false, 60, QOMakeRect(60, 130, 100, 100)},
        {128, true, true, 25, QOMakeRect(180, 100, 160, 150)},
    };
    std::vector<TQORef<RV_TDesktopInlineProgressView>> progressViews;
    for (const Icon& i : icons) {
        auto area = rvtabletest::MakeView<RV_TView>(i.area);
        content->addSubview(area);
        auto view =
            AdoptQORef((new RV_TDesktopInlineProgressView)
                           ->initWithFrame_canCancel_initialPercentComplete(area->bounds(), i.cancel, 0));
        area->addSubview(view);
        const double inset = (i.area.size.width - i.size) / 2;
        view->setIconFrame_baselineOffset(QOMakeRect(inset, 4, i.size, i.size), 0);
        view->setState(kNodeProgressStateRunning);
        view->setPercentComplete(i.percent);
        view->hostLayer()->setCancelIsPressed(i.pressed);
        progressViews.push_back(view);
    }

    // Rows: pies at 0, 50 and 100 %, dimmed and not. A running row at 100 % shows a full pie and
    // then lets it go, so that pie is made directly.
    const float percents[] = {0, 50, 100};
    std::vector<TQORef<RV_TView>> rows;
    std::vector<TQORef<RV_TInlineProgressView>> pies;
    for (int dimmed = 0; dimmed < 2; ++dimmed)
        for (int k = 0; k < 3; ++k) {
            auto row = rvtabletest::MakeView<RV_TView>(QOMakeRect(10 + dimmed * 120, 70 - k * 22, 110, 20));
            content->addSubview(row);
            TQORef<RV_TInlineProgressView> pie;
            if (percents[k] < 100) {
                TNodeProgressStatus status;
                status.fOperationState = kNodeProgressStateRunning;
                status.fPercentageDone = percents[k];
                UpdateProgressViewInView(row, pie, status, dimmed != 0, nullptr);
            } else {
                pie = rvtabletest::MakeView<RV_TInlineProgressView>(QOZeroRect);
                row->addSubview(pie);
                pie->setDimmed(dimmed != 0);
                pie->setProgress(1);
            }
            ASSERT_TRUE(pie);
            pie->setFrame(QOMakeRect(2, 2, 16, 16));
            rows.push_back(row);
            pies.push_back(pie);
        }

    // Badges: the cloud badge images in their views.
    std::vector<TQORef<RV_TNimbraBadgePlaceholderView>> badges;
    const TQuillfaneBadge kinds[] = {3, 5, 11, 12};
    for (int k = 0; k < 4; ++k) {
        auto badge =
            rvtabletest::MakeView<RV_TNimbraBadgePlaceholderView>(QOMakeRect(370 + k * 24, 40, 16, 16));
        badge->setBadge(kinds[k]);
        badge->setDimmed(k == 3);
        content->addSubview(badge);
        QOImage* image = badge->badgeImage();
        ASSERT_NE(image, nullptr) << kinds[k];
        badge->layer()->setContents(image);
        badges.push_back(badge);
    }

    window->orderFront(nullptr);
    rovantest::SpinMainRunLoopFor(1); // every bar and pie has run to its value
    // The picture is the last display pass's: the layers' changes since are drawn by a new one.
    content->setNeedsDisplay(true);
    QOBitmapImageRep* picture = backend->imageOfWindow(window);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(drawingtest::WriteSnapshot(backend, window, dir.path(), "inline-progress.png"), 0);

    // Each bar draws inside its frame, and its fill (light on the icon's darker track) grows from
    // the left.
    for (size_t n = 0; n < progressViews.size(); ++n) {
        SCOPED_TRACE(icons[n].size);
        RV_TInlineProgressHostLayer* host = progressViews[n]->hostLayer();
        const QORect bar = progressViews[n]->convertRect_toView(host->progressLayer()->frame(), nullptr);
        EXPECT_GT(InkIn(picture, bar), 0);
        const double y = bar.origin.y + bar.size.height / 2;
        const double filled = bar.origin.x + bar.size.width * icons[n].percent / 200;
        const double empty = bar.origin.x + bar.size.width * (0.5 + icons[n].percent / 200);
        EXPECT_GT(Darkness(PixelAt(picture, empty, y)), Darkness(PixelAt(picture, filled, y)) + 20);
    }
    // No cancel button on the 16-point icon: its corner stays white.
    EXPECT_EQ(InkIn(picture, QOMakeRect(10 + 12 - 1, 180 + 4 + 16 - 6, 6, 6)), 0);
    // The cancel buttons: drawn, and the pressed one darker than the other at the same spot of
    // its disc.
    QORect buttons[2];
    for (int n = 1; n < 3; ++n) {
        const QORect c =
            progressViews[n]->convertRect_toView(progressViews[n]->hostLayer()->cancelFrame(), nullptr);
        EXPECT_GT(InkIn(picture, c), 0);
        buttons[n - 1] = c;
    }
    auto discSpot = [&](QORect c) {
        return PixelAt(picture, c.origin.x + c.size.width * 0.5, c.origin.y + c.size.height * 0.32);
    };
    EXPECT_GT(Darkness(discSpot(buttons[1])), Darkness(discSpot(buttons[0])));

    // The pies, sampled at half their radius: 3 o'clock shows at 50 and 100 %, 9 o'clock only at
    // 100 %; at 0 % only the 5 % wedge by 12 o'clock shows inside the outline.
    for (int dimmed = 0; dimmed < 2; ++dimmed)
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(std::to_string(percents[k]) + (dimmed ? " dimmed" : ""));
            RV_TInlineProgressView* pie = pies[dimmed * 3 + k].get();
            const QORect p = pie->convertRect_toView(pie->bounds(), nullptr);
            const double cx = p.origin.x + 8, cy = p.origin.y + 8;
            const RGBA east = PixelAt(picture, cx + 3.5, cy), west = PixelAt(picture, cx - 3.5, cy);
            EXPECT_EQ(!IsWhite(east), k > 0);
            EXPECT_EQ(!IsWhite(west), k == 2);
            EXPECT_FALSE(IsWhite(PixelAt(picture, cx + 0.3, cy + 4)));
        }
    // Dimmed pies are lighter.
    const QORect full = pies[2]->convertRect_toView(pies[2]->bounds(), nullptr);
    const QORect fullDimmed = pies[5]->convertRect_toView(pies[5]->bounds(), nullptr);
    EXPECT_GT(Darkness(PixelAt(picture, full.origin.x + 8, full.origin.y + 8)),
              Darkness(PixelAt(picture, fullDimmed.origin.x + 8, fullDimmed.origin.y + 8)) + 20);

    // Every badge shows its image.
    for (const auto& badge : badges)
        EXPECT_GT(InkIn(picture, badge->convertRect_toView(badge->bounds(), nullptr)), 0);
}

} // namespace
