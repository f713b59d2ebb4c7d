// The texts of tasks: the standard message of each status (keys and what fills them), the
// storage providers' messages, the item a name conflicts with, the name-conflict texts and the
// kinds of folder merges. Every key these texts use has our own wording in the main table.
#include "Operations/TTask.h"

#include "Cloud/CloudLibraryBinding.h"
#include "ItemInfo/TBaseFormatter.h"
#include "Operations/UAlerts.h"
#include "Platform/FileProvider/SLProviderDomain.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Shared/RV_TUserDefaults.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

namespace {

// Returns the key itself when table 1 has no entry. EveryKeyHasOurOwnText depends on this fallback
// to notice missing texts.
TString KeyText(const char* key) {
    TAutoRef<KFStringRef> text(TString::CopyLocalizedString(TString(key), LocalizationTable(1)));
    return text.get() ? TString(text.get()) : TString(key);
}

// Slots without an argument get NotProvided, not an empty string, so an empty name can still be
// passed as a real value.
TString KeyFilled(const char* key, const TString& a0, const TString& a1 = TString::NotProvided()) {
    const TString& none = TString::NotProvided();
    return TString::WithFormat(KeyText(key), a0, a1, none, none, none);
}

TString Decimal(int status) {
    return TAsSimpleNumber().FormatAsString(status);
}

// The formatter takes an int, so codes from 0x80000000 up are passed as negative numbers with the
// same bits; 0x80020041 must still come out as 80020041.
TString Hex(uint32_t status) {
    return TAsHexNumber().FormatAsString(static_cast<int>(status));
}

class TaskMessages : public ::testing::Test {
protected:
    // Members are destroyed in reverse order: the directory first, then the pool, then the
    // releases. Reordering them changes what is still alive while the others are torn down.
    const nodetest::CustomNodeReleases releases;
    QOAutoreleasePool pool;
    rovantest::TempDir dir;
};

TEST_F(TaskMessages, StandardMessagesByStatus) {
    dir.file("Report.txt");
    const TRENode node = nodetest::NodeAt(dir / "Report.txt");
    const TRENode none;
    const TString name("Report.txt");
    const TString given("Given name");
    const TString empty;
    // Node and name are references, so the rows must refer to locals that outlive the table. The
    // flags distinguish -45 with 1, which gives PE13.1, from -5032 with 0, which gives PE13.
    struct Case {
        int status;
        uint32_t type;
        const TRENode& node;
        const TString& name;
        uint32_t flags;
        TString text;
    };
    // The process's locale, then C.UTF-8: hexadecimal codes never follow the locale.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // The earlier locale is kept in a std::string because a later setlocale call may overwrite the
    // buffer the first one returned.
    for (const char* locale : {before.c_str(), "C.UTF-8"}) {
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale;
        SCOPED_TRACE(locale);
        // Built inside the loop so that the expected numbers are formatted under the locale being
        // tested. A given name wins over the node's own: -5010 has both and shows the given one.
        // For -47, a node's name fills PE7, and with neither name nor node the text is PE8. Code
        // -8068 goes by the node alone, so a given name without a node still yields PE10. The
        // hexadecimal form ends at 0x80030000 inclusive; 0x80030001 is shown in decimal.
        const Case cases[] = {
            {-47, 2, none, empty, 0, KeyText("PE8")},
            {-47, 2, none, given, 0, KeyFilled("PE7", given)},
            {-47, 2, node, empty, 0, KeyFilled("PE7", name)},
            {-5010, 2, node, given, 0, KeyFilled("PE7", given)},
            {-35, 2, node, empty, 0, KeyFilled("PE26", Decimal(-35))},
            {-34, 2, node, empty, 0, KeyText("PE18")},
            {-36, 2, node, empty, 0, KeyFilled("PE27", name)},
            {-37, 5, node, empty, 0, KeyFilled("PE60.1", name)},
            {-37, 6, node, empty, 0, KeyFilled("PE60.1", name)},
            {-1410, 2, node, empty, 0, KeyFilled("PE60", name)},
            {-44, 5, node, empty, 0, KeyFilled("PE16", name)},
            {-44, 5, none, empty, 0, KeyText("PE10")},
            {-44, 2, node, empty, 0, KeyText("PE10")},
            {-45, 2, node, empty, 1, KeyFilled("PE13.1", name)},
            {-5032, 2, node, empty, 0, KeyFilled("PE13", name)},
            {-48, 2, node, empty, 0, KeyFilled("PE28", name)},
            {-8010, 2, none, empty, 0, KeyText("PE118")},
            {-8010, 2, none, given, 0, KeyFilled("PE119", given)},
            {-8068, 2, node, empty, 0, KeyFilled("PE17", name)},
            {-8068, 2, none, given, 0, KeyText("PE10")},
            {-8076, 2, node, empty, 0, KeyFilled("PE25", name)},
            {-18704, 2, node, empty, 0, KeyFilled("NE77", name)},
            {-8013, 2, node, empty, 0, KeyFilled("CS201", name)},
            {-8015, 2, node, empty, 0, KeyText("CS205")},
            {-8017, 2, node, empty, 0, KeyText("CS206")},
            // The 0x80020000 range: hexadecimal, compared as unsigned codes.
            {static_cast<int>(0x80020000u), 2, node, empty, 0, KeyFilled("PE33", Hex(0x80020000u))},
            {static_cast<int>(0x80030000u), 2, node, empty, 0, KeyFilled("PE5", Hex(0x80030000u))},
            {static_cast<int>(0x80030001u), 2, node, empty, 0,
             KeyFilled("PE5", Decimal(static_cast<int>(0x80030001u)))},
            {static_cast<int>(0x80020022u), 2, node, empty, 0, KeyFilled("PE36", Hex(0x80020022u))},
            {static_cast<int>(0x80020025u), 2, node, empty, 0, KeyFilled("PE39", Hex(0x80020025u))},
            {static_cast<int>(0x80020026u), 2, node, empty, 0, KeyFilled("PE5", Hex(0x80020026u))},
            {static_cast<int>(0x80020041u), 2, node, empty, 0, KeyFilled("PE43", name, Hex(0x80020041u))},
            {static_cast<int>(0x8002006Bu), 2, node, empty, 0, KeyFilled("PE33", Hex(0x8002006Bu))},
            {static_cast<int>(0x8002006Du), 2, node, empty, 0, KeyFilled("PE92", Hex(0x8002006Du))},
            {-1, 2, node, empty, 0, KeyFilled("PE5", Decimal(-1))},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.status << " type " << c.type);
            EXPECT_EQ(TTask::GetStandardErrorMessage(c.status, c.type, c.node, c.name, c.flags), c.text);
        }
        // The table compares texts made by the same formatting code, so a placeholder left
        // unfilled on both sides would go unnoticed. These checks look for the code and the name
        // themselves; IndexOf gives -1 when they are absent.
        const TString hexText =
            TTask::GetStandardErrorMessage(static_cast<int>(0x80020041u), 2, node, empty, 0);
        EXPECT_NE(hexText.IndexOf(TString("80020041"), 0), -1);
        EXPECT_NE(hexText.IndexOf(name, 0), -1);
        EXPECT_NE(TTask::GetStandardErrorMessage(-35, 2, node, empty, 0).IndexOf(TString("-35"), 0), -1);

        // This code yields two texts in a row, PE51 and then PE57 filled with the code, joined
        // with nothing added between them.
        TString joined = KeyText("PE51");
        joined.Append(KeyFilled("PE57", Hex(0x80020060u)));
        EXPECT_EQ(TTask::GetStandardErrorMessage(static_cast<int>(0x80020060u), 2, node, empty, 0), joined);
    }
    // setlocale acts on the whole process, so leaving C.UTF-8 in place would affect later tests.
    std::setlocale(LC_ALL, before.c_str());
}

TEST_F(TaskMessages, NamesFillTextsAsTheyStand) {
    // The name contains what looks like placeholders of several formatting styles. If it were
    // expanded a second time, or used as a format, the result would no longer hold it unchanged.
    // The second check is needed because KeyFilled formats the name in the same way and could
    // alter it equally.
    const TString name("100% ^1 %@ %s");
    EXPECT_EQ(TTask::GetStandardErrorMessage(-47, 2, TRENode(), name, 0), KeyFilled("PE7", name));
    EXPECT_NE(TTask::GetStandardErrorMessage(-47, 2, TRENode(), name, 0).IndexOf(name, 0), -1);
}

// -54 and -8067: the owner's name only for moves, type 3 and the Trash (type 5), of an item the
// user does not own in a sticky folder.
TEST_F(TaskMessages, PermissionRuleByOperationTypeAndStickyParent) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
    const std::filesystem::path sticky = dir.dir("shared");
    // chmod sets the mode exactly, with no influence from the umask; the leading 1 is the sticky
    // bit that the rule depends on.
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    const std::filesystem::path others = dir.file("shared/Theirs.txt");
    ASSERT_EQ(chown(others.c_str(), 1, 1), 0);
    dir.file("plain/Mine.txt");
    const TRENode theirs = nodetest::NodeAt(others);
    const TRENode mine = nodetest::NodeAt(dir / "plain/Mine.txt");
    // Read through the node because the account name for user id 1 varies between systems.
    const TString owner = theirs.GetOwnerName();
    // These assertions establish what the rows take for granted: an owner name to show, a sticky
    // parent, and a user who is not the owner even though the test runs as root.
    ASSERT_GT(owner.Length(), 0);
    ASSERT_TRUE(theirs.IsParentSticky());
    ASSERT_FALSE(theirs.UserIsOwner());
    struct Case {
        int status;
        uint32_t type;
        const TRENode& node;
        TString text;
    };
    // The last two rows each change one condition of the first: type 2 instead of 5 for the same
    // file, then the user's own file with type 5. Both fall back to PE16 with the item's name.
    const Case cases[] = {
        {-54, 5, theirs, KeyFilled("NE62", owner)},
        {-8067, 1, theirs, KeyFilled("NE62", owner)},
        {-54, 3, theirs, KeyFilled("NE62", owner)},
        {-54, 2, theirs, KeyFilled("PE16", TString("Theirs.txt"))},
        {-54, 5, mine, KeyFilled("PE16", TString("Mine.txt"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << " type " << c.type);
        EXPECT_EQ(TTask::GetStandardErrorMessage(c.status, c.type, c.node, TString(), 0), c.text);
    }
}

// The domain is attached to the folder, while the queries use a file inside it, so the name has to
// be found through the parent. A node outside the folder, or no node, gets the variant without a
// name: CS204 instead of CS208, CS203 instead of CS207.
TEST_F(TaskMessages, StorageProviderMessagesNameTheDomain) {
    dir.file("acct/Doc.txt");
    const TRENode root = nodetest::NodeAt(dir / "acct");
    const TRENode inside = nodetest::NodeAt(dir / "acct/Doc.txt");
    const TRENode outside = nodetest::NodeAt(dir.file("Other.txt"));
    // AdoptQORef takes over the reference that creation returned, so the domain is released when
    // the local goes; it is detached from the folder before that.
    const auto domain = AdoptQORef(
        (new SLProviderDomain)->initWithIdentifier_displayName(QOSTR("acct"), QOSTR("Tessel Drive")));
    ns::SetFPDomainForTesting(root.GetNodeRef(), domain.get());
    SetUseStorlinkFrameworkForTesting(1);
    const TString drive("Tessel Drive");
    EXPECT_EQ(TTask::GetSLErrorMessage(-8016, inside, TString()), KeyFilled("CS208", drive));
    EXPECT_EQ(TTask::GetSLErrorMessage(-8014, inside, TString()), KeyFilled("CS207", drive));
    EXPECT_EQ(TTask::GetSLErrorMessage(-8016, outside, TString()), KeyText("CS204"));
    EXPECT_EQ(TTask::GetSLErrorMessage(-8014, TRENode(), TString()), KeyText("CS203"));
    EXPECT_EQ(TTask::GetSLErrorMessage(-8013, TRENode(), TString()), KeyText("CS202"));
    EXPECT_EQ(TTask::GetSLErrorMessage(-8013, inside, TString("Doc.txt")),
              KeyFilled("CS201", TString("Doc.txt")));
    EXPECT_EQ(TTask::GetSLErrorMessage(-8012, inside, TString()), KeyText("CS206"));

    // The alert service's standard message takes the same text, with no sub text.
    TString mainText, subText("stale");
    // The old sub text must be gone afterwards, not merely unused.
    UAlerts::GetStandardErrorMessage(-8016, inside, mainText, subText);
    EXPECT_EQ(mainText, KeyFilled("CS208", drive));
    EXPECT_EQ(subText, TString());
    // This call takes no name argument, yet the text contains Doc.txt, so the name comes from the
    // node.
    UAlerts::GetStandardErrorMessage(-8013, inside, mainText, subText);
    EXPECT_EQ(mainText, KeyFilled("CS201", TString("Doc.txt")));

    // Undoes both test settings so they do not carry over to later tests. The checks above are
    // EXPECTs, which do not leave the function on failure, so this cleanup is still reached.
    ns::SetFPDomainForTesting(root.GetNodeRef(), nullptr);
    SetUseStorlinkFrameworkForTesting(-1);
}

// Three situations are laid out: Plan exists at the destination only without the "-tef" ending,
// Deck exists both with and without it, and Lone has no counterpart at all.
TEST_F(TaskMessages, TheConflictingItemOfADocumentPackageMayLackTheSuffix) {
    dir.dir("src/Plan.folian-tef");
    dir.dir("src/Deck.slidra-tef");
    dir.file("src/Notes.txt");
    dir.file("src/Lone.tabrix-tef");
    dir.dir("dst/Plan.folian");
    dir.dir("dst/Deck.slidra-tef");
    dir.dir("dst/Deck.slidra");
    dir.file("dst/Notes.txt");
    const TRENode destination = nodetest::NodeAt(dir / "dst");
    // Looks up the conflict for copying one item from src into dst. A result equal to TRENode()
    // means there is none, which is also the answer for a record without a source.
    const auto conflict = [&](const char* name) {
        return TTask::NameConflictNode(
            TOperationRecord(nodetest::NodeAt(dir / "src" / name), destination, nullptr, kNodeOperationCopy));
    };
    EXPECT_EQ(conflict("Plan.folian-tef"), nodetest::NodeAt(dir / "dst/Plan.folian"));
    EXPECT_EQ(conflict("Deck.slidra-tef"), nodetest::NodeAt(dir / "dst/Deck.slidra-tef"))
        << "the exact name comes first";
    EXPECT_EQ(conflict("Notes.txt"), nodetest::NodeAt(dir / "dst/Notes.txt"));
    EXPECT_EQ(conflict("Lone.tabrix-tef"), TRENode());
    EXPECT_EQ(TTask::NameConflictNode(TOperationRecord(TRENode(), destination, nullptr, kNodeOperationCopy)),
              TRENode());
}

// GetNameConflictMessage is called on a task object, so a concrete subclass is needed; its answers
// are fixed fillers.
class NameConflictTask : public TTask, public std::enable_shared_from_this<NameConflictTask> {
public:
    TString GetDestinationName() const override { return TString(); }
    uint32_t GetCurrentOperationStage() const override { return 3; }
    TString ItemsString() const override { return TString(); }
    std::shared_ptr<TTask> SharedFromThis() override { return shared_from_this(); }

protected:
    explicit NameConflictTask(TMakeSharedSteps& steps) : TTask(steps) {}
};

TEST_F(TaskMessages, NameConflictTextsByComparisonAndNewerBit) {
    dir.file("src/Report.txt");
    dir.file("dst/Report.txt");
    const TRENode source = nodetest::NodeAt(dir / "src/Report.txt");
    const TRENode destination = nodetest::NodeAt(dir / "dst");
    // The expected texts carry the name of the item already at the destination, read from its
    // node.
    const TString name = nodetest::NodeAt(dir / "dst/Report.txt").Name();
    const std::shared_ptr<NameConflictTask> task = MakeShared<NameConflictTask>();
    struct Case {
        bool compare;
        int comparison;
        uint32_t mask;
        const char* key;
    };
    // The mask 0x401 is the conflict bit 0x1 together with 0x400, the newer bit. With comparison
    // on, -1 gives PE61, or PE69 when newer, and 1 gives PE63, or PE72 when newer. A comparison of
    // 0 gives PE1, the same text as the row with comparison off and the mask 0x1; comparison off
    // with the newer bit gives PE68 even though its comparison is 1.
    const Case cases[] = {
        {false, -1, 0x1, "PE1"},   {true, 0, 0x1, "PE1"},  {false, 1, 0x401, "PE68"}, {true, -1, 0x1, "PE61"},
        {true, -1, 0x401, "PE69"}, {true, 1, 0x1, "PE63"}, {true, 1, 0x401, "PE72"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A fresh record for each row, so no conflict bits carry over from the row before.
        TOperationRecord record(source, destination, nullptr, kNodeOperationCopy);
        record.Record().fConflict = c.mask;
        EXPECT_EQ(task->GetNameConflictMessage(record, c.compare, 0, c.comparison), KeyFilled(c.key, name));
    }
    // Completion and one run-loop turn release the task's self reference. The local pointer is
    // then the last owner, and no live task remains in the static list.
    task->HandleCompletedNotification();
    rovantest::DrainMainRunLoop();
}

// A merge record as the node layer lays it out: 80 bytes, counts at 8, 12, 24, 28, 32 and 48, the
// source-is-newer flag at 72.
struct MergeCounts {
    // KindOf writes a to f to the offsets 8, 12, 24, 28, 32 and 48 in that order, and the flag to
    // 72.
    int32_t a, b, c, d, e, f;
    bool flag;
};

// Copies the fields into a zeroed byte array with memcpy, which needs no alignment and no matching
// struct. The first four bytes hold the record's size, 80, and bytes not written stay zero. The
// offsets must agree with the ones MergeConflictKind reads.
int KindOf(const MergeCounts& m) {
    unsigned char record[80] = {};
    const uint32_t size = 80;
    std::memcpy(record, &size, 4);
    std::memcpy(record + 8, &m.a, 4);
    std::memcpy(record + 12, &m.b, 4);
    std::memcpy(record + 24, &m.c, 4);
    std::memcpy(record + 28, &m.d, 4);
    std::memcpy(record + 32, &m.e, 4);
    std::memcpy(record + 48, &m.f, 4);
    record[72] = m.flag ? 1 : 0;
    return TTask::MergeConflictKind(record);
}

TEST(TaskMergeKinds, KindsByCounts) {
    struct Case {
        MergeCounts counts;
        int kind;
    };
    // Read the rows by which of a to d are nonzero: c alone gives 1, d alone 2, a alone 3, b alone
    // 4, a and b 6, c and d 7, a and d 8, b and c 9. With all four zero, e alone gives 5 and f
    // alone 10. The flag turns kind 1 into 11. Kind 0 covers the remaining rows: nothing counted,
    // a, b and c together, or a negative count, as in {1, -1, 0, 0, 0, 0}.
    const Case cases[] = {
        {{0, 0, 2, 0, 2, 0, false}, 1},  {{0, 0, 2, 0, 2, 0, true}, 11},  {{0, 0, 0, 3, 0, 3, false}, 2},
        {{0, 0, 1, 1, 2, 2, false}, 7},  {{0, 0, 0, 0, 2, 0, false}, 5},  {{0, 0, 0, 0, 0, 2, false}, 10},
        {{0, 0, 0, 0, 0, 0, false}, 0},  {{0, 2, 0, 0, 2, 2, false}, 4},  {{0, 2, 1, 0, 3, 2, false}, 9},
        {{1, 0, 0, 0, 1, 1, false}, 3},  {{1, 0, 0, 1, 1, 2, false}, 8},  {{1, 1, 0, 0, 2, 2, false}, 6},
        {{1, 1, 1, 0, 3, 2, false}, 0},  {{1, -1, 0, 0, 0, 0, false}, 0}, {{0, -1, 0, 0, 0, 0, false}, 0},
        {{-1, 0, 0, 0, 0, 0, false}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.counts.a << "," << c.counts.b << "," << c.counts.c << "," << c.counts.d << ","
                     << c.counts.e << "," << c.counts.f << " flag " << c.counts.flag);
        EXPECT_EQ(KindOf(c.counts), c.kind);
    }
}

// Every key the texts of tasks use has a text of its own in the main table.
TEST(TaskMessageStrings, EveryKeyHasOurOwnText) {
    // This list is kept by hand, so a key newly used by a task's text is checked only once it is
    // added here.
    const char* const keys[] = {
        "PE1",    "PE5",   "PE7",   "PE8",      "PE9",      "PE10",  "PE11",   "PE13",   "PE13.1", "PE14",
        "PE15",   "PE16",  "PE17",  "PE18",     "PE20",     "PE25",  "PE25.1", "PE25.2", "PE25.3", "PE26",
        "PE26.1", "PE27",  "PE28",  "PE29",     "PE32",     "PE33",  "PE34",   "PE35",   "PE36",   "PE37",
        "PE38",   "PE39",  "PE40",  "PE42",     "PE43",     "PE45",  "PE47",   "PE49",   "PE51",   "PE52",
        "PE53",   "PE56",  "PE57",  "PE60",     "PE60.1",   "PE61",  "PE62",   "PE63",   "PE64",   "PE68",
        "PE69",   "PE70",  "PE71",  "PE72",     "PE73",     "PE74",  "PE75",   "PE76",   "PE77",   "PE82",
        "PE83",   "PE87",  "PE88",  "PE90",     "PE91",     "PE92",  "PE93",   "PE95",   "PE96",   "PE97",
        "PE98",   "PE100", "PE101", "PE102",    "PE102.1",  "PE103", "PE104",  "PE105",  "PE116",  "PE117",
        "PE118",  "PE119", "NE62",  "NE63",     "NE77",     "CS201", "CS202",  "CS203",  "CS204",  "CS205",
        "CS206",  "CS207", "CS208", "PE106_V1", "PE106_V2", "N37", "ME6", "ME13",
    };
    std::set<std::string> seen;
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        // insert reports false in `second` for a key already seen, so a key listed twice fails.
        EXPECT_TRUE(seen.insert(key).second);
        // KeyText returns the key when the table has no entry, so equality here means that the
        // text is missing or merely repeats its key.
        EXPECT_NE(KeyText(key), TString(key));
    }
}

} // namespace
