// rovan-panel: the host program that embeds the browser as a file chooser.
//
// The browser view and its data source do not exist yet, so the panel cannot show a folder.
// It chooses its backend as every host does (ROVAN_BACKEND, else its own choice of a real
// screen), says which one it has, and exits; without a display it says so and stays in the
// terminal.
#include "Platform/Toolkit/GTK/QOGtkBackend.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    const char* folder = argc > 1 ? argv[1] : "(home)";
    std::printf("rovan-panel: asked to show %s\n", folder);
    std::string message;
    if (QOGtkBackend::InstallForHost("gtk", &message))
        std::printf("rovan-panel: windows will show on the display\n");
    else
        std::printf("rovan-panel: staying in the terminal: %s\n", message.c_str());
    std::printf("rovan-panel: listing a folder the way the browser shows it arrives with the data source.\n");
    return 0;
}
