// Drops from other programs on our windows, as the GTK backend hands them to the dragging
// model: a drag that entered (with the data it offers already read), its motions, its leave and
// its drop. Main thread.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/GTK/QOGtkDropReader.h"
#include "Platform/Toolkit/QOEvent.h"

typedef struct _GtkWidget GtkWidget;

namespace QOGtk {

// What the model is told of a drag over one of our windows, and answers with the operation it
// would carry out (the toolkit's operation bits; 0: none).
class DropHandler {
public:
    struct Drag {
        long windowNumber = 0;
        QOPoint location{};               // window base coordinates (bottom-left origin)
        QOEventModifierFlags modifiers = 0; // the seat's, in the drag mapping (DragModifierFlags)
        QOUInteger allowedOperations = 0; // what the source offers, as operation bits
        bool fromThisProcess = false;     // a drag one of our own windows began
        DropOffer offer;                  // the types offered and the data read of them
        long sequenceNumber = 0;          // the model's number for this drag (its handler sets it)
    };
    virtual ~DropHandler() = default;
    virtual QOUInteger entered(Drag& drag) = 0;
    virtual QOUInteger moved(Drag& drag) = 0;
    virtual void exited(Drag& drag) = 0;
    // The drop: answers the operation carried out, which finishes the drop (0: none).
    virtual QOUInteger dropped(Drag& drag) = 0;
};

// The handler drops go to (null: every drop is refused).
void SetDropHandler(DropHandler* handler);
DropHandler* CurrentDropHandler();

// Puts a drop target on a toplevel window's drawing area.
void InstallDropTarget(GtkWidget* area, long windowNumber);

} // namespace QOGtk
