/*
 * Stores each descriptor's bytes in a heap block that the descriptor owns, and builds copying,
 * conversion and lists on top of it. MECreateDesc is where results get their type and bytes, so
 * the other creators inherit its rule that the result is untouched on failure. A list is one flat
 * run of bytes: appending extends it in place, while counting and fetching walk it from the start
 * and check every size against the bytes that remain.
 */
#include "Platform/Events/MEDesc.h"

#include <charconv>
#include <cstring>
#include <new>
#include <vector>

// An empty block and a null handle both read as zero bytes; MECreateDesc makes a block even for
// size 0, unless the type is 'null'.
struct MEDataStorage {
    std::vector<uint8_t> bytes;
    // A list's data up to here is known to be whole items (it was appended here), so appending
    // to a list does not walk it again: building a list of n items stays linear.
    size_t wholeItems = 0;
};

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The descriptor's integer, when its data has the exact size of its type.
bool ReadSInt32(const MEDesc* desc, int32_t* out) {
    // The size is checked first because the copy below reads exactly four bytes, whatever the type
    // code claims.
    if (!desc->dataHandle || desc->dataHandle->bytes.size() != sizeof(int32_t)) return false;
    std::memcpy(out, desc->dataHandle->bytes.data(), sizeof(int32_t));
    return true;
}

// A decimal integer with an optional sign, possibly surrounded by blanks; nothing else.
bool ParseSInt64(const MEDesc* desc, int64_t* out) {
    if (!desc->dataHandle) return false;
    const auto& bytes = desc->dataHandle->bytes;
    const char* begin = reinterpret_cast<const char*>(bytes.data());
    const char* end = begin + bytes.size();
    while (begin < end && IsBlank(*begin))
        ++begin;
    // Trimming both ends leaves only sign and digits: " -42\n" becomes "-42", and text of blanks
    // alone becomes an empty range that the digit check refuses.
    while (end > begin && IsBlank(end[-1]))
        --end;
    const char* digits = begin < end && (*begin == '+' || *begin == '-') ? begin + 1 : begin;
    // A digit must follow the sign. Without this check "+-5" would lose its plus below and be read
    // as -5.
    if (digits == end || *digits < '0' || *digits > '9') return false;
    if (*begin == '+') ++begin; // from_chars takes only a minus
    int64_t value = 0;
    auto [ptr, ec] = std::from_chars(begin, end, value, 10);
    // The first test refuses values outside 64 bits, the second refuses text with something after
    // the digits, such as "12a" or "1 2".
    if (ec != std::errc() || ptr != end) return false;
    *out = value;
    return true;
}

} // namespace

void MEInitializeDesc(MEDesc* desc) {
    if (!desc) return;
    desc->descriptorType = kMETypeNull;
    desc->dataHandle = nullptr;
}

// Whatever result held before is overwritten, not freed, so the caller disposes of an old value
// first. For type 'null' the data and size are ignored.
int32_t MECreateDesc(DescType type, const void* data, size_t size, MEDesc* result) {
    if (!result || (size > 0 && !data)) return kMEParamErr;
    if (type == kMETypeNull) {
        MEInitializeDesc(result);
        return kMENoErr;
    }
    MEDataStorage* storage = new (std::nothrow) MEDataStorage;
    if (!storage) return kMEMemFullErr;
    try {
        const auto* p = static_cast<const uint8_t*>(data);
        storage->bytes.assign(p, p + size);
    } catch (const std::bad_alloc&) {
        delete storage;
        return kMEMemFullErr;
    }
    // Both fields are set only after the copy has succeeded, which keeps result unchanged when
    // memory runs out.
    result->descriptorType = type;
    result->dataHandle = storage;
    return kMENoErr;
}

int32_t MEDuplicateDesc(const MEDesc* desc, MEDesc* result) {
    if (!desc || !result) return kMEParamErr;
    if (!desc->dataHandle) {
        if (desc->descriptorType == kMETypeNull) {
            MEInitializeDesc(result);
            return kMENoErr;
        }
        // A type with no block behind it keeps its type and gets an empty block.
        return MECreateDesc(desc->descriptorType, nullptr, 0, result);
    }
    const auto& bytes = desc->dataHandle->bytes;
    return MECreateDesc(desc->descriptorType, bytes.data(), bytes.size(), result);
}

int32_t MECreateFileURLDesc(const char* urlText, size_t length, MEDesc* result) {
    // The length is tested before the compare so that no byte past the text is read. The match is
    // case-sensitive and covers the scheme only, so "file:" alone is accepted.
    if (!urlText || length < 5 || std::memcmp(urlText, "file:", 5) != 0) return kMEParamErr;
    return MECreateDesc(kMETypeFileURL, urlText, length, result);
}

int32_t MEDisposeDesc(MEDesc* desc) {
    if (!desc) return kMEParamErr;
    delete desc->dataHandle;
    // Clearing the handle makes a second disposal of the same descriptor harmless; other plain
    // copies of the struct still point at the freed block.
    MEInitializeDesc(desc);
    return kMENoErr;
}

size_t MEGetDescDataSize(const MEDesc* desc) {
    return desc && desc->dataHandle ? desc->dataHandle->bytes.size() : 0;
}

int32_t MEGetDescData(const MEDesc* desc, void* buffer, size_t maximumSize) {
    if (!desc || (maximumSize > 0 && !buffer)) return kMEParamErr;
    size_t n = MEGetDescDataSize(desc);
    // Longer data is cut without an error: 10 bytes read into a buffer of 4 give the first 4 and
    // kMENoErr. MEGetDescDataSize tells the full size.
    if (n > maximumSize) n = maximumSize;
    if (n > 0) std::memcpy(buffer, desc->dataHandle->bytes.data(), n);
    return kMENoErr;
}

// The wildcard type has no meaning here; MEGetNthDesc deals with it before calling.
int32_t MECoerceDesc(const MEDesc* desc, DescType toType, MEDesc* result) {
    if (!desc || !result) return kMEParamErr;
    if (desc->descriptorType == toType) {
        const auto* storage = desc->dataHandle;
        return MECreateDesc(toType, storage ? storage->bytes.data() : nullptr,
                            storage ? storage->bytes.size() : 0, result);
    }
    if (toType == kMETypeSInt64) {
        int64_t value = 0;
        if (desc->descriptorType == kMETypeSInt32) {
            int32_t narrow = 0;
            if (!ReadSInt32(desc, &narrow)) return kMECoercionFailErr;
            value = narrow;
        } else if (desc->descriptorType == kMETypeUTF8Text) {
            if (!ParseSInt64(desc, &value)) return kMECoercionFailErr;
        } else {
            return kMECoercionFailErr;
        }
        return MECreateDesc(kMETypeSInt64, &value, sizeof value, result);
    }
    return kMECoercionFailErr;
}

// A list's data: for each item, its type (4 bytes), the size of its data (8 bytes), then the
// data, in the machine's byte order.
namespace {

// 12 bytes without padding, so an item with 4 bytes of data takes 16 in the list.
constexpr size_t kItemHeader = sizeof(DescType) + sizeof(uint64_t);

// Points into the list's own bytes, so a span is good only until the list is appended to or
// disposed of.
struct ItemSpan {
    DescType type;
    const uint8_t* data;
    size_t size;
};

// The items of a list's data, in order; false when the data does not hold whole items.
bool ReadItems(const MEDesc* list, std::vector<ItemSpan>* items) {
    if (!list->dataHandle) return true;
    const auto& bytes = list->dataHandle->bytes;
    size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < kItemHeader) return false;
        ItemSpan item;
        uint64_t size = 0;
        std::memcpy(&item.type, bytes.data() + at, sizeof(DescType));
        std::memcpy(&size, bytes.data() + at + sizeof(DescType), sizeof size);
        at += kItemHeader;
        // Compared with what remains, not as at + size, because a huge stored size could wrap that
        // sum. It also makes the narrowing and the advance below exact, and keeps at within the
        // data.
        if (size > bytes.size() - at) return false;
        item.data = bytes.data() + at;
        item.size = static_cast<size_t>(size);
        at += item.size;
        // A null items turns the walk into a pure check, as MEAppendDesc uses it.
        if (items) items->push_back(item);
    }
    return true;
}

int32_t CheckedItems(const MEDesc* list, std::vector<ItemSpan>* items) {
    if (!list) return kMEParamErr;
    if (list->descriptorType != kMETypeList) return kMEWrongDataTypeErr;
    return ReadItems(list, items) ? kMENoErr : kMECorruptDataErr;
}

} // namespace

int32_t MECreateList(MEDesc* result) {
    return MECreateDesc(kMETypeList, nullptr, 0, result);
}

int32_t MEAppendDesc(MEDesc* list, const MEDesc* item) {
    if (!list || !item) return kMEParamErr;
    // A list fresh from MECreateList has 0 equal to 0 and skips the walk. A non-empty list made by
    // copying bytes starts with wholeItems at 0, so its first append checks it once.
    const bool known = list->descriptorType == kMETypeList && list->dataHandle &&
                       list->dataHandle->wholeItems == list->dataHandle->bytes.size();
    if (!known)
        if (int32_t status = CheckedItems(list, nullptr); status != kMENoErr) return status;
    if (!list->dataHandle) {
        list->dataHandle = new (std::nothrow) MEDataStorage;
        if (!list->dataHandle) return kMEMemFullErr;
    }
    const DescType type = item->descriptorType;
    const uint64_t size = MEGetDescDataSize(item);
    auto& bytes = list->dataHandle->bytes;
    const size_t before = bytes.size();
    try {
        // A failed resize leaves the vector as it was, so the list still holds whole items.
        bytes.resize(before + kItemHeader + size);
    } catch (const std::bad_alloc&) {
        return kMEMemFullErr;
    }
    std::memcpy(bytes.data() + before, &type, sizeof type);
    std::memcpy(bytes.data() + before + sizeof type, &size, sizeof size);
    // The source pointer is fetched after the resize and the size before it, so appending a list
    // to itself copies its old contents from the moved block.
    if (size > 0) std::memcpy(bytes.data() + before + kItemHeader, item->dataHandle->bytes.data(), size);
    // Marks the new end as checked, which lets the next append skip the walk.
    list->dataHandle->wholeItems = bytes.size();
    return kMENoErr;
}

int32_t MECountItems(const MEDesc* list, long* count) {
    if (!count) return kMEParamErr;
    std::vector<ItemSpan> items;
    if (int32_t status = CheckedItems(list, &items); status != kMENoErr) return status;
    *count = static_cast<long>(items.size());
    return kMENoErr;
}

int32_t MEGetNthDesc(const MEDesc* list, long index, DescType desiredType, MEDesc* result) {
    if (!result) return kMEParamErr;
    std::vector<ItemSpan> items;
    if (int32_t status = CheckedItems(list, &items); status != kMENoErr) return status;
    // Index 0 and negative values are refused before the cast to an unsigned type; index 1 reads
    // items[0].
    if (index < 1 || static_cast<size_t>(index) > items.size()) return kMEIllegalIndexErr;
    const ItemSpan& item = items[static_cast<size_t>(index) - 1];
    if (desiredType == kMETypeWildCard || desiredType == item.type)
        return MECreateDesc(item.type, item.data, item.size, result);
    // MECoerceDesc takes a descriptor, so the item is copied into a temporary that is disposed of
    // whether or not the conversion works.
    MEDesc stored;
    if (int32_t status = MECreateDesc(item.type, item.data, item.size, &stored); status != kMENoErr)
        return status;
    int32_t status = MECoerceDesc(&stored, desiredType, result);
    MEDisposeDesc(&stored);
    return status;
}
