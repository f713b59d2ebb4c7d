// The preview service's thumbnails: requests, representations and the shared generator.
//
// A request names a file (by URL, or a storage-provider item), a size in points and a scale,
// the representation types wanted (2 a low-quality thumbnail, 4 a thumbnail), an icon mode, a
// content type and an interpolation quality. The generator answers each request once, later, on
// its own threads (at most the processor count run at once), never inside the call that made
// it: with a representation, or with nothing and an error. Answers come from the desktop's
// thumbnail cache when an entry there is valid, whoever made it; otherwise a thumbnail is made
// (images in process, other types by a registered thumbnailer) and written to the cache.
#pragma once

#include "Platform/Graphics/GXBase.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOError.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOUUID.h"

#include <cstdint>
#include <functional>
#include <memory>

// Representation types (bits) of a request, and the type of an answer.
enum : uint32_t {
    kOVThumbnailRepresentationTypeIcon = 1,
    kOVThumbnailRepresentationTypeLowQualityThumbnail = 2,
    kOVThumbnailRepresentationTypeThumbnail = 4,
};
enum : int32_t {
    kOVThumbnailRepresentationKindIcon = 0,
    kOVThumbnailRepresentationKindLowQualityThumbnail = 1,
    kOVThumbnailRepresentationKindThumbnail = 2,
};
// Flavors of an answer: a plain picture, or one framed as a document icon.
enum : int32_t { kOVThumbnailFlavorPlain = 0, kOVThumbnailFlavorDocument = 1 };

// The error domain of failed requests and its codes.
extern const char* const kOVThumbnailErrorDomain;
enum : long {
    kOVThumbnailErrorUnsupported = 1, // nothing can make a thumbnail of the file
    kOVThumbnailErrorFailed = 2,      // making one failed (recorded in the cache)
    kOVThumbnailErrorCancelled = 3,
    kOVThumbnailErrorNoFile = 4, // no file URL, or no regular file there
};

class OVThumbnailGenerationRequest : public QOObject {
    QO_CLASS(OVThumbnailGenerationRequest, QOObject)
public:
    OVThumbnailGenerationRequest* initWithFileAtURL_size_scale_representationTypes(const QOURL* url,
                                                                                   QOSize size, double scale,
                                                                                   uint32_t types);
    // A storage-provider item: answered from its file URL when it has one (none here: such
    // requests fail with kOVThumbnailErrorNoFile).
    OVThumbnailGenerationRequest* initWithItem_size_scale_representationTypes(QOObject* item, QOSize size,
                                                                              double scale, uint32_t types);
    QOURL* fileURL() const { return fURL.get(); }
    QOObject* item() const { return fItem.get(); }
    QOSize size() const { return fSize; }
    double scale() const { return fScale; }
    uint32_t representationTypes() const { return fTypes; }
    bool iconMode() const { return fIconMode; }
    void setIconMode(bool iconMode) { fIconMode = iconMode; }
    QOString* contentType() const { return fContentType.get(); }
    void setContentType(const QOString* type);
    uint32_t interpolationQuality() const { return fInterpolationQuality; }
    void setInterpolationQuality(uint32_t quality) { fInterpolationQuality = quality; }
    QOUUID* UUID() const { return fUUID.get(); }

protected:
    ~OVThumbnailGenerationRequest() override;

private:
    QOStrong<QOURL> fURL;
    QOStrong<QOObject> fItem;
    QOSize fSize{};
    double fScale = 1;
    uint32_t fTypes = kOVThumbnailRepresentationTypeThumbnail;
    bool fIconMode = false;
    QOStrong<QOString> fContentType;
    uint32_t fInterpolationQuality = 3;
    QOStrong<QOUUID> fUUID;
};

// What a thumbnail says of itself beside its picture.
class OVThumbnailGeneratedProperties : public QOObject {
    QO_CLASS(OVThumbnailGeneratedProperties, QOObject)
public:
    OVThumbnailGeneratedProperties* initWithProperties(QODictionary* properties);
    QODictionary* properties() const { return fProperties.get(); }

protected:
    ~OVThumbnailGeneratedProperties() override;

private:
    QOStrong<QODictionary> fProperties;
};

class OVThumbnailRepresentation : public QOObject {
    QO_CLASS(OVThumbnailRepresentation, QOObject)
public:
    // Takes its own reference to the image.
    OVThumbnailRepresentation* initWithImage_type_contentRect_flavor(GXImageRef image, int32_t type,
                                                                     QORect contentRect, int32_t flavor,
                                                                     QODictionary* properties);
    GXImageRef GXImage() const { return fImage; }
    int32_t type() const { return fType; }
    // The picture's rectangle within the image, in pixels from the top-left corner (all of it
    // but for a framed document icon).
    QORect contentRect() const { return fContentRect; }
    int32_t iconFlavor() const { return fFlavor; }
    OVThumbnailGeneratedProperties* generatedProperties() const { return fProperties.get(); }

protected:
    ~OVThumbnailRepresentation() override;

private:
    GXImageRef fImage = nullptr;
    int32_t fType = kOVThumbnailRepresentationKindThumbnail;
    QORect fContentRect{};
    int32_t fFlavor = kOVThumbnailFlavorPlain;
    QOStrong<OVThumbnailGeneratedProperties> fProperties;
};

class OVThumbnailGenerator : public QOObject {
    QO_CLASS(OVThumbnailGenerator, QOObject)
public:
    // Called once per request, on one of the generator's threads; the representation is null
    // exactly when the error is not.
    using Completion = std::function<void(OVThumbnailRepresentation*, QOError*)>;

    // The one generator (never freed).
    static OVThumbnailGenerator* sharedGenerator();
    void generateBestRepresentationForRequest_completionHandler(OVThumbnailGenerationRequest* request,
                                                                Completion completion);
    // Runs the block at once; the requests it makes are queued together.
    void performInBatch(const std::function<void()>& block);
    // A waiting request is dropped and a running one stopped (its thumbnailer killed); either
    // completes with kOVThumbnailErrorCancelled. An answered request is left alone.
    void cancelRequest(OVThumbnailGenerationRequest* request);

    // How many requests run at once (the processor count).
    static unsigned MaxConcurrentRequests();

    // Tests: a stand-in for the three calls above. While one is set, the shared generator hands
    // every request, batch and cancellation to it instead of making thumbnails; null restores it.
    struct TestHooks {
        std::function<void(OVThumbnailGenerationRequest*, Completion)> generate;
        std::function<void(const std::function<void()>&)> performInBatch;
        std::function<void(OVThumbnailGenerationRequest*)> cancel;
    };
    static void SetTestHooks(std::shared_ptr<TestHooks> hooks);
};

// Whether a thumbnail can be made of a type (an identifier) at a size in points: types that
// the image decoders read and MIME types with a thumbnailer, up to 512 points a side.
bool OVThumbnailSupportsContentUTIAtSize(const QOString* contentType, QOSize size);

// The low-quality sufficiency query: whether an image of `availableSize` points may stand in
// for a low-quality rendering at `wantedSize` points (at least half the size wanted).
bool OVThumbnailLowQualityImageSizeIsSufficient(double availableSize, double wantedSize);

// Whether the service is there. A test hook makes it missing for the rest of the process (or
// until cleared), as on a machine without it.
bool OVPreviewServiceIsAvailable();
void OVPreviewServiceSetMissingForTesting(bool missing);
