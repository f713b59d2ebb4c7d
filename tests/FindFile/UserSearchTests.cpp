// The user search record and its archive, and the search scopes kept in the preferences.
#include "FindFile/RV_TSlicesInterpreter.h"
#include "FindFile/Slices/RV_TMDUserSearch.h"
#include "FindFile/TSearchManager.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONull.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOCoder.h"
#include "Shared/Casts.h"
#include "Shared/RV_TUserDefaults.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// initWithCoder's return value is what gets adopted, not the pointer from new, so the reference
// owns whatever object the initializer hands back. The caller releases nothing by hand.
TQORef<RV_TMDUserSearch> Decoded(QOCoder* coder) {
    return AdoptQORef((new RV_TMDUserSearch)->initWithCoder(coder));
}

// Empty means a null pointer for all six values. A flag that reads as kKFBooleanFalse would fail
// here, since false is a stored value and not an absent one.
void ExpectEmpty(RV_TMDUserSearch* search) {
    EXPECT_EQ(search->filter(), nullptr);
    EXPECT_EQ(search->scope(), nullptr);
    EXPECT_EQ(search->slices(), nullptr);
    EXPECT_EQ(search->searchSystemFiles(), nullptr);
    EXPECT_EQ(search->fileNameOnly(), nullptr);
    EXPECT_EQ(search->searchNonRovanFiles(), nullptr);
}

// A coder holding the values of a full record, with the version given (none for a negative one).
QOCoder* CoderOfRecord(KFArrayRef slices, long version) {
    // The coder comes from a class factory and is never released here, so callers open a
    // QOAutoreleasePool before calling.
    QOCoder* coder = QOCoder::coderWithDictionary(nullptr);
    coder->encodeObject_forKey(QOSTR("(kMDItemFSSize > 3)"), QOSTR("filter"));
    coder->encodeObject_forKey(QOArray::arrayWithObjects({QOSTR("/home/a")}), QOSTR("scope"));
    // The cast only drops const to fit the encoder's parameter; the array itself is not changed
    // here.
    coder->encodeObject_forKey(const_cast<QOArray*>(slices), QOSTR("slices"));
    coder->encodeObject_forKey(QOBoolean::True(), QOSTR("searchSystemFiles"));
    coder->encodeObject_forKey(QOBoolean::False(), QOSTR("fileNameOnly"));
    coder->encodeObject_forKey(QOBoolean::True(), QOSTR("searchNonRovanFiles"));
    // Zero is written like any other version, so 0 and -1 give different archives: one with
    // archiveVersion set to 0, one without the key.
    if (version >= 0) coder->encodeInteger_forKey(version, QOSTR("archiveVersion"));
    return coder;
}

} // namespace

// The default scope: the registry's 'SCev'; 'SCsp' follows the scope chosen last, 'SCcf' while
// none was written.
TEST(SearchManager, TheDefaultScopeFollowsTheLastOneWhenAskedTo) {
    using ID = RV_TUserDefaults::RegistryID;
    // Preferences outlive a single test, so both entries are cleared first; a value left in 188 or
    // 189 would change the results below.
    RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, ID(188));
    RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, ID(189));
    EXPECT_EQ(TSearchManager::DefaultScope(), uint32_t('SCev'));
    // With 'SCsp' in 188 the answer is taken from 189, which is still empty at this point, hence
    // the 'SCcf' fallback.
    RV_TUserDefaults::setFourCharCode_forRegID('SCsp', ID(188));
    EXPECT_EQ(TSearchManager::DefaultScope(), uint32_t('SCcf')) << "189 never written";
    TSearchManager::SetLastUserSearchScope('SCsf');
    EXPECT_EQ(RV_TUserDefaults::fourCharCodeForRegID(ID(189)), uint32_t('SCsf'));
    EXPECT_EQ(TSearchManager::DefaultScope(), uint32_t('SCsf'));
    // 189 still holds 'SCsf' here, so getting 'SCcf' back shows that a concrete scope in 188 wins
    // over the last one chosen.
    RV_TUserDefaults::setFourCharCode_forRegID('SCcf', ID(188));
    EXPECT_EQ(TSearchManager::DefaultScope(), uint32_t('SCcf'));
    // EXPECT failures do not end the test, so this cleanup is reached even when a check above has
    // failed.
    RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, ID(188));
    RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, ID(189));
}

// An archive written reads back as the same record; a copy is the record itself.
TEST(UserSearch, ArchivesReadBackAndCopiesShareTheRecord) {
    // Declared first and so destroyed last, after the references below have let go of their
    // objects.
    QOAutoreleasePool pool;
    TRef<KFArrayRef> rows = RV_TSlicesInterpreter::slicesForTag_andLabel(TString("Red"), 2);
    TQORef<RV_TMDUserSearch> search = RV_TSlicesInterpreter::sharedSlicesInterpreter()->searchForRules(rows.get());
    EXPECT_EQ(search->slices(), nullptr) << "the rows are their keeper's to set";
    search->setSlices(rows.get());
    search->setScope(QOArray::arrayWithObjects({QOSTR("kMDQueryScopeMyFiles")}));
    QOCoder* coder = QOCoder::coderWithDictionary(nullptr);
    search->encodeWithCoder(coder);
    EXPECT_EQ(coder->decodeIntegerForKey(QOSTR("archiveVersion")), 1);
    // Key presence and decoded value are checked separately: the key exists, yet its null object
    // decodes to a null pointer, just as a missing value would.
    EXPECT_TRUE(coder->containsValueForKey(QOSTR("fileNameOnly"))) << "absent: written as the null object";
    EXPECT_EQ(coder->decodeObjectForKey(QOSTR("fileNameOnly")), nullptr);

    TQORef<RV_TMDUserSearch> read = Decoded(coder);
    // ASSERT leaves the test on failure, so the text comparison below never runs on a null filter.
    ASSERT_TRUE(read->filter());
    EXPECT_TRUE(TString(read->filter()) == TString(search->filter()));
    EXPECT_TRUE(read->scope() && read->scope()->isEqual(search->scope()));
    ASSERT_TRUE(read->slices());
    EXPECT_TRUE(read->slices()->isEqual(rows.get()));
    // Nothing in this test sets this flag, unlike the scope and the slices. The comparison is by
    // pointer, against the shared boolean object.
    EXPECT_EQ(read->searchSystemFiles(), kKFBooleanTrue);
    EXPECT_EQ(read->fileNameOnly(), nullptr);
    EXPECT_EQ(read->searchNonRovanFiles(), nullptr);

    // The copy is the same pointer but carries a reference of its own, which the release at the
    // end of the test gives back; search keeps its own.
    RV_TMDUserSearch* copy = search->copyWithZone(nullptr);
    EXPECT_EQ(copy, search.get());
    copy->setFilter(KFSTR("(* = *)"));
    EXPECT_TRUE(TString(search->filter()) == TString("(* = *)")) << "a change through one reference shows in the other";
    copy->release();
}

// Version 1 reads; version 2, no version, a version that is no number and values of other
// classes read as an empty record, or as absent values.
TEST(UserSearch, OnlyVersionOneOfTheExpectedClassesReads) {
    QOAutoreleasePool pool;
    TRef<KFArrayRef> rows = RV_TSlicesInterpreter::slicesForTag_andLabel(TString("Red"), 0);
    {
        TQORef<RV_TMDUserSearch> read = Decoded(CoderOfRecord(rows.get(), 1));
        EXPECT_TRUE(read->filter() && TString(read->filter()) == TString("(kMDItemFSSize > 3)"));
        EXPECT_TRUE(read->slices());
        // A stored false comes back as the false object, distinct from the null that stands for an
        // absent flag.
        EXPECT_EQ(read->fileNameOnly(), kKFBooleanFalse);
        EXPECT_EQ(read->searchNonRovanFiles(), kKFBooleanTrue);
    }
    for (long version : {2L, -1L, 0L}) {
        SCOPED_TRACE(version);
        // The temporary reference lives until the end of the full expression, so the raw pointer
        // stays valid throughout ExpectEmpty.
        ExpectEmpty(Decoded(CoderOfRecord(rows.get(), version)).get());
    }
    {
        // Passing -1 keeps the helper from writing the key, leaving it free for the boolean. True
        // would equal 1 if converted to an integer, so an empty record shows that the value's
        // class counts too.
        QOCoder* coder = CoderOfRecord(rows.get(), -1);
        coder->encodeObject_forKey(QOBoolean::True(), QOSTR("archiveVersion"));
        ExpectEmpty(Decoded(coder).get());
    }
    {
        SCOPED_TRACE("other classes");
        QOCoder* coder = QOCoder::coderWithDictionary(nullptr);
        // The version is valid here, so the null results come from the checks on each value and
        // not from the version check.
        coder->encodeInteger_forKey(1, QOSTR("archiveVersion"));
        coder->encodeObject_forKey(QONumber::numberWithInt(3), QOSTR("filter"));
        // The container has the right class and only its element is wrong, as with the slices
        // below: the contents are checked as well as the array.
        coder->encodeObject_forKey(QOArray::arrayWithObjects({QONumber::numberWithInt(1)}), QOSTR("scope"));
        coder->encodeObject_forKey(QOArray::arrayWithObjects({QOSTR("not a row")}), QOSTR("slices"));
        coder->encodeObject_forKey(QOSTR("YES"), QOSTR("searchSystemFiles"));
        // A plain number 1 is not taken for true; the flags need a real boolean object.
        coder->encodeObject_forKey(QONumber::numberWithInt(1), QOSTR("fileNameOnly"));
        coder->encodeObject_forKey(QODictionary::dictionary(), QOSTR("searchNonRovanFiles"));
        ExpectEmpty(Decoded(coder).get());
    }
    {
        SCOPED_TRACE("rows nested past the bound");
        const KFStringRef all = KFSTR("com_meridane_CompoundSliceAll");
        // The innermost row, whose subrows are empty. Every row wrapped around it has the same
        // keys and differs only in holding one subrow.
        QOMutableDictionary* row = QOMutableDictionary::dictionary();
        row->setObject_forKey(QOArray::arrayWithObjects({all}), QOSTR("criteria"));
        row->setObject_forKey(QOArray::arrayWithObjects({all}), QOSTR("displayValues"));
        row->setObject_forKey(QOArray::array(), QOSTR("subrows"));
        const QODictionary* deepest = row;
        // Each pass adds one level around the row built so far. With a bound of 3, i runs from 0
        // to 3, giving 4 wrappers and 5 nested rows counting the innermost.
        for (int i = 0; i < kMaximumCriteriaNesting + 1; ++i) {
            QOMutableDictionary* outer = QOMutableDictionary::dictionary();
            outer->setObject_forKey(QOArray::arrayWithObjects({all}), QOSTR("criteria"));
            outer->setObject_forKey(QOArray::arrayWithObjects({all}), QOSTR("displayValues"));
            outer->setObject_forKey(QOArray::arrayWithObjects({deepest}), QOSTR("subrows"));
            // After each pass this points to the outermost row, so the finished chain hangs from
            // it.
            deepest = outer;
        }
        TQORef<RV_TMDUserSearch> read =
            Decoded(CoderOfRecord(QOArray::arrayWithObjects({deepest}), 1));
        // Rows nested too deeply cost the record its whole slices value; the array is not cut down
        // to the permitted depth.
        EXPECT_EQ(read->slices(), nullptr);
        EXPECT_TRUE(read->filter()) << "the other values still read";
    }
}
