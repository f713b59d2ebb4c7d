// View tool tips on screen: when the backend shows windows (or a test asks), a view's tip shows
// after the pointer has rested 0.5 s over it (on the run loop's clock) in a tool-tip window below
// the pointer, a borderless child window of the window under it that the window system keeps on
// the monitor. A move to a place with another tip (or none), a click, a key or a scroll hides it.
// The application tells the tips of every event it sends. Main thread only.
#pragma once

#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"

class QOEvent;
class QOString;

// The window a tip stands in: its text on the tool-tip background.
class QOToolTipWindow : public QOWindow {
    QO_CLASS(QOToolTipWindow, QOWindow)
public:
    // A window for the text, its top-left corner at a screen point.
    QOToolTipWindow* initWithText_topLeft(QOString* text, QOPoint topLeft);
    QOString* text() const { return fText.get(); }
    bool canBecomeKeyWindow() const override { return false; }
    bool canBecomeMainWindow() const override { return false; }

private:
    QOStrong<QOString> fText;
};

namespace QOToolTips {

// The delay before a tip shows, in seconds.
inline constexpr double kDelay = 0.5;
// Whether tips show on screen: the backend shows windows, or a test asked for it.
bool ShowOnScreen();
void _SetShowOnScreen(bool flag);
// The application's hook: every event it sends.
void NoteEvent(QOEvent* event);
// The tip window shown now, or null (for tests).
QOToolTipWindow* _ShownWindow();
// Hides the tip and forgets a pending one.
void Hide();

} // namespace QOToolTips
