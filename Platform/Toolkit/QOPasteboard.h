// The pasteboard: plain text copied and pasted inside the process. The general pasteboard is
// the one cut, copy and paste use; the pasteboard and dragging issue grows this class (types,
// the desktop clipboard) rather than adding another. Main thread only.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"

#include <functional>
#include <map>
#include <string>

class QOArray;

inline QOString* const QOPasteboardTypeString = QOSTR("public.utf8-plain-text");
inline QOString* const QOPasteboardNameGeneral = QOSTR("QOGeneralPboard");

class QOPasteboard : public QOObject {
    QO_CLASS(QOPasteboard, QOObject)
public:
    // The shared general pasteboard.
    static QOPasteboard* generalPasteboard();

    QOString* name() const { return QOPasteboardNameGeneral; }
    // Empties the pasteboard; answers the new change count.
    long clearContents();
    // Only the string type is kept: other types answer false and change nothing.
    bool setString_forType(QOString* string, QOString* type);
    // Null when the type is not on the pasteboard.
    QOString* stringForType(QOString* type) const;
    // The types on the pasteboard (autoreleased array of strings).
    QOArray* types() const;
    // Moves at every clearContents and every write.
    long changeCount() const { return fChangeCount; }

    // -- For a window backend that mirrors the desktop's clipboard.
    // Told after every change the model makes (clearContents, a string written); none by default.
    using ChangeObserver = std::function<void(QOPasteboard*)>;
    static void _setChangeObserver(ChangeObserver observer);
    // Replaces the contents with text another client put on the clipboard (null: empty), without
    // telling the observer. The change count moves.
    void _replaceStringFromOutside(QOString* string);

protected:
    ~QOPasteboard() override = default;

private:
    QOStrong<QOString> fString;
    long fChangeCount = 0;
};
