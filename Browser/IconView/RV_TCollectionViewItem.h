// RV_TCollectionViewItem: the base of the browser's collection view items. Each stands for one
// node (its represented object, an RVNode); its view answers TCollectionViewItemViewProtocol.
// An item tears down once (releasing it tears it down first); reuse clears the mark so that a
// reused item tears down again later.
//
// RV_TIconViewController: the item of the icon presentation ("Icon View"), whose view is an
// RV_TIconView of 100 × 100 points. Its selected flag and highlight state show on the icon view:
// a deselection highlight shows the item unselected at once, a selection highlight selected
// before the click completes, a drop-target highlight as drop target.
//
// Main thread only.
#pragma once

#include "Browser/IconView/TCollectionViewProtocols.h"
#include "Nodes/TRENode.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOCollectionView.h"
#include "Shared/Tavin/TMarkTornDown.h"

class QOArray;
class QOString;
class QOView;
class RV_TIconView;

class RV_TCollectionViewItem : public QOCollectionViewItem, public TMarkTornDown {
    QO_CLASS(RV_TCollectionViewItem, QOCollectionViewItem)
public:
    // The item's view (loaded when needed / only when loaded) as an item view; nil when it is
    // not one.
    TCollectionViewItemViewProtocol* itemView();
    TCollectionViewItemViewProtocol* itemViewNoLoad() const;
    // The node of the represented object; the nil node without one.
    TRENode node() const;

    bool isTornDown() const override { return _tornDown; }
    void setTornDown(bool tornDown) override { _tornDown = tornDown; }
    // Once: a loaded view that answers it is torn down too (an unloaded view is not loaded).
    void aboutToTearDown() override;
    // Clears the torn-down mark.
    void prepareForReuse() override;
    virtual void setUseActiveAppearance(bool active) { (void)active; }

protected:
    ~RV_TCollectionViewItem() override;

private:
    bool _tornDown = false;
};

class RV_TIconViewController : public RV_TCollectionViewItem {
    QO_CLASS(RV_TIconViewController, RV_TCollectionViewItem)
public:
    // "Icon View".
    static const QOString* itemIdentifier();
    // The side of the view made by loadView, in points.
    static constexpr double kItemViewSide = 100;

    void loadView() override;
    RV_TIconView* iconView();
    RV_TIconView* iconViewNoLoad() const;

    void setSelected(bool selected) override;
    void setHighlightState(QOCollectionViewItemHighlightState state) override;
    // The icon view's selected and drop-target looks from the selected flag and the highlight
    // state.
    void updateHighlightedOrSelectedAppearance();
    void setUseActiveAppearance(bool active) override;
    // Then the loaded icon view's own reuse.
    void prepareForReuse() override;

    // The toolkit's questions about the title views and opaque parts: the icon view's answers.
    QOArray* _titleViews() override;
    bool _isOpaqueInRect(QORect rect) override;

protected:
    ~RV_TIconViewController() override = default;
};
