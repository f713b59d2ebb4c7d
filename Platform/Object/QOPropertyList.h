// Property lists: trees of strings, numbers, booleans, data, dates, arrays and dictionaries with
// string keys, read from and written to the XML form (format 100, version "1.0").
//
// Reading never trusts its input: anything that is not a well-formed XML property list (binary
// or text forms, truncated or malformed XML, wrong elements, a dictionary key that is not a
// <key>, nesting deeper than kMaxDepth) gives an error with a message, never a crash. Integers
// keep their width: a value that fits a signed 64-bit integer reads as one, a larger positive
// value as an unsigned 64-bit integer. Dates are written to the second.
#pragma once

#include "Platform/Object/QOObject.h"

#include <cstddef>
#include <cstdint>
#include <string>

class QOData;
class QOError;
class QOString;

enum QOPropertyListFormat : long {
    QOPropertyListOpenStepFormat = 1,
    QOPropertyListXMLFormat_v1_0 = 100,
    QOPropertyListBinaryFormat_v1_0 = 200,
};

// What a read (or a deep copy) makes mutable.
enum QOPropertyListMutabilityOptions : unsigned long {
    QOPropertyListImmutable = 0,
    QOPropertyListMutableContainers = 1,
    QOPropertyListMutableContainersAndLeaves = 2, // strings and data too
};

// The error domain of property-list failures; the codes are the statuses below.
extern QOString* const QOPropertyListErrorDomain;

class QOPropertyList {
public:
    QOPropertyList() = delete;

    static constexpr unsigned kMaxDepth = 512;

    // Statuses (0 = success).
    enum : int32_t {
        kStatusOK = 0,
        kReadCorruptError = 1,           // not well-formed XML, or not a property list
        kReadUnsupportedFormatError = 2, // binary or text property lists, or not XML at all
        kReadTooDeepError = 3,           // nesting beyond kMaxDepth
        kWriteInvalidError = 4,          // a value or key that a property list cannot hold
        kWriteUnsupportedFormatError = 5,
    };

    // -- Object-level operations; objects and errors are autoreleased.
    // The data of the property list in the format (only XML is written), or null with *error.
    static QOData* dataWithPropertyList_format_options_error(const QOObject* plist,
                                                             QOPropertyListFormat format,
                                                             unsigned long options, QOError** error);
    // The property list read from the data, or null with *error. *format receives the format read.
    static QOObject* propertyListWithData_options_format_error(const QOData* data, unsigned long options,
                                                               QOPropertyListFormat* format, QOError** error);
    // Whether the object can be written in the format (XML or binary; no text format).
    static bool propertyList_isValidForFormat(const QOObject* plist, QOPropertyListFormat format);

    // -- Lower level. `new…` results are owned (+1).
    // Reads a property list from bytes; on failure answers null, with the status and a message.
    static QOObject* newFromBytes(const void* bytes, size_t length, unsigned long options, int32_t* status,
                                  std::string* message);
    // Writes the XML form into `out`; answers the status (the message says what failed).
    static int32_t WriteXML(const QOObject* plist, std::string& out, std::string* message);
    // A deep copy: containers (arrays, dictionaries, sets) are copied at every level, mutable or
    // not as the options say; dictionary keys are shared. Leaves are copied (mutably with
    // QOPropertyListMutableContainersAndLeaves when they can be); a leaf that does not copy is
    // shared. Null for null or for nesting beyond kMaxDepth.
    static QOObject* newDeepCopy(const QOObject* plist, unsigned long options);

    // An error object (autoreleased) of the domain for a status and message.
    static QOError* errorWithStatus(int32_t status, const std::string& message);
};
