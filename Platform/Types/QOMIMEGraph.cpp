/*
 * Folds each database folder's texts into an alias map and a parent map, then works out from them
 * the ancestors that questions are answered from. Every folder must be added before finish() runs,
 * since ancestors are recorded by names resolved through the complete alias map. A question
 * resolves its names first, then puts the type and its stored ancestors to Matches() one at a
 * time.
 */
#include "Platform/Types/QOMIMEGraph.h"

#include <gio/gio.h>

#include <fstream>
#include <iterator>
#include <unordered_set>

namespace qotypes {

namespace {

constexpr std::string_view kTextPlain = "text/plain";
constexpr std::string_view kOctetStream = "application/octet-stream";

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A file that cannot be opened reads as an empty text, which yields no pairs, so a folder may lack
// either file.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())
              : std::string();
}

// Whether `type` (a canonical name) alone is a kind of `super` (canonical), its ancestors left
// out.
bool Matches(std::string_view type, std::string_view super) {
    if (type == super) return true;
    // "media/*" names every type of the media type.
    if (super.size() >= 2 && super.substr(super.size() - 2) == "/*") {
        const size_t slash = type.find('/');
        if (slash != std::string_view::npos && super.compare(0, slash + 1, type.substr(0, slash + 1)) == 0)
            return true;
    }
    if (super == kTextPlain && StartsWith(type, "text/")) return true;
    return super == kOctetStream && !StartsWith(type, "inode/");
}

} // namespace

// Must cover each rule Matches() has beyond equal names: RegisteredTypesBelow() trusts its lineage
// index for a type this denies, and would miss the types that only such a rule reaches.
bool MIMEGraph::IsBlanketType(std::string_view type) {
    return type == kTextPlain || type == kOctetStream ||
           (type.size() >= 2 && type.substr(type.size() - 2) == "/*");
}

bool IsMIMETypeText(std::string_view text) {
    const size_t slash = text.find('/');
    if (slash == 0 || slash == std::string_view::npos || slash + 1 == text.size()) return false;
    // A byte of 0x80 or more fails whether char is signed (negative, so below the blank) or
    // unsigned (above '~').
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] <= ' ' || text[i] > '~' || (text[i] == '/' && i != slash)) return false;
    return true;
}

const MIMEGraph& MIMEGraph::Shared() {
    static const MIMEGraph* const sGraph = [] {
        std::vector<std::string> folders;
        for (const gchar* const* dir = g_content_type_get_mime_dirs(); dir && *dir; ++dir)
            folders.emplace_back(*dir);
        return new MIMEGraph(ReadFrom(folders));
    }();
    return *sGraph;
}

MIMEGraph MIMEGraph::ReadFrom(const std::vector<std::string>& folders) {
    MIMEGraph graph;
    for (const std::string& folder : folders)
        graph.addTexts(ReadFile(folder + "/subclasses"), ReadFile(folder + "/aliases"));
    graph.finish();
    return graph;
}

MIMEGraph MIMEGraph::FromTexts(const std::vector<std::pair<std::string, std::string>>& subclassesAndAliases) {
    MIMEGraph graph;
    for (const auto& [subclasses, aliases] : subclassesAndAliases)
        graph.addTexts(subclasses, aliases);
    graph.finish();
    return graph;
}

void MIMEGraph::addTexts(std::string_view subclasses, std::string_view aliases) {
    // The aliases first: the first folder that names an alias decides what it stands for.
    ForEachMIMEPair(aliases, [&](std::string_view alias, std::string_view type) {
        fAliases.emplace(std::string(alias), std::string(type));
    });
    ForEachMIMEPair(subclasses, [&](std::string_view type, std::string_view parent) {
        std::vector<std::string>& parents = fParents[std::string(type)];
        for (const std::string& p : parents)
            if (p == parent) return;
        parents.emplace_back(parent);
    });
}

// Runs once per graph: emplace() keeps an entry already there, so a second run would not renew a
// type's ancestors.
void MIMEGraph::finish() {
    // Every type's ancestors, breadth first (nearest first), each by its canonical name; a type's
    // parents are those listed under its canonical name (as the database lists them). A loop ends
    // at a type seen already.
    for (const auto& entry : fParents) {
        const std::string& type = entry.first;
        std::vector<std::string> ancestors;
        // The type counts as seen from the start: if a has parent b and b has parent a, the walk
        // from a records b alone. The views point into fParents and fAliases, which do not change
        // meanwhile.
        std::unordered_set<std::string_view> seen{type};
        std::vector<std::string_view> queue{type};
        for (size_t next = 0; next < queue.size(); ++next) {
            auto it = fParents.find(queue[next]);
            if (it == fParents.end()) continue;
            for (const std::string& listed : it->second) {
                const std::string_view p = canonical(listed);
                if (seen.insert(p).second) {
                    queue.push_back(p);
                    ancestors.emplace_back(p);
                }
            }
        }
        fAncestors.emplace(type, std::move(ancestors));
    }
}

// Without an alias the result is the argument's own view, so the caller's text must outlive it;
// otherwise it points into the graph.
std::string_view MIMEGraph::canonical(std::string_view type) const {
    auto it = fAliases.find(type);
    return it == fAliases.end() ? type : std::string_view(it->second);
}

const std::vector<std::string>* MIMEGraph::ancestorsOf(std::string_view canonicalType) const {
    auto it = fAncestors.find(canonicalType);
    return it == fAncestors.end() ? nullptr : &it->second;
}

bool MIMEGraph::isA(std::string_view type, std::string_view super) const {
    const std::string_view t = canonical(type), s = canonical(super);
    if (Matches(t, s)) return true;
    if (const std::vector<std::string>* ancestors = ancestorsOf(t))
        for (const std::string& a : *ancestors)
            if (Matches(a, s)) return true;
    return false;
}

// The first name may view the caller's text. RegisteredTypesBelow() keeps these views as index
// keys, which works because the type names it passes are never freed.
std::vector<std::string_view> MIMEGraph::lineage(std::string_view type) const {
    const std::string_view t = canonical(type);
    std::vector<std::string_view> out{t};
    if (const std::vector<std::string>* ancestors = ancestorsOf(t))
        out.insert(out.end(), ancestors->begin(), ancestors->end());
    return out;
}

} // namespace qotypes
