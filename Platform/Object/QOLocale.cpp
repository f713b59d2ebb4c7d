/*
 * Wraps locale identifiers and named time zones as objects, leaning on ICU for canonical names,
 * measurement systems and zone offsets. Both kinds come from autoreleasing factories over an init
 * method. A locale takes whatever identifier it is given, while a zone exists only if ICU knows
 * its name. The default zone is the one piece of shared state, kept under a mutex; until one is
 * set, the zone is worked out from the environment and system files on each request.
 */
#include "Platform/Object/QOLocale.h"

#include "Platform/Object/QOString.h"

#include <unicode/ucal.h>
#include <unicode/uloc.h>
#include <unicode/ulocdata.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>

QO_DEFINE_CLASS_META(QOLocale, QOObject, QOClass, kKFTypeIDLocale)
QO_END_CLASS

QO_DEFINE_CLASS_META(QOTimeZone, QOObject, QOClass, kKFTypeIDTimeZone)
QO_END_CLASS

namespace {

QOString* Pooled(const std::string& utf8) {
    QOString* s = QOString::newWithUTF8(utf8.data(), utf8.size());
    return s ? static_cast<QOString*>(s->autorelease()) : QOString::emptyString();
}

// Turns "de-DE@calendar=buddhist" into "de_DE". If ICU reports an error or yields nothing, the
// input comes back as it was, keywords included.
std::string Canonical(const char* id) {
    char out[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode err = U_ZERO_ERROR;
    uloc_canonicalize(id, out, sizeof out - 1, &err);
    if (U_FAILURE(err) || !out[0]) return id;
    // Keep only language, script and region (no keywords such as "@calendar=...").
    std::string s(out);
    size_t at = s.find('@');
    if (at != std::string::npos) s.erase(at);
    return s;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// QOLocale

QOLocale* QOLocale::currentLocale() {
    // The environment's settings, as the Unicode library reads them (LC_ALL, LC_MESSAGES, LANG).
    const char* id = uloc_getDefault();
    return localeWithLocaleIdentifier(Pooled(Canonical(id ? id : "en_US_POSIX")));
}

QOLocale* QOLocale::localeWithLocaleIdentifier(const QOString* identifier) {
    return static_cast<QOLocale*>((new QOLocale)->initWithLocaleIdentifier(identifier)->autorelease());
}

// Null and empty identifiers both become the empty string, so the identifier is set once this has
// run; isEqual and hash use it without a null check.
QOLocale* QOLocale::initWithLocaleIdentifier(const QOString* identifier) {
    std::string id = identifier ? identifier->utf8() : std::string();
    fIdentifier = id.empty() ? QOString::emptyString() : Pooled(Canonical(id.c_str()));
    return this;
}

// Only the US system counts as not metric: the UK's mixed system and a failed lookup both give
// true. An empty identifier is looked up as "root".
bool QOLocale::usesMetricSystem() const {
    const std::string id = fIdentifier ? fIdentifier->utf8() : std::string();
    UErrorCode err = U_ZERO_ERROR;
    const UMeasurementSystem system = ulocdata_getMeasurementSystem(id.empty() ? "root" : id.c_str(), &err);
    return U_FAILURE(err) || system != UMS_US;
}

bool QOLocale::isEqual(const QOObject* other) const {
    if (other == this) return true;
    if (!other || !other->isKindOfClass(QOLocale::Class())) return false;
    return static_cast<const QOLocale*>(other)->fIdentifier->isEqualToString(fIdentifier);
}

size_t QOLocale::hash() const {
    return fIdentifier->hash();
}

// ---------------------------------------------------------------------------------------------
// QOTimeZone

namespace {

// Allocated once and never destroyed, so code running during process exit can still lock it.
std::mutex& DefaultLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}
QOTimeZone* gDefaultZone = nullptr; // owned; guarded by DefaultLock

// Rejects unknown names up front, because ucal_open would quietly use GMT for them.
bool KnownZone(const std::u16string& name) {
    UChar canonical[128];
    UBool isSystem = false;
    UErrorCode err = U_ZERO_ERROR;
    ucal_getCanonicalTimeZoneID(reinterpret_cast<const UChar*>(name.data()),
                                static_cast<int32_t>(name.size()), canonical, 128, &isSystem, &err);
    return U_SUCCESS(err);
}

// The system zone's name: TZ (a name, optionally after ':'), else the target of /etc/localtime
// below a "zoneinfo/" folder, else /etc/timezone, else UTC.
std::string SystemZoneName() {
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        std::string s(tz[0] == ':' ? tz + 1 : tz);
        size_t zi = s.find("zoneinfo/");
        // Skips the 9 characters of "zoneinfo/", so "/usr/share/zoneinfo/Europe/Paris" gives
        // "Europe/Paris". A TZ of just ":" leaves nothing, and the search goes on.
        if (zi != std::string::npos) s.erase(0, zi + 9);
        if (!s.empty()) return s;
    }
    char target[4096];
    ssize_t n = ::readlink("/etc/localtime", target, sizeof target - 1);
    if (n > 0) {
        // readlink writes no terminating zero, so the length must come from n.
        std::string s(target, static_cast<size_t>(n));
        size_t zi = s.find("zoneinfo/");
        if (zi != std::string::npos) return s.substr(zi + 9);
    }
    if (FILE* f = std::fopen("/etc/timezone", "r")) {
        char line[256] = {};
        bool ok = std::fgets(line, sizeof line, f) != nullptr;
        std::fclose(f);
        if (ok) {
            std::string s(line);
            while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
                s.pop_back();
            if (!s.empty()) return s;
        }
    }
    return "UTC";
}

} // namespace

QOTimeZone* QOTimeZone::systemTimeZone() {
    std::string name = SystemZoneName();
    QOString* s = QOString::newWithUTF8(name.data(), name.size());
    QOTimeZone* z = nullptr;
    if (s) {
        z = timeZoneWithName(s);
        s->release();
    }
    // A name ICU doesn't know leads straight to UTC; the remaining sources are not tried.
    return z ? z : timeZoneWithName(QOSTR("UTC"));
}

QOTimeZone* QOTimeZone::defaultTimeZone() {
    {
        std::lock_guard<std::mutex> g(DefaultLock());
        // Retained while the lock is held, or another thread could replace and free the zone
        // before the caller gets it.
        if (gDefaultZone) return static_cast<QOTimeZone*>(gDefaultZone->retain()->autorelease());
    }
    return systemTimeZone();
}

// Null clears the default. Retaining first keeps setting the same zone again harmless, and the old
// zone is released after unlocking so that no destructor runs under the lock.
void QOTimeZone::setDefaultTimeZone(QOTimeZone* zone) {
    if (zone) zone->retain();
    QOTimeZone* old;
    {
        std::lock_guard<std::mutex> g(DefaultLock());
        old = gDefaultZone;
        gDefaultZone = zone;
    }
    if (old) old->release();
}

QOTimeZone* QOTimeZone::timeZoneWithName(const QOString* name) {
    QOTimeZone* z = (new QOTimeZone)->initWithName(name);
    return z ? static_cast<QOTimeZone*>(z->autorelease()) : nullptr;
}

// On failure the object releases itself, so callers must go on with the returned pointer only.
QOTimeZone* QOTimeZone::initWithName(const QOString* name) {
    if (!name || !name->length() || !KnownZone(std::u16string(name->view()))) {
        release();
        return nullptr;
    }
    fName = QOStrong<QOString>::Adopt(name->copyString());
    return this;
}

long QOTimeZone::secondsFromGMTForTimeInterval(double timeIntervalSinceReferenceDate) const {
    UErrorCode err = U_ZERO_ERROR;
    UCalendar* cal = ucal_open(reinterpret_cast<const UChar*>(fName->characters()),
                               static_cast<int32_t>(fName->length()), "", UCAL_GREGORIAN, &err);
    if (U_FAILURE(err)) return 0;
    // ICU counts milliseconds from 1970, so an interval of 0 becomes 978307200000, the start of
    // 2001 in UTC.
    ucal_setMillis(cal, (timeIntervalSinceReferenceDate + 978307200.0) * 1000.0, &err);
    int32_t zone = ucal_get(cal, UCAL_ZONE_OFFSET, &err);
    int32_t dst = ucal_get(cal, UCAL_DST_OFFSET, &err);
    ucal_close(cal);
    // Both offsets are in milliseconds: Berlin in summer gives (3600000 + 3600000) / 1000 = 7200.
    // A result of 0 can mean GMT or an ICU error.
    return U_SUCCESS(err) ? (zone + dst) / 1000 : 0;
}

bool QOTimeZone::isEqual(const QOObject* other) const {
    if (other == this) return true;
    if (!other || !other->isKindOfClass(QOTimeZone::Class())) return false;
    // Compares names as given, not canonical ones, so two aliases of one zone are unequal.
    return static_cast<const QOTimeZone*>(other)->fName->isEqualToString(fName);
}

size_t QOTimeZone::hash() const {
    return fName->hash();
}
