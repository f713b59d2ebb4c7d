/*
 * Carries a user search between memory and a keyed archive. On the way in, initWithCoder checks
 * the version first, then sends each decoded value through a class check, with the helpers below
 * walking the scope and the criteria rows, and only then to a setter. On the way out,
 * encodeWithCoder writes the fields as they stand, with absent ones passed through OrNull. The
 * setters check nothing, so the archive path is the one place here where the shape of the rows is
 * tested.
 */
#include "FindFile/Slices/RV_TMDUserSearch.h"

#include "FindFile/RV_TSlicesInterpreter.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QONull.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOCoder.h"
#include "Shared/Casts.h"

QO_DEFINE_CLASS(RV_TMDUserSearch, QOObject)
QO_METHOD(initWithCoder, "initWithCoder:")
QO_METHOD(encodeWithCoder, "encodeWithCoder:")
QO_METHOD(copyWithZone, "copyWithZone:")
QO_END_CLASS

namespace {

// Whether a decoded value is a property-list value a criteria row may hold, with rows nested
// no deeper than the interpreter reads them.
bool IsUserSearchRowValue(KFTypeRef value, int depth);

// Walks a row and its sub-rows, recursing once per level. Rows of the list have depth 0, so a
// sub-row at depth 32 still passes and one at depth 33 fails. One failure anywhere fails the whole
// row; an empty dictionary passes.
bool IsUserSearchRow(KFTypeRef value, int depth) {
    KFDictionaryRef row = cf_cast<KFDictionaryRef>(value);
    if (!row || depth > kMaximumCriteriaNesting) return false;
    const KFIndex count = KFDictionaryGetCount(row);
    std::vector<KFTypeRef> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
    KFDictionaryGetKeysAndValues(row, keys.data(), values.data());
    for (KFIndex i = 0; i < count; ++i) {
        if (!cf_cast<KFStringRef>(keys[size_t(i)])) return false;
        KFStringRef key = static_cast<KFStringRef>(keys[size_t(i)]);
        // This is the one key under which dictionaries may appear. Under another key a dictionary
        // falls to IsUserSearchRowValue, which refuses it, so nesting cannot get round the depth
        // count.
        if (key->view() == u"subrows") {
            KFArrayRef subrows = cf_cast<KFArrayRef>(values[size_t(i)]);
            if (!subrows) return false;
            for (KFIndex j = 0; j < KFArrayGetCount(subrows); ++j)
                if (!IsUserSearchRow(KFArrayGetValueAtIndex(subrows, j), depth + 1)) return false;
        } else if (!IsUserSearchRowValue(values[size_t(i)], depth)) {
            return false;
        }
    }
    return true;
}

bool IsUserSearchRowValue(KFTypeRef value, int depth) {
    if (!value) return false;
    const KFTypeID type = KFGetTypeID(value);
    // The null object is none of these types, so a row that holds one is refused.
    if (type == KFStringGetTypeID() || type == KFNumberGetTypeID() || type == KFBooleanGetTypeID() ||
        type == KFDateGetTypeID() || type == KFDataGetTypeID())
        return true;
    if (KFArrayRef array = cf_cast<KFArrayRef>(value)) {
        // The criteria and display values of a row: scalars only.
        for (KFIndex i = 0; i < KFArrayGetCount(array); ++i) {
            KFTypeRef element = KFArrayGetValueAtIndex(array, i);
            // Containers are refused before the recursive call, so that call goes one level down
            // at most and needs no depth count of its own.
            if (cf_cast<KFArrayRef>(element) || cf_cast<KFDictionaryRef>(element)) return false;
            if (!IsUserSearchRowValue(element, depth)) return false;
        }
        return true;
    }
    return false;
}

// The rows, when every one is a row within the nesting bound; else null.
KFArrayRef UserSearchRows(KFTypeRef value) {
    KFArrayRef rows = cf_cast<KFArrayRef>(value);
    if (!rows) return nullptr;
    // All or nothing: one bad row refuses the entire list, where the interpreter would drop just
    // the row that is too deep. An empty list passes and stays distinct from an absent one.
    for (KFIndex i = 0; i < KFArrayGetCount(rows); ++i)
        if (!IsUserSearchRow(KFArrayGetValueAtIndex(rows, i), 0)) return nullptr;
    return rows;
}

// The scope: an array of strings (paths and scope names).
KFArrayRef UserSearchScope(KFTypeRef value) {
    KFArrayRef scope = cf_cast<KFArrayRef>(value);
    if (!scope) return nullptr;
    for (KFIndex i = 0; i < KFArrayGetCount(scope); ++i)
        if (!cf_cast<KFStringRef>(KFArrayGetValueAtIndex(scope, i))) return nullptr;
    return scope;
}

// Makes an absent value something the coder can write. The null object is neither string, array
// nor boolean, so the casts in initWithCoder turn it back into an absent value.
QOObject* OrNull(KFTypeRef value) {
    return value ? const_cast<QOObject*>(value) : QONull::null();
}

} // namespace

RV_TMDUserSearch::~RV_TMDUserSearch() = default;

RV_TMDUserSearch* RV_TMDUserSearch::init() {
    return this;
}

// Returns a usable record in every case. A null coder or a refused version returns before the
// first setter, which leaves all six values absent.
RV_TMDUserSearch* RV_TMDUserSearch::initWithCoder(QOCoder* coder) {
    init();
    if (!coder) return this;
    // The version is a number (a boolean is none); anything but 1 is an archive of another kind.
    KFNumberRef version = cf_cast<KFNumberRef>(coder->decodeObjectForKey(QOSTR("archiveVersion")));
    // The number is compared as a double, so 1.5 is refused and not cut down to 1.
    if (!version || version->doubleValue() != double(kArchiveVersion)) return this;
    // Each value only of the class its key holds: anything else is absent.
    setFilter(cf_cast<KFStringRef>(coder->decodeObjectForKey(QOSTR("filter"))));
    setScope(UserSearchScope(coder->decodeObjectForKey(QOSTR("scope"))));
    setSlices(UserSearchRows(coder->decodeObjectForKey(QOSTR("slices"))));
    setSearchSystemFiles(cf_cast<KFBooleanRef>(coder->decodeObjectForKey(QOSTR("searchSystemFiles"))));
    setFileNameOnly(cf_cast<KFBooleanRef>(coder->decodeObjectForKey(QOSTR("fileNameOnly"))));
    setSearchNonRovanFiles(cf_cast<KFBooleanRef>(coder->decodeObjectForKey(QOSTR("searchNonRovanFiles"))));
    return this;
}

void RV_TMDUserSearch::encodeWithCoder(QOCoder* coder) const {
    if (!coder) return;
    coder->encodeObject_forKey(OrNull(_filter.get()), QOSTR("filter"));
    coder->encodeObject_forKey(OrNull(_scope.get()), QOSTR("scope"));
    coder->encodeObject_forKey(OrNull(_slices.get()), QOSTR("slices"));
    coder->encodeObject_forKey(OrNull(_searchSystemFiles.get()), QOSTR("searchSystemFiles"));
    coder->encodeObject_forKey(OrNull(_fileNameOnly.get()), QOSTR("fileNameOnly"));
    coder->encodeObject_forKey(OrNull(_searchNonRovanFiles.get()), QOSTR("searchNonRovanFiles"));
    coder->encodeInteger_forKey(kArchiveVersion, QOSTR("archiveVersion"));
}

// A setter called through one holder changes what every other holder sees, so a search that has
// been handed out as a copy should be treated as fixed.
RV_TMDUserSearch* RV_TMDUserSearch::copyWithZone(void*) {
    // Shared, not copied: the caller's reference is a retain of this record.
    retain();
    return this;
}

// Null makes the value absent, here and in the setters below.
void RV_TMDUserSearch::setFilter(KFStringRef filter) {
    _filter = TRef<KFStringRef>(filter);
}
void RV_TMDUserSearch::setScope(KFArrayRef scope) {
    _scope = TRef<KFArrayRef>(scope);
}
void RV_TMDUserSearch::setSlices(KFArrayRef slices) {
    _slices = TRef<KFArrayRef>(slices);
}
// The switches are boolean objects and not plain bools because they have three states: true, false
// and absent, the last meaning that no row set the switch.
void RV_TMDUserSearch::setSearchSystemFiles(KFBooleanRef value) {
    _searchSystemFiles = TRef<KFBooleanRef>(value);
}
void RV_TMDUserSearch::setFileNameOnly(KFBooleanRef value) {
    _fileNameOnly = TRef<KFBooleanRef>(value);
}
void RV_TMDUserSearch::setSearchNonRovanFiles(KFBooleanRef value) {
    _searchNonRovanFiles = TRef<KFBooleanRef>(value);
}
