// RVLocationPopUpDelegate: what the location pop-up of the panel bars asks its delegate (the
// embeddable browser's guts). Every operation is optional; the pop-up tests whether its delegate
// answers one before sending it.
#pragma once

#include "Platform/Object/QOObject.h"

class QOArray;
class QOURL;
class RVLocationPopUp;

class RVLocationPopUpDelegate : public virtual QOProtocol {
    QO_PROTOCOL(RVLocationPopUpDelegate)
public:
    // "rovanLocationPopUp:didChangeToDirectoryURL:": the user chose another folder in the pop-up.
    virtual void rovanLocationPopUp_didChangeToDirectoryURL(RVLocationPopUp* popUp, QOURL* url) {
        (void)popUp, (void)url;
    }
    // "rovanLocationPopUpRequestRecentPlaces:": URLs of recent places (autoreleased), or nil.
    virtual QOArray* rovanLocationPopUpRequestRecentPlaces(RVLocationPopUp* popUp) {
        (void)popUp;
        return nullptr;
    }
    // "rovanLocationPopUpWantsSidebarMenuItem:": whether the menu offers to show the sidebar.
    virtual bool rovanLocationPopUpWantsSidebarMenuItem(RVLocationPopUp* popUp) {
        (void)popUp;
        return false;
    }
    // "rovanLocationPopUpSidebarIsShowing:".
    virtual bool rovanLocationPopUpSidebarIsShowing(RVLocationPopUp* popUp) {
        (void)popUp;
        return false;
    }
    // "cmdToggleRovanKitSidebar:": the pop-up's sidebar item.
    virtual void cmdToggleRovanKitSidebar(QOObject* sender) { (void)sender; }
    // "rovanLocationPopUpWillDisplay:": the menu is about to open.
    virtual void rovanLocationPopUpWillDisplay(RVLocationPopUp* popUp) { (void)popUp; }
};
