// TRENodeIdentifier: a node's uniform type identifier and the questions asked of it against a
// fixed list of base types (image, audio, movie, folder, ...). Every test is false when the
// identifier is null. A plain value.
#pragma once

#include "Nodes/TRENode.h"
#include "Shared/TString.h"

#include <cstdint>

// The base types, in the order the metadata rules number them; 18 stands for none.
enum TBaseIdentifierType : uint32_t {
    kBaseTypeImage = 0,
    kBaseTypeAudio = 1,
    kBaseTypeMovie = 2,
    kBaseTypePDF = 3,
    kBaseTypeApplication = 4,
    kBaseTypeSpreadsheet = 5,
    kBaseTypePresentation = 6,
    kBaseTypeVolume = 7,
    kBaseTypeFolder = 8,
    kBaseTypeArchive = 9,
    kBaseTypeHTML = 10,
    kBaseTypeWebArchive = 11,
    kBaseTypeWebDocument = 12,
    kBaseTypeText = 13,
    kBaseTypeFont = 14,
    kBaseTypeAliasFile = 15,
    kBaseTypeSymbolicLink = 16,
    kBaseTypeEmail = 17,
    kBaseTypeNone = 18,
};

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
