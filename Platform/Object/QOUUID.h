// Universally unique identifiers (random, version 4) with their text form.
#pragma once

#include "Platform/Object/QOObject.h"

#include <array>
#include <cstdint>

class QOString;

class QOUUID : public QOObject {
    QO_CLASS(QOUUID, QOObject)
public:
    using Bytes = std::array<uint8_t, 16>;

    // A new random identifier (autoreleased).
    static QOUUID* UUID();
    // Reads "E621E1F8-C36C-495A-93FC-0C247A3E6E5F" (either case); null when malformed.
    static QOUUID* UUIDWithString(const QOString* s);

    QOUUID* init(); // random
    QOUUID* initWithBytes(const Bytes& bytes);

    const Bytes& bytes() const { return fBytes; }
    // Upper-case text with hyphens (autoreleased).
    QOString* UUIDString() const;

    bool isEqual(const QOObject* other) const override;
    size_t hash() const override;
    QOString* description() const override { return UUIDString(); }
    QOObject* copy() const override { return retain(); }

private:
    Bytes fBytes{};
};
