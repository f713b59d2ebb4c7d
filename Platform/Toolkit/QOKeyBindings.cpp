/*
 * Maps a key and its modifiers to the selector of an editing or application command. Standard()
 * fills a table by hand; Current() hands out the table in force, building the standard one when
 * first asked or after a reset. QOKeyBindingForEvent takes a key-down, looks its character up in
 * that table and answers with a command, with text to insert, or with neither. Storing, removing
 * and looking up all mask the flags through RelevantModifiers, so a binding and an event meet on
 * equal flags.
 */
#include "Platform/Toolkit/QOKeyBindings.h"

#include "Platform/Object/QOString.h"

#include <memory>

QOEventModifierFlags QOKeyBindingTable::RelevantModifiers(QOEventModifierFlags flags) {
    // Other bits an event carries are cleared, so they cannot make an otherwise equal key miss in
    // the map.
    return flags & (QOEventModifierFlagShift | QOEventModifierFlagControl | QOEventModifierFlagOption |
                    QOEventModifierFlagCommand);
}

QOSel QOKeyBindingTable::commandFor(char16_t key, QOEventModifierFlags flags) const {
    // Looks up with find() because indexing the map would leave an empty entry for an unbound key,
    // and count() would include it.
    auto it = fBindings.find({key, RelevantModifiers(flags)});
    return it == fBindings.end() ? QOSel() : it->second;
}

void QOKeyBindingTable::setCommand(char16_t key, QOEventModifierFlags flags, QOSel command) {
    // A null command unbinds the key. The table therefore holds no null selectors, and a null
    // answer from commandFor means unbound.
    if (!command) {
        removeCommand(key, flags);
        return;
    }
    // Binding the same key and modifiers again replaces the earlier command.
    fBindings[{key, RelevantModifiers(flags)}] = command;
}

void QOKeyBindingTable::removeCommand(char16_t key, QOEventModifierFlags flags) {
    fBindings.erase({key, RelevantModifiers(flags)});
}

QOKeyBindingTable QOKeyBindingTable::Standard() {
    constexpr QOEventModifierFlags S = QOEventModifierFlagShift, C = QOEventModifierFlagControl,
                                   O = QOEventModifierFlagOption, M = QOEventModifierFlagCommand;
    QOKeyBindingTable t;
    auto bind = [&](char16_t key, QOEventModifierFlags flags, const char* command) {
        t.setCommand(key, flags, QOSel(command));
    };
    // A move and its selecting form (with Shift).
    auto move = [&](char16_t key, QOEventModifierFlags flags, const char* command) {
        bind(key, flags, command);
        // The trailing colon is cut off before the suffix goes on: of the 9 characters of
        // "moveLeft:" the first 8 stay, giving "moveLeftAndModifySelection:". A command passed to
        // move must therefore end in a colon.
        bind(key, flags | S,
             (std::string(command, std::string_view(command).size() - 1) + "AndModifySelection:").c_str());
    };

    for (char16_t key : {QOCarriageReturnCharacter, QOEnterCharacter, QONewlineCharacter}) {
        bind(key, 0, "insertNewline:");
        bind(key, S, "insertNewline:");
        bind(key, O, "insertNewlineIgnoringFieldEditor:");
    }
    bind(QOCarriageReturnCharacter, C, "insertLineBreak:");
    bind(QOCarriageReturnCharacter, M, "insertParagraphSeparator:");
    bind(QOEnterCharacter, C, "insertContainerBreak:");
    bind(QOTabCharacter, 0, "insertTab:");
    // Shift-Tab can arrive as a tab with Shift or as a back-tab with or without Shift; all three
    // give the same command.
    bind(QOTabCharacter, S, "insertBacktab:");
    bind(QOBackTabCharacter, 0, "insertBacktab:");
    bind(QOBackTabCharacter, S, "insertBacktab:");
    bind(QOTabCharacter, O, "insertTabIgnoringFieldEditor:");
    bind(QOEscapeCharacter, 0, "cancelOperation:");
    bind(QOEscapeCharacter, O, "complete:");

    move(QOLeftArrowFunctionKey, 0, "moveLeft:");
    move(QORightArrowFunctionKey, 0, "moveRight:");
    move(QOUpArrowFunctionKey, 0, "moveUp:");
    move(QODownArrowFunctionKey, 0, "moveDown:");
    move(QOLeftArrowFunctionKey, O, "moveWordLeft:");
    move(QORightArrowFunctionKey, O, "moveWordRight:");
    move(QOUpArrowFunctionKey, O, "moveToBeginningOfParagraph:");
    move(QODownArrowFunctionKey, O, "moveToEndOfParagraph:");
    move(QOLeftArrowFunctionKey, M, "moveToLeftEndOfLine:");
    move(QORightArrowFunctionKey, M, "moveToRightEndOfLine:");
    move(QOUpArrowFunctionKey, M, "moveToBeginningOfDocument:");
    move(QODownArrowFunctionKey, M, "moveToEndOfDocument:");
    move(u'a', C, "moveToBeginningOfParagraph:");
    move(u'e', C, "moveToEndOfParagraph:");
    move(u'f', C, "moveForward:");
    move(u'b', C, "moveBackward:");
    move(u'p', C, "moveUp:");
    move(u'n', C, "moveDown:");

    for (char16_t key : {QODeleteCharacter, QOBackspaceCharacter}) {
        bind(key, 0, "deleteBackward:");
        bind(key, S, "deleteBackward:");
        bind(key, O, "deleteWordBackward:");
        bind(key, M, "deleteToBeginningOfLine:");
    }
    bind(QODeleteFunctionKey, 0, "deleteForward:");
    bind(QODeleteFunctionKey, O, "deleteWordForward:");
    bind(QODeleteFunctionKey, M, "deleteToEndOfLine:");
    bind(u'd', C, "deleteForward:");
    bind(u'h', C, "deleteBackward:");
    bind(u'k', C, "deleteToEndOfParagraph:");

    bind(QOHomeFunctionKey, 0, "scrollToBeginningOfDocument:");
    bind(QOEndFunctionKey, 0, "scrollToEndOfDocument:");
    bind(QOPageUpFunctionKey, 0, "scrollPageUp:");
    bind(QOPageDownFunctionKey, 0, "scrollPageDown:");
    move(QOHomeFunctionKey, M, "moveToBeginningOfDocument:");
    move(QOEndFunctionKey, M, "moveToEndOfDocument:");

    bind(u'a', M, "selectAll:");
    bind(u'z', M, "undo:");
    // The lookup does not fold case, so both letters are bound: the key of a Command-Shift-Z event
    // may be "z" or "Z".
    bind(u'z', M | S, "redo:");
    bind(u'Z', M | S, "redo:");
    bind(u'x', M, "cut:");
    bind(u'c', M, "copy:");
    bind(u'v', M, "paste:");
    return t;
}

namespace {
std::unique_ptr<QOKeyBindingTable>& CurrentTable() {
    // A null pointer stands for "use the standard table".
    static std::unique_ptr<QOKeyBindingTable> sTable;
    return sTable;
}
} // namespace

const QOKeyBindingTable& QOKeyBindingTable::Current() {
    std::unique_ptr<QOKeyBindingTable>& t = CurrentTable();
    // Built lazily, so ResetToStandard only has to drop the old table.
    if (!t) t = std::make_unique<QOKeyBindingTable>(Standard());
    return *t;
}

void QOKeyBindingTable::SetCurrent(const QOKeyBindingTable& table) {
    // The copy is made before the old table is destroyed, so passing Current() itself works.
    // References obtained from Current() earlier end here, as they do in ResetToStandard.
    CurrentTable() = std::make_unique<QOKeyBindingTable>(table);
}

void QOKeyBindingTable::ResetToStandard() {
    CurrentTable().reset();
}

QOKeyBinding QOKeyBindingForEvent(QOEvent* event) {
    QOKeyBinding b;
    if (!event || event->type() != QOEventTypeKeyDown) return b;
    QOString* chars = event->characters();
    if (!chars || chars->length() == 0) return b;
    const QOEventModifierFlags flags = event->modifierFlags();
    // Only the first character decides, even when the key produced several.
    const char16_t c = chars->characterAtIndex(0);
    // Bindings of letters are found by the key without Shift's case (Command-Shift-Z gives "Z").
    QOString* bare = event->charactersIgnoringModifiers();
    const char16_t key = bare && bare->length() ? bare->characterAtIndex(0) : c;
    QOSel command = QOKeyBindingTable::Current().commandFor(key, flags);
    // Second try with the character actually produced, for a table that binds that one. With
    // Option held, for instance, the two can differ.
    if (!command && key != c) command = QOKeyBindingTable::Current().commandFor(c, flags);
    if (command) {
        b.kind = QOKeyBinding::kCommand;
        b.command = command;
        return b;
    }
    if (c >= 0xF700 && c <= 0xF8FF) return b; // function keys without a binding
    // Control characters and delete are no text; they count only through a binding found above.
    if (c < 0x20 || c == 0x7F) return b;
    // Command and Control make a key a shortcut, so an unbound one inserts nothing. Option and
    // Shift may still produce text.
    if (flags & (QOEventModifierFlagCommand | QOEventModifierFlagControl)) return b;
    b.kind = QOKeyBinding::kText;
    return b;
}
