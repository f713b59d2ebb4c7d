// The typed settings dictionary: reads never fail and never convert one kind into another.
#include "Browser/TSettingsDict.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Shared/Casts.h"

#include <gtest/gtest.h>

namespace {

QOString* Str(const char* text) {
    return QOString::stringWithUTF8String(text);
}

// A settings dictionary holding one value under "k".
TSettingsDict With(const QOObject* value) {
    // A default-constructed dictionary has no storage yet; the first write creates it, so no
    // set-up is needed before SetKeyToCFObject.
    TSettingsDict d;
    d.SetKeyToCFObject("k", value);
    return d;
}

TEST(SettingsDict, EmptyDictionaryIsNilAndReadsDefaults) {
    QOMutableDictionary* empty = QOMutableDictionary::dictionary();
    TSettingsDict d(empty);
    // Nil means "holds no entries", not "has no container": this one is nil although Dictionary()
    // gives a pointer. The default-constructed one below is nil as well, but has nothing to copy.
    EXPECT_TRUE(d.IsNil());
    EXPECT_NE(d.Dictionary(), nullptr);
    EXPECT_EQ(d.GetKeyAsSInt32("k", 7), 7);
    EXPECT_TRUE(d.GetKeyAsBool("k", true));
    EXPECT_EQ(d.GetValue("k"), nullptr);
    TSettingsDict none;
    EXPECT_TRUE(none.IsNil());
    EXPECT_EQ(none.CopyAsDictionary(), nullptr);
    none.RemoveKey("k"); // nothing to remove from
    EXPECT_TRUE(none.IsNil());
}

// Each value read through each reader: only its own kind, converted exactly, is taken.
TEST(SettingsDict, ReadersTakeOnlyTheirOwnKindExactly) {
    // No stored value equals -99, so that result shows the reader fell back to its default.
    // Numbers must fit the requested width without loss: 40000 is above 32767, so the 16-bit
    // reader refuses it and the 32-bit one takes it; 3.0 reads as 3, but 2.5 is refused by both.
    // Booleans are not numbers here, nor is the text "12", which does read as a four-character
    // code padded with zero bytes.
    struct Case {
        const char* what;
        const QOObject* value;
        int32_t sint16;  // GetKeyAsSInt16 with default -99
        int32_t sint32;  // GetKeyAsSInt32 with default -99
        int bool_;       // GetKeyAsBool: 1, 0, or -1 when absent
        uint32_t ostype; // GetKeyAsOSType with default 'dflt'
    } cases[] = {
        {"int 12", QONumber::numberWithInt(12), 12, 12, -1, 'dflt'},
        {"int 40000", QONumber::numberWithInt(40000), -99, 40000, -1, 'dflt'},
        {"64-bit 65535", QONumber::numberWithLongLong(65535), -99, 65535, -1, 'dflt'},
        {"64-bit 2^40", QONumber::numberWithLongLong(int64_t(1) << 40), -99, -99, -1, 'dflt'},
        {"double 3.0", QONumber::numberWithDouble(3.0), 3, 3, -1, 'dflt'},
        {"double 2.5", QONumber::numberWithDouble(2.5), -99, -99, -1, 'dflt'},
        {"true", QOBoolean::True(), -99, -99, 1, 'dflt'},
        {"false", QOBoolean::False(), -99, -99, 0, 'dflt'},
        {"text 12", Str("12"), -99, -99, -1, '12\0\0'},
        {"text icnv", Str("icnv"), -99, -99, -1, 'icnv'},
        {"dictionary", QOMutableDictionary::dictionary(), -99, -99, -1, 'dflt'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSettingsDict d = With(c.value);
        EXPECT_EQ(d.GetKeyAsSInt16("k", -99), c.sint16);
        EXPECT_EQ(d.GetKeyAsSInt32("k", -99), c.sint32);
        // The separate result tells a stored false from an absent boolean: false gives present and
        // b false, hence 0, while the number 12 gives not present, hence -1.
        bool b = false;
        const bool present = d.GetKeyAsBoolIfPresent("k", b);
        EXPECT_EQ(present ? (b ? 1 : 0) : -1, c.bool_);
        EXPECT_EQ(d.GetKeyAsOSType("k", 'dflt'), c.ostype);
        TString s;
        // The string reader must succeed exactly for the rows whose value casts to a string, so
        // this needs no column of its own.
        EXPECT_EQ(d.GetKeyAsStringIfPresent("k", s), cf_cast<KFStringRef>(c.value) != nullptr);
    }
}

TEST(SettingsDict, SixteenBitValuesKeepTheirBits) {
    TSettingsDict d;
    // The unsigned setter stores a form the signed reader accepts: 65535 is 0xFFFF, which reads as
    // -1 in 16 signed bits. The same number stored with numberWithLongLong is refused by that
    // reader in the test above.
    d.SetKeyToUInt16("c", 65535);
    EXPECT_EQ(d.GetKeyAsUInt16("c", 0), 65535);
    EXPECT_EQ(d.GetKeyAsSInt16("c", 0), -1);
    // The same holds at 32 bits: -5 comes back unsigned as 4294967291.
    d.SetKeyToSInt32("n", -5);
    EXPECT_EQ(d.GetKeyAsUInt32("n", 0), uint32_t(-5));
}

TEST(SettingsDict, FourCharCodesAsText) {
    TSettingsDict d;
    // The code is stored as escaped text: the space becomes %20 and the percent sign is doubled,
    // so four characters take seven. GetKeyAsOSType undoes the escapes and returns the original
    // code.
    d.SetKeyToOSType("code", 'ab %');
    TString text;
    ASSERT_TRUE(d.GetKeyAsStringIfPresent("code", text));
    EXPECT_EQ(text, "ab%20%%");
    EXPECT_EQ(d.GetKeyAsOSType("code", 0), OSType('ab %'));
    // A short stored text reads without running past its end.
    d.SetKeyToString("short", TString("ab"));
    // The two missing characters count as zero bytes.
    EXPECT_EQ(d.GetKeyAsOSType("short", 0), OSType('ab\0\0'));
}

TEST(SettingsDict, ColoursNeedAllThreeExactComponents) {
    // A null component is left out of the inner dictionary, which lets a case drop a single key.
    auto colourDict = [](const QOObject* red, const QOObject* green, const QOObject* blue) {
        TSettingsDict c;
        if (red) c.SetKeyToCFObject("red", red);
        if (green) c.SetKeyToCFObject("green", green);
        if (blue) c.SetKeyToCFObject("blue", blue);
        TSettingsDict d;
        d.SetKeyToDict("BackgroundColor", c);
        return d;
    };
    // These values differ from the 5 and 6 stored below, so a reader that wrote red and green
    // before failing on blue would be noticed.
    const RGBColor unchanged = {1, 2, 3};

    RGBColor colour = unchanged;
    TSettingsDict missingBlue =
        colourDict(QONumber::numberWithShort(5), QONumber::numberWithShort(6), nullptr);
    EXPECT_FALSE(missingBlue.GetKeyAsRGBColorIfPresent("BackgroundColor", colour));
    // The variable is also passed as the default, so getting 1, 2, 3 back shows that the failed
    // read above did not touch it.
    EXPECT_EQ(missingBlue.GetKeyAsRGBColor("BackgroundColor", colour), unchanged);

    // All three keys are present, but 65535 as a 64-bit number does not fit the signed 16-bit
    // form, so the whole colour is refused, not just its blue part.
    TSettingsDict wide = colourDict(QONumber::numberWithShort(5), QONumber::numberWithShort(6),
                                    QONumber::numberWithLongLong(65535));
    EXPECT_FALSE(wide.GetKeyAsRGBColorIfPresent("BackgroundColor", colour));
    EXPECT_EQ(colour, unchanged);

    TSettingsDict written;
    TSettingsDict c;
    // Written with SetKeyToUInt16, the same 65535 is accepted, and components above 32767 come
    // back as unsigned values.
    c.SetKeyToUInt16("red", 65535);
    c.SetKeyToUInt16("green", 0);
    c.SetKeyToUInt16("blue", 32768);
    written.SetKeyToDict("BackgroundColor", c);
    EXPECT_TRUE(written.GetKeyAsRGBColorIfPresent("BackgroundColor", colour));
    EXPECT_EQ(colour, (RGBColor{65535, 0, 32768}));
}

TEST(SettingsDict, CopiesShareUntilCopiedIntoThemselves) {
    TSettingsDict a;
    a.SetKeyToBool("x", true);
    // Copying the wrapper shares the underlying dictionary, so the write through b on the next
    // line is visible through a.
    TSettingsDict b = a;
    b.SetKeyToSInt16("y", 3);
    EXPECT_EQ(a.GetKeyAsSInt16("y", 0), 3);

    TSettingsDict nested;
    nested.SetKeyToSInt16("z", 1);
    a.SetKeyToDict("inner", nested);
    // Passing b to itself replaces its shared container with its own; from here a keeps y at 3
    // while b moves to 4.
    b.CopyInto(b); // b now holds a private deep copy
    b.SetKeyToSInt16("y", 4);
    EXPECT_EQ(a.GetKeyAsSInt16("y", 0), 3);
    TSettingsDict innerOfB;
    ASSERT_TRUE(b.GetKeyAsDictIfPresent("inner", innerOfB));
    EXPECT_EQ(innerOfB.GetKeyAsSInt16("z", 0), 1);
    // The nested container of the deep copy is not the original's.
    EXPECT_NE(b.GetValue("inner"), a.GetValue("inner"));

    // Construction from a plain dictionary copies it.
    TSettingsDict c(a.Dictionary());
    // Unlike copying a wrapper, building one from a dictionary pointer detaches it, so this 9
    // stays out of a.
    c.SetKeyToSInt16("y", 9);
    EXPECT_EQ(a.GetKeyAsSInt16("y", 0), 3);

    // The caller owns the returned immutable copy, hence the KFRelease at the end.
    KFDictionaryRef frozen = a.CopyAsDictionary();
    ASSERT_NE(frozen, nullptr);
    EXPECT_FALSE(frozen->isMutable());
    EXPECT_EQ(frozen->count(), a.Dictionary()->count());
    KFRelease(frozen);
}

TEST(SettingsDict, ArraysKeepOnlyDictionaryElements) {
    TSettingsDict first;
    first.SetKeyToSInt16("w", 10);
    TSettingsDict second;
    second.SetKeyToSInt16("w", 20);
    // The string and the number sit between the two dictionaries, so the read has to skip them and
    // still keep the order 10, 20.
    QOArray* array = QOArray::arrayWithObjects(
        {first.Dictionary(), Str("stray"), QONumber::numberWithInt(3), second.Dictionary()});
    TSettingsDict d = With(array);

    // The vector starts with five elements to show that reading replaces its contents: two remain
    // afterwards, not seven.
    std::vector<TSettingsDict> out(5);
    ASSERT_TRUE(d.GetKeyAsArrayIfPresent("k", out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].GetKeyAsSInt16("w", 0), 10);
    EXPECT_EQ(out[1].GetKeyAsSInt16("w", 0), 20);
    // The elements are copies: a write does not reach the stored array.
    out[0].SetKeyToSInt16("w", 11);
    EXPECT_EQ(first.GetKeyAsSInt16("w", 0), 10);

    // When the key holds something other than an array, the vector keeps its old element, so
    // callers can fill in defaults beforehand.
    std::vector<TSettingsDict> untouched(1);
    TSettingsDict notArray = With(Str("x"));
    notArray.GetKeyAsArray("k", untouched);
    EXPECT_EQ(untouched.size(), 1u);

    // A null array, by contrast, empties the vector. The cast gives the null its array type so
    // that the array overload is chosen.
    TSettingsDict::CopyInto(static_cast<KFArrayRef>(nullptr), out);
    EXPECT_TRUE(out.empty());

    TSettingsDict written;
    written.SetKeyToArray("cols", {first, second});
    // One element with the key is enough: the first dictionary here is empty and the second has
    // "w".
    EXPECT_TRUE(TSettingsDict::Contains("w", {TSettingsDict(), second}));
    EXPECT_FALSE(TSettingsDict::Contains("v", {first, second}));
    std::vector<TSettingsDict> back;
    written.GetKeyAsArray("cols", back);
    EXPECT_EQ(back.size(), 2u);
}

TEST(SettingsDict, ObjectsAndRemoval) {
    TSettingsDict d;
    d.SetKeyToString(TString(), TString("empty key")); // any key, the empty one included
    EXPECT_TRUE(d.IsKeyPresent(TString()));
    // The copy comes with a reference the caller must release; an absent key gives null, with
    // nothing to release.
    KFTypeRef copy = d.CopyKeyAsCFObject(TString());
    ASSERT_NE(copy, nullptr);
    KFRelease(copy);
    EXPECT_EQ(d.CopyKeyAsCFObject("absent"), nullptr);
    // Removing the last entry makes the dictionary nil again, as nil only depends on there being
    // no entries.
    d.RemoveKey(TString());
    EXPECT_TRUE(d.IsNil());
}

} // namespace
