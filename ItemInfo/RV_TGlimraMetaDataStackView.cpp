/*
 * Builds a vertical stack of title and value rows from a metadata dictionary in two passes:
 * populate turns the ordered names into tuples, dropping untitled, valueless or filtered ones,
 * then fits the tuples onto the existing rows and adds or removes the difference. Setting a
 * changed dictionary or another title-width view rebuilds by itself, while the plain accessors
 * take effect at the next populate. New rows take their look from the template row, so it has to
 * be set before the first rebuild. initCommon comes before all of this, since it makes the inner
 * stack view that populate and reset use.
 */
#include "ItemInfo/RV_TGlimraMetaDataStackView.h"

#include "ItemInfo/RV_TNodesAndValues.h"
#include "ItemInfo/StSetPostsFrameChangedNotifications.h"
#include "ItemInfo/UGlimraAttribute.h"
#include "Platform/Metadata/MDItemValues.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/Toolkit/QOCoder.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QODateInterval.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOViewController.h"
#include "Shared/Casts.h"
#include "Shared/TBaseFormatter.h"
#include "ItemInfo/RV_TDateTextField.h"
#include "Shared/Tavin/RV_TWhereFromTextField.h"
#include "Shared/Tavin/StChangeValueForKeyHelper.h"
#include "Shared/Tavin/TConstraintUtils.h"

#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

QO_DEFINE_CLASS(RV_TGlimraMetaDataStackView, RV_TUpdateLayerView)
QO_READONLY_PROPERTY("numRows", numRows)
QO_READONLY_PROPERTY("hiddenAttributesCountDelta", hiddenAttributesCountDelta)
QO_PROPERTY("glimraMetaData", glimraMetaData, setGlimraMetaData)
QO_METHOD(awakeFromNib, "awakeFromNib")
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_METHOD(populate, "populate")
QO_METHOD(reset, "reset")
QO_END_CLASS

namespace {

// The row of a name while rebuilding.
struct TRowTuple {
    TString name;
    TString title;
    bool kept = false;
    TQORef<QOObject> value;
    TString toolTip;
};

bool IsEmptyDictionary(const QODictionary* dictionary) {
    return !dictionary || dictionary->count() == 0;
}

// The row title of a name: a height's row shows its pair, a width shows in its height's row (no
// title of its own).
TString TitleForAttribute(const TString& name) {
    if (name == TString(kMDItemPixelHeight))
        return UGlimraAttribute::DisplayName(TString(kMDItemPixelDimensions));
    if (name == TString(kMDItemResolutionHeightDPI))
        return UGlimraAttribute::DisplayName(TString(kMDItemResolutionDimensions));
    if (name == TString(kMDItemPageHeight))
        return UGlimraAttribute::DisplayName(TString(kMDItemPageDimensions));
    if (name == TString(kMDItemPixelWidth) || name == TString(kMDItemResolutionWidthDPI) ||
        name == TString(kMDItemPageWidth))
        return TString();
    return UGlimraAttribute::DisplayName(name);
}

// The number of parts of a text split at every occurrence of a separator.
uint64_t PartCount(const TString& text, const TString& separator) {
    const std::u16string_view whole = text.StringRef() ? text.StringRef()->view() : std::u16string_view();
    const std::u16string_view sep =
        separator.StringRef() ? separator.StringRef()->view() : std::u16string_view();
    // An empty separator would be found again at the same position each time, so the loop below
    // would not end.
    if (sep.empty()) return 1;
    uint64_t parts = 1;
    // The search goes on after the whole separator, so matches don't overlap: "a, b, c" split at
    // ", " has two matches and three parts.
    for (size_t at = whole.find(sep); at != std::u16string_view::npos; at = whole.find(sep, at + sep.size()))
        ++parts;
    return parts;
}

// The text of a value, for counting its addresses.
TString TextOfValue(QOObject* value) {
    if (auto* string = qo_cast<QOString>(value)) return TString(string);
    return TString();
}

// Removes the download addresses of each node that has a URL; beeps once when any removal failed.
void RemoveWhereFroms(const TRENodeVector& nodes) {
    bool anyFailed = false;
    QOArray* names = QOArray::arrayWithObjects({const_cast<QOString*>(kMDItemWhereFroms)});
    for (const TRENode& node : nodes) {
        TQORef<QOURL> url = node.URL();
        if (!url) continue;
        bool removed = false;
        const bool ok = _MDItemRemoveAttributesWithURL(url.get(), names, &removed);
        // Both answers must be positive: a call that succeeds but removes nothing counts as a
        // failure too. A node without a URL was skipped above and doesn't count.
        if (!(ok && removed)) anyFailed = true;
    }
    if (anyFailed) QOApp->beep();
}

// Hugging and compression resistance are set per axis, so both are copied for each orientation;
// otherwise a new row would keep its own defaults and lay out unlike the template.
void CopyPrioritiesFrom(QOView* to, QOView* from) {
    for (QOLayoutConstraintOrientation o :
         {QOLayoutConstraintOrientationVertical, QOLayoutConstraintOrientationHorizontal}) {
        to->setContentHuggingPriority_forOrientation(from->contentHuggingPriorityForOrientation(o), o);
        to->setContentCompressionResistancePriority_forOrientation(
            from->contentCompressionResistancePriorityForOrientation(o), o);
    }
}

} // namespace

void RV_TGlimraMetaDataStackView::initCommon() {
    RV_TUpdateLayerView::initCommon();
    _maxAttributesToDisplay = std::numeric_limits<uint64_t>::max();
    setIsFlipped(true);
    _stackView = AdoptQORef((new QOStackView)->initWithFrame(bounds()));
    QOStackView* stack = _stackView.get();
    stack->setTranslatesAutoresizingMaskIntoConstraints(false);
    stack->setContentHuggingPriority_forOrientation(750, QOLayoutConstraintOrientationHorizontal);
    stack->setContentHuggingPriority_forOrientation(750, QOLayoutConstraintOrientationVertical);
    stack->setOrientation(QOUserInterfaceLayoutOrientationVertical);
    stack->setAlignment(QOLayoutAttributeLeading);
    stack->setDistribution(QOStackViewDistributionFill);
    stack->setSpacing(_interRowGap);
    // Hidden rows leave the layout but remain arranged subviews, which is why numRows subtracts
    // the detached ones.
    stack->setDetachesHiddenViews(true);
    addSubview(stack);
    ResizeWithSuperview(stack, TString("Glimra Stack View"), kViewEdgeAll);
}

void RV_TGlimraMetaDataStackView::awakeFromNib() {
    RV_TUpdateLayerView::awakeFromNib();
    setTranslatesAutoresizingMaskIntoConstraints(false);
    // The template is a subview only while loading; it is taken out here so that it isn't drawn,
    // and the strong reference keeps it alive as the source for new rows.
    if (_genericTitleAndValueView) _genericTitleAndValueView->removeFromSuperview();
}

void RV_TGlimraMetaDataStackView::aboutToTearDown() {
    // A rebuild after this would make new rows from a zero frame, without the template's font,
    // insets or priorities.
    _genericTitleAndValueView = nullptr;
    _viewForTitleWidth = nullptr;
}

void RV_TGlimraMetaDataStackView::setGlimraMetaData(QODictionary* dictionary) {
    // Held here because the assignment below drops the view's own reference, and the old
    // dictionary is still needed for the comparison.
    TQORef<QODictionary> old = _glimraMetaData;
    _glimraMetaData = dictionary;
    const bool oldEmpty = IsEmptyDictionary(old.get());
    const bool newEmpty = IsEmptyDictionary(dictionary);
    // Contents are compared only when both sides have entries, so neither is null at isEqual.
    // Passing the same object again compares equal and rebuilds nothing, even if its contents
    // changed in between.
    if (oldEmpty != newEmpty || (!oldEmpty && !newEmpty && !old->isEqual(dictionary))) populate();
}

void RV_TGlimraMetaDataStackView::setInterRowGap(double gap) {
    if (gap == _interRowGap) return;
    _interRowGap = gap;
    _stackView->setSpacing(gap);
}

void RV_TGlimraMetaDataStackView::setViewForTitleWidth(QOView* view) {
    if (view == _viewForTitleWidth.get()) return;
    _viewForTitleWidth = view;
    populate();
}

QOFont* RV_TGlimraMetaDataStackView::font() const {
    return _genericTitleAndValueView && _genericTitleAndValueView->titleField()
               ? _genericTitleAndValueView->titleField()->font()
               : nullptr;
}

void RV_TGlimraMetaDataStackView::setFont(QOFont* font) {
    // The template's font stands for that of all rows; when it already equals the new one, no row
    // is touched. Without a template, font() is null and the font is applied every time.
    if (!font || (this->font() && this->font()->isEqual(font))) return;
    auto apply = [font](RV_TTitleAndValueView* row) {
        if (!row) return;
        if (row->titleField()) row->titleField()->setFont(font);
        if (auto* value = qo_cast<QOControl>(row->valueView())) value->setFont(font);
    };
    apply(_genericTitleAndValueView.get());
    for (QOObject* o : *_stackView->arrangedSubviews())
        apply(qo_cast<RV_TTitleAndValueView>(o));
}

double RV_TGlimraMetaDataStackView::valueViewTopInset() const {
    return _genericTitleAndValueView ? _genericTitleAndValueView->valueViewTopInset() : 0;
}

void RV_TGlimraMetaDataStackView::setValueViewTopInset(double inset) {
    // The template's inset is the reference. Without a template it reads as 0, so setting 0 then
    // does nothing, while any other inset still goes to the existing rows.
    if (inset == valueViewTopInset()) return;
    if (_genericTitleAndValueView) _genericTitleAndValueView->setValueViewTopInset(inset);
    for (QOObject* o : *_stackView->arrangedSubviews())
        if (auto* row = qo_cast<RV_TTitleAndValueView>(o)) row->setValueViewTopInset(inset);
}

double RV_TGlimraMetaDataStackView::valueViewBottomInset() const {
    return _genericTitleAndValueView ? _genericTitleAndValueView->valueViewBottomInset() : 0;
}

void RV_TGlimraMetaDataStackView::setValueViewBottomInset(double inset) {
    if (inset == valueViewBottomInset()) return;
    if (_genericTitleAndValueView) _genericTitleAndValueView->setValueViewBottomInset(inset);
    for (QOObject* o : *_stackView->arrangedSubviews())
        if (auto* row = qo_cast<RV_TTitleAndValueView>(o)) row->setValueViewBottomInset(inset);
}

uint64_t RV_TGlimraMetaDataStackView::numRows() const {
    const uint64_t arranged = _stackView ? _stackView->arrangedSubviews()->count() : 0;
    const uint64_t detached = _stackView ? _stackView->detachedViews()->count() : 0;
    return arranged - detached;
}

QOArray* RV_TGlimraMetaDataStackView::prepareForAnimatingExpansion(QOObject*) {
    _populateForAnimating = true;
    populate();
    _populateForAnimating = false;
    // The caller gets its own array, so a later rebuild or reset doesn't change the list it is
    // animating. If no order was ever set, the answer is an empty array, not null.
    return _filterViews ? QOArray::arrayWithArray(_filterViews.get()) : QOArray::array();
}

void RV_TGlimraMetaDataStackView::reset() {
    {
        // numRows is computed from the stack, so its observers have to be told; the helper's scope
        // covers just the removal.
        StChangeValueForKeyHelper change(this, TString("numRows"));
        TQORef<QOArray> rows = QOArray::arrayWithArray(_stackView->arrangedSubviews());
        for (QOObject* o : *rows.get()) {
            auto* row = static_cast<QOView*>(o);
            _stackView->removeArrangedSubview(row);
            // Leaving the arranged list doesn't stop a row from being a subview, so it has to be
            // removed from its superview as well.
            row->removeFromSuperview();
        }
    }
    _glimraMetaData = nullptr;
    _filterViews = nullptr;
}

void RV_TGlimraMetaDataStackView::populate() {
    StSetPostsFrameChangedNotifications quiet(this, false);
    if (!_glimraMetaData) return;
    // Both helpers live until the function returns, so their scope encloses the whole rebuild;
    // they come after the null test, so a call without a dictionary announces nothing.
    StChangeValueForKeyHelper rowsChange(this, TString("numRows"));
    StChangeValueForKeyHelper hiddenChange(this, TString("hiddenAttributesCountDelta"));

    _hiddenAttributesCountDelta = 0;
    // Holds the present rows in order; the second pass takes them from the front, and what is left
    // at the end is surplus and removed.
    TQORef<QOMutableArray> oldRows = AdoptQORef(QOMutableArray::newMutableArray());
    oldRows->addObjectsFromArray(_stackView->arrangedSubviews());
    TQORef<QOMutableArray> newConstraints = AdoptQORef(QOMutableArray::newMutableArray());

    QODictionary* metaData = _glimraMetaData.get();
    QOArray* order = nullptr;
    if (_metaDataOrder) {
        _filterViews = AdoptQORef(QOMutableArray::newMutableArray());
        order = _metaDataOrder.get();
    } else {
        // Without an order the dictionary lists its own names. A missing or wrongly typed array
        // gives null, which the loop treats as no names, so all rows go.
        order = qo_cast<QOArray>(metaData->objectForKey(kNodeAttributesArrayKey));
    }

    // The tuples.
    std::vector<TRowTuple> tuples;
    const TString suffix = _addLabelSuffix ? LocalizedStringOrKey(KFSTR("IN_MD5")) : TString();
    for (QOObject* nameObject : order ? *order : *QOArray::array()) {
        // Tested against the tuples gathered so far, so skipped names don't use up the limit: with
        // a limit of 3 and one skipped name, the fourth name can still get a row. Names after the
        // limit aren't counted as hidden either.
        if (uint64_t(tuples.size()) == _maxAttributesToDisplay) break;
        auto* nameString = qo_cast<QOString>(nameObject);
        if (!nameString) continue;
        const TString name(nameString);
        TString title = TitleForAttribute(name);
        // Only a real title gets the suffix; an empty one with a suffix would pass the length test
        // below and give a width its own row.
        if (_addLabelSuffix && title.Length() > 0) title.Append(suffix);
        if (title.Length() == 0) continue;
        TRowTuple tuple{name, title, false, nullptr, TString()};
        if (metaData->count() > 0 && name.Length() > 0)
            if (auto* values = qo_cast<RV_TNodesAndValues>(metaData->objectForKey(nameString))) {
                tuple.toolTip = values->toolTipString();
                tuple.value = values->objectForDisplay();
            }
        // A name without an entry and an entry with nothing to display are treated alike: skipped,
        // or shown with the no-value text.
        if (!tuple.value) {
            if (!_showAttributesWithNoData) continue;
            tuple.value = const_cast<QOString*>(NoValueString().StringRef());
        }
        if (_metaDataOrder) {
            tuple.kept = _filteredMetadata && _filteredMetadata->containsObject(nameString);
            // The delta is positive for names the active filter hides and negative for shown names
            // it would hide. Of 5 names with values, 2 of them not in filteredMetadata, an active
            // filter gives +2 and 3 rows, an inactive one -2 and 5 rows.
            if (!tuple.kept) {
                if (_filterActive) {
                    ++_hiddenAttributesCountDelta;
                    if (!_populateForAnimating) continue;
                } else {
                    --_hiddenAttributesCountDelta;
                }
            }
        }
        tuples.push_back(std::move(tuple));
    }

    // The rows.
    RV_TTitleAndValueView* generic = _genericTitleAndValueView.get();
    RV_TTextField* previousTitle = nullptr;
    bool first = true;
    const TString separator = LocalizedStringOrKey(KFSTR("U31"));
    for (const TRowTuple& tuple : tuples) {
        // Dates are recognised by the value, download addresses by the name. A date attribute
        // without data holds the no-value string here and so gets a plain field.
        const bool isDate = qo_cast<QODate>(tuple.value.get()) || qo_cast<QODateInterval>(tuple.value.get());
        const bool isWhereFrom = tuple.name == TString(kMDItemWhereFroms);

        TQORef<RV_TTitleAndValueView> row;
        if (oldRows->count() > 0) {
            // Reused rows stay where they are in the stack, and new ones are appended only once
            // oldRows is empty, so the stack keeps the order of the tuples.
            row = static_cast<RV_TTitleAndValueView*>(oldRows->objectAtIndex(0));
            oldRows->removeObjectAtIndex(0);
            QOView* valueView = row->valueView();
            // Both kind tests must agree with the tuple: a plain field fits only a value that is
            // neither a date nor a download address. A misfit is dropped, and a new field is made
            // further down.
            const bool fits = valueView && bool(qo_cast<RV_TDateTextField>(valueView)) == isDate &&
                              bool(qo_cast<RV_TWhereFromTextField>(valueView)) == isWhereFrom;
            if (!fits) row->setValueView(nullptr);
        } else {
            row = AdoptQORef(static_cast<RV_TTitleAndValueView*>(
                (new RV_TTitleAndValueView)->initWithFrame(generic ? generic->bounds() : QOZeroRect)));
            // The row's own placeholder value view gives way to the field made below.
            row->setValueView(nullptr);
            // The title field is a copy, because a view can have only one superview and the
            // template has to keep its own.
            if (generic && generic->titleField())
                row->setTitleField(AdoptQORef(generic->titleField()->copyTextField()).get());
            if (generic) {
                row->setMaxTitleWidthPercentage(generic->maxTitleWidthPercentage());
                row->setValueViewTopInset(generic->valueViewTopInset());
                row->setValueViewBottomInset(generic->valueViewBottomInset());
                row->setTitleAndValueGap(generic->titleAndValueGap());
                row->setAllowWrappingTitle(generic->allowWrappingTitle());
                CopyPrioritiesFrom(row.get(), generic);
            }
            _stackView->addArrangedSubview(row.get());
            newConstraints->addObject(row->widthAnchor()->constraintEqualToAnchor(_stackView->widthAnchor()));
            if (_centerAligned) {
                // A new first row takes its title width from the outside view, a later new one
                // from the row above, so equal widths pass down the list.
                QOView* reference = first ? _viewForTitleWidth.get() : previousTitle;
                if (reference && row->titleField())
                    newConstraints->addObject(
                        row->titleField()->widthAnchor()->constraintEqualToAnchor(reference->widthAnchor()));
            }
        }
        previousTitle = row->titleField();
        first = false;

        if (_metaDataOrder && !tuple.kept && _filterViews) _filterViews->addObject(row.get());
        if (row->titleField())
            row->titleField()->setStringValue(const_cast<QOString*>(tuple.title.StringRef()));

        if (!row->valueView()) {
            auto* templateField = generic ? qo_cast<RV_TTextField>(generic->valueView()) : nullptr;
            const QORect frame = templateField ? templateField->bounds() : QOZeroRect;
            TQORef<RV_TTextField> field;
            if (isDate) {
                auto* dateField =
                    static_cast<RV_TDateTextField*>((new RV_TDateTextField)->initWithFrame(frame));
                dateField->setUseRelativeDates(_useRelativeDates);
                field = AdoptQORef(static_cast<RV_TTextField*>(dateField));
            } else if (isWhereFrom) {
                field = AdoptQORef(
                    static_cast<RV_TTextField*>((new RV_TWhereFromTextField)->initWithFrame(frame)));
            } else {
                field = AdoptQORef((new RV_TTextField)->initWithFrame(frame));
            }
            if (templateField) field->applySettingsFrom(templateField);
            row->setValueView(field.get());
        }
        auto* field = qo_cast<RV_TTextField>(row->valueView());
        if (!field) continue;

        if (auto* whereFrom = qo_cast<RV_TWhereFromTextField>(field)) {
            const TString text = TextOfValue(tuple.value.get());
            // The addresses may be joined by the localized separator or by line breaks, so the
            // larger count wins: three lines give 3 even where the separator occurs nowhere and
            // gives 1.
            whereFrom->setNumURLs(std::max(PartCount(text, separator), PartCount(text, TString("\n"))));
            // The nodes are copied into storage shared by both closures, which outlive this call
            // and must not depend on a dictionary that may be replaced.
            auto nodes = std::make_shared<TRENodeVector>();
            if (auto* values = qo_cast<RV_TNodesAndValues>(metaData->objectForKey(kMDItemWhereFroms)))
                *nodes = values->nodesWithValues();
            // Set anew on each rebuild; a reused field would otherwise go on acting on the nodes
            // of the former selection.
            whereFrom->setRemoveURLHandler([nodes] { RemoveWhereFroms(*nodes); });
            whereFrom->setRemoveURLValidator([nodes](RV_TMenuItem*) {
                for (const TRENode& node : *nodes)
                    if (!node.CanModify()) return false;
                // Also the answer for an empty list; a single node that can't be modified is
                // enough to refuse.
                return true;
            });
        }

        StSetPostsFrameChangedNotifications fieldQuiet(field, false);
        field->setObjectValue(tuple.value.get());
        field->setToolTip(tuple.toolTip.StringRef());
        field->setAutoAdjustHeightToFit(true);
        field->setAutoSizeToFit(true);
    }

    // Activated together after the loop, when the new rows are in the stack: a constraint between
    // views without a common ancestor can't be activated.
    if (newConstraints->count() > 0) QOLayoutConstraint::activateConstraints(newConstraints.get());

    for (QOObject* o : *oldRows.get()) {
        auto* row = static_cast<QOView*>(o);
        _stackView->removeArrangedSubview(row);
        row->removeFromSuperview();
    }
}

// ---------------------------------------------------------------------------------------------
// The interface file: the view with its template row, a row whose value view is a plain field.

namespace {

QOArray* BuildGlimraMetaDataStackViewNib(QOObject*, QOBundle*) {
    QOCoder* coder = QOCoder::coderWithDictionary(nullptr);
    TAutoRef<RV_TGlimraMetaDataStackView*> view(
        static_cast<RV_TGlimraMetaDataStackView*>((new RV_TGlimraMetaDataStackView)->initWithCoder(coder)));
    view->setFrame(QOMakeRect(0, 0, 260, 200));
    TAutoRef<RV_TTitleAndValueView*> row(static_cast<RV_TTitleAndValueView*>(
        (new RV_TTitleAndValueView)->initWithFrame(QOMakeRect(0, 0, 260, 17))));
    TAutoRef<RV_TTextField*> value(
        static_cast<RV_TTextField*>((new RV_TTextField)->initWithFrame(QOMakeRect(0, 0, 160, 17))));
    // The title keeps its width; the value wraps or shortens in what is left.
    value->setContentCompressionResistancePriority_forOrientation(250,
                                                                  QOLayoutConstraintOrientationHorizontal);
    row->titleField()->setContentCompressionResistancePriority_forOrientation(
        751, QOLayoutConstraintOrientationHorizontal);
    row->titleField()->setContentHuggingPriority_forOrientation(751, QOLayoutConstraintOrientationHorizontal);
    row->setValueView(value.get());
    row->setMaxTitleWidthPercentage(0.4);
    row->setTitleAndValueGap(8);
    view->addSubview(row.get());
    // Does the work of the outlet connection. It has to be set before awakeFromNib, which takes
    // the row out of the view through this reference.
    view->setGenericTitleAndValueView(row.get());
    return QOArray::arrayWithObjects({view.get()});
}

} // namespace

void RV_TGlimraMetaDataStackView::RegisterNib() {
    static std::once_flag sOnce;
    std::call_once(sOnce, [] {
        QONibBuilderRegistry::Register(kGlimraMetaDataStackViewNibName, &BuildGlimraMetaDataStackViewNib);
    });
}

RV_TGlimraMetaDataStackView* RV_TGlimraMetaDataStackView::glimraMetaDataStackViewFromNib(QOObject* owner) {
    RegisterNib();
    QOArray* objects = nullptr;
    // The literal name has to match kGlimraMetaDataStackViewNibName, under which RegisterNib
    // registers the builder; changing just one of them breaks loading.
    QONibBuilderRegistry::LoadNibNamed_bundle_owner_topLevelObjects(
        QOSTR("GlimraMetaDataStackView"), QOBundle::bundleForClass(Class()), owner, &objects);
    for (QOUInteger i = 0; objects && i < objects->count(); ++i)
        if (auto* view = qo_cast<RV_TGlimraMetaDataStackView>(objects->objectAtIndex(i))) return view;
    return nullptr;
}
