// The distributed (cross-process) notification centre.
//
// A distributed notification is a name and an optional string object (the "sender"). It travels
// as a signal on the D-Bus session bus, so every process of the user's session that observes the
// name receives it, the posting process included. Nothing else travels: a user-info dictionary
// is never sent, since any process on the bus may post, and receivers must not take values from
// it. Observers re-read what they need from the real store.
//
// - Observers register for a name (null: any name) and a sender string (null or empty: any
//   sender); names and senders match by string equality.
// - Delivery is asynchronous, on the main run loop (common modes), on the main thread. Before a
//   delivery the preference domains whose files changed are read again, and a post first writes
//   every pending preference change, so a receiver reads what the sender wrote before it posted.
// - Suspension: while the centre is suspended, registrations that deliver immediately still
//   receive every notification; coalescing registrations hold one of each (name, object) and
//   receive it when the centre is resumed. Codes other than deliver-immediately coalesce.
// - Without a reachable session bus (or in a child made by fork without exec) notifications stay
//   inside the process: the posting process still receives its own.
#pragma once

#include "Platform/Object/QONotificationCenter.h"

#include <memory>
#include <type_traits>
#include <utility>

class QOString;

// The platform's suspension-behaviour codes.
enum QONotificationSuspensionBehavior : unsigned long {
    QONotificationSuspensionBehaviorCoalesce = 2,
    QONotificationSuspensionBehaviorDeliverImmediately = 4,
};

class QODistributedNotificationCenter : public QONotificationCenter {
    QO_CLASS(QODistributedNotificationCenter, QONotificationCenter)
public:
    // The process's distributed centre (immortal). It connects to the bus on first use.
    static QODistributedNotificationCenter* defaultCenter();

    // Registers a target and selector (taking the notification) for a name and a sender string.
    void addObserver_selector_name_object_suspensionBehavior(QOObject* observer, QOSel selector,
                                                             const QOString* name, const QOString* object,
                                                             QONotificationSuspensionBehavior behavior);
    // The same with a callable (taking the notification, or nothing); answers the token, as the
    // local centre does.
    template <class F>
    QOObject* addObserverForName_object_suspensionBehavior_usingBlock(
        const QOString* name, const QOString* object, QONotificationSuspensionBehavior behavior, F&& block) {
        using D = std::decay_t<F>;
        return addObserverWithBehavior(
            name, object, behavior,
            std::make_unique<qo_detail::NotificationBlockOf<D>>(D(std::forward<F>(block))));
    }

    // The local centre's registration forms: a filter object must be a string (any other object
    // matches nothing); the behaviour is coalescing.
    void addObserver_selector_name_object(QOObject* observer, QOSel selector, const QOString* name,
                                          const QOObject* object) override;
    void removeObserver(const QOObject* observer) override;
    // Removes the observer's registrations for the name (null: every name) and the sender (null:
    // every sender; matched by string equality).
    void removeObserver_name_object(const QOObject* observer, const QOString* name,
                                    const QOObject* object) override;

    // Sends the notification's name and object to every observing process, this one included.
    // The object must be a string or null (a notification with another object is not sent); the
    // user info is never sent.
    void postNotification(QONotification* notification) override;

    // Suspension (main thread). Resuming delivers what coalescing registrations held, on the main
    // run loop.
    bool suspended() const;
    void setSuspended(bool suspended);

    // Whether notifications travel on a session bus (false: they stay inside the process).
    bool isConnectedToBus();

    // Delivers a notification to this process's observers only, as if it had arrived (used for
    // signals this process detects itself, such as a change of the managed preferences).
    void deliverLocally(const QOString* name, const QOString* object);

protected:
    ~QODistributedNotificationCenter() override;
    QOObject*
    addObserverForName_object_callable(const QOString* name, const QOObject* object,
                                       std::unique_ptr<qo_detail::NotificationBlock> block) override;
    QOObject* addObserverWithBehavior(const QOString* name, const QOString* object,
                                      QONotificationSuspensionBehavior behavior,
                                      std::unique_ptr<qo_detail::NotificationBlock> block);

public:
    struct Impl;

private:
    Impl* impl() const { return fImpl; }
    Impl* fImpl = nullptr;
};
