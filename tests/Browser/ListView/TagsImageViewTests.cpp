// The tags image view of list rows: made, updated in one batch and removed through
// UpdateTagsImageViewInView, its image the tag composite of its labels, selection and dimming,
// rebuilt only on a change, and the circles standing at the trailing side in both directions.
#include "Browser/ListView/RV_TTagsImageView.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOLayoutDirection.h"
#include "Platform/Toolkit/QOView.h"
#include "Shared/TRef.h"
#include "Tags/TagImages.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

QOImage* Composite(const std::vector<int32_t>& tags, bool selected, bool dimmed) {
    return TagItemCompositeImage(kBrowserTagImageSize, tags, kTagImageVariantOutlined, selected, dimmed);
}

} // namespace

TEST(TagsImageView, UpdateMakesUpdatesAndRemovesTheHostsView) {
    QOAutoreleasePool pool;
    auto host = AdoptQORef((new QOView)->initWithFrame(QOMakeRect(0, 0, 200, 24)));
    TQORef<RV_TTagsImageView> slot;

    // No tags and no view: still none.
    UpdateTagsImageViewInView(host.get(), slot, {}, 0, false);
    EXPECT_EQ(slot.get(), nullptr);
    EXPECT_EQ(host->subviews()->count(), 0u);

    UpdateTagsImageViewInView(host.get(), slot, {2, 6}, 1, true);
    ASSERT_NE(slot.get(), nullptr);
    RV_TTagsImageView* view = slot.get();
    EXPECT_EQ(view->superview(), host.get());
    EXPECT_EQ(view->frame(), (QORect{{0, 0}, {24, 12}}));
    EXPECT_EQ(view->frame().size, TagItemCompositeImageMaxSize(kBrowserTagImageSize));
    // Tags, style and dimming arrive in one batch: one composite, the selected and dimmed one.
    EXPECT_EQ(view->_imageBuildsForTesting(), 1);
    EXPECT_FALSE(view->isInBatchUpdate());
    EXPECT_EQ(view->tags(), (std::vector<int32_t>{2, 6}));
    EXPECT_TRUE(view->isSelected());
    EXPECT_TRUE(view->isDimmed());
    EXPECT_EQ(view->image(), Composite({2, 6}, true, true));

    // The next update keeps the view.
    UpdateTagsImageViewInView(host.get(), slot, {3}, 0, false);
    EXPECT_EQ(slot.get(), view);
    EXPECT_EQ(view->image(), Composite({3}, false, false));

    // Tags gone: the view leaves the host and the slot empties; tags again make a new view.
    TQORef<RV_TTagsImageView> old(view);
    UpdateTagsImageViewInView(host.get(), slot, {}, 0, false);
    EXPECT_EQ(slot.get(), nullptr);
    EXPECT_EQ(old->superview(), nullptr);
    EXPECT_EQ(host->subviews()->count(), 0u);
    UpdateTagsImageViewInView(host.get(), slot, {4}, 0, false);
    ASSERT_NE(slot.get(), nullptr);
    EXPECT_NE(slot.get(), old.get());
    EXPECT_EQ(slot->superview(), host.get());
}

TEST(TagsImageView, OnlyAChangeRebuildsTheImage) {
    QOAutoreleasePool pool;
    auto view = AdoptQORef(
        static_cast<RV_TTagsImageView*>((new RV_TTagsImageView)->initWithFrame(QOMakeRect(0, 0, 24, 12))));
    view->setTags({2, 6});
    EXPECT_EQ(view->_imageBuildsForTesting(), 1);
    struct Step {
        const char* what;
        std::function<void()> change;
        int builds;
    } steps[] = {
        {"the same tags",
         [&] {
             view->setTags({2, 6});
         },
         1},
        {"the same labels in another order",
         [&] {
             view->setTags({6, 2});
         },
         2},
        {"the same style", [&] { view->setBackgroundStyle(0); }, 2},
        {"selected", [&] { view->setBackgroundStyle(1); }, 3},
        {"the same dimming", [&] { view->setDimmed(false); }, 3},
        {"dimmed", [&] { view->setDimmed(true); }, 4},
    };
    for (const Step& s : steps) {
        s.change();
        EXPECT_EQ(view->_imageBuildsForTesting(), s.builds) << s.what;
    }
    EXPECT_EQ(view->image(), Composite({6, 2}, true, true));
    // While in a batch nothing is drawn; ending it draws once.
    view->setInBatchUpdate(true);
    view->setTags({1});
    view->setBackgroundStyle(0);
    EXPECT_EQ(view->_imageBuildsForTesting(), 4);
    view->setInBatchUpdate(false);
    EXPECT_EQ(view->_imageBuildsForTesting(), 5);
    EXPECT_EQ(view->image(), Composite({1}, false, true));
    // No tags: no image.
    view->setTags({});
    EXPECT_EQ(view->image(), nullptr);
}

TEST(TagsImageView, TheCirclesHugTheTrailingSideBothWays) {
    for (bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        QOAutoreleasePool pool;
        QOSetApplicationUserInterfaceLayoutDirection(rtl ? QOUserInterfaceLayoutDirectionRightToLeft
                                                         : QOUserInterfaceLayoutDirectionLeftToRight);
        auto host = AdoptQORef((new QOView)->initWithFrame(QOMakeRect(0, 0, 100, 24)));
        TQORef<RV_TTagsImageView> slot;
        UpdateTagsImageViewInView(host.get(), slot, {4}, 0, false);
        QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
        ASSERT_NE(slot.get(), nullptr);
        RV_TTagsImageView* view = slot.get();
        EXPECT_EQ(view->imageAlignment(), rtl ? QOImageAlignLeft : QOImageAlignRight);
        EXPECT_EQ(view->imageScaling(), QOImageScaleProportionallyUpOrDown);
        EXPECT_EQ(view->registeredDraggedTypes()->count(), 0u);

        // One 12-point circle in a 24-point view: the trailing half is coloured, the other
        // half clear.
        const QORect bounds = view->bounds();
        QOBitmapImageRep* rep = view->bitmapImageRepForCachingDisplayInRect(bounds);
        ASSERT_NE(rep, nullptr);
        view->cacheDisplayInRect_toBitmapImageRep(bounds, rep);
        const drawingtest::RGBA left = drawingtest::PixelAt(rep, 6, 6),
                                right = drawingtest::PixelAt(rep, 18, 6);
        EXPECT_EQ((rtl ? right : left).a, 0);
        EXPECT_GT((rtl ? left : right).a, 200);
    }
}
