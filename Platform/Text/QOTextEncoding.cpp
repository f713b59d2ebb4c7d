/*
 * Finds the character set of a script or of the system, and converts between bytes and UTF-16 with
 * ICU. A converter is made for one encoding and one direction and serves until it is disposed of.
 * The two conversion functions follow the same path: under the converter's lock they reset it,
 * convert a bounded stretch of input into a temporary buffer along with the source position of
 * each element, and copy out the whole characters that fit. The counts they answer tell where the
 * next call goes on; no conversion state is carried from call to call.
 */
#include "Platform/Text/QOTextEncoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// An ICU converter holds the state and the callbacks of the conversion in progress, so the lock
// admits one call at a time. The direction is fixed at creation, and a conversion the other way is
// refused as a parameter error.
struct QOTextConverter {
    std::mutex lock;
    UConverter* converter = nullptr;
    QOTextDirection direction = kQOTextToUnicode;
};

namespace {

struct ScriptEncoding {
    QOScriptCode script;
    const char* encoding;
};

// Each script's character set.
constexpr ScriptEncoding kScriptEncodings[] = {
    {kQOScriptLatin, "windows-1252"},
    {kQOScriptJapanese, "Shift_JIS"},
    {kQOScriptTraditionalChinese, "Big5"},
    {kQOScriptKorean, "EUC-KR"},
    {kQOScriptArabic, "ISO-8859-6"},
    {kQOScriptHebrew, "ISO-8859-8"},
    {kQOScriptGreek, "ISO-8859-7"},
    {kQOScriptCyrillic, "ISO-8859-5"},
    {kQOScriptThai, "TIS-620"},
    {kQOScriptSimplifiedChinese, "GB18030"},
    {kQOScriptCentralEuropean, "ISO-8859-2"},
    {kQOScriptUnicode, "UTF-8"},
};

// The code sets a locale may name, with their scripts (besides those of the table above).
constexpr ScriptEncoding kCodeSetScripts[] = {
    {kQOScriptLatin, "US-ASCII"},
    {kQOScriptLatin, "ISO-8859-1"},
    {kQOScriptLatin, "ISO-8859-15"},
    {kQOScriptJapanese, "EUC-JP"},
    {kQOScriptTraditionalChinese, "Big5-HKSCS"},
    {kQOScriptTraditionalChinese, "EUC-TW"},
    {kQOScriptArabic, "windows-1256"},
    {kQOScriptHebrew, "windows-1255"},
    {kQOScriptGreek, "windows-1253"},
    {kQOScriptCyrillic, "KOI8-R"},
    {kQOScriptCyrillic, "KOI8-U"},
    {kQOScriptCyrillic, "windows-1251"},
    {kQOScriptSimplifiedChinese, "GB2312"},
    {kQOScriptSimplifiedChinese, "GBK"},
    {kQOScriptCentralEuropean, "windows-1250"},
};

// The converter library's own name of a character set ("" when it has no converter for it).
std::string CanonicalName(const char* name) {
    // Opening a converter resolves aliases: "utf8" and "UTF-8" end in the same name, so different
    // spellings can be compared.
    UErrorCode status = U_ZERO_ERROR;
    UConverter* c = ucnv_open(name, &status);
    if (U_FAILURE(status) || !c) return std::string();
    status = U_ZERO_ERROR;
    // Copied into a string before the close, because the name ICU returns belongs to the
    // converter.
    std::string canonical = ucnv_getName(c, &status);
    ucnv_close(c);
    return U_FAILURE(status) ? std::string() : canonical;
}

// The code set named by the locale settings, or "" when they name none.
std::string LocaleCodeSet() {
    // The first variable that is set and not empty decides, even if it names no code set: LC_ALL=C
    // hides LANG=en_US.UTF-8 and gives "".
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(variable);
        if (!v || !*v) continue;
        std::string value(v);
        size_t dot = value.find('.');
        if (dot == std::string::npos) return std::string();
        // Takes what stands between the dot and an optional "@" modifier: in
        // "de_DE.ISO-8859-15@euro" the dot is at 5 and the "@" at 17, so 17 - 5 - 1 = 11 units
        // from 6 on give "ISO-8859-15".
        return value.substr(dot + 1, value.find('@', dot) == std::string::npos
                                         ? std::string::npos
                                         : value.find('@', dot) - dot - 1);
    }
    return std::string();
}

struct SystemEncoding {
    std::string name;
    QOScriptCode script = kQOScriptUnicode;
};

const SystemEncoding& TheSystemEncoding() {
    // Worked out once, at the first call; later changes to the environment have no effect. The
    // object is not deleted, so the name that QOSystemTextEncoding hands out stays valid for the
    // life of the process.
    static const SystemEncoding* const sEncoding = [] {
        auto* e = new SystemEncoding;
        std::string codeSet = LocaleCodeSet();
        std::string canonical = codeSet.empty() ? std::string() : CanonicalName(codeSet.c_str());
        // No code set in the locale, or one ICU cannot open, means UTF-8.
        if (canonical.empty()) {
            e->name = "UTF-8";
            e->script = kQOScriptUnicode;
            return e;
        }
        e->name = codeSet;
        // Latin stays the script when neither table knows the code set. The scripts' own character
        // sets are searched first, then the additional ones: KOI8-R is found only in the second
        // table and gives Cyrillic.
        e->script = kQOScriptLatin;
        auto matches = [&](const ScriptEncoding& s) { return CanonicalName(s.encoding) == canonical; };
        if (auto* s = std::find_if(std::begin(kScriptEncodings), std::end(kScriptEncodings), matches);
            s != std::end(kScriptEncodings))
            e->script = s->script;
        else if (auto* c = std::find_if(std::begin(kCodeSetScripts), std::end(kCodeSetScripts), matches);
                 c != std::end(kCodeSetScripts))
            e->script = c->script;
        return e;
    }();
    return *sEncoding;
}

// Marks that a substitute was written, then writes it as the library's substitution callback does.
void FromUnicodeSubstitute(const void* context, UConverterFromUnicodeArgs* args, const UChar* units,
                           int32_t length, UChar32 codePoint, UConverterCallbackReason reason,
                           UErrorCode* status) {
    // Only the reasons up to UCNV_IRREGULAR concern a character. ICU also calls this when the
    // converter is reset or closed, and by then the flag of an earlier conversion, a local
    // variable, is gone, so nothing may be written through the context.
    if (reason <= UCNV_IRREGULAR) *static_cast<bool*>(const_cast<void*>(context)) = true;
    // The context passed on is null because ICU would read a pointer there as an option of its
    // own, not as our flag.
    UCNV_FROM_U_CALLBACK_SUBSTITUTE(nullptr, args, units, length, codePoint, reason, status);
}

void ToUnicodeSubstitute(const void* context, UConverterToUnicodeArgs* args, const char* bytes,
                         int32_t length, UConverterCallbackReason reason, UErrorCode* status) {
    if (reason <= UCNV_IRREGULAR) *static_cast<bool*>(const_cast<void*>(context)) = true;
    UCNV_TO_U_CALLBACK_SUBSTITUTE(nullptr, args, bytes, length, reason, status);
}

int32_t StatusOf(UErrorCode status, bool fromUnicode) {
    // An illegal character, such as an unpaired surrogate within the text, counts as unmappable
    // when the source is UTF-16; illegal bytes count as malformed input. Other errors, a truncated
    // last character among them, are also answered as malformed.
    if (status == U_INVALID_CHAR_FOUND || (fromUnicode && status == U_ILLEGAL_CHAR_FOUND))
        return kQOTextUnmappableErr;
    return kQOTextMalformedInputErr;
}

// Where to cut a converted text of `total` elements so that it holds at most `capacity` and ends
// on a character boundary: elements that come from one source position belong to one character.
size_t CutAtCharacter(const std::vector<int32_t>& offsets, size_t total, size_t capacity) {
    if (total <= capacity) return total;
    size_t cut = capacity;
    // UTF-8 "a😀" gives three units with offsets 0, 1, 1. With a capacity of 2 the cut would split
    // the pair, so it steps back to 1, where the offset changes from 0 to 1, and only "a" is kept.
    while (cut > 0 && offsets[cut] >= 0 && offsets[cut] == offsets[cut - 1])
        --cut;
    return cut;
}

int32_t ClampToInt32(size_t n) {
    // The limit is an eighth of INT32_MAX, so that a buffer of twice the count plus 4 still has a
    // length that fits int32_t.
    return n > static_cast<size_t>(INT32_MAX / 8) ? INT32_MAX / 8 : static_cast<int32_t>(n);
}

} // namespace

QOTextEncoding QOSystemTextEncoding() {
    return TheSystemEncoding().name.c_str();
}

QOScriptCode QOSystemScript() {
    return TheSystemEncoding().script;
}

int32_t QOTextEncodingForScript(QOScriptCode script, int16_t language, int16_t region,
                                QOTextEncoding* encoding) {
    (void)language;
    (void)region;
    if (!encoding) return kQOTextParamErr;
    // The system script gives the locale's own code set, which can differ from the table's: under
    // a KOI8-R locale this answers KOI8-R, while asking for Cyrillic gives ISO-8859-5.
    if (script == kQOSystemScript) {
        *encoding = QOSystemTextEncoding();
        return 0;
    }
    for (const ScriptEncoding& s : kScriptEncodings) {
        if (s.script == script) {
            *encoding = s.encoding;
            return 0;
        }
    }
    // An unknown script leaves *encoding untouched.
    return kQOTextUnknownScriptErr;
}

int32_t QOTextConverterCreate(QOTextEncoding encoding, QOTextDirection direction,
                              QOTextConverter** converter) {
    if (!encoding || !converter) return kQOTextParamErr;
    *converter = nullptr;
    UErrorCode status = U_ZERO_ERROR;
    UConverter* c = ucnv_open(encoding, &status);
    if (U_FAILURE(status) || !c) return kQOTextNoConverterErr;
    status = U_ZERO_ERROR;
    ucnv_setSubstChars(c, "?", 1, &status); // keep the library's own substitute if "?" is not allowed
    auto* result = new QOTextConverter;
    result->converter = c;
    result->direction = direction;
    *converter = result;
    return 0;
}

// Takes no lock: the caller makes sure that no conversion is still running on the converter.
void QOTextConverterDispose(QOTextConverter* converter) {
    if (!converter) return;
    ucnv_close(converter->converter);
    delete converter;
}

int32_t QOTextConvertToUnicode(QOTextConverter* converter, const char* bytes, size_t byteCount,
                               uint32_t options, char16_t* units, size_t capacity, size_t* bytesRead,
                               size_t* unitsWritten) {
    // Set to 0 before any check, so that each error return reports nothing read and nothing
    // written.
    if (bytesRead) *bytesRead = 0;
    if (unitsWritten) *unitsWritten = 0;
    if (!converter || converter->direction != kQOTextToUnicode || (!bytes && byteCount) ||
        (!units && capacity))
        return kQOTextParamErr;
    if (byteCount == 0) return 0;

    // Only as many bytes as can fill the buffer matter: a character takes at most four bytes and
    // gives at least one unit. A few more show whether the next character would fit.
    const size_t sourceCount = std::min(byteCount, static_cast<size_t>(ClampToInt32(4 * capacity + 8)));
    // Held until return, since the reset, the callback and the conversion belong together.
    std::lock_guard<std::mutex> guard(converter->lock);
    UConverter* c = converter->converter;
    ucnv_resetToUnicode(c);
    ucnv_setFallback(c, (options & kQOTextLooseMappingsMask) != 0);
    // The callback keeps the address of this local variable, so it is set anew in each call before
    // anything is converted.
    bool substituted = false;
    UErrorCode status = U_ZERO_ERROR;
    if (options & kQOTextUseFallbacksMask)
        ucnv_setToUCallBack(c, ToUnicodeSubstitute, &substituted, nullptr, nullptr, &status);
    else
        ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);

    // A byte gives at most two units in the supported encodings; the buffer grows if one gives more.
    size_t room = 2 * sourceCount + 4;
    std::u16string out;
    std::vector<int32_t> offsets;
    for (;;) {
        out.assign(room, u'\0');
        offsets.assign(room, -1);
        // A retry with a larger buffer starts again at the first byte, so the converter state, the
        // offsets and the flag are all reset with it.
        ucnv_resetToUnicode(c);
        const char* source = bytes;
        UChar* target = reinterpret_cast<UChar*>(out.data());
        status = U_ZERO_ERROR;
        substituted = false;
        // The flush argument is true only when the whole input is in view. A character cut off at
        // sourceCount is then not taken for a truncated one, while one cut off at the real end is
        // an error.
        ucnv_toUnicode(c, &target, target + room, &source, bytes + sourceCount, offsets.data(),
                       sourceCount == byteCount, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && room < static_cast<size_t>(INT32_MAX / 8)) {
            room *= 2;
            continue;
        }
        // Nothing has been copied to the caller's buffer yet, and both counts are still 0.
        if (U_FAILURE(status)) return StatusOf(status, false);
        out.resize(static_cast<size_t>(target - reinterpret_cast<UChar*>(out.data())));
        break;
    }
    const size_t total = out.size();
    const size_t keep = CutAtCharacter(offsets, total, capacity);
    std::copy_n(out.data(), keep, units);
    if (unitsWritten) *unitsWritten = keep;
    // The buffer also counts as full when part of the input was not looked at, even if everything
    // converted so far fits.
    const bool full = keep < total || sourceCount < byteCount;
    // The first element left out tells where its character starts in the source, and the next call
    // goes on from there. In the "a😀" example, offsets[1] is 1: one byte read.
    if (bytesRead)
        *bytesRead = keep < total && offsets[keep] >= 0 ? static_cast<size_t>(offsets[keep]) : sourceCount;
    // Answered before the fallback status, because the flag may come from a character beyond the
    // cut.
    if (full) return kQOTextOutputBufferFullStatus;
    return substituted ? kQOTextUsedFallbacksStatus : 0;
}

int32_t QOTextConvertFromUnicode(QOTextConverter* converter, const char16_t* units, size_t unitCount,
                                 uint32_t options, char* bytes, size_t capacity, size_t* unitsRead,
                                 size_t* bytesWritten) {
    if (unitsRead) *unitsRead = 0;
    if (bytesWritten) *bytesWritten = 0;
    if (!converter || converter->direction != kQOTextFromUnicode || (!units && unitCount) ||
        (!bytes && capacity))
        return kQOTextParamErr;
    if (unitCount == 0) return 0;

    // Every character gives at least one byte, so units beyond twice the capacity (a surrogate pair
    // is two units) cannot reach the buffer; a few more show whether the next character would fit.
    size_t sourceCount = std::min(unitCount, static_cast<size_t>(ClampToInt32(2 * capacity + 8)));
    // Takes in the second half of a surrogate pair that the limit would split; the unit exists
    // because sourceCount is below unitCount.
    if (sourceCount < unitCount && U16_IS_LEAD(units[sourceCount - 1])) ++sourceCount;

    std::lock_guard<std::mutex> guard(converter->lock);
    UConverter* c = converter->converter;
    ucnv_resetFromUnicode(c);
    ucnv_setFallback(c, (options & kQOTextLooseMappingsMask) != 0);
    bool substituted = false;
    UErrorCode status = U_ZERO_ERROR;
    if (options & kQOTextUseFallbacksMask)
        ucnv_setFromUCallBack(c, FromUnicodeSubstitute, &substituted, nullptr, nullptr, &status);
    else
        ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);

    // ICU's bound for the longest possible result, so no retry loop is needed here: 28 units at up
    // to 2 bytes each get (28 + 10) * 2 = 76 bytes.
    const size_t room = static_cast<size_t>(
        UCNV_GET_MAX_BYTES_FOR_STRING(static_cast<int32_t>(sourceCount), ucnv_getMaxCharSize(c)));
    std::string out(room, '\0');
    std::vector<int32_t> offsets(room, -1);
    const UChar* source = reinterpret_cast<const UChar*>(units);
    char* target = out.data();
    status = U_ZERO_ERROR;
    ucnv_fromUnicode(c, &target, target + room, &source, source + sourceCount, offsets.data(),
                     sourceCount == unitCount, &status);
    if (U_FAILURE(status)) return StatusOf(status, true);
    const size_t total = static_cast<size_t>(target - out.data());
    // "é€" in UTF-8 is 2 + 3 bytes with offsets 0, 0, 1, 1, 1. A capacity of 4 is cut back to 2,
    // so "é" is written and offsets[2] reports one unit read.
    const size_t keep = CutAtCharacter(offsets, total, capacity);
    // With a capacity of 0 the caller may pass a null buffer, which memcpy must not be given.
    if (keep > 0) std::memcpy(bytes, out.data(), keep);
    if (bytesWritten) *bytesWritten = keep;
    const bool full = keep < total || sourceCount < unitCount;
    if (unitsRead)
        *unitsRead = keep < total && offsets[keep] >= 0 ? static_cast<size_t>(offsets[keep]) : sourceCount;
    if (full) return kQOTextOutputBufferFullStatus;
    return substituted ? kQOTextUsedFallbacksStatus : 0;
}
