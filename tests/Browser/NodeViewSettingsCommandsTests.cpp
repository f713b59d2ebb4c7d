// The node view settings' write-back places, the view-options pane's commands (restore, use as
// defaults), the list column accessors of the list view, the icon browser record's background,
// the tag windows' settings in the preference registry, the background picture loaded off the
// main thread, and a binding through the icon size slider's transformer.
#include "Browser/RV_TIconSizeSliderValueTransformer.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Browser/RV_TStandardViewSettings.h"
#include "Browser/StandardViewOptions.h"
#include "Operations/UAlerts.h"
#include "Platform/Defaults/QOPreferences.h"
#include "ItemInfo/TBaseFormatter.h"
#include "Nodes/NodeTestSupport.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValueTransformer.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TQOWeakPtr.h"
#include "support/AlertSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Browser/StoredRecordsTest.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using NVS = RV_TNodeViewSettings;
using LVS = RV_TListViewSettings;
using IVS = RV_TIconViewSettings;
using RegistryID = UDefaults::RegistryID;

using browsertest::kPNG;

QOString* Str(const char* text) {
    return QOString::stringWithUTF8String(text);
}

TQORef<QOTableColumn> Column(const QOString* identifier) {
    return AdoptQORef((new QOTableColumn)->initWithIdentifier(identifier));
}
TQORef<QOTableColumn> Column(const char* identifier) {
    return Column(Str(identifier));
}

// Hears announcements: how many, on which thread, and whether the new value was a picture.
class TChangeObserver : public QOObject {
    QO_CLASS(TChangeObserver, QOObject)
public:
    void observeValueForKeyPath_ofObject_change_context(const QOString*, QOObject*, QODictionary* change,
                                                        void*) override {
        ++heard;
        onMainThread = IsMainThread();
        gotImage = qo_cast<QOImage>(change->objectForKey(QOKeyValueChangeNewKey)) != nullptr;
    }
    int heard = 0;
    bool onMainThread = false, gotImage = false;
};
QO_DEFINE_CLASS(TChangeObserver, QOObject)
QO_END_CLASS

TQORef<TChangeObserver> NewObserver() {
    return AdoptQORef(new TChangeObserver);
}

class NodeViewSettingsCommands : public browsertest::StoredRecordsTest {
protected:
    NodeViewSettingsCommands()
        : StoredRecordsTest({246, 293, 294, 295, 313, 314, 318, 319, 320, 324, 325, 326, 348},
                            "node-view-settings-commands") {}
    void Forget() override {
        StoredRecordsTest::Forget();
        NVS::ForgetColumnViewValuesForTesting();
    }
    static KFDictionaryRef Record(int id) { return RV_TUserDefaults::dictionaryForRegID(RegistryID(id)); }
};

// Each setter group writes its own place in its own form; an unchanged colour or an existing
// metadata column writes nothing.
TEST_F(NodeViewSettingsCommands, EachSetterGroupWritesItsPlace) {
    NVS* s = NVS::settingsForNode(Folder());
    QOColor* red = QOColor::colorWithCalibratedRed_green_blue_alpha(1, 0, 0, 1);
    const TSortBy attribute = 'athr';
    TQORef<QOTableColumn> size = Column(SortByToIdentifier('logs', 'dnam'));
    struct Row {
        const char* what;
        std::function<void()> change;
        int written;                 // the record that must now be stored
        std::function<bool()> check; // what it holds
    } rows[] = {
        {"icon colour", [&] { s->setIconViewBackgroundColor(red); }, 326,
         [&] { return IVS::settingsFromPList(Record(326))->backgroundColor()->redComponent() == 1; }},
        {"metadata column", [&] { s->addGlimraListViewColumn(attribute); }, 325,
         [&] {
             LVS* stored = LVS::settingsFromExtendedSettings(Record(325));
             return !Stored(324) &&
                    stored->columnSettings()->objectForKey(SortByToIdentifier(attribute, 'dnam'));
         }},
        {"width by table column", [&] { s->setColumnWidth_forColumn(150.7, size.get()); }, 325,
         [&] { return LVS::settingsFromExtendedSettings(Record(325))->widthForColumn('logs') == 150; }},
        {"column view", [&] { s->setColumnViewShowIconPreview(false); }, 313,
         [&] {
             auto* options = qo_cast<QODictionary>(Record(313)->objectForKey(Str("ColumnViewOptions")));
             return options && options->count() == 9;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Store(324, Extended(LVS::defaultSettingsForNewUser())); // a stale 'lsvP'
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, RegistryID(row.written));
        row.change();
        ASSERT_TRUE(Stored(row.written));
        EXPECT_TRUE(row.check());
    }
    // The same colour again, the same metadata column again: nothing is written.
    RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, RegistryID(326));
    RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, RegistryID(325));
    s->setIconViewBackgroundColor(QOColor::colorWithCalibratedRed_green_blue_alpha(1, 0, 0, 1));
    s->addGlimraListViewColumn(attribute);
    EXPECT_FALSE(Stored(326));
    EXPECT_FALSE(Stored(325));
}

// The column accessors of the list view, by sort key and by table column; a table column of an
// unknown identifier names the name column; an object without list settings answers nothing.
TEST_F(NodeViewSettingsCommands, ColumnAccessors) {
    NVS* s = NVS::settingsForNode(Folder());
    LVS* list = s->listViewSettings();
    TQORef<QOTableColumn> kind = Column("kind"), bogus = Column("bogus");
    ASSERT_EQ(IdentifierToSortBy(kind->identifier(), 'none'), TSortBy('kipl'));
    EXPECT_EQ(s->columnPropertiesInOrder(), list->columnPropertiesInOrder());
    EXPECT_EQ(s->columnCount(), list->columnCount());
    EXPECT_EQ(s->indexForColumn(kind.get()), list->indexForColumn('kipl'));
    EXPECT_EQ(s->columnPropertyAtIndex(long(list->indexForColumn('kipl'))), TSortBy('kipl'));
    s->setColumnWidth_forColumn(222, bogus.get());
    EXPECT_EQ(s->widthForColumnByProperty('dnam'), 222u);
    EXPECT_EQ(s->widthForColumn(bogus.get()), 222u);
    s->setColumnVisibility_visible('cmmt', true);
    EXPECT_TRUE(s->columnVisibility('cmmt'));
    s->setColumnSortOrderAscending_ascending('logs', false);
    EXPECT_FALSE(s->columnSortOrderAscending('logs'));
    EXPECT_FALSE(s->listViewSortOrderAscending());
    NVS* desktop = NVS::settingsForNode(TRENode());
    EXPECT_TRUE(desktop->columnPropertiesInOrder().empty());
    EXPECT_EQ(desktop->columnCount(), 0u);
    EXPECT_EQ(desktop->widthForColumn(kind.get()), 0u);
}

// Restoring drops the folder's own settings of the current style and shows the standard ones;
// using as defaults makes them the standard ones. The column view has no defaults of its own.
TEST_F(NodeViewSettingsCommands, RestoreAndUseAsDefaults) {
    NVS* s = NVS::settingsForNode(Folder());
    const double standardText = s->listViewTextSize(), standardIcon = s->iconViewIconSize();
    s->setViewStyle('Nlsv');
    s->setListViewTextSize(standardText + 3);
    EXPECT_TRUE(Stored(325));
    s->restoreToDefaults();
    EXPECT_FALSE(Stored(325));
    EXPECT_FALSE(Stored(324));
    EXPECT_EQ(s->listViewTextSize(), standardText);
    EXPECT_EQ(s->listViewSettings()->textSize(), standardText);

    s->setViewStyle('icnv');
    s->setIconViewIconSize(standardIcon + 40);
    EXPECT_TRUE(s->settingsChanged());
    EXPECT_TRUE(Stored(326));
    s->restoreToDefaults();
    EXPECT_FALSE(Stored(326));
    EXPECT_EQ(s->iconViewIconSize(), standardIcon);
    EXPECT_FALSE(s->settingsChanged());

    // Use as defaults: a second folder without settings of its own then reads them.
    s->setIconViewIconSize(standardIcon + 40);
    s->useAsDefaults();
    EXPECT_FALSE(s->settingsChanged());
    EXPECT_TRUE(Stored(314));
    RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, RegistryID(326));
    RV_TStandardViewSettings::finalize();
    EXPECT_EQ(NVS::settingsForNode(Folder("other"))->iconViewIconSize(), standardIcon + 40);
    s->setViewStyle('Nlsv');
    s->setListViewTextSize(standardText + 1);
    s->useAsDefaults();
    RV_TStandardViewSettings::finalize();
    EXPECT_EQ(RV_TStandardViewSettings::standardViewSettings()->listViewSettings()->textSize(),
              standardText + 1);

    // Column view: restore and use as defaults change nothing, and the button stays on.
    s->setViewStyle('clmv');
    RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, RegistryID(314));
    Store(326, s->iconViewSettings()->settings());
    s->restoreToDefaults();
    s->useAsDefaults();
    EXPECT_TRUE(Stored(326));
    EXPECT_FALSE(Stored(314));
    EXPECT_TRUE(s->settingsChanged());
}

// Use as Defaults whose settings cannot be written (the preference folder is a file, as an
// unwritable folder or a full disk leaves it unwritable): the user is told, once for a run of
// failed saves, and told again after a save went through and the next one failed.
TEST_F(NodeViewSettingsCommands, UseAsDefaultsThatCannotBeSavedIsToldOnce) {
    rovantest::TempDir config("view-settings-unwritable");
    std::ofstream(config.path() / "rovan") << "not a folder";
    rovantest::AlertRecorder alerts;
    struct Restore {
        ~Restore() {
            QOPreferences::ResetForTesting();
            RV_TUserDefaults::ReattachDomainForTesting();
        }
    } restore;
    auto useConfig = [](const std::filesystem::path& home) {
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        QOPreferences::ResetForTesting();
        RV_TUserDefaults::ReattachDomainForTesting();
    };
    const std::string testConfig = std::getenv("XDG_CONFIG_HOME");
    const rovantest::ScopedEnv keep({{"XDG_CONFIG_HOME", testConfig}});

    NVS* s = NVS::settingsForNode(Folder());
    s->setViewStyle('Nlsv');
    const double text = s->listViewTextSize();
    useConfig(config.path());
    s->setListViewTextSize(text + 1);
    s->useAsDefaults();
    s->setListViewTextSize(text + 2);
    s->useAsDefaults();
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return alerts.Count() > 0; }, 30.0)) << "nothing told";
    auto told = [&alerts] {
        std::vector<std::string> texts;
        for (const QOAlertRecord& r : alerts.Records())
            texts.push_back(r.messageText + " / " + r.informativeText);
        return texts;
    };
    rovantest::DrainMainRunLoop();
    ASSERT_EQ(told().size(), 1u) << "told once for the run of failed saves";
    EXPECT_EQ(told()[0], std::string(LocalizedStringOrKey(KFSTR("VS_NOT_SAVED")).c_str()) + " / " +
                             LocalizedStringOrKey(KFSTR("VS_NOT_SAVED_WHY")).c_str());
    EXPECT_NE(LocalizedStringOrKey(KFSTR("VS_NOT_SAVED")), TString("VS_NOT_SAVED"))
        << "the text is in the table";

    useConfig(testConfig);
    s->useAsDefaults();
    useConfig(config.path());
    s->setListViewTextSize(text + 3);
    s->useAsDefaults();
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return told().size() == 2; }, 30.0));
    useConfig(testConfig);
}

// The icon browser record's background type after each stored type.
TEST_F(NodeViewSettingsCommands, IconBrowserRecordBackground) {
    NVS* s = NVS::settingsForNode(Folder());
    EXPECT_EQ(s->backgroundType(), 0);
    struct Row {
        int stored, expected;
    } rows[] = {{1, 1}, {2, 1} /* a grey colour, no picture node */, {0, 0}, {7, 0}};
    for (const Row& row : rows) {
        s->setIconViewBackgroundType(row.stored);
        s->setBackgroundType();
        EXPECT_EQ(s->backgroundType(), row.expected) << row.stored;
    }
}

// The tag windows' settings in registry 348: written, read, renamed and deleted by tag name;
// a rename or delete that finds nothing leaves the registry as it was; values of another kind
// read as none.
TEST_F(NodeViewSettingsCommands, TagWindowSettings) {
    QOString* red = Str("Red");
    EXPECT_EQ(NVS::settingsDictionaryFromPrefsForName(red), nullptr);
    EXPECT_EQ(NVS::viewStyleFromPrefsForName(red), TViewStyle('none'));
    NVS::renameTagViewSettings_to(Str("Ghost"), Str("Other"));
    NVS::deleteTagViewSettings(Str("Ghost"));
    EXPECT_FALSE(Stored(348));

    TSettingsDict settings;
    settings.SetKeyToSInt16("iconSize", 64);
    NVS::setSettingsDictionaryInPrefs_forName(settings.Dictionary(), red);
    NVS::setViewStyleInPrefs_forName('Nlsv', red);
    ASSERT_TRUE(Stored(348));
    EXPECT_TRUE(NVS::settingsDictionaryFromPrefsForName(red)->isEqual(settings.Dictionary()));
    EXPECT_EQ(NVS::viewStyleFromPrefsForName(red), TViewStyle('Nlsv'));
    auto* style = qo_cast<QOString>(Record(348)->objectForKey(Str("Red_Tag_ViewStyle")));
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(std::string(style->UTF8String()), "Nlsv");

    NVS::renameTagViewSettings_to(red, Str("Blue"));
    EXPECT_EQ(NVS::settingsDictionaryFromPrefsForName(red), nullptr);
    EXPECT_EQ(NVS::viewStyleFromPrefsForName(Str("Blue")), TViewStyle('Nlsv'));
    EXPECT_EQ(Record(348)->count(), 2u);
    NVS::deleteTagViewSettings(Str("Blue"));
    EXPECT_EQ(Record(348)->count(), 0u);

    // Values of the wrong kind.
    TSettingsDict junk;
    junk.SetKeyToString("Red_Tag_ViewSettings", QOSTR("not a dictionary"));
    junk.SetKeyToString("Red_Tag_ViewStyle", QOSTR("????"));
    Store(348, junk.Dictionary());
    EXPECT_EQ(NVS::settingsDictionaryFromPrefsForName(red), nullptr);
    EXPECT_EQ(NVS::viewStyleFromPrefsForName(red), TViewStyle('icnv')); // an unknown code: the icon view
    RV_TUserDefaults::setString_forRegID(Str("not a dictionary"), RegistryID(348));
    EXPECT_EQ(NVS::settingsDictionaryFromPrefsForName(red), nullptr);
    EXPECT_EQ(NVS::viewStyleFromPrefsForName(red), TViewStyle('none'));
}

// The folder's always-open flag is announced with the settings object; the first load of the
// process-wide column values announces the column arrangement.
TEST_F(NodeViewSettingsCommands, AnnouncementsOfTheFlagAndTheFirstColumnLoad) {
    NVS* s = NVS::settingsForNode(Folder());
    QOObject* announced = nullptr;
    QONotificationCenter* center = QONotificationCenter::defaultCenter();
    QOObject* token = center->addObserverForName_object_usingBlock(
        Str("alwaysOpenWithChangedNotification"), nullptr,
        [&announced](QONotification* note) { announced = note->object(); });
    s->setBrowseWithCustomViewStyle(true);
    center->removeObserver(token);
    EXPECT_EQ(announced, s);

    NVS::ForgetColumnViewValuesForTesting();
    TQORef<TChangeObserver> observer = NewObserver();
    s->addObserver_forKeyPath_options_context(observer.get(), Str("columnViewArrangeBy"), 0x3, nullptr);
    s->refreshSettings(false);
    EXPECT_EQ(observer->heard, 1);
    s->refreshSettings(false); // loaded once per process
    EXPECT_EQ(observer->heard, 1);
    s->removeObserver_forKeyPath(observer.get(), Str("columnViewArrangeBy"));
}

// A model object bound to the icon size through the slider's transformer by name.
class TSliderModel : public QOObject {
    QO_CLASS(TSliderModel, QOObject)
public:
    double value() const { return fValue; }
    void setValue(double v) {
        QOChangeValueForKey(this, QOSTR("value"), [&] { fValue = v; });
    }

private:
    double fValue = -1;
};
QO_DEFINE_CLASS(TSliderModel, QOObject)
QO_PROPERTY("value", value, setValue)
QO_EDITABLE_BINDING("value")
QO_END_CLASS

TEST_F(NodeViewSettingsCommands, IconSizeBindsThroughTheSliderTransformer) {
    TQORef<RV_TIconSizeSliderValueTransformer> transformer =
        AdoptQORef(new RV_TIconSizeSliderValueTransformer);
    QOValueTransformer::setValueTransformer_forName(transformer.get(), Str("appCentric_IconSizeSlider"));
    NVS* s = NVS::settingsForNode(Folder());
    TQORef<TSliderModel> model = AdoptQORef(new TSliderModel);
    QOMutableDictionary* options = QOMutableDictionary::dictionary();
    options->setObject_forKey(Str("appCentric_IconSizeSlider"), QOValueTransformerNameBindingOption);
    model->bind_toObject_withKeyPath_options(QOValueBinding, s, Str("iconViewIconSize"), options);
    s->setIconViewIconSize(128);
    EXPECT_DOUBLE_EQ(model->value(), 56);
    model->setValue(57);
    EXPECT_EQ(s->iconViewIconSize(), 140);
    model->unbind(QOValueBinding);
    QOValueTransformer::setValueTransformer_forName(nullptr, Str("appCentric_IconSizeSlider"));
}

// The background picture through a FIFO the test fills when it chooses: opening waits at most
// 0.1 s for it, and a later picture is applied on the main thread, unless the picture changed
// meanwhile or the settings object is gone.
class BackgroundPicture : public NodeViewSettingsCommands {
protected:
    void SetUp() override {
        NodeViewSettingsCommands::SetUp();
        fFolder = Folder();
        fFifo = fDir.path() / "folder" / "picture.png";
        ASSERT_EQ(mkfifo(fFifo.c_str(), 0600), 0);
        IVS* icon = IVS::defaultSettingsForNewUser();
        icon->setBackgroundType(2);
        icon->setBackgroundImageNode(nodetest::NodeAt(fFifo));
        ASSERT_NE(icon->backgroundImageBookmark(), nullptr);
        Store(326, icon->settings());
    }
    // Fills the FIFO once its reader has opened it; false when no reader came.
    bool Fill(double seconds = 30, const unsigned char* bytes = kPNG, size_t length = sizeof kPNG) {
        int fd = -1;
        if (!rovantest::WaitUntil(
                [&] {
                    fd = ::open(fFifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    return fd >= 0;
                },
                seconds))
            return false;
        fcntl(fd, F_SETFL, 0);
        const bool wrote = ::write(fd, bytes, length) == ssize_t(length);
        ::close(fd);
        return wrote;
    }
    TRENode fFolder;
    std::filesystem::path fFifo;
};

TEST_F(BackgroundPicture, ALatePictureIsAppliedWithoutWritingBack) {
    TQORef<NVS> s = NVS::settingsForNode(fFolder);
    TQORef<TChangeObserver> observer = NewObserver();
    s->addObserver_forKeyPath_options_context(observer.get(), Str("iconViewBackgroundImage"), 0x3, nullptr);
    EXPECT_EQ(s->iconViewBackgroundImage(), nullptr); // opening went on after its wait
    EXPECT_EQ(s->iconViewBackgroundType(), 2);
    TAutoRef<KFDictionaryRef> before(static_cast<KFDictionaryRef>(Record(326)->copy()));
    ASSERT_TRUE(Fill());
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return s->iconViewBackgroundImage() != nullptr; }));
    EXPECT_EQ(s->iconViewBackgroundImage()->size().width, 2);
    EXPECT_EQ(s->iconViewBackgroundImageNode(), nodetest::NodeAt(fFifo));
    EXPECT_TRUE(Record(326)->isEqual(before.get()));
    EXPECT_TRUE(observer->gotImage);
    EXPECT_TRUE(observer->onMainThread);
    s->removeObserver_forKeyPath(observer.get(), Str("iconViewBackgroundImage"));
}

TEST_F(BackgroundPicture, ALatePictureIsDroppedWhenThePictureChanged) {
    TQORef<NVS> s = NVS::settingsForNode(fFolder);
    s->iconViewSettings()->setBackgroundImageBookmark(nullptr); // moves the generation count on
    ASSERT_TRUE(Fill());
    EXPECT_FALSE(
        rovantest::SpinMainRunLoopUntil([&] { return s->iconViewBackgroundImage() != nullptr; }, 0.5));
    EXPECT_FALSE(s->iconViewBackgroundImageNode());
}

// A file that is no picture: the picture's node arrives, the picture stays none.
TEST_F(BackgroundPicture, AFileThatIsNoPictureLeavesNone) {
    TQORef<NVS> s = NVS::settingsForNode(fFolder);
    const unsigned char text[] = "not a picture";
    ASSERT_TRUE(Fill(10, text, sizeof text));
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return bool(s->iconViewBackgroundImageNode()); }));
    EXPECT_EQ(s->iconViewBackgroundImage(), nullptr);
}

TEST_F(BackgroundPicture, NothingArrivesForAReleasedObject) {
    TQOWeakPtr<NVS> weak;
    {
        QOAutoreleasePool pool;
        weak = TQOWeakPtr<NVS>(NVS::settingsForNode(fFolder));
    }
    EXPECT_TRUE(weak.Expired());
    Fill(2); // the load may have stopped before opening the file
    rovantest::SpinMainRunLoopUntil([] { return false; }, 0.3);
    EXPECT_TRUE(weak.Expired());
}

} // namespace
