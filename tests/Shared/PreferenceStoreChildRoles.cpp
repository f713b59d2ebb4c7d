// The roles of the helper processes of the preference store tests. When ROVAN_PREFSTORE_CHILD is
// set, the role runs while the test binary starts, before the test framework, and the process
// ends with the role's status. Variables:
//   ROVAN_PREFSTORE_ID, ROVAN_PREFSTORE_VALUE   the boolean preference to write ("1" or "0")
//   ROVAN_PREFSTORE_READY                       the distributed notification that says "listening"
#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Defaults/QODistributedNotificationCenter.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Shared/RV_TUserDefaults.h"
#include "support/RunLoopSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

UDefaults::RegistryID EnvID() {
    return UDefaults::RegistryID(std::atoi(Env("ROVAN_PREFSTORE_ID").c_str()));
}

// Writes one boolean through the store and makes sure it reached the file.
int WriteBool() {
    RV_TUserDefaults::setBool_forRegID(Env("ROVAN_PREFSTORE_VALUE") == "1", EnvID());
    return RV_TUserDefaults::synchronize(QOClassMsg{}) ? 0 : 3;
}

// Listens for local change notifications of the id (with the registry's own key as object), says
// it is ready, and answers 0 once one arrives after which the store reads the id as true; 3 when
// none came, 4 when a notification carried another object.
int WatchForTrue() {
    UDefaults::RegistryID id = EnvID();
    KFStringRef key = UDefaults::StrKey(id).StringRef();
    RV_TUserDefaults::userDefaults(); // its forwarder re-posts what arrives
    QODistributedNotificationCenter* centre = QODistributedNotificationCenter::defaultCenter();
    if (!centre->isConnectedToBus()) return 2;
    bool sawTrue = false, wrongObject = false;
    QOObject* token = QONotificationCenter::defaultCenter()->addObserverForName_object_usingBlock(
        kRovanPreferencesChangedNotification, key, [&](QONotification* note) {
            if (note->object() != key) wrongObject = true;
            // The notification carries no value: the store is read again.
            if (RV_TUserDefaults::boolForRegID(id)) sawTrue = true;
        });
    QOString* ready = QOString::stringWithUTF8String(Env("ROVAN_PREFSTORE_READY").c_str());
    centre->postNotificationName_object(ready, nullptr);
    bool heard = rovantest::SpinMainRunLoopUntil([&] { return sawTrue; }, 30.0);
    QONotificationCenter::defaultCenter()->removeObserver(token);
    if (wrongObject) return 4;
    return heard ? 0 : 3;
}

int RunRole(const std::string& role) {
    QOAutoreleasePool pool;
    InitializeFormatter();
    if (role == "write-bool") return WriteBool();
    if (role == "watch-for-true") return WatchForTrue();
    return 100;
}

struct RoleDispatch {
    RoleDispatch() {
        if (const char* role = std::getenv("ROVAN_PREFSTORE_CHILD")) _exit(RunRole(role));
    }
} gRoleDispatch;

} // namespace
