// The icon collection's keep-arranged layout (its layout arrives with the icon views) and the
// small image function kept beside it.
#pragma once

#include "Platform/Object/QOGeometry.h"

class QOImage;

// An image of the size (unflipped), drawn on demand: it fills whatever rectangle it is drawn into
// with the current fill colour. The inline progress view masks its pie with it as a template.
QOImage* RectangleImage(QOSize size);
