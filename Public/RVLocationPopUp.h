// RVLocationPopUp: a pop-up button that shows the folder a panel points at and lets the user jump
// to another place: the folder's ancestors, the host's cloud container and the cloud drive, the
// sidebar's favourites and devices, recent places, and an entry for another location or for
// showing the sidebar. Its menu is built off the main thread by its RVLocationMenuFactory and
// rebuilt whenever it opens or something it shows changed (an unchanged description costs
// nothing). It also takes the keys that jump to well-known places (Command-Shift-H home, -D
// Desktop, -A Applications, -U Utilities, -C the computer, -O Documents, -K the network,
// Command-Option-L Downloads; Command-Shift-I and Command-Option-I the cloud drive and the host's
// cloud container).
//
// Its delegate (RVLocationPopUpDelegate, held weakly) supplies recent places and panel details.
// Main thread only.
#pragma once

#include "Browser/RVLocationMenuFactory.h"
#include "Nodes/TRENode.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Public/RVRovanKitExport.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TPopUpButton.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"

#include <cstdint>

class QOEvent;
class QOURL;

class ROVANKIT_EXPORT RVLocationPopUp : public RV_TPopUpButton,
                                        public QOMenuDelegate,
                                        public RVLocationMenuItemTargetProtocol {
    QO_CLASS(RVLocationPopUp, RV_TPopUpButton)
public:
    RVLocationPopUp();
    // The platform's creation, then the common set-up: the counted library set-up, the menu's
    // delegate, the option defaults, the login observer, the sidebar containers kept current,
    // the screen's scale and appearance, and the menu factory.
    RVLocationPopUp* initWithFrame(QORect frame) override;
    RVLocationPopUp* initWithCoder(QOCoder* coder) override;
    void awakeFromNib() override;

    // -- Target. A nil node beeps and changes nothing; the current one changes nothing; any other
    // is stored, told to the delegate and rebuilds the menu.
    const TRENode& targetNode() const { return _targetNode; }
    void setTargetNode(const TRENode& node);
    TQORef<QOURL> directoryURL() const;
    void setDirectoryURL(QOURL* url);

    // -- Delegate (an object adopting RVLocationPopUpDelegate), held weakly. A new one rebuilds
    // the menu.
    QOObject* delegate() const { return _weakDelegate.Lock(); }
    void setDelegate(QOObject* delegate);

    // -- Options: they take effect at the next rebuild.
    bool shouldIncludeAncestors() const { return _shouldIncludeAncestors; }
    void setShouldIncludeAncestors(bool v) { _shouldIncludeAncestors = v; }
    bool shouldShowDevices() const { return _shouldShowDevices; }
    void setShouldShowDevices(bool v) { _shouldShowDevices = v; }
    bool shouldShowFavorites() const { return _shouldShowFavorites; }
    void setShouldShowFavorites(bool v) { _shouldShowFavorites = v; }
    bool shouldShowCloud() const { return _shouldShowCloud; }
    // Turning it off while the target lies in the cloud drive retargets to the fallback folder.
    void setShouldShowCloud(bool show);
    bool shouldAllowTargetingCloud() const { return _shouldAllowTargetingCloud; }
    void setShouldAllowTargetingCloud(bool v) { _shouldAllowTargetingCloud = v; }
    bool shouldShowKeyEquivalents() const { return _shouldShowKeyEquivalents; }
    void setShouldShowKeyEquivalents(bool v) { _shouldShowKeyEquivalents = v; }

    // -- Cloud containers. An array equal to the stored one is ignored (its token too).
    void setUbiquityContainerURLs(QOArray* urls);
    void setUbiquityContainerURLs_andToken(QOArray* urls, const uint32_t* auditToken);
    QOArray* ubiquityContainerURLs() const { return _ubiquityContainerURLs.get(); }
    // The library node object of the cloud container the host chose instead of its own, and its
    // name.
    void setAlternateNimbraContainer_name(QOObject* node, QOString* name);
    QOObject* getAlternateNimbraContainer() const;
    // The alternate container when set, else the application's cloud documents.
    TRENode NimbraContainerToUse() const;
    // NimbraContainerToUse while the cloud is shown, else nil.
    TRENode getRequiredNimbraContainer() const;

    // -- Questions to the delegate.
    QOArray* recentPlaces();
    bool inMovePanel();
    bool wantsShowHideSidebarSection();
    bool sidebarIsHidden();
    bool isSavePanel();
    void adjustLocationPopUpConfiguration();

    // -- Building.
    void menuNeedsUpdate(QOMenu* menu) override;
    void buildMenuAsync();
    RVLocationMenuFactory* menuFactory() const { return _menuFactory.get(); }

    // -- Menu item actions (RVLocationMenuItemTargetProtocol).
    // A browsable node or built-in search becomes the target; any other reselects the top item.
    void retargetFromMenuItem(QOObject* sender) override;
    void retargetFromCloudMenuItem(QOObject* sender) override;
    void otherLocation(QOObject* sender) override;
    // Reselects the top item and sends "cmdToggleRovanKitSidebar:" to a delegate answering it.
    void toggleSidebar(QOObject* sender) override;

    // -- Appearance: a changed appearance or backing scale rebuilds the menu.
    void viewDidMoveToWindow() override;
    void viewDidChangeEffectiveAppearance() override;
    void viewDidChangeBackingProperties() override;
    void checkDarkBackground();

    void ubiquityIdentityChanged();
    // The well-known places' keys; none while disabled or hidden.
    bool performKeyEquivalent(QOEvent* event) override;

    void initializeObservers();
    void finalizeObservers();

protected:
    ~RVLocationPopUp() override;

private:
    void _commonLocationPopUpInit();
    void didChangeTarget(const TRENode& node);
    class RVLocationPopUpDelegate* delegateAnswering(const char* selector) const;

    TQOWeakPtr<QOObject> _delegate; // the archive's outlet
    TQOWeakPtr<QOObject> _weakDelegate;
    TRENode _targetNode;
    TQORef<QOArray> _ubiquityContainerURLs;
    uint32_t _audit_token[8] = {};
    TRENode _alternateNimbraContainer;
    bool _nodeObserversInitialized = false;
    bool _darkBackground = false;
    double _scaleFactor = 1;
    TNotificationCenterObserver _NimbraLoginChangeObserver;
    TQORef<RVLocationMenuFactory> _menuFactory;
    bool _shouldIncludeAncestors = true;
    bool _shouldShowDevices = false;
    bool _shouldShowFavorites = false;
    bool _shouldShowCloud = true;
    bool _shouldAllowTargetingCloud = true;
    bool _shouldShowKeyEquivalents = true;
};
