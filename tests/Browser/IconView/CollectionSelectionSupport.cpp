#include "CollectionSelectionSupport.h"
#include "support/ListViewTestSupport.h"

#include "Browser/RVRovanViewGutsController.h"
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
    ++iconImagesSet;
    icon = TQORef<QOImage>(image);
}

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
    const QORect frame = QOMakeRect(0, 0, 400, 300);
    fScroll = AdoptQORef(static_cast<QOScrollView*>((new RV_TScrollView)->initWithFrame(frame)));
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
    const QOInteger lead = static_cast<QOInteger>(leading.size());
    if (index < lead) return leading[static_cast<size_t>(index)].GetRVNode();
    return RV_TBaseCollectionViewController::collectionView_child_ofRepresentedObject(view, index - lead,
                                                                                      object);
}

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

void RVSelTestCollectionController::collectionView_didSelectItemsAtIndexPaths(QOCollectionView*, QOSet*) {
    selectionChangedByUserAction(true);
}

void RVSelTestCollectionController::collectionView_didDeselectItemsAtIndexPaths(QOCollectionView*, QOSet*) {
    selectionChangedByUserAction(true);
}

QOView* RVSelTestCollectionController::makeDragImageIconViewForNode(const TRENode& node) {
    RV_TCollectionView* view = collectionView();
    return dragImagesFromItemViews && view ? view->iconViewForNode(node) : nullptr;
}

namespace rovantest {

CollectionHost::CollectionHost(const TRENode& folder) : CollectionHost(folder, Options{}) {}

CollectionHost::CollectionHost(const TRENode& folder, const Options& options) : fFolder(folder) {
    RVRovanViewGutsController::initializeCounted();
    QOAutoreleasePool pool;
    {
        BrowserHostFrame frame = MakeBrowserHostFrame(options.content);
        fWindow = frame.window;
        fContent = frame.content;
        fManager = frame.manager;
        fBox = frame.box;
    }
    fSettings = AdoptQORef((new RV_TNodeViewSettings)->initWithNode(folder));
    fSettings->setGroupBy(options.groupBy);
    fSettings->setSortBy('dnam');
    fContainer = MakeTestContainer();
    fContainer->answers.targetPath = TRENodeVector{folder};
    fContainer->answers.viewSettings = fSettings;
    fContainer->answers.groupBy = options.groupBy;
    fContainer->answers.sortInIncreasingOrder = [](TSortBy) { return true; };
    fContainer->answers.sortFoldersFirst = [](TSortBy, TGroupBy) { return false; };
    fDataSource =
        AdoptQORef((new RV_TBrowserViewDataSource)
                       ->initWithSortBy_sortInIncreasingOrder_sortFoldersFirst_groupBy_checkChildrenForTags(
                           'dnam', true, false, options.groupBy, false));
    fController = AdoptQORef(static_cast<RVSelTestCollectionController*>(
        (new RVSelTestCollectionController)
            ->initWithTargetPath_containerLayoutManager_containerController(
                TRENodeVector{folder}, fManager.get(), fContainer.get())));
    fController->view();
    fController->setDataSource(fDataSource.get());
    fController->bindViewSettings();
    fBox->configureBrowserSplitViewWithBrowserViewController(fController.get());
    fWindow->makeKeyAndOrderFront(nullptr);
}

CollectionHost::~CollectionHost() {
    Close();
    RVRovanViewGutsController::finalizeCounted();
}

void CollectionHost::Open() {
    fController->openTarget();
    fController->refreshNodeSettings(false);
}

bool CollectionHost::SpinUntil(const std::function<bool()>& condition, double seconds) {
    return SpinWithNodeEventsUntil(condition, seconds);
}

bool CollectionHost::WaitPopulated(double seconds) {
    const bool populated = SpinUntil(
        [this] {
            if (!fDataSource->containerNodeIsPopulated(fFolder) || fDataSource->isBusy()) return false;
            StQOReadLock lock(fDataSource.get());
            return static_cast<size_t>(view()->numberOfItems()) ==
                   fDataSource->numberOfSortedChildrenForContainerNode(fFolder) + fController->leading.size();
        },
        seconds);
    Realise();
    return populated;
}

void CollectionHost::Realise() {
    fWindow->layoutIfNeeded();
    if (RV_TCollectionView* v = view()) v->_tileIfNeeded();
    fWindow->displayIfNeeded();
    DrainMainRunLoop();
    if (RV_TCollectionView* v = view()) v->_tileIfNeeded();
}

TRENode CollectionHost::NodeOf(const std::string& name) const {
    RV_TCollectionView* v = view();
    const QOInteger count = v ? v->numberOfItems() : 0;
    for (QOInteger i = 0; i < count; ++i) {
        const TRENode node = fController->nodeAtIndex(i);
        if (node && node.Name().StringRef()->utf8() == name) return node;
    }
    return TRENode();
}

std::vector<std::string> CollectionHost::SelectedNames() const {
    std::vector<std::string> names;
    RV_TCollectionView* v = view();
    const QOInteger count = v ? v->numberOfItems() : 0;
    for (QOInteger i = 0; i < count; ++i) {
        const TRENode node = fController->nodeAtIndex(i);
        if (fController->nodeIsSelected(node)) names.push_back(node.Name().StringRef()->utf8());
    }
    return names;
}

QOPoint CollectionHost::WindowPointOf(const TRENode& node) const {
    const QORect frame = fController->frameForNode(node);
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
    const QOPoint at = WindowPointOf(node);
    QOApp->postEvent_atStart(CollectionHostMouse(QOEventTypeLeftMouseUp, at, fWindow.get(), flags), false);
    QOApp->sendEvent(CollectionHostMouse(QOEventTypeLeftMouseDown, at, fWindow.get(), flags));
    DrainMainRunLoop();
}

void CollectionHost::Key(char16_t key, QOEventModifierFlags flags) {
    QOString* s = QOString::stringWithCharacters(&key, 1);
    QOApp->sendEvent(
        QOEvent::
            keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
                QOEventTypeKeyDown, QOZeroPoint, flags, QOClockNow(), fWindow->windowNumber(), nullptr, s, s,
                false, 0));
    DrainMainRunLoop();
}

void CollectionHost::Close() {
    if (!fController) return;
    fController->unbindViewSettings();
    fController->closeTarget();
    fController->aboutToTearDown();
    fBox->aboutToTearDown();
    if (QOView* v = fController->viewNoLoad()) v->removeFromSuperview();
    fDataSource->aboutToTearDown();
    SpinMainRunLoopUntil([this] { return !fDataSource->isBusy(); }, 30.0);
    fWindow->orderOut(nullptr);
    fController = nullptr;
}

} // namespace rovantest
