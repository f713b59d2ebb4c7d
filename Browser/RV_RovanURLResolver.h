// RV_RovanURLResolver: the process-wide resolver of folder URLs a host hands the embeddable
// browser. Making a node from a URL can block for long (a sleeping disk, a slow network volume),
// so resolutions run on the concurrent queue "RovanKitURLResolverQueue"; their answers are kept in
// a cache of still-valid nodes, and each finished resolution is announced on the main thread with
// "RVRovanURLResolverResolutionCompletedForURL" (object: the URL, no user information).
//
// Each URL in the cache is absent, resolving (the null placeholder), or resolved (its node). A
// resolution that finds no node removes the URL again, so a later request resolves it anew. A
// cached node is checked (the item still exists) each time it is read.
#pragma once

#include "Nodes/TRENode.h"
#include "Platform/Object/QOObject.h"
#include "Platform/RunLoop/QOThread.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/TRunAfter.h"

class QOMutableDictionary;
class QOString;
class QOURL;

extern QOString* const RVRovanURLResolverResolutionCompletedForURL;

// The result of one resolution: the URL and its node (the nil node when it did not resolve).
class RV_RovanResolvedURL final : public QOObject {
    QO_CLASS(RV_RovanResolvedURL, QOObject)
public:
    RV_RovanResolvedURL* initWithURL_andNode(QOURL* url, const TRENode& node);

    const TRENode& node() const { return _node; }
    QOURL* url() const { return _url.get(); }

private:
    TRENode _node;
    TQORef<QOURL> _url;
};

class RV_RovanURLResolver final : public QOObject {
    QO_CLASS(RV_RovanURLResolver, QOObject)
public:
    // The process-wide resolver, made on the first call. Main thread.
    static RV_RovanURLResolver* resolver();
    // Tears the resolver down and drops the process-wide reference (the library's last teardown).
    // The next resolver() makes a new one.
    static void tearDown(QOClassMsg);

    RV_RovanURLResolver* init();
    // Later completions post nothing.
    void tearDown();
    bool isTornDown() const { return _tornDown; }

    // The cached node of the URL while its item still exists; the nil node when the URL is not
    // cached, still resolving, or its item is gone (the entry is then dropped). Main thread.
    TRENode nodeForURL(QOURL* url);
    // Starts one resolution of the URL on the resolver queue unless the URL is in the cache
    // (resolving or resolved). Main thread.
    void resolveURLAsync(QOURL* url);
    // Posts the completion notification unless the resolver is torn down. Main thread.
    void resolutionCompleted(RV_RovanResolvedURL* result);
    // Cancels the completion posted last (earlier ones still arrive) and empties the cache.
    void cancelResolutions();

protected:
    ~RV_RovanURLResolver() override;

private:
    QOUnfairLock _lock;
    TQORef<QOMutableDictionary> _resolvedURLMap; // URL -> the null placeholder or an RVNode (_lock)
    TRunAfterToken _resolutionCompletedToken;    // the last posted completion (_lock)
    bool _tornDown = false;
};
