// The scope owner of one inter-application event descriptor: empty when made, disposed of when
// the scope ends. It is the descriptor itself, so it can be handed to the descriptor functions
// wherever they take one (as the result of a coercion, for example).
//
// The constructors and assignments that build a descriptor throw the status (int32_t) when the
// descriptor cannot be made; every assignment first empties what the owner held.
#pragma once

#include "Platform/Events/MEDesc.h"
#include "Platform/Events/MEEvents.h"

#include <cstdint>

class QOURL;
class TRENodeVector;

class StMEDesc : public MEDesc {
public:
    // Selects the items-descriptor constructor.
    struct ForRecording {};

    // An empty descriptor ('null', no data), into which a coercion or a creation can write.
    StMEDesc() noexcept { MEInitializeDesc(this); }
    // A boolean ('bool', one byte).
    explicit StMEDesc(bool value);
    // A file URL ('furl', its text in UTF-8 with whitespace escaped); empty for a URL that yields
    // no text.
    explicit StMEDesc(const QOURL* url);
    // The items descriptor of the nodes (AssignWithURLs).
    StMEDesc(const TRENodeVector& nodes, ForRecording);
    // A duplicate of the descriptor.
    StMEDesc(const StMEDesc& other);
    ~StMEDesc() {
        if (dataHandle) MEDisposeDesc(this);
    }
    StMEDesc& operator=(const StMEDesc&) = delete;

    // A process descriptor ('kpid') for the process id.
    static StMEDesc FromPID(int32_t pid);
    // The process-wide empty descriptor.
    static const StMEDesc& KNullDesc();

    void Assign(bool value);
    void Assign(const QOURL* url);
    // No nodes: empty. One node: the 'furl' of its URL (empty when it has none). Two or more: a
    // 'list' of the 'furl' of each node that has a URL, in order.
    void AssignWithURLs(const TRENodeVector& nodes);

    // Replaces the descriptor by the event's parameter of the keyword, read as `desiredType`. A
    // record asked as a plain type throws -1700; a missing parameter throws -1701 unless
    // `optional`, when the descriptor stays empty. Other failures throw their status.
    void GetParamDescDetails(const MEDesc& event, MEKeyword keyword, DescType desiredType, bool optional);

private:
    void Clear() noexcept {
        if (dataHandle) MEDisposeDesc(this);
        MEInitializeDesc(this);
    }
};
