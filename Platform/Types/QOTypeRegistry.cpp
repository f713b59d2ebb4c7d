#include "Platform/Types/QOTypeRegistry.h"

#include "Platform/Object/QOString.h"

#include <gio/gio.h>

#include <string>
#include <unordered_set>

QOString* QOTypeIdentifierForFilenameExtension(const QOString* extension) {
    if (!extension || extension->length() == 0) return nullptr;
    std::string ext = extension->utf8();
    // A name that is only the extension cannot be mistaken for a path with folders.
    if (ext.find('/') != std::string::npos || ext.find('\0') != std::string::npos) return nullptr;
    std::string name = "file." + ext;
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
    QOString* answer = nullptr;
    // An unknown extension gives the registry's "unknown" type, reported as uncertain.
    if (type && !(uncertain && g_content_type_is_unknown(type)))
        answer = QOString::stringWithUTF8String(type);
    g_free(type);
    return answer;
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
