// The group headers of a grouped icon view, the exported header view and the column view's group
// rows: configuration rules, the collapse button pressed through the window, the banner while
// floating, and pictures of a floating and a collapsed header.
#include "Browser/DataSource/RV_TColumnGroupHeaderCellView.h"
#include "Browser/IconView/RV_TIconCollectionGroupHeaderView.h"
#include "Browser/ListView/RV_TGroupTitleTextField.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOAppearance.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOBannerView.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOCollectionViewLayout.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOScreen.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOTableView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Public/RVIconHeaderView.h"
#include "Shared/Tavin/RV_TButton.h"
#include "Shared/Tavin/RV_TImageView.h"
#include "Shared/Tavin/RV_TTextField.h"
#include "support/CollectionViewTestSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace groupheadertest {

using drawingtest::RGBA;

// A header as the exported view makes it, 300 × 32.
TQORef<RVIconHeaderView> MakeHeader() {
    // `initWithFrame` returns a base type, hence the cast; the reference made by `new` passes to
    // the caller.
    return AdoptQORef(
        static_cast<RVIconHeaderView*>((new RVIconHeaderView)->initWithFrame({{0, 0}, {300, 32}})));
}

QOImage* TagImage() {
    // A blank image, enough for tests that compare it by pointer. It is autoreleased, so the
    // caller needs a pool that outlives its use.
    return static_cast<QOImage*>((new QOImage)->initWithSize({16, 16})->autorelease());
}

// A nil string reads as "(nil)", so a failed comparison tells it from an empty one.
std::string Text(QOString* s) {
    return s ? s->utf8() : std::string("(nil)");
}

// Looks at the constraints held by the view itself, not by its subviews, and skips those without
// an identifier.
std::vector<std::string> ConstraintIdentifiersOn(QOView* view) {
    std::vector<std::string> ids;
    for (QOObject* o : *view->constraints())
        if (QOString* id = static_cast<QOLayoutConstraint*>(o)->identifier()) ids.push_back(id->utf8());
    return ids;
}

class GroupHeader : public toolkittest::ToolkitFixture {};

TEST_F(GroupHeader, TheExportedViewLoadsOneHeaderFromTheInterfaceFileAndFillsItself) {
    QOAutoreleasePool pool;
    auto header = MakeHeader();
    RV_TIconCollectionGroupHeaderView* inner = header->headerView();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->superview(), header.get());
    EXPECT_TRUE(header->isFlipped());
    EXPECT_TRUE(inner->isFlipped());
    EXPECT_FALSE(header->isAccessibilityElement());
    // The header leaves its size to constraints, so the width and height constraints below decide
    // it and not the frame it was made with.
    EXPECT_FALSE(header->translatesAutoresizingMaskIntoConstraints());
    ASSERT_NE(inner->titleField(), nullptr);
    ASSERT_NE(inner->collapseButton(), nullptr);
    ASSERT_NE(inner->tagImageView(), nullptr);
    ASSERT_NE(inner->topHorizontalLineView(), nullptr);
    // awakeFromNib: no tag image, the bold Title 3 font, the line in the quaternary label colour.
    EXPECT_TRUE(inner->tagImageView()->isHidden());
    EXPECT_TRUE(inner->titleField()->font()->isEqual(RV_TIconCollectionGroupHeaderView::titleFont()));
    EXPECT_TRUE(inner->topHorizontalLineView()->backgroundColor()->isEqual(QOColor::quaternaryLabelColor()));
    EXPECT_FALSE(inner->topHorizontalLineView()->isHidden());

    // The header is made 300 wide and the window 400, so a frame of 400 can only come from the
    // constraints having been applied.
    auto window = toolkittest::MakeWindow({{100, 100}, {400, 32}}, QOWindowStyleMaskBorderless);
    window->contentView()->addSubview(header.get());
    header->widthAnchor()->constraintEqualToConstant(400)->setActive(true);
    header->heightAnchor()->constraintEqualToConstant(32)->setActive(true);
    // Frames follow the constraints only after a layout pass, so this must come before the checks
    // on them.
    window->layoutIfNeeded();
    EXPECT_EQ(inner->frame(), (QORect{{0, 0}, {400, 32}})) << "pinned to the four edges";
    // The view is flipped, so y = 0 is the top.
    EXPECT_EQ(inner->topHorizontalLineView()->frame(), (QORect{{0, 0}, {400, 1}})) << "along the top edge";
    const QORect button = inner->collapseButton()->frame();
    // The button ends 12 points before the right edge; half a point is allowed for rounding.
    EXPECT_NEAR(QORectGetMaxX(button), 400 - 12, 0.5);
}

// The rules of the configuration, each step on the header left by the one before.
TEST_F(GroupHeader, ConfigurationRules) {
    QOAutoreleasePool pool;
    auto header = MakeHeader();
    RV_TIconCollectionGroupHeaderView* inner = header->headerView();
    ASSERT_NE(inner, nullptr);
    RV_TButton* button = inner->collapseButton();
    QOImage* red = TagImage();

    // The change and its checks are kept apart so that both run under the trace that names the
    // step.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::function<void()> check;
    };
    // The order matters, as the steps build on one another: hiding the button, for instance, is
    // first refused and later accepted because a step in between sets the manual flag.
    const Step steps[] = {
        {"an empty title hides the field", [&] { header->setTitleStr(QOSTR("")); },
         [&] {
             EXPECT_TRUE(inner->titleField()->isHidden());
             // Only the field is hidden; the title itself is still stored and reads back as an
             // empty string.
             EXPECT_EQ(Text(header->titleStr()), "");
         }},
        {"a real title shows it again", [&] { header->setTitleStr(QOSTR("Documents")); },
         [&] {
             EXPECT_FALSE(inner->titleField()->isHidden());
             EXPECT_EQ(Text(header->titleStr()), "Documents");
         }},
        {"a tag image shows its view", [&] { inner->setTagImage(red); },
         [&] {
             EXPECT_EQ(inner->tagImage(), red);
             EXPECT_FALSE(inner->tagImageView()->isHidden());
         }},
        {"the same image again changes nothing",
         [&] {
             // Showing the view is a side effect of the setter, so a view hidden by hand stays
             // hidden if the setter returns early for the same image.
             inner->tagImageView()->setHidden(true); // a mark the setter would undo
             inner->setTagImage(red);
         },
         [&] {
             EXPECT_EQ(inner->tagImage(), red);
             EXPECT_TRUE(inner->tagImageView()->isHidden());
             // Puts the view back, so that the next step shows nil hiding it and not this mark.
             inner->tagImageView()->setHidden(false);
         }},
        {"nil hides the tag image view", [&] { inner->setTagImage(nullptr); },
         [&] {
             EXPECT_EQ(inner->tagImage(), nullptr);
             EXPECT_TRUE(inner->tagImageView()->isHidden());
         }},
        {"hiding the button does nothing unless the host hides it by hand",
         [&] { header->setCollapseButtonHidden(true); },
         [&] {
             // Without the manual flag the request is dropped: the button stays visible and is
             // still offered as the section's collapse button.
             EXPECT_FALSE(header->isCollapseButtonHidden());
             EXPECT_EQ(header->sectionCollapseButton(), button);
         }},
        {"by hand the button is not handed to the collection view",
         [&] { header->setCollapseButtonHiddenManually(true); },
         [&] {
             EXPECT_TRUE(header->isCollapseButtonHiddenManually());
             // With the flag set the host is in charge of the button, so none is offered for the
             // collection view to drive.
             EXPECT_EQ(header->sectionCollapseButton(), nullptr);
             // The flag alone hides nothing, and the hide request refused two steps earlier was
             // not remembered for later.
             EXPECT_FALSE(header->isCollapseButtonHidden());
         }},
        {"then hiding applies", [&] { header->setCollapseButtonHidden(true); },
         [&] { EXPECT_TRUE(button->isHidden()); }},
        {"and showing", [&] { header->setCollapseButtonHidden(false); },
         [&] { EXPECT_FALSE(button->isHidden()); }},
        {"item count and collapsed forward",
         [&] {
             // Both values are set on the exported view and must arrive at the inner header, which
             // the check reads.
             header->setItemCount(9);
             header->setCollapsed(true);
         },
         [&] {
             EXPECT_EQ(inner->nodeCount(), 9u);
             EXPECT_EQ(header->itemCount(), 9u);
             EXPECT_TRUE(inner->isCollapsed());
         }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        s.check();
    }
}

// Pressing the button: a click on it through the window's dispatch, in a key window.
TEST_F(GroupHeader, PressingCollapseCallsTheFunctionAndRetitlesWithTheCount) {
    QOAutoreleasePool pool;
    // Titled and not borderless as in the layout tests, because this window has to become key
    // before it is clicked.
    auto window = toolkittest::MakeWindow({{100, 100}, {400, 32}}, QOWindowStyleMaskTitled);
    auto header = MakeHeader();
    RV_TIconCollectionGroupHeaderView* inner = header->headerView();
    ASSERT_NE(inner, nullptr);
    window->contentView()->addSubview(header.get());
    header->widthAnchor()->constraintEqualToConstant(400)->setActive(true);
    header->heightAnchor()->constraintEqualToConstant(32)->setActive(true);
    header->setTitleStr(QOSTR("Pictures"));
    header->setItemCount(5);
    std::vector<bool> calls;
    // Records the argument of each call, so the test sees both how often the function ran and
    // which state it was told.
    header->setCollapseButtonPressedBlock([&](bool collapsed) { calls.push_back(collapsed); });
    window->makeKeyAndOrderFront(nullptr);
    // Becoming key takes turns of the run loop; clicking earlier would test a window in another
    // state, so a failure here ends the test.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return window->isKeyWindow(); }));
    window->layoutIfNeeded();
    RV_TButton* button = inner->collapseButton();
    EXPECT_EQ(Text(button->title()), "Show Less") << "expanded";

    // Clicks the middle of the button, in window coordinates. The layout pass comes first because
    // a new title can change the button's frame. The fatal check leaves only this lambda, in which
    // case no click is sent and the wait after it fails.
    auto clickButton = [&] {
        window->layoutIfNeeded();
        const QORect frame = button->convertRect_toView(button->bounds(), nullptr);
        ASSERT_GT(frame.size.width, 0);
        toolkittest::Click({QORectGetMidX(frame), QORectGetMidY(frame)}, window.get());
    };
    clickButton();
    // The press is waited for in the run loop, not assumed to have arrived when the click returns.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return calls.size() == 1; }));
    // The function is told the new state: true means the section has just been collapsed.
    EXPECT_TRUE(calls[0]);
    EXPECT_TRUE(header->isCollapsed());
    // The title is brought up to date by layout, so it is read after a pass.
    window->layoutIfNeeded();
    EXPECT_EQ(Text(button->title()), "Show All (5 Items)");

    // A count change while collapsed retitles at the next layout, with the plural rules.
    struct CountCase {
        uint64_t count;
        const char* title;
    };
    // Seven keeps the plural and one takes the singular, "1 Item".
    for (const CountCase& c : {CountCase{7, "Show All (7 Items)"}, CountCase{1, "Show All (1 Item)"}}) {
        header->setItemCount(c.count);
        // The setter only asks for layout; the title follows in the pass below.
        EXPECT_TRUE(inner->needsLayout());
        window->layoutIfNeeded();
        EXPECT_EQ(Text(button->title()), c.title);
    }

    // Pressed again: expanded, the function told false.
    clickButton();
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return calls.size() == 2; }));
    EXPECT_FALSE(calls[1]);
    window->layoutIfNeeded();
    // The title of an expanded header carries no count, which is why the next change needs no
    // layout.
    EXPECT_EQ(Text(button->title()), "Show Less");
    // An expanded header's count change asks for no layout.
    window->layoutIfNeeded();
    header->setItemCount(3);
    EXPECT_FALSE(inner->needsLayout());

    // Without a block the press still flips the state.
    header->setCollapseButtonPressedBlock(nullptr);
    clickButton();
    // With no function left to count calls, the wait is on the state itself.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return header->isCollapsed(); }));
    // Still two: the function that was replaced by null is not called any more.
    EXPECT_EQ(calls.size(), 2u);
    window->orderOut(nullptr);
}

TEST_F(GroupHeader, TheButtonHoldsItsHeaderWeakly) {
    QOAutoreleasePool pool;
    bool called = false;
    // Declared outside the block so that the button outlives its header.
    TQORef<RV_TButton> button;
    {
        // An inner pool, so that references autoreleased while the header was made and asked for
        // its parts are dropped with the block. Otherwise they could keep the header alive and the
        // press would prove nothing.
        QOAutoreleasePool inner;
        auto header = MakeHeader();
        // This function would run if the press still reached the header, and `called` would give
        // it away.
        header->headerView()->setCollapseButtonPressedFunc([&](bool) { called = true; });
        button = TQORef<RV_TButton>(header->headerView()->collapseButton());
    }
    // The press finds no header behind the button; it must neither crash nor call the function.
    button->performClick(nullptr);
    EXPECT_FALSE(called) << "a header gone before the press is not touched";
}

TEST_F(GroupHeader, FloatingAddsTheBannerBelowEverySubviewAndHidesTheLine) {
    QOAutoreleasePool pool;
    auto window = toolkittest::MakeWindow({{100, 100}, {300, 32}}, QOWindowStyleMaskBorderless);
    auto header = MakeHeader();
    RV_TIconCollectionGroupHeaderView* inner = header->headerView();
    ASSERT_NE(inner, nullptr);
    // As the content view the header takes the window's 300 × 32, which gives the banner real
    // bounds to cover.
    window->setContentView(header.get());
    window->layoutIfNeeded();
    EXPECT_EQ(inner->blurBackgroundView(), nullptr);
    // The number of subviews without a banner, to compare with after adding and after removing it.
    const size_t before = inner->subviews()->count();

    // The second round shows that the first left nothing behind: the banner can be added again and
    // the counts still match.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        header->setFloating(true);
        EXPECT_TRUE(inner->isFloating());
        // The line is hidden by the setter at once; the banner is looked for only after the layout
        // pass.
        EXPECT_TRUE(inner->topHorizontalLineView()->isHidden());
        window->layoutIfNeeded();
        // The cast gives null for a view of another class, so the next check covers both presence
        // and type.
        auto* banner = qo_cast<QOBannerView>(inner->blurBackgroundView());
        ASSERT_NE(banner, nullptr);
        EXPECT_EQ(banner->bannerStyle(), 1);
        EXPECT_EQ(banner->dividerPosition(), 2);
        EXPECT_EQ(banner->material(), QOVisualEffectMaterialHeaderView);
        ASSERT_EQ(inner->subviews()->count(), before + 1);
        // Index 0 is the back of the view, so the title and the button draw over the banner.
        EXPECT_EQ(inner->subviews()->objectAtIndex(0), banner) << "below every other subview";
        EXPECT_EQ(banner->frame(), inner->bounds());
        const std::vector<std::string> ids = ConstraintIdentifiersOn(inner);
        // Counted by identifier because the header holds other constraints too; the four of the
        // banner hold it to the header's bounds.
        EXPECT_EQ(std::count(ids.begin(), ids.end(), "_blurBackgroundView"), 4);
        // Floating again keeps the one banner.
        header->setFloating(true);
        window->layoutIfNeeded();
        // The same pointer as before: a repeated request neither replaces the banner nor adds a
        // second.
        EXPECT_EQ(inner->blurBackgroundView(), banner);

        header->setFloating(false);
        EXPECT_FALSE(inner->topHorizontalLineView()->isHidden());
        window->layoutIfNeeded();
        EXPECT_EQ(inner->blurBackgroundView(), nullptr);
        EXPECT_EQ(inner->subviews()->count(), before);
        EXPECT_EQ(banner->superview(), nullptr);
        const std::vector<std::string> after = ConstraintIdentifiersOn(inner);
        // The banner's constraints go with it; otherwise they would pile up with every change of
        // state.
        EXPECT_EQ(std::count(after.begin(), after.end(), "_blurBackgroundView"), 0);
    }
}

// Pictures of a floating and a collapsed header, at scales 1 and 2, in light and dark: the
// banner covers the header while floating, with its divider along the bottom; the top line shows
// only while the header does not float.
TEST_F(GroupHeader, PicturesOfFloatingAndCollapsedHeaders) {
    rovantest::TempDir shots;
    // Drawing goes to this backend, which is what the pictures are read from; without it there is
    // nothing to test.
    QOOffscreenBackend* backend = QOOffscreenBackend::Current();
    ASSERT_NE(backend, nullptr);
    for (const char* appearance : {"light", "dark"}) {
        // Set before the window and the header are made, so both are built and drawn in the
        // appearance the picture is named after.
        QOApp->setAppearance(QOAppearance::appearanceNamed(
            std::string(appearance) == "dark" ? QOAppearanceNameDark : QOAppearanceNameLight));
        for (double scale : {1.0, 2.0}) {
            for (bool floating : {true, false}) {
                const std::string name = std::string("group-header-") +
                                         (floating ? "floating" : "collapsed") + "-" + appearance +
                                         (scale == 1 ? "@1x.png" : "@2x.png");
                SCOPED_TRACE(name);
                // A pool for each picture, so that the window, header and bitmap of one round do
                // not pile up through the eight.
                QOAutoreleasePool pool;
                // The screen carries the scale, so it is replaced before the window that will
                // appear on it is made.
                QOScreen::setScreens(
                    QOArray::arrayWithObject(toolkittest::MakeScreen({{0, 0}, {1440, 900}}, scale, 1)));
                auto window = toolkittest::MakeWindow({{100, 100}, {300, 32}}, QOWindowStyleMaskBorderless);
                // Magenta shows wherever the header draws nothing, which is how the checks tell a
                // clear background from one covered by the banner.
                window->setBackgroundColor(QOColor::colorWithSRGBRed_green_blue_alpha(1, 0, 1, 1));
                auto header = MakeHeader();
                window->setContentView(header.get());
                header->setTitleStr(QOSTR("Documents"));
                header->setItemCount(12);
                // One flag drives both states: the floating picture shows an expanded header, the
                // other a collapsed one that does not float.
                header->setCollapsed(!floating);
                header->setFloating(floating);
                window->orderFront(nullptr);
                // Layout before display: it adds the banner and sets the title that the picture
                // has to show.
                window->layoutIfNeeded();
                window->displayIfNeeded();
                QOBitmapImageRep* picture = backend->imageOfWindow(window);
                ASSERT_NE(picture, nullptr);
                // The window is 300 points wide, so the picture has 300 pixels at scale 1 and 600
                // at scale 2.
                EXPECT_EQ(picture->pixelsWide(), size_t(300 * scale));
                EXPECT_EQ(drawingtest::WriteSnapshot(backend, window, shots.path(), name), 0);
                // An empty spot between the title and the button, in the middle row (y up).
                const RGBA middle = drawingtest::PixelAt(picture, 200, 16);
                const RGBA magenta{255, 0, 255, 255};
                // Positions are in points with y up. At scale 2 a pixel is half a point high, so
                // 31.75 falls in the topmost row and 0.25 in the lowest; at scale 1 they fall in
                // the first and last rows as well.
                const RGBA topRow = drawingtest::PixelAt(picture, 200, 31.75);
                const RGBA bottomRow = drawingtest::PixelAt(picture, 200, 0.25);
                if (floating) {
                    EXPECT_FALSE(drawingtest::Near(middle, magenta, 40)) << "the banner covers the window";
                    // The colours are compared with the middle of the same picture, so the check
                    // holds in light and dark without naming a colour.
                    EXPECT_FALSE(drawingtest::Near(bottomRow, middle, 1)) << "the divider along the bottom";
                    EXPECT_TRUE(drawingtest::Near(topRow, middle, 1)) << "no top line while floating";
                } else {
                    EXPECT_TRUE(drawingtest::Near(middle, magenta)) << "a clear background";
                    EXPECT_FALSE(drawingtest::Near(topRow, magenta, 1)) << "the top line";
                    EXPECT_TRUE(drawingtest::Near(bottomRow, magenta)) << "no divider";
                    // The collapsed title carries the count set above, in the plural.
                    EXPECT_EQ(Text(header->headerView()->collapseButton()->title()), "Show All (12 Items)");
                }
                // The title's glyphs show in the picture: some pixel of its row differs from the
                // background beside it.
                bool titleDrawn = false;
                // Steps of half a point visit every pixel of the row at scale 2. The scan stops at
                // the first pixel clearly unlike the background, as one is enough to prove that
                // text was drawn.
                for (double x = 12; x < 80 && !titleDrawn; x += 0.5)
                    titleDrawn = !drawingtest::Near(drawingtest::PixelAt(picture, x, 16), middle, 30);
                EXPECT_TRUE(titleDrawn);
                window->orderOut(nullptr);
            }
        }
    }
}

// -- The column view's group rows.

} // namespace groupheadertest

// A table of 60 rows whose rows 0 and 20 are group rows in RV_TColumnGroupHeaderRowView. With
// `fullWidth` a group row has one full-width group header cell; without, it shows one group
// header cell per column.
class GroupRowTableSource : public QOObject, public QOTableViewDataSource, public QOTableViewDelegate {
    QO_CLASS(GroupRowTableSource, QOObject)
public:
    // Chooses between the two kinds of group row; it is to be set before the table asks for views.
    bool fullWidth = true;
    // Holds every group cell handed out, so the plain pointers returned to the table and kept by
    // the test stay valid as long as the source.
    std::vector<TQORef<RV_TColumnGroupHeaderCellView>> made;
    QOInteger numberOfRowsInTableView(QOTableView*) override { return 60; }
    QOObject* tableView_objectValueForTableColumn_row(QOTableView*, QOTableColumn*, QOInteger row) override {
        return QOString::stringWithUTF8String(("row " + std::to_string(row)).c_str());
    }
    // Other methods of this class call this with a null table, so it must decide by the row alone.
    bool tableView_isGroupRow(QOTableView*, QOInteger row) override { return row == 0 || row == 20; }
    double tableView_heightOfRow(QOTableView*, QOInteger row) override {
        // Group rows are 24 high and the others 17, which makes the table at least 2 × 24 + 58 ×
        // 17 = 1034 points high and leaves plenty to scroll.
        return tableView_isGroupRow(nullptr, row) ? 24 : 17;
    }
    QOTableRowView* tableView_rowViewForRow(QOTableView*, QOInteger row) override {
        // Null leaves ordinary rows to the table's own row view.
        if (!tableView_isGroupRow(nullptr, row)) return nullptr;
        return static_cast<QOTableRowView*>(
            (new RV_TColumnGroupHeaderRowView)->initWithFrame(QOZeroRect)->autorelease());
    }
    QOView* tableView_viewForTableColumn_row(QOTableView*, QOTableColumn* column, QOInteger row) override {
        // Ordinary rows get a plain cell for each column; only group rows go on to the header
        // cells below.
        if (column && tableView_isGroupRow(nullptr, row) == false) {
            auto* cell =
                static_cast<QOTableCellView*>((new QOTableCellView)->initWithFrame({{0, 0}, {100, 17}}));
            return static_cast<QOView*>(cell->autorelease());
        }
        // A null column is the table asking for a cell across the full width. Answering null makes
        // it ask again column by column, which gives the two-column case its two cells.
        if (!column && !fullWidth) return nullptr;
        TQORef<RV_TGroupTitleTextField> field = AdoptQORef(static_cast<RV_TGroupTitleTextField*>(
            (new RV_TGroupTitleTextField)->initWithFrame({{0, 0}, {100, 24}})));
        made.push_back(AdoptQORef((new RV_TColumnGroupHeaderCellView)
                                      ->initWithFrame_withGroupTextField({{0, 0}, {100, 24}}, field.get())));
        // The pointer is borrowed from `made`, which owns the cell.
        return made.back().get();
    }

protected:
    ~GroupRowTableSource() override = default;
};

// The table finds the optional methods of its data source and delegate by selector, so each one
// used here has to be listed with its name.
QO_DEFINE_CLASS(GroupRowTableSource, QOObject)
QO_ADOPTS(QOTableViewDataSource)
QO_ADOPTS(QOTableViewDelegate)
QO_METHOD(numberOfRowsInTableView, "numberOfRowsInTableView:")
QO_METHOD(tableView_objectValueForTableColumn_row, "tableView:objectValueForTableColumn:row:")
QO_METHOD(tableView_viewForTableColumn_row, "tableView:viewForTableColumn:row:")
QO_METHOD(tableView_isGroupRow, "tableView:isGroupRow:")
QO_METHOD(tableView_heightOfRow, "tableView:heightOfRow:")
QO_METHOD(tableView_rowViewForRow, "tableView:rowViewForRow:")
QO_END_CLASS

namespace groupheadertest {

TEST_F(GroupHeader, AGroupRowStartsAsAGroupRowWithoutSelectionHighlight) {
    QOAutoreleasePool pool;
    auto row = AdoptQORef(static_cast<RV_TColumnGroupHeaderRowView*>(
        (new RV_TColumnGroupHeaderRowView)->initWithFrame({{0, 0}, {200, 24}})));
    EXPECT_EQ(row->groupRowStyle(), 1);
    EXPECT_EQ(row->selectionHighlightStyle(), QOTableViewSelectionHighlightStyleNone);
    // The row draws by updating its layer.
    EXPECT_TRUE(row->wantsUpdateLayer());
}

// Scrolled past its place, the first group row floats: with one column (its full-width cell) it
// tells the cell, with two it leaves the cells alone; scrolled back, the cell hears it no longer
// floats. A group row is never a drop target.
TEST_F(GroupHeader, AOneColumnGroupRowTellsItsCellWhenItFloatsATwoColumnOneLeavesItsCells) {
    // The two cases differ in the number of columns and, with it, in whether the group row has one
    // full-width cell.
    for (bool oneColumn : {true, false}) {
        SCOPED_TRACE(oneColumn ? "one column" : "two columns");
        QOAutoreleasePool pool;
        auto window = toolkittest::MakeWindow({{100, 100}, {300, 224}});
        auto scroll = toolkittest::Adopt((new QOScrollView)->initWithFrame({{0, 0}, {200, 224}}));
        window->contentView()->addSubview(scroll.get());
        auto table = toolkittest::Adopt((new QOTableView)->initWithFrame({{0, 0}, {200, 100}}));
        for (int c = 0; c < (oneColumn ? 1 : 2); ++c) {
            auto column = toolkittest::Adopt(
                (new QOTableColumn)
                    ->initWithIdentifier(QOString::stringWithUTF8String(("c" + std::to_string(c)).c_str())));
            column->setWidth(100);
            table->addTableColumn(column.get());
        }
        // Group rows stay at the top while scrolling only when the table is told to float them.
        table->setFloatsGroupRows(true);
        auto source = AdoptQORef(static_cast<GroupRowTableSource*>((new GroupRowTableSource)->init()));
        // Set before the data source and delegate are attached, so the first views made are
        // already of the right kind.
        source->fullWidth = oneColumn;
        scroll->setDocumentView(table.get());
        table->setDataSource(source.get());
        table->setDelegate(source.get());
        window->makeKeyAndOrderFront(nullptr);
        // Row views are made and their floating state changes during tiling and display, so every
        // check comes after this: pending work first, then tiling, then drawing.
        auto settle = [&] {
            rovantest::DrainMainRunLoop();
            table->_tileIfNeeded();
            window->displayIfNeeded();
        };
        auto scrollTo = [&](double y) {
            scroll->contentView()->scrollToPoint({0, y});
            // Moving the clip view does not tell the scroll view by itself; this brings it in line
            // with the new position.
            scroll->reflectScrolledClipView(scroll->contentView());
            settle();
        };
        settle();
        // With `false` no row is created for the question, so this must find the view that the
        // table itself has made while settling.
        auto* row = qo_cast<RV_TColumnGroupHeaderRowView>(table->rowViewAtRow_makeIfNecessary(0, false));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->groupRowStyle(), 1);
        ASSERT_EQ(row->numberOfColumns(), oneColumn ? 1 : 2);
        // Collected once and checked again after each scroll, to show that these same cells are
        // told of the change.
        std::vector<RV_TColumnGroupHeaderCellView*> cells;
        for (QOInteger c = 0; c < row->numberOfColumns(); ++c)
            if (auto* cell = qo_cast<RV_TColumnGroupHeaderCellView>(row->viewAtColumn(c)))
                cells.push_back(cell);
        ASSERT_EQ(cells.size(), oneColumn ? 1u : 2u);

        // At 100 the first row, 24 high, is past its place. The next group row starts no higher
        // than 24 + 19 × 17 = 347, below the visible 224 points, so it cannot push the first one
        // away.
        scrollTo(100);
        ASSERT_TRUE(row->isFloating());
        // True for the single full-width cell, false for both cells of the two-column row,
        // although the row itself floats in either case.
        for (auto* cell : cells)
            EXPECT_EQ(cell->isInFloatingHeader(), oneColumn);
        // The floating row paints no background of its own.
        EXPECT_TRUE(row->backgroundColor()->isEqual(QOColor::clearColor()));
        scrollTo(0);
        EXPECT_FALSE(row->isFloating());
        for (auto* cell : cells)
            EXPECT_FALSE(cell->isInFloatingHeader());

        // The setter is called as a drag would call it, and the row must not take the value.
        row->setTargetForDropOperation(true);
        EXPECT_FALSE(row->isTargetForDropOperation());
        window->orderOut(nullptr);
    }
}

// In a grouped collection browser of a real folder, the headers come from the interface file the
// collection view is given; the one the view pins while its group's items scroll under it floats
// on its banner, and stops floating when scrolled back.
TEST(GroupHeaderInCollection, ThePinnedHeaderFloatsOnItsBannerAndStopsWhenScrolledBack) {
    nodetest::CustomNodeReleases releases;
    // Starts from a fresh application, so nothing left by another test takes part; the same call
    // at the end does this for the next one.
    toolkittest::ResetApplication();
    QOAutoreleasePool pool;
    rovantest::TempDir dir;
    const std::filesystem::path root = std::filesystem::canonical(dir.path());
    for (int i = 0; i < 200; ++i) {
        char name[32];
        // Half of the files are text and half are images, so grouping by kind gives sections of
        // many items, tall enough to scroll under a pinned header.
        std::snprintf(name, sizeof name, "file %03d.%s", i, i < 100 ? "txt" : "png");
        dir.file(std::string("shown/") + name, "x");
    }
    const TRENode folder = nodetest::NodeAt(root / "shown");
    ASSERT_TRUE(folder);
    {
        // The host has a block of its own, so that it is closed and destroyed before the run loop
        // is drained below.
        collectiontest::CollectionHost host(folder, {.groupBy = 'kind'});
        auto* layout = qo_cast<QOCollectionViewFlowLayout>(host.view()->collectionViewLayout());
        ASSERT_TRUE(layout);
        // The height is what counts for a layout that scrolls vertically; the header's width
        // follows the view.
        layout->setHeaderReferenceSize(QOSize{0, 32});
        // Pinning is what makes a header float: without it the header would scroll away with its
        // items.
        layout->setSectionHeadersPinToVisibleBounds(true);
        // Registered under the identifier of the fixture's own header, so that a request for that
        // identifier yields the interface file's view. This has to happen before the folder is
        // opened and the first headers are made.
        host.view()->registerNib_forSupplementaryViewOfKind_withIdentifier(
            RV_TIconCollectionGroupHeaderView::nibName(), QOCollectionElementKindSectionHeader,
            collectiontest::FixtureHeaderView::identifier());
        ASSERT_TRUE(host.OpenAndWait());
        // Opening fills the view over time, so the test waits until all 200 items are there.
        ASSERT_TRUE(
            collectiontest::CollectionHost::SpinUntil([&] { return host.view()->numberOfItems() == 200; }));
        host.view()->reloadData();
        host.Realise();
        // Looks the header up afresh each time; the result is null if the section shows none or if
        // its view is of another class.
        auto headerOf = [&](QOInteger section) {
            return qo_cast<RV_TIconCollectionGroupHeaderView>(
                host.view()->supplementaryViewForElementKind_atIndexPath(
                    QOCollectionElementKindSectionHeader,
                    QOIndexPath::indexPathForItem_inSection(0, section)));
        };
        RV_TIconCollectionGroupHeaderView* first = headerOf(0);
        ASSERT_NE(first, nullptr) << "the header is the interface file's";
        EXPECT_FALSE(first->isFloating());
        EXPECT_EQ(first->blurBackgroundView(), nullptr);

        QOScrollView* scroll = host.view()->enclosingScrollView();
        ASSERT_TRUE(scroll);
        // The same three steps for every scroll: move, tell the scroll view, then let the host lay
        // out and display, after which the header's state can be read.
        auto scrollTo = [&](double y) {
            scroll->contentView()->scrollToPoint(QOPoint{0, y});
            scroll->reflectScrolledClipView(scroll->contentView());
            host.Realise();
        };
        // At 100 the first header, 32 high and placed at the top, would be out of sight, while the
        // items of its section still fill the view. So it is pinned.
        scrollTo(100);
        // Asked for again and not reused, because the collection view may show another view for
        // the section after a scroll.
        first = headerOf(0);
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->isFloating());
        EXPECT_NE(qo_cast<QOBannerView>(first->blurBackgroundView()), nullptr);
        EXPECT_TRUE(first->topHorizontalLineView()->isHidden());

        scrollTo(0);
        first = headerOf(0);
        ASSERT_NE(first, nullptr);
        EXPECT_FALSE(first->isFloating());
        // Scrolled back, the banner is gone altogether and not just hidden.
        EXPECT_EQ(first->blurBackgroundView(), nullptr);
        EXPECT_FALSE(first->topHorizontalLineView()->isHidden());
        host.Close();
    }
    // Lets work that is still queued after closing run now, before the application is reset.
    rovantest::DrainMainRunLoop();
    toolkittest::ResetApplication();
}

} // namespace groupheadertest
