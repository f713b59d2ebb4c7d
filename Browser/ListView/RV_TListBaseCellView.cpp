/*
 * Builds the list's title field and cells, and turns the values a column sets into what the field
 * shows. The base cell holds one title field that the subclasses create in their frame
 * initializers; its own accessors accept a cell that has no field yet, while the subclass setters
 * need one. The plain cell passes text, objects or string sets straight to the field. The size
 * cell keeps its last size and transfer text and derives its title from them in one place,
 * updateTitleTextField(), after a change of size, font or progress. Two free functions at the end
 * build the constraints for extra subviews.
 */
#include "Browser/ListView/RV_TListBaseCellView.h"

#include "Cloud/NimbraStatusTexts.h"
#include "ItemInfo/RV_TFileSizeFormatter.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOView.h"

QO_DEFINE_CLASS(RV_TListTextField, RV_TTextField)
QO_METHOD(setDimmed, "setDimmed:")
QO_METHOD(updateTextColor, "updateTextColor")
QO_END_CLASS

QO_DEFINE_CLASS(RV_TListBaseCellView, QOTableCellView)
QO_METHOD(setDimmed, "setDimmed:")
QO_METHOD(setTitleFont, "setTitleFont:")
QO_METHOD(setTitleNeedsDisplay, "setTitleNeedsDisplay")
QO_END_CLASS

QO_DEFINE_CLASS(RV_TListCellView, RV_TListBaseCellView)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TListSizeCellView, RV_TListBaseCellView)
QO_METHOD(setNodeSize, "setNodeSize:")
QO_METHOD(updateTitleTextField, "updateTitleTextField")
QO_END_CLASS

namespace {

// The room between a cell's edges and its title.
constexpr double kTitleMargin = 7;

// StringRef() gives a const pointer while the field's setters take a non-const one; the cast only
// bridges the two types.
QOString* ToQOString(const TString& string) {
    return const_cast<QOString*>(string.StringRef());
}

} // namespace

// -------------------------------------------------------------------------------------------------
// RV_TListTextField

void RV_TListTextField::initCommon() {
    // The base setup runs first, so the settings below win over what it chose.
    RV_TTextField::initCommon();
    setBezeled(false);
    setBaseWritingDirection(QOWritingDirectionNatural);
    setAlignment(kQOTextAlignmentNatural);
    setDrawsBackground(false);
    setAllowsExpansionToolTips(true);
    setEditable(false);
    setLineBreakMode(kQOLineBreakByTruncatingMiddle);
    setUsesSingleLineMode(true);
    setCenterVertically(false);
    // Hugging at 1000 keeps the field from growing past its text. Resistance at 260 is lower than
    // the priority of the cells' loose edge constraint, so in a narrow column the title is
    // truncated instead of being pushed through the margin.
    setContentHuggingPriority_forOrientation(1000, QOLayoutConstraintOrientationHorizontal);
    setContentCompressionResistancePriority_forOrientation(260, QOLayoutConstraintOrientationHorizontal);
    updateTextColor();
}

void RV_TListTextField::setDimmed(bool flag) {
    if (flag == _dimmed) return;
    _dimmed = flag;
    updateTextColor();
}

// Picks the colour from the flag alone, so initCommon() can call it for the first colour and
// setDimmed() after each change.
void RV_TListTextField::updateTextColor() {
    setTextColor(_dimmed ? QOColor::tertiaryLabelColor() : QOColor::secondaryLabelColor());
}

// -------------------------------------------------------------------------------------------------
// RV_TListBaseCellView

RV_TListBaseCellView::~RV_TListBaseCellView() = default;

// Makes no title field; that is left to the subclasses' initWithFrame().
RV_TListBaseCellView* RV_TListBaseCellView::init() {
    QOView::init();
    _mainProperty = 'none';
    return this;
}

// The flag is kept even without a field. No comparison is needed here, since the field itself
// ignores a value it already has.
void RV_TListBaseCellView::setDimmed(bool flag) {
    _dimmed = flag;
    if (_titleTextField) _titleTextField->setDimmed(flag);
}

QOFont* RV_TListBaseCellView::titleFont() const {
    return _titleTextField ? _titleTextField->font() : nullptr;
}

void RV_TListBaseCellView::setTitleFont(QOFont* font) {
    if (_titleTextField) _titleTextField->setFont(font);
}

void RV_TListBaseCellView::setTitleNeedsDisplay() {
    if (_titleTextField) _titleTextField->setNeedsDisplay(true);
}

// A title 100 points wide gives 114. Without a field the width is just the margins, 14.
QOSize RV_TListBaseCellView::idealSize() {
    const double titleWidth = _titleTextField ? _titleTextField->idealSize().width : 0;
    return {titleWidth + kTitleMargin + kTitleMargin, frame().size.height};
}

RV_TListTextField* RV_TListBaseCellView::makeTitleTextField() {
    // The cell takes over the reference that `new` created. Call this once per cell: a second call
    // would replace the member while the earlier field stayed among the subviews.
    _titleTextField = AdoptQORef(new RV_TListTextField);
    _titleTextField->initWithFrame(QORect{});
    _titleTextField->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The field has to be in the cell before the subclasses activate constraints between the two,
    // because constraints need a common ancestor.
    addSubview(_titleTextField.get());
    setTextField(_titleTextField.get());
    return _titleTextField.get();
}

// -------------------------------------------------------------------------------------------------
// RV_TListCellView

RV_TListCellView* RV_TListCellView::initWithFrame(QORect frame) {
    RV_TListBaseCellView::initWithFrame(frame);
    RV_TListTextField* title = makeTitleTextField();
    // An upper limit, not an equality: a short title ends where its text ends, and only a long one
    // reaches the margin.
    QOLayoutConstraint* trailing =
        title->trailingAnchor()->constraintLessThanOrEqualToAnchor_constant(trailingAnchor(), -kTitleMargin);
    // Less than required, so it can give way. In a cell 10 points wide the title would have to
    // start at 7 and end at 3, which cannot be met.
    trailing->setPriority(QOLayoutPriorityDefaultHigh);
    QOLayoutConstraint::activateConstraints(QOArray::arrayWithObjects({
        title->centerYAnchor()->constraintEqualToAnchor(centerYAnchor()),
        title->leadingAnchor()->constraintEqualToAnchor_constant(leadingAnchor(), kTitleMargin),
        trailing,
    }));
    return this;
}

void RV_TListCellView::setTitleStr(const TString& title) {
    _titleTextField->setStringValue(ToQOString(title));
}

void RV_TListCellView::setTitleObject(QOObject* value) {
    _titleTextField->setObjectValue(value);
}

void RV_TListCellView::setTitleAlignment(QOTextAlignment alignment) {
    _titleTextField->setAlignment(alignment);
}

// Hands over all the wordings at once instead of one chosen here. The source is unordered, so no
// string may be taken as the preferred one by its place.
void RV_TListCellView::setTitleStringSet(const std::unordered_set<TString>& strings) {
    QOMutableSet* set = QOMutableSet::setWithCapacity(strings.size());
    for (const TString& string : strings)
        set->addObject(string.StringRef());
    _titleTextField->setStringSet_extraContentInsets(set, QOEdgeInsets{});
}

// The selector is shared ownership; moving the pointer passes this call's share on to the field.
void RV_TListCellView::setTitleSharedBestFitFormatterSelector(
    std::shared_ptr<TBestFitFormatterSelector> selector) {
    _titleTextField->setSharedBestFitFormatterSelector(std::move(selector));
}

// -------------------------------------------------------------------------------------------------
// RV_TListSizeCellView

RV_TListSizeCellView::~RV_TListSizeCellView() = default;

RV_TListSizeCellView* RV_TListSizeCellView::initWithFrame(QORect frame) {
    RV_TListBaseCellView::initWithFrame(frame);
    RV_TListTextField* title = makeTitleTextField();
    // The cell's direction is read once, here. The title is pinned to the trailing edge, so its
    // text is aligned to that side explicitly: right in a left-to-right layout, left otherwise.
    const bool leftToRight = userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionLeftToRight;
    title->setAlignment(leftToRight ? kQOTextAlignmentRight : kQOTextAlignmentLeft);
    // Mirror image of the plain cell: the trailing edge is fixed and the leading one is the loose
    // limit that yields in a very narrow cell.
    QOLayoutConstraint* leading =
        title->leadingAnchor()->constraintGreaterThanOrEqualToAnchor_constant(leadingAnchor(), kTitleMargin);
    leading->setPriority(QOLayoutPriorityDefaultHigh);
    QOLayoutConstraint::activateConstraints(QOArray::arrayWithObjects({
        title->centerYAnchor()->constraintEqualToAnchor(centerYAnchor()),
        title->trailingAnchor()->constraintEqualToAnchor_constant(trailingAnchor(), -kTitleMargin),
        leading,
    }));
    return this;
}

void RV_TListSizeCellView::setNodeSize(QONumber* size) {
    // Also covers null set over null. The next test compares by value, so a new number object with
    // the same size does not touch the title.
    if (size == _nodeSize.get()) return;
    if (size && _nodeSize && size->isEqualToNumber(_nodeSize.get())) return;
    _nodeSize = size;
    updateTitleTextField();
}

// The title is set again only after the new font is in the field. Equal fonts, including null for
// null, stop before that work.
void RV_TListSizeCellView::setTitleFont(QOFont* font) {
    QOFont* current = titleFont();
    if (font == current || (font && current && font->isEqual(current))) return;
    RV_TListBaseCellView::setTitleFont(font);
    updateTitleTextField();
}

// Compares the finished text, not the status, so progress steps that read the same cost no update.
// An empty text gives the title back to the size.
void RV_TListSizeCellView::setProgressStatus(const TNodeProgressStatus& status) {
    TString text = NimbraThroughputTextForProgressStatus(status, false);
    if (text == _progressStatus) return;
    _progressStatus = text;
    updateTitleTextField();
}

void RV_TListSizeCellView::updateTitleTextField() {
    // Transfer text wins over the size. A size that arrives meanwhile is stored and shows once the
    // text is empty again.
    if (_progressStatus.Length() != 0) {
        // The size formatter would read the text as a number; the text is shown as it is.
        _titleTextField->setFormatter(nullptr);
        _titleTextField->setStringValue(ToQOString(_progressStatus));
        return;
    }
    if (!_nodeSize) return;
    // Counted only when the size supplies the title, not for transfer text.
    ++fTitleUpdates;
    RV_TFileSizeAsKBFormatter* asKB = RV_TFileSizeAsKBFormatter::sharedFormatter();
    if (_nodeSize->longLongValue() != 0) {
        // The size formatters are number formatters, not field formatters: the field shows the
        // shared formatter's text for the size (-1 included, whose text the formatter decides).
        _titleTextField->setFormatter(nullptr);
        _titleTextField->setStringValue(asKB->stringForObjectValue(_nodeSize.get()));
        return;
    }
    // A size of 0 offers the field both formatters' texts as alternatives. Null texts are left out
    // because a set cannot hold null, and two equal texts become one entry.
    QOString* kbText = asKB->stringForObjectValue(_nodeSize.get());
    QOString* miniText = RV_TMiniFileSizeFormatter::sharedFormatter()->stringForObjectValue(_nodeSize.get());
    QOMutableSet* set = QOMutableSet::setWithCapacity(2);
    _titleTextField->setFormatter(nullptr);
    if (kbText) set->addObject(kbText);
    if (miniText) set->addObject(miniText);
    _titleTextField->setStringSet_extraContentInsets(set, QOEdgeInsets{});
}

// -------------------------------------------------------------------------------------------------
// Layout functions

void AddViewToListCellViewLayoutGuide(QOLayoutGuide* guide, QOView* cellView, QOView* view,
                                      QOEdgeInsets insets, double width) {
    // The guide and the view must already belong to the cell's view tree when the constraints are
    // activated.
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    QOMutableArray* constraints = QOMutableArray::arrayWithCapacity(4);
    constraints->addObject(view->centerYAnchor()->constraintEqualToAnchor(cellView->centerYAnchor()));
    constraints->addObject(
        view->leadingAnchor()->constraintEqualToAnchor_constant(guide->leadingAnchor(), insets.left));
    constraints->addObject(
        view->trailingAnchor()->constraintEqualToAnchor_constant(guide->trailingAnchor(), -insets.right));
    // With both edges pinned, a fixed width also fixes the guide's own width: insets of 4 and 2
    // around a 16-point view make the guide 22 wide.
    if (width > 0) constraints->addObject(view->widthAnchor()->constraintEqualToConstant(width));
    QOLayoutConstraint::activateConstraints(constraints);
}

QOLayoutConstraint* AddViewToBadgeArea(QOLayoutXAxisAnchor* leadingLimit, QOLayoutXAxisAnchor* trailing,
                                       QOLayoutYAxisAnchor* centerY, QOView* view, QOSize size,
                                       unsigned spacing) {
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Written from the outer anchor to the view, so the constant is the positive gap and a larger
    // one moves the view inward. With `trailing` at 200, spacing 4 and width 16, the view spans
    // 180 to 196 left to right, and `leadingLimit` may be at most 173.
    QOLayoutConstraint* trailingConstraint =
        trailing->constraintEqualToAnchor_constant(view->trailingAnchor(), static_cast<double>(spacing));
    QOLayoutConstraint::activateConstraints(QOArray::arrayWithObjects({
        view->widthAnchor()->constraintEqualToConstant(size.width),
        view->heightAnchor()->constraintEqualToConstant(size.height),
        view->centerYAnchor()->constraintEqualToAnchor(centerY),
        view->leadingAnchor()->constraintGreaterThanOrEqualToAnchor_constant(leadingLimit, kTitleMargin),
        trailingConstraint,
    }));
    return trailingConstraint;
}
