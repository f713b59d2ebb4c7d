// StChangeValueForKeyHelper: brackets a change of an observable property with its announcements;
// the will-change goes out when the helper is made, the matching did-change when it ends.
#pragma once

#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOSet.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"

#include <optional>

class StChangeValueForKeyHelper {
public:
    // Sends the object will-change for the key at once.
    StChangeValueForKeyHelper(QOObject* object, const TString& key);
    // The matching did-change: by indexes when an indexed change kind is set, else by set
    // mutation when a set-mutation kind is set, else the plain one.
    ~StChangeValueForKeyHelper();
    StChangeValueForKeyHelper(const StChangeValueForKeyHelper&) = delete;
    StChangeValueForKeyHelper& operator=(const StChangeValueForKeyHelper&) = delete;

private:
    TQORef<QOObject> fObject; // kept until its did-change has gone out
    TString fKey;
    TQORef<QOIndexSet> fIndexes;
    std::optional<QOKeyValueChange> fIndexedChangeKind;
    TQORef<QOSet> fObjects;
    std::optional<QOKeyValueSetMutationKind> fSetMutationKind;
};
