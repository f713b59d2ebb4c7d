/*
 * Keeps one target folder for a pop-up button and has a factory rebuild the button's menu around
 * it. Menu choices, key equivalents, the delegate and cloud account changes all reach the target
 * through setTargetNode, which refuses nil, tells the delegate and then starts a build.
 * buildMenuAsync is the one way into the factory: it copies the current settings and the
 * delegate's answers into a single description, so a setting must be stored before it is called.
 * The factory reads the file system on its own queue and drops a description equal to the last.
 * Until a target is set, no build starts.
 */
#include "Public/RVLocationPopUp.h"

#include "Browser/RVLocationMenuFactory.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TStandardViewSettings.h"
#include "Cloud/RV_TNimbraAccountManager.h"
#include "Nodes/TBootAndHomeDeviceList.h"
#include "Nodes/TMDQueryAliasNode.h"
#include "Nodes/TNimbraNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Public/RVLocationPopUpDelegate.h"
#include "Shared/TUIPolicyManager.h"
#include "Shared/Tavin/RV_TScreen.h"
#include "Shared/Tavin/TViewUtils.h"

#include <algorithm>

// Every operation is optional.
QO_DEFINE_PROTOCOL(RVLocationPopUpDelegate, {})

QO_DEFINE_CLASS(RVLocationPopUp, RV_TPopUpButton)
QO_ADOPTS(QOMenuDelegate)
QO_ADOPTS(RVLocationMenuItemTargetProtocol)
QO_METHOD(menuNeedsUpdate, "menuNeedsUpdate:")
QO_METHOD(retargetFromMenuItem, "retargetFromMenuItem:")
QO_METHOD(retargetFromCloudMenuItem, "retargetFromCloudMenuItem:")
QO_METHOD(otherLocation, "otherLocation:")
QO_METHOD(toggleSidebar, "toggleSidebar:")
QO_END_CLASS

namespace {

// The masks combine single modifier bits: 0x120000 is the command bit 0x100000 plus the shift bit
// 0x20000, and 0x180000 is the command bit plus the option bit 0x80000.
constexpr QOEventModifierFlags kLocationPopUpCommand = 0x100000;
constexpr QOEventModifierFlags kLocationPopUpCommandShift = 0x120000;
constexpr QOEventModifierFlags kLocationPopUpCommandOption = 0x180000;
constexpr NodeNotificationOptions kLocationPopUpObserverOptions = 3;

} // namespace

RVLocationPopUp::RVLocationPopUp() = default;

RVLocationPopUp::~RVLocationPopUp() {
    // The login observer stops first, so that no account change can retarget a pop-up that is
    // already being taken apart.
    _NimbraLoginChangeObserver.StopObserving();
    if (_nodeObserversInitialized) finalizeObservers();
    // Must come before the menu is emptied: from here on every bail-out check in the factory
    // answers yes, so a build still running cannot fill the menu again.
    if (_menuFactory) _menuFactory->aboutToTearDown();
    if (QOMenu* menu = this->menu()) {
        // The menu's delegate is this object, so the link is cut before the items go and before
        // the object does.
        menu->setDelegate(nullptr);
        menu->removeAllItems();
    }
    RVRovanViewGutsController::finalizeCounted();
}

RVLocationPopUp* RVLocationPopUp::initWithFrame(QORect frame) {
    if (!RV_TPopUpButton::initWithFrame(frame)) return nullptr;
    _commonLocationPopUpInit();
    return this;
}

RVLocationPopUp* RVLocationPopUp::initWithCoder(QOCoder* coder) {
    if (!RV_TPopUpButton::initWithCoder(coder)) return nullptr;
    _commonLocationPopUpInit();
    return this;
}

// Shared by both initializers. The factory is made last, and buildMenuAsync returns early without
// it, so nothing in here can start a build from half-set fields.
void RVLocationPopUp::_commonLocationPopUpInit() {
    RVRovanViewGutsController::initializeCounted();
    if (QOMenu* menu = this->menu()) menu->setDelegate(this);
    _shouldIncludeAncestors = true;
    _shouldShowDevices = false;
    _shouldShowFavorites = false;
    _shouldShowCloud = true;
    _shouldAllowTargetingCloud = true;
    _shouldShowKeyEquivalents = true;
    // The closure holds the pop-up weakly: the observer it belongs to is a member of the pop-up,
    // and a strong reference would keep the pop-up alive through its own member.
    TQOWeakPtr<RVLocationPopUp> weakSelf(this);
    _NimbraLoginChangeObserver.StartObservingPriv(
        TNotificationCenterObserver::CreateObserverGlue(rstd::unique_function<void()>([weakSelf] {
            if (RVLocationPopUp* popUp = weakSelf.Lock()) popUp->ubiquityIdentityChanged();
        })),
        TString("kNimbraLoginChangeNotification"), nullptr);
    if (!_nodeObserversInitialized) {
        initializeObservers();
        _nodeObserversInitialized = true;
    }
    // A first value only, as the view may not be in a window yet; checkDarkBackground replaces it
    // with the window's own scale factor.
    _scaleFactor = RV_TScreen::primaryScreenGXScaleFactor();
    _darkBackground = ViewUsesDarkBackground(this);
    // The new object's reference is adopted, not added to. The factory holds its button weakly, so
    // the two do not keep each other alive.
    _menuFactory = AdoptQORef((new RVLocationMenuFactory)->initWithPopUpButton(this));
}

void RVLocationPopUp::awakeFromNib() {
    RV_TPopUpButton::awakeFromNib();
    // A delegate already set in code wins over the nib's outlet. The outlet goes through
    // setDelegate so that a move panel's containers are made for it too.
    if (!_weakDelegate.Lock())
        if (QOObject* outlet = _delegate.Lock()) setDelegate(outlet);
}

// Registers a shared observer, not this pop-up, on the two sidebar containers, so a change in them
// does not call back into this class. A nil container is skipped.
void RVLocationPopUp::initializeObservers() {
    const std::shared_ptr<TNullObserver>& observer = TNullObserver::NullObserver();
    if (TRENode favorites = TRENodeFactory::SidebarFavoritesContainer())
        observer->StartObservingNode(favorites, kLocationPopUpObserverOptions);
    if (TRENode volumes = TRENodeFactory::SidebarVolumesContainer())
        observer->StartObservingNode(volumes, kLocationPopUpObserverOptions);
}

// Asks the node factory for the containers again, as they are not kept here, and passes the same
// observer and options as initializeObservers.
void RVLocationPopUp::finalizeObservers() {
    const std::shared_ptr<TNullObserver>& observer = TNullObserver::NullObserver();
    if (TRENode favorites = TRENodeFactory::SidebarFavoritesContainer())
        observer->StopObservingNode(favorites, kLocationPopUpObserverOptions);
    if (TRENode volumes = TRENodeFactory::SidebarVolumesContainer())
        observer->StopObservingNode(volumes, kLocationPopUpObserverOptions);
}

// -- Target

void RVLocationPopUp::setTargetNode(const TRENode& node) {
    // A nil node beeps and leaves the old target in place, so once a target is set it never
    // becomes nil again; buildMenuAsync relies on this.
    if (!node) {
        QOApp->beep();
        return;
    }
    if (node == _targetNode) return;
    // Stored before the delegate is told, so that directoryURL() already gives the new folder
    // inside the callback. The build comes last and reads _targetNode again, so if the delegate
    // picks yet another folder in the callback, this build describes that one and not the node
    // passed in.
    _targetNode = node;
    didChangeTarget(node);
    buildMenuAsync();
}

void RVLocationPopUp::didChangeTarget(const TRENode& node) {
    if (RVLocationPopUpDelegate* d = delegateAnswering("rovanLocationPopUp:didChangeToDirectoryURL:")) {
        TQORef<QOURL> url = node.URL();
        d->rovanLocationPopUp_didChangeToDirectoryURL(this, url.get());
    }
}

TQORef<QOURL> RVLocationPopUp::directoryURL() const {
    return _targetNode.URL();
}

void RVLocationPopUp::setDirectoryURL(QOURL* url) {
    // A nil URL becomes a nil node, which setTargetNode answers with a beep.
    setTargetNode(url ? TRENode(url) : TRENode());
}

// -- Delegate

RVLocationPopUpDelegate* RVLocationPopUp::delegateAnswering(const char* selector) const {
    // The guard for every optional operation: the result is nil when there is no delegate or it
    // does not answer this one selector. A non-nil result vouches for that selector alone, so ask
    // again before calling a different operation.
    QOObject* d = delegate();
    if (!d || !d->respondsToSelector(QOSel(selector))) return nullptr;
    return qo_protocol_cast<RVLocationPopUpDelegate>(d);
}

void RVLocationPopUp::setDelegate(QOObject* delegate) {
    if (delegate == this->delegate()) return;
    // Stored before inMovePanel() is asked, because that question goes to the new delegate.
    _weakDelegate = delegate;
    if (inMovePanel()) {
        // A move panel lists the sidebar's containers: have the node factory make them now.
        (void)TRENodeFactory::SidebarVolumesContainer();
        (void)TRENodeFactory::SidebarFavoritesContainer();
    }
    buildMenuAsync();
}

QOArray* RVLocationPopUp::recentPlaces() {
    RVLocationPopUpDelegate* d = delegateAnswering("rovanLocationPopUpRequestRecentPlaces:");
    return d ? d->rovanLocationPopUpRequestRecentPlaces(this) : nullptr;
}

bool RVLocationPopUp::inMovePanel() {
    RVLocationPopUpDelegate* d = delegateAnswering("rovanLocationPopUpMenuOptions:");
    // Only the lowest bit of the options marks a move panel: options of 3 give true, options of 2
    // give false.
    return d && (d->rovanLocationPopUpMenuOptions(this) & 1) != 0;
}

bool RVLocationPopUp::wantsShowHideSidebarSection() {
    // An explicit answer wins, even a no from a delegate that can also report its sidebar. Without
    // one, merely being able to report the sidebar's state is enough to want the section.
    if (RVLocationPopUpDelegate* d = delegateAnswering("rovanLocationPopUpWantsSidebarMenuItem:"))
        return d->rovanLocationPopUpWantsSidebarMenuItem(this);
    return delegateAnswering("rovanLocationPopUpSidebarIsShowing:") != nullptr;
}

bool RVLocationPopUp::sidebarIsHidden() {
    // True only when the section is wanted and the delegate can report its sidebar and says it is
    // not showing. A delegate that cannot report it counts as having a visible sidebar.
    if (!wantsShowHideSidebarSection()) return false;
    RVLocationPopUpDelegate* d = delegateAnswering("rovanLocationPopUpSidebarIsShowing:");
    return d && !d->rovanLocationPopUpSidebarIsShowing(this);
}

bool RVLocationPopUp::isSavePanel() {
    return IsSavePanel(window());
}

void RVLocationPopUp::adjustLocationPopUpConfiguration() {
    if (RVLocationPopUpDelegate* d = delegateAnswering("rovanLocationPopUpWillDisplay:"))
        d->rovanLocationPopUpWillDisplay(this);
}

// -- Cloud containers

void RVLocationPopUp::setUbiquityContainerURLs(QOArray* urls) {
    setUbiquityContainerURLs_andToken(urls, nullptr);
}

void RVLocationPopUp::setUbiquityContainerURLs_andToken(QOArray* urls, const uint32_t* auditToken) {
    QOArray* stored = _ubiquityContainerURLs.get();
    if (stored == urls || (stored && urls && stored->isEqualToArray(urls))) return;
    // Copied so that a caller who later changes a mutable array does not change the stored one;
    // the copy's reference is adopted.
    _ubiquityContainerURLs = urls ? AdoptQORef(static_cast<QOArray*>(urls->copy())) : TQORef<QOArray>();
    // The caller must supply eight 32-bit words, 32 bytes in all. They are copied because the
    // pointer is not kept. Without a token the node factory gets null, not the words of an earlier
    // call.
    if (auditToken) std::copy(auditToken, auditToken + 8, _audit_token);
    TRENodeFactory::SetUbiquityContainerURLs(
        _ubiquityContainerURLs.get(), auditToken ? reinterpret_cast<const uint8_t*>(_audit_token) : nullptr);
}

void RVLocationPopUp::setAlternateNimbraContainer_name(QOObject* node, QOString* name) {
    (void)name; // the container's own name is shown
    // Nil, or an object that is not an RVNode, clears the alternate, and NimbraContainerToUse
    // falls back to the app's own cloud documents. No build starts here; the next one picks up the
    // change.
    auto* object = qo_cast<RVNode>(node);
    _alternateNimbraContainer = object ? TRENode(object) : TRENode();
}

QOObject* RVLocationPopUp::getAlternateNimbraContainer() const {
    return _alternateNimbraContainer.GetRVNode();
}

TRENode RVLocationPopUp::NimbraContainerToUse() const {
    if (_alternateNimbraContainer) return _alternateNimbraContainer;
    return TRENodeFactory::AppSpecificCloudDocuments();
}

TRENode RVLocationPopUp::getRequiredNimbraContainer() const {
    // Nil when the cloud is not shown. A build does not use this: it passes the container in any
    // case and carries the flag beside it.
    return _shouldShowCloud ? NimbraContainerToUse() : TRENode();
}

void RVLocationPopUp::setShouldShowCloud(bool show) {
    if (show == _shouldShowCloud) return;
    // Stored before retargeting, since the build that setTargetNode starts reads the flag. When
    // the cloud is hidden, a target inside it is given up for the fallback folder.
    _shouldShowCloud = show;
    if (!show && RVStandardViewSettingsSeams::NodeIsInOriginalNimbra(_targetNode))
        setTargetNode(RVRovanViewGutsController::fallbackTargetNode());
}

void RVLocationPopUp::ubiquityIdentityChanged() {
    if (RV_TNimbraAccountManager::userIsSynchingDocuments()) {
        // While documents are being synced, only a target that is the live cloud node itself is
        // given up; folders below it stay.
        if (TNimbraNode::IsLiveNimbraNode(_targetNode))
            setTargetNode(RVRovanViewGutsController::fallbackTargetNode());
        return;
    }
    // Cleared before retargeting, so that the build which follows asks for the container after the
    // reset. In this case a target anywhere in the cloud is given up.
    TRENodeFactory::SetAppSpecificCloudDocuments(TRENode());
    if (RVStandardViewSettingsSeams::NodeIsInOriginalNimbra(_targetNode))
        setTargetNode(RVRovanViewGutsController::fallbackTargetNode());
}

// -- Building

void RVLocationPopUp::menuNeedsUpdate(QOMenu* menu) {
    (void)menu;
    // Does not hold up the opening menu: the current items stay until the build's result replaces
    // them, and if nothing has changed the factory drops the request.
    buildMenuAsync();
}

void RVLocationPopUp::buildMenuAsync() {
    if (!_targetNode || !_menuFactory) return;
    // Runs before anything is copied, because the delegate may change this pop-up's settings or
    // target during the call. The target check above still holds afterwards, as setTargetNode
    // refuses nil.
    adjustLocationPopUpConfiguration();
    RVBuildMenuData data;
    data.fTargetNode = _targetNode;
    data.fNimbraContainer = NimbraContainerToUse();
    // A copy: the build reads it on the queue while the delegate may change its own array.
    if (QOArray* places = recentPlaces()) data.fRecentPlacesURLs = AdoptQORef(static_cast<QOArray*>(places->copy()));
    // The items send their actions back to this object through the protocol. The pointer is weak,
    // so a build on the queue does not keep the pop-up alive.
    data.fWeakMenuItemTarget = static_cast<RVLocationMenuItemTargetProtocol*>(this);
    data.fScaleFactor = _scaleFactor;
    data.fIsDarkBackground = _darkBackground;
    data.fIsSavePanel = isSavePanel();
    data.fInMovePanel = inMovePanel();
    data.fIncludeAncestors = _shouldIncludeAncestors;
    data.fShowKeyEquivalents = _shouldShowKeyEquivalents;
    data.fShowNimbra = _shouldShowCloud;
    data.fShowFavorites = _shouldShowFavorites;
    data.fShowDevices = _shouldShowDevices;
    data.fSidebarIsHidden = sidebarIsHidden();
    data.fWantsShowHideSidebarSection = wantsShowHideSidebarSection();
    // Only asks whether the delegate answers; the operation itself is called from otherLocation
    // when the item is chosen.
    data.fShowOtherSection = delegateAnswering("rovanLocationPopUpOtherLocation:") != nullptr;
    _menuFactory->buildMenu(data);
}

// -- Menu item actions

void RVLocationPopUp::retargetFromMenuItem(QOObject* sender) {
    const TRENode node = NodeFromMenuItem(qo_cast<QOMenuItem>(sender));
    // A canned search is accepted even when it cannot be browsed. The target becomes the node to
    // open for the item, which need not be the item's own node.
    if (node && (node.CanBrowse(true) || TMDQueryAliasNode::IsCannedSearch(node))) {
        setTargetNode(node.GetNodeToOpen(true));
        return;
    }
    // Nothing was opened, so the selection goes back to the first real item instead of resting on
    // the refused one.
    SelectTopMenuItem(this);
}

void RVLocationPopUp::retargetFromCloudMenuItem(QOObject* sender) {
    const TRENode node = NodeFromMenuItem(qo_cast<QOMenuItem>(sender));
    // Stricter than retargetFromMenuItem: there is no exception for canned searches, and the
    // item's own node becomes the target.
    if (node && node.CanBrowse(true)) {
        setTargetNode(node);
        return;
    }
    SelectTopMenuItem(this);
}

void RVLocationPopUp::otherLocation(QOObject* sender) {
    (void)sender;
    if (RVLocationPopUpDelegate* d = delegateAnswering("rovanLocationPopUpOtherLocation:"))
        d->rovanLocationPopUpOtherLocation(this);
}

void RVLocationPopUp::toggleSidebar(QOObject* sender) {
    // The entry is a command and not a place, so the selection returns to the top item whether or
    // not the delegate takes the command.
    SelectTopMenuItem(this);
    // Sent only to a delegate that answers it: the entry also shows for a delegate that answers
    // nothing but whether its sidebar is showing.
    if (RVLocationPopUpDelegate* d = delegateAnswering("cmdToggleRovanKitSidebar:"))
        d->cmdToggleRovanKitSidebar(sender);
}

// -- Appearance

void RVLocationPopUp::viewDidMoveToWindow() {
    RV_TPopUpButton::viewDidMoveToWindow();
    checkDarkBackground();
}

void RVLocationPopUp::viewDidChangeEffectiveAppearance() {
    RV_TPopUpButton::viewDidChangeEffectiveAppearance();
    checkDarkBackground();
}

void RVLocationPopUp::viewDidChangeBackingProperties() {
    RV_TPopUpButton::viewDidChangeBackingProperties();
    checkDarkBackground();
}

void RVLocationPopUp::checkDarkBackground() {
    QOWindow* window = this->window();
    // Out of a window there is no scale factor to read, so the last values stay until the view
    // enters one.
    if (!window) return;
    const bool dark = ViewUsesDarkBackground(this);
    const double scale = window->backingScaleFactor();
    // The view hooks can fire with nothing relevant changed. A move from a window of scale 1 to
    // one of scale 2 passes this test and rebuilds; a move between two alike windows does not.
    if (dark == _darkBackground && scale == _scaleFactor) return;
    _darkBackground = dark;
    _scaleFactor = scale;
    buildMenuAsync();
}

// -- Keys

bool RVLocationPopUp::performKeyEquivalent(QOEvent* event) {
    // True means the event is used up, false leaves it for others. A disabled or hidden pop-up
    // claims no keys.
    if (!event || !isEnabled() || isHiddenOrHasHiddenAncestor()) return false;
    auto matches = [event](const char16_t* key, QOEventModifierFlags mask) {
        QOString* text = QOString::stringWithCharacters(key, std::char_traits<char16_t>::length(key));
        return event->_matchesKeyEquivalent_modifierMask(text, mask);
    };
    // A command-bound row: handled even when the managed policy forbids the command.
    auto go = [this](const char* command, const TRENode& node) {
        // A nil node also counts as handled: setTargetNode beeps and the target stays.
        if (TUIPolicyManager::IsCommandAllowed(QOSel(command))) setTargetNode(node);
        return true;
    };
    auto goToCloud = [this](const TRENode& node) {
        // Unlike the command rows, a refusal here returns false and lets the event travel on.
        // Either flag is enough: with the cloud hidden but targeting allowed the key still works,
        // and only with both off is it refused.
        if (!node || (!_shouldShowCloud && !_shouldAllowTargetingCloud)) return false;
        setTargetNode(node);
        return true;
    };
    if (matches(u"H", kLocationPopUpCommandShift)) return go("cmdGoHome:", TRENodeFactory::Home());
    // Desktop takes three forms: command-shift with D, and command alone with the letter in either
    // case.
    if (matches(u"D", kLocationPopUpCommandShift) || matches(u"D", kLocationPopUpCommand) ||
        matches(u"d", kLocationPopUpCommand))
        return go("cmdGoToDesktop:", TRENodeFactory::DesktopFolderNode());
    if (matches(u"I", kLocationPopUpCommandShift)) return goToCloud(TNimbraNode::LiveNimbraNode());
    if (matches(u"i", kLocationPopUpCommandOption)) {
        // Gives the delegate the chance to set the alternate container or the cloud flags before
        // they are read on the next line.
        adjustLocationPopUpConfiguration();
        return goToCloud(NimbraContainerToUse());
    }
    if (matches(u"A", kLocationPopUpCommandShift))
        return go("cmdGoToApplications:", TRENodeFactory::VirtualApplications());
    if (matches(u"U", kLocationPopUpCommandShift))
        return go("cmdGoToUtilities:", TRENodeFactory::VirtualUtilities());
    if (matches(u"C", kLocationPopUpCommandShift)) return go("cmdGoToComputer:", TRENodeFactory::Computer());
    if (matches(u"l", kLocationPopUpCommandOption))
        return go("cmdGoToDownloads:", TRENodeFactory::Downloads());
    if (matches(u"O", kLocationPopUpCommandShift))
        return go("cmdGoToDocuments:", TRENodeFactory::Documents());
    if (matches(u"K", kLocationPopUpCommandShift))
        return go("cmdGoToNetwork:", TRENodeFactory::SharedNetwork());
    return false;
}
