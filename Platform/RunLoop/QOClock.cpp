#include "Platform/RunLoop/QOClock.h"

#include <chrono>
#include <mutex>
#include <vector>

namespace {

class QOSystemClock final : public QOClock {
public:
    QOTimeInterval now() const override {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
};

// Never destroyed: threads still running while the process exits (the dispatch scheduler's, a
// worker's timer) read the clock until the very end.
union SystemClockStorage {
    QOSystemClock clock;
    SystemClockStorage() : clock() {}
    ~SystemClockStorage() {}
};
SystemClockStorage gSystemClockStorage;
QOSystemClock& gSystemClock = gSystemClockStorage.clock;
std::atomic<QOClock*> gCurrent{&gSystemClockStorage.clock};

struct Observers {
    std::mutex lock;
    std::vector<std::pair<QOClock::ObserverID, std::function<void()>>> list;
    QOClock::ObserverID next = 1;
};

Observers& TheObservers() {
    static Observers* sObservers = new Observers;
    return *sObservers;
}

} // namespace

QOClock* QOClock::Current() {
    return gCurrent.load(std::memory_order_acquire);
}

QOClock* QOClock::System() {
    return &gSystemClock;
}

void QOClock::SetCurrent(QOClock* clock) {
    gCurrent.store(clock ? clock : &gSystemClock, std::memory_order_release);
    NotifyObservers();
}

QOClock::ObserverID QOClock::AddObserver(std::function<void()> onChange) {
    Observers& o = TheObservers();
    std::lock_guard<std::mutex> g(o.lock);
    ObserverID id = o.next++;
    o.list.emplace_back(id, std::move(onChange));
    return id;
}

void QOClock::RemoveObserver(ObserverID id) {
    Observers& o = TheObservers();
    std::lock_guard<std::mutex> g(o.lock);
    for (auto it = o.list.begin(); it != o.list.end(); ++it) {
        if (it->first == id) {
            o.list.erase(it);
            return;
        }
    }
}

void QOClock::NotifyObservers() {
    Observers& o = TheObservers();
    // Observers only wake their schedulers (a cheap, non-reentrant step), so they are called under
    // the lock; that also keeps a scheduler from being woken after it removed itself.
    std::lock_guard<std::mutex> g(o.lock);
    for (auto& [id, fn] : o.list)
        fn();
}

QOFakeClock::QOFakeClock() : fNow(kQOFakeClockOrigin) {}

void QOFakeClock::advance(QOTimeInterval seconds) {
    if (seconds > 0) advanceTo(now() + seconds);
}

void QOFakeClock::advanceTo(QOTimeInterval date) {
    QOTimeInterval cur = fNow.load(std::memory_order_acquire);
    while (date > cur && !fNow.compare_exchange_weak(cur, date, std::memory_order_acq_rel)) {
    }
    if (QOClock::Current() == this) NotifyObservers();
}
