// The type registry: the content-type identifiers that file-name extensions imply.
#pragma once

class QOString;

// The identifier the registry prefers for a file-name extension (given without its full stop),
// autoreleased; null when the registry knows no type for the extension. Any thread.
QOString* QOTypeIdentifierForFilenameExtension(const QOString* extension);

// Whether the type is declared by some application or the system. Any thread.
bool QOTypeIsDeclared(const QOString* type);
// Whether the application registry has a default application for the type (any role).
bool QOTypeHasDefaultApplication(const QOString* type);
