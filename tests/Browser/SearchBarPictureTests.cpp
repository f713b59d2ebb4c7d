// The search bar as drawn, in both layout directions: the scope bar with its second scope chosen
// and two criteria rows, on a query node of a real folder, in a window of the offscreen backend.
// The picture is kept with ROVAN_SNAPSHOT_DIR and checked by its pixels: the selected scope
// button's accent, each row's pop-ups and minus and plus buttons drawn where their frames lie, on
// the side the direction puts them.
#include "FindFile/Slices/RV_TSearchCriteriaViewController.h"
#include "FindFile/Slices/RV_TSearchScopeSliceController.h"
#include "FindFile/Slices/RV_TSearchSliceController.h"
#include "Nodes/TMDQueryAliasNode.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOButton.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOLayoutDirection.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOPopUpButton.h"
#include "Platform/Toolkit/QORuleEditor.h"
#include "Platform/Toolkit/QOSearchField.h"
#include "Platform/Toolkit/QOWindow.h"
#include "support/CriteriaRowSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Stands in for the search bar's owner. It answers with a fixed target and asks for a scope bar,
// and it ignores the bar's notices, so clicking a scope does not replace the target during the
// test.
class TSearchPictureContainer : public QOObject, public TSearchSliceContainer {
    QO_CLASS(TSearchPictureContainer, QOObject)
public:
    TRENode searchTarget() const override { return target; }
    bool showScopeBar() const override { return true; }
    bool usesSuggestions() const override { return false; }
    bool isChronarBrowser() const override { return false; }
    void searchWasChanged() override {}
    void targetToSearch(const TRENode&) override {}
    // Filled before the bar is given this container and emptied in TearDown, so the query node is
    // not held past the test.
    TRENode target;
};
QO_DEFINE_CLASS(TSearchPictureContainer, QOObject)
QO_ADOPTS(TSearchSliceContainer)
QO_END_CLASS


// Pixels of a frame (in the window) unlike the colour.
size_t SearchPictureUnlike(QOBitmapImageRep* picture, QORect frame, const drawingtest::RGBA& colour) {
    size_t unlike = 0;
    // Samples lie at pixel centres: a frame from 10 with a width of 3 is read at 10.5, 11.5 and
    // 12.5. An empty frame has no samples and gives 0, which the callers' thresholds then report
    // as not drawn.
    for (double y = frame.origin.y + 0.5; y < QORectGetMaxY(frame); y += 1)
        for (double x = frame.origin.x + 0.5; x < QORectGetMaxX(frame); x += 1)
            if (!drawingtest::Near(drawingtest::PixelAt(picture, x, y), colour, 24)) ++unlike;
    return unlike;
}

// Pixels of a frame clearly bluer than grey: the accent of a selected control.
size_t SearchPictureAccent(QOBitmapImageRep* picture, QORect frame) {
    size_t accent = 0;
    for (double y = frame.origin.y + 0.5; y < QORectGetMaxY(frame); y += 1)
        for (double x = frame.origin.x + 0.5; x < QORectGetMaxX(frame); x += 1) {
            const drawingtest::RGBA p = drawingtest::PixelAt(picture, x, y);
            // Greys have equal red and blue and fail the first test, as 200 is not above 260; the
            // second leaves out dark blues. A pixel with red 0 and blue 255 counts.
            if (p.b > p.r + 60 && p.b > 150) ++accent;
        }
    return accent;
}

class SearchBarPicture : public ::testing::Test {
protected:
    void TearDown() override {
        // The pointers are checked because the test also calls this before anything is built. The
        // bar is torn down first, while its container still has a target and its window is still
        // up.
        if (fBar) fBar->aboutToTearDown();
        if (fContainer) fContainer->target = TRENode();
        if (fWindow) fWindow->orderOut(nullptr);
        // The direction belongs to the whole application, so a later test would inherit right to
        // left if it were not put back.
        QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
        // Work queued by the teardown runs here, while the members still keep the bar, container
        // and window alive.
        rovantest::DrainMainRunLoop();
    }
    // The bar in a window of its own, on a search of the folder, with its scope bar and two rows.
    void Show() {
        // The folder has to exist before its canonical path is taken below, since fs::canonical
        // throws for a missing path.
        fDir.file("Reports/budget.txt", "b");
        fWindow = AdoptQORef((new QOWindow)->initWithContentRect_styleMask_backing_defer(
                {{100, 100}, {700, 200}}, QOWindowStyleMaskTitled, QOBackingStoreBuffered, false));
        fField = AdoptQORef(static_cast<QOSearchField*>((new QOSearchField)->initWithFrame({{480, 170}, {200, 22}})));
        fWindow->contentView()->addSubview(fField.get());
        fContainer = AdoptQORef(static_cast<TSearchPictureContainer*>((new TSearchPictureContainer)->init()));
        // Criteria of a search from the folder: the scopes everywhere and the folder.
        QOMutableDictionary* criteria = QOMutableDictionary::dictionary();
        criteria->setObject_forKey(
                QOString::stringWithUTF8String(fs::canonical(fDir.path() / "Reports").c_str()), QOSTR("CurrentFolderPath"));
        criteria->setObject_forKey(QONumber::numberWithInt(int32_t('SCev')), QOSTR("RXScope"));
        StFetchAndReleaseNodeForQuery builder;
        builder.SetQuerySpec(TString("kMDItemFSName = \"*budget*\"cd"), criteria, 1, TString(), false);
        // The same folder as CurrentFolderPath in the criteria, so the search's location and its
        // folder scope agree.
        builder.SetHereLocation(nodetest::NodeAt(fDir.path() / "Reports"));
        fContainer->target = builder.NodeForQueryAlias();
        // A node of another kind stops the setup here, where the cause is plain, and not later as
        // a missing scope button.
        ASSERT_TRUE(TMDQueryAliasNode::ForNode(fContainer->target));
        fBar = AdoptQORef(static_cast<RV_TSearchSliceController*>((new RV_TSearchSliceController)->init()));
        fBar->view()->setFrame({{0, 0}, {700, 160}});
        fWindow->contentView()->addSubview(fBar->view());
        fBar->setToolbarSearchField(fField.get());
        // The container answers what is searched and whether a scope bar is shown, so it is
        // attached before either part of the bar is made visible.
        fBar->setContainerController(fContainer.get());
        ASSERT_TRUE(fBar->setScopeIsVisible(true));
        fBar->setCriteriaIsVisible(true);
        // Two rows that read "Kind is images" and "Name contains budget". Each has three columns,
        // which is why the test looks for pop-ups in columns 0 to 2.
        QOArray* rows = QOArray::arrayWithObjects(
                {rovantest::StoredCriteriaRow({kMDItemKind, QONumber::numberWithInt(300), QONumber::numberWithInt(408)},
                                  {QOSTR("Kind"), QOSTR("is"), QOSTR("images")}),
                 rovantest::StoredCriteriaRow({kMDItemDisplayName, QONumber::numberWithInt(100), QONumber::numberWithInt(104)},
                                  {QOSTR("Name"), QOSTR("contains"), QOSTR("budget")})});
        fBar->setCriteriaTo(rows);
        fWindow->makeKeyAndOrderFront(nullptr);
        // The folder's scope, the second button.
        ASSERT_TRUE(Slice());
        // Radio indexes the subviews without a bounds check, so the count is tested before the
        // second button is asked for.
        ASSERT_GE(Slice()->axScopeRadioGroupView()->_subviews().size(), 2u);
        ASSERT_TRUE(Radio(1));
        Radio(1)->performClick(nullptr);
        // Lets work queued by the click finish, and the layout below then settles the frames, so
        // the picture and the measured rectangles agree.
        rovantest::DrainMainRunLoop();
        fWindow->contentView()->layoutSubtreeIfNeeded();
        // Checked after the click, to show that changing the scope has kept both rows.
        ASSERT_EQ(Editor()->numberOfRows(), 2);
    }
    RV_TSearchScopeSlice* Slice() const { return fBar->scopeSliceController()->scopeSlice(); }
    QOButton* Radio(long i) const {
        return QOAsKind<QOButton>(Slice()->axScopeRadioGroupView()->_subviews()[static_cast<size_t>(i)].get());
    }
    QORuleEditor* Editor() const { return fBar->criteriaController()->criteriaRuleEditor(); }
    // A nil target view means window coordinates, the space in which the picture's pixels are
    // read.
    static QORect InWindow(QOView* view) { return view->convertRect_toView(view->bounds(), nullptr); }
    QOBitmapImageRep* Picture(const std::string& name) {
        // Marks the content as needing display, so a picture does not depend on what happened to
        // be drawn before.
        fWindow->contentView()->setNeedsDisplay(true);
        fWindow->displayIfNeeded();
        QOOffscreenBackend* backend = QOOffscreenBackend::Current();
        if (!backend) return nullptr;
        // Not a fatal check: if the snapshot cannot be written, the picture is still returned and
        // its pixels are still tested.
        EXPECT_EQ(drawingtest::WriteSnapshot(backend, fWindow.get(), fs::canonical(fDir.path()), name), 0);
        return backend->imageOfWindow(fWindow.get());
    }

    // Declared first and so destroyed last, after the bar, the container and the folder.
    nodetest::CustomNodeReleases fReleases;
    rovantest::TempDir fDir{"rovan-search-bar-picture"};
    TQORef<QOWindow> fWindow;
    TQORef<QOSearchField> fField;
    TQORef<TSearchPictureContainer> fContainer;
    TQORef<RV_TSearchSliceController> fBar;
};

TEST_F(SearchBarPicture, TheScopeBarAndTwoRowsInBothDirections) {
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        // One pool per pass, so autoreleased objects of the first direction are gone before the
        // second bar is built.
        QOAutoreleasePool pool;
        // Takes down the previous pass's bar. It also resets the direction to left to right, so it
        // must come before the direction is set below.
        TearDown();
        QOSetApplicationUserInterfaceLayoutDirection(rtl ? QOUserInterfaceLayoutDirectionRightToLeft
                                                         : QOUserInterfaceLayoutDirectionLeftToRight);
        Show();
        // A fatal check inside Show returns from Show alone, so the test has to stop itself before
        // using a half-built bar.
        if (HasFatalFailure()) return;
        QOBitmapImageRep* picture = Picture(rtl ? "search-bar-rtl.png" : "search-bar-ltr.png");
        ASSERT_TRUE(picture);
        // A point near the window's corner, taken as empty; the checks for drawn controls compare
        // against its colour.
        const drawingtest::RGBA background = drawingtest::PixelAt(picture, 2, 2);

        // The scope bar: the second button chosen shows the accent, the first none.
        EXPECT_EQ(Radio(1)->state(), QOControlStateValueOn);
        EXPECT_GT(SearchPictureAccent(picture, InWindow(Radio(1))), 10u) << "the chosen scope shows no accent";
        EXPECT_EQ(SearchPictureAccent(picture, InWindow(Radio(0))), 0u) << "the other scope shows the accent";
        const QORect first = InWindow(Radio(0)), second = InWindow(Radio(1));
        // One check serves both directions. With midpoints of 100 and 180 the comparison is false,
        // which is right for left to right; in the mirrored layout the second lies to the left and
        // it is true.
        EXPECT_EQ(rtl, QORectGetMidX(second) < QORectGetMidX(first)) << "the scopes' order";

        // Each row: its pop-ups in order from the leading side, its minus and plus buttons on the
        // trailing side past them; each drawn inside its frame.
        for (long r = 0; r < 2; ++r) {
            SCOPED_TRACE("row " + std::to_string(r));
            std::vector<QORect> popUps;
            for (long c = 0; c < 3; ++c)
                if (QOPopUpButton* popUp = Editor()->popUpButtonForColumn_ofRow(c, r)) popUps.push_back(InWindow(popUp));
            // A column without a pop-up is skipped above, so a row may have two or three; fewer
            // would leave no order to compare.
            ASSERT_GE(popUps.size(), 2u);
            for (size_t i = 0; i < popUps.size(); ++i) {
                EXPECT_GT(SearchPictureUnlike(picture, popUps[i], background), 40u) << "pop-up " << i << " not drawn";
                if (i > 0) EXPECT_EQ(rtl, QORectGetMidX(popUps[i]) < QORectGetMidX(popUps[i - 1])) << "pop-up " << i;
            }
            const QORect minus = InWindow(Editor()->minusButtonForRow(r)), plus = InWindow(Editor()->plusButtonForRow(r));
            EXPECT_GT(SearchPictureUnlike(picture, minus, background), 8u) << "the minus button not drawn";
            EXPECT_GT(SearchPictureUnlike(picture, plus, background), 8u) << "the plus button not drawn";
            EXPECT_EQ(rtl, QORectGetMidX(plus) < QORectGetMidX(minus)) << "minus then plus";
            const QORect window = InWindow(fWindow->contentView());
            // The content is 700 wide, so its middle is at 350: left to right, the minus button's
            // middle must not lie left of that, and right to left it must.
            EXPECT_EQ(rtl, QORectGetMidX(minus) < QORectGetMidX(window)) << "the buttons on the trailing side";
            // The comparison is turned round from the one above, because the first pop-up belongs
            // on the opposite side from the buttons.
            EXPECT_EQ(rtl, QORectGetMidX(popUps.front()) > QORectGetMidX(window)) << "the pop-ups on the leading side";
        }
    }
}

} // namespace
