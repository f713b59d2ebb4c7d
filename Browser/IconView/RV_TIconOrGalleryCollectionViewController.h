// RV_TIconOrGalleryCollectionViewController: the base of the icon presentation's controller,
// between the collection browser base and it. Its browser view is an
// RV_TIconOrGalleryCollectionView, which owns the inline name editor; this class answers the
// editor's questions (TIconOrGalleryCollectionViewDelegateProtocol) and handles the clicks on
// items.
//
// The implementation is split by concern:
//   RV_TIconOrGalleryCollectionViewController.cpp        set-up and the editor's forwards
//   RV_TIconOrGalleryCollectionViewControllerClicks.cpp  clicks, rename and pressure clicks
//
// Main thread only.
#pragma once

#include "Browser/IconView/RV_TBaseCollectionViewController.h"
#include "Browser/IconView/RV_TCollectionView.h"
#include "Browser/IconView/TCollectionViewProtocols.h"

class RV_TIconOrGalleryCollectionViewController : public RV_TBaseCollectionViewController,
                                                  public TIconOrGalleryCollectionViewDelegateProtocol {
    QO_CLASS(RV_TIconOrGalleryCollectionViewController, RV_TBaseCollectionViewController)
public:
    // The browser view as an icon-or-gallery collection view (nil while not loaded).
    RV_TIconOrGalleryCollectionView* iconOrGalleryView() const;
    // Closes an open name editor: false keeps (commits) what was typed, true cancels. Nothing
    // without a view.
    void stopEditing(bool cancel);

    // -- clicks, rename and pressure clicks
    bool shrinkToFitTextViewAboutToOpenForNode(const TRENode& node) override {
        (void)node;
        return true;
    }
    void shrinkToFitTextViewEditingComplete_forNode_renameOp(QOString* name, const TRENode& node,
                                                             RV_TRenameOperation* renameOp) override {
        (void)name;
        (void)node;
        (void)renameOp;
    }
    void shrinkToFitTextViewAboutToCloseForNode(const TRENode& node) override { (void)node; }

    // -- end of clicks, rename and pressure clicks

protected:
    ~RV_TIconOrGalleryCollectionViewController() override;

private:
    // -- clicks, rename and pressure clicks fields

    // -- end of clicks, rename and pressure clicks fields
};
