/*
 * Builds the name cell of a list row: icon, title, optional subtitle and a strip of badges at the
 * trailing edge, plus a column variant with tighter margins. The setters create a view when its
 * value appears and remove it when the value goes. Badge columns line up across rows through a
 * shared master layout guide, whose frame serves as four separate column widths. A cell that shows
 * a badge activates a constraint on that guide. When the guide's frame changes,
 * masterLayoutGuideFrameDidChange moves the badges. The measuring methods at the end read the same
 * guide and the frames of the last layout.
 */
#include "Browser/ListView/RV_TListNameCellView.h"

#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Toolkit/QOButton.h"
#include "Platform/Toolkit/QOImageView.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/Tavin/GSSymbols.h"
#include "Shared/Tavin/RV_IActionButtonCell.h"
#include "Shared/Tavin/TConstraintUtils.h"
#include "Shared/Tavin/TImageUtilities.h"
#include "Shared/Tavin/TViewUtils.h"
#include "Tags/TagImages.h"

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------------------------
// RV_TListNameSubtitleTextField

QO_DEFINE_CLASS(RV_TListNameSubtitleTextField, RV_TListTextField)
QO_END_CLASS

RV_TListNameSubtitleTextField::~RV_TListNameSubtitleTextField() = default;

// The priorities here work with those the cell sets in initWithFrame. At 260 the subtitle's
// content beats the guide's wish for zero width (240), so text opens the guide, but it yields
// before the name's minimum share (300).
void RV_TListNameSubtitleTextField::initCommon() {
    RV_TListTextField::initCommon();
    setLineBreakMode(kQOLineBreakByTruncatingHead);
    setContentHuggingPriority_forOrientation(1000, QOLayoutConstraintOrientationHorizontal);
    // Below the name's 280: the subtitle gives way first.
    setContentCompressionResistancePriority_forOrientation(260, QOLayoutConstraintOrientationHorizontal);
    // Created inactive; setStringSet_extraContentInsets switches it on once there is text. The
    // starting 30 is replaced as soon as updateMinWidth runs.
    _minWidthConstraint = widthAnchor()->constraintGreaterThanOrEqualToConstant(30);
    _minWidthConstraint->setPriority(QOLayoutPriorityDefaultHigh);
}

// An equal font returns early, so cells that set the same font again cause no new measuring. Two
// null fonts count as equal through the pointer comparison.
void RV_TListNameSubtitleTextField::setFont(QOFont* font) {
    QOFont* current = this->font();
    if (font == current || (font && current && font->isEqual(current))) return;
    RV_TListTextField::setFont(font);
    updateMinWidth();
}

// The base class takes the strings first, so that a minimum measured from the content sees the new
// ones. With a null or empty set the minimum is switched off; otherwise an empty subtitle would
// still claim its width from the title.
void RV_TListNameSubtitleTextField::setStringSet_extraContentInsets(QOSet* strings, QOEdgeInsets insets) {
    RV_TListTextField::setStringSet_extraContentInsets(strings, insets);
    updateMinWidth();
    if (_minWidthConstraint) _minWidthConstraint->setActive(strings && strings->count() > 0);
}

void RV_TListNameSubtitleTextField::setShouldCalcMinWidthFromStrs(bool flag) {
    if (flag == _shouldCalcMinWidthFromStrs) return;
    _shouldCalcMinWidthFromStrs = flag;
    updateMinWidth();
}

// Finds the least width the subtitle may shrink to: either the measured minimum of its content, or
// an estimate of about three characters from the font. A 13 point font gives ceil(3 * 13 + 10) =
// 49; 10 points, anything smaller and no font at all give 40. It does nothing until initCommon has
// made the constraint.
void RV_TListNameSubtitleTextField::updateMinWidth() {
    if (!_minWidthConstraint) return;
    double width;
    if (_shouldCalcMinWidthFromStrs) {
        width = minIntrinsicContentSize().width;
    } else {
        QOFont* f = font();
        const double pointSize = f ? f->pointSize() : 0;
        width = std::max(30.0, std::ceil(3 * std::max(10.0, pointSize) + 10));
    }
    // Written only on a real change, so that repeated updates do not set off another layout pass.
    if (_minWidthConstraint->constant() != width) _minWidthConstraint->setConstant(width);
}

// ---------------------------------------------------------------------------------------------
// RV_TVendorBadgeImageView

QO_DEFINE_CLASS(RV_TVendorBadgeImageView, RV_TBasicImageView)
QO_END_CLASS

QOString* RV_TVendorBadgeImageView::accessibilityLabel() const {
    // The text comes from the image, where setVendorBadge_toolTip stores it. Without an image
    // there is no label.
    QOImage* shown = image();
    return shown ? shown->accessibilityDescription() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// The class objects

QOEdgeInsets RV_TListNameCellViewClass::contentInsets() const {
    return QOEdgeInsets{0, 0, 0, 7};
}
double RV_TListNameCellViewClass::interItemSpacing() const {
    return 7;
}

// Walks from the given class up its superclasses and returns the first class object of this kind,
// so a subclass without metrics of its own inherits the nearest ones. It returns null for a class
// outside this family; the callers below use the result unchecked because they start at the name
// cell or a class derived from it.
const RV_TListNameCellViewClass* RV_TListNameCellViewClass::Of(const QOClass* cls) {
    for (const QOClass* c = cls; c; c = c->superclass())
        if (auto* meta = dynamic_cast<const RV_TListNameCellViewClass*>(c)) return meta;
    return nullptr;
}

QOEdgeInsets RV_TColumnCellViewClass::contentInsets() const {
    return QOEdgeInsets{0, 0, 0, 4};
}
double RV_TColumnCellViewClass::interItemSpacing() const {
    return 4;
}

// ---------------------------------------------------------------------------------------------
// RV_TListNameCellView

QO_DEFINE_CLASS_META(RV_TListNameCellView, RV_TListBaseCellView, RV_TListNameCellViewClass,
                     qo_detail::InheritTypeID)
QO_ADOPTS(TNimbraBadgeButtonContainer)
QO_ADOPTS(TInlineProgressViewContainer)
QO_METHOD(masterLayoutGuideFrameDidChange, "masterLayoutGuideFrameDidChange")
QO_END_CLASS

QO_DEFINE_CLASS_META(RV_TColumnCellView, RV_TListNameCellView, RV_TColumnCellViewClass,
                     qo_detail::InheritTypeID)
QO_END_CLASS

namespace {

// The components of the master guide's frame, one per badge column.
enum GuideComponent { kGuideX, kGuideY, kGuideWidth, kGuideHeight };

// Strings without an underlying object are skipped, so the result can be smaller than the input,
// or empty. An empty result leaves the subtitle's minimum width switched off.
QOSet* SetOfStrings(const std::unordered_set<TString>& strings) {
    QOMutableSet* set = QOMutableSet::set();
    for (const TString& s : strings)
        if (s.StringRef()) set->addObject(s.StringRef());
    return set;
}

// Activates the constraints as one batch. Each view named in them must already be in the cell's
// hierarchy, which is why initWithFrame adds its subviews and the guide first.
void Activate(std::initializer_list<QOLayoutConstraint*> constraints) {
    QOMutableArray* array = QOMutableArray::mutableArray();
    for (QOLayoutConstraint* c : constraints)
        array->addObject(c);
    QOLayoutConstraint::activateConstraints(array);
}

} // namespace

QOEdgeInsets RV_TListNameCellView::contentInsets() {
    return RV_TListNameCellViewClass::Of(Class())->contentInsets();
}

double RV_TListNameCellView::interItemSpacing() {
    return RV_TListNameCellViewClass::Of(Class())->interItemSpacing();
}

QOEdgeInsets RV_TColumnCellView::contentInsets() {
    return RV_TListNameCellViewClass::Of(Class())->contentInsets();
}

double RV_TColumnCellView::interItemSpacing() {
    return RV_TListNameCellViewClass::Of(Class())->interItemSpacing();
}

// Goes through qoClass() instead of Class(), so that layout code written here picks up the
// narrower margins when the object is a column cell: 4 at the right where a name cell has 7.
QOEdgeInsets RV_TListNameCellView::insets() const {
    return RV_TListNameCellViewClass::Of(qoClass())->contentInsets();
}

double RV_TListNameCellView::spacing() const {
    return RV_TListNameCellViewClass::Of(qoClass())->interItemSpacing();
}

RV_TListNameCellView::~RV_TListNameCellView() {
    // A cell that goes away no longer holds its badge columns open in the other rows.
    dropConstraint(_usagardSpacingConstraintOnMaster);
    dropConstraint(_tagsSpacingConstraintOnMaster);
    dropConstraint(_vendorBadgeSpacingConstraintOnMaster);
    dropConstraint(_syncBadgeSpacingConstraintOnMaster);
    dropConstraint(_progressViewSpacingConstraintOnMaster);
}

// Builds the fixed part of the cell: icon, title and the guide that marks the subtitle's space.
// The guide exists even without a subtitle, since the badges are placed against its trailing edge.
// Subtitle and badges are made later by their setters.
RV_TListNameCellView* RV_TListNameCellView::initWithFrame(QORect frame) {
    if (!RV_TListBaseCellView::initWithFrame(frame)) return nullptr;
    const QOEdgeInsets margins = insets();

    _iconImageView =
        Autorelease(static_cast<RV_TBasicImageView*>((new RV_TBasicImageView)->initWithFrame(QOZeroRect)));
    _iconImageView->setAcceptsFirstMouse(true);
    _iconImageView->setDelayWindowOrderingOnClickThrough(true);
    // Without this the zero frame would itself become constraints and clash with the ones
    // activated below. The same holds for the title.
    _iconImageView->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(_iconImageView.get());

    TQORef<RV_TListNameField> name(
        Autorelease(static_cast<RV_TListNameField*>((new RV_TListNameField)->initWithFrame(QOZeroRect))));
    name->setTranslatesAutoresizingMaskIntoConstraints(false);
    _titleTextField = name.get();
    addSubview(name.get());
    setTextField(name.get());

    _subtitleTextFieldLayoutGuide = Autorelease((new QOLayoutGuide)->init());
    addLayoutGuide(_subtitleTextFieldLayoutGuide.get());

    // The 16 and the gap of 5 must agree with what setIconSize computes for 16, because that
    // method returns early when the size is unchanged and would not correct the gap.
    _iconImageViewWidthConstraint = _iconImageView->widthAnchor()->constraintEqualToConstant(16);
    _iconImageViewTrailingConstraint =
        name->leadingAnchor()->constraintEqualToAnchor_constant(_iconImageView->trailingAnchor(), 5);
    // The title keeps at least 30 percent of the cell, 60 points in a cell 200 wide. At 300 this
    // outranks the subtitle's own content (260) but gives way to the subtitle's minimum width,
    // which has the default high priority.
    QOLayoutConstraint* nameMinWidth =
        name->widthAnchor()->constraintGreaterThanOrEqualToAnchor_multiplier(widthAnchor(), 0.3);
    nameMinWidth->setPriority(300);
    // A weak pull to zero closes the guide when there is no subtitle, yet lets subtitle text open
    // it.
    QOLayoutConstraint* guideWidth =
        _subtitleTextFieldLayoutGuide->widthAnchor()->constraintEqualToConstant(0);
    guideWidth->setPriority(240);
    // The solver's sizes are not kept from going negative: without this a long name would push
    // the guide to a negative width and run under the badges and past the trailing inset, where
    // it is meant to narrow (and truncate) instead.
    QOLayoutConstraint* guideNotNegative =
        _subtitleTextFieldLayoutGuide->widthAnchor()->constraintGreaterThanOrEqualToConstant(0);
    // These two form the leading-aligned arrangement: the guide starts right at the title's end
    // and may stop anywhere before the trailing inset. The subtitle setter swaps them for the
    // opposite pair when the subtitle is trailing aligned.
    _subtitleLayoutGuideLeadingFixedConstraint =
        _subtitleTextFieldLayoutGuide->leadingAnchor()->constraintEqualToAnchor(name->trailingAnchor());
    _subtitleLayoutGuideTrailingFlexibleConstraint =
        trailingAnchor()->constraintGreaterThanOrEqualToAnchor_constant(
            _subtitleTextFieldLayoutGuide->trailingAnchor(), margins.right);

    Activate({
        _iconImageView->centerYAnchor()->constraintEqualToAnchor(centerYAnchor()),
        _iconImageView->leadingAnchor()->constraintEqualToAnchor_constant(leadingAnchor(), margins.left),
        _iconImageView->heightAnchor()->constraintEqualToAnchor(_iconImageView->widthAnchor()),
        _iconImageViewWidthConstraint.get(),
        _iconImageViewTrailingConstraint.get(),
        nameMinWidth,
        name->centerYAnchor()->constraintEqualToAnchor(centerYAnchor()),
        guideWidth,
        guideNotNegative,
        _subtitleLayoutGuideLeadingFixedConstraint.get(),
        _subtitleLayoutGuideTrailingFlexibleConstraint.get(),
    });
    return this;
}

// The progress view is taken out directly, without asking the coordinator, and progressViewDidGo
// then restores the shared slot. The sync badge button stays in the cell for the next row to
// update or remove.
void RV_TListNameCellView::prepareForReuse() {
    RV_TListBaseCellView::prepareForReuse();
    if (_syncBadgeImageButton) _syncBadgeImageButton->prepareForReuse();
    if (_progressView) {
        _progressView->removeFromSuperview();
        _progressView = nullptr;
    }
    // The pie is gone: its hold on the badge column goes with it and the badge it stood in for
    // shows again (the row keeps its badge, and the column does not stay open for a pie).
    progressViewDidGo();
    // This clears only what the coordinator remembers; no view is updated from it here. The next
    // badge or progress value therefore is not combined with the previous row's state.
    _NimbraStateCoordinator.SetQuillfaneBadge(0);
    _NimbraStateCoordinator.SetProgressStatus(TNodeProgressStatus());
    // Cut the link so that a cell waiting for reuse does not report edits to the previous
    // delegate. Whoever configures the cell again has to set it anew.
    if (RV_TListNameField* name = nameTextField()) name->setLnfDelegate(nullptr);
}

// -- Icon

void RV_TListNameCellView::setIconImage(QOImage* image) {
    _iconImageView->setImage(image);
}

void RV_TListNameCellView::setIconDimmed(bool dimmed) {
    _iconImageView->setDimmed(dimmed);
}

double RV_TListNameCellView::iconSize() const {
    return _iconImageViewWidthConstraint->constant();
}

// The gap to the title depends on the size: 16 gives 5, 32 gives 7, while 0 and sizes above 32
// give none. Size 0 also hides the icon, so the title starts at the leading inset. Height follows
// by itself, being constrained to the width.
void RV_TListNameCellView::setIconSize(double size) {
    if (size == _iconImageViewWidthConstraint->constant()) return;
    double gap = 0;
    if (size > 0 && size < 32)
        gap = 5;
    else if (size == 32)
        gap = 7;
    _iconImageViewTrailingConstraint->setConstant(gap);
    _iconImageViewWidthConstraint->setConstant(size);
    _iconImageView->setHidden(size == 0);
}

// -- Title

RV_TListNameField* RV_TListNameCellView::nameTextField() const {
    // Null when the title field is of another class or gone, so callers test the result before
    // use.
    return qo_cast<RV_TListNameField>(_titleTextField.get());
}

void RV_TListNameCellView::setTitleStr(const TString& title) {
    if (RV_TListNameField* name = nameTextField())
        name->setStringValue(const_cast<QOString*>(title.StringRef() ? title.StringRef() : QOSTR("")));
}

// An existing subtitle follows the title's font at once; one made later picks it up from
// titleFont() in the subtitle setter.
void RV_TListNameCellView::setTitleFont(QOFont* font) {
    RV_TListBaseCellView::setTitleFont(font);
    if (_subtitleTextField) _subtitleTextField->setFont(font);
}

TListNameFieldDelegate* RV_TListNameCellView::lnfDelegate() const {
    RV_TListNameField* name = nameTextField();
    return name ? name->lnfDelegate() : nullptr;
}

void RV_TListNameCellView::setLnfDelegate(TListNameFieldDelegate* delegate) {
    if (RV_TListNameField* name = nameTextField()) name->setLnfDelegate(delegate);
}

void RV_TListNameCellView::setTitleShouldEdit(bool flag) {
    if (RV_TListNameField* name = nameTextField()) name->setShouldEdit(flag);
}

void RV_TListNameCellView::setTitleHidden(bool hidden) {
    if (_titleTextField) _titleTextField->setHidden(hidden);
    if (_subtitleTextField) _subtitleTextField->setHidden(hidden);
}

// -- Title geometry

QORect RV_TListNameCellView::titleFrame() const {
    return _titleTextField ? _titleTextField->frame() : QOZeroRect;
}

QORect RV_TListNameCellView::titleEditorMaxFrame() {
    RV_TListNameField* name = nameTextField();
    if (!name) return QOZeroRect;
    return convertRect_fromView(name->editorViewMaxFrame(), name);
}

double RV_TListNameCellView::titleBaselineFromTop() const {
    RV_TListNameField* name = nameTextField();
    if (!name) return 0;
    const QOPoint p{1, FirstBaselineOffsetFromTop(name)};
    return convertPoint_fromView(p, name).y;
}

// The point arrives in the superview's coordinates, as for hitTest. It is converted to the cell's
// own because the title's hitTest in turn expects its superview's coordinates, and that superview
// is the cell. The explicit check also covers a hidden ancestor, which the title's own test would
// not notice.
QOView* RV_TListNameCellView::hitTestInTitle(const QOPoint* point) {
    if (!point || !_titleTextField) return nullptr;
    const QOPoint inCell = convertPoint_fromView(*point, superview());
    if (isHiddenOrHasHiddenAncestor()) return nullptr;
    return _titleTextField->hitTest(inCell);
}

QOTextAlignment RV_TListNameCellView::titleAlignment() const {
    return _titleTextField ? _titleTextField->alignment() : kQOTextAlignmentNatural;
}

QOCell* RV_TListNameCellView::titleCell() const {
    return _titleTextField ? _titleTextField->cell() : nullptr;
}

QOImage* RV_TListNameCellView::createTitleImage() {
    if (!_titleTextField) return nullptr;
    return CreateQOImageFromViewContents(_titleTextField.get(), _titleTextField->bounds());
}

// -- Subtitle

void RV_TListNameCellView::setSubtitleStringSet_isTrailingAligned_calcMinWidthFromStrs(
    const std::unordered_set<TString>& strings, bool trailingAligned, bool calcMinWidthFromStrs) {
    // A set holding just one empty string counts as no subtitle, the same as an empty set. A set
    // with an empty string and another one still makes the field.
    const bool present = !strings.empty() && !(strings.size() == 1 && strings.begin()->Length() == 0);
    bool made = false;
    if (present) {
        if (!_subtitleTextField) {
            _subtitleTextField = Autorelease(static_cast<RV_TListNameSubtitleTextField*>(
                (new RV_TListNameSubtitleTextField)->initWithFrame(QOZeroRect)));
            addSubview(_subtitleTextField.get());
            made = true;
        }
        _subtitleTextField->setFont(titleFont());
        _subtitleTextField->setDimmed(isDimmed());
        _subtitleTextField->setStringSet_extraContentInsets(SetOfStrings(strings), QOEdgeInsets{});
    } else if (_subtitleTextField) {
        // Only the field goes; its guide stays and falls back to zero width.
        _subtitleTextField->removeFromSuperview();
        _subtitleTextField = nullptr;
    }

    if (_subtitleTextField) {
        _subtitleTextField->setShouldCalcMinWidthFromStrs(calcMinWidthFromStrs);
        QOTextAlignment alignment = kQOTextAlignmentNatural;
        // Trailing means right in left-to-right layouts and left in right-to-left ones, so the
        // side is chosen from the cell's localization.
        if (trailingAligned)
            alignment = IsLTRLocalization(this) ? kQOTextAlignmentRight : kQOTextAlignmentLeft;
        _subtitleTextField->setAlignment(alignment);
        // The field is tied to the guide once, when it is made. Doing so on each call would pile
        // up duplicate constraints. The left inset of 2 is the same 2 that idealSize adds.
        if (made)
            AddViewToListCellViewLayoutGuide(_subtitleTextFieldLayoutGuide.get(), this,
                                             _subtitleTextField.get(), QOEdgeInsets{0, 2, 0, 0}, -1);
    }

    // The active state of the trailing constraint tells which arrangement is in force, so there is
    // no separate flag to keep in step. This part runs without a subtitle too, which leaves the
    // guide ready for a later one.
    const bool trailingNow = _subtitleLayoutGuideTrailingFixedConstraint &&
                             _subtitleLayoutGuideTrailingFixedConstraint->isActive();
    if (trailingNow == trailingAligned) return;
    if (trailingAligned) {
        if (!_subtitleLayoutGuideLeadingFlexibleConstraint)
            _subtitleLayoutGuideLeadingFlexibleConstraint =
                _subtitleTextFieldLayoutGuide->leadingAnchor()->constraintGreaterThanOrEqualToAnchor(
                    _titleTextField->trailingAnchor());
        if (!_subtitleLayoutGuideTrailingFixedConstraint) {
            _subtitleLayoutGuideTrailingFixedConstraint = trailingAnchor()->constraintEqualToAnchor_constant(
                _subtitleTextFieldLayoutGuide->trailingAnchor(), insets().right);
            // Just below required, so the solver can give up this edge instead of breaking a
            // required constraint, such as the guide's width not going negative.
            _subtitleLayoutGuideTrailingFixedConstraint->setPriority(990);
        }
        // The old pair goes off before the new one comes on. Otherwise the guide would for a
        // moment be pinned to the title and to the trailing edge at once. The same order applies
        // on the way back.
        _subtitleLayoutGuideLeadingFixedConstraint->setActive(false);
        _subtitleLayoutGuideTrailingFlexibleConstraint->setActive(false);
        _subtitleLayoutGuideLeadingFlexibleConstraint->setActive(true);
        _subtitleLayoutGuideTrailingFixedConstraint->setActive(true);
    } else {
        // This branch is reached only when the trailing arrangement is active, so both constraints
        // created on demand above exist here.
        _subtitleLayoutGuideLeadingFlexibleConstraint->setActive(false);
        _subtitleLayoutGuideTrailingFixedConstraint->setActive(false);
        _subtitleLayoutGuideLeadingFixedConstraint->setActive(true);
        _subtitleLayoutGuideTrailingFlexibleConstraint->setActive(true);
    }
}

// -- Badge strip

void RV_TListNameCellView::badgeDistances(double& eject, double& usagard, double& tags,
                                          double& vendor) const {
    // Turns the four column widths into distances from the cell's trailing edge, adding one column
    // at a time from the edge inwards. With an inset of 7 and only the sync column open (7 + 16 =
    // 23), vendor, tags, usagard and eject all come to 30. A closed column adds nothing, and
    // without a guide each distance is just the inset. A badge's distance never includes its own
    // column, so opening that column does not move the badge itself.
    const QORect f = _masterLayoutGuide ? _masterLayoutGuide->frame() : QOZeroRect;
    const double r = insets().right;
    vendor = f.size.height + r;
    tags = f.size.width + vendor;
    usagard = f.origin.y + tags;
    eject = f.origin.x + usagard;
}

// The helper takes whole, unsigned points, so 30.5 goes in as 30 and a negative value as 0, since
// converting a negative double to unsigned is undefined. The exact distance is then written to the
// constraint it returns.
QOLayoutConstraint* RV_TListNameCellView::placeBadge(QOView* view, QOSize size, double distance) {
    QOLayoutConstraint* trailing =
        AddViewToBadgeArea(_subtitleTextFieldLayoutGuide->trailingAnchor(), trailingAnchor(), centerYAnchor(),
                           view, size, static_cast<unsigned>(std::max(0.0, distance)));
    if (trailing && trailing->constant() != distance) trailing->setConstant(distance);
    return trailing;
}

// Holds one column of the master guide open. The constraint ties the guide to its owning view, not
// to this cell, so it outlives the badge and the cell unless dropConstraint is called. Rows
// showing the same badge ask for equal values and so do not conflict. Returns null, and opens
// nothing, when there is no guide or the guide has no owner.
QOLayoutConstraint* RV_TListNameCellView::activateGuideConstraint(int component, double value) {
    QOLayoutGuide* guide = _masterLayoutGuide.get();
    QOView* owner = guide ? guide->owningView() : nullptr;
    if (!owner) return nullptr;
    QOLayoutConstraint* constraint = nullptr;
    switch (component) {
    case kGuideX:
        // Left, not leading: the value has to arrive as the frame's x, and in a right-to-left
        // layout a leading offset would not give that.
        constraint = guide->leftAnchor()->constraintEqualToAnchor_constant(owner->leftAnchor(), value);
        break;
    case kGuideY:
        constraint = guide->topAnchor()->constraintEqualToAnchor_constant(owner->topAnchor(), value);
        break;
    case kGuideWidth:
        constraint = guide->widthAnchor()->constraintEqualToConstant(value);
        break;
    default:
        constraint = guide->heightAnchor()->constraintEqualToConstant(value);
        break;
    }
    constraint->setActive(true);
    return constraint;
}

void RV_TListNameCellView::dropConstraint(TQORef<QOLayoutConstraint>& constraint) {
    if (!constraint) return;
    // Deactivate before letting go. Releasing the reference alone would leave the constraint
    // active in the guide's owning view and the column open in all rows.
    constraint->setActive(false);
    constraint = nullptr;
}

// An empty function removes the button; a later function on an existing button just replaces its
// action. The eject button has no column in the master guide, because it is the innermost badge
// and no other badge is placed beyond it.
void RV_TListNameCellView::setEjectButtonFunc(rstd::unique_function<void()> func) {
    if (!func) {
        if (_ejectButton) {
            _ejectButton->removeFromSuperview();
            _ejectButton = nullptr;
            _ejectButtonTrailingConstraint = nullptr;
        }
        return;
    }
    if (!_ejectButton) {
        // This cell serves only to measure the button and is released at the end of the block.
        TAutoRef<RV_TEjectButtonCell*> sizer((new RV_TEjectButtonCell)->init());
        const QOSize size = sizer->cellSize();
        _ejectButton =
            Autorelease(static_cast<RV_TButton*>((new RV_TButton)->initWithFrame(QORect{{0, 0}, size})));
        if (QOImage* symbol = ImageWithGSSymbolID(kGSSymbolEjectFill)) {
            QOImage* configured = symbol->imageWithSymbolConfiguration(
                QOImageSymbolConfiguration::configurationWithTextStyle_scale(QOFontTextStyleBody,
                                                                             kQOImageSymbolScaleSmall));
            _ejectButton->setImage(configured ? configured : symbol);
        }
        _ejectButton->setBordered(false);
        _ejectButton->setBezelStyle(QOBezelStyleRegularSquare);
        _ejectButton->setImagePosition(QOImageOnly);
        addSubview(_ejectButton.get());
        double eject, usagard, tags, vendor;
        badgeDistances(eject, usagard, tags, vendor);
        _ejectButtonTrailingConstraint = placeBadge(_ejectButton.get(), size, eject);
    }
    _ejectButton->setButtonAction(std::move(func));
}

void RV_TListNameCellView::setUsagardBadge_toolTip(QOImage* image, const TString& toolTip) {
    if (!image) {
        if (_usagardImageView) {
            // Taking the view out also removes the constraints that tie it to the cell, so the
            // trailing constraint is merely forgotten. The one on the master guide does not
            // involve this view and has to be dropped separately.
            _usagardImageView->removeFromSuperview();
            _usagardImageView = nullptr;
            _usagardTrailingConstraint = nullptr;
        }
        dropConstraint(_usagardSpacingConstraintOnMaster);
        return;
    }
    if (!_usagardImageView) {
        _usagardImageView = Autorelease(
            static_cast<QOImageView*>((new QOImageView)->initWithFrame(QORect{{0, 0}, kUsagardBadgeSize})));
        addSubview(_usagardImageView.get());
        double eject, usagard, tags, vendor;
        badgeDistances(eject, usagard, tags, vendor);
        _usagardTrailingConstraint = placeBadge(_usagardImageView.get(), kUsagardBadgeSize, usagard);
        // The column is the badge's width plus one gap. Opening it shifts only the eject button,
        // which follows when the guide reports its new frame.
        _usagardSpacingConstraintOnMaster =
            activateGuideConstraint(kGuideX, spacing() + kUsagardBadgeSize.width);
    }
    _usagardImageView->setImage(image);
    _usagardImageView->setToolTip(toolTip.StringRef());
}

void RV_TListNameCellView::setTags(const std::vector<int32_t>& tags) {
    // The helper creates, updates or removes the image view through the reference it is given.
    // Comparing before and after shows when the view has just appeared or gone, so placement and
    // column are handled once and a mere change of tags leaves them alone.
    const bool had = static_cast<bool>(_tagsImageView);
    UpdateTagsImageViewInView(this, _tagsImageView, tags, backgroundStyle(), isDimmed());
    const bool has = static_cast<bool>(_tagsImageView);
    if (!had && has) {
        double eject, usagard, tagsDistance, vendor;
        badgeDistances(eject, usagard, tagsDistance, vendor);
        _tagsTrailingConstraint = placeBadge(_tagsImageView.get(), kTagImageSize, tagsDistance);
        _tagsSpacingConstraintOnMaster = activateGuideConstraint(kGuideY, spacing() + kTagImageSize.width);
    } else if (had && !has) {
        _tagsTrailingConstraint = nullptr;
        dropConstraint(_tagsSpacingConstraintOnMaster);
    }
}

void RV_TListNameCellView::setVendorBadge_toolTip(QOImage* image, const TString& toolTip) {
    if (!image) {
        if (_vendorBadgeImageView) {
            _vendorBadgeImageView->removeFromSuperview();
            _vendorBadgeImageView = nullptr;
            _vendorBadgeTrailingConstraint = nullptr;
        }
        dropConstraint(_vendorBadgeSpacingConstraintOnMaster);
        return;
    }
    if (!_vendorBadgeImageView) {
        _vendorBadgeImageView = Autorelease(static_cast<RV_TVendorBadgeImageView*>(
            (new RV_TVendorBadgeImageView)->initWithFrame(QORect{{0, 0}, kVendorBadgeSize})));
        addSubview(_vendorBadgeImageView.get());
        double eject, usagard, tags, vendor;
        badgeDistances(eject, usagard, tags, vendor);
        _vendorBadgeTrailingConstraint = placeBadge(_vendorBadgeImageView.get(), kVendorBadgeSize, vendor);
        _vendorBadgeSpacingConstraintOnMaster =
            activateGuideConstraint(kGuideWidth, spacing() + kVendorBadgeSize.width);
    }
    _vendorBadgeImageView->setDimmed(isDimmed());
    _vendorBadgeImageView->setImage(image);
    // The description is set on the image object itself, so cells that share one image also share
    // this text.
    image->setAccessibilityDescription(const_cast<QOString*>(toolTip.StringRef()));
    _vendorBadgeImageView->setToolTip(toolTip.StringRef());
}

void RV_TListNameCellView::setNimbraBadge_toolTip_clickHandler(TQuillfaneBadge state, const TString& toolTip,
                                                               rstd::unique_function<void()> clickHandler) {
    // The coordinator gets the new state first, and the button is then built from the badge the
    // coordinator reports, not from the argument. Progress is refreshed last because its status
    // comes from the same coordinator.
    _NimbraStateCoordinator.SetQuillfaneBadge(state);
    const bool had = static_cast<bool>(_syncBadgeImageButton);
    UpdateNimbraBadgeButtonInView(this, _syncBadgeImageButton, 1, _NimbraStateCoordinator.QuillfaneBadge(),
                                  toolTip, backgroundStyle(), isDimmed(), std::move(clickHandler));
    const bool has = static_cast<bool>(_syncBadgeImageButton);
    if (!had && has) {
        placeBadge(_syncBadgeImageButton.get(), QOSize{16, 16}, spacing());
        // Sync badge and progress view occupy the same 16 point slot, and the progress view wins.
        // The button is kept hidden underneath and comes back in progressViewDidGo.
        _syncBadgeImageButton->setHidden(static_cast<bool>(_progressView));
        _syncBadgeSpacingConstraintOnMaster = activateGuideConstraint(kGuideHeight, spacing() + 16);
    } else if (had && !has) {
        dropConstraint(_syncBadgeSpacingConstraintOnMaster);
    }
    updateProgressView();
}

void RV_TListNameCellView::setProgressStatus(const TNodeProgressStatus& status) {
    _NimbraStateCoordinator.SetProgressStatus(status);
    updateProgressView();
}

void RV_TListNameCellView::updateProgressView() {
    const bool had = static_cast<bool>(_progressView);
    // The callback may run after the cell is gone, so it holds the cell weakly and locks it only
    // for the call.
    TQOWeakPtr<RV_TListNameCellView> weakSelf(this);
    UpdateProgressViewInView(this, _progressView, _NimbraStateCoordinator.ProgressStatus(), isDimmed(),
                             [weakSelf] {
                                 if (TQORef<RV_TListNameCellView> cell = weakSelf.LockRef())
                                     cell->progressViewDidGo();
                             });
    const bool has = static_cast<bool>(_progressView);
    if (!had && has) {
        placeBadge(_progressView.get(), QOSize{16, 16}, spacing());
        if (_syncBadgeImageButton) _syncBadgeImageButton->setHidden(true);
        // Uses the same guide component and value as the sync badge, 7 + 16 = 23 in a name cell
        // and 4 + 16 = 20 in a column cell. Both constraints can thus be active together, and the
        // column stays open until the last of them is dropped.
        _progressViewSpacingConstraintOnMaster = activateGuideConstraint(kGuideHeight, spacing() + 16);
    } else if (had && !has) {
        progressViewDidGo();
    }
}

// Can be reached from the callback, from updateProgressView and from prepareForReuse, possibly
// more than once for one view. A repeat changes nothing, as dropConstraint ignores an empty
// reference.
void RV_TListNameCellView::progressViewDidGo() {
    if (_syncBadgeImageButton) _syncBadgeImageButton->setHidden(false);
    dropConstraint(_progressViewSpacingConstraintOnMaster);
}

// Set the guide before any badge. A badge made without one opens no column, and constraints
// already made are not moved over to a new guide.
void RV_TListNameCellView::setMasterLayoutGuide(QOLayoutGuide* guide) {
    _masterLayoutGuide = guide;
}

// Called by its registered selector. The sync badge and progress view are left out: they sit in
// the outermost slot, at a fixed distance that does not depend on the guide.
void RV_TListNameCellView::masterLayoutGuideFrameDidChange() {
    double eject, usagard, tags, vendor;
    badgeDistances(eject, usagard, tags, vendor);
    UpdateConstraintConstant(_ejectButtonTrailingConstraint.get(), eject);
    UpdateConstraintConstant(_usagardTrailingConstraint.get(), usagard);
    UpdateConstraintConstant(_tagsTrailingConstraint.get(), tags);
    UpdateConstraintConstant(_vendorBadgeTrailingConstraint.get(), vendor);
}

// -- Size and state

double RV_TListNameCellView::nameLeadingOffset() const {
    if (!_titleTextField) return 0;
    // Distance from the cell's leading edge to the title, read from the last layout. With an icon
    // of 16 and a gap of 5 it is 21; in a right-to-left cell 200 wide, a title at x 100 and 79
    // wide gives 200 - 179 = 21 as well.
    const QORect name = _titleTextField->frame();
    return IsLTRLocalization(const_cast<RV_TListNameCellView*>(this))
               ? name.origin.x
               : frame().size.width - (name.origin.x + name.size.width);
}

double RV_TListNameCellView::trailingReserve() const {
    // Room kept free at the trailing edge: the four shared columns, the inset and this cell's
    // eject button with its gap. Columns opened by other rows count here too, so titles end in
    // line even in rows without badges.
    const QORect f = _masterLayoutGuide ? _masterLayoutGuide->frame() : QOZeroRect;
    const double eject = _ejectButton ? spacing() + _ejectButton->frame().size.width : 0;
    return eject + f.origin.x + f.origin.y + f.size.width + f.size.height + insets().right;
}

// The width at which nothing would be truncated, with the height as it is now. It depends on the
// title's current frame, so it is meaningful only after a layout.
QOSize RV_TListNameCellView::idealSize() {
    double width = nameLeadingOffset() + trailingReserve();
    if (_titleTextField) width += _titleTextField->intrinsicContentSize().width;
    if (_subtitleTextField) width += _subtitleTextField->intrinsicContentSize().width + 2;
    return QOSize{width, frame().size.height};
}

void RV_TListNameCellView::layout() {
    RV_TListBaseCellView::layout();
    // Has to follow the base layout, since the leading offset is read from the title's new frame.
    // A cell 200 wide with an offset of 21 and a reserve of 30 leaves 149. The subtitle is not
    // subtracted.
    if (RV_TListNameField* name = nameTextField())
        name->setMaxWidthAvailable(frame().size.width - nameLeadingOffset() - trailingReserve());
}

// Passes the state to the views that exist now; those made later are given isDimmed() by their
// setters. The icon is dimmed separately through setIconDimmed.
void RV_TListNameCellView::setDimmed(bool flag) {
    RV_TListBaseCellView::setDimmed(flag);
    if (_subtitleTextField) _subtitleTextField->setDimmed(flag);
    if (_tagsImageView) _tagsImageView->setDimmed(flag);
    if (_vendorBadgeImageView) _vendorBadgeImageView->setDimmed(flag);
    if (_syncBadgeImageButton) _syncBadgeImageButton->setDimmed(flag);
    if (_progressView) _progressView->setDimmed(flag);
}
