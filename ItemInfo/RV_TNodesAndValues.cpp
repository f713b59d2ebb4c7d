/*
 * Keeps one value per node and reduces them on request to counts of distinct values, the two
 * extremes and a sum. Setting a value only stores it and marks the object dirty; the next analyze
 * recounts, sorts the distinct values and has the texts written, so the getters of texts and
 * display object call it first. The const readers of the analysis, such as nilCount and
 * dateInterval, do not, and show the state of the last run. A width object passes its values on to
 * its master, which stores pairs and ranks them by area.
 */
#include "ItemInfo/RV_TNodesAndValues.h"

#include "ItemInfo/UGlimraAttribute.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QONull.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Text/QODateFormatter.h"

#include <algorithm>
#include <limits>
#include <optional>

QO_DEFINE_CLASS(RV_TNodesAndValues, QOObject)
QO_END_CLASS

namespace {

// [null, null]: a dimension with neither width nor height. Made once, on first use.
const QOArray* NullArray() {
    // The pointer is handed out without an owner for the life of the process, hence the immortal
    // array.
    static const QOArray* const kNullArray = [] {
        const QOObject* both[] = {QONull::null(), QONull::null()};
        QOArray* array = QOArray::newWithObjects_count(both, 2);
        array->makeImmortal();
        return array;
    }();
    return kNullArray;
}

// The integer values of a pair's first and last elements.
std::pair<long long, long long> WidthAndHeightOf(const QOArray* pair) {
    // A missing or empty pair reads as 0 by 0, and an element that is no number counts as 0:
    // [null, 600] gives {0, 600}. An array of one number gives that number for both sides.
    if (!pair || pair->count() == 0) return {0, 0};
    const auto* width = qo_cast<QONumber>(pair->objectAtIndex(0));
    const auto* height = qo_cast<QONumber>(pair->lastObject());
    return {width ? width->longLongValue() : 0, height ? height->longLongValue() : 0};
}

// The difference of two products of 64-bit values still fits 128 bits, but not an int, so only its
// sign is returned.
int Sign(__int128 difference) {
    return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
}

// Orders two values of the attribute for the extremes: -1, 0 or 1, or nothing when they cannot be
// compared.
std::optional<int> CompareValues(const QOObject* a, const QOObject* b, bool pairs, bool numbers, bool dates) {
    // The first flag set decides the kind, and both values must be of it, else nothing is
    // returned. Comparing a value with itself therefore tests its kind, which analyze uses before
    // a value may become an extreme.
    if (pairs) {
        const auto* x = qo_cast<QOArray>(const_cast<QOObject*>(a));
        const auto* y = qo_cast<QOArray>(const_cast<QOObject*>(b));
        if (x && y) return CompareWidthAndHeight(x, y);
        return std::nullopt;
    }
    if (numbers) {
        const auto* x = qo_cast<QONumber>(const_cast<QOObject*>(a));
        const auto* y = qo_cast<QONumber>(const_cast<QOObject*>(b));
        if (x && y) return x->compare(y);
        return std::nullopt;
    }
    if (dates) {
        const auto* x = qo_cast<QODate>(const_cast<QOObject*>(a));
        const auto* y = qo_cast<QODate>(const_cast<QOObject*>(b));
        if (x && y) return x->compare(y);
    }
    return std::nullopt;
}

// The order of two distinct values of equal count: the larger first (pairs, numbers and dates);
// other values (texts) in the alphabetical order of the user's language, so that a summary reads
// the same each time it is made.
bool LargerFirst(const QOObject* a, const QOObject* b) {
    // The first kind that both values share decides at once, also on a tie: the result is then
    // false, as std::sort requires for equal elements.
    if (auto order = CompareValues(a, b, true, false, false)) return *order > 0;
    if (auto order = CompareValues(a, b, false, true, false)) return *order > 0;
    if (auto order = CompareValues(a, b, false, false, true)) return *order > 0;
    const auto* x = qo_cast<QOString>(const_cast<QOObject*>(a));
    const auto* y = qo_cast<QOString>(const_cast<QOObject*>(b));
    if (x && y) return x->localizedStandardCompare(y) < 0;
    return false;
}

} // namespace

// The null object holds the place of a missing side so that the other keeps its position: a lone
// height of 600 becomes [null, 600], never [600].
TQORef<QOArray> WidthAndHeightArray(QOObject* width, QOObject* height) {
    const QOObject* both[] = {width ? width : QONull::null(), height ? height : QONull::null()};
    TAutoRef<QOArray*> pair(QOArray::newWithObjects_count(both, 2));
    return TQORef<QOArray>(pair.get());
}

// 200 by 300 and 300 by 200 both cover 60000, so the width decides and the first is the smaller
// (-1). A pair lacking a side has area 0 and ranks below each pair with a positive area.
int CompareWidthAndHeight(const QOArray* a, const QOArray* b) {
    const auto [aw, ah] = WidthAndHeightOf(a);
    const auto [bw, bh] = WidthAndHeightOf(b);
    // Areas in 128 bits: the values come from files and may be anything.
    if (int area = Sign(static_cast<__int128>(aw) * ah - static_cast<__int128>(bw) * bh)) return area;
    if (aw != bw) return aw < bw ? -1 : 1;
    if (ah != bh) return ah < bh ? -1 : 1;
    return 0;
}

TString InParens(const TString& text) {
    return TString(" (").Append(text).Append(")");
}

// ---------------------------------------------------------------------------------------------
// RV_TNodesAndValues

RV_TNodesAndValues::RV_TNodesAndValues() = default;
RV_TNodesAndValues::~RV_TNodesAndValues() = default;

// The set is shared, not copied; its size is read again by each count and recount.
RV_TNodesAndValues* RV_TNodesAndValues::initWithAttribute_allNodes_forPreview(
    const TString& attribute, std::shared_ptr<const TRENodeSet> allNodes, bool forPreview) {
    _attribute = attribute;
    _allNodes = std::move(allNodes);
    _forPreview = forPreview;
    _hasNumericValues = UGlimraAttribute::HasNumericValues(attribute);
    _hasDateValues = UGlimraAttribute::HasDateValues(attribute);
    _canBeRanged = UGlimraAttribute::CanBeRanged(attribute);
    _canBeTotaled = UGlimraAttribute::CanBeTotaled(attribute);
    _canBeAveraged = UGlimraAttribute::CanBeAveraged(attribute);
    return this;
}

RV_TNodesAndValues* RV_TNodesAndValues::initWithAttribute_forPreview(const TString& attribute,
                                                                     bool forPreview) {
    return initWithAttribute_allNodes_forPreview(attribute, nullptr, forPreview);
}

// Call this before values are set on either object: entries already stored are neither moved to
// the master nor turned into pairs.
void RV_TNodesAndValues::setMasterValues(RV_TNodesAndValues* master) {
    _masterValues = master;
    if (master) master->setIsMasterAttribute();
}

void RV_TNodesAndValues::setIsMasterAttribute() {
    _isMasterAttribute = true;
}

// Null means that there is no entry; an entry kept for a node without value gives the null object
// instead. The map owns the result, which may go away when the node's value is set again. A width
// object with a master gives null for values it has passed on.
QOObject* RV_TNodesAndValues::valueForNode(const TRENode& node) const {
    auto found = _values.find(node);
    return found == _values.end() ? nullptr : found->second.get();
}

// Width and height of a node may arrive in either order. Height 600 on the master stores [null,
// 600]; width 800 on the width object then finds that pair, takes its last element and sends [800,
// 600]. The other way round, [800, null] is stored first and the height fills the second place.
void RV_TNodesAndValues::setValue_forNode(QOObject* value, const TRENode& node) {
    if (RV_TNodesAndValues* m = master()) {
        // A width: it joins the height the master holds for the node.
        const auto* stored = qo_cast<QOArray>(m->valueForNode(node));
        QOObject* height = stored && stored->count() > 0 ? stored->lastObject() : nullptr;
        m->setValue_forNode(WidthAndHeightArray(value, height), node);
        return;
    }
    QOObject* old = valueForNode(node);
    TQORef<QOObject> incoming(value);
    // A pair sent by the width object is an array already and is stored as it came; anything else,
    // null included, is taken as a height.
    if (_isMasterAttribute && !qo_cast<QOArray>(value)) {
        // A height on its own joins the width already stored.
        const auto* stored = qo_cast<QOArray>(old);
        QOObject* width = stored && stored->count() > 0 ? stored->objectAtIndex(0) : nullptr;
        incoming = WidthAndHeightArray(width, value);
    }
    // With an all-nodes set a missing entry already means "no value", so null erases. Without one
    // the entries are the only record of which nodes are covered, so the node must stay, holding
    // the null object, or count would drop it.
    if (!incoming) {
        if (_allNodes) {
            if (_values.erase(node)) _dirty = true;
            return;
        }
        incoming = QONull::null();
    }
    // An equal value leaves the dirty flag alone, which spares the next analysis a recount.
    if (old && incoming->isEqual(old)) return;
    // A copy, so that a mutable value changed later does not change the summary; an object that
    // does not copy is kept as it is.
    TAutoRef<QOObject*> copied(incoming->copy());
    _values[node] = copied ? TQORef<QOObject>(copied.get()) : incoming;
    _dirty = true;
}

TRENodeVector RV_TNodesAndValues::nodesWithValues() const {
    TRENodeVector nodes;
    nodes.reserve(_values.size());
    for (const auto& entry : _values)
        nodes.push_back(entry.first);
    return nodes;
}

uint64_t RV_TNodesAndValues::count() const {
    return _allNodes ? _allNodes->size() : _values.size();
}

// Relies on the last analysis; before the first one the table is empty and this gives 0.
uint64_t RV_TNodesAndValues::nilCount() const {
    auto nil = _uniqueValueCounts.find(TQORef<QOObject>());
    return nil == _uniqueValueCounts.end() ? 0 : nil->second;
}

// Without an all-nodes set, 5 entries of which 2 have no value give 3. The minimum keeps the
// unsigned subtraction from wrapping below 0.
uint64_t RV_TNodesAndValues::countNonNil() const {
    if (_allNodes) return _values.size();
    return _values.size() - std::min<uint64_t>(nilCount(), _values.size());
}

void RV_TNodesAndValues::analyze() {
    // The recount starts from nothing, so each result of the previous one has to be reset here; a
    // sum or count left standing would be added to again.
    if (_dirty) {
        _lowest = nullptr;
        _highest = nullptr;
        _total = 0;
        _uniqueValueCounts.clear();
        _valuesSortedByCount.clear();
        _dirty = false;

        if (_allNodes) {
            // 10 nodes in the set and 7 entries put 3 under the null key. The minimum covers more
            // entries than nodes, as setting a value does not check that the node is in the set. A
            // count of 0 is not stored, or the table would gain a "no value" entry that stands for
            // nothing.
            const uint64_t missing =
                _allNodes->size() - std::min<uint64_t>(_allNodes->size(), _values.size());
            if (missing != 0) _uniqueValueCounts[TQORef<QOObject>()] = missing;
        }
        const bool titles = _attribute == TString(kMDItemHeadline) || _attribute == TString(kMDItemTitle);
        auto take = [&](QOObject* e) {
            // Objects that are equal share one key, so this counts occurrences of a value, not of
            // an object.
            ++_uniqueValueCounts[TQORef<QOObject>(e)];
            if (_canBeRanged) {
                // Pairs on a master, else numbers of a numeric attribute, else dates of a date
                // attribute; a value of another kind leaves the extremes as they are.
                const bool pairs = _isMasterAttribute;
                const bool numbers = !pairs && _hasNumericValues;
                const bool dates = !pairs && !numbers && _hasDateValues;
                // Tests whether the value is of the attribute's kind. Without this, the first
                // value met would become both extremes whatever it is, and no later one could be
                // compared with it.
                if (CompareValues(e, e, pairs, numbers, dates)) {
                    if (!_lowest || CompareValues(e, _lowest.get(), pairs, numbers, dates).value_or(0) < 0)
                        _lowest = e;
                    if (!_highest || CompareValues(e, _highest.get(), pairs, numbers, dates).value_or(0) > 0)
                        _highest = e;
                }
            }
            // The average is worked out from the same sum, so either use calls for it.
            if (_canBeTotaled || _canBeAveraged) {
                if (_isMasterAttribute) {
                    // A 4000 by 3000 pair adds 12000000; a pair lacking a side adds 0.
                    if (const auto* pair = qo_cast<QOArray>(e)) {
                        const auto [width, height] = WidthAndHeightOf(pair);
                        // In doubles: a product of two values from files may not fit 64 bits.
                        _total += static_cast<double>(width) * static_cast<double>(height);
                    }
                } else if (const auto* number = qo_cast<QONumber>(e)) {
                    _total += number->doubleValue();
                }
            }
        };
        for (const auto& [node, stored] : _values) {
            QOObject* value = stored.get();
            // Only without an all-nodes set: with one, the nodes without value were counted above
            // from the sizes, and counting here too would count twice. A pair with neither side is
            // no value either.
            if (!_allNodes && (!value || value == QONull::null() || value->isEqual(NullArray()))) {
                ++_uniqueValueCounts[TQORef<QOObject>()];
                continue;
            }
            if (const auto* string = qo_cast<QOString>(value)) {
                if (string->length() == 0) continue;
                // A title that merely repeats the item's name is left out of the distinct values.
                if (titles && TString(string) == node.Name()) continue;
            }
            if (const auto* array = qo_cast<QOArray>(value)) {
                if (array->count() == 0) continue;
                if (array->count() == 1) {
                    const auto* only = qo_cast<QOString>(array->objectAtIndex(0));
                    if (only && only->length() == 0) continue;
                }
                // Each element of a list counts as a value of its own: ["a", "b"] on one node and
                // ["b"] on another give a 1 and b 2, so the counts can add up to more than the
                // nodes. A master's pair is one value and must not be split.
                if (!_isMasterAttribute) {
                    for (QOObject* element : *array)
                        take(element);
                    continue;
                }
            }
            take(value);
        }
    }
    // The list is empty after a recount or when there is nothing to sort; otherwise its order
    // still holds.
    if (_valuesSortedByCount.empty()) sortValuesByCount();
    // Last, because the texts read the counts, the extremes and the sorted list.
    computeDisplayStringAndToolTip();
}

// With blue 5, red 5 and "no value" 9 the order is blue, red, "no value": the null key goes last
// however large its count, and equal counts fall back on the values.
void RV_TNodesAndValues::sortValuesByCount() {
    _valuesSortedByCount.assign(_uniqueValueCounts.begin(), _uniqueValueCounts.end());
    std::sort(_valuesSortedByCount.begin(), _valuesSortedByCount.end(), [](const auto& a, const auto& b) {
        if (!a.first != !b.first) return static_cast<bool>(a.first); // values before "no value"
        if (a.second != b.second) return a.second > b.second;
        // The map has one null key at most, so both are null only when an element meets itself;
        // LargerFirst must not get null.
        if (!a.first) return false;
        return LargerFirst(a.first.get(), b.first.get());
    });
}

// 0 stands both for a single shared date and for no dates at all; a caller has to look at the
// extremes to tell them apart.
double RV_TNodesAndValues::dateSpanSeconds() const {
    const auto* low = qo_cast<QODate>(_lowest.get());
    const auto* high = qo_cast<QODate>(_highest.get());
    return low && high ? high->timeIntervalSinceDate(low) : 0;
}

TQORef<QODateInterval> RV_TNodesAndValues::dateInterval() const {
    if (!_hasDateValues) return TQORef<QODateInterval>();
    const auto* low = qo_cast<QODate>(_lowest.get());
    const auto* high = qo_cast<QODate>(_highest.get());
    if (!low || !high) return TQORef<QODateInterval>();
    if (low->isEqual(QODate::distantPast()) || low->isEqual(high)) return TQORef<QODateInterval>();
    // The interval runs forward, as both extremes start from the same value and move apart by the
    // same comparison.
    TAutoRef<QODateInterval*> interval((new QODateInterval)->initWithStartDate_endDate(low, high));
    return TQORef<QODateInterval>(interval.get());
}

TQORef<QOObject> RV_TNodesAndValues::objectForDisplay() {
    analyze();
    // A date range is handed over as an object although the display text holds it in words too.
    if (TQORef<QODateInterval> interval = dateInterval()) return TQORef<QOObject>(interval.get());
    if (_singleDate) return TQORef<QOObject>(_singleDate.get());
    if (_displayString.Length() > 0)
        return TQORef<QOObject>(const_cast<QOString*>(_displayString.StringRef()));
    return TQORef<QOObject>();
}

TString RV_TNodesAndValues::displayString() {
    analyze();
    return _displayString;
}

TString RV_TNodesAndValues::toolTipString() {
    analyze();
    return _toolTipString;
}

// The caller owns the result. Each new field has to be added here as well; the dirty flag goes
// along with the results, so a copy of an analysed object needs no recount.
QOObject* RV_TNodesAndValues::copy() const {
    auto* other = new RV_TNodesAndValues;
    other->_values = _values;
    other->_allNodes = _allNodes;
    other->_attribute = _attribute;
    other->_forPreview = _forPreview;
    // With a master of its own, a width set on the copy does not reach the original's pairs.
    if (RV_TNodesAndValues* m = master()) {
        TAutoRef<QOObject*> masterCopy(m->copy());
        other->_masterValues = masterCopy.get();
    }
    other->_isMasterAttribute = _isMasterAttribute;
    other->_hasNumericValues = _hasNumericValues;
    other->_hasDateValues = _hasDateValues;
    other->_canBeRanged = _canBeRanged;
    other->_canBeTotaled = _canBeTotaled;
    other->_canBeAveraged = _canBeAveraged;
    other->_dirty = _dirty;
    other->_lowest = _lowest;
    other->_highest = _highest;
    other->_total = _total;
    other->_uniqueValueCounts = _uniqueValueCounts;
    other->_valuesSortedByCount = _valuesSortedByCount;
    other->_displayString = _displayString;
    other->_toolTipString = _toolTipString;
    if (_singleDate) {
        TAutoRef<QOObject*> dateCopy(_singleDate->copy());
        other->_singleDate = static_cast<QODate*>(dateCopy.get());
    }
    return other;
}

// The node set and the values are compared by identity, which a copy meets because it shares them.
// The results of the analysis are left out, as they derive from the values.
bool RV_TNodesAndValues::isEqual(const QOObject* other) const {
    if (other == this) return true;
    if (!other || !other->isKindOfClass(RV_TNodesAndValues::Class())) return false;
    const auto* that = static_cast<const RV_TNodesAndValues*>(other);
    if (_attribute != that->_attribute || _allNodes != that->_allNodes || _forPreview != that->_forPreview)
        return false;
    if (_values.size() != that->_values.size()) return false;
    for (const auto& [node, value] : _values) {
        auto found = that->_values.find(node);
        if (found == that->_values.end() || found->second.get() != value.get()) return false;
    }
    RV_TNodesAndValues* mine = master();
    RV_TNodesAndValues* theirs = that->master();
    // A copy has another master object, so identity alone would make it unequal to its original.
    return mine == theirs || (mine && theirs && mine->isEqual(theirs));
}

// Uses only what isEqual requires to match, so equal objects hash alike. The hash changes as
// entries come and go: do not add values while the object is a key in a hash table.
size_t RV_TNodesAndValues::hash() const {
    return std::hash<TString>()(_attribute) ^ _values.size();
}
