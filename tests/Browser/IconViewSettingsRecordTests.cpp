// The icon view settings record: the new-user defaults, the integrity check (one damaged
// dictionary per rule), the lenient accessors, the background forms, the legacy conversion and
// the read order of a folder's settings over a real temporary folder.
#include "Browser/RV_TStandardViewSettings.h"
#include "Browser/RV_TViewSettingsRecords.h"
#include "Browser/StandardViewOptions.h"
#include "Nodes/NodeTestSupport.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/Tavin/TCopyDeep.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>

namespace {

using IVS = RV_TIconViewSettings;

QOString* S(const char* text) {
    return QOString::stringWithUTF8String(text);
}

TEST(IconViewSettingsRecord, NewUserDefaults) {
    QOAutoreleasePool pool;
    IVS* s = IVS::defaultSettingsForNewUser();
    // Zero means the record is sound. The rule table of the next test damages copies of these
    // defaults, so its rows prove something only while the undamaged defaults pass here.
    EXPECT_EQ(s->checkIntegrity(TRENode()), 0);
    EXPECT_EQ(s->sortBy(), TSortBy('none'));
    EXPECT_TRUE(s->backgroundColor()->isEqual(QOColor::colorWithCalibratedRed_green_blue_alpha(1, 1, 1, 1)));
    EXPECT_EQ(s->iconSize(), 64);
    EXPECT_TRUE(s->labelOnBottom());
    EXPECT_EQ(s->backgroundType(), 0);
}

TEST(IconViewSettingsRecord, IntegrityCheckRules) {
    struct Row {
        const char* key;
        QOObject* value; // null removes the key
        int expected;
    };
    QOAutoreleasePool pool;
    const double inf = std::numeric_limits<double>::infinity();
    // Each row changes one key of otherwise sound defaults, so the result can be put down to that
    // key alone. The check wants numbers to be finite and in range: 512 passes as an icon size and
    // 600 does not. It does not judge meaning everywhere: the unknown text "bogus" and a
    // background type of 5 both pass, and the accessors have to cope with them.
    const Row rows[] = {
        {"iconSize", QONumber::numberWithInt(600), -1},
        {"iconSize", QONumber::numberWithInt(512), 0},
        {"iconSize", QONumber::numberWithDouble(inf), -1},
        {"gridSpacing", QONumber::numberWithInt(0), -1},
        {"textSize", QONumber::numberWithInt(20), -1},
        {"backgroundColorRed", QONumber::numberWithDouble(1.5), -1},
        {"backgroundColorBlue", QONumber::numberWithDouble(std::nan("")), -1},
        {"backgroundColorGreen", nullptr, -1},
        {"arrangeBy", S(""), -1},
        {"arrangeBy", nullptr, -1},
        {"arrangeBy", S("bogus"), 0},
        {"labelOnBottom", S("yes"), -1},
        {"showItemInfo", nullptr, -1},
        {"showIconPreview", QONumber::numberWithInt(1), 0},
        {"backgroundType", QONumber::numberWithInt(5), 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.key));
        // A deep copy for each row keeps the damage of one row out of the next and out of the
        // defaults themselves.
        TQORef<QOMutableDictionary> d = MutableCopyDeep(IVS::defaultSettingsForNewUser()->settings());
        if (r.value)
            d->setObject_forKey(r.value, S(r.key));
        else
            d->removeObjectForKey(S(r.key));
        // Building the settings from a damaged dictionary does not fail by itself; the damage
        // shows only when checkIntegrity is asked.
        EXPECT_EQ(IVS::settingsFromPList(d.get())->checkIntegrity(TRENode()), r.expected);
    }
}

TEST(IconViewSettingsRecord, LenientAccessors) {
    QOAutoreleasePool pool;
    TQORef<QOMutableDictionary> d = MutableCopyDeep(IVS::defaultSettingsForNewUser()->settings());
    d->setObject_forKey(QONumber::numberWithInt(5), S("backgroundType"));
    d->setObject_forKey(S("bogus"), S("arrangeBy"));
    d->setObject_forKey(S("not data"), S("backgroundImageAlias"));
    IVS* s = IVS::settingsFromPList(d.get());
    // The first two of these values pass the integrity check, so the accessors must map them to
    // something usable. An unknown type reads as 0. An unknown arrangement reads as 'dnam', which
    // differs from the 'none' of the defaults, so this is a fallback of its own and not the
    // default value coming through.
    EXPECT_EQ(s->backgroundType(), 0);
    EXPECT_EQ(s->sortBy(), TSortBy('dnam'));
    EXPECT_EQ(s->backgroundImageAlias(), nullptr);

    // A position with one bad coordinate is refused as a whole. After {3, NaN} the x stays 10
    // rather than becoming 3, so the stored pair always comes from one call.
    s->setScrollPosition({10, 20});
    s->setScrollPosition({std::numeric_limits<double>::infinity(), 5});
    s->setScrollPosition({3, std::nan("")});
    EXPECT_EQ(s->scrollPosition(), (QOPoint{10, 20}));
    // Writing into the dictionary directly gets round the setter's refusal. The stored x is still
    // 10, yet the read gives {0, 0}: one bad coordinate spoils the pair here too.
    static_cast<QOMutableDictionary*>(s->settings())
        ->setObject_forKey(QONumber::numberWithDouble(std::nan("")), S("scrollPositionY"));
    EXPECT_EQ(s->scrollPosition(), (QOPoint{0, 0}));

    // Storing a bookmark and removing it each count as a change of picture, so the two calls move
    // the count on by two. Passing null removes the key instead of storing an empty value.
    const int32_t before = s->backgroundImageGenerationCount();
    TAutoRef<KFDataRef> data(QOData::newWithBytes("x", 1));
    s->setBackgroundImageBookmark(data.get());
    EXPECT_NE(s->settings()->objectForKey(S("backgroundImageBoomark")), nullptr);
    s->setBackgroundImageBookmark(nullptr);
    EXPECT_EQ(s->settings()->objectForKey(S("backgroundImageBoomark")), nullptr);
    EXPECT_EQ(s->backgroundImageGenerationCount(), before + 2);

    // A grey and a semantic colour are stored as generic RGB components.
    s->setBackgroundColor(QOColor::colorWithWhite_alpha(0.25, 1));
    // White 0.25 becomes three equal components, so looking at green alone is enough to show the
    // conversion took place.
    EXPECT_DOUBLE_EQ(s->backgroundColor()->greenComponent(), 0.25);
    s->setBackgroundColor(QOColor::textBackgroundColor());
    // The check refuses missing, non-finite and out-of-range components, so a result of 0 means
    // the semantic colour was turned into plain numbers before it was stored.
    EXPECT_EQ(s->checkIntegrity(TRENode()), 0);
}

TEST(IconViewSettingsRecord, EquivalenceIgnoresScrollAndAlias) {
    QOAutoreleasePool pool;
    IVS* a = IVS::defaultSettingsForNewUser();
    IVS* b = IVS::defaultSettingsForNewUser();
    b->setScrollPosition({5, 5});
    TAutoRef<KFDataRef> alias(QOData::newWithBytes("file:///x", 9));
    b->setBackgroundImageAlias(alias.get());
    EXPECT_TRUE(a->isEquivalentTo(b));
    // The defaults are white (1, 1, 1), so only the blue component differs now, and that one
    // difference is enough to end the equivalence.
    b->setBackgroundColorRed_green_blue(1, 1, 0.5);
    EXPECT_FALSE(a->isEquivalentTo(b));
    // A third record is needed because b already differs by its colour. Unlike the alias, a
    // bookmark does make two records differ, even with the same bytes.
    IVS* c = IVS::defaultSettingsForNewUser();
    c->setBackgroundImageBookmark(alias.get());
    EXPECT_FALSE(a->isEquivalentTo(c));
    // NaN is not equal to itself, so a record holding one is not even equivalent to itself. This
    // works only while the comparison looks at the numbers; a shortcut for two identical pointers
    // would make it true.
    static_cast<QOMutableDictionary*>(b->settings())
        ->setObject_forKey(QONumber::numberWithDouble(std::nan("")), S("gridOffsetX"));
    EXPECT_FALSE(b->isEquivalentTo(b));
}

TEST(IconViewSettingsRecord, LegacyConversion) {
    QOAutoreleasePool pool;
    QOMutableDictionary* legacy = QOMutableDictionary::dictionary();
    legacy->setObject_forKey(QONumber::numberWithInt(128), S("IconSize"));
    // Without UseCustomViewOptions the legacy values are ignored altogether: the 128 stored above
    // does not come through, and the result equals the defaults key for key.
    EXPECT_TRUE(IVS::settingsFromViewOptions(legacy)->settings()->isEqual(
        IVS::defaultSettingsForNewUser()->settings()));

    legacy->setObject_forKey(QOBoolean::True(), S("UseCustomViewOptions"));
    legacy->setObject_forKey(S("kind"), S("ArrangeBy"));
    legacy->setObject_forKey(S("botm"), S("PropertiesLocation"));
    legacy->setObject_forKey(S("ClrB"), S("BackgroundType"));
    TSettingsDict colour; // the stored form: each component's 16 bits, signed
    colour.SetKeyToUInt16("red", 0);
    // As a signed 16-bit value 32768 is stored as -32768, so the conversion has to read it back as
    // unsigned before scaling. 32768 / 65535 is about 0.500008, within the tolerance below. Blue
    // shows that the divisor is 65535 and not 65536, since 65535 must give exactly 1.
    colour.SetKeyToUInt16("green", 32768);
    colour.SetKeyToUInt16("blue", 65535);
    legacy->setObject_forKey(colour.Dictionary(), S("BackgroundColor"));
    IVS* s = IVS::settingsFromViewOptions(legacy);
    EXPECT_EQ(s->iconSize(), 128);
    EXPECT_EQ(s->sortBy(), TSortBy('kipl'));
    EXPECT_TRUE(s->labelOnBottom());
    EXPECT_EQ(s->backgroundType(), 1);
    EXPECT_DOUBLE_EQ(s->backgroundColor()->redComponent(), 0);
    EXPECT_NEAR(s->backgroundColor()->greenComponent(), 0.50001, 1e-5);
    EXPECT_DOUBLE_EQ(s->backgroundColor()->blueComponent(), 1);

    legacy->setObject_forKey(S("rght"), S("PropertiesLocation"));
    legacy->setObject_forKey(S("PctB"), S("BackgroundType")); // no bookmark
    // The same dictionary is converted again, with its colour entry still in place. A picture
    // background that has no bookmark to find its picture falls back to type 0, not to the colour.
    s = IVS::settingsFromViewOptions(legacy);
    EXPECT_FALSE(s->labelOnBottom());
    EXPECT_EQ(s->backgroundType(), 0);
}

// The read order over a real folder. Each case starts with nothing stored for the ordinary
// folders' class and the standard settings.
class IconSettingsForNode : public ::testing::Test {
protected:
    // The stored settings belong to the process and not to the fixture, so they are cleared before
    // a test, against what ran earlier, and again after it, against what it leaves behind.
    void SetUp() override { Forget(); }
    void TearDown() override { Forget(); }
    static void Forget() {
        for (int id : {313, 314, 317, 320, 323, 326})
            RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(id));
        // Removing the stored values is not enough by itself: options and standard settings
        // already loaded have to be dropped as well, or the next read could still answer from
        // them.
        StandardViewOptions::ForgetCachedOptionsForTesting();
        RV_TStandardViewSettings::finalize();
    }
    TRENode Folder() { return nodetest::NodeAt(fDir.path()); }
    rovantest::TempDir fDir{"icon-settings"};
    // Members are destroyed in reverse order, so the pool drains first, while the temporary folder
    // still exists.
    QOAutoreleasePool fPool;
};

TEST_F(IconSettingsForNode, SoundRecordIsRead) {
    TRENode folder = Folder();
    IVS* mine = IVS::defaultSettingsForNewUser();
    mine->setIconSize(96);
    ASSERT_EQ(folder.SetPropertyAsDictionary('icvp', mine->settings()), 0);
    IVS* read = IVS::settingsForNode(folder);
    EXPECT_EQ(read->iconSize(), 96);
    TRef<KFMutableDictionaryRef> still;
    // Status 0 means the property is still there: reading a sound record leaves it on the folder.
    EXPECT_EQ(folder.GetPropertyAsDictionary('icvp', still), 0);
}

// An unsound record is removed and never read again; a damaged standard record counts as none.
TEST_F(IconSettingsForNode, UnsoundRecordsFallBack) {
    TRENode folder = Folder();
    TQORef<QOMutableDictionary> bad = MutableCopyDeep(IVS::defaultSettingsForNewUser()->settings());
    bad->setObject_forKey(QONumber::numberWithInt(600), S("iconSize"));
    ASSERT_EQ(folder.SetPropertyAsDictionary('icvp', bad.get()), 0);
    IVS* read = IVS::settingsForNode(folder);
    EXPECT_EQ(read->iconSize(), 64);
    EXPECT_EQ(read->checkIntegrity(folder), 0);
    TRef<KFMutableDictionaryRef> after;
    // A non-zero status means the property is gone, so the read itself removed the unsound record.
    // That also prepares the next step: with no record of its own, the folder's next read goes on
    // to the standard settings.
    EXPECT_NE(folder.GetPropertyAsDictionary('icvp', after), 0);

    // A standard record of the wrong kind of values: the legacy options (none: the defaults).
    QOMutableDictionary* standard = QOMutableDictionary::dictionary();
    standard->setObject_forKey(S("RK_StandardViewSettings"), S("SettingsType"));
    // The damaged dictionary is used again, now wrapped as the standard record. If it were taken
    // over unchecked, the icon size would read as 600.
    standard->setObject_forKey(bad.get(), S("IconViewSettings"));
    RV_TUserDefaults::setDictionary_forRegID(standard, UDefaults::RegistryID(314));
    // Drops the standard settings that the first read may have loaded, so that the record just
    // stored is the one the next read finds.
    RV_TStandardViewSettings::finalize();
    read = IVS::settingsForNode(folder);
    EXPECT_EQ(read->checkIntegrity(folder), 0);
    EXPECT_NE(read->iconSize(), 600);
}

TEST_F(IconSettingsForNode, AliasOnlyPictureGainsItsBookmark) {
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the node is made from it.
    std::ofstream(fDir.path() / "picture.png") << "x";
    TRENode picture = nodetest::NodeAt(fDir.path() / "picture.png");
    TAutoRef<KFDataRef> alias(CreateAliasDataFromNode(picture));
    ASSERT_TRUE(alias);
    IVS* mine = IVS::defaultSettingsForNewUser();
    mine->setBackgroundImageAlias(alias.get());
    TRENode folder = Folder();
    ASSERT_EQ(folder.SetPropertyAsDictionary('icvp', mine->settings()), 0);
    IVS* read = IVS::settingsForNode(folder);
    // The stored record had only the alias, so the bookmark must have been made while reading. It
    // is compared through the node it leads to, not byte by byte.
    ASSERT_NE(read->backgroundImageBookmark(), nullptr);
    EXPECT_EQ(NodeFromBookmarkData(read->backgroundImageBookmark()), picture);
}

} // namespace
