/*
 * Turns icon names and a pixel size into a theme file, and that file into a square bitmap.
 * Construction walks the theme chain through loadTheme, which records the folders and, for a whole
 * theme, the files listed in them. lookup takes its candidates from those listings and
 * lookupDirect probes paths instead; both leave the choice among a name's themed files to best.
 * The process-wide theme comes either from a job promised by PrepareShared or from the first call
 * of Shared, and gSharedRead tells LookupShared when it can be used without waiting.
 */
#include "Platform/Graphics/PVIconTheme.h"

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/GXSVGLibrary.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The reading uses no locale (the theme may be read on a thread while the main thread sets the
// locale): the files' blanks and numbers are ASCII.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Text of blanks alone ends with b equal to e and gives an empty string.
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// Empty items are dropped, so "a, ,b," gives just "a" and "b".
std::vector<std::string> SplitList(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, sep)) {
        item = Trim(item);
        if (!item.empty()) out.push_back(item);
    }
    return out;
}

// index.theme: section → key → value.
using IniFile = std::unordered_map<std::string, std::unordered_map<std::string, std::string>>;

// A file that cannot be opened gives an empty result. Keys before the first header land in the
// section with the empty name; a repeated section is merged and a repeated key keeps its last
// value.
IniFile ReadIni(const fs::path& path) {
    IniFile ini;
    std::ifstream in(path);
    std::string line, section;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        // A line that passes this test has at least two characters, as its first and last differ,
        // so the length below cannot wrap around.
        if (line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        // The first "=" splits the line, so a value may itself contain "=".
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        ini[section][Trim(line.substr(0, eq))] = Trim(line.substr(eq + 1));
    }
    return ini;
}

// Answers the fallback unless the whole text is a number from 1 to 99999: "16" and "+16" give 16,
// while "16px", "0" and "-4" give the fallback.
int ToInt(const std::unordered_map<std::string, std::string>& keys, const char* key, int fallback) {
    auto it = keys.find(key);
    if (it == keys.end()) return fallback;
    const std::string& text = it->second;
    // std::from_chars does not accept a leading plus sign, so it is stepped over here.
    const char* first = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
    long v = 0;
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), v);
    return (error == std::errc() && end == text.data() + text.size() && v > 0 && v < 100000)
               ? static_cast<int>(v)
               : fallback;
}

} // namespace

// The order is the precedence: loadTheme takes a theme's index from the first folder that has one.
// A variable set to an empty string counts as unset. With only HOME=/home/u set, the result is
// /home/u/.local/share/icons, /home/u/.icons, /usr/local/share/icons, /usr/share/icons.
std::vector<std::string> PVIconTheme::EnvironmentIconFolders() {
    std::vector<std::string> bases;
    const char* home = std::getenv("HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome)
        bases.push_back(std::string(dataHome) + "/icons");
    else if (home && *home)
        bases.push_back(std::string(home) + "/.local/share/icons");
    if (home && *home) bases.push_back(std::string(home) + "/.icons");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    for (const std::string& d :
         SplitList(dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share", ':'))
        bases.push_back(d + "/icons");
    return bases;
}

std::string PVIconTheme::EnvironmentThemeName() {
    const char* configured = std::getenv("ROVAN_ICON_THEME");
    return configured && *configured ? configured : "Adwaita";
}

namespace {

// The icon name of a file in a theme folder, or empty for files that are not icons we read.
std::string IconNameOfFile(const std::string& file, bool* isSVG) {
    // The comparison is strict, so a file called just ".png" is not an icon with an empty name.
    auto endsWith = [&](const char* suffix) {
        const size_t n = std::char_traits<char>::length(suffix);
        return file.size() > n && file.compare(file.size() - n, n, suffix) == 0;
    };
    // Pre-rendered recolourable PNGs of symbolic icons: the SVG next to them serves instead.
    if (endsWith(".symbolic.png")) return {};
    if (endsWith(".png")) {
        *isSVG = false;
        return file.substr(0, file.size() - 4);
    }
    if (endsWith(".svg")) {
        *isSVG = true;
        return file.substr(0, file.size() - 4);
    }
    return {};
}

} // namespace

namespace {

// The shared theme's making: promised by PrepareShared, or not. Never destroyed.
struct SharedThemeMaking {
    // Guards the two fields below. It is held just long enough to read or set them, never while a
    // theme is being read.
    std::mutex lock;
    // Set by whichever comes first, Shared or PrepareShared; from then on PrepareShared gives out
    // no job.
    bool started = false;
    // Stays invalid unless PrepareShared promised a theme, which is how Shared knows whether there
    // is a job to wait for.
    std::shared_future<PVIconTheme*> made;
};

SharedThemeMaking& Making() {
    static auto* const sMaking = new SharedThemeMaking;
    return *sMaking;
}

// The shared theme once it is read (by Shared or by a prepared job), else null.
std::atomic<const PVIconTheme*> gSharedRead{nullptr};

} // namespace

PVIconTheme& PVIconTheme::Shared() {
    // The language runs this initialiser once and makes concurrent callers wait for it. The theme
    // is never deleted, so references to it stay valid until the process ends.
    static PVIconTheme* const sTheme = [] {
        std::shared_future<PVIconTheme*> made;
        {
            // The future is copied out under the lock and waited for outside it; otherwise a call
            // of PrepareShared would block for as long as the theme is being read.
            SharedThemeMaking& making = Making();
            std::lock_guard<std::mutex> hold(making.lock);
            making.started = true;
            made = making.made;
        }
        // A job dropped unrun breaks its promise: the theme is read here then.
        if (made.valid()) try {
                // Blocks until the job has run. A job that is kept but never run would hold this
                // up for ever, so its owner must run it or destroy it, and must not call Shared on
                // the job's thread before running it.
                return made.get();
            } catch (const std::future_error&) {
            }
        return new PVIconTheme(EnvironmentIconFolders(), EnvironmentThemeName());
    }();
    // The release store pairs with the acquire load in LookupShared: a thread that sees the
    // pointer also sees the finished maps behind it.
    gSharedRead.store(sTheme, std::memory_order_release);
    return *sTheme;
}

std::function<void()> PVIconTheme::PrepareShared(std::vector<std::string> bases, std::string themeName) {
    SharedThemeMaking& making = Making();
    std::lock_guard<std::mutex> hold(making.lock);
    if (making.started) return {};
    making.started = true;
    // std::function needs a copyable callable and a promise can only be moved, hence the shared
    // pointer. The promise breaks when the last copy of an unrun job goes away, which wakes Shared
    // with a future_error.
    auto promise = std::make_shared<std::promise<PVIconTheme*>>();
    making.made = promise->get_future().share();
    return [promise, bases = std::move(bases), themeName = std::move(themeName)] {
        auto* theme = new PVIconTheme(bases, themeName);
        // Published before the promise is kept, so symbolic lookups can use the whole theme even
        // if Shared has not been called. The job is good for one run: a second set_value would
        // throw.
        gSharedRead.store(theme, std::memory_order_release);
        promise->set_value(theme);
    };
}

std::unique_ptr<PVIconTheme> PVIconTheme::ReadFrom(const std::vector<std::string>& bases,
                                                   const std::string& themeName) {
    // std::make_unique cannot reach the private constructor, so the object is made with new.
    return std::unique_ptr<PVIconTheme>(new PVIconTheme(bases, themeName));
}

// With listFolders false the icon and pixmap maps stay empty, so lookup and hasIcon find nothing
// on this object; lookupDirect is the one to ask.
const PVIconTheme& PVIconTheme::SharedIndex() {
    static const PVIconTheme* const sIndex =
        new PVIconTheme(EnvironmentIconFolders(), EnvironmentThemeName(), false);
    return *sIndex;
}

std::unique_ptr<PVIconTheme> PVIconTheme::ReadIndexFrom(const std::vector<std::string>& bases,
                                                        const std::string& themeName) {
    return std::unique_ptr<PVIconTheme>(new PVIconTheme(bases, themeName, false));
}

std::optional<PVThemeIconFile> PVIconTheme::LookupShared(const std::vector<std::string>& names,
                                                         int pixelSize) {
    // std::all_of is true for an empty list, hence the separate test. A single name without the
    // suffix sends the whole list to Shared, which may have to wait for the full theme. The bare
    // suffix, nine characters long, does not count as a symbolic name.
    const bool symbolic = !names.empty() && std::all_of(names.begin(), names.end(), [](const std::string& n) {
        return n.size() > 9 && n.compare(n.size() - 9, 9, "-symbolic") == 0;
    });
    if (!symbolic) return Shared().lookup(names, pixelSize);
    // The whole theme when it is read already (its answers are the index's, found by a hash).
    if (const PVIconTheme* read = gSharedRead.load(std::memory_order_acquire))
        return read->lookup(names, pixelSize);
    // Neither starts nor waits for the reading of the whole theme.
    return SharedIndex().lookupDirect(names, pixelSize);
}

namespace {

const char* const kPixmapsFolder = "/usr/share/pixmaps";

} // namespace

PVIconTheme::PVIconTheme(const std::vector<std::string>& bases, const std::string& themeName,
                         bool listFolders)
    : fListFolders(listFolders), fBases(bases) {
    loadTheme(themeName, bases);
    // hicolor goes last, behind every inherited theme, because loadTheme passes over it as a
    // parent. It is already in the chain when it is the requested theme, and it is the only
    // candidate left when the requested theme is not found.
    if (std::find(fChain.begin(), fChain.end(), "hicolor") == fChain.end()) loadTheme("hicolor", bases);
    if (!fListFolders) return;
    std::error_code ec;
    for (const char* pixmaps : {kPixmapsFolder}) {
        for (const auto& e : fs::directory_iterator(pixmaps, ec)) {
            bool svg = false;
            const std::string name = IconNameOfFile(e.path().filename().string(), &svg);
            // Pixmaps belong to no Directory. SIZE_MAX marks that, and such entries must not be
            // given to best, which uses the number as an index into fDirectories.
            if (!name.empty()) fPixmaps[name].push_back({SIZE_MAX, e.path().string(), svg});
        }
    }
}

// Appends the theme and then its parents, depth first. If X inherits A and B, and A inherits C,
// the chain becomes X, A, C, B.
void PVIconTheme::loadTheme(const std::string& name, const std::vector<std::string>& bases) {
    // The name becomes one path component below each base, so anything other than a plain folder
    // name is refused.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return;
    // Ends inheritance cycles and keeps a theme reached by two routes at its first place. This
    // works because the name enters fChain before its parents are loaded.
    if (std::find(fChain.begin(), fChain.end(), name) != fChain.end()) return;
    IniFile ini;
    bool found = false;
    // Only the first index found is read, but icon files are gathered from the theme's folder in
    // every base, so a user folder can add files to a system theme.
    for (const std::string& base : bases) {
        const fs::path index = fs::path(base) / name / "index.theme";
        std::error_code ec;
        if (fs::exists(index, ec)) {
            ini = ReadIni(index);
            found = true;
            break;
        }
    }
    if (!found) return;
    // fChain and fIcons grow together and share this index.
    const size_t themeIndex = fChain.size();
    fChain.push_back(name);
    fIcons.emplace_back();
    const auto& head = ini["Icon Theme"];
    std::vector<std::string> dirs;
    if (auto it = head.find("Directories"); it != head.end()) dirs = SplitList(it->second, ',');
    if (auto it = head.find("ScaledDirectories"); it != head.end())
        for (const std::string& d : SplitList(it->second, ','))
            dirs.push_back(d);
    // A folder may be named in both lists; taking it once keeps its files from being entered
    // twice.
    std::set<std::string> seen;
    for (const std::string& dirName : dirs) {
        if (!seen.insert(dirName).second || dirName.find("..") != std::string::npos) continue;
        auto sit = ini.find(dirName);
        if (sit == ini.end()) continue;
        const auto& keys = sit->second;
        Directory d;
        d.theme = name;
        d.name = dirName;
        d.size = ToInt(keys, "Size", 0);
        // A folder without a usable Size cannot be ranked, so it is left out.
        if (d.size == 0) continue;
        d.scale = ToInt(keys, "Scale", 1);
        // Without limits of its own a folder covers its nominal size alone: a scalable one with
        // just Size=48 is an exact match only at 48 pixels at scale 1.
        d.minSize = ToInt(keys, "MinSize", d.size);
        d.maxSize = ToInt(keys, "MaxSize", d.size);
        d.threshold = ToInt(keys, "Threshold", 2);
        auto tit = keys.find("Type");
        const std::string type = tit == keys.end() ? "Threshold" : tit->second;
        d.type = type == "Fixed"      ? Directory::kFixed
                 : type == "Scalable" ? Directory::kScalable
                                      : Directory::kThreshold;
        const size_t dirIndex = fDirectories.size();
        fDirectories.push_back(d);
        // An index stops here: it needs the folder's sizes, not its files.
        if (!fListFolders) continue;
        for (const std::string& base : bases) {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(fs::path(base) / name / dirName, ec)) {
                bool svg = false;
                const std::string icon = IconNameOfFile(e.path().filename().string(), &svg);
                if (!icon.empty()) fIcons[themeIndex][icon].push_back({dirIndex, e.path().string(), svg});
            }
        }
    }
    if (auto it = head.find("Inherits"); it != head.end())
        for (const std::string& parent : SplitList(it->second, ','))
            if (parent != "hicolor") loadTheme(parent, bases);
}

// Answers from the listings, whatever the size, so it is meaningful only for a theme read with its
// folders listed.
bool PVIconTheme::hasIcon(const std::string& name) const {
    for (const auto& icons : fIcons)
        if (icons.count(name)) return true;
    return fPixmaps.count(name) != 0;
}

// The lower rank wins, then the shorter distance. For 24 pixels, a threshold folder of 16 covers
// 14 to 18 and gets rank 4, one of 48 gets rank 2 and wins over it, and a scalable folder covering
// 8 to 512 gets rank 1 and beats both. No entries give no file.
std::optional<PVThemeIconFile> PVIconTheme::best(const std::vector<Entry>& entries, const std::string& name,
                                                 int pixelSize) const {
    // Ranks: 0 an exact raster, 1 an exact scalable file, 2 the smallest larger raster, 3 any
    // scalable file, 4 the largest smaller raster.
    const Entry* best = nullptr;
    int bestRank = INT_MAX;
    long bestDistance = LONG_MAX;
    for (const Entry& e : entries) {
        const Directory& d = fDirectories[e.directory];
        // The real side in pixels: Size 16 at Scale 2 holds pictures of 32 pixels.
        const int px = d.size * d.scale;
        int rank;
        long distance = 0;
        const bool scalable = d.type == Directory::kScalable;
        if (scalable) {
            rank = (pixelSize >= d.minSize * d.scale && pixelSize <= d.maxSize * d.scale) ? 1 : 3;
            distance = rank == 1 ? 0 : std::labs(static_cast<long>(d.maxSize * d.scale) - pixelSize);
        } else {
            // The tolerance is scaled too: size 32, threshold 2 and scale 2 accept 60 to 68
            // pixels. A fixed folder accepts its own size only.
            const int lo = d.type == Directory::kThreshold ? (d.size - d.threshold) * d.scale : px;
            const int hi = d.type == Directory::kThreshold ? (d.size + d.threshold) * d.scale : px;
            if (pixelSize >= lo && pixelSize <= hi) {
                rank = 0;
                // Neighbouring tolerances can overlap, so the distance still counts among exact
                // matches.
                distance = std::labs(static_cast<long>(px) - pixelSize);
            } else if (px > pixelSize) {
                rank = 2;
                distance = px - pixelSize;
            } else {
                rank = 4;
                distance = pixelSize - px;
            }
        }
        // On a full tie the earlier entry stays, so the order in which callers collect entries
        // (folder first, then base) is part of the result.
        if (rank < bestRank || (rank == bestRank && distance < bestDistance)) {
            best = &e, bestRank = rank, bestDistance = distance;
        }
    }
    if (!best) return std::nullopt;
    const Directory& d = fDirectories[best->directory];
    PVThemeIconFile f;
    f.path = best->path;
    f.theme = d.theme;
    f.name = name;
    f.size = d.size;
    f.scale = d.scale;
    f.scalable = d.type == Directory::kScalable;
    f.isSVG = best->isSVG;
    f.isSymbolic = name.size() > 9 && name.compare(name.size() - 9, 9, "-symbolic") == 0;
    return f;
}

namespace {

// theme stays empty and isSymbolic false, so CreateImageFromFile leaves such a picture in its own
// colours whatever its name.
PVThemeIconFile PixmapFile(const std::string& name, const std::string& path, bool isSVG) {
    PVThemeIconFile f;
    f.path = path;
    f.name = name;
    f.isSVG = isSVG;
    f.scalable = isSVG;
    return f;
}

// Whether a folder holds an entry of the name (of any type, as a listing shows it).
bool HasEntry(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a dangling link counts as present, just as it does in a
    // directory listing.
    return lstat(path.c_str(), &st) == 0;
}

} // namespace

std::optional<PVThemeIconFile> PVIconTheme::lookup(const std::vector<std::string>& names,
                                                   int pixelSize) const {
    pixelSize = std::max(1, pixelSize);
    // Themes are the outer loop: with names a and b, a first theme that has only b wins over a
    // later theme that has a.
    for (size_t t = 0; t < fIcons.size(); ++t) {
        for (const std::string& name : names) {
            auto it = fIcons[t].find(name);
            if (it == fIcons[t].end()) continue;
            if (std::optional<PVThemeIconFile> f = best(it->second, name, pixelSize)) return f;
        }
    }
    for (const std::string& name : names) {
        auto it = fPixmaps.find(name);
        if (it == fPixmaps.end() || it->second.empty()) continue;
        return PixmapFile(name, it->second.front().path, it->second.front().isSVG);
    }
    return std::nullopt;
}

std::optional<PVThemeIconFile> PVIconTheme::lookupDirect(const std::vector<std::string>& names,
                                                         int pixelSize) const {
    pixelSize = std::max(1, pixelSize);
    // The files a listing would take for the name: "NAME.png" and "NAME.svg" (never a name with a
    // "/", nor a pre-rendered ".symbolic.png").
    auto filesOf = [](const std::string& name) {
        std::vector<std::pair<std::string, bool>> files;
        if (name.empty() || name.find('/') != std::string::npos) return files;
        for (const char* extension : {".png", ".svg"}) {
            bool svg = false;
            const std::string file = name + extension;
            // The round trip applies the listing's own rules: for the name "x.symbolic" the PNG
            // candidate "x.symbolic.png" yields no name and is dropped, while "x.symbolic.svg" is
            // kept.
            if (IconNameOfFile(file, &svg) == name) files.emplace_back(file, svg);
        }
        return files;
    };
    for (const std::string& theme : fChain) {
        // The bases holding the theme's folder; the others hold none of its files.
        std::vector<std::string> bases;
        for (const std::string& base : fBases) {
            struct stat st;
            const std::string folder = base + "/" + theme;
            // stat follows links here, so a theme folder that is itself a link is searched.
            // Testing the folder once spares a probe for every file below it.
            if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) bases.push_back(folder + "/");
        }
        if (bases.empty()) continue;
        for (const std::string& name : names) {
            const auto files = filesOf(name);
            std::vector<Entry> entries;
            // Entries are collected by folder, then base, as loadTheme does, so that best settles
            // ties by the same folder and base order.
            for (size_t i = 0; i < fDirectories.size(); ++i) {
                if (fDirectories[i].theme != theme) continue;
                for (const std::string& base : bases)
                    for (const auto& [file, svg] : files) {
                        std::string path = base + fDirectories[i].name + "/" + file;
                        if (HasEntry(path)) entries.push_back({i, std::move(path), svg});
                    }
            }
            // A name with no files gives no answer from best, and the next name is tried in the
            // same theme.
            if (std::optional<PVThemeIconFile> f = best(entries, name, pixelSize)) return f;
        }
    }
    for (const std::string& name : names)
        for (const auto& [file, svg] : filesOf(name)) {
            const std::string path = std::string(kPixmapsFolder) + "/" + file;
            if (HasEntry(path)) return PixmapFile(name, path, svg);
        }
    return std::nullopt;
}

GXImageRef PVIconTheme::CreateImageFromFile(const PVThemeIconFile& file, int pixelSize,
                                            const std::array<double, 4>* symbolicColor) {
    // Sizes outside 1 to 4096 give null before anything is allocated.
    if (pixelSize <= 0 || pixelSize > 4096) return nullptr;
    GXContextRef ctx =
        GXBitmapContextCreate(nullptr, pixelSize, pixelSize, 8, 0, nullptr, kGXBitmapInfoNative);
    if (!ctx) return nullptr;
    // Stays false when the file cannot be read or rendered, so the caller gets null and not an
    // empty picture.
    bool drew = false;
    if (file.isSVG) {
        // Without the SVG library there is no handle, and the SVG counts as unreadable.
        const GXSVGLibrary* svg = GXSVGLibraryLoaded();
        GError* error = nullptr;
        RsvgHandle* handle = svg ? svg->newFromFile(file.path.c_str(), &error) : nullptr;
        if (handle) {
            // librsvg draws y down with the origin at the top left: undo the context's flip.
            cairo_t* cr = ctx->cairo();
            cairo_save(cr);
            cairo_identity_matrix(cr);
            const RsvgRectangle viewport{0, 0, static_cast<double>(pixelSize),
                                         static_cast<double>(pixelSize)};
            drew = svg->renderDocument(handle, cr, &viewport, &error);
            cairo_restore(cr);
            g_object_unref(handle);
        }
        // Covers a failure of either call: error is still null when rendering starts if loading
        // succeeded.
        if (error) g_error_free(error);
    } else {
        GXImageSourceRef source = GXImageSourceCreateWithPath(file.path.c_str());
        // Decoders shrink large pictures while reading them, far faster than drawing them small.
        GXImageRef image = GXImageSourceCreateThumbnailAtIndex(source, 0, static_cast<size_t>(pixelSize));
        if (image) {
            const double w = static_cast<double>(GXImageGetWidth(image)),
                         h = static_cast<double>(GXImageGetHeight(image));
            // The longer side fills the square: a 64 by 32 picture at 16 pixels gets a factor of
            // 0.25 and is drawn 16 by 8, starting at (0, 4).
            const double s = pixelSize / std::max(w, h);
            const GXRect fit{{(pixelSize - w * s) / 2, (pixelSize - h * s) / 2}, {w * s, h * s}};
            GXContextSetInterpolationQuality(ctx, kGXInterpolationDefault);
            GXContextDrawImage(ctx, fit, image);
            drew = true;
        }
        GXImageRelease(image);
        GXImageSourceRelease(source);
    }
    // Source-in keeps the coverage already drawn and replaces its colour, so the fill must come
    // after the drawing; the untouched parts of the square stay transparent.
    if (drew && file.isSymbolic && symbolicColor) {
        GXContextSetBlendMode(ctx, kGXBlendModeSourceIn);
        const auto& c = *symbolicColor;
        GXContextSetRGBFillColor(ctx, c[0], c[1], c[2], c[3]);
        GXContextFillRect(ctx, {{0, 0}, {static_cast<double>(pixelSize), static_cast<double>(pixelSize)}});
    }
    GXImageRef result = drew ? GXBitmapContextCreateImage(ctx) : nullptr;
    GXContextRelease(ctx);
    return result;
}
