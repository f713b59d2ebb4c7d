// Kind groups: the categories and their order from the search preferences, the category of a
// table of content types (descendants included, the table's own assignments winning), the
// grouping of files, folders and links, folders first, and the regrouping a change of the
// category order causes.
#include "Browser/DataSource/TKindGroupManager.h"
#include "Platform/Defaults/QOPreferences.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOValue.h"
#include "Shared/MakeShared.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Text(const TString& s) {
    QOAutoreleasePool pool;
    const QOString* string = s;
    return string ? string->UTF8String() : "";
}

std::string KeyOf(const std::shared_ptr<TGroup>& group) {
    return group ? Text(static_cast<const TKindGroup*>(group.get())->Value()) : "none";
}

class KindGroups : public nodetest::NodeEventsTest {
protected:
    void TearDown() override {
        StoreOrder(nullptr);
        NodeEventsTest::TearDown();
    }
    // Stores "orderedItems" of the search preferences: (name, enabled) pairs; null removes it.
    static void StoreOrder(const std::vector<std::pair<const char*, bool>>* items) {
        QOAutoreleasePool pool;
        QOMutableArray* array = nullptr;
        if (items) {
            array = QOMutableArray::mutableArray();
            for (const auto& item : *items) {
                QOMutableDictionary* entry = QOMutableDictionary::dictionary();
                entry->setObject_forKey(QOString::stringWithUTF8String(item.first), QOSTR("name"));
                entry->setObject_forKey(QOBoolean::From(item.second), QOSTR("enabled"));
                array->addObject(entry);
            }
        }
        KFPreferencesSetAppValue(QOSTR("orderedItems"), array, QOSTR("com.meridane.Glimra"));
    }
    static std::vector<std::string> Keys(const TKindGroupManager& manager) {
        std::vector<std::string> keys;
        for (const auto& group : manager.DisplayGroups())
            keys.push_back(KeyOf(group));
        return keys;
    }
};

TEST_F(KindGroups, WithoutAStoredOrderTheDefaultOrderThenSourceThenOther) {
    const TKindGroupManager manager(false);
    EXPECT_EQ(Keys(manager), (std::vector<std::string>{
                                 "APPLICATIONS", "SYSTEM_PREFS", "DOCUMENTS", "DIRECTORIES", "MESSAGES",
                                 "CONTACT", "EVENT_TODO", "IMAGES", "PDF", "BOOKMARKS", "MUSIC", "MOVIES",
                                 "FONTS", "PRESENTATIONS", "SPREADSHEETS", "SOURCE", "OTHER"}));
    EXPECT_EQ(Text(manager.DisplayGroups()[2]->Name()), "Documents");
}

TEST_F(KindGroups, AStoredOrderDisablesAndReordersCategories) {
    const std::vector<std::pair<const char*, bool>> items{
        {"IMAGES", true}, {"DIRECTORIES", false}, {"APPLICATIONS", false}, {"OTHER", false}, {"PDF", true}};
    StoreOrder(&items);
    TKindGroupManager manager(false);
    // Folders and Other stay although disabled; the categories not listed follow, by display
    // name; Other is last.
    const std::vector<std::string> keys = Keys(manager);
    ASSERT_GE(keys.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 3),
              (std::vector<std::string>{"IMAGES", "DIRECTORIES", "PDF"}));
    EXPECT_EQ(keys.back(), "OTHER");
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "APPLICATIONS"), 0);
    const auto rest = manager.DisplayGroups();
    for (size_t i = 4; i + 1 < rest.size(); ++i)
        EXPECT_FALSE(rest[i]->Name() < rest[i - 1]->Name()) << i;
    // An application now has no category of its own.
    EXPECT_EQ(KeyOf(manager.GroupForUTI("com.meridane.application-bundle")), "OTHER");
}

TEST_F(KindGroups, ContentTypesGoToTheirCategories) {
    TKindGroupManager manager(false);
    struct Case {
        const char* type;
        const char* category;
    };
    const Case cases[] = {
        {"public.plain-text", "DOCUMENTS"},
        {"public.rtf", "DOCUMENTS"},
        {"public.jpeg", "IMAGES"}, // a descendant of a listed type
        {"public.png", "IMAGES"},
        {"com.adobe.pdf", "PDF"},
        {"public.mp3", "MUSIC"},
        {"public.mpeg-4", "MOVIES"},
        {"public.folder", "DIRECTORIES"},
        {"com.meridane.application-bundle", "APPLICATIONS"},
        {"com.meridane.system-preference-pane", "SYSTEM_PREFS"},
        {"public.html", "SOURCE"}, // listed under Source although it is text
        {"public.json", "OTHER"},  // listed under Other although it is text
        {"public.vcard", "OTHER"}, // listed under Other although it is a contact
        {"com.example.nobody-declares-this", "OTHER"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(KeyOf(manager.GroupForUTI(k.type)), k.category) << k.type;
    // Remembered per type: the same group object again.
    EXPECT_EQ(manager.GroupForUTI("public.jpeg"), manager.GroupForUTI("public.jpeg"));
}

TEST_F(KindGroups, FilesFoldersAndLinksAndFoldersFirst) {
    rovantest::TempDir dir;
    const TRENode text = nodetest::NodeAt(dir.file("notes.txt", "x"));
    const TRENode image = nodetest::NodeAt(dir.file("photo.png", "x"));
    const TRENode folder = nodetest::NodeAt(dir.dir("folder"));
    const TRENode linkToFolder = nodetest::NodeAt(dir.symlink("to-folder", dir / "folder"));
    const TRENode linkToText = nodetest::NodeAt(dir.symlink("to-notes", dir / "notes.txt"));
    // Broken links go by the name of the original they record: a text file, an image named by
    // a relative path, and a name without an extension.
    const TRENode broken = nodetest::NodeAt(dir.symlink("broken", dir / "missing.txt"));
    const TRENode brokenImage = nodetest::NodeAt(dir.symlink("broken-image", "gone/away.png"));
    const TRENode brokenPlain = nodetest::NodeAt(dir.symlink("broken-plain", dir / "missing"));
    TKindGroupManager manager(false);

    TGroupNodeMap result;
    const TRENodeVector all{text, image, folder, linkToFolder, linkToText, broken, brokenImage, brokenPlain};
    manager.GroupNodes(all, result);
    std::map<std::string, TRENodeVector> byKey;
    for (const auto& entry : result)
        byKey[KeyOf(entry.first)] = entry.second;
    // Links are placed as they come, plain files after the bulk read of their types.
    EXPECT_EQ(byKey["DOCUMENTS"], (TRENodeVector{linkToText, broken, text}));
    EXPECT_EQ(byKey["IMAGES"], (TRENodeVector{brokenImage, image}));
    EXPECT_EQ(byKey["DIRECTORIES"], (TRENodeVector{linkToFolder, folder}));
    EXPECT_EQ(byKey["OTHER"], (TRENodeVector{brokenPlain}));
    for (const TRENode& node : all) {
        const auto one = manager.GroupForNode(node);
        bool found = false;
        for (const auto& entry : result)
            found |= entry.first == one && std::count(entry.second.begin(), entry.second.end(), node) == 1;
        EXPECT_TRUE(found) << Text(node.Name());
    }

    const auto folders = manager.GroupForUTI("public.folder");
    const auto apps = manager.GroupForUTI("com.meridane.application-bundle");
    EXPECT_TRUE(manager.CompareGroups(apps.get(), folders.get(), false));
    EXPECT_TRUE(manager.CompareGroups(folders.get(), apps.get(), true));
    EXPECT_FALSE(manager.CompareGroups(apps.get(), folders.get(), true));
    EXPECT_TRUE(manager.GroupOrderMayChange());
    for (uint32_t code : {'altg', 'isfl', 'kipl', 'utid', 'kind'})
        EXPECT_TRUE(manager.NodeMayHaveChangedGroup(text, code));
    EXPECT_FALSE(manager.NodeMayHaveChangedGroup(text, 'pnam'));
}

TEST_F(KindGroups, AReorderRegroupsTheShownContainersOnceAndTheSameOrderDoesNot) {
    TKindGroupManager manager(false);
    rovantest::TempDir dir;
    const TRENode shown = nodetest::NodeAt(dir.dir("shown"));
    fLabels.Set(shown, "shown");
    auto observer = MakeShared<nodetest::RecordingObserver>(fLabels);
    ASSERT_EQ(observer->StartObservingNode(shown, 0x1), kNodeNoErr);
    {
        const auto node = manager.CreateCustomNodeForGroupAndContainer(manager.DisplayGroups()[0], shown);
        EXPECT_EQ(manager.ObservedContainers(), TRENodeVector{shown});
        manager.GlimraPrefsChanged(); // the same categories in the same order
        EXPECT_TRUE(observer->Calls().empty());
        const std::vector<std::pair<const char*, bool>> items{{"MUSIC", true}, {"APPLICATIONS", true}};
        StoreOrder(&items);
        manager.GlimraPrefsChanged();
        EXPECT_EQ(observer->Calls(), std::vector<std::string>{"GroupDefinitionChanged(shown)"});
        EXPECT_EQ(KeyOf(manager.DisplayGroups()[0]), "MUSIC");
    }
    Drain();
    EXPECT_TRUE(manager.ObservedContainers().empty());
    observer->StopObservingNode(shown, 0x1);
}

} // namespace
