// The icon item view in a collection view over a real folder: what clicks and rubber bands hit
// through the window's dispatch, the inline editor's frame, the drop destination's entry, the
// title's drag image and the answers to assistive technologies.
#include "Browser/IconView/RV_TCollectionView.h"
#include "Browser/IconView/RV_TCollectionViewItem.h"
#include "Browser/IconView/RV_TDesktopTitleBubbleView.h"
#include "Browser/IconView/RV_TIconView.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Object/QOIndexPath.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOCell.h"
#include "Shared/TString.h"
#include "Shared/Tavin/RV_TImageView.h"
#include "Shared/Tavin/TViewUtils.h"
#include "support/CollectionViewTestSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestDraggingInfo.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/Shared/Tavin/ImagePixelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace iconviewhitstest {

namespace fs = std::filesystem;
using collectiontest::CollectionHost;

void PostAndSpin(const std::vector<QOEvent*>& events) {
    for (QOEvent* event : events)
        QOApp->postEvent_atStart(event, false);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([] { return QOApp->_queuedEventCount() == 0; }));
    rovantest::DrainMainRunLoop();
}

// A drop destination delegate that answers copy on entry and move on update.
class HitsDropDelegate : public QOObject, public TCollectionViewDelegateProtocol {
    QO_CLASS(HitsDropDelegate, QOObject)
public:
    int entered = 0, updated = 0, exited = 0, periodicAsked = 0;
    bool answers = true;
    QOArray* draggedTypesForDropTargetView(QOView* view) override {
        (void)view;
        return QOArray::arrayWithObject(QOSTR("public.file-url"));
    }
    bool respondsToDropTargetOperations() const override { return answers; }
    QODragOperation draggingEntered_dropTargetView(QODraggingInfo* info, QOView* view) override {
        (void)info;
        (void)view;
        ++entered;
        return QODragOperationCopy;
    }
    QODragOperation draggingUpdated_dropTargetView(QODraggingInfo* info, QOView* view) override {
        (void)info;
        (void)view;
        ++updated;
        return QODragOperationMove;
    }
    void draggingExited_dropTargetView(QODraggingInfo* info, QOView* view) override {
        (void)info;
        (void)view;
        ++exited;
    }
    bool wantsPeriodicDraggingUpdatesWithDropTargetView(QOView* view) override {
        (void)view;
        ++periodicAsked;
        return false;
    }

protected:
    ~HitsDropDelegate() override = default;
};

QO_DEFINE_CLASS(HitsDropDelegate, QOObject)
QO_ADOPTS(TCollectionViewDelegateProtocol)
QO_END_CLASS

// Icon 64 × 64 with an opaque square of 32 in its middle and a transparent ring of 16 around it:
// in an item view of 100 × 100 the icon stands at (18, 4), its opaque part at (34, 20, 32, 32).
constexpr QORect kOpaqueInItem{{34, 20}, {32, 32}};
// Between the icon's bottom (68) and the title's top (74), in the middle.
constexpr QOPoint kGapInItem{50, 71};

class IconViewHits : public ::testing::Test {
protected:
    void SetUp() override {
        toolkittest::ResetApplication();
        fRoot = fs::canonical(fDir.path());
        fs::create_directory(fRoot / "shown");
        fFolder = nodetest::NodeAt(fRoot / "shown");
        ASSERT_TRUE(fFolder);
        fIcon = imagetest::SolidImage({64, 64}, {{16, 16}, {32, 32}}, 0.1, 0.3, 0.8);
    }
    void TearDown() override {
        fHost.reset();
        fFolder = TRENode();
        rovantest::DrainMainRunLoop();
        toolkittest::ResetApplication();
    }
    void Show(const std::vector<std::string>& names) {
        for (const std::string& name : names)
            fDir.file("shown/" + name, "x");
        fHost = std::make_unique<CollectionHost>(fFolder);
        ASSERT_TRUE(fHost->OpenAndWait());
        ASSERT_TRUE(CollectionHost::SpinUntil(
            [&] { return fHost->view()->numberOfItems() == static_cast<QOInteger>(names.size()); }));
        fHost->window()->makeKeyAndOrderFront(nullptr);
        fHost->Realise();
        ASSERT_TRUE(fHost->window()->isKeyWindow());
        for (const std::string& name : names) {
            RV_TIconView* view = Item(name);
            ASSERT_NE(view, nullptr) << name;
            view->setIconImage(fIcon.get());
            view->setTitleStr(TString(name.c_str()));
        }
        fHost->Realise();
    }
    RV_TIconView* Item(const std::string& name) const {
        return fHost->view()->iconViewForNode(fHost->NodeOf(name));
    }
    // A point of an item view, in its superview's coordinates and in the window's.
    static QOPoint InSuperview(RV_TIconView* view, QOPoint p) {
        return view->convertPoint_toView(p, view->superview());
    }
    static QOPoint InWindow(RV_TIconView* view, QOPoint p) { return view->convertPoint_toView(p, nullptr); }
    std::vector<std::string> SelectedNames() const {
        std::vector<std::string> names;
        for (QOObject* object : *fHost->view()->selectionIndexPaths())
            names.push_back(
                collectiontest::NameOf(fHost->view()->nodeForIndexPath(qo_cast<QOIndexPath>(object))));
        return names;
    }
    // A rubber band through the window from one point of an item view to another.
    void Band(RV_TIconView* view, QOPoint from, QOPoint to, QORect* bandWhileDragging = nullptr) {
        QOWindow* w = fHost->window();
        PostAndSpin({toolkittest::Mouse(QOEventTypeLeftMouseDown, InWindow(view, from), w),
                     toolkittest::Mouse(QOEventTypeLeftMouseDragged, InWindow(view, to), w)});
        if (bandWhileDragging) *bandWhileDragging = fHost->view()->_rubberBandRect();
        PostAndSpin({toolkittest::Mouse(QOEventTypeLeftMouseUp, InWindow(view, to), w)});
    }

    nodetest::CustomNodeReleases fReleases;
    QOAutoreleasePool fPool;
    rovantest::TempDir fDir;
    fs::path fRoot;
    TRENode fFolder;
    TQORef<QOImage> fIcon;
    std::unique_ptr<CollectionHost> fHost;
};

// ---------------------------------------------------------------------------------------------
// Points

// What a point of an item hits: the opaque icon, the title, or (between them, on the icon's
// transparent ring) nothing, so that the collection view gets the click.
TEST_F(IconViewHits, APointHitsTheOpaqueIconOrTheTitleAndNothingBetween) {
    Show({"alpha.txt"});
    RV_TIconView* view = Item("alpha.txt");
    ASSERT_GT(view->titleFrame().size.width, 0);
    const QORect title = view->titleFrame();
    const QOPoint titleCentre{QORectGetMidX(title), QORectGetMidY(title)};
    const struct {
        const char* what;
        QOPoint at;
        const char* expected; // "icon", "title" or "none"
    } cases[] = {
        {"the opaque middle of the icon", {50, 36}, "icon"},
        {"the transparent ring of the icon", {22, 8}, "none"},
        {"between the icon and the title", kGapInItem, "none"},
        {"the title", titleCentre, "title"},
        {"the empty corner of the item", {2, 97}, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QOView* hit = view->hitTest(InSuperview(view, c.at));
        if (std::string(c.expected) == "icon") {
            EXPECT_EQ(hit, view->iconView());
            EXPECT_EQ(view->hitTestInIcon(InSuperview(view, c.at)), view->iconView());
        } else if (std::string(c.expected) == "title") {
            ASSERT_NE(hit, nullptr);
            EXPECT_TRUE(hit == view->titleBubbleView() || hit->isDescendantOf(view->titleBubbleView()));
            EXPECT_NE(view->hitTestInText(InSuperview(view, c.at)), nullptr);
            EXPECT_EQ(view->hitTestInIcon(InSuperview(view, c.at)), nullptr);
        } else {
            EXPECT_EQ(hit, nullptr);
            EXPECT_EQ(view->hitTestInIconOrText(InSuperview(view, c.at)), nullptr);
        }
    }
    // The collection view's questions, asked with points of its superview, reach the same parts.
    RV_TIconOrGalleryCollectionView* grid = fHost->view();
    auto inGridSuperview = [&](QOPoint p) {
        return grid->superview()->convertPoint_fromView(view->convertPoint_toView(p, grid), grid);
    };
    const QOPoint iconAt = inGridSuperview({50, 36}), gapAt = inGridSuperview(kGapInItem);
    const QOPoint titleAt = inGridSuperview(titleCentre);
    EXPECT_EQ(grid->hitTestInIconViewIcon(&iconAt), static_cast<QOObject*>(view->iconView()));
    EXPECT_EQ(grid->hitTestInIconViewIconOrText(&gapAt), nullptr);
    EXPECT_EQ(grid->hitTestInIconViewIcon(&titleAt), nullptr);
    EXPECT_NE(grid->hitTestInIconViewText(&titleAt), nullptr);
    // A hidden view is never hit.
    view->setHidden(true);
    EXPECT_EQ(view->hitTest(InSuperview(view, {50, 36})), nullptr);
    EXPECT_EQ(view->hitTestInIconOrText(InSuperview(view, {50, 36})), nullptr);
    view->setHidden(false);
}

// A press between the icon and the title falls through to the collection view, which draws a
// rubber band from there; a press on the icon selects the item and draws none.
TEST_F(IconViewHits, AClickBetweenIconAndTitleStartsARubberBandInTheCollectionView) {
    Show({"alpha.txt", "beta.txt"});
    RV_TIconView* view = Item("alpha.txt");
    QOWindow* w = fHost->window();
    EXPECT_EQ(w->contentView()->hitTest(
                  w->contentView()->convertPoint_fromView(InWindow(view, kGapInItem), nullptr)),
              static_cast<QOView*>(fHost->view()));
    QORect band{};
    Band(view, kGapInItem, {kGapInItem.x + 20, kGapInItem.y + 2}, &band);
    EXPECT_FALSE(QORectIsEmpty(band));
    EXPECT_TRUE(SelectedNames().empty());

    // On the icon: the item is selected by the click and no band is drawn.
    PostAndSpin({toolkittest::Mouse(QOEventTypeLeftMouseDown, InWindow(view, {50, 36}), w)});
    EXPECT_TRUE(QORectIsEmpty(fHost->view()->_rubberBandRect()));
    PostAndSpin({toolkittest::Mouse(QOEventTypeLeftMouseUp, InWindow(view, {50, 36}), w)});
    EXPECT_EQ(SelectedNames(), std::vector<std::string>{"alpha.txt"});
}

// With the icon hidden, only its opaque pixels count: its transparent corner hits nothing, its
// middle still hits the icon image view. A shown icon decides by its image view's own test.
TEST_F(IconViewHits, ATransparentCornerOfAHiddenIconHitsNothing) {
    Show({"alpha.txt"});
    RV_TIconView* view = Item("alpha.txt");
    const struct {
        bool hidden;
        QOPoint at;
        bool hitsIcon;
    } cases[] = {
        {true, {20, 6}, false},
        {true, {50, 36}, true},
        {false, {20, 6}, view->iconView()->hitTest({20, 6}) != nullptr},
        {false, {50, 36}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "hidden " << c.hidden << " at " << c.at.x << ", " << c.at.y);
        view->setIconHidden(c.hidden);
        EXPECT_EQ(view->isIconHidden(), c.hidden);
        EXPECT_EQ(view->hitTestInIcon(InSuperview(view, c.at)) == view->iconView(), c.hitsIcon);
        EXPECT_EQ(view->hitTest(InSuperview(view, c.at)) == view->iconView(), c.hitsIcon);
    }
}

// ---------------------------------------------------------------------------------------------
// Rubber bands

// A band from the gap under the icon: over the icon's transparent rows or the gap alone it selects
// nothing; once it reaches the title it selects the item; over the opaque middle as well.
TEST_F(IconViewHits, ARubberBandSelectsAnItemByItsPixelsAndItsTitle) {
    Show({"alpha.txt"});
    RV_TIconView* view = Item("alpha.txt");
    const QORect title = view->titleFrame();
    ASSERT_GT(title.size.width, 0);
    const struct {
        const char* what;
        QOPoint to;
        bool selects;
    } cases[] = {
        {"the gap alone", {5, 72}, false},
        {"the icon's transparent bottom rows", {5, 66}, false},
        {"the title", {5, QORectGetMidY(title)}, true},
        {"the icon's opaque middle", {40, 40}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fHost->view()->deselectAll(nullptr);
        QORect band{};
        Band(view, {95, 71}, c.to, &band);
        EXPECT_FALSE(QORectIsEmpty(band));
        EXPECT_EQ(SelectedNames(),
                  c.selects ? std::vector<std::string>{"alpha.txt"} : std::vector<std::string>{});
    }
    // The item's own answer, in the collection view's coordinates: a rectangle beside the item
    // meets nothing of it.
    EXPECT_FALSE(view->isIconOrTextInRect(QOOffsetRect(view->frame(), view->frame().size.width + 5, 0)));
    EXPECT_TRUE(view->isIconOrTextInRect(view->frame()));
}

// ---------------------------------------------------------------------------------------------
// The editor's frame

// The editor spans the view under the icon (or from the title to the edge beside it), one point in
// from each side, one point lower for titles of 12 to 14 points.
TEST_F(IconViewHits, TheEditingFrameSpansTheTitleLine) {
    Show({"alpha.txt"});
    RV_TIconView* view = Item("alpha.txt");
    view->setTitleFont(QOFont::systemFontOfSize(13));
    fHost->Realise();
    const QORect below = view->titleFrame();
    EXPECT_EQ(below.origin.y, 74);
    EXPECT_EQ(view->titleEditingFrame(), (QORect{{1, below.origin.y + 1}, {98, below.size.height}}));
    if (below.size.height == 16) EXPECT_EQ(view->titleEditingFrame(), (QORect{{1, 75}, {98, 16}}));

    const struct {
        double points;
        bool onBottom;
        QOUserInterfaceLayoutDirection direction;
        double dy;
    } cases[] = {
        {10, true, QOUserInterfaceLayoutDirectionLeftToRight, 0},
        {12, true, QOUserInterfaceLayoutDirectionLeftToRight, 1},
        {14, true, QOUserInterfaceLayoutDirectionLeftToRight, 1},
        {16, true, QOUserInterfaceLayoutDirectionLeftToRight, 0},
        {13, false, QOUserInterfaceLayoutDirectionLeftToRight, 1},
        {13, false, QOUserInterfaceLayoutDirectionRightToLeft, 1},
        {11, false, QOUserInterfaceLayoutDirectionRightToLeft, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.points << " points, on bottom " << c.onBottom << ", direction "
                                        << static_cast<int>(c.direction));
        view->setUserInterfaceLayoutDirection(c.direction);
        view->setTitleOnBottom(c.onBottom);
        view->setTitleFont(QOFont::systemFontOfSize(c.points));
        fHost->Realise();
        const QORect f = view->titleFrame();
        const double width = view->bounds().size.width;
        QORect expected = f;
        if (c.onBottom) {
            expected.origin.x = 0;
            expected.size.width = width;
        } else if (c.direction == QOUserInterfaceLayoutDirectionLeftToRight) {
            expected.size.width = width - f.origin.x;
        } else {
            expected.size.width = f.size.width + f.origin.x;
            expected.origin.x = 0;
        }
        expected.origin.y += c.dy;
        EXPECT_EQ(view->titleEditingFrame(), QOInsetRect(expected, 1, 0));
    }
    view->setTitleEnabled(false);
    EXPECT_EQ(view->titleEditingFrame(), QOZeroRect);
}

// ---------------------------------------------------------------------------------------------
// Dragging

// A drag entering the empty part of an item answers the delegate's entry; entering over the icon
// or the title it answers the update at once. Without an answering delegate the toolkit's
// answers hold and periodic updates are wanted.
TEST_F(IconViewHits, ADragEnteringOverTheIconAnswersTheUpdateAtOnce) {
    Show({"alpha.txt"});
    RV_TIconView* view = Item("alpha.txt");
    TQORef<HitsDropDelegate> delegate =
        AdoptQORef(static_cast<HitsDropDelegate*>((new HitsDropDelegate)->init()));
    view->setDelegate(delegate.get());
    EXPECT_TRUE(view->registeredDraggedTypes()->containsObject(QOSTR("public.file-url")));
    TQORef<TTestDraggingInfo> info =
        AdoptQORef(static_cast<TTestDraggingInfo*>((new TTestDraggingInfo)->init()));
    info->window = fHost->window();
    const QORect title = view->titleFrame();
    const struct {
        const char* what;
        QOPoint at;
        QODragOperation expected;
        int updates;
    } cases[] = {
        {"the empty corner", {3, 96}, QODragOperationCopy, 0},
        {"between icon and title", kGapInItem, QODragOperationCopy, 0},
        {"the icon", {50, 36}, QODragOperationMove, 1},
        {"the title", {QORectGetMidX(title), QORectGetMidY(title)}, QODragOperationMove, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        delegate->entered = delegate->updated = 0;
        info->location = InWindow(view, c.at);
        EXPECT_EQ(view->draggingEntered(info.get()), c.expected);
        EXPECT_EQ(delegate->entered, 1);
        EXPECT_EQ(delegate->updated, c.updates);
    }
    view->draggingExited(info.get());
    EXPECT_EQ(delegate->exited, 1);
    EXPECT_FALSE(view->wantsPeriodicDraggingUpdates());

    // A delegate that does not answer the operations: the toolkit view answers.
    delegate->answers = false;
    info->location = InWindow(view, {50, 36});
    EXPECT_EQ(view->draggingEntered(info.get()), view->QOView::draggingEntered(info.get()));
    EXPECT_TRUE(view->wantsPeriodicDraggingUpdates());
    // The same delegate again registers nothing anew; none unregisters the types.
    delegate->answers = true;
    view->setDelegate(nullptr);
    EXPECT_EQ(view->registeredDraggedTypes()->count(), 0u);
    EXPECT_TRUE(view->wantsPeriodicDraggingUpdates());
}

// The title's drag image of an unselected item is the selected look (the same pixels as a
// selected item's), and afterwards the item is neither selected nor a drag item and its title
// string is the one it had.
TEST_F(IconViewHits, TheTitleDragImageOfAnUnselectedItemLooksSelected) {
    Show({"alpha.txt"});
    RV_TIconView* view = Item("alpha.txt");
    ASSERT_FALSE(view->isSelected());
    TQORef<QOAttributedString> before = view->titleBubbleView()->attrString();
    QORect frame{};
    TQORef<QOImage> image = view->dragFlockingTitleImage(&frame);
    ASSERT_NE(image.get(), nullptr);
    EXPECT_FALSE(view->isSelected());
    EXPECT_FALSE(view->isDragItem());
    EXPECT_TRUE(view->titleBubbleView()->attrString()->isEqual(before.get()));
    // Relative to the icon image, in its own coordinates (y up): the bubble lies below the icon.
    const QORect dragging = view->titleDraggingFrame();
    const QORect icon = view->iconFrame();
    EXPECT_EQ(frame,
              (QORect{{dragging.origin.x - icon.origin.x, QORectGetMaxY(icon) - QORectGetMaxY(dragging)},
                      dragging.size}));
    EXPECT_LT(frame.origin.y, 0);

    const QOSize size = image->size();
    ASSERT_GT(size.width, 0);
    auto draw = [&](QOImage* what) {
        imagetest::Picture picture(static_cast<size_t>(std::ceil(size.width)),
                                   static_cast<size_t>(std::ceil(size.height)));
        picture.Draw([&] { what->drawInRect({{0, 0}, size}); });
        return picture;
    };
    const imagetest::Picture unselected = draw(image.get());
    view->setSelected(true);
    view->setDragItem(true);
    fHost->Realise();
    TQORef<QOImage> plain =
        AdoptQORef(CreateQOImageFromViewContents(view->titleBubbleView(), view->titleBubbleView()->bounds()));
    const imagetest::Picture selected = draw(plain.get());
    EXPECT_TRUE(unselected.SameAs(selected));
    view->setSelected(false);
    view->setDragItem(false);
    fHost->Realise();
    TQORef<QOImage> bare =
        AdoptQORef(CreateQOImageFromViewContents(view->titleBubbleView(), view->titleBubbleView()->bounds()));
    EXPECT_FALSE(draw(bare.get()).SameAs(unselected));

    // The icon's drag image: the icon frame moved to the origin, the image at that size.
    QORect iconRect{};
    QOImage* iconImage = view->dragFlockingIconImage(&iconRect);
    ASSERT_NE(iconImage, nullptr);
    EXPECT_EQ(iconRect, (QORect{{0, 0}, icon.size}));
    EXPECT_EQ(iconImage->size(), icon.size);

    view->setTitleEnabled(false);
    EXPECT_EQ(view->dragFlockingTitleImage(&frame), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Accessibility

// The label is the title and the annotations joined by "U31" (", "), the title alone without
// annotations. The view is one image element that follows its title, dimming and selection.
TEST_F(IconViewHits, TheAccessibilityLabelJoinsTitleAndAnnotations) {
    Show({"alpha.txt"});
    RV_TIconView* view = Item("alpha.txt");
    // "U31" of the main table.
    const std::string separator = ", ";
    const struct {
        const char* annotations;
        std::string label;
    } cases[] = {
        {"", "alpha.txt"},
        {"Shared", "alpha.txt" + separator + "Shared"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.annotations);
        view->setAccessibilityAnnotations(QOString::stringWithUTF8String(c.annotations));
        ASSERT_NE(view->accessibilityLabel(), nullptr);
        EXPECT_EQ(view->accessibilityLabel()->utf8(), c.label);
    }
    EXPECT_TRUE(view->isAccessibilityElement());
    EXPECT_FALSE(view->iconView()->isAccessibilityElement());
    ASSERT_NE(view->accessibilityRole(), nullptr);
    EXPECT_EQ(view->accessibilityRole()->utf8(), "image");
    ASSERT_NE(view->accessibilityTitle(), nullptr);
    EXPECT_EQ(view->accessibilityTitle()->utf8(), "alpha.txt");
    EXPECT_EQ(view->accessibilityFilename()->utf8(), "alpha.txt");
    EXPECT_EQ(view->accessibilityIdentifier()->utf8(), "alpha.txt");
    EXPECT_EQ(view->accessibilityHelp(), nullptr);
    EXPECT_TRUE(view->isAccessibilityEnabled());
    view->setIconDimmed(true);
    EXPECT_FALSE(view->isAccessibilityEnabled());
    view->setIconDimmed(false);
    view->setSelected(true);
    EXPECT_TRUE(view->isAccessibilitySelected());
    view->setSelected(false);
    EXPECT_FALSE(view->isAccessibilitySelected());
    // A renamed item answers its new name; the frame is the icon's, on the screen.
    view->setTitleStr(TString("gamma.txt"));
    fHost->Realise();
    EXPECT_EQ(view->accessibilityTitle()->utf8(), "gamma.txt");
    EXPECT_EQ(view->accessibilityLabel()->utf8(), "gamma.txt" + separator + "Shared");
    EXPECT_EQ(view->accessibilityFrame(),
              fHost->window()->convertRectToScreen(view->convertRect_toView(view->iconFrame(), nullptr)));
    // A subtitle shown by the next layout joins the title; the frame follows the view as it moves.
    view->setSubtitleStringSet({TString("12 KB")});
    view->setSubtitleEnabled(true);
    view->setFrameOrigin({view->frame().origin.x + 7, view->frame().origin.y});
    view->layoutSubtreeIfNeeded();
    EXPECT_EQ(view->accessibilityTitle()->utf8(), "gamma.txt" + separator + "12 KB");
    EXPECT_EQ(view->accessibilityFrame(),
              fHost->window()->convertRectToScreen(view->convertRect_toView(view->iconFrame(), nullptr)));
    view->setSubtitleEnabled(false);
    view->layoutSubtreeIfNeeded();
    EXPECT_EQ(view->accessibilityTitle()->utf8(), "gamma.txt");
    // A scroll moves the item on the screen without laying it out: the frame follows it.
    QOScrollView* scroll = fHost->view()->enclosingScrollView();
    ASSERT_NE(scroll, nullptr);
    const QORect beforeScroll = view->accessibilityFrame();
    scroll->contentView()->setBoundsOrigin({0, 9});
    EXPECT_EQ(view->accessibilityFrame(),
              fHost->window()->convertRectToScreen(view->convertRect_toView(view->iconFrame(), nullptr)));
    EXPECT_NE(view->accessibilityFrame(), beforeScroll);
    scroll->contentView()->setBoundsOrigin({0, 0});
    // The hit test of a screen point answers the icon view itself over the icon, nil between.
    auto screen = [&](QOPoint p) { return fHost->window()->convertPointToScreen(InWindow(view, p)); };
    EXPECT_EQ(view->accessibilityHitTest(screen({50, 36})), static_cast<QOObject*>(view));
    EXPECT_EQ(view->accessibilityHitTest(screen(kGapInItem)), nullptr);
}

// The actions are open and show-menu, in that order: open clicks and double-clicks the icon's
// middle through the application's queue, show-menu asks the context menu there.
TEST_F(IconViewHits, TheOpenAndShowMenuActionsComeInThatOrder) {
    Show({"alpha.txt", "beta.txt"});
    RV_TIconView* view = Item("alpha.txt");
    QOArray* actions = view->accessibilityActionNames();
    ASSERT_EQ(actions->count(), 2u);
    EXPECT_TRUE(actions->objectAtIndex(0)->isEqual(QOAccessibilityOpenAction));
    EXPECT_TRUE(actions->objectAtIndex(1)->isEqual(QOAccessibilityShowMenuAction));

    collectiontest::FixtureCollectionController* controller = fHost->controller();
    controller->mouseDownClickCounts.clear();
    view->accessibilityPerformAction(QOAccessibilityOpenAction);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([] { return QOApp->_queuedEventCount() == 0; }));
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(controller->mouseDownClickCounts, (std::vector<long>{1, 2}));
    EXPECT_EQ(SelectedNames(), std::vector<std::string>{"alpha.txt"});

    // Opening asked for no menu; showing the menu asks the collection view for it.
    EXPECT_EQ(fHost->view()->menuRequests, 0);
    view->accessibilityPerformAction(QOAccessibilityShowMenuAction);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([] { return QOApp->_queuedEventCount() == 0; }));
    rovantest::DrainMainRunLoop();
    EXPECT_GE(fHost->view()->menuRequests, 1);
    EXPECT_EQ(controller->mouseDownClickCounts, (std::vector<long>{1, 2}));
    // Another action does nothing.
    view->accessibilityPerformAction(QOSTR("QOAccessibilityPressAction"));
    EXPECT_EQ(QOApp->_queuedEventCount(), 0u);
}

} // namespace iconviewhitstest
