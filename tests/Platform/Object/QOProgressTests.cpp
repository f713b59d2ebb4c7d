// File progress publishing and the observable fraction of QOProgress.
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QOProgress.h"
#include "Platform/Object/QOValue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every path is marked as a directory, even one like b.txt. Expected paths are built through this
// function too, so both sides of a comparison take the same form.
QOURL* ProgressTestURL(const char* path) {
    return QOURL::fileURLWithPath_isDirectory(QOString::stringWithUTF8String(path), true);
}

// The progress comes back with its URL set but not yet published, and the caller holds the
// reference.
QOStrong<QOProgress> ProgressAt(const char* path) {
    QOStrong<QOProgress> progress = QOStrong<QOProgress>::Adopt((new QOProgress)->init());
    progress->setFileURL(ProgressTestURL(path));
    return progress;
}

// A subscriber that records what it saw, by file path, in order.
struct ProgressTestLog {
    std::vector<std::string> events;

    // The handler keeps a pointer to this log, so the log must outlive the subscription. The path
    // is read once at publishing and copied into the answer, so the unpublishing event does not
    // need the progress any more.
    QOProgress::PublishingHandler Handler(const std::string& who) {
        return [this, who](QOProgress* progress) -> QOProgress::UnpublishingHandler {
            const std::string path = progress->fileURL()->path()->utf8();
            events.push_back(who + " published " + path);
            return [this, who, path] { events.push_back(who + " unpublished " + path); };
        };
    }
};

class ProgressObserverRecorder : public QOObject {
    QO_CLASS(ProgressObserverRecorder, QOObject)
public:
    std::vector<double> fractions;
    std::vector<std::thread::id> threads;
    void observeValueForKeyPath_ofObject_change_context(const QOString*, QOObject* object, QODictionary*,
                                                        void*) override {
        // Reads the fraction from the object itself at the moment of the notification, not from
        // the change dictionary, and so records what an observer would see then. The vectors have
        // no lock; the test joins its worker before it changes the progress again.
        fractions.push_back(static_cast<QOProgress*>(object)->fractionCompleted());
        threads.push_back(std::this_thread::get_id());
    }
};

} // namespace

QO_DEFINE_CLASS(ProgressObserverRecorder, QOObject)
QO_END_CLASS

TEST(QOProgressPublishing, SubscribersSeeProgressesOfTheirFolderAndBelowOnly) {
    ProgressTestLog log;
    QOStrong<QOObject> token = QOProgress::addSubscriberForFileURL_withPublishingHandler(
        ProgressTestURL("/tmp/qoprogress/Box"), log.Handler("box"));
    ASSERT_TRUE(token);

    struct Case {
        const char* path;
        bool seen;
    };
    const Case cases[] = {
        {"/tmp/qoprogress/Box", true},          // the folder itself
        {"/tmp/qoprogress/Box/a/b.txt", true},  // deep below it
        {"/tmp/qoprogress/Boxes/c.txt", false}, // a sibling sharing the prefix
        {"/tmp/qoprogress", false},             // its parent
    };
    for (const Case& c : cases) {
        // One subscription and one log serve all cases, so events of the previous case have to go
        // first.
        log.events.clear();
        QOStrong<QOProgress> progress = ProgressAt(c.path);
        progress->publish();
        progress->publish(); // a second publish is no second publication
        // Holds for the unseen paths too: being published does not depend on a subscriber
        // listening.
        EXPECT_TRUE(progress->isPublished());
        progress->unpublish();
        EXPECT_FALSE(progress->isPublished());
        std::vector<std::string> expected;
        // A seen path gives exactly one pair of events although publish() is called twice. For the
        // others expected stays empty, so any event fails the case.
        if (c.seen) {
            std::string path = ProgressTestURL(c.path)->path()->utf8();
            expected = {"box published " + path, "box unpublished " + path};
        }
        EXPECT_EQ(log.events, expected) << c.path;
    }
    QOProgress::removeSubscriber(token.get());
}

TEST(QOProgressPublishing, LateSubscriberSeesWhatIsPublishedAndRemovalDropsHandlers) {
    ProgressTestLog log;
    QOStrong<QOProgress> first = ProgressAt("/tmp/qoprogress/Late/one");
    QOStrong<QOProgress> second = ProgressAt("/tmp/qoprogress/Late/two");
    first->publish();
    QOStrong<QOObject> token = QOProgress::addSubscriberForFileURL_withPublishingHandler(
        ProgressTestURL("/tmp/qoprogress/Late"), log.Handler("late"));
    second->publish();
    // One event for each progress: the first was already published when the subscriber joined, the
    // second came later. The checks below show that the earlier one was reported first.
    ASSERT_EQ(log.events.size(), 2u);
    EXPECT_NE(log.events[0].find("published"), std::string::npos);
    EXPECT_NE(log.events[0].find("/one"), std::string::npos);

    QOProgress::removeSubscriber(token.get());
    QOProgress::removeSubscriber(token.get()); // a second removal does nothing
    // Both progresses were still published when the subscriber left. Their unpublishing handlers
    // went with the removal, so the log keeps its two events.
    first->unpublish();
    second->unpublish();
    EXPECT_EQ(log.events.size(), 2u) << "a removed subscriber hears no unpublishing";

    // A progress without a file URL is never published; a URL that is no file URL subscribes nothing.
    QOStrong<QOProgress> bare = QOStrong<QOProgress>::Adopt((new QOProgress)->init());
    bare->publish();
    EXPECT_FALSE(bare->isPublished());
    EXPECT_EQ(QOProgress::addSubscriberForFileURL_withPublishingHandler(
                  QOURL::URLWithString(QOSTR("https://example.invalid/x")), log.Handler("web")),
              nullptr);
}

TEST(QOProgressPublishing, HandlerMayUnpublishFromInsideAndAnsweringNothingIsFine) {
    int unpublished = 0;
    QOStrong<QOProgress> progress = ProgressAt("/tmp/qoprogress/Inside/x");
    // This subscriber answers with an empty handler, which must be passed over, not called, when
    // the progress is unpublished.
    QOStrong<QOObject> quiet = QOProgress::addSubscriberForFileURL_withPublishingHandler(
        ProgressTestURL("/tmp/qoprogress/Inside"),
        [](QOProgress*) -> QOProgress::UnpublishingHandler { return {}; });
    // The handler unpublishes the progress it is handed before answering: its answer runs at once.
    QOStrong<QOObject> eager = QOProgress::addSubscriberForFileURL_withPublishingHandler(
        ProgressTestURL("/tmp/qoprogress/Inside"), [&](QOProgress* p) -> QOProgress::UnpublishingHandler {
            // Runs inside publish(), before the handler's answer exists. The answer can only be
            // run once it has been returned; if it were merely stored, the count below would stay
            // 0.
            p->unpublish();
            return [&] { ++unpublished; };
        });
    progress->publish();
    EXPECT_FALSE(progress->isPublished());
    EXPECT_EQ(unpublished, 1);
    QOProgress::removeSubscriber(quiet.get());
    QOProgress::removeSubscriber(eager.get());
}

TEST(QOProgressFraction, FractionFollowsBothCountsUnclampedAndIsHeardOnTheChangingThread) {
    QOStrong<QOProgress> progress = QOStrong<QOProgress>::Adopt((new QOProgress)->init());
    EXPECT_EQ(progress->fractionCompleted(), 0.0);
    QOStrong<ProgressObserverRecorder> recorder =
        QOStrong<ProgressObserverRecorder>::Adopt(new ProgressObserverRecorder);
    // The observed key is the derived fraction, while the code below sets only the two counts, so
    // a change of either must be announced under this key.
    progress->addObserver_forKeyPath_options_context(recorder.get(), QOSTR("fractionCompleted"), 0x1,
                                                     nullptr);

    progress->setTotalUnitCount(10);
    progress->setCompletedUnitCount(5);
    std::thread worker([&] { progress->setCompletedUnitCount(15); });
    // Taken before the join, because a joined thread object no longer reports the id of the thread
    // it ran.
    const std::thread::id workerId = worker.get_id();
    worker.join();
    progress->setCompletedUnitCount(-2);
    progress->setTotalUnitCount(0);

    // One entry per setter call: 0 / 10 = 0.0, heard even though the value did not change, then 5
    // / 10 = 0.5, 15 / 10 = 1.5 and -2 / 10 = -0.2. With a total of 0 the fraction is 0.0 and
    // nothing is divided.
    EXPECT_EQ(recorder->fractions, (std::vector<double>{0.0, 0.5, 1.5, -0.2, 0.0}));
    ASSERT_EQ(recorder->threads.size(), 5u);
    EXPECT_EQ(recorder->threads[2], workerId);
    progress->removeObserver_forKeyPath(recorder.get(), QOSTR("fractionCompleted"));
}

TEST(QOProgressUserInfo, EntriesAreSetRemovedAndCopiedOut) {
    QODictionary* initial = QODictionary::dictionaryWithObject_forKey(QOSTR("v"), QOSTR("k"));
    QOStrong<QOProgress> progress = QOStrong<QOProgress>::Adopt((new QOProgress)->initWithUserInfo(initial));
    progress->setUserInfoObject_forKey(QOProgressFileOperationKindCopying, QOProgressFileOperationKindKey);
    QODictionary* info = progress->userInfo();
    EXPECT_EQ(info->count(), 2u);
    EXPECT_TRUE(
        info->objectForKey(QOProgressFileOperationKindKey)->isEqual(QOProgressFileOperationKindCopying));
    // A null object removes the entry for its key. The dictionary fetched before still has both
    // entries, the initial "k" and the operation kind.
    progress->setUserInfoObject_forKey(nullptr, QOProgressFileOperationKindKey);
    EXPECT_EQ(progress->userInfo()->objectForKey(QOProgressFileOperationKindKey), nullptr);
    EXPECT_EQ(info->count(), 2u) << "an answer taken earlier is a copy";
}
