// The cell of the list's name column, and of the column view's rows through RV_TColumnCellView.
//
// From the leading edge it shows the item's icon, its name in a name field that hands renaming to
// the inline editor, an optional subtitle right after the name (or at the trailing end of the
// free space), and at the trailing edge a strip of badges: eject button, usage-limits badge, tag
// circles, vendor badge, and the cloud status badge or, while it runs, the inline progress pie.
//
// The badges of all visible rows line up in columns. Each badge is placed at a distance from the
// cell's trailing edge that sums the widths of the badge columns further on; those widths live in
// the frame of one layout guide of the list, the master layout guide: its owner pins it to zero at
// priority 510, and every cell showing a badge of a column adds a required constraint that
// stretches that column's frame component (x: usage badge, y: tags, width: vendor, height: cloud
// badge and progress) to the badge's extent plus the item spacing. Cells with the same badge add
// the same value, so the constraints never conflict, and a column falls back to 0 when the last
// cell showing it lets go. The owner calls masterLayoutGuideFrameDidChange on every visible cell
// when the guide's frame changes. Main thread only.
#pragma once

#include "Browser/ListView/RV_TListBaseCellView.h"
#include "Browser/ListView/RV_TListNameField.h"
#include "Browser/ListView/RV_TTagsImageView.h"
#include "Browser/ListView/TListCellContainers.h"
#include "ItemInfo/RV_TNimbraBadgeButton.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/Tavin/RV_TButton.h"
#include "Shared/Tavin/RV_TImageView.h"
#include "Shared/Tavin/RV_TInlineProgressView.h"
#include "Shared/Tavin/TNimbraStateCoordinator.h"
#include "Shared/unique_function.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

class QOCell;
class QOFont;
class QOImage;
class QOImageView;
class QOSet;

// The usage-limits badge, 8 × 16 points.
inline constexpr QOSize kUsagardBadgeSize{8, 16};

// The subtitle after a name: truncated at the head, yielding room before the name does, and at
// least a few characters wide while it shows anything.
class RV_TListNameSubtitleTextField : public RV_TListTextField {
    QO_CLASS(RV_TListNameSubtitleTextField, RV_TListTextField)
public:
    // Only a font other than the current one is set; the minimum width follows.
    void setFont(QOFont* font) override;
    // The best fitting of the strings for the field's width; the minimum width follows, and holds
    // exactly while there are strings.
    void setStringSet_extraContentInsets(QOSet* strings, QOEdgeInsets insets);
    bool shouldCalcMinWidthFromStrs() const { return _shouldCalcMinWidthFromStrs; }
    void setShouldCalcMinWidthFromStrs(bool flag);
    // From the strings: the narrowest one's width. Otherwise room for about three characters of
    // the font: max(30, ⌈3 × max(10, point size) + 10⌉).
    void updateMinWidth();

    QOLayoutConstraint* minWidthConstraint() const { return _minWidthConstraint.get(); }

protected:
    ~RV_TListNameSubtitleTextField() override;
    void initCommon() override;

    TQORef<QOLayoutConstraint> _minWidthConstraint;
    bool _shouldCalcMinWidthFromStrs = false;
};

// A badge image a file-manager extension supplies; it speaks its image's description.
class RV_TVendorBadgeImageView : public RV_TBasicImageView {
    QO_CLASS(RV_TVendorBadgeImageView, RV_TBasicImageView)
public:
    QOString* accessibilityLabel() const override;

protected:
    ~RV_TVendorBadgeImageView() override = default;
};

// The class object of the name cells: the margins and spacing each kind of row uses.
class RV_TListNameCellViewClass : public QOClass {
public:
    using QOClass::QOClass;
    // Top, left, bottom, right: 0, 0, 0, 7 in the list.
    virtual QOEdgeInsets contentInsets() const;
    // 7 in the list.
    virtual double interItemSpacing() const;
    // The class object that answers for `cls` (null when it is not a name cell class).
    static const RV_TListNameCellViewClass* Of(const QOClass* cls);
};

// The column view's: right inset 4, spacing 4.
class RV_TColumnCellViewClass : public RV_TListNameCellViewClass {
public:
    using RV_TListNameCellViewClass::RV_TListNameCellViewClass;
    QOEdgeInsets contentInsets() const override;
    double interItemSpacing() const override;
};

class RV_TListNameCellView : public RV_TListBaseCellView,
                             public TNimbraBadgeButtonContainer,
                             public TInlineProgressViewContainer {
    QO_CLASS(RV_TListNameCellView, RV_TListBaseCellView)
public:
    // The constants of this class; a subclass's own through RV_TListNameCellViewClass::Of.
    static QOEdgeInsets contentInsets();
    static double interItemSpacing();

    // Icon, name field and subtitle guide, with their constraints.
    RV_TListNameCellView* initWithFrame(QORect frame) override;
    // Back to a plain cell of the row it is reused for: no progress, no cloud state, no delegate.
    // The badges stay until the population sets them again.
    void prepareForReuse() override;

    // -- Icon.
    RV_TBasicImageView* iconImageView() const { return _iconImageView.get(); }
    void setIconImage(QOImage* image);
    void setIconDimmed(bool dimmed);
    double iconSize() const;
    // The width constant; the gap to the name is 5 below 32 points, 7 at 32, none otherwise; a
    // size of 0 hides the icon.
    void setIconSize(double size);

    // -- Title.
    RV_TListNameField* nameTextField() const;
    void setTitleStr(const TString& title);
    // The name field's and the subtitle's.
    void setTitleFont(QOFont* font) override;
    TListNameFieldDelegate* lnfDelegate() const;
    void setLnfDelegate(TListNameFieldDelegate* delegate);
    void setTitleShouldEdit(bool flag);
    // The name and the subtitle together (the rename editor covers them while open).
    void setTitleHidden(bool hidden);

    // -- The title's geometry for the inline editor, in the cell's coordinates.
    QORect titleFrame() const;
    QORect titleEditorMaxFrame();
    double titleBaselineFromTop() const;
    // `point` in the superview's coordinates: null while the cell is hidden (or an ancestor is),
    // else what the name field's hit test answers there.
    QOView* hitTestInTitle(const QOPoint* point);
    QOTextAlignment titleAlignment() const;
    QOCell* titleCell() const;
    // A snapshot of the name field's bounds, owned by the caller (null without a field).
    QOImage* createTitleImage();

    // -- Subtitle. Present when the set holds anything but one empty string.
    void setSubtitleStringSet_isTrailingAligned_calcMinWidthFromStrs(
        const std::unordered_set<TString>& strings, bool trailingAligned, bool calcMinWidthFromStrs);
    RV_TListNameSubtitleTextField* subtitleTextField() const { return _subtitleTextField.get(); }
    QOLayoutGuide* subtitleTextFieldLayoutGuide() const { return _subtitleTextFieldLayoutGuide.get(); }

    // -- Badges. Each view exists while it has a value.
    // An eject button running `func`; an empty function removes it.
    void setEjectButtonFunc(rstd::unique_function<void()> func);
    void setUsagardBadge_toolTip(QOImage* image, const TString& toolTip);
    // Tag colour labels 0 to 7; none removes the circles.
    void setTags(const std::vector<int32_t>& tags);
    void setVendorBadge_toolTip(QOImage* image, const TString& toolTip);
    void setNimbraBadge_toolTip_clickHandler(TQuillfaneBadge state, const TString& toolTip,
                                             rstd::unique_function<void()> clickHandler) override;
    void setProgressStatus(const TNodeProgressStatus& status) override;
    // Shows, advances or removes the pie for the coordinator's progress.
    void updateProgressView();

    RV_TButton* ejectButton() const { return _ejectButton.get(); }
    QOImageView* usagardImageView() const { return _usagardImageView.get(); }
    RV_TTagsImageView* tagsImageView() const { return _tagsImageView.get(); }
    RV_TVendorBadgeImageView* vendorBadgeImageView() const { return _vendorBadgeImageView.get(); }
    RV_TNimbraBadgeButton* syncBadgeImageButton() const { return _syncBadgeImageButton.get(); }
    RV_TInlineProgressView* progressView() const { return _progressView.get(); }
    const TNimbraStateCoordinator& nimbraStateCoordinator() const { return _NimbraStateCoordinator; }

    // -- The master layout guide (the list's, set by the owner).
    QOLayoutGuide* masterLayoutGuide() const { return _masterLayoutGuide.get(); }
    void setMasterLayoutGuide(QOLayoutGuide* guide);
    // Moves the badges after a change of the guide's frame.
    void masterLayoutGuideFrameDidChange();

    // -- Size and state.
    // The width that shows the whole name, subtitle and badge strip; the cell's height.
    QOSize idealSize();
    // Then tells the name field how wide the rename editor may become.
    void layout() override;
    // Passed on to the name, subtitle, tags, vendor badge, cloud badge and progress.
    void setDimmed(bool flag) override;

protected:
    ~RV_TListNameCellView() override;

private:
    QOEdgeInsets insets() const;
    double spacing() const;
    // The four trailing distances the guide's frame gives (eject, usage badge, tags, vendor).
    void badgeDistances(double& eject, double& usagard, double& tags, double& vendor) const;
    QOLayoutConstraint* placeBadge(QOView* view, QOSize size, double distance);
    // Activates the constraint on the master guide (its owning view's anchors) for a badge.
    QOLayoutConstraint* activateGuideConstraint(int component, double value);
    static void dropConstraint(TQORef<QOLayoutConstraint>& constraint);
    // The name field's distance from the cell's leading edge.
    double nameLeadingOffset() const;
    // What the eject button and the badge columns take from the trailing end.
    double trailingReserve() const;
    void progressViewDidGo();

    TQORef<RV_TBasicImageView> _iconImageView;
    TQORef<QOLayoutConstraint> _iconImageViewWidthConstraint;
    TQORef<QOLayoutConstraint> _iconImageViewTrailingConstraint;
    TQORef<RV_TListNameSubtitleTextField> _subtitleTextField;
    TQORef<QOLayoutGuide> _subtitleTextFieldLayoutGuide;
    TQORef<QOLayoutConstraint> _subtitleLayoutGuideLeadingFixedConstraint;
    TQORef<QOLayoutConstraint> _subtitleLayoutGuideLeadingFlexibleConstraint;
    TQORef<QOLayoutConstraint> _subtitleLayoutGuideTrailingFlexibleConstraint;
    TQORef<QOLayoutConstraint> _subtitleLayoutGuideTrailingFixedConstraint;
    TQORef<RV_TButton> _ejectButton;
    TQORef<QOLayoutConstraint> _ejectButtonTrailingConstraint;
    TQORef<QOImageView> _usagardImageView;
    TQORef<QOLayoutConstraint> _usagardTrailingConstraint;
    TQORef<QOLayoutConstraint> _usagardSpacingConstraintOnMaster;
    TQORef<RV_TTagsImageView> _tagsImageView;
    TQORef<QOLayoutConstraint> _tagsTrailingConstraint;
    TQORef<QOLayoutConstraint> _tagsSpacingConstraintOnMaster;
    TQORef<RV_TVendorBadgeImageView> _vendorBadgeImageView;
    TQORef<QOLayoutConstraint> _vendorBadgeTrailingConstraint;
    TQORef<QOLayoutConstraint> _vendorBadgeSpacingConstraintOnMaster;
    TQORef<RV_TNimbraBadgeButton> _syncBadgeImageButton;
    TQORef<QOLayoutConstraint> _syncBadgeSpacingConstraintOnMaster;
    TQORef<RV_TInlineProgressView> _progressView;
    TNimbraStateCoordinator _NimbraStateCoordinator;
    TQORef<QOLayoutConstraint> _progressViewSpacingConstraintOnMaster;
    TQORef<QOLayoutGuide> _masterLayoutGuide;
};

// The name cell of the column view's rows: narrower margins, nothing else of its own.
class RV_TColumnCellView : public RV_TListNameCellView {
    QO_CLASS(RV_TColumnCellView, RV_TListNameCellView)
public:
    static QOEdgeInsets contentInsets();
    static double interItemSpacing();

protected:
    ~RV_TColumnCellView() override = default;
};
