// Date text: formatters that write a date in a locale's styles (none, short, medium, long, full,
// for the date and the time of day apart), optionally naming today, yesterday and tomorrow
// instead of dating them, or after an explicit pattern; date intervals and their formatter.
// Backed by ICU.
//
// A formatter's locale and time zone are the current ones unless set. The Unicode library fixes
// both when it builds its formatter, so a formatter is rebuilt inside when its settings change;
// and one that tracks the cache generation (_tracksCacheGenerationCount) is also rebuilt when the
// generation has moved since it was built: the change signals of the time zone, the clock and the
// locale move it (QOSystemChangeSignals.h), and so does installing another default zone. A formatter
// that does not track it keeps the locale and zone it was built with.
//
// A formatter is not synchronized: one thread uses it at a time (make a copy for another thread).
#pragma once

#include "Platform/Object/QODateInterval.h"
#include "Platform/Object/QOObject.h"

#include <cstdint>
#include <memory>

class QOArray;
class QODate;
class QODateInterval;
class QOLocale;
class QOString;
class QOTimeZone;

enum QODateFormatterStyle : unsigned long {
    QODateFormatterNoStyle = 0,
    QODateFormatterShortStyle = 1,
    QODateFormatterMediumStyle = 2,
    QODateFormatterLongStyle = 3,
    QODateFormatterFullStyle = 4,
};

// Where a date text stands, which decides its capitalization (as far as the locale's data says):
// ICU's display contexts of that name.
enum QOFormattingContext : long {
    QOFormattingContextUnknown = 0,
    QOFormattingContextDynamic = 1,
    QOFormattingContextStandalone = 2,
    QOFormattingContextListItem = 3,
    QOFormattingContextBeginningOfSentence = 4,
    QOFormattingContextMiddleOfSentence = 5,
};

// The generation of the settings that date texts depend on (locale, time zone, clock). Any thread.
uint64_t QODateFormatterCacheGeneration();
// Moves the generation on. The change signals call it before they post; so does a change of the
// default zone. Any thread.
void QODateFormatterAdvanceCacheGeneration();

class QODateFormatter : public QOObject {
    QO_CLASS(QODateFormatter, QOObject)
public:
    QODateFormatter();
    // No date and no time style, the current locale and the default zone.
    QODateFormatter* init();

    QODateFormatterStyle dateStyle() const { return fDateStyle; }
    QODateFormatterStyle timeStyle() const { return fTimeStyle; }
    // Setting a style drops an explicit pattern: the styles give the pattern again.
    void setDateStyle(QODateFormatterStyle style);
    void setTimeStyle(QODateFormatterStyle style);
    // Whether a date of the day before yesterday to the day after tomorrow is named (as far as the
    // locale names such days) in place of its date part. Only with a date style and no explicit
    // pattern.
    bool doesRelativeDateFormatting() const { return fRelative; }
    void setDoesRelativeDateFormatting(bool relative);

    // The pattern in use (autoreleased): the explicit one, else the one the styles give in the
    // formatter's locale (the plain, not the relative form); empty with neither styles nor pattern.
    QOString* dateFormat() const;
    // The explicit pattern, or null when the styles give it (nothing is built to answer).
    QOString* explicitDateFormat() const { return fPattern.get(); }
    // An explicit pattern (null or empty: the styles' again).
    void setDateFormat(const QOString* pattern);

    // The pattern that best writes the fields of a template ("yMMMd", "LLLL") in a locale (null:
    // the current one, with its calendar), autoreleased; null for an empty template.
    static QOString* dateFormatFromTemplate(const QOString* dateTemplate, QOLocale* locale);

    // Where the texts stand (QOFormattingContextUnknown: no capitalization change).
    QOFormattingContext formattingContext() const { return fContext; }
    void setFormattingContext(QOFormattingContext context);
    // The stand-alone wide month names of the formatter's calendar, January (or the calendar's
    // first month) first, capitalized for the formatting context (autoreleased).
    QOArray* standaloneMonthSymbols() const;

    // The locale set, else the current locale (autoreleased). Null sets the current locale.
    QOLocale* locale() const;
    void setLocale(QOLocale* locale);
    // The zone set, else the default zone (autoreleased). Null sets the default zone.
    QOTimeZone* timeZone() const;
    void setTimeZone(QOTimeZone* zone);

    // The text of a date (autoreleased); null for a null date.
    QOString* stringFromDate(const QODate* date) const;
    // The text of a date object (autoreleased); null for any other value.
    virtual QOString* stringForObjectValue(const QOObject* value) const;

    // A formatter of the same class and settings (+1); its state inside is its own.
    QOObject* copy() const override;

    // Whether the formatter follows the cache generation (see above). The base answers false.
    virtual bool _tracksCacheGenerationCount() const;

protected:
    ~QODateFormatter() override;

private:
    struct Engine;
    // The engine for the current settings, built when missing or stale.
    Engine& engine() const;
    // The text of a finite date by the engine, written afresh (autoreleased).
    QOString* writeDate(Engine& e, double absolute) const;
    void settingsChanged();

    QODateFormatterStyle fDateStyle = QODateFormatterNoStyle;
    QODateFormatterStyle fTimeStyle = QODateFormatterNoStyle;
    bool fRelative = false;
    QOFormattingContext fContext = QOFormattingContextUnknown;
    QOStrong<QOString> fPattern;    // the explicit pattern, or null
    QOStrong<QOLocale> fLocale;     // null: the current locale
    QOStrong<QOTimeZone> fTimeZone; // null: the default zone
    mutable std::unique_ptr<Engine> fEngine;
};

// Writes date intervals by a date template ("yMMMd": year, abbreviated month and day), sharing
// what the two ends have in common ("Nov 14 – Dec 24, 2023"), in the current locale and the default
// zone. It follows the cache generation. One thread at a time, like the date formatter.
class QODateIntervalFormatter : public QOObject {
    QO_CLASS(QODateIntervalFormatter, QOObject)
public:
    QODateIntervalFormatter();
    // The template "yMMMd".
    QODateIntervalFormatter* init();

    QOString* dateTemplate() const { return fTemplate.get(); }
    void setDateTemplate(const QOString* dateTemplate);

    // The text of the interval (autoreleased); null for a null interval or when none can be made.
    QOString* stringFromDateInterval(const QODateInterval* interval) const;
    QOString* stringFromDate_toDate(const QODate* from, const QODate* to) const;

protected:
    ~QODateIntervalFormatter() override;

private:
    struct Engine;
    QOStrong<QOString> fTemplate;
    mutable std::unique_ptr<Engine> fEngine;
};
