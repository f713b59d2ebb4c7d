// The list's name cell in a small list of rows sharing one master layout guide, solved by the
// toolkit's constraint engine, left to right and right to left: the badge strip's columns and the
// guide, the icon gaps, the subtitle, the progress standing in for the cloud badge, reuse, and the
// title's geometry handed to the rename editor.
#include "Browser/ListView/RV_TListNameCellView.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Operations/TNodeOperations.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOAnimationContext.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOLayoutDirection.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/TViewUtils.h"
#include "Tags/TagImages.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/support/OperationRequestSupport.h"
#include "tests/support/RunLoopSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The outline's stand-in: a flipped view that owns the master guide, as the outline does.
class NameCellTestListView : public QOView {
    QO_CLASS(NameCellTestListView, QOView)
public:
    // Flipped, so y grows downwards: row i starts i × 24 points below the owner's top, and the 31
    // the tags give the guide reads as a positive y. Unflipped, the same layout would give other
    // numbers.
    bool isFlipped() const override { return true; }
};

QO_DEFINE_CLASS(NameCellTestListView, QOView)
QO_END_CLASS

// A list delegate that only answers.
class NameCellTestDelegate : public QOObject, public TListNameFieldDelegate {
    QO_CLASS(NameCellTestDelegate, QOObject)
public:
    // The delegate never enters editing and keeps no state. The reuse test needs just its
    // identity, to see that the cell lets go of it.
    void startEditingSelectedRow() override {}
    bool isEditing() override { return false; }
    void setEditing(bool) override {}
};

QO_DEFINE_CLASS(NameCellTestDelegate, QOObject)
QO_ADOPTS(TListNameFieldDelegate)
QO_END_CLASS

namespace {

// The expected distances and the editor's room are worked out from these two sizes: a trailing
// distance of 7 means an edge at x = 393 left to right, and a 16 point icon centred in 24 points
// starts at y = 4.
constexpr double kRowWidth = 400;
constexpr double kRowHeight = 24;

// Sets the application-wide layout direction for one scope. The tests declare it before their
// TestList, so the direction holds while the cells are built and until the list is gone. The
// destructor goes to left to right, not to the direction found before, so nested scopes would not
// give the outer one back.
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

// The image is autoreleased, so the caller releases nothing; in these tests the list's own pool
// takes it. Nothing is drawn into it, as the tests look at its size and identity alone.
QOImage* BadgeImage(QOSize size) {
    return Autorelease((new QOImage)->initWithSize(size));
}

// A status that holds an inline progress open. The tests end the progress by passing a
// default-constructed TNodeProgressStatus instead.
TNodeProgressStatus Running(float percent) {
    TNodeProgressStatus s;
    s.fOperationState = kNodeProgressStateRunning;
    s.fPercentageDone = percent;
    s.fOperationType = TString("copy");
    return s;
}

// A window holding a list of `rows` name cells of `cellClass` stacked in a flipped owner that
// pins the master guide to zero at priority 510, as the list view controller does.
class TestList {
public:
    // Builds the window, the owner, the guide and its pins before any cell, since a cell is handed
    // the guide when it is added. The closing Settle gives valid frames, so a test that changes
    // nothing may read them straight away.
    explicit TestList(int rows, QOClass* cellClass = RV_TListNameCellView::Class()) {
        window = Autorelease((new QOWindow)
                                 ->initWithContentRect_styleMask_backing_defer(
                                     QOMakeRect(100, 100, kRowWidth, rows * kRowHeight + 20),
                                     QOWindowStyleMaskTitled, QOBackingStoreBuffered, false));
        owner = Autorelease(static_cast<NameCellTestListView*>(
            (new NameCellTestListView)->initWithFrame(QOMakeRect(0, 0, kRowWidth, rows * kRowHeight))));
        window->contentView()->addSubview(owner.get());
        guide = Autorelease((new QOLayoutGuide)->init());
        guide->setIdentifier(QOSTR("MasterLayoutGuide"));
        owner->addLayoutGuide(guide.get());
        QOLayoutConstraint* pins[] = {
            guide->leftAnchor()->constraintEqualToAnchor(owner->leftAnchor()),
            guide->topAnchor()->constraintEqualToAnchor(owner->topAnchor()),
            guide->widthAnchor()->constraintEqualToConstant(0),
            guide->heightAnchor()->constraintEqualToConstant(0),
        };
        // The pins are weaker than what the cells ask of the guide, so a badge can widen a
        // dimension, and it falls back to 0 once no cell holds it. The priority is set before
        // activation, so the solver meets the pin at 510 from the start. The four pins also count
        // among the owner's constraints.
        for (QOLayoutConstraint* pin : pins) {
            pin->setPriority(510);
            pin->setActive(true);
        }
        for (int i = 0; i < rows; ++i)
            AddCell(cellClass, i);
        Settle();
    }

    ~TestList() { window->close(); }

    // The cellClass must be RV_TListNameCellView or derive from it, as the cast is not checked.
    // The row number sets just the y position, so a test may add a row beyond the count the list
    // was made with. There is no Settle here: the caller runs it after filling the cell.
    void AddCell(QOClass* cellClass, int row) {
        auto* cell = static_cast<RV_TListNameCellView*>(cellClass->createInstance());
        cell->initWithFrame(QOMakeRect(0, row * kRowHeight, kRowWidth, kRowHeight));
        cell->setMasterLayoutGuide(guide.get());
        cell->setTitleFont(QOFont::systemFontOfSize(13));
        cell->setTitleStr(TString("Report.txt"));
        owner->addSubview(cell);
        cells.push_back(TQORef<RV_TListNameCellView>(cell));
        // Gives up the reference that came with createInstance. From here the cell lives through
        // the `cells` entry and its superview, so dropping those two is enough to destroy it.
        cell->release();
    }

    // Solves the layout, tells every cell of the guide's new frame, and solves again.
    void Settle() {
        window->layoutIfNeeded();
        for (auto& cell : cells)
            cell->masterLayoutGuideFrameDidChange();
        window->layoutIfNeeded();
    }

    // The pointer is borrowed from the list, and an index past the last row throws.
    RV_TListNameCellView* cell(size_t i) const { return cells.at(i).get(); }
    // The frame is not a place but four column widths shared by the rows: x for Usagard, y for the
    // tags, width for the vendor badge and height for the cloud badge. Each is 0 while no row
    // needs it, otherwise the spacing plus the badge's own width: 7 + 8 = 15, 7 + 24 = 31, 7 + 10
    // = 17 and 7 + 16 = 23.
    QORect GuideFrame() const { return guide->frame(); }

    // Declared first and so destroyed last: the window below is a plain pointer to an autoreleased
    // object, and the pool must outlast the references to the owner, the guide and the cells. The
    // destructor's body closes the window before any of these members go.
    QOAutoreleasePool pool;
    QOWindow* window = nullptr;
    TQORef<NameCellTestListView> owner;
    TQORef<QOLayoutGuide> guide;
    std::vector<TQORef<RV_TListNameCellView>> cells;
};

// Asks the view itself, so the measuring helpers below follow the direction the view is laid out
// in without being told which one the test chose.
bool RightToLeft(QOView* view) {
    return !IsLTRLocalization(view);
}

// How far the view's trailing edge stands from its cell's trailing edge.
double TrailingDistance(RV_TListNameCellView* cell, QOView* view) {
    // For a 16 point badge in a 400 point cell, left to right at x = 377 gives 400 - 393 = 7;
    // right to left the trailing edge is the left one, so x = 7 gives 7 as well. The view must be
    // a direct subview of the cell, because its frame is used without conversion.
    const QORect f = view->frame();
    return RightToLeft(cell) ? f.origin.x : cell->bounds().size.width - (f.origin.x + f.size.width);
}

// The gap between the trailing edge of `before` and the leading edge of `after`.
double Gap(QOView* before, QOView* after) {
    // Both views must share a superview, since the frames are compared as they stand. An icon over
    // 0 to 16 and a name from 21 give 21 - 16 = 5; mirrored, an icon from 384 and a name ending at
    // 379 give 384 - 379 = 5. An overlap comes out negative.
    const QORect a = before->frame(), b = after->frame();
    return RightToLeft(before) ? a.origin.x - (b.origin.x + b.size.width)
                               : b.origin.x - (a.origin.x + a.size.width);
}

// The mirror of TrailingDistance, for the side where the icon stands. A name behind a 16 point
// icon and its 5 point gap is at 21 in both directions.
double LeadingOffset(RV_TListNameCellView* cell, QOView* view) {
    const QORect f = view->frame();
    return RightToLeft(cell) ? cell->bounds().size.width - (f.origin.x + f.size.width) : f.origin.x;
}

// The badges one row shows.
struct Badges {
    // The tests fill these by designated initialisers, which C++ accepts just in the order of
    // declaration, so moving a member breaks them.
    bool usagard = false, tags = false, vendor = false, cloud = false, eject = false;
};

// Adds the badges that are set and leaves the others as they are: a false flag does not take a
// badge away. To remove one, a test calls the setter itself with a null image, no tags, badge 0 or
// an empty function.
void Show(RV_TListNameCellView* cell, const Badges& b) {
    if (b.usagard) cell->setUsagardBadge_toolTip(BadgeImage(kUsagardBadgeSize), TString("Limited"));
    if (b.tags) cell->setTags({2, 6});
    if (b.vendor)
        cell->setVendorBadge_toolTip(BadgeImage(kVendorBadgeSize), TString("Synced by an extension"));
    if (b.cloud) cell->setNimbraBadge_toolTip_clickHandler(3, TString(), {});
    if (b.eject) cell->setEjectButtonFunc([] {});
}

std::string DirectionName(bool rtl) {
    return rtl ? "right to left" : "left to right";
}

} // namespace

// -- The badge strip and the master guide.

TEST(ListNameCellView, BadgeColumnsLineUpAcrossRowsThroughTheMasterGuide) {
    struct Case {
        const char* name;
        std::vector<Badges> rows;
        QORect guide;
        // Trailing distances per row, -1 where the row has no such badge.
        std::vector<std::vector<double>> distances; // cloud, vendor, tags, usagard, eject
    };
    const Badges none, tags{.tags = true}, vendorCloud{.vendor = true, .cloud = true},
        all{.usagard = true, .tags = true, .vendor = true, .cloud = true, .eject = true},
        usagardEject{.usagard = true, .eject = true};
    // From the trailing edge inwards, each distance is the one before plus the column in between.
    // With every badge: 7, 7 + 23 = 30, 30 + 17 = 47, 47 + 31 = 78 and 78 + 15 = 93. A column that
    // no row uses adds nothing, so Usagard beside another row's tags stands at 7 + 31 = 38 and
    // eject at 38 + 15 = 53.
    const Case cases[] = {
        {"no badges", {none, none}, QOMakeRect(0, 0, 0, 0), {{-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}}},
        // Only one row has tags: its circles end 17 + 23 + 7 = 47 points before the trailing edge.
        {"tags in one row only",
         {tags, vendorCloud, none},
         QOMakeRect(0, 31, 17, 23),
         {{-1, -1, 47, -1, -1}, {7, 30, -1, -1, -1}, {-1, -1, -1, -1, -1}}},
        {"tags with and without vendor and cloud badges",
         {Badges{.tags = true, .vendor = true, .cloud = true}, tags},
         QOMakeRect(0, 31, 17, 23),
         {{7, 30, 47, -1, -1}, {-1, -1, 47, -1, -1}}},
        // The eject button stays left of the Usagard column in every row that has one.
        {"usagard and eject beside tags in another row",
         {usagardEject, tags},
         QOMakeRect(15, 31, 0, 0),
         {{-1, -1, -1, 38, 53}, {-1, -1, 7, -1, -1}}},
        {"every badge in one row",
         {all, none},
         QOMakeRect(15, 31, 17, 23),
         {{7, 30, 47, 78, 93}, {-1, -1, -1, -1, -1}}},
    };
    for (bool rtl : {false, true}) {
        ScopedDirection direction(rtl);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + DirectionName(rtl));
            TestList list(static_cast<int>(c.rows.size()));
            // The rows are all filled before the one Settle, because a badge's place depends on
            // the other rows' badges as well as on its own row's.
            for (size_t i = 0; i < c.rows.size(); ++i)
                Show(list.cell(i), c.rows[i]);
            list.Settle();
            EXPECT_EQ(list.GuideFrame(), c.guide);
            for (size_t i = 0; i < c.rows.size(); ++i) {
                SCOPED_TRACE("row " + std::to_string(i));
                RV_TListNameCellView* cell = list.cell(i);
                // The order must be that of the inner lists of distances, five entries each, as
                // the loop below pairs them by index. It is not the order of the members of
                // Badges.
                QOView* views[] = {cell->syncBadgeImageButton(), cell->vendorBadgeImageView(),
                                   cell->tagsImageView(), cell->usagardImageView(), cell->ejectButton()};
                for (size_t k = 0; k < 5; ++k) {
                    SCOPED_TRACE("badge " + std::to_string(k));
                    const double expected = c.distances[i][k];
                    // The sentinel -1 asks for a view that does not exist, not for one that is
                    // merely hidden.
                    if (expected < 0) {
                        EXPECT_EQ(views[k], nullptr);
                        continue;
                    }
                    ASSERT_NE(views[k], nullptr);
                    EXPECT_EQ(views[k]->superview(), cell);
                    EXPECT_DOUBLE_EQ(TrailingDistance(cell, views[k]), expected);
                    // Vertically centred in the row.
                    EXPECT_DOUBLE_EQ(views[k]->frame().origin.y + views[k]->frame().size.height / 2,
                                     kRowHeight / 2);
                }
            }
        }
    }
}

// Row 1 has no tags of its own, so its moves come from the shared guide alone. Usagard goes from 7
// + 31 = 38 to 7 and eject from 53 to 22 when the last tagged row lets go, and the tags of a
// single row are enough to bring both back.
TEST(ListNameCellView, TheLastTagsLeavingMoveUsagardAndEjectBy31PointsInEveryRow) {
    for (bool rtl : {false, true}) {
        SCOPED_TRACE(DirectionName(rtl));
        ScopedDirection direction(rtl);
        TestList list(3);
        Show(list.cell(0), Badges{.tags = true});
        Show(list.cell(1), Badges{.usagard = true, .eject = true});
        Show(list.cell(2), Badges{.usagard = true, .tags = true});
        list.Settle();
        ASSERT_EQ(list.GuideFrame(), QOMakeRect(15, 31, 0, 0));
        const double usagard1 = TrailingDistance(list.cell(1), list.cell(1)->usagardImageView());
        const double eject1 = TrailingDistance(list.cell(1), list.cell(1)->ejectButton());
        const double usagard2 = TrailingDistance(list.cell(2), list.cell(2)->usagardImageView());

        // One of two tagged rows letting go keeps the column open.
        list.cell(0)->setTags({});
        // The view is gone as soon as the setter returns; just the frames wait for Settle.
        EXPECT_EQ(list.cell(0)->tagsImageView(), nullptr);
        list.Settle();
        EXPECT_EQ(list.GuideFrame().origin.y, 31);

        list.cell(2)->setTags({});
        list.Settle();
        EXPECT_EQ(list.GuideFrame(), QOMakeRect(15, 0, 0, 0));
        EXPECT_DOUBLE_EQ(TrailingDistance(list.cell(1), list.cell(1)->usagardImageView()), usagard1 - 31);
        EXPECT_DOUBLE_EQ(TrailingDistance(list.cell(1), list.cell(1)->ejectButton()), eject1 - 31);
        EXPECT_DOUBLE_EQ(TrailingDistance(list.cell(2), list.cell(2)->usagardImageView()), usagard2 - 31);

        // And back: tags again open the column in every row.
        list.cell(0)->setTags({1});
        list.Settle();
        EXPECT_EQ(list.GuideFrame().origin.y, 31);
        EXPECT_DOUBLE_EQ(TrailingDistance(list.cell(1), list.cell(1)->ejectButton()), eject1);
    }
}

TEST(ListNameCellView, BadgeSettersToggleViewsAndGuideConstraintsOnlyOnAChangeOfPresence) {
    TestList list(1);
    RV_TListNameCellView* cell = list.cell(0);
    cell->setVendorBadge_toolTip(BadgeImage(kVendorBadgeSize), TString("First"));
    // A reference of the test's own, so that the view can still be compared, and asked for its
    // superview, after the cell has dropped it.
    TQORef<RV_TVendorBadgeImageView> vendor(cell->vendorBadgeImageView());
    ASSERT_NE(vendor, nullptr);
    // Taken with the vendor column already open: the list's 4 pins and 1 constraint for the vendor
    // badge make 5.
    const size_t ownerConstraints = list.owner->constraints()->count();

    // A new image keeps the view and adds no constraint; its description is the tooltip.
    QOImage* second = BadgeImage(kVendorBadgeSize);
    cell->setVendorBadge_toolTip(second, TString("Second"));
    EXPECT_EQ(cell->vendorBadgeImageView(), vendor);
    EXPECT_EQ(list.owner->constraints()->count(), ownerConstraints);
    EXPECT_EQ(vendor->image(), second);
    ASSERT_NE(vendor->accessibilityLabel(), nullptr);
    EXPECT_EQ(vendor->accessibilityLabel()->utf8(), "Second");
    EXPECT_EQ(vendor->toolTip()->utf8(), "Second");

    cell->setTags({3});
    TQORef<RV_TTagsImageView> tags(cell->tagsImageView());
    cell->setTags({3, 4});
    EXPECT_EQ(cell->tagsImageView(), tags);
    // One constraint for the tags column, however many tags the cell shows: going from one tag to
    // two added none.
    EXPECT_EQ(list.owner->constraints()->count(), ownerConstraints + 1);
    list.Settle();
    EXPECT_EQ(list.GuideFrame(), QOMakeRect(0, 31, 17, 0));
    EXPECT_EQ(tags->frame().size, kTagImageSize);

    // Removing twice is harmless; every column falls back to 0.
    for (int i = 0; i < 2; ++i) {
        cell->setVendorBadge_toolTip(nullptr, TString());
        cell->setTags({});
        cell->setUsagardBadge_toolTip(nullptr, TString());
        cell->setNimbraBadge_toolTip_clickHandler(0, TString(), {});
        cell->setEjectButtonFunc({});
    }
    EXPECT_EQ(vendor->superview(), nullptr);
    EXPECT_EQ(tags->superview(), nullptr);
    // From 5 back to 4, the list's own pins: neither the vendor badge nor the tags leave a
    // constraint behind.
    EXPECT_EQ(list.owner->constraints()->count(), ownerConstraints - 1);
    list.Settle();
    EXPECT_EQ(list.GuideFrame(), QOZeroRect);
}

TEST(ListNameCellView, BadgesTakeRoomFromTheNameAndKeep7PointsAfterTheSubtitleGuide) {
    for (bool rtl : {false, true}) {
        SCOPED_TRACE(DirectionName(rtl));
        ScopedDirection direction(rtl);
        TestList list(1);
        RV_TListNameCellView* cell = list.cell(0);
        // A title far wider than the 400 point row, so that the name and the badges really compete
        // for room.
        cell->setTitleStr(TString(std::string(200, 'W').c_str()));
        Show(cell, Badges{.usagard = true, .tags = true, .vendor = true, .cloud = true, .eject = true});
        list.Settle();
        RV_TListNameField* name = cell->nameTextField();
        // The name is squeezed; the eject button, leftmost of the strip, keeps 7 points after it.
        EXPECT_LT(name->frame().size.width, name->intrinsicContentSize().width);
        // A lower bound, because the name may end before the room does; the tiny allowance takes
        // up rounding in the solver.
        EXPECT_GE(Gap(name, cell->ejectButton()), 7 - 1e-9);
        // The same 93 as with a short name: the squeeze is borne by the name and does not push the
        // strip outwards.
        EXPECT_DOUBLE_EQ(TrailingDistance(cell, cell->ejectButton()), 93);
    }
}

TEST(ListNameCellView, TheColumnViewsCellUsesItsOwnInsetAndSpacing) {
    EXPECT_EQ(RV_TListNameCellView::interItemSpacing(), 7);
    EXPECT_EQ(RV_TListNameCellView::contentInsets().right, 7);
    EXPECT_EQ(RV_TColumnCellView::interItemSpacing(), 4);
    EXPECT_EQ(RV_TColumnCellView::contentInsets().right, 4);

    // The cell class is the one thing that differs from the other lists; the owner, the guide and
    // its pins are the same, so the different numbers come from the class's own inset and spacing.
    TestList list(1, RV_TColumnCellView::Class());
    RV_TListNameCellView* cell = list.cell(0);
    Show(cell, Badges{.usagard = true, .tags = true, .vendor = true, .cloud = true});
    list.Settle();
    // s = r = 4: guide (4 + 8, 4 + 24, 4 + 10, 4 + 16).
    EXPECT_EQ(list.GuideFrame(), QOMakeRect(12, 28, 14, 20));
    // The same sum as for the list's cell with 4 for 7: 4, then 4 + 20 = 24, 24 + 14 = 38 and 38 +
    // 28 = 66.
    EXPECT_DOUBLE_EQ(TrailingDistance(cell, cell->syncBadgeImageButton()), 4);
    EXPECT_DOUBLE_EQ(TrailingDistance(cell, cell->vendorBadgeImageView()), 24);
    EXPECT_DOUBLE_EQ(TrailingDistance(cell, cell->tagsImageView()), 38);
    EXPECT_DOUBLE_EQ(TrailingDistance(cell, cell->usagardImageView()), 66);
}

TEST(ListNameCellView, EjectAndCloudBadgeClicksRunTheirFunctionsTheLatestReplacingTheFirst) {
    TestList list(1);
    RV_TListNameCellView* cell = list.cell(0);
    rovantest::TempDir dir("namecell");
    const TRENode node(
        QOURL::fileURLWithPath(QOString::stringWithUTF8String(dir.file("placeholder").c_str())));
    const TRENode volume(QOURL::fileURLWithPath(QOSTR("/")));
    // The record is shared by whatever runs in this process, so it is emptied before the clicks to
    // make the count of two below depend on this test alone.
    rovantest::ClearRecordedRequests();

    int first = 0;
    cell->setEjectButtonFunc([&] { ++first; });
    // Held across the second setter call, to show that a new function goes into the same button,
    // and past the removal, to show that the button has left the cell.
    TQORef<RV_TButton> button(cell->ejectButton());
    ASSERT_NE(button, nullptr);
    EXPECT_NE(button->image(), nullptr);
    EXPECT_GT(button->frame().size.width, 0);
    button->performClick(nullptr);
    EXPECT_EQ(first, 1);

    // The node is captured by value, so the function owns what it needs for as long as the cell
    // keeps it.
    cell->setEjectButtonFunc([volume] { TNodeOperations::Eject(volume, true, nullptr); });
    EXPECT_EQ(cell->ejectButton(), button);
    cell->setNimbraBadge_toolTip_clickHandler(3, TString(), [node] {
        TRENodeVector nodes;
        nodes.push_back(node);
        TNodeOperations::DownloadFaults(nodes, true, nullptr);
    });
    button->performClick(nullptr);
    ASSERT_NE(cell->syncBadgeImageButton(), nullptr);
    cell->syncBadgeImageButton()->performClick(nullptr);
    // Still 1 after a second click on the button: the new function replaced the counting one and
    // was not added to it. The requests below come in the order of the clicks, eject first.
    EXPECT_EQ(first, 1);
    const auto requests = rovantest::RecordedRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].kind, rovantest::RecordedRequest::kEject);
    ASSERT_EQ(requests[0].nodes.size(), 1u);
    EXPECT_EQ(requests[0].nodes[0], volume);
    EXPECT_EQ(requests[1].kind, rovantest::RecordedRequest::kDownloadFaults);
    ASSERT_EQ(requests[1].nodes.size(), 1u);
    EXPECT_EQ(requests[1].nodes[0], node);
    rovantest::ClearRecordedRequests();

    cell->setEjectButtonFunc({});
    EXPECT_EQ(cell->ejectButton(), nullptr);
    EXPECT_EQ(button->superview(), nullptr);
}

// -- Icon.

TEST(ListNameCellView, IconSizesGiveTheirGapsBothWays) {
    struct Case {
        double size;
        double gap;
        bool hidden;
    };
    // The neighbours 31 and 33 show where the gap changes: 5 points for 16 and 31, 7 at 32, none
    // for 33 and 48. Size 0 hides the icon, and the name then starts at the cell's leading edge.
    const Case cases[] = {{16, 5, false}, {31, 5, false}, {32, 7, false},
                          {0, 0, true},   {48, 0, false}, {33, 0, false}};
    for (bool rtl : {false, true}) {
        ScopedDirection direction(rtl);
        for (const Case& c : cases) {
            SCOPED_TRACE("size " + std::to_string(c.size) + ", " + DirectionName(rtl));
            TestList list(1);
            RV_TListNameCellView* cell = list.cell(0);
            // From another size, so that the setter never meets its own value.
            cell->setIconSize(c.size == 20 ? 24 : 20);
            cell->setIconSize(c.size);
            list.Settle();
            EXPECT_EQ(cell->iconSize(), c.size);
            EXPECT_EQ(cell->iconImageView()->isHidden(), c.hidden);
            EXPECT_DOUBLE_EQ(cell->iconImageView()->frame().size.width, c.size);
            EXPECT_DOUBLE_EQ(cell->iconImageView()->frame().size.height, c.size);
            EXPECT_DOUBLE_EQ(LeadingOffset(cell, cell->iconImageView()), 0);
            // Measured for the hidden icon too: it keeps a frame, 0 wide, so the gap of 0 shows
            // that nothing is reserved in front of the name.
            EXPECT_DOUBLE_EQ(Gap(cell->iconImageView(), cell->nameTextField()), c.gap);
        }
    }
}

TEST(ListNameCellView, ANewCellShowsA16PointIconFiveBeforeTheName) {
    TestList list(1);
    RV_TListNameCellView* cell = list.cell(0);
    EXPECT_EQ(cell->iconSize(), 16);
    EXPECT_DOUBLE_EQ(Gap(cell->iconImageView(), cell->nameTextField()), 5);
    EXPECT_DOUBLE_EQ(cell->iconImageView()->frame().origin.y, 4); // centred in 24 points
    EXPECT_EQ(cell->textField(), cell->nameTextField());
    EXPECT_TRUE(cell->iconImageView()->acceptsFirstMouseFlag());
}

// -- Subtitle.

TEST(ListNameCellView, SubtitlePresenceAndAlignmentSwitches) {
    for (bool rtl : {false, true}) {
        SCOPED_TRACE(DirectionName(rtl));
        ScopedDirection direction(rtl);
        TestList list(1);
        RV_TListNameCellView* cell = list.cell(0);

        // A set holding one empty string counts as none, like an empty set.
        cell->setSubtitleStringSet_isTrailingAligned_calcMinWidthFromStrs({TString("")}, false, false);
        EXPECT_EQ(cell->subtitleTextField(), nullptr);

        cell->setSubtitleStringSet_isTrailingAligned_calcMinWidthFromStrs({TString("12 KB")}, false, false);
        // Held so that the later calls can be seen to reuse this very field, and so that its
        // superview can be read after the cell has let it go.
        TQORef<RV_TListNameSubtitleTextField> subtitle(cell->subtitleTextField());
        ASSERT_NE(subtitle, nullptr);
        EXPECT_EQ(subtitle->superview(), cell);
        EXPECT_EQ(subtitle->stringValue()->utf8(), "12 KB");
        EXPECT_EQ(subtitle->alignment(), kQOTextAlignmentNatural);
        list.Settle();
        // Leading alignment: right after the name, 2 points in.
        EXPECT_DOUBLE_EQ(Gap(cell->nameTextField(), subtitle), 2);

        // The same flag again leaves the constraints alone.
        const size_t before = cell->constraints()->count();
        cell->setSubtitleStringSet_isTrailingAligned_calcMinWidthFromStrs({TString("12 KB")}, false, false);
        EXPECT_EQ(cell->subtitleTextField(), subtitle);
        EXPECT_EQ(cell->constraints()->count(), before);

        // Trailing alignment: against the trailing inset, aligned to the trailing side.
        cell->setSubtitleStringSet_isTrailingAligned_calcMinWidthFromStrs({TString("12 KB")}, true, false);
        EXPECT_EQ(subtitle->alignment(), rtl ? kQOTextAlignmentLeft : kQOTextAlignmentRight);
        list.Settle();
        EXPECT_DOUBLE_EQ(TrailingDistance(cell, subtitle), 7);
        // A short name and a short subtitle leave most of the 400 points free. With the subtitle
        // held at the trailing inset, that slack falls between the two, where leading alignment
        // leaves exactly 2.
        EXPECT_GT(Gap(cell->nameTextField(), subtitle), 2);
        EXPECT_EQ(cell->constraints()->count(), before);
        // And back after the name.
        cell->setSubtitleStringSet_isTrailingAligned_calcMinWidthFromStrs({TString("12 KB")}, false, false);
        list.Settle();
        EXPECT_DOUBLE_EQ(Gap(cell->nameTextField(), subtitle), 2);

        cell->setSubtitleStringSet_isTrailingAligned_calcMinWidthFromStrs({}, false, false);
        EXPECT_EQ(cell->subtitleTextField(), nullptr);
        EXPECT_EQ(subtitle->superview(), nullptr);
    }
}

TEST(ListNameCellView, TheSubtitlesMinimumWidthAndItsTruncation) {
    TestList list(1);
    RV_TListNameCellView* cell = list.cell(0);
    cell->setTitleFont(QOFont::systemFontOfSize(12));
    cell->setSubtitleStringSet_isTrailingAligned_calcMinWidthFromStrs({TString("Shared by Ann")}, false,
                                                                      false);
    RV_TListNameSubtitleTextField* subtitle = cell->subtitleTextField();
    ASSERT_NE(subtitle, nullptr);
    EXPECT_EQ(subtitle->lineBreakMode(), kQOLineBreakByTruncatingHead);
    EXPECT_EQ(subtitle->font()->pointSize(), 12);
    // The same constraint object is read after each change below, so a new font or new strings
    // must alter its constant in place and not put another constraint in its stead.
    QOLayoutConstraint* minimum = subtitle->minWidthConstraint();
    ASSERT_NE(minimum, nullptr);
    EXPECT_TRUE(minimum->isActive());
    EXPECT_EQ(minimum->priority(), 750);
    // ⌈3 × 12 + 10⌉ = 46; a small font keeps at least 3 × 10 + 10.
    EXPECT_EQ(minimum->constant(), 46);
    subtitle->setFont(QOFont::systemFontOfSize(8));
    EXPECT_EQ(minimum->constant(), 40);

    // From the strings: the narrowest one's measured width.
    cell->setSubtitleStringSet_isTrailingAligned_calcMinWidthFromStrs(
        {TString("Shared by Ann"), TString("Ann")}, false, true);
    EXPECT_TRUE(subtitle->shouldCalcMinWidthFromStrs());
    EXPECT_DOUBLE_EQ(minimum->constant(), subtitle->minIntrinsicContentSize().width);
    // Less than the 40 that the font rule gave just before, so that floor does not apply once the
    // width is taken from the strings.
    EXPECT_LT(minimum->constant(), 40);

    // The subtitle gives way before the name.
    EXPECT_LT(
        subtitle->contentCompressionResistancePriorityForOrientation(QOLayoutConstraintOrientationHorizontal),
        cell->nameTextField()->contentCompressionResistancePriorityForOrientation(
            QOLayoutConstraintOrientationHorizontal));
}

// -- Progress and the cloud badge.

TEST(ListNameCellView, AProgressStandsInForTheCloudBadgeUntilItCompletes) {
    for (bool rtl : {false, true}) {
        SCOPED_TRACE(DirectionName(rtl));
        ScopedDirection direction(rtl);
        // The second row never has a badge, so that near the end a progress can be seen holding
        // the column by itself.
        TestList list(2);
        RV_TListNameCellView* cell = list.cell(0);
        cell->setNimbraBadge_toolTip_clickHandler(3, TString("In the cloud"), {});
        TQORef<RV_TNimbraBadgeButton> badge(cell->syncBadgeImageButton());
        ASSERT_NE(badge, nullptr);
        EXPECT_FALSE(badge->isHidden());

        cell->setProgressStatus(Running(40));
        TQORef<RV_TInlineProgressView> pie(cell->progressView());
        ASSERT_NE(pie, nullptr);
        // The badge is hidden, not removed: it keeps its frame in the column, which is why it can
        // be measured beside the progress and shown again without being set anew.
        EXPECT_TRUE(badge->isHidden());
        list.Settle();
        EXPECT_EQ(list.GuideFrame().size.height, 23);
        // One place for both.
        EXPECT_DOUBLE_EQ(TrailingDistance(cell, pie), 7);
        EXPECT_DOUBLE_EQ(TrailingDistance(cell, badge), 7);
        EXPECT_EQ(pie->frame().size, (QOSize{16, 16}));

        // The progress ends: the badge shows again without another badge call.
        cell->setProgressStatus(TNodeProgressStatus());
        EXPECT_EQ(cell->progressView(), nullptr);
        EXPECT_EQ(pie->superview(), nullptr);
        EXPECT_FALSE(badge->isHidden());
        list.Settle();
        EXPECT_EQ(list.GuideFrame().size.height, 23); // still the badge's

        // A progress in a row without a badge holds the column alone, and lets it go.
        list.cell(1)->setProgressStatus(Running(10));
        cell->setNimbraBadge_toolTip_clickHandler(0, TString(), {});
        list.Settle();
        EXPECT_EQ(list.GuideFrame().size.height, 23);
        list.cell(1)->setProgressStatus(TNodeProgressStatus());
        list.Settle();
        EXPECT_EQ(list.GuideFrame().size.height, 0);
    }
}

TEST(ListNameCellView, ABadgeMadeWhileAProgressRunsStaysHiddenUntilTheAnimatedEnd) {
    // Declared before the list, so the clock is in place when the cell is made and still there
    // when the list is torn down.
    rovantest::ScopedFakeClock clock;
    TestList list(1);
    RV_TListNameCellView* cell = list.cell(0);
    cell->setProgressStatus(Running(50));
    // The reverse of the order in the test above: the badge is made when the progress already
    // runs, so it must be hidden from the start and not by a later progress call.
    cell->setNimbraBadge_toolTip_clickHandler(3, TString(), {});
    RV_TNimbraBadgeButton* badge = cell->syncBadgeImageButton();
    ASSERT_NE(badge, nullptr);
    EXPECT_TRUE(badge->isHidden());

    QOAnimationContext::runAnimationGroup(
        [&](QOAnimationContext* context) {
            // With implicit animation allowed, the default status does not drop the progress view
            // at once. The badge has to wait for the view to go, or the two would be seen in the
            // same place.
            context->setAllowsImplicitAnimation(true);
            cell->setProgressStatus(TNodeProgressStatus());
        },
        nullptr);
    // Running to full: still there.
    EXPECT_NE(cell->progressView(), nullptr);
    EXPECT_TRUE(badge->isHidden());
    // Two seconds of the run loop let the animation end; its completion then removes the progress
    // view and shows the badge, with no further call on the cell.
    rovantest::SpinMainRunLoopFor(2);
    EXPECT_EQ(cell->progressView(), nullptr);
    EXPECT_FALSE(badge->isHidden());
}

// -- Reuse.

TEST(ListNameCellView, AReusedCellKeepsItsBadgeAndDropsTheProgressHoldOnTheGuide) {
    for (bool rtl : {false, true}) {
        SCOPED_TRACE(DirectionName(rtl));
        ScopedDirection direction(rtl);
        TestList list(1);
        RV_TListNameCellView* cell = list.cell(0);
        TQORef<NameCellTestDelegate> delegate(Autorelease((new NameCellTestDelegate)));
        cell->setLnfDelegate(delegate.get());
        cell->setNimbraBadge_toolTip_clickHandler(3, TString(), {});
        cell->setProgressStatus(Running(30));
        TQORef<RV_TNimbraBadgeButton> badge(cell->syncBadgeImageButton());
        TQORef<RV_TInlineProgressView> pie(cell->progressView());
        ASSERT_NE(pie, nullptr);
        ASSERT_TRUE(badge->isHidden());

        cell->prepareForReuse();
        EXPECT_EQ(cell->progressView(), nullptr);
        EXPECT_EQ(pie->superview(), nullptr);
        // The badge stays and shows again.
        EXPECT_EQ(cell->syncBadgeImageButton(), badge);
        EXPECT_FALSE(badge->isHidden());
        // The coordinator's state is reset although the badge button is still in the cell, so from
        // here until the next badge call the state says 0 while a button is there.
        EXPECT_EQ(cell->nimbraStateCoordinator().QuillfaneBadge(), 0);
        EXPECT_EQ(cell->nimbraStateCoordinator().ProgressStatus(), TNodeProgressStatus());
        EXPECT_EQ(cell->lnfDelegate(), nullptr);

        // The row it now shows has no badge: the height column falls back to 0 at once, not to
        // the 23 points the pie used to hold.
        cell->setNimbraBadge_toolTip_clickHandler(0, TString(), {});
        list.Settle();
        EXPECT_EQ(list.GuideFrame().size.height, 0);
        EXPECT_EQ(list.owner->constraints()->count(), 4u); // the owner's own pins
    }
}

TEST(ListNameCellView, ACellThatGoesAwayLetsGoOfItsColumns) {
    TestList list(1);
    TQOWeakPtr<RV_TListNameCellView> weak;
    {
        // An inner pool, so that autoreleased references to the cell made in this block are gone
        // before the weak pointer is asked. Left to the list's pool, they could keep the cell
        // alive until the end of the test.
        QOAutoreleasePool pool;
        list.AddCell(RV_TListNameCellView::Class(), 1);
        weak = list.cell(1);
        Show(list.cell(1), Badges{.usagard = true, .tags = true, .vendor = true, .cloud = true});
        // The progress and the cloud badge now both hold the height column, so the cell has more
        // than one claim on it to give up.
        list.cell(1)->setProgressStatus(Running(5));
        list.Settle();
        ASSERT_EQ(list.GuideFrame(), QOMakeRect(15, 31, 17, 23));
        // These two lines drop the two owners of the cell, its superview and the test's own list.
        // Nothing clears the badges first: letting go of the columns is left to the cell's
        // destruction.
        list.cell(1)->removeFromSuperview();
        list.cells.pop_back();
    }
    // Asserted, because the guide's frame says nothing about destruction while the cell is alive.
    // Row 0 is still there without badges, so a zero guide means that nothing of row 1 is left in
    // it.
    ASSERT_TRUE(weak.Expired());
    list.Settle();
    EXPECT_EQ(list.GuideFrame(), QOZeroRect);
}

// -- Geometry for the rename editor.

TEST(ListNameCellView, TheEditorsMaximumFrameBaselineAndNameRoomBothWays) {
    for (bool rtl : {false, true}) {
        for (bool badges : {false, true}) {
            SCOPED_TRACE(DirectionName(rtl) + (badges ? ", with badges" : ", no badges"));
            ScopedDirection direction(rtl);
            TestList list(1);
            RV_TListNameCellView* cell = list.cell(0);
            if (badges) Show(cell, Badges{.tags = true, .vendor = true, .eject = true});
            list.Settle();
            RV_TListNameField* name = cell->nameTextField();
            const QORect nameFrame = name->frame();
            EXPECT_EQ(cell->titleFrame(), nameFrame);

            // Room for the editor: the cell less the leading offset, the eject button and the strip.
            const double leading = 16 + 5;
            const double eject = badges ? 7 + cell->ejectButton()->frame().size.width : 0;
            // The tags and vendor columns and the trailing inset; without a cloud badge its column
            // is 0. With no badges the room is 400 - 21 - 7 = 372; with them it is 400 - 21 - 55 =
            // 324, less 7 and the eject button's width.
            const double strip = (badges ? 31 + 17 : 0) + 7;
            EXPECT_DOUBLE_EQ(LeadingOffset(cell, name), leading);
            EXPECT_DOUBLE_EQ(name->maxWidthAvailable(), kRowWidth - leading - eject - strip);

            // From the name's leading edge, maxWidthAvailable wide, past the name's own trailing edge.
            const QORect editor = cell->titleEditorMaxFrame();
            EXPECT_DOUBLE_EQ(editor.size.width, name->maxWidthAvailable());
            EXPECT_DOUBLE_EQ(editor.origin.y, nameFrame.origin.y);
            // The editor is anchored at the name's leading edge, which is the right one here, and
            // so grows to the left; left to right the shared edge is the left one.
            if (rtl) {
                EXPECT_DOUBLE_EQ(editor.origin.x + editor.size.width,
                                 nameFrame.origin.x + nameFrame.size.width);
            }
            else
                EXPECT_DOUBLE_EQ(editor.origin.x, nameFrame.origin.x);

            // Both flipped: the baseline is the field's top plus its first baseline.
            EXPECT_DOUBLE_EQ(cell->titleBaselineFromTop(),
                             nameFrame.origin.y + FirstBaselineOffsetFromTop(name));
            EXPECT_GT(cell->titleBaselineFromTop(), nameFrame.origin.y);
            EXPECT_LT(cell->titleBaselineFromTop(), nameFrame.origin.y + nameFrame.size.height);
        }
    }
}

TEST(ListNameCellView, IdealWidthCountsFromTheLeadingEdgeInBothDirections) {
    for (bool rtl : {false, true}) {
        SCOPED_TRACE(DirectionName(rtl));
        ScopedDirection direction(rtl);
        TestList list(2);
        RV_TListNameCellView* cell = list.cell(0);
        cell->setSubtitleStringSet_isTrailingAligned_calcMinWidthFromStrs({TString("3 items")}, false, false);
        cell->setEjectButtonFunc([] {});
        Show(list.cell(1), Badges{.vendor = true}); // another row's column counts too
        list.Settle();
        // The 21 is the 16 point icon and its gap of 5, the 2 stands before the subtitle, the
        // first 7 before the eject button, the 17 is the vendor column opened by row 1 and the
        // last 7 the trailing inset. The texts count at their intrinsic widths, so the result does
        // not depend on how wide the cell is now.
        const double expected = 21 + cell->nameTextField()->intrinsicContentSize().width +
                                cell->subtitleTextField()->intrinsicContentSize().width + 2 + 7 +
                                cell->ejectButton()->frame().size.width + 17 + 7;
        EXPECT_DOUBLE_EQ(cell->idealSize().width, expected);
        EXPECT_EQ(cell->idealSize().height, kRowHeight);
    }
}

TEST(ListNameCellView, TitleHitTestingHonoursHiddenCellsAndAncestors) {
    for (bool rtl : {false, true}) {
        SCOPED_TRACE(DirectionName(rtl));
        ScopedDirection direction(rtl);
        TestList list(2);
        RV_TListNameCellView* cell = list.cell(1);
        const QORect name = cell->titleFrame();
        // The middle of the name, in the owner's (the superview's) coordinates: row 1 starts at 24.
        const QOPoint inName{name.origin.x + name.size.width / 2,
                             kRowHeight + name.origin.y + name.size.height / 2};
        EXPECT_EQ(cell->hitTestInTitle(&inName), cell->nameTextField());
        // The middle of the 16 point icon: 8 in from its left edge and half of the row's 24 points
        // down, which holds in both directions.
        const QOPoint onIcon{cell->iconImageView()->frame().origin.x + 8, kRowHeight + 12};
        EXPECT_EQ(cell->hitTestInTitle(&onIcon), nullptr);
        // A null point is allowed and hits nothing.
        EXPECT_EQ(cell->hitTestInTitle(nullptr), nullptr);

        cell->setHidden(true);
        EXPECT_EQ(cell->hitTestInTitle(&inName), nullptr);
        cell->setHidden(false);
        // The cell itself is visible again here, so the miss must come from looking at its
        // ancestors as well.
        list.owner->setHidden(true);
        EXPECT_EQ(cell->hitTestInTitle(&inName), nullptr);
        list.owner->setHidden(false);

        // Hidden by the rename editor: the field answers nothing, the subtitle hides with it.
        cell->setSubtitleStringSet_isTrailingAligned_calcMinWidthFromStrs({TString("x")}, false, false);
        cell->setTitleHidden(true);
        EXPECT_TRUE(cell->subtitleTextField()->isHidden());
        EXPECT_EQ(cell->hitTestInTitle(&inName), nullptr);
        cell->setTitleHidden(false);
        EXPECT_EQ(cell->hitTestInTitle(&inName), cell->nameTextField());
    }
}

TEST(ListNameCellView, DimmingReachesEveryPartThatDrawsIt) {
    TestList list(1);
    RV_TListNameCellView* cell = list.cell(0);
    Show(cell, Badges{.tags = true, .vendor = true, .cloud = true});
    cell->setSubtitleStringSet_isTrailingAligned_calcMinWidthFromStrs({TString("x")}, false, false);
    // The progress hides the cloud badge, yet both are expected to dim, so the badge is already
    // right when it shows again.
    cell->setProgressStatus(Running(20));
    cell->setDimmed(true);
    EXPECT_TRUE(cell->nameTextField()->isDimmed());
    EXPECT_TRUE(cell->subtitleTextField()->isDimmed());
    EXPECT_TRUE(cell->tagsImageView()->isDimmed());
    EXPECT_TRUE(cell->vendorBadgeImageView()->isDimmed());
    EXPECT_TRUE(cell->syncBadgeImageButton()->isDimmed());
    EXPECT_TRUE(cell->progressView()->isDimmed());
    // Badges made while dimmed start dimmed.
    cell->setVendorBadge_toolTip(nullptr, TString());
    cell->setVendorBadge_toolTip(BadgeImage(kVendorBadgeSize), TString());
    EXPECT_TRUE(cell->vendorBadgeImageView()->isDimmed());
    cell->setDimmed(false);
    EXPECT_FALSE(cell->tagsImageView()->isDimmed());
    EXPECT_FALSE(cell->progressView()->isDimmed());
}

TEST(ListNameCellView, TheTitleImageIsASnapshotOfTheNameField) {
    TestList list(1);
    RV_TListNameCellView* cell = list.cell(0);
    TAutoRef<QOImage*> image(cell->createTitleImage());
    ASSERT_NE(image.get(), nullptr);
    // Compares the size and not the pixels: the image covers exactly the name field, without the
    // icon, the badges or the rest of the cell.
    EXPECT_EQ(image->size(), cell->nameTextField()->bounds().size);
}
