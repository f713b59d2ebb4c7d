/*
 * Calls InvalidateFormatters whenever the number-preferences notification arrives, through a
 * single observer that exists from Initialize to Finalize.
 */
#include "Shared/TFormatterPrefsMonitor.h"

#include "Shared/TBaseFormatter.h"

const char* const kMeridaneNumberPreferencesChangedNotification = "MeridaneNumberPreferencesChangedNotification";

namespace {
TFormatterPrefsMonitor* gMonitor = nullptr;
}

TFormatterPrefsMonitor::TFormatterPrefsMonitor()
    : IPrefsObserver({TString(kMeridaneNumberPreferencesChangedNotification)}, {}) {}

void TFormatterPrefsMonitor::Initialize() {
    // A repeated call keeps the existing observer, so there is never a second registration to
    // invalidate twice.
    if (!gMonitor) gMonitor = new TFormatterPrefsMonitor;
}

void TFormatterPrefsMonitor::Finalize() {
    delete gMonitor;
    gMonitor = nullptr;
}

void TFormatterPrefsMonitor::PrefChanged(const TString&) { InvalidateFormatters(); }

void TFormatterPrefsMonitor::PrefChanged(UDefaults::RegistryID) {}
