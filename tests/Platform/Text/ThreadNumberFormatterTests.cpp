// The formatters of the calling thread: one per configuration and thread, made afresh after an
// invalidation with the locale of that moment.
#include "Platform/Object/QOString.h"
#include "Platform/Text/QOFileSizeText.h"
#include "Platform/Text/QONumberFormatter.h"

#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace {

// With the default of -1 the digits follow the style: in the cases below the decimal style keeps
// the .25 of 1234567.25, while no style rounds -12.75 to -13.
QONumberFormatterConfiguration Configuration(bool systemLocale, QONumberFormatterStyle style,
                                             long maximum = -1, long minimum = -1) {
    QONumberFormatterConfiguration configuration;
    configuration.systemLocale = systemLocale;
    configuration.style = style;
    configuration.maximumFractionDigits = maximum;
    configuration.minimumFractionDigits = minimum;
    return configuration;
}

// Asks for the calling thread's formatter on every call and does not keep the pointer, so a call
// after an invalidation gets the new one. A null formatter leaves the text empty, which fails the
// comparison.
std::u16string Formatted(const QONumberFormatterConfiguration& configuration, double value) {
    std::u16string text;
    QONumberFormatter* formatter = QOThreadNumberFormatter(configuration);
    if (formatter) formatter->formatDouble(value, text);
    return text;
}

std::string SizeText(long long size) {
    QOStrong<QOString> text = QOStrong<QOString>::Adopt(QOCreateFileSizeText(size, 0));
    return text ? text->utf8() : std::string("(null)");
}

// Sets ICU's default locale and invalidates the thread formatters, as a change of the user's
// locale does; answers the locale it replaced.
std::string ChangeDefaultLocale(const char* id) {
    // Copied into a string before the default changes, because uloc_getDefault returns a pointer
    // to storage that belongs to ICU.
    const std::string old = uloc_getDefault();
    // ICU functions do nothing when the status passed in already holds a failure, so it has to
    // start as U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault(id, &status);
    // Must follow uloc_setDefault: a formatter remade between the two steps in the other order
    // would pick up the old locale and keep it.
    QOInvalidateThreadNumberFormatters();
    return old;
}

// Pointer identity shows the reuse within a thread, and the table shows that each configuration
// keeps its own settings. The loop over twenty digit counts runs twice, so the second round asks
// again for configurations that may have been dropped. Its expected length is the "1", the
// separator and the digits: 3 digits give "1.000", 5 units, and 0 digits give just "1".
TEST(ThreadNumberFormatters, OnePerConfigurationAndThreadWithItsSettings) {
    const QONumberFormatterConfiguration grouping = Configuration(false, QONumberFormatterDecimalStyle);
    const QONumberFormatterConfiguration twoDigits =
        Configuration(false, QONumberFormatterDecimalStyle, 2, 2);
    const QONumberFormatterConfiguration system = Configuration(true, QONumberFormatterNoStyle);
    QONumberFormatter* mine = QOThreadNumberFormatter(grouping);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(QOThreadNumberFormatter(grouping), mine);
    EXPECT_NE(QOThreadNumberFormatter(twoDigits), mine);

    // A minimum of 2 pads 1.5 to "1.50", while a minimum of 0 lets 2.0 become "2". With at most 3
    // digits 104.55000305175781 rounds to 104.550, and the trailing zero is dropped.
    const struct {
        QONumberFormatterConfiguration configuration;
        double value;
        const char16_t* text;
    } cases[] = {
        {grouping, 1234567.25, u"1,234,567.25"},
        {twoDigits, 1.5, u"1.50"},
        {Configuration(false, QONumberFormatterDecimalStyle, 1, 0), 2.0, u"2"},
        {Configuration(false, QONumberFormatterNoStyle), 1234567, u"1234567"},
        {system, -12.75, u"-13"},
        {Configuration(true, QONumberFormatterNoStyle, 3, 0), 104.55000305175781, u"104.55"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Formatted(c.configuration, c.value), c.text) << c.value;
    EXPECT_EQ(QOThreadNumberFormatter(twoDigits)->maximumFractionDigits(), 2);
    EXPECT_EQ(QOThreadNumberFormatter(system)->localeIdentifier()->utf8(), "");

    // More configurations than a thread keeps at once: each still formats as configured.
    for (int round = 0; round < 2; ++round)
        for (long digits = 0; digits < 20; ++digits)
            EXPECT_EQ(
                Formatted(Configuration(false, QONumberFormatterDecimalStyle, digits, digits), 1).size(),
                digits ? size_t(digits) + 2 : 1u)
                << digits;

    QONumberFormatter* theirs = nullptr;
    // The join makes the worker's write to theirs visible here. The pointer is only compared
    // afterwards and not dereferenced, since its thread has ended.
    std::thread([&] { theirs = QOThreadNumberFormatter(grouping); }).join();
    EXPECT_NE(theirs, nullptr);
    EXPECT_NE(theirs, QOThreadNumberFormatter(grouping));
}

TEST(ThreadNumberFormatters, AChangeReachesFormattersAlreadyMadeOnOtherThreadsTsan) {
    const QONumberFormatterConfiguration grouping = Configuration(false, QONumberFormatterDecimalStyle);
    const QONumberFormatterConfiguration system = Configuration(true, QONumberFormatterNoStyle, 3, 0);
    // Two signals fix the order: made says that the worker has formatted in the old locale and so
    // has its formatters, changed says that the locale has been replaced. Without the first, the
    // worker might create its formatters only after the change, and the test would prove nothing
    // about existing ones.
    std::promise<void> made, changed;
    std::future<void> madeFuture = made.get_future(), changedFuture = changed.get_future();
    // Written by the worker and read here only after the join, so they need no lock.
    std::u16string before, after, systemAfter;
    std::string sizeBefore, sizeAfter;
    std::thread worker([&] {
        before = Formatted(grouping, 1234567.5);
        sizeBefore = SizeText(1234567);
        made.set_value();
        // The wait is bounded so that the worker ends even if the signal does not come; the later
        // strings then stay empty and their expectations fail.
        if (changedFuture.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return;
        after = Formatted(grouping, 1234567.5);
        sizeAfter = SizeText(1234567);
        systemAfter = Formatted(system, 1234.5);
    });
    ASSERT_EQ(madeFuture.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The worker is blocked on changed at this point, so it does not format while the default
    // locale is being switched.
    const std::string old = ChangeDefaultLocale("de_DE");
    changed.set_value();
    // Joining before the locale is restored makes sure that the worker's second round ran under
    // de_DE.
    worker.join();
    EXPECT_EQ(Formatted(grouping, 1234567.5), u"1.234.567,5"); // this thread's as well
    // Restored so that later tests in the process see the former default. The worker's strings are
    // already built and are not affected.
    ChangeDefaultLocale(old.c_str());

    EXPECT_EQ(before, u"1,234,567.5");
    EXPECT_EQ(sizeBefore, "1.2 MB");
    EXPECT_EQ(after, u"1.234.567,5");
    EXPECT_EQ(sizeAfter, "1,2 MB");
    EXPECT_EQ(systemAfter, u"1234.5"); // the system locale does not follow the user's
    // Back in the old locale after the next invalidation.
    EXPECT_EQ(Formatted(grouping, 1234567.5), u"1,234,567.5");
    EXPECT_EQ(SizeText(1234567), "1.2 MB");
}

} // namespace
