/*
 * Replaces the thumbnail generator's hooks while a FakeThumbnailGenerator exists, so a test
 * decides when requests are answered. Sent requests pile up under a lock with their completions,
 * and AnswerAll hands them all one image from a second thread. Cancelling only raises a counter
 * and removes nothing from the pile. Two helpers make the one-colour images, in memory or as PNG
 * files.
 */
#include "ThumbnailTestSupport.h"

#include "Platform/Graphics/GXImage.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace thumbtest {

FakeThumbnailGenerator::FakeThumbnailGenerator() {
    auto hooks = std::make_shared<OVThumbnailGenerator::TestHooks>();
    // The hooks hold a plain pointer to this object, which is why the destructor takes them out
    // again.
    hooks->generate = [this](OVThumbnailGenerationRequest* request, OVThumbnailGenerator::Completion done) {
        std::lock_guard lock(fMutex);
        fPending.push_back({TQORef<OVThumbnailGenerationRequest>(request), std::move(done)});
    };
    // The block runs without the lock, since the generate and cancel calls inside it take the lock
    // themselves.
    hooks->performInBatch = [](const std::function<void()>& block) { block(); };
    hooks->cancel = [this](OVThumbnailGenerationRequest*) {
        std::lock_guard lock(fMutex);
        ++fCancels;
    };
    OVThumbnailGenerator::SetTestHooks(hooks);
}

FakeThumbnailGenerator::~FakeThumbnailGenerator() {
    OVThumbnailGenerator::SetTestHooks(nullptr);
}

size_t FakeThumbnailGenerator::Pending() {
    std::lock_guard lock(fMutex);
    return fPending.size();
}

int FakeThumbnailGenerator::Cancels() {
    std::lock_guard lock(fMutex);
    return fCancels;
}

void FakeThumbnailGenerator::AnswerAll(GXImageRef image) {
    std::vector<Request> answered;
    {
        std::lock_guard lock(fMutex);
        // The pile is taken out under the lock and answered without it, so a completion that sends
        // a new request does not deadlock; that request waits for the next call.
        answered.swap(fPending);
    }
    std::thread service([&] {
        QOAutoreleasePool pool;
        const QORect all{{0, 0}, {double(GXImageGetWidth(image)), double(GXImageGetHeight(image))}};
        for (Request& request : answered) {
            TQORef<OVThumbnailRepresentation> rep = AdoptQORef(
                (new OVThumbnailRepresentation)
                    ->initWithImage_type_contentRect_flavor(image, kOVThumbnailRepresentationKindThumbnail,
                                                            all, kOVThumbnailFlavorPlain, nullptr));
            request.done(rep.get(), nullptr);
        }
    });
    // Joining first keeps the captured references to the local vector and the image valid while
    // the thread uses them.
    service.join();
}

TAutoRef<GXImageRef> SolidBitmap(size_t width, size_t height, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> pixels(width * height * 4);
    for (size_t i = 0; i < width * height; ++i) {
        pixels[i * 4] = r;
        pixels[i * 4 + 1] = g;
        pixels[i * 4 + 2] = b;
        pixels[i * 4 + 3] = 255;
    }
    return TAutoRef<GXImageRef>(
        GXImageCreateWithPixels(width, height, width * 4, kGXImageAlphaPremultipliedLast, pixels.data()));
}

void WriteSolidPNG(const std::filesystem::path& path, size_t width, size_t height, uint8_t r, uint8_t g,
                   uint8_t b) {
    TAutoRef<GXImageRef> image = SolidBitmap(width, height, r, g, b);
    ASSERT_TRUE(image);
    ASSERT_EQ(GXImageWritePNGToPath(image.get(), path.c_str()), 0);
}

} // namespace thumbtest
