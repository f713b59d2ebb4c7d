// The preview service's generator as a test drives it, and bitmaps of one colour for its answers.
#pragma once

#include "Platform/Graphics/GXBase.h"
#include "Platform/Preview/OVThumbnailGenerator.h"
#include "Shared/TRef.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <vector>

namespace thumbtest {

// While it lives, the shared generator hands it every request, which waits until the test
// answers it; cancellations are counted (a cancelled request stays waiting: its answer is the
// test's to give, and the queue drops it).
class FakeThumbnailGenerator {
public:
    FakeThumbnailGenerator();
    ~FakeThumbnailGenerator();
    FakeThumbnailGenerator(const FakeThumbnailGenerator&) = delete;
    FakeThumbnailGenerator& operator=(const FakeThumbnailGenerator&) = delete;

    size_t Pending();
    int Cancels();
    // Answers every waiting request with a full thumbnail of the image, from a thread of the
    // service's own; returns when every answer was delivered.
    void AnswerAll(GXImageRef image);

private:
    struct Request {
        TQORef<OVThumbnailGenerationRequest> request;
        OVThumbnailGenerator::Completion done;
    };
    std::mutex fMutex;
    std::vector<Request> fPending;
    int fCancels = 0;
};

// An opaque bitmap of one colour, and a PNG file of one (a test failure when it cannot be written).
TAutoRef<GXImageRef> SolidBitmap(size_t width, size_t height, uint8_t r, uint8_t g, uint8_t b);
void WriteSolidPNG(const std::filesystem::path& path, size_t width, size_t height, uint8_t r, uint8_t g,
                   uint8_t b);

} // namespace thumbtest
