/*
 * Defines the closer delegate protocol with its selectors, and reports that the panel library is
 * unavailable.
 */
#include "Platform/Preview/OVSeamlessCloserDelegate.h"

QO_DEFINE_PROTOCOL(OVSeamlessCloserDelegate, {"seamlessCloserSourceFrameOnScreenForPreviewItem:",
                                              "seamlessCloserTransitionImageForPreviewItem:contentRect:"})

bool OVPreviewUserInterfaceLibraryIsAvailable() {
    return false;
}
