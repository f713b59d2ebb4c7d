#include "Shared/Tavin/RV_TTitleAndValueView.h"

#include "Platform/Graphics/QOFont.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOCoder.h"
#include "Platform/Toolkit/QOControl.h"
#include "Platform/Toolkit/QOImageView.h"
#include "Platform/Toolkit/QOViewController.h"
#include "Shared/Tavin/GSSymbols.h"
#include "Shared/Tavin/RV_TSeparatorView.h"
#include "Shared/Tavin/RV_TTextField.h"
#include "Shared/Tavin/TConstraintUtils.h"

#include <mutex>

QO_DEFINE_CLASS(RV_TTitleAndValueView, RV_TUpdateLayerView)
QO_METHOD(setTitleField, "setTitleField:")
QO_METHOD(setValueView, "setValueView:")
QO_METHOD(titleAndValueGap, "titleAndValueGap")
QO_METHOD(setTitleAndValueGap, "setTitleAndValueGap:")
QO_METHOD(setValueViewTopInset, "setValueViewTopInset:")
QO_METHOD(setValueViewBottomInset, "setValueViewBottomInset:")
QO_METHOD(setMaxTitleWidthPercentage, "setMaxTitleWidthPercentage:")
QO_METHOD(setAllowWrappingTitle, "setAllowWrappingTitle:")
QO_METHOD(setSeparatorView, "setSeparatorView:")
QO_METHOD(updateValueViewAXTitle, "updateValueViewAXTitle")
QO_END_CLASS

namespace {

// A width cap at or below this fraction means no cap.
constexpr double kNoTitleWidthCap = 0.1;

// Controls that show text: any control but an image view, whose font is none of the picture's
// business.
QOControl* TextControl(QOView* view) {
    QOControl* control = qo_cast<QOControl>(view);
    return control && !qo_cast<QOImageView>(view) ? control : nullptr;
}

QOFont* FontOfControl(QOView* view) {
    QOControl* control = TextControl(view);
    return control && control->cell() ? control->font() : nullptr;
}

} // namespace

void RV_TTitleAndValueView::initCommon() {
    RV_TUpdateLayerView::initCommon();
    setTranslatesAutoresizingMaskIntoConstraints(false);
    const QORect b = bounds();
    const double half = b.size.width / 2;
    if (!_titleField) {
        TAutoRef<RV_TTextField*> field(static_cast<RV_TTextField*>(
            (new RV_TTextField)->initWithFrame(QORect{b.origin, {half, b.size.height}})));
        setTitleField(field.get());
    }
    if (!_valueView) {
        TAutoRef<QOView*> value((new QOView)
                                    ->initWithFrame(QORect{{b.origin.x + half, b.origin.y},
                                                           {b.size.width - half, b.size.height}}));
        setValueView(value.get());
    }
    TAutoRef<RV_TSeparatorView*> separator(static_cast<RV_TSeparatorView*>(
        (new RV_TSeparatorView)->initWithFrame(QORect{b.origin, {b.size.width, 1}})));
    separator->setHidden(true);
    addSubview(separator.get());
    ResizeWithSuperview(separator.get(), TString("separatorView resize exclude top"),
                        kViewEdgeLeading | kViewEdgeBottom | kViewEdgeTrailing);
    setSeparatorView(separator.get());
}

void RV_TTitleAndValueView::awakeFromNib() {
    RV_TUpdateLayerView::awakeFromNib();
    _loadedFromNib = true;
    if (_constraints) QOLayoutConstraint::deactivateConstraints(_constraints.get());
    _constraints = nullptr;
    if (_valueView && !_valueView->accessibilityTitleUIElement()) updateValueViewAXTitle();
    UpdateConstraintConstant(_topMarginConstraint.get(), topMargin());
    UpdateConstraintConstant(_bottomMarginConstraint.get(), bottomMargin());
}

void RV_TTitleAndValueView::setTitleField(RV_TTextField* field) {
    if (field == _titleField.get()) return;
    if (_titleField) _titleField->removeFromSuperview();
    _titleField = field;
    if (field && field->superview() != this) {
        field->setTranslatesAutoresizingMaskIntoConstraints(false);
        addSubview(field);
        _updateInternalConstraints();
        updateValueViewAXTitle();
    }
}

void RV_TTitleAndValueView::setValueView(QOView* view) {
    if (view == _valueView.get()) return;
    if (_valueView) _valueView->removeFromSuperview();
    _valueView = view;
    if (view && view->superview() != this) {
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
        addSubview(view);
        _updateInternalConstraints();
        updateValueViewAXTitle();
    }
}

double RV_TTitleAndValueView::titleAndValueGap() const {
    return _titleAndValueGapConstraint ? _titleAndValueGapConstraint->constant() : _titleAndValueGap;
}

void RV_TTitleAndValueView::setTitleAndValueGap(double gap) {
    if (gap == titleAndValueGap()) return;
    _titleAndValueGap = gap;
    if (_loadedFromNib)
        UpdateConstraintConstant(_titleAndValueGapConstraint.get(), gap);
    else
        _updateInternalConstraints();
}

void RV_TTitleAndValueView::setValueViewTopInset(double inset) {
    if (inset == _valueViewTopInset) return;
    _valueViewTopInset = inset;
    UpdateConstraintConstant(_topMarginConstraint.get(), topMargin());
    _updateInternalConstraints();
}

void RV_TTitleAndValueView::setValueViewBottomInset(double inset) {
    if (inset == _valueViewBottomInset) return;
    _valueViewBottomInset = inset;
    UpdateConstraintConstant(_bottomMarginConstraint.get(), bottomMargin());
    _updateInternalConstraints();
}

void RV_TTitleAndValueView::setMaxTitleWidthPercentage(double fraction) {
    if (fraction == _maxTitleWidthPercentage) return;
    _maxTitleWidthPercentage = fraction;
    _updateInternalConstraints();
}

void RV_TTitleAndValueView::updateValueViewAXTitle() {
    if (_valueView) _valueView->setAccessibilityTitleUIElement(_titleField.get());
}

double RV_TTitleAndValueView::topMargin() const {
    QOFont* font = FontOfControl(_valueView.get());
    return font ? BaselineToTop(font) + _valueViewTopInset : _valueViewTopInset;
}

double RV_TTitleAndValueView::bottomMargin() const {
    QOFont* font = FontOfControl(_valueView.get());
    return font ? BaselineToBottom(font) + _valueViewBottomInset : _valueViewBottomInset;
}

QOArray* RV_TTitleAndValueView::internalConstraints() const {
    return _constraints.get();
}

bool RV_TTitleAndValueView::valueViewIsControl() const {
    return TextControl(_valueView.get()) != nullptr;
}

void RV_TTitleAndValueView::_updateInternalConstraints() {
    if (_loadedFromNib || !_titleField || !_valueView) return;
    if (_constraints) QOLayoutConstraint::deactivateConstraints(_constraints.get());
    TAutoRef<QOMutableArray*> constraints(QOMutableArray::newMutableArray());
    RV_TTextField* title = _titleField.get();
    QOView* value = _valueView.get();
    const bool control = valueViewIsControl();
    constraints->addObject(title->leadingAnchor()->constraintEqualToAnchor(leadingAnchor()));
    constraints->addObject(
        title->firstBaselineAnchor()->constraintEqualToAnchor(value->firstBaselineAnchor()));
    if (_allowWrappingTitle)
        constraints->addObject(
            bottomAnchor()->constraintEqualToAnchor_constant(title->lastBaselineAnchor(), bottomMargin()));
    if (_maxTitleWidthPercentage > kNoTitleWidthCap)
        constraints->addObject(title->widthAnchor()->constraintLessThanOrEqualToAnchor_multiplier(
            widthAnchor(), _maxTitleWidthPercentage));
    constraints->addObject(value->leadingAnchor()->constraintEqualToAnchor_constant(title->trailingAnchor(),
                                                                                    titleAndValueGap()));
    constraints->addObject(value->trailingAnchor()->constraintEqualToAnchor(trailingAnchor()));
    QOLayoutYAxisAnchor* valueTop = control ? value->firstBaselineAnchor() : value->topAnchor();
    constraints->addObject(valueTop->constraintEqualToAnchor_constant(topAnchor(), topMargin()));
    QOLayoutYAxisAnchor* valueBottom = control ? value->lastBaselineAnchor() : value->bottomAnchor();
    constraints->addObject(bottomAnchor()->constraintEqualToAnchor_constant(valueBottom, bottomMargin()));
    QOLayoutConstraint::activateConstraints(constraints.get());
    _constraints = constraints.get();
}

// ---------------------------------------------------------------------------------------------
// The interface file: the row as made in code, with constraints of the file's own in place of the
// built ones; three of them are outlets.

namespace {

// The gap the interface file's row starts with.
constexpr double kNibTitleAndValueGap = 8;

QOArray* BuildTitleAndValueViewNib(QOObject*, QOBundle*) {
    QOCoder* coder = QOCoder::coderWithDictionary(nullptr);
    TAutoRef<RV_TTitleAndValueView*> row(
        static_cast<RV_TTitleAndValueView*>((new RV_TTitleAndValueView)->initWithCoder(coder)));
    RV_TTextField* title = row->titleField();
    QOView* value = row->valueView();
    const bool control = TextControl(value) != nullptr;
    QOLayoutConstraint* gap = value->leadingAnchor()->constraintEqualToAnchor_constant(
        title->trailingAnchor(), kNibTitleAndValueGap);
    QOLayoutYAxisAnchor* valueTop = control ? value->firstBaselineAnchor() : value->topAnchor();
    QOLayoutConstraint* top = valueTop->constraintEqualToAnchor_constant(row->topAnchor(), 0);
    QOLayoutYAxisAnchor* valueBottom = control ? value->lastBaselineAnchor() : value->bottomAnchor();
    QOLayoutConstraint* bottom = row->bottomAnchor()->constraintEqualToAnchor_constant(valueBottom, 0);
    QOLayoutConstraint::activateConstraints(QOArray::arrayWithObjects({
        title->leadingAnchor()->constraintEqualToAnchor(row->leadingAnchor()),
        title->firstBaselineAnchor()->constraintEqualToAnchor(value->firstBaselineAnchor()),
        gap,
        value->trailingAnchor()->constraintEqualToAnchor(row->trailingAnchor()),
        top,
        bottom,
    }));
    row->setTitleAndValueGapConstraint(gap);
    row->setTopMarginConstraint(top);
    row->setBottomMarginConstraint(bottom);
    return QOArray::arrayWithObjects({row.get()});
}

} // namespace

void RV_TTitleAndValueView::RegisterNib() {
    static std::once_flag sOnce;
    std::call_once(
        sOnce, [] { QONibBuilderRegistry::Register(kTitleAndValueViewNibName, &BuildTitleAndValueViewNib); });
}

RV_TTitleAndValueView* RV_TTitleAndValueView::titleAndValueViewFromNib(QOObject* owner) {
    RegisterNib();
    QOArray* objects = nullptr;
    QONibBuilderRegistry::LoadNibNamed_bundle_owner_topLevelObjects(
        QOSTR("TitleAndValueView"), QOBundle::bundleForClass(Class()), owner, &objects);
    for (QOUInteger i = 0; objects && i < objects->count(); ++i)
        if (auto* row = qo_cast<RV_TTitleAndValueView>(objects->objectAtIndex(i))) return row;
    return nullptr;
}
