// The cell of the list's cloud status column: a 23-point badge area at the leading edge holding
// the cloud badge button, or the inline progress while a transfer runs, then the status in words.
// The title offers nothing, a short text and a long text to the field's best-fit selection, so a
// narrow column shows the badge alone. Main thread only.
#pragma once

#include "Browser/ListView/RV_TListBaseCellView.h"
#include "Browser/ListView/TListCellContainers.h"
#include "ItemInfo/RV_TNimbraBadgeButton.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/Tavin/RV_TInlineProgressView.h"
#include "Shared/Tavin/TNimbraStateCoordinator.h"
#include "Shared/unique_function.h"

class QOFont;
class QOSet;

class RV_TNimbraStatusCellView : public RV_TListBaseCellView,
                                 public TNimbraBadgeButtonContainer,
                                 public TInlineProgressViewContainer {
    QO_CLASS(RV_TNimbraStatusCellView, RV_TListBaseCellView)
public:
    RV_TNimbraStatusCellView* initWithFrame(QORect frame) override;

    void setTitleFont(QOFont* font) override;
    void setNimbraBadge_toolTip_clickHandler(TQuillfaneBadge badge, const TString& toolTip,
                                             rstd::unique_function<void()> clickHandler) override;
    void setProgressStatus(const TNodeProgressStatus& status) override;
    void updateProgressView();
    void updateTitleTextField();

    QOSize shortTitlePreferredSize() const { return _shortTitlePreferredSize; }
    void setShortTitlePreferredSize(QOSize size) { _shortTitlePreferredSize = size; }

    void setDimmed(bool flag) override;
    void prepareForReuse() override;

    QOLayoutGuide* badgeViewLayoutGuide() const { return _badgeViewLayoutGuide.get(); }
    RV_TNimbraBadgeButton* NimbraBadgeImageButton() const { return _NimbraBadgeImageButton.get(); }
    RV_TInlineProgressView* progressView() const { return _progressView.get(); }
    const TNimbraStateCoordinator& NimbraStateCoordinator() const { return _NimbraStateCoordinator; }

    // Tests: the texts last offered to the title (empty, short and, when it differs, long), and
    // how many times they were offered.
    QOSet* _titleTextsForTesting() const { return fTitleTexts.get(); }
    int _titleUpdatesForTesting() const { return fTitleUpdates; }

protected:
    ~RV_TNimbraStatusCellView() override;

    TQORef<QOLayoutGuide> _badgeViewLayoutGuide;
    TQORef<RV_TNimbraBadgeButton> _NimbraBadgeImageButton;
    TQORef<RV_TInlineProgressView> _progressView;
    TNimbraStateCoordinator _NimbraStateCoordinator;
    QOSize _shortTitlePreferredSize{0, 0};
    int fTitleUpdates = 0;
    TQORef<QOSet> fTitleTexts;
};
