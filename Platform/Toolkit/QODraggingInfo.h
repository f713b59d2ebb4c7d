// What a dragging destination is told about a drag over it: where the drag is, what the source
// allows, who the source is, the pasteboard of the dragged items. A drag this process began
// (QODraggingSession.h) and a drag from another program that the window backend delivers
// (QODraggingBackend.h) both reach destinations as a QODraggingInfo; tables and outlines take
// their drop model from it, and tests may hand them a stand-in.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"

#include <functional>
#include <vector>

class QOArray;
class QOClass;
class QODictionary;
class QODraggingItem;
class QOPasteboard;
class QOURL;
class QOView;
class QOWindow;

// The operations a drag can carry out (a bit mask).
using QODragOperation = QOUInteger;
enum : QODragOperation {
    QODragOperationNone = 0,
    QODragOperationCopy = 1,
    QODragOperationLink = 2,
    QODragOperationGeneric = 4,
    QODragOperationPrivate = 8,
    QODragOperationMove = 16,
    QODragOperationDelete = 32,
    QODragOperationEvery = ~QODragOperation(0),
};

// How the dragged images gather under the pointer.
using QODraggingFormation = QOInteger;
enum : QODraggingFormation {
    QODraggingFormationDefault = 0,
    QODraggingFormationNone = 1,
    QODraggingFormationPile = 2,
    QODraggingFormationList = 3,
    QODraggingFormationStack = 4,
};

// How dragged items are enumerated for a destination.
using QODraggingItemEnumerationOptions = QOUInteger;
enum : QODraggingItemEnumerationOptions {
    QODraggingItemEnumerationConcurrent = 1 << 0, // accepted; the items are walked in order
    QODraggingItemEnumerationClearNonenumeratedImages = 1 << 16,
};

// The accessibility notification posted on a destination view that performed a drop.
inline QOString* const QOAccessibilityDragAcceptedNotification =
    QOSTR("QOAccessibilityDragAcceptedNotification");

class QODraggingInfo : public virtual QOProtocol {
    QO_PROTOCOL(QODraggingInfo)
public:
    // The location of the drag in the destination window's base coordinates.
    virtual QOPoint draggingLocation() = 0;
    // The operations the source allows, the modifier rule applied.
    virtual QODragOperation draggingSourceOperationMask() = 0;
    // The object that started the drag (null when it is in another application).
    virtual QOObject* draggingSource() { return nullptr; }
    virtual QOWindow* draggingDestinationWindow() { return nullptr; }
    virtual QOInteger draggingSequenceNumber() { return 0; }
    // The pasteboard that holds the dragged items: the drag pasteboard by default.
    virtual QOPasteboard* draggingPasteboard();
    // Where the dragged image is, in the destination window's base coordinates (the location by
    // default).
    virtual QOPoint draggedImageLocation() { return draggingLocation(); }

    // Walks the pasteboard's items in order: each item that one of `classes` reads (the first
    // class that does, as readObjectsForClasses_options reads) is handed to `block` as a dragging item
    // whose `item` is the object made, with the item's index among all items; `*stop = true`
    // ends the walk. Items no class reads are skipped (their index still counts). `view` and
    // `searchOptions` are accepted and not consulted. A drag's own information keeps the items it
    // handed out, so that what a destination sets on them (frames, pictures) stays for the drag.
    using DraggingItemBlock = std::function<void(QODraggingItem* item, QOInteger index, bool* stop)>;
    virtual void enumerateDraggingItemsWithOptions_forView_classes_searchOptions_usingBlock(
        QODraggingItemEnumerationOptions options, QOView* view, const std::vector<const QOClass*>& classes,
        QODictionary* searchOptions, const DraggingItemBlock& block);

    // How the dragged pictures gather under the pointer while over the destination (a
    // destination may set it in `updateDraggingItemsForDrag`).
    virtual QODraggingFormation draggingFormation() { return QODraggingFormationDefault; }
    virtual void setDraggingFormation(QODraggingFormation formation) { (void)formation; }

    // The names (an autoreleased array of strings) of the promised files of the drag, placed in
    // `dropDestination` (a file URL of a folder): each item's promised URL is read, which has its
    // source write the file into a private folder, and the file is moved in whole, under a
    // numbered name when its own is taken (QOPromisedFiles.h). Empty when nothing arrived.
    virtual QOArray* namesOfPromisedFilesDroppedAtDestination(QOURL* dropDestination);

    // The operation the current destination answered last (entered or updated), none when none:
    // what a destination that does not follow the updates goes on answering.
    virtual QODragOperation _lastDestinationOperation() { return QODragOperationNone; }
};
