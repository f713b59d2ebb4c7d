// The system-wide "show all file name extensions" setting of the document-type registry.
//
// It is the boolean "ShowAllExtensions" of the preference domain "com.meridane.Kindrel" (so the
// file `$XDG_CONFIG_HOME/rovan/com.meridane.Kindrel.plist`, with a managed layer like any
// domain); missing or not a number, it reads false. Whenever its reading changes, set here or by
// another process (or forced by the managed layer), kKRShowAllExtensionsChangedNotification is
// posted on the main run loop, on the default local centre, with no object.
#pragma once

class QOString;

extern QOString* const kKRSystemPreferencesDomain; // "com.meridane.Kindrel"
extern QOString* const kKRShowAllExtensionsKey;    // "ShowAllExtensions"
extern QOString* const
    kKRShowAllExtensionsChangedNotification; // "com.meridane.Kindrel.ShowAllExtensionsChanged"

// The setting (any thread): 1 when extensions are shown, else 0.
unsigned char _KRGetShowAllExtensionsPreference();
// Sets it (any thread). A managed value cannot be changed.
void _KRSetShowAllExtensionsPreference(unsigned char showAllExtensions);
