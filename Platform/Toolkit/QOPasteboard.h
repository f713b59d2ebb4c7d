// The pasteboard: plain text copied and pasted inside the process, and property lists under
// declared types (a drag source declares the file-URL type with itself as owner). The general
// pasteboard is the one cut, copy and paste use; the desktop clipboard and a drag pasteboard
// belong in this class too, not in another. Main thread only.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class QOArray;
class QOClass;
class QOPasteboard;

// How a reading class wants a type's value handed to it.
using QOPasteboardReadingOptions = unsigned long;
enum : QOPasteboardReadingOptions {
    QOPasteboardReadingAsData = 0,
    QOPasteboardReadingAsString = 1 << 0,
    QOPasteboardReadingAsPropertyList = 1 << 1,
    QOPasteboardReadingAsKeyedArchive = 1 << 2,
};

// An object that can be made from a pasteboard's value of a type. The instance side is this
// protocol; the class side is QOPasteboardReadingClass, which the class object of every adopter
// derives from too (QO_DEFINE_CLASS_META).
class QOPasteboardReading : public virtual QOProtocol {
    QO_PROTOCOL(QOPasteboardReading)
public:
    // Initialises from the value of `type`; an object that declines releases itself and answers
    // null ("initWithPasteboardPropertyList:ofType:").
    virtual QOObject* initWithPasteboardPropertyList_ofType(QOObject* propertyList, const QOString* type) = 0;
};

class QOPasteboardReadingClass {
public:
    virtual ~QOPasteboardReadingClass() = default;
    // The types the class reads from `pasteboard`, most preferred first (an array of strings).
    virtual QOArray* readableTypesForPasteboard(QOPasteboard* pasteboard) const = 0;
    // How the value of `type` is handed over (as data unless a class says otherwise).
    virtual QOPasteboardReadingOptions readingOptionsForType_pasteboard(const QOString* type,
                                                                        QOPasteboard* pasteboard) const {
        (void)type;
        (void)pasteboard;
        return QOPasteboardReadingAsData;
    }
    // The reading side of a class object, or null when the class does not read from pasteboards.
    static const QOPasteboardReadingClass* Of(const QOClass* cls);
    // A new object of `cls` (owned by the caller) made from the value of `type`, or null when the
    // class is no reading class or declines the value.
    static QOObject* newObjectOfClass(const QOClass* cls, QOObject* propertyList, const QOString* type);
};

inline QOString* const QOPasteboardTypeString = QOSTR("public.utf8-plain-text");
inline QOString* const QOPasteboardTypeURL = QOSTR("public.url");
inline QOString* const QOPasteboardTypeFileURL = QOSTR("public.file-url");
inline QOString* const QOPasteboardTypePNG = QOSTR("public.png");
inline QOString* const QOPasteboardTypeTIFF = QOSTR("public.tiff");
inline QOString* const QOPasteboardTypeRTF = QOSTR("public.rtf");
inline QOString* const QOPasteboardTypeHTML = QOSTR("public.html");
// The older type of a list of file paths (a property list array of strings).
inline QOString* const QOFilenamesPboardType = QOSTR("QOFilenamesPboardType");
// The type a drag of promised files carries for each promise (the content type of the file).
inline QOString* const QOPasteboardTypeFilePromiseContent =
    QOSTR("com.meridane.pasteboard.promised-file-content-type");
inline QOString* const QOPasteboardNameGeneral = QOSTR("QOGeneralPboard");
// The pasteboard a drag carries its data on.
inline QOString* const QOPasteboardNameDrag = QOSTR("QODragPboard");

class QOPasteboard : public QOObject {
    QO_CLASS(QOPasteboard, QOObject)
public:
    // The shared general pasteboard.
    static QOPasteboard* generalPasteboard();
    // The pasteboard of that name, made on first use and kept for the process (the general one
    // for its name; null for a null or empty name). Only the general pasteboard is mirrored to
    // the desktop's clipboard (the change observer hears of no other).
    static QOPasteboard* pasteboardWithName(const QOString* name);

    QOString* name() const { return fName ? fName.get() : QOPasteboardNameGeneral; }
    // Empties the pasteboard; answers the new change count.
    long clearContents();
    // Only the string type is kept: other types answer false and change nothing.
    bool setString_forType(QOString* string, QOString* type);
    // Null when the type is not on the pasteboard.
    QOString* stringForType(QOString* type) const;
    // The types on the pasteboard (autoreleased array of strings): the declared ones in order,
    // then the string type when a string was written without declaring it.
    QOArray* types() const;

    // Empties the pasteboard and declares the types (strings; others are left out), with the
    // owner kept weakly. Answers the new change count.
    long declareTypes_owner(QOArray* newTypes, QOObject* owner);
    // The owner of the last declaration (null once gone or after clearContents).
    QOObject* _owner() const;
    // A property list (a copy is kept) under a declared type; the string type takes a string as
    // setString_forType does. An undeclared type or a null value answers false and changes nothing.
    bool setPropertyList_forType(QOObject* propertyList, QOString* type);
    // The property list under the type (the string for the string type), null when none.
    QOObject* propertyListForType(QOString* type) const;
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
    void changed();
    QOStrong<QOString> fName; // null: the general pasteboard
    QOStrong<QOString> fString;
    std::vector<QOStrong<QOString>> fDeclaredTypes;
    std::map<std::u16string, QOStrong<QOObject>> fPropertyLists;
    QOWeak<QOObject> fOwner;
    long fChangeCount = 0;
};
