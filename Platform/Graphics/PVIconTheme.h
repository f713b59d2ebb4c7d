// The freedesktop icon theme: finds the file of an icon name for a pixel size in the theme chain
// (the configured theme, the themes it inherits, then hicolor, then the unthemed pixmaps) and
// renders it: SVG through librsvg at any size, PNG through gdk-pixbuf, scaled to the size.
//
// The theme is read from the icon folders of $XDG_DATA_HOME, ~/.icons and $XDG_DATA_DIRS once,
// on first use. $ROVAN_ICON_THEME names another theme than Adwaita. A program may have the shared
// theme read on a thread of its own ahead of its first use (PrepareShared), from folders and a
// name it read from the environment itself: the job reads no environment.
//
// Symbol images need a few names only: the shared index (the same chain and folders, read from the
// index files alone, no folder listed) finds each name's files by their paths, with the answers of
// the whole theme, so a symbol does not wait for the whole theme to be read.
#pragma once

#include "Platform/Graphics/GXImage.h"

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct PVThemeIconFile {
    std::string path;
    std::string theme; // the theme whose folder holds it
    std::string name;  // the icon name that matched
    int size = 0;      // the folder's nominal size (pixels at its scale)
    int scale = 1;
    bool scalable = false;
    bool isSVG = false;
    bool isSymbolic = false; // a "-symbolic" icon: a one-colour shape
};

class PVIconTheme {
public:
    // The shared theme: the one PrepareShared is reading (waited for), else read now from the
    // environment's folders and name.
    static PVIconTheme& Shared();
    // The environment's icon folders and theme name (what Shared reads the theme from).
    static std::vector<std::string> EnvironmentIconFolders();
    static std::string EnvironmentThemeName();
    // Has the shared theme read from these folders and this theme by the job returned, which the
    // caller must run (on a thread of its own): the first Shared() waits for it. An empty job when
    // the shared theme is made or promised already.
    static std::function<void()> PrepareShared(std::vector<std::string> bases, std::string themeName);
    // A theme of its own read from these folders and this theme (not the shared one).
    static std::unique_ptr<PVIconTheme> ReadFrom(const std::vector<std::string>& bases, const std::string& themeName);
    // The index alone of the environment's theme (read once, on first use), and one of these
    // folders and this theme. Ask them with lookupDirect.
    static const PVIconTheme& SharedIndex();
    static std::unique_ptr<PVIconTheme> ReadIndexFrom(const std::vector<std::string>& bases,
                                                      const std::string& themeName);
    // The file of the names in the shared theme; names of symbolic icons alone (each ending
    // "-symbolic") are found through the shared index unless the whole theme is read already.
    // The same answer either way.
    static std::optional<PVThemeIconFile> LookupShared(const std::vector<std::string>& names, int pixelSize);

    // The best file for the first of the names that the theme chain has, for a square of
    // `pixelSize` pixels. Themes are searched in order, each for every name.
    std::optional<PVThemeIconFile> lookup(const std::vector<std::string>& names, int pixelSize) const;
    bool hasIcon(const std::string& name) const;
    // What lookup answers, found by the paths of each name's files in every folder of the chain
    // (each theme in order, each for every name), on a theme or an index alike.
    std::optional<PVThemeIconFile> lookupDirect(const std::vector<std::string>& names, int pixelSize) const;
    const std::vector<std::string>& themeChain() const { return fChain; }

    // Renders a file into a square of `pixelSize` pixels, centred and scaled to fit; symbolic
    // icons in `symbolicColor` (RGBA) when given. Owned by the caller; null when unreadable.
    static GXImageRef CreateImageFromFile(const PVThemeIconFile& file, int pixelSize,
                                          const std::array<double, 4>* symbolicColor);

    PVIconTheme(const PVIconTheme&) = delete;
    PVIconTheme& operator=(const PVIconTheme&) = delete;

private:
    PVIconTheme(const std::vector<std::string>& bases, const std::string& themeName, bool listFolders = true);
    struct Directory {
        std::string theme;
        std::string name; // the folder's path in the theme ("16x16/apps")
        int size = 0, scale = 1, minSize = 0, maxSize = 0, threshold = 2;
        enum Type { kFixed, kScalable, kThreshold } type = kThreshold;
    };
    struct Entry {
        size_t directory; // index in fDirectories, or SIZE_MAX for unthemed pixmaps
        std::string path;
        bool isSVG;
    };
    void loadTheme(const std::string& name, const std::vector<std::string>& bases);
    // The best of a name's files for the size (lookup's ranks), or none.
    std::optional<PVThemeIconFile> best(const std::vector<Entry>& entries, const std::string& name,
                                        int pixelSize) const;
    bool fListFolders = true;
    std::vector<std::string> fBases;
    std::vector<std::string> fChain;
    std::vector<Directory> fDirectories;
    // Per theme (index in fChain): icon name → files.
    std::vector<std::unordered_map<std::string, std::vector<Entry>>> fIcons;
    std::unordered_map<std::string, std::vector<Entry>> fPixmaps;
};
