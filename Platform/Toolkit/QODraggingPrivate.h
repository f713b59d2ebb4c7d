// The state of one drag over this application's windows, shared by the in-process tracking of a
// session and the drags a window backend reports: the destination under the pointer and what it
// answered, the dragging info destinations see, and what the private drag framework (Tessen.h)
// answers for the drag. Main thread only.
#pragma once

#include "Platform/Toolkit/QODraggingInfo.h"
#include "Platform/Toolkit/QODraggingSession.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/Tessen.h"

#include <map>
#include <vector>

class QOArray;
class QOPasteboard;
class QOView;
class QOWindow;

class QODragState final : public QOObject, public QODraggingInfo {
    QO_CLASS(QODragState, QOObject)
public:
    QODragState();
    // A drag begun here (session set) or a drag of another program (pasteboard and offered
    // operations). Registers itself under its number: the session's, or a new one.
    QODragState* initWithSession(QODraggingSession* session);
    QODragState* initWithPasteboard_offeredOperations(QOPasteboard* pasteboard, QODragOperation offered);

    // -- QODraggingInfo
    QOPoint draggingLocation() override { return fLocation; }
    QODragOperation draggingSourceOperationMask() override;
    QOObject* draggingSource() override;
    QOWindow* draggingDestinationWindow() override { return fWindow.get(); }
    QOInteger draggingSequenceNumber() override { return fNumber; }
    QOPasteboard* draggingPasteboard() override;
    QODragOperation _lastDestinationOperation() override { return fOperation; }
    void enumerateDraggingItemsWithOptions_forView_classes_searchOptions_usingBlock(
        QODraggingItemEnumerationOptions options, QOView* view, const std::vector<const QOClass*>& classes,
        QODictionary* searchOptions, const DraggingItemBlock& block) override;
    QODraggingFormation draggingFormation() override { return fFormation; }
    void setDraggingFormation(QODraggingFormation formation) override { fFormation = formation; }
    // The dragged items handed out so far, by the index of their pasteboard item, with what the
    // destinations set on them (the drag's pictures over our windows).
    std::vector<QODraggingItem*> _keptDraggingItems() const;

    // -- Tracking. Locations are in the window's base coordinates (null window: over none of
    // ours). Each answers the operation the destination takes now.
    QODragOperation moveTo(QOWindow* window, QOPoint location, QOEventModifierFlags backendFlags);
    QODragOperation modifiersChanged(QOEventModifierFlags backendFlags);
    // The pointer left our windows: the destination hears draggingExited.
    void leave();
    // The drop at the location: answers the operation carried out (none when refused).
    QODragOperation drop(QOWindow* window, QOPoint location, QOEventModifierFlags backendFlags);

    QODraggingSession* session() const { return fSession.get(); }
    QOView* destination() const { return fDestination.get(); }
    bool isOverWindow() const { return fWindow.get() != nullptr; }

    // -- For Tessen.
    QOEventModifierFlags currentFlags() const { return fFlags; }
    QOEventModifierFlags mouseDownFlags() const { return fDownFlags; }
    QOEventModifierFlags mouseUpFlags() const { return fUpFlags; }
    QODragOperation allowableActions();
    void setOfferedOperations(QODragOperation offered) { fOffered = offered; }
    void setDropActions(QODragOperation actions) {
        fDropActions = actions;
        fDropActionsSet = true;
    }
    bool beganHere() const { return fSession.get() != nullptr; }
    OSType standardDropLocation() const { return fDropLocation; }
    void setStandardDropLocation(OSType location) { fDropLocation = location; }
    void changeBehaviors(uint32_t set, uint32_t clear) { fBehaviors = (fBehaviors | set) & ~clear; }

    // The state of a drag by number (null when unknown).
    static QODragState* Find(QOInteger number);
    // Forgets the state registered under its number.
    void unregister();
    // A new drag number (never 0).
    static QOInteger NextNumber();
    // The destination view under a point of the window (base coordinates): the deepest view there
    // registered for one of the offered types.
    static QOView* DestinationAt(QOWindow* window, QOPoint location, QOArray* offered);
    // The types of all the pasteboard's items, each once.
    QOArray* offeredTypes();

protected:
    ~QODragState() override;

private:
    QODragOperation update(QOWindow* window, QOPoint location);
    void showCursor();

    QOInteger fNumber = 0;
    QOStrong<QODraggingSession> fSession;
    QOStrong<QOPasteboard> fPasteboard; // a drag of another program
    QODragOperation fOffered = QODragOperationEvery;
    QOStrong<QOWindow> fWindow;
    QOStrong<QOView> fDestination;
    QOPoint fLocation{};
    QODragOperation fOperation = QODragOperationNone;
    QOEventModifierFlags fFlags = 0;        // after the drag's mapping
    QOEventModifierFlags fBackendFlags = 0; // as the backend reported them
    QOEventModifierFlags fDownFlags = 0;
    QOEventModifierFlags fUpFlags = 0;
    QODragOperation fDropActions = QODragOperationNone;
    bool fDropActionsSet = false;
    OSType fDropLocation = kTessenDropLocationUnknown;
    uint32_t fBehaviors = 0;
    QOStrong<QOArray> fOfferedTypes;
    long fOfferedTypesChangeCount = -1;
    QODraggingFormation fFormation = QODraggingFormationDefault;
    std::map<QOInteger, QOStrong<QODraggingItem>> fKeptItems; // by pasteboard item index
};
