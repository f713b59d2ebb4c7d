// The inline name editor's controller: a host makes one for each edit with the parent window, the
// item's rename operation and itself as delegate, gives it the text, the largest frame the box may
// take and the title's baseline (screen coordinates), and starts editing at once or after the
// double-click interval. The box (RV_TShrinkToFitTextView) is made only when editing starts.
//
// The delegate hears that the box is about to open (and may refuse), the committed name (never
// empty, exactly as typed), and that the box is about to close (after a commit, a cancel or a
// refusal). A cancel, an empty commit or a refusal cancels the rename operation. What ends an edit:
// Return, Enter, Tab, Backtab and the other line-ending commands commit; Escape cancels; the panel
// losing key status commits; undo with nothing to undo in the box cancels; a controller that goes
// away while editing closes the panel silently (no message, no cancel).
//
// The table forms: RV_TTableViewShrinkToFitController remembers the edited cell's row and column,
// and the functions at the end place an editor over a table cell (its largest frame and title
// baseline in screen coordinates), prepare a table for editing a cell, and keep an open editor on
// its cell as the table's rows change or scroll (an editor scrolled out of view commits).
//
// Main thread only.
#pragma once

#include "Nodes/TRENode.h"
#include "Platform/Graphics/QOFont.h"
#include "Operations/RV_TFileSystemOperation.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/Tavin/RV_TShrinkToFitTextView.h"

#include <cstdint>

class QOTableView;
class QOTextField;
class QOView;
class RV_TTableViewShrinkToFitController;

class TShrinkToFitDelegateProtocol : public virtual QOProtocol {
    QO_PROTOCOL(TShrinkToFitDelegateProtocol)
public:
    // The box is about to appear; false refuses the edit.
    virtual bool shrinkToFitTextViewAboutToOpen() = 0;
    // The user committed this non-empty name.
    virtual void shrinkToFitTextViewEditingComplete(QOString* name) = 0;
    // The box is about to disappear.
    virtual void shrinkToFitTextViewAboutToClose() = 0;
};

// Adopted by the table hosts, so that the functions below find a table's editor.
class TShrinkToFitEditorControllerAccessible : public virtual QOProtocol {
    QO_PROTOCOL(TShrinkToFitEditorControllerAccessible)
public:
    // The host's current editor controller, or null.
    virtual QOObject* stfEditorController() const = 0;
};

// Adopted by a table whose cells draw their titles themselves (the list view, whose name cells
// do): it says where the title of the cell at a column and row is (the cell view made when
// needed). The functions below ask it; a table without it gives its cell views' text fields.
class TShrinkToFitCellTitles : public virtual QOProtocol {
    QO_PROTOCOL(TShrinkToFitCellTitles)
public:
    // The title's font and alignment (no font and 0 when the cell has no title of its own).
    virtual void stfTitleFontAndAlignment(QOInteger column, QOInteger row, QOFont*& font,
                                          long& alignment) = 0;
    // The largest frame the editor may take over the title and the y of the title's baseline, in
    // the table's coordinates; false when the cell has no title of its own (its text field is
    // then used).
    virtual bool stfTitleEditorFrameAndBaseline(QOInteger column, QOInteger row, QORect& frame,
                                                double& baseline) = 0;
};

class RV_TShrinkToFitController : public QOObject, public QOWindowDelegate {
    QO_CLASS(RV_TShrinkToFitController, QOObject)
public:
    RV_TShrinkToFitController* init();
    RV_TShrinkToFitController* initWithParentWindow_renameOp_delegate(QOWindow* window,
                                                                      RV_TRenameOperation* renameOp,
                                                                      TShrinkToFitDelegateProtocol* delegate);

    // The delegate while it lives and is not torn down.
    TShrinkToFitDelegateProtocol* delegate() const;
    void setDelegate(TShrinkToFitDelegateProtocol* delegate);

    // -- The edited node. configureForNode: takes its name without directional formatting as the
    // text, selects it up to a known extension's suffix (whole for a node of kind flag
    // 0x200000000000), and limits it to 255 units less the length of a hidden extension.
    void configureForNode(const TRENode& node);
    const TRENode& nodeForEditing() const { return _configuredNode; }

    // -- What the box opens with (passed on to an open box, except the font).
    const TString& initialText() const { return _initialText; }
    QORange selectionRange() const { return _selectionRange; }
    void setText_selectionRange(const TString& text, QORange selection);
    void setMaxGlobalFrame_andGlobalBaseline(QORect frame, double baseline);
    QORect maxGlobalFrame() const { return _maxGlobalFrame; }
    double srcGlobalBaseline() const { return _srcGlobalBaseline; }
    long maxNumLines() const;
    void setMaxNumLines(long lines);
    uint64_t maxUniChars() const { return _maxUniChars; }
    void setMaxUniChars(uint64_t limit);
    long alignment() const { return _alignment; }
    void setAlignment(long alignment);
    long baseWritingDirection() const { return _baseWritingDirection; }
    void setBaseWritingDirection(long direction);
    bool textGrowsUpwards() const;
    void setTextGrowsUpwards(bool flag);
    QOFont* font() const { return _font.get(); }
    // Takes effect at the next start.
    void setFont(QOFont* font) { _font = font; }
    bool disableDeepClickLookUp() const { return _disableDeepClickLookUp; }
    void setDisableDeepClickLookUp(bool flag) { _disableDeepClickLookUp = flag; }

    // -- Editing.
    // Now: makes and opens the box (once). Later: after the double-click interval; a second
    // delayed start leaves the first timer running, and the later one then does nothing.
    void startEditing(bool now);
    void startEditingViaDelayTimer();
    // Ends the edit: false commits, true cancels.
    void stopEditing(bool cancel);
    bool isEditing() const;
    bool isWaitingToStart() const { return static_cast<bool>(_delayTimer); }
    // 0 not editing, 1 a caret, 3 the whole (non-empty) text, 2 any other selection.
    unsigned editingSelectionType() const;
    // The screen rectangle of the box's scroll view; zero when not editing.
    QORect globalFrame() const;
    // Whether the view's visible area (its scroll view's, less the content insets) holds the box.
    bool isVisibleInView(QOView* view) const;

    RV_TShrinkToFitTextView* stfTextView() const { return _stfTextView.get(); }
    QOWindow* parentWindow() const { return _parentWindow.get(); }
    RV_TRenameOperation* renameOp() const { return _renameOp.get(); }

    // -- Called by the box.
    bool shrinkToFitTextViewAboutToOpen();
    void shrinkToFitTextViewEditingComplete(QOString* name);
    void shrinkToFitTextViewAboutToClose();

    // The panel resigned key status: commit.
    void windowDidResignKey(QONotification* notification) override;

protected:
    ~RV_TShrinkToFitController() override;
    void dealloc() override;

    TQORef<QOTimer> _delayTimer;
    TString _initialText;
    QORange _selectionRange{0, 0};
    long _maxNumLines = 3;
    bool _textGrowsUpwards = false;
    TRENode _configuredNode;
    TQOWeakPtr<TShrinkToFitDelegateProtocol> _weakDelegate;
    bool _disableDeepClickLookUp = false;
    TQORef<RV_TShrinkToFitTextView> _stfTextView;
    TQORef<QOWindow> _parentWindow;
    TQORef<RV_TRenameOperation> _renameOp;
    TQORef<QOFont> _font;
    uint64_t _maxUniChars = 255;
    long _alignment = 0;
    long _baseWritingDirection = -1;
    double _srcGlobalBaseline = 0;
    QORect _maxGlobalFrame{};
};

// The editor of one table cell.
class RV_TTableViewShrinkToFitController : public RV_TShrinkToFitController {
    QO_CLASS(RV_TTableViewShrinkToFitController, RV_TShrinkToFitController)
public:
    static constexpr uint64_t kNotFound = 0x7FFFFFFFFFFFFFFF;

    RV_TTableViewShrinkToFitController* init();
    RV_TTableViewShrinkToFitController* initWithParentWindow_renameOp_delegate_row_column(
        QOWindow* window, RV_TRenameOperation* renameOp, TShrinkToFitDelegateProtocol* delegate, uint64_t row,
        uint64_t column);

    uint64_t row() const { return _row; }
    void setRow(uint64_t row) { _row = row; }
    uint64_t column() const { return _column; }
    void setColumn(uint64_t column) { _column = column; }
    // Follows the configured node to its row in the column view's table; any other table keeps
    // the row its host sets.
    void catchUpWithDataSourceChanges(QOTableView* table);

protected:
    ~RV_TTableViewShrinkToFitController() override;

    uint64_t _row = kNotFound;
    uint64_t _column = kNotFound;
};

// A new editor for the cell at the column and row, not yet started: the table's window, the
// rename operation, the delegate, the cell's largest frame and baseline, its font and alignment
// (from the table's cell titles, or from the cell view's text field in other tables). Owned by
// the caller.
RV_TTableViewShrinkToFitController* CreateTableViewSTFController(QOTableView* table, QOInteger column,
                                                                 QOInteger row,
                                                                 TShrinkToFitDelegateProtocol* delegate,
                                                                 RV_TRenameOperation* renameOp);
// The text field of the table cell view there (the view is made when needed); null when the view
// is not a table cell view.
QOTextField* TextFieldForColumnAndRow(QOTableView* table, QOInteger column, QOInteger row);
// The largest frame the editor may take over the cell and the baseline of its title, both in
// screen coordinates (a zero frame when the cell has no title to edit).
struct TSTFEditorFrameAndBaseline {
    QORect frame{};
    double baseline = 0;
};
TSTFEditorFrameAndBaseline MaxSTFEditorGlobalFrameAndBaselineForColumnAndRow(QOTableView* table,
                                                                             QOInteger column, QOInteger row);
// The host's editor controller, when the object answers stfEditorController (the accessor
// protocol); else null. The table form answers a table's editor the same way.
RV_TShrinkToFitController* STFEditorController(QOObject* host);
RV_TTableViewShrinkToFitController* STFEditorController(QOTableView* table);
// After the table's rows changed or scrolled: the editor follows its cell, and commits when the
// cell is no longer wholly visible.
void ScrollSTFEditorIntoView(QOTableView* table);
// The editor is about to open over the cell: the table becomes first responder and other editing
// ends; true when the cell's text field is enabled and selectable (the cell is then reloaded).
bool SetUpToEditRowAndColumn(QOTableView* table, QOInteger row, QOInteger column);
