// TIconFetcher: the background making of icons and thumbnails for the items a view is about to
// show, with a bounded wait when a row is drawn before its icon is ready.
//
// Nothing makes a fetcher but tests: a fetcher covers no node (its lazy images are nil, so views
// fall back to the node's own icon), and tearing one down only marks it done.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

class QOImage;
class TRENode;

class TIconFetcher {
public:
    // What a fetcher makes for the items the preview service may handle.
    enum ThumbnailType : uint32_t {
        kIconsOnly = 0,
        kIconModeThumbnails = 1, // thumbnails framed like icons
        kPlainThumbnails = 2,    // plain thumbnails, fitted inside the square when not square
    };

    ~TIconFetcher() = default;
    TIconFetcher(const TIconFetcher&) = delete;
    TIconFetcher& operator=(const TIconFetcher&) = delete;

    // A lazily drawn image of the node's fetched icon or thumbnail (autoreleased); null when the
    // fetcher does not cover the node, which is always the case.
    QOImage* BlockingImageForNode(const TRENode& node);
    // Drops the completion and marks the fetcher done; views call it when they discard it.
    void AboutToTearDown();
    // Whether all fetching has ended or the fetcher was torn down.
    bool IsDone() const;

    // Tests: a fetcher of no nodes (nothing else makes one).
    static std::shared_ptr<TIconFetcher> MakeInstanceForTesting();

private:
    TIconFetcher() = default;

    mutable std::mutex fMutex;
    bool fDone = false; // under fMutex
};
