// A grouped collection browser of a real folder of 300 files, drawn offscreen: the section header
// of the group scrolled into stays pinned at the top of the visible area, and the next group's
// header pushes it up. Pictures go to the test's folder and, with ROVAN_SNAPSHOT_DIR set, there as
// well.
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOCollectionViewLayout.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "support/CollectionViewTestSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace collectionpicturetest {

namespace fs = std::filesystem;
using collectiontest::CollectionHost;

constexpr drawingtest::RGBA kHeaderColour{51, 102, 204, 255};
constexpr double kHeaderHeight = 30;

TEST(CollectionPicture, AGroupedFolderOf300FilesKeepsItsHeaderPinned) {
    nodetest::CustomNodeReleases releases;
    toolkittest::ResetApplication();
    QOAutoreleasePool pool;
    rovantest::TempDir dir;
    const fs::path root = fs::canonical(dir.path());
    for (int i = 0; i < 300; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "file %03d.%s", i, i < 150 ? "txt" : "png");
        dir.file(std::string("shown/") + name, "x");
    }
    const TRENode folder = nodetest::NodeAt(root / "shown");
    ASSERT_TRUE(folder);
    {
        CollectionHost host(folder, {.groupBy = 'kind'});
        auto* layout = qo_cast<QOCollectionViewFlowLayout>(host.view()->collectionViewLayout());
        ASSERT_TRUE(layout);
        layout->setHeaderReferenceSize(QOSize{0, kHeaderHeight});
        layout->setSectionHeadersPinToVisibleBounds(true);
        ASSERT_TRUE(host.OpenAndWait());
        ASSERT_TRUE(CollectionHost::SpinUntil([&] { return host.view()->numberOfItems() == 300; }));
        ASSERT_EQ(host.view()->numberOfSections(), 2);
        QOScrollView* scroll = host.view()->enclosingScrollView();
        ASSERT_TRUE(scroll);
        QOOffscreenBackend* backend = QOOffscreenBackend::Current();
        ASSERT_TRUE(backend);

        // The top of the visible area, in the window, and the colour there after scrolling to y.
        auto topColourAfterScrollingTo = [&](double y, const std::string& picture) {
            scroll->contentView()->scrollToPoint(QOPoint{0, y});
            scroll->reflectScrolledClipView(scroll->contentView());
            host.Realise();
            host.view()->setNeedsDisplay(true);
            host.window()->displayIfNeeded();
            EXPECT_EQ(drawingtest::WriteSnapshot(backend, host.window(), root, picture), 0);
            QOBitmapImageRep* image = backend->imageOfWindow(host.window());
            const QORect visible = host.view()->convertRect_toView(host.view()->visibleRect(), nullptr);
            const double top = QORectGetMaxY(visible) - kHeaderHeight / 2; // the window is not flipped
            return drawingtest::PixelAt(image, visible.origin.x + 20, top);
        };
        const QORect second = host.view()->layoutAttributesForSupplementaryElementOfKind_atIndexPath(
            QOCollectionElementKindSectionHeader, QOIndexPath::indexPathForItem_inSection(0, 1))->frame();
        // Scrolled into the first group's items: its header is pinned at the top.
        EXPECT_TRUE(drawingtest::Near(topColourAfterScrollingTo(second.origin.y / 2, "collection-pinned-first.png"),
                                      kHeaderColour));
        // Scrolled to just past the second header's place: that header is at the top.
        EXPECT_TRUE(drawingtest::Near(topColourAfterScrollingTo(second.origin.y + 10, "collection-pinned-second.png"),
                                      kHeaderColour));
        // While the second header comes up under the first, the first is pushed: the band just
        // below the top shows the second header, not item backgrounds.
        scroll->contentView()->scrollToPoint(QOPoint{0, second.origin.y - kHeaderHeight / 2});
        scroll->reflectScrolledClipView(scroll->contentView());
        host.Realise();
        QOView* firstHeader = host.view()->supplementaryViewForElementKind_atIndexPath(
            QOCollectionElementKindSectionHeader, QOIndexPath::indexPathForItem_inSection(0, 0));
        ASSERT_TRUE(firstHeader);
        EXPECT_LE(QORectGetMaxY(firstHeader->frame()), second.origin.y + 0.5) << "the first header was not pushed";
        host.Close();
    }
    rovantest::DrainMainRunLoop();
    toolkittest::ResetApplication();
}

} // namespace collectionpicturetest
