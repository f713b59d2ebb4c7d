/*
 * Turns the host's loosely typed dictionary into a plain struct, one key at a time. A value that
 * is missing or fails its check leaves the field's default, so one bad entry does not affect the
 * others.
 */
#include "Browser/RVRovanViewOptions.h"

#include "Platform/Object/QOData.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Shared/Casts.h"
#include "Shared/TValueConverter.h"

#include <algorithm>

namespace {

// Keeps "absent" apart from "false"; usesOpenPanelGuts depends on it, since a missing "saveMode"
// must not select the open-panel guts.
std::optional<bool> ReadBool(const QODictionary* options, const char* key) {
    bool value = false;
    if (RV_TValueConverter::object_boolValue(options->objectForKey(QOString::stringWithUTF8String(key)), &value))
        return value;
    return std::nullopt;
}

} // namespace

RVRovanViewCreationOptions RVRovanViewCreationOptions::Read(const QODictionary* options) {
    RVRovanViewCreationOptions result;
    if (!options) return result;
    result.saveMode = ReadBool(options, "saveMode");
    result.nimbraPanel = ReadBool(options, "NimbraPanel");
    if (auto* urls = qo_cast<QOArray>(options->objectForKey(QOSTR("ubiquityContainerURLs"))))
        result.ubiquityContainerURLs = urls;
    // The length is checked before the copy, which reads exactly 32 bytes: a 40-byte token loses
    // its last 8, a 31-byte one is ignored.
    if (auto* token = qo_cast<QOData>(options->objectForKey(QOSTR("auditToken")));
        token && token->length() >= 32) {
        std::array<uint8_t, 32> bytes{};
        std::copy_n(token->bytes(), bytes.size(), bytes.begin());
        result.auditToken = bytes;
    }
    int64_t style = 0;
    if (RV_TValueConverter::object_integerValue(options->objectForKey(QOSTR("viewStyle")), &style))
        result.viewStyle = static_cast<long>(style);
    if (auto* url = qo_cast<QOURL>(options->objectForKey(QOSTR("defaultDirectory"))))
        result.defaultDirectory = url;
    return result;
}
