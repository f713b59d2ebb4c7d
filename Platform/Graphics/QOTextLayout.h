// The text layout engine: text with runs of resolved attributes, laid out by pango into lines,
// clusters and glyph positions, and drawn into the current graphics context.
//
// Text is UTF-16 and every index counts UTF-16 units ("glyph indexes are character indexes": one
// glyph position per unit; the later units of a cluster, such as combining marks or the second
// half of a surrogate pair, have no advance of their own). A layout's space has its origin at the
// top left of its first line, y down. Lines are stacked from the fonts' own metrics: a line is as
// high as the largest ascender minus the largest descender of its runs, plus the largest leading
// when leading is used; its baseline lies one ascender below its top. Attachment runs stand for a
// box of their size sitting on the baseline.
//
// Layouts are made on the calling thread's measuring context and kept in the calling thread's
// cache, keyed by the text, its runs (by style identity), the paragraph settings and the options,
// so that a text measured once draws without a second layout. The cache is bounded by bytes (least
// recently used out). Any thread may lay out text; a layout is used on the thread that made it.
#pragma once

#include "Platform/Graphics/GXBase.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOShadow.h"
#include "Platform/Graphics/QOText.h"
#include "Platform/Object/QOGeometry.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct _PangoAttrList PangoAttrList;

// The resolved attributes of a run of text: what layout and drawing need of an attribute
// dictionary. Immutable and shared (the toolkit makes one per attribute dictionary).
class QOTextStyle : public QOObject {
    QO_CLASS(QOTextStyle, QOObject)
public:
    struct Spec {
        QOFont* font = nullptr;        // the system font of the standard size when null
        QOColor* color = nullptr;      // the label colour when null
        QOShadow* shadow = nullptr;    // none when null
        bool monospacedDigits = false; // fixed-width digits, whatever the font
        double kern = 0;               // extra space after each character, in points
        std::string language;          // a locale identifier ("en_US_POSIX"); empty: none
        bool isAttachment = false;     // the run stands for attachments of this size
        QOSize attachmentSize{0, 0};
    };

    // Out of line, so that the members' holders need only declarations here.
    QOTextStyle();
    // A new style (owned by the caller).
    static QOTextStyle* newWithSpec(const Spec& spec);
    // The shared style of the system font of the standard size and the label colour.
    static QOTextStyle* defaultStyle();

    QOFont* font() const { return fFont; }
    QOColor* color() const { return fColor.get(); }
    QOShadow* shadow() const { return fShadow.get(); }
    bool monospacedDigits() const { return fMonospacedDigits; }
    double kern() const { return fKern; }
    const std::string& language() const { return fLanguage; }
    bool isAttachment() const { return fIsAttachment; }
    QOSize attachmentSize() const { return fAttachmentSize; }
    // The line metrics a run of this style adds to its line (ascent above the baseline,
    // descent below it, both positive).
    double ascent() const;
    double descent() const;
    double leading() const;
    // Whether a run of this style lays out exactly as the same text in the style's font alone.
    bool isPlain() const { return fWholeText == nullptr; }

    // Internal: the pango attributes of the style, over the whole text (null when plain).
    PangoAttrList* _wholeTextAttributes() const { return fWholeText; }

protected:
    ~QOTextStyle() override;

private:
    QOFont* fFont = nullptr; // fonts are shared for the process
    QOStrong<QOColor> fColor;
    QOStrong<QOShadow> fShadow;
    bool fMonospacedDigits = false;
    double fKern = 0;
    std::string fLanguage;
    bool fIsAttachment = false;
    QOSize fAttachmentSize{0, 0};
    PangoAttrList* fWholeText = nullptr;
};

// A run of text in one style: `length` UTF-16 units.
struct QOTextRun {
    size_t length = 0;
    QOTextStyle* style = nullptr; // null: the default style
};

// Paragraph settings of a layout.
struct QOTextParagraph {
    QOLineBreakMode lineBreakMode = kQOLineBreakByWordWrapping;
    // Natural alignment is resolved by the direction: left for left to right, right otherwise.
    QOTextAlignment alignment = kQOTextAlignmentNatural;
    // -1 natural (from the first strong character, else `naturalDirection`), 0 left to right,
    // 1 right to left.
    int direction = -1;
    int naturalDirection = 0;
};

struct QOTextLayoutOptions {
    double width = 0;               // the wrapping and truncating width; 0 or less: none
    bool usesFontLeading = true;    // lines include their fonts' leading
    size_t maximumLines = 0;        // 0: all lines
    bool truncatesLastLine = false; // with maximumLines, the last line shown ends in an ellipsis
    // Where that line's ellipsis goes (head, middle or tail); the last line shown holds the rest
    // of its paragraph.
    QOLineBreakMode lastLineTruncation = kQOLineBreakByTruncatingTail;
};

// How a layout is rendered: the same layout serves measuring and smoothed, antialiased drawing.
enum class QOTextRendering : uint8_t { kSmooth = 0, kUnsmoothed = 1, kAliased = 2 };

class QOGraphicsContext;
// The rendering a context asks for: aliased when it does not antialias, else smoothed or not as
// its font smoothing says; smoothed without a context. Text laid out for one rendering draws in
// the context's own (the same glyphs and positions, the fonts' outlines made for it).
QOTextRendering QOTextRenderingForContext(const QOGraphicsContext* context);

// The glyph of no cluster (the engine's empty glyph).
inline constexpr uint32_t kQOTextNullGlyph = 0x0FFFFFFF;

// One laid-out text. Immutable once made.
class QOTextLayout : public QOObject {
    QO_CLASS(QOTextLayout, QOObject)
public:
    struct Line {
        size_t start = 0; // first unit
        size_t end = 0;   // one past the last unit (the line's trailing white space included)
        double top = 0;   // in the layout's space
        double ascent = 0;
        double descent = 0;
        double leading = 0;
        double width = 0;         // the line's advance width (trailing white space included)
        bool rightToLeft = false; // the line's base direction
        // The units an ellipsis stands for; empty when the line is not truncated.
        size_t hiddenStart = 0, hiddenEnd = 0;
        double height() const { return ascent + descent + leading; }
        double baseline() const { return top + ascent; }
    };
    // A stretch of a line in one direction, for selection and marking.
    struct Segment {
        size_t line = 0;
        double x = 0, width = 0; // in the layout's space
        bool rightToLeft = false;
    };
    // An attachment character and its box (bottom on the baseline; x from its line's left edge).
    struct Attachment {
        size_t index = 0;
        QORect rect{};
    };
    struct DrawOptions {
        const QOColor* colorOverride = nullptr; // draws every run in this colour
        bool useStyleShadows = true;            // runs with a shadow draw it
    };

    // Out of line, so that the members' holders need only declarations here.
    QOTextLayout();

    // The layout of the text, from the calling thread's cache or made now. `runs` cover the text
    // (a shorter list leaves the rest in the default style; a longer one is cut); an empty text is
    // measured in the style of its first run (of length 0).
    // The alignment only places the lines (it is applied when drawing), so layouts that differ
    // only in it share one pango layout; and a text laid out without a width and found to fit a
    // width is that width's layout too.
    static QOStrong<QOTextLayout> Make(std::u16string_view text, const std::vector<QOTextRun>& runs,
                                       const QOTextParagraph& paragraph, const QOTextLayoutOptions& options,
                                       QOTextRendering rendering = QOTextRendering::kSmooth);

    size_t length() const { return fText.size(); }
    const std::u16string& text() const { return fText; }
    bool isRightToLeft() const { return fRightToLeft; }
    const std::vector<Line>& lines() const { return fLines; }
    // The widest line's width and the lines' total height.
    QOSize size() const { return fSize; }
    // The line that holds the unit (the last line for the end of the text).
    size_t lineForIndex(size_t index) const;

    // Where a line starts within a width, by the paragraph's alignment (a width of 0 or less: the
    // widest line's). Every x below is measured from the line's own left edge; add this to place it.
    double offsetForLine(size_t line, double alignWidth) const;

    // -- Glyph positions (computed on the first question).
    // The left edge of the unit's glyphs and their advance (0 for a later unit of a cluster and
    // for hidden units other than the first of a truncated stretch, which carries the ellipsis).
    double positionOfIndex(size_t index, double* advance = nullptr) const;
    // Whether the unit starts a cluster (the caret may stand before it).
    bool isClusterStart(size_t index) const;
    // The caret's x before the unit (`index` == length: after the last unit of its line): where
    // text in the line's direction would go, so at the edge of a run of the other direction it
    // stands on the side of the line's own text.
    double caretOffset(size_t index) const;
    // The unit under x on a line, and how far through it x lies (0 to 1).
    size_t indexForPoint(size_t line, double x, double* fraction = nullptr) const;
    // Where the caret before the unit goes when it moves one composed character to the right
    // (or left) on screen, through runs of either direction as they are shown and on to the
    // neighbouring line: a caret position of the layout, or -1 when the move leaves the layout
    // before its first unit, length() + 1 when it leaves it after its last.
    ptrdiff_t caretPositionMovedVisually(size_t index, bool right) const;
    // The stretches that show the units [start, end): one per line and direction run.
    std::vector<Segment> segmentsForRange(size_t start, size_t end) const;
    const std::vector<Attachment>& attachments() const;

    // -- Drawing into the current graphics context. `origin` is where the layout's top left
    // goes; the text is upright in flipped and unflipped contexts. `first`/`count` choose lines,
    // aligned within `alignWidth` (offsetForLine).
    void drawLines(QOPoint origin, size_t first, size_t count, const DrawOptions& options,
                   double alignWidth = 0) const;
    // Lines placed by the caller: each line's left edge and top, in a y-down space whose origin
    // lies at `origin`.
    struct Placement {
        size_t line = 0;
        double x = 0, top = 0;
    };
    void drawPlacedLines(QOPoint origin, const std::vector<Placement>& placements,
                         const DrawOptions& options) const;
    void draw(QOPoint origin, const DrawOptions& options, double alignWidth = 0) const {
        drawLines(origin, 0, fLines.size(), options, alignWidth);
    }

    // -- Glyph runs, for drawing through the caller's own code. A run is a stretch of a placed
    // line in one font, one style and one direction (an engine run, split where its characters'
    // styles differ).
    struct GlyphRun {
        size_t start = 0, end = 0; // the run's units (of its first and last cluster)
        std::vector<uint32_t> glyphs;
        // Each glyph's origin on the baseline, in the placements' y-down space.
        std::vector<QOPoint> positions;
        QOTextStyle* style = nullptr;
        const void* engineRun = nullptr; // internal: the engine's run, which knows its font
    };
    // The runs of the placed lines, in order (attachment runs included, with no glyphs to draw).
    void enumerateGlyphRuns(const std::vector<Placement>& placements,
                            const std::function<void(const GlyphRun& run)>& body) const;
    // The matrix from a y-down space whose origin lies at `origin` into the current graphics
    // context's user space (upright in flipped and unflipped contexts).
    static GXAffineTransform placementMatrix(QOPoint origin);
    // Draws glyphs at their positions (mapped by `textMatrix` into the current context's user
    // space) in the font, colour and shadow (none when null). `engineRun` (from a GlyphRun, or
    // null) supplies the engine's own font of the run, which may be a fallback of `font`.
    static void drawGlyphs(const uint32_t* glyphs, const QOPoint* positions, size_t count, const QOFont* font,
                           const GXAffineTransform& textMatrix, const QOColor* color, const QOShadow* shadow,
                           const void* engineRun);
    // Per unit of [start, end): the glyph of the engine's font that the unit's cluster starts with
    // (kQOTextNullGlyph for a later unit of a cluster or a hidden one) and the bidi level of its
    // run. Either output may be null.
    void getGlyphs(size_t start, size_t end, uint32_t* glyphs, uint8_t* bidiLevels) const;

    // Internal.
    struct Impl;
    void _build(std::u16string_view text, const std::vector<QOTextRun>& runs,
                const QOTextParagraph& paragraph, const QOTextLayoutOptions& options,
                QOTextRendering rendering);
    size_t _byteSize() const;

protected:
    ~QOTextLayout() override;

private:
    // The same laid-out text shown with another alignment (the layout is shared).
    QOStrong<QOTextLayout> withAlignment(QOTextAlignment alignment) const;

    std::shared_ptr<Impl> fImpl;
    QOTextAlignment fAlignment = kQOTextAlignmentLeft; // resolved: no natural alignment
    std::u16string fText;
    std::vector<Line> fLines;
    QOSize fSize{0, 0};
    bool fRightToLeft = false;
};

// The height of a line of one font, and the distance from its top to its baseline.
double QOTextLineHeightForFont(const QOFont* font, bool usesFontLeading);
double QOTextBaselineOffsetForFont(const QOFont* font);

// The direction of a paragraph of text: its first strong character's, else `fallback` (0 left to
// right, 1 right to left).
int QOTextParagraphDirection(std::u16string_view text, int fallback);

// Counters and limits of the calling thread's layout cache, for tests and benchmarks.
struct QOTextLayoutCacheStatistics {
    uint64_t layoutsMade = 0; // pango layouts made (cache misses)
    uint64_t hits = 0;
    size_t bytes = 0;
    size_t entries = 0;
};
QOTextLayoutCacheStatistics QOTextLayoutCacheGetStatistics();
// The byte budget of each thread's cache (64 MB by default: the measured and the truncated
// layouts of a folder of 10,000 names, at about 3.5 KB each); a smaller budget evicts at once.
void QOTextLayoutCacheSetBudget(size_t bytes);
size_t QOTextLayoutCacheBudget();
// Empties the calling thread's cache.
void QOTextLayoutCacheFlush();
