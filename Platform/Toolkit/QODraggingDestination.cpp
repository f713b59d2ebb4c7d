// The destination side of drags: the state of a drag over our windows, the destination under the
// pointer, the cursor, and the drags a window backend reports (QODraggingBackend.h).
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QOThread.h"
#include "Platform/Toolkit/QOAccessibility.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QODraggingBackend.h"
#include "Platform/Toolkit/QODraggingPrivate.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOPromisedFiles.h"
#include "Platform/Toolkit/QOTrackingArea.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Platform/Types/QOTypeRegistry.h"

#include <map>
#include <set>
#include <string>

namespace {

// The drags known by number. A state stays until the next drag of its kind (begun here, or
// reported by the backend) replaces it, so the private drag framework still answers for a drag
// just dropped while its receiver finishes. Immortal.
struct DragStateRegistry {
    std::map<QOInteger, QOStrong<QODragState>> states;
    QOInteger lastNumber = 0;
};

DragStateRegistry& DragStates() {
    static auto* sRegistry = new DragStateRegistry;
    return *sRegistry;
}

// Forgets the earlier drags of one kind: every earlier drag begun here (a new session ended the
// one before it), or the drags of other programs no longer over our windows.
void ForgetFinishedDrags(bool beganHere) {
    auto& states = DragStates().states;
    for (auto it = states.begin(); it != states.end();) {
        QODragState* state = it->second.get();
        if (state->beganHere() == beganHere && (beganHere || !state->isOverWindow()))
            it = states.erase(it);
        else
            ++it;
    }
}

// A view registered for a uniform type takes the items of every type that conforms to it (text
// for "public.content"). A file URL is a URL: a view registered for URLs takes a drag of file
// URLs also when the items offer only the file URL type (as another program's file list comes
// from the backend).
bool DragTypesMeet(QOArray* registered, QOArray* offered) {
    if (!registered || !offered) return false;
    const bool offersFileURL = offered->containsObject(QOPasteboardTypeFileURL);
    for (QOUInteger i = 0; i < registered->count(); ++i) {
        QOObject* type = registered->objectAtIndex(i);
        if (offered->containsObject(type)) return true;
        if (offersFileURL && QOPasteboardTypeURL->isEqual(type)) return true;
        if (!type || !type->isKindOfClass(QOString::Class())) continue;
        const auto* wanted = static_cast<const QOString*>(type);
        for (QOUInteger j = 0; j < offered->count(); ++j) {
            QOObject* given = offered->objectAtIndex(j);
            if (given && given->isKindOfClass(QOString::Class()) &&
                QOTypeConformsTo(static_cast<const QOString*>(given), wanted))
                return true;
        }
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Dragging info defaults

// Each promise's source writes its file into a private folder of its own when its URL is read;
// the files are then moved in whole (QOPromisedFiles.h).
QOArray* QODraggingInfo::namesOfPromisedFilesDroppedAtDestination(QOURL* dropDestination) {
    return QOReceivePromisedFiles(draggingPasteboard(), dropDestination);
}

// ---------------------------------------------------------------------------------------------
// Drag state

QO_DEFINE_CLASS(QODragState, QOObject)
QO_ADOPTS(QODraggingInfo)
QO_END_CLASS

QODragState::QODragState() = default;

QODragState::~QODragState() = default;

QOInteger QODragState::NextNumber() {
    return ++DragStates().lastNumber;
}

QODragState* QODragState::Find(QOInteger number) {
    auto& states = DragStates().states;
    auto it = states.find(number);
    return it == states.end() ? nullptr : it->second.get();
}

void QODragState::unregister() {
    QOStrong<QODragState> keep(this);
    DragStates().states.erase(fNumber);
}

QODragState* QODragState::initWithSession(QODraggingSession* session) {
    QOObject::init();
    fSession = session;
    fNumber = NextNumber();
    fDownFlags = session ? session->mouseDownModifierFlags() : 0;
    fFlags = fDownFlags;
    ForgetFinishedDrags(true);
    DragStates().states[fNumber] = this;
    return this;
}

QODragState* QODragState::initWithPasteboard_offeredOperations(QOPasteboard* pasteboard,
                                                               QODragOperation offered) {
    QOObject::init();
    fPasteboard = pasteboard;
    fOffered = offered;
    fNumber = NextNumber();
    ForgetFinishedDrags(false);
    DragStates().states[fNumber] = this;
    return this;
}

QODragOperation QODragState::draggingSourceOperationMask() {
    if (fSession)
        return fSession->_operationMaskForContext_modifiers(QODraggingContextWithinApplication, fFlags);
    return QODragOperationMaskForModifiers(fOffered, fFlags);
}

QODragOperation QODragState::allowableActions() {
    if (fSession) return fSession->_sourceMaskForContext(QODraggingContextWithinApplication);
    return fOffered;
}

QOObject* QODragState::draggingSource() {
    QODraggingSource* source = fSession ? fSession->draggingSource() : nullptr;
    return source ? source->qoObject() : nullptr;
}

QOPasteboard* QODragState::draggingPasteboard() {
    if (fSession) return fSession->draggingPasteboard();
    return fPasteboard.get();
}

QOArray* QODragState::offeredTypes() {
    QOPasteboard* pasteboard = draggingPasteboard();
    if (!pasteboard) return nullptr;
    if (!fOfferedTypes || fOfferedTypesChangeCount != pasteboard->changeCount()) {
        // Every type of every item, once per change of the pasteboard (not at each move).
        QOStrong<QOMutableArray> types(QOMutableArray::arrayWithCapacity(8));
        std::set<std::u16string> seen;
        const long count = pasteboard->_itemCount();
        for (long i = 0; i < count; ++i) {
            QOArray* itemTypes = pasteboard->_itemAtIndex(i)->types();
            for (QOUInteger t = 0; itemTypes && t < itemTypes->count(); ++t) {
                auto* type = static_cast<QOString*>(itemTypes->objectAtIndex(t));
                if (seen.insert(std::u16string(type->view())).second) types->addObject(type);
            }
        }
        fOfferedTypes = types.get();
        fOfferedTypesChangeCount = pasteboard->changeCount();
    }
    return fOfferedTypes.get();
}

QOView* QODragState::DestinationAt(QOWindow* window, QOPoint location, QOArray* offered) {
    QOView* content = window ? window->contentView() : nullptr;
    if (!content || !offered) return nullptr;
    for (QOView* view = content->hitTest(location); view; view = view->superview())
        if (DragTypesMeet(view->registeredDraggedTypes(), offered)) return view;
    return nullptr;
}

void QODragState::showCursor() {
    QOCursor* cursor = QOCursor::arrowCursor();
    if (fDestination) {
        if (fOperation == QODragOperationNone)
            cursor = QOCursor::operationNotAllowedCursor();
        else if (fOperation & (QODragOperationMove | QODragOperationGeneric | QODragOperationPrivate))
            cursor = QOCursor::arrowCursor();
        else if (fOperation & QODragOperationCopy)
            cursor = QOCursor::dragCopyCursor();
        else if (fOperation & QODragOperationLink)
            cursor = QOCursor::dragLinkCursor();
    }
    cursor->set();
}

QODragOperation QODragState::update(QOWindow* window, QOPoint location) {
    QOStrong<QODragState> keep(this);
    fWindow = window;
    fLocation = location;
    // The toolkit's flags are the drag's for the whole drag, over our windows and outside them
    // (a source asks them wherever the pointer is).
    QOEventSetCurrentModifierFlags(fFlags & QOEventModifierFlagDeviceIndependentMask);
    QOStrong<QOView> target(DestinationAt(window, location, offeredTypes()));
    if (target.get() != fDestination.get()) {
        if (QOStrong<QOView> old = std::move(fDestination)) old->draggingExited(this);
        fOperation = QODragOperationNone;
        fDestination = target;
        if (target) {
            fOperation = target->draggingEntered(this);
            // The destination may show the dragged items its own way while the drag is over it.
            if (fDestination.get() == target.get()) target->updateDraggingItemsForDrag(this);
        }
    } else if (target) {
        fOperation = target->draggingUpdated(this);
    }
    showCursor();
    return fOperation;
}

QODragOperation QODragState::moveTo(QOWindow* window, QOPoint location, QOEventModifierFlags backendFlags) {
    fBackendFlags = backendFlags;
    fFlags = QODraggingModifierFlags(backendFlags);
    return update(window, location);
}

QODragOperation QODragState::modifiersChanged(QOEventModifierFlags backendFlags) {
    fBackendFlags = backendFlags;
    fFlags = QODraggingModifierFlags(backendFlags);
    if (!fWindow) return QODragOperationNone;
    return update(fWindow.get(), fLocation);
}

void QODragState::leave() {
    QOStrong<QODragState> keep(this);
    if (QOStrong<QOView> old = std::move(fDestination)) old->draggingExited(this);
    fOperation = QODragOperationNone;
    // A drag of ours still running keeps the drag's flags outside our windows; at its end, or as
    // another program's drag leaves, the toolkit's flags are the seat's again.
    const bool stillOurs = fSession && !fSession->isEnded();
    QOEventSetCurrentModifierFlags((stillOurs ? fFlags : fBackendFlags) &
                                   QOEventModifierFlagDeviceIndependentMask);
    fWindow.reset();
    QOCursor::arrowCursor()->set();
}

QODragOperation QODragState::drop(QOWindow* window, QOPoint location, QOEventModifierFlags backendFlags) {
    QOStrong<QODragState> keep(this);
    fBackendFlags = backendFlags;
    fFlags = QODraggingModifierFlags(backendFlags);
    fUpFlags = fFlags;
    // The drop is where the last move was; a drop elsewhere is first a move there.
    if (window != fWindow.get() || location.x != fLocation.x || location.y != fLocation.y || !fDestination)
        update(window, location);
    QOStrong<QOView> target = std::move(fDestination);
    const QODragOperation offered = fOperation;
    bool performed = false;
    if (target && offered != QODragOperationNone) {
        if (target->prepareForDragOperation(this) && target->performDragOperation(this)) {
            performed = true;
            QOAccessibilityPostNotification(target.get(), QOAccessibilityDragAcceptedNotification);
            target->concludeDragOperation(this);
        }
    } else if (target) {
        target->draggingExited(this);
    }
    if (target) target->draggingEnded(this);
    fOperation = QODragOperationNone;
    QOEventSetCurrentModifierFlags(fBackendFlags & QOEventModifierFlagDeviceIndependentMask);
    fWindow.reset();
    QOCursor::arrowCursor()->set();
    if (!performed) return QODragOperationNone;
    return fDropActionsSet ? fDropActions : offered;
}

// ---------------------------------------------------------------------------------------------
// Drags the window system reports

QOInteger QODraggingBackend::dragEntered(QOWindow* window, QOPoint location, QOEventModifierFlags flags,
                                         QOPasteboard* pasteboard, QODragOperation offeredOperations,
                                         QODraggingSession* session, QODragOperation* outOperation) {
    QO_DEBUG_CHECK(QOIsMainThread(), "toolkit objects live on the main thread");
    QODragState* state = session ? QODragState::Find(session->draggingSequenceNumber()) : nullptr;
    if (!state) {
        auto made = QOStrong<QODragState>::Adopt(
            (new QODragState)->initWithPasteboard_offeredOperations(pasteboard, offeredOperations));
        state = made.get(); // the registry keeps it
    }
    const QODragOperation operation = state->moveTo(window, location, flags);
    if (outOperation) *outOperation = operation;
    return state->draggingSequenceNumber();
}

QODragOperation QODraggingBackend::dragMoved(QOInteger drag, QOPoint location, QOEventModifierFlags flags) {
    QODragState* state = QODragState::Find(drag);
    if (!state || !state->draggingDestinationWindow()) return QODragOperationNone;
    return state->moveTo(state->draggingDestinationWindow(), location, flags);
}

void QODraggingBackend::setOfferedOperations(QOInteger drag, QODragOperation offeredOperations) {
    if (QODragState* state = QODragState::Find(drag); state && !state->beganHere())
        state->setOfferedOperations(offeredOperations);
}

QODragOperation QODraggingBackend::dragModifiersChanged(QOInteger drag, QOEventModifierFlags flags) {
    QODragState* state = QODragState::Find(drag);
    return state ? state->modifiersChanged(flags) : QODragOperationNone;
}

void QODraggingBackend::dragLeft(QOInteger drag) {
    if (QODragState* state = QODragState::Find(drag)) {
        QOStrong<QODragState> keep(state);
        state->leave();
        // The backend's own flags come back once the drag is off our windows.
        if (!state->beganHere()) state->unregister();
    }
}

QODragOperation QODraggingBackend::dragDropped(QOInteger drag, QOPoint location, QOEventModifierFlags flags) {
    QODragState* state = QODragState::Find(drag);
    if (!state) return QODragOperationNone;
    QOStrong<QODragState> keep(state);
    QOWindow* window = state->draggingDestinationWindow();
    return window ? state->drop(window, location, flags) : QODragOperationNone;
}

void QODraggingBackend::dragFinished(QOInteger drag) {
    if (QODragState* state = QODragState::Find(drag))
        if (!state->beganHere()) state->unregister();
}

// ---------------------------------------------------------------------------------------------
// Enumerating the dragged items for a destination

namespace {
// Walks the pasteboard's items for the classes (see QODraggingInfo); `kept`, when given, holds the
// items handed out by index and hands the same ones out again.
void EnumerateDraggingItemsOfPasteboard(QOPasteboard* board, const std::vector<const QOClass*>& classes,
                                        const QODraggingInfo::DraggingItemBlock& block,
                                        std::map<QOInteger, QOStrong<QODraggingItem>>* kept) {
    QOStrong<QOPasteboard> pasteboard(board);
    if (!pasteboard || !block || classes.empty()) return;
    // Hold the items: a reader may change the pasteboard.
    std::vector<QOStrong<QOPasteboardItem>> items;
    const long count = pasteboard->_itemCount();
    for (long i = 0; i < count; ++i)
        items.emplace_back(pasteboard->_itemAtIndex(i));
    for (size_t i = 0; i < items.size(); ++i) {
        const QOInteger index = static_cast<QOInteger>(i);
        QOStrong<QODraggingItem> item;
        if (kept) {
            auto it = kept->find(index);
            if (it != kept->end() && it->second->item())
                for (const QOClass* cls : classes)
                    if (cls && it->second->item()->isKindOfClass(cls)) {
                        item = it->second;
                        break;
                    }
        }
        if (!item) {
            auto object =
                QOStrong<QOObject>::Adopt(pasteboard->_newObjectReadFromItem_classes(items[i], classes));
            if (!object) continue;
            item = QOStrong<QODraggingItem>::Adopt((new QODraggingItem)->initWithPasteboardWriter(object));
            if (kept) (*kept)[index] = item;
        }
        bool stop = false;
        block(item, index, &stop);
        if (stop) break;
    }
}
} // namespace

void QODraggingInfo::enumerateDraggingItemsWithOptions_forView_classes_searchOptions_usingBlock(
    QODraggingItemEnumerationOptions options, QOView* view, const std::vector<const QOClass*>& classes,
    QODictionary* searchOptions, const DraggingItemBlock& block) {
    (void)options;
    (void)view;
    (void)searchOptions;
    EnumerateDraggingItemsOfPasteboard(draggingPasteboard(), classes, block, nullptr);
}

void QODragState::enumerateDraggingItemsWithOptions_forView_classes_searchOptions_usingBlock(
    QODraggingItemEnumerationOptions options, QOView* view, const std::vector<const QOClass*>& classes,
    QODictionary* searchOptions, const DraggingItemBlock& block) {
    (void)options;
    (void)view;
    (void)searchOptions;
    EnumerateDraggingItemsOfPasteboard(draggingPasteboard(), classes, block, &fKeptItems);
}

std::vector<QODraggingItem*> QODragState::_keptDraggingItems() const {
    std::vector<QODraggingItem*> items;
    for (const auto& [index, item] : fKeptItems)
        items.push_back(item.get());
    return items;
}
