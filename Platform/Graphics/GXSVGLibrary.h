// The SVG library (librsvg), loaded the first time an SVG document is read rather than with this
// library: a process that draws no SVG (a terminal listing) never maps it or what it needs.
#pragma once

#include <librsvg/rsvg.h>

// The SVG library's functions that the drawing code calls, by the library's names.
struct GXSVGLibrary {
    decltype(&rsvg_handle_new_from_data) newFromData = nullptr;
    decltype(&rsvg_handle_new_from_file) newFromFile = nullptr;
    decltype(&rsvg_handle_render_document) renderDocument = nullptr;
    decltype(&rsvg_handle_get_intrinsic_size_in_pixels) intrinsicSizeInPixels = nullptr;
    decltype(&rsvg_handle_get_intrinsic_dimensions) intrinsicDimensions = nullptr;
};

// The loaded library, or null when it cannot be loaded or lacks one of the functions (said once
// in the log; no SVG document is then drawn). Loaded once, by its shared object's name, from the
// system's library folders. Any thread.
const GXSVGLibrary* GXSVGLibraryLoaded();
