// Properties through the node handle: the write filters (the writes the handle swallows answer 0
// and write nothing), the routing and special codes of the reads, the nil node's answers, the
// settings kept in preferences, removal, and saved-search data.
//
// Virtual nodes of the library keep any code in memory, so a write the handle passes on shows
// up in the library and one it swallows does not.
#include "NodeTestSupport.h"
#include "Nodes/TRENode.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOValue.h"
#include "Shared/RV_TUserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace fs = std::filesystem;
using nodetest::NodeAt;
using nodetest::VirtualNode;

namespace {

// What the library holds for a code: its status, and the value as a 64-bit integer.
OSStatus LibraryInteger(const TRENode& node, OSType code, int64_t* value = nullptr) {
    // The read goes straight to the library through the node ref, past the handle's filters and
    // routing. Starting at 0 means a failed read hands back 0 rather than an indeterminate number,
    // so a caller that wants to tell a stored 0 from an absent code must look at the status.
    int64_t v = 0;
    const OSStatus status = GetNodePropertyAsInt64(node.GetNodeRef(), code, &v, nullptr, 0);
    if (value) *value = v;
    return status;
}

// Reads by raw node ref through the static sync call, so what comes back does not depend on how a
// handle routes the code. On failure the out string is overwritten with an empty one; a caller
// that ignores the status still sees length 0, not its old text.
OSStatus LibraryString(const TRENode& node, OSType code, TString* value = nullptr) {
    const rstd::optional_err<TString> read = TRENode::NodePropertyAsStringSync(node.GetNodeRef(), code);
    if (value) *value = read.value_or(TString());
    return read.error;
}

// Gives the text a localized answer must equal whether or not the string table has the key: with
// no entry for "NE89" the result is "NE89" itself. The auto ref takes ownership of the copied
// string, which is why the text is copied into a TString before returning.
TString LocalizedOrKey(const char* key) {
    TAutoRef<KFStringRef> text(TString::CopyLocalizedString(TString(key), LocalizationTable(1)));
    return text.get() ? TString(text.get()) : TString(key);
}

// -- Write filters -----------------------------------------------------------------------------

TEST(NodeWriteFilters, SwallowedWritesAnswerZeroAndWriteNothing) {
    // No flags are passed, so this node lacks the writable-virtual bit; the string case in the
    // table depends on that.
    const TRENode node = VirtualNode("plain");
    int32_t four = 4;
    Blob blob{sizeof four, sizeof four, &four};
    // The code here must be the same one the closure writes, because the checks look it up in the
    // library after the write. A mismatch would make the "not found" checks pass without proving
    // anything.
    struct Case {
        const char* what;
        OSType code;
        std::function<OSStatus()> write;
    };
    // The closures capture the node and the blob by reference, so they may only run while this
    // test body is active.
    const Case cases[] = {
        {"a boolean other than 'ivsb' and 'fdsc'", 'hext',
         [&] { return node.SetPropertyAsBool('hext', true); }},
        {"an unknown boolean code", 'abcd', [&] { return node.SetPropertyAsBool('abcd', true, true); }},
        {"an int16 other than 'labl'", 'fflg', [&] { return node.SetPropertyAsInt16('fflg', 5); }},
        {"any int32", 'ntcs', [&] { return node.SetPropertyAsInt32('ntcs', 9); }},
        {"any four-character code", 'asty', [&] { return node.SetPropertyAsOSType('asty', 'TEXT'); }},
        {"any data", 'Iloc', [&] { return node.SetPropertyAsData('Iloc', blob, false); }},
        {"a string on a node without the writable-virtual bit", 'cmmt',
         [&] { return node.SetPropertyAsString('cmmt', TString("note")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Success alone would not tell a swallowed write from one that was passed on. Only the two
        // library reads, as an integer and as a string, show that no value arrived under the code.
        EXPECT_EQ(c.write(), kNodeNoErr);
        EXPECT_EQ(LibraryInteger(node, c.code), kNodePropertyNotFoundErr);
        EXPECT_EQ(LibraryString(node, c.code), kNodePropertyNotFoundErr);
    }
}

// The counterpart of the swallowed cases: it fixes which writes have to get through, so that a
// filter made too strict fails here and one made too loose fails above.
TEST(NodeWriteFilters, TheWritesThatPassReachTheLibrary) {
    const TRENode node = VirtualNode("plain");
    int64_t value = 0;
    EXPECT_EQ(node.SetPropertyAsBool(kNodePropertyIconViewVisible, true), kNodeNoErr);
    EXPECT_EQ(LibraryInteger(node, kNodePropertyIconViewVisible, &value), kNodeNoErr);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(node.SetPropertyAsBool(kNodePropertyFolderSettings, true, true), kNodeNoErr);
    // The status is what counts: an absent code would answer kNodePropertyNotFoundErr, as the
    // swallowed writes do.
    EXPECT_EQ(LibraryInteger(node, kNodePropertyFolderSettings, &value), kNodeNoErr);
    EXPECT_EQ(node.SetPropertyAsInt16(kNodePropertyLabel, 3), kNodeNoErr);
    // Starts at 0 so that the 3 can only come from the read.
    int16_t label = 0;
    EXPECT_EQ(node.GetPropertyAsInt16(kNodePropertyLabel, label), kNodeNoErr);
    EXPECT_EQ(label, 3);

    // The same string write that is swallowed on the plain node passes here; the flag is the only
    // difference that matters to the filter.
    const TRENode writable = VirtualNode("writable", kNodeIsWritableVirtual);
    EXPECT_EQ(writable.SetPropertyAsString(kNodePropertyComment, TString("note")), kNodeNoErr);
    TString comment;
    EXPECT_EQ(LibraryString(writable, kNodePropertyComment, &comment), kNodeNoErr);
    EXPECT_EQ(comment, TString("note"));

    // The array and its string come from convenience constructors and are autoreleased, so the
    // pool has to exist before they are made and outlive their use.
    QOAutoreleasePool pool;
    // Array writes pass even on the plain node, without the writable-virtual bit that a string
    // needs.
    EXPECT_EQ(node.SetPropertyAsArray('apct', QOArray::arrayWithObject(QOSTR("Games"))), kNodeNoErr);
    TRef<KFArrayRef> array;
    EXPECT_EQ(node.GetPropertyAsArray('apct', array), kNodeNoErr);
    EXPECT_EQ(KFArrayGetCount(array.get()), 1);
}

// Both writes answer success, so the caller gets no sign that they were dropped. The direct
// library write at the end shows that the file could take the value, and hence that the handle
// held it back.
TEST(NodeWriteFilters, AFilteredWriteLeavesARealFileAlone) {
    rovantest::TempDir dir;
    dir.file("doc.txt", "x");
    const TRENode file = NodeAt(dir / "doc.txt");
    EXPECT_EQ(file.SetPropertyAsBool(kNodePropertyExtensionHidden, true), kNodeNoErr);
    EXPECT_EQ(file.SetPropertyAsString(kNodePropertyComment, TString("note")), kNodeNoErr);
    // Starts as true so that the false checked below must have been written by the read.
    bool hidden = true;
    EXPECT_EQ(NodeGetPropertyAsBool(file.GetNodeRef(), kNodePropertyExtensionHidden, &hidden, nullptr, 0),
              kNodeNoErr);
    EXPECT_FALSE(hidden);
    TString comment;
    // The status is left out on purpose: a file without a comment passes whether the library
    // reports "not found" or an empty string, since the helper yields length 0 for both.
    LibraryString(file, kNodePropertyComment, &comment);
    EXPECT_EQ(comment.Length(), 0);
    // The library itself would have written both.
    ASSERT_EQ(NodeSetPropertyAsBool(file.GetNodeRef(), kNodePropertyExtensionHidden, true, nullptr, 0),
              kNodeNoErr);
    // The fallback is false, so a failed read cannot be mistaken for the expected true.
    EXPECT_EQ(file.PropertyAsBool(kNodePropertyExtensionHidden).value_or(false), true);
}

// -- Reads -------------------------------------------------------------------------------------

TEST(NodePropertyReads, TheNilNodeAnswersZeroAndMinus8058) {
    // A default-constructed handle is the nil node. The out values below start nonzero, because
    // the reads must clear them as well as report the error.
    const TRENode nil;
    bool b = true;
    int16_t i16 = 1;
    int32_t i32 = 1;
    int64_t i64 = 1;
    uint32_t code = 1;
    char buffer[4];
    // The stale length of 9 has to come back as 0; a caller that trusted the old length would read
    // bytes nobody filled in.
    Blob blob{sizeof buffer, 9, buffer};
    EXPECT_EQ(nil.PropertyAsString(kNodePropertyName).error, kNodeInvalidNodeErr);
    EXPECT_EQ(nil.PropertyAsStringSync(kNodePropertyName).error, kNodeInvalidNodeErr);
    EXPECT_EQ(nil.GetPropertyAsBool(kNodePropertyLocked, b), kNodeInvalidNodeErr);
    EXPECT_FALSE(b);
    EXPECT_EQ(nil.GetPropertyAsInt16(kNodePropertyLabel, i16), kNodeInvalidNodeErr);
    EXPECT_EQ(nil.GetPropertyAsInt32(kNodePropertyLabel, i32), kNodeInvalidNodeErr);
    EXPECT_EQ(nil.GetPropertyAsInt64(kNodePropertyLogicalSize, i64), kNodeInvalidNodeErr);
    EXPECT_EQ(nil.GetPropertyAsOSType(kNodePropertyFileType, code), kNodeInvalidNodeErr);
    // One check covers four out values: the OR is 0 only if each of them is 0, and a single 1 left
    // behind makes it nonzero.
    EXPECT_EQ(i16 | i32 | i64 | code, 0);
    EXPECT_EQ(nil.GetPropertyAsData(kNodePropertyIconPosition, blob), kNodeInvalidNodeErr);
    EXPECT_EQ(blob.length, 0u);
    // The array read passes the nil node on and answers the library's status.
    TRef<KFArrayRef> array(QOArray::array());
    // The ref holds an empty array beforehand, so the null checked next shows that the failed read
    // drops the old array rather than leaving it in place.
    EXPECT_EQ(nil.GetPropertyAsArray(kNodePropertyTags, array), kNodeInvalidNodeErr);
    EXPECT_EQ(array.get(), nullptr);
    // The date read answers success with a zero date.
    UTCDateTime date{};
    // Any nonzero start would do; the 0 expected below must come from the read, since its status
    // gives no hint that the node was nil.
    date.lowSeconds = 5;
    EXPECT_EQ(nil.GetPropertyAsUTCDateTime(kNodePropertyModificationDate, date), kNodeNoErr);
    EXPECT_EQ(date.lowSeconds, 0u);
    // Here the zero date goes through the epoch conversion: 0 minus the offset between the two
    // epochs. A nil node therefore gives a large negative time, not 0, and a caller cannot test
    // for 0 to detect it.
    EXPECT_DOUBLE_EQ(nil.PropertyAsKFAbsoluteTime(kNodePropertyModificationDate),
                     -kQOUTCDateTimeToAbsoluteTimeOffset);
    EXPECT_EQ(nil.PropertyAsIconRef(kNodePropertyIcon).error, kNodeInvalidNodeErr);
    EXPECT_FALSE(nil.PropertyAsIconRef(kNodePropertyIcon).value_or(TIconRef()));
    EXPECT_EQ(nil.PropertyAsQOObject(kNodePropertySymbol).error, kNodeInvalidNodeErr);
    // These two queries have no status to return, so 0 and an empty name are all a caller gets for
    // the nil node.
    EXPECT_EQ(nil.ServerConnectionState(), 0);
    EXPECT_EQ(nil.ServerUserName().Length(), 0);
}

// The handle offers a plain read, a sync read and Name(); for an ordinary file all three have to
// agree on the name.
TEST(NodePropertyReads, StringsOfARealFile) {
    rovantest::TempDir dir;
    dir.file("report.txt", "x");
    const TRENode file = NodeAt(dir / "report.txt");
    EXPECT_EQ(file.PropertyAsString(kNodePropertyDisplayName).value_or(TString()), TString("report.txt"));
    EXPECT_EQ(file.PropertyAsStringSync(kNodePropertyName).value_or(TString()), TString("report.txt"));
    EXPECT_EQ(file.Name(), TString("report.txt"));
    // 'labl' as a string is the label's name: none here, and no failure.
    const rstd::optional_err<TString> label = file.PropertyAsString(kNodePropertyLabel);
    EXPECT_EQ(label.error, 0);
    EXPECT_EQ(label.value().Length(), 0);
    // 'apcp' comes from the array 'apct', which a plain file does not have.
    const rstd::optional_err<TString> category = file.PropertyAsString('apcp');
    EXPECT_NE(category.error, 0);
    // Getting the fallback "x" back shows that a failed read holds no value at all. That differs
    // from the label above, which succeeds with an empty string.
    EXPECT_EQ(category.value_or(TString("x")), TString("x"));
}

// 'apcp' is derived on reading: it is the first element of the 'apct' array, provided that element
// is a string.
TEST(NodePropertyReads, TheFirstApplicationCategory) {
    QOAutoreleasePool pool;
    struct Case {
        const char* what;
        // A plain pointer to an autoreleased array; it stays valid only because the pool above
        // lives until the test ends.
        QOArray* categories;
        const char* expected;
        OSStatus status;
    };
    // Traced through: {"Games", "Tools"} gives "Games" and ignores the second entry. The empty
    // array and the array holding the number 3 both answer "not found"; the number is not turned
    // into the text "3".
    const Case cases[] = {
        {"a string first", QOArray::arrayWithObjects({QOSTR("Games"), QOSTR("Tools")}), "Games", 0},
        {"an empty array", QOArray::array(), "", kNodePropertyNotFoundErr},
        {"a number first", QOArray::arrayWithObject(QONumber::numberWithInt(3)), "",
         kNodePropertyNotFoundErr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TRENode node = VirtualNode("app");
        // Written straight to the library, so that only the handle's read of 'apcp' is under test.
        // A failed write ends the test, as the checks below would then mean nothing.
        ASSERT_EQ(NodeSetPropertyAsKFArray(node.GetNodeRef(), 'apct', c.categories, nullptr, 0), kNodeNoErr);
        rstd::optional_err<TString> read = node.PropertyAsString('apcp');
        EXPECT_EQ(read.error, c.status);
        // The move empties the result, so the error has to be checked before this line. For the
        // failing cases the fallback supplies the empty string that the table expects.
        EXPECT_EQ(std::move(read).value_or(TString()), TString(c.expected));
    }
}

TEST(NodePropertyReads, ACloudLibraryContainerNamesItsOwnKind) {
    struct Case {
        const char* name;
        const char* key;
    };
    // The name picks the text: "Documents" and "Desktop" share NE89, while "Pages" gets NE90.
    for (const Case& c : {Case{"Documents", "NE89"}, Case{"Desktop", "NE89"}, Case{"Pages", "NE90"}}) {
        SCOPED_TRACE(c.name);
        const TRENode container = VirtualNode(c.name, kNodeIsCloudLibrary | kNodeIsContainer);
        // What the library would answer is never asked.
        NodeSetPropertyAsKFString(container.GetNodeRef(), kNodePropertyKind, TString("library text"), nullptr,
                                  0);
        for (OSType code : {kNodePropertyKind, kNodePropertyKindText}) {
            // Both kind codes and both kinds of read must take the same shortcut. If "library
            // text" came back from one of them, that path would have reached the library.
            EXPECT_EQ(container.PropertyAsString(code).value_or(TString()), LocalizedOrKey(c.key));
            EXPECT_EQ(container.PropertyAsStringSync(code).value_or(TString()), LocalizedOrKey(c.key));
        }
    }
}

TEST(NodePropertyReads, RoutingOfSearchResultsAndCloudContainers) {
    // A search result never reads 'fdsc' from the library.
    const TRENode hit = VirtualNode("hit", kNodeIsSearchHit);
    // The library holds true for this node, so the false below can only be the handle's own
    // answer, given with a success status.
    NodeSetPropertyAsBool(hit.GetNodeRef(), kNodePropertyFolderSettings, true, nullptr, 0);
    bool settings = true;
    EXPECT_EQ(hit.GetPropertyAsBool(kNodePropertyFolderSettings, settings), kNodeNoErr);
    EXPECT_FALSE(settings);

    // A cloud container answers for its resolved folder, which is not known yet: the nil node.
    const TRENode container = VirtualNode("Pages", kNodeIsCloudLibrary | kNodeIsContainer);
    // The value is stored on the container itself. The invalid-node status below therefore shows
    // that the read was sent on to the resolved folder and did not fall back to the container.
    NodeSetPropertyAsBool(container.GetNodeRef(), kNodePropertyFolderSettings, true, nullptr, 0);
    EXPECT_EQ(container.GetPropertyAsBool(kNodePropertyFolderSettings, settings), kNodeInvalidNodeErr);
    char record[16];
    Blob blob{sizeof record, 0, record};
    // Same setup for the data read: a record exists on the container, yet the answer has to be the
    // nil node's status.
    NodeSetPropertyAsData(container.GetNodeRef(), kNodePropertyIconPosition, record, sizeof record, nullptr,
                          0);
    EXPECT_EQ(container.GetPropertyAsData(kNodePropertyIconPosition, blob), kNodeInvalidNodeErr);
    // And its 'fdsc' write goes nowhere, with success.
    EXPECT_EQ(container.SetPropertyAsBool(kNodePropertyFolderSettings, false), kNodeNoErr);
    int64_t stored = 0;
    // The stored value is still the 1 written directly above. Had the handle passed its false on,
    // this would read 0.
    EXPECT_EQ(LibraryInteger(container, kNodePropertyFolderSettings, &stored), kNodeNoErr);
    EXPECT_EQ(stored, 1);
}

TEST(NodePropertyReads, DataDatesAndNumbersOfARealFile) {
    rovantest::TempDir dir;
    const fs::path path = dir.file("data.bin", "12345");
    const TRENode file = NodeAt(path);

    // The bytes are arbitrary as far as this test goes: the blob read hands data over unconverted,
    // so the same 16 bytes must return in the same order.
    const uint8_t position[16] = {0, 0, 0, 10, 0, 0, 0, 20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2};
    ASSERT_EQ(NodeSetPropertyAsData(file.GetNodeRef(), kNodePropertyIconPosition, position, sizeof position,
                                    nullptr, 0),
              kNodeNoErr);
    uint8_t buffer[16] = {};
    Blob blob{sizeof buffer, 0, buffer};
    EXPECT_EQ(file.GetPropertyAsData(kNodePropertyIconPosition, blob), kNodeNoErr);
    EXPECT_EQ(blob.length, 16u);
    EXPECT_EQ(std::memcmp(buffer, position, sizeof position), 0);
    // With room for 4 bytes and a 16-byte record the read fails, but the length still reports 16.
    // A caller can use that to size a buffer and ask again.
    Blob small{4, 0, buffer};
    EXPECT_EQ(file.GetPropertyAsData(kNodePropertyIconPosition, small), kNodeBufferTooSmallErr);
    EXPECT_EQ(small.length, 16u);

    int64_t size = 0;
    EXPECT_EQ(file.GetPropertyAsInt64(kNodePropertyLogicalSize, size), kNodeNoErr);
    EXPECT_EQ(size, 5);

    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // File times count from 1970 and absolute times from 2001; the two epochs lie 978307200
    // seconds apart. The comparison allows a millisecond because the fraction is rounded on the
    // way.
    const double expected = double(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9 - 978307200.0;
    EXPECT_NEAR(file.PropertyAsKFAbsoluteTime(kNodePropertyModificationDate), expected, 0.001);
    UTCDateTime date{};
    EXPECT_EQ(file.GetPropertyAsUTCDateTime(kNodePropertyModificationDate, date), kNodeNoErr);
    // UTCDateTime counts from 1904, which is 2082844800 seconds before 1970, and lowSeconds keeps
    // only the low 32 bits. A file time of 1700000000 gives 3782844800, which still fits; from
    // 4294967296 on the count carries into the high part, hence the mask.
    EXPECT_EQ(date.lowSeconds, uint32_t(uint64_t(st.st_mtim.tv_sec + 2082844800) & 0xFFFFFFFF));
}

// -- Settings kept in preferences --------------------------------------------------------------

class NodeSettingsInPreferences : public ::testing::Test {
protected:
    // The preferences are reached by id alone and so outlive the nodes and the test. Removing all
    // six ids after each test, even a failed one, keeps a later test from finding a value where it
    // expects none.
    void TearDown() override {
        for (int id : {318, 319, 320, 324, 325, 326})
            RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(id));
    }
};

// Which preference is used depends on the kind of node as well as on the code, so a folder and a
// query keep separate settings for the same code.
TEST_F(NodeSettingsInPreferences, EachCategoryHasItsPreferences) {
    rovantest::TempDir dir;
    const TRENode folder = NodeAt(dir.path());
    const TRENode query = VirtualNode("search", kNodeIsQuery);
    EXPECT_EQ(folder.ListViewSettingsKeyForProperty('lsvP'), 324);
    EXPECT_EQ(folder.ListViewSettingsKeyForProperty('lsvC'), 325);
    EXPECT_EQ(query.ListViewSettingsKeyForProperty('lsvP'), 318);
    EXPECT_EQ(query.ListViewSettingsKeyForProperty('lsvC'), 319);
    // Only the two list-view codes have a key here. 'icvp' answers -1 although icon-view settings
    // do have a preference, as the write to the query below shows.
    EXPECT_EQ(folder.ListViewSettingsKeyForProperty('icvp'), -1);

    QOAutoreleasePool pool;
    QODictionary* settings = QODictionary::dictionaryWithObject_forKey(QOSTR("name"), QOSTR("sortColumn"));
    EXPECT_EQ(folder.SetPropertyAsDictionary('lsvC', settings), kNodeNoErr);
    EXPECT_EQ(query.SetPropertyAsDictionary('icvp', settings), kNodeNoErr);
    // An unknown code is dropped with success, like the filtered writes of the other types.
    EXPECT_EQ(folder.SetPropertyAsDictionary('zzzz', settings), kNodeNoErr);
    // The folder's 'lsvC' went to 325 and the query's 'icvp' to 320. Id 324 must stay empty, which
    // shows that 'lsvC' does not spill into the preference of 'lsvP'. The comparison is by
    // content, so a stored copy is fine.
    EXPECT_TRUE(KFEqual(RV_TUserDefaults::dictionaryForRegID(UDefaults::RegistryID(325)), settings));
    EXPECT_TRUE(KFEqual(RV_TUserDefaults::dictionaryForRegID(UDefaults::RegistryID(320)), settings));
    EXPECT_EQ(RV_TUserDefaults::dictionaryForRegID(UDefaults::RegistryID(324)), nullptr);

    // The library never sees these codes.
    EXPECT_EQ(LibraryInteger(folder, 'lsvC'), kNodePropertyNotFoundErr);
    // Removal follows the same routing as the write: it has to clear preference 325, since the
    // library holds nothing under this code.
    folder.RemovePropertyValue('lsvC');
    EXPECT_EQ(RV_TUserDefaults::dictionaryForRegID(UDefaults::RegistryID(325)), nullptr);
}

TEST_F(NodeSettingsInPreferences, ReadsAreFreshMutableCopies) {
    rovantest::TempDir dir;
    const TRENode folder = NodeAt(dir.path());
    QOAutoreleasePool pool;

    TRef<KFMutableDictionaryRef> read;
    // A missing setting is reported, yet the caller still receives a new empty dictionary, so the
    // out value can be filled in without a null check.
    EXPECT_EQ(folder.GetPropertyAsDictionary('lsvP', read), kNodePropertyNotFoundErr);
    ASSERT_NE(read.get(), nullptr);
    EXPECT_EQ(KFDictionaryGetCount(read.get()), 0);

    // A stored but empty dictionary counts as no setting: same status and same empty result as
    // when the preference is absent.
    RV_TUserDefaults::setDictionary_forRegID(QODictionary::dictionary(), UDefaults::RegistryID(324));
    EXPECT_EQ(folder.GetPropertyAsDictionary('lsvP', read), kNodePropertyNotFoundErr);
    EXPECT_EQ(KFDictionaryGetCount(read.get()), 0);

    QODictionary* stored = QODictionary::dictionaryWithObject_forKey(QOSTR("name"), QOSTR("sortColumn"));
    RV_TUserDefaults::setDictionary_forRegID(stored, UDefaults::RegistryID(324));
    // The same dictionary goes under the list-view and the icon-view id, so a difference between
    // the two reads below comes from the code alone.
    RV_TUserDefaults::setDictionary_forRegID(stored, UDefaults::RegistryID(326));
    EXPECT_EQ(folder.GetPropertyAsDictionary('lsvP', read), kNodeNoErr);
    // The stored dictionary has only "sortColumn"; the list-view read adds "calculateAllSizes" as
    // false to its copy when the key is missing. The boolean is a shared constant, so comparing
    // pointers is enough.
    EXPECT_EQ(KFDictionaryGetValue(read.get(), KFSTR("calculateAllSizes")), kKFBooleanFalse);
    EXPECT_TRUE(KFEqual(KFDictionaryGetValue(read.get(), KFSTR("sortColumn")), KFSTR("name")));
    // The copy is the caller's: the preference keeps what it had.
    EXPECT_EQ(KFDictionaryGetValue(RV_TUserDefaults::dictionaryForRegID(UDefaults::RegistryID(324)),
                                   KFSTR("calculateAllSizes")),
              nullptr);
    // Icon-view settings are passed as stored.
    EXPECT_EQ(folder.GetPropertyAsDictionary('icvp', read), kNodeNoErr);
    EXPECT_EQ(KFDictionaryGetValue(read.get(), KFSTR("calculateAllSizes")), nullptr);

    // Any other code is not a dictionary setting, and the out value is left alone.
    TRef<KFMutableDictionaryRef> untouched;
    // Unlike a missing 'lsvP', which yields an empty dictionary, this failure leaves the ref null.
    // The status is the same in both cases, so it cannot tell a caller which one happened.
    EXPECT_EQ(folder.GetPropertyAsDictionary('ftat', untouched), kNodePropertyNotFoundErr);
    EXPECT_EQ(untouched.get(), nullptr);
}

// -- Removal -----------------------------------------------------------------------------------

TEST(NodePropertyRemoval, OnlyFileOperableNodesLoseAValue) {
    rovantest::TempDir dir;
    dir.file("noted.txt");
    const TRENode file = NodeAt(dir / "noted.txt");
    // The comment is set through the library because the handle swallows string writes on a real
    // file; through the handle there would be nothing to remove.
    ASSERT_EQ(
        NodeSetPropertyAsKFString(file.GetNodeRef(), kNodePropertyComment, TString("keep?"), nullptr, 0),
        kNodeNoErr);
    file.RemovePropertyValue(kNodePropertyComment);
    TString comment;
    // Only the length matters: the helper turns a "not found" into an empty string, and either
    // form means that the comment is gone.
    LibraryString(file, kNodePropertyComment, &comment);
    EXPECT_EQ(comment.Length(), 0);

    // A virtual node is not a file-system item: nothing is removed.
    const TRENode node = VirtualNode("virtual");
    // This node has no writable-virtual bit, so its comment also has to be set through the
    // library.
    NodeSetPropertyAsKFString(node.GetNodeRef(), kNodePropertyComment, TString("kept"), nullptr, 0);
    node.RemovePropertyValue(kNodePropertyComment);
    EXPECT_EQ(LibraryString(node, kNodePropertyComment, &comment), kNodeNoErr);
    EXPECT_EQ(comment, TString("kept"));
    // Removing from the nil node does nothing.
    TRENode().RemovePropertyValue(kNodePropertyComment);
}

// -- Saved searches ----------------------------------------------------------------------------

TEST(NodeSavedQueryData, OnlyADictionaryIsSavedSearchData) {
    rovantest::TempDir dir;
    const char* dictionary = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>RawQuery</key><string>(kind == folder)</string></dict></plist>)";
    const char* array = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array><string>x</string></array></plist>)";
    // Four contents tell the failures apart: a dictionary at the root, a well-formed list with an
    // array at the root, XML that breaks off, and no bytes at all.
    dir.file("good.savedSearch", dictionary);
    dir.file("array.savedSearch", array);
    dir.file("garbage.savedSearch", "<plist><dict><key>");
    dir.file("empty.savedSearch", "");

    // The returned ref owns its dictionary, so the data remains usable after the temporary node is
    // gone at the end of this statement.
    const TRef<KFDictionaryRef> good = NodeAt(dir / "good.savedSearch").CopySavedQueryData();
    ASSERT_NE(good.get(), nullptr);
    EXPECT_TRUE(KFEqual(KFDictionaryGetValue(good.get(), KFSTR("RawQuery")), KFSTR("(kind == folder)")));
    for (const char* name : {"array.savedSearch", "garbage.savedSearch", "empty.savedSearch"}) {
        SCOPED_TRACE(name);
        // The three failures all collapse to null; a caller cannot learn from the result whether
        // the file was malformed or just held the wrong root type.
        EXPECT_EQ(NodeAt(dir / name).CopySavedQueryData().get(), nullptr);
    }
    // A node that is no file to read from, here a folder and then the nil node, gives null as
    // well.
    EXPECT_EQ(NodeAt(dir.path()).CopySavedQueryData().get(), nullptr);
    EXPECT_EQ(TRENode().CopySavedQueryData().get(), nullptr);
}

// -- Related nodes the properties use ------------------------------------------------------------

TEST(NodeInfoNode, AFileDescribesItselfAndAGoneOneNothing) {
    rovantest::TempDir dir;
    const fs::path path = dir.file("short-lived");
    const TRENode file = NodeAt(path);
    // For an ordinary file the three related-node lookups lead back to the node itself.
    EXPECT_EQ(file.GetInfoNode(), file);
    EXPECT_EQ(file.GetFileOpNode(), file);
    EXPECT_EQ(file.GetSource(), file);
    fs::remove(path);
    // The handle is still held, but its item has gone from disk, and the lookup notices at the
    // time of the call. Callers have to check the result even for a node that answered a moment
    // ago.
    EXPECT_FALSE(file.GetInfoNode());
    EXPECT_FALSE(TRENode().GetInfoNode());
}

// -- Metadata attributes -------------------------------------------------------------------------

// A file that is no search result answers from its metadata item: its file-system facts and where
// it came from.
TEST(NodeMetadataReads, AFileAnswersFromItsMetadataItem) {
    rovantest::TempDir dir;
    // Four bytes of content, which is the size expected from the metadata below.
    const fs::path path = dir.file("download.zip", "PK\x03\x04");
    const std::string origin = "https://example.org/download.zip";
    // The origin is kept in an extended attribute, stored by length without a terminating zero. On
    // a file system that refuses user attributes the test stops here.
    ASSERT_EQ(setxattr(path.c_str(), "user.xdg.origin.url", origin.data(), origin.size(), 0), 0);
    const TRENode file = NodeAt(path);

    const TRef<KFTypeRef> size = file.CopyMDAttribute(kMDItemFSSize);
    ASSERT_TRUE(size.get());
    // The cast from the untyped ref is unchecked, so the null check before it must come first.
    EXPECT_EQ(static_cast<const QONumber*>(size.get())->integerValue(), 4);
    const TRef<KFTypeRef> froms = file.CopyMDAttribute(kMDItemWhereFroms);
    ASSERT_TRUE(froms.get());
    // "Where from" is a list even for a single origin; the address is its element 0.
    EXPECT_EQ(TString(static_cast<KFStringRef>(static_cast<const QOArray*>(froms.get())->objectAtIndex(0))),
              TString(origin.c_str()));
    // An attribute that the item does not have gives null, not a zero value.
    EXPECT_FALSE(file.CopyMDAttribute(kMDItemPixelWidth).get());
    EXPECT_TRUE(file.CopyMDItemRef().get());

    // The flag must not change the outcome for these two attributes: both ways have to deliver
    // name and size. It is streamed into the messages to show which round failed.
    for (const bool withoutRequest : {true, false}) {
        const TRef<KFDictionaryRef> values =
            file.CopyMDAttributes({TString(kMDItemFSSize), TString(kMDItemFileName)}, withoutRequest);
        ASSERT_TRUE(values.get()) << withoutRequest;
        EXPECT_EQ(TString(static_cast<KFStringRef>(values.get()->objectForKey(kMDItemFileName))),
                  TString("download.zip"));
        EXPECT_TRUE(values.get()->objectForKey(kMDItemFSSize)) << withoutRequest;
    }

    EXPECT_FALSE(TRENode().CopyMDAttribute(kMDItemFSSize).get());
    EXPECT_FALSE(TRENode().CopyMDItemRef().get());
}

} // namespace
