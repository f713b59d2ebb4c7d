// The shared date formatters: every date and time text of the browser comes from them.
//
// RV_TDateFormatter formats a date in one of seven date styles, plain or relative (today,
// yesterday and tomorrow named instead of dated), as a time of day, or in the two forms used inside
// file names, and hands out copies of its formatters to callers that format many dates. Behind it
// one RV_TDateFormatterController keeps one formatter per style and relative flag, made on first
// use, and throws them all away when the time zone, the locale, the clock or the calendar day
// changes; it then posts kRovanDateTimeFormattersChangedNotification.
//
// Any thread: the class operations serialize on one recursive lock, held while a shared formatter
// formats. The copies ("...Formatter") belong to the caller, who uses them without the lock (one
// thread at a time), so callers on many threads at once each format with a copy of their own.
#pragma once

#include "Platform/Text/QODateFormatter.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"

#include <array>
#include <memory>
#include <vector>

class QODate;

// Posted (no object, no user information) after the formatters were thrown away.
extern const char* const kRovanDateTimeFormattersChangedNotification;

// A date formatter that writes the no-date text for the dates that stand for a missing one (the
// distant past and future, midnight UTC on 1 January 1904), and only the time for today's dates in
// the relative short date-only style. It follows changes of locale, time zone and clock.
class RV_TValidatingDateFormatter : public QODateFormatter {
    QO_CLASS(RV_TValidatingDateFormatter, QODateFormatter)
public:
    // A text for every value: the empty text for anything but a date.
    QOString* stringForObjectValue(const QOObject* value) const override;
    bool _tracksCacheGenerationCount() const override;

private:
    // The time-of-day formatter of today's dates: a copy of the shared one, fetched when first
    // needed and kept for this formatter's life.
    mutable TQORef<QODateFormatter> fTimeOnlyFormatter;
};

class RV_TDateFormatterController {
public:
    // The one controller, made on the first call (with its observers).
    static RV_TDateFormatterController* dateFormatterController();

    // The shared formatters themselves, made on first request. They take no lock: only the class
    // operations of RV_TDateFormatter call them, with the lock held.
    RV_TValidatingDateFormatter* shortDateOnlyFormatter(bool relative);
    RV_TValidatingDateFormatter* shortDateTimeFormatter(bool relative);
    RV_TValidatingDateFormatter* mediumDateOnlyFormatter(bool relative);
    RV_TValidatingDateFormatter* mediumDateTimeFormatter(bool relative);
    RV_TValidatingDateFormatter* longDateTimeFormatter(bool relative);
    RV_TValidatingDateFormatter* fullDateOnlyFormatter(bool relative);
    RV_TValidatingDateFormatter* fullDateTimeFormatter(bool relative);
    RV_TValidatingDateFormatter* timeOnlyFormatter();
    RV_TValidatingDateFormatter* fileNameTimeFormatter();
    RV_TValidatingDateFormatter* fileNameDateTimeFormatter();

    // Drops every formatter, drops the number formatters, recomputes today, yesterday and
    // tomorrow, and posts kRovanDateTimeFormattersChangedNotification on the calling thread.
    void reset();

private:
    enum Slot : size_t {
        kShortDateTime,
        kShortDateTimeRelative,
        kShortDateOnly,
        kShortDateOnlyRelative,
        kMediumDateTime,
        kMediumDateTimeRelative,
        kMediumDateOnly,
        kMediumDateOnlyRelative,
        kLongDateTime,
        kLongDateTimeRelative,
        kFullDateTime,
        kFullDateTimeRelative,
        kFullDateOnly,
        kFullDateOnlyRelative,
        kTimeOnly,
        kFileNameTime,
        kFileNameDateTime,
        kSlotCount,
    };

    RV_TDateFormatterController() = default;
    void _init(const std::shared_ptr<RV_TDateFormatterController>& self);
    // The formatter of a style pair: the plain one in `plain`, the relative one in the slot after.
    RV_TValidatingDateFormatter* pairFormatter(Slot plain, bool relative, QODateFormatterStyle dateStyle,
                                               QODateFormatterStyle timeStyle);

    std::array<TQORef<RV_TValidatingDateFormatter>, kSlotCount> fFormatters;
    std::vector<TNotificationCenterObserver> fObservers;
    std::weak_ptr<RV_TDateFormatterController> fWeakSelf;
};

// Class operations only.
class RV_TDateFormatter {
public:
    RV_TDateFormatter() = delete;

    // The text of a date in a style; `relative` picks the relative formatter of the pair.
    static TString shortDateOnly_relative(const QODate* date, bool relative);
    static TString shortDateTime_relative(const QODate* date, bool relative);
    static TString mediumDateOnly_relative(const QODate* date, bool relative);
    static TString mediumDateTime_relative(const QODate* date, bool relative);
    static TString longDateTime_relative(const QODate* date, bool relative);
    static TString fullDateOnly_relative(const QODate* date, bool relative);
    static TString fullDateTime_relative(const QODate* date, bool relative);

    static TString shortDateOnly(const QODate* date) { return shortDateOnly_relative(date, false); }
    static TString shortDateTime(const QODate* date) { return shortDateTime_relative(date, false); }
    static TString mediumDateOnly(const QODate* date) { return mediumDateOnly_relative(date, false); }
    static TString mediumDateTime(const QODate* date) { return mediumDateTime_relative(date, false); }
    static TString longDateTime(const QODate* date) { return longDateTime_relative(date, false); }
    static TString fullDateOnly(const QODate* date) { return fullDateOnly_relative(date, false); }
    static TString fullDateTime(const QODate* date) { return fullDateTime_relative(date, false); }

    static TString relativeShortDateOnly(const QODate* date) { return shortDateOnly_relative(date, true); }
    static TString relativeShortDateTime(const QODate* date) { return shortDateTime_relative(date, true); }
    static TString relativeMediumDateOnly(const QODate* date) { return mediumDateOnly_relative(date, true); }
    static TString relativeMediumDateTime(const QODate* date) { return mediumDateTime_relative(date, true); }
    static TString relativeLongDateTime(const QODate* date) { return longDateTime_relative(date, true); }
    static TString relativeFullDateOnly(const QODate* date) { return fullDateOnly_relative(date, true); }
    static TString relativeFullDateTime(const QODate* date) { return fullDateTime_relative(date, true); }

    // New copies of the shared formatters, owned by the caller.
    static TQORef<RV_TValidatingDateFormatter> shortDateOnlyFormatter(bool relative);
    static TQORef<RV_TValidatingDateFormatter> shortDateTimeFormatter(bool relative);
    static TQORef<RV_TValidatingDateFormatter> mediumDateOnlyFormatter(bool relative);
    static TQORef<RV_TValidatingDateFormatter> mediumDateTimeFormatter(bool relative);
    static TQORef<RV_TValidatingDateFormatter> longDateTimeFormatter(bool relative);
    static TQORef<RV_TValidatingDateFormatter> fullDateOnlyFormatter(bool relative);
    static TQORef<RV_TValidatingDateFormatter> fullDateTimeFormatter(bool relative);

    // The time of day, and a copy of its formatter.
    static TString timeOnly(const QODate* date);
    static TQORef<RV_TValidatingDateFormatter> timeOnlyFormatter();

    // The two forms used inside file names: the time of day, and the date and time; neither holds
    // a ":" or a "/".
    static TString fileNameTime(const QODate* date);
    static TString fileNameDateTime(const QODate* date);

    // Makes the controller (and its observers) now rather than on first use.
    static void initDateFormatter();
};
