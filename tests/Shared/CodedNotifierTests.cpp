#include "Shared/TNotifier.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct Receiver : TNotificationReceiver, std::enable_shared_from_this<Receiver> {
    std::vector<unsigned int> noticed;
    int* destroyed = nullptr;
    void Notice(TNotifier*, unsigned int code) override { noticed.push_back(code); }
    std::shared_ptr<TNotificationReceiver> SharedReceiver() const override {
        return std::const_pointer_cast<Receiver>(shared_from_this());
    }
    ~Receiver() override {
        if (destroyed) ++*destroyed;
    }
};

size_t LiveEntries(const TNotifier& n, uint32_t code) {
    size_t live = 0;
    for (auto& e : n.EntriesForCode(code))
        live += !e.expired();
    return live;
}

} // namespace

TEST(CodedNotifier, RegistersOncePerCode) {
    TNotifier notifier;
    auto r = std::make_shared<Receiver>();
    EXPECT_EQ(notifier.StartObserving(*r, 'Tdon'), 0);
    EXPECT_EQ(notifier.StartObserving(*r, 'Tcan'), 0);
    EXPECT_EQ(notifier.StartObserving(*r, 'Tdon'), TNotifier::kAlreadyObserving);
    EXPECT_EQ(TNotifier::kAlreadyObserving, -50);
    EXPECT_EQ(notifier.EntriesForCode('Tdon').size(), 1u);
    EXPECT_EQ(notifier.EntriesForCode('Tcan').size(), 1u);
    EXPECT_EQ(r.use_count(), 1) << "registering keeps no strong reference";
    notifier.Notify('Tdon');
    notifier.Notify('Tcan');
    notifier.Notify('none');
    EXPECT_EQ(r->noticed, (std::vector<unsigned int>{'Tdon', 'Tcan'}));
}

TEST(CodedNotifier, ExpiredEntryStaysInFrontOfANewReceiver) {
    TNotifier notifier;
    auto first = std::make_shared<Receiver>();
    ASSERT_EQ(notifier.StartObserving(*first, 'Tdon'), 0);
    first.reset();
    auto second = std::make_shared<Receiver>();
    EXPECT_EQ(notifier.StartObserving(*second, 'Tdon'), 0) << "an expired entry matches no receiver";
    auto entries = notifier.EntriesForCode('Tdon');
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].expired());
    EXPECT_EQ(entries[1].lock().get(), second.get());
    EXPECT_EQ(LiveEntries(notifier, 'Tdon'), 1u);
    notifier.Notify('Tdon');
    EXPECT_EQ(second->noticed.size(), 1u);
}

TEST(CodedNotifier, DestroyingTheNotifierLeavesReceiversAlone) {
    int destroyed = 0;
    auto r = std::make_shared<Receiver>();
    r->destroyed = &destroyed;
    {
        TNotifier notifier;
        notifier.StartObserving(*r, 'Tdon');
        notifier.StartObserving(*r, 'Tcan');
    }
    EXPECT_EQ(destroyed, 0);
    EXPECT_TRUE(r->noticed.empty());
    EXPECT_EQ(r.use_count(), 1);
}
