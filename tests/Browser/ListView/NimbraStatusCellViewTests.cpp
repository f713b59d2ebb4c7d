// The cloud status column's cell, fed directly (no cloud here): the badge area and the title
// after it in both directions, the three texts offered to the title (nothing, short, long) from
// the badge state or a running transfer and which one a width shows, the badge and the progress
// taking turns in the badge area, dimming, reuse, and a progress completing after its cell is gone.
#include "Browser/ListView/RV_TNimbraStatusCellView.h"
#include "Cloud/NimbraStatusTexts.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOAnimationContext.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOLayoutDirection.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TBestFitStringSelector.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The width of both the cell and the window content, so the cell spans its window. Right-to-left
// frames are mirrored against this width.
constexpr double kCellWidth = 300;
constexpr double kCellHeight = 24;
// Stands in for the size the owner gives the short text. Its width also drives the medium case of
// the width test: 40 + 10 = 50 points.
constexpr QOSize kShortSize{40, 16};

// Takes over the reference that new and init leave with the caller, adding none, so the object
// dies with the last TQORef. For a borrowed pointer such as progressView(), construct a TQORef
// directly instead; adopting it would release it once too often.
template <class T> TQORef<T> Adopt(T* object) {
    return TQORef<T>(TAutoRef<T*, ObjectRetainReleasePolicy<T*>>(object));
}

// The direction belongs to the whole application, so a test that changed it would affect the ones
// after it. The destructor goes back to left to right rather than to the earlier value, so these
// do not nest. Declare one before CellInWindow: the cell is then built under the direction and is
// gone before it changes back.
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

// A null string reads "(null)", so a comparison tells a missing string from an empty one.
std::string Str(const QOString* s) {
    return s ? std::string(TString(s).c_str()) : std::string("(null)");
}

std::string Str(const TString& s) {
    return std::string(s.c_str());
}

// Multiplying by 100.0f first keeps the division in floating point: 1000000 of 4000000 gives 25,
// where an integer division would give 0. The total must not be zero.
TNodeProgressStatus Downloading(int64_t total, int64_t done) {
    TNodeProgressStatus s;
    s.fOperationState = kNodeProgressStateTransfer;
    s.fPercentageDone = 100.0f * done / total;
    s.fOperationType = TString("download");
    s.fDownloadTotalSize = total;
    s.fDownloadCompletedSize = done;
    return s;
}

// Carries a percentage but no byte counts, for the tests that look at the progress view and not at
// transfer texts.
TNodeProgressStatus Running(float percent) {
    TNodeProgressStatus s;
    s.fOperationState = kNodeProgressStateRunning;
    s.fPercentageDone = percent;
    s.fOperationType = TString("copy");
    return s;
}

// The texts of the set the title was last offered.
std::multiset<std::string> Texts(RV_TNimbraStatusCellView* cell) {
    // A multiset keeps duplicates: two offered strings with the same text but different attributes
    // count twice here, and the comparison with the expected texts then fails.
    std::multiset<std::string> texts;
    if (QOSet* set = cell->_titleTextsForTesting())
        for (QOObject* o : *set)
            texts.insert(Str(qo_cast<QOAttributedString>(o)->string()));
    return texts;
}

// The offered string whose text is `text`.
QOAttributedString* Offered(RV_TNimbraStatusCellView* cell, const std::string& text) {
    // Compares the text only, not the attributes, and returns the first match. The result is
    // borrowed; null means there is no set or no such text in it.
    if (QOSet* set = cell->_titleTextsForTesting())
        for (QOObject* o : *set)
            if (Str(qo_cast<QOAttributedString>(o)->string()) == text) return qo_cast<QOAttributedString>(o);
    return nullptr;
}

// Closes the window first, then lets go of the cell, then drains the pool, which holds the
// autoreleased window. That order comes from the destructor body followed by the members in
// reverse, so the pool has to stay the first member.
class CellInWindow {
public:
    CellInWindow() {
        window = Autorelease((new QOWindow)
                                 ->initWithContentRect_styleMask_backing_defer(
                                     QOMakeRect(100, 100, kCellWidth, 40), QOWindowStyleMaskTitled,
                                     QOBackingStoreBuffered, false));
        cell = Adopt(static_cast<RV_TNimbraStatusCellView*>(
            (new RV_TNimbraStatusCellView)->initWithFrame(QOMakeRect(0, 8, kCellWidth, kCellHeight))));
        cell->setTitleFont(QOFont::systemFontOfSize(13));
        window->contentView()->addSubview(cell.get());
        window->layoutIfNeeded();
    }
    ~CellInWindow() { window->close(); }

    QOAutoreleasePool pool;
    QOWindow* window = nullptr;
    TQORef<RV_TNimbraStatusCellView> cell;
};

// The distance from the cell's leading edge to the frame's, so one expected number serves both
// directions. Right to left, a 23 point wide area at x = 270 in a 300 point cell gives 300 - (270
// + 23) = 7. The frame must be in the cell's coordinates.
double Leading(QOView* cell, QORect f, bool rtl) {
    return rtl ? cell->bounds().size.width - (f.origin.x + f.size.width) : f.origin.x;
}

} // namespace

TEST(NimbraStatusCellView, TheBadgeAreaLeadsAndTheTitleFollowsItBothWays) {
    for (bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        ScopedDirection direction(rtl);
        CellInWindow host;
        RV_TNimbraStatusCellView* cell = host.cell.get();
        cell->setShortTitlePreferredSize(kShortSize);
        cell->setNimbraBadge_toolTip_clickHandler(4, TString(), {});
        // The host's own layout ran before there was a badge, so the frames are read only after
        // another one.
        host.window->layoutIfNeeded();
        const QORect guide = cell->badgeViewLayoutGuide()->frame();
        EXPECT_DOUBLE_EQ(Leading(cell, guide, rtl), 7);
        EXPECT_DOUBLE_EQ(guide.size.width, 23);
        // 7 points before the area plus its 23 points of width: the title starts where the area
        // ends.
        EXPECT_DOUBLE_EQ(Leading(cell, cell->titleTextField()->frame(), rtl), 30);
        // The badge fills the area less 7 points after it: 16 points wide, at its leading edge.
        RV_TNimbraBadgeButton* badge = cell->NimbraBadgeImageButton();
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(badge->superview(), cell);
        EXPECT_DOUBLE_EQ(badge->frame().size.width, 16);
        EXPECT_DOUBLE_EQ(Leading(cell, badge->frame(), rtl), 7);
        EXPECT_EQ(badge->context(), 2u);
    }
}

TEST(NimbraStatusCellView, TheTitleOffersNothingTheShortAndTheLongText) {
    CellInWindow host;
    RV_TNimbraStatusCellView* cell = host.cell.get();

    // Before the owner gives the short text's size, badge and progress leave the title alone.
    cell->setNimbraBadge_toolTip_clickHandler(4, TString(), {});
    cell->setProgressStatus(Downloading(4000000, 1000000));
    // Both setters ran, one of them with a download that has texts of its own, yet without the
    // short text's size no set was built.
    EXPECT_EQ(cell->_titleUpdatesForTesting(), 0);
    EXPECT_EQ(Str(cell->titleTextField()->stringValue()), "");
    // Takes the download away again, so that the first case below starts from the badge alone.
    cell->setProgressStatus(TNodeProgressStatus());
    cell->setShortTitlePreferredSize(kShortSize); // storing it updates nothing by itself
    EXPECT_EQ(cell->_titleUpdatesForTesting(), 0);

    // The cases run in order on one cell, and the last depends on the one before it: the badge
    // stays 5 while the download goes away, which shows that the badge's texts return.
    struct Case {
        const char* what;
        TQuillfaneBadge badge;
        TNodeProgressStatus progress;
        std::string longText, shortText;
    } cases[] = {
        {"waiting: two wordings",
         4,
         {},
         Str(NimbraStatusTextForVTBadge(4, false)),
         Str(NimbraStatusTextForVTBadge(4, true))},
        {"one wording for both",
         3,
         {},
         Str(NimbraStatusTextForVTBadge(3, false)),
         Str(NimbraStatusTextForVTBadge(3, true))},
        {"a download's transfer texts over the badge's", 5, Downloading(4000000, 1000000),
         Str(NimbraThroughputTextForProgressStatus(Downloading(4000000, 1000000), false)),
         Str(NimbraThroughputTextForProgressStatus(Downloading(4000000, 1000000), true))},
        {"the badge's texts again once the transfer text is empty",
         5,
         {},
         Str(NimbraStatusTextForVTBadge(5, false)),
         Str(NimbraStatusTextForVTBadge(5, true))},
    };
    // Guards the table: if badge 3 had two wordings, no case would cover a long and a short text
    // that coincide.
    ASSERT_EQ(cases[1].longText, cases[1].shortText);
    // With an empty transfer text the badge's own texts would be offered, and the third case would
    // say nothing about which of the two wins.
    ASSERT_FALSE(cases[2].longText.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cell->setNimbraBadge_toolTip_clickHandler(c.badge, TString(), {});
        cell->setProgressStatus(c.progress);
        std::multiset<std::string> expected{"", c.shortText};
        // With one wording the set holds two strings, the empty one and the short one; otherwise
        // it holds three.
        if (c.longText != c.shortText) expected.insert(c.longText);
        EXPECT_EQ(Texts(cell), expected);
        // The short text claims the owner's size and nothing else.
        QOAttributedString* shortString = Offered(cell, c.shortText);
        ASSERT_NE(shortString, nullptr);
        QORange range{};
        QODictionary* attributes = shortString->attributesAtIndex_effectiveRange(0, &range);
        // The attributes at index 0 reach over the whole string, so the checks below hold for all
        // of it and not just its first character.
        EXPECT_EQ(range.length, shortString->length());
        ASSERT_EQ(attributes->count(), 1u);
        auto* size = qo_cast<QOValue>(attributes->objectForKey(kPreferredSizeAttributeName));
        ASSERT_NE(size, nullptr);
        EXPECT_EQ(size->sizeValue(), kShortSize);
    }
}

// The short text counts as 40 points wide, the size it claims: 20 points leave room for neither
// text, 50 take the short one and 280 the long one.
TEST(NimbraStatusCellView, ANarrowColumnShowsTheBadgeAloneAMediumOneTheShortText) {
    CellInWindow host;
    RV_TNimbraStatusCellView* cell = host.cell.get();
    cell->setShortTitlePreferredSize(kShortSize);
    cell->setNimbraBadge_toolTip_clickHandler(4, TString(), {});
    RV_TListTextField* title = cell->titleTextField();
    struct Case {
        double width;
        std::string shown;
    } cases[] = {
        {20, ""},
        {kShortSize.width + 10, Str(NimbraStatusTextForVTBadge(4, true))},
        {280, Str(NimbraStatusTextForVTBadge(4, false))},
    };
    for (const Case& c : cases) {
        // Resizes the field directly, with no layout in between, so the change of width alone has
        // to switch the text.
        title->setFrameSize({c.width, 16});
        EXPECT_EQ(Str(title->stringValue()), c.shown) << "width " << c.width;
    }
}

TEST(NimbraStatusCellView, OnlyAnotherFontObjectRebuildsTheTexts) {
    CellInWindow host;
    RV_TNimbraStatusCellView* cell = host.cell.get();
    cell->setShortTitlePreferredSize(kShortSize);
    cell->setNimbraBadge_toolTip_clickHandler(4, TString(), {});
    const int before = cell->_titleUpdatesForTesting();
    QOFont* current = cell->titleFont();
    cell->setTitleFont(current);
    EXPECT_EQ(cell->_titleUpdatesForTesting(), before);
    // An equal font that is another object does rebuild them.
    auto twin = Adopt((new QOFont)
                          ->initWithFamily(current->familyName(), current->pointSize(), kQOFontWeightRegular,
                                           false, false));
    // Both checks are needed: the twin is a different object but an equal font, so the update
    // counted below can only come from comparing objects, not values.
    ASSERT_NE(twin.get(), current);
    ASSERT_TRUE(twin->isEqual(current));
    cell->setTitleFont(twin.get());
    EXPECT_EQ(cell->_titleUpdatesForTesting(), before + 1);
    cell->setTitleFont(QOFont::systemFontOfSize(11));
    // Counted from the same start as above: one update for the twin and one for this font.
    EXPECT_EQ(cell->_titleUpdatesForTesting(), before + 2);
}

TEST(NimbraStatusCellView, BadgeAndProgressTakeTurnsInTheBadgeArea) {
    for (bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        ScopedDirection direction(rtl);
        CellInWindow host;
        RV_TNimbraStatusCellView* cell = host.cell.get();
        cell->setNimbraBadge_toolTip_clickHandler(3, TString("In the cloud"), {});
        RV_TNimbraBadgeButton* badge = cell->NimbraBadgeImageButton();
        ASSERT_NE(badge, nullptr);
        EXPECT_FALSE(badge->isHidden());

        cell->setProgressStatus(Running(40));
        // Holds the view beyond the cell's use of it, so its superview can still be read after the
        // progress ends.
        TQORef<RV_TInlineProgressView> pie(cell->progressView());
        ASSERT_NE(pie.get(), nullptr);
        EXPECT_EQ(pie->superview(), cell);
        EXPECT_TRUE(badge->isHidden());
        host.window->layoutIfNeeded();
        EXPECT_DOUBLE_EQ(Leading(cell, pie->frame(), rtl), 7);
        EXPECT_DOUBLE_EQ(pie->frame().size.width, 16);
        // A badge update while the progress runs keeps the badge hidden.
        cell->setNimbraBadge_toolTip_clickHandler(4, TString(), {});
        EXPECT_EQ(cell->NimbraBadgeImageButton(), badge);
        EXPECT_TRUE(badge->isHidden());

        // Dimming reaches both.
        cell->setDimmed(true);
        EXPECT_TRUE(badge->isDimmed());
        EXPECT_TRUE(pie->isDimmed());
        EXPECT_TRUE(cell->titleTextField()->isDimmed());
        cell->setDimmed(false);

        // The progress ends: the badge shows again.
        cell->setProgressStatus(TNodeProgressStatus());
        // Outside an animation group the end takes effect at once; the last test covers the
        // animated end, where the view stays for a while.
        EXPECT_EQ(cell->progressView(), nullptr);
        EXPECT_EQ(pie->superview(), nullptr);
        EXPECT_FALSE(badge->isHidden());

        // A state without a badge image in this column still has one (the column shows a badge
        // for every state); none beyond the states.
        cell->setNimbraBadge_toolTip_clickHandler(0, TString(), {});
        EXPECT_EQ(cell->NimbraBadgeImageButton() != nullptr, ShouldShowNimbraBadgeImageForVTBadge(0, 2));
    }
}

TEST(NimbraStatusCellView, ABadgeMadeDuringAProgressStaysHiddenAndReuseDropsTheProgress) {
    CellInWindow host;
    RV_TNimbraStatusCellView* cell = host.cell.get();
    // The reverse order of the test above: the progress is already there when the button is first
    // made, so the button has to start out hidden.
    cell->setProgressStatus(Running(50));
    ASSERT_NE(cell->progressView(), nullptr);
    cell->setNimbraBadge_toolTip_clickHandler(3, TString(), {});
    RV_TNimbraBadgeButton* badge = cell->NimbraBadgeImageButton();
    ASSERT_NE(badge, nullptr);
    EXPECT_TRUE(badge->isHidden());

    TQORef<RV_TInlineProgressView> pie(cell->progressView());
    cell->prepareForReuse();
    EXPECT_EQ(cell->progressView(), nullptr);
    EXPECT_EQ(pie->superview(), nullptr);
    // The badge is left to the next fill, which gives the badge and the progress of the item
    // the cell now shows: the badge shows again.
    EXPECT_EQ(cell->NimbraBadgeImageButton(), badge);
    cell->setNimbraBadge_toolTip_clickHandler(3, TString(), {});
    cell->setProgressStatus(TNodeProgressStatus());
    EXPECT_EQ(cell->progressView(), nullptr);
    EXPECT_FALSE(badge->isHidden());
}

TEST(NimbraStatusCellView, AProgressCompletingAfterItsCellIsGoneDoesNothing) {
    rovantest::ScopedFakeClock clock;
    QOAutoreleasePool pool;
    TQOWeakPtr<RV_TNimbraStatusCellView> weak;
    // Declared outside the block so that the progress view outlives the cell, with its completion
    // still pending.
    TQORef<RV_TInlineProgressView> pie;
    {
        // The cell is declared after this pool, so its reference goes first; the pool then drops
        // whatever was autoreleased in the block, and nothing here keeps the cell alive past the
        // brace.
        QOAutoreleasePool inner;
        auto cell = Adopt(static_cast<RV_TNimbraStatusCellView*>(
            (new RV_TNimbraStatusCellView)->initWithFrame(QOMakeRect(0, 0, kCellWidth, kCellHeight))));
        cell->setNimbraBadge_toolTip_clickHandler(3, TString(), {});
        cell->setProgressStatus(Running(50));
        pie = cell->progressView();
        ASSERT_NE(pie.get(), nullptr);
        // The end runs animated: the completion comes later.
        QOAnimationContext::runAnimationGroup(
            [&](QOAnimationContext* context) {
                context->setAllowsImplicitAnimation(true);
                cell->setProgressStatus(TNodeProgressStatus());
            },
            nullptr);
        // The view is still there, so the end is pending; had it finished at once, nothing would
        // be left to complete after the cell is gone.
        EXPECT_NE(cell->progressView(), nullptr);
        weak = cell.get();
    }
    // The cell has to be gone before the run loop turns, which also shows that the pending
    // completion does not keep it alive.
    EXPECT_EQ(weak.Lock(), nullptr);
    // Gives the completion time to run without its cell; reaching through a dangling pointer would
    // show up here.
    rovantest::SpinMainRunLoopFor(2);
    EXPECT_EQ(weak.Lock(), nullptr);
}
