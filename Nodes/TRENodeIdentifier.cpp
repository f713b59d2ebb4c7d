/*
 * Decides whether a node or a type identifier belongs to a base kind such as image, folder or
 * email by asking the type registry about conformance. An instance takes its identifier once, at
 * construction, and IsType tests that kept copy, so a later change of the node's type is not seen.
 * The static checks take a node and read its identifier on each call. A missing identifier or type
 * gives false instead of an error.
 */
#include "Nodes/TRENodeIdentifier.h"

#include "Platform/Types/QOTypeRegistry.h"

#include <initializer_list>

namespace {

// The office suite's spreadsheet documents, the web browser's history and bookmark items.
constexpr const char* kSpreadsheetDocumentTypes[] = {"com.meridane.opalis.tabrix.tabrix",
                                                     "com.meridane.opalis.tabrix.tabrix-tef"};
constexpr const char* kWebDocumentTypes[] = {"com.meridane.voyan.history", "com.meridane.voyan.bookmark"};
// The message items another mail program's database exports.
constexpr const char* kVirtualMessageType = "com.microsoft.entourage.virtual.message";

// The null checks come first, so the registry is never handed a null string, and callers may pass
// a null type.
bool Conforms(const TString& identifier, const QOString* type) {
    return identifier.StringRef() && type && QOTypeConformsTo(identifier.StringRef(), type);
}

// The list holds bare pointers, so the caller must keep the strings alive during the call. Null
// entries simply don't match.
bool ConformsToAny(const TString& identifier, std::initializer_list<const QOString*> types) {
    for (const QOString* type : types)
        if (Conforms(identifier, type)) return true;
    return false;
}

template <size_t N> bool ConformsToAnyOf(const TString& identifier, const char* const (&types)[N]) {
    // The temporary string lives until the whole condition is evaluated, so its pointer stays
    // valid during the Conforms call.
    for (const char* type : types)
        if (Conforms(identifier, TString(type).StringRef())) return true;
    return false;
}

} // namespace

TRENodeIdentifier::TRENodeIdentifier(const TRENode& node) : fIdentifier(node.GetTypeIdentifier(false)) {}

TRENodeIdentifier::TRENodeIdentifier(const TString& identifier) : fIdentifier(identifier) {}

TString TRENodeIdentifier::MailMessageType() {
    return TString(kQOTypeMailMessage);
}

bool TRENodeIdentifier::IsType(const TBaseIdentifierType& type) const {
    if (!fIdentifier.StringRef()) return false;
    switch (type) {
    case kBaseTypeImage:
        return Conforms(fIdentifier, kQOTypeImage);
    case kBaseTypeAudio:
        return Conforms(fIdentifier, kQOTypeAudio);
    case kBaseTypeMovie:
        return Conforms(fIdentifier, kQOTypeMovie);
    case kBaseTypePDF:
        return Conforms(fIdentifier, kQOTypePDF);
    case kBaseTypeApplication:
        return Conforms(fIdentifier, kQOTypeApplication);
    case kBaseTypeSpreadsheet:
        // Either the general spreadsheet type or one of the listed document types is enough.
        return Conforms(fIdentifier, kQOTypeSpreadsheet) ||
               ConformsToAnyOf(fIdentifier, kSpreadsheetDocumentTypes);
    case kBaseTypePresentation:
        return Conforms(fIdentifier, kQOTypePresentation);
    case kBaseTypeVolume:
        return Conforms(fIdentifier, kQOTypeVolume);
    case kBaseTypeFolder:
        return Conforms(fIdentifier, kQOTypeFolder);
    case kBaseTypeArchive:
        return Conforms(fIdentifier, kQOTypeArchive);
    case kBaseTypeHTML:
        return Conforms(fIdentifier, kQOTypeHTML);
    case kBaseTypeWebArchive:
        return Conforms(fIdentifier, kQOTypeWebArchive);
    case kBaseTypeWebDocument:
        return ConformsToAnyOf(fIdentifier, kWebDocumentTypes);
    case kBaseTypeText:
        return Conforms(fIdentifier, kQOTypeText);
    case kBaseTypeFont:
        return Conforms(fIdentifier, kQOTypeFont);
    case kBaseTypeAliasFile:
        return Conforms(fIdentifier, kQOTypeAliasFile);
    case kBaseTypeSymbolicLink:
        return Conforms(fIdentifier, kQOTypeSymLink);
    case kBaseTypeEmail: {
        // Both strings are named locals because the list below keeps only their pointers. An empty
        // mail type goes in as null, which Conforms rejects, so the other two types still count.
        const TString mail = MailMessageType();
        const TString virtualMessage(kVirtualMessageType);
        return ConformsToAny(fIdentifier, {kQOTypeEmailMessage, mail.Length() ? mail.StringRef() : nullptr,
                                           virtualMessage.StringRef()});
    }
    // Leaves the switch for the shared false, as does a value that has no case.
    case kBaseTypeNone:
        break;
    }
    return false;
}

// Rejects a nil node, a null type and an identifier that is missing or empty before asking the
// registry.
bool TRENodeIdentifier::ConformsTo(const TRENode& node, const TString& type) {
    if (!type.StringRef() || !node) return false;
    const TString identifier = node.GetTypeIdentifier(false);
    if (identifier.Length() == 0) return false;
    return QOTypeConformsTo(identifier.StringRef(), type.StringRef());
}

bool TRENodeIdentifier::IsArchive(const TRENode& node) {
    return ConformsTo(node, TString(kQOTypeArchive));
}

// Goes through an instance rather than ConformsTo, since email is matched against up to three
// types, while an archive needs just one.
bool TRENodeIdentifier::IsEmail(const TRENode& node) {
    return TRENodeIdentifier(node).IsEmail();
}
