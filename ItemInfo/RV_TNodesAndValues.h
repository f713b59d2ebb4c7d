// The values of one metadata attribute over many items (a selection, or all items a pane
// describes), and what they come to: how many items have a value, how often each distinct value
// occurs, the lowest and highest value and the sum, and from these the summary text and tooltip of
// the attribute's row (a range with a total or average, a date range, or the distinct values with
// their counts).
//
// Widths and heights are gathered as pairs: the object of a height (the master) keeps a
// [width, height] array per node, and the object of the matching width, given the master, sends
// its values into the master's pairs and keeps none itself.
//
// No lock: an object is filled and read by one thread at a time.
#pragma once

#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Text/QODateFormatter.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// The separator of a list of values in one text (the main string table's "U31").
const TString& ValueListSeparator();

using TRENodeSet = std::unordered_set<TRENode>;

class RV_TNodesAndValues : public QOObject {
    QO_CLASS(RV_TNodesAndValues, QOObject)
public:
    RV_TNodesAndValues();
    // `allNodes`, when given, is every node the summary covers: a node without a value in it
    // counts as a node without value. The attribute's facts are read once, here.
    RV_TNodesAndValues* initWithAttribute_allNodes_forPreview(const TString& attribute,
                                                              std::shared_ptr<const TRENodeSet> allNodes,
                                                              bool forPreview);
    RV_TNodesAndValues* initWithAttribute_forPreview(const TString& attribute, bool forPreview);

    // Makes this the width object of `master`, which then keeps [width, height] pairs.
    void setMasterValues(RV_TNodesAndValues* master);
    void setIsMasterAttribute();

    // A node's value (null: none).
    void setValue_forNode(QOObject* value, const TRENode& node);
    // The nodes that have an entry, in no particular order.
    TRENodeVector nodesWithValues() const;

    // The nodes covered: the all-nodes set's size, else the entries.
    uint64_t count() const;
    // The nodes with a value (after an analysis, without an all-nodes set).
    uint64_t countNonNil() const;

    // Counts the values again after a change, then writes the texts (on every call).
    void analyze();

    double dateSpanSeconds() const;
    // From the lowest to the highest date; null without a lowest date, when the lowest is the
    // distant past, and when the two are the same date.
    TQORef<QODateInterval> dateInterval() const;

    // Each analyses first. The object shown: the date range, else the one date all items share,
    // else the display text when it is not empty, else null.
    TQORef<QOObject> objectForDisplay();
    TString displayString();
    TString toolTipString();

    // -- The texts (RV_TNodesAndValuesSummary.cpp).
    void computeDisplayStringAndToolTip();
    TString rangeString() const;
    TString totalString() const;
    TString averageString() const;
    TString dateRangeSummaryString() const;
    TString uniqueValuesAndCountsStringUpTo_onSeparateLines_lineLimit(int64_t upTo, bool onSeparateLines,
                                                                      uint64_t lineLimit) const;
    void computeToolTipStringAsAllUniqueValues();
    int digitsAfterDecimalForAverage() const;
    int digitsAfterDecimalForTotal() const;

    // A copy of its own master values and single date, sharing every other object.
    QOObject* copy() const override;
    bool isEqual(const QOObject* other) const override;
    size_t hash() const override;

    // Reading the analysis (tests and the panes).
    const TString& attribute() const { return _attribute; }
    QOObject* lowest() const { return _lowest.get(); }
    QOObject* highest() const { return _highest.get(); }
    double total() const { return _total; }
    QOObject* valueForNode(const TRENode& node) const;
    // The distinct values in display order with their counts; a null value is "no value".
    const std::vector<std::pair<TQORef<QOObject>, uint64_t>>& valuesSortedByCount() const {
        return _valuesSortedByCount;
    }
    // How many nodes have no value (the count of the null key).
    uint64_t nilCount() const;

protected:
    ~RV_TNodesAndValues() override;

private:
    // A value as a key: by the objects' own equality and hash; null is "no value".
    struct ValueHash {
        size_t operator()(const TQORef<QOObject>& value) const { return value ? value->hash() : 0; }
    };
    struct ValueEqual {
        bool operator()(const TQORef<QOObject>& a, const TQORef<QOObject>& b) const {
            return a.get() == b.get() || (a && b && a->isEqual(b.get()));
        }
    };
    void sortValuesByCount();
    RV_TNodesAndValues* master() const { return static_cast<RV_TNodesAndValues*>(_masterValues.get()); }

    std::unordered_map<TRENode, TQORef<QOObject>> _values;
    std::shared_ptr<const TRENodeSet> _allNodes;
    TString _attribute;
    bool _forPreview = false;
    // The master (an RV_TNodesAndValues) of a width object.
    TQORef<QOObject> _masterValues;
    bool _isMasterAttribute = false;
    bool _hasNumericValues = false;
    bool _hasDateValues = false;
    bool _canBeRanged = false;
    bool _canBeTotaled = false;
    bool _canBeAveraged = false;
    bool _dirty = false;
    TQORef<QOObject> _lowest;
    TQORef<QOObject> _highest;
    double _total = 0;
    std::unordered_map<TQORef<QOObject>, uint64_t, ValueHash, ValueEqual> _uniqueValueCounts;
    std::vector<std::pair<TQORef<QOObject>, uint64_t>> _valuesSortedByCount;
    TString _displayString;
    TString _toolTipString;
    TQORef<QODate> _singleDate;
};

// [width, height], the null object in place of a missing one.
TQORef<QOArray> WidthAndHeightArray(QOObject* width, QOObject* height);
// Orders two [width, height] pairs by area, then width, then height: -1, 0 or 1.
int CompareWidthAndHeight(const QOArray* a, const QOArray* b);
// " (" text ")".
TString InParens(const TString& text);
