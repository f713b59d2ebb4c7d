// A folder of desktop entries grouped by application category: the groups the entries' categories
// make, in the categories' precedence, each named by its category's description.
#include "Browser/DataSource/TStringPropertyGroupManager.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Writes a folder of small desktop entries, lets TAppCategoryGroupManager group their nodes, sorts
// the groups with the manager's CompareGroups and compares names and members with a fixed table.
// The order of the groups is therefore that of CompareGroups, whatever order the group map
// iterates in. Text turns the strings into std::string for the comparison, a null string becoming
// an empty one.
std::string Text(const TString& s) {
    // The std::string result is built before the pool is destroyed, so the characters are copied
    // while the buffer from UTF8String is still valid.
    QOAutoreleasePool pool;
    const QOString* string = s;
    return string ? string->UTF8String() : "";
}

using AppCategoryEntryGroups = nodetest::NodeFactoryTest;

TEST_F(AppCategoryEntryGroups, AFolderOfEntriesGroupsByPrecedenceWithNames) {
    rovantest::TempDir dir;
    struct Item {
        const char* name;
        const char* categories; // null: no Categories line
    };
    const Item items[] = {
        {"editor.desktop", "Development;IDE;"},
        {"stars.desktop", "Education;Science;"},
        {"paint.desktop", "Graphics;"},
        {"arcade.desktop", "Game;ArcadeGame;"},
        {"movie.desktop", "AudioVideo;Video;"},
        {"tool.desktop", "Utility;"},
        {"chess.desktop", "Game;BoardGame;"},
        {"songs.desktop", "AudioVideo;Audio;"},
        {"chat.desktop", "Network;Chat;"},
        {"writer.desktop", "Office;WordProcessor;"},
        {"bare.desktop", nullptr},
        {"odd.desktop", "X-Unknown;"},
    };
    TRENodeVector nodes;
    for (const Item& item : items) {
        std::string text = "[Desktop Entry]\nType=Application\nName=App\nExec=app\n";
        if (item.categories) text += std::string("Categories=") + item.categories + "\n";
        nodes.push_back(nodetest::NodeAt(dir.file(item.name, text)));
    }
    // Holds an Office category but has no .desktop name, and is expected under Other: the text
    // alone does not place a file in a group.
    nodes.push_back(
        nodetest::NodeAt(dir.file("notes.txt", "[Desktop Entry]\nType=Application\nCategories=Office;\n")));

    TAppCategoryGroupManager manager;
    TGroupNodeMap grouped;
    manager.GroupNodes(nodes, grouped);
    std::vector<std::shared_ptr<TGroup>> groups;
    for (const auto& entry : grouped)
        groups.push_back(entry.first);
    std::sort(groups.begin(), groups.end(),
              [&](const auto& a, const auto& b) { return manager.CompareGroups(a.get(), b.get(), false); });

    struct Shown {
        std::string name;
        std::vector<std::string> members;
        bool operator==(const Shown&) const = default;
    };
    std::vector<Shown> shown;
    for (const auto& group : groups) {
        Shown s{Text(manager.CreateCustomNodeForGroupAndContainer(group, TRENode()).second->Name()), {}};
        // The vector holds the same shared pointers as the map's keys, so a group still finds its
        // members after the sort.
        for (const TRENode& node : grouped[group])
            s.members.push_back(Text(node.RawName()));
        std::sort(s.members.begin(), s.members.end());
        shown.push_back(s);
    }
    // The more specific category decides where there is one: Game;BoardGame; gives Board Games,
    // while Game;ArcadeGame; falls back to Games.
    const std::vector<Shown> expected = {
        {"Productivity", {"writer.desktop"}},
        {"Social Networking", {"chat.desktop"}},
        {"Music", {"songs.desktop"}}, // music and video share a rank: by identifier
        {"Video", {"movie.desktop"}},
        {"Board Games", {"chess.desktop"}},
        {"Utilities", {"tool.desktop"}},
        {"Developer Tools", {"editor.desktop"}},
        {"Education", {"stars.desktop"}}, // then the others by identifier
        {"Games", {"arcade.desktop"}},
        {"Graphics and Design", {"paint.desktop"}},
        {"Other", {"bare.desktop", "notes.txt", "odd.desktop"}},
    };
    // Stops here on a length mismatch, as the loop indexes both vectors by the same i.
    ASSERT_EQ(shown.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(shown[i].name, expected[i].name) << i;
        EXPECT_EQ(shown[i].members, expected[i].members) << expected[i].name;
    }
}

} // namespace
