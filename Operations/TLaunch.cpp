/*
 * Answers extension questions by asking the type registry for a content type, or the application
 * registry with the identifier taken from a desktop entry's file name. The first two methods drop
 * the first unit without checking that it is a full stop, while the third passes the extension on
 * as given. An empty extension gives false throughout.
 */
#include "Operations/TLaunch.h"

#include "Nodes/TRENode.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"
#include "Platform/Types/QOTypeRegistry.h"

bool TLaunch::IsKnownExtension(const TString& extension) {
    if (extension.Length() < 2) return false;
    QOAutoreleasePool pool;
    TString bare = extension.SubStringFrom(1);
    const QOString* type = QOTypeIdentifierForFilenameExtension(bare.StringRef());
    if (!type) return false;
    return QOTypeIsDeclared(type) || QOTypeHasDefaultApplication(type);
}

bool TLaunch::ExtensionsHaveEqualUTIs(const TString& a, const TString& b) {
    // Asking IsKnownExtension first means that two unknown extensions do not count as equal, even
    // when their texts are the same.
    if (a.Length() < 2 || b.Length() < 2 || !IsKnownExtension(a) || !IsKnownExtension(b)) return false;
    QOAutoreleasePool pool;
    const QOString* typeA = QOTypeIdentifierForFilenameExtension(a.SubStringFrom(1).StringRef());
    const QOString* typeB = QOTypeIdentifierForFilenameExtension(b.SubStringFrom(1).StringRef());
    return typeA && typeB && typeA->isEqualToString(typeB);
}

bool TLaunch::AppCanOpenExtension(const TRENode& app, const TString& extension) {
    if (!app || extension.Length() == 0) return false;
    // An extension is one name's end: never a path, never cut short.
    if (extension.Contains(static_cast<unsigned short>('/')) ||
        extension.Contains(static_cast<unsigned short>(0)))
        return false;
    QOAutoreleasePool pool;
    TQORef<QOURL> url = app.FilePathURL();
    QOString* name = url ? url->lastPathComponent() : nullptr;
    if (!name) return false;
    std::string id = name->utf8();
    static constexpr std::string_view kSuffix = ".desktop";
    // The name must be longer than the suffix, or the identifier would be empty: "editor.desktop"
    // gives "editor", while ".desktop" alone is refused.
    if (id.size() <= kSuffix.size() || id.compare(id.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
        return false;
    id.resize(id.size() - kSuffix.size());
    QOString* identifier = QOString::stringWithUTF8String(id.c_str());
    return identifier && QOApplicationOpensFilenameExtension(identifier, extension.StringRef());
}
