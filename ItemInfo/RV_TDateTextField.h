// RV_TDateTextField: a text field that shows one date, or one date interval, and picks by itself
// how detailed the text is. Of five levels, from the full date and time down to a short date, it
// shows the most detailed one that fits its width, and picks again when the width, the font, the
// size limits, the relative-dates setting or the system's date formats change. With relative
// dates, today's date shows only its time at the shortest level.
//
// Two ways of picking: with autoFormatToFit (the default) the field measures the texts of its own
// date, level by level; without it, it compares its width with the widest text each level can
// ever produce, kept in one process-wide cache per set of text attributes, so fields of one width
// and one font use one level whatever their dates.
//
// Main thread only, except the width cache, which any thread may fill under its mutex.
#pragma once

#include "Platform/Object/QODate.h"
#include "Platform/Object/QODateInterval.h"
#include "Platform/Object/QODictionary.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/Tavin/RV_TTextField.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"

#include <cstdint>
#include <mutex>
#include <vector>

// The levels of detail, most detailed first; any other value stands for no date.
enum TDateFormatDetailLevel : int32_t {
    kDateFormatFullDateTime = 0,
    kDateFormatLongDateTime = 1,
    kDateFormatMediumDateTime = 2,
    kDateFormatShortDateTime = 3,
    kDateFormatShortDateOrTimeOnly = 4,
};

// One candidate text. A measured entry's width is the text's width in the field's attributes
// plus 4, rounded up; an unmeasured entry's width is not set (0) or taken from the cache.
struct TFormattedDateEntry {
    double width = 0;
    TString text;
    TDateFormatDetailLevel level = kDateFormatFullDateTime;

    // The text of a date at a level.
    static TString TextForLevel(const QODate* date, TDateFormatDetailLevel level, bool relative);
    // A measured entry of the date at the level.
    static TFormattedDateEntry Measured(const QODate* date, TDateFormatDetailLevel level, bool relative,
                                        QODictionary* attributes);
    // An unmeasured entry: the text only.
    static TFormattedDateEntry Unmeasured(const QODate* date, TDateFormatDetailLevel level, bool relative);
};

// The widest text of each level, for one set of text attributes at a time.
class TDateFormatMaxWidthsCache {
public:
    TDateFormatMaxWidthsCache() = delete;

    // Fills the table with one unmeasured entry per level (0 to 4), its width the cached maximum
    // of the level for the relative flag and its text empty; measures all levels first when the
    // attributes differ from those cached.
    static void BuildFormattedDateTable(std::vector<TFormattedDateEntry>& table, QODictionary* attributes,
                                        bool relative);
    // The widest text of the level over one day of each weekday in every month of this year.
    static double LongestDateForLevel(TDateFormatDetailLevel level, bool relative, QODictionary* attributes);

    struct Widths {
        double plain[5] = {0, 0, 0, 0, 0};
        double relative[5] = {0, 0, 0, 0, 0};
        TQORef<QODictionary> attributes;
    };
    // Tests and benchmarks: forgets the cache, and counts its rebuilds.
    static void _ResetForTesting();
    static uint64_t _RebuildCountForTesting();

    // The widths and the attributes they were measured with (none at first), and their guard.
    static Widths sLastCachedDateFormatWidths;
    static std::mutex sLastCachedDateFormatWidthsLock;
};

class RV_TDateTextField : public RV_TTextField {
    QO_CLASS(RV_TDateTextField, RV_TTextField)
public:
    RV_TDateTextField();
    QOClass* cellClass() const override;

    QODate* date() const { return _date.get(); }
    // Nil stores the distant past; an equal date changes nothing; otherwise the interval goes.
    void setDate(QODate* date);
    QODateInterval* dateInterval() const { return _dateInterval.get(); }
    // An equal interval (or nil when there is none) changes nothing; otherwise the date goes.
    void setDateInterval(QODateInterval* interval);
    // A date or an interval goes to its setter; anything else is a plain value.
    void setObjectValue(QOObject* value) override;

    bool useRelativeDates() const { return _useRelativeDates; }
    void setUseRelativeDates(bool flag);
    bool autoFormatToFit() const { return _autoFormatToFit; }
    void setAutoFormatToFit(bool flag);
    bool suspendReformat() const { return _suspendReformat; }
    void setSuspendReformat(bool flag);

    void setFont(QOFont* font) override;
    void setControlSize(QOControlSize size) override;
    void setMaxSize(QOSize size) override;
    void setMinSize(QOSize size) override;
    void setFrameSize(QOSize size) override;
    void applySettingsFrom(RV_TTextField* other) override;

    // Empties the candidates and picks again (nothing while suspended).
    void reformat();
    // Picks among the candidates and shows the text.
    void formatToFit();
    double availableTextWidth() const;
    double smallestWidthForCurrentFormat();
    QOSize calcIdealSizeImpl() const override;

    // Tests: the candidate table, and how many texts this field has made.
    const std::vector<TFormattedDateEntry>& _dateFormatTableForTesting() const { return _dateFormatTable; }
    uint64_t _textsMadeForTesting() const { return fTextsMade; }

protected:
    ~RV_TDateTextField() override;
    void initCommon() override;
    void awakeCommon() override;

private:
    // Shows a chosen text (the inherited string setter).
    void show(const TString& text);

    std::vector<TFormattedDateEntry> _dateFormatTable;
    TNotificationCenterObserver _dateTimeFormatterChangedObserver;
    bool _suspendReformat = false;
    bool _autoFormatToFit = false;
    bool _useRelativeDates = false;
    TQORef<QODate> _date;
    TQORef<QODateInterval> _dateInterval;
    uint64_t fTextsMade = 0;
};
