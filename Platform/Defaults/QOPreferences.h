// The preference library: persistent per-user domains of preferences.
//
// A domain is a dictionary of property-list values, kept in the XML property list
// `$XDG_CONFIG_HOME/rovan/<domain>.plist` and shared by every process of the user. A managed
// (forced) layer, `${ROVAN_MANAGED_DIR:-/etc/xdg/rovan/managed}/<domain>.plist`, holds values that
// win over the user's in every read and cannot be written.
//
// - Reads are answered from memory, from an immutable snapshot of the domain, without a lock: a
//   thread keeps the snapshot it last read and swaps it only after a change. A value read is
//   borrowed; it stays valid at least until the calling thread's current autorelease pool ends.
// - A write changes memory at once (the next read on any thread sees it) and reaches the file
//   soon after (a fraction of a second), at `synchronize`, before any distributed notification is
//   sent, and at normal process exit. The file is merged under an advisory lock, so two processes
//   writing different keys never lose each other's keys, and replaced atomically (temporary file,
//   fsync, rename), so a crash leaves either the old or the new file.
// - A change of a domain's files made by another process is noticed through inotify; the domain
//   is reloaded and kQOPreferencesDidChangeNotification is posted on the main run loop, on the
//   default local centre, with QOPreferences::library() as its object. The process's own writes
//   raise none.
// - A file that is missing reads as an empty domain. In a file that is read, a value that does not
//   parse is left out and the others are kept. A file that does not parse at all (damaged, or being
//   rewritten in place by another program) reads as empty when the domain is first read, and
//   later leaves the values last read in place. Before a write replaces a file that did not parse
//   in full, the file is kept next to itself as `<domain>.plist.corrupt`, and a message is logged.
#pragma once

#include "Platform/Object/KFPropertyList.h"
#include "Platform/Object/KFTypes.h"
#include "Platform/Object/QOObject.h"

#include <atomic>
#include <cstdint>
#include <string>

class QODictionary;
class QOString;

// Posted on the main run loop, on the default local centre, when another process (or the
// administrator, for the managed layer) changed a domain's files. The object is
// QOPreferences::library(); the user info holds the domain's name under kQOPreferencesDomainKey.
extern QOString* const kQOPreferencesDidChangeNotification; // "QOPreferencesDidChangeNotification"
extern QOString* const kQOPreferencesDomainKey;             // "domain"

class QOPreferencesDomain final : public QOObject {
    QO_CLASS(QOPreferencesDomain, QOObject)
public:
    // The domain of a name, made on first use and kept for the life of the process (immortal).
    // Null for a name that cannot be a file name: empty, longer than 200 bytes, holding "/", a
    // control character or NUL, or beginning with ".".
    static QOPreferencesDomain* domainNamed(const QOString* name);

    QOString* name() const;
    // The user's file and the managed file of the domain.
    const std::string& filePath() const;
    const std::string& managedFilePath() const;

    // -- Reads (any thread, no lock). Borrowed: valid until the calling thread's current pool ends.
    // The value under the key: the managed value when there is one, else the user's, else the
    // registered default (QOPreferences::RegisterDefaults); null when there is none.
    QOObject* objectForKey(const QOString* key) const;
    // The whole domain as read (managed values over the user's over the registered defaults), an
    // immutable dictionary.
    QODictionary* dictionaryRepresentation() const;
    // The same, and the generation it belongs to.
    QODictionary* dictionaryRepresentationAndGeneration(uint64_t* generation) const;
    // Moves whenever what the reads answer is replaced (a write that changes memory, a reload, a
    // merge with the file). One atomic load: a reader that keeps something it derived from the
    // domain compares this to know whether it is still current.
    uint64_t generation() const { return fGeneration.load(std::memory_order_acquire); }

    // -- Writes (any thread). A null value removes the key. Answers false, and changes nothing,
    // for a null key, for a key the managed layer forces, or for a value a property list cannot
    // hold. The value is copied (deeply), so later edits of a mutable value do not reach the
    // domain.
    bool setObject_forKey(const QOObject* value, const QOString* key);
    bool removeObjectForKey(const QOString* key) { return setObject_forKey(nullptr, key); }

    // Writes the pending changes now (merged with the file), then reads both files again. Answers
    // false when the changes could not be written; they stay pending and are tried again later.
    bool synchronize();
    // Reads both files now, whether or not a change was signalled. Answers whether the domain
    // changed. Another process's change posts the did-change notification, as the watcher does.
    bool reloadNow();
    // Whether changes made here have not reached the file yet.
    bool hasPendingChanges() const;

    struct State;

protected:
    ~QOPreferencesDomain() override;

private:
    State* fState = nullptr;
    std::atomic<uint64_t> fGeneration{1};
    friend struct QOPreferencesAccess;
};

class QOPreferences {
public:
    QOPreferences() = delete;

    // The library's own object: the object of kQOPreferencesDidChangeNotification (immortal).
    static QOObject* library();

    // The folder of the user's domain files and of the managed files, as resolved now from the
    // environment (a domain resolves them once, when it is first used).
    static std::string UserFolder();
    static std::string ManagedFolder();

    // Writes the pending changes of every domain. Answers false when one could not be written.
    static bool SynchronizeAllPendingChanges();
    // Reads again every domain whose files have changed on disk since they were last read or
    // written (a cheap status check of each file). The distributed notification centre calls this
    // before it delivers, so that a receiver reads what the sender wrote before it posted.
    static void ReloadChangedDomains();

    // The registered defaults of the process: each value (a property-list value, copied) is what
    // every domain reads under the key while neither the user's file nor the managed file holds
    // one. Kept in memory only: never written to a file, and a later registration of a key
    // replaces the earlier one. Values a property list cannot hold are skipped.
    static void RegisterDefaults(const QODictionary* defaults);

    // Tests: forgets every domain (without writing what is pending) and the registered defaults,
    // so that the next lookup resolves the folders from the environment again. Domains already
    // handed out stay valid but no longer read or write files.
    static void ResetForTesting();
    // Tests: while set, the watcher drops the file events it receives (so a test can tell the
    // reads made for other reasons from the watcher's). ResetForTesting clears it.
    static void IgnoreFileEventsForTesting(bool ignore);
};

// -- Core-object forms. The application id names the domain.
// The value under the key (+1), or null.
KFPropertyListRef KFPreferencesCopyAppValue(KFStringRef key, KFStringRef applicationID);
// Stores the value (null removes the key).
void KFPreferencesSetAppValue(KFStringRef key, KFPropertyListRef value, KFStringRef applicationID);
// The domain's synchronize.
bool KFPreferencesAppSynchronize(KFStringRef applicationID);
