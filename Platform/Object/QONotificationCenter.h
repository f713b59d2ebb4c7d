// Notifications and the process's local notification centre.
//
// A notification has a name, an object (usually the sender) and an optional user-info
// dictionary. An observer registers for a name (or any name, with null) and an object filter
// (or any object, with null): names match by string equality, the filter by identity, so an
// equal but distinct string object does not match a filter. Posting delivers synchronously, on
// the posting thread, to every matching registration in the order they were made.
//
// Adding, removing and posting are safe from any thread at once. A target/selector observer
// is not retained by the centre; it is kept alive for the length of each delivery, and one that
// is gone receives nothing. A removal that returns stops every later delivery to the observer
// (a delivery already running on another thread finishes).
#pragma once

#include "Platform/Object/QOObject.h"

#include <memory>
#include <type_traits>
#include <utility>

class QODictionary;
class QOString;

class QONotification : public QOObject {
    QO_CLASS(QONotification, QOObject)
public:
    // Autoreleased notifications. The name is copied; the object and user info are retained.
    static QONotification* notificationWithName_object(const QOString* name, const QOObject* object);
    static QONotification* notificationWithName_object_userInfo(const QOString* name, const QOObject* object,
                                                                const QODictionary* userInfo);
    QONotification* initWithName_object_userInfo(const QOString* name, const QOObject* object,
                                                 const QODictionary* userInfo);

    QOString* name() const { return fName; }
    QOObject* object() const { return fObject; }
    QODictionary* userInfo() const { return fUserInfo; }

    QOString* description() const override;

protected:
    ~QONotification() override;

private:
    QOString* fName = nullptr;
    QOObject* fObject = nullptr;
    QODictionary* fUserInfo = nullptr;
};

namespace qo_detail {
// A callable registered with addObserverForName_object_usingBlock.
struct NotificationBlock {
    virtual ~NotificationBlock() = default;
    virtual void call(QONotification* note) = 0;
};
template <class F> struct NotificationBlockOf final : NotificationBlock {
    F fn;
    explicit NotificationBlockOf(F&& f) : fn(std::move(f)) {}
    void call(QONotification* note) override {
        if constexpr (std::is_invocable_v<F&, QONotification*>)
            fn(note);
        else
            fn();
    }
};
} // namespace qo_detail

class QONotificationCenter : public QOObject {
    QO_CLASS(QONotificationCenter, QOObject)
public:
    // The process's local centre (immortal).
    static QONotificationCenter* defaultCenter();

    QONotificationCenter* init() { return this; }

    // Registers `observer` to receive `selector` (one parameter, the notification) for
    // notifications named `name` (null: any) from `object` (null: any). The same observer may
    // register several times; each registration delivers.
    virtual void addObserver_selector_name_object(QOObject* observer, QOSel selector, const QOString* name,
                                                  const QOObject* object);
    // Registers a callable (taking the notification, or nothing). The answer is the registration's
    // token, borrowed: the centre keeps it until removeObserver(token), which also lets the
    // callable go (after any delivery running at that moment).
    template <class F>
    QOObject* addObserverForName_object_usingBlock(const QOString* name, const QOObject* object, F&& block) {
        using D = std::decay_t<F>;
        return addObserverForName_object_callable(
            name, object, std::make_unique<qo_detail::NotificationBlockOf<D>>(D(std::forward<F>(block))));
    }
    // Removes every registration of the observer (or token).
    virtual void removeObserver(const QOObject* observer);
    // Removes the observer's registrations for the name (null: every name) and the object
    // (null: every object).
    virtual void removeObserver_name_object(const QOObject* observer, const QOString* name,
                                            const QOObject* object);

    // Delivers synchronously on the calling thread. A notification without a name is ignored.
    virtual void postNotification(QONotification* notification);
    void postNotificationName_object(const QOString* name, const QOObject* object);
    void postNotificationName_object_userInfo(const QOString* name, const QOObject* object,
                                              const QODictionary* userInfo);

protected:
    ~QONotificationCenter() override;
    virtual QOObject* addObserverForName_object_callable(const QOString* name, const QOObject* object,
                                                         std::unique_ptr<qo_detail::NotificationBlock> block);

private:
    struct Registry;
    Registry* registry() const;
    mutable std::atomic<Registry*> fRegistry{nullptr};
};
