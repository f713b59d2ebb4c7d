// The two pop-up buttons of an embedded browser's top bar.
//
// RVViewOptionsPopUp / RVViewOptionsPopUpController: the pull-down that shows an image of the
// current view style and offers the sidebar toggle, the three view styles and, in a save panel,
// the hide-extension switch. It keeps one width whatever style it shows. Every item with an
// action and no target of its own is aimed at the panel's container.
//
// RVArrangeByMenuController / RVArrangeByPopUp: the arrange-by pop-up over the arrange-by and
// sort-by menus. A click opens the arrange-by menu when arranging is possible, else the sort-by
// menu; with Alt (the Option modifier) alone held it opens the sort-by menu.
//
// Main thread only.
#pragma once

#include "Browser/RV_TBrowserContainerController.h"
#include "Commands/RV_TArrangeByMenuController.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/TViewStyle.h"
#include "Shared/Tavin/RV_TPopUpButton.h"
#include "Shared/Tavin/RV_TViewController.h"

class QOEvent;
class QOImage;
class QOMenu;
class RVArrangeByPopUp;

class RVViewOptionsPopUp : public RV_TPopUpButton {
    QO_CLASS(RVViewOptionsPopUp, RV_TPopUpButton)
public:
    // The button's image and the image of its menu's first item (when the menu has one).
    void setImage(QOImage* image) override;

protected:
    ~RVViewOptionsPopUp() override = default;
};

class RVViewOptionsPopUpController : public RV_TViewController {
    QO_CLASS(RVViewOptionsPopUpController, RV_TViewController)
public:
    // The symbol image of a view style; null for codes outside the table.
    static QOImage* imageForViewStyle(TViewStyle style);

    // The fixed width: the widest of the four styles' images, as a width constraint.
    void configureView() override;
    RVViewOptionsPopUp* popUp() const;
    // Null once the container is gone or torn down.
    RV_TBrowserContainerController* containerController() const;
    // Stores the container weakly; with a container, rebuilds the menu.
    void setContainerController(RV_TBrowserContainerController* container);
    bool inSavePanel() const { return _inSavePanel; }
    void setInSavePanel(bool inSavePanel);
    TViewStyle viewStyle() const { return _viewStyle; }
    // Only the image changes.
    void setViewStyle(TViewStyle style);
    void configureMenu();
    void updateViewOptionsMenuIcon();
    QOLayoutConstraint* widthConstraint() const { return _widthConstraint.get(); }

protected:
    ~RVViewOptionsPopUpController() override = default;

private:
    TQOWeakPtr<RV_TBrowserContainerController> _containerController;
    bool _inSavePanel = false;
    TViewStyle _viewStyle = 'none';
    TQORef<QOLayoutConstraint> _widthConstraint;
};

class RVArrangeByMenuController : public RV_TArrangeByMenuController {
    QO_CLASS(RVArrangeByMenuController, RV_TArrangeByMenuController)
public:
    RVArrangeByMenuController* initWithViewSettings_containerController(RV_TNodeViewSettings* settings,
                                                                        RV_TBrowserContainerController* container);
    // The base menus, adjusted once each while a container exists.
    QOMenu* arrangeByMenu() override;
    QOMenu* sortByMenu() override;
    // The group header ("RV44" arrange, "RV45" sort) at index 1, and the container as the target
    // of every item with an action and no target.
    void configureMenu_forArrange(QOMenu* menu, bool arrange);
    RV_TBrowserContainerController* containerController() const;

protected:
    ~RVArrangeByMenuController() override = default;

private:
    bool _configuredArrangeByMenu = false;
    bool _configuredSortByMenu = false;
    TQOWeakPtr<RV_TBrowserContainerController> _containerController;
};

class RVArrangeByPopUp : public RV_TPopUpButton {
    QO_CLASS(RVArrangeByPopUp, RV_TPopUpButton)
public:
    RVArrangeByMenuController* arrangeByMenuController() const { return _arrangeByMenuController.get(); }
    void setArrangeByMenuController(RVArrangeByMenuController* controller);
    // Chooses the menu for the click (see the header comment), then the base handling opens it.
    void mouseDown(QOEvent* event) override;
    // The menu choice alone, for the event's modifiers (mouseDown's first half).
    void chooseMenuForEvent(QOEvent* event);

protected:
    ~RVArrangeByPopUp() override = default;

private:
    TQORef<RVArrangeByMenuController> _arrangeByMenuController;
};
