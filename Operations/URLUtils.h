// Addresses that users type, drop or click: recognizing their scheme, telling file servers
// apart, cleaning loose text into a URL, naming a URL file, and opening a URL with its default
// application, mounting it as a server when no application takes it.
//
// The schemes are the texts of the untranslated table's keys "URL_HEAD_1", "URL_HEAD_2", ...
// (Resources/strings/URLUtilsNonLoc.txt); the key's number gives the kind of the address.
#pragma once

#include "Operations/StMEDesc.h"
#include "Platform/Object/KFTypes.h"
#include "Shared/TString.h"

#include <cstdint>

class URLUtils {
public:
    // The kinds of addresses, by the number of their scheme's key.
    static constexpr uint32_t kKindUnknown = 'unkn';
    static constexpr uint32_t kKindMail = 'ilma';
    static constexpr uint32_t kKindWeb = 'ilht';

    // Whether the text begins with a scheme of the table (its kind set), or, failing that, is a
    // URL some application opens (kind 'unkn').
    static bool IsRecognizedScheme(const TString& text, uint32_t& kind);
    // Whether the text begins with the scheme of a file server a mount can reach (keys 1, 2, 4,
    // 9, 10 and 11).
    static bool IsMountableScheme(const TString& text);
    // Cleans a zero-terminated text (in the system's legacy script encoding) into a URL: a
    // recognized scheme stays as it is, an address with "@" becomes a mail address, one that looks
    // like a web address without its scheme gets the web scheme. Sets the kind, appends the URL's
    // text to `url` and answers true; false for empty text, text holding a character beyond
    // ASCII without a recognized scheme, or text that does not make a URL.
    static bool GetCleanURLIfPossible(const char* text, uint32_t& kind, TString& url);
    // The name of a file holding the URL: unescaped, without its scheme and surrounding slashes,
    // at most 50 characters.
    static TString GetCleanURLFileName(const TString& urlText);
    // Starts mounting the server of the URL as a task: the status of the request (-1069 without a
    // URL). With `showErrors`, a failure is told in an alert ("A20", "A21"), except for 0, -128,
    // 13, -5000 and -1069.
    static int32_t MountServerAtURL(KFURLRef url, bool showErrors, const StMEDesc& requestDescriptor);
    // Opens the URL with its default application; a URL without a scheme is tried once more as a
    // web address, and a file server's URL that no application opens is mounted.
    static int32_t OpenURL(KFURLRef url);

    // The URL as a person reads it: scheme, "://", host and path, with percent escapes replaced.
    static TString DisplayTextOfURL(KFURLRef url);
};
