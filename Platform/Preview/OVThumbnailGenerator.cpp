/*
 * Turns thumbnail requests into pictures of the asked size on background threads. A request
 * becomes a job, which goes straight to the shared pool or, inside a batch, waits until the
 * batch's block returns. A pool thread runs the job: it finds the file, looks in the shared cache,
 * then decodes the file or runs an external thumbnailer, and stores the result or the failure for
 * later requests. The picture is then fitted or framed and handed to the completion on that
 * thread. Cancelling works through the pool's lock for waiting jobs and through the job's cancel
 * object for running ones. Installed test hooks take over all three entry points before a job is
 * made.
 */
#include "Platform/Preview/OVThumbnailGenerator.h"

#include "Platform/Graphics/GXColor.h"
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/GXImage.h"
#include "Platform/Graphics/GXImageDecoders.h"
#include "Platform/Preview/OVThumbnailCache.h"
#include "Platform/Preview/OVThumbnailers.h"
#include "Platform/Types/QOTypeRegistry.h"

#include <gio/gio.h>
#include <glib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

QO_DEFINE_CLASS(OVThumbnailGenerationRequest, QOObject)
QO_END_CLASS
QO_DEFINE_CLASS(OVThumbnailGeneratedProperties, QOObject)
QO_END_CLASS
QO_DEFINE_CLASS(OVThumbnailRepresentation, QOObject)
QO_END_CLASS
QO_DEFINE_CLASS(OVThumbnailGenerator, QOObject)
QO_END_CLASS

const char* const kOVThumbnailErrorDomain = "rovan.preview.thumbnail";

namespace {

// Starts false, so the service counts as available until OVPreviewServiceSetMissingForTesting says
// otherwise. Atomic because it is read and written without a lock.
std::atomic<bool> gServiceMissing{false};

// ---------------------------------------------------------------------------------------------
// Pictures.

// The image drawn into a bitmap of w × h pixels.
GXImageRef DrawScaled(GXImageRef image, size_t w, size_t h, GXInterpolationQuality quality) {
    // The image is stretched to fill w × h exactly, so the caller must pass a size that already
    // has the right aspect, as CopyFitted does.
    GXContextRef ctx = GXBitmapContextCreate(nullptr, w, h, 8, 0, nullptr, kGXBitmapInfoNative);
    if (!ctx) return nullptr;
    GXContextSetInterpolationQuality(ctx, quality);
    GXContextDrawImage(ctx, {{0, 0}, {double(w), double(h)}}, image);
    GXImageRef out = GXBitmapContextCreateImage(ctx);
    GXContextRelease(ctx);
    return out;
}

// The size of a w × h picture fitted into a square of `box` pixels, aspect kept, never enlarged.
void FitSize(size_t w, size_t h, double box, size_t* outW, size_t* outH) {
    // The longer side sets the scale: 400 × 200 in a box of 128 gives 0.32 and so 128 × 64, while
    // 64 × 32 keeps its size because the scale stops at 1. A very thin picture keeps at least one
    // pixel: 1000 × 2 in 128 would round to a height of 0 and becomes 128 × 1.
    const double s = std::min(1.0, box / double(std::max(w, h)));
    *outW = std::max<size_t>(1, size_t(std::lround(w * s)));
    *outH = std::max<size_t>(1, size_t(std::lround(h * s)));
}

// The caller owns one reference either way: a picture that already fits is retained and returned
// as it is, otherwise a new one is drawn. Null when drawing fails.
GXImageRef CopyFitted(GXImageRef image, double box, GXInterpolationQuality quality) {
    const size_t w = GXImageGetWidth(image), h = GXImageGetHeight(image);
    size_t fw = 0, fh = 0;
    FitSize(w, h, box, &fw, &fh);
    if (fw == w && fh == h) return GXImageRetain(image);
    return DrawScaled(image, fw, fh, quality);
}

// The picture framed as a document icon in a square of `box` pixels: a white page with an edge
// and a soft shadow, the picture inside. The picture's rectangle (top-left origin) goes to
// `content`.
GXImageRef CopyFramedAsDocument(GXImageRef image, size_t box, GXInterpolationQuality quality,
                                QORect* content) {
    // With at least 16 pixels the margins leave room for a picture: at 16 the margin is 2 and the
    // edge 1, so 10 pixels remain inside.
    box = std::max<size_t>(box, 16);
    // Both grow with the box but have a floor. For a box of 128 the margin is 8 and the edge 2,
    // leaving 128 - 2 * 10 = 108 pixels, so a 256 × 128 picture is drawn at 108 × 54.
    const double margin = std::max(2.0, std::round(box * 0.06)), edge = std::max(1.0, std::round(box / 64.0));
    size_t pw = 0, ph = 0;
    FitSize(GXImageGetWidth(image), GXImageGetHeight(image), box - 2 * (margin + edge), &pw, &ph);
    GXContextRef ctx = GXBitmapContextCreate(nullptr, box, box, 8, 0, nullptr, kGXBitmapInfoNative);
    if (!ctx) return nullptr;
    GXContextSetInterpolationQuality(ctx, quality);
    // Rounded down so that the picture starts on a whole pixel. `yTop` is measured from the top
    // for `content`, `y` from the bottom for drawing. They differ when the free space is odd: a
    // height of 53 in a box of 128 gives yTop 37 and y 38.
    const double x = std::floor((box - pw) / 2.0), yTop = std::floor((box - ph) / 2.0);
    const double y = box - yTop - ph; // the context's y runs up
    const QORect page{{x - edge, y - edge}, {pw + 2 * edge, ph + 2 * edge}};
    GXColorRef shadow = GXColorCreateSRGB(0, 0, 0, 0.35);
    GXContextSaveGState(ctx);
    // The saved state limits the shadow to the page; without the restore below, the picture and
    // the edge line would cast one too. The negative offset moves it down, since y runs up.
    GXContextSetShadowWithColor(ctx, {0, -edge}, margin * 0.6, shadow);
    GXContextSetRGBFillColor(ctx, 1, 1, 1, 1);
    GXContextFillRect(ctx, page);
    GXContextRestoreGState(ctx);
    GXColorRelease(shadow);
    GXContextDrawImage(ctx, {{x, y}, {double(pw), double(ph)}}, image);
    GXContextSetRGBStrokeColor(ctx, 0, 0, 0, 0.2);
    GXContextSetLineWidth(ctx, 1);
    // Moving the rectangle in by half a pixel puts the one-pixel line on whole pixels instead of
    // spreading it over two rows or columns.
    GXContextStrokeRect(
        ctx, {{page.origin.x + 0.5, page.origin.y + 0.5}, {page.size.width - 1, page.size.height - 1}});
    GXImageRef out = GXBitmapContextCreateImage(ctx);
    GXContextRelease(ctx);
    *content = {{x, yTop}, {double(pw), double(ph)}};
    return out;
}

// The numbers do not run in order of quality: 4 is medium, while 3, 0 and unknown values give
// high.
GXInterpolationQuality QualityFor(uint32_t quality) {
    switch (quality) {
    case 1:
        return kGXInterpolationNone;
    case 2:
        return kGXInterpolationLow;
    case 4:
        return kGXInterpolationMedium;
    default:
        return kGXInterpolationHigh;
    }
}

// ---------------------------------------------------------------------------------------------
// Types.

std::string MIMETypeForIdentifier(const QOString* type) {
    // Empty for no type or for a type without a MIME tag; Produce then falls back to guessing from
    // the file's name.
    if (!type) return {};
    QOString* mime = QOTypePreferredTag(type, QOTypeTagClass::kMIMEType);
    return mime && mime->UTF8String() ? mime->UTF8String() : "";
}

// No data is passed to the guess, so it goes by the name alone and the file is not opened. Both
// strings belong to this function, and g_free accepts null, so the failure paths need no extra
// checks.
std::string MIMETypeForFile(const std::string& path) {
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(path.c_str(), nullptr, 0, &uncertain);
    gchar* mime = type ? g_content_type_get_mime_type(type) : nullptr;
    std::string out = mime ? mime : "";
    g_free(mime);
    g_free(type);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Making a thumbnail at a level.

enum class MakeOutcome { kMade, kUnsupported, kFailed, kCancelled };

// Takes the first image of the file. A null result is what MakeAtLevel counts as a failure;
// otherwise the caller owns the image.
GXImageRef DecodeAtLevel(const std::string& path, uint32_t pixels) {
    GXImageSourceRef source = GXImageSourceCreateWithPath(path.c_str());
    GXImageRef image = GXImageSourceCreateThumbnailAtIndex(source, 0, pixels);
    GXImageSourceRelease(source);
    return image;
}

// A private folder for one thumbnailer run, removed with its files when the object goes out of
// scope. The path is empty when the folder could not be made, and users must check that first.
struct TempFolder {
    std::string path;
    TempFolder() {
        gchar* made = g_dir_make_tmp("rovan-thumbnailer-XXXXXX", nullptr); // mode 0700
        if (made) path = made;
        g_free(made);
    }
    ~TempFolder() {
        if (path.empty()) return;
        if (GDir* dir = g_dir_open(path.c_str(), 0, nullptr)) {
            while (const gchar* name = g_dir_read_name(dir))
                ::unlink((path + "/" + name).c_str());
            g_dir_close(dir);
        }
        ::rmdir(path.c_str());
    }
};

// Runs an external program that writes a PNG into a temporary folder, then reads the result back.
// `out` is set only for kMade, and the folder is removed on every return path.
MakeOutcome RunThumbnailer(const OVThumbnailerEntry& entry, const OVThumbnailSourceFacts& facts,
                           uint32_t pixels, OVThumbnailerCancel* cancel, GXImageRef* out) {
    TempFolder temp;
    if (temp.path.empty()) return MakeOutcome::kFailed;
    const std::string output = temp.path + "/thumbnail.png";
    auto argv = OVThumbnailerExpandExec(entry.exec, facts.uri, facts.path, output, pixels);
    if (!argv) return MakeOutcome::kUnsupported;
    const OVThumbnailerResult result = OVThumbnailerRun(*argv, cancel);
    // Checked before the general failure test, because a failed outcome makes Produce write a
    // failure record, and a cancelled run says nothing about the file.
    if (result.outcome == OVThumbnailerOutcome::kCancelled) return MakeOutcome::kCancelled;
    if (result.outcome != OVThumbnailerOutcome::kExited || result.exitStatus != 0)
        return MakeOutcome::kFailed;
    // The output counts only when it decodes as an image within the level's size.
    GXImageSourceRef source = GXImageSourceCreateWithPath(output.c_str());
    size_t w = 0, h = 0;
    GXImageRef image = nullptr;
    // The size is read before the pixels are decoded, so an oversized output is refused without
    // decoding it. At level 256 an output of 256 × 100 passes and one of 257 × 100 fails.
    if (GXImageSourceGetPixelSize(source, 0, &w, &h) && w > 0 && h > 0 && w <= pixels && h <= pixels)
        image = GXImageSourceCreateImageAtIndex(source, 0);
    GXImageSourceRelease(source);
    if (!image) return MakeOutcome::kFailed;
    *out = image;
    return MakeOutcome::kMade;
}

// The built-in decoders come first. When they claim the type but cannot decode the file, that is
// the final answer and no external thumbnailer is tried. `level` must be a valid index into the
// cache levels, as it is not checked here.
MakeOutcome MakeAtLevel(const OVThumbnailSourceFacts& facts, size_t level, OVThumbnailerCancel* cancel,
                        GXImageRef* out) {
    const uint32_t pixels = OVThumbnailCacheLevels()[level].pixels;
    if (GXImageDecodersReadMIMEType(facts.mimeType)) {
        *out = DecodeAtLevel(facts.path, pixels);
        return *out ? MakeOutcome::kMade : MakeOutcome::kFailed;
    }
    auto entry = OVThumbnailerRegistry::Shared().EntryForMIMEType(facts.mimeType);
    if (!entry) return MakeOutcome::kUnsupported;
    return RunThumbnailer(*entry, facts, pixels, cancel, out);
}

QOError* MakeError(long code) {
    return QOError::errorWithDomain_code_userInfo(QOSTR("rovan.preview.thumbnail"), code, nullptr);
}

// Either `image` is set or `error` tells why there is none. Represent only borrows the image; Run
// releases it.
struct Answer {
    GXImageRef image = nullptr; // owned
    int32_t kind = kOVThumbnailRepresentationKindThumbnail;
    long error = 0;
};

// The picture for a request, before it is fitted: from the cache, else made and stored.
Answer Produce(OVThumbnailGenerationRequest* request, OVThumbnailerCancel* cancel) {
    Answer answer;
    QOURL* url = request->fileURL();
    if (!url || !url->isFileURL() || !url->path()) {
        answer.error = kOVThumbnailErrorNoFile;
        return answer;
    }
    const std::string path = url->path()->UTF8String();
    auto facts = OVThumbnailSourceFactsForPath(path);
    if (!facts) {
        answer.error = kOVThumbnailErrorNoFile;
        return answer;
    }
    // Checked before the cache is read or written, so no entry or failure record is ever made for
    // the cache's own files.
    if (OVThumbnailPathIsInsideCache(path)) {
        answer.error = kOVThumbnailErrorUnsupported;
        return answer;
    }
    facts->mimeType = MIMETypeForIdentifier(request->contentType());
    if (facts->mimeType.empty()) facts->mimeType = MIMETypeForFile(path);

    const QOSize size = request->size();
    // The longer side in pixels picks the level, and a scale below 1 counts as 1. A request of 100
    // × 60 at scale 2 needs 200 pixels and so uses the 256 level.
    const double pixels = std::max(size.width, size.height) * std::max(1.0, request->scale());
    const size_t level = OVThumbnailCacheLevelIndexForPixels(pixels);
    const uint32_t types = request->representationTypes();
    // Only a request for low quality without the full thumbnail may settle for a smaller entry.
    // With both bits set, or neither, the picture is made at its own level.
    const bool lowQuality = (types & kOVThumbnailRepresentationTypeLowQualityThumbnail) &&
                            !(types & kOVThumbnailRepresentationTypeThumbnail);

    if (GXImageRef cached = OVThumbnailCacheCopyValidEntry(*facts, level)) {
        answer.image = cached;
        return answer;
    }
    // From level 2 the loop tries 1 and then 0; from level 0 it does not run at all, and the
    // decrement inside the test keeps the unsigned index from being used below zero. When no
    // smaller entry exists, the full picture is made below.
    if (lowQuality) {
        // The nearest smaller entry, whoever made it, scaled.
        for (size_t l = level; l-- > 0;) {
            if (GXImageRef cached = OVThumbnailCacheCopyValidEntry(*facts, l)) {
                answer.image = cached;
                answer.kind = kOVThumbnailRepresentationKindLowQualityThumbnail;
                return answer;
            }
        }
    }
    // Comes after the cache lookups so that a valid entry, perhaps from another program, wins over
    // a recorded failure.
    if (OVThumbnailCacheHasFailure(*facts)) {
        answer.error = kOVThumbnailErrorFailed;
        return answer;
    }
    GXImageRef made = nullptr;
    switch (MakeAtLevel(*facts, level, cancel, &made)) {
    case MakeOutcome::kMade:
        OVThumbnailCacheWriteEntry(made, *facts, level); // a cache that cannot be written still answers
        answer.image = made;
        return answer;
    // Not recorded as a failure: support depends on the installed thumbnailers, not on the file,
    // so the next request asks again.
    case MakeOutcome::kUnsupported:
        answer.error = kOVThumbnailErrorUnsupported;
        return answer;
    case MakeOutcome::kCancelled:
        answer.error = kOVThumbnailErrorCancelled;
        return answer;
    case MakeOutcome::kFailed:
        // Later requests for the unchanged file stop at the failure check above instead of
        // repeating the work.
        OVThumbnailCacheWriteFailure(*facts);
        answer.error = kOVThumbnailErrorFailed;
        return answer;
    }
    return answer;
}

// Fits or frames the produced picture for the request. The caller owns the result; null means the
// drawing failed. `content` is in pixels of the new image, not in points.
OVThumbnailRepresentation* Represent(OVThumbnailGenerationRequest* request, Answer& answer) {
    const QOSize size = request->size();
    const double scale = std::max(1.0, request->scale());
    // Rounded up, so 33 points at scale 1.5 gives 49.5 and then 50 pixels.
    const double box = std::ceil(std::max(size.width, size.height) * scale);
    const GXInterpolationQuality quality = QualityFor(request->interpolationQuality());
    GXImageRef image = nullptr;
    QORect content{};
    int32_t flavor = kOVThumbnailFlavorPlain;
    if (request->iconMode()) {
        image =
            CopyFramedAsDocument(answer.image, static_cast<size_t>(std::max(1.0, box)), quality, &content);
        flavor = kOVThumbnailFlavorDocument;
    } else {
        // A picture smaller than the box stays small here, so a plain representation can be
        // smaller than asked. Icon mode returns the full square instead.
        image = CopyFitted(answer.image, std::max(1.0, box), quality);
        if (image) content = {{0, 0}, {double(GXImageGetWidth(image)), double(GXImageGetHeight(image))}};
    }
    if (!image) return nullptr;
    auto* rep = (new OVThumbnailRepresentation)
                    ->initWithImage_type_contentRect_flavor(image, answer.kind, content, flavor, nullptr);
    // The representation has retained the image, so the reference made here is given up.
    GXImageRelease(image);
    return rep;
}

// ---------------------------------------------------------------------------------------------
// The generator's queue: its own threads, at most the processor count.

struct Job {
    // Held strongly, so the request outlives the caller's own reference until the job is done.
    // Cancelling finds jobs by this pointer, not by the request's UUID.
    QOStrong<OVThumbnailGenerationRequest> request;
    OVThumbnailGenerator::Completion completion;
    OVThumbnailerCancel cancel;
    bool cancelled = false; // guarded by the pool's lock
};

// A queue with worker threads that start on demand and never end. One lock guards the lists and
// both counters; each job is in `fWaiting` or `fRunning`, never in both.
class Pool {
public:
    void Add(std::vector<std::shared_ptr<Job>> jobs) {
        std::lock_guard<std::mutex> lock(fLock);
        for (auto& job : jobs)
            fWaiting.push_back(std::move(job));
        // Starts threads until the idle ones cover the waiting jobs or the limit is reached. With
        // 2 threads, both busy, and 3 new jobs, idle is 0, so three threads start if the limit
        // allows. A thread is counted before it runs, under the lock, so the loop sees it at once.
        while (fThreads < OVThumbnailGenerator::MaxConcurrentRequests() &&
               fThreads - fBusy < fWaiting.size()) {
            ++fThreads;
            std::thread([this] { Serve(); }).detach();
        }
        fWake.notify_all();
    }

    // A waiting job is flagged and moved to the front, so its completion still runs, soon and with
    // the cancelled error. A running job is only signalled and ends when its work notices. A
    // request that is in neither list is ignored.
    void Cancel(OVThumbnailGenerationRequest* request) {
        std::lock_guard<std::mutex> lock(fLock);
        for (auto it = fWaiting.begin(); it != fWaiting.end(); ++it) {
            if ((*it)->request.get() != request) continue;
            // Answered next, without being made.
            auto job = *it;
            // `job` is a copy of the shared pointer, which keeps the job alive through the erase.
            // The erase also ends the use of `it`, hence the return.
            job->cancelled = true;
            fWaiting.erase(it);
            fWaiting.push_front(job);
            fWake.notify_one();
            return;
        }
        for (auto& job : fRunning)
            if (job->request.get() == request) job->cancel.Cancel();
    }

private:
    void Serve() {
        std::unique_lock<std::mutex> lock(fLock);
        for (;;) {
            fWake.wait(lock, [this] { return !fWaiting.empty(); });
            auto job = fWaiting.front();
            fWaiting.pop_front();
            // Read while the lock is held, since Cancel writes it under the same lock. From here
            // on the job is in `fRunning`, and a cancel reaches it through its cancel object.
            const bool cancelled = job->cancelled;
            ++fBusy;
            fRunning.push_back(job);
            // The lock is not held while the job runs, so other threads go on working and a
            // completion may itself add or cancel requests without a deadlock.
            lock.unlock();
            {
                QOAutoreleasePool pool;
                Run(*job, cancelled);
            }
            lock.lock();
            // Searched for again because other threads may have added or removed entries
            // meanwhile, so its place can have changed.
            fRunning.erase(std::find(fRunning.begin(), fRunning.end(), job));
            --fBusy;
        }
    }

    // Calls the completion once, if there is one, with either a representation or an error.
    static void Run(Job& job, bool cancelled) {
        OVThumbnailRepresentation* rep = nullptr;
        long error = kOVThumbnailErrorCancelled;
        if (!cancelled && !job.cancel.IsCancelled()) {
            Answer answer = Produce(job.request.get(), &job.cancel);
            error = answer.error;
            if (answer.image) {
                rep = Represent(job.request.get(), answer);
                GXImageRelease(answer.image);
                if (!rep) error = kOVThumbnailErrorFailed;
            }
            // A cancel that arrives too late does not throw work away: a finished picture is still
            // delivered. Without one, the cancel replaces whatever error the interrupted work
            // gave.
            if (job.cancel.IsCancelled() && !rep) error = kOVThumbnailErrorCancelled;
        }
        if (job.completion) job.completion(rep, rep ? nullptr : MakeError(error));
        // The completion has only borrowed the representation and must retain it to keep it after
        // the call.
        if (rep) rep->release();
        job.completion = nullptr; // what it holds goes here, on this thread
    }

    std::mutex fLock;
    std::condition_variable fWake;
    std::deque<std::shared_ptr<Job>> fWaiting;
    std::vector<std::shared_ptr<Job>> fRunning;
    size_t fThreads = 0, fBusy = 0;
};

Pool& SharedPool() {
    static auto* pool = new Pool; // never freed: its threads live as long as the process
    return *pool;
}

// Points at the list on performInBatch's stack while its block runs, null otherwise. Being per
// thread, it collects only requests made on the batch's own thread; those from other threads go
// straight to the pool.
thread_local std::vector<std::shared_ptr<Job>>* tBatch = nullptr;

} // namespace

// ---------------------------------------------------------------------------------------------

OVThumbnailGenerationRequest*
OVThumbnailGenerationRequest::initWithFileAtURL_size_scale_representationTypes(const QOURL* url, QOSize size,
                                                                               double scale, uint32_t types) {
    fURL.reset(const_cast<QOURL*>(url));
    fSize = size;
    fScale = scale;
    fTypes = types;
    fUUID = QOStrong<QOUUID>::Adopt((new QOUUID)->init());
    return this;
}

OVThumbnailGenerationRequest*
OVThumbnailGenerationRequest::initWithItem_size_scale_representationTypes(QOObject* item, QOSize size,
                                                                          double scale, uint32_t types) {
    fItem.reset(item);
    fSize = size;
    fScale = scale;
    fTypes = types;
    fUUID = QOStrong<QOUUID>::Adopt((new QOUUID)->init());
    return this;
}

OVThumbnailGenerationRequest::~OVThumbnailGenerationRequest() = default;

void OVThumbnailGenerationRequest::setContentType(const QOString* type) {
    fContentType.reset(const_cast<QOString*>(type));
}

// Null becomes an empty dictionary, so readers need not tell the two apart.
OVThumbnailGeneratedProperties* OVThumbnailGeneratedProperties::initWithProperties(QODictionary* properties) {
    fProperties.reset(properties ? properties : QODictionary::dictionary());
    return this;
}

OVThumbnailGeneratedProperties::~OVThumbnailGeneratedProperties() = default;

OVThumbnailRepresentation* OVThumbnailRepresentation::initWithImage_type_contentRect_flavor(
    GXImageRef image, int32_t type, QORect contentRect, int32_t flavor, QODictionary* properties) {
    // Retained here and released in the destructor; the caller keeps its own reference.
    fImage = image ? GXImageRetain(image) : nullptr;
    fType = type;
    fContentRect = contentRect;
    fFlavor = flavor;
    fProperties = QOStrong<OVThumbnailGeneratedProperties>::Adopt(
        (new OVThumbnailGeneratedProperties)->initWithProperties(properties));
    return this;
}

OVThumbnailRepresentation::~OVThumbnailRepresentation() {
    if (fImage) GXImageRelease(fImage);
}

OVThumbnailGenerator* OVThumbnailGenerator::sharedGenerator() {
    static OVThumbnailGenerator* shared = new OVThumbnailGenerator; // never freed
    return shared;
}

unsigned OVThumbnailGenerator::MaxConcurrentRequests() {
    // The hardware count may be 0 when it is unknown. Without the minimum of 1 the pool would
    // start no thread and no request would be answered.
    static const unsigned count = std::max(1u, std::thread::hardware_concurrency());
    return count;
}

namespace {

std::mutex gTestHooksMutex;
std::shared_ptr<OVThumbnailGenerator::TestHooks> gTestHooks;

// Returns a shared copy, so the hooks stay alive through a call even when they are replaced
// meanwhile, and no lock is held while they run.
std::shared_ptr<OVThumbnailGenerator::TestHooks> CurrentTestHooks() {
    std::lock_guard<std::mutex> lock(gTestHooksMutex);
    return gTestHooks;
}

} // namespace

void OVThumbnailGenerator::SetTestHooks(std::shared_ptr<TestHooks> hooks) {
    std::lock_guard<std::mutex> lock(gTestHooksMutex);
    gTestHooks = std::move(hooks);
}

// Returns without waiting. The completion runs on a pool thread and may do so before this call
// returns.
void OVThumbnailGenerator::generateBestRepresentationForRequest_completionHandler(
    OVThumbnailGenerationRequest* request, Completion completion) {
    if (auto hooks = CurrentTestHooks()) {
        hooks->generate(request, std::move(completion));
        return;
    }
    auto job = std::make_shared<Job>();
    job->request.reset(request);
    job->completion = std::move(completion);
    if (tBatch) {
        tBatch->push_back(std::move(job));
        return;
    }
    SharedPool().Add({std::move(job)});
}

// Jobs are held back until the block returns, then added under one lock, so the pool sees the
// whole number when it decides how many threads to start. The block must not wait for a completion
// of its own requests, as none has started yet.
void OVThumbnailGenerator::performInBatch(const std::function<void()>& block) {
    if (auto hooks = CurrentTestHooks()) {
        hooks->performInBatch(block);
        return;
    }
    // A nested batch joins the outer one, and its requests start when the outer block ends.
    if (tBatch) {
        block();
        return;
    }
    std::vector<std::shared_ptr<Job>> batch;
    tBatch = &batch;
    block();
    tBatch = nullptr;
    if (!batch.empty()) SharedPool().Add(std::move(batch));
}

void OVThumbnailGenerator::cancelRequest(OVThumbnailGenerationRequest* request) {
    if (!request) return;
    if (auto hooks = CurrentTestHooks()) {
        hooks->cancel(request);
        return;
    }
    // No lock is needed, as these jobs are still known to this thread only. They stay in the list,
    // so their completions get the cancelled error. The pool is asked as well, since the same
    // request may have been queued before the batch.
    if (tBatch) {
        // A request made in this batch and cancelled in it never runs.
        for (auto& job : *tBatch)
            if (job->request.get() == request) job->cancelled = true;
    }
    SharedPool().Cancel(request);
}

// Looks only at the type and the longer side, not at any file: 512 × 300 can pass, 513 × 300
// cannot. A true answer does not promise that a given file will decode.
bool OVThumbnailSupportsContentUTIAtSize(const QOString* contentType, QOSize size) {
    if (!contentType || std::max(size.width, size.height) > 512) return false;
    const std::string mime = MIMETypeForIdentifier(contentType);
    if (mime.empty()) return false;
    return GXImageDecodersReadMIMEType(mime) ||
           OVThumbnailerRegistry::Shared().EntryForMIMEType(mime).has_value();
}

bool OVThumbnailLowQualityImageSizeIsSufficient(double availableSize, double wantedSize) {
    // Up to a doubling is accepted: 128 is enough for 256 but not for 257. A size of 0 or less is
    // never enough, even when nothing is wanted.
    return availableSize > 0 && availableSize * 2 >= wantedSize;
}

bool OVPreviewServiceIsAvailable() {
    return !gServiceMissing.load();
}

void OVPreviewServiceSetMissingForTesting(bool missing) {
    gServiceMissing.store(missing);
}
