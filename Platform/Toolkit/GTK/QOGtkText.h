// The text system's pieces of the GTK backend that need no display: the text key bindings as
// Linux users type them, the caret blink from the desktop's settings, text arriving on the
// clipboard from another client, and the input method's pre-edit text in the toolkit's terms.
// Pure functions, so tables test them. Main thread not required.
#pragma once

#include "Platform/Toolkit/QOKeyBindings.h"
#include "Platform/Toolkit/QOTextInput.h"

#include <cstddef>
#include <string>
#include <vector>

namespace QOGtk {

// -- The key binding table this backend installs: the toolkit's standard table with the keys of
// GTK's text widgets (Ctrl is Command here): Ctrl+Left/Right by word, Ctrl+Backspace and
// Ctrl+Delete delete by word, Home/End to the line's ends, Ctrl+Home/End to the document's,
// Shift extending the selection each time.
QOKeyBindingTable TextKeyBindings();

// -- The caret blink from "gtk-cursor-blink", "gtk-cursor-blink-time" (milliseconds for a whole
// on-and-off cycle) and "gtk-cursor-blink-timeout" (seconds of blinking after the last input).
struct CaretBlink {
    bool blinks = true;
    double interval = 0.5;     // seconds on, and as many off
    double steadyAfter = 10.0; // seconds
};
CaretBlink CaretBlinkFromSettings(bool blink, int cycleMs, int timeoutSeconds);

// -- Text from another client (the clipboard's, or an input method's commit): any bytes. Invalid UTF-8
// becomes U+FFFD, NUL bytes are dropped.
std::u16string TextFromClient(const char* bytes, size_t length);

// -- Pre-edit text. The input method gives UTF-8 with attribute runs (byte ranges) and a caret
// in characters; the toolkit wants UTF-16 with clause ranges and a caret in units.
struct PreeditRun {
    size_t start = 0, end = 0; // bytes
    bool selected = false;     // the clause being converted (drawn highlighted)
};
struct Preedit {
    std::u16string text;
    std::vector<QOInputMethodClause> clauses;
    size_t caret = 0;
};
// Runs may overlap, touch, be empty or lie past the text; the clauses answered cover the text
// without gaps, in order (one clause when the runs give none).
Preedit PreeditFromGtk(const char* utf8, const std::vector<PreeditRun>& runs, long cursorChars);

// The UTF-16 offset of a character index (code points) in a text, clamped to its ends.
size_t Utf16OffsetOfCharacter(const std::u16string& text, long characters);
// The code point index of a UTF-16 offset (a half pair counts as inside its character).
long CharacterOfUtf16Offset(const std::u16string& text, size_t offset);

} // namespace QOGtk
