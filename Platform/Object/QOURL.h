// URLs: an absolute URL, or a relative string with a base URL. File URLs are made from paths and
// answer their file-system path; the other schemes are kept as text with their parts parsed.
#pragma once

#include "Platform/Object/QOObject.h"

#include <string>
#include <vector>

class QOString;
class QOError;

// The characters that may stand unescaped in one component of a URL (besides letters and digits).
enum class QOURLCharacterSet : uint8_t {
    kPathAllowed,          // unreserved, sub-delims, ":", "@", "/"
    kPathComponentAllowed, // as the path, without "/" (one path segment)
    kQueryAllowed,         // unreserved, sub-delims, ":", "@", "/", "?"
    kFragmentAllowed,      // as the query
    kHostAllowed,          // unreserved, sub-delims, ":", "[", "]"
    kUserAllowed,          // unreserved, sub-delims
};

// Percent-encodes every character outside the set (as UTF-8 bytes, upper-case hexadecimal).
// Answers an autoreleased string.
QOString* QOStringByAddingPercentEncoding(const QOString* s, QOURLCharacterSet allowed);
// Decodes percent escapes; null (autoreleased result otherwise) when an escape is malformed or
// the decoded bytes are not valid UTF-8.
QOString* QOStringByRemovingPercentEncoding(const QOString* s);

class QOURL : public QOObject {
    QO_CLASS(QOURL, QOObject)
public:
    // Autoreleased URLs; null when the text is not a valid URL (characters that must be escaped,
    // a malformed escape, an invalid scheme, an empty text).
    static QOURL* URLWithString(const QOString* s);
    static QOURL* URLWithString_relativeToURL(const QOString* s, const QOURL* base);
    // File URLs from a path. A relative path is taken against the current directory. Without
    // the directory flag, a path ending in a slash or naming an existing directory is a directory.
    static QOURL* fileURLWithPath(const QOString* path);
    static QOURL* fileURLWithPath_isDirectory(const QOString* path, bool isDirectory);

    // Initialisers; a failing one releases the receiver and answers null.
    QOURL* initWithString_relativeToURL(const QOString* s, const QOURL* base);
    QOURL* initFileURLWithPath_isDirectory(const QOString* path, bool isDirectory);

    // The text the URL was made from (relative to its base, when it has one).
    QOString* relativeString() const;
    QOString* absoluteString() const;
    QOURL* baseURL() const { return fBase.get(); }
    // The URL resolved against its base (itself when it has none).
    QOURL* absoluteURL() const;

    // Parts of the absolute URL. The scheme is lower-case; host, query and fragment are null
    // when absent (and stay percent-encoded).
    QOString* scheme() const;
    QOString* host() const;
    QOString* query() const;
    QOString* fragment() const;
    // The decoded path without a trailing slash ("/" for the root); null when the URL has no
    // path or it does not decode.
    QOString* path() const;
    // The path's components, decoded: "/" first for an absolute path, then each name.
    std::vector<QOString*> pathComponents() const; // autoreleased elements
    QOString* lastPathComponent() const;
    QOString* pathExtension() const;
    bool hasDirectoryPath() const;
    bool isFileURL() const;

    // A new URL (autoreleased) with one component appended (escaped as needed). Without the
    // directory flag, a file URL checks the file system as fileURLWithPath does.
    QOURL* URLByAppendingPathComponent(const QOString* component) const;
    QOURL* URLByAppendingPathComponent_isDirectory(const QOString* component, bool isDirectory) const;

    // For file URLs: whether the file exists (without following a final symbolic link). On
    // failure `*error` (when given) receives an autoreleased error of the POSIX domain; a URL
    // that is not a file URL fails with ENOTSUP.
    bool checkResourceIsReachableAndReturnError(QOError** error) const;
    // For file URLs: a resource value of the item (a final symbolic link is the link itself),
    // read anew on each call. Keys: QOURLFileResourceIdentifierKey (the inode number) and
    // QOURLVolumeIdentifierKey (the device), both numbers; together they tell whether two URLs
    // name one file. Answers false and sets `*value` to null on failure, with `*error` (when
    // given) an autoreleased error of the POSIX domain (ENOTSUP for an unknown key or a URL that
    // is not a file URL). The value is autoreleased.
    bool getResourceValue_forKey_error(QOObject** value, const QOString* key, QOError** error) const;

    bool isEqual(const QOObject* other) const override;
    size_t hash() const override;
    QOString* description() const override;
    QOObject* copy() const override { return retain(); }

protected:
    ~QOURL() override;

private:
    // Parses fText (absolute) or resolves it against fBase into the parts below.
    bool parse();

    QOString* fText = nullptr; // the relative string as given (owned)
    QOStrong<QOURL> fBase;
    std::string fAbsolute; // the absolute URL text (ASCII)
    std::string fScheme;   // lower-case
    bool fHasAuthority = false;
    std::string fAuthority;
    std::string fPath; // percent-encoded
    bool fHasQuery = false, fHasFragment = false;
    std::string fQuery, fFragment;
};

// Resource keys of file URLs (getResourceValue_forKey_error).
extern QOString* const QOURLFileResourceIdentifierKey;
extern QOString* const QOURLVolumeIdentifierKey;
