// The shared MIME database's "subclasses" and "aliases" files (lines of two MIME types), read for
// the type tree's conformance. Any bytes read, and:
// - every pair handed on is two MIME types of printable ASCII without blanks, each with one "/"
//   inside, separated by one space, and is a line of the text;
// - every type is a kind of itself; its lineage begins with its canonical name and holds no type
//   twice, and the type is a kind of every type of it that no alias renames; a type that is no
//   alias, read with a parent, is a kind of that parent; an alias read first stands for the type
//   it names;
// - the files written to a folder and read from there give the same answers.
//
// Input: the lines up to the first empty line are the "subclasses" file, the rest the "aliases"
// file.
#include "support/FuzzSupport.h"

#include "Platform/Object/QOCheck.h"
#include "Platform/Types/QOMIMEGraph.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path gFolder;

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs Read(const std::string& text) {
    Pairs pairs;
    qotypes::ForEachMIMEPair(text, [&](std::string_view a, std::string_view b) {
        QO_FATAL_CHECK(qotypes::IsMIMETypeText(a) && qotypes::IsMIMETypeText(b),
                       "a pair of a bad line handed on: " + std::string(a) + " " + std::string(b));
        const std::string line = std::string(a) + " " + std::string(b);
        bool isLine = false;
        for (size_t at = text.find(line); at != std::string::npos && !isLine; at = text.find(line, at + 1))
            isLine = (at == 0 || text[at - 1] == '\n') &&
                     (at + line.size() == text.size() || text[at + line.size()] == '\n');
        QO_FATAL_CHECK(isLine, "a pair that is no line of the text: " + line);
        pairs.emplace_back(a, b);
    });
    return pairs;
}

void CheckType(const qotypes::MIMEGraph& graph, const std::string& type) {
    QO_FATAL_CHECK(graph.isA(type, type), type + " is not a kind of itself");
    const std::vector<std::string_view> lineage = graph.lineage(type);
    QO_FATAL_CHECK(!lineage.empty() && lineage[0] == graph.canonical(type),
                   "the lineage of " + type + " does not begin with its canonical name");
    std::set<std::string_view> seen;
    for (std::string_view step : lineage) {
        QO_FATAL_CHECK(seen.insert(step).second, std::string(step) + " twice in the lineage of " + type);
        if (graph.canonical(step) == step)
            QO_FATAL_CHECK(graph.isA(type, step),
                           type + " is not a kind of " + std::string(step) + " of its lineage");
    }
}

} // namespace

void rovanfuzz::SetUpTarget(const std::string& home) {
    gFolder = fs::path(home) / "mime";
    fs::create_directories(gFolder);
}

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find("\n\n");
    const std::string subclasses = input.substr(0, split);
    const std::string aliases = split == std::string::npos ? std::string() : input.substr(split + 2);
    const Pairs parents = Read(subclasses), names = Read(aliases);
    const qotypes::MIMEGraph graph = qotypes::MIMEGraph::FromTexts({{subclasses, aliases}});
    std::set<std::string> named;
    for (const auto& [alias, type] : names)
        if (named.insert(alias).second)
            QO_FATAL_CHECK(graph.canonical(alias) == type, alias + " does not stand for " + type);
    for (const auto& [type, parent] : parents) {
        if (graph.canonical(type) == type)
            QO_FATAL_CHECK(graph.isA(type, parent), type + " is not a kind of its parent " + parent);
        CheckType(graph, type);
        CheckType(graph, parent);
    }
    for (const auto& [alias, type] : names)
        CheckType(graph, alias);
    std::ofstream(gFolder / "subclasses", std::ios::binary | std::ios::trunc) << subclasses;
    std::ofstream(gFolder / "aliases", std::ios::binary | std::ios::trunc) << aliases;
    const qotypes::MIMEGraph read = qotypes::MIMEGraph::ReadFrom({gFolder.string()});
    for (const auto& [type, parent] : parents)
        QO_FATAL_CHECK(read.isA(type, parent) == graph.isA(type, parent) &&
                           read.lineage(type) == graph.lineage(type),
                       "the files read from the folder answer otherwise for " + type);
    for (const auto& [alias, type] : names)
        QO_FATAL_CHECK(read.canonical(alias) == graph.canonical(alias),
                       "the files read from the folder name otherwise " + alias);
}
