// RV_TIconOrGalleryCollectionViewController: set-up and the editor's forwards.
#include "Browser/IconView/RV_TIconOrGalleryCollectionViewController.h"

QO_DEFINE_CLASS(RV_TIconOrGalleryCollectionViewController, RV_TBaseCollectionViewController)
QO_ADOPTS(TIconOrGalleryCollectionViewDelegateProtocol)
QO_METHOD(stopEditing, "stopEditing:")
// -- clicks, rename and pressure clicks registrations

// -- end of clicks, rename and pressure clicks registrations
QO_END_CLASS

RV_TIconOrGalleryCollectionViewController::~RV_TIconOrGalleryCollectionViewController() = default;

RV_TIconOrGalleryCollectionView* RV_TIconOrGalleryCollectionViewController::iconOrGalleryView() const {
    return static_cast<RV_TIconOrGalleryCollectionView*>(collectionView());
}

void RV_TIconOrGalleryCollectionViewController::stopEditing(bool cancel) {
    if (RV_TIconOrGalleryCollectionView* view = iconOrGalleryView()) view->stopEditing(cancel);
}
