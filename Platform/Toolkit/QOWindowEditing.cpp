// The window's part of the text system: its field editor, ending editing, and its undo manager
// with the undo: and redo: actions.
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOTextView.h"
#include "Platform/Toolkit/QOUndoManager.h"
#include "Platform/Toolkit/QOWindow.h"

// The delegate is asked first, even when createFlag is false, and a reply that is not a QOTextView
// falls through to the window's own editor. That editor is one per window, whatever the object,
// and null is returned if it was never made and createFlag is false.
QOTextView* QOWindow::fieldEditor_forObject(bool createFlag, QOObject* object) {
    if (QOObject* delegate = _delegateObject()) {
        QOSel sel("windowWillReturnFieldEditor:toObject:");
        if (delegate->respondsToSelector(sel)) {
            QOObject* editor = delegate->performSelector_withObject_withObject(sel, this, object).asObject();
            if (auto* view = QOAsKind<QOTextView>(editor)) return view;
        }
    }
    if (!fFieldEditor && createFlag) {
        QOTextView* editor = (new QOTextView)->initWithFrame(QOMakeRect(0, 0, 100, 17));
        editor->setFieldEditor(true);
        editor->setAllowsUndo(true);
        editor->setRichText(false);
        editor->setHorizontallyResizable(false);
        editor->setVerticallyResizable(false);
        fFieldEditor = QOStrong<QOObject>::Adopt(editor);
    }
    return static_cast<QOTextView*>(fFieldEditor.get());
}

// A null object ends whatever field editing is going on; otherwise editing ends only if the object
// is the editor's delegate. The window and the editor are held because ending editing can run
// delegate code that releases them.
void QOWindow::endEditingFor(QOObject* object) {
    QOStrong<QOWindow> keep(this);
    auto* editor = QOAsKind<QOTextView>(fFirstResponder);
    if (!editor || !editor->isFieldEditor()) return;
    if (object && editor->_delegateObject() != object) return;
    QOStrong<QOTextView> keepEditor(editor);
    editor->_endEditingWithMovement(QOTextMovementOther);
    // If ending the edit has already moved the focus elsewhere, that choice stands.
    if (fFirstResponder == editor) {
        // The delegate kept editing open: take the focus back all the same.
        willChangeValueForKey(QOSTR("firstResponder"));
        // Set directly, without asking the editor to resign, so the key-value notices around it
        // have to be sent by hand.
        fFirstResponder = this;
        didChangeValueForKey(QOSTR("firstResponder"));
        _focusRingMayHaveChanged();
    }
}

// The delegate is asked on each call and its manager wins over the window's own, which is made
// only when first needed.
QOUndoManager* QOWindow::undoManager() const {
    if (QOObject* delegate = _delegateObject()) {
        QOSel sel("windowWillReturnUndoManager:");
        if (delegate->respondsToSelector(sel)) {
            QOObject* manager =
                delegate->performSelector_withObject(sel, const_cast<QOWindow*>(this)).asObject();
            if (auto* m = QOAsKind<QOUndoManager>(manager)) return m;
        }
    }
    if (!fUndoManager) fUndoManager = QOStrong<QOObject>::Adopt((new QOUndoManager)->init());
    return static_cast<QOUndoManager*>(fUndoManager.get());
}

void QOWindow::_eventDidEnd() {
    // Looks at the field instead of calling undoManager(), so the end of an event neither creates
    // a manager nor asks the delegate for one.
    if (fUndoManager) static_cast<QOUndoManager*>(fUndoManager.get())->_endEventGroup();
}

void QOWindow::undo(QOObject*) {
    // Undoing runs registered actions, which may let go of the window, so it is held until they
    // return.
    QOStrong<QOWindow> keep(this);
    QOUndoManager* manager = undoManager();
    if (manager && manager->canUndo()) manager->undo();
}

void QOWindow::redo(QOObject*) {
    QOStrong<QOWindow> keep(this);
    QOUndoManager* manager = undoManager();
    if (manager && manager->canRedo()) manager->redo();
}

bool QOWindow::validateUserInterfaceItem(QOValidatedUserInterfaceItem* item) {
    if (!item) return false;
    const QOSel action = item->action();
    // Uses the same manager as undo: and redo:, so an item is enabled exactly when its action
    // would do something.
    if (action == QOSel("undo:")) return undoManager() && undoManager()->canUndo();
    if (action == QOSel("redo:")) return undoManager() && undoManager()->canRedo();
    return QOResponder::validateUserInterfaceItem(item);
}

bool QOWindow::validateMenuItem(QOMenuItem* item) {
    if (!item) return false;
    return validateUserInterfaceItem(item);
}
