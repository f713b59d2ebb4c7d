// Text arriving from another client: the desktop clipboard's text (any bytes, invalid UTF-8 and
// NUL bytes included) as the pasteboard takes it, and an input method's pre-edit text with any
// attribute runs and caret. The text is always valid UTF-16 without NUL units, valid UTF-8 comes
// through unchanged, the pasteboard holds exactly what was decoded, and the pre-edit clauses
// cover the text in order without gaps with the caret inside it.
//
// Input: raw bytes. The whole input is the clipboard's text; its first bytes also give the
// pre-edit's runs (a count, then start, end and a flag per run) and caret, the rest its text.
#include "support/FuzzSupport.h"

#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/GTK/QOGtkText.h"
#include "Platform/Toolkit/QOPasteboard.h"

#include <glib.h>

#include <cstring>
#include <string>

namespace {

void CheckUnits(const std::u16string& text) {
    for (size_t i = 0; i < text.size(); i++) {
        QO_FATAL_CHECK(text[i] != 0, "a NUL unit in text from another client");
        const bool lead = text[i] >= 0xD800 && text[i] < 0xDC00,
                   trail = text[i] >= 0xDC00 && text[i] < 0xE000;
        QO_FATAL_CHECK(!trail, "an unpaired trailing surrogate");
        if (lead) {
            QO_FATAL_CHECK(i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000,
                           "an unpaired leading surrogate");
            i++;
        }
    }
}

} // namespace

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const std::u16string text = QOGtk::TextFromClient(bytes, size);
    CheckUnits(text);
    if (size && !std::memchr(data, 0, size) && g_utf8_validate(bytes, gssize(size), nullptr)) {
        QOString* decoded = QOString::newWithUTF8(bytes, size);
        QO_FATAL_CHECK(decoded && decoded->view() == text, "valid UTF-8 did not come through unchanged");
        decoded->release();
    }
    QOPasteboard* pb = QOPasteboard::generalPasteboard();
    pb->_replaceStringFromOutside(QOString::stringWithCharacters(text.data(), text.size()));
    QOString* held = pb->stringForType(QOPasteboardTypeString);
    QO_FATAL_CHECK(held && held->view() == text, "the pasteboard holds other text than arrived");

    // The pre-edit text.
    size_t at = 0;
    auto take = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    std::vector<QOGtk::PreeditRun> runs(take() % 8);
    for (QOGtk::PreeditRun& r : runs) {
        r.start = take();
        r.end = take();
        r.selected = take() & 1;
    }
    const long cursor = long(int8_t(take()));
    const std::string preedit(bytes + at, bytes + size); // up to its first NUL, as GTK gives it
    const QOGtk::Preedit p = QOGtk::PreeditFromGtk(preedit.c_str(), runs, cursor);
    CheckUnits(p.text);
    size_t next = 0;
    for (const QOInputMethodClause& c : p.clauses) {
        QO_FATAL_CHECK(c.range.location == next && c.range.length > 0, "the clauses leave a gap");
        next = c.range.location + c.range.length;
    }
    QO_FATAL_CHECK(next == p.text.size(), "the clauses do not cover the pre-edit text");
    QO_FATAL_CHECK(p.caret <= p.text.size(), "the caret lies past the pre-edit text");
    const long characters = QOGtk::CharacterOfUtf16Offset(p.text, p.caret);
    QO_FATAL_CHECK(QOGtk::Utf16OffsetOfCharacter(p.text, characters) == p.caret,
                   "the caret's character leads back to another place");
}
