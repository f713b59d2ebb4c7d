#include "Shared/Casts.h"

#include <string_view>

namespace {

bool HasName(const QOClass* cls, std::string_view name) {
    return name == cls->name();
}

// The toolkit may implement a panel with a private class that does not descend from the public
// one; such a window must still count as a save or open panel.
bool IsKindOfPrivateClass(const QOObject* object, const QOClass* privateClass) {
    return privateClass && object->isKindOfClass(privateClass);
}

} // namespace

bool IsKindOfClass(const QOObject* object, const QOClass* cls) {
    if (!object || !cls) return false;
    if (object->isKindOfClass(cls)) return true;
    if (HasName(cls, "QOSavePanel")) {
        // Looked up once (a thread-safe one-time initialisation); a missing class stays null.
        static QOClass* const sLocalSavePanelClass = QOClass::Lookup("QOLocalSavePanel");
        return IsKindOfPrivateClass(object, sLocalSavePanelClass);
    }
    if (HasName(cls, "QOOpenPanel")) {
        static QOClass* const sLocalOpenPanelClass = QOClass::Lookup("QOLocalOpenPanel");
        return IsKindOfPrivateClass(object, sLocalOpenPanelClass);
    }
    return false;
}
