/*
 * Exercises the typed preference accessors against the registry, which gives an id its key, kind
 * and default, and against the domain that holds the stored values. Tests write through the
 * setters or, with StoreRaw, straight into the domain, then compare the value read, the stored
 * object and the recorded notifications. Expected counts, such as nothing stored, rely on a test
 * starting with an empty domain. Changes that travel through the distributed centre arrive while
 * the main run loop turns, so those tests create their recorder first, then write, then spin the
 * loop.
 */
#include "Shared/RV_TUserDefaults.h"

#include "Platform/Defaults/KRShowAllExtensions.h"
#include "Platform/Defaults/QODistributedNotificationCenter.h"
#include "Platform/Defaults/QOPreferences.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOGeometryText.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOScreen.h"
#include "PreferenceStoreTestSupport.h"
#include "Shared/Casts.h"
#include "Shared/TValueConverter.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace rovantest::prefs;
using rovantest::SpinMainRunLoopUntil;
using RegistryID = UDefaults::RegistryID;

using TypedPreferenceStoreTest = PreferenceStoreFixture;

// The tests below use the defaults noted here as literals, for example 668 wherever a number is
// rejected for kSpringingDelay. A default changed in the registry has to be changed in those
// expectations too.
constexpr int kSpringing = 24;         // bool, default true
constexpr int kExtensionWarning = 25;  // bool, default true
constexpr int kShowAllFiles = 21;      // bool, default false
constexpr int kFoldersFirst = 171;     // bool, default false, announced across processes
constexpr int kFoldersFirstDesk = 172; // bool, default false, announced across processes
constexpr int kSpringingDelay = 187;   // int, default 668
constexpr int kViewStyle = 184;        // code, default 'icnv'
constexpr int kProgressLocation = 256; // point, default {-1, -1}
constexpr int kConnectToBounds = 271;  // rect, default {{-1, -1}, {-1, -1}}
constexpr int kGroupViewBy = 291;      // string, default "None"
constexpr int kColumns = 299;          // array, no default
constexpr int kVolumePositions = 311;  // dict, no default
constexpr int kTunableBool = 14;       // no key, bool, default true
constexpr int kTunableFloat = 215;     // no key, float, default 104.55f

// Answers the registry's own string object, not a copy. Comparisons with it are by pointer, which
// is how the notification tests tell the registry's key from an equal text made elsewhere.
KFStringRef Key(int id) {
    return UDefaults::StrKey(ID(id)).StringRef();
}

// Null becomes a visible text, so a missing string fails a comparison with a readable message
// instead of being dereferenced.
std::string Text(const QOString* s) {
    return s ? std::string(s->UTF8String()) : std::string("<null>");
}

// Stores an object under an id's key directly in the domain, as another writer would.
void StoreRaw(int id, const QOObject* object) {
    // A fatal assertion returns from this helper alone; the calling test goes on to its read.
    ASSERT_TRUE(PreferenceStoreFixture::Domain()->setObject_forKey(object, Key(id)));
}

// Looks below the typed accessors: no conversion and no registry default is applied, so null means
// that nothing is stored under the key. Tests use it to check the kind of the stored object.
QOObject* Stored(int id) {
    return PreferenceStoreFixture::Domain()->objectForKey(Key(id));
}

// Counts the keys of the whole domain, which lets a test show that an operation stored nothing
// under an unexpected key either.
size_t StoredCount() {
    return PreferenceStoreFixture::Domain()->dictionaryRepresentation()->count();
}

// ---------------------------------------------------------------------------------------------
// Every record of the registry

// Writes a value other than the default through the typed setter of the record's kind and answers
// a check that reads it back (and tests its stored form).
std::function<void()> WriteNonDefault(RegistryID id) {
    // This pool drains on return, while the check runs later and twice. The checks therefore
    // capture plain values, or a TRef for a collection, and fetch the stored object again when
    // they run.
    QOAutoreleasePool pool;
    const std::string where = "id " + std::to_string(int(id));
    switch (UDefaults::GetValueType(id)) {
    case UDefaults::kValueTypeBool: {
        bool v = !UDefaults::BoolValue(id);
        RV_TUserDefaults::setBool_forRegID(v, id);
        return [=] {
            EXPECT_NE(qo_cast<QOBoolean>(Stored(id)), nullptr) << where;
            EXPECT_EQ(RV_TUserDefaults::boolForRegID(id), v) << where;
        };
    }
    case UDefaults::kValueTypeCode: {
        // The candidates hold a space or a percent sign, characters that matter where a code is
        // written as text: the text Tsk%20 stands for 'Tsk '. The second candidate serves a record
        // whose default is already the first.
        uint32_t v = UDefaults::OSTypeValue(id) == 'x%y ' ? 'Tsk ' : 'x%y ';
        RV_TUserDefaults::setFourCharCode_forRegID(v, id);
        return [=] {
            QOString* stored = qo_cast<QOString>(Stored(id));
            ASSERT_NE(stored, nullptr) << where << ": a code is stored as text";
            EXPECT_EQ(TString(stored), BoxFourCharCode(v)) << where;
            EXPECT_EQ(RV_TUserDefaults::fourCharCodeForRegID(id), v) << where;
            EXPECT_EQ(TString(RV_TUserDefaults::stringForRegID(id)), BoxFourCharCode(v)) << where;
        };
    }
    case UDefaults::kValueTypeInt: {
        // Adding 2^40 pushes the value out of 32 bits, so a setter or getter that narrowed it
        // would be noticed. Adding the id keeps records with equal defaults apart. For id 187 the
        // value is 668 + 1099511627776 + 187 = 1099511628631.
        int64_t v = UDefaults::SInt64Value(id) + (int64_t(1) << 40) + id;
        RV_TUserDefaults::setSInt64_forRegID(v, id);
        return [=] {
            KFNumberRef stored = cf_cast<KFNumberRef>(Stored(id)); // a number, not a boolean
            ASSERT_NE(stored, nullptr) << where;
            EXPECT_EQ(stored->longLongValue(), v) << where;
            EXPECT_EQ(RV_TUserDefaults::sint64ForRegID(id), v) << where;
            EXPECT_EQ(RV_TUserDefaults::integerForRegID(id), v) << where;
        };
    }
    case UDefaults::kValueTypeFloat:
    case UDefaults::kValueTypeDouble: {
        // Both floating kinds are written and read as a double and compared exactly, so after the
        // reload the number in the file must still carry its full precision.
        double v = UDefaults::DoubleValue(id) + 0.5;
        RV_TUserDefaults::setDouble_forRegID(v, id);
        return [=] { EXPECT_EQ(RV_TUserDefaults::doubleForRegID(id), v) << where; };
    }
    case UDefaults::kValueTypePoint: {
        QOPoint d = UDefaults::PointValue(id);
        // The offsets are exact in binary, which permits an exact comparison after the trip
        // through text. A default of {-1, -1} becomes {2.5, -8.25}.
        QOPoint v{d.x + 3.5, d.y - 7.25};
        RV_TUserDefaults::setPoint_forRegID(v, id);
        return [=] {
            EXPECT_NE(qo_cast<QOString>(Stored(id)), nullptr) << where << ": a point is stored as text";
            EXPECT_EQ(RV_TUserDefaults::pointForRegID(id), v) << where;
        };
    }
    case UDefaults::kValueTypeRect: {
        QORect d = UDefaults::RectValue(id);
        // All four numbers move by different amounts, so a swapped pair would show. A default of
        // {{-1, -1}, {-1, -1}} becomes {{0.5, 1}, {29, 39.25}}.
        QORect v{{d.origin.x + 1.5, d.origin.y + 2}, {d.size.width + 30, d.size.height + 40.25}};
        RV_TUserDefaults::setRect_forRegID(v, id);
        return [=] {
            EXPECT_NE(qo_cast<QOString>(Stored(id)), nullptr) << where << ": a rectangle is stored as text";
            EXPECT_EQ(RV_TUserDefaults::rectForRegID(id), v) << where;
        };
    }
    case UDefaults::kValueTypeString: {
        // The two escaped bytes form one non-ASCII character in UTF-8, which takes the text
        // encoding through the setter, the file and the getter. The id makes the text different
        // for each record.
        std::string v = "Wert \xC3\xA9 " + std::to_string(int(id));
        RV_TUserDefaults::setString_forRegID(Str(v), id);
        return [=] {
            EXPECT_NE(qo_cast<QOString>(Stored(id)), nullptr) << where;
            EXPECT_EQ(Text(RV_TUserDefaults::stringForRegID(id)), v) << where;
        };
    }
    case UDefaults::kValueTypeArray: {
        // Mixes a string and a number, so the comparison also covers the kinds of the elements
        // after the reload.
        QOArray* v =
            QOArray::arrayWithObjects({Str("a" + std::to_string(int(id))), QONumber::numberWithInt(id)});
        RV_TUserDefaults::setArray_forRegID(v, id);
        // Holds the array beyond the pool above; the check compares against it after this function
        // has returned.
        TRef<KFArrayRef> expected(v);
        return [=] {
            KFArrayRef read = RV_TUserDefaults::arrayForRegID(id);
            ASSERT_NE(read, nullptr) << where;
            EXPECT_TRUE(read->isEqual(expected.get())) << where;
        };
    }
    case UDefaults::kValueTypeDict: {
        QODictionary* v = QODictionary::dictionaryWithObject_forKey(QONumber::numberWithInt(id), Str("k"));
        RV_TUserDefaults::setDictionary_forRegID(v, id);
        TRef<KFDictionaryRef> expected(v);
        return [=] {
            KFDictionaryRef read = RV_TUserDefaults::dictionaryForRegID(id);
            ASSERT_NE(read, nullptr) << where;
            EXPECT_TRUE(read->isEqual(expected.get())) << where;
        };
    }
    }
    // Reached when a record's kind has no case above. The empty check that follows keeps the
    // caller's loop going, so the remaining records are still tried.
    ADD_FAILURE() << where << ": unknown value type " << UDefaults::GetValueType(id);
    return [] {};
}

// First writes all the records and only then runs the checks, so a write that disturbed the value
// of another record is found. The same checks run again after the reload.
TEST_F(TypedPreferenceStoreTest, EveryKeyedRecordRoundTripsThroughTheFileWithItsType) {
    std::vector<std::function<void()>> checks;
    for (int i = 0; i < UDefaults::kRegistryCount; ++i)
        if (UDefaults::StrKey(ID(i)).Length() != 0) checks.push_back(WriteNonDefault(ID(i)));
    // The number of records that have a key. With the 126 keyless ones counted further down it
    // makes 355, the size of the registry, so adding or removing a record means changing one of
    // the two numbers.
    EXPECT_EQ(checks.size(), 229u);
    // Equal counts also show that no two records share a key: the second write would have replaced
    // the first and left fewer entries.
    EXPECT_EQ(StoredCount(), checks.size());
    for (auto& check : checks)
        check();

    // Everything reached the file, and reads back the same in a process that starts afresh.
    ASSERT_TRUE(RV_TUserDefaults::synchronize(QOClassMsg{}));
    // Without this the second round would be answered from memory. After it, a boolean still has
    // to come back as a boolean and a code as text, which the checks test on the stored objects.
    ReloadFromDisk();
    EXPECT_EQ(StoredCount(), checks.size());
    for (auto& check : checks)
        check();
}

// A file system that takes no more (as a full disk does): the write of the store's change fails.
void SynchronizeOnAFullFileSystemInChild() {
    // The default action of this signal ends the process. Ignored, it leaves the oversized write
    // to fail with an error that synchronize can report.
    std::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limit are both 64 bytes, well below the 4096 characters stored next, so the
    // file cannot be written whole.
    const rlimit limit{64, 64};
    // A status of its own keeps a limit that could not be set apart from a wrong answer of
    // synchronize, which gives 1.
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(77);
    RV_TUserDefaults::setString_forRegID(Str(std::string(4096, 'x')), ID(kGroupViewBy));
    // Turns the answer round: 0, the status the parent expects, means that synchronize reported
    // the failure. `_exit` ends the child without running exit handlers or static destructors.
    _exit(RV_TUserDefaults::synchronize(QOClassMsg{}) ? 1 : 0);
}

// synchronize answers whether the store's changes reached the file: not when the folder or the
// file cannot be written, nor when the file system takes no more; the changes stay and are
// written once it can be.
TEST_F(TypedPreferenceStoreTest, SynchronizeAnswersWhetherTheChangesWereWritten) {
    const std::string folder = configHome() + "/rovan";
    const std::string file = folder + "/com.meridane.rovan.plist";
    // Creates the folder and the file that the cases below move or replace, and leaves true
    // stored, so that writing false is a real change.
    RV_TUserDefaults::setBool_forRegID(true, ID(kFoldersFirst));
    ASSERT_TRUE(RV_TUserDefaults::synchronize(QOClassMsg{}));

    // The file size limit applies to the whole process, so it is set in a child and the remaining
    // cases run without it.
    EXPECT_EQ(rovantest::RunInChild(SynchronizeOnAFullFileSystemInChild), 0) << "a full file system";

    const struct {
        const char* what;
        std::function<void()> block, unblock;
    } cases[] = {
        {"the preference folder is a file",
         [&] {
             // The folder keeps its contents under another name while a plain file takes its
             // place, so no file can be created beneath that path.
             std::filesystem::rename(folder, folder + ".aside");
             std::ofstream(folder) << "x";
         },
         [&] {
             std::filesystem::remove(folder);
             std::filesystem::rename(folder + ".aside", folder);
         }},
        {"the domain's file is a folder",
         [&] {
             // A folder now has the file's name. It stays empty, so the plain remove in the
             // unblock step can delete it.
             std::filesystem::remove(file);
             std::filesystem::create_directory(file);
         },
         [&] { std::filesystem::remove(file); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.block();
        // Has to differ from the stored true: writing an equal value leaves nothing pending, and
        // synchronize would then have no write to fail at.
        RV_TUserDefaults::setBool_forRegID(false, ID(kFoldersFirst));
        EXPECT_FALSE(RV_TUserDefaults::synchronize(QOClassMsg{}));
        EXPECT_FALSE(RV_TUserDefaults::boolForRegID(ID(kFoldersFirst))); // kept in memory
        c.unblock();
        // No setter runs between the failed call and this one, so what is written now is the
        // change that the failure left pending.
        EXPECT_TRUE(RV_TUserDefaults::synchronize(QOClassMsg{}));
        ReloadFromDisk();
        EXPECT_FALSE(RV_TUserDefaults::boolForRegID(ID(kFoldersFirst))); // and then written
        // Puts true back, in memory and in the file, so that the next case starts with a value
        // that false changes.
        RV_TUserDefaults::setBool_forRegID(true, ID(kFoldersFirst));
        ASSERT_TRUE(RV_TUserDefaults::synchronize(QOClassMsg{}));
    }
}

// Reads all keyed records from an empty domain and compares them with the registry through the
// getter of their kind. The final count shows that reading stored nothing.
TEST_F(TypedPreferenceStoreTest, NothingStoredReadsTheRegistryDefault) {
    for (int i = 0; i < UDefaults::kRegistryCount; ++i) {
        RegistryID id = ID(i);
        if (UDefaults::StrKey(id).Length() == 0) continue;
        QOAutoreleasePool pool;
        SCOPED_TRACE("id " + std::to_string(i));
        // For a keyed record the object accessor answers null when nothing is stored; the default
        // comes from the typed getters. A keyless record is different: there the same accessor
        // answers the default object, as the next test checks.
        EXPECT_EQ(RV_TUserDefaults::objectForRegID(QOClassMsg{}, id), nullptr);
        EXPECT_FALSE(RV_TUserDefaults::regIDExists(QOClassMsg{}, id));
        switch (UDefaults::GetValueType(id)) {
        case UDefaults::kValueTypeBool:
            EXPECT_EQ(RV_TUserDefaults::boolForRegID(id), UDefaults::BoolValue(id));
            break;
        case UDefaults::kValueTypeCode:
            // A code has two readings, as a number and as text, and both must fall back to the
            // same default.
            EXPECT_EQ(RV_TUserDefaults::fourCharCodeForRegID(id), UDefaults::OSTypeValue(id));
            EXPECT_EQ(TString(RV_TUserDefaults::stringForRegID(id)), TString(UDefaults::StringValue(id)));
            break;
        case UDefaults::kValueTypeInt:
            EXPECT_EQ(RV_TUserDefaults::sint64ForRegID(id), UDefaults::SInt64Value(id));
            break;
        case UDefaults::kValueTypePoint:
            EXPECT_EQ(RV_TUserDefaults::pointForRegID(id), UDefaults::PointValue(id));
            break;
        case UDefaults::kValueTypeRect:
            EXPECT_EQ(RV_TUserDefaults::rectForRegID(id), UDefaults::RectValue(id));
            break;
        case UDefaults::kValueTypeString:
            EXPECT_EQ(TString(RV_TUserDefaults::stringForRegID(id)), TString(UDefaults::StringValue(id)));
            break;
        case UDefaults::kValueTypeArray:
            // Compares pointers: the getter hands out the registry's own collection, or null for a
            // record such as kColumns that has no default.
            EXPECT_EQ(RV_TUserDefaults::arrayForRegID(id), UDefaults::ArrayValue(id));
            break;
        case UDefaults::kValueTypeDict:
            EXPECT_EQ(RV_TUserDefaults::dictionaryForRegID(id), UDefaults::DictionaryValue(id));
            break;
        // Takes the float and double kinds, and would also send an unknown kind through the double
        // getter.
        default:
            EXPECT_EQ(RV_TUserDefaults::doubleForRegID(id), UDefaults::DoubleValue(id));
        }
    }
    EXPECT_EQ(StoredCount(), 0u) << "reading never writes a default";
}

TEST_F(TypedPreferenceStoreTest, KeylessTunablesIgnoreEveryWriteAndReadTheirDefault) {
    // Given no object, so it records the notification for any key. The zero count at the end
    // therefore covers all the tunables at once.
    NotificationRecorder changes(kRovanPreferencesChangedNotification);
    int tunables = 0;
    for (int i = 0; i < UDefaults::kRegistryCount; ++i) {
        RegistryID id = ID(i);
        if (UDefaults::StrKey(id).Length() != 0) continue;
        ++tunables;
        QOAutoreleasePool pool;
        // Setters of several kinds run on each tunable, whatever its own kind. The first three
        // take values derived from the default but different from it, so a write that got through
        // would change the reads below.
        RV_TUserDefaults::setBool_forRegID(!UDefaults::BoolValue(id), id);
        RV_TUserDefaults::setSInt64_forRegID(UDefaults::SInt64Value(id) + 5, id);
        RV_TUserDefaults::setDouble_forRegID(UDefaults::DoubleValue(id) + 5, id);
        RV_TUserDefaults::setFourCharCode_forRegID('abcd', id);
        RV_TUserDefaults::setPoint_forRegID({7, 8}, id);
        RV_TUserDefaults::setRect_forRegID({{1, 2}, {3, 4}}, id);
        RV_TUserDefaults::setString_forRegID(QOSTR("x"), id);
        RV_TUserDefaults::setObject_forRegID(QOClassMsg{}, nullptr, id);
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, id);

        SCOPED_TRACE("id " + std::to_string(i));
        // The registry's own default object, every time.
        EXPECT_EQ(RV_TUserDefaults::objectForRegID(QOClassMsg{}, id), UDefaults::Value(id));
        EXPECT_FALSE(RV_TUserDefaults::regIDExists(QOClassMsg{}, id));
        switch (UDefaults::GetValueType(id)) {
        case UDefaults::kValueTypeBool:
            EXPECT_EQ(RV_TUserDefaults::boolForRegID(id), UDefaults::BoolValue(id));
            break;
        case UDefaults::kValueTypeInt:
        // A code is compared through the integer getter here, sharing the case with the integer
        // kind.
        case UDefaults::kValueTypeCode:
            EXPECT_EQ(RV_TUserDefaults::sint64ForRegID(id), UDefaults::SInt64Value(id));
            break;
        case UDefaults::kValueTypeFloat:
            // The float getter narrows, so the default is narrowed the same way before comparing.
            // The case then falls through, because the double getter has to agree as well.
            EXPECT_EQ(RV_TUserDefaults::floatForRegID(id), float(UDefaults::DoubleValue(id)));
            [[fallthrough]];
        case UDefaults::kValueTypeDouble:
            EXPECT_EQ(RV_TUserDefaults::doubleForRegID(id), UDefaults::DoubleValue(id));
            break;
        default:
            EXPECT_EQ(TString(RV_TUserDefaults::stringForRegID(id)), TString(UDefaults::StringValue(id)));
        }
    }
    // Guards the loop itself: without the count, a registry in which no record had an empty key
    // would pass with nothing tested.
    EXPECT_EQ(tunables, 126);
    EXPECT_EQ(StoredCount(), 0u);
    EXPECT_EQ(changes.count(), 0u);
    EXPECT_TRUE(RV_TUserDefaults::boolForRegID(ID(kTunableBool)));
    // 104.55 has no exact binary form, so the comparison allows the few units in the last place
    // that EXPECT_FLOAT_EQ accepts.
    EXPECT_FLOAT_EQ(RV_TUserDefaults::floatForRegID(ID(kTunableFloat)), 104.55f);
}

// ---------------------------------------------------------------------------------------------
// Stored values of another kind: the conversions decide, and a rejected kind reads the default.

// An array and a dictionary of no preference's kind (autoreleased).
QOObject* AnArray() {
    return QOArray::arrayWithObject(QOSTR("YES"));
}
QOObject* ADict() {
    return QODictionary::dictionaryWithObject_forKey(QOSTR("v"), QOSTR("k"));
}

// The default of this record is true. A row that expects false therefore proves a conversion, as
// for "maybe" or the number 0, while a row that expects true may be a conversion or the fallback
// to the default.
TEST_F(TypedPreferenceStoreTest, StoredValueOfAnotherKindReadAsABoolean) {
    QOAutoreleasePool pool;
    struct BoolCase {
        QOObject* stored;
        bool expected;
    } boolCases[] = {
        {QOSTR("NO"), false},
        {QOSTR("Oui"), true},
        {QOSTR(""), true},
        {QOSTR("0"), false},
        {QOSTR("YES"), true},
        {QOSTR("maybe"), false},
        {QONumber::numberWithInt(0), false},
        {QONumber::numberWithDouble(-0.5), true},
        {AnArray(), true},
        {ADict(), true},
    };
    for (const BoolCase& c : boolCases) {
        // The rows reuse one key, so the read also has to notice that the domain was changed
        // without going through the typed setter.
        StoreRaw(kSpringing, c.stored);
        EXPECT_EQ(RV_TUserDefaults::boolForRegID(ID(kSpringing)), c.expected)
            << Text(c.stored->description());
    }
}

// A text counts as a number only when the whole of it is one: "700" gives 700, while a unit,
// trailing letters or a leading blank give the default 668. A fraction is cut, 2.7 to 2, a boolean
// true counts as 1, and an array is rejected.
TEST_F(TypedPreferenceStoreTest, StoredValueOfAnotherKindReadAsANumber) {
    QOAutoreleasePool pool;
    struct IntCase {
        QOObject* stored;
        int64_t expected;
    } intCases[] = {
        {QOSTR("700"), 700},
        {QOSTR("700 ms"), 668},
        {QOSTR(" 700"), 668},
        {QOSTR("12abc"), 668},
        {QONumber::numberWithDouble(2.7), 2},
        {QOBoolean::True(), 1},
        {AnArray(), 668},
    };
    for (const IntCase& c : intCases) {
        StoreRaw(kSpringingDelay, c.stored);
        EXPECT_EQ(RV_TUserDefaults::sint64ForRegID(ID(kSpringingDelay)), c.expected)
            << Text(c.stored->description());
    }

    // An integer preference read as a double: a number or a number's text.
    StoreRaw(kSpringingDelay, QOSTR("2.5"));
    // The getter decides the result, not the integer kind of the record: the fraction of 2.5
    // survives.
    EXPECT_EQ(RV_TUserDefaults::doubleForRegID(ID(kSpringingDelay)), 2.5);
    StoreRaw(kSpringingDelay, QONumber::numberWithInt(3));
    EXPECT_EQ(RV_TUserDefaults::doubleForRegID(ID(kSpringingDelay)), 3.0);
    EXPECT_EQ(RV_TUserDefaults::gxFloatForRegID(ID(kSpringingDelay)), 3.0);
}

TEST_F(TypedPreferenceStoreTest, StoredValueOfAnotherKindReadAsAFourCharacterCode) {
    QOAutoreleasePool pool;
    // Carries two expectations, because the code and the text are made from the stored object in
    // different ways. The text "icn" is one character short of a code, so the code is the default
    // 'icnv' while the text stays as it was stored.
    struct CodeCase {
        QOObject* stored;
        uint32_t code;
        const char* text;
    } codeCases[] = {
        {QOSTR("clmv"), 'clmv', "clmv"},
        {QONumber::numberWithLongLong(1768124022), 'icnv', "icnv"},
        {QONumber::numberWithLongLong('Nlsv'), 'Nlsv', "Nlsv"},
        // Outside the signed 32-bit range: the default code, while the text is made from the bits.
        {QONumber::numberWithLongLong(4294967295), 'icnv', "%FF%FF%FF%FF"},
        {QOSTR("icn"), 'icnv', "icn"},
        {QOSTR("Tsk%20"), 'Tsk ', "Tsk%20"},
    };
    // 1768124022 is 0x69636E76, the bytes of 'icnv'. As that is also the default, the row with
    // 'Nlsv' is the one that shows a number being taken as a code. 4294967295 is 0xFFFFFFFF, four
    // bytes that have no printable form and appear as %FF in the text.
    for (const CodeCase& c : codeCases) {
        StoreRaw(kViewStyle, c.stored);
        EXPECT_EQ(RV_TUserDefaults::fourCharCodeForRegID(ID(kViewStyle)), c.code)
            << Text(c.stored->description());
        EXPECT_EQ(Text(RV_TUserDefaults::stringForRegID(ID(kViewStyle))), c.text)
            << Text(c.stored->description());
    }
}

// Text is accepted as a point when a comma and a blank separate the numbers: "3, 4" is read, "3,4"
// gives the default {-1, -1}. The text made by QOStringFromPoint is accepted too.
TEST_F(TypedPreferenceStoreTest, StoredValueOfAnotherKindReadAsGeometry) {
    QOAutoreleasePool pool;
    struct PointCase {
        QOObject* stored;
        QOPoint expected;
    } pointCases[] = {
        {QOSTR("3, 4"), {3, 4}},  {QOStringFromPoint({5.5, -6}), {5.5, -6}},
        {QOSTR("3,4"), {-1, -1}}, {QOSTR(""), {-1, -1}},
        {ADict(), {-1, -1}}, // a dictionary without "v" and "h"
    };
    for (const PointCase& c : pointCases) {
        StoreRaw(kProgressLocation, c.stored);
        EXPECT_EQ(RV_TUserDefaults::pointForRegID(ID(kProgressLocation)), c.expected)
            << Text(c.stored->description());
    }

    StoreRaw(kConnectToBounds, QOSTR("10, 20, 110, 220"));
    // Four bare numbers are two corners, not an origin and a size: the width is 110 - 10 = 100 and
    // the height 220 - 20 = 200.
    EXPECT_EQ(RV_TUserDefaults::rectForRegID(ID(kConnectToBounds)), (QORect{{10, 20}, {100, 200}}));
    StoreRaw(kConnectToBounds, QOStringFromRect({{1, 2}, {3, 4}}));
    EXPECT_EQ(RV_TUserDefaults::rectForRegID(ID(kConnectToBounds)), (QORect{{1, 2}, {3, 4}}));
    StoreRaw(kConnectToBounds, AnArray());
    // An array is no rectangle, so the default is read; the next check makes sure that the
    // fallback did not overwrite what was stored.
    EXPECT_EQ(RV_TUserDefaults::rectForRegID(ID(kConnectToBounds)), (QORect{{-1, -1}, {-1, -1}}));
    // The stored value of a rejected kind stays where it is.
    EXPECT_NE(qo_cast<QOArray>(Stored(kConnectToBounds)), nullptr);
    StoreRaw(kConnectToBounds, QOSTR("{7, 8}"));
    // The size getter is tried on a rectangle record, with a text of two numbers instead of four.
    EXPECT_EQ(RV_TUserDefaults::sizeForRegID(ID(kConnectToBounds)), (QOSize{7, 8}));
}

// A number is read as its shortest text, so 0.3 gives "0.3" without rounding digits. A dictionary
// is rejected and gives the default "None", while an empty string is a value of its own and does
// not bring the default back.
TEST_F(TypedPreferenceStoreTest, StoredValueOfAnotherKindReadAsAString) {
    QOAutoreleasePool pool;
    struct StringCase {
        QOObject* stored;
        const char* expected;
    } stringCases[] = {
        {QONumber::numberWithInt(668), "668"},
        {QONumber::numberWithDouble(0.3), "0.3"},
        {ADict(), "None"},
        {QOSTR(""), ""},
    };
    for (const StringCase& c : stringCases) {
        StoreRaw(kGroupViewBy, c.stored);
        EXPECT_EQ(Text(RV_TUserDefaults::stringForRegID(ID(kGroupViewBy))), c.expected)
            << Text(c.stored->description());
    }
    // A boolean reads as its localized word.
    StoreRaw(kGroupViewBy, QOBoolean::True());
    // The word depends on the language in use, so the expected text comes from the same conversion
    // instead of a literal. The length check keeps two empty strings from passing as equal.
    TString trueWord = TryConvertingTo<TString>(QOBoolean::True());
    EXPECT_NE(trueWord.Length(), 0);
    EXPECT_EQ(TString(RV_TUserDefaults::stringForRegID(ID(kGroupViewBy))), trueWord);

    // An array reads as its string elements joined; elements of other kinds are skipped.
    StoreRaw(kGroupViewBy, QOArray::arrayWithObjects({QOSTR("Name"), QONumber::numberWithInt(2), ADict()}));
    // The number 2 and the dictionary contribute nothing, and with one string left no separator
    // appears.
    EXPECT_EQ(Text(RV_TUserDefaults::stringForRegID(ID(kGroupViewBy))), "Name");
}

TEST_F(TypedPreferenceStoreTest, StoredCollectionReplacesTheDefaultOnlyWhenOfItsKind) {
    QOAutoreleasePool pool;
    QOObject* aDict = ADict();
    QOArray* mixed = QOArray::arrayWithObjects({QOSTR("Name"), QONumber::numberWithInt(2), aDict});
    StoreRaw(kColumns, aDict);
    // The default of this record is null, so null here means that the stored dictionary was
    // rejected.
    EXPECT_EQ(RV_TUserDefaults::arrayForRegID(ID(kColumns)), nullptr);
    // The elements are left as stored.
    StoreRaw(kColumns, mixed);
    KFArrayRef columns = RV_TUserDefaults::arrayForRegID(ID(kColumns));
    ASSERT_NE(columns, nullptr);
    // Unlike the reading as a string, the array getter drops no element: the number and the
    // dictionary are still there.
    EXPECT_TRUE(columns->isEqual(mixed));
    StoreRaw(kVolumePositions, AnArray());
    EXPECT_EQ(RV_TUserDefaults::dictionaryForRegID(ID(kVolumePositions)), nullptr);
    StoreRaw(kVolumePositions, aDict);
    EXPECT_TRUE(RV_TUserDefaults::dictionaryForRegID(ID(kVolumePositions))->isEqual(aDict));
}

// ---------------------------------------------------------------------------------------------
// Typed reads answer from a table decoded once per change of the domain: every kind of change
// reaches the next read, on this thread and on another one that read before.

// Replaces a file in one step, as another program writing preferences would.
void ReplaceFile(const std::string& path, const std::string& text) {
    // The new text goes to a second file in the same folder, and the rename then puts it in place
    // in one step. A reader sees the old file or the new one, never a half-written one.
    std::string temp = path + ".new";
    {
        // The enclosing block closes the stream before the rename, so buffered text has reached
        // the file by the time it takes the real name.
        std::ofstream out(temp, std::ios::binary);
        out << text;
    }
    ASSERT_EQ(std::rename(temp.c_str(), path.c_str()), 0);
}

// Runs five kinds of change one after another against a single record. After each, the integer
// getter is asked here and on a second thread, and the double getter is asked here.
TEST_F(TypedPreferenceStoreTest, TypedReadsFollowEveryChangeOfTheDomain) {
    auto readOnAnotherThread = [] {
        int64_t read = 0;
        // The join comes before the return, so the result is complete and no longer shared when it
        // is handed back.
        std::thread([&] { read = RV_TUserDefaults::sint64ForRegID(ID(kSpringingDelay)); }).join();
        return read;
    };
    const std::string file = configHome() + "/rovan/com.meridane.rovan.plist";
    const std::string managed = std::filesystem::path(configHome()).parent_path() / "managed";
    // The order matters, since each change starts from what the previous one left. The expected
    // values 1, 2, 668, 3 and 4 all differ from their predecessor, so a read answered from an
    // outdated table fails.
    struct Change {
        const char* what;
        std::function<void()> change;
        int64_t expected;
    } changes[] = {
        {"typed write", [] { RV_TUserDefaults::setSInt64_forRegID(1, ID(kSpringingDelay)); }, 1},
        {"write of the domain", [] { StoreRaw(kSpringingDelay, QOSTR("2")); }, 2},
        {"removal", [] { RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, ID(kSpringingDelay)); }, 668},
        {"another process's file, reloaded",
         [&] {
             // Writes out what is pending before the file is replaced, so the reload does not meet
             // unsaved changes of this process.
             ASSERT_TRUE(RV_TUserDefaults::synchronize(QOClassMsg{}));
             ReplaceFile(file, "<plist version=\"1.0\"><dict><key>SpringingDelayMilliseconds</key>"
                               "<integer>3</integer></dict></plist>");
             Domain()->reloadNow();
         },
         3},
        {"the managed layer",
         [&] {
             // The preference file still says 3 at this point. Reading 4 shows that the managed
             // file, which lies in a folder beside the config home, takes precedence over it, so
             // this case has to come last.
             ReplaceFile(managed + "/com.meridane.rovan.plist",
                         "<plist version=\"1.0\"><dict><key>SpringingDelayMilliseconds</key>"
                         "<integer>4</integer></dict></plist>");
             Domain()->reloadNow();
         },
         4},
    };
    // Warm: both threads hold a table of what is stored now.
    RV_TUserDefaults::setSInt64_forRegID(100, ID(kSpringingDelay));
    // Makes sure the table was decoded before the first change; 100 is expected by none of the
    // changes, so a leftover of it would be recognised.
    ASSERT_EQ(RV_TUserDefaults::sint64ForRegID(ID(kSpringingDelay)), 100);
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        QOAutoreleasePool pool;
        c.change();
        EXPECT_EQ(RV_TUserDefaults::sint64ForRegID(ID(kSpringingDelay)), c.expected);
        EXPECT_EQ(readOnAnotherThread(), c.expected);
        EXPECT_EQ(RV_TUserDefaults::doubleForRegID(ID(kSpringingDelay)), double(c.expected));
    }
}

// Such settings hold a dictionary of numbers instead of text, and their vertical values are turned
// round against the height of the primary screen when they are read.
TEST_F(TypedPreferenceStoreTest, PointsAndRectanglesOfOlderSettingsFollowThePrimaryScreen) {
    QOAutoreleasePool pool;
    // Installs a list with one screen, which makes that screen the primary one. Of its frame only
    // the height enters the expected values.
    auto setPrimaryScreenHeight = [](double height) {
        QOMutableArray* list = QOMutableArray::mutableArray();
        QORect frame = QOMakeRect(0, 0, 1440, height);
        QOScreen* screen =
            (new QOScreen)->initWithFrame_visibleFrame_backingScaleFactor_displayID(frame, frame, 1, 0);
        list->addObject(screen);
        screen->release();
        QOScreen::setScreens(list);
    };
    StoreRaw(kProgressLocation,
             QODictionary::dictionaryWithPairs(
                 {{QOSTR("v"), QONumber::numberWithInt(10)}, {QOSTR("h"), QONumber::numberWithInt(20)}}));
    StoreRaw(kConnectToBounds,
             QODictionary::dictionaryWithPairs({{QOSTR("top"), QONumber::numberWithInt(100)},
                                                {QOSTR("left"), QONumber::numberWithInt(10)},
                                                {QOSTR("bottom"), QONumber::numberWithInt(300)},
                                                {QOSTR("right"), QONumber::numberWithInt(60)}}));
    setPrimaryScreenHeight(900);
    // x is the stored "v", 10, and y is the screen height less the stored "h": 900 - 20 = 880.
    EXPECT_EQ(RV_TUserDefaults::pointForRegID(ID(kProgressLocation)), (QOPoint{10, 880}));
    // x is left, 10, and y is the height less bottom: 900 - 300 = 600. The width is right less
    // left, 60 - 10 = 50, and the height is bottom less top, 300 - 100 = 200.
    EXPECT_EQ(RV_TUserDefaults::rectForRegID(ID(kConnectToBounds)), (QORect{{10, 600}, {50, 200}}));
    // The domain is not touched here, so the next reads show that the screen height is applied at
    // the read and not kept with a decoded value. Both y values grow by 100 while the size stays
    // the same.
    setPrimaryScreenHeight(1000);
    EXPECT_EQ(RV_TUserDefaults::pointForRegID(ID(kProgressLocation)), (QOPoint{10, 980}));
    EXPECT_EQ(RV_TUserDefaults::rectForRegID(ID(kConnectToBounds)), (QORect{{10, 700}, {50, 200}}));
    // Takes the made-up screen away again, so that it does not outlive this test.
    QOScreen::setScreens(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Writing only a change, and announcing it

TEST_F(TypedPreferenceStoreTest, WriteThatChangesNothingIsNotWrittenAndPostsNothing) {
    NotificationRecorder changes(kRovanPreferencesChangedNotification);

    // Nothing stored never equals a value, even the default one.
    RV_TUserDefaults::setBool_forRegID(true, ID(kSpringing));
    // True is also the default of this record. It still counts as a change, because the comparison
    // is made with the stored object and there was none.
    EXPECT_EQ(changes.count(), 1u);
    RV_TUserDefaults::setSInt64_forRegID(700, ID(kSpringingDelay));
    RV_TUserDefaults::setString_forRegID(Str("Kind"), ID(kGroupViewBy));
    RV_TUserDefaults::setFourCharCode_forRegID('clmv', ID(kViewStyle));
    EXPECT_EQ(changes.count(), 4u);
    ASSERT_TRUE(RV_TUserDefaults::synchronize(QOClassMsg{}));
    // Nothing is pending from here on, so a change found pending after the repeated writes could
    // come from them alone.
    ASSERT_FALSE(Domain()->hasPendingChanges());

    QOAutoreleasePool pool;
    RV_TUserDefaults::setBool_forRegID(true, ID(kSpringing));
    RV_TUserDefaults::setSInt64_forRegID(700, ID(kSpringingDelay));
    // Equality goes by value, not by how the number is held: 700.0 is the integer 700 that is
    // already stored.
    RV_TUserDefaults::setDouble_forRegID(700.0, ID(kSpringingDelay));    // an equal number
    RV_TUserDefaults::setString_forRegID(Str("Kind"), ID(kGroupViewBy)); // an equal, distinct string
    RV_TUserDefaults::setFourCharCode_forRegID('clmv', ID(kViewStyle));
    EXPECT_EQ(changes.count(), 4u);
    EXPECT_FALSE(Domain()->hasPendingChanges()) << "an unchanged value is not written";

    RV_TUserDefaults::userDefaults()->setObject_forKey(Str("700"), Str("SpringingDelayMilliseconds"));
    // The read would give 700 either way, yet the kind of the stored object changes from number to
    // text, and that counts as a change. The repetition two lines on meets an equal text and posts
    // nothing.
    EXPECT_EQ(changes.count(), 5u) << "the text 700 differs from the number 700";
    EXPECT_TRUE(Domain()->hasPendingChanges());
    RV_TUserDefaults::userDefaults()->setObject_forKey(Str("700"), Str("SpringingDelayMilliseconds"));
    EXPECT_EQ(changes.count(), 5u);

    // A boolean never equals a number.
    RV_TUserDefaults::setSInt64_forRegID(1, ID(kExtensionWarning));
    RV_TUserDefaults::setBool_forRegID(true, ID(kExtensionWarning));
    // Both writes count, 5 + 2 = 7: the number 1 was stored where there was nothing, and true then
    // replaced that number although both read as true.
    EXPECT_EQ(changes.count(), 7u);
    EXPECT_EQ(qo_cast<QOBoolean>(Stored(kExtensionWarning)), QOBoolean::True());
}

// Takes one record through the four ways of deleting a stored value, by id and by key, with a null
// write and with a removal. All of them have to behave alike.
TEST_F(TypedPreferenceStoreTest, NullWritesAndRemovalsDeleteAndAnnounceOnlyWhatWasStored) {
    RegistryID id = ID(kSpringing);
    // Limited to the registry's own key object, so the counts below leave out announcements made
    // with any other object.
    NotificationRecorder changes(kRovanPreferencesChangedNotification, Key(kSpringing));

    EXPECT_FALSE(RV_TUserDefaults::regIDExists(QOClassMsg{}, UDefaults::kNoPreference));
    EXPECT_FALSE(RV_TUserDefaults::regIDExists(QOClassMsg{}, id));

    // Nothing stored: nothing to do.
    RV_TUserDefaults::setObject_forRegID(QOClassMsg{}, nullptr, id);
    RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, id);
    EXPECT_EQ(changes.count(), 0u);

    struct Removal {
        const char* how;
        std::function<void()> remove;
    } removals[] = {
        {"null written by id", [&] { RV_TUserDefaults::setObject_forRegID(QOClassMsg{}, nullptr, id); }},
        {"removed by id", [&] { RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, id); }},
        {"null written by key",
         [&] { RV_TUserDefaults::userDefaults()->setObject_forKey(nullptr, Str("SpringingEnabled")); }},
        {"removed by key",
         [&] { RV_TUserDefaults::userDefaults()->removeObjectForKey(Str("SpringingEnabled")); }},
    };
    for (const Removal& r : removals) {
        SCOPED_TRACE(r.how);
        // Starts the count at zero for this way of removing, which makes 2 the right total: one
        // for the write of false and one for the removal.
        changes.clear();
        // False is not the default, so the read after the removal can show the return to true.
        RV_TUserDefaults::setBool_forRegID(false, id);
        EXPECT_TRUE(RV_TUserDefaults::regIDExists(QOClassMsg{}, id));
        EXPECT_FALSE(RV_TUserDefaults::boolForRegID(id));
        r.remove();
        EXPECT_FALSE(RV_TUserDefaults::regIDExists(QOClassMsg{}, id));
        EXPECT_TRUE(RV_TUserDefaults::boolForRegID(id)) << "the default applies again";
        // Announced once, with the registry's own key, before the call returned.
        ASSERT_EQ(changes.count(), 2u);
        EXPECT_EQ(changes.objects()[1], Key(kSpringing));
        // The second removal finds nothing stored and must stay silent, so the count remains 2.
        r.remove();
        EXPECT_EQ(changes.count(), 2u);
    }
}

TEST_F(TypedPreferenceStoreTest, ByKeyOperationsRouteRegistryKeysThroughTheRegistry) {
    NotificationRecorder changes(kRovanPreferencesChangedNotification);
    RV_TUserDefaults* store = RV_TUserDefaults::userDefaults();
    EXPECT_EQ(RV_TUserDefaults::standardUserDefaults(), store);

    // A registry key given as an equal copy: announced with the registry's own string.
    QOString* copy = Str("SpringingEnabled");
    // A precondition of this test: if both were the same object, the pointer comparisons below
    // could not show that the key was exchanged for the registry's own.
    ASSERT_NE(copy, Key(kSpringing));
    store->setObject_forKey(QOBoolean::False(), copy);
    ASSERT_EQ(changes.count(), 1u);
    EXPECT_EQ(changes.objects()[0], Key(kSpringing));
    EXPECT_EQ(store->objectForKey(copy), QOBoolean::False());
    // Takes a text instead of an id, and must look it up too: the listener again receives the
    // registry's string, not the one passed in.
    RV_TUserDefaults::sendKeyChangedNotification(TString(Str("SpringingEnabled")));
    ASSERT_EQ(changes.count(), 2u);
    EXPECT_EQ(changes.objects()[1], Key(kSpringing));

    // Any other key goes to the domain as it is, and is announced with that key.
    QOString* other = Str("SomethingElse");
    store->setObject_forKey(QOSTR("x"), other);
    ASSERT_EQ(changes.count(), 3u);
    // Compares pointers: a key unknown to the registry is passed on as the very object the caller
    // gave.
    EXPECT_EQ(changes.objects()[2], other);
    EXPECT_EQ(Text(qo_cast<QOString>(Domain()->objectForKey(other))), "x");
    // Read with a second string of the same text, so the lookup goes by content and not by object.
    EXPECT_EQ(Text(qo_cast<QOString>(store->objectForKey(Str("SomethingElse")))), "x");
    store->removeObjectForKey(other);
    EXPECT_EQ(Domain()->objectForKey(other), nullptr);
    // The removal of an ordinary key is announced just as its write was.
    EXPECT_EQ(changes.count(), 4u);

    // A tunable's key cannot be found: the empty key is an ordinary key of the domain.
    EXPECT_EQ(store->objectForKey(QOSTR("")), nullptr);
    // A tunable read by key is its default object.
    EXPECT_EQ(store->objectForRegID(ID(kTunableBool)), UDefaults::Value(ID(kTunableBool)));
}

TEST_F(TypedPreferenceStoreTest, IdsOutsideTheRegistryAreIgnored) {
    NotificationRecorder changes(kRovanPreferencesChangedNotification);
    // The valid ids run from 0 to 354, so 355 is the first one past the end and -1 the last one
    // before the start; the other two lie further out.
    for (int raw : {-2, -1, 355, 100000}) {
        RegistryID id = ID(raw);
        RV_TUserDefaults::setBool_forRegID(true, id);
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, id);
        RV_TUserDefaults::sendRegIDChangedNotification(id);
        EXPECT_FALSE(RV_TUserDefaults::regIDExists(QOClassMsg{}, id));
        EXPECT_EQ(RV_TUserDefaults::objectForRegID(QOClassMsg{}, id), nullptr);
        // Without a record there is no default to fall back on, so the getters answer false, 0 or
        // null.
        EXPECT_FALSE(RV_TUserDefaults::boolForRegID(id));
        EXPECT_EQ(RV_TUserDefaults::sint64ForRegID(id), 0);
        EXPECT_EQ(RV_TUserDefaults::stringForRegID(id), nullptr);
        EXPECT_EQ(RV_TUserDefaults::arrayForRegID(id), nullptr);
    }
    EXPECT_EQ(changes.count(), 0u);
    EXPECT_EQ(StoredCount(), 0u);
}

// ---------------------------------------------------------------------------------------------
// The folders-first ids and the distributed forwarder

TEST_F(TypedPreferenceStoreTest, FoldersFirstChangesComeBackThroughTheDistributedCentre) {
    for (int raw : {kFoldersFirst, kFoldersFirstDesk}) {
        SCOPED_TRACE("id " + std::to_string(raw));
        NotificationRecorder changes(kRovanPreferencesChangedNotification, Key(raw));
        // The recorder already exists at this point. The announcement takes the way through the
        // distributed centre and back, so it arrives while the loop is spun below, whereas the new
        // value can be read at once.
        RV_TUserDefaults::setBool_forRegID(true, ID(raw));
        EXPECT_EQ(changes.count(), 0u) << "nothing is posted locally during the write";
        EXPECT_TRUE(RV_TUserDefaults::boolForRegID(ID(raw)));
        ASSERT_TRUE(SpinMainRunLoopUntil([&] { return changes.count() >= 1; }, 30.0));
        EXPECT_EQ(changes.objects()[0], Key(raw));
    }
}

// Delivers four announcements as if they came from outside: a known key, an unknown one, no
// object, and the key of the show-all-files preference. Three recorders sort the forwarded
// notifications by the object they carry.
TEST_F(TypedPreferenceStoreTest, ForwarderUsesTheObjectOnlyAsARegistryKey) {
    RV_TUserDefaults::userDefaults();
    QODistributedNotificationCenter* centre = QODistributedNotificationCenter::defaultCenter();
    NotificationRecorder all(kRovanPreferencesChangedNotification);
    NotificationRecorder springing(kRovanPreferencesChangedNotification, Key(kSpringing));
    // Filters on the shared empty string, the object that stands in for a key the registry does
    // not know.
    NotificationRecorder unknown(kRovanPreferencesChangedNotification, TString::KEmptyString().StringRef());

    // A value stored behind the store's back: the forwarder takes no value and reloads nothing.
    StoreRaw(kShowAllFiles, QOBoolean::True());

    centre->deliverLocally(kRovanPreferencesChangedNotification, Str("SpringingEnabled"));
    centre->deliverLocally(kRovanPreferencesChangedNotification, Str("NotARegistryKey"));
    centre->deliverLocally(kRovanPreferencesChangedNotification, nullptr);
    centre->deliverLocally(kRovanPreferencesChangedNotification, Str("MeridaneShowAllFiles"));
    // Waits for all four deliveries, so the checks that follow do not run while some are still on
    // their way.
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return all.count() >= 4; }, 30.0));
    EXPECT_GE(springing.count(), 1u) << "a copy of the text arrives as the registry's own key";
    EXPECT_GE(unknown.count(), 2u) << "an unknown key and no object arrive as the empty string";
    // True is stored and the key was announced, yet the cached switch keeps its old value.
    // sendRegIDChangedNotification, called in this process, does reload it, as the switch's own
    // test shows.
    EXPECT_FALSE(RV_TUserDefaults::showAllFiles());
}

TEST_F(TypedPreferenceStoreTest, DidChangeSignalOfTheLibraryBecomesTheResetNotification) {
    RV_TUserDefaults::userDefaults();
    NotificationRecorder resets(kRovanPreferencesResetNotification);
    QONotificationCenter* local = QONotificationCenter::defaultCenter();
    local->postNotificationName_object(kQOPreferencesDidChangeNotification, Str("someone else"));
    // No loop is spun before this check: the local centre calls its observers before the post
    // returns, so a wrong forward would already be counted.
    EXPECT_EQ(resets.count(), 0u) << "only the library's own did-change object counts";
    local->postNotificationName_object(kQOPreferencesDidChangeNotification, QOPreferences::library());
    ASSERT_EQ(resets.count(), 1u);
    // The reset names no key, so a listener cannot tell which value changed and has to read again
    // whatever it uses.
    EXPECT_EQ(resets.objects()[0], nullptr);
}

// ---------------------------------------------------------------------------------------------
// The show-all-files switch and the system settings

TEST_F(TypedPreferenceStoreTest, ShowAllFilesSwitchIsCachedAndTogglesWithoutWriting) {
    NotificationRecorder changes(kRovanPreferencesChangedNotification, Key(kShowAllFiles));
    EXPECT_FALSE(RV_TUserDefaults::showAllFiles());

    RV_TUserDefaults::toggleShowAllFilesWithoutWritingPref();
    EXPECT_TRUE(RV_TUserDefaults::showAllFiles());
    RV_TUserDefaults::toggleShowAllFilesWithoutWritingPref();
    EXPECT_FALSE(RV_TUserDefaults::showAllFiles());
    // Each toggle posts one change under the preference's key although nothing is stored, so
    // listeners learn of the switch without a write.
    EXPECT_EQ(changes.count(), 2u);
    EXPECT_FALSE(RV_TUserDefaults::regIDExists(QOClassMsg{}, ID(kShowAllFiles)));
    EXPECT_EQ(StoredCount(), 0u);

    // Storing the preference reloads the switch; setting the switch stores nothing.
    RV_TUserDefaults::setBool_forRegID(true, ID(kShowAllFiles));
    EXPECT_TRUE(RV_TUserDefaults::showAllFiles());
    EXPECT_EQ(changes.count(), 3u);
    // Changes the cached switch and nothing else: the stored preference stays true and no change
    // is posted. Until the next reload the switch and the preference may differ, as the checks
    // below show.
    RV_TUserDefaults::setShowAllFiles(false);
    EXPECT_FALSE(RV_TUserDefaults::showAllFiles());
    EXPECT_TRUE(RV_TUserDefaults::boolForRegID(ID(kShowAllFiles)));
    EXPECT_EQ(changes.count(), 3u);
    // An announcement of id 21 reloads it from what is stored.
    RV_TUserDefaults::sendRegIDChangedNotification(ID(kShowAllFiles));
    EXPECT_TRUE(RV_TUserDefaults::showAllFiles());

    EXPECT_FALSE(RV_TUserDefaults::showSystemFiles());
}

TEST_F(TypedPreferenceStoreTest, ShowAllExtensionsIsTheSystemSettingAndItsChangeAnnouncesId8) {
    NotificationRecorder changes(kRovanPreferencesChangedNotification, Key(8));
    // Kept so that the last line can put it back: the setting lives outside the library's domain.
    bool before = RV_TUserDefaults::showAllExtensions();
    // Writes the opposite of the current value, whatever that is, so that there is a change to
    // announce.
    RV_TUserDefaults::setShowAllExtensions(!before);
    EXPECT_EQ(RV_TUserDefaults::showAllExtensions(), !before);
    EXPECT_EQ(StoredCount(), 0u) << "nothing is stored in the library's domain";
    // The announcement is not made inside the setter's call but reaches the recorder as the loop
    // turns, under the key of id 8.
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return changes.count() >= 1; }, 30.0));
    EXPECT_EQ(changes.objects()[0], Key(8));
    RV_TUserDefaults::setShowAllExtensions(before);
}

// ---------------------------------------------------------------------------------------------
// Reads from many threads

TEST_F(TypedPreferenceStoreTest, TsanTypedReadsFromManyThreadsWhileTheMainThreadWrites) {
    // Stored before any reader starts. Otherwise a reader could meet the defaults, 668 and "None",
    // which are not among the values it accepts.
    RV_TUserDefaults::setSInt64_forRegID(100, ID(kSpringingDelay));
    RV_TUserDefaults::setString_forRegID(QOSTR("Name"), ID(kGroupViewBy));
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t) {
        readers.emplace_back([&] {
            // Relaxed order is enough, as the flag protects no other data; the joins at the end
            // make the readers' counts visible.
            while (!stop.load(std::memory_order_relaxed)) {
                // One pool per round frees the strings handed out in it; a pool around the whole
                // loop would let them pile up until the thread ended.
                QOAutoreleasePool pool;
                int64_t delay = RV_TUserDefaults::sint64ForRegID(ID(kSpringingDelay));
                // The main thread alternates between these two values, so anything else is a torn
                // read or a default that slipped in. Delay and group are judged separately,
                // because a reader may run between the two writes and see 200 together with
                // "Name".
                if (delay != 100 && delay != 200) wrong.fetch_add(1);
                std::string group = Text(RV_TUserDefaults::stringForRegID(ID(kGroupViewBy)));
                if (group != "Name" && group != "Kind") wrong.fetch_add(1);
                (void)RV_TUserDefaults::boolForRegID(ID(kSpringing));
                (void)RV_TUserDefaults::showAllFiles();
            }
        });
    }
    // Even rounds write 200, "Kind" and false, odd ones 100, "Name" and true. Every round
    // therefore changes the stored values and makes the readers' next lookups follow a new state.
    for (int i = 0; i < 400; ++i) {
        QOAutoreleasePool pool;
        RV_TUserDefaults::setSInt64_forRegID(i % 2 ? 100 : 200, ID(kSpringingDelay));
        RV_TUserDefaults::setString_forRegID(i % 2 ? QOSTR("Name") : QOSTR("Kind"), ID(kGroupViewBy));
        RV_TUserDefaults::setBool_forRegID(i % 2, ID(kSpringing));
        RV_TUserDefaults::setShowAllFiles(i % 2);
    }
    stop = true;
    for (std::thread& t : readers)
        t.join();
    // The readers count mismatches instead of asserting in their loops, so the result is judged
    // once, after all of them have been joined.
    EXPECT_EQ(wrong.load(), 0);
}

// ---------------------------------------------------------------------------------------------
// Two processes

TEST_F(TypedPreferenceStoreTest, TwoProcessesFoldersFirstWriteIsAnnouncedInBoth) {
    RV_TUserDefaults::userDefaults();
    QODistributedNotificationCenter* centre = QODistributedNotificationCenter::defaultCenter();
    // Without a bus the two processes cannot reach each other, which says nothing about the store,
    // so the test is skipped instead of failed.
    if (!centre->isConnectedToBus()) GTEST_SKIP() << "no D-Bus session bus is reachable (make test runs one)";

    // A name made for this run keeps the ready signal of another run on the same bus from being
    // taken for this one.
    std::string readyName = UniqueName("ready");
    bool ready = false;
    // Observes before the helper is started; a ready signal sent earlier than this would be
    // missed.
    QOObject* readyToken = centre->addObserverForName_object_suspensionBehavior_usingBlock(
        Str(readyName), nullptr, QONotificationSuspensionBehaviorDeliverImmediately, [&] { ready = true; });

    // The helper learns through its environment which id to watch and under which name to report
    // that it is listening.
    PrefsHelperProcess other("watch-for-true", {{"ROVAN_PREFSTORE_ID", std::to_string(kFoldersFirst)},
                                                {"ROVAN_PREFSTORE_READY", readyName}});
    ASSERT_TRUE(other.started());
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return ready; }, 30.0)) << "the other process never got ready";
    centre->removeObserver(readyToken);

    NotificationRecorder changes(kRovanPreferencesChangedNotification, Key(kFoldersFirst));
    // Written only after the helper has reported ready, since a change announced before it listens
    // would not reach it.
    RV_TUserDefaults::setBool_forRegID(true, ID(kFoldersFirst));
    EXPECT_EQ(changes.count(), 0u);
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return changes.count() >= 1; }, 30.0));
    EXPECT_EQ(changes.objects()[0], Key(kFoldersFirst));
    // The helper gives its verdict as its exit status, so waiting for it also ends the second half
    // of the exchange.
    EXPECT_EQ(other.wait(), 0) << "the other process did not hear the change with the registry's key";
}

// A write to an ordinary id is not announced by key in other processes. They see the library's
// did-change signal, which the store turns into the reset notification, and must read the value
// again.
TEST_F(TypedPreferenceStoreTest, TwoProcessesOtherWritesArriveThroughTheResetNotification) {
    RV_TUserDefaults::userDefaults();
    // Confirms the starting value, true, so that the 0 written by the helper is a change; it also
    // makes this process read the value before the other one alters it.
    ASSERT_TRUE(RV_TUserDefaults::boolForRegID(ID(kSpringing)));
    NotificationRecorder changes(kRovanPreferencesChangedNotification, Key(kSpringing));
    // Collects what a listener reads at the moment the reset arrives, which shows that the new
    // value is already in place when the handlers run.
    std::vector<bool> readAtReset;
    QOObject* token = QONotificationCenter::defaultCenter()->addObserverForName_object_usingBlock(
        kRovanPreferencesResetNotification, nullptr,
        [&] { readAtReset.push_back(RV_TUserDefaults::boolForRegID(ID(kSpringing))); });

    PrefsHelperProcess other(
        "write-bool", {{"ROVAN_PREFSTORE_ID", std::to_string(kSpringing)}, {"ROVAN_PREFSTORE_VALUE", "0"}});
    ASSERT_TRUE(other.started());
    // The helper has finished its write before the loop is spun here, so the spin waits for the
    // news and not for the write.
    EXPECT_EQ(other.wait(), 0);
    bool arrived = SpinMainRunLoopUntil([&] { return !readAtReset.empty(); }, 30.0);
    // The block refers to locals of this test, so the observer goes before the next assertion can
    // leave the function.
    QONotificationCenter::defaultCenter()->removeObserver(token);
    ASSERT_TRUE(arrived) << "no reset notification after the other process's write";
    EXPECT_FALSE(readAtReset.front()) << "the reset handler reads the other process's value";
    EXPECT_FALSE(RV_TUserDefaults::boolForRegID(ID(kSpringing)));
    EXPECT_EQ(changes.count(), 0u) << "a change of another id is announced only where it was made";
}

} // namespace
