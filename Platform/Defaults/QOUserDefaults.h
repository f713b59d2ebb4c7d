// The user-defaults store: by-key access to one preference domain.
//
// The standard store works on the host application's own domain: the host's bundle identifier
// (QOBundle::mainBundle()), or the program's name when the host has none. The by-key operations
// are virtual, so a subclass can redirect them to another domain (or anywhere else); everything
// else in the store goes through them.
#pragma once

#include "Platform/Object/QOObject.h"

class QODictionary;
class QOPreferencesDomain;
class QOString;

class QOUserDefaults : public QOObject {
    QO_CLASS(QOUserDefaults, QOObject)
public:
    // The shared store of the host's domain, made on first use (borrowed; it is never freed, so a
    // reference taken before a reset stays valid).
    static QOUserDefaults* standardUserDefaults();
    // Writes the standard store's pending changes and lets it go: the next call makes a new one.
    static void resetStandardUserDefaults();

    // A store of the host's domain.
    QOUserDefaults* init();

    // The value under the key (borrowed: valid until the calling thread's current pool ends), or
    // null.
    virtual QOObject* objectForKey(const QOString* key);
    // Stores a property-list value under the key; null removes it.
    virtual void setObject_forKey(const QOObject* value, const QOString* key);
    virtual void removeObjectForKey(const QOString* key);
    // Writes what is pending and reads the domain again; false when the write failed.
    virtual bool synchronize();
    // Registers the process's defaults (QOPreferences::RegisterDefaults): read under every
    // domain's stored values, the other stores' too, and never written.
    void registerDefaults(const QODictionary* registrationDictionary);

    // The domain this store works on; null when the host's name cannot name one (the store then
    // holds nothing).
    QOPreferencesDomain* domain() const { return fDomain; }

    // The name of the host's own domain.
    static QOString* HostDomainName();

protected:
    ~QOUserDefaults() override = default;

private:
    QOPreferencesDomain* fDomain = nullptr; // immortal
};
