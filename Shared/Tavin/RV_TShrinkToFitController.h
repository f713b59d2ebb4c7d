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
// Main thread only.
#pragma once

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

class QOView;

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
