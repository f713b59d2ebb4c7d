/*
 * Lays out styled UTF-16 text with pango and answers questions about the result: lines, glyph
 * positions, carets, ranges, drawing and glyph runs. Make searches the calling thread's cache,
 * tries to reuse a wider layout, and otherwise lets _build convert the text to UTF-8, set up a
 * PangoLayout and record its lines. Pango counts in bytes and callers in UTF-16 units, so the maps
 * in Impl translate between the two. Views that differ only in alignment share one Impl. Its pango
 * lines are borrowed from the layout, which must stay unchanged once built.
 */
#include "Platform/Graphics/QOTextLayout.h"

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOFontPrivate.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Text/QOUnicodeText.h"

#include <pango/pangocairo.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <list>
#include <unordered_map>

QO_DEFINE_CLASS(QOTextStyle, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(QOTextLayout, QOObject)
QO_END_CLASS

// ---------------------------------------------------------------------------------------------
// Styles.

namespace {

QOFont* DefaultFont() {
    return QOFont::systemFontOfSize(0);
}

// A locale identifier as pango reads it: "en_US_POSIX" is "en-us".
std::string PangoLanguageTag(const std::string& identifier) {
    // Takes at most two parts, cut at '_', '-' or '@'. "en_US_POSIX" stops after "en-us",
    // "en_POSIX" gives "en" because its second part is longer than three letters, and
    // "de@collation=phonebook" gives "de". An identifier that begins with a separator gives an
    // empty tag, for which newWithSpec adds no language attribute.
    std::string tag;
    int parts = 0;
    size_t i = 0;
    while (i < identifier.size() && parts < 2) {
        size_t j = i;
        while (j < identifier.size() && identifier[j] != '_' && identifier[j] != '-' && identifier[j] != '@')
            ++j;
        std::string part = identifier.substr(i, j - i);
        if (part.empty() || (parts == 1 && part.size() > 3)) break; // a variant ("POSIX") ends it
        if (parts) tag += '-';
        for (char c : part)
            tag += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        ++parts;
        if (j >= identifier.size() || identifier[j] == '@') break;
        i = j + 1;
    }
    return tag;
}

} // namespace

QOTextStyle::QOTextStyle() = default;

QOTextStyle::~QOTextStyle() {
    // The list exists only when the style needed an attribute. Layouts that use it hold references
    // of their own.
    if (fWholeText) pango_attr_list_unref(fWholeText);
}

// Fixes the values of a style once and prepares the pango attributes that go with them. The font
// is not among these: _build sets it as the layout's font or as an attribute of a run. Numbers are
// brought into range here, a kern that is not finite and a negative attachment size both becoming
// 0, so the measuring code need not check them. The caller owns the new object.
QOTextStyle* QOTextStyle::newWithSpec(const Spec& spec) {
    QOTextStyle* s = new QOTextStyle;
    s->fFont = spec.font ? spec.font : DefaultFont();
    s->fColor = spec.color;
    s->fShadow = spec.shadow;
    s->fMonospacedDigits = spec.monospacedDigits;
    s->fKern = std::isfinite(spec.kern) ? spec.kern : 0;
    s->fLanguage = spec.language;
    s->fIsAttachment = spec.isAttachment;
    s->fAttachmentSize = {std::max(0.0, spec.attachmentSize.width),
                          std::max(0.0, spec.attachmentSize.height)};

    // The attributes a run of this style needs besides its font, made once.
    PangoAttrList* list = nullptr;
    // Each attribute spans the whole text, whatever its length, so layouts of a single style can
    // share the list. For several runs _build copies the attributes and narrows them. The list
    // takes ownership of what is inserted.
    auto add = [&](PangoAttribute* a) {
        if (!list) list = pango_attr_list_new();
        a->start_index = 0;
        a->end_index = PANGO_ATTR_INDEX_TO_TEXT_END;
        pango_attr_list_insert(list, a);
    };
    if (s->fMonospacedDigits || s->fFont->hasMonospacedDigits()) add(pango_attr_font_features_new("tnum=1"));
    // Pango counts in 1/1024 of a point, so a kern of 0.5 becomes 512. The cast drops what is
    // finer than that.
    if (s->fKern != 0) add(pango_attr_letter_spacing_new(static_cast<int>(s->fKern * PANGO_SCALE)));
    if (!s->fLanguage.empty()) {
        const std::string tag = PangoLanguageTag(s->fLanguage);
        if (!tag.empty()) add(pango_attr_language_new(pango_language_from_string(tag.c_str())));
    }
    if (s->fIsAttachment) {
        const int w = static_cast<int>(std::lround(s->fAttachmentSize.width * PANGO_SCALE));
        const int h = static_cast<int>(std::lround(s->fAttachmentSize.height * PANGO_SCALE));
        // Pango's y runs down from the baseline, so a box that starts at -h stands on the
        // baseline: an attachment of 16 by 16 is {0, -16384, 16384, 16384}. This agrees with
        // ascent() giving the full height and descent() giving 0.
        PangoRectangle box{0, -h, w, h};
        add(pango_attr_shape_new(&box, &box));
    }
    s->fWholeText = list;
    return s;
}

QOTextStyle* QOTextStyle::defaultStyle() {
    // Made once for the process and kept for good, as runs without a style refer to it by address
    // from the caches of different threads.
    static QOTextStyle* const sStyle = [] {
        QOTextStyle* s = newWithSpec(Spec{});
        s->makeImmortal();
        return s;
    }();
    return sStyle;
}

double QOTextStyle::ascent() const {
    return fIsAttachment ? fAttachmentSize.height : fFont->ascender();
}

double QOTextStyle::descent() const {
    // A font's descender is negative below the baseline. The sign is turned so that ascent and
    // descent can be added up.
    return fIsAttachment ? 0 : -fFont->descender();
}

double QOTextStyle::leading() const {
    return fIsAttachment ? 0 : fFont->leading();
}

double QOTextLineHeightForFont(const QOFont* font, bool usesFontLeading) {
    if (!font) font = DefaultFont();
    // The descender is negative and so adds to the height: ascender 12, descender -3 and leading 1
    // give 15, or 16 with the font's leading.
    return font->ascender() - font->descender() + (usesFontLeading ? font->leading() : 0);
}

double QOTextBaselineOffsetForFont(const QOFont* font) {
    if (!font) font = DefaultFont();
    return font->ascender();
}

int QOTextParagraphDirection(std::u16string_view text, int fallback) {
    // Returns 1 for right-to-left and 0 for left-to-right, by the first strong character. Digits,
    // spaces and punctuation decide nothing: two digits followed by a Hebrew letter give 1, while
    // digits alone give the fallback. Surrogate pairs are read as one code point, or a
    // right-to-left letter outside the basic plane would be missed.
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        UChar32 c;
        U16_NEXT(text.data(), i, n, c);
        switch (QOTextCharDirection(static_cast<char32_t>(c))) {
        case QOCharDirection::kLeftToRight:
            return 0;
        case QOCharDirection::kRightToLeft:
        case QOCharDirection::kRightToLeftArabic:
            return 1;
        case QOCharDirection::kBlockSeparator:
            return fallback ? 1 : 0; // the paragraph ended before any strong character
        default:
            break;
        }
    }
    return fallback ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Contexts: one per thread, direction and rendering. The left-to-right smooth one is the
// measuring context fonts are measured with.

namespace {

PangoContext* ContextFor(bool rightToLeft, QOTextRendering rendering) {
    // Returns a borrowed context, made when the thread first asks for it. The left-to-right smooth
    // case leaves here, so its slot in the table stays empty and the holder does not release the
    // measuring context, to which it has no reference.
    if (!rightToLeft && rendering == QOTextRendering::kSmooth) return gx_detail::MeasureContext();
    struct Holder {
        PangoContext* contexts[2][3] = {};
        ~Holder() {
            for (auto& row : contexts)
                for (PangoContext* c : row)
                    if (c) g_object_unref(c);
        }
    };
    thread_local Holder sHolder;
    const int r = static_cast<int>(rendering);
    PangoContext*& c = sHolder.contexts[rightToLeft ? 1 : 0][r];
    if (!c) {
        c = pango_font_map_create_context(pango_cairo_font_map_get_default());
        // At 72 dots per inch a point is one unit of the layout, so font sizes and widths need no
        // conversion.
        pango_cairo_context_set_resolution(c, 72);
        cairo_font_options_t* options = cairo_font_options_create();
        // Advances are never hinted, so that drawing matches measuring. Smoothed text draws
        // unhinted, greyscale-antialiased outlines; unsmoothed text is hinted fully (crisper).
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(
            options, rendering == QOTextRendering::kSmooth ? CAIRO_HINT_STYLE_NONE : CAIRO_HINT_STYLE_FULL);
        cairo_font_options_set_antialias(
            options, rendering == QOTextRendering::kAliased ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(c, options);
        cairo_font_options_destroy(options);
        // _build turns automatic direction off, so the base direction of the context decides how a
        // layout's paragraphs run. That is why each direction has a context of its own.
        pango_context_set_base_dir(c, rightToLeft ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR);
    }
    return c;
}

// The font of the same face and size made for the rendering (the font itself when it was made
// for it): the font map keeps one font per description and options, so the answer for a font
// laid out for the rendering is that font. Kept per thread, each font held.
PangoFont* FontForRendering(PangoFont* font, QOTextRendering rendering) {
    // Exchanges a font used in a layout for the same font with the options of the target
    // rendering, just before drawing. Glyph numbers and advances remain those of the layout. The
    // result is borrowed: the thread's table holds it until the thread ends.
    if (!font) return nullptr;
    struct Holder {
        std::unordered_map<PangoFont*, PangoFont*> fonts[3];
        ~Holder() {
            for (auto& map : fonts)
                for (auto& [laidOut, drawn] : map) {
                    g_object_unref(drawn);
                    g_object_unref(laidOut);
                }
        }
    };
    thread_local Holder sHolder;
    auto& map = sHolder.fonts[static_cast<int>(rendering)];
    if (auto it = map.find(font); it != map.end()) return it->second;
    PangoFontDescription* description = pango_font_describe_with_absolute_size(font);
    PangoFont* drawn =
        pango_font_map_load_font(pango_cairo_font_map_get_default(), ContextFor(false, rendering), description);
    pango_font_description_free(description);
    // When nothing loads, the font stands in for itself with one more reference. The holder
    // releases both key and value, so each needs its own.
    if (!drawn) drawn = PANGO_FONT(g_object_ref(font));
    // The key's reference keeps its address from passing to another font, which would then find
    // the wrong entry.
    map.emplace(PANGO_FONT(g_object_ref(font)), drawn);
    return drawn;
}

// Runs as the layout sees them: covering the text exactly, neighbours of one style merged.
template <class F> void ForEachRun(size_t textLength, const std::vector<QOTextRun>& runs, F&& fn) {
    if (textLength == 0) {
        // An empty text still has a style: the one its line is measured in.
        if (!runs.empty()) fn(0, runs.front().style ? runs.front().style : QOTextStyle::defaultStyle());
        return;
    }
    // Brings the caller's runs into one form: runs of no length are skipped, one that reaches past
    // the end is cut, and text left over gets the default style. For ten units with 4 of A, 0 of B
    // and 3 of A, fn receives 7 of A and then 3 of the default style. A run is handed on only when
    // the next style is known, so neighbours can merge. _build and KeyHash both use this walk, so
    // runs that are only split differently hash alike.
    size_t at = 0;
    QOTextStyle* current = nullptr;
    size_t currentLength = 0;
    for (const QOTextRun& r : runs) {
        if (at >= textLength) break;
        const size_t len = std::min(r.length, textLength - at);
        if (!len) continue;
        QOTextStyle* style = r.style ? r.style : QOTextStyle::defaultStyle();
        if (currentLength && style == current) {
            currentLength += len;
        } else {
            if (currentLength) fn(currentLength, current);
            current = style;
            currentLength = len;
        }
        at += len;
    }
    if (at < textLength) {
        QOTextStyle* style = QOTextStyle::defaultStyle();
        if (currentLength && style == current) {
            currentLength += textLength - at;
        } else {
            if (currentLength) fn(currentLength, current);
            current = style;
            currentLength = textLength - at;
        }
    }
    if (currentLength) fn(currentLength, current);
}

} // namespace

QOTextRendering QOTextRenderingForContext(const QOGraphicsContext* context) {
    // Without a context the answer is the rendering that measuring uses. Antialiasing switched off
    // outranks the font smoothing setting.
    if (!context || !context->GXContext()) return QOTextRendering::kSmooth;
    const GXContext::State& state = context->GXContext()->state();
    if (!state.antialias) return QOTextRendering::kAliased;
    return state.smoothFonts ? QOTextRendering::kSmooth : QOTextRendering::kUnsmoothed;
}

// ---------------------------------------------------------------------------------------------
// The layout.

struct QOTextLayout::Impl {
    // Owned here. The views made by withAlignment share this Impl, so the layout is released with
    // the last of them.
    PangoLayout* layout = nullptr;
    std::string utf8; // only while the layout is made: pango holds the text
    // Remains after the text itself is dropped, for the estimate in _byteSize.
    size_t utf8Size = 0;
    // Byte offset of each unit (and of the end), and the unit of each byte; empty for ASCII text,
    // where both are the identity.
    std::vector<uint32_t> unitToByte;
    // Both maps have one entry more than what they index, so that the end offset of a line or run
    // can be looked up like any other.
    std::vector<uint32_t> byteToUnit;
    // The runs as laid out: end unit and style.
    std::vector<std::pair<size_t, QOStrong<QOTextStyle>>> runs;
    QOTextParagraph paragraph;
    bool justified = false;
    // Borrowed from the layout. Pango drops its lines when the text, width or attributes change,
    // so nothing may alter the layout after _build.
    std::vector<PangoLayoutLine*> pangoLines; // parallel to the lines kept
    // Glyph positions, made on the first question.
    mutable bool positionsReady = false;
    mutable std::vector<float> x;       // left edge of each unit's glyphs, from its line's left edge
    mutable std::vector<float> advance; // advance of each unit
    mutable std::vector<uint8_t> clusterStart;
    mutable std::vector<Attachment> attachments;

    ~Impl() {
        if (layout) g_object_unref(layout);
    }
    size_t byteOf(size_t unit) const {
        // An empty map means ASCII, where a unit is a byte. Past the end the last entry answers:
        // for "aé" the map is {0, 1, 3}, so unit 5 gives 3.
        if (unitToByte.empty()) return unit;
        return unitToByte[std::min(unit, unitToByte.size() - 1)];
    }
    size_t unitOf(size_t byte) const {
        if (byteToUnit.empty()) return byte;
        return byteToUnit[std::min(byte, byteToUnit.size() - 1)];
    }
    // Whether the unit lies in a right-to-left run of its line.
    bool unitIsRightToLeft(size_t line, size_t unit) const {
        // An odd bidi level means right to left. A unit that lies in no run, such as a paragraph
        // separator, takes the direction of its line.
        const size_t byte = byteOf(unit);
        for (GSList* r = pangoLines[line]->runs; r; r = r->next) {
            auto* gi = static_cast<PangoGlyphItem*>(r->data);
            if (byte >= size_t(gi->item->offset) && byte < size_t(gi->item->offset + gi->item->length))
                return (gi->item->analysis.level & 1) != 0;
        }
        return pangoLines[line]->resolved_dir == PANGO_DIRECTION_RTL;
    }
    QOTextStyle* styleAt(size_t unit) const {
        if (runs.empty()) return QOTextStyle::defaultStyle();
        // Runs are ordered by their end, so the first one whose end lies beyond the unit holds it:
        // with ends 4 and 9, unit 4 belongs to the second. The end of the text takes the last
        // run's style.
        auto it = std::upper_bound(runs.begin(), runs.end(), unit,
                                   [](size_t u, const auto& r) { return u < r.first; });
        if (it == runs.end()) return runs.back().second.get();
        return it->second.get();
    }
};

QOTextLayout::QOTextLayout() = default;
QOTextLayout::~QOTextLayout() = default;

namespace {

// UTF-8 text of UTF-16 units with the maps between them. An unpaired surrogate becomes U+FFFD.
void Encode(std::u16string_view text, std::string& out, std::vector<uint32_t>& unitToByte,
            std::vector<uint32_t>& byteToUnit) {
    // ASCII text leaves both maps empty, which byteOf and unitOf read as the identity. That saves
    // eight bytes of map for each character.
    bool ascii = true;
    for (char16_t c : text)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        out.assign(text.begin(), text.end());
        return;
    }
    // Three bytes for each unit is the most UTF-8 can need: a surrogate pair is two units but only
    // four bytes.
    out.reserve(text.size() * 3);
    unitToByte.assign(text.size() + 1, 0);
    byteToUnit.clear();
    byteToUnit.reserve(text.size() * 3 + 1);
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const size_t start = i;
        UChar32 c;
        U16_NEXT(text.data(), i, n, c);
        // Pango needs valid UTF-8, and a lone surrogate has no valid form there. The unit keeps
        // its place in the maps, so later indices do not shift.
        if (U_IS_SURROGATE(c)) c = 0xFFFD;
        const size_t byte = out.size();
        uint8_t buf[4];
        int32_t len = 0;
        U8_APPEND_UNSAFE(buf, len, c);
        out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(len));
        // Every unit of a code point maps to its first byte, every byte to its first unit.
        for (size_t u = start; u < i; ++u)
            unitToByte[u] = static_cast<uint32_t>(byte);
        // A text of one character outside the basic plane has two units and four bytes. With the
        // end entries added below, unitToByte is {0, 0, 4} and byteToUnit is {0, 0, 0, 0, 2}.
        byteToUnit.insert(byteToUnit.end(), static_cast<size_t>(len), static_cast<uint32_t>(start));
    }
    unitToByte[n] = static_cast<uint32_t>(out.size());
    byteToUnit.push_back(static_cast<uint32_t>(n));
}

PangoWrapMode WrapFor(QOLineBreakMode mode) {
    // Word wrapping still breaks inside a word that is wider than the line, where PANGO_WRAP_WORD
    // would let it stick out.
    return mode == kQOLineBreakByCharWrapping ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR;
}

bool IsTruncating(QOLineBreakMode mode) {
    return mode == kQOLineBreakByTruncatingHead || mode == kQOLineBreakByTruncatingMiddle ||
           mode == kQOLineBreakByTruncatingTail;
}

} // namespace

// Works in an order that later steps rely on: direction and alignment, the runs, the UTF-8 text
// with its maps, the attributes (whose byte ranges need the maps), the text and width settings,
// and last the lines, since asking for them makes pango do the layout. Make calls this once on a
// new object, after bringing the width to 0 or a positive finite number.
void QOTextLayout::_build(std::u16string_view text, const std::vector<QOTextRun>& runs,
                          const QOTextParagraph& paragraph, const QOTextLayoutOptions& options,
                          QOTextRendering rendering) {
    fImpl = std::make_shared<Impl>();
    Impl& m = *fImpl;
    fText.assign(text.begin(), text.end());
    m.paragraph = paragraph;
    // A direction of 1 or 0 is explicit. Any other value asks the text itself, with
    // naturalDirection for a text without a strong character.
    fRightToLeft =
        paragraph.direction == 1 ||
        (paragraph.direction != 0 && QOTextParagraphDirection(text, paragraph.naturalDirection) == 1);
    fAlignment = paragraph.alignment == kQOTextAlignmentNatural
                     ? (fRightToLeft ? kQOTextAlignmentRight : kQOTextAlignmentLeft)
                     : paragraph.alignment;
    size_t end = 0;
    ForEachRun(text.size(), runs, [&](size_t len, QOTextStyle* style) {
        end += len;
        m.runs.emplace_back(end, QOStrong<QOTextStyle>(style));
    });

    Encode(text, m.utf8, m.unitToByte, m.byteToUnit);
    PangoLayout* layout = pango_layout_new(ContextFor(fRightToLeft, rendering));
    m.layout = layout;
    QOTextStyle* first = m.runs.empty() ? QOTextStyle::defaultStyle() : m.runs.front().second.get();
    // The first run's font becomes that of the layout, so only runs in another font need a font
    // attribute.
    pango_layout_set_font_description(layout, first->font()->pangoDescription());
    // The direction was settled above from the text and the paragraph's settings. Pango must not
    // work it out again for each paragraph of the text.
    pango_layout_set_auto_dir(layout, FALSE);
    // Pango's lines all start at their left edge, and offsetForLine adds the alignment later. This
    // is what lets one layout serve several alignments.
    pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
    if (m.runs.size() == 1) {
        if (!first->isPlain()) pango_layout_set_attributes(layout, first->_wholeTextAttributes());
    } else if (m.runs.size() > 1) {
        PangoAttrList* list = pango_attr_list_new();
        size_t startUnit = 0;
        for (const auto& [endUnit, style] : m.runs) {
            const guint s = static_cast<guint>(m.byteOf(startUnit));
            const guint e = static_cast<guint>(m.byteOf(endUnit));
            if (style->font() != first->font()) {
                PangoAttribute* a = pango_attr_font_desc_new(style->font()->pangoDescription());
                a->start_index = s;
                a->end_index = e;
                pango_attr_list_insert(list, a);
            }
            if (PangoAttrList* whole = style->_wholeTextAttributes()) {
                // The style's own list covers the whole text, so each run takes copies of its
                // attributes and cuts them to its bytes. Changing the originals would alter other
                // layouts of that style. The inserted copies belong to the new list, so only the
                // nodes of this one are freed.
                GSList* attrs = pango_attr_list_get_attributes(whole);
                for (GSList* l = attrs; l; l = l->next) {
                    auto* a = static_cast<PangoAttribute*>(l->data); // a copy, now ours
                    a->start_index = s;
                    a->end_index = e;
                    pango_attr_list_insert(list, a);
                }
                g_slist_free(attrs);
            }
            startUnit = endUnit;
        }
        pango_layout_set_attributes(layout, list);
        pango_attr_list_unref(list);
    }
    pango_layout_set_text(layout, m.utf8.data(), static_cast<int>(m.utf8.size()));
    // Pango keeps a copy of its own.
    m.utf8Size = m.utf8.size();
    std::string().swap(m.utf8);

    const QOLineBreakMode mode = paragraph.lineBreakMode;
    // Without a width, or when clipping, pango gets no width to wrap to. Lines then end only at
    // paragraph separators and can be wider than the width asked for.
    const bool wraps = options.width > 0 && mode != kQOLineBreakByClipping;
    if (wraps) {
        // Rounded down, so that pango's limit does not exceed the width asked for: 100.7 becomes
        // 103116 units, not 103117. Make rounds the same way when it tests whether a wider layout
        // fits.
        pango_layout_set_width(layout, static_cast<int>(std::floor(options.width * PANGO_SCALE)));
        if (IsTruncating(mode)) {
            pango_layout_set_ellipsize(layout, mode == kQOLineBreakByTruncatingHead ? PANGO_ELLIPSIZE_START
                                               : mode == kQOLineBreakByTruncatingTail
                                                   ? PANGO_ELLIPSIZE_END
                                                   : PANGO_ELLIPSIZE_MIDDLE);
            pango_layout_set_height(layout, -1); // one line per paragraph
        } else {
            pango_layout_set_wrap(layout, WrapFor(mode));
            if (options.maximumLines && options.truncatesLastLine) {
                const QOLineBreakMode last = options.lastLineTruncation;
                pango_layout_set_ellipsize(layout, last == kQOLineBreakByTruncatingHead     ? PANGO_ELLIPSIZE_START
                                                   : last == kQOLineBreakByTruncatingMiddle ? PANGO_ELLIPSIZE_MIDDLE
                                                                                            : PANGO_ELLIPSIZE_END);
                // A negative height counts the lines of each paragraph, so a text of several
                // paragraphs can still give more lines than maximumLines. The loop over the lines
                // below stops at that number.
                pango_layout_set_height(layout, -static_cast<int>(options.maximumLines));
            }
        }
        // Justifying changes the glyph widths themselves, unlike the other alignments. Such a
        // layout cannot serve another width or alignment, so LayoutSettings keeps it under a key
        // of its own and offsetForLine adds nothing to its lines.
        if (fAlignment == kQOTextAlignmentJustified) {
            pango_layout_set_justify(layout, TRUE);
            m.justified = true;
        }
    }

    // Lines: ranges, metrics from our fonts, widths from pango.
    const bool oneStyle = m.runs.size() <= 1;
    const bool leading = options.usesFontLeading;
    double top = 0, widest = 0;
    GSList* plines = pango_layout_get_lines_readonly(layout);
    size_t index = 0;
    for (GSList* node = plines; node; node = node->next, ++index) {
        if (options.maximumLines && index >= options.maximumLines) break;
        auto* pl = static_cast<PangoLayoutLine*>(node->data);
        auto* nextLine = node->next ? static_cast<PangoLayoutLine*>(node->next->data) : nullptr;
        Line line;
        line.start = m.unitOf(static_cast<size_t>(pl->start_index));
        // A line ends where the next one begins, so a paragraph separator belongs to the line
        // before it and no unit falls between two lines. For "ab", a newline and "cd", the lines
        // are 0 to 3 and 3 to 5. When maximumLines stops the loop, the last line kept still ends
        // where the first one dropped begins.
        line.end = nextLine ? m.unitOf(static_cast<size_t>(nextLine->start_index)) : fText.size();
        line.rightToLeft = pl->resolved_dir == PANGO_DIRECTION_RTL;
        PangoRectangle logical;
        pango_layout_line_get_extents(pl, nullptr, &logical);
        line.width = logical.width / double(PANGO_SCALE);
        double asc = 0, desc = 0, lead = 0;
        // Ascent and descent are the largest found on the line, each taken on its own: styles with
        // 12 and 3 and with 10 and 5 give a line of 12 and 5. A font that pango substitutes for
        // some character does not count, so the line height does not jump because of it.
        auto measure = [&](QOTextStyle* s) {
            asc = std::max(asc, s->ascent());
            desc = std::max(desc, s->descent());
            if (leading) lead = std::max(lead, s->leading());
        };
        if (oneStyle || !pl->runs) {
            // An empty last line has no unit of its own and borrows the style before it. In "ab"
            // with a newline, three units long, the second line starts at 3 and is measured with
            // the style at 2.
            measure(m.styleAt(line.start < fText.size() ? line.start : (line.start ? line.start - 1 : 0)));
        } else {
            for (GSList* r = pl->runs; r; r = r->next) {
                auto* gi = static_cast<PangoGlyphItem*>(r->data);
                measure(m.styleAt(m.unitOf(static_cast<size_t>(gi->item->offset))));
            }
        }
        for (GSList* r = pl->runs; r; r = r->next) {
            auto* gi = static_cast<PangoGlyphItem*>(r->data);
            if (!(gi->item->analysis.flags & PANGO_ANALYSIS_FLAG_IS_ELLIPSIS)) continue;
            // The units the ellipsis stands for. caretOffset puts an index inside this range at
            // the ellipsis, and Make does not reuse a wider layout that has such a line.
            line.hiddenStart = m.unitOf(static_cast<size_t>(gi->item->offset));
            line.hiddenEnd = m.unitOf(static_cast<size_t>(gi->item->offset + gi->item->length));
            // Pango widens the ellipsis to fill the line; keep it as wide as its glyphs, so the
            // text after it follows at once and the line is as wide as what it shows.
            double removed = 0;
            for (int g = 0; g < gi->glyphs->num_glyphs; ++g) {
                PangoGlyphInfo& info = gi->glyphs->glyphs[g];
                PangoRectangle natural;
                pango_font_get_glyph_extents(gi->item->analysis.font, info.glyph, nullptr, &natural);
                // Only a glyph wider than its natural width is narrowed. The change goes into
                // pango's own glyph string, so positions, drawing and glyph runs all read the same
                // width. An ellipsis of 10 stretched to 34 gives 24 removed, and a line of 200
                // becomes 176.
                if (natural.width > 0 && natural.width < info.geometry.width) {
                    removed += (info.geometry.width - natural.width) / double(PANGO_SCALE);
                    info.geometry.width = natural.width;
                }
            }
            line.width = std::max(0.0, line.width - removed);
        }
        line.ascent = asc;
        line.descent = desc;
        line.leading = lead;
        line.top = top;
        top += line.height();
        widest = std::max(widest, line.width);
        fLines.push_back(line);
        m.pangoLines.push_back(pl);
    }
    fSize = {widest, top};
}

size_t QOTextLayout::_byteSize() const {
    // What the pango objects hold is estimated: glyphs, clusters and items per byte of text.
    const Impl& m = *fImpl;
    // The cache charges the layout against its budget by this figure, so it has to grow with the
    // text rather than be exact.
    return sizeof(*this) + sizeof(Impl) + 640 + fText.size() * 2 + m.utf8Size * 56 +
           (m.unitToByte.size() + m.byteToUnit.size()) * 4 + fLines.size() * (sizeof(Line) + 96) +
           m.runs.size() * 24;
}

// Makes a view that shares the pango layout and the glyph positions but has its own copy of the
// text and lines. The alignment takes effect in offsetForLine. The natural alignment must be
// resolved before the call, as Make does, because offsetForLine would treat it as left.
QOStrong<QOTextLayout> QOTextLayout::withAlignment(QOTextAlignment alignment) const {
    QOStrong<QOTextLayout> view = QOStrong<QOTextLayout>::Adopt(new QOTextLayout);
    view->fImpl = fImpl;
    view->fAlignment = alignment;
    view->fText = fText;
    view->fLines = fLines;
    view->fSize = fSize;
    view->fRightToLeft = fRightToLeft;
    return view;
}

// Lines are in order and meet end to end, so the first whose end lies beyond the index holds it.
// With ends 5 and 9, index 5 is on the second line. An index of 9 or more falls back to the last
// line, and without lines the answer is 0.
size_t QOTextLayout::lineForIndex(size_t index) const {
    if (fLines.empty()) return 0;
    auto it = std::upper_bound(fLines.begin(), fLines.end(), index,
                               [](size_t i, const Line& l) { return i < l.end; });
    if (it == fLines.end()) return fLines.size() - 1;
    return static_cast<size_t>(it - fLines.begin());
}

// ---------------------------------------------------------------------------------------------
// Glyph positions.

namespace {

// Fills the tables in one pass. Pango lists the runs of a line from left to right, so adding up
// their widths gives each run's x, whatever its direction. The first unit of a cluster carries the
// whole advance and the others carry 0: a letter with a combining accent, 8 wide together, has
// advances 8 and 0. The tables have one entry more than the text, for the position at its end.
void ComputePositions(const QOTextLayout& layout, QOTextLayout::Impl& m,
                      const std::vector<QOTextLayout::Line>& lines, size_t length) {
    m.x.assign(length + 1, 0);
    m.advance.assign(length + 1, 0);
    m.clusterStart.assign(length + 1, 0);
    m.attachments.clear();
    std::vector<uint8_t> placed(length + 1, 0);
    for (size_t li = 0; li < lines.size(); ++li) {
        const QOTextLayout::Line& line = lines[li];
        PangoLayoutLine* pl = m.pangoLines[li];
        double runX = 0;
        for (GSList* r = pl->runs; r; r = r->next) {
            auto* gi = static_cast<PangoGlyphItem*>(r->data);
            PangoGlyphString* glyphs = gi->glyphs;
            // Entry g is the distance from the run's left edge to glyph g, so the width of a
            // cluster is the difference of two entries. Widths 5, 7 and 6 give 0, 5, 12, 18, and a
            // cluster of the last two glyphs is 18 - 5 = 13 wide.
            std::vector<double> prefix(static_cast<size_t>(glyphs->num_glyphs) + 1, 0);
            for (int g = 0; g < glyphs->num_glyphs; ++g)
                prefix[g + 1] = prefix[g] + glyphs->glyphs[g].geometry.width / double(PANGO_SCALE);
            const size_t first = m.unitOf(static_cast<size_t>(gi->item->offset));
            const size_t last = m.unitOf(static_cast<size_t>(gi->item->offset + gi->item->length));
            if (gi->item->analysis.flags & PANGO_ANALYSIS_FLAG_IS_ELLIPSIS) {
                // The ellipsis stands for the hidden units: the first carries it.
                for (size_t u = first; u < last && u < length; ++u) {
                    m.x[u] = static_cast<float>(runX);
                    m.advance[u] = u == first ? static_cast<float>(prefix.back()) : 0.f;
                    m.clusterStart[u] = u == first;
                    placed[u] = 1;
                }
                runX += prefix.back();
                continue;
            }
            PangoGlyphItemIter iter;
            for (gboolean ok = pango_glyph_item_iter_init_start(&iter, gi, pango_layout_get_text(m.layout));
                 ok; ok = pango_glyph_item_iter_next_cluster(&iter)) {
                // The iterator goes through clusters in text order, so in a right-to-left run the
                // glyph index falls and end_glyph lies one before the cluster. Here both cases
                // become the range from lo up to but not including hi: start 3 and end 1 cover
                // glyphs 2 and 3, so lo is 2 and hi is 4.
                const int lo = iter.start_glyph <= iter.end_glyph ? iter.start_glyph : iter.end_glyph + 1;
                const int hi = iter.start_glyph <= iter.end_glyph ? iter.end_glyph : iter.start_glyph + 1;
                const double left = runX + prefix[static_cast<size_t>(std::max(0, lo))];
                const double width = prefix[static_cast<size_t>(std::max(lo, hi))] -
                                     prefix[static_cast<size_t>(std::max(0, lo))];
                const size_t u0 = m.unitOf(static_cast<size_t>(iter.start_index));
                const size_t u1 = m.unitOf(static_cast<size_t>(iter.end_index));
                for (size_t u = u0; u < u1 && u < length; ++u) {
                    m.x[u] = static_cast<float>(left);
                    m.advance[u] = u == u0 ? static_cast<float>(width) : 0.f;
                    m.clusterStart[u] = u == u0;
                    placed[u] = 1;
                }
            }
            QOTextStyle* style = m.styleAt(first);
            if (style->isAttachment()) {
                for (size_t u = first; u < last && u < length; ++u) {
                    // U+FFFC is the object replacement character. Other text that happens to have
                    // an attachment's style gets no box.
                    if (layout.text()[u] != 0xFFFC) continue;
                    const QOSize s = style->attachmentSize();
                    m.attachments.push_back({u, {{m.x[u], line.baseline() - s.height}, s}});
                }
            }
            runX += prefix.back();
        }
        // Units outside pango's runs (paragraph separators) stand at the line's end.
        for (size_t u = line.start; u < line.end && u < length; ++u)
            if (!placed[u]) {
                m.x[u] = static_cast<float>(line.width);
                m.advance[u] = 0;
                m.clusterStart[u] = 1;
                placed[u] = 1;
            }
    }
    m.clusterStart[length] = 1;
    if (!lines.empty()) m.x[length] = static_cast<float>(lines.back().width);
    m.positionsReady = true;
}

} // namespace

// Gives the left edge of the unit's cluster, also in right-to-left text, where the caret would
// stand on the right; caretOffset takes care of that. An index past the end counts as the end,
// where x is the width of the last line and the advance is 0.
double QOTextLayout::positionOfIndex(size_t index, double* advance) const {
    if (!fImpl->positionsReady) ComputePositions(*this, *fImpl, fLines, fText.size());
    index = std::min(index, fText.size());
    if (advance) *advance = fImpl->advance[index];
    return fImpl->x[index];
}

bool QOTextLayout::isClusterStart(size_t index) const {
    if (!fImpl->positionsReady) ComputePositions(*this, *fImpl, fLines, fText.size());
    return index >= fText.size() || fImpl->clusterStart[index];
}

const std::vector<QOTextLayout::Attachment>& QOTextLayout::attachments() const {
    if (!fImpl->positionsReady) ComputePositions(*this, *fImpl, fLines, fText.size());
    return fImpl->attachments;
}

// The offset counts from the line's left edge, without alignment. Where one line ends and the next
// begins, the index belongs to the next line, so the caret stands at that line's start. Inside an
// ellipsis it takes the ellipsis's left edge.
double QOTextLayout::caretOffset(size_t index) const {
    if (fLines.empty()) return 0;
    index = std::min(index, fText.size());
    const size_t li = lineForIndex(index);
    const Line& line = fLines[li];
    if (line.hiddenEnd > line.hiddenStart && index > line.hiddenStart && index < line.hiddenEnd)
        return positionOfIndex(line.hiddenStart);
    // The caret stands where text in the line's direction would go: after the character before
    // it when that one runs in the line's direction, else before the character at the index (the
    // line's start and end count as the line's direction). The two differ only at the edges of a
    // run of the other direction, where the caret so stays on the side it moves to on screen.
    const bool rtl = line.rightToLeft;
    const size_t end = li + 1 == fLines.size() ? fText.size() : line.end;
    PangoLayoutLine* pl = fImpl->pangoLines[li];
    int x = 0;
    // Take a left-to-right line of three Latin and then three Hebrew letters, each 10 wide. Index
    // 3 follows a Latin letter and stands at its trailing edge, 30. Index 4 follows a Hebrew one,
    // so it takes the leading, here right, edge of the letter at 4, which is 50. Index 6 is the
    // end of the line and gives its width, 60.
    if (index > line.start && fImpl->unitIsRightToLeft(li, index - 1) == rtl) {
        pango_layout_line_index_to_x(pl, static_cast<int>(fImpl->byteOf(index - 1)), 1, &x);
        return x / double(PANGO_SCALE);
    }
    // A right-to-left line ends at its left edge, 0, and starts at its right edge, line.width. The
    // next test handles the start of a line whose first character runs against the line.
    if (index >= end) return rtl ? 0 : line.width;
    if (index == line.start && fImpl->unitIsRightToLeft(li, index) != rtl) return rtl ? line.width : 0;
    pango_layout_line_index_to_x(pl, static_cast<int>(fImpl->byteOf(index)), 0, &x);
    return x / double(PANGO_SCALE);
}

// Finds the unit under x on a line and how far into it x lies, in reading direction. x counts from
// the line's left edge, so a caller takes the alignment offset away first. A line number past the
// end means the last line.
size_t QOTextLayout::indexForPoint(size_t line, double x, double* fraction) const {
    if (fraction) *fraction = 0;
    if (fLines.empty()) return 0;
    line = std::min(line, fLines.size() - 1);
    const Line& l = fLines[line];
    int byte = 0, trailing = 0;
    pango_layout_line_x_to_index(fImpl->pangoLines[line], static_cast<int>(std::lround(x * PANGO_SCALE)),
                                 &byte, &trailing);
    size_t index = fImpl->unitOf(static_cast<size_t>(std::max(0, byte)));
    // An x beyond either edge must still give a unit of this line, not the first one of the next.
    // An empty line has no unit and keeps its start.
    index = std::clamp(index, l.start, l.end > l.start ? l.end - 1 : l.start);
    if (index >= fText.size()) return fText.size();
    double adv = 0;
    const double left = positionOfIndex(index, &adv);
    if (fraction && adv > 0) {
        // The part of the advance that lies left of x. With left 20 and an advance of 10, x = 23
        // gives 0.3, or 0.7 for a right-to-left unit, which is entered from its right edge.
        const double f = (x - left) / adv;
        *fraction = std::clamp(fImpl->unitIsRightToLeft(line, index) ? 1 - f : f, 0.0, 1.0);
    }
    return index;
}

// Moves by what stands on screen, so inside a right-to-left run a step to the right goes back in
// the text. The answer is -1 for a step off the beginning and the length plus 1 for one off the
// end. Neither is a valid index, so callers have to test for both before using the result.
ptrdiff_t QOTextLayout::caretPositionMovedVisually(size_t index, bool right) const {
    index = std::min(index, fText.size());
    int byte = 0, trailing = 0;
    pango_layout_move_cursor_visually(fImpl->layout, TRUE, static_cast<int>(fImpl->byteOf(index)), 0,
                                      right ? 1 : -1, &byte, &trailing);
    if (byte < 0) return -1;
    if (byte == G_MAXINT) return static_cast<ptrdiff_t>(fText.size()) + 1;
    // The caret stands `trailing` characters after the byte (at the trailing edge of a cluster).
    const char* text = pango_layout_get_text(fImpl->layout);
    const char* at = text + byte;
    for (; trailing > 0 && *at; --trailing)
        at = g_utf8_next_char(at);
    return static_cast<ptrdiff_t>(fImpl->unitOf(static_cast<size_t>(at - text)));
}

// Gives the horizontal extents that a range of the text covers, line by line. One range can give
// several segments on a line, because text of mixed direction that is continuous in memory need
// not be so on screen. An empty or reversed range gives none.
std::vector<QOTextLayout::Segment> QOTextLayout::segmentsForRange(size_t start, size_t end) const {
    std::vector<Segment> out;
    if (fLines.empty() || start >= end) return out;
    if (!fImpl->positionsReady) ComputePositions(*this, *fImpl, fLines, fText.size());
    const Impl& m = *fImpl;
    for (size_t li = lineForIndex(start); li < fLines.size(); ++li) {
        const Line& line = fLines[li];
        if (line.start >= end) break;
        for (GSList* r = m.pangoLines[li]->runs; r; r = r->next) {
            auto* gi = static_cast<PangoGlyphItem*>(r->data);
            const size_t rs = m.unitOf(static_cast<size_t>(gi->item->offset));
            const size_t re = m.unitOf(static_cast<size_t>(gi->item->offset + gi->item->length));
            const size_t s = std::max(rs, start), e = std::min(re, end);
            if (s >= e) continue;
            double lo = INFINITY, hi = -INFINITY;
            // Units inside a cluster share its x and have no advance, so they do not stretch the
            // segment.
            for (size_t u = s; u < e; ++u) {
                lo = std::min(lo, double(m.x[u]));
                hi = std::max(hi, double(m.x[u] + m.advance[u]));
            }
            if (!(hi >= lo)) continue;
            const bool rtl = (gi->item->analysis.level & 1) != 0;
            // Touching runs of one direction join into one segment, so no seam is left between
            // them: 0 to 30 followed by 30 to 50 becomes 0 to 50. The tolerance covers the
            // rounding of positions kept as float.
            if (!out.empty() && out.back().line == li && out.back().rightToLeft == rtl &&
                std::fabs(out.back().x + out.back().width - lo) < 0.01) {
                out.back().width = hi - out.back().x;
            } else {
                out.push_back({li, lo, hi - lo, rtl});
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Drawing.

namespace {

QOColor::Components ColorOf(const QOColor* c) {
    return (c ? c : QOColor::labelColor())->components();
}

} // namespace

double QOTextLayout::offsetForLine(size_t line, double alignWidth) const {
    if (line >= fLines.size() || fImpl->justified) return 0;
    // Without a width to align in, lines are aligned within the widest of them: a line of 60
    // beside one of 100 moves by 40 when right-aligned and by 20 when centred. The negated test
    // catches NaN as well.
    if (!(alignWidth > 0)) alignWidth = fSize.width;
    const double room = alignWidth - fLines[line].width;
    switch (fAlignment) {
    case kQOTextAlignmentRight:
        return room;
    case kQOTextAlignmentCenter:
        return room / 2;
    default:
        return 0;
    }
}

void QOTextLayout::drawLines(QOPoint origin, size_t first, size_t count, const DrawOptions& options,
                             double alignWidth) const {
    if (first >= fLines.size() || !count) return;
    const size_t last = std::min(fLines.size(), first + count);
    std::vector<Placement> placements;
    placements.reserve(last - first);
    // Each line keeps its top within the whole layout, so drawing from the fourth line on leaves
    // the space of the first three empty below the origin's level.
    for (size_t li = first; li < last; ++li)
        placements.push_back({li, offsetForLine(li, alignWidth), fLines[li].top});
    drawPlacedLines(origin, placements, options);
}

// Sorts the glyph runs of the placed lines into groups of one colour and shadow, then hands each
// group to the context as one operation. Placements whose line number is past the end are skipped.
// Attachments are not drawn here but passed over by their width, so the text after them stands
// where it was laid out.
void QOTextLayout::drawPlacedLines(QOPoint origin, const std::vector<Placement>& placements,
                                   const DrawOptions& options) const {
    QOGraphicsContext* qctx = QOGraphicsContext::currentContext();
    if (!qctx || !qctx->GXContext() || !qctx->GXContext()->cairo() || placements.empty()) return;
    GXContextRef ctx = qctx->GXContext();
    cairo_t* cr = ctx->cairo();
    const Impl& m = *fImpl;
    const QOTextRendering rendering = QOTextRenderingForContext(qctx);

    // The local space: origin at `origin`, y down.
    cairo_save(cr);
    // The transform is worked out here, read back and undone at once; show() sets it on whichever
    // cairo context it is given. Pango draws with y down, so in an unflipped context the axis is
    // turned over, or the text would stand on its head.
    cairo_translate(cr, origin.x, origin.y);
    if (!qctx->isFlipped()) cairo_scale(cr, 1, -1);
    cairo_matrix_t local;
    cairo_get_matrix(cr, &local);
    cairo_restore(cr);

    // Runs to draw, in groups of one colour and shadow.
    struct Piece {
        PangoGlyphItem* item;
        double x, y;
    };
    struct Group {
        QOColor::Components color;
        QOShadow* shadow;
        std::vector<Piece> pieces;
    };
    std::vector<Group> groups;
    double minX = INFINITY, maxX = -INFINITY, top = INFINITY, bottom = -INFINITY;
    for (const Placement& pl : placements) {
        if (pl.line >= fLines.size()) continue;
        const Line& line = fLines[pl.line];
        double x = pl.x;
        const double baseline = pl.top + line.ascent;
        minX = std::min(minX, x);
        top = std::min(top, pl.top);
        bottom = std::max(bottom, pl.top + line.height());
        for (GSList* r = m.pangoLines[pl.line]->runs; r; r = r->next) {
            auto* gi = static_cast<PangoGlyphItem*>(r->data);
            double w = 0;
            for (int g = 0; g < gi->glyphs->num_glyphs; ++g)
                w += gi->glyphs->glyphs[g].geometry.width / double(PANGO_SCALE);
            QOTextStyle* style = m.styleAt(m.unitOf(static_cast<size_t>(gi->item->offset)));
            if (!style->isAttachment()) {
                const QOColor::Components c =
                    ColorOf(options.colorOverride ? options.colorOverride : style->color());
                QOShadow* shadow = options.useStyleShadows ? style->shadow() : nullptr;
                // Only the latest group is tried, so pieces are drawn in the order they stand:
                // red, blue, red makes three groups. Shadows are compared by address.
                if (groups.empty() || groups.back().color != c || groups.back().shadow != shadow)
                    groups.push_back({c, shadow, {}});
                groups.back().pieces.push_back({gi, x, baseline});
            }
            x += w;
        }
        maxX = std::max(maxX, x);
    }
    if (groups.empty()) return;
    const double alpha = ctx->state().alpha;
    const double margin = bottom - top;
    GXContext::Operation op;
    // The box is widened on each side by the height of the drawn lines, which leaves room for
    // glyphs that reach out of their line box. In an unflipped context with the origin at y = 100
    // and lines from 0 to 20, it runs from 60 to 120.
    op.extents = {
        {origin.x + minX - margin, (qctx->isFlipped() ? origin.y + top : origin.y - bottom) - margin},
        {maxX - minX + 2 * margin, bottom - top + 2 * margin}};
    // The path belongs to the caller: keep it aside while the text draws.
    cairo_path_t* path = cairo_has_current_point(cr) ? cairo_copy_path(cr) : nullptr;
    cairo_new_path(cr);
    for (const Group& g : groups) {
        // The matrix is set outright and not multiplied in, so the transform the target had before
        // does not matter. With setColor false the target keeps its own source, and the glyphs are
        // painted with that.
        auto show = [&](cairo_t* target, bool setColor) {
            cairo_save(target);
            cairo_set_matrix(target, &local);
            if (setColor)
                cairo_set_source_rgba(target, g.color[0], g.color[1], g.color[2], g.color[3] * alpha);
            for (const Piece& p : g.pieces) {
                cairo_move_to(target, p.x, p.y);
                pango_cairo_show_glyph_string(target, FontForRendering(p.item->item->analysis.font, rendering),
                                              p.item->glyphs);
            }
            cairo_restore(target);
        };
        // The three callbacks capture locals by reference and are replaced for the next group.
        // They hold only during this turn of the loop, so perform has to be done with them when it
        // returns.
        op.content = [&](cairo_t* t) { show(t, true); };
        op.coverage = [&](cairo_t* t) { show(t, false); };
        op.sourcePaint = [&](cairo_t* t) {
            cairo_set_source_rgba(t, g.color[0], g.color[1], g.color[2], g.color[3] * alpha);
            cairo_paint(t);
        };
        if (g.shadow) {
            // The shadow is part of the graphics state, so saving and restoring around the
            // operation keeps it from the next group and from the caller.
            ctx->saveGState();
            QOShadowSetInContext(g.shadow, ctx);
            ctx->perform(op);
            ctx->restoreGState();
        } else {
            ctx->perform(op);
        }
    }
    cairo_new_path(cr);
    // The path is not part of what cairo_save keeps, so it has to be put back by hand.
    if (path) {
        cairo_append_path(cr, path);
        cairo_path_destroy(path);
    }
}

// ---------------------------------------------------------------------------------------------
// Glyph runs.

void QOTextLayout::enumerateGlyphRuns(const std::vector<Placement>& placements,
                                      const std::function<void(const GlyphRun& run)>& body) const {
    const Impl& m = *fImpl;
    // One object is reused for all calls of body, and its glyphs and positions are cleared after
    // each. A body that wants to keep them has to copy them. The positions lie in the space of the
    // placements, with y down and the baseline already added.
    GlyphRun run;
    for (const Placement& pl : placements) {
        if (pl.line >= fLines.size()) continue;
        const Line& line = fLines[pl.line];
        const double baseline = pl.top + line.ascent;
        double x = pl.x;
        for (GSList* r = m.pangoLines[pl.line]->runs; r; r = r->next) {
            auto* gi = static_cast<PangoGlyphItem*>(r->data);
            PangoGlyphString* gs = gi->glyphs;
            const bool ellipsis = (gi->item->analysis.flags & PANGO_ANALYSIS_FLAG_IS_ELLIPSIS) != 0;
            const size_t itemStart = m.unitOf(static_cast<size_t>(gi->item->offset));
            const size_t itemEnd = m.unitOf(static_cast<size_t>(gi->item->offset + gi->item->length));
            // The engine's run splits where the styles of its characters differ (runs that
            // differ only in colour or shadow share one engine run), in the glyphs' visual order.
            auto flush = [&] {
                if (run.glyphs.empty()) return;
                body(run);
                run.glyphs.clear();
                run.positions.clear();
            };
            run.glyphs.clear();
            run.positions.clear();
            run.engineRun = gi;
            for (int g = 0; g < gs->num_glyphs; ++g) {
                // log_clusters holds the byte offset of a glyph's cluster within its item, so the
                // item's own offset is added before the lookup. The glyphs of an ellipsis all
                // count as the first hidden unit, which keeps them in one run.
                const size_t unit =
                    ellipsis
                        ? itemStart
                        : std::min(itemEnd,
                                   m.unitOf(static_cast<size_t>(gi->item->offset + gs->log_clusters[g])));
                QOTextStyle* style = m.styleAt(unit);
                if (!run.glyphs.empty() && style != run.style) flush();
                if (run.glyphs.empty()) {
                    run.style = style;
                    run.start = run.end = unit;
                }
                // In a right-to-left run the units come in falling order, so both ends have to be
                // able to move: units 7, 6 and 5 give start 5 and end 8.
                run.start = std::min(run.start, unit);
                run.end = std::max(run.end, unit + 1);
                const PangoGlyphGeometry& geo = gs->glyphs[g].geometry;
                run.glyphs.push_back(gs->glyphs[g].glyph);
                run.positions.push_back(
                    {x + geo.x_offset / double(PANGO_SCALE), baseline + geo.y_offset / double(PANGO_SCALE)});
                // The pen moves by the width alone. A glyph's own offset, like that of a combining
                // mark, shifts that glyph and not the ones after it.
                x += geo.width / double(PANGO_SCALE);
            }
            if (ellipsis) {
                // Reports the whole hidden range in place of the single unit collected in the
                // loop.
                run.start = itemStart;
                run.end = itemEnd;
            }
            flush();
        }
    }
}

// Maps the layout's space, y down from the origin, to user space. A baseline 12 below an origin at
// y = 100 lands at 88 in an unflipped context and at 112 in a flipped one. Without a context the
// unflipped form is returned.
GXAffineTransform QOTextLayout::placementMatrix(QOPoint origin) {
    QOGraphicsContext* qctx = QOGraphicsContext::currentContext();
    const bool flipped = qctx && qctx->isFlipped();
    return GXAffineTransformMake(1, 0, 0, flipped ? 1 : -1, origin.x, origin.y);
}

// Draws glyphs at given positions, such as those from enumerateGlyphRuns, mapped by textMatrix
// into user space. When engineRun is given, its font is used and not `font`: pango may have
// substituted another one, and glyph numbers mean something only in the font they came from.
// engineRun points to a PangoGlyphItem owned by a layout, which has to stay alive during the call.
void QOTextLayout::drawGlyphs(const uint32_t* glyphs, const QOPoint* positions, size_t count,
                              const QOFont* font, const GXAffineTransform& textMatrix, const QOColor* color,
                              const QOShadow* shadow, const void* engineRun) {
    QOGraphicsContext* qctx = QOGraphicsContext::currentContext();
    if (!qctx || !qctx->GXContext() || !qctx->GXContext()->cairo() || !count || !glyphs || !positions) return;
    const auto* gi = static_cast<const PangoGlyphItem*>(engineRun);
    if (gi && (gi->item->analysis.flags & PANGO_ANALYSIS_FLAG_IS_ELLIPSIS) == 0 &&
        gi->glyphs->num_glyphs <= 0)
        return;
    GXContextRef ctx = qctx->GXContext();
    cairo_t* cr = ctx->cairo();

    // The engine's font of the run, else the font's own.
    PangoFont* pangoFont = gi ? gi->item->analysis.font : nullptr;
    PangoFont* loaded = nullptr;
    if (!pangoFont) {
        const QOFont* f = font ? font : QOFont::systemFontOfSize(QOFont::systemFontSize());
        // Only this branch holds a reference, kept in `loaded` and released at the end. A font
        // taken from the run is borrowed.
        loaded = pango_context_load_font(gx_detail::MeasureContext(), f->pangoDescription());
        pangoFont = loaded;
        if (!pangoFont) return;
    }
    // The glyph string: the engine's own geometry when the glyphs are the run's, else advances from
    // the positions.
    PangoGlyphString* gs = pango_glyph_string_new();
    pango_glyph_string_set_size(gs, static_cast<int>(count));
    // An equal count does not prove that these are the run's glyphs, so each one is compared
    // before its geometry is used.
    const bool same = gi && size_t(gi->glyphs->num_glyphs) == count;
    for (size_t g = 0; g < count; ++g) {
        PangoGlyphInfo& info = gs->glyphs[g];
        info.glyph = glyphs[g];
        if (same && gi->glyphs->glyphs[g].glyph == glyphs[g]) {
            info.geometry.width = gi->glyphs->glyphs[g].geometry.width;
            info.attr = gi->glyphs->glyphs[g].attr;
        } else {
            // The width is the distance to the next glyph. The last glyph has no neighbour and
            // gets 0, so the box below relies on its margin there.
            const double next = g + 1 < count ? positions[g + 1].x : positions[g].x;
            info.geometry.width = static_cast<int>(std::lround((next - positions[g].x) * PANGO_SCALE));
            info.attr.is_cluster_start = 1;
        }
        gs->log_clusters[g] = 0;
    }
    // Offsets from the pen, which advances by the widths from the first glyph's position.
    double pen = positions[0].x;
    for (size_t g = 0; g < count; ++g) {
        // Pango draws a glyph at the pen plus its offset, so the offset makes up the difference to
        // the wanted place. With positions 0, 10, 25 and widths 8, 15, 6, the pen stands at 0, 8,
        // 23 and the offsets are 0, 2, 2. The pen here follows the rounded widths, as pango's
        // does, so rounding errors do not add up along the line.
        gs->glyphs[g].geometry.x_offset = static_cast<int>(std::lround((positions[g].x - pen) * PANGO_SCALE));
        gs->glyphs[g].geometry.y_offset =
            static_cast<int>(std::lround((positions[g].y - positions[0].y) * PANGO_SCALE));
        pen += gs->glyphs[g].geometry.width / double(PANGO_SCALE);
    }
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (size_t g = 0; g < count; ++g) {
        minX = std::min(minX, positions[g].x);
        maxX = std::max(maxX, positions[g].x + gs->glyphs[g].geometry.width / double(PANGO_SCALE));
        minY = std::min(minY, positions[g].y);
        maxY = std::max(maxY, positions[g].y);
    }
    PangoFontMetrics* metrics = pango_font_get_metrics(pangoFont, nullptr);
    const double ascent = metrics ? pango_font_metrics_get_ascent(metrics) / double(PANGO_SCALE) : 0;
    const double descent = metrics ? pango_font_metrics_get_descent(metrics) / double(PANGO_SCALE) : 0;
    if (metrics) pango_font_metrics_unref(metrics);
    // One ascent plus descent of room on each side, for ink that reaches beyond the advances or
    // the font's own height.
    const double margin = ascent + descent;
    // The glyphs' box in the positions' space, mapped into user space.
    const GXRect box{{minX - margin, minY - ascent - margin},
                     {maxX - minX + 2 * margin, ascent + descent + 2 * margin}};
    const GXRect extents = GXRectApplyAffineTransform(box, textMatrix);

    cairo_matrix_t text;
    cairo_matrix_init(&text, textMatrix.a, textMatrix.b, textMatrix.c, textMatrix.d, textMatrix.tx,
                      textMatrix.ty);
    cairo_matrix_t user;
    cairo_get_matrix(cr, &user);
    cairo_matrix_t local;
    // Cairo applies the first matrix of a product first: a position goes through textMatrix and
    // then through the context's current transform.
    cairo_matrix_multiply(&local, &text, &user);

    const QOColor::Components c = ColorOf(color);
    const double alpha = ctx->state().alpha;
    PangoFont* drawnFont = FontForRendering(pangoFont, QOTextRenderingForContext(qctx));
    cairo_path_t* path = cairo_has_current_point(cr) ? cairo_copy_path(cr) : nullptr;
    cairo_new_path(cr);
    auto show = [&](cairo_t* target, bool setColor) {
        cairo_save(target);
        cairo_set_matrix(target, &local);
        if (setColor) cairo_set_source_rgba(target, c[0], c[1], c[2], c[3] * alpha);
        cairo_move_to(target, positions[0].x, positions[0].y);
        pango_cairo_show_glyph_string(target, drawnFont, gs);
        cairo_restore(target);
    };
    GXContext::Operation op;
    op.extents = extents;
    op.content = [&](cairo_t* t) { show(t, true); };
    op.coverage = [&](cairo_t* t) { show(t, false); };
    op.sourcePaint = [&](cairo_t* t) {
        cairo_set_source_rgba(t, c[0], c[1], c[2], c[3] * alpha);
        cairo_paint(t);
    };
    if (shadow) {
        ctx->saveGState();
        QOShadowSetInContext(shadow, ctx);
        ctx->perform(op);
        ctx->restoreGState();
    } else {
        ctx->perform(op);
    }
    cairo_new_path(cr);
    if (path) {
        cairo_append_path(cr, path);
        cairo_path_destroy(path);
    }
    pango_glyph_string_free(gs);
    if (loaded) g_object_unref(loaded);
}

// Fills one entry for each unit from start to end, counted from start. The first unit of a cluster
// gets the cluster's first glyph and the others keep the null glyph, so a ligature of "f" and "i"
// gives its glyph and then a null one. Either array may be null; one that is given needs room for
// the range.
void QOTextLayout::getGlyphs(size_t start, size_t end, uint32_t* glyphs, uint8_t* bidiLevels) const {
    end = std::min(end, fText.size());
    if (start >= end) return;
    if (glyphs) std::fill(glyphs + 0, glyphs + (end - start), kQOTextNullGlyph);
    // Units that no run covers, such as paragraph separators, keep this level of the paragraph.
    if (bidiLevels) std::fill(bidiLevels + 0, bidiLevels + (end - start), uint8_t(fRightToLeft ? 1 : 0));
    const Impl& m = *fImpl;
    const char* text = pango_layout_get_text(m.layout);
    for (size_t li = 0; li < fLines.size(); ++li) {
        if (fLines[li].end <= start || fLines[li].start >= end) continue;
        for (GSList* r = m.pangoLines[li]->runs; r; r = r->next) {
            auto* gi = static_cast<PangoGlyphItem*>(r->data);
            const size_t rs = m.unitOf(static_cast<size_t>(gi->item->offset));
            const size_t re = m.unitOf(static_cast<size_t>(gi->item->offset + gi->item->length));
            if (re <= start || rs >= end) continue;
            if (bidiLevels)
                for (size_t u = std::max(rs, start); u < std::min(re, end); ++u)
                    bidiLevels[u - start] = gi->item->analysis.level;
            if (!glyphs) continue;
            if (gi->item->analysis.flags & PANGO_ANALYSIS_FLAG_IS_ELLIPSIS) {
                // The first hidden unit carries the ellipsis glyph. When the range begins behind
                // that unit, the hidden units in it keep the null glyph.
                if (rs >= start && rs < end && gi->glyphs->num_glyphs > 0)
                    glyphs[rs - start] = gi->glyphs->glyphs[0].glyph;
                continue;
            }
            PangoGlyphItemIter iter;
            for (gboolean ok = pango_glyph_item_iter_init_start(&iter, const_cast<PangoGlyphItem*>(gi), text);
                 ok; ok = pango_glyph_item_iter_next_cluster(&iter)) {
                const size_t u = m.unitOf(static_cast<size_t>(iter.start_index));
                if (u < start || u >= end) continue;
                const int g = iter.start_glyph;
                if (g >= 0 && g < gi->glyphs->num_glyphs) glyphs[u - start] = gi->glyphs->glyphs[g].glyph;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The cache of the calling thread.

namespace {

// In bytes, 64 MiB to begin with. It bounds the cache of each thread, not the sum of them.
std::atomic<size_t> gBudget{64u << 20};

// A cache entry's key: the text and runs are the entry's layout's own (the entry holds it).
struct CacheKey {
    std::u16string_view text;
    const std::vector<std::pair<size_t, QOStrong<QOTextStyle>>>* runs = nullptr;
    QOTextParagraph paragraph;
    QOTextLayoutOptions options;
    QOTextRendering rendering;
};

// What of the paragraph settings the pango layout depends on: the line break mode only with a
// width, the alignment only when it justifies.
QOTextParagraph LayoutSettings(const QOTextParagraph& p, const QOTextLayoutOptions& o) {
    // Drops the settings that cannot change the pango layout, so requests that differ only in them
    // share an entry. Left, right and centred text of one width have the same key, and Make gives
    // each its alignment afterwards. Justified text stays apart because its glyph widths differ.
    QOTextParagraph k = p;
    if (!(o.width > 0)) k.lineBreakMode = kQOLineBreakByWordWrapping;
    k.alignment = o.width > 0 && p.alignment == kQOTextAlignmentJustified ? kQOTextAlignmentJustified
                                                                          : kQOTextAlignmentNatural;
    return k;
}

bool SameSettings(const QOTextParagraph& a, const QOTextParagraph& b) {
    return a.lineBreakMode == b.lineBreakMode && a.alignment == b.alignment && a.direction == b.direction &&
           a.naturalDirection == b.naturalDirection;
}

bool SameOptions(const QOTextLayoutOptions& a, const QOTextLayoutOptions& b) {
    // How the last line is truncated counts only when truncation is asked for. KeyHash leaves it
    // out in the same case, or options that are equal here would hash apart.
    return a.width == b.width && a.usesFontLeading == b.usesFontLeading && a.maximumLines == b.maximumLines &&
           a.truncatesLastLine == b.truncatesLastLine &&
           (!a.truncatesLastLine || a.lastLineTruncation == b.lastLineTruncation);
}

size_t Mix(size_t h, size_t v) {
    // The two arguments are not treated alike, so the parts of a key have to be fed in one fixed
    // order.
    return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
}

// The layouts of this thread. The index is open-addressed by the key's hash (one probe of a
// contiguous array, then the entry); the order is a second-chance queue: a hit only marks its
// entry, and eviction moves marked entries to the front once instead of dropping them, so hits
// touch no other entry.
class LayoutCache {
public:
    // The list keeps each entry at one address for its whole life. fSlots and fByWidthlessHash
    // point at entries, so an entry has to leave both before it leaves the list.
    struct Entry {
        CacheKey key;
        QOStrong<QOTextLayout> layout;
        size_t hash = 0;
        size_t widthlessHash = 0; // the key's hash without the width, for a layout with one
        size_t bytes = 0;
        bool used = false;
    };

    ~LayoutCache() { flush(); }

    // Probes from the hash's own slot until the entry or an empty slot turns up. There is always
    // an empty slot, as the table is at most half full. An equal hash is only a hint: the full key
    // is compared too, and a mere collision leads on to the next slot.
    QOStrong<QOTextLayout> find(size_t hash, std::u16string_view text, const std::vector<QOTextRun>& runs,
                                const QOTextParagraph& p, const QOTextLayoutOptions& o,
                                QOTextRendering rendering) {
        if (fSlots.empty()) return {};
        const size_t mask = fSlots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = fSlots[i];
            if (!slot.entry) return {};
            if (slot.hash != hash) continue;
            Entry& e = *slot.entry;
            if (e.key.rendering != rendering || !SameSettings(e.key.paragraph, p) ||
                !SameOptions(e.key.options, o) || !SameTextAndRuns(e, text, runs))
                continue;
            e.used = true;
            ++fStats.hits;
            return e.layout;
        }
    }

    // The latest layout of the text made with the same settings at another width (none when it
    // is narrower than `o`'s).
    QOStrong<QOTextLayout> findWider(size_t widthlessHash, std::u16string_view text,
                                     const std::vector<QOTextRun>& runs, const QOTextParagraph& p,
                                     const QOTextLayoutOptions& o, QOTextRendering rendering) {
        auto it = fByWidthlessHash.find(widthlessHash);
        if (it == fByWidthlessHash.end()) return {};
        Entry& e = *it->second;
        // The width is made equal here so that SameOptions compares everything else. That the
        // entry is really wider is tested on its own.
        QOTextLayoutOptions same = o;
        same.width = e.key.options.width;
        if (!(e.key.options.width > o.width) || e.key.rendering != rendering ||
            !SameSettings(e.key.paragraph, p) || !SameOptions(e.key.options, same) ||
            !SameTextAndRuns(e, text, runs))
            return {};
        // Marked even if Make then finds that the lines do not fit. The hit itself is counted by
        // Make, and only when they do.
        e.used = true;
        return e.layout;
    }

    // Takes over the key and a reference to the layout. The entry first gets its lasting address
    // in the list, then the table grows if it must, and only then is the entry placed, since
    // grow() carries over just what the old table held. trim() comes last and may drop the new
    // entry itself when it alone exceeds the budget; Make still holds its layout.
    void insert(size_t hash, size_t widthlessHash, CacheKey&& key, QOStrong<QOTextLayout> layout) {
        const size_t bytes = layout->_byteSize() + sizeof(Entry) + 64;
        fOrder.push_front(Entry{std::move(key), std::move(layout), hash, widthlessHash, bytes, false});
        fBytes += bytes;
        // Grows before the table would be more than half full: with 64 slots and 32 entries, (32 +
        // 1) * 2 = 66 and the table becomes 128.
        if ((fCount + 1) * 2 > fSlots.size()) grow();
        place(hash, &fOrder.front());
        // Takes the place of an earlier entry with the same widthless hash. That entry stays in
        // fSlots and can still be found at its exact width.
        if (widthlessHash) fByWidthlessHash[widthlessHash] = &fOrder.front();
        ++fCount;
        trim();
    }

    // Drops entries from the back until the bytes fit the budget. With A, B, C in order and C
    // marked, C loses its mark and goes to the front, and B is the next to be dropped. Each turn
    // clears a mark or removes an entry, so the loop ends.
    void trim() {
        const size_t budget = gBudget.load(std::memory_order_relaxed);
        while (fBytes > budget && !fOrder.empty()) {
            Entry& last = fOrder.back();
            if (last.used && fOrder.size() > 1) {
                // Used since it came to the front: a second chance.
                last.used = false;
                // Splicing moves the node without copying it, so the pointers in the index stay
                // good.
                fOrder.splice(fOrder.begin(), fOrder, std::prev(fOrder.end()));
                continue;
            }
            // The entry leaves the index while it still exists, as erase() reads its hashes and
            // compares its address.
            erase(&last);
            fBytes -= last.bytes;
            fOrder.pop_back();
        }
    }

    // Empties the cache but keeps the size of the table and the counts of hits and layouts made.
    // Layouts that callers still hold live on through their own references.
    void flush() {
        fSlots.assign(fSlots.size(), Slot{});
        fByWidthlessHash.clear();
        fCount = 0;
        fOrder.clear();
        fBytes = 0;
    }

    QOTextLayoutCacheStatistics& stats() { return fStats; }
    size_t bytes() const { return fBytes; }
    size_t entries() const { return fOrder.size(); }

private:
    struct Slot {
        // Kept beside the pointer, so that probing past other hashes and growing need not touch
        // the entries.
        size_t hash = 0;
        Entry* entry = nullptr;
    };

    static bool SameTextAndRuns(const Entry& e, std::u16string_view text, const std::vector<QOTextRun>& runs) {
        if (e.key.text != text) return false;
        size_t k = 0;
        bool same = true;
        ForEachRun(text.size(), runs, [&](size_t len, QOTextStyle* style) {
            if (!same) return;
            if (k >= e.key.runs->size() || (*e.key.runs)[k].first != len || (*e.key.runs)[k].second.get() != style)
                same = false;
            ++k;
        });
        return same && k == e.key.runs->size();
    }

    // Takes the first empty slot from the hash's home on, without looking for an equal key. The
    // table must have an empty slot or the search would not end; insert() sees to that by growing
    // first.
    void place(size_t hash, Entry* entry) {
        const size_t mask = fSlots.size() - 1;
        size_t i = hash & mask;
        while (fSlots[i].entry)
            i = (i + 1) & mask;
        fSlots[i] = {hash, entry};
    }

    // Sizes are powers of two from 64 on, which the masks depend on. Slots are placed anew because
    // a larger mask gives other homes: hash 70 moves from 70 & 63 = 6 to 70 & 127 = 70.
    void grow() {
        std::vector<Slot> old = std::move(fSlots);
        fSlots.assign(std::max<size_t>(64, old.size() * 2), Slot{});
        for (const Slot& slot : old)
            if (slot.entry) place(slot.hash, slot.entry);
    }

    // Removes an entry from the index, moving later entries of its probe run back (no tombstones).
    void erase(Entry* entry) {
        // A later entry may have taken over this widthless hash. The record in the map is then not
        // this entry's and has to stay.
        if (entry->widthlessHash) {
            auto it = fByWidthlessHash.find(entry->widthlessHash);
            if (it != fByWidthlessHash.end() && it->second == entry) fByWidthlessHash.erase(it);
        }
        const size_t mask = fSlots.size() - 1;
        size_t i = entry->hash & mask;
        while (fSlots[i].entry != entry) {
            if (!fSlots[i].entry) return;
            i = (i + 1) & mask;
        }
        fSlots[i] = Slot{};
        --fCount;
        // A search stops at the first empty slot, so a plain hole would hide entries that had been
        // pushed past it. Entries behind the hole are therefore drawn back until an empty slot
        // ends the run.
        for (size_t j = (i + 1) & mask; fSlots[j].entry; j = (j + 1) & mask) {
            // With the hole at 2, an entry at 3 whose home is 2 moves back, while one whose home
            // is 3 stays, as searches for it start at 3. In a table of 8 with the hole at 7, an
            // entry at 0 whose home is 7 moves back across the end.
            const size_t home = fSlots[j].hash & mask;
            // The entry at j may move to the hole at i when its home is not within (i, j].
            const bool between = i <= j ? (home > i && home <= j) : (home > i || home <= j);
            if (!between) {
                fSlots[i] = fSlots[j];
                fSlots[j] = Slot{};
                i = j;
            }
        }
    }

    std::list<Entry> fOrder;  // newest (or given a second chance) first
    std::vector<Slot> fSlots; // a power of two, at most half full
    std::unordered_map<size_t, Entry*> fByWidthlessHash; // the latest entry of each, with a width
    size_t fCount = 0;
    size_t fBytes = 0;
    QOTextLayoutCacheStatistics fStats;
};

// The key's hash from the text's own hash (taken once per request).
size_t KeyHash(size_t textHash, std::u16string_view text, const std::vector<QOTextRun>& runs,
               const QOTextParagraph& paragraph, const QOTextLayoutOptions& o, QOTextRendering rendering,
               bool withWidth = true) {
    // Styles count by their address. A cached layout holds its styles, so no new style can take
    // the address of one that is still in an entry. Equal styles at different addresses give
    // different keys, so callers get hits only by reusing the objects.
    size_t h = textHash;
    ForEachRun(text.size(), runs, [&](size_t len, QOTextStyle* style) {
        h = Mix(h, len);
        h = Mix(h, reinterpret_cast<uintptr_t>(style) >> 4);
    });
    // Left out for the widthless hash, under which findWider looks for the same text at another
    // width.
    if (withWidth) h = Mix(h, std::hash<double>()(o.width));
    h = Mix(h, (size_t(paragraph.lineBreakMode) << 8) ^ (size_t(paragraph.alignment) << 4) ^
                   (size_t(paragraph.direction + 1) << 2) ^ size_t(paragraph.naturalDirection));
    return Mix(h, (o.maximumLines << 3) ^ (o.usesFontLeading ? 1 : 0) ^ (o.truncatesLastLine ? 2 : 0) ^
                      (o.truncatesLastLine ? size_t(o.lastLineTruncation) << 32 : 0) ^
                      (size_t(rendering) << 40));
}

LayoutCache& ThreadCache() {
    // Each thread has its own cache, so no lock is needed, and a layout cached by one thread is
    // not found by another.
    thread_local LayoutCache sCache;
    return sCache;
}

} // namespace

// Returns a cached layout or a new one, trying the cheapest way first: the exact key, then the
// text laid out without a width if it fits, then a wider layout whose lines fit, and last _build.
// What comes from the cache passes through aligned(), because a stored layout carries the
// alignment of the request that first made it.
QOStrong<QOTextLayout> QOTextLayout::Make(std::u16string_view text, const std::vector<QOTextRun>& runs,
                                          const QOTextParagraph& paragraph,
                                          const QOTextLayoutOptions& options, QOTextRendering rendering) {
    QOTextLayoutOptions o = options;
    // Negative, infinite and NaN widths all mean no limit and share the key of width 0.
    if (!(o.width > 0) || !std::isfinite(o.width)) o.width = 0;
    // The layout shown with the paragraph's alignment.
    auto aligned = [&](const QOStrong<QOTextLayout>& base) {
        QOTextAlignment want = paragraph.alignment;
        if (want == kQOTextAlignmentNatural)
            want = base->isRightToLeft() ? kQOTextAlignmentRight : kQOTextAlignmentLeft;
        return base->fAlignment == want ? base : base->withAlignment(want);
    };
    const QOTextParagraph k = LayoutSettings(paragraph, o);
    const size_t textHash = std::hash<std::u16string_view>()(text);
    const size_t h = KeyHash(textHash, text, runs, k, o, rendering);
    LayoutCache& cache = ThreadCache();
    if (QOStrong<QOTextLayout> hit = cache.find(h, text, runs, k, o, rendering)) return aligned(hit);
    // A text that is 80 wide without a limit looks the same at width 100, whether its mode wraps
    // or truncates, so the unlimited layout can answer. Requests with a line limit or justified
    // text do not take this way.
    if (o.width > 0 && !o.maximumLines && k.alignment != kQOTextAlignmentJustified) {
        QOTextLayoutOptions unlimited = o;
        unlimited.width = 0;
        const QOTextParagraph ku = LayoutSettings(paragraph, unlimited);
        const size_t hu = KeyHash(textHash, text, runs, ku, unlimited, rendering);
        if (QOStrong<QOTextLayout> wide = cache.find(hu, text, runs, ku, unlimited, rendering))
            if (wide->size().width <= o.width) return aligned(wide);
    }
    // A text laid out at a larger width whose lines all fit this one, none truncated, holds the
    // lines this width gives: each line broke where the next cluster did not fit the larger width.
    const size_t widthless = o.width > 0 ? KeyHash(textHash, text, runs, k, o, rendering, false) | 1 : 0;
    if (widthless && k.alignment != kQOTextAlignmentJustified)
        if (QOStrong<QOTextLayout> wider = cache.findWider(widthless, text, runs, k, o, rendering)) {
            // Compared in pango's units and rounded down as in _build: 200 gives a limit of
            // 204800, and a line of 180 is 184320.
            const long limit = static_cast<long>(std::floor(o.width * PANGO_SCALE));
            const auto& lines = wider->lines();
            // The last line has to reach the end of the text, because lines that maximumLines
            // dropped cannot be checked here.
            const bool fits =
                !lines.empty() && lines.back().end == text.size() &&
                std::all_of(lines.begin(), lines.end(), [&](const QOTextLayout::Line& line) {
                    return line.hiddenEnd == line.hiddenStart && std::lround(line.width * PANGO_SCALE) <= limit;
                });
            if (fits) {
                ++cache.stats().hits;
                return aligned(wider);
            }
        }

    QOStrong<QOTextLayout> layout = QOStrong<QOTextLayout>::Adopt(new QOTextLayout);
    // Built with the paragraph as asked, not the reduced k, so the new layout has the wanted
    // alignment at once and needs no view. The key below uses k, so that later requests with
    // another alignment find it.
    layout->_build(text, runs, paragraph, o, rendering);
    ++cache.stats().layoutsMade;
    // The text and runs in the key belong to the layout. The entry holds that layout too, so they
    // last as long as the entry does.
    CacheKey key{layout->text(), &layout->fImpl->runs, k, o, rendering};
    cache.insert(h, widthless, std::move(key), layout);
    return layout;
}

QOTextLayoutCacheStatistics QOTextLayoutCacheGetStatistics() {
    LayoutCache& cache = ThreadCache();
    // Hits and layouts made are counted as they happen, while bytes and entries are read now. All
    // of them concern the calling thread alone.
    QOTextLayoutCacheStatistics s = cache.stats();
    s.bytes = cache.bytes();
    s.entries = cache.entries();
    return s;
}

// The new budget counts for all threads, but only the calling thread's cache is cut at once.
// Another thread's cache is trimmed at its next insertion.
void QOTextLayoutCacheSetBudget(size_t bytes) {
    gBudget.store(bytes, std::memory_order_relaxed);
    ThreadCache().trim();
}

size_t QOTextLayoutCacheBudget() {
    return gBudget.load(std::memory_order_relaxed);
}

void QOTextLayoutCacheFlush() {
    ThreadCache().flush();
}
