// Access to the preview service. Its classes are found on first use, so that the library works,
// without previews, where the service is missing; `OptivAvailable` tells once per process whether
// it can be used.
#pragma once

class QOClass;

// The service's thumbnail generator and thumbnail generation request classes, or null when the
// service is missing. A lookup that found the service is not repeated; one that did not is tried
// again on the next use.
QOClass* initOVThumbnailGenerator();
QOClass* initOVThumbnailGenerationRequest();

// Whether the thumbnail generator could be found on the first call; the answer never changes
// afterwards. Any thread.
bool OptivAvailable();
