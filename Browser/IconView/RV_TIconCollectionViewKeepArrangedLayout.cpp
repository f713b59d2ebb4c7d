#include "Browser/IconView/RV_TIconCollectionViewKeepArrangedLayout.h"

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"

QOImage* RectangleImage(QOSize size) {
    return QOImage::imageWithSize_flipped_drawingHandler(size, false, [](QORect rect) {
        QOGraphicsContext* context = QOGraphicsContext::currentContext();
        if (!context) return false;
        GXContextFillRect(context->GXContext(), rect);
        return true;
    });
}
