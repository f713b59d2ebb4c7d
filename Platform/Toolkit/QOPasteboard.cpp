/*
 * Keeps typed values in pasteboard items and groups those items into general, named and uniquely
 * named pasteboards. Writing turns each object into an item, directly or through a writer whose
 * values are fetched by a provider when first read; reading matches an item's types against the
 * types a class accepts and builds an object from the converted value. An older path declares
 * types first and then sets values on the first item. Changes raise a change count, which readers
 * can compare, and those made locally on an unnamed pasteboard also reach one global observer.
 */
#include "Platform/Toolkit/QOPasteboard.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QOPropertyList.h"
#include "Platform/Object/QOURL.h"
#include "Platform/RunLoop/QOThread.h"
#include "Platform/Toolkit/QOControlSupport.h"

#include <algorithm>

QO_DEFINE_PROTOCOL(QOPasteboardReading, {"initWithPasteboardPropertyList:ofType:"})
QO_DEFINE_PROTOCOL(QOPasteboardWriting, {"writableTypesForPasteboard:", "pasteboardPropertyListForType:"})
QO_DEFINE_PROTOCOL(QOPasteboardItemDataProvider, {"pasteboard:item:provideDataForType:"})

const QOPasteboardReadingClass* QOPasteboardReadingClass::Of(const QOClass* cls) {
    // The class object itself may implement the reading interface, so the test is on the QOClass
    // and not on an instance. The walk goes from the class to its ancestors and the nearest match
    // wins, which lets a subclass inherit its parent's reading support or replace it.
    for (const QOClass* c = cls; c; c = c->superclass())
        if (auto* rc = dynamic_cast<const QOPasteboardReadingClass*>(c)) return rc;
    return nullptr;
}

// Returns an owned object, or null. The instance is created before its reading interface can be
// reached, since the initializer is an instance method; what that initializer answers is the
// result.
QOObject* QOPasteboardReadingClass::newObjectOfClass(const QOClass* cls, QOObject* propertyList,
                                                     const QOString* type) {
    if (!cls || !Of(cls) || !cls->conformsToProtocol(QOPasteboardReading::Protocol())) return nullptr;
    QOObject* object = cls->createInstance();
    if (!object) return nullptr;
    auto* reader =
        static_cast<QOPasteboardReading*>(cls->castToProtocol(object, QOPasteboardReading::Protocol()));
    // Nothing else holds the fresh instance yet, so it must be released here or it would leak.
    if (!reader) {
        object->release();
        return nullptr;
    }
    return reader->initWithPasteboardPropertyList_ofType(propertyList, type);
}


// ---------------------------------------------------------------------------------------------
// Value conversions.

namespace {

// Data passes through unchanged, a string becomes its UTF-8 bytes ("é" gives the two bytes C3 A9),
// and anything else is written as an XML property list. A value that can't be written as one gives
// null.
QOData* PasteboardValueAsData(QOObject* value) {
    if (!value) return nullptr;
    if (auto* data = QOAsKind<QOData>(value)) return data;
    if (auto* string = QOAsKind<QOString>(value)) {
        const std::string bytes = string->utf8();
        return QOData::dataWithBytes(bytes.data(), bytes.size());
    }
    std::string xml;
    if (QOPropertyList::WriteXML(value, xml, nullptr) != QOPropertyList::kStatusOK) return nullptr;
    return QOData::dataWithBytes(xml.data(), xml.size());
}

// Only strings and data have a text form; arrays, dictionaries and other values give null. Data is
// decoded as UTF-8, and the new string is autoreleased, so a caller that keeps it must retain it.
QOString* PasteboardValueAsString(QOObject* value) {
    if (!value) return nullptr;
    if (auto* string = QOAsKind<QOString>(value)) return string;
    if (auto* data = QOAsKind<QOData>(value)) {
        QOString* s = QOString::newWithUTF8(reinterpret_cast<const char*>(data->bytes()), data->length());
        if (s) s->autorelease();
        return s;
    }
    return nullptr;
}

// Data is parsed as a property list, but bytes that don't parse are handed back as the data
// itself, so a caller must check the kind of what it gets. Values that aren't data are already in
// property list form and pass through.
QOObject* PasteboardValueAsPropertyList(QOObject* value) {
    auto* data = QOAsKind<QOData>(value);
    if (!data) return value;
    int32_t status = 0;
    QOObject* plist =
        QOPropertyList::newFromBytes(data->bytes(), data->length(), QOPropertyListImmutable, &status, nullptr);
    if (!plist) return value;
    plist->autorelease();
    return plist;
}

// A writer's values, asked when a reader first wants them.
class QOPasteboardWriterProvider : public QOObject, public QOPasteboardItemDataProvider {
    QO_CLASS(QOPasteboardWriterProvider, QOObject)
public:
    // Holds the writer strongly through its QOObject side, because values may be asked for long
    // after writeObjects has returned.
    QOPasteboardWriterProvider* initWithWriter(QOPasteboardWriting* writer) {
        fWriter = writer->qoObject();
        return this;
    }
    void pasteboard_item_provideDataForType(QOPasteboard*, QOPasteboardItem* item, QOString* type) override {
        auto* writer = qo_protocol_cast<QOPasteboardWriting>(fWriter.get());
        if (!writer) return;
        // A null value leaves the entry empty. The item has already marked the type as asked, so
        // the writer isn't asked for it again.
        if (QOObject* value = writer->pasteboardPropertyListForType(type)) item->setPropertyList_forType(value, type);
    }

protected:
    ~QOPasteboardWriterProvider() override = default;

private:
    QOStrong<QOObject> fWriter;
};

} // namespace

QO_DEFINE_CLASS(QOPasteboardWriterProvider, QOObject)
QO_METHOD(pasteboard_item_provideDataForType, "pasteboard:item:provideDataForType:")
QO_ADOPTS(QOPasteboardItemDataProvider)
QO_END_CLASS

// ---------------------------------------------------------------------------------------------
// Items.

QO_DEFINE_CLASS(QOPasteboardItem, QOObject)
QO_METHOD(types, "types")
QO_METHOD(availableTypeFromArray, "availableTypeFromArray:")
QO_METHOD(dataForType, "dataForType:")
QO_METHOD(stringForType, "stringForType:")
QO_METHOD(propertyListForType, "propertyListForType:")
QO_END_CLASS

QOPasteboardItem::~QOPasteboardItem() = default;

// A linear search by string equality. The pointer refers into fEntries and is good only until an
// entry is added, so code that calls out must look the type up again.
QOPasteboardItem::Entry* QOPasteboardItem::find(const QOString* type) {
    if (!type) return nullptr;
    for (Entry& e : fEntries)
        if (e.type->isEqualToString(type)) return &e;
    return nullptr;
}

const QOPasteboardItem::Entry* QOPasteboardItem::find(const QOString* type) const {
    return const_cast<QOPasteboardItem*>(this)->find(type);
}

// Finds or appends, which keeps one entry per type. The key is copied, so later changes to a
// mutable string passed in can't alter it. The reference becomes stale once another entry is
// added.
QOPasteboardItem::Entry& QOPasteboardItem::entryFor(QOString* type) {
    if (Entry* e = find(type)) return *e;
    Entry& e = fEntries.emplace_back();
    e.type = QOStrong<QOString>::Adopt(type->copyString());
    return e;
}

// Types come in the order they were first added, including those that have no value yet.
QOArray* QOPasteboardItem::types() const {
    QOMutableArray* types = QOMutableArray::arrayWithCapacity(fEntries.size());
    for (const Entry& e : fEntries) types->addObject(e.type.get());
    return types;
}

// The caller's order decides, not the item's: an item holding B then A, asked for {A, B}, answers
// A. A type counts as available once it has an entry, even if its value is still to be provided,
// so a later read can still give null. The string returned is the entry's own and is not retained
// for the caller.
QOString* QOPasteboardItem::availableTypeFromArray(QOArray* types) const {
    if (!types) return nullptr;
    for (QOObject* t : *types)
        if (auto* s = QOAsKind<QOString>(t))
            if (const Entry* e = find(s)) return e->type.get();
    return nullptr;
}

// Takes over one reference to the value, so callers pass a fresh copy. The provider stays on the
// entry, because removeAllItems still has to tell it that the pasteboard is finished.
bool QOPasteboardItem::setValue(QOObject* value, QOString* type) {
    if (!value || !type) return false;
    QO_DEBUG_CHECK(QOIsMainThread(), "pasteboards live on the main thread");
    Entry& e = entryFor(type);
    e.value = QOStrong<QOObject>::Adopt(value);
    // Marks the entry as settled, so resolve doesn't call the provider over a value set directly.
    e.asked = true;
    return true;
}

bool QOPasteboardItem::setData_forType(QOData* data, QOString* type) {
    return data && setValue(data->copy(), type);
}

bool QOPasteboardItem::setString_forType(QOString* string, QOString* type) {
    return string && setValue(string->copyString(), type);
}

bool QOPasteboardItem::setPropertyList_forType(QOObject* propertyList, QOString* type) {
    if (!propertyList || !type) return false;
    // The copy is deep, so later changes to nested containers don't reach the pasteboard. Values
    // that newDeepCopy can't handle fall back to their own copy; if that is null too, setValue
    // returns false.
    QOObject* copy = QOPropertyList::newDeepCopy(propertyList, QOPropertyListImmutable);
    if (!copy) copy = propertyList->copy();
    return setValue(copy, type);
}

// Values set earlier for these types are dropped and will come from the provider at the first
// read. Elements that aren't strings are skipped, and the result is true if at least one type was
// taken.
bool QOPasteboardItem::setDataProvider_forTypes(QOPasteboardItemDataProvider* provider, QOArray* types) {
    if (!provider || !types || types->count() == 0) return false;
    bool any = false;
    for (QOObject* t : *types)
        if (auto* type = QOAsKind<QOString>(t)) {
            Entry& e = entryFor(type);
            e.value.reset();
            e.provider = provider->qoObject();
            e.asked = false;
            any = true;
        }
    return any;
}

// Each read passes through here. A stored value is returned at once; otherwise the provider is
// called, and it answers by setting a value on this item, not by returning one. The result is
// borrowed from the entry.
QOObject* QOPasteboardItem::resolve(QOString* type) {
    QO_DEBUG_CHECK(QOIsMainThread(), "pasteboards live on the main thread");
    Entry* e = find(type);
    if (!e) return nullptr;
    if (!e->value && !e->asked && e->provider) {
        // Set before the call, so a provider that reads the same type while providing it gets null
        // instead of recursing without end. It also limits a provider that has nothing to give to
        // a single call.
        e->asked = true;
        // The provider may add types (and so move the entries): hold what it needs and look the
        // entry up again after.
        QOStrong<QOObject> provider = e->provider;
        QOStrong<QOString> key = e->type;
        QOStrong<QOPasteboardItem> keep(this);
        if (auto* p = qo_protocol_cast<QOPasteboardItemDataProvider>(provider.get()))
            p->pasteboard_item_provideDataForType(fPasteboard, this, key.get());
        e = find(key.get());
        if (!e) return nullptr;
    }
    return e->value.get();
}

QOData* QOPasteboardItem::dataForType(QOString* type) {
    return PasteboardValueAsData(resolve(type));
}

QOString* QOPasteboardItem::stringForType(QOString* type) {
    return PasteboardValueAsString(resolve(type));
}

QOObject* QOPasteboardItem::propertyListForType(QOString* type) {
    return PasteboardValueAsPropertyList(resolve(type));
}

bool QOPasteboardItem::_flagsForType(const QOString* type, std::uint32_t* flags) const {
    const Entry* e = find(type);
    if (!e) return false;
    if (flags) *flags = e->flags;
    return true;
}

// Null data is accepted only with the promised flag, and records a type whose value is not there
// yet. With data, the value is stored as usual and the flags are put on its entry.
bool QOPasteboardItem::_setData_forType_flags(QOData* data, QOString* type, std::uint32_t flags) {
    if (!type) return false;
    if (!data) {
        if (!(flags & QOPasteboardWritingPromised)) return false;
        Entry& e = entryFor(type);
        e.value.reset();
        e.provider.reset();
        // With no provider and the entry marked as asked, resolve answers null until a value is
        // set, while _flagsForType still reports the promise.
        e.asked = true;
        e.flags = flags;
        return true;
    }
    if (!setData_forType(data, type)) return false;
    // The lookup can't fail: setData_forType has just found or made this entry.
    find(type)->flags = flags;
    return true;
}

// Tells whether a value is present without calling the provider, so a type still waiting for one
// answers false.
bool QOPasteboardItem::_hasValueForType(const QOString* type) const {
    const Entry* e = find(type);
    return e && e->value;
}

// ---------------------------------------------------------------------------------------------
// Readers and writers of classes outside the toolkit.

namespace {

// The reading pointer is not owned, so what it points to must live as long as the registry.
struct PasteboardForeignReader {
    const QOClass* cls;
    const QOPasteboardReadingClass* reading;
    QOPasteboard::ReadingFactory make;
};
struct PasteboardForeignWriter {
    const QOClass* cls;
    QOPasteboard::WriterFactory make;
};

// Never destroyed: registered at start-up, read until exit.
std::vector<PasteboardForeignReader>& PasteboardForeignReaders() {
    static auto* const sReaders = new std::vector<PasteboardForeignReader>;
    return *sReaders;
}
std::vector<PasteboardForeignWriter>& PasteboardForeignWriters() {
    static auto* const sWriters = new std::vector<PasteboardForeignWriter>;
    return *sWriters;
}

void RegisterURLPasteboardSupport();

// The initializer of a function-local static runs once, so the URL support is registered on first
// lookup. The registration functions don't call back into this one; entering the initializer again
// while it runs would be undefined behaviour.
void PasteboardEnsureBuiltIns() {
    static const bool sDone = (RegisterURLPasteboardSupport(), true);
    (void)sDone;
}

// Matches the exact class, so a subclass of a registered class is not found here. Writers differ:
// they are matched by kind.
const PasteboardForeignReader* PasteboardForeignReaderFor(const QOClass* cls) {
    PasteboardEnsureBuiltIns();
    for (const PasteboardForeignReader& r : PasteboardForeignReaders())
        if (r.cls == cls) return &r;
    return nullptr;
}

// The writer of an object (+1), or null.
QOObject* PasteboardNewWriterFor(QOObject* object) {
    if (!object) return nullptr;
    // An object that can write itself is its own writer and is retained, so that both paths return
    // an owned reference. Registered writers come second, in registration order, and the first
    // whose class the object is a kind of wins.
    if (qo_protocol_cast<QOPasteboardWriting>(object)) return object->retain();
    PasteboardEnsureBuiltIns();
    for (const PasteboardForeignWriter& w : PasteboardForeignWriters())
        if (object->isKindOfClass(w.cls)) return w.make(object);
    return nullptr;
}

} // namespace

// Registering a class again replaces its entry in place, so there is one reader per class. A null
// class, reading object or factory is ignored.
void QOPasteboard::_registerReader(const QOClass* cls, const QOPasteboardReadingClass* reading, ReadingFactory make) {
    if (!cls || !reading || !make) return;
    for (PasteboardForeignReader& r : PasteboardForeignReaders())
        if (r.cls == cls) {
            r.reading = reading;
            r.make = std::move(make);
            return;
        }
    PasteboardForeignReaders().push_back({cls, reading, std::move(make)});
}

void QOPasteboard::_registerWriter(const QOClass* cls, WriterFactory make) {
    if (!cls || !make) return;
    for (PasteboardForeignWriter& w : PasteboardForeignWriters())
        if (w.cls == cls) {
            w.make = std::move(make);
            return;
        }
    PasteboardForeignWriters().push_back({cls, std::move(make)});
}

// ---------------------------------------------------------------------------------------------
// The pasteboard.

QO_DEFINE_CLASS(QOPasteboard, QOObject)
QO_METHOD(clearContents, "clearContents")
QO_METHOD(pasteboardItems, "pasteboardItems")
QO_METHOD(writeObjects, "writeObjects:")
QO_END_CLASS

namespace {
// Named pasteboards: those of pasteboardWithName are immortal, unique ones held weakly. Never
// destroyed, as the pasteboards in it are not.
std::map<std::u16string, QOWeak<QOPasteboard>>& PasteboardNamed() {
    static auto* const sNamed = new std::map<std::u16string, QOWeak<QOPasteboard>>;
    return *sNamed;
}
} // namespace

QOPasteboard::~QOPasteboard() {
    removeAllItems();
    if (fName) {
        auto& named = PasteboardNamed();
        auto it = named.find(std::u16string(fName->view()));
        // Erased only if the weak reference no longer locks, so that an entry which by now refers
        // to a live pasteboard under the same name stays.
        if (it != named.end() && !it->second.lock()) named.erase(it);
    }
}

// The pasteboard is immortal and gets no name here. The missing name is what changed() tests
// before it calls the observer.
QOPasteboard* QOPasteboard::generalPasteboard() {
    static QOPasteboard* const sGeneral = [] {
        QOPasteboard* p = new QOPasteboard;
        p->makeImmortal();
        return p;
    }();
    return sGeneral;
}

namespace {
QOPasteboard::ChangeObserver& TheObserver() {
    static QOPasteboard::ChangeObserver sObserver;
    return sObserver;
}
} // namespace

void QOPasteboard::_setChangeObserver(ChangeObserver observer) {
    TheObserver() = std::move(observer);
}

// Empties the pasteboard without touching the change count; callers raise it themselves, so that
// one operation counts as one change.
void QOPasteboard::removeAllItems() {
    std::vector<QOStrong<QOPasteboardItem>> items;
    // The items are moved out first, so a provider that looks at the pasteboard during its
    // callback finds it already empty. The local vector keeps the items, and through their entries
    // the providers, alive until all have been told.
    items.swap(fItems);
    fExtraIDs.clear();
    fDeclared = false;
    fOwner.set(nullptr);
    // Each provider hears once that the pasteboard is done with it.
    std::vector<QOObject*> told;
    for (QOStrong<QOPasteboardItem>& item : items) {
        // Detached items belong to no pasteboard and can be written again.
        item->fPasteboard = nullptr;
        for (QOPasteboardItem::Entry& e : item->fEntries) {
            QOObject* p = e.provider.get();
            // Compares by identity: a provider serving three types over two items has several
            // entries but is told once.
            if (!p || std::find(told.begin(), told.end(), p) != told.end()) continue;
            told.push_back(p);
            if (auto* provider = qo_protocol_cast<QOPasteboardItemDataProvider>(p))
                provider->pasteboardFinishedWithDataProvider(this);
        }
    }
}

// Takes in text that came from elsewhere. A null string leaves the pasteboard empty, which still
// counts as a change.
void QOPasteboard::_replaceStringFromOutside(QOString* string) {
    removeAllItems();
    if (string) firstItem(true)->setString_forType(string, QOPasteboardTypeString);
    fFromOutside = true;
    // Raises the count directly and not through changed(), so the observer isn't told of content
    // that came from outside.
    ++fChangeCount;
}

void QOPasteboard::_replaceItemsFromOutside(QOArray* items) {
    QOStrong<QOArray> keep(items);
    removeAllItems();
    if (items)
        for (QOObject* o : *items)
            if (auto* item = QOAsKind<QOPasteboardItem>(o); item && !item->fPasteboard) {
                item->fPasteboard = this;
                fItems.emplace_back(item);
            }
    fFromOutside = true;
    ++fChangeCount;
}

// Returns the same pasteboard for the same name, creating it on first use and making it immortal,
// so the caller needn't hold it. A null or empty name gives null, and the general name leads to
// the shared general pasteboard.
QOPasteboard* QOPasteboard::pasteboardWithName(const QOString* name) {
    QO_DEBUG_CHECK(QOIsMainThread(), "pasteboards live on the main thread");
    if (!name || name->length() == 0) return nullptr;
    if (name->isEqualToString(QOPasteboardNameGeneral)) return generalPasteboard();
    auto& named = PasteboardNamed();
    std::u16string key(name->view());
    auto it = named.find(key);
    if (it != named.end()) {
        if (QOStrong<QOPasteboard> p = it->second.lock()) return p.get(); // held by its owner
        named.erase(it);
    }
    QOPasteboard* p = new QOPasteboard;
    p->makeImmortal();
    p->fName = QOStrong<QOString>::Adopt(static_cast<QOString*>(name->copy()));
    named.emplace(std::move(key), QOWeak<QOPasteboard>(p));
    return p;
}

// The result is autoreleased and the name table holds it only weakly, so it goes away unless the
// caller retains it.
QOPasteboard* QOPasteboard::pasteboardWithUniqueName() {
    QOPasteboard* p = _newWithUniqueName();
    p->autorelease();
    return p;
}

QOPasteboard* QOPasteboard::_newWithUniqueName() {
    QO_DEBUG_CHECK(QOIsMainThread(), "pasteboards live on the main thread");
    static unsigned long sNext = 0;
    auto& named = PasteboardNamed();
    std::string name;
    // Counts up until the name is free, since pasteboardWithName may have been given a name of
    // this form: if "QOUniquePboard-1" is taken, the next is "QOUniquePboard-2". The name is plain
    // ASCII, so widening it byte by byte gives correct UTF-16.
    do {
        name = "QOUniquePboard-" + std::to_string(++sNext);
    } while (named.count(std::u16string(name.begin(), name.end())));
    QOPasteboard* p = new QOPasteboard;
    p->fName = QOStrong<QOString>::Adopt(QOString::newWithUTF8String(name.c_str()));
    named.emplace(std::u16string(name.begin(), name.end()), QOWeak<QOPasteboard>(p));
    return p;
}

// The count goes up before the observer runs, so the observer sees the new value. Named and unique
// pasteboards change without notice to it.
void QOPasteboard::changed() {
    ++fChangeCount;
    if (!fName && TheObserver()) TheObserver()(this);
}

long QOPasteboard::clearContents() {
    removeAllItems();
    fFromOutside = false;
    changed();
    return fChangeCount;
}

QOArray* QOPasteboard::pasteboardItems() const {
    QOMutableArray* items = QOMutableArray::arrayWithCapacity(fItems.size());
    for (const QOStrong<QOPasteboardItem>& item : fItems) items->addObject(item.get());
    return items;
}

QOPasteboardItem* QOPasteboard::_itemAtIndex(long index) const {
    if (index < 0 || index >= _itemCount()) return nullptr;
    return fItems[static_cast<std::size_t>(index)].get();
}

// Works in two passes. The first builds an item for each object and may fail; only the second
// touches the pasteboard, so a false result leaves its contents and change count as they were. New
// items are appended to those present: a caller wanting a fresh pasteboard calls clearContents
// first.
bool QOPasteboard::writeObjects(QOArray* objects) {
    QO_DEBUG_CHECK(QOIsMainThread(), "pasteboards live on the main thread");
    if (!objects) return false;
    QOStrong<QOArray> keep(objects);
    std::vector<QOStrong<QOPasteboardItem>> made;
    for (QOObject* o : *objects) {
        if (auto* item = QOAsKind<QOPasteboardItem>(o)) {
            // An item can be on one pasteboard at a time, so one already attached fails the whole
            // write.
            if (item->fPasteboard) return false;
            made.emplace_back(item);
            continue;
        }
        QOStrong<QOObject> writerObject = QOStrong<QOObject>::Adopt(PasteboardNewWriterFor(o));
        auto* writer = qo_protocol_cast<QOPasteboardWriting>(writerObject.get());
        if (!writer) return false;
        auto item = QOStrong<QOPasteboardItem>::Adopt(new QOPasteboardItem);
        item->fWriter = writerObject;
        // The writer is asked for its types now but for its values only at the first read of each.
        // A writer without types still yields an item, though an empty one.
        if (QOArray* types = writer->writableTypesForPasteboard(this); types && types->count()) {
            auto provider = QOStrong<QOPasteboardWriterProvider>::Adopt(
                (new QOPasteboardWriterProvider)->initWithWriter(writer));
            item->setDataProvider_forTypes(provider.get(), types);
            for (QOPasteboardItem::Entry& e : item->fEntries)
                if (writer->writingOptionsForType_pasteboard(e.type.get(), this) & QOPasteboardWritingPromised)
                    e.flags |= QOPasteboardWritingPromised;
        }
        made.push_back(std::move(item));
    }
    // Ends the declared mode: after this, the setters on the pasteboard itself accept only the
    // string type until types are declared again.
    fDeclared = false;
    fFromOutside = false;
    for (QOStrong<QOPasteboardItem>& item : made) {
        item->fPasteboard = this;
        fItems.push_back(std::move(item));
    }
    changed();
    return true;
}

// Tries the classes in the caller's order and returns the first object made, owned by the caller.
// A class with no common type, no value or a failed construction only passes the turn to the next.
// A registered reader takes precedence over the class's own reading support.
QOObject* QOPasteboard::_newObjectReadFromItem_classes(QOPasteboardItem* item,
                                                       const std::vector<const QOClass*>& classes) {
    if (!item) return nullptr;
    QOStrong<QOPasteboardItem> keepItem(item);
    for (const QOClass* cls : classes) {
        if (!cls) continue;
        const PasteboardForeignReader* foreign = PasteboardForeignReaderFor(cls);
        const QOPasteboardReadingClass* reading = foreign ? foreign->reading : QOPasteboardReadingClass::Of(cls);
        if (!reading) continue;
        QOString* type = item->availableTypeFromArray(reading->readableTypesForPasteboard(this));
        if (!type) continue;
        // Fetching the value may run a provider that changes the item's entries, so the type
        // string must be held across it.
        QOStrong<QOString> keepType(type);
        const QOPasteboardReadingOptions how = reading->readingOptionsForType_pasteboard(type, this);
        // The string option is tested first and wins if both bits are set; with neither, the value
        // is read as data.
        QOObject* value = (how & QOPasteboardReadingAsString)         ? item->stringForType(type)
                          : (how & QOPasteboardReadingAsPropertyList) ? item->propertyListForType(type)
                                                                      : item->dataForType(type);
        if (!value) continue;
        QOObject* made = foreign ? foreign->make(value, type) : QOPasteboardReadingClass::newObjectOfClass(cls, value, type);
        if (made) return made;
    }
    return nullptr;
}

// Yields at most one object per item and leaves out items no class can read, so positions in the
// result needn't match item positions. No classes gives null, while no match gives an empty array.
QOArray* QOPasteboard::readObjectsForClasses_options(const std::vector<const QOClass*>& classes,
                                                      QODictionary* options) {
    (void)options;
    QO_DEBUG_CHECK(QOIsMainThread(), "pasteboards live on the main thread");
    if (classes.empty()) return nullptr;
    QOMutableArray* objects = QOMutableArray::arrayWithCapacity(fItems.size());
    // Hold the items: a reader may change the pasteboard.
    std::vector<QOStrong<QOPasteboardItem>> items = fItems;
    for (QOStrong<QOPasteboardItem>& item : items) {
        if (QOObject* made = _newObjectReadFromItem_classes(item, classes)) {
            objects->addObject(made);
            // Gives up the reference returned by the read, leaving the object to the array.
            made->release();
        }
    }
    return objects;
}

// Performs a real read and drops the objects, so it calls providers and settles their values just
// as reading does.
bool QOPasteboard::canReadObjectForClasses_options(const std::vector<const QOClass*>& classes,
                                                   QODictionary* options) {
    QOArray* objects = readObjectsForClasses_options(classes, options);
    return objects && objects->count() > 0;
}

QOPasteboardItem* QOPasteboard::firstItem(bool make) {
    if (fItems.empty()) {
        if (!make) return nullptr;
        auto item = QOStrong<QOPasteboardItem>::Adopt(new QOPasteboardItem);
        item->fPasteboard = this;
        fItems.push_back(std::move(item));
    }
    return fItems.front().get();
}

// Tells whether the setters below may write the type: it must have been named in the last
// declareTypes_owner, with nothing since having cleared or replaced that declaration.
bool QOPasteboard::declared(const QOString* type) const {
    if (!fDeclared || fItems.empty() || !type) return false;
    const QOPasteboardItem::Entry* e = fItems.front()->find(type);
    return e && e->declared;
}

// Starts over with one item whose entries have types but no values, so reads give null until a
// setter fills them. The declaration is a change of its own: from a count of 5 it returns 6, and
// setting one value then makes it 7.
long QOPasteboard::declareTypes_owner(QOArray* newTypes, QOObject* owner) {
    // Held across removeAllItems, whose callbacks could otherwise drop the last reference to the
    // array.
    QOStrong<QOArray> keep(newTypes);
    removeAllItems();
    fFromOutside = false;
    QOPasteboardItem* item = firstItem(true);
    if (newTypes)
        for (QOObject* t : *newTypes)
            if (QOString* type = QOAsKind<QOString>(t)) item->entryFor(type).declared = true;
    fDeclared = true;
    fOwner = owner;
    changed();
    return fChangeCount;
}

QOObject* QOPasteboard::_owner() const {
    return fOwner.lock().get();
}

bool QOPasteboard::setString_forType(QOString* string, QOString* type) {
    if (!string || !type) return false;
    // The string type is exempt from declaration, so text can be set on a pasteboard where nothing
    // was declared; firstItem then makes the item.
    if (!declared(type) && !type->isEqualToString(QOPasteboardTypeString)) return false;
    firstItem(true)->setString_forType(string, type);
    changed();
    return true;
}

bool QOPasteboard::setData_forType(QOData* data, QOString* type) {
    if (!data || !type) return false;
    // Under the string type the bytes are decoded and stored as a string, so it goes through the
    // same rules as setString_forType. Data that gives no string is refused.
    if (type->isEqualToString(QOPasteboardTypeString)) {
        QOString* string = PasteboardValueAsString(data);
        return string && setString_forType(string, type);
    }
    if (!declared(type)) return false;
    firstItem(true)->setData_forType(data, type);
    changed();
    return true;
}

bool QOPasteboard::setPropertyList_forType(QOObject* propertyList, QOString* type) {
    if (!propertyList || !type) return false;
    if (type->isEqualToString(QOPasteboardTypeString)) {
        // Only an actual string is accepted under the string type; no conversion is tried.
        QOString* string = QOAsKind<QOString>(propertyList);
        return string && setString_forType(string, type);
    }
    if (!declared(type)) return false;
    firstItem(true)->setPropertyList_forType(propertyList, type);
    changed();
    return true;
}

QOObject* QOPasteboard::propertyListForType(QOString* type) const {
    if (fItems.empty()) return nullptr;
    return fItems.front()->propertyListForType(type);
}

QOString* QOPasteboard::stringForType(QOString* type) const {
    if (fItems.empty() || !type) return nullptr;
    // Only text reads as a string from the pasteboard itself (items read any type).
    if (!type->isEqualToString(QOPasteboardTypeString) && !declared(type)) return nullptr;
    return fItems.front()->stringForType(type);
}

QOData* QOPasteboard::dataForType(QOString* type) const {
    if (fItems.empty()) return nullptr;
    return fItems.front()->dataForType(type);
}

QOArray* QOPasteboard::types() const {
    if (fItems.empty()) return QOArray::array();
    return fItems.front()->types();
}

QOString* QOPasteboard::availableTypeFromArray(QOArray* types) const {
    if (fItems.empty()) return nullptr;
    return fItems.front()->availableTypeFromArray(types);
}

// Answers whether anything changed since the last call and remembers the present count: after a
// change the first call gives true and the next false.
bool QOPasteboard::_synchronize() {
    const bool modified = fSyncedChangeCount != fChangeCount;
    fSyncedChangeCount = fChangeCount;
    return modified;
}

// Small IDs are positions counted from one, and 0 is no item. Larger ones go through fExtraIDs,
// whose stored index is checked against the present size.
QOPasteboardItem* QOPasteboard::_itemForID(std::uintptr_t itemID) const {
    if (itemID == 0) return nullptr;
    if (itemID <= fItems.size()) return fItems[itemID - 1].get();
    auto it = fExtraIDs.find(itemID);
    return it == fExtraIDs.end() || it->second >= fItems.size() ? nullptr : fItems[it->second].get();
}

QOPasteboardItem* QOPasteboard::_itemForIDAdding(std::uintptr_t itemID) {
    if (itemID == 0) return nullptr;
    if (QOPasteboardItem* item = _itemForID(itemID)) return item;
    auto item = QOStrong<QOPasteboardItem>::Adopt(new QOPasteboardItem);
    item->fPasteboard = this;
    fItems.push_back(item);
    // An ID equal to the new size is found by position and needs no record. With two items, ID 3
    // is simply the third, while ID 1280 also becomes the third item but is recorded as index 2.
    if (itemID != fItems.size()) fExtraIDs[itemID] = fItems.size() - 1;
    return item.get();
}

void QOPasteboard::_setPasteLocation(QOURL* url) {
    fPasteLocation = url ? QOStrong<QOURL>::Adopt(static_cast<QOURL*>(url->copy())) : QOStrong<QOURL>();
}

// ---------------------------------------------------------------------------------------------
// URLs: written as their absolute string under the URL type (file URLs under the file-URL type
// too), read back from either, and from the legacy list of file paths.

namespace {

class QOURLPasteboardWriter : public QOObject, public QOPasteboardWriting {
    QO_CLASS(QOURLPasteboardWriter, QOObject)
public:
    QOURLPasteboardWriter* initWithURL(QOURL* url) {
        // Keeps its own copy, because the strings are produced later, when a reader asks for them.
        fURL = QOStrong<QOURL>::Adopt(static_cast<QOURL*>(url->copy()));
        return this;
    }
    QOArray* writableTypesForPasteboard(QOPasteboard*) const override {
        // The more specific type comes first, so a reader going through the types in order meets
        // the file URL before the general one.
        if (fURL->isFileURL()) return QOArray::arrayWithObjects({QOPasteboardTypeFileURL, QOPasteboardTypeURL});
        return QOArray::arrayWithObject(QOPasteboardTypeURL);
    }
    QOObject* pasteboardPropertyListForType(QOString* type) const override {
        if (!type) return nullptr;
        if (type->isEqualToString(QOPasteboardTypeURL) ||
            (fURL->isFileURL() && type->isEqualToString(QOPasteboardTypeFileURL)))
            return fURL->absoluteString();
        return nullptr;
    }

protected:
    ~QOURLPasteboardWriter() override = default;

private:
    QOStrong<QOURL> fURL;
};

class QOURLPasteboardReading final : public QOPasteboardReadingClass {
public:
    QOArray* readableTypesForPasteboard(QOPasteboard*) const override {
        // This order is the preference used by availableTypeFromArray: an item with both URL types
        // is read as a file URL, and the list of paths is used only when neither is there.
        return QOArray::arrayWithObjects({QOPasteboardTypeFileURL, QOPasteboardTypeURL, QOFilenamesPboardType});
    }
    QOPasteboardReadingOptions readingOptionsForType_pasteboard(const QOString* type, QOPasteboard*) const override {
        return type && type->isEqualToString(QOFilenamesPboardType) ? QOPasteboardReadingAsPropertyList
                                                                    : QOPasteboardReadingAsString;
    }
};

// A URL (+1) from a value: the text of a URL, or the first path of a list of file paths.
QOObject* PasteboardNewURLFromValue(QOObject* value, const QOString* type) {
    if (type && type->isEqualToString(QOFilenamesPboardType)) {
        auto* paths = QOAsKind<QOArray>(value);
        if (!paths || paths->count() == 0) return nullptr;
        auto* path = QOAsKind<QOString>(paths->objectAtIndex(0));
        // Only absolute paths are taken: "/tmp/a" is accepted and "tmp/a" gives null.
        if (!path || path->length() == 0 || path->view()[0] != u'/') return nullptr;
        QOURL* url = QOURL::fileURLWithPath(path);
        return url ? url->retain() : nullptr;
    }
    QOString* text = PasteboardValueAsString(value);
    if (!text || text->length() == 0) return nullptr;
    QOURL* url = QOURL::URLWithString(text);
    // Text without a scheme is refused, so an ordinary word on the pasteboard isn't taken for a
    // relative URL.
    if (!url || !url->scheme() || url->scheme()->length() == 0) return nullptr;
    // The type's promise is enforced: an http URL stored under the file-URL type gives null.
    if (type && type->isEqualToString(QOPasteboardTypeFileURL) && !url->isFileURL()) return nullptr;
    return url->retain();
}

void RegisterURLPasteboardSupport() {
    // Static because the registry keeps only the pointer to it.
    static const QOURLPasteboardReading sReading;
    QOPasteboard::_registerReader(QOURL::Class(), &sReading, PasteboardNewURLFromValue);
    QOPasteboard::_registerWriter(QOURL::Class(), [](QOObject* object) -> QOObject* {
        return (new QOURLPasteboardWriter)->initWithURL(static_cast<QOURL*>(object));
    });
}

} // namespace

QO_DEFINE_CLASS(QOURLPasteboardWriter, QOObject)
QO_METHOD(writableTypesForPasteboard, "writableTypesForPasteboard:")
QO_METHOD(pasteboardPropertyListForType, "pasteboardPropertyListForType:")
QO_ADOPTS(QOPasteboardWriting)
QO_END_CLASS
