// RV_TIconView: the item view of the icon presentation: an icon with its title below it or
// beside it, the item's selected and drop-target looks, and the inline editor's place over the
// title. Main thread only.
#pragma once

#include "Browser/IconView/TCollectionViewProtocols.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOImageView.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/Tavin/RV_TView.h"

class QOArray;
class QOFont;

class RV_TIconView : public RV_TView, public TCollectionViewItemViewProtocol {
    QO_CLASS(RV_TIconView, RV_TView)
public:
    RV_TIconView* initWithFrame(QORect frame) override;

    // -- TCollectionViewItemViewProtocol.
    QOImage* iconImage() const override { return _iconImage.get(); }
    void setIconImage(QOImage* image) override;
    QOImage* dragFlockingIconImage(QORect* frame) override;
    QOImage* dragFlockingTitleImage(QORect* frame) override;
    void itemViewAboutToTearDown() override {}

    // -- Looks.
    bool isSelected() const { return _selected; }
    void setSelected(bool selected) { _selected = selected; }
    bool isDropTarget() const { return _dropTarget; }
    void setDropTarget(bool dropTarget) { _dropTarget = dropTarget; }
    // While editing the title is hidden.
    bool isEditing() const { return _editing; }
    void setEditing(bool editing) { _editing = editing; }
    bool useActiveAppearance() const { return _useActiveAppearance; }
    void setUseActiveAppearance(bool active) { _useActiveAppearance = active; }

    // -- The title.
    const TString& title() const { return _title; }
    void setTitle(const TString& title) { _title = title; }
    QOFont* titleFont() const;
    // Below the icon (else beside it).
    bool isTitleBelowIcon() const { return _titleBelowIcon; }
    void setTitleBelowIcon(bool below) { _titleBelowIcon = below; }
    // The editor's largest frame over the title, in the view's coordinates.
    QORect titleEditingFrame() const;

    // -- Hits at a point of the view (nil for none).
    QOObject* hitTestInIcon(QOPoint point);
    QOObject* hitTestInText(QOPoint point);
    QOObject* hitTestInIconOrText(QOPoint point);
    // The views that show the title (none here) and whether the icon or title lies in a
    // rectangle of the view.
    QOArray* _titleViews() const;
    bool isIconOrTextInRect(QORect rect) const;
    // The icon's image view, which popovers anchor to.
    QOView* popoverAnchorView() const;

protected:
    ~RV_TIconView() override;

private:
    TQORef<QOImage> _iconImage;
    TQORef<QOImageView> _iconImageView;
    TString _title;
    bool _selected = false;
    bool _dropTarget = false;
    bool _editing = false;
    bool _useActiveAppearance = true;
    bool _titleBelowIcon = true;
};
