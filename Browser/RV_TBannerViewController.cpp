/*
 * Fills a banner view with a text, a button title and a style chosen by one type number, and
 * carries out what the button stands for in that type. Values travel one way: updateBannerState
 * works them out, the setters announce each change under its key, and the view bound in
 * configureView shows them. For the types that follow a node, setRepresentedObject puts it in
 * _observedNode, and both the texts and the button's actions read it from there, not from the
 * represented object. The destructor and aboutToTearDown both end the observation and unbind the
 * view.
 */
#include "Browser/RV_TBannerViewController.h"

#include "Cloud/NimbraSharing.h"
#include "Cloud/RV_TNimbraAccountManager.h"
#include "Cloud/StorlinkDomainPredicates.h"
#include "Operations/UAlerts.h"
#include "Platform/FileProvider/SLProviderDomain.h"
#include "Platform/FileProvider/SLUIManager.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QOError.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QONavBannerView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Platform/Workspace/QOWorkspace.h"
#include "Shared/DebugPrint.h"
#include "Shared/MakeShared.h"
#include "Shared/TRunSoon.h"
#include "Shared/TSysPrefsLaunch.h"
#include "Shared/Tavin/TConstraintUtils.h"

#include <mutex>

// The three property keys are the names under which the setters below announce their changes, and
// "buttonPressed:" is the message the banner's button sends. A spelling that differs between this
// table and its users breaks the link at run time, not at compile time.
QO_DEFINE_CLASS(RV_TBannerViewController, RV_TViewController)
QO_ADOPTS(TMarkTornDown)
QO_ADOPTS(Tavin::TCoalescingNodeObserverProtocol)
QO_ADOPTS(SLUIActionViewControllerDelegate)
QO_PROPERTY("text", text, setText)
QO_PROPERTY("buttonTitle", buttonTitle, setButtonTitle)
QO_PROPERTY("buttonEnabled", isButtonEnabled, setButtonEnabled)
QO_METHOD(isTornDown, "isTornDown")
QO_METHOD(setTornDown, "setTornDown:")
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_METHOD(buttonPressed, "buttonPressed:")
QO_METHOD(coalescingNodeObserver_nodesDeleted_fromObservedNode,
          "coalescingNodeObserver:nodesDeleted:fromObservedNode:")
QO_METHOD(actionControllerDidFinishAction_error, "actionControllerDidFinishAction:error:")
QO_END_CLASS

namespace {

// The result is borrowed from the TString and not retained, so the TString has to outlive its use.
// Callers either pass it on within one expression or keep the TString in a local; setText and
// setButtonTitle take copies of their own.
QOString* AsQOString(const TString& text) {
    return const_cast<QOString*>(text.StringRef());
}

// Start and stop pass the same options, so that what is stopped is exactly what was started.
constexpr NodeNotificationOptions kObservationOptions = 3;
// The style of the shared-folder banners and of every other one (QONavBannerView).
constexpr long kSharedFolderBannerStyle = 6;
constexpr long kPlainBannerStyle = 0;
// The style mask of the sign-in window: titled and resizable.
constexpr QOWindowStyleMask kAuthenticationWindowStyle = QOWindowStyleMaskTitled | QOWindowStyleMaskResizable;
// Used for both sides as soon as either side of the preferred size is zero.
constexpr double kDefaultAuthenticationSide = 500;

// Asked once, in initWithBannerType. A later setType fills in new texts but loads no other nib, so
// a controller that needs the learn-more button has to be created with type 10.
const char* NibNameForType(RVBannerType type) {
    return type == 10 ? "NimbraQuotaBanner" : "BannerView";
}

// The localized text of the key (the key itself when the table has no entry).
TString Localized(const char* key) {
    TAutoRef<KFStringRef> text(
        TString::CopyLocalizedString(QOString::stringWithUTF8String(key), LocalizationTable{}));
    return text.get() ? TString(text.get()) : TString(key);
}

// The localized format of the key with the one argument put in (the argument is text, never a
// format of its own).
TString LocalizedWithArgument(const char* key, const TString& argument) {
    return TString::WithFormat(Localized(key), argument, TString(), TString(), TString(), TString());
}

// The banner view with the controller's properties bound and its button sending to it.
QONavBannerView* MakeBannerView(QOObject* owner) {
    TAutoRef<QONavBannerView*> view(
        static_cast<QONavBannerView*>((new QONavBannerView)->initWithFrame(QORect{{0, 0}, {400, 32}})));
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    view->setDividerPosition(1);
    // The owner gets the view here because these builders stand in for a nib's outlets. An owner
    // that is no view controller is passed over and only receives the view in the returned array.
    if (auto* controller = qo_cast<QOViewController>(owner)) controller->setView(view.get());
    // The local reference ends with this function. The extra retain, balanced by the autorelease,
    // keeps the view alive for a caller whose owner did not take it.
    return static_cast<QONavBannerView*>(view.get()->retain()->autorelease());
}

QOArray* BuildBannerViewNib(QOObject* owner, QOBundle*) {
    return QOArray::arrayWithObjects({MakeBannerView(owner)});
}

QOArray* BuildQuotaBannerNib(QOObject* owner, QOBundle*) {
    QONavBannerView* view = MakeBannerView(owner);
    QOButton* learnMore = view->addLearnMoreButtonWithTitle(AsQOString(Localized("NE85.5")));
    // The controller has to know this button: buttonPressed tells the two buttons of the quota
    // banner apart by comparing the sender with it.
    if (auto* controller = qo_cast<RV_TBannerViewController>(owner))
        controller->setLearnMoreButton(learnMore);
    return QOArray::arrayWithObjects({view});
}

void RegisterNibs() {
    static std::once_flag sOnce;
    // Every initWithBannerType comes through here, and the flag keeps the builders from being
    // registered more than once.
    std::call_once(sOnce, [] {
        QONibBuilderRegistry::Register("BannerView", &BuildBannerViewNib);
        QONibBuilderRegistry::Register("NimbraQuotaBanner", &BuildQuotaBannerNib);
    });
}

// Shows the error as a modal alert (main thread).
void ShowErrorAlert(QOError* error) {
    // Without an error both texts are empty; an error without a failure reason leaves only the
    // second one empty.
    const QOString* reason = error ? error->localizedFailureReason() : nullptr;
    TUserMessage(error ? TString(error->localizedDescription()) : TString(),
                 reason ? TString(reason) : TString())
        .Display();
}

} // namespace

const char* RV_TBannerViewController::LearnMoreArticleAddress() {
    return "https://help.meridane.com/rovankit/cloud-storage-full";
}

RV_TBannerViewController* RV_TBannerViewController::initWithBannerType(RVBannerType type) {
    // The builders must be known before the nib is asked for by name.
    RegisterNibs();
    if (!initWithNibName(QOString::stringWithUTF8String(NibNameForType(type)))) return nullptr;
    // The strings are set before setType because type 0 equals the initial _type: setType then
    // returns at once, nothing is filled in, and text() and buttonTitle() would otherwise give
    // null.
    _text = QOString::emptyString();
    _buttonTitle = QOString::emptyString();
    setType(type);
    return this;
}

// The observer bridge goes last, since stopObservingTargetNode needs it to end the observation.
// The view is fetched without loading it, as there is nothing to unbind in a view that was never
// made.
RV_TBannerViewController::~RV_TBannerViewController() {
    stopObservingTargetNode();
    if (auto* banner = qo_cast<QONavBannerView>(viewNoLoad())) banner->bindToController(nullptr);
    _nodeObserver.reset();
}

void RV_TBannerViewController::aboutToTearDown() {
    // MarkTornDown answers true when the controller was already torn down, so a second call
    // changes nothing.
    if (MarkTornDown(this)) return;
    stopObservingTargetNode();
    if (auto* banner = qo_cast<QONavBannerView>(viewNoLoad())) banner->bindToController(nullptr);
}

void RV_TBannerViewController::setType(RVBannerType type) {
    if (type == _type) return;
    _type = type;
    updateBannerState();
}

void RV_TBannerViewController::setText(QOString* text) {
    QOChangeValueForKey(this, QOSTR("text"), [&] {
        // The copy keeps the banner's text fixed if the caller later changes its string, and null
        // becomes the empty string, so text() has no null to hand to the bound view. The
        // assignment runs inside the change notice so that observers of the key learn of it.
        _text = text ? static_cast<QOString*>(text->copy()->autorelease()) : QOString::emptyString();
    });
}

void RV_TBannerViewController::setButtonTitle(QOString* title) {
    QOChangeValueForKey(this, QOSTR("buttonTitle"), [&] {
        _buttonTitle = title ? static_cast<QOString*>(title->copy()->autorelease()) : QOString::emptyString();
    });
}

void RV_TBannerViewController::setButtonEnabled(bool enabled) {
    QOChangeValueForKey(this, QOSTR("buttonEnabled"), [&] { _buttonEnabled = enabled; });
}

void RV_TBannerViewController::configureView() {
    RV_TViewController::configureView();
    // The bridge is created before the view is bound. startObservingTargetNode can register a node
    // only once the bridge exists.
    _nodeObserver = MakeShared<TCoalescingNodeObserverTavinBridge>(
        static_cast<Tavin::TCoalescingNodeObserverProtocol*>(this));
    if (auto* banner = qo_cast<QONavBannerView>(viewNoLoad())) banner->bindToController(this);
}

TRENode RV_TBannerViewController::representedNode() const {
    return TRENode(qo_cast<RVNode>(representedObject()));
}

void RV_TBannerViewController::setRepresentedObject(QOObject* object) {
    const bool changed = object != representedObject();
    // The old observation ends before the base class stores the new object, and the new one begins
    // after it, because startObservingTargetNode reads the node back through representedNode().
    if (changed) stopObservingTargetNode();
    RV_TViewController::setRepresentedObject(object);
    switch (_type) {
    case 4:
    case 5:
    case 11:
    case 12:
    case 13:
    case 14:
        if (changed) startObservingTargetNode();
        // This runs for an unchanged object too, so setting the same object again refreshes texts
        // that depend on the node's present state, such as its name or share owner.
        updateBannerState();
        break;
    default:
        break;
    }
}

void RV_TBannerViewController::startObservingTargetNode() {
    const TRENode node = representedNode();
    // Observing the same node again would register it twice, so that case ends here; any other
    // node first releases the previous one.
    if (node == _observedNode) return;
    stopObservingTargetNode();
    // The node is stored even when it is nil or no bridge exists, since updateBannerState and the
    // button's actions work from _observedNode.
    _observedNode = node;
    if (_nodeObserver && _observedNode) _nodeObserver->StartObservingNode(_observedNode, kObservationOptions);
}

void RV_TBannerViewController::stopObservingTargetNode() {
    if (!_observedNode) return;
    if (_nodeObserver) _nodeObserver->StopObservingNode(_observedNode, kObservationOptions);
    _observedNode = TRENode();
}

void RV_TBannerViewController::coalescingNodeObserver_nodesDeleted_fromObservedNode(
    TCoalescingNodeObserver*, const TRENodeVector* deleted, const TRENode*) {
    if (!deleted || !_observedNode) return;
    for (const TRENode& node : *deleted)
        if (node == _observedNode) {
            // With the node forgotten, stopObservingTargetNode has nothing left to do, and an
            // action such as restartStorlinkObservers finds a nil node and does nothing. The text
            // on screen stays, as the banner is not filled again here.
            _observedNode = TRENode();
            return;
        }
}

// Each type starts from empty texts and the plain style, so whatever a case leaves out is cleared
// rather than carried over from the previous type. Type 3, for instance, sets no title, and a
// title left by type 9 disappears.
void RV_TBannerViewController::updateBannerState() {
    TString text, title;
    long style = kPlainBannerStyle;
    switch (_type) {
    case 3:
        text = Localized("N170");
        style = kSharedFolderBannerStyle;
        break;
    case 4:
    case 5: {
        const bool both = _type == 5;
        text = Localized(both ? "N170.2" : "N170.1");
        // The general text is set first and replaced only when an owner's name is found. Type 4
        // thus shows N170.1 without a name and N170.3 with one, type 5 N170.2 and N170.4.
        if (_observedNode)
            if (std::optional<TString> owner = NodeShareOwnerPersonString(_observedNode, 1))
                text = LocalizedWithArgument(both ? "N170.4" : "N170.3", *owner);
        style = kSharedFolderBannerStyle;
        break;
    }
    case 9:
        text = Localized("NE85.3");
        title = Localized("NE85.4");
        break;
    case 10:
        text = Localized("NE85.7");
        title = Localized(RV_TNimbraAccountManager::isMaxTier() ? "NE85.8" : "NE85.6");
        break;
    case 11: {
        const TRENode root = StorlinkRoot(_observedNode);
        // The domain root's name is preferred; the observed node's own name serves when no root is
        // found.
        text = LocalizedWithArgument("NE99", root ? root.Name() : _observedNode.Name());
        title = Localized("NE100");
        break;
    }
    case 12:
        if (_observedNode) {
            const TQORef<SLProviderDomain> domain = StorlinkDomain(_observedNode);
            // Only the provider can supply this text, so without a domain or without a text of its
            // own the banner stays blank.
            if (const QOString* own = domain ? domain->localizedDisconnectionBannerText() : nullptr)
                text = TString(own);
        }
        break;
    case 13:
        text = LocalizedWithArgument(_observedNode.UbiquityDataNotPresent() ? "NE103.1" : "NE103",
                                     _observedNode.Name());
        title = Localized("NE104");
        break;
    case 14:
        text = LocalizedWithArgument("NE105", _observedNode.Name());
        title = Localized("NE106");
        break;
    default:
        break;
    }
    // Unlike the teardown paths this uses view() and not viewNoLoad(), so that the style and the
    // properties set below have a view to reach.
    if (auto* banner = qo_cast<QONavBannerView>(view())) banner->setBannerType(style);
    setButtonTitle(AsQOString(title));
    setButtonEnabled(true);
    setText(AsQOString(text));
}

void RV_TBannerViewController::buttonPressed(QOObject* sender) {
    switch (_type) {
    case 9:
        upgradeToNimbraDrive(true);
        break;
    case 10:
        // Any sender but the learn-more button counts as the main button, a null sender included.
        // The main button asks for the purchase page unless the account is on the highest tier,
        // where upgradeToNimbraDrive gets false.
        if (sender && sender == _learnMoreButton.get()) {
            QOWorkspace::sharedWorkspace()->openURL(
                QOURL::URLWithString(QOString::stringWithUTF8String(LearnMoreArticleAddress())));
        } else {
            upgradeToNimbraDrive(!RV_TNimbraAccountManager::isMaxTier());
        }
        break;
    case 11: {
        // With Option held the click opens the extension settings and leaves the domain as it is.
        if (QOEvent::modifierFlags(QOClassMsg{}) & QOEventModifierFlagOption) {
            TSysPrefsLaunch::OpenRovanExtensionPrefPane();
            break;
        }
        const TQORef<SLProviderDomain> domain = StorlinkDomain(_observedNode);
        if (!domain) {
            QOApp->beep();
            break;
        }
        // The completion captures nothing of the controller, so it does not matter whether the
        // banner still exists when the answer comes. Success needs no action here.
        domain->setEnabled_completionHandler(true, [](QOError* error) {
            if (!error) return;
            // The reference keeps the error alive from this callback until the posted alert has
            // read it.
            TQORef<QOError> held(error);
            TRunSoon::Post([held]() { ShowErrorAlert(held.get()); });
        });
        break;
    }
    case 13:
        presentAuthenticationUI();
        break;
    case 14:
        restartStorlinkObservers();
        break;
    default:
        break;
    }
}

void RV_TBannerViewController::upgradeToNimbraDrive(bool purchase) {
    TSysPrefsLaunch::OpenNimbraUpSalePane(purchase);
}

void RV_TBannerViewController::restartStorlinkObservers() {
    TRENode node = _observedNode;
    // Climbs from the observed node to the nearest domain root. If the parents run out first, node
    // is nil and nothing is restarted.
    while (node && !IsStorlinkDomainRoot(node))
        node = node.GetFileParent();
    if (node) NodeRestartObserving(node.GetNodeRef(), kNodeRestartProviderObservation);
}

void RV_TBannerViewController::presentAuthenticationUI() {
    SLUIProviderInterface* manager = SLUIManager();
    const TQORef<SLProviderDomain> domain = StorlinkDomain(_observedNode);
    SLUIAction* action = manager ? manager->authenticationActionForProviderDomain(domain.get()) : nullptr;
    if (!action) return;
    // The sign-in screen is looked up by error, so one is made here for the purpose; the action
    // found above only contributes its provider identifier.
    QOError* error = QOError::errorWithDomain_code_userInfo(StorlinkErrorDomain, -1000, nullptr);
    SLUIActionViewController* controller =
        manager->actionControllerForError_extensionIdentifier_providerDomainIdentifier(
            error, action->uiActionProviderIdentifier(), domain ? domain->identifier() : nullptr);
    if (!controller) return;
    // The delegate is set before the view is loaded, so that the end of the sign-in, which closes
    // the sheet, is reported here.
    controller->setDelegate(this);
    QOSize size = controller->preferredContentSize();
    if (size.width == 0 || size.height == 0)
        size = QOSize{kDefaultAuthenticationSide, kDefaultAuthenticationSide};
    TAutoRef<QOWindow*> window(
        (new QOWindow)
            ->initWithContentRect_styleMask_backing_defer(QORect{{0, 0}, size}, kAuthenticationWindowStyle,
                                                          QOBackingStoreBuffered, false));
    QOView* content = window->contentView();
    QOView* remote = controller->view();
    remote->setFrame(content->bounds());
    remote->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->addSubview(remote);
    ResizeWithSuperview(remote, TString("Authentication View"), 15);
    // The parent window is noted now but held weakly: if it has gone by the time the provider's
    // view is loaded, no sheet is begun. The new window is held strongly by the handler, as no
    // field of this controller keeps it.
    TQOWeakPtr<QOWindow> weakParent(view()->window());
    TQORef<QOWindow> sheet(window.get());
    // The sheet appears only after the remote view has loaded, so the user does not face an empty
    // window in the meantime.
    controller->setDidLoadRemoteViewControllerCompletionHandler([weakParent, sheet]() {
        if (QOWindow* parent = weakParent.Lock()) parent->beginSheet_completionHandler(sheet.get(), nullptr);
    });
}

void RV_TBannerViewController::actionControllerDidFinishAction_error(SLUIActionViewController* controller,
                                                                     QOError* error) {
    const std::string described = error ? error->description()->utf8() : std::string("(null)");
    QOLogInfo(__RovanLogGeneral(), "SL authentication UI finished with error: " + described);
    // The sheet is found through the provider's view because the controller keeps no pointer to
    // it. Every step may give null, in which case there is no sheet to end; success and failure
    // both close it.
    QOView* remote = controller ? controller->viewIfLoaded() : nullptr;
    QOWindow* sheet = remote ? remote->window() : nullptr;
    if (QOWindow* parent = sheet ? sheet->sheetParent() : nullptr) parent->endSheet(sheet);
}
