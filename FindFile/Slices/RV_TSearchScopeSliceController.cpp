/*
 * Builds and runs the search scope bar: a row of radio buttons, a drop-down menu with the same
 * choices for when the row does not fit, and the save and plus/minus buttons. The controller
 * registers a builder for the interface, loads it and forwards its calls to the slice, which keeps
 * buttons and menu in step and reports changes to a weakly held delegate. Button and menu indexes
 * both equal title indexes. When the stack view detaches the radio group, the slice shows the menu
 * and gives the stack a pair of views to swap back once there is room.
 */
#include "FindFile/Slices/RV_TSearchScopeSliceController.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOAccessibility.h"
#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOViewController.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/Tavin/GSSymbols.h"
#include "Shared/Tavin/RV_TPopUpButton.h"
#include "Shared/Tavin/RV_TTextField.h"
#include "Shared/Tavin/TImageUtilities.h"

#include <algorithm>
#include <mutex>

// The slice sends these messages through ScopeDelegateOf, which casts the delegate to this
// protocol; a delegate that does not adopt it gets no calls. The title part of
// plusMinusButtonPressed:title: carries a bool, true for add, not a string.
QO_DEFINE_PROTOCOL(TSearchScopeSliceControllerDelegate,
                   {"scopeChanged:index:", "fieldChanged:nameOnly:", "saveButtonPressed:",
                    "plusMinusButtonPressed:title:", "scopeSetByUser:"})

QO_DEFINE_CLASS(RV_TScopeBarRadioGroupView, RV_TUpdateLayerView)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TScopeBarRadioButtonCell, RV_TButtonCell)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TScopeBarStackView, QOStackView)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TSearchScopeSlice, QONavBannerView)
QO_ADOPTS(QOStackViewDelegate)
QO_METHOD(scopeButtonPressed, "scopeButtonPressed:")
QO_METHOD(scopeDropdownChanged, "scopeDropdownChanged:")
QO_METHOD(saveButtonPressed, "saveButtonPressed:")
QO_METHOD(plusMinusButtonPressed, "plusMinusButtonPressed:")
QO_METHOD(stackView_willDetachViews, "stackView:willDetachViews:")
QO_METHOD(stackView_didReattachViews, "stackView:didReattachViews:")
QO_END_CLASS

QO_DEFINE_CLASS(RV_TSearchScopeSliceController, RV_TViewController)
QO_END_CLASS

namespace {

// The radio row's layout metrics, in points.
constexpr double kScopeInterbuttonSpacing = 2;
// The second button's limits are applied twice, in the group's intrinsicContentSize and as
// constraints in setButtonTitles_andToolTips. Both places must use the same values, or the group
// would report a width its constraints cannot meet.
constexpr double kScopeSecondButtonMinWidth = 60;
constexpr double kScopeSecondButtonMaxWidth = 220;
// Serves as the menu's lower limit and also as the least value its upper limit can take.
constexpr double kScopeDropdownMinWidth = 60;
constexpr double kScopeBarHeight = 30;

QOString* const kScopeVisibleChildrenAttribute = QOSTR("QOAccessibilityVisibleChildren");

// AdoptQORef takes over the reference that new and init produce, so the view is not retained
// twice. Autoresizing translation is switched off because it would add constraints from the frame
// that conflict with the explicit ones.
template <class T> TQORef<T> ScopeMakeView(QORect frame = QORect{}) {
    TQORef<T> view = AdoptQORef(static_cast<T*>((new T)->initWithFrame(frame)));
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    return view;
}

// Visibility in a stack view: hidden or shown when the stack detaches hidden views, else by
// the view's visibility priority.
void ScopeSetViewVisibleInStackView(QOStackView* stack, QOView* view, bool visible) {
    // Callers pass outlets straight in, so a missing stack or view is simply ignored.
    if (!stack || !view) return;
    if (stack->detachesHiddenViews()) {
        view->setHidden(!visible);
        stack->setNeedsLayout(true);
    } else
        stack->setVisibilityPriority_forView(visible ? QOStackViewVisibilityPriorityMustHold
                                                     : QOStackViewVisibilityPriorityNotVisible,
                                             view);
}

// Compares by identity, not equality. A null array or view counts as not held, so callers can pass
// detachedViews() or an outlet unchecked.
bool ScopeArrayHolds(QOArray* views, QOView* view) {
    if (!views || !view) return false;
    for (QOUInteger i = 0; i < views->count(); ++i)
        if (views->objectAtIndex(i) == view) return true;
    return false;
}

// The interface "SearchScopeSlice": the bar, its row and its controls.
QOArray* BuildSearchScopeSliceNib(QOObject* owner, QOBundle*) {
    // The frame is only a starting size; the constraints below fix the height and tie the stack to
    // the slice's edges.
    TQORef<RV_TSearchScopeSlice> slice =
            AdoptQORef(static_cast<RV_TSearchScopeSlice*>((new RV_TSearchScopeSlice)->initWithFrame(
                    QORect{{0, 0}, {600, kScopeBarHeight}})));
    TQORef<RV_TScopeBarStackView> stack = ScopeMakeView<RV_TScopeBarStackView>();
    stack->setOrientation(QOUserInterfaceLayoutOrientationHorizontal);
    stack->setSpacing(8);
    stack->setEdgeInsets(QOEdgeInsets{0, 8, 0, 8});

    TQORef<RV_TTextField> label = ScopeMakeView<RV_TTextField>();
    label->setStringValue(QOSTR("Search:"));
    label->setEditable(false);
    label->setBezeled(false);
    label->setDrawsBackground(false);

    TQORef<RV_TScopeBarRadioGroupView> group = ScopeMakeView<RV_TScopeBarRadioGroupView>();
    // A template, not a choice: awakeFromNib takes it out of the group and
    // newRadioButtonForTitle_tooltip copies it for each title, so the look set here is what the
    // copies start from.
    TQORef<RV_TButton> generic = ScopeMakeView<RV_TButton>();
    generic->setCell(AdoptQORef(static_cast<QOCell*>((new RV_TScopeBarRadioButtonCell)->init())).get());
    generic->setButtonType(QOButtonTypeRadio);
    generic->setBezelStyle(QOBezelStyleRecessed);
    generic->setTitle(QOSTR(""));
    group->addSubview(generic.get());

    TQORef<RV_TPopUpButton> dropdown = ScopeMakeView<RV_TPopUpButton>();
    // The slice inserts an item with an empty action. With automatic enabling on, the menu would
    // decide for itself whether such items can be chosen.
    dropdown->menu()->setAutoenablesItems(false);
    // Upper and lower limits both start at 60, which pins the menu to that width until
    // setButtonTitles_andToolTips raises the upper one. They are kept as outlets for that purpose.
    QOLayoutConstraint* maxWidth = dropdown->widthAnchor()->constraintLessThanOrEqualToConstant(kScopeDropdownMinWidth);
    QOLayoutConstraint* minWidth = dropdown->widthAnchor()->constraintGreaterThanOrEqualToConstant(kScopeDropdownMinWidth);

    TQORef<RV_TButton> save = ScopeMakeView<RV_TButton>();
    save->setTitle(QOSTR("Save"));
    save->setBezelStyle(QOBezelStyleRounded);
    TQORef<RV_TButton> plusMinus = ScopeMakeView<RV_TButton>();
    // This type flips the button's state on each press, and plusMinusButtonPressed relies on that
    // to tell plus from minus.
    plusMinus->setButtonType(QOButtonTypePushOnPushOff);
    plusMinus->setTitle(QOSTR(""));
    plusMinus->setImagePosition(QOImageOnly);
    plusMinus->setBezelStyle(QOBezelStyleRecessed);

    // The order of this list is the order of the controls in the bar, from the leading edge.
    for (QOView* view : {static_cast<QOView*>(label.get()), static_cast<QOView*>(group.get()),
                         static_cast<QOView*>(dropdown.get()), static_cast<QOView*>(save.get()),
                         static_cast<QOView*>(plusMinus.get())})
        stack->addView_inGravity(view, QOStackViewGravityLeading);
    // The drop-down menu shows only while the radio buttons do not fit; they give way first.
    ScopeSetViewVisibleInStackView(stack.get(), dropdown.get(), false);
    stack->setVisibilityPriority_forView(QOStackViewVisibilityPriorityDetachOnlyIfNecessary, group.get());
    stack->setDelegate(slice.get());
    slice->addSubview(stack.get());

    QOLayoutConstraint::activateConstraints(QOArray::arrayWithObjects({
            stack->leadingAnchor()->constraintEqualToAnchor(slice->leadingAnchor()),
            stack->trailingAnchor()->constraintEqualToAnchor(slice->trailingAnchor()),
            stack->topAnchor()->constraintEqualToAnchor(slice->topAnchor()),
            stack->bottomAnchor()->constraintEqualToAnchor(slice->bottomAnchor()),
            slice->heightAnchor()->constraintEqualToConstant(kScopeBarHeight),
            maxWidth,
            minWidth,
    }));

    // The outlets must be connected before awakeFromNib, which reads the stack, the save button
    // and the template from them.
    RV_TSearchScopeSlice::Outlets outlets;
    outlets.stackView = stack.get();
    outlets.searchTextField = label.get();
    outlets.axScopeRadioGroupView = group.get();
    outlets.saveButton = save.get();
    outlets.plusMinusButton = plusMinus.get();
    outlets.scopeDropdown = dropdown.get();
    outlets.scopeDropdownMaxWidthConstraint = maxWidth;
    outlets.scopeDropdownMinWidthConstraint = minWidth;
    outlets.genericRadioButton = generic.get();
    slice->connectOutlets(outlets);
    // The radio buttons are absent here because they are created later, each getting its target
    // and action in newRadioButtonForTitle_tooltip.
    dropdown->setTarget(slice.get());
    dropdown->setAction(QOSel("scopeDropdownChanged:"));
    save->setTarget(slice.get());
    save->setAction(QOSel("saveButtonPressed:"));
    plusMinus->setTarget(slice.get());
    plusMinus->setAction(QOSel("plusMinusButtonPressed:"));

    // An owner of another class gets no view set and can reach the slice only through the returned
    // top-level objects.
    if (auto* controller = qo_cast<RV_TSearchScopeSliceController>(owner)) controller->setView(slice.get());
    return QOArray::arrayWithObjects({slice.get()});
}

} // namespace

// -- RV_TScopeBarRadioGroupView

QOArray* RV_TScopeBarRadioGroupView::accessibilityAttributeNames() const {
    // The base names are copied into a new array so that adding two more does not alter the array
    // the base class returned.
    QOMutableArray* names = QOMutableArray::mutableArray();
    if (QOArray* base = RV_TUpdateLayerView::accessibilityAttributeNames())
        for (QOUInteger i = 0; i < base->count(); ++i) names->addObject(base->objectAtIndex(i));
    names->addObject(kScopeVisibleChildrenAttribute);
    names->addObject(QOAccessibilityValueAttribute);
    return names;
}

// Both added attributes are derived from the buttons, so neither can be written from outside.
bool RV_TScopeBarRadioGroupView::accessibilityIsAttributeSettable(QOString* attribute) const {
    if (attribute && (attribute->isEqualToString(kScopeVisibleChildrenAttribute) ||
                      attribute->isEqualToString(QOAccessibilityValueAttribute)))
        return false;
    return RV_TUpdateLayerView::accessibilityIsAttributeSettable(attribute);
}

// The group presents itself as one radio control: its value is the cell of the button that is on,
// or null when none is. The visible children are the same as the base class's children, since the
// group does not scroll or clip any away.
QOObject* RV_TScopeBarRadioGroupView::accessibilityAttributeValue(QOString* attribute) const {
    if (!attribute) return nullptr;
    if (attribute->isEqualToString(QOAccessibilityRoleAttribute)) return QOSTR("radioGroup");
    if (attribute->isEqualToString(kScopeVisibleChildrenAttribute))
        return RV_TUpdateLayerView::accessibilityAttributeValue(QOAccessibilityChildrenAttribute);
    if (attribute->isEqualToString(QOAccessibilityValueAttribute)) {
        for (QOView* subview : _subviews())
            if (auto* button = QOAsKind<QOButton>(subview); button && button->state() == QOControlStateValueOn)
                return button->cell();
        return nullptr;
    }
    return RV_TUpdateLayerView::accessibilityAttributeValue(attribute);
}

// Sums the button widths plus 2 points between neighbours and takes the tallest height. Intrinsic
// widths of 50, 300 and 40 give 50 + (220 + 2) + (40 + 2) = 314, the second being cut to its
// maximum; a second button of 30 would count as 60.
QOSize RV_TScopeBarRadioGroupView::intrinsicContentSize() const {
    QOSize size{0, 0};
    const auto& buttons = _subviews();
    for (size_t i = 0; i < buttons.size(); ++i) {
        QOSize b = buttons[i]->intrinsicContentSize();
        // A negative size means the view has no intrinsic metric in that direction, so its current
        // frame stands in.
        if (b.width < 0) b.width = buttons[i]->frame().size.width;
        if (b.height < 0) b.height = buttons[i]->frame().size.height;
        // The second button may shrink to its minimum width.
        if (i == 1) b.width = std::clamp(b.width, kScopeSecondButtonMinWidth, kScopeSecondButtonMaxWidth);
        size.width += b.width + (i > 0 ? kScopeInterbuttonSpacing : 0);
        size.height = std::max(size.height, b.height);
    }
    return size;
}

// The group aligns by its first button, which is enough because the other buttons are constrained
// to that button's last baseline. An empty group falls back on the base class.
double RV_TScopeBarRadioGroupView::firstBaselineOffsetFromTop() const {
    QOView* first = _subviews().empty() ? nullptr : _subviews().front().get();
    if (!first) return RV_TUpdateLayerView::firstBaselineOffsetFromTop();
    const QORect alignment = first->alignmentRectForFrame(first->frame());
    const QOPoint inButton{0, alignment.origin.y + alignment.size.height - first->firstBaselineOffsetFromTop()};
    const QOPoint inGroup = convertPoint_fromView(inButton, first);
    // The distance from the group's top edge (its high y, the group being unflipped).
    return isFlipped() ? inGroup.y : bounds().size.height - inGroup.y;
}

// The counterpart, measured from the bottom edge. In an unflipped group 30 high, a point at y = 12
// is 12 from the bottom, while firstBaselineOffsetFromTop would turn the same y into 18.
double RV_TScopeBarRadioGroupView::lastBaselineOffsetFromBottom() const {
    QOView* first = _subviews().empty() ? nullptr : _subviews().front().get();
    if (!first) return RV_TUpdateLayerView::lastBaselineOffsetFromBottom();
    const QORect alignment = first->alignmentRectForFrame(first->frame());
    const QOPoint inButton{0, alignment.origin.y + first->lastBaselineOffsetFromBottom()};
    const QOPoint inGroup = convertPoint_fromView(inButton, first);
    return isFlipped() ? bounds().size.height - inGroup.y : inGroup.y;
}

// -- RV_TScopeBarRadioButtonCell

QOObject* RV_TScopeBarRadioButtonCell::accessibilityAttributeValue(QOString* attribute) const {
    if (attribute && attribute->isEqualToString(QOAccessibilityRoleAttribute)) return QOSTR("radioButton");
    return RV_TButtonCell::accessibilityAttributeValue(attribute);
}

// -- RV_TScopeBarStackView

void RV_TScopeBarStackView::setViewToSwapIn(QOView* view) { fViewToSwapIn = view; }

// Both views must be set for layout() to try a swap; clearing either one turns the trial off.
void RV_TScopeBarStackView::setViewToSwapOut(QOView* view) { fViewToSwapOut = view; }

// While a swap pair is set, each layout pass tests whether the radio group fits again. It hides
// the menu, lays out, and looks whether the group is still detached; only then does it restore the
// menu and lay out a second time.
void RV_TScopeBarStackView::layout() {
    QOView* in = fViewToSwapIn.get();
    QOView* out = fViewToSwapOut.get();
    // There is nothing to try without a pair, and when the menu is already detached hiding it
    // would free no room.
    if (!in || !out || ScopeArrayHolds(detachedViews(), out)) {
        QOStackView::layout();
        return;
    }
    // Give the radio group a chance without the drop-down menu; when it still does not fit,
    // the menu comes back.
    TQORef<QOView> keepIn(in), keepOut(out);
    // Saved so that a failed trial puts back exactly the priority the menu had, whatever it was.
    const QOStackViewVisibilityPriority saved = visibilityPriorityForView(out);
    setVisibilityPriority_forView(QOStackViewVisibilityPriorityNotVisible, out);
    // Pending constraint updates are carried out first so that the layout works with the changed
    // priority and not the old arrangement.
    if (QOWindow* w = window()) w->updateConstraintsIfNeeded();
    QOStackView::layout();
    if (ScopeArrayHolds(detachedViews(), in)) {
        setVisibilityPriority_forView(saved, out);
        if (QOWindow* w = window()) w->updateConstraintsIfNeeded();
        QOStackView::layout();
    }
}

// -- RV_TSearchScopeSlice

void RV_TSearchScopeSlice::awakeFromNib() {
    // Runs once the outlets are connected, and has to run before titles are set, because it fills
    // the retainer that new radio buttons are copied from.
    QONavBannerView::awakeFromNib();
    setBannerType(4);
    if (_stackView) {
        _stackView->setCustomSpacing_afterView(6, _searchTextField.get());
        _stackView->setCustomSpacing_afterView(2, _saveButton.get());
    }
    // The save button starts hidden; setSaveButtonEnabled changes only whether it responds, not
    // whether it shows.
    if (_saveButton) _saveButton->setHidden(true);
    // The retainer is filled before the template leaves its superview, so that the template stays
    // alive for later copies.
    _genericRadioButtonRetainer = _genericRadioButton;
    if (_genericRadioButton) _genericRadioButton->removeFromSuperview();
}

QOObject* RV_TSearchScopeSlice::delegate() const { return _weakDelegate.Lock(); }

void RV_TSearchScopeSlice::setDelegate(QOObject* delegate) { _weakDelegate = delegate; }

namespace {

// Gives null both when the delegate is gone and when it does not adopt the protocol, so one test
// at each call covers the two cases.
TSearchScopeSliceControllerDelegate* ScopeDelegateOf(const RV_TSearchScopeSlice* slice) {
    QOObject* object = slice->delegate();
    return object ? qo_protocol_cast<TSearchScopeSliceControllerDelegate>(object) : nullptr;
}

// A missing array, an index past the end or an entry that is not a string all give an empty
// string. Fewer tool tips than titles is therefore allowed.
QOString* ScopeStringAt(QOArray* strings, QOUInteger index) {
    if (!strings || index >= strings->count()) return QOSTR("");
    QOString* s = QOAsKind<QOString>(strings->objectAtIndex(index));
    return s ? s : QOSTR("");
}

} // namespace

// Rebuilds the menu and the radio row from scratch, with the first choice selected in both and no
// message to the delegate. A null or empty title list leaves the current choices as they are.
void RV_TSearchScopeSlice::setButtonTitles_andToolTips(QOArray* titles, QOArray* toolTips) {
    if (!titles || titles->count() == 0 || !_scopeDropdown || !_axScopeRadioGroupView) return;
    const QOUInteger count = titles->count();
    // The menu: the first title, then the third on; its widest form without the second title
    // bounds the menu's width.
    _scopeDropdown->removeAllItems();
    // For titles A, B, C the menu first holds A, C and is measured that way, since the second
    // title may be very long. B is then inserted at 1, giving A, B, C, so menu indexes match title
    // indexes again.
    _scopeDropdown->addItemWithTitle(ScopeStringAt(titles, 0));
    for (QOUInteger i = 2; i < count; ++i) _scopeDropdown->addItemWithTitle(ScopeStringAt(titles, i));
    if (_scopeDropdownMinWidthConstraint) _scopeDropdownMinWidthConstraint->setConstant(kScopeDropdownMinWidth);
    // The measured width is used only if it exceeds the minimum: 140 gives a limit of 140, 45
    // gives 60. The upper limit thus never falls below the lower one, which would make the two
    // constraints contradict each other.
    if (_scopeDropdownMaxWidthConstraint)
        _scopeDropdownMaxWidthConstraint->setConstant(
                std::max(_scopeDropdownMinWidthConstraint ? _scopeDropdownMinWidthConstraint->constant()
                                                          : kScopeDropdownMinWidth,
                         _scopeDropdown->intrinsicContentSize().width));
    if (count >= 2) {
        TQORef<QOMenuItem> second = AdoptQORef(
                (new QOMenuItem)->initWithTitle_action_keyEquivalent(ScopeStringAt(titles, 1), QOSel(), nullptr));
        _scopeDropdown->menu()->insertItem_atIndex(second.get(), 1);
    }
    _scopeDropdown->selectItemAtIndex(0);
    // This must follow the insertion of the second item, otherwise every tool tip from the second
    // on would sit one item off.
    for (long i = 0; i < _scopeDropdown->numberOfItems(); ++i)
        _scopeDropdown->itemAtIndex(i)->setToolTip(ScopeStringAt(toolTips, static_cast<QOUInteger>(i)));

    // The radio buttons, one per title, in a row.
    std::vector<QOView*> old(_axScopeRadioGroupView->_subviews().begin(), _axScopeRadioGroupView->_subviews().end());
    for (QOView* view : old) view->removeFromSuperview();
    std::vector<TQORef<RV_TButton>> buttons;
    for (QOUInteger i = 0; i < count; ++i) {
        TQORef<RV_TButton> button =
                AdoptQORef(newRadioButtonForTitle_tooltip(ScopeStringAt(titles, i), ScopeStringAt(toolTips, i)));
        if (!button) return;
        button->setIdentifier(QOString::stringWithUTF8String(("button" + std::to_string(i)).c_str()));
        // Each button joins the group before the next is created; newRadioButtonForTitle_tooltip
        // turns a button on only while the group is empty, so this order leaves just the first one
        // on.
        _axScopeRadioGroupView->addSubview(button.get());
        buttons.push_back(button);
    }
    QOMutableArray* constraints = QOMutableArray::mutableArray();
    RV_TScopeBarRadioGroupView* group = _axScopeRadioGroupView.get();
    for (size_t i = 0; i < buttons.size(); ++i) {
        RV_TButton* b = buttons[i].get();
        // The buttons form a chain: the first starts at the group's leading edge, each later one 2
        // points after its predecessor, and the last one closes on the trailing edge, so the
        // group's width follows from its buttons.
        constraints->addObject(i == 0 ? b->leadingAnchor()->constraintEqualToAnchor(group->leadingAnchor())
                                      : b->leadingAnchor()->constraintEqualToAnchor_constant(
                                                buttons[i - 1]->trailingAnchor(), kScopeInterbuttonSpacing));
        if (i == 1) {
            constraints->addObject(b->widthAnchor()->constraintGreaterThanOrEqualToConstant(kScopeSecondButtonMinWidth));
            constraints->addObject(b->widthAnchor()->constraintLessThanOrEqualToConstant(kScopeSecondButtonMaxWidth));
            // A lowered resistance lets this button give up width before its neighbours when the
            // row is tight, down to the 60 points required above.
            b->setContentCompressionResistancePriority_forOrientation(250, QOLayoutConstraintOrientationHorizontal);
        }
        if (i > 0) constraints->addObject(b->lastBaselineAnchor()->constraintEqualToAnchor(buttons[0]->lastBaselineAnchor()));
        constraints->addObject(b->topAnchor()->constraintGreaterThanOrEqualToAnchor(group->topAnchor()));
        constraints->addObject(b->bottomAnchor()->constraintLessThanOrEqualToAnchor(group->bottomAnchor()));
    }
    // front() and back() are valid here because count is at least 1 and the loop above has added a
    // button for each title.
    constraints->addObject(buttons.back()->trailingAnchor()->constraintEqualToAnchor(group->trailingAnchor()));
    constraints->addObject(buttons.front()->centerYAnchor()->constraintEqualToAnchor(group->centerYAnchor()));
    // A constraint can be activated only between views with a common ancestor, so a save button
    // without a superview is left out.
    if (_saveButton && _saveButton->superview())
        constraints->addObject(
                buttons.front()->firstBaselineAnchor()->constraintEqualToAnchor(_saveButton->firstBaselineAnchor()));
    QOLayoutConstraint::activateConstraints(constraints);
    group->invalidateIntrinsicContentSize();
}

// Sets buttons and menu together and then reports scopeChanged, also when called from code and
// when the index has not changed. A delegate that calls this from its scopeChanged handler would
// therefore loop. An index that matches no button turns them all off.
void RV_TSearchScopeSlice::selectButtonAtIndex(long index) {
    if (!_axScopeRadioGroupView) return;
    const auto& subviews = _axScopeRadioGroupView->_subviews();
    for (size_t i = 0; i < subviews.size(); ++i)
        if (auto* button = QOAsKind<QOButton>(subviews[i].get()))
            button->setState(static_cast<long>(i) == index ? QOControlStateValueOn : QOControlStateValueOff);
    if (_scopeDropdown) _scopeDropdown->selectItemAtIndex(index);
    // The delegate may drop the last reference to the slice in its handler, so the slice holds
    // itself until the call returns.
    TQORef<QOObject> keep(this);
    if (TSearchScopeSliceControllerDelegate* d = ScopeDelegateOf(this)) d->scopeChanged_index(this, index);
}

// The selection is read from the button states and stored nowhere else. This works while the menu
// is showing too, since scopeDropdownChanged copies its choice onto the buttons.
long RV_TSearchScopeSlice::selectedButtonIndex() const {
    if (!_axScopeRadioGroupView) return kScopeSliceNotFound;
    const auto& subviews = _axScopeRadioGroupView->_subviews();
    for (size_t i = 0; i < subviews.size(); ++i)
        if (auto* button = QOAsKind<QOButton>(subviews[i].get()); button && button->state() == QOControlStateValueOn)
            return static_cast<long>(i);
    return kScopeSliceNotFound;
}

RV_TButton* RV_TSearchScopeSlice::selectedButton() const {
    const long index = selectedButtonIndex();
    // The sentinel has to be ruled out before it is used as an index into the subviews.
    if (index == kScopeSliceNotFound) return nullptr;
    return QOAsKind<RV_TButton>(_axScopeRadioGroupView->_subviews()[index].get());
}

QOString* RV_TSearchScopeSlice::selectedButtonTitle() const {
    RV_TButton* button = selectedButton();
    return button ? button->title() : nullptr;
}

// Changes button states only, without touching the menu or the delegate, which is what sets it
// apart from selectButtonAtIndex. Passing null turns every button off.
void RV_TSearchScopeSlice::chooseScopeButton(QOButton* chosen) {
    if (!_axScopeRadioGroupView) return;
    for (const auto& subview : _axScopeRadioGroupView->_subviews())
        if (auto* button = QOAsKind<QOButton>(subview.get()))
            button->setState(button == chosen ? QOControlStateValueOn : QOControlStateValueOff);
}

// The sender's position among the subviews is the scope index. A press sends two messages in
// order: scopeChanged from selectButtonAtIndex, then scopeSetByUser, which marks the change as the
// user's.
void RV_TSearchScopeSlice::scopeButtonPressed(QOObject* sender) {
    if (!_axScopeRadioGroupView) return;
    const auto& subviews = _axScopeRadioGroupView->_subviews();
    auto it = std::find_if(subviews.begin(), subviews.end(), [&](const auto& v) { return v.get() == sender; });
    if (it == subviews.end()) return;
    const long index = it - subviews.begin();
    // Held across both messages: the reference inside selectButtonAtIndex ends with that call, and
    // the slice is still needed for the second one.
    TQORef<QOObject> keep(this);
    selectButtonAtIndex(index);
    if (TSearchScopeSliceControllerDelegate* d = ScopeDelegateOf(this)) d->scopeSetByUser(index);
}

// The menu already shows the new choice, so only the buttons have to follow. An index outside the
// row leaves no button on but is still passed to the delegate.
void RV_TSearchScopeSlice::scopeDropdownChanged(QOObject*) {
    if (!_scopeDropdown || !_axScopeRadioGroupView) return;
    const long index = _scopeDropdown->indexOfSelectedItem();
    const auto& subviews = _axScopeRadioGroupView->_subviews();
    chooseScopeButton(index >= 0 && index < static_cast<long>(subviews.size())
                              ? QOAsKind<QOButton>(subviews[index].get())
                              : nullptr);
    TQORef<QOObject> keep(this);
    if (TSearchScopeSliceControllerDelegate* d = ScopeDelegateOf(this)) d->scopeChanged_index(this, index);
}

void RV_TSearchScopeSlice::saveButtonPressed(QOObject*) {
    if (TSearchScopeSliceControllerDelegate* d = ScopeDelegateOf(this)) d->saveButtonPressed(this);
}

// After setPlusMinusButtonTitle(true) the state is off, a press flips it to on, and add is true.
// After setPlusMinusButtonTitle(false) it is on, a press flips it to off, and add is false.
void RV_TSearchScopeSlice::plusMinusButtonPressed(QOObject*) {
    // The button's state has flipped before its action: on after a press on the plus form.
    const bool add = _plusMinusButton && _plusMinusButton->state() == QOControlStateValueOn;
    if (TSearchScopeSliceControllerDelegate* d = ScopeDelegateOf(this)) d->plusMinusButtonPressed_title(this, add);
}

void RV_TSearchScopeSlice::setSaveButtonEnabled(bool enabled) {
    if (_saveButton) _saveButton->setEnabled(enabled);
}

void RV_TSearchScopeSlice::setPlusMinusButtonEnabled(bool enabled) {
    if (_plusMinusButton) _plusMinusButton->setEnabled(enabled);
}

// Sets the image and the state, not a text. The state is the reverse of add because the next press
// flips it before plusMinusButtonPressed reads it; the two methods have to change together.
void RV_TSearchScopeSlice::setPlusMinusButtonTitle(bool add) {
    if (!_plusMinusButton) return;
    _plusMinusButton->setImage(ImageWithGSSymbolID(add ? kGSSymbolPlus : kGSSymbolMinus));
    _plusMinusButton->setState(add ? QOControlStateValueOff : QOControlStateValueOn);
}

// The caller owns the returned button and adopts it. The result is null until awakeFromNib has
// stored the template.
RV_TButton* RV_TSearchScopeSlice::newRadioButtonForTitle_tooltip(QOString* title, QOString* toolTip) {
    if (!_genericRadioButtonRetainer) return nullptr;
    RV_TButton* button = _genericRadioButtonRetainer->copyButton();
    if (!button) return nullptr;
    button->setTitle(title);
    button->setToolTip(toolTip);
    button->setShowsBorderOnlyWhileMouseInside(true);
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    const bool first = !_axScopeRadioGroupView || _axScopeRadioGroupView->_subviews().empty();
    button->setState(first ? QOControlStateValueOn : QOControlStateValueOff);
    button->setTarget(this);
    button->setAction(QOSel("scopeButtonPressed:"));
    // Sized last, when the title is in place. The resulting frame is also what the group measures
    // by if a button reports no intrinsic size.
    button->sizeToFit();
    return button;
}

// The stack is about to drop the radio group for lack of room, so the menu takes its place.
// Setting the swap pair makes later layout passes test whether the group fits again. Detachment of
// other views is ignored.
void RV_TSearchScopeSlice::stackView_willDetachViews(QOStackView*, QOArray* views) {
    if (!ScopeArrayHolds(views, _axScopeRadioGroupView.get())) return;
    ScopeSetViewVisibleInStackView(_stackView.get(), _scopeDropdown.get(), true);
    if (_stackView) {
        _stackView->setViewToSwapIn(_axScopeRadioGroupView.get());
        _stackView->setViewToSwapOut(_scopeDropdown.get());
    }
}

// Undoes stackView_willDetachViews. The pair is cleared before the menu is hidden, so a layout
// that follows from hiding it does not start another trial.
void RV_TSearchScopeSlice::stackView_didReattachViews(QOStackView*, QOArray* views) {
    if (!ScopeArrayHolds(views, _axScopeRadioGroupView.get())) return;
    if (_stackView) {
        _stackView->setViewToSwapIn(nullptr);
        _stackView->setViewToSwapOut(nullptr);
    }
    ScopeSetViewVisibleInStackView(_stackView.get(), _scopeDropdown.get(), false);
}

QOObject* RV_TSearchScopeSlice::accessibilityAttributeValue(QOString* attribute) const {
    if (attribute && attribute->isEqualToString(QOAccessibilityRoleAttribute)) return QOSTR("group");
    return QONavBannerView::accessibilityAttributeValue(attribute);
}

void RV_TSearchScopeSlice::connectOutlets(const Outlets& outlets) {
    _stackView = outlets.stackView;
    _searchTextField = outlets.searchTextField;
    _axScopeRadioGroupView = outlets.axScopeRadioGroupView;
    _saveButton = outlets.saveButton;
    _plusMinusButton = outlets.plusMinusButton;
    _scopeDropdown = outlets.scopeDropdown;
    _scopeDropdownMaxWidthConstraint = outlets.scopeDropdownMaxWidthConstraint;
    _scopeDropdownMinWidthConstraint = outlets.scopeDropdownMinWidthConstraint;
    _genericRadioButton = outlets.genericRadioButton;
}

// -- RV_TSearchScopeSliceController

RV_TSearchScopeSliceController* RV_TSearchScopeSliceController::init() {
    RegisterNib();
    if (!initWithNibName(nibName().StringRef())) return nullptr;
    return this;
}

// Must stay the same string as the one RegisterNib registers, or the builder is not found.
TString RV_TSearchScopeSliceController::nibName() { return TString("SearchScopeSlice"); }

// Every controller's init comes through here; the once flag keeps the registration to a single
// run, also with several threads.
void RV_TSearchScopeSliceController::RegisterNib() {
    static std::once_flag sOnce;
    std::call_once(sOnce, [] { QONibBuilderRegistry::Register("SearchScopeSlice", &BuildSearchScopeSliceNib); });
}

// Gives null when the view is not a scope slice. The forwarding methods below test for that, so
// setters then do nothing and getters return null or kScopeSliceNotFound.
RV_TSearchScopeSlice* RV_TSearchScopeSliceController::scopeSlice() const {
    return qo_cast<RV_TSearchScopeSlice>(const_cast<RV_TSearchScopeSliceController*>(this)->view());
}

QOObject* RV_TSearchScopeSliceController::scopeSliceDelegate() const {
    RV_TSearchScopeSlice* slice = scopeSlice();
    return slice ? slice->delegate() : nullptr;
}

// The slice holds the delegate weakly, so the caller must keep it alive. Set it before
// setScopeSelection if that first selection is to be reported.
void RV_TSearchScopeSliceController::setScopeSliceDelegate(QOObject* delegate) {
    if (RV_TSearchScopeSlice* slice = scopeSlice()) slice->setDelegate(delegate);
}

void RV_TSearchScopeSliceController::setButtonTitles_andToolTips(QOArray* titles, QOArray* toolTips) {
    if (RV_TSearchScopeSlice* slice = scopeSlice()) slice->setButtonTitles_andToolTips(titles, toolTips);
}

// Goes through selectButtonAtIndex, so the delegate receives scopeChanged for a selection made
// from code as well, but not scopeSetByUser.
void RV_TSearchScopeSliceController::setScopeSelection(long index) {
    if (RV_TSearchScopeSlice* slice = scopeSlice()) slice->selectButtonAtIndex(index);
}

long RV_TSearchScopeSliceController::scopeSelection() const {
    RV_TSearchScopeSlice* slice = scopeSlice();
    return slice ? slice->selectedButtonIndex() : kScopeSliceNotFound;
}

// Null when no button is on, which differs from the empty string a button with a blank title would
// give.
QOString* RV_TSearchScopeSliceController::currentScopeString() const {
    RV_TSearchScopeSlice* slice = scopeSlice();
    return slice ? slice->selectedButtonTitle() : nullptr;
}

void RV_TSearchScopeSliceController::setSaveButtonEnabled(bool enabled) {
    if (RV_TSearchScopeSlice* slice = scopeSlice()) slice->setSaveButtonEnabled(enabled);
}

void RV_TSearchScopeSliceController::setScopePlusMinusButtonEnabled(bool enabled) {
    if (RV_TSearchScopeSlice* slice = scopeSlice()) slice->setPlusMinusButtonEnabled(enabled);
}

// Chooses which form the button shows, and with it what the next press reports to the delegate.
void RV_TSearchScopeSliceController::setScopePlusMinusButtonTitle(bool add) {
    if (RV_TSearchScopeSlice* slice = scopeSlice()) slice->setPlusMinusButtonTitle(add);
}
