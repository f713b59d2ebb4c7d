/*
 * Turns the browser's target and selection into a row of path cells and keeps that row current. A
 * new selection is reduced to a common parent, the parent is expanded into _commonPath, and the
 * cells are built from that list. Changes to observed nodes come back through a delayed refresh,
 * which forces the same route again. Clicks are mapped back to nodes by cell position, so the
 * order of _commonPath matters beyond display. Teardown has to stop the observers before the node
 * observer bridge is dropped.
 */
#include "Browser/RV_TPathBarController.h"

#include "Browser/RV_TBrowserContainerController.h"
#include "Cloud/CloudLibraryBinding.h"
#include "Cloud/NimbraFolderTypes.h"
#include "Cloud/NimbraLibraryIcons.h"
#include "Cloud/StorlinkDomainPredicates.h"
#include "ItemInfo/StIconFetcherHelper.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QONavBannerView.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOViewController.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Platform/Types/QOTypeRegistry.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/TViewUtils.h"

#include <algorithm>
#include <chrono>
#include <mutex>

QO_DEFINE_CLASS(RV_TPathBarController, RV_TViewController)
QO_METHOD(containerController, "containerController")
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_METHOD(pathControlDoubleClick, "pathControlDoubleClick:")
QO_METHOD(refresh, "refresh")
QO_METHOD(menuWillOpen, "menuWillOpen:")
QO_METHOD(menuDidClose, "menuDidClose:")
QO_METHOD(nodeObserver_nodeChanged_inObservedNode_property,
          "nodeObserver:nodeChanged:inObservedNode:property:")
QO_METHOD(nodeObserver_nodeDeleted_fromObservedNode, "nodeObserver:nodeDeleted:fromObservedNode:")
QO_ADOPTS(TMarkTornDown)
QO_ADOPTS(TPathControlDelegate)
QO_ADOPTS(Tavin::TNodeObserverProtocol)
QO_ADOPTS(QOMenuDelegate)
QO_END_CLASS

namespace {

constexpr NodeNotificationOptions kPathBarObserverOptions = 1;
constexpr NodeKindFlags kSearchKind = 0x10000;
constexpr NodeKindFlags kValidatedKind = 0x40000;
constexpr double kRefreshDelay = 0.2;
// The limit is exclusive: 999 selected nodes are still analysed, while 1000 clear the bar.
constexpr size_t kMaxAnalysedSelection = 1000;
constexpr UDefaults::RegistryID kPathBarRootAtHome = UDefaults::RegistryID(64);

bool IsComputerOrSharedNetwork(const TRENode& node) {
    return node.IsComputerNode() || node.IsSharedNetwork();
}

// The mail application: the desktop's default handler of "mailto" addresses, and the library
// folder of its container ("Containers/<its name>/Data/Library" in the user's Library), found the
// first time they are asked for and kept.
struct MailApplication {
    // Kept apart from url because a lookup that finds no application leaves url null, and that
    // result has to count as an answer too.
    bool resolved = false;
    TQORef<QOURL> url;
    TRENode containerLibrary;
};

MailApplication& TheMailApplication() {
    static MailApplication sMail;
    if (sMail.resolved) return sMail;
    // Set before the lookup so that the early returns below are remembered as well; otherwise a
    // desktop without a mail handler would be asked again on every call.
    sMail.resolved = true;
    QOAutoreleasePool pool;
    QOURL* url = QODefaultApplicationURLForURLScheme(QOSTR("mailto"));
    if (!url) return sMail;
    sMail.url = url;
    QOString* entry = url->lastPathComponent();
    QOString* extension = entry ? entry->pathExtension() : nullptr;
    // Counts the characters to drop, including the dot: "Letters.app" gives 3 + 1 = 4 and leaves
    // "Letters". Without an extension nothing is dropped.
    const size_t cut = extension && extension->length() ? extension->length() + 1 : 0;
    const TRENode library = TRENodeFactory::UserLibrary();
    TQORef<QOURL> libraryURL = library ? library.URL() : TQORef<QOURL>();
    // The URL is already stored here, so an application can be known while containerLibrary stays
    // nil. The length test also ensures that the subtraction below cannot wrap and leaves at least
    // one character.
    if (!entry || entry->length() <= cut || !libraryURL) return sMail;
    QOString* name = QOString::stringWithCharacters(entry->characters(), entry->length() - cut);
    QOURL* folder = libraryURL->URLByAppendingPathComponent(QOSTR("Containers"))
                        ->URLByAppendingPathComponent(name)
                        ->URLByAppendingPathComponent(QOSTR("Data"))
                        ->URLByAppendingPathComponent(QOSTR("Library"));
    sMail.containerLibrary = TRENode(folder);
    return sMail;
}

// The name without its file suffix (the extension and its dot).
TString NameWithoutSuffix(const TString& name) {
    KFStringRef s = name.StringRef();
    if (!s) return name;
    QOString* extension = s->pathExtension();
    // The last test refuses a cut that would leave an empty name. For "Letters.app", 3 + 1 is less
    // than 11, so the first 7 characters are kept.
    if (!extension || !extension->length() || extension->length() + 1 >= s->length()) return name;
    return TString(QOString::stringWithCharacters(s->characters(), s->length() - extension->length() - 1));
}

} // namespace

// Builds the view tree for the "PathBar" nib in code. With an owner of another class the views are
// still created and returned, but nothing is connected to them.
struct RV_TPathBarNib {
    static QOArray* Build(QOObject* owner, QOBundle*) {
        auto* controller = qo_cast<RV_TPathBarController>(owner);
        TAutoRef<QONavBannerView*> bar(static_cast<QONavBannerView*>(
            (new QONavBannerView)
                ->initWithFrame(QOMakeRect(0, 0, 400, RV_TPathBarController::defaultPathBarHeight()))));
        // Turned off so that the height constraint below, rather than the initial frame, fixes the
        // bar's height.
        bar->setTranslatesAutoresizingMaskIntoConstraints(false);
        bar->heightAnchor()
            ->constraintEqualToConstant(RV_TPathBarController::defaultPathBarHeight())
            ->setActive(true);
        TAutoRef<RV_TPathControl*> control(
            static_cast<RV_TPathControl*>((new RV_TPathControl)->initWithFrame(QOMakeRect(0, 0, 400, 27))));
        // The control follows the bar's size. It starts 27 points high in a bar of 28, so one
        // point of the bar stays outside it.
        control->setAutoresizingMask(QOViewWidthSizable | QOViewHeightSizable);
        bar->addSubview(control);
        if (controller) {
            control->setTarget(controller);
            // The selector text must match the one registered for pathControlDoubleClick in the
            // class definition above.
            control->setAction(QOSel("pathControlDoubleClick:"));
            control->setDoubleAction(QOSel("pathControlDoubleClick:"));
            control->setDelegate(controller);
            controller->_pathControl = control.get();
            controller->setView(bar);
        }
        return QOArray::arrayWithObjects({bar.get(), control.get()});
    }
};

namespace {

void RegisterPathBarNib() {
    // Several controllers may be created, but the builder is registered once for the process.
    static std::once_flag sOnce;
    std::call_once(sOnce, [] { QONibBuilderRegistry::Register("PathBar", &RV_TPathBarNib::Build); });
}

} // namespace

double RV_TPathBarController::defaultPathBarHeight() {
    return 28.0;
}

RV_TPathBarController*
RV_TPathBarController::initWithContainerController(RV_TBrowserContainerController* container) {
    // The builder has to be registered before initWithNibName asks for "PathBar".
    RegisterPathBarNib();
    _containerController = container;
    if (!initWithNibName(QOSTR("PathBar"))) return nullptr;
    return this;
}

RV_TPathBarController::~RV_TPathBarController() {
    TRunAfter::Cancel(_refreshToken, true);
    // Teardown resets _nodeObserver, so a bridge that still exists here means teardown has not run
    // to its end.
    if (_nodeObserver) aboutToTearDown();
}

void RV_TPathBarController::initCommon() {
    RV_TViewController::initCommon();
    // Without this bridge the two setters below still store their lists but observe nothing.
    _nodeObserver = MakeShared<TNodeObserverTavinBridge>(static_cast<Tavin::TNodeObserverProtocol*>(this));
}

void RV_TPathBarController::configureView() {
    RV_TViewController::configureView();
    if (auto* banner = qo_cast<QONavBannerView>(viewNoLoad())) {
        banner->setBannerStyle(1);
        banner->setDividerPosition(1);
    }
    if (!_pathControl) return;
    // The callbacks hold the controller weakly so that they do not keep it alive; the strong
    // reference taken inside lasts for the one call.
    TQOWeakPtr<RV_TPathBarController> weakThis(this);
    // Each observer is stopped before it is started, so configuring the view again does not add a
    // second registration. Both lead to a rebuild because the cell images depend on the backing
    // scale and on whether the background is dark.
    _backingPropertiesObserver.StopObserving();
    _backingPropertiesObserver.StartObservingPriv(
        TNotificationCenterObserver::CreateObserverGlue(rstd::unique_function<void()>([weakThis] {
            if (TQORef<RV_TPathBarController> strong = weakThis.LockRef()) strong->updatePathComponents();
        })),
        TString(kViewDidChangeBackingPropertiesNotification), _pathControl.get());
    _effectiveAppearanceObserver.StopObserving();
    _effectiveAppearanceObserver.StartObservingPriv(
        TKeyValueObserver::CreateObserver(rstd::unique_function<void()>([weakThis] {
                                              if (TQORef<RV_TPathBarController> strong = weakThis.LockRef())
                                                  strong->updatePathComponents();
                                          }),
                                          TKeyValueObserver::ObservedObjects{_pathControl.get()},
                                          TString("effectiveAppearance")),
        _pathControl.get(), TString("effectiveAppearance"), 0);
}

RV_TBrowserContainerController* RV_TPathBarController::containerController() const {
    return _containerController.Lock();
}

void RV_TPathBarController::setTarget_selection(const TRENode& target, const TRENodeVector& selection) {
    if (_tornDown) return;
    const TRENode presented = target.PresentationNode();
    TRENodeVector nodes = TRENodeVector::PresentationNodes(selection);
    // With nothing selected, the target stands in for the selection, so an open folder shows its
    // own path. Targets of the search kind are left out, which leaves the list empty and clears
    // the bar.
    if (nodes.empty() && presented && !presented.NodeIsAny(kSearchKind)) {
        // Validation runs just for nodes with this kind flag, and a nonzero result counts as
        // invalid.
        const bool invalid = presented.NodeIsAny(kValidatedKind) && NodeValidate(presented.GetNodeRef()) != 0;
        if (!invalid) nodes.push_back(presented);
    }
    updateSelection_forceUpdate(nodes, false);
}

// Without forceUpdate, work stops when the selection is the one already observed, or later when
// the resulting path is unchanged. A forced update recomputes the path and rebuilds the cells in
// both cases, which is needed when a name or icon changes but the nodes compare equal.
void RV_TPathBarController::updateSelection_forceUpdate(const TRENodeVector& selection, bool forceUpdate) {
    if (selection.empty() || selection.size() >= kMaxAnalysedSelection) {
        setObservedSelection(TRENodeVector());
        setCommonPath(TRENodeVector());
        updatePathComponents();
        return;
    }
    if (!forceUpdate && selection == _observedSelection) return;
    TRENode commonParent;
    // The Boolean result is not needed here: commonParent carries the outcome, and a nil parent is
    // valid input for the next step.
    preflightSelection_commonParent(selection, commonParent);
    const bool changed = commonPathForNode_andSelection(commonParent, selection);
    if (changed || forceUpdate) updatePathComponents();
}

void RV_TPathBarController::setObservedSelection(const TRENodeVector& selection) {
    // The old list must be released before it is overwritten, since it is the record of which
    // nodes were being observed.
    if (_nodeObserver && !_observedSelection.empty())
        _nodeObserver->StopObservingNodes(_observedSelection, kPathBarObserverOptions);
    _observedSelection = selection;
    if (_nodeObserver && !_observedSelection.empty())
        _nodeObserver->StartObservingNodes(_observedSelection, kPathBarObserverOptions);
}

void RV_TPathBarController::setCommonPath(const TRENodeVector& path) {
    // Same order as for the selection. A node can be in both lists and is then started once by
    // each setter, which the deletion handler takes into account.
    if (_nodeObserver && !_commonPath.empty())
        _nodeObserver->StopObservingNodes(_commonPath, kPathBarObserverOptions);
    _commonPath = path;
    if (_nodeObserver && !_commonPath.empty())
        _nodeObserver->StartObservingNodes(_commonPath, kPathBarObserverOptions);
}

// Finds the node whose path the selection shares and makes the selection the observed one. The
// parent stays nil for a lone computer or shared network node and for a selection that is partly
// in the Trash.
bool RV_TPathBarController::preflightSelection_commonParent(const TRENodeVector& selection,
                                                            TRENode& commonParent) {
    ++_preflights;
    commonParent = TRENode();
    if (selection != _observedSelection) setObservedSelection(selection);
    if (selection.size() == 1 && IsComputerOrSharedNetwork(selection.front())) return false;

    size_t inTrash = 0;
    for (const TRENode& node : selection)
        if (node.IsInsideTrash()) ++inTrash;
    // One trashed node among three stops here, because no single path describes them; three out of
    // three go on.
    if (inTrash != 0 && inTrash != selection.size()) return false;
    const bool sameParent = selection.FindCommonParent(commonParent, 0);
    // The Documents node is kept as it is, while another parent is replaced by its presentation
    // node.
    if (commonParent && commonParent != TRENodeFactory::Documents(true))
        commonParent = commonParent.PresentationNode();

    RV_TBrowserContainerController* container = containerController();
    if (!container) return sameParent;
    // A Nimbra root that the user should not see is replaced by the container's own Nimbra node,
    // so the path starts from a visible place.
    if (container->nodeIsAnNimbraRoot(commonParent) && !container->NimbraNodeIsUserVisible(commonParent)) {
        commonParent = container->theNimbraNode();
        return sameParent;
    }
    // A Storlink item without a parent is dropped as common parent; a single selected node then
    // forms the path alone.
    if (UseStorlinkFramework() && commonParent.IsSLItem(true) && !commonParent.GetParent()) {
        commonParent = TRENode();
        return sameParent;
    }
    if (commonParent.IsInsideBackupSnapshot() && selection.size() == 1 &&
        container->isCloudDesktopOrDocumentsNode(selection.front()))
        commonParent = container->theNimbraNode();
    return sameParent;
}

// Builds the path from root to leaf, stores it if it differs from the current one and returns
// whether it did. Without a container or a common parent, the path holds at most the single
// selected node.
bool RV_TPathBarController::commonPathForNode_andSelection(const TRENode& node,
                                                           const TRENodeVector& selection) {
    TRENodeVector path;
    RV_TBrowserContainerController* container = containerController();
    if (container && node) {
        TRENodeVector popup = container->popupPathForNode(node);
        // A computer node at the root end is left off. It stays when it is the sole entry and
        // several nodes are selected, since the path would otherwise be empty.
        if ((popup.size() >= 2 || (popup.size() == 1 && selection.size() == 1)) &&
            popup.back().IsComputerNode())
            popup.pop_back();
        const TRENode home = TRENodeFactory::Home();
        const bool rootAtHome =
            RV_TUserDefaults::boolForRegID(kPathBarRootAtHome) || container->target().NodeIsAny(kSearchKind);
        path.reserve(popup.size() + 1);
        // The popup path runs from leaf to root, so it is read backwards. With rootAtHome,
        // reaching Home discards what came before: Work, Home, Users, Disk becomes Home, Work.
        for (auto it = popup.rbegin(); it != popup.rend(); ++it) {
            if (rootAtHome && *it == home) path.clear();
            path.push_back(*it);
        }
    }
    if (selection.size() == 1) {
        TRENode only = selection.front();
        if (only.IsSharedNetwork()) only = TRENodeFactory::SharedNetwork();
        // The check on the last entry avoids showing the selected node twice when the path already
        // ends with it.
        if (path.empty() || path.back() != only) path.push_back(only);
    }
    // A path through the mail application's container is shortened to the application itself.
    // Home, Library, Containers, Letters, Data, Library, note.txt becomes Letters.app, note.txt; a
    // selected container is not appended.
    if (const TRENode library = TRENodeFactory::UserLibrary();
        library && std::find(path.begin(), path.end(), library) != path.end()) {
        const TRENode mailLibrary = mailContainerLibrary();
        if (mailLibrary && std::find(path.begin(), path.end(), mailLibrary) != path.end()) {
            QOURL* url = mailApplicationURL();
            if (const TRENode mail = url ? TRENode(url) : TRENode()) {
                path.assign(1, mail);
                if (selection.size() == 1 && !selection.front().IsContainer())
                    path.push_back(selection.front());
            }
        }
    }
    // Entries before the first Storlink domain root are removed and the root becomes the first
    // entry: Home, Root, A becomes Root, A.
    if (auto root =
            std::find_if(path.begin(), path.end(), [](const TRENode& n) { return IsStorlinkDomainRoot(n); });
        root != path.end())
        path.erase(path.begin(), root);
    // An equal path keeps its current observation and lets the caller skip the rebuild.
    if (path == _commonPath) return false;
    setCommonPath(path);
    return true;
}

void RV_TPathBarController::updatePathComponents() {
    // The window supplies the backing scale for the images, so no cells are built without one;
    // _commonPath keeps its value.
    if (!_pathControl || !_pathControl->window()) return;
    ++_componentRebuilds;
    QOPathCell* pathCell = _pathControl->pathCell();
    const QOControlSize size = pathCell ? pathCell->controlSize() : kQOControlSizeSmall;
    TAutoRef<QOMutableArray*> cells((new QOMutableArray)->init());
    RV_TBrowserContainerController* container = containerController();
    if (container && !_commonPath.empty()) {
        StIconFetcherHelper noMainThreadIcons;
        const bool dark = ViewUsesDarkBackground(_pathControl.get());
        const double scale = _pathControl->window()->backingScaleFactor();
        QOClass* cellClass = pathCell ? pathCell->pathComponentCellClass() : RV_TPathComponentCell::Class();
        QOURL* mailURL = mailApplicationURL();
        for (const TRENode& node : _commonPath) {
            TAutoRef<QOObject*> made(cellClass->createInstance());
            auto* cell = qo_cast<RV_TPathComponentCell>(made.get());
            if (!cell) continue;
            cell->init();
            // The icon and the mail comparison use the adjusted copy, while the Nimbra check and
            // the ordinary title use the original node.
            TRENode adjusted = node;
            container->adjustWindowProxyNode(adjusted);
            cell->setImage(ImageForNodeAndSize(adjusted, adjusted.GetParent(), 16,
                                               CloudFolderTypeForNode(adjusted), scale, dark, true, nullptr));
            TString title;
            TQORef<QOURL> adjustedURL = adjusted.URL();
            if (mailURL && adjustedURL && adjustedURL->isEqual(mailURL))
                title = NameWithoutSuffix(adjusted.Name());
            else if (container->nodeIsAnNimbraRoot(node))
                title = container->titleForNimbraContainer(node);
            else
                title = node.Name();
            cell->setTitle(title.StringRef() ? const_cast<QOString*>(title.StringRef()) : QOSTR(""));
            if (pathCell) cell->setFont(pathCell->font());
            cell->setDelegate(this);
            cell->setControlSize(size);
            cells->addObject(cell);
        }
    }
    // The outgoing cells lose their delegate before they are replaced, so one that is still
    // referenced elsewhere no longer calls back here.
    if (pathCell)
        for (QOPathComponentCell* old : pathCell->componentList())
            if (auto* c = qo_cast<RV_TPathComponentCell>(old)) c->setDelegate(nullptr);
    // Reached with an empty array when there is no container or no path, which clears the bar.
    _pathControl->setPathComponentCells(cells);
}

// Finds the node by the cell's position in the row. The result is never null, but it may point
// into _commonPath, so copy the node before doing anything that can change the path.
const TRENode* RV_TPathBarController::nodeForCell(QOPathComponentCell* cell) {
    static const TRENode sNil;
    QOPathCell* pathCell = _pathControl ? _pathControl->pathCell() : nullptr;
    if (!pathCell || !cell) return &sNil;
    const auto& list = pathCell->componentList();
    const auto it = std::find(list.begin(), list.end(), cell);
    if (it == list.end()) return &sNil;
    const size_t index = size_t(it - list.begin());
    // The path can be shorter than the row of cells after a deletion, until the delayed refresh
    // has run.
    return index < _commonPath.size() ? &_commonPath[index] : &sNil;
}

TRENode RV_TPathBarController::nodeInPathBar_forLocation(QOPathControl* pathControl, QOPoint location) {
    if (!pathControl || !pathControl->pathCell()) return TRENode();
    // The hit test works in the control's own coordinates, so the point is converted first. A
    // point that hits no cell gives the nil node.
    const QOPoint at = pathControl->convertPoint_fromView(location, nullptr);
    QOPathComponentCell* cell = pathControl->pathCell()->pathComponentCellAtPoint_withFrame_inView(
        at, pathControl->bounds(), pathControl);
    return cell ? *nodeForCell(cell) : TRENode();
}

void RV_TPathBarController::pathControlDoubleClick(QOObject*) {
    if (!_pathControl) return;
    // Copied, because changing the target below can replace _commonPath while the node is still
    // needed.
    const TRENode node = *nodeForCell(_pathControl->clickedPathComponentCell());
    TQORef<RV_TBrowserContainerController> container = _containerController.LockRef();
    if (!container || !node) return;
    // A folder is opened itself. A document or a package opens its parent instead and is then
    // selected there; without a parent nothing happens.
    const TRENode destination = node.IsContainer() && !node.IsPackage() ? node : node.GetParent();
    if (!destination) return;
    container->setTargetPath_withViewStyle(TRENodeVector{destination}, container->viewStyle());
    if (node != destination) container->selectNodesNowOrLater(TRENodeVector{node});
}

void RV_TPathBarController::nodeObserver_nodeChanged_inObservedNode_property(TNodeObserver*,
                                                                             const TRENode* child,
                                                                             const TRENode*,
                                                                             uint32_t property) {
    // This property schedules an update whichever node it concerns. The three below matter just
    // for nodes shown in the path, and other properties are ignored.
    if (property == 'pAdd') {
        scheduleUpdate();
        return;
    }
    if ((property == 'dnam' || property == 'pnam' || property == 'icon') && child &&
        std::find(_commonPath.begin(), _commonPath.end(), *child) != _commonPath.end())
        scheduleUpdate();
}

void RV_TPathBarController::nodeObserver_nodeDeleted_fromObservedNode(TNodeObserver*, const TRENode* child,
                                                                      const TRENode*) {
    if (!child) return;
    // The copy keeps the node usable while the lists that child might point into are edited.
    const TRENode deleted = *child;
    auto inSelection = std::find(_observedSelection.begin(), _observedSelection.end(), deleted);
    auto inPath = std::find(_commonPath.begin(), _commonPath.end(), deleted);
    // A node in both lists was started twice, so one of the two observations is taken back here.
    if (inSelection != _observedSelection.end() && inPath != _commonPath.end() && _nodeObserver)
        _nodeObserver->StopObservingNodes(TRENodeVector{deleted}, kPathBarObserverOptions);
    // The two lists are separate vectors, so erasing from one leaves the iterator into the other
    // valid.
    if (inSelection != _observedSelection.end()) _observedSelection.erase(inSelection);
    if (inPath != _commonPath.end()) _commonPath.erase(inPath);
    scheduleUpdate();
}

void RV_TPathBarController::scheduleUpdate() {
    if (_tornDown) return;
    // Replacing the pending refresh merges a burst into one: changes at 0, 0.1 and 0.15 seconds
    // give a single refresh at about 0.35.
    TRunAfter::Cancel(_refreshToken, true);
    TQOWeakPtr<RV_TPathBarController> weakThis(this);
    _refreshToken = TRunAfter::Post(std::chrono::duration<double>(kRefreshDelay), [weakThis] {
        if (TQORef<RV_TPathBarController> strong = weakThis.LockRef()) strong->refresh();
    });
}

void RV_TPathBarController::refresh() {
    // Passes a copy so that the argument stays steady while the update may replace
    // _observedSelection.
    updateSelection_forceUpdate(TRENodeVector(_observedSelection), true);
}

void RV_TPathBarController::aboutToTearDown() {
    // True means teardown has already been done, so a second call changes nothing.
    if (MarkTornDown(this)) return;
    TRunAfter::Cancel(_refreshToken, true);
    _backingPropertiesObserver.StopObserving();
    _effectiveAppearanceObserver.StopObserving();
    if (_pathControl) {
        _pathControl->setTarget(nullptr);
        _pathControl->setDelegate(nullptr);
        _pathControl->setDoubleAction(QOSel());
        if (QOPathCell* cell = _pathControl->pathCell())
            for (QOPathComponentCell* c : cell->componentList())
                if (auto* component = qo_cast<RV_TPathComponentCell>(c)) component->setDelegate(nullptr);
    }
    // The setters need the bridge to stop observing, so both lists are emptied before it is reset.
    setObservedSelection(TRENodeVector());
    setCommonPath(TRENodeVector());
    _nodeObserver.reset();
    _containerController = nullptr;
}

QOURL* RV_TPathBarController::mailApplicationURL() {
    return TheMailApplication().url.get();
}

TRENode RV_TPathBarController::mailContainerLibrary() {
    return TheMailApplication().containerLibrary;
}

void RV_TPathBarController::_forgetMailApplicationForTesting() {
    // A fresh value also clears resolved, so the next request performs the lookup again.
    TheMailApplication() = MailApplication();
}
