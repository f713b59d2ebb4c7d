// Word boundaries of a text by ICU's word break rules, for moving and deleting by word, double
// clicks and completion. Indexes count UTF-16 units. An iterator keeps its own copy of the text
// and is used by one thread at a time; any thread may make one.
#pragma once

#include "Platform/Text/QOUnicodeText.h"

#include <cstddef>
#include <string>
#include <string_view>

struct UBreakIterator;

class QOWordBreakIterator {
public:
    // `locale` names the rules' locale ("en_US"); null or empty: the root rules.
    explicit QOWordBreakIterator(std::u16string_view text, const char* locale = nullptr);
    ~QOWordBreakIterator();
    QOWordBreakIterator(const QOWordBreakIterator&) = delete;
    QOWordBreakIterator& operator=(const QOWordBreakIterator&) = delete;

    size_t length() const { return fText.size(); }
    // The first boundary after `index` (the length at or past the end), the last one before it
    // (0 at or before the start), and whether `index` is one.
    size_t nextBoundary(size_t index) const;
    size_t previousBoundary(size_t index) const;
    bool isBoundary(size_t index) const;
    // Whether the stretch between the boundaries around the unit at `index` is a word (letters,
    // numbers, ideographs) rather than spaces or punctuation.
    bool isWordAt(size_t index) const;
    // The stretch between boundaries that holds the unit at `index` (a word, or a run of spaces or
    // punctuation); {length, 0} at the end of the text.
    QOTextRange rangeAt(size_t index) const;
    // Moving by word: the end of the first word that ends after `index` (the length when none),
    // and the start of the last word that starts before it (0 when none).
    size_t nextWordEnd(size_t index) const;
    size_t previousWordStart(size_t index) const;

private:
    std::u16string fText;
    UBreakIterator* fIterator = nullptr;
};
