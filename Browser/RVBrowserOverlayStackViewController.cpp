/*
 * Builds and runs the bars above and below a file browser: back and forward, view options,
 * arranging, location, search and a collapse button. init registers a layout builder and loads by
 * name; the builder makes the views and passes them to connectNibParts, after which configureView
 * fills them in. The expanded and save-panel setters record their value, announce it to observers
 * and then call updateExpanded, which brings the views in line with both flags. Parts are tested
 * for null before use, because setters may be called before the view is loaded. An owner attaches
 * its handlers through the Func setters and configure methods, and prepareToHide cuts those ties
 * again before aboutToTearDown ends the controller's work.
 */
#include "Browser/RVBrowserOverlayStackViewController.h"

#include "Public/RVLocationPopUp.h"
#include "Browser/RVViewOptionsPopUpController.h"
#include "Browser/RV_TBrowserContainerController.h"
#include "Commands/RV_TContextMenuItem.h"
#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Object/KFTypes.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOAnimationContext.h"
#include "Platform/Toolkit/QOBox.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOSearchField.h"
#include "Platform/Toolkit/QOStackView.h"
#include "Platform/Toolkit/QOViewController.h"
#include "Shared/Casts.h"
#include "Shared/Tavin/GSSymbols.h"
#include "Shared/Tavin/RVTopBarContainerView.h"
#include "Shared/Tavin/RVVisualEffectView.h"
#include "Shared/Tavin/RV_TButton.h"
#include "Shared/Tavin/RV_TContainerLayoutManager.h"
#include "Shared/Tavin/RV_TSegmentedControl.h"
#include "Shared/Tavin/RV_TTextField.h"
#include "Shared/Tavin/StChangeValueForKeyHelper.h"
#include "Shared/Tavin/TImageUtilities.h"

#include <mutex>

QO_DEFINE_PROTOCOL(RVBrowserOverlayStackViewDelegate, {})

QO_DEFINE_CLASS(RVBrowserOverlayStackViewController, RV_TViewController)
QO_ADOPTS(TMarkTornDown)
QO_ADOPTS(QOTextFieldDelegate)
QO_METHOD(isTornDown, "isTornDown")
QO_METHOD(setTornDown, "setTornDown:")
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_METHOD(control_textView_doCommandBySelector, "control:textView:doCommandBySelector:")
QO_PROPERTY("viewStyle", viewStyle, setViewStyle)
QO_PROPERTY("inSavePanel", inSavePanel, setInSavePanel)
QO_PROPERTY("expanded", expanded, setExpanded)
QO_PROPERTY("showingAllTopBarItems", showingAllTopBarItems, setShowingAllTopBarItems)
QO_READONLY_PROPERTY("showBackForward", showBackForward)
QO_END_CLASS

namespace {

// BuildOverlayNib uses these heights twice, for the first frames and for the height constraints,
// so a bar does not change height at its first layout.
constexpr double kTopBarHeight = 38;
constexpr double kBottomBarHeight = 30;
constexpr double kGap = 8;

// The local TString gives up its string on return, so the string is retained for the caller and
// autoreleased to balance that. The result lasts until the pool drains; whoever keeps it longer
// must retain it.
QOString* TextOrKey(const char* key) {
    TString text = LocalizedStringOrKey(TString(key).StringRef());
    return static_cast<QOString*>(QOObjectOf(KFRetain(text.StringRef()))->autorelease());
}

// Autoresizing translation is turned off because it would add constraints of its own that compete
// with the ones activated in BuildOverlayNib. Classes that need another initializer, such as the
// pull-downs, repeat these two steps by hand.
template <class T> TQORef<T> MakeView(QORect frame = QORect{}) {
    TQORef<T> view = AdoptQORef(static_cast<T*>((new T)->initWithFrame(frame)));
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    return view;
}

// Views are laid out from leading to trailing in the order of the list. An empty list gives an
// empty row, as for the bottom bar.
TQORef<QOStackView> MakeRow(std::initializer_list<QOView*> views) {
    TQORef<QOStackView> row = AdoptQORef(static_cast<QOStackView*>((new QOStackView)->initWithFrame(QORect{})));
    row->setTranslatesAutoresizingMaskIntoConstraints(false);
    row->setOrientation(QOUserInterfaceLayoutOrientationHorizontal);
    row->setSpacing(kGap);
    for (QOView* view : views) row->addArrangedSubview(view);
    return row;
}

TQORef<QOBox> MakeSeparator() {
    TQORef<QOBox> line = MakeView<QOBox>();
    line->setBoxType(QOBoxSeparator);
    return line;
}

// The answer comes from the animation context of the moment, so the same updateExpanded call
// animates inside a caller's animating group and jumps to the end state outside one.
bool ImplicitAnimationAllowed() {
    return QOAnimationContext::currentContext()->allowsImplicitAnimation();
}

// Fades the view out (hide) or in, animating the alpha when the context allows it.
void FadeViewInOrOut(QOView* view, bool hide) {
    if (!view) return;
    // With no animation to run, the final state is set at once: hiding gives hidden with alpha 0,
    // showing gives visible with alpha 1.
    if (!ImplicitAnimationAllowed()) {
        view->setHidden(hide);
        view->setAlphaValue(hide ? 0 : 1);
        return;
    }
    // The second step runs in a completion handler, when the view may already be gone, so the
    // handler holds it weakly.
    TQOWeakPtr<QOView> weakView(view);
    QOAnimationContext::runAnimationGroup(
            [view, hide](QOAnimationContext* context) {
                // A group of zero length sets the starting point: visible, with the alpha opposite
                // to the goal. For hide = false the view starts at 0 here and the second group
                // takes it to 1; for hide = true it goes from 1 to 0.
                context->setDuration(0);
                view->setHidden(false);
                view->setAlphaValue(hide ? 1 : 0);
            },
            [weakView, hide] {
                QOView* strong = weakView.Lock();
                if (!strong) return;
                QOAnimationContext::runAnimationGroup(
                        [strong, hide](QOAnimationContext* context) {
                            // Implicit animation is switched on again for this group, since a
                            // completion handler does not run inside the caller's context.
                            context->setAllowsImplicitAnimation(true);
                            strong->setHidden(hide);
                            strong->setAlphaValue(hide ? 0 : 1);
                        },
                        nullptr);
            });
}

// Opens its own group with implicit animation off, so the change lands at once even when an outer
// group is animating. The view must not be null; callers check first.
void SetWithoutAnimation(QOView* view, bool hidden, double alpha) {
    QOAnimationContext::runAnimationGroup(
            [view, hidden, alpha](QOAnimationContext* context) {
                context->setAllowsImplicitAnimation(false);
                view->setHidden(hidden);
                view->setAlphaValue(alpha);
            },
            nullptr);
}

// Shows the view at once; hides it once the running animations have ended.
void ShowExpandedHideCollapsed(QOView* view, bool show) {
    if (!view) return;
    if (!ImplicitAnimationAllowed()) {
        view->setHidden(!show);
        view->setAlphaValue(show ? 1 : 0);
        return;
    }
    // Done for both directions: when collapsing, the view stays fully visible while the bars
    // around it move.
    SetWithoutAnimation(view, false, 1);
    if (show) return;
    TQOWeakPtr<QOView> weakView(view);
    // The group changes nothing itself; it is there for its completion handler.
    QOAnimationContext::runAnimationGroup([](QOAnimationContext*) {},
                                          [weakView] {
                                              if (QOView* strong = weakView.Lock()) SetWithoutAnimation(strong, true, 0);
                                          });
}

// "BrowserOverlayStackViewBaseSystem": the top bar's visual effect view and the bottom bar.
QOArray* BuildOverlayNib(QOObject* owner, QOBundle*) {
    // Gives null for an owner of another class. The views are then still built and returned, but
    // not connected to anything.
    auto* controller = qo_cast<RVBrowserOverlayStackViewController>(owner);
    RVBrowserOverlayStackViewController::NibParts parts;

    TQORef<RVVisualEffectView> top = MakeView<RVVisualEffectView>(QORect{{0, 0}, {600, kTopBarHeight}});
    TQORef<RVVisualEffectView> bottom = MakeView<RVVisualEffectView>(QORect{{0, 0}, {600, kBottomBarHeight}});
    TQORef<RVTopBarContainerView> topBar = MakeView<RVTopBarContainerView>();

    TQORef<RV_TSegmentedControl> backForward = MakeView<RV_TSegmentedControl>();
    // Segment 0 is back and segment 1 is forward. Tooltips, enabling and click handlers below rely
    // on the same numbers.
    backForward->setSegmentCount(2);
    backForward->setImage_forSegment(ImageWithGSSymbolID(kGSSymbolChevronBackward), 0);
    backForward->setImage_forSegment(ImageWithGSSymbolID(kGSSymbolChevronForward), 1);

    TQORef<RVViewOptionsPopUp> viewOptions = AdoptQORef(static_cast<RVViewOptionsPopUp*>(
            (new RVViewOptionsPopUp)->initWithFrame_pullsDown(QORect{}, true)));
    viewOptions->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Made without a layout name, because its view is not loaded but handed to it by setView a few
    // lines down.
    TQORef<RVViewOptionsPopUpController> viewOptionsController = AdoptQORef(static_cast<RVViewOptionsPopUpController*>(
            (new RVViewOptionsPopUpController)->initWithNibName(nullptr)));
    // The pull-down's menu as the layout holds it, so the fixed width is measured over its items.
    TQORef<QOMenu> optionsMenu = AdoptQORef((new QOMenu)->init());
    // An empty key skips the lookup and makes an untitled item; the others go through TextOrKey.
    // The items carry an empty selector, so they trigger no action.
    for (const char* key : {"", "RV37", "RV40", "RV41", "RV42", "RV43", "RV46"})
        optionsMenu->addItem(AdoptQORef((new RV_TContextMenuItem)->initWithTitle_action(*key ? TextOrKey(key) : QOSTR(""), QOSel())).get());
    viewOptions->setMenu(optionsMenu.get());
    viewOptionsController->setView(viewOptions.get());

    TQORef<RVArrangeByPopUp> arrangeBy = AdoptQORef(static_cast<RVArrangeByPopUp*>(
            (new RVArrangeByPopUp)->initWithFrame_pullsDown(QORect{}, true)));
    arrangeBy->setTranslatesAutoresizingMaskIntoConstraints(false);
    arrangeBy->setImage(ImageWithGSSymbolID(kGSSymbolSquareGrid3x1BelowLineGrid1x2));

    TQORef<QOStackView> buttons = MakeRow({backForward.get(), viewOptions.get(), arrangeBy.get()});

    TQORef<RV_TTextField> whereLabel = MakeView<RV_TTextField>();
    whereLabel->setStringValue(QOSTR("Where:"));
    whereLabel->setEditable(false);
    whereLabel->setBezeled(false);
    whereLabel->setDrawsBackground(false);
    TQORef<RVLocationPopUp> location = AdoptQORef(static_cast<RVLocationPopUp*>(
            (new RVLocationPopUp)->initWithFrame(QORect{})));
    location->setTranslatesAutoresizingMaskIntoConstraints(false);
    location->addItemWithTitle(QOSTR(" "));
    TQORef<QOStackView> locationRow = MakeRow({whereLabel.get(), location.get()});

    TQORef<QOSearchField> search = MakeView<QOSearchField>();
    // The search follows the text as it is typed.
    search->setContinuous(true);
    TQORef<RV_TButton> collapse = MakeView<RV_TButton>();
    collapse->setButtonType(QOButtonTypePushOnPushOff);
    // The chevron alone; what the button does is its accessibility label ("RV8.1", "RV8.2").
    collapse->setTitle(QOSTR(""));
    collapse->setImage(ImageWithGSSymbolID(kGSSymbolChevronUp));
    collapse->setImagePosition(QOImageOnly);

    TQORef<QOStackView> topRow = MakeRow({buttons.get(), locationRow.get(), search.get(), collapse.get()});
    TQORef<QOStackView> bottomRow = MakeRow({});
    TQORef<QOBox> lineAtTop = MakeSeparator();
    TQORef<QOBox> lineAtBottom = MakeSeparator();

    // Subviews are added before the constraints are activated: a constraint between two views
    // needs a common ancestor at that moment, and activating it without one raises an exception.
    top->addSubview(topBar.get());
    topBar->addSubview(topRow.get());
    top->addSubview(lineAtTop.get());
    bottom->addSubview(bottomRow.get());
    bottom->addSubview(lineAtBottom.get());

    // This constraint and the two gaps are kept in variables because they change later:
    // configureView replaces the width of 120, and updateExpanded switches the gaps on and off.
    QOLayoutConstraint* searchWidth = search->widthAnchor()->constraintEqualToConstant(120);
    QOLayoutConstraint* searchGap = search->leadingAnchor()->constraintEqualToAnchor_constant(
            locationRow->trailingAnchor(), kGap);
    QOLayoutConstraint* buttonsGap = locationRow->leadingAnchor()->constraintEqualToAnchor_constant(
            buttons->trailingAnchor(), kGap);
    // The two gap constraints are left out of this list and stay inactive until updateExpanded
    // turns them on. Trailing insets are negative because they count back from the edge: with a
    // bar 600 wide, topRow runs from 8 to 592. The separators sit on the inner edges, at the
    // bottom of the top bar and at the top of the bottom bar.
    QOLayoutConstraint::activateConstraints(QOArray::arrayWithObjects({
            top->heightAnchor()->constraintEqualToConstant(kTopBarHeight),
            topBar->leadingAnchor()->constraintEqualToAnchor(top->leadingAnchor()),
            topBar->trailingAnchor()->constraintEqualToAnchor(top->trailingAnchor()),
            topBar->topAnchor()->constraintEqualToAnchor(top->topAnchor()),
            topBar->bottomAnchor()->constraintEqualToAnchor(top->bottomAnchor()),
            topRow->leadingAnchor()->constraintEqualToAnchor_constant(topBar->leadingAnchor(), kGap),
            topRow->trailingAnchor()->constraintEqualToAnchor_constant(topBar->trailingAnchor(), -kGap),
            topRow->centerYAnchor()->constraintEqualToAnchor(topBar->centerYAnchor()),
            lineAtTop->leadingAnchor()->constraintEqualToAnchor(top->leadingAnchor()),
            lineAtTop->trailingAnchor()->constraintEqualToAnchor(top->trailingAnchor()),
            lineAtTop->bottomAnchor()->constraintEqualToAnchor(top->bottomAnchor()),
            bottom->heightAnchor()->constraintEqualToConstant(kBottomBarHeight),
            bottomRow->leadingAnchor()->constraintEqualToAnchor_constant(bottom->leadingAnchor(), kGap),
            bottomRow->trailingAnchor()->constraintEqualToAnchor_constant(bottom->trailingAnchor(), -kGap),
            bottomRow->centerYAnchor()->constraintEqualToAnchor(bottom->centerYAnchor()),
            lineAtBottom->leadingAnchor()->constraintEqualToAnchor(bottom->leadingAnchor()),
            lineAtBottom->trailingAnchor()->constraintEqualToAnchor(bottom->trailingAnchor()),
            lineAtBottom->topAnchor()->constraintEqualToAnchor(bottom->topAnchor()),
            searchWidth,
    }));

    parts.topVisualEffectView = top.get();
    parts.bottomVisualEffectView = bottom.get();
    parts.topStackView = topRow.get();
    parts.bottomStackView = bottomRow.get();
    parts.topBar = topBar.get();
    parts.toolbarButtonStackView = buttons.get();
    parts.backForward = backForward.get();
    parts.viewOptionsPopUpController = viewOptionsController.get();
    parts.arrangeByPopUp = arrangeBy.get();
    parts.locationPopUpStackView = locationRow.get();
    parts.whereLabel = whereLabel.get();
    parts.locationPopUp = location.get();
    parts.collapsePanelButton = collapse.get();
    parts.searchField = search.get();
    parts.horizontalLineAtTop = lineAtTop.get();
    parts.horizontalLineAtBottom = lineAtBottom.get();
    parts.searchFieldWidthConstraint = searchWidth;
    parts.searchFieldToWhereStackViewGapConstraint = searchGap;
    parts.toolbarButtonStackViewToWhereStackViewGapConstraint = buttonsGap;
    // The parts are connected while the local references still hold the objects, so the controller
    // can take hold of them before this function returns.
    if (controller) {
        controller->connectNibParts(parts);
        controller->setView(top.get());
    }
    // Lists the objects that have no parent in a view tree; the other views are reachable as
    // subviews of the two bars.
    return QOArray::arrayWithObjects({top.get(), bottom.get(), viewOptionsController.get()});
}

} // namespace

// May be called from each init; call_once makes sure the builder is registered a single time, also
// when threads race.
void RVBrowserOverlayStackViewController::RegisterNib() {
    static std::once_flag sOnce;
    std::call_once(sOnce, [] {
        QONibBuilderRegistry::Register("BrowserOverlayStackViewBaseSystem", &BuildOverlayNib);
    });
}

// The choice depends on whether the suggestions framework is available. RegisterNib supplies a
// builder for the second name only.
TString RVBrowserOverlayStackViewController::nibName() {
    return RV_TBrowserContainerController::suggestionsFrameworkAvailable() ? TString("BrowserOverlayStackView")
                                                                           : TString("BrowserOverlayStackViewBaseSystem");
}

RVBrowserOverlayStackViewController* RVBrowserOverlayStackViewController::init() {
    // Registration has to come before initWithNibName, since nibName may pick the name that this
    // builder serves.
    RegisterNib();
    TString name = nibName();
    if (!initWithNibName(name.StringRef())) return nullptr;
    return this;
}

// The top bar is the one part not stored here: it becomes the controller's view, and
// topVisualEffectView gets it back from there with a cast.
void RVBrowserOverlayStackViewController::connectNibParts(const NibParts& parts) {
    _bottomVisualEffectView = parts.bottomVisualEffectView;
    _topStackView = parts.topStackView;
    _bottomStackView = parts.bottomStackView;
    _topBar = parts.topBar;
    _toolbarButtonStackView = parts.toolbarButtonStackView;
    _backForward = parts.backForward;
    _viewOptionsPopUpController = parts.viewOptionsPopUpController;
    _arrangeByPopUp = parts.arrangeByPopUp;
    _locationPopUpStackView = parts.locationPopUpStackView;
    _whereLabel = parts.whereLabel;
    _locationPopUp = parts.locationPopUp;
    _collapsePanelButton = parts.collapsePanelButton;
    _searchField = parts.searchField;
    // From here on the field reports its key commands to control_textView_doCommandBySelector.
    // aboutToTearDown takes the delegate away again.
    if (_searchField) _searchField->setDelegate(this);
    _horizontalLineAtTop = parts.horizontalLineAtTop;
    _horizontalLineAtBottom = parts.horizontalLineAtBottom;
    _searchFieldWidthConstraint = parts.searchFieldWidthConstraint;
    _searchFieldToWhereStackViewGapConstraint = parts.searchFieldToWhereStackViewGapConstraint;
    _toolbarButtonStackViewToWhereStackViewGapConstraint = parts.toolbarButtonStackViewToWhereStackViewGapConstraint;
}

void RVBrowserOverlayStackViewController::configureView() {
    RV_TViewController::configureView();
    if (_locationPopUp) {
        if (QOMenu* menu = _locationPopUp->menu(); menu && menu->numberOfItems() > 0)
            menu->itemAtIndex(0)->setTitle(QOSTR(""));
        // The visible label is hidden in several states (see updateExpanded), so the pop-up
        // carries the same words for accessibility.
        if (_whereLabel) _locationPopUp->setAccessibilityTitle(_whereLabel->stringValue());
        // Delivers a node that setTargetNode stored before the pop-up existed.
        if (_targetNode) _locationPopUp->setTargetNode(_targetNode);
    }
    if (_backForward) {
        _backForward->setToolTip_forSegment(TextOrKey("RV7"), 0);
        _backForward->setToolTip_forSegment(TextOrKey("RV8"), 1);
    }
    // Forces layout first, because the next step reads a frame that is not settled until then.
    if (QOView* v = view()) v->layoutSubtreeIfNeeded();
    // Gives the search field the width of the button group on the other side of the location row.
    // If the buttons measure 148, the constant goes from 120 to 148. It is measured here only and
    // does not follow later changes of the buttons.
    if (_searchFieldWidthConstraint && _toolbarButtonStackView)
        _searchFieldWidthConstraint->setConstant(_toolbarButtonStackView->frame().size.width);
    // Applies flags that were set before the view was loaded, when updateExpanded returned early.
    updateExpanded();
}

RVVisualEffectView* RVBrowserOverlayStackViewController::topVisualEffectView() const {
    return qo_cast<RVVisualEffectView>(viewNoLoad());
}

// Loads the view if need be and lays it out before measuring, so this is not a cheap getter.
// Without a view or a top bar the height is 0.
double RVBrowserOverlayStackViewController::topBarHeight() {
    QOView* v = view();
    if (!v) return 0;
    v->layoutSubtreeIfNeeded();
    return _topBar ? _topBar->frame().size.height : 0;
}

// The node is stored even when there is no pop-up yet; configureView passes it on later. An equal
// node changes nothing.
void RVBrowserOverlayStackViewController::setTargetNode(const TRENode& node) {
    if (node == _targetNode) return;
    _targetNode = node;
    if (_locationPopUp) _locationPopUp->setTargetNode(node);
}

void RVBrowserOverlayStackViewController::setViewStyle(TViewStyle style) {
    if (style == _viewStyle) return;
    // Constructed before the assignment and alive to the end of the method, so the change to the
    // key is bracketed and the options controller is updated within it.
    StChangeValueForKeyHelper change(this, "viewStyle");
    _viewStyle = style;
    if (_viewOptionsPopUpController) _viewOptionsPopUpController->setViewStyle(style);
}

void RVBrowserOverlayStackViewController::setInSavePanel(bool inSavePanel) {
    if (inSavePanel == _inSavePanel) return;
    {
        // showBackForward is computed from this flag, so its observers must be told too. The block
        // ends both notices before updateExpanded runs.
        StChangeValueForKeyHelper showChange(this, "showBackForward");
        StChangeValueForKeyHelper change(this, "inSavePanel");
        _inSavePanel = inSavePanel;
    }
    if (_viewOptionsPopUpController) _viewOptionsPopUpController->setInSavePanel(inSavePanel);
    updateExpanded();
}

void RVBrowserOverlayStackViewController::setExpanded(bool expanded) {
    if (expanded == _expanded) return;
    {
        // Same pattern as in setInSavePanel: the derived key is announced together with the real
        // one, and the views follow after the block.
        StChangeValueForKeyHelper showChange(this, "showBackForward");
        StChangeValueForKeyHelper change(this, "expanded");
        _expanded = expanded;
    }
    updateExpanded();
}

// Needs no updateExpanded, because the flag feeds showBackForward alone and none of the view
// states set there.
void RVBrowserOverlayStackViewController::setShowingAllTopBarItems(bool showing) {
    if (showing == _showingAllTopBarItems) return;
    StChangeValueForKeyHelper showChange(this, "showBackForward");
    StChangeValueForKeyHelper change(this, "showingAllTopBarItems");
    _showingAllTopBarItems = showing;
}

// Shown for certain in an expanded save panel or when all items are wanted; otherwise only if
// there is somewhere to go. A collapsed save panel with back enabled gives true, while an expanded
// panel that is not for saving, with both segments disabled, gives false.
bool RVBrowserOverlayStackViewController::showBackForward() const {
    if ((_inSavePanel && _expanded) || _showingAllTopBarItems) return true;
    return _backForward && (_backForward->isEnabledForSegment(0) || _backForward->isEnabledForSegment(1));
}

QOObject* RVBrowserOverlayStackViewController::locationPopUpDelegate() const {
    return _locationPopUp ? _locationPopUp->delegate() : nullptr;
}

// The delegate lives in the pop-up and is not remembered here, so this has an effect only once the
// pop-up exists.
void RVBrowserOverlayStackViewController::setLocationPopUpDelegate(QOObject* delegate) {
    if (_locationPopUp) _locationPopUp->setDelegate(delegate);
}

bool RVBrowserOverlayStackViewController::_performKeyEquivalent(QOEvent* event) {
    return _locationPopUp && _locationPopUp->performKeyEquivalent(event);
}

void RVBrowserOverlayStackViewController::setAlternateNimbraContainerInLocationPopUp_name(const TRENode& node,
                                                                                           QOString* name) {
    if (_locationPopUp) _locationPopUp->setAlternateNimbraContainer_name(node.GetRVNode(), name);
}

void RVBrowserOverlayStackViewController::setShouldShowCloudInLocationPopUp(bool show) {
    if (_locationPopUp) _locationPopUp->setShouldShowCloud(show);
}

// Starts at the pop-up itself, not at its row, so the "Where:" label lies outside the area. The
// trailing side uses the row. Both are null until the parts are connected.
QOLayoutXAxisAnchor* RVBrowserOverlayStackViewController::locationAreaLeadingLayoutAnchor() const {
    return _locationPopUp ? _locationPopUp->leadingAnchor() : nullptr;
}

QOLayoutXAxisAnchor* RVBrowserOverlayStackViewController::locationAreaTrailingLayoutAnchor() const {
    return _locationPopUpStackView ? _locationPopUpStackView->trailingAnchor() : nullptr;
}

QOLayoutXAxisAnchor* RVBrowserOverlayStackViewController::whereLabelLeadingLayoutAnchor() const {
    return _whereLabel ? _whereLabel->leadingAnchor() : nullptr;
}

QOLayoutXAxisAnchor* RVBrowserOverlayStackViewController::whereLabelTrailingLayoutAnchor() const {
    return _whereLabel ? _whereLabel->trailingAnchor() : nullptr;
}

QOLayoutYAxisAnchor* RVBrowserOverlayStackViewController::bottomAnchorForCollapsedState() const {
    return _bottomVisualEffectView ? _bottomVisualEffectView->bottomAnchor() : nullptr;
}

// A null function is accepted; prepareToHide uses that to remove the handler.
void RVBrowserOverlayStackViewController::setBackButtonFunc(TButtonFunc func) {
    if (_backForward) _backForward->setClickHandler_forSegment(func, 0);
}

void RVBrowserOverlayStackViewController::setForwardButtonFunc(TButtonFunc func) {
    if (_backForward) _backForward->setClickHandler_forSegment(func, 1);
}

void RVBrowserOverlayStackViewController::setCollapseButtonFunc(TButtonFunc func) {
    if (!_collapsePanelButton) return;
    if (!func) {
        _collapsePanelButton->setButtonAction(nullptr);
        return;
    }
    // The closure is stored in a button that this controller holds, so a strong reference back
    // would form a cycle.
    TQOWeakPtr<RVBrowserOverlayStackViewController> weakThis(this);
    _collapsePanelButton->setButtonAction([weakThis, func = std::move(func)] {
        RVBrowserOverlayStackViewController* strong = weakThis.Lock();
        if (!strong) return;
        RV_TButton* button = strong->collapsePanelButton();
        // A disabled button means that the animation from an earlier click is still running; a
        // second click in that time is dropped.
        if (!button || !button->isEnabled()) return;
        // A push-on push-off button flips its own state when clicked. It is set to On here
        // whatever the click did, and updateExpanded later writes the state that matches
        // _expanded.
        button->setState(QOControlStateValueOn);
        button->setEnabled(false);
        TQOWeakPtr<RV_TButton> weakButton(button);
        // The handler runs inside the group, so the animations it starts belong to it and the
        // button is enabled again when they end. Capturing func by reference works because the
        // block runs before this call returns.
        QOAnimationContext::runAnimationGroup([&func](QOAnimationContext*) { func(); },
                                              [weakButton] {
                                                  if (RV_TButton* b = weakButton.Lock()) b->setEnabled(true);
                                              });
    });
}

void RVBrowserOverlayStackViewController::setSearchTextChangedFunc(TButtonFunc func) {
    // Letting go of the glue removes the handler. Without a search field there is nothing to
    // attach to, so the function is dropped as well.
    if (!func || !_searchField) {
        _searchTextChangedGlue = nullptr;
        return;
    }
    rstd::unique_function<void()> functor(std::move(func));
    // The glue links the field's action to the function and must be kept for as long as the
    // handler should work. The field is continuous, so the action follows typing and not just
    // Return.
    _searchTextChangedGlue = RV_TTargetActionFunctor::targetActionGlue_withFunctor(_searchField.get(), &functor);
}

void RVBrowserOverlayStackViewController::setSearchCancelButtonFunc(TButtonFunc func) {
    if (!func) {
        _searchCancelGlue = nullptr;
        return;
    }
    // The platform field has no cancel button cell; the glue for one is kept.
    rstd::unique_function<void()> functor(std::move(func));
    _searchCancelGlue = RV_TTargetActionFunctor::targetActionGlue(&functor);
}

// Stored whether or not the field exists; both are checked when Tab is pressed.
void RVBrowserOverlayStackViewController::setSearchTabFunc(std::function<bool()> func) {
    _searchTabFunc = std::move(func);
}

// False leaves the command to the text view's normal handling. That is the answer for any command
// but Tab, for another control, and when no function is set.
bool RVBrowserOverlayStackViewController::control_textView_doCommandBySelector(QOControl* control, QOTextView*,
                                                                               QOSel command) {
    if (command != QOSel("insertTab:") || !_searchTabFunc || !_searchField || control != _searchField.get())
        return false;
    // The function may end the field's editing and tear the bars down: it runs on a copy.
    std::function<bool()> func = _searchTabFunc;
    // The function decides: true means that it dealt with the Tab, false lets the usual move to
    // the next field happen.
    return func();
}

RV_TContainerLayoutManager* RVBrowserOverlayStackViewController::configureContainerLayoutManager(QOView* contentView) {
    // view() loads the layout if needed, and that is what fills in _bottomVisualEffectView. Keep
    // this line ahead of the code that reads it.
    RVVisualEffectView* top = qo_cast<RVVisualEffectView>(view());
    TQORef<RV_TContainerLayoutManager> manager = AdoptQORef(
            (new RV_TContainerLayoutManager)
                    ->initWithContentView_toolbarBottomAnchor_bottomViewTopAnchor(
                            contentView, top ? top->bottomAnchor() : nullptr,
                            _bottomVisualEffectView ? _bottomVisualEffectView->topAnchor() : nullptr));
    manager->setOpaqueToolbar(false);
    // Gives the new manager the present state; later changes reach it through updateExpanded.
    manager->setExpanded(_expanded);
    _containerLayoutManager = manager;
    // The pointer is borrowed. The controller's reference lasts until prepareToHide or the next
    // call of this method, which replaces the manager.
    return _containerLayoutManager.get();
}

void RVBrowserOverlayStackViewController::configureViewOptionsPopUp(RV_TBrowserContainerController* container) {
    if (!_viewOptionsPopUpController) return;
    _viewOptionsPopUpController->setContainerController(container);
    // The style and the save-panel flag are sent again because their setters skip the options
    // controller while it does not exist.
    _viewOptionsPopUpController->setViewStyle(_viewStyle);
    _viewOptionsPopUpController->setInSavePanel(_inSavePanel);
}

void RVBrowserOverlayStackViewController::configureArrangeByMenu(RV_TBrowserContainerController* container) {
    TQORef<RVArrangeByMenuController> controller = AdoptQORef(
            (new RVArrangeByMenuController)->initWithViewSettings_containerController(nullptr, container));
    controller->setInOpenSave(true);
    controller->removeCommandKeyEquivalents();
    // The old controller is told to shut down before its reference is replaced, so calling this
    // again for another container leaves no active one behind.
    if (_arrangeByMenuController) _arrangeByMenuController->aboutToTearDown();
    _arrangeByMenuController = controller;
    if (_arrangeByPopUp) {
        _arrangeByPopUp->setArrangeByMenuController(controller.get());
        _arrangeByPopUp->setMenu(controller->arrangeByMenu());
    }
    QOImage* image = ImageWithGSSymbolID(kGSSymbolSquareGrid3x1BelowLineGrid1x2);
    // Item 0 of a pull-down's menu is what the button shows, so the icon has to be put on each new
    // menu. A null or empty menu is skipped.
    for (QOMenu* menu : {controller->arrangeByMenu(), controller->sortByMenu()})
        if (menu && menu->numberOfItems() > 0) menu->itemAtIndex(0)->setImage(image);
}

void RVBrowserOverlayStackViewController::adjustBackForwardSegments(RV_TBrowserContainerController* container) {
    if (!_backForward) return;
    // showBackForward depends on whether the segments are enabled. The helper spans both changes,
    // so observers get one notice for the pair.
    StChangeValueForKeyHelper showChange(this, "showBackForward");
    // These items serve as questions: the container validates the back and forward commands as it
    // would for a menu, so the buttons agree with the menu commands.
    RV_TContextMenuItem* back = RV_TContextMenuItem::itemWithAction(QOSel("cmdBack:"));
    RV_TContextMenuItem* forward = RV_TContextMenuItem::itemWithAction(QOSel("cmdForward:"));
    // Without a container both segments end up disabled.
    _backForward->setEnabled_forSegment(container && container->validateMenuItem(back), 0);
    _backForward->setEnabled_forSegment(container && container->validateMenuItem(forward), 1);
}

void RVBrowserOverlayStackViewController::updateExpanded() {
    // Does not load the view just to update it; configureView calls this again once the view is
    // there.
    if (!viewNoLoad()) return;
    bool expanded = _expanded;
    bool inSave = _inSavePanel;
    if (_containerLayoutManager) _containerLayoutManager->setExpanded(expanded);
    if (_collapsePanelButton) {
        // Collapsing is offered in a save panel only. Elsewhere the button is hidden and its state
        // and label are left alone.
        _collapsePanelButton->setHidden(!inSave);
        if (inSave) {
            _collapsePanelButton->setState(expanded ? QOControlStateValueOn : QOControlStateValueOff);
            _collapsePanelButton->setAccessibilityLabel(TextOrKey(expanded ? "RV8.1" : "RV8.2"));
            if (_locationPopUp) {
                // While collapsed, the pop-up takes on the devices and favorites; expanded, it
                // leaves them out. Outside a save panel these two settings are not touched.
                _locationPopUp->setShouldShowDevices(!expanded);
                _locationPopUp->setShouldShowFavorites(!expanded);
            }
        }
    }
    // The separators border the browser area, so they go away when it is collapsed.
    FadeViewInOrOut(_horizontalLineAtTop.get(), !expanded);
    FadeViewInOrOut(_horizontalLineAtBottom.get(), !expanded);
    // The label shows only in a collapsed save panel. With expanded = false and inSave = true the
    // hide flag is false; each other combination makes it true.
    FadeViewInOrOut(_whereLabel.get(), expanded || !inSave);
    ShowExpandedHideCollapsed(_toolbarButtonStackView.get(), expanded);
    ShowExpandedHideCollapsed(_searchField.get(), expanded);
    // The gaps tie the location row to the buttons and the search field. Those are hidden when
    // collapsed, so the ties are released and the row no longer depends on their positions.
    if (_searchFieldToWhereStackViewGapConstraint) _searchFieldToWhereStackViewGapConstraint->setActive(expanded);
    if (_toolbarButtonStackViewToWhereStackViewGapConstraint)
        _toolbarButtonStackViewToWhereStackViewGapConstraint->setActive(expanded);
}

// Cuts the ties to the owner and to the container while the views stay in place: the delegates,
// the layout manager, the arrange menu and the handlers. After this, the owner has to run the
// configure methods and Func setters again before the bars work for it.
void RVBrowserOverlayStackViewController::prepareToHide() {
    _delegate = nullptr;
    setLocationPopUpDelegate(nullptr);
    _containerLayoutManager = nullptr;
    // The menu controller is shut down first, while the reference still keeps it alive, and the
    // pop-up is then told to forget it.
    if (_arrangeByMenuController) _arrangeByMenuController->aboutToTearDown();
    _arrangeByMenuController = nullptr;
    if (_arrangeByPopUp) _arrangeByPopUp->setArrangeByMenuController(nullptr);
    setBackButtonFunc(nullptr);
    setForwardButtonFunc(nullptr);
    setCollapseButtonFunc(nullptr);
    setSearchTextChangedFunc(nullptr);
    setSearchCancelButtonFunc(nullptr);
    setSearchTabFunc(nullptr);
}

void RVBrowserOverlayStackViewController::aboutToTearDown() {
    // A second call stops here, so the steps below run once.
    if (MarkTornDown(this)) return;
    if (_backForward) _backForward->aboutToTearDown();
    // May already be null if prepareToHide ran before; the two can be called in that order.
    if (_arrangeByMenuController) _arrangeByMenuController->aboutToTearDown();
    _arrangeByMenuController = nullptr;
    if (_arrangeByPopUp) _arrangeByPopUp->setArrangeByMenuController(nullptr);
    _searchTextChangedGlue = nullptr;
    _searchCancelGlue = nullptr;
    _searchTabFunc = nullptr;
    if (_searchField) {
        // The field can outlive this controller if a view tree still holds it. With delegate,
        // target and action cleared, it has nothing left to call.
        _searchField->setDelegate(nullptr);
        _searchField->setTarget(nullptr);
        _searchField->setAction(QOSel());
    }
}
