/*
 * Defines the protocol with its three selectors, listed by name.
 */
#include "Nodes/ISpawnOriginDelegateProtocol.h"

QO_DEFINE_PROTOCOL(ISpawnOriginDelegateProtocol,
                   {"globalZoomRectForNode:", "zoomImageForNode:contentRect:", "window"})
