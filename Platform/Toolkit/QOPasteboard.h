// The pasteboard: named stores of items, each item a list of typed values (data, strings or
// property lists), some made only when a reader first asks. The general pasteboard is the one
// cut, copy and paste use (mirrored to the desktop's clipboard as text); a drag carries its items
// on a pasteboard of its own. Objects go on a pasteboard through writers (QOPasteboardWriting)
// and come back through reading classes (QOPasteboardReading). The classic C interface over the
// same store is QOPasteboardClassic.h. Main thread only: pasteboards, items and the values they
// hold are never touched from other threads.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QOArray;
class QOClass;
class QOData;
class QODictionary;
class QOPasteboard;
class QOPasteboardItem;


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
inline QOString* const QOPasteboardTypeFilePromiseURL = QOSTR("com.meridane.pasteboard.promised-file-url");
inline QOString* const QOPasteboardNameGeneral = QOSTR("QOGeneralPboard");
// The pasteboard a drag carries its data on.
inline QOString* const QOPasteboardNameDrag = QOSTR("QODragPboard");

// How a writer wants a type offered.
using QOPasteboardWritingOptions = unsigned long;
enum : QOPasteboardWritingOptions {
    // The value is promised: readers see the type (and the classic promised flag) before it is made.
    QOPasteboardWritingPromised = 1 << 9,
};

// An object that puts itself on a pasteboard (writeObjects). Its types are asked when it is
// written; the value of a type only when a reader first asks for it, and then once.
class QOPasteboardWriting : public virtual QOProtocol {
    QO_PROTOCOL(QOPasteboardWriting)
public:
    // The types written, most preferred first (an array of strings).
    virtual QOArray* writableTypesForPasteboard(QOPasteboard* pasteboard) const = 0;
    virtual QOPasteboardWritingOptions writingOptionsForType_pasteboard(QOString* type,
                                                                        QOPasteboard* pasteboard) const {
        (void)type;
        (void)pasteboard;
        return 0;
    }
    // The value of `type`: data, a string or another property list (null: none).
    virtual QOObject* pasteboardPropertyListForType(QOString* type) const = 0;
};

// Makes the values of an item's types when they are first read (setDataProvider_forTypes).
class QOPasteboardItemDataProvider : public virtual QOProtocol {
    QO_PROTOCOL(QOPasteboardItemDataProvider)
public:
    // Puts the value of `type` on the item (setData_forType, setString_forType or
    // setPropertyList_forType); an item left without one answers null for the type.
    virtual void pasteboard_item_provideDataForType(QOPasteboard* pasteboard, QOPasteboardItem* item,
                                                    QOString* type) = 0;
    // Told once when the pasteboard lets the provider's items go (cleared or written anew).
    virtual void pasteboardFinishedWithDataProvider(QOPasteboard* pasteboard) { (void)pasteboard; }
};

// One item of a pasteboard: its types in the order they were added, each with a value or a
// provider that makes it. Values convert on reading: data read as a string is UTF-8, a string
// read as data its UTF-8 bytes, another property list read as data its XML form, and data read
// as a property list is parsed (data that is no property list stays data).
class QOPasteboardItem : public QOObject {
    QO_CLASS(QOPasteboardItem, QOObject)
public:
    // The types (autoreleased array of strings), in order.
    QOArray* types() const;
    // The first of `types` the item has, or null.
    QOString* availableTypeFromArray(QOArray* types) const;

    // Replace the value of the type (adding the type after the others when new). A null value or
    // type answers false and changes nothing.
    bool setData_forType(QOData* data, QOString* type);
    bool setString_forType(QOString* string, QOString* type);
    // A copy of the property list is kept.
    bool setPropertyList_forType(QOObject* propertyList, QOString* type);
    // Adds the types (strings), each made by the provider when first read; answers false for no
    // provider or no types.
    bool setDataProvider_forTypes(QOPasteboardItemDataProvider* provider, QOArray* types);

    // The value of the type, made by its provider first when needed; null when none.
    QOData* dataForType(QOString* type);
    QOString* stringForType(QOString* type);
    QOObject* propertyListForType(QOString* type);

    // -- The classic interface's view of the item.
    // The flavour flags of the type (QOPasteboardFlavorFlags), or false when the item lacks it.
    bool _flagsForType(const QOString* type, std::uint32_t* flags) const;
    // Replaces the value of the type with data and flags (a null value with the promised flag
    // offers the type with nothing to read).
    bool _setData_forType_flags(QOData* data, QOString* type, std::uint32_t flags);
    // Whether the value is there already, without asking its maker.
    bool _hasValueForType(const QOString* type) const;

protected:
    ~QOPasteboardItem() override;

private:
    friend class QOPasteboard;
    struct Entry {
        QOStrong<QOString> type;
        QOStrong<QOObject> value;    // data, a string or a property list; null until made
        QOStrong<QOObject> provider; // the maker of the value (a data provider or writer)
        std::uint32_t flags = 0;
        bool asked = false;          // the maker was asked (once only)
        bool declared = false;       // offered by a declaration, its value set later
    };
    Entry* find(const QOString* type);
    const Entry* find(const QOString* type) const;
    Entry& entryFor(QOString* type);
    QOObject* resolve(QOString* type);
    bool setValue(QOObject* value, QOString* type);

    std::vector<Entry> fEntries;
    QOPasteboard* fPasteboard = nullptr; // the pasteboard holding the item (not retained)
    QOStrong<QOObject> fWriter;          // the object written as this item (writeObjects)
};

class QOPasteboard : public QOObject {
    QO_CLASS(QOPasteboard, QOObject)
public:
    // The shared general pasteboard.
    static QOPasteboard* generalPasteboard();
    // The pasteboard of that name, made on first use and kept for the process (the general one
    // for its name; null for a null or empty name); a pasteboard made by
    // pasteboardWithUniqueName is found by its name while it lives. Only the general pasteboard
    // is mirrored to the desktop's clipboard (the change observer hears of no other).
    static QOPasteboard* pasteboardWithName(const QOString* name);
    // A new pasteboard (autoreleased) with a name no other has; it lives while it is held.
    static QOPasteboard* pasteboardWithUniqueName();
    // The same, owned by the caller (+1).
    static QOPasteboard* _newWithUniqueName();

    QOString* name() const { return fName ? fName.get() : QOPasteboardNameGeneral; }
    // Empties the pasteboard; answers the new change count.
    long clearContents();

    // -- Items.
    // The items (autoreleased array of QOPasteboardItem), in order.
    QOArray* pasteboardItems() const;
    long _itemCount() const { return static_cast<long>(fItems.size()); }
    // Item i, zero-based, or null.
    QOPasteboardItem* _itemAtIndex(long index) const;
    // Adds items (QOPasteboardItem objects not on another pasteboard, or objects adopting
    // QOPasteboardWriting, or URLs) after those there: one item per object. A writer's types are
    // asked now, each value when first read. Answers false, adding nothing, when an object is
    // neither or the array is null.
    bool writeObjects(QOArray* objects);

    // -- Reading objects. `classes` are reading classes (QOPasteboardReadingClass) or classes
    // registered with _registerReader (QOURL is). Each item gives at most one object, of the
    // first class that reads one of the item's types and accepts its value.
    // Autoreleased array of the objects made (empty when none); null for no classes.
    QOArray* readObjectsForClasses_options(const std::vector<const QOClass*>& classes, QODictionary* options);
    bool canReadObjectForClasses_options(const std::vector<const QOClass*>& classes, QODictionary* options);
    // The object of the first class that reads one of the item's types and accepts its value,
    // owned by the caller (+1); null when none (a drag's items are enumerated one by one).
    QOObject* _newObjectReadFromItem_classes(QOPasteboardItem* item, const std::vector<const QOClass*>& classes);
    // A reading side for a class outside the toolkit (whose class object cannot derive from
    // QOPasteboardReadingClass): its readable types and the maker of objects from a value.
    using ReadingFactory = std::function<QOObject*(QOObject* propertyList, const QOString* type)>;
    static void _registerReader(const QOClass* cls, const QOPasteboardReadingClass* reading, ReadingFactory make);
    // A writer for an object outside the toolkit (a URL), or null.
    using WriterFactory = std::function<QOObject*(QOObject* object)>; // +1, adopting QOPasteboardWriting
    static void _registerWriter(const QOClass* cls, WriterFactory make);

    // -- The first item's values (the one a declaration or a string write makes).
    // Writes under a declared type, or under the string type (making the item when there is
    // none); other types answer false and change nothing.
    bool setString_forType(QOString* string, QOString* type);
    bool setData_forType(QOData* data, QOString* type);
    // A property list (a copy is kept) under a declared type; the string type takes a string as
    // setString_forType does. An undeclared type or a null value answers false and changes nothing.
    bool setPropertyList_forType(QOObject* propertyList, QOString* type);
    // Null when the type is not on the first item.
    QOString* stringForType(QOString* type) const;
    QOData* dataForType(QOString* type) const;
    // The property list under the type (the string for the string type), null when none.
    QOObject* propertyListForType(QOString* type) const;
    // The first item's types (autoreleased array of strings): the declared ones in order, then
    // those written after.
    QOArray* types() const;
    // The first of `types` the first item has, or null.
    QOString* availableTypeFromArray(QOArray* types) const;

    // Empties the pasteboard and declares the types (strings; others are left out) on one item,
    // with the owner kept weakly. Answers the new change count.
    long declareTypes_owner(QOArray* newTypes, QOObject* owner);
    // The owner of the last declaration (null once gone or after clearContents).
    QOObject* _owner() const;
    // Moves at every clearContents and every write.
    long changeCount() const { return fChangeCount; }

    // -- The classic interface's state (QOPasteboardClassic.h).
    // Whether the contents changed since the last call; records the change count.
    bool _synchronize();
    // Whether this process wrote the contents (false when they came from another program).
    bool _clientIsOwner() const { return !fFromOutside; }
    // The item of a classic item id (one-based; ids past the items name the items added for them).
    QOPasteboardItem* _itemForID(std::uintptr_t itemID) const;
    // The item of the id, added after the others when the id names none (null for id 0).
    QOPasteboardItem* _itemForIDAdding(std::uintptr_t itemID);
    // Where a drop's receiver wants promised files written (null when none was set).
    QOURL* _pasteLocation() const { return fPasteLocation.get(); }
    void _setPasteLocation(QOURL* url);
    // Marks a write through the classic interface.
    void _noteChanged() { changed(); }

    // -- For a window backend.
    // Told after every change the model makes to the general pasteboard; none by default.
    using ChangeObserver = std::function<void(QOPasteboard*)>;
    static void _setChangeObserver(ChangeObserver observer);
    // Replaces the contents with text another client put on the clipboard (null: empty), without
    // telling the observer. The change count moves.
    void _replaceStringFromOutside(QOString* string);
    // Replaces the contents with items another program offers (a drop from outside), without
    // telling the observer; the process is not their owner until it writes anew.
    void _replaceItemsFromOutside(QOArray* items);

protected:
    ~QOPasteboard() override;

private:
    void changed();
    void removeAllItems();
    QOPasteboardItem* firstItem(bool make);
    bool declared(const QOString* type) const;

    QOStrong<QOString> fName; // null: the general pasteboard
    std::vector<QOStrong<QOPasteboardItem>> fItems;
    std::map<std::uintptr_t, std::size_t> fExtraIDs; // classic ids past the items → item index
    bool fDeclared = false;   // the first item was made by declareTypes_owner
    bool fFromOutside = false;
    QOWeak<QOObject> fOwner;
    QOStrong<QOURL> fPasteLocation;
    long fChangeCount = 0;
    long fSyncedChangeCount = 0;
};
