// Attributed strings: a QOString with runs of immutable attribute dictionaries, and their
// measuring and drawing.
//
// Every index and length counts UTF-16 units. Runs cover the text with no gaps; neighbouring runs
// with equal dictionaries are one run, so equality compares text and attributes character by
// character. Attribute dictionaries are kept as given when immutable (a mutable one is copied), so
// the dictionaries of a list's rows are shared objects, and the text system turns each into layout
// attributes once (by identity).
//
// Edits clamp ranges to the text: a range past the end reaches only to the end. Main thread for
// the mutable forms in a text storage; measuring and drawing may run on any thread.
#pragma once

#include "Platform/Graphics/QOText.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"

#include <functional>
#include <vector>

class QOTextAttachment;

// -- Attribute names the text system reads. Any other attribute is kept and ignored by layout.
// A QOFont; the system font of the standard size when absent.
inline QOString* const QOFontAttributeName = QOSTR("QOFont");
// A QOColor; the label colour when absent.
inline QOString* const QOForegroundColorAttributeName = QOSTR("QOForegroundColor");
// A QOParagraphStyle, read at the first character of each paragraph; the default style when absent.
inline QOString* const QOParagraphStyleAttributeName = QOSTR("QOParagraphStyle");
// A QOShadow drawn under the run's glyphs.
inline QOString* const QOShadowAttributeName = QOSTR("QOShadow");
// A QOTextAttachment, on the attachment character (QOAttachmentCharacter).
inline QOString* const QOAttachmentAttributeName = QOSTR("QOAttachment");
// A locale identifier ("en_US_POSIX") for the run's shaping and line breaking.
inline QOString* const QOLanguageAttributeName = QOSTR("QOLanguage");
// Marked text: the clause (a number, 0 upwards) of each stretch of a composition.
inline QOString* const QOMarkedClauseSegmentAttributeName = QOSTR("QOMarkedClauseSegment");
// Marked text that an input panel of the program's own shows.
inline QOString* const QOUsesFloatingInputWindowAttributeName = QOSTR("__QOUsesFloatingInputWindow");
// QOMonospacedDigitsAttributeName ("rovan.monospaced-digits", a boolean) is in QOText.h.

// The character an attachment stands at.
inline constexpr char16_t QOAttachmentCharacter = 0xFFFC;

// How string drawing lays text out (bit set).
using QOStringDrawingOptions = long;
enum : QOStringDrawingOptions {
    // The rectangle's origin is the top left of the first line, text wraps at its width; without
    // it the text is one line whose baseline starts at the origin.
    QOStringDrawingUsesLineFragmentOrigin = 1 << 0,
    // Lines include their fonts' leading.
    QOStringDrawingUsesFontLeading = 1 << 1,
    // Accepted and ignored: metrics are the fonts' own.
    QOStringDrawingUsesDeviceMetrics = 1 << 3,
    // With a line-fragment origin, the last line that fits the height ends in an ellipsis when
    // text is left over.
    QOStringDrawingTruncatesLastVisibleLine = 1 << 5,
};

using QOAttributedStringEnumerationOptions = unsigned long;
enum : QOAttributedStringEnumerationOptions {
    QOAttributedStringEnumerationReverse = 1 << 1,
    QOAttributedStringEnumerationLongestEffectiveRangeNotRequired = 1 << 20,
};

class QOAttributedString : public QOObject {
    QO_CLASS(QOAttributedString, QOObject)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOAttributedString();
    // An empty string.
    QOAttributedString* init();
    QOAttributedString* initWithString(const QOString* string);
    QOAttributedString* initWithString_attributes(const QOString* string, const QODictionary* attributes);
    QOAttributedString* initWithAttributedString(const QOAttributedString* other);

    // The text. For a mutable attributed string it is the live text: it changes with the edits.
    QOString* string() const { return fString.get(); }
    size_t length() const { return fString ? fString->length() : 0; }

    // -- Attributes. An index at or past the end answers null and the range {length, 0}; an
    // empty string answers null and {0, 0}. The effective range of a run is its whole run (runs
    // are merged); a limit cuts it.
    QODictionary* attributesAtIndex_effectiveRange(size_t index, QORange* range) const;
    QODictionary* attributesAtIndex_longestEffectiveRange_inRange(size_t index, QORange* range,
                                                                  QORange rangeLimit) const;
    // One attribute; its effective range is its run's, its longest effective range spans the
    // neighbouring runs with an equal value (or none) of that attribute.
    QOObject* attribute_atIndex_effectiveRange(const QOString* name, size_t index, QORange* range) const;
    QOObject* attribute_atIndex_longestEffectiveRange_inRange(const QOString* name, size_t index,
                                                              QORange* range, QORange rangeLimit) const;
    // Calls the block for each run (of the one attribute, or of all) within the range; setting
    // `*stop` ends the walk.
    void enumerateAttribute_inRange_options_usingBlock(
        const QOString* name, QORange range, QOAttributedStringEnumerationOptions options,
        const std::function<void(QOObject* value, QORange range, bool* stop)>& block) const;
    void enumerateAttributesInRange_options_usingBlock(
        QORange range, QOAttributedStringEnumerationOptions options,
        const std::function<void(QODictionary* attributes, QORange range, bool* stop)>& block) const;

    // An autoreleased immutable substring (the range is clamped).
    QOAttributedString* attributedSubstringFromRange(QORange range) const;
    bool isEqualToAttributedString(const QOAttributedString* other) const;

    // -- Measuring and drawing, with a line break mode and alignment from each paragraph's style.
    // `size` is the text unwrapped (each paragraph one line), with font leading.
    QOSize size() const;
    QORect boundingRectWithSize_options(QOSize size, QOStringDrawingOptions options) const;
    // Drawn unwrapped from the point: the top left of the first line in a flipped context, the
    // bottom left of the text in an unflipped one.
    void drawAtPoint(QOPoint point) const;
    // Wrapped at the rectangle's width from its top, clipped to it.
    void drawInRect(QORect rect) const;
    void drawWithRect_options(QORect rect, QOStringDrawingOptions options) const;

    // -- QOObject.
    bool isEqual(const QOObject* other) const override;
    size_t hash() const override;
    // An immutable attributed string answers itself retained; a mutable one an immutable copy.
    QOObject* copy() const override;
    QOObject* mutableCopy() const override;

    // -- Internal: the runs (each ending at `end`, with its dictionary), for the text system.
    struct Run {
        size_t end = 0;
        QOStrong<QODictionary> attributes;
    };
    const std::vector<Run>& _runs() const { return fRuns; }
    // The index of the run holding the unit (the runs' count for none).
    size_t _runIndexAt(size_t index) const;

protected:
    ~QOAttributedString() override;
    // The empty dictionary of unattributed text (shared).
    static QODictionary* EmptyAttributes();
    // An immutable dictionary for a run: the argument itself when it is immutable, else a copy;
    // the shared empty one for null or empty.
    static QOStrong<QODictionary> RunAttributes(const QODictionary* attributes);
    void mergeRunsAround(size_t firstRun, size_t lastRun);
    void copyContentsFrom(const QOAttributedString* other);

    QOStrong<QOString> fString;
    std::vector<Run> fRuns;
};

class QOMutableAttributedString : public QOAttributedString {
    QO_CLASS(QOMutableAttributedString, QOAttributedString)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOMutableAttributedString();
    QOMutableAttributedString* init();
    QOMutableAttributedString* initWithString(const QOString* string);
    QOMutableAttributedString* initWithString_attributes(const QOString* string,
                                                         const QODictionary* attributes);
    QOMutableAttributedString* initWithAttributedString(const QOAttributedString* other);

    // -- Characters. New characters take the attributes of the first replaced character, or of
    // the one before an insertion (the first one for an insertion at the start).
    virtual void replaceCharactersInRange_withString(QORange range, const QOString* string);
    // The replacement keeps its own attributes.
    virtual void replaceCharactersInRange_withAttributedString(QORange range,
                                                               const QOAttributedString* string);
    void insertAttributedString_atIndex(const QOAttributedString* string, size_t index);
    void appendAttributedString(const QOAttributedString* string);
    void deleteCharactersInRange(QORange range);
    void setAttributedString(const QOAttributedString* string);

    // -- Attributes over a range.
    virtual void setAttributes_range(const QODictionary* attributes, QORange range);
    void addAttribute_value_range(const QOString* name, QOObject* value, QORange range);
    void addAttributes_range(const QODictionary* attributes, QORange range);
    void removeAttribute_range(const QOString* name, QORange range);

    // -- Batches of edits: between the outermost pair, a text storage reports its edits once.
    virtual void beginEditing();
    virtual void endEditing();

protected:
    ~QOMutableAttributedString() override;
    // Called after every edit: what changed (QOTextStorageEditedAttributes 1, …Characters 2),
    // the range the edit left (in the new text) and the change in length.
    virtual void didEdit(unsigned mask, QORange editedRange, long delta);
    QOMutableString* mutableText() const;
    // Applies a function to the dictionary of each run over the range (runs are split at its
    // edges and merged again after).
    void transformAttributes(QORange range, const std::function<QOStrong<QODictionary>(QODictionary*)>& fn);
    int fEditingDepth = 0;
};

// -- The same measuring and drawing for a plain string with one attribute dictionary (the
// string forms of sizeWithAttributes:, drawAtPoint:withAttributes:, …).
QOSize QOStringSizeWithAttributes(const QOString* string, const QODictionary* attributes);
QORect QOStringBoundingRectWithSize_options_attributes(const QOString* string, QOSize size,
                                                       QOStringDrawingOptions options,
                                                       const QODictionary* attributes);
void QOStringDrawAtPoint_withAttributes(const QOString* string, QOPoint point,
                                        const QODictionary* attributes);
void QOStringDrawInRect_withAttributes(const QOString* string, QORect rect, const QODictionary* attributes);
void QOStringDrawWithRect_options_attributes(const QOString* string, QORect rect,
                                             QOStringDrawingOptions options, const QODictionary* attributes);
