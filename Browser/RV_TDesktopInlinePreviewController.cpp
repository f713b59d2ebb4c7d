/*
 * Turns mouse, tracking, selection and stop calls into Request entries, kept in order of arrival
 * until clearRequests empties the list. The event handlers look up the item in the tracking area's
 * user info, and the handlers then go through record. One mutex guards the list, the enabled flag
 * and the count of its changes, so these can be used from several threads. The data source is held
 * weakly and is not covered by that mutex.
 */
#include "Browser/RV_TDesktopInlinePreviewController.h"

#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOTrackingArea.h"

QOString* const kDesktopInlinePreviewNodeKey = QOSTR("kDesktopInlinePreviewNodeKey");
QOString* const kDesktopInlinePreviewHostViewKey = QOSTR("kDesktopInlinePreviewHostViewKey");

QO_DEFINE_PROTOCOL(TDesktopInlinePreviewDataSource,
                   {"inlinePreviewLayerIsInWindowServer", "inlinePreviewPropertiesForItem:",
                    "inlinePreviewIconFlavorForItem:", "inlinePreviewFrameForItem:inHostingView:",
                    "inlinePreviewContentFrameForItem:inHostingView:", "inlinePreviewWillLoadForItem:",
                    "inlinePreviewIsVisible:forItem:"})

QO_DEFINE_CLASS(RV_TDesktopInlinePreviewController, QOObject)
QO_ADOPTS(TTrackingAreaOwnerProtocol)
QO_METHOD(mouseDown, "mouseDown:")
QO_METHOD(selectionDidChange, "selectionDidChange:")
QO_METHOD(stopInlinePreviewForItem, "stopInlinePreviewForItem:")
QO_METHOD(trackingMouseEntered, "mouseEntered:")
QO_METHOD(trackingMouseExited, "mouseExited:")
QO_END_CLASS

namespace {

// The node object a tracking event's area carries, or nil.
QOObject* InlinePreviewItemOfEvent(QOEvent* event) {
    // Each step allows for null, so an event without a tracking area, or an area without user
    // info, gives a null item. The handlers still record such a request.
    QOTrackingArea* area = event ? event->trackingArea() : nullptr;
    QODictionary* info = area ? area->userInfo() : nullptr;
    return info ? info->objectForKey(kDesktopInlinePreviewNodeKey) : nullptr;
}

} // namespace

RV_TDesktopInlinePreviewController*
RV_TDesktopInlinePreviewController::initWithDataSource(TDesktopInlinePreviewDataSource* dataSource) {
    // The weak pointer means that the controller does not keep its data source alive.
    fDataSource = TQOWeakPtr<TDesktopInlinePreviewDataSource>(dataSource);
    return this;
}

void RV_TDesktopInlinePreviewController::setDataSource(TDesktopInlinePreviewDataSource* dataSource) {
    fDataSource = TQOWeakPtr<TDesktopInlinePreviewDataSource>(dataSource);
}

bool RV_TDesktopInlinePreviewController::inlinePreviewEnabled() const {
    std::lock_guard<std::mutex> guard(fMutex);
    return fEnabled;
}

void RV_TDesktopInlinePreviewController::setInlinePreviewEnabled(bool enabled) {
    std::lock_guard<std::mutex> guard(fMutex);
    // Only real changes are counted: starting from false, setting true, true and false adds 2.
    if (fEnabled == enabled) return;
    fEnabled = enabled;
    ++fEnabledChanges;
}

void RV_TDesktopInlinePreviewController::mouseDown(QOEvent* event) {
    record(Request::kMouseDown, InlinePreviewItemOfEvent(event));
}

void RV_TDesktopInlinePreviewController::selectionDidChange(QOSet* selectedItems) {
    // Only the number of selected items is kept, not the items themselves, and a null set counts
    // as 0.
    record(Request::kSelectionChanged, nullptr, selectedItems ? selectedItems->count() : 0);
}

void RV_TDesktopInlinePreviewController::stopInlinePreviewForItem(QOObject* item) {
    record(Request::kStop, item);
}

void RV_TDesktopInlinePreviewController::trackingMouseEntered(QOEvent* event) {
    record(Request::kEntered, InlinePreviewItemOfEvent(event));
}

void RV_TDesktopInlinePreviewController::trackingMouseExited(QOEvent* event) {
    record(Request::kExited, InlinePreviewItemOfEvent(event));
}

std::vector<RV_TDesktopInlinePreviewController::Request>
RV_TDesktopInlinePreviewController::requests() const {
    std::lock_guard<std::mutex> guard(fMutex);
    // The copy is made under the lock, so the caller can go through it without the mutex while new
    // requests are being added.
    return fRequests;
}

void RV_TDesktopInlinePreviewController::clearRequests() {
    std::lock_guard<std::mutex> guard(fMutex);
    // Releases the references to the recorded items. The count of enabled changes is separate and
    // carries on.
    fRequests.clear();
}

uint64_t RV_TDesktopInlinePreviewController::enabledStateChanges() const {
    std::lock_guard<std::mutex> guard(fMutex);
    return fEnabledChanges;
}

void RV_TDesktopInlinePreviewController::record(Request::Kind kind, QOObject* item, uint64_t count) {
    // The mutex is not recursive, so a method that already holds it must not call record.
    std::lock_guard<std::mutex> guard(fMutex);
    // The entry holds a reference to its item, which therefore stays alive until the list is
    // cleared, and copies returned by requests() hold their own.
    fRequests.push_back(Request{kind, TQORef<QOObject>(item), count});
}
