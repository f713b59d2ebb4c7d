// Fixtures of the controller tests: model items with names, ranks, children and a data
// dictionary, a view-like object with bindings, a model that owns an array, and a recorder of the
// keys a controller announces.
#pragma once

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOIndexPath.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QOLog.h"
#include "Platform/Object/QOSortDescriptor.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace controllertest {

inline QOString* S(const char* text) {
    return QOString::stringWithUTF8String(text);
}

inline int gChildrenReads = 0;

// A model item: "name", "rank", "isLeaf", "children" (a mutable array unless set otherwise; also
// answered as "kids") and "data" (a dictionary holding "title").
class CTItem : public QOObject {
    QO_CLASS(CTItem, QOObject)
public:
    QOString* name() const { return fName.get(); }
    void setName(QOString* n) {
        QOChangeValueForKey(this, QOSTR("name"), [&] { fName = n; });
    }
    int rank() const { return fRank; }
    void setRank(int r) {
        QOChangeValueForKey(this, QOSTR("rank"), [&] { fRank = r; });
    }
    bool isLeaf() const { return fLeaf; }
    void setLeaf(bool l) {
        QOChangeValueForKey(this, QOSTR("isLeaf"), [&] { fLeaf = l; });
    }
    QOArray* children() const {
        ++gChildrenReads;
        return fChildren.get();
    }
    void setChildren(QOArray* c) {
        QOChangeValueForKey(this, QOSTR("children"), [&] { fChildren = c; });
    }
    QOMutableArray* mutableChildren() {
        if (!fChildren || !fChildren->isMutable())
            fChildren = QOStrong<QOArray>::Adopt(static_cast<QOArray*>(
                fChildren ? fChildren->mutableCopy() : QOMutableArray::newMutableArray()));
        return static_cast<QOMutableArray*>(fChildren.get());
    }
    QODictionary* data() const {
        return QODictionary::dictionaryWithObject_forKey(fName.get(), QOSTR("title"));
    }

private:
    QOStrong<QOString> fName;
    int fRank = 0;
    bool fLeaf = false;
    QOStrong<QOArray> fChildren;
};

// An item whose children cannot be set.
class CTFrozenItem : public CTItem {
    QO_CLASS(CTFrozenItem, CTItem)
};

// A view-like object bound to a controller: "content" follows, the others write back.
class CTView : public QOObject {
    QO_CLASS(CTView, QOObject)
public:
    int contentSets = 0;
    QOObject* content() const { return fContent.get(); }
    void setContent(QOObject* c) {
        ++contentSets;
        QOChangeValueForKey(this, QOSTR("content"), [&] { fContent = c; });
    }
    QOIndexSet* selectionIndexes() const { return fSelection.get(); }
    void setSelectionIndexes(QOIndexSet* s) {
        QOChangeValueForKey(this, QOSTR("selectionIndexes"), [&] { fSelection = s; });
    }
    QOArray* selectionIndexPaths() const { return fPaths.get(); }
    void setSelectionIndexPaths(QOArray* p) {
        QOChangeValueForKey(this, QOSTR("selectionIndexPaths"), [&] { fPaths = p; });
    }
    QOArray* sortDescriptors() const { return fSort.get(); }
    void setSortDescriptors(QOArray* s) {
        QOChangeValueForKey(this, QOSTR("sortDescriptors"), [&] { fSort = s; });
    }

private:
    QOStrong<QOObject> fContent;
    QOStrong<QOIndexSet> fSelection;
    QOStrong<QOArray> fPaths;
    QOStrong<QOArray> fSort;
};

// A model that owns an array of items.
class CTModel : public QOObject {
    QO_CLASS(CTModel, QOObject)
public:
    QOArray* items() const { return fItems.get(); }
    void setItems(QOArray* items) {
        QOChangeValueForKey(this, QOSTR("items"), [&] { fItems = items; });
    }

private:
    QOStrong<QOArray> fItems;
};

// Records the keys it hears, in order.
class CTRecorder : public QOObject {
    QO_CLASS(CTRecorder, QOObject)
public:
    std::vector<std::string> heard;
    void observe(QOObject* object, std::initializer_list<const char*> keys) {
        for (const char* k : keys)
            object->addObserver_forKeyPath_options_context(this, S(k), 0, nullptr);
    }
    void forget(QOObject* object, std::initializer_list<const char*> keys) {
        for (const char* k : keys)
            object->removeObserver_forKeyPath(this, S(k));
    }
    void observeValueForKeyPath_ofObject_change_context(const QOString* keyPath, QOObject*, QODictionary*,
                                                        void*) override {
        heard.push_back(keyPath->utf8());
    }
    size_t count(const std::string& key) const {
        size_t n = 0;
        for (const std::string& k : heard)
            n += k == key;
        return n;
    }
};

// An owned item with children.
inline QOStrong<CTItem> Item(const char* name, std::initializer_list<CTItem*> children = {}, int rank = 0) {
    QOStrong<CTItem> item = QOStrong<CTItem>::Adopt(new CTItem);
    item->setName(S(name));
    item->setRank(rank);
    for (CTItem* c : children)
        item->mutableChildren()->addObject(c);
    return item;
}

// The names of items, or of the represented objects of tree nodes, separated by blanks.
inline std::string Names(const QOArray* objects) {
    std::string out;
    if (!objects) return "(none)";
    for (QOObject* o : *objects) {
        if (!out.empty()) out += " ";
        QOObject* name = o->valueForKey(QOSTR("name"));
        out += name ? static_cast<QOString*>(name)->utf8() : std::string("?");
    }
    return out;
}

inline std::string Indexes(const QOIndexSet* s) {
    return s ? s->description()->utf8() : "(none)";
}

inline QOArray* Items(std::initializer_list<CTItem*> items) {
    QOMutableArray* out = QOMutableArray::mutableArray();
    for (CTItem* i : items)
        out->addObject(i);
    return out;
}

inline QOArray* ByName(bool ascending = true, const char* selector = "localizedStandardCompare:") {
    return QOArray::arrayWithObject(QOSortDescriptor::sortDescriptorWithKey_ascending_selector(
        QOSTR("name"), ascending, QOSel(selector)));
}

inline QOIndexSet* IndexSet(std::initializer_list<QOUInteger> indexes) {
    QOMutableIndexSet* s = QOMutableIndexSet::indexSet();
    for (QOUInteger i : indexes)
        s->addIndex(i);
    return s;
}

// Collects the error messages logged while it lives.
class ErrorLog {
public:
    ErrorLog() {
        QOLogSetSinkForTesting([this](const QOLogRecord& r) {
            if (r.level == QOLogLevel::Error) messages.push_back(r.message);
        });
    }
    ~ErrorLog() { QOLogSetSinkForTesting(nullptr); }
    std::vector<std::string> messages;
};

} // namespace controllertest
