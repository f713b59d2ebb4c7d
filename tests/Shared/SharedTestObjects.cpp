/*
 * Registers the shared test classes with the object system; the isTornDown entries decide which
 * classes answer that selector, and RVTestUnregisteredTearable has none.
 */
#include "SharedTestObjects.h"

// Subclass deallocations count too, and nothing here resets the total, so compare against a value
// read beforehand.
std::atomic<int> RVTestCounted::sDeallocs{0};

QO_DEFINE_PROTOCOL(RVTestGreeter, {"greet"})

QO_DEFINE_CLASS(RVTestCounted, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(RVTestCountedSub, RVTestCounted)
QO_END_CLASS

QO_DEFINE_CLASS(RVTestOther, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(RVTestGreeterImpl, RVTestCounted)
QO_ADOPTS(RVTestGreeter)
QO_END_CLASS

QO_DEFINE_CLASS(RVTestTearable, RVTestCounted)
QO_METHOD(isTornDown, "isTornDown")
QO_METHOD(setTornDown, "setTornDown:")
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_ADOPTS(TMarkTornDown)
QO_END_CLASS

QO_DEFINE_CLASS(RVTestSelectorTearable, RVTestCounted)
QO_METHOD(isTornDown, "isTornDown")
QO_END_CLASS

QO_DEFINE_CLASS(RVTestUnregisteredTearable, RVTestCounted)
QO_END_CLASS
