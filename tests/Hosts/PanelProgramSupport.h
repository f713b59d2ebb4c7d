// rovan-panel run as a child process by the tests: its arguments and environment, its standard
// output and error read whole, its exit status; and, on the test display, its window driven with
// xdotool.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace paneltest {

struct ProgramRun {
    int status = -1; // the exit status, 128 + the signal when killed, -1 when it did not start
    bool signaled = false; // ended by a signal (status is then 128 + the signal)
    std::string out, err;
};

// A running rovan-panel. Standard input is /dev/null; `closeOut` starts it with standard output
// closed. `env` entries "NAME=VALUE" are set, "NAME=" unset. With a `launcher` (a program looked up
// in PATH and its arguments), that is run instead, with the program's path and `args` after its
// own arguments.
class PanelProcess {
public:
    PanelProcess(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                 bool closeOut = false, const std::vector<std::string>& launcher = {});
    ~PanelProcess();
    PanelProcess(const PanelProcess&) = delete;
    PanelProcess& operator=(const PanelProcess&) = delete;

    bool started() const { return fPid > 0; }
    // The program's process id while it runs (until its end has been read).
    pid_t pid() const { return fPid; }
    // Reads what the child wrote so far without waiting; true while it runs.
    bool running();
    // Waits (at most `seconds`) for its end, reading everything; killed after that.
    ProgramRun finish(double seconds = 60);
    const std::string& out() const { return fRun.out; }
    const std::string& err() const { return fRun.err; }

    // -- On the test display (xdotool). The chooser's window, titled `title`, within `seconds`;
    // 0 when none showed.
    unsigned long waitForWindow(const std::string& title, double seconds = 30);
    // Focuses the window and types the keys (xdotool key names, e.g. "Down", "shift+Down").
    bool keys(unsigned long window, const std::vector<std::string>& keys);
    // Types the text into the focused window.
    bool type(unsigned long window, const std::string& text);
    // Focuses the window, moves the pointer to (x, y) of it (pixels from its top-left corner) and
    // clicks the button `count` times in a row (a double click for 2).
    bool click(unsigned long window, int x, int y, int button = 1, int count = 1);
    // Focuses the window and drags with button 1 from (x0, y0) to (x1, y1) of it, in pixels from
    // its top-left corner, through a few points on the way; released at the end.
    bool drag(unsigned long window, int x0, int y0, int x1, int y1);
    // The program's windows on the screen (its menus too), as xdotool finds them.
    std::vector<unsigned long> visibleWindows();

private:
    void drain(int timeoutMs);

    pid_t fPid = -1;
    int fOut = -1, fErr = -1;
    ProgramRun fRun;
};

// Runs rovan-panel to its end (at most 60 seconds).
ProgramRun RunPanel(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                    bool closeOut = false);

// Moves the pointer to the screen's far corner, off every window, so that no tool tip or hover
// of an earlier test is left where the next window opens.
bool MovePointerAway();

// A drag across the screen with button 1, from (x0, y0) to (x1, y1) in screen pixels, the keys
// (xdotool names, e.g. "ctrl"; empty: none) held from before the press to after the release. The
// pointer goes a few pixels at a time past the drag threshold, then across in even steps, a
// moment apart, so that the window system's drag protocol answers each move.
// With `escapeBeforeRelease`, Escape is pressed over (x1, y1) before the button goes up; with
// `keysOnceDragging` the keys go down only past the threshold (a Control press is no secondary
// click for a source of our toolkit then).
bool DragOnScreen(int x0, int y0, int x1, int y1, const std::string& keys = {}, bool escapeBeforeRelease = false,
                  bool keysOnceDragging = false);

// Moves the window to (x, y) of the screen; false when xdotool cannot.
bool MoveWindow(unsigned long window, int x, int y);

// A window's place on the screen and its size, in pixels; false when xdotool cannot tell.
bool WindowGeometry(unsigned long window, int* x, int* y, int* width, int* height);

// Whether the display tests may drive a window: the run's private X server is DISPLAY, and
// xdotool is there.
bool CanDriveTestDisplay(std::string* why);

} // namespace paneltest
