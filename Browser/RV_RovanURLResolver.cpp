/*
 * Defines the name of the completion notification, registers the two classes and implements the
 * result object that pairs a URL with its node.
 */
#include "Browser/RV_RovanURLResolver.h"

#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOURL.h"

QOString* const RVRovanURLResolverResolutionCompletedForURL = QOSTR("RVRovanURLResolverResolutionCompletedForURL");

QO_DEFINE_CLASS(RV_RovanResolvedURL, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(RV_RovanURLResolver, QOObject)
QO_END_CLASS

RV_RovanResolvedURL* RV_RovanResolvedURL::initWithURL_andNode(QOURL* url, const TRENode& node) {
    // The result keeps its own counted reference to the URL and its own node value, so it stays
    // usable after the caller has let go of both. A nil node is stored like any other.
    _url = url;
    _node = node;
    return this;
}

// Neutral bodies until the resolver is built.

RV_RovanURLResolver* RV_RovanURLResolver::resolver() { return nullptr; }
void RV_RovanURLResolver::tearDown(QOClassMsg) {}
RV_RovanURLResolver* RV_RovanURLResolver::init() { return this; }
RV_RovanURLResolver::~RV_RovanURLResolver() = default;
void RV_RovanURLResolver::tearDown() { _tornDown = true; }
TRENode RV_RovanURLResolver::nodeForURL(QOURL*) { return TRENode(); }
void RV_RovanURLResolver::resolveURLAsync(QOURL*) {}
void RV_RovanURLResolver::resolutionCompleted(RV_RovanResolvedURL*) {}
void RV_RovanURLResolver::cancelResolutions() {}
