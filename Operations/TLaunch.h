// TLaunch: questions about file-name extensions that the file operations and their neighbours
// share. No state.
#pragma once

#include "Shared/TString.h"

class TLaunch {
public:
    TLaunch() = delete;

    // Whether an extension given with its leading full stop (".txt") maps to a content type that
    // is declared, or failing that to one that has a default application. False for a text
    // shorter than 2 units.
    static bool IsKnownExtension(const TString& extension);
};
