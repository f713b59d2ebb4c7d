// Fixtures shared by the key-value tests: an observable model class and an observer that
// records what it hears.
#pragma once

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QONull.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kvtest {

inline QOString* S(const char* text) {
    return QOString::stringWithUTF8String(text);
}

// A readable text of a value, for comparing what observers heard.
inline std::string Text(const QOObject* v) {
    // A missing value and a stored null give different texts, "(none)" and "null", so a test can
    // tell a change entry that is absent from one that holds null.
    if (!v) return "(none)";
    if (QOIsNull(v)) return "null";
    if (v->isKindOfClass(QOString::Class())) return static_cast<const QOString*>(v)->utf8();
    // Tested before the number case, so a value that answered to both classes would read as true
    // or false and not as a number.
    if (v->isKindOfClass(QOBoolean::Class()))
        return static_cast<const QOBoolean*>(v)->value() ? "true" : "false";
    if (v->isKindOfClass(QONumber::Class())) return static_cast<const QONumber*>(v)->stringValue()->utf8();
    if (v->isKindOfClass(QOArray::Class())) {
        std::string out = "[";
        // The opening bracket is one character, so a size above 1 means something has already been
        // written and a comma is due: for 1 and 2 the text grows "[", "[1", "[1,2" and closes as
        // "[1,2]".
        for (QOObject* e : *static_cast<const QOArray*>(v))
            out += (out.size() > 1 ? "," : "") + Text(e);
        return out + "]";
    }
    if (v->isKindOfClass(QOSet::Class())) {
        std::vector<std::string> parts;
        for (QOObject* e : *static_cast<const QOSet*>(v))
            parts.push_back(Text(e));
        // Sorting makes the text independent of the order in which the set is walked. The order is
        // that of text, so "10" comes before "9".
        std::sort(parts.begin(), parts.end());
        std::string out = "{";
        for (const std::string& p : parts)
            out += (out.size() > 1 ? "," : "") + p;
        return out + "}";
    }
    if (v->isKindOfClass(QOIndexSet::Class())) {
        // Indexes 1 and 3 give "#1;3;", and an empty index set gives just "#".
        std::string out = "#";
        for (QOUInteger i : *static_cast<const QOIndexSet*>(v))
            out += std::to_string(i) + ";";
        return out;
    }
    // Any other class ends here, KVPerson included, so two different persons have the same text;
    // compare pointers where identity matters.
    return "object";
}

// A running total for the whole test program that nothing here resets, so a test has to compare it
// with a reading taken earlier.
inline std::atomic<int> gPersonDeallocs{0};

class KVPerson : public QOObject {
    QO_CLASS(KVPerson, QOObject)
public:
    QOString* name() const { return fName.get(); }
    void setName(QOString* n) {
        // The store itself is handed over as a callable, so the notifying code can surround it.
        // The lambda holds n by reference and therefore has to run before the setter returns.
        QOChangeValueForKey(this, QOSTR("name"), [&] { fName = n; });
    }
    int age() const { return fAge; }
    void setAge(int a) {
        QOChangeValueForKey(this, QOSTR("age"), [&] { fAge = a; });
    }
    bool isActive() const { return fActive; }
    void setActive(bool a) {
        QOChangeValueForKey(this, QOSTR("active"), [&] { fActive = a; });
    }
    double height() const { return fHeight; }
    void setHeight(double h) {
        QOChangeValueForKey(this, QOSTR("height"), [&] { fHeight = h; });
    }
    QORect frame() const { return fFrame; }
    void setFrame(const QORect& r) {
        QOChangeValueForKey(this, QOSTR("frame"), [&] { fFrame = r; });
    }
    uint64_t serial() const { return fSerial; }
    // Unlike the other setters this one stores directly, and nothing in it announces a change.
    void setSerial(uint64_t s) { fSerial = s; }
    KVPerson* partner() const { return fPartner.get(); }
    void setPartner(KVPerson* p) {
        QOChangeValueForKey(this, QOSTR("partner"), [&] { fPartner = p; });
    }
    // Derived, read-only: depends on name and age.
    QOString* summary() const {
        // A person without a name reads as "?", so a fresh one gives "?/0", while Ann aged 30
        // gives "Ann/30".
        std::string s = (fName ? fName->utf8() : std::string("?")) + "/" + std::to_string(fAge);
        return S(s.c_str());
    }
    // Depends on a key path through another object.
    QOString* partnerName() const { return fPartner ? fPartner->name() : nullptr; }

    // An array property changed by index, a set property changed by set mutation.
    QOArray* items() const { return fItems.get(); }
    void insertItem_atIndex(QOObject* item, QOUInteger index) {
        QOIndexSet* at = QOIndexSet::indexSetWithIndex(index);
        // The edit has to sit between the will and did calls, and both get the same index set, so
        // that the two halves describe one change.
        willChange_valuesAtIndexes_forKey(QOKeyValueChangeInsertion, at, QOSTR("items"));
        mutableItems()->insertObject_atIndex(item, index);
        didChange_valuesAtIndexes_forKey(QOKeyValueChangeInsertion, at, QOSTR("items"));
    }
    void removeItemAtIndex(QOUInteger index) {
        QOIndexSet* at = QOIndexSet::indexSetWithIndex(index);
        willChange_valuesAtIndexes_forKey(QOKeyValueChangeRemoval, at, QOSTR("items"));
        // The index must name an existing element: on a person without items, mutableItems() first
        // creates an empty array and the removal is then asked of that.
        mutableItems()->removeObjectAtIndex(index);
        didChange_valuesAtIndexes_forKey(QOKeyValueChangeRemoval, at, QOSTR("items"));
    }
    QOSet* tags() const { return fTags.get(); }
    void mutateTags(QOKeyValueSetMutationKind kind, QOSet* objects) {
        willChangeValueForKey_withSetMutation_usingObjects(QOSTR("tags"), kind, objects);
        // Created for every kind of mutation and only after the will call. On a first mutation
        // tags() is still null when the change is announced, and afterwards it is a set even if
        // the kind was minus or intersect.
        if (!fTags) fTags = QOStrong<QOMutableSet>::Adopt(QOMutableSet::newMutableSet());
        switch (kind) {
        case QOKeyValueUnionSetMutation:
            fTags->unionSet(objects);
            break;
        case QOKeyValueMinusSetMutation:
            fTags->minusSet(objects);
            break;
        case QOKeyValueIntersectSetMutation:
            fTags->intersectSet(objects);
            break;
        case QOKeyValueSetSetMutation:
            fTags->setSet(objects);
            break;
        }
        didChangeValueForKey_withSetMutation_usingObjects(QOSTR("tags"), kind, objects);
    }

protected:
    ~KVPerson() override { ++gPersonDeallocs; }

private:
    QOMutableArray* mutableItems() {
        if (!fItems) fItems = QOStrong<QOMutableArray>::Adopt(QOMutableArray::newMutableArray());
        return fItems.get();
    }
    QOStrong<QOString> fName;
    int fAge = 0;
    bool fActive = false;
    double fHeight = 0;
    QORect fFrame{};
    uint64_t fSerial = 0;
    QOStrong<KVPerson> fPartner;
    QOStrong<QOMutableArray> fItems;
    QOStrong<QOMutableSet> fTags;
};

struct Heard {
    std::string keyPath;
    // A plain pointer that holds no reference, so it is good for comparing identity but does not
    // keep the object alive.
    QOObject* object = nullptr;
    long kind = 0;
    bool prior = false;
    std::string oldValue; // "(none)" when the change has no old value
    std::string newValue;
    std::string indexes;
    void* context = nullptr;
    std::thread::id thread;
};

// Keeps one Heard per call, in order of arrival. The vector has no lock, so calls from several
// threads must not overlap.
class KVRecorder : public QOObject {
    QO_CLASS(KVRecorder, QOObject)
public:
    std::vector<Heard> heard;
    std::function<void(KVRecorder*, const Heard&)> onHeard;
    void observeValueForKeyPath_ofObject_change_context(const QOString* keyPath, QOObject* object,
                                                        QODictionary* change, void* context) override {
        Heard h;
        h.keyPath = keyPath->utf8();
        h.object = object;
        if (auto* k = change->objectForKey(QOKeyValueChangeKindKey))
            h.kind = static_cast<QONumber*>(k)->integerValue();
        // Only the presence of the entry counts; its value is not read.
        h.prior = change->objectForKey(QOKeyValueChangeNotificationIsPriorKey) != nullptr;
        h.oldValue = Text(change->objectForKey(QOKeyValueChangeOldKey));
        h.newValue = Text(change->objectForKey(QOKeyValueChangeNewKey));
        h.indexes = Text(change->objectForKey(QOKeyValueChangeIndexesKey));
        h.context = context;
        h.thread = std::this_thread::get_id();
        // Recorded before onHeard runs, so the callback finds this entry last in heard. It is
        // given the local h, which stays valid even if a nested change makes the vector grow.
        heard.push_back(h);
        if (onHeard) onHeard(this, h);
    }
};

// The caller owns the reference from new and has to release it. Name and age are set before anyone
// can observe the person, so these first changes are not heard.
inline KVPerson* NewPerson(const char* name, int age = 0) {
    KVPerson* p = new KVPerson;
    p->setName(S(name));
    p->setAge(age);
    return p;
}

} // namespace kvtest
