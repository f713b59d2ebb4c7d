/*
 * Exercises the C-style KF functions together with the QO classes behind them: type ids,
 * ownership, strings, numbers and URLs. The tests share no state and can run in any order. What a
 * Create or Copy function returns belongs to the test and is released by hand, often in a loop at
 * its end, while objects from the class factories are left to an autorelease pool. A creation
 * expected to fail gives null, so those calls stand directly inside an expectation and leave
 * nothing to release.
 */
#include "Platform/Object/KFTypes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

TEST(KFTypes, TypeIdsOfEveryKind) {
    // Takes care of the mutable string and the point value made below, which the test doesn't
    // release itself.
    QOAutoreleasePool pool;
    KFStringRef s = KFStringCreateWithCString("x", kKFStringEncodingUTF8);
    int32_t v = 1;
    KFNumberRef n = KFNumberCreate(kKFNumberSInt32Type, &v);
    KFDataRef d = KFDataCreate(reinterpret_cast<const uint8_t*>("ab"), 2);
    KFDateRef date = KFDateCreate(0);
    KFURLRef url = KFURLCreateWithFileSystemPath(KFSTR("/tmp"), kKFURLPOSIXPathStyle, true);
    KFErrorRef e = KFErrorCreate(kKFErrorDomainPOSIX, 2, nullptr);
    // Mutable, constant and ordinary strings share one type id, so the id can't tell whether a
    // string may be edited.
    EXPECT_EQ(KFGetTypeID(s), KFStringGetTypeID());
    EXPECT_EQ(KFGetTypeID(QOMutableString::mutableString()), KFStringGetTypeID());
    EXPECT_EQ(KFGetTypeID(KFSTR("constant")), KFStringGetTypeID());
    EXPECT_EQ(KFGetTypeID(n), KFNumberGetTypeID());
    EXPECT_EQ(KFGetTypeID(kKFBooleanTrue), KFBooleanGetTypeID());
    // Booleans must be told apart from numbers, so code that switches on the type id needs a
    // branch for each.
    EXPECT_NE(KFBooleanGetTypeID(), KFNumberGetTypeID());
    EXPECT_EQ(KFGetTypeID(d), KFDataGetTypeID());
    EXPECT_EQ(KFGetTypeID(date), KFDateGetTypeID());
    EXPECT_EQ(KFGetTypeID(url), KFURLGetTypeID());
    EXPECT_EQ(KFGetTypeID(e), KFErrorGetTypeID());
    EXPECT_EQ(KFGetTypeID(kKFNull), KFNullGetTypeID());
    EXPECT_EQ(KFGetTypeID(QOValue::valueWithPoint({1, 2})), kKFTypeIDValue);
    EXPECT_EQ(KFGetTypeID(nullptr), 0u);
    // The casts give the list a single element type; without them the different reference types
    // could not be deduced into one.
    for (KFTypeRef o :
         {KFTypeRef(s), KFTypeRef(n), KFTypeRef(d), KFTypeRef(date), KFTypeRef(url), KFTypeRef(e)})
        KFRelease(o);
}

TEST(KFTypes, NullPlaceholderIsOneObjectOfItsOwnClass) {
    EXPECT_EQ(static_cast<KFTypeRef>(kKFNull), QONull::null());
    EXPECT_TRUE(QONull::null()->isMemberOfClass(QONull::Class()));
    EXPECT_TRUE(QONull::null()->isKindOfClass(QOObject::Class()));
    EXPECT_FALSE(QONull::null()->isKindOfClass(QOString::Class()));
    EXPECT_TRUE(QONull::null()->isImmortal());
    // The placeholder is immortal, so a balanced retain and release must leave its count as it
    // was.
    long before = QONull::null()->retainCount();
    KFRelease(KFRetain(kKFNull));
    EXPECT_EQ(QONull::null()->retainCount(), before);
    // Even creation through the class lookup gives no second instance, so comparing pointers is
    // enough to recognise the placeholder.
    EXPECT_EQ(QOClass::Lookup("QONull")->createInstance(), nullptr);
    EXPECT_TRUE(QOIsNull(QONull::null()));
    EXPECT_FALSE(QOIsNull(nullptr));
}

TEST(KFTypes, CreateAndCopyHandOverOneReference) {
    KFStringRef s = KFStringCreateWithCString("name", kKFStringEncodingUTF8);
    EXPECT_EQ(KFGetRetainCount(s), 1);
    KFStringRef c = KFStringCreateCopy(s); // an immutable copy is the same object
    EXPECT_EQ(c, s);
    EXPECT_EQ(KFGetRetainCount(s), 2);
    KFRelease(c);
    // The range covers all four characters of "name", so this too is the same object with one more
    // reference, and it needs its own release.
    KFStringRef whole = KFStringCreateWithSubstring(s, KFRangeMake(0, 4));
    EXPECT_EQ(whole, s);
    KFRelease(whole);
    KFMutableStringRef m = KFStringCreateMutableCopy(0, s);
    EXPECT_NE(static_cast<KFStringRef>(m), s);
    EXPECT_TRUE(KFStringIsMutable(m));
    EXPECT_EQ(KFGetRetainCount(m), 1);
    // A copy of a mutable string has to be a new object, or later edits to m would show in it.
    KFStringRef frozen = KFStringCreateCopy(m);
    EXPECT_NE(frozen, static_cast<KFStringRef>(m));
    EXPECT_FALSE(KFStringIsMutable(frozen));
    KFStringRef desc = KFCopyDescription(s);
    EXPECT_TRUE(KFEqual(desc, s));
    EXPECT_EQ(KFGetRetainCount(s), 2); // the description of an immutable string is the string
    // Releasing desc gives back the second reference to s, hence the count of 1 below.
    for (KFTypeRef o : {KFTypeRef(desc), KFTypeRef(frozen), KFTypeRef(m)})
        KFRelease(o);
    EXPECT_EQ(KFGetRetainCount(s), 1);
    KFRelease(s);
}

TEST(KFStrings, BytesCharactersAndEditing) {
    // 0xC3 opens a two-byte UTF-8 sequence that ends too soon, so the whole creation fails and no
    // shortened string comes back.
    const uint8_t invalid[] = {'a', 0xC3};
    EXPECT_EQ(KFStringCreateWithBytes(invalid, 2, kKFStringEncodingUTF8), nullptr);
    // The length is passed in, so a zero byte is an ordinary character and the string has three.
    const uint8_t withNul[] = {'a', 0, 'b'};
    KFStringRef s = KFStringCreateWithBytes(withNul, 3, kKFStringEncodingUTF8);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(KFStringGetLength(s), 3);
    EXPECT_EQ(KFStringGetCharacterAtIndex(s, 1), 0);
    EXPECT_EQ(KFStringGetCharacterAtIndex(s, 2), 'b');
    EXPECT_EQ(KFStringGetCharacterAtIndex(s, 3), 0); // past the end reads as 0
    EXPECT_EQ(KFStringGetCharacterAtIndex(s, -1), 0);
    KFRelease(s);

    // 0xE9 is "é" in Latin-1 and becomes the two bytes C3 A9 in UTF-8. ASCII has no such
    // character, so that encoding fails in both directions.
    const uint8_t latin1[] = {'c', 'a', 'f', 0xE9};
    KFStringRef l = KFStringCreateWithBytes(latin1, 4, kKFStringEncodingISOLatin1);
    EXPECT_EQ(l->utf8(), "caf\xC3\xA9");
    EXPECT_EQ(KFStringCreateWithBytes(latin1, 4, kKFStringEncodingASCII), nullptr);
    char buf[8];
    EXPECT_TRUE(KFStringGetCString(l, buf, sizeof buf, kKFStringEncodingUTF8));
    EXPECT_STREQ(buf, "caf\xC3\xA9");
    // The text takes five bytes in UTF-8 and its NUL a sixth.
    EXPECT_FALSE(KFStringGetCString(l, buf, 5, kKFStringEncodingUTF8)); // does not fit with its NUL
    EXPECT_FALSE(KFStringGetCString(l, buf, sizeof buf, kKFStringEncodingASCII));

    const UniChar* direct = KFStringGetCharactersPtr(KFStringGetEmpty());
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(direct[0], 0);

    KFMutableStringRef m = KFStringCreateMutable(0);
    KFStringAppend(m, l);
    KFStringAppendCString(m, "/x.y.z", kKFStringEncodingUTF8);
    // A surrogate pair: two UTF-16 units for one character, four bytes in UTF-8.
    const UniChar pair[] = {0xD83D, 0xDE00};
    KFStringAppendCharacters(m, pair, 2);
    EXPECT_EQ(KFStringFindAndReplace(m, KFSTR("."), KFSTR("_"), KFRangeMake(0, KFStringGetLength(m)), 0), 2);
    EXPECT_EQ(m->utf8(), "caf\xC3\xA9/x_y_z\xF0\x9F\x98\x80");
    // "café/x_y_z" fills indexes 0 to 9 and the pair 10 and 11. Asking at 11, its second half,
    // must give the whole pair.
    EXPECT_EQ(KFStringGetRangeOfComposedCharactersAtIndex(m, 11), KFRangeMake(10, 2));
    // Five units, so the slash goes along with "café" and "CAFEx_y_z" is left before the pair.
    KFStringReplace(m, KFRangeMake(0, 5), KFSTR("CAFE"));
    // Ignoring case, the "E" of "CAFE" is the one match. The replacement contains "E" as well but
    // is not searched again, so the count stays 1.
    EXPECT_EQ(KFStringFindAndReplace(m, KFSTR("e"), KFSTR("EE"), KFRangeMake(0, KFStringGetLength(m)),
                                     kKFCompareCaseInsensitive),
              1);
    EXPECT_EQ(m->utf8(), "CAFEEx_y_z\xF0\x9F\x98\x80");
    KFStringNormalize(m, kKFStringNormalizationFormD);

    // Editing through a reference to an immutable string changes nothing.
    KFMutableStringRef notMutable = const_cast<QOString*>(l);
    KFStringAppend(notMutable, KFSTR("!"));
    EXPECT_EQ(l->utf8(), "caf\xC3\xA9");
    KFRelease(m);
    KFRelease(l);
}

TEST(KFStrings, CompareFindAndRanges) {
    // By character code "a" (97) comes after "B" (66); without case it comes before.
    EXPECT_EQ(KFStringCompare(KFSTR("a"), KFSTR("B"), 0), kKFCompareGreaterThan);
    EXPECT_EQ(KFStringCompare(KFSTR("a"), KFSTR("B"), kKFCompareCaseInsensitive), kKFCompareLessThan);
    // Characters 6 to 9 are ".APP", so a suffix is compared without making a substring.
    EXPECT_EQ(KFStringCompareWithOptions(KFSTR("Report.APP"), KFSTR(".app"), KFRangeMake(6, 4),
                                         kKFCompareCaseInsensitive),
              kKFCompareEqualTo);
    EXPECT_TRUE(KFStringHasPrefix(KFSTR("prefix"), KFSTR("pre")));
    EXPECT_FALSE(KFStringHasSuffix(KFSTR("x"), KFSTR("xx")));
    EXPECT_EQ(KFStringFind(KFSTR("a.b.c"), KFSTR("."), kKFCompareBackwards), KFRangeMake(3, 1));
    EXPECT_EQ(KFStringFind(KFSTR("a.b.c"), KFSTR("x"), 0).location, kKFNotFound);
    KFRange r;
    // The search starts at index 2, past the first dot. The location found counts from the start
    // of the string, so it is 3 and not 1.
    EXPECT_TRUE(KFStringFindWithOptions(KFSTR("a.b.c"), KFSTR("."), KFRangeMake(2, 3), 0, &r));
    EXPECT_EQ(r, KFRangeMake(3, 1));
    QOStrong<QOMutableString> mx =
        QOStrong<QOMutableString>::Adopt(QOMutableString::newWithString(KFSTR("x")));
    // A mutable and an immutable string with the same text are equal, and equal objects must have
    // equal hashes to work as keys.
    EXPECT_TRUE(KFEqual(KFSTR("x"), mx.get()));
    EXPECT_EQ(KFHash(KFSTR("x")), KFHash(mx.get()));
    EXPECT_TRUE(KFEqual(nullptr, nullptr));
    // Null equals null but not the empty string.
    EXPECT_FALSE(KFEqual(KFSTR(""), nullptr));
}

TEST(KFNumbers, CreateReadAndExactness) {
    // 2^40 + 1 needs more than 32 bits. Cut down to int32_t it would read as 1, so the narrower
    // read must report failure.
    int64_t big = (1ll << 40) + 1;
    KFNumberRef n = KFNumberCreate(kKFNumberSInt64Type, &big);
    EXPECT_EQ(KFNumberGetType(n), kKFNumberSInt64Type);
    EXPECT_FALSE(KFNumberIsFloatType(n));
    int32_t i32 = 0;
    EXPECT_FALSE(KFNumberGetValue(n, kKFNumberSInt32Type, &i32));
    int64_t back = 0;
    EXPECT_TRUE(KFNumberGetValue(n, kKFNumberSInt64Type, &back));
    EXPECT_EQ(back, big);
    // 0.25 is exact in binary, so the narrower float holds the same value and the read succeeds.
    double d = 0.25;
    KFNumberRef f = KFNumberCreate(kKFNumberFloat64Type, &d);
    EXPECT_TRUE(KFNumberIsFloatType(f));
    float asFloat = 0;
    EXPECT_TRUE(KFNumberGetValue(f, kKFNumberFloat32Type, &asFloat));
    EXPECT_EQ(asFloat, 0.25f);
    EXPECT_EQ(KFNumberCompare(n, f), kKFCompareGreaterThan);
    EXPECT_EQ(KFNumberCreate(static_cast<KFNumberType>(99), &d), nullptr);
    EXPECT_TRUE(KFBooleanGetValue(kKFBooleanTrue));
    EXPECT_FALSE(KFEqual(kKFBooleanTrue, n));
    KFRelease(n);
    KFRelease(f);
}

TEST(KFURLs, FileSystemRoundTripAndErrors) {
    KFURLRef u = KFURLCreateWithFileSystemPath(KFSTR("/tmp/a b"), kKFURLPOSIXPathStyle, false);
    KFStringRef p = KFURLCopyFileSystemPath(u, kKFURLPOSIXPathStyle);
    EXPECT_EQ(p->utf8(), "/tmp/a b");
    uint8_t buf[16];
    EXPECT_TRUE(KFURLGetFileSystemRepresentation(u, true, buf, sizeof buf));
    EXPECT_STREQ(reinterpret_cast<char*>(buf), "/tmp/a b");
    // The path has eight bytes and needs a ninth for its NUL, so a buffer of 8 is too small where
    // 16 is enough.
    EXPECT_FALSE(KFURLGetFileSystemRepresentation(u, true, buf, 8));
    EXPECT_EQ(KFURLGetString(u)->utf8(), "file:///tmp/a%20b");
    KFURLRef child = KFURLCreateCopyAppendingPathComponent(u, KFSTR("c"), true);
    EXPECT_TRUE(KFURLHasDirectoryPath(child));
    KFStringRef last = KFURLCopyLastPathComponent(child);
    EXPECT_EQ(last->utf8(), "c");
    KFErrorRef e = nullptr;
    {
        // References to the error left in the pool are dropped when this block ends, so the count
        // checked below is the test's own.
        QOAutoreleasePool pool;
        EXPECT_FALSE(KFURLResourceIsReachable(child, &e));
    }
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(KFErrorGetCode(e), ENOENT);
    EXPECT_EQ(KFGetRetainCount(e), 1); // handed over, nothing else keeps it
    KFStringRef desc = KFErrorCopyDescription(e);
    EXPECT_GT(KFStringGetLength(desc), 0);
    // Created without further details, the error has no reason to give, and the null needs no
    // release.
    EXPECT_EQ(KFErrorCopyFailureReason(e), nullptr);
    // Blanks must be escaped in a URL, as in "a%20b" above.
    EXPECT_EQ(KFURLCreateWithString(KFSTR("not a url"), nullptr), nullptr);
    for (KFTypeRef o :
         {KFTypeRef(u), KFTypeRef(p), KFTypeRef(child), KFTypeRef(last), KFTypeRef(e), KFTypeRef(desc)})
        KFRelease(o);
}

} // namespace
