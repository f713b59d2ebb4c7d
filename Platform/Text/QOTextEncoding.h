// Legacy text encodings: byte strings in a script's 8-bit or multi-byte character set, converted
// to and from UTF-16.
//
// A script code names a writing system of the older interfaces; each maps to one character set of
// the Unicode library's converters. The system encoding is the code set of the process's locale
// (LC_ALL, LC_CTYPE or LANG, the first that is set: "de_DE.ISO-8859-1" is ISO-8859-1), or UTF-8
// when the locale names none; it is read once.
//
// Converted output is never cut inside a character: when the output buffer is full, the text ends
// before the first character that does not fit whole (a surrogate pair on the UTF-16 side, all
// bytes of a multi-byte character on the other).
#pragma once

#include <cstddef>
#include <cstdint>

using QOScriptCode = int16_t;

enum : QOScriptCode {
    kQOSystemScript = -1, // the script of the system encoding
    kQOScriptLatin = 0,
    kQOScriptJapanese = 1,
    kQOScriptTraditionalChinese = 2,
    kQOScriptKorean = 3,
    kQOScriptArabic = 4,
    kQOScriptHebrew = 5,
    kQOScriptGreek = 6,
    kQOScriptCyrillic = 7,
    kQOScriptThai = 21,
    kQOScriptSimplifiedChinese = 25,
    kQOScriptCentralEuropean = 29,
    kQOScriptUnicode = 126, // UTF-8
};

// Language and region of an encoding request: any.
inline constexpr int16_t kQOAnyLanguage = -128;
inline constexpr int16_t kQOAnyRegion = -128;

// An encoding: the name of a character set of the Unicode library's converters (static storage).
using QOTextEncoding = const char*;

// Conversion options.
enum : uint32_t {
    kQOTextUseFallbacksMask = 0x1,   // a character the encoding lacks becomes its substitute ("?")
    kQOTextLooseMappingsMask = 0x20, // close but not exact mappings may be used
};

// Statuses. 0 is success; the two below are successes with a remark.
enum : int32_t {
    kQOTextUsedFallbacksStatus = -8783,    // some characters were replaced by their substitute
    kQOTextOutputBufferFullStatus = -8785, // the output stopped where the buffer was full
    kQOTextUnknownScriptErr = -8790,       // no encoding for the script
    kQOTextNoConverterErr = -8791,         // the encoding has no converter
    kQOTextUnmappableErr = -8792,          // a character the encoding lacks, and no fallbacks asked for
    kQOTextMalformedInputErr = -8793,      // bytes that are not text in the encoding
    kQOTextParamErr = -50,                 // a missing argument
};

// The system encoding and its script (kQOScriptLatin for a code set outside the table).
QOTextEncoding QOSystemTextEncoding();
QOScriptCode QOSystemScript();

// The encoding of a script (kQOSystemScript: the system encoding); language and region are
// accepted for any value and change nothing. kQOTextUnknownScriptErr for a script without one.
int32_t QOTextEncodingForScript(QOScriptCode script, int16_t language, int16_t region,
                                QOTextEncoding* encoding);

// A converter of one encoding in one direction. Made once, it may be shared by threads: each
// conversion runs under the converter's own lock and starts from the initial state.
struct QOTextConverter;

enum QOTextDirection : int { kQOTextToUnicode = 0, kQOTextFromUnicode = 1 };

// A new converter (dispose of it with QOTextConverterDispose), or kQOTextNoConverterErr.
int32_t QOTextConverterCreate(QOTextEncoding encoding, QOTextDirection direction,
                              QOTextConverter** converter);
void QOTextConverterDispose(QOTextConverter* converter);

// Bytes to UTF-16 (a to-Unicode converter). Writes at most `capacity` units; answers the status
// with the bytes read and the units written. Without kQOTextUseFallbacksMask, bytes that are not
// text in the encoding fail (kQOTextMalformedInputErr).
int32_t QOTextConvertToUnicode(QOTextConverter* converter, const char* bytes, size_t byteCount,
                               uint32_t options, char16_t* units, size_t capacity, size_t* bytesRead,
                               size_t* unitsWritten);

// UTF-16 to bytes (a from-Unicode converter). Writes at most `capacity` bytes, without a
// terminator; answers the status with the units read and the bytes written. An unpaired
// surrogate is a character the encoding lacks.
int32_t QOTextConvertFromUnicode(QOTextConverter* converter, const char16_t* units, size_t unitCount,
                                 uint32_t options, char* bytes, size_t capacity, size_t* unitsRead,
                                 size_t* bytesWritten);
