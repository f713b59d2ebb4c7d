// Type-select and the browser view controller's first look at key-downs: which candidate typed
// text reaches (collator order, case, dimmed items, running off the end), when the buffer expires,
// which keys type-select takes, Tab and Shift-Tab, the shared controller's delegate, and the
// keys the base controller handles itself.
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TBaseBrowserViewController.h"
#include "Browser/TTypeSelect.h"
#include "Nodes/NodeTestSupport.h"
#include "Platform/Defaults/KRShowAllExtensions.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Text/QOSystemChangeSignals.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Shared/ICollator.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TUIPolicyManager.h"
#include "Shared/UDefaults.h"
#include "Shared/Tavin/RV_TView.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "Nodes/TEmptyCustomNode.h"
#include "Platform/NodeServices/RVNode.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace {

using nodetest::VirtualNode;

// A delegate with a fixed list of candidates (virtual nodes named as given), a dimmed set and a
// selection; it records every node type-select selects ("-" for the nil node).
class RVTypeSelectTestDelegate : public QOObject, public TTypeSelectDelegate {
    QO_CLASS(RVTypeSelectTestDelegate, QOObject)
public:
    TRENodeVector candidates;
    std::set<std::string> dimmed;
    TRENodeVector selection;
    std::vector<std::string> selected;
    TRENode lastSelected;                      // the node of the last typeSelectNode:
    std::unique_ptr<TTypeSelectKeyCache> keys; // kept keys, when set
    int fetches = 0;                           // typeSelectCandidateNodes calls
    bool lends = false;                        // lends items for the candidates
    std::vector<size_t> notNodes;              // lent items put in before these candidates are no nodes
    int lendings = 0;
    std::vector<TQORef<QOObject>> lent; // the items lent last

    bool typeSelectLendCandidateItems(std::vector<QOObject*>& items) override {
        if (!lends) return false;
        ++lendings;
        lent.clear();
        for (size_t i = 0; i <= candidates.size(); ++i) {
            for (size_t at : notNodes)
                if (at == i) lent.push_back(lent.size() % 2 ? TQORef<QOObject>(QOSTR("no node")) : TQORef<QOObject>());
            // Made owned, not autoreleased: the test runs outside a pool, and every keystroke lends
            // again.
            if (i < candidates.size())
                lent.push_back(AdoptQORef<QOObject>((new RVNode)->initWithNodeRef(candidates[i].GetNodeRef())));
        }
        items.clear();
        for (const TQORef<QOObject>& item : lent)
            items.push_back(item.get());
        return true;
    }

    TRENodeVector typeSelectCandidateNodes() override {
        ++fetches;
        return candidates;
    }
    TTypeSelectKeyCache* typeSelectKeyCache() override { return keys.get(); }
    uint64_t typeSelectGetSelectedNodes(TRENodeVector& out) override {
        out = selection;
        return selection.size();
    }
    void typeSelectNode(const TRENode& node) override {
        selected.push_back(node ? node.CheapName().c_str() : "-");
        lastSelected = node;
        if (node) selection = {node};
    }
    bool nodeIsDimmed(const TRENode& node) override { return dimmed.contains(node.CheapName().c_str()); }

    void SetNames(std::initializer_list<const char*> names) {
        candidates.clear();
        for (const char* name : names)
            candidates.push_back(VirtualNode(name));
    }
    std::string Last() const { return selected.empty() ? "" : selected.back(); }

protected:
    ~RVTypeSelectTestDelegate() override = default;
};

QO_DEFINE_CLASS(RVTypeSelectTestDelegate, QOObject)
QO_ADOPTS(TTypeSelectDelegate)
QO_METHOD(typeSelectCandidateNodes, "typeSelectCandidateNodes")
QO_METHOD(typeSelectGetSelectedNodes, "typeSelectGetSelectedNodes:")
QO_METHOD(typeSelectNode, "typeSelectNode:")
QO_METHOD(nodeIsDimmed, "nodeIsDimmed:")
QO_END_CLASS

TQORef<RVTypeSelectTestDelegate> MakeDelegate() {
    return AdoptQORef(static_cast<RVTypeSelectTestDelegate*>((new RVTypeSelectTestDelegate)));
}

TString Text(const char* utf8) {
    return TString(utf8);
}

std::string NodeName(const TRENode& node) {
    return node ? std::string(node.CheapName().c_str()) : std::string("-");
}

TString Unit(unsigned short unit) {
    TString s;
    s.Append(unit);
    return s;
}

// A custom node that counts its destructions, so that a test can wait until the last handle on
// it is gone (the object is destroyed on the main thread after its client node is let go).
class TCountedCustomNode : public TEmptyCustomNode {
public:
    ~TCountedCustomNode() override { ++sDestroyed; }
    static inline std::atomic<int> sDestroyed{0};
};

// The answer of a search of the candidates one after another, as a reference: the least candidate
// string not below the typed text whose name is not dimmed (of equal strings, the earlier one).
// The strings and names are made once, and again by Update after the candidates changed.
class OneAfterAnotherSearch {
public:
    explicit OneAfterAnotherSearch(const TRENodeVector& candidates) { Update(candidates); }
    void Update(const TRENodeVector& candidates) {
        fCandidates = candidates;
        fStrings.clear();
        fNames.clear();
        for (size_t i = 0; i < candidates.size(); ++i) {
            fStrings.push_back(TTypeSelectController::CandidateString(candidates[i], (long long)i));
            fNames.push_back(NodeName(candidates[i]));
        }
    }
    TRENode Find(const char* text, const std::set<std::string>& dimmed) const {
        const TTypeSelectCollator& collator = GTypeSelectCompare();
        const TString typed = Text(text);
        const size_t count = fStrings.size();
        size_t found = count;
        for (size_t i = 0; i < count; ++i) {
            if (collator(fStrings[i], typed) < 0 || dimmed.contains(fNames[i])) continue;
            if (found == count || collator(fStrings[i], fStrings[found]) < 0) found = i;
        }
        return found == count ? TRENode() : fCandidates[found];
    }

private:
    TRENodeVector fCandidates;
    std::vector<TString> fStrings;
    std::vector<std::string> fNames;
};

// Keeps the key-repeat delay and the held modifier keys of a test from leaking into the next.
class TypeSelectTest : public ::testing::Test {
protected:
    void SetUp() override {
        fDelay = QOEventKeyRepeatDelay();
        fFlags = QOEventCurrentModifierFlags();
        QOEventSetKeyRepeatDelay(0.5);
        QOEventSetCurrentModifierFlags(0);
        fDelegate = MakeDelegate();
        fController = std::make_unique<TTypeSelectController>(fDelegate.get());
    }
    void TearDown() override {
        QOEventSetKeyRepeatDelay(fDelay);
        QOEventSetCurrentModifierFlags(fFlags);
    }

    // Types each character as a keystroke of its own at the given time.
    void Type(const char* text, double time) {
        for (const char* c = text; *c; ++c)
            fController->TypeSelectEvent(Unit(static_cast<unsigned char>(*c)), time);
    }

    // Types `text` afresh into the test's controller and into `other` (a controller of `otherDelegate`),
    // both selections reset first, so the two answers can be compared.
    void TypeIntoBoth(TTypeSelectController& other, RVTypeSelectTestDelegate* otherDelegate, const char* text) {
        fController->ClearTypeSelectBuffer();
        other.ClearTypeSelectBuffer();
        fDelegate->lastSelected = otherDelegate->lastSelected = VirtualNode("unset");
        fController->TypeSelectEvent(Text(text), 10);
        other.TypeSelectEvent(Text(text), 10);
    }

    // `count` candidates over a few names that collate close together (cases, accents, numbers,
    // an empty name, punctuation), each name many times over.
    void MakeManyCandidates(size_t count) {
        const char* base[] = {"Report", "report", "R\xC3\xA9port", "Report 10", "Report 9", "", "_rep",
                              "Zebra",  "zz",     "\xC3\x85ngstr\xC3\xB6m", "angstrom", "a.b", "Rep"};
        fDelegate->candidates.clear();
        for (size_t i = 0; i < count; ++i)
            fDelegate->candidates.push_back(VirtualNode(base[(i * 7 + i / 13) % std::size(base)]));
    }
    // Types each of `typed` afresh under each set of dimmed names and expects what `search` finds.
    void ExpectTheAnswersOf(const OneAfterAnotherSearch& search, std::span<const std::set<std::string>> dimmings,
                            std::span<const char* const> typed) {
        for (const std::set<std::string>& dimmed : dimmings) {
            fDelegate->dimmed = dimmed;
            for (const char* text : typed) {
                SCOPED_TRACE(testing::Message() << '"' << text << "\" dimmed " << dimmed.size());
                fController->ClearTypeSelectBuffer();
                fDelegate->lastSelected = VirtualNode("unset");
                fController->TypeSelectEvent(Text(text), 10);
                const TRENode expected = search.Find(text, dimmed);
                EXPECT_TRUE(fDelegate->lastSelected == expected)
                    << NodeName(fDelegate->lastSelected) << " against " << NodeName(expected);
            }
        }
    }

    double fDelay = 0;
    uint64_t fFlags = 0;
    TQORef<RVTypeSelectTestDelegate> fDelegate;
    std::unique_ptr<TTypeSelectController> fController;
};

TEST_F(TypeSelectTest, TypedTextReachesTheFirstNameNotBelowItWhateverTheCase) {
    struct Case {
        std::vector<const char*> names;
        const char* typed;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {{"Zebra", "Reptile", "Report", "Recent", "Receipts"}, "rep", "Report"},
        {{"Zebra", "Reptile", "Report", "Recent", "Receipts"}, "REP", "Report"},
        {{"Zebra", "Reptile", "Report", "Recent", "Receipts"}, "rept", "Reptile"},
        {{"Zebra", "Reptile", "Report", "Recent", "Receipts"}, "rec", "Receipts"},
        {{"zinnia", "birch", "nettle"}, "m", "nettle"},
        // Text that sorts after every name selects nothing.
        {{"zinnia", "birch", "nettle"}, "zz", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        fDelegate->candidates.clear();
        for (const char* name : c.names)
            fDelegate->candidates.push_back(VirtualNode(name));
        fController->ClearTypeSelectBuffer();
        Type(c.typed, 10);
        EXPECT_EQ(fDelegate->Last(), c.expected);
        EXPECT_EQ(std::string(fController->Buffer().c_str()), c.typed);
    }
}

TEST_F(TypeSelectTest, ADimmedMatchIsPassedOverForTheNextOneInCollationOrder) {
    fDelegate->SetNames({"gamma", "beta", "alpha", "bravo"});
    fDelegate->dimmed = {"beta"};
    Type("b", 10);
    EXPECT_EQ(fDelegate->Last(), "bravo");
    // Every name from the match on is dimmed: nothing.
    fDelegate->dimmed = {"beta", "bravo", "gamma"};
    fController->ClearTypeSelectBuffer();
    Type("b", 10);
    EXPECT_EQ(fDelegate->Last(), "-");
}

TEST_F(TypeSelectTest, KeptKeysGiveTheAnswersOfAFreshSearch) {
    // Case, accents, width, digits, punctuation, equal names, an empty name, other scripts.
    fDelegate->SetNames({"Report", "report", "R\xC3\xA9port", "Report", "Report 10", "Report 9", "Report2",
                         "", "\xEF\xBD\x92\xEF\xBD\x85\xEF\xBD\x90", "_rep", "Zebra", "zz", "a.b", "A-B",
                         "\xC3\x85ngstr\xC3\xB6m", "angstrom", "\xE6\x97\xA5\xE6\x9C\xAC", "Report 0x1"});
    TQORef<RVTypeSelectTestDelegate> kept = MakeDelegate();
    kept->candidates = fDelegate->candidates;
    kept->keys = std::make_unique<TTypeSelectKeyCache>();
    TTypeSelectController keptController(kept.get());

    const char* typed[] = {"r",
                           "rep",
                           "REPORT",
                           "report ",
                           "report 1",
                           "report 9",
                           "report2",
                           "r\xC3\xA9",
                           "\xEF\xBD\x92",
                           "a",
                           "an",
                           "a.",
                           "a-",
                           "z",
                           "zzz",
                           "_",
                           "\xE6\x97\xA5",
                           "~",
                           "0",
                           "report 0x",
                           " "};
    const std::set<std::string> dimmings[] = {
        {}, {"Report", "report"}, {"Zebra", "zz"}, {"a.b", "A-B", "_rep"}};
    for (const std::set<std::string>& dimmed : dimmings) {
        fDelegate->dimmed = kept->dimmed = dimmed;
        for (const char* text : typed) {
            SCOPED_TRACE(testing::Message() << '"' << text << "\" dimmed " << dimmed.size());
            TypeIntoBoth(keptController, kept.get(), text);
            EXPECT_TRUE(kept->lastSelected == fDelegate->lastSelected)
                << NodeName(kept->lastSelected) << " against " << NodeName(fDelegate->lastSelected);
        }
    }
    // The keys were made once: the dimming is asked afresh, never kept.
    EXPECT_EQ(kept->fetches, 1);
}

// Many candidates: the pass compares them in pieces on several processors, and a keystroke that
// finds no kept keys answers by that pass and has the keys made on a work queue. Both give what
// one comparison after another over every candidate gives, with equal names, and with dimmed
// ones that fill many pieces' least few.
TEST_F(TypeSelectTest, ManyCandidatesGiveTheAnswersOfOneComparisonAfterAnother) {
    constexpr size_t kCount = 20000;
    MakeManyCandidates(kCount);
    TQORef<RVTypeSelectTestDelegate> kept = MakeDelegate();
    kept->candidates = fDelegate->candidates;
    kept->keys = std::make_unique<TTypeSelectKeyCache>();
    TTypeSelectController keptController(kept.get());

    OneAfterAnotherSearch oneAfterAnother(fDelegate->candidates);

    const char* typed[] = {"r", "rep", "REPORT", "report 1", "r\xC3\xA9", "a", "an", "z", "zzz", "_", "~"};
    const std::set<std::string> dimmings[] = {
        {}, {"Report", "report", "R\xC3\xA9port", "Rep"}, {"Report", "report", "R\xC3\xA9port", "Report 10", "Rep", "Zebra", "zz"}};
    bool first = true;
    for (const std::set<std::string>& dimmed : dimmings) {
        fDelegate->dimmed = kept->dimmed = dimmed;
        for (const char* text : typed) {
            SCOPED_TRACE(testing::Message() << '"' << text << "\" dimmed " << dimmed.size());
            TypeIntoBoth(keptController, kept.get(), text);
            const TRENode expected = oneAfterAnother.Find(text, dimmed);
            EXPECT_TRUE(fDelegate->lastSelected == expected)
                << NodeName(fDelegate->lastSelected) << " against " << NodeName(expected);
            EXPECT_TRUE(kept->lastSelected == expected)
                << NodeName(kept->lastSelected) << " against " << NodeName(expected);
            if (first) {
                // Answered by the pass: the keys are made meanwhile, then kept.
                first = false;
                EXPECT_FALSE(kept->keys->IsValid());
                ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return kept->keys->IsValid(); }));
                EXPECT_EQ(kept->keys->Candidates().size(), kCount);
            }
        }
    }
    EXPECT_EQ(kept->fetches, 1) << "the keys made after the first keystroke answer the others";

    // The rows change other than at the end, so the kept keys no longer fit: the keystroke answers
    // by the pass again, its strings made from the names kept per node (each with its new index)
    // and read only for nodes new to them, and still gives what a fresh search gives.
    const struct {
        const char* what;
        std::function<void(TRENodeVector&)> change;
    } changes[] = {
        {"a block moved in the middle",
         [](TRENodeVector& rows) { std::rotate(rows.begin() + 5000, rows.begin() + 6234, rows.begin() + 9000); }},
        {"two rows swapped in the middle",
         [](TRENodeVector& rows) { std::swap(rows[7001], rows[12001 + 7001 % 13]); }},
        {"a node new to the keys in the middle",
         [](TRENodeVector& rows) { rows[10000] = VirtualNode("Rebus"); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        c.change(fDelegate->candidates);
        kept->candidates = fDelegate->candidates;
        oneAfterAnother.Update(fDelegate->candidates);
        ASSERT_TRUE(kept->keys->IsValid());
        kept->keys->RowsMayHaveChanged();
        first = true;
        for (const std::set<std::string>& dimmed : dimmings) {
            fDelegate->dimmed = kept->dimmed = dimmed;
            for (const char* text : {"r", "rep", "REPORT", "rebus", "report 1", "a", "z", "_", "~"}) {
                SCOPED_TRACE(testing::Message() << '"' << text << "\" dimmed " << dimmed.size());
                keptController.ClearTypeSelectBuffer();
                kept->lastSelected = VirtualNode("unset");
                keptController.TypeSelectEvent(Text(text), 10);
                const TRENode expected = oneAfterAnother.Find(text, dimmed);
                EXPECT_TRUE(kept->lastSelected == expected)
                    << NodeName(kept->lastSelected) << " against " << NodeName(expected);
                if (first) {
                    first = false;
                    EXPECT_TRUE(kept->keys->HoldsNames());
                    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return kept->keys->IsValid(); }));
                }
            }
        }
    }
}

// Renamed candidates among many: the kept keys answer for the others, the renamed ones' strings
// are read afresh and compared with the typed text, without the candidates gathered again; past
// the few the keys answer around, the keys are dropped and the pass answers. Every answer is the
// one a comparison of the strings as they are gives: names renamed to equal names, to names
// ending in digits, in other case or accents, below and above every other, with typed text longer
// than the names.
TEST_F(TypeSelectTest, RenamedCandidatesGiveTheAnswersOfTheStringsAsTheyAre) {
    const char* base[] = {"Report", "report", "R\xC3\xA9port", "Report 10", "Report 9", "_rep", "Zebra",
                          "zz",     "Rep"};
    constexpr size_t kCount = 20000;
    fDelegate->candidates.clear();
    for (size_t i = 0; i < kCount; ++i)
        fDelegate->candidates.push_back(VirtualNode(base[(i * 7 + i / 13) % std::size(base)]));
    // Nodes whose names the test changes, spread over the rows.
    std::vector<TEmptyCustomNode*> renamable;
    std::vector<TRENode> renamableNodes;
    for (size_t at : {3u, 4099u, 10000u, 10001u, 19999u}) {
        auto [node, custom] = TCustomNode::MakeInstance<TEmptyCustomNode>();
        custom->SetEmptyName(TString("Quay"));
        fDelegate->candidates[at] = node;
        renamable.push_back(custom);
        renamableNodes.push_back(node);
    }
    fDelegate->keys = std::make_unique<TTypeSelectKeyCache>();
    TTypeSelectKeyCache& keys = *fDelegate->keys;
    // The candidates' strings as they are now, made again after each renaming.
    OneAfterAnotherSearch expected(fDelegate->candidates);
    fController->ClearTypeSelectBuffer();
    Type("r", 10);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return keys.IsValid(); }));
    const int fetches = fDelegate->fetches;

    const struct {
        const char* what;
        std::vector<const char*> names; // the renamable nodes' new names
        size_t othersNamed;             // plain nodes also said to be renamed (their names unchanged)
    } steps[] = {
        {"one renamed below every other", {"aaa", "Quay", "Quay", "Quay", "Quay"}, 0},
        {"renamed to equal names", {"Report", "report", "Report", "Zebra", "Rep"}, 0},
        {"renamed to names ending in digits",
         {"Report 1", "Report 9", "Report9", "Report 0x1", "Report 10"},
         3},
        {"renamed in case and accents", {"REPORT", "r\xC3\xA9port", "RE\xCC\x81PORT", "Report", "zZ"}, 10},
        {"renamed above every other", {"~", "zzzz", "Zebra 2", "Reportage", "reports and more"}, 40},
    };
    const char* typed[] = {"r",         "rep",       "REPORT",      "report 1",  "report 9",
                           "r\xC3\xA9", "reportage", "reports and", "report 0x", "q",
                           "quay",      "a",         "aaa",         "z",         "zz",
                           "zzzzz",     "zebra 2",   "_",           "~",         "~~"};
    const std::set<std::string> dimmings[] = {
        {}, {"Report", "report", "R\xC3\xA9port", "Rep"}, {"aaa", "~", "zzzz"}};
    size_t other = 1;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        for (size_t i = 0; i < renamable.size(); ++i) {
            renamable[i]->SetEmptyName(TString(step.names[i]));
            keys.NameChanged(renamableNodes[i]);
        }
        for (size_t n = 0; n < step.othersNamed; ++n)
            keys.NameChanged(fDelegate->candidates[(other++ * 7919) % kCount]);
        ASSERT_TRUE(keys.Answers() && !keys.IsValid());
        expected.Update(fDelegate->candidates);
        ExpectTheAnswersOf(expected, dimmings, typed);
        EXPECT_EQ(fDelegate->fetches, fetches) << "the kept keys answered around the renamed candidates";
    }

    // More renamed than the keys answer around: they are dropped, and the pass answers.
    for (size_t n = 0; n < 100 && keys.HoldsKeys(); ++n)
        keys.NameChanged(fDelegate->candidates[(other++ * 7919) % kCount]);
    EXPECT_FALSE(keys.HoldsKeys());
    renamable[2]->SetEmptyName(TString("Rebus"));
    keys.NameChanged(renamableNodes[2]);
    fDelegate->dimmed = {};
    expected.Update(fDelegate->candidates);
    for (const char* text : {"r", "reb", "rebus", "report 1", "z", "~"}) {
        SCOPED_TRACE(text);
        fController->ClearTypeSelectBuffer();
        fDelegate->lastSelected = VirtualNode("unset");
        fController->TypeSelectEvent(Text(text), 10);
        const TRENode answer = expected.Find(text, {});
        EXPECT_TRUE(fDelegate->lastSelected == answer)
            << NodeName(fDelegate->lastSelected) << " against " << NodeName(answer);
    }
}

// Items lent for the candidates: the keystroke that reads every name takes the nodes from them in
// the pieces that read the names, and answers as one comparison after another does (with dimmed
// names, custom nodes read on the main thread, names kept from dropped keys, no kept keys at all),
// gathering no candidates, and the keys made from that pass are the candidates'. An item that is
// no node, or none, has the candidates gathered after all, with the same answers.
TEST_F(TypeSelectTest, LentItemsGiveTheAnswersOfOneComparisonAfterAnother) {
    constexpr size_t kCount = 20000;
    MakeManyCandidates(kCount);
    // The library set up, as in a running program: a custom node is then destroyed once the last
    // handle on its client node goes.
    struct Services {
        Services() { RVRovanViewGutsController::initializeCounted(); }
        ~Services() { RVRovanViewGutsController::finalizeCounted(); }
    } services;
    const int destroyedBefore = TCountedCustomNode::sDestroyed.load();
    for (size_t at : {4100u, 15000u}) {
        auto [node, custom] = TCustomNode::MakeInstance<TCountedCustomNode>();
        custom->SetEmptyName(TString("Rebus"));
        fDelegate->candidates[at] = node;
    }
    fDelegate->lends = true;
    auto searched = std::make_unique<const OneAfterAnotherSearch>(fDelegate->candidates);
    const OneAfterAnotherSearch& oneAfterAnother = *searched;
    const char* typed[] = {"r", "rep", "REPORT", "rebus", "report 1", "r\xC3\xA9", "a", "z", "zzz", "_", "~"};
    const std::set<std::string> dimmings[] = {
        {}, {"Report", "report", "R\xC3\xA9port", "Rep", "Rebus"}, {"Report", "report", "R\xC3\xA9port", "Report 10", "Rep", "Zebra", "zz"}};

    const struct {
        const char* what;
        bool keys;       // kept keys, stale
        bool keptNames;  // names kept from keys dropped after many renames
        std::vector<size_t> notNodes;
    } cases[] = {
        {"stale keys", true, false, {}},
        {"names kept from dropped keys", true, true, {}},
        {"no kept keys", false, false, {}},
        {"an item that is no node", true, false, {7001}},
        {"no item first and one that is no node last", true, false, {0, kCount}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fDelegate->notNodes = c.notNodes;
        fDelegate->keys = c.keys ? std::make_unique<TTypeSelectKeyCache>() : nullptr;
        TTypeSelectKeyCache* keys = fDelegate->keys.get();
        if (c.keptNames) {
            fController->ClearTypeSelectBuffer();
            Type("r", 10);
            ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return keys->IsValid(); }));
            for (size_t n = 0; n < 100 && keys->HoldsKeys(); ++n)
                keys->NameChanged(fDelegate->candidates[(n * 7919) % kCount]);
            ASSERT_TRUE(!keys->HoldsKeys() && keys->HoldsNames());
        }
        const int fetches = fDelegate->fetches;
        const int lendings = fDelegate->lendings;
        ExpectTheAnswersOf(oneAfterAnother, dimmings, typed);
        EXPECT_GT(fDelegate->lendings, lendings);
        if (c.notNodes.empty()) {
            EXPECT_EQ(fDelegate->fetches, fetches) << "no candidates gathered";
        }
        else
            EXPECT_GT(fDelegate->fetches, fetches) << "the candidates gathered after all";
        if (keys) {
            ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return keys->IsValid(); }));
            EXPECT_TRUE(keys->Candidates() == fDelegate->candidates);
        }
    }
    // Every handle the keystrokes took on the custom nodes is given back: with the test's own let
    // go, both are destroyed.
    fController.reset();
    fDelegate->keys.reset();
    fDelegate->lent.clear();
    fDelegate->candidates.clear();
    fDelegate->lastSelected = TRENode();
    searched.reset();
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] { return TCountedCustomNode::sDestroyed.load() == destroyedBefore + 2; }));
}

// The names kept per node: a node the owner says was renamed is read again, the others stay; the
// owner's Invalidate and a change of the extensions setting forget all of them.
TEST_F(TypeSelectTest, KeptNamesAreForgottenForARenamedNodeAndAllOfThemWhenEveryStringMayChange) {
    constexpr size_t kCount = 20000;
    fDelegate->candidates.clear();
    for (size_t i = 0; i < kCount; ++i)
        fDelegate->candidates.push_back(VirtualNode(i % 2 ? "Report" : "Zebra"));
    fDelegate->keys = std::make_unique<TTypeSelectKeyCache>();
    TTypeSelectKeyCache& keys = *fDelegate->keys;
    const TRENodeVector rows = fDelegate->candidates;
    auto makeKept = [&] {
        fController->ClearTypeSelectBuffer();
        Type("r", 10);
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return keys.IsValid(); }));
    };
    makeKept();
    ASSERT_TRUE(keys.KeptName(rows[4]) && *keys.KeptName(rows[4]) == Text("Zebra"));
    ASSERT_TRUE(keys.KeptName(rows[5]) && *keys.KeptName(rows[5]) == Text("Report"));

    keys.NameChanged(rows[5]);
    EXPECT_FALSE(keys.IsValid());
    EXPECT_EQ(keys.KeptName(rows[5]), nullptr);
    EXPECT_TRUE(keys.KeptName(rows[4]) && keys.KeptName(rows[7]));

    keys.Invalidate();
    EXPECT_FALSE(keys.HoldsNames());
    makeKept();
    EXPECT_TRUE(keys.HoldsNames());
    QONotificationCenter::defaultCenter()->postNotificationName_object(kKRShowAllExtensionsChangedNotification,
                                                                      nullptr);
    EXPECT_FALSE(keys.HoldsNames());
}

TEST_F(TypeSelectTest, KeptKeysGoStaleWhenTheirOwnerSaysAndWhenExtensionsOrTheLocaleChange) {
    fDelegate->SetNames({"alpha", "bravo"});
    fDelegate->keys = std::make_unique<TTypeSelectKeyCache>();
    TTypeSelectKeyCache& keys = *fDelegate->keys;
    EXPECT_FALSE(keys.IsValid());
    Type("b", 10);
    EXPECT_EQ(fDelegate->Last(), "bravo");
    EXPECT_TRUE(keys.IsValid());
    EXPECT_EQ(keys.Candidates().size(), 2u);

    // The owner's word: the next keystroke reads the candidates again.
    fDelegate->SetNames({"alpha", "bison", "bravo"});
    keys.Invalidate();
    EXPECT_FALSE(keys.IsValid());
    EXPECT_TRUE(keys.Candidates().empty()) << "stale keys hold no node";
    fController->ClearTypeSelectBuffer();
    Type("b", 10);
    EXPECT_EQ(fDelegate->Last(), "bison");
    EXPECT_EQ(fDelegate->fetches, 2);

    // Notifications that make every kept key stale, and one that does not.
    QOString* showAllExtensionsKey =
        const_cast<QOString*>(UDefaults::StrKey(UDefaults::RegistryID(8)).StringRef());
    QOString* otherKey = const_cast<QOString*>(UDefaults::StrKey(UDefaults::RegistryID(21)).StringRef());
    const struct {
        QOString* name;
        QOObject* object;
        bool stale;
    } cases[] = {
        {kRovanPreferencesChangedNotification, showAllExtensionsKey, true},
        {kKRShowAllExtensionsChangedNotification, nullptr, true},
        {QOString::stringWithUTF8String(kQOCurrentLocaleDidChangeNotification), nullptr, true},
        {kRovanPreferencesChangedNotification, otherKey, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name->utf8());
        fController->ClearTypeSelectBuffer();
        Type("b", 10);
        ASSERT_TRUE(keys.IsValid());
        QONotificationCenter::defaultCenter()->postNotificationName_object(c.name, c.object);
        EXPECT_EQ(keys.IsValid(), !c.stale);
    }
}

// Builds ahead overtaken by a change (their results would be dropped, so they stop early) each
// still come back, keeping nothing, and leave the next build to be kept: its keys answer as a
// fresh search does.
TEST_F(TypeSelectTest, BuildsAheadOvertakenByAChangeComeBackWithNothingKept) {
    constexpr size_t kCount = 20000;
    MakeManyCandidates(kCount);
    const OneAfterAnotherSearch oneAfterAnother(fDelegate->candidates);
    TTypeSelectKeyCache keys;
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"made stale", [&] { keys.Invalidate(); }},
        {"a candidate renamed", [&] { keys.NameChanged(fDelegate->candidates[4321]); }},
        {"built meanwhile", [&] { keys.Build(TRENodeVector(), {}); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        const uint64_t arrived = keys.arrivedBuildsForTesting();
        keys.Invalidate();
        keys.BuildAhead(fDelegate->candidates, nullptr);
        ASSERT_TRUE(keys.IsBuildingAhead());
        c.change();
        EXPECT_FALSE(keys.IsBuildingAhead());
        keys.Invalidate();
        keys.BuildAhead(fDelegate->candidates, nullptr);
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return keys.arrivedBuildsForTesting() == arrived + 2; }));
        EXPECT_FALSE(keys.IsBuildingAhead());
        ASSERT_TRUE(keys.IsValid());
        EXPECT_TRUE(keys.Candidates() == fDelegate->candidates);
        for (const char* text : {"r", "rep", "report 1", "a", "zzz", "~"}) {
            const long long at = keys.FirstNotBelow(Text(text), [](const TRENode&) { return false; });
            const TRENode expected = oneAfterAnother.Find(text, {});
            EXPECT_TRUE((at < 0 ? TRENode() : keys.Candidates()[static_cast<size_t>(at)]) == expected) << text;
        }
    }
}

TEST_F(TypeSelectTest, TheBufferExpiresAfterTwiceTheKeyRepeatDelayAndNeverAfterMoreThanTwoSeconds) {
    fDelegate->SetNames({"Report", "Recent", "Zebra"});
    struct Case {
        double delay;   // key-repeat delay in seconds
        double kept;    // a pause after which the text goes on
        double expired; // a pause after which it starts again
    };
    // 30 ticks: 1 s; 90 ticks: 2 s, not 3 s.
    for (const Case& c : {Case{0.5, 0.99, 1.01}, Case{1.5, 1.99, 2.01}}) {
        SCOPED_TRACE(c.delay);
        QOEventSetKeyRepeatDelay(c.delay);
        fController->ClearTypeSelectBuffer();
        Type("r", 100);
        Type("e", 100 + c.kept);
        EXPECT_EQ(std::string(fController->Buffer().c_str()), "re");
        EXPECT_TRUE(fController->TypeSelectInProgress(100 + c.kept + c.kept));
        Type("z", 100 + c.kept + c.expired);
        EXPECT_EQ(std::string(fController->Buffer().c_str()), "z");
        EXPECT_EQ(fDelegate->Last(), "Zebra");
        EXPECT_FALSE(fController->TypeSelectInProgress(100 + c.kept + c.expired + c.expired));
    }
}

TEST_F(TypeSelectTest, ASpaceIsTakenOnlyWhenItContinuesTypedText) {
    fDelegate->SetNames({"zed", "ab x"});
    EXPECT_FALSE(fController->TypeSelectEvent(Unit(0x20), 10));
    EXPECT_FALSE(fController->TypeSelectEvent(Unit(0x3000), 10));
    EXPECT_TRUE(fDelegate->selected.empty());

    Type("ab", 10);
    EXPECT_TRUE(fController->TypeSelectEvent(Unit(0x20), 10.5));
    EXPECT_EQ(std::string(fController->Buffer().c_str()), "ab ");
    EXPECT_EQ(fDelegate->Last(), "ab x");
    // After the pause the space is its own key again.
    EXPECT_FALSE(fController->TypeSelectEvent(Unit(0x20), 20));
}

TEST_F(TypeSelectTest, EscapeSelectsNothingAndEscapeDeleteAndBackspaceEmptyTheBuffer) {
    fDelegate->SetNames({"Report"});
    for (unsigned short key : {0x1B, 0x7F, 0x08}) {
        SCOPED_TRACE(key);
        fDelegate->selected.clear();
        Type("re", 10);
        EXPECT_TRUE(fController->TypeSelectEvent(Unit(key), 10.1));
        EXPECT_EQ(fController->Buffer().Length(), 0);
        EXPECT_EQ(fDelegate->Last(), key == 0x1B ? "-" : "Report");
    }
}

TEST_F(TypeSelectTest, TabMovesThroughCollationOrderAndWrapsAround) {
    // Two items of the same name stay apart by their index suffixes.
    fDelegate->SetNames({"same", "zulu", "same", "alpha"});
    const TRENodeVector nodes = fDelegate->candidates;
    struct Case {
        size_t from;
        bool shift;
        size_t to;
    };
    // Order: alpha(3), same(0), same(2), zulu(1).
    for (const Case& c : {Case{0, false, 2}, Case{2, false, 1}, Case{1, false, 3}, Case{3, true, 1},
                          Case{2, true, 0}, Case{0, true, 3}}) {
        SCOPED_TRACE(testing::Message() << c.from << (c.shift ? " shift" : "") << " -> " << c.to);
        Type("s", 10);
        fDelegate->selection = {nodes[c.from]};
        QOEventSetCurrentModifierFlags(c.shift ? uint64_t(QOEventModifierFlagShift) : uint64_t(0));
        EXPECT_TRUE(fController->TypeSelectEvent(Unit(0x09), 10.1));
        EXPECT_EQ(fController->Buffer().Length(), 0);
        ASSERT_EQ(fDelegate->selection.size(), 1u);
        EXPECT_TRUE(fDelegate->selection.front() == nodes[c.to]);
    }
}

TEST_F(TypeSelectTest, KeysThatAreNotTakenLeaveTheBuffer) {
    fDelegate->SetNames({"Report"});
    for (uint64_t flags : {QOEventModifierFlagCommand, QOEventModifierFlagControl}) {
        QOEventSetCurrentModifierFlags(flags);
        Type("re", 10);
        EXPECT_FALSE(fController->TypeSelectEvent(Unit(0x09), 10.1));
        EXPECT_EQ(std::string(fController->Buffer().c_str()), "re");
        fController->ClearTypeSelectBuffer();
    }
    QOEventSetCurrentModifierFlags(0);
    Type("re", 10);
    for (unsigned short arrow : {0x1C, 0x1D, 0x1E, 0x1F}) {
        EXPECT_FALSE(fController->TypeSelectEvent(Unit(arrow), 10.1));
        EXPECT_EQ(std::string(fController->Buffer().c_str()), "re");
    }
    // A tab among other characters is not taken either.
    TString tabAndLetter = Unit(0x09);
    tabAndLetter.Append(u'x');
    EXPECT_FALSE(fController->TypeSelectEvent(tabAndLetter, 10.1));
    // Control characters alone add nothing but are taken.
    EXPECT_TRUE(fController->TypeSelectEvent(Unit(0x01), 10.1));
    EXPECT_EQ(std::string(fController->Buffer().c_str()), "re");
}

TEST_F(TypeSelectTest, TabWithoutCandidatesEmptiesTheBufferAndSelectsNothing) {
    Type("re", 10);
    fDelegate->candidates.clear();
    fDelegate->selected.clear();
    EXPECT_TRUE(fController->TypeSelectEvent(Unit(0x09), 10.1));
    EXPECT_EQ(fController->Buffer().Length(), 0);
    EXPECT_TRUE(fDelegate->selected.empty());
}

TEST_F(TypeSelectTest, ANewDelegateEmptiesTheBufferAndAGoneDelegateLeavesNone) {
    fDelegate->SetNames({"Report"});
    Type("re", 10);
    fController->SetDelegate(fDelegate.get());
    EXPECT_EQ(std::string(fController->Buffer().c_str()), "re");

    TQORef<RVTypeSelectTestDelegate> other = MakeDelegate();
    fController->SetDelegate(other.get());
    EXPECT_EQ(fController->Buffer().Length(), 0);

    other = nullptr;
    EXPECT_EQ(fController->Delegate(), nullptr);
    // Without a delegate a keystroke is still taken and selects nothing anywhere.
    EXPECT_TRUE(fController->TypeSelectEvent(Text("r"), 11));
    EXPECT_EQ(fController->TypeSelectNodeCount(), 0);
}

// -- The base browser view controller.

// A browser controller whose candidates are the given virtual nodes and which records what
// type-select and the keys make it do.
class RVKeysTestController : public RV_TBaseBrowserViewController {
    QO_CLASS(RVKeysTestController, RV_TBaseBrowserViewController)
public:
    TRENodeVector candidates;
    TRENodeVector selection;
    std::vector<std::string> calls;

    void loadView() override { setView(rvtabletest::MakeView<RV_TView>(QORect{{0, 0}, {200, 100}}).get()); }
    TRENodeVector typeSelectCandidateNodes() override { return candidates; }
    uint64_t getSelectedNodesFromView_upTo(TRENodeVector& out, uint64_t limit) override {
        out.assign(selection.begin(), selection.begin() + std::min<uint64_t>(limit, selection.size()));
        return selection.size();
    }
    void deselectAllNodes() override { calls.push_back("deselectAll"); }
    void revealNodes_select(const TRENodeVector& nodes, bool select) override {
        calls.push_back(std::string("reveal ") + nodes.front().CheapName().c_str() +
                        (select ? " select" : ""));
    }
    void togglePreviewPanelWithFullScreen(bool fullScreen) override {
        calls.push_back(fullScreen ? "preview full screen" : "preview");
    }
    void cmdMoveToTrash(QOObject*) override { calls.push_back("cmdMoveToTrash"); }

protected:
    ~RVKeysTestController() override = default;
};

QO_DEFINE_CLASS(RVKeysTestController, RV_TBaseBrowserViewController)
QO_END_CLASS

TQORef<RVKeysTestController> MakeKeysController() {
    TQORef<RVKeysTestController> controller =
        AdoptQORef(static_cast<RVKeysTestController*>((new RVKeysTestController)->initWithNibName(nullptr)));
    (void)controller->view();
    return controller;
}

QOEvent* KeyAt(char16_t c, QOEventModifierFlags flags, double time, bool repeat = false) {
    QOString* s = QOString::stringWithCharacters(&c, 1);
    return QOEvent::
        keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
            QOEventTypeKeyDown, QOZeroPoint, flags, time, 0, nullptr, s, s, repeat, 0);
}

class BrowserKeysTest : public TypeSelectTest {
protected:
    void SetUp() override {
        TypeSelectTest::SetUp();
        fBrowser = MakeKeysController();
        for (const char* name : {"Zebra", "Reptile", "Report", "Recent", "Receipts"})
            fBrowser->candidates.push_back(VirtualNode(name));
    }
    void TearDown() override {
        fBrowser->clearTypeSelectBuffer();
        fBrowser->aboutToTearDown();
        TypeSelectTest::TearDown();
    }
    TQORef<RVKeysTestController> fBrowser;
};

TEST_F(BrowserKeysTest, TypeSelectRevealsAndSelectsWhatItFindsAndDeselectsForNothing) {
    for (const char* c : {"r", "e", "p"})
        EXPECT_TRUE(fBrowser->typeSelectEvent_atTime(Text(c), 10));
    EXPECT_EQ(fBrowser->calls.back(), "reveal Report select");
    EXPECT_TRUE(fBrowser->isTypeSelectInProgressWithTime(10.5));
    EXPECT_TRUE(fBrowser->typeSelectEvent_atTime(Text("zz"), 20));
    EXPECT_EQ(fBrowser->calls.back(), "deselectAll");

    // The input method's nil text empties the buffer.
    EXPECT_FALSE(fBrowser->handleUnicodeTextInput_atTime(nullptr, 20.1));
    EXPECT_FALSE(fBrowser->isTypeSelectInProgressWithTime(20.1));
    EXPECT_TRUE(fBrowser->handleUnicodeTextInput_atTime(QOString::stringWithUTF8String("REC"), 20.2));
    EXPECT_EQ(fBrowser->calls.back(), "reveal Receipts select");
}

TEST_F(BrowserKeysTest, KeyDownsTheBaseHandlesAndThoseItLeaves) {
    struct Case {
        const char* what;
        char16_t key;
        QOEventModifierFlags flags;
        bool repeat;
        bool handled;
        const char* call; // the last call it makes, "" for none
    };
    const Case cases[] = {
        {"Command-Up", QOUpArrowFunctionKey, QOEventModifierFlagCommand, false, true, ""},
        {"Command-Down", QODownArrowFunctionKey, QOEventModifierFlagCommand, false, true, ""},
        {"Up", QOUpArrowFunctionKey, 0, false, false, ""},
        {"Down", QODownArrowFunctionKey, 0, false, false, ""},
        {"a letter", u'x', 0, false, false, ""},
        {"space", u' ', 0, false, true, "preview"},
        {"Option-space", u' ', QOEventModifierFlagOption, false, true, "preview full screen"},
        {"Command-space", u' ', QOEventModifierFlagCommand, false, true, ""},
        {"a repeated space", u' ', 0, true, true, ""},
        // Nothing can go to the trash: the validation refuses and the command is not sent.
        {"Command-Delete", QODeleteCharacter, QOEventModifierFlagCommand, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fBrowser->calls.clear();
        EXPECT_EQ(fBrowser->handleKeyDown_currentKey(KeyAt(c.key, c.flags, 20, c.repeat), c.key), c.handled);
        EXPECT_EQ(fBrowser->calls.empty() ? "" : fBrowser->calls.back(), std::string(c.call));
    }
}

TEST_F(BrowserKeysTest, ASpaceContinuingTypedTextGoesToTypeSelectAndEscapeEmptiesTheBuffer) {
    EXPECT_TRUE(fBrowser->typeSelectEvent_atTime(Text("re"), 30));
    fBrowser->calls.clear();
    EXPECT_TRUE(fBrowser->handleKeyDown_currentKey(KeyAt(u' ', 0, 30.2), u' '));
    ASSERT_FALSE(fBrowser->calls.empty());
    EXPECT_NE(fBrowser->calls.back(), "preview");
    EXPECT_TRUE(fBrowser->isTypeSelectInProgressWithTime(30.3));

    EXPECT_FALSE(fBrowser->handleKeyDown_currentKey(KeyAt(QOEscapeCharacter, 0, 30.4), QOEscapeCharacter));
    EXPECT_FALSE(fBrowser->isTypeSelectInProgressWithTime(30.4));
}

TEST_F(BrowserKeysTest, CommandShiftPeriodTogglesShowingAllFiles) {
    const bool before = RV_TUserDefaults::showAllFiles();
    EXPECT_TRUE(fBrowser->handleKeyDown_currentKey(
        KeyAt(u'.', QOEventModifierFlagCommand | QOEventModifierFlagShift, 40), u'.'));
    EXPECT_NE(RV_TUserDefaults::showAllFiles(), before);
    RV_TUserDefaults::toggleShowAllFilesWithoutWritingPref();
    EXPECT_EQ(RV_TUserDefaults::showAllFiles(), before);
    // The period alone is no shortcut.
    EXPECT_FALSE(fBrowser->handleKeyDown_currentKey(KeyAt(u'.', QOEventModifierFlagCommand, 40), u'.'));
}

TEST_F(BrowserKeysTest, WhicheverBrowserTypesBecomesTheSharedDelegate) {
    TQORef<RVKeysTestController> other = MakeKeysController();
    other->candidates.push_back(VirtualNode("Other"));
    EXPECT_TRUE(fBrowser->typeSelectEvent_atTime(Text("re"), 50));
    EXPECT_TRUE(other->typeSelectEvent_atTime(Text("o"), 50.1));
    // The other browser took over: its own buffer starts with its own text.
    EXPECT_EQ(other->calls.back(), "reveal Other select");
    EXPECT_EQ(
        std::string(
            RV_TBaseBrowserViewController::typeSelectControllerWithDelegate(other.get())->Buffer().c_str()),
        "o");
    other->aboutToTearDown();
}

} // namespace
