/*
 * Shows a row's tags as one composite image. The setters ignore an unchanged value and otherwise
 * go through updateTagsImage, which does nothing during a batch update. UpdateTagsImageViewInView
 * creates, updates or removes the view for a host, and batches the setters so the image is built
 * once.
 */
#include "Browser/ListView/RV_TTagsImageView.h"

#include "Platform/Graphics/QOImage.h"
#include "Platform/Toolkit/QOLayoutDirection.h"
#include "Platform/Toolkit/QOView.h"
#include "Shared/TSelectorValueSwitcher.h"
#include "Tags/TagImages.h"

QO_DEFINE_CLASS(RV_TTagsImageView, RV_TImageView)
QO_METHOD(setDimmed, "setDimmed:")
QO_METHOD(setInBatchUpdate, "setInBatchUpdate:")
QO_METHOD(updateTagsImage, "updateTagsImage")
QO_END_CLASS

namespace {

template <class T> TQORef<T> Adopt(T* object) {
    return TQORef<T>(TAutoRef<T*, ObjectRetainReleasePolicy<T*>>(object));
}

} // namespace

void RV_TTagsImageView::initCommon() {
    RV_TImageView::initCommon();
    _backgroundStyle = 0;
    unregisterDraggedTypes();
    const bool leftToRight = userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionLeftToRight;
    // Puts the image at the trailing edge. The layout direction is read only here, at
    // initialization.
    setImageAlignment(leftToRight ? QOImageAlignRight : QOImageAlignLeft);
    setImageScaling(QOImageScaleProportionallyUpOrDown);
}

void RV_TTagsImageView::setBackgroundStyle(int64_t style) {
    if (style == _backgroundStyle) return;
    _backgroundStyle = style;
    updateTagsImage();
}

void RV_TTagsImageView::setDimmed(bool flag) {
    if (flag == _dimmed) return;
    _dimmed = flag;
    updateTagsImage();
}

// Raising the flag builds nothing, as updateTagsImage returns early; lowering it rebuilds from the
// current values, even if none changed.
void RV_TTagsImageView::setInBatchUpdate(bool flag) {
    if (flag == _inBatchUpdate) return;
    _inBatchUpdate = flag;
    updateTagsImage();
}

void RV_TTagsImageView::setTags(const std::vector<int32_t>& tags) {
    if (tags == _tags) return;
    _tags = tags;
    updateTagsImage();
}

void RV_TTagsImageView::updateTagsImage() {
    if (_inBatchUpdate) return;
    if (_tags.empty()) {
        setImage(nullptr);
        return;
    }
    ++fImageBuilds;
    setImage(TagItemCompositeImage(kBrowserTagImageSize, _tags, kTagImageVariantOutlined, isSelected(),
                                   isDimmed()));
}

void UpdateTagsImageViewInView(QOView* host, TQORef<RV_TTagsImageView>& tagsView,
                               const std::vector<int32_t>& tags, int64_t backgroundStyle, bool dimmed) {
    if (!host) return;
    // The caller's reference follows the tags: a view is made for the first tag and dropped with
    // the last. No tags and no view leaves everything as it is.
    if (!tags.empty() && !tagsView) {
        tagsView = Adopt(new RV_TTagsImageView);
        tagsView->initWithFrame(QORect{{0, 0}, TagItemCompositeImageMaxSize(kBrowserTagImageSize)});
        host->addSubview(tagsView.get());
    } else if (tags.empty() && tagsView) {
        tagsView->removeFromSuperview();
        tagsView = nullptr;
        return;
    }
    if (!tagsView) return;
    RV_TTagsImageView* view = tagsView.get();
    // Holds the batch flag up across the three setters. New tags, style and dimming together then
    // cost one image build, when the flag goes back down, instead of three.
    TSelectorValueSwitcher<bool> batch([view] { return view->isInBatchUpdate(); },
                                       [view](bool flag) { view->setInBatchUpdate(flag); }, true);
    view->setTags(tags);
    view->setBackgroundStyle(backgroundStyle);
    view->setDimmed(dimmed);
}
