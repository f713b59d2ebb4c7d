// The open-container manager: counting per container, its two notifications, nodes without a
// URL, closes held back during a view-style switch (with the counted set-up kept), snapshots,
// and the life of the manager.
#include "Shared/TOpenContainerManager.h"

#include "Browser/RVRovanViewGutsController.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONotificationCenter.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TRENode NodeAt(const std::filesystem::path& path) {
    QOAutoreleasePool pool;
    return TRENode(QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str())));
}

class OpenContainers : public rovantest::FakeClockTest {
protected:
    void SetUp() override {
        rovantest::FakeClockTest::SetUp();
        fDir.dir("a");
        fDir.dir("b");
        fA = NodeAt(fDir / "a");
        fB = NodeAt(fDir / "b");
        ASSERT_TRUE(fA && fB);
        for (const QOString* name : {kOpenContainerManagerDidOpenContainerNotification,
                                     kOpenContainerManagerDidCloseContainerNotification}) {
            const bool opened = name == kOpenContainerManagerDidOpenContainerNotification;
            fObservers.emplace_back(
                QONotificationCenter::defaultCenter()->addObserverForName_object_usingBlock(
                    name, nullptr, [this, opened](QONotification* note) {
                        auto* object = static_cast<RVNode*>(
                            note->userInfo()->objectForKey(kOpenContainerManagerContainerNodeKey));
                        fEvents.push_back({opened, TRENode(object)});
                    }));
        }
    }
    void TearDown() override {
        for (const TQORef<QOObject>& observer : fObservers)
            QONotificationCenter::defaultCenter()->removeObserver(observer.get());
        TOpenContainerManager::Finalize();
        rovantest::DrainMainRunLoop();
        rovantest::FakeClockTest::TearDown();
    }

    struct Event {
        bool opened;
        TRENode node;
        bool operator==(const Event&) const = default;
    };
    rovantest::TempDir fDir;
    TRENode fA, fB;
    std::vector<TQORef<QOObject>> fObservers;
    std::vector<Event> fEvents;
};

TEST_F(OpenContainers, CountsUsesAndAnnouncesTheFirstAndTheLast) {
    TOpenContainerManager* manager = TOpenContainerManager::Instance();
    manager->OpenContainer(fA);
    manager->OpenContainer(fA);
    manager->CloseContainer(fA);
    EXPECT_EQ(fEvents, (std::vector<Event>{{true, fA}}));
    EXPECT_EQ(manager->GetOpenContainers(), (TOpenContainerManager::OpenContainers{{fA, 1}}));

    // A snapshot does not follow later changes.
    const TOpenContainerManager::OpenContainers snapshot = manager->GetOpenContainers();
    manager->CloseContainer(fA);
    EXPECT_EQ(snapshot.size(), 1u);
    EXPECT_TRUE(manager->GetOpenContainers().empty());
    EXPECT_EQ(fEvents, (std::vector<Event>{{true, fA}, {false, fA}}));
}

TEST_F(OpenContainers, NodesWithoutAURLAndClosesOfWhatIsNotOpenChangeNothing) {
    TOpenContainerManager* manager = TOpenContainerManager::Instance();
    manager->OpenContainer(TRENode());
    manager->CloseContainer(TRENode());
    // Callers pair each close with an open; one that is not is ignored, and announces nothing.
    manager->CloseContainer(fB);
    manager->OpenContainer(fB);
    EXPECT_EQ(manager->GetOpenContainers(), (TOpenContainerManager::OpenContainers{{fB, 1}}));
    EXPECT_EQ(fEvents, (std::vector<Event>{{true, fB}}));
}

TEST_F(OpenContainers, AViewStyleSwitchHoldsClosesUntilTheNextTurn) {
    RVRovanViewGutsController::initializeCounted(); // the browser view that shows A
    TOpenContainerManager* manager = TOpenContainerManager::Instance();
    manager->OpenContainer(fA);
    manager->OpenContainer(fB);

    // The switch: the old view closes A and B, the new one opens A again.
    manager->SetSwitchingViewStyles(true);
    manager->CloseContainer(fA);
    manager->CloseContainer(fB);
    manager->OpenContainer(fA);
    EXPECT_EQ(manager->GetOpenContainers(), (TOpenContainerManager::OpenContainers{{fA, 2}, {fB, 1}}));

    // The old view goes away; the pending closes keep the library set up.
    RVRovanViewGutsController::finalizeCounted();
    EXPECT_TRUE(RovanKitInitialized());

    rovantest::SpinMainRunLoopUntil([] { return !RovanKitInitialized(); });
    EXPECT_FALSE(RovanKitInitialized());
    // A was shown before and after: no notification about it. B was closed for good.
    EXPECT_EQ(fEvents, (std::vector<Event>{{true, fA}, {true, fB}, {false, fB}}));
    // The last count went with the closes, and the teardown destroyed the manager.
    EXPECT_EQ(TOpenContainerManager::Instance(false), nullptr);
}

TEST_F(OpenContainers, TheFlagIsClearedByTheFirstHeldClose) {
    RVRovanViewGutsController::initializeCounted();
    TOpenContainerManager* manager = TOpenContainerManager::Instance();
    manager->OpenContainer(fA);
    manager->OpenContainer(fA);
    manager->SetSwitchingViewStyles(true);
    manager->CloseContainer(fA);
    EXPECT_EQ(manager->GetOpenContainers(), (TOpenContainerManager::OpenContainers{{fA, 2}}));
    rovantest::SpinMainRunLoopFor(0.001);
    EXPECT_EQ(manager->GetOpenContainers(), (TOpenContainerManager::OpenContainers{{fA, 1}}));
    // Not switching any more: a close takes effect at once.
    manager->CloseContainer(fA);
    EXPECT_TRUE(manager->GetOpenContainers().empty());
    RVRovanViewGutsController::finalizeCounted();
    EXPECT_FALSE(RovanKitInitialized());
}

TEST_F(OpenContainers, TheManagerIsMadeOnDemandAndMadeAgainAfterFinalize) {
    TOpenContainerManager::Finalize();
    EXPECT_EQ(TOpenContainerManager::Instance(false), nullptr);
    EXPECT_EQ(TOpenContainerManager::Instance(false), nullptr);
    TOpenContainerManager* manager = TOpenContainerManager::Instance();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(TOpenContainerManager::Instance(false), manager);
    manager->OpenContainer(fA);
    TOpenContainerManager::Finalize();
    EXPECT_TRUE(TOpenContainerManager::Instance()->GetOpenContainers().empty());
}

} // namespace
