// QOProgress: the progress of one piece of work, as a completed and a total unit count with the
// observable fraction between them, a user-info dictionary, and the process-wide publishing of
// file progresses.
//
// - "fractionCompleted" (read-only, observable) is completed / total, unclamped (a count past the
//   total reads above 1.0, a negative one below 0.0); 0.0 while the total is 0 or less. Its
//   observers hear every change of either count, on the thread that made it.
// - File progress publishing: a progress with a file URL is published (`publish`) until it is
//   unpublished (`unpublish`, also when it is deallocated while published: it is retained while
//   published, so only an explicit unpublish ends it). A subscriber registered for a folder URL
//   (`addSubscriberForFileURL_withPublishingHandler`) has its publishing handler called once for
//   every published progress whose file URL is that folder or lies under it: those published when
//   it subscribes, at once, and every later one as it is published. The handler answers an
//   unpublishing handler (or an empty function), which is called when that progress is
//   unpublished. `removeSubscriber` ends the subscription; the unpublishing handlers it holds are
//   dropped without being called.
// - The handlers run on the thread that publishes, unpublishes or subscribes, with no lock of the
//   layer held: they may publish, unpublish and subscribe themselves.
// - Nothing on this platform publishes file progresses of its own; whoever makes the work does.
// - Everything here may be called from any thread.
#pragma once

#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

// The user-info key naming the kind of file operation a progress belongs to (a copy, a move, ...);
// absent for transfers that no file operation makes.
inline QOString* const QOProgressFileOperationKindKey = QOSTR("QOProgressFileOperationKindKey");
// Values of QOProgressFileOperationKindKey.
inline QOString* const QOProgressFileOperationKindCopying = QOSTR("QOProgressFileOperationKindCopying");
inline QOString* const QOProgressFileOperationKindDownloading =
    QOSTR("QOProgressFileOperationKindDownloading");
inline QOString* const QOProgressFileOperationKindUploading = QOSTR("QOProgressFileOperationKindUploading");

class QOProgress : public QOObject {
    QO_CLASS(QOProgress, QOObject)
public:
    // Called for each published progress a subscriber sees; answers the unpublishing handler.
    using UnpublishingHandler = std::function<void()>;
    using PublishingHandler = std::function<UnpublishingHandler(QOProgress*)>;

    // A progress of no units, with an empty user info and no file URL.
    QOProgress* init();
    // The same with the entries of `userInfo` (copied; null for none).
    QOProgress* initWithUserInfo(const QODictionary* userInfo);

    int64_t totalUnitCount() const { return fTotal.load(std::memory_order_acquire); }
    void setTotalUnitCount(int64_t count);
    int64_t completedUnitCount() const { return fCompleted.load(std::memory_order_acquire); }
    void setCompletedUnitCount(int64_t count);
    double fractionCompleted() const;

    // A copy of the user info (autoreleased; never null).
    QODictionary* userInfo() const;
    // Sets an entry; a null object removes it.
    void setUserInfoObject_forKey(const QOObject* object, const QOString* key);

    // The file or folder the work is about (null: none; such a progress cannot be published).
    QOURL* fileURL() const;
    void setFileURL(QOURL* url);

    // Publishes the progress to the subscribers of its file URL; nothing when it has no file URL
    // or is published already.
    void publish();
    // Ends the publication: the unpublishing handlers of the subscribers that saw it are called.
    // Nothing when it is not published.
    void unpublish();
    bool isPublished() const;

    // Subscribes to the progresses published for `url` and below it (a file URL). Answers the
    // subscriber token (autoreleased; null for a URL that is not a file URL or no handler), which
    // the layer keeps until `removeSubscriber`.
    static QOObject* addSubscriberForFileURL_withPublishingHandler(QOURL* url, PublishingHandler handler);
    // Ends a subscription; nothing for null or a token already removed.
    static void removeSubscriber(QOObject* subscriber);

protected:
    ~QOProgress() override;

private:
    std::atomic<int64_t> fTotal{0};
    std::atomic<int64_t> fCompleted{0};
    mutable std::mutex fLock; // guards the user info and the file URL
    QOStrong<QOMutableDictionary> fUserInfo;
    QOStrong<QOURL> fFileURL;
};
