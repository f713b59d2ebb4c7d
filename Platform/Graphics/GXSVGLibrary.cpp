/*
 * Binds the SVG library at run time: it opens the shared object by name, looks up five functions
 * and keeps their addresses in one table. The table is handed out complete or not at all, so a
 * caller checks one pointer for null and can then call through any member.
 */
#include "Platform/Graphics/GXSVGLibrary.h"

#include "Platform/Object/QOLog.h"
#include "Platform/Object/QOModule.h"

#include <string>

namespace {

// The shared object of the library's 2 series, whose interface the functions above are.
constexpr char kSVGLibraryName[] = "librsvg-2.so.2";

template <class F> bool BindSVGFunction(void* module, const char* name, F* function, std::string* reason) {
    *function = reinterpret_cast<F>(QOModuleFunction(module, name, reason));
    return *function != nullptr;
}

const GXSVGLibrary* LoadSVGLibrary() {
    std::string reason;
    void* module = QOLoadModule(kSVGLibraryName, &reason);
    auto* library = new GXSVGLibrary;
    // The chain stops at the first failure, so a null module is never searched and no lookup runs
    // after a failed one.
    const bool bound =
        module && BindSVGFunction(module, "rsvg_handle_new_from_data", &library->newFromData, &reason) &&
        BindSVGFunction(module, "rsvg_handle_new_from_file", &library->newFromFile, &reason) &&
        BindSVGFunction(module, "rsvg_handle_render_document", &library->renderDocument, &reason) &&
        BindSVGFunction(module, "rsvg_handle_get_intrinsic_size_in_pixels", &library->intrinsicSizeInPixels,
                        &reason) &&
        BindSVGFunction(module, "rsvg_handle_get_intrinsic_dimensions", &library->intrinsicDimensions,
                        &reason);
    if (bound) return library;
    delete library;
    QOLogError(QOLogDefault(), std::string("SVG documents cannot be drawn: ") + reason);
    return nullptr;
}

} // namespace

const GXSVGLibrary* GXSVGLibraryLoaded() {
    // A null result is kept too, so a failed load is neither tried nor logged again.
    static const GXSVGLibrary* const library = LoadSVGLibrary(); // kept for the process, as the module is
    return library;
}
