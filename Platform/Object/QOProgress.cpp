/*
 * Implements a progress with observable counts and a process-wide registry that tells folder
 * subscribers about published file progresses. Publishing and subscribing each add to one list and
 * search the other under a single lock, so a matching progress and subscriber meet once, whichever
 * came first. Deliver then runs the publishing handler and stores the unpublishing handler it
 * answers in the subscriber, where unpublish later collects it. Handlers run after the registry's
 * lock is let go, on retained entries, so they may call back into this class.
 */
#include "Platform/Object/QOProgress.h"

#include "Platform/Object/QOKeyValueObserving.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// One subscription: the folder it watches (a path without a trailing "/"), its handler, and the
// unpublishing handlers of the progresses it saw (guarded by the registry's lock).
class QOProgressSubscriber : public QOObject {
    QO_CLASS(QOProgressSubscriber, QOObject)
public:
    std::string fFolder;
    QOProgress::PublishingHandler fHandler;
    std::vector<std::pair<const QOProgress*, QOProgress::UnpublishingHandler>> fUnpublishing;
    bool fRemoved = false;
};

} // namespace

QO_DEFINE_CLASS(QOProgressSubscriber, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(QOProgress, QOObject)
QO_PROPERTY("totalUnitCount", totalUnitCount, setTotalUnitCount)
QO_PROPERTY("completedUnitCount", completedUnitCount, setCompletedUnitCount)
QO_READONLY_PROPERTY("fractionCompleted", fractionCompleted)
QO_DEPENDS_ON("fractionCompleted", "totalUnitCount")
QO_DEPENDS_ON("fractionCompleted", "completedUnitCount")
QO_END_CLASS

namespace {

// The published progresses (retained) and the subscribers (retained), in order.
struct PublishingRegistry {
    // Guards both lists and also fRemoved and fUnpublishing of each subscriber. fFolder and
    // fHandler are set before a subscriber is listed and do not change afterwards.
    std::mutex lock;
    std::vector<QOStrong<QOProgress>> published;
    std::vector<QOStrong<QOProgressSubscriber>> subscribers;
};

PublishingRegistry& ProgressPublishingRegistry() {
    // Allocated once and not deleted, so code that runs during static destruction can still reach
    // the registry.
    static PublishingRegistry* const sRegistry = new PublishingRegistry;
    return *sRegistry;
}

// The path of a file URL without a trailing "/" (the root stays "/"); empty for anything else.
std::string FolderPath(const QOURL* url) {
    if (!url || !url->isFileURL()) return {};
    const QOString* path = url->path();
    std::string text = path ? path->utf8() : std::string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// Whether `path` is `folder` or lies under it.
bool PathIsInFolder(const std::string& path, const std::string& folder) {
    if (path.empty() || folder.empty()) return false;
    if (path == folder) return true;
    if (folder == "/") return path.front() == '/';
    // The separator test keeps siblings out: "/a/bc" starts with "/a/b" but has 'c' at index 4,
    // whereas "/a/b/c" has '/' there.
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

// Calls the subscriber's handler for the progress and records what it answers, unless the
// progress was unpublished or the subscription ended meanwhile (then the answer is called at once
// when the progress is gone, and dropped when the subscription is).
void Deliver(QOProgressSubscriber* subscriber, QOProgress* progress) {
    // Called without the lock, since std::mutex is not recursive and a handler that published or
    // subscribed would lock it again.
    QOProgress::UnpublishingHandler unpublishing = subscriber->fHandler(progress);
    if (!unpublishing) return;
    PublishingRegistry& registry = ProgressPublishingRegistry();
    bool stillPublished = false;
    {
        std::lock_guard guard(registry.lock);
        if (subscriber->fRemoved) return;
        // The progress may have been unpublished while the handler ran; unpublish found no entry
        // to collect then, so the answer has to be called here.
        stillPublished = std::any_of(registry.published.begin(), registry.published.end(),
                                     [&](const QOStrong<QOProgress>& p) { return p.get() == progress; });
        if (stillPublished) subscriber->fUnpublishing.emplace_back(progress, std::move(unpublishing));
    }
    if (!stillPublished) unpublishing();
}

} // namespace

QOProgress* QOProgress::init() {
    return initWithUserInfo(nullptr);
}

QOProgress* QOProgress::initWithUserInfo(const QODictionary* userInfo) {
    fUserInfo = QOStrong<QOMutableDictionary>::Adopt(QOMutableDictionary::newMutableDictionary());
    if (userInfo) fUserInfo->addEntriesFromDictionary(userInfo);
    return this;
}

QOProgress::~QOProgress() = default;

void QOProgress::setTotalUnitCount(int64_t count) {
    // fractionCompleted is declared dependent on this key, so making the store inside the change
    // call also reaches its observers; a bare store to fTotal would tell nobody.
    QOChangeValueForKey(this, QOSTR("totalUnitCount"),
                        [&] { fTotal.store(count, std::memory_order_release); });
}

void QOProgress::setCompletedUnitCount(int64_t count) {
    QOChangeValueForKey(this, QOSTR("completedUnitCount"),
                        [&] { fCompleted.store(count, std::memory_order_release); });
}

double QOProgress::fractionCompleted() const {
    // Read once, so the test and the division use the same total even if another thread sets it
    // meanwhile. 3 of 4 units give 0.75.
    const int64_t total = totalUnitCount();
    if (total <= 0) return 0.0;
    return static_cast<double>(completedUnitCount()) / static_cast<double>(total);
}

QODictionary* QOProgress::userInfo() const {
    std::lock_guard guard(fLock);
    return QODictionary::dictionaryWithDictionary(fUserInfo.get());
}

void QOProgress::setUserInfoObject_forKey(const QOObject* object, const QOString* key) {
    if (!key) return;
    std::lock_guard guard(fLock);
    fUserInfo->setObject_forKey(object, key);
}

QOURL* QOProgress::fileURL() const {
    std::lock_guard guard(fLock);
    // Retained before the lock is let go, so a setFileURL on another thread cannot free the URL
    // while the caller uses it.
    return fFileURL ? static_cast<QOURL*>(fFileURL->retain()->autorelease()) : nullptr;
}

void QOProgress::setFileURL(QOURL* url) {
    std::lock_guard guard(fLock);
    fFileURL = url;
}

bool QOProgress::isPublished() const {
    PublishingRegistry& registry = ProgressPublishingRegistry();
    std::lock_guard guard(registry.lock);
    return std::any_of(registry.published.begin(), registry.published.end(),
                       [&](const QOStrong<QOProgress>& p) { return p.get() == this; });
}

void QOProgress::publish() {
    // The subscribers are matched against the file URL as it is now; setting another one later
    // does not call them again.
    const std::string path = FolderPath(fileURL());
    if (path.empty()) return;
    PublishingRegistry& registry = ProgressPublishingRegistry();
    std::vector<QOStrong<QOProgressSubscriber>> matching;
    {
        // Listing the progress and picking the subscribers under one lock means a subscriber added
        // at the same moment is found here or finds the progress itself, not both.
        std::lock_guard guard(registry.lock);
        for (const QOStrong<QOProgress>& p : registry.published)
            if (p.get() == this) return;
        registry.published.emplace_back(this);
        for (const QOStrong<QOProgressSubscriber>& s : registry.subscribers)
            if (PathIsInFolder(path, s->fFolder)) matching.push_back(s);
    }
    for (const QOStrong<QOProgressSubscriber>& s : matching)
        Deliver(s.get(), this);
}

void QOProgress::unpublish() {
    PublishingRegistry& registry = ProgressPublishingRegistry();
    std::vector<UnpublishingHandler> handlers;
    QOStrong<QOProgress> keep; // the registry's reference, let go after the handlers ran
    {
        std::lock_guard guard(registry.lock);
        const auto found = std::find_if(registry.published.begin(), registry.published.end(),
                                        [&](const QOStrong<QOProgress>& p) { return p.get() == this; });
        if (found == registry.published.end()) return;
        // Moved out before the erase, because the registry may hold the last reference and
        // dropping it under the lock would destroy this object while the method still runs.
        keep = std::move(*found);
        registry.published.erase(found);
        for (const QOStrong<QOProgressSubscriber>& s : registry.subscribers) {
            auto& list = s->fUnpublishing;
            for (auto entry = list.begin(); entry != list.end();) {
                if (entry->first == this) {
                    handlers.push_back(std::move(entry->second));
                    entry = list.erase(entry);
                } else {
                    ++entry;
                }
            }
        }
    }
    for (UnpublishingHandler& handler : handlers)
        handler();
}

QOObject* QOProgress::addSubscriberForFileURL_withPublishingHandler(QOURL* url, PublishingHandler handler) {
    const std::string folder = FolderPath(url);
    if (folder.empty() || !handler) return nullptr;
    QOStrong<QOProgressSubscriber> subscriber =
        QOStrong<QOProgressSubscriber>::Adopt(new QOProgressSubscriber);
    subscriber->fFolder = folder;
    subscriber->fHandler = std::move(handler);
    PublishingRegistry& registry = ProgressPublishingRegistry();
    std::vector<QOStrong<QOProgress>> matching;
    {
        std::lock_guard guard(registry.lock);
        registry.subscribers.push_back(subscriber);
        // Takes each progress's fLock while the registry's lock is held, so code that holds fLock
        // must not ask for the registry's lock.
        for (const QOStrong<QOProgress>& p : registry.published)
            if (PathIsInFolder(FolderPath(p->fileURL()), folder)) matching.push_back(p);
    }
    for (const QOStrong<QOProgress>& p : matching)
        Deliver(subscriber.get(), p.get());
    return subscriber->retain()->autorelease();
}

void QOProgress::removeSubscriber(QOObject* token) {
    if (!token) return;
    PublishingRegistry& registry = ProgressPublishingRegistry();
    QOStrong<QOProgressSubscriber> removed; // released after the lock, with its handlers
    std::vector<std::pair<const QOProgress*, UnpublishingHandler>> dropped;
    {
        std::lock_guard guard(registry.lock);
        const auto found =
            std::find_if(registry.subscribers.begin(), registry.subscribers.end(),
                         [&](const QOStrong<QOProgressSubscriber>& s) { return s.get() == token; });
        if (found == registry.subscribers.end()) return;
        removed = std::move(*found);
        registry.subscribers.erase(found);
        // Seen by a Deliver that is still waiting for its handler to return, which then drops the
        // answer instead of recording it on an ended subscription.
        removed->fRemoved = true;
        dropped = std::move(removed->fUnpublishing);
    }
}
