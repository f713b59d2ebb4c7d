// The property-list reader on arbitrary bytes. Whatever it accepts must be writable, and the
// written form must read back to the same tree: writing is a fixed point after one pass (dates
// lose their fractions and are then stable), deep copies write the same text, and the tree read
// back equals the first one wherever equality can hold (NaN never equals itself).
//
// Input: the whole input is the document; its length modulo 3 picks the mutability option.
#include "support/FuzzSupport.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOError.h"
#include "Platform/Object/QOPropertyList.h"
#include "Platform/Object/QOValue.h"

#include <cmath>

namespace {

// Whether equality of a tree with its written-and-read copy can fail without a fault: a date
// (written to the second) or a NaN somewhere in it.
bool HoldsDateOrNaN(const QOObject* o) {
    if (o->isKindOfClass(QODate::Class())) return true;
    if (o->isKindOfClass(QONumber::Class()))
        return std::isnan(static_cast<const QONumber*>(o)->doubleValue());
    if (o->isKindOfClass(QOArray::Class())) {
        for (QOObject* e : *static_cast<const QOArray*>(o))
            if (HoldsDateOrNaN(e)) return true;
    } else if (o->isKindOfClass(QODictionary::Class())) {
        for (auto [key, value] : static_cast<const QODictionary*>(o)->entries())
            if (HoldsDateOrNaN(value)) return true;
    }
    return false;
}

std::string Write(const QOObject* plist, const char* what) {
    std::string out, message;
    const int32_t status = QOPropertyList::WriteXML(plist, out, &message);
    QO_FATAL_CHECK(status == QOPropertyList::kStatusOK, std::string(what) + " does not write: " + message);
    return out;
}

} // namespace

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const unsigned long options = size % 3;
    int32_t status = -1;
    std::string message;
    QOStrong<QOObject> first =
        QOStrong<QOObject>::Adopt(QOPropertyList::newFromBytes(data, size, options, &status, &message));

    // The object-level reader agrees with the lower level, and reports the format it read.
    QOPropertyListFormat format = QOPropertyListOpenStepFormat;
    QOError* error = nullptr;
    QOObject* again = QOPropertyList::propertyListWithData_options_format_error(
        QOData::dataWithBytes(data, size), options, &format, &error);
    QO_FATAL_CHECK(!again == !first, "the two readers disagree on whether the bytes are a property list");

    if (!first) {
        QO_FATAL_CHECK(status != QOPropertyList::kStatusOK, "a failed read answers the success status");
        QO_FATAL_CHECK(!message.empty(), "a failed read gives no message");
        QO_FATAL_CHECK(error && error->code() == status, "the error object does not carry the status");
        return;
    }
    QO_FATAL_CHECK(status == QOPropertyList::kStatusOK, "a successful read answers a failure status");
    QO_FATAL_CHECK(format == QOPropertyListXMLFormat_v1_0, "a successful read reports another format");
    QO_FATAL_CHECK(QOPropertyList::propertyList_isValidForFormat(first.get(), QOPropertyListXMLFormat_v1_0),
                   "a tree that was read is not valid for writing");

    const std::string text = Write(first.get(), "a tree that was read");
    QOStrong<QOObject> second = QOStrong<QOObject>::Adopt(
        QOPropertyList::newFromBytes(text.data(), text.size(), options, &status, &message));
    QO_FATAL_CHECK(second, "the written form does not read back: " + message + "\n" + text);
    const std::string text2 = Write(second.get(), "the tree read back");
    QO_FATAL_CHECK(text == text2, "writing is not stable:\n" + text + "\n---\n" + text2);
    if (!HoldsDateOrNaN(first.get()))
        QO_FATAL_CHECK(first->isEqual(second.get()), "the tree read back differs:\n" + text);

    QOStrong<QOObject> copy = QOStrong<QOObject>::Adopt(QOPropertyList::newDeepCopy(first.get(), options));
    QO_FATAL_CHECK(copy, "a tree that was read does not deep-copy");
    QO_FATAL_CHECK(Write(copy.get(), "the deep copy") == text, "the deep copy writes another text");
}
