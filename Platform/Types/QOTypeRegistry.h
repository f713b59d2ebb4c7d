// The type registry: the content-type identifiers that file-name extensions imply.
#pragma once

class QOArray;
class QOString;

// The identifier the registry prefers for a file-name extension (given without its full stop),
// autoreleased; null when the registry knows no type for the extension. Any thread; answers are
// remembered per extension.
QOString* QOTypeIdentifierForFilenameExtension(const QOString* extension);

// The identifiers of items that have no extension to go by (autoreleased, never null): a
// folder, a symbolic link, and a file whose name has no extension (the registry's type for the
// whole name when it knows one, for example a build file or a read-me, else its generic data
// type). Any thread.
QOString* QOTypeIdentifierForFolder();
QOString* QOTypeIdentifierForSymbolicLink();
QOString* QOTypeIdentifierForNameWithoutExtension(const QOString* name);

// The registry's description of a type, in the user's language ("PDF document"); autoreleased,
// null when it has none. Any thread; answers are remembered per type.
QOString* QOTypeDescription(const QOString* type);

// Whether the type is declared by some application or the system. Any thread.
bool QOTypeIsDeclared(const QOString* type);
// Whether the application registry has a default application for the type (any role).
bool QOTypeHasDefaultApplication(const QOString* type);

// The file URLs of the applications whose bundle identifier is `identifier`, autoreleased and
// never null (empty when none, or for a null or empty identifier). An application's bundle
// identifier is the name of its desktop entry without ".desktop" ("org.example.Editor"); the
// identifier must be such a name, never a path. Any thread.
QOArray* QOApplicationURLsForBundleIdentifier(const QOString* identifier);
