// The type registry: uniform type identifiers ("public.png", "com.meridane.application"), what
// they conform to, the tags that imply them (file-name extensions, MIME types, four-character
// codes), their descriptions, and the applications of the desktop entries.
//
// Identifiers come from our own table (Platform/Types/QOTypeTable.cpp), which maps each one to a
// MIME type of the shared database and back. A type the table does not name but the database
// knows answers a "dyn." identifier that encodes its MIME type; an extension nobody knows answers
// a "dyn." identifier that encodes the extension. A "dyn." identifier is never declared, conforms
// to "public.data" and "public.item" (and, when it encodes a MIME type, to what that type
// conforms to), and gives back the tag it was made from.
//
// Every function may be called on any thread; answers are remembered (bounded) under a lock.
// Strings answered are autoreleased unless a function says otherwise.
#pragma once

class QOArray;
class QOString;
class QOURL;

// The base identifiers, immortal.
extern QOString* const kQOTypeItem;                        // "public.item"
extern QOString* const kQOTypeContent;                     // "public.content"
extern QOString* const kQOTypeData;                        // "public.data"
extern QOString* const kQOTypeDirectory;                   // "public.directory"
extern QOString* const kQOTypeFolder;                      // "public.folder"
extern QOString* const kQOTypeVolume;                      // "public.volume"
extern QOString* const kQOTypePackage;                     // "com.meridane.package"
extern QOString* const kQOTypeBundle;                      // "com.meridane.bundle"
extern QOString* const kQOTypeApplication;                 // "com.meridane.application"
extern QOString* const kQOTypeApplicationBundle;           // "com.meridane.application-bundle"
extern QOString* const kQOTypeApplicationFile;             // "com.meridane.application-file"
extern QOString* const kQOTypeSymLink;                     // "public.symlink"
extern QOString* const kQOTypeAliasFile;                   // "com.meridane.alias-file"
extern QOString* const kQOTypeURL;                         // "public.url"
extern QOString* const kQOTypeFileURL;                     // "public.file-url"
extern QOString* const kQOTypeText;                        // "public.text"
extern QOString* const kQOTypePlainText;                   // "public.plain-text"
extern QOString* const kQOTypeRTF;                         // "public.rtf"
extern QOString* const kQOTypeHTML;                        // "public.html"
extern QOString* const kQOTypeXML;                         // "public.xml"
extern QOString* const kQOTypeSourceCode;                  // "public.source-code"
extern QOString* const kQOTypeWebArchive;                  // "com.meridane.web-archive"
extern QOString* const kQOTypePDF;                         // "com.adobe.pdf"
extern QOString* const kQOTypeImage;                       // "public.image"
extern QOString* const kQOTypeJPEG;                        // "public.jpeg"
extern QOString* const kQOTypeTIFF;                        // "public.tiff"
extern QOString* const kQOTypeGIF;                         // "public.gif"
extern QOString* const kQOTypePNG;                         // "public.png"
extern QOString* const kQOTypeBMP;                         // "public.bmp"
extern QOString* const kQOTypeAudiovisualContent;          // "public.audiovisual-content"
extern QOString* const kQOTypeAudio;                       // "public.audio"
extern QOString* const kQOTypeMP3;                         // "public.mp3"
extern QOString* const kQOTypeMPEG4Audio;                  // "public.mpeg-4-audio"
extern QOString* const kQOTypeMeridaneProtectedMPEG4Audio; // "com.meridane.protected-mpeg-4-audio"
extern QOString* const kQOTypeMovie;                       // "public.movie"
extern QOString* const kQOTypeMPEG;                        // "public.mpeg"
extern QOString* const kQOTypeMPEG4;                       // "public.mpeg-4"
extern QOString* const kQOTypeArchive;                     // "public.archive"
extern QOString* const kQOTypeZipArchive;                  // "public.zip-archive"
extern QOString* const kQOTypeSpreadsheet;                 // "public.spreadsheet"
extern QOString* const kQOTypePresentation;                // "public.presentation"
extern QOString* const kQOTypeMessage;                     // "public.message"
extern QOString* const kQOTypeEmailMessage;                // "public.email-message"
extern QOString* const kQOTypeMailMessage;    // "com.meridane.mail.message" (the mail application's files)
extern QOString* const kQOTypeContact;        // "public.contact"
extern QOString* const kQOTypeVCard;          // "public.vcard"
extern QOString* const kQOTypeFont;           // "public.font"
extern QOString* const kQOTypeExecutable;     // "public.executable"
extern QOString* const kQOTypeUnixExecutable; // "public.unix-executable"

// Whether `type` conforms to `conformsToType`: a type conforms to itself and to every type its
// parents conform to. False when either is null or empty. "dyn." identifiers conform to
// "public.data" and "public.item".
bool QOTypeConformsTo(const QOString* type, const QOString* conformsToType);

// Whether the identifier is a "dyn." one (made up for a tag nobody declares a type for).
bool QOTypeIsDynamic(const QOString* type);

// The classes of tags that name a type.
enum class QOTypeTagClass {
    kFilenameExtension, // "png", without the full stop
    kMIMEType,          // "image/png"
    kOSType,            // a four-character code, as its four characters ("PNGf")
};

// The identifier for a tag, autoreleased: the table's identifier when it names the tag, else a
// "dyn." identifier that encodes it. `conformingTo` (may be null) is a type the answer must
// conform to: when the table's identifier does not, the answer is a "dyn." one. Null only for a
// null or empty tag, or a tag that cannot be one (an extension with "/" or a NUL, a code that is
// not four bytes).
QOString* QOTypePreferredIdentifierForTag(QOTypeTagClass tagClass, const QOString* tag,
                                          const QOString* conformingTo);

// The preferred tag of a class for an identifier ("png" for "public.png"; a "dyn." identifier
// gives back the tag it encodes when it is of that class), autoreleased; null when it has none.
QOString* QOTypePreferredTag(const QOString* type, QOTypeTagClass tagClass);

// The identifiers that declare themselves as conforming directly to `type` (its children in the
// table and in the shared database), autoreleased and never null; empty for "dyn." ones.
QOArray* QOTypeDirectChildIdentifiers(const QOString* type);

// The type and every type it conforms to, nearest first ("public.jpeg", "public.image",
// "public.data", "public.content", "public.item"), autoreleased and never null; empty for a null or
// empty type.
QOArray* QOTypeConformanceTree(const QOString* type);

// The identifier for a file-name extension (without its full stop): "public.png" for "png",
// "public.plain-text" for "txt", a "dyn." identifier for an extension nobody knows; null for a
// null or empty extension, or one with "/" or a NUL.
QOString* QOTypeIdentifierForFilenameExtension(const QOString* extension);

// The identifiers of items that have no extension to go by (never null): a folder, a symbolic
// link, and a file whose name has no extension (the type the shared database gives the whole
// name when it knows one, for example a build file or a read-me, else "public.data").
QOString* QOTypeIdentifierForFolder();
QOString* QOTypeIdentifierForSymbolicLink();
QOString* QOTypeIdentifierForNameWithoutExtension(const QOString* name);

// The description of a type, in the user's language (the kind text: "PNG image", "Folder"),
// including the identifiers without a MIME type (from our own strings) and the application
// categories ("public.app-category.music"); a "dyn." identifier that encodes a MIME type gives
// that type's description. Null when there is none.
QOString* QOTypeDescription(const QOString* type);

// Whether the type is declared: by our table, or by the shared database. Never for "dyn." ones.
bool QOTypeIsDeclared(const QOString* type);
// Whether the application registry has a default application for the type (any role).
bool QOTypeHasDefaultApplication(const QOString* type);

// The file URLs of the applications whose bundle identifier is `identifier`, autoreleased and
// never null (empty when none, or for a null or empty identifier). An application's bundle
// identifier is the name of its desktop entry without ".desktop" ("org.example.Editor"); the
// identifier must be such a name, never a path.
QOArray* QOApplicationURLsForBundleIdentifier(const QOString* identifier);

// The default application that opens the item of a file URL: the file URL of the desktop entry
// the application registry names for the item's content type (as the item's contents and name
// give it), autoreleased. Null for a null or non-file URL, a missing item, or a type no
// application opens.
QOURL* QODefaultApplicationURLForURL(const QOURL* url);

// The default application for addresses of a URL scheme ("mailto"): the file URL of the desktop
// entry the application registry names for it, autoreleased. Null for a null or empty scheme, one
// with characters a scheme cannot hold, or a scheme no application handles.
QOURL* QODefaultApplicationURLForURLScheme(const QOString* scheme);

// The name of the application at a file URL, in the user's language: a desktop entry's Name (the
// translation for the current locale where the entry has one), autoreleased. Null for a null or
// non-file URL, a path that is not a readable desktop entry, or an entry without a name.
QOString* QOApplicationDisplayName(const QOURL* url);

// Whether one of this user's processes runs the program at `path` (compared by canonical path,
// so a link to the program counts). A desktop entry's path stands for the program its Exec line
// names. False for a null, empty or missing path.
bool QOApplicationIsRunningAtPath(const QOString* path);

// Whether the application of the desktop entry `identifier` (the entry's name without
// ".desktop", as for QOApplicationURLsForBundleIdentifier) opens files with the file-name
// extension (without its full stop): one of the MIME types its entry lists is the extension's
// content type or one that type is a kind of. False for a missing entry, a null or empty
// identifier or extension, and an extension with "/" or a NUL.
bool QOApplicationOpensFilenameExtension(const QOString* identifier, const QOString* extension);
