// The search's hot paths, each beside a bare peer measured in the same binary.
//
// Criteria to query: the query is rebuilt on every change of the criteria and every keystroke.
// - BM_QueryStringForRules/N: the interpreter's query of N criteria rows (name, kind, size, date
//   and f-number rows in turn), beside BM_HandAssembledRules/N, the same text written with snprintf
//   from the same values read out of the rows.
// - BM_GenerateQueryStringForScope: the whole search's query (the criteria query, the field's text
//   and two filter types, as the search bar assembles it), beside BM_HandAssembledSearch.
// Goals: within 3 times the hand assembly, and under 1 ms for 100 rows.
//
// The live search: a pane on a tree of 100,000 files (100 folders of 1,000, one file in 1,000 named
// "needle-…"), the current-folder scope, the search field holding "needle".
// - BM_LiveSearchFirstRow: from the container's searchFieldTextChanged to the first result row in
//   the list, drawn; beside BM_FindFirstLine, GNU find -iname '*needle*' spawned on the tree until
//   its first line.
// - BM_LiveSearchComplete: to the list holding all 100 results, drawn; beside BM_FindEnd, the
//   same find to its end.
//   Counter "stall_ms": the main thread's longest turn while the results arrive.
//   A search started by typing holds its results back for the typing grace period (preference
//   190, 500 ms by default); the ...NoGrace forms measure the same with a period of 0.
// Goals: the first row within find's first line, the whole within 1.5 times find, no stall above
// 16 ms.
#include "BenchSupport.h"
#include "bench/BenchDataSourceSupport.h"
#include "tests/Browser/WindowContainerSupport.h"

#include "Browser/RVRovanViewGutsController.h"
#include "Platform/Toolkit/QOSearchField.h"
#include "Shared/RV_TUserDefaults.h"

#include "FindFile/RV_TSlicesInterpreter.h"
#include "Platform/Metadata/MDQueries.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/QOString.h"
#include "Shared/Casts.h"

#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// -- Criteria to query.

KFTypeRef Code(int32_t code) {
    return KFNumberCreate(kKFNumberSInt32Type, &code);
}

TRef<KFDictionaryRef> NewRow(std::initializer_list<KFTypeRef> criteria,
                             std::initializer_list<KFTypeRef> shown) {
    TAutoRef<KFMutableDictionaryRef> held(KFDictionaryCreateMutable(4));
    KFMutableDictionaryRef row = held.get();
    std::vector<KFTypeRef> c(criteria), s(shown);
    TAutoRef<KFArrayRef> ca(KFArrayCreate(c.data(), KFIndex(c.size())));
    TAutoRef<KFArrayRef> sa(KFArrayCreate(s.data(), KFIndex(s.size())));
    TAutoRef<KFArrayRef> none(KFArrayCreate(nullptr, 0));
    const int32_t simple = 0;
    TAutoRef<KFNumberRef> type(KFNumberCreate(kKFNumberSInt32Type, &simple));
    KFDictionarySetValue(row, KFSTR("criteria"), ca.get());
    KFDictionarySetValue(row, KFSTR("displayValues"), sa.get());
    KFDictionarySetValue(row, KFSTR("rowType"), type.get());
    KFDictionarySetValue(row, KFSTR("subrows"), none.get());
    for (KFTypeRef v : c)
        if (cf_cast<KFNumberRef>(v)) KFRelease(v);
    return TRef<KFDictionaryRef>(row);
}

// The five kinds of row, by index: the row and the values the peer reads out of it.
struct BenchRow {
    TRef<KFDictionaryRef> row;
    int kind;
    std::string text;
    double number;
};

std::vector<BenchRow> MakeRows(int count) {
    std::vector<BenchRow> rows;
    for (int i = 0; i < count; ++i) {
        BenchRow r;
        r.kind = i % 5;
        const std::string n = std::to_string(i + 1);
        switch (r.kind) {
        case 0:
            r.text = "report " + n;
            r.row = (NewRow({KFSTR("kMDItemDisplayName"), Code(100), Code(104)},
                            {KFSTR("Name"), KFSTR("contains"), TString(r.text.c_str())}));
            break;
        case 1:
            r.row = (NewRow({KFSTR("kMDItemKind"), Code(300), Code(408), Code(500)},
                            {KFSTR("Kind"), KFSTR("is"), KFSTR("images"), KFSTR("all")}));
            break;
        case 2:
            r.number = double(i + 1) * 1000000.0;
            r.row = (NewRow({KFSTR("kMDItemFSSize"), Code(1602), Code(1604), Code(1607)},
                            {KFSTR("Size"), KFSTR("is greater than"), TString(n.c_str()), KFSTR("MB")}));
            break;
        case 3:
            r.number = double(i + 1);
            r.row = (NewRow({KFSTR("kMDItemFSContentChangeDate"), Code(801), Code(900), Code(902)},
                            {KFSTR("Modified"), KFSTR("within last"), TString(n.c_str()), KFSTR("weeks")}));
            break;
        default:
            r.number = 2.8;
            r.row = (NewRow({KFSTR("kMDItemFNumber"), Code(1101), Code(1104)},
                            {KFSTR("F number"), KFSTR("is less than"), KFSTR("2.8")}));
            break;
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

TAutoRef<KFArrayRef> ArrayOfRows(const std::vector<BenchRow>& rows) {
    std::vector<KFTypeRef> values;
    for (const BenchRow& r : rows)
        values.push_back(r.row.get());
    return TAutoRef<KFArrayRef>(KFArrayCreate(values.data(), KFIndex(values.size())));
}

// The peer: each row's clause written with snprintf from its values, joined as the interpreter
// joins them.
std::string HandAssembled(const std::vector<BenchRow>& rows) {
    std::string out;
    char clause[256];
    if (rows.size() > 1) out += "(";
    for (size_t i = 0; i < rows.size(); ++i) {
        const BenchRow& r = rows[i];
        if (i) out += " && ";
        switch (r.kind) {
        case 0:
            std::snprintf(clause, sizeof clause, "(kMDItemDisplayName = \"*%s*\"cd)", r.text.c_str());
            break;
        case 1:
            std::snprintf(clause, sizeof clause, rows.size() > 1 ? "(%s)" : "%s", "_kMDItemGroupId = 13");
            break;
        case 2:
            std::snprintf(clause, sizeof clause, "(kMDItemFSSize > %d)", int(r.number));
            break;
        case 3:
            std::snprintf(clause, sizeof clause,
                          "InRange(kMDItemFSContentChangeDate,$time.today(-%dw),$time.today(+1d))",
                          int(r.number));
            break;
        default:
            std::snprintf(clause, sizeof clause, "(kMDItemFNumber > %lf)", r.number);
            break;
        }
        out += clause;
    }
    if (rows.size() > 1) out += ")";
    return out;
}

TString OursForRules(KFArrayRef rules) {
    std::optional<bool> a, b, c;
    return RV_TSlicesInterpreter::sharedSlicesInterpreter()
        ->queryStringForRules_searchSystemFiles_fileNameOnly_searchNonRovanFiles(rules, &a, &b, &c);
}

void BM_QueryStringForRules(benchmark::State& state) {
    QOAutoreleasePool pool;
    TQORef<RV_TSlicesInterpreter> interpreter(RV_TSlicesInterpreter::sharedSlicesInterpreter());
    const std::vector<BenchRow> rows = MakeRows(int(state.range(0)));
    TAutoRef<KFArrayRef> rules = ArrayOfRows(rows);
    if (std::string(OursForRules(rules.get()).c_str()) != HandAssembled(rows)) {
        state.SkipWithError("the peer writes another text");
        return;
    }
    for (auto _ : state) {
        QOAutoreleasePool turn;
        benchmark::DoNotOptimize(OursForRules(rules.get()).Length());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_QueryStringForRules)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_HandAssembledRules(benchmark::State& state) {
    const std::vector<BenchRow> rows = MakeRows(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(HandAssembled(rows).size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HandAssembledRules)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

// The whole search: the criteria of 10 rows, the field's text and two filter types.
const char* const kFieldText = "quarterly report";

std::string HandAssembledSearch(const std::string& criteria) {
    char field[128];
    std::snprintf(field, sizeof field, "kMDItemDisplayName = \"*%s*\"cd", kFieldText);
    const char* const types[] = {"public.jpeg", "public.png"};
    std::string restriction;
    char piece[160];
    for (const char* t : types) {
        std::snprintf(piece, sizeof piece, "%s%s == %s || %s == %s", restriction.empty() ? "" : " || ",
                      "kMDItemContentType", t, "kMDItemContentTypeTree", t);
        restriction += piece;
    }
    std::string query = "(" + criteria + ") && (" + field + ")";
    return "(" + restriction + ") && (" + query + ")";
}

void BM_GenerateQueryStringForScope(benchmark::State& state) {
    QOAutoreleasePool pool;
    TQORef<RV_TSlicesInterpreter> interpreter(RV_TSlicesInterpreter::sharedSlicesInterpreter());
    TAutoRef<KFArrayRef> rules = ArrayOfRows(MakeRows(10));
    const TString criteria = OursForRules(rules.get());
    TAutoRef<KFArrayRef> types(
        KFArrayCreate(std::vector<KFTypeRef>{KFSTR("public.jpeg"), KFSTR("public.png")}.data(), 2));
    const TString text(kFieldText);
    const auto ours = [&] {
        TAutoRef<KFStringRef> field(_MDQueryCreateQueryStringToMatchDisplayName(text.StringRef()));
        return SlicesSearchQueryString(criteria, TString(field.get()), 'SCev', false, types.get(), 0);
    };
    if (std::string(ours().c_str()) != HandAssembledSearch(criteria.c_str())) {
        state.SkipWithError("the peer writes another text");
        return;
    }
    for (auto _ : state) {
        QOAutoreleasePool turn;
        benchmark::DoNotOptimize(ours().Length());
    }
}
BENCHMARK(BM_GenerateQueryStringForScope)->Unit(benchmark::kMicrosecond);

void BM_HandAssembledSearch(benchmark::State& state) {
    QOAutoreleasePool pool;
    TAutoRef<KFArrayRef> rules = ArrayOfRows(MakeRows(10));
    const std::string criteria = OursForRules(rules.get()).c_str();
    for (auto _ : state)
        benchmark::DoNotOptimize(HandAssembledSearch(criteria).size());
}
BENCHMARK(BM_HandAssembledSearch)->Unit(benchmark::kMicrosecond);

// -- The live search.

constexpr int kLiveFolders = 100;
constexpr int kLiveFilesPerFolder = 1000;
constexpr size_t kLiveMatches = 100;

const std::string& LiveSearchTree() {
    static const std::string* root = [] {
        static rovanbench::BenchFolders* folders = new rovanbench::BenchFolders("search"); // kept to the exit
        auto* path = new std::string(folders->root() + "/tree");
        char name[64];
        for (int f = 0; f < kLiveFolders; ++f) {
            std::snprintf(name, sizeof name, "/folder-%03d", f);
            const std::string folder = *path + name;
            std::filesystem::create_directories(folder);
            for (int i = 0; i < kLiveFilesPerFolder; ++i) {
                std::snprintf(name, sizeof name, i == 500 ? "/needle-%03d-%04d.dat" : "/item-%03d-%04d.dat", f, i);
                if (FILE* file = std::fopen((folder + name).c_str(), "w")) std::fclose(file);
            }
        }
        return path;
    }();
    return *root;
}

TRENodeVector LiveSearchPath() {
    return TRENodeVector(rovanbench::NodeOf(LiveSearchTree()).GetTargetPath());
}

// The pane on the tree with its owner's search field, made once and kept to the end of the
// process (the toolkit goes before statics would).
containertest::Pane& LiveSearchPane() {
    static containertest::Pane* pane = [] {
        QOAutoreleasePool pool;
        RVRovanViewGutsController::initializeCounted();
        RV_TUserDefaults::setFourCharCode_forRegID('Nlsv', UDefaults::RegistryID(184));
        RV_TUserDefaults::setFourCharCode_forRegID('SCcf', UDefaults::RegistryID(188));
        auto* made = new containertest::Pane(LiveSearchPath());
        auto* field = static_cast<QOSearchField*>((new QOSearchField)->initWithFrame(QOMakeRect(400, 440, 200, 22)));
        made->window()->contentView()->addSubview(field);
        made->delegate().searchField = AdoptQORef(field);
        made->WaitPopulated(120.0);
        return made;
    }();
    return *pane;
}

size_t LiveSearchResultRows(containertest::Pane& pane) {
    if (!pane->searchTarget()) return 0;
    return pane.Rows().size();
}

// Searches the tree until the list holds `rows` results, drawn; the pane goes back to the tree
// (untimed) after each search. `graceMs` is the typing grace period (preference 190), for which
// a search started by typing holds its results back.
void LiveSearch(benchmark::State& state, size_t rows, int64_t graceMs) {
    containertest::Pane& pane = LiveSearchPane();
    double stall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            QOAutoreleasePool pool;
            RV_TUserDefaults::setInteger_forRegID(graceMs, UDefaults::RegistryID(190));
            if (pane->target() != LiveSearchPath().back()) pane->setTargetPath(LiveSearchPath());
            pane.WaitPopulated(120.0);
            pane.delegate().searchField->setStringValue(QOSTR("needle"));
        }
        state.ResumeTiming();
        bool shown = false;
        {
            QOAutoreleasePool pool;
            rovanbench::StallMeter meter;
            fprintf(stderr, "T typed %.3f\n", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count());
            pane->searchFieldTextChanged();
            fprintf(stderr, "T typed-done %.3f\n", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count());
            shown = rovanbench::SpinWithNodeEventsUntil([&] { return LiveSearchResultRows(pane) >= rows; });
            fprintf(stderr, "T rows %.3f\n", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count());
            pane.window()->displayIfNeeded();
            stall = std::max(stall, meter.longestStallMs());
        }
        if (!shown) {
            state.SkipWithError("the results did not show");
            break;
        }
    }
    state.counters["stall_ms"] = stall;
}

constexpr int64_t kDefaultTypingGraceMs = 500;

void BM_LiveSearchFirstRow(benchmark::State& state) {
    LiveSearch(state, 1, kDefaultTypingGraceMs);
}
BENCHMARK(BM_LiveSearchFirstRow)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LiveSearchComplete(benchmark::State& state) {
    LiveSearch(state, kLiveMatches, kDefaultTypingGraceMs);
}
BENCHMARK(BM_LiveSearchComplete)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same without the typing grace period: what the query, the hits and the list take.
void BM_LiveSearchFirstRowNoGrace(benchmark::State& state) {
    LiveSearch(state, 1, 0);
}
BENCHMARK(BM_LiveSearchFirstRowNoGrace)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LiveSearchCompleteNoGrace(benchmark::State& state) {
    LiveSearch(state, kLiveMatches, 0);
}
BENCHMARK(BM_LiveSearchCompleteNoGrace)->Unit(benchmark::kMillisecond)->UseRealTime();

// find on the tree, read to its first line or to its end (the count of lines checked).
void FindNeedles(benchmark::State& state, bool toEnd) {
    const std::string command = "find " + LiveSearchTree() + " -iname '*needle*'";
    for (auto _ : state) {
        FILE* out = popen(command.c_str(), "r");
        if (!out) {
            state.SkipWithError("find did not start");
            break;
        }
        char line[4096];
        size_t lines = 0;
        while (std::fgets(line, sizeof line, out)) {
            ++lines;
            if (!toEnd) break;
        }
        state.PauseTiming();
        while (std::fgets(line, sizeof line, out)) ++lines;
        pclose(out);
        state.ResumeTiming();
        if (lines != kLiveMatches) {
            state.SkipWithError("find did not find every needle");
            break;
        }
    }
}

void BM_FindFirstLine(benchmark::State& state) {
    FindNeedles(state, false);
}
BENCHMARK(BM_FindFirstLine)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindEnd(benchmark::State& state) {
    FindNeedles(state, true);
}
BENCHMARK(BM_FindEnd)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return rovanbench::RunWithRatios(argc, argv,
                                     {{"BM_QueryStringForRules/1", "BM_HandAssembledRules/1"},
                                      {"BM_QueryStringForRules/10", "BM_HandAssembledRules/10"},
                                      {"BM_QueryStringForRules/100", "BM_HandAssembledRules/100"},
                                      {"BM_GenerateQueryStringForScope", "BM_HandAssembledSearch"},
                                      {"BM_LiveSearchFirstRow/real_time", "BM_FindFirstLine/real_time"},
                                      {"BM_LiveSearchComplete/real_time", "BM_FindEnd/real_time"},
                                      {"BM_LiveSearchFirstRowNoGrace/real_time", "BM_FindFirstLine/real_time"},
                                      {"BM_LiveSearchCompleteNoGrace/real_time", "BM_FindEnd/real_time"}});
}
