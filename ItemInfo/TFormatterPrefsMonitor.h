// The formatters' one preference observer: when the user changes the number format, the number
// formatters of every thread are dropped, so that each thread's next use makes them afresh. It
// exists from the first InitializeFormatter to the matching last FinalizeFormatter.
#pragma once

#include "Shared/IPrefsObserver.h"

class TFormatterPrefsMonitor final : public IPrefsObserver {
public:
    static void Initialize();
    static void Finalize();

    // The number format changed: drop the number formatters.
    void PrefChanged(const TString& key) override;
    // No registry ids are observed.
    void PrefChanged(UDefaults::RegistryID id) override;

private:
    TFormatterPrefsMonitor();
};

// The global preference change the monitor observes. Nothing on this platform posts it; the
// locale watcher will.
extern const char* const kMeridaneNumberPreferencesChangedNotification;
