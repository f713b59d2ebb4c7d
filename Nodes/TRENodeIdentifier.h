// TRENodeIdentifier: a node's uniform type identifier and the questions asked of it against a
// fixed list of base types (image, audio, movie, folder, ...). Every test is false when the
// identifier is null. A plain value.
#pragma once

#include "Nodes/TRENode.h"
#include "Shared/TString.h"

#include <cstdint>

// The base types, in the order the metadata rules number them; 18 stands for none. Any other
// value is a kind of no type.
using TBaseIdentifierType = uint32_t;
inline constexpr TBaseIdentifierType kBaseTypeImage = 0;
inline constexpr TBaseIdentifierType kBaseTypeAudio = 1;
inline constexpr TBaseIdentifierType kBaseTypeMovie = 2;
inline constexpr TBaseIdentifierType kBaseTypePDF = 3;
inline constexpr TBaseIdentifierType kBaseTypeApplication = 4;
inline constexpr TBaseIdentifierType kBaseTypeSpreadsheet = 5;
inline constexpr TBaseIdentifierType kBaseTypePresentation = 6;
inline constexpr TBaseIdentifierType kBaseTypeVolume = 7;
inline constexpr TBaseIdentifierType kBaseTypeFolder = 8;
inline constexpr TBaseIdentifierType kBaseTypeArchive = 9;
inline constexpr TBaseIdentifierType kBaseTypeHTML = 10;
inline constexpr TBaseIdentifierType kBaseTypeWebArchive = 11;
inline constexpr TBaseIdentifierType kBaseTypeWebDocument = 12;
inline constexpr TBaseIdentifierType kBaseTypeText = 13;
inline constexpr TBaseIdentifierType kBaseTypeFont = 14;
inline constexpr TBaseIdentifierType kBaseTypeAliasFile = 15;
inline constexpr TBaseIdentifierType kBaseTypeSymbolicLink = 16;
inline constexpr TBaseIdentifierType kBaseTypeEmail = 17;
inline constexpr TBaseIdentifierType kBaseTypeNone = 18;


class TRENodeIdentifier {
public:
    // The node's type identifier.
    explicit TRENodeIdentifier(const TRENode& node);
    explicit TRENodeIdentifier(const TString& identifier);

    const TString& Identifier() const { return fIdentifier; }

    bool IsType(const TBaseIdentifierType& type) const;
    bool IsImage() const { return IsType(kBaseTypeImage); }
    bool IsAudio() const { return IsType(kBaseTypeAudio); }
    bool IsMovie() const { return IsType(kBaseTypeMovie); }
    bool IsApplication() const { return IsType(kBaseTypeApplication); }
    bool IsSpreadsheet() const { return IsType(kBaseTypeSpreadsheet); }
    bool IsPresentation() const { return IsType(kBaseTypePresentation); }
    bool IsVolume() const { return IsType(kBaseTypeVolume); }
    bool IsFolder() const { return IsType(kBaseTypeFolder); }
    bool IsArchive() const { return IsType(kBaseTypeArchive); }
    bool IsWebDocument() const { return IsType(kBaseTypeWebDocument); }
    bool IsEmail() const { return IsType(kBaseTypeEmail); }

    // Whether the node's type identifier conforms to `type` (false for a null type, the nil node
    // or a node without an identifier).
    static bool ConformsTo(const TRENode& node, const TString& type);
    static bool IsArchive(const TRENode& node);
    static bool IsEmail(const TRENode& node);

    // The message file type of the mail application (the type registry's constant).
    static TString MailMessageType();

private:
    TString fIdentifier;
};
