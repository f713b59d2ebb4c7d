// Drags and drops on the desktop: the GTK backend's runner of the model's drags (a GDK drag over
// a content provider of the dragged items) and the drop target of each toplevel window, which
// hands drags of other programs (and real drags of our own) to the dragging model
// (Platform/Toolkit/QODraggingBackend.h). Main thread.
#pragma once

#include "Platform/Toolkit/QODraggingBackend.h"

typedef struct _GtkWidget GtkWidget;

namespace QOGtk {

// Installs the runner of the model's drags (the backend does as it starts).
void InstallDragRunner();

// Puts a drop target on a toplevel window's drawing area.
void InstallDropTarget(GtkWidget* area, long windowNumber);

} // namespace QOGtk
