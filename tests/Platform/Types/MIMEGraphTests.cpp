#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"
#include "Platform/Types/QOMIMEGraph.h"
#include "Platform/Types/QOTypeRegistry.h"
#include "Platform/Types/QOTypeTable.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<std::string> RegisteredTypes() {
    std::vector<std::string> out;
    GList* list = g_content_types_get_registered();
    for (GList* t = list; t; t = t->next)
        out.emplace_back(static_cast<const char*>(t->data));
    g_list_free_full(list, g_free);
    return out;
}

// The aliases the database's folders name (the first field of each "aliases" line).
std::vector<std::string> DatabaseAliases() {
    std::vector<std::string> out;
    for (const gchar* const* dir = g_content_type_get_mime_dirs(); dir && *dir; ++dir) {
        std::ifstream in(std::string(*dir) + "/aliases");
        std::string line;
        while (std::getline(in, line))
            if (const size_t space = line.find(' '); space != std::string::npos && space > 0)
                out.push_back(line.substr(0, space));
    }
    return out;
}

std::vector<std::string> Words(const char* list) {
    std::vector<std::string> out;
    std::istringstream in(list);
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// The children the pairwise question gives: the table's children of the identifier, then every
// registered type below its MIME type that the table does not declare, each when no other of them
// stands between.
std::vector<std::string> PairwiseChildren(const std::string& identifier, const std::string& mime) {
    unsigned count = 0;
    const qotypes::TypeEntry* table = qotypes::TypeTable(&count);
    std::vector<std::string> out;
    std::set<std::string> declared;
    for (unsigned i = 0; i < count; ++i) {
        for (const std::string& m : Words(table[i].mimeTypes))
            declared.insert(m);
        for (const std::string& parent : Words(table[i].parents))
            if (parent == identifier) out.push_back(table[i].identifier);
    }
    std::vector<std::string> below;
    for (const std::string& other : RegisteredTypes())
        if (other != mime && g_content_type_is_a(other.c_str(), mime.c_str()) && !declared.count(other))
            below.push_back(other);
    for (const std::string& candidate : below) {
        bool direct = true;
        for (const std::string& between : below)
            if (between != candidate && g_content_type_is_a(candidate.c_str(), between.c_str()))
                direct = false;
        if (direct)
            out.push_back(QOTypePreferredIdentifierForTag(QOTypeTagClass::kMIMEType,
                                                          QOString::stringWithUTF8String(candidate.c_str()),
                                                          nullptr)
                              ->utf8());
    }
    return out;
}

} // namespace

// Every type the database knows, and every alias, against every type it knows and the media
// types' "media/*": the graph read once answers as GIO's own question.
TEST(MIMEGraph, AnswersAsGIOForEveryPairOfTheDatabasesTypes) {
    const qotypes::MIMEGraph& graph = qotypes::MIMEGraph::Shared();
    const std::vector<std::string> registered = RegisteredTypes();
    ASSERT_GT(registered.size(), 100u) << "the shared MIME database is not installed";
    std::vector<std::string> types = registered, supers = registered;
    for (const std::string& alias : DatabaseAliases())
        types.push_back(alias);
    std::set<std::string> media;
    for (const std::string& t : registered)
        media.insert(t.substr(0, t.find('/')) + "/*");
    supers.insert(supers.end(), media.begin(), media.end());
    supers.insert(supers.end(), {"text/plain", "application/octet-stream", "inode/directory", "all/all"});
    size_t mismatches = 0, asked = 0, yes = 0;
    for (const std::string& t : types)
        for (const std::string& s : supers) {
            const bool expected = g_content_type_is_a(t.c_str(), s.c_str());
            ++asked;
            yes += expected;
            if (graph.isA(t, s) != expected && ++mismatches <= 20)
                ADD_FAILURE() << t << (expected ? " is a " : " is not a ") << s << " for GIO";
        }
    EXPECT_EQ(mismatches, 0u) << "of " << asked << " questions";
    EXPECT_GT(yes, registered.size()) << "the table asked almost nothing that holds";
}

// Small databases of two folders: aliases, parents added up, loops, the blanket rules, and lines
// that are not two types (skipped, the good lines around them kept).
TEST(MIMEGraph, ReadsTheFilesOfEachFolderAndSkipsBadLines) {
    const std::string userSubclasses = "text/x-user application/x-user-base\n"
                                       "application/x-loop-a application/x-loop-b\n"
                                       "application/x-loop-b application/x-loop-a\n"
                                       "inode/x-special application/x-not-inode\n"
                                       "image/x-child image/x-old-name\n";
    const std::string userAliases = "image/x-old-name image/x-new-name\n"
                                    "application/x-two application/x-first-says\n";
    const std::string systemSubclasses = "# comment\n"
                                         "\n"
                                         "application/x-child application/x-parent\n"
                                         "application/x-parent application/zip\n"
                                         "text/x-user application/x-second-base\n"
                                         "nospace\n"
                                         "application/x-three a/b c/d\n"
                                         "application/x-tab\tapplication/x-base\n"
                                         "noslash application/x-base\n"
                                         "application/x-cr application/x-base\r\n"
                                         "application/\xc3\xa9 application/x-base\n"
                                         "application/x-twice/slash application/x-base\n"
                                         "/x application/x-base\n"
                                         "application/ application/x-base\n"
                                         "application/x-last application/x-base";
    const std::string systemAliases = "application/x-two application/x-second-says\n"
                                      "application/x-alias-of-child application/x-child\n";
    const qotypes::MIMEGraph graph =
        qotypes::MIMEGraph::FromTexts({{userSubclasses, userAliases}, {systemSubclasses, systemAliases}});
    struct Case {
        const char* type;
        const char* super;
        bool is;
    } cases[] = {
        {"application/x-child", "application/zip", true},          // through a parent
        {"application/x-alias-of-child", "application/zip", true}, // the alias stands for its type
        {"application/x-child", "application/x-alias-of-child", true},
        {"application/x-parent", "application/x-child", false},
        {"text/x-user", "application/x-user-base", true}, // parents of both folders add up
        {"text/x-user", "application/x-second-base", true},
        {"text/x-user", "text/plain", true}, // every text/ type is plain text
        {"application/x-user-base", "text/plain", false},
        {"application/x-loop-a", "application/x-loop-b", true}, // a loop ends
        {"application/x-loop-b", "application/x-loop-a", true},
        {"application/x-loop-a", "application/zip", false},
        {"inode/directory", "application/octet-stream", false}, // only inode/ types are not data
        {"inode/x-special", "application/octet-stream", true},  // unless a parent is
        {"application/x-anything", "application/octet-stream", true},
        {"image/x-child", "image/x-new-name", true}, // a parent named by an alias
        {"image/x-child", "image/*", true},
        {"application/x-child", "image/*", false},
        {"application/x-two", "application/x-first-says", true}, // the first folder's alias wins
        {"application/x-two", "application/x-second-says", false},
        {"application/x-last", "application/x-base", true}, // a last line without a line end
        {"application/x-three", "a/b", false},              // bad lines are skipped
        {"application/x-tab", "application/x-base", false},
        {"noslash", "application/x-base", false},
        {"application/x-cr", "application/x-base", false},
        {"application/x-twice/slash", "application/x-base", false},
        {"application/", "application/x-base", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(graph.isA(c.type, c.super), c.is) << c.type << " under " << c.super;
    EXPECT_EQ(graph.canonical("application/x-alias-of-child"), "application/x-child");
    const std::vector<std::string_view> lineage = graph.lineage("application/x-alias-of-child");
    EXPECT_EQ(lineage, (std::vector<std::string_view>{"application/x-child", "application/x-parent",
                                                      "application/zip"}));
    // Nothing read: nothing is a kind of anything but itself and the blanket rules.
    const qotypes::MIMEGraph empty = qotypes::MIMEGraph::ReadFrom({"/nonexistent-mime-folder"});
    EXPECT_TRUE(empty.isA("application/zip", "application/zip"));
    EXPECT_FALSE(empty.isA("application/x-child", "application/zip"));
}

// The direct children the registry finds from the graph are those the pairwise question finds,
// in the same order, for the types with the most below them.
TEST(MIMEGraph, DirectChildrenAreThoseOfThePairwiseQuestion) {
    QOAutoreleasePool pool;
    const struct {
        const char* identifier;
        const char* mime;
    } parents[] = {{"public.data", "application/octet-stream"},
                   {"public.plain-text", "text/plain"},
                   {"public.xml", "application/xml"},
                   {"public.zip-archive", "application/zip"}};
    for (const auto& p : parents) {
        std::vector<std::string> found;
        QOArray* children = QOTypeDirectChildIdentifiers(QOString::stringWithUTF8String(p.identifier));
        for (QOUInteger i = 0; i < children->count(); ++i)
            found.push_back(static_cast<QOString*>(children->objectAtIndex(i))->utf8());
        EXPECT_EQ(found, PairwiseChildren(p.identifier, p.mime)) << p.identifier;
    }
    EXPECT_GT(QOTypeDirectChildIdentifiers(kQOTypeData)->count(), 20u);
}
