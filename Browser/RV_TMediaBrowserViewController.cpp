/*
 * Hosts a media browser view, whose class is looked up at run time in a separately loaded library,
 * inside a holder view. `loadView` builds the pair, `configureView` makes the controller the media
 * view's delegate, and `aboutToTearDown` undoes that. Selection, item count and search text are
 * not copied here but read from the media view on each call. When the library or its class is
 * missing the holder stays empty, and the queries answer with zero or empty results. The lookup
 * results are shared by all controllers under one mutex.
 */
#include "Browser/RV_TMediaBrowserViewController.h"

#include "Browser/RV_TBrowserContainerController.h"
#include "Nodes/TCustomNode.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOLog.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/TConstraintUtils.h"
#include "Sidebar/TMediaGroupNode.h"

#include <mutex>

QO_DEFINE_CLASS(RVMouseDownCanMoveWindowClipView, QOClipView)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TMediaBrowserViewController, RV_TBrowserViewController)
QO_ADOPTS(QOMediaBrowserViewDelegate)
QO_METHOD(mediaBrowserView_shouldSelectMediaObject, "mediaBrowserView:shouldSelectMediaObject:")
QO_METHOD(mediaBrowserView_attributedDisplayNameForMediaObject,
          "mediaBrowserView:attributedDisplayNameForMediaObject:")
QO_METHOD(mediaBrowserView_shouldPreviewDoubleClickedItem, "mediaBrowserView:shouldPreviewDoubleClickedItem:")
QO_METHOD(mediaBrowserViewSelectionDidChange, "mediaBrowserViewSelectionDidChange:")
QO_METHOD(selectedURLs, "selectedURLs")
QO_END_CLASS

// -- Availability and the class lookup.

namespace {

// `lock` guards the other fields. `availabilityKnown` tells "not asked yet" from "asked and
// absent"; `viewClass` has no such flag, so null means either not looked up or not found, and the
// next call tries again.
struct MediaLookupState {
    std::mutex lock;
    bool availabilityKnown = false;
    bool available = false;
    QOClass* viewClass = nullptr;
};

MediaLookupState& TheMediaLookupState() {
    // Created on first use, which the language makes thread-safe for a local static, and never
    // deleted, so it stays usable during process exit.
    static MediaLookupState* const sState = new MediaLookupState;
    return *sState;
}

} // namespace

bool MediaBrowserFrameworkAvailable() {
    MediaLookupState& state = TheMediaLookupState();
    std::lock_guard<std::mutex> guard(state.lock);
    // A negative answer is cached as well: a module that appears later goes unnoticed until the
    // state is reset.
    if (!state.availabilityKnown) {
        // No panel service application class exists here, so the module file alone decides.
        state.available = QOMediaBrowserModuleExists();
        state.availabilityKnown = true;
    }
    return state.available;
}

QOClass* MediaBrowserViewClass() {
    MediaLookupState& state = TheMediaLookupState();
    {
        std::lock_guard<std::mutex> guard(state.lock);
        if (state.viewClass) return state.viewClass;
    }
    // The load and the lookup run without the lock. Two threads may both get here, but they look
    // up the same name and store the same class, so the second store does no harm.
    if (!QOMediaBrowserLoad()) return nullptr;
    QOClass* cls = QOClass::Lookup(kQOMediaBrowserViewClassName);
    // `loadView` casts the created instance to QOMediaBrowserView without a check of its own, so a
    // class of that name with another base must be refused here.
    if (!cls || !cls->isSubclassOfClass(QOMediaBrowserView::Class())) {
        QOLogFault(QOLogDefault(), "The media browser library is loaded but has no media browser view class");
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(state.lock);
    state.viewClass = cls;
    return cls;
}

void ResetMediaBrowserLookupForTesting() {
    MediaLookupState& state = TheMediaLookupState();
    std::lock_guard<std::mutex> guard(state.lock);
    // Clears only the cached answers; a library already loaded is not unloaded here. The next
    // calls check for the module and look up the class again.
    state.availabilityKnown = false;
    state.available = false;
    state.viewClass = nullptr;
}

// -- The controller.

void RV_TMediaBrowserViewController::loadView() {
    const QORect frame{{0, 0}, {500, 500}};
    TQORef<QOMediaBrowserView> media;
    // Either step may give null, and `media` then stays empty. AdoptQORef takes over the reference
    // the new view comes with instead of adding another, which would leak the view.
    if (QOClass* cls = MediaBrowserViewClass())
        if (QOObject* made = cls->createInstance())
            media = AdoptQORef(
                static_cast<QOMediaBrowserView*>(static_cast<QOView*>(made)->initWithFrame(frame)));
    TQORef<RV_TUpdateLayerView> holder =
        AdoptQORef(static_cast<RV_TUpdateLayerView*>((new RV_TUpdateLayerView)->initWithFrame(frame)));
    holder->setTranslatesAutoresizingMaskIntoConstraints(false);
    if (media) {
        media->setTranslatesAutoresizingMaskIntoConstraints(false);
        holder->addSubview(media.get());
        ResizeWithSuperview(media.get(), TString("RovanKit media browser holder"), 11);
        // The bottom constraint is made apart from the other edges and kept, because
        // `updateSubviewContentInsets` changes its constant later.
        _bottomConstraint = TQORef<QOLayoutConstraint>(
            media->bottomAnchor()->constraintEqualToAnchor_constant(holder->bottomAnchor(), 0));
        _bottomConstraint->setActive(true);
        setBrowserView(media.get());
    }
    // The holder is set even without a media view, so the controller has a view in either case.
    setView(holder.get());
}

QOMediaBrowserView* RV_TMediaBrowserViewController::mediaBrowserView() {
    // Null when `loadView` could not make a media view, which is why the callers test the result
    // before using it.
    return qo_cast<QOMediaBrowserView>(browserView());
}

void RV_TMediaBrowserViewController::configureView() {
    RV_TBrowserViewController::configureView();
    // Under a target that is not a media node the type keeps its earlier value. It must be settled
    // before the view is configured below, which passes it on.
    if (TMediaNode* media = TCustomNode::FindWithType<TMediaNode>(target()))
        _browserType = media->BrowserType();
    if (QOMediaBrowserView* view = mediaBrowserView()) {
        view->setDelegate(this);
        view->setControlBarHidden(true);
        view->setThumbnailCellSize({90, 88});
        view->setBrowserType(_browserType);
    }
}

void RV_TMediaBrowserViewController::aboutToTearDown() {
    // The delegate is cleared before the base class tears down, so that the media view no longer
    // calls into a controller that is half dismantled.
    if (QOMediaBrowserView* view = mediaBrowserView()) view->setDelegate(nullptr);
    RV_TBrowserViewController::aboutToTearDown();
}

void RV_TMediaBrowserViewController::updateSubviewContentInsets(QOEdgeInsets insets) {
    // Repeated equal insets are skipped. The flag lets the first call through even when its insets
    // equal the member's initial value.
    if (_insetsApplied && insets == _contentInsets) return;
    _insetsApplied = true;
    _contentInsets = insets;
    QOEdgeInsets groupInsets = insets;
    // The bottom inset is taken up by the constraint instead: a bottom of 20 sets its constant to
    // -20, and the whole media view ends 20 points short of the holder. Giving it to the group
    // list as well would count it twice.
    groupInsets.bottom = 0;
    if (QOMediaBrowserView* view = mediaBrowserView())
        if (QOScrollView* groups = view->groupListScrollView()) groups->setContentInsets(groupInsets);
    UpdateConstraintConstant(_bottomConstraint.get(), -insets.bottom);
}

void RV_TMediaBrowserViewController::dataSourceChanged(const TDataSourceChangeList& changes) {
    (void)changes;
    // The contents of the change list do not matter, since the items shown come from the media
    // view; any change marks the target as populated.
    if (RV_TBrowserContainerController* container = containerController())
        container->setTargetIsPopulated(true);
}

// -- Selection.

QOArray* RV_TMediaBrowserViewController::selectedURLs() {
    QOMutableArray* urls = QOMutableArray::mutableArray();
    if (QOMediaBrowserView* view = mediaBrowserView()) {
        QOArray* selected = view->selectedMediaObjects();
        for (QOUInteger i = 0; i < selected->count(); ++i)
            if (QOURL* url = static_cast<QOMediaObject*>(selected->objectAtIndex(i))->URL())
                urls->addObject(url);
    }
    return urls;
}

// Appends to `outNodes` without clearing it and returns the size of the whole selection, not the
// number appended: with 5 selected and a limit of 2, at most 2 nodes are added and 5 is returned.
// An object without a URL uses up a place within the limit but adds no node.
uint64_t RV_TMediaBrowserViewController::getSelectedNodesFromView_upTo(TRENodeVector& outNodes,
                                                                       uint64_t limit) {
    QOMediaBrowserView* view = mediaBrowserView();
    if (!view) return 0;
    QOArray* selected = view->selectedMediaObjects();
    const uint64_t count = selected->count();
    const uint64_t upTo = std::min(count, limit);
    for (uint64_t i = 0; i < upTo; ++i)
        if (QOURL* url = static_cast<QOMediaObject*>(selected->objectAtIndex(i))->URL())
            outNodes.push_back(TRENode(url));
    return count;
}

uint64_t RV_TMediaBrowserViewController::selectedNodesCount() {
    QOMediaBrowserView* view = mediaBrowserView();
    return view ? view->selectionIndexes()->count() : 0;
}

uint64_t RV_TMediaBrowserViewController::itemCount() {
    QOMediaBrowserView* view = mediaBrowserView();
    return view ? view->displayedMediaObjects()->count() : 0;
}

void RV_TMediaBrowserViewController::selectAllNodes() {
    QOMediaBrowserView* view = mediaBrowserView();
    if (!view) return;
    // The range is a start and a length, so it covers every displayed object; with none displayed
    // the selection becomes empty.
    view->setSelectionIndexes(
        QOIndexSet::indexSetWithIndexesInRange({0, view->displayedMediaObjects()->count()}));
}

void RV_TMediaBrowserViewController::deselectAllNodes() {
    if (QOMediaBrowserView* view = mediaBrowserView()) view->setSelectionIndexes(QOIndexSet::indexSet());
}

bool RV_TMediaBrowserViewController::urlIsDimmed(QOURL* url) {
    RV_TBrowserContainerController* container = containerController();
    // Without a container or a URL nothing counts as dimmed, so such an item stays selectable and
    // keeps its normal text colour.
    return container && url && container->urlIsDimmed(url);
}

// -- The media view's delegate.

bool RV_TMediaBrowserViewController::mediaBrowserView_shouldSelectMediaObject(QOMediaBrowserView* view,
                                                                              QOMediaObject* object) {
    (void)view;
    // Refuses only dimmed objects; a null object is allowed.
    return !(object && urlIsDimmed(object->URL()));
}

QOAttributedString*
RV_TMediaBrowserViewController::mediaBrowserView_attributedDisplayNameForMediaObject(QOMediaBrowserView* view,
                                                                                     QOMediaObject* object) {
    (void)view;
    // The attributed string needs a string to start from, so a missing object or name is replaced
    // with a non-null one.
    QOString* name = object && object->name() ? object->name() : QOSTR("");
    QODictionary* attributes = nullptr;
    // Only a dimmed item gets attributes, matching the items the selection check above refuses;
    // for the others null is passed.
    if (object && urlIsDimmed(object->URL()))
        attributes = QODictionary::dictionaryWithObject_forKey(QOColor::disabledControlTextColor(),
                                                               QOForegroundColorAttributeName);
    return static_cast<QOAttributedString*>(
        (new QOAttributedString)->initWithString_attributes(name, attributes)->autorelease());
}

bool RV_TMediaBrowserViewController::mediaBrowserView_shouldPreviewDoubleClickedItem(QOMediaBrowserView* view,
                                                                                     QOMediaObject* object) {
    (void)view;
    (void)object;
    // A double click opens the current selection, not the object passed in. Returning false then
    // keeps the view from showing its own preview on top of that.
    openSelection();
    return false;
}

void RV_TMediaBrowserViewController::mediaBrowserViewSelectionDidChange(QOMediaBrowserView* view) {
    (void)view;
    selectionChangedByUserAction(true);
}

// -- Search.

TString RV_TMediaBrowserViewController::searchString() {
    return searchQOString();
}

TString RV_TMediaBrowserViewController::searchQOString() {
    QOMediaBrowserView* view = mediaBrowserView();
    // The view's filter is the only place the search text is kept, so without a view, or with a
    // null filter, the answer is an empty string.
    return view && view->filterString() ? TString(view->filterString()) : TString();
}

void RV_TMediaBrowserViewController::setSearchQOString(const TString& string) {
    // The cast is needed because the setter takes a non-const pointer. Without a media view the
    // text is dropped, and `searchQOString` goes on answering empty.
    if (QOMediaBrowserView* view = mediaBrowserView())
        view->setFilterString(const_cast<QOString*>(string.StringRef()));
}

// -- Fixed answers.

bool RV_TMediaBrowserViewController::startEditingWithNode_renameOp(const TRENode& node,
                                                                   RV_TRenameOperation* renameOp) {
    (void)node;
    (void)renameOp;
    // False for every node: no name editing is started in this view.
    return false;
}

QOIndexSet* RV_TMediaBrowserViewController::indexSetForNodes(const TRENodeVector& nodes) {
    (void)nodes;
    // Nodes are not matched to the view's items, so the set is empty whichever nodes are given.
    return QOIndexSet::indexSet();
}

void RV_TMediaBrowserViewController::revealNodes_select(const TRENodeVector& nodes, bool select) {
    (void)nodes;
    (void)select;
}

// Like the reveal above, this leaves the selection as it is. Code here changes the selection
// through `selectAllNodes` and `deselectAllNodes`, which work on indexes rather than nodes.
void RV_TMediaBrowserViewController::setSelectedNodes_byExtendingSelection(const TRENodeVector& nodes,
                                                                           bool extend) {
    (void)nodes;
    (void)extend;
}
