// Legacy script encodings and fixed-size name records.
#include "Platform/Text/QOTextEncoding.h"
#include "Shared/StrataUniStr255.h"
#include "Shared/TString.h"

#include <algorithm>
#include <vector>

#include <unicode/utf16.h>

namespace {

// The converter of a direction for a script: the module's own for the system script, otherwise
// one made for this call (then `made` is set and the caller disposes of it). Null when none.
QOTextConverter* ConverterFor(short script, QOTextDirection direction, bool& made) {
    made = false;
    if (script == kQOSystemScript || script == StringsSystemScript()) {
        QOTextConverter* shared =
            direction == kQOTextToUnicode ? StringsToUnicodeConverter() : StringsFromUnicodeConverter();
        if (shared) return shared;
    }
    QOTextEncoding encoding = nullptr;
    if (QOTextEncodingForScript(script, kQOAnyLanguage, kQOAnyRegion, &encoding) != 0) return nullptr;
    QOTextConverter* converter = nullptr;
    if (QOTextConverterCreate(encoding, direction, &converter) != 0) return nullptr;
    made = true;
    return converter;
}

} // namespace

TString::TString(const StrataUniStr255& record) : TString() {
    // A length above the record's 255 units is outside its definition: it is read as 255.
    const long length = std::min<long>(record.length, 255);
    SetFromUniChars(record.unicode, length);
}

void TString::SetWithScript(const char* bytes, unsigned long count, short script) {
    if (!bytes || count == 0) return;
    bool made = false;
    QOTextConverter* converter = ConverterFor(script, kQOTextToUnicode, made);
    if (!converter) return;
    std::vector<char16_t> units(count);
    size_t read = 0, written = 0;
    int32_t status =
        QOTextConvertToUnicode(converter, bytes, count, 0, units.data(), units.size(), &read, &written);
    if (status != 0)
        *this = TString();
    else
        SetFromUniChars(reinterpret_cast<const unsigned short*>(units.data()), static_cast<long>(written));
    if (made) QOTextConverterDispose(converter);
}

void TString::CopyToText(unsigned long capacity, char* buffer, unsigned long& written, short script) const {
    written = 0;
    const long length = Length();
    if (length == 0) return;
    std::vector<char16_t> units(static_cast<size_t>(length));
    std::copy_n(Units().data(), units.size(), units.begin());
    bool made = false;
    QOTextConverter* converter = ConverterFor(script, kQOTextFromUnicode, made);
    if (!converter) return;
    size_t read = 0, produced = 0;
    int32_t status = QOTextConvertFromUnicode(converter, units.data(), units.size(),
                                              kQOTextUseFallbacksMask | kQOTextLooseMappingsMask, buffer,
                                              buffer ? capacity : 0, &read, &produced);
    // A full buffer still counts: the text is cut, at a character boundary, where it filled up.
    if (status == 0 || status == kQOTextUsedFallbacksStatus || status == kQOTextOutputBufferFullStatus)
        written = produced;
    if (made) QOTextConverterDispose(converter);
}

void TString::CopyToStrataUniStr255(StrataUniStr255* record) const {
    if (!record) return;
    std::u16string_view units = Units();
    size_t count = std::min<size_t>(units.size(), 255);
    // A cut that would split a surrogate pair ends before the pair: half a pair is not text.
    if (count < units.size() && count > 0 && U16_IS_LEAD(units[count - 1])) --count;
    record->length = static_cast<uint16_t>(count);
    std::copy_n(units.data(), count, record->unicode);
}
