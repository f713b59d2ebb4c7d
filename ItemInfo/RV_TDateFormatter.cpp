/*
 * Turns dates into text through one set of cached formatters. A class operation takes the lock,
 * asks the controller for the formatter of a slot, which is made there if absent, and either
 * formats with it (FormatWith) or copies it for the caller (CopyOf). The formatter itself chooses
 * between the no-date text, the time alone and the usual text. A system change runs reset, which
 * empties the slots under the same lock, so a pointer to a shared formatter must not be used once
 * the lock is released.
 */
#include "ItemInfo/RV_TDateFormatter.h"

#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QONotificationQueue.h"
#include "Platform/Object/QOString.h"
#include "Platform/Text/QOSystemChangeSignals.h"
#include "Shared/RV_TMidnightTimer.h"
#include "Shared/Tavin/TRelativeDates.h"

#include <mutex>

const char* const kRovanDateTimeFormattersChangedNotification = "kRovanDateTimeFormattersChangedNotification";

QO_DEFINE_CLASS(RV_TValidatingDateFormatter, QODateFormatter)
QO_END_CLASS

namespace {

// The date formatter lock: recursive, because the relative short date-only formatter asks the
// class operations for its time-only formatter while a class operation holds the lock. It is not
// the lock of any other formatter.
std::recursive_mutex& SFormatterLock() {
    // Allocated and not deleted, so that threads still formatting while the process exits find a
    // live mutex.
    static std::recursive_mutex* const sLock = new std::recursive_mutex;
    return *sLock;
}

TQORef<RV_TValidatingDateFormatter> NewFormatter() {
    TAutoRef<RV_TValidatingDateFormatter*> made(
        static_cast<RV_TValidatingDateFormatter*>((new RV_TValidatingDateFormatter)->init()));
    return TQORef<RV_TValidatingDateFormatter>(made.get());
}

TQORef<RV_TValidatingDateFormatter> NewFormatter(QODateFormatterStyle dateStyle,
                                                 QODateFormatterStyle timeStyle, bool relative) {
    TQORef<RV_TValidatingDateFormatter> formatter = NewFormatter();
    formatter->setDateStyle(dateStyle);
    formatter->setTimeStyle(timeStyle);
    formatter->setDoesRelativeDateFormatting(relative);
    return formatter;
}

// The dates that stand for a missing one.
bool IsNoDate(const QODate* date) {
    // The comparison is exact: one second after midnight on 1 January 1904 is already an ordinary
    // date. The date must not be null, which stringForObjectValue has checked.
    const double at = date->timeIntervalSinceReferenceDate();
    return at == QODate::distantPast()->timeIntervalSinceReferenceDate() ||
           at == QODate::distantFuture()->timeIntervalSinceReferenceDate() ||
           at == MidnightJan1st1904().AsAbsoluteTime();
}

// The text of a date by one of the controller's formatters, under the lock.
template <class Get> TString FormatWith(const QODate* date, Get get) {
    // Declared before the lock and so destroyed after it: objects autoreleased while formatting
    // are let go when other threads can format again.
    QOAutoreleasePool pool;
    std::lock_guard<std::recursive_mutex> lock(SFormatterLock());
    RV_TValidatingDateFormatter* formatter = get(*RV_TDateFormatterController::dateFormatterController());
    // The TString is made before the lock and the pool end. A null date gives the empty text, by
    // the formatter's own check.
    return TString(formatter->stringForObjectValue(date));
}

// A copy of one of the controller's formatters, owned by the caller.
template <class Get> TQORef<RV_TValidatingDateFormatter> CopyOf(Get get) {
    // Copying needs the lock too, since another thread may be formatting with the original or
    // resetting the slots. The copy sits in no slot, so a later reset does not take it from its
    // caller.
    std::lock_guard<std::recursive_mutex> lock(SFormatterLock());
    RV_TValidatingDateFormatter* formatter = get(*RV_TDateFormatterController::dateFormatterController());
    TAutoRef<RV_TValidatingDateFormatter*> copy(static_cast<RV_TValidatingDateFormatter*>(formatter->copy()));
    return TQORef<RV_TValidatingDateFormatter>(copy.get());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// RV_TValidatingDateFormatter

QOString* RV_TValidatingDateFormatter::stringForObjectValue(const QOObject* value) const {
    if (!value || !value->isKindOfClass(QODate::Class())) return QOString::emptyString();
    const auto* date = static_cast<const QODate*>(value);
    // In the relative short date-only style a date of today, say at 14:30, comes out as its time,
    // while yesterday's goes on to the base class. With another date style or a time part this
    // branch is skipped.
    if (doesRelativeDateFormatting() && dateStyle() == QODateFormatterShortStyle &&
        timeStyle() == QODateFormatterNoStyle && IsToday(TDate(date->timeIntervalSinceReferenceDate()))) {
        // Within FormatWith this call takes the lock a second time on the same thread. It also
        // writes a member from a const method, so even formatting needs one thread at a time per
        // formatter.
        if (!fTimeOnlyFormatter) fTimeOnlyFormatter = RV_TDateFormatter::timeOnlyFormatter();
        return fTimeOnlyFormatter->stringForObjectValue(date);
    }
    if (IsNoDate(date)) return const_cast<QOString*>(NoDateString().StringRef());
    QOString* text = QODateFormatter::stringForObjectValue(date);
    return text ? text : QOString::emptyString();
}

bool RV_TValidatingDateFormatter::_tracksCacheGenerationCount() const {
    return true;
}

// ---------------------------------------------------------------------------------------------
// RV_TDateFormatterController

RV_TDateFormatterController* RV_TDateFormatterController::dateFormatterController() {
    // Made once and never destroyed; its observers hold it weakly.
    static std::shared_ptr<RV_TDateFormatterController>* const sController = [] {
        // _init derives a weak pointer from the shared one, which must therefore exist first, so
        // this work cannot move into the constructor. It runs inside the static's initialisation
        // and must not call dateFormatterController, which would enter that initialisation again.
        auto* holder = new std::shared_ptr<RV_TDateFormatterController>(new RV_TDateFormatterController);
        (*holder)->_init(*holder);
        return holder;
    }();
    return sController->get();
}

void RV_TDateFormatterController::_init(const std::shared_ptr<RV_TDateFormatterController>& self) {
    fWeakSelf = self;
    // One handler serves the four notifications. It holds the controller weakly, since the
    // observers belong to the controller and a strong reference would make a cycle.
    auto resetter = [weak = fWeakSelf] {
        if (std::shared_ptr<RV_TDateFormatterController> controller = weak.lock()) controller->reset();
    };
    StartObserving(fObservers, TString(kQOSystemTimeZoneDidChangeNotification), resetter, nullptr);
    StartObserving(fObservers, TString(kQOCurrentLocaleDidChangeNotification), resetter, nullptr);
    StartObserving(fObservers, TString(kQOSystemClockDidChangeNotification), resetter, nullptr);
    StartObserving(fObservers, TString(RovanDayChangeNotification), resetter, nullptr);
}

// Relies on the order of Slot: each relative slot follows its plain one.
// shortDateOnlyFormatter(true) passes kShortDateOnly, which is 2, and gets slot 3; a new style
// needs its two enumerators side by side. The caller must hold the lock, since the test and the
// filling are not guarded here.
RV_TValidatingDateFormatter* RV_TDateFormatterController::pairFormatter(Slot plain, bool relative,
                                                                        QODateFormatterStyle dateStyle,
                                                                        QODateFormatterStyle timeStyle) {
    // Both of a pair are made together; whether they exist is told by the plain one.
    if (!fFormatters[plain]) {
        fFormatters[plain] = NewFormatter(dateStyle, timeStyle, false);
        fFormatters[plain + 1] = NewFormatter(dateStyle, timeStyle, true);
    }
    return fFormatters[relative ? plain + 1 : plain].get();
}

RV_TValidatingDateFormatter* RV_TDateFormatterController::shortDateOnlyFormatter(bool relative) {
    return pairFormatter(kShortDateOnly, relative, QODateFormatterShortStyle, QODateFormatterNoStyle);
}

RV_TValidatingDateFormatter* RV_TDateFormatterController::shortDateTimeFormatter(bool relative) {
    return pairFormatter(kShortDateTime, relative, QODateFormatterShortStyle, QODateFormatterShortStyle);
}

RV_TValidatingDateFormatter* RV_TDateFormatterController::mediumDateOnlyFormatter(bool relative) {
    return pairFormatter(kMediumDateOnly, relative, QODateFormatterMediumStyle, QODateFormatterNoStyle);
}

// The date-and-time pairs all take the short time style; only the date part varies with the name.
RV_TValidatingDateFormatter* RV_TDateFormatterController::mediumDateTimeFormatter(bool relative) {
    return pairFormatter(kMediumDateTime, relative, QODateFormatterMediumStyle, QODateFormatterShortStyle);
}

RV_TValidatingDateFormatter* RV_TDateFormatterController::longDateTimeFormatter(bool relative) {
    return pairFormatter(kLongDateTime, relative, QODateFormatterLongStyle, QODateFormatterShortStyle);
}

RV_TValidatingDateFormatter* RV_TDateFormatterController::fullDateOnlyFormatter(bool relative) {
    return pairFormatter(kFullDateOnly, relative, QODateFormatterFullStyle, QODateFormatterNoStyle);
}

RV_TValidatingDateFormatter* RV_TDateFormatterController::fullDateTimeFormatter(bool relative) {
    return pairFormatter(kFullDateTime, relative, QODateFormatterFullStyle, QODateFormatterShortStyle);
}

RV_TValidatingDateFormatter* RV_TDateFormatterController::timeOnlyFormatter() {
    if (!fFormatters[kTimeOnly]) {
        fFormatters[kTimeOnly] = NewFormatter();
        fFormatters[kTimeOnly]->setTimeStyle(QODateFormatterShortStyle);
    }
    return fFormatters[kTimeOnly].get();
}

RV_TValidatingDateFormatter* RV_TDateFormatterController::fileNameTimeFormatter() {
    if (!fFormatters[kFileNameTime]) {
        QOAutoreleasePool pool;
        TQORef<RV_TValidatingDateFormatter> formatter = NewFormatter();
        // The style comes first because the pattern is read back from it: HH:mm:ss becomes
        // HH.mm.ss, and 14:05:09 is written 14.05.09. The edited pattern belongs to the locale of
        // that moment; after a locale change, reset drops the formatter and the next request
        // derives it anew.
        formatter->setTimeStyle(QODateFormatterMediumStyle);
        TString pattern(formatter->dateFormat());
        pattern.ReplaceCharacters(u':', u'.');
        formatter->setDateFormat(pattern);
        fFormatters[kFileNameTime] = formatter;
    }
    return fFormatters[kFileNameTime].get();
}

RV_TValidatingDateFormatter* RV_TDateFormatterController::fileNameDateTimeFormatter() {
    if (!fFormatters[kFileNameDateTime]) {
        TQORef<RV_TValidatingDateFormatter> formatter = NewFormatter();
        // The pattern is a localised string read when the formatter is made, so no date or time
        // style is set.
        formatter->setDateFormat(LocalizedStringOrKey(KFSTR("DATE_FORMATTER1")));
        fFormatters[kFileNameDateTime] = formatter;
    }
    return fFormatters[kFileNameDateTime].get();
}

void RV_TDateFormatterController::reset() {
    {
        // The formatters are let go outside the lock.
        std::array<TQORef<RV_TValidatingDateFormatter>, kSlotCount> dropped;
        {
            std::lock_guard<std::recursive_mutex> lock(SFormatterLock());
            // The swap moves the references out in one short step; threads waiting for the lock
            // then find empty slots and make new formatters.
            dropped.swap(fFormatters);
        }
    }
    InvalidateFormatters();
    // The days are recomputed before the notification goes out, so an observer that formats again
    // at once gets new formatters and the new today. The lock is free by now, so an observer that
    // waits for another thread's formatting does not block it.
    RecomputeCachedRelativeDates();
    QOAutoreleasePool pool;
    QONotificationQueue::defaultQueue()->enqueueNotification_postingStyle_coalesceMask_forModes(
        QONotification::notificationWithName_object(
            QOString::stringWithUTF8String(kRovanDateTimeFormattersChangedNotification), nullptr),
        QOPostNow, QONotificationCoalescingOnName, nullptr);
}

// ---------------------------------------------------------------------------------------------
// RV_TDateFormatter

TString RV_TDateFormatter::shortDateOnly_relative(const QODate* date, bool relative) {
    // This operation and the next six differ only in the formatter they ask for. The lambda runs
    // inside FormatWith with the lock held, as the controller's operations require.
    return FormatWith(
        date, [relative](RV_TDateFormatterController& c) { return c.shortDateOnlyFormatter(relative); });
}

TString RV_TDateFormatter::shortDateTime_relative(const QODate* date, bool relative) {
    return FormatWith(
        date, [relative](RV_TDateFormatterController& c) { return c.shortDateTimeFormatter(relative); });
}

TString RV_TDateFormatter::mediumDateOnly_relative(const QODate* date, bool relative) {
    return FormatWith(
        date, [relative](RV_TDateFormatterController& c) { return c.mediumDateOnlyFormatter(relative); });
}

TString RV_TDateFormatter::mediumDateTime_relative(const QODate* date, bool relative) {
    return FormatWith(
        date, [relative](RV_TDateFormatterController& c) { return c.mediumDateTimeFormatter(relative); });
}

TString RV_TDateFormatter::longDateTime_relative(const QODate* date, bool relative) {
    return FormatWith(
        date, [relative](RV_TDateFormatterController& c) { return c.longDateTimeFormatter(relative); });
}

TString RV_TDateFormatter::fullDateOnly_relative(const QODate* date, bool relative) {
    return FormatWith(
        date, [relative](RV_TDateFormatterController& c) { return c.fullDateOnlyFormatter(relative); });
}

TString RV_TDateFormatter::fullDateTime_relative(const QODate* date, bool relative) {
    return FormatWith(
        date, [relative](RV_TDateFormatterController& c) { return c.fullDateTimeFormatter(relative); });
}

// The controller's operation of the same name returns the shared formatter, this one a copy. Many
// dates then cost one locking for the copy, not one per text; a relative short date-only copy
// locks once more when it first meets a date of today.
TQORef<RV_TValidatingDateFormatter> RV_TDateFormatter::shortDateOnlyFormatter(bool relative) {
    return CopyOf([relative](RV_TDateFormatterController& c) { return c.shortDateOnlyFormatter(relative); });
}

TQORef<RV_TValidatingDateFormatter> RV_TDateFormatter::shortDateTimeFormatter(bool relative) {
    return CopyOf([relative](RV_TDateFormatterController& c) { return c.shortDateTimeFormatter(relative); });
}

TQORef<RV_TValidatingDateFormatter> RV_TDateFormatter::mediumDateOnlyFormatter(bool relative) {
    return CopyOf([relative](RV_TDateFormatterController& c) { return c.mediumDateOnlyFormatter(relative); });
}

TQORef<RV_TValidatingDateFormatter> RV_TDateFormatter::mediumDateTimeFormatter(bool relative) {
    return CopyOf([relative](RV_TDateFormatterController& c) { return c.mediumDateTimeFormatter(relative); });
}

TQORef<RV_TValidatingDateFormatter> RV_TDateFormatter::longDateTimeFormatter(bool relative) {
    return CopyOf([relative](RV_TDateFormatterController& c) { return c.longDateTimeFormatter(relative); });
}

TQORef<RV_TValidatingDateFormatter> RV_TDateFormatter::fullDateOnlyFormatter(bool relative) {
    return CopyOf([relative](RV_TDateFormatterController& c) { return c.fullDateOnlyFormatter(relative); });
}

TQORef<RV_TValidatingDateFormatter> RV_TDateFormatter::fullDateTimeFormatter(bool relative) {
    return CopyOf([relative](RV_TDateFormatterController& c) { return c.fullDateTimeFormatter(relative); });
}

TString RV_TDateFormatter::timeOnly(const QODate* date) {
    return FormatWith(date, [](RV_TDateFormatterController& c) { return c.timeOnlyFormatter(); });
}

TQORef<RV_TValidatingDateFormatter> RV_TDateFormatter::timeOnlyFormatter() {
    return CopyOf([](RV_TDateFormatterController& c) { return c.timeOnlyFormatter(); });
}

TString RV_TDateFormatter::fileNameTime(const QODate* date) {
    return FormatWith(date, [](RV_TDateFormatterController& c) { return c.fileNameTimeFormatter(); });
}

TString RV_TDateFormatter::fileNameDateTime(const QODate* date) {
    return FormatWith(date, [](RV_TDateFormatterController& c) { return c.fileNameDateTimeFormatter(); });
}

void RV_TDateFormatter::initDateFormatter() {
    // As in FormatWith and CopyOf, the lock is taken before the controller is made, so that it and
    // the static's own guard are entered in one order. Calling this again makes nothing new.
    std::lock_guard<std::recursive_mutex> lock(SFormatterLock());
    RV_TDateFormatterController::dateFormatterController();
}
