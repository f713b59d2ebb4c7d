// Key bindings: the table from a key (the first character of a key-down, function keys included)
// and its modifier flags to the command it stands for, behind QOResponder::interpretKeyEvents.
// The table is replaceable (the window backend, or a test, may put another in place); keys
// without a binding that produce text are inserted as text (no Command or Control, not a control
// character or function key). Main thread only.
//
// The standard table: Return, Enter and line feed insertNewline:; Option-Return
// insertNewlineIgnoringFieldEditor:; Control-Return insertLineBreak:; Command-Return
// insertParagraphSeparator:; Control-Enter insertContainerBreak:; Tab insertTab:, Shift-Tab and
// back-tab insertBacktab:, Option-Tab insertTabIgnoringFieldEditor:; Escape cancelOperation:,
// Option-Escape complete:; the arrows move by character and line (Option: by word or
// paragraph, Command: to the line's ends or the document's, Up and Down), each with Shift in its
// "AndModifySelection" form; Backspace deleteBackward:, forward delete deleteForward:, Option
// deletes by word, Command-Backspace deleteToBeginningOfLine:, Command-forward delete and
// Control-K deleteToEndOfLine:; Control-A and Control-E move to the paragraph's ends; Home, End,
// Page Up and Page Down scroll; Command-A selectAll:, Command-Z undo:, Command-Shift-Z redo:,
// Command-X cut:, Command-C copy:, Command-V paste:.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOEvent.h"

#include <map>
#include <utility>

class QOKeyBindingTable {
public:
    // The modifiers that take part in a binding: Shift, Control, Option and Command.
    static QOEventModifierFlags RelevantModifiers(QOEventModifierFlags flags);

    // An empty table.
    QOKeyBindingTable() = default;
    // The standard table above.
    static QOKeyBindingTable Standard();

    // The command bound to the key with exactly these modifiers (the irrelevant ones dropped), or
    // a null selector.
    QOSel commandFor(char16_t key, QOEventModifierFlags flags) const;
    void setCommand(char16_t key, QOEventModifierFlags flags, QOSel command);
    void removeCommand(char16_t key, QOEventModifierFlags flags);
    size_t count() const { return fBindings.size(); }

    // The table interpretKeyEvents uses (the standard one until replaced).
    static const QOKeyBindingTable& Current();
    static void SetCurrent(const QOKeyBindingTable& table);
    static void ResetToStandard();

private:
    std::map<std::pair<char16_t, QOEventModifierFlags>, QOSel> fBindings;
};

// What a key-down stands for: a command, text to insert, or nothing.
struct QOKeyBinding {
    enum Kind { kNone, kCommand, kText };
    Kind kind = kNone;
    QOSel command;
};
QOKeyBinding QOKeyBindingForEvent(QOEvent* event);
