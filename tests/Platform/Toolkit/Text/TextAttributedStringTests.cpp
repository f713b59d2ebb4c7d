// Attributed strings against a plain model: each character with its own map of attributes. A
// seeded sequence of edits (at run edges, inside and across runs) is applied to both, and after
// each step the string answers what the model says: text, attributes at every index, effective
// and longest effective ranges, equality and hashing.

#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOParagraphStyle.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using Attrs = std::map<std::string, int>; // attribute name -> value (numbers stand for any value)

// One element of attrs belongs to each UTF-16 unit of text, so the two sizes must stay equal.
// Every edit of the model has to change both, or the index loops in Matches go wrong.
struct Model {
    std::u16string text;
    std::vector<Attrs> attrs; // one per character
};

// Fills a mutable dictionary and hands back an owned copy of it. The sharing test below relies on
// this result being immutable, so returning the mutable one would break it.
QOStrong<QODictionary> Dict(const Attrs& a) {
    QOStrong<QOMutableDictionary> d =
        QOStrong<QOMutableDictionary>::Adopt(QOMutableDictionary::newMutableDictionary());
    for (auto& [k, v] : a)
        d->setObject_forKey(QONumber::numberWithInteger(v), QOString::stringWithUTF8String(k.c_str()));
    return QOStrong<QODictionary>::Adopt(static_cast<QODictionary*>(d->copy()));
}

// The reverse of Dict. A null dictionary becomes an empty map, so "no dictionary" and "no
// attributes" compare as equal. The casts are unchecked: keys must be QOString and values
// QONumber.
Attrs FromDict(QODictionary* d) {
    Attrs a;
    if (!d) return a;
    for (auto [key, value] : d->entries()) {
        auto* k = static_cast<QOString*>(key);
        a[k->utf8()] = static_cast<int>(static_cast<QONumber*>(value)->integerValue());
    }
    return a;
}

QOString* Text(const std::u16string& s) {
    return QOString::stringWithCharacters(s.data(), s.size());
}

// Compares everything the string answers with the model.
::testing::AssertionResult Matches(QOAttributedString* s, const Model& m) {
    // The text goes first because its length bounds every index used below; attribute checks
    // against a string of another length would mean nothing.
    if (std::u16string(s->string()->view()) != m.text) return ::testing::AssertionFailure() << "text differs";
    const size_t n = m.text.size();
    for (size_t i = 0; i < n; ++i) {
        QORange eff{0, 0};
        QODictionary* d = s->attributesAtIndex_effectiveRange(i, &eff);
        if (FromDict(d) != m.attrs[i]) return ::testing::AssertionFailure() << "attributes differ at " << i;
        // The effective range is the whole stretch of equal attributes around the index (runs
        // are merged).
        size_t lo = i, hi = i + 1;
        // Whole maps are compared here. With {a:1}, {a:1}, {a:2} and i = 1, lo drops to 0 and hi
        // stays at 2, so the string must report {0, 2}.
        while (lo > 0 && m.attrs[lo - 1] == m.attrs[i])
            --lo;
        while (hi < n && m.attrs[hi] == m.attrs[i])
            ++hi;
        if (eff.location != lo || eff.length != hi - lo)
            return ::testing::AssertionFailure()
                   << "effective range at " << i << " is {" << eff.location << ", " << eff.length
                   << "}, not {" << lo << ", " << hi - lo << "}";
        // The longest effective range of one attribute spans equal values (or absence) of it.
        for (const char* name : {"a", "b"}) {
            // Absence is written as -1. That cannot clash with a real value, since the random
            // edits only use 0 to 2.
            auto value = [&](size_t k) {
                auto it = m.attrs[k].find(name);
                return it == m.attrs[k].end() ? -1 : it->second;
            };
            // This range can be wider than the one above. For {a:1}, {a:1, b:2} the effective
            // range at 0 ends after one character, while the longest range of "a" covers both.
            size_t l = i, h = i + 1;
            while (l > 0 && value(l - 1) == value(i))
                --l;
            while (h < n && value(h) == value(i))
                ++h;
            QORange longest{0, 0};
            // The limit is the whole string, so it cuts nothing off and the result can be compared
            // directly with the stretch found in the model.
            QOObject* v = s->attribute_atIndex_longestEffectiveRange_inRange(
                QOString::stringWithUTF8String(name), i, &longest, {0, n});
            const int got = v ? static_cast<int>(static_cast<QONumber*>(v)->integerValue()) : -1;
            if (got != value(i)) return ::testing::AssertionFailure() << name << " differs at " << i;
            if (longest.location != l || longest.length != h - l)
                return ::testing::AssertionFailure() << "longest range of " << name << " at " << i << " is {"
                                                     << longest.location << ", " << longest.length << "}";
        }
    }
    // Equality: a string built afresh from the model, one character at a time, is equal.
    QOStrong<QOMutableAttributedString> rebuilt =
        QOStrong<QOMutableAttributedString>::Adopt((new QOMutableAttributedString)->init());
    // The rebuilt string comes from n appends and s from whatever edits led to it. Equality and
    // hash must therefore depend on the content alone, not on how the runs came about.
    for (size_t i = 0; i < n; ++i) {
        QOStrong<QOAttributedString> one = QOStrong<QOAttributedString>::Adopt(
            (new QOAttributedString)
                ->initWithString_attributes(Text(m.text.substr(i, 1)), Dict(m.attrs[i]).get()));
        rebuilt->appendAttributedString(one.get());
    }
    // Equality is asked from both sides, so an answer that depends on which string is the receiver
    // is caught as well.
    if (!rebuilt->isEqual(s) || !s->isEqual(rebuilt.get()))
        return ::testing::AssertionFailure() << "not equal";
    if (rebuilt->hash() != s->hash()) return ::testing::AssertionFailure() << "hashes differ";
    return ::testing::AssertionSuccess();
}

// The model's form of each edit.
void ModelReplace(Model& m, size_t loc, size_t len, const std::u16string& with) {
    // A position past the end becomes the end, and the length is then cut to what is left. The
    // position must be clamped first, or n - loc could wrap around. With n = 5, {6, 3} becomes {5,
    // 0}.
    const size_t n = m.text.size();
    loc = std::min(loc, n);
    len = std::min(len, n - loc);
    Attrs a;
    // Picks the attributes for the new characters: the first replaced character's, or for an empty
    // range the preceding one's, or at position 0 the first character's. Empty text gives an empty
    // map. The map is copied before the erase below removes its source.
    if (n) a = m.attrs[len ? loc : (loc ? loc - 1 : 0)];
    m.text.replace(loc, len, with);
    m.attrs.erase(m.attrs.begin() + long(loc), m.attrs.begin() + long(loc + len));
    m.attrs.insert(m.attrs.begin() + long(loc), with.size(), a);
}

} // namespace

// Each seed starts from an empty string and makes 300 edits, and the traces name the seed and step
// of a failure. The standard fixes the output of mt19937 but not that of uniform_int_distribution,
// so another standard library may turn the same seed into other edits.
TEST(TextAttributedString, SeededRandomEditsMatchAPerCharacterModel) {
    for (uint32_t seed : {1u, 7u, 42u, 2024u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        // The bound is inclusive: pick(1) is a coin toss and pick(6) reaches all seven case labels
        // below. Adding, dropping or reordering a call shifts every later draw of the seed.
        auto pick = [&](size_t bound) {
            return bound ? std::uniform_int_distribution<size_t>(0, bound)(rng) : 0;
        };
        Model m;
        QOStrong<QOMutableAttributedString> s =
            QOStrong<QOMutableAttributedString>::Adopt((new QOMutableAttributedString)->init());
        ASSERT_TRUE(Matches(s.get(), m));
        for (int step = 0; step < 300; ++step) {
            SCOPED_TRACE(step);
            const size_t n = m.text.size();
            // Ranges that start or end at run edges, inside runs and across them, and past the end.
            size_t loc = pick(n + 1);
            // Capping the length at 12 keeps a single edit from regularly wiping out a long
            // string. For short text the length can still reach beyond the end.
            size_t len = pick(std::min<size_t>(n + 2, 12));
            // Every fifth step moves the position to a run edge, which plain random picks could
            // miss. For a run {2, 3}, step 10 gives 2 and step 15 gives 5. The index is limited to
            // n - 1 because loc may lie past the last character.
            if (n && step % 5 == 0) {
                QORange eff{0, 0};
                s->attributesAtIndex_effectiveRange(std::min(loc, n - 1), &eff);
                loc = step % 10 == 0 ? eff.location : QOMaxRange(eff);
            }
            // The string is given the raw loc and len, so its own clamping is tested, while the
            // model loops below use these clamped values. With n = 5, {4, 3} touches only index 4.
            const size_t cl = std::min(loc, n), clen = std::min(len, n - cl);
            switch (pick(6)) {
            case 0:
            case 1: { // replace (or insert, for an empty range) with 0 to 4 letters
                // The letter follows the step, so step 28 writes 'c', and a text mismatch is
                // easier to trace. An empty string here turns the replacement into a deletion.
                std::u16string with(pick(4), u'a' + char16_t(step % 26));
                s->replaceCharactersInRange_withString({loc, len}, Text(with));
                ModelReplace(m, loc, len, with);
                break;
            }
            // Unlike plain text, the inserted characters bring their own attributes and take
            // nothing from their neighbours. ModelReplace would copy a neighbour's map, so the
            // model is edited directly.
            case 2: { // insert an attributed string of its own
                Attrs a{{"a", int(pick(2))}};
                std::u16string with(1 + pick(2), u'X');
                QOStrong<QOAttributedString> ins = QOStrong<QOAttributedString>::Adopt(
                    (new QOAttributedString)->initWithString_attributes(Text(with), Dict(a).get()));
                s->insertAttributedString_atIndex(ins.get(), loc);
                const size_t at = std::min(loc, n);
                m.text.insert(at, with);
                m.attrs.insert(m.attrs.begin() + long(at), with.size(), a);
                break;
            }
            case 3: { // set attributes
                // Half of the time the map stays empty, which clears the range. Setting replaces
                // the whole map, so an existing "a" is lost too.
                Attrs a;
                if (pick(1)) a["b"] = int(pick(2));
                s->setAttributes_range(Dict(a).get(), {loc, len});
                for (size_t i = cl; i < cl + clen; ++i)
                    m.attrs[i] = a;
                break;
            }
            case 4: { // add one attribute
                // Only the named attribute changes and the other is kept. With two names and three
                // values, neighbours often become equal, so runs have to merge as well as split.
                const int v = int(pick(2));
                const char* name = pick(1) ? "a" : "b";
                s->addAttribute_value_range(QOString::stringWithUTF8String(name),
                                            QONumber::numberWithInteger(v), {loc, len});
                for (size_t i = cl; i < cl + clen; ++i)
                    m.attrs[i][name] = v;
                break;
            }
            case 5: { // remove one attribute
                const char* name = pick(1) ? "a" : "b";
                s->removeAttribute_range(QOString::stringWithUTF8String(name), {loc, len});
                // Erasing a name that a character does not have changes nothing, and the string
                // must treat such characters the same way.
                for (size_t i = cl; i < cl + clen; ++i)
                    m.attrs[i].erase(name);
                break;
            }
            case 6: // delete
                s->deleteCharactersInRange({loc, len});
                ModelReplace(m, loc, len, u"");
                break;
            }
            // A mismatch ends the test at once, because later steps would only compare two states
            // that have already parted.
            ASSERT_TRUE(Matches(s.get(), m));
        }
    }
}

TEST(TextAttributedString, EmptyAndOutOfRangeIndexesAnswerNothing) {
    QOStrong<QOAttributedString> empty =
        QOStrong<QOAttributedString>::Adopt((new QOAttributedString)->init());
    // The range starts with a value no correct answer can have, which shows that the call writes
    // it even when it returns null. It is reset below for the same reason.
    QORange r{9, 9};
    EXPECT_EQ(empty->attributesAtIndex_effectiveRange(0, &r), nullptr);
    EXPECT_EQ(r, QOMakeRange(0, 0));
    r = {9, 9};
    EXPECT_EQ(empty->attribute_atIndex_longestEffectiveRange_inRange(QOFontAttributeName, 0, &r, {0, 0}),
              nullptr);
    EXPECT_EQ(r, QOMakeRange(0, 0));

    QOStrong<QOAttributedString> abc =
        QOStrong<QOAttributedString>::Adopt((new QOAttributedString)->initWithString(QOSTR("abc")));
    // Index 3 is the length of "abc", one past the last character. The answer is null with an
    // empty range placed at the end.
    EXPECT_EQ(abc->attributesAtIndex_effectiveRange(3, &r), nullptr);
    EXPECT_EQ(r, QOMakeRange(3, 0));
    // A limit cuts the effective range.
    abc->attributesAtIndex_longestEffectiveRange_inRange(1, &r, {1, 1});
    // The three characters share one run, so without the limit the range would be {0, 3}.
    EXPECT_EQ(r, QOMakeRange(1, 1));
}

TEST(TextAttributedString, NewCharactersTakeTheAttributesOfTheFirstReplacedOrThePrecedingOne) {
    // "ab" in {a:1}, "cd" in {a:2}.
    auto make = [] {
        // Each case gets a newly built string, so one replacement cannot affect the next.
        QOStrong<QOMutableAttributedString> s =
            QOStrong<QOMutableAttributedString>::Adopt((new QOMutableAttributedString)->init());
        for (auto [text, v] : {std::pair<const char*, int>{"ab", 1}, {"cd", 2}}) {
            QOStrong<QOAttributedString> part = QOStrong<QOAttributedString>::Adopt(
                (new QOAttributedString)
                    ->initWithString_attributes(QOString::stringWithUTF8String(text),
                                                Dict({{"a", v}}).get()));
            s->appendAttributedString(part.get());
        }
        return s;
    };
    struct Case {
        QORange range;
        int expected; // the new character's value of "a"
    } cases[] = {
        {{0, 0}, 1}, // at the start: the first character's
        {{2, 0}, 1}, // at a run edge: the one before
        {{4, 0}, 2}, // at the end: the last one's
        {{1, 2}, 1}, // across runs: the first replaced one's
        {{2, 2}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range.location);
        QOStrong<QOMutableAttributedString> s = make();
        s->replaceCharactersInRange_withString(c.range, QOSTR("Z"));
        // "Z" lands at the start of the replaced range, so that is the index to read. For {1, 2}
        // the text becomes "aZd", and index 1 must hold 1, the value of the removed "b".
        auto* v = static_cast<QONumber*>(
            s->attribute_atIndex_effectiveRange(QOSTR("a"), c.range.location, nullptr));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->integerValue(), c.expected);
    }
}

TEST(TextAttributedString, DictionariesAreSharedWhenImmutableAndCopiedWhenMutable) {
    QOStrong<QODictionary> fixed = Dict({{"a", 1}});
    QOStrong<QOAttributedString> s = QOStrong<QOAttributedString>::Adopt(
        (new QOAttributedString)->initWithString_attributes(QOSTR("x"), fixed.get()));
    // This compares pointers, not contents: the immutable dictionary itself has to come back.
    EXPECT_EQ(s->attributesAtIndex_effectiveRange(0, nullptr), fixed.get());

    QOMutableDictionary* live = QOMutableDictionary::dictionary();
    live->setObject_forKey(QONumber::numberWithInteger(1), QOSTR("a"));
    QOStrong<QOAttributedString> t = QOStrong<QOAttributedString>::Adopt(
        (new QOAttributedString)->initWithString_attributes(QOSTR("x"), live));
    // The change comes after the string was made, so the string must still answer 1.
    live->setObject_forKey(QONumber::numberWithInteger(2), QOSTR("a"));
    EXPECT_EQ(FromDict(t->attributesAtIndex_effectiveRange(0, nullptr)), (Attrs{{"a", 1}}));
}

TEST(TextAttributedString, CopiesSubstringsAndEnumerationKeepTheirOwnState) {
    QOStrong<QOMutableAttributedString> s = QOStrong<QOMutableAttributedString>::Adopt(
        (new QOMutableAttributedString)->initWithString_attributes(QOSTR("abcdef"), Dict({{"a", 1}}).get()));
    // This leaves three runs: {0, 2} and {4, 2} with only "a", and {2, 2} with "a" and "b". The
    // enumeration below depends on this split.
    s->addAttribute_value_range(QOSTR("b"), QONumber::numberWithInteger(5), {2, 2});
    QOStrong<QOAttributedString> frozen =
        QOStrong<QOAttributedString>::Adopt(static_cast<QOAttributedString*>(s->copy()));
    QOStrong<QOAttributedString> sub = s->attributedSubstringFromRange({1, 3});
    // The source is emptied after the copy and the substring were taken, so either would show it
    // if it still depended on the source.
    s->deleteCharactersInRange({0, 6});
    EXPECT_EQ(frozen->string()->utf8(), "abcdef");
    EXPECT_EQ(sub->string()->utf8(), "bcd");
    // Index 1 of "bcd" is 'c', index 2 of the source, where "b" was added. Positions in the
    // substring count from its own start.
    EXPECT_EQ(FromDict(sub->attributesAtIndex_effectiveRange(1, nullptr)), (Attrs{{"a", 1}, {"b", 5}}));
    // An immutable string copies as itself.
    QOStrong<QOObject> again = QOStrong<QOObject>::Adopt(frozen->copy());
    EXPECT_EQ(again.get(), frozen.get());

    // Runs of one attribute, merged unless asked not to, forwards and backwards.
    std::vector<QORange> seen;
    // The value of "a" is the same throughout, so the three runs are reported as one range even
    // though "b" divides them.
    frozen->enumerateAttribute_inRange_options_usingBlock(
        QOSTR("a"), {0, 6}, 0, [&](QOObject*, QORange r, bool*) { seen.push_back(r); });
    EXPECT_EQ(seen, (std::vector<QORange>{{0, 6}}));
    seen.clear();
    // Without merging, the runs come one by one from the end. Stopping at the second means {0, 2}
    // is never reported.
    frozen->enumerateAttribute_inRange_options_usingBlock(
        QOSTR("a"), {0, 6},
        QOAttributedStringEnumerationLongestEffectiveRangeNotRequired | QOAttributedStringEnumerationReverse,
        [&](QOObject*, QORange r, bool* stop) {
            seen.push_back(r);
            *stop = seen.size() == 2;
        });
    EXPECT_EQ(seen, (std::vector<QORange>{{4, 2}, {2, 2}}));
}

TEST(TextAttributedString, ParagraphStylesCopyAndCompareByValue) {
    QOStrong<QOMutableParagraphStyle> m =
        QOStrong<QOMutableParagraphStyle>::Adopt((new QOMutableParagraphStyle)->init());
    m->setAlignment(kQOTextAlignmentCenter);
    m->setLineBreakMode(kQOLineBreakByTruncatingMiddle);
    QOStrong<QOParagraphStyle> fixed = QOStrong<QOParagraphStyle>::Adopt(m->copyParagraphStyle());
    // The copy was taken before this change and must keep the centred alignment.
    m->setAlignment(kQOTextAlignmentRight);
    EXPECT_EQ(fixed->alignment(), kQOTextAlignmentCenter);
    EXPECT_FALSE(fixed->isEqual(m.get()));
    // Putting the alignment back makes the two styles equal again, and equal styles must also have
    // equal hashes.
    m->setAlignment(kQOTextAlignmentCenter);
    EXPECT_TRUE(fixed->isEqual(m.get()));
    EXPECT_EQ(fixed->hash(), m->hash());
    EXPECT_TRUE(QOParagraphStyle::defaultParagraphStyle()->isEqual(
        QOStrong<QOParagraphStyle>::Adopt((new QOParagraphStyle)->init()).get()));

    // Codes appear both with and without a region, so the direction has to follow from the
    // language part.
    struct Case {
        const char* language;
        QOWritingDirection direction;
    } cases[] = {{"ar", QOWritingDirectionRightToLeft},
                 {"he_IL", QOWritingDirectionRightToLeft},
                 {"en_US", QOWritingDirectionLeftToRight},
                 {"ja", QOWritingDirectionLeftToRight},
                 {"fa_IR", QOWritingDirectionRightToLeft}};
    for (const Case& c : cases)
        EXPECT_EQ(
            QOParagraphStyle::defaultWritingDirectionForLanguage(QOString::stringWithUTF8String(c.language)),
            c.direction)
            << c.language;
    // The tests run in en_US: the user's direction is left to right.
    EXPECT_EQ(QOParagraphStyle::defaultWritingDirectionForLanguage(nullptr), QOWritingDirectionLeftToRight);
    // Natural alignment names no side by itself; the writing direction decides it, and right to
    // left gives the right edge.
    EXPECT_EQ(QOResolvedTextAlignment(kQOTextAlignmentNatural, QOWritingDirectionRightToLeft),
              kQOTextAlignmentRight);
}
