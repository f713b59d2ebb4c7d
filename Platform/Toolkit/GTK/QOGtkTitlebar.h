// The title bar the toolkit draws for titled windows (GTK draws none): the title centred, and the
// close, minimise and maximise buttons as "gtk-decoration-layout" lists them, on its side and in
// its order (those it leaves out, or the window's style does not allow, are not drawn). Layout,
// hit testing and the title bar click settings are pure functions; the painter draws with the
// toolkit's graphics. Main thread (the painter).
#pragma once

#include "Platform/Object/QOGeometry.h"

#include <string>
#include <vector>

class GXContext;
class QOWindow;

namespace QOGtk {

struct TitlebarButton {
    char kind = 0; // 'c' close, 'm' minimise, 'x' maximise
    QORect rect{}; // window base coordinates (bottom-left origin)
};

// Whether the window has a title bar the toolkit draws.
bool HasTitlebar(unsigned long styleMask);
// The title bar's rectangle in window base coordinates (the top 28 points), or the zero
// rectangle for a window without one.
QORect TitlebarRect(QOSize frameSize, unsigned long styleMask);
// The buttons of a window of the frame size and style, for the layout's sides ("c", "mx", ...).
std::vector<TitlebarButton> TitlebarButtons(QOSize frameSize, unsigned long styleMask,
                                            const std::string& left, const std::string& right);
// The kind of the button under a point (window base coordinates), or 0.
char TitlebarButtonAt(const std::vector<TitlebarButton>& buttons, QOPoint point);

// What a double, middle or secondary click in the title bar does ("gtk-titlebar-double-click",
// "-middle-click", "-right-click"); unknown values do nothing.
enum class TitlebarAction { Nothing, Lower, Minimize, ToggleMaximize, Menu };
TitlebarAction ParseTitlebarAction(const char* value);

// Draws the title bar of the window into its back buffer (a context whose user space is the
// window's base coordinates), clipped to `region`. A transparent title bar draws no background
// and no separator, so the content under it shows. `pressed` is the kind of the button held.
void PaintTitlebar(QOWindow* window, GXContext* context, QORect region, const std::string& left,
                   const std::string& right, char pressed);

} // namespace QOGtk
