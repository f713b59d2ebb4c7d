// Signals of changes to the system's time zone, clock and locale, and of waking from sleep,
// posted on the local default notification centre (no object) on the main thread.
//
// - The time zone: /etc/localtime and /etc/timezone are watched with inotify. A change
//   makes the new system zone ICU's default (QOTimeZoneSystemZoneChanged), then posts
//   kQOSystemTimeZoneDidChangeNotification and then kQOSystemClockDidChangeNotification, since
//   every local wall time has moved.
// - The clock: a timerfd armed with TFD_TIMER_CANCEL_ON_SET is cancelled whenever the real-time
//   clock is set; each cancellation posts kQOSystemClockDidChangeNotification and re-arms it.
// - The locale: /etc/locale.conf is watched; a change posts
//   kQOCurrentLocaleDidChangeNotification.
// - Waking: the login manager's PrepareForSleep signal on the system bus; its false argument (the
//   system has woken) posts kQOSystemDidWakeNotification. Without a system bus there is no wake
//   signal, silently.
#pragma once

extern const char* const kQOSystemTimeZoneDidChangeNotification;
extern const char* const kQOSystemClockDidChangeNotification;
extern const char* const kQOCurrentLocaleDidChangeNotification;
extern const char* const kQOSystemDidWakeNotification;

// Starts the watchers on the main run loop (the GLib default context). Main thread; later calls
// do nothing.
void QOSystemChangeSignalsStart();

// The handlers behind the watchers, for the watchers and for tests: each posts as described above.
// The time-zone, clock and locale handlers first move the date formatters' cache generation on
// (QODateFormatter.h), so that formatters which follow it give the new texts to the observers.
void QOSystemChangeSignalsTimeZoneChanged();
void QOSystemChangeSignalsClockChanged();
void QOSystemChangeSignalsLocaleChanged();
// `sleeping` is PrepareForSleep's argument: true before sleeping (nothing is posted), false on
// waking.
void QOSystemChangeSignalsPrepareForSleep(bool sleeping);
