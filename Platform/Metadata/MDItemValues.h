// Metadata items: the values of one file's attributes (its file-system facts, what its contents
// say: pixel size, camera settings, tags, durations, pages; where it was downloaded from).
//
// An item names a file by its path; it reads nothing until asked. The contents are read by the
// library made for each kind of file, only when the file carries its type's signature, and the
// values are kept per file (device, inode, size and modification time), so a second read of an
// unchanged file asks no library. Every function may be called from any thread at once.
#pragma once

#include "Platform/Object/KFTypes.h"
#include "Platform/Object/QOObject.h"

#include <cstddef>

struct statx;
#include <string>

class QOMDItem : public QOObject {
    QO_CLASS(QOMDItem, QOObject)
public:
    QOMDItem* initWithPath(std::string path);
    // The path's bytes as given.
    const std::string& pathBytes() const { return fPath; }

private:
    std::string fPath;
};

using MDItemRef = const QOMDItem*;

// A new item (+1) for the file at `path`, or null when nothing is there (a dangling symbolic link
// is an item: the link itself).
MDItemRef MDItemCreate(KFStringRef path);
// The same for the path of a file URL; null for any other URL.
MDItemRef MDItemCreateWithURL(KFURLRef url);

// The value of one attribute (+1), or null when the item has none.
KFTypeRef MDItemCopyAttribute(MDItemRef item, KFStringRef name);
// The values of the named attributes (+1): a dictionary holding only the names that have a value;
// null for a null item or array. The contents are read once for all the names.
KFDictionaryRef MDItemCopyAttributes(MDItemRef item, KFArrayRef names);
// Like MDItemCopyAttributes, but reads no contents: what the file system says and what was read
// before. `*outComplete` (when given) answers whether every name asked was answered from that,
// so that nothing is left to read from the contents.
KFDictionaryRef MDItemCopyKnownAttributes(MDItemRef item, KFArrayRef names, bool* outComplete);

// The query engine's form of MDItemCopyAttributes: the item's status as a walk read it with
// statx (STATX_BASIC_STATS | STATX_BTIME, the link itself), so that it is not read again.
KFDictionaryRef MDItemCopyAttributesWithStat(MDItemRef item, KFArrayRef names, const struct statx& st);

// Removes the named attributes from the file at `url` (only kMDItemWhereFroms can be removed).
// Answers false when the URL names no file; `*outRemoved` (when given) is true only when every
// named attribute went (one the file did not have counts as gone). A file that grants nobody
// write access keeps its attributes, for the superuser too.
bool _MDItemRemoveAttributesWithURL(KFURLRef url, KFArrayRef names, bool* outRemoved);

// -- Tests.

// How many times the contents of a file were read by a library since the last reset.
size_t MDItemContentReadsForTesting();
// Forgets the values kept and the count.
void MDItemResetForTesting();
