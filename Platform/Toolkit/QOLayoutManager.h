// Layout managers: lay a text storage out into its text containers, as line fragments of glyphs,
// and draw them.
//
// Glyph indexes are character indexes: one glyph per UTF-16 unit of the storage, so glyph and
// character ranges map one to one. Positions come from the layout engine's clusters (the later
// units of a cluster have no advance); the ellipsis of a truncated line stands for the range it
// hides. Paragraphs end at a line feed, carriage return (with a following line feed) or
// paragraph separator; each takes the paragraph style of its first character.
//
// Line heights: a line is as high as ascender − descender of its largest font, plus that font's
// leading when font leading is used (the default; typesetter behaviour 1 without font leading
// gives the bare height); its baseline lies one ascender below its top. The extra line fragment
// follows a storage that is empty or ends in a paragraph separator: as high as the default line
// height of the typing font.
//
// Layout is made on demand (the background-layout flag is kept as a value) and kept until the
// storage or a container changes; the text of each paragraph is laid out once by the engine and
// cached there, so an edit lays out again only the paragraphs it touched. All geometry is in the
// container's space (origin top left, y down). Everything fills the first container; others stay
// empty. Main thread only.
#pragma once

#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOTextLayout.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"

#include <functional>
#include <vector>

class QOArray;
class QODictionary;
class QOGraphicsContext;
class QOTextContainer;
class QOTextStorage;
class QOTextView;

enum QOTypesetterBehavior : long {
    QOTypesetterLatestBehavior = -1,
    QOTypesetterOriginalBehavior = 0,
    QOTypesetterBehavior_10_2_WithCompatibility = 1,
    QOTypesetterBehavior_10_2 = 2,
    QOTypesetterBehavior_10_3 = 3,
    QOTypesetterBehavior_10_4 = 4,
};

// A glyph of the layout engine's font: 0 for a unit that starts no cluster.
using QOGlyph = uint32_t;

using QOGlyphProperty = long;
enum : QOGlyphProperty {
    QOGlyphPropertyNull = 1 << 0,             // nothing is drawn (a hidden unit)
    QOGlyphPropertyControlCharacter = 1 << 1, // a paragraph or line separator, a tab
    QOGlyphPropertyElastic = 1 << 2,          // white space, which may stretch or hang
    QOGlyphPropertyNonBaseCharacter = 1 << 3, // a later unit of a cluster
};

class QOLayoutManager : public QOObject {
    QO_CLASS(QOLayoutManager, QOObject)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOLayoutManager();
    QOLayoutManager* init();

    // -- The text system. The storage holds its layout managers, which hold their containers.
    QOTextStorage* textStorage() const { return fTextStorage; }
    // Set by the storage when it adds or removes this manager (a back-pointer).
    void setTextStorage(QOTextStorage* storage);
    // Moves every layout manager of the current storage to another storage.
    void replaceTextStorage(QOTextStorage* storage);
    // Autoreleased array.
    QOArray* textContainers() const;
    const std::vector<QOStrong<QOTextContainer>>& _textContainers() const { return fContainers; }
    void addTextContainer(QOTextContainer* container);
    void insertTextContainer_atIndex(QOTextContainer* container, size_t index);
    void removeTextContainerAtIndex(size_t index);
    QOTextView* firstTextView() const;

    // -- Settings.
    QOTypesetterBehavior typesetterBehavior() const { return fTypesetterBehavior; }
    void setTypesetterBehavior(QOTypesetterBehavior behavior);
    bool usesFontLeading() const { return fUsesFontLeading; }
    void setUsesFontLeading(bool flag);
    bool backgroundLayoutEnabled() const { return fBackgroundLayoutEnabled; }
    void setBackgroundLayoutEnabled(bool flag) { fBackgroundLayoutEnabled = flag; }
    // The height of a line of the font and its baseline's distance from the line's top.
    double defaultLineHeightForFont(const QOFont* font) const;
    double defaultBaselineOffsetForFont(const QOFont* font) const;

    // -- Glyphs and characters (one to one; ranges are clamped to the text).
    size_t numberOfGlyphs() const;
    QORange glyphRangeForCharacterRange_actualCharacterRange(QORange range, QORange* actual);
    QORange characterRangeForGlyphRange_actualGlyphRange(QORange range, QORange* actual);
    size_t characterIndexForGlyphAtIndex(size_t index) const { return index; }
    size_t glyphIndexForCharacterAtIndex(size_t index) const { return index; }
    QORange glyphRangeForTextContainer(QOTextContainer* container);
    QOTextContainer* textContainerForGlyphAtIndex_effectiveRange(size_t index, QORange* range);

    // -- Line fragments. A glyph past the laid-out text answers the zero rectangle and an empty
    // range.
    QORect lineFragmentRectForGlyphAtIndex_effectiveRange(size_t index, QORange* range);
    QORect lineFragmentUsedRectForGlyphAtIndex_effectiveRange(size_t index, QORange* range);
    // The fragment after the last paragraph separator (or of an empty text); zero when none.
    QORect extraLineFragmentRect();
    QORect extraLineFragmentUsedRect();
    QOTextContainer* extraLineFragmentTextContainer();
    // The union of the used rectangles and the extra fragment's.
    QORect usedRectForTextContainer(QOTextContainer* container);
    void enumerateLineFragmentsForGlyphRange_usingBlock(
        QORange range, const std::function<void(QORect rect, QORect usedRect, QOTextContainer* container,
                                                QORange glyphRange, bool* stop)>& block);
    // The union of the glyphs' boxes (their advance by their line's height).
    QORect boundingRectForGlyphRange_inTextContainer(QORange range, QOTextContainer* container);
    QORange glyphRangeForBoundingRect_inTextContainer(QORect rect, QOTextContainer* container);
    // The glyph under a point (the nearest one on the nearest line), and how far through it the
    // point lies.
    size_t glyphIndexForPoint_inTextContainer_fractionOfDistanceThroughGlyph(QOPoint point,
                                                                             QOTextContainer* container,
                                                                             double* fraction);
    size_t glyphIndexForPoint_inTextContainer(QOPoint point, QOTextContainer* container);
    // The insertion point nearest to a point: an index between composed character sequences.
    size_t characterIndexForPoint_inTextContainer_fractionOfDistanceBetweenInsertionPoints(
        QOPoint point, QOTextContainer* container, double* fraction);
    // The glyph's origin: x from its line fragment's left edge, y its baseline from the
    // fragment's top.
    QOPoint locationForGlyphAtIndex(size_t index);
    // The size of the attachment at the glyph; {-1, -1} for a glyph that is no attachment.
    QOSize attachmentSizeForGlyphAtIndex(size_t index);
    QOGlyphProperty propertyForGlyphAtIndex(size_t index);
    // The glyphs of a range (clamped to the text), with their properties, character indexes and
    // bidi levels (even left to right, odd right to left); any output may be null. Answers how
    // many glyphs were written.
    size_t getGlyphsInRange_glyphs_properties_characterIndexes_bidiLevels(QORange range, QOGlyph* glyphs,
                                                                          QOGlyphProperty* properties,
                                                                          size_t* characterIndexes,
                                                                          unsigned char* bidiLevels);
    // The range the ellipsis of the glyph's line fragment stands for; {kQONotFound, 0} when the
    // fragment is not truncated.
    QORange truncatedGlyphRangeInLineFragmentForGlyphAtIndex(size_t index);

    // -- Rectangles of a character range, one per line and direction run (a selection running
    // past a line's end reaches the fragment's end). The answer is valid until the next call.
    virtual const QORect* rectArrayForCharacterRange_withinSelectedCharacterRange_inTextContainer_rectCount(
        QORange characterRange, QORange selectedCharacterRange, QOTextContainer* container,
        QOUInteger* rectCount);
    const QORect* rectArrayForGlyphRange_withinSelectedGlyphRange_inTextContainer_rectCount(
        QORange glyphRange, QORange selectedGlyphRange, QOTextContainer* container, QOUInteger* rectCount);
    // The caret of an insertion point before the character (container space, 1 point wide, its
    // line's height); the end of the text gives the caret after the last character or in the
    // extra fragment.
    QORect _insertionPointRectForCharacterIndex(size_t index);

    // -- Drawing into the current graphics context: the container's origin at `origin`, upright in
    // any context. Glyphs draw in their runs' colours (and shadows); attachments are drawn by
    // their cells.
    virtual void drawBackgroundForGlyphRange_atPoint(QORange range, QOPoint origin);
    // Glyphs are drawn one run at a time (a run: one line, one font, one set of attributes)
    // through the glyph hook below.
    virtual void drawGlyphsForGlyphRange_atPoint(QORange range, QOPoint origin);
    // Draws glyphs of the font at their baseline positions, in the colour and shadow of the
    // attributes (a foreground colour and a shadow; the label colour and no shadow when absent).
    // `textMatrix` maps the positions' space (y down from the fragment's origin) into the
    // context's current space. Called once per run while glyphs are drawn.
    virtual void showCGGlyphs_positions_count_font_textMatrix_attributes_inContext(
        const QOGlyph* glyphs, const QOPoint* positions, size_t count, QOFont* font,
        const GXAffineTransform& textMatrix, QODictionary* attributes, QOGraphicsContext* context);

    // -- Layout.
    void invalidateLayoutForCharacterRange_actualCharacterRange(QORange range, QORange* actual);
    void invalidateGlyphsForCharacterRange_changeInLength_actualCharacterRange(QORange range, long delta,
                                                                               QORange* actual);
    void ensureLayoutForTextContainer(QOTextContainer* container);
    void ensureLayoutForCharacterRange(QORange range);
    void ensureLayoutForGlyphRange(QORange range);
    // The storage reports an edit; the layout goes stale.
    virtual void processEditingForTextStorage_edited_range_changeInLength_invalidatedRange(
        QOTextStorage* storage, unsigned long editMask, QORange newCharRange, long delta,
        QORange invalidatedRange);
    // A container changed its size or settings.
    void textContainerChangedGeometry(QOTextContainer* container);
    // Shows this storage as the last line fragment of another manager, whose engine line (laid
    // out once in its paragraph, its ellipsis included) is taken as it is rather than laid out
    // again: for a storage whose text is that fragment's text, in a container of the same width.
    // The fragment fills the first container from its top. Answers false and leaves the layout to
    // be made as usual when the other manager's last fragment is not the end of a paragraph
    // holding just that text, or the texts or widths differ. Any later change lays out as usual.
    bool showLastLineFragmentOfLayoutManager(QOLayoutManager* source);
    // How many times the layout was made since this manager was (for tests and benchmarks).
    size_t _layoutPassCount() const { return fLayoutPasses; }

    // -- Internal, for the text system's views: the layout of the fragment of a glyph.
    struct Fragment {
        QORange range{0, 0}; // glyphs (= characters) of the fragment
        QORect rect{};       // the full-width fragment
        QORect usedRect{};   // what its glyphs use, with the padding at both ends
        QOStrong<QOTextLayout> layout;
        size_t line = 0;           // the engine line
        // The storage index of the engine layout's first unit. For a fragment shown from another
        // storage's layout it lies before this storage's start (modulo the size type's range), so
        // that index − paragraphStart is the engine's unit all the same.
        size_t paragraphStart = 0;
        double contentX = 0;       // where the engine line starts within the fragment
    };
    const std::vector<Fragment>& _fragments();

protected:
    ~QOLayoutManager() override;

private:
    void invalidate();
    void layoutIfNeeded();
    const Fragment* fragmentForGlyph(size_t index);
    double glyphX(const Fragment& f, size_t index, double* advance);

    QOTextStorage* fTextStorage = nullptr; // back-pointer: the storage holds this manager
    std::vector<QOStrong<QOTextContainer>> fContainers;
    QOTypesetterBehavior fTypesetterBehavior = QOTypesetterLatestBehavior;
    bool fUsesFontLeading = true;
    bool fBackgroundLayoutEnabled = true;
    bool fValid = false;
    size_t fLayoutPasses = 0;
    std::vector<Fragment> fFragments;
    QORect fExtraRect{}, fExtraUsedRect{};
    bool fHasExtra = false;
    size_t fLaidOutEnd = 0; // the glyphs past this did not fit the container
    std::vector<QORect> fRectBuffer;
    const void* fDrawingRun = nullptr; // the engine's run whose glyphs the hook is drawing
};
