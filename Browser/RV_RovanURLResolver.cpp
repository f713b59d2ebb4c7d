#include "Browser/RV_RovanURLResolver.h"

#include "Cloud/TDocumentContainerNode.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QONull.h"
#include "Platform/Object/QOURL.h"
#include "Platform/RunLoop/QODispatch.h"

#include <mutex>

QOString* const RVRovanURLResolverResolutionCompletedForURL =
    QOSTR("RVRovanURLResolverResolutionCompletedForURL");

QO_DEFINE_CLASS(RV_RovanResolvedURL, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(RV_RovanURLResolver, QOObject)
QO_END_CLASS

namespace {

// The process-wide resolver (main thread).
TQORef<RV_RovanURLResolver>& SharedResolver() {
    static auto* const sResolver = new TQORef<RV_RovanURLResolver>;
    return *sResolver;
}

// The queue of the resolutions, kept for the life of the process.
QODispatchQueue* ResolverQueue() {
    static QODispatchQueue* const sQueue =
        QODispatchQueue::Create("RovanKitURLResolverQueue", QODispatchQueueAttr::Concurrent());
    return sQueue;
}

} // namespace

RV_RovanResolvedURL* RV_RovanResolvedURL::initWithURL_andNode(QOURL* url, const TRENode& node) {
    _url = url;
    _node = node;
    return this;
}

RV_RovanURLResolver* RV_RovanURLResolver::resolver() {
    TQORef<RV_RovanURLResolver>& shared = SharedResolver();
    if (!shared) shared = AdoptQORef((new RV_RovanURLResolver)->init());
    return shared.get();
}

void RV_RovanURLResolver::tearDown(QOClassMsg) {
    TQORef<RV_RovanURLResolver>& shared = SharedResolver();
    if (!shared) return;
    shared->tearDown();
    shared = nullptr;
}

RV_RovanURLResolver* RV_RovanURLResolver::init() {
    _resolvedURLMap = AdoptQORef(QOMutableDictionary::newMutableDictionary());
    return this;
}

RV_RovanURLResolver::~RV_RovanURLResolver() = default;

void RV_RovanURLResolver::tearDown() {
    _tornDown.store(true);
}

TRENode RV_RovanURLResolver::nodeForURL(QOURL* url) {
    if (!url) return TRENode();
    std::lock_guard lock(_lock);
    // The null placeholder (still resolving) and a missing entry are both no node.
    RVNode* entry = qo_cast<RVNode>(_resolvedURLMap->objectForKey(url));
    if (!entry) return TRENode();
    TRENode node(entry);
    if (NodeValidate(node.GetNodeRef()) == kNodeNoErr) return node;
    _resolvedURLMap->removeObjectForKey(url);
    return TRENode();
}

void RV_RovanURLResolver::resolveURLAsync(QOURL* url) {
    if (!url) return;
    {
        std::lock_guard lock(_lock);
        if (_resolvedURLMap->objectForKey(url)) return;
        _resolvedURLMap->setObject_forKey(QONull::null(), url);
    }
    TQOWeakPtr<RV_RovanURLResolver> weakSelf(this);
    TQORef<QOURL> resolvedURL(url);
    ResolverQueue()->async([weakSelf = std::move(weakSelf), resolvedURL = std::move(resolvedURL)] {
        TQORef<RV_RovanURLResolver> self = weakSelf.LockRef();
        if (!self || self->isTornDown()) return;
        // This may block for long: a sleeping disk, a slow network volume.
        const TRENode node(resolvedURL.get());
        const TRENode mapped = TDocumentContainerNode::RemapToUserVisibleLocation(node);
        TQORef<RV_RovanResolvedURL> result =
            AdoptQORef((new RV_RovanResolvedURL)->initWithURL_andNode(resolvedURL.get(), mapped));
        {
            std::lock_guard lock(self->_lock);
            if (mapped)
                self->_resolvedURLMap->setObject_forKey(mapped.CopyRVNode().get(), resolvedURL.get());
            else
                self->_resolvedURLMap->removeObjectForKey(resolvedURL.get()); // resolved anew next time
        }
        TRunAfterToken token =
            TRunAfter::PostDetails(0, true, [self, result] { self->resolutionCompleted(result.get()); });
        std::lock_guard lock(self->_lock);
        self->_resolutionCompletedToken = std::move(token);
    });
}

void RV_RovanURLResolver::resolutionCompleted(RV_RovanResolvedURL* result) {
    if (isTornDown() || !result) return;
    QONotificationCenter::defaultCenter()->postNotificationName_object(
        RVRovanURLResolverResolutionCompletedForURL, result->url());
}

void RV_RovanURLResolver::cancelResolutions() {
    std::lock_guard lock(_lock);
    TRunAfter::Cancel(_resolutionCompletedToken, true);
    _resolvedURLMap->removeAllObjects();
}
