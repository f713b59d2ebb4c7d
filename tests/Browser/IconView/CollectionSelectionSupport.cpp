/*
 * Backs the collection view tests with stub items and drives them by synthetic input. The host
 * installs a controller whose loadView builds a flow layout inside a scroll view and makes itself
 * data source and delegate. Data questions then pass through overrides that put the leading nodes
 * in front of the base class's children, while selection questions pass through a filter on the
 * refused nodes. Clicks and keys go through the application's own dispatch, and the main run loop
 * is drained before each call returns. Tests read the results from public counters and fields on
 * the controller, items and item views.
 */
#include "CollectionSelectionSupport.h"

#include "Nodes/TNodeEvent.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOCollectionViewLayout.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Shared/TThread.h"
#include "Shared/Tavin/RV_TScrollView.h"
#include "support/RunLoopSupport.h"

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// RVSelTestItemView

QO_DEFINE_CLASS(RVSelTestItemView, QOView)
QO_ADOPTS(TCollectionViewItemViewProtocol)
QO_END_CLASS

void RVSelTestItemView::setIconImage(QOImage* image) {
    // Counts each call, even one that passes null or the same image again, so tests compare counts
    // taken before and after a step.
    ++iconImagesSet;
    icon = TQORef<QOImage>(image);
}

// The image is blank and autoreleased; only its size and the frame matter to the tests. A null
// frame pointer is allowed.
QOImage* RVSelTestItemView::dragFlockingIconImage(QORect* frame) {
    if (frame) *frame = kIconFrame;
    return static_cast<QOImage*>((new QOImage)->initWithSize(kIconFrame.size)->autorelease());
}

QOImage* RVSelTestItemView::dragFlockingTitleImage(QORect* frame) {
    if (frame) *frame = kTitleFrame;
    return static_cast<QOImage*>((new QOImage)->initWithSize(kTitleFrame.size)->autorelease());
}

// ---------------------------------------------------------------------------------------------
// RVSelTestItem

QO_DEFINE_CLASS(RVSelTestItem, RV_TCollectionViewItem)
QO_END_CLASS

void RVSelTestItem::loadView() {
    TQORef<RVSelTestItemView> view = AdoptQORef(static_cast<RVSelTestItemView*>(
        (new RVSelTestItemView)->initWithFrame(QOMakeRect(0, 0, kSide, kSide))));
    setView(view.get());
}

// Asking for view() would load a view that is not there yet, so isViewLoaded is checked first and
// an unloaded item answers null. The const_cast is needed because view() is not const.
RVSelTestItemView* RVSelTestItem::testView() const {
    return isViewLoaded() ? qo_cast<RVSelTestItemView>(const_cast<RVSelTestItem*>(this)->view()) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// RVSelTestCollectionController

QO_DEFINE_CLASS(RVSelTestCollectionController, RV_TBaseCollectionViewController)
QO_METHOD(collectionView_shouldSelectItemsAtIndexPaths, "collectionView:shouldSelectItemsAtIndexPaths:")
QO_METHOD(collectionView_didSelectItemsAtIndexPaths, "collectionView:didSelectItemsAtIndexPaths:")
QO_METHOD(collectionView_didDeselectItemsAtIndexPaths, "collectionView:didDeselectItemsAtIndexPaths:")
QO_END_CLASS

void RVSelTestCollectionController::loadView() {
    // With 80-point items and 10-point gaps, four fit across 400 points (4 × 80 + 3 × 10 = 350; a
    // fifth needs 440). Rows start every 90 points, so the fourth, at 270, is still partly inside
    // the height of 300. Tests that depend on which items are in view rely on these numbers.
    const QORect frame = QOMakeRect(0, 0, 400, 300);
    fScroll = AdoptQORef(static_cast<QOScrollView*>((new RV_TScrollView)->initWithFrame(frame)));
    // Without scrollers the full width is left to the items.
    fScroll->setHasVerticalScroller(false);
    fScroll->setHasHorizontalScroller(false);
    TQORef<RV_TCollectionView> view =
        AdoptQORef(static_cast<RV_TCollectionView*>((new RV_TCollectionView)->initWithFrame(frame)));
    if (auto* flow = qo_cast<QOCollectionViewFlowLayout>(view->collectionViewLayout())) {
        flow->setItemSize(QOMakeSize(RVSelTestItem::kSide, RVSelTestItem::kSide));
        flow->setMinimumInteritemSpacing(kSpacing);
        flow->setMinimumLineSpacing(kSpacing);
    }
    view->setSelectable(true);
    view->setAllowsMultipleSelection(true);
    fScroll->setDocumentView(view.get());
    view->setDataSource(this);
    view->setDelegate(this);
    view->setCollectionViewDelegate(this);
    // The browser view first: configuring the view (in setView) observes it.
    setBrowserView(view.get());
    setView(fScroll.get());
}

const QOString* RVSelTestCollectionController::itemIdentifier() const {
    return QOSTR("RVSelTestItem");
}

void RVSelTestCollectionController::registerCollectionViewItemClassOrNib() {
    if (RV_TCollectionView* view = collectionView())
        view->registerClass_forItemWithIdentifier(RVSelTestItem::Class(), itemIdentifier());
}

// Unlike the key handler below, this does not call the base class: it only counts, and false
// leaves the event unclaimed.
bool RVSelTestCollectionController::handleMouseDown(QOEvent*) {
    ++delegateMouseDowns;
    return false;
}

bool RVSelTestCollectionController::handleKeyDown_currentKey(QOEvent* event, uint16_t currentKey) {
    ++delegateKeyDowns;
    return RV_TBaseCollectionViewController::handleKeyDown_currentKey(event, currentKey);
}

QOInteger
RVSelTestCollectionController::collectionView_numberOfChildrenOfRepresentedObject(QOCollectionView* view,
                                                                                  QOObject* object) {
    // A null object asks about the top level, so its count stays the base's. For a section the
    // leading nodes are added: four files and one leading node give 5. This sum, the index shift
    // in the child method and insertOrResortIndexOffset must all agree.
    const QOInteger children =
        RV_TBaseCollectionViewController::collectionView_numberOfChildrenOfRepresentedObject(view, object);
    return object ? children + static_cast<QOInteger>(leading.size()) : children;
}

QOObject* RVSelTestCollectionController::collectionView_child_ofRepresentedObject(QOCollectionView* view,
                                                                                  QOInteger index,
                                                                                  QOObject* object) {
    if (!object)
        return RV_TBaseCollectionViewController::collectionView_child_ofRepresentedObject(view, index,
                                                                                          object);
    // With one leading node, index 0 answers that node and index 1 asks the base for its child 0.
    // The size is read on every call, so a change to leading needs a reload of the view.
    const QOInteger lead = static_cast<QOInteger>(leading.size());
    if (index < lead) return leading[static_cast<size_t>(index)].GetRVNode();
    return RV_TBaseCollectionViewController::collectionView_child_ofRepresentedObject(view, index - lead,
                                                                                      object);
}

// With nothing refused the proposed set itself is returned. Otherwise a new set is built: if a, b
// and c are proposed and b is refused, the paths of a and c remain.
QOSet* RVSelTestCollectionController::collectionView_shouldSelectItemsAtIndexPaths(QOCollectionView*,
                                                                                   QOSet* indexPaths) {
    if (!indexPaths || refused.empty()) return indexPaths;
    QOMutableSet* allowed = QOMutableSet::set();
    for (QOObject* object : *indexPaths) {
        const TRENode node = nodeForIndexPath(qo_cast<QOIndexPath>(object));
        if (std::find(refused.begin(), refused.end(), node) == refused.end()) allowed->addObject(object);
    }
    return allowed;
}

// The changed paths are ignored; the base is only told that the user changed the selection. A
// click that replaces one item by another can therefore report twice, once here and once for the
// deselection.
void RVSelTestCollectionController::collectionView_didSelectItemsAtIndexPaths(QOCollectionView*, QOSet*) {
    selectionChangedByUserAction(true);
}

void RVSelTestCollectionController::collectionView_didDeselectItemsAtIndexPaths(QOCollectionView*, QOSet*) {
    selectionChangedByUserAction(true);
}

// Clearing dragImagesFromItemViews lets a test see the base class work without any view to take
// images from.
QOView* RVSelTestCollectionController::makeDragImageIconViewForNode(const TRENode& node) {
    RV_TCollectionView* view = collectionView();
    return dragImagesFromItemViews && view ? view->iconViewForNode(node) : nullptr;
}

namespace rovantest {

CollectionHost::CollectionHost(const TRENode& folder) : CollectionHost(folder, Options{}) {}

// The controller is installed in the body because the base host must be fully constructed first.
CollectionHost::CollectionHost(const TRENode& folder, const Options& options)
    : CollectionHostBase(folder, {.groupBy = options.groupBy, .content = options.content}, MakeTestContainer().get()) {
    InstallNew<RVSelTestCollectionController>({.viewBeforeDataSource = true, .bindViewSettings = true});
}

// An item at (90, 0) of 80 × 80 has its centre at (130, 40) in the view; converting to a null view
// gives window coordinates. Nothing is scrolled, so a node outside the visible area yields a point
// outside it too.
QOPoint CollectionHost::WindowPointOf(const TRENode& node) const {
    const QORect frame = controller()->frameForNode(node);
    const QOPoint centre{frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
    return view()->convertPoint_toView(centre, nullptr);
}

namespace {

QOEvent* CollectionHostMouse(QOEventType type, QOPoint location, QOWindow* window,
                             QOEventModifierFlags flags) {
    return QOEvent::
        mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
            type, location, flags, QOClockNow(), window->windowNumber(), nullptr, 0, 1, 1.0f);
}

} // namespace

void CollectionHost::Click(const TRENode& node, QOEventModifierFlags flags) {
    // The mouse-up is queued before the mouse-down is sent, because handling the down may run a
    // tracking loop that waits for the up and would otherwise not return. Passing false puts it
    // behind events already waiting.
    const QOPoint at = WindowPointOf(node);
    QOApp->postEvent_atStart(CollectionHostMouse(QOEventTypeLeftMouseUp, at, window(), flags), false);
    QOApp->sendEvent(CollectionHostMouse(QOEventTypeLeftMouseDown, at, window(), flags));
    DrainMainRunLoop();
}

// Takes one UTF-16 unit. Both character strings are the same whatever the flags, and the key code
// is 0, so the receiver has to recognise the key by its character.
void CollectionHost::Key(char16_t key, QOEventModifierFlags flags) {
    QOString* s = QOString::stringWithCharacters(&key, 1);
    QOApp->sendEvent(
        QOEvent::
            keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
                QOEventTypeKeyDown, QOZeroPoint, flags, QOClockNow(), window()->windowNumber(), nullptr, s, s,
                false, 0));
    DrainMainRunLoop();
}

} // namespace rovantest
