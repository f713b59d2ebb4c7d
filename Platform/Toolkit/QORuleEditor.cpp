/*
 * Keeps a tree of rows and shows it as a flat list, where each row holds a path of criteria picked
 * from a second tree that the delegate supplies on demand. Rows are named by display index, their
 * position in the depth-first walk done by flatten, so an index goes stale as soon as rows are
 * added or removed. Edits change the tree inside a key-value change of "rows", then go through
 * rowsChanged, which lays out the views and can announce the change. Layout builds or reuses the
 * views of each row. Button and pop-up actions look up the row that owns the sender and call the
 * same editing methods as client code.
 */
#include "Platform/Toolkit/QORuleEditor.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOButton.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOEventState.h"
#include "Platform/Toolkit/QOLayoutDirection.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOPopUpButton.h"
#include "Platform/Toolkit/QOTextField.h"

#include <algorithm>

QOString* const QORuleEditorRowsDidChangeNotification = QOSTR("QORuleEditorRowsDidChangeNotification");
// The four keys below are written by dictionaryForRow and read by rowFromDictionary, so the result
// of rows can be handed back to setRows.
QOString* const QORuleEditorCriteriaKey = QOSTR("criteria");
QOString* const QORuleEditorDisplayValuesKey = QOSTR("displayValues");
QOString* const QORuleEditorRowTypeKey = QOSTR("rowType");
QOString* const QORuleEditorSubrowsKey = QOSTR("subrows");

// The comparison and the rows-did-change selectors are not in this list; they are tested with
// respondsToSelector before they are called.
QO_DEFINE_PROTOCOL(QORuleEditorDelegate,
                   {"ruleEditor:numberOfChildrenForCriterion:withRowType:", "ruleEditor:child:forCriterion:withRowType:",
                    "ruleEditor:displayValueForCriterion:inRow:"})

QO_DEFINE_CLASS(QORuleEditor, QOControl)
QO_PROPERTY("rows", rows, setRows)
QO_EDITABLE_BINDING("rows")
QO_METHOD(addRow, "addRow:")
QO_METHOD(plusButtonPressed, "_plusButtonPressed:")
QO_METHOD(minusButtonPressed, "_minusButtonPressed:")
QO_METHOD(popUpChanged, "_popUpChanged:")
QO_END_CLASS

namespace {

// Rows nested deeper than this are dropped when rows are set, and a criteria path stops there:
// a tree or a stored row of any depth cannot exhaust the stack.
constexpr int kRuleEditorMaxDepth = 32;
// Limits stored criteria, and also ends fillPath when a delegate keeps offering children and the
// path would never reach a leaf.
constexpr size_t kRuleEditorMaxColumns = 64;
constexpr double kRuleEditorMargin = 8;
constexpr double kRuleEditorGap = 4;
constexpr double kRuleEditorIndent = 20;
constexpr double kRuleEditorButtonSize = 20;

// Call this only after the delegate has been found to respond to the selector, as orderedChildren
// does.
QOComparisonResult (QORuleEditorDelegate::*const kRuleEditorCompare)(QORuleEditor*, QOObject*, QOObject*, QOString*,
                                                                      QOObject*, QOString*) =
        &QORuleEditorDelegate::
                ruleEditor_parentCriterion_compareCriterion_withLocalizedDisplayValue_toCriterion_withLocalizedDisplayValue;

// A delegate may make a new object for a criterion on each call, so identity is only the quick
// test and isEqual decides. Two nulls match; a null and an object do not.
bool RuleEditorSameCriterion(QOObject* a, QOObject* b) {
    if (a == b) return true;
    return a && b && a->isEqual(b);
}

} // namespace

// One row: its path of criteria with their display values, its sub-rows, and the views last built
// for it (kept while the path stays the same).
struct QORuleEditor::Row {
    // Only a compound row may hold sub-rows: both rowFromDictionary and the insert method refuse
    // them for a simple row.
    QORuleEditorRowType type = QORuleEditorRowTypeSimple;
    // criteria[0] is a root criterion, and criteria[c] is a child of criteria[c - 1].
    std::vector<QOStrong<QOObject>> criteria;
    // Same length as criteria at all times, because the code indexes both with one column number;
    // an entry may be null.
    std::vector<QOStrong<QOObject>> displayValues;
    // Owns the sub-rows. Held by pointer, a Row keeps its address when the vector grows or the row
    // moves to another parent.
    std::vector<std::unique_ptr<Row>> subrows;
    // Does not own; null for a top-level row. Must be set again whenever the row moves to another
    // parent.
    Row* parent = nullptr;

    // Null until the row is first laid out.
    QOStrong<QOView> view;
    QOStrong<QOButton> minus;
    QOStrong<QOButton> plus;
    // Per column: the view shown (a pop-up menu, a text or the control) and, for a pop-up menu,
    // the child index of each of its items (-1 for a separator).
    std::vector<QOStrong<QOView>> columnViews;
    // As long as columnViews; a column without a pop-up menu has an empty list.
    std::vector<std::vector<long>> itemChildren;
    // The criteria and values at the last build, compared by address and never dereferenced.
    std::vector<QOObject*> builtFor;
    std::vector<QOObject*> builtValues;
    // Set when the views are out of date although the path holds the same objects, for instance
    // after a change of formatting dictionary.
    bool needsRebuild = true;
};

// The constructor and destructor stand below Row because destroying the unique_ptrs in fRows needs
// the complete type.
QORuleEditor::QORuleEditor() = default;

QORuleEditor::~QORuleEditor() = default;

QORuleEditor* QORuleEditor::initWithFrame(QORect frame) {
    if (!QOControl::initWithFrame(frame)) return nullptr;
    return this;
}

// The strong reference taken here ends with the call, so the returned pointer does not keep the
// delegate alive. Callers have to expect null.
QORuleEditorDelegate* QORuleEditor::delegate() const {
    QOStrong<QOObject> object = fDelegate.lock();
    return object ? qo_protocol_cast<QORuleEditorDelegate>(object.get()) : nullptr;
}

// Just stores the delegate: existing rows keep their paths until reloadCriteria or another edit
// asks the new delegate.
void QORuleEditor::setDelegate(QORuleEditorDelegate* delegate) {
    fDelegate.set(delegate ? delegate->qoObject() : nullptr);
}

void QORuleEditor::setFormattingDictionary(QODictionary* dictionary) {
    fFormattingDictionary = dictionary;
    // The criteria and display values stay the same objects here, so without the flag
    // rebuildRowView would keep the old titles.
    for (Row* row : [&] {
             std::vector<Row*> all;
             flatten(all);
             return all;
         }())
        row->needsRebuild = true;
    // The rows themselves are unchanged, so nothing is announced.
    rowsChanged(false);
}

// The display string itself is the lookup key. Without an entry of string kind the text is shown
// as it is, and null becomes an empty string.
QOString* QORuleEditor::localizedDisplayValue(QOString* displayValue) const {
    if (!displayValue) return QOSTR("");
    if (fFormattingDictionary)
        if (QOString* text = QOAsKind<QOString>(fFormattingDictionary->objectForKey(displayValue))) return text;
    return displayValue;
}

// The layout pass is what shows or hides the plus and minus buttons.
void QORuleEditor::setEditable(bool editable) {
    fEditable = editable;
    rowsChanged(false);
}

void QORuleEditor::setRowHeight(double height) {
    // Keeps the height at 1 or more, so 0 and negative values give 1. NaN gives 1 as well, because
    // 1.0 < NaN is false and std::max then returns its first argument.
    fRowHeight = std::max(1.0, height);
    rowsChanged(false);
}

// -- Rows as dictionaries

QOMutableDictionary* QORuleEditor::dictionaryForRow(const Row& row) const {
    // Criteria and values go out as parallel arrays, and sub-rows as nested dictionaries of the
    // same form. A row without sub-rows gets an empty array, not a missing key.
    QOMutableArray* criteria = QOMutableArray::mutableArray();
    for (const auto& c : row.criteria) criteria->addObject(c.get());
    QOMutableArray* values = QOMutableArray::mutableArray();
    for (const auto& v : row.displayValues) values->addObject(v.get());
    QOMutableArray* subrows = QOMutableArray::mutableArray();
    for (const auto& sub : row.subrows) subrows->addObject(dictionaryForRow(*sub));
    QOMutableDictionary* out = QOMutableDictionary::dictionary();
    out->setObject_forKey(criteria, QORuleEditorCriteriaKey);
    out->setObject_forKey(values, QORuleEditorDisplayValuesKey);
    out->setObject_forKey(QONumber::numberWithInteger(row.type), QORuleEditorRowTypeKey);
    out->setObject_forKey(subrows, QORuleEditorSubrowsKey);
    return out;
}

// Built anew on each call from the top-level rows, so changing the returned array does not change
// the editor; setRows does.
QOArray* QORuleEditor::rows() const {
    QOMutableArray* out = QOMutableArray::mutableArray();
    for (const auto& row : fRows) out->addObject(dictionaryForRow(*row));
    return out;
}

std::unique_ptr<QORuleEditor::Row> QORuleEditor::rowFromDictionary(QODictionary* dictionary, int depth) {
    // Depth starts at 0 for top-level rows, so depths 0 to 32 are kept and a row at depth 33 is
    // dropped along with everything below it. An array entry that is not a dictionary arrives here
    // as null and is skipped too.
    if (!dictionary || depth > kRuleEditorMaxDepth) return nullptr;
    auto row = std::make_unique<Row>();
    // A missing type, or a number other than the compound one, leaves the row simple.
    if (QONumber* type = QOAsKind<QONumber>(dictionary->objectForKey(QORuleEditorRowTypeKey)))
        row->type = type->integerValue() == QORuleEditorRowTypeCompound ? QORuleEditorRowTypeCompound
                                                                     : QORuleEditorRowTypeSimple;
    QOArray* criteria = QOAsKind<QOArray>(dictionary->objectForKey(QORuleEditorCriteriaKey));
    QOArray* values = QOAsKind<QOArray>(dictionary->objectForKey(QORuleEditorDisplayValuesKey));
    // A row stored with 100 criteria keeps its first 64; a missing array gives an empty path,
    // which setRows then fills.
    const long count = criteria ? std::min<long>(static_cast<long>(criteria->count()), kRuleEditorMaxColumns) : 0;
    for (long i = 0; i < count; ++i) {
        row->criteria.emplace_back(criteria->objectAtIndex(i));
        // A values array that is too short or absent leaves null entries, so both vectors stay
        // equally long. setRows asks the delegate for the gaps.
        row->displayValues.emplace_back(values && i < static_cast<long>(values->count()) ? values->objectAtIndex(i) : nullptr);
    }
    // Sub-rows stored under a simple row are ignored.
    if (row->type == QORuleEditorRowTypeCompound)
        if (QOArray* subrows = QOAsKind<QOArray>(dictionary->objectForKey(QORuleEditorSubrowsKey)))
            for (long i = 0; i < static_cast<long>(subrows->count()); ++i)
                if (auto sub = rowFromDictionary(QOAsKind<QODictionary>(subrows->objectAtIndex(i)), depth + 1)) {
                    // The address stays valid after the return, since moving the unique_ptr does
                    // not move the Row.
                    sub->parent = row.get();
                    row->subrows.push_back(std::move(sub));
                }
    return row;
}

void QORuleEditor::setRows(QOArray* rows) {
    // Old rows go and new rows are completed within one change, so observers do not see rows whose
    // paths are still being filled.
    QOChangeValueForKey(this, QOSTR("rows"), [&] {
        for (const auto& row : fRows)
            if (row->view) row->view->removeFromSuperview();
        std::vector<Row*> old;
        // The views have to leave the editor before clear(), because the rows hold the record of
        // which views are theirs.
        flatten(old);
        for (Row* row : old)
            if (row->view) row->view->removeFromSuperview();
        fRows.clear();
        if (rows)
            for (long i = 0; i < static_cast<long>(rows->count()); ++i)
                if (auto row = rowFromDictionary(QOAsKind<QODictionary>(rows->objectAtIndex(i)), 0))
                    fRows.push_back(std::move(row));
        // Rows without criteria get the tree's first path; display values left out are asked for.
        std::vector<Row*> all;
        flatten(all);
        // The position in the flattened list is the display index that the delegate expects.
        for (size_t i = 0; i < all.size(); ++i) {
            Row& row = *all[i];
            if (row.criteria.empty()) {
                fillPath(row, 0);
                continue;
            }
            // Only null values are asked for, so values passed in, including live controls, are
            // kept.
            for (size_t c = 0; c < row.criteria.size(); ++c)
                if (!row.displayValues[c])
                    if (QORuleEditorDelegate* d = delegate())
                        row.displayValues[c] = d->ruleEditor_displayValueForCriterion_inRow(
                                this, row.criteria[c].get(), static_cast<long>(i));
        }
    });
    // Layout comes first, so a receiver of the notification finds views that match the new rows.
    rowsChanged(false);
    postRowsDidChange();
}

// -- Rows by display index

void QORuleEditor::flatten(std::vector<Row*>& out) const {
    // Defines display order: a row comes directly before its own sub-rows. If A holds B and C, and
    // D follows A, the order is A, B, C, D with indexes 0 to 3. Rows are appended to out, which is
    // not cleared first.
    struct Walk {
        static void Add(const std::vector<std::unique_ptr<Row>>& rows, std::vector<Row*>& out) {
            for (const auto& row : rows) {
                out.push_back(row.get());
                Add(row->subrows, out);
            }
        }
    };
    Walk::Add(fRows, out);
}

// The returned pointer is good until that row is removed; unlike an index, it survives changes to
// other rows.
QORuleEditor::Row* QORuleEditor::rowAt(long displayIndex) const {
    if (displayIndex < 0) return nullptr;
    std::vector<Row*> all;
    flatten(all);
    return displayIndex < static_cast<long>(all.size()) ? all[displayIndex] : nullptr;
}

// The inverse of rowAt. It compares addresses without reading through row, and gives -1 when the
// row is not in the tree.
long QORuleEditor::displayIndexOf(const Row* row) const {
    std::vector<Row*> all;
    flatten(all);
    auto it = std::find(all.begin(), all.end(), row);
    return it == all.end() ? -1 : static_cast<long>(it - all.begin());
}

// Counts rows at every level, not just the top-level ones.
long QORuleEditor::numberOfRows() const {
    std::vector<Row*> all;
    flatten(all);
    return static_cast<long>(all.size());
}

// An index outside the rows also reads as simple.
QORuleEditorRowType QORuleEditor::rowTypeForRow(long row) const {
    Row* r = rowAt(row);
    return r ? r->type : QORuleEditorRowTypeSimple;
}

// The answer is -1 both for a top-level row and for an index outside the rows.
long QORuleEditor::parentRowForRow(long row) const {
    Row* r = rowAt(row);
    return r && r->parent ? displayIndexOf(r->parent) : -1;
}

// Direct sub-rows only, so the indexes can have gaps: if row 0 holds B and C, and B holds one row,
// the result is 1 and 3.
QOIndexSet* QORuleEditor::subrowIndexesForRow(long row) const {
    QOMutableIndexSet* out = QOMutableIndexSet::indexSet();
    Row* r = rowAt(row);
    if (!r) return out;
    for (const auto& sub : r->subrows) out->addIndex(displayIndexOf(sub.get()));
    return out;
}

QOArray* QORuleEditor::criteriaForRow(long row) const {
    QOMutableArray* out = QOMutableArray::mutableArray();
    if (Row* r = rowAt(row))
        for (const auto& c : r->criteria) out->addObject(c.get());
    return out;
}

QOArray* QORuleEditor::displayValuesForRow(long row) const {
    QOMutableArray* out = QOMutableArray::mutableArray();
    if (Row* r = rowAt(row))
        for (const auto& v : r->displayValues) out->addObject(v.get());
    return out;
}

// Matches by identity, not isEqual. If several rows share one value object, the first in display
// order is returned.
long QORuleEditor::rowForDisplayValue(QOObject* displayValue) const {
    if (!displayValue) return -1;
    std::vector<Row*> all;
    flatten(all);
    for (size_t i = 0; i < all.size(); ++i) {
        for (const auto& v : all[i]->displayValues)
            if (v.get() == displayValue) return static_cast<long>(i);
        // A menu item of a row's pop-up menu (an item with an action of its own is sent before the
        // pop-up menu takes it as the row's choice).
        for (const auto& view : all[i]->columnViews)
            if (auto* popUp = QOAsKind<QOPopUpButton>(view.get()))
                if (QOMenu* menu = popUp->menu())
                    for (long k = 0; k < menu->numberOfItems(); ++k)
                        if (menu->itemAtIndex(k) == displayValue) return static_cast<long>(i);
    }
    return -1;
}

// -- Editing

void QORuleEditor::fillPath(Row& row, size_t fromColumn) {
    // Keeps the first fromColumn entries. The min stops resize from growing the path with null
    // criteria.
    row.criteria.resize(std::min(fromColumn, row.criteria.size()));
    row.displayValues.resize(row.criteria.size());
    QORuleEditorDelegate* d = delegate();
    // Without a delegate the path stays cut at fromColumn.
    if (!d) return;
    // The row must already be in the tree; otherwise the delegate would be given index -1.
    const long rowIndex = displayIndexOf(&row);
    // A null parent asks the delegate for the root criteria.
    QOObject* parent = row.criteria.empty() ? nullptr : row.criteria.back().get();
    while (row.criteria.size() < kRuleEditorMaxColumns) {
        // Takes the first child at each step until a criterion has none. With roots A and B, where
        // A has one childless child A1, an empty row becomes A, A1.
        if (d->ruleEditor_numberOfChildrenForCriterion_withRowType(this, parent, row.type) <= 0) break;
        QOObject* child = d->ruleEditor_child_forCriterion_withRowType(this, 0, parent, row.type);
        if (!child) break;
        row.criteria.emplace_back(child);
        row.displayValues.emplace_back(d->ruleEditor_displayValueForCriterion_inRow(this, child, rowIndex));
        parent = child;
    }
    row.needsRebuild = true;
}

void QORuleEditor::insertRowAtIndex_withType_asSubrowOfRow_animate(long index, QORuleEditorRowType type,
                                                                   long parentRow, bool) {
    // The index is a display index in the whole list, not a position among siblings. All checks
    // come before the change begins, so a refused insert tells observers nothing.
    std::vector<std::unique_ptr<Row>>* siblings = &fRows;
    Row* parent = nullptr;
    if (parentRow >= 0) {
        parent = rowAt(parentRow);
        if (!parent || parent->type != QORuleEditorRowTypeCompound) return;
        siblings = &parent->subrows;
        // A sub-row is shown below its parent, so an index at or before the parent cannot be met.
        if (index <= parentRow) return;
    }
    const long total = numberOfRows();
    // An index equal to total is allowed and appends.
    if (index < 0 || index > total) return;
    // The new row goes before the first sibling shown at or after the index.
    size_t position = siblings->size();
    // The row may end up later than asked, since it cannot split another row's sub-rows. With P at
    // 0, its sub-rows at 1 and 2, and Q at 3, a top-level insert at 1 lands before Q and is shown
    // at 3. With no sibling at or after the index, the row goes last.
    for (size_t i = 0; i < siblings->size(); ++i)
        if (displayIndexOf((*siblings)[i].get()) >= index) {
            position = i;
            break;
        }
    auto row = std::make_unique<Row>();
    row->type = type;
    row->parent = parent;
    // Taken before the move below, which leaves row empty.
    Row* added = row.get();
    QOChangeValueForKey(this, QOSTR("rows"), [&] {
        siblings->insert(siblings->begin() + static_cast<long>(position), std::move(row));
        // Runs after the insert, because fillPath looks up the row's display index in the tree.
        fillPath(*added, 0);
    });
    rowsChanged(true);
}

void QORuleEditor::addRow(QOObject*) {
    // Passing the total as index puts the new row after all others, at top level.
    insertRowAtIndex_withType_asSubrowOfRow_animate(static_cast<long>(fRows.size()) == 0 ? 0 : numberOfRows(),
                                                    QORuleEditorRowTypeSimple, -1, false);
}

// Removes the row with all its sub-rows. A compound parent stays even when it loses its last
// sub-row.
void QORuleEditor::removeRowAtIndex(long row) {
    Row* r = rowAt(row);
    if (!r) return;
    auto& siblings = r->parent ? r->parent->subrows : fRows;
    QOChangeValueForKey(this, QOSTR("rows"), [&] {
        // Row views are all direct subviews of the editor, not nested like the rows, so the view
        // of each descendant has to be taken out on its own.
        std::vector<Row*> gone{r};
        struct Walk {
            static void Add(Row* row, std::vector<Row*>& out) {
                for (const auto& sub : row->subrows) {
                    out.push_back(sub.get());
                    Add(sub.get(), out);
                }
            }
        };
        Walk::Add(r, gone);
        for (Row* g : gone)
            if (g->view) g->view->removeFromSuperview();
        // Erasing the unique_ptr destroys the row and its whole subtree; r and the pointers in
        // gone must not be used after this.
        siblings.erase(std::find_if(siblings.begin(), siblings.end(), [&](const auto& p) { return p.get() == r; }));
    });
    rowsChanged(true);
}

void QORuleEditor::removeRowsAtIndexes_includeSubrows(QOIndexSet* indexes, bool includeSubrows) {
    if (!indexes) return;
    // Indexes shift with each removal, so they are turned into row pointers up front.
    std::vector<Row*> all;
    flatten(all);
    std::vector<Row*> chosen;
    // Goes from the last index to the first, so a sub-row is removed before its parent. In the
    // other order, removing the parent would free a row still waiting in chosen. Indexes past the
    // end are skipped.
    for (QOUInteger i = indexes->lastIndex(); i != QOIndexSet::kNotFound; i = indexes->indexLessThanIndex(i))
        if (i < all.size()) chosen.push_back(all[i]);
    for (Row* r : chosen) {
        // Looked up afresh, because earlier removals may have moved the row.
        const long index = displayIndexOf(r);
        if (index < 0) continue;
        if (!includeSubrows && !r->subrows.empty()) {
            // The sub-rows take the row's place in its parent.
            auto& siblings = r->parent ? r->parent->subrows : fRows;
            auto at = std::find_if(siblings.begin(), siblings.end(), [&](const auto& p) { return p.get() == r; });
            // Detached from r first, so that removing r below does not take them along.
            std::vector<std::unique_ptr<Row>> moved = std::move(r->subrows);
            r->subrows.clear();
            // They now belong to r's own parent, or to the top level when that is null.
            for (auto& m : moved) m->parent = r->parent;
            // Kept as a number because the insert may invalidate the iterator. With siblings X, R,
            // Y and R holding a and b, the list becomes X, R, a, b, Y, and removing R leaves X, a,
            // b, Y.
            const long offset = at - siblings.begin();
            siblings.insert(siblings.begin() + offset + 1, std::make_move_iterator(moved.begin()),
                            std::make_move_iterator(moved.end()));
        }
        // The index still holds after the sub-rows have moved, since they are shown after r in
        // both arrangements. Each chosen row is removed as a change of its own, with its own
        // notification.
        removeRowAtIndex(index);
    }
}

void QORuleEditor::setCriteria_andDisplayValues_forRowAtIndex(QOArray* criteria, QOArray* values, long row) {
    Row* r = rowAt(row);
    // Null criteria change nothing, whereas null values are allowed and make the delegate supply
    // them.
    if (!r || !criteria) return;
    QOChangeValueForKey(this, QOSTR("rows"), [&] {
        r->criteria.clear();
        r->displayValues.clear();
        QORuleEditorDelegate* d = delegate();
        for (long i = 0; i < static_cast<long>(criteria->count()) && i < static_cast<long>(kRuleEditorMaxColumns); ++i) {
            QOObject* c = criteria->objectAtIndex(i);
            r->criteria.emplace_back(c);
            QOObject* v = values && i < static_cast<long>(values->count()) ? values->objectAtIndex(i) : nullptr;
            // The delegate is asked only where the caller gave no value for the column.
            if (!v && d) v = d->ruleEditor_displayValueForCriterion_inRow(this, c, row);
            r->displayValues.emplace_back(v);
        }
        // The path goes on to a criterion without children.
        fillPath(*r, r->criteria.size());
    });
    rowsChanged(true);
}

void QORuleEditor::reloadCriteria() {
    QORuleEditorDelegate* d = delegate();
    std::vector<Row*> all;
    flatten(all);
    // Keeps the longest start of each path that the delegate still offers and refills the rest. If
    // B no longer offers C, the path A, B, C keeps two entries and goes on with B's first child.
    QOChangeValueForKey(this, QOSTR("rows"), [&] {
        for (size_t i = 0; i < all.size(); ++i) {
            Row& row = *all[i];
            QOObject* parent = nullptr;
            size_t keep = 0;
            // Without a delegate keep stays 0, and fillPath then empties the path.
            for (; d && keep < row.criteria.size(); ++keep) {
                const long n = d->ruleEditor_numberOfChildrenForCriterion_withRowType(this, parent, row.type);
                bool found = false;
                // The child may sit at another index than before, so all children are searched by
                // equality.
                for (long k = 0; k < n && !found; ++k)
                    found = RuleEditorSameCriterion(
                            d->ruleEditor_child_forCriterion_withRowType(this, k, parent, row.type),
                            row.criteria[keep].get());
                if (!found) break;
                // A live control keeps its value; any other display value is asked again.
                if (!QOAsKind<QOView>(row.displayValues[keep].get()))
                    row.displayValues[keep] = d->ruleEditor_displayValueForCriterion_inRow(
                            this, row.criteria[keep].get(), static_cast<long>(i));
                // Goes on from the stored criterion, which is equal to the child just found but
                // may be a different object.
                parent = row.criteria[keep].get();
            }
            fillPath(row, keep);
            // The other choices in a pop-up menu may have changed even where the path did not.
            row.needsRebuild = true;
        }
    });
    rowsChanged(true);
}

QOArray* QORuleEditor::childrenForColumn_ofRow(long column, long row) const {
    QOMutableArray* out = QOMutableArray::mutableArray();
    Row* r = rowAt(row);
    QORuleEditorDelegate* d = delegate();
    // A column equal to the path length is valid and means the children of the last criterion.
    if (!r || !d || column < 0 || column > static_cast<long>(r->criteria.size())) return out;
    // The delegate methods take a non-const editor.
    auto* self = const_cast<QORuleEditor*>(this);
    QOObject* parent = column == 0 ? nullptr : r->criteria[column - 1].get();
    const long n = d->ruleEditor_numberOfChildrenForCriterion_withRowType(self, parent, r->type);
    std::vector<long> order = orderedChildren(*r, column);
    // orderedChildren asks the delegate for the count again, so each index is checked against the
    // count read here.
    for (long k : order)
        if (k < n) out->addObject(d->ruleEditor_child_forCriterion_withRowType(self, k, parent, r->type));
    return out;
}

std::vector<long> QORuleEditor::orderedChildren(const Row& row, long column) const {
    // Returns the delegate's child indexes in the order to show them. With children titled b, a, c
    // and a delegate that compares alphabetically, the result is 1, 0, 2. The column must lie
    // between 0 and the path length, which callers ensure.
    std::vector<long> order;
    QORuleEditorDelegate* d = delegate();
    if (!d) return order;
    auto* self = const_cast<QORuleEditor*>(this);
    QOObject* parent = column == 0 ? nullptr : row.criteria[column - 1].get();
    const long n = d->ruleEditor_numberOfChildrenForCriterion_withRowType(self, parent, row.type);
    // Holds strong references, because a child the delegate makes for a single call has to last
    // through the sort.
    struct Entry {
        long index;
        QOStrong<QOObject> child;
        QOStrong<QOString> title;
    };
    std::vector<Entry> entries;
    for (long k = 0; k < n; ++k) {
        QOObject* child = d->ruleEditor_child_forCriterion_withRowType(self, k, parent, row.type);
        // The index -1 says that the value is wanted for no particular row.
        QOObject* value = d->ruleEditor_displayValueForCriterion_inRow(self, child, -1);
        QOString* title = nullptr;
        if (auto* s = QOAsKind<QOString>(value))
            title = localizedDisplayValue(s);
        else if (auto* item = QOAsKind<QOMenuItem>(value))
            title = item->title();
        // A value that is neither a string nor a menu item, such as a control, is compared with an
        // empty title.
        entries.push_back({k, QOStrong<QOObject>(child), QOStrong<QOString>(title ? title : QOSTR(""))});
    }
    QOStrong<QOObject> delegateObject = fDelegate.lock();
    if (delegateObject &&
        delegateObject->respondsToSelector(
                QOSel("ruleEditor:parentCriterion:compareCriterion:withLocalizedDisplayValue:toCriterion:"
                      "withLocalizedDisplayValue:")))
        std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
            // True only for strictly ascending pairs, as the sort requires of a less-than test.
            // Equal children keep the delegate's order because the sort is stable.
            return (d->*kRuleEditorCompare)(self, parent, a.child.get(), a.title.get(), b.child.get(),
                                           b.title.get()) == QOOrderedAscending;
        });
    for (const Entry& e : entries) order.push_back(e.index);
    return order;
}

// The child index is the delegate's own, not a position in the sorted menu. A column equal to the
// path length adds a criterion at the end.
void QORuleEditor::selectChildAtIndex_inColumn_ofRow(long childIndex, long column, long row) {
    Row* r = rowAt(row);
    QORuleEditorDelegate* d = delegate();
    if (!r || !d || column < 0 || column > static_cast<long>(r->criteria.size())) return;
    QOObject* parent = column == 0 ? nullptr : r->criteria[column - 1].get();
    if (childIndex < 0 || childIndex >= d->ruleEditor_numberOfChildrenForCriterion_withRowType(this, parent, r->type))
        return;
    // Held because it is used across further delegate calls, which need not keep it.
    QOStrong<QOObject> child(d->ruleEditor_child_forCriterion_withRowType(this, childIndex, parent, r->type));
    if (!child) return;
    // Picking the current choice again does nothing, so the columns after it keep their choices
    // and nothing is announced.
    if (column < static_cast<long>(r->criteria.size()) && RuleEditorSameCriterion(r->criteria[column].get(), child.get()))
        return;
    QOChangeValueForKey(this, QOSTR("rows"), [&] {
        // Later columns depended on the old choice and are dropped. Picking D in column 1 of A, B,
        // C gives A, D and then the first children below D.
        r->criteria.resize(column);
        r->displayValues.resize(column);
        r->criteria.emplace_back(child.get());
        r->displayValues.emplace_back(d->ruleEditor_displayValueForCriterion_inRow(this, child.get(), row));
        fillPath(*r, column + 1);
    });
    rowsChanged(true);
}

// -- Views

void QORuleEditor::rebuildRowView(Row& row, long displayIndex) {
    // Raw pointers are enough, as these lists serve only for comparison with the last build.
    std::vector<QOObject*> values;
    std::vector<QOObject*> criteria;
    for (const auto& v : row.displayValues) values.push_back(v.get());
    for (const auto& c : row.criteria) criteria.push_back(c.get());
    // The container and buttons are made once per row and reused; only the column views are
    // replaced on a rebuild.
    if (!row.view) {
        row.view = QOStrong<QOView>::Adopt((new QOView)->initWithFrame(QORect{}));
        row.minus = QOStrong<QOButton>::Adopt(static_cast<QOButton*>((new QOButton)->initWithFrame(
                QORect{{0, 0}, {kRuleEditorButtonSize, kRuleEditorButtonSize}})));
        row.minus->setTitle(QOSTR("\u2212"));
        row.minus->setBezelStyle(QOBezelStyleCircular);
        row.minus->setTarget(this);
        row.minus->setAction(QOSel("_minusButtonPressed:"));
        row.plus = QOStrong<QOButton>::Adopt(static_cast<QOButton*>((new QOButton)->initWithFrame(
                QORect{{0, 0}, {kRuleEditorButtonSize, kRuleEditorButtonSize}})));
        row.plus->setTitle(QOSTR("+"));
        row.plus->setBezelStyle(QOBezelStyleCircular);
        row.plus->setTarget(this);
        row.plus->setAction(QOSel("_plusButtonPressed:"));
        row.view->addSubview(row.minus.get());
        row.view->addSubview(row.plus.get());
        row.needsRebuild = true;
    }
    if (row.view->superview() != this) addSubview(row.view.get());
    // Skipping the rebuild keeps the current pop-up menus and controls, so layout can run often,
    // for instance during resizing.
    if (!row.needsRebuild && criteria == row.builtFor && values == row.builtValues) return;

    // A display value that is a view may have been placed elsewhere since, so it is removed only
    // if this row still contains it.
    for (const auto& v : row.columnViews)
        if (v && v->superview() == row.view.get()) v->removeFromSuperview();
    row.columnViews.clear();
    row.itemChildren.clear();
    QORuleEditorDelegate* d = delegate();
    for (size_t c = 0; c < row.criteria.size(); ++c) {
        QOObject* value = row.displayValues[c].get();
        QOObject* parent = c == 0 ? nullptr : row.criteria[c - 1].get();
        // The number of choices in this column, the current one included.
        const long n = d ? d->ruleEditor_numberOfChildrenForCriterion_withRowType(this, parent, row.type) : 0;
        std::vector<long> map;
        QOStrong<QOView> shown;
        if (auto* control = QOAsKind<QOView>(value)) {
            // A display value that is itself a view is shown as it is and keeps its state across
            // rebuilds.
            shown = control;
        } else if (n <= 1 && QOAsKind<QOString>(value)) {
            // With a single choice there is nothing to pick, so plain text stands in for a menu.
            QOTextField* label = QOTextField::labelWithString(localizedDisplayValue(static_cast<QOString*>(value)));
            label->sizeToFit();
            shown = label;
        } else {
            auto popUp = QOStrong<QOPopUpButton>::Adopt(static_cast<QOPopUpButton*>(
                    (new QOPopUpButton)->initWithFrame_pullsDown(QORect{}, false)));
            popUp->setTarget(this);
            popUp->setAction(QOSel("_popUpChanged:"));
            QOStrong<QOMenu> menu = QOStrong<QOMenu>::Adopt((new QOMenu)->init());
            // Every choice can be picked: the entries have no action of their own to validate.
            menu->setAutoenablesItems(false);
            long selected = -1;
            // Without a delegate orderedChildren returns nothing, so the body, which calls d
            // unchecked, does not run.
            for (long k : orderedChildren(row, static_cast<long>(c))) {
                QOObject* child = d->ruleEditor_child_forCriterion_withRowType(this, k, parent, row.type);
                // The chosen criterion shows the row's stored value; the delegate is asked only
                // for the alternatives.
                QOObject* shownValue = RuleEditorSameCriterion(child, row.criteria[c].get())
                                               ? value
                                               : d->ruleEditor_displayValueForCriterion_inRow(this, child, displayIndex);
                QOMenuItem* item = QOAsKind<QOMenuItem>(shownValue);
                if (item && item->menu()) item = nullptr;
                if (!item) {
                    QOString* title = QOAsKind<QOString>(shownValue);
                    item = static_cast<QOMenuItem*>((new QOMenuItem)
                                                            ->initWithTitle_action_keyEquivalent(
                                                                    localizedDisplayValue(title), QOSel(), nullptr)
                                                            ->autorelease());
                }
                menu->addItem(item);
                // One entry per menu item, because sorting parts menu positions from child
                // indexes. For the order 1, 0, 2 the first item stands for child 1.
                map.push_back(item->isSeparatorItem() ? -1 : k);
                if (!item->isSeparatorItem() && RuleEditorSameCriterion(child, row.criteria[c].get()))
                    selected = static_cast<long>(map.size()) - 1;
            }
            // The menu goes in before the selection, which is a position in that menu.
            popUp->setMenu(menu.get());
            if (selected >= 0) popUp->selectItemAtIndex(selected);
            popUp->sizeToFit();
            shown = popUp;
        }
        // Pushed for labels and controls too, with an empty map, so that the column numbers match
        // columnViews.
        row.itemChildren.push_back(std::move(map));
        if (shown->superview() != row.view.get()) row.view->addSubview(shown.get());
        row.columnViews.push_back(shown);
    }
    row.builtFor = criteria;
    row.builtValues = values;
    row.needsRebuild = false;
}

void QORuleEditor::layoutRows() {
    std::vector<Row*> all;
    flatten(all);
    const double width = bounds().size.width;
    // Right to left, a row reads from the right: its columns and indentation from the right edge,
    // its minus and plus buttons at the left.
    const bool rtl = userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionRightToLeft;
    // Mirrors a span within the width. At width 300, a view of width 50 at x 8 moves to 300 - 8 -
    // 50 = 242.
    auto leadingX = [&](double x, double w) { return rtl ? width - x - w : x; };
    for (size_t i = 0; i < all.size(); ++i) {
        Row& row = *all[i];
        // Comes before the placement below, which needs the sizes of the column views.
        rebuildRowView(row, static_cast<long>(i));
        row.view->setFrame(QORect{{0, static_cast<double>(i) * fRowHeight}, {width, fRowHeight}});
        int depth = 0;
        for (Row* p = row.parent; p; p = p->parent) ++depth;
        // A row two levels down starts at 8 + 2 * 20 = 48.
        double x = kRuleEditorMargin + depth * kRuleEditorIndent;
        for (const auto& v : row.columnViews) {
            QOSize size = v->frame().size;
            // Centres the view and rounds down to a whole coordinate: height 20 in a row of 25
            // gives 2, not 2.5.
            v->setFrameOrigin(QOPoint{leadingX(x, size.width), std::floor((fRowHeight - size.height) / 2)});
            x += size.width + kRuleEditorGap;
        }
        const double buttonsY = std::floor((fRowHeight - kRuleEditorButtonSize) / 2);
        // At width 300 the plus button sits at 300 - 8 - 20 = 272 and the minus button at 300 - 8
        // - 40 - 4 = 248. Right to left they are at 8 and 32.
        row.plus->setFrameOrigin(QOPoint{
                leadingX(width - kRuleEditorMargin - kRuleEditorButtonSize, kRuleEditorButtonSize), buttonsY});
        row.minus->setFrameOrigin(QOPoint{
                leadingX(width - kRuleEditorMargin - 2 * kRuleEditorButtonSize - kRuleEditorGap, kRuleEditorButtonSize),
                buttonsY});
        row.plus->setHidden(!fEditable);
        row.minus->setHidden(!fEditable);
    }
}

// The common last step after a change. Pass false for a change of appearance alone, or when the
// caller posts the notification itself.
void QORuleEditor::rowsChanged(bool announce) {
    layoutRows();
    invalidateIntrinsicContentSize();
    setNeedsDisplay(true);
    if (announce) postRowsDidChange();
}

void QORuleEditor::postRowsDidChange() {
    // Keeps the editor alive until both calls are done, even if a receiver lets go of its last
    // reference.
    QOStrong<QORuleEditor> keep(this);
    QONotification* note = QONotification::notificationWithName_object(QORuleEditorRowsDidChangeNotification, this);
    // Holds the delegate through its callback, which delegate() alone does not. The delegate hears
    // of the change before the notification center does.
    QOStrong<QOObject> delegateObject = fDelegate.lock();
    if (QORuleEditorDelegate* d = delegate(); d && delegateObject->respondsToSelector(QOSel("ruleEditorRowsDidChange:")))
        d->ruleEditorRowsDidChange(note);
    QONotificationCenter::defaultCenter()->postNotification(note);
}

// Only the height follows from the rows: 4 rows of 25 ask for 100. The width is left to the
// layout.
QOSize QORuleEditor::intrinsicContentSize() const {
    return QOSize{QOViewNoIntrinsicMetric, static_cast<double>(numberOfRows()) * fRowHeight};
}

// Changes the height and leaves the width alone.
void QORuleEditor::sizeToFit() {
    setFrameSize(QOSize{frame().size.width, static_cast<double>(numberOfRows()) * fRowHeight});
}

void QORuleEditor::setFrameSize(QOSize size) {
    QOControl::setFrameSize(size);
    // Row widths and button positions depend on the editor's width, so they follow at once.
    layoutRows();
}

void QORuleEditor::layout() {
    QOControl::layout();
    layoutRows();
}

QOView* QORuleEditor::viewForRow(long row) const {
    Row* r = rowAt(row);
    return r ? r->view.get() : nullptr;
}

QOButton* QORuleEditor::plusButtonForRow(long row) const {
    Row* r = rowAt(row);
    return r ? r->plus.get() : nullptr;
}

QOButton* QORuleEditor::minusButtonForRow(long row) const {
    Row* r = rowAt(row);
    return r ? r->minus.get() : nullptr;
}

// Also null when the column shows a label or a control in place of a menu.
QOPopUpButton* QORuleEditor::popUpButtonForColumn_ofRow(long column, long row) const {
    Row* r = rowAt(row);
    if (!r || column < 0 || column >= static_cast<long>(r->columnViews.size())) return nullptr;
    return QOAsKind<QOPopUpButton>(r->columnViews[column].get());
}

// -- Actions

QORuleEditor::Row* QORuleEditor::rowOwningView(QOObject* view, long* column) const {
    // Writes column only when a column view matches, not for the plus and minus buttons. A caller
    // that needs the column has to preset it to an invalid value.
    std::vector<Row*> all;
    flatten(all);
    for (Row* row : all) {
        if (row->plus.get() == view || row->minus.get() == view) return row;
        for (size_t c = 0; c < row->columnViews.size(); ++c)
            if (row->columnViews[c].get() == view) {
                if (column) *column = static_cast<long>(c);
                return row;
            }
    }
    return nullptr;
}

void QORuleEditor::plusButtonPressed(QOObject* sender) {
    Row* r = rowOwningView(sender, nullptr);
    if (!r || !fEditable) return;
    const long index = displayIndexOf(r);
    // Holding the Option key adds a compound row instead of a simple one.
    const bool compound = (QOEventCurrentModifierFlags() & QOEventModifierFlagOption) != 0;
    const QORuleEditorRowType type = compound ? QORuleEditorRowTypeCompound : QORuleEditorRowTypeSimple;
    // A compound row at index 2 with 3 descendants inserts at 6, just past its subtree, with
    // itself as parent. A simple row adds a sibling right after itself under the same parent.
    if (r->type == QORuleEditorRowTypeCompound) {
        // A new last sub-row of the compound row.
        insertRowAtIndex_withType_asSubrowOfRow_animate(index + 1 + static_cast<long>(descendantCount(*r)), type,
                                                        index, true);
    } else {
        insertRowAtIndex_withType_asSubrowOfRow_animate(index + 1, type, r->parent ? displayIndexOf(r->parent) : -1,
                                                        true);
    }
}

// Counts all levels: two sub-rows, one of which has a sub-row of its own, give 3.
size_t QORuleEditor::descendantCount(const Row& row) const {
    size_t n = 0;
    for (const auto& sub : row.subrows) n += 1 + descendantCount(*sub);
    return n;
}

void QORuleEditor::minusButtonPressed(QOObject* sender) {
    // The row is found from the button at the time of the click, because its index shifts as other
    // rows come and go.
    Row* r = rowOwningView(sender, nullptr);
    if (!r || !fEditable) return;
    removeRowAtIndex(displayIndexOf(r));
}

void QORuleEditor::popUpChanged(QOObject* sender) {
    // Stays -1 if the sender is a plus or minus button, and the check below then stops the action.
    long column = -1;
    Row* r = rowOwningView(sender, &column);
    auto* popUp = QOAsKind<QOPopUpButton>(sender);
    if (!r || !popUp || column < 0 || column >= static_cast<long>(r->itemChildren.size())) return;
    const long item = popUp->indexOfSelectedItem();
    if (item < 0 || item >= static_cast<long>(r->itemChildren[column].size())) return;
    // Turns the menu position into the delegate's child index, with -1 for a separator.
    const long child = r->itemChildren[column][item];
    if (child < 0) return;
    // This rebuilds the row's column views and replaces the pop-up button, so popUp is not used
    // afterwards.
    selectChildAtIndex_inColumn_ofRow(child, column, displayIndexOf(r));
}

void QORuleEditor::drawRect(QORect) {
    const QORect b = bounds();
    QOControlSupport::FillRoundedRect(b, 0, QOColor::controlBackgroundColor());
    const long n = numberOfRows();
    // Draws a line of height 1 at the bottom edge inside each row: with a row height of 25, at y
    // 24, 49 and so on.
    for (long i = 1; i <= n; ++i)
        QOControlSupport::FillRoundedRect({{0, i * fRowHeight - 1}, {b.size.width, 1}}, 0, QOColor::separatorColor());
}
