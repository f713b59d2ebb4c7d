// rovan-panel: the host program that embeds the browser as a file chooser.
//
// The browser view, its data source and the window backend do not exist yet, so the panel cannot
// show a folder. Until they do, it says so plainly and exits.
#include <cstdio>

int main(int argc, char** argv) {
    const char* folder = argc > 1 ? argv[1] : "(home)";
    std::printf("rovan-panel: asked to show %s\n", folder);
    std::printf("rovan-panel: this build has only the platform foundation (objects, run loop, graphics);\n"
                "             listing a folder the way the browser shows it arrives with the data source.\n");
    return 0;
}
