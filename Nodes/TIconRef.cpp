/*
 * Wraps icon references in counted handles that can be drawn, varied and turned into images. The
 * constructors store what the icon services give them, so a failed creation simply leaves the
 * handle empty. Draw, GetVariant and CreateQOImage test for that empty state before they call the
 * services.
 */
#include "Nodes/TIconRef.h"

#include "Platform/Graphics/QOImage.h"
#include "Shared/Tavin/TDrawingUtils.h"
#include "Shared/UDefaults.h"

#include <atomic>

namespace {

constexpr UDefaults::RegistryID kIconServicesImagesID = UDefaults::RegistryID(109);

// Minus one means not forced, while 0 and 1 override the registry's value.
std::atomic<int> sForcedIconServicesImages{-1};

// Restores the context's graphics state when the scope ends, however it ends.
class StGStateSaver {
public:
    explicit StGStateSaver(GXContextRef context) : fContext(context) { GXContextSaveGState(fContext); }
    ~StGStateSaver() { GXContextRestoreGState(fContext); }
    StGStateSaver(const StGStateSaver&) = delete;
    StGStateSaver& operator=(const StGStateSaver&) = delete;

private:
    GXContextRef fContext;
};

} // namespace

bool IconServicesImagesEnabled() {
    const int forced = sForcedIconServicesImages.load(std::memory_order_relaxed);
    if (forced >= 0) return forced != 0;
    return UDefaults::BoolValue(kIconServicesImagesID);
}

void ForceIconServicesImagesForTesting(int enabled) {
    sForcedIconServicesImages.store(enabled < 0 ? -1 : (enabled ? 1 : 0), std::memory_order_relaxed);
}

TIconRef::TIconRef(int16_t volume, OSType creator, OSType type) {
    fIcon = TAutoRef<IconRef>(IconRefCopyForCodes(volume, creator, type));
}

TIconRef::TIconRef(GXImageRef image, GXImageRef selectedImage) {
    fIcon = TAutoRef<IconRef>(CreateIconRefFromGXImage(image, selectedImage));
}

TIconRef::TIconRef(const uint8_t* data, size_t length) {
    // The binding is released when this scope ends and its icon reference is borrowed, so fIcon
    // acquires it through TRef. The other constructors adopt a reference they were given to own.
    TAutoRef<PVIconBinding*> binding((new PVIconBinding)->initWithData(data, length));
    if (binding) fIcon = TRef<IconRef>(binding->iconRef());
}

int32_t TIconRef::Draw(GXContextRef context, const QORect& rect, int16_t alignment, int16_t transform,
                       uint32_t flags) const {
    if (!fIcon || !context) return kIconRefErrorNoIcon;
    StGStateSaver saver(context);
    // The flip changes the context's transform, so it has to come after the saver has stored the
    // state.
    FlipContext(context, rect);
    return IconRefPlotInContext(context, rect, alignment, transform, flags, fIcon.get());
}

TIconRef TIconRef::GetVariant(OSType variant, int16_t& outTransform) const {
    // Set before the empty check, so the caller has a defined transform even from an empty handle.
    outTransform = kIconRefTransformNone;
    TIconRef result;
    if (!fIcon) return result;
    result.fIcon = TAutoRef<IconRef>(IconRefCopyVariant(fIcon.get(), variant, &outTransform));
    return result;
}

QOImage* TIconRef::CreateQOImage() const {
    if (!fIcon) return nullptr;
    if (!IconServicesImagesEnabled()) return QOImageWithIconRef(fIcon.get());
    TAutoRef<PVIconBinding*> binding((new PVIconBinding)->initWithIconRef(fIcon.get()));
    PVIcon* icon = binding ? binding->icon() : nullptr;
    if (!icon) return nullptr;
    return QOImage::imageWithPVIcon_size_template(icon, {32, 32}, IconRefIsTemplate(fIcon.get()));
}
