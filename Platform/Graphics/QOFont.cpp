/*
 * Turns requests for system, named and text-style fonts into shared, immortal font objects
 * measured with Pango and HarfBuzz. The factories reduce their input to family, size, weight,
 * italic and digit style and hand it to SharedFont, which looks in a process-wide cache and runs
 * the initialiser on a miss. The initialiser measures through a context that belongs to the
 * calling thread. A font remembers the family that was asked for as well as the one that was
 * found: variants are derived from the first, while names and equality use the second.
 */
#include "Platform/Graphics/QOFont.h"

#include "Platform/Graphics/QOFontPrivate.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOValue.h"

#include <hb-ot.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <strings.h>
#include <tuple>

QO_DEFINE_CLASS(QOFont, QOObject)
QO_END_CLASS

const char* const QOFontTextStyleLargeTitle = "rovan.text.largeTitle";
const char* const QOFontTextStyleTitle1 = "rovan.text.title1";
const char* const QOFontTextStyleTitle2 = "rovan.text.title2";
const char* const QOFontTextStyleTitle3 = "rovan.text.title3";
const char* const QOFontTextStyleHeadline = "rovan.text.headline";
const char* const QOFontTextStyleBody = "rovan.text.body";
const char* const QOFontTextStyleCallout = "rovan.text.callout";
const char* const QOFontTextStyleSubheadline = "rovan.text.subheadline";
const char* const QOFontTextStyleFootnote = "rovan.text.footnote";
const char* const QOFontTextStyleCaption1 = "rovan.text.caption1";
const char* const QOFontTextStyleCaption2 = "rovan.text.caption2";

namespace gx_detail {

// Gives each thread its own context, made on first use and released when the thread ends, because
// Pango contexts must not be used from several threads at once. Callers borrow the pointer and
// must not unref it.
PangoContext* MeasureContext() {
    struct Holder {
        PangoContext* context;
        Holder() {
            context = pango_font_map_create_context(pango_cairo_font_map_get_default());
            // At 72 dots per inch one point is one unit, so sizes need no conversion.
            pango_cairo_context_set_resolution(context, 72);
            cairo_font_options_t* options = cairo_font_options_create();
            // With hinting off, metrics are not rounded to whole pixels and grow evenly with the
            // size.
            cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
            cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
            pango_cairo_context_set_font_options(context, options);
            // The context keeps its own copy of the options, so they can be freed here.
            cairo_font_options_destroy(options);
        }
        ~Holder() { g_object_unref(context); }
    };
    thread_local Holder sHolder;
    return sHolder.context;
}

} // namespace gx_detail

namespace {

// The family the system font and the monospaced font resolve through (fontconfig aliases).
constexpr const char* kSystemFamily = "Sans";
constexpr const char* kMonospacedFamily = "Monospace";

struct StyleEntry {
    // Holds the address of the public constant, so reading the name takes one more dereference.
    const char* const* style;
    double size;
    int32_t weight;
};

const StyleEntry kStyles[] = {
    {&QOFontTextStyleLargeTitle, 26, kQOFontWeightRegular},
    {&QOFontTextStyleTitle1, 22, kQOFontWeightRegular},
    {&QOFontTextStyleTitle2, 17, kQOFontWeightRegular},
    {&QOFontTextStyleTitle3, 15, kQOFontWeightRegular},
    {&QOFontTextStyleHeadline, 13, kQOFontWeightBold},
    {&QOFontTextStyleBody, 13, kQOFontWeightRegular},
    {&QOFontTextStyleCallout, 12, kQOFontWeightRegular},
    {&QOFontTextStyleSubheadline, 11, kQOFontWeightRegular},
    {&QOFontTextStyleFootnote, 10, kQOFontWeightRegular},
    {&QOFontTextStyleCaption1, 10, kQOFontWeightRegular},
    {&QOFontTextStyleCaption2, 10, kQOFontWeightMedium},
};

// The pointer test is a shortcut for callers that pass the constants; text with the same content
// from elsewhere matches too.
const StyleEntry* FindStyle(const char* style) {
    if (!style) return nullptr;
    for (const StyleEntry& e : kStyles)
        if (style == *e.style || !std::strcmp(style, *e.style)) return &e;
    return nullptr;
}

using FontKey = std::tuple<std::string, double, int32_t, bool, bool>;

// Size and weight are normalised before the key is built, so a size of 0, -3 or NaN shares the
// entry of the system size, and a weight of 20 that of 100. A NaN in the key would also break the
// ordering the map relies on.
QOFont* SharedFont(const std::string& family, double size, int32_t weight, bool italic, bool monoDigits) {
    static std::mutex sLock;
    static auto& sFonts = *new std::map<FontKey, QOFont*>; // the fonts live as long as the process
    if (!(size > 0) || !std::isfinite(size)) size = QOFont::systemFontSize();
    weight = std::clamp(weight, 100, 1000);
    const FontKey key{family, size, weight, italic, monoDigits};
    // Held during creation too, so two threads cannot make the same font twice. The lock is not
    // recursive: initWithFamily must not call anything that comes back to this function.
    std::lock_guard<std::mutex> lock(sLock);
    auto it = sFonts.find(key);
    if (it != sFonts.end()) return it->second;
    QOFont* font = (new QOFont)->initWithFamily(family, size, weight, italic, monoDigits);
    font->makeImmortal();
    sFonts.emplace(key, font);
    return font;
}

// The family list is read once, so families installed later are not seen while the process runs.
// Names are compared in lower case, and the three generic aliases are accepted even if the font
// map does not list them.
bool FamilyExists(const std::string& family) {
    static std::once_flag sOnce;
    static std::set<std::string>* sFamilies = nullptr;
    std::call_once(sOnce, [] {
        sFamilies = new std::set<std::string>;
        PangoFontFamily** families = nullptr;
        int n = 0;
        pango_font_map_list_families(pango_cairo_font_map_get_default(), &families, &n);
        for (int i = 0; i < n; ++i) {
            std::string name = pango_font_family_get_name(families[i]);
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            sFamilies->insert(name);
        }
        // Frees the array alone; the family objects in it belong to the font map.
        g_free(families);
    });
    std::string lower = family;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return sFamilies->count(lower) != 0 || lower == "sans" || lower == "serif" || lower == "monospace";
}

// Cuts halfway between the hundreds, so 450 is still regular and 451 is medium. Each name starts
// with a space because it is appended to the family; regular adds nothing.
const char* WeightName(int32_t weight) {
    if (weight <= 150) return " UltraLight";
    if (weight <= 250) return " Thin";
    if (weight <= 350) return " Light";
    if (weight <= 450) return "";
    if (weight <= 550) return " Medium";
    if (weight <= 650) return " Semibold";
    if (weight <= 750) return " Bold";
    if (weight <= 850) return " Heavy";
    return " Black";
}

} // namespace

// Expects values already normalised by SharedFont. Pango may substitute another family, so the
// font is loaded and asked what it really is. If loading fails, the requested family name stays
// and the heights come from the estimates further down.
QOFont* QOFont::initWithFamily(const std::string& family, double size, int32_t weight, bool italic,
                               bool monospacedDigits) {
    fSize = size;
    fWeight = weight;
    fItalic = italic;
    fMonospacedDigits = monospacedDigits;
    // Compares the requested name with the alias, so a fixed-width family asked for by its own
    // name is not marked as monospaced.
    fMonospaced = family == kMonospacedFamily;
    fDescription = pango_font_description_new();
    pango_font_description_set_family(fDescription, family.c_str());
    pango_font_description_set_weight(fDescription, static_cast<PangoWeight>(weight));
    pango_font_description_set_style(fDescription, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // Pango counts in units of 1/1024, so size 13 is passed as 13312.
    pango_font_description_set_absolute_size(fDescription, size * PANGO_SCALE);

    PangoContext* context = gx_detail::MeasureContext();
    fFamily = fRequestedFamily = family;
    if (PangoFont* font = pango_context_load_font(context, fDescription)) {
        PangoFontDescription* actual = pango_font_describe(font);
        // The string belongs to the description and must be copied before that is freed.
        if (const char* f = pango_font_description_get_family(actual)) fFamily = f;
        pango_font_description_free(actual);
        // The HarfBuzz font is borrowed from the Pango font, so it is not destroyed here and is
        // used only before the unref below.
        if (hb_font_t* hb = pango_font_get_hb_font(font)) {
            int xs = 0, ys = 0;
            hb_font_get_scale(hb, &xs, &ys);
            hb_position_t cap = 0, x = 0;
            // The metric comes in the font's own scale, so dividing by that scale and multiplying
            // by the size gives points: a cap height of 0.7 of the scale is 9.1 at size 13. The
            // test for a positive scale also rules out a division by zero.
            if (ys > 0 && hb_ot_metrics_get_position(hb, HB_OT_METRICS_TAG_CAP_HEIGHT, &cap))
                fCapHeight = static_cast<double>(cap) / ys * size;
            if (ys > 0 && hb_ot_metrics_get_position(hb, HB_OT_METRICS_TAG_X_HEIGHT, &x))
                fXHeight = static_cast<double>(x) / ys * size;
        }
        g_object_unref(font);
    }
    PangoFontMetrics* metrics = pango_context_get_metrics(context, fDescription, nullptr);
    const double ascent = pango_font_metrics_get_ascent(metrics) / double(PANGO_SCALE);
    const double descent = pango_font_metrics_get_descent(metrics) / double(PANGO_SCALE);
    const double height = pango_font_metrics_get_height(metrics) / double(PANGO_SCALE);
    pango_font_metrics_unref(metrics);
    fAscender = ascent;
    // Stored as a negative number, below the baseline: a descent of 3 becomes -3.
    fDescender = -descent;
    // The line height beyond ascent and descent: 16 with 12 and 3 leaves 1. Pango reports a height
    // of 0 when it has none, which would give a negative value without the max.
    fLeading = std::max(0.0, height - ascent - descent);
    // Estimates for fonts without these metrics: an ascent of 12 gives a cap height of 9, and size
    // 13 an x-height of 6.5.
    if (fCapHeight <= 0) fCapHeight = ascent * 0.75;
    if (fXHeight <= 0) fXHeight = size * 0.5;
    fName = fFamily + WeightName(weight) + (italic ? " Italic" : "");
    return this;
}

QOFont::~QOFont() {
    if (fDescription) pango_font_description_free(fDescription);
}

QOFont* QOFont::systemFontOfSize(double size) {
    return SharedFont(kSystemFamily, size, kQOFontWeightRegular, false, false);
}

QOFont* QOFont::menuFontOfSize(double size) {
    return systemFontOfSize(size);
}

QOFont* QOFont::systemFontOfSize_weight(double size, int32_t weight) {
    return SharedFont(kSystemFamily, size, weight, false, false);
}

QOFont* QOFont::boldSystemFontOfSize(double size) {
    return SharedFont(kSystemFamily, size, kQOFontWeightBold, false, false);
}

// The digit flag changes neither the Pango description nor the metrics here; it is stored in the
// font and gives it a cache entry of its own.
QOFont* QOFont::monospacedDigitSystemFontOfSize_weight(double size, int32_t weight) {
    return SharedFont(kSystemFamily, size, weight, false, true);
}

QOFont* QOFont::monospacedSystemFontOfSize_weight(double size, int32_t weight) {
    return SharedFont(kMonospacedFamily, size, weight, false, true);
}

// Reads name as a Pango description, so "Serif Bold 12" with size 14 gives bold Serif at 14: a
// size in the string is ignored. Oblique counts as italic. An unknown family gives null and not a
// substitute.
QOFont* QOFont::fontWithName_size(const char* name, double size) {
    if (!name || !*name) return nullptr;
    PangoFontDescription* d = pango_font_description_from_string(name);
    const char* family = pango_font_description_get_family(d);
    QOFont* font = nullptr;
    if (family && FamilyExists(family)) {
        const bool italic = pango_font_description_get_style(d) != PANGO_STYLE_NORMAL;
        font = SharedFont(family, size, static_cast<int32_t>(pango_font_description_get_weight(d)), italic,
                          false);
    }
    // Has to come after SharedFont, since family points into this description.
    pango_font_description_free(d);
    return font;
}

QOFont* QOFont::preferredFontForTextStyle_options(const char* style, const QOFontDescriptorOptions& options) {
    return fontForTextStyle_size_options(style, 0, options);
}

QOFont* QOFont::fontForTextStyle_size_options(const char* style, double size,
                                              const QOFontDescriptorOptions& options) {
    const StyleEntry* e = FindStyle(style);
    if (!e) return nullptr;
    int32_t weight = options.weight > 0 ? options.weight : e->weight;
    // The bold trait raises a lighter weight to bold but does not lower a heavier one that was
    // asked for.
    if ((options.symbolicTraits & kQOFontBoldTrait) && weight < kQOFontWeightBold) weight = kQOFontWeightBold;
    const bool italic = options.symbolicTraits & kQOFontItalicTrait;
    const char* family = (options.symbolicTraits & kQOFontMonoSpaceTrait) ? kMonospacedFamily : kSystemFamily;
    // A size of 0 or less, as preferredFontForTextStyle_options passes, selects the style's own
    // size.
    return SharedFont(family, size > 0 ? size : e->size, weight, italic, false);
}

// Entries that are absent or of the wrong class are skipped and leave the defaults in place.
QOFontDescriptorOptions QOFontDescriptorOptionsFromDictionary(const QODictionary* options) {
    QOFontDescriptorOptions o;
    if (!options) return o;
    QOObject* traits = options->objectForKey(QOFontTraitsAttribute);
    if (!traits || !traits->isKindOfClass(QODictionary::Class())) return o;
    auto* t = static_cast<QODictionary*>(traits);
    auto number = [&](QOString* key) -> QONumber* {
        QOObject* v = t->objectForKey(key);
        return v && v->isKindOfClass(QONumber::Class()) ? static_cast<QONumber*>(v) : nullptr;
    };
    if (QONumber* n = number(QOFontSymbolicTrait))
        o.symbolicTraits = static_cast<uint32_t>(n->unsignedLongLongValue());
    if (QONumber* n = number(QOFontWeightTrait)) {
        const double w = n->doubleValue();
        // Clamped before the cast, so a huge number cannot overflow the integer: 5000 becomes
        // 1000. Zero and negative weights are ignored, which leaves the style's weight in force.
        if (std::isfinite(w) && w > 0) o.weight = static_cast<int32_t>(std::clamp(w, 1.0, 1000.0));
    }
    return o;
}

QOFont* QOFont::fontForTextStyle_size_optionsDictionary(const char* style, double size,
                                                        const QODictionary* options) {
    return fontForTextStyle_size_options(style, size, QOFontDescriptorOptionsFromDictionary(options));
}

double QOFont::standardSizeForTextStyle(const char* style) {
    const StyleEntry* e = FindStyle(style);
    return e ? e->size : 0;
}

double QOFont::systemFontSizeForControlSize(QOControlSize size) {
    switch (size) {
    case kQOControlSizeSmall:
        return 11;
    case kQOControlSizeMini:
        return 9;
    case kQOControlSizeRegular:
    case kQOControlSizeLarge:
        break;
    }
    return 13;
}

uint32_t QOFont::symbolicTraits() const {
    uint32_t t = 0;
    if (fItalic) t |= kQOFontItalicTrait;
    // Bold starts at semibold, so a font can report the trait with a weight below bold.
    if (fWeight >= kQOFontWeightSemibold) t |= kQOFontBoldTrait;
    if (fMonospaced) t |= kQOFontMonoSpaceTrait;
    return t;
}

QOFont* QOFont::fontWithSize(double size) const {
    // Passes on the requested family, so an alias such as "Sans" is resolved afresh for the
    // variant and the cache key stays the same as for a direct request.
    return SharedFont(fRequestedFamily, size, fWeight, fItalic, fMonospacedDigits);
}

QOFont* QOFont::fontWithWeight(int32_t weight) const {
    return SharedFont(fRequestedFamily, fSize, weight, fItalic, fMonospacedDigits);
}

// Compares the families found, so an alias and the real name it resolves to can give two objects
// that are equal.
bool QOFont::isEqual(const QOObject* other) const {
    if (other == this) return true;
    if (!other || !other->isKindOfClass(QOFont::Class())) return false;
    auto* o = static_cast<const QOFont*>(other);
    return fFamily == o->fFamily && fSize == o->fSize && fWeight == o->fWeight && fItalic == o->fItalic &&
           fMonospacedDigits == o->fMonospacedDigits;
}

size_t QOFont::hash() const {
    // The name is built from family, weight and italic, so fonts that are equal have the same
    // hash; the digit style is left to isEqual.
    return std::hash<std::string>()(fName) ^ std::hash<double>()(fSize);
}
