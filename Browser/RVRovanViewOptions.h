// The creation options of an embeddable browser view, read from the host's dictionary. Every key
// is optional. Values are read with the lenient boolean and integer conversions of boxed values (a
// number, or a text that converts); a value of any other kind counts as absent, as do a URL list
// that is not an array and token data shorter than 32 bytes.
#pragma once

#include "Platform/Object/QOArray.h"
#include "Shared/TRef.h"

#include <array>
#include <cstdint>
#include <optional>

class QODictionary;
class QOURL;

struct RVRovanViewCreationOptions {
    std::optional<bool> saveMode;            // "saveMode"
    TQORef<QOArray> ubiquityContainerURLs;   // "ubiquityContainerURLs", when an array
    std::optional<std::array<uint8_t, 32>> auditToken; // "auditToken": its first 32 bytes
    std::optional<bool> nimbraPanel;         // "NimbraPanel"
    long viewStyle = -1;                     // "viewStyle"; -1 when absent
    TQORef<QOURL> defaultDirectory;          // "defaultDirectory", when a URL

    // The open-panel guts are used exactly when "saveMode" is present and false.
    bool usesOpenPanelGuts() const { return saveMode.has_value() && !*saveMode; }
    // App-centric features: "NimbraPanel" when present, else on exactly for the open-panel guts.
    bool enableAppCentricFeatures() const { return nimbraPanel.value_or(usesOpenPanelGuts()); }

    // Nil reads as no options.
    static RVRovanViewCreationOptions Read(const QODictionary* options);
};
