// RVBrowserOverlayStackViewController: the bars an embedded browser carries in an open or save
// panel in place of a window toolbar. The top bar holds back and forward, the view-options and
// arrange-by pop-ups, the location row (label and location pop-up), the search field and a save
// panel's collapse button; the bottom bar lies under the browser. The controls' actions run
// functions the guts give; a save panel's bars switch between expanded and collapsed with short
// fades; the layout manager made here places the browser between the bars.
//
// The view comes from the builder "BrowserOverlayStackViewBaseSystem" (this library's own; the
// suggestions library's "BrowserOverlayStackView" never exists here): the top bar's visual
// effect view. The search field is the platform's.
//
// Main thread only.
#pragma once

#include "Public/RVLocationPopUp.h"
#include "Browser/RVViewOptionsPopUpController.h"
#include "Nodes/TRENode.h"
#include "Platform/Toolkit/QOBox.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOSearchField.h"
#include "Platform/Toolkit/QOStackView.h"
#include "Platform/Object/QOString.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/TTimer.h"
#include "Shared/TViewStyle.h"
#include "Shared/Tavin/RVTopBarContainerView.h"
#include "Shared/Tavin/RVVisualEffectView.h"
#include "Shared/Tavin/RV_TButton.h"
#include "Shared/Tavin/RV_TContainerLayoutManager.h"
#include "Shared/Tavin/RV_TSegmentedControl.h"
#include "Shared/Tavin/RV_TTextField.h"
#include "Shared/Tavin/RV_TViewController.h"
#include "Shared/Tavin/TMarkTornDown.h"

#include <functional>

class QOBox;
class QOEvent;
class QOLayoutConstraint;
class QOLayoutXAxisAnchor;
class QOLayoutYAxisAnchor;
class QOSearchField;
class QOStackView;
class QOView;
class RV_TBrowserContainerController;
class RV_TButton;
class RV_TContainerLayoutManager;
class RV_TSegmentedControl;
class RV_TTextField;
class RVArrangeByMenuController;
class RVArrangeByPopUp;
class RVLocationPopUp;
class RVTopBarContainerView;
class RVViewOptionsPopUpController;
class RVVisualEffectView;

// What the bars ask of the guts (nothing beyond being the bars' delegate).
class RVBrowserOverlayStackViewDelegate : public virtual QOProtocol {
    QO_PROTOCOL(RVBrowserOverlayStackViewDelegate)
};

class RVBrowserOverlayStackViewController : public RV_TViewController,
                                            public QOTextFieldDelegate,
                                            public TMarkTornDown {
    QO_CLASS(RVBrowserOverlayStackViewController, RV_TViewController)
public:
    using TButtonFunc = std::function<void()>;

    // initWithNibName with nibName().
    RVBrowserOverlayStackViewController* init();
    // "BrowserOverlayStackView" with the suggestions library, else
    // "BrowserOverlayStackViewBaseSystem".
    static TString nibName();
    static void RegisterNib();

    void configureView() override;

    RVVisualEffectView* topVisualEffectView() const;
    RVVisualEffectView* bottomVisualEffectView() const { return _bottomVisualEffectView.get(); }
    QOStackView* topStackView() const { return _topStackView.get(); }
    QOStackView* bottomStackView() const { return _bottomStackView.get(); }
    QOSearchField* searchField() const { return _searchField.get(); }
    RVArrangeByMenuController* arrangeByMenuController() const { return _arrangeByMenuController.get(); }
    RV_TContainerLayoutManager* containerLayoutManager() const { return _containerLayoutManager.get(); }
    // Lays the view out, then the top bar's height (0 without one).
    double topBarHeight();

    QOObject* delegate() const { return _delegate.Lock(); }
    void setDelegate(QOObject* delegate) { _delegate = delegate; }
    const TRENode& targetNode() const { return _targetNode; }
    void setTargetNode(const TRENode& node);
    TViewStyle viewStyle() const { return _viewStyle; }
    void setViewStyle(TViewStyle style);
    bool inSavePanel() const { return _inSavePanel; }
    void setInSavePanel(bool inSavePanel);
    bool expanded() const { return _expanded; }
    void setExpanded(bool expanded);
    bool showingAllTopBarItems() const { return _showingAllTopBarItems; }
    void setShowingAllTopBarItems(bool showing);
    // In an expanded save panel, with all top bar items shown, or with a back or forward segment
    // enabled. Observable ("showBackForward").
    bool showBackForward() const;

    QOObject* locationPopUpDelegate() const;
    void setLocationPopUpDelegate(QOObject* delegate);
    bool _performKeyEquivalent(QOEvent* event);
    void setAlternateNimbraContainerInLocationPopUp_name(const TRENode& node, QOString* name);
    void setShouldShowCloudInLocationPopUp(bool show);
    QOLayoutXAxisAnchor* locationAreaLeadingLayoutAnchor() const;
    QOLayoutXAxisAnchor* locationAreaTrailingLayoutAnchor() const;
    QOLayoutXAxisAnchor* whereLabelLeadingLayoutAnchor() const;
    QOLayoutXAxisAnchor* whereLabelTrailingLayoutAnchor() const;
    QOLayoutYAxisAnchor* bottomAnchorForCollapsedState() const;

    void setBackButtonFunc(TButtonFunc func);
    void setForwardButtonFunc(TButtonFunc func);
    void setCollapseButtonFunc(TButtonFunc func);
    void setSearchTextChangedFunc(TButtonFunc func);
    void setSearchCancelButtonFunc(TButtonFunc func);
    // Tab in the search field: the function moves the keyboard focus on and answers whether it
    // did; without one, or when it did not, the window's key view loop goes on from the field.
    void setSearchTabFunc(std::function<bool()> func);
    // The search field's delegate: Tab goes to the search tab function.
    bool control_textView_doCommandBySelector(QOControl* control, QOTextView* editor, QOSel command) override;

    RV_TContainerLayoutManager* configureContainerLayoutManager(QOView* contentView);
    void configureViewOptionsPopUp(RV_TBrowserContainerController* container);
    void configureArrangeByMenu(RV_TBrowserContainerController* container);
    void adjustBackForwardSegments(RV_TBrowserContainerController* container);
    void updateExpanded();

    void prepareToHide();
    void aboutToTearDown();
    bool isTornDown() const override { return _tornDown; }
    void setTornDown(bool tornDown) override { _tornDown = tornDown; }

    // The nib's parts (the builder connects them).
    RVTopBarContainerView* topBar() const { return _topBar.get(); }
    QOStackView* toolbarButtonStackView() const { return _toolbarButtonStackView.get(); }
    RV_TSegmentedControl* backForward() const { return _backForward.get(); }
    RVViewOptionsPopUpController* viewOptionsPopUpController() const { return _viewOptionsPopUpController.get(); }
    RVArrangeByPopUp* arrangeByPopUp() const { return _arrangeByPopUp.get(); }
    QOStackView* locationPopUpStackView() const { return _locationPopUpStackView.get(); }
    RV_TTextField* whereLabel() const { return _whereLabel.get(); }
    RVLocationPopUp* locationPopUp() const { return _locationPopUp.get(); }
    RV_TButton* collapsePanelButton() const { return _collapsePanelButton.get(); }
    QOBox* horizontalLineAtTop() const { return _horizontalLineAtTop.get(); }
    QOBox* horizontalLineAtBottom() const { return _horizontalLineAtBottom.get(); }
    QOLayoutConstraint* searchFieldWidthConstraint() const { return _searchFieldWidthConstraint.get(); }
    QOLayoutConstraint* searchFieldToWhereStackViewGapConstraint() const {
        return _searchFieldToWhereStackViewGapConstraint.get();
    }
    QOLayoutConstraint* toolbarButtonStackViewToWhereStackViewGapConstraint() const {
        return _toolbarButtonStackViewToWhereStackViewGapConstraint.get();
    }

    struct NibParts;
    void connectNibParts(const NibParts& parts);

protected:
    ~RVBrowserOverlayStackViewController() override = default;

private:
    TQORef<RVVisualEffectView> _bottomVisualEffectView;
    TQORef<QOStackView> _topStackView;
    TQORef<QOStackView> _bottomStackView;
    TQORef<RVTopBarContainerView> _topBar;
    TQORef<QOStackView> _toolbarButtonStackView;
    TQORef<RV_TSegmentedControl> _backForward;
    TQORef<RVViewOptionsPopUpController> _viewOptionsPopUpController;
    TQORef<RVArrangeByPopUp> _arrangeByPopUp;
    TQORef<QOStackView> _locationPopUpStackView;
    TQORef<RV_TTextField> _whereLabel;
    TQORef<RVLocationPopUp> _locationPopUp;
    TQORef<RV_TButton> _collapsePanelButton;
    TQORef<QOSearchField> _searchField;
    TQORef<QOBox> _horizontalLineAtTop;
    TQORef<QOBox> _horizontalLineAtBottom;
    TQORef<QOLayoutConstraint> _searchFieldWidthConstraint;
    TQORef<QOLayoutConstraint> _searchFieldToWhereStackViewGapConstraint;
    TQORef<QOLayoutConstraint> _toolbarButtonStackViewToWhereStackViewGapConstraint;

    TQORef<RVArrangeByMenuController> _arrangeByMenuController;
    TQORef<RV_TContainerLayoutManager> _containerLayoutManager;
    TQORef<RV_TTargetActionFunctor> _searchTextChangedGlue;
    TQORef<RV_TTargetActionFunctor> _searchCancelGlue;
    std::function<bool()> _searchTabFunc;
    TQOWeakPtr<QOObject> _delegate;
    TRENode _targetNode;
    bool _showingAllTopBarItems = false;
    bool _inSavePanel = false;
    bool _expanded = false;
    bool _tornDown = false;
    TViewStyle _viewStyle = 'none';
};

// The nib's parts, as the builder hands them to the controller.
struct RVBrowserOverlayStackViewController::NibParts {
    RVVisualEffectView* topVisualEffectView = nullptr;
    RVVisualEffectView* bottomVisualEffectView = nullptr;
    QOStackView* topStackView = nullptr;
    QOStackView* bottomStackView = nullptr;
    RVTopBarContainerView* topBar = nullptr;
    QOStackView* toolbarButtonStackView = nullptr;
    RV_TSegmentedControl* backForward = nullptr;
    RVViewOptionsPopUpController* viewOptionsPopUpController = nullptr;
    RVArrangeByPopUp* arrangeByPopUp = nullptr;
    QOStackView* locationPopUpStackView = nullptr;
    RV_TTextField* whereLabel = nullptr;
    RVLocationPopUp* locationPopUp = nullptr;
    RV_TButton* collapsePanelButton = nullptr;
    QOSearchField* searchField = nullptr;
    QOBox* horizontalLineAtTop = nullptr;
    QOBox* horizontalLineAtBottom = nullptr;
    QOLayoutConstraint* searchFieldWidthConstraint = nullptr;
    QOLayoutConstraint* searchFieldToWhereStackViewGapConstraint = nullptr;
    QOLayoutConstraint* toolbarButtonStackViewToWhereStackViewGapConstraint = nullptr;
};
