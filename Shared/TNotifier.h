// TNotifier: for each 32-bit notification code (a four-character code), the receivers that asked
// to be told about it, held weakly and in registration order. Registering never keeps a receiver
// alive; an entry whose receiver has died stays as an expired entry until the notifier goes.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class TNotifier;

// The interface of an object that a notifier tells about codes. A receiver is always owned
// through a shared pointer, which SharedReceiver answers.
class TNotificationReceiver {
public:
    virtual void Notice(TNotifier* notifier, unsigned int code) = 0;
    virtual ~TNotificationReceiver() = default;
    virtual std::shared_ptr<TNotificationReceiver> SharedReceiver() const = 0;
};

class TNotifier {
public:
    // The receiver is already registered for the code.
    static constexpr int32_t kAlreadyObserving = -50;

    TNotifier() = default;
    // Destroys the table (the weak references only: no receiver is called or destroyed).
    ~TNotifier() = default;
    TNotifier(const TNotifier&) = delete;
    TNotifier& operator=(const TNotifier&) = delete;

    // Adds the receiver for `code`: 0, or kAlreadyObserving when it is registered for it already.
    // Any thread. The receiver's SharedReceiver() is called with the notifier's lock held, so it
    // must not call back into this notifier.
    int32_t StartObserving(const TNotificationReceiver& receiver, uint32_t code);

    // Tells every live receiver of `code`, in registration order, on the calling thread. The
    // receivers are called without the lock held, so a receiver may register with this notifier.
    void Notify(uint32_t code);

    // The entries for `code` in registration order, expired ones included (diagnostics and tests).
    std::vector<std::weak_ptr<TNotificationReceiver>> EntriesForCode(uint32_t code) const;

private:
    mutable std::mutex fLock;
    std::unordered_map<uint32_t, std::vector<std::weak_ptr<TNotificationReceiver>>> fReceivers;
};
