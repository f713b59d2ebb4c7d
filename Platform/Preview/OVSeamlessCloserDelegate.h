// The preview panel's seamless closing: when the panel closes over an item, it asks the item's
// closer delegate where on the screen the item stands and for the picture to shrink into it. The
// seamless opener class, of the preview service's user-interface library, keeps the delegates; an
// owner that goes away asks it to drop one.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"

class QOImage;

class OVSeamlessCloserDelegate : public virtual QOProtocol {
    QO_PROTOCOL(OVSeamlessCloserDelegate)
public:
    // The screen rectangle the preview item's picture closes into; the zero rectangle when the
    // item has no place on the screen.
    virtual QORect seamlessCloserSourceFrameOnScreenForPreviewItem(QOObject* item) = 0;
    // The picture the panel closes with, for the content rectangle (null: no rectangle, no picture).
    virtual QOImage* seamlessCloserTransitionImageForPreviewItem_contentRect(QOObject* item,
                                                                             QORect* contentRect) = 0;
};

// The class object of the seamless opener ("OVSeamlessOpener").
class OVSeamlessOpenerClass : public QOClass {
public:
    using QOClass::QOClass;
    // Forgets the delegate wherever the opener keeps it.
    virtual void invalidateCloserDelegate(OVSeamlessCloserDelegate* delegate) = 0;
};

// Whether the preview service's user-interface library (the panel and the seamless opener) can
// be opened. It is not part of this platform: always false.
bool OVPreviewUserInterfaceLibraryIsAvailable();
