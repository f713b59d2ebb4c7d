// The shared MIME database's subclass graph: each type's parents and the aliases of types, read
// from the "subclasses" and "aliases" files of the database's folders (in the order GIO searches
// them), with every type's ancestors worked out once. It answers "is this type a kind of that
// one" as GIO's content-type test does: a type is a kind of itself (by its canonical name), of
// its ancestors, of "text/plain" when it or an ancestor is a "text/" type, of
// "application/octet-stream" unless it and all its ancestors are "inode/" types, and of a
// "media/*" type when it or an ancestor is of that media type.
//
// A type's parents are those the files list under its canonical name, and each side of a question
// is taken by its canonical name (one step: an alias of an alias is not followed), as GIO does.
//
// Both files are outside input: a line that is not two MIME types separated by one space is
// skipped. A loop of parents ends. The shared graph is read once per process, on first use; it
// is never changed after, so any thread may ask it.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qotypes {

class MIMEGraph {
public:
    // The database's graph, read on first use from GIO's MIME folders.
    static const MIMEGraph& Shared();
    // A graph read from the "subclasses" and "aliases" files of these folders, the first folder
    // first (an alias the first folder gives wins; parents add up).
    static MIMEGraph ReadFrom(const std::vector<std::string>& folders);
    // A graph of the texts given, one folder's files each, the first first.
    static MIMEGraph FromTexts(const std::vector<std::pair<std::string, std::string>>& subclassesAndAliases);

    // The type an alias names, else the type itself.
    std::string_view canonical(std::string_view type) const;
    // Whether `type` is a kind of `super`, by GIO's rules (above).
    bool isA(std::string_view type, std::string_view super) const;
    // The type's canonical name followed by its ancestors' (each once, nearest first).
    std::vector<std::string_view> lineage(std::string_view type) const;
    // Whether types are a kind of this one (a canonical name) by the blanket rules, not only by
    // their lineages: "text/plain", "application/octet-stream" and "media/*".
    static bool IsBlanketType(std::string_view type);

private:
    MIMEGraph() = default;
    void addTexts(std::string_view subclasses, std::string_view aliases);
    void finish();
    const std::vector<std::string>* ancestorsOf(std::string_view canonicalType) const;

    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    template <class V> using Map = std::unordered_map<std::string, V, Hash, std::equal_to<>>;
    Map<std::string> fAliases;                // alias → canonical type
    Map<std::vector<std::string>> fParents;   // type → its parents, as the files give them
    Map<std::vector<std::string>> fAncestors; // canonical type → canonical ancestors, nearest first
};

// Each well-formed line of a "subclasses" or "aliases" text handed to `each(first, second)`: two
// MIME types ("media/subtype", printable ASCII without blanks) separated by one space. Empty
// lines, comments ("#") and bad lines are skipped.
template <class Each> void ForEachMIMEPair(std::string_view text, Each each);

bool IsMIMETypeText(std::string_view text);

template <class Each> void ForEachMIMEPair(std::string_view text, Each each) {
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line[0] == '#') continue;
        const size_t space = line.find(' ');
        if (space == std::string_view::npos) continue;
        const std::string_view first = line.substr(0, space), second = line.substr(space + 1);
        if (IsMIMETypeText(first) && IsMIMETypeText(second)) each(first, second);
    }
}

} // namespace qotypes
