/*
 * Turns type codes, content types, file paths, symbol names and images into icons, and draws those
 * icons into bitmaps that a process-wide cache keeps. An icon boils down to a kind, a list of
 * theme icon names, an optional image and its decorations; updateKey() folds these into one string
 * used for equality, hashing and caching. A descriptor adds pixel size, scale, appearance and
 * flags, and the two keys joined name one cached bitmap. Drawing happens in the prepare calls,
 * while imageForImageDescriptor() only looks in the cache and answers a transparent placeholder on
 * a miss. Callers therefore prepare first and ask afterwards, or use
 * preparedImageForImageDescriptor() to do both. Locks guard the image cache, the placeholders and
 * the content type table, but not the icon objects themselves.
 */
#include "Platform/Graphics/PVIcon.h"

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/PVIconTheme.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

QO_DEFINE_CLASS(PVImageDescriptor, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(PVImage, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(PVIconDecoration, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(PVIcon, QOObject)
QO_END_CLASS

namespace {

using Names = std::vector<std::string>;

// The last resort for documents: appended to the names of every content type and drawn whenever a
// themed icon finds nothing. The order matters, as the first name the theme has wins.
const Names kGenericDocument = {"application-x-generic", "text-x-generic"};

// ---------------------------------------------------------------------------------------------
// The system's type codes and the theme icons that draw them.

struct TypeCodeEntry {
    OSType code;
    // Theme icon names in order of preference, from the specific to the general. For 'sbDc' a
    // theme without "folder-documents" still gets a plain "folder".
    Names names;
    // A key of Symbols(), so that PVThemeIconNamesForSymbol() can turn it into one-colour icon
    // names.
    const char* symbol;
};

// Built on the first call and constant from then on, so FindTypeCode() can hand out pointers into
// it that stay valid. The row for 'mitm' has no names because initWithTypeCode() draws that code
// as a stack of documents instead.
const std::vector<TypeCodeEntry>& TypeCodes() {
    static const std::vector<TypeCodeEntry> sTable = {
        {'fldr', {"folder"}, "folder"},
        {'gfld', {"folder-publicshare", "folder"}, "folder.badge.person.crop"},
        {'burn', {"folder"}, "burn"},
        {'sfld', {"folder-saved-search", "folder"}, "folder"},
        {'trsh', {"user-trash"}, "trash"},
        {'ftrh', {"user-trash-full", "user-trash"}, "trash"},
        {'mitm', {}, "doc"},
        {'ejec', {"media-eject"}, "eject"},
        {'root', {"computer"}, "pc"},
        {'APPL', {"application-x-executable"}, "circle.grid.2x2"},
        {'docu', kGenericDocument, "doc"},
        {'ques', {"dialog-question", "help-about"}, "questionmark"},
        {'srvr', {"network-server"}, "network"},
        {'hdsk', {"drive-harddisk"}, "internaldrive"},
        {'cddr', {"media-optical"}, "opticaldisc"},
        {'rmov', {"drive-removable-media"}, "externaldrive"},
        {'netw', {"network-workgroup"}, "network"},
        // Sidebar variants of the places.
        {'sbED', {"drive-removable-media"}, "externaldrive"},
        {'sbBj', {"folder"}, "brelin"},
        {'sbDc', {"folder-documents", "folder"}, "doc"},
        {'sbAF', {"document-open-recent", "folder"}, "clock"},
        {'sbMs', {"folder-music", "folder"}, "music"},
        {'sbMv', {"folder-videos", "folder"}, "film"},
        {'sbPc', {"folder-pictures", "folder"}, "camera"},
        {'sbDl', {"folder-download", "folder"}, "arrow.down.circle"},
        {'sbIC', {"folder"}, "nimbra"},
        {'sbIn', {"drive-harddisk"}, "internaldrive"},
        {'sbNw', {"network-workgroup"}, "network"},
        {'sbOD', {"media-optical"}, "opticaldisc"},
        {'sbDt', {"user-desktop", "folder"}, "menubar.quayline.rectangle"},
        {'sbHm', {"user-home", "folder"}, "house"},
        {'sbAp', {"applications-system", "folder"}, "tallimar"},
    };
    return sTable;
}

// A linear search, which is enough for a table this short. Null means the code has no row, and the
// caller chooses the fallback.
const TypeCodeEntry* FindTypeCode(OSType code) {
    for (const TypeCodeEntry& e : TypeCodes())
        if (e.code == code) return &e;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The program's symbol names and the symbolic theme icons that draw them.

const std::map<std::string, Names>& Symbols() {
    // The names stand here without the "-symbolic" ending, which PVThemeIconNamesForSymbol() adds
    // to each of them. A name written here with the ending would get it twice.
    static const std::map<std::string, Names> sTable = {
        {"wavelo", {"network-wireless"}},
        {"tallimar", {"view-app-grid", "applications-system"}},
        {"arrow.clockwise", {"view-refresh"}},
        {"arrow.down.circle", {"folder-download", "go-down"}},
        {"bolt.horizontal.nimbra", {"network-transmit-receive"}},
        {"bolt.horizontal.nimbra.fill", {"network-transmit-receive"}},
        {"brelin", {"emblem-shared"}},
        {"building.columns", {"network-server"}},
        {"burn", {"media-optical"}},
        {"camera", {"camera-photo"}},
        {"checkmark", {"object-select"}},
        {"chevron.down", {"pan-down"}},
        {"chevron.down.square.fill", {"pan-down"}},
        {"chevron.backward", {"go-previous"}},
        {"chevron.forward", {"go-next"}},
        {"chevron.up", {"pan-up"}},
        {"chevron.up.square.fill", {"pan-up"}},
        {"circlebadge", {"radio", "media-record"}},
        {"circlebadge.fill", {"media-record"}},
        {"circlebadge.2", {"radio-checked", "media-record"}},
        {"circle.grid.2x2", {"view-app-grid"}},
        {"clock", {"document-open-recent"}},
        {"pc", {"computer"}},
        {"doc", {"text-x-generic"}},
        {"doc.zipper", {"package-x-generic"}},
        {"eject", {"media-eject"}},
        {"eject.fill", {"media-eject"}},
        {"ellipsis", {"view-more-horizontal", "view-more"}},
        {"ellipsis.circle", {"view-more-horizontal", "view-more"}},
        {"ellipsis.circle.fill", {"view-more-horizontal", "view-more"}},
        {"exclamationmark.nimbra", {"dialog-warning"}},
        {"exclamationmark.triangle", {"dialog-warning"}},
        {"exclamationmark.nimbra.fill", {"dialog-warning"}},
        {"externaldrive", {"drive-removable-media", "drive-harddisk"}},
        {"eye", {"view-reveal"}},
        {"figure.walk.diamond", {"dialog-warning"}},
        {"film", {"folder-videos"}},
        {"folder", {"folder"}},
        {"folder.badge.plus", {"folder-new"}},
        {"gear", {"emblem-system"}},
        {"gearshape", {"emblem-system"}},
        {"gearshape.2", {"emblem-system"}},
        {"heart", {"emblem-favorite"}},
        {"hourglass.tophalf.fill", {"content-loading"}},
        {"house", {"user-home"}},
        {"nimbra", {"weather-overcast", "folder-remote"}},
        {"folder.badge.person.crop", {"folder-publicshare"}},
        {"nimbra.and.arrow.down", {"folder-download", "weather-overcast"}},
        {"nimbra.slash", {"network-offline"}},
        {"info.circle", {"dialog-information"}},
        {"internaldrive", {"drive-harddisk"}},
        {"list.bullet", {"view-list-bullet"}},
        {"list.bullet.indent", {"format-indent-more"}},
        {"solenwindow.badge.plus", {"window-new"}},
        {"menubar.quayline.rectangle", {"user-desktop"}},
        {"minus", {"list-remove"}},
        {"music", {"folder-music"}},
        {"network", {"network-workgroup"}},
        {"opticaldisc", {"media-optical"}},
        {"pencil.slash", {"action-unavailable"}},
        {"pencil.tip.crop.circle", {"document-edit"}},
        {"person", {"avatar-default"}},
        {"person.2", {"system-users", "avatar-default"}},
        {"person.3", {"system-users", "avatar-default"}},
        {"person.fill", {"avatar-default"}},
        {"person.2.fill", {"system-users", "avatar-default"}},
        {"person.3.fill", {"system-users", "avatar-default"}},
        {"person.crop.circle", {"avatar-default"}},
        {"person.crop.circle.fill", {"avatar-default"}},
        {"person.crop.circle.badge.plus", {"avatar-default"}},
        {"person.crop.circle.badge.checkmark", {"avatar-default"}},
        {"photo", {"image-x-generic", "folder-pictures"}},
        {"plus", {"list-add"}},
        {"plus.circle", {"list-add"}},
        {"plus.rectangle.on.folder", {"folder-new"}},
        {"plus.square.on.square", {"edit-copy"}},
        {"questionmark", {"dialog-question"}},
        {"rectangle.connected.to.line.below", {"network-wired"}},
        {"rectangle.split.3x1", {"view-dual"}},
        {"rotate.left", {"object-rotate-left"}},
        {"rotate.right", {"object-rotate-right"}},
        {"sidebar.leading", {"sidebar-show"}},
        {"square.and.arrow.up", {"send-to", "emblem-shared"}},
        {"square.grid.2x2", {"view-grid"}},
        {"square.grid.3x1.below.line.grid.1x2", {"view-grid"}},
        {"square.grid.3x1.folder.badge.plus", {"folder-new"}},
        {"squares.below.rectangle", {"view-paged"}},
        {"tag", {"bookmark-new", "starred"}},
        {"timeline.selection", {"view-continuous"}},
        {"trash", {"user-trash"}},
        {"wrench.and.screwdriver.fill", {"applications-engineering", "preferences-other"}},
        {"xmark", {"window-close"}},
        {"xmark.circle.fill", {"edit-clear"}},
    };
    return sTable;
}

// ---------------------------------------------------------------------------------------------
// Decoration image types.

struct DecorationEntry {
    const char* type;
    // Used exactly as written, unlike the names in Symbols(): a decoration that wants the
    // one-colour variant must spell out "-symbolic" itself.
    Names names;
    PVIconDecoration::Placement placement;
};

// The types are matched by their full text in PVIconDecoration::initWithImageType(). A type that
// has no row is taken there as a file path or as a theme icon name.
const std::vector<DecorationEntry>& DecorationTypes() {
    static const std::vector<DecorationEntry> sTable = {
        {"rovan.badge.shared", {"emblem-shared"}, PVIconDecoration::kBadge},
        {"rovan.badge.synchronizing", {"emblem-synchronizing"}, PVIconDecoration::kBadge},
        {"rovan.badge.readonly", {"emblem-readonly"}, PVIconDecoration::kBadge},
        {"rovan.badge.unreadable", {"emblem-unreadable"}, PVIconDecoration::kBadge},
        {"rovan.badge.important", {"emblem-important"}, PVIconDecoration::kBadge},
        {"rovan.badge.ok", {"emblem-default", "emblem-ok-symbolic"}, PVIconDecoration::kBadge},
        {"rovan.badge.favorite", {"emblem-favorite"}, PVIconDecoration::kBadge},
        {"rovan.badge.alias", {"emblem-symbolic-link"}, PVIconDecoration::kBadge},
        {kPVIconDecorationTypeLocked, {"emblem-readonly"}, PVIconDecoration::kBadge},
        {kPVIconDecorationTypeDropFolder, {"emblem-unreadable"}, PVIconDecoration::kBadge},
        {"rovan.emboss.shared", {"emblem-shared-symbolic"}, PVIconDecoration::kEmboss},
        {"rovan.emboss.documents", {"emblem-documents-symbolic"}, PVIconDecoration::kEmboss},
        {"rovan.emboss.music", {"emblem-music-symbolic"}, PVIconDecoration::kEmboss},
        {"rovan.emboss.photos", {"emblem-photos-symbolic"}, PVIconDecoration::kEmboss},
        {"rovan.emboss.videos", {"emblem-videos-symbolic"}, PVIconDecoration::kEmboss},
        {"rovan.emboss.synchronizing", {"emblem-synchronizing-symbolic"}, PVIconDecoration::kEmboss},
    };
    return sTable;
}

// ---------------------------------------------------------------------------------------------
// The image cache.

class ImageCache {
public:
    // Created on first use and never destroyed, so code that still runs while the process exits
    // can use the cache.
    static ImageCache& Shared() {
        static ImageCache* const sCache = new ImageCache;
        return *sCache;
    }
    // A retained image, or null.
    GXImageRef copy(const std::string& key) {
        std::lock_guard<std::mutex> lock(fLock);
        auto it = fEntries.find(key);
        if (it == fEntries.end()) {
            ++fMisses;
            return nullptr;
        }
        ++fHits;
        // splice() relinks the list node without copying it, so the iterator kept in the entry
        // still points at the right key.
        fOrder.splice(fOrder.begin(), fOrder, it->second.position);
        return GXImageRetain(it->second.image);
    }
    // Neither counts as a hit or miss nor refreshes the entry's place in the use order, so checks
    // made by the prepare calls leave the statistics to real lookups.
    bool contains(const std::string& key) {
        std::lock_guard<std::mutex> lock(fLock);
        return fEntries.count(key) != 0;
    }
    // Stores the image unless one is there already; answers the stored one, retained.
    GXImageRef store(const std::string& key, GXImageRef image) {
        std::lock_guard<std::mutex> lock(fLock);
        auto it = fEntries.find(key);
        if (it != fEntries.end()) return GXImageRetain(it->second.image);
        fOrder.push_front(key);
        // The cost is that of the pixel rows, padding included. A 64 by 64 image with 256 bytes
        // per row counts 16384 bytes; the key and the bookkeeping are not counted.
        const size_t bytes = GXImageGetBytesPerRow(image) * GXImageGetHeight(image);
        fEntries.emplace(key, Entry{GXImageRetain(image), bytes, fOrder.begin()});
        fBytes += bytes;
        // Runs after the new entry is in place, so an image larger than the whole limit drops out
        // again at once. The caller's own reference keeps the image alive for the retain below.
        evict();
        return GXImageRetain(image);
    }
    // A lower limit takes effect at once: the least recently used images go until the rest fits. A
    // limit of 0 empties the cache and keeps later images from staying in it.
    void setLimit(size_t bytes) {
        std::lock_guard<std::mutex> lock(fLock);
        fLimit = bytes;
        evict();
    }
    // Drops the cache's references and zeroes the counters but keeps the limit. Images that a
    // PVImage still holds live on through its own reference.
    void flush() {
        std::lock_guard<std::mutex> lock(fLock);
        for (auto& [key, e] : fEntries)
            GXImageRelease(e.image);
        fEntries.clear();
        fOrder.clear();
        fBytes = 0;
        fHits = fMisses = 0;
    }
    PVIconCacheStatistics statistics() {
        std::lock_guard<std::mutex> lock(fLock);
        return {fEntries.size(), fBytes, fHits, fMisses};
    }

private:
    struct Entry {
        // Owned by the entry: retained in store(), released in evict() and flush().
        GXImageRef image;
        size_t bytes;
        // The node of this key in fOrder, which lets copy() move it to the front without searching
        // the list.
        std::list<std::string>::iterator position;
    };
    // The caller must hold fLock, which is not recursive. Each round removes the key at the back
    // of fOrder from both containers, so these must list the same keys at all times, or the find()
    // would come back empty.
    void evict() {
        while (fBytes > fLimit && !fOrder.empty()) {
            auto it = fEntries.find(fOrder.back());
            fBytes -= it->second.bytes;
            GXImageRelease(it->second.image);
            fEntries.erase(it);
            fOrder.pop_back();
        }
    }
    std::mutex fLock;
    std::unordered_map<std::string, Entry> fEntries;
    std::list<std::string> fOrder; // most recently used first
    // The limit starts at 96 MiB (96 shifted left by 20 bits). That is room for 6144 images of 64
    // by 64 pixels at four bytes each, if the rows have no padding.
    size_t fBytes = 0, fLimit = 96u << 20, fHits = 0, fMisses = 0;
};

// A transparent square of the pixel size, shared.
GXImageRef PlaceholderImage(int pixelSize) {
    // One image is kept per pixel size for the rest of the process, outside the image cache and
    // its limit. The result carries no reference for the caller, who must not release it.
    static std::mutex sLock;
    static auto& sImages = *new std::map<int, GXImageRef>;
    std::lock_guard<std::mutex> lock(sLock);
    auto it = sImages.find(pixelSize);
    if (it != sImages.end()) return it->second;
    GXContextRef ctx =
        GXBitmapContextCreate(nullptr, pixelSize, pixelSize, 8, 0, nullptr, kGXBitmapInfoNative);
    GXImageRef image = GXBitmapContextCreateImage(ctx);
    GXContextRelease(ctx);
    // The map hands out the same image again and again without retaining it, so it must outlast
    // any balanced retain and release by its users.
    if (image) image->makeImmortal();
    sImages.emplace(pixelSize, image);
    return image;
}

// Template images are drawn in opaque black because only their coverage matters in the end.
// Otherwise the colour contrasts with the appearance: near white on dark, near black on light.
std::array<double, 4> SymbolColor(bool templ, bool dark) {
    if (templ) return {0, 0, 0, 1};
    return dark ? std::array<double, 4>{0.92, 0.92, 0.92, 1} : std::array<double, 4>{0.18, 0.18, 0.18, 1};
}

// Draws the theme icon of the first name the theme has into the square (side in points).
bool DrawThemeIcon(GXContextRef ctx, const Names& names, GXRect square, double scale,
                   const std::array<double, 4>& color) {
    // Points become device pixels, rounded and at least 1, so a tiny square still asks for a valid
    // size. A badge square of 8 points at scale 2 looks for a 16 pixel icon.
    const int px = std::max(1, static_cast<int>(std::lround(square.size.width * scale)));
    std::optional<PVThemeIconFile> file = PVIconTheme::LookupShared(names, px);
    // False tells the caller that nothing was drawn, so it can draw something else in its place.
    // The same answer covers a file that was found but could not be turned into an image.
    if (!file) return false;
    GXImageRef image = PVIconTheme::CreateImageFromFile(*file, px, &color);
    if (!image) return false;
    GXContextDrawImage(ctx, square, image);
    GXImageRelease(image);
    return true;
}

// A plain page with a folded corner, for a theme without a generic document.
void DrawPlainPage(GXContextRef ctx, double side) {
    // All measures are fractions of the side, with y growing upwards. For a side of 100 the page
    // spans x 20 to 80 and y 6 to 94, and the fold cuts the top right corner from (80, 76) to (62,
    // 94).
    const double x0 = side * 0.2, x1 = side * 0.8, y0 = side * 0.06, y1 = side * 0.94, fold = side * 0.18;
    GXContextBeginPath(ctx);
    GXContextMoveToPoint(ctx, x0, y0);
    GXContextAddLineToPoint(ctx, x1, y0);
    GXContextAddLineToPoint(ctx, x1, y1 - fold);
    GXContextAddLineToPoint(ctx, x1 - fold, y1);
    GXContextAddLineToPoint(ctx, x0, y1);
    GXContextClosePath(ctx);
    GXContextSetRGBFillColor(ctx, 0.98, 0.98, 0.98, 1);
    GXContextSetRGBStrokeColor(ctx, 0.55, 0.55, 0.55, 1);
    // One point wide up to a side of 64, then growing with the icon: a side of 128 gets a line of
    // 2.
    GXContextSetLineWidth(ctx, std::max(1.0, side / 64));
    GXContextDrawPath(ctx, kGXPathFillStroke);
}

// Asks the theme first and draws the page by hand only if that fails, so this step needs no icon
// theme to be installed.
void DrawGenericDocument(GXContextRef ctx, GXRect square, double scale) {
    if (DrawThemeIcon(ctx, kGenericDocument, square, scale, SymbolColor(false, false))) return;
    // DrawPlainPage() draws from the origin, so the square's corner is moved there. Without the
    // restore, the shift and the colours would carry over to the next document of a stack and to
    // the decorations.
    GXContextSaveGState(ctx);
    GXContextTranslateCTM(ctx, square.origin.x, square.origin.y);
    DrawPlainPage(ctx, square.size.width);
    GXContextRestoreGState(ctx);
}

// Copies the names, so the icon may be released afterwards. A null icon, or one that is not
// themed, such as a file icon, gives an empty list.
Names NamesOfGIcon(GIcon* icon) {
    Names names;
    if (icon && G_IS_THEMED_ICON(icon))
        for (const gchar* const* n = g_themed_icon_get_names(G_THEMED_ICON(icon)); n && *n; ++n)
            names.emplace_back(*n);
    return names;
}

// The content type of a MIME type or content-type name; empty when GIO knows neither.
std::string ContentTypeFor(const char* type) {
    // Null and "" give an empty result. A type for which GIO has no mapping comes back as it was
    // passed in.
    if (!type || !*type) return {};
    gchar* ct = g_content_type_from_mime_type(type);
    std::string result = ct ? ct : type;
    g_free(ct);
    return result;
}

} // namespace

// ---------------------------------------------------------------------------------------------

std::vector<std::string> PVThemeIconNamesForTypeCode(OSType type) {
    // An unknown code gives an empty list here, whereas an icon made from the same code falls back
    // to the generic document.
    const TypeCodeEntry* e = FindTypeCode(type);
    return e ? e->names : Names{};
}

// The table comes first: "gear" gives "emblem-system-symbolic". A name outside the table counts
// only if it ends in "-symbolic" with at least one character before that; anything else gives an
// empty list.
std::vector<std::string> PVThemeIconNamesForSymbol(const std::string& symbolName) {
    auto it = Symbols().find(symbolName);
    Names names;
    if (it != Symbols().end()) {
        for (const std::string& n : it->second)
            names.push_back(n + "-symbolic");
    } else if (symbolName.size() > 9 && symbolName.compare(symbolName.size() - 9, 9, "-symbolic") == 0) {
        names.push_back(symbolName); // a theme symbolic icon named directly
    }
    return names;
}

const char* PVCurrentDeviceSymbolName() {
    return "pc";
}

// These three functions are the outside access to the image cache. They act on the one cache
// shared by all icons and take its lock, so they may be called from any thread.
PVIconCacheStatistics PVIconCacheGetStatistics() {
    return ImageCache::Shared().statistics();
}
void PVIconCacheSetLimit(size_t bytes) {
    ImageCache::Shared().setLimit(bytes);
}
void PVIconCacheFlush() {
    ImageCache::Shared().flush();
}

// ---------------------------------------------------------------------------------------------
// Descriptors and images.

PVImageDescriptor* PVImageDescriptor::initWithSize_scale(QOSize size, double scale) {
    fSize = size;
    setScale(scale);
    return this;
}

// The pool owns the result, so a caller who keeps it must retain it. initWithSize_scale() on a new
// object leaves the reference with the caller.
PVImageDescriptor* PVImageDescriptor::descriptorWithSize_scale(QOSize size, double scale) {
    auto* d = (new PVImageDescriptor)->initWithSize_scale(size, scale);
    d->autorelease();
    return d;
}

// Icons are square, so the longer side decides. 16 by 10 points at scale 2 gives 32 pixels; a zero
// or negative size gives 1, and nothing exceeds 4096, which bounds the memory of one bitmap.
int PVImageDescriptor::pixelSize() const {
    const double side = std::max(fSize.width, fSize.height);
    return std::clamp(static_cast<int>(std::lround(side * fScale)), 1, 4096);
}

// Must contain every descriptor property that changes the drawing, or two different pictures would
// share one cache entry. 16 points at scale 2 with all options zero gives "32@2/0/0/0/0/0". The
// size enters in pixels, so point sizes that round to the same pixels at one scale share an image.
std::string PVImageDescriptor::cacheKey() const {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%d@%g/%u/%d/%d/%u/%u", pixelSize(), fScale, fAppearance, fTemplate,
                  fSelected, fVariantOptions, fBadgeOptions);
    return buf;
}

bool PVImageDescriptor::isEqual(const QOObject* other) const {
    if (other == this) return true;
    if (!other || !other->isKindOfClass(PVImageDescriptor::Class())) return false;
    auto* o = static_cast<const PVImageDescriptor*>(other);
    // The size is compared as well because the key holds only pixels: 16 by 16 and 16 by 10 points
    // have the same key but are not equal. The hash uses the key alone, which is still valid, as
    // equal descriptors have equal keys.
    return fSize == o->fSize && cacheKey() == o->cacheKey();
}

size_t PVImageDescriptor::hash() const {
    return std::hash<std::string>()(cacheKey());
}

// The copy is a new object that the caller owns. A property added to the class must be added here
// too, or copies would silently lose it.
QOObject* PVImageDescriptor::copy() const {
    auto* d = new PVImageDescriptor;
    d->fSize = fSize, d->fScale = fScale, d->fAppearance = fAppearance, d->fTemplate = fTemplate;
    d->fSelected = fSelected, d->fVariantOptions = fVariantOptions, d->fBadgeOptions = fBadgeOptions;
    return d;
}

// Retains the image, so the caller keeps and releases its own reference. A scale that is not
// positive becomes 1, because size() divides by it.
PVImage* PVImage::initWithGXImage_scale_placeholder(GXImageRef image, double scale, bool placeholder) {
    fImage = GXImageRetain(image);
    fScale = scale > 0 ? scale : 1;
    fPlaceholder = placeholder;
    return this;
}

PVImage::~PVImage() {
    GXImageRelease(fImage);
}

// The size in points: 64 pixels at scale 2 give 32.
QOSize PVImage::size() const {
    return {GXImageGetWidth(fImage) / fScale, GXImageGetHeight(fImage) / fScale};
}

// ---------------------------------------------------------------------------------------------
// Decorations.

PVIconDecoration* PVIconDecoration::initWithImageType(const char* imageType) {
    fImageType = imageType ? imageType : "";
    for (const DecorationEntry& e : DecorationTypes()) {
        if (fImageType == e.type) {
            fNames = e.names;
            fPlacement = e.placement;
            return this;
        }
    }
    if (!fImageType.empty() && fImageType[0] == '/') {
        fImage = (new QOImage)->initWithContentsOfFile(fImageType.c_str());
    } else if (!fImageType.empty()) {
        fNames = {fImageType};
    }
    return this;
}

PVIconDecoration* PVIconDecoration::decorationWithImageType(const char* imageType) {
    auto* d = (new PVIconDecoration)->initWithImageType(imageType);
    d->autorelease();
    return d;
}

PVIconDecoration* PVIconDecoration::initWithImage_placement(QOImage* image, Placement placement) {
    fImage = image ? static_cast<QOImage*>(image->retain()) : nullptr;
    fPlacement = placement;
    char buf[32];
    // The serial makes a type string that differs from image to image. It stands in for the
    // picture in the icon's key, so icons with different images do not share a cache entry.
    std::snprintf(buf, sizeof buf, "image:%llu",
                  static_cast<unsigned long long>(image ? image->serial() : 0));
    fImageType = buf;
    return this;
}

PVIconDecoration::~PVIconDecoration() {
    if (fImage) fImage->release();
}

// Draws into the current icon, whose lower left corner is the origin. A custom image takes
// precedence over names, and a name the theme lacks draws nothing, so a missing emblem leaves the
// icon as it is.
void PVIconDecoration::drawInIconOfSide(GXContextRef ctx, double side, double scale,
                                        uint32_t appearance) const {
    const bool dark = appearance == kPVImageAppearanceDark;
    GXRect r;
    std::array<double, 4> color = SymbolColor(false, dark);
    if (fPlacement == kEmboss) {
        // An emboss sits centred from left to right and a little low, half transparent so that the
        // icon shows through. On a side of 100 it covers x 30 to 70 and y 20 to 60.
        r = {{side * 0.3, side * 0.2}, {side * 0.4, side * 0.4}};
        color = dark ? std::array<double, 4>{1, 1, 1, 0.45} : std::array<double, 4>{0, 0, 0, 0.35};
    } else {
        // A badge fills the lower right quarter: on a side of 100, x 50 to 100 and y 0 to 50.
        r = {{side * 0.5, 0}, {side * 0.5, side * 0.5}};
    }
    if (fImage) {
        QOCurrentContextScope scope(ctx, false);
        QODrawingAppearanceScope appearanceScope(dark ? kQOAppearanceDark : kQOAppearanceLight);
        fImage->drawInRect(r);
        return;
    }
    DrawThemeIcon(ctx, fNames, r, scale, color);
}

// Images are compared by identity and not by content, so two decorations that each loaded the same
// file are not equal.
bool PVIconDecoration::isEqual(const QOObject* other) const {
    if (other == this) return true;
    if (!other || !other->isKindOfClass(PVIconDecoration::Class())) return false;
    auto* o = static_cast<const PVIconDecoration*>(other);
    return o->fImageType == fImageType && o->fPlacement == fPlacement && o->fImage == fImage;
}

size_t PVIconDecoration::hash() const {
    return std::hash<std::string>()(fImageType);
}

// A decoration alone is drawn as a transparent icon that carries just this decoration. Each call
// builds a new temporary icon, but its key depends only on its content, so an image prepared
// through one is found through the next.
PVImage* PVIconDecoration::imageForImageDescriptor(PVImageDescriptor* d) {
    return PVIcon::transparentIcon()->iconWithDecorations({this})->imageForImageDescriptor(d);
}

void PVIconDecoration::prepareImageForDescriptor(PVImageDescriptor* d) {
    PVIcon::transparentIcon()->iconWithDecorations({this})->prepareImageForDescriptor(d);
}

void PVIconDecoration::prepareImagesForImageDescriptors(const std::vector<PVImageDescriptor*>& ds) {
    PVIcon::transparentIcon()->iconWithDecorations({this})->prepareImagesForImageDescriptors(ds);
}

// ---------------------------------------------------------------------------------------------
// Icons.

PVIcon* PVIcon::initWithTypeCode(OSType type) {
    fTypeCode = type;
    if (type == 'mitm') {
        fKind = kMultipleDocuments;
        fSymbolName = "doc";
    } else if (const TypeCodeEntry* e = FindTypeCode(type)) {
        fNames = e->names;
        fSymbolName = e->symbol;
        // A burn folder is the plain folder with a disc on it. "media-optical" is not in the
        // decoration table, so it is taken as a theme icon name.
        if (type == 'burn')
            fDecorations.push_back(QOStrong<PVIconDecoration>::Adopt(
                (new PVIconDecoration)->initWithImageType("media-optical")));
    } else {
        fNames = kGenericDocument;
        fSymbolName = "doc";
    }
    updateKey();
    return this;
}

namespace {

// The theme names and symbol of each content type asked for: the registry's answer does not
// change while the process runs, and a list asks for the icon of every row it fills.
struct ContentTypeNames {
    std::vector<std::string> names;
    std::string symbolName;
};
// Bounds the table, since callers can pass any string as a content type.
constexpr size_t kContentTypeNamesLimit = 1024;
// The lock and the table are never destroyed, so icons can still be made while static objects are
// being torn down. Every access to the table must hold this lock.
std::mutex& ContentTypeNamesLock() {
    static std::mutex* const lock = new std::mutex;
    return *lock;
}
std::unordered_map<std::string, ContentTypeNames>& ContentTypeNamesTable() {
    static auto* const table = new std::unordered_map<std::string, ContentTypeNames>;
    return *table;
}

} // namespace

// Answers from the table when the type was asked for before, which skips the GIO registry. Null
// and "" share one entry.
PVIcon* PVIcon::initWithContentType(const char* contentType) {
    const std::string key = contentType ? contentType : "";
    {
        std::lock_guard<std::mutex> guard(ContentTypeNamesLock());
        auto& table = ContentTypeNamesTable();
        if (auto found = table.find(key); found != table.end()) {
            fNames = found->second.names;
            fSymbolName = found->second.symbolName;
            updateKey();
            return this;
        }
    }
    // Runs without the lock, so a slow registry lookup does not hold up other threads. Two threads
    // may both look up the same type; emplace() then keeps the first entry.
    initWithContentTypeUncached(contentType);
    std::lock_guard<std::mutex> guard(ContentTypeNamesLock());
    auto& table = ContentTypeNamesTable();
    // When full, the whole table is dropped rather than one entry, which costs only a new lookup
    // per type. A cleared entry affects no icon, as each holds copies of its names.
    if (table.size() >= kContentTypeNamesLimit) table.clear();
    table.emplace(key, ContentTypeNames{fNames, fSymbolName});
    return this;
}

// Builds the list in order of preference: "folder" first for directories, then the registry's
// names, then the generic ones. An empty type skips the registry and ends up as a generic
// document.
void PVIcon::initWithContentTypeUncached(const char* contentType) {
    const std::string ct = ContentTypeFor(contentType);
    if (!ct.empty()) {
        GIcon* icon = g_content_type_get_icon(ct.c_str());
        fNames = NamesOfGIcon(icon);
        if (icon) g_object_unref(icon);
        gchar* mime = g_content_type_get_mime_type(ct.c_str());
        const bool folder = mime && !std::strcmp(mime, "inode/directory");
        g_free(mime);
        fSymbolName = folder ? "folder" : "doc";
        // Folders draw as the theme's folder, whatever older names the registry lists first.
        if (folder) fNames.insert(fNames.begin(), "folder");
    }
    // Names with "-symbolic" are the one-colour variants; a full-colour icon is wanted here.
    fNames.erase(std::remove_if(fNames.begin(), fNames.end(),
                                [](const std::string& n) {
                                    return n.size() > 9 && n.compare(n.size() - 9, 9, "-symbolic") == 0;
                                }),
                 fNames.end());
    // Adds only what is not there yet, so an earlier position is kept. From "text-plain" and
    // "text-x-generic" the list becomes these two followed by "application-x-generic".
    for (const std::string& g : kGenericDocument)
        if (std::find(fNames.begin(), fNames.end(), g) == fNames.end()) fNames.push_back(g);
    if (fSymbolName.empty()) fSymbolName = "doc";
    updateKey();
}

// Goes from cheap to costly: a failed stat() or a directory settles the type at once, then desktop
// entries are tried, and only then is the content read. stat() follows symbolic links, so a link
// shows the icon of its target.
PVIcon* PVIcon::initWithFileAtPath(const char* path) {
    struct stat st;
    if (!path || ::stat(path, &st) != 0) return initWithContentType("application/octet-stream");
    if (S_ISDIR(st.st_mode)) return initWithContentType("inode/directory");
    const size_t len = std::strlen(path);
    if (len > 8 && !std::strcmp(path + len - 8, ".desktop")) {
        // An application: the icon its desktop entry names.
        if (GDesktopAppInfo* app = g_desktop_app_info_new_from_filename(path)) {
            GIcon* icon = g_app_info_get_icon(G_APP_INFO(app));
            if (icon && G_IS_THEMED_ICON(icon)) {
                // The icon belongs to the app info, so its names are copied before the app info is
                // released below.
                fNames = NamesOfGIcon(icon);
            } else if (icon && G_IS_FILE_ICON(icon)) {
                gchar* file = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon)));
                if (file) {
                    QOImage* image = (new QOImage)->initWithContentsOfFile(file);
                    if (image) {
                        fKind = kImage;
                        // Takes over the reference from new without another retain; the destructor
                        // releases it.
                        fImage = image;
                    }
                    g_free(file);
                }
            }
            g_object_unref(app);
            // An entry that yields neither names nor an image falls through and is typed by its
            // content like any other file.
            if (!fNames.empty() || fImage) {
                // Comes last, as the fallback for a theme that lacks the application's own icon.
                fNames.push_back("application-x-executable");
                fSymbolName = "circle.grid.2x2";
                updateKey();
                return this;
            }
        }
    }
    // Content guessing gets the first 4096 bytes at most, so the cost does not grow with the file.
    uint8_t head[4096];
    size_t n = 0;
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        const ssize_t r = ::read(fd, head, sizeof head);
        n = r > 0 ? static_cast<size_t>(r) : 0;
        ::close(fd);
    }
    gboolean uncertain = FALSE;
    // If the file is empty or cannot be read, a null buffer is passed and the guess rests on the
    // name alone.
    gchar* ct = g_content_type_guess(path, n ? head : nullptr, n, &uncertain);
    PVIcon* result = initWithContentType(ct);
    g_free(ct);
    return result;
}

// Keeps the symbol name even if the table does not know it. Such an icon has no theme names and is
// drawn as the generic document.
PVIcon* PVIcon::initWithSymbolName(const char* symbolName) {
    fSymbolName = symbolName ? symbolName : "";
    fNames = PVThemeIconNamesForSymbol(fSymbolName);
    updateKey();
    return this;
}

PVIcon* PVIcon::initWithThemeIconNames(const std::vector<std::string>& names) {
    fNames = names;
    updateKey();
    return this;
}

// Without an image the icon becomes transparent, which matters because drawing an icon of kind
// kImage uses fImage without a check.
PVIcon* PVIcon::initWithImage(QOImage* image) {
    fKind = image ? kImage : kTransparent;
    fImage = image ? static_cast<QOImage*>(image->retain()) : nullptr;
    updateKey();
    return this;
}

PVIcon::~PVIcon() {
    if (fImage) fImage->release();
}

// Shared by all callers, so it must not be changed; decorating it goes through
// iconWithDecorations(), which works on a copy. The static initializer runs once even if several
// threads arrive together.
PVIcon* PVIcon::transparentIcon() {
    static PVIcon* const sIcon = [] {
        auto* icon = new PVIcon;
        icon->fKind = kTransparent;
        icon->updateKey();
        icon->makeImmortal();
        return icon;
    }();
    return sIcon;
}

PVIcon* PVIcon::genericDocumentIcon() {
    static PVIcon* const sIcon = [] {
        auto* icon = (new PVIcon)->initWithThemeIconNames(kGenericDocument);
        // Setting the symbol after the key was built is fine, since the symbol name is not part of
        // the key.
        icon->fSymbolName = "doc";
        icon->makeImmortal();
        return icon;
    }();
    return sIcon;
}

PVIcon* PVIcon::iconForCurrentDevice() {
    static PVIcon* const sIcon = [] {
        auto* icon = (new PVIcon)->initWithThemeIconNames({"computer"});
        icon->fSymbolName = PVCurrentDeviceSymbolName();
        icon->makeImmortal();
        return icon;
    }();
    return sIcon;
}

// Leaves this icon untouched and answers an autoreleased copy. The new decorations follow the
// existing ones and are drawn later, so they end up on top. Null entries are skipped.
PVIcon* PVIcon::iconWithDecorations(const std::vector<PVIconDecoration*>& decorations) const {
    auto* icon = new PVIcon;
    icon->fKind = fKind;
    icon->fNames = fNames;
    icon->fDecorations = fDecorations;
    for (PVIconDecoration* d : decorations)
        if (d) icon->fDecorations.emplace_back(d);
    icon->fSymbolName = fSymbolName;
    icon->fTypeCode = fTypeCode;
    icon->fImage = fImage ? static_cast<QOImage*>(fImage->retain()) : nullptr;
    icon->updateKey();
    icon->autorelease();
    return icon;
}

// Starts from a copy with the old decorations, then replaces them. The key must be built again, as
// the one from the copy still names the decorations just removed.
PVIcon* PVIcon::iconWithOnlyDecorations(const std::vector<PVIconDecoration*>& decorations) const {
    PVIcon* icon = iconWithDecorations({});
    icon->fDecorations.clear();
    for (PVIconDecoration* d : decorations)
        if (d) icon->fDecorations.emplace_back(d);
    icon->updateKey();
    return icon;
}

// Must run after every change to the kind, names, image or decorations; a stale key would fetch
// another icon's bitmap. With the names "folder" and a shared badge the key ends in
// ":0:folder,+rovan.badge.shared". Symbol name and type code are left out because they do not
// affect drawing, so icons that differ only in those are equal.
void PVIcon::updateKey() {
    char head[48];
    // An image by its serial, not its address: a later image at a freed one's address is another picture.
    std::snprintf(head, sizeof head, "%d:%llu:", static_cast<int>(fKind),
                  static_cast<unsigned long long>(fImage ? fImage->serial() : 0));
    fKey = head;
    for (const std::string& n : fNames)
        fKey += n + ",";
    for (const auto& d : fDecorations)
        fKey += "+" + d->imageType() + (d->placement() == PVIconDecoration::kEmboss ? "#e" : "");
}

bool PVIcon::isEqual(const QOObject* other) const {
    if (other == this) return true;
    if (!other || !other->isKindOfClass(PVIcon::Class())) return false;
    return static_cast<const PVIcon*>(other)->fKey == fKey;
}

size_t PVIcon::hash() const {
    return std::hash<std::string>()(fKey);
}

// Tells which of the names the theme would supply at this size, without drawing. Empty for the
// other kinds and when the theme has none of the names, in which case drawing uses the generic
// document.
std::string PVIcon::resolvedThemeIconName(int pixelSize) const {
    if (fKind != kThemed) return {};
    std::optional<PVThemeIconFile> file = PVIconTheme::LookupShared(fNames, pixelSize);
    return file ? file->name : std::string();
}

// Draws in layers: the icon, its decorations, then the selection shade or the template mask, which
// must come last to cover the decorations as well. It does not touch the cache. The caller owns
// the image, or gets null if no context could be made.
GXImageRef PVIcon::createImageForDescriptor(PVImageDescriptor* d) const {
    const int px = d->pixelSize();
    const double scale = d->scale();
    // Derived back from the rounded pixels, so that the square fills the bitmap exactly. 17 points
    // at scale 1.5 are 25.5 pixels, rounded to 26, and the side becomes 17.33 points.
    const double side = px / scale;
    GXContextRef ctx = GXBitmapContextCreateWithScale(nullptr, px, px, 0, scale);
    if (!ctx) return nullptr;
    const bool dark = d->appearance() == kPVImageAppearanceDark;
    const bool templ = d->isTemplate();
    const GXRect square{{0, 0}, {side, side}};
    switch (fKind) {
    case kThemed:
        if (!DrawThemeIcon(ctx, fNames, square, scale, SymbolColor(templ, dark)))
            DrawGenericDocument(ctx, square, scale);
        break;
    case kTransparent:
        break;
    case kImage: {
        QOCurrentContextScope scope(ctx, false);
        QODrawingAppearanceScope appearance(dark ? kQOAppearanceDark : kQOAppearanceLight);
        QOTemplateTintScope tint(templ ? QOColor::blackColor() : nullptr);
        fImage->drawInRect(square);
        break;
    }
    case kMultipleDocuments:
        // Three documents stacked towards the upper left, the front one lowest.
        for (int i = 2; i >= 0; --i) {
            // The rear documents are drawn first. For a side of 100 the 80 point squares start at
            // (0, 20), (10, 10) and (20, 0), so the last one drawn lies in front at the lower
            // right.
            const double inset = side * 0.1 * i;
            DrawGenericDocument(ctx, {{side * 0.2 - inset, inset}, {side * 0.8, side * 0.8}}, scale);
        }
        break;
    }
    for (const auto& deco : fDecorations)
        deco->drawInIconOfSide(ctx, side, scale, d->appearance());
    if (d->isSelected() && !templ) {
        // Source-atop paints only where the icon already has coverage, so the 30 percent black
        // darkens the icon and leaves its surroundings transparent. Templates skip this, as the
        // mask below discards colour anyway.
        GXContextSetBlendMode(ctx, kGXBlendModeSourceAtop);
        GXContextSetRGBFillColor(ctx, 0, 0, 0, 0.3);
        GXContextFillRect(ctx, square);
    }
    if (templ) {
        // Source-in keeps the fill only as far as the icon covers each pixel. The result is pure
        // black with the icon's alpha, which can then be tinted.
        GXContextSetBlendMode(ctx, kGXBlendModeSourceIn);
        GXContextSetRGBFillColor(ctx, 0, 0, 0, 1);
        GXContextFillRect(ctx, square);
    }
    GXImageRef image = GXBitmapContextCreateImage(ctx);
    GXContextRelease(ctx);
    return image;
}

// Draws on the calling thread and holds no cache lock while doing so. A null descriptor or an
// image already cached makes this a no-op, so repeated calls are cheap. If drawing fails nothing
// is stored, and a later call tries again.
void PVIcon::prepareImageForDescriptor(PVImageDescriptor* d) {
    if (!d) return;
    const std::string key = fKey + "|" + d->cacheKey();
    ImageCache& cache = ImageCache::Shared();
    if (cache.contains(key)) return;
    GXImageRef image = createImageForDescriptor(d);
    if (!image) return;
    // store() returns a retained image that is not needed here, so it is released at once. The
    // next line gives up the reference from creation, which leaves the cache as owner.
    GXImageRelease(cache.store(key, image));
    GXImageRelease(image);
}

void PVIcon::prepareImagesForImageDescriptors(const std::vector<PVImageDescriptor*>& ds) {
    for (PVImageDescriptor* d : ds)
        prepareImageForDescriptor(d);
}

// Never draws, so it is quick enough for use while painting. The result is autoreleased, and null
// only for a null descriptor. An image evicted since it was prepared comes back as a placeholder
// until it is prepared again.
PVImage* PVIcon::imageForImageDescriptor(PVImageDescriptor* d) {
    if (!d) return nullptr;
    GXImageRef image = ImageCache::Shared().copy(fKey + "|" + d->cacheKey());
    PVImage* result;
    if (image) {
        result = (new PVImage)->initWithGXImage_scale_placeholder(image, d->scale(), false);
        // The PVImage holds its own reference by now, so the one from copy() is given back. The
        // placeholder in the other branch is borrowed and must not be released.
        GXImageRelease(image);
    } else {
        result = (new PVImage)
                     ->initWithGXImage_scale_placeholder(PlaceholderImage(d->pixelSize()), d->scale(), true);
    }
    result->autorelease();
    return result;
}

// For callers that can wait for the drawing. The result is still a placeholder if the drawing
// failed.
PVImage* PVIcon::preparedImageForImageDescriptor(PVImageDescriptor* d) {
    prepareImageForDescriptor(d);
    return imageForImageDescriptor(d);
}
