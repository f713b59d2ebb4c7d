/*
 * Holds the static list of type identifiers and hands it out through one accessor. Each row names
 * its direct parents as text, so the rows form a graph that a reader must resolve by looking up
 * identifiers. A parent may stand further down: com.sun.java-archive names public.zip-archive long
 * before that row appears. Nothing here checks the links, so a misspelled parent still compiles.
 * Rows with several parents can reach one ancestor by two ways: public.svg-image comes to
 * public.data through public.image and also through public.xml and public.text.
 */
#include "Platform/Types/QOTypeTable.h"

#include <iterator>

namespace qotypes {

namespace {

// Grouped as the kinds of items a user sees them: the roots, folders and links, applications,
// text and documents, images, sound and movies, archives, then the platform's own formats by the
// kind of item they hold. Abstract types (no MIME type) are described by Resources/strings/Types.txt.
constexpr TypeEntry kTable[] = {
    // Roots.
    {"public.item", "", "", "", ""},
    {"public.content", "public.item", "", "", ""},
    {"public.data", "public.item", "application/octet-stream", "", ""},
    {"public.composite-content", "public.content", "", "", ""},

    // Folders, volumes, packages and links.
    {"public.directory", "public.item", "", "", ""},
    {"public.folder", "public.directory", "inode/directory", "", ""},
    {"public.volume", "public.folder", "inode/mount-point", "", ""},
    {"com.meridane.mount-point", "public.folder", "", "", ""},
    {"com.meridane.package", "public.directory", "", "", ""},
    {"com.meridane.bundle", "public.directory", "", "", ""},
    {"public.symlink", "public.item", "inode/symlink", "", ""},
    {"com.meridane.alias-file", "public.data", "", "", ""},
    {"public.url", "public.data", "text/x-uri", "", "url "},
    {"public.file-url", "public.url", "", "", ""},
    {"public.url-shortcut", "public.url", "application/x-mswinurl", "url", ""},

    // Applications and executables.
    {"com.meridane.application", "public.item", "", "", ""},
    {"com.meridane.application-bundle", "com.meridane.application com.meridane.bundle com.meridane.package",
     "", "", ""},
    {"com.meridane.application-file", "com.meridane.application public.data", "application/x-desktop",
     "desktop", ""},
    {"com.meridane.desktop-widget", "com.meridane.application com.meridane.bundle com.meridane.package", "",
     "wdgt", ""},
    {"com.meridane.system-preference-pane", "com.meridane.bundle com.meridane.package", "", "", ""},
    {"public.executable", "public.item", "", "", ""},
    {"public.unix-executable", "public.data public.executable", "application/x-executable", "", ""},
    {"public.object-code", "public.data", "application/x-object", "o", ""},
    {"com.microsoft.windows-executable", "public.data public.executable", "application/x-ms-dos-executable",
     "exe", ""},
    {"com.microsoft.windows-dynamic-link-library", "public.data public.executable", "", "dll", ""},
    {"com.sun.java-class", "public.data public.executable", "application/x-java", "class", ""},
    {"com.sun.java-archive", "public.zip-archive public.executable", "application/x-java-archive", "jar", ""},
    {"com.sun.web-application-archive", "public.zip-archive", "", "war", ""},

    // Text.
    {"public.text", "public.data public.content", "", "", ""},
    {"public.plain-text", "public.text", "text/plain", "txt text", "TEXT"},
    {"public.utf16-plain-text", "public.plain-text", "", "", "utxt"},
    {"public.rtf", "public.text", "application/rtf", "rtf", ""},
    {"public.html", "public.text", "text/html", "html htm", ""},
    {"public.xml", "public.text", "application/xml", "xml", ""},
    {"public.xhtml", "public.xml", "application/xhtml+xml", "xhtml", ""},
    {"public.json", "public.text", "application/json", "json", ""},
    {"public.log", "public.plain-text", "text/x-log", "log", ""},
    {"public.source-code", "public.plain-text", "", "", ""},
    {"public.c-source", "public.source-code", "text/x-csrc", "c", ""},
    {"public.c-header", "public.source-code", "text/x-chdr", "h", ""},
    {"public.c-plus-plus-source", "public.source-code", "text/x-c++src", "cpp cc cxx", ""},
    {"public.make-source", "public.source-code", "text/x-makefile", "mk", ""},
    {"public.script", "public.source-code", "", "", ""},
    {"public.shell-script", "public.script", "application/x-shellscript", "sh", ""},
    {"public.python-script", "public.script", "text/x-python3 text/x-python", "py", ""},

    // Documents.
    {"com.adobe.pdf", "public.data public.composite-content", "application/pdf", "pdf", ""},
    {"com.meridane.web-archive", "public.data public.composite-content", "", "", ""},
    {"public.spreadsheet", "public.content", "", "", ""},
    {"public.presentation", "public.composite-content", "", "", ""},
    {"com.microsoft.word.doc", "public.data public.composite-content", "application/msword", "doc", ""},
    {"com.microsoft.excel.xls", "public.data public.spreadsheet", "application/vnd.ms-excel", "xls", ""},
    {"com.microsoft.powerpoint.ppt", "public.data public.presentation", "application/vnd.ms-powerpoint",
     "ppt", ""},
    {"org.openxmlformats.spreadsheetml.sheet", "public.zip-archive public.spreadsheet",
     "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx", ""},
    {"org.openxmlformats.wordprocessingml.document", "public.zip-archive public.composite-content",
     "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "docx", ""},
    {"org.openxmlformats.presentationml.presentation", "public.zip-archive public.presentation",
     "application/vnd.openxmlformats-officedocument.presentationml.presentation", "pptx", ""},
    {"org.oasis-open.opendocument.text", "public.zip-archive public.composite-content",
     "application/vnd.oasis.opendocument.text", "odt", ""},
    {"org.oasis-open.opendocument.spreadsheet", "public.zip-archive public.spreadsheet",
     "application/vnd.oasis.opendocument.spreadsheet", "ods", ""},
    {"org.oasis-open.opendocument.presentation", "public.zip-archive public.presentation",
     "application/vnd.oasis.opendocument.presentation", "odp", ""},
    {"org.khronos.collada.digital-asset-exchange", "public.xml", "model/vnd.collada+xml", "dae", ""},

    // Images.
    {"public.image", "public.data public.content", "", "", ""},
    {"public.jpeg", "public.image", "image/jpeg", "jpg jpeg", ""},
    {"public.png", "public.image", "image/png", "png", ""},
    {"public.tiff", "public.image", "image/tiff", "tif tiff", ""},
    {"public.gif", "public.image", "image/gif", "gif", ""},
    {"public.bmp", "public.image", "image/bmp", "bmp", ""},
    {"public.heic", "public.image", "image/heif", "heic heif", ""},
    {"public.webp", "public.image", "image/webp", "webp", ""},
    {"public.svg-image", "public.image public.xml", "image/svg+xml", "svg", ""},

    // Sound and movies.
    {"public.audiovisual-content", "public.data public.content", "", "", ""},
    {"public.audio", "public.audiovisual-content", "", "", ""},
    {"public.mp3", "public.audio", "audio/mpeg", "mp3", ""},
    {"public.mpeg-4-audio", "public.audio", "audio/mp4", "m4a", ""},
    {"com.meridane.protected-mpeg-4-audio", "public.audio", "", "", ""},
    {"public.ogg-audio", "public.audio", "audio/x-vorbis+ogg", "oga", ""},
    {"public.flac-audio", "public.audio", "audio/flac", "flac", ""},
    {"public.wav-audio", "public.audio", "audio/x-wav", "wav", ""},
    {"public.movie", "public.audiovisual-content", "", "", ""},
    {"public.mpeg", "public.movie", "video/mpeg", "mpg mpeg", ""},
    {"public.mpeg-video", "public.movie", "video/mp2t", "ts", ""},
    {"public.mpeg-4", "public.movie", "video/mp4", "mp4", ""},
    {"public.3gpp", "public.movie", "video/3gpp", "3gp", ""},
    {"public.3gpp2", "public.movie", "video/3gpp2", "3g2", ""},
    {"public.webm", "public.movie", "video/webm", "webm", ""},
    {"public.matroska", "public.movie", "video/x-matroska", "mkv", ""},
    {"com.meridane.movie", "public.movie", "", "", ""},

    // Archives.
    {"public.archive", "public.data", "", "", ""},
    {"public.zip-archive", "public.archive", "application/zip", "zip", ""},
    {"public.tar-archive", "public.archive", "application/x-tar", "tar", ""},
    {"public.gzip-archive", "public.archive", "application/gzip", "gz", ""},
    {"public.disk-image", "public.archive", "application/x-cd-image", "iso", ""},

    // Fonts.
    {"public.font", "public.data public.content", "", "", ""},
    {"public.truetype-font", "public.font", "font/ttf", "ttf", ""},
    {"public.opentype-font", "public.font", "font/otf", "otf", ""},

    // Messages, contacts, events, bookmarks.
    {"public.message", "public.item", "", "", ""},
    {"public.email-message", "public.message public.data", "message/rfc822", "eml", ""},
    {"com.meridane.mail.message", "public.email-message", "", "", ""},
    {"com.meridane.mail.mailbox", "public.message public.data", "application/mbox", "", ""},
    {"com.meridane.chat.transcript", "public.message public.data", "", "", ""},
    {"public.contact", "public.item", "", "", ""},
    {"public.vcard", "public.contact public.text", "text/vcard", "vcf vcard", ""},
    {"com.meridane.addressbook.person", "public.contact public.data", "", "", ""},
    {"com.meridane.addressbook.group", "public.contact public.data", "", "", ""},
    {"com.microsoft.entourage.virtual.message", "public.message", "", "", ""},
    {"com.microsoft.entourage.virtual.contact", "public.contact", "", "", ""},
    {"com.microsoft.entourage.virtual.group", "public.contact", "", "", ""},
    {"com.microsoft.entourage.virtual.event", "public.calendar-event", "", "", ""},
    {"com.microsoft.entourage.virtual.task", "public.to-do-item", "", "", ""},
    {"public.calendar-event", "public.item", "text/calendar", "ics", ""},
    {"public.to-do-item", "public.item", "", "", ""},
    {"com.meridane.calendar.event-bookmark", "public.calendar-event", "", "", ""},
    {"com.meridane.calendar.todo-bookmark", "public.to-do-item", "", "", ""},
    {"com.meridane.calendar.event-file", "public.calendar-event public.data", "", "", ""},
    {"com.meridane.calendar.todo-file", "public.to-do-item public.data", "", "", ""},
    {"public.bookmark", "public.item", "", "", ""},
    {"com.meridane.voyan.bookmark", "public.bookmark public.data", "", "", ""},
    {"com.meridane.voyan.history", "public.bookmark public.data", "", "", ""},

    // The platform's own documents.
    {"com.meridane.animation-project", "com.meridane.package public.composite-content", "", "", ""},
    {"com.meridane.opalis.writer.document", "public.data public.composite-content", "", "", ""},
    {"com.meridane.opalis.writer.template", "public.data public.composite-content", "", "", ""},
    {"com.meridane.opalis.writer.package", "com.meridane.package public.composite-content", "", "", ""},
    {"com.meridane.opalis.writer.package-template", "com.meridane.package public.composite-content", "", "",
     ""},
    {"com.meridane.rich-text-bundle", "com.meridane.package public.composite-content", "", "", ""},
    {"com.meridane.flat-rich-text-bundle", "public.data public.composite-content", "", "", ""},
    {"com.meridane.localized-pdf-bundle", "com.meridane.package public.composite-content", "", "", ""},
    {"com.meridane.opalis.presenter.document", "public.data public.presentation", "", "", ""},
    {"com.meridane.opalis.presenter.package", "com.meridane.package public.presentation", "", "", ""},
    {"com.meridane.opalis.tabrix.tabrix", "public.data public.spreadsheet", "", "", ""},
    {"com.meridane.opalis.tabrix.tabrix-tef", "public.data public.spreadsheet", "", "", ""},
    {"com.meridane.opalis.tabrix.template", "public.data public.spreadsheet", "", "", ""},

    // The platform's own reports and logs.
    {"com.meridane.system-log", "public.log", "", "", ""},
    {"com.meridane.crash-report", "public.log", "", "", ""},
    {"com.meridane.spin-report", "public.log", "", "", ""},
    {"com.meridane.panic-report", "public.log", "", "", ""},
    {"com.meridane.shutdown-stall-report", "public.log", "", "", ""},
    {"com.meridane.hang-report", "public.log", "", "", ""},

    // The platform's developer formats.
    {"com.meridane.devtools.project", "com.meridane.package", "", "", ""},
    {"com.meridane.devtools.workspace", "com.meridane.package", "", "", ""},
    {"com.meridane.devtools.scheme", "public.xml", "", "", ""},
    {"com.meridane.devtools.model", "com.meridane.package", "", "", ""},
    {"com.meridane.devtools.archive", "com.meridane.package", "", "", ""},
    {"com.meridane.devtools.documentation-set", "com.meridane.bundle com.meridane.package", "", "", ""},
    {"com.meridane.devtools.settings", "public.xml", "", "", ""},
    {"com.meridane.devtools.strings", "public.plain-text", "", "", ""},
    {"com.meridane.devtools.plug-in", "com.meridane.bundle com.meridane.package", "", "", ""},
    {"com.meridane.devtools.playground", "com.meridane.package", "", "", ""},
    {"com.meridane.devtools.snapshot", "public.data", "", "", ""},
    {"com.meridane.devtools.unit-test", "com.meridane.bundle com.meridane.package", "", "", ""},
    {"com.meridane.debug-symbols", "com.meridane.bundle com.meridane.package", "", "", ""},
    {"com.meridane.property-list", "public.data", "", "", ""},
    {"com.meridane.xml-property-list", "com.meridane.property-list public.xml", "", "", ""},
    {"com.meridane.binary-property-list", "com.meridane.property-list", "", "", ""},
    {"com.meridane.widget.xml", "public.xml", "", "", ""},
    {"com.meridane.widget.style-sheet", "public.source-code", "", "", ""},
    {"com.meridane.widget.script", "public.script", "", "", ""},
    {"com.meridane.widget.data", "public.data", "", "", ""},
    {"com.meridane.widget.manifest", "com.meridane.xml-property-list", "", "", ""},
    {"com.meridane.interface-document", "public.xml", "", "", ""},
    {"com.meridane.interface-archive", "public.data", "", "", ""},
    {"com.meridane.resource-source", "public.source-code", "", "", ""},
    {"com.meridane.device.development-profile", "public.data", "", "", ""},
    {"com.meridane.device.provisioning-profile", "public.data", "", "", ""},
    {"com.meridane.animation-bundle", "com.meridane.bundle com.meridane.package", "", "", ""},
    {"com.meridane.animation-document", "public.data", "", "", ""},
    {"com.meridane.scripting-definition", "public.xml", "", "", ""},
    {"com.meridane.script.compiled", "public.data", "", "", ""},
    {"com.meridane.script.text", "public.script", "", "", ""},
    {"com.meridane.script.bundle", "com.meridane.bundle com.meridane.package", "", "", ""},
    {"com.meridane.script.application", "com.meridane.application-bundle", "", "", ""},
    {"com.meridane.profiling.template", "public.data", "", "", ""},
    {"com.meridane.profiling.trace", "com.meridane.package", "", "", ""},
    {"com.meridane.symbol-export", "public.plain-text", "", "", ""},
    {"com.meridane.object-file.relocatable", "public.object-code", "", "", ""},
    {"com.meridane.object-file.executable", "public.unix-executable", "", "", ""},
    {"com.meridane.object-file.dynamic-library", "public.object-code public.executable",
     "application/x-sharedlib", "so", ""},
    {"com.meridane.object-file.bundle", "public.object-code", "", "", ""},
    {"com.meridane.object-file.core", "public.data", "application/x-core", "core", ""},
    {"com.meridane.object-file.kernel-extension", "com.meridane.bundle com.meridane.package", "", "", ""},
    {"com.meridane.object-file.multi-architecture", "public.object-code", "", "", ""},
    {"com.meridane.object-file.static-library", "public.archive public.object-code", "application/x-archive",
     "a", ""},

    // The two fixed dynamic identifiers of the source group: never declared, no tag of ours.
    {"dyn.ah62d4rv4ge81a7dk", "public.data", "", "", ""},
    {"dyn.ah62d4rv4ge80u5pbsa", "public.data", "", "", ""},

    // Application categories: declared, conform to nothing, described by our strings.
    {"public.app-category.productivity", "", "", "", ""},
    {"public.app-category.social-networking", "", "", "", ""},
    {"public.app-category.video", "", "", "", ""},
    {"public.app-category.music", "", "", "", ""},
    {"public.app-category.board-games", "", "", "", ""},
    {"public.app-category.utilities", "", "", "", ""},
    {"public.app-category.developer-tools", "", "", "", ""},
};

} // namespace

// Gives out the first row, with the number of rows in `count`, which is written without a check
// and so must not be null. The length is taken from the array itself, so adding or removing a row
// needs no second edit. The rows and their strings are constants with static storage: callers may
// keep the pointers for the whole run and must not free them. Every row fills all five fields,
// with "" where there is nothing, so a reader can take any field as a C string without testing for
// null.
const TypeEntry* TypeTable(unsigned* count) {
    *count = static_cast<unsigned>(std::size(kTable));
    // The array turns into a plain pointer here and loses its length, and no closing row marks the
    // end, so valid indexes run from 0 to *count - 1. Tags need care when split: in "txt text" the
    // blank separates two extensions and txt is the preferred one, while the blank in the code
    // "url " is its fourth character and must not be trimmed. A row with "" for its parents, such
    // as public.item or an application category, ends an upward walk.
    return kTable;
}

} // namespace qotypes
