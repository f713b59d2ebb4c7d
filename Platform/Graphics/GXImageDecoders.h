// What the image decoders read, by MIME type (the formats gdk-pixbuf has loaders for, SVG among
// them when its loader is installed), asked once per process.
#pragma once

#include <string>

bool GXImageDecodersReadMIMEType(const std::string& mimeType);
