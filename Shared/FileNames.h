// File names and slash-separated paths: suffixes, the application suffix, the content type a
// name implies, joining components with their trailing slashes kept, and the display form of a
// path in which each component keeps its own reading direction.
#pragma once

#include "Shared/TString.h"

#include <vector>

class QOArray;

// The form of a name the views write to the file system (a rename, a new folder or alias, a
// clipping, a name numbered to be unique): Unicode canonical composition (normalization form C).
// The file systems keep a name's bytes as given, so one form for every name written makes a name
// typed composed or decomposed the same file, with the bytes other programs expect. Names are
// compared without regard to the form where they already were; this only decides what is stored.
TString FileNameInStoredForm(const TString& name);

// The name's extension with a full stop in front (".txt"); the empty string when it has none.
TString GetFileSuffix(const TString& name);
// Whether the suffix is ".app", in any letter case.
bool IsAppSuffix(const TString& suffix);
// The name without its application suffix; any other name unchanged.
TString NameWithoutAppSuffix(const TString& name);
// The content-type identifier the type registry prefers for the name's extension; the empty
// string when the name has no extension or the registry knows none.
TString TypeIdentifierFromName(const TString& name);

// The components (strings; other elements are skipped) joined into one path; a last component
// of "/" keeps the path's trailing slash.
TString PathWithComponents(const QOArray* components);
// The path with one component appended; a trailing slash of the component is kept.
TString StringByAppendingPathComponent(const TString& path, const TString& component);

// The display form of a path given as its components: each component in its own isolate, the
// localized separator between them, and the paragraph direction of the user interface. Main
// thread (it reads the interface's layout direction).
TString PathWithDirectionalFormatting(const std::vector<TString>& components);
