// The cloud drive's progress and free-space observers, with stand-ins of the cloud-documents
// library's container and quota-fetch classes bound: transfers are file progresses published
// under the containers folder (some from another thread), the free space comes from a quota fetch
// on the background queue, and the poll runs on the fake clock.
#include "Cloud/CloudLibraryBinding.h"
#include "Cloud/RV_TNimbraProgressObserver.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Object/QOError.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOValue.h"
#include "Shared/CallOnMainThread.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

// What the stand-in quota fetch answers, and how many fetches ran and completed.
std::atomic<int64_t> gStandInQuota{0};
std::atomic<bool> gStandInQuotaFails{false};
std::atomic<int> gStandInFetchesCompleted{0};

} // namespace

class NimbraTestContainerStandIn : public QOObject {
    QO_CLASS(NimbraTestContainerStandIn, QOObject)
};

class NimbraTestQuotaFetchStandIn : public RV_VTFetchQuotaOperation {
    QO_CLASS(NimbraTestQuotaFetchStandIn, RV_VTFetchQuotaOperation)
public:
    void main() override {
        if (gStandInQuotaFails.load())
            CallFetchQuotaCompletion(nullptr, QOError::posixError(EIO));
        else
            CallFetchQuotaCompletion(QONumber::numberWithLongLong(gStandInQuota.load()), nullptr);
        // After the completion: its main-thread hand-over is queued by now.
        ++gStandInFetchesCompleted;
    }
};

// Records each value of a key it hears and whether it heard it on the main thread.
class NimbraObserversRecorder : public QOObject {
    QO_CLASS(NimbraObserversRecorder, QOObject)
public:
    std::atomic<int> offMainThread{0};
    std::vector<double> values; // written on one thread at a time in these tests
    void observeValueForKeyPath_ofObject_change_context(const QOString* keyPath, QOObject* object,
                                                        QODictionary*, void*) override {
        if (!IsMainThread()) ++offMainThread;
        QONumber* value = static_cast<QONumber*>(object->valueForKey(keyPath));
        values.push_back(value ? value->doubleValue() : -99.0);
    }
};

QO_DEFINE_CLASS(NimbraTestContainerStandIn, QOObject)
QO_END_CLASS
QO_DEFINE_CLASS(NimbraTestQuotaFetchStandIn, RV_VTFetchQuotaOperation)
QO_END_CLASS
QO_DEFINE_CLASS(NimbraObserversRecorder, QOObject)
QO_END_CLASS

namespace {

// The containers folder of the bound stand-in: the user's library folder (made when missing)
// plus the root folder name.
std::filesystem::path StandInContainersFolder() {
    const TRENode library = TRENodeFactory::NodeForSearchPathDirectory(5, 0x10000, true, true);
    return std::filesystem::path(library.FilePathURL()->path()->utf8()) / "CloudContainersStandIn";
}

TQORef<QOProgress> Transfer(const std::filesystem::path& file, bool fileOperation = false) {
    TQORef<QOProgress> progress = AdoptQORef((new QOProgress)->init());
    progress->setFileURL(QOURL::fileURLWithPath(QOString::stringWithUTF8String(file.c_str())));
    progress->setTotalUnitCount(100);
    if (fileOperation)
        progress->setUserInfoObject_forKey(QOProgressFileOperationKindCopying,
                                           QOProgressFileOperationKindKey);
    return progress;
}

class NimbraDriveObservers : public ::testing::Test {
protected:
    void SetUp() override {
        SetVTContainerClassForTesting(NimbraTestContainerStandIn::Class(), KFSTR("CloudContainersStandIn"));
        SetVTFetchQuotaOperationClassForTesting(NimbraTestQuotaFetchStandIn::Class());
        gStandInQuota = 0;
        gStandInQuotaFails = false;
        gStandInFetchesCompleted = 0;
    }
    void TearDown() override {
        SetVTContainerClassForTesting(nullptr, nullptr);
        SetVTFetchQuotaOperationClassForTesting(nullptr);
    }
};

} // namespace

TEST_F(NimbraDriveObservers, ProgressFollowsOneCloudTransferAtATimeClampedAndIgnoresFileOperations) {
    const std::filesystem::path folder = StandInContainersFolder();
    TQORef<RV_TNimbraProgressObserver> observer;
    {
        QOAutoreleasePool pool;
        observer = TQORef<RV_TNimbraProgressObserver>(RV_TNimbraProgressObserver::singleton());
    }
    {
        QOAutoreleasePool pool;
        EXPECT_EQ(RV_TNimbraProgressObserver::singleton(), observer.get()) << "one instance while held";
    }
    EXPECT_EQ(observer->percentageComplete(), -1.0);
    EXPECT_EQ(observer->progresses(), nullptr);

    // A copy made by an application in the containers folder is not a transfer.
    TQORef<QOProgress> copy = Transfer(folder / "app" / "copied.txt", true);
    copy->setCompletedUnitCount(40);
    copy->publish();
    EXPECT_EQ(observer->percentageComplete(), -1.0);

    // The first transfer is followed from its initial value on, from another thread too, clamped.
    TQORef<QOProgress> first = Transfer(folder / "app" / "Documents" / "one.pages");
    first->setCompletedUnitCount(25);
    std::thread([&] { first->publish(); }).join();
    EXPECT_EQ(observer->percentageComplete(), 0.25);
    ASSERT_NE(observer->progresses(), nullptr);
    EXPECT_EQ(observer->progresses()->count(), 1u);

    struct Step {
        int64_t completed;
        double shown;
    };
    for (const Step& step : {Step{50, 0.5}, Step{130, 1.0}, Step{-10, 0.0}, Step{75, 0.75}}) {
        std::thread([&] { first->setCompletedUnitCount(step.completed); }).join();
        EXPECT_EQ(observer->percentageComplete(), step.shown) << step.completed;
    }

    // A second transfer meanwhile changes nothing; the copy's changes neither.
    TQORef<QOProgress> second = Transfer(folder / "other" / "two.key");
    second->setCompletedUnitCount(90);
    second->publish();
    second->setCompletedUnitCount(95);
    copy->setCompletedUnitCount(99);
    EXPECT_EQ(observer->percentageComplete(), 0.75);

    // The first ends: idle again although the second still runs, and the status is cleared.
    first->unpublish();
    EXPECT_EQ(observer->percentageComplete(), -1.0);
    ASSERT_NE(observer->NimbraDriveStatus(), nullptr);
    EXPECT_EQ(observer->NimbraDriveStatus()->length(), 0u);
    EXPECT_EQ(observer->progresses(), nullptr);
    second->setCompletedUnitCount(97);
    EXPECT_EQ(observer->percentageComplete(), -1.0);

    second->unpublish();
    copy->unpublish();
}

TEST_F(NimbraDriveObservers, ProgressStaysIdleWithoutTheLibraryAndEndsWithItsLastHolder) {
    const std::filesystem::path folder = StandInContainersFolder();
    SetVTContainerClassForTesting(nullptr, nullptr);
    TQOWeakPtr<RV_TNimbraProgressObserver> weak;
    {
        QOAutoreleasePool pool;
        TQORef<RV_TNimbraProgressObserver> idle(RV_TNimbraProgressObserver::singleton());
        weak = TQOWeakPtr<RV_TNimbraProgressObserver>(idle.get());
        TQORef<QOProgress> transfer = Transfer(folder / "idle.txt");
        transfer->publish();
        EXPECT_EQ(idle->percentageComplete(), -1.0);
        transfer->unpublish();
    }
    EXPECT_EQ(weak.LockRef().get(), nullptr) << "the last holder let it go";

    // Bound again: a fresh instance observes; once it is gone a transfer reaches nobody.
    SetVTContainerClassForTesting(NimbraTestContainerStandIn::Class(), KFSTR("CloudContainersStandIn"));
    TQORef<QOProgress> later = Transfer(folder / "later.txt");
    {
        QOAutoreleasePool pool;
        TQORef<RV_TNimbraProgressObserver> fresh(RV_TNimbraProgressObserver::singleton());
        later->publish();
        EXPECT_EQ(fresh->percentageComplete(), 0.0);
    }
    later->setCompletedUnitCount(50);
    later->unpublish();
}

TEST_F(NimbraDriveObservers, FreeSpaceIsFetchedAtOnceThenEvery600SecondsAndSetOnTheMainThread) {
    rovantest::ScopedFakeClock fake;
    gStandInQuota = 5'000'000'000;
    TQORef<NimbraObserversRecorder> recorder = AdoptQORef(new NimbraObserversRecorder);
    TQORef<RV_TNimbraDriveSpaceObserver> space;
    {
        QOAutoreleasePool pool;
        space = TQORef<RV_TNimbraDriveSpaceObserver>(RV_TNimbraDriveSpaceObserver::singleton());
    }
    space->addObserver_forKeyPath_options_context(recorder.get(), QOSTR("freeSpace"), 0x1, nullptr);
    EXPECT_EQ(space->freeSpace(), -1) << "unknown until the first fetch is back";

    ASSERT_TRUE(rovantest::WaitUntil([] { return gStandInFetchesCompleted.load() == 1; }, 30.0));
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(space->freeSpace(), 5'000'000'000);

    // Nothing more until 600 s have passed; then one fetch, which fails: -1.
    gStandInQuotaFails = true;
    const QOTimeInterval start = fake.now();
    fake.clock().advanceTo(start + 599.0);
    rovantest::DrainMainRunLoop();
    EXPECT_FALSE(rovantest::WaitUntil([] { return gStandInFetchesCompleted.load() > 1; }, 0.05));
    fake.clock().advanceTo(start + 600.0);
    rovantest::DrainMainRunLoop();
    ASSERT_TRUE(rovantest::WaitUntil([] { return gStandInFetchesCompleted.load() == 2; }, 30.0));
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(space->freeSpace(), -1);

    // On demand, through the live instance.
    gStandInQuotaFails = false;
    gStandInQuota = 42;
    RV_TNimbraDriveSpaceObserver::fetchFreeSpaceNow();
    ASSERT_TRUE(rovantest::WaitUntil([] { return gStandInFetchesCompleted.load() == 3; }, 30.0));
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(space->freeSpace(), 42);

    EXPECT_EQ(recorder->values, (std::vector<double>{5e9, -1.0, 42.0}));
    EXPECT_EQ(recorder->offMainThread.load(), 0);
    space->removeObserver_forKeyPath(recorder.get(), QOSTR("freeSpace"));

    // Once the last holder lets it go, the poll ends and an on-demand fetch makes no instance.
    TQOWeakPtr<RV_TNimbraDriveSpaceObserver> weak(space.get());
    space = TQORef<RV_TNimbraDriveSpaceObserver>();
    EXPECT_EQ(weak.LockRef().get(), nullptr);
    RV_TNimbraDriveSpaceObserver::fetchFreeSpaceNow();
    fake.clock().advanceTo(start + 1800.0);
    rovantest::DrainMainRunLoop();
    EXPECT_FALSE(rovantest::WaitUntil([] { return gStandInFetchesCompleted.load() > 3; }, 0.05));
    EXPECT_EQ(weak.LockRef().get(), nullptr);
}
