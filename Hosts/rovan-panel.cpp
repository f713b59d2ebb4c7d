// rovan-panel: the host program that embeds the browser as a file chooser.
//
// The browser view, its data source and the window backend do not exist yet, so the panel cannot
// show a folder. Until they do, it says so plainly and exits.
#include <cstdio>

int main(int argc, char** argv) {
    const char* folder = argc > 1 ? argv[1] : "(home)";
    std::printf("rovan-panel: asked to show %s\n", folder);
    std::printf("rovan-panel: this build has the platform foundation and the view toolkit, which draws\n"
                "             windows offscreen only; listing a folder the way the browser shows it arrives\n"
                "             with the data source, and windows on the screen with the window backend.\n");
    return 0;
}
