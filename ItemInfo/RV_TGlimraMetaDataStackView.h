// RV_TGlimraMetaDataStackView: the metadata attributes of the selected items as a vertical list
// of title and value rows, one per attribute, in a given order: the attribute's display name as
// title and the summary of its values over the items (RV_TNodesAndValues) as value, dates in a
// date field and download addresses in a field that can remove them.
//
// Its input is one dictionary (glimraMetaData): under kNodeAttributesArrayKey the array of names,
// under each name an RV_TNodesAndValues; other entries are ignored. A width is shown in its
// height's row. With an order (metaDataOrder) the names the user switched off (not in
// filteredMetadata) are counted in hiddenAttributesCountDelta, and, while the filter is active,
// left out (or, while populating for an expansion animation, shown and listed in filterViews).
//
// Rows are reused from the top between rebuilds; a row keeps its value field while the field's
// kind (date, download addresses, plain) still fits. A rebuild activates its new constraints at
// once and posts no frame-change notifications. Every new row copies the template row of the
// view's interface file ("GlimraMetaDataStackView"). Main thread only.
#pragma once

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Toolkit/QOStackView.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TTitleAndValueView.h"
#include "Shared/Tavin/RV_TView.h"

#include <cstdint>
#include <limits>

class QOFont;

// The name of the view's interface file.
inline constexpr const char* kGlimraMetaDataStackViewNibName = "GlimraMetaDataStackView";

class RV_TGlimraMetaDataStackView : public RV_TUpdateLayerView {
    QO_CLASS(RV_TGlimraMetaDataStackView, RV_TUpdateLayerView)
public:
    void initCommon() override;
    void awakeFromNib() override;
    // Drops the template and the title-width view.
    void aboutToTearDown();

    // The template row (the interface file's outlet).
    RV_TTitleAndValueView* genericTitleAndValueView() const { return _genericTitleAndValueView.get(); }
    void setGenericTitleAndValueView(RV_TTitleAndValueView* row) { _genericTitleAndValueView = row; }

    QODictionary* glimraMetaData() const { return _glimraMetaData.get(); }
    // Stores the dictionary; rebuilds when exactly one of the old and new ones is empty (null
    // counts as empty) or when both have entries and differ.
    void setGlimraMetaData(QODictionary* dictionary);

    double interRowGap() const { return _interRowGap; }
    void setInterRowGap(double gap);
    QOView* viewForTitleWidth() const { return _viewForTitleWidth.get(); }
    // A different view is stored and the rows are rebuilt.
    void setViewForTitleWidth(QOView* view);

    // The template's title font; a different font goes to the template's and every row's title
    // and value fields.
    QOFont* font() const;
    void setFont(QOFont* font);
    double valueViewTopInset() const;
    void setValueViewTopInset(double inset);
    double valueViewBottomInset() const;
    void setValueViewBottomInset(double inset);

    // The arranged rows that are not detached.
    uint64_t numRows() const;

    // Rebuilds once with every row (filtered-out ones too) and answers a copy of filterViews, the
    // rows an expansion animation shows or hides.
    QOArray* prepareForAnimatingExpansion(QOObject* unused);
    // Removes every row and forgets the dictionary and filterViews.
    void reset();
    // The rebuild.
    void populate();

    // Plain accessors: the owner sets these, then calls populate.
    QOArray* metaDataOrder() const { return _metaDataOrder.get(); }
    void setMetaDataOrder(QOArray* order) { _metaDataOrder = order; }
    QOSet* filteredMetadata() const { return _filteredMetadata.get(); }
    void setFilteredMetadata(QOSet* names) { _filteredMetadata = names; }
    bool isFilterActive() const { return _filterActive; }
    void setFilterActive(bool active) { _filterActive = active; }
    uint64_t maxAttributesToDisplay() const { return _maxAttributesToDisplay; }
    void setMaxAttributesToDisplay(uint64_t count) { _maxAttributesToDisplay = count; }
    bool addLabelSuffix() const { return _addLabelSuffix; }
    void setAddLabelSuffix(bool flag) { _addLabelSuffix = flag; }
    bool showAttributesWithNoData() const { return _showAttributesWithNoData; }
    void setShowAttributesWithNoData(bool flag) { _showAttributesWithNoData = flag; }
    bool useRelativeDates() const { return _useRelativeDates; }
    void setUseRelativeDates(bool flag) { _useRelativeDates = flag; }
    QOStackView* stackView() const { return _stackView.get(); }
    int64_t hiddenAttributesCountDelta() const { return _hiddenAttributesCountDelta; }
    bool centerAligned() const { return _centerAligned; }
    // The rows of filtered-out names of the last rebuild with an order.
    QOArray* filterViews() const { return _filterViews.get(); }

    // Registers the interface file's builder (once), and loads it: the view (autoreleased), awake.
    static void RegisterNib();
    static RV_TGlimraMetaDataStackView* glimraMetaDataStackViewFromNib(QOObject* owner);

private:
    TQORef<RV_TTitleAndValueView> _genericTitleAndValueView;
    TQORef<QOMutableArray> _filterViews;
    bool _populateForAnimating = false;
    bool _filterActive = false;
    bool _addLabelSuffix = false;
    bool _showAttributesWithNoData = false;
    bool _useRelativeDates = false;
    bool _centerAligned = false;
    TQORef<QOStackView> _stackView;
    TQORef<QODictionary> _glimraMetaData;
    TQORef<QOArray> _metaDataOrder;
    TQORef<QOSet> _filteredMetadata;
    int64_t _hiddenAttributesCountDelta = 0;
    double _interRowGap = 0;
    uint64_t _maxAttributesToDisplay = std::numeric_limits<uint64_t>::max();
    TQORef<QOView> _viewForTitleWidth;
};
