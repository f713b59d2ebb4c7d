/*
 * Builds and drives the section header of a grouped icon view, and paints the group rows of a
 * column view in matching colours. Asking for the interface file's name registers a builder, which
 * makes the header with its subviews and hands them over as outlets. After that the setters for
 * count, collapse and floating store a changed value and request a later pass: layout turns the
 * state into the banner and the button title, updateLayer into the background colour. A press on
 * the collapse button changes the header's own state first and then tells the host. Most header
 * methods check their outlet first, so they do nothing, or answer a default, while it is missing.
 */
#include "Browser/IconView/RV_TIconCollectionGroupHeaderView.h"

#include "Browser/DataSource/RV_TColumnGroupHeaderCellView.h"
#include "Browser/ListView/RV_TListHeaderMetrics.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOBannerView.h"
#include "Platform/Toolkit/QOLayer.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOStackView.h"
#include "Platform/Toolkit/QOViewController.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TBaseFormatter.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/Tavin/GSSymbols.h"
#include "Shared/Tavin/RV_TButton.h"
#include "Shared/Tavin/RV_TImageView.h"
#include "Shared/Tavin/RV_TTextField.h"
#include "Shared/Tavin/TConstraintUtils.h"

#include <mutex>

QOString* const kIconCollectionGroupHeaderViewIdentifier = QOSTR("Group Header View");

namespace {

// Both button titles, the counted one of a collapsed section and the plain one of an expanded
// section, are looked up in this table.
constexpr LocalizationTable kGroupHeaderMainTable = LocalizationTable(1);
// The interface file's header: a 100 × 32 strip; its tag image is 16 points square.
constexpr QORect kGroupHeaderTemplateBounds{{0, 0}, {100, 32}};
constexpr double kGroupHeaderTagSide = 16;
// Used at both ends of the header. Trailing constraints take it, like the gap below, with a minus
// sign, because the offset is added in the direction of the trailing edge.
constexpr double kGroupHeaderSideMargin = 12;
constexpr double kGroupHeaderButtonGap = 8;

// Activates at once, so a constraint between two views may only be passed here when both already
// sit in the same view tree; the builder therefore adds all subviews before the first call.
QOLayoutConstraint* GroupHeaderRequire(QOLayoutConstraint* constraint) {
    constraint->setActive(true);
    return constraint;
}

// The interface file "IconCollectionGroupHeaderView": the header with its stack (the tag image and
// the title) at the leading side, the collapse button at the trailing side, both centred
// vertically, and the one-point line along the top edge.
QOArray* BuildIconCollectionGroupHeaderNib(QOObject*, QOBundle*) {
    auto header = AdoptQORef(static_cast<RV_TIconCollectionGroupHeaderView*>(
        (new RV_TIconCollectionGroupHeaderView)->initWithFrame(kGroupHeaderTemplateBounds)));
    auto stack = AdoptQORef(static_cast<QOStackView*>((new QOStackView)->initWithFrame(QOZeroRect)));
    auto tag = AdoptQORef(static_cast<RV_TImageView*>(
        (new RV_TImageView)->initWithFrame({{0, 0}, {kGroupHeaderTagSide, kGroupHeaderTagSide}})));
    auto title = AdoptQORef(static_cast<RV_TTextField*>((new RV_TTextField)->initWithFrame(QOZeroRect)));
    auto button = AdoptQORef(static_cast<RV_TButton*>((new RV_TButton)->initWithFrame(QOZeroRect)));
    auto line =
        AdoptQORef(static_cast<RV_TUpdateLayerView*>((new RV_TUpdateLayerView)->initWithFrame(QOZeroRect)));

    title->setEditable(false);
    title->setSelectable(false);
    title->setBordered(false);
    title->setDrawsBackground(false);
    title->setLineBreakMode(kQOLineBreakByTruncatingTail);
    // When the header is too narrow the title gives way and is cut with an ellipsis, while the
    // button, whose resistance is required, keeps its full title.
    title->setContentCompressionResistancePriority_forOrientation(QOLayoutPriorityDefaultLow,
                                                                  QOLayoutConstraintOrientationHorizontal);
    tag->setImageScaling(QOImageScaleProportionallyDown);
    button->setBordered(false);
    button->setBezelStyle(QOBezelStyleInline);
    button->setContentCompressionResistancePriority_forOrientation(QOLayoutPriorityRequired,
                                                                   QOLayoutConstraintOrientationHorizontal);
    stack->setOrientation(QOUserInterfaceLayoutOrientationHorizontal);
    stack->addArrangedSubview(tag.get());
    stack->addArrangedSubview(title.get());

    // Only these three are direct children of the header; the tag and the title already belong to
    // the stack.
    for (QOView* v : {static_cast<QOView*>(stack.get()), static_cast<QOView*>(button.get()),
                      static_cast<QOView*>(line.get())}) {
        v->setTranslatesAutoresizingMaskIntoConstraints(false);
        header->addSubview(v);
    }
    // The tag is not covered by the loop above, and constraints made from its autoresizing mask
    // could contradict the fixed 16 by 16 size set next.
    tag->setTranslatesAutoresizingMaskIntoConstraints(false);
    GroupHeaderRequire(tag->widthAnchor()->constraintEqualToConstant(kGroupHeaderTagSide));
    GroupHeaderRequire(tag->heightAnchor()->constraintEqualToConstant(kGroupHeaderTagSide));
    GroupHeaderRequire(stack->leadingAnchor()->constraintEqualToAnchor_constant(header->leadingAnchor(),
                                                                                kGroupHeaderSideMargin));
    GroupHeaderRequire(stack->centerYAnchor()->constraintEqualToAnchor(header->centerYAnchor()));
    // An upper limit, not an equality, so a short title leaves empty space before the button. In a
    // header 100 wide with a button 30 wide, the button spans 58 to 88 and the stack may reach
    // from 12 to 50; the tag and its spacing of 3 take 19 of those 38 points, leaving 19 for the
    // title.
    GroupHeaderRequire(stack->trailingAnchor()->constraintLessThanOrEqualToAnchor_constant(
        button->leadingAnchor(), -kGroupHeaderButtonGap));
    GroupHeaderRequire(button->trailingAnchor()->constraintEqualToAnchor_constant(header->trailingAnchor(),
                                                                                  -kGroupHeaderSideMargin));
    GroupHeaderRequire(button->centerYAnchor()->constraintEqualToAnchor(header->centerYAnchor()));
    GroupHeaderRequire(line->topAnchor()->constraintEqualToAnchor(header->topAnchor()));
    GroupHeaderRequire(line->leadingAnchor()->constraintEqualToAnchor(header->leadingAnchor()));
    GroupHeaderRequire(line->trailingAnchor()->constraintEqualToAnchor(header->trailingAnchor()));
    GroupHeaderRequire(line->heightAnchor()->constraintEqualToConstant(1));

    // awakeFromNib and the setters work through these outlets, so they have to be set before the
    // header is configured; a title or tag image set earlier is dropped.
    header->setStackView(stack.get());
    header->setTagImageView(tag.get());
    header->setTitleField(title.get());
    header->setCollapseButton(button.get());
    header->setTopHorizontalLineView(line.get());
    return QOArray::arrayWithObject(header.get());
}

// The text of the key in the main table, or the key itself.
QOString* GroupHeaderLocalized(const char* key) {
    TString text = LocalizedStringOrKey(QOString::stringWithUTF8String(key), kGroupHeaderMainTable);
    return const_cast<QOString*>(text.StringRef());
}

} // namespace

// The result is autoreleased, so a caller that keeps the banner must take its own reference, as
// layout does.
QOView* CreateHeaderBannerView(QORect frame) {
    auto* banner = static_cast<QOBannerView*>((new QOBannerView)->initWithFrame(frame));
    banner->setBannerStyle(1);
    banner->setDividerPosition(2);
    return static_cast<QOView*>(banner->autorelease());
}

// -------------------------------------------------------------------------------------------------
// RV_TIconCollectionGroupHeaderView

QO_DEFINE_CLASS(RV_TIconCollectionGroupHeaderView, RV_TUpdateLayerView)
QO_ADOPTS(QOCollectionViewSectionHeaderView)
QO_METHOD(sectionCollapseButton, "sectionCollapseButton")
QO_METHOD(setFloating, "setFloating:")
QO_END_CLASS

RV_TIconCollectionGroupHeaderView::~RV_TIconCollectionGroupHeaderView() = default;

const QOString* RV_TIconCollectionGroupHeaderView::nibName() {
    static std::once_flag sOnce;
    // Registers once even when several threads ask for the name together. Since the name is handed
    // out only after this, whoever gets it from here can rely on the builder being registered.
    std::call_once(sOnce, [] {
        QONibBuilderRegistry::Register("IconCollectionGroupHeaderView", &BuildIconCollectionGroupHeaderNib);
    });
    return QOSTR("IconCollectionGroupHeaderView");
}

QOFont* RV_TIconCollectionGroupHeaderView::titleFont() {
    QODictionary* traits = QODictionary::dictionaryWithObject_forKey(
        QONumber::numberWithInt(static_cast<int32_t>(kQOFontBoldTrait)), QOFontSymbolicTrait);
    TQORef<QODictionary> options = FontOptionsForTraits(traits);
    return FontForTextStyle(QOFontTextStyleTitle3, QOFont::standardSizeForTextStyle(QOFontTextStyleTitle3),
                            options.get());
}

void RV_TIconCollectionGroupHeaderView::initCommon() {
    RV_TUpdateLayerView::initCommon();
    setIsFlipped(true);
}

void RV_TIconCollectionGroupHeaderView::awakeFromNib() {
    RV_TUpdateLayerView::awakeFromNib();
    // The custom spacing applies only to the gap after the tag image; it does not change the
    // stack's general spacing.
    if (_stackView && _tagImageView) _stackView->setCustomSpacing_afterView(3.0, _tagImageView.get());
    setTagImage(nullptr);
    // Needed besides the call above: setTagImage returns early when the image view holds no image
    // yet, and would then leave the empty view visible.
    if (_tagImageView) _tagImageView->setHidden(true);
    if (_titleField) _titleField->setFont(titleFont());
    if (_topHorizontalLineView) {
        _topHorizontalLineView->setBackgroundColor(QOColor::quaternaryLabelColor());
        // Takes the current state rather than assuming a header that is not floating, because
        // setFloating cannot reach the line before its outlet is set.
        _topHorizontalLineView->setHidden(_isFloating);
    }
}

QOImage* RV_TIconCollectionGroupHeaderView::tagImage() const {
    return _tagImageView ? _tagImageView->image() : nullptr;
}

void RV_TIconCollectionGroupHeaderView::setTagImage(QOImage* image) {
    if (!_tagImageView) return;
    QOImage* current = _tagImageView->image();
    // The pointer comparison also covers null to null; isEqual is asked only when both images
    // exist. Going from an image to null passes this test, so the image is cleared and the view
    // hidden.
    if (current == image || (current && image && current->isEqual(image))) return;
    _tagImageView->setImage(image);
    _tagImageView->setHidden(image == nullptr);
}

QOString* RV_TIconCollectionGroupHeaderView::titleStr() const {
    return _titleField ? _titleField->stringValue() : nullptr;
}

void RV_TIconCollectionGroupHeaderView::setTitleStr(QOString* title) {
    if (!_titleField) return;
    _titleField->setStringValue(title ? title : QOSTR(""));
    // Visibility follows what the field really holds after the assignment, not the argument.
    QOString* now = _titleField->stringValue();
    _titleField->setHidden(!now || now->length() == 0);
}

void RV_TIconCollectionGroupHeaderView::setNodeCount(uint64_t count) {
    if (_nodeCount == count) return;
    _nodeCount = count;
    // An expanded header's button title has no count in it, so the new number is only stored and
    // appears at the layout that follows the next collapse.
    if (_isCollapsed) setNeedsLayout(true);
}

// Changes only the header; the function given to setCollapseButtonPressedFunc runs for button
// presses, not for calls made here.
void RV_TIconCollectionGroupHeaderView::setCollapsed(bool collapsed) {
    if (_isCollapsed == collapsed) return;
    _isCollapsed = collapsed;
    setNeedsLayout(true);
}

bool RV_TIconCollectionGroupHeaderView::isCollapseButtonHidden() const {
    return _collapseButton ? _collapseButton->isHidden() : true;
}

void RV_TIconCollectionGroupHeaderView::setCollapseButtonHidden(bool hidden) {
    // A call made before the manual flag is set is ignored and not remembered, so set the flag
    // first.
    if (!_isCollapseButtonHiddenManually || !_collapseButton) return;
    _collapseButton->setHidden(hidden);
}

void RV_TIconCollectionGroupHeaderView::setCollapseButtonPressedFunc(std::function<void(bool)> pressed) {
    if (!_collapseButton) return;
    // The header owns the button and the button owns this action, so a strong reference to the
    // header would form a cycle that keeps both alive.
    TQOWeakPtr<RV_TIconCollectionGroupHeaderView> weakHeader(this);
    _collapseButton->setButtonAction([weakHeader, pressed = std::move(pressed)]() {
        // The strong reference holds the header for the rest of the action, even if the host's
        // function lets go of it.
        TQORef<RV_TIconCollectionGroupHeaderView> header = weakHeader.LockRef();
        if (!header) return;
        const bool collapsed = !header->isCollapsed();
        // The state flips before the host is told, so a host that reads isCollapsed inside its
        // function sees the value it was passed: pressing the button of an expanded section stores
        // true and then passes true.
        header->setCollapsed(collapsed);
        if (pressed) pressed(collapsed);
    });
}

QOButton* RV_TIconCollectionGroupHeaderView::sectionCollapseButton() {
    if (_isCollapseButtonHiddenManually) return nullptr;
    return _collapseButton.get();
}

void RV_TIconCollectionGroupHeaderView::setFloating(bool floating) {
    if (_isFloating == floating) return;
    _isFloating = floating;
    // The line changes at once, but the banner is only added or removed in the layout requested
    // below.
    if (_topHorizontalLineView) _topHorizontalLineView->setHidden(floating);
    setNeedsDisplay(true);
    setNeedsLayout(true);
}

void RV_TIconCollectionGroupHeaderView::layout() {
    // The banner reference doubles as the record of whether it is installed, so repeated layouts
    // while floating create just one.
    if (_isFloating && !_blurBackgroundView) {
        _blurBackgroundView = TQORef<QOView>(CreateHeaderBannerView(bounds()));
        _blurBackgroundView->setTranslatesAutoresizingMaskIntoConstraints(false);
        // Below with no sibling named puts the banner behind all other subviews; otherwise it
        // would cover the title and the button.
        addSubview_positioned_relativeTo(_blurBackgroundView.get(), QOWindowBelow, nullptr);
        QOArray* pins =
            ConstraintsToResizeViewWithSuperview(_blurBackgroundView.get(), TString(), kViewEdgeAll);
        for (QOUInteger i = 0; i < pins->count(); i++)
            static_cast<QOLayoutConstraint*>(pins->objectAtIndex(i))
                ->setIdentifier(QOSTR("_blurBackgroundView"));
        // The pins tie the banner to its superview, so they can be activated only after it has
        // been added.
        QOLayoutConstraint::activateConstraints(pins);
    } else if (!_isFloating && _blurBackgroundView) {
        _blurBackgroundView->removeFromSuperview();
        _blurBackgroundView = nullptr;
    }
    if (_collapseButton) {
        if (_isCollapsed) {
            // The wording depends on the count through the plural rules, so the whole title is
            // rebuilt here instead of having a number replaced in it.
            TString text =
                TString::WithPluralRules(kGroupHeaderMainTable, TString("GV_ALL"), int64_t(_nodeCount),
                                         TAsNumber(), TString::NotProvided(), TString::NotProvided(),
                                         TString::NotProvided(), TString::NotProvided());
            _collapseButton->setTitle(const_cast<QOString*>(text.StringRef()));
        } else {
            _collapseButton->setTitle(GroupHeaderLocalized("GV6"));
        }
    }
    // Runs last so that the inherited layout already works with the banner and the new button
    // title.
    RV_TUpdateLayerView::layout();
}

void RV_TIconCollectionGroupHeaderView::updateLayer() {
    RV_TUpdateLayerView::updateLayer();
    QOWindow* w = window();
    // A header outside a window counts as not being in the key window.
    QOColor* color = ListHeaderRowViewBackgroundColor(_isFloating, w && w->isKeyWindow());
    setBackgroundColor(color);
    if (QOLayer* layer = this->layer()) layer->setBackgroundColor(color);
}

// -------------------------------------------------------------------------------------------------
// RV_TColumnGroupHeaderRowView

QO_DEFINE_CLASS(RV_TColumnGroupHeaderRowView, QOTableRowView)
QO_END_CLASS

RV_TColumnGroupHeaderRowView::~RV_TColumnGroupHeaderRowView() = default;

RV_TColumnGroupHeaderRowView* RV_TColumnGroupHeaderRowView::initWithFrame(QORect frame) {
    QOTableRowView::initWithFrame(frame);
    setGroupRowStyle(1);
    setSelectionHighlightStyle(QOTableViewSelectionHighlightStyleNone);
    // The look is set up in updateLayer.
    setWantsLayer(true);
    // Resizing alone does not run updateLayer under this policy; a change that affects the look
    // has to mark the row as needing display.
    setLayerContentsRedrawPolicy(QOViewLayerContentsRedrawOnSetNeedsDisplay);
    return this;
}

// The argument is dropped and false is passed on, so the inherited drop highlight is never
// switched on.
void RV_TColumnGroupHeaderRowView::setTargetForDropOperation(bool) {
    QOTableRowView::setTargetForDropOperation(false);
}

void RV_TColumnGroupHeaderRowView::updateLayer() {
    QOTableRowView::updateLayer();
    // The cell learns the floating state in the same pass that picks the row's colour, so the two
    // agree after each update.
    updateCellView();
    QOWindow* w = window();
    setBackgroundColor(ListHeaderRowViewBackgroundColor(isFloating(), w && w->isKeyWindow()));
}

void RV_TColumnGroupHeaderRowView::updateCellView() {
    // Column 0 is read only when it is the sole column; rows with none or several are left alone,
    // as is a cell of another type, for which the cast gives null.
    if (numberOfColumns() != 1) return;
    if (auto* cell = qo_cast<RV_TColumnGroupHeaderCellView>(viewAtColumn(0)))
        cell->setInFloatingHeader(isFloating());
}
