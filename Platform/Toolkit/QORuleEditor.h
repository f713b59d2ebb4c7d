// The rule editor: a list of rows, each a line of choices (pop-up menus, texts and live controls)
// with a minus and a plus button at its end. Simple rows hold choices; compound rows hold choices
// and nest sub-rows below them.
//
// What a row may hold comes from the delegate as a tree of criteria: for a row type, the root
// criteria are the children of "no criterion"; each criterion has children of its own; a row's
// criteria are one path through that tree, from a root criterion to a criterion without
// children. Every criterion has a display value: a string (shown as a pop-up menu entry, through
// the formatting dictionary when it holds the string as a key), a menu item (shown as that item;
// a separator item separates the entries), or a view (a live control, placed in the row as it
// is). A column whose parent has one child that shows a string shows it as a text; more children
// give a pop-up menu of them. When the user picks another entry, the path below it is rebuilt
// from each level's first child.
//
// The rows are the property "rows" (observable, bindable, editable): an array of dictionaries
// with the keys "criteria" (array), "displayValues" (array, parallel to "criteria"), "rowType"
// (number: 0 simple, 1 compound) and "subrows" (array of rows). The row indexes of the other
// operations count the rows in display order, sub-rows after their parent. Each change of the
// rows posts QORuleEditorRowsDidChangeNotification and tells the delegate
// (ruleEditorRowsDidChange). Row views are kept and reused from one change to the next: a row's
// views are rebuilt only when its criteria change.
//
// Main thread only.
#pragma once

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOControl.h"

#include <memory>
#include <vector>

class QOButton;
class QOMenuItem;
class QONotification;
class QOPopUpButton;
class QORuleEditor;

enum QORuleEditorRowType : long {
    QORuleEditorRowTypeSimple = 0,
    QORuleEditorRowTypeCompound = 1,
};

// "QORuleEditorRowsDidChangeNotification": the rows changed (the object is the editor).
extern QOString* const QORuleEditorRowsDidChangeNotification;

// The row dictionaries' keys.
extern QOString* const QORuleEditorCriteriaKey;      // "criteria"
extern QOString* const QORuleEditorDisplayValuesKey; // "displayValues"
extern QOString* const QORuleEditorRowTypeKey;       // "rowType"
extern QOString* const QORuleEditorSubrowsKey;       // "subrows"

class QORuleEditorDelegate : public virtual QOProtocol {
    QO_PROTOCOL(QORuleEditorDelegate)
public:
    // Required: the tree of criteria. A null criterion asks for the root.
    virtual long ruleEditor_numberOfChildrenForCriterion_withRowType(QORuleEditor* editor, QOObject* criterion,
                                                                     QORuleEditorRowType rowType) = 0;
    // The child at the index (borrowed or autoreleased).
    virtual QOObject* ruleEditor_child_forCriterion_withRowType(QORuleEditor* editor, long index,
                                                               QOObject* criterion, QORuleEditorRowType rowType) = 0;
    // The display value of a criterion in a row (borrowed or autoreleased); the row is -1 while
    // the editor builds a menu of choices for no particular row.
    virtual QOObject* ruleEditor_displayValueForCriterion_inRow(QORuleEditor* editor, QOObject* criterion,
                                                               long row) = 0;
    // Optional: the order of two children of one parent in its menu, given their localized
    // titles. Without it (or for "same") the delegate's order holds.
    virtual QOComparisonResult
    ruleEditor_parentCriterion_compareCriterion_withLocalizedDisplayValue_toCriterion_withLocalizedDisplayValue(
            QORuleEditor* editor, QOObject* parent, QOObject* criterion, QOString* displayValue,
            QOObject* otherCriterion, QOString* otherDisplayValue) {
        (void)editor, (void)parent, (void)criterion, (void)displayValue, (void)otherCriterion,
                (void)otherDisplayValue;
        return QOOrderedSame;
    }
    // Optional: the rows changed.
    virtual void ruleEditorRowsDidChange(QONotification* notification) { (void)notification; }
};

class QORuleEditor : public QOControl {
    QO_CLASS(QORuleEditor, QOControl)
public:
    QORuleEditor();
    QORuleEditor* initWithFrame(QORect frame) override;

    // Weak.
    QORuleEditorDelegate* delegate() const;
    void setDelegate(QORuleEditorDelegate* delegate);

    // Display-value strings found as keys here show the dictionary's text.
    QODictionary* formattingDictionary() const { return fFormattingDictionary.get(); }
    void setFormattingDictionary(QODictionary* dictionary);
    // The localized text of a display-value string: the formatting dictionary's text, else the
    // string itself.
    QOString* localizedDisplayValue(QOString* displayValue) const;

    // Whether the editor answers plus and minus presses and edits; true.
    bool isEditable() const { return fEditable; }
    void setEditable(bool editable);
    // The height of one row (25 points).
    double rowHeight() const { return fRowHeight; }
    void setRowHeight(double height);

    // -- The rows as dictionaries (observable and bindable as "rows"; a copy goes in and out).
    QOArray* rows() const;
    void setRows(QOArray* rows);

    // -- Rows by display index.
    long numberOfRows() const;
    QORuleEditorRowType rowTypeForRow(long row) const;
    // The parent row of a sub-row, or -1 for a top-level row.
    long parentRowForRow(long row) const;
    // The display indexes of the immediate sub-rows (+0, autoreleased).
    QOIndexSet* subrowIndexesForRow(long row) const;
    QOArray* criteriaForRow(long row) const;
    QOArray* displayValuesForRow(long row) const;
    // The row that holds the display value (the object itself, compared by identity), or -1.
    long rowForDisplayValue(QOObject* displayValue) const;

    // Inserts an empty row of the type at the display index, as a sub-row of the parent (-1
    // for a top-level row); its criteria become the first child of each level. A parent that is
    // not a compound row, or an index outside the parent's range, changes nothing.
    void insertRowAtIndex_withType_asSubrowOfRow_animate(long index, QORuleEditorRowType type, long parentRow,
                                                         bool animate);
    // Appends a simple top-level row (the action of a plus button without a row).
    void addRow(QOObject* sender);
    // Removes the row and its sub-rows.
    void removeRowAtIndex(long row);
    // Removes the rows; sub-rows go with them when asked, else they move up to the parent.
    void removeRowsAtIndexes_includeSubrows(QOIndexSet* rows, bool includeSubrows);
    // Sets a row's criteria and display values (parallel arrays; the display values may be
    // fewer, and are then asked of the delegate).
    void setCriteria_andDisplayValues_forRowAtIndex(QOArray* criteria, QOArray* values, long row);
    // Asks the delegate again for every row's choices and display values; each row keeps the
    // criteria that are still in the tree, and the rest of its path is rebuilt.
    void reloadCriteria();

    // -- What a user picks (what the pop-up menus and the plus and minus buttons send).
    // Chooses the child at the index of the row's column (the path below it is rebuilt).
    void selectChildAtIndex_inColumn_ofRow(long childIndex, long column, long row);
    // The children the pop-up menu of a row's column offers, in menu order (borrowed values of
    // the delegate; the menu's titles are their localized display values).
    QOArray* childrenForColumn_ofRow(long column, long row) const;

    // The height of all rows; sizeToFit makes the frame that high (the width stays).
    QOSize intrinsicContentSize() const override;
    void sizeToFit();

    // The views of a row, in order: its column views, then the minus and plus buttons. Kept
    // while the row's criteria stay the same.
    QOView* viewForRow(long row) const;
    QOButton* plusButtonForRow(long row) const;
    QOButton* minusButtonForRow(long row) const;
    // The pop-up menu of a row's column, or null when the column shows a text or a control.
    QOPopUpButton* popUpButtonForColumn_ofRow(long column, long row) const;

    // The buttons' actions.
    void plusButtonPressed(QOObject* sender);
    void minusButtonPressed(QOObject* sender);
    void popUpChanged(QOObject* sender);

    bool isFlipped() const override { return true; }
    void setFrameSize(QOSize size) override;
    void layout() override;
    void drawRect(QORect dirtyRect) override;

protected:
    ~QORuleEditor() override;

private:
    struct Row;
    Row* rowAt(long displayIndex) const;
    long displayIndexOf(const Row* row) const;
    void flatten(std::vector<Row*>& out) const;
    size_t descendantCount(const Row& row) const;
    Row* rowOwningView(QOObject* view, long* column) const;
    // The child indexes of a row's column in menu order (the delegate's ordering applied).
    std::vector<long> orderedChildren(const Row& row, long column) const;
    // Truncates the row's path at the column and extends it with each level's first child.
    void fillPath(Row& row, size_t fromColumn);
    void rebuildRowView(Row& row, long displayIndex);
    void layoutRows();
    void rowsChanged(bool announce);
    void postRowsDidChange();
    QOMutableDictionary* dictionaryForRow(const Row& row) const;
    std::unique_ptr<Row> rowFromDictionary(QODictionary* dictionary, int depth);

    std::vector<std::unique_ptr<Row>> fRows;
    QOWeak<QOObject> fDelegate;
    QOStrong<QODictionary> fFormattingDictionary;
    double fRowHeight = 25;
    bool fEditable = true;
};
