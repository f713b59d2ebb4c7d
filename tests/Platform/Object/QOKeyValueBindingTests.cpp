/*
 * Checks bindings, which keep a property of one object in step with a key path of another, using a
 * small view class and KVPerson models. The view's setters announce their changes, so an editable
 * key can be followed back to the model while a display key goes one way only. Two value
 * transformers can stand between the sides, and the second one allows no reverse direction. The
 * tests bind, change one side and compare the other, then unbind or let one of the objects go
 * away.
 */
#include "QOKeyValueTestSupport.h"

#include "Platform/Object/QOValueTransformer.h"

#include <gtest/gtest.h>

namespace kvtest {

// A view-like object with a display-only binding ("title") and an editable one ("value").
class KVView : public QOObject {
    QO_CLASS(KVView, QOObject)
public:
    // Counts calls of setValue, which shows an echo that comparing values would miss, since an
    // echo sets the value already there.
    int valueSets = 0;
    QOString* title() const { return fTitle.get(); }
    void setTitle(QOString* t) {
        // The assignment runs inside the helper, between the will-change and did-change notices.
        // Assigning fTitle directly would leave observers of the key unaware.
        QOChangeValueForKey(this, QOSTR("title"), [&] { fTitle = t; });
    }
    QOObject* value() const { return fValue.get(); }
    void setValue(QOObject* v) {
        // Sits outside the change block, so a call counts even if it brings the value already
        // held.
        ++valueSets;
        QOChangeValueForKey(this, QOSTR("value"), [&] { fValue = v; });
    }

private:
    QOStrong<QOString> fTitle;
    QOStrong<QOObject> fValue;
};

// Both keys end up in exposedBindings, but only "value" is declared editable, and that alone
// decides whether a change in the view is written to the model.
QO_DEFINE_CLASS(KVView, QOObject)
QO_PROPERTY("title", title, setTitle)
QO_PROPERTY("value", value, setValue)
QO_EXPOSED_BINDING("title")
QO_EDITABLE_BINDING("value")
QO_END_CLASS

// Numbers times ten, and back.
class KVTimesTen : public QOValueTransformer {
    QO_CLASS(KVTimesTen, QOValueTransformer)
public:
    // Turns 3 into 30; anything that is not a number becomes nullptr.
    QOObject* transformedValue(QOObject* v) override {
        auto* n = qo_kvc::AsNumber(v);
        return n ? QONumber::numberWithLongLong(n->longLongValue() * 10) : nullptr;
    }
    // Integer division drops the remainder: 70 gives 7, and so would 75, so only multiples of ten
    // survive the round trip.
    QOObject* reverseTransformedValue(QOObject* v) override {
        auto* n = qo_kvc::AsNumber(v);
        return n ? QONumber::numberWithLongLong(n->longLongValue() / 10) : nullptr;
    }
};
QO_DEFINE_CLASS(KVTimesTen, QOValueTransformer)
QO_END_CLASS

class KVOneWayClass : public QOValueTransformerClass {
public:
    using QOValueTransformerClass::QOValueTransformerClass;
    // The class answers this, not the instance. KVOneWay still inherits a working
    // reverseTransformedValue, so this answer is what makes it one-way.
    bool allowsReverseTransformation() const override { return false; }
};
class KVOneWay : public KVTimesTen {
    QO_CLASS(KVOneWay, KVTimesTen)
};
// Names KVOneWayClass as the type of the class object; with the plain macro the override above
// would not be consulted.
QO_DEFINE_CLASS_META(KVOneWay, KVTimesTen, KVOneWayClass, ::qo_detail::InheritTypeID)
QO_END_CLASS

} // namespace kvtest

using namespace kvtest;

namespace {

TEST(QOKeyValueBinding, FollowsTheKeyPathThroughReplacedObjectsUntilUnbound) {
    // Declared first and so destroyed last, after the strong references below have let go.
    QOAutoreleasePool pool;
    QOStrong<KVPerson> model = QOStrong<KVPerson>::Adopt(NewPerson("model"));
    QOStrong<KVPerson> a = QOStrong<KVPerson>::Adopt(NewPerson("a"));
    QOStrong<KVPerson> b = QOStrong<KVPerson>::Adopt(NewPerson("b"));
    model->setPartner(a.get());
    QOStrong<KVView> view = QOStrong<KVView>::Adopt(new KVView);
    QODictionary* options = QODictionary::dictionaryWithPairs({{S("someOption"), QOBoolean::True()}});
    // "someOption" means nothing to the binding; it is there to show that the given dictionary
    // comes back from infoForBinding.
    view->bind_toObject_withKeyPath_options(S("title"), model.get(), S("partner.name"), options);
    EXPECT_EQ(Text(view->title()), "a"); // at once

    a->setName(S("a2"));
    EXPECT_EQ(Text(view->title()), "a2");
    // The binding has to move its observation from a to b and also deliver b's name, although no
    // name changed.
    model->setPartner(b.get());
    EXPECT_EQ(Text(view->title()), "b");

    QODictionary* info = view->infoForBinding(S("title"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->objectForKey(QOObservedObjectKey), model.get());
    EXPECT_EQ(Text(info->objectForKey(QOObservedKeyPathKey)), "partner.name");
    auto* givenOptions = static_cast<QODictionary*>(info->objectForKey(QOOptionsKey));
    ASSERT_NE(givenOptions, nullptr);
    EXPECT_TRUE(givenOptions->isEqual(options));
    EXPECT_EQ(view->infoForBinding(S("value")), nullptr);
    EXPECT_EQ(Text(view->exposedBindings()), "[title,value]");

    // A display binding does not write back.
    view->setTitle(S("typed"));
    // The view now shows "typed" while the model keeps "b"; the two may differ until the model
    // changes again.
    EXPECT_EQ(Text(b->name()), "b");

    view->unbind(S("title"));
    EXPECT_EQ(view->infoForBinding(S("title")), nullptr);
    b->setName(S("b2"));
    // Unbinding leaves the last shown value in place; it neither clears it nor restores an older
    // one.
    EXPECT_EQ(Text(view->title()), "typed");
    view->unbind(S("title")); // unbinding twice does nothing
}

TEST(QOKeyValueBinding, RebindingReplacesTheEarlierBinding) {
    QOAutoreleasePool pool;
    QOStrong<KVPerson> first = QOStrong<KVPerson>::Adopt(NewPerson("first"));
    QOStrong<KVPerson> second = QOStrong<KVPerson>::Adopt(NewPerson("second"));
    QOStrong<KVView> view = QOStrong<KVView>::Adopt(new KVView);
    view->bind_toObject_withKeyPath_options(S("title"), first.get(), S("name"), nullptr);
    // Binds the same key again with no unbind between.
    view->bind_toObject_withKeyPath_options(S("title"), second.get(), S("name"), nullptr);
    EXPECT_EQ(Text(view->title()), "second");
    first->setName(S("first2"));
    // A surviving first binding would have put "first2" here.
    EXPECT_EQ(Text(view->title()), "second");
    view->unbind(S("title"));
}

TEST(QOKeyValueBinding, EditableBindingWritesBackWithoutEchoes) {
    QOAutoreleasePool pool;
    QOStrong<KVPerson> model = QOStrong<KVPerson>::Adopt(NewPerson("m"));
    QOStrong<KVView> view = QOStrong<KVView>::Adopt(new KVView);
    view->bind_toObject_withKeyPath_options(QOValueBinding, model.get(), S("name"), nullptr);
    EXPECT_EQ(Text(view->value()), "m");
    EXPECT_EQ(view->valueSets, 1);

    view->setValue(S("typed"));
    EXPECT_EQ(Text(model->name()), "typed");
    // One call came from binding and one from the line above; an echo from the model would make it
    // 3.
    EXPECT_EQ(view->valueSets, 2); // the model's change is not sent back to the view

    model->setName(S("from model"));
    EXPECT_EQ(Text(view->value()), "from model");
    EXPECT_EQ(view->valueSets, 3);
    view->unbind(QOValueBinding);
    view->setValue(S("after"));
    EXPECT_EQ(Text(model->name()), "from model");
}

TEST(QOKeyValueBinding, OptionsNameAValueTransformer) {
    QOAutoreleasePool pool;
    QOStrong<KVTimesTen> times = QOStrong<KVTimesTen>::Adopt(new KVTimesTen);
    QOStrong<KVOneWay> oneWay = QOStrong<KVOneWay>::Adopt(new KVOneWay);
    // The registry is shared by name, so the entries are set back to nullptr at the end of the
    // test.
    QOValueTransformer::setValueTransformer_forName(times.get(), S("KVTimesTen"));
    QOValueTransformer::setValueTransformer_forName(oneWay.get(), S("KVOneWay"));

    QOStrong<KVPerson> model = QOStrong<KVPerson>::Adopt(NewPerson("m", 3));
    QOStrong<KVView> view = QOStrong<KVView>::Adopt(new KVView);
    view->bind_toObject_withKeyPath_options(
        QOValueBinding, model.get(), S("age"),
        QODictionary::dictionaryWithPairs({{QOValueTransformerNameBindingOption, S("KVTimesTen")}}));
    EXPECT_EQ(Text(view->value()), "30");
    // The view's 70 goes through the reverse direction and reaches the model as 7.
    view->setValue(QONumber::numberWithInt(70));
    EXPECT_EQ(model->age(), 7);

    // A transformer without a reverse transformation makes the binding read-only.
    view->bind_toObject_withKeyPath_options(
        QOValueBinding, model.get(), S("age"),
        QODictionary::dictionaryWithPairs({{QOValueTransformerNameBindingOption, S("KVOneWay")}}));
    EXPECT_EQ(Text(view->value()), "70");
    view->setValue(QONumber::numberWithInt(500));
    // The inherited reverse would have made this 50.
    EXPECT_EQ(model->age(), 7);
    model->setAge(1);
    // The forward direction still works: age 1 replaces the view's 500 with 10.
    EXPECT_EQ(Text(view->value()), "10");
    view->unbind(QOValueBinding);
    QOValueTransformer::setValueTransformer_forName(nullptr, S("KVTimesTen"));
    QOValueTransformer::setValueTransformer_forName(nullptr, S("KVOneWay"));
}

TEST(QOKeyValueBinding, EitherSideGoingAwayEndsTheBinding) {
    QOAutoreleasePool pool;
    QOStrong<KVPerson> model = QOStrong<KVPerson>::Adopt(NewPerson("m"));
    // Held by a raw pointer so that the release below can end its life while it is still bound.
    KVView* view = new KVView;
    view->bind_toObject_withKeyPath_options(QOValueBinding, model.get(), S("name"), nullptr);
    view->release(); // never unbound
    model->setName(S("after the view"));

    KVPerson* shortLived = NewPerson("short");
    QOStrong<KVView> survivor = QOStrong<KVView>::Adopt(new KVView);
    survivor->bind_toObject_withKeyPath_options(QOValueBinding, shortLived, S("name"), nullptr);
    shortLived->release();
    survivor->setValue(S("nobody to write to"));
    // The binding's record stays until unbind, but its observed object now reads as nullptr, so
    // the record holds no pointer to the released model.
    EXPECT_EQ(survivor->infoForBinding(QOValueBinding)->objectForKey(QOObservedObjectKey), nullptr);
    survivor->unbind(QOValueBinding);
}

} // namespace
