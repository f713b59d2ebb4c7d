/*
 * Lets a drag's pasteboard be probed for file promises without reading any content. The class
 * object offers the promised-file content type alone, and the initialiser accepts an object for
 * that type and refuses the rest, ignoring the property list it is handed.
 */
#include "Shared/Tavin/RV_TPromiseDragPasteboardReader.h"

#include "Platform/Object/QOArray.h"

QO_DEFINE_CLASS_META(RV_TPromiseDragPasteboardReader, QOObject, RV_TPromiseDragPasteboardReaderClass,
                     ::qo_detail::InheritTypeID)
QO_METHOD(initWithPasteboardPropertyList_ofType, "initWithPasteboardPropertyList:ofType:")
QO_ADOPTS(QOPasteboardReading)
QO_END_CLASS

QOArray* RV_TPromiseDragPasteboardReaderClass::readableTypesForPasteboard(QOPasteboard*) const {
    return QOArray::arrayWithObject(QOPasteboardTypeFilePromiseContent);
}

QOObject* RV_TPromiseDragPasteboardReader::initWithPasteboardPropertyList_ofType(QOObject*,
                                                                                 const QOString* type) {
    if (!type || !type->isEqualToString(QOPasteboardTypeFilePromiseContent)) {
        // The object under construction is given up here, so a caller must go on with the returned
        // pointer and not with the one it called.
        release();
        return nullptr;
    }
    return this;
}
