// RVLocationPopUpDelegate: what the location pop-up asks its delegate (in the embeddable browser,
// its guts). Every operation is optional; the pop-up tests whether its delegate answers one before
// sending it. A delegate class registers those it implements with QO_METHOD and the selector text
// given with each.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Public/RVRovanKitExport.h"

class QOArray;
class QOURL;
class RVLocationPopUp;

class ROVANKIT_EXPORT RVLocationPopUpDelegate : public virtual QOProtocol {
    QO_PROTOCOL(RVLocationPopUpDelegate)
public:
    // "rovanLocationPopUp:didChangeToDirectoryURL:": the pop-up's target changed to a new folder.
    virtual void rovanLocationPopUp_didChangeToDirectoryURL(RVLocationPopUp* popUp, QOURL* url) {
        (void)popUp, (void)url;
    }
    // "rovanLocationPopUpRequestRecentPlaces:": URLs of recent places, in the order shown
    // (autoreleased), or nil.
    virtual QOArray* rovanLocationPopUpRequestRecentPlaces(RVLocationPopUp* popUp) {
        (void)popUp;
        return nullptr;
    }
    // "rovanLocationPopUpMenuOptions:": bit 0 set for a move panel (favourites before devices, the
    // other-location entry in place of the sidebar entry, no computer and no Applications folders).
    virtual unsigned long rovanLocationPopUpMenuOptions(RVLocationPopUp* popUp) {
        (void)popUp;
        return 0;
    }
    // "rovanLocationPopUpOtherLocation:": the user chose the other-location entry; answering it
    // makes the entry appear.
    virtual void rovanLocationPopUpOtherLocation(RVLocationPopUp* popUp) { (void)popUp; }
    // "rovanLocationPopUpWantsSidebarMenuItem:": whether the menu may offer to show the sidebar.
    virtual bool rovanLocationPopUpWantsSidebarMenuItem(RVLocationPopUp* popUp) {
        (void)popUp;
        return false;
    }
    // "rovanLocationPopUpSidebarIsShowing:": false lists favourites and devices whatever the
    // pop-up's flags, and offers the show-sidebar entry.
    virtual bool rovanLocationPopUpSidebarIsShowing(RVLocationPopUp* popUp) {
        (void)popUp;
        return false;
    }
    // "cmdToggleRovanKitSidebar:": the user chose the show-sidebar entry (the menu item is the
    // sender).
    virtual void cmdToggleRovanKitSidebar(QOObject* sender) { (void)sender; }
    // "rovanLocationPopUpWillDisplay:": before every menu build; the delegate may change the
    // pop-up's options here.
    virtual void rovanLocationPopUpWillDisplay(RVLocationPopUp* popUp) { (void)popUp; }
};
