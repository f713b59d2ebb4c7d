/*
 * Supports text input in the GTK backend: key bindings, caret blink timing, cleaning of incoming
 * text, and conversion between UTF-8 bytes, characters and UTF-16 offsets. PreeditFromGtk joins
 * most of these: it repairs the input method's string, converts it with TextFromClient, maps run
 * ends with Utf16OfByte and places the caret with Utf16OffsetOfCharacter. No function keeps state
 * between calls.
 */
#include "Platform/Toolkit/GTK/QOGtkText.h"

#include <glib.h>

#include <algorithm>
#include <set>

#include <unicode/utf16.h>

namespace QOGtk {

QOKeyBindingTable TextKeyBindings() {
    constexpr QOEventModifierFlags S = QOEventModifierFlagShift, M = QOEventModifierFlagCommand;
    QOKeyBindingTable t = QOKeyBindingTable::Standard();
    // A move and its selecting form (with Shift).
    auto move = [&](char16_t key, QOEventModifierFlags flags, const char* command) {
        t.setCommand(key, flags, QOSel(command));
        std::string extending(command);
        // Inserts before the final colon, so "moveWordLeft:" becomes
        // "moveWordLeftAndModifySelection:". A command passed to `move` must therefore end in a
        // colon.
        extending.insert(extending.size() - 1, "AndModifySelection");
        t.setCommand(key, flags | S, QOSel(extending.c_str()));
    };
    move(QOLeftArrowFunctionKey, M, "moveWordLeft:");
    move(QORightArrowFunctionKey, M, "moveWordRight:");
    move(QOHomeFunctionKey, 0, "moveToBeginningOfLine:");
    move(QOEndFunctionKey, 0, "moveToEndOfLine:");
    move(QOHomeFunctionKey, M, "moveToBeginningOfDocument:");
    move(QOEndFunctionKey, M, "moveToEndOfDocument:");
    // Set directly rather than through `move`, since a deletion has no selecting form.
    t.setCommand(QODeleteCharacter, M, QOSel("deleteWordBackward:"));
    t.setCommand(QODeleteFunctionKey, M, QOSel("deleteWordForward:"));
    return t;
}

CaretBlink CaretBlinkFromSettings(bool blink, int cycleMs, int timeoutSeconds) {
    CaretBlink b;
    // GTK's own widgets stop blinking for a cycle under 100 ms or a time-out of 0.
    b.blinks = blink && cycleMs >= 100 && timeoutSeconds > 0;
    // Half a cycle, in seconds: 1200 ms gives 0.6, and anything from 60000 ms up gives 30. A cycle
    // under 100 ms leaves the default in place.
    if (cycleMs >= 100) b.interval = std::min(cycleMs, 60000) / 2000.0;
    // In seconds, held to one day (86400).
    if (timeoutSeconds > 0) b.steadyAfter = std::min(timeoutSeconds, 24 * 3600);
    return b;
}

std::u16string TextFromClient(const char* bytes, size_t length) {
    if (!bytes || !length) return {};
    std::string kept;
    kept.reserve(length);
    // NUL bytes are dropped first, because the conversion below takes its input as NUL-terminated
    // and would stop at one: "a", NUL, "b" becomes "ab".
    for (size_t i = 0; i < length; ++i)
        if (bytes[i] != '\0') kept.push_back(bytes[i]);
    // Invalid sequences become U+FFFD, so bad bytes don't make the UTF-16 conversion fail and lose
    // the whole text.
    gchar* valid = g_utf8_make_valid(kept.data(), gssize(kept.size()));
    glong written = 0;
    gunichar2* units = g_utf8_to_utf16(valid, -1, nullptr, &written, nullptr);
    g_free(valid);
    std::u16string out;
    if (units) out.assign(reinterpret_cast<const char16_t*>(units), size_t(written));
    g_free(units);
    return out;
}

namespace {
// The UTF-16 offset of a byte offset of valid UTF-8 (a byte inside a character counts at its start).
size_t Utf16OfByte(const char* utf8, size_t bytes, size_t byte) {
    // Take "a", "é" and U+1F600, which are 1, 2 and 4 bytes. Byte 3 gives 2, byte 2 lies inside
    // "é" and gives 1, and byte 7 gives 4, as the last character needs two units.
    byte = std::min(byte, bytes);
    size_t units = 0;
    for (const char* p = utf8; p < utf8 + bytes;) {
        const char* next = g_utf8_next_char(p);
        if (next > utf8 + byte) break;
        units += g_utf8_get_char(p) > 0xFFFF ? 2 : 1;
        p = next;
    }
    return units;
}
} // namespace

Preedit PreeditFromGtk(const char* utf8, const std::vector<PreeditRun>& runs, long cursorChars) {
    Preedit p;
    if (!utf8 || !*utf8) return p;
    const size_t bytes = strlen(utf8);
    gchar* valid = g_utf8_make_valid(utf8, gssize(bytes));
    const size_t validBytes = strlen(valid);
    p.text = TextFromClient(valid, validBytes);
    // Clause boundaries at every run's ends, each clause selected when a selected run covers it.
    std::set<size_t> cuts{0, p.text.size()};
    for (const PreeditRun& r : runs) {
        cuts.insert(Utf16OfByte(valid, validBytes, r.start));
        cuts.insert(Utf16OfByte(valid, validBytes, r.end));
    }
    // The set is sorted and free of duplicates, so neighbouring cuts bound the clauses. For
    // "abcde" with a run 0–5 and a selected run 2–4, the cuts 0, 2, 4, 5 give clauses at 0, 2 and
    // 4 with lengths 2, 2 and 1, the middle one selected.
    for (auto it = cuts.begin(); std::next(it) != cuts.end(); ++it) {
        const size_t from = *it, to = *std::next(it);
        if (from >= to) continue;
        bool selected = false;
        for (const PreeditRun& r : runs)
            if (r.selected && Utf16OfByte(valid, validBytes, r.start) <= from &&
                Utf16OfByte(valid, validBytes, r.end) >= to)
                selected = true;
        p.clauses.push_back({{from, to - from}, selected});
    }
    g_free(valid);
    // The cursor is counted in characters, unlike the runs, which are in bytes.
    p.caret = Utf16OffsetOfCharacter(p.text, cursorChars);
    return p;
}

namespace {
// Whether a surrogate pair starts at the index.
bool PairAt(const std::u16string& text, size_t i) {
    // A surrogate without its partner is not a pair, so the callers step over it as one character.
    return i + 1 < text.size() && U16_IS_LEAD(text[i]) && U16_IS_TRAIL(text[i + 1]);
}
} // namespace

// In "a", U+1F600, "b", character 2 is at offset 3. A negative count gives 0 and one past the end
// gives the text's length.
size_t Utf16OffsetOfCharacter(const std::u16string& text, long characters) {
    size_t i = 0;
    for (long c = 0; c < characters && i < text.size(); ++c) {
        i += PairAt(text, i) ? 2 : 1;
    }
    return i;
}

// An offset inside a pair counts the whole pair: in the text "a", U+1F600, "b", offsets 2 and 3
// both give 2. Offsets past the end give the full character count.
long CharacterOfUtf16Offset(const std::u16string& text, size_t offset) {
    long c = 0;
    size_t i = 0;
    while (i < std::min(offset, text.size())) {
        i += PairAt(text, i) ? 2 : 1;
        ++c;
    }
    return c;
}

} // namespace QOGtk
