// Small object classes shared by the tests of the holders, casts and weak pointers.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Shared/Tavin/TMarkTornDown.h"

#include <atomic>

// A plain object that counts its deallocations.
class RVTestCounted : public QOObject {
    QO_CLASS(RVTestCounted, QOObject)
public:
    static std::atomic<int> sDeallocs;

protected:
    ~RVTestCounted() override { ++sDeallocs; }
};

class RVTestCountedSub : public RVTestCounted {
    QO_CLASS(RVTestCountedSub, RVTestCounted)
};

// An unrelated class.
class RVTestOther : public QOObject {
    QO_CLASS(RVTestOther, QOObject)
};

// A protocol and an adopter of it.
class RVTestGreeter : public virtual QOProtocol {
    QO_PROTOCOL(RVTestGreeter)
public:
    virtual int greet() = 0;
};

class RVTestGreeterImpl : public RVTestCounted, public RVTestGreeter {
    QO_CLASS(RVTestGreeterImpl, RVTestCounted)
public:
    int greet() override { return 42; }
};

// An adopter of the tear-down protocol.
class RVTestTearable : public RVTestCounted, public TMarkTornDown {
    QO_CLASS(RVTestTearable, RVTestCounted)
public:
    bool isTornDown() const override { return fTornDown; }
    void setTornDown(bool tornDown) override {
        ++fSetCalls;
        fTornDown = tornDown;
    }
    // Tear-down whose body runs at most once.
    void aboutToTearDown() override {
        if (MarkTornDown(this)) return;
        ++fTearDowns;
    }
    int setCalls() const { return fSetCalls; }
    int tearDowns() const { return fTearDowns; }

private:
    bool fTornDown = false;
    int fSetCalls = 0;
    int fTearDowns = 0;
};

// Answers the torn-down query by registering the selector, without adopting the protocol.
class RVTestSelectorTearable : public RVTestCounted {
    QO_CLASS(RVTestSelectorTearable, RVTestCounted)
public:
    bool isTornDown() const { return fTornDown; }
    void markTornDown() { fTornDown = true; }

private:
    bool fTornDown = false;
};

// Has a member called isTornDown that is not registered: never torn down.
class RVTestUnregisteredTearable : public RVTestCounted {
    QO_CLASS(RVTestUnregisteredTearable, RVTestCounted)
public:
    bool isTornDown() const { return true; }
};
