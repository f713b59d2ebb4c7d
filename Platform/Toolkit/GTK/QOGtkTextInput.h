// The text system on the desktop: the input method engine over GTK's input method contexts, the
// clipboard mirror, the text key bindings and the caret blink settings. The backend starts it
// when it installs. Main thread only.
#pragma once

#include "Platform/Object/QOGeometry.h"

typedef struct _GdkDisplay GdkDisplay;
typedef struct _GtkSettings GtkSettings;
typedef struct _GtkIMContext GtkIMContext;
typedef struct _GtkWidget GtkWidget;
class QOGtkBackend;
class QOPasteboard;

namespace QOGtk {

// Sets the input method factory, the key binding table and the clipboard mirror for the display.
void StartTextSystem(QOGtkBackend* backend, GdkDisplay* display);
// Reads "gtk-cursor-blink", "gtk-cursor-blink-time" and "gtk-cursor-blink-timeout".
void ApplyTextSettings(GtkSettings* settings);

// The pasteboard's change observer while the backend runs: the general pasteboard's text goes to
// the desktop's clipboard at once.
void WritePasteboardToClipboard(QOPasteboard* pasteboard);

// For tests: where the focused input method was last told the caret is, in its toplevel's
// drawing area (points, top-left origin); and how many clipboard reads have arrived and how many writes went
// to the desktop.
QORect LastCursorLocation();
// The input method context of a toplevel's drawing area (null before a text view used it).
GtkIMContext* InputMethodContextOfArea(GtkWidget* area);
long ClipboardArrivals();
long ClipboardWrites();

} // namespace QOGtk
