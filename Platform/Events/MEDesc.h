// Descriptors of inter-application events: a four-character type code and the bytes of the data,
// owned by the descriptor until it is disposed of.
//
// A descriptor is a plain struct. The functions that fill one (MECreateDesc, MECoerceDesc) write
// a new descriptor into the result, which the caller then owns and disposes of with
// MEDisposeDesc; a descriptor that is empty has the type 'null' and no data.
//
// Integer data is kept in the machine's byte order, as the event's sender wrote it.
#pragma once

#include <cstddef>
#include <cstdint>

using DescType = uint32_t;

// Descriptor types.
inline constexpr DescType kMETypeNull = 'null';        // empty: no data
inline constexpr DescType kMETypeSInt32 = 'long';      // 4 bytes
inline constexpr DescType kMETypeSInt64 = 'comp';      // 8 bytes
inline constexpr DescType kMETypeUTF8Text = 'utf8';    // UTF-8 text, no terminator
inline constexpr DescType kMETypeRecord = 'reco';      // a record of keyed descriptors
inline constexpr DescType kMETypePassThrough = 'ptru'; // opaque bytes handed on unchanged
inline constexpr DescType kMETypeFileURL = 'furl';     // the text of a file URL, no terminator
inline constexpr DescType kMETypeFSRef = 'fsrf';       // an 80-byte file-system record
inline constexpr DescType kMETypeList = 'list';        // a list of descriptors
inline constexpr DescType kMETypeWildCard = '****';    // any type: an item as it is stored

// Status codes.
inline constexpr int32_t kMENoErr = 0;
inline constexpr int32_t kMEParamErr = -50;           // a missing argument
inline constexpr int32_t kMEMemFullErr = -108;        // the data could not be stored
inline constexpr int32_t kMECoercionFailErr = -1700;  // the data cannot be converted to the type
inline constexpr int32_t kMECorruptDataErr = -1702;   // a list whose data is not a list's
inline constexpr int32_t kMEWrongDataTypeErr = -1703; // not a list where a list is asked for
inline constexpr int32_t kMEIllegalIndexErr = -1719;  // no item at the index

struct MEDataStorage; // the owned bytes

struct MEDesc {
    DescType descriptorType = kMETypeNull;
    MEDataStorage* dataHandle = nullptr;
};

// Makes `desc` empty without disposing of what it held (for a descriptor that holds nothing yet).
void MEInitializeDesc(MEDesc* desc);

// A new descriptor of `type` holding a copy of `size` bytes at `data` (which may be null when
// size is 0). The result is written only on success. Type 'null' makes an empty descriptor.
int32_t MECreateDesc(DescType type, const void* data, size_t size, MEDesc* result);

// A new descriptor with the type and a copy of the data of `desc`, written into `result` (which
// the caller then owns). Duplicating an empty descriptor makes an empty one.
int32_t MEDuplicateDesc(const MEDesc* desc, MEDesc* result);

// A new descriptor of type 'furl' holding the text of a file URL.
int32_t MECreateFileURLDesc(const char* urlText, size_t length, MEDesc* result);

// Frees the data and makes the descriptor empty. Disposing of an empty descriptor does nothing.
int32_t MEDisposeDesc(MEDesc* desc);

// The number of data bytes (0 for an empty descriptor).
size_t MEGetDescDataSize(const MEDesc* desc);

// Copies up to `maximumSize` bytes of the data to `buffer`.
int32_t MEGetDescData(const MEDesc* desc, void* buffer, size_t maximumSize);

// A new descriptor with the data of `desc` converted to `toType`, written into `result` on
// success (which the caller then owns). A descriptor already of the type is copied. Converted:
// - 'long' to 'comp' (sign-extended);
// - 'utf8' to 'comp' when the text is a decimal integer in range (an optional sign, then
//   digits; blanks around it are allowed).
// Anything else (a record, pass-through data, an empty descriptor, data of the wrong size) fails
// with kMECoercionFailErr and leaves `result` as it was.
int32_t MECoerceDesc(const MEDesc* desc, DescType toType, MEDesc* result);

// Lists. A list is a descriptor of type 'list' whose data holds its items in order, each with its
// own type and data; items are numbered from 1.

// A new empty list, written into `result` (which the caller then owns).
int32_t MECreateList(MEDesc* result);

// Appends a copy of `item` (type and data) to the list. Fails with kMEWrongDataTypeErr when
// `list` is not a list and with kMEParamErr for a missing argument; the list is unchanged then.
int32_t MEAppendDesc(MEDesc* list, const MEDesc* item);

// The number of items of the list, written to `count` on success. Fails with kMEWrongDataTypeErr
// for a descriptor that is not a list and kMECorruptDataErr for a list whose data does not hold
// whole items.
int32_t MECountItems(const MEDesc* list, long* count);

// A new descriptor holding item `index` (1 to the count) of the list, written into `result` on
// success (which the caller then owns). With `desiredType` '****' the item comes as it is stored;
// with any other type it is converted as MECoerceDesc converts. Fails with kMEIllegalIndexErr
// for an index out of range, kMECoercionFailErr when the item cannot be converted, and as
// MECountItems fails; `result` is left as it was then.
int32_t MEGetNthDesc(const MEDesc* list, long index, DescType desiredType, MEDesc* result);
