/*
 * Exercises value transformers at two levels: what their classes answer, through
 * QOValueTransformerClass::Of, and what the objects do once they are registered under a name. Two
 * small sample transformers, one the negation of the other, serve all the tests. The registry is
 * shared by the process, so a test that registers a name sets it back to null at its end.
 */
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Object/QOValueTransformer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

QOString* S(const char* text) {
    return QOString::stringWithUTF8String(text);
}

// Answers numbers, one way only; its plain subclass inherits both answers.
class VTNumberClass : public QOValueTransformerClass {
public:
    using QOValueTransformerClass::QOValueTransformerClass;
    QOClass* transformedValueClass() const override { return QONumber::Class(); }
    bool allowsReverseTransformation() const override { return false; }
};

class VTIsEmpty : public QOValueTransformer {
    QO_CLASS(VTIsEmpty, QOValueTransformer)
public:
    QOObject* transformedValue(QOObject* v) override {
        // Null and the empty string count as empty; an object of another kind doesn't. The kind is
        // checked before the cast, since length() belongs to strings.
        bool empty = !v || (v->isKindOfClass(QOString::Class()) && static_cast<QOString*>(v)->length() == 0);
        return QOBoolean::From(empty);
    }
};
// Naming VTNumberClass here gives this class its own answers about result class and reversal.
// VTIsNotEmpty uses the plain macro and has to inherit them.
QO_DEFINE_CLASS_META(VTIsEmpty, QOValueTransformer, VTNumberClass, ::qo_detail::InheritTypeID)
QO_END_CLASS

class VTIsNotEmpty : public VTIsEmpty {
    QO_CLASS(VTIsNotEmpty, VTIsEmpty)
public:
    QOObject* transformedValue(QOObject* v) override {
        // The qualified call runs the parent's version; an unqualified one would call this method
        // again without end. The cast holds because the parent returns what QOBoolean::From gives.
        return QOBoolean::From(!static_cast<QOBoolean*>(VTIsEmpty::transformedValue(v))->value());
    }
};
QO_DEFINE_CLASS(VTIsNotEmpty, VTIsEmpty)
QO_END_CLASS

TEST(QOValueTransformer, ClassOperationsAnswerForTheReceivingClass) {
    const QOValueTransformerClass* base = QOValueTransformerClass::Of(QOValueTransformer::Class());
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->transformedValueClass(), QOObject::Class());
    EXPECT_TRUE(base->allowsReverseTransformation());
    const QOValueTransformerClass* sub = QOValueTransformerClass::Of(VTIsNotEmpty::Class());
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->transformedValueClass(), QONumber::Class()); // inherited
    EXPECT_FALSE(sub->allowsReverseTransformation());
    EXPECT_EQ(QOValueTransformerClass::Of(QOString::Class()), nullptr);

    QOAutoreleasePool pool;
    QOStrong<VTIsNotEmpty> t = QOStrong<VTIsNotEmpty>::Adopt(new VTIsNotEmpty);
    EXPECT_EQ(t->transformedValue(S("a")), QOBoolean::True());
    // The parent answers true for null, which is turned round to false here.
    EXPECT_EQ(t->transformedValue(nullptr), QOBoolean::False());
    EXPECT_EQ(t->reverseTransformedValue(QOBoolean::True()), nullptr); // not allowed
    // The base class can be used by itself and hands back the same object in both directions.
    QOStrong<QOValueTransformer> identity = QOStrong<QOValueTransformer>::Adopt(new QOValueTransformer);
    QOString* v = S("same");
    EXPECT_EQ(identity->transformedValue(v), v);
    EXPECT_EQ(identity->reverseTransformedValue(v), v);
}

TEST(QOValueTransformer, RegistryByNameKeepsItsTransformers) {
    QOAutoreleasePool pool;
    auto* t = new VTIsEmpty;
    QOValueTransformer::setValueTransformer_forName(t, QOSTR("VT_IsEmpty"));
    t->release(); // the registry keeps it
    QOValueTransformer* found = QOValueTransformer::valueTransformerForName(S("VT_IsEmpty")); // an equal name
    EXPECT_EQ(found, t);
    EXPECT_EQ(found->transformedValue(S("")), QOBoolean::True());
    EXPECT_EQ(QOValueTransformer::valueTransformerForName(S("VT_Missing")), nullptr);

    QOStrong<VTIsNotEmpty> other = QOStrong<VTIsNotEmpty>::Adopt(new VTIsNotEmpty);
    // Setting a name that is taken replaces its transformer. The strong reference keeps this one
    // alive for the pointer comparison, and null as the transformer then removes the name.
    QOValueTransformer::setValueTransformer_forName(other.get(), S("VT_IsEmpty"));
    EXPECT_EQ(QOValueTransformer::valueTransformerForName(QOSTR("VT_IsEmpty")), other.get());
    QOValueTransformer::setValueTransformer_forName(nullptr, QOSTR("VT_IsEmpty"));
    EXPECT_EQ(QOValueTransformer::valueTransformerForName(QOSTR("VT_IsEmpty")), nullptr);
}

TEST(QOValueTransformerTsan, LookupWhileAnotherThreadReplaces) {
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // This thread needs a pool of its own, because the pools in the reading loop belong to the
        // other thread.
        QOAutoreleasePool pool;
        for (int i = 0; i < 2000; ++i) {
            auto* t = (i % 2) ? static_cast<QOValueTransformer*>(new VTIsEmpty) : new VTIsNotEmpty;
            QOValueTransformer::setValueTransformer_forName(t, QOSTR("VT_Racing"));
            t->release();
        }
        stop = true;
    });
    long seen = 0;
    while (!stop) {
        // A pool for each round frees what that round autoreleased instead of letting it pile up
        // until the writer is done.
        QOAutoreleasePool pool;
        // The lookup gives null until the writer has registered its first transformer.
        if (QOValueTransformer* t = QOValueTransformer::valueTransformerForName(QOSTR("VT_Racing")))
            seen += t->transformedValue(nullptr) ? 1 : 0; // still a whole transformer
    }
    writer.join();
    // seen can stay 0 if the writer finishes before the first lookup. What matters is that the
    // loop runs without a crash or a reported data race.
    EXPECT_GE(seen, 0);
    // The name is cleared after the join, when the writer can no longer set it again.
    QOValueTransformer::setValueTransformer_forName(nullptr, QOSTR("VT_Racing"));
}

} // namespace
