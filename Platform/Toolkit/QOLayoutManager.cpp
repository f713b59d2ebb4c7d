/*
 * Flows the characters of a text storage into line fragments of the first text container, answers
 * geometry questions about them and draws them. Layout is lazy: edits and setting changes call
 * invalidate, and the geometry queries and drawing start with layoutIfNeeded, which rebuilds the
 * whole fragment list when it is stale. Further containers are held in order but receive no text.
 * Glyph indexes and character indexes are the same numbers here, UTF-16 units of the storage. A
 * fragment names one line of a paragraph's QOTextLayout, shared by that paragraph's fragments, so
 * storage indexes become layout offsets by subtracting the fragment's paragraphStart.
 */
#include "Platform/Toolkit/QOLayoutManager.h"

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOShadow.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Text/QOUnicodeText.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOTextAttachment.h"
#include "Platform/Toolkit/QOTextContainer.h"
#include "Platform/Toolkit/QOTextStorage.h"
#include "Platform/Toolkit/QOTextSystemPrivate.h"
#include "Platform/Toolkit/QOTextView.h"

#include <algorithm>
#include <cmath>

QO_DEFINE_CLASS(QOLayoutManager, QOObject)
QO_END_CLASS

using namespace qo_text;

QOLayoutManager::QOLayoutManager() = default;

// Containers can outlive this object, so their back pointers must be cleared. One that already
// points to a different manager is left as it is.
QOLayoutManager::~QOLayoutManager() {
    for (auto& c : fContainers)
        if (c->layoutManager() == this) c->setLayoutManager(nullptr);
}

QOLayoutManager* QOLayoutManager::init() {
    return this;
}

// ---------------------------------------------------------------------------------------------
// The text system.

void QOLayoutManager::setTextStorage(QOTextStorage* storage) {
    // Records the storage and drops the layout, without touching the storage's own list of
    // managers; replaceTextStorage is the call that goes through that list.
    if (storage == fTextStorage) return;
    fTextStorage = storage;
    invalidate();
}

// Moves all the managers of the old storage to the new one, not just this manager, so views that
// share a text go on sharing it. Null or the current storage changes nothing.
void QOLayoutManager::replaceTextStorage(QOTextStorage* storage) {
    if (!storage || storage == fTextStorage) return;
    // Leaving the old storage's list may drop the last reference to this manager, so one is held
    // until the method ends.
    QOStrong<QOLayoutManager> keep(this);
    QOTextStorage* old = fTextStorage;
    if (!old) {
        storage->addLayoutManager(this);
        return;
    }
    QOStrong<QOTextStorage> keepOld(old);
    // A copy, because removeLayoutManager changes the list that would otherwise be walked.
    std::vector<QOStrong<QOLayoutManager>> managers = old->_layoutManagers();
    for (auto& m : managers) {
        old->removeLayoutManager(m.get());
        storage->addLayoutManager(m.get());
    }
}

// Builds a new array on each call, so changing the result does not change the manager's own list.
QOArray* QOLayoutManager::textContainers() const {
    QOMutableArray* a = QOMutableArray::arrayWithCapacity(fContainers.size());
    for (auto& c : fContainers)
        a->addObject(c.get());
    return a;
}

void QOLayoutManager::addTextContainer(QOTextContainer* container) {
    insertTextContainer_atIndex(container, fContainers.size());
}

// Takes a container over from another manager if it has one. A container already in this list
// stays where it is: inserting it again does not move it. An index past the end appends, so index
// 5 with two containers inserts at 2.
void QOLayoutManager::insertTextContainer_atIndex(QOTextContainer* container, size_t index) {
    if (!container) return;
    // The other manager's list may hold the last reference, and the removal below would then
    // destroy the container before it is inserted here.
    QOStrong<QOTextContainer> keep(container);
    if (QOLayoutManager* old = container->layoutManager(); old && old != this) {
        const auto& list = old->_textContainers();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].get() == container) {
                // The removal changes the vector that `list` refers to, so the loop must end right
                // after it.
                old->removeTextContainerAtIndex(i);
                break;
            }
    }
    for (auto& c : fContainers)
        if (c.get() == container) return;
    index = std::min(index, fContainers.size());
    fContainers.insert(fContainers.begin() + static_cast<long>(index), keep);
    // Set after the removal from the old manager, which resets the container's back pointer to
    // null.
    container->setLayoutManager(this);
    invalidate();
}

void QOLayoutManager::removeTextContainerAtIndex(size_t index) {
    if (index >= fContainers.size()) return;
    // Keeps the container alive past the erase, so that its back pointer can still be cleared.
    QOStrong<QOTextContainer> keep = fContainers[index];
    fContainers.erase(fContainers.begin() + static_cast<long>(index));
    if (keep->layoutManager() == this) keep->setLayoutManager(nullptr);
    invalidate();
}

// Takes the first container that has a view, which need not be the first container. Null when no
// container has one.
QOTextView* QOLayoutManager::firstTextView() const {
    for (auto& c : fContainers)
        if (c->textView()) return c->textView();
    return nullptr;
}

// Setting the value it already has keeps the present layout; a real change costs a full relayout
// at the next query. setUsesFontLeading works the same way.
void QOLayoutManager::setTypesetterBehavior(QOTypesetterBehavior behavior) {
    if (behavior == fTypesetterBehavior) return;
    fTypesetterBehavior = behavior;
    invalidate();
}

void QOLayoutManager::setUsesFontLeading(bool flag) {
    if (flag == fUsesFontLeading) return;
    fUsesFontLeading = flag;
    invalidate();
}

double QOLayoutManager::defaultLineHeightForFont(const QOFont* font) const {
    return QOTextLineHeightForFont(font, fUsesFontLeading);
}

double QOLayoutManager::defaultBaselineOffsetForFont(const QOFont* font) const {
    return QOTextBaselineOffsetForFont(font);
}

// ---------------------------------------------------------------------------------------------
// Layout.

void QOLayoutManager::invalidate() {
    // When the layout is already stale, the views are not marked again, so a burst of edits
    // between two layouts costs one round of redraw requests.
    if (!fValid) return;
    fValid = false;
    for (auto& c : fContainers)
        if (QOTextView* v = c->textView()) v->setNeedsDisplay(true);
}

void QOLayoutManager::processEditingForTextStorage_edited_range_changeInLength_invalidatedRange(
    QOTextStorage*, unsigned long, QORange, long, QORange) {
    // The edited range is not used: an edit anywhere drops the layout of the whole text.
    invalidate();
}

void QOLayoutManager::textContainerChangedGeometry(QOTextContainer*) {
    invalidate();
}

void QOLayoutManager::invalidateLayoutForCharacterRange_actualCharacterRange(QORange range, QORange* actual) {
    // The whole layout goes, yet the range reported back is the one asked for, as given and not
    // clamped to the text.
    invalidate();
    if (actual) *actual = range;
}

void QOLayoutManager::invalidateGlyphsForCharacterRange_changeInLength_actualCharacterRange(QORange range,
                                                                                            long,
                                                                                            QORange* actual) {
    invalidate();
    if (actual) *actual = range;
}

void QOLayoutManager::ensureLayoutForTextContainer(QOTextContainer*) {
    // Layout is all or nothing, so this and the two methods below lay out the whole text whatever
    // part is asked for.
    layoutIfNeeded();
}

void QOLayoutManager::ensureLayoutForCharacterRange(QORange) {
    layoutIfNeeded();
}

void QOLayoutManager::ensureLayoutForGlyphRange(QORange) {
    layoutIfNeeded();
}

// The reference is to the live list: the next layout clears and refills it, so pointers to
// fragments must not be kept across an edit.
const std::vector<QOLayoutManager::Fragment>& QOLayoutManager::_fragments() {
    layoutIfNeeded();
    return fFragments;
}

namespace {

bool IsTruncating(QOLineBreakMode mode) {
    return mode == kQOLineBreakByTruncatingHead || mode == kQOLineBreakByTruncatingMiddle ||
           mode == kQOLineBreakByTruncatingTail;
}

// The font new text at the end would take: the text view's typing font, else the last
// character's, else the system font.
QOFont* ExtraLineFont(QOTextStorage* storage, QOTextContainer* container) {
    // Typing attributes without a font fall through to the storage's last character.
    if (QOTextView* view = container ? container->textView() : nullptr)
        if (auto* f = QOAsKind<QOFont>(view->typingAttributes()->objectForKey(QOFontAttributeName))) return f;
    if (storage && storage->length())
        if (auto* f = QOAsKind<QOFont>(storage->attribute_atIndex_effectiveRange(
                QOFontAttributeName, storage->length() - 1, nullptr)))
            return f;
    return QOFont::systemFontOfSize(0);
}

// Follows the same order as ExtraLineFont, except that a text view settles it: its typing
// attributes are used even when they name no paragraph style.
QOParagraphStyle* ExtraLineStyle(QOTextStorage* storage, QOTextContainer* container) {
    if (QOTextView* view = container ? container->textView() : nullptr)
        return ParagraphStyleOf(view->typingAttributes());
    if (storage && storage->length())
        return ParagraphStyleOf(storage->attributesAtIndex_effectiveRange(storage->length() - 1, nullptr));
    return QOParagraphStyle::defaultParagraphStyle();
}

} // namespace

// Rebuilds the fragments from nothing in two steps: the first stacks the lines from the top down,
// the second gives them their horizontal places, which can depend on the widest line and so must
// wait for all of them.
void QOLayoutManager::layoutIfNeeded() {
    if (fValid) return;
    // Set before the work, so a query that comes back in during the layout returns at once instead
    // of recursing. A missing storage or container also counts as a valid, empty result; attaching
    // one later invalidates it again.
    fValid = true;
    ++fLayoutPasses;
    fFragments.clear();
    fHasExtra = false;
    fExtraRect = fExtraUsedRect = QOZeroRect;
    fLaidOutEnd = 0;
    QOTextStorage* storage = fTextStorage;
    QOTextContainer* container = fContainers.empty() ? nullptr : fContainers.front().get();
    if (!storage || !container) return;

    const std::u16string_view text = storage->string()->view();
    const double padding = container->lineFragmentPadding();
    const double width = container->size().width;
    const double height = container->size().height;
    const bool unlimitedWidth = width >= kQOTextContainerUnlimited;
    const bool unlimitedHeight = height >= kQOTextContainerUnlimited;
    // The padding comes off both sides: width 200 with padding 5 wraps at 190. Zero is what the
    // layout gets for an unlimited width, so a container narrower than its padding is held at 1
    // instead of falling to zero.
    const double wrapWidth = unlimitedWidth ? 0 : std::max(1.0, width - 2 * padding);
    const size_t maxLines = container->maximumNumberOfLines();
    const bool leading = fUsesFontLeading;

    // Scratch lists of this thread: layout runs many times a second while typing.
    thread_local std::vector<Paragraph> paragraphs;
    SplitParagraphs(text, paragraphs);
    thread_local std::vector<QOTextRun> runs;
    thread_local std::vector<QOStrong<QOTextStyle>> keep;
    fFragments.reserve(paragraphs.size());
    double y = 0;
    size_t lines = 0;
    bool stopped = false;
    for (size_t pi = 0; pi < paragraphs.size() && !stopped; ++pi) {
        const Paragraph& p = paragraphs[pi];
        const bool last = pi + 1 == paragraphs.size();
        // Handles an empty last paragraph, which has no characters to make a fragment from but
        // still needs a place for the insertion point.
        if (last && p.start == p.end) {
            // After a paragraph separator, or in an empty text: the extra line fragment.
            if (maxLines && lines >= maxLines) break;
            QOFont* font = ExtraLineFont(storage, container);
            const double h = QOTextLineHeightForFont(font, leading);
            // The extra line is left out when it does not fit below other lines, but an empty text
            // gets it however low the container is.
            if (!unlimitedHeight && y + h > height && !fFragments.empty()) break;
            const QOTextParagraph settings = ParagraphSettings(ExtraLineStyle(storage, container));
            // A negative direction means that the paragraph takes its natural one; after that,
            // nonzero stands for right to left, which turns natural alignment into right.
            const int dir = settings.direction < 0 ? settings.naturalDirection : settings.direction;
            const QOTextAlignment align = settings.alignment == kQOTextAlignmentNatural
                                              ? (dir ? kQOTextAlignmentRight : kQOTextAlignmentLeft)
                                              : settings.alignment;
            // With an unlimited width there is no edge to align to, so this width leaves x at 0
            // for right and centre too. Otherwise, with width 200 and padding 5, right alignment
            // gives x = 190 and centre 95; _insertionPointRectForCharacterIndex adds the padding,
            // so the carets stand at 195 and 100.
            const double lineWidth = unlimitedWidth ? 2 * padding : width;
            double x = 0;
            if (align == kQOTextAlignmentRight) x = std::max(0.0, lineWidth - 2 * padding);
            if (align == kQOTextAlignmentCenter) x = std::max(0.0, (lineWidth - 2 * padding) / 2);
            fHasExtra = true;
            fExtraRect = {{0, y}, {unlimitedWidth ? 2 * padding : width, h}};
            // The used rectangle holds just the padding of both sides, as the line has no text.
            fExtraUsedRect = {{x, y}, {2 * padding, h}};
            break;
        }
        // The attributes at the paragraph's first character decide the paragraph settings for all
        // of its lines.
        QODictionary* attrs =
            storage->attributesAtIndex_effectiveRange(p.start < text.size() ? p.start : 0, nullptr);
        QOTextParagraph settings = ParagraphSettings(ParagraphStyleOf(attrs));
        keep.clear();
        RunsFor(storage, p.start, p.end, runs, keep);
        QOTextLayoutOptions o;
        o.width = wrapWidth;
        o.usesFontLeading = leading;
        if (maxLines) {
            // Each paragraph gets what is left of the container's line budget. When the budget ran
            // out exactly at the end of the previous paragraph, 0 is passed here, and the line
            // loop below stops before placing anything.
            o.maximumLines = maxLines - lines;
            // The container's truncation applies only if the paragraph does not already truncate
            // by its own line break mode.
            o.truncatesLastLine =
                IsTruncating(container->lineBreakMode()) && !IsTruncating(settings.lineBreakMode);
            o.lastLineTruncation = container->lineBreakMode();
        }
        QOStrong<QOTextLayout> layout =
            QOTextLayout::Make(text.substr(p.start, p.end - p.start), runs, settings, o);
        const auto& ls = layout->lines();
        for (size_t i = 0; i < ls.size(); ++i) {
            const QOTextLayout::Line& line = ls[i];
            const double h = line.height();
            // Stops at the line limit or at the first line that would cross the bottom. The small
            // tolerance keeps rounding from losing a line that fits exactly, and a first line is
            // placed even when it is taller than the container. With height 30 and lines of 14,
            // two lines are placed (28) and the third (42) stops the layout.
            if ((maxLines && lines >= maxLines) ||
                (!unlimitedHeight && y + h > height + 1e-6 && !fFragments.empty())) {
                stopped = true;
                break;
            }
            Fragment f;
            const size_t start = p.start + line.start;
            // The last line of the paragraph's layout also takes the separator and whatever a line
            // limit left out, so fragment ranges follow each other without gaps, which
            // fragmentForGlyph relies on. For "ab\ncd" the ranges are {0, 3} and {3, 2}.
            const size_t end = i + 1 == ls.size() ? p.next : p.start + line.end;
            f.range = {start, end - start};
            f.layout = layout;
            f.line = i;
            f.paragraphStart = p.start;
            f.rect = {{0, y}, {unlimitedWidth ? line.width + 2 * padding : width, h}};
            fFragments.push_back(std::move(f));
            // Characters from here on have no fragment; the container queries report them as not
            // laid out.
            fLaidOutEnd = end;
            y += h;
            ++lines;
        }
    }
    if (fFragments.empty() && !fHasExtra) fLaidOutEnd = 0;
    // This list belongs to the thread, so without the clearing it would hold the last paragraph's
    // styles after the layout ends.
    keep.clear();

    // Alignment: within the wrapping width, or, in a view that grows sideways, within the widest
    // line (the view becomes as wide as that).
    double alignWidth = wrapWidth;
    QOTextView* view = container->textView();
    if (unlimitedWidth || (view && view->isHorizontallyResizable() && !container->widthTracksTextView())) {
        double widest = 0;
        for (const Fragment& f : fFragments)
            widest = std::max(widest, f.layout->lines()[f.line].width);
        alignWidth = unlimitedWidth ? widest : std::min(wrapWidth, widest);
    }
    for (Fragment& f : fFragments) {
        const QOTextLayout::Line& line = f.layout->lines()[f.line];
        f.contentX = padding + f.layout->offsetForLine(f.line, alignWidth);
        f.usedRect = {{f.contentX - padding, f.rect.origin.y},
                      {line.width + 2 * padding, f.rect.size.height}};
    }
    // The extra line was placed against the full container width, before the widest line was
    // known. In the example of 190 and 100, a right aligned one moves from 190 back to 100.
    if (fHasExtra && alignWidth < wrapWidth && fExtraUsedRect.origin.x > 0)
        fExtraUsedRect.origin.x = std::min(fExtraUsedRect.origin.x, alignWidth);
}

// Shows the source's last line here without laying anything out, by sharing the layout object of
// its paragraph. This works only if this storage holds exactly the characters of that line and
// both containers would shape it alike. On false this manager's own layout is as it was.
// Attributes are not compared: the line keeps the fonts it was laid out with.
bool QOLayoutManager::showLastLineFragmentOfLayoutManager(QOLayoutManager* source) {
    if (!source || source == this || !fTextStorage || fContainers.empty() || !source->fTextStorage ||
        source->fContainers.empty())
        return false;
    source->layoutIfNeeded();
    // With an extra line fragment, the source's last line is the empty one, which has no layout to
    // share.
    if (source->fFragments.empty() || source->fHasExtra) return false;
    const Fragment& from = source->fFragments.back();
    const QOTextLayout& layout = *from.layout;
    const std::u16string_view theirs = source->fTextStorage->string()->view();
    const std::u16string_view mine = fTextStorage->string()->view();
    // For a source text "one two three" broken after "two ", the last range is {8, 5}, so start is
    // 8 and this storage must hold "three". A text that ends in a separator is refused, since the
    // paragraph's layout is then shorter than the text.
    const size_t start = from.range.location;
    // The engine line must hold the rest of its paragraph, and the paragraph the rest of the text.
    if (from.line + 1 != layout.lines().size() || layout.lines()[from.line].end != layout.length() ||
        from.paragraphStart + layout.length() != theirs.size() || QOMaxRange(from.range) != theirs.size() ||
        mine.empty() || theirs.substr(start) != mine)
        return false;
    QOTextContainer* container = fContainers.front().get();
    QOTextContainer* theirContainer = source->fContainers.front().get();
    const double width = container->size().width;
    const double padding = container->lineFragmentPadding();
    QOTextView* view = container->textView();
    // These are the inputs that decide line breaks and alignment, so they must match. A view that
    // grows sideways is refused because its alignment depends on the widest line of its own text.
    if (width >= kQOTextContainerUnlimited || width != theirContainer->size().width ||
        padding != theirContainer->lineFragmentPadding() || fUsesFontLeading != source->fUsesFontLeading ||
        (view && view->isHorizontallyResizable() && !container->widthTracksTextView()))
        return false;

    const QOTextLayout::Line& line = layout.lines()[from.line];
    // Marks the borrowed line as the current layout, so that queries do not replace it. The next
    // invalidate drops it, and the following query lays out this storage in the normal way.
    fValid = true;
    fFragments.clear();
    fHasExtra = false;
    fExtraRect = fExtraUsedRect = QOZeroRect;
    Fragment f;
    f.range = {0, mine.size()};
    f.layout = from.layout;
    f.line = from.line;
    // In the "three" example this is 0 - 8. Index 2 then gives the layout offset 2 - (0 - 8) = 10,
    // the "r" of the source paragraph, so the other methods need no special case for a borrowed
    // line.
    f.paragraphStart = from.paragraphStart - start; // before this storage's start: see Fragment
    f.rect = {{0, 0}, {width, line.height()}};
    // The source's fragment may stand at any height, so the rectangles are built anew with the
    // line at the top of this container.
    f.contentX = padding + layout.offsetForLine(f.line, std::max(1.0, width - 2 * padding));
    f.usedRect = {{f.contentX - padding, 0}, {line.width + 2 * padding, line.height()}};
    fFragments.push_back(std::move(f));
    fLaidOutEnd = mine.size();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Glyphs.

size_t QOLayoutManager::numberOfGlyphs() const {
    // One glyph index for each UTF-16 unit of the storage, whether or not the unit shows a glyph
    // of its own or was laid out.
    return fTextStorage ? fTextStorage->length() : 0;
}

namespace {
// Cuts a range to n units without adding location and length, so a huge length cannot overflow.
// With n = 10, {8, 5} becomes {8, 2} and {12, 3} becomes {10, 0}.
QORange ClampRange(QORange r, size_t n) {
    const size_t loc = std::min<size_t>(r.location, n);
    return {loc, std::min<size_t>(r.length, n - loc)};
}
} // namespace

// As both kinds of index are the same, converting a range in either direction is just clamping it
// to the text.
QORange QOLayoutManager::glyphRangeForCharacterRange_actualCharacterRange(QORange range, QORange* actual) {
    const QORange r = ClampRange(range, numberOfGlyphs());
    if (actual) *actual = r;
    return r;
}

QORange QOLayoutManager::characterRangeForGlyphRange_actualGlyphRange(QORange range, QORange* actual) {
    const QORange r = ClampRange(range, numberOfGlyphs());
    if (actual) *actual = r;
    return r;
}

QORange QOLayoutManager::glyphRangeForTextContainer(QOTextContainer* container) {
    layoutIfNeeded();
    // A container other than the first gets an empty range at the end of the laid out text, since
    // no text flows into it.
    if (fContainers.empty() || container != fContainers.front().get()) return {fLaidOutEnd, 0};
    return {0, fLaidOutEnd};
}

QOTextContainer* QOLayoutManager::textContainerForGlyphAtIndex_effectiveRange(size_t index, QORange* range) {
    layoutIfNeeded();
    // Also covers characters that exist but were cut off by the container's height or line limit.
    if (fContainers.empty() || index >= fLaidOutEnd) {
        if (range) *range = {0, 0};
        return nullptr;
    }
    if (range) *range = {0, fLaidOutEnd};
    return fContainers.front().get();
}

// Binary search for the first fragment that ends after the index; it works because the ranges are
// in order and without gaps. With {0, 3} and {3, 2}, index 3 finds the second and 5 finds none.
// Null means not laid out, and the pointer is good only until the next layout.
const QOLayoutManager::Fragment* QOLayoutManager::fragmentForGlyph(size_t index) {
    layoutIfNeeded();
    auto it = std::upper_bound(fFragments.begin(), fFragments.end(), index,
                               [](size_t i, const Fragment& f) { return i < QOMaxRange(f.range); });
    return it == fFragments.end() ? nullptr : &*it;
}

// The index must lie in the range of this fragment, because the offset is taken from its
// paragraphStart unchecked.
double QOLayoutManager::glyphX(const Fragment& f, size_t index, double* advance) {
    // In "ab\n" the layout covers two units, so index 2, the separator, has no position there and
    // gets the line's end with a zero advance.
    const size_t u = index - f.paragraphStart;
    if (u >= f.layout->length()) {
        // The paragraph separator stands at the line's end.
        if (advance) *advance = 0;
        return f.contentX + f.layout->lines()[f.line].width;
    }
    return f.contentX + f.layout->positionOfIndex(u, advance);
}

QORect QOLayoutManager::lineFragmentRectForGlyphAtIndex_effectiveRange(size_t index, QORange* range) {
    const Fragment* f = fragmentForGlyph(index);
    if (!f) {
        // An index without a fragment gives an empty range at the end of the text, together with
        // the zero rectangle. The used rectangle query answers the same way.
        if (range) *range = {numberOfGlyphs(), 0};
        return QOZeroRect;
    }
    if (range) *range = f->range;
    return f->rect;
}

QORect QOLayoutManager::lineFragmentUsedRectForGlyphAtIndex_effectiveRange(size_t index, QORange* range) {
    const Fragment* f = fragmentForGlyph(index);
    if (!f) {
        if (range) *range = {numberOfGlyphs(), 0};
        return QOZeroRect;
    }
    if (range) *range = f->range;
    return f->usedRect;
}

QORect QOLayoutManager::extraLineFragmentRect() {
    layoutIfNeeded();
    return fHasExtra ? fExtraRect : QOZeroRect;
}

QORect QOLayoutManager::extraLineFragmentUsedRect() {
    layoutIfNeeded();
    return fHasExtra ? fExtraUsedRect : QOZeroRect;
}

QOTextContainer* QOLayoutManager::extraLineFragmentTextContainer() {
    layoutIfNeeded();
    return fHasExtra && !fContainers.empty() ? fContainers.front().get() : nullptr;
}

QORect QOLayoutManager::usedRectForTextContainer(QOTextContainer* container) {
    layoutIfNeeded();
    if (fContainers.empty() || container != fContainers.front().get()) return QOZeroRect;
    QORect used = QOZeroRect;
    bool any = false;
    // Zero-width rectangles count too: an empty line still has its height.
    auto add = [&](QORect r) {
        // The first rectangle replaces the zero one instead of joining it; otherwise centred text
        // that begins at x = 40 would give a used area stretched to 0.
        if (!any) {
            used = r;
        } else {
            const double x0 = std::min(used.origin.x, r.origin.x), y0 = std::min(used.origin.y, r.origin.y);
            const double x1 = std::max(QORectGetMaxX(used), QORectGetMaxX(r));
            const double y1 = std::max(QORectGetMaxY(used), QORectGetMaxY(r));
            used = {{x0, y0}, {x1 - x0, y1 - y0}};
        }
        any = true;
    };
    for (const Fragment& f : fFragments)
        add(f.usedRect);
    if (fHasExtra) add(fExtraUsedRect);
    return used;
}

// Visits the fragments that the range touches, in order. An empty range visits one, the fragment
// that holds its location, or none if the location is at or past the laid out end.
void QOLayoutManager::enumerateLineFragmentsForGlyphRange_usingBlock(
    QORange range, const std::function<void(QORect, QORect, QOTextContainer*, QORange, bool*)>& block) {
    layoutIfNeeded();
    if (!block || fContainers.empty()) return;
    bool stop = false;
    for (const Fragment& f : fFragments) {
        if (QOMaxRange(f.range) <= range.location) continue;
        if (f.range.location >= QOMaxRange(range) && range.length) break;
        // The fragment list is being walked here, so the block must not cause a new layout.
        block(f.rect, f.usedRect, fContainers.front().get(), f.range, &stop);
        if (stop || !range.length) break;
    }
}

// Works through the shared rectangle buffer, so it overwrites an array that rectArrayForGlyphRange
// returned earlier.
QORect QOLayoutManager::boundingRectForGlyphRange_inTextContainer(QORange range, QOTextContainer* container) {
    QOUInteger count = 0;
    const QORect* rects = rectArrayForGlyphRange_withinSelectedGlyphRange_inTextContainer_rectCount(
        range, {static_cast<QOUInteger>(kQONotFound), 0}, container, &count);
    QORect r = QOZeroRect;
    // The first rectangle starts the union, so that the zero rectangle does not pull the origin
    // into it.
    for (QOUInteger i = 0; i < count; ++i)
        r = i ? QOUnionRect(r, rects[i]) : rects[i];
    return r;
}

// Looks at the vertical extent only and returns whole lines. Touching an edge is not enough: with
// lines of height 14, a rectangle from y = 14 to 28 finds just the second line.
QORange QOLayoutManager::glyphRangeForBoundingRect_inTextContainer(QORect rect, QOTextContainer*) {
    layoutIfNeeded();
    size_t lo = SIZE_MAX, hi = 0;
    for (const Fragment& f : fFragments) {
        if (f.rect.origin.y + f.rect.size.height <= rect.origin.y) continue;
        if (f.rect.origin.y >= rect.origin.y + rect.size.height) break;
        lo = std::min<size_t>(lo, f.range.location);
        hi = std::max<size_t>(hi, QOMaxRange(f.range));
    }
    return lo == SIZE_MAX ? QORange{0, 0} : QORange{lo, hi - lo};
}

// Finds the line by y, then the glyph by x. A point above the text uses the first line, one below
// it the last, and one left of the line counts as x = 0.
size_t QOLayoutManager::glyphIndexForPoint_inTextContainer_fractionOfDistanceThroughGlyph(QOPoint point,
                                                                                          QOTextContainer*,
                                                                                          double* fraction) {
    layoutIfNeeded();
    if (fraction) *fraction = 0;
    if (fFragments.empty()) return 0;
    const Fragment* f = &fFragments.front();
    for (const Fragment& each : fFragments) {
        // Set before the test, so that a point below all the lines leaves the last fragment
        // chosen.
        f = &each;
        if (point.y < each.rect.origin.y + each.rect.size.height) break;
    }
    const QOTextLayout::Line& line = f->layout->lines()[f->line];
    const double x = point.x - f->contentX;
    if (x >= line.width) {
        // Past the line's end: its last glyph, all the way through.
        if (fraction) *fraction = 1;
        // An empty line has no last glyph, so its start is taken; the clamp then keeps the result
        // inside the text, or at 0 when there is none.
        size_t last = f->paragraphStart + (line.end > line.start ? line.end - 1 : line.start);
        return std::min(last, numberOfGlyphs() ? numberOfGlyphs() - 1 : 0);
    }
    return f->paragraphStart + f->layout->indexForPoint(f->line, std::max(0.0, x), fraction);
}

size_t QOLayoutManager::glyphIndexForPoint_inTextContainer(QOPoint point, QOTextContainer* container) {
    return glyphIndexForPoint_inTextContainer_fractionOfDistanceThroughGlyph(point, container, nullptr);
}

// Gives the place for the insertion point, not the glyph under the point: the result is rounded to
// the nearer side of a character and stays within the line that was hit. The early returns report
// a fraction of 0.
size_t QOLayoutManager::characterIndexForPoint_inTextContainer_fractionOfDistanceBetweenInsertionPoints(
    QOPoint point, QOTextContainer*, double* fraction) {
    layoutIfNeeded();
    if (fraction) *fraction = 0;
    const size_t n = numberOfGlyphs();
    if (fFragments.empty()) return n ? 0 : 0;
    // The extra line comes after all the characters, so a point at its height or below means the
    // end of the text.
    if (fHasExtra && point.y >= fExtraRect.origin.y) return n;
    const Fragment* f = &fFragments.front();
    for (const Fragment& each : fFragments) {
        f = &each;
        if (point.y < each.rect.origin.y + each.rect.size.height) break;
    }
    const QOTextLayout::Line& line = f->layout->lines()[f->line];
    const std::u16string_view text = fTextStorage->string()->view();
    const double x = point.x - f->contentX;
    const size_t lineStart = f->range.location;
    // The end of the line's characters: before its paragraph separator, or where it wraps.
    size_t lineEnd = QOMaxRange(f->range);
    // Without this, a point past the end of the line would put the insertion point behind the
    // separator, which is the start of the next line.
    while (lineEnd > lineStart && IsParagraphSeparator(text[lineEnd - 1]))
        --lineEnd;
    // At the edges the reading direction decides: the right end of a right to left line is where
    // its text starts.
    if (x <= 0 && !line.rightToLeft) return lineStart;
    if (x >= line.width) return line.rightToLeft ? lineStart : lineEnd;
    double through = 0;
    size_t g = f->paragraphStart + f->layout->indexForPoint(f->line, x, &through);
    g = std::clamp(g, lineStart, std::max(lineStart, lineEnd));
    if (g >= n) return n;
    // The insertion point must not split a composed character. For a cluster {4, 2}, a point 0.4
    // of the way through gives 4, and 0.6 gives 6.
    const QOTextRange cluster = QOTextComposedCharacterRangeAt(text, g);
    size_t index = cluster.location;
    if (through >= 0.5) index = cluster.location + cluster.length;
    if (fraction) *fraction = through;
    // Clamped again, because rounding up on the last cluster could pass the end of the line.
    return std::clamp(index, lineStart, std::max(lineStart, lineEnd));
}

// The two coordinates have different origins: x is measured in the container, y from the top of
// the line's fragment down to the baseline.
QOPoint QOLayoutManager::locationForGlyphAtIndex(size_t index) {
    const Fragment* f = fragmentForGlyph(index);
    if (!f) return {0, 0};
    return {glyphX(*f, index, nullptr), f->layout->lines()[f->line].ascent};
}

QOSize QOLayoutManager::attachmentSizeForGlyphAtIndex(size_t index) {
    if (!fTextStorage || index >= fTextStorage->length()) return {-1, -1};
    auto* a = QOAsKind<QOTextAttachment>(
        fTextStorage->attribute_atIndex_effectiveRange(QOAttachmentAttributeName, index, nullptr));
    // Both are needed, the attribute and the attachment character itself; an attribute spread over
    // ordinary text does not count. The size {-1, -1} means no attachment.
    if (!a || fTextStorage->string()->characterAtIndex(index) != QOAttachmentCharacter) return {-1, -1};
    return a->attachmentSize();
}

// Combines flags from two sources: the character itself, and the layout where the index has a
// fragment. A character that was not laid out still gets its control and elastic flags.
QOGlyphProperty QOLayoutManager::propertyForGlyphAtIndex(size_t index) {
    if (!fTextStorage || index >= fTextStorage->length()) return QOGlyphPropertyNull;
    const char16_t c = fTextStorage->string()->characterAtIndex(index);
    QOGlyphProperty p = 0;
    if (const Fragment* f = fragmentForGlyph(index)) {
        const QOTextLayout::Line& line = f->layout->lines()[f->line];
        const size_t u = index - f->paragraphStart;
        // The first hidden character is left out on purpose of the comparison: with hidden offsets
        // 4 to 9 (end excluded), 5 to 8 are marked null and 4 is not.
        if (line.hiddenEnd > line.hiddenStart && u > line.hiddenStart && u < line.hiddenEnd)
            p |= QOGlyphPropertyNull;
        // A unit inside a cluster but not at its start, such as the second half of a surrogate
        // pair, has no base glyph of its own.
        if (u < f->layout->length() && !f->layout->isClusterStart(u)) p |= QOGlyphPropertyNonBaseCharacter;
    }
    if (IsParagraphSeparator(c) || c == u'\t' || c == 0x2028) p |= QOGlyphPropertyControlCharacter;
    // A tab is both a control character and elastic, so it carries both flags.
    if (c == u'\t' || QOTextCharDirection(c) == QOCharDirection::kWhiteSpaceNeutral)
        p |= QOGlyphPropertyElastic;
    return p;
}

// Finds the hidden part of the line that holds the index, which need not be hidden itself. The
// layout's offsets are turned back into storage indexes, and a line that hides nothing gives
// kQONotFound.
QORange QOLayoutManager::truncatedGlyphRangeInLineFragmentForGlyphAtIndex(size_t index) {
    const Fragment* f = fragmentForGlyph(index);
    if (!f) return {static_cast<QOUInteger>(kQONotFound), 0};
    const QOTextLayout::Line& line = f->layout->lines()[f->line];
    if (line.hiddenEnd <= line.hiddenStart) return {static_cast<QOUInteger>(kQONotFound), 0};
    return {f->paragraphStart + line.hiddenStart, line.hiddenEnd - line.hiddenStart};
}

// ---------------------------------------------------------------------------------------------
// Rectangles.

const QORect* QOLayoutManager::rectArrayForGlyphRange_withinSelectedGlyphRange_inTextContainer_rectCount(
    QORange glyphRange, QORange selectedGlyphRange, QOTextContainer* container, QOUInteger* rectCount) {
    // Glyph and character ranges are the same, so the character version does the work.
    return rectArrayForCharacterRange_withinSelectedCharacterRange_inTextContainer_rectCount(
        glyphRange, selectedGlyphRange, container, rectCount);
}

const QORect*
QOLayoutManager::rectArrayForCharacterRange_withinSelectedCharacterRange_inTextContainer_rectCount(
    QORange characterRange, QORange, QOTextContainer* container, QOUInteger* rectCount) {
    // Returns rectangles as high as their lines, in container coordinates. They live in
    // fRectBuffer, so the pointer is good only until the next call that fills the buffer. The
    // selected range does not affect the result, and a null container stands for the first one.
    layoutIfNeeded();
    fRectBuffer.clear();
    if (rectCount) *rectCount = 0;
    if (fContainers.empty() || (container && container != fContainers.front().get()))
        return fRectBuffer.data();
    const QORange r = ClampRange(characterRange, numberOfGlyphs());
    // An empty range gives one rectangle of zero width at the insertion point, and the fragment
    // loop is then skipped.
    if (!r.length) {
        fRectBuffer.push_back(_insertionPointRectForCharacterIndex(r.location));
        fRectBuffer.back().size.width = 0;
    }
    const size_t s = r.location, e = QOMaxRange(r);
    for (const Fragment& f : fFragments) {
        if (!r.length) break;
        const size_t fs = f.range.location, fe = QOMaxRange(f.range);
        if (fe <= s) continue;
        if (fs >= e) break;
        const QOTextLayout::Line& line = f.layout->lines()[f.line];
        // Offsets in the paragraph's layout; ue can pass the layout's length by the separator. For
        // "ab\ncd" and the range {1, 3}, the first line gives 1 to 3, cut to 2 (the "b") with a
        // tail to the edge, and the second gives 0 to 1 (the "c").
        const size_t us = std::max(s, fs) - f.paragraphStart;
        const size_t ue = std::min(e, fe) - f.paragraphStart;
        // Tells the rectangles of this line from those of earlier lines, so that a tail is never
        // joined to a rectangle above it. A line of mixed direction can add several.
        const size_t before = fRectBuffer.size();
        for (const QOTextLayout::Segment& seg :
             f.layout->segmentsForRange(us, std::min(ue, f.layout->length())))
            fRectBuffer.push_back({{f.contentX + seg.x, f.rect.origin.y}, {seg.width, f.rect.size.height}});
        // A range running on past the line reaches the fragment's trailing end.
        if (e > fe || (e == fe && ue > std::min(ue, f.layout->length()))) {
            const double padding =
                container ? container->lineFragmentPadding() : fContainers.front()->lineFragmentPadding();
            // The tail runs from the end of the text to the padding on that side. In a container
            // 200 wide with padding 5, a left to right line from 5 to 65 gets a tail from 65 to
            // 195; a right to left line gets the space left of its text.
            const double lineEnd = f.contentX + (line.rightToLeft ? 0 : line.width);
            QORect tail =
                line.rightToLeft
                    ? QORect{{padding, f.rect.origin.y},
                             {std::max(0.0, f.contentX - padding), f.rect.size.height}}
                    : QORect{{lineEnd, f.rect.origin.y},
                             {std::max(0.0, f.rect.size.width - padding - lineEnd), f.rect.size.height}};
            if (tail.size.width > 0) {
                // A tail that touches the last segment extends it, so that the two come out as one
                // rectangle.
                if (fRectBuffer.size() > before && !line.rightToLeft &&
                    std::fabs(QORectGetMaxX(fRectBuffer.back()) - tail.origin.x) < 0.01)
                    fRectBuffer.back().size.width += tail.size.width;
                else
                    fRectBuffer.push_back(tail);
            }
        }
    }
    if (rectCount) *rectCount = fRectBuffer.size();
    return fRectBuffer.data();
}

// Gives the caret as a rectangle 1 wide and as high as its line. Indexes past the end count as the
// end, which is on the extra line if there is one.
QORect QOLayoutManager::_insertionPointRectForCharacterIndex(size_t index) {
    layoutIfNeeded();
    const size_t n = numberOfGlyphs();
    index = std::min(index, n);
    if (fHasExtra && index == n) {
        const double x =
            fExtraUsedRect.origin.x + (fContainers.empty() ? 0 : fContainers.front()->lineFragmentPadding());
        return {{x, fExtraRect.origin.y}, {1, fExtraRect.size.height}};
    }
    if (fFragments.empty()) return {{0, 0}, {1, 0}};
    // The end of the text belongs to no fragment, so the last one is taken. The same goes for text
    // that was not laid out: its caret stands at the end of the last visible paragraph layout,
    // through the clamp of u below.
    const Fragment* f = index == n ? &fFragments.back() : fragmentForGlyph(index);
    if (!f) f = &fFragments.back();
    const size_t u = index - f->paragraphStart;
    const double x = f->contentX + f->layout->caretOffset(std::min(u, f->layout->length()));
    return {{x, f->rect.origin.y}, {1, f->rect.size.height}};
}

// ---------------------------------------------------------------------------------------------
// Drawing.

void QOLayoutManager::drawBackgroundForGlyphRange_atPoint(QORange, QOPoint) {
    // No run draws a background of its own (no background colour attribute is built).
}

// Draws in groups, one for each paragraph layout: first the glyph runs of its lines, then their
// attachments. A line partly in the range is still drawn as a whole, but under a clip that shows
// just the wanted part.
void QOLayoutManager::drawGlyphsForGlyphRange_atPoint(QORange range, QOPoint origin) {
    layoutIfNeeded();
    QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
    if (!ctx || !ctx->GXContext() || fFragments.empty()) return;
    const bool flipped = ctx->isFlipped();
    const QORange r = ClampRange(range, numberOfGlyphs());
    const size_t s = r.location, e = QOMaxRange(r);
    size_t i = 0;
    while (i < fFragments.size()) {
        const Fragment& f = fFragments[i];
        if (QOMaxRange(f.range) <= s) {
            ++i;
            continue;
        }
        if (f.range.location >= e) break;
        // Fragments of one engine layout, wholly in range, draw as one.
        std::vector<QOTextLayout::Placement> placements;
        std::vector<QORect> clips;
        const QOTextLayout* layout = f.layout.get();
        const size_t paragraphStart = f.paragraphStart;
        size_t j = i;
        // Lines of one paragraph stand next to each other in the list, so the group ends at the
        // first fragment with a different layout.
        for (; j < fFragments.size() && fFragments[j].layout.get() == layout; ++j) {
            const Fragment& g = fFragments[j];
            if (g.range.location >= e) break;
            placements.push_back({g.line, g.contentX, g.rect.origin.y});
            const bool partial = g.range.location < s || QOMaxRange(g.range) > e;
            if (partial) {
                const size_t us = std::max(s, size_t(g.range.location)) - paragraphStart;
                const size_t ue = std::min(e, size_t(QOMaxRange(g.range))) - paragraphStart;
                for (const auto& seg : layout->segmentsForRange(us, std::min(ue, layout->length())))
                    clips.push_back({{g.contentX + seg.x, g.rect.origin.y}, {seg.width, g.rect.size.height}});
            }
        }
        // The clip list alone does not tell: a partial line adds no rectangle when only its
        // separator is in the range.
        const bool anyPartial =
            !clips.empty() ||
            std::any_of(fFragments.begin() + long(i), fFragments.begin() + long(j),
                        [&](const Fragment& g) { return g.range.location < s || QOMaxRange(g.range) > e; });
        GXContextRef gx = ctx->GXContext();
        if (anyPartial) {
            // Only the range's glyphs: clip to them (whole lines of the range need no clip).
            std::vector<QORect> user;
            // The clip holds for the whole group, so the lines that lie fully in the range must be
            // part of it or they would vanish.
            for (size_t k = i; k < j; ++k) {
                const Fragment& g = fFragments[k];
                if (g.range.location >= s && QOMaxRange(g.range) <= e) user.push_back(g.rect);
            }
            user.insert(user.end(), clips.begin(), clips.end());
            // Moves the rectangles from container coordinates, where y grows downward, to the
            // context's. In an unflipped context with origin.y 100, a line at y 14 with height 14
            // covers 72 to 86.
            for (QORect& u : user)
                u = {{origin.x + u.origin.x,
                      flipped ? origin.y + u.origin.y : origin.y - u.origin.y - u.size.height},
                     u.size};
            GXContextSaveGState(gx);
            GXContextClipToRects(gx, user.data(), user.size());
        }
        const GXAffineTransform textMatrix = QOTextLayout::placementMatrix(origin);
        layout->enumerateGlyphRuns(placements, [&](const QOTextLayout::GlyphRun& run) {
            // Attachments are skipped here and drawn after the glyphs by DrawAttachments.
            if (run.glyphs.empty() || run.style->isAttachment()) return;
            // Colour and shadow are read from the storage while drawing, at the run's first
            // character, whereas the font comes from the layout's style.
            QODictionary* attributes =
                fTextStorage ? fTextStorage->attributesAtIndex_effectiveRange(
                                   std::min(paragraphStart + run.start, fTextStorage->length() - 1), nullptr)
                             : nullptr;
            // showCGGlyphs has no parameter for the engine's run, so it travels through this
            // member. It is reset after the call, so that glyphs shown from elsewhere are not tied
            // to an old run.
            fDrawingRun = run.engineRun;
            showCGGlyphs_positions_count_font_textMatrix_attributes_inContext(
                run.glyphs.data(), run.positions.data(), run.glyphs.size(), run.style->font(), textMatrix,
                attributes, ctx);
            fDrawingRun = nullptr;
        });
        for (const QOTextLayout::Placement& p : placements) {
            // Shifts the layout's origin so that the line lands at its placed top. A paragraph
            // that starts at y 28 has dy 28 for all its lines; a borrowed line whose own top is
            // 14, placed at 0, has dy -14.
            const double dy = p.top - layout->lines()[p.line].top;
            const QOPoint layoutOrigin{origin.x, flipped ? origin.y + dy : origin.y - dy};
            DrawAttachments(fTextStorage, *layout, paragraphStart, p.line, layoutOrigin, p.x,
                            firstTextView());
        }
        // Ends the group's clip, which would otherwise also cut the paragraphs that follow.
        if (anyPartial) GXContextRestoreGState(gx);
        // The first fragment of the group always passed the range test, so j is past i and the
        // loop moves on.
        i = j;
    }
}

void QOLayoutManager::showCGGlyphs_positions_count_font_textMatrix_attributes_inContext(
    const QOGlyph* glyphs, const QOPoint* positions, size_t count, QOFont* font,
    const GXAffineTransform& textMatrix, QODictionary* attributes, QOGraphicsContext* context) {
    // Drawing goes to the current context, so a request for a different one draws nothing; a null
    // context means the current one.
    if (!count || (context && context != QOGraphicsContext::currentContext())) return;
    // An attribute that is missing or of another class becomes null, and the drawing call gets it
    // as such.
    const QOColor* color =
        attributes ? QOAsKind<QOColor>(attributes->objectForKey(QOForegroundColorAttributeName)) : nullptr;
    const QOShadow* shadow =
        attributes ? QOAsKind<QOShadow>(attributes->objectForKey(QOShadowAttributeName)) : nullptr;
    QOTextLayout::drawGlyphs(glyphs, positions, count, font, textMatrix, color, shadow, fDrawingRun);
}

// Fills whichever arrays are not null, with entry 0 standing for the start of the clamped range,
// and returns the count. For 10 characters and the range {8, 5}, two entries are written and 2 is
// returned.
size_t QOLayoutManager::getGlyphsInRange_glyphs_properties_characterIndexes_bidiLevels(
    QORange range, QOGlyph* glyphs, QOGlyphProperty* properties, size_t* characterIndexes,
    unsigned char* bidiLevels) {
    layoutIfNeeded();
    const QORange r = ClampRange(range, numberOfGlyphs());
    const size_t s = r.location, e = QOMaxRange(r);
    for (size_t g = s; g < e; ++g) {
        if (properties) properties[g - s] = propertyForGlyphAtIndex(g);
        if (characterIndexes) characterIndexes[g - s] = g;
    }
    if (glyphs || bidiLevels) {
        // Filled first, because the loop below reaches only characters that have a fragment; the
        // rest keep the null glyph and level 0.
        if (glyphs) std::fill(glyphs, glyphs + (e - s), kQOTextNullGlyph);
        if (bidiLevels) std::fill(bidiLevels, bidiLevels + (e - s), static_cast<unsigned char>(0));
        // The glyphs and levels come from each fragment's engine layout.
        for (const Fragment& f : fFragments) {
            // The part of the range on this line. Its results go to the matching place in the
            // caller's arrays, offset by fs - s.
            const size_t fs = std::max(s, size_t(f.range.location)),
                         fe = std::min(e, size_t(QOMaxRange(f.range)));
            if (fs >= fe || !f.layout) continue;
            f.layout->getGlyphs(fs - f.paragraphStart, fe - f.paragraphStart,
                                glyphs ? glyphs + (fs - s) : nullptr,
                                bidiLevels ? bidiLevels + (fs - s) : nullptr);
        }
    }
    return e - s;
}
