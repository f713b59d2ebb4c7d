/*
 * Lays out icon titles through a text storage, layout manager and container, and derives item
 * sizes from font measurements. Setters store inputs and raise a dirty flag; Calculate does the
 * layout, so frames and ranges are current only after it has run. For simple text it tries one
 * layout whose last line is truncated in place; otherwise it lays the text out whole and cuts the
 * last kept line into a second text system. On the sizing side, the ideal item size asks for the
 * maximum text size, which asks a locked, shared font cache, which on a miss measures a "0" with
 * the same title layout. Attributes for truncated lines are cached per thread, while the sizing
 * limits are read from user defaults on each call.
 */
#include "Browser/IconView/TDesktopTitleMetrics.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOShadow.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOParagraphStyle.h"
#include "Shared/Casts.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/Tavin/TAttributedStringUtils.h"
#include "Shared/Tavin/TGeometry.h"
#include "Tags/TagImages.h"

#include <algorithm>
#include <cmath>
#include <mutex>

// ---------------------------------------------------------------------------------------------
// One title.

TDesktopTitleMetrics::TDesktopTitleMetrics()
    : fTextStorage(AdoptQORef((new QOTextStorage)->init())),
      fLayoutManager(AdoptQORef(new RV_TDesktopTitleLayoutManager)),
      fTextContainer(AdoptQORef((new QOTextContainer)->initWithSize({0, 0}))) {
    // The container starts at size zero and gets its real size in Calculate. Padding is zero
    // because Calculate takes the insets off the width itself; padding would narrow the lines a
    // second time. MakeTruncatedLine repeats these settings, so a change here belongs there too,
    // or the last line would be set differently from the lines above it.
    fLayoutManager->init();
    fLayoutManager->setBackgroundLayoutEnabled(false);
    fLayoutManager->setTypesetterBehavior(QOTypesetterBehavior_10_2_WithCompatibility);
    fLayoutManager->setUsesFontLeading(false);
    fTextStorage->addLayoutManager(fLayoutManager.get());
    fTextContainer->setLineFragmentPadding(0);
    fLayoutManager->addTextContainer(fTextContainer.get());
}

TDesktopTitleMetrics::~TDesktopTitleMetrics() = default;

// Null counts as an empty string, so passing null to a fresh object answers false and leaves it
// unmarked.
bool TDesktopTitleMetrics::SetAttrString(const QOAttributedString* string) {
    TQORef<QOAttributedString> empty;
    if (!string) {
        empty = AdoptQORef((new QOAttributedString)->init());
        string = empty.get();
    }
    // Compared before storing, so setting an equal title again costs no new layout.
    if (fTextStorage->isEqualToAttributedString(string)) return false;
    fTextStorage->setAttributedString(string);
    fNeedsCalculation = true;
    return true;
}

namespace {

// Field and value share one deduced type, so an argument of another type does not compile. A NaN
// never equals itself: it is stored and marks the title again on each call.
template <class T> bool SetDesktopTitleInput(T& field, T value, bool& dirty) {
    if (field == value) return false;
    field = value;
    dirty = true;
    return true;
}

} // namespace

bool TDesktopTitleMetrics::SetMaxTextWidth(double width) {
    return SetDesktopTitleInput(fMaxTextWidth, width, fNeedsCalculation);
}

bool TDesktopTitleMetrics::SetMaxLines(uint64_t maxLines) {
    return SetDesktopTitleInput(fMaxLines, maxLines, fNeedsCalculation);
}

bool TDesktopTitleMetrics::SetCenteredHorizontalInset(double inset) {
    return SetDesktopTitleInput(fCenteredHorizontalInset, inset, fNeedsCalculation);
}

bool TDesktopTitleMetrics::SetAlignedHorizontalInset(double inset) {
    return SetDesktopTitleInput(fAlignedHorizontalInset, inset, fNeedsCalculation);
}

namespace {

// Whether a title's text lays out as the same lines when its last kept line is laid out in place
// (the rest of the paragraph on that line, truncated in the middle) as when that line is laid out
// on its own: one paragraph, no right-to-left text or direction marks (the paragraph's direction
// and levels would depend on the text before the line), and, for the rest of the text, only
// characters of the Latin script or of none, so that no script carries over from the line before.
bool IsDesktopTitleCharacterOfOneLineLayout(char16_t c) {
    // Line breaks, tabs and other controls fall outside these ranges, as do U+200E, U+2068 and the
    // embedding marks U+202A to U+202E. Surrogates are outside too, so a title with an emoji is
    // laid out whole.
    return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0x036F) || (c >= 0x1E00 && c <= 0x1EFF) ||
           (c >= 0x2010 && c <= 0x2027) || (c >= 0x2030 && c <= 0x205E) || (c >= 0x20A0 && c <= 0x20CF);
}

// Titles with an isolation prefix are refused because MakeTruncatedLine puts the marks in front of
// their last line again, which a line truncated in place would lack.
bool DesktopTitleTextLaysOutInPlace(std::u16string_view text) {
    if (text.starts_with(kExtensionIsolationPrefix) || text.starts_with(kTagCircleAndIsolationPrefix))
        return false;
    for (char16_t c : text)
        // The tag circles' attachment and word joiner in front are no text of a script.
        if (!IsDesktopTitleCharacterOfOneLineLayout(c) && c != 0xFFFC && c != 0x2060) return false;
    return true;
}

// Stricter than the test of the whole text: the attachment and the word joiner are refused here.
// An empty rest passes, so the caller tests for that itself.
bool DesktopTitleRestLaysOutInPlace(std::u16string_view rest) {
    return std::all_of(rest.begin(), rest.end(), IsDesktopTitleCharacterOfOneLineLayout);
}

} // namespace

// Runs in three steps: clear the old results, lay out and walk the line fragments, then build or
// drop the truncated line. With no changed input it returns at once and the earlier results stand.
void TDesktopTitleMetrics::Calculate() {
    if (!fNeedsCalculation) return;
    fNeedsCalculation = false;
    // Cleared before the tests below, so an empty text or a width without room leaves zero frames,
    // no lines and no truncated layout instead of stale ones.
    fIdealTextFrame = fUsedTextFrame = fAvailableTextFrame = QOZeroRect;
    fLineFrames.clear();
    fLineGlyphRanges.clear();
    fLineCharRanges.clear();
    fIsTruncatingLastLine = false;
    bool inPlace = false;

    const size_t length = fTextStorage->length();
    if (length > 0 && fMaxTextWidth > 0) {
        // The first character's alignment picks the inset for the whole title. With a width of 100
        // and the default insets, a centred title gets x 4 and width 92, and any other gets x 2
        // and width 96.
        const QOTextAlignment alignment = TextAlignmentFromAttributedString(fTextStorage.get(), 0);
        const double inset =
            alignment == kQOTextAlignmentCenter ? fCenteredHorizontalInset : fAlignedHorizontalInset;
        constexpr double kLargest = std::numeric_limits<double>::max();
        QORect available{{inset, 0}, {fMaxTextWidth - 2 * inset, kLargest}};
        // Insets wider than the title give a negative width: 6 - 2 * 4 = -2 becomes 0, and the
        // title then gets no lines.
        available.size.width = std::max(0.0, available.size.width);
        if (available.size.width > 0 && available.size.height > 0) {
            fAvailableTextFrame = available;
            // The height is unbounded, so only the line limit decides how many lines are kept,
            // never the container running out of room.
            fTextContainer->setSize({available.size.width, kLargest});
            // A title that lays out in place gets its lines in one layout, the last kept one
            // truncated in the middle there, and only that line is shown by the truncated line's
            // manager; any other is laid out whole and its last kept line again on its own.
            const std::u16string_view text = fTextStorage->string()->view();
            // A limit of 0 must not go in place: LayOutInPlace would pass it to the container,
            // where 0 means no limit.
            inPlace = fMaxLines > 0 && DesktopTitleTextLaysOutInPlace(text);
            LayOutInPlace(inPlace);
            // Exactness can only be judged from a finished layout, so the attempt comes first.
            // When it fails, the container is switched back and laid out again before anything
            // below reads from it.
            if (inPlace && !LinesLaidOutInPlaceAreExact(available)) {
                inPlace = false;
                LayOutInPlace(false);
            }
            // In the container's coordinates, without the inset that the line frames and the used
            // frame carry.
            fIdealTextFrame = fLayoutManager->usedRectForTextContainer(fTextContainer.get());

            const size_t glyphCount = fLayoutManager->numberOfGlyphs();
            size_t g = 0;
            // Each pass handles one line fragment and jumps to the glyph after it.
            while (g < glyphCount) {
                QORange r{0, 0};
                QORect used = fLayoutManager->lineFragmentUsedRectForGlyphAtIndex_effectiveRange(g, &r);
                // A glyph outside every fragment ends the walk rather than looping on it.
                if (r.length == 0 || QOMaxRange(r) <= g) break;
                // Trimming works with rectangles in the container's coordinates, so it has to come
                // before the shift by the inset.
                used = TrimElasticRangeFromLineFragmentUsedRect(used, r);
                used = QOOffsetRect(used, available.origin.x, available.origin.y);
                // A fragment with no visible width or height is stepped over: it gets no entry and
                // does not use up the line limit.
                if (used.size.width > 0 && used.size.height > 0 && fMaxLines > 0) {
                    if (inPlace && QOMaxRange(r) >= glyphCount &&
                        fLayoutManager->truncatedGlyphRangeInLineFragmentForGlyphAtIndex(r.location).location !=
                            static_cast<QOUInteger>(kQONotFound)) {
                        // The last kept line, truncated in place.
                        QORect last = used;
                        // Truncated text fills the line, so the frame takes the whole available
                        // width instead of the measured one. The glyph range runs to the end of
                        // the text, hidden glyphs included.
                        last.origin.x = available.origin.x;
                        last.size.width = available.size.width;
                        fLineFrames.push_back(last);
                        fLineGlyphRanges.push_back({r.location, glyphCount - r.location});
                        fLineCharRanges.push_back(fLayoutManager->characterRangeForGlyphRange_actualGlyphRange(
                            fLineGlyphRanges.back(), nullptr));
                        fUsedTextFrame = BoundingRect(fUsedTextFrame, last);
                        fIsTruncatingLastLine = true;
                        break;
                    }
                    // Lines are kept as they come until the limit is reached. Only a further
                    // visible line proves that the text is too long, so a title of exactly
                    // fMaxLines lines ends the walk untruncated.
                    if (fLineFrames.size() < fMaxLines) {
                        fLineFrames.push_back(used);
                        fLineGlyphRanges.push_back(r);
                        fLineCharRanges.push_back(
                            fLayoutManager->characterRangeForGlyphRange_actualGlyphRange(r, nullptr));
                        fUsedTextFrame = BoundingRect(fUsedTextFrame, used);
                    } else {
                        // The extra line is not stored; the last kept one is widened and stretched
                        // over the rest of the text. With a limit of 2 and 25 glyphs in lines
                        // {0,10}, {10,10} and {20,5}, the third pass turns {10,10} into {10,15}
                        // and stops.
                        QORect& last = fLineFrames.back();
                        last.origin.x = available.origin.x;
                        last.size.width = available.size.width;
                        fUsedTextFrame = BoundingRect(fUsedTextFrame, last);
                        QORange& glyphs = fLineGlyphRanges.back();
                        glyphs.length = glyphCount - glyphs.location;
                        fLineCharRanges.back() =
                            fLayoutManager->characterRangeForGlyphRange_actualGlyphRange(glyphs, nullptr);
                        fIsTruncatingLastLine = true;
                        break;
                    }
                }
                g = QOMaxRange(r);
            }
        }
    }
    // Has to follow the walk, since MakeTruncatedLine reads the last line's character range and
    // frame. It also creates the manager that the in-place line is handed to.
    if (fIsTruncatingLastLine) {
        MakeTruncatedLine();
        if (inPlace) fTruncatedLayoutManager->showLastLineFragmentOfLayoutManager(fLayoutManager.get());
    } else {
        // A title that fits drops all three together, so TruncatedLayoutManager() answers null
        // when there is no truncated line.
        fTruncatedLayoutManager = nullptr;
        fTruncatedTextStorage = nullptr;
        fTruncatedTextContainer = nullptr;
    }
}

namespace {

// What the truncated lines of this thread were made of, kept so that a folder of titles in a few
// styles builds a few truncating paragraph styles and run dictionaries, not one per title (and
// with them the text styles and layouts cached for a dictionary). Heap objects left to the
// thread's end: they may be asked for until then.
class TruncatedDesktopLineAttributes {
public:
    // One instance per thread, so the lists need no lock.
    static TruncatedDesktopLineAttributes& OfThisThread() {
        thread_local auto* sAttributes = new TruncatedDesktopLineAttributes;
        return *sAttributes;
    }

    // The style of the first character with middle truncation. Keyed by value: a title's style
    // may be a mutable one, changed after it was seen.
    QOParagraphStyle* TruncatingStyle(QOParagraphStyle* current) {
        // The cheap address test comes first; comparing by value catches equal styles held in
        // different objects.
        for (const StyleEntry& e : fStyles)
            if (e.source.get() == current || e.source->isEqual(current)) return e.truncating.get();
        TQORef<QOMutableParagraphStyle> style = AdoptQORef(current->mutableCopyParagraphStyle());
        style->setLineBreakMode(kQOLineBreakByTruncatingMiddle);
        // The key is a copy, so a later change to a mutable style cannot alter what this entry
        // stands for.
        StyleEntry entry{AdoptQORef(current->copyParagraphStyle()), TQORef<QOParagraphStyle>(style.get())};
        return Keep(fStyles, fNextStyle, std::move(entry)).truncating.get();
    }

    // A run's dictionary with the truncating style in place of its paragraph style. Run
    // dictionaries are immutable, so the pair of addresses names one answer.
    QODictionary* RunAttributes(QODictionary* run, QOParagraphStyle* truncating) {
        // Comparing addresses works because an entry retains both objects: while it exists, no
        // other object can take over either address.
        for (const RunEntry& e : fRuns)
            if (e.run.get() == run && e.truncating.get() == truncating) return e.attributes.get();
        TQORef<QOMutableDictionary> d =
            run ? AdoptQORef(static_cast<QOMutableDictionary*>(run->mutableCopy()))
                : AdoptQORef(QOMutableDictionary::newMutableDictionary());
        d->setObject_forKey(truncating, QOParagraphStyleAttributeName);
        RunEntry entry{TQORef<QODictionary>(run), TQORef<QOParagraphStyle>(truncating),
                       AdoptQORef(static_cast<QODictionary*>(d->copy()))};
        return Keep(fRuns, fNextRun, std::move(entry)).attributes.get();
    }

private:
    static constexpr size_t kKept = 16;
    struct StyleEntry {
        TQORef<QOParagraphStyle> source; // an immutable copy
        TQORef<QOParagraphStyle> truncating;
    };
    struct RunEntry {
        TQORef<QODictionary> run;
        TQORef<QOParagraphStyle> truncating;
        TQORef<QODictionary> attributes;
    };
    // Fills the list up to kKept entries, then overwrites in turn: the 17th entry goes to slot 0,
    // the 18th to slot 1, and after slot 15 it starts over. The returned reference holds only
    // until the next Keep on the same list, which may move or replace the entry.
    template <class E> static E& Keep(std::vector<E>& list, size_t& next, E entry) {
        if (list.size() < kKept) {
            list.push_back(std::move(entry));
            return list.back();
        }
        E& slot = list[next];
        next = (next + 1) % kKept;
        slot = std::move(entry);
        return slot;
    }
    std::vector<StyleEntry> fStyles;
    std::vector<RunEntry> fRuns;
    size_t fNextStyle = 0, fNextRun = 0;
};

QOString* ExtensionIsolationPrefixString() {
    // Built once, on first use, and retained so that it outlives the call that made it.
    static QOString* const sPrefix = [] {
        QOString* s = QOString::stringWithCharacters(kExtensionIsolationPrefix.data(),
                                                     kExtensionIsolationPrefix.size());
        s->retain();
        s->makeImmortal();
        return s;
    }();
    return sPrefix;
}

} // namespace

// Fills the second text system with the text of the last kept line. Calculate calls it only when
// truncating, so the line lists hold at least one entry.
void TDesktopTitleMetrics::MakeTruncatedLine() {
    // The three objects are created and dropped together, so later calculations that still
    // truncate reuse them and only replace the text.
    if (!fTruncatedLayoutManager && !fTruncatedTextStorage && !fTruncatedTextContainer) {
        fTruncatedLayoutManager = AdoptQORef(new RV_TDesktopTitleLayoutManager);
        fTruncatedLayoutManager->init();
        fTruncatedTextStorage = AdoptQORef((new QOTextStorage)->init());
        fTruncatedTextStorage->addLayoutManager(fTruncatedLayoutManager.get());
        fTruncatedTextContainer = AdoptQORef((new QOTextContainer)->initWithSize({0, 0}));
        fTruncatedTextContainer->setLineFragmentPadding(0);
        fTruncatedLayoutManager->addTextContainer(fTruncatedTextContainer.get());
        // Laid out as the line is drawn (DrawDesktopTitleInFrame), so drawing lays out nothing.
        fTruncatedLayoutManager->setBackgroundLayoutEnabled(false);
        fTruncatedLayoutManager->setTypesetterBehavior(QOTypesetterBehavior_10_2_WithCompatibility);
        fTruncatedLayoutManager->setUsesFontLeading(false);
    }
    // The rest of the text from the last kept line on, cut out of a copy of the title in place.
    QOTextStorage* s = fTruncatedTextStorage.get();
    const QORange kept = fLineCharRanges.back();
    const size_t length = fTextStorage->length();
    // The edits up to endEditing are grouped, so the layout manager hears of one change and not of
    // each deletion and attribute run.
    s->beginEditing();
    s->setAttributedString(fTextStorage.get());
    // The tail goes first because deleting the head shifts every later index. For kept {10,12} in
    // 25 characters, this removes {22,3} and then {0,10}, leaving the 12 wanted ones.
    if (QOMaxRange(kept) < length) s->deleteCharactersInRange({QOMaxRange(kept), length - QOMaxRange(kept)});
    if (kept.location > 0) s->deleteCharactersInRange({0, kept.location});

    // A title that starts with an isolated name keeps its last line isolated the same way (the
    // inserted marks take the attributes of the line's first character).
    const QOString* text = fTextStorage->string();
    // Looks at the full title, not at the cut copy, whose beginning may already be gone. The
    // length test keeps the index inside short titles.
    auto startsWith = [&](std::u16string_view prefix) {
        if (text->length() < prefix.size()) return false;
        for (size_t i = 0; i < prefix.size(); ++i)
            if (text->characterAtIndex(i) != prefix[i]) return false;
        return true;
    };
    // For either prefix only the two isolation marks are inserted; the room for the tag circles is
    // not repeated on the last line.
    if (s->length() > 0 &&
        (startsWith(kExtensionIsolationPrefix) || startsWith(kTagCircleAndIsolationPrefix)))
        s->replaceCharactersInRange_withString({0, 0}, ExtensionIsolationPrefixString());

    // Every run takes the paragraph style of the line's first character, truncating in the middle.
    if (s->length() > 0) {
        TruncatedDesktopLineAttributes& cache = TruncatedDesktopLineAttributes::OfThisThread();
        // The raw pointer stays good through the loop below, because RunAttributes adds to the
        // list of runs only and cannot push a style out.
        QOParagraphStyle* truncating = cache.TruncatingStyle(ParagraphStyleFromAttributedString(s, 0));
        // Runs are gathered first and applied afterwards, since setting attributes changes the
        // runs being walked. The entries hold references because a line with more than 16 new runs
        // replaces cached dictionaries before they are applied. Being per thread, the vector keeps
        // its capacity between titles.
        thread_local std::vector<std::pair<QORange, TQORef<QODictionary>>> runs;
        runs.clear();
        size_t start = 0;
        // A run stores only its end, so its start is the end of the one before: ends 4 and 9 give
        // the ranges {0,4} and {4,5}.
        for (const QOAttributedString::Run& run : s->_runs()) {
            runs.emplace_back(QORange{start, run.end - start},
                              TQORef<QODictionary>(cache.RunAttributes(run.attributes.get(), truncating)));
            start = run.end;
        }
        for (const auto& [range, attributes] : runs)
            s->setAttributes_range(attributes.get(), range);
        // Emptied again so that the references do not live on in the thread's vector.
        runs.clear();
    }
    s->endEditing();

    // Sized to the one line: the full available width and the height of the last kept line.
    const QORect& last = fLineFrames.back();
    fTruncatedTextContainer->setSize({fAvailableTextFrame.size.width, last.size.height});
}

// Sets both container properties on every call, so a switch back to whole layout leaves no limit
// or truncation behind from the attempt.
void TDesktopTitleMetrics::LayOutInPlace(bool inPlace) {
    fTextContainer->setMaximumNumberOfLines(inPlace ? size_t(fMaxLines) : 0);
    fTextContainer->setLineBreakMode(inPlace ? kQOLineBreakByTruncatingMiddle : kQOLineBreakByWordWrapping);
    // Forces the layout now, because the callers read line fragments and truncated ranges straight
    // afterwards.
    fLayoutManager->ensureLayoutForTextContainer(fTextContainer.get());
}

// Expects the layout that LayOutInPlace(true) has just made. Any doubt answers false, which costs
// a second layout but never a wrong line; only the width of `available` is used.
bool TDesktopTitleMetrics::LinesLaidOutInPlaceAreExact(QORect available) {
    // Every line shows something (an empty one would not count towards the limit when the title
    // is laid out whole), and one that is not truncated fits the width as a wrapped one does.
    const size_t glyphCount = fLayoutManager->numberOfGlyphs();
    size_t g = 0;
    QORange last{0, 0};
    while (g < glyphCount) {
        QORange r{0, 0};
        QORect used = fLayoutManager->lineFragmentUsedRectForGlyphAtIndex_effectiveRange(g, &r);
        // A fragment that does not move forward would loop forever here; false hands the title to
        // the whole layout.
        if (r.length == 0 || QOMaxRange(r) <= g) return false;
        used = TrimElasticRangeFromLineFragmentUsedRect(used, r);
        if (!(used.size.width > 0 && used.size.height > 0)) return false;
        last = r;
        g = QOMaxRange(r);
    }
    if (QOMaxRange(last) != glyphCount) return false;
    const QORect lastUsed = fLayoutManager->lineFragmentUsedRectForGlyphAtIndex_effectiveRange(last.location, nullptr);
    // No truncated range means that the text ended within the limit. Its trimmed width is
    // compared, so trailing white space cannot make a fitting line count as too wide.
    if (fLayoutManager->truncatedGlyphRangeInLineFragmentForGlyphAtIndex(last.location).location ==
        static_cast<QOUInteger>(kQONotFound))
        return TrimElasticRangeFromLineFragmentUsedRect(lastUsed, last).size.width <= available.size.width;
    // Truncated: the rest of the text is the line's own, as it would be on its own line: simple
    // text of one run whose paragraph style places it as the first character's does, ending in no
    // white space (which hangs when wrapped but counts when truncated), no wider than the width.
    const std::u16string_view text = fTextStorage->string()->view();
    const std::u16string_view rest = text.substr(last.location);
    if (rest.empty() || !DesktopTitleRestLaysOutInPlace(rest) || rest.back() == u' ' || rest.back() == 0xA0)
        return false;
    QORange run{0, 0};
    // One attribute run has to cover the line from its first character to the end of the text. If
    // the line starts at 10 in 25 characters and the run is {0,20}, it ends too early and the
    // answer is false.
    fTextStorage->attributesAtIndex_effectiveRange(last.location, &run);
    if (run.location > last.location || QOMaxRange(run) < text.size()) return false;
    // Sharing one style object is enough; two different objects must both exist and agree in
    // alignment and base direction.
    const QOParagraphStyle* first = ParagraphStyleFromAttributedString(fTextStorage.get(), 0);
    const QOParagraphStyle* own = ParagraphStyleFromAttributedString(fTextStorage.get(), last.location);
    if (first != own && (!first || !own || first->alignment() != own->alignment() ||
                         first->baseWritingDirection() != own->baseWritingDirection()))
        return false;
    return lastUsed.size.width <= available.size.width;
}

// Finds the last glyph that is not elastic and measures the line only up to it. In 9 glyphs from
// location 5 with two trailing spaces, the last solid index is 6, so the measured range is {5,7}.
QORect TDesktopTitleMetrics::TrimElasticRangeFromLineFragmentUsedRect(QORect usedRect, QORange glyphRange) {
    if (glyphRange.length == 0) return usedRect;
    // The last glyph that is no white space, looked for from the line's end.
    const size_t glyphCount = fLayoutManager->numberOfGlyphs();
    const size_t first = std::min<size_t>(glyphRange.location, glyphCount);
    // Both values are cut to the existing glyphs, so a range starting past the end gives n = 0 and
    // returns the rectangle unchanged.
    const size_t n = std::min<size_t>(glyphRange.length, glyphCount - first);
    if (n == 0) return usedRect;
    // n serves as "none found", since the indexes run from 0 to n - 1.
    size_t lastSolid = n;
    for (size_t i = n; i-- > 0;)
        if (!(fLayoutManager->propertyForGlyphAtIndex(first + i) & QOGlyphPropertyElastic)) {
            lastSolid = i;
            break;
        }
    // All white space, or no trailing white space: the rectangle as it is.
    if (lastSolid == n || lastSolid == n - 1) return usedRect;
    const QORange solid{glyphRange.location, lastSolid + 1};
    QOUInteger count = 0;
    // One glyph range may come back as several rectangles, which are joined below; with none, the
    // untrimmed rectangle stands.
    const QORect* rects =
        fLayoutManager->rectArrayForGlyphRange_withinSelectedGlyphRange_inTextContainer_rectCount(
            solid, solid, fTextContainer.get(), &count);
    if (!count) return usedRect;
    QORect result = rects[0];
    for (QOUInteger i = 1; i < count; ++i)
        result = BoundingRect(result, rects[i]);
    return result;
}

// Reads the stored text only, so it is valid before Calculate. A text in which no run has a font
// gives 0, unlike an empty one.
double TDesktopTitleMetrics::FontSize() const {
    const size_t length = fTextStorage->length();
    if (length == 0) return QOFont::systemFontSize();
    double size = 0;
    for (size_t i = 0; i < length;) {
        QORange range{0, 0};
        if (QOFont* font = FontFromAttributedString(fTextStorage.get(), i, &range))
            size = std::max(size, font->pointSize());
        // Jumps to the end of the font's run. The i + 1 guarantees progress even when the range
        // stays {0,0}.
        i = std::max(i + 1, size_t(QOMaxRange(range)));
    }
    return size;
}

// Adds up nothing from the layout: it is the tallest default line height among the fonts, so it
// too can be asked before Calculate.
double TDesktopTitleMetrics::LineHeight() const {
    const size_t length = fTextStorage->length();
    double height = 0;
    for (size_t i = 0; i < length;) {
        QORange range{0, 0};
        if (QOFont* font = FontFromAttributedString(fTextStorage.get(), i, &range))
            height = std::max(height, fLayoutManager->defaultLineHeightForFont(font));
        i = std::max(i + 1, size_t(QOMaxRange(range)));
    }
    return height;
}

// ---------------------------------------------------------------------------------------------
// Fonts and attributes.

QOFont* TitleFontOfSize(double size) {
    return QOFont::systemFontOfSize(size);
}

QOFont* SubtitleFontOfTitleSize(double titleSize) {
    // A title of 12 gives a subtitle of 10, while a title of 10 gives 9, since 8 is below the
    // floor.
    return QOFont::systemFontOfSize(std::max(9.0, titleSize - 2));
}

namespace {

// Parts that are null leave their key out of the dictionary altogether.
TQORef<QODictionary> DesktopTitleAttributeDictionary(QOFont* font, QOColor* color, QOParagraphStyle* style,
                                                     QOShadow* shadow) {
    TQORef<QOMutableDictionary> d = AdoptQORef(QOMutableDictionary::newMutableDictionary());
    if (font) {
        d->setObject_forKey(font, QOFontAttributeName);
        d->setObject_forKey(font, kDesktopTitleOriginalFontAttributeName);
    }
    if (color) d->setObject_forKey(color, QOForegroundColorAttributeName);
    if (style) d->setObject_forKey(style, QOParagraphStyleAttributeName);
    if (shadow) d->setObject_forKey(shadow, QOShadowAttributeName);
    return TQORef<QODictionary>(d.get());
}

// Works on a copy, so the caller's style is never changed; without one it starts from a default
// style.
TQORef<QOMutableParagraphStyle> MutableDesktopTitleStyle(QOParagraphStyle* style) {
    return style ? AdoptQORef(style->mutableCopyParagraphStyle())
                 : AdoptQORef((new QOMutableParagraphStyle)->init());
}

} // namespace

TQORef<QODictionary> DesktopTitleAttributes(QOFont* font, QOColor* color, QOParagraphStyle* paragraphStyle,
                                            QOShadow* shadow, bool centered) {
    const QOTextAlignment wanted = centered ? kQOTextAlignmentCenter : kQOTextAlignmentNatural;
    // A style that already fits is used as it is, which saves the copy. Left alignment does not
    // count as natural, so a left-aligned style is copied and changed.
    if (paragraphStyle && paragraphStyle->lineBreakMode() == kQOLineBreakByWordWrapping &&
        paragraphStyle->alignment() == wanted)
        return DesktopTitleAttributeDictionary(font, color, paragraphStyle, shadow);
    TQORef<QOMutableParagraphStyle> style = MutableDesktopTitleStyle(paragraphStyle);
    style->setLineBreakMode(kQOLineBreakByWordWrapping);
    style->setAlignment(wanted);
    return DesktopTitleAttributeDictionary(font, color, style.get(), shadow);
}

TQORef<QODictionary> DesktopSubtitleAttributes(QOFont* font, QOColor* color, QOParagraphStyle* paragraphStyle,
                                               QOShadow* shadow) {
    // Only the line break mode matters here, and alignment is passed through as given.
    if (paragraphStyle && paragraphStyle->lineBreakMode() == kQOLineBreakByTruncatingMiddle)
        return DesktopTitleAttributeDictionary(font, color, paragraphStyle, shadow);
    TQORef<QOMutableParagraphStyle> style = MutableDesktopTitleStyle(paragraphStyle);
    style->setLineBreakMode(kQOLineBreakByTruncatingMiddle);
    return DesktopTitleAttributeDictionary(font, color, style.get(), shadow);
}

TQORef<QOImage> PlaceholderTagArtForColorIndexes(const std::vector<int32_t>& colorIndexes, bool flipped) {
    if (colorIndexes.empty()) return {};
    QOSize size = TagItemCompositeImageSize(kBrowserTagImageSize, colorIndexes);
    size.width += 6;
    // The handler draws nothing but answers true, so the image has its size and stays clear.
    return TQORef<QOImage>(
        QOImage::imageWithSize_flipped_drawingHandler(size, flipped, [](QORect) { return true; }));
}

// ---------------------------------------------------------------------------------------------
// The font metrics cache.

TFontMetricsCache& TFontMetricsCache::Shared() {
    // Immortal: fonts may be measured until the process ends.
    static auto* sCache = new TFontMetricsCache();
    return *sCache;
}

TFontMetricsCache::TFontMetricsCache() {
    fMap.max_load_factor(1.0f);
}

// Hashes the font's value, not its address, to agree with FontEqual: equal fonts in different
// objects must land in the same bucket. Null is a valid key with hash 0.
size_t TFontMetricsCache::FontHash::operator()(QOFont* font) const {
    return font ? font->hash() : 0;
}

bool TFontMetricsCache::FontEqual::operator()(QOFont* a, QOFont* b) const {
    return a == b || (a && b && a->isEqual(b));
}

void TFontMetricsCache::LineHeightAndCharWidthForFont(QOFont* font, QODictionary* attributes,
                                                      double& lineHeight, double& charWidth) {
    // Held through the measuring as well, so a font requested by two threads is measured once. The
    // calculation must therefore not come back to this method, which is why it is a separate
    // uncached function.
    std::lock_guard<QOUnfairLock> hold(fLock);
    auto it = fMap.find(font);
    if (it == fMap.end()) {
        double h = 0, w = 0;
        CalcLineHeightAndCharWidthForFont(font, attributes, h, w);
        // The pair is stored as (width, height), the reverse of the parameter order; the two reads
        // below rely on that.
        it = fMap.emplace(font, std::make_pair(w, h)).first;
        // The map holds bare pointers and compares fonts through them, so a font freed while it is
        // a key would break later lookups.
        if (font) fKeptFonts.emplace_back(font);
    }
    charWidth = it->second.first;
    lineHeight = it->second.second;
}

void TFontMetricsCache::CalcLineHeightAndCharWidthForFont(QOFont* font, QODictionary* attributes,
                                                          double& lineHeight, double& charWidth) {
    TQORef<QOMutableDictionary> copy =
        attributes ? AdoptQORef(static_cast<QOMutableDictionary*>(attributes->mutableCopy()))
                   : AdoptQORef(QOMutableDictionary::newMutableDictionary());
    if (font) {
        copy->setObject_forKey(font, QOFontAttributeName);
        copy->setObject_forKey(font, kDesktopTitleOriginalFontAttributeName);
    }
    TQORef<QOMutableParagraphStyle> style = MutableDesktopTitleStyle(
        qo_cast<QOParagraphStyle>(copy->objectForKey(QOParagraphStyleAttributeName)));
    // Left alignment takes the title's centring out of the measurement, so a centred and a natural
    // request for one font measure alike.
    style->setAlignment(kQOTextAlignmentLeft);
    copy->setObject_forKey(style.get(), QOParagraphStyleAttributeName);

    // The maximum width is left at its default, the largest double, so the digit cannot be wrapped
    // or truncated.
    TDesktopTitleMetrics metrics;
    TQORef<QOAttributedString> zero =
        AdoptQORef((new QOAttributedString)->initWithString_attributes(QOSTR("0"), copy.get()));
    metrics.SetAttrString(zero.get());
    metrics.SetMaxLines(1);
    metrics.SetCenteredHorizontalInset(0);
    metrics.SetAlignedHorizontalInset(0);
    metrics.Calculate();
    lineHeight = metrics.LineHeight();
    // With both insets at zero, the used width is the digit's own, rounded up to a whole point:
    // 6.4 gives 7. The line height is left unrounded.
    charWidth = std::ceil(metrics.fUsedTextFrame.size.width);
}

// Titles and subtitles go through the same cache, so equal fonts share one entry whichever asks
// first. For a subtitle, `centered` has no effect.
std::pair<double, double> CalculateDesktopLineHeightAndCharWidth(QOFont* font, bool isSubtitle,
                                                                 bool centered) {
    TQORef<QODictionary> attributes =
        isSubtitle ? DesktopSubtitleAttributes(font, QOColor::labelColor(), nullptr, nullptr)
                   : DesktopTitleAttributes(font, QOColor::labelColor(), nullptr, nullptr, centered);
    double lineHeight = 0, charWidth = 0;
    TFontMetricsCache::Shared().LineHeightAndCharWidthForFont(font, attributes.get(), lineHeight, charWidth);
    return {lineHeight, charWidth};
}

// ---------------------------------------------------------------------------------------------
// Sizing.

int64_t ClampDesktopTitleWidthInCharacters(int64_t record) {
    return std::clamp<int64_t>(record, 5, 100);
}

int64_t ClampDesktopTitleMinimumWidthInCharacters(int64_t record) {
    return std::max<int64_t>(record, 4);
}

int64_t ClampDesktopTitlePad(int64_t record) {
    return std::clamp<int64_t>(record, kMinTitlePad, kMaxTitlePad);
}

double MaxTitleLines(QOSize iconSize, QOSize minimumIconSize, double gridSpacing, bool titleOnBottom) {
    if (!titleOnBottom && iconSize.height <= minimumIconSize.height) return 1;
    const int64_t lo = RV_TUserDefaults::integerForRegID(UDefaults::RegistryID(211));
    const int64_t hi = RV_TUserDefaults::integerForRegID(UDefaults::RegistryID(210));
    // At a spacing of 1 or more the scale starts from 0, so the upper record is reached at a
    // spacing of 26.
    const double s = gridSpacing < 1 ? gridSpacing : gridSpacing - 1;
    double lines = double(hi);
    // Moves from the lower to the upper record over 25 points. With records 1 and 2 and a spacing
    // of 11, s is 10 and the result 1 + 10 / 25 = 1.4 lines.
    if (s < 25) lines = double(lo) + double(uint64_t(hi) - uint64_t(lo)) * s / 25;
    return std::clamp(lines, 1.0, 2.0);
}

QOSize CalculateDesktopMaxTextSize(QOFont* titleFont, QOFont* subtitleFont, QOSize iconSize,
                                   QOSize minimumIconSize, double gridSpacing, bool titleOnBottom,
                                   bool hasTitle, bool hasSubtitle, double* outMaxTitleWidth) {
    // The width is measured in the title font even when the item shows only a subtitle.
    const auto [lineHeight, charWidth] =
        CalculateDesktopLineHeightAndCharWidth(titleFont, false, titleOnBottom);
    const double n = double(
        ClampDesktopTitleWidthInCharacters(RV_TUserDefaults::integerForRegID(UDefaults::RegistryID(206))));
    double w = n * charWidth;
    // Below a spacing of 100 the width slides towards the minimum. For 15 characters of 8 points
    // and a minimum of 10 characters, w is 120 and m is 80, so a spacing of 50 gives 80 + 40 * 50
    // / 100 = 100.
    if (gridSpacing < 100) {
        const double m = double(ClampDesktopTitleMinimumWidthInCharacters(
                             RV_TUserDefaults::integerForRegID(UDefaults::RegistryID(207)))) *
                         charWidth;
        w = m + (w - m) * gridSpacing / 100;
    }
    // A title below the icon is never narrower than the icon with its margin: a 128-point square
    // icon needs 128 + 16 = 144.
    if (titleOnBottom) w = std::max(w, iconSize.width + std::max(iconSize.width, iconSize.height) / 8);
    const double pad =
        double(ClampDesktopTitlePad(RV_TUserDefaults::integerForRegID(UDefaults::RegistryID(208))));
    // A fractional line count still takes whole points: 16 * 1.4 = 22.4 becomes 23. The subtitle
    // adds one line, rounded up separately.
    double height = 0;
    if (hasTitle)
        height = std::ceil(lineHeight * MaxTitleLines(iconSize, minimumIconSize, gridSpacing, titleOnBottom));
    if (hasSubtitle)
        height += std::ceil(CalculateDesktopLineHeightAndCharWidth(subtitleFont, true, titleOnBottom).first);
    const double maxTextWidth = pad + std::ceil(w);
    if (outMaxTitleWidth) *outMaxTitleWidth = maxTextWidth + 6;
    return {maxTextWidth, height};
}

QOSize CalculateDesktopIconViewIdealSize(QOFont* titleFont, QOFont* subtitleFont, QOSize iconSize,
                                         QOSize minimumIconSize, double gridSpacing, bool titleOnBottom,
                                         bool hasTitle, bool hasSubtitle) {
    const double m = std::max(iconSize.width, iconSize.height);
    // The icon's margin is an eighth of its longer side in total, so a 64-point square icon takes
    // 72 by 72.
    const double w0 = iconSize.width + m / 8, h0 = iconSize.height + m / 8;
    double w = w0, h = h0;
    if (hasTitle || hasSubtitle) {
        double maxTitleWidth = 0;
        const QOSize text =
            CalculateDesktopMaxTextSize(titleFont, subtitleFont, iconSize, minimumIconSize, gridSpacing,
                                        titleOnBottom, hasTitle, hasSubtitle, &maxTitleWidth);
        const double gap =
            double(ClampDesktopTitlePad(RV_TUserDefaults::integerForRegID(UDefaults::RegistryID(209))));
        if (titleOnBottom) {
            // The title width alone is enough, because the maximum text size already allows for
            // the icon and its margin. For a 64-point icon, text 32 high and a gap of 2, the
            // height is 72 + 2 + 32 + 2 + 4 = 112.
            w = maxTitleWidth;
            h = h0 + 2 + text.height + gap + 4;
        } else {
            w = maxTitleWidth + w0 + 2;
            // Beside the icon, the taller of text and icon decides the height, and the extra
            // depends on which one it is. For a 16-point icon at the minimum size with a gap of 1,
            // h0 is 18: text 16 high gives 18 + 0, while text 32 high gives 32 + 2 = 34.
            double extra = 0;
            if (iconSize.height > minimumIconSize.height)
                extra = 3 * gap;
            else
                extra = h0 > text.height + gap ? std::floor(gap / 2) : 2 * gap;
            h = std::max(text.height, h0) + extra;
        }
    }
    // Rounds up to a whole number first and then to an even one: 33.2 gives 34, but 34.2 gives 35
    // and then 36.
    auto even = [](double v) {
        double c = std::ceil(v);
        if (std::fmod(c, 2) != 0) c += 1;
        return c;
    };
    return {even(w), even(h)};
}

QORect CalculateIconFrameInBounds(QOSize boundsSize, QOSize iconSize, bool titleOnBottom, bool leftToRight) {
    // Half of the margin that the ideal size adds, rounded down: 64 points give 4 and 40 points
    // give 2.
    const double k = std::floor(std::max(iconSize.width, iconSize.height) / 16);
    QORect r{{0, 0}, iconSize};
    if (titleOnBottom) {
        r.origin.x = (boundsSize.width - iconSize.width) / 2;
        r.origin.y = k;
    } else {
        r.origin.y = (boundsSize.height - iconSize.height) / 2;
        // Right to left mirrors the position: for bounds 200 wide, a 32-point icon and k = 2, x is
        // 2 or 200 - 2 - 32 = 166.
        r.origin.x = leftToRight ? k : boundsSize.width - k - iconSize.width;
    }
    // Centring can give half points, so the origin is rounded down to whole ones. An icon larger
    // than its bounds gets a negative origin: 32 in 20 gives -6.
    r.origin.x = std::floor(r.origin.x);
    r.origin.y = std::floor(r.origin.y);
    return r;
}
