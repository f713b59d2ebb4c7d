// Combo boxes: a text field with a button that pops up a list of entries. The entries are the
// cell's own list, or, with usesDataSource, those a data source answers
// (numberOfItemsInComboBox:, comboBox:objectValueForItemAtIndex:), asked each time the list opens.
// The button or the Down key (while the field is edited, unless the delegate takes the command)
// opens the list in the completion list's window (QOCompletionList.h), under the field and as wide
// as it; an entry chosen becomes the text, in the field editor too while the field is edited,
// with all of it selected. closePopUp closes the list from code.
//
// While the field is edited the value follows the editor's text at each change, so that
// observers of "stringValue" (and keys that depend on "….stringValue") follow typing. Main
// thread only.
#pragma once

#include "Platform/Toolkit/QOTextField.h"

class QOArray;
class QOComboBox;
class QOMutableArray;

// The source of a combo box's entries when it uses a data source.
class QOComboBoxDataSource : public virtual QOProtocol {
    QO_PROTOCOL(QOComboBoxDataSource)
public:
    virtual long numberOfItemsInComboBox(QOComboBox* comboBox) = 0;
    virtual QOObject* comboBox_objectValueForItemAtIndex(QOComboBox* comboBox, long index) = 0;
};

class QOComboBoxCell : public QOTextFieldCell {
    QO_CLASS(QOComboBoxCell, QOTextFieldCell)
public:
    QOComboBoxCell();
    QOComboBoxCell* init() override;

    bool usesDataSource() const { return fUsesDataSource; }
    void setUsesDataSource(bool flag) { fUsesDataSource = flag; }
    // The cell's own entries (used without a data source).
    void addItemWithObjectValue(QOObject* value);
    void removeAllItems();
    QOArray* objectValues() const;
    bool hasVerticalScroller() const { return fHasVerticalScroller; }
    void setHasVerticalScroller(bool flag) { fHasVerticalScroller = flag; }

    // The button's square at the trailing edge of the bounds; the text keeps the rest.
    QORect buttonRectForBounds(QORect bounds) const;
    QORect drawingRectForBounds(QORect bounds) const override;
    void drawWithFrame_inView(QORect frame, QOView* view) override;
    QOObject* copy() const override;

protected:
    ~QOComboBoxCell() override;
    void copySettingsInto(QOCell* other) const override;

private:
    QOStrong<QOMutableArray> fItems;
    bool fUsesDataSource = false;
    bool fHasVerticalScroller = true;
};

class QOComboBox : public QOTextField {
    QO_CLASS(QOComboBox, QOTextField)
public:
    QOComboBox();
    QOComboBox* initWithFrame(QORect frame) override;
    QOClass* cellClass() const override;
    QOComboBoxCell* comboBoxCell() const;

    // -- Entries.
    bool usesDataSource() const;
    void setUsesDataSource(bool flag);
    // The data source (weak).
    QOComboBoxDataSource* dataSource() const;
    void setDataSource(QOComboBoxDataSource* source);
    void addItemWithObjectValue(QOObject* value);
    void removeAllItems();
    long numberOfItems() const;
    // The entry at an index (the data source's answer, or the cell's own), or null.
    QOObject* itemObjectValueAtIndex(long index) const;
    // Nothing is cached: the entries are read when the list opens.
    void reloadData() {}

    // -- The list.
    // Opens the list of entries and returns when it closes; answers the index chosen, or -1.
    long popUp();
    bool isPopUpOpen() const { return fPopUpOpen; }
    // Closes the open list without a choice.
    void closePopUp();

    // -- Value and editing.
    void setObjectValue(QOObject* value) override;
    void setStringValue(QOString* string) override;
    void textDidChange(QONotification* notification) override;
    bool textView_doCommandBySelector(QOTextView* editor, QOSel command) override;
    void mouseDown(QOEvent* event) override;

protected:
    ~QOComboBox() override;

private:
    // While editing, puts the value's text into the field editor (unless it reads the same).
    void pushValueToEditor();

    QOWeak<QOObject> fDataSource;
    bool fPopUpOpen = false;
    bool fReadingEditor = false;
};
