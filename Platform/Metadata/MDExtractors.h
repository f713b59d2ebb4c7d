// Inside the metadata layer: the content extractors, each backed by the library made for its kind
// of file, and the reading of where-from attributes. MDItemValues.cpp chooses and calls them; the fuzz
// targets drive them directly.
#pragma once

#include "Platform/Object/KFTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

class QOArray;
class QOMutableDictionary;
class QOString;

namespace md {

// The kinds of contents a library reads.
enum class ContentKind { kNone, kImage, kAudio, kMovie, kPDF };

// The kind of contents a file of the content type holds, as far as a library reads it: kNone for
// types without an extractor and for types whose signature the layer does not know (nothing is
// then given to a library).
ContentKind ContentKindForType(const QOString* type);

// How many bytes of a file's start SignatureMatches needs at most.
constexpr size_t kSignatureBytes = 1024;
// Whether the first bytes of a file (`length` of them, fewer when the file is shorter) carry the
// signature of the content type: a file whose name says one type and whose bytes say another is
// given to no library.
bool SignatureMatches(const QOString* type, const uint8_t* head, size_t length);

// Whether the attribute is one that only a file's contents give.
bool IsContentAttribute(KFStringRef name);

// The module of the content readers' libraries, beside the library's own shared object.
inline constexpr const char kMetadataModuleName[] = "librovankit-metadata.so";

// Reads the contents of the regular file at `path`, of the content type `type` and kind `kind`,
// and puts the values found into `into` (nothing when the library cannot read it). The caller
// has checked the signature.
void ExtractContents(const std::string& path, const QOString* type, ContentKind kind,
                     QOMutableDictionary* into);

// The names of the extended attributes that hold where a file came from, in the order the
// values are answered: the address it was downloaded from, then the page that linked it.
inline constexpr const char* kWhereFromAttributeNames[] = {"user.xdg.origin.url", "user.xdg.referrer.url"};
// The text of one where-from attribute's bytes (autoreleased), or null when they are no text to
// show: empty, not UTF-8, or holding a NUL or another control character (one trailing NUL, as
// some programs write, is allowed).
QOString* WhereFromFromBytes(const char* bytes, size_t length);
// The where-from addresses of the file at `path` (autoreleased), or null when it has none.
QOArray* CopyWhereFroms(const std::string& path);

} // namespace md
