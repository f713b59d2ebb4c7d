/*
 * Feeds the sidebar's outline from a private copy of the model's lists: an ordered vector of zones
 * and a map from zone to nodes. The outline's root items are numbers that stand for zones, and
 * their children are node objects. Changes arrive as notifications, refill the copy in whole or
 * for one zone, and are then passed to the outline inside guards that put back the expanded zones
 * and the scroll position. A zone is in the vector exactly when it has a list in the map, and that
 * list is not empty. Creation leaves repopulation suspended until `initialSidebarPopulation`;
 * `aboutToTearDown` cuts the ties to model, notifications and outline.
 */
#include "Sidebar/RV_TSidebarViewController.h"

#include "Cloud/CloudLibraryBinding.h"
#include "Cloud/RV_TNimbraAccountManager.h"
#include "Cloud/RV_TNimbraProgressObserver.h"
#include "Nodes/TNodeObserver.h"
#include "Platform/Defaults/QODistributedNotificationCenter.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Toolkit/QOViewController.h"
#include "Shared/Casts.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TSelectorValueSwitcher.h"
#include "Shared/Tavin/RV_TCommandValidation.h"
#include "Shared/Tavin/RV_TContainerLayoutManager.h"
#include "Shared/Tavin/StTableViewUpdateGrouper.h"
#include "Shared/UDefaults.h"

#include <algorithm>
#include <mutex>

QO_DEFINE_PROTOCOL(TSidebarViewControllerDelegate,
                   {"target", "originalNodeForNode:", "targetForOriginalNode:", "sidebarTarget", "targetPath",
                    "shouldShowRecents", "tagsColumnIsVisible", "isBackupBrowser", "isSnapshotImageBrowser",
                    "backupBrowserSnapshotPath", "isTheNimbraNode:", "handleOptivWithEvent:",
                    "openLocation:origin:", "reduceRootedPath:", "viewStyle"})

QO_DEFINE_CLASS(RV_TSidebarViewController, RV_TViewController)
QO_ADOPTS(QOOutlineViewDataSource)
QO_ADOPTS(QOOutlineViewDelegate)
QO_ADOPTS(TSidebarViewDelegate)
QO_ADOPTS(ISpawnOriginDelegateProtocol)
QO_ADOPTS(OVSeamlessCloserDelegate)
QO_ADOPTS(TMarkTornDown)
QO_METHOD(isTornDown, "isTornDown")
QO_METHOD(setTornDown, "setTornDown:")
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_METHOD(validateMenuItem, "validateMenuItem:")
QO_METHOD(outlineView_numberOfChildrenOfItem, "outlineView:numberOfChildrenOfItem:")
QO_METHOD(outlineView_child_ofItem, "outlineView:child:ofItem:")
QO_METHOD(outlineView_isItemExpandable, "outlineView:isItemExpandable:")
QO_METHOD(outlineView_objectValueForTableColumn_byItem, "outlineView:objectValueForTableColumn:byItem:")
QO_METHOD(outlineView_isGroupItem, "outlineView:isGroupItem:")
QO_METHOD(outlineView_shouldEditTableColumn_item, "outlineView:shouldEditTableColumn:item:")
QO_METHOD(outlineView_viewForTableColumn_item, "outlineView:viewForTableColumn:item:")
QO_METHOD(outlineView_tintConfigurationForItem, "outlineView:tintConfigurationForItem:")
QO_METHOD(outlineView_shouldSelectItem, "outlineView:shouldSelectItem:")
QO_METHOD(outlineViewSelectionDidChange, "outlineViewSelectionDidChange:")
QO_METHOD(outlineViewItemWillExpand, "outlineViewItemWillExpand:")
QO_METHOD(outlineViewItemDidExpand, "outlineViewItemDidExpand:")
QO_METHOD(outlineViewItemDidCollapse, "outlineViewItemDidCollapse:")
QO_METHOD(rowHit, "rowHit:")
QO_METHOD(axRowHit, "axRowHit:")
QO_METHOD(sidebarView_draggingEntered, "sidebarView:draggingEntered:")
QO_METHOD(sidebarView_draggingExited, "sidebarView:draggingExited:")
QO_METHOD(sidebarView_draggingEnded, "sidebarView:draggingEnded:")
QO_METHOD(outlineView_writeItems_toPasteboard, "outlineView:writeItems:toPasteboard:")
QO_METHOD(outlineView_draggingSession_willBeginAtPoint_forItems, "outlineView:draggingSession:willBeginAtPoint:forItems:")
QO_METHOD(outlineView_draggedImage_movedTo, "outlineView:draggedImage:movedTo:")
QO_METHOD(outlineView_draggingEndedAt_operation, "outlineView:draggingEndedAt:operation:")
QO_METHOD(outlineViewShouldSlideBackAfterDragFailed, "outlineViewShouldSlideBackAfterDragFailed:")
QO_METHOD(outlineView_validateDrop_proposedItem_proposedChildIndex, "outlineView:validateDrop:proposedItem:proposedChildIndex:")
QO_METHOD(outlineView_acceptDrop_item_childIndex, "outlineView:acceptDrop:item:childIndex:")
QO_PROPERTY("NimbraCompletionPercentage", NimbraCompletionPercentage, setNimbraCompletionPercentage)
QO_END_CLASS

namespace {

using RegistryID = UDefaults::RegistryID;

// "SidebarZoneOrder1".
constexpr int32_t kSidebarZoneOrderRegID = 304;

// The frame the views are made with; the creator sizes them.
constexpr QORect kSidebarNibFrame{{0, 0}, {200, 400}};

// Builds in code the objects that the named nib stands for. The controller is given its outline
// here, so `_sidebarView` is set once this has run. The local references end on return; after that
// the views live through the returned array and whoever has retained them.
QOArray* BuildSidebarViewNib(QOObject* owner, QOBundle*) {
    auto scrollView =
        AdoptQORef(static_cast<QOScrollView*>((new QOScrollView)->initWithFrame(kSidebarNibFrame)));
    scrollView->setHasVerticalScroller(true);
    scrollView->setHasHorizontalScroller(false);
    scrollView->setAutohidesScrollers(true);
    auto outline =
        AdoptQORef(static_cast<RV_TSidebarView*>((new RV_TSidebarView)->initWithFrame(kSidebarNibFrame)));
    outline->setHeaderView(nullptr);
    outline->setAllowsMultipleSelection(false);
    outline->setAllowsEmptySelection(true);
    outline->setFloatsGroupRows(false);
    auto column = AdoptQORef((new QOTableColumn)->initWithIdentifier(QOSTR("SidebarColumn")));
    column->setResizingMask(QOTableColumnAutoresizingMask);
    column->setWidth(kSidebarNibFrame.size.width);
    outline->addTableColumn(column.get());
    outline->setOutlineTableColumn(column.get());
    outline->setColumnAutoresizingStyle(QOTableViewLastColumnOnlyAutoresizingStyle);
    scrollView->setDocumentView(outline.get());

    TQORef<QOMutableArray> objects = AdoptQORef(QOMutableArray::newMutableArray());
    objects->addObject(scrollView.get());
    objects->addObject(outline.get());
    objects->addObject(column.get());
    // An owner of another class still gets the three objects but has nothing connected.
    if (auto* controller = qo_cast<RV_TSidebarViewController>(owner)) {
        controller->_setSidebarView(outline.get());
        controller->setView(scrollView.get());
    }
    // `copy` hands back an owned array; the autorelease balances it, so the caller must retain the
    // array to keep it.
    return static_cast<QOArray*>(objects->copy()->autorelease());
}

// A header's zone, or 0 for an item that is no header.
TSidebarZone SidebarHeaderZone(QOObject* item) {
    // Zero can serve as "no zone" because the zones handled here are numbered 1 to 5.
    QONumber* number = qo_cast<QONumber>(item);
    return number ? static_cast<TSidebarZone>(number->longLongValue()) : 0;
}

// The string of a name as an object the toolkit may keep (autoreleased).
QOString* SidebarAutoreleasedString(const TString& text) {
    // The text may be a temporary of the caller's expression, as `TString()` is in the object
    // value method. The retain and autorelease let the string outlive it. A name without a string
    // becomes the empty constant, so callers do not get null.
    KFStringRef ref = text.StringRef();
    if (!ref) return QOSTR("");
    QOString* string = const_cast<QOString*>(ref);
    string->retain();
    return static_cast<QOString*>(string->autorelease());
}

// The item the toolkit's expansion notification carries.
QOObject* SidebarNotifiedItem(QONotification* note) {
    QODictionary* info = note ? note->userInfo() : nullptr;
    return info ? info->objectForKey(QOOutlineViewItemKey) : nullptr;
}

// Sets a controller flag for a scope and puts the old value back at its end.
TSelectorValueSwitcher<bool> SidebarFlagSwitcher(bool& flag, bool value) {
    // The lambdas hold the flag's address, so the flag must outlive the switcher. Handlers that
    // could lose their last reference on the way declare a `keep` reference first, which is then
    // destroyed last.
    bool* where = &flag;
    return TSelectorValueSwitcher<bool>([where] { return *where; }, [where](const bool& v) { *where = v; },
                                        value);
}

} // namespace

// Each new controller calls this; the once flag makes the second and later calls do nothing.
void RegisterSidebarViewNib() {
    static std::once_flag sOnce;
    std::call_once(sOnce, [] { QONibBuilderRegistry::Register(kSidebarViewNibName, &BuildSidebarViewNib); });
}

// -- Creation and lifetime.

RV_TSidebarViewController*
RV_TSidebarViewController::init_frame_containerLayoutManager(QOObject* delegate, QORect frame,
                                                             RV_TContainerLayoutManager* layoutManager) {
    // The builder has to be registered before the nib name is used, since the name is what it is
    // found by.
    RegisterSidebarViewNib();
    initWithNibName(QOSTR("SidebarView"));
    _delegate = delegate;
    _containerLayoutManager = layoutManager;

    // Asked for before `_sidebarView` is read below, because it is the builder that fills in both
    // the view and the outline.
    QOView* scrollView = view();
    scrollView->setFrame(frame);
    scrollView->setAutoresizingMask(QOViewWidthSizable | QOViewHeightSizable);
    _dragClickStartZone = 0;
    _rowSizeStyleForOptimalWidthCache = -1;

    RV_TSidebarView* outline = _sidebarView.get();
    // The copy is still empty here, so if the outline asks at once it is told that there are no
    // zones.
    outline->setDataSource(this);
    outline->setDelegate(this);
    outline->setTarget(this);
    outline->setRowSizeStyle(QOTableViewRowSizeStyleDefault);
    outline->setSelectionHighlightStyle(QOTableViewSelectionHighlightStyleSourceList);
    outline->setAutoresizesOutlineColumn(false);
    outline->setIndentationPerLevel(0);

    // The controller owns its observers, so a strong capture would be a cycle that keeps it alive.
    // Locking the weak pointer also holds the controller for the length of one handler call.
    TQOWeakPtr<RV_TSidebarViewController> weak(this);
    {
        TNotificationCenterObserver observer;
        observer.StartObservingPriv(
            TNotificationCenterObserver::CreateObserverGlue(rstd::unique_function<void()>([weak] {
                if (TQORef<RV_TSidebarViewController> self = weak.LockRef())
                    self->sharedSectionVisibilityChanged();
            })),
            TString(kSidebarSharedSectionEnabledChangedNotification), TString(),
            QONotificationSuspensionBehaviorDeliverImmediately);
        _notificationCenterObservers.push_back(std::move(observer));
    }
    // Added, removed and reordered items share one handler, which finds the zone in the
    // notification's info and needs no word on which of the three happened.
    for (QOString* name : {kSidebarItemsAddedNotification, kSidebarItemsRemovedNotification,
                           kSidebarItemsReorderedNotification})
        StartObserving(
            _notificationCenterObservers, TString(name),
            [weak](QONotification* note) {
                if (TQORef<RV_TSidebarViewController> self = weak.LockRef())
                    self->handleItemsAddedRemovedReordered(note);
            },
            nullptr);
    StartObserving(
        _notificationCenterObservers, TString(kSidebarItemsChangedNotification),
        [weak](QONotification* note) {
            if (TQORef<RV_TSidebarViewController> self = weak.LockRef()) self->handleItemsChanged(note);
        },
        nullptr);
    // The handler is given no notification, which it reads as zone 0, so a quota change refreshes
    // the whole sidebar.
    StartObserving(
        _notificationCenterObservers, TString(kNimbraOverQuotaChangeNotification),
        [weak] {
            if (TQORef<RV_TSidebarViewController> self = weak.LockRef())
                self->handleItemsAddedRemovedReordered(nullptr);
        },
        nullptr);
    scrollView->setWantsLayer(true);
    {
        TNotificationCenterObserver observer;
        observer.StartObservingPriv(
            TNotificationCenterObserver::CreateObserverGlue(
                rstd::unique_function<void(QONotification*)>([weak](QONotification* note) {
                    if (TQORef<RV_TSidebarViewController> self = weak.LockRef())
                        self->preferencesUpdated(note);
                })),
            TString(kRovanPreferencesChangedNotification), TString(),
            QONotificationSuspensionBehaviorDeliverImmediately);
        _notificationCenterObservers.push_back(std::move(observer));
    }

    // The binding is made just when both classes are present. Its target key must stay the same as
    // the name in the `QO_PROPERTY` entry above, because that is how the binder reaches the
    // setter. The starting -1 is also what the cells are given as progress when there is no model.
    if (VTContainerClass() && SLItemClass()) {
        _NimbraCompletionPercentage = -1.0;
        _NimbraObserver = RV_TNimbraProgressObserver::singleton();
        _NimbraStatusBinder.Bind(this, TString(QOSTR("NimbraCompletionPercentage")), _NimbraObserver.get(),
                                 TString(QOSTR("percentageComplete")), nullptr);
    }

    outline->registerForDraggedTypes(QOArray::arrayWithObjects(
        {QOFilenamesPboardType, QOPasteboardTypeURL, QOSTR("com.meridane.rovan.sidebarItem"),
         QOSTR("com.meridane.rovan.node"), QOSTR("com.meridane.rovan.RovanKit.itemURL"),
         QOSTR("com.meridane.pasteboard.promised-file-url")}));
    // Within the application a drag from the outline offers just the delete operation; drags to
    // other applications offer every operation.
    outline->setDraggingSourceOperationMask_forLocal(QODragOperationDelete, true);
    outline->setDraggingSourceOperationMask_forLocal(QODragOperationEvery, false);

    // From here until `initialSidebarPopulation` a repopulation request merely sets the pending
    // flag, so an early notification cannot fill the outline.
    _suspendRepopulation = true;
    return this;
}

// This lets go of the outline and the copied lists. The outline's pointers back to the controller
// are cleared in `aboutToTearDown`, not here.
RV_TSidebarViewController::~RV_TSidebarViewController() {
    _sidebarView = nullptr;
    unloadContents();
}

// Makes the first fill, or leaves it out while the model is still gathering its nodes. The
// suspension flag is cleared directly: going through `setSuspendRepopulation(false)` would
// repopulate at once if a request was pending, before the model has been asked to bring itself up
// to date.
void RV_TSidebarViewController::initialSidebarPopulation() {
    _suspendRepopulation = false;
    // Notifications that arrive during this call still refresh the lists, but their handlers see
    // the flag and leave the selection alone.
    TSelectorValueSwitcher<bool> suppress = SidebarFlagSwitcher(_suppressSelectionUpdate, true);
    std::shared_ptr<TSidebarController> model = TSidebarController::Instance(true);
    if (!model) return;
    if (TSidebarController::SharedSectionIsEnabled()) {
        // The saved state is used because zone 1 has no header yet. `isZoneExpanded(1)` would ask
        // about the outline's root and answer true whatever the user had saved.
        model->StartObservingNetwork(globalDisclosedStateForZone(1));
        _observingShared = true;
    }
    bool started = false;
    // If the model is already populated, `started` stays false, so the shared nodes are updated
    // when observed and the outline is filled below. If the update starts, both steps are skipped.
    // `FullyPopulated` is asked a second time because the attempt may have changed the answer.
    if (!model->FullyPopulated()) started = model->TryUpdatingFullyPopulatedState();
    if (_observingShared && !started) model->TryUpdatingShared();
    if (!started && model->FullyPopulated()) {
        StTableViewUpdateGrouper grouper(_sidebarView.get());
        // Zones must be in the copy before their state can be applied: a zone without a header
        // gives a null item, and expanding that does nothing.
        repopulateReadZoneOrderFromPrefs(true);
        updateZoneExpandedState();
    }
}

void RV_TSidebarViewController::aboutToTearDown() {
    // The mark makes a second call return at once, so observation of the network is not stopped
    // twice.
    if (MarkTornDown(this)) return;
    _NimbraStatusBinder.Unbind();
    invalidateSeamlessCloserDelegate();
    // The expanded state is read from the outline, so this has to come before the outline loses
    // its data source below.
    if (_observingShared)
        if (std::shared_ptr<TSidebarController> model = TSidebarController::Instance(false))
            model->StopObservingNetwork(isZoneExpanded(1));
    _notificationCenterObservers.clear();
    _delegate = nullptr;
    // Views may be retained elsewhere and outlive the controller; with these three cleared the
    // outline has nobody here to call.
    if (RV_TSidebarView* outline = _sidebarView.get()) {
        outline->setDataSource(nullptr);
        outline->setDelegate(nullptr);
        outline->setTarget(nullptr);
    }
}

void RV_TSidebarViewController::configureView() {
    RV_TViewController::configureView();
    if (QOScrollView* scrollView = _sidebarView ? _sidebarView->enclosingScrollView() : nullptr)
        scrollView->setAutomaticallyAdjustsContentInsets(true);
}

// -- Accessors.

TSidebarViewControllerDelegate* RV_TSidebarViewController::delegate() const {
    // Null when the delegate is gone or does not answer the protocol, so callers have to test the
    // result, as `reloadZone` does.
    QOObject* object = _delegate.Lock();
    return object ? qo_protocol_cast<TSidebarViewControllerDelegate>(object) : nullptr;
}

void RV_TSidebarViewController::setContainerLayoutManager(RV_TContainerLayoutManager* manager) {
    _containerLayoutManager = manager;
}

// Zone 5 is the one list that depends on the mask, so it alone is reloaded, and an unchanged mask
// costs nothing. While repopulation is suspended the new mask is still stored and is used by the
// later reload.
void RV_TSidebarViewController::setMediaBrowserShownTypes(unsigned long mask) {
    if (mask == _mediaBrowserShownTypes) return;
    _mediaBrowserShownTypes = mask;
    repopulateReadZoneOrderFromPrefs_zone(true, 5);
}

// Without a model the answer is that shared items are hidden, and the setter below drops its
// value.
bool RV_TSidebarViewController::hidesSharedItems() const {
    std::shared_ptr<TSidebarController> model = TSidebarController::Instance(false);
    return model ? model->HidesSharedNodes() : true;
}

void RV_TSidebarViewController::setHidesSharedItems(bool hides) {
    if (std::shared_ptr<TSidebarController> model = TSidebarController::Instance(false))
        model->SetHidesSharedNodes(hides);
}

bool RV_TSidebarViewController::validateMenuItem(QOMenuItem* item) {
    return RV_TCommandValidation::validateMenuItem_forTarget(item, this);
}

// -- Outline data source.

QOInteger RV_TSidebarViewController::outlineView_numberOfChildrenOfItem(QOOutlineView*, QOObject* item) {
    // A null item is the outline's root. With zones {2, 1} the root has two children, and the
    // number 2 has as many as zone 2's list. A node gives zone 0, which has no list in the map, so
    // it has no children.
    if (!item) return static_cast<QOInteger>(_localDataSourceCopyZones.size());
    auto it = _localDataSourceCopy.find(SidebarHeaderZone(item));
    return it == _localDataSourceCopy.end() ? 0 : static_cast<QOInteger>(it->second.size());
}

QOObject* RV_TSidebarViewController::outlineView_child_ofItem(QOOutlineView*, QOInteger index,
                                                              QOObject* item) {
    if (!item) {
        if (index < 0 || static_cast<size_t>(index) >= _localDataSourceCopyZones.size()) return nullptr;
        // A new number is asked for on each call, and `zoneItemForKind` asks for its own. The
        // outline can therefore match a header only if equal numbers count as the same item.
        return QONumber::numberWithInt(_localDataSourceCopyZones[static_cast<size_t>(index)]);
    }
    auto it = _localDataSourceCopy.find(SidebarHeaderZone(item));
    if (it == _localDataSourceCopy.end() || index < 0 || static_cast<size_t>(index) >= it->second.size())
        return nullptr;
    return it->second[static_cast<size_t>(index)].GetRVNode();
}

bool RV_TSidebarViewController::outlineView_isItemExpandable(QOOutlineView*, QOObject* item) {
    return itemIsZoneHeader(item);
}

QOObject* RV_TSidebarViewController::outlineView_objectValueForTableColumn_byItem(QOOutlineView*,
                                                                                  QOTableColumn*,
                                                                                  QOObject* item) {
    if (itemIsZoneHeader(item))
        return SidebarAutoreleasedString(TSidebarController::NameForZone(SidebarHeaderZone(item)));
    std::shared_ptr<TSidebarController> model = TSidebarController::Instance(false);
    return SidebarAutoreleasedString(model ? model->NameForNode(nodeForItem(item)) : TString());
}

// -- Outline delegate.

bool RV_TSidebarViewController::outlineView_isGroupItem(QOOutlineView*, QOObject* item) {
    return itemIsZoneHeader(item);
}

bool RV_TSidebarViewController::outlineView_shouldEditTableColumn_item(QOOutlineView*, QOTableColumn*,
                                                                       QOObject*) {
    return false;
}

QOView* RV_TSidebarViewController::outlineView_viewForTableColumn_item(QOOutlineView* outline, QOTableColumn*,
                                                                       QOObject* item) {
    if (!outline || !item) return nullptr;
    // The view may be a reused one that last showed another item, so everything that depends on
    // the item is set again, in the header's field and in the cell alike.
    if (itemIsZoneHeader(item)) {
        auto* field =
            qo_cast<QOTextField>(outline->makeViewWithIdentifier_owner(kSidebarHeaderRowIdentifier, this));
        if (field)
            field->setStringValue(
                SidebarAutoreleasedString(TSidebarController::NameForZone(SidebarHeaderZone(item))));
        return field;
    }
    auto* cell =
        qo_cast<RV_TSidebarItemCell>(outline->makeViewWithIdentifier_owner(kSidebarItemRowIdentifier, this));
    if (!cell) return nullptr;
    const TRENode node = nodeForItem(item);
    cell->setRowSizeStyle(outline->effectiveRowSizeStyle());
    // The dimmed state goes into the choice of action and, at the end, into whether the cell is
    // enabled; reading it once keeps the two in agreement.
    const bool dimmed = isDimmed(item);
    const TSidebarZone zone = zoneForItem(item);
    const TSidebarActionKind kind = actionForNode_dimmed(node, dimmed);
    cell->finishMakingWithNode_actionKind_iconGetter(node, kind, iconGetterForNode_zone(node, zone));
    std::shared_ptr<TSidebarController> model = TSidebarController::Instance(false);
    const double progress = model ? model->ProgressPercentageForNode(node) : -1.0;
    finishUpdatingCellAndAddProgressIfNeeded_forAction_progress(cell, kind, static_cast<float>(progress));
    cell->setEnabled(!dimmed);
    return cell;
}

// Brings a zone's list up to date just before it opens. This makes up for
// `handleItemsAddedRemovedReordered`, which ignores changes to a collapsed zone.
void RV_TSidebarViewController::outlineViewItemWillExpand(QONotification* note) {
    QOObject* item = SidebarNotifiedItem(note);
    const TSidebarZone zone = zoneForItem(item);
    // This must be a copy, since `zoneList` returns a reference to the list that the reload
    // replaces. If {A, B} becomes {A, B, C}, the children are read again; an unchanged list, or a
    // new one that is empty and so not taken over, leaves the outline alone.
    const TRENodeVector before = zoneList(zone);
    reloadZone(zone);
    // The outline keeps the children it read before the zone was collapsed: a fresh list makes it
    // read them again as the zone opens.
    if (_sidebarView && item && zoneList(zone) != before) _sidebarView->reloadItem_reloadChildren(item, true);
}

// The width, the pending click and the selection are dealt with on each expansion, because the
// rows have moved. What follows the check is for the user's own expansions: one made while
// restoring must not be written back as a choice of the user.
void RV_TSidebarViewController::outlineViewItemDidExpand(QONotification* note) {
    const TSidebarZone zone = zoneForItem(SidebarNotifiedItem(note));
    invalidateOptimalWidthCache();
    if (_sidebarView) _sidebarView->cancelPendingInvoke();
    updateSelectionForCurrentTarget();
    if (_restoringExpandedState) return;
    saveGlobalDisclosedState(zone);
    if (zone == 1 && TSidebarController::SharedSectionIsEnabled())
        TNodeObserver::SetSidebarSharedSectionIsExpanded(true);
}

// Saves the collapsed state on the same terms as an expansion, but leaves the selection and a
// pending click as they are.
void RV_TSidebarViewController::outlineViewItemDidCollapse(QONotification* note) {
    const TSidebarZone zone = zoneForItem(SidebarNotifiedItem(note));
    invalidateOptimalWidthCache();
    if (_restoringExpandedState) return;
    saveGlobalDisclosedState(zone);
    if (zone == 1 && TSidebarController::SharedSectionIsEnabled())
        TNodeObserver::SetSidebarSharedSectionIsExpanded(false);
}

// -- Items.

TRENode RV_TSidebarViewController::nodeForItem(QOObject* item) const {
    // A zone header is a number and not a node object, so it gives the nil node.
    RVNode* node = qo_cast<RVNode>(item);
    return node ? TRENode(node->nodeRef(), true) : TRENode();
}

// Answers from a reverse map built on first need and kept until the copy changes. Code that alters
// `_localDataSourceCopy` or its zone order must clear `fZoneOfNodeValid`, or nodes are reported in
// zones they have left. A node listed in both 2 and 1 with the order {2, 1} is reported in 2, even
// when its row in zone 1 was meant.
TSidebarZone RV_TSidebarViewController::zoneForItem(QOObject* item) const {
    if (itemIsZoneHeader(item)) return SidebarHeaderZone(item);
    const TRENode node = nodeForItem(item);
    if (!node) return 0;
    if (!fZoneOfNodeValid) {
        fZoneOfNode.clear();
        for (TSidebarZone zone : _localDataSourceCopyZones) {
            auto it = _localDataSourceCopy.find(zone);
            if (it == _localDataSourceCopy.end()) continue;
            for (const TRENode& each : it->second)
                fZoneOfNode.emplace(each, zone); // the first zone in the order keeps it
        }
        fZoneOfNodeValid = true;
    }
    auto found = fZoneOfNode.find(node);
    return found == fZoneOfNode.end() ? 0 : found->second;
}

// The test is the item's class alone, so a number must not be used as an item for anything but a
// header.
bool RV_TSidebarViewController::itemIsZoneHeader(QOObject* item) {
    return qo_cast<QONumber>(item) != nullptr;
}

// -- Zone order, zone lookup and disclosure.

void RV_TSidebarViewController::updateZoneListToMatchPrefs(bool force) {
    SidebarZoneOrder(force);
}

// Counts the showing zones that come before this one. With the order {2, 4, 1} and 4 not showing,
// zone 1 gets index 1. Zone 4 also gets 1, because the match is tested before the zone's own
// visibility. Without a model nothing is counted, so a zone in the order gets 0; a zone outside
// the order gets -1.
int32_t RV_TSidebarViewController::zoneIndexInController(TSidebarZone zone) const {
    std::shared_ptr<TSidebarController> model = TSidebarController::Instance(false);
    int32_t index = 0;
    for (TSidebarZone z : SidebarZoneOrder(false)) {
        if (z == zone) return index;
        if (model && model->ZoneShowing(z)) index++;
    }
    return -1;
}

// Can be lower than the controller's index for the same zone, since a showing zone whose list is
// empty is not in the copy.
int32_t RV_TSidebarViewController::zoneIndexInDataSourceCopy(TSidebarZone zone) const {
    auto it = std::find(_localDataSourceCopyZones.begin(), _localDataSourceCopyZones.end(), zone);
    return it == _localDataSourceCopyZones.end()
               ? -1
               : static_cast<int32_t>(it - _localDataSourceCopyZones.begin());
}

// Null means the zone has no header. The outline takes a null item as its root, so callers must
// not pass the result on without thinking of that case.
QONumber* RV_TSidebarViewController::zoneItemForKind(TSidebarZone zone) const {
    return zoneIndexInDataSourceCopy(zone) >= 0 ? QONumber::numberWithInt(zone) : nullptr;
}

// The reference follows later reloads, so a caller that wants to compare old and new must copy
// first. The shared empty list is allocated once and not destroyed, which keeps a reference to it
// valid to the end of the process.
const TRENodeVector& RV_TSidebarViewController::zoneList(TSidebarZone zone) const {
    static const TRENodeVector* const sEmpty = new TRENodeVector();
    auto it = _localDataSourceCopy.find(zone);
    return it == _localDataSourceCopy.end() ? *sEmpty : it->second;
}

// Gives the nil node for a missing zone or an index out of range: in a list of three, index 3 and
// index -1 both do. The sign is tested first because the cast would turn -1 into a huge value.
TRENode RV_TSidebarViewController::nodeForItemAt_inZone(int64_t index, TSidebarZone zone) const {
    auto it = _localDataSourceCopy.find(zone);
    if (it == _localDataSourceCopy.end() || index < 0 || static_cast<uint64_t>(index) >= it->second.size())
        return TRENode();
    return it->second[static_cast<size_t>(index)];
}

bool RV_TSidebarViewController::isZoneExpanded(TSidebarZone zone) const {
    // A zone that is not shown has no item: the outline answers for its root, always expanded.
    return !_sidebarView || _sidebarView->isItemExpanded(zoneItemForKind(zone));
}

void RV_TSidebarViewController::expandCollapseZone_expand(QOObject* item, bool expand) {
    // A null item would address the outline's root, so the null of a zone that is not shown has to
    // stop here.
    if (!item || !_sidebarView) return;
    if (expand)
        _sidebarView->expandItem(item);
    else
        _sidebarView->collapseItem(item);
}

void RV_TSidebarViewController::expandCollapseZoneKind_expand(TSidebarZone zone, bool expand) {
    expandCollapseZone_expand(zoneItemForKind(zone), expand);
}

// The result is -1 for a zone without a preference. Saving then does nothing, and reading reports
// the zone as expanded.
int32_t RV_TSidebarViewController::preferenceKeyForZone(TSidebarZone zone) {
    switch (zone) {
    case 1:
        return 50; // "SidebarDevicesSectionDisclosedState"
    case 2:
        return 52; // "SidebarPlacesSectionDisclosedState"
    case 3:
        return 57; // "SidebarTagsSctionDisclosedState"
    case 4:
        return 58; // "SidebarNimbraDriveSectionDisclosedState"
    case 5:
        return 56; // "SidebarMediaBrowserSectionDisclosedState"
    default:
        return -1;
    }
}

// Stores what the outline reports now, so it has to be called after the change, from the "did"
// notifications and not from "will expand".
void RV_TSidebarViewController::saveGlobalDisclosedState(TSidebarZone zone) {
    const int32_t key = preferenceKeyForZone(zone);
    if (key < 0) return;
    RV_TUserDefaults::setBool_forRegID(isZoneExpanded(zone), static_cast<RegistryID>(key));
}

bool RV_TSidebarViewController::globalDisclosedStateForZone(TSidebarZone zone) {
    const int32_t key = preferenceKeyForZone(zone);
    return key < 0 ? true : RV_TUserDefaults::boolForRegID(static_cast<RegistryID>(key));
}

// Applies the saved states to the outline. The declarations are destroyed in reverse, so the flag
// is put back and the updates are closed while `keep` still holds the controller.
void RV_TSidebarViewController::updateZoneExpandedState() {
    TQORef<RV_TSidebarViewController> keep(this);
    StTableViewUpdateGrouper grouper(_sidebarView.get());
    TSelectorValueSwitcher<bool> restoring = SidebarFlagSwitcher(_restoringExpandedState, true);
    // Expanding calls back into `outlineViewItemWillExpand`, which reloads from the model, so the
    // loop walks a copy and not the live vector.
    const std::vector<TSidebarZone> zones = _localDataSourceCopyZones;
    for (TSidebarZone zone : zones)
        expandCollapseZoneKind_expand(zone, globalDisclosedStateForZone(zone));
}

// -- Reloading.

TRENodeVector RV_TSidebarViewController::locationsNodes() const {
    std::shared_ptr<TSidebarController> model = TSidebarController::Instance(false);
    return model ? model->LocationNodes() : TRENodeVector();
}

// Refreshes the copy alone; telling the outline is left to the caller. Without a model, or for a
// number outside 1 to 5, the copy stays as it was.
void RV_TSidebarViewController::reloadZone(TSidebarZone zone) {
    std::shared_ptr<TSidebarController> model = TSidebarController::Instance(false);
    if (!model) return;
    TRENodeVector list;
    switch (zone) {
    case 1:
        list = locationsNodes();
        break;
    case 2: {
        // Without a delegate the favorites are asked for without recents.
        TSidebarViewControllerDelegate* d = delegate();
        list = model->FavoriteNodes(d && d->shouldShowRecents());
        break;
    }
    case 3:
        list = model->TagNodes();
        break;
    case 4:
        list = model->NimbraDriveNodes();
        break;
    case 5:
        list = model->MediaBrowserNodes(_mediaBrowserShownTypes);
        break;
    default:
        return;
    }
    reloadOneZone_zoneKind(list, zone);
}

void RV_TSidebarViewController::reloadOneZone_zoneKind(const TRENodeVector& list, TSidebarZone zone) {
    // An empty list is ignored and does not clear the zone. To make an emptied zone disappear, the
    // caller has to unload it first, as both repopulation paths do.
    if (list.empty()) return;
    if (zoneIndexInDataSourceCopy(zone) < 0) {
        // The controller's index counts showing zones whose lists are empty too, so it can lie
        // past the end of the copy. With the order {2, 4, 1, 3}, all showing and 4 empty, the copy
        // is {2, 1} when zone 3 is loaded: wanted is 3, shown is 2, and it goes in at 2. A wanted
        // index of -1 also means the end.
        const int32_t wanted = zoneIndexInController(zone);
        const size_t shown = _localDataSourceCopyZones.size();
        const size_t at = wanted < 0 ? shown : std::min(static_cast<size_t>(wanted), shown);
        _localDataSourceCopyZones.insert(_localDataSourceCopyZones.begin() + static_cast<std::ptrdiff_t>(at),
                                         zone);
    }
    _localDataSourceCopy[zone] = list;
    fZoneOfNodeValid = false;
}

// Fills the copy for the whole order before `reloadData`, because the outline reads the copy back
// through the data source methods. Old zones are not removed here;
// `repopulateReadZoneOrderFromPrefs_zone` unloads them first.
void RV_TSidebarViewController::loadContentsReadZoneOrderFromPrefs(bool force) {
    updateZoneListToMatchPrefs(force);
    const std::vector<TSidebarZone> order = SidebarZoneOrder(false);
    for (TSidebarZone zone : order)
        reloadZone(zone);
    if (_sidebarView) _sidebarView->reloadData();
    invalidateOptimalWidthCache();
}

// The outline is not told, so until its next reload it may still show rows that the data source no
// longer has.
void RV_TSidebarViewController::unloadContents() {
    _localDataSourceCopyZones.clear();
    _localDataSourceCopy.clear();
    fZoneOfNodeValid = false;
}

void RV_TSidebarViewController::unloadContentsForZone(TSidebarZone zone) {
    _localDataSourceCopyZones.erase(
        std::remove(_localDataSourceCopyZones.begin(), _localDataSourceCopyZones.end(), zone),
        _localDataSourceCopyZones.end());
    _localDataSourceCopy.erase(zone);
    fZoneOfNodeValid = false;
}

// Updates one zone without reloading the others. The outline's state is noted before the copy
// changes, and the two are compared afterwards: a zone new to the copy is inserted, one still
// there is reloaded, and one that is gone is removed.
void RV_TSidebarViewController::reloadContentsReadZoneOrderFromPrefs_zone(bool force, TSidebarZone zone) {
    RV_TSidebarView* outline = _sidebarView.get();
    const bool wasShown = zoneIndexInDataSourceCopy(zone) >= 0;
    const QOInteger oldCount = outline ? outline->numberOfChildrenOfItem(nullptr) : 0;
    QOInteger oldIndex = -1;
    // The position is looked up in the outline itself, because removal needs the index as the
    // outline knows it, and by then the zone is gone from the copy.
    for (QOInteger i = 0; outline && i < oldCount; i++)
        if (itemIsZoneHeader(outline->child_ofItem(i, nullptr)) &&
            SidebarHeaderZone(outline->child_ofItem(i, nullptr)) == zone) {
            oldIndex = i;
            break;
        }

    updateZoneListToMatchPrefs(force);
    // Unloading first is what lets an emptied zone go away, since the reload passes over an empty
    // list.
    unloadContentsForZone(zone);
    reloadZone(zone);

    if (outline) {
        if (_localDataSourceCopy.count(zone)) {
            QOInteger index = zoneIndexInDataSourceCopy(zone);
            if (!wasShown) {
                // The outline can hold fewer zones than the copy, and an index beyond its count is
                // no valid place to insert: index 3 with an old count of 2 becomes 2.
                index = std::min(oldCount, index);
                outline->insertItemsAtIndexes_inParent_withAnimation(
                    QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(index)), nullptr,
                    QOTableViewAnimationEffectNone);
            }
            outline->reloadItem_reloadChildren(outline->child_ofItem(index, nullptr), true);
        } else if (oldIndex >= 0) {
            outline->removeItemsAtIndexes_inParent_withAnimation(
                QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(oldIndex)), nullptr,
                QOTableViewAnimationEffectNone);
        }
    }
    invalidateOptimalWidthCache();
}

void RV_TSidebarViewController::repopulateReadZoneOrderFromPrefs(bool force) {
    // Zone 0 stands for the whole sidebar.
    repopulateReadZoneOrderFromPrefs_zone(force, 0);
}

void RV_TSidebarViewController::repopulateReadZoneOrderFromPrefs_zone(bool force, TSidebarZone zone) {
    // Set before the suspension test, so a suspended request is remembered. The zone and `force`
    // are not: the later repopulation covers the whole sidebar with `force` false.
    _suspendedRepopulationPending = true;
    if (_suspendRepopulation) return;
    _suspendedRepopulationPending = false;
    // The outline calls back into the controller during a reload; a repopulation asked for from
    // there is dropped, so the copy is not cleared halfway through.
    if (_repopulating) return;
    TQORef<RV_TSidebarViewController> keep(this);
    _repopulating = true;
    {
        // The guards must be made before the unload, while the old state can still be read. They
        // end in reverse order: the zones expand again first, and then the scroll position
        // returns, when the content has its height back. The inner block makes both finish before
        // `_repopulating` is cleared.
        StRestoreScrollPosition scroll(_sidebarView.get());
        StRestoreExpandedState expanded(this);
        if (zone == 0) {
            unloadContents();
            loadContentsReadZoneOrderFromPrefs(force);
        } else {
            reloadContentsReadZoneOrderFromPrefs_zone(force, zone);
        }
    }
    _repopulating = false;
}

void RV_TSidebarViewController::setSuspendRepopulation(bool suspend) {
    _suspendRepopulation = suspend;
    if (!suspend && _suspendedRepopulationPending) repopulateReadZoneOrderFromPrefs(false);
}

// -- Notification handlers.

void RV_TSidebarViewController::handleItemsAddedRemovedReordered(QONotification* note) {
    // The callbacks on the way could release the controller; this holds it to the end of the
    // handler.
    TQORef<RV_TSidebarViewController> keep(this);
    TSidebarZone zone = 0;
    if (QODictionary* info = note ? note->userInfo() : nullptr)
        if (QONumber* number = qo_cast<QONumber>(info->objectForKey(QOSTR("sectionID"))))
            zone = static_cast<TSidebarZone>(number->longLongValue());
    // A zone without a header counts as expanded, so the first item of a hidden zone gets past the
    // collapsed test and the zone can appear.
    if (zone != 0) {
        // A collapsed zone reads its list again when it is next expanded.
        if (!isZoneExpanded(zone)) return;
        TSelectorValueSwitcher<bool> suppress = SidebarFlagSwitcher(_suppressSelectionUpdate, true);
        const QOInteger shown = _sidebarView ? _sidebarView->numberOfChildrenOfItem(nullptr) : 0;
        // One zone can be put in place when the outline has the zones before it. With two zones
        // shown and index 2 it fits at the end; with one shown and index 3 earlier zones are
        // lacking, so the whole sidebar is refilled. An index of -1 takes the one-zone path.
        if (shown >= static_cast<QOInteger>(zoneIndexInController(zone)))
            repopulateReadZoneOrderFromPrefs_zone(false, zone);
        else
            repopulateReadZoneOrderFromPrefs(false);
    } else {
        TSelectorValueSwitcher<bool> suppress = SidebarFlagSwitcher(_suppressSelectionUpdate, true);
        repopulateReadZoneOrderFromPrefs(false);
    }
    // The switchers above have ended, so the flag tested below has its outer value: the selection
    // is updated here unless a caller such as `initialSidebarPopulation` is holding it back.
    invalidateOptimalWidthCache();
    if (_sidebarUpdateCallback) _sidebarUpdateCallback();
    if (!_suppressSelectionUpdate && !_suspendRepopulation) updateSelectionForCurrentTarget();
    if (_sidebarView) _sidebarView->sizeToFit();
}

// Redraws the one row of the changed node when it has a row. Otherwise the whole sidebar is
// repopulated, which also covers a notification that carries no node.
void RV_TSidebarViewController::handleItemsChanged(QONotification* note) {
    TQORef<RV_TSidebarViewController> keep(this);
    const TRENode node = note ? nodeForItem(note->object()) : TRENode();
    {
        TSelectorValueSwitcher<bool> suppress = SidebarFlagSwitcher(_suppressSelectionUpdate, true);
        const QOInteger row = rowForNode(node);
        if (row >= 0 && _sidebarView)
            _sidebarView->reloadDataForRowIndexes_columnIndexes(
                QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(row)),
                QOIndexSet::indexSetWithIndex(0));
        else
            repopulateReadZoneOrderFromPrefs(false);
    }
    invalidateOptimalWidthCache();
    if (!_suppressSelectionUpdate && !_suspendRepopulation) updateSelectionForCurrentTarget();
    if (_sidebarView) _sidebarView->sizeToFit();
}

// The notification's object is the key that changed, and keys other than the zone order's are
// ignored. The defaults are synchronized before the forced read, so that it sees a value stored by
// another process.
void RV_TSidebarViewController::preferencesUpdated(QONotification* note) {
    QOString* key = note ? qo_cast<QOString>(note->object()) : nullptr;
    if (!key) return;
    KFStringRef zoneOrderKey = UDefaults::StrKey(static_cast<RegistryID>(kSidebarZoneOrderRegID)).StringRef();
    if (!zoneOrderKey || !key->isEqualToString(zoneOrderKey)) return;
    RV_TUserDefaults::synchronize(QOClassMsg{});
    repopulateReadZoneOrderFromPrefs(true);
}

void RV_TSidebarViewController::sharedSectionVisibilityChanged() {
    const bool enabled = TSidebarController::SharedSectionIsEnabled();
    // Comparing with `_observingShared` keeps starts and stops in pairs: a repeated notification
    // with the same setting goes straight on to the selection.
    if (enabled != _observingShared) {
        if (std::shared_ptr<TSidebarController> model = TSidebarController::Instance(false)) {
            if (_observingShared)
                model->StopObservingNetwork(isZoneExpanded(1));
            else
                model->StartObservingNetwork(isZoneExpanded(1));
        }
        _observingShared = enabled;
    }
    updateSelectionForCurrentTarget();
}

// -- Scope guards.

StRestoreScrollPosition::StRestoreScrollPosition(QOView* view) : fView(view) {
    // A view outside a scroll view gives the zero point.
    QOScrollView* scrollView = view ? view->enclosingScrollView() : nullptr;
    fOrigin =
        scrollView && scrollView->contentView() ? scrollView->contentView()->bounds().origin : QOZeroPoint;
}

// The scroll view is looked up again, as the view may have been moved or removed in the meantime.
// Scrolling the clip view does not move the scrollers, so they are brought into line afterwards.
StRestoreScrollPosition::~StRestoreScrollPosition() {
    if (!fView) return;
    QOScrollView* scrollView = fView->enclosingScrollView();
    if (!scrollView || !scrollView->contentView()) return;
    scrollView->contentView()->scrollToPoint(fOrigin);
    scrollView->reflectScrolledClipView(scrollView->contentView());
}

StRestoreExpandedState::StRestoreExpandedState(RV_TSidebarViewController* controller)
    : fController(controller) {
    if (!controller) return;
    // For a zone with no list the outline would answer for its root and report true. The saved
    // preference is used instead, so if zone 4 was saved as collapsed and gets its first item in
    // this repopulation, it appears collapsed.
    auto wanted = [controller](TSidebarZone zone) {
        return controller->zoneList(zone).empty()
                   ? RV_TSidebarViewController::globalDisclosedStateForZone(zone)
                   : controller->isZoneExpanded(zone);
    };
    fDevices = wanted(1);
    fTags = wanted(3);
    fNimbra = wanted(4);
    fFavorites = wanted(2);
    fMedia = wanted(5);
}

// Puts the noted states back with the restoring flag on, so that they are not saved as the user's
// choices. The flag returns to its earlier value and not simply to false, because a restore may
// already be under way outside. Zones that have gone from the copy are passed over.
StRestoreExpandedState::~StRestoreExpandedState() {
    RV_TSidebarViewController* controller = fController.get();
    if (!controller) return;
    StTableViewUpdateGrouper grouper(controller->sidebar());
    const bool wasRestoring = controller->restoringExpandedState();
    controller->setRestoringExpandedState(true);
    controller->expandCollapseZoneKind_expand(1, fDevices);
    controller->expandCollapseZoneKind_expand(3, fTags);
    controller->expandCollapseZoneKind_expand(2, fFavorites);
    controller->expandCollapseZoneKind_expand(4, fNimbra);
    controller->expandCollapseZoneKind_expand(5, fMedia);
    controller->setRestoringExpandedState(wasRestoring);
}
