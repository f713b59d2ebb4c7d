// rovan-panel --list (and --watch): opens the folder in a browser data source with the standard
// list view settings, prints its first complete listing as the list view shows it and, with
// --watch, every change the data source announces until interrupted.
#pragma once

#include "Hosts/PanelArguments.h"

// RunPanelList's answer when the watched folder was deleted (the program exits with status 1).
constexpr int kPanelListFolderGone = 3;

// 0 listed (and watched until interrupted); kPanelExitInterrupted interrupted before it printed;
// kPanelListFolderGone the watched folder deleted; 1 the folder cannot be listed (said on standard
// error); 2 a grouping the library cannot show.
int RunPanelList(const PanelArguments& args);
