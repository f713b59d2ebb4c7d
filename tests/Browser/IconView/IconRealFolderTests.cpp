// The icon view over a real folder as a person keeps one: names with accents and numbers, a hidden
// file, a long name, tagged files and a subfolder, shown through the real data source, view
// settings and container in an offscreen window, arranged by name, by size and grouped by kind, in
// both reading directions; a second pane on the folder shows what the first left; the pictures
// are checked by their pixels and kept with ROVAN_SNAPSHOT_DIR.
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/IconView/RV_TCollectionView.h"
#include "Browser/IconView/RV_TCollectionViewItem.h"
#include "Browser/IconView/RV_TDesktopTitleBubbleView.h"
#include "Browser/IconView/RV_TIconCollectionGroupHeaderView.h"
#include "Browser/IconView/RV_TIconCollectionViewController.h"
#include "Browser/IconView/RV_TIconCollectionViewKeepArrangedLayout.h"
#include "Browser/IconView/RV_TIconView.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TBrowserContainerController.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Browser/RV_TStandardViewSettings.h"
#include "Browser/RV_TViewSettingsRecords.h"
#include "ItemInfo/TIconFetcher.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NSSidebarStores.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOIndexPath.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOAnimationEngine.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOCollectionViewLayout.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TRef.h"
#include "Tags/RV_TTagInfo.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Browser/ScopedComparatorLocale.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../WindowContainerSupport.h"

namespace iconrealfoldertest {

namespace fs = std::filesystem;
using containertest::Pane;

const std::string kLongName = "Ein sehr langer Name, der nicht auf zwei Zeilen passt und gekürzt wird.txt";

// The folder's files, their sizes (all different, so that the size order is known) and tags.
struct FolderEntry {
    std::string name;
    size_t size;
    std::vector<std::pair<const char*, int64_t>> tags; // names and colours
};
const std::vector<FolderEntry> kFiles = {
    {"Äpfel.txt", 700, {{"Red", 6}}}, {"apricot.txt", 10, {}},    {"crème.txt", 300, {{"Green", 2}, {"Work", 0}}},
    {"File 2.txt", 50, {}},           {"File 10.txt", 20, {}}, {kLongName, 900, {}},
    {"Öl.txt", 400, {}},              {"zebra.txt", 150, {}},
};

// The shown items' names, in the view's order (the sections' items one after the other).
std::vector<std::string> ShownNames(RV_TIconCollectionViewController* icons) {
    std::vector<std::string> names;
    const QOInteger count = icons->collectionView()->numberOfItems();
    for (QOInteger i = 0; i < count; ++i)
        if (const TRENode node = icons->nodeAtIndex(i)) names.push_back(node.Name().StringRef()->utf8());
    return names;
}

// Whether `a` comes before `b` among the names (both shown).
::testing::AssertionResult Before(const std::vector<std::string>& names, const std::string& a, const std::string& b) {
    const auto ia = std::find(names.begin(), names.end(), a), ib = std::find(names.begin(), names.end(), b);
    if (ia == names.end() || ib == names.end()) return ::testing::AssertionFailure() << a << " or " << b << " not shown";
    if (ia < ib) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << b << " comes before " << a;
}

class IconRealFolder : public ::testing::Test {
protected:
    void SetUp() override {
        toolkittest::ResetApplication();
        RVRovanViewGutsController::initializeCounted();
        RV_TUserDefaults::setFourCharCode_forRegID('icnv', UDefaults::RegistryID(184));
        fRoot = fs::canonical(fDir.path()) / "shown";
        fs::create_directory(fRoot);
        for (const FolderEntry& entry : kFiles) {
            fDir.file("shown/" + entry.name, std::string(entry.size, 'x'));
            if (entry.tags.empty()) continue;
            QOMutableArray* tags = QOMutableArray::mutableArray();
            for (const auto& [name, colour] : entry.tags)
                tags->addObject(RV_TTagInfo::tagAttributes_withLabel(TString(name), colour));
            ASSERT_EQ(NodeSetPropertyAsKFArray(nodetest::NodeAt(fRoot / entry.name).GetNodeRef(), 'ftat', tags, nullptr, 0),
                      0);
        }
        fDir.file("shown/.hidden.txt", "hidden");
        fDir.dir("shown/Sub");
        fDir.file("shown/Sub/inside.txt", "in");
    }
    void TearDown() override {
        fPane.reset();
        QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(184));
        RVRovanViewGutsController::finalizeCounted();
        rovantest::DrainMainRunLoop();
        toolkittest::ResetApplication();
    }
    std::unique_ptr<Pane> OpenPane(QODictionary* state = nullptr) {
        return OpenPaneOn(nodetest::NodeAt(fRoot), state);
    }
    static std::unique_ptr<Pane> OpenPaneOn(const TRENode& folder, QODictionary* state = nullptr) {
        auto pane = std::make_unique<Pane>(TRENodeVector(folder.GetTargetPath()), state);
        EXPECT_TRUE(pane->WaitPopulated());
        return pane;
    }
    static RV_TIconCollectionViewController* IconsOf(const Pane& pane) {
        return qo_cast<RV_TIconCollectionViewController>(pane->browserViewController());
    }
    RV_TIconCollectionViewController* Icons() const { return IconsOf(*fPane); }
    RV_TNodeViewSettings* Settings() const { return Icons()->viewSettings(); }
    // Until the view shows every item the data source lists, the made items laid out and drawn.
    bool WaitShown(const Pane& pane, size_t items) const {
        const bool shown = pane.SpinUntil([&] {
            RV_TIconCollectionViewController* icons = IconsOf(pane);
            RV_TBrowserViewDataSource* source = pane->dataSource();
            return icons && source && !source->isBusy() && icons->collectionView() &&
                   static_cast<size_t>(icons->collectionView()->numberOfItems()) == items;
        });
        Realise(pane);
        return shown;
    }
    static void Realise(const Pane& pane) {
        pane.window()->layoutIfNeeded();
        if (RV_TCollectionView* view = IconsOf(pane)->collectionView()) view->_tileIfNeeded();
        pane.window()->displayIfNeeded();
        rovantest::DrainMainRunLoop();
        if (RV_TCollectionView* view = IconsOf(pane)->collectionView()) view->_tileIfNeeded();
        pane.window()->displayIfNeeded();
    }
    RV_TIconView* ItemView(const std::string& name) const {
        RV_TIconCollectionViewController* icons = Icons();
        const QOInteger count = icons->collectionView()->numberOfItems();
        for (QOInteger i = 0; i < count; ++i)
            if (const TRENode node = icons->nodeAtIndex(i); node && node.Name().StringRef()->utf8() == name)
                return icons->iconCollectionView()->iconViewForNode(node);
        return nullptr;
    }
    // The frames (in the collection view) of the first row's items, in the order shown.
    std::vector<QORect> FirstRowFrames() const {
        std::vector<QORect> row;
        RV_TIconCollectionViewController* icons = Icons();
        const QOInteger count = icons->collectionView()->numberOfItems();
        for (QOInteger i = 0; i < count; ++i) {
            const QORect frame = icons->frameForNode(icons->nodeAtIndex(i));
            if (!row.empty() && frame.origin.y != row.front().origin.y) break;
            row.push_back(frame);
        }
        return row;
    }
    // The picture of the pane's window once nothing moves and no fetch is on its way.
    static QOBitmapImageRep* SteadyPicture(const Pane& pane) {
        Realise(pane);
        EXPECT_TRUE(pane.SpinUntil([] {
            return !QOAnimationEngine::shared()->isTicking() && TIconFetcher::PendingFetcherCountForTesting() == 0;
        })) << "the layout did not settle or the fetches did not end";
        Realise(pane);
        IconsOf(pane)->collectionView()->setNeedsDisplay(true);
        pane.window()->displayIfNeeded();
        QOOffscreenBackend* backend = QOOffscreenBackend::Current();
        return backend ? backend->imageOfWindow(pane.window()) : nullptr;
    }
    // The names of the items wholly on screen whose icon frame holds no ink in the picture (or,
    // with a size, whose icon is not of that size); `checked` counts the items looked at.
    static std::vector<std::string> ItemsWithoutIcons(const Pane& pane, QOBitmapImageRep* picture, double size,
                                                      size_t& checked) {
        std::vector<std::string> missing;
        RV_TIconCollectionViewController* icons = IconsOf(pane);
        RV_TCollectionView* view = icons->collectionView();
        const drawingtest::RGBA background = drawingtest::PixelAt(picture, 2, 2);
        const QORect visible = view->visibleRect();
        checked = 0;
        for (QOInteger i = 0; i < view->numberOfItems(); ++i) {
            const TRENode node = icons->nodeAtIndex(i);
            auto* item = qo_cast<RV_TIconView>(icons->iconCollectionView()->iconViewForNode(node));
            if (!item) continue;
            const QORect icon = item->iconFrame();
            if (!QORectContainsRect(visible, item->convertRect_toView(icon, view))) continue;
            ++checked;
            const double side = item->iconSize().width;
            if ((size > 0 && side != size) || CountUnlike(picture, item, icon, background) < side * side / 16)
                missing.push_back(node.Name().StringRef()->utf8());
        }
        return missing;
    }
    // Icons of a size drawn for the first time come a moment after the item is drawn (the item
    // is then told): until every item on screen shows its icon, within the deadline.
    static void ExpectIconsDrawn(const Pane& pane, double size = 0) {
        std::vector<std::string> missing;
        size_t checked = 0;
        const bool all = pane.SpinUntil([&] {
            QOBitmapImageRep* picture = SteadyPicture(pane);
            missing = picture ? ItemsWithoutIcons(pane, picture, size, checked) : std::vector<std::string>{"(no picture)"};
            return missing.empty();
        });
        EXPECT_TRUE(all) << "without their icons: " << testing::PrintToString(missing);
        EXPECT_GE(checked, 3u) << "items on screen";
    }
    // The picture of the pane's window, kept as `name`, once the items on screen show their icons.
    QOBitmapImageRep* Picture(const Pane& pane, const std::string& name) const {
        ExpectIconsDrawn(pane);
        SteadyPicture(pane);
        QOOffscreenBackend* backend = QOOffscreenBackend::Current();
        if (!backend) return nullptr;
        EXPECT_EQ(drawingtest::WriteSnapshot(backend, pane.window(), fs::canonical(fDir.path()), name), 0);
        return backend->imageOfWindow(pane.window());
    }
    // Pixels of a rectangle (in a view) of the picture unlike the colour.
    static size_t CountUnlike(QOBitmapImageRep* picture, QOView* view, QORect rect, const drawingtest::RGBA& colour) {
        const QORect inWindow = view->convertRect_toView(rect, nullptr);
        size_t unlike = 0;
        for (double y = inWindow.origin.y + 0.5; y < QORectGetMaxY(inWindow); y += 1)
            for (double x = inWindow.origin.x + 0.5; x < QORectGetMaxX(inWindow); x += 1)
                if (!drawingtest::Near(drawingtest::PixelAt(picture, x, y), colour, 24)) ++unlike;
        return unlike;
    }

    rovantest::TempDir fDir{"rovan-icon-real-folder"};
    fs::path fRoot;
    std::unique_ptr<Pane> fPane;
};

constexpr size_t kShownItems = 9; // the eight files and the subfolder; the hidden file is not shown

// By name, by size and grouped by kind; the rows justified; each setting of the folder's view
// settings costs one layout update; the long name's second line is truncated in the middle; a
// selection shows its bubble; the group header stays pinned.
TEST_F(IconRealFolder, ArrangedByNameBySizeAndGroupedByKindInBothDirections) {
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        QOSetApplicationUserInterfaceLayoutDirection(rtl ? QOUserInterfaceLayoutDirectionRightToLeft
                                                         : QOUserInterfaceLayoutDirectionLeftToRight);
        const std::string suffix = rtl ? "-rtl.png" : "-ltr.png";
        fPane = OpenPane();
        ASSERT_NE(Icons(), nullptr) << "the pane shows icons";
        RV_TIconCollectionViewController* icons = Icons();
        // Kept arranged by name, titles below: justified rows.
        Settings()->setIconViewArrangeBy(4);
        Settings()->setIconViewLabelOnBottom(true);
        Settings()->setIconViewIconSize(64);
        ASSERT_TRUE(WaitShown(*fPane, kShownItems));
        ASSERT_TRUE(fPane->SpinUntil([&] {
            StQOReadLock lock((*fPane)->dataSource());
            return (*fPane)->dataSource()->sortBy() == TSortBy('dnam');
        }));
        ASSERT_TRUE(WaitShown(*fPane, kShownItems));

        const std::vector<std::string> byName = ShownNames(icons);
        EXPECT_EQ(byName.size(), kShownItems);
        EXPECT_EQ(std::count(byName.begin(), byName.end(), ".hidden.txt"), 0) << "the hidden file is not shown";
        EXPECT_TRUE(Before(byName, "File 2.txt", "File 10.txt")) << "numbers sort by their value";
        EXPECT_TRUE(Before(byName, "Äpfel.txt", "apricot.txt")) << "an accent does not send a name to the end";
        EXPECT_TRUE(Before(byName, "crème.txt", "File 2.txt"));
        EXPECT_TRUE(Before(byName, "File 10.txt", "Öl.txt"));
        EXPECT_TRUE(Before(byName, "Öl.txt", "zebra.txt"));
        EXPECT_TRUE(Before(byName, kLongName, "File 2.txt"));

        // Justified: the first row's items stand with equal gaps between them and at both margins
        // (a point either way for the rounding), and the row reads in the window's direction.
        RV_TIconCollectionViewKeepArrangedLayout* layout = icons->iconCollectionViewKeepArrangedLayout();
        ASSERT_TRUE(layout);
        EXPECT_TRUE(layout->isJustifiedLayout());
        const std::vector<QORect> row = FirstRowFrames();
        ASSERT_GE(row.size(), 3u);
        ASSERT_LT(row.size(), kShownItems) << "more than one row";
        std::vector<QORect> leftToRight = row;
        std::sort(leftToRight.begin(), leftToRight.end(),
                  [](const QORect& a, const QORect& b) { return a.origin.x < b.origin.x; });
        EXPECT_EQ(rtl, row.front().origin.x > row.back().origin.x) << "the first item on the reading side";
        const double width = icons->collectionView()->bounds().size.width;
        std::vector<double> gaps{leftToRight.front().origin.x - layout->sectionInset().left};
        for (size_t i = 1; i < leftToRight.size(); ++i)
            gaps.push_back(leftToRight[i].origin.x - QORectGetMaxX(leftToRight[i - 1]));
        gaps.push_back(width - layout->sectionInset().right - QORectGetMaxX(leftToRight.back()));
        for (double gap : gaps) EXPECT_NEAR(gap, gaps[1], 1.5) << "gaps of the first row";

        // The long name takes two lines, the second truncated in the middle, its ink on both.
        RV_TIconView* longItem = ItemView(kLongName);
        ASSERT_TRUE(longItem);
        RV_TDesktopTitleBubbleView* bubble = longItem->titleBubbleView();
        ASSERT_TRUE(bubble);
        const std::vector<QORect> lines = bubble->lineBubbleFrames();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(bubble->linesToDrawNotTruncated(), 1u);
        // The tagged files show their tags; the others none.
        ASSERT_TRUE(ItemView("Äpfel.txt"));
        EXPECT_FALSE(ItemView("Äpfel.txt")->tagColorIndexes().empty());
        ASSERT_TRUE(ItemView("crème.txt"));
        EXPECT_FALSE(ItemView("crème.txt")->tagColorIndexes().empty());
        ASSERT_TRUE(ItemView("apricot.txt"));
        EXPECT_TRUE(ItemView("apricot.txt")->tagColorIndexes().empty());

        // Selected, the long name's title shows the selection bubble.
        icons->selectNodesNowOrLater(TRENodeVector{
            icons->nodeAtIndex(std::find(byName.begin(), byName.end(), kLongName) - byName.begin())});
        QOBitmapImageRep* byNamePicture = Picture(*fPane, "icon-folder-by-name" + suffix);
        ASSERT_TRUE(byNamePicture);
        const drawingtest::RGBA background = drawingtest::PixelAt(byNamePicture, 2, 2);
        for (const QORect& line : lines)
            EXPECT_GT(CountUnlike(byNamePicture, bubble, line, background), 30u) << "the bubble and text on each line";
        {
            const QORect first = bubble->convertRect_toView(lines[0], nullptr);
            const drawingtest::RGBA inBubble = drawingtest::PixelAt(byNamePicture, first.origin.x + 2, QORectGetMidY(first));
            EXPECT_FALSE(drawingtest::Near(inBubble, background, 20)) << "the selection bubble " << inBubble;
        }
        // The columns of the first row, in the picture: each item's middle column holds ink (its
        // title), the middle of each gap none.
        for (size_t i = 0; i + 1 < leftToRight.size(); ++i) {
            const QORect gap{{QORectGetMaxX(leftToRight[i]), leftToRight[i].origin.y},
                             {leftToRight[i + 1].origin.x - QORectGetMaxX(leftToRight[i]), leftToRight[i].size.height}};
            if (gap.size.width < 1) continue;
            EXPECT_EQ(CountUnlike(byNamePicture, icons->collectionView(), gap, background), 0u) << "gap " << i;
        }

        // By size (kept arranged): the files from the largest, as sizes sort at first.
        Settings()->setIconViewArrangeBy(9);
        EXPECT_TRUE(icons->isKeepArranged());
        EXPECT_TRUE(fPane->SpinUntil([&] {
            std::vector<std::string> names = ShownNames(icons);
            names.erase(std::remove(names.begin(), names.end(), "Sub"), names.end());
            return names == std::vector<std::string>{kLongName, "Äpfel.txt", "Öl.txt", "crème.txt",
                                                     "zebra.txt", "File 2.txt", "File 10.txt", "apricot.txt"};
        })) << "by size: " << testing::PrintToString(ShownNames(icons));
        Picture(*fPane, "icon-folder-by-size" + suffix);

        // Icon size, text size and label position through the view settings: one layout update each.
        const struct {
            const char* what;
            std::function<void()> change;
        } changes[] = {
            {"icon size", [&] { Settings()->setIconViewIconSize(96); }},
            {"text size", [&] { Settings()->setIconViewTextSize(14); }},
            {"label position", [&] { Settings()->setIconViewLabelOnBottom(false); }},
            {"label position back", [&] { Settings()->setIconViewLabelOnBottom(true); }},
        };
        for (const auto& c : changes) {
            SCOPED_TRACE(c.what);
            const uint64_t before = icons->layoutControllerUpdateCount();
            c.change();
            EXPECT_EQ(icons->layoutControllerUpdateCount(), before + 1);
            Realise(*fPane);
        }
        EXPECT_EQ(icons->iconSize(), 96);
        EXPECT_EQ(icons->textSize(), 14);
        // Grouped by kind: the folder and the texts in sections of their own, each with its header;
        // the header of the section scrolled into stays at the top.
        // (The grouping's change builds a new controller.)
        Settings()->setGroupBy('kind');
        ASSERT_TRUE(fPane->SpinUntil([&] {
            icons = Icons();
            return icons && icons->isGrouping() && icons->collectionView()->numberOfSections() == 2 &&
                   static_cast<size_t>(icons->collectionView()->numberOfItems()) == kShownItems;
        })) << "grouped by kind: " << icons->isGrouping() << " " << icons->collectionView()->numberOfSections() << " "
            << icons->collectionView()->numberOfItems();
        Realise(*fPane);
        ASSERT_TRUE(icons->iconCollectionViewKeepArrangedLayout());
        EXPECT_TRUE(icons->iconCollectionViewKeepArrangedLayout()->sectionHeadersPinToVisibleBounds());
        EXPECT_FALSE(icons->iconCollectionViewKeepArrangedLayout()->isJustifiedLayout());
        // Both sections open, so that the second is long enough to scroll into.
        for (QOInteger section = 0; section < 2; ++section) icons->collapse_section(false, section);
        Realise(*fPane);
        RV_TCollectionView* view = icons->collectionView();
        QOScrollView* scroll = view->enclosingScrollView();
        ASSERT_TRUE(scroll);
        const QORect lastSection = icons->frameForSection(1);
        const double scrollTo = std::min(lastSection.origin.y + 40,
                                         std::max(0.0, view->frame().size.height - scroll->contentView()->bounds().size.height));
        scroll->contentView()->scrollToPoint(QOPoint{0, scrollTo});
        scroll->reflectScrolledClipView(scroll->contentView());
        Realise(*fPane);
        QOBitmapImageRep* grouped = Picture(*fPane, "icon-folder-by-kind" + suffix);
        ASSERT_TRUE(grouped);
        auto* header = qo_cast<RV_TIconCollectionGroupHeaderView>(view->supplementaryViewForElementKind_atIndexPath(
            QOCollectionElementKindSectionHeader, QOIndexPath::indexPathForItem_inSection(0, scrollTo > 0 ? 1 : 0)));
        ASSERT_TRUE(header);
        const QORect visible = view->visibleRect();
        if (scrollTo > lastSection.origin.y) {
            EXPECT_NEAR(header->frame().origin.y, visible.origin.y, 0.5) << "the header is pinned at the top";
        }
        EXPECT_GT(CountUnlike(grouped, header, header->bounds(), background), 20u) << "the header's title";

        // The next direction starts from the folder's first settings.
        Settings()->setGroupBy(0);
        Settings()->setIconViewTextSize(12);
        ASSERT_TRUE(fPane->SpinUntil([&] { return Icons() && !Icons()->isGrouping(); })) << "still grouped";
        fPane->Close();
        fPane.reset();
    }
}

// Coming back to the folder (a new controller for it, from the history) shows the scroll origin
// it was left at; a second pane on the folder shows the settings the first one stored, and both
// show the same picture.
TEST_F(IconRealFolder, ANewControllerShowsTheSameSettingsAndScrollOrigin) {
    for (int i = 0; i < 40; ++i) fDir.file("shown/Memo " + std::to_string(i) + ".txt", "m");
    const size_t items = kShownItems + 40;
    // The settings, changed in a first pane, stored for the folder.
    fPane = OpenPane();
    ASSERT_NE(Icons(), nullptr);
    Settings()->setIconViewArrangeBy(4);
    Settings()->setIconViewIconSize(80);
    Settings()->setIconViewTextSize(13);
    ASSERT_TRUE(WaitShown(*fPane, items));
    ASSERT_TRUE(fPane->SpinUntil([&] {
        StQOReadLock lock((*fPane)->dataSource());
        return (*fPane)->dataSource()->sortBy() == TSortBy('dnam');
    }));
    fPane->Close();
    fPane.reset();

    fPane = OpenPane();
    ASSERT_NE(Icons(), nullptr);
    ASSERT_TRUE(WaitShown(*fPane, items));
    EXPECT_EQ(Icons()->iconSize(), 80);
    EXPECT_EQ(Icons()->textSize(), 13);
    EXPECT_TRUE(Icons()->isKeepArranged());
    QOScrollView* scroll = Icons()->collectionView()->enclosingScrollView();
    ASSERT_TRUE(scroll);
    scroll->scrollToPoint(QOPoint{0, 120 - scroll->contentInsets().top});
    Realise(*fPane);
    const double origin = Icons()->currentScrollPosition().y;
    ASSERT_GT(origin, 60) << "the folder scrolls";
    const std::vector<std::string> names = ShownNames(Icons());
    QOBitmapImageRep* first = Picture(*fPane, "icon-folder-first.png");
    ASSERT_TRUE(first);
    const size_t wide = static_cast<size_t>(first->pixelsWide()), high = static_cast<size_t>(first->pixelsHigh());
    // The icons themselves come from the icon theme when they are ready, one pane sooner than
    // another: the pictures are compared outside the made items' icon frames.
    std::vector<QORect> iconFrames;
    Icons()->collectionView()->enumerateAvailableItemsUsingBlock([&](RV_TCollectionViewItem* item, bool*) {
        if (auto* view = qo_cast<RV_TIconView>(item ? item->view() : nullptr)) {
            const QORect frame = view->convertRect_toView(view->iconFrame(), nullptr);
            iconFrames.push_back(QOInsetRect(frame, -2, -2));
        }
    });
    ASSERT_FALSE(iconFrames.empty());
    // (Samples are taken in points from the window's bottom left, as its frames are.)
    auto outsideIcons = [&](size_t x, size_t y) {
        const QOPoint at{double(x), double(y)};
        return std::none_of(iconFrames.begin(), iconFrames.end(), [&](const QORect& r) { return QOPointInRect(at, r); });
    };
    std::vector<drawingtest::RGBA> firstPixels;
    for (size_t y = 0; y < high; y += 3)
        for (size_t x = 0; x < wide; x += 3) firstPixels.push_back(drawingtest::PixelAt(first, double(x), double(y)));
    // The same pixels, a few stray ones allowed (the text's antialiasing).
    auto samePicture = [&](QOBitmapImageRep* other) -> ::testing::AssertionResult {
        if (!other || static_cast<size_t>(other->pixelsWide()) != wide)
            return ::testing::AssertionFailure() << "no picture of the same size";
        size_t differing = 0, i = 0;
        for (size_t y = 0; y < high; y += 3)
            for (size_t x = 0; x < wide; x += 3, ++i)
                if (outsideIcons(x, y) &&
                    !drawingtest::Near(drawingtest::PixelAt(other, double(x), double(y)), firstPixels[i], 8))
                    ++differing;
        if (differing <= firstPixels.size() / 100) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << differing << " of " << firstPixels.size() << " pixels differ";
    };

    // Into the subfolder and back: the folder's new controller scrolls where the old one was.
    RV_TIconCollectionViewController* before = Icons();
    (*fPane)->setTargetPath(nodetest::NodeAt(fRoot / "Sub").GetTargetPath());
    ASSERT_TRUE(fPane->WaitPopulated());
    (*fPane)->cmdBack(nullptr);
    ASSERT_TRUE(fPane->WaitPopulated());
    ASSERT_NE(Icons(), nullptr);
    EXPECT_NE(Icons(), before) << "a new controller";
    ASSERT_TRUE(WaitShown(*fPane, items));
    EXPECT_TRUE(fPane->SpinUntil([&] { return Icons()->currentScrollPosition().y == origin; }))
        << "the scroll origin is " << Icons()->currentScrollPosition().y << ", not " << origin;
    EXPECT_EQ(ShownNames(Icons()), names);
    EXPECT_TRUE(samePicture(Picture(*fPane, "icon-folder-back.png")));
    fPane->Close();
    fPane.reset();

    // Another pane on the folder: the stored settings, scrolled to the same origin by its state.
    QOMutableDictionary* state = QOMutableDictionary::dictionary();
    state->setObject_forKey(QOSTR("{0, 120}"), QOSTR("IconViewScrollOrigin"));
    fPane = OpenPane();
    ASSERT_NE(Icons(), nullptr);
    ASSERT_TRUE(WaitShown(*fPane, items));
    EXPECT_EQ(Icons()->iconSize(), 80);
    EXPECT_EQ(Icons()->textSize(), 13);
    EXPECT_TRUE(Icons()->isKeepArranged());
    EXPECT_EQ(ShownNames(Icons()), names);
    Icons()->restoreBrowserViewState(state);
    Realise(*fPane);
    EXPECT_EQ(Icons()->currentScrollPosition().y, origin);
    EXPECT_TRUE(samePicture(Picture(*fPane, "icon-folder-second-pane.png")));
}

// Under the C locale with UTF-8 (the environment many services run in) the names sort as they do
// elsewhere: numbers by value, accented letters with their base letters.
TEST_F(IconRealFolder, UnderTheCLocaleWithUTF8NamesSortTheSame) {
    struct LocaleBack {
        std::string name;
        ~LocaleBack() { std::setlocale(LC_ALL, name.c_str()); }
    } const back{std::setlocale(LC_ALL, nullptr) ? std::setlocale(LC_ALL, nullptr) : "C"};
    std::setlocale(LC_ALL, "C.UTF-8");
    rovantest::ScopedDefaultLocale locale("C.UTF-8");
    PrepareOptimizedComparator();
    fPane = OpenPane();
    ASSERT_NE(Icons(), nullptr);
    Settings()->setIconViewArrangeBy(4);
    ASSERT_TRUE(WaitShown(*fPane, kShownItems));
    ASSERT_TRUE(fPane->SpinUntil([&] {
        StQOReadLock lock((*fPane)->dataSource());
        return (*fPane)->dataSource()->sortBy() == TSortBy('dnam');
    }));
    ASSERT_TRUE(WaitShown(*fPane, kShownItems));
    const std::vector<std::string> names = ShownNames(Icons());
    EXPECT_TRUE(Before(names, "File 2.txt", "File 10.txt"));
    EXPECT_TRUE(Before(names, "Äpfel.txt", "apricot.txt"));
    EXPECT_TRUE(Before(names, "Öl.txt", "zebra.txt"));
    RV_TIconView* longItem = ItemView(kLongName);
    ASSERT_TRUE(longItem && longItem->titleBubbleView());
    EXPECT_EQ(longItem->titleBubbleView()->linesToDrawNotTruncated(), 1u);
    Picture(*fPane, "icon-folder-c-utf8.png");
}

// Every item on screen draws its icon after each icon-size change through the view settings,
// however quickly the changes follow one another: icons of a size not drawn yet are made away
// from the main thread and may come after the next change, and an item shown before a change is
// not made again for it.
TEST_F(IconRealFolder, ItemsOnScreenDrawTheirIconsAfterEveryIconSizeChange) {
    // More items than a screen holds at the larger sizes, among them folders, whose icons are
    // fetched.
    for (int i = 0; i < 12; ++i) fDir.file("shown/Memo " + std::to_string(i) + ".txt", "m");
    for (int i = 0; i < 4; ++i) fDir.dir("shown/Folder " + std::to_string(i));
    const size_t items = kShownItems + 16;
    const struct {
        const char* what;
        long arrangeBy;
        bool iconPreview;
    } cases[] = {
        {"kept arranged by name", 4, true},
        {"free, a new layout for each change", 0, true},
        {"kept arranged, without icon previews", 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fPane = OpenPane();
        ASSERT_NE(Icons(), nullptr);
        Settings()->setIconViewArrangeBy(c.arrangeBy);
        Settings()->setIconViewShowIconPreview(c.iconPreview);
        Settings()->setIconViewIconSize(64);
        ASSERT_TRUE(WaitShown(*fPane, items));
        ExpectIconsDrawn(*fPane, 64);
        const double sizes[] = {96, 48, 128, 32, 80, 64, 112, 40, 160, 72};
        for (int round = 0; round < 6; ++round) {
            for (const double size : sizes) {
                SCOPED_TRACE("round " + std::to_string(round) + ", icon size " + std::to_string(int(size)));
                Settings()->setIconViewIconSize(size);
                // Some changes follow the last at once, the others after a drawing pass.
                if ((round + int(size) / 8) % 3 != 0) Realise(*fPane);
                if ((round + int(size) / 8) % 4 == 0) ExpectIconsDrawn(*fPane, size);
            }
            ExpectIconsDrawn(*fPane, 72);
        }
        fPane->Close();
        fPane.reset();
    }
}

// The icons a read-only volume and the applications folder are shown with when they have no
// record of their own are theirs alone: the user's first changes there, made in their icon view,
// reach the record other folders read with the changed values only.
TEST_F(IconRealFolder, AFolderAdjustedInMemoryKeepsItsAdjustmentsFromOtherFolders) {
    // A disk mounted read-only under /mnt, as the node layer's mount table says.
    const std::string volumePath = "/mnt/rovan-icon-ro-" + std::to_string(getpid());
    std::error_code made;
    fs::create_directories(volumePath, made);
    if (made) GTEST_SKIP() << "the read-only volume needs a folder under /mnt: " << made.message();
    fDir.file("volume-file.txt", "v");
    fs::copy_file(fs::path(fDir.path()) / "volume-file.txt", fs::path(volumePath) / "On the disk.txt", made);
    std::string root = "1 0 254:1 / / rw - ext4 /dev/vda1 rw";
    {
        std::ifstream in("/proc/self/mountinfo");
        for (std::string line; std::getline(in, line);)
            if (line.find(" / / ") != std::string::npos) root = line;
    }
    const std::string table = (fs::path(fDir.path()) / "mountinfo").string();
    std::ofstream(table) << root << "\n"
                         << "81 1 8:211 / " << volumePath << " ro - vfat /dev/sdz3 ro\n";
    ns::SetMountInfoPathForTesting(table.c_str());
    ns::ReloadVolumes();
    ns::ResetVolumesForTesting();
    struct Restore {
        std::string path;
        ~Restore() {
            ns::SetMountInfoPathForTesting(nullptr);
            ns::ReloadVolumes();
            ns::ResetVolumesForTesting();
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } restore{volumePath};
    const TRENode volume = nodetest::NodeAt(volumePath);
    ASSERT_TRUE(volume.IsVolume() && volume.IsOnReadOnlyVolume()) << "the mount table's disk";
    NodeRef applicationsRef = nullptr;
    ASSERT_EQ(NodeFindFolder(0, kNodeFolderApplications, true, &applicationsRef), 0);
    const TRENode applications(applicationsRef, false);

    // What the ordinary folders read: arranged by kind, icons of 64 with the standard spacing.
    RV_TIconViewSettings* standard = RV_TIconViewSettings::defaultSettingsForNewUser();
    standard->setSortBy('kipl');
    standard->setIconSize(64);
    RV_TStandardViewSettings::standardViewSettings()->setIconViewSettings(standard);
    RV_TStandardViewSettings::finalize();
    const double standardSpacing = standard->gridSpacing();
    ASSERT_NE(standardSpacing, 100);

    const struct {
        const char* what;
        TRENode folder;
        double shownIconSize, shownSpacing; // as adjusted for the folder
        TSortBy shownSortBy;
    } folders[] = {
        {"a read-only volume", volume, 48, 100, 'kipl'},
        {"the applications folder", applications, 64, standardSpacing, 'dnam'},
    };
    const TRENode other = nodetest::NodeAt(fRoot);
    for (const auto& f : folders) {
        SCOPED_TRACE(f.what);
        // No stored record yet: the folder is shown as adjusted for it.
        other.RemovePropertyValue('icvp');
        fPane = OpenPaneOn(f.folder);
        ASSERT_TRUE(fPane->SpinUntil([&] { return Icons() != nullptr; })) << "shown as icons";
        EXPECT_EQ(Icons()->iconSize(), f.shownIconSize);
        EXPECT_EQ(Settings()->iconViewGridSpacing(), f.shownSpacing);
        EXPECT_EQ(Settings()->sortBy(), f.shownSortBy);
        // The user's first change there, then a second.
        Settings()->setIconViewTextSize(14);
        Settings()->setIconViewLabelOnBottom(false);
        Realise(*fPane);
        EXPECT_EQ(Icons()->iconSize(), f.shownIconSize) << "still adjusted where it is shown";
        // The record another folder reads holds the changes, and nothing adjusted for the folder.
        RV_TIconViewSettings* stored = RV_TIconViewSettings::storedSettingsForNode(other);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->textSize(), 14);
        EXPECT_EQ(stored->iconSize(), 64);
        EXPECT_EQ(stored->gridSpacing(), standardSpacing);
        EXPECT_EQ(stored->sortBy(), TSortBy('kipl'));
        fPane->Close();
        fPane.reset();
        // Another folder opened shows the same.
        fPane = OpenPane();
        ASSERT_NE(Icons(), nullptr);
        EXPECT_EQ(Icons()->iconSize(), 64);
        EXPECT_EQ(Icons()->textSize(), 14);
        EXPECT_EQ(Settings()->iconViewGridSpacing(), standardSpacing);
        EXPECT_EQ(Settings()->sortBy(), TSortBy('kipl'));
        fPane->Close();
        fPane.reset();
    }
}

} // namespace iconrealfoldertest
