// TLaunch: questions about file-name extensions that the file operations and their neighbours
// share. No state.
#pragma once

#include "Shared/TString.h"

class TRENode;

class TLaunch {
public:
    TLaunch() = delete;

    // Whether an extension given with its leading full stop (".txt") maps to a content type that
    // is declared, or failing that to one that has a default application. False for a text
    // shorter than 2 units.
    static bool IsKnownExtension(const TString& extension);
    // Whether two extensions given with their leading full stops are both known and name the same
    // content type (".jpg" and ".jpeg").
    static bool ExtensionsHaveEqualUTIs(const TString& a, const TString& b);
    // Whether the application of an application node (a desktop entry) opens files with the
    // extension (without its full stop), as the application registry answers by the extension.
    // False for a node that is not a desktop entry and for an extension holding "/" or NUL.
    static bool AppCanOpenExtension(const TRENode& app, const TString& extension);
};
