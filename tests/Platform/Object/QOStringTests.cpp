#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QOString.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

// An owned string of UTF-8 text, released at the end of the test.
QOStrong<QOString> S(std::string_view utf8) {
    return QOStrong<QOString>::Adopt(QOString::newWithUTF8(utf8.data(), utf8.size()));
}

QOStrong<QOString> U(std::u16string_view units) {
    return QOStrong<QOString>::Adopt(QOString::newWithCharacters(units.data(), units.size()));
}

QOStrong<QOMutableString> M(std::string_view utf8) {
    QOStrong<QOString> s = S(utf8);
    return QOStrong<QOMutableString>::Adopt(QOMutableString::newWithString(s));
}

TEST(QOStringUTF8, InvalidInputFailsAndValidInputKeepsEveryUnit) {
    struct Case {
        std::string bytes;
        bool valid;
        std::u16string units;
    };
    const Case cases[] = {
        {"plain", true, u"plain"},
        {std::string("a\0b", 3), true, std::u16string(u"a\0b", 3)}, // embedded NUL kept
        {"\xC3\xA9", true, u"\u00E9"},
        {"\xF0\x9F\x98\x80", true, u"\U0001F600"}, // becomes a surrogate pair
        {"\xEF\xBF\xBF", true, u"\uFFFF"},
        {"\xC3", false, {}},             // truncated sequence
        {"\xE2\x82", false, {}},         // truncated at the end
        {"\xC0\xAF", false, {}},         // overlong slash
        {"\xE0\x80\xAF", false, {}},     // overlong, three bytes
        {"\xED\xA0\x80", false, {}},     // a surrogate code point
        {"\xF4\x90\x80\x80", false, {}}, // past U+10FFFF
        {"\xFF", false, {}},             // never valid
        {"ok\x80", false, {}},           // lone continuation byte after valid text
        {"\xC3\x28", false, {}},         // lead byte without continuation
        // Past the ASCII fast path's eight-byte steps, and past the stack buffer of 256 units.
        {"IMG_1234 long name.JPG", true, u"IMG_1234 long name.JPG"},
        {"Report 12 r\xC3\xA9sum\xC3\xA9", true, u"Report 12 r\u00E9sum\u00E9"},
        {"abcdefghijklmnop\xC3", false, {}},
        {"abcdefgh\xED\xA0\x80", false, {}},
        {std::string(300, 'x') + "\xE6\x97\xA5", true, std::u16string(300, u'x') + u"\u65E5"},
        {std::string(300, 'x') + "\xE6\x97", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        QOString* s = QOString::newWithUTF8(c.bytes.data(), c.bytes.size());
        if (!c.valid) {
            EXPECT_EQ(s, nullptr);
            continue;
        }
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(std::u16string(s->view()), c.units);
        EXPECT_EQ(s->utf8(), c.bytes); // and back
        s->release();
    }
}

TEST(QOStringUTF8, UnpairedSurrogatesWriteAsReplacementAndHashStably) {
    QOStrong<QOString> lone = U(std::u16string(u"a\xD800"
                                               "b"));
    EXPECT_EQ(lone->utf8(), "a\xEF\xBF\xBD"
                            "b");
    QOStrong<QOString> trail = U(std::u16string(1, char16_t(0xDC00)));
    EXPECT_EQ(trail->utf8(), "\xEF\xBF\xBD");
    // Two different unpaired surrogates are different strings even though both write U+FFFD.
    EXPECT_FALSE(lone->isEqual(U(std::u16string(u"a\xDBFF"
                                                "b"))));
}

TEST(QOStringUTF8, MutableAppendOfInvalidTextChangesNothing) {
    // A failed append keeps the text and the units it answers, also when the append would have
    // needed a larger buffer than the string holds (a short string's inline one, or a long one's).
    const struct {
        std::string start;
        std::string appended;
    } cases[] = {
        {"abc", "\xE2\x82"},
        {"abc", std::string(40, 'x') + "\xFF"},
        {"", std::string(40, 'x') + "\xC3"},
        {std::string(100, 'y'), std::string(400, 'x') + "\xED\xA0\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.start) + " + " + testing::PrintToString(c.appended));
        QOStrong<QOMutableString> m = M(c.start);
        const size_t hash = m->hash();
        EXPECT_FALSE(m->appendUTF8(c.appended.data(), c.appended.size()));
        EXPECT_EQ(m->length(), c.start.size());
        EXPECT_EQ(std::u16string(m->characters(), m->length()),
                  std::u16string(c.start.begin(), c.start.end()));
        EXPECT_EQ(m->utf8(), c.start);
        EXPECT_EQ(m->hash(), hash);
        // The string goes on working: a valid append lands after the kept text.
        EXPECT_TRUE(m->appendUTF8("\xE2\x82\xAC", 3));
        EXPECT_EQ(m->utf8(), c.start + "\xE2\x82\xAC");
    }
}

TEST(QOStringUTF8, CStringLivesUntilThePoolEndsAndFollowsEdits) {
    const char* text;
    {
        QOAutoreleasePool pool;
        QOString* s = QOString::newWithUTF8("temporary", 9);
        text = s->UTF8String();
        s->release(); // the pool still keeps it
        EXPECT_STREQ(text, "temporary");
    }
    QOAutoreleasePool pool;
    QOStrong<QOMutableString> m = M("one");
    const char* before = m->UTF8String();
    m->appendString(QOSTR("two"));
    EXPECT_STREQ(before, "one"); // an earlier answer does not change under an edit
    EXPECT_STREQ(m->UTF8String(), "onetwo");
}

TEST(QOStringClasses, KindsAndMutability) {
    QOStrong<QOString> general = S("x");
    QOStrong<QOMutableString> mutableOne = M("x");
    QOString* constant = QOSTR("x");
    EXPECT_EQ(constant->stringClassKind(), QOStringClassKind::kConstant);
    EXPECT_EQ(general->stringClassKind(), QOStringClassKind::kGeneral);
    EXPECT_EQ(mutableOne->stringClassKind(), QOStringClassKind::kGeneral);
    EXPECT_FALSE(general->isMutable());
    EXPECT_TRUE(mutableOne->isMutable());
    EXPECT_FALSE(constant->isMutable());
    EXPECT_TRUE(constant->isImmortal());
    EXPECT_EQ(QOSTR("x"), constant); // constants of one text are one object
    EXPECT_TRUE(mutableOne->isKindOfClass(QOString::Class()));
}

class QOTestOtherString : public QOString {
    QO_CLASS(QOTestOtherString, QOString)
};
QO_DEFINE_CLASS(QOTestOtherString, QOString)
QO_END_CLASS

TEST(QOStringClasses, EveryWayOfMakingAStringHoldsItsUnits) {
    // Factories keep the units after the object; strings made with `new` (the class's factory,
    // subclasses) and then initialised keep them in a buffer of their own. Both read alike.
    const std::u16string text = u"R\u00E9sum\u00E9 of a rather long file name.pdf";
    const std::string utf8 = "R\xC3\xA9sum\xC3\xA9 of a rather long file name.pdf";
    QOStrong<QOString> reference = U(text);
    auto adopt = [](QOObject* o) { return QOStrong<QOString>::Adopt(static_cast<QOString*>(o)); };
    const struct {
        const char* how;
        QOStrong<QOString> made;
        bool isMutable;
    } made[] = {
        {"newWithUTF8", S(utf8), false},
        {"newWithU16String", adopt(QOString::newWithU16String(std::u16string(text))), false},
        {"new, initWithUTF8", adopt((new QOString)->initWithUTF8(utf8.data(), utf8.size())), false},
        {"new, initWithCharacters", adopt((new QOString)->initWithCharacters(text.data(), text.size())),
         false},
        {"new, initWithString", adopt((new QOString)->initWithString(reference)), false},
        {"class factory",
         adopt(static_cast<QOString*>(QOString::Class()->createInstance())->initWithString(reference)),
         false},
        {"mutable, initWithUTF8", adopt((new QOMutableString)->initWithUTF8(utf8.data(), utf8.size())), true},
        {"mutable, initWithCharacters",
         adopt((new QOMutableString)->initWithCharacters(text.data(), text.size())), true},
        {"appended",
         adopt(U(u"R\u00E9sum\u00E9 of")
                   ->stringByAppendingString(U(u" a rather long file name.pdf"))
                   ->retain()),
         false},
        {"substring", adopt(U(u"[" + text + u"]")->substringWithRange(QOMakeRange(1, text.size()))->retain()),
         false},
        {"copy of a mutable one", adopt(M(utf8)->copy()), false},
    };
    for (const auto& m : made) {
        SCOPED_TRACE(m.how);
        ASSERT_NE(m.made.get(), nullptr);
        EXPECT_EQ(std::u16string(m.made->view()), text);
        EXPECT_EQ(m.made->characters()[m.made->length()], u'\0');
        EXPECT_EQ(m.made->isMutable(), m.isMutable);
        EXPECT_TRUE(m.made->isEqual(reference));
        EXPECT_EQ(m.made->hash(), reference->hash());
        EXPECT_EQ(m.made->utf8(), utf8);
        EXPECT_STREQ(m.made->UTF8String(), utf8.c_str());
    }
    // An initialiser that fails releases the receiver.
    EXPECT_EQ((new QOString)->initWithUTF8("\xFF", 1), nullptr);
    // Empty strings still answer a 0 unit.
    QOStrong<QOString> empty = adopt(new QOString);
    EXPECT_EQ(empty->length(), 0u);
    EXPECT_EQ(empty->characters()[0], u'\0');
    EXPECT_EQ(S("")->characters()[0], u'\0');
}

TEST(QOStringClasses, AnyOtherSubclassIsUnknown) {
    auto* other = new QOTestOtherString;
    EXPECT_EQ(other->stringClassKind(), QOStringClassKind::kOther);
    other->release();
}

TEST(QOStringCopies, ImmutableCopySharesAndMutableCopyIsPrivate) {
    QOStrong<QOString> s = S("name");
    long before = s->retainCount();
    QOStrong<QOString> c = QOStrong<QOString>::Adopt(s->copyString());
    EXPECT_EQ(c.get(), s.get());
    EXPECT_EQ(s->retainCount(), before + 1);

    QOStrong<QOMutableString> m = QOStrong<QOMutableString>::Adopt(s->mutableCopyString());
    m->appendCharacter(u'!');
    EXPECT_EQ(s->utf8(), "name");
    QOStrong<QOString> frozen = QOStrong<QOString>::Adopt(m->copyString());
    EXPECT_NE(frozen.get(), static_cast<QOString*>(m.get()));
    EXPECT_FALSE(frozen->isMutable());
    m->appendCharacter(u'?');
    EXPECT_EQ(frozen->utf8(), "name!");
}

TEST(QOStringEquality, ByContentAcrossMutableAndImmutableWithEqualHashes) {
    QOStrong<QOString> a = S("Résumé");
    QOStrong<QOMutableString> b = M("Rés");
    b->appendUTF8("umé", 4);
    EXPECT_TRUE(a->isEqual(b));
    EXPECT_TRUE(b->isEqual(a));
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_TRUE(QOSTR("Résumé")->isEqual(a));
    EXPECT_EQ(QOSTR("Résumé")->hash(), a->hash());
    // No normalization and no case folding in equality.
    EXPECT_FALSE(a->isEqual(S("Re\xCC\x81sume\xCC\x81")));
    EXPECT_FALSE(a->isEqual(S("résumé")));
    // A mutable string's hash follows its edits (not a stale cached value).
    size_t h = b->hash();
    b->appendCharacter(u'x');
    EXPECT_NE(b->hash(), h);
    EXPECT_EQ(b->hash(), S("Résuméx")->hash());
}

TEST(QOStringCompare, LiteralAndCaseInsensitiveOrders) {
    struct Case {
        const char* a;
        const char* b;
        unsigned options;
        int expected;
    };
    const Case cases[] = {
        {"abc", "abc", 0, 0},
        {"abc", "abd", 0, -1},
        {"b", "aa", 0, 1}, // unit by unit, not length first
        {"ab", "abc", 0, -1},
        {"", "", 0, 0},
        {"", "a", 0, -1},
        {"ABC", "abc", 0, -1},
        {"ABC", "abc", QOCaseInsensitiveSearch, 0},
        {"Straße", "STRASSE", QOCaseInsensitiveSearch, 1}, // simple folding only: ß stays ß
        {"ÉCOLE", "école", QOCaseInsensitiveSearch, 0},
        {"Ωmega", "ωMEGA", QOCaseInsensitiveSearch, 0},
        {"a_", "A[", QOCaseInsensitiveSearch, 1}, // '_' (0x5F) after '[' (0x5B)
        {"ABC", "abd", QOCaseInsensitiveSearch, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(S(c.a)->compare_options(S(c.b), c.options), c.expected);
        EXPECT_EQ(S(c.b)->compare_options(S(c.a), c.options), -c.expected);
    }
    // Code units order the pair above U+FFFF before U+FFFD, as UTF-16 does.
    EXPECT_EQ(S("\xF0\x9F\x98\x80")->compare(S("\xEF\xBF\xBD")), -1);
    EXPECT_EQ(S("\xF0\x90\x90\x80")->compare_options(S("\xF0\x90\x90\xA8"), QOCaseInsensitiveSearch),
              0); // Deseret
}

TEST(QOStringCompare, CaseInsensitiveOrderIsTheUnitOrderOfTheFoldedText) {
    // With nothing to fold, the case-insensitive order is the literal one, unpaired surrogates
    // included: each text is compared unit by unit after folding. (An unpaired high surrogate
    // used to order before every pair with the same high half, whatever unit followed it.)
    auto units = [](std::u16string u) {
        return QOStrong<QOString>::Adopt(QOString::newWithCharacters(u.data(), u.size()));
    };
    const std::u16string texts[] = {
        {0xD800, 0xE000}, {0xD800, 0xDC00}, {0xD800}, {0xD800, u'a'},         {0xDC00, 0xD800},
        {0xFFFD},         {u'a', 0xD83D},   {u'a'},   {0xD83D, 0xDE00, u'b'},
    };
    for (const auto& a : texts)
        for (const auto& b : texts) {
            QOStrong<QOString> x = units(a), y = units(b);
            EXPECT_EQ(x->compare_options(y, QOCaseInsensitiveSearch), x->compare(y))
                << std::hex << int(a[0]) << " vs " << int(b[0]);
        }
    // Folding still applies around them.
    EXPECT_EQ(units({u'A', 0xD800})->compare_options(units({u'a', 0xD800}), QOCaseInsensitiveSearch), 0);
    EXPECT_EQ(units({0xD800, u'B'})->compare_options(units({0xD800, u'a'}), QOCaseInsensitiveSearch), 1);
}

TEST(QOStringCompare, RangeOfTheFirstStringAgainstTheWholeSecond) {
    QOStrong<QOString> s = S("Report 12.TXT");
    EXPECT_EQ(s->compare_options_range(QOSTR("Report"), 0, QOMakeRange(0, 6)), 0);
    EXPECT_EQ(s->compare_options_range(QOSTR(".txt"), 0, QOMakeRange(9, 4)), -1);
    EXPECT_EQ(s->compare_options_range(QOSTR(".txt"), QOCaseInsensitiveSearch, QOMakeRange(9, 4)), 0);
    EXPECT_EQ(s->compare_options_range(QOSTR(""), 0, QOMakeRange(13, 0)), 0); // empty range
    EXPECT_EQ(s->compare_options_range(QOSTR("12"), 0, QOMakeRange(7, 1)), -1);
}

TEST(QOStringSearch, PrefixSuffixAndFind) {
    QOStrong<QOString> s = S("archive.tar.gz");
    EXPECT_TRUE(s->hasPrefix(QOSTR("arch")));
    EXPECT_TRUE(s->hasPrefix(QOSTR("")));
    EXPECT_FALSE(s->hasPrefix(QOSTR("Arch")));
    EXPECT_FALSE(S("ar")->hasPrefix(QOSTR("arch")));
    EXPECT_TRUE(s->hasSuffix(QOSTR(".gz")));

    EXPECT_EQ(s->rangeOfString(QOSTR(".")), QOMakeRange(7, 1));
    EXPECT_EQ(s->rangeOfString_options(QOSTR("."), QOBackwardsSearch), QOMakeRange(11, 1));
    EXPECT_EQ(s->rangeOfString_options(QOSTR(".TAR"), QOCaseInsensitiveSearch), QOMakeRange(7, 4));
    EXPECT_EQ(s->rangeOfString(QOSTR("zip")).location, static_cast<QOUInteger>(kQONotFound));
    EXPECT_EQ(s->rangeOfString(QOSTR("")).location, static_cast<QOUInteger>(kQONotFound));
    EXPECT_EQ(s->rangeOfString_options(QOSTR("gz"), QOAnchoredSearch).location,
              static_cast<QOUInteger>(kQONotFound));
    EXPECT_EQ(s->rangeOfString_options(QOSTR("gz"), QOAnchoredSearch | QOBackwardsSearch),
              QOMakeRange(12, 2));
    // Inside a range only.
    EXPECT_EQ(s->rangeOfString_options_range(QOSTR("a"), 0, QOMakeRange(1, 9)), QOMakeRange(9, 1));
    EXPECT_EQ(s->rangeOfString_options_range(QOSTR("gz"), 0, QOMakeRange(0, 13)).location,
              static_cast<QOUInteger>(kQONotFound));
}

TEST(QOStringEdit, AppendReplaceAndSelfAppend) {
    QOStrong<QOMutableString> m = M("a.b.c");
    EXPECT_EQ(m->replaceOccurrencesOfCharacter_withCharacter(u'.', u'/'), 2u);
    EXPECT_EQ(m->utf8(), "a/b/c");
    EXPECT_EQ(m->replaceOccurrencesOfCharacter_withCharacter(u'.', u'/'), 0u);
    m->appendString(m);
    EXPECT_EQ(m->utf8(), "a/b/ca/b/c");
    m->replaceCharactersInRange_withString(QOMakeRange(1, 100), QOSTR("!"));
    EXPECT_EQ(m->utf8(), "a!");
    m->setCharacterAtIndex(0, u'b');
    m->appendCharacters(u"\U0001F600", 2);
    EXPECT_EQ(m->utf8(), "b!\xF0\x9F\x98\x80");
}

TEST(QOStringNFD, DecomposesAndLeavesDecomposedTextAlone) {
    QOAutoreleasePool pool;
    QOStrong<QOString> composed = S("caf\xC3\xA9 \xC3\x85ngstr\xC3\xB6m"); // café Ångström
    QOString* d = composed->decomposedStringWithCanonicalMapping();
    EXPECT_EQ(d->utf8(), "cafe\xCC\x81 A\xCC\x8Angstro\xCC\x88m");
    // Already decomposed (and plain ASCII) text comes back as the same immutable object.
    QOStrong<QOString> ascii = S("plain.txt");
    EXPECT_EQ(ascii->decomposedStringWithCanonicalMapping(), ascii.get());
    EXPECT_TRUE(d->decomposedStringWithCanonicalMapping()->isEqual(d));
    // Hangul syllables and canonical reordering of marks.
    EXPECT_EQ(S("\xEA\xB0\x80")->decomposedStringWithCanonicalMapping()->length(), 2u); // 가
    EXPECT_EQ(S("a\xCC\x81\xCC\xA3")->decomposedStringWithCanonicalMapping()->utf8(), "a\xCC\xA3\xCC\x81");
    QOStrong<QOMutableString> m = M("\xC3\xA9");
    m->decomposeCanonically();
    EXPECT_EQ(m->utf8(), "e\xCC\x81");
}

TEST(QOStringComposed, SequencesKeepPairsAndMarksTogether) {
    // "a", e + combining acute, a surrogate pair, a flag (two regional indicators), CR LF, "z"
    QOStrong<QOString> s = U(u"ae\u0301\U0001F600\U0001F1E8\U0001F1ED\r\nz");
    struct Case {
        size_t index;
        QORange expected;
    };
    const Case cases[] = {
        {0, {0, 1}}, {1, {1, 2}}, {2, {1, 2}}, {3, {3, 2}},  {4, {3, 2}},
        {5, {5, 4}}, {8, {5, 4}}, {9, {9, 2}}, {10, {9, 2}}, {11, {11, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(s->rangeOfComposedCharacterSequenceAtIndex(c.index), c.expected);
    }
    EXPECT_EQ(s->rangeOfComposedCharacterSequenceAtIndex(12).location, static_cast<QOUInteger>(kQONotFound));
    // A range that cuts a pair and a mark grows to whole sequences.
    EXPECT_EQ(s->rangeOfComposedCharacterSequencesForRange(QOMakeRange(2, 2)), QOMakeRange(1, 4));
    // A lone surrogate is a sequence of its own.
    QOStrong<QOString> lone = U(std::u16string(u"x\xD83Dy"));
    EXPECT_EQ(lone->rangeOfComposedCharacterSequenceAtIndex(1), QOMakeRange(1, 1));
}

TEST(QOStringPaths, ExtensionLastComponentAndJoining) {
    struct Ext {
        const char* path;
        const char* ext;
    };
    const Ext exts[] = {
        {"notes.txt", "txt"}, {"archive.tar.gz", "gz"}, {"/a.b/file", ""}, {"/folder/app.app/", "app"},
        {"noext", ""},        {".profile", ""},         {"name.", ""},     {"", ""},
    };
    for (const Ext& e : exts) {
        SCOPED_TRACE(e.path);
        EXPECT_EQ(S(e.path)->pathExtension()->utf8(), e.ext);
    }
    struct Last {
        const char* path;
        const char* last;
    };
    const Last lasts[] = {{"/a/b", "b"}, {"/a/b/", "b"}, {"/", "/"}, {"//", "/"}, {"", ""}, {"b", "b"}};
    for (const Last& l : lasts) {
        SCOPED_TRACE(l.path);
        EXPECT_EQ(S(l.path)->lastPathComponent()->utf8(), l.last);
    }
    EXPECT_EQ(S("/Users")->stringByAppendingPathComponent(QOSTR("Shared/"))->utf8(), "/Users/Shared");
    EXPECT_EQ(S("/")->stringByAppendingPathComponent(QOSTR("tmp"))->utf8(), "/tmp");
    EXPECT_EQ(S("/a/")->stringByAppendingPathComponent(QOSTR("/b"))->utf8(), "/a/b");
    EXPECT_EQ(S("")->stringByAppendingPathComponent(QOSTR("b"))->utf8(), "b");
    EXPECT_EQ(S("/a")->stringByAppendingPathComponent(QOSTR(""))->utf8(), "/a");
    EXPECT_EQ(QOString::pathWithComponents({QOSTR("/"), QOSTR("Users")})->utf8(), "/Users");
    EXPECT_EQ(QOString::pathWithComponents({QOSTR("Users"), QOSTR("/")})->utf8(), "Users");
    EXPECT_EQ(QOString::pathWithComponents({})->utf8(), "");
}

// Splitting keeps the root and a trailing slash as components of their own and drops empty
// components; deleting the last component never leaves a trailing slash but the root's.
TEST(QOStringTest, PathComponentsAndDeletingTheLastOne) {
    QOAutoreleasePool pool;
    struct Split {
        const char* path;
        std::vector<std::string> components;
    };
    const Split splits[] = {
        {"/", {"/"}},
        {"//", {"/"}},
        {"", {}},
        {"a", {"a"}},
        {"/a/b", {"/", "a", "b"}},
        {"/a//b/", {"/", "a", "b", "/"}},
        {"a/", {"a", "/"}},
        {"~/Documents", {"~", "Documents"}},
        {"~jdoe/x y/", {"~jdoe", "x y", "/"}},
        {"///a", {"/", "a"}},
    };
    for (const Split& c : splits) {
        SCOPED_TRACE(c.path);
        QOArray* parts = S(c.path)->pathComponents();
        ASSERT_TRUE(parts);
        std::vector<std::string> got;
        for (QOUInteger i = 0; i < parts->count(); ++i)
            got.push_back(static_cast<QOString*>(parts->objectAtIndex(i))->utf8());
        EXPECT_EQ(got, c.components);
    }
    struct Deleted {
        const char* path;
        const char* rest;
    };
    const Deleted deletions[] = {
        {"/a/b", "/a"}, {"/a/b/", "/a"}, {"/a", "/"},  {"/a/", "/"}, {"/", "/"},      {"//", "/"},
        {"a", ""},      {"a/", ""},      {"a/b", "a"}, {"", ""},     {"/a//b", "/a"}, {"~/x", "~"},
    };
    for (const Deleted& d : deletions) {
        SCOPED_TRACE(d.path);
        EXPECT_EQ(S(d.path)->stringByDeletingLastPathComponent()->utf8(), d.rest);
    }
}

TEST(QOStringTsan, SharedImmutableStringReadOnManyThreads) {
    // Lazily filled caches (hash, UTF-8) of one shared string are safe from any thread.
    QOString* shared = QOString::newWithUTF8("shared name \xC3\xA9", 14);
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            QOAutoreleasePool pool;
            for (int i = 0; i < 200; ++i) {
                if (std::string(shared->UTF8String()) == "shared name \xC3\xA9" && shared->hash() != 0) ++ok;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(ok.load(), 800);
    shared->release();
}

TEST(QOObjectDescription, DefaultNamesTheClassAndAddress) {
    QOAutoreleasePool pool;
    auto* o = new QOObject;
    std::string d = o->description()->utf8();
    char expected[64];
    std::snprintf(expected, sizeof expected, "<QOObject: %p>", static_cast<void*>(o));
    EXPECT_EQ(d, expected);
    o->release();
    EXPECT_EQ(QOSTR("text")->description(), QOSTR("text"));
}

} // namespace
