// The list's plain and size cells and the text field they share: the field's look, the size
// cell's texts (sizes, the folder's -1, zero bytes, a transfer in progress) and their trailing
// alignment in both directions, and the two layout functions the richer cells pin views with,
// solved by the toolkit's constraint engine.
#include "Browser/ListView/RV_TListBaseCellView.h"
#include "Cloud/NimbraStatusTexts.h"
#include "ItemInfo/RV_TFileSizeFormatter.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOLayoutDirection.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The layout checks are sums on these two: a frame centred in the cell has its middle at 24 / 2 =
// 12, and a text field with both insets free is at most 200 - 14 = 186 wide.
constexpr double kCellWidth = 200;
constexpr double kCellHeight = 24;

// The direction is one setting for the whole application, so the destructor puts it back even when
// a failed ASSERT leaves the test early. It restores left to right, not the value it found, so
// these scopes are not meant to be nested.
class ScopedDirection {
public:
    explicit ScopedDirection(bool rightToLeft) {
        QOSetApplicationUserInterfaceLayoutDirection(rightToLeft ? QOUserInterfaceLayoutDirectionRightToLeft
                                                                 : QOUserInterfaceLayoutDirectionLeftToRight);
    }
    ~ScopedDirection() {
        QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
    }
};

// A null string gives "(null)", so a comparison with "" fails for a missing string and passes only
// for an empty one.
std::string Str(QOString* s) {
    return s ? std::string(TString(s).c_str()) : std::string("(null)");
}

std::string Str(const TString& s) {
    return std::string(s.c_str());
}

// Wraps what a new-and-init chain returns, so the tests hold a counted reference and need no
// release of their own.
template <class T> TQORef<T> Adopt(T* object) {
    return TQORef<T>(TAutoRef<T*, ObjectRetainReleasePolicy<T*>>(object));
}

// A window whose content view holds one cell of the class, `width` wide.
template <class Cell> class CellInWindow {
public:
    // The font is set before any text arrives. Tests that count title updates rely on this: a
    // later setTitleFont with 13 points is equal to the field's font and must not count.
    explicit CellInWindow(double width = kCellWidth) {
        window = Autorelease(
            (new QOWindow)
                ->initWithContentRect_styleMask_backing_defer(
                    QOMakeRect(100, 100, width, 40), QOWindowStyleMaskTitled, QOBackingStoreBuffered, false));
        // The content view is 40 high and the cell 24, so an origin of 8 leaves 8 points above and
        // below. Its x of 0 and full width make cell and window widths the same number.
        cell = Adopt((new Cell)->initWithFrame(QOMakeRect(0, 8, width, kCellHeight)));
        cell->setTitleFont(QOFont::systemFontOfSize(13));
        window->contentView()->addSubview(cell.get());
        window->layoutIfNeeded();
    }
    ~CellInWindow() { window->close(); }

    // The pool must stay the first member. It exists before the constructor autoreleases the
    // window and, as members are destroyed in reverse, is drained last, after the destructor has
    // closed the window and the cell reference is gone.
    QOAutoreleasePool pool;
    QOWindow* window = nullptr;
    TQORef<Cell> cell;
};

// Only the state and the two byte counts are set. A default-constructed status is the counterpart
// that the tests pass to end the transfer.
TNodeProgressStatus Downloading(int64_t total, int64_t done) {
    TNodeProgressStatus s;
    s.fOperationState = kNodeProgressStateRunning;
    s.fDownloadTotalSize = total;
    s.fDownloadCompletedSize = done;
    return s;
}

// The expected text is taken from the shared formatter itself, so the tests check which text a
// cell chooses and do not depend on how the formatter words or rounds it.
std::string KBText(int64_t size) {
    return Str(RV_TFileSizeAsKBFormatter::sharedFormatter()->stringForObjectValue(
        QONumber::numberWithLongLong(size)));
}

} // namespace

TEST(ListBaseCellView, ACellMadeWithInitHasNoColumnYet) {
    QOAutoreleasePool pool;
    auto base = Adopt((new RV_TListBaseCellView)->init());
    // A multi-character literal has type int, hence the cast to the unsigned type of the property.
    EXPECT_EQ(base->mainProperty(), uint32_t('none'));
    EXPECT_EQ(base->titleTextField(), nullptr);
    // The title setters of a cell without a title do nothing.
    base->setDimmed(true);
    base->setTitleFont(QOFont::systemFontOfSize(13));
    EXPECT_EQ(base->titleFont(), nullptr);
}

TEST(ListTextField, TheTitleFieldOfEveryCellIsAMiddleTruncatingLabel) {
    QOAutoreleasePool pool;
    auto plain = Adopt((new RV_TListCellView)->initWithFrame(QOMakeRect(0, 0, kCellWidth, kCellHeight)));
    auto size = Adopt((new RV_TListSizeCellView)->initWithFrame(QOMakeRect(0, 0, kCellWidth, kCellHeight)));
    // The casts give the braced list a single element type; with two different pointer types the
    // loop would not compile.
    for (RV_TListBaseCellView* cell :
         {static_cast<RV_TListBaseCellView*>(plain.get()), static_cast<RV_TListBaseCellView*>(size.get())}) {
        SCOPED_TRACE(cell->qoClass()->name());
        RV_TListTextField* field = cell->titleTextField();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(cell->textField(), field);
        EXPECT_EQ(field->superview(), cell);
        EXPECT_FALSE(field->isEditable());
        EXPECT_FALSE(field->isBezeled());
        EXPECT_FALSE(field->drawsBackground());
        EXPECT_TRUE(field->usesSingleLineMode());
        EXPECT_TRUE(field->allowsExpansionToolTips());
        EXPECT_FALSE(field->centerVertically());
        EXPECT_EQ(field->lineBreakMode(), kQOLineBreakByTruncatingMiddle);
        EXPECT_EQ(field->baseWritingDirection(), QOWritingDirectionNatural);
        // Strong hugging beside a much weaker resistance: the field takes its text's width while
        // there is room, yet can be squeezed when the cell is too narrow, as the 120-letter title
        // in the sitting test shows.
        EXPECT_EQ(field->contentHuggingPriorityForOrientation(QOLayoutConstraintOrientationHorizontal), 1000);
        EXPECT_EQ(field->contentCompressionResistancePriorityForOrientation(
                      QOLayoutConstraintOrientationHorizontal),
                  260);
        // Secondary text, tertiary while the cell is dimmed, secondary again after.
        EXPECT_EQ(field->textColor(), QOColor::secondaryLabelColor());
        cell->setDimmed(true);
        EXPECT_TRUE(field->isDimmed());
        EXPECT_EQ(field->textColor(), QOColor::tertiaryLabelColor());
        cell->setDimmed(false);
        EXPECT_EQ(field->textColor(), QOColor::secondaryLabelColor());
    }
    // Only the plain cell keeps natural alignment. The size cell's alignment follows the layout
    // direction and has its own test below.
    EXPECT_EQ(plain->titleTextField()->alignment(), kQOTextAlignmentNatural);
}

TEST(ListCellView, TitleSittingAndIdealWidthBothWays) {
    for (bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        // Declared before the host, so the direction is already in force when the window and cell
        // are built, and it is restored only after they are gone.
        ScopedDirection direction(rtl);
        CellInWindow<RV_TListCellView> host;
        RV_TListCellView* cell = host.cell.get();
        cell->setTitleStr(TString("Report.txt"));
        host.window->layoutIfNeeded();
        const QORect f = cell->titleTextField()->frame();
        // 7 points from the leading edge, centred vertically.
        EXPECT_DOUBLE_EQ(rtl ? kCellWidth - (f.origin.x + f.size.width) : f.origin.x, 7);
        // Half a point of slack allows for a field whose height cannot be centred on whole points:
        // one 17 high would ideally start at 3.5.
        EXPECT_NEAR(f.origin.y + f.size.height / 2, kCellHeight / 2, 0.5);
        // The ideal width is the field's own plus the 7 point inset on each side. The height is
        // simply the cell's.
        EXPECT_DOUBLE_EQ(cell->idealSize().width, cell->titleTextField()->idealSize().width + 14);
        EXPECT_DOUBLE_EQ(cell->idealSize().height, kCellHeight);

        // A text wider than the cell is held 7 points before the trailing edge.
        cell->setTitleStr(TString(std::string(120, 'w').c_str()));
        host.window->layoutIfNeeded();
        const QORect g = cell->titleTextField()->frame();
        // Together the two checks pin the trailing inset to 7. The first fails when the field
        // stops too early, the second when it runs too close to the edge. Right to left, the
        // trailing edge is the left one, so the inset is the origin itself.
        EXPECT_LE(rtl ? g.origin.x : kCellWidth - (g.origin.x + g.size.width), 7.0 + 1e-9);
        EXPECT_GE(rtl ? g.origin.x : kCellWidth - (g.origin.x + g.size.width), 7.0 - 1e-9);
    }
}

TEST(ListCellView, StringSetsAndObjectValuesReachTheField) {
    QOAutoreleasePool pool;
    // A 300 point cell leaves room for the 280 point field below. The field's frame is then set by
    // hand, with no layout pass before the reading, so the constraints do not put another width
    // back.
    CellInWindow<RV_TListCellView> host(300);
    RV_TListCellView* cell = host.cell.get();
    cell->setTitleStringSet({TString("Portable Document Format"), TString("PDF")});
    ASSERT_TRUE(cell->titleTextField()->hasBestFitStringSelector());
    cell->titleTextField()->setFrameSize({280, 16});
    EXPECT_EQ(Str(cell->titleTextField()->stringValue()), "Portable Document Format");
    // A narrow column shows the shorter one.
    cell->titleTextField()->setFrameSize({40, 16});
    EXPECT_EQ(Str(cell->titleTextField()->stringValue()), "PDF");
    // A plain string ends the choosing.
    cell->setTitleStr(TString("Folder"));
    EXPECT_FALSE(cell->titleTextField()->hasBestFitStringSelector());
    EXPECT_EQ(Str(cell->titleTextField()->stringValue()), "Folder");
    cell->setTitleAlignment(kQOTextAlignmentRight);
    EXPECT_EQ(cell->titleTextField()->alignment(), kQOTextAlignmentRight);
    cell->setTitleObject(QOSTR("1.2"));
    // An object value replaces the plain string as well: the field no longer reads "Folder".
    EXPECT_EQ(Str(cell->titleTextField()->stringValue()), "1.2");
}

TEST(ListSizeCellView, TextsOfSizesFoldersZeroAndTransfers) {
    QOAutoreleasePool pool;
    CellInWindow<RV_TListSizeCellView> host;
    RV_TListSizeCellView* cell = host.cell.get();
    RV_TListTextField* field = cell->titleTextField();

    // Without a size nothing is shown; the size cell ignores plain titles.
    cell->setTitleStr(TString("not a size"));
    EXPECT_EQ(Str(field->stringValue()), "");

    struct Case {
        int64_t size;
        std::string expected;
    } cases[] = {
        {3 * 1000 * 1000, KBText(3 * 1000 * 1000)},
        {-1, KBText(-1)}, // a folder whose size is not shown: the formatter's text
        {1, KBText(1)},
        {0, KBText(0)},
    };
    // One cell takes all four sizes in turn, so a text left over from the previous size would fail
    // the next case.
    for (const Case& c : cases) {
        cell->setNodeSize(QONumber::numberWithLongLong(c.size));
        EXPECT_EQ(Str(field->stringValue()), c.expected) << "size " << c.size;
    }
    // Guards the -1 case: were both texts the same, a cell that dropped the sign would pass
    // unnoticed.
    EXPECT_NE(KBText(-1), KBText(1));

    // A download in progress shows its transfer text, even over a size the field showed before.
    cell->setNodeSize(QONumber::numberWithLongLong(5 * 1000 * 1000));
    const TNodeProgressStatus download = Downloading(5 * 1000 * 1000, 1000 * 1000);
    const std::string transfer = Str(NimbraThroughputTextForProgressStatus(download, false));
    // An empty transfer text would let the comparisons below succeed with nothing shown at all.
    ASSERT_FALSE(transfer.empty());
    cell->setProgressStatus(download);
    EXPECT_EQ(Str(cell->progressStatus()), transfer);
    EXPECT_EQ(Str(field->stringValue()), transfer);
    // A new size while the transfer runs changes nothing shown.
    cell->setNodeSize(QONumber::numberWithLongLong(6 * 1000 * 1000));
    // The new size is still remembered. When the transfer ends, the field reads 6,000,000 bytes
    // and not the 5,000,000 it showed before.
    EXPECT_EQ(Str(field->stringValue()), transfer);
    // The transfer over: the size again.
    cell->setProgressStatus(TNodeProgressStatus());
    EXPECT_EQ(Str(cell->progressStatus()), "");
    EXPECT_EQ(Str(field->stringValue()), KBText(6 * 1000 * 1000));
}

TEST(ListSizeCellView, ZeroBytesOffersBothZeroTextsAndTheFieldShowsOneThatFits) {
    QOAutoreleasePool pool;
    CellInWindow<RV_TListSizeCellView> host;
    RV_TListSizeCellView* cell = host.cell.get();
    cell->setNodeSize(QONumber::numberWithLongLong(0));
    QONumber* zero = QONumber::numberWithLongLong(0);
    const std::string kb = Str(RV_TFileSizeAsKBFormatter::sharedFormatter()->stringForObjectValue(zero));
    const std::string mini = Str(RV_TMiniFileSizeFormatter::sharedFormatter()->stringForObjectValue(zero));
    const std::string shown = Str(cell->titleTextField()->stringValue());
    // Which of the two texts fits depends on the font's measurements, so at the full width either
    // one is accepted.
    EXPECT_TRUE(shown == kb || shown == mini) << shown;
    // In a column too narrow for either, the shorter one.
    cell->titleTextField()->setFrameSize({10, 16});
    // An equal size is ignored, so setting zero again would not make the cell choose anew. Going
    // through 1 forces a fresh choice at the 10 point width.
    cell->setNodeSize(QONumber::numberWithLongLong(1));
    cell->setNodeSize(QONumber::numberWithLongLong(0));
    // The lengths are counted in bytes, and a tie goes to the longer formatter's text, kb.
    EXPECT_EQ(Str(cell->titleTextField()->stringValue()), kb.size() <= mini.size() ? kb : mini);
}

TEST(ListSizeCellView, AnEqualSizeOrFontChangesNothing) {
    QOAutoreleasePool pool;
    CellInWindow<RV_TListSizeCellView> host;
    RV_TListSizeCellView* cell = host.cell.get();
    // Taken after the host has set its font, so only the updates made by this test are counted.
    const int before = cell->_titleUpdatesForTesting();
    cell->setNodeSize(QONumber::numberWithLongLong(2048));
    cell->setNodeSize(QONumber::numberWithLongLong(2048));
    cell->setNodeSize(QONumber::numberWithDouble(2048.0)); // equal across kinds
    // Three calls, one update: the second number repeats the first, and the double 2048.0 compares
    // equal to the integer.
    EXPECT_EQ(cell->_titleUpdatesForTesting(), before + 1);
    cell->setTitleFont(QOFont::systemFontOfSize(13)); // equal to the field's
    EXPECT_EQ(cell->_titleUpdatesForTesting(), before + 1);
    cell->setTitleFont(QOFont::systemFontOfSize(11));
    EXPECT_EQ(cell->_titleUpdatesForTesting(), before + 2);
    EXPECT_EQ(cell->titleFont(), QOFont::systemFontOfSize(11));
    // Without a size there is nothing to format.
    cell->setNodeSize(nullptr);
    EXPECT_EQ(cell->_titleUpdatesForTesting(), before + 2);
}

TEST(ListSizeCellView, TheSizeHugsTheTrailingEdgeBothWays) {
    for (bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        ScopedDirection direction(rtl);
        CellInWindow<RV_TListSizeCellView> host;
        RV_TListSizeCellView* cell = host.cell.get();
        cell->setNodeSize(QONumber::numberWithLongLong(3 * 1000 * 1000));
        host.window->layoutIfNeeded();
        RV_TListTextField* field = cell->titleTextField();
        // The alignment is an explicit side, not natural: trailing is right in left to right and
        // left in right to left.
        EXPECT_EQ(field->alignment(), rtl ? kQOTextAlignmentLeft : kQOTextAlignmentRight);
        const QORect f = field->frame();
        EXPECT_DOUBLE_EQ(rtl ? f.origin.x : kCellWidth - (f.origin.x + f.size.width), 7);
        EXPECT_LT(f.size.width, kCellWidth - 14); // hugging its text, not the whole cell
    }
}

TEST(ListCellLayout, AViewPinnedIntoAGuideTakesItsWidthOrTheGuides) {
    struct Case {
        double width;
        size_t constraintsAdded;
        double expectedWidth;
    } cases[] = {
        {-1, 3, 23 - 7}, // the guide less the right inset
        {0, 3, 23 - 7},
        {16, 4, 16},
    };
    // The guide runs from 7 to 30. Without a width of its own the view ends 7 before that, at 23,
    // and is 16 wide. The last case asks for 16 directly and gets the same frame, so only the
    // count of constraints, 4 instead of 3, tells the two ways apart.
    for (const Case& c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width));
        CellInWindow<RV_TListCellView> host;
        RV_TListCellView* cell = host.cell.get();
        auto guide = Adopt((new QOLayoutGuide)->init());
        cell->addLayoutGuide(guide.get());
        // The guide gets no vertical constraints: the view is centred on the cell, so only the
        // guide's leading edge and width matter.
        QOLayoutConstraint::activateConstraints(QOArray::arrayWithObjects({
            guide->leadingAnchor()->constraintEqualToAnchor_constant(cell->leadingAnchor(), 7),
            guide->widthAnchor()->constraintEqualToConstant(23),
        }));
        auto view = Adopt((new QOView)->initWithFrame(QOMakeRect(0, 0, 5, 10)));
        cell->addSubview(view.get());
        // A size constraint is installed on the view itself, the others on the cell.
        auto installed = [&] { return cell->constraints()->count() + view->constraints()->count(); };
        // Read after the guide's own constraints are active, so the difference holds only what the
        // layout function adds.
        const size_t before = installed();
        AddViewToListCellViewLayoutGuide(guide.get(), cell, view.get(), QOEdgeInsets{3, 0, 3, 7}, c.width);
        EXPECT_EQ(installed() - before, c.constraintsAdded);
        // Left on, the view's starting frame of 5 by 10 would turn into constraints of its own and
        // conflict with the new ones.
        EXPECT_FALSE(view->translatesAutoresizingMaskIntoConstraints());
        host.window->layoutIfNeeded();
        const QORect f = view->frame();
        EXPECT_DOUBLE_EQ(f.origin.x, 7);
        EXPECT_DOUBLE_EQ(f.size.width, c.expectedWidth);
        // Centred on the cell; the top and bottom insets are not used.
        EXPECT_NEAR(f.origin.y + f.size.height / 2, kCellHeight / 2, 0.5);
    }
}

TEST(ListCellLayout, ABadgeAreaViewTakesItsSizeAndItsSpacingCanChangeLater) {
    CellInWindow<RV_TListCellView> host;
    RV_TListCellView* cell = host.cell.get();
    auto badge = Adopt((new QOView)->initWithFrame(QOMakeRect(0, 0, 1, 1)));
    cell->addSubview(badge.get());
    // The returned constraint is the trailing one. With 16 points of width and 5 of spacing the
    // badge starts at 200 - 5 - 16 = 179.
    QOLayoutConstraint* spacing = AddViewToBadgeArea(cell->leadingAnchor(), cell->trailingAnchor(),
                                                     cell->centerYAnchor(), badge.get(), {16, 12}, 5);
    ASSERT_NE(spacing, nullptr);
    EXPECT_TRUE(spacing->isActive());
    host.window->layoutIfNeeded();
    QORect f = badge->frame();
    EXPECT_EQ(f.size, (QOSize{16, 12}));
    EXPECT_DOUBLE_EQ(kCellWidth - (f.origin.x + f.size.width), 5);
    EXPECT_NEAR(f.origin.y + f.size.height / 2, kCellHeight / 2, 0.5);
    // Changing the constant of the active constraint is enough to move the badge: after the next
    // layout it starts at 200 - 30 - 16 = 154, with nothing removed or added.
    spacing->setConstant(30);
    host.window->layoutIfNeeded();
    f = badge->frame();
    EXPECT_DOUBLE_EQ(kCellWidth - (f.origin.x + f.size.width), 30);
}
