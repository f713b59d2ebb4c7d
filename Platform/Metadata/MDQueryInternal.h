// The query engine's own pieces: the parsed expression, the values of one item as a query reads
// them, the recently used list and the text index. Only Platform/Metadata includes this header.
#pragma once

#include "Platform/Metadata/MDQueries.h"
#include "Platform/NodeServices/NodeServicesTypes.h"
#include "Platform/Object/QOObject.h"

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mdq {

// -- Patterns: a quoted value, split at its unescaped wildcards.

struct Pattern {
    std::vector<std::u16string> pieces; // literal text between wildcards (folded as the flags say)
    bool leadingWildcard = false;
    bool trailingWildcard = false;
    bool caseInsensitive = false;      // c
    bool diacriticInsensitive = false; // d
    bool word = false;                 // w
    bool ascii = true;                 // every piece is ASCII
    std::u16string raw;                // the unescaped text, wildcards as '*'
    // Only wildcards ("*", "**"): any value.
    bool matchesAnything() const { return pieces.empty() && (leadingWildcard || trailingWildcard); }
    // Whether `text` (not folded yet) matches.
    bool matches(std::u16string_view text) const;
    // The same for UTF-8 text that is all ASCII (no allocation).
    bool matchesASCII(std::string_view text) const;
};

// Folds text as the flags say (case, then diacritics).
void FoldText(std::u16string_view text, bool caseInsensitive, bool diacriticInsensitive, std::u16string& out);

// -- Expressions.

enum class Op : uint8_t { kEqual, kNotEqual, kLess, kGreater, kLessEqual, kGreaterEqual };

enum class TimeBase : uint8_t { kToday, kYesterday, kThisWeek, kThisMonth, kThisYear };

struct Value {
    enum class Kind : uint8_t { kText, kWord, kNumber, kTime, kAny };
    Kind kind = Kind::kAny;
    Pattern pattern;     // kText
    std::u16string word; // kWord
    double number = 0;   // kNumber
    TimeBase base = TimeBase::kToday;
    int64_t offset = 0; // kTime
    char16_t unit = 0;  // kTime: 'd', 'w', 'M', 'Y', or 0 for the base's own unit
};

} // namespace mdq

class MDQueryExpression {
public:
    enum class Kind : uint8_t { kTrue, kFalse, kAnd, kOr, kNot, kCompare, kInRange };
    Kind kind = Kind::kFalse;
    std::vector<MDQueryExpression> children;
    std::u16string attribute; // empty: any attribute
    mdq::Op op = mdq::Op::kEqual;
    mdq::Value value; // kCompare; kInRange's low bound
    mdq::Value high;  // kInRange's high bound
};

namespace mdq {

// Whether any clause reads the attribute (any-attribute clauses count for every name).
bool ExpressionReads(const MDQueryExpression& expression, std::u16string_view attribute);
// Whether `narrower` can only match items that `wider` matches as well, judged by their shape:
// the same clauses, each text value of `narrower` holding its counterpart's text.
bool ExpressionIsNarrowing(const MDQueryExpression& wider, const MDQueryExpression& narrower);

// -- The values of one item.

// The facts of one item a walk read with its statx, and what was read later, on demand.
class ItemValues {
public:
    // `st` null: the item is statted on the first question that needs it.
    ItemValues(std::string path, const struct statx* st, bool hiddenInFolder = false);
    // An entry a listing just read: statted (relative to its folder's descriptor, which stays
    // open while this object is used) only when a question needs it.
    ItemValues(std::string path, int folderFd, size_t nameOffset, bool hiddenInFolder);
    ~ItemValues();
    ItemValues(const ItemValues&) = delete;
    ItemValues& operator=(const ItemValues&) = delete;

    const std::string& path() const { return fPath; }
    std::string_view nameBytes() const;
    bool exists();
    const struct statx& stat();
    // The value of the attribute (borrowed, kept while this object lives), or null.
    const QOObject* value(std::u16string_view attribute);
    // Reads the item values' attributes among `names` in one pass (before asking each).
    void prefetch(const std::vector<std::u16string>& names);
    // Whether the item is a text file (its type conforms to "public.text") whose text the index keeps.
    bool isTextFile();
    // The names every-attribute clauses read.
    static const std::vector<std::u16string>& AnyAttributeNames();
    MDItemRef item();

private:
    // The node layer's node of the item, made on the first question only the layer answers (its
    // tags, label, application management, date added), kept for the others; null when the
    // layer finds nothing at the path.
    NodeRef node();

    std::string fPath;
    struct statx fStat {};
    bool fStatted = false;
    bool fExists = false;
    bool fHidden = false;
    int fFolderFd = -1;
    size_t fNameOffset = 0;
    MDItemRef fItem = nullptr;
    NodeRef fNode = nullptr;
    bool fNodeLooked = false;
    std::unordered_map<std::u16string, QOStrong<QOObject>> fValues;
};

// The kMDItemTextContent clauses of one evaluation: the index is read once for all the items.
class ContentSearch {
public:
    ContentSearch();
    ~ContentSearch();
    bool matches(const Pattern& pattern, ItemValues& item);

private:
    struct State;
    std::unique_ptr<State> fState;
};

// Evaluates an expression against items, with the `$time` values read once against `now`.
class Evaluator {
public:
    explicit Evaluator(const MDQueryExpression& expression, double now);
    bool matches(ItemValues& item);
    const MDQueryExpression& expression() const { return fExpression; }

private:
    bool eval(const MDQueryExpression& e, ItemValues& item);
    double resolve(const Value& value);
    const MDQueryExpression& fExpression;
    double fNow;
    std::unordered_map<const Value*, double> fTimes;
    ContentSearch fContent;
};

// The seconds since 2001 of a `$time` form against `now` (local time, the calendars of
// Platform/Text, weeks by the locale's first weekday).
double ResolveTime(TimeBase base, int64_t offset, char16_t unit, double now);

// -- The recently used list ($XDG_DATA_HOME/recently-used.xbel).

// The last-used date (seconds since 2001) of the file at `path`, when the list names it. The
// list is read again when it changes.
std::optional<double> RecentlyUsedDate(const std::string& path);
// Reads list text (for fuzzing): answers how many entries with a file path and a date it holds.
size_t RecentlyUsedParseForTesting(const char* bytes, size_t length);

// -- The text index ($XDG_CACHE_HOME/rovan/metadata-index.sqlite3).

// The text of a text file: the first 1 MiB, decoded (UTF-8, else the system's or the Western
// legacy encoding). Null when the file cannot be read.
std::optional<std::u16string> ReadText(const std::string& path);
// Forgets the entry of a file that went.
void IndexRemovePath(const std::string& path);
// Tests: closes the index so that the next use opens it again (at the current XDG_CACHE_HOME).
void IndexCloseForTesting();

// The group number of 16 kinds ("_kMDItemGroupId") of a content type.
int32_t GroupIdForContentType(const QOString* type);

} // namespace mdq
