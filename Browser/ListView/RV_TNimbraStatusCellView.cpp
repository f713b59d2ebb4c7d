/*
 * Fills a status cell from two inputs, a cloud badge and a progress status, both kept in
 * _NimbraStateCoordinator. setNimbraBadge_toolTip_clickHandler and setProgressStatus store their
 * value first and then run updateProgressView and updateTitleTextField, which read it back from
 * there. The badge button and the progress view share one layout guide, and the button gives way
 * while a progress view exists. The title is left alone until the cell has a short-title preferred
 * size, so that size has to be set before the call that should fill in the text.
 */
#include "Browser/ListView/RV_TNimbraStatusCellView.h"

#include "Cloud/NimbraStatusTexts.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/Tavin/RV_TBestFitStringSelector.h"

QO_DEFINE_CLASS(RV_TNimbraStatusCellView, RV_TListBaseCellView)
QO_ADOPTS(TNimbraBadgeButtonContainer)
QO_ADOPTS(TInlineProgressViewContainer)
QO_METHOD(setTitleFont, "setTitleFont:")
QO_METHOD(setDimmed, "setDimmed:")
QO_METHOD(updateProgressView, "updateProgressView")
QO_METHOD(updateTitleTextField, "updateTitleTextField")
QO_METHOD(prepareForReuse, "prepareForReuse")
QO_END_CLASS

namespace {

// Takes over the reference that new hands out. Retaining it once more would leave the object with
// a reference nobody releases.
template <class T> TQORef<T> Adopt(T* object) {
    return TQORef<T>(TAutoRef<T*, ObjectRetainReleasePolicy<T*>>(object));
}

// The room between the cell's leading edge and the badge area, and after the badge in it.
constexpr double kMargin = 7;
// Includes the margin after the badge: 23 - 7 leaves 16 points for the badge or the progress view,
// and the title starts 7 + 23 = 30 points from the cell's leading edge.
constexpr double kBadgeAreaWidth = 23;
// The status column's badge context.
constexpr NimbraBadgeContext kStatusColumnBadgeContext = 2;

// Only drops the const. No reference is taken here, so the TString has to outlive the use of the
// result.
QOString* ToQOString(const TString& string) {
    return const_cast<QOString*>(string.StringRef());
}

} // namespace

RV_TNimbraStatusCellView::~RV_TNimbraStatusCellView() = default;

RV_TNimbraStatusCellView* RV_TNimbraStatusCellView::initWithFrame(QORect frame) {
    RV_TListBaseCellView::initWithFrame(frame);
    _badgeViewLayoutGuide = Adopt(new QOLayoutGuide);
    _badgeViewLayoutGuide->init();
    addLayoutGuide(_badgeViewLayoutGuide.get());
    RV_TListTextField* title = makeTitleTextField();
    QOLayoutConstraint* trailing =
        title->trailingAnchor()->constraintLessThanOrEqualToAnchor_constant(trailingAnchor(), -kMargin);
    // Below required priority, so in a column narrower than the 30 points before the title plus
    // the 7 after it, this constraint gives way rather than the ones that place the badge area.
    trailing->setPriority(QOLayoutPriorityDefaultHigh);
    QOLayoutConstraint::activateConstraints(QOArray::arrayWithObjects({
        _badgeViewLayoutGuide->leadingAnchor()->constraintEqualToAnchor_constant(leadingAnchor(), kMargin),
        _badgeViewLayoutGuide->widthAnchor()->constraintEqualToConstant(kBadgeAreaWidth),
        title->leadingAnchor()->constraintEqualToAnchor(_badgeViewLayoutGuide->trailingAnchor()),
        title->centerYAnchor()->constraintEqualToAnchor(centerYAnchor()),
        trailing,
    }));
    return this;
}

void RV_TNimbraStatusCellView::setTitleFont(QOFont* font) {
    // Compares pointers, not font attributes. A different font needs new title strings, because
    // they are built from the title field.
    if (font == titleFont()) return;
    RV_TListBaseCellView::setTitleFont(font);
    updateTitleTextField();
}

void RV_TNimbraStatusCellView::setNimbraBadge_toolTip_clickHandler(
    TQuillfaneBadge badge, const TString& toolTip, rstd::unique_function<void()> clickHandler) {
    _NimbraStateCoordinator.SetQuillfaneBadge(badge);
    // Taken before the helper runs, since the helper gets the button by reference and may create
    // it. Only a button that was not there before is put into the layout guide.
    const bool had = static_cast<bool>(_NimbraBadgeImageButton);
    UpdateNimbraBadgeButtonInView(this, _NimbraBadgeImageButton, kStatusColumnBadgeContext,
                                  _NimbraStateCoordinator.QuillfaneBadge(), toolTip, backgroundStyle(),
                                  isDimmed(), std::move(clickHandler));
    if (_NimbraBadgeImageButton) {
        _NimbraBadgeImageButton->setHidden(static_cast<bool>(_progressView));
        if (!had) {
            AddViewToListCellViewLayoutGuide(_badgeViewLayoutGuide.get(), this, _NimbraBadgeImageButton.get(),
                                             QOEdgeInsets{0, 0, 0, kMargin}, -1);
            _NimbraBadgeImageButton->setHidden(static_cast<bool>(_progressView));
        }
    }
    updateProgressView();
    updateTitleTextField();
}

void RV_TNimbraStatusCellView::setProgressStatus(const TNodeProgressStatus& status) {
    _NimbraStateCoordinator.SetProgressStatus(status);
    updateProgressView();
    updateTitleTextField();
}

// Compares the view before and after the helper call, so layout and button visibility change only
// when progress appears or goes away. A further status during the same transfer finds had and has
// both true and adds no second set of constraints.
void RV_TNimbraStatusCellView::updateProgressView() {
    const bool had = static_cast<bool>(_progressView);
    // Weak, so that the callback does not keep the cell alive; once the cell is gone it does
    // nothing.
    TQOWeakPtr<RV_TNimbraStatusCellView> weakSelf(this);
    UpdateProgressViewInView(this, _progressView, _NimbraStateCoordinator.ProgressStatus(), isDimmed(),
                             [weakSelf] {
                                 if (TQORef<RV_TNimbraStatusCellView> cell = weakSelf.LockRef())
                                     if (RV_TNimbraBadgeButton* button = cell->NimbraBadgeImageButton())
                                         button->setHidden(false);
                             });
    const bool has = static_cast<bool>(_progressView);
    if (!had && has) {
        AddViewToListCellViewLayoutGuide(_badgeViewLayoutGuide.get(), this, _progressView.get(),
                                         QOEdgeInsets{0, 0, 0, kMargin}, -1);
        if (_NimbraBadgeImageButton) _NimbraBadgeImageButton->setHidden(true);
    } else if (had && !has) {
        if (_NimbraBadgeImageButton) _NimbraBadgeImageButton->setHidden(false);
    }
}

void RV_TNimbraStatusCellView::updateTitleTextField() {
    RV_TListTextField* title = titleTextField();
    if (!title || !title->font()) return;
    // 0 by 0 is the initial value and stands for "not set yet". Setting the size does not refresh
    // the title by itself; the next badge, progress or font change does.
    if (_shortTitlePreferredSize.width == 0 && _shortTitlePreferredSize.height == 0) return;

    const TNodeProgressStatus progress = _NimbraStateCoordinator.ProgressStatus();
    TString longText = NimbraThroughputTextForProgressStatus(progress, false);
    TString shortText = NimbraThroughputTextForProgressStatus(progress, true);
    // Progress text wins, and the badge's words are used only when progress gives no long text.
    // Both lengths are replaced together, so the short and the long text come from the same
    // source.
    if (longText.Length() == 0) {
        const TQuillfaneBadge badge = _NimbraStateCoordinator.QuillfaneBadge();
        longText = NimbraStatusTextForVTBadge(badge, false);
        shortText = NimbraStatusTextForVTBadge(badge, true);
    }

    QOMutableSet* texts = QOMutableSet::setWithCapacity(3);
    texts->addObject(Adopt((new QOAttributedString)->initWithString(QOString::emptyString())).get());
    TQORef<QOMutableAttributedString> shortString =
        CreateMutableAttributedStringFromTextField(title, ToQOString(shortText));
    // Only the short text carries the preferred size, over its whole length; the empty and the
    // long text are offered without one.
    shortString->setAttributes_range(
        QODictionary::dictionaryWithObject_forKey(QOValue::valueWithSize(_shortTitlePreferredSize),
                                                  kPreferredSizeAttributeName),
        QORange{0, shortString->length()});
    texts->addObject(shortString.get());
    // When both texts are equal, the one offered is the short string with its preferred size.
    if (!(longText == shortText))
        texts->addObject(CreateMutableAttributedStringFromTextField(title, ToQOString(longText)).get());
    ++fTitleUpdates;
    fTitleTexts = texts;
    title->setAttributedStringSet_extraContentInsets_updateTextWithAttributedString(texts, QOEdgeInsets{},
                                                                                    false);
}

void RV_TNimbraStatusCellView::setDimmed(bool flag) {
    RV_TListBaseCellView::setDimmed(flag);
    // Reaches only the views that exist now. Those made later get the state through the isDimmed()
    // argument of the update helpers.
    if (_NimbraBadgeImageButton) _NimbraBadgeImageButton->setDimmed(flag);
    if (_progressView) _progressView->setDimmed(flag);
}

void RV_TNimbraStatusCellView::prepareForReuse() {
    RV_TListBaseCellView::prepareForReuse();
    if (_NimbraBadgeImageButton) _NimbraBadgeImageButton->prepareForReuse();
    // With the view gone, the next updateProgressView starts from had == false, so a row that
    // needs progress gets a new view placed in the badge area.
    if (_progressView) {
        _progressView->removeFromSuperview();
        _progressView = nullptr;
    }
}
