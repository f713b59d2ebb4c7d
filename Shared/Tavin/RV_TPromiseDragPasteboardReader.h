// RV_TPromiseDragPasteboardReader: reads only the content type of promised files, so reading
// objects of this class from a drag's pasteboard tells whether the drag carries file promises.
#pragma once

#include "Platform/Toolkit/QOPasteboard.h"

class RV_TPromiseDragPasteboardReaderClass : public QOClass, public QOPasteboardReadingClass {
public:
    using QOClass::QOClass;
    // Exactly the promised-file content type, for any pasteboard.
    QOArray* readableTypesForPasteboard(QOPasteboard* pasteboard) const override;
};

class RV_TPromiseDragPasteboardReader : public QOObject, public QOPasteboardReading {
    QO_CLASS(RV_TPromiseDragPasteboardReader, QOObject)
public:
    // This object for the promised-file content type; any other type releases it and answers null.
    QOObject* initWithPasteboardPropertyList_ofType(QOObject* propertyList, const QOString* type) override;
};
