/*
 * Exercises table cells that draw an icon beside text, and image-only button cells that pick their
 * picture by state. Geometry tests compare the icon cell with a plain margined cell given the
 * remaining room, so the text rule itself is not restated. Drawing tests render into an in-memory
 * bitmap and count or sum pixels. Click and roll-over tests need real windows, because the answers
 * depend on a view's coordinates or on which window is key. Two small subclasses stand in for a
 * table's spacing and for recognisable button images.
 */
#include "Shared/Tavin/RV_IActionButtonCell.h"
#include "Shared/Tavin/RV_TIconAndTextCell.h"

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/IconRef.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOButton.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOTableView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TView.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/Shared/Tavin/RVControlsTestSupport.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace {

using rvtabletest::MakeWindow;
using rvtabletest::Str;

// A view that answers an intercell spacing by key, as a table does.
class RVSpacedView : public RV_TView {
    QO_CLASS(RVSpacedView, RV_TView)
public:
    // Width 0 and height 6, so a row's hit area should grow by 3 points above and 3 below. The
    // click test's expected frame is worked out from this default and must change with it.
    QOSize spacing{0, 6};
    QOSize intercellSpacing() const { return spacing; }
};

// An action button cell whose six images are told apart by identity.
class RVSixImagesCell : public RV_IActionButtonCell {
    QO_CLASS(RVSixImagesCell, RV_IActionButtonCell)
public:
    // Built once, on first use, and shared by each instance. Identity comparison depends on that:
    // a set made per cell would not be found again through another cell. The drawing handler
    // paints nothing, since the pixels of these images do not matter.
    static std::array<TQORef<QOImage>, 6>& Images() {
        static std::array<TQORef<QOImage>, 6> images = [] {
            std::array<TQORef<QOImage>, 6> made;
            for (auto& image : made)
                image = QOImage::imageWithSize_flipped_drawingHandler({12, 12}, false,
                                                                      [](QORect) { return true; });
            return made;
        }();
        return images;
    }
    // States outside 0 to 5 give null instead of reading past the array.
    QOImage* imageForActionButtonState(int state) override {
        return state >= 0 && state < 6 ? Images()[state].get() : nullptr;
    }
    // Compares pointers, so null, or a copy of one of the images, gives -1. A failed expectation
    // then shows the wrong state as a number and not as an address.
    int StateOf(QOImage* image) const {
        for (int i = 0; i < 6; ++i)
            if (Images()[i].get() == image) return i;
        return -1;
    }
};

} // namespace

// The property entry publishes the getter under the key "intercellSpacing", the same key the click
// test reads from a real table. These definitions stand at global scope, which is why the unnamed
// namespace is closed before them and opened again after.
QO_DEFINE_CLASS(RVSpacedView, RV_TView)
QO_READONLY_PROPERTY("intercellSpacing", intercellSpacing)
QO_END_CLASS

QO_DEFINE_CLASS(RVSixImagesCell, RV_IActionButtonCell)
QO_END_CLASS

namespace {

// The init method's result is cast back to the concrete class, and the returned reference takes
// over ownership of the new object. Each call makes a separate cell, so a test can change margins
// or state without touching another's.
TQORef<RV_TIconAndTextCell> MakeCell(const char* text = "Documents") {
    return AdoptQORef(static_cast<RV_TIconAndTextCell*>((new RV_TIconAndTextCell)->initTextCell(Str(text))));
}

// The local holder owns the copied icon reference until the function returns; the caller keeps the
// icon through the returned TIconRef.
TIconRef FolderIcon() {
    TAutoRef<IconRef> icon(IconRefCopyForCodes(kIconRefSystemDomain, kIconRefSystemCreator, 'fldr'));
    return TIconRef(icon.get());
}

// A transparent bitmap of points at scale 1, current for the scope of `draw`.
struct Bitmap {
    TAutoRef<GXContextRef> context;
    int width, height;
    // No buffer is supplied and the row length is passed as 0, so both are the context's to
    // choose. The readers below therefore ask for the bytes per row and never assume width * 4.
    Bitmap(int w, int h)
        : context(GXBitmapContextCreate(nullptr, w, h, 8, 0, nullptr, kGXBitmapInfoNative)), width(w),
          height(h) {}
    // The context is current just while the callable runs; the scope object ends on return. With
    // `flipped` true, y grows downwards, so a cell's rectangle has the same coordinates as the
    // rows AlphaAt reads.
    template <class F> void Draw(bool flipped, F&& draw) {
        QOCurrentContextScope scope(context.get(), flipped);
        draw();
    }
    // Pixels are 4 bytes with alpha last: x = 10 reads byte 43 of its row. The point must lie
    // inside the bitmap, as nothing checks it.
    uint8_t AlphaAt(int x, int y) const { // y from the top row
        const auto* data = static_cast<const uint8_t*>(GXBitmapContextGetData(context.get()));
        return data[y * GXBitmapContextGetBytesPerRow(context.get()) + x * 4 + 3];
    }
    // Adds the three components, 0 to 765, so the result does not depend on their order.
    int ColourSumAt(int x, int y) const {
        const auto* data = static_cast<const uint8_t*>(GXBitmapContextGetData(context.get()));
        const uint8_t* p = data + y * GXBitmapContextGetBytesPerRow(context.get()) + x * 4;
        return p[0] + p[1] + p[2];
    }
    // Counts over the full height in the columns from x0 up to but not including x1; an empty
    // range gives 0.
    int OpaqueIn(int x0, int x1) const {
        int count = 0;
        for (int y = 0; y < height; ++y)
            for (int x = x0; x < x1; ++x)
                count += AlphaAt(x, y) != 0;
        return count;
    }
};

using RVIconAndTextCellTest = rvtabletest::ControlsTest;

} // namespace

TEST_F(RVIconAndTextCellTest, IconAndTextRectanglesInBothDirections) {
    const QORect bounds{{0, 0}, {200, 20}};
    // The 16-point icon is centred in 20 points of height, so y is (20 - 16) / 2 = 2. Right to
    // left it ends at the right margin: 200 - 10 - 16 = 174. The third case shows that a right
    // margin does not move a left-to-right icon.
    struct Case {
        const char* name;
        QOUserInterfaceLayoutDirection direction;
        double left, right;
        QORect icon;
    } cases[] = {
        {"left to right", QOUserInterfaceLayoutDirectionLeftToRight, 10, 0, {{10, 2}, {16, 16}}},
        {"right to left", QOUserInterfaceLayoutDirectionRightToLeft, 0, 10, {{174, 2}, {16, 16}}},
        {"both margins", QOUserInterfaceLayoutDirectionLeftToRight, 10, 10, {{10, 2}, {16, 16}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cell = MakeCell();
        cell->setUserInterfaceLayoutDirection(c.direction);
        cell->setLeftMargin(c.left);
        cell->setRightMargin(c.right);
        EXPECT_EQ(cell->imageRectForBounds(bounds), c.icon);
        // The text takes what the icon and its spacing leave, through the margined cell's rule.
        auto plain = AdoptQORef(
            static_cast<RV_TMarginedTextCell*>((new RV_TMarginedTextCell)->initTextCell(Str("Documents"))));
        // The margins name physical sides, so the plain cell needs no layout direction to serve as
        // the reference for both.
        plain->setLeftMargin(c.left);
        plain->setRightMargin(c.right);
        const bool rtl = c.direction == QOUserInterfaceLayoutDirectionRightToLeft;
        // Icon and spacing take 16 + 4 = 20 points off the icon's side. Left to right the rest
        // starts at 20, and the margin of 10 moves the text to 30, which is the icon's end at 26
        // plus 4. Right to left the rest ends at 180 and the text at 170, 4 short of 174.
        const QORect rest{{rtl ? 0.0 : 20.0, 0}, {180, 20}};
        const QORect title = cell->titleRectForBounds(bounds);
        EXPECT_EQ(title, plain->titleRectForBounds(rest));
        if (rtl) {
            EXPECT_LE(QORectGetMaxX(title), c.icon.origin.x - 4);
        }
        else
            EXPECT_GE(title.origin.x, QORectGetMaxX(c.icon) + 4);
        // Without the icon: no icon rectangle, and the margined cell's own title rectangle.
        cell->setShowIcon(false);
        EXPECT_EQ(cell->imageRectForBounds(bounds), QORect{});
        EXPECT_EQ(cell->titleRectForBounds(bounds), plain->titleRectForBounds(bounds));
    }
    // At creation the leading margin is 10; rooms smaller than the icon size shrink it.
    auto cell = MakeCell();
    EXPECT_EQ(cell->leftMargin(), 10);
    EXPECT_EQ(cell->rightMargin(), 0);
    cell->setCenterVertically(false);
    // The margin leaves 22 - 10 = 12 points of width and the frame 10 of height, so the icon
    // becomes 12 by 10 at x = 15. In the next check the 8-point width is less than the margin and
    // the rectangle is empty.
    EXPECT_EQ(cell->imageRectForBounds({{5, 5}, {22, 10}}), (QORect{{15, 5}, {12, 10}}));
    EXPECT_EQ(cell->imageRectForBounds({{5, 5}, {8, 10}}), QORect{});
}

TEST_F(RVIconAndTextCellTest, TheCellSizeMakesRoomForTheIconWithinTheBounds) {
    auto cell = MakeCell();
    // Must be larger than both measured sizes; otherwise limiting to the bounds would hide the 20
    // points of difference.
    const QORect wide{{0, 0}, {500, 40}};
    const QOSize withIcon = cell->cellSizeForBounds(wide);
    cell->setShowIcon(false);
    const QOSize without = cell->cellSizeForBounds(wide);
    EXPECT_EQ(withIcon.width, without.width + 16 + 4);
    cell->setShowIcon(true);
    // Both dimensions are smaller than the content needs, so the answer is the bounds' own size.
    EXPECT_EQ(cell->cellSizeForBounds({{0, 0}, {30, 5}}), (QOSize{30, 5}));
}

TEST_F(RVIconAndTextCellTest, AFrameNarrowerThanTheMarginsDrawsNothingAndAWideOneDrawsIconThenText) {
    TIconRef icon = FolderIcon();
    ASSERT_TRUE(icon);
    auto cell = MakeCell();
    cell->setIcon(icon);
    cell->setLeftMargin(10);
    cell->setRightMargin(10);
    // The two margins need 20 points and the frame has 19. The bitmap is wider than the frame, so
    // ink spilling out of it would be counted too.
    Bitmap narrow(40, 20);
    narrow.Draw(true, [&] { cell->drawInteriorWithFrame_inView({{0, 0}, {19, 20}}, nullptr); });
    EXPECT_EQ(narrow.OpaqueIn(0, 40), 0);

    // Left to right the icon sits after the left margin, right to left before the right one.
    for (bool rtl : {false, true}) {
        SCOPED_TRACE(rtl);
        cell->setUserInterfaceLayoutDirection(rtl ? QOUserInterfaceLayoutDirectionRightToLeft
                                                  : QOUserInterfaceLayoutDirectionLeftToRight);
        // Without text the icon is the sole source of ink, so the columns on either side of it can
        // be required to be blank. The cell stays textless for the ink comparison further down.
        cell->setObjectValue(QOString::emptyString());
        Bitmap wide(200, 20);
        wide.Draw(true, [&] { cell->drawInteriorWithFrame_inView({{0, 0}, {200, 20}}, nullptr); });
        const QORect rect = cell->imageRectForBounds({{0, 0}, {200, 20}});
        EXPECT_GT(wide.OpaqueIn(int(rect.origin.x), int(QORectGetMaxX(rect))), 0);
        EXPECT_EQ(wide.OpaqueIn(0, int(rect.origin.x)), 0);
        EXPECT_EQ(wide.OpaqueIn(int(QORectGetMaxX(rect)), 200), 0);
    }

    // A disabled cell that greys its text draws the icon's disabled look (lighter, the same shape);
    // one that keeps its text colour draws the icon itself.
    cell->setUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
    // The extremes start inverted, beyond a 40 by 20 bitmap, so the first covered pixel replaces
    // them all and a blank drawing is recognisable by min > max.
    struct Ink {
        int covered = 0;    // pixels with any alpha
        long lightness = 0; // the sum of their colour components
        int minX = 99, maxX = -1, minY = 99, maxY = -1;
    };
    // Draws the cell as it is at the time of the call, into a new transparent bitmap, so
    // successive measurements do not add up. The 40-point frame less margins of 10 and 10 still
    // leaves room for the full icon.
    auto inkOf = [&] {
        Bitmap bitmap(40, 20);
        bitmap.Draw(true, [&] { cell->drawInteriorWithFrame_inView({{0, 0}, {40, 20}}, nullptr); });
        Ink ink;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
                if (bitmap.AlphaAt(x, y)) {
                    ink.minX = std::min(ink.minX, x);
                    ink.maxX = std::max(ink.maxX, x);
                    ink.minY = std::min(ink.minY, y);
                    ink.maxY = std::max(ink.maxY, y);
                    ++ink.covered;
                    ink.lightness += bitmap.ColourSumAt(x, y);
                }
        return ink;
    };
    const Ink enabled = inkOf();
    ASSERT_GT(enabled.covered, 0);
    cell->setEnabled(false);
    ASSERT_TRUE(cell->drawGrayTextWhenDisabled());
    const Ink disabled = inkOf();
    // Both inside the icon rectangle (10, 2, 16, 16); the disabled one lighter pixel for pixel.
    for (const Ink& ink : {enabled, disabled}) {
        EXPECT_GT(ink.covered, 100);
        EXPECT_GE(ink.minX, 10);
        // The last column inside the rectangle is 10 + 16 - 1 = 25, and the last row below is 2 +
        // 16 - 1 = 17.
        EXPECT_LE(ink.maxX, 25);
        EXPECT_GE(ink.minY, 2);
        EXPECT_LE(ink.maxY, 17);
    }
    // Averages per covered pixel, so a small difference in coverage does not count as lightness.
    // The margin of 30 is on the 0 to 765 scale.
    EXPECT_GT(disabled.lightness / disabled.covered, enabled.lightness / enabled.covered + 30);
    cell->setDrawGrayTextWhenDisabled(false);
    // The same icon in the same place must give exactly the same sum, hence equality here instead
    // of a margin.
    EXPECT_EQ(inkOf().lightness, enabled.lightness);
}

TEST_F(RVIconAndTextCellTest, ClicksOnTheIconAndTheGapAfterItHitTheContent) {
    auto window = MakeWindow({{100, 100}, {400, 200}});
    // With a left margin of 10 the icon spans 10 to 26 and the gap ends at 26 + 4 + 3 = 33, so 32
    // hits and 34 misses. Mirrored, the icon spans 174 to 190 and the gap reaches down to 167, so
    // 168 hits and 165 misses.
    struct Case {
        const char* name;
        bool rtl;
        bool spaced;
        double x;     // in the cell's frame
        bool content; // inside the icon and the gap after it
    } cases[] = {
        {"on the icon", false, false, 18, true},
        {"in the 4 + 3 points after it", false, false, 32, true},
        {"just past them", false, false, 34, false},
        {"before the icon, inside the margin", false, false, 5, false},
        {"right to left, on the icon", true, false, 182, true},
        {"right to left, 7 points before it", true, false, 168, true},
        {"right to left, further in", true, false, 165, false},
        {"in a table, on the icon", false, true, 18, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cell = MakeCell("");
        cell->setUserInterfaceLayoutDirection(c.rtl ? QOUserInterfaceLayoutDirectionRightToLeft
                                                    : QOUserInterfaceLayoutDirectionLeftToRight);
        cell->setLeftMargin(c.rtl ? 0 : 10);
        cell->setRightMargin(c.rtl ? 10 : 0);
        // Both branches must have one type, so the spaced view is converted to the base reference.
        auto view = c.spaced ? TQORef<RV_TView>(rvtabletest::MakeView<RVSpacedView>({{0, 0}, {200, 100}}))
                             : rvtabletest::MakeView<RV_TView>({{0, 0}, {200, 100}});
        view->setIsFlipped(true);
        window->contentView()->addSubview(view);
        const QORect frame{{0, 20}, {200, 20}};
        // 18 lies above the row's top at 20 but below 17, where the grown frame starts. It can hit
        // just because the spacing is counted in.
        const double y = c.spaced ? 18 : 30; // in a table, inside the spacing above the row
        QOEvent* click = rvtabletest::MouseDownIn(view, {c.x, y});
        const QOCellHitResult hit = cell->hitTestForEvent_inRect_ofView(click, frame, view);
        // What the base answers over the same (grown) frame decides unless it found nothing.
        QORect grown = frame;
        // Half of the 6-point spacing goes on each side: 20 - 3 = 17 for the top and 20 + 6 = 26
        // for the height.
        if (c.spaced) grown = {{0, 17}, {200, 26}};
        // The qualified call skips the icon cell's override and gets the inherited answer for the
        // same click.
        const QOCellHitResult base =
            cell->RV_TMarginedTextCell::hitTestForEvent_inRect_ofView(click, grown, view);
        // The trackable bit alone still counts as having found nothing, so it is masked off before
        // the comparison. Any other bit from the base must come through unchanged.
        if (c.content && (base & ~QOUInteger(QOCellHitTrackableArea)) == 0) {
            EXPECT_EQ(hit, QOCellHitContentArea);
        } else {
            EXPECT_EQ(hit, base);
        }
        // On the icon the base must not report content by itself; if it did, these cases would
        // pass without the icon cell adding anything.
        if (c.x == 18 || c.x == 182) {
            EXPECT_EQ(base & QOCellHitContentArea, 0u);
        }
        view->removeFromSuperview();
    }
    // A table answers its spacing by the same key.
    auto table = rvtabletest::MakeView<QOTableView>({{0, 0}, {200, 100}});
    table->setIntercellSpacing({3, 8});
    auto* spacing = qo_cast<QOValue>(table->valueForKey(QOSTR("intercellSpacing")));
    ASSERT_TRUE(spacing);
    EXPECT_EQ(spacing->sizeValue(), (QOSize{3, 8}));
}

TEST_F(RVIconAndTextCellTest, CopiesShareTheIconAndTheRowsSelectionShowsThrough) {
    TIconRef icon = FolderIcon();
    auto cell = MakeCell();
    cell->setIcon(icon);
    // Size and spacing differ from the 16 and 4 the other tests rely on, so a copy that fell back
    // to those would be noticed.
    cell->setIconSize({32, 32});
    cell->setIconToTextSpacing(6);
    TAutoRef<RV_TIconAndTextCell*> copy(static_cast<RV_TIconAndTextCell*>(cell->copy()));
    EXPECT_TRUE(copy->icon() == icon);
    EXPECT_EQ(copy->iconSize(), (QOSize{32, 32}));
    EXPECT_EQ(copy->iconToTextSpacing(), 6);
    // Clearing the original's icon must leave the copy's in place: the two share the icon, not the
    // reference to it.
    cell->setIcon(TIconRef());
    EXPECT_TRUE(copy->icon() == icon);
    EXPECT_EQ(cell->highlightColorWithFrame_inView({{0, 0}, {10, 10}}, nullptr), nullptr);
}

TEST_F(RVIconAndTextCellTest, ActionButtonImagesFollowSelectionRollOverAndKeyWindow) {
    // The states form two groups of three, 0 to 2 for an unselected row and 3 to 5 for a selected
    // one, each in the order away, over, pressed. Outside the key window the over image equals the
    // away image, while the pressed one does not change.
    struct Case {
        bool selectedRow;
        bool keyWindow;
        int away, over; // image states shown
        int pressed;    // the alternate image's state
    } cases[] = {
        {false, true, 0, 1, 2},
        {false, false, 0, 0, 2},
        {true, true, 3, 4, 5},
        {true, false, 3, 3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.selectedRow) + " key " + std::to_string(c.keyWindow));
        auto window = MakeWindow({{100, 100}, {300, 200}});
        auto other = MakeWindow({{500, 100}, {300, 200}});
        auto button = rvtabletest::MakeView<QOButton>({{10, 10}, {20, 20}});
        auto cell = AdoptQORef(static_cast<RVSixImagesCell*>((new RVSixImagesCell)->init()));
        button->setCell(cell);
        window->contentView()->addSubview(button);
        window->makeKeyAndOrderFront(nullptr);
        // Comes after the first window was made key, so that key status moves away from the window
        // holding the button.
        if (!c.keyWindow) other->makeKeyAndOrderFront(nullptr);
        EXPECT_FALSE(cell->isOpaque());
        EXPECT_FALSE(cell->isBordered());
        EXPECT_EQ(cell->title()->length(), 0u);
        if (c.selectedRow) cell->setBackgroundStyle(QOBackgroundStyleEmphasized);
        EXPECT_EQ(cell->isSelected(), c.selectedRow);
        EXPECT_EQ(cell->StateOf(cell->image()), c.away);
        EXPECT_EQ(cell->StateOf(cell->alternateImage()), c.pressed);
        cell->mouseEntered(nullptr);
        EXPECT_EQ(cell->StateOf(cell->image()), c.over);
        // Checks the flag as well as the image: in a window that is not key the roll-over is not
        // entered at all.
        EXPECT_EQ(cell->inRollOverState(), c.keyWindow);
        cell->mouseExited(nullptr);
        EXPECT_EQ(cell->StateOf(cell->image()), c.away);
        EXPECT_FALSE(cell->inRollOverState());
        // Both windows leave the screen so the next case starts with its own pair.
        window->orderOut(nullptr);
        other->orderOut(nullptr);
    }
    // Highlighting selects too; a disabled cell never rolls over.
    auto window = MakeWindow({{100, 100}, {300, 200}});
    auto button = rvtabletest::MakeView<QOButton>({{10, 10}, {20, 20}});
    auto cell = AdoptQORef(static_cast<RVSixImagesCell*>((new RVSixImagesCell)->init()));
    button->setCell(cell);
    window->contentView()->addSubview(button);
    window->makeKeyAndOrderFront(nullptr);
    // The background style was not touched on this cell, so state 3 comes from highlighting alone.
    // It is switched off again below, which makes 0 the expected state for the disabled check.
    cell->setHighlighted(true);
    EXPECT_EQ(cell->StateOf(cell->image()), 3);
    cell->setHighlighted(false);
    cell->setEnabled(false);
    cell->mouseEntered(nullptr);
    EXPECT_EQ(cell->StateOf(cell->image()), 0);
}

TEST_F(RVIconAndTextCellTest, EjectImagesAreTintedByStateAndUntintedFromSixOn) {
    auto cell = AdoptQORef(static_cast<RV_TEjectButtonCell*>((new RV_TEjectButtonCell)->init()));
    EXPECT_EQ(cell->buttonType(), QOButtonTypeMomentaryChange);
    EXPECT_EQ(cell->imagePosition(), QOImageOnly);
    EXPECT_FALSE(cell->isBordered());
    EXPECT_FALSE(cell->acceptsFirstMouse());
    // The tints repeat after three states, so selection does not alter them: 0 and 3 match, as do
    // 1 and 4, and 2 and 5. From 6 on the image must carry no tint at all.
    struct Case {
        int state;
        QOColor* tint;
    } cases[] = {
        {0, QOColor::tertiaryLabelColor()},
        {1, QOColor::secondaryLabelColor()},
        {2, QOColor::labelColor()},
        {3, QOColor::tertiaryLabelColor()},
        {4, QOColor::secondaryLabelColor()},
        {5, QOColor::labelColor()},
        {6, nullptr},
        {7, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        QOImage* image = cell->imageForActionButtonState(c.state);
        ASSERT_TRUE(image);
        EXPECT_TRUE(image->isSymbolImage());
        if (c.tint) {
            ASSERT_TRUE(image->tintColor());
            EXPECT_TRUE(image->tintColor()->isEqual(c.tint));
        } else {
            EXPECT_EQ(image->tintColor(), nullptr);
        }
    }
    // The cell shows the away image and uses the pressed one as its alternate.
    ASSERT_TRUE(cell->image());
    // A new cell is unselected and not rolled over, so the tints expected are those of states 0
    // and 2 in the table above.
    EXPECT_TRUE(cell->image()->tintColor()->isEqual(QOColor::tertiaryLabelColor()));
    EXPECT_TRUE(cell->alternateImage()->tintColor()->isEqual(QOColor::labelColor()));
}
