// Forwarding of performs by selector, and the signatures of registered members.
#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOResponder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class QOFwdTarget : public QOObject {
    QO_CLASS(QOFwdTarget, QOObject)
public:
    void cmdOpen(QOObject* sender) {
        ++opened;
        lastSender = sender;
    }
    bool validateOpen(QOObject*) const { return true; }
    int64_t add(int64_t a, uint32_t b) { return a + b; }
    double scale(double d, bool twice) { return twice ? d * 2 : d; }
    QOSel selectorFor(int which) const { return which ? QOSel("cmdOpen:") : QOSel(); }
    void takesString(const std::string&) {}

    int opened = 0;
    QOObject* lastSender = nullptr;
};

QO_DEFINE_CLASS(QOFwdTarget, QOObject)
QO_METHOD(cmdOpen, "cmdOpen:")
QO_METHOD(validateOpen, "validateOpen:")
QO_METHOD(add, "add:to:")
QO_METHOD(scale, "scale:twice:")
QO_METHOD(selectorFor, "selectorFor:")
QO_METHOD(takesString, "takesString:")
QO_RESPONDS("answeredElsewhere:")
QO_END_CLASS

// A plain object (no responder) that answers the "cmd…" and "validate…" selectors by handing
// them to its target, as a pane hands its commands to the view it shows.
class QOFwdForwarder : public QOObject {
    QO_CLASS(QOFwdForwarder, QOObject)
public:
    bool respondsToSelector(QOSel sel) const override {
        const std::string name = sel.name();
        if (target && (name.rfind("cmd", 0) == 0 || name.rfind("validate", 0) == 0)) return true;
        return QOObject::respondsToSelector(sel);
    }
    QOObject* forwardingTargetForSelector(QOSel sel) const override {
        return target && target->respondsToSelector(sel) ? target : nullptr;
    }
    int own() const { return 7; }

    QOFwdTarget* target = nullptr;
};

QO_DEFINE_CLASS(QOFwdForwarder, QOObject)
QO_METHOD(own, "own")
QO_END_CLASS

// A responder whose forwarding target answers for it.
class QOFwdResponder : public QOResponder {
    QO_CLASS(QOFwdResponder, QOResponder)
public:
    QOObject* forwardingTargetForSelector(QOSel) const override { return target; }
    QOFwdTarget* target = nullptr;
};

QO_DEFINE_CLASS(QOFwdResponder, QOResponder)
QO_END_CLASS

TEST(QOForwarding, PerformsOfForwardedSelectorsReachTheTarget) {
    QOFwdTarget* target = new QOFwdTarget;
    QOFwdForwarder* forwarder = new QOFwdForwarder;
    forwarder->target = target;

    // The forwarder claims the selector: the toolkit's lookup takes it as the target, and the
    // perform goes on to the forwarding target instead of aborting.
    ASSERT_TRUE(forwarder->respondsToSelector(QOSel("cmdOpen:")));
    EXPECT_EQ(QOResponderTargetForSelector(forwarder, QOSel("cmdOpen:")), forwarder);
    forwarder->performSelector_withObject(QOSel("cmdOpen:"), forwarder);
    EXPECT_EQ(target->opened, 1);
    EXPECT_EQ(target->lastSender, forwarder);
    EXPECT_TRUE(forwarder->performSelector_withObject(QOSel("validateOpen:"), nullptr).asBool());
    // Results and several arguments pass through unchanged; the object's own members stay its own.
    EXPECT_EQ(forwarder->performSelector_withObject_withObject(QOSel("add:to:"), int64_t(-5), 7u).asInt(), 2);
    EXPECT_EQ(forwarder->performSelector(QOSel("own")).asInt(), 7);

    // A responder's forwarding target is the same member, asked by the toolkit's lookup and by
    // the perform alike.
    QOFwdResponder* responder = new QOFwdResponder;
    responder->target = target;
    EXPECT_EQ(QOResponderTargetForSelector(responder, QOSel("cmdOpen:")), target);
    EXPECT_TRUE(responder->tryToPerform_with(QOSel("cmdOpen:"), nullptr));
    EXPECT_EQ(target->opened, 2);
    EXPECT_EQ(QOResponderTargetForSelector(responder, QOSel("unknown:")), nullptr);

    responder->release();
    forwarder->release();
    target->release();
}

TEST(QOForwardingDeath, APerformWithoutMemberOrForwardingTargetStillAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            // Claims the selector, but its target is gone: nothing answers it.
            QOFwdForwarder* forwarder = new QOFwdForwarder;
            QOFwdTarget* target = new QOFwdTarget;
            forwarder->target = target;
            const bool claims = forwarder->respondsToSelector(QOSel("cmdClose:"));
            forwarder->performSelector_withObject(QOSel(claims ? "cmdClose:" : "x"), nullptr);
        },
        "QOFwdForwarder cmdClose:\\]: unrecognized selector");
}

TEST(QOForwarding, MethodSignaturesDescribeTheRegisteredMembers) {
    struct Case {
        const char* selector;
        int arity;
        std::vector<QOArg::Kind> arguments;
        QOArg::Kind result;
    };
    const Case cases[] = {
        {"cmdOpen:", 1, {QOArg::kObject}, QOArg::kNone},
        {"validateOpen:", 1, {QOArg::kObject}, QOArg::kBool},
        {"add:to:", 2, {QOArg::kInt, QOArg::kUInt}, QOArg::kInt},
        {"scale:twice:", 2, {QOArg::kDouble, QOArg::kBool}, QOArg::kDouble},
        {"selectorFor:", 1, {QOArg::kInt}, QOArg::kSelector},
    };
    for (const Case& c : cases) {
        const QOMethodSignature* s =
            QOFwdTarget::Class()->instanceMethodSignatureForSelector(QOSel(c.selector));
        ASSERT_NE(s, nullptr) << c.selector;
        EXPECT_EQ(s->arity, c.arity) << c.selector;
        EXPECT_EQ(s->argumentKinds, c.arguments) << c.selector;
        EXPECT_EQ(s->resultKind, c.result) << c.selector;
    }
    // Inherited through the class chain; none without a performable member.
    EXPECT_NE(QOFwdResponder::Class()->instanceMethodSignatureForSelector(QOSel("mouseDown:")), nullptr);
    EXPECT_EQ(QOFwdTarget::Class()->instanceMethodSignatureForSelector(QOSel("missing:")), nullptr);
    EXPECT_EQ(QOFwdTarget::Class()->instanceMethodSignatureForSelector(QOSel("answeredElsewhere:")), nullptr);
    EXPECT_EQ(QOFwdTarget::Class()->instanceMethodSignatureForSelector(QOSel("takesString:")), nullptr);
    // The forwarder's own class knows only its own members.
    EXPECT_EQ(QOFwdForwarder::Class()->instanceMethodSignatureForSelector(QOSel("cmdOpen:")), nullptr);
}

} // namespace
