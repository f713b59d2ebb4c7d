// Offscreen pictures of the library's controls, checked by pixels (and kept in
// $ROVAN_SNAPSHOT_DIR when that is set): a button with title colours, an eject button and a row
// cell with its icon, left to right and right to left.
#include "Shared/Tavin/RV_IActionButtonCell.h"
#include "Shared/Tavin/RV_TButton.h"
#include "Shared/Tavin/RV_TIconAndTextCell.h"

#include "Platform/Graphics/IconRef.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TView.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/Shared/Tavin/RVControlsTestSupport.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using drawingtest::PixelAt;
using drawingtest::RGBA;

// A flipped view that draws one icon-and-text cell over its bounds.
class RVCellRowView : public RV_TView {
    QO_CLASS(RVCellRowView, RV_TView)
public:
    TQORef<RV_TIconAndTextCell> cell;
    bool isFlipped() const override { return true; }
    void drawRect(QORect) override {
        if (cell) cell->drawInteriorWithFrame_inView(bounds(), this);
    }
};

} // namespace

QO_DEFINE_CLASS(RVCellRowView, RV_TView)
QO_END_CLASS

namespace {

bool IsRed(const RGBA& p) {
    return p.r > 180 && p.g < 90 && p.b < 90;
}

bool IsWhite(const RGBA& p) {
    return drawingtest::Near(p, drawingtest::kWhite, 2);
}

class RVControlPictures : public rvtabletest::ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        backend = QOOffscreenBackend::Current();
        ASSERT_NE(backend, nullptr);
    }
    QOOffscreenBackend* backend = nullptr;
    rovantest::TempDir dir;
};

} // namespace

TEST_F(RVControlPictures, ButtonsAndRowCellsShowTheirColoursIconsAndDirections) {
    auto window = rvtabletest::MakeWindow({{100, 100}, {460, 60}}, QOWindowStyleMaskBorderless);
    window->setBackgroundColor(QOColor::colorWithSRGBRed_green_blue_alpha(1, 1, 1, 1));
    QOView* content = window->contentView();

    auto button = AdoptQORef((new RV_TButton)->initWithFrame({{5, 30}, {80, 24}}));
    button->setTitle(QOSTR("WWWW"));
    button->setTitleColor(QOColor::colorWithSRGBRed_green_blue_alpha(1, 0, 0, 1));
    content->addSubview(button);

    auto eject = AdoptQORef((new QOButton)->initWithFrame({{95, 32}, {20, 20}}));
    auto ejectCell = AdoptQORef(static_cast<RV_TEjectButtonCell*>((new RV_TEjectButtonCell)->init()));
    eject->setCell(ejectCell);
    content->addSubview(eject);

    TAutoRef<IconRef> folder(IconRefCopyForCodes(kIconRefSystemDomain, kIconRefSystemCreator, 'fldr'));
    TQORef<RVCellRowView> rows[2];
    for (int i = 0; i < 2; ++i) {
        rows[i] = rvtabletest::MakeView<RVCellRowView>({{130.0 + i * 165, 30}, {160, 20}});
        rows[i]->cell =
            AdoptQORef(static_cast<RV_TIconAndTextCell*>((new RV_TIconAndTextCell)->initTextCell(QOSTR(""))));
        rows[i]->cell->setIcon(TIconRef(folder.get()));
        if (i == 1) {
            rows[i]->cell->setUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionRightToLeft);
            rows[i]->cell->setLeftMargin(0);
            rows[i]->cell->setRightMargin(10);
        }
        content->addSubview(rows[i]);
    }
    auto named = rvtabletest::MakeView<RVCellRowView>({{130, 5}, {160, 20}});
    named->cell =
        AdoptQORef(static_cast<RV_TIconAndTextCell*>((new RV_TIconAndTextCell)->initTextCell(QOSTR("WWWW"))));
    named->cell->setIcon(TIconRef(folder.get()));
    content->addSubview(named);
    window->orderFront(nullptr);
    QOBitmapImageRep* picture = backend->imageOfWindow(window);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(drawingtest::WriteSnapshot(backend, window, dir.path(), "library-controls.png"), 0);

    // The title colour shows in the title.
    bool sawRed = false;
    for (double x = 15; x < 75 && !sawRed; x += 0.5)
        for (double y = 36; y < 48 && !sawRed; y += 0.5)
            sawRed = IsRed(PixelAt(picture, x, y));
    EXPECT_TRUE(sawRed);
    // The eject symbol draws something in its button.
    int ejectInk = 0;
    for (double x = 96; x < 114; x += 1)
        for (double y = 33; y < 51; y += 1)
            ejectInk += !IsWhite(PixelAt(picture, x, y));
    EXPECT_GT(ejectInk, 0);
    // The icon sits after the left margin left to right, before the right margin right to left;
    // the rest of the (textless) rows stays white.
    auto inkIn = [&](double x0, double x1, double y0 = 31) {
        int ink = 0;
        for (double x = x0; x < x1; x += 1)
            for (double y = y0; y < y0 + 18; y += 1)
                ink += !IsWhite(PixelAt(picture, x, y));
        return ink;
    };
    EXPECT_GT(inkIn(130 + 10, 130 + 26), 0);
    EXPECT_EQ(inkIn(130 + 30, 130 + 160), 0);
    EXPECT_GT(inkIn(295 + 134, 295 + 150), 0);
    EXPECT_EQ(inkIn(295, 295 + 130), 0);
    // A name starts right after the icon and its spacing, once (the margin is not added twice).
    EXPECT_EQ(inkIn(130 + 27, 130 + 29, 6), 0);
    EXPECT_GT(inkIn(130 + 30, 130 + 45, 6), 0);
    EXPECT_EQ(inkIn(130 + 110, 130 + 160, 6), 0);
    window->orderOut(nullptr);
}
