/*
 * Finds word boundaries by running a private clone of a per-thread ICU iterator over the object's
 * own copy of the text. The boundary queries ask the clone, and the range and word movements are
 * built on them. Queries move the clone's position although they are const, which is why one
 * object cannot serve two threads at once. Without a clone, boundaries fall back to grapheme
 * clusters and no stretch counts as a word.
 */
#include "Platform/Text/QOWordBreakIterator.h"

#include <unicode/ubrk.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <map>
#include <string>

namespace {

// One opened iterator per locale and thread; each word iterator is a clone of it, which is much
// cheaper than opening the rules again.
UBreakIterator* Template(const std::string& locale) {
    // Owns the templates and closes them when the thread ends; callers only clone them.
    struct Holder {
        std::map<std::string, UBreakIterator*> iterators;
        ~Holder() {
            for (auto& [name, it] : iterators)
                if (it) ubrk_close(it);
        }
    };
    thread_local Holder sHolder;
    auto found = sHolder.iterators.find(locale);
    if (found != sHolder.iterators.end()) return found->second;
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* it = ubrk_open(UBRK_WORD, locale.empty() ? "" : locale.c_str(), nullptr, 0, &status);
    if (U_FAILURE(status)) it = nullptr;
    // A failed open is stored as null too, so the locale is not tried again in this thread.
    sHolder.iterators.emplace(locale, it);
    return it;
}

} // namespace

QOWordBreakIterator::QOWordBreakIterator(std::u16string_view text, const char* locale) : fText(text) {
    UBreakIterator* templ = Template(locale ? locale : "");
    if (!templ) return;
    UErrorCode status = U_ZERO_ERROR;
    fIterator = ubrk_clone(templ, &status);
    if (U_FAILURE(status)) {
        fIterator = nullptr;
        return;
    }
    // ICU keeps a reference to these units, not a copy, so fText must stay unchanged as long as
    // the clone is in use.
    ubrk_setText(fIterator, fText.data(), static_cast<int32_t>(fText.size()), &status);
    if (U_FAILURE(status)) {
        ubrk_close(fIterator);
        fIterator = nullptr;
    }
}

QOWordBreakIterator::~QOWordBreakIterator() {
    if (fIterator) ubrk_close(fIterator);
}

size_t QOWordBreakIterator::nextBoundary(size_t index) const {
    const size_t n = fText.size();
    if (index >= n) return n;
    if (!fIterator) return QOTextNextGraphemeBoundary(fText, index);
    const int32_t b = ubrk_following(fIterator, static_cast<int32_t>(index));
    return b == UBRK_DONE ? n : static_cast<size_t>(b);
}

size_t QOWordBreakIterator::previousBoundary(size_t index) const {
    if (index == 0) return 0;
    index = std::min(index, fText.size());
    if (!fIterator) return QOTextPreviousGraphemeBoundary(fText, index);
    const int32_t b = ubrk_preceding(fIterator, static_cast<int32_t>(index));
    return b == UBRK_DONE ? 0 : static_cast<size_t>(b);
}

bool QOWordBreakIterator::isBoundary(size_t index) const {
    if (index == 0 || index >= fText.size()) return true;
    // The last boundary before index + 1 is `index` itself exactly when `index` is a boundary.
    if (!fIterator) return QOTextPreviousGraphemeBoundary(fText, index + 1) == index;
    return ubrk_isBoundary(fIterator, static_cast<int32_t>(index)) != 0;
}

bool QOWordBreakIterator::isWordAt(size_t index) const {
    if (index >= fText.size() || !fIterator) return false;
    // The status of a stretch is that of the boundary that ends it.
    ubrk_following(fIterator, static_cast<int32_t>(index));
    // Reads the status at the boundary that ubrk_following has just moved to, so the two calls
    // belong together. Values below the limit mark spaces and punctuation.
    return ubrk_getRuleStatus(fIterator) >= UBRK_WORD_NONE_LIMIT;
}

QOTextRange QOWordBreakIterator::rangeAt(size_t index) const {
    const size_t n = fText.size();
    if (index >= n) return {n, 0};
    // An index inside a surrogate pair stands for the pair.
    U16_SET_CP_START(fText.data(), 0, index);
    const size_t end = nextBoundary(index);
    // previousBoundary looks strictly before `index`, so from a boundary it would return the start
    // of the preceding stretch.
    const size_t start = isBoundary(index) ? index : previousBoundary(index);
    return {start, end - start};
}

size_t QOWordBreakIterator::nextWordEnd(size_t index) const {
    const size_t n = fText.size();
    size_t at = std::min(index, n);
    // In "Hi, you" from 2, the comma and the space are passed over and the answer is 7. From 1,
    // inside "Hi", it is 2.
    while (at < n) {
        const size_t end = nextBoundary(at);
        if (isWordAt(at)) return end;
        at = end;
    }
    return n;
}

size_t QOWordBreakIterator::previousWordStart(size_t index) const {
    size_t at = std::min(index, fText.size());
    // In "Hi, you" from 4, the space at 3 and the comma at 2 are passed over and the answer is 0.
    while (at > 0) {
        const size_t start = previousBoundary(at);
        if (isWordAt(start)) return start;
        at = start;
    }
    return 0;
}
