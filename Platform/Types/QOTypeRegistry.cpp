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
