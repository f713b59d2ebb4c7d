// rovan-panel --snapshot: a folder shown in a browser pane of an offscreen window, its picture
// written as PNG.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Shared/TViewStyle.h"

#include <cstdio>
#include <string>

struct PanelSnapshotRequest {
    // The folder as typed (empty: the home folder), the PNG file, and the pane's view style.
    std::string folder;
    std::string file;
    TViewStyle viewStyle = 'Nlsv';
    // How long the folder's first population may take before the snapshot is given up.
    double timeoutSeconds = 60.0;
};

// The size of the snapshot window's frame, in points.
QOSize PanelSnapshotWindowSize();

// Checks the folder (before anything is built: a folder that does not exist, is not a folder or
// cannot be read is refused with its path and the reason), shows it in a pane of an offscreen
// window, waits for the pane's first population and writes the window's picture to the file.
// Answers the exit status (0, or 1 with one line on `err`); nothing is written on failure.
// Main thread; the offscreen backend is installed for the call when another one is current.
int RunPanelSnapshot(const PanelSnapshotRequest& request, FILE* err);
