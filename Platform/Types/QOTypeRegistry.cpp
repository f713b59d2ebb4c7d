#include "Platform/Types/QOTypeRegistry.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"

#include <gio/gio.h>
#include <gio/gdesktopappinfo.h>

#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace {

// Answers remembered by their question, at most a few thousand; each answer is handed out
// autoreleased.
class Memo {
public:
    template <class Make> QOString* get(const std::string& key, Make make) {
        {
            std::lock_guard lock(fLock);
            auto it = fAnswers.find(key);
            if (it != fAnswers.end()) return Handed(it->second);
        }
        QOString* answer = make();
        std::lock_guard lock(fLock);
        if (fAnswers.size() >= kLimit) Clear();
        auto [it, inserted] = fAnswers.emplace(key, answer);
        if (!inserted && answer) answer->release();
        return Handed(it->second);
    }

private:
    static constexpr size_t kLimit = 4096;
    static QOString* Handed(QOString* s) {
        return s ? static_cast<QOString*>(s->retain()->autorelease()) : nullptr;
    }
    void Clear() {
        for (auto& [key, answer] : fAnswers)
            if (answer) answer->release();
        fAnswers.clear();
    }
    std::mutex fLock;
    std::unordered_map<std::string, QOString*> fAnswers; // each answer owned (+1)
};

// The registry's guess for a name (+1), or null when it only knows it as unknown data and
// `unknownAsNull` is set.
QOString* NewGuess(const std::string& name, bool unknownAsNull) {
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
    QOString* answer = nullptr;
    // An unknown extension gives the registry's "unknown" type, reported as uncertain.
    if (type && !(unknownAsNull && uncertain && g_content_type_is_unknown(type)))
        answer = QOString::newWithUTF8String(type);
    g_free(type);
    return answer;
}

} // namespace

QOString* const kQOTypeItem = QOConstantString::Make("public.item", 11);
QOString* const kQOTypeContent = QOConstantString::Make("public.content", 14);
QOString* const kQOTypeData = QOConstantString::Make("public.data", 11);
QOString* const kQOTypeDirectory = QOConstantString::Make("public.directory", 16);
QOString* const kQOTypeFolder = QOConstantString::Make("public.folder", 13);
QOString* const kQOTypeVolume = QOConstantString::Make("public.volume", 13);
QOString* const kQOTypePackage = QOConstantString::Make("com.meridane.package", 20);
QOString* const kQOTypeBundle = QOConstantString::Make("com.meridane.bundle", 19);
QOString* const kQOTypeApplication = QOConstantString::Make("com.meridane.application", 24);
QOString* const kQOTypeApplicationBundle = QOConstantString::Make("com.meridane.application-bundle", 31);
QOString* const kQOTypeApplicationFile = QOConstantString::Make("com.meridane.application-file", 29);
QOString* const kQOTypeSymLink = QOConstantString::Make("public.symlink", 14);
QOString* const kQOTypeAliasFile = QOConstantString::Make("com.meridane.alias-file", 23);
QOString* const kQOTypeURL = QOConstantString::Make("public.url", 10);
QOString* const kQOTypeFileURL = QOConstantString::Make("public.file-url", 15);
QOString* const kQOTypeText = QOConstantString::Make("public.text", 11);
QOString* const kQOTypePlainText = QOConstantString::Make("public.plain-text", 17);
QOString* const kQOTypeRTF = QOConstantString::Make("public.rtf", 10);
QOString* const kQOTypeHTML = QOConstantString::Make("public.html", 11);
QOString* const kQOTypeXML = QOConstantString::Make("public.xml", 10);
QOString* const kQOTypeSourceCode = QOConstantString::Make("public.source-code", 18);
QOString* const kQOTypeWebArchive = QOConstantString::Make("com.meridane.web-archive", 24);
QOString* const kQOTypePDF = QOConstantString::Make("com.adobe.pdf", 13);
QOString* const kQOTypeImage = QOConstantString::Make("public.image", 12);
QOString* const kQOTypeJPEG = QOConstantString::Make("public.jpeg", 11);
QOString* const kQOTypeTIFF = QOConstantString::Make("public.tiff", 11);
QOString* const kQOTypeGIF = QOConstantString::Make("public.gif", 10);
QOString* const kQOTypePNG = QOConstantString::Make("public.png", 10);
QOString* const kQOTypeBMP = QOConstantString::Make("public.bmp", 10);
QOString* const kQOTypeAudiovisualContent = QOConstantString::Make("public.audiovisual-content", 26);
QOString* const kQOTypeAudio = QOConstantString::Make("public.audio", 12);
QOString* const kQOTypeMP3 = QOConstantString::Make("public.mp3", 10);
QOString* const kQOTypeMPEG4Audio = QOConstantString::Make("public.mpeg-4-audio", 19);
QOString* const kQOTypeMeridaneProtectedMPEG4Audio =
    QOConstantString::Make("com.meridane.protected-mpeg-4-audio", 35);
QOString* const kQOTypeMovie = QOConstantString::Make("public.movie", 12);
QOString* const kQOTypeMPEG = QOConstantString::Make("public.mpeg", 11);
QOString* const kQOTypeMPEG4 = QOConstantString::Make("public.mpeg-4", 13);
QOString* const kQOTypeArchive = QOConstantString::Make("public.archive", 14);
QOString* const kQOTypeZipArchive = QOConstantString::Make("public.zip-archive", 18);
QOString* const kQOTypeSpreadsheet = QOConstantString::Make("public.spreadsheet", 18);
QOString* const kQOTypePresentation = QOConstantString::Make("public.presentation", 19);
QOString* const kQOTypeMessage = QOConstantString::Make("public.message", 14);
QOString* const kQOTypeEmailMessage = QOConstantString::Make("public.email-message", 20);
QOString* const kQOTypeContact = QOConstantString::Make("public.contact", 14);
QOString* const kQOTypeVCard = QOConstantString::Make("public.vcard", 12);
QOString* const kQOTypeFont = QOConstantString::Make("public.font", 11);
QOString* const kQOTypeExecutable = QOConstantString::Make("public.executable", 17);
QOString* const kQOTypeUnixExecutable = QOConstantString::Make("public.unix-executable", 22);

bool QOTypeConformsTo(const QOString* type, const QOString* conformsToType) {
    if (!type || !conformsToType) return false;
    return type->utf8() == conformsToType->utf8();
}
bool QOTypeIsDynamic(const QOString* type) {
    return type && type->utf8().rfind("dyn.", 0) == 0;
}
QOString* QOTypePreferredIdentifierForTag(QOTypeTagClass, const QOString*, const QOString*) {
    return nullptr;
}
QOString* QOTypePreferredTag(const QOString*, QOTypeTagClass) {
    return nullptr;
}
QOArray* QOTypeDirectChildIdentifiers(const QOString*) {
    return QOMutableArray::mutableArray();
}
bool QOApplicationIsRunningAtPath(const QOString*) {
    return false;
}

QOString* QOTypeIdentifierForFilenameExtension(const QOString* extension) {
    if (!extension || extension->length() == 0) return nullptr;
    std::string ext = extension->utf8();
    // A name that is only the extension cannot be mistaken for a path with folders.
    if (ext.find('/') != std::string::npos || ext.find('\0') != std::string::npos) return nullptr;
    static Memo* memo = new Memo;
    return memo->get(ext, [&] { return NewGuess("file." + ext, true); });
}

QOString* QOTypeIdentifierForFolder() {
    static QOString* const type = QOString::newWithUTF8String("inode/directory");
    return type;
}

QOString* QOTypeIdentifierForSymbolicLink() {
    static QOString* const type = QOString::newWithUTF8String("inode/symlink");
    return type;
}

QOString* QOTypeIdentifierForNameWithoutExtension(const QOString* name) {
    static QOString* const data = QOString::newWithUTF8String("application/octet-stream");
    if (!name || name->length() == 0) return data;
    std::string text = name->utf8();
    if (text.find('/') != std::string::npos || text.find('\0') != std::string::npos) return data;
    static Memo* memo = new Memo;
    QOString* answer = memo->get(text, [&] { return NewGuess(text, true); });
    return answer ? answer : data;
}

QOString* QOTypeDescription(const QOString* type) {
    if (!type || type->length() == 0) return nullptr;
    std::string text = type->utf8();
    static Memo* memo = new Memo;
    return memo->get(text, [&]() -> QOString* {
        gchar* description = g_content_type_get_description(text.c_str());
        QOString* answer = description && *description ? QOString::newWithUTF8String(description) : nullptr;
        g_free(description);
        return answer;
    });
}

bool QOTypeIsDeclared(const QOString* type) {
    if (!type || type->length() == 0) return false;
    // The shared database's types, read once: it changes only when packages are installed.
    static const std::unordered_set<std::string> declared = [] {
        std::unordered_set<std::string> names;
        GList* types = g_content_types_get_registered();
        for (GList* t = types; t; t = t->next)
            names.insert(static_cast<const char*>(t->data));
        g_list_free_full(types, g_free);
        return names;
    }();
    std::string text = type->utf8();
    return !g_content_type_is_unknown(text.c_str()) && declared.count(text) != 0;
}

bool QOTypeHasDefaultApplication(const QOString* type) {
    if (!type || type->length() == 0) return false;
    std::string text = type->utf8();
    GAppInfo* app = g_app_info_get_default_for_type(text.c_str(), FALSE);
    if (!app) return false;
    g_object_unref(app);
    return true;
}

QOArray* QOApplicationURLsForBundleIdentifier(const QOString* identifier) {
    QOMutableArray* urls = QOMutableArray::mutableArray();
    if (!identifier || identifier->length() == 0) return urls;
    std::string id = identifier->utf8();
    // A desktop entry is named by its file name alone: an identifier that could name a path, or
    // that carries a NUL, finds nothing.
    if (id.find('/') != std::string::npos || id.find('\0') != std::string::npos || id[0] == '.') return urls;
    GDesktopAppInfo* app = g_desktop_app_info_new((id + ".desktop").c_str());
    if (!app) return urls;
    if (const char* file = g_desktop_app_info_get_filename(app)) {
        QOString* path = QOString::stringWithUTF8String(file);
        if (QOURL* url = path ? QOURL::fileURLWithPath_isDirectory(path, false) : nullptr)
            urls->addObject(url);
    }
    g_object_unref(app);
    return urls;
}
