// RVIconHeaderView: a group header as the grouped icon view shows it (title, item count, the
// collapse button and the floating look), for a host that lays out groups of its own. It loads
// one group header view from the library's interface file, fills itself with it and forwards a
// small interface to it. Main thread only.
#pragma once

#include "Platform/Toolkit/QOCollectionViewItem.h"
#include "Platform/Toolkit/QOView.h"
#include "Public/RVRovanKitExport.h"
#include "Shared/TRef.h"

#include <cstdint>
#include <functional>

class QOButton;
class QOCoder;
class QOString;
class RV_TIconCollectionGroupHeaderView;

class ROVANKIT_EXPORT RVIconHeaderView : public QOView, public QOCollectionViewSectionHeaderView {
    QO_CLASS(RVIconHeaderView, QOView)
public:
    RVIconHeaderView* initWithFrame(QORect frame) override;
    RVIconHeaderView* initWithCoder(QOCoder* coder) override;

    bool isFlipped() const override { return true; }
    bool wantsUpdateLayer() const override { return true; }

    // -- Forwarded to the header view.
    QOString* titleStr() const;
    void setTitleStr(QOString* title);
    // The number of items of the group, shown by the collapsed button's title.
    uint64_t itemCount() const;
    void setItemCount(uint64_t count);
    bool isCollapsed() const;
    void setCollapsed(bool collapsed);
    bool isCollapseButtonHidden() const;
    // Applies only while collapseButtonHiddenManually is set.
    void setCollapseButtonHidden(bool hidden);
    bool isCollapseButtonHiddenManually() const;
    void setCollapseButtonHiddenManually(bool manually);
    bool isFloating() const;
    void setFloating(bool floating) override;
    QOButton* sectionCollapseButton() override;
    // Called with the new collapsed state when the button is pressed; an empty block calls
    // nothing.
    void setCollapseButtonPressedBlock(std::function<void(bool)> block);

    // The group header view that fills the view (null when the interface file gave none).
    RV_TIconCollectionGroupHeaderView* headerView() const;

protected:
    ~RVIconHeaderView() override;

private:
    void commonInit();

    // An RV_TIconCollectionGroupHeaderView, held through its base so that this header needs only
    // the class's declaration.
    TQORef<QOView> _headerView;
};
