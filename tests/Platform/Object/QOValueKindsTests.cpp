/*
 * Checks that value objects compare by content rather than by identity, and that their text forms
 * and null results are exact. Each test opens an autorelease pool first, so what the factory
 * methods return needs no release, while the results of copy() are released by hand. The time zone
 * test changes state that the whole process shares, the default zone and the TZ variable, and puts
 * both back before it ends.
 */
#include "Platform/Object/QOData.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOError.h"
#include "Platform/Object/QOLocale.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOUUID.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

namespace {

TEST(QODataValues, ContentEqualityAndCopies) {
    QOAutoreleasePool pool;
    // The explicit length carries the zero byte and the "b" after it; read as a C string, the
    // content would end after "a".
    QOData* d = QOData::dataWithBytes("a\0b", 3);
    QOMutableData* m = QOMutableData::mutableData();
    m->appendBytes("a", 1);
    m->appendBytes("\0b", 2);
    EXPECT_TRUE(d->isEqual(m));
    EXPECT_EQ(d->hash(), m->hash());
    // Copying immutable data gives the same object with one more reference, which the release
    // below balances. Copying mutable data has to give a separate, immutable object.
    QOObject* same = d->copy();
    EXPECT_EQ(same, d);
    same->release();
    QOData* frozen = static_cast<QOData*>(m->copy());
    // Shrinking m after the copy shows that frozen doesn't share its length: it still has 3 bytes.
    m->setLength(1);
    EXPECT_EQ(frozen->length(), 3u);
    EXPECT_FALSE(frozen->isMutable());
    frozen->release();
    // Bytes are written in hex in groups of four, so the fifth byte stands alone after a space.
    EXPECT_EQ(QOData::dataWithBytes("\x01\x02\x03\x04\xff", 5)->description()->utf8(), "<01020304 ff>");
}

TEST(QODateValues, ReferenceDateAnd1970) {
    QOAutoreleasePool pool;
    QODate* epoch = QODate::dateWithTimeIntervalSince1970(0);
    // From 1970 to 2001 there are 31 * 365 + 8 leap days = 11323 days, and 11323 * 86400 =
    // 978307200 seconds.
    EXPECT_DOUBLE_EQ(epoch->timeIntervalSinceReferenceDate(), -978307200.0);
    EXPECT_EQ(epoch->description()->utf8(), "1970-01-01 00:00:00 +0000");
    EXPECT_EQ(QODate::dateWithTimeIntervalSinceReferenceDate(0)->description()->utf8(),
              "2001-01-01 00:00:00 +0000");
    EXPECT_EQ(QODate::distantPast()->description()->utf8(), "0001-01-01 00:00:00 +0000");
    EXPECT_EQ(QODate::distantFuture()->description()->utf8(), "4001-01-01 00:00:00 +0000");
    QODate* now = QODate::date();
    EXPECT_EQ(now->compare(QODate::distantFuture()), -1);
    EXPECT_EQ(now->compare(QODate::distantPast()), 1);
    // The two clock readings happen at different moments and time() counts whole seconds, hence
    // the tolerance.
    EXPECT_NEAR(now->timeIntervalSince1970(), static_cast<double>(time(nullptr)), 5.0);
    EXPECT_TRUE(epoch->isEqual(QODate::dateWithTimeIntervalSinceReferenceDate(-978307200.0)));
    EXPECT_DOUBLE_EQ(epoch->dateByAddingTimeInterval(86400)->timeIntervalSince1970(), 86400.0);
}

TEST(QOErrorValues, DomainCodeAndTexts) {
    QOAutoreleasePool pool;
    QOError* posix = QOError::posixError(ENOENT);
    EXPECT_TRUE(posix->domain()->isEqual(QOPOSIXErrorDomain));
    EXPECT_EQ(posix->code(), ENOENT);
    EXPECT_GT(posix->localizedDescription()->length(), 0u); // the system's text for the number
    EXPECT_EQ(posix->localizedFailureReason(), nullptr);
    QOError* status = QOError::errorWithDomain_code_userInfo(QOOSStatusErrorDomain, -8058, nullptr);
    EXPECT_EQ(status->code(), -8058);
    EXPECT_EQ(status->localizedDescription()->length(), 0u); // no made-up text
    EXPECT_TRUE(
        status->isEqual(QOError::errorWithDomain_code_userInfo(QOOSStatusErrorDomain, -8058, nullptr)));
    EXPECT_FALSE(status->isEqual(posix));

    // The texts of the user info win; a value of another kind is no text.
    QODictionary* info =
        QODictionary::dictionaryWithPairs({{QOLocalizedDescriptionKey, QOSTR("The folder can't be opened.")},
                                           {QOLocalizedFailureReasonErrorKey, QOSTR("It was moved.")}});
    QOError* withTexts = QOError::errorWithDomain_code_userInfo(QOPOSIXErrorDomain, ENOENT, info);
    EXPECT_EQ(withTexts->localizedDescription()->utf8(), "The folder can't be opened.");
    EXPECT_EQ(withTexts->localizedFailureReason()->utf8(), "It was moved.");
    // This compares pointers: the error hands back the very dictionary it was given.
    EXPECT_EQ(withTexts->userInfo(), info);
    // The date under the description key is passed over, which leaves the empty text, while the
    // string beside it is still used.
    QODictionary* wrongKind = QODictionary::dictionaryWithPairs(
        {{QOLocalizedFailureReasonErrorKey, QOSTR("x")}, {QOLocalizedDescriptionKey, QODate::date()}});
    QOError* odd = QOError::errorWithDomain_code_userInfo(QOOSStatusErrorDomain, -43, wrongKind);
    EXPECT_EQ(odd->localizedDescription()->length(), 0u);
    EXPECT_EQ(odd->localizedFailureReason()->utf8(), "x");
}

TEST(QOUUIDValues, RandomTextRoundTrip) {
    QOAutoreleasePool pool;
    QOUUID* a = QOUUID::UUID();
    QOUUID* b = QOUUID::UUID();
    EXPECT_FALSE(a->isEqual(b));
    QOString* text = a->UUIDString();
    EXPECT_EQ(text->length(), 36u);
    // Index 14 is the first digit of the third group: 8 digits, a hyphen, 4 digits and another
    // hyphen come before it.
    EXPECT_EQ(text->characterAtIndex(14), u'4'); // version 4
    QOUUID* back = QOUUID::UUIDWithString(text);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isEqual(a));
    EXPECT_TRUE(
        QOUUID::UUIDWithString(QOString::stringWithUTF8String("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")));
    // In order: no text, no hyphens, a last digit that isn't hex, and a plus sign where a hyphen
    // has to be.
    for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5G",
                            "E621E1F8-C36C-495A-93FC+0C247A3E6E5F"})
        EXPECT_EQ(QOUUID::UUIDWithString(QOString::stringWithUTF8String(bad)), nullptr) << bad;
}

TEST(QOTimeZoneValues, NamesAndTheDefaultZone) {
    QOAutoreleasePool pool;
    QOTimeZone* zurich = QOTimeZone::timeZoneWithName(QOSTR("Europe/Zurich"));
    ASSERT_NE(zurich, nullptr);
    EXPECT_EQ(zurich->name()->utf8(), "Europe/Zurich");
    EXPECT_EQ(QOTimeZone::timeZoneWithName(QOSTR("No/Such_Zone")), nullptr);
    // 2021-01-01 (winter, +1 h) and 2021-07-01 (summer, +2 h), in seconds since 2001.
    EXPECT_EQ(zurich->secondsFromGMTForTimeInterval(631152000.0), 3600);
    EXPECT_EQ(zurich->secondsFromGMTForTimeInterval(646790400.0), 7200);

    EXPECT_NE(QOTimeZone::resolve(nullptr), nullptr); // null means the default zone
    QOTimeZone::setDefaultTimeZone(zurich);
    EXPECT_TRUE(QOTimeZone::defaultTimeZone()->isEqual(zurich));
    EXPECT_TRUE(QOTimeZone::resolve(nullptr)->isEqual(zurich));
    // Null drops the explicit default. Without this the default zone would still be Zurich when it
    // is compared with Asia/Tokyo below.
    QOTimeZone::setDefaultTimeZone(nullptr);

    const char* old = std::getenv("TZ");
    // The text is copied because setenv may invalidate the pointer that getenv returned.
    std::string saved = old ? old : "";
    setenv("TZ", "Asia/Tokyo", 1);
    EXPECT_EQ(QOTimeZone::systemTimeZone()->name()->utf8(), "Asia/Tokyo");
    EXPECT_EQ(QOTimeZone::defaultTimeZone()->name()->utf8(), "Asia/Tokyo");
    // An unset TZ and an empty one are different states, so a variable that was missing is removed
    // again, not set to "".
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
}

TEST(QOLocaleValues, IdentifiersAreCanonical) {
    QOAutoreleasePool pool;
    EXPECT_EQ(QOLocale::localeWithLocaleIdentifier(QOSTR("de_CH"))->localeIdentifier()->utf8(), "de_CH");
    // The hyphen becomes an underscore, so both spellings give one identifier.
    EXPECT_EQ(QOLocale::localeWithLocaleIdentifier(QOSTR("de-CH"))->localeIdentifier()->utf8(), "de_CH");
    EXPECT_GT(QOLocale::currentLocale()->localeIdentifier()->length(), 0u);
}

} // namespace
