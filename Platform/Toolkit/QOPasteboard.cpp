#include "Platform/Toolkit/QOPasteboard.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/RunLoop/QOThread.h"
#include "Platform/Toolkit/QOControlSupport.h"

QO_DEFINE_PROTOCOL(QOPasteboardReading, {"initWithPasteboardPropertyList:ofType:"})

const QOPasteboardReadingClass* QOPasteboardReadingClass::Of(const QOClass* cls) {
    for (const QOClass* c = cls; c; c = c->superclass())
        if (auto* rc = dynamic_cast<const QOPasteboardReadingClass*>(c)) return rc;
    return nullptr;
}

QOObject* QOPasteboardReadingClass::newObjectOfClass(const QOClass* cls, QOObject* propertyList,
                                                     const QOString* type) {
    if (!cls || !Of(cls) || !cls->conformsToProtocol(QOPasteboardReading::Protocol())) return nullptr;
    QOObject* object = cls->createInstance();
    if (!object) return nullptr;
    auto* reader =
        static_cast<QOPasteboardReading*>(cls->castToProtocol(object, QOPasteboardReading::Protocol()));
    if (!reader) {
        object->release();
        return nullptr;
    }
    return reader->initWithPasteboardPropertyList_ofType(propertyList, type);
}

QO_DEFINE_CLASS(QOPasteboard, QOObject)
QO_METHOD(clearContents, "clearContents")
QO_END_CLASS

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

void QOPasteboard::_replaceStringFromOutside(QOString* string) {
    fDeclaredTypes.clear();
    fPropertyLists.clear();
    fOwner.set(nullptr);
    fString = string ? QOStrong<QOString>::Adopt(string->copyString()) : QOStrong<QOString>();
    ++fChangeCount;
}

QOPasteboard* QOPasteboard::pasteboardWithName(const QOString* name) {
    QO_DEBUG_CHECK(QOIsMainThread(), "pasteboards live on the main thread");
    if (!name || name->length() == 0) return nullptr;
    if (name->isEqualToString(QOPasteboardNameGeneral)) return generalPasteboard();
    static std::map<std::u16string, QOPasteboard*> sNamed;
    std::u16string key(name->view());
    auto it = sNamed.find(key);
    if (it != sNamed.end()) return it->second;
    QOPasteboard* p = new QOPasteboard;
    p->makeImmortal();
    p->fName = QOStrong<QOString>::Adopt(static_cast<QOString*>(name->copy()));
    sNamed.emplace(std::move(key), p);
    return p;
}

void QOPasteboard::changed() {
    ++fChangeCount;
    if (!fName && TheObserver()) TheObserver()(this);
}

long QOPasteboard::clearContents() {
    fString.reset();
    fDeclaredTypes.clear();
    fPropertyLists.clear();
    fOwner.set(nullptr);
    changed();
    return fChangeCount;
}

long QOPasteboard::declareTypes_owner(QOArray* newTypes, QOObject* owner) {
    QOStrong<QOArray> keep(newTypes);
    fString.reset();
    fDeclaredTypes.clear();
    fPropertyLists.clear();
    fOwner = owner;
    if (newTypes)
        for (QOObject* t : *newTypes)
            if (QOString* type = QOAsKind<QOString>(t)) {
                bool known = false;
                for (const QOStrong<QOString>& d : fDeclaredTypes)
                    known = known || d->isEqualToString(type);
                if (!known) fDeclaredTypes.emplace_back(QOStrong<QOString>::Adopt(type->copyString()));
            }
    changed();
    return fChangeCount;
}

QOObject* QOPasteboard::_owner() const {
    return fOwner.lock().get();
}

bool QOPasteboard::setString_forType(QOString* string, QOString* type) {
    if (!string || !type || !type->isEqualToString(QOPasteboardTypeString)) return false;
    fString = QOStrong<QOString>::Adopt(string->copyString());
    changed();
    return true;
}

bool QOPasteboard::setPropertyList_forType(QOObject* propertyList, QOString* type) {
    if (!propertyList || !type) return false;
    if (type->isEqualToString(QOPasteboardTypeString)) {
        QOString* string = QOAsKind<QOString>(propertyList);
        return string && setString_forType(string, type);
    }
    bool declared = false;
    for (const QOStrong<QOString>& d : fDeclaredTypes)
        declared = declared || d->isEqualToString(type);
    if (!declared) return false;
    fPropertyLists[std::u16string(type->view())] = QOStrong<QOObject>::Adopt(propertyList->copy());
    changed();
    return true;
}

QOObject* QOPasteboard::propertyListForType(QOString* type) const {
    if (!type) return nullptr;
    if (type->isEqualToString(QOPasteboardTypeString)) return fString.get();
    auto it = fPropertyLists.find(std::u16string(type->view()));
    return it == fPropertyLists.end() ? nullptr : it->second.get();
}

QOString* QOPasteboard::stringForType(QOString* type) const {
    if (!type || !type->isEqualToString(QOPasteboardTypeString)) return nullptr;
    return fString.get();
}

QOArray* QOPasteboard::types() const {
    QOMutableArray* types = QOMutableArray::arrayWithCapacity(fDeclaredTypes.size() + 1);
    bool hasString = false;
    for (const QOStrong<QOString>& d : fDeclaredTypes) {
        types->addObject(d.get());
        hasString = hasString || d->isEqualToString(QOPasteboardTypeString);
    }
    if (fString && !hasString) types->addObject(QOPasteboardTypeString);
    return types;
}
