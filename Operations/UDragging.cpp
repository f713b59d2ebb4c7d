#include "Operations/UDragging.h"

#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/Tessen.h"
#include "Platform/Types/QOTypeRegistry.h"

#include <cmath>
#include <string>
#include <unordered_map>

namespace {

// Flavour types by code, made on first use and kept (never destroyed: a drag may end while the
// process exits).
std::unordered_map<OSType, QOString*>& DraggingFlavorCache() {
    static auto* cache = new std::unordered_map<OSType, QOString*>;
    return *cache;
}

OSType gDragTrashImageType = 0;

// Draws the remembered Trash image into the launcher bar's Trash drawing context: there is none on
// this platform, so nothing is drawn.
void DragTrashDrawCallback(TessenDragRef drag, void* context) {
    (void)drag;
    (void)context;
}

bool DraggingCodeByteIsPrintable(unsigned byte) {
    return byte >= 0x20 && byte < 0x7F;
}

} // namespace

QOString* UDragging::FlavorFromOSType(OSType code) {
    auto& cache = DraggingFlavorCache();
    if (auto it = cache.find(code); it != cache.end()) return it->second;
    char text[4];
    for (int i = 0; i < 4; ++i) {
        const unsigned byte = (code >> (24 - 8 * i)) & 0xFF;
        if (!DraggingCodeByteIsPrintable(byte)) return nullptr;
        text[i] = static_cast<char>(byte);
    }
    QOString* tag = QOString::stringWithUTF8String(std::string(text, 4).c_str());
    QOString* type = QOTypePreferredIdentifierForTag(QOTypeTagClass::kOSType, tag, kQOTypeData);
    if (!type) return nullptr;
    QOString* kept = static_cast<QOString*>(type->copyString());
    cache.emplace(code, kept);
    return kept;
}

OSType UDragging::OSTypeFromFlavor(const QOString* type) {
    if (!type) return 0;
    QOString* tag = QOTypePreferredTag(type, QOTypeTagClass::kOSType);
    if (!tag) return 0;
    const std::string bytes = tag->utf8();
    if (bytes.size() != 4) return 0;
    OSType code = 0;
    for (const char c : bytes) code = (code << 8) | static_cast<unsigned char>(c);
    return code;
}

uint16_t UDragging::TessenModifiersToSolenModifiers(uint32_t modifiers) {
    uint16_t classic = 0;
    if (modifiers & (1u << 20)) classic |= 0x100;
    if (modifiers & (1u << 19)) classic |= 0x800;
    if (modifiers & (1u << 18)) classic |= 0x1000;
    if (modifiers & (1u << 17)) classic |= 0x200;
    if (modifiers & (1u << 16)) classic |= 0x400;
    if (modifiers & (1u << 31)) classic |= 0x80;
    return classic;
}

bool UDragging::CrossedDragThreshold(QOPoint mouseDown, QOPoint current) {
    return std::fabs(current.x - mouseDown.x) > 4 || std::fabs(current.y - mouseDown.y) > 4;
}

void UDragging::SetDragTrashImage(TessenDragRef drag, OSType iconType) {
    gDragTrashImageType = iconType;
    TessenSetTrashDrawProc(drag, &DragTrashDrawCallback, nullptr);
}

void UDragging::SetDontHideWindowOnDrop(TessenDragRef drag) {
    TessenChangeBehaviors(drag, kTessenBehaviorDontHideWindowOnDrop, kTessenBehaviorNone);
}

OSType UDragging::DragTrashImageType() {
    return gDragTrashImageType;
}
